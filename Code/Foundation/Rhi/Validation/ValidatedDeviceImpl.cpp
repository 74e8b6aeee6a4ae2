#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedCommandPool.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedFence.h"
#include "Foundation/Rhi/Validation/ValidatedQueue.h"
#include "Foundation/Rhi/Validation/ValidatedRenderBundleEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedSwapChain.h"

namespace foundation::rhi::validation
{

namespace
{

constexpr char8_t kUnlabelled[] = u8"(unlabelled)";

template <class T, class U>
T* FindIn(core::Array<T*> const& list, U const* object) noexcept
{
    core::usize const index = IndexIn(list, object);
    return index != kNotTracked ? list[index] : nullptr;
}

void ReportKind(char const* kind, core::usize count)
{
    if (count != 0)
        LogWarningf("[Validation] Device destroyed with %zu live %s(s)", count, kind);
}

} // namespace

ValidatedDevice::ValidatedDevice(Device* inner, core::IAllocator& allocator) noexcept
    : m_inner(inner), m_allocator(allocator)
{
    m_features = inner->EnabledFeatures();
    m_deviceValue = inner->DeviceValue();
    m_backendType = inner->BackendType();
}

ValidatedDevice::~ValidatedDevice() = default;

Queue* ValidatedDevice::GetQueue(QueueType type, u32 index)
{
    Queue* inner = m_inner->GetQueue(type, index);
    if (inner == nullptr)
        return nullptr;
    core::MutexLock lock(m_wrapperLock);
    for (QueueWrap const& wrap : m_queues)
        if (wrap.queue == inner)
            return wrap.validated;
    ValidatedQueue* validated = m_allocator.New<ValidatedQueue>(inner, *this, m_allocator);
    if (validated == nullptr)
        return nullptr;
    m_queues.PushBack(QueueWrap{inner, validated});
    return validated;
}

void ValidatedDevice::Remember(void const* object, core::BasicStringView<char8_t> label)
{
    m_labels.InsertOrAssign(object, core::BasicString<char8_t>(label.IsEmpty() ? kUnlabelled : label));
}

core::BasicStringView<char8_t> ValidatedDevice::LabelOf(void const* object) const noexcept
{
    core::BasicString<char8_t> const* label = m_labels.Find(object);
    return label != nullptr ? label->View() : core::BasicStringView<char8_t>(kUnlabelled);
}

ValidatedFence* ValidatedDevice::FindFence(Fence const* fence) noexcept
{
    core::MutexLock lock(m_wrapperLock);
    return FindIn(m_fences, fence);
}

ValidatedSwapChain* ValidatedDevice::FindSwapChain(SwapChain const* swapChain) noexcept
{
    core::MutexLock lock(m_wrapperLock);
    return FindIn(m_swapChains, swapChain);
}

ValidatedQueue* ValidatedDevice::FindQueue(Queue const* queue) noexcept
{
    core::MutexLock lock(m_wrapperLock);
    for (QueueWrap const& wrap : m_queues)
        if (static_cast<Queue const*>(wrap.validated) == queue)
            return wrap.validated;
    return nullptr;
}

ValidatedRenderBundle* ValidatedDevice::FindBundle(RenderBundle const* bundle) noexcept
{
    core::MutexLock lock(m_wrapperLock);
    return FindIn(m_renderBundles, bundle);
}

void ValidatedDevice::AddBundle(ValidatedRenderBundle* bundle)
{
    core::MutexLock lock(m_wrapperLock);
    m_renderBundles.PushBack(bundle);
}

void ValidatedDevice::ForgetBundle(ValidatedRenderBundle const* bundle) noexcept
{
    core::MutexLock lock(m_wrapperLock);
    RemoveFrom(m_renderBundles, bundle);
}

bool ValidatedDevice::isCurrentSwapChainImage(Texture const* texture) noexcept
{
    core::MutexLock lock(m_wrapperLock);
    for (ValidatedSwapChain* swapChain : m_swapChains)
        if (swapChain->inner()->CurrentTexture() == texture)
            return true;
    return false;
}

template <class Object>
void ValidatedDevice::untrack(char const* operation, Object*& object, core::Array<Object*>& list, bool labelled,
                              void (Device::*destroy)(Object*&))
{
    if (object == nullptr)
        return;
    if (!RemoveFrom(list, object))
    {
        // Destroyed before, or another device's: either way not ours to hand on.
        ReportUntracked(operation);
        object = nullptr;
        return;
    }
    if (labelled)
        m_labels.Remove(object);
    (m_inner->*destroy)(object);
    object = nullptr;
}

void ValidatedDevice::DestroyBuffer(Buffer*& buffer)
{
    untrack("DestroyBuffer", buffer, m_buffers, true, &Device::DestroyBuffer);
}

void ValidatedDevice::DestroyTexture(Texture*& texture)
{
    untrack("DestroyTexture", texture, m_textures, true, &Device::DestroyTexture);
}

void ValidatedDevice::DestroyTextureView(TextureView*& view)
{
    untrack("DestroyTextureView", view, m_textureViews, true, &Device::DestroyTextureView);
}

void ValidatedDevice::DestroySampler(Sampler*& sampler)
{
    untrack("DestroySampler", sampler, m_samplers, true, &Device::DestroySampler);
}

void ValidatedDevice::DestroyShaderModule(ShaderModule*& module)
{
    untrack("DestroyShaderModule", module, m_shaderModules, true, &Device::DestroyShaderModule);
}

void ValidatedDevice::DestroyBindGroupLayout(BindGroupLayout*& layout)
{
    untrack("DestroyBindGroupLayout", layout, m_bindGroupLayouts, true, &Device::DestroyBindGroupLayout);
}

void ValidatedDevice::DestroyBindGroup(BindGroup*& group)
{
    untrack("DestroyBindGroup", group, m_bindGroups, true, &Device::DestroyBindGroup);
}

void ValidatedDevice::DestroyPipelineLayout(PipelineLayout*& layout)
{
    untrack("DestroyPipelineLayout", layout, m_pipelineLayouts, true, &Device::DestroyPipelineLayout);
}

void ValidatedDevice::DestroyPipelineCache(PipelineCache*& cache)
{
    untrack("DestroyPipelineCache", cache, m_pipelineCaches, true, &Device::DestroyPipelineCache);
}

void ValidatedDevice::DestroyRenderPipeline(RenderPipeline*& pipeline)
{
    untrack("DestroyRenderPipeline", pipeline, m_renderPipelines, true, &Device::DestroyRenderPipeline);
}

void ValidatedDevice::DestroyComputePipeline(ComputePipeline*& pipeline)
{
    untrack("DestroyComputePipeline", pipeline, m_computePipelines, true, &Device::DestroyComputePipeline);
}

void ValidatedDevice::DestroyQuerySet(QuerySet*& set)
{
    untrack("DestroyQuerySet", set, m_querySets, true, &Device::DestroyQuerySet);
}

void ValidatedDevice::DestroyMeshPipeline(MeshPipeline*& pipeline)
{
    untrack("DestroyMeshPipeline", pipeline, m_meshPipelines, false, &Device::DestroyMeshPipeline);
}

void ValidatedDevice::DestroyAccelStruct(AccelStruct*& accelStruct)
{
    untrack("DestroyAccelStruct", accelStruct, m_accelStructs, false, &Device::DestroyAccelStruct);
}

void ValidatedDevice::DestroyRayTracingPipeline(RayTracingPipeline*& pipeline)
{
    untrack("DestroyRayTracingPipeline", pipeline, m_rayTracingPipelines, false, &Device::DestroyRayTracingPipeline);
}

void ValidatedDevice::DestroyCommandPool(CommandPool*& pool)
{
    if (pool == nullptr)
        return;
    DestroyWrapped("DestroyCommandPool", pool, Take(m_commandPools, pool), m_allocator,
                   [this](CommandPool*& inner) { m_inner->DestroyCommandPool(inner); });
}

void ValidatedDevice::DestroyFence(Fence*& fence)
{
    if (fence == nullptr)
        return;
    ValidatedFence* validated = nullptr;
    {
        core::MutexLock lock(m_wrapperLock);
        validated = Take(m_fences, fence);
    }
    DestroyWrapped("DestroyFence", fence, validated, m_allocator,
                   [this](Fence*& inner) { m_inner->DestroyFence(inner); });
}

void ValidatedDevice::DestroySwapChain(SwapChain*& swapChain)
{
    if (swapChain == nullptr)
        return;
    ValidatedSwapChain* validated = nullptr;
    {
        core::MutexLock lock(m_wrapperLock);
        validated = Take(m_swapChains, swapChain);
    }
    DestroyWrapped("DestroySwapChain", swapChain, validated, m_allocator,
                   [this](SwapChain*& inner) { m_inner->DestroySwapChain(inner); });
}

void ValidatedDevice::reportLeaks() const
{
    auto const reportLabelled = [this](char const* kind, auto const& list)
    {
        ReportKind(kind, list.Size());
        for (auto const* object : list)
            LogWarningf("[Validation]   live %s: %s", kind, reinterpret_cast<char const*>(LabelOf(object).Data()));
    };
    reportLabelled("Buffer", m_buffers);
    reportLabelled("Texture", m_textures);
    reportLabelled("TextureView", m_textureViews);
    ReportKind("Sampler", m_samplers.Size());
    ReportKind("ShaderModule", m_shaderModules.Size());
    ReportKind("BindGroupLayout", m_bindGroupLayouts.Size());
    ReportKind("BindGroup", m_bindGroups.Size());
    ReportKind("PipelineLayout", m_pipelineLayouts.Size());
    ReportKind("PipelineCache", m_pipelineCaches.Size());
    ReportKind("RenderPipeline", m_renderPipelines.Size());
    ReportKind("ComputePipeline", m_computePipelines.Size());
    ReportKind("MeshPipeline", m_meshPipelines.Size());
    ReportKind("AccelStruct", m_accelStructs.Size());
    ReportKind("RayTracingPipeline", m_rayTracingPipelines.Size());
    ReportKind("CommandPool", m_commandPools.Size());
    ReportKind("Fence", m_fences.Size());
    ReportKind("SwapChain", m_swapChains.Size());
    ReportKind("QuerySet", m_querySets.Size());
}

void ValidatedDevice::Destroy()
{
    if (m_destroyed)
        return LogError("[Validation] Device::destroy: already destroyed");
    m_destroyed = true;
    reportLeaks();
    for (QueueWrap const& wrap : m_queues)
        m_allocator.Delete(wrap.validated);
    m_queues.Clear();
    // The leaked objects themselves are left to the inner device; their
    // wrappers are useless without it and would only leak as well.
    for (ValidatedCommandPool* pool : m_commandPools)
        m_allocator.Delete(pool);
    m_commandPools.Clear();
    for (ValidatedFence* fence : m_fences)
        m_allocator.Delete(fence);
    m_fences.Clear();
    for (ValidatedSwapChain* swapChain : m_swapChains)
        m_allocator.Delete(swapChain);
    m_swapChains.Clear();
    m_inner->Destroy();
    m_inner = nullptr;
    m_allocator.Delete(this);
}

} // namespace foundation::rhi::validation
