// The animation math against an outside reference: glm's slerp, Hermite
// curve, quaternion rotation and 4x4 matrices. glm multiplies column
// vectors, and its column-major storage of M equals the row-major storage
// of the engine's row-vector matrix for the same transform, so matrices
// compare element by element: glm's parent * local is the engine's
// local x parent, and model * inverse(bind) its inverse bind x model.
#define GLM_ENABLE_EXPERIMENTAL
#include "AnimationRigs.h"
#include "Foundation/Animation/AimIk.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/FootIk.h"
#include "Foundation/Animation/TwoBoneIk.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/spline.hpp>
#include <gtest/gtest.h>
#include <random>

namespace foundation::animation
{
namespace
{

// glm's quaternion constructor takes w first while the engine's members are listed with w last, so
// the argument order here and in the matching FromGlm must stay crossed. Passing x first would
// compile and give a different rotation.
glm::quat ToGlm(Quaternion q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

glm::vec3 ToGlm(Float3 v)
{
    return {v.x, v.y, v.z};
}

Quaternion FromGlm(glm::quat q)
{
    return {q.x, q.y, q.z, q.w};
}

Float3 FromGlm(glm::vec3 v)
{
    return {v.x, v.y, v.z};
}

// Builds translation * rotation * scale. With column vectors the rightmost factor acts first, so a
// point is scaled, then turned, then moved.
glm::mat4 LocalMatrix(Transform const& t)
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), ToGlm(t.position));
    m = m * glm::mat4_cast(ToGlm(t.rotation));
    // glm::scale multiplies its matrix on the right, so the scale ends up innermost, along the
    // bone's own axes.
    return glm::scale(m, ToGlm(t.scale));
}

