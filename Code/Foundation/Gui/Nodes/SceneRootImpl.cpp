// The root of one GUI surface: services answered from its context, viewport
// and scale, frames with their reasons, damage and statistics.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/DrawReplay.h"
#include "Foundation/Gui/Nodes/PictureBaker.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Vg/Context.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

double SceneRootMilliseconds(core::Duration elapsed)
{
    // Durations count nanoseconds: 2,500,000 becomes 2.5.
    return static_cast<double>(elapsed) / 1e6;
}

} // namespace

core::TypeInfo const& SceneRoot::StaticType()
{
    // Built once, on the first call; being static, it keeps the returned reference valid
    // afterwards.
    static core::TypeData const data = []
    {
        core::TypeBuilder<SceneRoot> builder("SceneRoot", "rtti::gui", &Node::StaticType());
        builder.Method<&ElementCast<SceneRoot>, SceneRoot, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

SceneRoot::SceneRoot(core::RefPtr<GUIContext> context) : m_context(std::move(context)), m_dispatcher(this)
{
    m_context->AddRoot(*this);
    // Passed on once, here: the dispatcher gets the places the context holds when the root is
    // made, so the host sets them on the context first.
    m_dispatcher.SetRootPlaces(m_context->GetRootPlaces());
    m_dispatcher.SetOnInput(
        [this]
        {
            // Input here closes the light popups of every other root.
            for (usize i = 0; i < m_context->RootCount(); ++i)
            {
                // The count is read again on each pass, so the index stays in range even if
                // closing a popup removes a root.
                SceneRoot* other = m_context->GetRootAt(i);
                if (other != this)
                    other->GetEventDispatcher()->CloseLightPopups(PopupCloseReason::Outside);
            }
            m_context->SetActiveRoot(this);
        });
    m_dispatcher.SetKeystrokeRouter([this](Keystroke const& keystroke) { return RouteKeystroke(keystroke); });
    // As handlers on the root, these come last when a command bubbles out: a nearer node that
    // consumes it, or a route stop on the way, keeps it from reaching them.
    OnCommand(u8"menu.enter-bar", [this](CommandEvent&) { EnterFromKeyboardIn(*this); });
    OnCommand(u8"menu.context", [this](CommandEvent&) { m_dispatcher.InjectContextMenu(); });
    OnCommand(u8"drag.pick", [this](CommandEvent&) { m_dispatcher.PickDrag(); });
}

SceneRoot::~SceneRoot()
{
    // The context holds a plain pointer to this root, so it has to be dropped while the context
    // reference is still alive.
    m_context->RemoveRoot(*this);
    // The allocator was chosen at the first draw, so the replay goes back to the remembered one.
    if (m_drawReplay != nullptr)
        m_drawReplayAllocator->Delete(m_drawReplay);
}

core::String SceneRoot::ContextLanguage() const
{
    i18n::Localization const* localization = m_context->GetLocalization();
    return localization != nullptr ? core::String(localization->Language()) : core::String();
}

bool SceneRoot::ContextRightToLeft() const
{
    i18n::Localization const* localization = m_context->GetLocalization();
    return localization != nullptr && localization->IsRightToLeft();
}

// ---- Viewport and scale ----

void SceneRoot::SetDisplayScale(float scale)
{
    // Scaling the root by 0 would hide it and divide the viewport by 0; NaN
    // would pass any comparison. Both store the floor, and the root is scaled
    // by what is stored.
    float const stored = scale >= 0.01f ? scale : 0.01f;
    // Compared after the floor is applied: asking for 0.005 while 0.01 is stored is no change and
    // causes no relayout.
    bool const changed = stored != m_displayScale;
    m_displayScale = stored;
    SetScale(core::Float2(stored, stored));
    if (changed)
    {
        RequestLayoutTree();
        Invalidate();
    }
    ApplyViewport();
}

void SceneRoot::SetViewportSize(core::Float2 pixels)
{
    m_viewportSize = pixels;
    ApplyViewport();
}

void SceneRoot::ApplyViewport()
{
    // One positive side is enough, and without any the size set elsewhere stays. A viewport of
    // 1920 by 1080 at scale 1.5 gives a root of 1280 by 720. The stored scale is at least 0.01, so
    // the division holds.
    if (m_viewportSize.x > 0.0f || m_viewportSize.y > 0.0f)
        SetSize(core::Float2(m_viewportSize.x / m_displayScale, m_viewportSize.y / m_displayScale));
}

MediaContext SceneRoot::GetMediaContext() const
{
    MediaContext media;
    media.width = m_size.x;
    media.height = m_size.y;
    // Width and height are in layout units, so the scale shows only here: 96 at scale 1, 144 at
    // 1.5.
    media.resolution = 96.0f * m_displayScale;
    media.darkScheme = m_context->IsDarkScheme();
    media.contrast = m_context->GetContrastPreference();
    media.reducedMotion = m_context->IsReducedMotion();
    media.inputKind = m_dispatcher.GetInputKind();
    return media;
}

// ---- Frames ----

void SceneRoot::UpdateLayout()
{
    profiler::ScopedProfile const scope("GUI.Layout");
    core::Stopwatch const watch = core::Stopwatch::StartNew();
    m_lastLayoutCount = static_cast<u32>(Node::UpdateLayout());
    // Popups are placed after the layout pass, so they go by this frame's sizes and positions.
    m_dispatcher.PlacePopups();
    // Added up, since layout may run several times before the statistics are published; the last
    // layout count covers the latest pass alone.
    m_frameStats.layoutMs += SceneRootMilliseconds(watch.Elapsed());
    m_frameStats.laidOut += m_lastLayoutCount;
}

bool SceneRoot::NeedsFrame()
{
    IPictureBaker const* baker = m_context->GetPictureBaker();
    // Content from the baker has changed since the last draw. Invalidating has to come before the
    // redraw reason is read below, or this call would miss it.
    if (baker != nullptr && baker->Generation() != m_bakerGeneration)
        Invalidate();
    FrameReasons& reasons = m_frameStats.reasons;
    reasons.redraw = NeedsRedraw();
    reasons.layout = IsLayoutDirty() || HasLayoutDirtyDescendant();
    reasons.pending = m_context->GetEffectScheduler().HasPending();
    reasons.heldDirection = m_dispatcher.IsHoldingDirection();
    reasons.animation = false;
    reasons.animationName = core::String();
    // Paused roots report no animation, though the other reasons can still ask for a frame.
    if (!m_paused)
    {
        ActionManager const& actions = m_context->GetActionManager();
        for (usize i = 0; i < actions.Count(); ++i)
        {
            Action const* action = actions.GetAt(i);
            Node* target = action->ResolveTarget();
            // An action counts only if its target is visible in this root and it asks for frames.
            // A target that was out of view counts only when the action can move it, as it might
            // come back into view. The first match ends the search and gives the name.
            if (target == nullptr || target->GetSceneRoot() != this || !target->IsTreeVisible() ||
                !action->AsksForFrames() || (target->WasOutOfView() && !action->CanMoveTarget()))
                continue;
            reasons.animation = true;
            reasons.animationName = target->DebugName();
            break;
        }
    }
    // Live flashes keep frames coming until they have faded.
    reasons.overlay = !m_redrawFlashes.IsEmpty();
    // Read before publishing, because the reasons live in the statistics that PublishFrame moves
    // away and resets.
    bool const any = reasons.Any();
    PublishFrame();
    return any;
}

void SceneRoot::PublishFrame()
{
    m_lastFrameStats = std::move(m_frameStats);
    m_lastFrameStats.frame = m_frame;
    m_frameStats = FrameStats();
    // Tells DrawFrame that the statistics it is about to complete are already in place.
    m_published = true;
}

void SceneRoot::DrawFrame(DrawContext& ctx)
{
    profiler::ScopedProfile const scope("GUI.Draw");
    // When no NeedsFrame call came since the last draw, publishing here keeps the draw figures
    // from landing in the previous frame's record.
    if (!m_published)
        PublishFrame();
    core::Stopwatch const watch = core::Stopwatch::StartNew();
    vg::VGBatch const& batch = ctx.VG().GetBatch();
    // The context's counters run on across everything drawn with it, so this root's share is the
    // difference at the end: 1200 vertices before and 1500 after report 300.
    u64 const vertices = batch.VertexCount() + batch.m_boxVertices.Size();
    u64 const commands = batch.CommandCount();
    i32 const drawn = ctx.NodesDrawn();
    i32 const culled = ctx.NodesCulled();

    // The counter moves on only after drawing, so nodes are stamped with the number this frame
    // will have.
    ctx.SetFrame(static_cast<u32>(m_frame + 1));
    IPictureBaker* baker = m_context->GetPictureBaker();
    ctx.SetPictureBaker(baker);
    m_bakerGeneration = baker != nullptr ? baker->Generation() : 0;

    // Drawing adds the damage it finds to this list, while anything reported through AddDamage
    // meanwhile lands in the fresh one and counts for the next frame.
    m_lastDamage = std::move(m_damage);
    m_damage = Array<Rect>();
    ctx.SetDamageRecorder(&m_lastDamage);
    if (m_debugOverlay.flashRedraws)
        ctx.SetRedrawRecorder(&m_redrawRects);
    if (m_drawReplay == nullptr)
    {
        core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
        m_drawReplay = allocator.New<DrawReplay>(allocator);
        m_drawReplayAllocator = &allocator;
    }
    // Put back afterwards, so a root drawn in the middle of another replay does not cut that one
    // off.
    DrawReplay* const outer = ctx.Replay();
    if (m_drawReplay != nullptr)
    {
        ctx.SetReplay(m_drawReplay);
        m_drawReplay->Begin(ctx);
    }
    if (m_size.x > 0.0f && m_size.y > 0.0f)
    {
        // The clip is in scaled units: a root of 1280 by 720 at scale 1.5 clips to 1920 by 1080. A
        // root without an area draws unclipped, since an empty clip would hide its children.
        ctx.PushClip(Rect(m_position.x, m_position.y, m_size.x * m_displayScale, m_size.y * m_displayScale));
        Draw(ctx);
        ctx.PopClip();
    }
    else
    {
        Draw(ctx);
    }
    if (m_drawReplay != nullptr)
        m_drawReplay->End(ctx);
    ctx.SetReplay(outer);
    // The recorders point into this root's members, so the context must not keep them past this
    // call.
    ctx.SetDamageRecorder(nullptr);
    ctx.SetRedrawRecorder(nullptr);

    m_lastDamageBounds = Rect();
    for (usize i = 0; i < m_lastDamage.Size(); ++i)
    {
        Rect const& r = m_lastDamage[i];
        // The first rectangle seeds the bounds, so the default one takes no part. Rectangles (10,
        // 10, 20, 20) and (50, 40, 10, 10) then give (10, 10, 50, 40).
        if (i == 0)
        {
            m_lastDamageBounds = r;
            continue;
        }
        float const left = std::fmin(m_lastDamageBounds.x, r.x);
        float const top = std::fmin(m_lastDamageBounds.y, r.y);
        float const right = std::fmax(m_lastDamageBounds.x + m_lastDamageBounds.width, r.x + r.width);
        float const bottom = std::fmax(m_lastDamageBounds.y + m_lastDamageBounds.height, r.y + r.height);
        m_lastDamageBounds = Rect(left, top, right - left, bottom - top);
    }

    vg::VGBatch const& after = ctx.VG().GetBatch();
    m_lastFrameStats.drawMs = SceneRootMilliseconds(watch.Elapsed());
    m_lastFrameStats.drawn = static_cast<u32>(ctx.NodesDrawn() - drawn);
    m_lastFrameStats.culled = static_cast<u32>(ctx.NodesCulled() - culled);
    m_lastFrameStats.vertices = static_cast<u32>(after.VertexCount() + after.m_boxVertices.Size() - vertices);
    m_lastFrameStats.commands = static_cast<u32>(after.CommandCount() - commands);
    m_frame += 1;
    // Publishing stored the number before this draw; the record now takes the number of the frame
    // just drawn.
    m_lastFrameStats.frame = m_frame;
    m_published = false;
}

// ---- Focus helpers ----

Node* SceneRoot::FocusInThisTree()
{
    Node* focus = m_dispatcher.GetFocusNode();
    return focus != nullptr && IsAncestorOrSelf(*focus) ? focus : this;
}

bool SceneRoot::EnterFromKeyboardIn(Node& node)
{
    // A hidden or disabled node rules out everything below it too.
    if (!node.IsVisible() || !node.IsTreeEnabled())
        return false;
    // A node without a parent is not asked itself, so starting at the root searches only what lies
    // below it.
    if (node.GetParent() != nullptr && node.EnterFromKeyboard())
        return true;
    for (u64 i = 0; i < node.ChildCount(); ++i)
        if (EnterFromKeyboardIn(*node.GetChildAt(i)))
            return true;
    return false;
}

Rect SceneRoot::InRootSpace(Node const& node) const
{
    // Goes from the node's space to world space and back into the root's, so the root's own scale
    // cancels out. All four corners are mapped because a rotation can make any of them the
    // extreme: 100 by 20 turned a quarter becomes 20 by 100.
    Transform2D const map = GetWorldTransform().GetInverse() * node.GetWorldTransform();
    core::Float2 const size = node.GetSize();
    core::Float2 const corners[4] = {map.Apply({0.0f, 0.0f}), map.Apply({size.x, 0.0f}), map.Apply({0.0f, size.y}),
                                     map.Apply({size.x, size.y})};
    float left = corners[0].x, top = corners[0].y, right = corners[0].x, bottom = corners[0].y;
    for (core::Float2 const& c : corners)
    {
        left = std::fmin(left, c.x);
        top = std::fmin(top, c.y);
        right = std::fmax(right, c.x);
        bottom = std::fmax(bottom, c.y);
    }
    return Rect(left, top, right - left, bottom - top);
}

} // namespace foundation::gui
