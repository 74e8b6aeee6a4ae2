// Which GUI root takes the shell's input each frame, and what the game's
// action maps must then ignore.
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Gui/GuiTouchGuide.h"
#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputSource.h"
#include "Foundation/Shell/Input.h"

namespace engine::gui
{

namespace
{

// The pointer at a point of the root's space; everything else is the inner mouse's.
class PanelMouse final : public foundation::shell::IMouse
{
public:
    PanelMouse(foundation::shell::IMouse& inner, core::Float2 point) : m_inner(&inner), m_point(point) {}

    float X() const override { return m_point.x; }
    float Y() const override { return m_point.y; }
    float GlobalX() const override { return m_inner->GlobalX(); }
    float GlobalY() const override { return m_inner->GlobalY(); }
    // Movement and scroll are passed on unscaled, so they stay in the inner mouse's units even
    // where X and Y are in those of the root.
    float DeltaX() const override { return m_inner->DeltaX(); }
    float DeltaY() const override { return m_inner->DeltaY(); }
    float ScrollX() const override { return m_inner->ScrollX(); }
    float ScrollY() const override { return m_inner->ScrollY(); }
    bool IsButtonDown(foundation::shell::MouseButton button) const override { return m_inner->IsButtonDown(button); }
    bool IsButtonPressed(foundation::shell::MouseButton button) const override
    {
        return m_inner->IsButtonPressed(button);
    }
    bool IsButtonReleased(foundation::shell::MouseButton button) const override
    {
        return m_inner->IsButtonReleased(button);
    }
    bool RelativeMode() const override { return m_inner->RelativeMode(); }
    void SetRelativeMode(bool on) override { m_inner->SetRelativeMode(on); }
    bool CursorVisible() const override { return m_inner->CursorVisible(); }
    void SetCursorVisible(bool visible) override { m_inner->SetCursorVisible(visible); }
    void SetCursor(foundation::shell::CursorType type) override { m_inner->SetCursor(type); }
    void SetGlobalCapture(bool on) override { m_inner->SetGlobalCapture(on); }

private:
    foundation::shell::IMouse* m_inner;
    core::Float2 m_point;
};

// Far outside a root of realistic size, so a move to it leaves nothing under the pointer.
constexpr core::Float2 kPointerGone{-1000000.0f, -1000000.0f};

} // namespace

core::UniquePtr<fgui::GuiInputBridge> GuiSubsystem::MakeBridge(fgui::SceneRoot& root)
{
    core::UniquePtr<fgui::GuiInputBridge> bridge =
        core::MakeUnique<fgui::GuiInputBridge>(m_allocator, root.GetEventDispatcher());
    bridge->SetInputKindTracker(InputKinds());
    bridge->SetTextInputTarget(m_textInputTarget);
    return bridge;
}

fgui::GuiInputBridge* GuiSubsystem::BridgeOf(fgui::SceneRoot const* root)
{
    // TierOfRoot takes null and answers null, so the null test can follow it. That test must still
    // come before the loop, where an empty tier root would compare equal to null.
    if (ScreenTier* const tier = TierOfRoot(root))
        return tier->bridge.Get();
    if (root == nullptr)
        return nullptr;
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
        if (tier->root.Get() == root)
            return tier->bridge.Get();
    TextureRoot* const texture = TextureRootOf(root);
    return texture != nullptr ? texture->bridge.Get() : nullptr;
}

GuiSubsystem::ScreenTier* GuiSubsystem::TierOfRoot(fgui::SceneRoot const* root)
{
    if (root == nullptr)
        return nullptr;
    if (m_defaultTier.root.Get() == root)
        return &m_defaultTier;
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->root.Get() == root)
            return tier.Get();
    return nullptr;
}

// Finds the screen tier of the run that owns the scene the input is bound to: bound key to scene
// tier, scene to run, run to run tier. Any step that fails gives the default tier, so the result
// is never null.
GuiSubsystem::ScreenTier* GuiSubsystem::InputTier()
{
    if (!m_runScreens || m_input == nullptr || m_input->BoundSceneKey() == nullptr)
        return &m_defaultTier;
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
        if (static_cast<void const*>(tier->scene) == m_input->BoundSceneKey())
        {
            ScreenTier* const run = FindRunTier(tier->scene->Run());
            return run != nullptr ? run : &m_defaultTier;
        }
    return &m_defaultTier;
}

