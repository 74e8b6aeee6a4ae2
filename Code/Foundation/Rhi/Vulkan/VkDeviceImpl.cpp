/*
 * Implements the logical Vulkan device: it settles which optional features to enable, creates the
 * VkDevice and its queues, then makes and destroys the objects that live on it. init comes first
 * and fills the state the other methods share, such as queue lists, feature flags, descriptor
 * pools and the pipeline cache. Create methods null `out`, build a wrapper, run its init and hand
 * it over only on success; the matching destroy methods clean up, delete and null the caller's
 * pointer. Destroy ends by deleting the device object itself.
 */
#include "Foundation/Rhi/Vulkan/VkDevice.h"
#include "Foundation/Core/Logging/Logger.h"

#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"
#include "Foundation/Rhi/Vulkan/VkCommandPool.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"
#include "Foundation/Rhi/Vulkan/VkQueue.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Foundation/Rhi/Vulkan/VkSwapChain.h"

#include <cstring>

namespace foundation::rhi::vk
{

namespace
{
// Sets per descriptor pool; the pool manager scales its descriptor counts from this and adds
// another pool when the existing ones cannot serve a request.
constexpr u32 kSetsPerPool = 256;
// Every acceleration structure gets a buffer of this size.
constexpr u64 kAccelStructBytes = 262144;

// Used below to clamp queue counts to what a family offers.
u32 Smaller(u32 a, u32 b)
{
    return a < b ? a : b;
}
} // namespace

AdapterInfo::Features enabledDeviceFeatures(AdapterInfo::Features const& adapter,
                                            AdapterInfo::Features const& requested) noexcept
{
    // The record names what this device turned on, not what the adapter could.
    AdapterInfo::Features features = adapter;
    // Each optional feature needs both sides. If the adapter offers mesh shaders and ray tracing
    // but only mesh shaders are requested, meshShader is true and rayTracing false. Fields not
    // touched here pass through from the adapter, requested or not.
    features.descriptorIndexing = requested.descriptorIndexing && adapter.descriptorIndexing;
    features.meshShader = requested.meshShader && adapter.meshShader;
    features.rayTracing = requested.rayTracing && adapter.rayTracing;
    if (!features.meshShader)
    {
        features.maxMeshOutputVertices = 0;
        features.maxMeshOutputPrimitives = 0;
        features.maxMeshWorkgroupInvocations = 0;
        features.maxTaskWorkgroupInvocations = 0;
    }
    return features;
}

// A failed init may leave a half-built device. Destroy copes with that, since it checks the
// handles it releases, and it also deletes the object, so no separate Delete follows.
ErrorCode VkAdapterImpl::CreateDevice(DeviceDesc const& desc, Device*& out)
{
    out = nullptr;
    VkDeviceImpl* device = m_allocator->New<VkDeviceImpl>(this, *m_allocator);
    if (device->init(desc) != 0)
    {
        device->Destroy();
        return ErrorCode::Unknown;
    }
    out = device;
    return ErrorCode::Ok;
}

VkDeviceImpl::VkDeviceImpl(VkAdapterImpl* adapter, core::IAllocator& allocator)
    : m_allocator(allocator), m_adapter(adapter), m_queues(allocator), m_graphicsQueues(allocator),
      m_computeQueues(allocator), m_transferQueues(allocator)
{
    m_deviceValue = 2;
    m_backendType = DeviceBackend::Vulkan;
}

// The order matters: features are settled first because they decide the extensions and the pNext
// chain, the device comes next, and queues, pools and the pipeline cache need its handle. On a
// nonzero return the caller is expected to call Destroy.
int VkDeviceImpl::init(DeviceDesc const& desc)
{
    VkAdapterImpl& adapter = *m_adapter;
    m_features = enabledDeviceFeatures(adapter.buildFeatures(), desc.features);
    m_descriptorIndexingEnabled = m_features.descriptorIndexing;
    m_meshShaderEnabled = m_features.meshShader;
    m_rayTracingEnabled = m_features.rayTracing;

    // The three arrays indexed by i share one order, graphics, compute, transfer, and i is later
    // cast to QueueType, so the order must match that enum. A negative family means the adapter
    // has none for that type; only graphics is mandatory.
    i32 const families[3] = {adapter.findQueueFamily(QueueType::Graphics), adapter.findQueueFamily(QueueType::Compute),
                             adapter.findQueueFamily(QueueType::Transfer)};
    u32 const requested[3] = {desc.graphicsQueueCount, desc.computeQueueCount, desc.transferQueueCount};
    if (families[0] < 0)
        return int(VK_ERROR_INITIALIZATION_FAILED);

    auto const& familyProperties = adapter.queueFamilies();
    u32 perFamily[64] = {};
    for (u32 i = 0; i < 3; ++i)
    {
        if (families[i] < 0 || requested[i] == 0 || u32(families[i]) >= 64)
            continue;
        u32 const available = familyProperties[usize(families[i])].queueCount;
        // Types that share a family are added together and clamped to what it has. With 4 queues
        // in one family, 3 graphics and 3 compute requested, the family gets min(4, 3) = 3 and
        // then min(4, 3 + 3) = 4.
        perFamily[families[i]] = Smaller(available, perFamily[families[i]] + requested[i]);
    }
    f32 priorities[64];
    for (f32& priority : priorities)
        priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfos[3];
    u32 queueInfoCount = 0;
    // Vulkan allows a queue family to appear only once in the create info, hence the totals per
    // family. Three slots are enough, as at most three families were counted.
    for (u32 family = 0; family < 64; ++family)
    {
        if (perFamily[family] == 0)
            continue;
        VkDeviceQueueCreateInfo& info = queueInfos[queueInfoCount++];
        info = VkDeviceQueueCreateInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        info.queueFamilyIndex = family;
        // Capped at the length of the priorities array that pQueuePriorities points to.
        info.queueCount = Smaller(perFamily[family], 64);
        info.pQueuePriorities = priorities;
    }

    // At most nine names are added below, so twelve slots suffice; check this bound when adding
    // more.
    char const* extensions[12];
    u32 extensionCount = 0;
    extensions[extensionCount++] = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    if (adapter.swapchainMutableFormat)
    {
        extensions[extensionCount++] = VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME;
        m_swapchainMutableFormat = true;
    }
    if (m_meshShaderEnabled)
        extensions[extensionCount++] = VK_EXT_MESH_SHADER_EXTENSION_NAME;
    if (m_rayTracingEnabled)
    {
        extensions[extensionCount++] = VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME;
        extensions[extensionCount++] = VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME;
        extensions[extensionCount++] = VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME;
        extensions[extensionCount++] = VK_KHR_RAY_QUERY_EXTENSION_NAME;
    }
    if (adapter.calibratedTimestampsExtension != nullptr)
        extensions[extensionCount++] = adapter.calibratedTimestampsExtension;
    if (adapter.memoryBudget)
        extensions[extensionCount++] = VK_EXT_MEMORY_BUDGET_EXTENSION_NAME;

    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // Enables the core features exactly as the adapter reports them, without looking at the
    // request.
    features.features = adapter.features();
    VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    features12.timelineSemaphore = VK_TRUE;
    if (m_descriptorIndexingEnabled)
    {
        features12.descriptorIndexing = VK_TRUE;
        features12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
        features12.shaderStorageBufferArrayNonUniformIndexing = VK_TRUE;
        features12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
        features12.descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
        features12.descriptorBindingPartiallyBound = VK_TRUE;
        features12.descriptorBindingVariableDescriptorCount = VK_TRUE;
        features12.runtimeDescriptorArray = VK_TRUE;
    }
    // Acceleration structures are built from and referred to by buffer device addresses.
    if (m_rayTracingEnabled)
        features12.bufferDeviceAddress = VK_TRUE;
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // These three are turned on without a check, so vkCreateDevice fails on an adapter that lacks
    // one of them.
    features13.dynamicRendering = VK_TRUE;
    features13.synchronization2 = VK_TRUE;
    features13.shaderDemoteToHelperInvocation = VK_TRUE;
    // The extension structs are filled in regardless but linked into the chain only when their
    // feature is enabled: Vulkan does not accept a feature struct whose extension is off.
    VkPhysicalDeviceMeshShaderFeaturesEXT meshFeatures{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT};
    meshFeatures.taskShader = VK_TRUE;
    meshFeatures.meshShader = VK_TRUE;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
    accelFeatures.accelerationStructure = VK_TRUE;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR pipelineFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
    pipelineFeatures.rayTracingPipeline = VK_TRUE;
    VkPhysicalDeviceRayQueryFeaturesKHR rayQueryFeatures{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR};
    rayQueryFeatures.rayQuery = VK_TRUE;
    // Builds the chain features, features12, features13, then mesh if enabled, then the three
    // ray-tracing structs if enabled. `tail` is the address of the last free pNext, so ray tracing
    // links after the mesh struct or directly after features13. The structs are locals and have to
    // live until vkCreateDevice returns.
    features.pNext = &features12;
    features12.pNext = &features13;
    void** tail = &features13.pNext;
    if (m_meshShaderEnabled)
    {
        *tail = &meshFeatures;
        tail = &meshFeatures.pNext;
    }
    if (m_rayTracingEnabled)
    {
        *tail = &accelFeatures;
        accelFeatures.pNext = &pipelineFeatures;
        pipelineFeatures.pNext = &rayQueryFeatures;
    }

    VkDeviceCreateInfo create{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    create.pNext = &features;
    create.queueCreateInfoCount = queueInfoCount;
    create.pQueueCreateInfos = queueInfos;
    create.enabledExtensionCount = extensionCount;
    create.ppEnabledExtensionNames = extensions;
    VkResult const result = vkCreateDevice(adapter.physicalDevice(), &create, nullptr, &m_device);
    if (result != VK_SUCCESS)
    {
        // A null handle tells Destroy to skip the Vulkan calls that need a device.
        m_device = VK_NULL_HANDLE;
        return int(result);
    }

    // The same function exists under a KHR and an EXT name, and which one resolves depends on the
    // extension enabled above. If neither does, the feature is withdrawn so that callers do not
    // see support that calibrateTimestamps cannot deliver.
    if (m_features.calibratedTimestamps)
    {
        m_calibrate = reinterpret_cast<PFN_vkGetCalibratedTimestampsEXT>(
            vkGetDeviceProcAddr(m_device, "vkGetCalibratedTimestampsKHR"));
        if (m_calibrate == nullptr)
            m_calibrate = reinterpret_cast<PFN_vkGetCalibratedTimestampsEXT>(
                vkGetDeviceProcAddr(m_device, "vkGetCalibratedTimestampsEXT"));
        if (m_calibrate == nullptr)
            m_features.calibratedTimestamps = false;
    }

    // The adapter's timestampPeriod is the number of nanoseconds per timestamp tick; every queue
    // wrapper receives it.
    f32 const period = adapter.properties().limits.timestampPeriod;
    // Deals out each family's queues in type order, with `taken` as the next free index. In the
    // case of 4 shared queues and 3 + 3 requested, graphics gets indices 0 to 2, leaving 1, so
    // compute gets index 3. Earlier types win when a family runs short, and a type can end up with
    // fewer queues than requested or none.
    u32 taken[64] = {};
    core::Array<VkQueueImpl*>* lists[3] = {&m_graphicsQueues, &m_computeQueues, &m_transferQueues};
    for (u32 i = 0; i < 3; ++i)
    {
        if (families[i] < 0 || u32(families[i]) >= 64)
            continue;
        u32 const family = u32(families[i]);
        u32 const left = perFamily[family] - taken[family];
        u32 const count = Smaller(left, requested[i]);
        for (u32 q = 0; q < count; ++q)
        {
            VkQueue queue = VK_NULL_HANDLE;
            vkGetDeviceQueue(m_device, family, taken[family] + q, &queue);
            VkQueueImpl* impl =
                m_allocator.New<VkQueueImpl>(this, queue, QueueType(i), family, period, &m_counters, m_allocator);
            // m_queues is the list that Destroy deletes from; the per-type lists refer to the same
            // wrappers and do not own them.
            m_queues.PushBack(impl);
            lists[i]->PushBack(impl);
        }
        taken[family] += count;
    }

    // Acceleration-structure descriptors go into the pools only when ray tracing is on, since the
    // type belongs to its extension.
    m_pools = m_allocator.New<VkDescriptorPoolManager>(m_device, kSetsPerPool, m_rayTracingEnabled, m_allocator);

    VkFormatProperties d24s8;
    VkFormatProperties x8d24;
    vkGetPhysicalDeviceFormatProperties(adapter.physicalDevice(), VK_FORMAT_D24_UNORM_S8_UINT, &d24s8);
    vkGetPhysicalDeviceFormatProperties(adapter.physicalDevice(), VK_FORMAT_X8_D24_UNORM_PACK32, &x8d24);
    // Reports which of the two 24-bit depth formats can serve as a depth-stencil attachment with
    // optimal tiling, as Vulkan does not require a device to support either.
    setDepthFormatChoice((x8d24.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0,
                         (d24s8.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0);

    if (m_rayTracingEnabled)
    {
        VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        // The driver fills the member struct directly through the chain; rayTracingProperties then
        // returns it without another query.
        properties.pNext = &m_rayTracingProperties;
        vkGetPhysicalDeviceProperties2(adapter.physicalDevice(), &properties);
        m_rayTracingProperties.pNext = nullptr;
    }
    openPipelineCache();
    return 0;
}

// Returns null for an unknown type or an index past the queues actually created, which may be
// fewer than were requested. The wrapper stays owned by the device.
Queue* VkDeviceImpl::GetQueue(QueueType type, u32 index)
{
    core::Array<VkQueueImpl*> const* list = type == QueueType::Graphics  ? &m_graphicsQueues
                                            : type == QueueType::Compute ? &m_computeQueues
                                            : type == QueueType::Transfer ? &m_transferQueues
                                                                          : nullptr;
    return list != nullptr && index < list->Size() ? (*list)[index] : nullptr;
}

u32 VkDeviceImpl::GetQueueCount(QueueType type)
{
    switch (type)
    {
    case QueueType::Graphics: return u32(m_graphicsQueues.Size());
    case QueueType::Compute: return u32(m_computeQueues.Size());
    case QueueType::Transfer: return u32(m_transferQueues.Size());
    }
    return 0;
}

// Maps Vulkan's format features to the Rhi flags. Image uses are judged by optimal tiling alone,
// so linear-tiling support is not reported; texel and vertex buffer uses come from the buffer
// features. A format without a Vulkan counterpart yields None.
FormatSupport VkDeviceImpl::GetFormatSupport(TextureFormat format)
{
    VkFormat const vkFormat = toVkFormat(format);
    if (vkFormat == VK_FORMAT_UNDEFINED)
        return FormatSupport::None;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(m_adapter->physicalDevice(), vkFormat, &properties);
    VkFormatFeatureFlags const optimal = properties.optimalTilingFeatures;
    VkFormatFeatureFlags const buffer = properties.bufferFeatures;
    FormatSupport support = FormatSupport::None;
    auto add = [&support](bool present, FormatSupport bit) {
        if (present)
            support |= bit;
    };
    add((optimal & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0, FormatSupport::Sampled);
    add((optimal & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0, FormatSupport::Storage);
    add((optimal & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) != 0, FormatSupport::RenderTarget);
    add((optimal & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0, FormatSupport::DepthStencil);
    add((optimal & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) != 0, FormatSupport::Blendable);
    add((optimal & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0, FormatSupport::Filterable);
    add((buffer & VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT) != 0, FormatSupport::UniformTexelBuffer);
    add((buffer & VK_FORMAT_FEATURE_STORAGE_TEXEL_BUFFER_BIT) != 0, FormatSupport::StorageTexelBuffer);
    add((buffer & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0, FormatSupport::VertexBuffer);
    return support;
}

// The mask holds the counts that both colour and depth attachments support. Colour 1|4 and depth
// 1|2|4 leave 1|4, so the answer is 4. The result is capped at 4 even if the adapter can do 8.
u32 VkDeviceImpl::MaxColorDepthSampleCount() const
{
    VkPhysicalDeviceLimits const& limits = m_adapter->properties().limits;
    VkSampleCountFlags const both = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    if ((both & VK_SAMPLE_COUNT_4_BIT) != 0)
        return 4;
    if ((both & VK_SAMPLE_COUNT_2_BIT) != 0)
        return 2;
    return 1;
}

bool VkDeviceImpl::SupportsSampleCount(u32 count) const
{
    // Zero is taken to mean no multisampling, the same as one.
    if (count == 0 || count == 1)
        return true;
    if (count != 2 && count != 4)
        return false;
    VkPhysicalDeviceLimits const& limits = m_adapter->properties().limits;
    VkSampleCountFlags const both = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    // Works because each VkSampleCountFlagBits value equals its sample count: 2 samples is bit
    // 0x2, 4 samples is bit 0x4.
    return (both & count) != 0;
}

// Adds up the device-local heaps; system-memory heaps are left out. On false the two outputs are
// not written. The budget struct may only be chained when the memory-budget extension is present,
// hence the check.
bool VkDeviceImpl::MemoryBudget(u64& budget, u64& usage) const
{
    if (!m_adapter->memoryBudget)
        return false;
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budgets{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT};
    VkPhysicalDeviceMemoryProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2};
    properties.pNext = &budgets;
    vkGetPhysicalDeviceMemoryProperties2(m_adapter->physicalDevice(), &properties);
    u64 totalBudget = 0;
    u64 totalUsage = 0;
    for (u32 i = 0; i < properties.memoryProperties.memoryHeapCount; ++i)
    {
        if ((properties.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0)
            continue;
        totalBudget += budgets.heapBudget[i];
        totalUsage += budgets.heapUsage[i];
    }
    budget = totalBudget;
    usage = totalUsage;
    return true;
}

u32 VkDeviceImpl::QueryResultSize(QueryType type) const
{
    // Six 64-bit counters make 48 bytes, matching what DecodePipelineStatistics reads. Zero means
    // the device has no such queries; the other query types return a single 64-bit value.
    if (type == QueryType::PipelineStatistics)
        return m_features.pipelineStatistics ? 48 : 0;
    return 8;
}

// `data` must hold at least 48 bytes of results. Vulkan writes statistics in the order of their
// flag bits, so this order holds only for a query pool that enables exactly these six. Null data
// or missing support gives a default-constructed result.
PipelineStatistics VkDeviceImpl::DecodePipelineStatistics(void const* data) const
{
    PipelineStatistics statistics;
    if (data == nullptr || !m_features.pipelineStatistics)
        return statistics;
    u64 values[6];
    // Copied byte by byte, so `data` need not be aligned for u64.
    std::memcpy(values, data, sizeof(values));
    statistics.inputAssemblyVertices = values[0];
    statistics.inputAssemblyPrimitives = values[1];
    statistics.vertexShaderInvocations = values[2];
    statistics.clippingPrimitives = values[3];
    statistics.fragmentShaderInvocations = values[4];
    statistics.computeShaderInvocations = values[5];
    return statistics;
}

// Keeps the object when `init` returns 0; otherwise destroys it and nulls `out`.
template <class Object, class Init>
ErrorCode VkDeviceImpl::makeObject(Object* object, Init&& init)
{
    // The caller's `out` is not visible here: the create methods null it beforehand and set it on
    // Ok.
    if (init(object) == 0)
        return ErrorCode::Ok;
    // Deletes without calling cleanup, so an init that can fail with Vulkan handles already made
    // must release them itself; makePipeline and CreateSwapChain do so inside their lambda.
    m_allocator.Delete(object);
    return ErrorCode::Unknown;
}

// Does not use makeObject, because a failed init can leave part of the buffer's resources behind,
// which cleanup has to release before the delete. The size is counted only after success, and
// DestroyBuffer subtracts it again.
ErrorCode VkDeviceImpl::CreateBuffer(BufferDesc const& desc, Buffer*& out)
{
    out = nullptr;
    VkBufferImpl* buffer = m_allocator.New<VkBufferImpl>();
    if (buffer->init(m_device, m_adapter, desc) != 0)
    {
        buffer->cleanup(m_device);
        m_allocator.Delete(buffer);
        return ErrorCode::Unknown;
    }
    m_counters.BufferMade(buffer->allocationSize());
    out = buffer;
    return ErrorCode::Ok;
}

ErrorCode VkDeviceImpl::CreateTexture(TextureDesc const& desc, Texture*& out)
{
    out = nullptr;
    // Drivers crash on images past their limits rather than refuse them.
    u32 const limit = m_features.maxTextureDimension2D;
    // Checks 2D textures only, and a limit of 0 turns the check off. With a limit of 16,384, a
    // texture of 16,384 x 16,384 passes and one of 16,385 x 1 is refused.
    if (desc.dimension == TextureDimension::D2 && limit != 0 && (desc.width > limit || desc.height > limit))
    {
        core::Logf(core::LogLevel::Error, u8"VkTexture", u8"texture '{}' of {} x {} is larger than the device's {} a side",
                   desc.label, desc.width, desc.height, limit);
        return ErrorCode::InvalidArgument;
    }
    VkTextureImpl* texture = m_allocator.New<VkTextureImpl>(m_allocator);
    if (texture->init(m_device, m_adapter, desc) != 0)
    {
        texture->cleanup(m_device);
        m_allocator.Delete(texture);
        return ErrorCode::Unknown;
    }
    // Attachment textures are flagged to the counters; DestroyTexture derives the same flag from
    // the stored description so that the two calls balance.
    m_counters.TextureMade(texture->allocationSize(), IsAttachmentUsage(desc.usage));
    out = texture;
    return ErrorCode::Ok;
}

// The view is built with a pointer to its texture, and writeDescriptors later reads the texture's
// description through the view, so the texture must still exist when the view is put in a bind
// group.
ErrorCode VkDeviceImpl::CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out)
{
    out = nullptr;
    if (texture == nullptr)
        return ErrorCode::Unknown;
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    VkTextureViewImpl* view = m_allocator.New<VkTextureViewImpl>(vkTexture, desc);
    if (view->init(m_device, vkTexture, desc) != 0)
    {
        view->cleanup(m_device);
        m_allocator.Delete(view);
        return ErrorCode::Unknown;
    }
    out = view;
    return ErrorCode::Ok;
}

ErrorCode VkDeviceImpl::CreateSampler(SamplerDesc const& desc, Sampler*& out)
{
    out = nullptr;
    VkSamplerImpl* sampler = m_allocator.New<VkSamplerImpl>(desc);
    ErrorCode const result = makeObject(sampler, [&](VkSamplerImpl* s) { return s->init(m_device, desc); });
    if (result == ErrorCode::Ok)
        out = sampler;
    return result;
}

ErrorCode VkDeviceImpl::CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out)
{
    out = nullptr;
    // Bindless arrays need the descriptor-indexing features, which this
    // device turns on only when asked and offered.
    for (usize i = 0; i < desc.entries.Size(); ++i)
    {
        if ((desc.entries[i].count == kBindlessCount || isBindlessType(desc.entries[i].type)) &&
            !m_descriptorIndexingEnabled)
            return ErrorCode::NotSupported;
    }
    VkBindGroupLayoutImpl* layout = m_allocator.New<VkBindGroupLayoutImpl>(m_allocator);
    // The current shifts are baked into the layout's binding numbers. Calling setBindingShifts
    // between this and CreateBindGroup would make the group write to other bindings than the
    // layout has.
    ErrorCode const result =
        makeObject(layout, [&](VkBindGroupLayoutImpl* l) { return l->init(m_device, desc, m_shifts); });
    if (result == ErrorCode::Ok)
        out = layout;
    return result;
}

ErrorCode VkDeviceImpl::CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out)
{
    out = nullptr;
    VkBindGroupImpl* group = m_allocator.New<VkBindGroupImpl>();
    ErrorCode const result =
        makeObject(group, [&](VkBindGroupImpl* g) { return g->init(m_device, m_pools, desc, m_shifts); });
    if (result == ErrorCode::Ok)
        out = group;
    return result;
}

ErrorCode VkDeviceImpl::CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out)
{
    out = nullptr;
    VkPipelineLayoutImpl* layout = m_allocator.New<VkPipelineLayoutImpl>();
    ErrorCode const result = makeObject(layout, [&](VkPipelineLayoutImpl* l) { return l->init(m_device, desc); });
    if (result == ErrorCode::Ok)
        out = layout;
    return result;
}

ErrorCode VkDeviceImpl::CreateFence(u64 initialValue, Fence*& out)
{
    out = nullptr;
    VkFenceImpl* fence = m_allocator.New<VkFenceImpl>();
    ErrorCode const result = makeObject(fence, [&](VkFenceImpl* f) { return f->init(m_device, initialValue); });
    if (result == ErrorCode::Ok)
        out = fence;
    return result;
}

ErrorCode VkDeviceImpl::CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out)
{
    out = nullptr;
    VkQuerySetImpl* set = m_allocator.New<VkQuerySetImpl>(desc);
    ErrorCode const result = makeObject(set, [&](VkQuerySetImpl* q) { return q->init(m_device, desc); });
    if (result == ErrorCode::Ok)
        out = set;
    return result;
}

ErrorCode VkDeviceImpl::CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out)
{
    out = nullptr;
    VkShaderModuleImpl* module = m_allocator.New<VkShaderModuleImpl>(desc.entryPoint, m_allocator);
    ErrorCode const result = makeObject(module, [&](VkShaderModuleImpl* m) { return m->init(m_device, desc); });
    if (result == ErrorCode::Ok)
        out = module;
    return result;
}

ErrorCode VkDeviceImpl::CreatePipelineCache(PipelineCacheDesc const& desc, PipelineCache*& out)
{
    out = nullptr;
    VkPipelineCacheImpl* cache = m_allocator.New<VkPipelineCacheImpl>();
    ErrorCode const result = makeObject(cache, [&](VkPipelineCacheImpl* c) { return c->init(m_device, desc); });
    if (result == ErrorCode::Ok)
        out = cache;
    return result;
}

// Builders report 1 or 2; either is Unknown to the caller.
template <class Impl, class Base, class Desc>
ErrorCode VkDeviceImpl::makePipeline(Desc const& desc, Base*& out)
{
    // Pipelines made without a cache of their own share the device's.
    if (desc.cache == nullptr && m_pipelineCache != nullptr)
    {
        // Calls itself once with a copy of the description that names the device's cache. The
        // copy's cache is not null, so the second pass falls through to the build below. If the
        // device has no cache, the pipeline is built without one.
        Desc shared = desc;
        shared.cache = m_pipelineCache;
        return makePipeline<Impl>(shared, out);
    }
    out = nullptr;
    Impl* pipeline = m_allocator.New<Impl>();
    ErrorCode const result = makeObject(pipeline, [&](Impl* p) {
        int const status = p->init(m_device, desc);
        // A builder can fail after making some of its handles, and makeObject only deletes the
        // wrapper, so cleanup has to run here. The status is passed on unchanged to trigger that
        // delete.
        if (status != 0)
            p->cleanup(m_device);
        return status;
    });
    if (result == ErrorCode::Ok)
        out = pipeline;
    return result;
}

ErrorCode VkDeviceImpl::CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out)
{
    return makePipeline<VkRenderPipelineImpl>(desc, out);
}

ErrorCode VkDeviceImpl::CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out)
{
    return makePipeline<VkComputePipelineImpl>(desc, out);
}

ErrorCode VkDeviceImpl::CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out)
{
    out = nullptr;
    if (!m_meshShaderEnabled)
        return ErrorCode::NotSupported;
    return makePipeline<VkMeshPipelineImpl>(desc, out);
}

