#include "Engine/Spline/SplineComponents.h"
#include "Foundation/Core/Math/HalfAngle.h"

#include <cmath>
#include <xmmintrin.h>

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

// Four followers' turns at once, lane by lane FaceAlong's arithmetic in its
// order (the same bits). Lanes of a float4 are followers; `v` their world
// tangents, whose horizontal and whole squares are given.
struct Lanes3
{
    __m128 x, y, z;
};

__m128 MultiplyAdd3(Lanes3 v, float const* e, int column)
{
    // v.x * e[c] + v.y * e[c + 4] + v.z * e[c + 8], left to right.
    __m128 const sum = _mm_add_ps(_mm_mul_ps(v.x, _mm_set1_ps(e[column])), _mm_mul_ps(v.y, _mm_set1_ps(e[column + 4])));
    return _mm_add_ps(sum, _mm_mul_ps(v.z, _mm_set1_ps(e[column + 8])));
}

// core::HalfOfAngle for four lanes: both of its branches, then the one a
// lane takes (x >= 0, false for NaN).
void HalfOfAngle4(__m128 x, __m128 y, __m128 r, __m128& halfSine, __m128& halfCosine)
{
    __m128 const signBit = _mm_set1_ps(-0.0f);
    __m128 const positive = _mm_cmpge_ps(x, _mm_setzero_ps());
    __m128 const sum = _mm_add_ps(r, x);
    __m128 const difference = _mm_sub_ps(r, x);
    __m128 const chosen = _mm_or_ps(_mm_and_ps(positive, sum), _mm_andnot_ps(positive, difference));
    __m128 const inverse =
        _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), r), chosen)));
    __m128 const sineWhenPositive = _mm_mul_ps(y, inverse);
    __m128 const cosineWhenPositive = _mm_mul_ps(sum, inverse);
    __m128 const sineWhenNegative =
        _mm_or_ps(_mm_andnot_ps(signBit, _mm_mul_ps(difference, inverse)), _mm_and_ps(signBit, y));
    __m128 const cosineWhenNegative = _mm_mul_ps(_mm_andnot_ps(signBit, y), inverse);
    halfSine = _mm_or_ps(_mm_and_ps(positive, sineWhenPositive), _mm_andnot_ps(positive, sineWhenNegative));
    halfCosine = _mm_or_ps(_mm_and_ps(positive, cosineWhenPositive), _mm_andnot_ps(positive, cosineWhenNegative));
}

