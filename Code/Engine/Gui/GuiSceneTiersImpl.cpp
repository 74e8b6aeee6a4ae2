// The scene GUI: a tier per scene holding its screen-overlay canvases and its
// billboards, texture roots for render-texture canvases and world panels,
// the per-frame synchronisation with the components, billboard projection,
// pointer rays onto world panels, and the tier's drawing in the scene view.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/Extract.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Render/Api/OverlayViews.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::gui
{

namespace
{

// Sizes and scales a canvas document: at the host's size with scale 1, or
// laid out at the design resolution and scaled uniformly to fit, centred on
// whole pixels.
class CanvasHost final : public fgui::UIWidget
{
public:
    CanvasHost() { SetTag(u8"canvas"); }
    ~CanvasHost() override = default;

    // With a host of 1920x1200 and a reference of 1280x720, the ratios are 1.667 and 1.5; the
    // smaller gives scale 1.5. The content covers 1920x1080, so the offset is (0, 60).
    void OnLayout() override
    {
        core::Float2 const size = GetSize();
        float scale = 1.0f;
        core::Float2 offset;
        core::Float2 layout = size;
        // A reference or host size that is zero, negative or NaN falls through to scale 1 at the
        // host's size, which also keeps the divisions away from zero.
        if (scalerMode == GuiScalerMode::ReferenceResolution && reference.x > 0.0f && reference.y > 0.0f &&
            size.x > 0.0f && size.y > 0.0f)
        {
            scale = std::fmin(size.y / reference.y, size.x / reference.x);
            offset = {std::round((size.x - reference.x * scale) * 0.5f), std::round((size.y - reference.y * scale) * 0.5f)};
            layout = reference;
        }
        for (core::u64 i = 0; i < ChildCount(); ++i)
        {
            fgui::Node* const child = GetChildAt(i);
            if (child == nullptr)
                continue;
            // Scaling from the top left corner keeps that corner at the offset; any other origin
            // would shift the content off centre.
            child->SetScaleOrigin({0.0f, 0.0f});
            child->SetScale(core::Float2{scale, scale});
            // Arranged at the unscaled layout size, as the scale set above does the enlarging.
            child->Arrange(fgui::Rect(offset.x, offset.y, layout.x, layout.y));
        }
    }

    // Copied from the component on each sync; SyncCanvases sorts the hosts by it.
    core::i32 order = 0;
    GuiScalerMode scalerMode = GuiScalerMode::ConstantPixel;
    core::Float2 reference;
};

void SceneGuiStackDisplay(fgui::Node& node)
{
    fgui::Node::StyleWriteScope const scope(node);
    fgui::LayoutStyle style = node.GetLayoutStyle();
    style.display = fgui::Display::Stack;
    node.SetLayoutStyle(style);
}

// Needs both the component's own flag and an entity that is effectively active.
bool SceneGuiShown(foundation::scene::Scene const& scene, foundation::scene::EntityHandle entity, bool visible)
{
    return visible && scene.IsEffectivelyActive(entity);
}

bool SameFloat(float a, float b)
{
    return a == b; // NaN differs from everything
}

// Points are row vectors here, so rows 0 to 2 are the axes and row 3 is the translation.
core::Float3 SceneGuiRow(core::Float4x4 const& m, int row)
{
    return {m(row, 0), m(row, 1), m(row, 2)};
}

// A vector of almost no length becomes zero instead of being divided by its length. RayHitGuiPanel
// then gets a zero normal and reports a miss.
core::Float3 SceneGuiUnit(core::Float3 v)
{
    float const squared = core::LengthSquared(v);
    return squared <= core::kZeroLengthSquared ? core::Float3{0.0f, 0.0f, 0.0f} : v * (1.0f / std::sqrt(squared));
}

// (p, 1) × m with the division by w; a w of exactly 0 counts as 1.
core::Float3 SceneGuiProject(core::Float3 p, core::Float4x4 const& m)
{
    float const* const e = m.m;
    float const x = p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12];
    float const y = p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13];
    float const z = p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14];
    float w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
    if (w == 0.0f)
        w = 1.0f;
    return {x / w, y / w, z / w};
}

} // namespace

