/*
 * Turns a scene's navigation zones into crowds and steers its agents through them. At scene start
 * every zone component with a valid navmesh becomes a RuntimeZone, then agents join the first zone
 * whose box holds them. An update removes released agents, rebuilds crowds whose navmesh was
 * replaced, sends pending agent requests, steps the crowds and copies the results back to
 * components and entities. Crowds work in their zone's unscaled frame, so positions and velocities
 * pass through worldToZone going in and zoneToWorld coming out. Agents refer to zones by index
 * into m_zones, so its order must hold until the scene stops.
 */
#include "Engine/Navigation/NavigationSubsystem.h"

#include "Engine/Navigation/ComponentWalk.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/MemoryTag.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::navigation
{

namespace fnav = foundation::navigation;
using foundation::scene::EntityHandle;

namespace
{

// Multiplies by the upper 3x3 part only and leaves out the translation in e[12] to e[14], as suits
// velocities. With an unrotated frame placed at (10, 0, 0), the velocity (1, 0, 0) stays (1, 0,
// 0), where TransformPoint would give (11, 0, 0).
core::Float3 RotateVector(core::Float3 v, core::Float4x4 const& m)
{
    float const* const e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
            v.x * e[2] + v.y * e[6] + v.z * e[10]};
}

using detail::UnscaledFrame;
// May be null; callers test for that and for IsValid() before they touch the mesh.
fnav::NavigationZoneResource* ResolveZone(NavMeshZoneComponent const& component)
{
    return component.zone.Get();
}

fnav::NavigationAgentParams ParamsOf(NavAgentComponent const& agent)
{
    fnav::NavigationAgentParams params;
    params.radius = agent.radius;
    params.height = agent.height;
    params.maxSpeed = agent.maxSpeed;
    params.maxAcceleration = agent.maxAcceleration;
    params.avoidOthers = agent.avoidOthers;
    return params;
}

// NaN counts as changed.
bool Differs(float a, float b)
{
    // An agent whose maxSpeed is NaN has its parameters sent again on each update, because the
    // applied copy is NaN too.
    return !(a == b);
}

using detail::ForEachComponent;
constexpr char8_t const* kCategory = u8"Navigation";

} // namespace

NavigationSceneSystem::NavigationSceneSystem() : m_emptyMesh(core::DefaultAllocator())
{
    RttiRegisterValue_NavigationSceneSettings();
}

NavigationSceneSystem::~NavigationSceneSystem()
{
    m_bakeStages = BakeStages{};
    // Members are destroyed in reverse order of declaration, so m_emptyMesh would go before
    // m_zones. Emptying the array here lets the crowds and queries go while the meshes and the
    // allocator they were built with still exist.
    m_zones = core::Array<RuntimeZone>();
}

void NavigationSceneSystem::OnSceneCreate(foundation::scene::Scene& scene)
{
    m_scene = &scene;
    core::MemoryTag const tag = core::RegisterMemoryTag("Navigation");
    // Old zones were built with the old allocator, so they have to go before m_allocator is
    // replaced on the next line.
    m_zones = core::Array<RuntimeZone>();
    m_allocator = core::MakeUnique<core::TaggedAllocator>(core::DefaultAllocator(), scene.Allocator(), tag);
}

core::TypeInfo const* NavigationSceneSystem::SettingsType() const
{
    return &core::TypeOf<NavigationSceneSettings>();
}

void NavigationSceneSystem::SerializeSettings(core::ISerializer& serializer)
{
    using core::fields::ScalarField;
    // The strings are the keys the values are stored under, so renaming one cuts the tie to data
    // already written.
    ScalarField(serializer, "debugDraw", m_settings.debugDraw);
    ScalarField(serializer, "debugDrawPaths", m_settings.debugDrawPaths);
    ScalarField(serializer, "debugDrawBakeStages", m_settings.debugDrawBakeStages);
}

void NavigationSceneSystem::SetBakeStages(EntityHandle zone, core::Array<core::Float3> contourLines,
                                          core::Array<core::Float3> walkableSpans)
{
    // Only one zone's stages are kept: a new call replaces the previous ones whole. The points are
    // in the zone's unscaled frame, and contourLines holds two points per line. The casts to
    // rvalue references move the arrays instead of copying them.
    m_bakeStages.zoneEntity = zone;
    m_bakeStages.contourLines = static_cast<core::Array<core::Float3>&&>(contourLines);
    m_bakeStages.walkableSpans = static_cast<core::Array<core::Float3>&&>(walkableSpans);
}

