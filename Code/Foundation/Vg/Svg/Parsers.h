#pragma once
// Scanners for the SVG attribute values that carry structure: paint colours,
// transform lists and path data. They allocate nothing and log nothing; a
// number that does not convert to a finite float counts as no number.
#include "Foundation/Vg/Svg/Types.h"

namespace foundation::vg::svg
{

class SVGColorParser
{
public:
    static Optional<Color> Parse(StringView text);
    // Red in the lowest byte, alpha in the highest.
    static Result<u32, ErrorCode> ParseBytes(StringView text);
    static Result<u32, ErrorCode> ParseNamedColor(StringView text);

    // Saturates instead of overflowing.
    static Optional<int> ParseInt(StringView text, u64& pos);
    static void SkipComma(StringView text, u64& pos);
    static void SkipWhitespace(StringView text, u64& pos);
    // -1 for anything but a hexadecimal digit.
    static int HexVal(char8_t c);
    static Optional<u32> ParseHexNibble(StringView text, u64& pos);
    static Optional<u32> ParseHexByte(StringView text, u64& pos);
};

class SVGTransformParser
{
public:
    // Under the row-vector matrices the first function listed applies last.
    static Optional<Float4x4> Parse(StringView text);

    static void SkipWhitespace(StringView text, u64& pos);
    static void SkipComma(StringView text, u64& pos);
    static bool SkipParen(StringView text, u64& pos);
    static bool SkipCloseParen(StringView text, u64& pos);
    static bool StartsWith(StringView text, u64 pos, StringView word);
    static Optional<float> ParseFloat(StringView text, u64& pos);
};

class SVGPathParser
{
public:
    // The builder keeps what was added before an error.
    static ErrorCode Parse(StringView text, PathBuilder& builder);

    static void SkipWhitespaceAndCommas(StringView text, u64& pos);
    static bool IsCommand(char8_t c);
    static bool Float(StringView text, u64& pos, float& out);
    static bool Flag(StringView text, u64& pos, bool& out);
};

namespace detail
{

// Sign, digits, "." and digits, and with `exponent` an exponent, at most 63
// characters from pos; false (pos unchanged) when nothing numeric was read or
// the value is not finite.
bool ScanNumber(StringView text, u64& pos, bool exponent, float& out);
// ASCII letters fold to lower case; two empty views are equal.
bool EqualsIgnoreCase(StringView a, StringView b) noexcept;
// Of spaces and tabs at both ends.
StringView TrimSpacesAndTabs(StringView text) noexcept;
// Converts at most 63 characters; false when empty, not a number or not finite.
bool ConvertNumber(StringView digits, float& out);

} // namespace detail

} // namespace foundation::vg::svg
