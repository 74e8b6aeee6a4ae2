#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/WebGpu/WebGpuDevice.h"
#include "Foundation/Rhi/WebGpu/WebGpuSurface.h"

namespace foundation::rhi::webgpu
{
namespace
{

constexpr FormatSupport kSampledFilterable = FormatSupport::Sampled | FormatSupport::Filterable;

bool InRange(TextureFormat format, TextureFormat first, TextureFormat last) noexcept
{
    return u32(format) >= u32(first) && u32(format) <= u32(last);
}

} // namespace

// --- queue --------------------------------------------------------------------

void WebGpuQueue::Initialize(WebGpuApi const* api, WGPUDevice device, WGPUQueue queue, DeviceCounterBlock* counters,
                             WebGpuBufferRegistry* registry) noexcept
{
    m_api = api;
    m_device = device;
    m_queue = queue;
    m_counters = counters;
    m_registry = registry;
}

// Command buffers come from this back end's command pools, which are not
// built yet: a submission only uploads the shadows still mapped.
void WebGpuQueue::Submit(Span<CommandBuffer* const> buffers)
{
    if (!buffers.IsEmpty() && m_registry != nullptr)
        m_registry->FlushOutstanding();
}

void WebGpuQueue::Submit(Span<CommandBuffer* const> buffers, Fence*, u64)
{
    Submit(buffers);
}

void WebGpuQueue::Submit(Span<CommandBuffer* const> buffers, Span<Fence* const>, Span<u64 const>, Fence*, u64)
{
    Submit(buffers);
}

void WebGpuQueue::SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain&, Span<Fence* const>, Span<u64 const>,
                              Fence*, u64)
{
    Submit(buffers);
}

void WebGpuQueue::WaitIdle()
{
    if (m_device != nullptr)
        m_api->wgpuDevicePoll(m_device, 1, nullptr);
}

Status WebGpuQueue::CreateTransferBatch(TransferBatch*& out)
{
    out = nullptr;
    return kStatusNotSupported;
}

void WebGpuQueue::DestroyTransferBatch(TransferBatch*& batch)
{
    batch = nullptr;
}

f32 WebGpuQueue::TimestampPeriod() const
{
    return m_queue != nullptr ? m_api->wgpuQueueGetTimestampPeriod(m_queue) : 1.0f;
}

bool WebGpuQueue::CalibrateTimestamps(u64&, u64&)
{
    return false;
}

// --- device -------------------------------------------------------------------

WebGpuDevice::WebGpuDevice(WebGpuApi const* api, WGPUInstance instance, WGPUAdapter adapter, WGPUDevice device,
                           core::IAllocator& allocator)
    : m_api(api), m_instance(instance), m_adapter(adapter), m_device(device), m_allocator(allocator),
      m_buffers(allocator)
{
    m_deviceValue = 2;
    m_backendType = DeviceBackend::WebGPU;
    m_queue = m_api->wgpuDeviceGetQueue(m_device);
    m_graphics.Initialize(m_api, m_device, m_queue, &m_counters, &m_buffers);
    m_compute.Initialize(m_api, m_device, m_queue, &m_counters, &m_buffers);
    m_transfer.Initialize(m_api, m_device, m_queue, &m_counters, &m_buffers);

    char value[1024] = {};
    if (core::sys::GetEnvironmentVariable("ENV_WEBGPU_WGSL", value, sizeof(value)) != 0)
    {
        m_wgslMode = true;
        m_forceUniformPushConstants = true;
    }
}

ShaderFormat WebGpuDevice::PreferredShaderFormat() const
{
    if (m_wgslMode)
        return ShaderFormat::Wgsl;
    return m_api->spirvSourceAccepted ? ShaderFormat::SpirV : ShaderFormat::Wgsl;
}

Queue* WebGpuDevice::GetQueue(QueueType type, u32 index)
{
    if (index != 0)
        return nullptr;
    switch (type)
    {
    case QueueType::Graphics: return &m_graphics;
    case QueueType::Compute: return &m_compute;
    case QueueType::Transfer: return &m_transfer;
    }
    return nullptr;
}

FormatSupport WebGpuDevice::GetFormatSupport(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Undefined:
    case TextureFormat::RGBA16Unorm:
    case TextureFormat::RGBA16Snorm: return FormatSupport::None;
    case TextureFormat::R8Snorm:
    case TextureFormat::RG8Snorm:
    case TextureFormat::RGBA8Snorm:
    case TextureFormat::RG11B10Ufloat:
    case TextureFormat::RGB9E5Ufloat: return kSampledFilterable;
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
    case TextureFormat::RGBA32Sint: return FormatSupport::Sampled | FormatSupport::RenderTarget;
    case TextureFormat::R32Float:
    case TextureFormat::RG32Float:
    case TextureFormat::RGBA32Float: return FormatSupport::Sampled | FormatSupport::Storage | FormatSupport::RenderTarget;
    default: break;
    }
    if (InRange(format, TextureFormat::Depth16Unorm, TextureFormat::Stencil8))
        return FormatSupport::Sampled | FormatSupport::DepthStencil;
    if (InRange(format, TextureFormat::BC1RGBAUnorm, TextureFormat::BC7RGBAUnormSrgb))
        return m_features.textureCompressionBC ? kSampledFilterable : FormatSupport::None;
    if (InRange(format, TextureFormat::ASTC4x4Unorm, TextureFormat::ASTC8x8UnormSrgb))
        return m_features.textureCompressionASTC ? kSampledFilterable : FormatSupport::None;
    if (u32(format) >= kTextureFormatCount)
        return FormatSupport::None;
    return FormatSupport::Sampled | FormatSupport::RenderTarget | FormatSupport::Blendable | FormatSupport::Filterable;
}

