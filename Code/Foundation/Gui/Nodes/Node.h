#pragma once
// The element of the retained GUI tree: its children and handles, geometry
// and hit testing, drawing with culling, damage and the child index, and the
// style state the style manager reads and writes.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Nodes/Action.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Nodes/LayoutStyle.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Nodes/Transformable.h"
#include "Foundation/Gui/Style/CssValues.h"

namespace foundation::fonts
{
class IFontService;
}

namespace foundation::script
{
class IScriptDelegate;
}

namespace foundation::gui
{

using core::u16;

namespace StyleState
{

inline constexpr core::u32 Hover = 0x1;
inline constexpr core::u32 Focus = 0x2;
inline constexpr core::u32 Active = 0x4;
inline constexpr core::u32 Disabled = 0x8;
inline constexpr core::u32 FocusVisible = 0x10;
inline constexpr core::u32 Enabled = 0x20;
inline constexpr core::u32 FocusWithin = 0x40;
inline constexpr core::u32 Checked = 0x80;
inline constexpr core::u32 Indeterminate = 0x100;
inline constexpr core::u32 ReadOnly = 0x200;
inline constexpr core::u32 ReadWrite = 0x400;
inline constexpr core::u32 PlaceholderShown = 0x800;
inline constexpr core::u32 Empty = 0x1000;
inline constexpr core::u32 FirstChild = 0x2000;
inline constexpr core::u32 LastChild = 0x4000;
inline constexpr core::u32 OnlyChild = 0x8000;
inline constexpr core::u32 FirstOfType = 0x10000;
inline constexpr core::u32 LastOfType = 0x20000;
inline constexpr core::u32 Selected = 0x40000;
inline constexpr core::u32 DropTarget = 0x80000;
inline constexpr core::u32 DragSource = 0x100000;
inline constexpr core::u32 Root = 0x200000;
inline constexpr core::u32 Leaving = 0x400000;
inline constexpr core::u32 Entering = 0x800000;

// States that change while the widget stays where it is; the others follow
// from its place in the tree.
inline constexpr core::u32 DynamicMask = 0xDC0FFF;
// The states that read the widget's position among its siblings.
inline constexpr core::u32 PositionMask = 0x3E000;

} // namespace StyleState

enum class Cursor : u8
{
    Auto = 0,
    Default = 1,
    Pointer = 2,
    Text = 3,
    Move = 4,
    Grab = 5,
    Grabbing = 6,
    NotAllowed = 7,
    Wait = 8,
    Progress = 9,
    Crosshair = 10,
    Help = 11,
    EwResize = 12,
    NsResize = 13,
    NwseResize = 14,
    NeswResize = 15,
    Copy = 16,
    Alias = 17,
    NoDrop = 18,
    None = 19,
};

namespace detail
{
inline constexpr char const* kCursorNames[20] = {
    "auto",     "default",   "pointer",   "text",        "move",        "grab",      "grabbing",
    "not-allowed", "wait",   "progress",  "crosshair",   "help",        "ew-resize", "ns-resize",
    "nwse-resize", "nesw-resize", "copy", "alias",       "no-drop",     "none",
};
} // namespace detail

// Touch gestures: 1 pan-x, 2 pan-y, 4 pinch-zoom; 7 is "auto", 0 "none".
core::String TouchActionsName(u8 bits);
core::Optional<u8> TouchActionsNamed(core::StringView text);

// How spatial navigation treats a subtree.
enum class NavScope : u8
{
    None = 0,
    Pass = 1,
    Wrap = 2,
    Contain = 3,
};

// Where ScrollIntoView puts an area.
enum class ScrollAlign : u8
{
    Nearest = 0,
    Start = 1,
    Center = 2,
    End = 3,
};

// The layout direction a node asks for; inherit and auto follow the parent.
enum class LayoutDirection : u8
{
    Inherit = 0,
    Ltr = 1,
    Rtl = 2,
    Auto = 3,
};

class DrawContext;
class ElementTable;
class Tween;
class TweenGroup;
class GUIContext;
class EffectScheduler;
class ActionManager;
class MutationQueue;
class ElementSet;
class DataModel;
class EventDispatcher;
struct FrameStats;
class IResourceProvider;
class SceneRoot;
struct DrawRecord;
struct DrawShift;
class DrawReplay;

// Which layout aids the layout overlay draws.
struct DebugOverlay
{
    bool showBounds = false;
    bool showPadding = false;
    bool showMargins = false;
    bool showBaselines = false;
    bool showFocus = false;
    bool showTabOrder = false;
    bool showNavigation = false;
    bool showHover = false;
    bool flashRedraws = false;

    bool operator==(DebugOverlay const&) const = default;
    bool AnyLayout() const { return showBounds || showPadding || showMargins || showBaselines; }
    bool AnyInput() const { return showFocus || showTabOrder || showNavigation || showHover; }
};

class Node : public core::Object, public Transformable
{
public:
    // A handle that does not keep the node alive: a slot and its generation.
    struct ElementRef
    {
        ElementTable* table = nullptr;
        u32 slot = 0;
        u32 generation = 0;
    };

    // Values the style manager writes inside one do not pin; scopes nest.
    class StyleWriteScope
    {
    public:
        explicit StyleWriteScope(Node& node) : m_node(node), m_previous(node.m_styleWriting)
        {
            node.m_styleWriting = true;
        }
        ~StyleWriteScope() { m_node.m_styleWriting = m_previous; }
        StyleWriteScope(StyleWriteScope const&) = delete;
        StyleWriteScope& operator=(StyleWriteScope const&) = delete;

    private:
        Node& m_node;
        bool m_previous;
    };

    struct UnstyledValues
    {
        bool captured = false;
        f32 alpha = 1.0f;
        Thickness padding;
        LayoutStyle layoutStyle;
        bool visible = true;
        bool enabled = true;
        bool clipChildren = false;
        // Taken by a style that declared nothing on a node no style had
        // reached, with no NaN among the numbers: another such node whose
        // values are these, bit for bit, may hold the same block.
        bool shareable = false;
        // The nodes holding the block; the last one frees it.
        u32 holders = 1;
    };

    // The children's subtree ink boxes sorted along one axis, so drawing and
    // hit testing visit only the children that reach a rectangle.
    struct ChildIndex
    {
        explicit ChildIndex(core::IAllocator& allocator)
            : boxes(allocator), order(allocator), maxEnd(allocator), found(allocator), reaching(allocator)
        {
        }

        core::Array<Rect> boxes;
        core::Array<u32> order;
        core::Array<f32> maxEnd;
        // The lists of children in view, kept so that a steady frame
        // allocates none.
        core::Array<u32> found;
        core::Array<Node*> reaching;
        Rect bounds;
        bool vertical = true;
        bool built = false;
    };

    struct MeasureEntry
    {
        LayoutConstraints constraints;
        core::Float2 size{0.0f, 0.0f};
    };

    Node();
    ~Node() override;
    Node(Node const&) = delete;
    Node& operator=(Node const&) = delete;

    // "Node" in "rtti::gui".
    static core::TypeInfo const& StaticType();

