// The per-frame restyle: walk the tree along its dirty paths, recompute the
// widgets whose computed style can have changed and write it into them.
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Gui/Nodes/FrameStats.h"
#include "Foundation/Gui/Style/StyleAnimation.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Profiler/ScopedProfile.h"

#include <atomic>

namespace foundation::gui
{

namespace
{
// Brings the computed styles of a node tree up to date and writes them into its widgets. ApplyTree
// prepares the sheets and caches, then Visit descends where something is marked, passing down
// whether a whole subtree or only the direct heirs must restyle. For each marked widget ApplyOne
// gets a style from ResolveSettled, starts or stops its transitions and keyframes, writes the
// result and reports whether children are affected. During a pass, widgets that match alike share
// rule matches and computed styles through small caches. Setters can run listeners that change the
// tree or the styles, so nodes are pinned and lookups repeated.
UIWidget* RestyleWidgetOf(Node& node)
{
    if (!core::IsSameOrDerivedFrom(&node.GetType(), UIWidget::StaticType()))
        return nullptr;
    return static_cast<UIWidget*>(&node);
}
} // namespace

// Runs one style pass over the tree under `root`. The one-time steps come first because the walk
// depends on what they learn, and the pass caches are emptied both before and after it.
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
    // Looks through the rules of every sheet, so it comes after dead subtree sheets are dropped
    // and imports expanded.
    if (!m_matchingLearned)
        LearnMatching();
    ClearMatchClasses();
    // Taken and cleared before the walk: if a listener marks everything dirty meanwhile, the mark
    // stays set for the next pass instead of being wiped at the end of this one.
    bool const all = m_allDirty;
    m_allDirty = false;
    // With `all` set every node is restyled anyway, so looking for the viewport's readers would be
    // wasted work.
    if (m_viewportChanged && !all)
        MarkViewportReaders(root);
    m_viewportChanged = false;
    m_textMemo.Clear();
    // A pass started by a listener inside another gives the outer one back its root.
    Node* const outerRoot = m_passRoot;
    m_passRoot = &root;
    // Needs m_passRoot, which it climbs from, and the class stack emptied above, so that at this
    // point only ancestors of the root are counted.
    CountAncestors();
    root.GetRootNode()->NoteStylePass();
    // The walk's setters run listeners that may drop nodes, the root too.
    core::RefPtr<Node> const pin = root.PinWhileLive();
    // While this is set, ResolveSettled may share styles between widgets, ApplyOne passes the text
    // memo on, and changed match inputs lead to a recount of the ancestors.
    m_inPass = true;
    Visit(root, all, false);
    m_inPass = false;
    m_passRoot = outerRoot;
    ClearMatchClasses();
    // The shared cascades hold references to styles and pointers to sheet rules. Neither may be
    // carried into the next pass, where the sheets can be different ones.
    m_sharedCascades.Clear();
    m_nextSharedCascade = 0;
    m_textMemo.Clear();
    if (m_owners.Size() > m_sweepAt)
        SweepGone();
    root.GetRootNode()->OnStylePassEnded();
    if (FrameStats* stats = root.GetFrameStats())
    {
        // Added rather than assigned, so several passes within one frame sum up. An elapsed
        // 2,500,000 adds 2.5 milliseconds.
        stats->styleMs += static_cast<f64>(watch.Elapsed()) / 1000000.0;
        stats->restyled += m_restyleCount;
    }
}

// Fills the ancestor filter from nothing: first the widgets above the pass root, then those the
// walk stands inside. The first group stays for the whole pass, as the walk pops only what it
// pushed itself. The second goes in from outermost to innermost, so later pops take the innermost
// first.
void StyleManager::CountAncestors()
{
    m_filter.Clear();
    // The counter is remembered with the filter, so RecountChangedAncestors can tell whether the
    // filter still describes the widgets.
    m_filterInputs = detail::MatchInputChanges();
    for (Node* up = m_passRoot != nullptr ? m_passRoot->GetParent() : nullptr; up != nullptr; up = up->GetParent())
    {
        if (UIWidget const* widget = StyleSelector::AsWidget(up))
            m_filter.Push(*widget);
    }
    // Each stands for one frame the walk pops; it holds the widget while it does.
    for (ClassedWidget const& entry : m_classStack)
        m_filter.Push(static_cast<UIWidget const&>(*entry.node));
}

// Called before rules are matched. A setter run earlier in the pass may have changed something
// matching reads on an ancestor, and a filter counted before that could wrongly rule out a
// selector.
void StyleManager::RecountChangedAncestors()
{
    if (m_inPass && detail::MatchInputChanges() != m_filterInputs)
        CountAncestors();
}

// Restyles one widget by itself, with the pass switched off so that nothing is shared and no text
// memo is used. The earlier state is put back because a listener may call this from within a
// running pass. Returns what ApplyOne returns.
bool StyleManager::ApplyTo(UIWidget& widget)
{
    bool const previous = m_inPass;
    m_inPass = false;
    core::RefPtr<Node> const pin = widget.PinWhileLive();
    bool const result = ApplyOne(widget);
    m_inPass = previous;
    return result;
}

