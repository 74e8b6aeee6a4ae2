// Static and skinned meshes: layouts, colours, levels of detail, bounds,
// generated normals and tangents, joint bounds and posed bounds.
#include "Foundation/Geometry/Mesh.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace foundation::geometry
{
namespace
{

// Taken while the program starts, before any test has made a mesh.
u64 const kFirstUid = StaticMesh::NextUid();

// Compares each component within 1e-5, since normalising and rotating in float rarely give exact
// values. The label tells apart checks that share a test.
void ExpectNear(Float3 actual, Float3 expected, char const* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Sets only position, uv and normal; colour and tangent keep the defaults of StaticMeshVertex. The
// default normal is the same +y that GenerateNormals falls back to, so tests of that fallback pass
// another normal to see it overwritten.
StaticMeshVertex Vertex(Float3 position, Float2 uv = {}, Float3 normal = {0.0f, 1.0f, 0.0f})
{
    StaticMeshVertex vertex;
    vertex.position = position;
    vertex.uv = uv;
    vertex.normal = normal;
    return vertex;
}

// Replaces the index list. Resize has to come first: it sets the count that Add may fill and
// restarts the fill at slot 0, so a second call on the same mesh overwrites the first list.
void SetIndices(StaticMesh& mesh, std::vector<u32> const& indices)
{
    mesh.indices.Resize(u32(indices.size()));
    for (u32 index : indices)
        mesh.indices.Add(index);
}

TEST(MeshLayouts, DefaultsAndTheFirstUid)
{
    // Holds only because the value was drawn during static initialisation. Read inside a test, it
    // would depend on how many meshes had been made before. Counting from 1 leaves 0 free, as the
    // check on a.uid expects.
    EXPECT_EQ(kFirstUid, 1u);
    StaticMeshVertex const vertex;
    EXPECT_EQ(vertex.position, Float3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(vertex.normal, Float3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(vertex.color, 0xFFFFFFFFu);
    EXPECT_EQ(vertex.tangent, Float4(1.0f, 0.0f, 0.0f, 1.0f));
    VertexSkinning const skinning;
    // A default entry gives its full weight to the first slot. Skinned() below relies on this for
    // its first and third vertices.
    EXPECT_EQ(skinning.weights[0], 1.0f);
    EXPECT_EQ(skinning.joints[3], 0u);

    StaticMesh const a;
    StaticMesh const b;
    EXPECT_NE(a.uid, 0u);
    EXPECT_GT(b.uid, a.uid);
    EXPECT_EQ(a.lodCount, 1u);
    // A new mesh has an invalid box, unlike an empty mesh after CalculateBounds, which gets a box
    // of zero size at the origin.
    EXPECT_FALSE(a.bounds.IsValid());
    EXPECT_EQ(a.indices.GetFormat(), IndexBuffer::Format::UInt32);
    EXPECT_EQ(a.VertexData(), nullptr);
    EXPECT_STREQ(StaticMesh::StaticType().name, "StaticMesh");
    EXPECT_STREQ(SkinnedMesh::StaticType().typeNamespace, "rtti::geometry");
    EXPECT_EQ(SkinnedMesh::StaticType().base, &StaticMesh::StaticType());
}

// Each channel is clamped to 0..1, multiplied by 255 and cut to a whole number, with NaN giving 0.
// In the first row 0.5 becomes 127.5 and then 0x7F, where rounding would give 0x80; -2 clamps to 0
// and 1.5 to 0xFF. In the last row 0.999 gives 254 (0xFE) and 0.004 gives 1.
TEST(MeshColours, PackTruncatedChannelsWithRedLowest)
{
    struct Row
    {
        Float4 color;
        u32 packed;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Row const rows[] = {
        {{1.0f, 0.5f, -2.0f, 1.5f}, 0xFF007FFFu},
        {{nan, 0.0f, 0.0f, 1.0f}, 0xFF000000u},
        {{0.0f, 0.0f, 1.0f, 0.0f}, 0x00FF0000u},
        {{0.999f, 0.004f, 0.0f, 0.0f}, 0x000001FEu},
    };
    for (Row const& row : rows)
        EXPECT_EQ(StaticMesh::PackColor(row.color), row.packed) << std::hex << row.packed;
    EXPECT_EQ(StaticMesh::PackColor(Color32{1, 2, 3, 4}), 0x04030201u);
}

// Level 0 lives in subMeshes. The coarser levels lie one after another in lodSubMeshes, each with
// as many entries as subMeshes, so level n starts at (n - 1) * subMeshes.Size().
TEST(MeshLevels, SubMeshesForEachLevelOfDetail)
{
    StaticMesh mesh;
    EXPECT_TRUE(mesh.SubMeshesForLod(2).IsEmpty());
    mesh.subMeshes.PushBack(SubMesh{0, 6, 0, 0});
    mesh.subMeshes.PushBack(SubMesh{6, 6, 1, 0});
    mesh.lodCount = 3;
    // Two coarser levels of two submeshes each. The index starts 100 to 103 make every entry
    // recognisable.
    for (i32 i = 0; i < 4; ++i)
        mesh.lodSubMeshes.PushBack(SubMesh{100 + i, 3, 0, 0});

    EXPECT_EQ(mesh.SubMeshesForLod(0).Data(), mesh.subMeshes.Data());
    EXPECT_EQ(mesh.SubMeshesForLod(1).Data(), mesh.lodSubMeshes.Data());
    // Level 5 is clamped to the last level, 2, whose entries start at (2 - 1) * 2 = 2, hence 102
    // and 103.
    core::Span<SubMesh const> const level2 = mesh.SubMeshesForLod(5);
    ASSERT_EQ(level2.Size(), 2u);
    EXPECT_EQ(level2[0].indexStart, 102);
    EXPECT_EQ(level2[1].indexStart, 103);

    // Now only level 1 has its entries. A level whose range would run past the array falls back to
    // the submeshes of level 0 rather than giving a short or empty span.
    mesh.lodSubMeshes.Resize(2);
    EXPECT_EQ(mesh.SubMeshesForLod(5).Data(), mesh.subMeshes.Data());
    EXPECT_EQ(mesh.SubMeshesForLod(1).Data(), mesh.lodSubMeshes.Data());
    // The entries of level 1 are still there, but lodCount decides: with one level, a request for
    // level 1 clamps to 0.
    mesh.lodCount = 1;
    EXPECT_EQ(mesh.SubMeshesForLod(1).Data(), mesh.subMeshes.Data());
}

// Without indices, corner c of triangle t is vertex 3 * t + c; with indices it is the index stored
// at that place. An incomplete last triangle is not counted in either case.
TEST(MeshTriangles, CornersComeFromTheIndicesOrInOrder)
{
    StaticMesh mesh;
    for (int i = 0; i < 7; ++i)
        mesh.vertices.PushBack(Vertex({float(i), 0.0f, 0.0f}));
    // Seven vertices make two triangles with one vertex left over. Corner (1, 2) is 3 * 1 + 2 = 5.
    EXPECT_EQ(mesh.TriangleCount(), 2u);
    EXPECT_EQ(mesh.Corner(1, 2), 5u);
    // Once indices exist they alone set the triangle count: 4 / 3 = 1. Corner (0, 1) reads the
    // second index, 5, where the unindexed rule would give 1.
    SetIndices(mesh, {6, 5, 4, 3});
    EXPECT_EQ(mesh.TriangleCount(), 1u);
    EXPECT_EQ(mesh.Corner(0, 1), 5u);
    // 52 bytes are position 12, normal 12, uv 8, colour 4 and tangent 16, with no padding. The
    // size follows the vertices and not the indices.
    EXPECT_EQ(mesh.VertexDataSize(), 7u * 52);
    EXPECT_EQ(mesh.VertexData(), reinterpret_cast<u8 const*>(mesh.vertices.Data()));
}

TEST(MeshBounds, EncloseEveryVertexOrSitAtTheOrigin)
{
    StaticMesh mesh;
    // With no vertices the result is a zero box, not one left at inverted limits.
    mesh.CalculateBounds();
    EXPECT_EQ(mesh.bounds.min, Float3::Zero);
    EXPECT_EQ(mesh.bounds.max, Float3::Zero);
    mesh.vertices.PushBack(Vertex({1.0f, -2.0f, 3.0f}));
    mesh.vertices.PushBack(Vertex({-1.0f, 5.0f, 0.0f}));
    mesh.CalculateBounds();
    // Each axis takes its extremes on its own, so neither corner of the box is one of the two
    // vertices.
    EXPECT_EQ(mesh.bounds.min, Float3(-1.0f, -2.0f, 0.0f));
    EXPECT_EQ(mesh.bounds.max, Float3(1.0f, 5.0f, 3.0f));
}

TEST(MeshNormals, AreaWeightedWithUpForVerticesWithoutShape)
{
    // Two triangles sharing vertices 0 and 1: one in the xy plane (normal +z,
    // area 0.5), one in the xz plane (normal -y, area 2) around vertex 3.
    StaticMesh mesh;
    mesh.vertices.PushBack(Vertex({0.0f, 0.0f, 0.0f}));
    mesh.vertices.PushBack(Vertex({1.0f, 0.0f, 0.0f}));
    mesh.vertices.PushBack(Vertex({0.0f, 1.0f, 0.0f}));
    mesh.vertices.PushBack(Vertex({0.0f, 0.0f, 4.0f}));
    // Starts with a normal along +x, so the up vector expected later shows that unused vertices
    // are overwritten too.
    mesh.vertices.PushBack(Vertex({9.0f, 9.0f, 9.0f}, {}, {1.0f, 0.0f, 0.0f}));
    // The triangle with index 99 has to be dropped whole. If it added anything to vertices 0 and
    // 1, the shared normal would change.
    SetIndices(mesh, {0, 1, 2, 0, 1, 3, 0, 1, 99});
    mesh.GenerateNormals();
    // The unnormalised cross products are (0, 0, 1) and (0, -4, 0), each twice the area long.
    // Their sum (0, -4, 1) has length sqrt(17), giving about (0, -0.970, 0.243); equal weights
    // would give -0.707 and 0.707.
    float const norm = std::sqrt(1.0f + 16.0f);
    ExpectNear(mesh.vertices[0].normal, {0.0f, -4.0f / norm, 1.0f / norm}, "shared");
    ExpectNear(mesh.vertices[2].normal, {0.0f, 0.0f, 1.0f}, "first only");
    ExpectNear(mesh.vertices[3].normal, {0.0f, -1.0f, 0.0f}, "second only");
    // Used by no triangle (the third names a missing vertex).
    ExpectNear(mesh.vertices[4].normal, {0.0f, 1.0f, 0.0f}, "unused");

    StaticMesh degenerate;
    for (int i = 0; i < 3; ++i)
        degenerate.vertices.PushBack(Vertex({1.0f, 1.0f, 1.0f}, {}, {0.0f, 0.0f, 1.0f}));
    // Three equal positions make a zero cross product. Normalising that sum would divide by zero,
    // so the up vector is used instead.
    degenerate.GenerateNormals();
    for (StaticMeshVertex const& vertex : degenerate.vertices)
        ExpectNear(vertex.normal, {0.0f, 1.0f, 0.0f}, "degenerate");

    StaticMesh tooFew;
    tooFew.vertices.PushBack(Vertex({}, {}, {0.0f, 0.0f, 1.0f}));
    // With less than one triangle the call returns before touching any normal, so +z stays. This
    // differs from the unused vertex above, which is reset because its mesh does have triangles.
    tooFew.GenerateNormals();
    ExpectNear(tooFew.vertices[0].normal, {0.0f, 0.0f, 1.0f}, "unchanged");
}

TEST(MeshTangents, FollowTheUvsOrFallBackAcrossTheNormal)
{
    // u along +x, v along +y, normal +z: tangent +x, right-handed.
    StaticMesh mesh;
    mesh.vertices.PushBack(Vertex({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}));
    mesh.vertices.PushBack(Vertex({1.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}));
    mesh.vertices.PushBack(Vertex({0.0f, 1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}));
    mesh.GenerateTangents();
    for (StaticMeshVertex const& vertex : mesh.vertices)
    {
        ExpectNear(vertex.tangent.XYZ(), {1.0f, 0.0f, 0.0f}, "mapped");
        EXPECT_EQ(vertex.tangent.w, 1.0f);
    }

    // The same triangle with v mirrored is left-handed.
    std::vector<StaticMeshVertex> mirrored(mesh.vertices.begin(), mesh.vertices.end());
    // The tangent still follows u along +x, but v now grows towards -y. The cross product of
    // normal and tangent, +z and +x, is +y, so w must be -1 to turn the bitangent round.
    mirrored[2].uv = {0.0f, -1.0f};
    std::vector<u32> const indices = {0, 1, 2};
    // The static overload works on plain spans of vertices and indices and must agree with the
    // member function, which took the unindexed path above.
    StaticMesh::GenerateTangents({mirrored.data(), mirrored.size()}, {indices.data(), indices.size()});
    for (StaticMeshVertex const& vertex : mirrored)
    {
        ExpectNear(vertex.tangent.XYZ(), {1.0f, 0.0f, 0.0f}, "mirrored");
        EXPECT_EQ(vertex.tangent.w, -1.0f);
    }

    // Identical uvs give no direction.
    for (Float3 normal : {Float3(0.0f, 1.0f, 0.0f), Float3(0.0f, 0.0f, 1.0f)})
    {
        StaticMesh flat;
        // Equal uvs make the uv determinant 0, so no tangent can be solved and each vertex gets
        // the default for its normal.
        flat.vertices.PushBack(Vertex({0.0f, 0.0f, 0.0f}, {0.5f, 0.5f}, normal));
        flat.vertices.PushBack(Vertex({1.0f, 0.0f, 0.0f}, {0.5f, 0.5f}, normal));
        flat.vertices.PushBack(Vertex({0.0f, 0.0f, 1.0f}, {0.5f, 0.5f}, normal));
        flat.GenerateTangents();
        // Both expected values lie across the normal. For +z it equals normal x (0, 1, 0) = (-1,
        // 0, 0). For +y that product vanishes, and the value equals normal x (1, 0, 0) = (0, 0,
        // -1).
        Float3 const expected = normal.y == 1.0f ? Float3(0.0f, 0.0f, -1.0f) : Float3(-1.0f, 0.0f, 0.0f);
        for (StaticMeshVertex const& vertex : flat.vertices)
        {
            ExpectNear(vertex.tangent.XYZ(), expected, "default");
            EXPECT_EQ(vertex.tangent.w, 1.0f);
        }
        ExpectNear(StaticMesh::DefaultTangent(normal), expected, "DefaultTangent");
    }
    // A zero normal has no direction to be across, and the fixed +x keeps the result a finite unit
    // vector.
    ExpectNear(StaticMesh::DefaultTangent({0.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f}, "zero normal");

    // A triangle naming a missing vertex is left out; fewer than 3 indices do nothing.
    std::vector<StaticMeshVertex> two(2);
    // A zero tangent is never a generated result, so it marks whether the call wrote anything.
    two[0].tangent = Float4(0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<u32> const missing = {0, 1, 5};
    // Only two of the three indices are passed, and the marker must survive. This call has to come
    // before the next one, which overwrites the marker.
    StaticMesh::GenerateTangents({two.data(), two.size()}, {missing.data(), 2});
    EXPECT_EQ(two[0].tangent, Float4(0.0f, 0.0f, 0.0f, 0.0f));
    // A full index list does run. Its only triangle is skipped, and the vertices still receive
    // default tangents.
    StaticMesh::GenerateTangents({two.data(), two.size()}, {missing.data(), missing.size()});
    ExpectNear(two[0].tangent.XYZ(), StaticMesh::DefaultTangent(two[0].normal), "skipped triangle");
}

// Appends three vertices with their skinning to the caller's mesh and returns that same mesh, so a
// call can be chained. Vertex 0 follows joint 0, vertex 1 is shared equally by joints 2 and 0, and
// vertex 2 follows joint 2. No vertex uses joint 1.
SkinnedMesh& Skinned(SkinnedMesh& mesh)
{
    mesh.vertices.PushBack(Vertex({-1.0f, 0.0f, 0.0f}));
    mesh.vertices.PushBack(Vertex({1.0f, 2.0f, 0.0f}));
    mesh.vertices.PushBack(Vertex({0.0f, 0.0f, 3.0f}));
    VertexSkinning first;
    VertexSkinning second;
    second.joints[0] = 2;
    second.joints[1] = 0;
    second.weights[0] = 0.5f;
    second.weights[1] = 0.5f;
    VertexSkinning third;
    third.joints[0] = 2;
    // A joint named with no weight influences nothing.
    third.joints[1] = 7;
    mesh.skinning.PushBack(first);
    mesh.skinning.PushBack(second);
    mesh.skinning.PushBack(third);
    return mesh;
}

TEST(SkinnedMeshBounds, PerJointBoxesOfTheVerticesEachInfluences)
{
    SkinnedMesh mesh;
    Skinned(mesh).CalculateJointBounds();
    // The array reaches to the highest joint with weight, 2, so it has three boxes. Joint 7, named
    // with weight 0, must not stretch it to eight.
    ASSERT_EQ(mesh.jointBounds.Size(), 3u);
    EXPECT_EQ(mesh.jointBounds[0].min, Float3(-1.0f, 0.0f, 0.0f));
    // Vertex 1 counts in full for this box and for that of joint 2, although each has only half
    // its weight. Weights decide whether a vertex is included, not how far the box reaches.
    EXPECT_EQ(mesh.jointBounds[0].max, Float3(1.0f, 2.0f, 0.0f));
    // Joint 1 moves no vertex; its box stays invalid and must add nothing to the posed box.
    EXPECT_FALSE(mesh.jointBounds[1].IsValid());
    EXPECT_EQ(mesh.jointBounds[2].min, Float3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh.jointBounds[2].max, Float3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(mesh.IsSkinned());
    EXPECT_EQ(mesh.SkinningStream().Size(), 3u);
    // Three entries of 24 bytes: four 16-bit joints and four float weights.
    EXPECT_EQ(mesh.SkinningDataSize(), 72u);

    // Joint 0 moved by (10, 0, 0), joint 2 turned a quarter about z.
    Float4x4 moved = Float4x4::Identity();
    // Points are row vectors, so the translation sits in row 3.
    moved(3, 0) = 10.0f;
    Float4x4 const turned = Float4x4::RotationZ(core::kHalfPi);
    std::vector<Float4x4> const joints = {moved, Float4x4::Identity(), turned};
    AABB posed;
    ASSERT_TRUE(mesh.PosedBounds({joints.data(), joints.size()}, posed));
    // Joint 0: x 9..11, y 0..2. Joint 2 turned: x -2..0, y 0..1, z 0..3.
    ExpectNear(posed.min, {-2.0f, 0.0f, 0.0f}, "min");
    ExpectNear(posed.max, {11.0f, 2.0f, 3.0f}, "max");

    AABB untouched(Float3(5.0f, 5.0f, 5.0f), Float3(6.0f, 6.0f, 6.0f));
    // Two matrices cannot pose three joint boxes. The call fails and must leave the output box as
    // it was.
    EXPECT_FALSE(mesh.PosedBounds({joints.data(), 2}, untouched));
    EXPECT_EQ(untouched.min, Float3(5.0f, 5.0f, 5.0f));
    StaticMesh const& asStatic = mesh;
    // Called through the base class to show that the skinned version still runs. A plain
    // StaticMesh has no joints and answers false.
    EXPECT_TRUE(asStatic.PosedBounds({joints.data(), joints.size()}, posed));
    EXPECT_FALSE(StaticMesh().PosedBounds({joints.data(), joints.size()}, untouched));
}

// Joints moved by random rotations (from unit quaternions), uniform scales and
// translations, as row-vector matrices: the posed box is the box around the
// eight corners of every joint's bind box carried through its matrix, and it
// holds every vertex carried rigidly by any joint that moves it. Influences of
// weight 0 move nothing.
TEST(SkinnedMeshBounds, PosedBoxesAreTheBoxesAroundTheMovedCornersOfEachJoint)
{
    // A fixed seed repeats the same draws on every run, so a failing round can be found again by
    // its number.
    std::mt19937 random(23u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 200; ++round)
    {
        u16 const joints = u16(1 + random() % 5);
        SkinnedMesh mesh;
        // Positions moved by each joint, gathered apart from the mesh as the reference for its
        // joint boxes.
        std::vector<std::vector<Float3>> moved(joints);
        for (int v = 0; v < 60; ++v)
        {
            Float3 const p{f32(3.0 * unit(random)), f32(3.0 * unit(random)), f32(3.0 * unit(random))};
            mesh.vertices.PushBack(Vertex(p));
            VertexSkinning influences;
            influences.joints[0] = u16(random() % joints);
            // May be the same joint as the first. The position is then recorded twice, which does
            // not change a minimum or maximum.
            influences.joints[1] = u16(random() % joints);
            influences.weights[0] = 0.75f;
            // Half of the second influences have weight 0 and must be ignored. The weights then
            // sum to 0.75, which does not matter here because the boxes depend only on which
            // weights are above 0.
            influences.weights[1] = random() % 2 ? 0.25f : 0.0f;
            mesh.skinning.PushBack(influences);
            moved[influences.joints[0]].push_back(p);
            if (influences.weights[1] > 0.0f)
                moved[influences.joints[1]].push_back(p);
        }
        mesh.CalculateJointBounds();

        std::vector<Float4x4> matrices;
        for (u16 j = 0; j < joints; ++j)
        {
            // Four draws divided by their length make a unit quaternion; without that step the
            // matrix below would not be a pure rotation.
            double q[4] = {unit(random), unit(random), unit(random), unit(random)};
            double const length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (double& c : q)
                c /= length;
            double const w = q[0], x = q[1], y = q[2], z = q[3];
            // Rows are the images of the axes: row i is column i of the usual rotation matrix.
            double const r[3][3] = {
                {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)},
            };
            // Between 0.5 and 2, so a scale never collapses or mirrors a box.
            double const scale = 1.25 + 0.75 * unit(random);
            Float4x4 m = Float4x4::Identity();
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    m(row, column) = f32(scale * r[row][column]);
            for (int column = 0; column < 3; ++column)
                m(3, column) = f32(5.0 * unit(random));
            matrices.push_back(m);
        }
        // Multiplies the row vector by the matrix in double. It reads the float entries already
        // stored in the matrix, so the reference has the same input as PosedBounds and differs
        // only by rounding in the arithmetic.
        auto carry = [&](Float3 p, Float4x4 const& m)
        {
            double out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = p.x * double(m(0, c)) + p.y * double(m(1, c)) + p.z * double(m(2, c)) + m(3, c);
            return std::vector<double>{out[0], out[1], out[2]};
        };
        // Starting values far outside the data: positions within 3 per axis, scaled by up to 2 and
        // moved by up to 5, stay below 16.
        double lo[3] = {1e30, 1e30, 1e30};
        double hi[3] = {-1e30, -1e30, -1e30};
        for (u16 j = 0; j < joints; ++j)
        {
            // Such a joint has no bind box, and the first-element reads below need at least one
            // position.
            if (moved[j].empty())
                continue;
            Float3 boxLo = moved[j][0];
            Float3 boxHi = moved[j][0];
            for (Float3 p : moved[j])
            {
                boxLo = {std::min(boxLo.x, p.x), std::min(boxLo.y, p.y), std::min(boxLo.z, p.z)};
                boxHi = {std::max(boxHi.x, p.x), std::max(boxHi.y, p.y), std::max(boxHi.z, p.z)};
            }
            // Bits 0, 1 and 2 of the corner number choose the high side in x, y and z, so corner 5
            // is high x, low y, high z. All eight are needed, since after a rotation any of them
            // can be the extreme one.
            for (int corner = 0; corner < 8; ++corner)
            {
                Float3 const p{corner & 1 ? boxHi.x : boxLo.x, corner & 2 ? boxHi.y : boxLo.y,
                               corner & 4 ? boxHi.z : boxLo.z};
                std::vector<double> const q = carry(p, matrices[j]);
                for (int c = 0; c < 3; ++c)
                {
                    lo[c] = std::min(lo[c], q[c]);
                    hi[c] = std::max(hi[c], q[c]);
                }
            }
        }
        AABB posed;
        ASSERT_TRUE(mesh.PosedBounds({matrices.data(), matrices.size()}, posed)) << "round " << round;
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The tolerance grows with the largest coordinate, as float rounding does: for an extent
        // of 10 it is 1e-4 * 11 = 0.0011.
        double const tolerance = 1e-4 * (1.0 + std::max({std::abs(lo[0]), std::abs(hi[0]), std::abs(lo[1]),
                                                          std::abs(hi[1]), std::abs(lo[2]), std::abs(hi[2])}));
        EXPECT_NEAR(posed.min.x, lo[0], tolerance);
        EXPECT_NEAR(posed.min.y, lo[1], tolerance);
        EXPECT_NEAR(posed.min.z, lo[2], tolerance);
        EXPECT_NEAR(posed.max.x, hi[0], tolerance);
        EXPECT_NEAR(posed.max.y, hi[1], tolerance);
        EXPECT_NEAR(posed.max.z, hi[2], tolerance);
        // Checks the purpose of the box apart from its exact size. A skinned vertex whose weights
        // sum to 1 is a weighted average of these carried positions, so a box that holds them all
        // holds the vertex as well.
        for (u16 j = 0; j < joints; ++j)
        {
            for (Float3 p : moved[j])
            {
                std::vector<double> const q = carry(p, matrices[j]);
                EXPECT_GE(q[0], posed.min.x - tolerance);
                EXPECT_GE(q[1], posed.min.y - tolerance);
                EXPECT_GE(q[2], posed.min.z - tolerance);
                EXPECT_LE(q[0], posed.max.x + tolerance);
                EXPECT_LE(q[1], posed.max.y + tolerance);
                EXPECT_LE(q[2], posed.max.z + tolerance);
            }
        }
    }
}

TEST(SkinnedMeshBounds, SkinningThatDoesNotCoverTheVerticesGivesNone)
{
    SkinnedMesh mesh;
    // Leaves two skinning entries for three vertices. Boxes made from them would miss a vertex, so
    // none are made.
    Skinned(mesh).skinning.PopBack();
    mesh.CalculateJointBounds();
    EXPECT_TRUE(mesh.jointBounds.IsEmpty());
    // More matrices than any joint used here needs, so the false result comes from the missing
    // boxes and not from too few joints.
    std::vector<Float4x4> const joints(4, Float4x4::Identity());
    AABB out;
    EXPECT_FALSE(mesh.PosedBounds({joints.data(), joints.size()}, out));
}

TEST(MeshReload, ClearingKeepsTheIdentityAndTheVersion)
{
    SkinnedMesh mesh;
    // From here on every field checked after the clear is given a value other than its default, or
    // its check would pass without any clearing.
    Skinned(mesh).CalculateJointBounds();
    mesh.name = core::String(u8"hero");
    SetIndices(mesh, {0, 1, 2});
    mesh.subMeshes.PushBack(SubMesh{0, 3, 0, 0});
    mesh.lodCount = 2;
    mesh.lodSubMeshes.PushBack(SubMesh{});
    mesh.lodCoverage.PushBack(1.0f);
    mesh.skeletonIndex = 4;
    mesh.CalculateBounds();
    // Two calls make the version 2. ClearForReload must neither reset that number nor raise it.
    mesh.ContentChanged();
    mesh.ContentChanged();
    u64 const uid = mesh.uid;

    mesh.ClearForReload();
    EXPECT_EQ(mesh.uid, uid);
    EXPECT_EQ(mesh.contentVersion, 2u);
    EXPECT_TRUE(mesh.name.IsEmpty());
    EXPECT_TRUE(mesh.vertices.IsEmpty());
    EXPECT_EQ(mesh.IndexCount(), 0u);
    EXPECT_TRUE(mesh.subMeshes.IsEmpty());
    EXPECT_TRUE(mesh.lodSubMeshes.IsEmpty());
    EXPECT_TRUE(mesh.lodCoverage.IsEmpty());
    // Back to 1 and not 0, because level 0 always counts as a level.
    EXPECT_EQ(mesh.lodCount, 1u);
    EXPECT_FALSE(mesh.bounds.IsValid());
    EXPECT_TRUE(mesh.skinning.IsEmpty());
    EXPECT_TRUE(mesh.jointBounds.IsEmpty());
    // The index returns to -1, as 0 would be a valid index.
    EXPECT_EQ(mesh.skeletonIndex, -1);
    EXPECT_EQ(mesh.SkinningData(), nullptr);
}

} // namespace
} // namespace foundation::geometry
