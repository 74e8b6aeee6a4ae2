/*
 * Runs the behaviours in a component store through their whole life: each tick creates missing
 * instances, calls "onEnable" and "onStart" once, then "onUpdate", and later steps deliver
 * messages, attach queued behaviours and advance coroutines. Handler calls meet in InvokeHandler,
 * which turns a failure into the faulted flag that TickBehavior and Runnable respect. Since script
 * can reshape the store during a call, code passes a Slot around and asks Find for a fresh pointer
 * after each call whose behaviour it still needs. The passes walk copied entity lists for the same
 * reason. Stopping goes through StopBehavior, for a component still in the store as for one
 * already taken out.
 */
#include "Engine/Script/ScriptSceneSystem.h"

#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptRunHost.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/Entity.h"

#include <utility>

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using foundation::scene::EntityHandle;

void ApplyScriptProperties(fscript::ScriptObject& object, fscript::ScriptClass const& scriptClass,
                           core::Span<ScriptPropertyOverride const> overrides, foundation::scene::Scene* scene,
                           core::StringView ownerName)
{
    // Setters run in declaration order, and one that fails does not keep the later ones from being
    // called.
    for (fscript::ScriptPropertyDesc const& property : scriptClass.Properties())
    {
        // Overrides are matched by the hash of the name and converted with the type the class
        // declares now, so an override whose property is no longer declared is passed over.
        ScriptPropertyOverride const* given = FindOverride(overrides, property.hash);
        core::Variant argument =
            ScriptPropertyValueToVariant(given != nullptr ? given->value : property.defaultValue, property.type, scene);
        // A property named speed is set through the method "speed=".
        core::String setter(property.name.View());
        setter.Append(u8"=", 1);
        if (!object.Invoke(setter.View(), core::Span<core::Variant>(&argument, 1)).HasValue())
            core::Logf(core::LogLevel::Warning, u8"Script", u8"'{}': class '{}' has no setter '{}=' for its declared property",
                       ownerName, scriptClass.ClassName(), property.name.View());
    }
}

u32 ProfileNameId(fscript::ScriptClass const& scriptClass)
{
    core::StringView const name(reinterpret_cast<char8_t const*>(scriptClass.ProfileName()));
    return foundation::profiler::Profiler::Get().InternName(name);
}

// Life cycle --------------------------------------------------------------------

ScriptSceneSystem::~ScriptSceneSystem()
{
    // Whichever of the two goes first tells the other.
    if (m_components != nullptr && m_components->ScriptSystem() == this)
        m_components->SetScriptSystem(nullptr);
}

void ScriptSceneSystem::OnSceneCreate(foundation::scene::Scene& scene)
{
    // The bus can call back at any moment, even inside a pass or before the scene has started, so
    // BroadcastEvent makes its own checks and takes its own entity list.
    m_scene = &scene;
    m_subscriptions.Bind(scene.Events(), [this](core::StringView eventName, core::Variant const& payload)
                         { BroadcastEvent(eventName, payload); });
}

void ScriptSceneSystem::OnSceneStarted()
{
    // Only opens the gate: instances are made lazily, by the first TickBehavior that finds a
    // behaviour without one.
    m_started = true;
}

void ScriptSceneSystem::OnSceneStopped()
{
    // Cleared first, so that an event published from an "onDestroy" handler is turned away by
    // BroadcastEvent. The observer comes last and finds the instances and subscriptions already
    // gone.
    m_started = false;
    DestroyAllInstances();
    m_subscriptions.Clear();
    NotifyRunObserver();
}

void ScriptSceneSystem::SetRunObserver(core::Function<void()> observer)
{
    m_runObserver = std::move(observer);
}

void ScriptSceneSystem::NotifyRunObserver()
{
    if (m_runObserver)
        m_runObserver();
}

void ScriptSceneSystem::ReleaseAll()
{
    // Same order as in OnSceneStopped, but the run observer is not told.
    m_started = false;
    DestroyAllInstances();
    m_subscriptions.Clear();
}

