// The style manager's sheets, settings and per-widget caches, the helpers
// the restyle pass resolves with, and what it learns from the sheets about
// which states and positions styles read.
#include "Foundation/Gui/Style/StyleAnimation.h"
#include "Foundation/Gui/Style/StyleManager.h"

#include <cmath>

namespace foundation::gui
{

namespace
{
// Compares with plain ==, so a context with a NaN width or height differs even from itself and
// SetMediaContext never takes its early return for it.
bool SameStyleMedia(MediaContext const& a, MediaContext const& b)
{
    return a.width == b.width && a.height == b.height && a.resolution == b.resolution &&
           a.darkScheme == b.darkScheme && a.contrast == b.contrast && a.reducedMotion == b.reducedMotion &&
           a.inputKind == b.inputKind;
}

bool IsSiblingCombinator(Combinator combinator)
{
    return combinator == Combinator::NextSibling || combinator == Combinator::SubsequentSibling;
}


// Reports each compound of the selector, nested selectors first, that sits
// above a position or sibling read: a candidate whose sibling chain is
// followed by a descendant or child combinator.
template <class F>
void ForEachSiblingReadAbove(StyleSelector const& selector, F&& report)
{
    // Worked through for ".a + .b .c": .a is a candidate because the next compound joins it as a
    // sibling, and the scan to the right passes .b and stops at the descendant step to .c, so .a
    // is reported. .b is reported for the same step, while .c has nothing after it. For ".a + .b"
    // alone nothing is reported, since no deeper widget depends on the sibling read.
    usize const count = selector.RuleCount();
    for (usize h = 0; h < count; ++h)
    {
        StyleSelectorRule const& compound = selector.RuleAt(h);
        bool nestedReads = false;
        compound.ForEachNestedSelector([&](StyleSelector const& nested) {
            ForEachSiblingReadAbove(nested, report);
            nestedReads = nestedReads || nested.ReadsSiblings();
        });
        bool const candidate = compound.ReadsPosition() || nestedReads ||
                               (h > 0 && IsSiblingCombinator(compound.GetCombinator())) ||
                               (h + 1 < count && IsSiblingCombinator(selector.RuleAt(h + 1).GetCombinator()));
        if (!candidate)
            continue;
        for (usize k = h + 1; k < count; ++k)
        {
            if (!IsSiblingCombinator(selector.RuleAt(k).GetCombinator()))
            {
                // The first combinator that leads downwards settles it; the break keeps a compound
                // from being reported once for each later one.
                report(compound);
                break;
            }
        }
    }
}
} // namespace

StyleManager::StyleManager() = default;

StyleManager::StyleManager(StyleSheet sheet) : m_styleSheet(std::move(sheet)) {}

StyleManager::~StyleManager() = default;

void StyleManager::ClearStyleCache()
{
    // Drops the resolved styles only. Owners, running animations and keyframe names stay, unlike
    // in Clear.
    m_resolved = ComputedStyleMap();
}

void StyleManager::SetStyleSheet(StyleSheet sheet)
{
    m_styleSheet = std::move(sheet);
    ClearStyleCache();
    m_allDirty = true;
    // m_mediaQueries points into the rules of the sheets, so swapping a sheet has to clear this
    // flag; SetMediaContext then learns the relations anew before it follows those pointers.
    m_relationsLearned = false;
    ForgetSheetMatches();
    m_fontFacesLoaded = false;
    m_importsExpanded = false;
}

void StyleManager::SetUserAgentSheet(StyleSheet sheet)
{
    m_userAgentSheet = std::move(sheet);
    ClearStyleCache();
    m_allDirty = true;
    m_relationsLearned = false;
    ForgetSheetMatches();
    m_fontFacesLoaded = false;
    m_importsExpanded = false;
}

void StyleManager::ForgetSheetMatches()
{
    // Each call that sets, replaces or removes a sheet comes through here. The kept matches and
    // shared cascades go together with their next-entry counters, so filling starts again from the
    // first entry.
    m_matchingLearned = false;
    // A listener inside a pass may change a sheet: what the pass kept names
    // the rules it had, and the new ones may read what no kept match tells apart.
    m_localMatching = false;
    m_matchEntries.Clear();
    m_nextMatchEntry = 0;
    m_sharedCascades.Clear();
    m_nextSharedCascade = 0;
}

Node* StyleManager::RootOf(SubtreeSheet const& entry)
{
    // Returns null once the root is gone or its table is closed. The slot and generation are
    // looked up afresh on each call, so the entry never keeps a pointer to a node that may have
    // been destroyed.
    ElementTable const* const table = entry.root.table;
    if (table == nullptr || table->IsClosed())
        return nullptr;
    return table->Resolve(entry.root.slot, entry.root.generation);
}

bool StyleManager::SetSubtreeSheet(Node& root, StyleSheet sheet)
{
    // The reference is taken before the old sheet is removed: a root without an element table gets
    // false back and nothing has changed.
    Node::ElementRef const reference = root.TakeElementRef();
    if (reference.table == nullptr)
        return false;
    // Removing first keeps at most one sheet per root, which RemoveSubtreeSheet relies on when it
    // stops at the first hit.
    RemoveSubtreeSheet(root);
    m_subtreeSheets.PushBack(SubtreeSheet{reference, std::move(sheet)});
    root.MarkStyleDirty(true);
    m_relationsLearned = false;
    ForgetSheetMatches();
    return true;
}

void StyleManager::RemoveSubtreeSheet(Node& root)
{
    for (usize i = 0; i < m_subtreeSheets.Size(); ++i)
    {
        if (RootOf(m_subtreeSheets[i]) == &root)
        {
            m_subtreeSheets.RemoveAt(i);
            root.MarkStyleDirty(true);
            m_relationsLearned = false;
            ForgetSheetMatches();
            return;
        }
    }
}

void StyleManager::DropDeadSubtreeSheets()
{
    // A sheet whose root died can never apply again; the game GUI sets one
    // on every document root that names a sheet, so keeping them would grow
    // without end.
    usize i = 0;
    bool dropped = false;
    while (i < m_subtreeSheets.Size())
    {
        if (RootOf(m_subtreeSheets[i]) == nullptr)
        {
            // The index stays put after a removal, because the entry now at i has not been looked
            // at yet. With live, dead, live the second entry goes, and i = 1 is tested again
            // before the loop ends at size 2.
            m_subtreeSheets.RemoveAt(i);
            dropped = true;
        }
        else
            ++i;
    }
    if (dropped)
    {
        m_relationsLearned = false;
        m_matchingLearned = false;
    }
}

void StyleManager::SetMediaContext(MediaContext const& context)
{
    // The steps below look for the cheapest answer that is still right: no restyle for an equal
    // context, a full one where the effect can't be narrowed down, and otherwise a full one only
    // if some media query changes its result.
    if (SameStyleMedia(context, m_media))
        return;
    MediaContext const old = m_media;
    m_media = context;
    if (std::isnan(context.width) || std::isnan(context.height) || context.resolution != old.resolution ||
        context.darkScheme != old.darkScheme || context.contrast != old.contrast ||
        context.reducedMotion != old.reducedMotion)
    {
        m_allDirty = true;
        return;
    }
    // The comparison further down knows only the queries of rules the sheets hold at this moment,
    // so it isn't relied on until the imports have been expanded.
    if (!m_importsExpanded)
    {
        m_allDirty = true;
        return;
    }
    // Must come before m_usesViewportUnits and m_mediaQueries are read, as both are stale or empty
    // until the relations are learned.
    if (!m_relationsLearned)
        LearnRelations();
    bool const sized = context.width != old.width || context.height != old.height;
    if (sized && m_usesViewportUnits)
    {
        m_allDirty = true;
        return;
    }
    // Compares results, not sizes: for a query with a minimum width of 600, going from 700 to 800
    // changes nothing, while going from 700 to 500 flips it and restyles everything.
    for (MediaQuery const* query : m_mediaQueries)
    {
        if (query->Evaluate(old) != query->Evaluate(context))
        {
            m_allDirty = true;
            return;
        }
    }
    // Reached only when no sheet value was found to use viewport units, which leaves inline
    // declarations as possible readers. The flag is or-ed in so that a later change of input kind
    // alone can't erase a size change still waiting.
    m_viewportChanged = m_viewportChanged || sized;
}

void StyleManager::SetRootFontSize(f32 size)
{
    // NaN differs from every number, itself included, so a NaN size on either side marks
    // everything dirty even when it is set twice.
    if (size != m_rootFontSize || std::isnan(size) || std::isnan(m_rootFontSize))
        m_allDirty = true;
    m_rootFontSize = size;
}

void StyleManager::SetResourceProvider(IResourceProvider* resources)
{
    if (resources == m_resources)
        return;
    m_allDirty = true;
    // Imports are expanded again because the new provider may answer differently from the one they
    // were expanded with.
    m_importsExpanded = false;
    m_resources = resources;
}

void StyleManager::SetFontService(fonts::IFontService* fonts)
{
    if (fonts == m_fonts)
        return;
    m_allDirty = true;
    m_fontFacesLoaded = false;
    m_fonts = fonts;
}

void StyleManager::SetFontFaceLoader(core::Function<bool(StringView, StringView)> loader)
{
    if (&loader != &m_fontFaceLoader)
        m_fontFaceLoader = std::move(loader);
    // There is no early return as in the two setters above: setting a loader makes the font faces
    // load again and restyles everything, even if it does the same work as the last one.
    m_fontFacesLoaded = false;
    m_allDirty = true;
}

ResolvedStyle const* StyleManager::CachedStyle(Node const& node) const
{
    // What an earlier node at the same address left is not this node's.
    if (!IsOwn(node))
        return nullptr;
    return m_resolved.Find(const_cast<Node*>(&node));
}

// ---- Per-widget caches ----

void StyleManager::Claim(Node& node)
{
    // The maps are keyed by address, and a new node can be created where an old one lived. The
    // serial tells them apart: on a mismatch everything kept for the old node is dropped before
    // the new one is entered.
    if (Owner const* owner = m_owners.Find(&node); owner != nullptr && owner->serial != node.Serial())
        Forget(&node);
    if (m_owners.Find(&node) != nullptr)
        return;
    Node::ElementRef const reference = node.TakeElementRef();
    Owner owner;
    owner.serial = node.Serial();
    // The owner shares ownership of the table, so SweepGone can still ask it about the slot after
    // the node itself is gone.
    owner.table = core::RefPtr<ElementTable>(reference.table);
    owner.slot = reference.slot;
    owner.generation = reference.generation;
    m_owners.InsertOrAssign(&node, std::move(owner));
}

bool StyleManager::IsOwn(Node const& node) const
{
    Owner const* const owner = m_owners.Find(const_cast<Node*>(&node));
    // A node without an owner entry counts as its own; only an entry with another serial proves
    // that the cached data belongs to an earlier node.
    return owner == nullptr || owner->serial == node.Serial();
}

void StyleManager::Forget(Node* node)
{
    m_resolved.Remove(node);
    m_owners.Remove(node);
    m_styleAnimations.Remove(node);
    m_keyframeNames.Remove(node);
}

void StyleManager::SweepGone()
{
    Array<Node*> gone;
    for (auto const& entry : m_owners)
    {
        Owner const& owner = entry.value;
        // Without a table there is no way to ask whether the node still lives, so such an entry
        // stays until Claim meets another serial at its address or Clear empties the maps.
        if (!owner.table)
            continue;
        // The key is compared as an address and never dereferenced, since the node behind it may
        // already be destroyed.
        if (owner.table->IsClosed() || owner.table->Resolve(owner.slot, owner.generation) != entry.key)
            gone.PushBack(entry.key);
    }
    // Removal waits until the walk is over, because Forget changes m_owners, the map being
    // iterated.
    for (Node* node : gone)
        Forget(node);
    u64 const twice = 2 * static_cast<u64>(m_owners.Size());
    // The next threshold is twice what survived, but at least 256: 100 owners give 256 and 300
    // give 600. Sweeps thus grow rarer as the map grows.
    m_sweepAt = twice > 256 ? twice : 256;
    DropDeadSubtreeSheets();
}

void StyleManager::Clear()
{
    m_resolved = ComputedStyleMap();
    m_owners = core::HashMap<Node*, Owner>();
    m_styleAnimations = core::HashMap<Node*, core::RefPtr<StyleAnimation>>();
    m_keyframeNames = core::HashMap<Node*, Array<String>>();
}

StyleAnimation* StyleManager::AnimationOf(Node const& node) const
{
    core::RefPtr<StyleAnimation> const* found = m_styleAnimations.Find(const_cast<Node*>(&node));
    // A finished animation may still sit in the map; callers get null for it just as for a node
    // that has none.
    return found != nullptr && !(*found)->IsDone() ? found->Get() : nullptr;
}

// ---- Resolution helpers ----

Array<StyleSheet const*> StyleManager::SubtreeSheetsOver(Node const& node) const
{
    Array<StyleSheet const*> sheets;
    if (m_subtreeSheets.IsEmpty())
        return sheets;
    for (Node const* level = &node; level != nullptr; level = level->GetParent())
    {
        for (SubtreeSheet const& entry : m_subtreeSheets)
        {
            if (RootOf(entry) == level)
                sheets.PushBack(&entry.sheet);
        }
    }
    // The walk goes from the node outwards, so the nearest root's sheet comes first; the swap puts
    // the outermost first. Collect numbers origins by this order and FindKeyframes reads it from
    // the back. The pointers lead into m_subtreeSheets and hold only until that list changes.
    for (usize a = 0, b = sheets.Size(); a + 1 < b; ++a, --b)
        std::swap(sheets[a], sheets[b - 1]);
    return sheets;
}

StyleSheet const* StyleManager::SheetAt(u32 origin, Array<StyleSheet const*> const& sheets) const
{
    if (origin == 0)
        return &m_userAgentSheet;
    if (origin == 1)
        return &m_styleSheet;
    // Undoes the numbering of Collect: 0 is the user agent sheet, 1 the main sheet, and 2 stands
    // for sheets[0]. The origin must come from a Collect call with the same array, as the index
    // isn't checked.
    return sheets[origin - 2];
}

ResolvedStyle StyleManager::ResolveFor(UIWidget const& widget, Array<StyleSheet const*> const& sheets, StringView part,
                                       ResolvedStyle const* parent, u32 partStates) const
{
    Array<StyleRuleMatch> matches;
    // A filter that lacks the names of the widget's ancestors would rule out selectors that do
    // match, so m_filter is passed on only inside a pass.
    Collect(widget, sheets, part, partStates, m_inPass ? &m_filter : nullptr, matches);
    // Inline declarations belong to the widget itself; for a named part an empty span goes into
    // the cascade instead.
    core::Span<InlineStyleDeclaration const> const inlineStyle =
        part.IsEmpty() ? widget.GetInlineStyle() : core::Span<InlineStyleDeclaration const>();
    return StyleSheet::Cascade(matches, parent, inlineStyle);
}

void StyleManager::Collect(UIWidget const& widget, Array<StyleSheet const*> const& sheets, StringView part,
                           u32 partStates, AncestorFilter const* filter, Array<StyleRuleMatch>& out) const
{
    m_userAgentSheet.CollectMatches(widget, m_media, true, part, 0, out, partStates, filter);
    m_styleSheet.CollectMatches(widget, m_media, true, part, 1, out, partStates, filter);
    for (usize i = 0; i < sheets.Size(); ++i)
        sheets[i]->CollectMatches(widget, m_media, true, part, static_cast<u32>(2 + i), out, partStates, filter);
}

Keyframes const* StyleManager::FindKeyframes(Array<StyleSheet const*> const& sheets, StringView name) const
{
    // Searches in the opposite order to the origins, so keyframes from the sheet of the nearest
    // subtree root hide those of the same name further out, and the user agent sheet comes last.
    for (usize i = sheets.Size(); i > 0; --i)
    {
        if (Keyframes const* found = sheets[i - 1]->FindKeyframes(name))
            return found;
    }
    if (Keyframes const* found = m_styleSheet.FindKeyframes(name))
        return found;
    return m_userAgentSheet.FindKeyframes(name);
}

StyleApplyContext StyleManager::ApplyContextFor(UIWidget const& widget, ResolvedStyle const& style) const
{
    StyleApplyContext context;
    context.resources = m_resources;
    context.fonts = m_fonts;
    context.lengths.rootFontSize = m_rootFontSize;
    context.lengths.viewportWidth = m_media.width;
    context.lengths.viewportHeight = m_media.height;
    // The base is the parent's text size if the parent is a UINode with a size above zero, and the
    // root font size otherwise.
    f32 base = m_rootFontSize;
    Node const* const parent = widget.GetParent();
    if (parent != nullptr && core::IsSameOrDerivedFrom(&parent->GetType(), UINode::StaticType()))
    {
        f32 const size = static_cast<UINode const*>(parent)->GetTextStyle().Size;
        if (size > 0.0f)
            base = size;
    }
    context.lengths.fontSize = base;
    StringView const text = style.GetLonghand(u8"font-size", StringView());
    if (!text.IsEmpty())
    {
        if (Optional<LengthValue> const length = ParseLengthValue(text))
        {
            LengthContext relative = context.lengths;
            relative.fontSize = base;
            // font-size itself is relative to the parent, every other length to the result. With a
            // parent size of 20, a font-size of 1.5em gives 30, and 2em of padding then means 60.
            // If the text is missing or doesn't parse, the base set above stays.
            context.lengths.fontSize = ResolveLengthValue(*length, relative, base);
        }
    }
    return context;
}

// ---- Learned relations ----

bool StyleManager::ReadsViewport(StringView text)
{
    for (usize k = 2; k < text.Size(); ++k)
    {
        char8_t const unit = text[k];
        char8_t const before = text[k - 2];
        // A digit or dot must stand before the unit, so "50vw" counts but "--vw" doesn't. What
        // follows isn't checked; a hit too many costs only extra restyling.
        if (text[k - 1] == u8'v' && (unit == u8'w' || unit == u8'h') &&
            ((before >= u8'0' && before <= u8'9') || before == u8'.'))
            return true;
    }
    return false;
}

void StyleManager::LearnRelations()
{
    // LearnFrom only adds to these members, so all of them are reset before the sheets are gone
    // through.
    m_ancestorStates = 0;
    m_siblingStates = 0;
    m_looseAncestorStates = 0;
    m_readsStructure = false;
    m_usesViewportUnits = false;
    m_structuralIdentities.Clear();
    m_ancestorStateReads.Clear();
    m_mediaQueries.Clear();
    LearnFrom(m_userAgentSheet);
    LearnFrom(m_styleSheet);
    for (SubtreeSheet const& entry : m_subtreeSheets)
        LearnFrom(entry.sheet);
    m_relationsLearned = true;
}

void StyleManager::LearnFrom(StyleSheet const& sheet)
{
    for (StyleRule const& rule : sheet.Rules())
    {
        if (rule.Media().FeatureCount() > 0)
            m_mediaQueries.PushBack(&rule.Media());
        for (usize i = 0; i < rule.PropertyCount() && !m_usesViewportUnits; ++i)
            m_usesViewportUnits = ReadsViewport(rule.Properties()[i].value);
        StyleSelector const& selector = rule.Selector();
        // The subject's own states are left out here: a change of those concerns the widget
        // itself, not others around it.
        selector.CollectRelationStates(m_ancestorStates, m_siblingStates, false, false);
        m_readsStructure = m_readsStructure || selector.ReadsSiblings();
        ForEachSiblingReadAbove(selector, [this](StyleSelectorRule const& compound) {
            m_structuralIdentities.PushBack(compound.IdentityCopy());
        });
        usize const count = selector.RuleCount();
        for (usize i = 0; i < count; ++i)
        {
            StyleSelectorRule const& compound = selector.RuleAt(i);
            u32 nestedStates = 0;
            compound.ForEachNestedSelector([&nestedStates](StyleSelector const& nested) {
                u32 a = 0;
                u32 s = 0;
                nested.CollectRelationStates(a, s, true, false);
                nestedStates |= a | s;
            });
            // The copies in m_ancestorStateReads carry no nested selectors, so a state read inside
            // one can't be narrowed to certain widgets and is kept as a bare mask. Subjects end up
            // here as well, which does no harm, since RestylesBelow tests m_ancestorStates first.
            if (nestedStates != 0)
                m_looseAncestorStates |= nestedStates | StyleSelector::AllDynamic(compound);
            if (i + 1 < count)
            {
                Combinator const next = selector.RuleAt(i + 1).GetCombinator();
                u32 const own = compound.GetPseudoClasses() & StyleState::DynamicMask;
                // For ".card:hover .title" this records the identity .card with the hover bit. In
                // ".card:hover + .title" the state acts sideways, so it is left to
                // m_siblingStates.
                if ((next == Combinator::Descendant || next == Combinator::Child) && own != 0)
                    m_ancestorStateReads.PushBack(AncestorStateRead{compound.IdentityCopy(), own});
            }
        }
    }
}

bool StyleManager::RestylesBelow(Node const& node, u32 changed) const
{
    // With ".card:hover .title" as the only rule, a hover change on a .card returns true and one
    // on a .menu returns false, so the widgets below the menu are spared.
    if ((changed & m_ancestorStates) == 0)
        return false;
    if ((changed & m_looseAncestorStates) != 0)
        return true;
    UIWidget const* const widget = StyleSelector::AsWidget(&node);
    // A node that isn't a widget can't be tested against an identity, so the answer is the careful
    // one.
    if (widget == nullptr)
        return true;
    for (AncestorStateRead const& read : m_ancestorStateReads)
    {
        if ((read.states & changed) != 0 && read.identity.MatchesIdentity(*widget))
            return true;
    }
    return false;
}

bool StyleManager::HoldsSiblingReads(Node const& node) const
{
    UIWidget const* const widget = StyleSelector::AsWidget(&node);
    // The same caution as in RestylesBelow, except that with no recorded identity there is nothing
    // to miss.
    if (widget == nullptr)
        return !m_structuralIdentities.IsEmpty();
    for (StyleSelectorRule const& identity : m_structuralIdentities)
    {
        if (identity.MatchesIdentity(*widget))
            return true;
    }
    return false;
}

void StyleManager::MarkViewportReaders(Node& node)
{
    if (core::IsSameOrDerivedFrom(&node.GetType(), UINode::StaticType()))
    {
        // Only inline values are looked at. Viewport units in a sheet set m_usesViewportUnits, and
        // then SetMediaContext has already marked everything dirty.
        for (InlineStyleDeclaration const& declaration : static_cast<UINode&>(node).GetInlineStyle())
        {
            if (ReadsViewport(declaration.Value))
            {
                node.MarkStyleDirty(false);
                break;
            }
        }
    }
    // The walk goes on through nodes that aren't UINodes and through those just marked, as any
    // descendant can have declarations of its own.
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        if (Node* child = node.GetChildAt(i))
            MarkViewportReaders(*child);
    }
}

} // namespace foundation::gui
