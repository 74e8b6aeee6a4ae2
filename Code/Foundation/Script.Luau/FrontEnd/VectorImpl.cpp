#include "Foundation/Script.Luau/FrontEnd/Vector.h"

#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace foundation::script::luau
{

namespace
{

char const kMetatableKey = 0;

void PushMetatable(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kMetatableKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
}

VectorUserdata const& CheckVector(lua_State* state, int index)
{
    VectorUserdata const* vector = ToVector(state, index);
    if (vector == nullptr)
        luaL_typerror(state, index, "vector");
    return *vector;
}

float CheckFloat(lua_State* state, int index)
{
    return static_cast<float>(luaL_checknumber(state, index));
}

int VectorCreate(lua_State* state)
{
    PushVector(state, CheckFloat(state, 1), CheckFloat(state, 2), static_cast<float>(luaL_optnumber(state, 3, 0.0)));
    return 1;
}

int Index(lua_State* state)
{
    VectorUserdata const& v = CheckVector(state, 1);
    std::size_t length = 0;
    char const* key = lua_tolstring(state, 2, &length);
    if (key != nullptr && length == 1)
    {
        switch (key[0])
        {
        case 'x':
        case 'X': lua_pushnumber(state, v.x); return 1;
        case 'y':
        case 'Y': lua_pushnumber(state, v.y); return 1;
        case 'z':
        case 'Z': lua_pushnumber(state, v.z); return 1;
        default: break;
        }
    }
    return luaL_error(state, "attempt to index vector with '%s'", key != nullptr ? key : luaL_typename(state, 2));
}

int NewIndex(lua_State* state)
{
    return luaL_error(state, "attempt to modify a vector");
}

// Operands of arithmetic: a vector, or a number that applies to each component.
void Operand(lua_State* state, int index, float out[3])
{
    if (VectorUserdata const* v = ToVector(state, index))
    {
        out[0] = v->x;
        out[1] = v->y;
        out[2] = v->z;
        return;
    }
    if (lua_type(state, index) == LUA_TNUMBER)
    {
        out[0] = out[1] = out[2] = static_cast<float>(lua_tonumber(state, index));
        return;
    }
    luaL_error(state, "attempt to perform arithmetic on a vector and a %s", luaL_typename(state, index));
}

template <class Op>
int Arithmetic(lua_State* state, Op op)
{
    float a[3];
    float b[3];
    Operand(state, 1, a);
    Operand(state, 2, b);
    PushVector(state, op(a[0], b[0]), op(a[1], b[1]), op(a[2], b[2]));
    return 1;
}

int Add(lua_State* state)
{
    return Arithmetic(state, [](float a, float b) { return a + b; });
}

int Subtract(lua_State* state)
{
    return Arithmetic(state, [](float a, float b) { return a - b; });
}

int Multiply(lua_State* state)
{
    return Arithmetic(state, [](float a, float b) { return a * b; });
}

int Divide(lua_State* state)
{
    return Arithmetic(state, [](float a, float b) { return a / b; });
}

int VectorFloorDivide(lua_State* state)
{
    return Arithmetic(state, [](float a, float b) { return std::floor(a / b); });
}

int Negate(lua_State* state)
{
    VectorUserdata const& v = CheckVector(state, 1);
    PushVector(state, -v.x, -v.y, -v.z);
    return 1;
}

int Equal(lua_State* state)
{
    VectorUserdata const* a = ToVector(state, 1);
    VectorUserdata const* b = ToVector(state, 2);
    lua_pushboolean(state, a != nullptr && b != nullptr && a->x == b->x && a->y == b->y && a->z == b->z);
    return 1;
}

// The shortest text that reads back as the same float.
void AppendFloat(luaL_Buffer& buffer, float value)
{
    char text[32];
    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value || std::isnan(value))
            break;
    }
    luaL_addstring(&buffer, text);
}

int ToString(lua_State* state)
{
    VectorUserdata const& v = CheckVector(state, 1);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    AppendFloat(buffer, v.x);
    luaL_addstring(&buffer, ", ");
    AppendFloat(buffer, v.y);
    luaL_addstring(&buffer, ", ");
    AppendFloat(buffer, v.z);
    luaL_pushresult(&buffer);
    return 1;
}

