/*
 * Manages the lifetime of bind groups and history images that frames in flight may still use.
 * Replaced objects either age in a list until enough ticks have passed, go to a shared queue, or
 * are destroyed after the device goes idle. A history pair is made by EnsureHistory, then
 * ImportHistory swaps its written and read images on each call.
 */
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

u64 ViewIdentity(rhi::TextureView const* view) noexcept
{
    return view != nullptr ? view->UniqueId() : 0;
}

void RetiredBindGroups::Retire(rhi::BindGroup* group, u32 frames)
{
    if (group != nullptr)
        m_list.PushBack(Retired{group, nullptr, frames});
}

void RetiredBindGroups::Retire(rhi::RenderPipeline* pipeline, u32 frames)
{
    if (pipeline != nullptr)
        m_list.PushBack(Retired{nullptr, pipeline, frames});
}

bool RetiredBindGroups::Tick(rhi::Device& device, u32 frame)
{
    // Several calls in one frame must age the list once only, or entries would be destroyed too
    // early.
    if (!m_clock.Advance(frame))
        return false;
    usize kept = 0;
    for (usize i = 0; i < m_list.Size(); ++i)
    {
        Retired entry = m_list[i];
        // An entry retired with 4 drops to 3, 2 and 1 and is destroyed on the fourth tick; 0 and 1
        // both go on the next one.
        if (entry.framesLeft < 2)
        {
            // An entry holds either a group or a pipeline, so one of these two calls passes null.
            device.DestroyBindGroup(entry.group);
            device.DestroyRenderPipeline(entry.pipeline);
            continue;
        }
        --entry.framesLeft;
        // Survivors are compacted in place, in order; kept never exceeds i, so no unread entry is
        // overwritten.
        m_list[kept++] = entry;
    }
    m_list.Resize(kept);
    return true;
}

void RetiredBindGroups::DestroyAll(rhi::Device& device)
{
    // Ignores the remaining frame counts, so no frame may be in flight.
    for (Retired& entry : m_list)
    {
        device.DestroyBindGroup(entry.group);
        device.DestroyRenderPipeline(entry.pipeline);
    }
    m_list.Clear();
}

void RetireBindGroup(rhi::Device& device, GpuRetireQueue* queue, rhi::BindGroup* group)
{
    // Returning before the wait matters: EnsureCachedGroup passes null on a plain miss, which must
    // not stall the device.
    if (group == nullptr)
        return;
    if (queue != nullptr)
    {
        queue->Retire(group);
        return;
    }
    device.WaitIdle();
    device.DestroyBindGroup(group);
}

rhi::BindGroup* CreateBindGroup(rhi::Device& device, rhi::BindGroupLayout* layout,
                                core::Span<rhi::BindGroupEntry const> entries, StringView label)
{
    rhi::BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = entries;
    desc.label = label;
    rhi::BindGroup* group = nullptr;
    // The cache helpers store only non-null groups, so a failed creation is tried again on the
    // next request.
    if (device.CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    return group;
}

namespace
{

void ReleasePair(rhi::Device& device, ViewHistory& history, GpuRetireQueue* queue)
{
    // One wait covers both images, and an empty pair skips it, so the first creation without a
    // queue does not stall.
    if (queue == nullptr && (history.texture[0] != nullptr || history.texture[1] != nullptr))
        device.WaitIdle();
    for (u32 i = 0; i < 2; ++i)
    {
        if (queue != nullptr)
        {
            // The queue destroys from its last entry back, so the view goes
            // before its texture.
            queue->Retire(history.texture[i]);
            queue->Retire(history.view[i]);
        }
        else
        {
            device.DestroyTextureView(history.view[i]);
            device.DestroyTexture(history.texture[i]);
        }
        history.view[i] = nullptr;
        history.texture[i] = nullptr;
        history.state[i] = rhi::ResourceState::Undefined;
    }
    history.width = 0;
    history.height = 0;
    history.valid = false;
}

} // namespace

bool EnsureHistory(rhi::Device& device, ViewHistory& history, u32 width, u32 height, StringView label,
                   GpuRetireQueue* queue)
{
    // The texture check is needed because an empty history has size 0 x 0, which a 0 x 0 request
    // would match.
    if (history.texture[0] != nullptr && history.width == width && history.height == height)
        return true;
    ReleasePair(device, history, queue);
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::RGBA16Float;
    desc.width = width;
    desc.height = height;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget;
    desc.label = label;
    for (u32 i = 0; i < 2; ++i)
    {
        rhi::TextureViewDesc view;
        view.format = desc.format;
        // If the second image fails, the first is released too. The null texture then makes the
        // next call start over.
        if (device.CreateTexture(desc, history.texture[i]) != core::ErrorCode::Ok ||
            device.CreateTextureView(history.texture[i], view, history.view[i]) != core::ErrorCode::Ok)
        {
            // Never used by a frame, so gone at once.
            ReleasePair(device, history, nullptr);
            return false;
        }
    }
    history.width = width;
    history.height = height;
    history.current = 0;
    // The new images have no contents yet, so the next import must report weight 0.
    history.valid = false;
    return true;
}

void DestroyHistory(rhi::Device& device, ViewHistory& history)
{
    for (u32 i = 0; i < 2; ++i)
    {
        device.DestroyTextureView(history.view[i]);
        device.DestroyTexture(history.texture[i]);
    }
    history = ViewHistory{};
}

HistoryImport ImportHistory(rendergraph::RenderGraph& graph, ViewHistory& history, StringView previousName,
                            StringView currentName)
{
    // With current 0, image 0 is written and image 1 read; the next call writes 1 and reads 0.
    // Call it once per frame for a history, after EnsureHistory succeeded.
    u32 const c = history.current & 1u;
    u32 const p = c ^ 1u;
    HistoryImport result;
    result.previous = graph.ImportTarget(previousName, history.texture[p], history.view[p],
                                         rhi::ResourceState::ShaderRead, history.state[p]);
    // The state the graph will leave the image in is recorded now and becomes the starting state
    // of its next import.
    history.state[p] = rhi::ResourceState::ShaderRead;
    result.current = graph.ImportTarget(currentName, history.texture[c], history.view[c],
                                        rhi::ResourceState::RenderTarget, history.state[c]);
    history.state[c] = rhi::ResourceState::RenderTarget;
    result.previousView = history.view[p];
    // Read before valid is set below: the first import after creation or Invalidate gives 0, the
    // following one 1.
    result.weight = history.valid ? 1.0f : 0.0f;
    history.current = p;
    history.valid = true;
    return result;
}

rhi::TextureView* SampledView(rendergraph::RenderGraph const& graph, rendergraph::RGHandle handle) noexcept
{
    // A depth-stencil texture has to be sampled through one aspect; handles without a depth-only
    // view fall back to their ordinary one.
    rhi::TextureView* depthOnly = graph.GetDepthOnlyTextureView(handle);
    return depthOnly != nullptr ? depthOnly : graph.GetTextureView(handle);
}

} // namespace foundation::render