GuiSubsystem::SceneTier::SceneTier() = default;
GuiSubsystem::SceneTier::~SceneTier() = default;
GuiSubsystem::TextureRoot::TextureRoot() = default;
GuiSubsystem::TextureRoot::~TextureRoot() = default;

// ---- Placement arithmetic ----

GuiBillboardPlacement PlaceBillboard(GuiBillboardComponent const& billboard, core::Float4x4 const& world,
                                     core::Float4x4 const& viewProjection, core::Float3 cameraPosition,
                                     core::Float2 viewportSize)
{
    // With Screen orientation the offset goes through the whole world matrix, so it turns and
    // scales with the entity. Otherwise it is added along the world axes and only the entity's
    // position counts.
    core::Float3 const anchor = billboard.orientation == GuiBillboardOrientation::Screen
                                    ? core::TransformPoint(billboard.offset, world)
                                    : SceneGuiRow(world, 3) + billboard.offset;
    float const* const e = viewProjection.m;
    float const qx = anchor.x * e[0] + anchor.y * e[4] + anchor.z * e[8] + e[12];
    float const qy = anchor.x * e[1] + anchor.y * e[5] + anchor.z * e[9] + e[13];
    float const qw = anchor.x * e[3] + anchor.y * e[7] + anchor.z * e[11] + e[15];
    GuiBillboardPlacement placement;
    // Written as a negation so that NaN is turned away too. Dividing by a negative w would mirror
    // a point behind the camera onto the screen.
    if (!(qw > 0.0f))
        return placement;
    placement.visible = true;
    // From clip space to pixels, with y turned to run downwards. In a 1920x1080 viewport, 0.5 on
    // both axes gives x = 0.75 * 1920 = 1440 and y = 0.25 * 1080 = 270.
    placement.x = (qx / qw * 0.5f + 0.5f) * viewportSize.x;
    placement.y = (0.5f - qy / qw * 0.5f) * viewportSize.y;
    if (billboard.scaleMode == GuiBillboardScale::Distance)
    {
        // The lower bound keeps the division finite when the camera sits on the anchor. With a
        // reference distance of 10, a billboard 20 away gets 0.5, which a minScale of 0.75 raises
        // to 0.75.
        float const distance = std::fmax(core::Length(anchor - cameraPosition), 0.001f);
        float const s = billboard.referenceDistance / distance;
        placement.scale = s < billboard.minScale ? billboard.minScale : std::fmin(s, billboard.maxScale);
    }
    return placement;
}

// Layout and picking both take the size from here, so that a hit lands on the pixel that was laid
// out. A panel of 1.28 x 0.72 metres at 256 pixels per metre gives 327.68 and 184.32, rounded to
// 328 x 184.
core::Float2 WorldPanelPixels(GuiWorldPanelComponent const& panel)
{
    // Clamped as floats first: a stored negative, NaN or huge size must not
    // reach the integer conversion.
    float const ppm = std::fmax(1.0f, panel.pixelsPerMeter);
    auto const side = [ppm](float metres)
    {
        // The added half makes the cut to an integer below round to the nearest pixel.
        float const pixels = metres * ppm + 0.5f;
        // The negated test sends NaN to the lower limit as well, so the cast only sees values from
        // 16 to 2044.
        if (!(pixels >= 16.0f))
            return 16.0f;
        return pixels > 2044.0f ? 2044.0f : static_cast<float>(static_cast<core::u32>(pixels));
    };
    return {side(panel.sizeMeters.x), side(panel.sizeMeters.y)};
}

