#pragma once
// Navigation in the running engine: the scene system that turns zone
// components into crowds and steers agents every frame, the runtime
// subsystem that draws navigation debug geometry, and the feature's domain.
#include "Engine/Domain/DomainModule.h"
#include "Engine/Navigation/NavigationComponents.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Navigation/NavigationQuery.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneSystem.h"

namespace foundation::render::debug
{
class DebugDraw;
}

namespace engine::navigation
{

class NavigationSceneSystem final : public foundation::scene::SceneSystem
{
public:
    struct RuntimeZone
    {
        explicit RuntimeZone(core::IAllocator& allocator, foundation::navigation::NavigationMesh const& empty)
            : crowd(allocator, empty, 0, 0.0f), query(allocator, empty)
        {
        }

        core::RefPtr<foundation::navigation::NavigationZoneResource> resource;
        foundation::scene::EntityHandle entity;
        foundation::navigation::NavigationCrowd crowd;
        foundation::navigation::NavigationMeshQuery query;
        // The zone entity's frame without its scale: the frame of the mesh.
        core::Float4x4 zoneToWorld = core::Float4x4::Identity();
        core::Float4x4 worldToZone = core::Float4x4::Identity();
        core::Float3 center;
        core::Float3 extents;
    };

    struct BakeStages
    {
        foundation::scene::EntityHandle zoneEntity;
        core::Array<core::Float3> contourLines;
        core::Array<core::Float3> walkableSpans;
    };

    NavigationSceneSystem();
    ~NavigationSceneSystem() override;

    void OnSceneCreate(foundation::scene::Scene& scene) override;
    void OnSceneStarted() override;
    void OnSceneStopped() override;
    // Phase 2 only.
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    core::TypeInfo const* SettingsType() const override;
    void* SettingsInstance() override { return &m_settings; }
    core::BasicStringView<char8_t> SettingsId() const override { return u8"navigation"; }
    void SerializeSettings(core::ISerializer& serializer) override;
    int UpdateOrder() const override { return -100; }
    bool IsSimulationOnly() const override { return true; }

    NavigationSceneSettings& Settings() noexcept { return m_settings; }
    NavigationSceneSettings const& Settings() const noexcept { return m_settings; }
    // Takes over both arrays.
    void SetBakeStages(foundation::scene::EntityHandle zone, core::Array<core::Float3> contourLines,
                       core::Array<core::Float3> walkableSpans);
    BakeStages const& GetBakeStages() const noexcept { return m_bakeStages; }
    core::Span<RuntimeZone const> Zones() const noexcept { return {m_zones.Data(), m_zones.Size()}; }

    // The first zone whose box holds the point, bounds included; -1 for none.
    int FindZoneContaining(core::Float3 point) const;

private:
    int AddToCrowd(RuntimeZone& zone, NavAgentComponent& agent, core::Float3 worldPosition);
    void BuildCrowd(RuntimeZone& zone, foundation::navigation::NavigationZoneResource& resource);
    void Register(NavAgentComponent& agent, foundation::scene::EntityHandle entity);
    void Warp(NavAgentComponent& agent, foundation::scene::EntityHandle entity);
    void BuildZones();
    void RegisterAgents();
    void RebuildReloadedZones(NavAgentComponentManager& agents);
    // Moves the entity so that its world position is `world`, through its
    // parent's inverse world matrix when it has a parent.
    void PlaceEntity(foundation::scene::EntityHandle entity, core::Float3 world);

    foundation::scene::Scene* m_scene = nullptr;
    core::UniquePtr<core::TaggedAllocator> m_allocator;
    core::Array<RuntimeZone> m_zones;
    NavigationSceneSettings m_settings;
    BakeStages m_bakeStages;
    foundation::navigation::NavigationMesh m_emptyMesh;
};

class NavigationSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    struct SceneEntry
    {
        foundation::scene::Scene* scene = nullptr;
        NavigationSceneSystem* system = nullptr;
    };

    // Debug drawing of every scene whose settings ask for it.
    void Update(float dt) override;
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;
    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;

    core::Span<SceneEntry const> Scenes() const noexcept { return {m_scenes.Data(), m_scenes.Size()}; }

private:
    core::Array<SceneEntry> m_scenes;
};

// The debug geometry of one scene into `draw`, as its settings ask.
void DrawNavigationDebug(foundation::scene::Scene& scene, NavigationSceneSystem const& system,
                         foundation::render::debug::DebugDraw& draw);
// "{state} [{target}] {speed}u/s", unknown states shown as entry 0, the
// speed truncated to tenths.
core::String AgentDebugLabel(int state, int targetState, float desiredSpeed);
// Every how many-th walkable span point gets a tick: at most 20,000.
core::usize WalkableSpanStride(core::usize count);

// The zone manager, the agent manager and the scene system, in that order.
void AddNavigationSceneManagers(foundation::scene::Scene& scene);
// "navigation": its scene managers, reflection, script facade and resources.
DomainModule const& NavigationDomain();

} // namespace engine::navigation