::testing::AssertionResult SameMatrix(glm::mat4 const& reference, Float4x4 const& engine, float tolerance)
{
    // The 16 floats are contiguous, column after column, so the translation sits at indices 12 to
    // 14 and one flat index serves both matrices.
    float const* const r = &reference[0][0];
    // The test is written as a negated <= so that a NaN on either side fails: a comparison with
    // NaN is false, and the negation reports the element.
    for (int i = 0; i < 16; ++i)
        if (!(core::Abs(r[i] - engine.m[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": glm " << r[i] << ", engine " << engine.m[i];
    return ::testing::AssertionSuccess();
}

// Model matrices by glm alone, parents first (the rigs number parents first).
std::vector<glm::mat4> GlmModels(Skeleton const& skeleton, std::vector<Transform> const& pose)
{
    std::vector<glm::mat4> models;
    for (usize i = 0; i < pose.size(); ++i)
    {
        int const parent = skeleton.Bones()[i].parent;
        glm::mat4 const local = LocalMatrix(pose[i]);
        // A negative parent marks a root, whose local matrix is already its model matrix. For any
        // other bone the parent's entry must already be in the vector; a parent numbered after its
        // child would read past the end.
        models.push_back(parent >= 0 ? models[usize(parent)] * local : local);
    }
    return models;
}

// Normalizes the axis first, so callers may pass any length, such as (1, 2, 3), but not a zero
// vector, which has no direction.
Quaternion Axis(float x, float y, float z, float angle)
{
    return Quaternion::FromAxisAngle(core::Normalized(Float3{x, y, z}), angle);
}

struct QuatPair
{
    Quaternion a, b;
    float s;
};

// The third pair checks the short way round: 3 and -3 radians about z are 6 radians apart one way
// but only about 0.28 the other. Their quaternions have a negative dot product, so glm::slerp
// flips one, and halfway lands at a half turn, not at zero.
QuatPair const kQuatPairs[] = {
    {Quaternion::Identity, Axis(0, 1, 0, 1.2f), 0.25f},
    {Axis(1, 2, 3, 0.4f), Axis(-2, 1, 0.5f, 2.5f), 0.6f},
    {Axis(0, 0, 1, 3.0f), Axis(0, 0, 1, -3.0f), 0.5f},
    {Axis(1, 0, 0, 0.2f), Axis(1, 1, 0, 0.5f), 0.9f},
};

TEST(GlmReference, LinearAndCubicRotationSamplingFollowSlerp)
{
    for (QuatPair const& pair : kQuatPairs)
    {
        AnimationTrack<Quaternion> track;
        // The keys lie at 0 and 2 seconds, so sampling at 2 * s gives the fraction s of the
        // segment. A sampler that used raw seconds as the fraction would fail.
        rigs::AddKeys(track, {{0.0f, pair.a}, {2.0f, pair.b}});
        track.interpolation = i32(Interpolation::Linear);
        Quaternion const linear = SampleQuat(&track, 2.0f * pair.s, Quaternion::Identity);
        EXPECT_TRUE(rigs::SameRotation(linear, FromGlm(glm::slerp(ToGlm(pair.a), ToGlm(pair.b), pair.s))));
        track.interpolation = i32(Interpolation::Cubic);
        // The cubic mode is expected to ease the slerp fraction by 3s² - 2s³, the Hermite weight
        // of the second key when both tangents are flat. For s = 0.25 it is 0.1875 - 0.03125 =
        // 0.15625, while s = 0.5 stays 0.5.
        float const eased = 3.0f * pair.s * pair.s - 2.0f * pair.s * pair.s * pair.s;
        Quaternion const cubic = SampleQuat(&track, 2.0f * pair.s, Quaternion::Identity);
        EXPECT_TRUE(
            rigs::SameRotation(cubic, FromGlm(glm::normalize(glm::slerp(ToGlm(pair.a), ToGlm(pair.b), eased)))));
    }
}

TEST(GlmReference, CubicVectorSamplingIsAHermiteCurveOfTheScaledTangents)
{
    struct Case
    {
        Float3 v0, out0, in1, v1;
        // All three are absolute times in seconds, with t between the two keys.
        float t0, t1, t;
    };
    Case const cases[] = {
        {{0, 0, 0}, {1, 2, 3}, {-1, 0, 4}, {5, 6, 7}, 0.0f, 1.0f, 0.3f},
        {{1, -2, 0.5f}, {0, 0, 0}, {3, 3, 3}, {-4, 2, 8}, 0.5f, 2.5f, 1.9f},
        {{2, 2, 2}, {-5, 1, 0}, {0.5f, -0.5f, 2}, {2, 2, 2}, 1.0f, 1.25f, 1.1f},
    };
    for (Case const& c : cases)
    {
        AnimationTrack<Float3> track;
        track.interpolation = i32(Interpolation::Cubic);
        rigs::AddKeys(track, {{c.t0, c.v0}, {c.t1, c.v1}});
        // Only the tangents facing the segment are set: the one leaving the first key and the one
        // entering the second.
        track.keyframes[0].outTangent = c.out0;
        track.keyframes[1].inTangent = c.in1;
        // Tangents are slopes per second, but glm::hermite wants them per unit of its 0 to 1
        // parameter, hence the factor d. In the third case d = 0.25, the parameter is 0.1 / 0.25 =
        // 0.4 and the x slope -5 becomes -1.25. The first case has d = 1 and would pass without
        // the scaling, so the other two are what test it.
        float const d = c.t1 - c.t0;
        glm::vec3 const reference =
            glm::hermite(ToGlm(c.v0), ToGlm(c.out0 * d), ToGlm(c.v1), ToGlm(c.in1 * d), (c.t - c.t0) / d);
        EXPECT_TRUE(rigs::Near(SampleVec3(&track, c.t, Float3::Zero), FromGlm(reference), 1e-5f));
    }
}

TEST(GlmReference, TransformLerpAndRotateVectorMatch)
{
    for (QuatPair const& pair : kQuatPairs)
    {
        Transform const a{{1, 2, 3}, pair.a, {1, 2, 1}};
        Transform const b{{-4, 0, 9}, pair.b, {3, 1, 0.5f}};
        // Position, scale and rotation are each blended on their own, not through matrices. For
        // the first pair, s = 0.25 takes position x from 1 towards -4 and gives -0.25.
        Transform const mixed = Transform::Lerp(a, b, pair.s);
        EXPECT_TRUE(rigs::Near(mixed.position, FromGlm(glm::mix(ToGlm(a.position), ToGlm(b.position), pair.s))));
        EXPECT_TRUE(rigs::Near(mixed.scale, FromGlm(glm::mix(ToGlm(a.scale), ToGlm(b.scale), pair.s))));
        EXPECT_TRUE(
            rigs::SameRotation(mixed.rotation, FromGlm(glm::slerp(ToGlm(a.rotation), ToGlm(b.rotation), pair.s))));
        Float3 const v{0.3f, -1.5f, 2.0f};
        EXPECT_TRUE(rigs::Near(core::RotateVector(pair.b, v), FromGlm(ToGlm(pair.b) * ToGlm(v))));
    }
}

TEST(GlmReference, SkinningMatricesOfARandomHierarchyMatch)
{
    // The fixed seed makes runs repeatable with a given toolchain. The float distribution's
    // algorithm is left to the standard library, so other platforms may draw other rigs.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<int> parents;
    // Taking the draw modulo i keeps a parent's index in 0 to i - 1, which is the parents-first
    // order GlmModels needs. Bone 0 is handled apart because modulo zero is undefined.
    for (int i = 0; i < 16; ++i)
        parents.push_back(i == 0 ? -1 : int(random() % unsigned(i)));
    core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton(parents);
    // The offset of 1.5 keeps the axis z at 0.5 or more, so the axis can be normalized, and the
    // scales stay within 0.7 to 1.3, so the matrices can be inverted.
    auto randomTransform = [&]()
    {
        return Transform{{unit(random), unit(random), unit(random)},
                         Axis(unit(random), unit(random), unit(random) + 1.5f, 3.0f * unit(random)),
                         {1.0f + 0.3f * unit(random), 1.0f + 0.3f * unit(random), 1.0f + 0.3f * unit(random)}};
    };
    for (Bone& bone : skeleton->Bones())
        bone.localBind = randomTransform();
    // The local binds were replaced after the skeleton was built, so the inverse binds have to be
    // computed again before anything reads them.
    skeleton->ComputeInverseBindPoses();
    std::vector<Transform> pose;
    for (int i = 0; i < 16; ++i)
        pose.push_back(randomTransform());

    std::vector<glm::mat4> const bind = GlmModels(*skeleton, rigs::BindPose(*skeleton));
    std::vector<glm::mat4> const model = GlmModels(*skeleton, pose);
    Float4x4 skinning[16];
    skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning, 16});
    for (int i = 0; i < 16; ++i)
    {
        // Checking the inverse bind apart from the product below shows which of the two steps went
        // wrong when a bone fails.
        EXPECT_TRUE(SameMatrix(glm::inverse(bind[usize(i)]), skeleton->Bones()[usize(i)].inverseBind, 1e-5f)) << i;
        EXPECT_TRUE(SameMatrix(model[usize(i)] * glm::inverse(bind[usize(i)]), skinning[i], 1e-5f)) << i;
    }
}

TEST(GlmReference, SolvedTipsLieOnTheirTargetsByGlmsForwardKinematics)
{
    // Read as offsets from the parent, the last two entries give limb lengths of about 1.04 and
    // 1.22. The targets lie roughly 1.07, 1.46 and 1.61 from bone 1, inside the reach of about
    // 2.26, so the solver can be required to reach them.
    core::RefPtr<Skeleton> const skeleton =
        rigs::BuildSkeleton({-1, 0, 1, 2}, {{0, 1, 0}, {0.2f, 0, 0}, {0, 1, 0.3f}, {0, 1.2f, -0.2f}});
    for (Float3 const target : {Float3{1, 1.5f, 0.5f}, Float3{-0.5f, 0.2f, 1}, Float3{0.5f, 2.5f, -0.5f}})
    {
        // Pose and cache are made anew for each target, so no solve starts from the result of the
        // one before.
        std::vector<Transform> pose = rigs::BindPose(*skeleton);
        ModelPoseCache cache;
        TwoBoneIkSettings settings;
        settings.target = target;
        IkSolveResult const result = SolveTwoBone(*skeleton, rigs::SpanOf(pose), cache, {1, 2, 3}, settings);
        ASSERT_TRUE(result.reached);
        std::vector<glm::mat4> const models = GlmModels(*skeleton, pose);
        // models[3][3] is the fourth column of bone 3's matrix, its translation, and so the tip's
        // position in model space.
        EXPECT_TRUE(rigs::Near(FromGlm(glm::vec3(models[3][3])), target, 2e-3f));
        // The solver changes the pose and the cache together. Rebuilding the matrices from the
        // pose alone shows that the cache it leaves behind describes the final pose and not an
        // earlier one.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameMatrix(models[usize(i)], cache.At(i), 1e-5f)) << i;
    }

    for (Float3 const target : {Float3{3, 2, 1}, Float3{-1, 4, 2}})
    {
        std::vector<Transform> pose = rigs::BindPose(*skeleton);
        ModelPoseCache cache;
        AimIkSettings settings;
        settings.target = target;
        // The chain leaves out bone 2, so the solver must carry the turn of bone 1 through a bone
        // it does not aim.
        int const bones[] = {1, 3};
        float const shares[] = {0.5f, 1.0f};
        IkSolveResult const result = SolveAim(*skeleton, rigs::SpanOf(pose), cache, {bones, 2}, {shares, 2}, settings);
        ASSERT_TRUE(result.reached);
        std::vector<glm::mat4> const models = GlmModels(*skeleton, pose);
        // The w of 0 drops the translation, leaving a pure direction. The settings keep their
        // default aim axis here, and the test expects that to be the bone's local +z.
        glm::vec3 const aim = glm::normalize(glm::vec3(models[3] * glm::vec4(0, 0, 1, 0)));
        glm::vec3 const toTarget = glm::normalize(ToGlm(target) - glm::vec3(models[3][3]));
        // A dot product above 0.99999 means less than about 0.26 degrees between the two
        // directions.
        EXPECT_GT(glm::dot(aim, toTarget), 0.99999f);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameMatrix(models[usize(i)], cache.At(i), 1e-5f)) << i;
    }
}

// Random rigs, scaled evenly from the root, aimed by chains that skip bones:
// with the whole sphere allowed the last bone's axis, carried by glm's
// matrices, points at the target, and the up axis turns to the wanted side.
TEST(GlmReference, AimedChainsPointExactlyAndRollToTheWantedUp)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vector = [&](float scale) { return Float3{unit(random), unit(random), unit(random)} * scale; };
    auto direction = [&]() { return core::Normalized(vector(1.0f) + Float3{0.0f, 0.0f, 0.2f}); };
    for (float const rootScale : {1.0f, 0.01f, 3.0f})
    {
        for (int trial = 0; trial < 25; ++trial)
        {
            core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(6);
            for (Bone& bone : skeleton->Bones())
                bone.localBind = {vector(0.6f) + Float3{0, 1, 0}, Axis(unit(random), unit(random), 1.2f, unit(random)),
                                  Float3::One};
            // Only the root is scaled, and evenly, so there is no shear further down and the
            // matrices keep the angles between directions. Normalizing a carried axis is then
            // enough to recover its direction.
            skeleton->Bones()[0].localBind.scale = Float3{rootScale, rootScale, rootScale};
            skeleton->ComputeInverseBindPoses();
            std::vector<Transform> pose = rigs::BindPose(*skeleton);
            ModelPoseCache cache;
            AimIkSettings settings;
            settings.aimAxis = direction();
            settings.upAxis = direction();
            settings.useUp = true;
            settings.up = direction();
            glm::vec3 const start = glm::vec3(GlmModels(*skeleton, pose)[5][3]);
            // The target is placed around the last bone's starting position, at a distance that
            // follows the root scale. At 0.01 it lies within 0.04 of it on each axis, so the small
            // rig faces the same problem as the large one.
            settings.target = FromGlm(start) + vector(4.0f * rootScale);
            int const bones[] = {1, 3, 5};
            // The first share falls between 0.3 and 0.8 and the second between 0 and 0.5, so the
            // middle bone may do almost nothing. The last bone has share 1.
            float const shares[] = {0.3f + 0.5f * core::Abs(unit(random)), 0.5f * core::Abs(unit(random)), 1.0f};
            IkSolveResult const result =
                SolveAim(*skeleton, rigs::SpanOf(pose), cache, {bones, 3}, {shares, 3}, settings);
            ASSERT_TRUE(result.solved);
            EXPECT_TRUE(result.reached) << rootScale << " " << trial << ": " << result.error;
            EXPECT_FALSE(result.beyondLimits);

            std::vector<glm::mat4> const models = GlmModels(*skeleton, pose);
            glm::vec3 const aim = glm::normalize(glm::vec3(models[5] * glm::vec4(ToGlm(settings.aimAxis), 0.0f)));
            glm::vec3 const toTarget = glm::normalize(ToGlm(settings.target) - glm::vec3(models[5][3]));
            EXPECT_GT(glm::dot(aim, toTarget), 0.99999f) << rootScale << " " << trial;
            glm::vec3 const up = glm::vec3(models[5] * glm::vec4(ToGlm(settings.upAxis), 0.0f));
            glm::vec3 const wanted = ToGlm(settings.up);
            // Up need not be perpendicular to the aim, so only its part across the aim can be
            // matched. Subtracting the projection on the unit aim does this for both vectors: with
            // aim (0, 0, 1), an up of (0, 0.6, 0.8) becomes (0, 0.6, 0) and then (0, 1, 0).
            glm::vec3 const upSide = glm::normalize(up - aim * glm::dot(up, aim));
            glm::vec3 const wantedSide = glm::normalize(wanted - aim * glm::dot(wanted, aim));
            EXPECT_GT(glm::dot(upSide, wantedSide), 0.9999f) << rootScale << " " << trial;
            for (int i = 0; i < 6; ++i)
            {
                // With a tolerance of zero, the local positions must come back unchanged: aiming
                // may only turn bones, not move them within their parents.
                EXPECT_TRUE(rigs::Near(pose[usize(i)].position, skeleton->Bones()[usize(i)].localBind.position, 0.0f));
                // The tolerance grows with the rig, to 3e-4 at scale 3, since float error grows
                // with the coordinates. It does not shrink below 1e-4 for the small rig.
                EXPECT_TRUE(SameMatrix(models[usize(i)], cache.At(i), 1e-4f * std::max(1.0f, rootScale))) << i;
            }
        }
    }
}

