#pragma once
// The script face of a scene's scripting, reached through the scene's
// "scripts" property: the behaviour system's clock, messages to entities of
// the scene, events on the run's bus and behaviours added from script. It
// holds a weak reference to the scene; once the scene is gone every
// operation does nothing and answers 0 or false.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"

namespace foundation::script
{
class Scene;
}

namespace engine::script
{

class ScriptSceneSystem;

class SceneScripts
{
public:
    constexpr SceneScripts() = default;
    explicit SceneScripts(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // Script surface.
    float deltaTime() const;
    foundation::core::f64 elapsed() const;
    // Only to an entity of this scene; queued for its behaviours.
    void send(foundation::script::Entity target, foundation::core::String message) const;
    void send(foundation::script::Entity target, foundation::core::String message,
              foundation::core::Variant payload) const;
    // Queued on the run's bus; nothing for an empty name or a scene outside
    // a run.
    void emit(foundation::core::String name) const;
    void emit(foundation::core::String name, foundation::core::Variant payload) const;
    // Added at the end of the current update, started from the next one.
    bool addBehavior(foundation::script::Entity entity, foundation::core::Guid scriptClass) const;

    // Native members.
    ScriptSceneSystem* System() const;
    static SceneScripts ForScene(foundation::script::Scene const& scene);
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    foundation::scene::WeakSceneRef m_scene;
};

} // namespace engine::script
