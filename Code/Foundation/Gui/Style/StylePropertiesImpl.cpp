// The property table and the value grammar that reads each property's text.
#include "Foundation/Gui/Style/CssValues.h"

#include <algorithm>
#include <cstring>

namespace foundation::gui
{

namespace
{

// Keeps the table of built-in style properties and turns a property's text into a typed
// StyleValue. AllStyleProperties owns the rows, and FindStyleProperty reaches one by name through
// an index sorted on first use. A caller can take the grammar from the row and hand it with the
// text to ParseStyleValue, which picks the parser and fills the value only when the text parses.
// The letter test here serves the number grammar, where it keeps units and exponents out of plain
// numbers.
bool IsAsciiLetter(char8_t unit)
{
    return (unit >= u8'a' && unit <= u8'z') || (unit >= u8'A' && unit <= u8'Z');
}

// Reads a bare number or a percentage as a fraction: "0.5" and "50%" both give 0.5. The number
// itself comes from ParseLength, so anything that would make it a length with a unit has to be
// turned away first. `out` is written only on success.
bool ParseNumberGrammar(StringView text, f32& out)
{
    bool percent = false;
    // The size test leaves a lone "%" unstripped, so the loop below rejects it instead of an empty
    // text reaching ParseLength. One sign is taken off, which means "50%%" still holds a percent
    // sign and fails too.
    if (text.Size() >= 2 && text[text.Size() - 1] == u8'%')
    {
        text = text.SubStr(0, text.Size() - 1);
        percent = true;
    }
    // Refusing every letter rules out "10px" and "2em", which ParseLength could read as lengths,
    // and also "1e3", since the exponent is a letter.
    for (char8_t unit : text)
        if (IsAsciiLetter(unit) || unit == u8'%')
            return false;
    // Trimmed again because taking off the percent sign can bare a space: "50 %" has become "50 "
    // by now.
    Optional<f32> const number = ParseLength(core::Trim(text));
    if (!number)
        return false;
    out = percent ? *number * 0.01f : *number;
    return true;
}

} // namespace

// The rows live in static storage, so the span and any pointer to a row stay good for the whole
// run. FindStyleProperty relies on this when it hands rows out.
core::Span<StylePropertySpec const> AllStyleProperties()
{
    // Each row gives the name, the grammar of its text, the initial value as text and whether the
    // property inherits. A null initial value means the table offers none to start a transition
    // from or end it at. Initial texts are read with the row's own grammar, so a new one must
    // parse under it: "auto" fits LengthOrKeyword but would fail as Length. A name listed here
    // also counts as built in, so a widget's reflected "css" property of the same name is no
    // longer set from the style.
    static constexpr StylePropertySpec kProperties[] = {
        {u8"opacity", StyleGrammar::Number, u8"1", false},
        {u8"width", StyleGrammar::LengthOrKeyword, u8"auto", false},
        {u8"height", StyleGrammar::LengthOrKeyword, u8"auto", false},
        {u8"min-width", StyleGrammar::LengthOrKeyword, u8"auto", false},
        {u8"min-height", StyleGrammar::LengthOrKeyword, u8"auto", false},
        {u8"max-width", StyleGrammar::LengthOrKeyword, u8"none", false},
        {u8"max-height", StyleGrammar::LengthOrKeyword, u8"none", false},
        {u8"padding-top", StyleGrammar::Length, u8"0", false},
        {u8"padding-right", StyleGrammar::Length, u8"0", false},
        {u8"padding-bottom", StyleGrammar::Length, u8"0", false},
        {u8"padding-left", StyleGrammar::Length, u8"0", false},
        {u8"margin-top", StyleGrammar::Length, u8"0", false},
        {u8"margin-right", StyleGrammar::Length, u8"0", false},
        {u8"margin-bottom", StyleGrammar::Length, u8"0", false},
        {u8"margin-left", StyleGrammar::Length, u8"0", false},
        {u8"margin-inline-start", StyleGrammar::Length, nullptr, false},
        {u8"margin-inline-end", StyleGrammar::Length, nullptr, false},
        {u8"padding-inline-start", StyleGrammar::Length, nullptr, false},
        {u8"padding-inline-end", StyleGrammar::Length, nullptr, false},
        {u8"inset-inline-start", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"inset-inline-end", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"enabled", StyleGrammar::Keyword, nullptr, false},
        {u8"visibility", StyleGrammar::Keyword, u8"visible", true},
        {u8"color", StyleGrammar::Color, nullptr, true},
        {u8"text-align", StyleGrammar::Keyword, nullptr, true},
        {u8"vertical-align", StyleGrammar::Keyword, nullptr, false},
        {u8"font-family", StyleGrammar::Raw, nullptr, true},
        {u8"font-size", StyleGrammar::Length, nullptr, true},
        {u8"font-weight", StyleGrammar::Raw, u8"normal", true},
        {u8"font-style", StyleGrammar::Keyword, u8"normal", true},
        {u8"overflow-wrap", StyleGrammar::Keyword, u8"normal", true},
        {u8"white-space", StyleGrammar::Keyword, nullptr, true},
        {u8"line-height", StyleGrammar::Raw, u8"normal", true},
        {u8"letter-spacing", StyleGrammar::Raw, u8"normal", true},
        {u8"direction", StyleGrammar::Keyword, nullptr, false},
        {u8"background-color", StyleGrammar::Color, u8"transparent", false},
        {u8"background-image", StyleGrammar::BackgroundLayers, nullptr, false},
        {u8"background-size", StyleGrammar::Raw, nullptr, false},
        {u8"background-position", StyleGrammar::Raw, nullptr, false},
        {u8"border-image", StyleGrammar::Raw, nullptr, false},
        {u8"border-top-width", StyleGrammar::Length, nullptr, false},
        {u8"border-right-width", StyleGrammar::Length, nullptr, false},
        {u8"border-bottom-width", StyleGrammar::Length, nullptr, false},
        {u8"border-left-width", StyleGrammar::Length, nullptr, false},
        {u8"border-top-color", StyleGrammar::Color, nullptr, false},
        {u8"border-right-color", StyleGrammar::Color, nullptr, false},
        {u8"border-bottom-color", StyleGrammar::Color, nullptr, false},
        {u8"border-left-color", StyleGrammar::Color, nullptr, false},
        {u8"border-top-style", StyleGrammar::Keyword, nullptr, false},
        {u8"border-right-style", StyleGrammar::Keyword, nullptr, false},
        {u8"border-bottom-style", StyleGrammar::Keyword, nullptr, false},
        {u8"border-left-style", StyleGrammar::Keyword, nullptr, false},
        {u8"border-top-left-radius", StyleGrammar::Length, nullptr, false},
        {u8"border-top-right-radius", StyleGrammar::Length, nullptr, false},
        {u8"border-bottom-right-radius", StyleGrammar::Length, nullptr, false},
        {u8"border-bottom-left-radius", StyleGrammar::Length, nullptr, false},
        {u8"box-shadow", StyleGrammar::Shadows, u8"none", false},
        {u8"transform", StyleGrammar::Transforms, nullptr, false},
        {u8"transform-origin", StyleGrammar::TransformOrigin, nullptr, false},
        {u8"filter", StyleGrammar::Filters, u8"none", false},
        {u8"text-shadow", StyleGrammar::Shadows, nullptr, false},
        {u8"text-outline", StyleGrammar::TextOutline, nullptr, false},
        {u8"text-glow", StyleGrammar::TextGlow, nullptr, false},
        {u8"backdrop-filter", StyleGrammar::Filters, u8"none", false},
        {u8"mix-blend-mode", StyleGrammar::Keyword, u8"normal", false},
        {u8"overflow-x", StyleGrammar::Keyword, u8"visible", false},
        {u8"overflow-y", StyleGrammar::Keyword, u8"visible", false},
        {u8"scroll-behavior", StyleGrammar::Keyword, u8"auto", false},
        {u8"overscroll-behavior", StyleGrammar::Keyword, u8"auto", false},
        {u8"scrollbar-width", StyleGrammar::Keyword, u8"auto", false},
        {u8"scrollbar-visibility", StyleGrammar::Keyword, u8"auto", false},
        {u8"box-sizing", StyleGrammar::Keyword, nullptr, false},
        {u8"display", StyleGrammar::Keyword, nullptr, false},
        {u8"position", StyleGrammar::Keyword, nullptr, false},
        {u8"top", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"right", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"bottom", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"left", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"z-index", StyleGrammar::Number, nullptr, false},
        {u8"flex-direction", StyleGrammar::Keyword, nullptr, false},
        {u8"flex-wrap", StyleGrammar::Keyword, nullptr, false},
        {u8"justify-content", StyleGrammar::Keyword, nullptr, false},
        {u8"align-items", StyleGrammar::Keyword, nullptr, false},
        {u8"align-content", StyleGrammar::Keyword, nullptr, false},
        {u8"justify-items", StyleGrammar::Keyword, nullptr, false},
        {u8"row-gap", StyleGrammar::Length, nullptr, false},
        {u8"column-gap", StyleGrammar::Length, nullptr, false},
        {u8"flex-grow", StyleGrammar::Number, nullptr, false},
        {u8"flex-shrink", StyleGrammar::Number, nullptr, false},
        {u8"flex-basis", StyleGrammar::LengthOrKeyword, nullptr, false},
        {u8"aspect-ratio", StyleGrammar::Raw, nullptr, false},
        {u8"align-self", StyleGrammar::Keyword, nullptr, false},
        {u8"justify-self", StyleGrammar::Keyword, nullptr, false},
        {u8"order", StyleGrammar::Number, nullptr, false},
        {u8"grid-template-columns", StyleGrammar::Raw, nullptr, false},
        {u8"grid-template-rows", StyleGrammar::Raw, nullptr, false},
        {u8"grid-auto-columns", StyleGrammar::Raw, nullptr, false},
        {u8"grid-auto-rows", StyleGrammar::Raw, nullptr, false},
        {u8"grid-auto-flow", StyleGrammar::Keyword, nullptr, false},
        {u8"grid-column", StyleGrammar::Raw, nullptr, false},
        {u8"grid-row", StyleGrammar::Raw, nullptr, false},
        {u8"dock", StyleGrammar::Keyword, nullptr, false},
        {u8"transition-property", StyleGrammar::Raw, nullptr, false},
        {u8"transition-duration", StyleGrammar::Raw, nullptr, false},
        {u8"transition-timing-function", StyleGrammar::Raw, nullptr, false},
        {u8"transition-delay", StyleGrammar::Raw, nullptr, false},
        {u8"animation-name", StyleGrammar::Raw, nullptr, false},
        {u8"animation-duration", StyleGrammar::Raw, nullptr, false},
        {u8"animation-timing-function", StyleGrammar::Raw, nullptr, false},
        {u8"animation-delay", StyleGrammar::Raw, nullptr, false},
        {u8"animation-iteration-count", StyleGrammar::Raw, nullptr, false},
        {u8"animation-direction", StyleGrammar::Raw, nullptr, false},
        {u8"animation-fill-mode", StyleGrammar::Raw, nullptr, false},
        {u8"animation-play-state", StyleGrammar::Raw, nullptr, false},
    };
    // The count is worked out from the array's size, so a row can be added without touching a
    // number elsewhere.
    return core::Span<StylePropertySpec const>(kProperties, sizeof(kProperties) / sizeof(kProperties[0]));
}

namespace detail
{

// Binary search over an index of the table; null when the name is not built in, as with custom
// properties. The comparison is on exact bytes, so "Width" does not find "width".
StylePropertySpec const* FindStyleProperty(StringView name)
{
    struct Entry
    {
        // Views the row's own literal, so building the index copies no text.
        StringView name;
        StylePropertySpec const* row;
    };
    // Any total order will do: by length first, so most probes end on the length.
    auto const before = [](StringView a, StringView b) {
        // Equal lengths are settled here, which is also what lets the memcmp below use one size
        // for both sides.
        if (a.Size() != b.Size())
            return a.Size() < b.Size();
        return std::memcmp(a.Data(), b.Data(), a.Size()) < 0;
    };
    // Built once, on the first call, and only read afterwards; the language makes the
    // initialisation of a local static run once even when threads meet here. The table must
    // therefore be complete before the first lookup, which its constexpr rows ensure.
    static Array<Entry> const kIndex = [&] {
        Array<Entry> index;
        for (StylePropertySpec const& row : AllStyleProperties())
            index.PushBack(Entry{StringView(row.name), &row});
        // Must sort with the same `before` the search uses, or lower_bound would look in the wrong
        // half.
        std::sort(index.begin(), index.end(), [&](Entry const& a, Entry const& b) { return before(a.name, b.name); });
        return index;
    }();
    // Finds the first entry that is not before the name. By length, "top" comes first and "dock"
    // and "left" follow, so a search for "left" passes those two and stops on its own entry.
    Entry const* const found = std::lower_bound(kIndex.begin(), kIndex.end(), name,
                                                [&](Entry const& entry, StringView key) { return before(entry.name, key); });
    // lower_bound also stops on a neighbour when the name is absent: "gap" lands on "top", as both
    // have three letters and "gap" sorts lower. Only the equality test tells a hit from that.
    return found != kIndex.end() && found->name == name ? found->row : nullptr;
}

} // namespace detail

// Returns false and leaves `out` as it was when the text does not fit the grammar. On success only
// `kind` and the field that goes with it are written, so an `out` that is used again may still
// hold an older value in its other fields. Readers have to go by `kind`.
bool ParseStyleValue(StyleGrammar grammar, StringView text, StyleValue& out)
{
    // Done once for every grammar, so the keyword comparisons and the empty test below see no
    // outer spaces.
    text = core::Trim(text);
    switch (grammar)
    {
    case StyleGrammar::Number:
    {
        // Parsed into a local first, so that `out` changes only after the whole text has been
        // accepted.
        f32 number = 0.0f;
        if (!ParseNumberGrammar(text, number))
            return false;
        out.kind = StyleValueKind::Number;
        out.number = number;
        return true;
    }
    case StyleGrammar::Length:
    {
        Optional<LengthValue> const length = ParseLengthValue(text);
        if (!length)
            return false;
        out.kind = StyleValueKind::Length;
        out.length = *length;
        return true;
    }
    case StyleGrammar::Color:
    {
        Optional<Color> const color = ParseColor(text);
        if (!color)
            return false;
        out.kind = StyleValueKind::Color;
        out.color = *color;
        return true;
    }
    case StyleGrammar::Shadows:
    case StyleGrammar::TextOutline:
    case StyleGrammar::TextGlow:
    {
        // Three grammars end in the same kind of value, a list of shadows. Outline and glow share
        // one parser and differ only in the flag, which is true for the outline.
        Optional<Array<ShadowValue>> shadows = grammar == StyleGrammar::Shadows
                                                   ? ParseShadows(text)
                                                   : ParseTextEffectShadow(text, grammar == StyleGrammar::TextOutline);
        if (!shadows)
            return false;
        out.kind = StyleValueKind::Shadows;
        // Moved rather than copied, as the parsed list is not needed here again; the other list
        // grammars do the same.
        out.shadows = std::move(*shadows);
        return true;
    }
    case StyleGrammar::Transforms:
    {
        Optional<Array<TransformFunction>> transforms = ParseTransforms(text);
        if (!transforms)
            return false;
        out.kind = StyleValueKind::Transforms;
        out.transforms = std::move(*transforms);
        return true;
    }
    case StyleGrammar::TransformOrigin:
    {
        Optional<LengthPair> const origin = ParseTransformOrigin(text);
        if (!origin)
            return false;
        out.kind = StyleValueKind::Origin;
        // Both axes are set together under one kind, so a reader that sees Origin can use the two
        // without a further check.
        out.originX = origin->x;
        out.originY = origin->y;
        return true;
    }
    case StyleGrammar::BackgroundLayers:
    {
        Optional<Array<BackgroundLayer>> layers = ParseBackgroundLayers(text);
        if (!layers)
            return false;
        out.kind = StyleValueKind::Layers;
        out.layers = std::move(*layers);
        return true;
    }
    case StyleGrammar::Filters:
    {
        Optional<Array<FilterFunction>> filters = ParseFilters(text);
        if (!filters)
            return false;
        out.kind = StyleValueKind::Filters;
        out.filters = std::move(*filters);
        return true;
    }
    case StyleGrammar::LengthOrKeyword:
    {
        // Lengths are tried first, and only text that is no length is compared with the words. The
        // same property can therefore come back as Length for "10px" and as Text for "auto", and
        // code that wants pixels must check the kind.
        if (Optional<LengthValue> const length = ParseLengthValue(text))
        {
            out.kind = StyleValueKind::Length;
            out.length = *length;
            return true;
        }
        // One list serves every property with this grammar, without regard to which one is being
        // read. Any other word fails, and so does empty text unless the length parser takes it.
        bool const keyword = text == StringView(u8"auto") || text == StringView(u8"none") ||
                             text == StringView(u8"fit-content") || text == StringView(u8"min-content") ||
                             text == StringView(u8"max-content");
        if (!keyword)
            return false;
        out.kind = StyleValueKind::Text;
        out.text = String(text);
        return true;
    }
    case StyleGrammar::Keyword:
    case StyleGrammar::Raw:
        // Any text that is not empty passes, even for Keyword: the word is not checked against the
        // ones the property knows. What an unknown word means is left to the code that reads the
        // stored text.
        if (text.IsEmpty())
            return false;
        out.kind = StyleValueKind::Text;
        out.text = String(text);
        return true;
    }
    // A code past the thirteen grammars.
    return false;
}

// Tells by exact name whether a property is in the fixed list below. A property that is not
// listed, such as "width", gives false, so a new one counts as more than paint until it is added.
bool IsPaintOnlyStyleProperty(StringView name)
{
    // Matched without the property table: "caret-color" has no row there and still gives true.
    // Only longhand names are listed, so the four border colours appear one by one.
    static constexpr char8_t const* kPaintOnly[] = {
        u8"opacity",          u8"color",           u8"background-color",   u8"background-image",
        u8"border-top-color", u8"border-right-color", u8"border-bottom-color", u8"border-left-color",
        u8"caret-color",      u8"accent-color",
    };
    for (char8_t const* entry : kPaintOnly)
        if (name == StringView(entry))
            return true;
    return false;
}

} // namespace foundation::gui