// The box lies along the world axes, whatever the zone's rotation, and extents are half sizes:
// center.y 2 with extents.y 3 covers heights from -1 to 5. Where zones overlap, the lowest index
// wins. A NaN coordinate fails the comparisons and gives -1.
int NavigationSceneSystem::FindZoneContaining(core::Float3 point) const
{
    for (core::usize i = 0; i < m_zones.Size(); ++i)
    {
        RuntimeZone const& zone = m_zones[i];
        if (std::fabs(point.x - zone.center.x) <= zone.extents.x &&
            std::fabs(point.y - zone.center.y) <= zone.extents.y &&
            std::fabs(point.z - zone.center.z) <= zone.extents.z)
            return static_cast<int>(i);
    }
    return -1;
}

// Records the parameters as applied, so the next update sees no difference and does not send them
// again. The result is the agent's index in this zone's crowd, negative when the crowd takes no
// more.
int NavigationSceneSystem::AddToCrowd(RuntimeZone& zone, NavAgentComponent& agent, core::Float3 worldPosition)
{
    agent.appliedMaxSpeed = agent.maxSpeed;
    agent.appliedMaxAcceleration = agent.maxAcceleration;
    agent.appliedAvoidOthers = agent.avoidOthers;
    return zone.crowd.AddAgent(core::TransformPoint(worldPosition, zone.worldToZone), ParamsOf(agent));
}

// Serves both the first build and a reload. Replacing the crowd drops its agents, so indices from
// the old one mean nothing afterwards and the caller must add the agents again.
void NavigationSceneSystem::BuildCrowd(RuntimeZone& zone, fnav::NavigationZoneResource& resource)
{
    zone.resource = core::RefPtr<fnav::NavigationZoneResource>(&resource);
    float const bakedRadius = resource.mesh.BakedAgentRadius();
    float const maxRadius = bakedRadius > 0.0f ? bakedRadius : fnav::kDefaultMaxAgentRadius;
    // Stands when the component is gone or its maxAgents is below 1: a maxAgents of 0 gives 128,
    // while 1 gives a crowd of one.
    int size = 128;
    if (auto* zones = m_scene->GetSystem<NavMeshZoneComponentManager>())
        if (NavMeshZoneComponent const* component = zones->Get(zone.entity); component != nullptr && component->maxAgents >= 1)
            size = component->maxAgents;
    // The crowd refuses the size and stays invalid; its agents then say only
    // that it is full.
    if (size > fnav::kMaxCrowdAgents)
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"navigation zone '{}' of scene '{}' asks for {} agents, more than the {} a crowd holds; agents in "
                   u8"it will not move",
                   m_scene->GetEntityName(zone.entity), m_scene->Name(), size, fnav::kMaxCrowdAgents);
    // The query goes first: it points into the crowd's mesh as well.
    zone.query = fnav::NavigationMeshQuery(*m_allocator, resource.mesh);
    zone.crowd = fnav::NavigationCrowd(*m_allocator, resource.mesh, size, maxRadius);
}

void NavigationSceneSystem::BuildZones()
{
    auto* zones = m_scene->GetSystem<NavMeshZoneComponentManager>();
    if (zones == nullptr)
        return;
    ForEachComponent(*zones, [&](NavMeshZoneComponent& component, EntityHandle entity)
    {
        fnav::NavigationZoneResource* resource = ResolveZone(component);
        if (resource == nullptr || !resource->IsValid())
        {
            core::Logf(core::LogLevel::Warning, kCategory,
                       u8"navigation zone '{}' has no usable navmesh (no asset, not baked, or it did not load); agents "
                       u8"in it will not move",
                       m_scene->GetEntityName(entity));
            // A rejected zone takes no slot in m_zones, so indices count usable zones only. Of
            // three zones with the second unbaked, the components get 0, -1 and 1.
            component.zoneIndex = -1;
            return;
        }
        // The crowd and the query need some mesh to be constructed with, so they start on the
        // empty one until BuildCrowd gives them the real one.
        RuntimeZone zone(*m_allocator, m_emptyMesh);
        // Frame, center and extents are read once, here. Moving the zone entity later does not
        // move its RuntimeZone, not even when the navmesh is reloaded.
        zone.zoneToWorld = UnscaledFrame(m_scene->GetWorldMatrix(entity));
        zone.worldToZone = core::Inverse(zone.zoneToWorld);
        zone.center = m_scene->GetWorldPosition(entity);
        zone.extents = component.extents;
        // Must be set before BuildCrowd, which finds the component's maxAgents through it.
        zone.entity = entity;
        BuildCrowd(zone, *resource);
        // The size before the push is the index the zone is about to get.
        component.zoneIndex = static_cast<core::i32>(m_zones.Size());
        m_zones.PushBack(static_cast<RuntimeZone&&>(zone));
    });
}