ErrorCode VkDeviceImpl::CreateRayTracingPipeline(RayTracingPipelineDesc const& desc, RayTracingPipeline*& out)
{
    out = nullptr;
    if (!m_rayTracingEnabled)
        return ErrorCode::NotSupported;
    return makePipeline<VkRayTracingPipelineImpl>(desc, out);
}

// Copies the opaque handles that a shader binding table is built from. `out` must have room for
// groupCount times the handle size in rayTracingProperties; with 32-byte handles, 3 groups need 96
// bytes.
ErrorCode VkDeviceImpl::GetShaderGroupHandles(RayTracingPipeline* pipeline, u32 firstGroup, u32 groupCount,
                                              Span<u8> out)
{
    if (!m_rayTracingEnabled)
        return ErrorCode::NotSupported;
    if (pipeline == nullptr)
        return ErrorCode::Unknown;
    // An extension function, so it is looked up at run time instead of being linked; the lookup is
    // repeated on each call.
    auto getHandles = reinterpret_cast<PFN_vkGetRayTracingShaderGroupHandlesKHR>(
        vkGetDeviceProcAddr(m_device, "vkGetRayTracingShaderGroupHandlesKHR"));
    if (getHandles == nullptr)
        return ErrorCode::Unknown;
    VkPipeline const handle = static_cast<VkRayTracingPipelineImpl*>(pipeline)->handle();
    return getHandles(m_device, handle, firstGroup, groupCount, out.Size(), out.Data()) == VK_SUCCESS
               ? ErrorCode::Ok
               : ErrorCode::Unknown;
}

