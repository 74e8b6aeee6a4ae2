#pragma once
// A loaded scene's pending prefab instances made live: each top-level record
// spawned from its prefab's current payload with its saved Guids, nested
// instances matched with their saved records, overrides re-applied, roots put
// back in their sibling order, and nested records that lost their owner
// spawned on their own.
#include "Foundation/Scene/Resource/PrefabSpawn.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{

class Scene;

// Through a payload set on the resource manager.
void ResolveScenePrefabs(Scene& scene, resource::ResourceManager& resources);
// Records that yield no instance go back on the scene's pending list, so the
// next save writes them again.
void ResolveScenePrefabs(Scene& scene, PrefabResolver const& resolver);

} // namespace foundation::scene
