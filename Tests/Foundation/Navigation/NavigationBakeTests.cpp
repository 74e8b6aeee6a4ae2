/*
 * Bakes small scenes into tiled blobs and checks them at three levels: the raw bytes through
 * HeaderOf and TilesOf, the triangles of a loaded NavigationMesh, and the paths and crowds that
 * run on it. Most tests start from FloorBlob, a single bake shared by the whole program, and copy
 * it before patching. Tiles lie in the blob row by row, so tile (x, z) of the 4 x 4 grid has index
 * z * 4 + x. A mesh is declared ahead of the query or crowd built on it and so outlives it.
 */
#include "Foundation/Navigation/NavigationMeshBuilder.h"
#include "Foundation/Navigation/NavigationQuery.h"

#include "Fixtures/FloorWithBlock.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::navigation
{
namespace
{

using testing::FloorBlob;
using testing::FloorParams;
using testing::FloorWithBlock;
using testing::kBlockMax;
using testing::kBlockMin;
using testing::Soup;
using testing::HeaderOf;
using testing::SpanOf;
using testing::TilesOf;

// True strictly inside the block's square widened by grow on each side: 0.5 gives 18.5 to 21.5 in
// x and z. Height is ignored, and a point exactly on the edge counts as outside.
bool InsideGrownBlock(core::Float3 point, float grow)
{
    return point.x > kBlockMin - grow && point.x < kBlockMax + grow && point.z > kBlockMin - grow &&
           point.z < kBlockMax + grow;
}

// Leaves out y, so a small height difference between the baked surface and the ground does not
// count as distance.
float Distance2D(core::Float3 a, core::Float3 b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST(NavigationBakeTest, ParallelAndSequentialBakesAreTheSameBytes)
{
    Soup const soup = FloorWithBlock();
    core::Array<u8> parallel;
    // Only the parallel flag differs from the parameters of FloorBlob, so a difference in the
    // bytes would come from the order in which tiles are finished or joined.
    ASSERT_EQ(NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), FloorParams(true), parallel),
              ErrorCode::Ok);
    core::Array<u8> const& sequential = FloorBlob();
    // Fatal, because memcmp below reads the same number of bytes from both arrays.
    ASSERT_EQ(parallel.Size(), sequential.Size());
    EXPECT_EQ(std::memcmp(parallel.Data(), sequential.Data(), parallel.Size()), 0);

    NavMeshBlobHeader const header = HeaderOf(sequential);
    // A tile is 36 * 0.3 = 10.8 m wide, and 40 / 10.8 = 3.7 rounds up to 4 tiles a side.
    EXPECT_EQ(header.tilesX, 4);
    EXPECT_EQ(header.tilesZ, 4);
    EXPECT_EQ(header.tileCount, 16u);
    // byteCount is 20 less than the size of the blob. The patching tests check the same relation,
    // since a patch has to update the header along with the tiles.
    EXPECT_EQ(header.byteCount + 20, sequential.Size());
    // FloorParams leaves the radius and height at their defaults. The distances in the tests below
    // build on this 0.6.
    EXPECT_FLOAT_EQ(header.agentRadius, 0.6f);
    EXPECT_FLOAT_EQ(header.agentHeight, 2.0f);
}

TEST(NavigationBakeTest, TheFloorIsCoveredButTheBlockGrownByTheRadius)
{
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok);
    core::Array<core::Float3> triangles;
    mesh.DebugTriangles(triangles);
    ASSERT_EQ(triangles.Size() % 3, 0u);

    double floorArea = 0.0;
    for (core::usize i = 0; i < triangles.Size(); i += 3)
    {
        core::Float3 const a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a.y > 1.0f)
            continue; // the block's own top, out of reach
        core::Float3 const centre{(a.x + b.x + c.x) / 3, 0, (a.z + b.z + c.z) / 3};
        // The bake should keep 0.6 m away from the block; one cell of 0.3 m is allowed for
        // rounding to the grid, so no centre may lie between 18.7 and 21.3 in both x and z.
        EXPECT_FALSE(InsideGrownBlock(centre, 0.6f - 0.3f)) << centre.x << ", " << centre.z;
        // Half the cross product in the ground plane is the area of the triangle, and fabs makes
        // it independent of the winding.
        floorArea += std::fabs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) / 2.0;
    }
    // The floor less its border and the block, both eroded by the radius.
    double const expected = (40.0 - 1.2) * (40.0 - 1.2) - (2.0 + 1.2) * (2.0 + 1.2);
    // 38.8 squared less 3.2 squared is 1495.2, with about 45 allowed either way. The hole of 10.24
    // is smaller than that, so it is the check on the centres that guards the block, while this
    // one guards the rest of the floor.
    EXPECT_NEAR(floorArea, expected, expected * 0.03);
}