ErrorCode VkDeviceImpl::CreateCommandPool(QueueType type, CommandPool*& out)
{
    out = nullptr;
    VkCommandPoolImpl* pool = m_allocator.New<VkCommandPoolImpl>(&m_counters, m_allocator);
    ErrorCode const result = makeObject(pool, [&](VkCommandPoolImpl* p) { return p->init(m_device, m_adapter, type); });
    if (result == ErrorCode::Ok)
        out = pool;
    return result;
}

ErrorCode VkDeviceImpl::CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out)
{
    out = nullptr;
    if (surface == nullptr)
        return ErrorCode::Unknown;
    VkSwapChainImpl* swapChain = m_allocator.New<VkSwapChainImpl>(m_allocator);
    VkSurfaceKHR const handle = static_cast<VkSurfaceImpl*>(surface)->handle();
    // Like makePipeline, this runs cleanup before reporting failure, so a partly built swap chain
    // releases what it made before makeObject deletes it. The device passes itself in, so the
    // chain must not outlive it.
    ErrorCode const result = makeObject(swapChain, [&](VkSwapChainImpl* chain) {
        int const status =
            chain->init(m_device, m_adapter->physicalDevice(), handle, desc, this, m_swapchainMutableFormat);
        if (status != 0)
            chain->cleanup();
        return status;
    });
    if (result == ErrorCode::Ok)
        out = swapChain;
    return result;
}

