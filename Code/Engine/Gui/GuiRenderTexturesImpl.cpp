// GUI drawn into textures: a render target per texture root kept from frame
// to frame, the canvases and world panels drawn into them before the scenes
// render, and their views handed to the entities' sprites and decals.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Render/DecalComponent.h"
#include "Engine/Render/SpriteComponent.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Scene/Scene.h"

namespace engine::gui
{

namespace
{

namespace rhi = foundation::rhi;

constexpr rhi::TextureFormat kTextureFormat = rhi::TextureFormat::RGBA8UnormSrgb;

template <class Target>
void DrawTexture(fgui::GuiPassRenderer& renderer, rhi::CommandEncoder& encoder, Target& target, fgui::SceneRoot& root,
                 core::u32 inset, core::u32 frameIndex)
{
    fgui::GuiPassView view;
    view.x = static_cast<core::i32>(inset);
    view.y = static_cast<core::i32>(inset);
    view.width = target.width - 2 * inset;
    view.height = target.height - 2 * inset;
    view.format = kTextureFormat;
    if (target.multisampled)
    {
        foundation::vg::renderer::VGTargetConfig const config =
            target.passTargets.ConfigFor(foundation::vg::renderer::VGBlendSpace::Linear);
        view.stencilFormat = config.stencilFormat;
        view.sampleCount = config.samples;
    }
    view.frameIndex = frameIndex;
    fgui::GuiPassRenderer::Prepared const prepared = renderer.Prepare(root, view, &encoder);
    encoder.TransitionTexture(target.texture, target.state, rhi::ResourceState::RenderTarget);
    rhi::ClearColor const clear{0.0f, 0.0f, 0.0f, 0.0f};
    rhi::RenderPassDesc desc;
    if (target.multisampled)
        desc = target.passTargets.BeginPass(encoder, target.view, clear, u8"GUI texture");
    else
    {
        desc.colorAttachmentCount = 1;
        desc.colorAttachments[0].view = target.view;
        desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
        desc.colorAttachments[0].clearValue = clear;
        desc.label = u8"GUI texture";
    }
    if (rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc))
    {
        renderer.Draw(*pass, prepared);
        pass->End();
    }
    encoder.TransitionTexture(target.texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
    target.state = rhi::ResourceState::ShaderRead;
}

// 0 is raised to 1; beyond the device's limit the target cannot be made.
core::u32 TextureSide(core::u32 side, core::u32 maxSide)
{
    if (side == 0)
        return 1;
    return side > maxSide ? maxSide : side;
}

template <class Component>
void HandOver(Component* component, rhi::TextureView* view, rhi::TextureView* previous)
{
    if (component == nullptr)
        return;
    if (view != nullptr)
        component->textureView = view;
    else if (component->textureView == previous)
        component->textureView = nullptr;
}

} // namespace

GuiSubsystem::RenderState::RenderState(core::IAllocator& allocator) : shaders(allocator), targets(allocator) {}

GuiSubsystem::RenderState::~RenderState()
{
    if (device != nullptr)
    {
        device->WaitIdle();
        for (core::UniquePtr<Target>& target : targets)
            Release(*target);
        Release(primer);
        device->DestroyCommandPool(primerPool);
    }
    targets.Clear();
    renderer.Reset();
}

GuiSubsystem::RenderState::Target* GuiSubsystem::RenderState::EnsureTarget(fgui::SceneRoot const& root,
                                                                           foundation::scene::Scene& scene,
                                                                           foundation::scene::EntityHandle entity,
                                                                           core::u32 width, core::u32 height,
                                                                           core::IAllocator& allocator)
{
    Target* target = nullptr;
    for (core::usize i = targets.Size(); i-- > 0 && target == nullptr;)
        if (targets[i]->root == &root)
            target = targets[i].Get();
    if (target == nullptr)
    {
        targets.PushBack(core::MakeUnique<Target>(allocator));
        target = targets.Back().Get();
        target->root = &root;
    }
    target->scene = &scene;
    target->entity = entity;
    target->claimed = true;
    if (target->texture != nullptr && target->width == width && target->height == height)
        return target;
    if (target->texture != nullptr)
    {
        device->WaitIdle();
        Release(*target);
    }
    if (!MakeTextures(*target, width, height))
        return nullptr;
    target->state = rhi::ResourceState::Undefined;
    return target;
}

bool GuiSubsystem::RenderState::MakeTextures(Target& target, core::u32 width, core::u32 height)
{
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(kTextureFormat, width, height, 1, u8"GUI texture");
    // Copyable, so captures and tools can read it back.
    desc.usage = desc.usage | rhi::TextureUsage::CopySrc;
    if (device->CreateTexture(desc, target.texture) != core::ErrorCode::Ok)
    {
        target.texture = nullptr;
        return false;
    }
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = kTextureFormat;
    viewDesc.label = u8"GUI texture";
    if (device->CreateTextureView(target.texture, viewDesc, target.view) != core::ErrorCode::Ok)
    {
        target.view = nullptr;
        device->DestroyTexture(target.texture);
        target.texture = nullptr;
        return false;
    }
    target.passTargets.Configure(*device, 4);
    target.multisampled = target.passTargets.IsValid() && target.passTargets.Create(kTextureFormat, width, height);
    target.width = width;
    target.height = height;
    return true;
}

void GuiSubsystem::RenderState::PrimeResolve()
{
    // Three pixels a side, not a power of two, as a root's sides seldom are:
    // some drivers build the shader apart for sides that are.
    if (device == nullptr || primerPool != nullptr || !MakeTextures(primer, 3, 3))
        return;
    rhi::Queue* const queue = device->GetQueue(rhi::QueueType::Graphics, 0);
    rhi::CommandEncoder* encoder = nullptr;
    if (!primer.multisampled || queue == nullptr ||
        device->CreateCommandPool(rhi::QueueType::Graphics, primerPool) != core::ErrorCode::Ok ||
        primerPool->CreateEncoder(encoder) != rhi::kStatusOk || encoder == nullptr)
    {
        device->DestroyCommandPool(primerPool);
        Release(primer);
        return;
    }
    encoder->TransitionTexture(primer.texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
    rhi::RenderPassDesc const desc = primer.passTargets.BeginPass(
        *encoder, primer.view, rhi::ClearColor{0.0f, 0.0f, 0.0f, 0.0f}, u8"GUI texture primer");
    if (rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(desc))
        pass->End();
    rhi::CommandBuffer* const commands = encoder->Finish();
    if (commands != nullptr)
        queue->Submit({&commands, 1});
    primerPool->DestroyEncoder(encoder);
}

void GuiSubsystem::RenderState::Release(Target& target)
{
    target.passTargets.Destroy();
    target.multisampled = false;
    if (target.view != nullptr)
        device->DestroyTextureView(target.view);
    if (target.texture != nullptr)
        device->DestroyTexture(target.texture);
    target.view = nullptr;
    target.texture = nullptr;
    target.width = 0;
    target.height = 0;
}

core::usize GuiSubsystem::TextureCount() const
{
    return m_render ? m_render->targets.Size() : 0;
}

void GuiSubsystem::ClearTextureOverrides(RenderState::Target const& target)
{
    if (target.view == nullptr)
        return;
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
    {
        if (tier->scene != target.scene)
            continue;
        if (auto* const sprites = tier->scene->GetSystem<engine::render::SpriteComponentManager>())
            if (engine::render::SpriteComponent* const sprite = sprites->Get(target.entity))
                if (sprite->textureView == target.view)
                    sprite->textureView = nullptr;
        if (auto* const decals = tier->scene->GetSystem<engine::render::DecalComponentManager>())
            if (engine::render::DecalComponent* const decal = decals->Get(target.entity))
                if (decal->textureView == target.view)
                    decal->textureView = nullptr;
    }
}

void GuiSubsystem::ReleaseTextureTargets()
{
    if (!m_render || m_render->targets.IsEmpty())
        return;
    for (core::UniquePtr<RenderState::Target>& target : m_render->targets)
        ClearTextureOverrides(*target);
    if (m_render->device != nullptr)
    {
        m_render->device->WaitIdle();
        for (core::UniquePtr<RenderState::Target>& target : m_render->targets)
            m_render->Release(*target);
    }
    m_render->targets.Clear();
}

void GuiSubsystem::DrawCanvasTexture(foundation::rhi::CommandEncoder& encoder, core::u32 frameIndex,
                                     foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                     GuiCanvasComponent& canvas, core::u32 maxSide)
{
    if (canvas.renderMode != GuiCanvasRenderMode::RenderTexture || !canvas.textureRoot)
        return;
    RenderState& state = *m_render;
    rhi::TextureView* const previous = canvas.textureView;
    RenderState::Target* const target =
        state.EnsureTarget(*canvas.textureRoot, scene, entity, TextureSide(canvas.renderTextureWidth, maxSide),
                           TextureSide(canvas.renderTextureHeight, maxSide), m_allocator);
    canvas.texture = target != nullptr ? target->texture : nullptr;
    canvas.textureView = target != nullptr ? target->view : nullptr;
    if (auto* const sprites = scene.GetSystem<engine::render::SpriteComponentManager>())
        HandOver(sprites->Get(entity), canvas.textureView, previous);
    if (auto* const decals = scene.GetSystem<engine::render::DecalComponentManager>())
        HandOver(decals->Get(entity), canvas.textureView, previous);
    if (target == nullptr || !canvas.visible || !scene.IsEffectivelyActive(entity))
        return;
    StyleAndLayOut(*canvas.textureRoot, {static_cast<float>(target->width), static_cast<float>(target->height)});
    DrawTexture(*state.renderer, encoder, *target, *canvas.textureRoot, 0, frameIndex);
}

void GuiSubsystem::DrawPanelTexture(foundation::rhi::CommandEncoder& encoder, core::u32 frameIndex,
                                    foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                    GuiWorldPanelComponent& panel, core::u32 maxSide)
{
    if (!panel.textureRoot)
        return;
    RenderState& state = *m_render;
    core::Float2 const px = WorldPanelPixels(panel);
    core::u32 const width = TextureSide(static_cast<core::u32>(px.x) + 4, maxSide);
    core::u32 const height = TextureSide(static_cast<core::u32>(px.y) + 4, maxSide);
    RenderState::Target* const target = state.EnsureTarget(*panel.textureRoot, scene, entity, width, height, m_allocator);
    panel.texture = target != nullptr ? target->texture : nullptr;
    panel.textureView = target != nullptr ? target->view : nullptr;
    bool const shown = target != nullptr && panel.visible && scene.IsEffectivelyActive(entity);
    if (auto* const sprites = scene.GetSystem<engine::render::SpriteComponentManager>())
    {
        engine::render::SpriteComponent* sprite = sprites->Get(entity);
        if (sprite == nullptr)
            sprite = &sprites->Add(entity);
        sprite->orientation = engine::render::SpriteOrientation::EntityOriented;
        sprite->size = {panel.sizeMeters.x * (px.x + 4.0f) / px.x, panel.sizeMeters.y * (px.y + 4.0f) / px.y};
        sprite->textureView = panel.textureView;
        sprite->visible = shown;
        sprite->worldUi = true;
    }
    if (!shown)
        return;
    StyleAndLayOut(*panel.textureRoot, px);
    DrawTexture(*state.renderer, encoder, *target, *panel.textureRoot, 2, frameIndex);
}

void GuiSubsystem::RenderTextures(foundation::rhi::CommandEncoder& encoder, core::u32 frameIndex)
{
    if (!m_render || !m_render->renderer || !m_render->renderer->IsUsable() || m_render->device == nullptr)
        return;
    if (m_texturesFrame == m_frameCounter)
        return;
    m_texturesFrame = m_frameCounter;
    RenderState& state = *m_render;
    state.renderer->RecordBakes(encoder, frameIndex);
    for (core::UniquePtr<RenderState::Target>& target : state.targets)
        target->claimed = false;
    core::u32 const maxSide = state.device->EnabledFeatures().maxTextureDimension2D;
    for (core::usize t = 0; t < m_sceneTiers.Size(); ++t)
    {
        foundation::scene::Scene& scene = *m_sceneTiers[t]->scene;
        if (GuiCanvasComponentManager* const canvases = scene.GetSystem<GuiCanvasComponentManager>())
        {
            core::Span<foundation::scene::EntityHandle const> const owners = canvases->OwnerHandles();
            for (core::u32 i = 0; i < owners.Size(); ++i)
                if (GuiCanvasComponent* const canvas = canvases->GetAt(i, owners[i]))
                    DrawCanvasTexture(encoder, frameIndex, scene, owners[i], *canvas, maxSide);
        }
        if (GuiWorldPanelComponentManager* const panels = scene.GetSystem<GuiWorldPanelComponentManager>())
        {
            core::Span<foundation::scene::EntityHandle const> const owners = panels->OwnerHandles();
            for (core::u32 i = 0; i < owners.Size(); ++i)
                if (GuiWorldPanelComponent* const panel = panels->GetAt(i, owners[i]))
                    DrawPanelTexture(encoder, frameIndex, scene, owners[i], *panel, maxSide);
        }
    }
    for (core::usize i = state.targets.Size(); i-- > 0;)
    {
        RenderState::Target& target = *state.targets[i];
        if (target.claimed)
            continue;
        ClearTextureOverrides(target);
        state.device->WaitIdle();
        state.Release(target);
        state.targets.RemoveAt(i);
    }
}

} // namespace engine::gui
