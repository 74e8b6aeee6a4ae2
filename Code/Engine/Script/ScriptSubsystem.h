#pragma once
// The runtime subsystem of scripting: it hands each scene's behaviour and
// level script systems the run host of the scene's run (a game instance's
// own, else its fallback host), tears hosts down once no scene needs them,
// gives hosts their services (the subsystem services, the resource manager,
// message dispatch into scenes), advances its fallback host every frame, and
// turns physics contacts and engine events into queued handler calls.
#include "Engine/Script/ScriptRunHost.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace engine::script
{

class ScriptSceneSystem;

enum class ScriptContactKind : foundation::core::u8
{
    // "onContactBegin" (other entity, point, normal, impulse).
    ContactBegin = 0,
    // "onContactEnd" (other entity, point, normal, impulse).
    ContactEnd = 1,
    // "onTriggerEnter" (other entity).
    TriggerEnter = 2,
    // "onTriggerExit" (other entity).
    TriggerExit = 3,
};

class ScriptSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    using ResourceManagerGetter = foundation::core::Function<foundation::resource::ResourceManager*()>;

    struct SceneEntry
    {
        foundation::scene::Scene* scene = nullptr;
        ScriptSceneSystem* system = nullptr;
    };

    explicit ScriptSubsystem(foundation::core::IAllocator& allocator = foundation::core::DefaultAllocator());
    ~ScriptSubsystem() override;

    void OnInit() override;
    void OnReady() override;
    void Update(float dt) override;
    void OnShutdown() override;

    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;

    ScriptRunHost& RunHost() noexcept { return m_runHost; }
    // The run's own host when its run answers one, else the fallback host.
    ScriptRunHost* RunHostFor(foundation::scene::Scene const& scene);
    void ConfigureRunHost(ScriptRunHost& host);
    // Tears the host down unless the game script holds it or a tracked scene
    // still runs with it; a kept host gets a full garbage collection.
    void MaybeTeardownRunHost(ScriptRunHost& host);
    bool RunHostPinned(ScriptRunHost& host) const;
    void SetResourceManager(ResourceManagerGetter getter);
    ScriptSceneSystem* SystemForScene(foundation::scene::Scene* scene) const;
    foundation::core::Span<SceneEntry const> Scenes() const noexcept { return {m_scenes.Data(), m_scenes.Size()}; }

    // Queued on both sides' behaviours (a with b as the other entity, then b
    // with a; point and normal as given to both) for the scene's next drain.
    void DeliverContact(foundation::scene::Scene* scene, foundation::scene::EntityHandle a,
                        foundation::scene::EntityHandle b, ScriptContactKind kind, foundation::core::Float3 const& point,
                        foundation::core::Float3 const& normal, float impulse);
    void DeliverEvent(foundation::scene::Scene* scene, foundation::scene::EntityHandle entity,
                      foundation::core::StringView handlerName, foundation::core::Array<foundation::core::Variant> args);

private:
    SceneEntry const* EntryOf(foundation::scene::Scene const* scene) const;
    // Stops its behaviours and releases its level script, so that no script
    // object of the scene outlives the host's back end.
    void ReleaseScene(SceneEntry const& entry);
    void UnregisterObserver();

    ScriptRunHost m_runHost;
    foundation::core::Array<SceneEntry> m_scenes;
    ResourceManagerGetter m_resourceManager;
    bool m_observing = false;
};

} // namespace engine::script