// `subtree` restyles this node and everything below it. `inherited` restyles this node alone, and
// its children follow only if ApplyOne says they are affected or their own marks ask for it.
void StyleManager::Visit(Node& node, bool subtree, bool inherited)
{
    // Held while visited: what the setters send may remove the node.
    core::RefPtr<Node> const pin = node.PinWhileLive();
    u32 const changed = node.GetChangedStyleStates();
    // Sibling selectors look back at earlier siblings, so a state change here can alter only the
    // ones that come after. They are marked, and the parent's loop reaches them later in the same
    // walk.
    if ((changed & m_siblingStates) != 0)
    {
        if (Node* parent = node.GetParent())
        {
            u64 const index = parent->GetChildIndex(&node);
            // An index of u64(-1) means the parent does not list the node. Adding one would wrap
            // to 0 and mark every child, hence the first condition.
            for (u64 i = index + 1; index != u64(-1) && i < parent->ChildCount(); ++i)
            {
                if (Node* later = parent->GetChildAt(i))
                    later->MarkStyleDirty(true);
            }
        }
    }
    bool const self = subtree || inherited || node.IsStyleDirty();
    bool const below = subtree || node.IsStyleSubtreeDirty() || RestylesBelow(node, changed);
    // A changed order or number of children matters to matching only if some rule reads the
    // structure.
    bool const rearranged = m_readsStructure && node.ChildrenArrangementChanged();
    bool const descend = below || rearranged || node.HasStyleDirtyDescendant();
    bool const motionOnly = node.IsStyleMotionDirty();
    // The marks have been read into locals by now. Clearing them before ApplyOne keeps any mark
    // that a setter makes during it; clearing afterwards would lose that one.
    node.ClearStyleDirty();
    UIWidget* const widget = RestyleWidgetOf(node);
    bool heirs = false;
    if (self)
    {
        if (widget != nullptr)
        {
            // A plain node that is no widget has nothing to apply and leaves `heirs` false.
            heirs = ApplyOne(*widget);
            ++m_restyleCount;
        }
    }
    else if (motionOnly && widget != nullptr)
        ApplyMotion(*widget);
    // The dirty descendants are asked for a second time because ApplyOne's setters may have marked
    // some after `descend` was worked out.
    if (!descend && !heirs && !node.HasStyleDirtyDescendant())
        return;
    // A leaf has no child to match under it.
    if (node.ChildCount() == 0)
        return;
    if (widget != nullptr)
    {
        // Pushed only once it is certain that children will be visited, and popped after them, so
        // the filter holds just the ancestors of the node being matched.
        m_filter.Push(*widget);
        // After the widget's own restyle: its children match against what it is now.
        u32 const matchClass = m_localMatching ? ClassOf(*widget) : kNoMatchClass;
        m_classStack.PushBack(ClassedWidget{widget, matchClass});
    }
    // The count is read anew on each turn, as a child's setters can add or remove siblings.
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        Node* const child = node.GetChildAt(i);
        if (child == nullptr)
            continue;
        // When the children were only rearranged, each restyles itself through the `inherited`
        // argument below. The whole subtree goes along only for a child that HoldsSiblingReads
        // picks out.
        bool childSubtree = below;
        if (!below && rearranged)
            childSubtree = HoldsSiblingReads(*child);
        Visit(*child, childSubtree, heirs || rearranged);
    }
    if (widget != nullptr)
    {
        // Matches the push above, which is why it stands under the same test.
        m_filter.Pop();
        // A pass started by a listener inside this one empties the stack.
        if (!m_classStack.IsEmpty())
            m_classStack.PopBack();
    }
}

