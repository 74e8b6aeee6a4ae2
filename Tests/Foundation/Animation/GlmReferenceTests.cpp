// The animation math against an outside reference: glm's slerp, Hermite
// curve, quaternion rotation and 4x4 matrices. glm multiplies column
// vectors, and its column-major storage of M equals the row-major storage
// of the engine's row-vector matrix for the same transform, so matrices
// compare element by element: glm's parent * local is the engine's
// local x parent, and model * inverse(bind) its inverse bind x model.
#define GLM_ENABLE_EXPERIMENTAL
#include "AnimationRigs.h"
#include "Foundation/Animation/AimIk.h"
#include "Foundation/Animation/ClipSampling.h"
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

glm::mat4 LocalMatrix(Transform const& t)
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), ToGlm(t.position));
    m = m * glm::mat4_cast(ToGlm(t.rotation));
    return glm::scale(m, ToGlm(t.scale));
}

::testing::AssertionResult SameMatrix(glm::mat4 const& reference, Float4x4 const& engine, float tolerance)
{
    float const* const r = &reference[0][0];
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
        models.push_back(parent >= 0 ? models[usize(parent)] * local : local);
    }
    return models;
}

Quaternion Axis(float x, float y, float z, float angle)
{
    return Quaternion::FromAxisAngle(core::Normalized(Float3{x, y, z}), angle);
}

struct QuatPair
{
    Quaternion a, b;
    float s;
};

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
        rigs::AddKeys(track, {{0.0f, pair.a}, {2.0f, pair.b}});
        track.interpolation = i32(Interpolation::Linear);
        Quaternion const linear = SampleQuat(&track, 2.0f * pair.s, Quaternion::Identity);
        EXPECT_TRUE(rigs::SameRotation(linear, FromGlm(glm::slerp(ToGlm(pair.a), ToGlm(pair.b), pair.s))));
        track.interpolation = i32(Interpolation::Cubic);
        float const eased = 3.0f * pair.s * pair.s - 2.0f * pair.s * pair.s * pair.s;
        Quaternion const cubic = SampleQuat(&track, 2.0f * pair.s, Quaternion::Identity);
        EXPECT_TRUE(rigs::SameRotation(
            cubic, FromGlm(glm::normalize(glm::slerp(ToGlm(pair.a), ToGlm(pair.b), eased)))));
    }
}

TEST(GlmReference, CubicVectorSamplingIsAHermiteCurveOfTheScaledTangents)
{
    struct Case
    {
        Float3 v0, out0, in1, v1;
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
        track.keyframes[0].outTangent = c.out0;
        track.keyframes[1].inTangent = c.in1;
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
        Transform const mixed = Transform::Lerp(a, b, pair.s);
        EXPECT_TRUE(rigs::Near(mixed.position, FromGlm(glm::mix(ToGlm(a.position), ToGlm(b.position), pair.s))));
        EXPECT_TRUE(rigs::Near(mixed.scale, FromGlm(glm::mix(ToGlm(a.scale), ToGlm(b.scale), pair.s))));
        EXPECT_TRUE(rigs::SameRotation(mixed.rotation, FromGlm(glm::slerp(ToGlm(a.rotation), ToGlm(b.rotation), pair.s))));
        Float3 const v{0.3f, -1.5f, 2.0f};
        EXPECT_TRUE(rigs::Near(core::RotateVector(pair.b, v), FromGlm(ToGlm(pair.b) * ToGlm(v))));
    }
}

TEST(GlmReference, SkinningMatricesOfARandomHierarchyMatch)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<int> parents;
    for (int i = 0; i < 16; ++i)
        parents.push_back(i == 0 ? -1 : int(random() % unsigned(i)));
    core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton(parents);
    auto randomTransform = [&]() {
        return Transform{{unit(random), unit(random), unit(random)},
                         Axis(unit(random), unit(random), unit(random) + 1.5f, 3.0f * unit(random)),
                         {1.0f + 0.3f * unit(random), 1.0f + 0.3f * unit(random), 1.0f + 0.3f * unit(random)}};
    };
    for (Bone& bone : skeleton->Bones())
        bone.localBind = randomTransform();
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
        EXPECT_TRUE(SameMatrix(glm::inverse(bind[usize(i)]), skeleton->Bones()[usize(i)].inverseBind, 1e-5f)) << i;
        EXPECT_TRUE(SameMatrix(model[usize(i)] * glm::inverse(bind[usize(i)]), skinning[i], 1e-5f)) << i;
    }
}

TEST(GlmReference, SolvedTipsLieOnTheirTargetsByGlmsForwardKinematics)
{
    core::RefPtr<Skeleton> const skeleton =
        rigs::BuildSkeleton({-1, 0, 1, 2}, {{0, 1, 0}, {0.2f, 0, 0}, {0, 1, 0.3f}, {0, 1.2f, -0.2f}});
    for (Float3 const target : {Float3{1, 1.5f, 0.5f}, Float3{-0.5f, 0.2f, 1}, Float3{0.5f, 2.5f, -0.5f}})
    {
        std::vector<Transform> pose = rigs::BindPose(*skeleton);
        ModelPoseCache cache;
        TwoBoneIkSettings settings;
        settings.target = target;
        IkSolveResult const result = SolveTwoBone(*skeleton, rigs::SpanOf(pose), cache, {1, 2, 3}, settings);
        ASSERT_TRUE(result.reached);
        std::vector<glm::mat4> const models = GlmModels(*skeleton, pose);
        EXPECT_TRUE(rigs::Near(FromGlm(glm::vec3(models[3][3])), target, 2e-3f));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameMatrix(models[usize(i)], cache.At(i), 1e-5f)) << i;
    }

    for (Float3 const target : {Float3{3, 2, 1}, Float3{-1, 4, 2}})
    {
        std::vector<Transform> pose = rigs::BindPose(*skeleton);
        ModelPoseCache cache;
        AimIkSettings settings;
        settings.target = target;
        int const bones[] = {1, 3};
        float const shares[] = {0.5f, 1.0f};
        IkSolveResult const result = SolveAim(*skeleton, rigs::SpanOf(pose), cache, {bones, 2}, {shares, 2}, settings);
        ASSERT_TRUE(result.reached);
        std::vector<glm::mat4> const models = GlmModels(*skeleton, pose);
        glm::vec3 const aim = glm::normalize(glm::vec3(models[3] * glm::vec4(0, 0, 1, 0)));
        glm::vec3 const toTarget = glm::normalize(ToGlm(target) - glm::vec3(models[3][3]));
        EXPECT_GT(glm::dot(aim, toTarget), 0.99999f);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameMatrix(models[usize(i)], cache.At(i), 1e-5f)) << i;
    }
}

} // namespace
} // namespace foundation::animation
