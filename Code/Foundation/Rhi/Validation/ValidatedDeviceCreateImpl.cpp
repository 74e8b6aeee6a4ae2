// The device's create operations: the description checks that refuse what
// cannot work, then the inner create and the bookkeeping of what it made.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedCommandPool.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedFence.h"
#include "Foundation/Rhi/Validation/ValidatedSwapChain.h"

namespace foundation::rhi::validation
{

namespace
{

template <class Object>
ErrorCode Refuse(Object*& out, char const* message)
{
    LogError(message);
    out = nullptr;
    return ErrorCode::InvalidArgument;
}

// A create reached the device while it is being destroyed.
template <class Object>
ErrorCode RefuseDestroyed(Object*& out, char const* operation)
{
    LogErrorf("[Validation] %s: device destroyed", operation);
    out = nullptr;
    return ErrorCode::Unknown;
}

// Nothing is tracked when the inner device refused or made nothing.
template <class Object>
ErrorCode Track(ErrorCode result, Object* const& made, core::Array<Object*>& list)
{
    if (result == ErrorCode::Ok && made != nullptr)
        list.PushBack(made);
    return result;
}

bool IsBindless(BindingType type) noexcept
{
    return type == BindingType::BindlessTextures || type == BindingType::BindlessSamplers ||
           type == BindingType::BindlessStorageBuffers || type == BindingType::BindlessStorageTextures;
}

// Only these pairs are twins; the ASTC sRGB formats deliberately have none.
bool AreTwins(TextureFormat a, TextureFormat b) noexcept
{
    return a != TextureFormat::Undefined && SrgbUnormTwin(a) == b;
}

bool NamesNoEntryPoint(StringView entryPoint, ShaderModule const* module) noexcept
{
    return entryPoint.IsEmpty() && module->EntryPoint().IsEmpty();
}

} // namespace

ErrorCode ValidatedDevice::CreateBuffer(BufferDesc const& desc, Buffer*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateBuffer");
    if (desc.size == 0)
        return Refuse(out, "[Validation] CreateBuffer: size is 0");
    if (HasAny(desc.usage, BufferUsage::Storage) && desc.memory == MemoryLocation::CpuToGpu)
        return Refuse(out, "[Validation] CreateBuffer: Storage usage is not compatible with CpuToGpu memory. DX12 "
                           "UPLOAD heaps cannot have ALLOW_UNORDERED_ACCESS. Use StorageRead for read-only structured "
                           "buffers, or GpuOnly memory with a staging copy pattern.");
    if (HasAny(desc.usage, BufferUsage::Storage) && desc.memory == MemoryLocation::GpuToCpu)
        return Refuse(out, "[Validation] CreateBuffer: Storage usage is not compatible with GpuToCpu memory. DX12 "
                           "READBACK heaps cannot have ALLOW_UNORDERED_ACCESS.");
    ErrorCode const result = Track(m_inner->CreateBuffer(desc, out), out, m_buffers);
    if (result == ErrorCode::Ok && out != nullptr)
        Remember(out, desc.label);
    return result;
}

ErrorCode ValidatedDevice::CreateTexture(TextureDesc const& desc, Texture*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateTexture");
    if (desc.width == 0 || desc.height == 0)
        return Refuse(out, "[Validation] CreateTexture: width or height is 0");
    if (desc.alternateViewFormat != TextureFormat::Undefined && !AreTwins(desc.format, desc.alternateViewFormat))
        return Refuse(out, "[Validation] CreateTexture: alternateViewFormat must be the format's sRGB or UNORM twin");
    ErrorCode const result = Track(m_inner->CreateTexture(desc, out), out, m_textures);
    if (result == ErrorCode::Ok && out != nullptr)
        Remember(out, desc.label);
    return result;
}

ErrorCode ValidatedDevice::CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateTextureView");
    if (texture == nullptr)
        return Refuse(out, "[Validation] CreateTextureView: texture is null");
    if (!Contains(m_textures, texture))
    {
        LogError("[Validation] CreateTextureView: texture has been destroyed or was not created by this device");
        // A swap chain's images are the inner swap chain's, in no list, and
        // views of them are made legitimately; any other texture may be gone.
        if (!isCurrentSwapChainImage(texture))
        {
            out = nullptr;
            return ErrorCode::InvalidArgument;
        }
    }
    else
    {
        TextureDesc const& textureDesc = texture->Desc();
        if (desc.format != TextureFormat::Undefined && desc.format != textureDesc.format &&
            AreTwins(textureDesc.format, desc.format) && desc.format != textureDesc.alternateViewFormat)
            return Refuse(out, "[Validation] CreateTextureView: a view in the texture's sRGB or UNORM twin needs "
                               "TextureDesc::alternateViewFormat");
    }
    ErrorCode const result = Track(m_inner->CreateTextureView(texture, desc, out), out, m_textureViews);
    if (result == ErrorCode::Ok && out != nullptr)
        Remember(out, core::Format(u8"{}/view", LabelOf(texture)).View());
    return result;
}