void ScriptSceneSystem::OnUpdate(foundation::scene::ScenePhase phase, float dt)
{
    // Nothing below runs while the debugger holds the run, so m_elapsed stands still too and grows
    // only by the frames that get through.
    if (static_cast<core::u8>(phase) != 2 || !m_started || m_scene == nullptr || m_host == nullptr || DebugPaused())
        return;
    foundation::profiler::ScopedProfile const scope("Script.Update");
    m_deltaTime = dt;
    m_elapsed += static_cast<core::f64>(dt);
    // The order matters: what "onUpdate" sends is delivered in the same frame, and behaviours
    // queued by updates or by message handlers are attached after both, so their first tick is in
    // the next frame.
    TickBehaviors(dt);
    DrainMessages();
    AddPendingBehaviors();
    // The turn is asked for last in the condition, so none is taken when the manager is missing or
    // has no coroutines.
    fscript::IScriptManager* manager = m_host->Manager();
    if (manager != nullptr && (manager->Capabilities() & fscript::kScriptCapCoroutines) != 0 &&
        m_host->TakeCoroutineTurn())
    {
        foundation::profiler::ScopedProfile const coroutines("Script.Coroutines");
        manager->AdvanceCoroutines(static_cast<core::f64>(dt));
    }
}

// Lookups -------------------------------------------------------------------------

ScriptComponentManager* ScriptSceneSystem::Components() const
{
    if (m_components != nullptr)
        return m_components;
    return m_scene != nullptr ? m_scene->GetSystem<ScriptComponentManager>() : nullptr;
}

ScriptBehavior* ScriptSceneSystem::Find(Slot const& slot, fscript::ScriptObject const* instance) const
{
    // A detached component is used as it is and never looked up, because the store no longer knows
    // it.
    ScriptComponent* component = slot.detached;
    if (component == nullptr)
    {
        ScriptComponentManager* manager = Components();
        if (manager == nullptr)
            return nullptr;
        // The position from the pass holds until the store moves components.
        component = slot.dense != kNoDense ? manager->GetAt(slot.dense, slot.entity) : nullptr;
        // The position from the pass is only a shortcut; once it no longer fits the entity, the
        // lookup by entity decides.
        if (component == nullptr)
            component = manager->Get(slot.entity);
    }
    // An index past the end is an ordinary answer: the loops over a component's behaviours count
    // up until Find returns null.
    if (component == nullptr || slot.index >= component->behaviors.Size())
        return nullptr;
    ScriptBehavior& behavior = component->behaviors[slot.index];
    // Comparing the object keeps a caller from writing to a different behaviour that has moved
    // into this position, or to one whose instance was dropped or replaced during the call.
    if (instance != nullptr && behavior.instance.Get() != instance)
        return nullptr;
    return &behavior;
}

bool ScriptSceneSystem::Runnable(ScriptBehavior const& behavior) const
{
    // Both references are tested because a module without a class leaves instanceClass set and
    // instance null. The started flag is not asked for, so an event published during a behaviour's
    // own "onEnable" can reach it before "onStart".
    return behavior.enabled && !behavior.faulted && behavior.instance && behavior.instanceClass;
}

bool ScriptSceneSystem::DebugPaused() const
{
    return m_host != nullptr && m_host->IsDebugPaused();
}

core::String ScriptSceneSystem::OwnerName(EntityHandle entity) const
{
    return m_scene != nullptr ? core::String(m_scene->GetEntityName(entity)) : core::String(u8"?");
}

void ScriptSceneSystem::CopyOwners(core::Array<EntityHandle>& out) const
{
    // Handles are copied rather than component pointers: a handle can still be looked up after the
    // store has grown or shrunk.
    out.Clear();
    if (ScriptComponentManager* manager = Components())
        for (EntityHandle owner : manager->OwnerHandles())
            out.PushBack(owner);
}

u32 ScriptSceneSystem::InstanceCount() const
{
    ScriptComponentManager* manager = Components();
    if (manager == nullptr)
        return 0;
    u32 count = 0;
    core::Span<ScriptComponent> const components = manager->Components();
    core::Span<EntityHandle const> const owners = manager->OwnerHandles();
    // The two spans run in parallel: owners[i] is the entity of components[i].
    for (core::usize i = 0; i < components.Size(); ++i)
    {
        if (!manager->HasComponent(owners[i]))
            continue;
        for (ScriptBehavior const& behavior : components[i].behaviors)
            count += behavior.instance ? 1u : 0u;
    }
    return count;
}

