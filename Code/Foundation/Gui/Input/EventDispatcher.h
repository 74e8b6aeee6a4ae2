#pragma once
// The event dispatcher of a GUI root: the input hub that turns the host's
// pointer and key input into routed events, with the per-root interaction
// state (hover and press paths, capture, clicks, popups, keyboard focus and
// navigation). The root owns one and the GUI context ticks it once per frame.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Input/Navigation.h"
#include "Foundation/Gui/Input/Popup.h"
#include "Foundation/Gui/Nodes/Reactive.h"

namespace foundation::gui
{

// Numbered as the player's own input kinds (input::InputKind).
enum class InputKind : core::u8
{
    Pointer = 0,
    Keyboard = 1,
    Pad = 2,
};

class DragLayer;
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

// The host's clipboard; text editors fetch it from the dispatcher.
class IClipboard
{
public:
    virtual ~IClipboard() = default;
    virtual bool HasText() const = 0;
    virtual core::String GetText() const = 0;
    virtual void SetText(core::StringView text) = 0;
};

class EventDispatcher
{
public:
    struct Finger
    {
        u64 id = 0;
        core::Float2 start{0.0f, 0.0f};
        core::Float2 current{0.0f, 0.0f};
    };

    struct PanSample
    {
        f64 time = 0.0;
        core::Float2 position{0.0f, 0.0f};
    };

    explicit EventDispatcher(Node* root);
    ~EventDispatcher();
    EventDispatcher(EventDispatcher const&) = delete;
    EventDispatcher& operator=(EventDispatcher const&) = delete;

    Node* GetRoot() const { return m_root; }

    // ---- Host services and callables ----
    void SetClipboard(IClipboard* clipboard) { m_clipboard = clipboard; }
    IClipboard* GetClipboard() const { return m_clipboard; }
    void SetRootPlaces(IRootPlaces* places) { m_rootPlaces = places; }
    IRootPlaces* GetRootPlaces() const { return m_rootPlaces; }
    // Called at every press and key down.
    void SetOnInput(core::Function<void()> onInput);
    void NoteInput();
    // Asked for each key press no node handled; true consumes it.
    void SetKeystrokeRouter(core::Function<bool(Keystroke const&)> router) { m_keystrokeRouter = std::move(router); }
    // The keystroke that frees a node capturing all keys.
    void SetCaptureRelease(Keystroke const& keystroke) { m_captureRelease = keystroke; }
    Keystroke const& GetCaptureRelease() const { return m_captureRelease; }
    // Windows ask it before opening as a modal popup.
    void SetModalInterceptor(core::Function<bool(Node&)> interceptor);
    core::Function<bool(Node&)> TakeModalInterceptor();
    bool AllowsModal(Node& node);

    // ---- Input kind ----
    InputKind GetInputKind() const { return m_inputKind; }
    bool IsUsingKeyboard() const { return m_inputKind != InputKind::Pointer; }
    InputKind ObserveInputKind() const;
    void SetInputKind(InputKind kind) { ApplyInputKind(kind); }
    void ApplyInputKind(InputKind kind);
    // Pointer becomes keyboard; the keyboard cue and focus ring show.
    void UseKeyboard();
    bool IsKeyboardCueShown() const { return m_keyboardCue; }

    // ---- Queries ----
    float GetTime() const { return static_cast<float>(m_time); }
    Node* GetOverNode() const { return m_overNode; }
    core::Float2 GetMousePosition() const { return m_mousePosition; }
    Node* GetPointerCapture() const { return m_pointerCapture; }
    Node* GetPressNode() const { return m_pressNode; }
    // Root first, the over node last.
    core::Span<Node* const> GetHoverPath() const { return core::Span<Node* const>(m_hoverPath.Data(), m_hoverPath.Size()); }
    // The pressed node first.
    core::Span<Node* const> GetPressPath() const { return core::Span<Node* const>(m_pressPath.Data(), m_pressPath.Size()); }
    // Lays the root out first (at most 8 passes) and places the popups; null
    // for a node that is not live.
    Node* HitTest(core::Float2 point);
    Node* NodeAt(core::Float2 point) { return HitTest(point); }
    // Whether the GUI wants the pointer at the point.
    bool IsPointerOver(core::Float2 point);
    core::Float2 RootPoint(core::Float2 point) const;
    // Under a modal popup only it, the popups above it and their subtrees are.
    bool IsLive(Node const* node) const;
    bool IsInputLive(Node const* node) const { return IsLive(node); }
    Cursor GetCursor() const;
    bool IsHoldingDirection() const { return m_holdingDirection; }
    bool AreMnemonicsShown() const { return m_altHeld || m_mnemonicsAlwaysShown; }

