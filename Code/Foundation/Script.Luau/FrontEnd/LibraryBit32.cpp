/*
 * Builds the global bit32 table out of C functions that work on 32-bit unsigned words. Word
 * operands are read by CheckBits and shift counts, field positions and widths by CheckShift, so
 * the arithmetic behind them works on whole numbers of known range. Word results leave through
 * PushBits as Lua numbers, while btest pushes a boolean. Right shifts and right rotations reuse
 * the left-going helpers with a negated count.
 */
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <initializer_list>

#include <cmath>
#include <cstdint>

namespace foundation::script::luau::detail
{

namespace
{

using Bits = std::uint32_t;

// Modulo 2^32 after truncation; NaN and infinities give 0, never a
// conversion the language leaves undefined.
Bits CheckBits(lua_State* state, int index)
{
    double const value = luaL_checknumber(state, index);
    if (!std::isfinite(value))
        return 0;
    // fmod keeps the sign of its operand, so -1 stays -1 here and becomes 4294967295 below, while
    // 4294967301 gives 5.
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return static_cast<Bits>(wrapped);
}

int PushBits(lua_State* state, Bits value)
{
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
}

// Shift counts as plain integers, clamped so that huge ones stay huge.
int CheckShift(lua_State* state, int index)
{
    double const value = luaL_checknumber(state, index);
    if (std::isnan(value))
        return 0;
    if (value > 64)
        return 64;
    if (value < -64)
        return -64;
    return static_cast<int>(value);
}

Bits ShiftLeft(Bits value, int count)
{
    // A negative count shifts right, so 0xF0 by -4 gives 0x0F. Distances of 32 or more are
    // answered with 0 explicitly, because C++ leaves such shifts undefined.
    if (count < 0)
        return count <= -32 ? 0 : value >> -count;
    return count >= 32 ? 0 : value << count;
}

int LeftShift(lua_State* state)
{
    return PushBits(state, ShiftLeft(CheckBits(state, 1), CheckShift(state, 2)));
}

int RightShift(lua_State* state)
{
    return PushBits(state, ShiftLeft(CheckBits(state, 1), -CheckShift(state, 2)));
}

int ArithmeticRightShift(lua_State* state)
{
    Bits const value = CheckBits(state, 1);
    int const count = CheckShift(state, 2);
    if (count < 0 || (value & 0x80000000u) == 0)
        return PushBits(state, ShiftLeft(value, -count));
    if (count >= 32)
        return PushBits(state, 0xFFFFFFFFu);
    // The sign bit is set here, so the vacated top bits fill with ones: 0x80000000 by 4 gives
    // 0x08000000 | 0xF0000000 = 0xF8000000.
    return PushBits(state, (value >> count) | ~(0xFFFFFFFFu >> count));
}

Bits Rotate(Bits value, int count)
{
    // Masking turns a negative count into its left-going equal, -1 becoming 31. A count of 0 is
    // split off because the other shift would then be by 32, which is undefined.
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

int LeftRotate(lua_State* state)
{
    return PushBits(state, Rotate(CheckBits(state, 1), CheckShift(state, 2)));
}

int RightRotate(lua_State* state)
{
    return PushBits(state, Rotate(CheckBits(state, 1), -CheckShift(state, 2)));
}

// Starts from the operation's identity, so a call without arguments returns it: band gives
// 0xFFFFFFFF, btest true, bor and bxor 0.
Bits Fold(lua_State* state, Bits start, int op)
{
    Bits result = start;
    int const count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
    {
        Bits const value = CheckBits(state, i);
        result = op == 0 ? (result & value) : (op == 1 ? (result | value) : (result ^ value));
    }
    return result;
}

int And(lua_State* state)
{
    return PushBits(state, Fold(state, 0xFFFFFFFFu, 0));
}

int Or(lua_State* state)
{
    return PushBits(state, Fold(state, 0, 1));
}

int Xor(lua_State* state)
{
    return PushBits(state, Fold(state, 0, 2));
}

int Test(lua_State* state)
{
    lua_pushboolean(state, Fold(state, 0xFFFFFFFFu, 0) != 0);
    return 1;
}

int Not(lua_State* state)
{
    return PushBits(state, ~CheckBits(state, 1));
}

void CheckField(lua_State* state, int fieldIndex, int& field, int& width)
{
    field = CheckShift(state, fieldIndex);
    width = lua_isnoneornil(state, fieldIndex + 1) ? 1 : CheckShift(state, fieldIndex + 1);
    if (field < 0)
        luaL_argerror(state, fieldIndex, "field cannot be negative");
    if (width <= 0)
        luaL_argerror(state, fieldIndex + 1, "width must be positive");
    // Both are at most 64 after CheckShift, so the sum cannot overflow. Since width is at least 1,
    // passing this leaves field at 31 or less, which keeps the shifts in Extract and Replace
    // defined.
    if (field + width > 32)
        luaL_error(state, "trying to access non-existent bits");
}

Bits Mask(int width)
{
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
}

int Extract(lua_State* state)
{
    Bits const value = CheckBits(state, 1);
    int field = 0;
    int width = 0;
    CheckField(state, 2, field, width);
    // 0xABCD with field 4 and width 8 gives 0xABC & 0xFF = 0xBC.
    return PushBits(state, (value >> field) & Mask(width));
}

int Replace(lua_State* state)
{
    Bits const value = CheckBits(state, 1);
    Bits const replacement = CheckBits(state, 2);
    int field = 0;
    int width = 0;
    CheckField(state, 3, field, width);
    Bits const mask = Mask(width) << field;
    return PushBits(state, (value & ~mask) | ((replacement << field) & mask));
}

int CountLeadingZeros(lua_State* state)
{
    Bits const value = CheckBits(state, 1);
    // The builtin is undefined for 0, so that case is answered apart.
    return PushBits(state, value == 0 ? 32u : static_cast<Bits>(__builtin_clz(value)));
}

int CountTrailingZeros(lua_State* state)
{
    Bits const value = CheckBits(state, 1);
    return PushBits(state, value == 0 ? 32u : static_cast<Bits>(__builtin_ctz(value)));
}

int ByteSwap(lua_State* state)
{
    return PushBits(state, __builtin_bswap32(CheckBits(state, 1)));
}

} // namespace

void OpenBit32(lua_State* state)
{
    static luaL_Reg const kFunctions[] = {
        {"arshift", ArithmeticRightShift}, {"band", And},        {"bnot", Not},
        {"bor", Or},                       {"btest", Test},      {"bxor", Xor},
        {"extract", Extract},              {"lrotate", LeftRotate}, {"lshift", LeftShift},
        {"replace", Replace},              {"rrotate", RightRotate}, {"rshift", RightShift},
        {"countlz", CountLeadingZeros},    {"countrz", CountTrailingZeros}, {"byteswap", ByteSwap},
        {nullptr, nullptr},
    };
    luaL_register(state, "bit32", kFunctions);
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
