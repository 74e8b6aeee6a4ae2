// Shorthand declarations expanded into the longhands of the property table,
// as text; parsing the longhand values is left to the property table.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <cmath>
#include <cstdio>

namespace foundation::gui
{

namespace
{

// Handed to ParseSides as the word converter, so each side keeps the text it was written with and
// no length or color check happens here. The view points into the caller's value and owns nothing.
StringView PassThrough(StringView word)
{
    return word;
}

// Pairs detail::kSides[i] with sides.sides[i], so both have to list the sides in the same order.
// With empty prefix and suffix, the longhand is the bare side name, as "inset" needs.
void PushSides(Array<StyleLonghand>& out, StyleSides const& sides, char8_t const* prefix, char8_t const* suffix)
{
    for (usize i = 0; i < 4; ++i)
        detail::Push(out, detail::Joined(prefix, detail::kSides[i], suffix).View(), sides.sides[i]);
}

// Tests characters only and leaves the number itself to whoever parses the longhand. "1.5" passes,
// while "10px" fails at 'p' and is therefore taken as a basis by the flex branch.
bool IsFlexNumber(StringView word)
{
    for (char8_t unit : word)
        if (!detail::IsDigitByte(unit) && unit != u8'+' && unit != u8'-' && unit != u8'.')
            return false;
    return true;
}

String JoinTexts(Array<String> const& parts)
{
    String out;
    for (usize i = 0; i < parts.Size(); ++i)
    {
        if (i > 0)
            out.Append(StringView(u8", "));
        out.Append(parts[i].View());
    }
    return out;
}

// Adds exactly one entry to each array, which keeps names[i] and values[i] a pair;
// ExpandStyleShorthand walks both with a single index. An empty list becomes the fallback, so the
// longhand is written even when the shorthand held no item.
void Emit(Array<String>& names, Array<String>& values, char8_t const* name, Array<String> const& list,
          char8_t const* fallback)
{
    names.PushBack(String(name));
    values.PushBack(list.IsEmpty() ? String(fallback) : JoinTexts(list));
}

// Plain decimals: the time reader reads no exponent, so "1e+06s" would come
// back as one second.
String Seconds(f32 value)
{
    // Printing an infinity or NaN would give a word instead of digits, so such a time turns into
    // "0s".
    if (!std::isfinite(value))
        value = 0.0f;
    char buffer[128];
    int length = std::snprintf(buffer, sizeof buffer, "%.7f", static_cast<double>(value));
    // The seven fixed decimals are cut back from the right: "1.5000000" becomes "1.5". The decimal
    // point stops the loop before it reaches zeros of the whole part, so "10.0000000" shrinks to
    // "10." and then to "10", not to "1".
    while (length > 1 && buffer[length - 1] == '0')
        --length;
    if (length > 1 && buffer[length - 1] == '.')
        --length;
    // The unit overwrites the character after the last digit, possibly the terminator, so the text
    // is built from an explicit length below.
    buffer[length++] = 's';
    return String(StringView(reinterpret_cast<char8_t const*>(buffer), static_cast<usize>(length)));
}

} // namespace

namespace detail
{

// Builds new Strings for name and value, which lets callers pass views into temporaries such as
// Joined(...).View() that die at the end of the statement.
void Push(Array<StyleLonghand>& out, StringView name, StringView value)
{
    out.PushBack(StyleLonghand{String(name), String(value)});
}

String Joined(char8_t const* a, char8_t const* b, char8_t const* c)
{
    String out(a);
    out.Append(StringView(b));
    out.Append(StringView(c));
    return out;
}

// Sorts the words by what they parse as, not by position: "solid 2px red" and "red solid 2px" give
// the same three parts. A part that is left out keeps its default. Returns false for an empty
// value or a word that fits no free part; the outputs may then be partly overwritten, so callers
// must drop them.
bool SplitBorder(StringView value, String& width, String& style, String& color)
{
    width = String(u8"3px");
    style = String(u8"none");
    color = String(u8"#000000");
    Array<StringView> const words = SplitTopLevel(value, u8' ');
    if (words.IsEmpty())
        return false;
    static constexpr char8_t const* kStyles[] = {u8"none", u8"solid", u8"hidden", u8"dashed", u8"dotted", u8"double"};
    bool styled = false;
    bool sized = false;
    bool colored = false;
    for (StringView const word : words)
    {
        bool isStyle = false;
        for (char8_t const* name : kStyles)
            isStyle = isStyle || word == StringView(name);
        // Each part is taken once. A second style word skips this branch and has to pass as a
        // length or a color, otherwise the whole value is refused.
        if (!styled && isStyle)
        {
            style = String(word);
            styled = true;
        }
        else if (!sized && ParseLengthValue(word))
        {
            width = String(word);
            sized = true;
        }
        else if (colored || !ParseColor(word))
        {
            return false;
        }
        else
        {
            color = String(word);
            colored = true;
        }
    }
    return true;
}

} // namespace detail

// Every parsed transition adds one entry to all four lists, so position i in each comma-separated
// longhand describes the same transition.
void ExpandTransition(StringView value, Array<String>& names, Array<String>& values)
{
    Array<String> properties;
    Array<String> durations;
    Array<String> easings;
    Array<String> delays;
    for (TransitionSpec const& timing : ParseTransitionList(value))
    {
        properties.PushBack(timing.m_property);
        durations.PushBack(Seconds(timing.m_duration));
        easings.PushBack(detail::EasingText(timing.m_easing));
        delays.PushBack(Seconds(timing.m_delay));
    }
    Emit(names, values, u8"transition-property", properties, u8"none");
    Emit(names, values, u8"transition-duration", durations, u8"0s");
    Emit(names, values, u8"transition-timing-function", easings, u8"0s");
    Emit(names, values, u8"transition-delay", delays, u8"0s");
}

void ExpandAnimation(StringView value, Array<String>& names, Array<String>& values)
{
    // Slot n holds the pieces of kNames[n] and falls back to kDefaults[n]. All three must change
    // together when a longhand is added or moved.
    Array<String> lists[8];
    for (AnimationSpec const& timing : ParseAnimationList(value))
    {
        lists[0].PushBack(timing.m_name);
        lists[1].PushBack(Seconds(timing.m_duration));
        lists[2].PushBack(detail::EasingText(timing.m_easing));
        lists[3].PushBack(Seconds(timing.m_delay));
        // A negative count stands for endless repetition and has to be written as the keyword,
        // since a printed negative number would lose that meaning.
        lists[4].PushBack(timing.m_iterations < 0.0f ? String(u8"infinite") : core::Format(u8"{}", timing.m_iterations));
        static constexpr char8_t const* kDirections[] = {u8"normal", u8"reverse", u8"alternate", u8"alternate-reverse"};
        static constexpr char8_t const* kFills[] = {u8"none", u8"forwards", u8"backwards", u8"both"};
        // The position in kDirections and kFills is the numeric code, 0 normal to 3
        // alternate-reverse and 0 none to 3 both, the same codes AnimationTrack uses. Codes of 4
        // and above read as entry 0 instead of indexing past the table.
        lists[5].PushBack(String(timing.m_direction < 4 ? kDirections[timing.m_direction] : kDirections[0]));
        lists[6].PushBack(String(timing.m_fill < 4 ? kFills[timing.m_fill] : kFills[0]));
        lists[7].PushBack(String(timing.m_playState != 0 ? u8"paused" : u8"running"));
    }
    static constexpr char8_t const* kNames[8] = {
        u8"animation-name",  u8"animation-duration",        u8"animation-timing-function", u8"animation-delay",
        u8"animation-iteration-count", u8"animation-direction", u8"animation-fill-mode", u8"animation-play-state",
    };
    static constexpr char8_t const* kDefaults[8] = {u8"none", u8"0s",     u8"ease", u8"0s",
                                                    u8"1",    u8"normal", u8"none", u8"running"};
    for (usize i = 0; i < 8; ++i)
        Emit(names, values, kNames[i], lists[i], kDefaults[i]);
}

// Appends to out without clearing it. False means a known shorthand had a value that could not be
// split, and in that case nothing has been appended, because each branch finishes its checks
// before its first Push. True does not mean the longhand values are valid.
bool ExpandStyleShorthand(StringView name, StringView value, Array<StyleLonghand>& out)
{
    value = core::Trim(value);
    auto const is = [&](char8_t const* shorthand) { return name == StringView(shorthand); };

    if (is(u8"border"))
    {
        String width;
        String style;
        String color;
        if (!detail::SplitBorder(value, width, style, color))
            return false;
        for (char8_t const* side : detail::kSides)
        {
            detail::Push(out, detail::Joined(u8"border-", side, u8"-width").View(), width.View());
            detail::Push(out, detail::Joined(u8"border-", side, u8"-style").View(), style.View());
            detail::Push(out, detail::Joined(u8"border-", side, u8"-color").View(), color.View());
        }
        return true;
    }
    // The whole name is compared, so "border-width" is not caught here and goes on to the side
    // table below.
    for (char8_t const* side : detail::kSides)
    {
        String const shorthand = detail::Joined(u8"border-", side, u8"");
        if (!(name == shorthand.View()))
            continue;
        String width;
        String style;
        String color;
        if (!detail::SplitBorder(value, width, style, color))
            return false;
        detail::Push(out, detail::Joined(u8"border-", side, u8"-width").View(), width.View());
        detail::Push(out, detail::Joined(u8"border-", side, u8"-style").View(), style.View());
        detail::Push(out, detail::Joined(u8"border-", side, u8"-color").View(), color.View());
        return true;
    }
    // One row yields four longhands, each named prefix + side + suffix; for a side called "top",
    // the "border-width" row gives "border-top-width".
    struct SidesShorthand
    {
        char8_t const* name;
        char8_t const* prefix;
        char8_t const* suffix;
    };
    static constexpr SidesShorthand kSideShorthands[] = {
        {u8"inset", u8"", u8""},
        {u8"border-width", u8"border-", u8"-width"},
        {u8"border-color", u8"border-", u8"-color"},
        {u8"border-style", u8"border-", u8"-style"},
        {u8"padding", u8"padding-", u8""},
        {u8"margin", u8"margin-", u8""},
    };
    for (SidesShorthand const& entry : kSideShorthands)
    {
        if (!is(entry.name))
            continue;
        Optional<StyleSides> const sides = ParseSides(value, PassThrough);
        if (!sides)
            return false;
        PushSides(out, *sides, entry.prefix, entry.suffix);
        return true;
    }
    struct PairShorthand
    {
        char8_t const* name;
        char8_t const* first;
        char8_t const* last;
    };
    static constexpr PairShorthand kPairs[] = {
        {u8"overflow", u8"overflow-x", u8"overflow-y"},
        {u8"gap", u8"row-gap", u8"column-gap"},
        {u8"inset-inline", u8"inset-inline-start", u8"inset-inline-end"},
        {u8"margin-inline", u8"margin-inline-start", u8"margin-inline-end"},
        {u8"padding-inline", u8"padding-inline-start", u8"padding-inline-end"},
    };
    for (PairShorthand const& entry : kPairs)
    {
        if (!is(entry.name))
            continue;
        // One word serves both longhands, since the first and last word are then the same: "gap:
        // 4px" sets row-gap and column-gap to 4px, "gap: 4px 8px" sets them to 4px and 8px. No
        // words or more than two are refused.
        Array<StringView> const words = SplitTopLevel(value, u8' ');
        if (words.Size() < 1 || words.Size() > 2)
            return false;
        detail::Push(out, StringView(entry.first), words[0]);
        detail::Push(out, StringView(entry.last), words[words.Size() - 1]);
        return true;
    }
    if (is(u8"border-radius"))
    {
        Optional<StyleSides> const sides = ParseSides(value, PassThrough);
        if (!sides)
            return false;
        // Corner i takes slot i of the parsed sides, so this order, clockwise from the top left,
        // must stay as it is.
        static constexpr char8_t const* kCorners[4] = {u8"border-top-left-radius", u8"border-top-right-radius",
                                                       u8"border-bottom-right-radius", u8"border-bottom-left-radius"};
        for (usize i = 0; i < 4; ++i)
            detail::Push(out, StringView(kCorners[i]), sides->sides[i]);
        return true;
    }
    if (is(u8"flex"))
    {
        Array<StringView> const words = SplitTopLevel(value, u8' ');
        // Starting values for parts the shorthand leaves out. The keywords change one of them
        // each: "none" ends as 0 0 auto, "auto" as 1 1 auto.
        StringView grow = u8"0";
        StringView shrink = u8"1";
        StringView basis = u8"auto";
        if (words.Size() == 1 && words[0] == StringView(u8"none"))
        {
            shrink = u8"0";
        }
        else if (words.Size() == 1 && words[0] == StringView(u8"auto"))
        {
            grow = u8"1";
        }
        else
        {
            usize numbers = 0;
            for (StringView const word : words)
            {
                // The first two numbers are grow and shrink; a third one falls through to the
                // basis, so "1 1 0" gets basis "0". A grow factor also switches the basis from
                // auto to 0px, which a later word may replace: "2" gives 2 1 0px, "2 3 10px" gives
                // 2 3 10px.
                if (IsFlexNumber(word) && numbers < 2)
                {
                    if (numbers == 0)
                    {
                        grow = word;
                        basis = u8"0px";
                    }
                    else
                    {
                        shrink = word;
                    }
                    ++numbers;
                }
                else
                {
                    basis = word;
                }
            }
        }
        detail::Push(out, u8"flex-grow", grow);
        detail::Push(out, u8"flex-shrink", shrink);
        detail::Push(out, u8"flex-basis", basis);
        return true;
    }
    if (is(u8"flex-flow"))
    {
        for (StringView const word : SplitTopLevel(value, u8' '))
        {
            // Each word is classified by itself, so "column wrap" and "wrap column" set the same
            // longhands. Any word that is not a wrap keyword is passed on as the direction,
            // unchecked.
            bool const wrap = word == StringView(u8"wrap") || word == StringView(u8"nowrap") ||
                              word == StringView(u8"wrap-reverse");
            detail::Push(out, wrap ? StringView(u8"flex-wrap") : StringView(u8"flex-direction"), word);
        }
        return true;
    }
    if (is(u8"background"))
    {
        Array<StringView> const layers = SplitTopLevel(value, u8',');
        if (layers.IsEmpty())
            return false;
        usize imageCount = layers.Size();
        StringView color = u8"transparent";
        // Only the last layer can supply the color, and it then no longer counts as an image.
        // "url(a.png), red" gives color red and image "url(a.png)"; "red" alone leaves imageCount
        // at 0, so the image is written as "none".
        if (ParseColor(layers[layers.Size() - 1]))
        {
            color = layers[layers.Size() - 1];
            --imageCount;
        }
        String images;
        for (usize i = 0; i < imageCount; ++i)
        {
            if (i > 0)
                images.Append(StringView(u8", "));
            images.Append(layers[i]);
        }
        detail::Push(out, u8"background-color", color);
        detail::Push(out, u8"background-image", imageCount == 0 ? StringView(u8"none") : images.View());
        return true;
    }
    if (is(u8"transition") || is(u8"animation"))
    {
        Array<String> names;
        Array<String> values;
        if (is(u8"transition"))
            ExpandTransition(value, names, values);
        else
            ExpandAnimation(value, names, values);
        for (usize i = 0; i < names.Size(); ++i)
            detail::Push(out, names[i].View(), values[i].View());
        return true;
    }
    // Any name not matched above is taken as a longhand already and forwarded with its trimmed
    // value, so callers can send every declaration through this function.
    detail::Push(out, name, value);
    return true;
}

} // namespace foundation::gui
