/*
 * Reads a physical device's properties, features, memory types, queue families and extensions
 * once, in the constructor, and answers later questions from those cached values. Extension names
 * give a first set of capability flags; two helper reads then narrow the calibration and
 * descriptor indexing results by asking the driver. GetInfo() and buildFeatures() translate the
 * cache into the interface's terms, while the find methods pick queue family and memory type
 * indices for building a device and its resources.
 */
#include "Foundation/Rhi/Vulkan/VkAdapter.h"

#include <cstring>

namespace foundation::rhi::vk
{

// The order matters: the helper reads at the end use m_properties and the extension flags gathered
// before them, and allocate through m_allocator.
VkAdapterImpl::VkAdapterImpl(VkInstance instance, VkPhysicalDevice physicalDevice, bool validationEnabled,
                             core::IAllocator& allocator)
    : m_allocator(&allocator), m_instance(instance), m_physicalDevice(physicalDevice),
      m_validationEnabled(validationEnabled), m_queueFamilies(allocator)
{
    vkGetPhysicalDeviceProperties(physicalDevice, &m_properties);
    vkGetPhysicalDeviceFeatures(physicalDevice, &m_features);
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_memoryProperties);
    // Vulkan's two-call pattern: the first call, with a null array, yields the count, and the
    // second fills an array of that size.
    u32 familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    m_queueFamilies.Resize(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, m_queueFamilies.Data());

    u32 extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    core::Array<VkExtensionProperties> extensions(allocator);
    extensions.Resize(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, extensions.Data());
    bool khrCalibration = false;
    bool extCalibration = false;
    // Bounded by the count the second call wrote back, so entries it did not fill are not read.
    for (u32 i = 0; i < extensionCount; ++i)
    {
        char const* name = extensions[i].extensionName;
        if (std::strcmp(name, VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME) == 0)
            descriptorIndexing = true;
        else if (std::strcmp(name, VK_EXT_MESH_SHADER_EXTENSION_NAME) == 0)
            meshShader = true;
        else if (std::strcmp(name, VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME) == 0)
            rayTracing = true;
        else if (std::strcmp(name, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME) == 0)
            memoryBudget = true;
        else if (std::strcmp(name, VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME) == 0)
            swapchainMutableFormat = true;
        else if (std::strcmp(name, "VK_KHR_calibrated_timestamps") == 0)
            khrCalibration = true;
        else if (std::strcmp(name, VK_EXT_CALIBRATED_TIMESTAMPS_EXTENSION_NAME) == 0)
            extCalibration = true;
    }
    // The KHR extension wins when both are listed. If its query then fails, the EXT one is not
    // tried.
    if (khrCalibration)
        calibratedTimestampsExtension = "VK_KHR_calibrated_timestamps";
    else if (extCalibration)
        calibratedTimestampsExtension = VK_EXT_CALIBRATED_TIMESTAMPS_EXTENSION_NAME;
    // May reset the name just chosen to null, so it has to run after the choice.
    readCalibrationSupport();
    // Replaces the flag set by the name match above in either direction: a 1.2 device that does
    // not list the extension can still end up with true.
    readDescriptorIndexingSupport();

    if (meshShader)
    {
        // The member starts zeroed, and a structure in a pNext chain must carry its sType before
        // the driver will recognise and fill it.
        m_meshProperties =
            VkPhysicalDeviceMeshShaderPropertiesEXT{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_PROPERTIES_EXT};
        VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        properties.pNext = &m_meshProperties;
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
    }
}

void VkAdapterImpl::readCalibrationSupport()
{
    if (calibratedTimestampsExtension == nullptr)
        return;
    // Both extensions share the query's signature; the KHR name is tried for the KHR extension.
    bool const khr = std::strcmp(calibratedTimestampsExtension, "VK_KHR_calibrated_timestamps") == 0;
    auto query = reinterpret_cast<PFN_vkGetPhysicalDeviceCalibrateableTimeDomainsEXT>(vkGetInstanceProcAddr(
        m_instance, khr ? "vkGetPhysicalDeviceCalibrateableTimeDomainsKHR"
                        : "vkGetPhysicalDeviceCalibrateableTimeDomainsEXT"));
    bool device = false;
    bool host = false;
    u32 count = 0;
    // A missing entry point, a failed call or an empty list all leave both flags false, which
    // drops the extension below.
    if (query != nullptr && query(m_physicalDevice, &count, nullptr) == VK_SUCCESS && count > 0)
    {
        core::Array<VkTimeDomainEXT> domains(*m_allocator);
        domains.Resize(count);
        if (query(m_physicalDevice, &count, domains.Data()) == VK_SUCCESS)
        {
            for (u32 i = 0; i < count; ++i)
            {
                // Calibration relates the GPU clock to a CPU clock, so both domains are needed. A
                // list of DEVICE and CLOCK_MONOTONIC keeps the extension; DEVICE and
                // CLOCK_MONOTONIC_RAW does not, since hostTimeDomain is CLOCK_MONOTONIC by
                // default.
                device = device || domains[i] == VK_TIME_DOMAIN_DEVICE_EXT;
                host = host || domains[i] == hostTimeDomain;
            }
        }
    }
    if (!device || !host)
        calibratedTimestampsExtension = nullptr;
}