template <class T>
void WebGpuDevice::Free(T*& object)
{
    m_allocator.Delete(object);
    object = nullptr;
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
        return ErrorCode(result);
    }
    out = object;
    return ErrorCode::Ok;
}

} // namespace

ErrorCode WebGpuDevice::CreateBuffer(BufferDesc const& desc, Buffer*& out)
{
    out = nullptr;
    auto* buffer = m_allocator.New<WebGpuBuffer>(desc, m_allocator);
    if (buffer == nullptr)
        return ErrorCode::OutOfMemory;
    ErrorCode const result = Keep(m_allocator, buffer, buffer->Initialize(m_api, m_instance, m_device, m_queue), out);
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
    if (result == ErrorCode::Ok)
        m_counters.TextureMade(EstimateTextureBytes(desc), IsAttachmentUsage(desc.usage));
    return result;
}

ErrorCode WebGpuDevice::CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out)
{
    out = nullptr;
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

// Shader modules, pipelines, command pools, fences and swap chains are not
// built on this back end yet; it refuses them.
ErrorCode WebGpuDevice::CreateShaderModule(ShaderModuleDesc const&, ShaderModule*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode WebGpuDevice::CreatePipelineCache(PipelineCacheDesc const&, PipelineCache*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode WebGpuDevice::CreateRenderPipeline(RenderPipelineDesc const&, RenderPipeline*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode WebGpuDevice::CreateComputePipeline(ComputePipelineDesc const&, ComputePipeline*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode WebGpuDevice::CreateCommandPool(QueueType, CommandPool*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode WebGpuDevice::CreateFence(u64, Fence*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode WebGpuDevice::CreateSwapChain(Surface*, SwapChainDesc const&, SwapChain*& out)
{
    out = nullptr;
    return ErrorCode::NotSupported;
}

void WebGpuDevice::DestroyBuffer(Buffer*& buffer)
{
    if (buffer == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuBuffer*>(buffer);
    m_buffers.Remove(webgpu);
    m_counters.BufferFreed(webgpu->GetSize());
    webgpu->Release();
    Free(webgpu);
    buffer = nullptr;
}

void WebGpuDevice::DestroyTexture(Texture*& texture)
{
    if (texture == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuTexture*>(texture);
    m_counters.TextureFreed(EstimateTextureBytes(webgpu->Desc()), IsAttachmentUsage(webgpu->Desc().usage));
    webgpu->Release();
    Free(webgpu);
    texture = nullptr;
}

namespace
{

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

// Nothing of these kinds can exist (see the creation slots above).
void WebGpuDevice::DestroyShaderModule(ShaderModule*& module)
{
    module = nullptr;
}

void WebGpuDevice::DestroyPipelineCache(PipelineCache*& cache)
{
    cache = nullptr;
}

void WebGpuDevice::DestroyRenderPipeline(RenderPipeline*& pipeline)
{
    pipeline = nullptr;
}

void WebGpuDevice::DestroyComputePipeline(ComputePipeline*& pipeline)
{
    pipeline = nullptr;
}

void WebGpuDevice::DestroyCommandPool(CommandPool*& pool)
{
    pool = nullptr;
}

void WebGpuDevice::DestroyFence(Fence*& fence)
{
    fence = nullptr;
}

void WebGpuDevice::DestroySwapChain(SwapChain*& swapChain)
{
    swapChain = nullptr;
}

int WebGpuDevice::WaitIdle()
{
    m_api->wgpuDevicePoll(m_device, 1, nullptr);
    return 0;
}

void WebGpuDevice::Destroy()
{
    if (m_queue != nullptr)
        m_api->wgpuQueueRelease(m_queue);
    m_queue = nullptr;
    m_api->wgpuDeviceRelease(m_device);
    // The lost callback of the destruction arrives here, while its cell lives.
    m_api->wgpuInstanceProcessEvents(m_instance);
    m_allocator.Free(m_lostRoute);
    m_lostRoute = nullptr;
    m_buffers.Free();
    core::IAllocator& allocator = m_allocator;
    allocator.Delete(this);
}

} // namespace foundation::rhi::webgpu
