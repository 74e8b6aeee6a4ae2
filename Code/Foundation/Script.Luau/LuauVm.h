#pragma once
// How the Luau back end lays out its values inside one LuaJIT VM. Internal
// to the back end; include after <lua.hpp>.
//
// A reflected value is a full userdata whose first byte is kPayloadTag (the
// front end's vectors carry kVectorTag there) and which holds one Variant.
// Every metatable a payload gets has DestroyVariantUserdata as "__gc" and a
// "__metatable" field, so scripts can neither reach the destructor nor swap
// the metatable; a type without a metatable of its own gets a shared one
// holding only these two.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

#include <cstring>

struct lua_State;

namespace foundation::core
{
class Variant;
struct TypeInfo;
}

namespace foundation::script::luauvm
{

inline constexpr core::u8 kPayloadTag = 1;

// Registry keys (light userdata of these addresses).
extern char const kSharedPayloadMetatableKey;
extern char const kThreadPinsKey;

// A new userdata holding a copy of `value`, without metatable. May raise
// (memory).
void PushPayload(lua_State* state, core::Variant const& value);

// The Variant of the payload at `index`, or null for any other value
// (vectors, light userdata, a payload already destroyed).
core::Variant* VariantAt(lua_State* state, int index);

// "__gc" of payloads: destroys the Variant once; later calls do nothing.
int DestroyVariantUserdata(lua_State* state);

// "boolean", "number", "string" or "vector" for the types that reach scripts
// as those values (numbers of every width, enums not), else null: such types
// have no reflected name of their own.
char const* PlainTypeName(core::TypeInfo const* type);
// The floating and integer types of every width.
bool IsNumberType(core::TypeInfo const* type);

// The type's reflected name, or for a plain type without one its
// PlainTypeName; null when neither exists. For messages and tools.
char const* DisplayTypeName(core::TypeInfo const* type);

// Puts "__gc" and "__metatable" into the table at `index`. May raise.
void InitPayloadMetatable(lua_State* state, int index);

inline core::StringView ViewOf(char const* text, core::usize length)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text), length);
}

// Null gives the empty view.
inline core::StringView ViewOf(char const* text)
{
    return text != nullptr ? ViewOf(text, std::strlen(text)) : core::StringView();
}

inline char const* AsChars(core::String const& text)
{
    return reinterpret_cast<char const*>(text.Data());
}

// Removes the first occurrence, keeping the order of the others.
template <class T>
void RemoveFirst(core::Array<T*>& list, T* item)
{
    for (core::usize i = 0; i < list.Size(); ++i)
    {
        if (list[i] == item)
        {
            list.RemoveAt(i);
            return;
        }
    }
}

} // namespace foundation::script::luauvm
