/*
 * Fills the camera part of a pass's recording state, numbers renderers as they register, and
 * probes the device for a usable stencil format.
 */
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

RenderRecordContext CameraRecordContext(RenderView const& view, f32 timeSeconds, f32 prevTimeSeconds)
{
    RenderRecordContext context;
    // Only the address is kept, so the view must outlive the context. Fields not set here, such as
    // the view-projection matrices, keep their defaults until the pass fills them.
    context.view = &view;
    context.viewMatrix = view.Camera().view;
    context.cameraPosition = view.Camera().position;
    context.timeSeconds = timeSeconds;
    context.prevTimeSeconds = prevTimeSeconds;
    ExtractedScene const* scene = view.Scene();
    // Both times are replaced together, so their difference comes from a single clock.
    if (scene != nullptr && scene->HasTime())
    {
        context.timeSeconds = scene->TimeSeconds();
        context.prevTimeSeconds = scene->PrevTimeSeconds();
    }
    return context;
}

void RendererRegistry::Register(Renderer* renderer)
{
    if (renderer == nullptr)
        return;
    // Taken before the push, the count equals the new index: with three registered, the next gets
    // id 3 and ById(3) finds it.
    renderer->SetRendererId(u16(m_renderers.Size()));
    m_renderers.PushBack(renderer);
}

rhi::TextureFormat PickStencilFormat(rhi::Device& device)
{
    constexpr rhi::TextureFormat kCandidates[] = {rhi::TextureFormat::Depth24PlusStencil8,
                                                  rhi::TextureFormat::Depth32FloatStencil8,
                                                  rhi::TextureFormat::Stencil8};
    // Array order is the preference order. Each probe texture is destroyed at once, and only the
    // format is returned.
    for (rhi::TextureFormat const format : kCandidates)
    {
        rhi::TextureDesc desc;
        desc.dimension = rhi::TextureDimension::D2;
        desc.format = format;
        desc.width = 4;
        desc.height = 4;
        desc.usage = rhi::TextureUsage::DepthStencil;
        desc.label = u8"pick.stencilProbe";
        rhi::Texture* probe = nullptr;
        if (device.CreateTexture(desc, probe) == core::ErrorCode::Ok && probe != nullptr)
        {
            device.DestroyTexture(probe);
            return format;
        }
    }
    return rhi::TextureFormat::Undefined;
}

} // namespace foundation::render