// Requests ------------------------------------------------------------------------

bool ScriptSceneSystem::QueueBehavior(EntityHandle entity, core::Guid const& script)
{
    // The request is only noted here, so a behaviour list does not grow while a handler of that
    // list is running. The entity is checked again in AddPendingBehaviors, since it may be
    // destroyed in between.
    if (m_scene == nullptr || !m_scene->IsValid(entity) || script.IsNil())
        return false;
    m_pendingBehaviors.PushBack(PendingBehavior{entity, script});
    return true;
}

void ScriptSceneSystem::EnqueueMessage(EntityHandle entity, core::StringView message,
                                       core::Span<core::Variant const> args)
{
    if (message.IsEmpty())
        return;
    // The arguments are copied into the queue, as the caller's span need not outlive this call.
    PendingMessage& queued = m_messages.EmplaceBack();
    queued.entity = entity;
    queued.handler = BuildMessageHandlerName(message);
    queued.args.Reserve(args.Size());
    for (core::Variant const& argument : args)
        queued.args.PushBack(argument);
}

void ScriptSceneSystem::EnqueueHandler(EntityHandle entity, core::StringView handler, core::Array<core::Variant> args)
{
    if (handler.IsEmpty())
        return;
    // The name is taken unchanged: "onContactBegin" stays as it is here, while EnqueueMessage
    // would make "onOnContactBegin" of it.
    PendingMessage& queued = m_messages.EmplaceBack();
    queued.entity = entity;
    queued.handler = core::String(handler);
    queued.args = std::move(args);
}

core::String ScriptSceneSystem::BuildMessageHandlerName(core::StringView message)
{
    core::String handler(u8"on");
    if (message.IsEmpty())
        return handler;
    char8_t first = message[0];
    // Only the ASCII letters a to z change. For "hit", 'h' (0x68) less 'a' (0x61) plus 'A' (0x41)
    // is 0x48, 'H', giving "onHit"; a digit, an underscore or the first byte of a multi-byte UTF-8
    // character is kept.
    if (first >= u8'a' && first <= u8'z')
        first = static_cast<char8_t>(first - u8'a' + u8'A');
    handler.Append(&first, 1);
    handler.Append(message.SubStr(1, message.Size() - 1));
    return handler;
}

// Calls ---------------------------------------------------------------------------

ScriptSceneSystem::InvokeResult ScriptSceneSystem::InvokeHandler(Slot const& slot, ScriptBehavior& behavior,
                                                                 core::StringView handler,
                                                                 core::Span<core::Variant> args)
{
    // A handler the class does not have counts as Done, which makes every handler optional and
    // lets TickBehavior go on to the next step.
    if (!behavior.instance || !behavior.instanceClass || !behavior.instanceClass->HasHandler(handler))
        return InvokeResult::Done;
    // Held for the call: the handler may take its own behaviour away.
    core::RefPtr<fscript::ScriptObject> const instance = behavior.instance;
    core::RefPtr<fscript::ScriptClass> const scriptClass = behavior.instanceClass;
    core::Result<core::Variant, core::ErrorCode> result = core::ErrorCode::Unknown;
    {
        foundation::profiler::ScopedProfile const scope(behavior.profileId);
        // From here on `behavior` may refer to a moved or removed element, so the rest uses only
        // the slot and the two references held above.
        result = instance->Invoke(handler, args);
    }
    if (result.HasValue())
        return InvokeResult::Done;
    // A failure while the run is paused neither faults the behaviour nor writes the log line.
    if (DebugPaused())
        return InvokeResult::FailedWhilePaused;
    // Marked only if the position still runs the object that failed. The error is logged either
    // way, with the class name from the held reference.
    if (ScriptBehavior* still = Find(slot, instance.Get()))
        still->faulted = true;
    core::Logf(core::LogLevel::Error, u8"Script", u8"'{}': behavior '{}' faulted in {} - behavior disabled",
               OwnerName(slot.entity).View(), scriptClass->ClassName(), handler);
    return InvokeResult::Faulted;
}