    // ---- Virtual operations, in slot order ----
    core::TypeInfo const& GetType() const override { return StaticType(); }
    virtual Node* AddChild(Node* child);
    virtual char32_t GetMnemonic() const { return 0; }
    virtual Cursor GetCursorNow() const { return m_cursor; }
    virtual bool PointInside(core::Float2 p) const;
    virtual Node* OverFind(core::Float2 p);
    virtual bool EnterFromKeyboard() { return false; }
    virtual void DrawBackdrop(DrawContext& ctx, Rect const& rect) const;
    virtual Rect GetInkBounds() const;
    virtual u32 GetLastDrawnFrame() const;
    // The content's size for the available content size (components may be
    // unbounded); by default the flow of the children.
    virtual core::Float2 MeasureContent(core::Float2 available);
    virtual f32 BaselineAt(core::Float2 size) const;
    // State bits of the "scrollbar" and "scrollbar-thumb" parts.
    virtual u32 GetPartStates(core::StringView part) const;
    virtual PartStyle const* FindPartStyle(core::StringView) const { return nullptr; }
    virtual void OnLayout() { LayoutChildren(); }
    virtual void OnDraw(DrawContext&, Rect const&) {}
    virtual Node* GetChildHost() { return this; }
    virtual GUIContext* GetGUIContext();
    virtual EffectScheduler* GetEffectScheduler();
    virtual ActionManager* GetActionManager();
    virtual MutationQueue* GetMutationQueue();
    virtual ElementSet* GetElementSet() const;
    virtual ElementTable* GetElementTable();
    virtual EventDispatcher* GetEventDispatcher();
    virtual FrameStats* GetFrameStats();
    virtual core::String DebugName() const;
    virtual fonts::IFontService* GetFontService();
    virtual IResourceProvider* GetResourceProvider();
    // Called on each ancestor of a node that gained focus, up to the first
    // in the top layer.
    // Scrolls the focused descendant into view where this node scrolls.
    virtual void OnDescendantFocused(Node& focused);
    // Scroll containers bring a focused descendant into view.
    virtual bool ScrollsDescendantsIntoView() const { return IsScrollContainer(); }
    // False: the focus area is the whole node.
    virtual bool GetFocusArea(Rect&) const { return false; }
    virtual void OnStylePassEnded() {}
    virtual bool WantsTextInput() const { return false; }
    virtual bool IsTextInputSecret() const { return false; }
    // An editor's area and caret offset in its own space.
    virtual bool GetTextInputArea(Rect&, f32&) const { return false; }
    // Whether the pointer stops here rather than passing to what is below.
    virtual bool TakesPointer() const;
    virtual core::StringView GetTooltipText() const { return {}; }
    virtual bool IsTooltipInteractive() const { return false; }
    // The current item of a focus group (a checked radio, a selected tab).
    virtual bool IsCurrentInGroup() const { return false; }
    virtual void AddDamage(Rect const&) {}
    void SetPosition(core::Float2 p) override;
    void SetRotation(float radians) override;
    void SetScale(core::Float2 scale) override;
    using Transformable::SetScale;
    // By default the node is enabled exactly when the command is available.
    virtual void OnBoundCommandState(BoundCommandState const& state);
    virtual void OnBoundCommandText(core::StringView, core::StringView, core::StringView) {}
    virtual void OnPositionChange() {}
    virtual void OnSizeChange() {}
    virtual void OnVisibilityChange() {}
    virtual void OnEnabledChange() {}
    virtual void OnParentChange() {}
    virtual void OnChildrenChanged() {}
    virtual void OnScrollChange() {}
    virtual f32 TopPixelScale() const { return 1.0f; }
    virtual core::String ContextLanguage() const { return {}; }
    virtual bool ContextRightToLeft() const { return false; }
    virtual void OnDrawAbove(DrawContext&) {}
    virtual void OnMouseEnter(MouseEvent const&) {}
    virtual void OnMouseLeave(MouseEvent const&) {}
    virtual void OnMouseMove(MouseEvent const&) {}
    virtual void OnMouseDown(MouseEvent const&) {}
    virtual void OnMouseUp(MouseEvent const&) {}
    virtual void OnMouseClick(MouseEvent const&) {}
    virtual void OnMouseWheel(WheelEvent const&) {}
    virtual void OnKeyDown(KeyEvent const&) {}
    virtual bool OnActivate() { return false; }
    virtual void OnKeyUp(KeyEvent const&) {}
    virtual void OnTextInput(TextInputEvent const&) {}
    virtual void OnComposition(CompositionEvent const&) {}
    virtual void OnContextMenu(MouseEvent const&) {}
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    virtual void OnPointerStateChange();
    virtual void OnPointerCaptureLost() {}
    virtual void OnPointerCancel(MouseEvent const&) {}
    virtual bool OnDragRequested(DragRequest&) { return false; }
    virtual void OnDragQuery(DropQuery&) {}
    virtual void OnDragEnter(DragEvent const&) {}
    virtual void OnDragOver(DragEvent const&) {}
    virtual void OnDragLeave(DragEvent const&) {}
    virtual void OnDrop(DragEvent const&) {}
    virtual void OnDragEnd(DragResult const&) {}
    virtual bool OnDragHoverOpen(core::Float2) { return false; }

    // ---- Events ----
    struct Listener
    {
        u32 id = 0;
        EventType type = EventType::PositionChange;
        core::Function<void(Event const&)> callback;
        bool capture = false;
        bool removed = false;
        // Type, phase and whether it may run (a callback, not marked
        // removed) in the one word each scan compares; see RunKeyOf.
        u32 runKey = 0;
    };
    static u32 RunKeyOf(EventType type, bool capture)
    {
        return (static_cast<u32>(type) << 2) | (capture ? 2u : 0u) | 1u;
    }

    // Counts a delivery on the node; the outermost one settles the
    // listeners added and removed meanwhile.
    class DispatchScope
    {
    public:
        explicit DispatchScope(Node& node) : m_node(node) { ++node.m_dispatchDepth; }
        ~DispatchScope()
        {
            // Settling is rare; the check stays inline so a plain delivery
            // makes no call, and the rarely set flag is asked before the
            // depth is read back.
            --m_node.m_dispatchDepth;
            if (m_node.HasUnsettledHandlers()) [[unlikely]]
            {
                if (m_node.m_dispatchDepth == 0)
                    m_node.SettleHandlers();
            }
        }
        DispatchScope(DispatchScope const&) = delete;
        DispatchScope& operator=(DispatchScope const&) = delete;

    private:
        Node& m_node;
    };

    // Capture, target and bubble along the parent path; true when stopped.
    bool RouteEvent(Event& event);
    void DeliverRouted(Event& event, bool invokeHandler);
    void RunListeners(Event const& event, bool capture);
    void InvokeInputHandler(Event const& event);
    void SendEvent(Event const& event);
    u32 AddEventListener(EventType type, core::Function<void(Event const&)> callback, bool capture = false);
    bool RemoveEventListener(u32 id);
    bool HasListener(EventType type) const;
    u32 AddNamedListener(core::StringView name, core::Function<void(Event const&)> callback);
    void SendNamedEvent(core::StringView name, core::StringView detail);
    // A bubble listener for scripts: an event type's name, or any other name
    // for named events. The handler gets a GuiEvent; a true result stops the
    // event. 0 for an empty name or handler.
    i32 On(core::StringView event, core::RefPtr<script::IScriptDelegate> handler);
    // False for ids below 1 and ids of no listener.
    bool Off(i32 id) { return id >= 1 && RemoveEventListener(static_cast<u32>(id)); }
    // Empty while the node is constructed or destroyed.
    core::RefPtr<Node> PinWhileLive();
    void SettleHandlers();
    bool HasUnsettledHandlers() const { return m_handlersUnsettled; }
    u16 DispatchDepth() const { return m_dispatchDepth; }
    // Counts parent changes on the main thread, so routing knows when no
    // node can have left its tree.
    static u64& TreeMoveCount();
    // The routes under way on this thread, innermost first. A parent change
    // on it flags every one, so that a route's walk asks a node for its root
    // only after one: the flag sits in the route's frame, a load that needs
    // no register.
    struct ActiveRoute
    {
        ActiveRoute* outer = nullptr;
        bool moved = false;
    };
    static ActiveRoute*& ActiveRoutes();

    bool IsHovered() const { return m_hovered; }
    bool IsPressed() const { return m_pressed; }
    bool IsDropTarget() const { return m_dropTarget; }
    bool IsDragSource() const { return m_dragSourceActive; }
    void SetDropTargetState(bool on);
    void SetDragSourceState(bool on);
    bool IsLeaving() const { return m_leaving; }
    bool IsTreeLeaving() const;
    bool IsEntering() const { return m_entranceState == 1; }
    bool IsArriving() const { return m_entranceState != 0; }
    bool WatchesMotion() const { return m_entranceState != 0 || m_leaving; }