void NavigationSceneSystem::RegisterAgents()
{
    auto* agents = m_scene->GetSystem<NavAgentComponentManager>();
    if (agents == nullptr)
        return;
    ForEachComponent(*agents, [&](NavAgentComponent& agent, EntityHandle entity) { Register(agent, entity); });
}

void NavigationSceneSystem::Register(NavAgentComponent& agent, EntityHandle entity)
{
    // Set before anything can fail, so an agent that finds no zone or no room is warned about once
    // and not tried again on every update. A warp or a reload of its zone's navmesh can still
    // bring it in.
    agent.registered = true;
    core::Float3 const p = m_scene->GetWorldPosition(entity);
    agent.zoneIndex = FindZoneContaining(p);
    agent.agentIndex = -1;
    if (agent.zoneIndex < 0)
    {
        core::Logf(core::LogLevel::Warning, kCategory, u8"agent '{}' at ({}, {}, {}) is in no navigation zone; it will not move",
                   m_scene->GetEntityName(entity), p.x, p.y, p.z);
        return;
    }
    RuntimeZone& zone = m_zones[static_cast<core::usize>(agent.zoneIndex)];
    agent.agentIndex = AddToCrowd(zone, agent, p);
    if (agent.agentIndex < 0)
    {
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"agent '{}' at ({}, {}, {}): the zone's crowd is full; it will not move",
                   m_scene->GetEntityName(entity), p.x, p.y, p.z);
        return;
    }
    // Here the agent did get an index, yet state 0 shows that the crowd has no mesh under it. It
    // keeps its place in the crowd, and later updates go on handling it.
    if (zone.crowd.AgentState(agent.agentIndex).state == 0)
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"agent '{}' at ({}, {}, {}) found no navmesh where it stands; it will not move (is it on baked "
                   u8"ground, and was the zone baked?)",
                   m_scene->GetEntityName(entity), p.x, p.y, p.z);
}

// A parent at (10, 0, 0) with scale 0.01 and no rotation turns the world point (11, 0, 0) into the
// local position (100, 0, 0).
void NavigationSceneSystem::PlaceEntity(EntityHandle entity, core::Float3 world)
{
    EntityHandle const parent = m_scene->GetParent(entity);
    core::Float3 local = world;
    // Agents under a parent: the point goes into the parent's space, at any
    // scale (a parent kept in centimetres is far from singular).
    if (!parent.IsNull())
        local = core::TransformPoint(world, core::InverseAtAnyScale(m_scene->ComposeWorldMatrix(parent)));
    m_scene->SetLocalPosition(entity, local);
}

