/*
 * Checks how a transform turns into a matrix and back, and how two transforms blend. Matrices are
 * built from known parts, decomposed, and compared either with those parts or, where the parts are
 * ambiguous, with the rebuilt matrix. The four-lane FromMatrices4 is held to the bits of the
 * single Transform::FromMatrix, so a change to the arithmetic of one must be matched in the other.
 */
#include "Foundation/Core/Math/MathTestSupport.h"
#include "Foundation/Core/Math/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using namespace foundation::core;
using math_test::Near;
using math_test::SameRotation;

TEST(MathTransform, DefaultIsIdentity)
{
    Transform const t;
    EXPECT_EQ(t.position, Float3::Zero);
    EXPECT_EQ(t.rotation, Quaternion::Identity);
    EXPECT_EQ(t.scale, Float3::One);
    EXPECT_EQ(t.ToMatrix(), Float4x4::Identity());
}

TEST(MathTransform, MatrixScalesThenRotatesThenTranslates)
{
    Transform const t{{1, 2, 3}, Quaternion::FromAxisAngle(Float3::UnitZ, kHalfPi), {2, 1, 1}};
    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0), moves to (1, 4, 3).
    EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, t.ToMatrix()), {1, 4, 3}));
    Float4x4 scale = Float4x4::Identity();
    // Element 0 scales x and elements 12 to 14 hold the translation. Points multiply from the
    // left, so in the product below the leftmost matrix acts first.
    scale.m[0] = 2.0f;
    Float4x4 translate = Float4x4::Identity();
    translate.m[12] = 1.0f;
    translate.m[13] = 2.0f;
    translate.m[14] = 3.0f;
    EXPECT_TRUE(Near(t.ToMatrix(), scale * Float4x4::RotationZ(kHalfPi) * translate, 1e-6f));
}

TEST(MathTransform, DecomposeRecoversPositionRotationAndScale)
{
    struct Case
    {
        char const* name;
        Float3 scale;
        Float3 expectedScale;
        bool mirrored;
    };
    // A matrix shows that an odd number of axes is mirrored but not which one, so the minus sign
    // is put on z. Scale (-2, 3, 4) comes back as (2, 3, -4), with a half turn about y taken up by
    // the rotation.
    Case const cases[] = {
        {"negative z", {2, 3, -4}, {2, 3, -4}, false},
        {"positive", {2, 3, 4}, {2, 3, 4}, false},
        {"negative x shows as negative z", {-2, 3, 4}, {2, 3, -4}, true},
        {"negative y shows as negative z", {2, -3, 4}, {2, 3, -4}, true},
    };
    Quaternion const rotation = Quaternion::FromAxisAngle(Float3::UnitY, 1.0f);
    for (Case const& c : cases)
    {
        Float4x4 const m = Transform({1, 2, 3}, rotation, c.scale).ToMatrix();
        Float3 position;
        Quaternion decomposedRotation;
        Float3 scale;
        Decompose(m, position, decomposedRotation, scale);
        EXPECT_TRUE(Near(position, {1, 2, 3})) << c.name;
        EXPECT_TRUE(Near(scale, c.expectedScale, 1e-5f)) << c.name;
        // With the sign moved to another axis the rotation differs from the one put in, so it is
        // compared only for cases where the sign was already on z or absent.
        if (!c.mirrored)
        {
            EXPECT_TRUE(SameRotation(decomposedRotation, rotation)) << c.name;
        }
        // Whatever rotation absorbs a mirroring, the parts rebuild the matrix.
        Transform const rebuilt{position, decomposedRotation, scale};
        EXPECT_TRUE(Near(rebuilt.ToMatrix(), m, 1e-5f)) << c.name;
    }
}

TEST(MathTransform, DecomposeTakesEveryTraceBranch)
{
    // Half turns make the trace non-positive and pick the largest diagonal element.
    Quaternion const rotations[] = {
        Quaternion::FromAxisAngle(Float3::UnitX, 3.0f),  Quaternion::FromAxisAngle(Float3::UnitY, 3.0f),
        Quaternion::FromAxisAngle(Float3::UnitZ, 3.0f),  Quaternion::FromAxisAngle({1, 1, 0}, 2.8f),
        Quaternion::FromAxisAngle({0, 1, 1}, 2.8f),      Quaternion::FromAxisAngle({1, 0, 1}, 2.8f),
        Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f),
    };
    for (Quaternion q : rotations)
    {
        Transform const t = Transform::FromMatrix(Transform({-1, 0, 5}, q, {0.5f, 2, 3}).ToMatrix());
        // The scales are all positive, so the parts are unique up to the quaternion's sign and can
        // be compared directly.
        EXPECT_TRUE(SameRotation(t.rotation, q, 1e-5f)) << ::testing::PrintToString(q);
        EXPECT_TRUE(Near(t.scale, {0.5f, 2, 3}, 1e-5f));
        EXPECT_TRUE(Near(t.position, {-1, 0, 5}));
    }
}

