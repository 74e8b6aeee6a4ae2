#pragma once
// Style values: the record every parsed property value travels in, lengths
// with their units and calc() terms, and the scalar readers of the style
// dialect (colours, booleans, angles, times). Every reader is a pure
// function: a text that does not read gives an empty Optional.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Gui/Easing.h"

namespace foundation::gui
{

using core::Color;

enum class StyleValueKind : u8
{
    None = 0,
    Number = 1,
    Length = 2,
    Color = 3,
    Text = 4,
    Shadows = 5,
    Transforms = 6,
    Origin = 7,
    Layers = 8,
    Filters = 9,
};

enum class LengthUnit : u32
{
    Px = 0,
    Em = 1,
    Rem = 2,
    Vw = 3,
    Vh = 4,
    Percent = 5,
    Calc = 6,
};

inline constexpr usize kLengthTermCount = 6;

struct LengthValue
{
    f32 value = 0.0f;
    LengthUnit unit = LengthUnit::Px;
    // Coefficients of a calc() length by unit code (px, em, rem, vw, vh, %);
    // zero for every other unit.
    f32 terms[kLengthTermCount] = {};
};

// What lengths resolve against, in pixels. The percentage base depends on
// the property and is passed with each resolution.
struct LengthContext
{
    f32 rootFontSize = 0.0f;
    f32 fontSize = 0.0f;
    f32 viewportWidth = 0.0f;
    f32 viewportHeight = 0.0f;
};

// One field per kind side by side; the kind tells which one is meant.
struct StyleValue
{
    StyleValueKind kind = StyleValueKind::None;
    f32 number = 0.0f;
    LengthValue length;
    Color color = Color::Black;
    String text;
    LengthValue originX{50.0f, LengthUnit::Percent, {}};
    LengthValue originY{50.0f, LengthUnit::Percent, {}};
};

Optional<LengthValue> ParseLengthValue(StringView text);
f32 ResolveLengthValue(LengthValue length, LengthContext const& context, f32 percentBase);

Optional<Color> ParseColor(StringView text);
// The twelve colour names alone, case-sensitive.
Optional<Color> ParseNamedColor(StringView text);
Optional<bool> ParseBool(StringView text);
// Radians.
Optional<f32> ParseAngle(StringView text);
// Seconds.
Optional<f32> ParseTime(StringView text);

namespace detail
{

// Nested calc() groups and nested colour functions beyond this fail, so
// that a hostile text cannot exhaust the stack.
inline constexpr u32 kMaxValueNesting = 32;

// Splits at "," when there is one, else at spaces and "/"; pieces trimmed,
// empty ones skipped, at most four stored.
usize ColorArguments(StringView inner, StringView (&out)[4]);
Optional<f32> NumberOrPercent(StringView text, f32 scale);
Color HslToRgb(f32 hue, f32 saturation, f32 lightness, f32 alpha);

struct CalcValue
{
    f32 terms[kLengthTermCount] = {};
    f32 number = 0.0f;
    bool isNumber = false;
};

class CalcParser
{
public:
    explicit CalcParser(StringView text) : m_text(text) {}

    bool Parse(CalcValue& out);
    bool Sum(CalcValue& out);
    bool Product(CalcValue& out);
    bool Factor(CalcValue& out);
    bool Group(CalcValue& out);
    void Skip();
    static void Scale(CalcValue& value, f32 factor);

private:
    bool Number(CalcValue& out);

    StringView m_text;
    usize m_position = 0;
    u32 m_depth = 0;
};

} // namespace detail

} // namespace foundation::gui