void ScriptSceneSystem::CancelCoroutinesOf(fscript::ScriptObject& instance, fscript::ScriptClass const* scriptClass)
{
    // A class that uses no coroutines is sorted out before the manager is asked.
    if (scriptClass == nullptr || !scriptClass->UsesCoroutines() || m_host == nullptr)
        return;
    fscript::IScriptManager* manager = m_host->Manager();
    if (manager != nullptr && (manager->Capabilities() & fscript::kScriptCapCoroutines) != 0)
        manager->CancelCoroutinesFor(instance);
}

void ScriptSceneSystem::CancelCoroutines(ScriptBehavior& behavior)
{
    if (behavior.instance)
        CancelCoroutinesOf(*behavior.instance, behavior.instanceClass.Get());
}

void ScriptSceneSystem::StopBehavior(Slot const& slot, bool callDestroy)
{
    ScriptBehavior* behavior = Find(slot);
    if (behavior == nullptr)
        return;
    // Held past "onDestroy", so that the coroutines can still be cancelled when the handler has
    // removed the behaviour or its component.
    core::RefPtr<fscript::ScriptObject> const instance = behavior->instance;
    core::RefPtr<fscript::ScriptClass> const scriptClass = behavior->instanceClass;
    // "onDestroy" pairs with "onStart": a behaviour that never got that far gets none, and neither
    // does a faulted one.
    bool const destroy = callDestroy && instance && behavior->started && scriptClass && !behavior->faulted;
    // Cleared before "onDestroy", so that a stop the handler sets off
    // itself does not call it a second time.
    behavior->started = false;
    behavior->enableNotified = false;
    if (destroy)
    {
        (void)InvokeHandler(slot, *behavior, u8"onDestroy", core::Span<core::Variant>());
        // Null when the handler removed the behaviour or a nested stop already cleared it; the
        // fields are then left alone.
        behavior = Find(slot, instance.Get());
    }
    // Comes after "onDestroy" so that coroutines the handler itself began are cancelled as well.
    if (instance)
        CancelCoroutinesOf(*instance, scriptClass.Get());
    if (behavior != nullptr)
    {
        behavior->started = false;
        behavior->enableNotified = false;
        behavior->instanceClass.Reset();
        // Released last and found again after: a script object's release
        // may run script code.
        core::RefPtr<fscript::ScriptObject> released = std::move(behavior->instance);
        // Stored explicitly so that the field is empty before `released` goes out of scope and
        // lets the object go.
        behavior->instance = core::RefPtr<fscript::ScriptObject>();
    }
}

void ScriptSceneSystem::InstantiateBehavior(Slot const& slot, fscript::ScriptClass& scriptClass)
{
    ScriptBehavior* behavior = Find(slot);
    if (behavior == nullptr)
        return;
    // Keeps the class alive through the constructor, which may drop the behaviour and with it the
    // behaviour's own reference.
    core::RefPtr<fscript::ScriptClass> const held(&scriptClass);
    if (scriptClass.ClassName().IsEmpty())
    {
        // A module without a class: nothing to instantiate.
        behavior->instanceClass = held;
        // Not a fault and not logged: the instance stays null, so TickBehavior comes back here on
        // later ticks and leaves again at this point.
        return;
    }
    u32 const profileId = ProfileNameId(scriptClass);
    core::RefPtr<fscript::ScriptObject> instance;
    {
        foundation::profiler::ScopedProfile const scope(profileId);
        core::Variant argument = core::Variant::From<fscript::Entity>(fscript::Entity(m_scene, slot.entity));
        if (m_host != nullptr)
            instance = m_host->Instantiate(scriptClass, core::Span<core::Variant>(&argument, 1));
    }
    // The constructor is script code and may have removed this behaviour or its component.
    behavior = Find(slot);
    if (behavior == nullptr)
    {
        // The new object has no owner left, but its constructor may already have begun coroutines.
        if (instance)
            CancelCoroutinesOf(*instance, &scriptClass);
        return;
    }
    behavior->instance = instance;
    behavior->instanceClass = held;
    behavior->profileId = profileId;
    behavior->started = false;
    behavior->enableNotified = false;
    behavior->intervalAccumulator = 0.0;
    if (!instance)
    {
        // The fault keeps TickBehavior from trying the constructor again, and logging the same
        // error, every frame.
        behavior->faulted = true;
        core::Logf(core::LogLevel::Error, u8"Script", u8"'{}': behavior '{}' failed to instantiate - behavior disabled",
                   OwnerName(slot.entity).View(), scriptClass.ClassName());
        return;
    }
    // Copied because the setters are script calls that may move or remove the behaviour while the
    // list is being read. Property values are in place before "onEnable", which the caller sends
    // afterwards.
    core::Array<ScriptPropertyOverride> const overrides(behavior->overrides);
    core::String const owner = OwnerName(slot.entity);
    ApplyScriptProperties(*instance, scriptClass, {overrides.Data(), overrides.Size()}, m_scene, owner.View());
    m_subscriptions.EnsureFor(scriptClass);
}

