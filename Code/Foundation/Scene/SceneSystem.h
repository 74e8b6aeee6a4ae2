#pragma once
// The contract through which every game feature works on a scene: life-cycle
// and update hooks, optional per-scene settings, resource binding, and the
// capability queries other features find it by.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::core
{
class ISerializer;
struct TypeInfo;
} // namespace foundation::core

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{

using core::u8;

class Scene;
class ComponentManagerBase;
class IStaticGeometrySource;
class ISceneRayQuery;
class ISceneCharacterMotion;
class IStaticColliderSource;
class ISceneEntityBounds;
class ISkinningPaletteSource;
class ISceneSurfaceQuery;
class IReplicatedStateSource;

// The phases carry no names: systems compare the number. Scene::Update runs
// 1, 2, 3, 4, the transform pass, then 6.
enum class ScenePhase : u8
{
};

class SceneSystem
{
public:
    SceneSystem() = default;
    virtual ~SceneSystem() = default;
    SceneSystem(SceneSystem const&) = delete;
    SceneSystem& operator=(SceneSystem const&) = delete;

    virtual ComponentManagerBase* AsComponentManager() { return nullptr; }
    virtual IStaticGeometrySource* AsStaticGeometrySource() { return nullptr; }
    virtual ISceneRayQuery* AsRayQuery() { return nullptr; }
    virtual ISceneCharacterMotion* AsCharacterMotion() { return nullptr; }
    virtual IStaticColliderSource* AsStaticColliderSource() { return nullptr; }
    virtual ISceneEntityBounds* AsEntityBounds() { return nullptr; }
    virtual ISkinningPaletteSource* AsSkinningPaletteSource() { return nullptr; }
    virtual ISceneSurfaceQuery* AsSurfaceQuery() { return nullptr; }
    virtual IReplicatedStateSource* AsReplicatedStateSource() { return nullptr; }

    // Once, when the system is added.
    virtual void OnSceneCreate(Scene& scene) { (void)scene; }
    virtual void OnSceneStarted() {}
    virtual void OnSceneStopped() {}
    virtual void OnEntityDestroyed(EntityHandle entity) { (void)entity; }
    virtual void OnEntityActiveChanged(EntityHandle entity, bool active) { (void)entity, (void)active; }
    virtual void OnUpdate(ScenePhase phase, float dt) { (void)phase, (void)dt; }
    virtual void OnFixedUpdate(float step) { (void)step; }

    // Per-scene settings; a system without a settings type has none.
    virtual core::TypeInfo const* SettingsType() const { return nullptr; }
    virtual void* SettingsInstance() { return nullptr; }
    // The key of the settings record in scene files (e.g. "environment").
    virtual core::BasicStringView<char8_t> SettingsId() const { return {}; }
    virtual void SerializeSettings(core::ISerializer& serializer) { (void)serializer; }
    virtual core::TypeInfo const* SettingsProfileType() const { return nullptr; }
    // The profile's settings when a profile is in use.
    virtual void* EffectiveSettingsInstance() { return SettingsInstance(); }
    virtual core::Guid SettingsProfile() { return {}; }
    virtual void UseSettingsProfile(core::Guid const& profile) { (void)profile; }
    virtual void CopySettingsProfileIntoScene() {}

    // Binds the resource references the system holds.
    virtual void ResolveResources(resource::ResourceManager& manager) { (void)manager; }
    // Appends the Guids of the resources not bound yet.
    virtual void CollectUnboundReferences(core::Array<core::Guid>& out) { (void)out; }
    virtual void ResolveEntityResources(EntityHandle entity, resource::ResourceManager& manager)
    {
        (void)entity, (void)manager;
    }

    // Lower runs earlier; equal orders keep the order of addition.
    virtual int UpdateOrder() const { return 0; }
    // Skipped while the scene's simulation is disabled.
    virtual bool IsSimulationOnly() const { return false; }
};

} // namespace foundation::scene
