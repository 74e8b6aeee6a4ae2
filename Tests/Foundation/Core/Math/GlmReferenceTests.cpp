// Quaternion interpolation, matrix inversion and decomposition against glm on
// seeded random input. glm works on column vectors: the row-vector matrices
// here are its matrices transposed, which is the same sixteen floats read as
// columns.
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"

#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace foundation::core
{
namespace
{

glm::quat ToGlm(Quaternion q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

glm::mat4 ToGlm(Float4x4 const& m)
{
    return glm::make_mat4(m.m);
}

Quaternion RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    return Normalized(Quaternion{normal(random), normal(random), normal(random), normal(random)});
}

// The angle between two rotations, blind to the sign and the length of the
// quaternions: 2 atan2(|a - b|, |a + b|) of the unit ones, which unlike the
// arc cosine of their dot product keeps its digits for close pairs.
double AngleBetween(glm::quat a, glm::quat b)
{
    double const la = glm::length(a), lb = glm::length(b);
    double const p[4] = {a.x / la, a.y / la, a.z / la, a.w / la};
    double q[4] = {b.x / lb, b.y / lb, b.z / lb, b.w / lb};
    if (p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0.0)
        for (double& v : q)
            v = -v;
    double difference = 0.0, sum = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        difference += (p[i] - q[i]) * (p[i] - q[i]);
        sum += (p[i] + q[i]) * (p[i] + q[i]);
    }
    return 4.0 * std::atan2(std::sqrt(difference), std::sqrt(sum));
}

TEST(MathGlmReference, SlerpFollowsGlmOnTheShorterArc)
{
    std::mt19937 random(2027u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 3000; ++trial)
    {
        Quaternion const a = RandomRotation(random);
        Quaternion b = RandomRotation(random);
        // A third of the pairs close together, where the linear branch runs.
        if (trial % 3 == 0)
            b = Normalized(Quaternion{a.x + 0.01f * (unit(random) - 0.5f), a.y + 0.01f * (unit(random) - 0.5f),
                                      a.z + 0.01f * (unit(random) - 0.5f), a.w});
        if (trial % 5 == 0)
            b = {-b.x, -b.y, -b.z, -b.w};
        float const t = unit(random);
        Quaternion const got = Slerp(a, b, t);
        glm::quat const expected = glm::slerp(ToGlm(a), ToGlm(b), t);
        EXPECT_NEAR(LengthSquared(got), 1.0f, 1e-5f) << trial;
        // A normalised lerp strays from the arc by about theta^3 / 32 where
        // the dot product is above 0.9995 (theta below 0.032).
        EXPECT_LT(AngleBetween(ToGlm(got), expected), 2e-5 + 1e-5) << trial << " t " << t;
    }
}

Float4x4 RandomAffine(std::mt19937& random)
{
    std::uniform_real_distribution<float> scale(0.3f, 3.0f);
    std::uniform_real_distribution<float> offset(-50.0f, 50.0f);
    Transform t{{offset(random), offset(random), offset(random)},
                RandomRotation(random),
                {scale(random), scale(random), scale(random)}};
    return t.ToMatrix();
}

TEST(MathGlmReference, InverseMatchesGlm)
{
    std::mt19937 random(99u);
    std::uniform_real_distribution<float> element(-2.0f, 2.0f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        Float4x4 m;
        if (trial % 2 == 0)
            m = RandomAffine(random);
        else
            for (float& e : m.m)
                e = element(random);
        glm::mat4 const g = ToGlm(m);
        double const determinant = glm::determinant(g);
        // Near-singular general matrices lose every digit in both.
        if (std::fabs(determinant) < 0.05)
            continue;
        EXPECT_NEAR(Determinant(m), determinant, 1e-4 * (1.0 + std::fabs(determinant))) << trial;
        Float4x4 const got = Inverse(m);
        glm::mat4 const expected = glm::inverse(g);
        float const* e = glm::value_ptr(expected);
        float largest = 0.0f;
        for (int i = 0; i < 16; ++i)
            largest = std::max(largest, std::fabs(e[i]));
        // Cofactors and Gauss-Jordan both round; the spread grows with the
        // size of the inverse's elements over the determinant.
        double const tolerance = 1e-5 * (1.0 + largest) * (1.0 + 1.0 / std::fabs(determinant));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got.m[i], e[i], tolerance) << trial << " element " << i;
    }
}