// A pelvis under a turned and scaled body, over a planted foot above a hole:
// by glm's matrices of the solved pose the pelvis drops straight down the
// model's up by the hole's depth, however its parent is turned or scaled,
// and (for an even scale) the foot lands that much lower too.
TEST(GlmReference, ThePelvisDropsAlongTheModelsUpUnderAnyParent)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float const depth = 0.15f;
    for (bool const even : {true, false})
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            // Bone 1 is the pelvis, with one leg in bones 2 to 4 and the other in 5 to 7. Bone 0
            // is the body that gets turned and scaled.
            core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton(
                {-1, 0, 1, 2, 3, 1, 5, 6},
                {{0, 0, 0}, {0, 2, 0}, {0.2f, 0, 0}, {0, -1, 0.2f}, {0, -1, -0.2f}, {-0.2f, 0, 0}, {0, -1, 0.2f},
                 {0, -1, -0.2f}});
            std::vector<Transform> pose = rigs::BindPose(*skeleton);
            pose[0].rotation = Axis(unit(random), unit(random), unit(random) + 1.5f, 2.0f * unit(random));
            float const s = 0.5f + core::Abs(unit(random));
            // The even case scales all axes by one factor from 0.5 to 1.5. The other uses three
            // separate factors, all kept positive.
            pose[0].scale = even ? Float3{s, s, s} : Float3{s, 1.0f + 0.5f * unit(random), 0.7f};
            std::vector<glm::mat4> const before = GlmModels(*skeleton, pose);
            glm::vec3 const foot = glm::vec3(before[4][3]);

            ModelPoseCache cache;
            FootIkSettings settings;
            // Setting the ground height to the foot's own height makes the foot count as planted,
            // whatever the random body transform did to it.
            settings.groundHeight = foot.y;
            settings.liftHeight = 0.1f;
            // This is far above the depth of 0.15, so the limit does not cut the expected drop
            // short.
            settings.pelvisDropMax = 1.0f;
            FootIkState state;
            FootIkLeg const legs[2] = {{2, 3, 4, {1, 0, 0}}, {5, 6, 7, {1, 0, 0}}};
            // Only the first leg has ground under it, the hole's floor 0.15 below the foot with a
            // normal straight up. The second reports no ground, so it must not hold the pelvis up.
            FootGround const grounds[2] = {{true, {foot.x, foot.y - depth, foot.z}, {0, 1, 0}}, {false, {}, {}}};
            FootIkResult const result =
                SolveFootIk(*skeleton, rigs::SpanOf(pose), cache, 1, {legs, 2}, {grounds, 2}, settings, state, 0.016f);
            ASSERT_TRUE(result.solved);
            // The state is new and a single step of 0.016 is taken, yet the full drop is expected
            // at once: a fresh state starts at its goal and does not ease towards it.
            EXPECT_NEAR(result.pelvisOffset, -depth, 1e-6f);

            std::vector<glm::mat4> const after = GlmModels(*skeleton, pose);
            // The drop is measured in model space. In the parent's space the same movement has
            // another direction and length, so a solver that only lowered the local y would fail
            // here.
            glm::vec3 const drop = glm::vec3(after[1][3]) - glm::vec3(before[1][3]);
            EXPECT_TRUE(rigs::Near(FromGlm(drop), {0, -depth, 0}, 1e-5f)) << even << " " << trial;
            // Under an uneven parent scale a leg bone changes its model-space length as it turns,
            // so an exact landing is only demanded for the even case.
            if (even)
            {
                EXPECT_TRUE(rigs::Near(FromGlm(glm::vec3(after[4][3])), FromGlm(foot) - Float3{0, depth, 0}, 1e-4f))
                    << trial;
            }
        }
    }
}

