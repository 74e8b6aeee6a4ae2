// A widget's text style from its computed style. Text properties inherit:
// what the style leaves out comes from a styled parent, or from the node's
// own unstyled text style at the top or under "initial".
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Fonts/Interfaces.h"

#include <cmath>

namespace foundation::gui::detail
{

namespace
{

// Turns the text properties of a computed style into one UINode::TextStyle and applies it to the
// node in a single call at the end. ApplyTextProperties starts from a copy of the node's current
// text style, overwrites fields whose slots are not pinned, and fills undeclared values from the
// styled parent or the unstyled style. The font block runs before the line height, because a
// percentage there needs the resolved size. A memo keyed by the inputs can answer before any
// lookup, but results that involved the font service are not stored in it.
constexpr char8_t const* kTextAlignNames[] = {u8"left", u8"justify", u8"center", u8"centre", u8"right", u8"start", u8"end"};
// Paired with the names by index, so both arrays must change together. Justify shares Left, and
// centre is a second spelling of center.
constexpr TextHAlign kTextAlignValues[] = {TextHAlign::Left,  TextHAlign::Left,  TextHAlign::Center, TextHAlign::Center,
                                           TextHAlign::Right, TextHAlign::Start, TextHAlign::End};
constexpr char8_t const* kTextVAlignNames[] = {u8"top", u8"middle", u8"center", u8"bottom"};
constexpr TextVAlign kTextVAlignValues[] = {TextVAlign::Top, TextVAlign::Middle, TextVAlign::Middle, TextVAlign::Bottom};
constexpr char8_t const* kTextWhiteSpaceNames[] = {u8"normal",   u8"nowrap",   u8"pre",
                                                   u8"pre-wrap", u8"pre-line", u8"break-spaces"};
// pre-line and break-spaces share PreWrap with pre-wrap, so the three behave alike from here on.
constexpr TextWhiteSpace kTextWhiteSpaceValues[] = {TextWhiteSpace::Normal,  TextWhiteSpace::NoWrap,
                                                    TextWhiteSpace::Pre,     TextWhiteSpace::PreWrap,
                                                    TextWhiteSpace::PreWrap, TextWhiteSpace::PreWrap};
constexpr char8_t const* kTextWrapNames[] = {u8"normal", u8"break-word", u8"anywhere"};
constexpr bool kTextWrapValues[] = {false, true, true};

// Gives null for a missing parent and also for one that is a plain Node without a text style. The
// type test must come before the static_cast, which checks nothing itself.
UINode const* StyledParentOf(UINode const& node)
{
    Node const* const parent = node.GetParent();
    if (parent == nullptr || !core::IsSameOrDerivedFrom(&parent->GetType(), UINode::StaticType()))
        return nullptr;
    return static_cast<UINode const*>(parent);
}

// The whole text read as one number.
Optional<f32> WholeNumber(StringView text)
{
    DecimalPrefix const read = ReadDecimalPrefix(text);
    // The prefix must cover the whole text: "1.5" passes, while "1.5px" and an empty text give no
    // number. Callers rely on this to tell a bare number from a length.
    if (read.length == 0 || read.length != text.Size() || !std::isfinite(read.value))
        return Optional<f32>();
    return static_cast<f32>(read.value);
}

} // namespace

// Picks the first family the service knows and joins the names after it into the fallback list,
// without checking those. With "A, B, C" and B the first known name, chosen is "B" and fallbacks
// is "C". Without a service the first name counts as known.
void ChooseFamily(StringView families, fonts::IFontService* fonts, String& chosen, String& fallbacks)
{
    StringView first;
    StringView pick;
    bool found = false;
    fallbacks = String();
    ForEachFamily(families, [&](StringView name) {
        if (first.IsEmpty())
            first = name;
        if (!found)
        {
            // Unknown names before the chosen one are dropped.
            if (fonts == nullptr || fonts->HasFamily(name))
            {
                pick = name;
                found = true;
            }
            return;
        }
        if (!fallbacks.IsEmpty())
            fallbacks.Append(StringView(u8", "));
        fallbacks.Append(name);
    });
    if (!found)
    {
        // No name is known: the first one is still reported, so the caller has a family to ask the
        // service for. An empty list leaves both results empty.
        pick = first;
        fallbacks = String();
    }
    chosen = String(pick);
}

void ApplyTextProperties(UINode& node, ResolvedStyle const& style, fonts::IFontService* fonts,
                         LengthContext const& lengths, TextStyleMemo* memo, u64 serial)
{
    UINode const* const parent = StyledParentOf(node);
    // Points at the parent's current text style, so the parent must have been given its own style
    // before its children; otherwise they inherit its previous values.
    UINode::TextStyle const* const inherited = parent != nullptr ? &parent->GetTextStyle() : nullptr;
    // Widgets of one shared style mostly come with equal inputs too.
    bool const memoised = memo != nullptr && serial != 0;
    if (memoised)
    {
        UINode::TextStyle const& held = node.CaptureUnstyledText();
        for (TextStyleMemo::Entry const& entry : memo->entries)
        {
            // An entry fits when every input that shapes the result is equal. The node's starting
            // style is among them because pinned fields pass from it into the result unchanged.
            // The parent's style is compared only when there is one.
            if (entry.serial != serial || !(entry.pins == node.GetStylePins()) || entry.fonts != fonts ||
                !(entry.lengths == lengths) || entry.hasParent != (inherited != nullptr) ||
                (inherited != nullptr && !(entry.parent == *inherited)) || !(entry.unstyled == held) ||
                !(entry.start == node.GetTextStyle()))
                continue;
            node.ApplyTextStyle(entry.result);
            return;
        }
    }
    // Set when the font service was asked: what it answers may change.
    bool askedFonts = false;
    UINode::TextStyle const unstyled = node.CaptureUnstyledText();
    // Work happens on a copy, so fields that are skipped below keep the value the node holds now.
    UINode::TextStyle text = node.GetTextStyle();

    // An empty style declares nothing: skip the name lookups. Each name is
    // looked up once; the helpers read the entry found.
    bool const empty = style.Properties().IsEmpty();
    auto const find = [&](detail::LonghandName const& name) -> ResolvedProperty const* {
        return empty ? nullptr : style.FindLonghand(name);
    };
    auto const lookup = [](ResolvedProperty const* found) -> StyleValue const* {
        // An entry whose value has kind None counts as not declared.
        return found != nullptr && found->value.kind != StyleValueKind::None ? &found->value : nullptr;
    };
    auto const declared = [](ResolvedProperty const* found) {
        return found != nullptr ? core::Trim(StringView(found->text)) : StringView();
    };
    // Most text properties are not declared: nothing to trim for those.
    auto const isInitial = [&](ResolvedProperty const* found) {
        return found != nullptr && declared(found) == StringView(u8"initial");
    };
    auto const inherits = [&](ResolvedProperty const* found) { return inherited != nullptr && !isInitial(found); };
    // The result refers either to the parent's style or to the local unstyled copy, so it must not
    // outlive this call.
    auto const fallback = [&](ResolvedProperty const* found) -> UINode::TextStyle const& {
        return inherits(found) ? *inherited : unstyled;
    };
    // The value's text; nothing under "initial", which means the fallback.
    auto const valueText = [&](ResolvedProperty const* found) -> StringView {
        if (isInitial(found))
            return StringView();
        StyleValue const* value = lookup(found);
        if (value == nullptr)
            return StringView();
        // The value's own text wins; when it is empty, the text of the property entry is used
        // instead.
        return core::Trim(value->text.IsEmpty() ? declared(found) : StringView(value->text));
    };
    // An unknown keyword is treated like a missing one and gives the fallback value.
    auto const keyword = [&](ResolvedProperty const* found, auto const& names, auto const& values, auto& field,
                             auto const& otherwise) {
        if (auto const named = KeywordNamed(valueText(found), names, values))
            field = *named;
        else
            field = otherwise;
    };

    // A pinned slot skips its block, which leaves the node's present value in place. The other
    // blocks follow the same pattern.
    if (!node.IsStylePinned(53))
    {
        ResolvedProperty const* const color = find(u8"color");
        StyleValue const* value = lookup(color);
        // "initial" is tested as well as the kind, so a colour value stored beside that text is
        // not used.
        if (value != nullptr && value->kind == StyleValueKind::Color && !isInitial(color))
            text.Color = value->color;
        else
            text.Color = fallback(color).Color;
    }
    if (!node.IsStylePinned(56))
    {
        ResolvedProperty const* const align = find(u8"text-align");
        keyword(align, kTextAlignNames, kTextAlignValues, text.AlignH, fallback(align).AlignH);
    }
    // Unlike the horizontal alignment, this one does not inherit: without a usable keyword it
    // returns to the unstyled value even below a styled parent.
    if (!node.IsStylePinned(57))
        keyword(find(u8"vertical-align"), kTextVAlignNames, kTextVAlignValues, text.AlignV, unstyled.AlignV);

    bool const familyPinned = node.IsStylePinned(54);
    bool const sizePinned = node.IsStylePinned(55);
    // Family and size are settled together because one font object is fetched for the pair.
    if (!familyPinned || !sizePinned)
    {
        ResolvedProperty const* const familyEntry = find(u8"font-family");
        ResolvedProperty const* const sizeEntry = find(u8"font-size");
        StringView const families = isInitial(familyEntry) ? StringView() : valueText(familyEntry);
        String chosen;
        String fallbacks;
        // An empty list names nothing: both stay empty.
        if (!families.IsEmpty())
        {
            ChooseFamily(families, fonts, chosen, fallbacks);
            askedFonts = true;
        }

        // A font size relative to the font cannot be measured against itself, so the parent's size
        // is the base. Without a positive one the root size serves.
        f32 const emBase = inherited != nullptr && inherited->Size > 0.0f ? inherited->Size : lengths.rootFontSize;
        f32 size = 0.0f;
        StyleValue const* sizeValue = lookup(sizeEntry);
        if (sizeValue != nullptr && sizeValue->kind == StyleValueKind::Length && !isInitial(sizeEntry))
        {
            LengthContext atParent = lengths;
            atParent.fontSize = emBase;
            // Resolved in a copy of the context whose font size is the parent's; the caller's
            // context stays as it was for the later properties.
            size = ResolveLengthValue(sizeValue->length, atParent, emBase);
        }
        UINode::TextStyle const& base =
            inherited != nullptr && !(isInitial(familyEntry) && isInitial(sizeEntry)) ? *inherited : unstyled;
        bool const familyGiven = !familyPinned && !chosen.IsEmpty();
        // A size that resolves to zero or less counts as not given.
        bool const sizeGiven = !sizePinned && size > 0.0f;
        if (!familyGiven && !sizeGiven)
        {
            // Mostly the family the node holds already: compared, not copied.
            text.Font = base.Font;
            if (!(text.Family == base.Family))
                text.Family = base.Family;
            if (!(text.Selection.families == base.Selection.families))
                text.Selection.families = base.Selection.families;
            text.Size = base.Size;
        }
        else
        {
            askedFonts = true;
            String const family = familyGiven ? chosen : base.Family;
            String const list = familyGiven ? fallbacks : base.Selection.families;
            // The missing half of the pair comes from the base. If only a family is given and the
            // base size is 0, the font is requested at 16.
            f32 const pixels = sizeGiven ? size : (base.Size > 0.0f ? base.Size : 16.0f);
            if (fonts != nullptr && !family.IsEmpty())
            {
                // The four fields change only once a font was returned. If the request fails, the
                // node keeps its previous font, family, fallbacks and size together.
                if (fonts::CachedFont* const font = fonts->GetFont(family.View(), pixels))
                {
                    text.Font = font;
                    text.Family = family;
                    text.Selection.families = list;
                    text.Size = pixels;
                }
            }
        }
    }

    if (!node.IsStylePinned(58))
    {
        ResolvedProperty const* const whiteSpace = find(u8"white-space");
        keyword(whiteSpace, kTextWhiteSpaceNames, kTextWhiteSpaceValues, text.WhiteSpace, fallback(whiteSpace).WhiteSpace);
    }

    // A bare number is stored as a factor with LineHeightRelative set; percentages and lengths are
    // stored as finished pixels. The branch order matters: numbers and percentages are taken out
    // before the general length parser sees the text.
    if (!node.IsStylePinned(59))
    {
        ResolvedProperty const* const lineEntry = find(u8"line-height");
        StringView const line = valueText(lineEntry);
        UINode::TextStyle const& from = fallback(lineEntry);
        auto const useFallback = [&] {
            text.LineHeight = from.LineHeight;
            text.LineHeightRelative = from.LineHeightRelative;
        };
        Optional<f32> number;
        if (line == StringView(u8"normal"))
        {
            // Zero without the relative flag is how "normal" is stored.
            text.LineHeight = 0.0f;
            text.LineHeightRelative = false;
        }
        else if ((number = WholeNumber(line)))
        {
            text.LineHeight = *number > 0.0f ? *number : 0.0f;
            text.LineHeightRelative = true;
        }
        else if (EndsWith(line, StringView(u8"%")) && (number = WholeNumber(line.SubStr(0, line.Size() - 1))))
        {
            // Uses the size settled above, so this block must stay after the font block. "150%" at
            // a size of 20 gives 150 * 0.01 * 20 = 30 pixels. Negative results become 0.
            f32 const pixels = *number * 0.01f * text.Size;
            text.LineHeight = pixels > 0.0f ? pixels : 0.0f;
            text.LineHeightRelative = false;
        }
        else if (line.IsEmpty())
            useFallback();
        else if (Optional<LengthValue> const length = ParseLengthValue(line))
        {
            f32 const pixels = ResolveLengthValue(*length, lengths, 0.0f);
            text.LineHeight = pixels > 0.0f ? pixels : 0.0f;
            text.LineHeightRelative = false;
        }
        else
            useFallback();
    }

    if (!node.IsStylePinned(62))
    {
        ResolvedProperty const* const weightEntry = find(u8"font-weight");
        StringView const weight = valueText(weightEntry);
        // The starting point for the relative keywords is the parent's weight, or 400 without a
        // styled parent. From 400, bolder gives 700 and lighter gives 100; from 600 they give 900
        // and 400.
        u32 const b = inherited != nullptr ? inherited->Selection.weight : 400u;
        Optional<f32> number;
        // Numbers count from 1 to 1000 and lose their fraction, so "450.7" becomes 450. Anything
        // outside that range is handled as if not declared.
        if (weight == StringView(u8"bold"))
            text.Selection.weight = 700;
        else if (weight == StringView(u8"normal"))
            text.Selection.weight = 400;
        else if (weight == StringView(u8"bolder"))
            text.Selection.weight = b < 350 ? 400 : (b < 550 ? 700 : 900);
        else if (weight == StringView(u8"lighter"))
            text.Selection.weight = b < 550 ? 100 : (b < 750 ? 400 : 700);
        else if ((number = WholeNumber(weight)) && *number >= 1.0f && *number <= 1000.0f)
            text.Selection.weight = static_cast<u16>(*number);
        else
            text.Selection.weight = inherits(weightEntry) ? static_cast<u16>(b) : unstyled.Selection.weight;
    }

    if (!node.IsStylePinned(63))
    {
        ResolvedProperty const* const italicEntry = find(u8"font-style");
        StringView const italic = valueText(italicEntry);
        // The 7 is the length of "oblique". Matching the start accepts forms with an angle, such
        // as "oblique 10deg"; the angle is dropped and the text is simply italic.
        if (italic == StringView(u8"normal"))
            text.Selection.italic = false;
        else if (italic == StringView(u8"italic") || (italic.Size() >= 7 && StartsWith(italic, StringView(u8"oblique"))))
            text.Selection.italic = true;
        else
            text.Selection.italic = fallback(italicEntry).Selection.italic;
    }

    if (!node.IsStylePinned(64))
    {
        ResolvedProperty const* const wrap = find(u8"overflow-wrap");
        keyword(wrap, kTextWrapNames, kTextWrapValues, text.BreakWords, fallback(wrap).BreakWords);
    }

    if (!node.IsStylePinned(60))
    {
        ResolvedProperty const* const spacingEntry = find(u8"letter-spacing");
        StringView const spacing = valueText(spacingEntry);
        Optional<LengthValue> length;
        // A length is taken with its sign, so negative spacing pulls letters together; it is not
        // clamped as the line height is.
        if (spacing == StringView(u8"normal"))
            text.LetterSpacing = 0.0f;
        else if (!spacing.IsEmpty() && (length = ParseLengthValue(spacing)))
            text.LetterSpacing = ResolveLengthValue(*length, lengths, 0.0f);
        else
            text.LetterSpacing = fallback(spacingEntry).LetterSpacing;
    }

    // A result that involved the font service is left out, because the service may answer
    // differently later while the compared inputs stay equal.
    if (memoised && !askedFonts)
    {
        // Slots are filled in turn, so a full memo overwrites its oldest entry.
        TextStyleMemo::Entry& kept = memo->entries[memo->next];
        memo->next = (memo->next + 1) % TextStyleMemo::kEntries;
        kept.serial = serial;
        kept.pins = node.GetStylePins();
        kept.fonts = fonts;
        kept.lengths = lengths;
        kept.hasParent = inherited != nullptr;
        // Must be read before ApplyTextStyle below, which replaces the style this entry has to be
        // matched against.
        kept.start = node.GetTextStyle();
        kept.unstyled = unstyled;
        // Without a parent a default style is stored; hasParent keeps the lookup from comparing
        // it.
        kept.parent = inherited != nullptr ? *inherited : UINode::TextStyle();
        kept.result = text;
    }
    node.ApplyTextStyle(text);
}

} // namespace foundation::gui::detail
