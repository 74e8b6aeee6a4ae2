#pragma once
// A parsed Luau chunk as LuaJIT source. Every token stays on its source line,
// so messages, stack traces and breakpoints name the lines the author wrote.
//
// The text is a chunk that takes the runtime helpers as its arguments and
// returns the function that is the Luau chunk:
//     local __l_len, __l_idiv, __l_iter, __l_interp, __l_invoke = ... return function(...) <body> end
// Load() (Compiler.h) runs that outer chunk with the helpers of the state.
// User names beginning with "__l_" become "__l_u..." and `goto`, a LuaJIT
// keyword, becomes "__l_goto", so no user name meets a helper's.
#include "Foundation/Script.Luau/FrontEnd/Ast.h"

namespace foundation::script::luau
{

// The helpers the lowered text expects, in the order the outer chunk takes them.
inline constexpr char const* kRuntimeHelperNames[] = {"__l_len", "__l_idiv", "__l_iter", "__l_interp", "__l_invoke"};
inline constexpr core::usize kRuntimeHelperCount = 5;

String Lower(AstStatBlock& root, core::IAllocator& allocator = core::DefaultAllocator());

} // namespace foundation::script::luau
