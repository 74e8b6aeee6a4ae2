// The per-frame restyle: walk the tree along its dirty paths, recompute the
// widgets whose computed style can have changed and write it into them.
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Gui/FrameStats.h"
#include "Foundation/Gui/StyleManager.h"
#include "Foundation/Profiler/ScopedProfile.h"

namespace foundation::gui
{

namespace
{
UIWidget* RestyleWidgetOf(Node& node)
{
    if (!core::IsSameOrDerivedFrom(&node.GetType(), UIWidget::StaticType()))
        return nullptr;
    return static_cast<UIWidget*>(&node);
}
} // namespace

// Settles sheets, relations, imports and font faces before the walk, which needs them to match
// selectors.
void StyleManager::ApplyTree(Node& root)
{
    profiler::ScopedProfile const profile("GUI.Style");
    core::Stopwatch const watch = core::Stopwatch::StartNew();
    m_restyleCount = 0;
    DropDeadSubtreeSheets();
    if (!m_relationsLearned)
        LearnRelations();
    if (!m_importsExpanded)
        ExpandImports();
    if (!m_fontFacesLoaded)
        LoadFontFaces();
    // Taken and cleared before the walk, so a full restyle requested during it stays set for the
    // next pass.
    bool const all = m_allDirty;
    m_allDirty = false;
    if (m_viewportChanged && !all)
        MarkViewportReaders(root);
    m_viewportChanged = false;
    m_filter.Clear();
    // Visit pushes only widgets from root down, so those above root enter the ancestor filter
    // here; without them, selectors that name them could be ruled out.
    for (Node* up = root.GetParent(); up != nullptr; up = up->GetParent())
    {
        if (UIWidget const* widget = StyleSelector::AsWidget(up))
            m_filter.Push(*widget);
    }
    root.GetRootNode()->NoteStylePass();
    // The walk's setters run listeners that may drop nodes, the root too.
    core::RefPtr<Node> const pin = root.PinWhileLive();
    m_inPass = true;
    Visit(root, all, false);
    m_inPass = false;
    if (m_owners.Size() > m_sweepAt)
        SweepGone();
    root.GetRootNode()->OnStylePassEnded();
    if (FrameStats* stats = root.GetFrameStats())
    {
        stats->styleMs += static_cast<f64>(watch.Elapsed()) / 1000000.0;
        stats->restyled += m_restyleCount;
    }
}

// Styles one widget without walking its children. m_inPass is saved and put back, so a call made
// during a pass leaves that pass marked as running.
bool StyleManager::ApplyTo(UIWidget& widget)
{
    bool const previous = m_inPass;
    m_inPass = false;
    core::RefPtr<Node> const pin = widget.PinWhileLive();
    bool const result = ApplyOne(widget);
    m_inPass = previous;
    return result;
}

// With subtree set, the node and all below it are restyled. With inherited set, the node is
// restyled, and its children follow if ApplyOne reports a change they can inherit.
void StyleManager::Visit(Node& node, bool subtree, bool inherited)
{
    // Held while visited: what the setters send may remove the node.
    core::RefPtr<Node> const pin = node.PinWhileLive();
    u32 const changed = node.GetChangedStyleStates();
    if ((changed & m_siblingStates) != 0)
    {
        if (Node* parent = node.GetParent())
        {
            // Sibling combinators look backwards, so a changed state matters to later siblings,
            // which the parent's loop reaches after this node. An index of u64(-1) means the node
            // was not found; without that test, index + 1 would wrap to 0 and the marking would
            // start at the first child.
            u64 const index = parent->GetChildIndex(&node);
            for (u64 i = index + 1; index != u64(-1) && i < parent->ChildCount(); ++i)
            {
                if (Node* later = parent->GetChildAt(i))
                    later->MarkStyleDirty(true);
            }
        }
    }
    bool const self = subtree || inherited || node.IsStyleDirty();
    bool const below = subtree || node.IsStyleSubtreeDirty() || RestylesBelow(node, changed);
    bool const rearranged = m_readsStructure && node.ChildrenArrangementChanged();
    bool const descend = below || rearranged || node.HasStyleDirtyDescendant();
    bool const motionOnly = node.IsStyleMotionDirty();
    // Cleared after the flags are read and before any setter runs, so marks made by the setters
    // survive.
    node.ClearStyleDirty();
    UIWidget* const widget = RestyleWidgetOf(node);
    bool heirs = false;
    if (self)
    {
        if (widget != nullptr)
        {
            heirs = ApplyOne(*widget);
            ++m_restyleCount;
        }
    }
    else if (motionOnly && widget != nullptr)
        ApplyMotion(*widget);
    // The descendant flag is asked again, since styling this node may have marked something below
    // it.
    if (!descend && !heirs && !node.HasStyleDirtyDescendant())
        return;
    // Pushed after the node's own styling, so the filter holds only its ancestors while it is
    // matched.
    if (widget != nullptr)
        m_filter.Push(*widget);
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        Node* const child = node.GetChildAt(i);
        if (child == nullptr)
            continue;
        // After a rearrangement each child is restyled, but its whole subtree only where
        // HoldsSiblingReads asks for it.
        bool childSubtree = below;
        if (!below && rearranged)
            childSubtree = HoldsSiblingReads(*child);
        Visit(*child, childSubtree, heirs || rearranged);
    }
    if (widget != nullptr)
        m_filter.Pop();
}

