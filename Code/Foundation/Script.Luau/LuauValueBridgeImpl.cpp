// Values between the engine and a Luau VM: PushVariant, ToVariant and
// ToVariantForParam, and the userdata that holds a reflected value.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Script.Luau/FrontEnd/Vector.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script.Luau/LuauScriptDelegate.h"
#include "Foundation/Script.Luau/LuauNumbers.h"
#include "Foundation/Script.Luau/LuauVm.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <climits>
#include <cstdint>
#include <lua.hpp>
#include <new>

namespace foundation::script
{

namespace luauvm
{

char const kSharedPayloadMetatableKey = 0;
char const kThreadPinsKey = 0;

namespace
{

// Byte 0 the tag, byte 1 whether the Variant is still alive; the Variant at
// the first 16-byte boundary after them (LuaJIT aligns userdata to 8 only).
constexpr usize kPayloadHead = 2;
constexpr usize kPayloadSize = kPayloadHead + (alignof(core::Variant) - 1) + sizeof(core::Variant);

core::Variant* PayloadVariant(void* block)
{
    auto const address = reinterpret_cast<std::uintptr_t>(block) + kPayloadHead;
    std::uintptr_t const aligned =
        (address + alignof(core::Variant) - 1) & ~(std::uintptr_t(alignof(core::Variant)) - 1);
    return reinterpret_cast<core::Variant*>(aligned);
}

} // namespace

void PushPayload(lua_State* state, core::Variant const& value)
{
    auto* block = static_cast<unsigned char*>(lua_newuserdata(state, kPayloadSize));
    block[0] = kPayloadTag;
    block[1] = 0;
    ::new (static_cast<void*>(PayloadVariant(block))) core::Variant(value);
    block[1] = 1;
}

core::Variant* VariantAt(lua_State* state, int index)
{
    // Null for anything but userdata; a light userdata has no length, so
    // the length alone tells a payload from it and from other userdata.
    auto* block = static_cast<unsigned char*>(lua_touserdata(state, index));
    if (block == nullptr || lua_objlen(state, index) != kPayloadSize || block[0] != kPayloadTag || block[1] == 0)
        return nullptr;
    return PayloadVariant(block);
}

int DestroyVariantUserdata(lua_State* state)
{
    if (lua_type(state, 1) != LUA_TUSERDATA || lua_objlen(state, 1) != kPayloadSize)
        return 0;
    auto* block = static_cast<unsigned char*>(lua_touserdata(state, 1));
    if (block[0] != kPayloadTag || block[1] == 0)
        return 0;
    block[1] = 0;
    void* userData = nullptr;
    lua_getallocf(state, &userData);
    LuauScriptContext::BindingLookups& lookups = static_cast<LuauScriptContext*>(userData)->Lookups();
    if (lookups.payloadBlock == block)
    {
        lookups.payloadBlock = nullptr;
        lookups.payload = nullptr;
    }
    PayloadVariant(block)->~Variant();
    return 0;
}

char const* PlainTypeName(core::TypeInfo const* type)
{
    if (type == nullptr)
        return nullptr;
    if (type == &core::TypeOf<bool>())
        return "boolean";
    if (type == &core::TypeOf<core::String>())
        return "string";
    if (type == &core::TypeOf<core::Float3>())
        return "vector";
    return IsNumberType(type) ? "number" : nullptr;
}

bool IsNumberType(core::TypeInfo const* type)
{
    // Records never move: looked up once, not on every argument.
    // The parameter types methods take most come first.
    static core::TypeInfo const* const kNumbers[] = {
        &core::TypeOf<core::i32>(), &core::TypeOf<float>(),     &core::TypeOf<double>(), &core::TypeOf<core::i64>(),
        &core::TypeOf<core::u32>(), &core::TypeOf<core::u64>(), &core::TypeOf<core::i16>(), &core::TypeOf<core::u16>(),
        &core::TypeOf<core::i8>(),  &core::TypeOf<core::u8>()};
    for (core::TypeInfo const* number : kNumbers)
        if (type == number)
            return true;
    return false;
}

char const* DisplayTypeName(core::TypeInfo const* type)
{
    if (type != nullptr && type->name != nullptr && type->name != core::detail::kPlaceholderName)
        return type->name;
    return PlainTypeName(type);
}

void InitPayloadMetatable(lua_State* state, int index)
{
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(state) + index + 1 : index;
    lua_pushcfunction(state, &DestroyVariantUserdata);
    lua_setfield(state, index, "__gc");
    lua_pushliteral(state, "locked");
    lua_setfield(state, index, "__metatable");
}

} // namespace luauvm

namespace
{

using core::TypeInfo;
using core::Variant;

bool IsPlainType(TypeInfo const* type)
{
    return luauvm::PlainTypeName(type) != nullptr || (type != nullptr && type->enumValueCount > 0);
}

// PushPlain past the made numbers.
bool PushOtherPlain(lua_State* state, Variant const& value)
{
    if (value.Is<bool>())
    {
        lua_pushboolean(state, *static_cast<bool const*>(value.Data()) ? 1 : 0);
        return true;
    }
    bool isNumber = false;
    f64 const number = ScriptNumbers::Of(value, isNumber);
    if (isNumber)
    {
        lua_pushnumber(state, number);
        return true;
    }
    if (value.Is<core::String>())
    {
        auto const& text = *static_cast<core::String const*>(value.Data());
        lua_pushlstring(state, reinterpret_cast<char const*>(text.Data()), text.Size());
        return true;
    }
    if (value.Is<core::Float3>())
    {
        auto const& vector = *static_cast<core::Float3 const*>(value.Data());
        luau::PushVector(state, vector.x, vector.y, vector.z);
        return true;
    }
    TypeInfo const* type = value.Type();
    if (type != nullptr && type->enumValueCount > 0)
    {
        lua_pushnumber(state, static_cast<lua_Number>(value.AsEnumInt()));
        return true;
    }
    return false;
}

// Pushes the plain Luau value of a bool, number, string, vector or enum;
// false for anything else.
bool PushPlain(lua_State* state, Variant const& value)
{
    return luauvm::PushMadeNumber(state, value) || PushOtherPlain(state, value);
}

} // namespace

void LuauScriptContext::PushVariant(lua_State* state, Variant const& value)
{
    if (luauvm::PushMadeNumber(state, value))
        return;
    if (value.IsEmpty())
    {
        lua_pushnil(state);
        return;
    }
    if (PushOtherPlain(state, value))
        return;
    TypeInfo const* type = value.Type();
    // A member reference to a plain value arrives as that value, read now.
    if (!value.IsOwnedValue() && !value.IsObject() && IsPlainType(type))
    {
        Variant const current = core::DetachedValue(value);
        if (current.IsEmpty() || !PushPlain(state, current))
            lua_pushnil(state);
        return;
    }
    if (type != nullptr && type->container != nullptr)
    {
        // A snapshot: writing to the table does not reach the container.
        Variant copy(value);
        core::Instance const instance = core::ToInstance(copy);
        core::ContainerInfo const& container = *type->container;
        u64 count = 0;
        if (!instance.IsEmpty() && container.size != nullptr && container.get != nullptr)
            count = container.size(instance);
        if (count > static_cast<u64>(INT_MAX))
            count = static_cast<u64>(INT_MAX);
        luaL_checkstack(state, 2, "containers nest too deep");
        lua_createtable(state, static_cast<int>(count), 0);
        for (u64 i = 0; i < count; ++i)
        {
            PushVariant(state, container.get(instance, i));
            lua_rawseti(state, -2, static_cast<int>(i + 1));
        }
        return;
    }
    luauvm::PushPayload(state, value);
    if (type != nullptr)
    {
        lua_pushlightuserdata(state, const_cast<TypeInfo*>(type));
        lua_rawget(state, LUA_REGISTRYINDEX);
        if (lua_istable(state, -1))
        {
            lua_setmetatable(state, -2);
            return;
        }
        lua_pop(state, 1);
    }
    lua_pushlightuserdata(state, const_cast<char*>(&luauvm::kSharedPayloadMetatableKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_setmetatable(state, -2);
}

Variant LuauScriptContext::ToVariant(lua_State* state, int index)
{
    switch (lua_type(state, index))
    {
    case LUA_TBOOLEAN:
        return Variant::From(lua_toboolean(state, index) != 0);
    case LUA_TNUMBER:
        return Variant::From(static_cast<f64>(lua_tonumber(state, index)));
    case LUA_TSTRING:
    {
        usize length = 0;
        char const* text = lua_tolstring(state, index, &length);
        return Variant::From(core::String(core::StringView(reinterpret_cast<char8_t const*>(text), length)));
    }
    case LUA_TFUNCTION:
    {
        // Pinned first: the reference can run out of memory, and nothing of
        // the engine is made before it is safe.
        lua_pushvalue(state, index);
        int const ref = luaL_ref(state, LUA_REGISTRYINDEX);
        core::RefPtr<LuauScriptDelegate> delegate =
            core::MakeRef<LuauScriptDelegate>(MemoryAllocator(), this, m_state, static_cast<i32>(ref));
        TrackDelegate(delegate.Get());
        return Variant::From(std::move(delegate));
    }
    case LUA_TUSERDATA:
    {
        if (luau::VectorUserdata const* vector = luau::ToVector(state, index))
            return Variant::From(core::Float3(vector->x, vector->y, vector->z));
        if (Variant const* held = luauvm::VariantAt(state, index))
            return *held;
        return {};
    }
    default:
        return {};
    }
}

Variant LuauScriptContext::ToVariantForParam(lua_State* state, int index, TypeInfo const* hint)
{
    // One look at the value's kind serves both tests below.
    int const kind = hint != nullptr ? lua_type(state, index) : LUA_TNONE;
    if (kind == LUA_TTABLE && hint->container != nullptr && hint->container->elementType != nullptr)
    {
        int const table = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(state) + index + 1 : index;
        TypeInfo const* element = hint->container->elementType;
        usize const count = lua_objlen(state, table);
        core::Array<Variant> elements;
        elements.Reserve(count);
        luaL_checkstack(state, 1, "containers nest too deep");
        for (usize i = 1; i <= count; ++i)
        {
            lua_rawgeti(state, table, static_cast<int>(i));
            elements.PushBack(ToVariantForParam(state, -1, element));
            lua_pop(state, 1);
        }
        return Variant::From(std::move(elements));
    }
    if (kind == LUA_TNUMBER)
    {
        f64 const number = lua_tonumber(state, index);
        // The parameter type methods take most, without the search below.
        if (hint == luauvm::IntType())
            return luauvm::IntArgument(number);
        if (hint->enumValueCount > 0)
        {
            // Truncated toward zero into 64 bits, NaN as 0 and the ends held.
            return ScriptNumbers::As(number, &core::TypeOf<core::i64>());
        }
        // A double hint gives the double the number is anyway.
        if (luauvm::IsNumberType(hint))
            return ScriptNumbers::As(number, hint);
    }
    return core::DetachedValue(ToVariant(state, index));
}

} // namespace foundation::script