    // ---- Pointer ----
    bool InjectMouseMove(core::Float2 position, u32 modifiers);
    bool InjectMouseDown(core::Float2 position, MouseButton button, u32 modifiers);
    bool InjectMouseUp(core::Float2 position, MouseButton button, u32 modifiers);
    bool InjectMouseWheel(core::Float2 position, core::Float2 delta, u32 modifiers);
    // The keyboard's context-menu request.
    bool InjectContextMenu();
    bool PointerMove(core::Float2 position, PointerType type, u64 pointerId, u32 modifiers);
    bool PointerDown(core::Float2 position, MouseButton button, u32 modifiers, PointerType type, u64 pointerId);
    bool PointerUp(core::Float2 position, MouseButton button, u32 modifiers, PointerType type, u64 pointerId);
    // Null clears the hover.
    void UpdateHoverPath(Node* node, core::Float2 position);
    void CancelPointer();
    // The previous holder gets a capture-lost event; the new one nothing.
    void CapturePointer(Node& node);
    void ReleasePointer(Node& node);
    void SendCaptureLost(Node& node);
    // The current press gives no "click".
    void SuppressClick() { m_clickSuppressed = true; }
    // The node or an ancestor below the root takes the pointer.
    bool IsPointerTaken(Node* node) const;
    u32 GetClickCount() const { return m_clickCount; }

    // ---- Popups ----
    void OpenPopup(Node& owner, Node& popup, PopupOptions options);
    bool ClosePopup(Node& popup, PopupCloseReason reason);
    void ClosePopupAt(u64 index, PopupCloseReason reason);
    // For a popup whose subtree leaves: no toggle event, no re-homing.
    void DropPopupAt(u64 index, PopupCloseReason reason, Node const* removed);
    void CloseAllPopups(PopupCloseReason reason);
    // From the top down to the first manual popup.
    void CloseLightPopups(PopupCloseReason reason);
    bool CloseTopAutoPopup(PopupCloseReason reason);
    void ClosePopupsOfKind(PopupKind kind, PopupCloseReason reason);
    bool IsPopupOpen(Node const& popup) const { return FindPopup(popup) >= 0; }
    i32 FindPopup(Node const& popup) const;
    u64 PopupCount() const { return m_popups.Size(); }
    Node* PopupAt(u64 index) const { return index < m_popups.Size() ? m_popups[index].popup.Get() : nullptr; }
    PopupOptions const* PopupOptionsAt(u64 index) const
    {
        return index < m_popups.Size() ? &m_popups[index].options : nullptr;
    }
    Node* TopPopup() const { return m_popups.IsEmpty() ? nullptr : m_popups.Back().popup.Get(); }
    i32 TopAutoPopup() const;
    bool HasTopAutoPopup() const { return TopAutoPopup() >= 0; }
    i32 TopModal() const;
    void SetPopupSize(Node& popup, core::Float2 size);
    bool SetPopupAnchorRect(Node const& popup, Rect const& rect);
    // Runs at every layout, draw and hit test, so popups follow their anchors.
    void PlacePopups() const;
    void DrawPopups(DrawContext& ctx);
    Node* FindInPopups(core::Float2 point) const;
    void SettleLeavingPopups();
    u64 LeavingPopupCount() const { return m_leavingPopups.Size(); }