// Candidates are tried in a fixed order and the first match wins: a live overlay, the input tier
// under the pointer, scene tiers under it, then a world panel. With nothing hit, keyboard and
// gamepad still need a root: the tier if it shows a screen, else the first reachable scene tier
// with content, else the tier again. The point returned is in the chosen root's space; local marks
// that this may differ from the window's.
GuiSubsystem::InputPick GuiSubsystem::PickInputRoot(bool pointer, core::Float2 point, bool relative)
{
    InputPick pick;
    if (!m_defaultTier.root)
        return pick;
    // One displayed, hit-testable overlay is enough to take everything, wherever the pointer is: a
    // click beside it or a key press still goes to the default tier.
    if (m_overlays)
        for (core::u64 i = 0; i < m_overlays->ChildCount(); ++i)
        {
            fgui::Node const* const child = m_overlays->GetChildAt(i);
            if (child != nullptr && child->IsDisplayed() && child->IsHitTestVisible())
            {
                pick.root = m_defaultTier.root.Get();
                pick.point = ScreenPointerPoint(m_defaultTier, point);
                pick.local = m_defaultTier.HasResolution();
                return pick;
            }
        }
    ScreenTier* const tier = InputTier();
    pick.root = tier->root.Get();
    pick.point = ScreenPointerPoint(*tier, point);
    pick.local = tier->HasResolution();
    if (pointer)
    {
        if (pick.root->GetEventDispatcher()->IsPointerOver(pick.point))
            return pick;
        for (core::UniquePtr<SceneTier>& scene : m_sceneTiers)
            if (InputReaches(*scene) && scene->root->GetEventDispatcher()->IsPointerOver(point))
                return InputPick{scene->root.Get(), point, false, false};
        InputPick const panel = PanelUnderPointer(point, relative);
        if (panel.root != nullptr)
            return panel;
    }
    if (tier->screens && tier->screens->Count() > 0)
        return pick;
    for (core::UniquePtr<SceneTier>& scene : m_sceneTiers)
        if (InputReaches(*scene) && HasContent(*scene))
            return InputPick{scene->root.Get(), point, false, false};
    return pick;
}

