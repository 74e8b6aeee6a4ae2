// The two-bone solver on a few thousand random limbs: against what any limb
// solve must do (the tip lands on a reachable target, the bones keep their
// lengths, the bend plane holds the pole, a far target straightens the
// chain toward it), and against the solve written step by step with Acos,
// Atan2, axis-angle turns and a cache rebuild after every turn, over the
// cases geometry alone cannot judge: scaled and mirrored parents, zero-length
// bones, a target at the start, a pole on the limb's line, weights.
#include "AnimationRigs.h"
#include "Foundation/Animation/TwoBoneIk.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace foundation::animation
{
namespace
{

Float3 PositionIn(ModelPoseCache const& cache, int bone)
{
    return rigs::TranslationOf(cache.At(bone));
}

struct Random
{
    explicit Random(unsigned seed) : engine(seed) {}
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine); }
    Float3 Direction()
    {
        std::normal_distribution<float> normal;
        for (;;)
        {
            Float3 const v{normal(engine), normal(engine), normal(engine)};
            if (core::Length(v) > 0.1f)
                return core::Normalized(v);
        }
    }
    Quaternion Rotation()
    {
        std::normal_distribution<float> normal;
        return core::Normalized(Quaternion{normal(engine), normal(engine), normal(engine), normal(engine)});
    }
    std::mt19937 engine;
};

