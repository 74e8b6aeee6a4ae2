// libFuzzer target of the GUI's text readers and its input routing. The
// first byte picks the case, the rest is its text or input sequence, so that
// one target (and one share of the fuzz budget) serves them all. Beyond "no crash, no sanitizer report" each
// case checks what its reader promises.

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Gui/Windows/TabView.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/ScrollBar.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Gui/Widgets/Splitter.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Widgets/Panel.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextSegmentation.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Loader.h"
#include "Foundation/Vg/Svg/Renderer.h"
#include "GuiInputSequence.h"
#include "GuiKeysAndEdits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// The numbers are part of the input format: the first byte modulo CaseCount picks the case, so
// byte 20 picks case 1 while there are 19 cases. Renumbering a case gives saved inputs another
// meaning. Appending one keeps the bytes below the old count but moves the larger ones.
enum Case : std::uint8_t
{
    // Style-sheet text through the parser, its media queries, sprites and
    // import merging, and the cascade of the sheet over six widgets.
    CssSheet = 0,
    // One byte of t, then "name:value" and a second value after a line
    // break: every value grammar, shorthand expansion, the lists,
    // interpolation between the two values and the conversion of the value
    // to every reflected type.
    CssValue = 1,
    // Arbitrary bytes through the grapheme and word boundary functions.
    Segmentation = 2,
    // Rich-text markup parsed and laid out in Roboto with DejaVu Sans as the
    // fallback, unbounded and at 120 pixels.
    MarkupLayout = 3,
    // SVG text through the reader, drawn into a 256 x 256 context with
    // stencil fills off and on.
    SvgPicture = 4,
    // Style-sheet text as the style manager's document sheet over thirty
    // widgets with inline styles, restyled at two media contexts; the text
    // also goes through the resource provider as an SVG data URL.
    StyleManagerPass = 5,
    // Arbitrary text through the readers of box, grid and font-family texts.
    StyleTextReaders = 6,
    // GUI markup through the loader with a container and the widgets, a
    // data model, an item-binding list and a diagnostics list.
    MarkupDocument = 7,
    // Widget texts: label texts with and without a "for" target, rich or
    // plain, overflow, fit and object-position names, and the bytes as raw
    // doubles through a range widget's setters and user changes.
    WidgetTexts = 8,
    // Input steps over two roots (GuiInputSequence.h).
    InputSequence = 9,
    // Menu texts: item text and shortcut markup attributes, a submenu's
    // title, typed text into the open menu, then layout and drawing.
    MenuTexts = 10,
    // Four lines (property, target, from, easing) as tweens of a styled
    // widget, of a reflected property and of a data field, over frames.
    TweenTexts = 11,
    // Easing text through the easing grammar, the top-level splits and the
    // leading-number reader.
    EasingText = 12,
    // A key string and a predicate on two lines (GuiKeysAndEdits.h).
    KeyBindings = 13,
    // Edit-model steps from the bytes (GuiKeysAndEdits.h).
    EditModel = 14,
    // Dialog texts: a message box's "buttons" and "text" attributes and
    // title, shown as a modal and answered by each of its buttons in turn,
    // then toasts whose title, message, key, classes and action come from the
    // text, ticked and dismissed.
    DialogTexts = 15,
    // Combo box texts: the bytes as items text and placeholder, then a
    // byte-driven sequence of keys, typed text, opening and picking, with the
    // dropdown's items checked against the box's after every step.
    ComboTexts = 16,
    // Tab texts: the bytes as close and list display names, page titles and
    // tab classes, then a byte-driven sequence of inserts, removals, moves,
    // selections, closes, keys and drops between two views and a plain bar
    // of one group, with every view's tabs and pages paired after each step.
    TabTexts = 17,
    // Text edits: a flags byte, then either a typed expression committed
    // into a number field (prefix, suffix, integer, bounds relaxed or not),
    // or byte-driven text input, compositions, commands, clicks and
    // password switches on a field or area, masked or plain.
    TextEdits = 18,
    // Counts itself up from the last case, so a new case has to stand above this line and needs a
    // branch in LLVMFuzzerTestOneInput; without one it falls through to the style-sheet case.
    CaseCount,
};

// Traps in every build, unlike assert, which disappears when NDEBUG is defined. The fuzzer treats
// the trap as a crash and keeps the input.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Six widgets, three deep, with a plain node between two of them, some
// inline declarations and custom properties; the same tree for every run.
struct FuzzTree
{
    core::RefPtr<UIWidget> widgets[6];
    core::RefPtr<Node> plain;
    // Parent index of each widget, -1 for the root.
    int parents[6] = {-1, 0, 1, 1, 0, 4};

    FuzzTree()
    {
        char8_t const* const tags[6] = {u8"panel", u8"row", u8"button", u8"label", u8"list", u8"item"};
        char8_t const* const classes[6] = {u8"toolbar dark", u8"row", u8"primary a", u8"a b", u8"menu", u8"b"};
        for (int i = 0; i < 6; ++i)
        {
            widgets[i] = core::MakeRef<UIWidget>(core::DefaultAllocator());
            widgets[i]->SetTag(tags[i]);
            widgets[i]->AddClasses(classes[i]);
        }
        widgets[2]->SetId(u8"ok");
        widgets[0]->SetId(u8"main");
        plain = core::MakeRef<Node>(core::DefaultAllocator());
        widgets[0]->AddChild(widgets[1].Get());
        widgets[1]->AddChild(plain.Get());
        plain->AddChild(widgets[2].Get());
        widgets[1]->AddChild(widgets[3].Get());
        widgets[0]->AddChild(widgets[4].Get());
        widgets[4]->AddChild(widgets[5].Get());
        // Declared at the top and read by widget 3 two levels further down, so var() has to find
        // it through inheritance. No inline style declares --accent, so the button's colour falls
        // back to red unless the sheet supplies one.
        widgets[0]->SetInlineStyle(u8"--gap", u8"4px");
        widgets[2]->SetInlineStyle(u8"color", u8"var(--accent, red)");
        widgets[3]->SetInlineStyle(u8"padding", u8"var(--gap) 1px");
        // Lets :hover selectors match one widget of the tree; the language set next does the same
        // for :lang().
        widgets[5]->SetHovered(true);
        widgets[3]->SetLang(core::String(u8"en-GB"));
    }
};

// Compares index by index, so the same rules in another order count as a difference. The cascade
// depends on order, which makes that the right test.
bool FuzzSameMatches(Array<StyleRuleMatch> const& a, Array<StyleRuleMatch> const& b)
{
    if (a.Size() != b.Size())
        return false;
    for (usize i = 0; i < a.Size(); ++i)
    {
        if (a[i].rule != b[i].rule || a[i].ruleIndex != b[i].ruleIndex)
            return false;
    }
    return true;
}

// Each widget as the style manager styles it: the sheet at order 0 and 1,
// with and without the ancestor filter, then the cascade against the
// parent's style, the keywords and the trace.
void FuzzCascade(StyleSheet const& sheet)
{
    // Built on the first run and reused, since nothing in it depends on the input.
    static FuzzTree tree;
    MediaContext media;
    media.width = 800.0f;
    media.height = 600.0f;
    ResolvedStyle styles[6];
    AncestorFilter filter;
    for (int i = 0; i < 6; ++i)
    {
        UIWidget const& widget = *tree.widgets[i];
        // The filter has to hold all styled ancestors of this very widget: for widget 5 these are
        // 4 and then 0. With one missing it could skip a rule that does match, and the comparison
        // below would fail.
        filter.Clear();
        for (int up = tree.parents[i]; up >= 0; up = tree.parents[up])
            filter.Push(*tree.widgets[up]);
        Array<StyleRuleMatch> filtered;
        Array<StyleRuleMatch> plain;
        // Both rounds append to the same lists, as if the sheet were attached twice, so each rule
        // that matches competes with itself at a higher order.
        for (u32 order = 0; order < 2; ++order)
        {
            sheet.CollectMatches(widget, media, true, StringView(), order, filtered, 0, &filter);
            sheet.CollectMatches(widget, media, true, StringView(), order, plain, 0, nullptr);
        }
        // The filter only skips rules that could not match.
        Require(FuzzSameMatches(filtered, plain));
        // The address stays valid and the style behind it is already settled, as the array is
        // fixed and parents come before their children.
        ResolvedStyle const* const parent = tree.parents[i] >= 0 ? &styles[tree.parents[i]] : nullptr;
        styles[i] = StyleSheet::Cascade(filtered, parent, widget.GetInlineStyle());
        styles[i].SettleKeywords(parent);
        Require(styles[i].IsFinalized());
        // Custom properties must not appear among the resolved ones; they are kept apart from the
        // real property names.
        for (ResolvedProperty const& property : styles[i].Properties())
            Require(!property.name.IsEmpty() && !ResolvedStyle::IsCustomProperty(property.name));
        // Uses the unfiltered list, just shown to be equal. A longhand is traced only because
        // something declared it, so its list of declarations cannot be empty.
        Array<LonghandTrace> const trace = StyleSheet::Trace(plain, widget.GetInlineStyle());
        for (LonghandTrace const& entry : trace)
            Require(!entry.declarations.IsEmpty());
        // Every part the sheet names is asked for too, without states.
        Array<StyleRuleMatch> parts;
        for (StyleRule const& rule : sheet.Rules())
        {
            // Each such rule scans the whole sheet for its part, so many of them would cost the
            // square of the rule count. The limit is tested before the call, and one call may add
            // several matches, so the list can end up longer than 64.
            if (!rule.Selector().PseudoElement().IsEmpty() && parts.Size() < 64)
                sheet.CollectMatches(widget, media, false, rule.Selector().PseudoElement(), 0, parts, 0, nullptr);
        }
    }
}

