#pragma once
// A scene's level script: one script class instantiated once per scene run
// with the scene as constructor argument, receiving "onStart", "onUpdate",
// "onFixedUpdate", "onStop" and the events of the run's bus. Its settings
// are stored with the scene as the system settings "sceneScript".
#include "Engine/Script/ScriptComponent.h"
#include "Engine/Script/ScriptEventSubscriptions.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Scene/SceneSystem.h"

namespace engine::script
{

class ScriptRunHost;

struct SceneScriptSettings
{
    foundation::resource::Ref<foundation::script::ScriptClass> script;
    bool enabled = true;
    foundation::core::Array<ScriptPropertyOverride> overrides;

    ScriptPropertyOverride const* FindOverride(u64 nameHash) const;
    void SetOverride(u64 nameHash, foundation::script::ScriptPropertyValue const& value);
    void RemoveOverride(u64 nameHash);
};

class SceneScriptSystem final : public foundation::scene::SceneSystem
{
public:
    SceneScriptSystem();
    ~SceneScriptSystem() override = default;

    void OnSceneCreate(foundation::scene::Scene& scene) override;
    void OnSceneStarted() override;
    void OnSceneStopped() override;
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    void OnFixedUpdate(float step) override;
    // Before the behaviours (-110).
    int UpdateOrder() const override { return -120; }
    bool IsSimulationOnly() const override { return true; }

    foundation::core::TypeInfo const* SettingsType() const override;
    void* SettingsInstance() override { return &m_settings; }
    foundation::core::BasicStringView<char8_t> SettingsId() const override { return u8"sceneScript"; }
    // "script", "enabled", "overrides"; reading another class Guid releases
    // the bound class.
    void SerializeSettings(foundation::core::ISerializer& serializer) override;
    void ResolveResources(foundation::resource::ResourceManager& manager) override;
    // Asset Guids of the overrides; the level class itself is bound by
    // ResolveResources.
    void CollectUnboundReferences(foundation::core::Array<foundation::core::Guid>& out) override;

    void SetRunHost(ScriptRunHost* host) noexcept { m_host = host; }
    ScriptRunHost* Host() const noexcept { return m_host; }
    SceneScriptSettings& Settings() noexcept { return m_settings; }

    bool LevelActive() const noexcept { return m_level != nullptr; }
    bool LevelFaulted() const noexcept { return m_faulted; }
    // Started, not faulted, with an instance and a host that is not paused.
    bool Ready() const;
    foundation::core::Result<foundation::core::Variant, foundation::core::ErrorCode> GetLevelProperty(
        foundation::core::StringView name);

    // Clears the fault; a disabled, missing or unresolved class makes no
    // instance and says nothing.
    void InstantiateLevel();
    // Nothing when faulted, without an instance or when the class lacks the
    // handler; a failure disables the level script until the scene starts
    // again.
    void Dispatch(foundation::core::StringView handler, foundation::core::Span<foundation::core::Variant> args);
    void DispatchEvent(foundation::core::StringView eventName, foundation::core::Variant const& payload);
    // Releases the instance without "onStop".
    void DestroyLevel();
    void CancelLevelCoroutines();

private:
    foundation::scene::Scene* m_scene = nullptr;
    ScriptRunHost* m_host = nullptr;
    SceneScriptSettings m_settings;
    foundation::core::RefPtr<foundation::script::ScriptObject> m_level;
    // Counted for the same reason as a behaviour's class.
    foundation::core::RefPtr<foundation::script::ScriptClass> m_levelClass;
    u32 m_levelProfileId = 0;
    ScriptEventSubscriptions m_subscriptions;
    bool m_started = false;
    bool m_faulted = false;
};

} // namespace engine::script
