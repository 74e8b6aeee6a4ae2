// The splitter and its handles.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Widgets/Splitter.h"

namespace foundation::gui
{

namespace
{

// Shares a length among panes by weight and keeps a handle between each two neighbours. SyncPanes
// rebuilds panes and handles when the children change, and OnLayout turns weights into sizes and
// records the sizes and minimums it used. MoveHandleTo works from those records, so it does
// nothing before the first layout; it rewrites the weights of the two panes beside the handle and
// requests a new layout. Dragging, keys and SetValue all end in a physical position given to
// MoveHandleTo, while a handle's value is read back from the recorded pane sizes.
bool SplitterIsA(Node const* node, core::TypeInfo const& type)
{
    return node != nullptr && core::IsSameOrDerivedFrom(&node->GetType(), type);
}

// Tabs and line breaks do not separate: they are trimmed from the ends of a piece, but one between
// two numbers leaves both in the same piece.
bool IsWeightSeparator(char8_t c)
{
    return c == u8' ' || c == u8',';
}

bool IsWeightBlank(char8_t c)
{
    return c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\r';
}

// A trimmed piece parsed whole; blank, unparsable or non-finite pieces count 1.
f32 ParseWeightPiece(core::StringView piece)
{
    usize first = 0;
    usize last = piece.Size();
    while (first < last && IsWeightBlank(piece[first]))
        ++first;
    while (last > first && IsWeightBlank(piece[last - 1]))
        --last;
    // A piece made only of tabs or line breaks still yields a weight, so it keeps its place in the
    // list.
    if (first == last)
        return 1.0f;
    // Both ends are passed because a string view need not be followed by a null character.
    char const* begin = reinterpret_cast<char const*>(piece.Data()) + first;
    f64 value = 0.0;
    if (!core::detail::FloatFromChars(begin, begin + (last - first), value))
        return 1.0f;
    // "inf", "nan" and numbers beyond the float range would make the shares
    // NaN: they count 1 too.
    f32 const weight = static_cast<f32>(value);
    // Zero and negative numbers pass through unchanged; RequestedOr replaces them when weights are
    // applied.
    return std::isfinite(weight) ? weight : 1.0f;
}
} // namespace

// ---- SplitterHandle ----

SplitterHandle::SplitterHandle()
{
    SetTag(u8"splitter-handle");
    SetTabFocusable(true);
    StyleWriteScope const scope(*this);
    LayoutStyle layout = GetLayoutStyle();
    layout.flexShrink = 0.0f;
    SetLayoutStyle(layout);
}

SplitterHandle::~SplitterHandle() = default;

core::TypeInfo const& SplitterHandle::StaticType()
{
    static core::TypeData const data = []
    {
        // No creator: only a splitter makes its handles.
        core::TypeBuilder<SplitterHandle> builder("SplitterHandle", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"separator"));
        builder.AccessorProperty<&SplitterHandle::GetValue, &SplitterHandle::SetValue>("value")
            .PropAttribute("access", core::String(u8"value"));
        builder.ComputedProperty<&SplitterHandle::GetMin>("min").PropAttribute("access", core::String(u8"min"));
        builder.ComputedProperty<&SplitterHandle::GetMax>("max").PropAttribute("access", core::String(u8"max"));
        builder.AccessorProperty<&SplitterHandle::GetThickness, &SplitterHandle::SetThickness>("thickness")
            .PropAttribute("css", core::String(u8"thickness"));
        builder.Method<&ElementCast<SplitterHandle>, SplitterHandle, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void SplitterHandle::SetThickness(f32 thickness)
{
    // OnLayout adds handle sizes to its running offset, so a negative one would pull the next pane
    // back over the one before.
    m_thickness = core::Max(thickness, 0.0f);
    RequestLayout();
}

Splitter* SplitterHandle::ParentSplitter() const
{
    Node* parent = GetParent();
    // Null when the handle has no parent or sits in some other node, so callers check before use.
    return SplitterIsA(parent, Splitter::StaticType()) ? static_cast<Splitter*>(parent) : nullptr;
}

u64 SplitterHandle::IndexIn(Splitter const& splitter) const
{
    for (u64 i = 0; i < splitter.m_handles.Size(); ++i)
    {
        if (splitter.m_handles[i].Get() == this)
            return i;
    }
    return 0;
}

bool SplitterHandle::Horizontal() const
{
    Splitter const* splitter = ParentSplitter();
    return splitter == nullptr || splitter->Horizontal();
}

f64 SplitterHandle::GetValue() const
{
    Splitter const* splitter = ParentSplitter();
    if (splitter == nullptr)
        return 0.0;
    u64 const index = IndexIn(*splitter);
    f64 before = 0.0;
    f64 total = 0.0;
    for (u64 i = 0; i < splitter->m_paneSizes.Size(); ++i)
    {
        total += splitter->m_paneSizes[i];
        // Counts the panes up to and including the one before the handle; handle lengths are left
        // out. Panes of 100, 200 and 100 give 25 for handle 0 and 75 for handle 1.
        if (i <= index)
            before += splitter->m_paneSizes[i];
    }
    return total > 0.0 ? 100.0 * before / total : 0.0;
}

void SplitterHandle::SetValue(f64 value)
{
    Splitter* splitter = ParentSplitter();
    if (splitter == nullptr)
        return;
    u64 const index = IndexIn(*splitter);
    f64 const fraction = value < 0.0 ? 0.0 : core::Min(value, 100.0) / 100.0;
    f64 total = 0.0;
    for (f32 size : splitter->m_paneSizes)
        total += size;
    // The reverse of GetValue: a share of the pane length, plus the handles in front of this one.
    // With panes of 100, 200 and 100 and handles of 6, the value 75 on handle 1 gives 300 + 6 =
    // 306.
    f64 position = fraction * total;
    for (u64 i = 0; i < index && i < splitter->m_handleSizes.Size(); ++i)
        position += splitter->m_handleSizes[i];
    // MoveHandleTo expects a distance from the left and mirrors it again itself. In a content box
    // 412 wide, 306 becomes 412 - 306 - 6 = 100.
    if (splitter->Horizontal() && splitter->IsRightToLeft())
        position = static_cast<f64>(splitter->GetContentBounds().width) - position - static_cast<f64>(GetSize().x);
    // The value may not be reached in full, because a handle only trades length between the two
    // panes beside it.
    splitter->MoveHandleTo(index, static_cast<f32>(position));
}

core::Float2 SplitterHandle::MeasureContent(core::Float2 available)
{
    (void)available;
    Splitter const* splitter = ParentSplitter();
    // The cross size is 0 because OnLayout stretches each handle across the whole content box
    // anyway.
    if (splitter != nullptr && !splitter->Horizontal())
        return core::Float2(0.0f, m_thickness);
    return core::Float2(m_thickness, 0.0f);
}

bool SplitterHandle::OwnsPressDrag(core::Float2 point) const
{
    (void)point;
    return true;
}

void SplitterHandle::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    event.m_stopped = true;
    // A single press starts a drag; the second press of a double click restores the requested
    // weights instead.
    if (event.m_clickCount < 2)
    {
        m_dragging = true;
        core::Float2 const local = ConvertToNodeSpace(event.m_position);
        Splitter const* splitter = ParentSplitter();
        // Distance from the handle's leading edge to the pointer, so the handle does not jump on
        // the first move. A press 4 into the handle followed by a pointer at 254 puts the edge at
        // 250.
        m_grabOffset = splitter != nullptr && !splitter->Horizontal() ? local.y : local.x;
        return;
    }
    if (Splitter* splitter = ParentSplitter())
    {
        // ResetWeights calls the resized callback, which may remove this handle; the reference
        // keeps it alive until the call returns.
        core::RefPtr<Node> const pin = PinWhileLive();
        splitter->ResetWeights();
    }
}

void SplitterHandle::OnMouseMove(MouseEvent const& event)
{
    if (!m_dragging)
        return;
    Splitter* splitter = ParentSplitter();
    if (splitter == nullptr)
        return;
    // Measured in the splitter's space, since the handle itself moves during the drag and its own
    // coordinates move with it.
    core::Float2 const local = splitter->ConvertToNodeSpace(event.m_position);
    Rect const content = splitter->GetContentBounds();
    f32 const along = splitter->Horizontal() ? local.x - content.x : local.y - content.y;
    core::RefPtr<Node> const pin = PinWhileLive();
    // The index is looked up on each move, because SyncPanes may have changed the handle list
    // since the press.
    splitter->MoveHandleTo(IndexIn(*splitter), along - m_grabOffset);
}

void SplitterHandle::OnMouseUp(MouseEvent const& event)
{
    (void)event;
    m_dragging = false;
}

void SplitterHandle::OnPointerCancel(MouseEvent const& event)
{
    (void)event;
    // Ends the drag without undoing it: each move has already changed the weights.
    m_dragging = false;
}

void SplitterHandle::OnKeyDown(KeyEvent const& event)
{
    Splitter* splitter = ParentSplitter();
    if (splitter == nullptr)
        return;
    f32 const step = (event.m_modifiers & KeyModifier::Shift) != 0 ? 48.0f : 8.0f;
    Rect const content = splitter->GetContentBounds();
    core::Float2 const position = GetPosition();
    bool const horizontal = splitter->Horizontal();
    // A physical distance from the left or top, as MoveHandleTo expects, so the arrow keys follow
    // the screen in both layout directions.
    f32 const current = horizontal ? position.x - content.x : position.y - content.y;
    bool const mirrored = horizontal && splitter->IsRightToLeft();
    f32 target = 0.0f;
    switch (static_cast<KeyCode>(event.m_key))
    {
    case KeyCode::Left:
        if (!horizontal)
            return;
        target = current - step;
        break;
    case KeyCode::Up:
        if (horizontal)
            return;
        target = current - step;
        break;
    case KeyCode::Right:
        if (!horizontal)
            return;
        target = current + step;
        break;
    case KeyCode::Down:
        if (horizontal)
            return;
        target = current + step;
        break;
    // A target far outside the box that MoveHandleTo clamps, so Home makes the pane before the
    // handle as small as allowed. In a right-to-left row that pane lies to the right of the
    // handle, hence the opposite sign.
    case KeyCode::Home: target = mirrored ? 1e9f : -1e9f; break;
    case KeyCode::End: target = mirrored ? -1e9f : 1e9f; break;
    default: return;
    }
    // Reached only for handled keys; the early returns above leave the event to others.
    event.m_stopped = true;
    core::RefPtr<Node> const pin = PinWhileLive();
    splitter->MoveHandleTo(IndexIn(*splitter), target);
}

// ---- Splitter ----

Splitter::Splitter()
{
    SetTag(u8"splitter");
    StyleWriteScope const scope(*this);
    LayoutStyle layout = GetLayoutStyle();
    // OnLayout never shrinks a pane below its minimum, so the panes can run past the end of the
    // box; hiding the overflow cuts them off there.
    layout.overflowX = Overflow::Hidden;
    layout.overflowY = Overflow::Hidden;
    SetLayoutStyle(layout);
}

Splitter::~Splitter() = default;

core::TypeInfo const& Splitter::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Splitter> builder("Splitter", "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<Splitter>::Creator();
        builder.AccessorProperty<&Splitter::GetAxisName, &Splitter::SetAxisName>("axis")
            .PropAttribute("css", core::String(u8"axis"));
        builder.AccessorProperty<&Splitter::GetWeightsText, &Splitter::SetWeightsText>("weights")
            .PropAttribute("css", core::String(u8"weights"));
        builder.Method<&Splitter::ResetWeights>("resetWeights");
        builder.Method<&ElementCast<Splitter>, Splitter, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Splitter::SetAxis(SplitterAxis axis)
{
    if (axis == m_axis)
        return;
    m_axis = axis;
    // A handle's class, cursor and measured size all depend on the axis, so each one is updated
    // along with the splitter.
    for (core::RefPtr<SplitterHandle> const& handle : m_handles)
    {
        MarkAxis(*handle);
        handle->RequestLayout();
    }
    RequestLayout();
}

void Splitter::MarkAxis(SplitterHandle& handle)
{
    bool const horizontal = Horizontal();
    // The old class has to go, or the style rules of both axes would match the handle.
    handle.RemoveClass(horizontal ? u8"vertical" : u8"horizontal");
    handle.AddClass(horizontal ? u8"horizontal" : u8"vertical");
    handle.SetCursor(horizontal ? Cursor::EwResize : Cursor::NsResize);
}

core::String Splitter::GetAxisName() const
{
    return core::String(Horizontal() ? u8"horizontal" : u8"vertical");
}

void Splitter::SetAxisName(core::StringView name)
{
    SetAxis(name == core::StringView(u8"vertical") ? SplitterAxis::Vertical : SplitterAxis::Horizontal);
}

f32 Splitter::RequestedOr(u64 index, f32 fallback) const
{
    // The list may be shorter than the panes. Requested weights 2 and 0 with three panes give 2,
    // the fallback and the fallback; NaN fails the comparison and takes the fallback as well.
    if (index < m_requestedWeights.Size() && m_requestedWeights[index] > 0.0f)
        return m_requestedWeights[index];
    return fallback;
}

void Splitter::SetWeights(core::Span<f32 const> weights)
{
    // The copy is complete before the old list is replaced, so the span may point into
    // m_requestedWeights, for example through GetRequestedWeights.
    core::Array<f32> requested;
    requested.Reserve(weights.Size());
    for (f32 weight : weights)
        requested.PushBack(weight);
    m_requestedWeights = std::move(requested);
    ResetWeights();
}

void Splitter::ResetWeights()
{
    // Discards what dragging did to the weights and returns to the requested ones.
    for (u64 i = 0; i < m_panes.Size(); ++i)
        m_panes[i].weight = RequestedOr(i, 1.0f);
    RequestLayout();
    // m_paneSizes is not updated here but in OnLayout, whereas MoveHandleTo writes the two sizes
    // itself before it calls this.
    Changed();
}

void Splitter::Changed()
{
    if (m_onResized)
        m_onResized();
}

void Splitter::SetOnResized(core::Function<void()> onResized)
{
    m_onResized = std::move(onResized);
}

core::String Splitter::GetWeightsText() const
{
    core::String text;
    // Written from the requested weights, so moving a handle does not change this text.
    for (u64 i = 0; i < m_requestedWeights.Size(); ++i)
    {
        if (i > 0)
            text.Append(u8" ", 1);
        core::String const piece = core::Format(u8"{}", m_requestedWeights[i]);
        text.Append(piece.Data(), piece.Size());
    }
    return text;
}

void Splitter::SetWeightsText(core::StringView text)
{
    core::Array<f32> weights;
    usize start = 0;
    // Runs one step past the end so that the last piece is taken without a separator after it.
    for (usize i = 0; i <= text.Size(); ++i)
    {
        if (i < text.Size() && !IsWeightSeparator(text[i]))
            continue;
        // Empty pieces between neighbouring separators are skipped: "1, 2,,3" gives 1, 2 and 3.
        if (i > start)
            weights.PushBack(ParseWeightPiece(text.SubStr(start, i - start)));
        start = i + 1;
    }
    SetWeights(core::Span<f32 const>(weights.Data(), weights.Size()));
}

void Splitter::MoveHandleTo(u64 index, f32 position)
{
    // The children may have changed since the last layout, so the pane after the handle must exist
    // both in the recorded sizes and in the current list.
    if (m_paneSizes.Size() != m_minSizes.Size() || m_paneSizes.Size() <= index + 1 || m_panes.Size() <= index + 1)
        return;
    // Where the handle's leading edge lies now, counted in pane order from the start of the first
    // pane.
    f32 edge = 0.0f;
    for (u64 i = 0; i <= index; ++i)
        edge += m_paneSizes[i];
    for (u64 i = 0; i < index && i < m_handleSizes.Size(); ++i)
        edge += m_handleSizes[i];
    // From here on the position counts in pane order, which starts at the right end in this case.
    // With a width of 412 and a handle of 6, a position of 100 becomes 306.
    if (Horizontal() && IsRightToLeft())
    {
        f32 const handle = index < m_handleSizes.Size() ? m_handleSizes[index] : 0.0f;
        position = GetContentBounds().width - position - handle;
    }
    f32 const a = m_paneSizes[index];
    f32 const b = m_paneSizes[index + 1];
    f32 const total = a + b;
    f32 const lower = m_minSizes[index];
    f32 const upper = total - m_minSizes[index + 1];
    // The two panes have no room for both minimums, and Clamp needs its bounds in order.
    if (lower > upper)
        return;
    // One pane gains what the other loses. Sizes 100 and 200 with the edge at 100 and a position
    // of 150 give 150; a minimum of 180 on the second pane would limit that to 120.
    f32 const size = core::Clamp(a + position - edge, lower, upper);
    // No movement means no layout and no callback, for instance while a drag continues against a
    // minimum.
    if (size == a)
        return;
    // In double, and brought back into the float range when the two weights
    // sum beyond it.
    f64 const sum = static_cast<f64>(m_panes[index].weight) + static_cast<f64>(m_panes[index + 1].weight);
    // Splits the pair's weight sum by the new sizes, so the sum stays and the other panes keep
    // their shares. Weights 1 and 2 over 300 with a new size of 150 become 1.5 and 1.5.
    f64 first = total > 0.0f ? sum * static_cast<f64>(size / total) : sum / 2.0;
    f64 second = sum - first;
    f64 const largest = std::max(first, second);
    if (largest > static_cast<f64>(std::numeric_limits<f32>::max()))
    {
        first *= static_cast<f64>(std::numeric_limits<f32>::max()) / largest;
        second *= static_cast<f64>(std::numeric_limits<f32>::max()) / largest;
    }
    m_panes[index].weight = static_cast<f32>(first);
    m_panes[index + 1].weight = static_cast<f32>(second);
    // Written at once so that the callback, GetValue and a further move before the next layout
    // start from the new sizes.
    m_paneSizes[index] = size;
    m_paneSizes[index + 1] = total - size;
    RequestLayout();
    Changed();
}

void Splitter::SyncPanes()
{
    // Adding, moving and removing handles below changes the children, which can lead back here
    // through OnChildrenChanged.
    if (m_syncing)
        return;
    m_syncing = true;
    core::Array<Node*> panes;
    for (u64 i = 0; i < ChildCount(); ++i)
    {
        Node* child = GetChildAt(i);
        if (!SplitterIsA(child, SplitterHandle::StaticType()))
            panes.PushBack(child);
    }
    auto isChild = [&panes](Node* node)
    {
        for (Node* pane : panes)
        {
            if (pane == node)
                return true;
        }
        return false;
    };
    core::Array<PaneState> old = std::move(m_panes);
    m_panes = core::Array<PaneState>();
    // A removed pane's weight goes to its surviving neighbours, by their
    // weights before this step.
    core::Array<bool> alive;
    core::Array<f32> weights;
    for (PaneState const& state : old)
    {
        // Old panes are compared by address only: a removed one may already be destroyed, so its
        // pointer must not be followed.
        alive.PushBack(isChild(state.pane));
        weights.PushBack(state.weight);
    }
    // Shares are read from `weights` and added to `adjusted`, so the result does not depend on the
    // order in which several removed panes are handled.
    core::Array<f32> adjusted = weights;
    for (u64 i = 0; i < old.Size(); ++i)
    {
        if (alive[i])
            continue;
        f32 const g = weights[i];
        // The nearest surviving pane on this side, passing over others removed in the same step;
        // -1 means there is none, which is why the index is signed.
        i64 previous = -1;
        for (i64 j = static_cast<i64>(i) - 1; j >= 0; --j)
        {
            if (alive[static_cast<u64>(j)])
            {
                previous = j;
                break;
            }
        }
        i64 next = -1;
        for (u64 j = i + 1; j < old.Size(); ++j)
        {
            if (alive[j])
            {
                next = static_cast<i64>(j);
                break;
            }
        }
        f32 const p = previous >= 0 ? weights[static_cast<u64>(previous)] : 0.0f;
        f32 const n = next >= 0 ? weights[static_cast<u64>(next)] : 0.0f;
        f32 const t = p + n;
        // The removed weight is split in proportion to the neighbours' own. Removing the middle of
        // 1, 2, 3 gives 1 + 2 * 1/4 = 1.5 and 3 + 2 * 3/4 = 4.5, and the sum stays 6.
        if (previous >= 0)
            adjusted[static_cast<u64>(previous)] += t > 0.0f ? g * p / t : g;
        // When both neighbours weigh 0, the previous one takes everything, so the weight is not
        // handed out twice.
        if (next >= 0)
            adjusted[static_cast<u64>(next)] += t > 0.0f ? g * n / t : (previous >= 0 ? 0.0f : g);
    }
    f32 sum = 0.0f;
    u64 survivors = 0;
    for (u64 i = 0; i < old.Size(); ++i)
    {
        if (alive[i])
        {
            sum += adjusted[i];
            ++survivors;
        }
    }
    // The weight for a new pane without a usable requested one: survivors at 1.5 and 4.5 give 3.
    // With no survivors it is 1.
    f32 const average = survivors > 0 ? sum / static_cast<f32>(survivors) : 1.0f;
    for (u64 k = 0; k < panes.Size(); ++k)
    {
        PaneState state;
        state.pane = panes[k];
        bool found = false;
        for (u64 i = 0; i < old.Size(); ++i)
        {
            // Matched by node rather than by index, so a pane keeps its weight when the children
            // are reordered.
            if (old[i].pane == panes[k])
            {
                state.weight = adjusted[i];
                found = true;
            }
        }
        // The requested weight is taken by the pane's present place, not by the order in which
        // panes were added.
        if (!found)
            state.weight = RequestedOr(k, average);
        m_panes.PushBack(state);
    }
    // One handle fewer than panes; the empty case is separate because the unsigned size minus 1
    // would wrap around.
    u64 const wanted = m_panes.IsEmpty() ? 0 : m_panes.Size() - 1;
    while (m_handles.Size() > wanted)
    {
        // This reference keeps the handle alive after it leaves the list, until it has also left
        // the children.
        core::RefPtr<SplitterHandle> handle = m_handles.Back();
        m_handles.PopBack();
        // The handle may already have been taken out of the splitter by other code.
        if (handle->GetParent() == this)
            RemoveChild(handle.Get());
    }
    while (m_handles.Size() < wanted)
    {
        // Not a child yet; the loop below inserts it at its place.
        core::RefPtr<SplitterHandle> handle = core::MakeRef<SplitterHandle>(MemoryAllocator());
        MarkAxis(*handle);
        m_handles.PushBack(std::move(handle));
    }
    // Pane 0, handle 0, pane 1, ..., last pane.
    for (u64 position = 0; position < m_panes.Size() + m_handles.Size(); ++position)
    {
        Node* wantedNode = position % 2 == 0 ? m_panes[position / 2].pane : m_handles[position / 2].Get();
        // Positions are settled from the front, so a later move does not disturb the ones already
        // done, and children in the right place are left untouched.
        if (GetChildAt(position) == wantedNode)
            continue;
        if (wantedNode->GetParent() == this)
            SetChildIndex(wantedNode, position);
        else
            AddChildAt(wantedNode, position);
    }
    m_syncing = false;
    RequestLayout();
}

void Splitter::OnChildrenChanged()
{
    SyncPanes();
}

core::Float2 Splitter::MeasureContent(core::Float2 available)
{
    (void)available;
    LayoutConstraints constraints;
    core::Float2 result(0.0f, 0.0f);
    for (u64 i = 0; i < ChildCount(); ++i)
    {
        core::Float2 const size = GetChildAt(i)->Measure(constraints);
        if (Horizontal())
        {
            // Handles are children as well, so their thickness is part of this sum.
            result.x += size.x;
            result.y = core::Max(result.y, size.y);
        }
        else
        {
            result.x = core::Max(result.x, size.x);
            result.y += size.y;
        }
    }
    return result;
}

void Splitter::OnLayout()
{
    Rect const content = GetContentBounds();
    bool const horizontal = Horizontal();
    f32 const length = horizontal ? content.width : content.height;
    LayoutConstraints constraints;
    // Recorded for MoveHandleTo and for the handles' SetValue, which need the sizes of this
    // layout.
    m_handleSizes.Clear();
    f32 handles = 0.0f;
    for (core::RefPtr<SplitterHandle> const& handle : m_handles)
    {
        f32 const size = Along(handle->Measure(constraints));
        m_handleSizes.PushBack(size);
        handles += size;
    }
    // Handles longer than the box leave 0 for the panes, not a negative length.
    f32 const free = core::Max(length - handles, 0.0f);
    u64 const count = m_panes.Size();
    m_minSizes.Clear();
    f32 minimums = 0.0f;
    for (PaneState const& state : m_panes)
    {
        LayoutStyle const& style = state.pane->GetLayoutStyle();
        // Resolved against the whole content length, handles included; an unresolved or negative
        // minimum counts as 0.
        core::Optional<f32> const resolved = (horizontal ? style.minWidth : style.minHeight).Resolve(length);
        f32 const minimum = resolved && *resolved > 0.0f ? *resolved : 0.0f;
        m_minSizes.PushBack(minimum);
        minimums += minimum;
    }
    m_paneSizes.Clear();
    m_paneSizes.Resize(count, 0.0f);
    // With nothing to share beyond the minimums, each pane gets exactly its minimum and the
    // weights play no part.
    if (minimums >= free)
    {
        for (u64 i = 0; i < count; ++i)
            m_paneSizes[i] = m_minSizes[i];
    }
    else
    {
        // A pane whose share is below its minimum is pinned to it, and the rest is shared again.
        // With 300 free, equal weights and a minimum of 150 on the first of three panes, the first
        // pass gives 100 each and the second gives 150, 75 and 75.
        core::Array<bool> pinned;
        pinned.Resize(count, false);
        // Each pass that does not end the loop pins at least one more pane, so count + 1 passes
        // are enough.
        for (u64 pass = 0; pass <= count; ++pass)
        {
            f32 rest = free;
            // Summed and shared in double: weights near the float range would
            // overflow a float sum or a weight-times-size product.
            f64 weights = 0.0;
            for (u64 i = 0; i < count; ++i)
            {
                if (pinned[i])
                    rest -= m_minSizes[i];
                else
                    weights += static_cast<f64>(m_panes[i].weight);
            }
            bool pinnedNow = false;
            for (u64 i = 0; i < count; ++i)
            {
                if (pinned[i])
                {
                    m_paneSizes[i] = m_minSizes[i];
                    continue;
                }
                m_paneSizes[i] = weights > 0.0
                                     ? static_cast<f32>(static_cast<f64>(rest) * (m_panes[i].weight / weights))
                                     : rest / static_cast<f32>(count);
            }
            // A separate loop, so that all panes are judged by the same round of shares before any
            // is pinned.
            for (u64 i = 0; i < count; ++i)
            {
                if (!pinned[i] && m_paneSizes[i] < m_minSizes[i])
                {
                    pinned[i] = true;
                    pinnedNow = true;
                }
            }
            if (!pinnedNow)
                break;
        }
    }
    bool const mirrored = horizontal && IsRightToLeft();
    f32 offset = 0.0f;
    // The offset counts from the start of the first pane; a mirrored row places it from the right
    // end. With content at x 0 and 412 wide, offset 100 and size 6 give x = 306.
    auto place = [&](Node& node, f32 size)
    {
        if (!horizontal)
            node.Arrange(Rect(content.x, content.y + offset, content.width, size));
        else if (mirrored)
            node.Arrange(Rect(content.x + content.width - offset - size, content.y, size, content.height));
        else
            node.Arrange(Rect(content.x + offset, content.y, size, content.height));
        offset += size;
    };
    for (u64 i = 0; i < count; ++i)
    {
        place(*m_panes[i].pane, m_paneSizes[i]);
        // Handle i follows pane i, and the last pane has none after it.
        if (i < m_handles.Size())
            place(*m_handles[i], m_handleSizes[i]);
    }
    // A handle's value is computed from the pane sizes, so a layout can change it without any call
    // on the handle.
    for (core::RefPtr<SplitterHandle> const& handle : m_handles)
        handle->MarkAccessDirty();
}

} // namespace foundation::gui