    // ---- Touch ----
    bool InjectTouchDown(u64 finger, core::Float2 position);
    bool InjectTouchMove(u64 finger, core::Float2 position);
    bool InjectTouchUp(u64 finger, core::Float2 position);
    bool InjectTouchCancel(u64 finger);
    // Stored as 0,0 while the focus node captures all keys.
    void SetScrollStick(core::Float2 value);
    core::Float2 GetScrollStick() const { return m_scrollStick; }
    core::Span<Finger const> GetFingers() const { return core::Span<Finger const>(m_fingers.Data(), m_fingers.Size()); }
    int FindFinger(u64 finger) const;
    bool IsTouchActive() const { return m_touchActive; }
    bool IsPanning() const { return m_panning; }
    void AddPanSample(core::Float2 position);
    // Root units per second over the last 0.1 s of the touch.
    core::Float2 PanVelocity() const;
    float Dips(float value) const { return value * PixelScale(); }
    // The first scroll container from the press's node upward that scrolls
    // along the delta's axis, when the touch actions allow that axis.
    Node* PanScrollerFor(core::Float2 delta);
    static core::Float2 InNodeUnits(Node const& node, core::Float2 point, core::Float2 delta);
    // The host's pinch: "gesturestart", "gesturechange" with the step's scale,
    // "gestureend" or "gesturecancel".
    bool InjectPinch(EventType type, float scale);
    bool IsGesturing() const { return m_gesturing; }
    // Whether the latest gesture came from touch with this finger.
    bool IsGestureFinger(u64 finger) const;
    // Two fingers over a common node whose touch actions leave pinching to us.
    bool BeginGesture();
    void MoveGesture();
    void EndGesture(EventType type);
    void CancelGesture();
    void RouteGesture(EventType type, float scaleStep, float rotationStep, core::Float2 translationStep);
    core::Float2 GestureFocus() const;
    // A touch held still: arms a drag or sends "contextmenu".
    void LongPress();
    void ScrollByStick(float dt);

    // ---- Tooltips ----
    // Negative delays store 0.
    void SetTooltipDelay(float seconds) { m_tooltipDelay = seconds > 0.0f ? seconds : 0.0f; }
    float GetTooltipDelay() const { return m_tooltipDelay; }
    void SetKeyboardTooltips(bool on) { m_keyboardTooltips = on; }
    bool HasKeyboardTooltips() const { return m_keyboardTooltips; }
    // The content while it is on the popup stack, else null.
    Node* GetShownTooltip() const;
    void UpdateTooltip(float dt);
    // `point` is in root space; `keyboard` anchors to the node's box.
    void ShowTooltip(Node& node, core::Float2 point, bool keyboard);
    void HideTooltip();
    // The first node from `node` upward with tooltip text.
    static Node* TooltipProvider(Node* node);

    // ---- Drag and drop ----
    // From the source at the last pointer position.
    void StartDrag(Node& source, DragRequest request);
    void BeginDrag(Node& source, DragRequest request, core::Float2 point);
    // Offers the press's drag to the pressed node and its ancestors.
    bool TryDrag(core::Float2 point, u32 modifiers, PointerType type);
    // Whether the node or an ancestor would drag from the current press.
    bool HasDragSource(Node* node);
    // The keyboard drag from the focused node.
    bool PickDrag();
    void QueryDrop(core::Float2 point);
    void QueryAtFocus();
    void RequeryDrag();
    void Drop();
    void FinishDrag(DropEffect effect, Node* target, bool cancelled);
    void CancelDrag();
    void TickDrag(float dt);
    // A one-shot drag of "files"; true when a target or the callable took it.
    bool InjectFileDrop(core::Float2 point, Array<core::String> const& paths);
    void SetOnFileDrop(core::Function<bool(Array<core::String> const&, core::Float2)> onFileDrop);
    void SetDragThreshold(float dips) { m_dragThreshold = dips > 0.0f ? dips : 0.0f; }
    float GetDragThreshold() const { return m_dragThreshold; }
    void SetDragScrollBand(float band, float speed);
    void SetDragHoverOpenDelay(float seconds) { m_dragHoverOpenDelay = seconds > 0.0f ? seconds : 0.0f; }
    bool IsDragging() const { return m_dragging; }
    bool IsKeyboardDrag() const { return m_dragging && m_keyboardDrag; }
    Node* GetDragSource() const { return m_dragSource; }
    Node* GetDropTarget() const { return m_dropTarget; }
    Node* GetDragPreview() const;
    Node* GetDropHint() const;
    DragLayer* GetDragLayer() const;
    DragPayload const& GetDragPayload() const { return m_dragPayload; }
    DropEffect GetDropEffect() const { return m_dropEffect; }
    core::StringView GetDropReason() const { return m_dropReason; }
    EventDispatcher* GetDragOver() const { return m_dragging && !m_dragOutside ? m_dragOver : nullptr; }
    bool IsDragOutside() const { return m_dragOutside; }
    // In the coordinates of the root under the drag.
    core::Float2 DragRootPoint() const;
    core::Float2 FocusPoint() const;
    DropEffect PreferredEffect() const;
    static DropEffect PreferredEffectFor(u32 modifiers, u8 allowedEffects);
    void LocateDrag(core::Float2 point);
    void MoveDragLayerTo(EventDispatcher& to);
    void SetDropTarget(Node* target, DropQuery const& query);
    void ShowDropState(core::StringView reason, bool refused, core::Float2 point);
    void NoteDragRest(Node* node);