// Rotations are compared as matrices because q and -q stand for the same rotation and give the
// same matrix.
Float4x4 RotationMatrix(Quaternion q)
{
    return Transform(Float3::Zero, q, Float3::One).ToMatrix();
}

// A one-second clip holding each bone i at poses[i].
core::RefPtr<AnimationClip> PoseClip(std::vector<Transform> const& poses)
{
    core::RefPtr<AnimationClip> clip = rigs::MakeClip(1.0f, true);
    for (usize i = 0; i < poses.size(); ++i)
    {
        // A single key makes a track constant, so the tests below can sample the clip at any time
        // and get exactly this pose.
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(int(i)), {{0.0f, poses[i].position}});
        rigs::AddKeys(*clip->GetOrCreateRotationTrack(int(i)), {{0.0f, poses[i].rotation}});
        rigs::AddKeys(*clip->GetOrCreateScaleTrack(int(i)), {{0.0f, poses[i].scale}});
    }
    return clip;
}

// Three poses of a two-bone chain, rotations less than 90 degrees apart.
std::vector<Transform> const kPoses[3] = {
    {{{0, 0, 0}, Axis(0, 1, 0, 0.3f), {1, 1, 1}}, {{0, 1, 0}, Axis(1, 0, 0, 0.2f), {1, 1, 1}}},
    {{{1, 0, 2}, Axis(1, 1, 0, 0.9f), {2, 1, 1}}, {{0, 2, 0}, Axis(0, 0, 1, -0.7f), {1, 0.5f, 1}}},
    {{{-1, 3, 0}, Axis(0, 1, 1, -0.5f), {1, 1, 3}}, {{1, 1, 0}, Axis(1, -1, 2, 1.1f), {2, 2, 2}}},
};

