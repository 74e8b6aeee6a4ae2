#pragma once
// The restyler of GUI node trees: the sheets that apply to a tree, the media
// context and root font size they are evaluated under, the computed style
// each widget got last, and what the sheets say about which states and
// positions other widgets' styles read, so a frame restyles only what can
// have changed.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Style/MediaQuery.h"
#include "Foundation/Gui/Style/StyleSheet.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::fonts
{
class IFontService;
}

namespace foundation::gui
{

class IResourceProvider;
class StyleAnimation;

// What applying a computed style needs beside the style.
struct StyleApplyContext
{
    IResourceProvider* resources = nullptr;
    fonts::IFontService* fonts = nullptr;
    LengthContext lengths;
};

namespace detail
{
// Text styles a pass worked out, each for one shared computed style (by its
// serial) and every other input the working-out reads; a widget whose
// inputs equal an entry's is given the entry's result. Results that asked
// the font service are not kept.
struct TextStyleMemo
{
    struct Entry
    {
        u64 serial = 0;
        StyleSlotSet pins;
        fonts::IFontService* fonts = nullptr;
        LengthContext lengths;
        bool hasParent = false;
        UINode::TextStyle start;
        UINode::TextStyle unstyled;
        UINode::TextStyle parent;
        UINode::TextStyle result;
    };
    static constexpr usize kEntries = 4;
    Entry entries[kEntries];
    usize next = 0;

    // Boxes likewise, for a node size; boxes that asked for resources are not kept.
    struct Box
    {
        u64 serial = 0;
        core::Float2 size;
        IResourceProvider* resources = nullptr;
        LengthContext lengths;
        NodeBox box;
    };
    Box boxes[kEntries];
    usize nextBox = 0;

