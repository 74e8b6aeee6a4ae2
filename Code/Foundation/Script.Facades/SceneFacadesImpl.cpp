/*
 * Implements the script-side scene objects as thin calls on a weakly held scene. Scene looks up,
 * creates and destroys entities, while its spawn and those of ScenePrefabs meet in one helper, and
 * both forms of SceneEvents::emit in another. The reference is resolved anew in each operation,
 * and a missing scene, spawn system or event bus ends it quietly with a neutral result. The
 * reflection functions at the end describe the three types to scripts and do their work once.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/SceneFacades.h"

#include <utility>

namespace foundation::script
{

namespace
{

// Gives a failed lookup or spawn the same shape as a missing scene: the default Entity, which
// carries no scene.
Entity Found(scene::Scene* scene, scene::EntityHandle handle)
{
    return handle.IsNull() ? Entity() : Entity(scene, handle);
}

// The shorter spawn overloads fill in Identity for the rotation and a default Entity for the
// parent, so the rules for failure and parents live only here.
Entity Spawn(scene::WeakSceneRef reference, core::Guid const& prefab, core::Float3 position,
             core::Quaternion rotation, Entity parent)
{
    scene::Scene* scene = reference.Get();
    if (scene == nullptr || prefab.IsNil())
        return {};
    // The spawner is a system of the scene and may be absent; spawning then answers the null
    // entity.
    scene::PrefabSpawnSystem* spawner = scene->GetSystem<scene::PrefabSpawnSystem>();
    if (spawner == nullptr)
        return {};
    // Both tests are needed: a live parent may belong to another scene, and a parent of this scene
    // may have been destroyed. The default Entity fails the first test, because its scene resolves
    // to null and this one is not null.
    bool const parentHere = parent.SceneRef().Get() == scene && parent.Live();
    scene::EntityHandle const parentHandle = parentHere ? parent.Handle() : scene::kInvalidEntity;
    return Found(scene, spawner->Spawn(prefab, position, rotation, parentHandle));
}

// Takes the payload by value so that it can be moved on to the bus; the early returns simply let
// it go.
void Emit(scene::WeakSceneRef reference, core::String const& name, core::Variant payload)
{
    scene::Scene* scene = reference.Get();
    if (scene == nullptr || name.IsEmpty())
        return;
    messaging::EventBus* events = scene->Events();
    if (events == nullptr)
        return;
    // Only the hash of the name is published, so a subscriber must use the same spelling, hashed
    // the same way.
    events->Publish(core::StringHash(name.View()), std::move(payload));
}

} // namespace

// ---- Scene

Entity Scene::spawn(core::Guid prefab, float x, float y, float z) const
{
    return Spawn(m_scene, prefab, core::Float3{x, y, z}, core::Quaternion::Identity, Entity());
}

Entity Scene::find(core::String name) const
{
    scene::Scene* scene = m_scene.Get();
    return scene != nullptr ? Found(scene, scene->FindEntityByName(name.View())) : Entity();
}

Entity Scene::findByPath(core::String path) const
{
    scene::Scene* scene = m_scene.Get();
    // The path is handed over whole; splitting it is the scene's work. With roots \"A\" and a
    // child \"B\", the script passes \"A/B\".
    return scene != nullptr ? Found(scene, scene->FindEntityByPath(path.View())) : Entity();
}

Entity Scene::createEntity() const
{
    // An unnamed entity is one created with the empty name; there is no separate path for it.
    return createEntity(core::String());
}

Entity Scene::createEntity(core::String name) const
{
    scene::Scene* scene = m_scene.Get();
    return scene != nullptr ? Found(scene, scene->CreateEntity(name.View())) : Entity();
}

void Scene::destroyEntity(Entity entity) const
{
    scene::Scene* scene = m_scene.Get();
    // The null test comes first because a gone scene and an entity without one both resolve to
    // null and would compare equal. The handle is not checked here, as Entity::destroy resolves it
    // again and ignores a dead one.
    if (scene != nullptr && entity.SceneRef().Get() == scene)
        entity.destroy();
}

Entity Scene::findEntity(core::Guid id) const
{
    scene::Scene* scene = m_scene.Get();
    // A nil id names nothing, so it is answered here without asking the scene.
    if (scene == nullptr || id.IsNil())
        return {};
    return Found(scene, scene->FindEntity(id));
}

core::String Scene::name() const
{
    scene::Scene* scene = m_scene.Get();
    return scene != nullptr ? core::String(scene->Name()) : core::String();
}

core::u32 Scene::entityCount() const
{
    scene::Scene* scene = m_scene.Get();
    // Zero stands for an empty scene as well as for one that is gone.
    return scene != nullptr ? scene->EntityCount() : 0;
}

// ---- SceneEvents

void SceneEvents::emit(core::String name) const
{
    // Subscribers receive an empty Variant, so a handler can serve both forms of emit.
    Emit(m_scene, name, core::Variant());
}

void SceneEvents::emit(core::String name, core::Variant payload) const
{
    Emit(m_scene, name, std::move(payload));
}

// ---- ScenePrefabs

Entity ScenePrefabs::spawn(core::Guid prefab, core::Float3 position) const
{
    return Spawn(m_scene, prefab, position, core::Quaternion::Identity, Entity());
}

Entity ScenePrefabs::spawn(core::Guid prefab, core::Float3 position, core::Quaternion rotation) const
{
    return Spawn(m_scene, prefab, position, rotation, Entity());
}

Entity ScenePrefabs::spawn(core::Guid prefab, core::Float3 position, core::Quaternion rotation, Entity parent) const
{
    // The parent is passed on unchecked; Spawn decides whether it may be used.
    return Spawn(m_scene, prefab, position, rotation, parent);
}

// ---- reflection

void RttiRegisterValue_Scene()
{
    static bool const once = []
    {
        using Self = Scene;
        // The two computed properties build a fresh SceneEvents or ScenePrefabs from the same weak
        // reference on each read, so a script may keep one without holding on to the Scene value.
        static core::TypeData data =
            core::TypeBuilder<Scene>("Scene", "rtti::script")
                .Method<&Self::spawn>("spawn")
                .Method<&Self::find>("find")
                .Method<&Self::findByPath>("findByPath")
                .Method<static_cast<Entity (Self::*)() const>(&Self::createEntity)>("createEntity")
                .Method<static_cast<Entity (Self::*)(core::String) const>(&Self::createEntity)>("createEntity", "name")
                .Method<&Self::destroyEntity>("destroyEntity", "entity")
                .Method<&Self::findEntity>("findEntity", "id")
                .Method<&Self::name>("name")
                .Method<&Self::entityCount>("entityCount")
                .ComputedProperty<&Self::eventsHandle>("events")
                .ComputedProperty<&Self::prefabsHandle>("prefabs")
                .Constructor<>()
                .Build();
        // The record is handed over by its info, so data is static and stays in place after this
        // function returns.
        core::FillInternedRecord<Scene>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SceneEvents()
{
    static bool const once = []
    {
        using Self = SceneEvents;
        // The casts pick one emit each; scripts see a single name with one or two arguments.
        static core::TypeData data =
            core::TypeBuilder<SceneEvents>("SceneEvents", "rtti::script")
                .Method<static_cast<void (Self::*)(core::String) const>(&Self::emit)>("emit")
                .Method<static_cast<void (Self::*)(core::String, core::Variant) const>(&Self::emit)>("emit", "name",
                                                                                                    "payload")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<SceneEvents>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_ScenePrefabs()
{
    static bool const once = []
    {
        using Self = ScenePrefabs;
        // Three overloads share the name and differ in argument count, from two to four.
        static core::TypeData data =
            core::TypeBuilder<ScenePrefabs>("ScenePrefabs", "rtti::script")
                .Method<static_cast<Entity (Self::*)(core::Guid, core::Float3) const>(&Self::spawn)>(
                    "spawn", "prefab", "position")
                .Method<static_cast<Entity (Self::*)(core::Guid, core::Float3, core::Quaternion) const>(&Self::spawn)>(
                    "spawn", "prefab", "position", "rotation")
                .Method<static_cast<Entity (Self::*)(core::Guid, core::Float3, core::Quaternion, Entity) const>(
                    &Self::spawn)>("spawn", "prefab", "position", "rotation", "parent")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<ScenePrefabs>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace foundation::script