ErrorCode VkDeviceImpl::CreateAccelStruct(AccelStructDesc const& desc, AccelStruct*& out)
{
    out = nullptr;
    if (!m_rayTracingEnabled)
        return ErrorCode::NotSupported;
    VkAccelStructImpl* accelStruct = m_allocator.New<VkAccelStructImpl>();
    // Uses the fixed 262,144-byte (256 KiB) buffer size for every structure, whatever the
    // description says; a build needing more storage than that does not fit.
    if (accelStruct->init(m_device, m_adapter, desc, kAccelStructBytes) != 0)
    {
        accelStruct->cleanup(m_device);
        m_allocator.Delete(accelStruct);
        return ErrorCode::Unknown;
    }
    out = accelStruct;
    return ErrorCode::Ok;
}

void VkDeviceImpl::DestroyBuffer(Buffer*& buffer)
{
    if (buffer == nullptr)
        return;
    auto* vkBuffer = static_cast<VkBufferImpl*>(buffer);
    // The size is read while the wrapper is still intact, before cleanup and delete.
    m_counters.BufferFreed(vkBuffer->allocationSize());
    vkBuffer->cleanup(m_device);
    m_allocator.Delete(vkBuffer);
    buffer = nullptr;
}

void VkDeviceImpl::DestroyTexture(Texture*& texture)
{
    if (texture == nullptr)
        return;
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    m_counters.TextureFreed(vkTexture->allocationSize(), IsAttachmentUsage(vkTexture->Desc().usage));
    vkTexture->cleanup(m_device);
    m_allocator.Delete(vkTexture);
    texture = nullptr;
}