// Root 0 carries `rootScale` and a random rotation; the limb is 1 -> 2 -> 3
// with bones of the given lengths in random directions and random local
// rotations; bone 4 hangs below the end.
struct Limb
{
    Limb(Random& random, Float3 rootScale, float upperLength, float lowerLength)
        : skeleton(rigs::BuildSkeleton({-1, 0, 1, 2, 3}, {random.Direction() * random.Uniform(0.0f, 2.0f),
                                                          random.Direction() * random.Uniform(0.0f, 0.5f),
                                                          random.Direction() * upperLength,
                                                          random.Direction() * lowerLength, {0, 0.3f, 0}}))
    {
        pose = rigs::BindPose(*skeleton);
        pose[0].scale = rootScale;
        for (Transform& bone : pose)
            bone.rotation = random.Rotation();
        cache.Build(*skeleton, rigs::SpanOf(pose));
    }
    IkSolveResult Solve(TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
    {
        return SolveTwoBone(*skeleton, rigs::SpanOf(pose), cache, chain, settings);
    }
    ::testing::AssertionResult CacheCurrent()
    {
        ModelPoseCache fresh;
        fresh.Build(*skeleton, rigs::SpanOf(pose));
        for (int i = 0; i < skeleton->BoneCount(); ++i)
            if (!rigs::NearMatrix(fresh.At(i), cache.At(i), 1e-4f))
                return ::testing::AssertionFailure() << "bone " << i;
        return ::testing::AssertionSuccess();
    }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Transform> pose;
    ModelPoseCache cache;
};

constexpr TwoBoneIkChain kLimb{1, 2, 3};

TEST(TwoBoneIkProperties, RandomLimbsMeetReachableTargetsKeepTheirBonesAndBendTowardThePole)
{
    Random random(11);
    for (int i = 0; i < 3000; ++i)
    {
        SCOPED_TRACE(i);
        Limb limb(random, Float3::One * random.Uniform(0.5f, 2.0f), random.Uniform(0.3f, 1.5f),
                  random.Uniform(0.3f, 1.5f));
        Float3 const s = PositionIn(limb.cache, 1);
        float const upper = core::Length(PositionIn(limb.cache, 2) - s);
        float const lower = core::Length(PositionIn(limb.cache, 3) - PositionIn(limb.cache, 2));
        float const total = upper + lower;
        float const distance = random.Uniform(core::Abs(upper - lower) + 0.05f * total, 0.98f * total);
        TwoBoneIkSettings settings;
        settings.target = s + random.Direction() * distance;
        Float3 const toTarget = core::Normalized(settings.target - s);
        settings.usePole = i % 2 == 0;
        do
            settings.pole = s + random.Direction() * random.Uniform(0.5f, 2.0f) * total;
        while (core::Length(ik::Reject(settings.pole - s, toTarget)) < 0.2f * total);

        IkSolveResult const result = limb.Solve(kLimb, settings);
        Float3 const m = PositionIn(limb.cache, 2);
        Float3 const tip = PositionIn(limb.cache, 3);
        ASSERT_TRUE(result.solved);
        EXPECT_TRUE(result.reached);
        EXPECT_TRUE(rigs::Near(tip, settings.target, 1e-4f));
        EXPECT_NEAR(result.error, core::Length(tip - settings.target), 1e-6f);
        EXPECT_TRUE(rigs::Near(PositionIn(limb.cache, 1), s, 1e-5f)) << "the start stays";
        EXPECT_NEAR(core::Length(m - s), upper, 1e-4f);
        EXPECT_NEAR(core::Length(tip - m), lower, 1e-4f);
        EXPECT_TRUE(limb.CacheCurrent());
        if (settings.usePole)
        {
            // The pole lies in the plane of start, mid and tip, on the mid's side.
            Float3 const normal = core::Normalized(core::Cross(tip - s, m - s));
            EXPECT_NEAR(core::Dot(normal, settings.pole - s), 0.0f, 2e-4f * total);
            EXPECT_GT(core::Dot(ik::Reject(m - s, toTarget), ik::Reject(settings.pole - s, toTarget)), 0.0f);
        }
    }
}

TEST(TwoBoneIkProperties, FarTargetsStraightenTheChainTowardThem)
{
    Random random(12);
    for (int i = 0; i < 2000; ++i)
    {
        SCOPED_TRACE(i);
        Limb limb(random, Float3::One * random.Uniform(0.5f, 2.0f), random.Uniform(0.3f, 1.5f),
                  random.Uniform(0.3f, 1.5f));
        Float3 const s = PositionIn(limb.cache, 1);
        float const upper = core::Length(PositionIn(limb.cache, 2) - s);
        float const lower = core::Length(PositionIn(limb.cache, 3) - PositionIn(limb.cache, 2));
        float const total = upper + lower;
        float const extension = core::Length(PositionIn(limb.cache, 3) - s);
        TwoBoneIkSettings settings;
        settings.target = s + random.Direction() * random.Uniform(1.05f, 3.0f) * total;
        settings.usePole = i % 2 == 0;
        settings.pole = s + random.Direction() * total;

        IkSolveResult const result = limb.Solve(kLimb, settings);
        Float3 const tip = PositionIn(limb.cache, 3);
        // Stretched to 99.5 % of the chain, or further when the pose already was.
        float const stretch = core::Max(0.995f * total, core::Min(total, extension));
        ASSERT_TRUE(result.solved);
        EXPECT_FALSE(result.reached);
        EXPECT_NEAR(core::Length(tip - s), stretch, 1e-4f * total);
        EXPECT_TRUE(rigs::Near(core::Normalized(tip - s), core::Normalized(settings.target - s), 1e-4f));
        EXPECT_NEAR(result.error, core::Length(settings.target - s) - stretch, 2e-4f * total);
        EXPECT_NEAR(core::Length(PositionIn(limb.cache, 2) - s), upper, 1e-4f);
        EXPECT_TRUE(limb.CacheCurrent());
    }
}

// The solve of an attached chain as its steps state it: Acos and Atan2 for
// the angles, FromAxisAngle for the turns, a subtree rebuild after each.
IkSolveResult StepByStep(Skeleton const& skeleton, Span<Transform> pose, ModelPoseCache& cache,
                         TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
{
    bool const hasEnd = chain.end >= 0;
    auto const tipOf = [&] {
        return settings.useTipOffset || !hasEnd ? core::TransformPoint(settings.tipOffset, cache.At(chain.mid))
                                                : PositionIn(cache, chain.end);
    };
    Float3 const s = PositionIn(cache, chain.start);
    Float3 const m = PositionIn(cache, chain.mid);
    Float3 const tip = tipOf();
    float const upper = core::Length(m - s);
    float const lower = core::Length(tip - m);
    float const total = upper + lower;
    if (upper <= 1e-6f || lower <= 1e-6f || !(settings.weight > 0.0f))
    {
        float const error = core::Length(tip - settings.target);
        return {true, error <= 0.001f * total, false, error};
    }
    Quaternion const saved[3] = {pose[usize(chain.start)].rotation, pose[usize(chain.mid)].rotation,
                                 hasEnd ? pose[usize(chain.end)].rotation : Quaternion::Identity};
    float const extension = core::Length(tip - s);
    Float3 const dir = extension > 1e-6f * total ? (tip - s) / extension : core::Normalized(m - s);
    Float3 const axis = core::Normalized(core::Cross(dir, ik::BendSide(skeleton, cache, chain, settings, dir, upper)));
    float const minReach = core::Max(1e-4f * total, core::Abs(upper - lower));
    float const maxReach = core::Max(0.995f * total, core::Min(total, extension));
    float const distance = core::Length(settings.target - s);
    float const reach = distance < minReach ? minReach : core::Min(maxReach, distance);
    // The cosine in double, and one where the reach is the bones' length
    // difference: its rounding near a fold is an angle of the root of the
    // rounding, larger than the tolerance, which a pole then turns about
    // the target's line.
    double const cosAngle = reach == core::Abs(upper - lower)
                                ? 1.0
                                : std::clamp((double(upper) * upper + double(lower) * lower - double(reach) * reach) /
                                                 (2.0 * upper * lower),
                                             -1.0, 1.0);
    Float3 const a = core::Normalized(s - m);
    Float3 const b = (tip - m) / lower;
    float const current = core::Atan2(core::Dot(core::Cross(a, b), axis), core::Dot(a, b));
    ik::TurnInModel(skeleton, pose, cache, chain.mid,
                    Quaternion::FromAxisAngle(axis, float(std::acos(cosAngle)) - current));
    cache.RebuildFrom(skeleton, pose, chain.mid);

    Float3 const c = core::Normalized(tipOf() - s);
    Float3 const p = core::Normalized(ik::Reject(m - s, c));
    Float3 const t = distance > 1e-6f * total ? (settings.target - s) / distance : c;
    Quaternion const swing = ik::FromTo(c, t);
    Float3 const swung = core::Normalized(ik::Reject(core::RotateVector(swing, p), t));
    Float3 wanted = swung;
    Float3 const v = ik::Reject(settings.pole - s, t);
    if (settings.usePole && core::Length(v) > 1e-4f * total)
        wanted = core::Normalized(v);
    float const twist = core::Atan2(core::Dot(core::Cross(swung, wanted), t), core::Dot(swung, wanted));
    ik::TurnInModel(skeleton, pose, cache, chain.start, Quaternion::FromAxisAngle(t, twist) * swing);
    cache.RebuildFrom(skeleton, pose, chain.start);

    if (settings.matchRotation && hasEnd)
    {
        pose[usize(chain.end)].rotation = core::Normalized(
            core::Inverse(ik::ParentModelRotation(skeleton, cache, chain.end)) * settings.targetRotation);
        cache.RebuildFrom(skeleton, pose, chain.end);
    }
    if (settings.weight < 1.0f)
    {
        int const bones[3] = {chain.start, chain.mid, chain.end};
        for (int k = 0; k < (hasEnd ? 3 : 2); ++k)
            pose[usize(bones[k])].rotation = core::Slerp(saved[k], pose[usize(bones[k])].rotation, settings.weight);
        cache.RebuildFrom(skeleton, pose, chain.start);
    }
    float const error = core::Length(tipOf() - settings.target);
    return {true, error <= 0.001f * total, false, error};
}

TEST(TwoBoneIkProperties, MatchesTheStepByStepSolveOnScaledMirroredAndDegenerateLimbs)
{
    Random random(13);
    for (int i = 0; i < 3000; ++i)
    {
        SCOPED_TRACE(i);
        int const kind = i % 10;
        Float3 rootScale = Float3::One * random.Uniform(0.5f, 2.0f);
        if (kind == 1)
            rootScale = {random.Uniform(0.5f, 2.0f), random.Uniform(0.5f, 2.0f), random.Uniform(0.5f, 2.0f)};
        if (kind == 2)
            rootScale = {random.Uniform(0.5f, 2.0f), -random.Uniform(0.5f, 2.0f), random.Uniform(0.5f, 2.0f)};
        float const upperLength = kind == 3 ? 0.0f : random.Uniform(0.3f, 1.5f);
        float const lowerLength = kind == 4 ? 0.0f : random.Uniform(0.3f, 1.5f);
        Limb limb(random, rootScale, upperLength, lowerLength);
        Float3 const s = PositionIn(limb.cache, 1);
        float const total = core::Length(PositionIn(limb.cache, 2) - s) +
                            core::Length(PositionIn(limb.cache, 3) - PositionIn(limb.cache, 2));

        TwoBoneIkSettings settings;
        settings.target = s + random.Direction() * random.Uniform(0.0f, 1.5f) * core::Max(total, 0.1f);
        if (kind == 5)
            settings.target = s;
        settings.usePole = i % 3 != 0;
        // Off the target's line, else the bend plane turns with rounding.
        Float3 const toTarget = core::Normalized(settings.target - s);
        do
            settings.pole = s + random.Direction() * total;
        while (core::LengthSquared(toTarget) > 0.0f &&
               core::Length(ik::Reject(settings.pole - s, toTarget)) < 0.2f * total);
        if (kind == 6) // on the line to the target: no bend plane of its own
            settings.pole = s + (settings.target - s) * random.Uniform(-1.0f, 2.0f);
        if (kind == 7)
        {
            // A straight limb: the bend comes from the bind pose or the hinge.
            for (int bone : {2, 3})
                limb.pose[usize(bone)].rotation = Quaternion::Identity;
            limb.pose[3].position = core::Normalized(limb.pose[2].position) * lowerLength;
            limb.cache.Build(*limb.skeleton, rigs::SpanOf(limb.pose));
            settings.hingeAxis = random.Direction();
        }
        float const weights[] = {1.0f, 0.0f, 0.3f, 0.75f, -0.5f};
        settings.weight = weights[(i / 10) % 5];
        settings.matchRotation = kind == 8;
        settings.targetRotation = random.Rotation();
        TwoBoneIkChain chain = kLimb;
        if (kind == 9)
        {
            chain.end = -1;
            settings.useTipOffset = true;
            settings.tipOffset = random.Direction() * random.Uniform(0.3f, 1.5f);
        }

        // A chain folded shut or stretched straight has no bend plane: the
        // turn about its line is whatever rounding makes it, so only the
        // points on that line compare, and a blend toward it not at all.
        float const upper = core::Length(PositionIn(limb.cache, 2) - s);
        float const lower = total - upper;
        float const extension =
            core::Length((chain.end < 0 ? core::TransformPoint(settings.tipOffset, limb.cache.At(2))
                                        : PositionIn(limb.cache, 3)) -
                         s);
        float const reach = core::Clamp(core::Length(settings.target - s), core::Max(1e-4f * total, core::Abs(upper - lower)),
                                        core::Max(0.995f * total, core::Min(total, extension)));
        float const cosAngle = (upper * upper + lower * lower - reach * reach) / (2.0f * upper * lower);
        bool const planeless = !(1.0f - core::Abs(cosAngle) > 1e-3f);

        std::vector<Transform> expectedPose = limb.pose;
        ModelPoseCache expectedCache;
        expectedCache.Build(*limb.skeleton, rigs::SpanOf(expectedPose));
        IkSolveResult const expected =
            StepByStep(*limb.skeleton, rigs::SpanOf(expectedPose), expectedCache, chain, settings);
        IkSolveResult const result = limb.Solve(chain, settings);

        // float32 through some forty dependent steps, angles taken by Acos
        // and Atan2 on one side and by half-angle identities on the other:
        // the two agree to a few 1e-6 on limbs of unit size. Near a fold or
        // a full stretch Acos turns a rounding of the cosine into a larger
        // angle, hence 1e-4 on positions scaled by the limb.
        float const tolerance = 1e-4f * core::Max(1.0f, total);
        EXPECT_EQ(result.solved, expected.solved);
        EXPECT_TRUE(limb.CacheCurrent());
        if (planeless && settings.weight > 0.0f && settings.weight < 1.0f)
            continue;
        EXPECT_NEAR(result.error, expected.error, tolerance);
        if (core::Abs(expected.error - 0.001f * total) > tolerance)
        {
            EXPECT_EQ(result.reached, expected.reached);
        }
        auto const tipIn = [&](ModelPoseCache const& cache) {
            return chain.end < 0 ? core::TransformPoint(settings.tipOffset, cache.At(2)) : PositionIn(cache, 3);
        };
        EXPECT_TRUE(rigs::Near(tipIn(limb.cache), tipIn(expectedCache), tolerance));
        for (int bone = 0; bone < (planeless ? 3 : limb.skeleton->BoneCount()); ++bone)
            EXPECT_TRUE(rigs::Near(PositionIn(limb.cache, bone), PositionIn(expectedCache, bone), tolerance))
                << "bone " << bone;
        for (int bone = 1; bone < (planeless ? 0 : 4); ++bone)
        {
            Float3 const axes[3] = {Float3::UnitX, Float3::UnitY, Float3::UnitZ};
            for (Float3 const axis : axes)
                EXPECT_TRUE(rigs::Near(ik::TransformDirection(axis, limb.cache.At(bone)),
                                       ik::TransformDirection(axis, expectedCache.At(bone)), tolerance))
                    << "bone " << bone;
        }
        if (!(settings.weight > 0.0f))
        {
            for (usize bone = 0; bone < limb.pose.size(); ++bone)
                EXPECT_TRUE(limb.pose[bone].rotation == expectedPose[bone].rotation) << "weight 0 changes nothing";
        }
    }
}

} // namespace
} // namespace foundation::animation