    void Clear()
    {
        for (Entry& entry : entries)
            entry.serial = 0;
        for (Box& entry : boxes)
            entry.serial = 0;
        next = 0;
        nextBox = 0;
    }
};
} // namespace detail

// Writes a computed style into a node's state through its setters; pinned
// slots are left alone and what the style does not set falls back to the
// node's unstyled values.
void ApplyStyle(UINode& node, ResolvedStyle const& style, IResourceProvider* resources, fonts::IFontService* fonts,
                LengthContext const& lengths);
// The same for a shared computed style's own entries, `serial` its serial:
// the text style may come from `memo`.
void ApplyStyle(UINode& node, ResolvedStyle const& style, IResourceProvider* resources, fonts::IFontService* fonts,
                LengthContext const& lengths, detail::TextStyleMemo* memo, u64 serial);

namespace detail
{

// ChangedLayoutSlots(style, style).IsEmpty(): no compared number is NaN.
bool IsSelfEqualLayout(LayoutStyle const& style);

// The value paired with a keyword in two parallel tables; empty when the
// text names none of them.
template <class T, usize N>
Optional<T> KeywordNamed(StringView text, char8_t const* const (&names)[N], T const (&values)[N])
{
    for (usize i = 0; i < N; ++i)
    {
        if (text == StringView(names[i]))
            return values[i];
    }
    return Optional<T>();
}

// Grid templates, placements and aspect ratios; empty when not accepted.
Optional<LayoutLength> TrackLength(StringView text, LengthContext const& lengths);
Optional<f32> Fraction(StringView text);
Optional<GridTrack> ParseTrack(StringView text, LengthContext const& lengths);
// At most 1,000 tracks; autoFill, when given, receives the auto-fill group.
Optional<Array<GridTrack>> ParseGridTracks(StringView text, LengthContext const& lengths, GridAutoRepeat* autoFill);
Optional<GridPlacement> ParseGridPlacement(StringView text);
// 0 is none.
Optional<f32> ParseAspectRatio(StringView text);

// The path before a "#xywh=" fragment; source gets its four numbers, or
// stays zero with fewer.
String ImagePath(StringView url, core::Rectangle& source);
void ParseLayerSize(StringView text, LengthContext const& lengths, BoxLayer& layer);
void ParseLayerPosition(StringView text, LengthContext const& lengths, BoxLayer& layer);
void ParseBorderImage(StringView text, IResourceProvider* resources, LengthContext const& lengths,
                      vg::BorderWidths const& widths, BorderImage& image);
// Whether the style sets anything the box paints.
bool AnyBoxProperty(ResolvedStyle const& style);
NodeBox BuildBox(UINode const& node, ResolvedStyle const& style, IResourceProvider* resources,
                 LengthContext const& lengths);
// The same through the memo of a pass: `serial` is the shared style's.
NodeBox BuildBox(UINode const& node, ResolvedStyle const& style, IResourceProvider* resources,
                 LengthContext const& lengths, TextStyleMemo* memo, u64 serial);

// The reflected property whose first "css" attribute is the name, the
// node's type first, then its bases.
core::PropertyInfo const* FindCssProperty(UINode const& node, StringView name);
// The value as text; empty when it has none.
String ValueText(core::Variant const& value);
// The widget's own css-named properties; code changes pin them.
void ApplyReflected(UINode& node, ResolvedStyle const& style, LengthContext const& lengths);

// The first family the service knows (any without one; else the first),
// and the names after it joined by ", ".
void ChooseFamily(StringView families, fonts::IFontService* fonts, String& chosen, String& fallbacks);
// The text style from the computed style, inheriting from a styled parent.
void ApplyTextProperties(UINode& node, ResolvedStyle const& style, fonts::IFontService* fonts,
                         LengthContext const& lengths, TextStyleMemo* memo = nullptr, u64 serial = 0);

} // namespace detail

// A widget part's record rebuilt from its style; no pins, no fallbacks.
void ApplyPartStyle(UINode& node, StringView part, ResolvedStyle const& style, IResourceProvider* resources,
                    LengthContext const& lengths);

// One declaration that competed for a property, as an inspector lists it.
struct StyleDeclarationSource
{
    String sheet;
    // 0 for inline declarations.
    u32 line = 0;
    String selector;
    String value;
    bool important = false;
    bool inlined = false;
    // Null for inline declarations; the handle EditDeclaration takes.
    StyleRule const* rule = nullptr;
};

// Where a widget's value of one property came from.
struct StyleExplanation
{
    String property;
    // 0 a rule, 1 an inline declaration, 2 inherited, 3 pinned by code,
    // 4 nothing sets it.
    u8 origin = 4;
    String value;
    // Highest precedence first.
    Array<StyleDeclarationSource> declarations;
    UIWidget const* inheritedFrom = nullptr;
    // A CSS animation or transition tracks the property now.
    bool animated = false;
};

// A computed style that widgets with equal cascades hold together, made
// once and never written after: a restyle hands out the same one instead
// of a copy per widget.
class SharedComputedStyle : public core::RefCounted
{
public:
    explicit SharedComputedStyle(ResolvedStyle resolved);
    ResolvedStyle style;
    // The transitions the style declares, composed on first use.
    Array<TransitionSpec> const& Transitions() const;

    // A transition that a change from another style starts, in the order a
    // restyle starts them.
    struct TransitionStart
    {
        String name;
        // Without one the start is the property's initial value, parsed over
        // the start before it.
        bool fromGiven = false;
        StyleValue from;
        StyleValue to;
        TransitionSpec const* declared = nullptr;
    };
    // Unique among the styles of a run: a style that died is never taken for a new one.
    u64 Serial() const { return m_serial; }
    // What a change from `before` starts, worked out once for the last style
    // the widgets holding this one came from.
    Array<TransitionStart> const& StartsFrom(SharedComputedStyle const& before) const;

private:
    u64 m_serial = 0;
    mutable Array<TransitionSpec> m_transitions;
    mutable bool m_transitionsComposed = false;
    mutable u64 m_startsFrom = 0;
    mutable Array<TransitionStart> m_starts;
};
using ComputedStyleRef = core::RefPtr<SharedComputedStyle>;

// Each widget's last computed style, held shared.
class ComputedStyleMap
{
public:
    ResolvedStyle const* Find(Node* node) const
    {
        ComputedStyleRef const* const found = m_styles.Find(node);
        return found != nullptr ? &(*found)->style : nullptr;
    }
    ComputedStyleRef const* FindRef(Node* node) const { return m_styles.Find(node); }
    void InsertOrAssign(Node* node, ComputedStyleRef style) { m_styles.InsertOrAssign(node, std::move(style)); }
    bool Remove(Node* node) { return m_styles.Remove(node); }
    u64 Size() const { return m_styles.Size(); }

private:
    core::HashMap<Node*, ComputedStyleRef> m_styles;
};

class StyleManager
{
public:
    struct SubtreeSheet
    {
        Node::ElementRef root;
        StyleSheet sheet;
    };

