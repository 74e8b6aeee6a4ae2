// The inverse-kinematics solvers: two-bone limbs (attached and detached
// ends, poles, weights, rejections), aim chains within limits, and feet
// planted on probed ground with a smoothed pelvis drop.
#include "AnimationRigs.h"
#include "Foundation/Animation/AimIk.h"
#include "Foundation/Animation/FootIk.h"
#include "Foundation/Animation/TwoBoneIk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace foundation::animation
{
namespace
{

// Root 0; arm 1 -> 2 -> 3 (bones along +Y bent toward +Z); bone 4 a
// second branch off the root; bone 5 below the shoulder beside the elbow.
struct ArmRig
{
    // Model positions in the bind pose: shoulder (0, 0, 0), elbow (0, 1, 0.3), tip (0, 2, 0), bone
    // 4 at (2, 0, 0). Both arm bones are sqrt(1.09) = 1.044 long, so full stretch is 2.088 while
    // the tip starts 2.0 away. The tests' reach limits and expected elbow positions come from
    // these numbers.
    ArmRig()
        : skeleton(rigs::BuildSkeleton({-1, 0, 1, 2, 0, 1},
                                       {{0, 0, 0}, {0, 0, 0}, {0, 1, 0.3f}, {0, 1, -0.3f}, {2, 0, 0}, {0, 0.5f, 0}}))
    {
        pose = rigs::BindPose(*skeleton);
        // The pose must be filled before this build. The solver is handed the cache along with the
        // pose, and the tests read positions from it through At.
        cache.Build(*skeleton, rigs::SpanOf(pose));
    }
    // Changes the rig's own pose and cache, so a second call starts from the first call's result.
    // Tests that need the bind pose again create a new rig.
    IkSolveResult Solve(TwoBoneIkChain const& chain, TwoBoneIkSettings const& settings)
    {
        return SolveTwoBone(*skeleton, rigs::SpanOf(pose), cache, chain, settings);
    }
    Float3 At(int bone) const { return rigs::TranslationOf(cache.At(bone)); }
    // The cache matches a fresh build of the pose.
    ::testing::AssertionResult CacheCurrent() const
    {
        std::vector<Transform> copy = pose;
        ModelPoseCache fresh;
        fresh.Build(*skeleton, rigs::SpanOf(copy));
        // Parents have lower indices than their children in this rig, so the first mismatch
        // reported is the bone where the cache starts to differ, not one that inherited the error.
        for (int i = 0; i < skeleton->BoneCount(); ++i)
            if (!rigs::NearMatrix(fresh.At(i), cache.At(i), 1e-4f))
                return ::testing::AssertionFailure() << "bone " << i;
        return ::testing::AssertionSuccess();
    }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Transform> pose;
    ModelPoseCache cache;
};

// Start, mid and end. Bones 1 and 2 are the ones that turn and bone 3 is the tip. ScaledLimb uses
// the same indices for its limb, so the constant serves both rigs.
constexpr TwoBoneIkChain kArm{1, 2, 3};

// The rig as one authored in centimetres: every bind offset in units of
// `unit` under a root parent scaled by it, so its model space is the
// metre rig's, reached through matrices of determinant unit^3.
void KeepIn(Skeleton& skeleton, float unit)
{
    // Only the skeleton changes here. A pose or cache already made from the old bind offsets no
    // longer fits and must be rebuilt by the caller.
    for (Bone& bone : skeleton.Bones())
    {
        // With unit 0.01 an offset of 1 becomes 100, and the root parent's scale of 0.01 brings it
        // back to 1 in model space. The determinant there is 1e-6, small enough for a fixed
        // singularity threshold to mistake for zero.
        bone.localBind.position = bone.localBind.position * (1.0f / unit);
        if (bone.parent < 0)
            bone.rootParent = Transform{Float3::Zero, Quaternion::Identity, Float3::One * unit}.ToMatrix();
    }
    // Has to come last, since the inverse bind poses follow from the offsets and root parents
    // changed in the loop.
    skeleton.ComputeInverseBindPoses();
}

// A rejected chain must report solved as false, an error of exactly 0 and an untouched mid bone.
// The target (1, 1, 0) is within the arm's reach, so an accepted chain would have bent the elbow.
TEST(TwoBoneIk, BadChainsAreRejectedWithoutChange)
{
    struct Case
    {
        TwoBoneIkChain chain;
        bool tipOffset;
        // Transforms in the pose handed over; 0 for all six bones.
        usize poseSize = 0;
    };
    // The first rows cover a start below its mid, a start equal to its mid, and indices outside
    // the six bones. A missing end is refused only while no tip offset stands in for it. The last
    // two rows show that a tip offset does not excuse a negative start or mid.
    Case const cases[] = {
        {{2, 1, 3}, false}, {{1, 1, 3}, false}, {{1, 2, -1}, false}, {{1, 2, 9}, false},
        {{-1, 2, 3}, false}, {{1, 9, 3}, false},
        // An end below the start on a branch that avoids the mid bone.
        {{1, 2, 5}, false},
        // Bones of the skeleton past the pose's end: an end there is no end,
        // a start or mid there is no chain, even with a tip offset.
        {{1, 2, 3}, false, 3},
        {{1, 2, 3}, true, 2},
        {{1, 2, -1}, true, 2},
        {{0, 1, -1}, true, 1},
        {{-2, 1, 2}, true},
        {{1, -3, 2}, true},
    };
    for (Case const& c : cases)
    {
        ArmRig rig;
        TwoBoneIkSettings settings;
        settings.target = {1, 1, 0};
        settings.useTipOffset = c.tipOffset;
        // Zero stands for the whole pose, so this table cannot express a truly empty pose.
        usize const size = c.poseSize == 0 ? rig.pose.size() : c.poseSize;
        // The span is built by hand to cut the pose short while the skeleton keeps its six bones.
        // That separates a bone missing from the pose from one missing from the skeleton.
        IkSolveResult const result = SolveTwoBone(*rig.skeleton, {rig.pose.data(), size}, rig.cache, c.chain, settings);
        EXPECT_FALSE(result.solved) << c.chain.start << " " << c.chain.mid << " " << c.chain.end;
        EXPECT_EQ(result.error, 0.0f);
        EXPECT_TRUE(rig.pose[2].rotation == rig.skeleton->Bones()[2].localBind.rotation);
    }
}

// A pose that ends before the skeleton does: an end bone past it counts as
// missing, so the tip offset carried through the mid bone reaches the target
// in its place, and the cache follows with the bones past the pose at their
// bind pose.
TEST(TwoBoneIk, AnEndPastTheShortPoseGivesWayToTheTipOffset)
{
    // The target is sqrt(1.2^2 + 0.9^2) = 1.5 from the shoulder. The upper bone of 1.044 and the
    // offset of 0.8 span distances from 0.244 to 1.844, so it can be met exactly.
    ArmRig rig;
    TwoBoneIkSettings settings;
    settings.useTipOffset = true;
    settings.tipOffset = {0.0f, 0.8f, 0.0f};
    // Within the reach of the upper bone (|(0, 1, 0.3)|) and the offset.
    settings.target = {0.0f, 1.2f, 0.9f};
    // Three transforms cover bones 0 to 2. Start and mid are present, and the end, bone 3, is the
    // first one past the pose.
    IkSolveResult const result = SolveTwoBone(*rig.skeleton, {rig.pose.data(), 3}, rig.cache, {1, 2, 3}, settings);
    EXPECT_TRUE(result.solved);
    EXPECT_TRUE(result.reached);
    // The offset is in the mid bone's local space, so the solved elbow's matrix carries it into
    // model space.
    Float3 const tip = core::TransformPoint(settings.tipOffset, rig.cache.At(2));
    EXPECT_LT(core::Length(tip - settings.target), 1e-4f);
    EXPECT_NEAR(result.error, core::Length(tip - settings.target), 1e-6f);
    // The upper bone and the offset keep their lengths.
    EXPECT_NEAR(core::Length(rig.At(2) - rig.At(1)), std::sqrt(1.09f), 1e-5f);
    EXPECT_NEAR(core::Length(tip - rig.At(2)), 0.8f, 1e-5f);
    // The check builds from all six transforms of the rig's pose. Those past the third still hold
    // their bind values, so it agrees only if the solver put the bones beyond the short span at
    // their bind pose.
    EXPECT_TRUE(rig.CacheCurrent());
}

TEST(TwoBoneIk, ReachableTargetsAreMetAndFarOnesAreFacedAtFullStretch)
{
    struct Case
    {
        Float3 target;
        bool reached;
    };
    // Distances from the shoulder are 1.41, 1.3 and 1.58 for the reachable rows, against a full
    // stretch of 2.088. The last two rows lie 3 and about 5.39 away.
    Case const cases[] = {
        {{1, 1, 0}, true}, {{0.3f, -1.2f, 0.4f}, true}, {{0, 1.5f, 0.5f}, true}, {{3, 0, 0}, false},
        {{0, -2, -5}, false},
    };
    for (Case const& c : cases)
    {
        ArmRig rig;
        TwoBoneIkSettings settings;
        settings.target = c.target;
        IkSolveResult const result = rig.Solve(kArm, settings);
        float const total = 2.0f * core::Length(Float3{0, 1, 0.3f});
        ASSERT_TRUE(result.solved);
        EXPECT_EQ(result.reached, c.reached);
        // Measured from the cache after the solve, so it holds for met and missed targets alike.
        EXPECT_NEAR(result.error, core::Length(rig.At(3) - c.target), 1e-4f) << "the error is the tip's distance";
        EXPECT_TRUE(rig.CacheCurrent());
        if (c.reached)
        {
            // The solver's own measure of reached: an error within a thousandth of full stretch,
            // here about 0.0021.
            EXPECT_LT(result.error, 0.001f * total);
            continue;
        }
        Float3 const reach = rig.At(3) - rig.At(1);
        // The arm started bent, at 2.0 of 2.088, which is below 0.995 of its length. The cap
        // therefore applies and the tip stops at about 2.078 instead of locking the elbow
        // straight.
        EXPECT_NEAR(core::Length(reach), 0.995f * total, 1e-3f);
        // The shoulder sits at the origin, so the target's position doubles as the direction to
        // it.
        EXPECT_TRUE(rigs::Near(core::Normalized(reach), core::Normalized(c.target), 1e-3f));
    }
}

// First a pole overrides the bend the arm already has, then a target with no direction from the
// start is tried.
TEST(TwoBoneIk, ThePoleChoosesTheBendPlaneAndATargetAtTheStartFolds)
{
    ArmRig rig;
    TwoBoneIkSettings settings;
    settings.target = {0, 1.2f, 0};
    settings.usePole = true;
    settings.pole = {5, 1, 0};
    ASSERT_TRUE(rig.Solve(kArm, settings).reached);
    // With the target 1.2 away, each bone covers 0.6 along the line and the elbow stands off by
    // sqrt(1.09 - 0.36) = 0.854. The arm was bent toward +Z, so z near 0 shows that the pole, not
    // the old bend, chose the plane.
    EXPECT_GT(rig.At(2).x, 0.5f) << "the elbow points at the pole";
    EXPECT_NEAR(rig.At(2).z, 0.0f, 1e-3f);

    ArmRig folded;
    // Resetting drops the pole, so the fold is solved from the arm's own bend.
    settings = {};
    settings.target = Float3::Zero;
    IkSolveResult const result = folded.Solve(kArm, settings);
    EXPECT_TRUE(result.solved);
    // The distance to the target is zero, so there is no line to aim along, but the equal bones
    // can still close almost completely.
    EXPECT_LT(core::Length(folded.At(3) - folded.At(1)), 0.01f);
}

// The law of cosines, written out: where a limb of model lengths a and b
// from `start` puts its mid joint and tip for `target`. The reach is clamped
// to what the solver states: at least |a - b| (and a sliver of the length),
// at most 0.995 of full stretch unless the limb already stood straighter.
// With a pole off the target line the mid joint lies in the plane of start,
// target and pole, on the pole's side.
struct LawOfCosines
{
    // The extension is the tip's distance from the start before the solve, so this must be built
    // before the limb is changed. The target must not coincide with the start, because the
    // direction is found by dividing by their distance.
    LawOfCosines(Float3 start, float a, float b, float extension, Float3 target, Float3 const* pole)
    {
        float const total = a + b;
        float const distance = core::Length(target - start);
        // The sliver keeps the reach above zero for equal bones, where |a - b| is 0 and the cosine
        // below would divide by zero.
        float const minReach = std::max(1e-4f * total, std::abs(a - b));
        // For bones 1 and 0.7, a bent limb stops at 0.995 * 1.7 = 1.6915, while one that was
        // already straight keeps the full 1.7. Without the second term a straight limb would be
        // pulled in.
        float const maxReach = std::max(0.995f * total, std::min(total, extension));
        // Bones 1 and 0.4 with a target 0.28 away: the reach rises to 0.6 and the error is 0.32.
        // The start angle's cosine is then (1 + 0.36 - 0.16) / 1.2 = 1, so the limb lies folded on
        // the target line.
        double const reach = distance < minReach ? minReach : std::min(maxReach, distance);
        Float3 const toward = (target - start) / distance;
        tip = start + toward * float(reach);
        error = std::abs(float(distance - reach));
        reached = error <= 0.001f * total;
        double const cosine = (double(a) * a + reach * reach - double(b) * b) / (2.0 * a * reach);
        // At full stretch or full fold the cosine is 1 and rounding can push it just past, where
        // acos would give NaN.
        double const angle = std::acos(std::clamp(cosine, -1.0, 1.0));
        // The angle between the directions from the mid joint to the start and to the tip: -1 for
        // a straight limb, 1 for a closed one. It does not depend on the bend plane, so it can be
        // checked without a pole.
        elbowCosine = float((double(a) * a + double(b) * b - reach * reach) / (2.0 * a * b));
        if (pole != nullptr)
        {
            Float3 const off = *pole - start;
            // Removing the part along the target line leaves the direction in which the joint must
            // stand off. A pole on that line would leave nothing to normalize.
            Float3 const side = core::Normalized(off - toward * core::Dot(off, toward));
            mid = start + toward * float(a * std::cos(angle)) + side * float(a * std::sin(angle));
        }
    }
    // The tip is set for any target, but the mid joint only with a pole. Without one, the lengths
    // and reach fix only the elbow's opening, not the plane it bends in.
    Float3 tip;
    Float3 mid;
    float elbowCosine = 0.0f;
    float error = 0.0f;
    bool reached = false;
};

// A root turned and uniformly scaled (the rotation-and-scale parents the
// solve takes its direct path under), a start below it, a limb of model
// lengths a and b, and a bone hanging from the end.
struct ScaledLimb
{
    // The scale must not be zero, since bone lengths are divided by it. The bend, turn and scale
    // are put together so that model lengths still come out as a and b.
    ScaledLimb(float a, float b, float scale, bool straight, Quaternion turn)
    {
        // Divided here and multiplied back by the root: 0.8 under a scale of 2.5 is stored as 0.32
        // and measures 0.8 in model space.
        Float3 const upper = core::Normalized(Float3{0.2f, 1.0f, 0.3f}) * (a / scale);
        Float3 const lower = straight ? core::Normalized(upper) * (b / scale)
                                      : core::Normalized(Float3{-0.1f, 1.0f, -0.6f}) * (b / scale);
        skeleton = rigs::BuildSkeleton({-1, 0, 1, 2, 3}, {{0.5f, -0.2f, 1.0f}, {0.3f, 0.1f, 0.0f}, upper, lower,
                                                          {0.0f, 0.2f, 0.0f}});
        pose = rigs::BindPose(*skeleton);
        // Turn and scale go into the pose, not the bind pose, so the cache must be built after
        // them.
        pose[0].rotation = turn;
        pose[0].scale = Float3::One * scale;
        // Gives the bent limb a start rotation other than identity, so the solve has to build on
        // an existing local rotation.
        if (!straight)
            pose[1].rotation = core::Normalized(Quaternion{0.1f, -0.3f, 0.2f, 0.9f});
        cache.Build(*skeleton, rigs::SpanOf(pose));
    }
    Float3 At(int bone) const { return rigs::TranslationOf(cache.At(bone)); }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Transform> pose;
    ModelPoseCache cache;
};

TEST(TwoBoneIk, TipsAndElbowsFollowTheLawOfCosines)
{
    Quaternion const turn = core::Normalized(Quaternion{0.3f, 0.5f, -0.2f, 0.8f});
    struct Case
    {
        char const* name;
        float a, b, scale;
        bool straight;
        // The target as a share of full stretch along a fixed direction from the start.
        float share;
        bool usePole;
    };
    // Each row picks a different branch of the expected reach: within range, capped at 0.995,
    // capped at full stretch, or raised to the minimum. The scaled rows also check that the result
    // is in model units, not local ones.
    Case const cases[] = {
        {"reachable, bent", 1.0f, 1.2f, 1.0f, false, 0.7f, false},
        {"reachable, a pole", 1.0f, 1.2f, 1.0f, false, 0.6f, true},
        {"reachable under a scaled root, a pole", 0.8f, 0.5f, 2.5f, false, 0.8f, true},
        {"straight out to full stretch from straight", 1.0f, 0.7f, 1.0f, true, 1.0f, false},
        {"straight limb bent by a pole", 1.0f, 0.7f, 1.0f, true, 0.5f, true},
        {"out of reach from bent: 0.995 of stretch", 1.0f, 1.2f, 1.0f, false, 2.0f, false},
        {"out of reach from straight: full stretch", 0.6f, 0.9f, 1.5f, true, 3.0f, true},
        {"too close for unequal bones", 1.0f, 0.4f, 1.0f, false, 0.2f, true},
        {"equal bones folding almost shut", 0.9f, 0.9f, 1.0f, false, 0.01f, true},
    };
    Float3 const direction = core::Normalized(Float3{0.4f, -0.3f, 0.85f});
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScaledLimb limb(c.a, c.b, c.scale, c.straight, turn);
        Float3 const s = limb.At(1);
        // Confirms that the rig really has the lengths the expectation is computed from before
        // anything is solved.
        ASSERT_NEAR(core::Length(limb.At(2) - s), c.a, 1e-5f);
        ASSERT_NEAR(core::Length(limb.At(3) - limb.At(2)), c.b, 1e-5f);
        TwoBoneIkSettings settings;
        settings.target = s + direction * (c.share * (c.a + c.b));
        settings.usePole = c.usePole;
        // A pole well off the target direction, so the plane through start, target and pole is
        // well defined.
        settings.pole = s + core::Normalized(Float3{1.0f, 0.5f, -0.2f}) * 2.0f;
        // Reads the tip's distance before the solve. Taken afterwards, the extension would be the
        // solver's own result and the limit for straight limbs would prove nothing.
        LawOfCosines const expected(s, c.a, c.b, core::Length(limb.At(3) - s), settings.target,
                                    c.usePole ? &settings.pole : nullptr);

        IkSolveResult const result =
            SolveTwoBone(*limb.skeleton, rigs::SpanOf(limb.pose), limb.cache, kArm, settings);
        ASSERT_TRUE(result.solved);
        EXPECT_EQ(result.reached, expected.reached);
        EXPECT_NEAR(result.error, expected.error, 2e-4f);
        // Grows with the limb, since float error does too: 4.4e-4 for lengths 1 and 1.2.
        float const tolerance = 2e-4f * (c.a + c.b);
        EXPECT_TRUE(rigs::Near(limb.At(1), s, 1e-6f)) << "the start stays";
        // Out of range, the expected tip lies on the line to the target at the clamped reach, so
        // this also checks the direction of a miss.
        EXPECT_TRUE(rigs::Near(limb.At(3), expected.tip, tolerance));
        EXPECT_NEAR(core::Length(limb.At(2) - s), c.a, tolerance);
        EXPECT_NEAR(core::Length(limb.At(3) - limb.At(2)), c.b, tolerance);
        Float3 const toStart = core::Normalized(s - limb.At(2));
        Float3 const toTip = core::Normalized(limb.At(3) - limb.At(2));
        EXPECT_NEAR(core::Dot(toStart, toTip), expected.elbowCosine, 1e-3f) << "the elbow's opening";
        if (c.usePole)
        {
            EXPECT_TRUE(rigs::Near(limb.At(2), expected.mid, tolerance)) << "the elbow in the pole's plane";
        }
        // The end's child follows the end rigidly.
        Float3 const hanging = limb.At(4) - limb.At(3);
        // Bone 4's offset is not divided by the scale when the rig is built, so it grows with the
        // root: 0.5 at a scale of 2.5.
        EXPECT_NEAR(core::Length(hanging), 0.2f * c.scale, 1e-5f);
        std::vector<Transform> copy = limb.pose;
        ModelPoseCache fresh;
        fresh.Build(*limb.skeleton, rigs::SpanOf(copy));
        for (int i = 0; i < limb.skeleton->BoneCount(); ++i)
            EXPECT_TRUE(rigs::NearMatrix(fresh.At(i), limb.cache.At(i), 1e-5f)) << "bone " << i;
    }
}

// A target straight behind the tip once the elbow has opened to its reach:
// the swing is a half turn, about any axis across the bent tip's direction.
// That direction comes here from the limb's plane in double: at the start,
// the law of cosines' angle off the upper bone, toward the side the lower
// bone bends to (the elbow's turn keeps the side).
TEST(TwoBoneIk, ATargetBehindTheBentTipIsMetByAHalfTurn)
{
    Quaternion const turn = core::Normalized(Quaternion{-0.2f, 0.6f, 0.1f, 0.7f});
    struct Case
    {
        char const* name;
        float a, b, scale;
        // The reach as a share of full stretch.
        float share;
    };
    // Each reach lies strictly between |a - b| and 0.995 of full stretch, so no clamping occurs
    // and the target can be met. In the last row it is 0.91, between 0.6 and 1.393.
    Case const cases[] = {
        {"half stretch", 1.0f, 1.2f, 1.0f, 0.5f},
        {"near full stretch under a scaled root", 0.8f, 0.5f, 2.5f, 0.9f},
        {"close in for unequal bones", 1.0f, 0.4f, 1.0f, 0.65f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScaledLimb limb(c.a, c.b, c.scale, false, turn);
        Float3 const s = limb.At(1);
        auto const wide = [](Float3 v) { return std::array<double, 3>{v.x, v.y, v.z}; };
        // Both vectors are taken before the solve. The upper bone and the start-to-tip line span
        // the plane in which the elbow opens.
        std::array<double, 3> const u = wide(limb.At(2) - s);
        std::array<double, 3> const r = wide(limb.At(3) - s);
        double const uLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        double const along = (r[0] * u[0] + r[1] * u[1] + r[2] * u[2]) / (uLength * uLength);
        // What remains of the tip's direction after its part along the upper bone is removed. It
        // points to the side the lower bone bends to, which is why the sine term below is added.
        std::array<double, 3> w{r[0] - u[0] * along, r[1] - u[1] * along, r[2] - u[2] * along};
        double const wLength = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        double const reach = double(c.share) * (double(c.a) + double(c.b));
        // For bones 1 and 1.2 at half stretch the reach is 1.1, giving (1 + 1.21 - 1.44) / 2.2 =
        // 0.35. The opened tip then lies about 70 degrees off the upper bone.
        double const cosine = (double(c.a) * c.a + reach * reach - double(c.b) * c.b) / (2.0 * c.a * reach);
        double const sine = std::sqrt(1.0 - cosine * cosine);
        Float3 toward{};
        // Pointers to the three members let the loop write them by index, next to the double
        // arrays.
        float* const out[3] = {&toward.x, &toward.y, &toward.z};
        for (int k = 0; k < 3; ++k)
            *out[k] = float(cosine * u[usize(k)] / uLength + sine * w[usize(k)] / wLength);
        TwoBoneIkSettings settings;
        // Exactly opposite the opened tip and at the same distance. The cross product of opposite
        // directions vanishes, so a swing that takes its axis from it would have none to turn
        // about.
        settings.target = s - toward * float(reach);
        // No pole is given, so of this result only the elbow's opening is used.
        LawOfCosines const expected(s, c.a, c.b, core::Length(limb.At(3) - s), settings.target, nullptr);

        IkSolveResult const result = SolveTwoBone(*limb.skeleton, rigs::SpanOf(limb.pose), limb.cache, kArm, settings);
        ASSERT_TRUE(result.solved);
        float const tolerance = 2e-4f * (c.a + c.b);
        EXPECT_TRUE(result.reached);
        EXPECT_NEAR(result.error, 0.0f, tolerance);
        EXPECT_TRUE(rigs::Near(limb.At(3), settings.target, tolerance));
        EXPECT_TRUE(rigs::Near(limb.At(1), s, 1e-6f)) << "the start stays";
        EXPECT_NEAR(core::Length(limb.At(2) - s), c.a, tolerance);
        EXPECT_NEAR(core::Length(limb.At(3) - limb.At(2)), c.b, tolerance);
        Float3 const toStart = core::Normalized(s - limb.At(2));
        Float3 const toTip = core::Normalized(limb.At(3) - limb.At(2));
        EXPECT_NEAR(core::Dot(toStart, toTip), expected.elbowCosine, 1e-3f) << "the elbow's opening";
    }
}

// A root scaled evenly, and unevenly by a few millionths, which the solve
// still takes for a rotation and one scale: the turned local rotations stay
// of unit length to the rounding, and the tip meets the target.
TEST(TwoBoneIk, ARootScaledNearlyEvenlyLeavesTheTurnedRotationsOfUnitLength)
{
    Quaternion const turn = core::Normalized(Quaternion{0.3f, 0.5f, -0.2f, 0.8f});
    // The uneven rows differ between axes by four to six millionths. A little of that scale can
    // leak into a rotation taken from the matrix, which the unit-length check below would show.
    Float3 const scales[] = {
        Float3::One, Float3::One * 2.5f, {1.0f, 1.000004f, 1.0f}, {1.5f, 1.5f, 1.500006f}, {0.999996f, 1.0f, 1.0f}};
    Float3 const directions[] = {{0.4f, -0.3f, 0.85f}, {-0.7f, 0.2f, 0.1f}, {0.1f, 0.9f, -0.4f}};
    for (Float3 const& scale : scales)
        for (Float3 const& direction : directions)
        {
            SCOPED_TRACE(::testing::Message() << "scale " << scale.x << " " << scale.y << " " << scale.z);
            ScaledLimb limb(1.0f, 1.2f, 1.0f, false, turn);
            limb.pose[0].scale = scale;
            // The root's scale was replaced after the constructor had built the cache, so the
            // cache must be built again before lengths are read or a solve is run.
            limb.cache.Build(*limb.skeleton, rigs::SpanOf(limb.pose));
            Float3 const s = limb.At(1);
            // Measured instead of assumed: the limb is built for a scale of 1, so a root scaled by
            // 2.5 makes the bones 2.5 and 3.0 long.
            float const a = core::Length(limb.At(2) - s);
            float const b = core::Length(limb.At(3) - limb.At(2));
            TwoBoneIkSettings settings;
            settings.target = s + core::Normalized(direction) * (0.7f * (a + b));
            IkSolveResult const result =
                SolveTwoBone(*limb.skeleton, rigs::SpanOf(limb.pose), limb.cache, kArm, settings);
            ASSERT_TRUE(result.solved);
            // Bones 1 and 2 are the ones the solve turns. The root is taken in double so that the
            // check adds little rounding of its own to a tolerance of a few float steps.
            for (int bone = 1; bone < 3; ++bone)
                EXPECT_NEAR(std::sqrt(double(core::LengthSquared(limb.pose[usize(bone)].rotation))), 1.0, 3e-7)
                    << "bone " << bone;
            EXPECT_TRUE(rigs::Near(limb.At(3), settings.target, 2e-4f * (a + b)));
        }
}

// Without one of its bones the limb has no elbow angle to solve. The call still counts as solved,
// but it only measures.
TEST(TwoBoneIk, AZeroLengthBoneLeavesThePoseAndReportsTheTipsDistance)
{
    struct Case
    {
        char const* name;
        float a, b;
    };
    Case const cases[] = {{"no upper bone", 0.0f, 1.0f}, {"no lower bone", 1.0f, 0.0f}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScaledLimb limb(c.a, c.b, 1.0f, false, Quaternion::Identity);
        std::vector<Transform> const before = limb.pose;
        Float3 const tip = limb.At(3);
        // On the tip, 0.0005 away and far off. With a total length of 1 the tolerance is 0.001, so
        // the first two count as reached although nothing moves. The same limb serves all three
        // because the pose must stay as it was.
        for (Float3 const target : {tip, tip + Float3{0.0f, 0.0005f, 0.0f}, Float3{4.0f, 1.0f, -2.0f}})
        {
            TwoBoneIkSettings settings;
            settings.target = target;
            IkSolveResult const result =
                SolveTwoBone(*limb.skeleton, rigs::SpanOf(limb.pose), limb.cache, kArm, settings);
            float const distance = core::Length(tip - target);
            EXPECT_TRUE(result.solved);
            EXPECT_EQ(result.reached, distance <= 0.001f * (c.a + c.b));
            EXPECT_NEAR(result.error, distance, 1e-6f);
            // A tolerance of zero: the rotations must be the same values, not merely close.
            for (usize i = 0; i < before.size(); ++i)
                EXPECT_TRUE(rigs::SameRotation(limb.pose[i].rotation, before[i].rotation, 0.0f)) << "bone " << i;
            EXPECT_TRUE(rigs::Near(limb.At(3), tip, 0.0f));
        }
    }
}

TEST(TwoBoneIk, WeightsBlendTheRotationsAndZeroLeavesThePose)
{
    ArmRig full;
    TwoBoneIkSettings settings;
    settings.target = {1, 1, 0};
    // The full-weight result is the reference that the half-weight arm is compared with below.
    full.Solve(kArm, settings);

    ArmRig none;
    settings.weight = 0.0f;
    IkSolveResult const untouched = none.Solve(kArm, settings);
    EXPECT_TRUE(untouched.solved);
    // Nothing moves at weight 0, yet the error is still the tip's distance: from (0, 2, 0) to (1,
    // 1, 0), about 1.414.
    EXPECT_NEAR(untouched.error, core::Length(none.At(3) - settings.target), 1e-6f);
    EXPECT_TRUE(none.pose[1].rotation == Quaternion::Identity);

    ArmRig half;
    settings.weight = 0.5f;
    half.Solve(kArm, settings);
    // The bind rotations are identity, so half weight must be halfway from identity to the full
    // result for each joint. The blend is of rotations, so the tip need not land midway to the
    // target.
    for (int bone : {1, 2})
        EXPECT_TRUE(rigs::SameRotation(half.pose[usize(bone)].rotation,
                                       core::Slerp(Quaternion::Identity, full.pose[usize(bone)].rotation, 0.5f),
                                       1e-5f));
    EXPECT_TRUE(half.CacheCurrent());
}

TEST(TwoBoneIk, ATipOffsetStandsInForAMissingEndAndMatchRotationTurnsTheEnd)
{
    ArmRig rig;
    TwoBoneIkSettings settings;
    settings.target = {1, 1, 0};
    settings.useTipOffset = true;
    // Equal to bone 3's own offset from the elbow, so this is the same arm with its end described
    // by a point instead of a bone.
    settings.tipOffset = {0, 1, -0.3f};
    IkSolveResult const result = rig.Solve({1, 2, -1}, settings);
    EXPECT_TRUE(result.reached);
    EXPECT_TRUE(rigs::Near(core::TransformPoint(settings.tipOffset, rig.cache.At(2)), settings.target, 2e-3f));

    ArmRig turned;
    settings = {};
    settings.target = {1, 1, 0};
    settings.matchRotation = true;
    settings.targetRotation = Quaternion::FromAxisAngle(Float3::UnitX, 0.5f);
    turned.Solve(kArm, settings);
    // The wanted rotation is in model space, so it is compared with the end's cached matrix and
    // not with its local rotation.
    EXPECT_TRUE(rigs::SameRotation(ik::RotationOf(turned.cache.At(3)), settings.targetRotation, 1e-4f));
}

// Bone 4 hangs from the root, so turning the arm does not carry it along. The solve has to move
// the bone itself and also bend the arm so that the point where the elbow held it arrives at the
// same place.
TEST(TwoBoneIk, ADetachedEndIsMovedToTheTargetAndTheArmMeetsIt)
{
    ArmRig rig;
    TwoBoneIkSettings settings;
    settings.target = {1, 1, 0};
    Float3 const before = rig.At(4);
    IkSolveResult const result = rig.Solve({1, 2, 4}, settings);
    ASSERT_TRUE(result.solved);
    EXPECT_TRUE(rigs::Near(rig.At(4), settings.target, 1e-4f));
    // The arm's tip (bone 4 seen from the elbow before solving) meets it.
    Float3 const offset = core::TransformPoint(before, core::Inverse(ArmRig().cache.At(2)));
    EXPECT_TRUE(rigs::Near(core::TransformPoint(offset, rig.cache.At(2)), settings.target, 5e-3f));
    EXPECT_TRUE(rig.CacheCurrent());

    ArmRig half;
    settings.weight = 0.5f;
    half.Solve({1, 2, 4}, settings);
    // The detached end is blended by position: halfway from (2, 0, 0) to (1, 1, 0) is (1.5, 0.5,
    // 0).
    EXPECT_TRUE(rigs::Near(half.At(4), (before + settings.target) * 0.5f, 1e-4f));
}

// A rig kept in centimetres is far from singular: its detached end is moved
// to the target and the arm meets it as the same rig in metres does.
TEST(TwoBoneIk, ADetachedEndOfARigKeptInCentimetresIsSolvedAsInMetres)
{
    TwoBoneIkSettings settings;
    settings.target = {1, 1, 0};
    ArmRig metres;
    ASSERT_TRUE(metres.Solve({1, 2, 4}, settings).solved);
    for (float const unit : {0.01f, 0.005f})
    {
        SCOPED_TRACE(::testing::Message() << "unit " << unit);
        ArmRig rig;
        // The rig's constructor made its pose and cache from the metre offsets, so both are
        // replaced before the solve.
        KeepIn(*rig.skeleton, unit);
        rig.pose = rigs::BindPose(*rig.skeleton);
        rig.cache.Build(*rig.skeleton, rigs::SpanOf(rig.pose));
        // Confirms the conversion first: the stored offset of 200 under a scale of 0.01 is still 2
        // in model space, so the same target suits both rigs.
        ASSERT_TRUE(rigs::Near(rig.At(4), {2, 0, 0}, 1e-5f));
        IkSolveResult const result = rig.Solve({1, 2, 4}, settings);
        ASSERT_TRUE(result.solved);
        EXPECT_TRUE(rigs::Near(rig.At(4), settings.target, 1e-4f));
        for (int bone = 1; bone < 5; ++bone)
            EXPECT_TRUE(rigs::Near(rig.At(bone), metres.At(bone), 1e-4f)) << "bone " << bone;
        EXPECT_TRUE(rig.CacheCurrent());
    }
}

// Bones 0 -> 1 -> 2 -> 3, unit steps along +Y, aiming along local +Z.
struct AimRig
{
    // Unlike the arm's rig, this one leaves the cache unbuilt. The tests read it only after a
    // solve, which has to fill it. The skeleton must stay declared before the pose that is made
    // from it.
    AimRig() : skeleton(rigs::BuildChain(4)), pose(rigs::BindPose(*skeleton)) {}
    IkSolveResult Solve(std::vector<int> const& bones, std::vector<float> const& shares, AimIkSettings const& settings)
    {
        return SolveAim(*skeleton, rigs::SpanOf(pose), cache, {bones.data(), bones.size()},
                        {shares.data(), shares.size()}, settings);
    }
    // Reads local +Z, the axis the tests that call it aim along.
    Float3 Aim(int bone) { return core::RotateVector(ik::RotationOf(cache.At(bone)), Float3::UnitZ); }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Transform> pose;
    ModelPoseCache cache;
};

TEST(AimIk, BadChainsAreRejected)
{
    struct Case
    {
        std::vector<int> bones;
        std::vector<float> shares;
        Float3 axis;
    };
    // In order: no bones, 17 bones, two shares for three bones, a child listed before its parent,
    // an aim axis without direction, and an index outside the four bones.
    Case const cases[] = {
        {{}, {}, Float3::UnitZ},
        {std::vector<int>(17, 3), {}, Float3::UnitZ},
        {{1, 2, 3}, {1, 1}, Float3::UnitZ},
        {{3, 2}, {}, Float3::UnitZ},
        {{3}, {}, Float3::Zero},
        {{2, 9}, {}, Float3::UnitZ},
    };
    for (Case const& c : cases)
    {
        AimRig rig;
        AimIkSettings settings;
        // Directly behind bone 3, so a chain that was accepted by mistake would have to turn and
        // would fail the identity check.
        settings.target = {0, 3, -5};
        settings.aimAxis = c.axis;
        IkSolveResult const result = rig.Solve(c.bones, c.shares, settings);
        EXPECT_FALSE(result.solved);
        EXPECT_TRUE(rig.pose[3].rotation == Quaternion::Identity);
    }
}

TEST(AimIk, TargetsAreAimedAtWithinTheLimits)
{
    struct Case
    {
        Float3 target;
        float maxTurn;
        float maxTilt;
        float error;
        bool beyond;
        Float3 aim;
    };
    // Bone 3 stands at height 3, so targets with y = 3 are level with it and need only a turn. A
    // negative turn limit acts as none, leaving the 45 degrees to (5, 3, 5) as error. A target on
    // the bone itself gives no direction, so the aim stays and the error is 0.
    Case const cases[] = {
        {{0, 3, 5}, core::kPi, core::kHalfPi, 0.0f, false, {0, 0, 1}},
        {{4, 3, 0}, core::kPi, core::kHalfPi, 0.0f, false, {1, 0, 0}},
        // Behind, with a quarter turn allowed: turned toward the side of it.
        {{0.01f, 3, -5}, core::kHalfPi, core::kHalfPi, core::kHalfPi, true, {1, 0, 0}},
        // No yaw at all.
        {{5, 3, 5}, -1.0f, core::kHalfPi, core::kPi / 4.0f, true, {0, 0, 1}},
        // A tilt limit above a quarter turn is a quarter turn.
        {{0, 8, 0.001f}, core::kPi, 3.0f, 0.0f, false, {0, 1, 0}},
        {{0, 3, 0}, core::kPi, core::kHalfPi, 0.0f, false, {0, 0, 1}},
    };
    for (Case const& c : cases)
    {
        AimRig rig;
        AimIkSettings settings;
        settings.target = c.target;
        settings.maxTurn = c.maxTurn;
        settings.maxTilt = c.maxTilt;
        IkSolveResult const result = rig.Solve({3}, {}, settings);
        ASSERT_TRUE(result.solved);
        // The target behind is 0.01 to the side at distance 5, about 0.002 radians short of a half
        // turn. The tolerance covers that difference from the rounded expectation.
        EXPECT_NEAR(result.error, c.error, 5e-3f) << c.target.x << " " << c.target.z;
        EXPECT_EQ(result.beyondLimits, c.beyond);
        EXPECT_TRUE(rigs::Near(rig.Aim(3), c.aim, 2e-3f)) << c.target.x << " " << c.target.z;
    }
}

TEST(AimIk, SharesSpreadTheTurnAndWeightZeroOnlyMeasures)
{
    AimIkSettings settings;
    settings.target = {5, 3, 0};
    AimRig shared;
    // The target needs a quarter turn. Bone 1 takes half of it, 45 degrees, and bone 3 with a
    // share of 1 takes all that is left, so the aim is still met.
    shared.Solve({1, 3}, {0.5f, 1.0f}, settings);
    // The angle of a unit quaternion is twice the arc cosine of w. The absolute value treats q and
    // -q as the same rotation, and the clamp keeps rounding from pushing w past 1.
    float const firstTurn = 2.0f * core::Acos(core::Clamp(core::Abs(shared.pose[1].rotation.w), 0.0f, 1.0f));
    EXPECT_NEAR(firstTurn, core::kHalfPi * 0.5f, 1e-3f);
    EXPECT_TRUE(rigs::Near(shared.Aim(3), {1, 0, 0}, 1e-3f));

    AimRig skipped;
    // Shares of zero or less leave their bones alone, and the last bone makes the whole turn.
    skipped.Solve({1, 2, 3}, {-1.0f, 0.0f, 1.0f}, settings);
    EXPECT_TRUE(skipped.pose[1].rotation == Quaternion::Identity);
    EXPECT_TRUE(skipped.pose[2].rotation == Quaternion::Identity);
    EXPECT_TRUE(rigs::Near(skipped.Aim(3), {1, 0, 0}, 1e-3f));

    AimRig measured;
    settings.target = {0, 3, -5};
    settings.maxTurn = core::kHalfPi;
    settings.weight = 0.0f;
    IkSolveResult const result = measured.Solve({3}, {}, settings);
    EXPECT_TRUE(result.beyondLimits);
    // The full half turn remains because nothing was applied. At full weight the same limit would
    // leave a quarter turn, as in the limits test above.
    EXPECT_NEAR(result.error, core::kPi, 1e-3f);
    EXPECT_FALSE(result.reached);
    EXPECT_TRUE(measured.pose[3].rotation == Quaternion::Identity);
}

// Aiming fixes only one axis and leaves the roll about it free. The first solve turns about the
// vertical, so local up must stay up.
TEST(AimIk, TheRollKeepsTheAnimatedUpOrTurnsToTheWantedOne)
{
    AimIkSettings settings;
    settings.target = {5, 3, 0};
    settings.upAxis = Float3::UnitY;
    AimRig kept;
    kept.Solve({3}, {}, settings);
    Float3 const up = core::RotateVector(ik::RotationOf(kept.cache.At(3)), Float3::UnitY);
    EXPECT_TRUE(rigs::Near(up, {0, 1, 0}, 1e-4f));

    settings.useUp = true;
    // Perpendicular to the aim direction +X, so both wishes can be met exactly. The last check
    // makes sure that rolling does not spoil the aim.
    settings.up = {0, 0, 1};
    AimRig rolled;
    rolled.Solve({3}, {}, settings);
    Float3 const wanted = core::RotateVector(ik::RotationOf(rolled.cache.At(3)), Float3::UnitY);
    EXPECT_TRUE(rigs::Near(wanted, {0, 0, 1}, 1e-4f));
    EXPECT_TRUE(rigs::Near(rolled.Aim(3), {1, 0, 0}, 1e-4f));
}

// Pelvis 0 at height 2; legs 1 -> 2 -> 3 and 4 -> 5 -> 6 with slightly bent
// knees, feet at height 0 at x = +-0.2; bone 7 a foot parented to the pelvis.
struct LegRig
{
    // The left hip is at (0.2, 2, 0), the knee at (0.2, 1, 0.1) and the foot at (0.2, 0, 0). Each
    // leg bone is sqrt(1.01) long, so full stretch is 2.01 and the legs start almost straight. The
    // cache is left for the solve to fill.
    LegRig()
        : skeleton(rigs::BuildSkeleton({-1, 0, 1, 2, 0, 4, 5, 0},
                                       {{0, 2, 0},
                                        {0.2f, 0, 0},
                                        {0, -1, 0.1f},
                                        {0, -1, -0.1f},
                                        {-0.2f, 0, 0},
                                        {0, -1, 0.1f},
                                        {0, -1, -0.1f},
                                        {0.2f, -2, 0}})),
          pose(rigs::BindPose(*skeleton))
    {
        settings.liftHeight = 0.1f;
        settings.pelvisDropMax = 0.2f;
        settings.maxTilt = 0.5f;
        settings.raiseRate = 10.0f;
        settings.lowerRate = 10.0f;
    }
    // The smoothing state lives in the rig, so repeated calls act as successive frames. Bone 0 is
    // passed as the pelvis, and grounds are matched to legs by position.
    FootIkResult Solve(std::vector<FootIkLeg> const& legs, std::vector<FootGround> const& grounds, float dt = 0.016f)
    {
        return SolveFootIk(*skeleton, rigs::SpanOf(pose), cache, 0, {legs.data(), legs.size()},
                           {grounds.data(), grounds.size()}, settings, state, dt);
    }
    Float3 At(int bone) const { return rigs::TranslationOf(cache.At(bone)); }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Transform> pose;
    ModelPoseCache cache;
    FootIkSettings settings;
    FootIkState state;
};

// The left leg stands at x = 0.2 and the right at x = -0.2. Tests that give only the left one
// leave the other out of the solve.
FootIkLeg const kLeft{1, 2, 3, {1, 0, 0}};
FootIkLeg const kRight{4, 5, 6, {1, 0, 0}};

FootGround Ground(float height, Float3 normal = {0, 1, 0})
{
    // The hit lies at x = 0 rather than under the foot, yet the tests expect the foot to keep its
    // x of 0.2: only the height along up matters here. A miss is written as {false, {}, {}}.
    return {true, {0, height, 0}, normal};
}

TEST(FootIk, BadInputIsRejectedAndLeavesTheState)
{
    struct Case
    {
        std::vector<FootIkLeg> legs;
        usize grounds;
        Float3 up;
    };
    // In order: no legs, five legs, fewer grounds than legs, an up vector without direction, a
    // start below its mid, and a mid equal to its end.
    Case const cases[] = {
        {{}, 0, {0, 1, 0}},
        {{kLeft, kLeft, kLeft, kLeft, kLeft}, 5, {0, 1, 0}},
        {{kLeft, kRight}, 1, {0, 1, 0}},
        {{kLeft}, 1, {0, 0, 0}},
        {{{2, 1, 3, {}}}, 1, {0, 1, 0}},
        {{{1, 2, 2, {}}}, 1, {0, 1, 0}},
    };
    for (Case const& c : cases)
    {
        LegRig rig;
        rig.settings.up = c.up;
        FootIkResult const result = rig.Solve(c.legs, std::vector<FootGround>(c.grounds, Ground(0.1f)));
        EXPECT_FALSE(result.solved);
        // A rejected call must not count as the first one, or the next good solve would ease from
        // an empty state instead of jumping to its values.
        EXPECT_FALSE(rig.state.initialized);
    }
}

TEST(FootIk, PlantsFollowTheFootHeightAndTheFirstSolveJumps)
{
    struct Case
    {
        float groundHeight;
        float plant;
    };
    // The foot stays at height 0 and the animation's ground is lowered, which lifts the foot
    // relative to it. With a lift height of 0.1, it is fully planted up to 0.1 above, half at 0.15
    // and released from 0.2 on.
    Case const cases[] = {{0.0f, 1.0f}, {-0.1f, 1.0f}, {-0.15f, 0.5f}, {-0.2f, 0.0f}, {-0.5f, 0.0f}};
    for (Case const& c : cases)
    {
        LegRig rig;
        rig.settings.groundHeight = c.groundHeight;
        FootIkResult const result = rig.Solve({kLeft}, {Ground(c.groundHeight)});
        ASSERT_TRUE(result.solved);
        EXPECT_NEAR(rig.state.legPlant[0], c.plant, 1e-5f) << c.groundHeight;
        if (c.plant == 0.0f)
        {
            EXPECT_EQ(result.legError[0], 0.0f);
            EXPECT_TRUE(rig.pose[1].rotation == Quaternion::Identity) << "no solve for a lifted foot";
        }
    }

    LegRig raised;
    FootIkResult const result = raised.Solve({kLeft}, {Ground(0.1f)});
    // The first solve takes the whole 0.1. Eased at rate 10 over 0.016 seconds it would have
    // covered only about 0.015.
    EXPECT_NEAR(raised.state.legOffset[0], 0.1f, 1e-6f);
    // Ground above the foot bends the knee and does not lift the pelvis.
    EXPECT_NEAR(result.pelvisOffset, 0.0f, 1e-6f);
    EXPECT_TRUE(rigs::Near(raised.At(3), {0.2f, 0.1f, 0}, 1e-3f));
}

TEST(FootIk, APlantedFootOverAHoleDropsThePelvisWithinItsLimit)
{
    LegRig rig;
    FootIkResult const result = rig.Solve({kLeft, kRight}, {Ground(-0.3f), {false, {}, {}}});
    EXPECT_NEAR(rig.state.legOffset[0], -0.3f, 1e-6f);
    // The foot wants 0.3 down but the drop is limited to 0.2, which takes the pelvis from 2 to
    // 1.8. The right leg found no ground and has no say in it.
    EXPECT_NEAR(result.pelvisOffset, -0.2f, 1e-6f);
    EXPECT_NEAR(rig.At(0).y, 1.8f, 1e-5f);
    // 2.1 below the lowered hip is beyond the leg's reach of 2.
    EXPECT_NEAR(rig.At(3).y, 1.8f - 2.0f, 2e-3f) << "the leg stretches toward it";
    EXPECT_EQ(rig.state.legPlant[1], 0.0f) << "no hit releases the foot";
}

TEST(FootIk, SmoothingEasesAtTheRatesAndHoldsWithoutTime)
{
    LegRig rig;
    // Weight 0 keeps the pose as animated while the smoothing state still advances, so the offsets
    // can be watched on their own.
    rig.settings.weight = 0.0f;
    FootIkResult const first = rig.Solve({kLeft}, {Ground(0.0f)});
    EXPECT_TRUE(first.solved);
    EXPECT_TRUE(rig.state.initialized);
    EXPECT_TRUE(rig.pose[1].rotation == Quaternion::Identity) << "weight 0 moves nothing";

    rig.Solve({kLeft}, {Ground(0.1f)}, 0.0f);
    EXPECT_EQ(rig.state.legOffset[0], 0.0f) << "no time, no change";
    rig.Solve({kLeft}, {Ground(0.1f)}, 0.1f);
    // An exponential approach: rate 10 over 0.1 seconds gives 1 - e^-1, so 0.0632 of the 0.1 is
    // covered.
    EXPECT_NEAR(rig.state.legOffset[0], 0.1f * (1.0f - core::Exp(-1.0f)), 1e-6f);
    rig.settings.raiseRate = -1.0f;
    // The offset is still below its goal of 0.1 here, so it would keep rising if the negative rate
    // did not stop it.
    float const held = rig.state.legOffset[0];
    rig.Solve({kLeft}, {Ground(0.1f)}, 0.1f);
    EXPECT_EQ(rig.state.legOffset[0], held) << "a negative rate freezes rising values";
}

TEST(FootIk, FeetTiltTowardTheGroundWithinTheLimit)
{
    struct Case
    {
        Float3 normal;
        float tilt;
    };
    float const sixty = core::kPi / 3.0f;
    // A 60 degree slope is 1.047 radians and is cut to the limit of 0.5. The normal (0.1, 1, 0) is
    // not of unit length, and its tilt is atan(0.1) = 0.0996687. A zero normal gives no direction,
    // so the foot stays level.
    Case const cases[] = {
        {{0, 1, 0}, 0.0f}, {{core::Sin(sixty), core::Cos(sixty), 0}, 0.5f}, {{0.1f, 1, 0}, 0.0996687f}, {{}, 0.0f}};
    for (Case const& c : cases)
    {
        LegRig rig;
        // The ground is at the foot's own height, so the leg has nothing to reach for and the
        // foot's model rotation shows the tilt alone.
        rig.Solve({kLeft}, {Ground(0.0f, c.normal)});
        Quaternion const foot = ik::RotationOf(rig.cache.At(3));
        float const angle = 2.0f * core::Acos(core::Clamp(core::Abs(foot.w), 0.0f, 1.0f));
        EXPECT_NEAR(angle, c.tilt, 1e-3f) << c.normal.x;
    }
}

TEST(FootIk, ADetachedFootIsMovedAndTheLegBendsToMeetIt)
{
    LegRig rig;
    // Bone 7 starts where foot 3 does, at (0.2, 0, 0), but hangs from the pelvis, so bending the
    // leg does not carry it along.
    FootIkLeg const detached{1, 2, 7, {1, 0, 0}};
    FootIkResult const result = rig.Solve({detached}, {Ground(0.1f)});
    ASSERT_TRUE(result.solved);
    EXPECT_TRUE(rigs::Near(rig.At(7), {0.2f, 0.1f, 0}, 1e-4f));
    // The foot is moved directly, so its position alone does not show that the leg followed. The
    // leg's error does.
    EXPECT_LT(result.legError[0], 5e-3f);
}

// A rig kept in centimetres is far from singular: the pelvis drops over a
// hole and a detached foot is met as in the same rig in metres.
TEST(FootIk, ARigKeptInCentimetresIsSolvedAsInMetres)
{
    for (float const unit : {0.01f, 0.005f})
    {
        SCOPED_TRACE(::testing::Message() << "unit " << unit);
        LegRig rig;
        KeepIn(*rig.skeleton, unit);
        // This rig's cache has not been built yet, so only the pose needs replacing after the
        // change of units, unlike in the arm's version of this test.
        rig.pose = rigs::BindPose(*rig.skeleton);
        FootIkResult const dropped = rig.Solve({kLeft, kRight}, {Ground(-0.3f), {false, {}, {}}});
        // Offsets are in model units: the drop is 0.2 and not 20, although the pelvis's stored
        // position is in centimetres.
        EXPECT_NEAR(dropped.pelvisOffset, -0.2f, 1e-6f);
        EXPECT_NEAR(rig.At(0).y, 1.8f, 1e-5f);
        EXPECT_NEAR(rig.At(3).y, 1.8f - 2.0f, 2e-3f);

        // A new rig, because the first has a lowered pelvis and a smoothing state that would make
        // this solve ease instead of jump.
        LegRig detached;
        KeepIn(*detached.skeleton, unit);
        detached.pose = rigs::BindPose(*detached.skeleton);
        FootIkResult const result = detached.Solve({{1, 2, 7, {1, 0, 0}}}, {Ground(0.1f)});
        ASSERT_TRUE(result.solved);
        EXPECT_TRUE(rigs::Near(detached.At(7), {0.2f, 0.1f, 0}, 1e-4f));
        EXPECT_LT(result.legError[0], 5e-3f);
    }
}

} // namespace
} // namespace foundation::animation
