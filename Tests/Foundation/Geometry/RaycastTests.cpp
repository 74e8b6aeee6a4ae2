// Ray tests against meshes: the nearest hit of either side, within the
// distance, over the level-0 triangle-list submeshes.
#include "Foundation/Geometry/Mesh.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::geometry
{
namespace
{

// Two unit squares facing +z at z = 0 and z = -2, each two triangles.
StaticMesh& Squares(StaticMesh& mesh)
{
    for (float z : {0.0f, -2.0f})
    {
        for (Float3 corner : {Float3(-1.0f, -1.0f, z), Float3(1.0f, -1.0f, z), Float3(1.0f, 1.0f, z),
                              Float3(-1.0f, 1.0f, z)})
        {
            StaticMeshVertex vertex;
            vertex.position = corner;
            mesh.vertices.PushBack(vertex);
        }
    }
    std::vector<u32> const indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    mesh.indices.Resize(u32(indices.size()));
    mesh.indices.SetRange(0, {indices.data(), indices.size()});
    return mesh;
}

TEST(RaycastMesh, ReportsTheNearerOfTwoHits)
{
    StaticMesh mesh;
    Squares(mesh);
    MeshRayHit hit;
    ASSERT_TRUE(RaycastMesh(mesh, {0.25f, 0.5f, 5.0f}, {0.0f, 0.0f, -1.0f}, 100.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);
    EXPECT_EQ(hit.point, Float3(0.25f, 0.5f, 0.0f));
    EXPECT_EQ(hit.normal, Float3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(hit.vertexA, Float3(-1.0f, -1.0f, 0.0f));
    EXPECT_EQ(hit.vertexB, Float3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(hit.vertexC, Float3(-1.0f, 1.0f, 0.0f));

    // A direction twice as long measures in its own units.
    ASSERT_TRUE(RaycastMesh(mesh, {0.25f, 0.5f, 5.0f}, {0.0f, 0.0f, -2.0f}, 100.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 2.5f);
}

TEST(RaycastMesh, BackFacesHitWithTheNormalTurnedToTheRay)
{
    StaticMesh mesh;
    Squares(mesh);
    MeshRayHit hit;
    ASSERT_TRUE(RaycastMesh(mesh, {0.5f, -0.5f, -5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 3.0f);
    EXPECT_EQ(hit.normal, Float3(0.0f, 0.0f, -1.0f));
}

TEST(RaycastMesh, MissesLeaveTheHitAlone)
{
    StaticMesh mesh;
    Squares(mesh);
    MeshRayHit hit;
    hit.distance = 42.0f;
    // Shorter than the nearest triangle, beside the squares, pointing away.
    EXPECT_FALSE(RaycastMesh(mesh, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, 4.9f, hit));
    EXPECT_FALSE(RaycastMesh(mesh, {3.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, 100.0f, hit));
    EXPECT_FALSE(RaycastMesh(mesh, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, hit));
    // Parallel to the squares.
    EXPECT_FALSE(RaycastMesh(mesh, {-5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 100.0f, hit));
    EXPECT_EQ(hit.distance, 42.0f);
}

TEST(RaycastMesh, SubmeshesChooseTheRangesAndBadRangesAreSkipped)
{
    StaticMesh mesh;
    Squares(mesh);
    MeshRayHit hit;
    Float3 const origin(0.25f, 0.5f, 5.0f);
    Float3 const down(0.0f, 0.0f, -1.0f);

    // Only the far square's triangles.
    mesh.subMeshes.PushBack(SubMesh{6, 6, 0, 0});
    ASSERT_TRUE(RaycastMesh(mesh, origin, down, 100.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 7.0f);

    // Not triangle lists, a negative start, an empty count: nothing is tested.
    mesh.subMeshes.Clear();
    mesh.subMeshes.PushBack(SubMesh{0, 6, 0, 1});
    mesh.subMeshes.PushBack(SubMesh{-3, 12, 0, 0});
    mesh.subMeshes.PushBack(SubMesh{0, 0, 0, 0});
    EXPECT_FALSE(RaycastMesh(mesh, origin, down, 100.0f, hit));

    // A range past the index list stops at its end.
    mesh.subMeshes.Clear();
    mesh.subMeshes.PushBack(SubMesh{6, 2000000000, 0, 0});
    ASSERT_TRUE(RaycastMesh(mesh, origin, down, 100.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 7.0f);

    // A triangle naming a missing vertex is skipped.
    mesh.subMeshes.Clear();
    mesh.indices.Set(0, 400);
    mesh.indices.Set(3, 400);
    ASSERT_TRUE(RaycastMesh(mesh, origin, down, 100.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 7.0f);
}

TEST(RaycastMesh, UnindexedMeshesTakeTheirVerticesThreeByThree)
{
    StaticMesh mesh;
    for (Float3 corner : {Float3(0.0f, 0.0f, 0.0f), Float3(1.0f, 0.0f, 0.0f), Float3(0.0f, 1.0f, 0.0f),
                          Float3(5.0f, 5.0f, 5.0f)})
    {
        StaticMeshVertex vertex;
        vertex.position = corner;
        mesh.vertices.PushBack(vertex);
    }
    MeshRayHit hit;
    ASSERT_TRUE(RaycastMesh(mesh, {0.2f, 0.2f, -1.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
    EXPECT_EQ(hit.normal, Float3(0.0f, 0.0f, -1.0f));
}

} // namespace
} // namespace foundation::geometry
