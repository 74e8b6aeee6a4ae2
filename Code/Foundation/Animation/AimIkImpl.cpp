/*
 * Turns a chain of bones so that an axis of the last bone points at a target, within yaw and pitch
 * limits taken from the animated pose. SolveAim checks its input, freezes the limit frame, then
 * goes along the chain, turning each bone with a share and rebuilding the model cache before the
 * next one reads it. A roll about the final aim follows, then a blend back toward the saved
 * rotations by weight. The error is measured last, so it describes the pose the caller gets.
 */
#include "Foundation/Animation/AimIk.h"

namespace foundation::animation
{

namespace
{

// The aiming bone's animated frame: forward, side and up.
struct AimFrame
{
    Float3 forward;
    Float3 side;
    Float3 up;
    // Largest yaw to either side, in radians within [0, pi].
    float turn;
    // Largest pitch up or down, in radians within [0, pi/2].
    float tilt;
};

struct TargetDirection
{
    Float3 direction = Float3::Zero;
    bool beyond = false;
    bool valid = false;
};

// Toward the target from `from`, clamped into the frame's limits.
TargetDirection Toward(AimFrame const& frame, Float3 from, Float3 target)
{
    Float3 const t = target - from;
    float const length = core::Length(t);
    // The negated test also turns away a NaN length.
    if (!(length > 1e-6f))
        return {};
    Float3 const n = t / length;
    float const x = core::Dot(n, frame.forward);
    float const y = core::Dot(n, frame.side);
    float const z = core::Dot(n, frame.up);
    // Yaw runs from forward toward side, pitch is the elevation above their plane. A direction of
    // 0.6 forward and 0.8 side has yaw 0.927; with a turn limit of 0.5 it becomes about 0.878
    // forward and 0.479 side.
    float const yaw = core::Atan2(y, x);
    float const pitch = core::Atan2(z, core::Sqrt(x * x + y * y));
    if (core::Abs(yaw) <= frame.turn && core::Abs(pitch) <= frame.tilt)
        return {n, false, true};
    float const clampedYaw = core::Clamp(yaw, -frame.turn, frame.turn);
    float const clampedPitch = core::Clamp(pitch, -frame.tilt, frame.tilt);
    Float3 const clamped = (frame.forward * core::Cos(clampedYaw) + frame.side * core::Sin(clampedYaw)) *
                               core::Cos(clampedPitch) +
                           frame.up * core::Sin(clampedPitch);
    return {clamped, true, true};
}

// Each bone after the first has to lie below the one before it, which is why rebuilding from
// bones[0] later covers the whole chain.
bool ValidChain(Skeleton const& skeleton, Span<Transform> pose, Span<int const> bones)
{
    for (usize k = 0; k < bones.Size(); ++k)
    {
        int const bone = bones[k];
        if (bone < 0 || bone >= skeleton.BoneCount() || usize(bone) >= pose.Size())
            return false;
        if (k > 0 && !ik::IsBelow(skeleton, bone, bones[k - 1]))
            return false;
    }
    return true;
}

Float3 AimDirection(ModelPoseCache const& cache, int bone, Float3 axis)
{
    return core::Normalized(core::RotateVector(ik::RotationOf(cache.At(bone)), axis));
}

} // namespace

IkSolveResult SolveAim(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache, Span<int const> bones,
                       Span<float const> shares, AimIkSettings const& settings)
{
    // Every rejection happens before the pose or cache is touched. The size limit also keeps the
    // saved array below in bounds.
    if (bones.IsEmpty() || bones.Size() > kMaxAimBones || (!shares.IsEmpty() && shares.Size() != bones.Size()) ||
        core::LengthSquared(settings.aimAxis) < core::kZeroLengthSquared || !ValidChain(skeleton, pose, bones))
        return {};

    ik::EnsureModel(skeleton, pose, cache);
    int const aiming = bones[bones.Size() - 1];
    Float3 const axis = core::Normalized(settings.aimAxis);
    Quaternion const q0 = ik::RotationOf(cache.At(aiming));
    // Taken once, before any bone turns, so the limits stay relative to the animated pose.
    AimFrame frame;
    frame.forward = core::Normalized(core::RotateVector(q0, axis));
    Float3 const initialUp = core::RotateVector(q0, settings.upAxis);
    Float3 up = ik::Reject(initialUp, frame.forward);
    frame.up = core::LengthSquared(up) > 1e-10f ? core::Normalized(up) : ik::LeastAlignedAxis(frame.forward);
    frame.side = core::Cross(frame.up, frame.forward);
    frame.turn = core::Clamp(settings.maxTurn, 0.0f, core::kPi);
    frame.tilt = core::Clamp(settings.maxTilt, 0.0f, core::kHalfPi);

    IkSolveResult result;
    result.solved = true;
    result.beyondLimits = Toward(frame, ik::PositionOf(cache.At(aiming)), settings.target).beyond;

    if (settings.weight > 0.0f)
    {
        Quaternion saved[kMaxAimBones];
        for (usize k = 0; k < bones.Size(); ++k)
            saved[k] = pose[usize(bones[k])].rotation;
        for (usize k = 0; k < bones.Size(); ++k)
        {
            // Without shares the last bone does all the turning; a share of zero or less skips its
            // bone.
            float share = shares.IsEmpty() ? (k + 1 == bones.Size() ? 1.0f : 0.0f) : core::Min(shares[k], 1.0f);
            if (!(share > 0.0f))
                continue;
            // Measured again for each bone, since turning an ancestor moves the aiming bone. A
            // share applies to the error still left: shares 0.5 and 1 on 40 degrees turn roughly
            // 20, then the remaining 20.
            TargetDirection const wanted = Toward(frame, ik::PositionOf(cache.At(aiming)), settings.target);
            Float3 const desired = wanted.valid ? wanted.direction : frame.forward;
            Float3 const current = AimDirection(cache, aiming, axis);
            Quaternion const q = core::Slerp(Quaternion::Identity, ik::FromTo(current, desired), share);
            ik::TurnInModel(skeleton, pose, cache, bones[k], q);
            cache.RebuildFrom(skeleton, pose, bones[k]);
        }

        // Roll about the final aim to keep, or turn toward, the up direction.
        Float3 const aim = AimDirection(cache, aiming, axis);
        Float3 const w = ik::Reject(settings.useUp ? settings.up : initialUp, aim);
        if (core::LengthSquared(w) > 1e-10f)
        {
            Float3 const v =
                ik::Reject(core::RotateVector(ik::RotationOf(cache.At(aiming)), settings.upAxis), aim);
            if (core::LengthSquared(v) > 1e-10f)
            {
                Float3 const a = core::Normalized(v);
                Float3 const b = core::Normalized(w);
                // Signed angle from a to b about the aim: the cross product gives the sine and its
                // sign, the dot product the cosine.
                float const angle = core::Atan2(core::Dot(core::Cross(a, b), aim), core::Dot(a, b));
                ik::TurnInModel(skeleton, pose, cache, aiming, Quaternion::FromAxisAngle(aim, angle));
                cache.RebuildFrom(skeleton, pose, aiming);
            }
        }

        if (settings.weight < 1.0f)
        {
            for (usize k = 0; k < bones.Size(); ++k)
            {
                Transform& local = pose[usize(bones[k])];
                local.rotation = core::Slerp(saved[k], local.rotation, settings.weight);
            }
            cache.RebuildFrom(skeleton, pose, bones[0]);
        }
    }

    Float3 const t = settings.target - ik::PositionOf(cache.At(aiming));
    float const length = core::Length(t);
    // Compared with the real target, not the clamped direction, so limits and a partial weight
    // show up as error. The clamp keeps a dot product rounded just above 1 from making Acos return
    // NaN.
    if (length > 1e-6f)
        result.error = core::Acos(core::Clamp(core::Dot(AimDirection(cache, aiming, axis), t / length), -1.0f, 1.0f));
    result.reached = result.error <= 0.001f;
    return result;
}

} // namespace foundation::animation
