/*
 * Records what scripts ask of a navigation agent, stores and loads the zone and agent components,
 * and keeps track of agents whose component is gone. The request methods just set flags and values
 * on the component, and each one clears flags of the modes it replaces. Destroyed agents leave
 * their indices in a list that is collected through TakeReleased.
 */
#include "Engine/Navigation/NavigationComponents.h"

#include "Foundation/Core/Serialization/KeyedFields.h"

namespace engine::navigation
{

// Drops a pending stop and velocity mode, so the newer request wins. Finished turns false at once,
// so a script that polls right after the call doesn't read the result of an earlier trip.
void NavAgentComponent::navigate(float x, float y, float z)
{
    target = {x, y, z};
    hasTarget = true;
    targetRequested = true;
    stopRequested = false;
    velocityMode = false;
    finished = false;
}

// The underscores keep the parameters apart from the members; without one, stopDistance would be
// assigned to itself. Both values stay on the component, so a later plain navigate still uses
// them.
void NavAgentComponent::navigateAt(float x, float y, float z, float speed_, float stopDistance_)
{
    maxSpeed = speed_;
    stopDistance = stopDistance_;
    navigate(x, y, z);
}

void NavAgentComponent::stop()
{
    hasTarget = false;
    velocityMode = false;
    stopRequested = true;
    finished = true;
}

void NavAgentComponent::warp(float x, float y, float z)
{
    warpPosition = {x, y, z};
    hasTarget = false;
    targetRequested = false;
    stopRequested = false;
    velocityMode = false;
    warpRequested = true;
    finished = true;
}

// Steers by a horizontal velocity instead of a target. For example, move(1, 0) records {1, 0, 0}
// and is unfinished, while move(0, 0) counts as finished although velocity mode stays on.
void NavAgentComponent::move(float vx, float vz)
{
    requestedVelocity = {vx, 0.0f, vz};
    velocityMode = true;
    velocityRequested = true;
    hasTarget = false;
    targetRequested = false;
    stopRequested = false;
    finished = vx == 0.0f && vz == 0.0f;
}

void Serialize(core::ISerializer& serializer, NavMeshZoneComponent& component)
{
    using namespace core::fields;
    ObjectField(serializer, "extents", component.extents);
    ScalarField(serializer, "cellSize", component.cellSize);
    ScalarField(serializer, "cellHeight", component.cellHeight);
    ScalarField(serializer, "agentRadius", component.agentRadius);
    ScalarField(serializer, "agentHeight", component.agentHeight);
    ScalarField(serializer, "agentMaxClimb", component.agentMaxClimb);
    ScalarField(serializer, "agentMaxSlopeDegrees", component.agentMaxSlopeDegrees);
    RefField(serializer, "zone", component.zone);
    // Version 1 data has no such field, so on reading it the component keeps the value it already
    // has, 128 if newly made.
    if (serializer.Mode() == core::SerializeMode::Write ||
        serializer.Version(core::TypeOf<NavMeshZoneComponent>().id) >= 2)
        ScalarField(serializer, "maxAgents", component.maxAgents);
}

void Serialize(core::ISerializer& serializer, NavAgentComponent& component)
{
    using namespace core::fields;
    ScalarField(serializer, "radius", component.radius);
    ScalarField(serializer, "height", component.height);
    ScalarField(serializer, "maxSpeed", component.maxSpeed);
    ScalarField(serializer, "maxAcceleration", component.maxAcceleration);
    ScalarField(serializer, "moveEntity", component.moveEntity);
    ScalarField(serializer, "stopDistance", component.stopDistance);
    // Data of version 2 leaves avoidOthers as it was, which is true for a new component.
    if (serializer.Mode() == core::SerializeMode::Write ||
        serializer.Version(core::TypeOf<NavAgentComponent>().id) >= 3)
        ScalarField(serializer, "avoidOthers", component.avoidOthers);
}

void BindComponentResources(NavMeshZoneComponent& component, foundation::resource::ResourceManager& manager)
{
    component.zone.Bind(manager);
}

NavMeshZoneComponentManager::NavMeshZoneComponentManager() : SerializableComponentManager(u8"navigation.Zone")
{
    RttiRegisterValue_NavMeshZoneComponent();
}

void NavMeshZoneComponentManager::ResolveResources(foundation::resource::ResourceManager& manager)
{
    core::Span<foundation::scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (NavMeshZoneComponent* component = GetAt(i, owners[i]))
            component->zone.Bind(manager);
}

// Adds the GUID of each zone reference that is set but not yet bound. The scan covers entries that
// were in the list before the call too, so two zones naming the same mesh add it once.
void NavMeshZoneComponentManager::CollectUnboundReferences(core::Array<core::Guid>& out)
{
    core::Span<foundation::scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        NavMeshZoneComponent* component = GetAt(i, owners[i]);
        if (component == nullptr || component->zone.GetGuid().IsNil() || component->zone.IsBound())
            continue;
        bool known = false;
        for (core::Guid const& id : out)
            known = known || id == component->zone.GetGuid();
        if (!known)
            out.PushBack(component->zone.GetGuid());
    }
}

NavAgentComponentManager::NavAgentComponentManager() : SerializableComponentManager(u8"navigation.Agent")
{
    RttiRegisterValue_NavAgentComponent();
}

core::Array<NavAgentComponentManager::ReleasedAgent> NavAgentComponentManager::TakeReleased()
{
    core::Array<ReleasedAgent> taken = static_cast<core::Array<ReleasedAgent>&&>(m_released);
    // Assigning a fresh array makes sure the list is empty after the move, so no agent is handed
    // out twice.
    m_released = core::Array<ReleasedAgent>();
    return taken;
}

void NavAgentComponentManager::OnComponentDestroyed(NavAgentComponent& component, foundation::scene::EntityHandle)
{
    // An index of -1 means the component has no agent to give back. The pair is copied because the
    // component won't be there when the list is taken.
    if (component.agentIndex >= 0)
        m_released.PushBack({component.zoneIndex, component.agentIndex});
}

} // namespace engine::navigation