TEST(NavigationBakeTest, APathAcrossGoesAroundTheBlock)
{
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok);
    NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    ASSERT_TRUE(query.IsValid());
    NavigationPath path;
    // Both ends lie at z = 20, level with the middle of the block, so the direct line is blocked.
    ASSERT_EQ(query.FindPath({10, 0, 20}, {30, 0, 20}, path), ErrorCode::Ok);
    EXPECT_TRUE(path.complete);
    ASSERT_GT(path.pathPoints.Size(), 2u) << "a straight line would cross the block";
    EXPECT_LT(Distance2D(path.pathPoints[0], {10, 0, 20}), 0.01f);
    EXPECT_LT(Distance2D(path.pathPoints[path.pathPoints.Size() - 1], {30, 0, 20}), 0.01f);
    float length = 0.0f;
    for (core::usize i = 0; i < path.pathPoints.Size(); ++i)
    {
        // Corners of the path should sit 0.6 m from the block; 0.5 leaves a little room for
        // rounding. Only the points are tested, not the lines between them.
        EXPECT_FALSE(InsideGrownBlock(path.pathPoints[i], 0.5f));
        if (i > 0)
            length += Distance2D(path.pathPoints[i - 1], path.pathPoints[i]);
    }
    // Around the corners of the grown block, at 18.4 and 21.6, the shortest way is about 20.3 m,
    // so 22 allows a slightly loose path but no real detour.
    EXPECT_LT(length, 22.0f);
}

TEST(NavigationBakeTest, ACrowdSentAcrossArrives)
{
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok);
    // The 32 matches the number of agents added below; raise both together.
    NavigationCrowd crowd(core::DefaultAllocator(), mesh, 32, 0.6f);
    ASSERT_TRUE(crowd.IsValid());
    std::vector<int> agents;
    std::vector<core::Float3> targets;
    for (int i = 0; i < 32; ++i)
    {
        // The agents start in a row one metre apart, at z from 4 to 35, and each crosses 32 m to
        // the same z on the far side. Those near z = 20 have the block in their way.
        float const z = 4.0f + static_cast<float>(i);
        int const agent = crowd.AddAgent({4, 0, z}, NavigationAgentParams{});
        ASSERT_GE(agent, 0);
        ASSERT_TRUE(crowd.SetTarget(agent, {36, 0, z}));
        agents.push_back(agent);
        targets.push_back({36, 0, z});
    }
    bool arrived = false;
    // At most 1800 steps of 1/30 s, a minute of simulated time, and fewer once everyone is there.
    for (int step = 0; step < 60 * 30 && !arrived; ++step)
    {
        crowd.Update(1.0f / 30.0f);
        arrived = true;
        // All agents must be near their targets in the same step; one that is pushed away again
        // sets the flag back to false.
        for (std::size_t i = 0; i < agents.size(); ++i)
            arrived = arrived && Distance2D(crowd.AgentPosition(agents[i]), targets[i]) < 0.5f;
    }
    // Checked once more agent by agent, so that a failure names who is missing and where it
    // stands.
    for (std::size_t i = 0; i < agents.size(); ++i)
    {
        core::Float3 const at = crowd.AgentPosition(agents[i]);
        EXPECT_LT(Distance2D(at, targets[i]), 0.5f) << "agent " << i << " at " << at.x << ", " << at.z;
    }
}

// The floor with a second block in the first tile.
Soup FloorWithTwoBlocks()
{
    Soup soup = FloorWithBlock();
    // Even grown by the radius, to 3.4 and 6.6, the new block stays well inside the first tile,
    // which is 10.8 m wide. The other tiles should not notice it.
    soup.Block(4, 4, 6, 6, 2.0f);
    return soup;
}

