#pragma once
// Curves in scenes: the spline component gives an entity a curve in its local
// space ("spline"), the path follower moves its own entity along another
// entity's curve at a set speed ("path_follow").
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Spline/SplineCurve.h"

namespace foundation::core
{
class ISerializer;
}

namespace engine::spline
{

namespace core = foundation::core;

struct SplineComponent
{
    foundation::spline::SplineCurve curve;

    bool IsClosed() const { return curve.IsClosed(); }
    // A new value rebuilds the arc-length table; the handles stay.
    void SetClosed(bool closed);
    core::u32 PointCount() const { return static_cast<core::u32>(curve.Points().Size()); }
};

struct PathFollowComponent
{
    foundation::scene::EntityRef spline;
    // Arc length per second; negative travels backwards.
    float speed = 1.0f;
    // Running state, stored so that a saved scene resumes.
    float distance = 0.0f;
    // Cleared when an open, non-looping path ends.
    bool playing = true;
    // Wrap at the ends of an open curve; a closed one always wraps.
    bool loop = true;
    // Turn the entity's -Z along the curve, +Y up.
    bool alignToTangent = true;
    // Not stored: where the last update found the follower in the curve's
    // arc-length table, where the next one looks first.
    core::u32 arcSample = 0;
};

// "points" (the knots as an array of point records), then "closed"; reading
// rebuilds the arc-length table from the stored handles.
void Serialize(core::ISerializer& serializer, SplineComponent& component);
// "spline" (the GUID), "speed", "distance", "playing", "loop",
// "alignToTangent".
void Serialize(core::ISerializer& serializer, PathFollowComponent& component);

class SplineComponentManager final : public foundation::scene::SerializableComponentManager<SplineComponent>
{
public:
    SplineComponentManager();

protected:
    // A component still without knots gets (-1, 0, 0) and (1, 0, 0) with
    // automatic handles.
    void OnComponentInitialized(SplineComponent& component, foundation::scene::EntityHandle entity) override;
};

class PathFollowComponentManager final
    : public foundation::scene::SerializableComponentManager<PathFollowComponent>
{
public:
    PathFollowComponentManager();

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    // Moves the followers in phase 2.
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    bool IsSimulationOnly() const override { return true; }

private:
    // Where the curve pass put a follower, for the transform pass after it:
    // the curve lookups of a chunk of followers run in one tight loop first.
    struct Placement
    {
        foundation::scene::EntityHandle entity;
        foundation::scene::EntityHandle splineEntity;
        foundation::spline::SplineCurve const* curve = nullptr;
        float t = 0.0f;
        // Kept here when evaluated alone; a group's are in m_groups.
        core::Float3 point;
        core::Float3 tangent;
        bool alignToTangent = false;
        core::u8 lane = 0;
        core::u16 group = kNoGroup;
    };
    // Four placements evaluated together, by coordinate and lane: the
    // transform pass reads them as lanes again.
    struct GroupLanes
    {
        alignas(16) float point[3][4];
        alignas(16) float tangent[3][4];
    };
    static constexpr core::u16 kNoGroup = 0xffff;

    static constexpr core::usize kPlacementChunk = 256;
    // The kept placements' points and tangents, four followers on one curve
    // at a time.
    void EvaluatePlacements();
    // Writes the kept placements to the followers' transforms and clears them.
    void PlaceFollowers();
    // Four aligned placements on one curve whose entity none of them holds,
    // placed together; false, placing nothing, when they are not.
    bool PlaceFour(Placement const* four);
    // Where the curve pass put a placement: its own fields, or its group's lane.
    core::Float3 PointOf(Placement const& placed) const;
    core::Float3 TangentOf(Placement const& placed) const;

    foundation::scene::Scene* m_scene = nullptr;
    core::Array<Placement> m_placements;
    core::Array<GroupLanes> m_groups;
};

// The reflected types of "rtti::engine::spline"; each builds its record once.
void RttiRegisterValue_SplineComponent();
void RttiRegisterValue_PathFollowComponent();
// Once per process: the spline, then the path-follow record.
void RegisterSplineComponentReflection();

} // namespace engine::spline
