#pragma once
// The generic functions behind every bound member of a reflected type. The
// engine calls one whenever a script constructs, copies, reads, writes or
// calls a bound engine type; its auxiliary record (a Binding) tells it which
// type and member it serves. Failures are script exceptions with fixed
// sentences; a call outside script execution raises nothing.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"

namespace foundation::script::angelscript
{

// "the object is gone (destroyed, or a component no longer on its entity)".
extern char const kGoneMessage[];

void ValueConstructDispatch(asIScriptGeneric* generic);
void FactoryDispatch(asIScriptGeneric* generic);
void AddRefDispatch(asIScriptGeneric* generic);
void ReleaseDispatch(asIScriptGeneric* generic);
void AssignDispatch(asIScriptGeneric* generic);
void PropertyGetDispatch(asIScriptGeneric* generic);
void PropertySetDispatch(asIScriptGeneric* generic);
void NestedGetDispatch(asIScriptGeneric* generic);
void MethodDispatch(asIScriptGeneric* generic);
void OperatorDispatch(asIScriptGeneric* generic);
void IsValidDispatch(asIScriptGeneric* generic);
void ContainerDispatch(asIScriptGeneric* generic);

// The script surface of coroutines: "startCoroutine" and "wait".
void CoroutineStartDispatch(asIScriptGeneric* generic);
void CoroutineWaitDispatch(asIScriptGeneric* generic);

// Raises the text on the running script, if any.
void RaiseScriptException(char const* text);
// True, with the gone exception raised, when the instance reaches nothing.
bool RefuseGone(core::Instance const& instance);
// "'{}' failed" with the method's reflected name.
void RaiseCallFailed(core::MethodInfo const& method);
// The first type derived from `base` whose "displayName" is `name`, else the
// first whose reflected name is; null when none.
core::TypeInfo const* ResolveElementType(core::TypeInfo const& base, core::StringView name);
// The element as a value, or a borrowed reference to its storage when the
// container gives no value; empty without either.
core::Variant ContainerElementVariant(core::ContainerInfo const& info, core::Instance const& container, core::u64 index,
                                      core::Variant const& owner);
void ReturnElementReference(asIScriptGeneric* generic, core::ContainerInfo const& info, core::Instance const& container,
                            core::u64 index);
// The resolver of a value type's in-place self: the address it was given.
void const* ResolveInPlace(core::Variant const& variant);

} // namespace foundation::script::angelscript
