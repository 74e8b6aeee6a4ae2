#pragma once
// The numbers that cross most often, inline for the binding's calls: what
// ToVariantForParam makes of a number for an int parameter and how
// PushVariant pushes the numbers engine calls return. Internal to the back
// end.
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <lua.hpp>

namespace foundation::script::luauvm
{

// The record of int, the parameter type engine methods take most. Records
// never move: looked up once.
inline core::TypeInfo const* IntType()
{
    static core::TypeInfo const* const type = &core::TypeOf<core::i32>();
    return type;
}

// A script number for an int parameter, as ScriptNumbers::As converts it:
// within the range (never NaN) that is the conversion itself.
inline core::i32 IntValue(core::f64 number)
{
    constexpr core::f64 kLow = -2147483648.0;
    constexpr core::f64 kHigh = 2147483648.0;
    return number > kLow && number < kHigh ? static_cast<core::i32>(number) : ScriptNumbers::TruncateToInt32(number);
}

inline core::Variant IntArgument(core::f64 number)
{
    return core::Variant::From<core::i32>(IntValue(number));
}

// What engine calls return most, made by From in this image: a double, an
// int or a float, pushed as a number. False for anything else.
[[gnu::always_inline]] inline bool PushMadeNumber(lua_State* state, core::Variant const& value)
{
    if (value.HasOpsOf<core::f64>())
    {
        lua_pushnumber(state, value.InlineValue<core::f64>());
        return true;
    }
    if (value.HasOpsOf<core::i32>())
    {
        lua_pushnumber(state, static_cast<core::f64>(value.InlineValue<core::i32>()));
        return true;
    }
    if (value.HasOpsOf<float>())
    {
        lua_pushnumber(state, static_cast<core::f64>(value.InlineValue<float>()));
        return true;
    }
    return false;
}

} // namespace foundation::script::luauvm
