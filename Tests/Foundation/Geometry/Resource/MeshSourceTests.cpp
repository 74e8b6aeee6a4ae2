// Mesh records turned into meshes and back: vertices, indices, submeshes,
// levels of detail and skinning.
#include "Foundation/Geometry/Resource/MeshRecords.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::geometry
{
namespace
{

using namespace geometry::testing;

// Gives 0, 1, 2, 3, 0, 1 and so on. The values stay below 4, so a record using them needs at least
// four vertices.
std::vector<u32> Sequence(u32 count)
{
    std::vector<u32> indices(count);
    for (u32 i = 0; i < count; ++i)
        indices[i] = i % 4;
    return indices;
}

TEST(FillStatic, CopiesWholeVerticesIndicesAndBounds)
{
    StaticMeshSource record;
    FillRecord(record, 2, {0, 1, 1});
    // 105 bytes: the byte past the second vertex makes no third one.
    record.vertexBlob.Resize(105, u8(0xCD));
    StaticMesh mesh;
    record.FillStatic(mesh);
    // The count is a whole division: 105 / 52 = 2, and the odd byte is dropped.
    ASSERT_EQ(mesh.VertexCount(), 2u);
    // Compares just the two whole vertices, 2 * 52 = 104 bytes.
    EXPECT_EQ(std::memcmp(mesh.VertexData(), record.vertexBlob.Data(), 104), 0);
    // The helper multiplies 0x01020304 by the vertex number plus one, so the second vertex has
    // twice that value.
    EXPECT_EQ(mesh.vertices[1].color, 0x02040608u);
    EXPECT_TRUE(mesh.name == core::String(u8"line"));
    ASSERT_EQ(mesh.IndexCount(), 3u);
    EXPECT_EQ(mesh.indices.Get(2), 1u);
    // The vertices lie at (0, 0, 0) and (1, 1, -1). Since z falls along the line, the minimum
    // takes its z from the second vertex and the maximum from the first.
    EXPECT_EQ(mesh.bounds.min, Float3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(mesh.bounds.max, Float3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(record.VertexCount(), 2u);
}

TEST(FillStatic, SubmeshArraysShorterThanTheStartsGiveZeros)
{
    StaticMeshSource record;
    FillRecord(record, 4, Sequence(12));
    record.subStart = ArrayOf<i32>({0, 3, 6});
    record.subCount = ArrayOf<i32>({3, 3});
    record.subMaterial = ArrayOf<i32>({4});
    record.subPrim = ArrayOf<u8>({2, 1});
    StaticMesh mesh;
    record.FillStatic(mesh);
    // The length of subStart alone sets the number of submeshes; the other arrays may be shorter.
    ASSERT_EQ(mesh.subMeshes.Size(), 3u);
    struct Row
    {
        i32 start;
        i32 count;
        i32 material;
        u8 primitive;
    };
    // Each missing entry is replaced on its own. Submesh 1 has a count and a primitive but no
    // material, so only the material becomes 0. Submesh 2 has nothing but its start of 6.
    Row const expected[] = {{0, 3, 4, 2}, {3, 3, 0, 1}, {6, 0, 0, 0}};
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mesh.subMeshes[i].indexStart, expected[i].start) << i;
        EXPECT_EQ(mesh.subMeshes[i].indexCount, expected[i].count) << i;
        EXPECT_EQ(mesh.subMeshes[i].materialIndex, expected[i].material) << i;
        EXPECT_EQ(mesh.subMeshes[i].primitive, expected[i].primitive) << i;
    }
}

TEST(FillStatic, LevelZeroRangesOutsideTheIndicesBecomeEmpty)
{
    struct Row
    {
        i32 start;
        i32 count;
        bool kept;
    };
    // A range is kept when start + count is at most 12: 9 + 3 ends exactly there, 12 + 0 is empty
    // but valid, and 9 + 4 = 13 is too long. In the last row the sum does not fit 32 signed bits;
    // wrapped, it would be -2 and pass a plain upper limit check.
    Row const rows[] = {
        {0, 12, true}, {9, 3, true}, {12, 0, true}, {9, 4, false}, {-1, 3, false}, {3, -3, false},
        {2147483647, 2147483647, false},
    };
    for (Row const& row : rows)
    {
        StaticMeshSource record;
        FillRecord(record, 4, Sequence(12));
        record.subStart = ArrayOf<i32>({row.start});
        record.subCount = ArrayOf<i32>({row.count});
        StaticMesh mesh;
        record.FillStatic(mesh);
        // The faulty submesh stays in the list, so the positions of the others do not shift.
        ASSERT_EQ(mesh.subMeshes.Size(), 1u);
        // A rejected range loses its start as well as its count, so no invalid offset remains in
        // the mesh.
        EXPECT_EQ(mesh.subMeshes[0].indexStart, row.kept ? row.start : 0) << row.start << "+" << row.count;
        EXPECT_EQ(mesh.subMeshes[0].indexCount, row.kept ? row.count : 0) << row.start << "+" << row.count;
    }
}

// Levels are accepted or refused as a whole: a single bad range or a short array drops every level
// beyond level 0, and the mesh falls back to one level.
TEST(FillStatic, LevelsAreTakenOnlyWhenEveryArrayAndRangeFits)
{
    struct Row
    {
        char const* what;
        u32 lodCount;
        std::vector<i32> starts;
        std::vector<i32> counts;
        std::vector<f32> coverage;
        // The level count expected in the mesh, where 1 means that the further levels were refused
        // or absent.
        u32 levels;
    };
    // Two level-0 submeshes over 12 indices; two further levels.
    Row const rows[] = {
        {"fits", 3, {0, 3, 6, 9}, {3, 3, 3, 2}, {1.0f, 0.5f, 0.25f}, 3},
        {"ends at the last index", 3, {0, 3, 6, 9}, {3, 3, 3, 3}, {1.0f, 0.5f, 0.25f}, 3},
        {"one past the end", 3, {0, 3, 6, 10}, {3, 3, 3, 3}, {1.0f, 0.5f, 0.25f}, 1},
        {"two coverage values", 3, {0, 3, 6, 9}, {3, 3, 3, 3}, {1.0f, 0.5f}, 1},
        {"starts short", 3, {0, 3, 6}, {3, 3, 3}, {1.0f, 0.5f, 0.25f}, 1},
        {"counts short", 3, {0, 3, 6, 9}, {3, 3, 3}, {1.0f, 0.5f, 0.25f}, 1},
        {"negative start", 3, {0, 3, -6, 9}, {3, 3, 3, 3}, {1.0f, 0.5f, 0.25f}, 1},
        {"negative count", 3, {0, 3, 6, 9}, {3, -3, 3, 3}, {1.0f, 0.5f, 0.25f}, 1},
        {"one level", 1, {}, {}, {1.0f}, 1},
    };
    for (Row const& row : rows)
    {
        StaticMeshSource record;
        // The two submeshes and two further levels call for 2 * 2 = 4 starts and counts, plus 3
        // coverage values. With 12 indices, a range at 9 may count up to 3, while 10 + 3 = 13 runs
        // past the end.
        FillRecord(record, 4, Sequence(12));
        record.subStart = ArrayOf<i32>({0, 6});
        record.subCount = ArrayOf<i32>({6, 6});
        record.subMaterial = ArrayOf<i32>({5, 7});
        record.subPrim = ArrayOf<u8>({0, 3});
        record.lodCount = row.lodCount;
        record.lodStart = ArrayOf(row.starts);
        record.lodIndexCount = ArrayOf(row.counts);
        record.lodCoverage = ArrayOf(row.coverage);
        StaticMesh mesh;
        // Left over from an earlier fill, replaced either way.
        mesh.lodSubMeshes.PushBack(SubMesh{1, 1, 1, 1});
        mesh.lodCoverage.PushBack(9.0f);
        record.FillStatic(mesh);
        EXPECT_EQ(mesh.lodCount, row.levels) << row.what;
        // With one level both arrays are empty, even in the row that supplies a coverage value of
        // 1.0.
        if (row.levels == 1)
        {
            EXPECT_TRUE(mesh.lodSubMeshes.IsEmpty()) << row.what;
            EXPECT_TRUE(mesh.lodCoverage.IsEmpty()) << row.what;
            continue;
        }
        ASSERT_EQ(mesh.lodSubMeshes.Size(), 4u) << row.what;
        EXPECT_EQ(mesh.lodCoverage.Size(), 3u) << row.what;
        // Ranges are stored level by level, and level 0 is not among them: entries 0 and 1 belong
        // to level 1, entries 2 and 3 to level 2. That is why starts 6 and 9 are expected here.
        core::Span<SubMesh const> const level2 = mesh.SubMeshesForLod(2);
        ASSERT_EQ(level2.Size(), 2u) << row.what;
        EXPECT_EQ(level2[0].indexStart, 6) << row.what;
        EXPECT_EQ(level2[1].indexStart, 9) << row.what;
        // The level arrays hold no material or primitive. Both are taken from the level 0 submesh
        // at the same position, here the second one with 7 and 3.
        EXPECT_EQ(level2[1].materialIndex, 7) << row.what;
        EXPECT_EQ(level2[1].primitive, 3) << row.what;
        EXPECT_EQ(mesh.lodCoverage[2], 0.25f) << row.what;
    }
}

TEST(FillStatic, IndicesPastTheVerticesAreFound)
{
    StaticMeshSource record;
    FillRecord(record, 3, {0, 1, 2});
    EXPECT_TRUE(record.IndicesFitVertices());
    record.indexData.PushBack(3);
    EXPECT_FALSE(record.IndicesFitVertices());
    StaticMeshSource empty;
    // With no indices there is nothing that could be out of range, so an empty record passes.
    EXPECT_TRUE(empty.IndicesFitVertices());
}

// A record past 65,535 vertices: its indices keep all 32 bits into the mesh,
// so a ray finds the triangle they name and not the one 65,536 below it
// that 16-bit indices would reach, and the bytes come back unchanged.
TEST(FillStatic, IndicesPastSixteenBitsNameTheirOwnVertices)
{
    constexpr u32 kVertices = 70000;
    constexpr u32 kFar = 66000;
    // 66000 - 65536 = 464, the vertex that index 66000 would name if only its low 16 bits were
    // kept.
    constexpr u32 kAlias = kFar - 65536;
    // All vertices start out behind the ray's origin, so a hit can come only from the two
    // triangles placed next.
    std::vector<StaticMeshVertex> vertices(kVertices);
    for (StaticMeshVertex& vertex : vertices)
        vertex.position = Float3(0.0f, 0.0f, -100.0f);
    // The named triangle at z = 5, its 16-bit alias at z = 2, both across the +z axis.
    for (u32 base : {kFar, kAlias})
    {
        f32 const z = base == kFar ? 5.0f : 2.0f;
        vertices[base].position = Float3(-1.0f, -1.0f, z);
        vertices[base + 1].position = Float3(1.0f, -1.0f, z);
        vertices[base + 2].position = Float3(0.0f, 1.0f, z);
    }
    StaticMeshSource record;
    record.name = core::String(u8"wide");
    record.vertexBlob = BlobOf(vertices);
    // The second triangle repeats a vertex and so has no area. It is there to carry the highest
    // index, 69999, through the conversion without offering the ray another hit.
    record.indexData = ArrayOf<u32>({kFar, kFar + 1, kFar + 2, kVertices - 1, kVertices - 1, 0});
    EXPECT_TRUE(record.IndicesFitVertices());
    StaticMesh mesh;
    record.FillStatic(mesh);
    ASSERT_EQ(mesh.VertexCount(), kVertices);
    EXPECT_EQ(mesh.indices.GetFormat(), IndexBuffer::Format::UInt32);
    EXPECT_EQ(mesh.indices.Get(2), kFar + 2);
    EXPECT_EQ(mesh.indices.Get(3), kVertices - 1);

    MeshRayHit hit;
    // The ray runs from the origin along +z. Truncated indices would give a hit at distance 2, so
    // the 5 expected below proves that the full index was used.
    ASSERT_TRUE(RaycastMesh(mesh, Float3(0.0f, 0.0f, 0.0f), Float3(0.0f, 0.0f, 1.0f), 50.0f, hit));
    EXPECT_EQ(hit.distance, 5.0f);
    EXPECT_EQ(hit.vertexA, Float3(-1.0f, -1.0f, 5.0f));
    // The cross product of the edges AB and AC points along +z; the expected normal is the
    // opposite one, back towards the ray's origin.
    EXPECT_EQ(hit.normal, Float3(0.0f, 0.0f, -1.0f));

    StaticMeshSource back;
    StaticMeshSource::FromMesh(mesh, back);
    EXPECT_EQ(std::vector<u32>(back.indexData.begin(), back.indexData.end()),
              std::vector<u32>(record.indexData.begin(), record.indexData.end()));
}

TEST(FillSkinned, CopiesTheSkinningAndComputesJointBounds)
{
    SkinnedMeshSource record;
    FillRecord(record, 3, {0, 1, 2});
    record.skinningBlob = SkinningFor(3);
    record.skeletonIndex = 2;
    SkinnedMesh mesh;
    record.FillSkinned(mesh);
    ASSERT_EQ(mesh.skinning.Size(), 3u);
    EXPECT_EQ(mesh.skinning[2].joints[0], 2u);
    EXPECT_EQ(mesh.skeletonIndex, 2);
    ASSERT_EQ(mesh.jointBounds.Size(), 3u);
    // Only vertex 1 names joint 1 in its first slot, so the box shrinks to that vertex's position
    // and its minimum equals its maximum.
    EXPECT_EQ(mesh.jointBounds[1].min, Float3(1.0f, 1.0f, -1.0f));
    EXPECT_EQ(mesh.jointBounds[1].max, Float3(1.0f, 1.0f, -1.0f));
}

// Goes from record to mesh, back to a record, and to a mesh again. The bytes and arrays of the two
// records are compared, then the second mesh is checked.
TEST(FromMesh, GivesARecordThatFillsTheSameMesh)
{
    SkinnedMeshSource record;
    FillRecord(record, 4, Sequence(12));
    record.subStart = ArrayOf<i32>({0, 6});
    record.subCount = ArrayOf<i32>({6, 6});
    record.subMaterial = ArrayOf<i32>({1, 2});
    record.subPrim = ArrayOf<u8>({0, 0});
    record.lodCount = 2;
    record.lodStart = ArrayOf<i32>({0, 3});
    record.lodIndexCount = ArrayOf<i32>({3, 3});
    record.lodCoverage = ArrayOf<f32>({1.0f, 0.3f});
    record.skinningBlob = SkinningFor(4);
    record.skeletonIndex = 0;
    SkinnedMesh mesh;
    record.FillSkinned(mesh);

    SkinnedMeshSource back;
    // Stale content that is longer than the real result. FromMesh has to replace it: appending
    // would leave five entries, and overwriting in place would leave three.
    back.subStart = ArrayOf<i32>({9, 9, 9});
    SkinnedMeshSource::FromMesh(mesh, back);
    SkinnedMesh again;
    back.FillSkinned(again);
    EXPECT_EQ(std::vector<u8>(back.vertexBlob.begin(), back.vertexBlob.end()),
              std::vector<u8>(record.vertexBlob.begin(), record.vertexBlob.end()));
    EXPECT_EQ(std::vector<u32>(back.indexData.begin(), back.indexData.end()), Sequence(12));
    EXPECT_EQ(std::vector<i32>(back.subStart.begin(), back.subStart.end()), (std::vector<i32>{0, 6}));
    EXPECT_EQ(std::vector<i32>(back.subMaterial.begin(), back.subMaterial.end()), (std::vector<i32>{1, 2}));
    EXPECT_EQ(std::vector<i32>(back.lodStart.begin(), back.lodStart.end()), (std::vector<i32>{0, 3}));
    EXPECT_EQ(back.lodCount, 2u);
    // Four vertices at 24 bytes each.
    EXPECT_EQ(back.skinningBlob.Size(), 96u);
    EXPECT_EQ(again.lodCount, 2u);
    // The second submesh of level 1 still finds material 2, so the link to its level 0 submesh
    // survives the round trip.
    EXPECT_EQ(again.SubMeshesForLod(1)[1].materialIndex, 2);
    EXPECT_EQ(again.jointBounds.Size(), 4u);

    StaticMesh noLevels;
    // A level count of 0 must not reach the record, which is expected to say at least one level.
    noLevels.lodCount = 0;
    StaticMeshSource fromEmpty;
    StaticMeshSource::FromMesh(noLevels, fromEmpty);
    EXPECT_EQ(fromEmpty.lodCount, 1u);
    EXPECT_TRUE(fromEmpty.vertexBlob.IsEmpty());
}

} // namespace
} // namespace foundation::geometry
