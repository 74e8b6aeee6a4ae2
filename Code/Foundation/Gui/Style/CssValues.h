#pragma once
// Style values: the record every parsed property value travels in, lengths
// with their units and calc() terms, and the scalar readers of the style
// dialect (colours, booleans, angles, times). Every reader is a pure
// function: a text that does not read gives an empty Optional.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Gui/Nodes/Transform2D.h"
#include "Foundation/Gui/Style/Easing.h"

namespace foundation::core
{
class Variant;
struct TypeInfo;
struct PropertyInfo;
} // namespace foundation::core

namespace foundation::gui
{

using core::Color;
using core::Float2;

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

    bool operator==(LengthContext const&) const = default;
};

// One box shadow, text shadow, outline or glow.
struct ShadowValue
{
    LengthValue offsetX;
    LengthValue offsetY;
    LengthValue blur;
    LengthValue spread;
    Color color = Color(0.0f, 0.0f, 0.0f, 0.5f);
    bool inset = false;
};

enum class TransformKind : u8
{
    Translate = 0,
    Rotate = 1,
    Scale = 2,
    Skew = 3,
    Matrix = 4,
};

// One function of a transform list.
struct TransformFunction
{
    TransformKind kind = TransformKind::Translate;
    LengthValue x;
    LengthValue y;
    // Radians; a rotation keeps its angle in angleX.
    f32 angleX = 0.0f;
    f32 angleY = 0.0f;
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
    // a, b, c, d, e, f.
    f32 matrix[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
};

struct GradientStopValue
{
    Color color;
    // A fraction along the gradient line; -1 without a position.
    f32 position = -1.0f;
};

enum class BackgroundLayerKind : u8
{
    Color = 0,
    Gradient = 1,
    Image = 2,
};

enum class GradientShape : u8
{
    Linear = 0,
    Radial = 1,
    Conic = 2,
};

struct BackgroundLayer
{
    BackgroundLayerKind kind = BackgroundLayerKind::Color;
    Color color = Color::Black;
    GradientShape shape = GradientShape::Linear;
    // Radians; π points to the bottom.
    f32 angle = 3.1415927f;
    bool repeating = false;
    Array<GradientStopValue> stops;
    String image;
};

// The gradient fields of a background layer.
struct GradientValue
{
    GradientShape shape = GradientShape::Linear;
    f32 angle = 3.1415927f;
    bool repeating = false;
    Array<GradientStopValue> stops;
};

struct FilterFunction
{
    // 0 blur, the only filter.
    u8 kind = 0;
    LengthValue radius;
};

struct TransitionSpec
{
    String m_property{u8"all"};
    f32 m_duration = 0.0f;
    f32 m_delay = 0.0f;
    Easing m_easing;
};

struct AnimationSpec
{
    String m_name;
    f32 m_duration = 0.0f;
    f32 m_delay = 0.0f;
    Easing m_easing;
    // -1 is infinite.
    f32 m_iterations = 1.0f;
    // 0 normal, 1 reverse, 2 alternate, 3 alternate-reverse.
    u8 m_direction = 0;
    // 0 none, 1 forwards, 2 backwards, 3 both.
    u8 m_fill = 0;
    // 0 running, 1 paused.
    u8 m_playState = 0;
};

struct LengthPair
{
    LengthValue x;
    LengthValue y;
};

// One field per kind side by side; the kind tells which one is meant.
struct StyleValue
{
    StyleValueKind kind = StyleValueKind::None;
    f32 number = 0.0f;
    LengthValue length;
    Color color = Color::Black;
    String text;
    Array<ShadowValue> shadows;
    Array<TransformFunction> transforms;
    LengthValue originX{50.0f, LengthUnit::Percent, {}};
    LengthValue originY{50.0f, LengthUnit::Percent, {}};
    Array<BackgroundLayer> layers;
    Array<FilterFunction> filters;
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

// ---- Compound values ----

Optional<Array<ShadowValue>> ParseShadows(StringView text);
// At most one element: the outline (size in spread) or the glow (in blur).
Optional<Array<ShadowValue>> ParseTextEffectShadow(StringView text, bool outline);
Optional<Array<TransformFunction>> ParseTransforms(StringView text);
Optional<LengthPair> ParseTransformOrigin(StringView text);
Optional<Array<BackgroundLayer>> ParseBackgroundLayers(StringView text);
Optional<GradientValue> ParseGradient(StringView text);
Optional<Array<FilterFunction>> ParseFilters(StringView text);
Array<TransitionSpec> ParseTransitionList(StringView text);
Array<AnimationSpec> ParseAnimationList(StringView text);
// Positions filled in and kept ascending, on a copy.
Array<GradientStopValue> SettleStops(Array<GradientStopValue> const& stops);
// The list's functions multiplied in order, each on the right.
Transform2D ComposeTransforms(Array<TransformFunction> const& list, Float2 boxSize);

// ---- Property table and value grammar ----

enum class StyleGrammar : u8
{
    Number = 0,
    Length = 1,
    Color = 2,
    Keyword = 3,
    Shadows = 4,
    Transforms = 5,
    TransformOrigin = 6,
    BackgroundLayers = 7,
    Filters = 8,
    TextOutline = 9,
    TextGlow = 10,
    Raw = 11,
    LengthOrKeyword = 12,
};

struct StylePropertySpec
{
    char8_t const* name;
    StyleGrammar grammar;
    // Null where the property has none.
    char8_t const* initialValue;
    bool inherited;
};

// The 114 longhands the style system knows, in a fixed order.
core::Span<StylePropertySpec const> AllStyleProperties();
// On failure `out` is left as it was.
bool ParseStyleValue(StyleGrammar grammar, StringView text, StyleValue& out);
// A change of these only repaints; it never moves or resizes a widget.
bool IsPaintOnlyStyleProperty(StringView name);

// ---- Shorthand expansion ----

struct StyleLonghand
{
    String name;
    String value;
};

// Appends the longhands of one declaration; a name that is no shorthand
// comes out as itself. False (and nothing appended) when the value does not
// fit the shorthand.
bool ExpandStyleShorthand(StringView name, StringView value, Array<StyleLonghand>& out);
// The box rule: one to four words into top, right, bottom, left.
struct StyleSides
{
    StringView sides[4];
};
template <typename PerWord>
Optional<StyleSides> ParseSides(StringView value, PerWord perWord)
{
    Array<StringView> const words = SplitTopLevel(value, u8' ');
    usize const n = words.Size();
    if (n < 1 || n > 4)
        return Optional<StyleSides>();
    StyleSides sides;
    sides.sides[0] = perWord(words[0]);
    sides.sides[1] = perWord(n >= 2 ? words[1] : words[0]);
    sides.sides[2] = perWord(n >= 3 ? words[2] : words[0]);
    sides.sides[3] = perWord(n == 4 ? words[3] : (n >= 2 ? words[1] : words[0]));
    return Optional<StyleSides>(sides);
}
void ExpandTransition(StringView value, Array<String>& names, Array<String>& values);
void ExpandAnimation(StringView value, Array<String>& names, Array<String>& values);

// ---- Interpolation ----

struct StyleInterpolationContext
{
    LengthContext lengths;
    // The element's box, against which translations in % resolve when
    // transforms blend as matrices.
    Float2 boxSize;
};

// The value between `from` and `to` at t (not clamped: outside 0..1 it
// extrapolates). Kinds without an in-between switch at t = 0.5.
StyleValue InterpolateStyleValue(StyleValue const& from, StyleValue const& to, float t,
                                 StyleInterpolationContext const* context);

// ---- GUI value conversion ----

// The value converted to `target`: numbers between each other, texts to
// numbers and booleans, anything to text; empty when there is none.
core::Variant ConvertVariant(core::Variant const& value, core::TypeInfo const& target);
// Texts as they are, booleans as true and false, whole numbers without a
// fraction; empty for anything else.
String FormatVariant(core::Variant const& value);

namespace detail
{

// -1 for anything that is not a hexadecimal digit.
int HexDigit(char8_t unit);
// NumberOf past its inline tests.
bool NumberOfOther(core::Variant const& value, f64& out);
// f64, f32, i32, i64, u32, u64 and bool (as 1 or 0); false for the rest.
// Inline for the two kinds most bound reads see: the call and the registers
// the rest of the tests need cost more than these two pointer tests.
inline bool NumberOf(core::Variant const& value, f64& out)
{
    if (value.HasOpsOf<core::i32>())
    {
        out = value.InlineValue<core::i32>();
        return true;
    }
    if (value.HasOpsOf<f64>())
    {
        out = value.InlineValue<f64>();
        return true;
    }
    // Through a local: the caller's number stays in a register on the paths above.
    f64 other = 0.0;
    if (!NumberOfOther(value, other))
        return false;
    out = other;
    return true;
}
// A style or markup text read for a reflected property's type: lengths with
// units for floats, colours, booleans; the rest through ConvertVariant.
core::Variant ParseForProperty(core::PropertyInfo const& property, StringView text, LengthContext const& context);

// The table's row of a longhand; null when the name is none of them.
StylePropertySpec const* FindStyleProperty(StringView name);
String EasingText(Easing const& easing);

inline constexpr char8_t const* kSides[4] = {u8"top", u8"right", u8"bottom", u8"left"};
bool SplitBorder(StringView value, String& width, String& style, String& color);
void Push(Array<StyleLonghand>& out, StringView name, StringView value);
String Joined(char8_t const* a, char8_t const* b, char8_t const* c);

bool MixLength(LengthValue from, LengthValue to, float t, LengthValue& out, StyleInterpolationContext const* context);
bool MixShadows(Array<ShadowValue> const& from, Array<ShadowValue> const& to, float t, Array<ShadowValue>& out,
                StyleInterpolationContext const* context);
bool MixTransforms(Array<TransformFunction> const& from, Array<TransformFunction> const& to, float t,
                   Array<TransformFunction>& out, StyleInterpolationContext const* context);
TransformFunction MixMatrices(Array<TransformFunction> const& from, Array<TransformFunction> const& to, float t,
                              Float2 boxSize);
bool MixLayers(Array<BackgroundLayer> const& from, Array<BackgroundLayer> const& to, float t,
               Array<BackgroundLayer>& out);
bool MixFilters(Array<FilterFunction> const& from, Array<FilterFunction> const& to, float t,
                Array<FilterFunction>& out, StyleInterpolationContext const* context);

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
