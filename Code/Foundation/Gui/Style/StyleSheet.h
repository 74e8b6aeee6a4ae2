#pragma once
// A parsed style sheet: its rules in source order and the records of the
// at-rules the dialect reads (@keyframes, @font-face, @import,
// @spritesheet). Plain data that owns everything it holds; sheets move,
// they are never copied.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Style/StyleRule.h"

namespace foundation::gui
{

struct KeyframeStop
{
    // A fraction: 0 for "from", 1 for "to"; not clamped.
    f32 offset = 0.0f;
    Array<StyleProperty> properties;
};

struct Keyframes
{
    String name;
    // In source order, not sorted.
    Array<KeyframeStop> stops;
};

struct FontFaceRule
{
    String family;
    String source;
    u16 weight = 400;
    // 0 normal, 1 italic or oblique.
    u8 style = 0;
};

struct Sprite
{
    String name;
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 width = 0.0f;
    f32 height = 0.0f;
};

struct Spritesheet
{
    String name;
    // The image that holds the sprites.
    String image;
    Array<Sprite> sprites;
};

struct InlineStyleDeclaration;
class AncestorFilter;

// One rule that matched a widget, with what orders it in the cascade.
struct StyleRuleMatch
{
    StyleRule const* rule = nullptr;
    u32 sheetOrder = 0;
    i64 specificity = 0;
    u32 ruleIndex = 0;
};

// One declaration that competed for a longhand; rule null for an inline one.
struct DeclarationTrace
{
    StyleRule const* rule = nullptr;
    u32 sheetOrder = 0;
    String value;
    bool important = false;
};

struct LonghandTrace
{
    String property;
    // The cascade's winner first.
    Array<DeclarationTrace> declarations;
};

class StyleSheet
{
public:
    // Rule positions by the hash of the subject's id, first class and tag,
    // and the positions of the other rules; built lazily by the cascade.
    struct RuleIndex
    {
        core::HashMap<u64, Array<u32>> byId;
        core::HashMap<u64, Array<u32>> byClass;
        core::HashMap<u64, Array<u32>> byTag;
        Array<u32> others;
    };

    StyleSheet() = default;
    StyleSheet(StyleSheet&&) noexcept = default;
    StyleSheet& operator=(StyleSheet&&) noexcept = default;

    void SetName(StringView name) { m_name = String(name); }
    StringView Name() const { return m_name; }

    void AddRule(StyleRule rule);
    usize RuleCount() const { return m_rules.Size(); }
    Array<StyleRule> const& Rules() const { return m_rules; }
    // The writable rule behind a pointer into this sheet's rules; null for
    // any other pointer.
    StyleRule* MutableRule(StyleRule const* rule);

    void AddKeyframes(Keyframes keyframes) { m_keyframes.PushBack(std::move(keyframes)); }
    usize KeyframesCount() const { return m_keyframes.Size(); }
    Array<Keyframes> const& AllKeyframes() const { return m_keyframes; }
    Keyframes const* FindKeyframes(StringView name) const;

    void AddFontFace(FontFaceRule face) { m_fontFaces.PushBack(std::move(face)); }
    Array<FontFaceRule> const& FontFaces() const { return m_fontFaces; }

    void AddImport(StringView path) { m_imports.PushBack(String(path)); }
    Array<String> const& Imports() const { return m_imports; }

    void AddSpritesheet(Spritesheet sheet) { m_spritesheets.PushBack(std::move(sheet)); }
    Array<Spritesheet> const& Spritesheets() const { return m_spritesheets; }

    // Rewrites url(name) of a sprite into url(image#xywh=x,y,w,h).
    void ResolveSprites(core::Span<Spritesheet const> sheets);
    // The imported sheet's rules go before this sheet's; its keyframes, font
    // faces and spritesheets after this sheet's.
    void PrependImported(StyleSheet imported);

    // Built on first use after the rules changed.
    RuleIndex const& Index() const;
    bool IsIndexBuilt() const { return m_indexBuilt; }
    void SetIndexBuilt(bool built) const { m_indexBuilt = built; }

    // ---- Cascade ----
    // Appends the rules of this sheet that match the widget (or its part
    // `pseudoElement`); `matches` is never cleared. The filter, when given,
    // holds exactly the widget's widget ancestors.
    void CollectMatches(UIWidget const& widget, MediaContext const& media, bool includeStates,
                        StringView pseudoElement, u32 sheetOrder, Array<StyleRuleMatch>& matches, u32 partStates,
                        AncestorFilter const* filter) const;
    // This sheet alone, without inline declarations.
    ResolvedStyle Resolve(UIWidget const& widget, MediaContext const& media, bool includeStates,
                          StringView pseudoElement, ResolvedStyle const* parent) const;
    static ResolvedStyle Cascade(Array<StyleRuleMatch>& matches, ResolvedStyle const* parent,
                                 core::Span<InlineStyleDeclaration const> inlineDeclarations);
    // Stable: equal matches keep their order.
    static void SortMatches(Array<StyleRuleMatch>& matches);
    static bool Before(StyleRuleMatch const& a, StyleRuleMatch const& b);
    // Expands and parses a declaration once; not for values with var() or
    // currentcolor, which resolve per widget.
    static void Cache(StyleProperty const& property);
    static void Expand(StyleProperty const& property, StringView resolved);
    static Array<LonghandTrace> Trace(Array<StyleRuleMatch>& matches,
                                      core::Span<InlineStyleDeclaration const> inlineDeclarations);

private:
    Array<StyleRule> m_rules;
    Array<Keyframes> m_keyframes;
    Array<FontFaceRule> m_fontFaces;
    Array<String> m_imports;
    Array<Spritesheet> m_spritesheets;
    mutable RuleIndex m_index;
    mutable bool m_indexBuilt = false;
    String m_name;
};

} // namespace foundation::gui
