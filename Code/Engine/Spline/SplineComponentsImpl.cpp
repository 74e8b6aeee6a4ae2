#include "Engine/Spline/SplineComponents.h"
#include "Foundation/Core/Math/HalfAngle.h"

#include <cmath>

#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Scene/Scene.h"

namespace engine::spline
{

using core::Float3;
using foundation::scene::EntityHandle;

namespace
{

Float3 TransformDirection(Float3 v, core::Float4x4 const& m)
{
    float const* const e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
            v.x * e[2] + v.y * e[6] + v.z * e[10]};
}

// Quaternion::FromAxisAngle about +Y and +X, inline: the unit axes need no
// normalising, and the products with their components are kept as that makes
// them, so that the signs of the zero components stay the same.
core::Quaternion TurnAboutY(float radians)
{
    float const half = radians * 0.5f;
    float const s = core::Sin(half);
    return {0.0f * s, 1.0f * s, 0.0f * s, core::Cos(half)};
}

core::Quaternion TurnAboutX(float radians)
{
    float const half = radians * 0.5f;
    float const s = core::Sin(half);
    return {1.0f * s, 0.0f * s, 0.0f * s, core::Cos(half)};
}

// TurnAboutY(Atan2(-v.x, -v.z)) * TurnAboutX(Atan2(v.y, |v.xz|)): -Z along
// v, +Y up, for a v off the vertical (|v.xz|^2 given, and |v|^2).
core::Quaternion FaceAlong(Float3 v, float horizontalSquared, float lengthSquared)
{
    float const horizontal = core::Sqrt(horizontalSquared);
    float yawSine, yawCosine, pitchSine, pitchCosine;
    core::HalfOfAngle(-v.z, -v.x, horizontal, yawSine, yawCosine);
    core::HalfOfAngle(horizontal, v.y, core::Sqrt(lengthSquared), pitchSine, pitchCosine);
    return core::Quaternion{0.0f * yawSine, 1.0f * yawSine, 0.0f * yawSine, yawCosine} *
           core::Quaternion{1.0f * pitchSine, 0.0f * pitchSine, 0.0f * pitchSine, pitchCosine};
}

} // namespace

void SplineComponent::SetClosed(bool closed)
{
    if (closed == curve.IsClosed())
        return;
    curve.SetClosed(closed);
    curve.RebuildArcLength();
}

void Serialize(core::ISerializer& serializer, SplineComponent& component)
{
    core::SerializeKeyed(serializer, "points", component.curve.Points());
    bool closed = component.curve.IsClosed();
    core::fields::ScalarField(serializer, "closed", closed);
    if (serializer.Mode() == core::SerializeMode::Read)
    {
        component.curve.SetClosed(closed);
        // The stored handles are kept: only the cache is rebuilt.
        component.curve.RebuildArcLength();
    }
}

void Serialize(core::ISerializer& serializer, PathFollowComponent& component)
{
    using namespace core::fields;
    serializer.Key("spline");
    foundation::scene::Serialize(serializer, component.spline);
    ScalarField(serializer, "speed", component.speed);
    ScalarField(serializer, "distance", component.distance);
    ScalarField(serializer, "playing", component.playing);
    ScalarField(serializer, "loop", component.loop);
    ScalarField(serializer, "alignToTangent", component.alignToTangent);
}

SplineComponentManager::SplineComponentManager() : SerializableComponentManager(u8"spline")
{
    RttiRegisterValue_SplineComponent();
}

void SplineComponentManager::OnComponentInitialized(SplineComponent& component, EntityHandle)
{
    core::Array<foundation::spline::SplinePoint>& points = component.curve.Points();
    if (!points.IsEmpty())
        return;
    points.PushBack(foundation::spline::SplinePoint{{-1.0f, 0.0f, 0.0f}, {}, {}, 0});
    points.PushBack(foundation::spline::SplinePoint{{1.0f, 0.0f, 0.0f}, {}, {}, 0});
    component.curve.UpdateAutoHandles();
    component.curve.RebuildArcLength();
}

PathFollowComponentManager::PathFollowComponentManager() : SerializableComponentManager(u8"path_follow")
{
    RttiRegisterValue_PathFollowComponent();
}

