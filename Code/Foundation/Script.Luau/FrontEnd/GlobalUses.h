#pragma once
// The uses of global names in a tree, in source order. Names that a visible
// local binds were resolved by the parser and are not listed; type
// annotations are not walked, since they never run.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script.Luau/FrontEnd/Ast.h"

namespace foundation::script::luau
{

struct GlobalUse
{
    StringView name;
    Location location;
};

core::Array<GlobalUse> ListGlobalUses(AstNode& root);

} // namespace foundation::script::luau