// Parses the text with and without a diagnostics list, checks every rule, runs the cascade and
// finally merges the sheet into another one. The merge moves the sheet away, so anything that
// reads it has to come before that step.
void FuzzCssSheet(StringView text)
{
    Array<GuiDiagnostic> diagnostics;
    StyleSheet sheet = CSSParser::Parse(text, u8"fuzz", &diagnostics);
    // Lines count from 1: a text with two line breaks allows the numbers 1 to 3.
    usize lines = 1;
    for (char8_t unit : text)
        lines += unit == u8'\n' ? 1 : 0;
    for (GuiDiagnostic const& diagnostic : diagnostics)
        Require(diagnostic.line >= 1 && diagnostic.line <= lines && !diagnostic.message.IsEmpty());
    // Without a list the parser must build the same sheet.
    Require(CSSParser::Parse(text, u8"fuzz", nullptr).RuleCount() == sheet.RuleCount());

    MediaContext small;
    small.width = 320.0f;
    small.height = 480.0f;
    // Differs from the small context in size and in each further field set here, so one query can
    // hold in one context and fail in the other.
    MediaContext large;
    large.width = 1920.0f;
    large.height = 1080.0f;
    large.resolution = 192.0f;
    large.darkScheme = true;
    large.contrast = ContrastPreference::More;
    large.reducedMotion = true;
    large.inputKind = InputKind::Pad;
    for (StyleRule const& rule : sheet.Rules())
    {
        Require(rule.Line() >= 1 && rule.Line() <= lines);
        // Values that read are finite, however many digits they hold.
        for (StyleProperty const& property : rule.Properties())
        {
            // Every value is tried as a colour and as a length whatever its property is called, so
            // both readers also meet texts that were written for something else.
            StringView const value = property.value.View();
            if (Optional<Color> const color = ParseColor(value))
                Require(std::isfinite(color->r) && std::isfinite(color->g) && std::isfinite(color->b) &&
                        std::isfinite(color->a));
            if (Optional<LengthValue> const length = ParseLengthValue(value))
            {
                Require(std::isfinite(length->value));
                for (f32 term : length->terms)
                    Require(std::isfinite(term));
            }
        }
        // Only a rule without a media query has to hold in one of the contexts; a query may fail
        // in both.
        MediaQuery const& media = rule.Media();
        bool const either = media.Evaluate(small) || media.Evaluate(large);
        Require(!media.IsEmpty() || either);
    }

    FuzzCascade(sheet);

    // Held in a named array, because the span on the next line only views it.
    Array<Spritesheet> const spritesheets = sheet.Spritesheets();
    sheet.ResolveSprites(core::Span<Spritesheet const>(spritesheets.Data(), spritesheets.Size()));

    // One rule and one keyframes block with known names, so that their places can be told after
    // the merge.
    StyleSheet receiving = CSSParser::Parse(u8"r { a: b } @keyframes k {}", u8"game", nullptr);
    // Both totals are taken before the sheet is moved from.
    usize const rules = sheet.RuleCount() + receiving.RuleCount();
    usize const keyframes = sheet.KeyframesCount() + receiving.KeyframesCount();
    receiving.PrependImported(std::move(sheet));
    Require(receiving.RuleCount() == rules && receiving.KeyframesCount() == keyframes);
    // Imported rules go in front, as CSS lets the importing sheet win ties by coming later. With
    // three imported rules, the rule r must be at index 3 of 4.
    Require(receiving.Rules()[rules - 1].SelectorText() == StringView(u8"r"));
    // Keyframes go the other way round: the receiving sheet's own k has to be first in the list,
    // so the lookup finds it even when the text declares a k too.
    Require(receiving.FindKeyframes(u8"k") == &receiving.AllKeyframes()[0]);
}


// Lists are compared by size alone. That is enough for its one use, where the value before is a
// plain number to which no list entry was added. A number that is NaN would compare as different.
bool FuzzSameValue(StyleValue const& a, StyleValue const& b)
{
    return a.kind == b.kind && a.number == b.number && a.text.View() == b.text.View() &&
           a.shadows.Size() == b.shadows.Size() && a.transforms.Size() == b.transforms.Size() &&
           a.layers.Size() == b.layers.Size() && a.filters.Size() == b.filters.Size();
}

// One reflected property of every type a GUI value converts to.
struct FuzzTargets
{
    f32 f = 0.0f;
    f64 d = 0.0;
    i32 i = 0;
    i64 l = 0;
    u32 u = 0;
    u64 ul = 0;
    bool b = false;
    String s;
    Color c;
};

// The type data is a function-local static: it is built once, and the returned reference stays
// valid for the whole run.
core::TypeInfo const& FuzzTargetsType()
{
    static core::TypeData const data = [] {
        core::TypeBuilder<FuzzTargets> builder("FuzzTargets", "rtti::fuzz");
        builder.Property<&FuzzTargets::f>("f").Property<&FuzzTargets::d>("d").Property<&FuzzTargets::i>("i");
        builder.Property<&FuzzTargets::l>("l").Property<&FuzzTargets::u>("u").Property<&FuzzTargets::ul>("ul");
        builder.Property<&FuzzTargets::b>("b").Property<&FuzzTargets::s>("s").Property<&FuzzTargets::c>("c");
        return builder.Build();
    }();
    return data.info;
}

// Sends the text to each property type by two routes: the general variant conversion, and the
// property parser, which also gets lengths for relative units. Either may answer with an empty
// variant, but a filled one must have exactly the type asked for.
void FuzzConversions(StringView value)
{
    core::TypeInfo const& targets = FuzzTargetsType();
    core::Variant const text = core::Variant::From<String>(String(value));
    LengthContext lengths;
    lengths.fontSize = 16.0f;
    // Unlike the font size, so that 2em and 2rem stand for different lengths, 32 and 20.
    lengths.rootFontSize = 10.0f;
    lengths.viewportWidth = 800.0f;
    lengths.viewportHeight = 600.0f;
    for (u32 p = 0; p < targets.propertyCount; ++p)
    {
        core::TypeInfo const& type = *targets.properties[p].type;
        core::Variant const converted = ConvertVariant(text, type);
        Require(converted.IsEmpty() || converted.Type()->id == type.id);
        // What converts to a number formats and converts back to one.
        f64 number = 0.0;
        if (detail::NumberOf(converted, number) && !converted.Is<bool>())
        {
            Require(!std::isnan(number));
            core::Variant const again = ConvertVariant(core::Variant::From<String>(FormatVariant(converted)), type);
            // An infinite number may fail to read back from its text; a finite one may not.
            Require(!again.IsEmpty() || !std::isfinite(number));
        }
        core::Variant const parsed = detail::ParseForProperty(targets.properties[p], value, lengths);
        Require(parsed.IsEmpty() || parsed.Type()->id == type.id);
    }
}

// The text is cut at the first colon and at the first line break after it: "a:b", a break and "c"
// give the name a, the value b and the other value c. A break before the colon stays in the name.
// Without a colon the whole text is the name and both values are empty; without a break the other
// value equals the first.
void FuzzCssValue(std::uint8_t tByte, StringView text)
{
    usize colon = text.Size();
    usize lineBreak = text.Size();
    for (usize i = 0; i < text.Size(); ++i)
    {
        if (text[i] == u8':' && colon == text.Size())
            colon = i;
        if (text[i] == u8'\n' && colon != text.Size())
        {
            lineBreak = i;
            break;
        }
    }
    StringView const name = text.SubStr(0, colon);
    StringView const value = colon < text.Size() ? text.SubStr(colon + 1, lineBreak - colon - 1) : StringView();
    StringView const other = lineBreak < text.Size() ? text.SubStr(lineBreak + 1, text.Size() - lineBreak - 1) : value;

    // A value that does not read leaves the target as it was.
    for (u8 grammar = 0; grammar <= static_cast<u8>(StyleGrammar::LengthOrKeyword); ++grammar)
    {
        StyleValue target;
        // A known start value makes a half-written target visible when the grammar refuses the
        // text. The loop ends at LengthOrKeyword, so a grammar placed after that one would not be
        // covered.
        target.kind = StyleValueKind::Number;
        target.number = 7.0f;
        StyleValue const before = target;
        if (!ParseStyleValue(static_cast<StyleGrammar>(grammar), value, target))
            Require(FuzzSameValue(target, before));
        else
            Require(target.kind != StyleValueKind::None);
    }

    // Filled only when the expansion succeeds; each longhand is then parsed under its own name,
    // with the result left unchecked because a refused value is allowed.
    Array<StyleLonghand> longhands;
    if (ExpandStyleShorthand(name, value, longhands))
        for (StyleLonghand const& longhand : longhands)
        {
            // A name that is no shorthand comes back as itself.
            Require(!longhand.name.IsEmpty() || name.IsEmpty());
            (void)ResolvedStyle::ParseLonghand(longhand.name.View(), longhand.value.View());
        }

    for (TransitionSpec const& timing : ParseTransitionList(value))
        Require(std::isfinite(timing.m_duration) && std::isfinite(timing.m_delay));
    // The only negative iteration count allowed is -1. A NaN fails both comparisons and is caught
    // as well.
    for (AnimationSpec const& timing : ParseAnimationList(value))
        Require(!timing.m_name.IsEmpty() && (timing.m_iterations == -1.0f || timing.m_iterations >= 0.0f));

    // t spans -1..3 so that extrapolation is fuzzed too; the last byte is not a number.
    float const t = tByte == 255 ? std::nanf("") : (static_cast<float>(tByte) - 64.0f) / 64.0f;
    // Both ends are read under the same name. They may still come out as different kinds, or one
    // of them as no value at all, and interpolation has to cope with that.
    StyleValue const from = ResolvedStyle::ParseLonghand(name, value);
    StyleValue const to = ResolvedStyle::ParseLonghand(name, other);
    StyleInterpolationContext context;
    context.boxSize = Float2(120.0f, 40.0f);
    // Runs once without a context and once with a box size. Either way the result must have the
    // kind of one of its ends, for every t: byte 0 gives -1, 64 gives 0, 128 gives 1 and 255 gives
    // NaN.
    for (StyleInterpolationContext const* use : {static_cast<StyleInterpolationContext const*>(nullptr),
                                                  static_cast<StyleInterpolationContext const*>(&context)})
    {
        StyleValue const mixed = InterpolateStyleValue(from, to, t, use);
        Require(mixed.kind == from.kind || mixed.kind == to.kind);
        // Extrapolation must not push a blur below zero. The negated comparison lets a NaN blur
        // pass.
        for (ShadowValue const& shadow : mixed.shadows)
            Require(!(shadow.blur.value < 0.0f));
    }

    FuzzConversions(value);
}