TEST(GlmReference, BlendTreesOfTwoAndThreePosesAreMixesAndChainedSlerps)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(2);
    core::RefPtr<AnimationClip> clips[3];
    for (int i = 0; i < 3; ++i)
        clips[i] = PoseClip(kPoses[i]);

    BlendTree1D pair;
    // With the entries at 0 and 1, the blend value is itself the mix fraction.
    pair.AddEntry(0.0f, clips[0].Get());
    pair.AddEntry(1.0f, clips[1].Get());
    // Three entries around the origin: unequal inverse-distance weights.
    BlendTree2D triple;
    core::Float2 const positions[3] = {{1, 0}, {0, 2}, {-3, -1}};
    for (int i = 0; i < 3; ++i)
        triple.AddEntry(positions[i], clips[i].Get());
    float weights[3];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // The distances are 1, 2 and about 3.16, giving raw weights 1, 0.5 and 0.316 and, after
        // division by their sum, about 0.551, 0.275 and 0.174. An entry at the origin would divide
        // by zero.
        weights[i] = 1.0f / core::Sqrt(positions[i].x * positions[i].x + positions[i].y * positions[i].y);
        sum += weights[i];
    }
    for (float& w : weights)
        w /= sum;

    for (float value : {0.2f, 0.5f, 0.85f})
    {
        pair.blendValue = value;
        std::vector<Transform> out = rigs::BindPose(*skeleton);
        pair.Evaluate(*skeleton, 0.5f, rigs::SpanOf(out));
        for (usize k = 0; k < 2; ++k)
        {
            Transform const& a = kPoses[0][k];
            Transform const& b = kPoses[1][k];
            EXPECT_TRUE(rigs::Near(out[k].position, FromGlm(glm::mix(ToGlm(a.position), ToGlm(b.position), value))));
            EXPECT_TRUE(
                rigs::SameRotation(out[k].rotation, FromGlm(glm::slerp(ToGlm(a.rotation), ToGlm(b.rotation), value))));
            EXPECT_TRUE(rigs::Near(out[k].scale, FromGlm(glm::mix(ToGlm(a.scale), ToGlm(b.scale), value))));
        }
    }

    std::vector<Transform> out = rigs::BindPose(*skeleton);
    triple.Evaluate(*skeleton, 0.5f, rigs::SpanOf(out));
    for (usize k = 0; k < 2; ++k)
    {
        glm::vec3 position(0.0f);
        for (int i = 0; i < 3; ++i)
            position += weights[i] * ToGlm(kPoses[i][k].position);
        // Rotations are folded in one by one, each by its share of the weight so far: the second
        // enters at 0.275 / 0.826 = 1/3, the third at its own 0.174 because the weights add up to
        // 1. Chained slerps depend on the order, so this must follow the order of AddEntry.
        float const f1 = weights[1] / (weights[0] + weights[1]);
        glm::quat const rotation =
            glm::slerp(glm::slerp(ToGlm(kPoses[0][k].rotation), ToGlm(kPoses[1][k].rotation), f1),
                       ToGlm(kPoses[2][k].rotation), weights[2]);
        EXPECT_TRUE(rigs::Near(out[k].position, FromGlm(position), 1e-5f)) << k;
        EXPECT_TRUE(SameMatrix(glm::mat4_cast(rotation), RotationMatrix(out[k].rotation), 1e-5f)) << k;
    }
}