// One frame of input: find the pointer, pick the root, feed it devices and then events, and last
// tell the action maps what the GUI has taken. The order matters, as the masks are set from what
// the dispatcher reports after the events.
void GuiSubsystem::PumpInput()
{
    // Cleared before the early return, so a frame without an input subsystem or a default root
    // does not keep last frame's answers.
    m_pointerOverGui = false;
    m_backUnhandled = false;
    if (m_input == nullptr || !m_defaultTier.root)
        return;
    foundation::input::IInputSourceProvider& source = m_input->ActiveSource();
    foundation::shell::IMouse* const mouse = source.Mouse();
    foundation::shell::ITouch* const touch = source.Touch();

    bool touching = false;
    core::Float2 point;
    if (touch != nullptr && touch->TouchCount() > 0)
    {
        touching = true;
        foundation::shell::TouchPoint first;
        if (touch->GetTouchPoint(0, first))
            point = core::Float2(first.x, first.y);
    }
    else if (mouse != nullptr)
        point = core::Float2(mouse->X(), mouse->Y());

    core::Span<foundation::shell::InputEvent const> const events = source.Events();
    // Once set, this stays set here. The events are searched as well as the touch count because a
    // tap that starts and ends between two frames leaves a count of 0, yet its TouchDown is still
    // in the list.
    if (!m_touchSeen)
    {
        m_touchSeen = touching;
        for (foundation::shell::InputEvent const& event : events)
            if (event.kind == foundation::shell::InputEventKind::TouchDown)
                m_touchSeen = true;
    }

    if (m_touchGuide)
        m_touchGuide->Update(*m_input, m_touchSeen);

    bool const pointer = mouse != nullptr || touching;
    bool const relative = mouse != nullptr && mouse->RelativeMode();
    bool const pressed = touching || (mouse != nullptr && (mouse->IsButtonDown(foundation::shell::MouseButton::Left) ||
                                                           mouse->IsButtonDown(foundation::shell::MouseButton::Right) ||
                                                           mouse->IsButtonDown(foundation::shell::MouseButton::Middle)));
    InputPick pick = PickInputRoot(pointer, point, relative);

    // A press stays with the root it started on until it ends.
    if (pressed && m_pressRoot != nullptr && m_pressRoot != pick.root)
    {
        // A press that began on a panel is held at the last point seen on one, since the pointer
        // may no longer hit it: pressed at (100, 40) and dragged onto the HUD, the panel goes on
        // receiving (100, 40).
        if (TextureRootOf(m_pressRoot) != nullptr)
            pick = InputPick{m_pressRoot, m_lastPanelPoint, true, true};
        else if (ScreenTier* const tier = TierOfRoot(m_pressRoot))
            pick = InputPick{m_pressRoot, ScreenPointerPoint(*tier, point), tier->HasResolution(), false};
        else
            pick = InputPick{m_pressRoot, point, false, false};
    }
    if (pick.panel)
        m_lastPanelPoint = pick.point;

    // The root that loses the input gets a final move far away, or its last hovered widget would
    // stay highlighted.
    if (m_inputRoot != nullptr && m_inputRoot != pick.root && pointer)
        m_inputRoot->GetEventDispatcher()->InjectMouseMove(kPointerGone, 0);
    m_inputRoot = pick.root;

    fgui::GuiInputBridge* const bridge = BridgeOf(pick.root);
    if (bridge == nullptr)
        return;
    fgui::EventDispatcher& dispatcher = *pick.root->GetEventDispatcher();
    if (pressed && m_pressRoot == nullptr)
    {
        m_pressRoot = pick.root;
        m_pressOverGui = pick.panel || dispatcher.IsPointerOver(pick.point);
    }

    // The point is in the root's own units, so the mouse is wrapped to report it in place of the
    // window position.
    if (pick.local)
    {
        if (mouse != nullptr)
        {
            PanelMouse panelMouse(*mouse, pick.point);
            bridge->PumpDevices(&panelMouse, nullptr, source.Keyboard());
        }
        else
            bridge->PumpDevices(nullptr, nullptr, source.Keyboard());
    }
    else
        bridge->PumpDevices(mouse, touch, source.Keyboard());

    bool backCame = false;
    bool backHandled = false;
    using foundation::shell::InputEventKind;
    for (foundation::shell::InputEvent const& event : events)
    {
        switch (event.kind)
        {
        case InputEventKind::KeyDown:
        {
            bool const handled = bridge->Dispatch(event);
            if (event.key == foundation::shell::KeyCode::Back)
            {
                backCame = true;
                backHandled = backHandled || handled;
            }
            break;
        }
        case InputEventKind::KeyUp:
        case InputEventKind::TextInput:
        case InputEventKind::GamepadButtonDown:
        case InputEventKind::GamepadButtonUp:
        case InputEventKind::GamepadAxisMotion:
        case InputEventKind::TextEditing: bridge->Dispatch(event); break;
        default: break;
        }
    }
    bool const backPending = backCame && !backHandled;
    bridge->SyncInputKind();

    // While a button or finger is down, the answer is the one from where the press began: a camera
    // drag started in the world and passing over a button does not become a GUI hit. The reset of
    // m_pressOverGui has to follow this line.
    if (pointer)
        m_pointerOverGui = pressed ? m_pressOverGui : (pick.panel || dispatcher.IsPointerOver(pick.point));
    m_wantsTextInput = dispatcher.WantsTextInput();
    if (!pressed)
    {
        m_pressRoot = nullptr;
        m_pressOverGui = false;
    }

    bool backBound = false;
    bool const wantsText = m_wantsTextInput;
    bool const overGui = m_pointerOverGui;
    m_input->ForEachActionRuntime(
        [&](foundation::input::ActionRuntime& runtime)
        {
            foundation::input::ConsumptionMask const old = runtime.GetConsumptionMask();
            // Bits are only added: a mask with pointer already set keeps it even when the pointer
            // is off the GUI.
            runtime.SetConsumptionMask(foundation::input::ConsumptionMask{old.pointer || overGui, old.keyboard || wantsText});
            if (!backBound)
                backBound = runtime.IsKeyBound(foundation::shell::KeyCode::Back);
        });
    // With Back pressed, no widget handling it and no action map binding it, this is true. If one
    // map binds the key it is false, as the press is then left to that map.
    m_backUnhandled = backPending && !backBound;
}

} // namespace engine::gui