void ScriptSceneSystem::TickBehavior(Slot const& slot, ScriptBehavior& found, float dt)
{
    ScriptBehavior* behavior = &found;
    // Tested before everything else, so a behaviour of an inactive entity is neither instantiated
    // nor reloaded nor told of a disable until the entity is active again.
    if (m_scene != nullptr && !m_scene->IsEffectivelyActive(slot.entity))
    {
        // Inactivity calls no handler; updates resume once active again.
        if (!behavior->inactiveHandled)
        {
            // Limits the cancelling to once per inactive stretch; the first active tick clears the
            // flag again.
            behavior->inactiveHandled = true;
            CancelCoroutines(*behavior);
        }
        return;
    }
    behavior->inactiveHandled = false;

    // Not held: the behaviour's reference keeps it, and it is resolved again
    // after the one call into script before it is used.
    fscript::ScriptClass* scriptClass = behavior->script.Get();
    // With no class to run, an instance left from before is stopped with "onDestroy", and the
    // behaviour waits without being faulted.
    if (scriptClass == nullptr)
    {
        if (behavior->instance)
            StopBehavior(slot, true);
        return;
    }
    // Classes are compared by address. Unlike StopBehavior, this path calls no "onDestroy";
    // clearing the flags gives the new object its own "onEnable" and "onStart", and a behaviour
    // whose old code had failed gets a new chance.
    if (behavior->instance && behavior->instanceClass.Get() != scriptClass)
    {
        // The asset now resolves to another class object (a reload).
        core::RefPtr<fscript::ScriptObject> old = std::move(behavior->instance);
        behavior->instance = core::RefPtr<fscript::ScriptObject>();
        // Must come before instanceClass is reset, as the old class decides whether there are
        // coroutines to cancel.
        CancelCoroutinesOf(*old, behavior->instanceClass.Get());
        behavior->instanceClass.Reset();
        behavior->started = false;
        behavior->enableNotified = false;
        behavior->faulted = false;
        old.Reset();
        // Releasing the old object may have run script code, so both the behaviour and its class
        // are read afresh.
        behavior = Find(slot);
        if (behavior == nullptr || (scriptClass = behavior->script.Get()) == nullptr)
            return;
    }

    if (!behavior->enabled)
    {
        // "onDisable" is sent only to answer an earlier "onEnable". The started flag is kept, so
        // enabling the behaviour again calls "onEnable" but not "onStart".
        if (behavior->instance && behavior->enableNotified)
        {
            core::RefPtr<fscript::ScriptObject> const instance = behavior->instance;
            // Cleared before the call so that "onDisable" is not repeated on the next tick,
            // whatever the handler does.
            behavior->enableNotified = false;
            (void)InvokeHandler(slot, *behavior, u8"onDisable", core::Span<core::Variant>());
            if (ScriptBehavior* still = Find(slot, instance.Get()))
                CancelCoroutines(*still);
        }
        return;
    }
    if (behavior->faulted)
        return;
    if (!behavior->instance)
    {
        // On success the tick carries on, so a new behaviour gets "onEnable", "onStart" and
        // possibly its first "onUpdate" in one frame.
        InstantiateBehavior(slot, *scriptClass);
        behavior = Find(slot);
        if (behavior == nullptr || !behavior->instance)
            return;
    }
    // Holding the object also keeps its address from being reused, so the comparison in Find
    // cannot mistake a new object for this one.
    core::RefPtr<fscript::ScriptObject> const instance = behavior->instance;
    // Each flag is set before its call, so that a failing handler is not
    // called again; false when the behaviour is not to go on.
    auto notifyOnce = [&](bool ScriptBehavior::*notified, char8_t const* handler)
    {
        if (behavior->*notified)
            return true;
        behavior->*notified = true;
        if (InvokeHandler(slot, *behavior, handler, core::Span<core::Variant>()) != InvokeResult::Done)
            return false;
        // Refreshes the outer pointer, which the next notification and the update below go on
        // using.
        behavior = Find(slot, instance.Get());
        return behavior != nullptr;
    };
    if (!notifyOnce(&ScriptBehavior::enableNotified, u8"onEnable") || !notifyOnce(&ScriptBehavior::started, u8"onStart"))
        return;
    float step = dt;
    // With an interval of 0.05 and frames of 0.02 the sum goes 0.02, 0.04, 0.06; the third frame
    // calls "onUpdate" with 0.06. The whole sum is handed over, so no time is lost by starting
    // again from zero. An interval of zero or less updates every frame with dt.
    if (behavior->updateInterval > 0.0f)
    {
        behavior->intervalAccumulator += double(dt);
        // The small allowance lets a sum that rounding has left just short of the interval count
        // as reached, instead of waiting one more frame.
        if (behavior->intervalAccumulator + 0.000001 < double(behavior->updateInterval))
            return;
        step = float(behavior->intervalAccumulator);
        behavior->intervalAccumulator = 0.0;
    }
    core::Variant argument = core::Variant::From<float>(step);
    (void)InvokeHandler(slot, *behavior, u8"onUpdate", core::Span<core::Variant>(&argument, 1));
}