TEST(GlmReference, AnAdditiveLayerTurnsByAPartOfItsOffsetFromBindOnTheLeft)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(2);
    // A bind rotation other than identity makes it matter that the offset is taken from bind, and
    // on which side it is applied.
    skeleton->Bones()[1].localBind.rotation = Axis(0, 0, 1, 0.4f);
    skeleton->ComputeInverseBindPoses();
    core::RefPtr<AnimationGraph> const graph = core::MakeRef<AnimationGraph>(core::DefaultAllocator());
    core::RefPtr<AnimationClip> const base = PoseClip(kPoses[0]);
    core::RefPtr<AnimationClip> const offset = PoseClip(kPoses[2]);
    // These are raw pointers; base and offset above hold the references for the length of the
    // test.
    AnimationClip* const clips[2] = {base.Get(), offset.Get()};
    for (int l = 0; l < 2; ++l)
    {
        core::UniquePtr<AnimationLayer> layer = core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), u8"l");
        layer->AddState(core::MakeUnique<AnimationGraphState>(
            core::DefaultAllocator(), u8"s", core::MakeUnique<ClipStateNode>(core::DefaultAllocator(), clips[l])));
        // Both layers are additive at 0.35, yet the expectation below takes the first clip's pose
        // in full: the bottom layer serves as the base whatever its mode and weight.
        layer->blendMode = int(LayerBlendMode::Additive);
        layer->weight = 0.35f;
        // The cast to an rvalue hands the layer over to the graph, so it must be set up completely
        // before this line.
        graph->AddLayer(static_cast<core::UniquePtr<AnimationLayer>&&>(layer));
    }
    AnimationGraphPlayer player(*graph, *skeleton);
    player.Update(0.1f);
    for (usize k = 0; k < 2; ++k)
    {
        glm::quat const bind = ToGlm(skeleton->Bones()[k].localBind.rotation);
        // The offset is defined so that delta * bind gives the clip's rotation, which puts it on
        // the left of the base rotation below. Using inverse(bind) * pose would turn about other
        // axes.
        glm::quat const delta = ToGlm(kPoses[2][k].rotation) * glm::inverse(bind);
        // glm takes w first, so (1, 0, 0, 0) is the identity. Slerping from it by 0.35 keeps the
        // offset's axis and takes 35 percent of its angle.
        glm::quat const expected = glm::slerp(glm::quat(1, 0, 0, 0), delta, 0.35f) * ToGlm(kPoses[0][k].rotation);
        EXPECT_TRUE(SameMatrix(glm::mat4_cast(expected), RotationMatrix(player.GetLocalPoses()[k].rotation), 1e-5f))
            << k;
    }
}

} // namespace
} // namespace foundation::animation
