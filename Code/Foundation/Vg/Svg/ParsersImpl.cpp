/*
 * Scans colours, transform lists and path data with a cursor that each helper moves past what it
 * accepted. Numbers other than colour channels go through ScanNumber, which finds where a number
 * ends, and ConvertNumber, which converts it. Colours are packed into a u32 first and spread into
 * floats last, transforms are folded into one matrix, and path commands go to the builder as soon
 * as they are read. All state lives in locals, so nothing carries over from one call to the next.
 */
#include "Foundation/Vg/Svg/Parsers.h"

#include <charconv>
#include <cmath>

namespace foundation::vg::svg
{

namespace
{

constexpr float kParsersPi = 3.1415927f;

bool IsDigit(char8_t c)
{
    return c >= u8'0' && c <= u8'9';
}

// Narrower than IsWhitespace: the colour scanner and the trimming use this one, so a line break
// stops them.
bool IsSpaceOrTab(char8_t c)
{
    return c == u8' ' || c == u8'\t';
}

bool IsWhitespace(char8_t c)
{
    return c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\r';
}

// 32 is the distance between the cases in ASCII: "M" is 77 and "m" is 109. Other bytes pass
// unchanged, including those of multi-byte characters.
char8_t LowerAscii(char8_t c)
{
    return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c + 32) : c;
}

// Opaque red packs to 0xFF0000FF. Each argument must lie in 0 to 255, or its upper bits would
// spill into the next channel.
constexpr u32 PackBytes(u32 r, u32 g, u32 b, u32 a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

struct NamedColor
{
    char const* name;
    u32 packed;
};

// Searched from front to back. "none" and "transparent" pack to zero with their alpha, so they
// parse as a fully transparent colour and not as an error.
constexpr NamedColor kNamedColors[] = {
    {"red", PackBytes(255, 0, 0, 255)},         {"green", PackBytes(0, 128, 0, 255)},
    {"blue", PackBytes(0, 0, 255, 255)},        {"yellow", PackBytes(255, 255, 0, 255)},
    {"black", PackBytes(0, 0, 0, 255)},         {"white", PackBytes(255, 255, 255, 255)},
    {"cyan", PackBytes(0, 255, 255, 255)},      {"aqua", PackBytes(0, 255, 255, 255)},
    {"magenta", PackBytes(255, 0, 255, 255)},   {"fuchsia", PackBytes(255, 0, 255, 255)},
    {"gray", PackBytes(128, 128, 128, 255)},    {"grey", PackBytes(128, 128, 128, 255)},
    {"silver", PackBytes(192, 192, 192, 255)},  {"maroon", PackBytes(128, 0, 0, 255)},
    {"olive", PackBytes(128, 128, 0, 255)},     {"lime", PackBytes(0, 255, 0, 255)},
    {"teal", PackBytes(0, 128, 128, 255)},      {"navy", PackBytes(0, 0, 128, 255)},
    {"purple", PackBytes(128, 0, 128, 255)},    {"orange", PackBytes(255, 165, 0, 255)},
    {"pink", PackBytes(255, 192, 203, 255)},    {"brown", PackBytes(165, 42, 42, 255)},
    {"coral", PackBytes(255, 127, 80, 255)},    {"gold", PackBytes(255, 215, 0, 255)},
    {"indigo", PackBytes(75, 0, 130, 255)},     {"ivory", PackBytes(255, 255, 240, 255)},
    {"khaki", PackBytes(240, 230, 140, 255)},   {"lavender", PackBytes(230, 230, 250, 255)},
    {"none", PackBytes(0, 0, 0, 0)},            {"transparent", PackBytes(0, 0, 0, 0)},
};

// Takes its arguments in the order of the SVG matrix function. With 1, 0, 0, 1, 5, 7 the point (1,
// 2) moves to (6, 9).
Float4x4 Affine(float a, float b, float c, float d, float e, float f)
{
    // x' = a x + c y + e, y' = b x + d y + f as rows of a row-vector matrix.
    Float4x4 m = Float4x4::Identity();
    m.m[0] = a;
    m.m[1] = b;
    m.m[4] = c;
    m.m[5] = d;
    m.m[12] = e;
    m.m[13] = f;
    return m;
}

// Looks only at the first character, so a lone "-" passes here and is refused later by ScanNumber.
bool StartsNumber(StringView text, u64 pos)
{
    if (pos >= text.Size())
        return false;
    char8_t const c = text[pos];
    return IsDigit(c) || c == u8'+' || c == u8'-' || c == u8'.';
}

} // namespace

namespace detail
{

bool EqualsIgnoreCase(StringView a, StringView b) noexcept
{
    if (a.Size() != b.Size())
        return false;
    for (usize i = 0; i < a.Size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

StringView TrimSpacesAndTabs(StringView text) noexcept
{
    usize begin = 0;
    usize end = text.Size();
    // Both loops test begin against end, so text made only of blanks shrinks to an empty view
    // instead of letting the two cross.
    while (begin < end && IsSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && IsSpaceOrTab(text[end - 1]))
        --end;
    return text.SubStr(begin, end - begin);
}

bool ConvertNumber(StringView digits, float& out)
{
    if (digits.IsEmpty())
        return false;
    char buffer[64];
    // Longer input is cut to fit the buffer. No terminating zero is needed, as from_chars works on
    // a range.
    usize const length = digits.Size() < 63 ? digits.Size() : 63;
    usize start = 0;
    // from_chars takes no plus sign.
    if (digits[0] == u8'+')
        start = 1;
    usize n = 0;
    for (usize i = start; i < length; ++i)
        buffer[n++] = static_cast<char>(digits[i]);
    if (n == 0)
        return false;
    double value = 0.0;
    auto const result = std::from_chars(buffer, buffer + n, value);
    // from_chars stops at the first character it cannot use, and the rest is accepted silently:
    // "1.2.3" gives 1.2.
    if (result.ec != std::errc() || result.ptr == buffer)
        return false;
    // A value such as 1e39 fits a double but not a float, so the finite test has to come after
    // narrowing.
    auto const narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed))
        return false;
    // Written only on success, so a caller's default survives a failure.
    out = narrowed;
    return true;
}

bool ScanNumber(StringView text, u64& pos, bool exponent, float& out)
{
    u64 const begin = pos;
    // Scans ahead on a copy; pos moves only once the number has been converted. A number ends
    // where its grammar does, so "1.5.5" splits into 1.5 and .5.
    u64 p = pos;
    u64 const size = text.Size();
    if (p < size && (text[p] == u8'+' || text[p] == u8'-'))
        ++p;
    u64 digits = 0;
    while (p < size && IsDigit(text[p]))
        ++p, ++digits;
    if (p < size && text[p] == u8'.')
    {
        u64 q = p + 1;
        u64 fraction = 0;
        while (q < size && IsDigit(text[q]))
            ++q, ++fraction;
        // The point needs a digit on at least one side: "5." and ".5" are numbers, "." alone is
        // not.
        if (fraction > 0 || digits > 0)
        {
            p = q;
            digits += fraction;
        }
    }
    if (digits == 0)
        return false;
    if (exponent && p < size && (text[p] == u8'e' || text[p] == u8'E'))
    {
        u64 q = p + 1;
        if (q < size && (text[q] == u8'+' || text[q] == u8'-'))
            ++q;
        u64 const expStart = q;
        while (q < size && IsDigit(text[q]))
            ++q;
        // The "e" belongs to the number only when digits follow, so "2em" gives 2 and leaves "em"
        // in the text.
        if (q > expStart)
            p = q;
    }
    // The same limit as in ConvertNumber, so that pos moves past just the characters that were
    // converted.
    if (p - begin > 63)
        p = begin + 63;
    if (!ConvertNumber(text.SubStr(begin, p - begin), out))
        return false;
    pos = p;
    return true;
}

} // namespace detail

// Colours

int SVGColorParser::HexVal(char8_t c)
{
    if (c >= u8'0' && c <= u8'9')
        return c - u8'0';
    if (c >= u8'a' && c <= u8'f')
        return c - u8'a' + 10;
    if (c >= u8'A' && c <= u8'F')
        return c - u8'A' + 10;
    return -1;
}

Optional<u32> SVGColorParser::ParseHexNibble(StringView text, u64& pos)
{
    if (pos >= text.Size())
        return {};
    int const value = HexVal(text[pos]);
    if (value < 0)
        return {};
    ++pos;
    return static_cast<u32>(value);
}

Optional<u32> SVGColorParser::ParseHexByte(StringView text, u64& pos)
{
    // Works on a copy so that pos stays put when the second digit is missing. "8f" gives 8 * 16 +
    // 15 = 143.
    u64 p = pos;
    Optional<u32> const high = ParseHexNibble(text, p);
    if (!high)
        return {};
    Optional<u32> const low = ParseHexNibble(text, p);
    if (!low)
        return {};
    pos = p;
    return (*high << 4) | *low;
}

void SVGColorParser::SkipWhitespace(StringView text, u64& pos)
{
    while (pos < text.Size() && IsSpaceOrTab(text[pos]))
        ++pos;
}

void SVGColorParser::SkipComma(StringView text, u64& pos)
{
    SkipWhitespace(text, pos);
    if (pos < text.Size() && text[pos] == u8',')
        ++pos;
    SkipWhitespace(text, pos);
}

Optional<int> SVGColorParser::ParseInt(StringView text, u64& pos)
{
    SkipWhitespace(text, pos);
    u64 p = pos;
    bool negative = false;
    // Reads the sign and steps over it in one go; a sign without a digit after it is no number,
    // and pos then stays before the sign.
    if (p < text.Size() && (text[p] == u8'+' || text[p] == u8'-'))
        negative = text[p++] == u8'-';
    if (p >= text.Size() || !IsDigit(text[p]))
        return {};
    // Saturated: a channel only needs to know it is above 255.
    int value = 0;
    while (p < text.Size() && IsDigit(text[p]))
    {
        int const digit = text[p++] - u8'0';
        // Once above 100000 the value sticks at 1000000 while the remaining digits are still
        // consumed. The largest value reachable is 1000009, far below the limit of int.
        value = value > 100000 ? 1000000 : value * 10 + digit;
    }
    pos = p;
    return negative ? -value : value;
}

// Compares whole names in any letter case and expects trimmed text, which ParseBytes provides.
Result<u32, ErrorCode> SVGColorParser::ParseNamedColor(StringView text)
{
    for (NamedColor const& entry : kNamedColors)
        if (detail::EqualsIgnoreCase(text, StringView(reinterpret_cast<char8_t const*>(entry.name))))
            return entry.packed;
    return ErrorCode::InvalidArgument;
}

// The first characters choose the form: "#" for hexadecimal, "rgb(" for integers, anything else
// for a name. "rgba(" does not match the second and fails as an unknown name.
Result<u32, ErrorCode> SVGColorParser::ParseBytes(StringView text)
{
    StringView const trimmed = detail::TrimSpacesAndTabs(text);
    if (trimmed.IsEmpty())
        return ErrorCode::InvalidArgument;
    if (trimmed[0] == u8'#')
    {
        u64 pos = 1;
        usize const length = trimmed.Size();
        // The length includes the "#", so 4 means one digit per channel and 7 or 9 mean two.
        if (length == 4)
        {
            u32 bytes[3];
            for (u32& byte : bytes)
            {
                Optional<u32> const nibble = ParseHexNibble(trimmed, pos);
                if (!nibble)
                    return ErrorCode::InvalidArgument;
                // Times 17 repeats the digit: f becomes 255 and 8 becomes 136, or 0x88.
                byte = *nibble * 17;
            }
            return PackBytes(bytes[0], bytes[1], bytes[2], 255);
        }
        if (length == 7 || length == 9)
        {
            // The alpha is preset to opaque and stays so for the 7-character form; "#ff000080"
            // overwrites it with 128.
            u32 bytes[4] = {0, 0, 0, 255};
            usize const count = length == 7 ? 3 : 4;
            for (usize i = 0; i < count; ++i)
            {
                Optional<u32> const byte = ParseHexByte(trimmed, pos);
                if (!byte)
                    return ErrorCode::InvalidArgument;
                bytes[i] = *byte;
            }
            return PackBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
        }
        return ErrorCode::InvalidArgument;
    }
    if (trimmed.Size() >= 5 && trimmed.SubStr(0, 4) == StringView(u8"rgb("))
    {
        u64 pos = 4;
        u32 channels[3];
        for (int i = 0; i < 3; ++i)
        {
            // The comma is optional, so channels separated by spaces alone are read as well.
            if (i > 0)
                SkipComma(trimmed, pos);
            Optional<int> const value = ParseInt(trimmed, pos);
            if (!value)
                return ErrorCode::InvalidArgument;
            // Out-of-range components clamp, as in CSS.
            channels[i] = static_cast<u32>(*value < 0 ? 0 : (*value > 255 ? 255 : *value));
        }
        // The integers must be whole: a fraction or percent sign is no colour.
        SkipWhitespace(trimmed, pos);
        // Covers the last channel. In the earlier ones the next ParseInt already fails on the
        // leftover character, as after the 1 in "1.5,2,3".
        if (pos < trimmed.Size() && (trimmed[pos] == u8'.' || trimmed[pos] == u8'%'))
            return ErrorCode::InvalidArgument;
        return PackBytes(channels[0], channels[1], channels[2], 255);
    }
    return ParseNamedColor(trimmed);
}

Optional<Color> SVGColorParser::Parse(StringView text)
{
    Result<u32, ErrorCode> const bytes = ParseBytes(text);
    if (!bytes)
        return {};
    u32 const packed = bytes.Value();
    // Maps 0 to 255 onto 0 to 1. The alpha needs no mask, since shifting an unsigned value by 24
    // leaves just its top byte.
    return Color(static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((packed >> 16) & 0xFF) / 255.0f, static_cast<float>(packed >> 24) / 255.0f);
}

// Transforms

void SVGTransformParser::SkipWhitespace(StringView text, u64& pos)
{
    while (pos < text.Size() && IsWhitespace(text[pos]))
        ++pos;
}

// Takes one comma at most, so "1,,2" fails at the second, whereas path data allows any number of
// them.
void SVGTransformParser::SkipComma(StringView text, u64& pos)
{
    SkipWhitespace(text, pos);
    if (pos < text.Size() && text[pos] == u8',')
        ++pos;
    SkipWhitespace(text, pos);
}

bool SVGTransformParser::SkipParen(StringView text, u64& pos)
{
    SkipWhitespace(text, pos);
    if (pos >= text.Size() || text[pos] != u8'(')
        return false;
    ++pos;
    SkipWhitespace(text, pos);
    return true;
}

bool SVGTransformParser::SkipCloseParen(StringView text, u64& pos)
{
    SkipWhitespace(text, pos);
    if (pos >= text.Size() || text[pos] != u8')')
        return false;
    ++pos;
    return true;
}

bool SVGTransformParser::StartsWith(StringView text, u64 pos, StringView word)
{
    // The first test has to come first: the sizes are unsigned, and with pos past the end the
    // subtraction would wrap to a huge value.
    return pos <= text.Size() && text.Size() - pos >= word.Size() && text.SubStr(pos, word.Size()) == word;
}

// Skips the separators before the number, so it serves the first argument and later ones alike.
// They stay consumed even when no number follows.
Optional<float> SVGTransformParser::ParseFloat(StringView text, u64& pos)
{
    SkipComma(text, pos);
    float value = 0.0f;
    if (!detail::ScanNumber(text, pos, true, value))
        return {};
    return value;
}

// One malformed function discards the whole list instead of giving a partial matrix, while empty
// text gives the identity. For "translate(10) scale(2)" an x of 3 is first scaled to 6 and then
// moved to 16.
Optional<Float4x4> SVGTransformParser::Parse(StringView text)
{
    Float4x4 result = Float4x4::Identity();
    u64 pos = 0;
    // Whether another argument follows: past an optional comma, a number starts.
    auto moreFollows = [&text](u64 at) {
        // at is a copy, so this looks ahead without moving the caller's pos.
        SkipComma(text, at);
        return StartsNumber(text, at);
    };
    for (;;)
    {
        SkipWhitespace(text, pos);
        if (pos >= text.Size())
            return result;
        Float4x4 t = Float4x4::Identity();
        Optional<float> a;
        if (StartsWith(text, pos, u8"translate"))
        {
            pos += 9;
            if (!SkipParen(text, pos) || !(a = ParseFloat(text, pos)))
                return {};
            // A single argument moves along x only.
            float ty = 0.0f;
            if (moreFollows(pos))
            {
                Optional<float> const b = ParseFloat(text, pos);
                if (!b)
                    return {};
                ty = *b;
            }
            t = Affine(1, 0, 0, 1, *a, ty);
        }
        else if (StartsWith(text, pos, u8"scale"))
        {
            pos += 5;
            if (!SkipParen(text, pos) || !(a = ParseFloat(text, pos)))
                return {};
            // A single argument scales both axes: scale(2) equals scale(2, 2).
            float sy = *a;
            if (moreFollows(pos))
            {
                Optional<float> const b = ParseFloat(text, pos);
                if (!b)
                    return {};
                sy = *b;
            }
            t = Affine(*a, 0, 0, sy, 0, 0);
        }
        else if (StartsWith(text, pos, u8"rotate"))
        {
            pos += 6;
            if (!SkipParen(text, pos) || !(a = ParseFloat(text, pos)))
                return {};
            float cx = 0.0f;
            float cy = 0.0f;
            // Takes one argument or three: once a centre x is given, the centre y is required.
            if (moreFollows(pos))
            {
                Optional<float> const x = ParseFloat(text, pos);
                if (!x)
                    return {};
                Optional<float> const y = ParseFloat(text, pos);
                if (!y)
                    return {};
                cx = *x;
                cy = *y;
            }
            // The text gives degrees and the matrix takes radians: 90 becomes about 1.5708.
            Float4x4 const r = Float4x4::RotationZ(*a * kParsersPi / 180.0f);
            // Row vectors: move the centre to the origin, turn, move back.
            t = (cx != 0.0f || cy != 0.0f) ? Affine(1, 0, 0, 1, -cx, -cy) * r * Affine(1, 0, 0, 1, cx, cy) : r;
        }
        else if (StartsWith(text, pos, u8"skewX"))
        {
            pos += 5;
            if (!SkipParen(text, pos) || !(a = ParseFloat(text, pos)))
                return {};
            // The tangent sits in c, giving x' = x + tan(a) * y, so 45 degrees moves a point at
            // height 1 by 1. skewY puts it in b instead.
            t = Affine(1, 0, std::tan(*a * kParsersPi / 180.0f), 1, 0, 0);
        }
        else if (StartsWith(text, pos, u8"skewY"))
        {
            pos += 5;
            if (!SkipParen(text, pos) || !(a = ParseFloat(text, pos)))
                return {};
            t = Affine(1, std::tan(*a * kParsersPi / 180.0f), 0, 1, 0, 0);
        }
        else if (StartsWith(text, pos, u8"matrix"))
        {
            pos += 6;
            if (!SkipParen(text, pos))
                return {};
            float v[6];
            for (float& value : v)
            {
                Optional<float> const number = ParseFloat(text, pos);
                if (!number)
                    return {};
                value = *number;
            }
            t = Affine(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        else
        {
            return {};
        }
        // Also refuses surplus arguments, since a third number in scale(1 2 3) stands where the
        // parenthesis should be.
        if (!SkipCloseParen(text, pos))
            return {};
        // The function listed first applies last.
        result = t * result;
    }
}

// Path data

void SVGPathParser::SkipWhitespaceAndCommas(StringView text, u64& pos)
{
    while (pos < text.Size() && (IsWhitespace(text[pos]) || text[pos] == u8','))
        ++pos;
}

// Folds the case, so absolute and relative letters both count; Parse looks at the case later to
// tell them apart.
bool SVGPathParser::IsCommand(char8_t c)
{
    switch (LowerAscii(c))
    {
    case u8'a':
    case u8'c':
    case u8'h':
    case u8'l':
    case u8'm':
    case u8'q':
    case u8's':
    case u8't':
    case u8'v':
    case u8'z':
        return true;
    default:
        return false;
    }
}

bool SVGPathParser::Float(StringView text, u64& pos, float& out)
{
    SkipWhitespaceAndCommas(text, pos);
    return detail::ScanNumber(text, pos, true, out);
}

// Reads exactly one character, because arc flags may be written without separators: in "0110" the
// flags are 0 and 1, and 10 is left as the x coordinate.
bool SVGPathParser::Flag(StringView text, u64& pos, bool& out)
{
    SkipWhitespaceAndCommas(text, pos);
    if (pos >= text.Size() || (text[pos] != u8'0' && text[pos] != u8'1'))
        return false;
    out = text[pos++] == u8'1';
    return true;
}

ErrorCode SVGPathParser::Parse(StringView text, PathBuilder& builder)
{
    // The pen position, where the current subpath began, and the control point of the latest
    // curve, all in absolute coordinates.
    Float2 current{0.0f, 0.0f};
    Float2 start{0.0f, 0.0f};
    Float2 lastControl{0.0f, 0.0f};
    // The command last carried out, 0 before the first. It decides what a bare number repeats and
    // whether a smooth curve may reflect.
    char8_t previous = 0;
    u64 pos = 0;
    for (;;)
    {
        SkipWhitespaceAndCommas(text, pos);
        if (pos >= text.Size())
            return ErrorCode::Ok;
        u64 const iterationStart = pos;
        char8_t command = 0;
        if (IsCommand(text[pos]))
        {
            command = text[pos++];
        }
        else if (StartsNumber(text, pos))
        {
            // A number without a letter repeats the last command. At the start there is none, and
            // after a close there is nothing that takes numbers.
            if (previous == 0 || previous == u8'Z' || previous == u8'z')
                return ErrorCode::InvalidArgument;
            // Further pairs after a move are lines: "M0 0 10 0 10 10" gives one MoveTo and two
            // LineTo calls.
            command = previous == u8'M' ? u8'L' : (previous == u8'm' ? u8'l' : previous);
        }
        else
        {
            return ErrorCode::InvalidArgument;
        }
        bool const relative = command >= u8'a' && command <= u8'z';
        // A copy taken before anything is read, so all points of a relative curve are offset from
        // where the segment starts and not from each other.
        Float2 const origin = relative ? current : Float2{0.0f, 0.0f};
        auto point = [&](Float2& out) {
            // May leave out half filled on failure, so callers give up at once and do not use it.
            if (!Float(text, pos, out.x) || !Float(text, pos, out.y))
                return false;
            out.x += origin.x;
            out.y += origin.y;
            return true;
        };
        auto reflected = [&](char8_t a, char8_t b) {
            char8_t const p = LowerAscii(previous);
            // Mirrors the last control point through the pen: with the pen at (10, 0) and the
            // control at (8, 4) the result is (12, -4). After a command of another kind
            // lastControl is stale, and the pen position itself is used.
            if (previous != 0 && (p == a || p == b))
                return Float2{2.0f * current.x - lastControl.x, 2.0f * current.y - lastControl.y};
            return current;
        };
        switch (LowerAscii(command))
        {
        case u8'm': {
            Float2 p;
            if (!point(p))
                return ErrorCode::InvalidArgument;
            builder.MoveTo(p);
            // Also sets the point to which a later close returns.
            current = start = p;
            break;
        }
        case u8'l': {
            Float2 p;
            if (!point(p))
                return ErrorCode::InvalidArgument;
            builder.LineTo(p);
            current = p;
            break;
        }
        case u8'h': {
            float x = 0.0f;
            if (!Float(text, pos, x))
                return ErrorCode::InvalidArgument;
            // Only x changes, so the line keeps the pen's height. For the absolute form origin is
            // zero and adds nothing.
            current.x = x + origin.x;
            builder.LineTo(current);
            break;
        }
        case u8'v': {
            float y = 0.0f;
            if (!Float(text, pos, y))
                return ErrorCode::InvalidArgument;
            current.y = y + origin.y;
            builder.LineTo(current);
            break;
        }
        case u8'c': {
            Float2 c1, c2, p;
            if (!point(c1) || !point(c2) || !point(p))
                return ErrorCode::InvalidArgument;
            builder.CubicTo(c1, c2, p);
            lastControl = c2;
            current = p;
            break;
        }
        case u8's': {
            Float2 c2, p;
            if (!point(c2) || !point(p))
                return ErrorCode::InvalidArgument;
            // Must be computed before lastControl and current are replaced, as it is built from
            // both.
            Float2 const c1 = reflected(u8'c', u8's');
            builder.CubicTo(c1, c2, p);
            lastControl = c2;
            current = p;
            break;
        }
        case u8'q': {
            Float2 c, p;
            if (!point(c) || !point(p))
                return ErrorCode::InvalidArgument;
            builder.QuadTo(c, p);
            lastControl = c;
            current = p;
            break;
        }
        case u8't': {
            Float2 p;
            if (!point(p))
                return ErrorCode::InvalidArgument;
            Float2 const c = reflected(u8'q', u8't');
            builder.QuadTo(c, p);
            // Stores the reflected point, which is not in the text, so that a chain of smooth
            // curves keeps reflecting from one to the next.
            lastControl = c;
            current = p;
            break;
        }
        case u8'a': {
            float rx = 0.0f, ry = 0.0f, angle = 0.0f;
            bool large = false, sweep = false;
            Float2 p;
            // Reads in the order of the text and stops at the first failure. The radii and the
            // angle are never offset; only the end point can be relative.
            if (!Float(text, pos, rx) || !Float(text, pos, ry) || !Float(text, pos, angle) ||
                !Flag(text, pos, large) || !Flag(text, pos, sweep) || !point(p))
                return ErrorCode::InvalidArgument;
            builder.ArcTo(rx, ry, angle * kParsersPi / 180.0f, large, sweep, p);
            current = p;
            break;
        }
        default: // z
            builder.Close();
            // The pen goes back to the start of the subpath, so "M5 5 l10 0 z m1 1" moves to (6,
            // 6).
            current = start;
            break;
        }
        // Stores the command as carried out, so pairs after a move repeat the line and not the
        // move.
        previous = command;
        // Each pass must consume something, or the loop would never end.
        if (pos == iterationStart)
            return ErrorCode::InvalidArgument;
    }
}

} // namespace foundation::vg::svg