// Passes --------------------------------------------------------------------------

void ScriptSceneSystem::TickBehaviors(float dt)
{
    ScriptComponentManager* manager = Components();
    if (manager == nullptr || manager->ComponentCount() == 0)
        return;
    // Components added during the pass wait for the next one.
    CopyOwners(m_scratchEntities);
    for (core::usize e = 0; e < m_scratchEntities.Size(); ++e)
    {
        EntityHandle const entity = m_scratchEntities[e];
        for (u32 index = 0;; ++index)
        {
            // Found again before every behaviour: the handlers of the one
            // before may have grown or shrunk the store, or taken this
            // component away.
            Slot const slot{entity, index, nullptr, static_cast<u32>(e)};
            ScriptBehavior* behavior = Find(slot);
            if (behavior == nullptr)
                break;
            // The pointer is not used after this call; the next round builds a new slot and looks
            // it up again.
            TickBehavior(slot, *behavior, dt);
            // A pause ends the pass at once, so the behaviours after this one get no tick from it.
            if (DebugPaused())
                return;
        }
    }
}

void ScriptSceneSystem::InvokeOnEntity(EntityHandle entity, core::StringView handler,
                                       core::Span<core::Variant const> args)
{
    for (u32 index = 0;; ++index)
    {
        Slot const slot{entity, index, nullptr};
        ScriptBehavior* behavior = Find(slot);
        if (behavior == nullptr)
            return;
        // A behaviour that cannot run is skipped without ending the walk; those behind it still
        // get the call.
        if (!Runnable(*behavior))
            continue;
        // A copy per call: a back end may take its arguments over.
        core::Array<core::Variant> call;
        call.Reserve(args.Size());
        for (core::Variant const& argument : args)
            call.PushBack(argument);
        (void)InvokeHandler(slot, *behavior, handler, core::Span<core::Variant>(call.Data(), call.Size()));
    }
}

