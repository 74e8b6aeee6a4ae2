// The one set of rules by which GUI values move between reflected
// properties, texts and numbers.
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <cmath>
#include <limits>

namespace foundation::gui
{

namespace
{
bool TextOfVariant(core::Variant const& value, StringView& out)
{
    if (value.Is<String>())
    {
        out = StringView(*static_cast<String const*>(value.Data()));
        return true;
    }
    if (value.Is<StringView>())
    {
        out = *static_cast<StringView const*>(value.Data());
        return true;
    }
    return false;
}

// Half away from zero, then into the target's range: not-a-number and the
// infinities give 0, finite values beyond the range saturate.
template <class T>
T RoundedInteger(f64 x)
{
    if (!std::isfinite(x))
        return T(0);
    f64 const r = std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5);
    // The bounds as doubles: the upper one is 2^N exactly, so `r >= upper`
    // catches every value that would not fit.
    f64 const upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    f64 const lower = std::numeric_limits<T>::is_signed ? -upper : 0.0;
    if (r >= upper)
        return std::numeric_limits<T>::max();
    if (r <= lower)
        return std::numeric_limits<T>::min();
    return static_cast<T>(r);
}
} // namespace

namespace detail
{

bool NumberOfOther(core::Variant const& value, f64& out)
{
    // A value made by From in any image has the one set of operations per
    // type: a pointer test each, before the record look-ups of Is that a
    // mismatch of each earlier type would pay.
    if (value.HasOpsOf<f64>())
        out = value.InlineValue<f64>();
    else if (value.HasOpsOf<i32>())
        out = value.InlineValue<i32>();
    else if (value.HasOpsOf<f32>())
        out = value.InlineValue<f32>();
    else if (value.HasOpsOf<i64>())
        out = static_cast<f64>(value.InlineValue<i64>());
    else if (value.Is<f64>())
        out = *static_cast<f64 const*>(value.Data());
    else if (value.Is<f32>())
        out = *static_cast<f32 const*>(value.Data());
    else if (value.Is<i32>())
        out = *static_cast<i32 const*>(value.Data());
    else if (value.Is<i64>())
        out = static_cast<f64>(*static_cast<i64 const*>(value.Data()));
    else if (value.Is<u32>())
        out = *static_cast<u32 const*>(value.Data());
    else if (value.Is<u64>())
        out = static_cast<f64>(*static_cast<u64 const*>(value.Data()));
    else if (value.Is<bool>())
        out = *static_cast<bool const*>(value.Data()) ? 1.0 : 0.0;
    else
        return false;
    return true;
}

core::Variant ParseForProperty(core::PropertyInfo const& property, StringView text, LengthContext const& context)
{
    StringView const trimmed = core::Trim(text);
    core::TypeInfo const* const type = property.type;
    if (type == nullptr)
        return {};
    if (type->id == core::TypeOf<f32>().id)
    {
        Optional<LengthValue> const length = ParseLengthValue(trimmed);
        if (!length)
            return {};
        return core::Variant::From<f32>(ResolveLengthValue(*length, context, 0.0f));
    }
    if (type->id == core::TypeOf<Color>().id)
    {
        Optional<Color> const color = ParseColor(trimmed);
        return color ? core::Variant::From<Color>(*color) : core::Variant();
    }
    if (type->id == core::TypeOf<bool>().id)
    {
        Optional<bool> const flag = ParseBool(trimmed);
        return flag ? core::Variant::From<bool>(*flag) : core::Variant();
    }
    core::Variant const textValue = core::Variant::From<String>(String(trimmed));
    if (type->id == core::TypeOf<String>().id)
        return textValue;
    return ConvertVariant(textValue, *type);
}

} // namespace detail

String FormatVariant(core::Variant const& value)
{
    // Whole numbers made in this image, the most common bound values: what
    // the general path below gives them, without its type record look-ups.
    if (value.HasOpsOf<i32>())
    {
        String text;
        core::AppendValue(text, static_cast<i64>(value.InlineValue<i32>()));
        return text;
    }
    if (value.HasOpsOf<i64>())
    {
        i64 const whole = value.InlineValue<i64>();
        // Beyond this the general path prints the double it converts to.
        constexpr i64 kExactBound = 1000000000000000;
        if (whole > -kExactBound && whole < kExactBound)
        {
            String text;
            core::AppendValue(text, whole);
            return text;
        }
    }
    StringView text;
    if (TextOfVariant(value, text))
        return String(text);
    if (value.Is<bool>())
        return String(*static_cast<bool const*>(value.Data()) ? StringView(u8"true") : StringView(u8"false"));
    f64 x = 0.0;
    if (!detail::NumberOf(value, x))
        return String();
    if (value.Is<f32>())
    {
        // Wholeness tested in floating point: truncating a huge float to an
        // integer first would not be defined.
        f32 const f = *static_cast<f32 const*>(value.Data());
        if (std::isnan(f) || std::trunc(f) != f)
            return core::Format(u8"{}", f);
    }
    if (std::fabs(x) < 1e15 && std::trunc(x) == x)
        return core::Format(u8"{}", static_cast<i64>(x));
    return core::Format(u8"{}", x);
}

core::Variant ConvertVariant(core::Variant const& value, core::TypeInfo const& target)
{
    if (value.IsEmpty())
        return {};
    core::TypeInfo const* const held = value.Type();
    if (held != nullptr && held->id == target.id)
        return value;
    if (target.id == core::TypeOf<String>().id)
        return core::Variant::From<String>(FormatVariant(value));
    f64 x = 0.0;
    if (!detail::NumberOf(value, x))
    {
        StringView text;
        if (!TextOfVariant(value, text))
            return {};
        text = core::Trim(text);
        if (target.id == core::TypeOf<bool>().id)
        {
            if (text == StringView(u8"true"))
                return core::Variant::From<bool>(true);
            if (text == StringView(u8"false"))
                return core::Variant::From<bool>(false);
            if (text.IsEmpty())
                return {};
        }
        char const* const first = reinterpret_cast<char const*>(text.Data());
        if (!core::detail::FloatFromChars(first, first + text.Size(), x))
            return {};
        // The number reader also takes "nan" and "inf"; neither is a number
        // a GUI text means.
        if (!std::isfinite(x))
            return {};
    }
    if (target.id == core::TypeOf<f32>().id)
        return core::Variant::From<f32>(static_cast<f32>(x));
    if (target.id == core::TypeOf<f64>().id)
        return core::Variant::From<f64>(x);
    if (target.id == core::TypeOf<i32>().id)
        return core::Variant::From<i32>(RoundedInteger<i32>(x));
    if (target.id == core::TypeOf<i64>().id)
        return core::Variant::From<i64>(RoundedInteger<i64>(x));
    if (target.id == core::TypeOf<u32>().id)
        return core::Variant::From<u32>(RoundedInteger<u32>(x));
    if (target.id == core::TypeOf<u64>().id)
        return core::Variant::From<u64>(RoundedInteger<u64>(x));
    if (target.id == core::TypeOf<bool>().id)
        return core::Variant::From<bool>(x != 0.0);
    return {};
}

} // namespace foundation::gui