    // ---- Entrance and exit ----
    // Widgets of a styled tree move through the entering style first; other
    // nodes report "entered" at once.
    void Enter();
    // Widgets of a styled tree stay until their leaving motion settles.
    void Leave();
    void FinishLeaving();
    // The style manager's word that the node's motions have ended.
    void MotionSettled();
    bool TakeEntranceStart()
    {
        bool const start = m_entranceStart;
        m_entranceStart = false;
        return start;
    }
    void SetHovered(bool hovered);
    void SetPressed(bool pressed);
    bool HandleActivate() { return OnActivate(); }
    bool ActivateAsClick();

    // ---- Drag and drop ----
    void SetDragSource(core::Function<bool(DragRequest&)> source) { WriteRare().dragSource = std::move(source); }
    void SetOnDragQuery(core::Function<void(DropQuery&)> query) { WriteRare().onDragQuery = std::move(query); }
    void SetOnDragEnd(core::Function<void(DragResult const&)> end) { WriteRare().onDragEnd = std::move(end); }
    void SetDropTypes(core::String const& types) { WriteRare().dropTypes = types; }
    core::String GetDropTypes() const { return ReadRare().dropTypes; }
    // Whether the blank-separated drop types name `type` exactly.
    bool TakesDropType(core::StringView type) const;
    bool HandleDragRequested(DragRequest& request);
    // The virtual handler, listeners, the callback, then the drop types;
    // an acceptance or refusal at any step ends the query here.
    void HandleDragQuery(DropQuery& query);
    void HandleDragEvent(DragEvent const& event);
    bool HandleDragHoverOpen(core::Float2 point) { return OnDragHoverOpen(point); }
    void HandleDragEnd(DragResult const& result, DragEvent const& event);
    // A press on a scroll-bar track starts no drag from here.
    virtual bool OwnsPressDrag(core::Float2 point) const;
    virtual void OnDragPreviewEffect(DropEffect) {}

    // ---- Focus ----
    void RequestFocus();
    void ReleaseFocus();
    bool IsFocused() const { return m_focused; }
    bool IsFocusWithin() const { return m_focused || m_focusWithinCount != 0; }
    bool IsFocusVisible() const { return m_focused && m_focusVisible; }
    void SetFocusVisible(bool visible);
    // The dispatcher calls these when it moves focus.
    void HandleFocusGained();
    void HandleFocusLost();
    bool IsTabFocusable() const { return m_tabFocusable; }
    void SetTabFocusable(bool focusable)
    {
        m_tabFocusable = focusable;
        ++SceneChangeCount();
    }
    i32 GetTabIndex() const { return m_tabIndex; }
    void SetTabIndex(i32 index) { m_tabIndex = index; }
    void SetNavScope(NavScope scope) { m_navScope = scope; }
    // A focus group without a scope of its own wraps.
    NavScope GetNavScope() const { return m_navScope == NavScope::None && m_focusGroup ? NavScope::Wrap : m_navScope; }
    // Of the stored scope; "none" for a focus group's default.
    core::StringView GetNavScopeName() const;
    // Exactly "pass", "wrap" or "contain"; anything else is none.
    void SetNavScopeName(core::StringView name);
    bool GetTabCaptures() const { return m_tabCaptures; }
    void SetTabCaptures(bool captures) { m_tabCaptures = captures; }
    bool GetCapturesAllKeys() const { return m_capturesAllKeys; }
    void SetCapturesAllKeys(bool captures) { m_capturesAllKeys = captures; }
    bool GetKeepsFocus() const { return m_keepsFocus; }
    void SetKeepsFocus(bool keeps) { m_keepsFocus = keeps; }
    bool IsFocusGroup() const { return m_focusGroup; }
    void SetFocusGroup(bool group) { m_focusGroup = group; }
    core::StringView GetDefaultFocusId() const { return ReadRare().defaultFocusId; }
    void SetDefaultFocusId(core::StringView id) { WriteRare().defaultFocusId = core::String(id); }

    // Empty or "auto": the normal search; "none": no move; else a widget id.
    enum class NavOverride : u8
    {
        Up = 0,
        Down = 1,
        Left = 2,
        Right = 3,
        Next = 4,
        Previous = 5,
    };
    core::StringView GetNavOverride(NavOverride which) const { return ReadRare().navOverrides[static_cast<u8>(which) % 6]; }
    void SetNavOverride(NavOverride which, core::StringView text)
    {
        WriteRare().navOverrides[static_cast<u8>(which) % 6] = core::String(text);
    }
    core::StringView GetNavUp() const { return GetNavOverride(NavOverride::Up); }
    void SetNavUp(core::StringView text) { SetNavOverride(NavOverride::Up, text); }
    core::StringView GetNavDown() const { return GetNavOverride(NavOverride::Down); }
    void SetNavDown(core::StringView text) { SetNavOverride(NavOverride::Down, text); }
    core::StringView GetNavLeft() const { return GetNavOverride(NavOverride::Left); }
    void SetNavLeft(core::StringView text) { SetNavOverride(NavOverride::Left, text); }
    core::StringView GetNavRight() const { return GetNavOverride(NavOverride::Right); }
    void SetNavRight(core::StringView text) { SetNavOverride(NavOverride::Right, text); }
    core::StringView GetNavNext() const { return GetNavOverride(NavOverride::Next); }
    void SetNavNext(core::StringView text) { SetNavOverride(NavOverride::Next, text); }
    core::StringView GetNavPrevious() const { return GetNavOverride(NavOverride::Previous); }
    void SetNavPrevious(core::StringView text) { SetNavOverride(NavOverride::Previous, text); }
    core::StringView GetKeyContext() const { return ReadRare().keyContext; }
    void SetKeyContext(core::StringView context) { WriteRare().keyContext = core::String(context); }
    // The scene root's dispatcher decides; false outside a scene.
    bool AreMnemonicsShown();
    void RememberFocus(Node& node);
    Node* GetRememberedFocus() const;
    // An inert subtree takes no input or focus.
    void SetInert(bool inert);
    bool IsInert() const { return m_inert; }
    bool IsTreeInert() const;

    // ---- Commands ----
    struct CommandHandlerEntry
    {
        core::String name;
        CommandPhase phase = CommandPhase::Bubble;
        core::Function<void(CommandEvent&)> handler;
        u32 id = 0;
        bool removed = false;
    };

    // Ids share the counter of the event listeners.
    u32 OnCommand(core::StringView name, core::Function<void(CommandEvent&)> handler,
                  CommandPhase phase = CommandPhase::Bubble);
    bool RemoveCommandHandler(u32 id);
    bool HandlesCommand(core::StringView name) const;
    // Runs the handlers of the event's command and phase; true when any ran.
    bool RunCommandHandlers(CommandEvent& event);
    // Tells the scene root's command set, so availability is asked again.
    void NotifyCommandsChanged();
    // Binds the node to a command: its label, icon and shortcut and its
    // availability follow once the node is in a scene.
    void SetCommand(core::StringView name);
    core::String const& GetCommand() const
    {
        Observed const* const observed = TrackedObserved();
        return observed != nullptr ? observed->command.Get() : NoCommand();
    }
    core::StringView GetCommandView() const { return GetCommand(); }
    bool HasCommand() const { return m_observed != nullptr && !m_observed->command.Peek().IsEmpty(); }
    bool RunBoundCommand();

    // ---- Scene root ----
    // The root node when it is a scene root.
    SceneRoot* GetSceneRoot();
    // As GetSceneRoot; the evaluation running re-runs when the node moves
    // into or out of a scene.
    SceneRoot* ObserveSceneRoot();
    void NotifySceneRootChanged();
    // Before a child leaves: the dispatcher forgets what it holds inside it.
    void NotifyRemovingChild(Node& child);