namespace
{

// Every grammar but keywords and free text can be interpolated.
bool CoveredByAll(StringView property)
{
    // A name without a row is not covered, so a transition on "all" leaves custom properties
    // alone. "opacity" is a Number and is covered; "font-weight" is Raw and is not.
    StylePropertySpec const* known = detail::FindStyleProperty(property);
    return known != nullptr && known->grammar != StyleGrammar::Keyword && known->grammar != StyleGrammar::Raw;
}

// The last entry that fits wins, whether it names the property or "all": with "opacity, all" the
// second decides, with "all, opacity" the entry for opacity. The pointer leads into `specs` and is
// good only as long as that array stays unchanged.
TransitionSpec const* TransitionFor(Array<TransitionSpec> const& specs, StringView property)
{
    TransitionSpec const* found = nullptr;
    // The property table is only asked when a transition names "all".
    Optional<bool> all;
    for (TransitionSpec const& declared : specs)
    {
        StringView const named = declared.m_property.View();
        if (named == property)
            found = &declared;
        else if (named == StringView(u8"all"))
        {
            // Asked at most once per call, however many entries name "all".
            if (!all)
                all = CoveredByAll(property);
            if (*all)
                found = &declared;
        }
    }
    return found;
}

// The initial value a property starts from or ends at when the other style
// lacks it; empty when it has none that parses.
bool InitialValueOf(StringView property, StyleValue& out)
{
    // An inherited property that is missing takes its parent's value, not the initial one, so the
    // table's text would be the wrong end for a transition.
    StylePropertySpec const* known = detail::FindStyleProperty(property);
    if (known == nullptr || known->inherited)
        return false;
    StringView text = known->initialValue != nullptr ? StringView(known->initialValue) : StringView();
    // The transform row carries no initial text, yet a transition from or to no transform needs an
    // end value; "none" fills in for it.
    if (known->initialValue == nullptr && known->grammar == StyleGrammar::Transforms)
        text = StringView(u8"none");
    if (text.IsEmpty())
        return false;
    // Read with the row's grammar: for opacity "1" becomes the number 1, for width "auto" becomes
    // a text value.
    return ParseStyleValue(known->grammar, text, out);
}

// The entry of `style` named like `property`: a restyle mostly gives a
// widget the same longhands in the same order, so the entry at the same
// position is tried before the lookup. Longhand names are unique in a style.
ResolvedProperty const* SameNameAt(ResolvedStyle const& style, usize at, ResolvedProperty const& property)
{
    Array<ResolvedProperty> const& properties = style.Properties();
    // The key is compared first as it is cheap; the name then settles the case of two names with
    // the same key. A position past the end goes straight to the lookup.
    if (at < properties.Size() && properties[at].nameKey == property.nameKey &&
        properties[at].name.View() == property.name.View())
        return &properties[at];
    return style.Find(property.name.View());
}

} // namespace