    // Who a per-widget cache entry belongs to, so a new node at a dead
    // node's address is told apart.
    struct Owner
    {
        u64 serial = 0;
        core::RefPtr<ElementTable> table;
        u32 slot = 0;
        u32 generation = 0;
    };

    // An ancestor compound with the dynamic states it reads.
    struct AncestorStateRead
    {
        StyleSelectorRule identity;
        u32 states = 0;
    };

    StyleManager();
    explicit StyleManager(StyleSheet sheet);
    ~StyleManager();
    StyleManager(StyleManager const&) = delete;
    StyleManager& operator=(StyleManager const&) = delete;

    // ---- Sheets and settings; setters only flip flags ----
    void SetStyleSheet(StyleSheet sheet);
    void SetUserAgentSheet(StyleSheet sheet);
    StyleSheet const& GetStyleSheet() const { return m_styleSheet; }
    StyleSheet const& GetUserAgentSheet() const { return m_userAgentSheet; }
    // False for a node without an element table.
    bool SetSubtreeSheet(Node& root, StyleSheet sheet);
    void RemoveSubtreeSheet(Node& root);
    static Node* RootOf(SubtreeSheet const& entry);
    usize SubtreeSheetCount() const { return m_subtreeSheets.Size(); }
    void SetMediaContext(MediaContext const& context);
    MediaContext const& GetMediaContext() const { return m_media; }
    void SetRootFontSize(f32 size);
    f32 GetRootFontSize() const { return m_rootFontSize; }
    void SetResourceProvider(IResourceProvider* resources);
    void SetFontService(fonts::IFontService* fonts);
    IResourceProvider* GetResourceProvider() const { return m_resources; }
    fonts::IFontService* GetFontService() const { return m_fonts; }
    void SetFontFaceLoader(core::Function<bool(StringView, StringView)> loader);
    u32 LastRestyleCount() const { return m_restyleCount; }
    u64 CachedWidgetCount() const { return m_resolved.Size(); }
    bool IsAllDirty() const { return m_allDirty; }
    bool IsViewportChanged() const { return m_viewportChanged; }
    u64 SweepThreshold() const { return m_sweepAt; }
    u64 OwnerCount() const { return m_owners.Size(); }
    ResolvedStyle const* CachedStyle(Node const& node) const;
    // The widget's running transitions and keyframe animations; null without.
    StyleAnimation* AnimationOf(Node const& node) const;

    // ---- Restyling ----
    void ApplyTree(Node& root);
    // One widget outside a pass: no ancestor filter, dirty flags untouched.
    bool ApplyTo(UIWidget& widget);

    // ---- Learned relations ----
    void LearnRelations();
    void MarkViewportReaders(Node& node);
    static bool ReadsViewport(StringView text);
    bool RestylesBelow(Node const& node, u32 changed) const;
    bool HoldsSiblingReads(Node const& node) const;
    u32 AncestorStates() const { return m_ancestorStates; }
    u32 SiblingStates() const { return m_siblingStates; }
    u32 LooseAncestorStates() const { return m_looseAncestorStates; }
    bool ReadsStructure() const { return m_readsStructure; }
    bool UsesViewportUnits() const { return m_usesViewportUnits; }
    Array<StyleSelectorRule> const& StructuralIdentities() const { return m_structuralIdentities; }
    Array<AncestorStateRead> const& AncestorStateReads() const { return m_ancestorStateReads; }
    Array<MediaQuery const*> const& MediaQueries() const { return m_mediaQueries; }

