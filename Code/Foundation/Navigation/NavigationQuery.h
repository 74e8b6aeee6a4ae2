#pragma once
// Nearest points and paths on a loaded navigation mesh, and a crowd of agents
// moving over it. Positions are in the mesh's own frame (the zone's).
#include "Foundation/Navigation/NavigationMesh.h"

namespace foundation::navigation
{

// Half extents of the box in which a point is snapped to the nearest polygon.
inline constexpr core::Float3 kQueryHalfExtents{2.0f, 4.0f, 2.0f};
inline constexpr int kMaxQueryNodes = 2048;
inline constexpr int kMaxPathPolys = 256;
inline constexpr f32 kDefaultMaxAgentRadius = 0.6f;
// Agents wider than this many maximum radii are refused.
inline constexpr f32 kMaxAgentRadiusFactor = 16.0f;
// Detour's proximity grid holds four entries an agent and links them by
// 16-bit indices, 0xffff ending a list: larger crowds are refused.
inline constexpr int kMaxCrowdAgents = 16383;

struct NavigationPath
{
    core::Array<core::Float3> pathPoints;
    // The path ends in the target's own polygon.
    bool complete = false;
};

// Move-only; the mesh must outlive it.
class NavigationMeshQuery
{
public:
    NavigationMeshQuery(core::IAllocator& allocator, NavigationMesh const& mesh);
    ~NavigationMeshQuery();
    NavigationMeshQuery(NavigationMeshQuery&& other) noexcept;
    NavigationMeshQuery& operator=(NavigationMeshQuery&& other) noexcept;
    NavigationMeshQuery(NavigationMeshQuery const&) = delete;
    NavigationMeshQuery& operator=(NavigationMeshQuery const&) = delete;

    bool IsValid() const noexcept;
    bool FindNearestPoint(core::Float3 point, core::Float3& out) const;
    ErrorCode FindPath(core::Float3 start, core::Float3 end, NavigationPath& path) const;

    struct Impl;

private:
    core::IAllocator* m_allocator;
    Impl* m_impl;
};

struct NavigationAgentParams
{
    f32 radius = 0.5f;
    f32 height = 2.0f;
    f32 maxSpeed = 3.5f;
    f32 maxAcceleration = 8.0f;
    // Off: the agent follows its path but pushes straight through others.
    bool avoidOthers = true;
};

struct NavigationAgentState
{
    bool valid = false;
    // 0 invalid, 1 walking, 2 off-mesh.
    u8 state = 0;
    // 0 none, 1 requesting, 2 valid, 3 velocity, 4 failed.
    u8 targetState = 0;
    f32 desiredSpeed = 0.0f;
    i32 cornerCount = 0;
};

// Move-only; the mesh must outlive it. Agent indices are slots that a later
// AddAgent may hand out again.
class NavigationCrowd
{
public:
    NavigationCrowd(core::IAllocator& allocator, NavigationMesh const& mesh, int maxAgents, float maxAgentRadius);
    ~NavigationCrowd();
    NavigationCrowd(NavigationCrowd&& other) noexcept;
    NavigationCrowd& operator=(NavigationCrowd&& other) noexcept;
    NavigationCrowd(NavigationCrowd const&) = delete;
    NavigationCrowd& operator=(NavigationCrowd const&) = delete;

    bool IsValid() const noexcept;
    // -1 when the crowd is full or invalid, a value is not finite or the
    // radius is past kMaxAgentRadiusFactor maximum radii.
    int AddAgent(core::Float3 position, NavigationAgentParams const& params);
    NavigationAgentState AgentState(int index) const;
    // Keeps the agent's separation weight, avoidance type and filter; keeps
    // everything for values AddAgent would refuse.
    void SetAgentParams(int index, NavigationAgentParams const& params);
    void RemoveAgent(int index);
    bool SetTarget(int index, core::Float3 target);
    bool SetVelocity(int index, core::Float3 velocity);
    void ClearTarget(int index);
    void Update(float dt);
    core::Float3 AgentPosition(int index) const;
    core::Float3 AgentVelocity(int index) const;
    bool IsAgentValid(int index) const;
    // The Detour crowd; null while invalid.
    void* NativeHandle() const noexcept;

    struct Impl;

private:
    core::IAllocator* m_allocator;
    Impl* m_impl;
};

} // namespace foundation::navigation