    // ---- Actions ----
    // Targets the action through the node's element handle when it has one.
    void TargetAction(Action& action);
    // Dropped without an action manager.
    void RunAction(core::RefPtr<Action> action);
    // A tween of the named property towards the value text, aimed at this
    // node, not started; easing text that does not parse gives "ease".
    core::RefPtr<Tween> CreateTween(core::StringView property, core::StringView value, float duration,
                                    core::StringView easing);
    // CreateTween, then runs it.
    core::RefPtr<Tween> Animate(core::StringView property, core::StringView value, float duration,
                                core::StringView easing);
    // Retargets the property's running tween as a spring, else starts one.
    core::RefPtr<Tween> SpringTo(core::StringView property, core::StringView value, float stiffness, float damping,
                                 float mass);
    // True when a running tween of the property was stopped.
    bool StopAnimation(core::StringView property);
    // A null group does nothing.
    void Play(core::RefPtr<TweenGroup> group);
    static Node* ResolveActionTarget(Action::WeakTarget const& target);
    // How many tweens were ever aimed at the node, counted up to 2: below 2
    // no tween can have another of the node to replace.
    void NoteTweenAimed() { m_tweensAimed = m_tweensAimed < 2 ? static_cast<u8>(m_tweensAimed + 1) : m_tweensAimed; }
    u8 TweensAimed() const { return m_tweensAimed; }

    // ---- Bindings ----
    // Effects owned by the node; they queue on the scheduler of the tree the
    // node is in when invalidated, and re-run at once outside one.
    Effect* Bind(core::Function<void()> body);
    // Replaces the earlier binding of the same key and direction.
    Effect* BindFor(void const* key, bool back, core::Function<void()> body);
    // False when the node's type has no writable property of that name.
    // False without a writable property of that name (or style name); the
    // value is converted to the property's type, and a translation of the
    // property gives way.
    bool BindProperty(core::StringView property, core::Function<core::Variant()> getter);
    // Only a property marked "twoWay" binds back.
    bool BindPropertyBack(core::StringView property, core::Function<void(core::Variant const&)> setter);
    bool BindData(core::StringView property, core::RefPtr<DataModel> model, core::StringView key);
    // The three above for what FindReflectedProperty gave for this node's
    // type (null binds nothing): a loader binding one name on many nodes of
    // a type looks it up once.
    bool BindFoundProperty(core::PropertyInfo const* info, core::Function<core::Variant()> getter);
    bool BindFoundPropertyBack(core::PropertyInfo const* info, core::Function<void(core::Variant const&)> setter);
    // BindFoundProperty for a getter that gives text: a text property with a
    // typed setter is written the text itself through `write`, as TextWriteOf
    // gave it for `info` (a loader binding one name on many nodes of a type
    // asks once), with no value boxed per run.
    bool BindFoundText(core::PropertyInfo const* info, core::PropertyWriteFunction write,
                       core::Function<core::String()> getter);
    // The typed setter BindFoundText writes a text property through; null
    // for other properties, which take the text as a fetched value.
    static core::PropertyWriteFunction TextWriteOf(core::PropertyInfo const& info);
    bool BindFoundData(core::PropertyInfo const* info, core::RefPtr<DataModel> model, core::StringView key);
    // The type's property, then its bases', by name or by "css" name.
    static core::PropertyInfo const* FindReflectedProperty(core::TypeInfo const& type, core::StringView name);

    // ---- Script surface ----
    struct TranslatedProperty
    {
        core::String property;
        core::String key;
    };
    struct TranslationArgument
    {
        core::String text;
        // The text names a data-model entry.
        bool entry = false;
    };
    enum class AutoTranslate : u8
    {
        Inherit = 0,
        Always = 1,
        Off = 2,
    };

    // A script's handle to this node, declared as `type`: it resolves while
    // the node lives and keeps the element table alive, never the node.
    // Empty for a node outside a scene.
    core::Variant HandleAs(core::TypeInfo const& type);
    // Null for anything but a live handle of a Node type.
    static Node* FromHandle(core::Variant const& value);
    // Handles declared Node; empty when nothing is made or found.
    core::Variant AddElement(core::StringView tag);
    // Depth first from this node: the first widget with that id.
    core::Variant FindElement(core::StringView id);
    core::Variant ParentElement();
    core::Variant ChildElement(int index);
    // False for a null handler; the result feeds the property.
    bool BindScript(core::StringView property, core::RefPtr<script::IScriptDelegate> handler);
    // The scene root's data entry; false outside a scene.
    bool BindSceneData(core::StringView property, core::StringView entry);
    // Only a property marked "translatable". Without a localization the text
    // is the fallback, or the key when that is empty.
    bool BindTranslation(core::StringView property, core::StringView key, core::RefPtr<DataModel> model,
                         core::Optional<TranslationArgument> count, core::Array<TranslationArgument> arguments,
                         core::StringView fallback);
    core::Array<TranslatedProperty> const& TranslatedProperties() const { return ReadRare().translatedProperties; }
    void SetAutoTranslate(AutoTranslate mode);
    AutoTranslate GetAutoTranslate() const { return m_autoTranslate; }
    // Only "always" and "off" name a mode; anything else inherits.
    void SetAutoTranslateName(core::StringView name);
    core::StringView GetAutoTranslateName() const;
    // The key of the property's first translation binding; null without one.
    core::String const* TranslationKey(core::StringView property) const;
    // The nearest set mode on the way up; true when none is set.
    bool IsAutoTranslating() const;
    // Focuses the node or its entry point now, else after the next style pass.
    bool FocusElement();
    // A bool: whether the popup is open afterwards. Refuses this node and its
    // ancestors.
    core::Variant OpenPopupScript(core::Variant const& popup);
    bool ClosePopupScript();
    // A bubble-phase command handler calling the script without arguments;
    // its true lets the command go on towards the root (the reverse of On's
    // answer). 0 for a null handler.
    i32 OnCommandScript(core::StringView command, core::RefPtr<script::IScriptDelegate> handler);
    // What the dispatcher shows for this node.
    virtual core::RefPtr<Node> CreateTooltipContent(core::StringView text);
    virtual core::RefPtr<Node> CreateDragPreview(DragPayload const& payload);
    virtual core::RefPtr<Node> CreateDropHint(core::StringView text, bool refused);
    void ClearBindings();
    usize BindingCount() const { return m_bindings.Size(); }

    // The node's bindings in order, the first in place: most bound nodes
    // hold one, and the list then needs no block of its own.
    struct BindingList
    {
        core::UniquePtr<Effect> first;
        core::Array<core::UniquePtr<Effect>> rest;

        usize Size() const { return first ? 1 + rest.Size() : 0; }
        Effect* At(usize i) const { return i == 0 ? first.Get() : rest[i - 1].Get(); }
        void PushBack(core::UniquePtr<Effect> effect);
        void RemoveAt(usize i);
    };

    // Room in the node for one binding's block, as most bound nodes need no
    // more: that block is no allocation of its own. The room is the block's
    // allocator: its Free, once the effect in it is gone, gives it back.
    struct BindingRoom final : core::IAllocator
    {
        static constexpr usize kBytes = 320;
        void* Allocate(usize, usize) override { return nullptr; }
        void Free(void*) override { taken = false; }

        alignas(16) std::byte bytes[kBytes];
        bool taken = false;
    };

    // ---- Child list ----
    Node* AddChildAt(Node* child, u64 index);
    void RemoveChild(Node* child);
    void SetChildIndex(Node* child, u64 index);
    void RemoveAllChildren();
    void RemoveFromParent();
    void ToFront();
    void ToBack();
    // For containers that reorder their children themselves.
    void ChildrenRearranged(Node& child);

    Node* GetParent() const { return m_parent; }
    u64 ChildCount() const { return m_children.Size(); }
    // Room for `count` children in all; nothing but the list's capacity changes.
    void ReserveChildren(u64 count) { m_children.Reserve(count); }
    Node* GetChildAt(u64 i) const { return i < m_children.Size() ? m_children[i].Get() : nullptr; }
    Node* GetFirstChild() const { return GetChildAt(0); }
    Node* GetLastChild() const { return m_children.Size() != 0 ? m_children[m_children.Size() - 1].Get() : nullptr; }
    i32 ElementChildCount() const { return static_cast<i32>(m_children.Size()); }
    // u64(-1) when child is not a child of this node.
    u64 GetChildIndex(Node const* child) const;
    bool HasChild(Node const* child) const { return GetChildIndex(child) != u64(-1); }
    Node* GetNextSibling() const;
    Node* GetPrevSibling() const;
    u32 ChildrenGeneration() const { return m_childrenGeneration; }
    bool IsAncestorOrSelf(Node const& other) const;
    Node* GetRootNode();
    u64 Serial() const { return m_serial; }
    static u64 NextSerial();