// The viewport must be larger than zero on both axes, which PanelUnderPointer checks before it
// calls.
void GuiPointerRay(foundation::render::ViewCamera const& camera, core::Float2 pointer, core::Float2 viewport,
                   core::Float3& origin, core::Float3& direction)
{
    // At any scale: a wide orthographic camera is far from singular.
    core::Float4x4 const inverse = core::InverseAtAnyScale(camera.ViewProjection());
    // The reverse of the mapping in PlaceBillboard: the pointer (480, 270) in a 1920x1080 viewport
    // gives (-0.5, 0.5).
    float const ndcX = pointer.x / viewport.x * 2.0f - 1.0f;
    float const ndcY = 1.0f - pointer.y / viewport.y * 2.0f;
    // The near plane is at depth 1, the far plane at depth 0.
    core::Float3 const nearPoint = SceneGuiProject({ndcX, ndcY, 1.0f}, inverse);
    core::Float3 const farPoint = SceneGuiProject({ndcX, ndcY, 0.0f}, inverse);
    // The ray starts on the near plane, so a panel between the camera and that plane is not hit.
    origin = nearPoint;
    // Unit length makes the hit distance a length in world units, which lets panels be compared by
    // it.
    direction = SceneGuiUnit(farPoint - nearPoint);
}

// Meets the ray with the panel's plane, then measures the point along the panel's axes. For an
// identity matrix, a 2 x 1 panel and a ray from (0.5, 0.25, 5) along -z, t is 5, lx 0.5 and ly
// 0.25, so uv is (0.75, 0.25).
GuiPanelHit RayHitGuiPanel(core::Float3 origin, core::Float3 direction, core::Float4x4 const& world,
                           core::Float2 sizeMeters)
{
    // The axes are made unit length, so the entity's scale does not change the hit area;
    // sizeMeters alone sets it.
    core::Float3 const x = SceneGuiUnit(SceneGuiRow(world, 0));
    core::Float3 const y = SceneGuiUnit(SceneGuiRow(world, 1));
    core::Float3 const centre = SceneGuiRow(world, 3);
    core::Float3 const normal = core::Cross(x, y);
    float const denominator = core::Dot(direction, normal);
    GuiPanelHit hit;
    // A ray almost parallel to the plane, a zero normal and NaN all end here. The absolute value
    // lets the panel be hit from both sides.
    if (!(std::fabs(denominator) >= 1e-6f))
        return hit;
    float const t = core::Dot(centre - origin, normal) / denominator;
    // A plane at or behind the ray's start is no hit.
    if (!(t > 0.0f))
        return hit;
    core::Float3 const q = origin + direction * t - centre;
    float const lx = core::Dot(q, x);
    float const ly = core::Dot(q, y);
    // Points on the edge count as hits; NaN fails both comparisons and misses.
    if (!(std::fabs(lx) <= 0.5f * sizeMeters.x) || !(std::fabs(ly) <= 0.5f * sizeMeters.y))
        return hit;
    hit.hit = true;
    hit.distance = t;
    // v runs downwards from the top edge, as pixels do, hence the minus.
    hit.uv = {0.5f + lx / sizeMeters.x, 0.5f - ly / sizeMeters.y};
    return hit;
}

// ---- Tiers ----

GuiSubsystem::SceneTier* GuiSubsystem::SceneTierFor(foundation::scene::Scene const& scene)
{
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
        if (tier->scene == &scene)
            return tier.Get();
    return nullptr;
}

fgui::SceneRoot* GuiSubsystem::SceneRootFor(foundation::scene::Scene const& scene) const
{
    for (core::UniquePtr<SceneTier> const& tier : m_sceneTiers)
        if (tier->scene == &scene)
            return tier->root.Get();
    return nullptr;
}

void GuiSubsystem::OnSystemsReady(foundation::scene::Scene& scene)
{
    // A repeated call for the same scene keeps the existing tier, with the canvases and billboards
    // already attached to it.
    if (SceneTier* const existing = SceneTierFor(scene); existing != nullptr && existing->root)
        return;
    core::UniquePtr<SceneTier> tier = core::MakeUnique<SceneTier>(m_allocator);
    tier->scene = &scene;
    tier->root = core::MakeRef<fgui::SceneRoot>(m_allocator, m_context);
    SceneGuiStackDisplay(*tier->root);
    tier->billboards = core::MakeRef<fgui::UIWidget>(m_allocator);
    tier->billboards->SetTag(u8"billboards");
    // Added before any canvas host, so it comes first among the children. SyncCanvases appends
    // hosts and moves only hosts to the end, which keeps it there.
    tier->root->AddChild(tier->billboards.Get());
    tier->bridge = MakeBridge(*tier->root);
    m_sceneTiers.PushBack(std::move(tier));
}

