/*
 * Carries out the creation, lookup and teardown behind the device. Creators with an Initialize
 * step null the output, allocate the wrapper, initialize it and let Keep publish or delete it; the
 * pipeline cache, command pool and fence are complete once constructed. Buffers and textures are
 * also entered in the counters, and buffers in the registry, so their destroyers undo those
 * entries before the memory goes. Teardown of the device itself depends on a strict order, with
 * the lost callback served before its cell is freed.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/WebGpu/WebGpuDevice.h"
#include "Foundation/Rhi/WebGpu/WebGpuPipelines.h"
#include "Foundation/Rhi/WebGpu/WebGpuSurface.h"
#include "Foundation/Rhi/WebGpu/WebGpuSwapChain.h"

namespace foundation::rhi::webgpu
{
namespace
{

constexpr FormatSupport kSampledFilterable = FormatSupport::Sampled | FormatSupport::Filterable;

// Compares enum values with both ends included, so it relies on the declaration order of
// TextureFormat: a format inserted between first and last silently joins the family.
bool InRange(TextureFormat format, TextureFormat first, TextureFormat last) noexcept
{
    return u32(format) >= u32(first) && u32(format) <= u32(last);
}

} // namespace

// --- device -------------------------------------------------------------------

WebGpuDevice::WebGpuDevice(WebGpuApi const* api, WGPUInstance instance, WGPUAdapter adapter, WGPUDevice device,
                           core::IAllocator& allocator)
    : m_api(api), m_instance(instance), m_adapter(adapter), m_device(device), m_allocator(allocator),
      m_buffers(allocator), m_blitHelper(allocator)
{
    m_deviceValue = 2;
    m_backendType = DeviceBackend::WebGPU;
    // The queue handle has to exist before the loop below, which gives it to all three queue
    // objects.
    m_queue = m_api->wgpuDeviceGetQueue(m_device);
    for (WebGpuQueue* queue : {&m_graphics, &m_compute, &m_transfer})
        queue->Initialize(m_api, m_instance, m_device, m_queue, &m_allocator, &m_counters, &m_buffers);
    // The helper gets its API table and device here, before a command pool can be handed its
    // address.
    m_blitHelper.Initialize(m_api, m_device);

    char value[1024] = {};
    // Only the return value is tested and the text is not looked at, so the variable works as a
    // switch and not as a setting with values.
    if (core::sys::GetEnvironmentVariable("ENV_WEBGPU_WGSL", value, sizeof(value)) != 0)
    {
        m_wgslMode = true;
        // WGSL mode also selects the uniform path, so EmulatesPushConstants is true even when
        // immediates are later reported as supported.
        m_forceUniformPushConstants = true;
    }
}

ShaderFormat WebGpuDevice::PreferredShaderFormat() const
{
    // The mode chosen by the environment wins over what the implementation accepts; without it,
    // SPIR-V is preferred wherever it can be taken.
    if (m_wgslMode)
        return ShaderFormat::Wgsl;
    return m_api->spirvSourceAccepted ? ShaderFormat::SpirV : ShaderFormat::Wgsl;
}

Queue* WebGpuDevice::GetQueue(QueueType type, u32 index)
{
    // One queue exists per type, so a caller probing index 1 gets null and not a second view of
    // queue 0.
    if (index != 0)
        return nullptr;
    switch (type)
    {
    case QueueType::Graphics:
        return &m_graphics;
    case QueueType::Compute:
        return &m_compute;
    case QueueType::Transfer:
        return &m_transfer;
    }
    return nullptr;
}

// Sorts a format in three stages: exact cases first, then the depth, BC and ASTC ranges, then a
// general answer for ordinary colour formats. A format with limits of its own needs a case or
// range above the last return, or it is reported as renderable, blendable and filterable.
FormatSupport WebGpuDevice::GetFormatSupport(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Undefined:
    case TextureFormat::RGBA16Unorm:
    case TextureFormat::RGBA16Snorm:
        return FormatSupport::None;
    // These can be sampled and filtered, but base WebGPU does not promise them as render targets.
    case TextureFormat::R8Snorm:
    case TextureFormat::RG8Snorm:
    case TextureFormat::RGBA8Snorm:
    case TextureFormat::RG11B10Ufloat:
    case TextureFormat::RGB9E5Ufloat:
        return kSampledFilterable;
    // Integer texels can be neither filtered nor blended, so those two flags are left out.
    case TextureFormat::R8Uint:
    case TextureFormat::R8Sint:
    case TextureFormat::R16Uint:
    case TextureFormat::R16Sint:
    case TextureFormat::RG8Uint:
    case TextureFormat::RG8Sint:
    case TextureFormat::R32Uint:
    case TextureFormat::R32Sint:
    case TextureFormat::RG16Uint:
    case TextureFormat::RG16Sint:
    case TextureFormat::RGBA8Uint:
    case TextureFormat::RGBA8Sint:
    case TextureFormat::RGB10A2Uint:
    case TextureFormat::RG32Uint:
    case TextureFormat::RG32Sint:
    case TextureFormat::RGBA16Uint:
    case TextureFormat::RGBA16Sint:
    case TextureFormat::RGBA32Uint:
    case TextureFormat::RGBA32Sint:
        return FormatSupport::Sampled | FormatSupport::RenderTarget;
    // Filtering and blending of 32-bit floats are optional in WebGPU, so neither is promised;
    // storage use is.
    case TextureFormat::R32Float:
    case TextureFormat::RG32Float:
    case TextureFormat::RGBA32Float:
        return FormatSupport::Sampled | FormatSupport::Storage | FormatSupport::RenderTarget;
    default:
        break;
    }
    if (InRange(format, TextureFormat::Depth16Unorm, TextureFormat::Stencil8))
        return FormatSupport::Sampled | FormatSupport::DepthStencil;
    // Compressed formats depend on the adapter features, so the answer is right only after
    // SetFeatures has run. With textureCompressionBC off, BC1 to BC7 all give None.
    if (InRange(format, TextureFormat::BC1RGBAUnorm, TextureFormat::BC7RGBAUnormSrgb))
        return m_features.textureCompressionBC ? kSampledFilterable : FormatSupport::None;
    if (InRange(format, TextureFormat::ASTC4x4Unorm, TextureFormat::ASTC8x8UnormSrgb))
        return m_features.textureCompressionASTC ? kSampledFilterable : FormatSupport::None;
    // Stops values past the end of the enum from reaching the general answer below.
    if (u32(format) >= kTextureFormatCount)
        return FormatSupport::None;
    return FormatSupport::Sampled | FormatSupport::RenderTarget | FormatSupport::Blendable | FormatSupport::Filterable;
}

namespace
{

// Keeps the object on success, frees it and nulls `out` otherwise.
template <class Object, class Base>
ErrorCode Keep(core::IAllocator& allocator, Object* object, int result, Base*& out)
{
    if (result != 0)
    {
        allocator.Delete(object);
        out = nullptr;
        // Initialize results are ErrorCode values carried as int: 0 is Ok, and another value
        // reaches the caller unchanged.
        return ErrorCode(result);
    }
    out = object;
    return ErrorCode::Ok;
}

} // namespace

ErrorCode WebGpuDevice::CreateBuffer(BufferDesc const& desc, Buffer*& out)
{
    // Nulled first, so the early return on a failed allocation leaves no stale pointer with the
    // caller.
    out = nullptr;
    auto* buffer = m_allocator.New<WebGpuBuffer>(desc, m_allocator);
    if (buffer == nullptr)
        return ErrorCode::OutOfMemory;
    ErrorCode const result = Keep(m_allocator, buffer, buffer->Initialize(m_api, m_instance, m_device, m_queue), out);
    // Registry and counters are touched only for a buffer that exists, which keeps them paired
    // with the Remove and BufferFreed calls in DestroyBuffer.
    if (result == ErrorCode::Ok)
    {
        m_buffers.Add(buffer);
        m_counters.BufferMade(desc.size);
    }
    return result;
}

ErrorCode WebGpuDevice::CreateTexture(TextureDesc const& desc, Texture*& out)
{
    out = nullptr;
    auto* texture = m_allocator.New<WebGpuTexture>(desc);
    if (texture == nullptr)
        return ErrorCode::OutOfMemory;
    ErrorCode const result = Keep(m_allocator, texture, texture->Initialize(m_api, m_device), out);
    // The byte estimate comes from the description alone. DestroyTexture repeats the same
    // calculation on the stored description, so what is added here is what is later taken off.
    if (result == ErrorCode::Ok)
        m_counters.TextureMade(EstimateTextureBytes(desc), IsAttachmentUsage(desc.usage));
    return result;
}

ErrorCode WebGpuDevice::CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out)
{
    out = nullptr;
    // Checked before allocating, since the view is constructed around its texture.
    if (texture == nullptr)
        return ErrorCode::InvalidArgument;
    auto* view = m_allocator.New<WebGpuTextureView>(texture, desc);
    if (view == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, view, view->Initialize(m_api), out);
}

ErrorCode WebGpuDevice::CreateSampler(SamplerDesc const& desc, Sampler*& out)
{
    out = nullptr;
    auto* sampler = m_allocator.New<WebGpuSampler>(desc);
    if (sampler == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, sampler, sampler->Initialize(m_api, m_device), out);
}

ErrorCode WebGpuDevice::CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out)
{
    out = nullptr;
    auto* layout = m_allocator.New<WebGpuBindGroupLayout>(m_allocator);
    if (layout == nullptr)
        return ErrorCode::OutOfMemory;
    int const result = layout->Initialize(m_api, m_device, desc);
    // Initialize may stop with part of its work done, and Keep only deletes the wrapper, so
    // anything already acquired is given back first.
    if (result != 0)
        layout->Release();
    return Keep(m_allocator, layout, result, out);
}

ErrorCode WebGpuDevice::CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out)
{
    out = nullptr;
    auto* group = m_allocator.New<WebGpuBindGroup>();
    if (group == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, group, group->Initialize(m_api, m_device, desc, m_allocator), out);
}

ErrorCode WebGpuDevice::CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out)
{
    out = nullptr;
    auto* layout = m_allocator.New<WebGpuPipelineLayout>(m_allocator);
    if (layout == nullptr)
        return ErrorCode::OutOfMemory;
    // The push constant choice is read at this moment. Calling SetImmediatesSupported or
    // SetForceUniformPushConstants later does not alter layouts that already exist.
    int const result = layout->Initialize(m_api, m_device, desc, EmulatesPushConstants(), m_allocator);
    if (result != 0)
        layout->Release();
    return Keep(m_allocator, layout, result, out);
}

ErrorCode WebGpuDevice::CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out)
{
    out = nullptr;
    auto* set = m_allocator.New<WebGpuQuerySet>(desc.type, desc.count);
    if (set == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, set, set->Initialize(m_api, m_device, desc), out);
}

ErrorCode WebGpuDevice::CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out)
{
    out = nullptr;
    auto* module = m_allocator.New<WebGpuShaderModule>(desc.entryPoint, m_allocator);
    if (module == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, module, module->Initialize(m_api, m_device, desc), out);
}

ErrorCode WebGpuDevice::CreatePipelineCache(PipelineCacheDesc const&, PipelineCache*& out)
{
    // There is no Initialize that could fail, so a null from the allocator goes straight to the
    // caller, paired with OutOfMemory.
    out = m_allocator.New<WebGpuPipelineCache>();
    return out != nullptr ? ErrorCode::Ok : ErrorCode::OutOfMemory;
}

ErrorCode WebGpuDevice::CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out)
{
    out = nullptr;
    auto* pipeline = m_allocator.New<WebGpuRenderPipeline>(desc.layout);
    if (pipeline == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, pipeline, pipeline->Initialize(m_api, m_device, desc), out);
}

ErrorCode WebGpuDevice::CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out)
{
    out = nullptr;
    auto* pipeline = m_allocator.New<WebGpuComputePipeline>(desc.layout);
    if (pipeline == nullptr)
        return ErrorCode::OutOfMemory;
    return Keep(m_allocator, pipeline, pipeline->Initialize(m_api, m_device, desc), out);
}

// The queue type is ignored because the three queues feed one WGPUQueue. The pool receives the
// addresses of the blit helper and the counters, so it must be destroyed before the device.
ErrorCode WebGpuDevice::CreateCommandPool(QueueType, CommandPool*& out)
{
    out = m_allocator.New<WebGpuCommandPool>(m_api, m_device, m_allocator, &m_blitHelper, &m_counters);
    return out != nullptr ? ErrorCode::Ok : ErrorCode::OutOfMemory;
}

ErrorCode WebGpuDevice::CreateFence(u64 initialValue, Fence*& out)
{
    out = m_allocator.New<WebGpuFence>(m_api, m_instance, m_device, initialValue, m_allocator);
    return out != nullptr ? ErrorCode::Ok : ErrorCode::OutOfMemory;
}

ErrorCode WebGpuDevice::CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out)
{
    out = nullptr;
    if (surface == nullptr)
        return ErrorCode::InvalidArgument;
    auto* swapChain = m_allocator.New<WebGpuSwapChain>();
    if (swapChain == nullptr)
        return ErrorCode::OutOfMemory;
    // The surface is cast without a check, so it must be a WebGpuSurface. The swap chain works
    // with the graphics queue object, and this is the one place that needs the adapter.
    int const result =
        swapChain->Initialize(m_api, m_adapter, m_device, &m_graphics, static_cast<WebGpuSurface*>(surface), desc);
    // Cleanup takes the part that Release plays for the layouts: it runs before Keep deletes the
    // object.
    if (result != 0)
        swapChain->Cleanup();
    return Keep(m_allocator, swapChain, result, out);
}

void WebGpuDevice::DestroyBuffer(Buffer*& buffer)
{
    if (buffer == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuBuffer*>(buffer);
    // Leaves the registry first, so that the queues sharing it cannot find a buffer whose handle
    // is already released.
    m_buffers.Remove(webgpu);
    // The size is read while the object is still alive; after Delete it would be gone.
    m_counters.BufferFreed(webgpu->GetSize());
    webgpu->Release();
    m_allocator.Delete(webgpu);
    buffer = nullptr;
}

void WebGpuDevice::DestroyTexture(Texture*& texture)
{
    if (texture == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuTexture*>(texture);
    m_counters.TextureFreed(EstimateTextureBytes(webgpu->Desc()), IsAttachmentUsage(webgpu->Desc().usage));
    webgpu->Release();
    m_allocator.Delete(webgpu);
    texture = nullptr;
}

namespace
{

// Shared teardown: the WebGPU side is released while the wrapper still exists, then the memory is
// freed. Object must be named at the call and must be the true type, as the cast is unchecked.
// Nulling the caller's pointer makes a second call with it harmless, but other copies of the
// pointer are left dangling.
template <class Object, class Base>
void ReleaseAndFree(core::IAllocator& allocator, Base*& object)
{
    if (object == nullptr)
        return;
    auto* webgpu = static_cast<Object*>(object);
    webgpu->Release();
    allocator.Delete(webgpu);
    object = nullptr;
}

} // namespace

void WebGpuDevice::DestroyTextureView(TextureView*& view)
{
    ReleaseAndFree<WebGpuTextureView>(m_allocator, view);
}

void WebGpuDevice::DestroySampler(Sampler*& sampler)
{
    ReleaseAndFree<WebGpuSampler>(m_allocator, sampler);
}

void WebGpuDevice::DestroyBindGroupLayout(BindGroupLayout*& layout)
{
    ReleaseAndFree<WebGpuBindGroupLayout>(m_allocator, layout);
}

void WebGpuDevice::DestroyBindGroup(BindGroup*& group)
{
    ReleaseAndFree<WebGpuBindGroup>(m_allocator, group);
}

void WebGpuDevice::DestroyPipelineLayout(PipelineLayout*& layout)
{
    ReleaseAndFree<WebGpuPipelineLayout>(m_allocator, layout);
}

void WebGpuDevice::DestroyQuerySet(QuerySet*& set)
{
    ReleaseAndFree<WebGpuQuerySet>(m_allocator, set);
}

void WebGpuDevice::DestroySurface(Surface*& surface)
{
    ReleaseAndFree<WebGpuSurface>(m_allocator, surface);
}

void WebGpuDevice::DestroyShaderModule(ShaderModule*& module)
{
    ReleaseAndFree<WebGpuShaderModule>(m_allocator, module);
}

void WebGpuDevice::DestroyPipelineCache(PipelineCache*& cache)
{
    m_allocator.Delete(static_cast<WebGpuPipelineCache*>(cache));
    cache = nullptr;
}

void WebGpuDevice::DestroyRenderPipeline(RenderPipeline*& pipeline)
{
    ReleaseAndFree<WebGpuRenderPipeline>(m_allocator, pipeline);
}

void WebGpuDevice::DestroyComputePipeline(ComputePipeline*& pipeline)
{
    ReleaseAndFree<WebGpuComputePipeline>(m_allocator, pipeline);
}

void WebGpuDevice::DestroyCommandPool(CommandPool*& pool)
{
    m_allocator.Delete(static_cast<WebGpuCommandPool*>(pool));
    pool = nullptr;
}

void WebGpuDevice::DestroyFence(Fence*& fence)
{
    m_allocator.Delete(static_cast<WebGpuFence*>(fence));
    fence = nullptr;
}

void WebGpuDevice::DestroySwapChain(SwapChain*& swapChain)
{
    if (swapChain == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuSwapChain*>(swapChain);
    webgpu->Cleanup();
    m_allocator.Delete(webgpu);
    swapChain = nullptr;
}

int WebGpuDevice::WaitIdle()
{
    // The 1 asks the poll to wait, and the null names no particular submission, so it covers the
    // work submitted so far. Pending callbacks can run inside this call.
    m_api->wgpuDevicePoll(m_device, 1, nullptr);
    return 0;
}

// Must be the last call on the device: the object is deleted at the end. Buffers, pools and other
// children have to be destroyed before it, because their destroyers use m_allocator, m_counters
// and m_buffers.
void WebGpuDevice::Destroy()
{
    // The helper was set up with this device, so it lets go of its objects before the device
    // reference is dropped.
    m_blitHelper.Release();
    if (m_queue != nullptr)
        m_api->wgpuQueueRelease(m_queue);
    m_queue = nullptr;
    m_api->wgpuDeviceRelease(m_device);
    // The lost callback of the destruction arrives here, while its cell lives.
    m_api->wgpuInstanceProcessEvents(m_instance);
    // Freed only after the events above were processed; the callback would otherwise read memory
    // already given back.
    m_allocator.Free(m_lostRoute);
    m_lostRoute = nullptr;
    m_buffers.Free();
    // Taken into a local so that the delete does not go through a member of the object being
    // destroyed.
    core::IAllocator& allocator = m_allocator;
    allocator.Delete(this);
}

} // namespace foundation::rhi::webgpu