void PathFollowComponentManager::OnUpdate(foundation::scene::ScenePhase phase, float dt)
{
    if (static_cast<int>(phase) != 2 || m_scene == nullptr || !(dt > 0.0f))
        return;
    SplineComponentManager* splines = m_scene->GetSystem<SplineComponentManager>();
    if (splines == nullptr)
        return;
    core::Span<EntityHandle const> const owners = OwnerHandles();
    // Followers mostly share a spline: the last lookup serves the next one.
    // Nothing in this pass adds or removes splines.
    core::Guid lastId;
    EntityHandle splineEntity;
    SplineComponent const* spline = nullptr;
    m_placements.Clear();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        EntityHandle const entity = owners[i];
        PathFollowComponent* follower = GetAt(i, entity);
        if (follower == nullptr || !follower->playing || follower->spline.IsNil() ||
            !m_scene->IsEffectivelyActive(entity))
            continue;
        if (spline == nullptr || !(follower->spline.Id() == lastId))
        {
            lastId = follower->spline.Id();
            splineEntity = m_scene->FindEntity(lastId);
            spline = splines->Get(splineEntity);
        }
        if (spline == nullptr)
            continue;
        foundation::spline::SplineCurve const& curve = spline->curve;
        float const length = curve.Length();
        if (!(length > 0.0f))
            continue;

        follower->distance += follower->speed * dt;
        if (curve.IsClosed() || follower->loop)
        {
            follower->distance -= core::Floor(follower->distance / length) * length;
        }
        else if (follower->distance >= length)
        {
            follower->distance = length;
            follower->playing = false;
        }
        else if (follower->distance < 0.0f)
        {
            follower->distance = 0.0f;
            follower->playing = false;
        }

        float const t = curve.DistanceToT(follower->distance, follower->arcSample);
        Placement& placed = m_placements.EmplaceBack();
        placed.entity = entity;
        placed.splineEntity = splineEntity;
        placed.alignToTangent = follower->alignToTangent;
        placed.curve = &curve;
        placed.t = t;
        // A chunk at a time, so that the kept points stay in the first cache.
        if (m_placements.Size() == kPlacementChunk)
            PlaceFollowers();
    }
    PlaceFollowers();
}

void PathFollowComponentManager::EvaluatePlacements()
{
    // Only the curves' own points are read: placing moves no curve.
    core::usize const count = m_placements.Size();
    for (core::usize i = 0; i < count;)
    {
        Placement& placed = m_placements[i];
        if (placed.alignToTangent && i + 4 <= count)
        {
            Placement* const four = &placed;
            bool together = true;
            for (int lane = 1; lane < 4; ++lane)
                together = together && four[lane].alignToTangent && four[lane].curve == placed.curve;
            if (together)
            {
                float const t[4] = {four[0].t, four[1].t, four[2].t, four[3].t};
                Float3 points[4];
                Float3 tangents[4];
                placed.curve->EvaluateWithTangent4(t, points, tangents);
                for (int lane = 0; lane < 4; ++lane)
                {
                    four[lane].point = points[lane];
                    four[lane].tangent = tangents[lane];
                }
                i += 4;
                continue;
            }
        }
        if (placed.alignToTangent)
            placed.curve->EvaluateWithTangent(placed.t, placed.point, placed.tangent);
        else
            placed.point = placed.curve->Evaluate(placed.t);
        ++i;
    }
}

void PathFollowComponentManager::PlaceFollowers()
{
    EvaluatePlacements();
    // The transforms, follower by follower: a follower may move what holds
    // the next one's spline.
    for (Placement const& placed : m_placements)
    {
        core::Float4x4 const world = m_scene->GetWorldMatrix(placed.splineEntity);
        core::Transform transform = m_scene->GetLocalTransform(placed.entity);
        transform.position = core::TransformPoint(placed.point, world);
        if (placed.alignToTangent)
        {
            // The turns depend on the direction only: no normalising first.
            Float3 const along = TransformDirection(placed.tangent, world);
            float const horizontalSquared = along.x * along.x + along.z * along.z;
            float const lengthSquared = horizontalSquared + along.y * along.y;
            if (horizontalSquared > 1e-30f && lengthSquared > core::kZeroLengthSquared)
            {
                transform.rotation = FaceAlong(along, horizontalSquared, lengthSquared);
            }
            else if (lengthSquared > core::kZeroLengthSquared)
            {
                // Near the vertical the squares lose the yaw (and the signs
                // of zeros pick it): the angles themselves.
                Float3 const direction = core::Normalized(along);
                float const yaw = core::Atan2(-direction.x, -direction.z);
                float const pitch =
                    core::Atan2(direction.y, core::Sqrt(direction.x * direction.x + direction.z * direction.z));
                transform.rotation = TurnAboutY(yaw) * TurnAboutX(pitch);
            }
        }
        m_scene->SetLocalTransform(placed.entity, transform);
    }
    m_placements.Clear();
}

} // namespace engine::spline
