#pragma once
// The functions lowered code calls (Lowering.h names them). Internal to the
// front end: Load hands them to every chunk it loads.
struct lua_State;

namespace foundation::script::luau::detail
{

// Makes the helpers of this state once and keeps them in the registry. Runs
// protected: answers 0, or non-zero with the message pushed.
int PrepareRuntimeHelpers(lua_State* state);

// Pushes the helpers in kRuntimeHelperNames order. Allocates nothing, so it
// cannot raise; PrepareRuntimeHelpers must have succeeded on this state.
void PushRuntimeHelpers(lua_State* state);

} // namespace foundation::script::luau::detail
