#pragma once
// The one place where script numbers meet the engine's exact scalar types, so
// that every back end converts them the same way: any numeric Variant read as
// a double, and a double turned into a Variant of a requested numeric type.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::script
{

struct ScriptNumbers
{
    // The value as a double when the Variant holds a number or a bool (ok
    // set); else 0.0 with ok cleared.
    static f64 Of(core::Variant const& value, bool& ok);
    // `number` in the target's type, truncated toward zero for integers and
    // wrapped to their width; for any other target (null, a class) the double
    // itself. NaN gives 0 and values beyond the intermediate integer saturate
    // before the low bits are kept.
    static core::Variant As(f64 number, core::TypeInfo const* target);
    // Truncation toward zero to 64 bits with NaN as 0 and values beyond the
    // range held at its nearest end; callers keep the low bits they need.
    static i64 TruncateToInt64(f64 number);
    // What As gives for an int target, as the plain value.
    static i32 TruncateToInt32(f64 number);
    // The same for an unsigned target: below 2^63 through the signed value
    // (negative numbers wrap), up to the largest value past 2^64.
    static u64 TruncateToUint64(f64 number);
};

} // namespace foundation::script