// The first loop walks the graphemes and requires progress at every step, so it ends for malformed
// bytes too. The second asks the word functions at offsets that may lie inside a code point.
void FuzzSegmentation(StringView text)
{
    u64 const size = text.Size();
    u64 position = 0;
    while (position < size)
    {
        u64 const next = NextGrapheme(text, position);
        Require(next > position && next <= size && IsGraphemeBoundary(text, next));
        // Stepping back only has to move; it is not required to return to the position the walk
        // came from.
        Require(PrevGrapheme(text, next) < next);
        position = next;
    }
    // Every offset of a short text, a sample of a long one: each query walks.
    u64 const stride = size / 256 + 1;
    // The stride keeps the number of queries near 256: a text of 1000 bytes has stride 4 and is
    // asked at 251 offsets.
    for (u64 offset = 0; offset <= size; offset += stride)
    {
        u64 const next = NextWordBoundary(text, offset);
        u64 const prev = PrevWordBoundary(text, offset);
        // Only at the end may the next boundary stay where it is, and only at the start the
        // previous one. A boundary that stood still elsewhere would trap a caller that loops over
        // words.
        Require(next <= size && (next > offset || offset == size));
        Require(prev <= offset && (prev < offset || offset == 0));
        TextRange const range = WordRangeAt(text, offset);
        Require(range.begin <= offset && range.end <= size && range.begin <= range.end);
        // The range may end before the offset only when it is empty.
        Require(range.end >= offset || range.end == range.begin);
    }
}

// Returns a service the caller has to delete, or null when either font fails to load; the partly
// filled service is deleted here first. The paths are absolute, so a system that keeps its fonts
// elsewhere gets null as well.
fonts::TrueTypeFontService* MakeFuzzFonts()
{
    auto* made = new fonts::TrueTypeFontService(core::DefaultAllocator(), nullptr);
    fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
    options.pixelHeight = 16.0f;
    if (made->LoadFont(u8"Roboto", u8"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                       options) != core::ErrorCode::Ok ||
        made->LoadFont(u8"DejaVu Sans", u8"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", options) !=
            core::ErrorCode::Ok)
    {
        delete made;
        return nullptr;
    }
    return made;
}

// Null when the test fonts are not installed: the case then stops at parsing.
// The service keeps a face for every size the markup asks, so it is made
// afresh every few hundred inputs: a long run would otherwise only measure
// how many sizes it has seen.
fonts::TrueTypeFontService* FuzzFonts()
{
    // Declared before the service because function statics are initialised in order: shaping and
    // bidi are in place before the first font is loaded.
    static bool const installed = [] {
        fonts::HarfBuzzShaping::Install();
        fonts::BidiAlgorithm::Install();
        return true;
    }();
    static fonts::TrueTypeFontService* service = MakeFuzzFonts();
    static unsigned uses = 0;
    // Frees the old service, so neither its pointer nor a font from it may be kept across inputs,
    // for instance in a static widget. If loading fails here, the service stays null and later
    // calls return null without trying again.
    if (installed && service != nullptr && ++uses % 256 == 0)
    {
        delete service;
        service = MakeFuzzFonts();
    }
    return service;
}

// Answers stay inside the text and the numbers finite, offsets past the end
// included; a few offsets per line keep long inputs fast.
void FuzzTextQueries(TextLayout const& layout)
{
    u64 const size = layout.text.Size();
    core::Array<core::Float2> ranges;
    // Together with the step below this limits the work to eight lines with at most nine offsets
    // each.
    for (u64 line = 0; line < layout.lines.Size() && line < 8; ++line)
    {
        LaidOutLine const& laid = layout.lines[line];
        // A line of 20 bytes gets step 3 and is asked at 0, 3, 6 and so on up to 21, one past its
        // end. On the last line that offset lies outside the text as well.
        u64 const step = (laid.end - laid.start) / 8 + 1;
        for (u64 offset = laid.start; offset <= laid.end + 1; offset += step)
        {
            // One offset can have two caret places, for example where a line wraps, so both sides
            // are asked.
            for (bool upstream : {false, true})
            {
                Require(std::isfinite(layout.CaretXOnLine(offset, line, upstream)));
                u64 moved = 0;
                bool movedUpstream = false;
                // A false answer means there is nowhere to go, and the result is then not looked
                // at.
                for (int direction : {-1, 1})
                    if (layout.OffsetVisually(offset, upstream, direction, moved, movedUpstream))
                        Require(moved <= size);
            }
            bool upstream = false;
            Require(layout.OffsetOnLine(line, laid.x + static_cast<f32>(offset - laid.start) * 3.0f, &upstream) <= size);
            layout.RangeOnLine(laid.start, offset, line, ranges);
            // Each range runs from its left edge in x to its right edge in y, with 0.01 allowed
            // for rounding. Ranges must come from left to right with a gap between them, so two
            // that touch have to be merged into one.
            for (u64 i = 0; i < ranges.Size(); ++i)
                Require(ranges[i].x <= ranges[i].y + 0.01f && (i == 0 || ranges[i - 1].y < ranges[i].x));
        }
        // An earlier line may answer for the start of this one, but not a later one. Empty lines
        // are exempt, since their start can belong to a neighbour as well.
        Require(layout.LineOf(laid.start) <= line || laid.start == laid.end);
    }
    // Points far outside on either side must still give an offset in the text.
    Require(layout.OffsetAt(core::Float2(-5.0f, -5.0f), nullptr) <= size);
    Require(layout.OffsetAt(core::Float2(1e6f, 1e6f), nullptr) <= size);
}

void FuzzMarkupLayout(StringView text)
{
    TextDocument const document = detail::TextMarkupParser(text, nullptr).Parse();
    // Every message has to point at an opening bracket of the source. An offset counted in the
    // text without its tags would soon miss it.
    for (TextMarkupDiagnostic const& diagnostic : document.diagnostics)
        Require(diagnostic.offset < text.Size() && text[diagnostic.offset] == u8'[' && !diagnostic.message.IsEmpty());
    for (TextRun const& run : document.runs)
    {
        // A run is either an icon without text or text that is not empty.
        Require(run.IsIcon() ? run.text.IsEmpty() : !run.text.IsEmpty());
        // A run without a size of its own passes; a size that was given must be positive and
        // finite.
        Require(!run.size || (std::isfinite(run.size.Value()) && run.size.Value() > 0.0f));
        Require(std::isfinite(run.effects.outlineWidth) && std::isfinite(run.effects.shadowBlur) &&
                std::isfinite(run.effects.glowRadius) && std::isfinite(run.effects.shadowOffset.x) &&
                std::isfinite(run.effects.shadowOffset.y));
    }
    fonts::TrueTypeFontService* const service = FuzzFonts();
    if (service == nullptr)
        return;
    TextLayoutStyle style;
    style.fontService = service;
    style.font = service->GetFont(u8"Roboto", 16.0f);
    style.family = core::String(u8"Roboto");
    style.fallbacks = core::String(u8"DejaVu Sans");
    // The first pass is the unbounded one, where words are not broken; only the second, at 120
    // pixels, breaks them.
    for (f32 width : {0.0f, 120.0f})
    {
        style.maxWidth = width;
        style.breakWords = width > 0.0f;
        // Direction, ellipsis side and line limit vary with the input.
        style.direction.mode = static_cast<core::u8>(text.Size() % 3);
        // These settings follow from the length alone, so an input gives the same ones every time:
        // 30 bytes give mode 0, a right-to-left context, overflow 2 and a limit of two lines.
        style.direction.rtlContext = text.Size() % 5 == 0;
        style.overflow = static_cast<TextOverflow>(text.Size() % 4);
        style.maxLines = text.Size() % 2 == 0 ? 2 : 0;
        style.align = TextHAlign::Start;
        TextLayout const layout = LayOutText(document, style);
        u64 const size = layout.text.Size();
        // Holds for an empty document too: it still has one line, on which a caret can stand.
        Require(!layout.lines.IsEmpty());
        for (LaidOutLine const& line : layout.lines)
            Require(line.start <= line.end && line.end <= size);
        for (LaidOutGlyphs const& run : layout.glyphRuns)
        {
            Require(run.start <= run.end && run.end <= size && run.line < layout.lines.Size());
            // The sizes are compared first because the loop below reads both arrays by glyph
            // index.
            Require(run.clusterStarts.Size() == run.glyphs.Size() && run.clusterEnds.Size() == run.glyphs.Size());
            for (u64 i = 0; i < run.glyphs.Size(); ++i)
                Require(run.clusterStarts[i] <= run.clusterEnds[i] && run.clusterEnds[i] <= size);
        }
        for (core::Array<LaidOutBox> const* boxes : {&layout.icons, &layout.decorations, &layout.links})
            for (LaidOutBox const& box : *boxes)
                Require(box.line < layout.lines.Size() && std::isfinite(box.x) && std::isfinite(box.y));
        // Caret stops cost the square of a line's glyphs: only short lines.
        if (width > 0.0f)
            FuzzTextQueries(layout);
    }
}

} // namespace

// A text that does not load ends the case, provided the loader gives one of two error codes. A
// loaded picture is drawn twice per stencil mode, and the context must come out of that as it went
// in.
void FuzzSvgPicture(StringView text)
{
    // A data URL's payload never decodes longer than the URL.
    core::String decoded;
    if (DecodeSvgDataUrl(text, decoded))
        Require(decoded.Size() <= text.Size());
    core::Result<vg::svg::SVGDocument, core::ErrorCode> const document = vg::svg::SVGLoader::Load(text);
    if (!document.HasValue())
    {
        Require(document.Error() == core::ErrorCode::InvalidArgument || document.Error() == core::ErrorCode::OutOfRange);
        return;
    }
    // Numbers that do not fit a float read as none, so sizes stay finite.
    Require(std::isfinite(document.Value().width) && std::isfinite(document.Value().height));
    for (bool const stencil : {false, true})
    {
        // A fresh context for each mode, so the state checks below start from the defaults and
        // nothing carries over from the other mode.
        vg::VGContext context;
        context.SetStencilFills(stencil);
        vg::svg::SVGRenderer::Render(context, document.Value(), core::Rectangle(0, 0, 256, 256), {});
        vg::svg::SVGRenderer::Render(context, document.Value(), core::Rectangle(10, 20, 64, 32), core::Color(1, 0, 0, 1));
        // Everything the renderer pushed it popped.
        Require(context.Opacity() == 1.0f);
        // Compared exactly: a transform undone by multiplying with an inverse, and not by
        // restoring the saved one, would leave rounding errors and fail.
        core::Float4x4 const identity = core::Float4x4::Identity();
        for (int i = 0; i < 16; ++i)
            Require(context.GetTransform().m[i] == identity.m[i]);
        // Asks for the finished batch so that this step is covered too; its content is not
        // checked.
        context.GetBatch();
    }
}