    // Removal that waits for the mutation queue inside a scene; at once
    // outside one.
    void Close();
    void Destroy() { Close(); }

    // The node's own handle; null without an element table.
    ElementRef TakeElementRef();

    // ---- Geometry ----
    void SetX(float x) { SetPosition(core::Float2(x, m_position.y)); }
    void SetY(float y) { SetPosition(core::Float2(m_position.x, y)); }
    float GetX() const { return m_position.x; }
    float GetY() const { return m_position.y; }
    void HandlePositionChange();
    void SetSize(core::Float2 size);
    void SetWidth(float w) { SetSize(core::Float2(w, m_size.y)); }
    void SetHeight(float h) { SetSize(core::Float2(m_size.x, h)); }
    core::Float2 GetSize() const { return m_size; }
    float GetWidth() const { return m_size.x; }
    float GetHeight() const { return m_size.y; }
    Rect GetLocalBounds() const { return Rect(0.0f, 0.0f, m_size.x, m_size.y); }
    void HandleSizeChange();
    bool IsBeingPlaced() const;
    void RequestBoxLayout();
    Transform2D GetWorldTransform() const;
    Transform2D GetChildrenTransform() const;
    // The scroll offset in whole device pixels.
    core::Float2 ScrollShift() const;
    core::Float2 ConvertToWorldSpace(core::Float2 p) const { return GetWorldTransform().Apply(p); }
    core::Float2 ConvertToNodeSpace(core::Float2 p) const { return GetWorldTransform().GetInverse().Apply(p); }
    core::Float2 ConvertToRootSpace(core::Float2 p) const;
    core::Float2 GetScreenPosition() const;
    Rect GetScreenBounds() const;

    void SetVisible(bool visible);
    void HandleVisibilityChange();
    bool IsVisible() const { return m_visible; }
    bool IsDisplayed() const { return m_layoutStyle.display != Display::None; }
    bool IsTreeVisible() const;
    void SetDisplayed(bool displayed);
    void SetEnabled(bool enabled);
    void HandleEnabledChange();
    bool IsEnabled() const { return m_enabled; }
    bool IsTreeEnabled() const;

    void SetHitTestVisible(bool visible) { m_hitTestVisible = visible; }
    bool IsHitTestVisible() const { return m_hitTestVisible; }
    core::String GetPointerEvents() const;
    void SetPointerEvents(core::String const& value);
    void SetCursor(Cursor cursor) { m_cursor = cursor; }
    Cursor GetCursor() const { return m_cursor; }
    core::String GetCursorName() const;
    void SetCursorName(core::String const& name);
    void SetTouchActions(u8 bits) { m_touchActions = static_cast<u8>(bits & 7); }
    u8 GetTouchActions() const { return m_touchActions; }
    u8 EffectiveTouchActions() const;
    core::String GetTouchActionName() const { return TouchActionsName(m_touchActions); }
    void SetTouchActionName(core::String const& text);

    // Inline: each routed delivery asks it for the default action.
    bool IsScrollContainer() const
    {
        auto scrolls = [](Overflow o) { return o == Overflow::Scroll || o == Overflow::Auto; };
        return scrolls(m_layoutStyle.overflowX) || scrolls(m_layoutStyle.overflowY);
    }
    bool ClipsChildren() const;
    void SetClipChildren(bool clip);
    bool IsInTopLayer() const { return m_inTopLayer; }
    void SetInTopLayer(bool inTopLayer);
    bool IsRouteStop() const { return m_routeStop; }
    void SetRouteStop(bool stop) { m_routeStop = stop; }

    bool HasStackedChildren() const;
    void ChildrenInPaintOrder(core::Array<Node*>& out) const;
    bool WithinBox(core::Float2 p) const;

    // ---- Drawing ----
    void Draw(DrawContext& ctx);
    void DrawLayoutOverlay(DrawContext& ctx, DebugOverlay const& overlay) const;
    Rect const& GetSubtreeInk() const;
    void RefreshChildIndex() const;
    u32 GetChildIndexBuilds() const { return m_childIndexBuilds; }
    void ChildrenReaching(Rect const& rect, core::Array<Node*>& out) const;
    u32 GetDrawnFrame() const { return m_drawnFrame; }
    bool WasOutOfView() const;

    void Invalidate();
    void NoteOldArea(Node* root);
    void BeginQuietInvalidation() { ++m_quietInvalidation; }
    void EndQuietInvalidation()
    {
        if (m_quietInvalidation != 0)
            --m_quietInvalidation;
    }
    bool NeedsRedraw() const { return m_needsRedraw; }
    void ClearNeedsRedraw() { m_needsRedraw = false; }
    void MarkAncestorsForRedraw();
    void NoteChildChanged(Node& child);

    // ---- Style state ----
    void MarkStyleDirty(bool subtree);
    void ChildrenStyleChanged();
    void MarkStyleMotionDirty();
    void MarkStyleStateDirty(u32 bits);
    void SetForcedStyleStates(u32 bits);
    u32 GetForcedStyleStates() const { return m_forcedStyleStates; }
    u32 GetChangedStyleStates() const { return m_changedStyleStates; }
    void ClearStyleDirty();
    bool IsStyleDirty() const { return m_styleDirty; }
    bool IsStyleSubtreeDirty() const { return m_styleSubtreeDirty; }
    bool HasStyleDirtyDescendant() const { return m_styleDirtyDescendant; }
    bool IsStyleMotionDirty() const { return m_styleMotionDirty; }
    bool ChildrenArrangementChanged() const { return m_childrenArrangementChanged; }
    void MarkAccessDirty();
    bool IsAccessDirty() const { return m_accessDirty; }
    bool HasAccessDirtyDescendant() const { return m_accessDirtyDescendant; }
    void ClearAccessMarks()
    {
        m_accessDirty = false;
        m_accessDirtyDescendant = false;
    }
    // Hash of the accessibility record last sent; 0 is never sent.
    u64 GetAccessSent() const { return m_accessSent; }
    void SetAccessSent(u64 hash) { m_accessSent = hash; }

    void PinStyle(StyleSlotSet slots);
    void UnpinStyle(StyleSlotSet slots);
    bool IsStylePinned(StyleSlot slot) const { return m_stylePins.Has(slot); }
    StyleSlotSet GetStylePins() const { return m_stylePins; }
    bool IsStyleWriting() const { return m_styleWriting; }
    // Set on the node a style pass styled as its root.
    void NoteStylePass() { m_hadStylePass = true; }
    bool HasStylePass() const { return m_hadStylePass; }
    UnstyledValues const& CaptureUnstyledValues();
    bool HasUnstyledValues() const { return m_unstyled != nullptr && m_unstyled->captured; }

    // ---- Layout style and metrics ----
    LayoutStyle const& GetLayoutStyle() const { return m_layoutStyle; }
    void SetLayoutStyle(LayoutStyle const& style);
    void SetPadding(Thickness padding);
    void SetPaddingPercent(Thickness percent);
    Thickness GetPaddingLengths() const { return m_padding; }
    Thickness GetPaddingPercent() const { return m_paddingPercent; }
    Thickness GetPadding() const;
    void SetMargin(Thickness margin);
    Thickness GetMargin() const { return m_layoutStyle.margin; }
    Thickness GetMarginWithin(float width) const;
    Thickness GetBorderThickness() const;
    Thickness GetChrome() const;
    Rect GetContentBounds() const;
    f32 GetBaseline() const { return BaselineAt(m_size); }
    f32 GetPixelScale() const { return m_pixelScale; }
    bool IsLayoutDirty() const { return m_layoutDirty; }
    bool HasLayoutDirtyDescendant() const { return m_layoutDirtyDescendant; }
    // Marks the node for layout, climbing while parents' sizes depend on it.
    void RequestLayout();
    // Also empties every descendant's measure cache and marks it dirty.
    void RequestLayoutTree();
    core::Float2 Measure(LayoutConstraints const& c);
    core::Float2 MeasureContentOnGrid(core::Float2 available);
    void Arrange(Rect const& r);
    void ArrangeAgain() { Arrange(Rect(m_position.x, m_position.y, m_size.x, m_size.y)); }
    void LayoutChildren();
    // Lays the tree out until clean, at most 8 passes; the container layouts run.
    int UpdateLayout();
    static u32* LayoutRunCounter();
    bool IsInLayout() const { return m_inLayout; }
    bool IsPlacedByCode() const { return m_placedByCode; }
    u8 MeasureCacheCount() const { return m_measureCacheCount; }
    MeasureEntry const& MeasureCacheEntry(u32 i) const { return m_measureCache[i & 3]; }

