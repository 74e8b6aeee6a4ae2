#pragma once
// The two-bone solver for limbs: bends start and mid so that the tip (the
// end bone, or a point fixed to the mid bone) reaches a model-space target.
#include "Foundation/Animation/IkHelpers.h"

namespace foundation::animation
{

struct TwoBoneIkChain
{
    i32 start = -1;
    i32 mid = -1;
    // Negative when there is none.
    i32 end = -1;
};

struct TwoBoneIkSettings
{
    Float3 target = Float3::Zero;
    bool matchRotation = false;
    Quaternion targetRotation = Quaternion::Identity;
    bool usePole = false;
    Float3 pole = Float3::Zero;
    // In the start bone's local frame; zero when none is known.
    Float3 hingeAxis = Float3::Zero;
    // 1 applies fully, (0, 1) blends the chain's rotations, <= 0 changes nothing.
    float weight = 1.0f;
    bool useTipOffset = false;
    // A point in the mid bone's model frame.
    Float3 tipOffset = Float3::Zero;
};

// Changes local rotations of the chain in place and keeps the cache current
// for them and their descendants. A rejected chain returns the all-zero
// result and changes nothing. An end bone outside the start-mid hierarchy
// is moved to the target and the pair is bent to meet it.
IkSolveResult SolveTwoBone(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                           TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings);

namespace ik
{

// The unit direction, perpendicular to `dir`, toward which the mid joint is
// displaced: the current bend, else the bind pose's, else the hinge axis,
// else the axis least aligned with `dir`.
Float3 BendSide(Skeleton const& skeleton, ModelPoseCache const& cache, TwoBoneIkChain const& chain,
                TwoBoneIkSettings const& settings, Float3 dir, float upperLength);
IkSolveResult SolveDetached(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                            TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings);

} // namespace ik

} // namespace foundation::animation