// World matrices of models kept in centimetres or millimetres, and wide
// orthographic views, have determinants far below Inverse's floor of 1e-6
// without being anywhere near singular.
TEST(MathGlmReference, InverseAtAnyScaleMatchesGlmForSmallScales)
{
    std::mt19937 random(7u);
    for (float const s : {1.0f, 0.05f, 0.01f, 0.003f, 0.001f, 1e-4f})
    {
        for (int trial = 0; trial < 50; ++trial)
        {
            Float4x4 m = RandomAffine(random);
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    m.m[4 * row + column] *= s;
            glm::mat4 const expected = glm::inverse(ToGlm(m));
            float const* e = glm::value_ptr(expected);
            Float4x4 const got = InverseAtAnyScale(m);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(got.m[i], e[i], 1e-4 * (1.0 + std::fabs(e[i]))) << "scale " << s << " element " << i;
        }
    }
    // An orthographic projection 400 wide and 200 high over a depth of 1000.
    Float4x4 ortho = Float4x4::Identity();
    ortho.m[0] = 2.0f / 400.0f;
    ortho.m[5] = 2.0f / 200.0f;
    ortho.m[10] = 1.0f / 1000.0f;
    Float4x4 const inverse = InverseAtAnyScale(ortho);
    EXPECT_NEAR(inverse.m[0], 200.0f, 1e-3f);
    EXPECT_NEAR(inverse.m[5], 100.0f, 1e-3f);
    EXPECT_NEAR(inverse.m[10], 1000.0f, 1e-2f);
    // Singular or not finite: the identity, as Inverse gives.
    Float4x4 flat = Float4x4::Identity();
    flat.m[5] = 0.0f;
    Float4x4 broken = Float4x4::Identity();
    broken.m[0] = std::numeric_limits<float>::infinity();
    for (Float4x4 const& m : {flat, broken})
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(InverseAtAnyScale(m).m[i], Float4x4::Identity().m[i]) << i;
}

TEST(MathGlmReference, DecomposeRecoversTheTransformBehindAMatrix)
{
    std::mt19937 random(314u);
    std::uniform_real_distribution<float> scale(0.2f, 4.0f);
    std::uniform_real_distribution<float> offset(-100.0f, 100.0f);
    std::uniform_int_distribution<int> mirror(0, 3);
    for (int trial = 0; trial < 2000; ++trial)
    {
        Transform const source{{offset(random), offset(random), offset(random)},
                               RandomRotation(random),
                               {scale(random), scale(random), scale(random)}};
        Float4x4 m = source.ToMatrix();
        // Mirror one axis (or none): row i negated.
        int const flipped = mirror(random);
        if (flipped < 3)
            for (int c = 0; c < 3; ++c)
                m.m[4 * flipped + c] = -m.m[4 * flipped + c];

        Float3 position, scales;
        Quaternion rotation;
        Decompose(m, position, rotation, scales);
        EXPECT_EQ(position, source.position);
        EXPECT_NEAR(LengthSquared(rotation), 1.0f, 1e-4f) << trial;
        // Recomposed, the parts give the matrix back.
        Float4x4 const again = Transform{position, rotation, scales}.ToMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(again.m[i], m.m[i], 1e-4f * 4.0f) << trial << " element " << i;
        if (flipped == 3)
        {
            // Without a mirror, glm's rotation and scale are the source's.
            EXPECT_NEAR(scales.x, source.scale.x, 1e-5f * 4.0f) << trial;
            EXPECT_NEAR(scales.y, source.scale.y, 1e-5f * 4.0f) << trial;
            EXPECT_NEAR(scales.z, source.scale.z, 1e-5f * 4.0f) << trial;
            glm::quat const glmRotation =
                glm::quat_cast(glm::mat3(ToGlm(Transform{{}, source.rotation, {1, 1, 1}}.ToMatrix())));
            EXPECT_LT(AngleBetween(ToGlm(rotation), glmRotation), 1e-3) << trial;
        }
        else
        {
            EXPECT_LT(scales.z, 0.0f) << trial << ": a mirror shows as a negative Z scale";
        }
    }
}

} // namespace
} // namespace foundation::core