void VkAdapterImpl::readDescriptorIndexingSupport()
{
    // The API version alone does not promise descriptor indexing (it is
    // optional in 1.2 and 1.3): only a device that offers every feature the
    // bindless groups turn on counts as having it.
    if (m_properties.apiVersion < VK_API_VERSION_1_2)
    {
        descriptorIndexing = false;
        return;
    }
    // This structure exists from Vulkan 1.2 on, hence the version test above. The driver fills it
    // through the pNext chain of the features2 query.
    VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &features12;
    vkGetPhysicalDeviceFeatures2(m_physicalDevice, &features);
    descriptorIndexing = features12.descriptorIndexing && features12.shaderSampledImageArrayNonUniformIndexing &&
                         features12.shaderStorageBufferArrayNonUniformIndexing &&
                         features12.descriptorBindingSampledImageUpdateAfterBind &&
                         features12.descriptorBindingStorageBufferUpdateAfterBind &&
                         features12.descriptorBindingPartiallyBound &&
                         features12.descriptorBindingVariableDescriptorCount && features12.runtimeDescriptorArray;
}

// Uses cached values only, apart from the work buildFeatures() does on the same cache, so it can
// be called repeatedly without asking the driver again.
void VkAdapterImpl::GetInfo(AdapterInfo& out)
{
    out.name = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(m_properties.deviceName), *m_allocator);
    out.vendorId = m_properties.vendorID;
    out.deviceId = m_properties.deviceID;
    switch (m_properties.deviceType)
    {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: out.type = AdapterType::Integrated; break;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: out.type = AdapterType::Discrete; break;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: out.type = AdapterType::Cpu; break;
    // Virtual GPUs and the OTHER type land here too.
    default: out.type = AdapterType::Unknown; break;
    }
    out.features = buildFeatures();
}

// Optional features become plain booleans and limits are carried over as numbers. The calibrated
// timestamp flag follows the extension name, so it is true only when readCalibrationSupport() kept
// it.
AdapterInfo::Features VkAdapterImpl::buildFeatures() const
{
    VkPhysicalDeviceLimits const& limits = m_properties.limits;
    AdapterInfo::Features features;
    features.descriptorIndexing = descriptorIndexing;
    // Vulkan sets this limit only when every graphics and compute queue family supports
    // timestamps.
    features.timestampQueries = limits.timestampComputeAndGraphics != VK_FALSE;
    features.calibratedTimestamps = calibratedTimestampsExtension != nullptr;
    features.memoryBudget = memoryBudget;
    features.pipelineStatistics = m_features.pipelineStatisticsQuery != VK_FALSE;
    features.inheritedQueries = m_features.inheritedQueries != VK_FALSE;
    features.multiDrawIndirect = m_features.multiDrawIndirect != VK_FALSE;
    features.depthClamp = m_features.depthClamp != VK_FALSE;
    features.fillModeWireframe = m_features.fillModeNonSolid != VK_FALSE;
    features.textureCompressionBC = m_features.textureCompressionBC != VK_FALSE;
    features.textureCompressionASTC = m_features.textureCompressionASTC_LDR != VK_FALSE;
    features.independentBlend = m_features.independentBlend != VK_FALSE;
    features.multiViewport = m_features.multiViewport != VK_FALSE;
    features.meshShader = meshShader;
    features.rayTracing = rayTracing;
    features.maxBindGroups = limits.maxBoundDescriptorSets;
    features.maxPushConstantSize = limits.maxPushConstantsSize;
    features.maxTextureDimension2D = limits.maxImageDimension2D;
    features.maxTextureArrayLayers = limits.maxImageArrayLayers;
    features.maxComputeWorkgroupSizeX = limits.maxComputeWorkGroupSize[0];
    features.maxComputeWorkgroupSizeY = limits.maxComputeWorkGroupSize[1];
    features.maxComputeWorkgroupSizeZ = limits.maxComputeWorkGroupSize[2];
    features.maxComputeWorkgroupsPerDimension = limits.maxComputeWorkGroupCount[0];
    // Vulkan allows at most 256 for both alignments, so narrowing them from 64 bits loses nothing.
    features.minUniformBufferOffsetAlignment = u32(limits.minUniformBufferOffsetAlignment);
    features.minStorageBufferOffsetAlignment = u32(limits.minStorageBufferOffsetAlignment);
    features.timestampPeriodNs = u32(limits.timestampPeriod);
    features.maxBufferSize = limits.maxStorageBufferRange;
    // The mesh limits were queried only in this case; otherwise the fields keep the defaults of
    // Features.
    if (meshShader)
    {
        features.maxMeshOutputVertices = m_meshProperties.maxMeshOutputVertices;
        features.maxMeshOutputPrimitives = m_meshProperties.maxMeshOutputPrimitives;
        features.maxMeshWorkgroupInvocations = m_meshProperties.maxMeshWorkGroupInvocations;
        features.maxTaskWorkgroupInvocations = m_meshProperties.maxTaskWorkGroupInvocations;
    }
    return features;
}

