#pragma once
// The pieces OpenLibraries puts together, one per library table. Internal;
// each runs inside the protected call of OpenLibraries with the LuaJIT
// libraries it builds on already open.
struct lua_State;

namespace foundation::script::luau::detail
{

void OpenBase(lua_State* state);
void OpenTable(lua_State* state);
// freeze, isfrozen and clone, and getmetatable and setmetatable that know frozen tables.
void OpenFrozenTables(lua_State* state);
void OpenString(lua_State* state);
// string.pack, packsize and unpack.
void OpenPack(lua_State* state);
void OpenMath(lua_State* state);
void OpenBit32(lua_State* state);
void OpenUtf8(lua_State* state);
void OpenOs(lua_State* state);
void OpenDebug(lua_State* state);
void OpenCoroutine(lua_State* state);
void OpenVector(lua_State* state);
void OpenBuffer(lua_State* state);

// Frozen tables keep their contents in a hidden table behind a read-only
// metatable. True, with the contents table pushed, when the table at
// `index` is frozen.
bool PushFrozenContents(lua_State* state, int index);
// Raises "attempt to modify a readonly table" when the table at `index` is frozen.
void CheckWritable(lua_State* state, int index);

// Replaces field `name` of the table on top with a function that calls the
// original with argument 1 swapped for its contents when it is a frozen
// table (`write` false), or that refuses frozen tables (`write` true).
void WrapFrozenAware(lua_State* state, char const* name, bool write);

} // namespace foundation::script::luau::detail
