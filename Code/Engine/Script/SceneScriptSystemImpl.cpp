/*
 * Runs one script object for a scene, from the scene's start to its stop. Frame updates, fixed
 * steps and bus events all end in Dispatch, which also guards the fault state: one failed call
 * sets m_faulted, and later calls do nothing until InstantiateLevel clears it. OnSceneCreate has
 * to run before OnSceneStarted, because it supplies the scene pointer and binds the event
 * subscriptions. The run host must be set by then too, or no instance is made.
 */
#include "Engine/Script/SceneScriptSystem.h"

#include "Engine/Script/ScriptDomain.h"
#include "Engine/Script/ScriptRunHost.h"
#include "Engine/Script/ScriptSceneSystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/SceneFacades.h"

#include <utility>

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;

ScriptPropertyOverride const* SceneScriptSettings::FindOverride(u64 nameHash) const
{
    return engine::script::FindOverride({overrides.Data(), overrides.Size()}, nameHash);
}

void SceneScriptSettings::SetOverride(u64 nameHash, fscript::ScriptPropertyValue const& value)
{
    engine::script::SetOverride(overrides, nameHash, value);
}

void SceneScriptSettings::RemoveOverride(u64 nameHash)
{
    engine::script::RemoveOverride(overrides, nameHash);
}

SceneScriptSystem::SceneScriptSystem()
{
    // The settings record's data version comes from the reflected type.
    RegisterScriptComponentReflection();
}

core::TypeInfo const* SceneScriptSystem::SettingsType() const
{
    return &core::TypeOf<SceneScriptSettings>();
}

void SceneScriptSystem::OnSceneCreate(foundation::scene::Scene& scene)
{
    m_scene = &scene;
    m_subscriptions.Bind(scene.Events(), [this](core::StringView eventName, core::Variant const& payload)
                         { DispatchEvent(eventName, payload); });
}

void SceneScriptSystem::OnSceneStarted()
{
    m_started = true;
    // May leave m_level null, for example with the script disabled; Dispatch checks for that, so
    // "onStart" needs no test here.
    InstantiateLevel();
    Dispatch(u8"onStart", core::Span<core::Variant>());
}

void SceneScriptSystem::OnSceneStopped()
{
    // "onStop" needs the live instance, so it goes out before DestroyLevel. A faulted level script
    // gets no "onStop", since Dispatch returns early for it.
    Dispatch(u8"onStop", core::Span<core::Variant>());
    m_subscriptions.Clear();
    DestroyLevel();
    m_started = false;
}

bool SceneScriptSystem::Ready() const
{
    return m_started && !m_faulted && m_level && m_host != nullptr && !m_host->IsDebugPaused();
}

void SceneScriptSystem::OnUpdate(foundation::scene::ScenePhase phase, float dt)
{
    if (static_cast<core::u8>(phase) != 2 || !Ready())
        return;
    foundation::profiler::ScopedProfile const scope("Script.Level");
    core::Variant argument = core::Variant::From<float>(dt);
    Dispatch(u8"onUpdate", core::Span<core::Variant>(&argument, 1));
}

void SceneScriptSystem::OnFixedUpdate(float step)
{
    if (!Ready())
        return;
    core::Variant argument = core::Variant::From<float>(step);
    Dispatch(u8"onFixedUpdate", core::Span<core::Variant>(&argument, 1));
}

core::Result<core::Variant, core::ErrorCode> SceneScriptSystem::GetLevelProperty(core::StringView name)
{
    if (!m_level)
        return core::ErrorCode::NotFound;
    // This extra reference keeps the object alive if reading the property runs code that releases
    // m_level.
    core::RefPtr<fscript::ScriptObject> const level = m_level;
    return level->GetProperty(name);
}

void SceneScriptSystem::InstantiateLevel()
{
    // Cleared before the early returns, so a level script that is now disabled or unresolved does
    // not keep an old fault.
    m_faulted = false;
    if (!m_settings.enabled || m_scene == nullptr || m_host == nullptr)
        return;
    core::RefPtr<fscript::ScriptClass> const scriptClass(m_settings.script.Get());
    if (!scriptClass)
        return;
    // The script gets the scene through a weak reference, so holding on to its constructor
    // argument does not keep the scene alive.
    core::Variant argument =
        core::Variant::From<fscript::Scene>(fscript::Scene(foundation::scene::WeakSceneRef(m_scene)));
    m_levelClass = scriptClass;
    m_levelProfileId = ProfileNameId(*scriptClass);
    core::RefPtr<fscript::ScriptObject> instance = m_host->Instantiate(*scriptClass, core::Span<core::Variant>(&argument, 1));
    // A failed instantiation leaves m_level null while m_levelClass stays set, which is why
    // Dispatch tests both.
    m_level = instance;
    if (!instance)
    {
        m_faulted = true;
        core::Logf(core::LogLevel::Error, u8"Script", u8"scene '{}': level script '{}' failed to instantiate",
                   m_scene->Name(), scriptClass->ClassName());
        return;
    }
    // Copies of the overrides and the scene name, because setting a property may run script code
    // that changes the originals while the span and the view still point at them.
    core::Array<ScriptPropertyOverride> const overrides(m_settings.overrides);
    core::String const sceneName(m_scene->Name());
    ApplyScriptProperties(*instance, *scriptClass, {overrides.Data(), overrides.Size()}, m_scene, sceneName.View());
    // Subscribed last, so the script has its property values before an event can reach it through
    // this subscription.
    m_subscriptions.EnsureFor(*scriptClass);
}