TEST(NavigationBakeTest, ARebuiltTileReplacesOnlyItsOwn)
{
    core::Array<u8> const& blob = FloorBlob();
    NavigationTileGridDesc grid;
    // The grid is read from the existing blob, so rebuilt tiles line up with the old ones instead
    // of following the bounds of the changed geometry.
    ASSERT_TRUE(ReadTiledBlobGrid(SpanOf(blob), grid));
    Soup const changed = FloorWithTwoBlocks();

    core::Array<u8> unchangedTile;
    // Tile (2, 1) lies away from the new block. It is baked from the changed geometry and must
    // still equal the old tile byte for byte.
    ASSERT_EQ(NavigationMeshBuilder::BuildTileInGrid(changed.Vertices(), changed.Indices(), FloorParams(), grid, 2, 1,
                                                     unchangedTile),
              ErrorCode::Ok);
    auto const before = TilesOf(blob);
    EXPECT_EQ(std::vector<u8>(unchangedTile.Data(), unchangedTile.Data() + unchangedTile.Size()), before[1 * 4 + 2].data)
        << "the same ground in the same grid bakes to the same tile";

    core::Array<u8> tile;
    ASSERT_EQ(NavigationMeshBuilder::BuildTileInGrid(changed.Vertices(), changed.Indices(), FloorParams(), grid, 0, 0,
                                                     tile),
              ErrorCode::Ok);
    // Works on a copy, since FloorBlob is shared with the other tests.
    core::Array<u8> patched = blob;
    ASSERT_TRUE(PatchTiledNavMeshBlob(patched, 0, 0, SpanOf(tile)));
    auto const after = TilesOf(patched);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i].entry.tileX, before[i].entry.tileX);
        EXPECT_EQ(after[i].entry.tileZ, before[i].entry.tileZ);
        // Index 0 is tile (0, 0), the one that was rebuilt. It must change, while all the others
        // keep both their place and their bytes.
        if (i == 0)
        {
            EXPECT_NE(after[i].data, before[i].data);
        }
        else
        {
            EXPECT_EQ(after[i].data, before[i].data) << "tile " << i;
        }
    }
    EXPECT_EQ(HeaderOf(patched).byteCount + 20, patched.Size());

    // In the mesh: a path along the first tile now bends around the new block.
    NavigationMesh mesh(core::DefaultAllocator());
    // Loads the old blob, not the patched one, so that ReplaceTile can be tried on a mesh already
    // in use.
    ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
    NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    NavigationPath path;
    // The line at z = 5 runs through the place of the new block, from 4 to 6 in x. On the old
    // floor it is free, so the path is just its two ends.
    ASSERT_EQ(query.FindPath({2, 0, 5}, {8, 0, 5}, path), ErrorCode::Ok);
    EXPECT_EQ(path.pathPoints.Size(), 2u);
    core::Array<core::Float3> trianglesBefore;
    mesh.DebugTriangles(trianglesBefore);

    ASSERT_EQ(mesh.ReplaceTile(0, 0, SpanOf(tile)), ErrorCode::Ok);
    // The query made before the replacement is used again and has to see the new tile.
    ASSERT_EQ(query.FindPath({2, 0, 5}, {8, 0, 5}, path), ErrorCode::Ok);
    EXPECT_TRUE(path.complete);
    EXPECT_GT(path.pathPoints.Size(), 2u);

    NavigationMesh fromPatched(core::DefaultAllocator());
    ASSERT_EQ(fromPatched.Load(SpanOf(patched)), ErrorCode::Ok);
    core::Array<core::Float3> fromMesh;
    core::Array<core::Float3> fromBlob;
    mesh.DebugTriangles(fromMesh);
    fromPatched.DebugTriangles(fromBlob);
    // Patching the blob and replacing the tile in a live mesh must end with the same number of
    // triangles. The next check makes sure that this is not because neither of them changed.
    EXPECT_EQ(fromMesh.Size(), fromBlob.Size());
    EXPECT_NE(fromMesh.Size(), trianglesBefore.Size());
}

