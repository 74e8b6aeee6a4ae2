/*
 * Turns bracket markup into styled runs, and compares, layers and joins such runs. Parse walks the
 * source once, gathering literal bytes in m_pending and handing each bracketed tag to Apply, which
 * opens a frame, adds an icon run or passes a closing tag to Close. Each frame holds a complete
 * style, so the innermost one alone decides how pending text looks. For that reason Flush has to
 * turn pending text into a run before the frames change. A tag that is turned down leaves runs and
 * frames as they were and goes back into the text.
 */
#include "Foundation/Gui/Text/TextRuns.h"

#include "Foundation/Gui/Style/CssValues.h"

#include <cmath>
#include <utility>

namespace foundation::gui
{

using core::Color;
using core::f32;
using core::Optional;
using core::String;
using core::StringView;
using core::u64;

namespace
{

constexpr char kUnclosed[] = "an unclosed '[' (write \"[[\" for a literal bracket)";
constexpr char kUnknownTag[] = "an unknown tag";
constexpr char kStyleValue[] = "[b], [i] and [u] take no value";
constexpr char kSizeValue[] = "[size=] takes a positive number";
constexpr char kFontValue[] = "[font=] takes a family name";
constexpr char kLinkValue[] = "[link=] takes an id";
constexpr char kColorValue[] = "[color=] takes #rrggbb, #rrggbbaa or a colour name";
constexpr char kOutlineValue[] = "[outline=] takes a width and a colour";
constexpr char kShadowValue[] = "[shadow=] takes x and y offsets, a blur and a colour";
constexpr char kGlowValue[] = "[glow=] takes a radius and a colour";
constexpr char kIconValue[] = "[icon=] takes an image path";
constexpr char kCloseNothing[] = "a close with nothing open";
constexpr char kCloseUnmatched[] = "a close that matches no open tag";
constexpr char kCloseInner[] = "closes tags opened inside it";

bool SameColor(Color const& a, Color const& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Compares field by field and exactly, so a member added to vg::TextEffects has to be added here
// too, or runs differing only in it would be joined.
bool SameEffects(vg::TextEffects const& a, vg::TextEffects const& b)
{
    return a.outlineWidth == b.outlineWidth && SameColor(a.outlineColor, b.outlineColor) &&
           a.shadowOffset.x == b.shadowOffset.x && a.shadowOffset.y == b.shadowOffset.y &&
           a.shadowBlur == b.shadowBlur && SameColor(a.shadowColor, b.shadowColor) && a.glowRadius == b.glowRadius &&
           SameColor(a.glowColor, b.glowColor);
}

// Three answers rather than two, because ApplyEffect tries an item that is no number as a colour,
// but turns down one that is an unusable number.
enum class MarkupNumber
{
    None,
    Finite,
    // Reads as a number but is no finite 32-bit float: infinities, NaN, 1e39.
    Unusable,
};

// The whole item as one decimal, with an optional sign.
MarkupNumber ReadMarkupNumber(StringView item, f32& out)
{
    item = core::Trim(item);
    char const* first = reinterpret_cast<char const*>(item.Data());
    char const* last = first + item.Size();
    // One leading plus is skipped, but not in front of a second sign: "+5" is read as "5", while
    // "+-5" is passed on whole instead of turning into -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double value = 0.0;
    if (first == last || !core::detail::FloatFromChars(first, last, value))
        return MarkupNumber::None;
    out = static_cast<f32>(value);
    // Tested after narrowing, since a value such as 1e39 is finite as a double and too large for a
    // float.
    return std::isfinite(out) ? MarkupNumber::Finite : MarkupNumber::Unusable;
}

// Folds ASCII capitals of the text only; the prefix is compared as given and so must be in lower
// case.
bool StartsWithIgnoringCase(StringView text, char const* prefix, u64 length)
{
    if (text.Size() < length)
        return false;
    for (u64 i = 0; i < length; ++i)
    {
        char8_t unit = text[i];
        if (unit >= u8'A' && unit <= u8'Z')
            unit = static_cast<char8_t>(unit + 32);
        if (unit != static_cast<char8_t>(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

bool TextRun::IsPlain() const
{
    // The effects' values are not looked at: without a bit in effectMask they have no influence in
    // EffectsOver.
    return !fontFamily && !size && !color && !bold && !italic && !underline && link.IsEmpty() && effectMask == 0 &&
           !IsIcon();
}

bool TextRun::SameStyle(TextRun const& other) const
{
    // Keeps Flush from appending text to an icon run, whose text PlainText would leave out.
    if (IsIcon() || other.IsIcon())
        return false;
    // Presence is compared first, so both values exist by the time they are read. An absent family
    // and a set one count as different styles.
    if (fontFamily.HasValue() != other.fontFamily.HasValue() ||
        (fontFamily && fontFamily.Value().View() != other.fontFamily.Value().View()))
        return false;
    if (size.HasValue() != other.size.HasValue() || (size && !(size.Value() == other.size.Value())))
        return false;
    if (color.HasValue() != other.color.HasValue() || (color && !SameColor(color.Value(), other.color.Value())))
        return false;
    return bold == other.bold && italic == other.italic && underline == other.underline &&
           link.View() == other.link.View() && effectMask == other.effectMask && SameEffects(effects, other.effects);
}

// Each effect is replaced as a whole group. A run with only kRunShadow set brings its own offset,
// blur and colour, and keeps the outline and glow of the base.
vg::TextEffects TextRun::EffectsOver(vg::TextEffects const& base) const
{
    vg::TextEffects result = base;
    if ((effectMask & kRunOutline) != 0)
    {
        result.outlineWidth = effects.outlineWidth;
        result.outlineColor = effects.outlineColor;
    }
    if ((effectMask & kRunShadow) != 0)
    {
        result.shadowOffset = effects.shadowOffset;
        result.shadowBlur = effects.shadowBlur;
        result.shadowColor = effects.shadowColor;
    }
    if ((effectMask & kRunGlow) != 0)
    {
        result.glowRadius = effects.glowRadius;
        result.glowColor = effects.glowColor;
    }
    return result;
}

TextDocument TextDocument::Plain(StringView text)
{
    TextDocument document;
    // Empty text gives a document without runs, not one empty run. Brackets in the text stay
    // literal, as no parser is involved.
    if (!text.IsEmpty())
        document.runs.EmplaceBack().text = String(text);
    return document;
}

String TextDocument::PlainText() const
{
    String text;
    for (TextRun const& run : runs)
    {
        // U+FFFC takes three bytes in UTF-8, so for "a", an icon and "b" the result has five bytes
        // and "b" sits at offset 4.
        if (run.IsIcon())
            core::AppendUtf8(text, 0xFFFC);
        else
            text.Append(run.text.View());
    }
    return text;
}

bool IsSvgDataUrl(StringView text)
{
    constexpr char kPrefix[] = "data:image/svg+xml";
    constexpr u64 kLength = sizeof(kPrefix) - 1;
    // The size test comes first because the last test reads the byte just after the prefix. That
    // byte must be a delimiter, so a longer type name starting with the same letters does not
    // pass.
    return text.Size() > kLength && StartsWithIgnoringCase(text, kPrefix, kLength) &&
           (text[kLength] == u8';' || text[kLength] == u8',');
}

namespace detail
{

TextMarkupParser::TextMarkupParser(StringView source, ColorResolver const* colorResolver)
    : m_source(source), m_colorResolver(colorResolver)
{
}

// Moves the collected arrays out and leaves open frames in place, so an object is good for one
// call. Tags still open at the end apply up to the end of the source.
TextDocument TextMarkupParser::Parse()
{
    u64 const size = m_source.Size();
    char8_t const* data = m_source.Data();
    u64 i = 0;
    while (i < size)
    {
        if (data[i] != u8'[')
        {
            // Literal bytes up to the next bracket in one append.
            u64 end = i + 1;
            while (end < size && data[end] != u8'[')
                ++end;
            m_pending.Append(data + i, end - i);
            i = end;
            continue;
        }
        if (i + 1 < size && data[i + 1] == u8'[')
        {
            // Both brackets are consumed for one literal, so "[[b]" comes out as the text "[b]"
            // and opens nothing.
            m_pending.PushBack(u8'[');
            i += 2;
            continue;
        }
        // Another '[' ends the search as well. In "[a [b]x" the first bracket therefore counts as
        // unclosed and stays text, while "[b]" still works as a tag.
        u64 k = i + 1;
        while (k < size && data[k] != u8']' && data[k] != u8'[')
            ++k;
        if (k < size && data[k] == u8']')
        {
            // For "[foo]" at 0, k is 4: Apply sees the three bytes "foo", and on refusal all five
            // bytes, brackets included, become text.
            if (!Apply(m_source.SubStr(i + 1, k - i - 1), i))
                m_pending.Append(data + i, k - i + 1);
            i = k + 1;
            continue;
        }
        Diagnose(i, kUnclosed);
        m_pending.PushBack(u8'[');
        // Steps over the bracket alone, so that what follows it is scanned afresh.
        ++i;
    }
    // Text after the last tag is still pending here and would be lost without this.
    Flush();
    TextDocument document;
    document.runs = std::move(m_runs);
    document.diagnostics = std::move(m_diagnostics);
    return document;
}

// Answers true when the tag is used up, false when the caller must keep it as text. Changes go
// into a copy of the current style, so a refusal halfway leaves the parser's style untouched.
bool TextMarkupParser::Apply(StringView tag, u64 offset)
{
    if (tag.IsEmpty())
        return Reject(offset, kUnknownTag);
    if (tag[0] == u8'/')
        return Close(core::Trim(tag.SubStr(1, tag.Size() - 1)), offset);

    // Only the first '=' splits, so "[link=a=b]" has the value "a=b".
    u64 equals = tag.Size();
    for (u64 i = 0; i < tag.Size(); ++i)
        if (tag[i] == u8'=')
        {
            equals = i;
            break;
        }
    bool const hasValue = equals < tag.Size();
    StringView const name = core::Trim(tag.SubStr(0, equals));
    StringView const value = hasValue ? core::Trim(tag.SubStr(equals + 1, tag.Size() - equals - 1)) : StringView();

    TextRun style = Current();
    if (name == StringView(u8"b") || name == StringView(u8"i") || name == StringView(u8"u"))
    {
        // Asks for the '=' rather than for a non-empty value, so "[b=]" is refused too.
        if (hasValue)
            return Reject(offset, kStyleValue);
        (name[0] == u8'b' ? style.bold : name[0] == u8'i' ? style.italic : style.underline) = true;
    }
    else if (name == StringView(u8"size"))
    {
        f32 number = 0.0f;
        // A missing value reads as no number and is refused here along with zero and negative
        // sizes.
        if (ReadMarkupNumber(value, number) != MarkupNumber::Finite || !(number > 0.0f))
            return Reject(offset, kSizeValue);
        style.size = number;
    }
    else if (name == StringView(u8"font"))
    {
        if (value.IsEmpty())
            return Reject(offset, kFontValue);
        style.fontFamily = String(value);
    }
    else if (name == StringView(u8"link"))
    {
        if (value.IsEmpty())
            return Reject(offset, kLinkValue);
        style.link = String(value);
    }
    else if (name == StringView(u8"color"))
    {
        Optional<Color> const color = ParseMarkupColor(value);
        if (!color)
            return Reject(offset, kColorValue);
        style.color = color.Value();
    }
    else if (name == StringView(u8"outline") || name == StringView(u8"shadow") || name == StringView(u8"glow"))
    {
        if (!ApplyEffect(name, value, style))
            return Reject(offset, name[0] == u8'o' ? kOutlineValue : name[0] == u8's' ? kShadowValue : kGlowValue);
    }
    else if (name == StringView(u8"icon"))
    {
        if (value.IsEmpty())
            return Reject(offset, kIconValue);
        // Text before the icon must become a run first to keep its place. The icon takes the
        // surrounding style but opens no frame, so it needs no closing tag.
        Flush();
        TextRun& icon = m_runs.PushBack(std::move(style));
        icon.icon = String(value);
        return true;
    }
    else
    {
        return Reject(offset, kUnknownTag);
    }
    // Pending text belongs to the style outside this tag: with the frame pushed first, the "a" of
    // "a[b]c" would turn bold.
    Flush();
    MarkupFrame& frame = m_frames.EmplaceBack();
    frame.tag = String(name);
    frame.style = std::move(style);
    return true;
}

// An empty name, as in "[/]", closes the innermost tag. A named close also drops everything opened
// inside it: in "[b][i]x[/b]y" found is 0, both frames go, the inner close is diagnosed, and "y"
// is plain.
bool TextMarkupParser::Close(StringView name, u64 offset)
{
    if (m_frames.IsEmpty())
        return Reject(offset, kCloseNothing);
    u64 found = m_frames.Size() - 1;
    if (!name.IsEmpty())
    {
        // The size serves as "not found", being no valid index.
        found = m_frames.Size();
        for (u64 i = m_frames.Size(); i-- > 0;)
            if (m_frames[i].tag.View() == name)
            {
                found = i;
                break;
            }
        if (found == m_frames.Size())
            return Reject(offset, kCloseUnmatched);
        if (found != m_frames.Size() - 1)
            Diagnose(offset, kCloseInner);
    }
    // Must precede the Resize, since the pending text still takes its style from the frames about
    // to go.
    Flush();
    m_frames.Resize(found);
    return true;
}

// Reads up to three numbers followed by at most one colour, separated by spaces. The style is
// written only after the checks have passed.
bool TextMarkupParser::ApplyEffect(StringView name, StringView value, TextRun& style) const
{
    f32 numbers[3] = {};
    u64 count = 0;
    Optional<Color> color;
    u64 i = 0;
    while (i < value.Size())
    {
        if (value[i] == u8' ')
        {
            ++i;
            continue;
        }
        u64 end = i;
        while (end < value.Size() && value[end] != u8' ')
            ++end;
        StringView const item = core::Trim(value.SubStr(i, end - i));
        i = end;
        // The colour has to be the last item; anything after it refuses the tag.
        if (color)
            return false;
        f32 number = 0.0f;
        MarkupNumber const kind = ReadMarkupNumber(item, number);
        // Leaves before the colour lookup, so an unusable number is not offered to the resolver as
        // a name.
        if (kind == MarkupNumber::Unusable)
            return false;
        if (kind == MarkupNumber::Finite)
        {
            if (count == 3)
                return false;
            numbers[count++] = number;
            continue;
        }
        color = ParseMarkupColor(item);
        if (!color)
            return false;
    }
    if (name == StringView(u8"shadow"))
    {
        // Offsets may be negative, the blur may not. "2 3" gives offsets 2 and 3, no blur and
        // half-transparent black.
        if (count < 2 || (count == 3 && !(numbers[2] >= 0.0f)))
            return false;
        style.effects.shadowOffset = core::Float2(numbers[0], numbers[1]);
        style.effects.shadowBlur = count == 3 ? numbers[2] : 0.0f;
        style.effects.shadowColor = color ? color.Value() : Color{0.0f, 0.0f, 0.0f, 0.5f};
        style.effectMask |= kRunShadow;
        return true;
    }
    // Zero is allowed and still sets the mask bit, so "[outline=0]" overrides the base's outline
    // width with 0.
    if (count != 1 || !(numbers[0] >= 0.0f))
        return false;
    if (name == StringView(u8"outline"))
    {
        style.effects.outlineWidth = numbers[0];
        style.effects.outlineColor = color ? color.Value() : Color{0.0f, 0.0f, 0.0f, 1.0f};
        style.effectMask |= kRunOutline;
    }
    else
    {
        style.effects.glowRadius = numbers[0];
        style.effects.glowColor = color ? color.Value() : Color{1.0f, 1.0f, 1.0f, 1.0f};
        style.effectMask |= kRunGlow;
    }
    return true;
}

void TextMarkupParser::Flush()
{
    if (m_pending.IsEmpty())
        return;
    TextRun style = Current();
    // Joins text that tags have split without changing its style: "a[b][/b]c" ends as the single
    // run "ac".
    if (!m_runs.IsEmpty() && m_runs.Back().SameStyle(style))
    {
        m_runs.Back().text.Append(m_pending.View());
    }
    else
    {
        style.text = m_pending;
        m_runs.PushBack(std::move(style));
    }
    m_pending.Clear();
}

TextRun TextMarkupParser::Current() const
{
    // Returns a copy the caller may alter. No merging of outer frames is needed, and dropping a
    // frame brings the earlier style back.
    return m_frames.IsEmpty() ? TextRun{} : m_frames.Back().style;
}

Optional<Color> TextMarkupParser::ParseMarkupColor(StringView text) const
{
    if (text.IsEmpty())
        return Optional<Color>();
    // The resolver comes before ParseColor, so its names win over the built-in ones; text starting
    // with '#' skips it. For "$accent" it is asked for "accent", but if it has no answer
    // ParseColor gets the text with its '$'.
    if (text[0] != u8'#' && m_colorResolver != nullptr && *m_colorResolver)
    {
        StringView const name = text[0] == u8'$' ? text.SubStr(1, text.Size() - 1) : text;
        if (Optional<Color> const resolved = (*m_colorResolver)(name))
            return resolved;
    }
    return ParseColor(text);
}

void TextMarkupParser::Diagnose(u64 offset, char const* message)
{
    TextMarkupDiagnostic& diagnostic = m_diagnostics.EmplaceBack();
    diagnostic.offset = offset;
    diagnostic.message = String(StringView(reinterpret_cast<char8_t const*>(message)));
}

// Returns false so that callers can refuse a tag in one statement. Diagnose is called directly
// where a tag is still carried out, as in Close.
bool TextMarkupParser::Reject(u64 offset, char const* message)
{
    Diagnose(offset, message);
    return false;
}

} // namespace detail

} // namespace foundation::gui
