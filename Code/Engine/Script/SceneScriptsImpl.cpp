/*
 * Forwards script calls to a scene's behaviour system, entities and event bus. No scene or system
 * pointer is kept between calls: an operation resolves the weak reference again and tests the
 * result before using it. Clock queries and added behaviours go through System(), messages through
 * InScene to the target entity, and events through Publish.
 */
#include "Engine/Script/SceneScripts.h"

#include "Engine/Script/ScriptSceneSystem.h"
#include "Foundation/Core/Text/StringHash.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/SceneFacades.h"

#include <utility>

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;

namespace
{

// The entity's scene resolves to this very scene.
bool InScene(fscript::Entity const& entity, foundation::scene::Scene const* scene)
{
    // The null test matters: an entity whose scene is gone also resolves to null, and two null
    // pointers would compare equal.
    return scene != nullptr && entity.SceneRef().Get() == scene;
}

void Publish(foundation::scene::Scene* scene, core::String const& name, core::Variant payload)
{
    if (scene == nullptr || name.IsEmpty())
        return;
    // A scene without a bus drops the event silently.
    if (foundation::messaging::EventBus* bus = scene->Events())
        bus->Publish(core::StringHash(name.View()), std::move(payload));
}

} // namespace

ScriptSceneSystem* SceneScripts::System() const
{
    foundation::scene::Scene* scene = m_scene.Get();
    // Null stands for two cases, a scene that is gone and a scene without this system; callers
    // treat them alike.
    return scene != nullptr ? scene->GetSystem<ScriptSceneSystem>() : nullptr;
}

SceneScripts SceneScripts::ForScene(fscript::Scene const& scene)
{
    return SceneScripts(scene.SceneRef());
}

float SceneScripts::deltaTime() const
{
    ScriptSceneSystem const* system = System();
    return system != nullptr ? system->DeltaTime() : 0.0f;
}

core::f64 SceneScripts::elapsed() const
{
    ScriptSceneSystem const* system = System();
    return system != nullptr ? system->Elapsed() : 0.0;
}

void SceneScripts::send(fscript::Entity target, core::String message) const
{
    if (InScene(target, m_scene.Get()))
        target.send(std::move(message));
}

void SceneScripts::send(fscript::Entity target, core::String message, core::Variant payload) const
{
    if (InScene(target, m_scene.Get()))
        target.send(std::move(message), std::move(payload));
}

void SceneScripts::emit(core::String name) const
{
    // The empty variant marks an event without payload, which SceneScriptSystem::DispatchEvent
    // turns into a handler call without arguments.
    Publish(m_scene.Get(), name, core::Variant());
}

void SceneScripts::emit(core::String name, core::Variant payload) const
{
    Publish(m_scene.Get(), name, std::move(payload));
}

bool SceneScripts::addBehavior(fscript::Entity entity, core::Guid scriptClass) const
{
    foundation::scene::Scene* scene = m_scene.Get();
    ScriptSceneSystem* system = System();
    // InScene comes before IsValid because a handle means something only in its own scene; one
    // from another scene could happen to match an entity here.
    if (system == nullptr || !InScene(entity, scene) || !scene->IsValid(entity.Handle()) || scriptClass.IsNil())
        return false;
    return system->QueueBehavior(entity.Handle(), scriptClass);
}

} // namespace engine::script
