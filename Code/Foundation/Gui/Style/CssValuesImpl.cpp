/*
 * Reads CSS text for colours, lengths, calc() expressions, booleans, angles and times into typed
 * values, and gives an empty Optional when the text does not read. Numbers go through ParseLength,
 * which ignores whatever follows the digits, so the readers here look at the unit themselves.
 * Colours recurse: ParseColor enters ParseColorAt at depth 0, and color-mix() hands its two parts
 * back to it one level deeper until the nesting limit. CalcParser reduces a calc() to one
 * coefficient per length unit, or to a plain number. ParseLengthValue stores those coefficients,
 * and ResolveLengthValue turns them into one number once font sizes, viewport and percentage base
 * are known.
 */
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <cmath>

namespace foundation::gui
{

namespace
{


// `count` must not exceed the text's size, or the unsigned subtraction wraps; callers test the
// suffix or the size first.
StringView DropEnd(StringView text, usize count)
{
    return text.SubStr(0, text.Size() - count);
}

// A NaN would pass both comparisons unchanged, so this relies on ParseLength handing out finite
// numbers only.
f32 Clamp01(f32 value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Sum and Product call this after every operation: two finite terms can still add or multiply to
// infinity, and a later subtraction could turn that into NaN.
bool AllFinite(detail::CalcValue const& value)
{
    for (f32 term : value.terms)
        if (!std::isfinite(term))
            return false;
    return std::isfinite(value.number);
}

// The function form: the name, "(" right after it, ")" at the end; the
// arguments are the bytes between.
bool FunctionArguments(StringView text, StringView name, StringView& arguments)
{
    // The size test comes first because it keeps text[name.Size()] in range and makes "(" and ")"
    // two different bytes. "hsl(" is turned away, while "hsl()" passes with empty arguments.
    if (text.Size() <= name.Size() + 1 || !detail::StartsWith(text, name) || text[name.Size()] != u8'(' ||
        text[text.Size() - 1] != u8')')
        return false;
    arguments = text.SubStr(name.Size() + 1, text.Size() - name.Size() - 2);
    return true;
}

// Declared ahead because the recursion is mutual: ParseColorAt calls ParseColorMix, whose MixPart
// calls ParseColorAt.
Optional<Color> ParseColorAt(StringView text, u32 depth);

Optional<Color> ParseHsl(StringView arguments)
{
    StringView parts[4];
    usize const count = detail::ColorArguments(arguments, parts);
    if (count < 3)
        return Optional<Color>();
    StringView hueText = parts[0];
    if (hueText.Size() > 3 && detail::EndsWith(hueText, u8"deg"))
        hueText = DropEnd(hueText, 3);
    Optional<f32> const hue = ParseLength(hueText);
    // With a scale of 100, "50%" and "50" both read as 50 and become 0.5 after the division below.
    // Alpha uses a scale of 1, so there "50%" and "0.5" mean the same.
    Optional<f32> const saturation = detail::NumberOrPercent(parts[1], 100.0f);
    Optional<f32> const lightness = detail::NumberOrPercent(parts[2], 100.0f);
    Optional<f32> const alpha = count == 3 ? Optional<f32>(1.0f) : detail::NumberOrPercent(parts[3], 1.0f);
    if (!hue || !saturation || !lightness || !alpha)
        return Optional<Color>();
    // Hue is passed on unclamped because HslToRgb wraps it into one turn; the other three must lie
    // in 0 to 1 for its formula.
    return Optional<Color>(
        detail::HslToRgb(*hue, Clamp01(*saturation / 100.0f), Clamp01(*lightness / 100.0f), Clamp01(*alpha)));
}

// A colour with an optional trailing percentage; `percent` stays empty when
// there is none or it does not read.
Optional<Color> MixPart(StringView piece, u32 depth, Optional<f32>& percent)
{
    StringView colorText = piece;
    if (detail::EndsWith(piece, u8"%"))
    {
        // Ends up as the index of the last blank, with piece.Size() meaning none. In "red 30%" it
        // is 3, so "30%" becomes the percentage and "red" the colour. Taking the last blank leaves
        // blanks inside a colour function alone.
        usize blank = piece.Size();
        for (usize i = 0; i < piece.Size(); ++i)
            if (piece[i] == u8' ' || (piece[i] >= 9 && piece[i] <= 13))
                blank = i;
        if (blank < piece.Size())
        {
            percent = detail::NumberOrPercent(piece.SubStr(blank + 1, piece.Size() - blank - 1), 100.0f);
            colorText = core::Trim(piece.SubStr(0, blank));
        }
    }
    return ParseColorAt(colorText, depth);
}

Optional<Color> ParseColorMix(StringView arguments, u32 depth)
{
    // Expects three pieces: the colour space and two colours, each with an optional percentage.
    // Only commas outside parentheses cut, so "in srgb, rgb(1,2,3), red" gives three pieces and
    // not five.
    StringView pieces[3];
    usize count = 0;
    usize start = 0;
    u32 parentheses = 0;
    // Runs one step past the end, where a made-up comma closes the last piece. If a parenthesis is
    // still open there, that comma does not cut, the count stays short and the text fails.
    for (usize i = 0; i <= arguments.Size() && count < 3; ++i)
    {
        char8_t const unit = i < arguments.Size() ? arguments[i] : u8',';
        if (unit == u8'(')
            ++parentheses;
        else if (unit == u8')' && parentheses > 0)
            --parentheses;
        else if (unit == u8',' && parentheses == 0)
        {
            pieces[count++] = core::Trim(arguments.SubStr(start, i - start));
            start = i + 1;
        }
    }
    if (count != 3)
        return Optional<Color>();
    if (!(pieces[0] == StringView(u8"in srgb")) && !(pieces[0] == StringView(u8"in srgb-linear")))
        return Optional<Color>();
    Optional<f32> p1;
    Optional<f32> p2;
    Optional<Color> const c1 = MixPart(pieces[1], depth, p1);
    if (!c1)
        return Optional<Color>();
    Optional<Color> const c2 = MixPart(pieces[2], depth, p2);
    if (!c2)
        return Optional<Color>();
    // Without percentages each colour weighs 50. A single percentage leaves the other colour the
    // rest of 100: "red 30%, blue" gives 30 and 70.
    f32 w1 = 50.0f;
    f32 w2 = 50.0f;
    if (p1 && p2)
    {
        w1 = *p1;
        w2 = *p2;
    }
    else if (p1)
    {
        w1 = *p1;
        w2 = 100.0f - *p1;
    }
    else if (p2)
    {
        w2 = *p2;
        w1 = 100.0f - *p2;
    }
    f32 const sum = w1 + w2;
    // Guards the divisions below: "red 0%, blue 0%" has no weights to normalise. Written as a
    // negation so that a NaN sum fails too.
    if (!(sum > 0.0f))
        return Optional<Color>();
    f32 const weight1 = w1 / sum;
    f32 const weight2 = w2 / sum;
    f32 const alpha = c1->a * weight1 + c2->a * weight2;
    // `mix` divides by this alpha, so a fully transparent result has to leave before it.
    if (!(alpha > 0.0f))
        return Optional<Color>(Color(0.0f, 0.0f, 0.0f, 0.0f));
    // Channels are weighted by their own alpha and divided by the mixed alpha, so a transparent
    // colour adds no tint. Half rgb(255,0,0) and half transparent gives alpha 0.5 and red (1 * 1 *
    // 0.5 + 0) / 0.5 = 1: still full red, not a darker one.
    auto const mix = [&](f32 a, f32 b) { return (a * c1->a * weight1 + b * c2->a * weight2) / alpha; };
    // Percentages adding up to less than 100 also thin the result: two opaque colours at 20% each
    // mix half and half, with alpha 40 / 100 = 0.4. A sum above 100 is only normalised and leaves
    // alpha as it is.
    Color const result(mix(c1->r, c2->r), mix(c1->g, c2->g), mix(c1->b, c2->b),
                       alpha * (sum < 100.0f ? sum : 100.0f) / 100.0f);
    // Huge percentages of huge channels (rgb(3e38, ...)) overflow.
    if (!std::isfinite(result.r) || !std::isfinite(result.g) || !std::isfinite(result.b) ||
        !std::isfinite(result.a))
        return Optional<Color>();
    return Optional<Color>(result);
}

// The caller has already seen "#" at index 0, so the text is not empty and the subtraction below
// cannot wrap. Three, six or eight digits are read; any other count fails.
Optional<Color> ParseHex(StringView text)
{
    usize const digits = text.Size() - 1;
    if (digits != 3 && digits != 6 && digits != 8)
        return Optional<Color>();
    int values[8] = {};
    for (usize i = 0; i < digits; ++i)
    {
        // HexDigit answers -1 for a byte that is no hex digit; it must be caught here, before the
        // value enters the channel arithmetic.
        values[i] = detail::HexDigit(text[i + 1]);
        if (values[i] < 0)
            return Optional<Color>();
    }
    // Multiplying by 17 doubles a digit as CSS does for the short form: "8" stands for "88", and 8
    // * 17 = 136 = 8 * 16 + 8.
    if (digits == 3)
        return Optional<Color>(Color(static_cast<f32>(values[0] * 17) / 255.0f,
                                     static_cast<f32>(values[1] * 17) / 255.0f,
                                     static_cast<f32>(values[2] * 17) / 255.0f, 1.0f));
    // `index` is the high digit of a two-digit channel: "80" gives 8 * 16 + 0 = 128, about 0.502
    // after the division. Only the eight-digit form carries an alpha pair.
    auto const pair = [&](usize index) { return static_cast<f32>(values[index] * 16 + values[index + 1]) / 255.0f; };
    return Optional<Color>(Color(pair(0), pair(2), pair(4), digits == 8 ? pair(6) : 1.0f));
}

// `open` is the index of "(": 3 for "rgb(", 4 for "rgba(". The content runs to the first ")" after
// it, or to the end of the text when there is none.
Optional<Color> ParseRgb(StringView text, usize open)
{
    usize end = text.Size();
    for (usize i = open + 1; i < text.Size(); ++i)
        if (text[i] == u8')')
        {
            end = i;
            break;
        }
    StringView const content = text.SubStr(open + 1, end - open - 1);
    // Components the text leaves out keep these values: 0 for a colour channel, 1 for alpha.
    f32 channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    usize count = 0;
    usize start = 0;
    // The extra step at i == content.Size() closes the last component, which has no comma after
    // it. An empty component fails the whole colour, so "rgb()" and "rgb(1,,2)" give no value.
    for (usize i = 0; i <= content.Size() && count < 4; ++i)
    {
        if (i < content.Size() && content[i] != u8',')
            continue;
        StringView const piece = core::Trim(content.SubStr(start, i - start));
        start = i + 1;
        if (piece.IsEmpty())
            return Optional<Color>();
        Optional<f32> const value = ParseLength(piece);
        if (!value)
            return Optional<Color>();
        // The first three run from 0 to 255 in the text and are scaled to 0 to 1; alpha is written
        // in 0 to 1 already. "rgba(255, 0, 0, 0.5)" gives 1, 0, 0, 0.5. Nothing is clamped here.
        channels[count] = count < 3 ? *value / 255.0f : *value;
        ++count;
    }
    return Optional<Color>(Color(channels[0], channels[1], channels[2], channels[3]));
}

// Picks the reader by the form of the text and falls back to the colour names. `depth` counts the
// color-mix() calls around this text.
Optional<Color> ParseColorAt(StringView text, u32 depth)
{
    text = core::Trim(text);
    if (text.IsEmpty())
        return Optional<Color>();
    StringView arguments;
    // The order of the two names does not matter: "hsl" cannot match "hsla(...)", because "(" must
    // follow the name directly.
    if (FunctionArguments(text, u8"hsl", arguments) || FunctionArguments(text, u8"hsla", arguments))
        return ParseHsl(arguments);
    if (FunctionArguments(text, u8"color-mix", arguments))
    {
        // Bounds the recursion, so that deeply nested color-mix() text ends without a value and
        // cannot exhaust the stack.
        if (depth >= detail::kMaxValueNesting)
            return Optional<Color>();
        return ParseColorMix(arguments, depth + 1);
    }
    if (text[0] == u8'#')
        return ParseHex(text);
    if (text.Size() >= 6 && detail::StartsWith(text, u8"rgba("))
        return ParseRgb(text, 4);
    if (text.Size() >= 5 && detail::StartsWith(text, u8"rgb("))
        return ParseRgb(text, 3);
    return ParseNamedColor(text);
}

} // namespace

// ---- Lengths ----------------------------------------------------------------

Optional<LengthValue> ParseLengthValue(StringView text)
{
    text = core::Trim(text);
    if (text.IsEmpty())
        return Optional<LengthValue>();
    // No number starts with "c", so a text of this size that does must be a complete calc(...).
    // Shorter ones fall through and fail as numbers.
    if (text.Size() >= 6 && text[0] == u8'c')
    {
        if (!detail::StartsWith(text, u8"calc(") || text[text.Size() - 1] != u8')')
            return Optional<LengthValue>();
        detail::CalcValue value;
        // The parser's text starts at index 4, the "(" itself, so the expression is read as a
        // parenthesised group: "calc(1px + 2em)" is handed over as "(1px + 2em)".
        detail::CalcParser parser(text.SubStr(4, text.Size() - 4));
        if (!parser.Parse(value))
            return Optional<LengthValue>();
        LengthValue length;
        // A calc() without a unit is no length unless it comes to 0: "calc(2 - 2)" gives the
        // default LengthValue, "calc(5)" gives none.
        if (value.isNumber)
        {
            if (value.number != 0.0f)
                return Optional<LengthValue>();
            return Optional<LengthValue>(length);
        }
        // For a Calc length the amounts live in `terms`; ResolveLengthValue does not read `value`
        // for this unit.
        length.value = 1.0f;
        length.unit = LengthUnit::Calc;
        for (usize i = 0; i < kLengthTermCount; ++i)
            length.terms[i] = value.terms[i];
        return Optional<LengthValue>(length);
    }
    // Finds where the number ends, since ParseLength would silently drop the unit. In "1.5em" the
    // scan stops at 3, leaving "em" to be checked below; in "1e3" it stops at 1, and the unknown
    // unit "e3" fails.
    usize end = 0;
    if (end < text.Size() && (text[end] == u8'+' || text[end] == u8'-'))
        ++end;
    while (end < text.Size() && detail::IsDigitByte(text[end]))
        ++end;
    if (end < text.Size() && text[end] == u8'.')
    {
        ++end;
        while (end < text.Size() && detail::IsDigitByte(text[end]))
            ++end;
    }
    Optional<f32> const number = ParseLength(text.SubStr(0, end));
    if (!number)
        return Optional<LengthValue>();
    // Trimming lets blanks stand between number and unit, so "10 px" reads like "10px". A bare
    // number counts as pixels.
    StringView const unit = core::Trim(text.SubStr(end, text.Size() - end));
    LengthValue length;
    length.value = *number;
    if (unit.IsEmpty() || unit == StringView(u8"px"))
        length.unit = LengthUnit::Px;
    else if (unit == StringView(u8"em"))
        length.unit = LengthUnit::Em;
    else if (unit == StringView(u8"rem"))
        length.unit = LengthUnit::Rem;
    else if (unit == StringView(u8"vw"))
        length.unit = LengthUnit::Vw;
    else if (unit == StringView(u8"vh"))
        length.unit = LengthUnit::Vh;
    else if (unit == StringView(u8"%"))
        length.unit = LengthUnit::Percent;
    else
        return Optional<LengthValue>();
    return Optional<LengthValue>(length);
}

// `percentBase` is the length that 100% stands for; the caller chooses it for the property at
// hand.
f32 ResolveLengthValue(LengthValue length, LengthContext const& context, f32 percentBase)
{
    switch (length.unit)
    {
    case LengthUnit::Px:
        return length.value;
    case LengthUnit::Em:
        return length.value * context.fontSize;
    case LengthUnit::Rem:
        return length.value * context.rootFontSize;
    case LengthUnit::Vw:
        return length.value * context.viewportWidth / 100.0f;
    case LengthUnit::Vh:
        return length.value * context.viewportHeight / 100.0f;
    case LengthUnit::Percent:
        return percentBase * length.value / 100.0f;
    case LengthUnit::Calc:
    {
        f32 sum = 0.0f;
        // Each term is resolved as an ordinary length whose unit is its index, so the enum must
        // begin with the units in the order of `terms`. "calc(100% - 20px)" with a base of 300
        // holds 100 for percent and -20 for px, giving 300 - 20 = 280. Skipping zero terms keeps
        // an infinite or NaN base out of sums that have no percentage.
        for (usize i = 0; i < kLengthTermCount; ++i)
            if (length.terms[i] != 0.0f)
            {
                LengthValue term;
                term.value = length.terms[i];
                term.unit = static_cast<LengthUnit>(i);
                sum += ResolveLengthValue(term, context, percentBase);
            }
        return sum;
    }
    }
    // Reached only when the unit holds a value outside the cases above.
    return length.value;
}

// ---- calc() -----------------------------------------------------------------

namespace detail
{

int HexDigit(char8_t unit)
{
    if (unit >= u8'0' && unit <= u8'9')
        return unit - u8'0';
    if (unit >= u8'a' && unit <= u8'f')
        return unit - u8'a' + 10;
    if (unit >= u8'A' && unit <= u8'F')
        return unit - u8'A' + 10;
    return -1;
}

void CalcParser::Skip()
{
    while (m_position < m_text.Size() && (m_text[m_position] == u8' ' || m_text[m_position] == u8'\t'))
        ++m_position;
}

void CalcParser::Scale(CalcValue& value, f32 factor)
{
    for (f32& term : value.terms)
        term *= factor;
    value.number *= factor;
}

// Sum reads Products and Product reads Factors, which makes "*" and "/" bind tighter than "+" and
// "-". Anything left after the outermost Sum fails the text.
bool CalcParser::Parse(CalcValue& out)
{
    if (!Sum(out))
        return false;
    Skip();
    return m_position == m_text.Size();
}

bool CalcParser::Sum(CalcValue& out)
{
    if (!Product(out))
        return false;
    for (;;)
    {
        // Number stops before a sign that follows a unit, so the operator needs no blanks around
        // it: "3px-1px" reads 3px, takes "-" here, then reads 1px. A second sign belongs to the
        // next number, so "3px - -1px" is 4px.
        Skip();
        if (m_position >= m_text.Size() || (m_text[m_position] != u8'+' && m_text[m_position] != u8'-'))
            return true;
        f32 const sign = m_text[m_position] == u8'-' ? -1.0f : 1.0f;
        ++m_position;
        CalcValue right;
        // Both sides must be numbers or both lengths: "1px + 2" fails. Different units are fine,
        // because "1px + 2em" keeps each amount in its own term.
        if (!Product(right) || right.isNumber != out.isNumber)
            return false;
        for (usize i = 0; i < kLengthTermCount; ++i)
            out.terms[i] += sign * right.terms[i];
        out.number += sign * right.number;
        if (!AllFinite(out))
            return false;
    }
}

bool CalcParser::Product(CalcValue& out)
{
    if (!Factor(out))
        return false;
    for (;;)
    {
        Skip();
        if (m_position >= m_text.Size() || (m_text[m_position] != u8'*' && m_text[m_position] != u8'/'))
            return true;
        bool const divide = m_text[m_position] == u8'/';
        ++m_position;
        CalcValue right;
        if (!Factor(right))
            return false;
        if (divide)
        {
            // Only a plain number other than zero can divide.
            if (!right.isNumber || right.number == 0.0f)
                return false;
            // The reciprocal of a tiny divisor can be infinite; AllFinite below turns that into a
            // failure.
            Scale(out, 1.0f / right.number);
        }
        else if (right.isNumber)
        {
            Scale(out, right.number);
        }
        else if (out.isNumber)
        {
            // The number stood on the left, as in "2 * 3px". It must be saved before `out` is
            // overwritten by the length, which is then scaled to 6px.
            f32 const factor = out.number;
            out = right;
            Scale(out, factor);
        }
        else
        {
            // A length times a length has no unit to be stored in.
            return false;
        }
        if (!AllFinite(out))
            return false;
    }
}

bool CalcParser::Factor(CalcValue& out)
{
    Skip();
    if (m_position < m_text.Size() && m_text[m_position] == u8'(')
        return Group(out);
    if (detail::StartsWith(m_text.SubStr(m_position, m_text.Size() - m_position), u8"calc("))
    {
        // Steps over the four letters only, leaving the position on the "(" where Group expects
        // it.
        m_position += 4;
        return Group(out);
    }
    return Number(out);
}

// Must be called with the position on "(". The depth limit bounds the recursion from Sum through
// Product and Factor back to here.
bool CalcParser::Group(CalcValue& out)
{
    if (m_depth >= kMaxValueNesting)
        return false;
    ++m_depth;
    ++m_position; // the "("
    bool const read = Sum(out);
    // Lowered before the result is looked at, so the count stays balanced when the inner
    // expression fails.
    --m_depth;
    if (!read)
        return false;
    Skip();
    if (m_position >= m_text.Size() || m_text[m_position] != u8')')
        return false;
    ++m_position;
    return true;
}

bool CalcParser::Number(CalcValue& out)
{
    usize const start = m_position;
    if (m_position < m_text.Size() && (m_text[m_position] == u8'+' || m_text[m_position] == u8'-'))
        ++m_position;
    while (m_position < m_text.Size() && (detail::IsDigitByte(m_text[m_position]) || m_text[m_position] == u8'.'))
        ++m_position;
    // No digits means no value, so a unit standing alone, such as "px", fails here.
    Optional<f32> const number = ParseLength(m_text.SubStr(start, m_position - start));
    if (!number)
        return false;
    usize const unitStart = m_position;
    // Only lower-case letters and "%" form a unit. In "1PX" the unit stays empty, the 1 reads as a
    // plain number, and the leftover "P" makes the caller fail.
    while (m_position < m_text.Size() &&
           ((m_text[m_position] >= u8'a' && m_text[m_position] <= u8'z') || m_text[m_position] == u8'%'))
        ++m_position;
    StringView const unit = m_text.SubStr(unitStart, m_position - unitStart);
    out = CalcValue();
    if (unit.IsEmpty())
    {
        out.isNumber = true;
        out.number = *number;
        return true;
    }
    // The index found here becomes the index into `terms`, which ResolveLengthValue casts back to
    // LengthUnit. Reordering this list without the enum would swap units.
    static constexpr char8_t const* kUnits[kLengthTermCount] = {u8"px", u8"em", u8"rem", u8"vw", u8"vh", u8"%"};
    for (usize i = 0; i < kLengthTermCount; ++i)
        if (unit == StringView(kUnits[i]))
        {
            out.terms[i] = *number;
            return true;
        }
    return false;
}

// ---- Colour helpers ---------------------------------------------------------

usize ColorArguments(StringView inner, StringView (&out)[4])
{
    // One comma anywhere selects the comma form. Otherwise spaces and "/" cut, so "120 50% 50% /
    // 0.5" gives four parts.
    bool comma = false;
    for (char8_t unit : inner)
        if (unit == u8',')
            comma = true;
    usize count = 0;
    usize start = 0;
    // The bound on `count` keeps writes inside the four slots of `out`.
    for (usize i = 0; i <= inner.Size() && count < 4; ++i)
    {
        bool const cut =
            i == inner.Size() || (comma ? inner[i] == u8',' : (inner[i] == u8' ' || inner[i] == u8'/'));
        if (!cut)
            continue;
        StringView const piece = core::Trim(inner.SubStr(start, i - start));
        start = i + 1;
        // Dropping empty pieces is what lets several separators in a row, such as the " / " before
        // alpha, act as one.
        if (!piece.IsEmpty())
            out[count++] = piece;
    }
    return count;
}

// `scale` is what 100% stands for: "50%" gives 0.5 with a scale of 1 and 50 with a scale of 100. A
// number without "%" is returned unscaled.
Optional<f32> NumberOrPercent(StringView text, f32 scale)
{
    if (text.Size() > 1 && text[text.Size() - 1] == u8'%')
    {
        Optional<f32> const number = ParseLength(core::Trim(DropEnd(text, 1)));
        if (!number)
            return Optional<f32>();
        f32 const value = scale * *number / 100.0f;
        // A percentage near the top of the f32 range overflows on scaling.
        if (!std::isfinite(value))
            return Optional<f32>();
        return Optional<f32>(value);
    }
    return ParseLength(core::Trim(text));
}

Color HslToRgb(f32 hue, f32 saturation, f32 lightness, f32 alpha)
{
    // Wraps the hue into one turn. trunc rounds towards zero, so a negative hue stays negative
    // until 360 is added: -30 becomes 330.
    f32 h = hue - std::trunc(hue / 360.0f) * 360.0f;
    if (h < 0.0f)
        h += 360.0f;
    // Half the spread between the strongest and the weakest channel. It is 0 for no saturation,
    // for black and for white, and then all channels equal the lightness.
    f32 const a = saturation * std::fmin(lightness, 1.0f - lightness);
    auto const channel = [&](f32 n) {
        // All three channels follow one curve over twelve steps of 30 degrees, shifted by n. Hue
        // 120 at full saturation and lightness 0.5 has a = 0.5 and h / 30 = 4. Red gets k = 4,
        // inner 1, so 0; green gets k = 12 wrapped to 0, inner -3 held at -1, so 1; blue gets k =
        // 8, inner 1, so 0.
        f32 const x = n + h / 30.0f;
        f32 const k = x - std::trunc(x / 12.0f) * 12.0f;
        f32 const inner = std::fmin(std::fmin(k - 3.0f, 9.0f - k), 1.0f);
        return lightness - a * std::fmax(-1.0f, inner);
    };
    return Color(channel(0.0f), channel(8.0f), channel(4.0f), alpha);
}

} // namespace detail

// ---- Colours, booleans, angles, times -----------------------------------------

Optional<Color> ParseColor(StringView text)
{
    return ParseColorAt(text, 0);
}

// Matches exactly, in lower case and without trimming; ParseColorAt trims before it calls.
Optional<Color> ParseNamedColor(StringView text)
{
    struct Named
    {
        char8_t const* name;
        Color color;
    };
    static constexpr Named kNames[] = {
        {u8"red", Color::Red},
        {u8"green", Color::Green},
        {u8"blue", Color::Blue},
        {u8"white", Color::White},
        {u8"black", Color::Black},
        {u8"yellow", Color(1.0f, 1.0f, 0.0f, 1.0f)},
        {u8"cyan", Color(0.0f, 1.0f, 1.0f, 1.0f)},
        {u8"magenta", Color(1.0f, 0.0f, 1.0f, 1.0f)},
        {u8"gray", Color(0.5f, 0.5f, 0.5f, 1.0f)},
        {u8"grey", Color(0.5f, 0.5f, 0.5f, 1.0f)},
        {u8"orange", Color(1.0f, 0.647f, 0.0f, 1.0f)},
        {u8"transparent", Color(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (Named const& entry : kNames)
        if (text == StringView(entry.name))
            return Optional<Color>(entry.color);
    return Optional<Color>();
}

// An unknown word gives no value instead of false, so the caller can tell the two apart.
Optional<bool> ParseBool(StringView text)
{
    text = core::Trim(text);
    if (text == StringView(u8"true") || text == StringView(u8"1") || text == StringView(u8"yes"))
        return Optional<bool>(true);
    if (text == StringView(u8"false") || text == StringView(u8"0") || text == StringView(u8"no"))
        return Optional<bool>(false);
    return Optional<bool>();
}

// The result is in radians: "90deg", "100grad" and "0.25turn" all give a quarter turn, pi / 2.
Optional<f32> ParseAngle(StringView text)
{
    text = core::Trim(text);
    struct Suffix
    {
        char8_t const* text;
        usize minimum;
        f32 factor;
    };
    // "grad" must come before "rad", since "100grad" ends in both: taken as "rad" it would leave
    // "100g", which ParseLength reads as 100 radians. `minimum` demands at least one byte ahead of
    // the suffix.
    static constexpr Suffix kSuffixes[] = {
        {u8"deg", 4, core::kPi / 180.0f},
        {u8"grad", 5, core::kPi / 200.0f},
        {u8"rad", 4, 1.0f},
        {u8"turn", 5, 2.0f * core::kPi},
    };
    for (Suffix const& suffix : kSuffixes)
    {
        StringView const name(suffix.text);
        if (text.Size() < suffix.minimum || !detail::EndsWith(text, name))
            continue;
        Optional<f32> const number = ParseLength(core::Trim(DropEnd(text, name.Size())));
        if (number)
            return Optional<f32>(*number * suffix.factor);
    }
    // Zero is the one angle accepted without a unit, and only when written exactly "0".
    if (text == StringView(u8"0"))
        return Optional<f32>(0.0f);
    return Optional<f32>();
}

// The result is in seconds, and a unit is required: a bare "0" gives no value.
Optional<f32> ParseTime(StringView text)
{
    text = core::Trim(text);
    if (text.Size() < 2)
        return Optional<f32>();
    // Tested before "s" because "200ms" ends in "s" too and would otherwise read as 200 seconds
    // instead of 0.2.
    if (text.Size() >= 3 && detail::EndsWith(text, u8"ms"))
    {
        Optional<f32> const number = ParseLength(core::Trim(DropEnd(text, 2)));
        if (number)
            return Optional<f32>(*number / 1000.0f);
    }
    if (!detail::EndsWith(text, u8"s"))
        return Optional<f32>();
    return ParseLength(core::Trim(DropEnd(text, 1)));
}

} // namespace foundation::gui
