#pragma once
// The process-wide bookkeeping of script facades: the built-in behaviour
// facade names, the root types and facade names game features add, the
// one-time registration of the built-in facade types, and the rule by which
// a back end picks the types it binds.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::script
{

// "Entity", "Log", "Time", "Random", "Scene", "SceneEvents", "ScenePrefabs".
core::Span<core::StringView const> BehaviorFacadeNames();

// Types a back end binds even when nothing else leads to them; null and
// repeats are ignored. The span lives until the next registration.
void RegisterExtraScriptRootType(core::TypeInfo const* type);
core::Span<core::TypeInfo const* const> ExtraScriptRootTypes();

// "Game" and "Level" are reserved for user contract classes and refused
// with an error; a name stored already is ignored.
void RegisterExtraFacadeName(core::StringView name);
core::Span<core::StringView const> ExtraFacadeNames();

// Registers Entity, Log, Time, Random, Scene, SceneEvents and ScenePrefabs
// in the global type registry; only the first call does anything.
void RegisterScriptFacadeReflection();

// At least one property, constructor or method.
bool HasBindableSurface(core::TypeInfo const& type);

// Appends to `out` the candidates a back end binds: those with a constructor
// or a static method, then the extra roots, then every type their method
// signatures and properties reach (an array's element type with the types
// derived from it). Enumerations and arrays never appear; what `out` holds
// already stays in front.
void CollectEmittableTypes(core::Span<core::TypeInfo const* const> candidates, core::Array<core::TypeInfo const*>& out);

} // namespace foundation::script
