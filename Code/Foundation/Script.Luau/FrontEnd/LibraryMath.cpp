/*
 * Adds clamp, sign, round, noise, lerp and map to the existing math table. Each entry checks its
 * arguments, computes in doubles and pushes one number, keeping no state between calls. Noise is
 * the one with real machinery: CellOf finds the lattice cell, Hash picks a pseudo-random gradient
 * for each of its eight corners, and Fade and Lerp blend the corner values. Results depend only on
 * the arguments and a constant table, so the same point gives the same value on every call.
 */
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <initializer_list>

#include <cmath>

namespace foundation::script::luau::detail
{

namespace
{

int Clamp(lua_State* state)
{
    double const value = luaL_checknumber(state, 1);
    double const low = luaL_checknumber(state, 2);
    double const high = luaL_checknumber(state, 3);
    // Written as a negation so that a NaN bound is refused too, since every comparison with NaN is
    // false.
    if (!(low <= high))
        return luaL_error(state, "max must be greater than or equal to min");
    // A NaN value fails both comparisons and comes back as NaN.
    lua_pushnumber(state, value < low ? low : (value > high ? high : value));
    return 1;
}

int Sign(lua_State* state)
{
    double const value = luaL_checknumber(state, 1);
    // Both zeros and NaN give 0.
    lua_pushnumber(state, value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0));
    return 1;
}

// Halves round away from zero.
int Round(lua_State* state)
{
    lua_pushnumber(state, std::round(luaL_checknumber(state, 1)));
    return 1;
}

// Improved gradient noise over Ken Perlin's published permutation.
constexpr unsigned char kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask lets callers add offsets freely: a sum such as 255 + 255 + 1 wraps to 255 instead of
// running off the table.
int Hash(int index)
{
    return kPermutation[index & 255];
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero slope and curvature at both ends, so neighbouring
// cells join without a visible seam.
double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// The weight comes first here, unlike in the script-facing LerpFunction.
double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// A dot product with one of a few fixed directions, chosen by the low four bits. For h = 13, u is
// y and v is z; bit 0 is set and bit 1 clear, so the result is -y + z.
double Gradient(int hash, double x, double y, double z)
{
    int const h = hash & 15;
    double const u = h < 8 ? x : y;
    double const v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// Cell coordinates wrap at 256, so any finite input is safe to convert.
int CellOf(double value)
{
    double const cell = std::floor(value);
    // fmod keeps the sign of its input, hence the added 256: -1.5 floors to -2 and becomes 254.
    // The final mask handles exact negative multiples, where -256 gives 0 + 256 and must wrap to
    // 0.
    return static_cast<int>(std::fmod(cell, 256.0) + (cell < 0 ? 256.0 : 0.0)) & 255;
}

// At whole-number coordinates all three fractions are 0, so only the first corner counts and its
// gradient is 0. Noise sampled solely at integers is therefore flat.
double Noise(double x, double y, double z)
{
    int const xi = CellOf(x);
    int const yi = CellOf(y);
    int const zi = CellOf(z);
    // The cells had to be taken first: from here on the coordinates are only the offsets inside
    // the cell, in [0, 1).
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    double const u = Fade(x);
    double const v = Fade(y);
    double const w = Fade(z);
    // Hashes are chained one axis at a time. The a values belong to the near x side and the b
    // values to the far one, the second letter picks the y side, and adding 1 at lookup steps to
    // the far z side.
    int const a = Hash(xi) + yi;
    int const aa = Hash(a) + zi;
    int const ab = Hash(a + 1) + zi;
    int const b = Hash(xi + 1) + yi;
    int const ba = Hash(b) + zi;
    int const bb = Hash(b + 1) + zi;
    return Lerp(w,
                Lerp(v, Lerp(u, Gradient(Hash(aa), x, y, z), Gradient(Hash(ba), x - 1, y, z)),
                     Lerp(u, Gradient(Hash(ab), x, y - 1, z), Gradient(Hash(bb), x - 1, y - 1, z))),
                Lerp(v, Lerp(u, Gradient(Hash(aa + 1), x, y, z - 1), Gradient(Hash(ba + 1), x - 1, y, z - 1)),
                     Lerp(u, Gradient(Hash(ab + 1), x, y - 1, z - 1), Gradient(Hash(bb + 1), x - 1, y - 1, z - 1))));
}

int NoiseFunction(lua_State* state)
{
    double const x = luaL_checknumber(state, 1);
    double const y = luaL_optnumber(state, 2, 0.0);
    double const z = luaL_optnumber(state, 3, 0.0);
    // Must come before Noise, because converting NaN or an infinity to int in CellOf would be
    // undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    {
        lua_pushnumber(state, 0.0);
        return 1;
    }
    lua_pushnumber(state, Noise(x, y, z));
    return 1;
}

// Exact at both ends: t of 1 gives b itself, which a + (b - a) * t may miss.
int LerpFunction(lua_State* state)
{
    double const a = luaL_checknumber(state, 1);
    double const b = luaL_checknumber(state, 2);
    double const t = luaL_checknumber(state, 3);
    lua_pushnumber(state, t == 1.0 ? b : a + (b - a) * t);
    return 1;
}

// x from the range [inMin, inMax] onto [outMin, outMax], unclamped.
int MapFunction(lua_State* state)
{
    double const x = luaL_checknumber(state, 1);
    double const inMin = luaL_checknumber(state, 2);
    double const inMax = luaL_checknumber(state, 3);
    double const outMin = luaL_checknumber(state, 4);
    double const outMax = luaL_checknumber(state, 5);
    // map(5, 0, 10, 0, 100) is 0 + 5 * 100 / 10 = 50. Equal input bounds divide by zero and yield
    // an infinity or NaN, not an error.
    lua_pushnumber(state, outMin + (x - inMin) * (outMax - outMin) / (inMax - inMin));
    return 1;
}

} // namespace

// The math table must already be open. Existing fields with other names are left as they are.
void OpenMath(lua_State* state)
{
    lua_getglobal(state, "math");
    lua_pushcfunction(state, Clamp);
    lua_setfield(state, -2, "clamp");
    lua_pushcfunction(state, Sign);
    lua_setfield(state, -2, "sign");
    lua_pushcfunction(state, Round);
    lua_setfield(state, -2, "round");
    lua_pushcfunction(state, NoiseFunction);
    lua_setfield(state, -2, "noise");
    lua_pushcfunction(state, LerpFunction);
    lua_setfield(state, -2, "lerp");
    lua_pushcfunction(state, MapFunction);
    lua_setfield(state, -2, "map");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
