// Measuring and arranging the node tree: the node's two passes with their
// cache and dirty marks, the default container layout, and the flow, stack,
// dock and grid placement of in-flow children.
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Prefetch.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace foundation::gui
{

// Named, not anonymous: the node keeps a flex run between layouts.
namespace flexrun
{
struct FlexItem;
struct FlexRunData;
} // namespace flexrun
using flexrun::FlexItem;
using flexrun::FlexRunData;

struct LayoutAccess
{
    static FlexRunData* FlexRunOf(Node& node);
    // Runs are all made as the node's kind of run, kept ones too, so that a
    // kept one can become the node's run.
    static FlexRunData* NewFlexRun();
    static void DeleteFlexRun(FlexRunData* run);
    static void SetFlexRun(Node& node, FlexRunData& run);
    static u32 MeasureGeneration(Node const& node) { return node.m_measureGeneration; }
    // Whether every emptying of the node's measure cache after generation g
    // came from a whole-tree layout request.
    static bool OnlyTreeRequestsSince(Node const& node, u32 g)
    {
        u32 const since = node.m_treeRequestsSince;
        return static_cast<u32>(g - since) <= static_cast<u32>(node.m_measureGeneration - since);
    }
    // Whether the node asked for no layout of its own after generation g:
    // its children, their order and styles, and its own style are as a run
    // kept from g lists them.
    static bool NoOwnRequestSince(Node const& node, u32 g)
    {
        u32 const own = node.m_ownRequestAt;
        return static_cast<u32>(g - own) <= static_cast<u32>(node.m_measureGeneration - own);
    }
    static u32 ArrangementSerial(Node const& node) { return node.m_arrangementSerial; }
    static bool MarkChangedItems(Node& node, Node* const* nodes, u64 count, FlexItem* items, u64* changedAt,
                                 u8& changedCount);
    // Marks the items of a run kept under an unchanged child list whose
    // children were asked to lay out since they were set up, and unmarks the
    // rest; `first` is the first marked. False when a marked child left the
    // flow or its order changed.
    static bool MarkChangedSinceSetUp(Node& node, FlexItem* items, u64 count, u64& first);
    static float PixelScale(Node const& node) { return node.m_pixelScale; }
    // Arrange with the box already snapped at scale s.
    static void ArrangeSnapped(Node& node, float s, core::Float2 position, core::Float2 end);
    static bool Mirrors(Node const& node) { return node.m_mirrorOnRtl || node.m_mirrored; }
    // ArrangeSnapped after the node took its new position.
    static void ArrangePlaced(Node& node, core::Float2 position, core::Float2 end);
    // ArrangeSnapped for a node that only moves: once at its new position,
    // with its size, nothing waiting to lay out inside it and no mirroring,
    // nothing is left to do. False, doing nothing, when it would not stay so
    // before it moves.
    static bool MoveSnapped(Node& node, float s, core::Float2 position, core::Float2 end)
    {
        core::Float2 const size{core::Max(end.x - position.x, 0.0f), core::Max(end.y - position.y, 0.0f)};
        auto const stays = [&]
        {
            return node.m_pixelScale == s && !node.m_layoutDirty && !node.m_layoutDirtyDescendant && !Mirrors(node) &&
                   size.x == node.m_size.x && size.y == node.m_size.y;
        };
        if (!stays())
            return false;
        node.m_beingPlaced = true;
        node.SetPosition(position);
        // A listener told of the move may have asked for more.
        if (stays())
            node.m_beingPlaced = false;
        else
            ArrangePlaced(node, position, end);
        return true;
    }

    // What quiet moves of one parent's children have found out while no
    // other code ran: whether the parent's tree is shown (-1: not asked),
    // whether its ancestors were marked for redraw, and whether any above
    // the parent keeps a child index to tell.
    struct QuietMoves
    {
        int shown = -1;
        bool marked = false;
        bool indexAbove = false;
        // Nothing above the children is left to mark or to tell of a child.
        bool settled = false;
        u64* sceneChanges = nullptr;
    };

    // MoveSnapped for a plain node nobody listens to: nothing can tell its
    // move from Node's own SetPosition and Invalidate, done here with the
    // ancestors marked once for all the quiet moves in a row.
    [[gnu::always_inline]] static bool MoveQuietly(Node& node, Node& parent, float s, core::Float2 position,
                                                   core::Float2 end, QuietMoves& q)
    {
        core::Float2 const size{core::Max(end.x - position.x, 0.0f), core::Max(end.y - position.y, 0.0f)};
        if (node.m_pixelScale != s || node.m_layoutDirty || node.m_layoutDirtyDescendant || Mirrors(node) ||
            size.x != node.m_size.x || size.y != node.m_size.y)
            return false;
        if (position.x == node.m_position.x && position.y == node.m_position.y)
            return true;
        // Transformable::SetPosition.
        node.m_position = position;
        if (q.sceneChanges == nullptr)
            q.sceneChanges = &Transformable::SceneChangeCount();
        ++*q.sceneChanges;
        node.m_transformDirty = true;
        node.m_inverseDirty = true;
        // Invalidate.
        node.m_accessDirty = true;
        node.m_needsRedraw = true;
        node.m_subtreeInkValid = false;
        node.m_changedSinceDraw = true;
        if (q.settled)
        {
            if (node.m_hasLastDrawnArea && !node.m_lastAreaDamaged)
                NoteOldArea(node, q);
            return true;
        }
        for (Node* p = &parent; p != nullptr && !p->m_accessDirtyDescendant; p = p->m_parent)
            p->m_accessDirtyDescendant = true;
        if (node.m_quietInvalidation == 0 && node.m_visible && node.IsDisplayed())
        {
            if (q.shown < 0)
                q.shown = parent.IsTreeVisible() ? 1 : 0;
            if (q.shown != 0 && !q.marked)
            {
                node.MarkAncestorsForRedraw();
                q.marked = true;
                for (Node const* p = parent.m_parent; p != nullptr; p = p->m_parent)
                    q.indexAbove = q.indexAbove || (p->m_childIndex != nullptr && !p->m_childIndexStale);
            }
            else if (q.shown != 0)
            {
                // The marks stand; each index on the way hears of the child.
                if (parent.m_childIndex != nullptr && !parent.m_childIndexStale)
                    parent.NoteChildChanged(node);
                for (Node *c = &parent, *p = parent.m_parent; q.indexAbove && p != nullptr; c = p, p = p->m_parent)
                    p->NoteChildChanged(*c);
            }
        }
        q.settled =
            q.shown == 0 || (q.marked && !q.indexAbove && (parent.m_childIndex == nullptr || parent.m_childIndexStale));
        if (node.m_hasLastDrawnArea && !node.m_lastAreaDamaged)
            NoteOldArea(node, q);
        return true;
    }
    static void NoteOldArea(Node& node, QuietMoves& q)
    {
        node.NoteOldArea(nullptr);
        // The root was told: what it did is not known.
        q.shown = -1;
        q.marked = false;
        q.settled = false;
    }
    // Whether the moves of a node of no kind that could override what a
    // move calls can be made quietly: without listeners to tell.
    static bool MovesQuietly(Node const& node, Node const& parent)
    {
        return node.m_listeners.Size() == 0 && node.m_parent == &parent;
    }

    // A node spans dozens of cache lines and a layout of many nodes is bound
    // by the lines it waits for, not by instructions: these ask for the lines
    // a pass reads of a node a few children ahead of the one it works on.
    // Inline always: out of line, a function of nothing but prefetches has
    // no effect the compiler must keep, and its calls are dropped.
    [[gnu::always_inline]] static void PrefetchMeasured(Node const& node)
    {
        char const* const base = reinterpret_cast<char const*>(&node);
        __builtin_prefetch(base);
        __builtin_prefetch(&node.m_parent);
        __builtin_prefetch(&node.m_size);
        __builtin_prefetch(&node.m_paddingPercent);
        // A node lies at any offset from a line: the cache and the style's
        // sizes are asked for at most a line apart, so no line of them is
        // left out.
        __builtin_prefetch(&node.m_measureCache[0]);
        __builtin_prefetch(&node.m_measureCache[1].size);
        __builtin_prefetch(&node.m_measureCache[2]);
        __builtin_prefetch(&node.m_measureCache[3].size);
        __builtin_prefetch(&node.m_flexRun);
        __builtin_prefetch(&node.m_layoutStyle.flexBasis);
        __builtin_prefetch(&node.m_layoutStyle.maxWidth);
        __builtin_prefetch(&node.m_layoutStyle.marginPercent);
        __builtin_prefetch(&node.m_borderThickness);
        // Where a derived kind keeps what it measures.
        __builtin_prefetch(base + sizeof(Node));
    }
    [[gnu::always_inline]] static void PrefetchListed(Node const& node)
    {
        __builtin_prefetch(&node.m_parent);
        __builtin_prefetch(&node.m_layoutStyle);
    }
    [[gnu::always_inline]] static void PrefetchMarked(Node const& node)
    {
        __builtin_prefetch(&node.m_children, 1);
        __builtin_prefetch(&node.m_layoutDirty, 1);
        __builtin_prefetch(&node.m_measureGeneration, 1);
    }
    [[gnu::always_inline]] static void PrefetchArranged(Node const& node)
    {
        char const* const base = reinterpret_cast<char const*>(&node);
        __builtin_prefetch(base, 1);
        __builtin_prefetch(base + 64, 1);
        __builtin_prefetch(&node.m_parent, 1);
        // What the node's own layout asks first: its children and its run.
        __builtin_prefetch(&node.m_children);
        __builtin_prefetch(&node.m_size, 1);
        __builtin_prefetch(&node.m_paddingPercent);
        __builtin_prefetch(&node.m_flexPlacement, 1);
        __builtin_prefetch(&node.m_flexPlacement.parent, 1);
        __builtin_prefetch(&node.m_flexRun, 1);
        __builtin_prefetch(&node.m_layoutStyle);
        __builtin_prefetch(&node.m_layoutStyle.flexBasis);
        __builtin_prefetch(&node.m_scrollOffset);
        __builtin_prefetch(&node.m_borderThickness);
        __builtin_prefetch(&node.m_contentExtent, 1);
        __builtin_prefetch(&node.m_smoothScrolling, 1);
        __builtin_prefetch(&node.m_stickToEnd);
    }
    // For the i-th of `count` listed nodes: the nodes three ahead, the child
    // lists two ahead, and the children of the next one, whose lists have
    // arrived by then; each step waits only on lines asked for a step before.
    // The children of a listed node asked for with it.
    static constexpr u64 kPrefetchedChildren = 8;
    // Out of line: inlined, it costs the loops it sits in registers.
    // A measure reads the runs its node keeps, and their items, a chain of
    // lines one step longer: the run is asked for a step sooner, with the
    // node's line holding where it is asked for one more step ahead.
    template <bool Arranging>
    [[gnu::noinline]] static void PrefetchAhead(Node* const* list, u64 count, u64 i)
    {
        if constexpr (!Arranging)
        {
            if (i + 4 < count)
                __builtin_prefetch(&list[i + 4]->m_flexRun);
        }
        if (i + 3 < count)
        {
            if constexpr (Arranging)
                PrefetchArranged(*list[i + 3]);
            else
            {
                PrefetchMeasured(*list[i + 3]);
                if (list[i + 3]->m_flexRun != nullptr)
                    __builtin_prefetch(list[i + 3]->m_flexRun);
            }
        }
        if (i + 2 < count)
        {
            Node const& n = *list[i + 2];
            if (n.m_children.Size() != 0)
                __builtin_prefetch(n.m_children.Data());
            if constexpr (Arranging)
            {
                if (n.m_flexRun != nullptr)
                    __builtin_prefetch(n.m_flexRun);
            }
            else if (n.m_flexRun != nullptr)
                PrefetchKept(*n.m_flexRun);
        }
        if (i + 1 < count)
        {
            Node const& n = *list[i + 1];
            u64 const children = n.m_children.Size();
            for (u64 c = 0; c < children && c < kPrefetchedChildren; ++c)
            {
                if constexpr (Arranging)
                    PrefetchArranged(*n.m_children[c]);
                else
                    PrefetchMeasured(*n.m_children[c]);
            }
            if (n.m_flexRun != nullptr)
            {
                PrefetchItems(*n.m_flexRun, children < kPrefetchedChildren ? children : kPrefetchedChildren, Arranging);
                // A measure asks the kept runs again too, those first that
                // were measured under other constraints since: the line of
                // each of their items it reads.
                if constexpr (!Arranging)
                    PrefetchKeptItems(*n.m_flexRun);
            }
        }
    }
    // GetChrome's sums across and down, inline and in its order of sums:
    // every measure of a node asks for them.
    [[gnu::always_inline]] static core::Float2 ChromeSums(Node const& node)
    {
        Thickness const& b = node.m_borderThickness;
        Thickness const& pc = node.m_paddingPercent;
        Thickness p = node.m_padding;
#if defined(__SSE2__)
        static_assert(offsetof(Thickness, left) == 0 && offsetof(Thickness, bottom) == 12);
        bool const none = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&pc.left), _mm_setzero_ps())) == 0xf;
#else
        bool const none = pc.left == 0.0f && pc.top == 0.0f && pc.right == 0.0f && pc.bottom == 0.0f;
#endif
        if (!(none || node.m_percentBaseWidth <= 0.0f))
        {
            float const k = node.m_percentBaseWidth * 0.01f;
            p = {p.left + pc.left * k, p.top + pc.top * k, p.right + pc.right * k, p.bottom + pc.bottom * k};
        }
        return {(b.left + p.left) + (b.right + p.right), (b.top + p.top) + (b.bottom + p.bottom)};
    }
    // Every arrangement sets an extent; most only store it, without a call.
    [[gnu::always_inline]] static void SetExtent(Node& node, core::Float2 extent)
    {
        if (node.ExtentOnlyStores(extent))
            node.m_contentExtent = extent;
        else
            node.SetScrollExtent(extent);
    }
    // A measure that its node's cache does not answer.
    static core::Float2 MeasureAfresh(Node& node, LayoutConstraints const& c);
    // MeasureAfresh for a node of its own sizes, limits or ratio, or none
    // shown.
    [[gnu::noinline]] static core::Float2 MeasureStyled(Node& node, LayoutConstraints const& c);
    // The lines of the run's first `count` item records that placing them
    // reads and writes, or that asking them again reads.
    static void PrefetchItems(Node::FlexRun const& run, u64 count, bool placing);
    // The records of the runs the run keeps, without their items.
    static void PrefetchKept(Node::FlexRun const& run);
    // The first line of the first items of the runs the run keeps.
    static void PrefetchKeptItems(Node::FlexRun const& run);

    // What the item's child was asked and answered, with the run's percent
    // base, as the child's record of its placing.
    static void Place(Node& child, Node const& parent, u32 serial, bool row, FlexItem const& item, Float2 percentBase,
                      bool crossMatters);
};