ErrorCode ValidatedDevice::CreateSampler(SamplerDesc const& desc, Sampler*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateSampler");
    return Track(m_inner->CreateSampler(desc, out), out, m_samplers);
}

ErrorCode ValidatedDevice::CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateShaderModule");
    if (desc.code.IsEmpty())
        return Refuse(out, "[Validation] CreateShaderModule: code is empty");
    return Track(m_inner->CreateShaderModule(desc, out), out, m_shaderModules);
}

ErrorCode ValidatedDevice::CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateBindGroupLayout");
    return Track(m_inner->CreateBindGroupLayout(desc, out), out, m_bindGroupLayouts);
}

ErrorCode ValidatedDevice::CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateBindGroup");
    if (desc.layout == nullptr)
        return Refuse(out, "[Validation] CreateBindGroup: layout is null");
    Span<BindGroupLayoutEntry const> const layoutEntries = desc.layout->Entries();
    u32 bound = 0;
    for (BindGroupLayoutEntry const& entry : layoutEntries)
        if (!IsBindless(entry.type))
            ++bound;
    if (desc.entries.Size() != bound)
    {
        LogErrorf("[Validation] CreateBindGroup: entry count (%u) does not match non-bindless layout entry count (%u)",
                  u32(desc.entries.Size()), bound);
        out = nullptr;
        return ErrorCode::InvalidArgument;
    }
    u32 n = 0;
    for (BindGroupLayoutEntry const& layoutEntry : layoutEntries)
    {
        if (IsBindless(layoutEntry.type))
            continue;
        BindGroupEntry const& entry = desc.entries[n];
        switch (layoutEntry.type)
        {
        case BindingType::SampledTexture:
        case BindingType::ReadOnlyStorageTexture:
        case BindingType::StorageTexture:
            if (entry.textureView == nullptr)
                LogErrorf("[Validation] CreateBindGroup('%.*s'): entry [%u] expects a texture view but TextureView is "
                          "null",
                          int(desc.label.Size()), reinterpret_cast<char const*>(desc.label.Data()), n);
            break;
        case BindingType::Sampler:
        case BindingType::ComparisonSampler:
            if (entry.sampler == nullptr)
                LogErrorf("[Validation] CreateBindGroup: entry [%u] expects a sampler but Sampler is null", n);
            break;
        case BindingType::AccelStruct:
            if (entry.accelStruct == nullptr)
                LogErrorf("[Validation] CreateBindGroup: entry [%u] expects an acceleration structure but AccelStruct "
                          "is null",
                          n);
            break;
        case BindingType::UniformBuffer:
        case BindingType::ReadOnlyStorageBuffer:
        case BindingType::StorageBuffer:
            if (entry.buffer == nullptr)
                LogErrorf("[Validation] CreateBindGroup: entry [%u] expects a buffer but Buffer is null", n);
            break;
        default:
            break;
        }
        ++n;
    }
    return Track(m_inner->CreateBindGroup(desc, out), out, m_bindGroups);
}

ErrorCode ValidatedDevice::CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreatePipelineLayout");
    return Track(m_inner->CreatePipelineLayout(desc, out), out, m_pipelineLayouts);
}

ErrorCode ValidatedDevice::CreatePipelineCache(PipelineCacheDesc const& desc, PipelineCache*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreatePipelineCache");
    return Track(m_inner->CreatePipelineCache(desc, out), out, m_pipelineCaches);
}

ErrorCode ValidatedDevice::CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateRenderPipeline");
    if (desc.layout == nullptr)
        return Refuse(out, "[Validation] CreateRenderPipeline: layout is null");
    if (desc.vertexModule == nullptr)
        return Refuse(out, "[Validation] CreateRenderPipeline: vertex shader module is null");
    bool const fragmentUnnamed = desc.fragment.HasValue() && desc.fragment->fragmentModule != nullptr &&
                                 NamesNoEntryPoint(desc.fragment->fragmentEntryPoint, desc.fragment->fragmentModule);
    if (NamesNoEntryPoint(desc.vertexEntryPoint, desc.vertexModule) || fragmentUnnamed)
        return Refuse(out, "[Validation] CreateRenderPipeline: a stage names no entry point and its module declares "
                           "none");
    ErrorCode const result = m_inner->CreateRenderPipeline(desc, out);
    // Render pipelines may be made from several threads at once.
    core::MutexLock lock(m_wrapperLock);
    return Track(result, out, m_renderPipelines);
}