namespace
{
// Common ending for the wrappers below: a null pointer is ignored, cleanup runs before the delete,
// and the caller's pointer is nulled so that a repeated call through it does nothing. It does not
// wait for the GPU, so the object must no longer be in use.
template <class Impl, class Base, class Cleanup>
void DestroyObject(core::IAllocator& allocator, Base*& object, Cleanup&& cleanup)
{
    if (object == nullptr)
        return;
    auto* impl = static_cast<Impl*>(object);
    cleanup(impl);
    allocator.Delete(impl);
    object = nullptr;
}
} // namespace

void VkDeviceImpl::DestroyTextureView(TextureView*& view)
{
    DestroyObject<VkTextureViewImpl>(m_allocator, view, [this](VkTextureViewImpl* v) { v->cleanup(m_device); });
}

void VkDeviceImpl::DestroySampler(Sampler*& sampler)
{
    DestroyObject<VkSamplerImpl>(m_allocator, sampler, [this](VkSamplerImpl* s) { s->cleanup(m_device); });
}

void VkDeviceImpl::DestroyBindGroupLayout(BindGroupLayout*& layout)
{
    DestroyObject<VkBindGroupLayoutImpl>(m_allocator, layout,
                                         [this](VkBindGroupLayoutImpl* l) { l->cleanup(m_device); });
}