int Magnitude(lua_State* state)
{
    VectorUserdata const& v = CheckVector(state, 1);
    lua_pushnumber(state, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    return 1;
}

int Normalize(lua_State* state)
{
    VectorUserdata const& v = CheckVector(state, 1);
    float const length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    PushVector(state, v.x / length, v.y / length, v.z / length);
    return 1;
}

int Dot(lua_State* state)
{
    VectorUserdata const& a = CheckVector(state, 1);
    VectorUserdata const& b = CheckVector(state, 2);
    lua_pushnumber(state, a.x * b.x + a.y * b.y + a.z * b.z);
    return 1;
}

int Cross(lua_State* state)
{
    VectorUserdata const& a = CheckVector(state, 1);
    VectorUserdata const& b = CheckVector(state, 2);
    PushVector(state, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return 1;
}

template <class Op>
int Componentwise(lua_State* state, Op op)
{
    VectorUserdata const& v = CheckVector(state, 1);
    PushVector(state, op(v.x), op(v.y), op(v.z));
    return 1;
}

int Floor(lua_State* state)
{
    return Componentwise(state, [](float c) { return std::floor(c); });
}

int Ceil(lua_State* state)
{
    return Componentwise(state, [](float c) { return std::ceil(c); });
}

int Abs(lua_State* state)
{
    return Componentwise(state, [](float c) { return std::fabs(c); });
}

int VectorSign(lua_State* state)
{
    return Componentwise(state, [](float c) { return c > 0 ? 1.0f : (c < 0 ? -1.0f : 0.0f); });
}

int VectorClamp(lua_State* state)
{
    VectorUserdata const& v = CheckVector(state, 1);
    VectorUserdata const& low = CheckVector(state, 2);
    VectorUserdata const& high = CheckVector(state, 3);
    if (!(low.x <= high.x))
        return luaL_argerror(state, 3, "max.x must be greater than or equal to min.x");
    if (!(low.y <= high.y))
        return luaL_argerror(state, 3, "max.y must be greater than or equal to min.y");
    if (!(low.z <= high.z))
        return luaL_argerror(state, 3, "max.z must be greater than or equal to min.z");
    auto const clamp = [](float c, float a, float b) { return c < a ? a : (c > b ? b : c); };
    PushVector(state, clamp(v.x, low.x, high.x), clamp(v.y, low.y, high.y), clamp(v.z, low.z, high.z));
    return 1;
}

// Signed by the axis when one is given: negative when cross(a, b) points away from it.
int Angle(lua_State* state)
{
    VectorUserdata const& a = CheckVector(state, 1);
    VectorUserdata const& b = CheckVector(state, 2);
    VectorUserdata const* axis = lua_isnoneornil(state, 3) ? nullptr : &CheckVector(state, 3);
    float const cross[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double const sine = std::sqrt(static_cast<double>(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]));
    double const cosine = a.x * b.x + a.y * b.y + a.z * b.z;
    double angle = std::atan2(sine, cosine);
    if (axis != nullptr && cross[0] * axis->x + cross[1] * axis->y + cross[2] * axis->z < 0.0f)
        angle = -angle;
    lua_pushnumber(state, angle);
    return 1;
}

int Lerp(lua_State* state)
{
    VectorUserdata const& a = CheckVector(state, 1);
    VectorUserdata const& b = CheckVector(state, 2);
    float const t = CheckFloat(state, 3);
    // Exact at t = 1, which a + (b - a) * t is not.
    auto const lerp = [t](float from, float to) { return t == 1.0f ? to : from + (to - from) * t; };
    PushVector(state, lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z));
    return 1;
}

template <bool kMax>
int Extreme(lua_State* state)
{
    VectorUserdata result = CheckVector(state, 1);
    int const count = lua_gettop(state);
    for (int i = 2; i <= count; ++i)
    {
        VectorUserdata const& v = CheckVector(state, i);
        result.x = kMax ? (v.x > result.x ? v.x : result.x) : (v.x < result.x ? v.x : result.x);
        result.y = kMax ? (v.y > result.y ? v.y : result.y) : (v.y < result.y ? v.y : result.y);
        result.z = kMax ? (v.z > result.z ? v.z : result.z) : (v.z < result.z ? v.z : result.z);
    }
    PushVector(state, result.x, result.y, result.z);
    return 1;
}

} // namespace

void PushVector(lua_State* state, float x, float y, float z)
{
    auto* vector = static_cast<VectorUserdata*>(lua_newuserdata(state, sizeof(VectorUserdata)));
    *vector = VectorUserdata{kVectorTag, x, y, z};
    PushMetatable(state);
    lua_setmetatable(state, -2);
}

VectorUserdata const* ToVector(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index))
        return nullptr;
    PushMetatable(state);
    bool const same = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    if (!same)
        return nullptr;
    auto const* vector = static_cast<VectorUserdata const*>(lua_touserdata(state, index));
    return vector->tag == kVectorTag ? vector : nullptr;
}

namespace detail
{

void OpenVector(lua_State* state)
{
    static luaL_Reg const kMetamethods[] = {
        {"__index", Index}, {"__newindex", NewIndex}, {"__add", Add},         {"__sub", Subtract},
        {"__mul", Multiply}, {"__div", Divide},      {"__idiv", VectorFloorDivide}, {"__unm", Negate},
        {"__eq", Equal},     {"__tostring", ToString}, {nullptr, nullptr},
    };
    lua_pushlightuserdata(state, const_cast<char*>(&kMetatableKey));
    lua_createtable(state, 0, 12);
    for (luaL_Reg const* entry = kMetamethods; entry->name != nullptr; ++entry)
    {
        lua_pushcfunction(state, entry->func);
        lua_setfield(state, -2, entry->name);
    }
    lua_pushliteral(state, "vector");
    lua_setfield(state, -2, "__type");
    lua_pushliteral(state, "The metatable is locked");
    lua_setfield(state, -2, "__metatable");
    lua_rawset(state, LUA_REGISTRYINDEX);

    static luaL_Reg const kFunctions[] = {
        {"create", VectorCreate},   {"magnitude", Magnitude}, {"normalize", Normalize}, {"dot", Dot},
        {"cross", Cross},     {"floor", Floor},         {"ceil", Ceil},           {"abs", Abs},
        {"sign", VectorSign},       {"clamp", VectorClamp},         {"min", Extreme<false>},  {"max", Extreme<true>},
        {"angle", Angle},     {"lerp", Lerp},
        {nullptr, nullptr},
    };
    luaL_register(state, "vector", kFunctions);
    PushVector(state, 0.0f, 0.0f, 0.0f);
    lua_setfield(state, -2, "zero");
    PushVector(state, 1.0f, 1.0f, 1.0f);
    lua_setfield(state, -2, "one");
    lua_pop(state, 1);
}

} // namespace detail

} // namespace foundation::script::luau