ErrorCode ValidatedDevice::CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateComputePipeline");
    if (desc.layout == nullptr)
        return Refuse(out, "[Validation] CreateComputePipeline: layout is null");
    if (desc.module == nullptr)
        return Refuse(out, "[Validation] CreateComputePipeline: compute shader module is null");
    if (NamesNoEntryPoint(desc.entryPoint, desc.module))
        return Refuse(out, "[Validation] CreateComputePipeline: the stage names no entry point and its module "
                           "declares none");
    return Track(m_inner->CreateComputePipeline(desc, out), out, m_computePipelines);
}

ErrorCode ValidatedDevice::CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateQuerySet");
    if (desc.count == 0)
        return Refuse(out, "[Validation] CreateQuerySet: count is 0");
    return Track(m_inner->CreateQuerySet(desc, out), out, m_querySets);
}

ErrorCode ValidatedDevice::CreateCommandPool(QueueType type, CommandPool*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "createCommandPool");
    CommandPool* inner = nullptr;
    ErrorCode const result = m_inner->CreateCommandPool(type, inner);
    out = nullptr;
    if (result != ErrorCode::Ok || inner == nullptr)
        return result;
    ValidatedCommandPool* pool = m_allocator.New<ValidatedCommandPool>(inner, *this, m_allocator);
    if (pool == nullptr)
    {
        m_inner->DestroyCommandPool(inner);
        return ErrorCode::Unknown;
    }
    m_commandPools.PushBack(pool);
    out = pool;
    return ErrorCode::Ok;
}

ErrorCode ValidatedDevice::CreateFence(u64 initialValue, Fence*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "createFence");
    Fence* inner = nullptr;
    ErrorCode const result = m_inner->CreateFence(initialValue, inner);
    out = nullptr;
    if (result != ErrorCode::Ok || inner == nullptr)
        return result;
    ValidatedFence* fence = m_allocator.New<ValidatedFence>(inner);
    if (fence == nullptr)
    {
        m_inner->DestroyFence(inner);
        return ErrorCode::Unknown;
    }
    {
        core::MutexLock lock(m_wrapperLock);
        m_fences.PushBack(fence);
    }
    out = fence;
    return ErrorCode::Ok;
}

ErrorCode ValidatedDevice::CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out)
{
    if (m_destroyed)
        return RefuseDestroyed(out, "CreateSwapChain");
    if (surface == nullptr)
        return Refuse(out, "[Validation] CreateSwapChain: surface is null");
    if (desc.width == 0 || desc.height == 0)
        return Refuse(out, "[Validation] CreateSwapChain: width or height is 0");
    SwapChain* inner = nullptr;
    ErrorCode const result = m_inner->CreateSwapChain(surface, desc, inner);
    out = nullptr;
    if (result != ErrorCode::Ok || inner == nullptr)
        return result;
    ValidatedSwapChain* swapChain = m_allocator.New<ValidatedSwapChain>(inner, *this);
    if (swapChain == nullptr)
    {
        m_inner->DestroySwapChain(inner);
        return ErrorCode::Unknown;
    }
    {
        core::MutexLock lock(m_wrapperLock);
        m_swapChains.PushBack(swapChain);
    }
    out = swapChain;
    return ErrorCode::Ok;
}

ErrorCode ValidatedDevice::CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out)
{
    if (m_destroyed)
    {
        out = nullptr;
        return ErrorCode::Unknown;
    }
    return Track(m_inner->CreateMeshPipeline(desc, out), out, m_meshPipelines);
}

ErrorCode ValidatedDevice::CreateAccelStruct(AccelStructDesc const& desc, AccelStruct*& out)
{
    if (m_destroyed)
    {
        out = nullptr;
        return ErrorCode::Unknown;
    }
    return Track(m_inner->CreateAccelStruct(desc, out), out, m_accelStructs);
}

ErrorCode ValidatedDevice::CreateRayTracingPipeline(RayTracingPipelineDesc const& desc, RayTracingPipeline*& out)
{
    if (m_destroyed)
    {
        out = nullptr;
        return ErrorCode::Unknown;
    }
    return Track(m_inner->CreateRayTracingPipeline(desc, out), out, m_rayTracingPipelines);
}

} // namespace foundation::rhi::validation
