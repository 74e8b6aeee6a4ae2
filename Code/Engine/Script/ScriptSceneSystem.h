#pragma once
// The scene system that runs the behaviours of a scene's script components
// every frame: instantiation, "onEnable", "onStart", "onUpdate",
// "onDisable", "onDestroy", queued messages and contact handlers, behaviours
// that scripts add, coroutines, and the events of the run's bus. A handler
// that fails disables its behaviour and is logged once.
//
// Handlers may change the component store under the system (spawn prefabs
// with script components, destroy entities): no behaviour or component is
// held across a call into script; each is found again by its entity and
// position afterwards, and the pass moves on when it is gone.
#include "Engine/Script/ScriptComponent.h"
#include "Engine/Script/ScriptEventSubscriptions.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Scene/SceneSystem.h"

namespace engine::script
{

class ScriptComponentManager;
class ScriptRunHost;

// Calls every declared property's setter ("name=") with the override's value,
// else the default; a missing setter is a warning naming `ownerName`. The
// spans must stay valid across the calls (callers pass copies).
void ApplyScriptProperties(foundation::script::ScriptObject& object, foundation::script::ScriptClass const& scriptClass,
                           foundation::core::Span<ScriptPropertyOverride const> overrides,
                           foundation::scene::Scene* scene, foundation::core::StringView ownerName);

// The profiler's id of the class's profile name.
u32 ProfileNameId(foundation::script::ScriptClass const& scriptClass);

class ScriptSceneSystem final : public foundation::scene::SceneSystem
{
public:
    // Deliveries of one drain, so that a send loop cannot hold the frame.
    static constexpr u32 kMaxMessagesPerDrain = 4096;

    // What InvokeHandler reports.
    enum class InvokeResult : foundation::core::u8
    {
        // Called, or nothing to call.
        Done = 0,
        // The call failed and the behaviour is now faulted.
        Faulted = 1,
        // The call failed while the debugger holds the run paused.
        FailedWhilePaused = 2,
    };

    struct PendingMessage
    {
        foundation::scene::EntityHandle entity;
        // The full handler name, e.g. "onContactBegin".
        foundation::core::String handler;
        foundation::core::Array<foundation::core::Variant> args;
    };

    struct PendingBehavior
    {
        foundation::scene::EntityHandle entity;
        foundation::core::Guid script;
    };

    ScriptSceneSystem() = default;
    ~ScriptSceneSystem() override;

    void OnSceneCreate(foundation::scene::Scene& scene) override;
    void OnSceneStarted() override;
    void OnSceneStopped() override;
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    int UpdateOrder() const override { return -110; }
    bool IsSimulationOnly() const override { return true; }

    // The store whose behaviours this system runs; without one it is looked
    // up in the scene. The manager sets itself here (SetScriptSystem) and
    // clears it when it goes.
    void SetComponentManager(ScriptComponentManager* manager) noexcept { m_components = manager; }
    void SetRunHost(ScriptRunHost* host) noexcept { m_host = host; }
    ScriptRunHost* Host() const noexcept { return m_host; }
    // Called after the scene stopped.
    void SetRunObserver(foundation::core::Function<void()> observer);
    void NotifyRunObserver();
    bool Started() const noexcept { return m_started; }
    foundation::scene::Scene* ScenePtr() const noexcept { return m_scene; }
    float DeltaTime() const noexcept { return m_deltaTime; }
    foundation::core::f64 Elapsed() const noexcept { return m_elapsed; }
    // Behaviours holding an instance, over the components not leaving.
    u32 InstanceCount() const;
    ScriptEventSubscriptions& Subscriptions() noexcept { return m_subscriptions; }

    // False without a scene, for an entity not valid in it or a zero Guid.
    bool QueueBehavior(foundation::scene::EntityHandle entity, foundation::core::Guid const& script);
    // "on" + the message with its first letter upper-cased; nothing for an
    // empty message.
    void EnqueueMessage(foundation::scene::EntityHandle entity, foundation::core::StringView message,
                        foundation::core::Span<foundation::core::Variant const> args);
    // Exactly that handler; nothing for an empty name.
    void EnqueueHandler(foundation::scene::EntityHandle entity, foundation::core::StringView handler,
                        foundation::core::Array<foundation::core::Variant> args);
    // hit and Hit both give onHit; the empty message gives "on".
    static foundation::core::String BuildMessageHandlerName(foundation::core::StringView message);
    // "on" + the event name as published, on every runnable behaviour of
    // every active entity, during the call.
    void BroadcastEvent(foundation::core::StringView eventName, foundation::core::Variant const& payload);
    // Stops every behaviour of a component taken out of the store, with
    // "onDestroy".
    void ReleaseComponentInstances(ScriptComponent& component, foundation::scene::EntityHandle entity);

    void TickBehaviors(float dt);
    void DrainMessages();
    void AddPendingBehaviors();
    // Every behaviour of every component not leaving, with "onDestroy".
    void DestroyAllInstances();
    // Not started, no instances, no event subscriptions: what a scene whose
    // script host goes away needs.
    void ReleaseAll();

private:
    static constexpr u32 kNoDense = 0xFFFFFFFFu;

    // Where a behaviour is: its entity's component in the store (at `dense`
    // when the pass knows the position, else found by the entity), or a
    // component already taken out of it (which nothing else reaches).
    struct Slot
    {
        foundation::scene::EntityHandle entity;
        u32 index = 0;
        ScriptComponent* detached = nullptr;
        u32 dense = kNoDense;
    };

    ScriptComponentManager* Components() const;
    // Null once the component is gone or leaving, the position is past its
    // end, or (with `instance`) the behaviour there runs another object.
    ScriptBehavior* Find(Slot const& slot, foundation::script::ScriptObject const* instance = nullptr) const;
    bool Runnable(ScriptBehavior const& behavior) const;
    bool DebugPaused() const;
    foundation::core::String OwnerName(foundation::scene::EntityHandle entity) const;

    // `behavior` is the one at `slot`, found just before; it is not touched
    // after the first call into script, which may move or drop it.
    void TickBehavior(Slot const& slot, ScriptBehavior& behavior, float dt);
    void InstantiateBehavior(Slot const& slot, foundation::script::ScriptClass& scriptClass);
    InvokeResult InvokeHandler(Slot const& slot, ScriptBehavior& behavior, foundation::core::StringView handler,
                               foundation::core::Span<foundation::core::Variant> args);
    void StopBehavior(Slot const& slot, bool callDestroy);
    void CancelCoroutines(ScriptBehavior& behavior);
    void CancelCoroutinesOf(foundation::script::ScriptObject& instance, foundation::script::ScriptClass const* scriptClass);
    // Every runnable behaviour of the entity, in order.
    void InvokeOnEntity(foundation::scene::EntityHandle entity, foundation::core::StringView handler,
                        foundation::core::Span<foundation::core::Variant const> args);
    void CopyOwners(foundation::core::Array<foundation::scene::EntityHandle>& out) const;

    foundation::scene::Scene* m_scene = nullptr;
    ScriptComponentManager* m_components = nullptr;
    ScriptRunHost* m_host = nullptr;
    foundation::core::Function<void()> m_runObserver;
    foundation::core::Array<foundation::scene::EntityHandle> m_scratchEntities;
    foundation::core::Array<PendingMessage> m_messages;
    foundation::core::Array<PendingBehavior> m_pendingBehaviors;
    ScriptEventSubscriptions m_subscriptions;
    float m_deltaTime = 0.0f;
    foundation::core::f64 m_elapsed = 0.0;
    bool m_started = false;
};

} // namespace engine::script