// Prefers a family that does less. With family 0 offering graphics, compute and transfer, family 1
// compute and transfer, and family 2 transfer alone, Graphics gives 0, Compute 1 and Transfer 2.
// With family 0 alone, all three give 0, so callers must expect equal indices.
i32 VkAdapterImpl::findQueueFamily(QueueType type) const
{
    // Returns the lowest index whose flags hold all of wanted and none of refused.
    auto find = [this](VkQueueFlags wanted, VkQueueFlags refused) -> i32 {
        for (usize i = 0; i < m_queueFamilies.Size(); ++i)
        {
            VkQueueFlags const flags = m_queueFamilies[i].queueFlags;
            if ((flags & wanted) == wanted && (flags & refused) == 0)
                return i32(i);
        }
        return -1;
    };
    switch (type)
    {
    case QueueType::Graphics: return find(VK_QUEUE_GRAPHICS_BIT, 0);
    case QueueType::Compute:
    {
        i32 const dedicated = find(VK_QUEUE_COMPUTE_BIT, VK_QUEUE_GRAPHICS_BIT);
        return dedicated >= 0 ? dedicated : find(VK_QUEUE_COMPUTE_BIT, 0);
    }
    case QueueType::Transfer:
    {
        i32 const dedicated = find(VK_QUEUE_TRANSFER_BIT, VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT);
        return dedicated >= 0 ? dedicated : find(VK_QUEUE_TRANSFER_BIT, 0);
    }
    }
    return -1;
}

// Bit i of allowedTypeBits stands for memory type i, as in VkMemoryRequirements::memoryTypeBits.
// With bits 0b110 and DEVICE_LOCAL wanted, type 0 is skipped whatever its flags; if type 1 is only
// host visible and type 2 is device local, the result is 2.
i32 VkAdapterImpl::findMemoryType(u32 allowedTypeBits, u32 wantedFlags) const
{
    for (u32 i = 0; i < m_memoryProperties.memoryTypeCount; ++i)
    {
        // Extra flags on a type do not rule it out, and wantedFlags of 0 accepts the first allowed
        // type. Vulkan has at most 32 memory types, so the shift stays in range.
        if ((allowedTypeBits & (1u << i)) != 0 &&
            (m_memoryProperties.memoryTypes[i].propertyFlags & wantedFlags) == wantedFlags)
            return i32(i);
    }
    return -1;
}

// The result is meant as wantedFlags for findMemoryType(). GpuOnly and GpuPreferred give the same
// flags, so any difference between them has to be made by the caller.
u32 VkAdapterImpl::getMemoryFlags(MemoryLocation location) const
{
    switch (location)
    {
    case MemoryLocation::GpuOnly: return VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    case MemoryLocation::CpuToGpu: return VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Cached but not necessarily coherent: a type chosen with these flags may lack HOST_COHERENT.
    case MemoryLocation::GpuToCpu: return VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    case MemoryLocation::GpuPreferred: return VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    }
    return 0;
}

} // namespace foundation::rhi::vk