    // ---- Imports and font faces ----
    // Nesting below the document sheet and loads per expansion; what lies
    // past them is skipped like an import that does not load.
    static constexpr usize kMaxImportDepth = 32;
    static constexpr u32 kMaxImports = 256;
    void ExpandImports();
    void ExpandSheetImports();
    void ExpandImportsOf(StyleSheet& sheet, Array<String>& chain);
    void LoadFontFaces();
    // The family with its weight's suffix and " Italic".
    static String FaceName(FontFaceRule const& face);

    // ---- Per-widget caches ----
    void Claim(Node& node);
    bool IsOwn(Node const& node) const;
    void Forget(Node* node);
    void SweepGone();
    void Clear();

    // ---- Resolution helpers ----
    // Outermost first.
    Array<StyleSheet const*> SubtreeSheetsOver(Node const& node) const;
    StyleSheet const* SheetAt(u32 origin, Array<StyleSheet const*> const& sheets) const;
    ResolvedStyle ResolveFor(UIWidget const& widget, Array<StyleSheet const*> const& sheets, StringView part,
                             ResolvedStyle const* parent, u32 partStates) const;
    Keyframes const* FindKeyframes(Array<StyleSheet const*> const& sheets, StringView name) const;
    StyleApplyContext ApplyContextFor(UIWidget const& widget, ResolvedStyle const& style) const;
    // The matches of the user-agent sheet (origin 0), the document (1) and
    // each subtree sheet (2 + index).
    void Collect(UIWidget const& widget, Array<StyleSheet const*> const& sheets, StringView part, u32 partStates,
                 AncestorFilter const* filter, Array<StyleRuleMatch>& out) const;

    // ---- Explanation, for editors and debugging tools ----
    Array<StyleExplanation> ExplainStyle(UIWidget const& widget) const;
    StyleExplanation ExplainProperty(UIWidget const& widget, StringView property) const;
    StyleExplanation Explain(UIWidget const& widget, StringView property, LonghandTrace const* trace,
                             Array<StyleSheet const*> const& sheets) const;
    UIWidget const* InheritedFrom(UIWidget const& widget, StringView property) const;
    // Changes a declaration of a rule of one of this manager's sheets in
    // place; the next pass restyles everything. False for any other rule.
    bool EditDeclaration(StyleRule const* rule, StringView property, StringView value);
    static bool SameCustomProperties(ResolvedStyle const& a, ResolvedStyle const& b)
    {
        return ResolvedStyle::SameCustomProperties(a, b);
    }

private:
    // A cascade reads only the matches, the inline declarations and the
    // parent's style: widgets equal in all three (most siblings) share one.
    struct SharedCascade
    {
        Array<StyleRuleMatch> matches;
        ComputedStyleRef parent;
        ComputedStyleRef style;
    };
    static constexpr usize kSharedCascades = 8;

    void Visit(Node& node, bool subtree, bool inherited);
    bool ApplyOne(UIWidget& widget);
    // The widget's own style, keywords settled, shared within a pass.
    ComputedStyleRef ResolveSettled(UIWidget const& widget, Array<StyleSheet const*> const& sheets,
                                    ComputedStyleRef const* parent);
    void ApplyMotion(UIWidget& widget);
    void LearnFrom(StyleSheet const& sheet);
    void DropDeadSubtreeSheets();
    void ClearStyleCache();