// Takes the agent out of its crowd and adds it anew at the warp position, even when both lie in
// the same zone. The entity moves in any case; without a zone it simply stands at the requested
// point.
void NavigationSceneSystem::Warp(NavAgentComponent& agent, EntityHandle entity)
{
    agent.warpRequested = false;
    if (agent.zoneIndex >= 0 && agent.agentIndex >= 0 && static_cast<core::usize>(agent.zoneIndex) < m_zones.Size())
        m_zones[static_cast<core::usize>(agent.zoneIndex)].crowd.RemoveAgent(agent.agentIndex);
    // The old index is dead after the removal. If no zone is found below, -1 keeps the rest of the
    // update away from the crowds.
    agent.agentIndex = -1;
    agent.zoneIndex = FindZoneContaining(agent.warpPosition);
    PlaceEntity(entity, agent.warpPosition);
    if (agent.zoneIndex < 0)
    {
        core::Logf(core::LogLevel::Warning, kCategory,
                   u8"agent '{}' warped to ({}, {}, {}), in no navigation zone; it will not move",
                   m_scene->GetEntityName(entity), agent.warpPosition.x, agent.warpPosition.y, agent.warpPosition.z);
        return;
    }
    RuntimeZone& zone = m_zones[static_cast<core::usize>(agent.zoneIndex)];
    agent.agentIndex = AddToCrowd(zone, agent, agent.warpPosition);
    if (agent.agentIndex < 0)
        return;
    // Placed a second time because the crowd's own position for the agent may differ from the
    // requested one.
    PlaceEntity(entity, core::TransformPoint(zone.crowd.AgentPosition(agent.agentIndex), zone.zoneToWorld));
}

// A reload shows as a component whose resource pointer differs from the one its crowd was built
// from. The zone keeps its index, so agents' zoneIndex values stay valid. Zones that were unusable
// at scene start have no entry here and are not picked up.
void NavigationSceneSystem::RebuildReloadedZones(NavAgentComponentManager& agents)
{
    auto* zones = m_scene->GetSystem<NavMeshZoneComponentManager>();
    if (zones == nullptr)
        return;
    for (core::usize i = 0; i < m_zones.Size(); ++i)
    {
        RuntimeZone& zone = m_zones[i];
        NavMeshZoneComponent const* component = zones->Get(zone.entity);
        if (component == nullptr)
            continue;
        fnav::NavigationZoneResource* resource = ResolveZone(*component);
        // While the new resource is absent or invalid, the zone goes on with its present crowd.
        if (resource == nullptr || resource == zone.resource.Get() || !resource->IsValid())
            continue;
        BuildCrowd(zone, *resource);
        ForEachComponent(agents, [&](NavAgentComponent& agent, EntityHandle entity)
        {
            // Selects by zone alone, so agents that found the old crowd full get another try.
            if (agent.zoneIndex != static_cast<core::i32>(i))
                return;
            agent.agentIndex = AddToCrowd(zone, agent, m_scene->GetWorldPosition(entity));
            // The new crowd knows no targets or velocities. Raising the flags makes the agent pass
            // later in this update send them again, except for targets already reached.
            agent.targetRequested = agent.hasTarget && !agent.finished;
            agent.velocityRequested = agent.velocityMode;
        });
    }
}