    // ---- Direction and language ----
    void SetLang(core::String const& tag);
    core::String GetLang() const { return ReadRare().lang; }
    // The nearest tag from this node upwards, else the root's context language.
    core::String Language() const;
    void SetLayoutDirection(LayoutDirection direction);
    // The context's language or direction changed: lay out, restyle and
    // redraw the subtree.
    void DirectionChanged();
    LayoutDirection GetLayoutDirection() const { return m_layoutDirection; }
    // Only "ltr", "rtl" and "auto" name a direction; anything else inherits.
    void SetDirectionName(core::StringView name);
    core::StringView GetDirectionName() const;
    bool FollowsParentDirection() const
    {
        return m_layoutDirection == LayoutDirection::Inherit || m_layoutDirection == LayoutDirection::Auto;
    }
    // The nearest set direction on the way up is auto.
    bool IsDirectionAuto() const;
    // Tells this node, then every child that follows its parent's direction.
    void NotifyDirectionChange();
    void NotifyDirectionChange(bool rightToLeft, bool automatic);
    // What IsRightToLeft and IsDirectionAuto give for this node, handed down
    // the notification: a walk up from every node of a subtree made attaching
    // a deep subtree cost its size times its depth.
    virtual void OnDirectionChange(bool rightToLeft, bool automatic)
    {
        (void)rightToLeft;
        (void)automatic;
    }
    // -1, 0 or +1: the arrows step forward in reading order.
    i32 InlineStep(KeyCode key) const;
    void SetPlacesChildren(bool places) { m_placesChildren = places; }
    bool GetPlacesChildren() const { return m_placesChildren; }
    bool IsRightToLeft() const;
    void SetMirrorOnRtl(bool mirror);
    bool GetMirrorOnRtl() const { return m_mirrorOnRtl; }
    bool IsMirrored() const { return m_mirrored; }
    void RefreshMirror();

    // ---- Scrolling ----
    // Positive offsets move the content up and to the left.
    core::Float2 GetScrollOffset() const { return m_scrollOffset; }
    // Set by layout; keeps the offset in range and follows growth at the end.
    void SetScrollExtent(core::Float2 extent);
    core::Float2 GetContentExtent() const { return m_contentExtent; }
    bool ScrollsFromRight() const;
    core::Float2 GetScrollRange() const;
    core::Float2 GetScrollMin() const;
    core::Float2 GetScrollMax() const;
    core::Float2 GetScrollTarget() const { return m_smoothScrolling ? ReadRare().scrollTarget : m_scrollOffset; }
    bool IsSmoothScrolling() const { return m_smoothScrolling; }
    bool IsFlinging() const { return m_flinging; }
    void StopFling() { m_flinging = false; }
    void SetScrollStep(float step) { m_scrollStep = step; }
    float GetScrollStep() const { return m_scrollStep; }
    void SetScrollsByKeys(bool keys) { m_scrollsByKeys = keys; }
    bool GetScrollsByKeys() const { return m_scrollsByKeys; }
    void SetStickToEnd(bool stick);
    bool IsStickToEnd() const { return m_stickToEnd; }
    bool IsLatchedToEnd() const { return m_stickToEnd && m_latchedToEnd; }
    bool IsAtScrollEnd() const;
    // Unchanged while layout is pending: the range is not final yet.
    core::Float2 ClampScroll(core::Float2 offset) const;
    core::Float2 ScrollEnd(core::Float2 from) const;
    // Axis 0 horizontal, 1 vertical; local coordinates, zero when not shown.
    Rect ScrollBarTrack(unsigned axis) const;
    Rect ScrollBarThumb(unsigned axis) const;
    float GetScrollbarOpacity() const;
    // Stops smooth scrolling and flinging.
    void SetScrollOffset(core::Float2 offset);
    void ApplyScrollOffset(core::Float2 offset);
    void ScrollTo(core::Float2 target, ScrollBehavior behavior = ScrollBehavior::Auto);
    // Accumulates on the target of a smooth scroll under way.
    void ScrollBy(core::Float2 delta, ScrollBehavior behavior = ScrollBehavior::Auto);
    void ScrollToEnd(ScrollBehavior behavior = ScrollBehavior::Auto);
    // Shows `area` (in the target's coordinates) inside this container.
    void ScrollIntoView(Node& target, Rect const& area, ScrollAlign align, ScrollBehavior behavior);
    bool ScrollIntoView(Node& target, ScrollAlign align, ScrollBehavior behavior);
    void StartSmoothScroll();
    // Inertial scrolling; travels velocity × 0.35 s in all.
    void Fling(core::Float2 velocity);
    void ShowOverlayScrollbars();
    // 0 none, 1 a track outside the thumb, 2 a thumb.
    void SetScrollHover(u8 hover);
    u8 GetScrollHover() const { return m_scrollHover; }
    // 0 horizontal, 1 vertical, 2 none.
    u32 GetScrollDragAxis() const { return m_scrollDragAxis; }
    float GetOverlayOpacity() const { return ReadRare().overlayOpacity; }
    void DrawScrollBars(DrawContext& ctx) const;
    // Scroll-bar drags, wheel and keys of a scroll container.
    void ScrollDefaultAction(Event const& event);

    void SetAlpha(float alpha);
    float GetAlpha() const { return m_alpha; }
    void SetBox(NodeBox box, bool fromStyle);
    NodeBox const& GetBox() const { return m_box; }
    bool IsBoxFromStyle() const { return m_boxFromStyle; }
    bool BoxFills() const;

    void SetStyleTransform(core::Array<TransformFunction> functions, LengthValue originX, LengthValue originY,
                           bool fromStyle);
    void UpdateStyleTransform();
    bool IsTransformFromStyle() const { return m_transformFromStyle; }
    core::Array<TransformFunction> const& GetStyleTransforms() const { return ReadRare().styleTransforms; }

protected:
    void HandleParentChange();

    // State few nodes ever write (smooth scrolling and flinging, overlay
    // scroll bars, CSS transforms, drag and drop, command handlers, focus
    // navigation texts, pending listeners): allocated on the first write so
    // that a plain node neither carries nor constructs it. A node that never
    // wrote it reads the defaults.
    struct Rare
    {
        core::Float2 scrollTarget{0.0f, 0.0f};
        core::Float2 flingVelocity{0.0f, 0.0f};
        core::Float2 flingStart{0.0f, 0.0f};
        f32 flingTime = 0.0f;
        f32 overlayOpacity = 0.0f;
        f32 overlayIdle = 0.0f;
        f32 scrollDragGrab = 0.0f;
        bool overlayRunning = false;
        bool flingRunning = false;
        bool smoothScrollRunning = false;
        core::Array<TransformFunction> styleTransforms;
        LengthValue transformOriginX{50.0f, LengthUnit::Percent, {}};
        LengthValue transformOriginY{50.0f, LengthUnit::Percent, {}};
        core::String lang;
        core::Array<TranslatedProperty> translatedProperties;
        core::Array<Listener> pendingListeners;
        core::Function<bool(DragRequest&)> dragSource;
        core::String dropTypes;
        core::Function<void(DropQuery&)> onDragQuery;
        core::Function<void(DragResult const&)> onDragEnd;
        core::Array<CommandHandlerEntry> commandHandlers;
        core::Array<CommandHandlerEntry> pendingCommandHandlers;
        core::String defaultFocusId;
        core::String navOverrides[6];
        core::String keyContext;
        ElementRef rememberedFocus;
        // Keeps the remembered handle's table alive: the node may outlive it.
        core::RefPtr<ElementTable> rememberedTable;
    };
    // Allocates the block on first use.
    Rare& WriteRare()
    {
        if (m_rare == nullptr) [[unlikely]]
            m_rare = NewRare();
        return *m_rare;
    }
    Rare const& ReadRare() const { return m_rare != nullptr ? *m_rare : RareDefaults(); }
    bool HasRare() const { return m_rare != nullptr; }