namespace
{

// The root of the style manager's tree, which hands out element handles.
class FuzzStyledRoot final : public UIWidget
{
public:
    FuzzStyledRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    // Clears the actions in the destructor body, while the members still exist and before the base
    // class takes down the children.
    ~FuzzStyledRoot() override { actions.Clear(); }
    ElementTable* GetElementTable() override { return table.Get(); }
    // Transitions and keyframe animations run on these.
    ActionManager* GetActionManager() override { return &actions; }

    core::RefPtr<ElementTable> table;
    ActionManager actions;
};

// Frames of 16 ms: actions, then a restyle, as a host runs them.
void FuzzFrames(FuzzStyledRoot& root, StyleManager& manager, int frames)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        // The actions run first, so the restyle in the same frame sees what they have changed.
        root.actions.Update(16000000, core::Function<float(Node&)>());
        manager.ApplyTree(root);
    }
}

class FuzzNoResources final : public IResourceProvider
{
public:
    FuzzNoResources() : IResourceProvider(core::DefaultAllocator()) {}
    image::ImageData const* LoadImage(StringView) override { return nullptr; }
    bool LoadText(StringView, core::String&) override { return false; }
    vg::svg::SVGDocument const* LoadSvg(StringView) override { return nullptr; }
};

// Eight sheets that import one another, each the fuzz text after its
// imports; every image is one 4 x 4 picture.
class FuzzSheetResources final : public IResourceProvider
{
public:
    // Keeps a view and not a copy, so the text must outlive the provider.
    explicit FuzzSheetResources(StringView text) : IResourceProvider(core::DefaultAllocator()), m_text(text) {}
    // Every name leads to the same picture, which belongs to the provider; the pointer is good
    // only as long as the provider lives.
    image::ImageData const* LoadImage(StringView) override { return &m_picture; }
    bool LoadText(StringView name, core::String& out) override
    {
        // Answers only to the names s0.css to s7.css; any other name counts as missing.
        for (int i = 0; i < 8; ++i)
        {
            char path[16];
            std::snprintf(path, sizeof path, "s%d.css", i);
            if (name != StringView(reinterpret_cast<char8_t const*>(path)))
                continue;
            char imports[64];
            // Sheet i imports the sheets i + 1 and i + 3 modulo 8: s0 takes s1 and s3, s7 takes s0
            // and s2. The imports form cycles and reach a sheet by many paths, so the importer has
            // to stop by itself. The line has 36 characters, which leaves room in the buffer, so
            // the returned length is what was written.
            int const length = std::snprintf(imports, sizeof imports, "@import 's%d.css'; @import 's%d.css';\n",
                                             (i + 1) % 8, (i + 3) % 8);
            out = core::String(StringView(reinterpret_cast<char8_t const*>(imports), static_cast<usize>(length)));
            out.Append(m_text);
            return true;
        }
        return false;
    }
    vg::svg::SVGDocument const* LoadSvg(StringView) override { return nullptr; }

private:
    StringView m_text;
    image::ImageDataRef m_picture{4, 4, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb};
};

// Thirty widgets under the root: five panels of five children, every third
// child holding an inline style, the last of each panel a subtree of its own.
struct FuzzStyledTree
{
    core::RefPtr<FuzzStyledRoot> root = core::MakeRef<FuzzStyledRoot>(core::DefaultAllocator());
    core::RefPtr<UIWidget> widgets[30];

    FuzzStyledTree()
    {
        char8_t const* const tags[5] = {u8"button", u8"label", u8"item", u8"row", u8"panel"};
        char8_t const* const classes[5] = {u8"primary a", u8"a b", u8"menu", u8"b dark", u8"toolbar"};
        char8_t const* const inlineValues[3] = {u8"var(--gap, 2px)", u8"10%", u8"calc(1em + 5%)"};
        // Everything follows from the index, so every run builds the same tree. Widget 13, for
        // example, has the tag row, the class menu and no inline style.
        for (int i = 0; i < 30; ++i)
        {
            widgets[i] = core::MakeRef<UIWidget>(core::DefaultAllocator());
            widgets[i]->SetTag(tags[i % 5]);
            widgets[i]->AddClasses(classes[(i / 5) % 5]);
            // The widgets 0, 6, 12, 18 and 24 hang under the root; widget 13 hangs under 13 - 13 %
            // 6 = 12. A parent is always made before its children.
            Node& parent = i % 6 == 0 ? static_cast<Node&>(*root) : *widgets[i - i % 6];
            parent.AddChild(widgets[i].Get());
            if (i % 3 == 0)
                widgets[i]->SetInlineStyle(u8"padding-left", inlineValues[(i / 3) % 3]);
        }
        // Of the widgets that read var(--gap, 2px) inline, only widget 0 sees this value; 9, 18
        // and 27 get the fallback unless the sheet declares --gap.
        widgets[0]->SetInlineStyle(u8"--gap", u8"4px");
        widgets[7]->SetId(u8"ok");
        // FuzzStyleManager takes this hover away again later, which forces a restyle through a
        // change of state.
        widgets[13]->SetHovered(true);
    }
};

} // namespace

void FuzzStyleManager(StringView text)
{
    // The order of declaration matters: the manager is destroyed first, while the tree it styled
    // and the provider it points to still exist.
    FuzzStyledTree tree;
    FuzzSheetResources resources(text);
    // The import leads into the cycle served by FuzzSheetResources, so the fuzz text takes part
    // both as imported sheets and as the document's own rules.
    core::String sheetText(u8"@import 's0.css';\n");
    sheetText.Append(text);
    StyleManager manager(CSSParser::Parse(sheetText.View(), u8"fuzz", nullptr));
    manager.SetResourceProvider(&resources);
    // Widget 24 heads the last group, so it and its five children get the text once more as a
    // sheet of their own.
    Require(manager.SetSubtreeSheet(*tree.widgets[24], CSSParser::Parse(text, u8"fuzz-subtree", nullptr)));
    MediaContext media;
    media.width = 800.0f;
    media.height = 600.0f;
    manager.SetMediaContext(media);
    manager.ApplyTree(*tree.root);
    // The first pass styles every widget, the root too.
    Require(manager.LastRestyleCount() == 31 && manager.CachedWidgetCount() == 31);
    FuzzFrames(*tree.root, manager, 20);
    media.width = 320.0f;
    media.darkScheme = true;
    manager.SetMediaContext(media);
    manager.ApplyTree(*tree.root);
    // A new media context may restyle fewer widgets, even none, but not more than the 30 and the
    // root.
    Require(manager.LastRestyleCount() <= 31);
    FuzzFrames(*tree.root, manager, 20);
    tree.widgets[13]->SetHovered(false);
    manager.ApplyTree(*tree.root);
    Require(manager.LastRestyleCount() <= 31);
    FuzzFrames(*tree.root, manager, 20);
    // A width in points must not be NaN, since layout would spread it to other nodes. Widths in
    // other units are not looked at.
    for (core::RefPtr<UIWidget> const& widget : tree.widgets)
        Require(widget->GetLayoutStyle().width.unit != LayoutUnit::Points ||
                !std::isnan(widget->GetLayoutStyle().width.value));
    // No widget has been removed, so the sweep must not drop one: the 30 and the root remain.
    manager.SweepGone();
    Require(manager.OwnerCount() == 31);

    // As the payload of an SVG data URL: one document (or none) however often
    // it is asked for.
    core::String url(u8"data:image/svg+xml,");
    url.Append(text.Data(), text.Size());
    vg::svg::SVGDocument const* const document = resources.Svg(url.View());
    Require(resources.Svg(url.View()) == document);
}

// Hands one text to every reader, whatever that reader was written for. A reader may refuse the
// text, but what it does return has to lie in its range.
void FuzzStyleTextReaders(StringView text)
{
    // The sheets play no part here; the provider is there for the picture that the border-image
    // reader may ask for.
    FuzzSheetResources resources(StringView(u8""));
    LengthContext lengths;
    lengths.rootFontSize = 16.0f;
    lengths.fontSize = 16.0f;
    lengths.viewportWidth = 800.0f;
    lengths.viewportHeight = 600.0f;

    core::Rectangle source;
    core::String const path = detail::ImagePath(text, source);
    Require(path.Size() <= text.Size());
    // The same layer goes through both readers, so the position is read into what the size reader
    // left behind.
    BoxLayer layer;
    detail::ParseLayerSize(text, lengths, layer);
    Require(layer.sizeMode <= 4);
    detail::ParseLayerPosition(text, lengths, layer);
    BorderImage image;
    detail::ParseBorderImage(text, &resources, lengths, vg::BorderWidths{1.0f, 2.0f, 3.0f, 4.0f}, image);
    // A border is drawn from a bitmap or from a document, not from both; both may be null.
    Require(image.image == nullptr || image.document == nullptr);

    GridAutoRepeat repeat;
    if (Optional<Array<GridTrack>> const tracks = detail::ParseGridTracks(text, lengths, &repeat))
    {
        // The cap keeps a short text such as repeat(1000000, 1px) from filling the memory.
        Require(tracks->Size() <= 1000);
        // A negative index means that there is no automatic repeat. Otherwise the repeated tracks
        // must lie inside the list: index 2 with count 3 needs at least five tracks.
        Require(repeat.index < 0 || (static_cast<usize>(repeat.index) + static_cast<usize>(repeat.count) <= tracks->Size()));
    }
    // Read again without a place to store an automatic repeat, which the reader has to accept.
    if (Optional<Array<GridTrack>> const rows = detail::ParseGridTracks(text, lengths, nullptr))
        Require(rows->Size() <= 1000);
    if (Optional<GridPlacement> const placement = detail::ParseGridPlacement(text))
        Require(placement->start >= 0 && placement->start <= 1000 && placement->span >= 1 && placement->span <= 1000);
    // Zero and infinity pass; negative ratios and NaN do not.
    if (Optional<f32> const ratio = detail::ParseAspectRatio(text))
        Require(*ratio >= 0.0f && !std::isnan(*ratio));

    usize names = 0;
    ForEachFamily(text, [&](StringView name) {
        Require(!name.IsEmpty() && name.Size() <= text.Size());
        ++names;
    });
    core::String chosen;
    core::String fallbacks;
    // Has to agree with ForEachFamily: a family is chosen exactly when that function listed at
    // least one name.
    detail::ChooseFamily(text, nullptr, chosen, fallbacks);
    Require(names == 0 ? chosen.IsEmpty() : !chosen.IsEmpty());
}