void NavigationSceneSystem::OnSceneStarted()
{
    if (m_scene == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Navigation.Build");
    // Zones come first: registering an agent looks its zone up in m_zones.
    BuildZones();
    RegisterAgents();
}

void NavigationSceneSystem::OnSceneStopped()
{
    m_zones.Clear();
    if (m_scene == nullptr)
        return;
    if (auto* agents = m_scene->GetSystem<NavAgentComponentManager>())
    {
        (void)agents->TakeReleased();
        // The crowds are gone, so each index into them is reset. With registered false, the agent
        // can be registered again after a restart.
        ForEachComponent(*agents, [](NavAgentComponent& agent, EntityHandle)
        {
            agent.agentIndex = -1;
            agent.zoneIndex = -1;
            agent.registered = false;
            agent.hasTarget = false;
            agent.finished = true;
        });
    }
    if (auto* zones = m_scene->GetSystem<NavMeshZoneComponentManager>())
        ForEachComponent(*zones, [](NavMeshZoneComponent& zone, EntityHandle) { zone.zoneIndex = -1; });
}

void NavigationSceneSystem::OnUpdate(foundation::scene::ScenePhase phase, float dt)
{
    if (static_cast<int>(phase) != 2 || m_scene == nullptr || m_zones.IsEmpty())
        return;
    auto* agents = m_scene->GetSystem<NavAgentComponentManager>();
    if (agents == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Navigation.Update");

    // Has to run before the reload check: a released index belongs to the crowd as it was, and in
    // a rebuilt crowd the same number could be another agent.
    for (NavAgentComponentManager::ReleasedAgent const& released : agents->TakeReleased())
        if (released.zoneIndex >= 0 && static_cast<core::usize>(released.zoneIndex) < m_zones.Size())
            m_zones[static_cast<core::usize>(released.zoneIndex)].crowd.RemoveAgent(released.agentIndex);

    RebuildReloadedZones(*agents);

    ForEachComponent(*agents, [&](NavAgentComponent& agent, EntityHandle entity)
    {
        // Catches agents that were added after the scene started.
        if (!agent.registered)
            Register(agent, entity);
        // Comes before the index check, so that a warp can bring in an agent that so far stood
        // outside every zone.
        if (agent.warpRequested)
            Warp(agent, entity);
        if (agent.zoneIndex < 0 || agent.agentIndex < 0)
            return;
        RuntimeZone& zone = m_zones[static_cast<core::usize>(agent.zoneIndex)];
        if (Differs(agent.maxSpeed, agent.appliedMaxSpeed) ||
            Differs(agent.maxAcceleration, agent.appliedMaxAcceleration) ||
            agent.avoidOthers != agent.appliedAvoidOthers)
        {
            zone.crowd.SetAgentParams(agent.agentIndex, ParamsOf(agent));
            agent.appliedMaxSpeed = agent.maxSpeed;
            agent.appliedMaxAcceleration = agent.maxAcceleration;
            agent.appliedAvoidOthers = agent.avoidOthers;
        }
        // Requests are sent once and their flags cleared. The order decides when several are
        // pending: a stop follows a new target, and a velocity follows both.
        if (agent.targetRequested)
        {
            zone.crowd.SetTarget(agent.agentIndex, core::TransformPoint(agent.target, zone.worldToZone));
            agent.targetRequested = false;
        }
        if (agent.stopRequested)
        {
            zone.crowd.ClearTarget(agent.agentIndex);
            agent.stopRequested = false;
        }
        if (agent.velocityRequested)
        {
            zone.crowd.SetVelocity(agent.agentIndex, RotateVector(agent.requestedVelocity, zone.worldToZone));
            agent.velocityRequested = false;
        }
    });

    {
        foundation::profiler::ScopedProfile crowdScope("Navigation.Crowd");
        // Steps the crowds only after all agents have handed in their requests, and before any
        // result is read.
        for (RuntimeZone& zone : m_zones)
            zone.crowd.Update(dt);
    }

    ForEachComponent(*agents, [&](NavAgentComponent& agent, EntityHandle entity)
    {
        if (agent.zoneIndex < 0 || agent.agentIndex < 0)
            return;
        RuntimeZone& zone = m_zones[static_cast<core::usize>(agent.zoneIndex)];
        core::Float3 const p = core::TransformPoint(zone.crowd.AgentPosition(agent.agentIndex), zone.zoneToWorld);
        agent.agentVelocity = RotateVector(zone.crowd.AgentVelocity(agent.agentIndex), zone.zoneToWorld);
        fnav::NavigationAgentState const state = zone.crowd.AgentState(agent.agentIndex);
        agent.currentState = state.state;
        agent.currentTargetState = state.targetState;
        agent.currentDesiredSpeed = state.desiredSpeed;
        agent.cornerCount = state.cornerCount;
        // An agent with neither a target nor velocity mode leaves its entity's transform alone,
        // even if the crowd has shifted it.
        if (agent.moveEntity && (agent.hasTarget || agent.velocityMode))
            PlaceEntity(entity, p);
        if (agent.hasTarget)
        {
            // Arrival is measured in the horizontal plane, in a straight line and not along the
            // path. With radius 0.5 and stopDistance 1 the reach is 1.6: an agent at the origin
            // has finished with a target at (0.9, 5, 1.2), as d is 1.5 and the height is ignored.
            float const reach = agent.radius + 0.1f + agent.stopDistance;
            float const d = std::hypot(p.x - agent.target.x, p.z - agent.target.z);
            agent.remainingDistance = d;
            bool const wasFinished = agent.finished;
            agent.finished = reach > d;
            // Only on the update of arrival, and only with a stop distance, is the crowd's target
            // cleared. With stopDistance 0 the crowd keeps the target. hasTarget stays true in
            // both cases, so the distance is still updated.
            if (!wasFinished && agent.stopDistance > 0.0f && reach > d)
                zone.crowd.ClearTarget(agent.agentIndex);
        }
    });
}

} // namespace engine::navigation
