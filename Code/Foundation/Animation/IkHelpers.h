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

// `ancestor` is a proper ancestor of `bone`; a parent cycle gives false.
bool IsBelow(Skeleton const& skeleton, int bone, int ancestor);
// Builds the cache when it does not hold one matrix per bone.
void EnsureModel(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache);
// The rotation of the parent's model matrix (the rootParent for a root).
Quaternion ParentModelRotation(Skeleton const& skeleton, ModelPoseCache const& cache, int bone);
// The parent's model matrix, or the bone's rootParent.
Float4x4 const& ParentModel(Skeleton const& skeleton, ModelPoseCache const& cache, int bone);
// The shortest rotation taking unit `from` onto unit `to`.
Quaternion FromTo(Float3 from, Float3 to);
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
