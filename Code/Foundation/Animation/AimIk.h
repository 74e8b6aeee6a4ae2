#pragma once
// The aim solver: turns a chain of up to kMaxAimBones bones, by per-bone
// shares, so that an axis of the last bone points at a model-space target,
// within yaw and pitch limits around its animated direction, then rolls it
// to keep (or turn toward) an up direction.
#include "Foundation/Animation/IkHelpers.h"

namespace foundation::animation
{

inline constexpr usize kMaxAimBones = 16;

struct AimIkSettings
{
    Float3 target = Float3::Zero;
    // In the aiming bone's local frame; must not be zero.
    Float3 aimAxis = Float3::UnitZ;
    Float3 upAxis = Float3::UnitY;
    bool useUp = false;
    // Model space; the roll turns the up axis toward it.
    Float3 up = Float3::UnitY;
    // Radians, clamped to [0, pi].
    float maxTurn = core::kPi;
    // Radians, clamped to [0, pi / 2].
    float maxTilt = core::kHalfPi;
    float weight = 1.0f;
};

// `bones` runs from the top ancestor to the aiming bone, each a proper
// ancestor of the next; `shares` is empty (the aiming bone alone turns) or
// holds one share per bone. `error` is the angle left to the target.
IkSolveResult SolveAim(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache, Span<int const> bones,
                       Span<float const> shares, AimIkSettings const& settings);

} // namespace foundation::animation
