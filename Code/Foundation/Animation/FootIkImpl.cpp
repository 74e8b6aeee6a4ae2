/*
 * Moves feet onto probed ground in three stages. SolveFootIk first checks all the input and
 * records where the animation put each foot, then advances the smoothed offsets in the caller's
 * state, and last lowers the pelvis and solves each leg with the two-bone solver. The stages must
 * keep this order: the targets come from the pose before the pelvis moves, and the leg solves read
 * the cache rebuilt after it.
 */
#include "Foundation/Animation/FootIk.h"

namespace foundation::animation
{

namespace
{

bool InPose(Skeleton const& skeleton, Span<Transform> pose, int bone)
{
    return bone >= 0 && bone < skeleton.BoneCount() && usize(bone) < pose.Size();
}

bool ValidLeg(Skeleton const& skeleton, Span<Transform> pose, FootIkLeg const& leg)
{
    if (!InPose(skeleton, pose, leg.start) || !InPose(skeleton, pose, leg.mid) || !InPose(skeleton, pose, leg.end))
        return false;
    if (!ik::IsBelow(skeleton, leg.mid, leg.start) || leg.end == leg.mid || leg.end == leg.start ||
        ik::IsBelow(skeleton, leg.start, leg.end))
        return false;
    // The foot hangs below the knee or lies outside the hip's subtree altogether; one that
    // branches off the hip past the knee is rejected.
    bool const attached = ik::IsBelow(skeleton, leg.end, leg.mid);
    return attached || !ik::IsBelow(skeleton, leg.end, leg.start);
}

float Smooth(float value, float target, float raiseRate, float lowerRate, float dt)
{
    float rate = target > value ? raiseRate : lowerRate;
    if (rate < 0.0f)
        rate = 0.0f;
    // The exponential makes the result independent of frame rate: two steps of dt / 2 land where
    // one of dt does. At rate 10 and dt 0.1 the value covers about 63% of the gap.
    return value + (target - value) * (1.0f - core::Exp(-rate * dt));
}

Quaternion Tilt(Float3 up, Float3 normal, float maxTilt)
{
    Float3 const n = core::LengthSquared(normal) > core::kZeroLengthSquared ? core::Normalized(normal) : up;
    // Rounding can push the dot product of two unit vectors just past 1, outside the domain of
    // Acos.
    float const angle = core::Acos(core::Clamp(core::Dot(up, n), -1.0f, 1.0f));
    Float3 const axis = core::Cross(up, n);
    // Parallel vectors give no usable axis, so a normal pointing straight against `up` also leaves
    // the foot untilted.
    if (angle <= 1e-5f || core::LengthSquared(axis) <= core::kZeroLengthSquared)
        return Quaternion::Identity;
    return Quaternion::FromAxisAngle(core::Normalized(axis), core::Min(core::Max(0.0f, maxTilt), angle));
}

} // namespace

FootIkResult SolveFootIk(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache, int pelvis,
                         Span<FootIkLeg const> legs, Span<FootGround const> grounds, FootIkSettings const& settings,
                         FootIkState& state, float deltaSeconds)
{
    usize const count = legs.Size();
    if (count < 1 || count > kMaxFootIkLegs || grounds.Size() != count ||
        core::LengthSquared(settings.up) < core::kZeroLengthSquared)
        return {};
    for (FootIkLeg const& leg : legs)
        if (!ValidLeg(skeleton, pose, leg))
            return {};

    // Only the matrix count is checked here, so a cache of the right size must already match
    // `pose`.
    ik::EnsureModel(skeleton, pose, cache);
    FootIkResult result;
    result.solved = true;
    Float3 const up = core::Normalized(settings.up);
    bool const pelvisTakesPart = InPose(skeleton, pose, pelvis);

    Float3 foot[kMaxFootIkLegs];
    Quaternion footRotation[kMaxFootIkLegs];
    Float3 tipInMid[kMaxFootIkLegs];
    bool attached[kMaxFootIkLegs];
    float offsetTarget[kMaxFootIkLegs];
    float plantTarget[kMaxFootIkLegs];
    for (usize i = 0; i < count; ++i)
    {
        FootIkLeg const& leg = legs[i];
        // Taken before the pelvis drops, so the foot's target does not sink with the body.
        foot[i] = ik::PositionOf(cache.At(leg.end));
        footRotation[i] = ik::RotationOf(cache.At(leg.end));
        attached[i] = ik::IsBelow(skeleton, leg.end, leg.mid);
        // At any scale: a rig kept in centimetres is far from singular.
        tipInMid[i] =
            attached[i] ? Float3::Zero : core::TransformPoint(foot[i], core::InverseAtAnyScale(cache.At(leg.mid)));
        offsetTarget[i] = plantTarget[i] = 0.0f;
        if (grounds[i].hit)
        {
            offsetTarget[i] = core::Dot(grounds[i].point, up) - settings.groundHeight;
            float const height = core::Dot(foot[i], up) - settings.groundHeight;
            // With a liftHeight of 0.1, a foot at height 0.1 gives 1, at 0.15 gives 0.5 and from
            // 0.2 up gives 0. The 1e-4 floor keeps a zero liftHeight from dividing by zero.
            plantTarget[i] = core::Clamp(
                1.0f - (height - settings.liftHeight) / core::Max(1e-4f, settings.liftHeight), 0.0f, 1.0f);
        }
    }

    float const dt = core::Max(0.0f, deltaSeconds);
    float const dropLimit = -core::Max(0.0f, settings.pelvisDropMax);
    auto const pelvisTarget = [&]() {
        // Starting at 0 means the pelvis is never raised. Fully planted legs at -0.2 and 0.1 ask
        // for -0.2, which a pelvisDropMax of 0.15 limits to -0.15.
        float lowest = 0.0f;
        for (usize i = 0; i < count; ++i)
            lowest = core::Min(lowest, state.legOffset[i] * state.legPlant[i]);
        return core::Max(dropLimit, lowest);
    };
    if (state.initialized)
    {
        for (usize i = 0; i < count; ++i)
        {
            state.legOffset[i] = Smooth(state.legOffset[i], offsetTarget[i], settings.raiseRate, settings.lowerRate, dt);
            state.legPlant[i] = Smooth(state.legPlant[i], plantTarget[i], settings.raiseRate, settings.lowerRate, dt);
        }
        // The target reads the leg values just smoothed, so this must follow the loop.
        state.pelvisOffset = Smooth(state.pelvisOffset, pelvisTarget(), settings.raiseRate, settings.lowerRate, dt);
    }
    else
    {
        // The first solve takes the targets directly, with no earlier values to ease from.
        for (usize i = 0; i < count; ++i)
        {
            state.legOffset[i] = offsetTarget[i];
            state.legPlant[i] = plantTarget[i];
        }
        state.pelvisOffset = pelvisTarget();
    }
    state.initialized = true;
    result.pelvisOffset = state.pelvisOffset;

    float const w = core::Clamp(settings.weight, 0.0f, 1.0f);
    // Tested after the state has advanced, so smoothing carries on while the weight is zero.
    if (!(w > 0.0f))
        return result;

    if (pelvisTakesPart && state.pelvisOffset != 0.0f)
    {
        // The offset is in model space but the bone's position is relative to its parent, hence
        // the inverse.
        Float4x4 const parent = core::InverseAtAnyScale(ik::ParentModel(skeleton, cache, pelvis));
        pose[usize(pelvis)].position += ik::TransformDirection(up * (state.pelvisOffset * w), parent);
        cache.RebuildFrom(skeleton, pose, pelvis);
    }

    for (usize i = 0; i < count; ++i)
    {
        float const plant = state.legPlant[i] * w;
        if (!(plant > 0.0f))
            continue;
        TwoBoneIkSettings leg;
        leg.target = foot[i] + up * state.legOffset[i];
        leg.matchRotation = true;
        // The tilt multiplies from the left, so it turns the animated foot about a model-space
        // axis.
        leg.targetRotation = Tilt(up, grounds[i].normal, settings.maxTilt) * footRotation[i];
        leg.usePole = false;
        leg.hingeAxis = legs[i].hingeAxis;
        leg.weight = plant;
        leg.useTipOffset = !attached[i];
        leg.tipOffset = tipInMid[i];
        TwoBoneIkChain const chain{legs[i].start, legs[i].mid, legs[i].end};
        result.legError[i] = SolveTwoBone(skeleton, pose, cache, chain, leg).error;
    }
    return result;
}

} // namespace foundation::animation