    // ---- Keys ----
    // The focus node, else the root; the focus scope root when not live.
    Node* KeyTarget() const;
    // Routes a key event to the key target after settling the layout.
    bool RouteKey(EventType type, u32 key, u32 modifiers);
    bool InjectKeyDown(u32 key, u32 modifiers);
    // Also the pad's east button, as Escape.
    bool KeyDownFrom(InputKind kind, u32 key, u32 modifiers);
    bool InjectKeyUp(u32 key, u32 modifiers);
    bool InjectText(core::StringView text);
    bool InjectComposition(core::StringView text, int cursor);
    // On the button's release.
    void InjectPadButton(PadButton button);
    // The focus node's activation, or the drop of a keyboard drag.
    bool Activate();
    // For the host's text input and its input-method window.
    bool WantsTextInput() const;
    bool IsTextInputSecret() const;
    bool GetTextInputArea(Rect& area, float& caret) const;
    bool PadCaptured() const;
    // The next key press (or a lone modifier's release, or a pad button) goes
    // to `onKey`; a plain Escape cancels unless `captureEscape`.
    void CaptureNextKey(core::Function<void(Keystroke const&)> onKey, core::Function<void()> onCancel,
                        bool captureEscape);
    void CancelKeyCapture();
    bool IsCapturingKey() const { return m_capturingKey; }
    void TakeCapturedKey(Keystroke const& keystroke);
    void SetMnemonicsAlwaysShown(bool shown);
    void SetAltHeld(bool held);
    void RedrawMnemonics();
    bool ActivateMnemonic(char32_t ch);
    static char32_t MnemonicOfKey(KeyCode key);

    // ---- Focus ----
    // Null clears focus; a tree-inert node or one outside the root is refused.
    void SetFocusNode(Node* node);
    Node* GetFocusNode() const { return m_focusNode; }
    // Registers the focus with the current reactive observer.
    Node* ObserveFocus() const;
    void DropHiddenFocus();
    // Focus asked for before styles exist, granted after the style pass.
    void RequestFocusAfterStyle(Node* node) { m_pendingFocus = node; }
    Node* GetPendingFocus() const { return m_pendingFocus; }
    void GrantPendingFocus();
    // The topmost focus-taking or modal popup, else the root.
    Node* FocusScopeRoot() const;
    Node* GetFocusScopeRoot() const { return FocusScopeRoot(); }
    // Focus groups count once; positive tab indexes first in ascending
    // order, then index 0 in tree order; negative ones left out.
    Array<Node*> TabStops() const;
    // Tab focusable, tree-enabled, not tree-inert nodes in document order.
    static void CollectTabStops(Node* node, Array<Node*>& out);
    static Node* OutermostFocusGroup(Node* node, Node* stop);
    static bool IsInSubtree(Node const* node, Node const* root);
    static bool IsNavigable(Node const& node) { return IsNavigableNode(node); }
    bool MoveTabFocus(int step);
    bool FocusNext();
    bool FocusPrevious();
    bool MoveFocus(NavDirection direction);
    void PressDirection(NavDirection direction);
    void StepDirection(NavDirection direction);
    void ReleaseDirection(NavDirection direction);
    NavTrace const& GetLastNavigation() const { return m_lastNavigation; }

