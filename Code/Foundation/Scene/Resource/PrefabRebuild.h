#pragma once
// Live instances brought up to date after a prefab changed: every top-level
// instance of the prefab, or of one that nests it, is spawned again from the
// new content under its members' Guids, with its own overrides and those of
// the instances inside it applied again, and the entities attached under its
// members put back under the same members.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"

#include <cstddef>

namespace foundation::scene
{

class Scene;

// `payload` is the changed prefab's new content; `resolver` (may be null)
// opens every other payload, the changed one already in its new form. An
// instance whose content does not resolve or would not spawn is left as it
// was. Returns how many top-level instances were rebuilt.
u32 RebuildPrefabInstances(Scene& scene, core::Guid const& changed, core::Span<std::byte const> payload,
                           PrefabResolver const* resolver);

} // namespace foundation::scene
