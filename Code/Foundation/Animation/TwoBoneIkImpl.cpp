#include "Foundation/Animation/TwoBoneIk.h"
#include "Foundation/Core/Math/HalfAngle.h"

namespace foundation::animation
{

namespace
{

bool ValidBone(Skeleton const& skeleton, Span<Transform> pose, int bone)
{
    return bone >= 0 && bone < skeleton.BoneCount() && usize(bone) < pose.Size();
}

bool HasEnd(Skeleton const& skeleton, Span<Transform> pose, TwoBoneIkChain const& chain)
{
    return ValidBone(skeleton, pose, chain.end);
}

// The end bone's position, or the tip offset carried through the mid bone.
Float3 TipOf(ModelPoseCache const& cache, TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings,
             bool hasEnd)
{
    if (settings.useTipOffset || !hasEnd)
        return core::TransformPoint(settings.tipOffset, cache.At(chain.mid));
    return ik::PositionOf(cache.At(chain.end));
}

Float3 BindPosition(Skeleton const& skeleton, int bone)
{
    return ik::PositionOf(core::Inverse(skeleton.Bones()[usize(bone)].inverseBind));
}

// Quaternion::FromAxisAngle(unit axis, Atan2(y, x)).
Quaternion TurnByAngleOf(Float3 axis, float x, float y)
{
    float const r = core::Sqrt(x * x + y * y);
    if (!(r > 0.0f))
        return Quaternion::FromAxisAngle(axis, core::Atan2(y, x));
    float halfSine, halfCosine;
    core::HalfOfAngle(x, y, r, halfSine, halfCosine);
    return {axis.x * halfSine, axis.y * halfSine, axis.z * halfSine, halfCosine};
}

// Quaternion::FromAxisAngle(unit axis, Acos(cosine) - Atan2(y, x)), the
// cosine in [-1, 1]: the halves of both angles, then their difference.
Quaternion TurnBetweenAngles(Float3 axis, float cosine, float x, float y)
{
    float const r = core::Sqrt(x * x + y * y);
    if (!(r > 0.0f))
        return Quaternion::FromAxisAngle(axis, core::Acos(cosine) - core::Atan2(y, x));
    float currentSine, currentCosine;
    core::HalfOfAngle(x, y, r, currentSine, currentCosine);
    // Acos lies in [0, pi]: both of its halves are positive.
    float const wantedCosine = core::Sqrt(0.5f * (1.0f + cosine));
    float const wantedSine = core::Sqrt(0.5f * (1.0f - cosine));
    float const halfSine = wantedSine * currentCosine - wantedCosine * currentSine;
    float const halfCosine = wantedCosine * currentCosine + wantedSine * currentSine;
    return {axis.x * halfSine, axis.y * halfSine, axis.z * halfSine, halfCosine};
}

} // namespace

namespace ik
{

Float3 BendSide(Skeleton const& skeleton, ModelPoseCache const& cache, TwoBoneIkChain const& chain,
                TwoBoneIkSettings const& settings, Float3 dir, float upperLength)
{
    float const epsilon = 0.01f * upperLength;
    Float3 const s = PositionOf(cache.At(chain.start));
    Float3 const m = PositionOf(cache.At(chain.mid));
    Float3 const v = Reject(m - s, dir);
    if (core::Length(v) > epsilon)
        return core::Normalized(v);

    Quaternion const startRotation = RotationOf(cache.At(chain.start));
    bool const bindTipKnown = settings.useTipOffset || skeleton.InBounds(chain.end);
    if (bindTipKnown)
    {
        Float4x4 const bindStart = core::Inverse(skeleton.Bones()[usize(chain.start)].inverseBind);
        Float4x4 const bindMid = core::Inverse(skeleton.Bones()[usize(chain.mid)].inverseBind);
        Float3 const bindTip = settings.useTipOffset ? core::TransformPoint(settings.tipOffset, bindMid)
                                                     : BindPosition(skeleton, chain.end);
        Float3 const b = core::Normalized(bindTip - PositionOf(bindStart));
        if (core::Length(b) > 0.5f)
        {
            Float3 const u = Reject(PositionOf(bindMid) - PositionOf(bindStart), b);
            if (core::Length(u) > epsilon)
            {
                Quaternion const toCurrent = startRotation * core::Inverse(RotationOf(bindStart));
                Float3 const turned = Reject(core::RotateVector(toCurrent, u), dir);
                if (core::Length(turned) > epsilon)
                    return core::Normalized(turned);
            }
        }
    }

    if (core::LengthSquared(settings.hingeAxis) > core::kZeroLengthSquared)
    {
        Float3 const h = core::RotateVector(startRotation, core::Normalized(settings.hingeAxis));
        Float3 const c = core::Cross(h, dir);
        if (core::LengthSquared(c) > 1e-8f)
            return core::Normalized(Reject(c, dir));
    }
    return LeastAlignedAxis(dir);
}

IkSolveResult SolveDetached(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                            TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
{
    Float3 const s = PositionOf(cache.At(chain.start));
    Float3 const m = PositionOf(cache.At(chain.mid));
    Float3 const e = PositionOf(cache.At(chain.end));
    float const total = core::Length(m - s) + core::Length(e - m);
    float const w = core::Clamp(settings.weight, 0.0f, 1.0f);
    if (!(w > 0.0f))
    {
        float const error = core::Length(e - settings.target);
        return {true, error <= 0.001f * total, false, error};
    }
    Float3 const tipInMid =
        settings.useTipOffset ? settings.tipOffset : core::TransformPoint(e, core::Inverse(cache.At(chain.mid)));

    Quaternion rotation = RotationOf(cache.At(chain.end));
    if (settings.matchRotation)
        rotation = core::Slerp(rotation, settings.targetRotation, w);
    Float3 const newEnd = e + (settings.target - e) * w;
    Float4x4 const parent = ParentModel(skeleton, cache, chain.end);
    Transform& local = pose[usize(chain.end)];
    local.position = core::TransformPoint(newEnd, core::Inverse(parent));
    local.rotation = core::Normalized(core::Inverse(RotationOf(parent)) * rotation);
    cache.RebuildFrom(skeleton, pose, chain.end);

    TwoBoneIkSettings pair = settings;
    pair.target = newEnd;
    pair.matchRotation = false;
    pair.weight = 1.0f;
    pair.useTipOffset = true;
    pair.tipOffset = tipInMid;
    IkSolveResult const solved = SolveTwoBone(skeleton, pose, cache, {chain.start, chain.mid, -1}, pair);
    float const error = core::Max(solved.error, core::Length(newEnd - settings.target));
    return {true, error <= 0.001f * core::Max(1e-6f, total), false, error};
}

} // namespace ik

IkSolveResult SolveTwoBone(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                           TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
{
    bool const hasEnd = HasEnd(skeleton, pose, chain);
    bool const apart = hasEnd && !ik::IsBelow(skeleton, chain.end, chain.mid);
    if (!ValidBone(skeleton, pose, chain.start) || !ValidBone(skeleton, pose, chain.mid) ||
        !ik::IsBelow(skeleton, chain.mid, chain.start))
        return {};
    if (!hasEnd && !settings.useTipOffset)
        return {};
    if (apart)
    {
        if (chain.end == chain.start || chain.end == chain.mid || ik::IsBelow(skeleton, chain.end, chain.start) ||
            ik::IsBelow(skeleton, chain.start, chain.end))
            return {};
        ik::EnsureModel(skeleton, pose, cache);
        return ik::SolveDetached(skeleton, pose, cache, chain, settings);
    }

    ik::EnsureModel(skeleton, pose, cache);
    Float3 const s = ik::PositionOf(cache.At(chain.start));
    Float3 const m = ik::PositionOf(cache.At(chain.mid));
    Float3 const tip = TipOf(cache, chain, settings, hasEnd);
    float const upper = core::Length(m - s);
    float const lower = core::Length(tip - m);
    float const total = upper + lower;
    if (upper <= 1e-6f || lower <= 1e-6f || !(settings.weight > 0.0f))
    {
        float const error = core::Length(tip - settings.target);
        return {true, error <= 0.001f * total, false, error};
    }

    Quaternion const savedStart = pose[usize(chain.start)].rotation;
    Quaternion const savedMid = pose[usize(chain.mid)].rotation;
    Quaternion const savedEnd = hasEnd ? pose[usize(chain.end)].rotation : Quaternion::Identity;

    float const extension = core::Length(tip - s);
    Float3 const dir = extension > 1e-6f * total ? (tip - s) / extension : core::Normalized(m - s);
    Float3 const side = ik::BendSide(skeleton, cache, chain, settings, dir, upper);
    Float3 const axis = core::Normalized(core::Cross(dir, side));

    float const minReach = core::Max(1e-4f * total, core::Abs(upper - lower));
    float const maxReach = core::Max(0.995f * total, core::Min(total, extension));
    float const distance = core::Length(settings.target - s);
    float const reach = distance < minReach ? minReach : core::Min(maxReach, distance);

    // The mid joint opens to the angle the reach needs.
    float const cosAngle =
        core::Clamp((upper * upper + lower * lower - reach * reach) / (2.0f * upper * lower), -1.0f, 1.0f);
    Float3 const toStart = core::Normalized(s - m);
    Float3 const toTip = lower * lower > core::kZeroLengthSquared ? (tip - m) / lower : Float3::Zero;
    ik::TurnInModel(skeleton, pose, cache, chain.mid,
                    TurnBetweenAngles(axis, cosAngle, core::Dot(toStart, toTip),
                                      core::Dot(core::Cross(toStart, toTip), axis)));
    // The swing needs only the bent tip: the mid bone, and an end right
    // below it carried through it as its own matrix would be. The rest of
    // the subtree waits for the start bone's rebuild.
    Float3 bentTip;
    if (settings.useTipOffset || !hasEnd)
    {
        cache.RebuildBone(skeleton, pose, chain.mid);
        bentTip = TipOf(cache, chain, settings, hasEnd);
    }
    else if (skeleton.Bones()[usize(chain.end)].parent == chain.mid && skeleton.ComposesWithParent(chain.end))
    {
        cache.RebuildBone(skeleton, pose, chain.mid);
        bentTip = core::TransformPoint(pose[usize(chain.end)].position, cache.At(chain.mid));
    }
    else
    {
        cache.RebuildFrom(skeleton, pose, chain.mid);
        bentTip = TipOf(cache, chain, settings, hasEnd);
    }

    // The start bone swings the new tip onto the target direction, then
    // twists the bend toward the pole.
    Float3 const c = core::Normalized(bentTip - s);
    Float3 const t = distance > 1e-6f * total ? (settings.target - s) / distance : c;
    Quaternion const swing = ik::FromTo(c, t);
    Quaternion turn = swing;
    // Without a pole the bend is wanted where the swing puts it: no twist.
    if (settings.usePole)
    {
        Float3 const p = core::Normalized(ik::Reject(m - s, c));
        Float3 const swungBend = core::Normalized(ik::Reject(core::RotateVector(swing, p), t));
        Float3 wanted = swungBend;
        Float3 const v = ik::Reject(settings.pole - s, t);
        if (core::Length(v) > 1e-4f * total)
            wanted = core::Normalized(v);
        turn = TurnByAngleOf(t, core::Dot(swungBend, wanted), core::Dot(core::Cross(swungBend, wanted), t)) * swing;
    }
    ik::TurnInModel(skeleton, pose, cache, chain.start, turn);
    cache.RebuildFrom(skeleton, pose, chain.start);

    if (settings.matchRotation && hasEnd)
    {
        pose[usize(chain.end)].rotation = core::Normalized(
            core::Inverse(ik::ParentModelRotation(skeleton, cache, chain.end)) * settings.targetRotation);
        cache.RebuildFrom(skeleton, pose, chain.end);
    }
    if (settings.weight < 1.0f)
    {
        Transform& start = pose[usize(chain.start)];
        Transform& mid = pose[usize(chain.mid)];
        start.rotation = core::Slerp(savedStart, start.rotation, settings.weight);
        mid.rotation = core::Slerp(savedMid, mid.rotation, settings.weight);
        if (hasEnd)
            pose[usize(chain.end)].rotation = core::Slerp(savedEnd, pose[usize(chain.end)].rotation, settings.weight);
        cache.RebuildFrom(skeleton, pose, chain.start);
    }

    float const error = core::Length(TipOf(cache, chain, settings, hasEnd) - settings.target);
    return {true, error <= 0.001f * total, false, error};
}

} // namespace foundation::animation