// Returns false only if a style was already cached, its custom properties are unchanged and the
// text style stayed equal; the children then have nothing new to inherit. A first styling returns
// true.
bool StyleManager::ApplyOne(UIWidget& widget)
{
    Claim(widget);
    ResolvedStyle const* parent = nullptr;
    for (Node* up = widget.GetParent(); up != nullptr && parent == nullptr; up = up->GetParent())
        parent = m_resolved.Find(up);
    Array<StyleSheet const*> const sheets = SubtreeSheetsOver(widget);
    ResolvedStyle style = ResolveFor(widget, sheets, StringView(), parent, 0);
    style.SettleKeywords(parent);
    UINode::TextStyle const oldText = widget.GetTextStyle();
    StyleApplyContext const context = ApplyContextFor(widget, style);
    // Transitions, keyframe animations, motion overlays and part styles join
    // with the style animation; until then every widget is styled as one
    // that reaches no action manager.
    ApplyStyle(widget, style, context.resources, context.fonts, context.lengths);
    bool result = true;
    if (ResolvedStyle const* old = m_resolved.Find(&widget))
    {
        if (SameCustomProperties(*old, style))
            result = !(oldText == widget.GetTextStyle());
    }
    m_resolved.InsertOrAssign(&widget, std::move(style));

    // Parts resolve with the widget's new style as their parent; they are
    // neither cached nor animated.
    Array<String> parts;
    widget.CollectStyleParts(parts);
    if (widget.IsScrollContainer())
    {
        parts.PushBack(String(u8"scrollbar"));
        parts.PushBack(String(u8"scrollbar-thumb"));
    }
    for (String const& part : parts)
    {
        ResolvedStyle const* own = m_resolved.Find(&widget);
        ResolvedStyle partStyle = ResolveFor(widget, sheets, part.View(), own, widget.GetPartStates(part.View()));
        ApplyPartStyle(widget, part.View(), partStyle, context.resources, context.lengths);
    }
    return result;
}

// Writes the cached style again without matching selectors; a widget that fails IsOwn or has no
// cached style is resolved in full.
void StyleManager::ApplyMotion(UIWidget& widget)
{
    if (!IsOwn(widget))
    {
        ApplyOne(widget);
        return;
    }
    ResolvedStyle const* const cached = m_resolved.Find(&widget);
    if (cached == nullptr)
    {
        ApplyOne(widget);
        return;
    }
    // A copy, because listeners run by the setters could change m_resolved while the style is
    // being applied.
    ResolvedStyle const copy = *cached;
    StyleApplyContext const context = ApplyContextFor(widget, copy);
    ApplyStyle(widget, copy, context.resources, context.fonts, context.lengths);
}

} // namespace foundation::gui
