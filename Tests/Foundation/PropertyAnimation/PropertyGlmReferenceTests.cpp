// Property tracks against an outside reference: rotation keys against glm's
// slerp and rotation matrices, cubic curve channels against glm's Hermite
// curve with the tangents scaled by the segment length.
#define GLM_ENABLE_EXPERIMENTAL
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/PropertyAnimation/PropertyTrack.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/spline.hpp>
#include <gtest/gtest.h>

namespace foundation::propertyanimation
{
namespace
{

using core::Float3;

// The glm constructor takes w first, while the engine's fields are listed x, y, z, w. All four are
// floats, so a wrong order would still compile.
glm::quat ToGlm(Quaternion q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

// Callers pass axes of any length except zero, such as (1, 2, 3), so the axis is normalized first.
Quaternion Axis(float x, float y, float z, float angle)
{
    return Quaternion::FromAxisAngle(core::Normalized(Float3{x, y, z}), angle);
}

// glm's column-major storage of a rotation equals the engine's row-major
// storage of the same rotation.
::testing::AssertionResult SameRotationMatrix(glm::quat reference, Quaternion engine)
{
    // Matrices are compared instead of quaternions because q and -q are the same rotation but
    // differ in every non-zero component.
    glm::mat4 const r = glm::mat4_cast(reference);
    core::Float4x4 const e = core::Transform(Float3::Zero, engine, Float3::One).ToMatrix();
    float const* const rs = &r[0][0];
    for (int i = 0; i < 16; ++i)
        if (!(core::Abs(rs[i] - e.m[i]) <= 1e-5f))
            return ::testing::AssertionFailure() << "element " << i << ": glm " << rs[i] << ", engine " << e.m[i];
    return ::testing::AssertionSuccess();
}

TEST(PropertyGlmReference, RotationKeysFollowSlerpSegmentBySegment)
{
    PropertyTrack track;
    track.kind = TrackValueKind::Quaternion;
    float const times[] = {0.0f, 0.4f, 1.0f, 2.5f};
    // The last two keys have a negative dot product, about -0.1, so glm's slerp flips one to take
    // the shorter arc. The samples at 1.7 and 2.4 check that the track does the same.
    Quaternion const keys[] = {Axis(0, 1, 0, 0.2f), Axis(1, 2, 3, 1.4f), Axis(-1, 0, 2, 2.8f), Axis(0, 0, 1, -0.6f)};
    for (int i = 0; i < 4; ++i)
        track.quatKeys.PushBack({times[i], keys[i]});
    for (float t : {0.1f, 0.4f, 0.55f, 0.99f, 1.7f, 2.4f})
    {
        int k = 1;
        // Finds the key that ends the segment around t. A time equal to a key belongs to the later
        // segment: t = 0.4 gives k = 2 and u = 0, while 0.55 gives k = 2 and u = 0.25.
        while (k < 3 && t >= times[k])
            ++k;
        float const u = (t - times[k - 1]) / (times[k] - times[k - 1]);
        EXPECT_TRUE(SameRotationMatrix(glm::slerp(ToGlm(keys[k - 1]), ToGlm(keys[k]), u), track.SampleQuat(t))) << t;
    }
}

TEST(PropertyGlmReference, CubicChannelsAreHermiteCurvesOfTheScaledTangents)
{
    struct Case
    {
        Float3 v0, out0, in1, v1;
        float t0, t1, t;
    };
    // The segments last 1, 2 and 0.25, so the last two cases fail if tangents are not scaled by
    // the length. In the first, x at 0.3 is 0.147 + 1.08 + 0.063 = 1.29.
    Case const cases[] = {
        {{0, 0, 0}, {1, 2, 3}, {-1, 0, 4}, {5, 6, 7}, 0.0f, 1.0f, 0.3f},
        {{1, -2, 0.5f}, {0, 0, 0}, {3, 3, 3}, {-4, 2, 8}, 0.5f, 2.5f, 1.9f},
        {{2, 2, 2}, {-5, 1, 0}, {0.5f, -0.5f, 2}, {2, 2, 2}, 1.0f, 1.25f, 1.1f},
    };
    for (Case const& c : cases)
    {
        PropertyTrack track;
        track.kind = TrackValueKind::Float3;
        float const v0[3] = {c.v0.x, c.v0.y, c.v0.z};
        float const v1[3] = {c.v1.x, c.v1.y, c.v1.z};
        float const out0[3] = {c.out0.x, c.out0.y, c.out0.z};
        float const in1[3] = {c.in1.x, c.in1.y, c.in1.z};
        for (int ch = 0; ch < 3; ++ch)
        {
            core::CurveKey a;
            a.time = c.t0;
            a.value = v0[ch];
            a.tangentOut = out0[ch];
            // Only the key that starts the segment is marked Cubic; b keeps its default, as
            // nothing after it is sampled.
            a.interpolation = core::CurveKeyInterpolation::Cubic;
            core::CurveKey b;
            b.time = c.t1;
            b.value = v1[ch];
            b.tangentIn = in1[ch];
            track.channels[ch].AddKey(a);
            track.channels[ch].AddKey(b);
        }
        float const d = c.t1 - c.t0;
        // glm expects each point followed by its tangent, so v1 comes before in1 here, unlike in
        // Case. The last argument is the fraction of the segment, for example (1.9 - 0.5) / 2 =
        // 0.7.
        glm::vec3 const reference =
            glm::hermite(glm::vec3(c.v0.x, c.v0.y, c.v0.z), glm::vec3(c.out0.x, c.out0.y, c.out0.z) * d,
                         glm::vec3(c.v1.x, c.v1.y, c.v1.z), glm::vec3(c.in1.x, c.in1.y, c.in1.z) * d, (c.t - c.t0) / d);
        core::Variant const sampled = track.Sample(c.t);
        ASSERT_TRUE(sampled.Is<Float3>());
        Float3 const value = *static_cast<Float3 const*>(sampled.Data());
        EXPECT_NEAR(value.x, reference.x, 1e-5f) << c.t;
        EXPECT_NEAR(value.y, reference.y, 1e-5f) << c.t;
        EXPECT_NEAR(value.z, reference.z, 1e-5f) << c.t;
    }
}

} // namespace
} // namespace foundation::propertyanimation