    // The m_unstyledTail bytes after the unstyled values, their block made
    // (values not yet captured) when there is none.
    void* UnstyledTail();

    // What evaluations observe of a node: allocated when one first does so,
    // or on the first write. Until then nothing can be notified.
    struct Observed
    {
        Observable sceneRoot;
        Observable autoTranslate;
        Property<core::String> command;
    };
    Observed& WriteObserved() const
    {
        if (m_observed == nullptr) [[unlikely]]
            m_observed = NewObserved();
        return *m_observed;
    }
    // Null while nothing observed or wrote it and no evaluation runs.
    Observed* TrackedObserved() const
    {
        if (m_observed == nullptr && CurrentObserverSlot() != nullptr) [[unlikely]]
            m_observed = NewObserved();
        return m_observed;
    }


    // Members are grouped by the pass that reads them, hottest first: a node
    // spans dozens of cache lines and each pass is bound by the lines it
    // touches, not by instructions.
    // Arranging asks whether a move has listeners to tell.
    core::Array<Listener> m_listeners;
    mutable u64 m_indexInParent = 0;
    mutable u32 m_indexStamp = 0xFFFFFFFFu;
    u32 m_childrenGeneration = 0;
    // Per phase ([0] bubble, [1] capture), a bit per event type that may have
    // a listener in m_listeners; a clear bit lets delivery skip the scan.
    // Bits may outlive listeners marked removed until settling. Beside
    // m_parent: a routed event reads both of each node on its path.
    u64 m_listenerTypes[2] = {0, 0};
    Node* m_parent = nullptr;
    // What a routed event reads of each node on its path, beside m_parent:
    // the walk up is a chain of dependent loads.
    bool m_routeStop = false;
    bool m_inTopLayer = false;
    // Routings under way whose path holds this node.
    u16 m_routing = 0;
    u16 m_dispatchDepth = 0;
    // Some listener or command handler waits in a pending list or is marked
    // removed: one flag, so that each delivery's settle check is one load.
    bool m_handlersUnsettled = false;
    // Read on the same walk up by layout asking for the direction.
    LayoutDirection m_layoutDirection = LayoutDirection::Inherit;
    // Just before the layout state: a whole-tree request reads the children
    // of each node it marks.
    core::Array<core::RefPtr<Node>> m_children;

    // ---- What measure, arrange and the flow read of every node ----
    core::Float2 m_size{0.0f, 0.0f};
    f32 m_pixelScale = 1.0f;
    f32 m_percentBaseWidth = -1.0f;
    u8 m_measureCacheCount = 0;
    u8 m_measureCacheNext = 0;
    bool m_beingPlaced = false;
    bool m_layoutDirty = false;
    bool m_layoutDirtyDescendant = false;
    // Asked to lay out itself, not only on behalf of a descendant.
    bool m_layoutRequested = false;
    // The last arrangement depends on the children only through what each
    // child's placement below records, so it stands while those stay equal.
    bool m_arrangementReusable = false;
    bool m_arrangementRightToLeft = false;
    bool m_inLayout = false;
    bool m_placedByCode = false;
    bool m_mirrorOnRtl = false;
    bool m_mirrored = false;
    bool m_placesChildren = false;
    u8 m_layoutChangedCount = 0;
    // Beside the cache count and the dirty marks: a whole-tree request writes
    // the three on every node, and a line apart each cost a line more.
    u32 m_measureGeneration = 0;
    // The measure generation since which the cache was only emptied by
    // whole-tree layout requests: a flex run kept from then on is asked again
    // of its children rather than worked out anew.
    u32 m_treeRequestsSince = 0;
    // The measure generation of the node's last request of its own (not on
    // behalf of a child): a flex run kept from then on lists the children
    // and their styles as they are.
    u32 m_ownRequestAt = 0;
    u32 m_arrangementSerial = 0;
    f32 m_arrangementScale = 0.0f;

private:
    struct SerialTaken
    {
        u64 serial;
    };
    explicit Node(SerialTaken taken);

    // A node that scrolls neither way, rests at no offset, neither sticks to
    // its end nor glides, and keeps its extent: setting that extent only
    // stores it. Layout sets every node's extent on every arrangement, so it
    // asks this inline before calling SetScrollExtent.
    bool ExtentOnlyStores(core::Float2 extent) const noexcept
    {
        Overflow const x = m_layoutStyle.overflowX, y = m_layoutStyle.overflowY;
        return x != Overflow::Scroll && x != Overflow::Auto && y != Overflow::Scroll && y != Overflow::Auto &&
               !m_stickToEnd && !m_smoothScrolling && m_scrollOffset.x == 0.0f && m_scrollOffset.y == 0.0f &&
               m_contentExtent.x == extent.x && m_contentExtent.y == extent.y;
    }

    // What the parent's last flex arrangement took from this child.
    struct FlexPlacement
    {
        LayoutConstraints basisConstraints;
        LayoutConstraints finalConstraints;
        f32 basis = 0.0f;
        f32 cross = 0.0f;
        Node const* parent = nullptr;
        u32 serial = 0;
        bool row = true;
        bool basisMeasured = false;
        bool crossMatters = true;
    };

    FlexPlacement m_flexPlacement;

protected:
    core::Float2 m_scrollOffset{0.0f, 0.0f};
    // What arranging a node reads and writes of its scrolling.
    core::Float2 m_contentExtent{0.0f, 0.0f};
    bool m_smoothScrolling = false;
    bool m_stickToEnd = false;
    bool m_latchedToEnd = false;
    bool m_flinging = false;
    // From here to the style's leading fields, what a measure reads; the
    // placement and the scroll state above it only arranging reads.
    Thickness m_padding;
    Thickness m_paddingPercent;
    // The box's border widths, as SetBox wrote them, beside the padding:
    // every measure and arrangement sums the two, and the box lies many
    // lines away.
    Thickness m_borderThickness;

private:
    // The last flex run over the children, kept so that arranging under the
    // constraints just measured, or after a few listed children changed,
    // reuses it instead of running the flex again.
    struct FlexRun;
    FlexRun* m_flexRun = nullptr;

protected:
    MeasureEntry m_measureCache[4];
    // Right after the measure cache: every measure and arrangement reads its
    // leading fields, and the drawing state between them would cost each node
    // lines that layout does not read. Its grid tail, which flex layout does
    // not read, lies past them.
    LayoutStyle m_layoutStyle;
    // The children whose layout changed since this node last laid out, while
    // they are few (one more than the room: too many to list).
    static constexpr u8 kListedLayoutChanges = 4;
    Node* m_layoutChanged[kListedLayoutChanges] = {};

    // ---- What drawing and the per-frame walks read of every node ----
    f32 m_alpha = 1.0f;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_needsRedraw = true;
    mutable bool m_subtreeInkValid = false;
    bool m_changedSinceDraw = true;
    u8 m_quietInvalidation = 0;
    bool m_hasLastDrawnArea = false;
    bool m_lastAreaDamaged = false;
    bool m_clipChildren = false;
    mutable bool m_stackingKnown = false;
    mutable bool m_hasStackedChildren = false;
    bool m_hitTestVisible = true;
    bool m_styleDirty = true;
    bool m_styleSubtreeDirty = true;
    bool m_styleDirtyDescendant = false;
    bool m_styleMotionDirty = false;
    bool m_childrenArrangementChanged = false;
    bool m_accessDirty = true;
    bool m_accessDirtyDescendant = false;
    u32 m_drawnFrame = 0;
    mutable Rect m_subtreeInk;
    Rect m_lastDrawnArea;
    mutable bool m_childIndexStale = true;
    mutable ChildIndex* m_childIndex = nullptr;
    // Its leading fields are the ones a plain box's drawing reads.
    NodeBox m_box;

