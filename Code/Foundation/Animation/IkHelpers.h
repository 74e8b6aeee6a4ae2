#pragma once
// What the inverse-kinematics solvers share: their result record and the
// model-space helpers they bend poses with. Everything is in the skeleton's
// model space, read from and kept current in a ModelPoseCache.
#include "Foundation/Animation/ModelPoseCache.h"

namespace foundation::animation
{

struct IkSolveResult
{
    // The input was accepted, even when nothing had to change.
    bool solved = false;
    // `error` is within the solver's tolerance.
    bool reached = false;
    // Aim only: the target lay outside the turn or tilt limits.
    bool beyondLimits = false;
    // Two-bone: the tip's distance to the target; aim: the angle left.
    float error = 0.0f;
};

namespace ik
{

// Inline, these four: the solvers call them once or twice a solve, and
// each is smaller than the call.

// `ancestor` is a proper ancestor of `bone`; a parent cycle gives false.
inline bool IsBelow(Skeleton const& skeleton, int bone, int ancestor)
{
    int current = bone;
    for (int step = 0; step <= skeleton.BoneCount(); ++step)
    {
        Bone const* const b = skeleton.GetBone(current);
        if (b == nullptr || b->parent < 0)
            return false;
        if (b->parent == ancestor)
            return true;
        current = b->parent;
    }
    return false;
}
// Builds the cache when it does not hold one matrix per bone.
inline void EnsureModel(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache)
{
    if (cache.Model().Size() != usize(skeleton.BoneCount()))
        cache.Build(skeleton, pose);
}
// The rotation of the parent's model matrix (the rootParent for a root).
Quaternion ParentModelRotation(Skeleton const& skeleton, ModelPoseCache const& cache, int bone);
// The parent's model matrix, or the bone's rootParent.
inline Float4x4 const& ParentModel(Skeleton const& skeleton, ModelPoseCache const& cache, int bone)
{
    Bone const& b = skeleton.Bones()[usize(bone)];
    return b.parent >= 0 ? cache.At(b.parent) : b.rootParent;
}
Float3 LeastAlignedAxis(Float3 v);
// The shortest rotation taking unit `from` onto unit `to`.
inline Quaternion FromTo(Float3 from, Float3 to)
{
    float const d = core::Dot(from, to);
    if (d >= 0.99999988f)
        return Quaternion::Identity;
    if (d <= -0.99999988f)
        return Quaternion::FromAxisAngle(LeastAlignedAxis(from), core::kPi);
    Float3 const c = core::Cross(from, to);
    return core::Normalized(Quaternion{c.x, c.y, c.z, 1.0f + d});
}
// Turns the bone by the model-space rotation q through its local rotation
// only; the caller rebuilds the cache from the bone.
void TurnInModel(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache const& cache, int bone,
                 Quaternion q);

Float3 PositionOf(Float4x4 const& model);
Quaternion RotationOf(Float4x4 const& model);
// Through the first three rows only.
Float3 TransformDirection(Float3 v, Float4x4 const& m);
// `v` without its component along unit `axis`.
Float3 Reject(Float3 v, Float3 axis);
// The coordinate axis on which |v| is smallest (X, then Y on ties), without
// its component along `v`, normalised.
Float3 LeastAlignedAxis(Float3 v);

} // namespace ik

} // namespace foundation::animation
