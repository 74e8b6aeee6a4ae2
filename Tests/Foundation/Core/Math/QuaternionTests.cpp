/*
 * Checks quaternions against hand-worked numbers and against a second route to the same rotation:
 * the matrix from Transform, a chain of single-axis turns, or a rotation built directly from the
 * expected angle. The sample rotations and vectors below are shared by several tests, which run
 * through their combinations. Near is used where the sign of the quaternion matters and
 * SameRotation where it does not.
 */
#include "Foundation/Core/Math/MathTestSupport.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation::core;
using math_test::Near;
using math_test::SameRotation;

// Zero translation and unit scale leave nothing but the rotation in the matrix.
Float4x4 RotationMatrix(Quaternion q)
{
    return Transform(Float3::Zero, q, Float3::One).ToMatrix();
}

// Entries must be unit quaternions, since the tests expect the inverse to equal the conjugate and
// rotations to keep lengths. Axes such as (1, 2, 3) are not unit vectors and rely on FromAxisAngle
// to normalize them.
Quaternion const kSampleRotations[] = {
    Quaternion::Identity,
    Quaternion::FromAxisAngle({0, 0, 1}, kHalfPi),
    Quaternion::FromAxisAngle({1, 2, 3}, 0.8f),
    Quaternion::FromAxisAngle({-1, 0.5f, 0.25f}, -2.5f),
    Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f),
    Quaternion::FromYawPitchRoll(3.0f, 1.2f, -2.0f),
};

Float3 const kSampleVectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 3}, {-0.5f, 4, 0.25f}};

TEST(MathQuaternion, DefaultsToIdentity)
{
    EXPECT_EQ(Quaternion(), Quaternion::Identity);
    EXPECT_EQ(Quaternion::Identity, Quaternion(0, 0, 0, 1));
}

TEST(MathQuaternion, RotatesAQuarterTurnAboutZ)
{
    // A quaternion holds the sine and cosine of half the angle, and for a quarter turn both are
    // those of 45 degrees, 0.7071.
    Quaternion const q{0, 0, 0.70710678f, 0.70710678f};
    EXPECT_TRUE(Near(RotateVector(q, {1, 0, 0}), {0, 1, 0}));
    // The axis has length 2, so this also shows that FromAxisAngle normalizes it.
    EXPECT_TRUE(SameRotation(Quaternion::FromAxisAngle({0, 0, 2}, kHalfPi), q));
}

TEST(MathQuaternion, YawPitchRollRollsFirstThenPitchesThenYaws)
{
    Quaternion const q = Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f);
    // The expected values are written to four digits, hence the wider tolerance.
    EXPECT_TRUE(Near(q, {-0.1801f, 0.2199f, 0.3632f, 0.8873f}, 1e-4f));
    // The rightmost factor acts first: roll about Z, then pitch about X, then yaw about Y.
    // Reordering the factors would give a different rotation.
    Quaternion const product = Quaternion::FromAxisAngle(Float3::UnitY, 0.3f) *
                               Quaternion::FromAxisAngle(Float3::UnitX, -0.5f) *
                               Quaternion::FromAxisAngle(Float3::UnitZ, 0.7f);
    EXPECT_TRUE(Near(q, product, 1e-6f));
    for (Float3 v : kSampleVectors)
    {
        Float3 const stepwise =
            RotateVector(Quaternion::FromAxisAngle(Float3::UnitY, 0.3f),
                         RotateVector(Quaternion::FromAxisAngle(Float3::UnitX, -0.5f),
                                      RotateVector(Quaternion::FromAxisAngle(Float3::UnitZ, 0.7f), v)));
        EXPECT_TRUE(Near(RotateVector(q, v), stepwise, 1e-5f));
    }
}

TEST(MathQuaternion, AgreesWithItsMatrix)
{
    for (Quaternion q : kSampleRotations)
    {
        for (Float3 v : kSampleVectors)
        {
            EXPECT_TRUE(Near(RotateVector(q, v), TransformPoint(v, RotationMatrix(q)), 1e-5f))
                << ::testing::PrintToString(q) << " " << ::testing::PrintToString(v);
        }
    }
    // Axis quaternions build the same matrices as the axis rotations.
    EXPECT_TRUE(Near(RotationMatrix(Quaternion::FromAxisAngle(Float3::UnitX, 0.6f)), Float4x4::RotationX(0.6f), 1e-6f));
    EXPECT_TRUE(Near(RotationMatrix(Quaternion::FromAxisAngle(Float3::UnitY, 0.6f)), Float4x4::RotationY(0.6f), 1e-6f));
    EXPECT_TRUE(Near(RotationMatrix(Quaternion::FromAxisAngle(Float3::UnitZ, 0.6f)), Float4x4::RotationZ(0.6f), 1e-6f));
}

TEST(MathQuaternion, ProductRotatesByTheRightFactorFirst)
{
    for (Quaternion a : kSampleRotations)
    {
        for (Quaternion b : kSampleRotations)
        {
            // Row vectors: M(b) * M(a) applies b first, like a * b.
            EXPECT_TRUE(Near(RotationMatrix(a * b), RotationMatrix(b) * RotationMatrix(a), 1e-5f));
            for (Float3 v : kSampleVectors)
            {
                EXPECT_TRUE(Near(RotateVector(a * b, v), RotateVector(a, RotateVector(b, v)), 1e-4f));
            }
        }
    }
}

