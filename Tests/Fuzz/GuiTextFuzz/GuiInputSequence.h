/*
 * Decodes the input into at most 200 steps, each usually an operation byte, two coordinate bytes
 * and an argument byte, and applies each to one of two identical widget trees. Both trees share
 * one GUIContext and one Places, which translates between a root's own coordinates and a common
 * screen so that a drag can cross over. Places holds raw pointers beside the owning ones in Run,
 * and the two must change together. CheckInvariants runs after every applied step; a step that
 * only rebuilds a root skips it.
 */
#pragma once
// The input-sequence case of the GUI fuzz target: bytes drive mouse, wheel,
// touch, pinch and file-drop input, popups, subtree removals, inert toggles,
// keyboard drags and ticks over two roots side by side with drag sources,
// drop targets and a scrolling list; one root is sometimes torn down and
// rebuilt in the middle of a drag. After every step the dispatchers' paths
// and node fields must point into a live tree.
#include "Foundation/Gui/Input/DragLayer.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gui_input_fuzz
{

using namespace foundation;
using namespace foundation::gui;

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A widget whose drag and drop answers are plain fields, so Root can make sources, refusing
// targets and hover-open targets out of one class.
class Item : public UIWidget
{
public:
    bool OnDragRequested(DragRequest& request) override
    {
        if (!dragType)
            return false;
        // The same word appears in the drop types Root sets on the panel, the list and the rows;
        // changing it in one place would leave drags without a matching target.
        request.payload.type = core::String(u8"item");
        request.payload.allowedEffects = allowed;
        return true;
    }
    void OnDragQuery(DropQuery& query) override
    {
        if (refuses)
            query.Refuse(u8"no");
    }
    bool OnDragHoverOpen(core::Float2) override { return opens; }

    bool dragType = false;
    bool refuses = false;
    bool opens = false;
    u8 allowed = 7;
};

struct Root
{
    core::RefPtr<SceneRoot> root;

    // Builds the same tree every time, so a rebuilt root accepts the same input as the first. The
    // dispatcher is given the address of places, which therefore has to outlive this root.
    Root(core::RefPtr<GUIContext> const& context, IRootPlaces& places)
    {
        root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
        root->GetEventDispatcher()->SetRootPlaces(&places);
        root->SetViewportSize({200.0f, 200.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(200.0f);
        root->SetLayoutStyle(style);
        Item& source = Add(*root, 0, 0, 40, 40);
        source.dragType = true;
        source.SetTooltip(u8"source");
        Item& panel = Add(*root, 100, 0, 100, 100);
        panel.SetDropTypes(core::String(u8"item files"));
        panel.SetTouchActions(0);
        Item& refusing = Add(panel, 0, 0, 50, 50);
        refusing.refuses = true;
        refusing.opens = true;
        Item& list = Add(*root, 0, 100, 100, 100);
        // Starts from the style Add set, so the list keeps its position and size and gains only
        // the overflow.
        LayoutStyle scrolling = list.GetLayoutStyle();
        scrolling.overflowY = Overflow::Auto;
        list.SetLayoutStyle(scrolling);
        list.SetDropTypes(core::String(u8"item files"));
        for (int row = 0; row < 6; ++row)
        {
            // Six rows of 40 make 240 units of content in a list 100 high, which gives the list
            // something to scroll.
            Item& item = Add(list, 0, static_cast<float>(row) * 40.0f, 100, 40);
            // Rows 0, 2 and 4 can start drags, with allowed effects 1, 3 and 1, so drags differ in
            // what they permit.
            item.dragType = row % 2 == 0;
            item.allowed = static_cast<u8>(row % 4 + 1);
            item.SetDropTypes(core::String(u8"item"));
        }
        root->GetEventDispatcher()->HitTest({0, 0});
    }

    Item& Add(Node& parent, float x, float y, float w, float h)
    {
        core::RefPtr<Item> item = core::MakeRef<Item>(core::DefaultAllocator());
        LayoutStyle style;
        style.position = Position::Absolute;
        style.left = LayoutLength::Points(x);
        style.top = LayoutLength::Points(y);
        style.width = LayoutLength::Points(w);
        style.height = LayoutLength::Points(h);
        style.flexShrink = 0.0f;
        item->SetLayoutStyle(style);
        item->SetTabFocusable(true);
        parent.AddChild(item.Get());
        // The local RefPtr ends here, so the returned reference relies on the parent keeping the
        // child.
        return *item;
    }

    EventDispatcher& Dispatcher() { return *root->GetEventDispatcher(); }
};

// Lays the roots side by side on one screen: root 0 covers x from 0 up to 200, root 1 from 200 up
// to 400. A null entry is a root that is torn down.
struct Places : IRootPlaces
{
    Root* roots[2] = {nullptr, nullptr};

    EventDispatcher* DispatcherAt(core::Float2 screen, core::Float2& local) override
    {
        if (screen.y < 0.0f || screen.y >= 200.0f || screen.x < 0.0f || screen.x >= 400.0f)
            return nullptr;
        int const side = screen.x < 200.0f ? 0 : 1;
        if (roots[side] == nullptr)
            return nullptr;
        // Screen point (250, 30) falls on side 1 and becomes (50, 30). On the null returns above,
        // local is left untouched.
        local = core::Float2(screen.x - 200.0f * static_cast<float>(side), screen.y);
        return &roots[side]->Dispatcher();
    }
    // The inverse of DispatcherAt, finding the root by its dispatcher's address: (50, 30) in root
    // 1 gives (250, 30). Points outside the root are shifted without clamping, and a dispatcher
    // not listed gives false.
    bool ToScreen(EventDispatcher const& dispatcher, core::Float2 point, core::Float2& screen) override
    {
        for (int side = 0; side < 2; ++side)
            if (roots[side] != nullptr && &roots[side]->Dispatcher() == &dispatcher)
            {
                screen = core::Float2(point.x + 200.0f * static_cast<float>(side), point.y);
                return true;
            }
        return false;
    }
};

// Parents come before their children, so the first entry is the starting node and the list is
// never empty.
inline void Collect(Node& node, Array<Node*>& out)
{
    out.PushBack(&node);
    for (u64 i = 0; i < node.ChildCount(); ++i)
        Collect(*node.GetChildAt(i), out);
}

inline bool InRoot(Node const* node, Root* const* roots)
{
    for (int side = 0; side < 2; ++side)
        if (roots[side] != nullptr && roots[side]->root->IsAncestorOrSelf(*node))
            return true;
    return false;
}

inline u32 CountLayers(EventDispatcher const& dispatcher)
{
    u32 layers = 0;
    for (u64 i = 0; i < dispatcher.PopupCount(); ++i)
        if (core::IsSameOrDerivedFrom(&dispatcher.PopupAt(i)->GetType(), DragLayer::StaticType()))
            ++layers;
    return layers;
}

inline void CheckInvariants(Root* const* roots)
{
    u32 layers = 0;
    u32 drags = 0;
    for (int side = 0; side < 2; ++side)
    {
        if (roots[side] == nullptr)
            continue;
        EventDispatcher const& d = roots[side]->Dispatcher();
        Node const* const own = roots[side]->root.Get();
        core::Span<Node* const> const hover = d.GetHoverPath();
        // The hover path ends at the node under the pointer, so an empty path must go with no such
        // node.
        Check(hover.Size() == 0 ? d.GetOverNode() == nullptr : d.GetOverNode() == hover[hover.Size() - 1]);
        for (Node* node : hover)
            Check(node->IsHovered() && own->IsAncestorOrSelf(*node));
        for (Node* node : d.GetPressPath())
            Check(node->IsPressed() && own->IsAncestorOrSelf(*node));
        // These must lie in the dispatcher's own tree. The drop target and drag-over dispatcher
        // below may belong to the other root, since a drag can cross.
        Node* const fields[] = {d.GetPressNode(), d.GetPointerCapture(), d.GetFocusNode(), d.GetDragSource()};
        for (Node* node : fields)
            Check(node == nullptr || own->IsAncestorOrSelf(*node));
        if (Node* target = d.GetDropTarget())
            Check(InRoot(target, roots));
        if (EventDispatcher* over = d.GetDragOver())
            Check((roots[0] != nullptr && over == &roots[0]->Dispatcher()) ||
                  (roots[1] != nullptr && over == &roots[1]->Dispatcher()));
        // Summed over both roots before comparing, because a drag begun in one root may have its
        // layer in the other's popup stack.
        layers += CountLayers(d);
        drags += d.IsDragging() && d.GetDragLayer() != nullptr ? 1u : 0u;
        if (!d.IsDragging())
            Check(d.GetDropTarget() == nullptr && d.GetDragSource() == nullptr && d.GetDragLayer() == nullptr);
    }
    // A layer lives in at most one stack per drag, and none without a drag.
    Check(layers <= drags);
}

inline void Run(std::uint8_t const* data, std::size_t size)
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    // Declared before the roots and so destroyed after them, since each dispatcher was given its
    // address.
    Places places;
    std::unique_ptr<Root> roots[2];
    for (int side = 0; side < 2; ++side)
    {
        roots[side] = std::make_unique<Root>(context, places);
        places.roots[side] = roots[side].get();
    }
    std::size_t at = 0;
    // Past the end it yields 0, so a step cut short by the input still completes.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    for (int step = 0; step < 200 && at < size; ++step)
    {
        std::uint8_t const op = next();
        // The low bit picks the root and the remaining bits the action: 25 means root 1 and action
        // 12, a subtree removal.
        int const side = op & 1;
        if (roots[side] == nullptr)
        {
            // A root torn down comes back on its next turn.
            roots[side] = std::make_unique<Root>(context, places);
            places.roots[side] = roots[side].get();
            continue;
        }
        EventDispatcher& d = roots[side]->Dispatcher();
        // Each coordinate runs from -20 to 235, so points also fall outside the 200 by 200 root on
        // every side.
        core::Float2 const point(static_cast<float>(next()) - 20.0f, static_cast<float>(next()) - 20.0f);
        std::uint8_t const arg = next();
        u32 const modifiers = arg & 15u;
        // Collected anew each step, because an earlier action may have removed or destroyed nodes.
        Array<Node*> nodes;
        Collect(*roots[side]->root, nodes);
        Node& node = *nodes[arg % nodes.Size()];
        switch ((op >> 1) % 18)
        {
        case 0:
        case 1:
            d.InjectMouseMove(point, modifiers);
            break;
        case 2:
            d.InjectMouseDown(point, static_cast<MouseButton>(arg % 3), modifiers);
            break;
        case 3:
            d.InjectMouseUp(point, static_cast<MouseButton>(arg % 3), modifiers);
            break;
        case 4:
            d.InjectMouseWheel(point, core::Float2(0.0f, static_cast<float>(arg) - 128.0f), modifiers);
            break;
        case 5:
            d.InjectTouchDown(arg % 3, point);
            break;
        case 6:
            d.InjectTouchMove(arg % 3, point);
            break;
        case 7:
            if (arg & 16)
                d.InjectTouchCancel(arg % 3);
            else
                d.InjectTouchUp(arg % 3, point);
            break;
        case 8:
            // Picks one of four consecutive event types and a scale from 0.25 to about 4.23; an
            // argument of 48 gives exactly 1.
            d.InjectPinch(static_cast<EventType>(static_cast<u32>(EventType::GestureStart) + arg % 4),
                          0.25f + static_cast<float>(arg) / 64.0f);
            break;
        case 9:
        {
            Array<core::String> paths;
            for (u32 i = 0; i < arg % 4u; ++i)
                paths.PushBack(core::String(u8"/file"));
            d.InjectFileDrop(point, paths);
            break;
        }
        case 10:
        {
            core::RefPtr<UIWidget> popup = core::MakeRef<UIWidget>(core::DefaultAllocator());
            popup->SetSize({30.0f, 30.0f});
            PopupOptions options;
            options.kind = static_cast<PopupKind>(arg % 3);
            options.passThrough = (arg & 8) != 0;
            options.modal = (arg & 16) != 0;
            options.takeFocus = (arg & 32) != 0;
            options.anchor = (arg & 64) != 0 ? &node : nullptr;
            d.OpenPopup(node, *popup, std::move(options));
            break;
        }
        case 11:
            // The check also guards the remainder below against dividing by zero.
            if (d.PopupCount() != 0)
                d.ClosePopupAt(arg % d.PopupCount(), PopupCloseReason::Explicit);
            break;
        case 12:
            // The root has no parent to leave and goes only through the default case. The removed
            // node may be destroyed here, so nothing after this may use it.
            if (&node != roots[side]->root.Get())
                node.RemoveFromParent();
            break;
        case 13:
            if (&node != roots[side]->root.Get())
                node.SetInert((arg & 16) != 0);
            break;
        case 14:
            d.Tick(static_cast<float>(arg) / 256.0f);
            break;
        case 15:
            // Focus goes to the chosen node first, so that the keyboard pick or focus move starts
            // from there.
            d.SetFocusNode(&node);
            if (arg & 16)
                d.PickDrag();
            else
                d.FocusNext();
            break;
        case 16:
            if (arg & 16)
                d.Drop();
            else
                d.CancelDrag();
            break;
        default:
            // The whole root goes, sometimes without its context knowing
            // first, often in the middle of a drag.
            if (arg & 16)
                context->RemoveRoot(*roots[side]->root);
            // Cleared before the root is destroyed, so a lookup through Places during its teardown
            // can't reach it.
            places.roots[side] = nullptr;
            roots[side].reset();
            break;
        }
        Root* const live[2] = {roots[0].get(), roots[1].get()};
        CheckInvariants(live);
    }
}

} // namespace gui_input_fuzz
