// GUI values: printing, ordering and the gradient value's sampling.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Items/Variant.h"

namespace foundation::gui
{

namespace
{

// 2^63: the first double outside the signed 64-bit range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Converts, prints and orders the values a Variant can hold, choosing the route by its type tag.
// AsInt and AsFloat convert between the two number types, and Compare uses AsFloat when an Int
// meets a Float. Other mismatched types are ranked by type number, while matching types are
// compared field by field through the small helpers. ToString sends numbers through IntToString
// and FloatToString, which share one digit writer.
int CompareDoubles(double a, double b)
{
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

int CompareNumbers(u64 a, u64 b)
{
    // Compared rather than subtracted, because an unsigned difference would wrap: 2 - 3 is a huge
    // positive number.
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

// Writes the digits of a non-negative value below 2^63 into a local buffer.
void AppendDigits(core::String& out, u64 value)
{
    // 24 places are enough for any 64-bit value, which has at most 20 decimal digits.
    char8_t buffer[24];
    usize length = 0;
    do
    {
        // Digits come out lowest first, so the buffer fills from its end: 305 puts 5, 0 and 3 at
        // positions 23, 22 and 21, and the append starts at 21. The loop body runs at least once,
        // so 0 prints as "0".
        buffer[sizeof(buffer) - 1 - length] = static_cast<char8_t>(u8'0' + value % 10);
        value /= 10;
        ++length;
    } while (value != 0);
    out.Append(buffer + sizeof(buffer) - length, length);
}

} // namespace

core::Color ColorGradient::Evaluate(float t) const
{
    return core::EvaluateGradient({colorStops.Data(), colorStops.Size()}, {alphaStops.Data(), alphaStops.Size()},
                                  interpolation, t);
}

bool ColorGradient::operator==(ColorGradient const& other) const
{
    // Equal sizes are established first, so one index can run through both arrays below.
    if (interpolation != other.interpolation || colorStops.Size() != other.colorStops.Size() ||
        alphaStops.Size() != other.alphaStops.Size())
        return false;
    for (usize i = 0; i < colorStops.Size(); ++i)
    {
        core::GradientColorStop const& a = colorStops[i];
        core::GradientColorStop const& b = other.colorStops[i];
        if (!(a.time == b.time && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
              a.color.a == b.color.a))
            return false;
    }
    for (usize i = 0; i < alphaStops.Size(); ++i)
    {
        if (!(alphaStops[i].time == other.alphaStops[i].time && alphaStops[i].alpha == other.alphaStops[i].alpha))
            return false;
    }
    return true;
}

Variant Variant::FromCurve(core::Span<core::CurveKey const> keys)
{
    // An empty span still gives a value of type Curve, not Empty; it prints as "0 keys".
    Variant value;
    value.m_type = Type::Curve;
    value.m_curve.Reserve(keys.Size());
    for (core::CurveKey const& key : keys)
        value.m_curve.PushBack(key);
    return value;
}

bool Variant::AsBool() const
{
    if (m_type == Type::Bool)
        return m_bool;
    // Text is not interpreted: a String holding "true" is false here.
    return m_type == Type::Int && m_int != 0;
}

i64 Variant::AsInt() const
{
    if (m_type == Type::Int)
        return m_int;
    // Only NaN differs from itself, so the second test catches it before the cast.
    if (m_type != Type::Float || m_float != m_float)
        return 0;
    // Casting a double outside the integer range is undefined in C++, so both ends are settled
    // before the cast. Inside the range the fraction is dropped: -2.9 gives -2.
    if (m_float >= kInt64Limit)
        return INT64_MAX;
    if (m_float <= -kInt64Limit)
        return INT64_MIN;
    return static_cast<i64>(m_float);
}

double Variant::AsFloat() const
{
    if (m_type == Type::Int)
        return static_cast<double>(m_int);
    return m_type == Type::Float ? m_float : 0.0;
}

core::String Variant::IntToString(long value)
{
    core::String out;
    if (value < 0)
    {
        out.PushBack(u8'-');
        // Negated in unsigned arithmetic, so the smallest value has its digits too.
        AppendDigits(out, 0u - static_cast<u64>(value));
    }
    else
    {
        AppendDigits(out, static_cast<u64>(value));
    }
    return out;
}

core::String Variant::FloatToString(double value)
{
    double const magnitude = -value > value ? -value : value;
    // Beyond the integer range (and for NaN) the digits cannot be taken by
    // truncation: the general formatter writes those.
    if (!(magnitude < kInt64Limit))
        return core::Format(u8"{}", value);
    core::String out;
    if (-value > value)
        out.PushBack(u8'-');
    // The cast is in range because larger magnitudes and NaN have already returned above.
    i64 const whole = static_cast<i64>(magnitude);
    AppendDigits(out, static_cast<u64>(whole));
    // Each step moves one decimal in front of the point and takes it off. For 2.75, x starts at
    // 7.5 and yields 7, 5 and 0; the last zero is dropped, leaving "2.75". 1.9999 gives "1.999".
    double x = (magnitude - static_cast<double>(whole)) * 10.0;
    int digits[3];
    for (int& digit : digits)
    {
        digit = static_cast<int>(x);
        x = (x - digit) * 10.0;
    }
    int kept = 3;
    while (kept > 0 && digits[kept - 1] == 0)
        --kept;
    // No decimals left means no point either, so 3.0 prints as "3".
    if (kept == 0)
        return out;
    out.PushBack(u8'.');
    for (int i = 0; i < kept; ++i)
        out.PushBack(static_cast<char8_t>(u8'0' + digits[i]));
    return out;
}

core::String Variant::ToString() const
{
    switch (m_type)
    {
    case Type::Empty:
        return core::String();
    case Type::Bool:
        return core::String(m_bool ? u8"true" : u8"false");
    case Type::Int:
        return IntToString(m_int);
    case Type::Float:
        return FloatToString(m_float);
    case Type::String:
        return m_string;
    case Type::Color:
    {
        static constexpr char8_t kHex[] = u8"0123456789ABCDEF";
        core::u32 const packed = m_color.ToRGBA8();
        core::String out(u8"#");
        // Takes four bits at a time from the top, so the text has eight digits, leading zeros
        // included: a packed 0x00FF80FF prints as "#00FF80FF".
        for (int shift = 28; shift >= 0; shift -= 4)
            out.PushBack(kHex[(packed >> shift) & 0xF]);
        return out;
    }
    case Type::Curve:
        return core::Format(u8"{} keys", m_curve.Size());
    case Type::Gradient:
        return core::Format(u8"{} colours, {} alphas", m_gradient.colorStops.Size(), m_gradient.alphaStops.Size());
    }
    // Reached only if m_type holds a value outside the enumerators.
    return core::String();
}

int Variant::CompareStrings(core::StringView a, core::StringView b)
{
    usize const shorter = a.Size() < b.Size() ? a.Size() : b.Size();
    for (usize i = 0; i < shorter; ++i)
    {
        // Bytes are compared as unsigned, so a UTF-8 lead byte such as 0xC3 sorts after "z" (0x7A)
        // and not before it.
        auto const x = static_cast<unsigned char>(a[i]);
        auto const y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the shared part equal, the shorter text comes first: "ab" before "abc".
    return CompareNumbers(a.Size(), b.Size());
}

int Variant::CompareFloats(float const* a, float const* b, u64 n)
{
    for (u64 i = 0; i < n; ++i)
    {
        // Written as a negated equality so that a NaN is not passed over as equal; it then fails
        // the less-than test and gives 1.
        if (!(a[i] == b[i]))
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int Variant::Compare(Variant const& other) const
{
    bool const mixed =
        (m_type == Type::Int && other.m_type == Type::Float) || (m_type == Type::Float && other.m_type == Type::Int);
    // An Int 2 and a Float 2.0 are equal here, and 2 sorts before 2.5. Two Ints never take this
    // path, so they compare exactly even beyond 2^53.
    if (mixed)
        return CompareDoubles(AsFloat(), other.AsFloat());
    // No conversion between other types: a Bool comes before any Int whatever their values, and
    // Empty comes before everything else.
    if (m_type != other.m_type)
        return static_cast<int>(m_type) < static_cast<int>(other.m_type) ? -1 : 1;
    switch (m_type)
    {
    case Type::Empty:
        return 0;
    case Type::Bool:
        // False sorts before true.
        return m_bool == other.m_bool ? 0 : (m_bool ? 1 : -1);
    case Type::Int:
        return m_int == other.m_int ? 0 : (m_int < other.m_int ? -1 : 1);
    case Type::Float:
        return CompareDoubles(m_float, other.m_float);
    case Type::String:
        return CompareStrings(m_string, other.m_string);
    case Type::Color:
    {
        // Channels decide in the order red, green, blue, alpha; a later one counts only when the
        // earlier ones are equal.
        float const a[4] = {m_color.r, m_color.g, m_color.b, m_color.a};
        float const b[4] = {other.m_color.r, other.m_color.g, other.m_color.b, other.m_color.a};
        return CompareFloats(a, b, 4);
    }
    case Type::Curve:
    {
        // The key count decides first, so a curve with fewer keys comes first whatever its values.
        // It also keeps the index below within both arrays.
        if (m_curve.Size() != other.m_curve.Size())
            return CompareNumbers(m_curve.Size(), other.m_curve.Size());
        for (usize i = 0; i < m_curve.Size(); ++i)
        {
            core::CurveKey const& x = m_curve[i];
            core::CurveKey const& y = other.m_curve[i];
            // The fields are laid out in order of importance, time first. The two enumerations are
            // turned into floats so that one call covers the whole key.
            float const a[6] = {x.time,
                                x.value,
                                x.tangentIn,
                                x.tangentOut,
                                static_cast<float>(x.interpolation),
                                static_cast<float>(x.tangentMode)};
            float const b[6] = {y.time,
                                y.value,
                                y.tangentIn,
                                y.tangentOut,
                                static_cast<float>(y.interpolation),
                                static_cast<float>(y.tangentMode)};
            if (int const c = CompareFloats(a, b, 6); c != 0)
                return c;
        }
        return 0;
    }
    case Type::Gradient:
    {
        ColorGradient const& x = m_gradient;
        ColorGradient const& y = other.m_gradient;
        // Cheap properties decide before any stop is read: interpolation, then the number of
        // colour stops, then of alpha stops. Past these checks both sides have matching counts.
        if (x.interpolation != y.interpolation)
            return x.interpolation < y.interpolation ? -1 : 1;
        if (x.colorStops.Size() != y.colorStops.Size())
            return CompareNumbers(x.colorStops.Size(), y.colorStops.Size());
        if (x.alphaStops.Size() != y.alphaStops.Size())
            return CompareNumbers(x.alphaStops.Size(), y.alphaStops.Size());
        for (usize i = 0; i < x.colorStops.Size(); ++i)
        {
            core::GradientColorStop const& s = x.colorStops[i];
            core::GradientColorStop const& t = y.colorStops[i];
            float const a[5] = {s.time, s.color.r, s.color.g, s.color.b, s.color.a};
            float const b[5] = {t.time, t.color.r, t.color.g, t.color.b, t.color.a};
            if (int const c = CompareFloats(a, b, 5); c != 0)
                return c;
        }
        // Alpha stops matter only between gradients whose colour stops are all equal.
        for (usize i = 0; i < x.alphaStops.Size(); ++i)
        {
            float const a[2] = {x.alphaStops[i].time, x.alphaStops[i].alpha};
            float const b[2] = {y.alphaStops[i].time, y.alphaStops[i].alpha};
            if (int const c = CompareFloats(a, b, 2); c != 0)
                return c;
        }
        return 0;
    }
    }
    return 0;
}

} // namespace foundation::gui
