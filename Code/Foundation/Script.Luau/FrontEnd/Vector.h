#pragma once
// Luau's vector as a userdata of this front end: three floats behind a
// header byte (kVectorTag), so code that keeps payloads of its own in
// userdata can tell them apart by that byte. typeof gives "vector", type
// "userdata". The metatable is shared and locked; scripts make vectors with
// vector.create.
#include "Foundation/Core/Base.h"

struct lua_State;

namespace foundation::script::luau
{

inline constexpr core::u8 kVectorTag = 2;

struct VectorUserdata
{
    core::u8 tag = kVectorTag;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Raises a Lua error when memory runs out. The state's libraries must be open.
void PushVector(lua_State* state, float x, float y, float z);

// The vector at `index`, or null for any other value (other userdata included).
VectorUserdata const* ToVector(lua_State* state, int index);

} // namespace foundation::script::luau
