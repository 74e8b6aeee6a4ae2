#pragma once
// Throwing away every override of one prefab instance (and of the instances
// nested in it): the instance is spawned again from its prefab's payload
// under its members' old Guids, keeping its root's parent, local transform
// and place among its siblings.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"

#include <cstddef>

namespace foundation::scene
{

class Scene;

// False, changing nothing, when `root` is no instance's root, when the
// payload would not spawn (checked before anything is destroyed) or while
// the scene defers destruction (the old members would still hold their
// Guids). `resolver` opens nested prefabs' payloads and may be null.
bool RevertPrefabInstance(Scene& scene, core::Guid const& root, core::Span<std::byte const> payload,
                          PrefabResolver const* resolver);

namespace detail
{

// Whether the spawner would take the payload: it opens, is of the current
// format, lists its entities under exactly one root and its component
// records read. Nothing is logged.
bool PayloadSpawns(core::Span<std::byte const> payload);

} // namespace detail
} // namespace foundation::scene