// Callers read the root from its tier or texture entry, so this has to run before that entry is
// removed; otherwise the input and press roots would still name it.
void GuiSubsystem::ForgetRoot(fgui::SceneRoot const* root)
{
    if (m_inputRoot == root)
        m_inputRoot = nullptr;
    if (m_pressRoot == root)
        m_pressRoot = nullptr;
}

void GuiSubsystem::OnDestroying(foundation::scene::Scene& scene)
{
    // Their sprites go with the scene; the targets go unclaimed next frame.
    if (m_render)
        for (core::UniquePtr<RenderState::Target>& target : m_render->targets)
            if (target->scene == &scene)
                target->scene = nullptr;
    // Runs backwards so that RemoveAt does not shift entries still to be visited. A scene can have
    // many texture roots.
    for (core::usize i = m_textureRoots.Size(); i-- > 0;)
        if (m_textureRoots[i]->scene == &scene)
        {
            ForgetRoot(m_textureRoots[i]->root.Get());
            m_textureRoots.RemoveAt(i);
        }
    for (core::usize i = 0; i < m_sceneTiers.Size(); ++i)
        if (m_sceneTiers[i]->scene == &scene)
        {
            ForgetRoot(m_sceneTiers[i]->root.Get());
            m_sceneTiers.RemoveAt(i);
            // One removal is enough, as OnSystemsReady makes no second tier for a scene whose tier
            // has a root.
            return;
        }
}

// A canvas host counts even while its document is missing.
bool GuiSubsystem::HasContent(SceneTier const& tier)
{
    return !tier.canvasHosts.IsEmpty() || (tier.billboards && tier.billboards->ChildCount() > 0);
}

bool GuiSubsystem::InputReaches(SceneTier const& tier) const
{
    if (m_input == nullptr)
        return false;
    // A bound scene takes the input alone, recognised by its address. The policy matters only when
    // none is bound.
    if (void const* const bound = m_input->BoundSceneKey())
        return bound == static_cast<void const*>(tier.scene);
    return m_input->UnboundScenePolicy() == engine::input::UnboundInputScenePolicy::ReachAll;
}

// ---- Per-frame synchronisation ----

template <class T>
bool GuiSubsystem::RebuildIfChanged(T& component)
{
    fgui::GuiDocument* const document = component.document.Get();
    if (document == component.builtFrom.Get())
        return false;
    // The old tree may still hang in a layer, a canvas host or a texture root, and has to leave it
    // before the reference is replaced.
    if (component.root)
        component.root->RemoveFromParent();
    component.root =
        document != nullptr ? BuildDocument(*document, component.document.GetGuid()) : core::RefPtr<fgui::Node>();
    // The new tree carries no sheet yet. Without the reset, ApplySheet would see an unchanged
    // sheet and leave the tree unstyled.
    component.appliedSheet.Reset();
    component.builtFrom = core::RefPtr<fgui::GuiDocument>(document);
    return true;
}

template <class T>
void GuiSubsystem::ApplySheet(T& component, core::StringView name)
{
    fgui::GuiStyleSheet* const sheet = component.sheet.Get();
    if (!component.root || sheet == component.appliedSheet.Get())
        return;
    if (sheet != nullptr)
        m_styles.SetSubtreeSheet(*component.root, fgui::CSSParser::Parse(core::StringView(sheet->css.View()), name, nullptr));
    else
        m_styles.RemoveSubtreeSheet(*component.root);
    component.appliedSheet = core::RefPtr<fgui::GuiStyleSheet>(sheet);
}