TEST(MathTransform, DecomposeOfZeroRowGivesUnitScaleAndNoRotation)
{
    Float4x4 m = Transform({4, 5, 6}, Quaternion::FromAxisAngle(Float3::UnitX, 0.4f), {2, 2, 2}).ToMatrix();
    // Clearing the first row leaves the x axis without a direction, so no rotation can be derived
    // from it.
    m.m[0] = m.m[1] = m.m[2] = 0.0f;
    Float3 position;
    // The odd starting value shows that Decompose writes the rotation even when it finds none.
    Quaternion rotation{1, 2, 3, 4};
    Float3 scale;
    Decompose(m, position, rotation, scale);
    EXPECT_EQ(position, Float3(4, 5, 6));
    EXPECT_EQ(rotation, Quaternion::Identity);
    // All three scales become 1, although the other two rows still have length 2; only the
    // position survives.
    EXPECT_EQ(scale, Float3::One);
}

// Four at once against one at a time, bit for bit, and against the parts
// the matrices were built from: every trace case, mirrored, a zero row.
TEST(MathTransform, FromMatrices4MatchesFromMatrixInEveryLane)
{
    std::vector<Float4x4> matrices;
    std::vector<Transform> built;
    Quaternion const rotations[] = {
        Quaternion::Identity,
        Quaternion::FromAxisAngle(Float3::UnitX, 3.0f),
        Quaternion::FromAxisAngle(Float3::UnitY, 3.0f),
        Quaternion::FromAxisAngle(Float3::UnitZ, 3.0f),
        Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f),
    };
    for (Quaternion q : rotations)
        for (Float3 scale : {Float3{0.5f, 2, 3}, Float3{1, 1, -2}})
        {
            built.push_back({{-1, 0, 5}, q, scale});
            matrices.push_back(built.back().ToMatrix());
        }
    // Index 4 is the 3-radian turn about y with scale (0.5, 2, 3), since each rotation adds two
    // matrices. Its second row is cleared here, on a copy.
    Float4x4 zeroRow = matrices[4];
    zeroRow.m[4] = zeroRow.m[5] = zeroRow.m[6] = 0.0f;
    matrices.push_back(zeroRow);
    Float4x4 mirrored = Transform({2, 1, 0}, rotations[4], {2, 3, 4}).ToMatrix();
    // Negating the first row equals a scale of -2 on x, which makes the determinant negative.
    mirrored.m[0] = -mirrored.m[0], mirrored.m[1] = -mirrored.m[1], mirrored.m[2] = -mirrored.m[2];
    matrices.push_back(mirrored);
    // Comparing bytes is stricter than ==: it tells -0 from +0.
    auto const same = [](Transform const& a, Transform const& b) { return std::memcmp(&a, &b, sizeof(Transform)) == 0; };
    for (usize first = 0; first < matrices.size(); ++first)
    {
        Float4x4 const* lanes[4];
        // A step of 3 through the 12 matrices puts different cases side by side, such as 0, 3, 6
        // and 9, so each lane has to choose its own branch. Over the whole loop each matrix visits
        // each lane once.
        for (usize lane = 0; lane < 4; ++lane)
            lanes[lane] = &matrices[(first + 3 * lane) % matrices.size()];
        Transform out[4];
        FromMatrices4(lanes, out);
        for (usize lane = 0; lane < 4; ++lane)
        {
            usize const index = (first + 3 * lane) % matrices.size();
            EXPECT_TRUE(same(out[lane], Transform::FromMatrix(*lanes[lane]))) << "matrix " << index << ", lane " << lane;
            // Only the first 10 matrices were built from parts. The zero row cannot be rebuilt,
            // and the mirrored matrix is checked further down.
            if (index < built.size())
            {
                EXPECT_TRUE(Near(out[lane].ToMatrix(), matrices[index], 1e-5f)) << "matrix " << index;
            }
        }
    }
    // Here all four lanes need the same special case at once, which the mixed groups above do not
    // cover.
    Float4x4 const* zeros[4] = {&zeroRow, &zeroRow, &zeroRow, &zeroRow};
    Transform out[4];
    FromMatrices4(zeros, out);
    EXPECT_EQ(out[2].rotation, Quaternion::Identity);
    EXPECT_EQ(out[2].scale, Float3::One);
    Float4x4 const* mirrors[4] = {&mirrored, &mirrored, &mirrored, &mirrored};
    FromMatrices4(mirrors, out);
    EXPECT_TRUE(Near(out[1].ToMatrix(), mirrored, 1e-5f));
    EXPECT_LT(out[1].scale.z, 0.0f);
}

TEST(MathTransform, LerpInterpolatesPartsWithoutClamping)
{
    Transform const a{{0, 0, 0}, Quaternion::FromAxisAngle(Float3::UnitZ, 0.0f), {1, 1, 1}};
    Transform const b{{2, 4, 6}, Quaternion::FromAxisAngle(Float3::UnitZ, 1.0f), {3, 1, 5}};
    Transform const mid = Transform::Lerp(a, b, 0.5f);
    EXPECT_TRUE(Near(mid.position, {1, 2, 3}));
    EXPECT_TRUE(Near(mid.scale, {2, 1, 3}));
    EXPECT_TRUE(Near(mid.rotation, Quaternion::FromAxisAngle(Float3::UnitZ, 0.5f), 1e-6f));
    // At 2.0 the result runs past b: the position doubles to (4, 8, 12) and the turn grows from 1
    // to 2 radians.
    Transform const beyond = Transform::Lerp(a, b, 2.0f);
    EXPECT_TRUE(Near(beyond.position, {4, 8, 12}));
    EXPECT_TRUE(Near(beyond.rotation, Quaternion::FromAxisAngle(Float3::UnitZ, 2.0f), 1e-5f));
}

} // namespace