namespace
{

using core::Float2;

constexpr float kUnbounded = 1e30f;

bool Unbounded(float v)
{
    return v >= 1e29f;
}

bool FixesSize(LayoutUnit unit)
{
    return unit == LayoutUnit::Points || unit == LayoutUnit::Percent || unit == LayoutUnit::Mixed;
}

// The units a length resolves against its base with.
bool RelativeToBase(LayoutUnit unit)
{
    return unit == LayoutUnit::Percent || unit == LayoutUnit::Mixed;
}

// No entry of the measure cache.
constexpr u8 kNoEntry = 0xff;

bool SameButHeightBase(LayoutConstraints const& a, LayoutConstraints const& b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y &&
           a.percentBase.x == b.percentBase.x && a.fixedWidth == b.fixedWidth && a.fixedHeight == b.fixedHeight;
}

// Up to the next whole number, as ceilf, without the library call: below
// 2^23 the truncation is exact, and from there every float is whole; the
// sign keeps a negative result of zero negative.
[[gnu::always_inline]] inline float UpToWhole(float x)
{
    // Above zero, as sizes mostly are, the result is positive already.
    if (x > 0.0f && x < 8388608.0f)
    {
        float const t = static_cast<float>(static_cast<i32>(x));
        return t < x ? t + 1.0f : t;
    }
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    float const t = static_cast<float>(static_cast<i32>(x));
    return std::copysign(t < x ? t + 1.0f : t, x);
}

[[gnu::always_inline]] inline float OnGrid(float v, float s)
{
    if (Unbounded(v))
        return v;
    // At scale 1 the product and quotient are the operand itself.
    return s == 1.0f ? UpToWhole(v - 0.001f) : UpToWhole(v * s - 0.001f) / s;
}

// The root's pixel scale for the children of the flow under way: a child's
// root is its parent's, so the walk up and the virtual call run once a flow.
struct ScaleHint
{
    Node const* parent = nullptr;
    float scale = 1.0f;
};

// Read several times a node: the initial-exec model reads it without a call.
constinit thread_local ScaleHint t_scaleHint [[gnu::tls_model("initial-exec")]];

// The requests a node had when its own layout began, for its flex run.
struct LayoutChanges
{
    Node const* node = nullptr;
    bool requested = false;
    u8 count = 0;
    Node* listed[4] = {};
};

constinit thread_local LayoutChanges t_layoutChanges [[gnu::tls_model("initial-exec")]];

float RootScale(Node& node)
{
    if (node.GetParent() != nullptr && node.GetParent() == t_scaleHint.parent)
        return t_scaleHint.scale;
    Node* root = node.GetRootNode();
    float const s = root != nullptr ? root->TopPixelScale() : 1.0f;
    return s > 0.0f ? s : 1.0f;
}

float OrZero(core::Optional<float> const& v)
{
    return v.HasValue() ? v.Value() : 0.0f;
}

// Halves away from zero, as roundf and core::Round, for coordinates that are
// mostly whole already: their predicted early return hands on x itself, so a
// position built on the last one waits on no conversion, which core::Round's
// branch-free form always makes it do (with it, moving the kept rows after a
// changed leaf took about 27 µs instead of 18). Below 2^23 the truncation and
// the remainder are exact, and from there every float is whole.
[[gnu::always_inline]] inline float RoundToWhole(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    float const t = static_cast<float>(static_cast<i32>(x));
    // Already whole, as most coordinates are: the result is x itself, sign
    // of zero included.
    if (t == x)
        return x;
    float const d = x - t;
    float const r = d >= 0.5f ? t + 1.0f : d <= -0.5f ? t - 1.0f : t;
    return std::copysign(r, x);
}

// A coordinate on the device pixel grid of scale s, as arranging snaps it.
// At scale 1 the product and quotient are the operand itself: the same
// value without the divisions.
[[gnu::always_inline]] inline float SnapToPixel(float v, float s)
{
    return s == 1.0f ? RoundToWhole(v) : RoundToWhole(v * s) / s;
}

// The margins against a containing width, as the node resolves them.
Thickness MarginWithin(Node const& node, float width)
{
    LayoutStyle const& st = node.GetLayoutStyle();
    Thickness const& pc = st.marginPercent;
    if (width <= 0.0f || (pc.left == 0.0f && pc.top == 0.0f && pc.right == 0.0f && pc.bottom == 0.0f))
        return st.margin;
    return node.GetMarginWithin(width);
}

// Only these units resolve; the rest skip the call.
core::Optional<float> ResolveLength(LayoutLength const& length, float base)
{
    return FixesSize(length.unit) ? length.Resolve(base) : core::Optional<float>{};
}

// A flow's per-child records: inline for the usual few children, one block
// for many; never more than the capacity given at construction.
template <class T, u64 N>
class FlowList
{
public:
    explicit FlowList(u64 capacity)
    {
        if (capacity > N)
        {
            // Left uninitialised: each record is written whole before use.
            m_allocator = &core::DefaultAllocator();
            m_data = static_cast<T*>(m_allocator->Allocate(capacity * sizeof(T), alignof(T)));
        }
        else
            m_data = reinterpret_cast<T*>(m_inline);
    }
    ~FlowList()
    {
        if (m_allocator != nullptr)
            m_allocator->Free(m_data);
    }
    FlowList(FlowList const&) = delete;
    FlowList& operator=(FlowList const&) = delete;

    T& PushBack(T const& value) { return *::new (m_data + m_size++) T(value); }
    void Insert(u64 at, T const& value)
    {
        for (u64 i = m_size; i > at; --i)
            m_data[i] = m_data[i - 1];
        m_data[at] = value;
        ++m_size;
    }
    u64 Size() const { return m_size; }
    T* Data() { return m_data; }
    T& operator[](u64 i) { return m_data[i]; }
    T const& operator[](u64 i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    T const* begin() const { return m_data; }
    T const* end() const { return m_data + m_size; }

private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    alignas(T) unsigned char m_inline[N * sizeof(T)];
    core::IAllocator* m_allocator = nullptr;
    T* m_data = nullptr;
    u64 m_size = 0;
};

using FlowChildList = FlowList<Node*, 32>;

bool IsScrolling(Overflow o)
{
    return o == Overflow::Scroll || o == Overflow::Auto;
}

struct Flow
{
    Node* node = nullptr;
    LayoutStyle const* style = nullptr;
    Float2 available{0.0f, 0.0f};
    Float2 origin{0.0f, 0.0f};
    bool arranging = false;
    bool rightToLeft = false;
    // Cleared when the flow asks a child for more than its measures.
    bool reusable = true;
    // Whether the children were listed, and whether some were left out of
    // the flow for the top layer or absolute placement.
    bool listed = false;
    bool outOfFlow = false;
    u32 serial = 0;
    // Set by a flow that knows the children's extent from its own records.
    bool extentKnown = false;
    Float2 extent{0.0f, 0.0f};

    Float2 PercentBase() const
    {
        return {Unbounded(available.x) ? -1.0f : available.x, Unbounded(available.y) ? -1.0f : available.y};
    }

    // Margins of a child; in right-to-left flow the leading one is the right.
    Thickness MarginsOf(Node const& child) const
    {
        Thickness m = MarginWithin(child, Unbounded(available.x) ? -1.0f : available.x);
        if (rightToLeft)
        {
            float const l = m.left;
            m.left = m.right;
            m.right = l;
        }
        return m;
    }
};

Float2 NonNegative(Float2 v)
{
    return {core::Max(v.x, 0.0f), core::Max(v.y, 0.0f)};
}

void ArrangeAt(Node& child, Float2 at, Float2 size)
{
    size = NonNegative(size);
    child.Arrange(Rect(at.x, at.y, size.x, size.y));
}

float AlignOffset(Align a, float box, float size)
{
    return a == Align::End ? box - size : a == Align::Center ? (box - size) * 0.5f : 0.0f;
}

// What a stack layer or grid cell offers its child: at most the box, and the
// whole box on each axis the child stretches along.
LayoutConstraints CellConstraints(LayoutStyle const& cs, Align h, Align v, Float2 box, Float2 percentBase)
{
    LayoutConstraints c;
    c.max = box;
    c.percentBase = percentBase;
    if (h == Align::Stretch && cs.width.unit == LayoutUnit::Auto)
    {
        c.min.x = box.x;
        c.fixedWidth = true;
    }
    if (v == Align::Stretch && cs.height.unit == LayoutUnit::Auto)
    {
        c.min.y = box.y;
        c.fixedHeight = true;
    }
    return c;
}

void FlowChildren(Flow& f, FlowChildList& out)
{
    Node& container = *f.node;
    f.listed = true;
    u64 const count = container.ChildCount();
    i32 highest = std::numeric_limits<i32>::min();
    for (u64 i = 0; i < count; ++i)
    {
        if (i + 4 < count)
            LayoutAccess::PrefetchListed(*container.GetChildAt(i + 4));
        Node* child = container.GetChildAt(i);
        LayoutStyle const& cs = child->GetLayoutStyle();
        if (cs.display == Display::None)
            continue;
        if (child->IsInTopLayer() || cs.position == Position::Absolute)
        {
            f.outOfFlow = true;
            continue;
        }
        // Stable: a later child passes an earlier one only with a smaller order.
        i32 const order = cs.order;
        if (order >= highest)
        {
            highest = order;
            out.PushBack(child);
            continue;
        }
        u64 at = out.Size();
        while (at > 0 && out[at - 1]->GetLayoutStyle().order > order)
            --at;
        out.Insert(at, child);
    }
}

// ---- Stack ----

Float2 Stack(Flow& f)
{
    FlowChildList children(f.node->ChildCount());
    FlowChildren(f, children);
    Float2 const avail = f.available;
    Float2 const pb = f.PercentBase();
    Float2 result{0.0f, 0.0f};
    for (Node* child : children)
    {
        Thickness const m = f.MarginsOf(*child);
        float const mh = m.left + m.right, mv = m.top + m.bottom;
        LayoutConstraints c;
        c.max = {Unbounded(avail.x) ? kUnbounded : core::Max(avail.x - mh, 0.0f),
                 Unbounded(avail.y) ? kUnbounded : core::Max(avail.y - mv, 0.0f)};
        c.percentBase = pb;
        Float2 const size = child->Measure(c);
        result = {core::Max(result.x, size.x + mh), core::Max(result.y, size.y + mv)};
    }
    if (!f.arranging)
        return result;
    Float2 const area{Unbounded(avail.x) ? result.x : avail.x, Unbounded(avail.y) ? result.y : avail.y};
    LayoutStyle const& st = *f.style;
    for (Node* child : children)
    {
        LayoutStyle const& cs = child->GetLayoutStyle();
        Thickness const m = f.MarginsOf(*child);
        Align const h = cs.justifySelf != Align::Auto ? cs.justifySelf : st.justifyItems;
        Align const v = cs.alignSelf != Align::Auto ? cs.alignSelf : st.alignItems;
        Float2 const box = NonNegative({area.x - (m.left + m.right), area.y - (m.top + m.bottom)});
        Float2 const size = child->Measure(CellConstraints(cs, h, v, box, pb));
        ArrangeAt(*child,
                  {f.origin.x + m.left + AlignOffset(h, box.x, size.x), f.origin.y + m.top + AlignOffset(v, box.y, size.y)},
                  size);
    }
    return result;
}

// ---- Dock ----

Float2 DockFlow(Flow& f)
{
    FlowChildList children(f.node->ChildCount());
    FlowChildren(f, children);
    bool const rtl = f.node->IsRightToLeft();
    core::Array<Node*> order;
    for (Node* child : children)
    {
        if (child->GetLayoutStyle().dock != Dock::Fill)
            order.PushBack(child);
    }
    for (Node* child : children)
    {
        if (child->GetLayoutStyle().dock == Dock::Fill)
            order.PushBack(child);
    }
    Float2 const avail = f.available;
    bool const wb = !Unbounded(avail.x), hb = !Unbounded(avail.y);
    float usedL = 0.0f, usedT = 0.0f, usedR = 0.0f, usedB = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (Node* child : order)
    {
        LayoutStyle const& cs = child->GetLayoutStyle();
        Dock side = cs.dock;
        if (side == Dock::Start)
            side = rtl ? Dock::Right : Dock::Left;
        else if (side == Dock::End)
            side = rtl ? Dock::Left : Dock::Right;
        float const rw = wb ? core::Max(avail.x - (usedL + usedR), 0.0f) : kUnbounded;
        float const rh = hb ? core::Max(avail.y - (usedT + usedB), 0.0f) : kUnbounded;
        Thickness const m = f.MarginsOf(*child);
        float const mh = m.left + m.right, mv = m.top + m.bottom;
        bool const fill = side == Dock::Fill;
        bool const stretchW = (fill || side == Dock::Top || side == Dock::Bottom) && wb && cs.width.unit == LayoutUnit::Auto;
        bool const stretchH = (fill || side == Dock::Left || side == Dock::Right) && hb && cs.height.unit == LayoutUnit::Auto;
        LayoutConstraints c;
        c.percentBase = f.PercentBase();
        float const w = wb ? core::Max(rw - mh, 0.0f) : kUnbounded;
        float const h = hb ? core::Max(rh - mv, 0.0f) : kUnbounded;
        c.min = {stretchW ? w : 0.0f, stretchH ? h : 0.0f};
        c.max = {w, h};
        c.fixedWidth = stretchW;
        c.fixedHeight = stretchH;
        Float2 const size = child->Measure(c);
        Float2 const outer{size.x + mh, size.y + mv};
        Float2 at{f.origin.x + usedL + m.left, f.origin.y + usedT + m.top};
        switch (side)
        {
        case Dock::Left:
            maxY = core::Max(maxY, usedT + usedB + outer.y);
            usedL += outer.x;
            break;
        case Dock::Top:
            maxX = core::Max(maxX, usedL + usedR + outer.x);
            usedT += outer.y;
            break;
        case Dock::Right:
            at.x = f.origin.x + m.left + (wb ? avail.x - usedR - outer.x : usedL);
            maxY = core::Max(maxY, usedT + usedB + outer.y);
            usedR += outer.x;
            break;
        case Dock::Bottom:
            at.y = f.origin.y + m.top + (hb ? avail.y - usedB - outer.y : usedT);
            maxX = core::Max(maxX, usedL + usedR + outer.x);
            usedB += outer.y;
            break;
        default:
            maxX = core::Max(maxX, usedL + usedR + outer.x);
            maxY = core::Max(maxY, usedT + usedB + outer.y);
            break;
        }
        if (f.arranging)
            ArrangeAt(*child, at, size);
    }
    return {core::Max(usedL + usedR, maxX), core::Max(usedT + usedB, maxY)};
}

// ---- Flex ----

} // namespace

namespace flexrun
{

// The constraints a child's basis was measured under, but their percent
// base: every basis a run measures has the base of the run's available
// space, which keys the run bit for bit. Without a measure, none.
struct BasisBounds
{
    Float2 min{0.0f, 0.0f};
    Float2 max{kUnbounded, kUnbounded};
    bool fixedWidth = false;
    bool fixedHeight = false;
    bool measured = false;

    static BasisBounds Of(LayoutConstraints const& c) { return {c.min, c.max, c.fixedWidth, c.fixedHeight, true}; }
    // All of `c` but its percent base.
    void Into(LayoutConstraints& c) const
    {
        c.min = min;
        c.max = max;
        c.fixedWidth = fixedWidth;
        c.fixedHeight = fixedHeight;
    }
};

// Laid out by what reads it. The first line holds all that asking a kept
// run again of its children reads, so a run that is only measured reads one
// line of each record; the next two what placing reads and writes, and the
// last what only setting up and sharing out space read.
struct alignas(64) FlexItem
{
    Node* node = nullptr;
    float basis = 0.0f;
    float crossSize = 0.0f;
    LayoutConstraints finalConstraints;
    BasisBounds basisBounds;

    // The running sums and extents of the run before this item: a run that
    // changed nothing before it starts here.
    alignas(64) float offsetBefore = 0.0f;
    Float2 extBefore{0.0f, 0.0f};
    float placedScale = 0.0f;
    // The box the child took, and its far margins.
    Float2 boxEnd{0.0f, 0.0f};
    // Listed as changed since the run was kept: set up and placed again.
    bool changed = false;
    // Nothing but this flex moves the child once placed: no relative offset.
    bool keepsPlace = false;
    bool placedValid = false;
    bool placedCrossMatters = false;
    bool measuredSincePlaced = false;
    // The snapped corners below are of the box last given.
    bool snapped = false;
    // The node is of no kind but Node: nothing overrides what a move calls.
    bool plainNode = false;
    bool stretch = false;
    Align align = Align::Auto;
    bool measuredEarly = false;
    bool frozen = false;
    bool minResolved = false;
    float leadMain = 0.0f;
    float leadCross = 0.0f;
    float mm = 0.0f;
    float cm = 0.0f;
    float mainSize = 0.0f;
    LayoutLength maxCross;
    // The box last given to the child, as asked, and the scale it was
    // rounded at.
    Float2 placedAt{0.0f, 0.0f};
    Float2 placedSize{0.0f, 0.0f};
    // The snapped corners of that box and the scale they were snapped at:
    // an axis asked for as before snaps as before.
    float snapScale = 0.0f;
    Float2 snappedAt{0.0f, 0.0f};
    Float2 snappedEnd{0.0f, 0.0f};
    float marginRight = 0.0f;
    float marginBottom = 0.0f;
    float baseline = 0.0f;
    i32 order = 0;
    float sumBefore = 0.0f;
    float crossBefore = 0.0f;

