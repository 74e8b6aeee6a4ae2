#pragma once
// The names under which reflected types and their methods reach scripts, and
// the checks a back end runs over the types it is given before it binds them:
// one script name must never stand for two types, nor for two methods a call
// cannot tell apart.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/TypeInfo.h"

namespace foundation::script
{

// The type's first "scriptName" attribute when it holds a non-empty text,
// else its reflected name.
char const* ScriptTypeName(core::TypeInfo const& type);

// The method's OverloadedName when non-empty, else its name.
char const* ScriptMethodName(core::MethodInfo const& method);

// Two methods of one type with the same staticness, parameter count and
// script name are logged on "Script" and fail a fatal check; only the first
// such pair of a type is reported.
void ValidateScriptMethodNames(core::Span<core::TypeInfo const* const> types);

// A script name two types share is logged on "Script" and fails a fatal check.
void ValidateScriptTypeNames(core::Span<core::TypeInfo const* const> types);

// The first script name that two types of the list share, each compared with
// every later one; null when all differ. The placeholder records of native
// types that no registration filled take no part.
char const* FindScriptTypeNameCollision(core::Span<core::TypeInfo const* const> types);

} // namespace foundation::script