void GuiSubsystem::SyncBillboards(SceneTier& tier)
{
    foundation::scene::Scene& scene = *tier.scene;
    GuiBillboardComponentManager* const manager = scene.GetSystem<GuiBillboardComponentManager>();
    // The trees that still belong to a component. Whatever else the layer holds is removed at the
    // end.
    core::Array<fgui::Node const*> seen(m_allocator);
    if (manager != nullptr)
    {
        core::Span<foundation::scene::EntityHandle const> const owners = manager->OwnerHandles();
        for (core::u32 i = 0; i < owners.Size(); ++i)
        {
            GuiBillboardComponent* const billboard = manager->GetAt(i, owners[i]);
            if (billboard == nullptr)
                continue;
            RebuildIfChanged(*billboard);
            if (!billboard->root)
                continue;
            fgui::Node& root = *billboard->root;
            // A tree without a parent is new, since RebuildIfChanged detaches the old one and
            // makes another.
            if (root.GetParent() == nullptr)
            {
                // Placed by its insets; layout requests stop at it.
                fgui::LayoutStyle style = root.GetLayoutStyle();
                style.position = fgui::Position::Absolute;
                root.SetLayoutStyle(style);
                tier.billboards->AddChild(&root);
            }
            seen.PushBack(&root);
            ApplySheet(*billboard, u8"billboard");
            // A hidden billboard stays in the layer and in seen, so showing it again needs no
            // rebuild.
            root.SetDisplayed(SceneGuiShown(scene, owners[i], billboard->visible));
        }
    }
    fgui::UIWidget& layer = *tier.billboards;
    // Also runs without a manager: seen is then empty and the layer is cleared. Going backwards
    // keeps the remaining indices valid.
    for (core::u64 i = layer.ChildCount(); i-- > 0;)
    {
        fgui::Node* const child = layer.GetChildAt(i);
        bool kept = false;
        for (fgui::Node const* node : seen)
            kept = kept || node == child;
        if (!kept)
            layer.RemoveChild(child);
    }
}