    StyleSheet m_userAgentSheet;
    StyleSheet m_styleSheet;
    Array<SubtreeSheet> m_subtreeSheets;
    MediaContext m_media;
    IResourceProvider* m_resources = nullptr;
    fonts::IFontService* m_fonts = nullptr;
    core::Function<bool(StringView, StringView)> m_fontFaceLoader;
    bool m_fontFacesLoaded = false;
    bool m_importsExpanded = false;
    u32 m_importsLoaded = 0;
    f32 m_rootFontSize = 16.0f;
    core::HashMap<Node*, Owner> m_owners;
    u64 m_sweepAt = 256;
    ComputedStyleMap m_resolved;
    core::HashMap<Node*, core::RefPtr<StyleAnimation>> m_styleAnimations;
    // The keyframe animation names started on each widget.
    core::HashMap<Node*, Array<String>> m_keyframeNames;
    bool m_allDirty = true;
    bool m_relationsLearned = false;
    bool m_usesViewportUnits = false;
    Array<MediaQuery const*> m_mediaQueries;
    bool m_viewportChanged = false;
    u32 m_ancestorStates = 0;
    u32 m_siblingStates = 0;
    u32 m_restyleCount = 0;
    bool m_readsStructure = false;
    Array<StyleSelectorRule> m_structuralIdentities;
    Array<AncestorStateRead> m_ancestorStateReads;
    u32 m_looseAncestorStates = 0;
    AncestorFilter m_filter;
    // The pass's root, whose ancestors the filter counts under the walk's.
    Node* m_passRoot = nullptr;
    // The match inputs the filter was counted at.
    u64 m_filterInputs = 0;
    // Counts the filter from the root's ancestors and the widgets the walk
    // stands in, as they are now.
    void CountAncestors();
    // A listener may have changed an ancestor's id, classes or tag since it
    // was counted, and the filter must not hide a rule that now matches.
    void RecountChangedAncestors();
    bool m_inPass = false;
    // Emptied when a pass ends: a sheet edit or a new rule between passes
    // leaves no stale entry.
    Array<SharedCascade> m_sharedCascades;
    detail::TextStyleMemo m_textMemo;
    usize m_nextSharedCascade = 0;
    Array<StyleRuleMatch> m_matchScratch;

    // While no selector reads siblings, positions, attributes or languages,
    // a widget's matches follow from its sheets, tag, id, classes and
    // states and from the same of its ancestors: a pass matches widgets
    // equal in all of it once. A widget's class stands for itself and its
    // ancestors; its parent is a class, or a node known by serial.
    struct MatchIdentity
    {
        u64 parentClass = 0;
        u64 parentSerial = 0;
        u32 flags = 0;
        u32 forced = 0;
        u32 own = 0;
        String tag;
        String id;
        Array<String> classes;
    };
    struct MatchEntry
    {
        MatchIdentity identity;
        Array<StyleSheet const*> sheets;
        Array<StyleRuleMatch> matches;
    };
    struct ClassedWidget
    {
        Node const* node = nullptr;
        u32 matchClass = 0;
    };
    static constexpr u32 kNoMatchClass = ~0u;
    static constexpr usize kMatchEntries = 16;
    static constexpr usize kMatchClasses = 32;
    static u32 MatchFlags(UIWidget const& widget);
    static bool SameIdentity(MatchIdentity const& kept, UIWidget const& widget, u64 parentClass, u64 parentSerial,
                             u32 flags);
    static void KeepIdentity(MatchIdentity& kept, UIWidget const& widget, u64 parentClass, u64 parentSerial,
                             u32 flags);
    void ParentKeyOf(UIWidget const& widget, u64& parentClass, u64& parentSerial) const;
    // Drops what the pass matched once anything matching reads has changed.
    void CheckMatchInputs();
    u32 ClassOf(UIWidget const& widget);
    bool FindMatches(UIWidget const& widget, Array<StyleSheet const*> const& sheets);
    void KeepMatches(UIWidget const& widget, Array<StyleSheet const*> const& sheets);
    void ClearMatchClasses();
    void LearnMatching();
    // A sheet changed: matching is learned anew, and nothing kept is used again.
    void ForgetSheetMatches();

    bool m_localMatching = false;
    bool m_matchingLearned = false;
    u64 m_matchInputs = 0;
    Array<MatchEntry> m_matchEntries;
    usize m_nextMatchEntry = 0;
    Array<MatchIdentity> m_matchClasses;
    Array<ClassedWidget> m_classStack;
};

} // namespace foundation::gui