void VkDeviceImpl::DestroyBindGroup(BindGroup*& group)
{
    DestroyObject<VkBindGroupImpl>(m_allocator, group, [this](VkBindGroupImpl* g) { g->cleanup(m_device, m_pools); });
}

void VkDeviceImpl::DestroyPipelineLayout(PipelineLayout*& layout)
{
    DestroyObject<VkPipelineLayoutImpl>(m_allocator, layout, [this](VkPipelineLayoutImpl* l) { l->cleanup(m_device); });
}

void VkDeviceImpl::DestroyFence(Fence*& fence)
{
    DestroyObject<VkFenceImpl>(m_allocator, fence, [this](VkFenceImpl* f) { f->cleanup(m_device); });
}

void VkDeviceImpl::DestroyQuerySet(QuerySet*& set)
{
    DestroyObject<VkQuerySetImpl>(m_allocator, set, [this](VkQuerySetImpl* q) { q->cleanup(m_device); });
}

void VkDeviceImpl::DestroySurface(Surface*& surface)
{
    // A VkSurfaceKHR belongs to the Vulkan instance rather than to the device, so no device-level
    // cleanup is run here.
    DestroyObject<VkSurfaceImpl>(m_allocator, surface, [](VkSurfaceImpl*) {});
}

void VkDeviceImpl::DestroyAccelStruct(AccelStruct*& accelStruct)
{
    DestroyObject<VkAccelStructImpl>(m_allocator, accelStruct, [this](VkAccelStructImpl* a) { a->cleanup(m_device); });
}

