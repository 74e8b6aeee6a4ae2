#pragma once
// The navigation components of a scene: the zone box that names a baked
// navigation mesh ("navigation.Zone") and the agent that its crowd steers
// ("navigation.Agent"), with their managers and reflection. Agent methods
// only record requests; the navigation scene system carries them out.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Navigation/Resource/NavigationZone.h"
#include "Foundation/Scene/ComponentManager.h"

namespace foundation::core
{
class ISerializer;
}

namespace engine::navigation
{

namespace core = foundation::core;

struct NavMeshZoneComponent
{
    core::Float3 extents{20.0f, 10.0f, 20.0f};
    // Bake settings, unused at run time: the blob carries what it needs.
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    float agentRadius = 0.6f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.9f;
    float agentMaxSlopeDegrees = 45.0f;
    foundation::resource::Ref<foundation::navigation::NavigationZoneResource> zone;
    // Below 1 counts as 128.
    core::i32 maxAgents = 128;

    // Run time, not stored.
    core::i32 zoneIndex = -1;
};

struct NavAgentComponent
{
    float radius = 0.6f;
    float height = 2.0f;
    float maxSpeed = 3.5f;
    float maxAcceleration = 8.0f;
    float stopDistance = 0.0f;
    bool moveEntity = true;
    bool avoidOthers = true;

    // Run time, owned by the scene system; never stored.
    core::i32 agentIndex = -1;
    bool registered = false;
    core::i32 zoneIndex = -1;
    core::Float3 target;
    bool hasTarget = false;
    bool targetRequested = false;
    bool stopRequested = false;
    bool warpRequested = false;
    bool velocityMode = false;
    bool velocityRequested = false;
    core::Float3 requestedVelocity;
    core::Float3 warpPosition;
    bool finished = true;
    float remainingDistance = 0.0f;
    core::Float3 agentVelocity;
    float appliedMaxSpeed = -1.0f;
    float appliedMaxAcceleration = -1.0f;
    bool appliedAvoidOthers = true;
    core::u8 currentState = 0;
    core::u8 currentTargetState = 0;
    float currentDesiredSpeed = 0.0f;
    core::i32 cornerCount = 0;

    void navigate(float x, float y, float z);
    void navigateAt(float x, float y, float z, float speed, float stopDistance);
    void setSpeed(float speed) { maxSpeed = speed; }
    void setStopDistance(float distance) { stopDistance = distance; }
    float speed() const { return maxSpeed; }
    int state() const { return currentState; }
    int targetState() const { return currentTargetState; }
    float desiredSpeed() const { return currentDesiredSpeed; }
    int corners() const { return cornerCount; }
    void stop();
    void warp(float x, float y, float z);
    void move(float vx, float vz);
    bool finishedNav() const { return finished; }
    float remaining() const { return remainingDistance; }
    float velocityX() const { return agentVelocity.x; }
    float velocityY() const { return agentVelocity.y; }
    float velocityZ() const { return agentVelocity.z; }
};

// The scene's navigation switches (settings id "navigation").
struct NavigationSceneSettings
{
    bool debugDraw = false;
    bool debugDrawPaths = false;
    bool debugDrawBakeStages = false;
};

// "extents", the six bake settings, "zone", then "maxAgents" (read from
// version 2 on).
void Serialize(core::ISerializer& serializer, NavMeshZoneComponent& component);
// "radius", "height", "maxSpeed", "maxAcceleration", "moveEntity",
// "stopDistance", then "avoidOthers" (read from version 3 on).
void Serialize(core::ISerializer& serializer, NavAgentComponent& component);
void BindComponentResources(NavMeshZoneComponent& component, foundation::resource::ResourceManager& manager);

class NavMeshZoneComponentManager final
    : public foundation::scene::SerializableComponentManager<NavMeshZoneComponent>
{
public:
    NavMeshZoneComponentManager();

    // Both skip components marked leaving.
    void ResolveResources(foundation::resource::ResourceManager& manager) override;
    void CollectUnboundReferences(core::Array<core::Guid>& out) override;
};

class NavAgentComponentManager final : public foundation::scene::SerializableComponentManager<NavAgentComponent>
{
public:
    struct ReleasedAgent
    {
        core::i32 zoneIndex = -1;
        core::i32 agentIndex = -1;
    };

    NavAgentComponentManager();

    // Hands the list over; the manager's is empty afterwards.
    core::Array<ReleasedAgent> TakeReleased();

protected:
    void OnComponentDestroyed(NavAgentComponent& component, foundation::scene::EntityHandle entity) override;

private:
    core::Array<ReleasedAgent> m_released;
};

// The three reflected types in "rtti::engine::navigation"; each builds its
// description once.
void RttiRegisterValue_NavMeshZoneComponent();
void RttiRegisterValue_NavAgentComponent();
void RttiRegisterValue_NavigationSceneSettings();
// Once per process: the zone, agent and settings descriptions in that order.
void RegisterNavigationComponentReflection();
// The agent as a script root type "NavAgentComponent" with its 20 methods.
void RegisterNavigationScriptFacade();

} // namespace engine::navigation
