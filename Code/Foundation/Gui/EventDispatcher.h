#pragma once
// The event dispatcher of a GUI root: the input kind the user drove the root
// with last, what the pointer hovers, presses and captures, keyboard focus
// with its tab order, and the state it drops when a subtree leaves. The root
// owns one and the GUI context ticks it once per frame. Pointer routing,
// popups, tooltips, touch and drag arrive later; until then the root answers
// as without any of them open.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Event.h"
#include "Foundation/Gui/Keymap.h"
#include "Foundation/Gui/Reactive.h"

namespace foundation::gui
{

// Numbered as the player's own input kinds (input::InputKind).
enum class InputKind : core::u8
{
    Pointer = 0,
    Keyboard = 1,
    Pad = 2,
};

class DrawContext;
class EventDispatcher;

// The host's map between its roots and the screen, for drags that cross roots.
class IRootPlaces
{
public:
    virtual ~IRootPlaces() = default;
    // The dispatcher of the hosted root under the point, with the point in
    // that root's coordinates; null when none.
    virtual EventDispatcher* DispatcherAt(core::Float2 screenPoint, core::Float2& localPoint) = 0;
    // False when the dispatcher's root is not hosted.
    virtual bool ToScreen(EventDispatcher const& dispatcher, core::Float2 point, core::Float2& screenPoint) = 0;
};

class EventDispatcher
{
public:
    explicit EventDispatcher(Node* root);
    ~EventDispatcher();
    EventDispatcher(EventDispatcher const&) = delete;
    EventDispatcher& operator=(EventDispatcher const&) = delete;

    Node* GetRoot() const { return m_root; }

    // ---- Host services and callables ----
    void SetRootPlaces(IRootPlaces* places) { m_rootPlaces = places; }
    IRootPlaces* GetRootPlaces() const { return m_rootPlaces; }
    // Called whenever input reaches the dispatcher.
    void SetOnInput(core::Function<void()> onInput);
    void NoteInput();
    // Asked for each key press before normal key handling; true consumes it.
    void SetKeystrokeRouter(core::Function<bool(Keystroke const&)> router) { m_keystrokeRouter = std::move(router); }
    // The keystroke that frees a node capturing all keys.
    void SetCaptureRelease(Keystroke const& keystroke) { m_captureRelease = keystroke; }
    Keystroke const& GetCaptureRelease() const { return m_captureRelease; }

    // ---- Input kind ----
    InputKind GetInputKind() const { return m_inputKind; }
    bool IsUsingKeyboard() const { return m_inputKind != InputKind::Pointer; }
    InputKind ObserveInputKind() const;
    void SetInputKind(InputKind kind) { ApplyInputKind(kind); }
    void ApplyInputKind(InputKind kind);

    // ---- Queries ----
    float GetTime() const { return m_time; }
    Node* GetOverNode() const { return m_overNode; }
    Node* GetPointerCapture() const { return m_pointerCapture; }
    // Lays the root out first when dirty (at most 8 passes); null for a node
    // that is not live.
    Node* HitTest(core::Float2 point);
    Node* NodeAt(core::Float2 point) { return HitTest(point); }
    // Without modal popups only tree-inert nodes are not live.
    bool IsLive(Node const* node) const;
    bool IsInputLive(Node const* node) const { return IsLive(node); }
    Node* GetFocusScopeRoot() const { return m_root; }
    bool IsHoldingDirection() const { return m_holdingDirection; }
    bool AreMnemonicsShown() const { return m_mnemonicsAlwaysShown; }

    // ---- Pointer capture ----
    // The node that had the capture gets a routed capture-lost event.
    void CapturePointer(Node& node);

    // ---- Popups (none open yet) ----
    void PlacePopups() const {}
    void DrawPopups(DrawContext&) {}
    void CloseLightPopups(PopupCloseReason) {}
    bool CloseTopAutoPopup(PopupCloseReason) { return false; }
    bool HasTopAutoPopup() const { return false; }

    // ---- Focus ----
    // Null clears focus; a tree-inert node or one outside the root is refused.
    void SetFocusNode(Node* node);
    Node* GetFocusNode() const { return m_focusNode; }
    // Registers the focus with the current reactive observer.
    Node* ObserveFocus() const;
    // Focus asked for during a style pass, granted after it.
    void RequestFocusAfterStyle(Node* node) { m_pendingFocus = node; }
    void GrantPendingFocus();
    // Tab focusable and tree-enabled nodes: positive tab indexes first in
    // ascending order, then index 0 in tree order; negative ones left out.
    Array<Node*> TabStops() const;
    static void CollectTabStops(Node* node, Array<Node*>& out);
    static bool IsNavigable(Node const& node);

    // ---- Life of the tree ----
    // Drops hover, press, capture and focus inside a leaving subtree.
    void NotifySubtreeRemoved(Node& node);
    // Clears the state of the path from the first entry inside `node` on and
    // cuts the path there.
    static void PrunePath(Array<Node*>& path, Node& node, bool hovered);
    // Drops what this dispatcher holds of another root's dispatcher.
    void ForgetRoot(EventDispatcher const& other);
    // Time-driven work once per frame.
    void Tick(float seconds);

private:
    void ApplyFocus(Node* node);

    Node* m_root;
    IRootPlaces* m_rootPlaces = nullptr;
    core::Function<void()> m_onInput;
    float m_time = 0.0f;

    InputKind m_inputKind = InputKind::Keyboard;
    Observable m_inputKindObservable;
    bool m_keyboardCue = false;

    Node* m_overNode = nullptr;
    // Root first, the over node last.
    Array<Node*> m_hoverPath;
    Node* m_pressNode = nullptr;
    // The pressed node first.
    Array<Node*> m_pressPath;
    Node* m_pointerCapture = nullptr;

    core::Function<bool(Keystroke const&)> m_keystrokeRouter;
    Keystroke m_captureRelease{52, KeyModifier::Shift, false};
    bool m_mnemonicsAlwaysShown = false;

    Node* m_focusNode = nullptr;
    Node* m_pendingFocus = nullptr;
    bool m_applyingFocus = false;
    bool m_focusRequested = false;
    core::RefPtr<Node> m_requestedFocus;
    // The requested node itself: nodes made without a count cannot be held.
    Node* m_requestedNode = nullptr;
    core::RefPtr<Node> m_focusKeeper;
    Observable m_focusObservable;
    bool m_holdingDirection = false;
};

} // namespace foundation::gui