void VkDeviceImpl::DestroyShaderModule(ShaderModule*& module)
{
    DestroyObject<VkShaderModuleImpl>(m_allocator, module, [this](VkShaderModuleImpl* m) { m->cleanup(m_device); });
}

void VkDeviceImpl::DestroyPipelineCache(PipelineCache*& cache)
{
    DestroyObject<VkPipelineCacheImpl>(m_allocator, cache, [this](VkPipelineCacheImpl* c) { c->cleanup(m_device); });
}

void VkDeviceImpl::DestroyRenderPipeline(RenderPipeline*& pipeline)
{
    DestroyObject<VkRenderPipelineImpl>(m_allocator, pipeline,
                                        [this](VkRenderPipelineImpl* p) { p->cleanup(m_device); });
}

void VkDeviceImpl::DestroyComputePipeline(ComputePipeline*& pipeline)
{
    DestroyObject<VkComputePipelineImpl>(m_allocator, pipeline,
                                         [this](VkComputePipelineImpl* p) { p->cleanup(m_device); });
}

void VkDeviceImpl::DestroyMeshPipeline(MeshPipeline*& pipeline)
{
    DestroyObject<VkMeshPipelineImpl>(m_allocator, pipeline, [this](VkMeshPipelineImpl* p) { p->cleanup(m_device); });
}

void VkDeviceImpl::DestroyRayTracingPipeline(RayTracingPipeline*& pipeline)
{
    DestroyObject<VkRayTracingPipelineImpl>(m_allocator, pipeline,
                                            [this](VkRayTracingPipelineImpl* p) { p->cleanup(m_device); });
}