void ScriptSceneSystem::DrainMessages()
{
    if (m_messages.IsEmpty())
        return;
    // Handlers append to the same queue; what they send arrives in this
    // drain, up to the cap.
    for (core::usize i = 0; i < m_messages.Size(); ++i)
    {
        // Indices 0 to 4095 are handled, 4096 entries in all. Entries whose target is gone or
        // inactive count as well.
        if (i == kMaxMessagesPerDrain)
        {
            core::Logf(core::LogLevel::Warning, u8"Script", u8"message drain hit the {} cap - dropping the rest (send loop?)",
                       kMaxMessagesPerDrain);
            break;
        }
        // Copied out because a handler that sends a message may make the queue reallocate, which
        // would leave references into it dangling.
        EntityHandle const entity = m_messages[i].entity;
        core::String const handler = m_messages[i].handler;
        core::Array<core::Variant> const args(m_messages[i].args);
        ScriptComponentManager* manager = Components();
        // A message for an inactive entity, or for one without a component, is dropped rather than
        // kept until it could be delivered.
        if (manager == nullptr || (m_scene != nullptr && !m_scene->IsEffectivelyActive(entity)) ||
            manager->Get(entity) == nullptr)
            continue;
        InvokeOnEntity(entity, handler.View(), {args.Data(), args.Size()});
        if (DebugPaused())
            break;
    }
    // The queue is emptied however the loop ended, so the next drain starts with new messages
    // only.
    m_messages.Clear();
}

void ScriptSceneSystem::BroadcastEvent(core::StringView eventName, core::Variant const& payload)
{
    ScriptComponentManager* manager = Components();
    if (!m_started || m_scene == nullptr || m_host == nullptr || DebugPaused() || manager == nullptr ||
        manager->ComponentCount() == 0)
        return;
    // The name is not re-cased as it is for messages: the event "hit" calls "onhit", whereas the
    // message "hit" calls "onHit".
    core::String handler(u8"on");
    handler.Append(eventName);
    // An empty payload means a call without arguments, not one with an empty argument. The span
    // points at the caller's payload, which is enough because delivery finishes within this call.
    core::Span<core::Variant const> const args =
        payload.IsEmpty() ? core::Span<core::Variant const>() : core::Span<core::Variant const>(&payload, 1);
    // Its own snapshot: the bus may deliver while a pass holds the scratch.
    core::Array<EntityHandle> owners;
    CopyOwners(owners);
    for (EntityHandle entity : owners)
        if (m_scene->IsEffectivelyActive(entity))
            InvokeOnEntity(entity, handler.View(), args);
}

void ScriptSceneSystem::AddPendingBehaviors()
{
    // The list is moved out and the member set to an empty one, so the loop works on a list of its
    // own and each request is handled once.
    core::Array<PendingBehavior> const pending(std::move(m_pendingBehaviors));
    m_pendingBehaviors = core::Array<PendingBehavior>();
    ScriptComponentManager* manager = Components();
    if (manager == nullptr || pending.IsEmpty())
        return;
    foundation::resource::ResourceManager* resources =
        m_host != nullptr && m_host->Binding().resources ? m_host->Binding().resources() : nullptr;
    for (PendingBehavior const& entry : pending)
    {
        if (m_scene == nullptr || !m_scene->IsValid(entry.entity))
            continue;
        ScriptBehavior added;
        added.script.SetGuid(entry.script);
        // Without a resource manager the behaviour is still added, carrying only its Guid.
        if (resources != nullptr)
            added.script.Bind(*resources);
        ScriptComponent* component = manager->Get(entry.entity);
        // Adding to a component that is leaving revives it.
        if (component == nullptr)
            component = &manager->Add(entry.entity);
        // The new behaviour has no instance yet; the next TickBehaviors pass creates it.
        component->behaviors.PushBack(std::move(added));
    }
}

void ScriptSceneSystem::DestroyAllInstances()
{
    core::Array<EntityHandle> owners;
    CopyOwners(owners);
    for (EntityHandle entity : owners)
    {
        for (u32 index = 0;; ++index)
        {
            // StopBehavior empties a behaviour but leaves it in the list, so the index has to move
            // on. Looking each one up again ends the walk when an "onDestroy" handler has removed
            // the component or shortened its list.
            if (Find(Slot{entity, index, nullptr}) == nullptr)
                break;
            StopBehavior(Slot{entity, index, nullptr}, true);
        }
    }
}

void ScriptSceneSystem::ReleaseComponentInstances(ScriptComponent& component, EntityHandle entity)
{
    // The slot carries the component itself, since a lookup by entity would no longer find it. The
    // size is read anew each round, as "onDestroy" runs in between.
    for (u32 index = 0; index < component.behaviors.Size(); ++index)
        StopBehavior(Slot{entity, index, &component}, true);
}

} // namespace engine::script
