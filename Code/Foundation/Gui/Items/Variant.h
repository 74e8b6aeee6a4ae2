#pragma once
// The value an item model hands its views: empty, a boolean, an integer, a
// number, a text, a colour, a curve or a colour gradient. Views print it with
// ToString; the sorting proxy orders rows with Compare.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::Array;
using core::i64;
using core::String;
using core::StringView;
using core::u64;
using core::usize;

struct ColorGradient
{
    core::Array<core::GradientColorStop> colorStops;
    core::Array<core::GradientAlphaStop> alphaStops;
    core::GradientInterpolation interpolation = core::GradientInterpolation::Srgb;

    core::Color Evaluate(float t) const;
    // Float equality per field, so a NaN makes two gradients unequal.
    bool operator==(ColorGradient const& other) const;
};

// Every member exists side by side; only the one the type selects means
// anything, the others keep their defaults.
class Variant
{
public:
    enum class Type : core::i32
    {
        Empty = 0,
        Bool = 1,
        Int = 2,
        Float = 3,
        String = 4,
        Color = 5,
        Curve = 6,
        Gradient = 7,
    };

    Variant() = default;
    Variant(bool value) : m_type(Type::Bool), m_bool(value) {}
    Variant(long value) : m_type(Type::Int), m_int(value) {}
    Variant(int value) : m_type(Type::Int), m_int(value) {}
    Variant(double value) : m_type(Type::Float), m_float(value) {}
    Variant(core::StringView text) : m_type(Type::String), m_string(text) {}
    Variant(core::String const& text) : m_type(Type::String), m_string(text) {}
    // A literal would otherwise become a Bool through the pointer conversion.
    Variant(char8_t const* text) : Variant(core::StringView(text)) {}
    Variant(char const*) = delete;
    Variant(core::Color color) : m_type(Type::Color), m_color(color) {}
    Variant(ColorGradient const& gradient) : m_type(Type::Gradient), m_gradient(gradient) {}
    static Variant FromCurve(core::Span<core::CurveKey const> keys);

    Type GetType() const { return m_type; }
    bool IsEmpty() const { return m_type == Type::Empty; }

    // A Float is false even when not zero.
    bool AsBool() const;
    // A Float truncates toward zero and saturates at the 64-bit range; NaN gives 0.
    i64 AsInt() const;
    double AsFloat() const;
    // No conversion: only a String has text here (ToString converts).
    core::StringView AsString() const { return m_type == Type::String ? core::StringView(m_string) : core::StringView(); }
    core::Color AsColor() const { return m_color; }
    core::Span<core::CurveKey const> AsCurve() const { return {m_curve.Data(), m_curve.Size()}; }
    ColorGradient const& AsGradient() const { return m_gradient; }

    core::String ToString() const;
    // -1, 0 or 1; Int and Float compare as numbers, other types by type
    // number; anything against a NaN answers 1, from either side.
    int Compare(Variant const& other) const;

    static core::String IntToString(long value);
    // At most three decimals, cut rather than rounded, trailing zeros dropped.
    static core::String FloatToString(double value);
    static int CompareStrings(core::StringView a, core::StringView b);
    static int CompareFloats(float const* a, float const* b, u64 n);

private:
    Type m_type = Type::Empty;
    bool m_bool = false;
    i64 m_int = 0;
    double m_float = 0.0;
    core::String m_string;
    core::Color m_color{0.0f, 0.0f, 0.0f, 1.0f};
    core::Array<core::CurveKey> m_curve;
    ColorGradient m_gradient;
};

} // namespace foundation::gui