// Computes the widget's style, lets transitions and keyframes act on it, writes it and then styles
// the widget's parts. Returns true when the children must restyle too. The old style stays in
// m_resolved until the new one is written, because both the transition starts and the return value
// are worked out against it.
bool StyleManager::ApplyOne(UIWidget& widget)
{
    Claim(widget);
    ComputedStyleRef const* parent = nullptr;
    // Climbs to the nearest ancestor with a computed style, passing over plain nodes that have
    // none. At the top `parent` stays null.
    for (Node* up = widget.GetParent(); up != nullptr && parent == nullptr; up = up->GetParent())
        parent = m_resolved.FindRef(up);
    Array<StyleSheet const*> const sheets = SubtreeSheetsOver(widget);
    // Held here: the setters below may drop the widget's cache entry.
    ComputedStyleRef const computed = ResolveSettled(widget, sheets, parent);
    ResolvedStyle const& style = computed->style;
    // Copied before anything is written, to compare with the text style the widget ends up with.
    UINode::TextStyle const oldText = widget.GetTextStyle();
    StyleApplyContext const context = ApplyContextFor(widget, style);

    core::RefPtr<StyleAnimation> anim;
    if (core::RefPtr<StyleAnimation>* entry = m_styleAnimations.Find(&widget))
    {
        // A finished animation is forgotten here, so that `ensure` makes a new one if this restyle
        // needs it.
        if ((*entry)->IsDone())
            m_styleAnimations.Remove(&widget);
        else
            anim = *entry;
    }
    bool created = false;
    // Makes the animation on first need, since many restyles start nothing. It gives false for a
    // widget without an action manager, which then gets its new style at once.
    auto ensure = [&]() -> bool {
        if (!anim && widget.GetActionManager() != nullptr)
        {
            anim = core::MakeRef<StyleAnimation>(widget.MemoryAllocator(), widget);
            anim->SetTargetStyle(style, context);
            created = true;
        }
        return static_cast<bool>(anim);
    };

    ComputedStyleRef const* const oldRef = m_resolved.FindRef(&widget);
    SharedComputedStyle const* const old = oldRef != nullptr ? oldRef->Get() : nullptr;
    bool const entering = widget.TakeEntranceStart();
    // The same shared style again changes no property: nothing can start.
    if (!entering && old != nullptr && old != computed.Get())
    {
        // Held by `computed` through the loop; the start values run through
        // one variable, as running transitions and initial values write it.
        Array<SharedComputedStyle::TransitionStart> const& starts = computed->StartsFrom(*old);
        // Most pairs start nothing: the variable is made only for a start.
        Optional<StyleValue> held;
        if (!starts.IsEmpty())
            held = StyleValue();
        for (SharedComputedStyle::TransitionStart const& start : starts)
        {
            StyleValue& from = *held;
            StringView const name = start.name.View();
            // A start without a given value is a property the old style lacked. It begins at the
            // initial value, or is left out when there is none to use.
            if (start.fromGiven)
                from = start.from;
            else if (!InitialValueOf(name, from))
                continue;
            // Lets a transition already under way supply the value shown now. An opacity turned
            // back at 0.4 then sets out from 0.4 and does not jump to the old end value first.
            if (anim)
                anim->TrackValue(name, from);
            if (ensure())
                anim->StartTransition(name, from, start.to, *start.declared);
        }
    }

    // Without a name there is no list to compose: the other seven are not read.
    StringView const animationName = style.GetLonghand(u8"animation-name", StringView());
    Array<AnimationSpec> const animations =
        animationName.IsEmpty()
            ? Array<AnimationSpec>()
            : ComposeAnimations(animationName, style.GetLonghand(u8"animation-duration", StringView()),
                                style.GetLonghand(u8"animation-timing-function", StringView()),
                                style.GetLonghand(u8"animation-delay", StringView()),
                                style.GetLonghand(u8"animation-iteration-count", StringView()),
                                style.GetLonghand(u8"animation-direction", StringView()),
                                style.GetLonghand(u8"animation-fill-mode", StringView()),
                                style.GetLonghand(u8"animation-play-state", StringView()));
    // The names of the keyframes already started on this widget, kept between restyles so that an
    // ordinary restyle does not start them over.
    Array<String>* running = m_keyframeNames.Find(&widget);
    if (running == nullptr && !animations.IsEmpty())
    {
        m_keyframeNames.InsertOrAssign(&widget, Array<String>());
        // Looked up again because the insertion does not hand back the stored array.
        running = m_keyframeNames.Find(&widget);
    }
    if (running != nullptr)
    {
        // The index moves on only past a name that is kept. After a removal the next name has slid
        // into the same position.
        for (usize i = 0; i < running->Size();)
        {
            bool carried = false;
            for (AnimationSpec const& declared : animations)
                carried = carried || declared.m_name.View() == (*running)[i].View();
            if (carried)
            {
                ++i;
                continue;
            }
            if (anim)
                anim->StopKeyframes((*running)[i].View());
            running->RemoveAt(i);
        }
        for (AnimationSpec const& declared : animations)
        {
            bool started = false;
            for (String const& name : *running)
                started = started || name.View() == declared.m_name.View();
            // An animation already running is only paused or resumed here. A play state of 1 means
            // paused.
            if (started && anim)
                anim->SetPaused(declared.m_name.View(), declared.m_playState == 1);
            if (started)
                continue;
            Keyframes const* keyframes = FindKeyframes(sheets, declared.m_name.View());
            // The name is not recorded when no keyframes are found or no animation can run, so the
            // next restyle tries again.
            if (keyframes == nullptr || !ensure())
                continue;
            // An animation left from an earlier restyle still has that one's style as its target,
            // so the new one is set before the keyframes start.
            anim->SetTargetStyle(style, context);
            anim->StartKeyframes(declared, *keyframes);
            running->PushBack(declared.m_name);
        }
    }

    if (anim && anim->TrackCount() > 0)
    {
        anim->SetTargetStyle(style, context);
        if (created)
        {
            // Recorded before it is run, so a restyle set off by running it would find this
            // animation and not make a second.
            m_styleAnimations.InsertOrAssign(&widget, anim);
            widget.RunAction(core::RefPtr<Action>(anim.Get()));
        }
        else
            anim->ApplyNow();
    }
    else if (anim)
    {
        // No track is left, so the animation writes the new style one last time and is dropped.
        // Clearing `anim` afterwards lets the motion check below see that nothing runs.
        anim->SetTargetStyle(style, context);
        anim->ApplyNow();
        anim->Stop();
        m_styleAnimations.Remove(&widget);
        anim = core::RefPtr<StyleAnimation>();
    }
    else if (widget.HasMotion())
    {
        // The motion is laid over a copy, since the computed style may be shared with other
        // widgets. The copy is written without the text memo and serial, as it is no longer the
        // style that serial stands for.
        ResolvedStyle shown = style;
        StyleInterpolationContext interpolation;
        interpolation.lengths = context.lengths;
        interpolation.boxSize = widget.GetSize();
        OverlayMotion(widget, shown, &interpolation);
        ApplyStyle(widget, shown, context.resources, context.fonts, context.lengths);
    }
    else if (m_inPass)
        ApplyStyle(widget, style, context.resources, context.fonts, context.lengths, &m_textMemo, computed->Serial());
    else
        ApplyStyle(widget, style, context.resources, context.fonts, context.lengths);

    // Reported only when no running animation is left that has an end to wait for.
    if (widget.WatchesMotion() && !(anim && !anim->IsDone() && anim->WaitsForEnd()))
        widget.MotionSettled();

    // Stays true on the first restyle, when there is no previous style, and when custom properties
    // differ, since descendants may read those. Otherwise the children follow only if the text
    // style changed. The previous style is looked up anew, as the setters above may have dropped
    // it.
    bool result = true;
    if (ResolvedStyle const* previous = m_resolved.Find(&widget))
    {
        if (SameCustomProperties(*previous, style))
            result = !(oldText == widget.GetTextStyle());
    }
    m_resolved.InsertOrAssign(&widget, computed);

    // Parts resolve with the widget's new style as their parent; they are
    // neither cached nor animated.
    Array<String> parts;
    widget.CollectStyleParts(parts);
    if (widget.IsScrollContainer())
    {
        // A scroll container's bars are styled as parts even though the widget does not list them
        // itself.
        parts.PushBack(String(u8"scrollbar"));
        parts.PushBack(String(u8"scrollbar-thumb"));
    }
    for (String const& part : parts)
    {
        // Repeated for each part because applying the one before may have run code that changed an
        // ancestor or the cache. `own` is fetched anew for the same reason and can be null.
        RecountChangedAncestors();
        ResolvedStyle const* own = m_resolved.Find(&widget);
        ResolvedStyle partStyle = ResolveFor(widget, sheets, part.View(), own, widget.GetPartStates(part.View()));
        ApplyPartStyle(widget, part.View(), partStyle, context.resources, context.lengths);
    }
    return result;
}

