#pragma once
// The Luau declaration text of a bound surface, "engine.d.luau": for every
// class the binding emits a class block with its properties and instance
// methods and a global table with "new" and the static methods, and every
// enum among the types a table of numbers. Editors read it for type checking
// and completion; nothing at run time does.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::script
{

inline constexpr char8_t kLuauDeclarationsFileName[] = u8"engine.d.luau";

core::String EmitLuauDeclarations(core::Span<core::TypeInfo const* const> types);

} // namespace foundation::script