    // ---- Colder state: style bookkeeping, scrolling, input, bindings ----
    Cursor m_cursor = Cursor::Auto;
    u8 m_touchActions = 7;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dropTarget = false;
    bool m_hadStylePass = false;
    bool m_dragSourceActive = false;
    bool m_boxFromStyle = false;
    bool m_leaving = false;
    bool m_inert = false;
    bool m_removalQueued = false;
    u8 m_entranceState = 0;
    bool m_entranceStart = false;
    bool m_settleQueued = false;
    u8 m_tweensAimed = 0;
    bool m_styleWriting = false;
    u32 m_forcedStyleStates = 0;
    u32 m_changedStyleStates = 0;
    Display m_savedDisplay = Display::Flex;
    StyleSlotSet m_stylePins;
    mutable u32 m_childIndexBuilds = 0;
    mutable core::IAllocator* m_childIndexAllocator = nullptr;
    mutable core::Array<Node*> m_childIndexChanged;
    u64 m_accessSent = 0;
    u64 m_serial = 0;
    f32 m_scrollStep = 40.0f;
    bool m_scrollsByKeys = true;
    u8 m_scrollHover = 0;
    u32 m_scrollDragAxis = 2;
    bool m_transformFromStyle = false;
    core::RefPtr<ElementTable> m_elementTable;
    u32 m_elementSlot = 0;
    AutoTranslate m_autoTranslate = AutoTranslate::Inherit;
    u32 m_nextHandlerId = 0;
    // Taken when the node leaves its parent while routed: the path's nodes
    // are otherwise held only through their parents.
    core::RefPtr<Node> m_routeHold;
    // Some live listener is marked removed and waits for settling.
    bool m_listenersMarked = false;
    // Before the list, so that it outlives the blocks the list ends.
    BindingRoom m_bindingRoom;
    // Made only by the binding calls: each block holds its binding key
    // behind the effect.
    BindingList m_bindings;
    bool m_commandHandlersMarked = false;
    bool m_commandBound = false;
    bool m_focused = false;
    bool m_focusVisible = false;
    bool m_tabFocusable = false;
    NavScope m_navScope = NavScope::None;
    bool m_tabCaptures = false;
    bool m_capturesAllKeys = false;
    bool m_keepsFocus = false;
    bool m_focusGroup = false;
    // Bytes a derived node keeps its own unstyled capture in, after the
    // values in their block: one allocation for both.
    u16 m_unstyledTail = 0;
    u32 m_focusWithinCount = 0;
    i32 m_tabIndex = 0;
    // Where this node's last drawing lies in its root's kept frame.
    DrawRecord* m_drawRecord = nullptr;
    Rare* m_rare = nullptr;
    // Apart from the rest: every styled node captures these, a plain one never.
    UnstyledValues* m_unstyled = nullptr;
    mutable Observed* m_observed = nullptr;

private:
    friend struct LayoutAccess;

    static Rare* NewRare();
    static constexpr usize kUnstyledTailOffset = (sizeof(UnstyledValues) + 15) & ~usize(15);
    UnstyledValues* NewUnstyled() const;
    static Rare const& RareDefaults();
    static Observed* NewObserved();
    static core::String const& NoCommand();

    // A property bound from now on no longer follows its translation.
    void ForgetTranslatedProperty(core::PropertyInfo const* info);
    // Asks for what Draw reads first, ahead of drawing this node.
    void PrefetchForDraw() const noexcept;
    // What the reuse check reads beside PrefetchForDraw's lines, in steps
    // each following pointers the step before asked for: -1 the record's
    // pointer, 0 the record and the child list, 1 the children, 2 the
    // children's records.
    void PrefetchForReuse(int step) const noexcept;

    bool ReusesArrangement();
    // Arrange once the box is snapped to the pixel grid of scale s.
    void ArrangeSnapped(f32 s, core::Float2 position, core::Float2 end);
    void NoteLayoutChange(Node* child);
    void FreeFlexRun();
    // LayoutChildren past a childless flex: apart, so that the childless one
    // saves and restores few registers.
    void LayoutFlowingChildren();

    // Restamps the children when the cached positions are stale.
    void RefreshChildStamps() const;
    Rect ChildBox(Node const& child) const;
    void ClimbStyleDirty();
    void ClimbAccessDirty();
    void EmptyMeasureCache()
    {
        ++m_measureGeneration;
        m_measureCacheCount = 0;
        m_measureCacheNext = 0;
    }
    void AdvanceGeneration();
    void RunListenersHeld(Event const& event, bool capture);
    // The same with the phase's run key already made.
    void RunListenersKeyed(Event const& event, u32 key);
    void DeliverRoutedTyped(Event& event, bool invokeHandler, u64 typeBit);
    static u64 ListenerTypeBit(EventType type)
    {
        // Types past the mask share its last bit.
        u32 const index = static_cast<u32>(type);
        return u64(1) << (index < 63 ? index : 63);
    }
    bool MayHaveListeners(EventType type, bool capture) const
    {
        return (m_listenerTypes[capture ? 1 : 0] & ListenerTypeBit(type)) != 0;
    }
    bool MayHaveListenersOf(u64 typeBit, bool capture) const
    {
        return (m_listenerTypes[capture ? 1 : 0] & typeBit) != 0;
    }
    void RecountListenerTypes();
    void SettleCommandHandlers();
    // Drawing proper; false when the node was culled.
    bool DrawNow(DrawContext& ctx);
    // Whether nothing drawn under this node in the kept frame has changed since.
    bool DrawnSubtreeUnchanged(u64 kept) const;
    // What drawing the subtree would have done to the nodes, once it is copied.
    void ConfirmDrawnSubtree(u32 frame, u64 kept, u64 serial);
    // The same for a subtree copied to other places: its records follow it.
    void ConfirmMovedSubtree(u32 frame, u64 kept, u64 serial, DrawShift const& shift);
};

// A slot table of node handles guarded by generations, one per GUI context:
// scripts and timed actions refer to nodes through it without keeping them
// alive.
class ElementTable : public core::RefCounted
{
public:
    struct Slot
    {
        Node* node = nullptr;
        u32 generation = 1;
    };

    ~ElementTable() override = default;

    // 1-based; reuses the most recently freed slot.
    u32 Take(Node& node);
    void Free(u32 slot);
    Node* Resolve(u32 slot, u32 generation) const;
    // Resolve in the caller, for walks that resolve every frame.
    Node* ResolveInline(u32 slot, u32 generation) const
    {
        if (slot == 0 || m_closed || slot > m_slots.Size())
            return nullptr;
        Slot const& entry = m_slots.Data()[slot - 1];
        return entry.generation == generation ? entry.node : nullptr;
    }
    u32 Generation(u32 slot) const;
    // Nothing resolves afterwards and freed slots are not reused.
    void Close() { m_closed = true; }
    bool IsClosed() const { return m_closed; }

private:
    core::Array<Slot> m_slots;
    core::Array<u32> m_free;
    bool m_closed = false;
};

// The cast scripts call "of": one argument, a handle; the same node's handle
// declared T when the node is a T, else empty (not an error).
template <class T>
core::Result<core::Variant, core::ErrorCode> ElementOf(core::Span<core::Variant> args)
{
    if (args.Size() != 1)
        return core::ErrorCode::InvalidArgument;
    Node* node = Node::FromHandle(args[0]);
    if (node == nullptr || !core::IsSameOrDerivedFrom(&node->GetType(), T::StaticType()))
        return core::Variant();
    return node->HandleAs(T::StaticType());
}

// ElementOf under the reflection's calling form: one value of any type.
template <class T>
core::Variant ElementCast(core::Variant const& value)
{
    core::Variant copy = value;
    core::Result<core::Variant, core::ErrorCode> result = ElementOf<T>(core::Span<core::Variant>(&copy, 1));
    return result.HasValue() ? std::move(result.Value()) : core::Variant();
}

} // namespace foundation::gui