void GuiSubsystem::SyncCanvases(SceneTier& tier)
{
    foundation::scene::Scene& scene = *tier.scene;
    GuiCanvasComponentManager* const manager = scene.GetSystem<GuiCanvasComponentManager>();
    core::Array<fgui::UIWidget const*> seen(m_allocator);
    if (manager != nullptr)
    {
        core::Span<foundation::scene::EntityHandle const> const owners = manager->OwnerHandles();
        for (core::u32 i = 0; i < owners.Size(); ++i)
        {
            GuiCanvasComponent* const canvas = manager->GetAt(i, owners[i]);
            if (canvas == nullptr)
                continue;
            bool const toTexture = canvas->renderMode == GuiCanvasRenderMode::RenderTexture;
            // RebuildIfChanged must run first on every pass. If the document is the same but the
            // canvas switched between screen and texture, its tree is detached here so the
            // branches below can attach it elsewhere, and its sheet is applied again.
            if (!RebuildIfChanged(*canvas) && canvas->root && toTexture != bool(canvas->textureRoot))
            {
                canvas->root->RemoveFromParent();
                canvas->appliedSheet.Reset();
            }
            if (toTexture)
            {
                // The host is then missing from seen, so the clean-up below takes it out of the
                // tier's root.
                canvas->host.Reset();
                if (canvas->root)
                    canvas->textureRoot = TextureRootFor(scene, owners[i], *canvas->root);
                else
                    canvas->textureRoot.Reset();
            }
            else
            {
                canvas->textureRoot.Reset();
                canvas->texture = nullptr;
                canvas->textureView = nullptr;
                if (!canvas->host)
                {
                    core::RefPtr<CanvasHost> host = core::MakeRef<CanvasHost>(m_allocator);
                    canvas->host = host;
                    tier.root->AddChild(host.Get());
                    // The tier's list keeps the host known after its component is gone, so that it
                    // can still be removed from the root.
                    tier.canvasHosts.PushBack(core::RefPtr<fgui::UIWidget>(host.Get()));
                }
                auto& host = static_cast<CanvasHost&>(*canvas->host);
                host.order = canvas->order;
                // Layout is requested only when a value differs, so an unchanged canvas does not
                // ask for it on each sync.
                if (host.scalerMode != canvas->scalerMode ||
                    !SameFloat(host.reference.x, canvas->referenceResolution.x) ||
                    !SameFloat(host.reference.y, canvas->referenceResolution.y))
                {
                    host.scalerMode = canvas->scalerMode;
                    host.reference = canvas->referenceResolution;
                    host.RequestLayout();
                }
                // Noted even without a document, so the host keeps its place while the document is
                // missing.
                seen.PushBack(&host);
                if (canvas->root && canvas->root->GetParent() == nullptr)
                    host.AddChild(canvas->root.Get());
            }
            if (canvas->root)
            {
                ApplySheet(*canvas, u8"canvas");
                canvas->root->SetDisplayed(SceneGuiShown(scene, owners[i], canvas->visible));
                // Separate from being displayed: a canvas that is not interactive is still shown.
                canvas->root->SetInert(!canvas->interactive);
            }
        }
    }
    core::Array<core::RefPtr<fgui::UIWidget>> kept(m_allocator);
    // Hosts whose canvas is gone or now draws to a texture leave the root here; the others keep
    // their order in the list.
    for (core::RefPtr<fgui::UIWidget>& host : tier.canvasHosts)
    {
        bool found = false;
        for (fgui::UIWidget const* widget : seen)
            found = found || widget == host.Get();
        if (found)
            kept.PushBack(host);
        else
            tier.root->RemoveChild(host.Get());
    }
    tier.canvasHosts = std::move(kept);
    core::Array<core::RefPtr<fgui::UIWidget>>& hosts = tier.canvasHosts;
    if (hosts.Size() < 2)
        return;
    // The 0 for an unknown node is only a fallback, as the hosts left in the list are children of
    // the root.
    auto const indexOf = [&tier](fgui::Node const* node)
    {
        for (core::u64 i = 0; i < tier.root->ChildCount(); ++i)
            if (tier.root->GetChildAt(i) == node)
                return i;
        return core::u64(0);
    };
    auto const orderOf = [](core::RefPtr<fgui::UIWidget> const& host) { return static_cast<CanvasHost&>(*host).order; };
    // Insertion sorts: by place in the root, then (stable) by order.
    for (core::usize i = 1; i < hosts.Size(); ++i)
        for (core::usize j = i; j > 0 && indexOf(hosts[j].Get()) < indexOf(hosts[j - 1].Get()); --j)
            std::swap(hosts[j], hosts[j - 1]);
    // The list is in child order by now, so this tells whether the tree already shows the hosts in
    // the wanted order. Then nothing is moved.
    bool sorted = true;
    for (core::usize i = 1; i < hosts.Size(); ++i)
        sorted = sorted && orderOf(hosts[i - 1]) <= orderOf(hosts[i]);
    if (sorted)
        return;
    // The strict comparison keeps canvases of equal order as they were: orders 2, 0, 2 become 0,
    // 2, 2 with the former first 2 still ahead of the other.
    for (core::usize i = 1; i < hosts.Size(); ++i)
        for (core::usize j = i; j > 0 && orderOf(hosts[j]) < orderOf(hosts[j - 1]); --j)
            std::swap(hosts[j], hosts[j - 1]);
    // Sending each host to the end in turn leaves them all in list order. Children billboards, A,
    // B with the list B, A become billboards, A, B and then billboards, B, A.
    for (core::RefPtr<fgui::UIWidget>& host : hosts)
        tier.root->SetChildIndex(host.Get(), tier.root->ChildCount() - 1);
}

// A panel whose component is gone needs no step here: nobody claims its texture root, and
// SyncSceneGui drops it.
void GuiSubsystem::SyncPanels(SceneTier& tier)
{
    foundation::scene::Scene& scene = *tier.scene;
    GuiWorldPanelComponentManager* const manager = scene.GetSystem<GuiWorldPanelComponentManager>();
    if (manager == nullptr)
        return;
    core::Span<foundation::scene::EntityHandle const> const owners = manager->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        GuiWorldPanelComponent* const panel = manager->GetAt(i, owners[i]);
        if (panel == nullptr)
            continue;
        RebuildIfChanged(*panel);
        if (panel->root)
        {
            // Asked for on every sync, even when nothing changed, because the call is also what
            // claims the root.
            panel->textureRoot = TextureRootFor(scene, owners[i], *panel->root);
            ApplySheet(*panel, u8"panel");
            panel->root->SetDisplayed(SceneGuiShown(scene, owners[i], panel->visible));
            panel->root->SetInert(!panel->interactive);
        }
        else
        {
            panel->textureRoot.Reset();
            panel->texture = nullptr;
            panel->textureView = nullptr;
        }
    }
}

