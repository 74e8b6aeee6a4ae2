#pragma once
// Small pieces of Luau's value semantics that the helpers and the library
// share. Internal to the front end; include after <lua.hpp>.
#include <cstddef>

struct lua_State;

namespace foundation::script::luau::detail
{

// Pushes what `tostring` gives for the value at `index`: __tostring when the
// metatable has it, else the usual text of numbers, booleans and nil, else
// "type: address".
void PushToString(lua_State* state, int index);

// Luau's `typeof`: the metatable's "__type" string for userdata, else `type`.
char const* TypeOf(lua_State* state, int index);

// `next` over the table at 1, for states whose base library may be absent or replaced.
int RawNext(lua_State* state);

// Calls upvalue 1 with every value on the stack as its arguments and
// answers all its results: the tail of the library's wrappers.
int CallOriginal(lua_State* state);

// Raw copies of every field of table `from` into table `to` (absolute
// indexes), and the raw clearing of every field of a table.
void CopyRawFields(lua_State* state, int from, int to);
void ClearRawFields(lua_State* state, int index);

// What messages show for a chunk name: "=name" as "name", "@file" as
// "file", anything else as [string "first line"].
void ChunkId(char* out, std::size_t capacity, char const* chunkName);

} // namespace foundation::script::luau::detail