namespace
{
// fetch_add returns the old count, so the first style gets serial 1 and 0 is not handed out at the
// start. Relaxed order is enough, as only the numbers have to differ.
std::atomic<u64> g_computedStyleSerials{0};
} // namespace

// Every object gets its own serial, even when two hold equal styles, so a serial names one object
// and not its contents.
SharedComputedStyle::SharedComputedStyle(ResolvedStyle resolved)
    : style(std::move(resolved)), m_serial(g_computedStyleSerials.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

// Lists the transitions to start when a widget goes from `before` to this style. The list for the
// last `before` is kept, so widgets making the same change share it. The reference holds until the
// next call with a different style.
Array<SharedComputedStyle::TransitionStart> const& SharedComputedStyle::StartsFrom(SharedComputedStyle const& before) const
{
    if (m_startsFrom == before.Serial())
        return m_starts;
    m_starts.Clear();
    // Noted before the early return, so that an empty answer is remembered as well.
    m_startsFrom = before.Serial();
    Array<TransitionSpec> const& specs = Transitions();
    if (specs.IsEmpty())
        return m_starts;
    ResolvedStyle const& old = before.style;
    // The properties this style gives, then the ones only the old one had.
    Array<ResolvedProperty> const& properties = style.Properties();
    for (usize at = 0; at < properties.Size(); ++at)
    {
        ResolvedProperty const& property = properties[at];
        StringView const name = property.name.View();
        if (ResolvedStyle::IsCustomProperty(name) || property.value.kind == StyleValueKind::None)
            continue;
        TransitionSpec const* declared = TransitionFor(specs, name);
        // Written as a negation so that NaN is turned away along with zero and negative durations.
        if (declared == nullptr || !(declared->m_duration > 0.0f))
            continue;
        ResolvedProperty const* const was = SameNameAt(old, at, property);
        TransitionStart start;
        if (was != nullptr && was->value.kind != StyleValueKind::None)
        {
            // Texts are compared, not values. Equal text means nothing changed; "0.5" against
            // "0.50" still counts as a change.
            if (was->text.View() == property.text.View())
                continue;
            start.fromGiven = true;
            start.from = was->value;
        }
        else
        {
            // The old style had the property, but its text gave no value. The same text now is
            // still no change.
            if (was != nullptr && was->text.View() == property.text.View())
                continue;
            // The property is new to the style. Giving it its initial text, such as "1" for
            // opacity, changes nothing and starts nothing. Otherwise `from` is left for ApplyOne
            // to fill with the initial value.
            StylePropertySpec const* row = detail::FindStyleProperty(name);
            if (row == nullptr || (row->initialValue != nullptr && StringView(row->initialValue) == property.text.View()))
                continue;
        }
        start.name = String(name);
        start.to = property.value;
        start.declared = declared;
        m_starts.PushBack(std::move(start));
    }
    // The second half covers properties that have gone. They run from the old value to the initial
    // one: dropping an opacity of 0.3 gives a start from 0.3 to 1.
    Array<ResolvedProperty> const& gone = old.Properties();
    for (usize at = 0; at < gone.Size(); ++at)
    {
        ResolvedProperty const& property = gone[at];
        StringView const name = property.name.View();
        if (ResolvedStyle::IsCustomProperty(name) || property.value.kind == StyleValueKind::None)
            continue;
        if (ResolvedProperty const* const now = SameNameAt(style, at, property);
            now != nullptr && now->value.kind != StyleValueKind::None)
            continue;
        TransitionStart start;
        // Without a usable initial value there is no end to run to. An inherited property such as
        // color therefore starts nothing when its declaration goes.
        if (!InitialValueOf(name, start.to))
            continue;
        TransitionSpec const* declared = TransitionFor(specs, name);
        if (declared == nullptr || !(declared->m_duration > 0.0f))
            continue;
        start.name = String(name);
        start.fromGiven = true;
        start.from = property.value;
        start.declared = declared;
        m_starts.PushBack(std::move(start));
    }
    return m_starts;
}

// Composed on first use and then kept. The `declared` pointers in the starts lead into this array,
// so it must not be rebuilt while they are in use.
Array<TransitionSpec> const& SharedComputedStyle::Transitions() const
{
    // The style never changes, so neither does what its four texts compose to.
    if (!m_transitionsComposed)
    {
        m_transitions = ComposeTransitions(style.GetLonghand(u8"transition-property", StringView()),
                                           style.GetLonghand(u8"transition-duration", StringView()),
                                           style.GetLonghand(u8"transition-timing-function", StringView()),
                                           style.GetLonghand(u8"transition-delay", StringView()));
        m_transitionsComposed = true;
    }
    return m_transitions;
}

// Gives the widget's computed style with its keywords settled against the parent. Within a pass it
// first tries to reuse matched rules, then a whole style another widget already got from the same
// rules and an equal parent. Outside a pass, or with inline declarations that belong to one
// widget, it resolves afresh and shares nothing.
ComputedStyleRef StyleManager::ResolveSettled(UIWidget const& widget, Array<StyleSheet const*> const& sheets,
                                              ComputedStyleRef const* parentRef)
{
    ResolvedStyle const* const parent = parentRef != nullptr ? &(*parentRef)->style : nullptr;
    RecountChangedAncestors();
    // Outside a pass a listener may be mid-way through changing a sheet.
    if (!m_inPass || !widget.GetInlineStyle().IsEmpty())
    {
        ResolvedStyle style = ResolveFor(widget, sheets, StringView(), parent, 0);
        style.SettleKeywords(parent);
        return core::MakeRef<SharedComputedStyle>(core::DefaultAllocator(), std::move(style));
    }
    m_matchScratch.Clear();
    // Either way the matches end up in m_matchScratch: copied from a kept entry, or collected now
    // and kept for the next widget that matches alike.
    if (!m_localMatching || !FindMatches(widget, sheets))
    {
        Collect(widget, sheets, StringView(), 0, &m_filter, m_matchScratch);
        if (m_localMatching)
            KeepMatches(widget, sheets);
    }
    // Compares rule by rule in order. The sheet order counts too, because the same rule from a
    // sheet at another level can win or lose differently.
    auto const sameMatches = [this](Array<StyleRuleMatch> const& kept) {
        if (kept.Size() != m_matchScratch.Size())
            return false;
        for (usize i = 0; i < kept.Size(); ++i)
        {
            if (kept[i].rule != m_matchScratch[i].rule || kept[i].sheetOrder != m_matchScratch[i].sheetOrder)
                return false;
        }
        return true;
    };
    for (SharedCascade const& shared : m_sharedCascades)
    {
        // A style made without a parent must not serve a widget that has one, nor the other way
        // round.
        if (static_cast<bool>(shared.parent) != (parent != nullptr) || !sameMatches(shared.matches))
            continue;
        // The same parent object is the same parent; another one may still be equal.
        if (parent != nullptr && shared.parent.Get() != parentRef->Get() &&
            !ResolvedStyle::SameCascadeParent(shared.parent->style, *parent))
            continue;
        return shared.style;
    }
    // Cascade works on a copy, as the scratch list is stored below as the key of this entry.
    Array<StyleRuleMatch> matches = m_matchScratch;
    ResolvedStyle style = StyleSheet::Cascade(matches, parent, core::Span<InlineStyleDeclaration const>());
    style.SettleKeywords(parent);
    ComputedStyleRef made = core::MakeRef<SharedComputedStyle>(core::DefaultAllocator(), std::move(style));
    if (m_sharedCascades.Size() < kSharedCascades)
        m_sharedCascades.EmplaceBack();
    SharedCascade& kept = m_sharedCascades[m_nextSharedCascade];
    // The slots are filled in turn, 0, 1 and so on; once all are in use, the oldest is
    // overwritten.
    m_nextSharedCascade = (m_nextSharedCascade + 1) % kSharedCascades;
    kept.matches = m_matchScratch;
    // Holding the parent keeps its address from being used for another style, which the pointer
    // comparison above depends on.
    kept.parent = parentRef != nullptr ? *parentRef : ComputedStyleRef();
    kept.style = made;
    return made;
}

// ---- Matching once for widgets that match alike ----

namespace
{

// True when a selector reads something MatchIdentity does not record: attributes, languages or a
// position among siblings. Selectors nested within a compound are searched the same way.
bool ReadsBeyondIdentity(StyleSelector const& selector)
{
    for (usize i = 0; i < selector.RuleCount(); ++i)
    {
        StyleSelectorRule const& compound = selector.RuleAt(i);
        if (!compound.GetAttributes().IsEmpty() || !compound.GetLanguages().IsEmpty() || compound.ReadsPosition())
            return true;
        bool nested = false;
        compound.ForEachNestedSelector([&nested](StyleSelector const& inner) {
            // The visit does not stop early, so a true result is carried along and the recursion
            // skipped for the rest.
            nested = nested || ReadsBeyondIdentity(inner);
        });
        if (nested)
            return true;
    }
    return false;
}

// One such rule is enough, since a reused list of matches would have to be right for every rule in
// the sheet.
bool SheetReadsBeyondIdentity(StyleSheet const& sheet)
{
    for (StyleRule const& rule : sheet.Rules())
    {
        if (ReadsBeyondIdentity(rule.Selector()))
            return true;
    }
    return false;
}

} // namespace

// Decides whether matches may be reused at all. Two widgets with equal identity can still have
// different siblings, attributes or positions, so a single rule in any sheet that reads those
// turns reuse off for all.
void StyleManager::LearnMatching()
{
    bool beyond = SheetReadsBeyondIdentity(m_userAgentSheet) || SheetReadsBeyondIdentity(m_styleSheet);
    bool siblings = false;
    auto const readsSiblings = [&siblings](StyleSheet const& sheet) {
        for (StyleRule const& rule : sheet.Rules())
            siblings = siblings || rule.Selector().ReadsSiblings();
    };
    readsSiblings(m_userAgentSheet);
    readsSiblings(m_styleSheet);
    for (SubtreeSheet const& entry : m_subtreeSheets)
    {
        beyond = beyond || SheetReadsBeyondIdentity(entry.sheet);
        readsSiblings(entry.sheet);
    }
    m_localMatching = !beyond && !siblings;
    m_matchingLearned = true;
}

// Packs the states into one number so they compare in one step. A hovered, enabled widget with
// children inside another widget gives 1 + 32 + 1024 + 2048 = 3105. Each state needs a bit of its
// own, and a newly matched state must be added, or widgets that differ in it would share rules.
u32 StyleManager::MatchFlags(UIWidget const& widget)
{
    // Every state the pseudo-classes read, whether the widget has children
    // (:empty) and whether a widget holds it (:root).
    return u32(widget.IsHovered()) | u32(widget.IsPressed()) << 1 | u32(widget.IsFocused()) << 2 |
           u32(widget.IsFocusWithin()) << 3 | u32(widget.IsFocusVisible()) << 4 | u32(widget.IsEnabled()) << 5 |
           u32(widget.IsDropTarget()) << 6 | u32(widget.IsDragSource()) << 7 | u32(widget.IsLeaving()) << 8 |
           u32(widget.IsEntering()) << 9 | u32(widget.ChildCount() != 0) << 10 |
           u32(StyleSelector::AsWidget(widget.GetParent()) != nullptr) << 11;
}

// Numbers are compared before strings, so most of the cost falls only on close candidates. Every
// field that KeepIdentity stores has to be checked here.
bool StyleManager::SameIdentity(MatchIdentity const& kept, UIWidget const& widget, u64 parentClass,
                                u64 parentSerial, u32 flags)
{
    if (kept.parentClass != parentClass || kept.parentSerial != parentSerial || kept.flags != flags ||
        kept.forced != widget.GetForcedStyleStates() || kept.own != widget.GetWidgetStates() ||
        kept.tag.View() != widget.GetTag() || kept.id.View() != widget.GetId())
        return false;
    core::Span<String const> const classes = widget.Classes();
    if (kept.classes.Size() != classes.Size())
        return false;
    // The order counts: "a b" and "b a" are taken as different, which costs a second matching but
    // cannot give a wrong result.
    for (usize i = 0; i < classes.Size(); ++i)
    {
        if (kept.classes[i].View() != classes[i].View())
            return false;
    }
    return true;
}

// Copies the strings, so a kept identity does not depend on the widget it came from, which may be
// gone before the pass ends.
void StyleManager::KeepIdentity(MatchIdentity& kept, UIWidget const& widget, u64 parentClass, u64 parentSerial,
                                u32 flags)
{
    kept.parentClass = parentClass;
    kept.parentSerial = parentSerial;
    kept.flags = flags;
    kept.forced = widget.GetForcedStyleStates();
    kept.own = widget.GetWidgetStates();
    kept.tag = String(widget.GetTag());
    kept.id = String(widget.GetId());
    // Copied into the room the last kept classes left.
    kept.classes.Clear();
    for (String const& name : widget.Classes())
        kept.classes.PushBack(name);
}

// Describes the parent by its match class if it has one and by its serial if not. With a class,
// widgets under different but alike parents can share; with a serial, only children of the same
// parent can.
void StyleManager::ParentKeyOf(UIWidget const& widget, u64& parentClass, u64& parentSerial) const
{
    Node const* const parent = widget.GetParent();
    parentClass = 0;
    parentSerial = parent != nullptr ? parent->Serial() : 0;
    // The class belongs to the innermost widget of the walk, so it counts only if that widget is
    // the direct parent. Below a plain node the serial is used.
    if (!m_classStack.IsEmpty() && m_classStack.Back().node == parent &&
        m_classStack.Back().matchClass != kNoMatchClass)
    {
        // One is added so that class 0 differs from having no class. Class 0 gives the pair 1 and
        // 0, a parent with serial 57 gives 0 and 57, and no parent gives 0 and 0.
        parentClass = u64(m_classStack.Back().matchClass) + 1;
        parentSerial = 0;
    }
}

// Drops what was learned about matching once anything it reads has changed, as a listener can do
// in the middle of a pass.
void StyleManager::CheckMatchInputs()
{
    u64 const now = detail::MatchInputChanges();
    if (now == m_matchInputs)
        return;
    m_matchInputs = now;
    m_matchEntries.Clear();
    m_nextMatchEntry = 0;
    m_matchClasses.Clear();
    // The class numbers on the stack are indices into the list just emptied. Left in place, they
    // would soon point at unrelated identities.
    for (ClassedWidget& entry : m_classStack)
        entry.matchClass = kNoMatchClass;
}

// Unlike CheckMatchInputs this empties the stack as well, so it belongs before and after a walk.
// The counter is taken over so that the next check starts from the present state.
void StyleManager::ClearMatchClasses()
{
    m_matchEntries.Clear();
    m_nextMatchEntry = 0;
    m_matchClasses.Clear();
    m_classStack.Clear();
    m_matchInputs = detail::MatchInputChanges();
}

// The class number is the index of an equal identity, which is added when none is found. As an
// identity includes the parent's class, equal numbers mean that the ancestors match alike too.
u32 StyleManager::ClassOf(UIWidget const& widget)
{
    CheckMatchInputs();
    u64 parentClass = 0;
    u64 parentSerial = 0;
    ParentKeyOf(widget, parentClass, parentSerial);
    u32 const flags = MatchFlags(widget);
    for (usize i = 0; i < m_matchClasses.Size(); ++i)
    {
        if (SameIdentity(m_matchClasses[i], widget, parentClass, parentSerial, flags))
            return static_cast<u32>(i);
    }
    // With the list full the widget gets no class, and its children fall back on its serial: less
    // is shared, but the result is the same.
    if (m_matchClasses.Size() >= kMatchClasses)
        return kNoMatchClass;
    KeepIdentity(m_matchClasses.EmplaceBack(), widget, parentClass, parentSerial, flags);
    return static_cast<u32>(m_matchClasses.Size() - 1);
}

// Looks for a widget already matched with the same identity and the same sheets, and copies its
// rules into m_matchScratch. On a miss the scratch list is left as it was.
bool StyleManager::FindMatches(UIWidget const& widget, Array<StyleSheet const*> const& sheets)
{
    CheckMatchInputs();
    u64 parentClass = 0;
    u64 parentSerial = 0;
    ParentKeyOf(widget, parentClass, parentSerial);
    u32 const flags = MatchFlags(widget);
    for (MatchEntry const& entry : m_matchEntries)
    {
        if (entry.sheets.Size() != sheets.Size() ||
            !SameIdentity(entry.identity, widget, parentClass, parentSerial, flags))
            continue;
        bool sameSheets = true;
        // The sheets must be the same objects in the same order, since the kept matches point to
        // their rules and carry their order.
        for (usize i = 0; i < sheets.Size() && sameSheets; ++i)
            sameSheets = entry.sheets[i] == sheets[i];
        if (!sameSheets)
            continue;
        m_matchScratch = entry.matches;
        return true;
    }
    return false;
}

void StyleManager::KeepMatches(UIWidget const& widget, Array<StyleSheet const*> const& sheets)
{
    // Collect runs no listener; inputs that changed before it were seen by FindMatches.
    u64 parentClass = 0;
    u64 parentSerial = 0;
    ParentKeyOf(widget, parentClass, parentSerial);
    if (m_matchEntries.Size() < kMatchEntries)
        m_matchEntries.EmplaceBack();
    MatchEntry& kept = m_matchEntries[m_nextMatchEntry];
    // Entries are replaced in turn, oldest first, as with the shared cascades.
    m_nextMatchEntry = (m_nextMatchEntry + 1) % kMatchEntries;
    KeepIdentity(kept.identity, widget, parentClass, parentSerial, MatchFlags(widget));
    kept.sheets = sheets;
    kept.matches = m_matchScratch;
}

// Shows changed motion without working out the style again, from the running animation or the
// cached style. If neither can be used, ApplyOne does the full restyle.
void StyleManager::ApplyMotion(UIWidget& widget)
{
    // A widget not yet claimed goes through ApplyOne, whose first step claims it.
    if (!IsOwn(widget))
    {
        ApplyOne(widget);
        return;
    }
    if (core::RefPtr<StyleAnimation>* entry = m_styleAnimations.Find(&widget); entry != nullptr && !(*entry)->IsDone())
    {
        // Holds its own reference, as the setters run by ApplyNow may remove the entry from the
        // table.
        core::RefPtr<StyleAnimation> const anim = *entry;
        anim->ApplyNow();
        return;
    }
    ResolvedStyle const* const cached = m_resolved.Find(&widget);
    if (cached == nullptr)
    {
        ApplyOne(widget);
        return;
    }
    // The cache must keep the style without motion: it is the parent for descendants and the
    // starting point for the next transition.
    ResolvedStyle copy = *cached;
    StyleApplyContext const context = ApplyContextFor(widget, copy);
    StyleInterpolationContext interpolation;
    interpolation.lengths = context.lengths;
    interpolation.boxSize = widget.GetSize();
    OverlayMotion(widget, copy, &interpolation);
    ApplyStyle(widget, copy, context.resources, context.fonts, context.lengths);
}

} // namespace foundation::gui