// FaceAlong for four lanes; the quaternions' components come back by lane.
void FaceAlong4(Lanes3 v, __m128 horizontalSquared, __m128 lengthSquared, float out[4][4])
{
    __m128 const zero = _mm_setzero_ps();
    __m128 const one = _mm_set1_ps(1.0f);
    __m128 const horizontal = _mm_sqrt_ps(horizontalSquared);
    __m128 const minusX = _mm_xor_ps(v.x, _mm_set1_ps(-0.0f));
    __m128 const minusZ = _mm_xor_ps(v.z, _mm_set1_ps(-0.0f));
    __m128 yawSine, yawCosine, pitchSine, pitchCosine;
    HalfOfAngle4(minusZ, minusX, horizontal, yawSine, yawCosine);
    HalfOfAngle4(horizontal, v.y, _mm_sqrt_ps(lengthSquared), pitchSine, pitchCosine);
    // a = {0 s, 1 s, 0 s, c} of the yaw, b = {1 s, 0 s, 0 s, c} of the pitch.
    __m128 const ax = _mm_mul_ps(zero, yawSine);
    __m128 const ay = _mm_mul_ps(one, yawSine);
    __m128 const az = _mm_mul_ps(zero, yawSine);
    __m128 const aw = yawCosine;
    __m128 const bx = _mm_mul_ps(one, pitchSine);
    __m128 const by = _mm_mul_ps(zero, pitchSine);
    __m128 const bz = _mm_mul_ps(zero, pitchSine);
    __m128 const bw = pitchCosine;
    auto const m = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    __m128 const qx =
        _mm_sub_ps(_mm_add_ps(_mm_add_ps(m(aw, bx), m(ax, bw)), m(ay, bz)), m(az, by));
    __m128 const qy =
        _mm_add_ps(_mm_add_ps(_mm_sub_ps(m(aw, by), m(ax, bz)), m(ay, bw)), m(az, bx));
    __m128 const qz =
        _mm_add_ps(_mm_sub_ps(_mm_add_ps(m(aw, bz), m(ax, by)), m(ay, bx)), m(az, bw));
    __m128 const qw =
        _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(m(aw, bw), m(ax, bx)), m(ay, by)), m(az, bz));
    // Rows x, y, z, w; transposed so that out[lane] is one quaternion.
    __m128 r0 = qx, r1 = qy, r2 = qz, r3 = qw;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(out[0], r0);
    _mm_storeu_ps(out[1], r1);
    _mm_storeu_ps(out[2], r2);
    _mm_storeu_ps(out[3], r3);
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
    m_groups.Clear();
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
            // Rounding can leave a hair outside the lap: a hair below 0 is a
            // hair below the end.
            if (follower->distance < 0.0f)
                follower->distance += length;
            if (follower->distance >= length)
                follower->distance = std::nextafter(length, 0.0f);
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
                core::u16 const group = static_cast<core::u16>(m_groups.Size());
                GroupLanes& lanes = m_groups.EmplaceBack();
                placed.curve->EvaluateWithTangentLanes(t, lanes.point, lanes.tangent);
                for (int lane = 0; lane < 4; ++lane)
                {
                    four[lane].group = group;
                    four[lane].lane = static_cast<core::u8>(lane);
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

Float3 PathFollowComponentManager::PointOf(Placement const& placed) const
{
    if (placed.group == kNoGroup)
        return placed.point;
    GroupLanes const& lanes = m_groups[placed.group];
    return {lanes.point[0][placed.lane], lanes.point[1][placed.lane], lanes.point[2][placed.lane]};
}

Float3 PathFollowComponentManager::TangentOf(Placement const& placed) const
{
    if (placed.group == kNoGroup)
        return placed.tangent;
    GroupLanes const& lanes = m_groups[placed.group];
    return {lanes.tangent[0][placed.lane], lanes.tangent[1][placed.lane], lanes.tangent[2][placed.lane]};
}

bool PathFollowComponentManager::PlaceFour(Placement const* four)
{
    for (int lane = 0; lane < 4; ++lane)
        if (!four[lane].alignToTangent || four[lane].splineEntity != four[0].splineEntity)
            return false;
    // MovesCurve for the four at once: one climb from the curve's entity.
    for (EntityHandle holder = four[0].splineEntity; !holder.IsNull(); holder = m_scene->ParentOfValid(holder))
        if (holder == four[0].entity || holder == four[1].entity || holder == four[2].entity ||
            holder == four[3].entity)
            return false;
    // None of the four holds the curve: its world matrix stays what it is
    // while they move, and one read serves them all.
    core::Float4x4 const world = m_scene->GetWorldMatrix(four[0].splineEntity);
    float const* const e = world.m;
    // A group evaluated together is read as it was stored; other fours are
    // gathered follower by follower.
    bool const grouped = four[0].group != kNoGroup && four[0].lane == 0;
    alignas(16) float gathered[2][3][4];
    float const (*tangents)[4] = gathered[0];
    float const (*points)[4] = gathered[1];
    if (grouped)
    {
        tangents = m_groups[four[0].group].tangent;
        points = m_groups[four[0].group].point;
    }
    else
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            Float3 const t = TangentOf(four[lane]);
            Float3 const p = PointOf(four[lane]);
            gathered[0][0][lane] = t.x, gathered[0][1][lane] = t.y, gathered[0][2][lane] = t.z;
            gathered[1][0][lane] = p.x, gathered[1][1][lane] = p.y, gathered[1][2][lane] = p.z;
        }
    }
    Lanes3 const tangent{_mm_load_ps(tangents[0]), _mm_load_ps(tangents[1]), _mm_load_ps(tangents[2])};
    Lanes3 const along{MultiplyAdd3(tangent, e, 0), MultiplyAdd3(tangent, e, 1), MultiplyAdd3(tangent, e, 2)};
    __m128 const horizontalSquared = _mm_add_ps(_mm_mul_ps(along.x, along.x), _mm_mul_ps(along.z, along.z));
    __m128 const lengthSquared = _mm_add_ps(horizontalSquared, _mm_mul_ps(along.y, along.y));
    // Near the vertical, or without a direction, each lane goes its own way.
    __m128 const ordinary = _mm_and_ps(_mm_cmpgt_ps(horizontalSquared, _mm_set1_ps(1e-30f)),
                                       _mm_cmpgt_ps(lengthSquared, _mm_set1_ps(core::kZeroLengthSquared)));
    if (_mm_movemask_ps(ordinary) != 0xF)
        return false;
    alignas(16) float rotations[4][4];
    FaceAlong4(along, horizontalSquared, lengthSquared, rotations);
    // core::TransformPoint's sums in its order.
    Lanes3 const point{_mm_load_ps(points[0]), _mm_load_ps(points[1]), _mm_load_ps(points[2])};
    alignas(16) float positions[3][4];
    for (int c = 0; c < 3; ++c)
        _mm_store_ps(positions[c], _mm_add_ps(MultiplyAdd3(point, e, c), _mm_set1_ps(e[12 + c])));
    for (int lane = 0; lane < 4; ++lane)
    {
        Placement const& placed = four[lane];
        core::Transform transform = m_scene->GetLocalTransform(placed.entity);
        transform.position = {positions[0][lane], positions[1][lane], positions[2][lane]};
        transform.rotation = {rotations[lane][0], rotations[lane][1], rotations[lane][2], rotations[lane][3]};
        m_scene->SetLocalTransformOfValid(placed.entity, transform);
    }
    return true;
}

void PathFollowComponentManager::PlaceFollowers()
{
    EvaluatePlacements();
    // The transforms, follower by follower: a follower may move what holds
    // the next one's spline.
    core::usize const count = m_placements.Size();
    for (core::usize i = 0; i < count; ++i)
    {
        if (i + 4 <= count && PlaceFour(&m_placements[i]))
        {
            i += 3;
            continue;
        }
        Placement const& placed = m_placements[i];
        core::Float4x4 const world = m_scene->GetWorldMatrix(placed.splineEntity);
        core::Transform transform = m_scene->GetLocalTransform(placed.entity);
        transform.position = core::TransformPoint(PointOf(placed), world);
        if (placed.alignToTangent)
        {
            // The turns depend on the direction only: no normalising first.
            Float3 const along = TransformDirection(TangentOf(placed), world);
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
        // Valid: the curve pass found it active, and placing destroys nothing.
        m_scene->SetLocalTransformOfValid(placed.entity, transform);
    }
    m_placements.Clear();
    m_groups.Clear();
}

} // namespace engine::spline