// Finds or makes the texture root of an entity and puts the document in it. The caller gets a
// shared reference, while the entry in m_textureRoots lasts only as long as it is claimed on each
// sync.
core::RefPtr<fgui::SceneRoot> GuiSubsystem::TextureRootFor(foundation::scene::Scene& scene,
                                                           foundation::scene::EntityHandle entity,
                                                           fgui::Node& documentRoot)
{
    TextureRoot* found = nullptr;
    for (core::usize i = m_textureRoots.Size(); i-- > 0 && found == nullptr;)
    {
        TextureRoot& candidate = *m_textureRoots[i];
        // A canvas and a panel can sit on the same entity. Skipping claimed entries gives each its
        // own root within one sync.
        if (candidate.scene == &scene && candidate.entity == entity && !candidate.claimed)
            found = &candidate;
    }
    if (found == nullptr)
    {
        core::UniquePtr<TextureRoot> made = core::MakeUnique<TextureRoot>(m_allocator);
        made->scene = &scene;
        made->entity = entity;
        made->root = core::MakeRef<fgui::SceneRoot>(m_allocator, m_context);
        SceneGuiStackDisplay(*made->root);
        made->bridge = MakeBridge(*made->root);
        found = made.Get();
        m_textureRoots.PushBack(std::move(made));
    }
    found->claimed = true;
    if (documentRoot.GetParent() != found->root.Get())
    {
        documentRoot.RemoveFromParent();
        // A root shows one document, so a tree left from before makes way for the new one.
        found->root->RemoveAllChildren();
        found->root->AddChild(&documentRoot);
    }
    return found->root;
}

// Null for a tier's own root too, so the result tells texture roots from screen roots.
GuiSubsystem::TextureRoot* GuiSubsystem::TextureRootOf(fgui::SceneRoot const* root)
{
    if (root == nullptr)
        return nullptr;
    for (core::UniquePtr<TextureRoot>& texture : m_textureRoots)
        if (texture->root.Get() == root)
            return texture.Get();
    return nullptr;
}

// Clears all claims, lets the three syncs claim what they still use, and removes the rest. The
// removal has to wait for every tier, since the texture roots of all scenes share one list.
void GuiSubsystem::SyncSceneGui()
{
    for (core::UniquePtr<TextureRoot>& texture : m_textureRoots)
        texture->claimed = false;
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
    {
        SyncBillboards(*tier);
        SyncCanvases(*tier);
        SyncPanels(*tier);
    }
    for (core::usize i = m_textureRoots.Size(); i-- > 0;)
        if (!m_textureRoots[i]->claimed)
        {
            // Input must let go of the root while the entry still holds it.
            ForgetRoot(m_textureRoots[i]->root.Get());
            m_textureRoots.RemoveAt(i);
        }
}

void GuiSubsystem::LayOutTextureRoots()
{
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
    {
        foundation::scene::Scene& scene = *tier->scene;
        // Needs the texture roots set by SyncSceneGui. A width or height of 0 is laid out as 1, so
        // 0 x 256 becomes 1 x 256.
        if (GuiCanvasComponentManager* const canvases = scene.GetSystem<GuiCanvasComponentManager>())
            for (GuiCanvasComponent& canvas : canvases->Components())
                if (canvas.textureRoot)
                    StyleAndLayOut(*canvas.textureRoot,
                                   {static_cast<float>(canvas.renderTextureWidth > 0 ? canvas.renderTextureWidth : 1u),
                                    static_cast<float>(canvas.renderTextureHeight > 0 ? canvas.renderTextureHeight : 1u)});
        if (GuiWorldPanelComponentManager* const panels = scene.GetSystem<GuiWorldPanelComponentManager>())
            for (GuiWorldPanelComponent& panel : panels->Components())
                if (panel.textureRoot)
                    StyleAndLayOut(*panel.textureRoot, WorldPanelPixels(panel));
    }
}