    // ---- Life of the tree ----
    // Drops popups, hover, press, capture and focus inside a leaving subtree.
    void NotifySubtreeRemoved(Node& node);
    // Clears the state of the path from the first entry inside `node` on and
    // cuts the path there.
    static void PrunePath(Array<Node*>& path, Node& node, bool hovered);
    // Drops what this dispatcher holds of another root's dispatcher.
    void ForgetRoot(EventDispatcher const& other);
    // Time-driven work once per frame.
    void Tick(float seconds);

private:
    void SetDragOver(EventDispatcher* over);
    void SetDragLayerHost(EventDispatcher* host);
    // Registers this drag with the other dispatcher while it is over it or
    // holds its layer.
    void VisitFor(EventDispatcher* other);
    // Drop-target and rest pointers of this drag that lie in a leaving subtree
    // of the root it is over.
    void ForgetDragNodes(Node& node);
    Node* WalkDropQuery(Node* start, DropQuery& query, core::Float2 point);
    void ApplyFocus(Node* node);
    void SetPressPath(Node* node);
    void ClearPressPath();
    u32 CountClick(core::Float2 position, MouseButton button, PointerType type);
    static Node* CommonAncestor(Node* a, Node* b);
    Node* PointerTarget(Node* hit) const;
    bool DismissOutside(Node* pressed);
    f32 PixelScale() const;
    void Demote(Node& node, PopupEntry const& entry);
    void RestoreFocus(PopupEntry const& entry, Node const* excluded);
    void PutHome(Node& node, Node::ElementRef const& home, u64 homeIndex);
    void DrawPopupNode(DrawContext& ctx, Node& node, bool modal);

    // ---- Spine ----
    Node* m_root;
    IClipboard* m_clipboard = nullptr;
    IRootPlaces* m_rootPlaces = nullptr;
    core::Function<bool(Node&)> m_modalInterceptor;
    core::Function<void()> m_onInput;
    // Summed in double: a float sum stops taking 60 Hz frames after about six
    // days; the stated float is what GetTime reads.
    f64 m_time = 0.0;

    // ---- Input kind ----
    InputKind m_inputKind = InputKind::Keyboard;
    Observable m_inputKindObservable;
    bool m_keyboardCue = false;

    // ---- Pointer ----
    Node* m_overNode = nullptr;
    // Root first, the over node last.
    Array<Node*> m_hoverPath;
    Node* m_pressNode = nullptr;
    // The pressed node first.
    Array<Node*> m_pressPath;
    Node* m_pointerCapture = nullptr;
    core::Float2 m_mousePosition{0.0f, 0.0f};
    core::Float2 m_pressPosition{0.0f, 0.0f};
    f64 m_lastPressTime = -1000.0;
    core::Float2 m_lastPressPosition{0.0f, 0.0f};
    MouseButton m_lastPressButton = MouseButton::Left;
    u32 m_clickCount = 0;
    bool m_clickSuppressed = false;
    bool m_swallowPointerUp = false;
    bool m_dragOffered = true;

    // ---- Touch and gestures ----
    Array<Finger> m_fingers;
    bool m_touchActive = false;
    u64 m_touchFinger = 0;
    bool m_tapPending = false;
    // Hold clocks sum float frame steps in double, where the sums stay exact:
    // in float their rounding put the long press or repeat a frame late.
    f64 m_holdTime = 0.0;
    bool m_touchDragArmed = false;
    PanSample m_panSamples[8];
    u64 m_panSampleCount = 0;
    bool m_panning = false;
    Node* m_panScroller = nullptr;
    core::Float2 m_panLastPoint{0.0f, 0.0f};
    core::Float2 m_scrollStick{0.0f, 0.0f};
    bool m_gesturing = false;
    core::RefPtr<Node> m_gestureTarget;
    u64 m_gestureFingerA = 0;
    u64 m_gestureFingerB = 0;
    PointerType m_gesturePointer = PointerType::Touch;
    f32 m_gestureStartDistance = 1.0f;
    f32 m_gestureLastAngle = 0.0f;
    core::Float2 m_gestureStartCentre{0.0f, 0.0f};
    f32 m_gestureScale = 1.0f;
    f32 m_gestureRotation = 0.0f;
    core::Float2 m_gestureTranslation{0.0f, 0.0f};