TEST(NavigationBakeTest, BuilderEdgeCases)
{
    Soup const floor = FloorWithBlock();
    // A quad standing upright in the plane z = 0: valid geometry, but nothing to walk on. That is
    // why it gives NotFound and not InvalidArgument.
    Soup wall;
    wall.Quad({0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0});
    // 5 m wide, less than a single tile.
    Soup narrow;
    narrow.Quad({0, 0, 0}, {0, 0, 5}, {5, 0, 5}, {5, 0, 0});
    std::vector<u32> const fourIndices{0, 1, 2, 3};
    // The vertex count itself is the first index that is out of range.
    std::vector<u32> const pastTheEnd{0, 1, static_cast<u32>(floor.vertices.size())};

    NavigationBakeParams missBox = FloorParams();
    // The box begins at x = 100, while the floor ends at 40.
    missBox.bounds = core::AABB{{100, -1, 100}, {110, 1, 110}};
    NavigationBakeParams zeroTile = FloorParams();
    zeroTile.tileSize = 0;
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Starts from valid parameters and changes one thing, so that each case fails for its own
    // reason.
    auto with = [](auto change)
    {
        NavigationBakeParams params = FloorParams();
        change(params);
        return params;
    };

    // The spans only point at the soups and index vectors above, which must stay alive and
    // unchanged while the cases run.
    struct Case
    {
        char const* what;
        core::Span<core::Float3 const> vertices;
        core::Span<u32 const> indices;
        NavigationBakeParams params;
        ErrorCode expected;
    };
    // In the case of too many tiles, cells of 1e-7 m with one cell to a tile ask for about 4e8
    // tiles a side, and the product is far beyond an i32.
    Case const cases[] = {
        {"an index count of 4", floor.Vertices(), {fourIndices.data(), 4}, FloorParams(), ErrorCode::InvalidArgument},
        {"an index equal to the vertex count", floor.Vertices(), {pastTheEnd.data(), 3}, FloorParams(),
         ErrorCode::InvalidArgument},
        {"no triangles", floor.Vertices(), {}, FloorParams(), ErrorCode::InvalidArgument},
        {"a clipping box that misses", floor.Vertices(), floor.Indices(), missBox, ErrorCode::InvalidArgument},
        {"tile size 0", floor.Vertices(), floor.Indices(), zeroTile, ErrorCode::InvalidArgument},
        {"a NaN cell size", floor.Vertices(), floor.Indices(), with([&](auto& p) { p.cellSize = nan; }),
         ErrorCode::InvalidArgument},
        {"a zero cell height", floor.Vertices(), floor.Indices(), with([](auto& p) { p.cellHeight = 0; }),
         ErrorCode::InvalidArgument},
        {"a negative radius", floor.Vertices(), floor.Indices(), with([](auto& p) { p.agentRadius = -1; }),
         ErrorCode::InvalidArgument},
        {"an infinite climb", floor.Vertices(), floor.Indices(),
         with([](auto& p) { p.agentMaxClimb = std::numeric_limits<float>::infinity(); }), ErrorCode::InvalidArgument},
        {"tiles past the i32 range", floor.Vertices(), floor.Indices(),
         with([](auto& p) { p.cellSize = 1e-7f, p.tileSize = 1; }), ErrorCode::InvalidArgument},
        {"only steep ground", wall.Vertices(), wall.Indices(), FloorParams(), ErrorCode::NotFound},
        {"narrow ground", narrow.Vertices(), narrow.Indices(), FloorParams(), ErrorCode::Ok},
    };
    for (Case const& c : cases)
    {
        core::Array<u8> blob;
        // A leftover byte shows that a failed build also empties its output, instead of leaving
        // old data that could pass for a result.
        blob.PushBack(1);
        EXPECT_EQ(NavigationMeshBuilder::Build(c.vertices, c.indices, c.params, blob), c.expected) << c.what;
        EXPECT_EQ(blob.IsEmpty(), c.expected != ErrorCode::Ok) << c.what;
    }

    core::Array<u8> narrowBlob;
    ASSERT_EQ(NavigationMeshBuilder::Build(narrow.Vertices(), narrow.Indices(), FloorParams(), narrowBlob),
              ErrorCode::Ok);
    EXPECT_EQ(HeaderOf(narrowBlob).tilesX, 1);
    EXPECT_EQ(HeaderOf(narrowBlob).tilesZ, 1);

    core::Array<u8> tile;
    // Columns run from 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(NavigationMeshBuilder::BuildTileAt(floor.Vertices(), floor.Indices(), FloorParams(), 4, 0, tile),
              ErrorCode::InvalidArgument)
        << "column tilesX";
    EXPECT_EQ(NavigationMeshBuilder::BuildTileAt(floor.Vertices(), floor.Indices(), FloorParams(), 0, -1, tile),
              ErrorCode::InvalidArgument);
    ASSERT_EQ(NavigationMeshBuilder::BuildTileAt(floor.Vertices(), floor.Indices(), FloorParams(), 3, 3, tile),
              ErrorCode::Ok);
    // BuildTileAt is given no grid, unlike BuildTileInGrid, yet must arrive at the same tile as
    // the full bake; (3, 3) is the last one in the blob.
    EXPECT_EQ(std::vector<u8>(tile.Data(), tile.Data() + tile.Size()), TilesOf(FloorBlob()).back().data);
}

