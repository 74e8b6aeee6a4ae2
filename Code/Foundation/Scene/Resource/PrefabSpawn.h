#pragma once
// The one routine that turns a prefab payload into live entities of a scene,
// recording the new instance with its baselines and, at the top level,
// spawning the prefab's nested instances; and the scene system through which
// scripts and replication spawn prefabs by Guid.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{

class PrefabPayloads;
class PrefabResource;

using PrefabResolver = core::Function<core::UniquePtr<core::IStream>(core::Guid const&)>;

// Entities whose payload Guid `guidMap` maps to a Guid still free in the
// scene get that Guid, the others fresh ones. The root is attached to
// `parent` unless its index is -1. Nested instances are read only with
// `readNested`, each from the payload `resolver` opens. A failed spawn
// destroys what it made and gives the invalid handle.
EntityHandle SpawnPrefab(Scene& scene, core::IStream& payload, core::Guid const& prefabId, EntityHandle parent,
                         core::HashMap<core::Guid, core::Guid> const* guidMap, PrefabResolver const* resolver,
                         core::Array<Scene::PendingPrefabInstance const*> const* nestedRecords, bool readNested);

class PrefabSpawnSystem final : public SceneSystem
{
public:
    void OnSceneCreate(Scene& scene) override { m_scene = &scene; }

    void SetSource(resource::ResourceManager* source) noexcept { m_source = source; }
    bool HasSource() const noexcept { return m_source != nullptr; }

    // Spawns now; the root takes the position and rotation (relative to the
    // parent when there is one) and keeps its scale.
    EntityHandle Spawn(core::Guid const& prefab, core::Float3 const& position, core::Quaternion const& rotation,
                       EntityHandle parent);
    EntityHandle Spawn(resource::Ref<PrefabResource> const& prefab, core::Float3 const& position,
                       core::Quaternion const& rotation, EntityHandle parent);
    EntityHandle Place(EntityHandle entity, core::Float3 const& position, core::Quaternion const& rotation);

    // Without placing the root.
    static EntityHandle SpawnInto(Scene& scene, resource::ResourceManager* manager, core::Guid const& prefab,
                                  EntityHandle parent);
    static EntityHandle SpawnInto(Scene& scene, resource::ResourceManager& manager, PrefabPayloads& payloads,
                                  PrefabResource* resource, EntityHandle parent);

private:
    Scene* m_scene = nullptr;
    resource::ResourceManager* m_source = nullptr;
};

// The scene-manager hook of the built-in "prefabs" record: every composed
// scene gets a spawn system.
void AddPrefabSpawnSceneManagers(Scene& scene);

} // namespace foundation::scene