    // Read from the style once, for setting up and sharing out space: later
    // passes over many items then stay off the nodes.
    alignas(64) bool minPoints = false;
    float minMain = 0.0f;
    float maxMain = kUnbounded;
    float earlyMainSize = 0.0f;
    float grow = 0.0f;
    float shrink = 1.0f;
    float minPointsValue = 0.0f;
    // The child's measure generation when the item was set up.
    u32 childGeneration = 0;
};

// What asking a kept run again reads lies in its first line, what placing
// reads in the two after it.
constexpr u64 kPlacingLinesAt = offsetof(FlexItem, offsetBefore);
static_assert(offsetof(FlexItem, basisBounds) + sizeof(BasisBounds) <= 64 && kPlacingLinesAt == 64 &&
              offsetof(FlexItem, crossBefore) + sizeof(float) <= 192 && offsetof(FlexItem, minPoints) == 192 &&
              sizeof(FlexItem) == 256);

} // namespace flexrun

[[gnu::always_inline]] inline void LayoutAccess::Place(Node& child, Node const& parent, u32 serial, bool row,
                                                       FlexItem const& item, Float2 percentBase, bool crossMatters)
{
    Node::FlexPlacement& p = child.m_flexPlacement;
    p.parent = &parent;
    p.serial = serial;
    p.row = row;
    p.basisMeasured = item.basisBounds.measured;
    if (item.basisBounds.measured)
    {
        item.basisBounds.Into(p.basisConstraints);
        p.basisConstraints.percentBase = percentBase;
    }
    p.basis = item.basis;
    p.finalConstraints = item.finalConstraints;
    p.cross = item.crossSize;
    p.crossMatters = crossMatters;
}

namespace flexrun
{

// The marks an item that only moves has, in the order they lie in, read
// together.
constexpr u64 kMoveMarksAt = offsetof(FlexItem, changed);
static_assert(offsetof(FlexItem, keepsPlace) == kMoveMarksAt + 1 &&
              offsetof(FlexItem, placedValid) == kMoveMarksAt + 2 &&
              offsetof(FlexItem, placedCrossMatters) == kMoveMarksAt + 3 &&
              offsetof(FlexItem, measuredSincePlaced) == kMoveMarksAt + 4 &&
              offsetof(FlexItem, snapped) == kMoveMarksAt + 5);

// The first four of the marks an item that only moves has, read together:
// unchanged, keeping its place, placed, and with its cross size mattering
// as now.
inline u32 FirstMoveMarks(bool crossMatters)
{
    static constexpr unsigned char kFirst[2][4] = {{0, 1, 1, 0}, {0, 1, 1, 1}};
    u32 expected = 0;
    std::memcpy(&expected, kFirst[crossMatters ? 1 : 0], 4);
    return expected;
}

// Whether the item has the first marks given, and was snapped and not
// measured since it was placed.
inline bool OnlyMovesWith(FlexItem const& it, u32 expectedFirst)
{
    static constexpr unsigned char kLast[2] = {0, 1};
    unsigned char const* const marks = reinterpret_cast<unsigned char const*>(&it) + kMoveMarksAt;
    u32 first = 0;
    u16 last = 0, expectedLast = 0;
    std::memcpy(&first, marks, 4);
    std::memcpy(&last, marks + 4, 2);
    std::memcpy(&expectedLast, kLast, 2);
    return first == expectedFirst && last == expectedLast;
}

struct FlexLine
{
    u64 first = 0;
    u64 count = 0;
    float cross = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    float sum = 0.0f;
};

} // namespace flexrun

namespace
{

using flexrun::FlexLine;

// What the item's content needs along the main axis at the least.
float AutomaticMinimum(FlexItem const& item, bool row, float crossAvail, float mainBase)
{
    Node& child = *item.node;
    LayoutStyle const& cs = child.GetLayoutStyle();
    Thickness const ch = child.GetChrome();
    float const chromeMain = row ? ch.left + ch.right : ch.top + ch.bottom;
    float const chromeCross = row ? ch.top + ch.bottom : ch.left + ch.right;
    float const cross = Unbounded(crossAvail) ? kUnbounded : core::Max(crossAvail - chromeCross - item.cm, 0.0f);
    Float2 const content = child.MeasureContent(row ? Float2(0.0f, cross) : Float2(cross, 0.0f));
    float const s = RootScale(child);
    float result = (row ? OnGrid(content.x, s) : OnGrid(content.y, s)) + chromeMain;
    if (IsScrolling(row ? cs.overflowX : cs.overflowY))
        result = chromeMain;
    core::Optional<float> const own = (row ? cs.width : cs.height).Resolve(mainBase);
    if (own.HasValue())
        result = core::Min(result, own.Value());
    return result;
}

float JustifyStart(Justify j, float free, u64 n, float& spacing)
{
    spacing = 0.0f;
    if (n == 0 || free <= 0.0f)
        return j == Justify::Center ? free * 0.5f : j == Justify::End ? free : 0.0f;
    float const count = static_cast<float>(n);
    switch (j)
    {
    case Justify::End:
        return free;
    case Justify::Center:
        return free * 0.5f;
    case Justify::SpaceBetween:
        spacing = n > 1 ? free / (count - 1.0f) : 0.0f;
        return 0.0f;
    case Justify::SpaceAround:
        spacing = free / count;
        return spacing * 0.5f;
    case Justify::SpaceEvenly:
        spacing = free / (count + 1.0f);
        return spacing;
    default:
        return 0.0f;
    }
}

} // namespace

namespace flexrun
{

// A growable array of trivially copyable records, kept between runs so that
// a steady layout allocates nothing.
template <class T>
class ScratchArray
{
public:
    ScratchArray() = default;
    ~ScratchArray()
    {
        if (m_data != nullptr)
            core::DefaultAllocator().Free(m_data);
    }
    ScratchArray(ScratchArray const&) = delete;
    ScratchArray& operator=(ScratchArray const&) = delete;