    // ---- Tooltips ----
    Node* m_tooltipTarget = nullptr;
    core::RefPtr<Node> m_tooltipContent;
    core::String m_tooltipText;
    // Waits sum float frame steps in double, as the hold clocks do.
    f64 m_tooltipWait = 0.0;
    f32 m_tooltipDelay = 0.5f;
    f64 m_lastTooltipHide = -1000.0;
    bool m_tooltipSuppressed = false;
    bool m_tooltipInteractive = false;
    f32 m_tooltipGrace = 0.0f;
    bool m_keyboardTooltips = true;

    // ---- Popups ----
    // Bottom first.
    Array<PopupEntry> m_popups;
    Array<LeavingPopup> m_leavingPopups;

    // ---- Drag and drop ----
    bool m_dragging = false;
    bool m_keyboardDrag = false;
    bool m_dropRefused = false;
    bool m_dragHoverOpened = false;
    // Set while the target handles the drop: a source it moves within the
    // tree stays the source and hears the end.
    bool m_dropping = false;
    bool m_dragOutside = false;
    bool m_dragHasScreenPoint = false;
    f32 m_dragThreshold = 6.0f;
    u32 m_dragModifiers = 0;
    DropEffect m_dropEffect = DropEffect::None;
    u32 m_dropPlace = 0;
    core::String m_dropReason;
    core::Float2 m_previewOffset{0.0f, 0.0f};
    core::Float2 m_dragOverPoint{0.0f, 0.0f};
    core::Float2 m_dragScreenPoint{0.0f, 0.0f};
    core::RefPtr<DragLayer> m_dragLayer;
    core::RefPtr<Node> m_dragPreview;
    core::RefPtr<Node> m_dropHint;
    core::Function<void(core::Float2)> m_onDragMove;
    core::Function<bool(Array<core::String> const&, core::Float2)> m_onFileDrop;
    f32 m_dragScrollBand = 24.0f;
    f32 m_dragScrollSpeed = 900.0f;
    f32 m_dragHoverOpenDelay = 0.6f;
    Node* m_dragRestNode = nullptr;
    f32 m_dragRestTime = 0.0f;
    EventDispatcher* m_dragOver = nullptr;
    EventDispatcher* m_dragLayerHost = nullptr;
    // Dispatchers whose drag is over this root or has its layer here; told
    // of removals and of this dispatcher going away.
    Array<EventDispatcher*> m_dragVisitors;
    Node* m_dragSource = nullptr;
    Node* m_dropTarget = nullptr;
    DragPayload m_dragPayload;

    // ---- Keyboard ----
    core::Function<bool(Keystroke const&)> m_keystrokeRouter;
    core::Function<void(Keystroke const&)> m_onCapturedKey;
    core::Function<void()> m_onCaptureCancelled;
    Keystroke m_captureRelease{52, KeyModifier::Shift, false};
    bool m_capturingKey = false;
    bool m_captureEscape = false;
    bool m_swallowText = false;
    bool m_altHeld = false;
    bool m_mnemonicsAlwaysShown = false;
    KeyCode m_captureModifier = KeyCode(0);

    // ---- Focus ----
    Node* m_focusNode = nullptr;
    Node* m_pendingFocus = nullptr;
    bool m_applyingFocus = false;
    bool m_focusRequested = false;
    core::RefPtr<Node> m_requestedFocus;
    // The requested node itself: nodes made without a count cannot be held.
    Node* m_requestedNode = nullptr;
    core::RefPtr<Node> m_focusKeeper;
    Observable m_focusObservable;
    NavTrace m_lastNavigation;
    detail::NavCandidateCache m_navCandidates;
    bool m_holdingDirection = false;
    NavDirection m_heldDirection = NavDirection::Down;
    f64 m_heldTime = 0.0;
    f64 m_nextStepTime = 0.0;
};

} // namespace foundation::gui