TEST(NavigationBakeTest, StagesShowContoursAndSpans)
{
    Soup const soup = FloorWithBlock();
    core::Array<u8> blob;
    NavigationBakeStages stages;
    ASSERT_EQ(NavigationMeshBuilder::BuildTiled(soup.Vertices(), soup.Indices(), FloorParams(), blob, &stages),
              ErrorCode::Ok);
    // The points come in pairs, two for each line.
    EXPECT_EQ(stages.contourLines.Size() % 2, 0u);
    // 16 tiles with 4 edges of 2 points each make 128.
    EXPECT_GT(stages.contourLines.Size(), 16u * 2 * 4) << "each tile's region has at least four edges";
    // The limit holds for each tile, hence the factor of 16. The lower bound that follows comes to
    // 5184 points.
    EXPECT_LE(stages.walkableSpans.Size(), 16 * kMaxBakeStageSpans);
    // Every second column and row of a 36-cell tile with its border.
    EXPECT_GT(stages.walkableSpans.Size(), 16u * 18 * 18);
    for (core::Float3 const& point : stages.walkableSpans)
        ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
}

TEST(NavigationBakeTest, PatchingABlob)
{
    core::Array<u8> const& blob = FloorBlob();
    auto const tiles = TilesOf(blob);

    core::Array<u8> removed = blob;
    // An empty span as tile data removes the tile.
    ASSERT_TRUE(PatchTiledNavMeshBlob(removed, 1, 2, {}));
    auto const left = TilesOf(removed);
    ASSERT_EQ(left.size(), 15u);
    for (auto const& tile : left)
        EXPECT_FALSE(tile.entry.tileX == 1 && tile.entry.tileZ == 2);
    EXPECT_EQ(HeaderOf(removed).byteCount + 20, removed.Size());
    NavigationMesh mesh(core::DefaultAllocator());
    // A blob with a gap in its grid still loads.
    EXPECT_EQ(mesh.Load(SpanOf(removed)), ErrorCode::Ok);

    // Put back in its place, the blob is the bake again.
    std::vector<u8> const& data = tiles[2 * 4 + 1].data;
    // The tile has to go back to index 9, between its old neighbours. Added at the end it would
    // give the same size but other bytes.
    ASSERT_TRUE(PatchTiledNavMeshBlob(removed, 1, 2, {data.data(), data.size()}));
    ASSERT_EQ(removed.Size(), blob.Size());
    EXPECT_EQ(std::memcmp(removed.Data(), blob.Data(), blob.Size()), 0);

    // Down to one tile, which cannot go.
    core::Array<u8> one = blob;
    // Counts through tiles (1, 0) to (3, 3), so (0, 0) is the one left over.
    for (int i = 1; i < 16; ++i)
        ASSERT_TRUE(PatchTiledNavMeshBlob(one, i % 4, i / 4, {}));
    core::Array<u8> const last = one;
    EXPECT_FALSE(PatchTiledNavMeshBlob(one, 0, 0, {}));
    ASSERT_EQ(one.Size(), last.Size());
    // A refused patch must leave the blob as it was, header included.
    EXPECT_EQ(std::memcmp(one.Data(), last.Data(), one.Size()), 0) << "unchanged";

    core::Array<u8> broken = blob;
    // One byte short, the blob no longer has the length that its header states. It is refused and
    // keeps its shortened size.
    broken.Resize(broken.Size() - 1);
    EXPECT_FALSE(PatchTiledNavMeshBlob(broken, 0, 0, {data.data(), data.size()}));
    EXPECT_EQ(broken.Size(), blob.Size() - 1);
    core::Array<u8> tiny;
    // Ten bytes cannot even hold the header, so the size must be checked before the header is
    // read.
    tiny.Resize(10, 0);
    EXPECT_FALSE(PatchTiledNavMeshBlob(tiny, 0, 0, {data.data(), data.size()}));
}

} // namespace
} // namespace foundation::navigation