void SceneScriptSystem::Dispatch(core::StringView handler, core::Span<core::Variant> args)
{
    // A handler the class does not have is no failure: the call is skipped and m_faulted stays
    // false.
    if (m_faulted || !m_level || !m_levelClass || !m_levelClass->HasHandler(handler))
        return;
    // Held for the call: the handler may take the level script away.
    core::RefPtr<fscript::ScriptObject> const level = m_level;
    // The log line below still needs the class name after the call, when DestroyLevel may already
    // have reset m_levelClass.
    core::RefPtr<fscript::ScriptClass> const levelClass = m_levelClass;
    core::Result<core::Variant, core::ErrorCode> result = core::ErrorCode::Unknown;
    {
        foundation::profiler::ScopedProfile const scope(m_levelProfileId);
        result = level->Invoke(handler, args);
    }
    // An error returned while the host is paused in the debugger is not counted as a fault, so the
    // level script stays enabled.
    if (result.HasValue() || (m_host != nullptr && m_host->IsDebugPaused()))
        return;
    // The instance is kept: LevelActive stays true and GetLevelProperty still reads from it, while
    // Ready and Dispatch turn it away.
    m_faulted = true;
    core::Logf(core::LogLevel::Error, u8"Script", u8"scene '{}': level script '{}' faulted in {} - level disabled",
               m_scene != nullptr ? m_scene->Name() : core::StringView(u8"?"), levelClass->ClassName(), handler);
}

void SceneScriptSystem::DispatchEvent(core::StringView eventName, core::Variant const& payload)
{
    // The event name is appended unchanged, so "DoorOpened" calls "onDoorOpened" and "doorOpened"
    // calls "ondoorOpened".
    core::String handler(u8"on");
    handler.Append(eventName);
    // Dispatch takes a span of mutable variants, so the const payload is copied. An empty payload
    // becomes a call with no arguments, not a call with one empty argument.
    core::Variant argument = payload;
    Dispatch(handler.View(),
             payload.IsEmpty() ? core::Span<core::Variant>() : core::Span<core::Variant>(&argument, 1));
}

void SceneScriptSystem::CancelLevelCoroutines()
{
    if (!m_level || !m_levelClass || !m_levelClass->UsesCoroutines() || m_host == nullptr)
        return;
    fscript::IScriptManager* manager = m_host->Manager();
    if (manager != nullptr && (manager->Capabilities() & fscript::kScriptCapCoroutines) != 0)
        manager->CancelCoroutinesFor(*m_level);
}

void SceneScriptSystem::DestroyLevel()
{
    // Has to come first, as it needs both m_level and m_levelClass.
    CancelLevelCoroutines();
    // The local reference is dropped only at the end of the function, when both members are
    // already empty; code run by the object's release therefore finds no level script to call.
    core::RefPtr<fscript::ScriptObject> released = std::move(m_level);
    m_level = core::RefPtr<fscript::ScriptObject>();
    m_levelClass.Reset();
}

void SceneScriptSystem::SerializeSettings(core::ISerializer& serializer)
{
    // Starts as the current Guid, which is what writing stores. Reading the same Guid again leaves
    // the bound class in place; a different one drops it, and ResolveResources binds the new class
    // later.
    core::Guid id = m_settings.script.GetGuid();
    serializer.Key("script");
    serializer.GuidValue(id);
    if (serializer.Mode() == core::SerializeMode::Read && !(id == m_settings.script.GetGuid()))
    {
        m_settings.script.Unbind();
        m_settings.script.SetGuid(id);
    }
    serializer.Key("enabled");
    serializer.Scalar(&m_settings.enabled, core::ScalarKind::Bool);
    serializer.Key("overrides");
    core::Serialize(serializer, m_settings.overrides);
}

void SceneScriptSystem::ResolveResources(foundation::resource::ResourceManager& manager)
{
    m_settings.script.Bind(manager);
}

void SceneScriptSystem::CollectUnboundReferences(core::Array<core::Guid>& out)
{
    AppendAssetOverrides({m_settings.overrides.Data(), m_settings.overrides.Size()}, out);
}

} // namespace engine::script