    void Clear() { m_size = 0; }
    void Reserve(u64 capacity)
    {
        if (capacity <= m_capacity)
            return;
        T* const data = static_cast<T*>(core::DefaultAllocator().Allocate(capacity * sizeof(T), alignof(T)));
        for (u64 i = 0; i < m_size; ++i)
            ::new (data + i) T(m_data[i]);
        if (m_data != nullptr)
            core::DefaultAllocator().Free(m_data);
        m_data = data;
        m_capacity = static_cast<u32>(capacity);
    }
    T& PushBack(T const& value)
    {
        if (m_size == m_capacity)
            Reserve(m_capacity < 4 ? 4 : u64(m_capacity) * 2);
        return *::new (m_data + m_size++) T(value);
    }
    // A value-initialised record in place.
    T& EmplaceBack()
    {
        if (m_size == m_capacity)
            Reserve(m_capacity < 4 ? 4 : u64(m_capacity) * 2);
        return *::new (m_data + m_size++) T();
    }
    u64 Size() const { return m_size; }
    T* Data() { return m_data; }
    T& operator[](u64 i) { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    void Swap(ScratchArray& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    T* m_data = nullptr;
    // Narrow, so that a run's items and lines share a line.
    u32 m_size = 0;
    u32 m_capacity = 0;
};

// A run's lines: the first in place, more in one block. Most runs have one
// line, read with the run's own lines instead of from a block of its own.
// The run never moves, so the data may point into it.
template <class T>
class FirstInPlaceArray
{
public:
    FirstInPlaceArray() {}
    ~FirstInPlaceArray()
    {
        if (m_data != &m_first)
            core::DefaultAllocator().Free(m_data);
    }
    FirstInPlaceArray(FirstInPlaceArray const&) = delete;
    FirstInPlaceArray& operator=(FirstInPlaceArray const&) = delete;

    void Clear() { m_size = 0; }
    T& PushBack(T const& value)
    {
        if (m_size == m_capacity)
            Grow();
        return *::new (m_data + m_size++) T(value);
    }
    u64 Size() const { return m_size; }
    T* Data() { return m_data; }
    T& operator[](u64 i) { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    T const* begin() const { return m_data; }
    T const* end() const { return m_data + m_size; }

private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void Grow()
    {
        u32 const capacity = m_capacity < 4 ? 4 : m_capacity * 2;
        T* const block = static_cast<T*>(core::DefaultAllocator().Allocate(capacity * sizeof(T), alignof(T)));
        for (u32 i = 0; i < m_size; ++i)
            ::new (block + i) T(m_data[i]);
        if (m_data != &m_first)
            core::DefaultAllocator().Free(m_data);
        m_data = block;
        m_capacity = capacity;
    }
    T* m_data = &m_first;
    u32 m_size = 0;
    u32 m_capacity = 1;
    T m_first{};
};

// One container's last flex run up to the placing: the items and lines with
// what they were worked out under. It stands for the container's generation
// of measure marks it was made at; for later generations it still stands
// but for the children the container lists as changed.
//
// Every run asks its key, marks and kept runs: they share the first line.
// Its lines and items come next, in the second.
struct alignas(64) FlexRunData
{
    // The last runs under other keys, most recent first: a container is
    // measured under a few constraints a frame, and after a whole-tree
    // request each is asked again of the children instead of worked out.
    FlexRunData* kept[2] = {nullptr, nullptr};
    Float2 available{0.0f, 0.0f};
    float scale = 0.0f;
    float contentMain = 0.0f;
    u32 generation = 0;
    u32 serial = 0;
    bool rightToLeft = false;
    bool valid = false;
    bool reusable = true;
    bool outOfFlow = false;
    // A run of the same container started inside this one (from a child's
    // event): what this one keeps is then not trusted.
    bool busy = false;
    bool nested = false;
    // Asked again and not placed since: what the items know of their last
    // placing is to be forgotten before it is read.
    bool placementsStale = false;
    // Every item before this one was placed where it stays.
    u64 firstUnready = 0;
    alignas(64) ScratchArray<FlexItem> items;
    FirstInPlaceArray<FlexLine> lines;
    ScratchArray<Node*> nodes;

    FlexRunData() = default;
    FlexRunData(FlexRunData const&) = delete;
    FlexRunData& operator=(FlexRunData const&) = delete;
    ~FlexRunData();
};

static_assert(offsetof(FlexRunData, firstUnready) + sizeof(u64) <= 64 && offsetof(FlexRunData, items) == 64 &&
              offsetof(FlexRunData, nodes) == 128);

} // namespace flexrun

struct Node::FlexRun : FlexRunData
{
};

flexrun::FlexRunData::~FlexRunData()
{
    for (FlexRunData* k : kept)
    {
        if (k != nullptr)
            LayoutAccess::DeleteFlexRun(k);
    }
}

namespace
{

using flexrun::ScratchArray;

// How far ahead of the one placed a long run asks for its item records.
constexpr u64 kItemsAhead = 4;

// Every line of one item record, to be written.
[[gnu::always_inline]] inline void PrefetchItem(FlexItem const* item)
{
    char const* const at = reinterpret_cast<char const*>(item);
    core::PrefetchLineToWrite(at);
    core::PrefetchLineToWrite(at + 64);
    core::PrefetchLineToWrite(at + 128);
    core::PrefetchLineToWrite(at + 192);
}

// The lines of one item record that placing it reads and writes.
[[gnu::always_inline]] inline void PrefetchPlacedItem(FlexItem const* item)
{
    char const* const at = reinterpret_cast<char const*>(item);
    core::PrefetchLineToWrite(at);
    core::PrefetchLineToWrite(at + flexrun::kPlacingLinesAt);
    core::PrefetchLineToWrite(at + flexrun::kPlacingLinesAt + 64);
}

// What a new item starts as, copied whole: cheaper than building it field
// by field.
FlexItem const kFreshItem{};

// Fills the item of `child` from its style and measures its basis; an item
// set up again keeps what the run knows about the items before it.
void SetUpFlexItem(FlexItem& it, Node* child, Flow const& f, bool row, float mainBase, float crossAvail,
                   bool crossBounded, Float2 pb, bool fresh)
{
    LayoutStyle const& st = *f.style;
    LayoutStyle const& cs = child->GetLayoutStyle();
    bool plainNode;
    if (!fresh)
    {
        // The few fields kept, not the whole record: it is copied fresh
        // over itself.
        bool const changed = it.changed;
        float const sumBefore = it.sumBefore;
        float const crossBefore = it.crossBefore;
        float const offsetBefore = it.offsetBefore;
        Float2 const extBefore = it.extBefore;
        // A node's kind never changes: the type names are not compared again.
        plainNode = it.node == child ? it.plainNode : typeid(*child) == typeid(Node);
        it = kFreshItem;
        it.changed = changed;
        it.sumBefore = sumBefore;
        it.crossBefore = crossBefore;
        it.offsetBefore = offsetBefore;
        it.extBefore = extBefore;
    }
    else
        plainNode = typeid(*child) == typeid(Node);
    it.node = child;
    it.childGeneration = LayoutAccess::MeasureGeneration(*child);
    it.plainNode = plainNode;
    it.order = cs.order;
    it.keepsPlace = cs.position != Position::Relative;
    it.maxCross = row ? cs.maxHeight : cs.maxWidth;
    it.grow = cs.flexGrow;
    it.shrink = cs.flexShrink;
    LayoutLength const& minLength = row ? cs.minWidth : cs.minHeight;
    it.minPoints = minLength.unit == LayoutUnit::Points;
    it.minPointsValue = minLength.value;
    Thickness const m = f.MarginsOf(*child);
    it.marginRight = m.right;
    it.marginBottom = m.bottom;
    it.leadMain = row ? m.left : m.top;
    it.leadCross = row ? m.top : m.left;
    it.mm = row ? m.left + m.right : m.top + m.bottom;
    it.cm = row ? m.top + m.bottom : m.left + m.right;
    it.align = cs.alignSelf != Align::Auto ? cs.alignSelf : st.alignItems;
    it.stretch = it.align == Align::Stretch && (row ? cs.height : cs.width).unit == LayoutUnit::Auto;
    core::Optional<float> const basis = ResolveLength(cs.flexBasis, mainBase);
    if (basis.HasValue())
        it.basis = basis.Value();
    else
    {
        float const crossA = crossBounded ? core::Max(crossAvail - it.cm, 0.0f) : kUnbounded;
        LayoutConstraints c;
        c.percentBase = pb;
        c.max = row ? Float2(kUnbounded, crossA) : Float2(crossA, kUnbounded);
        if (it.stretch && crossBounded)
        {
            c.min = row ? Float2(0.0f, crossA) : Float2(crossA, 0.0f);
            (row ? c.fixedHeight : c.fixedWidth) = true;
        }
        Float2 const size = child->Measure(c);
        it.basis = row ? size.x : size.y;
        it.basisBounds = flexrun::BasisBounds::Of(c);
    }
    core::Optional<float> const minMain = ResolveLength((row ? cs.minWidth : cs.minHeight), mainBase);
    it.minResolved = minMain.HasValue();
    it.minMain = OrZero(minMain);
    core::Optional<float> const maxMain = ResolveLength((row ? cs.maxWidth : cs.maxHeight), mainBase);
    it.maxMain = maxMain.HasValue() ? maxMain.Value() : kUnbounded;
}

// What a whole run leaves of the placing: nothing placed yet. The last
// snapping stays with the box it was of: an axis asked for as then snaps
// as then, and a tree laid out again as a whole mostly asks so.
void ForgetPlacements(FlexRunData& run)
{
    for (FlexItem& it : run.items)
    {
        it.changed = false;
        it.placedValid = false;
        it.placedCrossMatters = false;
        it.measuredSincePlaced = true;
        it.measuredEarly = false;
        it.offsetBefore = 0.0f;
        it.extBefore = {0.0f, 0.0f};
        it.placedScale = 0.0f;
        it.boxEnd = {0.0f, 0.0f};
    }
    run.placementsStale = false;
}

// Whether the children answer the questions a kept run asked of them as
// they did then, asked in the order a whole run asks them: with the
// container and its children's styles as they were, the run then stands as
// worked out. Out of line: among the flex's many values, each measure
// asked would save and restore them; and one for each axis, with or
// without look-ahead, so that the loops test neither.
template <bool Row, bool Prefetch>
[[gnu::noinline]] bool AnswersAsKeptAlong(FlexRunData& run, bool mainBounded, Float2 pb)
{
    FlexItem* const items = run.items.Data();
    u64 const count = run.items.Size();
    // The basis constraints are asked through one record, its percent base
    // written once.
    LayoutConstraints asked;
    asked.percentBase = pb;
    auto basisHolds = [&asked](FlexItem const& it)
    {
        if (!it.basisBounds.measured)
            return true;
        it.basisBounds.Into(asked);
        Float2 const size = it.node->Measure(asked);
        return (Row ? size.x : size.y) == it.basis;
    };
    auto finalHolds = [](FlexItem const& it)
    {
        Float2 const size = it.node->Measure(it.finalConstraints);
        return (Row ? size.y : size.x) == it.crossSize;
    };
    // Along an unbounded main axis a run measures each item whole before the
    // next; along a bounded one every basis first. The lines of the children
    // ahead are asked for as the whole run asks for them.
    Node* const* const nodes = run.nodes.Data();
    // A few records are asked for at once: each is read before a measure,
    // which would otherwise wait for one after the other.
    for (u64 i = 0; !Prefetch && i < count; ++i)
        __builtin_prefetch(&items[i]);
    for (u64 i = 0; i < count; ++i)
    {
        if (Prefetch)
            LayoutAccess::PrefetchAhead<false>(nodes, count, i);
        if (!basisHolds(items[i]) || (!mainBounded && !finalHolds(items[i])))
            return false;
    }
    for (u64 i = 0; mainBounded && i < count; ++i)
    {
        if (Prefetch)
            LayoutAccess::PrefetchAhead<false>(nodes, count, i);
        if (!finalHolds(items[i]))
            return false;
    }
    // What a whole run leaves of the placing, nothing placed yet, is left
    // for the placing: a run that is only measured keeps off the lines.
    run.placementsStale = true;
    run.firstUnready = 0;
    return true;
}

bool AnswersAsKept(FlexRunData& run, bool row, bool mainBounded, Float2 pb)
{
    bool const prefetch = run.items.Size() > LayoutAccess::kPrefetchedChildren && run.nodes.Size() == run.items.Size();
    if (row)
        return prefetch ? AnswersAsKeptAlong<true, true>(run, mainBounded, pb)
                        : AnswersAsKeptAlong<true, false>(run, mainBounded, pb);
    return prefetch ? AnswersAsKeptAlong<false, true>(run, mainBounded, pb)
                    : AnswersAsKeptAlong<false, false>(run, mainBounded, pb);
}

// What places the items of one line, the same for all of them.
struct FlexPlacing
{
    float lineCross;
    float lineAscent;
    float crossStart;
    float crossBase;
    float mainSpace;
    Float2 origin;
    bool reversed;
};

// Where the item goes and its size, from its offset along the line.
template <bool Row>
[[gnu::always_inline]] inline void ItemBox(FlexPlacing const& p, FlexItem const& it, float at0, Float2& at,
                                           Float2& size)
{
    auto axes = [](float main, float cross) __attribute__((always_inline))
    {
        return Row ? Float2(main, cross) : Float2(cross, main);
    };
    float crossOffset = 0.0f;
    float cross = it.crossSize;
    switch (it.align)
    {
    case Align::End:
        crossOffset = p.lineCross - it.cm - cross;
        break;
    case Align::Center:
        crossOffset = (p.lineCross - it.cm - cross) * 0.5f;
        break;
    case Align::Stretch:
        if (it.stretch)
        {
            core::Optional<float> const maxCross = ResolveLength(it.maxCross, p.crossBase);
            cross = p.lineCross - it.cm;
            if (maxCross.HasValue())
                cross = core::Min(cross, maxCross.Value());
        }
        break;
    case Align::Baseline:
        if (Row)
            crossOffset = p.lineAscent - it.baseline;
        break;
    default:
        break;
    }
    float mainPos = p.reversed ? p.mainSpace - at0 - it.mainSize - it.mm : at0;
    mainPos += it.leadMain;
    float const crossPos = p.crossStart + crossOffset + it.leadCross;
    at = p.origin + axes(mainPos, crossPos);
    size = NonNegative(axes(it.mainSize, cross));
}

// The axes along which the box asked for is the box last placed, bit 0
// across and bit 1 down: the four compares at once, each as ==.
[[gnu::always_inline]] inline u32 AxesAsPlaced(FlexItem const& it, Float2 at, Float2 size)
{
#if defined(__SSE2__)
    static_assert(offsetof(FlexItem, placedSize) == offsetof(FlexItem, placedAt) + sizeof(Float2));
    __m128 const placed = _mm_loadu_ps(&it.placedAt.x);
    u32 const same = static_cast<u32>(_mm_movemask_ps(_mm_cmpeq_ps(placed, _mm_setr_ps(at.x, at.y, size.x, size.y))));
    return same & (same >> 2) & 3u;
#else
    return (it.placedAt.x == at.x && it.placedSize.x == size.x ? 1u : 0u) |
           (it.placedAt.y == at.y && it.placedSize.y == size.y ? 2u : 0u);
#endif
}

// The state of a line's placing that the moves of kept items carry on.
struct QuietRun
{
    FlexItem* items;
    u64 lineEnd;
    float mainGap;
    float spacing;
    float pixelScale;
    bool oneBoundedLine;
    float offset;
    Float2 ext;
    u64 unready;
};

// The unchanged items of a kept run mostly only move: the same box
// somewhere else, its moved axes snapped again, and nothing of its record
// but where it is. Moves them from item i on and returns the first that
// does not only move, left to the general placing. Out of line, with the
// axis and the unit scale known, the loop keeps its state in registers.
template <bool Row, bool UnitScale>
[[gnu::noinline]] u64 MoveKeptItems(FlexPlacing const& placing, QuietRun& r, Node& node, u64 i, u64 itemCount,
                                    LayoutAccess::QuietMoves& quiet)
{
    FlexItem* const items = r.items;
    u64 const lineEnd = r.lineEnd;
    float const mainGap = r.mainGap;
    float const spacing = r.spacing;
    float const pixelScale = UnitScale ? 1.0f : r.pixelScale;
    bool const oneBoundedLine = r.oneBoundedLine;
    Float2 const origin = placing.origin;
    float offset = r.offset;
    Float2 ext = r.ext;
    u64 unready = r.unready;
    auto boxOf = [&](FlexItem const& it, float at0, Float2& at, Float2& size) __attribute__((always_inline))
    {
        ItemBox<Row>(placing, it, at0, at, size);
    };
    auto snap = [pixelScale](float v) __attribute__((always_inline))
    {
        return UnitScale ? RoundToWhole(v) : SnapToPixel(v, pixelScale);
    };
    // The marks of an item that only moves, stretched or not.
    u32 const stretchedMarks = flexrun::FirstMoveMarks(!oneBoundedLine), otherMarks = flexrun::FirstMoveMarks(true);
    // Held here, the state stays in registers; the counter is asked for once.
    LayoutAccess::QuietMoves q = quiet;
    if (q.sceneChanges == nullptr)
        q.sceneChanges = &Transformable::SceneChangeCount();
    for (; i < lineEnd; ++i)
    {
        FlexItem& it = items[i];
        // Only a stretched item stretches: as below, without the
        // test of the alignment.
        if (!OnlyMovesWith(it, it.stretch ? stretchedMarks : otherMarks) || it.snapScale != pixelScale ||
            it.placedScale != pixelScale)
            break;
        Float2 at, size;
        boxOf(it, offset, at, size);
        if (it.placedSize.x != size.x || it.placedSize.y != size.y)
            break;
        bool const movedX = it.placedAt.x != at.x, movedY = it.placedAt.y != at.y;
        Node& child = *it.node;
        if (movedX || movedY)
        {
            Float2 snappedAt = it.snappedAt;
            Float2 snappedEnd = it.snappedEnd;
            if (movedX)
            {
                snappedAt.x = snap(at.x);
                snappedEnd.x = snap(at.x + size.x);
            }
            if (movedY)
            {
                snappedAt.y = snap(at.y);
                snappedEnd.y = snap(at.y + size.y);
            }
            if (it.plainNode && LayoutAccess::MovesQuietly(child, node))
            {
                if (!LayoutAccess::MoveQuietly(child, node, pixelScale, snappedAt, snappedEnd, q))
                    break;
            }
            else
            {
                // Told of the move, anything may change: look again.
                q = {};
                if (!LayoutAccess::MoveSnapped(child, pixelScale, snappedAt, snappedEnd))
                    break;
                // A listener told of the move may have changed more.
                it.placedValid = !LayoutAccess::Mirrors(child);
                if (unready == itemCount && !it.placedValid)
                    unready = i;
            }
            it.snappedAt = snappedAt;
            it.snappedEnd = snappedEnd;
            it.placedAt = at;
            it.boxEnd = child.GetPosition() + child.GetSize();
        }
        it.offsetBefore = offset;
        it.extBefore = ext;
        offset += it.mainSize + it.mm + mainGap + spacing;
        ext = {core::Max(ext.x, it.boxEnd.x + it.marginRight - origin.x),
               core::Max(ext.y, it.boxEnd.y + it.marginBottom - origin.y)};
    }
    quiet = q;
    r.offset = offset;
    r.ext = ext;
    r.unready = unready;
    return i;
}

Float2 Flex(Flow& f)
{
    LayoutStyle const& st = *f.style;
    bool const row = st.flexDirection == Direction::Row || st.flexDirection == Direction::RowReverse;
    bool const reversed = st.flexDirection == Direction::RowReverse || st.flexDirection == Direction::ColumnReverse;
    Float2 const avail = f.available;
    bool const wb = !Unbounded(avail.x), hb = !Unbounded(avail.y);
    float const mainAvail = row ? avail.x : avail.y;
    float const crossAvail = row ? avail.y : avail.x;
    bool const mainBounded = row ? wb : hb;
    bool const crossBounded = row ? hb : wb;
    float const mainBase = mainBounded ? mainAvail : -1.0f;
    float const crossBase = crossBounded ? crossAvail : -1.0f;
    float const gapW = st.columnGap + (wb ? st.columnGapPercent * 0.01f * avail.x : 0.0f);
    float const gapH = st.rowGap + (hb ? st.rowGapPercent * 0.01f * avail.y : 0.0f);
    float const mainGap = row ? gapW : gapH;
    float const crossGap = row ? gapH : gapW;
    Float2 const pb = f.PercentBase();
    auto axes = [row](float main, float cross) __attribute__((always_inline))
    {
        return row ? Float2(main, cross) : Float2(cross, main);
    };

    Node& node = *f.node;
    // Built only for a nested run: every flex run would pay for it, even
    // for the storage an empty optional clears.
    struct LocalRun
    {
        FlexRunData* run = nullptr;
        alignas(FlexRunData) unsigned char bytes[sizeof(FlexRunData)];
        LocalRun() {}
        LocalRun(LocalRun const&) = delete;
        LocalRun& operator=(LocalRun const&) = delete;
        ~LocalRun()
        {
            if (run != nullptr)
                run->~FlexRunData();
        }
        bool has_value() const { return run != nullptr; }
        FlexRunData& emplace() { return *(run = ::new (static_cast<void*>(bytes)) FlexRunData()); }
    } local;
    FlexRunData* run = LayoutAccess::FlexRunOf(node);
    if (run->busy)
    {
        run->nested = true;
        run = &local.emplace();
    }
    run->busy = true;
    u32 const generation = LayoutAccess::MeasureGeneration(node);
    float const scale = t_scaleHint.scale;
    // The available space bit for bit, so that the items' percent base is
    // the run's.
    auto keyed = [&](FlexRunData const& r)
    {
        return r.valid && r.available.x == avail.x && r.available.y == avail.y &&
               std::memcmp(&r.available, &avail, sizeof(Float2)) == 0 && r.rightToLeft == f.rightToLeft &&
               r.scale == scale;
    };
    bool sameKey = keyed(*run);
    // Measured under these constraints since the last change: only the
    // placing is left.
    bool reuse = sameKey && run->generation == generation;
    bool swapped = false;
    if (!reuse && !local.has_value())
    {
        if (!sameKey)
        {
            int slot = -1;
            for (int k = 0; k < 2 && slot < 0; ++k)
            {
                if (run->kept[k] != nullptr && keyed(*run->kept[k]))
                    slot = k;
            }
            if (slot >= 0 || run->valid)
            {
                // The run goes first among the kept ones; the one of this key,
                // or else the oldest, takes its place. The run then has this
                // key only if a kept one had it: the oldest was asked above,
                // and a new one is not valid.
                bool const found = slot >= 0;
                if (slot < 0)
                {
                    slot = 1;
                    if (run->kept[1] == nullptr)
                        run->kept[1] = LayoutAccess::NewFlexRun();
                }
                // The two trade places, not what they hold: the nesting
                // marks and the other kept runs go with the node's run.
                FlexRunData* const taken = run->kept[slot];
                taken->kept[0] = run->kept[0];
                taken->kept[1] = run->kept[1];
                taken->kept[slot] = run;
                taken->busy = run->busy;
                taken->nested = run->nested;
                run->kept[0] = run->kept[1] = nullptr;
                run->busy = run->nested = false;
                LayoutAccess::SetFlexRun(node, *taken);
                run = taken;
                if (slot == 1)
                    std::swap(run->kept[0], run->kept[1]);
                swapped = true;
                sameKey = found;
            }
        }
        // Laid out again only as a whole tree since: the children are asked
        // again, and the run stands if they answer as before.
        if (sameKey && run->reusable && LayoutAccess::OnlyTreeRequestsSince(node, run->generation) &&
            AnswersAsKept(*run, row, mainBounded, pb))
            reuse = true;
    }
    bool incremental = false;
    // Read only below changedCount, as MarkChangedItems writes them.
    u64 changedAt[4];
    u8 changedCount = 0;
    bool const mayBeIncremental = !reuse && !swapped && sameKey && f.arranging && run->reusable &&
                                  run->serial == LayoutAccess::ArrangementSerial(node);
    // A kept run placed whole writes every item's placing anew; one placed
    // from a changed child on reads what its items know.
    if (run->placementsStale && mayBeIncremental)
        ForgetPlacements(*run);
    else if (run->placementsStale && reuse && f.arranging)
        run->placementsStale = false;
    if (mayBeIncremental)
        incremental = LayoutAccess::MarkChangedItems(node, run->nodes.Data(), run->nodes.Size(), run->items.Data(),
                                                     changedAt, changedCount);
    // More children changed than the node lists, the run was kept under
    // another key, or the flow is only measured: with the child list as the
    // run has it, the changed children are those asked to lay out since
    // their items were set up.
    bool flagged = false;
    u64 flaggedFirst = 0;
    if (!reuse && !incremental && !local.has_value() && sameKey && run->reusable &&
        run->nodes.Size() == run->items.Size() && LayoutAccess::NoOwnRequestSince(node, run->generation) &&
        (!f.arranging || run->serial == LayoutAccess::ArrangementSerial(node)))
    {
        if (f.arranging && run->placementsStale)
            ForgetPlacements(*run);
        flagged = incremental =
            LayoutAccess::MarkChangedSinceSetUp(node, run->items.Data(), run->items.Size(), flaggedFirst);
        // A measure places nothing: what the items know of a placing may be
        // of another run's, which the serial below would vouch for.
        if (flagged && !f.arranging)
        {
            run->placementsStale = true;
            run->firstUnready = 0;
        }
    }
    run->valid = false;
    f.listed = true;

    // The item's main size within its limits, and its measure at that size;
    // an unchanged child asked as before answers as before.
    auto settle = [&](FlexItem& item, bool always)
    {
        FlexItem* const it = &item;
        it->mainSize = core::Min(it->mainSize, it->maxMain);
        if (it->mainSize < 0.0f && !it->minResolved)
            it->mainSize = 0.0f;
        if (it->minPoints)
            it->mainSize = core::Max(it->mainSize, it->minPointsValue);
        float const crossA = crossBounded ? core::Max(crossAvail - it->cm, 0.0f) : kUnbounded;
        LayoutConstraints c;
        c.percentBase = pb;
        if (row)
        {
            c.min = {it->mainSize, 0.0f};
            c.max = {it->mainSize, it->stretch ? crossA : kUnbounded};
            c.fixedWidth = true;
        }
        else
        {
            c.min = {0.0f, it->mainSize};
            c.max = {crossA, it->mainSize};
            c.fixedHeight = true;
        }
        // An unchanged child asked as before answers as before.
        if (always || !(c == it->finalConstraints))
        {
            Float2 const size = it->node->Measure(c);
            it->crossSize = row ? size.y : size.x;
            it->finalConstraints = c;
            it->measuredSincePlaced = true;
            if (row && it->align == Align::Baseline)
            {
                f.reusable = false;
                it->baseline = it->node->BaselineAt(Float2(it->mainSize, size.y)) + it->leadCross;
            }
        }
    };

    ScratchArray<FlexItem>& items = run->items;
    u64 start = 0;
    if (reuse)
    {
        f.reusable = run->reusable;
        f.outOfFlow = run->outOfFlow;
    }
    else
    {
        if (incremental)
        {
            f.reusable = run->reusable;
            f.outOfFlow = run->outOfFlow;
            // In the order of the flow, as a whole run measures them.
            for (u8 i = 1; i < changedCount; ++i)
            {
                for (u8 j = i; j > 0 && changedAt[j - 1] > changedAt[j]; --j)
                    std::swap(changedAt[j - 1], changedAt[j]);
            }
            u64 const firstChanged = flagged ? flaggedFirst : changedCount != 0 ? changedAt[0] : items.Size();
            for (u8 i = 0; i < changedCount; ++i)
            {
                FlexItem& it = items[changedAt[i]];
                SetUpFlexItem(it, it.node, f, row, mainBase, crossAvail, crossBounded, pb, false);
            }
            for (u64 i = firstChanged; flagged && i < items.Size(); ++i)
            {
                FlexItem& it = items[i];
                if (it.changed)
                    SetUpFlexItem(it, it.node, f, row, mainBase, crossAvail, crossBounded, pb, false);
            }
            // One line from the start, no space shared out and a fixed line
            // cross size: the items before the first changed one keep their
            // sizes and places.
            if (!mainBounded && !reversed && crossBounded && !f.rightToLeft && firstChanged < items.Size() &&
                firstChanged <= run->firstUnready)
                start = firstChanged;
        }
        else
        {
            FlowChildList children(node.ChildCount());
            FlowChildren(f, children);
            run->firstUnready = 0;
            run->placementsStale = false;
            items.Clear();
            run->nodes.Clear();
            items.Reserve(children.Size());
            run->nodes.Reserve(children.Size());
            for (u64 i = 0; i < children.Size(); ++i)
            {
                if (children.Size() > LayoutAccess::kPrefetchedChildren)
                {
                    LayoutAccess::PrefetchAhead<false>(children.Data(), children.Size(), i);
                    if (i + kItemsAhead < children.Size())
                        PrefetchItem(items.Data() + i + kItemsAhead);
                }
                Node* const child = children[i];
                FlexItem& it = items.PushBack(kFreshItem);
                SetUpFlexItem(it, child, f, row, mainBase, crossAvail, crossBounded, pb, true);
                run->nodes.PushBack(child);
                // Along an unbounded main axis no free space is shared out,
                // so the item's size is its own: measured now, while the
                // child is at hand.
                if (!mainBounded)
                {
                    it.mainSize = it.basis;
                    settle(it, true);
                    it.earlyMainSize = it.mainSize;
                    it.measuredEarly = true;
                }
            }
        }

        // Along an unbounded main axis nothing is shared out: under the same
        // constraints an unchanged item settles where it did.
        bool const keptSizes = incremental && !mainBounded;
        flexrun::FirstInPlaceArray<FlexLine>& lines = run->lines;
        lines.Clear();
        lines.PushBack(FlexLine{});
        float extent = 0.0f;
        // Only a bounded main axis wraps.
        if (!mainBounded)
            lines[0].count = items.Size();
        for (u64 i = 0; mainBounded && i < items.Size(); ++i)
        {
            FlexItem const& it = items[i];
            FlexLine* line = &lines[lines.Size() - 1];
            if (mainBounded && st.flexWrap != Wrap::NoWrap && line->count != 0 &&
                extent + mainGap + it.basis + it.mm > mainAvail + 0.5f)
            {
                lines.PushBack(FlexLine{i, 0});
                line = &lines[lines.Size() - 1];
            }
            extent = (line->count != 0 ? extent + mainGap : 0.0f) + it.basis + it.mm;
            ++line->count;
        }

        float contentMain = 0.0f;
        for (FlexLine& line : lines)
        {
            FlexItem* first = items.Data() + line.first;
            FlexItem* last = first + line.count;
            float const gaps = line.count > 1 ? mainGap * static_cast<float>(line.count - 1) : 0.0f;
            FlexItem* const from = first + start;
            float sum = gaps;
            auto restart = [&](FlexItem* it)
            {
                it->mainSize = it->basis;
                it->frozen = false;
                sum += it->mainSize + it->mm;
            };
            if (keptSizes && flagged)
            {
                for (FlexItem* it = from; it != last; ++it)
                {
                    if (it->changed)
                        restart(it);
                }
            }
            else if (keptSizes)
            {
                // Only the changed items start again: in the order of the
                // flow, as the loop below would meet them.
                for (u8 c = 0; c < changedCount; ++c)
                {
                    FlexItem* const it = items.Data() + changedAt[c];
                    if (it >= from && it < last)
                        restart(it);
                }
            }
            else
            {
                for (FlexItem* it = from; it != last; ++it)
                    restart(it);
            }
            float const sumBefore = sum;
            float const free = mainBounded ? mainAvail - sum : 0.0f;
            bool grown = false;
            if (free < 0.0f)
            {
                for (u64 round = 0; round <= line.count; ++round)
                {
                    float total = 0.0f;
                    float used = gaps;
                    for (FlexItem* it = first; it != last; ++it)
                    {
                        float const shrink = it->shrink;
                        bool const flexible = !it->frozen && shrink > 0.0f;
                        if (flexible)
                            total += shrink * it->basis;
                        used += it->mm + (flexible ? it->basis : it->mainSize);
                    }
                    float const overflow = used - mainAvail;
                    if (overflow <= 0.0f || total <= 0.0f)
                        break;
                    bool froze = false;
                    for (FlexItem* it = first; it != last; ++it)
                    {
                        float const shrink = it->shrink;
                        if (it->frozen || shrink <= 0.0f)
                            continue;
                        if (!it->minResolved)
                        {
                            f.reusable = false;
                            it->minMain = AutomaticMinimum(*it, row, crossAvail, mainBase);
                            it->minResolved = true;
                        }
                        float const target = it->basis - shrink * overflow * it->basis / total;
                        it->mainSize = target;
                        if (target <= it->minMain)
                        {
                            it->mainSize = it->minMain;
                            it->frozen = true;
                            froze = true;
                        }
                    }
                    if (!froze)
                        break;
                }
            }
            else if (free > 0.0f)
            {
                float totalGrow = 0.0f;
                for (FlexItem* it = first; it != last; ++it)
                    totalGrow += it->grow;
                if (totalGrow > 0.0f)
                {
                    for (FlexItem* it = first; it != last; ++it)
                        it->mainSize += it->grow * free / totalGrow;
                    grown = true;
                }
            }
            sum = start != 0 ? from->sumBefore : gaps;
            if (start != 0)
                line.cross = from->crossBefore;
            for (FlexItem* it = from; it != last; ++it)
            {
                it->sumBefore = sum;
                it->crossBefore = line.cross;
                if (it->measuredEarly)
                {
                    it->measuredEarly = false;
                    it->mainSize = it->earlyMainSize;
                }
                else if (!keptSizes || it->changed)
                    settle(*it, !incremental || it->changed);
                line.cross = core::Max(line.cross, it->crossSize + it->cm);
                if (row && it->align == Align::Baseline)
                {
                    line.ascent = core::Max(line.ascent, it->baseline);
                    line.descent = core::Max(line.descent, it->crossSize + it->cm - it->baseline);
                    line.cross = core::Max(line.cross, line.ascent + line.descent);
                }
                sum += it->mainSize + it->mm;
            }
            line.sum = sum;
            // Growth fills the space it is given; it does not ask for more.
            float const measured = grown ? core::Max(core::Min(sum, sumBefore), sum - free) : sum;
            contentMain = core::Max(contentMain, measured);
        }
        run->contentMain = contentMain;
        run->reusable = f.reusable;
        run->outOfFlow = f.outOfFlow;
    }
    run->available = avail;
    run->rightToLeft = f.rightToLeft;
    run->scale = scale;
    run->generation = generation;
    if (incremental)
        f.serial = run->serial;
    run->serial = f.arranging ? f.serial : LayoutAccess::ArrangementSerial(node);
    run->valid = true;

    float const contentMain = run->contentMain;
    if (!f.arranging)
    {
        // A measure only sums the lines: no copy of them to place by.
        float totalCross = crossGap * static_cast<float>(run->lines.Size() - 1);
        for (FlexLine const& line : run->lines)
            totalCross += line.cross;
        run->busy = false;
        if (run->nested)
            run->valid = run->nested = false;
        return axes(contentMain, totalCross);
    }
    FlowList<FlexLine, 4> lines(run->lines.Size());
    for (FlexLine const& line : run->lines)
        lines.PushBack(line);
    if (lines.Size() == 1 && crossBounded)
        lines[0].cross = crossAvail;
    float totalCross = crossGap * static_cast<float>(lines.Size() - 1);
    for (FlexLine const& line : lines)
        totalCross += line.cross;
    Float2 const result = axes(contentMain, totalCross);

    float crossStart = 0.0f;
    float lineSpacing = 0.0f;
    if (crossBounded && lines.Size() >= 2)
    {
        float const free = crossAvail - totalCross;
        if (st.alignContent == Justify::Stretch && free > 0.0f)
        {
            for (FlexLine& line : lines)
                line.cross += free / static_cast<float>(lines.Size());
        }
        else
            crossStart = JustifyStart(st.alignContent, free, lines.Size(), lineSpacing);
    }
    float const mainSpace = mainBounded ? mainAvail : contentMain;
    // One line across a bounded cross axis is as wide as that axis, so a
    // stretched item's own cross size places nothing.
    bool const oneBoundedLine = lines.Size() == 1 && crossBounded;
    float const pixelScale = LayoutAccess::PixelScale(node);
    // Read once: the compiler cannot tell that placing a child leaves the
    // flow alone, and would load these again for every child.
    bool const rightToLeft = f.rightToLeft;
    Float2 const origin = f.origin;
    u32 const serial = f.serial;
    bool keepPlaces = !rightToLeft && !f.outOfFlow && !IsScrolling(st.overflowX);
    Float2 ext{0.0f, 0.0f};
    u64 const itemCount = items.Size();
    u64 unready = itemCount;
    LayoutAccess::QuietMoves quiet;
    for (u64 l = 0; l < lines.Size(); ++l)
    {
        FlexLine const& line = lines[st.flexWrap == Wrap::WrapReverse ? lines.Size() - 1 - l : l];
        float const free = mainBounded ? mainSpace - line.sum : 0.0f;
        float spacing = 0.0f;
        float offset = JustifyStart(st.justifyContent, free, line.count, spacing);
        if (start != 0)
        {
            offset = items[start].offsetBefore;
            ext = items[start].extBefore;
        }
        // Where the item goes, worked out alike by the tail below and the
        // loop after it.
        FlexPlacing const placing{line.cross, line.ascent, crossStart, crossBase, mainSpace, origin, reversed};
        // Where the item goes, worked out alike by the moves of kept items
        // and the loop after them.
        auto boxOf = [&](FlexItem const& it, float at0, Float2& at, Float2& size) __attribute__((always_inline))
        {
            if (row)
                ItemBox<true>(placing, it, at0, at, size);
            else
                ItemBox<false>(placing, it, at0, at, size);
        };
        u64 const lineEnd = line.first + line.count;
        for (u64 i = line.first + start; i < lineEnd; ++i)
        {
            // A kept run mostly only moves its items: it reads little of them;
            // and a few items came with their parent's.
            if (!incremental && itemCount > LayoutAccess::kPrefetchedChildren)
            {
                LayoutAccess::PrefetchAhead<true>(run->nodes.Data(), itemCount, i);
                // The container's own records too: the work inside each
                // child between two of them has pushed the next ones out.
                if (i + kItemsAhead < itemCount)
                    PrefetchPlacedItem(items.Data() + i + kItemsAhead);
            }
            if (incremental && !rightToLeft)
            {
                QuietRun r{items.Data(), lineEnd, mainGap, spacing, pixelScale, oneBoundedLine, offset, ext, unready};
                auto const move = row ? (pixelScale == 1.0f ? MoveKeptItems<true, true> : MoveKeptItems<true, false>)
                                      : (pixelScale == 1.0f ? MoveKeptItems<false, true> : MoveKeptItems<false, false>);
                i = move(placing, r, node, i, itemCount, quiet);
                offset = r.offset;
                ext = r.ext;
                unready = r.unready;
            }
            if (i == lineEnd)
                break;
            quiet = {};
            FlexItem& it = items[i];
            it.offsetBefore = offset;
            it.extBefore = ext;
            Float2 at, size;
            boxOf(it, offset, at, size);
            offset += it.mainSize + it.mm + mainGap + spacing;
            // An unlisted child is clean; asked for the same box at the same
            // scale, it would round to the box it has and lay out nothing.
            bool const sameBox = incremental && !it.changed && !rightToLeft && it.placedValid && it.keepsPlace &&
                                 it.placedScale == pixelScale && it.placedSize.x == size.x && it.placedSize.y == size.y;
            if (sameBox && it.placedAt.x == at.x && it.placedAt.y == at.y)
            {
                ext = {core::Max(ext.x, it.boxEnd.x + it.marginRight - origin.x),
                       core::Max(ext.y, it.boxEnd.y + it.marginBottom - origin.y)};
                continue;
            }
            bool const crossMatters = !(oneBoundedLine && it.align == Align::Stretch && it.stretch);
            // Below a changed child the rest only move: an unchanged one of
            // the same size, asked as before, snaps the axes that moved and
            // keeps its record and what is inside it.
            bool moved = false;
            if (sameBox && !it.measuredSincePlaced && it.snapped && it.snapScale == pixelScale &&
                it.placedCrossMatters == crossMatters)
            {
                Float2 snappedAt = it.snappedAt;
                Float2 snappedEnd = it.snappedEnd;
                if (it.placedAt.x != at.x)
                {
                    snappedAt.x = SnapToPixel(at.x, pixelScale);
                    snappedEnd.x = SnapToPixel(at.x + size.x, pixelScale);
                }
                if (it.placedAt.y != at.y)
                {
                    snappedAt.y = SnapToPixel(at.y, pixelScale);
                    snappedEnd.y = SnapToPixel(at.y + size.y, pixelScale);
                }
                moved = LayoutAccess::MoveSnapped(*it.node, pixelScale, snappedAt, snappedEnd);
                if (moved)
                {
                    it.snappedAt = snappedAt;
                    it.snappedEnd = snappedEnd;
                }
            }
            if (!moved)
            {
                // An unchanged child keeps its record of the same arrangement.
                if (!incremental || it.changed || it.measuredSincePlaced || !it.placedValid ||
                    it.placedCrossMatters != crossMatters)
                    LayoutAccess::Place(*it.node, node, serial, row, it, pb, crossMatters);
                it.changed = false;
                it.measuredSincePlaced = false;
                it.placedCrossMatters = crossMatters;
                // As ArrangeAt, with an axis asked for as before taken from
                // the last snapping.
                float const s = LayoutAccess::PixelScale(node);
                u32 const again = it.snapped && it.snapScale == s ? AxesAsPlaced(it, at, size) : 0u;
                if ((again & 1u) == 0)
                {
                    it.snappedAt.x = SnapToPixel(at.x, s);
                    it.snappedEnd.x = SnapToPixel(at.x + size.x, s);
                }
                if ((again & 2u) == 0)
                {
                    it.snappedAt.y = SnapToPixel(at.y, s);
                    it.snappedEnd.y = SnapToPixel(at.y + size.y, s);
                }
                it.snapped = true;
                it.snapScale = s;
                LayoutAccess::ArrangeSnapped(*it.node, s, it.snappedAt, it.snappedEnd);
            }
            it.placedAt = at;
            it.placedSize = size;
            it.placedScale = pixelScale;
            it.placedValid = !LayoutAccess::Mirrors(*it.node);
            if (unready == items.Size() && !(it.placedValid && it.keepsPlace))
                unready = i;
            it.boxEnd = it.node->GetPosition() + it.node->GetSize();
            keepPlaces = keepPlaces && it.keepsPlace;
            ext = {core::Max(ext.x, it.boxEnd.x + it.marginRight - origin.x),
                   core::Max(ext.y, it.boxEnd.y + it.marginBottom - origin.y)};
        }
        crossStart += line.cross + crossGap + lineSpacing;
    }
    run->firstUnready = unready;
    // Left to right, with every child in the flow where it was placed and
    // margins against the content width, the children reach as far as
    // their records say.
    if (keepPlaces)
    {
        f.extentKnown = true;
        f.extent = ext;
    }
    run->busy = false;
    if (run->nested)
        run->valid = run->nested = false;
    return result;
}

} // namespace

void Node::FreeFlexRun()
{
    if (m_flexRun != nullptr)
        core::DefaultAllocator().Delete(m_flexRun);
    m_flexRun = nullptr;
}

void LayoutAccess::PrefetchItems(Node::FlexRun const& run, u64 count, bool placing)
{
    // Records lie on lines: each line asked once, without a loop over bytes.
    static_assert(sizeof(FlexItem) == 256 && alignof(FlexItem) == 64);
    char const* const items = reinterpret_cast<char const*>(const_cast<Node::FlexRun&>(run).items.Data());
    for (u64 k = 0; items != nullptr && k < count; ++k)
    {
        char const* const item = items + k * sizeof(FlexItem);
        if (placing)
        {
            core::PrefetchLineToWrite(item);
            core::PrefetchLineToWrite(item + flexrun::kPlacingLinesAt);
            core::PrefetchLineToWrite(item + flexrun::kPlacingLinesAt + 64);
        }
        else
            core::PrefetchLine(item);
    }
}

void LayoutAccess::PrefetchKept(Node::FlexRun const& run)
{
    for (FlexRunData const* k : run.kept)
    {
        if (k != nullptr)
        {
            core::PrefetchLineToWrite(k);
            core::PrefetchLineToWrite(&k->items);
        }
    }
}

void LayoutAccess::PrefetchKeptItems(Node::FlexRun const& run)
{
    for (FlexRunData const* k : run.kept)
    {
        if (k == nullptr)
            continue;
        char const* const items = reinterpret_cast<char const*>(const_cast<FlexRunData*>(k)->items.Data());
        u64 const count = k->items.Size() < kPrefetchedChildren ? k->items.Size() : kPrefetchedChildren;
        for (u64 c = 0; items != nullptr && c < count; ++c)
            core::PrefetchLine(items + c * sizeof(FlexItem));
    }
}

FlexRunData* LayoutAccess::NewFlexRun()
{
    return core::DefaultAllocator().New<Node::FlexRun>();
}

void LayoutAccess::DeleteFlexRun(FlexRunData* run)
{
    core::DefaultAllocator().Delete(static_cast<Node::FlexRun*>(run));
}

void LayoutAccess::SetFlexRun(Node& node, FlexRunData& run)
{
    node.m_flexRun = static_cast<Node::FlexRun*>(&run);
}

FlexRunData* LayoutAccess::FlexRunOf(Node& node)
{
    if (node.m_flexRun == nullptr)
        node.m_flexRun = core::DefaultAllocator().New<Node::FlexRun>();
    return node.m_flexRun;
}

bool LayoutAccess::MarkChangedItems(Node& node, Node* const* nodes, u64 count, FlexItem* items, u64* changedAt,
                                    u8& changedCount)
{
    changedCount = 0;
    // What the node was told before its layout began: the node clears it as
    // it starts, and a layout nested in between overwrites it.
    // Anything asked of the node since then is not among them.
    LayoutChanges const& changes = t_layoutChanges;
    if (changes.node != &node || changes.requested || changes.count > Node::kListedLayoutChanges ||
        node.m_layoutRequested || node.m_layoutChangedCount != 0)
        return false;
    u64 found[Node::kListedLayoutChanges] = {};
    for (u8 i = 0; i < changes.count; ++i)
    {
        Node const* child = changes.listed[i];
        LayoutStyle const& cs = child->m_layoutStyle;
        if (child->m_parent != &node || cs.display == Display::None || child->IsInTopLayer() ||
            cs.position == Position::Absolute)
            return false;
        // Each child is listed once: where its index says, when the flow
        // keeps the children's order, or found.
        u64 at = child->m_indexInParent;
        if (at >= count || nodes[at] != child)
        {
            at = 0;
            while (at < count && nodes[at] != child)
                ++at;
        }
        if (at == count || items[at].order != cs.order)
            return false;
        found[i] = at;
    }
    for (u8 i = 0; i < changes.count; ++i)
    {
        u64 const at = found[i];
        if (!items[at].changed)
            changedAt[changedCount++] = at;
        items[at].changed = true;
    }
    return true;
}

bool LayoutAccess::MarkChangedSinceSetUp(Node& node, FlexItem* items, u64 count, u64& first)
{
    first = count;
    // The children lie far apart: their marks are asked for a few ahead.
    constexpr u64 kAhead = 4;
    for (u64 i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            __builtin_prefetch(&items[i + kAhead].node->m_measureGeneration);
        FlexItem& it = items[i];
        Node const& child = *it.node;
        // A child waiting to lay out inside an unchanged box is placed again
        // too, so that its layout runs.
        bool const changed =
            child.m_measureGeneration != it.childGeneration || child.m_layoutDirty || child.m_layoutDirtyDescendant;
        it.changed = changed;
        if (!changed)
            continue;
        LayoutStyle const& cs = child.m_layoutStyle;
        if (child.m_parent != &node || cs.display == Display::None || child.IsInTopLayer() ||
            cs.position == Position::Absolute || it.order != cs.order)
            return false;
        if (first == count)
            first = i;
    }
    return true;
}

namespace
{

// ---- Grid ----

struct GridItem
{
    Node* node = nullptr;
    i32 column = 0;
    i32 row = 0;
    i32 columnSpan = 1;
    i32 rowSpan = 1;
};

// Style sheets do not cap line numbers; spans are capped at 1000 already.
constexpr i32 kMaxGridLine = 1000;

i32 ClampLine(i32 start)
{
    return start <= 0 ? 0 : std::min(start, kMaxGridLine);
}

i32 ClampSpan(i32 span)
{
    return span < 1 ? 1 : std::min(span, kMaxGridLine);
}

float StartSum(core::Array<float> const& sizes, i32 start, i32 span, i32 count, float gap)
{
    float sum = static_cast<float>(span - 1) * gap;
    for (i32 i = start; i < start + span && i < count; ++i)
        sum += sizes[static_cast<u64>(i)];
    return sum;
}

core::Array<float> SizeTracks(core::Array<GridTrack> const& tracks, GridTrack const& autoTrack, int count, float available,
                              float gap, core::Array<GridItem> const& items, bool columns,
                              core::Function<float(GridItem const&)> const& measure)
{
    bool const bounded = !Unbounded(available);
    float const base = bounded ? available : -1.0f;
    auto track = [&](i32 i) -> GridTrack const& { return static_cast<u64>(i) < tracks.Size() ? tracks[static_cast<u64>(i)] : autoTrack; };
    auto fixedTrack = [&](GridTrack const& t)
    {
        if (t.fr > 0.0f)
            return false;
        core::Optional<float> const a = t.min.Resolve(base), b = t.max.Resolve(base);
        return a.HasValue() && b.HasValue() && a.Value() == b.Value();
    };
    auto startOf = [columns](GridItem const& it) { return columns ? it.column : it.row; };
    auto spanOf = [columns](GridItem const& it) { return columns ? it.columnSpan : it.rowSpan; };
    core::Array<float> sizes;
    sizes.Resize(static_cast<u64>(std::max(count, 0)), 0.0f);
    for (i32 i = 0; i < count; ++i)
    {
        GridTrack const& t = track(i);
        sizes[static_cast<u64>(i)] = t.fr > 0.0f ? 0.0f : OrZero(t.min.Resolve(base));
    }
    for (GridItem const& it : items)
    {
        i32 const start = startOf(it);
        if (spanOf(it) != 1 || start < 0 || start >= count)
            continue;
        GridTrack const& t = track(start);
        if (fixedTrack(t) || (t.fr > 0.0f && bounded))
            continue;
        sizes[static_cast<u64>(start)] = core::Max(sizes[static_cast<u64>(start)], measure(it));
    }
    if (bounded)
    {
        float fixedPart = gap * static_cast<float>(std::max(count, 1) - 1);
        float frTotal = 0.0f;
        for (i32 i = 0; i < count; ++i)
        {
            if (track(i).fr > 0.0f)
                frTotal += track(i).fr;
            else
                fixedPart += sizes[static_cast<u64>(i)];
        }
        if (frTotal > 0.0f)
        {
            float const free = core::Max(available - fixedPart, 0.0f);
            for (i32 i = 0; i < count; ++i)
            {
                GridTrack const& t = track(i);
                if (t.fr > 0.0f)
                    sizes[static_cast<u64>(i)] = core::Max(t.fr * free / frTotal, OrZero(t.min.Resolve(base)));
            }
        }
    }
    for (GridItem const& it : items)
    {
        i32 const start = startOf(it), span = spanOf(it);
        if (span <= 1 || start < 0 || start >= count)
            continue;
        i32 const end = std::min(start + span, count);
        float spanned = gap * static_cast<float>(end - start - 1);
        i32 growable = 0;
        for (i32 i = start; i < end; ++i)
        {
            spanned += sizes[static_cast<u64>(i)];
            GridTrack const& t = track(i);
            if (!fixedTrack(t) && (t.fr <= 0.0f || !bounded))
                ++growable;
        }
        float const need = measure(it);
        if (need <= spanned || growable == 0)
            continue;
        float const grow = (need - spanned) / static_cast<float>(growable);
        for (i32 i = start; i < end; ++i)
        {
            GridTrack const& t = track(i);
            if (!fixedTrack(t) && (t.fr <= 0.0f || !bounded))
                sizes[static_cast<u64>(i)] += grow;
        }
    }
    return sizes;
}

// Columns after the auto-fill group is repeated as often as it fits.
core::Array<GridTrack> ExpandColumns(LayoutStyle const& st, float availableWidth, float gap)
{
    core::Array<GridTrack> const& tpl = st.gridTemplateColumns;
    i32 const n = static_cast<i32>(tpl.Size());
    i32 const index = st.gridAutoRepeat.index, count = st.gridAutoRepeat.count;
    if (index < 0 || count < 1 || index + count > n)
        return tpl;
    auto sizeOf = [](GridTrack const& t)
    {
        if (t.fr <= 0.0f && t.max.unit == LayoutUnit::Points)
            return t.max.value;
        return t.min.unit == LayoutUnit::Points ? t.min.value : 0.0f;
    };
    float groupSum = 0.0f, otherSum = 0.0f;
    for (i32 i = 0; i < n; ++i)
        (i >= index && i < index + count ? groupSum : otherSum) += sizeOf(tpl[static_cast<u64>(i)]);
    // Counted in floating point and capped: a tiny track would ask for
    // millions of columns.
    double repetitions = 1.0;
    double const per = static_cast<double>(count) * gap + groupSum;
    if (!Unbounded(availableWidth) && per > 0.0)
    {
        double const fit = (static_cast<double>(availableWidth) - otherSum - static_cast<double>(gap) * (n - count - 1)) / per;
        repetitions = std::isfinite(fit) ? std::max(1.0, std::trunc(fit)) : 1.0;
        repetitions = std::min(repetitions, static_cast<double>(kMaxGridLine));
    }
    core::Array<GridTrack> out;
    for (i32 i = 0; i < index; ++i)
        out.PushBack(tpl[static_cast<u64>(i)]);
    for (i32 r = 0; r < static_cast<i32>(repetitions); ++r)
    {
        for (i32 i = index; i < index + count; ++i)
            out.PushBack(tpl[static_cast<u64>(i)]);
    }
    for (i32 i = index + count; i < n; ++i)
        out.PushBack(tpl[static_cast<u64>(i)]);
    return out;
}

Float2 Grid(Flow& f)
{
    LayoutStyle const& st = *f.style;
    Float2 const avail = f.available;
    bool const wb = !Unbounded(avail.x), hb = !Unbounded(avail.y);
    float const columnGap = st.columnGap + (wb ? st.columnGapPercent * 0.01f * avail.x : 0.0f);
    float const rowGap = st.rowGap + (hb ? st.rowGapPercent * 0.01f * avail.y : 0.0f);
    Float2 const pb = f.PercentBase();

    FlowChildList children(f.node->ChildCount());
    FlowChildren(f, children);
    core::Array<GridItem> items;
    items.Reserve(children.Size());
    for (Node* child : children)
    {
        LayoutStyle const& cs = child->GetLayoutStyle();
        items.PushBack(GridItem{child, ClampLine(cs.gridColumn.start), ClampLine(cs.gridRow.start),
                                ClampSpan(cs.gridColumn.span), ClampSpan(cs.gridRow.span)});
    }
    core::Array<GridTrack> const columns = ExpandColumns(st, avail.x, columnGap);
    i32 columnCount = std::max<i32>(1, static_cast<i32>(columns.Size()));
    i32 rowCount = static_cast<i32>(st.gridTemplateRows.Size());
    bool const rowFlow = st.gridAutoFlow == AutoFlow::Row;
    for (GridItem const& it : items)
    {
        if (rowFlow)
        {
            columnCount = std::max(columnCount, it.column >= 1 ? it.column + it.columnSpan - 1 : it.columnSpan);
            if (it.row >= 1)
                rowCount = std::max(rowCount, it.row + it.rowSpan - 1);
        }
        else
        {
            rowCount = std::max(rowCount, it.row >= 1 ? it.row + it.rowSpan - 1 : it.rowSpan);
            if (it.column >= 1)
                columnCount = std::max(columnCount, it.column + it.columnSpan - 1);
        }
    }

    // Placement on (major, minor) lines: rows and columns in row flow.
    i32 const minorCount = rowFlow ? columnCount : std::max(rowCount, 1);
    core::Array<u8> cells;
    i32 majorLines = 0;
    auto grow = [&](i32 lines)
    {
        if (lines > majorLines)
        {
            cells.Resize(static_cast<u64>(lines) * static_cast<u64>(minorCount), 0);
            majorLines = lines;
        }
    };
    auto freeArea = [&](i32 major, i32 minor, i32 majorSpan, i32 minorSpan)
    {
        grow(major + majorSpan);
        for (i32 a = major; a < major + majorSpan; ++a)
        {
            for (i32 b = minor; b < minor + minorSpan && b < minorCount; ++b)
            {
                if (cells[static_cast<u64>(a) * minorCount + b] != 0)
                    return false;
            }
        }
        return true;
    };
    auto mark = [&](i32 major, i32 minor, i32 majorSpan, i32 minorSpan)
    {
        grow(major + majorSpan);
        for (i32 a = major; a < major + majorSpan; ++a)
        {
            for (i32 b = std::max(minor, 0); b < minor + minorSpan && b < minorCount; ++b)
                cells[static_cast<u64>(a) * minorCount + b] = 1;
        }
    };
    i32 cursorMajor = 0, cursorMinor = 0;
    for (GridItem& it : items)
    {
        i32& majorStart = rowFlow ? it.row : it.column;
        i32& minorStart = rowFlow ? it.column : it.row;
        i32 const majorSpan = rowFlow ? it.rowSpan : it.columnSpan;
        i32 const minorSpan = std::min(rowFlow ? it.columnSpan : it.rowSpan, minorCount);
        i32 major = 0, minor = 0;
        if (majorStart == 0 && minorStart == 0)
        {
            for (;;)
            {
                if (cursorMinor + minorSpan <= minorCount && freeArea(cursorMajor, cursorMinor, majorSpan, minorSpan))
                    break;
                if (cursorMinor + minorSpan + 1 > minorCount)
                {
                    ++cursorMajor;
                    cursorMinor = 0;
                }
                else
                    ++cursorMinor;
            }
            major = cursorMajor;
            minor = cursorMinor;
            cursorMinor = minor + minorSpan;
        }
        else if (majorStart == 0)
        {
            minor = minorStart - 1;
            while (!freeArea(major, minor, majorSpan, minorSpan))
                ++major;
        }
        else if (minorStart == 0)
        {
            major = majorStart - 1;
            while (minor + minorSpan <= minorCount && !freeArea(major, minor, majorSpan, minorSpan))
                ++minor;
            if (minor + minorSpan > minorCount)
                minor = minorCount - minorSpan;
        }
        else
        {
            major = majorStart - 1;
            minor = minorStart - 1;
        }
        mark(major, minor, majorSpan, minorSpan);
        majorStart = major;
        minorStart = minor;
    }
    if (rowFlow)
        rowCount = std::max(rowCount, majorLines);
    else
        columnCount = std::max(columnCount, majorLines);

    auto measureColumn = [&](GridItem const& it)
    {
        Thickness const m = f.MarginsOf(*it.node);
        LayoutConstraints c;
        c.percentBase = pb;
        return it.node->Measure(c).x + m.left + m.right;
    };
    core::Array<float> const columnSizes =
        SizeTracks(columns, st.gridAutoColumns, columnCount, avail.x, columnGap, items, true, measureColumn);
    auto measureRow = [&](GridItem const& it)
    {
        Thickness const m = f.MarginsOf(*it.node);
        float const w = StartSum(columnSizes, it.column, it.columnSpan, columnCount, columnGap);
        LayoutConstraints c;
        c.percentBase = pb;
        c.max = {Unbounded(w) ? kUnbounded : core::Max(w - (m.left + m.right), 0.0f), kUnbounded};
        return it.node->Measure(c).y + m.top + m.bottom;
    };
    core::Array<float> const rowSizes =
        SizeTracks(st.gridTemplateRows, st.gridAutoRows, rowCount, avail.y, rowGap, items, false, measureRow);

    auto total = [](core::Array<float> const& sizes, i32 count, float gap)
    {
        float sum = count >= 2 ? gap * static_cast<float>(count - 1) : 0.0f;
        for (float s : sizes)
            sum += s;
        return sum;
    };
    Float2 const result{total(columnSizes, columnCount, columnGap), total(rowSizes, rowCount, rowGap)};
    if (!f.arranging)
        return result;

    auto offsets = [](core::Array<float> const& sizes, float gap)
    {
        core::Array<float> out;
        out.Resize(sizes.Size(), 0.0f);
        for (u64 i = 1; i < sizes.Size(); ++i)
            out[i] = out[i - 1] + sizes[i - 1] + gap;
        return out;
    };
    core::Array<float> const columnOffsets = offsets(columnSizes, columnGap);
    core::Array<float> const rowOffsets = offsets(rowSizes, rowGap);
    for (GridItem const& it : items)
    {
        LayoutStyle const& cs = it.node->GetLayoutStyle();
        Thickness const m = f.MarginsOf(*it.node);
        float const cellW = StartSum(columnSizes, it.column, it.columnSpan, columnCount, columnGap);
        float const cellH = StartSum(rowSizes, it.row, it.rowSpan, rowCount, rowGap);
        Align const h = cs.justifySelf != Align::Auto ? cs.justifySelf : st.justifyItems;
        Align const v = cs.alignSelf != Align::Auto ? cs.alignSelf : st.alignItems;
        Float2 const area = NonNegative({cellW - (m.left + m.right), cellH - (m.top + m.bottom)});
        Float2 const size = it.node->Measure(CellConstraints(cs, h, v, area, pb));
        u64 const ci = it.column >= 0 && it.column < columnCount ? static_cast<u64>(it.column) : 0;
        u64 const ri = it.row >= 0 && it.row < rowCount ? static_cast<u64>(it.row) : 0;
        float const cx = ci < columnOffsets.Size() ? columnOffsets[ci] : 0.0f;
        float const ry = ri < rowOffsets.Size() ? rowOffsets[ri] : 0.0f;
        ArrangeAt(*it.node,
                  {f.origin.x + m.left + cx + AlignOffset(h, area.x, size.x), f.origin.y + m.top + ry + AlignOffset(v, area.y, size.y)},
                  size);
    }
    return result;
}

Float2 RunFlowWithin(Flow& f)
{
    switch (f.style->display)
    {
    case Display::Flex:
        return Flex(f);
    case Display::Grid:
        return Grid(f);
    case Display::Stack:
        return Stack(f);
    case Display::Dock:
        return DockFlow(f);
    default:
        return {0.0f, 0.0f};
    }
}

Float2 RunFlow(Flow& f)
{
    ScaleHint const outer = t_scaleHint;
    t_scaleHint = ScaleHint{f.node, RootScale(*f.node)};
    Float2 const result = RunFlowWithin(f);
    t_scaleHint = outer;
    return result;
}

constinit thread_local u32 t_layoutRuns [[gnu::tls_model("initial-exec")]] = 0;

} // namespace

// ---- Measure ----

core::Float2 Node::MeasureContent(core::Float2 available)
{
    if (m_children.Size() == 0)
        return {0.0f, 0.0f};
    Flow f;
    f.node = this;
    f.style = &m_layoutStyle;
    f.available = available;
    return RunFlow(f);
}

namespace
{

// MeasureContentOnGrid, inlined where a measure asks for it.
[[gnu::always_inline]] inline Float2 ContentOnGrid(Node& node, Float2 available)
{
    Float2 const m = node.MeasureContent(available);
    float const s = RootScale(node);
    return {OnGrid(m.x, s), OnGrid(m.y, s)};
}

} // namespace

core::Float2 Node::MeasureContentOnGrid(core::Float2 available)
{
    return ContentOnGrid(*this, available);
}

// Out of line everywhere: inlined, its callers save more around it than
// the call costs.
[[gnu::noinline]] core::Float2 Node::Measure(LayoutConstraints const& c)
{
    // One look through the cache: an entry asked as now answers; failing
    // one, the first that differs only in the height's base is kept for the
    // second answer below.
    u8 sameButBase = kNoEntry;
    for (u8 i = 0; i < m_measureCacheCount; ++i)
    {
        LayoutConstraints const& k = m_measureCache[i].constraints;
        if (SameButHeightBase(k, c))
        {
            if (k.percentBase.y == c.percentBase.y)
            {
                // Padding read after the measure resolves against the base
                // this answer was worked out under, not the last one asked.
                if (c.percentBase.x >= 0.0f)
                    m_percentBaseWidth = c.percentBase.x;
                return m_measureCache[i].size;
            }
            if (sameButBase == kNoEntry)
                sameButBase = i;
        }
    }
    // The height's base reaches the measure only through these three
    // lengths: without a relative one, a measure under another height base
    // answers for this one. The width's base must match, as the padding and
    // the record of it follow it.
    if (sameButBase != kNoEntry && c.percentBase.x >= 0.0f && !RelativeToBase(m_layoutStyle.height.unit) &&
        !RelativeToBase(m_layoutStyle.minHeight.unit) && !RelativeToBase(m_layoutStyle.maxHeight.unit))
    {
        m_percentBaseWidth = c.percentBase.x;
        return m_measureCache[sameButBase].size;
    }
    return LayoutAccess::MeasureAfresh(*this, c);
}

// Out of Measure, which answers from its cache without saving a register,
// and comes here as its last step.
namespace
{

// The measure's answer kept in the node's cache.
[[gnu::always_inline]] inline void Remember(Node::MeasureEntry* cache, u8& count, u8& next, LayoutConstraints const& c,
                                            Float2 result)
{
    Node::MeasureEntry* entry;
    if (count < 4)
        entry = &cache[count++];
    else
    {
        entry = &cache[next];
        next = static_cast<u8>((next + 1) % 4);
    }
    entry->constraints = c;
    entry->size = result;
}

} // namespace

core::Float2 LayoutAccess::MeasureAfresh(Node& node, LayoutConstraints const& c)
{
    if (c.percentBase.x >= 0.0f)
        node.m_percentBaseWidth = c.percentBase.x;
    LayoutStyle const& st = node.m_layoutStyle;
    if (!(st.display != Display::None && st.width.unit == LayoutUnit::Auto && st.height.unit == LayoutUnit::Auto &&
          st.minWidth.unit == LayoutUnit::Auto && st.minHeight.unit == LayoutUnit::Auto &&
          st.maxWidth.unit == LayoutUnit::None && st.maxHeight.unit == LayoutUnit::None && !(st.aspectRatio > 0.0f)))
        return MeasureStyled(node, c);
    // No size, limit or ratio of its own: the content within the
    // constraints, as MeasureStyled with nothing resolved. Apart from it,
    // this common case saves and restores few registers.
    Float2 result;
    {
        Float2 const chrome = ChromeSums(node);
        float const availW = core::Min(kUnbounded, c.max.x);
        float const availH = core::Min(kUnbounded, c.max.y);
        Float2 const content{Unbounded(availW) ? kUnbounded : core::Max(availW - chrome.x, 0.0f),
                             Unbounded(availH) ? kUnbounded : core::Max(availH - chrome.y, 0.0f)};
        Float2 const m = ContentOnGrid(node, content);
        auto clamp = [](bool fixed, float v, float cmin, float cmax)
        {
            if (fixed)
                return cmin;
            float r = core::Min(v, kUnbounded);
            if (v < 0.0f)
                r = 0.0f;
            r = core::Min(r, cmax);
            return core::Max(r, cmin);
        };
        result = {clamp(c.fixedWidth, chrome.x + m.x, c.min.x, c.max.x),
                  clamp(c.fixedHeight, chrome.y + m.y, c.min.y, c.max.y)};
    }
    Remember(node.m_measureCache, node.m_measureCacheCount, node.m_measureCacheNext, c, result);
    return result;
}

core::Float2 LayoutAccess::MeasureStyled(Node& node, LayoutConstraints const& c)
{
    Float2 result{0.0f, 0.0f};
    LayoutStyle const& st = node.m_layoutStyle;
    if (st.display != Display::None)
    {
        Float2 const chrome = ChromeSums(node);
        Float2 const add = st.boxSizing == BoxSizing::ContentBox ? chrome : Float2(0.0f, 0.0f);
        core::Optional<float> const ow = ResolveLength(st.width, c.percentBase.x);
        core::Optional<float> const oh = ResolveLength(st.height, c.percentBase.y);
        bool hasW = ow.HasValue(), hasH = oh.HasValue();
        float w = hasW ? ow.Value() + add.x : 0.0f;
        float h = hasH ? oh.Value() + add.y : 0.0f;
        if (st.aspectRatio > 0.0f)
        {
            if (hasH && !hasW)
            {
                w = core::Max(h - add.y, 0.0f) * st.aspectRatio + add.x;
                hasW = true;
            }
            else if (hasW && !hasH)
            {
                h = add.y + core::Max(w - add.x, 0.0f) / st.aspectRatio;
                hasH = true;
            }
            else if (!hasW && !hasH && c.fixedWidth)
            {
                h = add.y + core::Max(c.min.x - add.x, 0.0f) / st.aspectRatio;
                hasH = true;
            }
            else if (!hasW && !hasH && c.fixedHeight)
            {
                w = core::Max(c.min.y - add.y, 0.0f) * st.aspectRatio + add.x;
                hasW = true;
            }
        }
        core::Optional<float> const rMinW = ResolveLength(st.minWidth, c.percentBase.x);
        core::Optional<float> const rMinH = ResolveLength(st.minHeight, c.percentBase.y);
        core::Optional<float> const rMaxW = ResolveLength(st.maxWidth, c.percentBase.x);
        core::Optional<float> const rMaxH = ResolveLength(st.maxHeight, c.percentBase.y);
        float const minW = rMinW.HasValue() ? rMinW.Value() + add.x : 0.0f;
        float const minH = rMinH.HasValue() ? rMinH.Value() + add.y : 0.0f;
        float const maxW = core::Max(rMaxW.HasValue() ? rMaxW.Value() + add.x : kUnbounded, minW);
        float const maxH = core::Max(rMaxH.HasValue() ? rMaxH.Value() + add.y : kUnbounded, minH);
        if (!hasW || !hasH)
        {
            float availW = hasW ? w : core::Min(maxW, c.max.x);
            float availH = hasH ? h : core::Min(maxH, c.max.y);
            if (st.width.unit == LayoutUnit::MaxContent)
                availW = kUnbounded;
            else if (st.width.unit == LayoutUnit::MinContent)
                availW = chrome.x;
            if (st.height.unit == LayoutUnit::MaxContent)
                availH = kUnbounded;
            else if (st.height.unit == LayoutUnit::MinContent)
                availH = chrome.y;
            Float2 const content{Unbounded(availW) ? kUnbounded : core::Max(availW - chrome.x, 0.0f),
                                 Unbounded(availH) ? kUnbounded : core::Max(availH - chrome.y, 0.0f)};
            Float2 const m = node.MeasureContentOnGrid(content);
            if (!hasW)
                w = chrome.x + m.x;
            if (!hasH)
                h = chrome.y + m.y;
        }
        auto clamp = [](bool fixed, bool has, float v, float lo, float hi, float cmin, float cmax)
        {
            if (fixed)
                return cmin;
            float r = core::Min(v, hi);
            if (v < lo)
                r = lo;
            if (!has)
                r = core::Min(r, cmax);
            return core::Max(r, cmin);
        };
        result = {clamp(c.fixedWidth, hasW, w, minW, maxW, c.min.x, c.max.x),
                  clamp(c.fixedHeight, hasH, h, minH, maxH, c.min.y, c.max.y)};
    }
    Remember(node.m_measureCache, node.m_measureCacheCount, node.m_measureCacheNext, c, result);
    return result;
}

// ---- Arrange ----

void Node::Arrange(Rect const& r)
{
    float const s = m_parent != nullptr ? m_parent->m_pixelScale : TopPixelScale();
    LayoutAccess::ArrangeSnapped(*this, s, {SnapToPixel(r.x, s), SnapToPixel(r.y, s)},
                                 {SnapToPixel(r.x + r.width, s), SnapToPixel(r.y + r.height, s)});
}

void LayoutAccess::ArrangeSnapped(Node& node, float s, Float2 position, Float2 end)
{
    node.ArrangeSnapped(s, position, end);
}

void Node::ArrangeSnapped(float s, core::Float2 position, core::Float2 end)
{
    m_pixelScale = s;
    m_beingPlaced = true;
    SetPosition(position);
    LayoutAccess::ArrangePlaced(*this, position, end);
}

void LayoutAccess::ArrangePlaced(Node& node, Float2 position, Float2 end)
{
    Float2 const size{core::Max(end.x - position.x, 0.0f), core::Max(end.y - position.y, 0.0f)};
    bool const resized = size.x != node.m_size.x || size.y != node.m_size.y;
    if (resized)
    {
        node.m_size = size;
        ++node.SceneChangeCount();
        node.HandleSizeChange();
    }
    node.m_beingPlaced = false;
    if (node.m_mirrorOnRtl || node.m_mirrored)
        node.RefreshMirror();
    if (!resized && !node.m_layoutDirty)
    {
        if (node.m_layoutDirtyDescendant)
        {
            node.m_layoutDirtyDescendant = false;
            node.m_layoutChangedCount = 0;
            for (u64 i = 0; i < node.m_children.Size(); ++i)
                node.m_children[i]->ArrangeAgain();
        }
        return;
    }
    if (!resized && !node.m_layoutRequested && node.ReusesArrangement())
    {
        // Every child keeps its box: only the changed ones lay out inside it,
        // in the order the flow would have placed them. The run stands for
        // the sizes it worked out; what it knows of a placing is not this
        // one's.
        if (node.m_flexRun != nullptr)
        {
            node.m_flexRun->placementsStale = true;
            node.m_flexRun->firstUnready = 0;
        }
        node.m_layoutDirty = false;
        node.m_layoutDirtyDescendant = false;
        // Flow children first, by order and then index, as the flow places
        // them; then the rest by index.
        struct Changed
        {
            Node* node;
            bool flow;
            i32 order;
            u64 index;
        };
        Changed changed[Node::kListedLayoutChanges];
        u8 const count = node.m_layoutChangedCount;
        for (u8 i = 0; i < count; ++i)
        {
            Node* child = node.m_layoutChanged[i];
            LayoutStyle const& cs = child->m_layoutStyle;
            changed[i] = {child, !child->IsInTopLayer() && cs.position != Position::Absolute, cs.order,
                          node.GetChildIndex(child)};
        }
        node.m_layoutChangedCount = 0;
        // Out of line: inlined here, the sort's paths for long ranges, which
        // four records never take, read as reaching past them.
        [](Changed* first, Changed* last) __attribute__((noinline))
        {
            std::sort(first, last,
                      [](Changed const& a, Changed const& b)
                      {
                          if (a.flow != b.flow)
                              return a.flow;
                          if (a.flow && a.order != b.order)
                              return a.order < b.order;
                          return a.index < b.index;
                      });
        }(changed, changed + count);
        for (u8 i = 0; i < count; ++i)
        {
            Node& child = *changed[i].node;
            if (child.IsDisplayed() && (child.m_layoutDirty || child.m_layoutDirtyDescendant))
                child.ArrangeAgain();
        }
        return;
    }
    static_assert(Node::kListedLayoutChanges == 4);
    t_layoutChanges.node = &node;
    t_layoutChanges.requested = node.m_layoutRequested;
    t_layoutChanges.count = node.m_layoutChangedCount;
    for (u8 i = 0; i < node.m_layoutChangedCount && i < Node::kListedLayoutChanges; ++i)
        t_layoutChanges.listed[i] = node.m_layoutChanged[i];
    node.m_layoutDirty = false;
    node.m_layoutDirtyDescendant = false;
    node.m_layoutRequested = false;
    node.m_arrangementReusable = false;
    node.m_layoutChangedCount = 0;
    node.m_inLayout = true;
    node.OnLayout();
    node.m_inLayout = false;
    if (t_layoutChanges.node == &node)
        t_layoutChanges.node = nullptr;
    if (node.m_children.Size() != 0)
        ++t_layoutRuns;
}

u32* Node::LayoutRunCounter()
{
    return &t_layoutRuns;
}

bool Node::ReusesArrangement()
{
    if (!m_arrangementReusable || m_pixelScale != m_arrangementScale)
        return false;
    // Only types that lay out as the default flow does.
    core::TypeInfo const* const type = &GetType();
    if (type != &Node::StaticType() && type != &SceneRoot::StaticType() && type != &UIWidget::StaticType())
        return false;
    if (m_layoutStyle.display != Display::Flex || IsRightToLeft() != m_arrangementRightToLeft)
        return false;
    // Listed children are still children: removing one asks this node to lay
    // out, which never comes here.
    if (m_layoutChangedCount > kListedLayoutChanges)
        return false;
    bool anyChanged = false;
    for (u8 i = 0; i < m_layoutChangedCount; ++i)
    {
        Node const& child = *m_layoutChanged[i];
        if (!child.m_layoutDirty)
            continue;
        FlexPlacement const& p = child.m_flexPlacement;
        if (p.parent != this || p.serial != m_arrangementSerial || !child.IsDisplayed() || child.IsInTopLayer() ||
            child.m_layoutStyle.position == Position::Absolute)
            return false;
        anyChanged = true;
    }
    if (!anyChanged)
        return false;
    for (u8 i = 0; i < m_layoutChangedCount; ++i)
    {
        Node& child = *m_layoutChanged[i];
        if (!child.m_layoutDirty)
            continue;
        FlexPlacement const p = child.m_flexPlacement;
        if (p.basisMeasured)
        {
            Float2 const size = child.Measure(p.basisConstraints);
            if ((p.row ? size.x : size.y) != p.basis)
                return false;
        }
        if (p.crossMatters)
        {
            Float2 const size = child.Measure(p.finalConstraints);
            if ((p.row ? size.y : size.x) != p.cross)
                return false;
        }
    }
    return true;
}

// ---- Dirty marks ----

void Node::RequestLayout()
{
    EmptyMeasureCache();
    m_treeRequestsSince = m_measureGeneration;
    m_ownRequestAt = m_measureGeneration;
    m_layoutDirty = true;
    m_layoutRequested = true;
    Node* n = this;
    while (n->m_parent != nullptr)
    {
        if (FixesSize(n->m_layoutStyle.width.unit) && FixesSize(n->m_layoutStyle.height.unit))
            break;
        Position const position = n->m_layoutStyle.position;
        Node* const child = n;
        n = n->m_parent;
        n->m_layoutDirty = true;
        n->NoteLayoutChange(child);
        if (position == Position::Absolute)
            break;
        n->EmptyMeasureCache();
        n->m_treeRequestsSince = n->m_measureGeneration;
    }
    Node* below = n;
    Node* p = n->m_parent;
    for (; p != nullptr && !p->m_layoutDirtyDescendant; below = p, p = p->m_parent)
    {
        p->m_layoutDirtyDescendant = true;
        p->NoteLayoutChange(below);
    }
    if (p != nullptr)
        p->NoteLayoutChange(below);
    Invalidate();
}

void Node::NoteLayoutChange(Node* child)
{
    if (m_layoutChangedCount > kListedLayoutChanges)
        return;
    for (u8 i = 0; i < m_layoutChangedCount; ++i)
    {
        if (m_layoutChanged[i] == child)
            return;
    }
    if (m_layoutChangedCount < kListedLayoutChanges)
        m_layoutChanged[m_layoutChangedCount] = child;
    ++m_layoutChangedCount;
}

void Node::RequestLayoutTree()
{
    // Nothing runs between the marks, so their order is free: a node's
    // children are marked together, a few ahead asked for, and only those
    // with children of their own wait on the stack.
    auto const mark = [](Node& n) __attribute__((always_inline))
    {
        n.EmptyMeasureCache();
        n.m_layoutDirty = true;
        n.m_layoutRequested = true;
    };
    constexpr u64 kAhead = 4;
    auto const prefetchChildren = [](Node const& n) __attribute__((always_inline))
    {
        for (u64 i = 0; i < n.m_children.Size() && i < kAhead; ++i)
            LayoutAccess::PrefetchMarked(*n.m_children.Data()[i]);
    };
    core::Array<Node*> stack;
    mark(*this);
    prefetchChildren(*this);
    for (Node* n = this;;)
    {
        core::RefPtr<Node> const* const children = n->m_children.Data();
        u64 const count = n->m_children.Size();
        for (u64 i = 0; i < count; ++i)
        {
            if (i + kAhead < count)
                LayoutAccess::PrefetchMarked(*children[i + kAhead]);
            Node& child = *children[i];
            mark(child);
            if (child.m_children.Size() != 0)
                stack.PushBack(&child);
        }
        if (stack.Size() == 0)
            break;
        n = stack.Back();
        stack.PopBack();
        // The children of the node marked after this one are asked for now.
        if (stack.Size() != 0)
            prefetchChildren(*stack.Back());
    }
    // This node's own mark is of the same request; the ancestors' are not.
    u32 const since = m_treeRequestsSince;
    u32 const own = m_ownRequestAt;
    RequestLayout();
    m_treeRequestsSince = since;
    m_ownRequestAt = own;
}

int Node::UpdateLayout()
{
    u32 const before = t_layoutRuns;
    for (int pass = 0; pass < 8 && (m_layoutDirty || m_layoutDirtyDescendant); ++pass)
    {
        Float2 const size = Measure(LayoutConstraints{});
        Arrange(Rect(m_position.x, m_position.y, size.x, size.y));
    }
    return static_cast<int>(t_layoutRuns - before);
}

// ---- The default container layout ----

void Node::LayoutChildren()
{
    if (m_children.Size() == 0 && m_layoutStyle.display == Display::Flex && !IsScrolling(m_layoutStyle.overflowX) &&
        !IsScrolling(m_layoutStyle.overflowY))
    {
        // A flex of no children that scrolls neither way: what the flow
        // below does for it, without the content box it never reads. The
        // arrangement is not kept as reusable: reuse needs a changed child
        // placed under the new serial, and none is until a flow of children
        // runs, which records the arrangement anew; so the direction, a walk
        // to the root, is not asked.
        if (m_flexRun != nullptr)
            m_flexRun->valid = false;
        ++m_arrangementSerial;
        m_arrangementReusable = false;
        LayoutAccess::SetExtent(*this, {0.0f, 0.0f});
        return;
    }
    LayoutFlowingChildren();
}

[[gnu::noinline]] void Node::LayoutFlowingChildren()
{
    Rect const content = GetContentBounds();
    Flow f;
    f.node = this;
    f.style = &m_layoutStyle;
    f.available = {IsScrolling(m_layoutStyle.overflowX) ? kUnbounded : content.width,
                   IsScrolling(m_layoutStyle.overflowY) ? kUnbounded : content.height};
    f.origin = {content.x, content.y};
    f.arranging = true;
    bool const ownFlow = m_layoutStyle.display == Display::Dock || m_layoutStyle.display == Display::None;
    f.rightToLeft = !ownFlow && IsRightToLeft();
    f.serial = m_arrangementSerial + 1;
    if (m_children.Size() == 0 && m_layoutStyle.display == Display::Flex)
    {
        // A flex of no children places nothing and keeps nothing: what it
        // leaves is its empty extent, known unless mirrored or scrolled
        // sideways.
        if (m_flexRun != nullptr)
            m_flexRun->valid = false;
        f.listed = true;
        f.extentKnown = !f.rightToLeft && !IsScrolling(m_layoutStyle.overflowX);
    }
    else
        RunFlow(f);
    m_arrangementSerial = f.serial;
    m_arrangementReusable = m_layoutStyle.display == Display::Flex && f.reusable;
    m_arrangementRightToLeft = f.rightToLeft;
    m_arrangementScale = m_pixelScale;
    if (f.rightToLeft)
    {
        for (u64 i = 0; i < m_children.Size(); ++i)
        {
            Node& child = *m_children[i];
            if (!child.IsDisplayed() || child.IsInTopLayer() || child.m_layoutStyle.position == Position::Absolute)
                continue;
            child.SetPosition({content.x + (content.x + content.width) - (child.m_position.x + child.m_size.x),
                               child.m_position.y});
        }
    }
    // A flow that listed its children knows whether any is left to place here.
    bool const anyOutOfFlow = !f.listed || f.outOfFlow;
    for (u64 i = 0; anyOutOfFlow && i < m_children.Size(); ++i)
    {
        Node& child = *m_children[i];
        if (!child.IsDisplayed())
            continue;
        if (child.IsInTopLayer())
        {
            child.ArrangeAgain();
            continue;
        }
        LayoutStyle const& cs = child.m_layoutStyle;
        if (cs.position != Position::Absolute)
            continue;
        Thickness const b = child.m_placedByCode ? Thickness{} : GetBorderThickness();
        float const W = core::Max(m_size.x - (b.left + b.right), 0.0f);
        float const H = core::Max(m_size.y - (b.top + b.bottom), 0.0f);
        Thickness const m = child.GetMarginWithin(W);
        core::Optional<float> const L = cs.left.Resolve(W), R = cs.right.Resolve(W);
        core::Optional<float> const T = cs.top.Resolve(H), B = cs.bottom.Resolve(H);
        LayoutConstraints c;
        c.percentBase = {W, H};
        if (cs.width.unit == LayoutUnit::Auto && L.HasValue() && R.HasValue())
        {
            c.min.x = c.max.x = core::Max(W - L.Value() - R.Value() - (m.left + m.right), 0.0f);
            c.fixedWidth = true;
        }
        if (cs.height.unit == LayoutUnit::Auto && T.HasValue() && B.HasValue())
        {
            c.min.y = c.max.y = core::Max(H - T.Value() - B.Value() - (m.top + m.bottom), 0.0f);
            c.fixedHeight = true;
        }
        Float2 const size = child.Measure(c);
        float const x = L.HasValue()   ? L.Value() + b.left + m.left
                        : R.HasValue() ? m_size.x - b.right - R.Value() - size.x - m.right
                                       : content.x + m.left;
        float const y = T.HasValue()   ? T.Value() + b.top + m.top
                        : B.HasValue() ? m_size.y - b.bottom - B.Value() - size.y - m.bottom
                                       : content.y + m.top;
        ArrangeAt(child, {x, y}, size);
    }
    Float2 ext{0.0f, 0.0f};
    float minX = 0.0f;
    float const s = m_pixelScale;
    if (f.extentKnown && !anyOutOfFlow)
        ext = f.extent;
    for (u64 i = 0; !(f.extentKnown && !anyOutOfFlow) && i < m_children.Size(); ++i)
    {
        Node& child = *m_children[i];
        if (!child.IsDisplayed() || child.IsInTopLayer())
            continue;
        LayoutStyle const& cs = child.m_layoutStyle;
        if (cs.position == Position::Relative)
        {
            core::Optional<float> const l = cs.left.Resolve(content.width), r = cs.right.Resolve(content.width);
            core::Optional<float> const t = cs.top.Resolve(content.height), bt = cs.bottom.Resolve(content.height);
            float const dx = l.HasValue() ? l.Value() : r.HasValue() ? -r.Value() : 0.0f;
            float const dy = t.HasValue() ? t.Value() : bt.HasValue() ? -bt.Value() : 0.0f;
            child.SetPosition(child.m_position + Float2(core::Round(dx * s) / s, core::Round(dy * s) / s));
        }
        Thickness const m = MarginWithin(child, content.width);
        ext = {core::Max(ext.x, child.m_position.x + child.m_size.x + m.right - content.x),
               core::Max(ext.y, child.m_position.y + child.m_size.y + m.bottom - content.y)};
        minX = core::Min(minX, child.m_position.x - m.left - content.x);
    }
    if (ScrollsFromRight())
        ext.x = core::Max(content.width, ext.x) - minX;
    LayoutAccess::SetExtent(*this, ext);
}

bool Node::ScrollsFromRight() const
{
    Display const d = m_layoutStyle.display;
    return IsScrolling(m_layoutStyle.overflowX) && d != Display::Dock && d != Display::None && IsRightToLeft();
}

} // namespace foundation::gui
