#pragma once
// The script faces of a scene: Scene (finding, making and destroying
// entities, spawning prefabs, name and size), SceneEvents (events on the bus
// of the scene's run) and ScenePrefabs (spawning with a rotation and a
// parent). Each holds only a weak reference to its scene; once the scene is
// gone every operation does nothing and answers a neutral value.
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace foundation::script
{

class SceneEvents
{
public:
    constexpr SceneEvents() = default;
    explicit SceneEvents(scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // Queued on the run's bus under the name's hash; subscribers get it when
    // the bus drains. Nothing for an empty name or a scene outside a run.
    void emit(core::String name) const;
    void emit(core::String name, core::Variant payload) const;

    scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    scene::WeakSceneRef m_scene;
};

class ScenePrefabs
{
public:
    constexpr ScenePrefabs() = default;
    explicit ScenePrefabs(scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // A parent that is not live in this scene spawns a root.
    Entity spawn(core::Guid prefab, core::Float3 position) const;
    Entity spawn(core::Guid prefab, core::Float3 position, core::Quaternion rotation) const;
    Entity spawn(core::Guid prefab, core::Float3 position, core::Quaternion rotation, Entity parent) const;

    scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    scene::WeakSceneRef m_scene;
};

class Scene
{
public:
    constexpr Scene() = default;
    explicit Scene(scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // As prefabs.spawn(prefab, (x, y, z)).
    Entity spawn(core::Guid prefab, float x, float y, float z) const;
    // The first live entity in slot order with exactly this name.
    Entity find(core::String name) const;
    // Segments between '/' from the roots down; empty segments skipped.
    Entity findByPath(core::String path) const;
    // Made at once: a live, active root after the others.
    Entity createEntity() const;
    Entity createEntity(core::String name) const;
    // Only an entity of this scene.
    void destroyEntity(Entity entity) const;
    Entity findEntity(core::Guid id) const;
    core::String name() const;
    core::u32 entityCount() const;
    SceneEvents eventsHandle() const noexcept { return SceneEvents(m_scene); }
    ScenePrefabs prefabsHandle() const noexcept { return ScenePrefabs(m_scene); }

    scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    scene::WeakSceneRef m_scene;
};

// Each fills its type's reflected record in "rtti::script" once.
void RttiRegisterValue_Scene();
void RttiRegisterValue_SceneEvents();
void RttiRegisterValue_ScenePrefabs();

// Hangs a feature's per-scene script object onto Scene as the read-only
// property `name`, whose value is Getter(scene). `Declared` names the
// property's type where the getter answers something else (a Variant).
template <auto Getter, class Declared = typename core::detail::FreeGetterTraits<Getter>::Result>
void ExtendScene(char const* name)
{
    RegisterScriptFacadeReflection();
    FOUNDATION_ASSERT((core::ExtendProperty<Getter, Declared>(name)));
}

} // namespace foundation::script
