#pragma once
// The foot solver: plants up to kMaxFootIkLegs legs on probed ground,
// tilting each foot to the slope and lowering the pelvis when a foot has to
// reach below the ground the animation was made on. Every value is smoothed
// over time in a state record the caller keeps between frames.
#include "Foundation/Animation/TwoBoneIk.h"

namespace foundation::animation
{

inline constexpr usize kMaxFootIkLegs = 4;

struct FootIkLeg
{
    // Hip, knee and foot, laid out as a TwoBoneIkChain.
    i32 start = -1;
    i32 mid = -1;
    i32 end = -1;
    Float3 hingeAxis = Float3::Zero;
};

struct FootGround
{
    bool hit = false;
    Float3 point = Float3::Zero;
    // Any length; zero when the probe gives none.
    Float3 normal = Float3::Zero;
};

struct FootIkSettings
{
    // Must not be zero.
    Float3 up = Float3::UnitY;
    float groundHeight = 0.0f;
    float pelvisDropMax = 0.0f;
    // Radians.
    float maxTilt = 0.0f;
    // Fully planted up to this height above the ground, released at twice it.
    float liftHeight = 0.0f;
    // Per second; negative freezes values moving that way.
    float raiseRate = 0.0f;
    float lowerRate = 0.0f;
    float weight = 1.0f;
};

// Zero-initialised by the caller, one per character.
struct FootIkState
{
    bool initialized = false;
    float pelvisOffset = 0.0f;
    float legOffset[kMaxFootIkLegs] = {};
    float legPlant[kMaxFootIkLegs] = {};
};

struct FootIkResult
{
    bool solved = false;
    // The state's smoothed offset, before the weight.
    float pelvisOffset = 0.0f;
    // Per leg, the error of its two-bone solve; 0 where none ran.
    float legError[kMaxFootIkLegs] = {};
};

// `pelvis` may be invalid, which only disables the pelvis drop; `grounds`
// has one entry per leg. A rejected input changes nothing, state included.
FootIkResult SolveFootIk(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache, int pelvis,
                         Span<FootIkLeg const> legs, Span<FootGround const> grounds, FootIkSettings const& settings,
                         FootIkState& state, float deltaSeconds);

} // namespace foundation::animation