void VkDeviceImpl::DestroyCommandPool(CommandPool*& pool)
{
    DestroyObject<VkCommandPoolImpl>(m_allocator, pool, [](VkCommandPoolImpl* p) { p->cleanup(); });
}
void VkDeviceImpl::DestroySwapChain(SwapChain*& swapChain)
{
    if (swapChain == nullptr)
        return;
    // Its images and semaphores may still be in use by the last frames.
    WaitIdle();
    DestroyObject<VkSwapChainImpl>(m_allocator, swapChain, [](VkSwapChainImpl* chain) { chain->cleanup(); });
}

// Returns the raw Vulkan result, 0 on success. Only a device-lost result sets the flag that IsLost
// reports, and nothing here clears it again.
int VkDeviceImpl::WaitIdle()
{
    VkResult const result = vkDeviceWaitIdle(m_device);
    if (result == VK_ERROR_DEVICE_LOST)
        m_lost = true;
    return int(result);
}

// Asks for both clocks in a single call so that they describe nearly the same moment; two separate
// reads would drift apart. The GPU value is in ticks and the host value in the units of the
// adapter's hostTimeDomain. The outputs are written only on success, and the reported deviation is
// not passed on.
bool VkDeviceImpl::calibrateTimestamps(u64& gpuTicks, u64& hostTime)
{
    if (m_calibrate == nullptr)
        return false;
    VkCalibratedTimestampInfoEXT infos[2] = {{VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT},
                                             {VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT}};
    infos[0].timeDomain = VK_TIME_DOMAIN_DEVICE_EXT;
    infos[1].timeDomain = m_adapter->hostTimeDomain;
    u64 values[2] = {};
    u64 deviation = 0;
    if (m_calibrate(m_device, 2, infos, values, &deviation) != VK_SUCCESS)
        return false;
    gpuTicks = values[0];
    hostTime = values[1];
    return true;
}

void VkDeviceImpl::setDebugName(VkObjectType type, u64 handle, StringView name)
{
    // The naming function belongs to the debug-utils extension, so without validation the call is
    // skipped. An empty name leaves the object as it is.
    if (!m_adapter->validationEnabled() || name.Size() == 0)
        return;
    auto setName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetDeviceProcAddr(m_device, "vkSetDebugUtilsObjectNameEXT"));
    if (setName == nullptr)
        return;
    char text[256];
    // Vulkan expects a null-terminated string, which a StringView need not be, so the name is
    // copied. A 300-byte name keeps its first 255 bytes and the last slot holds the terminator.
    usize const length = name.Size() < 255 ? name.Size() : 255;
    std::memcpy(text, name.Data(), length);
    text[length] = '\0';
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = text;
    setName(m_device, &info);
}

VkCommandBuffer VkDeviceImpl::beginOneShot()
{
    if (m_graphicsQueues.IsEmpty())
        return VK_NULL_HANDLE;
    // The pool is made on first use and kept until Destroy. If creation fails the member stays
    // null, so the next call tries again. It belongs to the family of the first graphics queue,
    // the one endOneShot submits to.
    if (m_oneShotPool == VK_NULL_HANDLE)
        m_oneShotPool = createTransientCommandPool(m_device, m_graphicsQueues[0]->familyIndex());
    if (m_oneShotPool == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    return beginOneTimeCommands(m_device, m_oneShotPool);
}

// Submits and then waits for the whole queue, so it also waits for work submitted there earlier.
// That makes it costly within a frame, but the recorded work is complete when 0 is returned.
int VkDeviceImpl::endOneShot(VkCommandBuffer commands)
{
    int status = 1;
    if (vkEndCommandBuffer(commands) == VK_SUCCESS)
    {
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        VkQueue queue = m_graphicsQueues[0]->handle();
        VkResult result = vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
        if (result == VK_SUCCESS)
            result = vkQueueWaitIdle(queue);
        if (result == VK_ERROR_DEVICE_LOST)
            m_lost = true;
        status = result == VK_SUCCESS ? 0 : 1;
    }
    // Runs on the failure paths too, so a command buffer from beginOneShot is returned to the pool
    // whatever happened.
    vkFreeCommandBuffers(m_device, m_oneShotPool, 1, &commands);
    return status;
}

// Also serves a device whose init failed, hence the null checks. The caller must drop its pointer,
// because the object deletes itself at the end, and objects made from this device should be
// destroyed beforehand since they need its handle and pools.
void VkDeviceImpl::Destroy()
{
    // Pools and command buffers may not be destroyed while the GPU still uses them, so all work
    // has to finish first.
    if (m_device != VK_NULL_HANDLE)
        vkDeviceWaitIdle(m_device);
    // Comes before vkDestroyDevice because the cache is written back to its file here, and reading
    // its contents needs a live device.
    closePipelineCache();
    if (m_pools != nullptr)
    {
        m_pools->Destroy();
        m_allocator.Delete(m_pools);
        m_pools = nullptr;
    }
    for (usize i = 0; i < m_queues.Size(); ++i)
        m_allocator.Delete(m_queues[i]);
    // The per-type lists hold the same pointers that were just deleted, so they are cleared along
    // with the owning one.
    m_queues.Clear();
    m_graphicsQueues.Clear();
    m_computeQueues.Clear();
    m_transferQueues.Clear();
    if (m_oneShotPool != VK_NULL_HANDLE)
        vkDestroyCommandPool(m_device, m_oneShotPool, nullptr);
    if (m_device != VK_NULL_HANDLE)
        vkDestroyDevice(m_device, nullptr);
    m_allocator.Delete(this);
}

} // namespace foundation::rhi::vk