namespace
{

// A styled container that records the row templates it is given.
class FuzzMarkupBox final : public UIWidget
{
public:
    // The element attribute supplies the tag that FuzzMarkupDocument allows, and the creator lets
    // the loader make instances. Naming UIWidget as the base brings its attributes along.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<FuzzMarkupBox> builder("FuzzMarkupBox", "rtti::fuzz", &UIWidget::StaticType());
            builder.creator = core::TypeBuilder<FuzzMarkupBox>::Creator();
            builder.Attribute("element", core::String(u8"Box"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Accepts a template under any name; the markup handed over must not be empty.
    bool SetMarkupTemplate(StringView, StringView markup) override
    {
        Require(!markup.IsEmpty());
        ++templates;
        return true;
    }
    int templates = 0;
};

} // namespace

void FuzzMarkupDocument(StringView text)
{
    // Registration is for the whole process, so a static initialiser does it once and not for
    // every input.
    static bool const registered = [] {
        RegisterGuiElements();
        return ElementTypes::Register(FuzzMarkupBox::StaticType());
    }();
    (void)registered;
    ElementSet elements;
    elements.Allow(u8"Box");
    for (char8_t const* tag : {u8"Label", u8"RichText", u8"Button", u8"CheckBox", u8"RadioButton", u8"ToggleSwitch",
                               u8"Slider", u8"ProgressBar", u8"Image", u8"ListView", u8"ListBox", u8"TreeView",
                               u8"TreeItem", u8"TableView", u8"TableItem", u8"Panel", u8"Separator", u8"Spacer",
                               u8"Expander", u8"Splitter", u8"ScrollBar", u8"ScrollView", u8"TextField",
                               u8"TextArea", u8"EditableLabel", u8"NumberField", u8"ColorSwatch",
                               u8"ColorPicker"})
        elements.Allow(tag);
    for (char8_t const* tag : {u8"TabBar", u8"Tab", u8"TabView", u8"TabPage"})
        elements.Allow(tag);
    // A second name for an allowed element, so the alias lookup is reached as well.
    elements.Alias(u8"Text", u8"Label");
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    // Two fields of different types that the text's bindings can name. This one changes to 4 after
    // loading, which makes nodes bound to it update.
    model->Set(u8"points", core::Variant::From<core::i32>(3));
    model->Set(u8"title", core::Variant::From(core::String(u8"Title")));
    core::Array<ItemBinding> bindings;
    core::Array<GuiDiagnostic> diagnostics;
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    loader.SetDataModel(model);
    // The loader is given the addresses of both lists; they are declared before it and so outlive
    // it.
    loader.SetItemBindings(&bindings);
    loader.SetDiagnostics(&diagnostics);
    core::RefPtr<Node> const root = loader.LoadFromString(text);

    // A lone carriage return ends a line too, as XML reads it.
    u32 lines = 1;
    // A carriage return followed by a line feed counts twice here, so the result is an upper bound
    // for line numbers and not the exact count.
    for (char8_t const unit : text)
        lines += unit == u8'\n' || unit == u8'\r' ? 1u : 0u;
    usize errors = 0;
    for (GuiDiagnostic const& diagnostic : diagnostics)
    {
        // Unlike in FuzzCssSheet, a line number of 0 passes.
        Require(diagnostic.line <= lines && !diagnostic.message.IsEmpty());
        errors += diagnostic.severity == GuiDiagnostic::Severity::Error ? 1u : 0u;
    }
    // An error is the only message and leaves nothing built.
    Require(errors == 0 || (errors == 1 && diagnostics.Size() == 1 && !root));
    for (ItemBinding const& binding : bindings)
    {
        Require(binding.node && !binding.attribute.IsEmpty());
        // A literal part may be empty, an expression part may not: there would be nothing to
        // evaluate.
        for (MarkupTemplatePart const& part : binding.parts)
            Require(!part.isExpression || !part.text.IsEmpty());
        // Writes to the bound node directly, with a value that need not suit the attribute;
        // whether it was taken is not checked.
        MarkupLoader::ApplyAttribute(*binding.node, binding.attribute, u8"x");
    }
    // The bindings follow the model; a row's node outlives its tree.
    model->Set(u8"points", core::Variant::From<core::i32>(4));
    if (root)
        root->Destroy();
}

// The widgets are static and keep their state from one input to the next. Each part therefore
// first sets what its checks rely on, such as the target and the rich flag of the label, while the
// range checks have to hold from any earlier state.
void FuzzWidgetTexts(StringView text)
{
    ParsedMnemonic const parsed = ParseMnemonic(text);
    Require(parsed.Text.Size() <= text.Size());
    Require(parsed.Start <= parsed.End && parsed.End <= parsed.Text.Size());
    // A mnemonic of 0 means none. Otherwise its range covers at least one byte, and more for a
    // letter outside ASCII.
    Require(parsed.Mnemonic == 0 || parsed.End > parsed.Start);

    static core::RefPtr<Label> label = core::MakeRef<Label>(core::DefaultAllocator());
    label->SetFor(core::String());
    label->SetRich(false);
    label->SetText(text);
    // Without a target the marker stays in the text. Setting the target next must strip it,
    // although the text itself is not set again.
    Require(label->GetText() == text);
    label->SetFor(core::String(u8"target"));
    Require(label->GetText() == parsed.Text.View());
    Require(label->GetMnemonic() == parsed.Mnemonic);
    label->SetRich(true);
    label->SetText(text);
    label->SetTextOverflowName(core::String(text));
    core::String const overflow = label->GetTextOverflowName();
    // A known name reads back as the trimmed text; any other must settle on Clip, even if an
    // earlier input had left another mode.
    Require(core::Trim(text) == overflow.View() || label->GetTextOverflow() == TextOverflow::Clip);

    static core::RefPtr<Image> image = core::MakeRef<Image>(core::DefaultAllocator());
    image->SetFitName(core::String(text));
    Require(static_cast<u8>(image->GetFit()) <= 4);
    image->SetObjectPositionName(core::String(text));
    core::String const position = image->GetObjectPositionName();
    Require(!position.IsEmpty());
    (void)Image::ParseNumber(text);

    static core::RefPtr<ProgressBar> bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    // Every eight bytes are one number, and its position decides the setter: 16 bytes set the
    // minimum and then the maximum, and the eighth number starts over with the minimum. A rest of
    // fewer than eight bytes is left out.
    for (usize at = 0; at + 8 <= text.Size(); at += 8)
    {
        f64 number = 0.0;
        // Copied, as the text need not be aligned for a double. Any bit pattern gets through, NaN
        // and the infinities included.
        std::memcpy(&number, text.Data() + at, sizeof(number));
        switch ((at / 8) % 7)
        {
        case 0: bar->SetMin(number); break;
        case 1: bar->SetMax(number); break;
        case 2: bar->SetStep(number); break;
        case 3: bar->SetPageSize(number); break;
        case 4: bar->SetValue(number); break;
        case 5: bar->ChangeByUser(number, (text[at] & 1) != 0); break;
        default: bar->SetPageShown((text[at] & 1) != 0); break;
        }
        // Checked after each setter, so no order of crossed bounds, NaN or infinite values may
        // leave a NaN value or a ratio outside 0 to 1.
        Require(!std::isnan(bar->GetValue()));
        f64 const ratio = bar->GetRatio();
        Require(ratio >= 0.0 && ratio <= 1.0);
        (void)bar->GetRange().FromRatio(number);
        (void)RangeValue::RoundHalfAway(number);
    }

    // Splitter weights through a layout: no NaN or negative pane size; the
    // axis, orientation and drag-mode names settle on a known value.
    static core::RefPtr<Splitter> splitter = []
    {
        auto made = core::MakeRef<Splitter>(core::DefaultAllocator());
        LayoutStyle style;
        style.width = LayoutLength::Points(300.0f);
        style.height = LayoutLength::Points(80.0f);
        made->SetLayoutStyle(style);
        // The temporary reference ends with the statement; the panel lives on through the one its
        // parent holds.
        for (int i = 0; i < 3; ++i)
            made->AddChild(core::MakeRef<Panel>(core::DefaultAllocator()).Get());
        return made;
    }();
    splitter->SetWeightsText(text);
    splitter->SetAxisName(text);
    // Weights become pane sizes in a layout, so it has to run before the sizes are read.
    splitter->UpdateLayout();
    for (f32 size : splitter->GetPaneSizes())
        Require(std::isfinite(size) && size >= 0.0f);
    // A pane may shrink to size 0, but its weight must stay positive, whatever the text says.
    for (u64 i = 0; i < splitter->GetPaneCount(); ++i)
        Require(std::isfinite(splitter->GetPaneWeight(i)) && splitter->GetPaneWeight(i) > 0.0f);
    if (SplitterHandle* handle = splitter->GetHandle(0))
    {
        f64 const value = handle->GetValue();
        Require(value >= 0.0 && value <= 100.0);
    }
    core::String const axis = splitter->GetAxisName();
    Require(axis == core::StringView(u8"horizontal") || axis == core::StringView(u8"vertical"));

    static core::RefPtr<ScrollBar> scrollBar = core::MakeRef<ScrollBar>(core::DefaultAllocator());
    scrollBar->SetOrientationName(core::String(text));
    // Holds in both directions: only the exact word, after trimming, makes the bar vertical. As
    // the bar is kept between inputs, any other text must also undo a vertical setting from
    // before.
    Require((scrollBar->GetOrientation() == Orientation::Vertical) == (core::Trim(text) == core::StringView(u8"vertical")));
    static core::RefPtr<Slider> slider = core::MakeRef<Slider>(core::DefaultAllocator());
    slider->SetOrientationName(core::String(text));
    Require(static_cast<u8>(slider->GetOrientation()) <= 1);
    label->SetDragModeName(core::String(text));
    Require(!label->GetDragModeName().IsEmpty());
}

void FuzzMenuTexts(StringView text)
{
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({320.0f, 240.0f});
    LayoutStyle style;
    style.width = LayoutLength::Points(320.0f);
    style.height = LayoutLength::Points(240.0f);
    root->SetLayoutStyle(style);
    fonts::TrueTypeFontService* const service = FuzzFonts();
    auto bar = core::MakeRef<MenuBar>(core::DefaultAllocator());
    // Missing fonts skip only this setup; the checks on the texts run either way.
    if (service != nullptr)
    {
        context->SetFontService(service);
        UINode::TextStyle textStyle = bar->GetTextStyle();
        textStyle.Font = service->GetFont(u8"Roboto", 14.0f);
        bar->ChangeTextStyle(textStyle);
    }
    root->AddChild(bar.Get());
    Menu* const menu = bar->AddMenu(text);
    MenuItem* const item = menu->AddItem(u8"item");
    Require(item->SetMarkupAttribute(u8"text", text));
    Require(item->SetMarkupAttribute(u8"shortcut", text));
    Require(item->GetText() == ParseMnemonic(text).Text.View());
    Require(item->GetShortcut() == text);
    menu->AddSeparator();
    Menu* const sub = menu->AddSubMenu(u8"sub");
    sub->SetTitle(text);
    // Row 2 comes after the item and the separator. This index and the row count of 4 below depend
    // on the order in which the rows are added here.
    Require(static_cast<MenuSubItem*>(menu->RowAt(2))->GetText() == ParseMnemonic(text).Text.View());
    sub->AddItem(text);
    menu->AddCheckItem(text, (text.Size() & 1) != 0);
    bar->OpenMenu(bar->ButtonAt(0), menu);
    Require(menu->IsOpen());
    menu->FocusFirstItem();
    root->UpdateLayout();
    // Typed text in pieces: mnemonics may activate a row and close the menu.
    for (usize at = 0; at < text.Size() && menu->IsOpen(); at += 3)
    {
        // Looked up anew for every piece, as the one before may have moved the focus.
        Node* const focus = root->GetEventDispatcher()->GetFocusNode();
        if (focus == nullptr)
            break;
        // Cut every three bytes without regard to code points, so a character can arrive in two
        // halves.
        StringView const piece(text.Data() + at, std::min<usize>(3, text.Size() - at));
        TextInputEvent event(focus, piece);
        focus->RouteEvent(event);
        root->GetEventDispatcher()->Tick(0.4f);
    }
    // Activating a row may close the menu but must not add or remove rows.
    Require(menu->RowCount() == 4 && sub->GetHeadingRow() == menu->RowAt(2));
    vg::VGContext vg(service);
    DrawContext dc(vg, 1.0f);
    root->UpdateLayout();
    root->DrawFrame(dc);
    // The menu may still be open here, and clearing has to end that as well. The raw menu and item
    // pointers are not used after this call.
    bar->ClearMenus();
    Require(bar->MenuCount() == 0 && bar->CurrentMenu() == nullptr);
}

namespace
{

// The next line of the text; the rest stays in `text`.
StringView FuzzLine(StringView& text)
{
    // Without a line break the whole text is the line and nothing remains. A caller cannot tell an
    // empty line from the end of the text by the result alone.
    usize end = 0;
    while (end < text.Size() && text[end] != u8'\n')
        ++end;
    StringView const line(text.Data(), end);
    text = end < text.Size() ? StringView(text.Data() + end + 1, text.Size() - end - 1) : StringView();
    return line;
}

// The shown text is the model's text, its mask per cluster, or the model's
// text with the composition in place of the selection; offsets map back.
void CheckTextEdit(TextEditBase& edit)
{
    // Called after each step of an edit sequence. The model's text and the shown text have
    // separate offsets, and each offset is held against the text it belongs to.
    StringView const text = edit.GetModel().GetText();
    StringView const shown = edit.ShownText().GetString();
    Require(edit.GetCaret() <= text.Size());
    if (edit.IsMasked())
    {
        // Counts the starts of graphemes; continuation bytes are passed over before the boundary
        // is asked. A letter with a combining accent is one cluster and shows as one mask.
        usize clusters = 0;
        for (u64 i = 0; i < text.Size(); ++i)
            clusters += (text[i] & 0xC0) != 0x80 && IsGraphemeBoundary(text, i) ? 1 : 0;
        Require(shown.Size() == clusters * edit.GetMask().Size());
    }
    else if (!edit.Composing())
        Require(shown == text);
    for (u64 offset : {u64(0), edit.GetCaret(), u64(text.Size())})
    {
        // With a mask of three bytes, two ASCII letters end at model offset 2 but at display
        // offset 6, so the two kinds must not be mixed up.
        u64 const display = edit.DisplayOffset(offset);
        Require(display <= shown.Size());
        Require(edit.ModelOffset(display) <= text.Size());
    }
    Require(edit.DisplayCaret() <= shown.Size());
}

void FuzzTextEdits(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return;
    // Bit 0 chooses between the number field and the editors, and the other bits then mean
    // different things. For example 0x54 gives a number field 160 wide with a prefix, whole
    // numbers only, values allowed below the minimum and a step of 0.25.
    std::uint8_t const flags = data[0];
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({320.0f, 240.0f});
    fonts::TrueTypeFontService* const service = FuzzFonts();
    fonts::CachedFont* const font = service != nullptr ? service->GetFont(u8"Roboto", 14.0f) : nullptr;
    gui_keys_fuzz::EditClipboard clipboard;
    // Holds a combining mark, which joins the letter before it, and ends in a three-byte sequence
    // that lacks its last byte.
    clipboard.text = String(u8"clip\u0303 \xE2\x80");
    // The clipboard is declared after the root and so destroyed before it. Both ways out below
    // therefore set the pointer back to null.
    root->GetEventDispatcher()->SetClipboard(&clipboard);
    if ((flags & 1) == 0)
    {
        auto field = core::MakeRef<NumberField>(core::DefaultAllocator());
        root->AddChild(field.Get());
        field->SetFont(font);
        field->Arrange(Rect(0.0f, 0.0f, (flags & 2) != 0 ? 40.0f : 160.0f, 24.0f));
        if ((flags & 4) != 0)
            field->SetPrefix(String(u8"$"));
        if ((flags & 8) != 0)
            field->SetSuffix(String(u8" kg"));
        field->SetInteger((flags & 16) != 0);
        field->SetAllowGreater((flags & 32) != 0);
        field->SetAllowLesser((flags & 64) != 0);
        field->SetStep((flags & 128) != 0 ? 0.0 : 0.25);
        field->SetMixed((flags & 2) != 0);
        field->RequestFocus();
        // With everything selected, the typed text replaces the starting value and is not added to
        // it.
        field->SelectAll();
        TextInputEvent typed(field.Get(), StringView(reinterpret_cast<char8_t const*>(data + 1), size - 1));
        field->OnTextInput(typed);
        field->Commit();
        f64 const value = field->GetValue();
        Require(!std::isnan(value));
        // Each bound is required only while values beyond it are not allowed.
        if ((flags & 32) == 0)
            Require(value <= field->GetMax());
        if ((flags & 64) == 0)
            Require(value >= field->GetMin());
        // A field that is still mixed after the commit need not show its value.
        if (!field->IsMixed())
            Require(field->GetText() == field->FormatValue(value).View());
        // Comes after the checks on the committed value, which it may change. With bit 7 set the
        // step is 0, and stepping has to cope with that.
        field->StepBy(1.0);
        field->OnLayout();
        CheckTextEdit(*field);
        root->GetEventDispatcher()->SetClipboard(nullptr);
        return;
    }
    core::RefPtr<TextEditBase> edit;
    // Stays null for a text area, which the password steps below rely on. Otherwise it borrows the
    // object that edit keeps alive.
    TextField* field = nullptr;
    if ((flags & 2) != 0)
        edit = core::MakeRef<TextArea>(core::DefaultAllocator());
    else
    {
        auto made = core::MakeRef<TextField>(core::DefaultAllocator());
        field = made.Get();
        made->SetPassword((flags & 4) != 0);
        edit = made;
    }
    root->AddChild(edit.Get());
    edit->SetFont(font);
    edit->Arrange(Rect(0.0f, 0.0f, 90.0f, 40.0f));
    edit->SetMaxLength((flags >> 4) & 7);
    edit->SetPlaceholder(u8"hint");
    edit->RequestFocus();
    vg::VGContext vg(service);
    DrawContext dc(vg, 1.0f);
    std::size_t at = 1;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    for (int step = 0; step < 200 && at < size; ++step)
    {
        std::uint8_t const op = next();
        switch (op % 8)
        {
        case 0:
        case 1: {
            std::size_t const n = std::min<std::size_t>(next() % 10, size - at);
            TextInputEvent event(edit.Get(), StringView(reinterpret_cast<char8_t const*>(data + at), n));
            edit->OnTextInput(event);
            at += n;
            break;
        }
        case 2: {
            std::size_t const n = std::min<std::size_t>(next() % 8, size - at);
            // The last argument runs from -16 to 239 and so also lies far outside a composition of
            // at most seven bytes.
            CompositionEvent event(edit.Get(), StringView(reinterpret_cast<char8_t const*>(data + at), n),
                                   static_cast<i32>(next()) - 16);
            edit->OnComposition(event);
            at += n;
            break;
        }
        case 3:
            // Bounded by the command count itself, so a command counted there is reached without a
            // change here.
            edit->RunEdit(static_cast<TextEditCommand>(next() % detail::kTextEditCommandCount));
            break;
        case 4: {
            // The type is computed as 6, 7 or 8, so a new numbering of EventType would send other
            // events here. Points range from -20 to 235 across and from 0 to 59 down, which takes
            // them outside the 90 x 40 box too.
            MouseEvent event(static_cast<EventType>(6 + (op >> 3) % 3), edit.Get(),
                             core::Float2(static_cast<f32>(next()) - 20.0f, static_cast<f32>(next() % 60)),
                             (op & 64) != 0 ? MouseButton::Right : MouseButton::Left, (op >> 5) & 3u);
            event.m_clickCount = 1 + next() % 4;
            if (event.m_type == EventType::MouseDown)
                edit->OnMouseDown(event);
            else if (event.m_type == EventType::MouseUp)
                edit->OnMouseUp(event);
            else
                edit->OnMouseMove(event);
            break;
        }
        case 5: {
            KeyEvent event(EventType::KeyDown, edit.Get(), next() % 118, (op >> 3) & 15u);
            edit->OnKeyDown(event);
            break;
        }
        case 6:
            // Switches between plain and masked text in the middle of editing, after which the
            // offsets must map to the new display. For a text area bit 3 has no effect, and the
            // step submits or scrolls.
            if (field != nullptr && (op & 8) != 0)
                field->SetPassword(!field->IsPassword());
            else if ((op & 16) != 0)
                edit->Submit();
            else
            {
                WheelEvent wheel(edit.Get(), core::Float2(5.0f, 5.0f), core::Float2(0.0f, (op & 32) != 0 ? 1.0f : -1.0f), 0);
                edit->OnMouseWheel(wheel);
            }
            break;
        default:
            // Focus may leave while a composition is under way, and the step after it may type
            // without focus.
            if ((op & 8) != 0)
                root->GetEventDispatcher()->SetFocusNode(nullptr);
            else
                edit->RequestFocus();
            edit->BlinkStep(static_cast<core::Duration>(next()) * 10'000'000);
            break;
        }
        CheckTextEdit(*edit);
        // CheckTextEdit looks at sizes and offsets; whether the bytes form valid text is tested
        // here.
        Require(gui_keys_fuzz::ValidUtf8(edit->GetText()));
        Rect area;
        f32 caretX = 0.0f;
        edit->GetTextInputArea(area, caretX);
        // Drawn after every step, so a stale layout shows at the step that left it behind.
        edit->OnDraw(dc, edit->GetLocalBounds());
    }
    root->GetEventDispatcher()->SetClipboard(nullptr);
}

} // namespace

void FuzzTweenTexts(StringView text)
{
    StringView rest = text;
    // The lines are taken in this fixed order. A short text leaves the later ones empty, and an
    // empty start value is not set on the tweens.
    StringView const property = FuzzLine(rest);
    StringView const target = FuzzLine(rest);
    StringView const from = FuzzLine(rest);
    StringView const easing = FuzzLine(rest);
    FuzzStyledTree tree;
    StyleManager manager(CSSParser::Parse(StringView(u8"button { transition: all 0.1s; } .a { animation: k 0.05s 2 alternate; }"
                                                     " @keyframes k { to { opacity: 0.5; margin: 2px; } }"),
                                          u8"fuzz", nullptr));
    manager.ApplyTree(*tree.root);
    // Holds a single field, and that is a bool: the fourth tween finds it only when the first line
    // is "field", and then has no number to move.
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    data->Set(u8"field", core::Variant::From(true));
    // Widget 1 is a label that carries the class a, so the sheet's keyframe animation works on its
    // opacity at the same time as the third tween.
    UIWidget& widget = *tree.widgets[1];
    // The first three tweens are made by the widget and differ in what they move; the last is made
    // free of any widget and gets its target from TargetData.
    core::RefPtr<Tween> tweens[4] = {
        widget.CreateTween(property, target, 0.1f, easing),
        widget.CreateTween(u8"tabIndex", target, 0.05f, easing),
        widget.CreateTween(u8"opacity", target, 0.2f, easing),
        core::MakeRef<Tween>(core::DefaultAllocator(), String(property), String(target), 0.08f, Easing()),
    };
    tweens[3]->TargetData(data);
    for (core::RefPtr<Tween> const& tween : tweens)
    {
        if (!from.IsEmpty())
            tween->From(from);
        tween->EaseScript(easing);
        // The length picks the repeat count, from -1 to 1, and whether the tween runs back: 31
        // bytes give 0 without it, 32 give 1 with it.
        tween->Repeat(static_cast<i32>(text.Size() % 3) - 1).PingPong(text.Size() % 2 == 0);
    }
    tweens[2]->Spring(170.0f, static_cast<f32>(text.Size() % 30), 1.0f);
    for (core::RefPtr<Tween> const& tween : tweens)
    {
        // A data tween has no widget to run on, so it goes straight to the root's action manager;
        // the others are run by the widget.
        if (tween->MovesData())
            tree.root->actions.AddAction(core::RefPtr<Action>(tween.Get()));
        else
            widget.RunAction(core::RefPtr<Action>(tween.Get()));
    }
    FuzzFrames(*tree.root, manager, 10);
    // Ten frames of 16 ms have passed, more than the tween's 0.1 s, so it may have ended already
    // or be in a repetition.
    tweens[0]->Retarget(from);
    widget.SpringTo(property, target, 100.0f, 10.0f, 1.0f);
    widget.AddClasses(u8"a");
    FuzzFrames(*tree.root, manager, 10);
    // Applies to finished and repeating tweens alike, and to the spring, whose value may overshoot
    // while its progress may not.
    for (core::RefPtr<Tween> const& tween : tweens)
        Require(tween->GetCurrentProgress() >= 0.0f && tween->GetCurrentProgress() <= 1.0f);
    (void)widget.StopAnimation(property);
    tweens[3]->Cancel();
    // More frames after the stop and the cancel, so an action that was not taken out properly
    // would run again here.
    FuzzFrames(*tree.root, manager, 2);
}

void FuzzEasingText(StringView text)
{
    if (Optional<Easing> const easing = ParseEasing(text))
    {
        Require(easing->m_kind <= 3);
        // Kind 2 works with a step count; with none there would be nothing to divide the range
        // into.
        Require(easing->m_kind != 2 || easing->m_steps >= 1);
        for (f32 x : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
            (void)easing->Evaluate(x);
        // Below 0 the curve stays at its start value. The exact comparison also fails for NaN, so
        // the start must be a real number. Results above 1 are computed but not compared.
        Require(easing->Evaluate(0.0f) == easing->Evaluate(-1.0f));
    }
    for (char8_t separator : {u8',', u8' '})
    {
        // The pieces must be views into the text and not copies, which the pointers show. None may
        // be empty, so the gap between the commas of "a,,b" has to be dropped.
        for (StringView const piece : SplitTopLevel(text, separator))
            Require(!piece.IsEmpty() && piece.Data() >= text.Data() && piece.Data() + piece.Size() <= text.Data() + text.Size());
    }
    StringView name;
    StringView args;
    if (SplitFunction(text, name, args))
        Require(!name.IsEmpty());
    (void)ParseLength(text);
}

void FuzzDialogTexts(StringView text)
{
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({480.0f, 320.0f});
    LayoutStyle style;
    style.width = LayoutLength::Points(480.0f);
    style.height = LayoutLength::Points(320.0f);
    root->SetLayoutStyle(style);
    fonts::TrueTypeFontService* const service = FuzzFonts();
    auto box = core::MakeRef<MessageBox>(core::DefaultAllocator());
    auto host = core::MakeRef<ToastHost>(core::DefaultAllocator());
    if (service != nullptr)
    {
        context->SetFontService(service);
        // The casts give the list one element type; the two pointer types alone would not deduce
        // to one.
        for (UINode* const node : {static_cast<UINode*>(box.Get()), static_cast<UINode*>(host.Get())})
        {
            UINode::TextStyle textStyle = node->GetTextStyle();
            textStyle.Font = service->GetFont(u8"Roboto", 14.0f);
            node->ChangeTextStyle(textStyle);
        }
    }
    root->AddChild(box.Get());
    Require(box->SetMarkupAttribute(u8"buttons", text));
    Require(box->SetMarkupAttribute(u8"text", text));
    (void)box->SetMarkupAttribute(u8"title", text);
    Require(box->GetMessage() == text);
    // Taken once for the whole loop: showing and closing the box must leave its buttons and their
    // order alone.
    usize const buttons = box->ButtonCount();
    // Verbs with empty labels give no button, and only destructive ones give
    // no default button.
    Require(buttons == 0 ? box->CancelIndex() == 0 && box->GetDefaultButton() == nullptr
                         : box->CancelIndex() < buttons);
    vg::VGContext vg(service);
    DrawContext dc(vg, 1.0f);
    for (usize i = 0; i < buttons; ++i)
    {
        Require(box->Show() && box->IsOpen());
        root->UpdateLayout();
        root->DrawFrame(dc);
        Button* const button = box->ButtonAt(i);
        Require(button != nullptr);
        button->HandleActivate();
        Require(!box->IsOpen() && box->GetResultName() == box->ButtonNameAt(i));
        // Closing changes the tree through the mutation queue. Only after the drain must the box
        // be back under the root, from where it can be shown again for the next button.
        context->GetMutationQueue().Drain();
        Require(box->GetParent() == root.Get());
    }
    // Joins the tree only now, so the dialogs above run without toasts.
    root->AddChild(host.Get());
    host->SetMaxShown(1 + text.Size() % 4);
    StringView rest = text;
    // At most six toasts of four lines each; the lines missing from the last one are empty.
    for (int i = 0; i < 6 && !rest.IsEmpty(); ++i)
    {
        ToastRequest request;
        request.Title = String(FuzzLine(rest));
        request.Message = String(FuzzLine(rest));
        request.Key = String(FuzzLine(rest));
        request.Classes = String(FuzzLine(rest));
        request.Rich = (i & 1) != 0;
        request.Severity = static_cast<ToastSeverity>(i & 3);
        // Runs from -0.5 in steps of 0.5 up to 2, so a negative and a zero duration meet the ticks
        // of 0.75 as well as longer ones.
        request.Duration = static_cast<f32>(i) * 0.5f - 0.5f;
        ToastAction action;
        action.Id = String(u8"act");
        // Copied while the request still owns its title; Post is handed the request by move
        // further down.
        action.Caption = request.Title;
        request.Actions.PushBack(std::move(action));
        // Every post gets an id other than 0, also when the toast has to wait for room or shares
        // its key with another.
        u64 const id = host->Post(std::move(request));
        Require(id != 0);
        // There may be no card for the id, hence the null test. The action is activated for every
        // third toast: with a text of 10 bytes these are the toasts 2 and 5.
        if (ToastCard* const card = host->GetCard(id); card != nullptr && card->ActionCount() > 0)
            if ((text.Size() + static_cast<usize>(i)) % 3 == 0)
                card->ActionAt(0)->HandleActivate();
        root->UpdateLayout();
        root->DrawFrame(dc);
        host->Tick(0.75f);
        context->GetMutationQueue().Drain();
        Require(host->ShownCount() <= host->GetMaxShown());
    }
    host->DismissAll();
    context->GetMutationQueue().Drain();
    // A tick without any time passing must not bring a dismissed or waiting toast back.
    host->Tick(0.0f);
    Require(host->ShownCount() == 0 && host->WaitingCount() == 0);
}

void FuzzComboTexts(StringView text)
{
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({320.0f, 240.0f});
    LayoutStyle style;
    style.width = LayoutLength::Points(320.0f);
    style.height = LayoutLength::Points(240.0f);
    root->SetLayoutStyle(style);
    fonts::TrueTypeFontService* const service = FuzzFonts();
    auto box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    if (service != nullptr)
    {
        context->SetFontService(service);
        UINode::TextStyle textStyle = box->GetTextStyle();
        textStyle.Font = service->GetFont(u8"Roboto", 14.0f);
        box->ChangeTextStyle(textStyle);
    }
    root->AddChild(box.Get());
    box->SetItemsText(String(text));
    box->SetPlaceholder(String(text));
    // Items read back join with a bare "|"; reading them in again gives the
    // same items, less an empty last one.
    String const joined = box->GetItemsText();
    usize const count = box->ItemCount();
    box->SetItemsText(joined);
    // For example an item a followed by an empty one joins to "a|", which may read back as a
    // alone.
    Require(box->ItemCount() == count || (count > 0 && box->ItemCount() == count - 1));
    vg::VGContext vg(service);
    DrawContext dc(vg, 1.0f);
    // At most 64 steps. The byte that picks a step is also the first byte of the text typed or
    // added in it, so the texts of neighbouring steps overlap.
    for (usize at = 0; at < text.Size() && at < 64; ++at)
    {
        u8 const byte = static_cast<u8>(text[at]);
        switch (byte % 6)
        {
        case 0: {
            KeyEvent event(EventType::KeyDown, box.Get(), byte % 2 == 0 ? 15u : 14u, (byte >> 3) & 7u);
            box->OnKeyDown(event);
            break;
        }
        case 1: {
            TextInputEvent event(box.Get(), StringView(text.Data() + at, std::min<usize>(4, text.Size() - at)));
            box->OnTextInput(event);
            break;
        }
        case 2:
            box->OpenDropdown();
            break;
        case 3:
            // Ranges from -2 to 29, so picks before the first item and past the last are included.
            box->OnPicked(static_cast<int>(byte >> 3) - 2);
            break;
        case 4:
            box->AddItem(StringView(text.Data() + at, std::min<usize>(3, text.Size() - at)));
            break;
        default:
            // Ranges from -2 to 13; whatever lies outside the items must end as -1 or a valid
            // index.
            box->SetSelectedIndex(static_cast<int>(byte >> 4) - 2);
            break;
        }
        Require(box->GetSelectedIndex() >= -1 && box->GetSelectedIndex() < static_cast<int>(box->ItemCount()));
        // Null while there is no dropdown. Once there is one, its items must keep pace with the
        // box, also when an item is added while it is open.
        if (ListBox* const list = box->GetDropdown())
            Require(list->ItemCount() == box->ItemCount());
        root->UpdateLayout();
        root->DrawFrame(dc);
    }
    // Has to work from either state, as the last step may have left the dropdown open or closed.
    box->CloseDropdown();
    Require(!box->IsOpen());
}

// Each tab of the view has a page in its host, in the same order, and each
// page's tab names it back; a plain bar's tabs name no page.
void FuzzTabPairs(TabView& view, TabBar& plain)
{
    TabPageHost& host = *view.GetPageHost();
    // Compared with the host's real children, so a page left behind by a removed or moved tab
    // shows up.
    Require(static_cast<u64>(view.GetPageCount()) == host.ChildCount());
    for (int i = 0; i < view.GetPageCount(); ++i)
    {
        Tab* const tab = view.GetBar()->GetTab(i);
        Require(tab != nullptr && tab->GetPage() == host.GetChildAt(static_cast<u64>(i)));
        Node* const page = tab->GetPage();
        // A page may be any node, and only a TabPage knows its tab; the type is tested before the
        // cast.
        if (core::IsSameOrDerivedFrom(&page->GetType(), TabPage::StaticType()))
            Require(static_cast<TabPage*>(page)->GetTab() == tab);
    }
    for (int i = 0; i < plain.GetTabCount(); ++i)
        Require(plain.GetTab(i) != nullptr && plain.GetTab(i)->GetPage() == nullptr);
}

void FuzzTabTexts(StringView text)
{
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({480.0f, 240.0f});
    LayoutStyle style;
    style.width = LayoutLength::Points(480.0f);
    style.height = LayoutLength::Points(240.0f);
    root->SetLayoutStyle(style);
    core::RefPtr<TabView> views[2] = {core::MakeRef<TabView>(core::DefaultAllocator()),
                                      core::MakeRef<TabView>(core::DefaultAllocator())};
    auto plain = core::MakeRef<TabBar>(core::DefaultAllocator());
    // The first two bars belong to the views and have pages; the third stands alone. Moving a tab
    // between the two sorts must also add or drop the page link.
    TabBar* const bars[3] = {views[0]->GetBar(), views[1]->GetBar(), plain.Get()};
    for (core::RefPtr<TabView> const& view : views)
    {
        // All three bars share this group, as a bar may turn away a tab from another one.
        view->SetGroup(String(u8"g"));
        LayoutStyle layout = view->GetLayoutStyle();
        layout.width = LayoutLength::Points(200.0f);
        layout.height = LayoutLength::Points(100.0f);
        view->SetLayoutStyle(layout);
        root->AddChild(view.Get());
    }
    plain->SetGroup(String(u8"g"));
    root->AddChild(plain.Get());
    views[0]->SetCloseDisplayName(String(text));
    views[1]->SetListDisplayName(String(text));
    plain->SetCloseDisplayName(String(text));
    // Clips at the end of the text. The start may equal the size, as it does for the classes taken
    // from at + 1 on the last byte, and then gives an empty piece.
    auto piece = [&](usize at, usize length)
    { return StringView(text.Data() + at, std::min(length, text.Size() - at)); };
    vg::VGContext vg(nullptr);
    DrawContext dc(vg, 1.0f);
    for (usize at = 0; at < text.Size() && at < 64; ++at)
    {
        // One byte describes the whole step, and its bits serve several choices at once. For
        // example 0xA9 picks the second view, the first bar, action 2 and index 4, and so moves
        // tab 4 of that bar to place 1. The index runs from -1 to 6, often outside the bar.
        u8 const byte = static_cast<u8>(text[at]);
        TabView& view = *views[byte & 1];
        TabBar& bar = *bars[(byte >> 1) % 3];
        int const index = static_cast<int>(byte >> 5) - 1;
        switch ((byte >> 2) % 8)
        {
        case 0:
            if (TabPage* const page = view.AddPage(piece(at, 5)))
                page->SetTabClasses(piece(at + 1, 6));
            break;
        case 1:
            view.RemovePage(index);
            break;
        case 2:
            bar.MoveTab(index, static_cast<int>(byte & 3));
            break;
        case 3:
            bar.SelectByUser(index);
            break;
        case 4:
            bar.SetReorderable((byte & 1) != 0);
            bar.RequestClose(index);
            break;
        case 5:
        {
            KeyEvent event(EventType::KeyDown, &view, byte % 2 == 0 ? 4u : 11u, 2u);
            view.OnKeyDown(event);
            // Looked up after the view has handled its key, since that may have closed or moved
            // tabs.
            if (Tab* const tab = bar.GetTab(index))
            {
                KeyEvent arrow(EventType::KeyDown, tab, 12u + (byte & 1), 0u);
                tab->OnKeyDown(arrow);
            }
            break;
        }
        default:
        {
            // A tab of one bar dropped into another (or the same) bar.
            TabBar& from = *bars[byte % 3];
            // An index of -1 takes the first tab; a bar without tabs gives null and ends the step.
            Tab* const tab = from.GetTab(index < 0 ? 0 : index);
            if (tab == nullptr)
                break;
            DragPayload payload;
            tab->FillTabPayload(payload);
            DropQuery query;
            query.m_payload = &payload;
            // A tab is dropped only after the bar has accepted the offer. The query only points to
            // the payload, which is why the payload is declared outside it.
            if (bar.OfferTab(query, static_cast<int>(byte & 3)))
                bar.DropTab(payload);
            break;
        }
        }
        for (core::RefPtr<TabView> const& each : views)
            FuzzTabPairs(*each, *plain);
        // An index of -1 means no selection, and it is the only one an empty bar can have.
        for (TabBar* const each : bars)
            Require(each->GetSelectedIndex() >= -1 && each->GetSelectedIndex() < each->GetTabCount());
        // Layout and drawing run at steps 0, 8, 16 and so on, so several changes to the tree can
        // pile up in between.
        if ((at & 7) == 0)
        {
            root->UpdateLayout();
            root->DrawFrame(dc);
        }
    }
}

// Runs one case per input. The buffer belongs to libFuzzer and is valid only during the call, so
// static objects must not keep a view of it.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    StringView const text(reinterpret_cast<char8_t const*>(data + 1), size - 1);
    // The modulo gives every byte a case: 38 leaves 0 and runs the style-sheet case.
    switch (static_cast<Case>(data[0] % CaseCount))
    {
    case CssValue:
        // This case spends a second byte on t, so an input of a single byte is passed over.
        if (size > 1)
            FuzzCssValue(data[1], StringView(reinterpret_cast<char8_t const*>(data + 2), size - 2));
        break;
    case Segmentation:
        FuzzSegmentation(text);
        break;
    case MarkupLayout:
        FuzzMarkupLayout(text);
        break;
    case SvgPicture:
        FuzzSvgPicture(text);
        break;
    case StyleManagerPass:
        FuzzStyleManager(text);
        break;
    case StyleTextReaders:
        FuzzStyleTextReaders(text);
        break;
    case MarkupDocument:
        FuzzMarkupDocument(text);
        break;
    case WidgetTexts:
        FuzzWidgetTexts(text);
        break;
    case InputSequence:
        // Takes the raw bytes and not the text view, as it reads them as steps.
        gui_input_fuzz::Run(data + 1, size - 1);
        break;
    case MenuTexts:
        FuzzMenuTexts(text);
        break;
    case TweenTexts:
        FuzzTweenTexts(text);
        break;
    case EasingText:
        FuzzEasingText(text);
        break;
    case KeyBindings:
        gui_keys_fuzz::RunKeyBindings(text);
        break;
    case EditModel:
        gui_keys_fuzz::RunEditModel(data + 1, size - 1);
        break;
    case DialogTexts:
        FuzzDialogTexts(text);
        break;
    case ComboTexts:
        FuzzComboTexts(text);
        break;
    case TabTexts:
        FuzzTabTexts(text);
        break;
    case TextEdits:
        FuzzTextEdits(data + 1, size - 1);
        break;
    // Shares its branch with default, which the modulo cannot reach on its own while every case
    // has a branch.
    case CssSheet:
    default:
        FuzzCssSheet(text);
        break;
    }
    return 0;
}