void GuiSubsystem::PlaceBillboards(SceneTier& tier, frender::SceneOverlayView const& view)
{
    GuiBillboardComponentManager* const manager = tier.scene->GetSystem<GuiBillboardComponentManager>();
    if (manager == nullptr)
        return;
    core::Float2 const viewport{static_cast<float>(view.viewportWidth), static_cast<float>(view.viewportHeight)};
    core::Span<foundation::scene::EntityHandle const> const owners = manager->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        GuiBillboardComponent* const billboard = manager->GetAt(i, owners[i]);
        // Skips what SyncBillboards has hidden, as well as components without a tree.
        if (billboard == nullptr || !billboard->root || !billboard->root->IsDisplayed())
            continue;
        fgui::Node& root = *billboard->root;
        GuiBillboardPlacement const placement = PlaceBillboard(*billboard, tier.scene->GetWorldMatrix(owners[i]),
                                                               view.viewProjection, view.cameraPosition, viewport);
        // Being off screen is kept apart from being displayed. Clearing the displayed state here
        // would make the check above skip the billboard when it comes back into view before the
        // next sync.
        root.SetVisible(placement.visible);
        if (!placement.visible)
            continue;
        core::Float2 const size = root.GetSize();
        fgui::LayoutStyle style = root.GetLayoutStyle();
        // Puts the middle of the bottom edge on the projected point: a 120 x 40 billboard at (500,
        // 300) gets left 440 and top 260.
        style.left = fgui::LayoutLength::Points(placement.x - 0.5f * size.x);
        style.top = fgui::LayoutLength::Points(placement.y - size.y);
        root.SetLayoutStyle(style);
        // Scaling about that same point keeps it fixed. At scale 2 the example spans 380 to 620
        // across and 220 to 300 down, still resting on (500, 300).
        root.SetScaleOrigin({0.5f * size.x, size.y});
        root.SetScale(core::Float2{placement.scale, placement.scale});
    }
}

// ---- Picking ----

GuiSubsystem::InputPick GuiSubsystem::PanelUnderPointer(core::Float2 pointer, bool centre)
{
    InputPick pick;
    float best = 0.0f;
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
    {
        foundation::scene::Scene& scene = *tier->scene;
        GuiWorldPanelComponentManager* const manager = scene.GetSystem<GuiWorldPanelComponentManager>();
        if (manager == nullptr || m_input == nullptr || !InputReaches(*tier))
            continue;
        core::Float2 const viewport = tier->root->GetViewportSize();
        // A root that has no size yet gives no aspect ratio and no ray, so its scene is passed
        // over.
        if (!(viewport.x > 0.0f) || !(viewport.y > 0.0f))
            continue;
        foundation::render::ViewCamera camera;
        // A scene without a primary camera to extract cannot be picked in.
        if (!engine::render::ExtractPrimaryCamera(scene, camera, nullptr, viewport.x / viewport.y))
            continue;
        core::Float3 origin;
        core::Float3 direction;
        GuiPointerRay(camera, centre ? viewport * 0.5f : pointer, viewport, origin, direction);
        core::Span<foundation::scene::EntityHandle const> const owners = manager->OwnerHandles();
        for (core::u32 i = 0; i < owners.Size(); ++i)
        {
            GuiWorldPanelComponent* const panel = manager->GetAt(i, owners[i]);
            if (panel == nullptr || !panel->interactive || !panel->visible || !panel->textureRoot ||
                !scene.IsEffectivelyActive(owners[i]))
                continue;
            GuiPanelHit const hit = RayHitGuiPanel(origin, direction, scene.GetWorldMatrix(owners[i]), panel->sizeMeters);
            // best means something only after a first hit, hence the test of pick.root. At equal
            // distance the panel found first stays.
            if (!hit.hit || (pick.root != nullptr && hit.distance >= best))
                continue;
            core::Float2 const pixels = WorldPanelPixels(*panel);
            pick.root = panel->textureRoot.Get();
            // Turns uv into the panel document's own pixels, using the size it was laid out with:
            // (0.75, 0.25) on 328 x 184 is the point (246, 46).
            pick.point = {pixels.x * hit.uv.x, pixels.y * hit.uv.y};
            pick.local = true;
            pick.panel = true;
            best = hit.distance;
        }
    }
    return pick;
}

} // namespace engine::gui