// RotateVector does not normalize its quaternion. This one is a quarter turn doubled, of squared
// length 4, so the unit X vector becomes (0, 4, 0); callers who want a pure rotation must pass a
// unit quaternion.
TEST(MathQuaternion, NonUnitRotationScalesBySquaredLength)
{
    Quaternion const q{0, 0, 0.70710678f * 2.0f, 0.70710678f * 2.0f};
    EXPECT_TRUE(Near(RotateVector(q, {1, 0, 0}), {0, 4, 0}, 1e-5f));
}

// Up to a squared length of 1e-12 both functions return exactly the identity, which is still a
// valid rotation, where a zero quaternion would not be. The third case sums to 7.5e-13, while 2e-6
// squares to 4e-12 and is normalized as usual.
TEST(MathQuaternion, ZeroLengthNormalizesAndInvertsToIdentity)
{
    struct Case
    {
        char const* name;
        Quaternion q;
    };
    Case const cases[] = {
        {"zero", {0, 0, 0, 0}},
        {"squared length 1e-12", {0, 0, 0, 1e-6f}},
        {"squared length below", {5e-7f, 5e-7f, 0, 5e-7f}},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Normalized(c.q), Quaternion::Identity) << c.name;
        EXPECT_EQ(Inverse(c.q), Quaternion::Identity) << c.name;
    }
    EXPECT_TRUE(Near(Normalized(Quaternion{0, 3, 0, 4}), {0, 0.6f, 0, 0.8f}));
    EXPECT_TRUE(Near(Normalized(Quaternion{0, 0, 0, 2e-6f}), Quaternion::Identity));
}

TEST(MathQuaternion, InverseUndoesTheRotation)
{
    for (Quaternion q : kSampleRotations)
    {
        // With a squared length of 4, the inverse has to be the conjugate divided by 4; the
        // conjugate alone would give a product of (0, 0, 0, 4).
        Quaternion const scaled{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
        EXPECT_TRUE(Near(scaled * Inverse(scaled), Quaternion::Identity, 1e-6f));
        EXPECT_TRUE(Near(Inverse(q), Conjugate(q), 1e-6f));
    }
    EXPECT_EQ(Conjugate(Quaternion{1, 2, 3, 4}), Quaternion(-1, -2, -3, 4));
}

// Without an axis only w = cos(angle / 2) remains, here cos(0.5), about 0.878. The result is
// neither the identity nor of unit length.
TEST(MathQuaternion, FromAxisAngleWithZeroAxisKeepsOnlyTheScalar)
{
    Quaternion const q = Quaternion::FromAxisAngle(Float3::Zero, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, Cos(0.5f));
}

TEST(MathQuaternion, SlerpTakesTheShorterArc)
{
    Quaternion const a = Quaternion::FromAxisAngle(Float3::UnitY, 0.2f);
    Quaternion const b = Quaternion::FromAxisAngle(Float3::UnitY, 1.4f);
    EXPECT_TRUE(Near(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(Near(Slerp(a, b, 1.0f), b, 1e-6f));
    // Halfway from 0.2 to 1.4 is 0.2 + 0.5 * 1.2 = 0.8.
    EXPECT_TRUE(Near(Slerp(a, b, 0.5f), Quaternion::FromAxisAngle(Float3::UnitY, 0.8f), 1e-6f));
    // t is not clamped: 0.2 + 1.5 * 1.2 = 2.0 carries on past b along the same arc.
    EXPECT_TRUE(Near(Slerp(a, b, 1.5f), Quaternion::FromAxisAngle(Float3::UnitY, 2.0f), 1e-5f));
    // -b is the same rotation; the result stays on a's side of the sphere.
    Quaternion const minusB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(Near(Slerp(a, minusB, 0.5f), Quaternion::FromAxisAngle(Float3::UnitY, 0.8f), 1e-6f));

    for (Quaternion q : kSampleRotations)
    {
        Quaternion const minusQ{-q.x, -q.y, -q.z, -q.w};
        for (float t : {0.0f, 0.3f, 1.0f, 2.0f})
        {
            // The two inputs are one rotation, so no t may move the result. Near also checks the
            // sign: without flipping the second input, t = 1 would return -q.
            EXPECT_TRUE(Near(Slerp(q, minusQ, t), q, 1e-6f)) << t;
        }
    }
}

TEST(MathQuaternion, SlerpOfVanishingLinearBlendGivesIdentity)
{
    // Nearly parallel inputs take the normalised linear blend; a blend of zero
    // length must not divide by zero.
    Quaternion const a{0, 0, 0, 1};
    // At t = -0.5 the blend is 1.5 * 1 - 0.5 * 3 = 0 in w and zero elsewhere, so its length
    // vanishes exactly.
    Quaternion const b{0, 0, 0, 3};
    EXPECT_EQ(Slerp(a, b, -0.5f), Quaternion::Identity);
}

} // namespace
