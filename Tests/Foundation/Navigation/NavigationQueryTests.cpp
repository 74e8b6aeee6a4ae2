/*
 * Checks path queries and crowd agents against navigation meshes baked from small test floors.
 * Each test loads a mesh, builds a query or a crowd on it, and compares the answers with fixed
 * expectations, with distances worked out from the geometry, or with Detour's own query run on the
 * same tiles. Refusals matter as much as answers: points off the mesh, NaN, infinite or huge
 * numbers, empty meshes and bad agent indices must fail without leaving stale results behind. In
 * the crowd tests order counts: an agent is added, then given a target or a velocity, and moves
 * only when the crowd is updated.
 */
#include "Foundation/Navigation/NavigationQuery.h"

#include "Fixtures/FloorWithBlock.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

namespace foundation::navigation
{
namespace
{

using testing::FloorBlob;
using testing::FloorParams;
using testing::kBlockMax;
using testing::kBlockMin;
using testing::Soup;
using testing::SpanOf;

float const kNaN = std::numeric_limits<float>::quiet_NaN();

// Tests declare this before the queries and crowds built on its mesh, so the mesh is destroyed
// after them. The load is checked with EXPECT because a gtest ASSERT returns from its function,
// which a constructor cannot do with a value.
struct LoadedFloor
{
    LoadedFloor() : mesh(core::DefaultAllocator()) { EXPECT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok); }

    NavigationMesh mesh;
};

TEST(NavigationQueryTest, NearestPointsAndPaths)
{
    LoadedFloor floor;
    NavigationMeshQuery query(core::DefaultAllocator(), floor.mesh);
    ASSERT_TRUE(query.IsValid());
    core::Float3 snapped;
    // The point hangs 1.5 m above the floor, inside the 4 m the search box reaches, so it drops
    // onto the surface: x stays at 10 and y lands within 0.3 of zero.
    ASSERT_TRUE(query.FindNearestPoint({10, 1.5f, 10}, snapped));
    EXPECT_NEAR(snapped.x, 10.0f, 0.01f);
    EXPECT_NEAR(snapped.y, 0.0f, 0.3f);

    struct Case
    {
        char const* what;
        core::Float3 start;
        core::Float3 end;
        ErrorCode expected;
    };
    // 1e30 is finite, so a check for NaN and infinity alone lets it through, yet its square
    // overflows a float.
    float const huge = 1e30f;
    Case const cases[] = {
        {"3 units beside the floor", {10, 0, 20}, {-3.0f, 0, 20}, ErrorCode::NotFound},
        {"a start beside the floor", {-3.0f, 0, 20}, {10, 0, 20}, ErrorCode::NotFound},
        {"a NaN target", {10, 0, 20}, {kNaN, 0, 20}, ErrorCode::NotFound},
        {"a target at 1e30", {10, 0, 20}, {huge, 0, huge}, ErrorCode::NotFound},
        {"an infinite start", {std::numeric_limits<float>::infinity(), 0, 0}, {10, 0, 20}, ErrorCode::NotFound},
    };
    for (Case const& c : cases)
    {
        NavigationPath path;
        // The path starts with a point and complete set to true, so a failed search that returns
        // early without resetting its output is caught.
        path.pathPoints.PushBack({1, 2, 3});
        path.complete = true;
        EXPECT_EQ(query.FindPath(c.start, c.end, path), c.expected) << c.what;
        EXPECT_TRUE(path.pathPoints.IsEmpty()) << c.what;
        EXPECT_FALSE(path.complete) << c.what;
        // Picks the bad end of each case: where the end is the good point (x is 10) the start is
        // tested, otherwise the end. A NaN x compares unequal to 10, so that case tests its end as
        // intended.
        EXPECT_FALSE(query.FindNearestPoint(c.end.x == 10 ? c.start : c.end, snapped)) << c.what;
    }

    NavigationMesh empty(core::DefaultAllocator());
    NavigationMeshQuery none(core::DefaultAllocator(), empty);
    EXPECT_FALSE(none.IsValid());
    NavigationPath path;
    // Only success is ruled out here; which error an invalid query reports is left open.
    EXPECT_NE(none.FindPath({10, 0, 10}, {11, 0, 10}, path), ErrorCode::Ok);
    EXPECT_FALSE(none.FindNearestPoint({10, 0, 10}, snapped));
}

// Detour visits every tile cell of a search box: on millimetre tiles the
// 4 m box would be millions of cells, so the search is not made.
TEST(NavigationQueryTest, SearchesOverTooManyTilesFindNothing)
{
    // Only the header of this copy is changed, so the tiles inside still hold the geometry of the
    // full floor. With 0.001 m tiles a box 4 m wide spans 4000 cells each way, 16 million in all.
    core::Array<u8> blob = FloorBlob();
    NavMeshBlobHeader header = testing::HeaderOf(blob);
    header.tileSize = 0.001f;
    std::memcpy(blob.Data(), &header, sizeof header);
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
    NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    core::Float3 snapped;
    EXPECT_FALSE(query.FindNearestPoint({0.002f, 0, 0.002f}, snapped));
    NavigationPath path;
    EXPECT_EQ(query.FindPath({0.002f, 0, 0.002f}, {0.003f, 0, 0.003f}, path), ErrorCode::NotFound);
    NavigationCrowd crowd(core::DefaultAllocator(), mesh, 2, 0.6f);
    ASSERT_TRUE(crowd.IsValid());
    // The crowd's maximum narrows to what 256 tiles hold, and wider agents go.
    NavigationAgentParams wide;
    wide.radius = 2.0f;
    EXPECT_EQ(crowd.AddAgent({0.002f, 0, 0.002f}, wide), -1);
    // Default parameters fit the narrowed maximum, so this agent gets a slot. The test asks only
    // that the slot survives an update, not where the agent stands.
    int const agent = crowd.AddAgent({0.002f, 0, 0.002f}, {});
    ASSERT_GE(agent, 0);
    crowd.Update(0.1f);
    EXPECT_TRUE(crowd.IsAgentValid(agent));
}

TEST(NavigationQueryTest, APathIntoADisconnectedPartIsIncomplete)
{
    // Two floors with a gap wider than the search box.
    Soup soup;
    // The parts cover x from 0 to 10 and from 20 to 30, leaving 10 m between them. Both path ends
    // lie on a floor, so the search succeeds, but no chain of polygons joins them.
    soup.Quad({0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0});
    soup.Quad({20, 0, 0}, {20, 0, 10}, {30, 0, 10}, {30, 0, 0});
    core::Array<u8> blob;
    ASSERT_EQ(NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), FloorParams(), blob), ErrorCode::Ok);
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
    NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    NavigationPath path;
    ASSERT_EQ(query.FindPath({5, 0, 5}, {25, 0, 5}, path), ErrorCode::Ok);
    EXPECT_FALSE(path.complete);
    // Must stop the test when the path is empty: Size() - 1 below would otherwise index far out of
    // range.
    ASSERT_FALSE(path.pathPoints.IsEmpty());
    EXPECT_LT(path.pathPoints[path.pathPoints.Size() - 1].x, 10.0f) << "ends at the edge of the start's part";
}

// The same tiles put into a mesh with Detour's own calls, searched with
// Detour's own query: the reference for nearest points and paths.
struct DetourReference
{
    // The grid is rebuilt from the blob's header, with the same origin, tile size and tile count,
    // so that each tile lands in the cell it was baked for. The member initialisers have already
    // allocated the mesh and the query when this body runs.
    DetourReference()
    {
        NavMeshBlobHeader const header = testing::HeaderOf(FloorBlob());
        dtNavMeshParams params{};
        std::memcpy(params.orig, header.origin, sizeof params.orig);
        params.tileWidth = params.tileHeight = header.tileSize;
        params.maxTiles = header.tilesX * header.tilesZ;
        params.maxPolys = 16384;
        EXPECT_TRUE(dtStatusSucceed(mesh->init(&params)));
        for (testing::BlobTile const& tile : testing::TilesOf(FloorBlob()))
        {
            // DT_TILE_FREE_DATA below hands the buffer to the mesh, which releases it with
            // Detour's own allocator. It therefore has to come from dtAlloc, and each tile needs a
            // copy of its own.
            auto* data = static_cast<unsigned char*>(dtAlloc(tile.data.size(), DT_ALLOC_PERM));
            std::memcpy(data, tile.data.data(), tile.data.size());
            EXPECT_TRUE(dtStatusSucceed(
                mesh->addTile(data, static_cast<int>(tile.data.size()), DT_TILE_FREE_DATA, 0, nullptr)));
        }
        // 2048 is the size of the node pool the path search may use; a search that runs out of
        // nodes can only give a partial path.
        EXPECT_TRUE(dtStatusSucceed(query->init(mesh, 2048)));
    }
    // The query holds a pointer to the mesh, so it is freed first.
    ~DetourReference()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    // Returns 0 both when the search fails and when it succeeds without a polygon. In the second
    // case Detour leaves snapped unwritten, so callers may read it only after a nonzero result.
    dtPolyRef Nearest(core::Float3 point, float* snapped) const
    {
        float const at[3] = {point.x, point.y, point.z};
        dtPolyRef polygon = 0;
        return dtStatusSucceed(query->findNearestPoly(at, kExtents, &filter, &polygon, snapped)) ? polygon : 0;
    }

    // The bounds are inclusive and centred on the asked point, not on the snapped one. A NaN
    // coordinate makes a comparison false and so counts as outside.
    static bool InBox(core::Float3 point, float const* snapped)
    {
        return std::fabs(point.x - snapped[0]) <= kExtents[0] && std::fabs(point.y - snapped[1]) <= kExtents[1] &&
               std::fabs(point.z - snapped[2]) <= kExtents[2];
    }

    // Half extents: the box is 4 m wide each way and 8 m tall. They have to equal the box of
    // NavigationMeshQuery, or the two searches could pick different polygons.
    static constexpr float kExtents[3] = {2, 4, 2};

    dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    dtQueryFilter filter;
};

TEST(NavigationQueryTest, AnswersAsDetourDoesOnTheSameTiles)
{
    LoadedFloor floor;
    NavigationMeshQuery query(core::DefaultAllocator(), floor.mesh);
    DetourReference detour;
    // Open floor, corners, tile seams, beside and above the floor, inside
    // the block, on its top and past the floor's far edge within the grid.
    core::Float3 const points[] = {
        {10, 1.5f, 10}, {0.1f, 0, 0.1f},  {10.8f, 0, 10.8f}, {21.6f, 0, 5},   {-1.5f, 0, 20},   {-2.5f, 0, 20},
        {20, 0, 20},    {20, 2.0f, 20},   {10, 3.9f, 10},    {10, 4.5f, 10},  {10, -3.9f, 10},  {39.9f, 0, 39.9f},
        {42.9f, 0, 20}, {44.5f, 0, 20},   {45.5f, 0, 20},    {20, 0, -1.9f},
    };
    for (core::Float3 const& point : points)
    {
        SCOPED_TRACE(::testing::Message() << point.x << ", " << point.y << ", " << point.z);
        float reference[3];
        bool const found = detour.Nearest(point, reference) != 0;
        // Starting from NaN exposes a query that reports success without writing its output, since
        // NaN equals nothing and lies in no box.
        core::Float3 snapped{kNaN, kNaN, kNaN};
        bool const got = query.FindNearestPoint(point, snapped);
        // Detour may answer from beyond the box (the test below); inside it
        // the answers are the same.
        if (found && DetourReference::InBox(point, reference))
        {
            ASSERT_TRUE(got);
            // The comparison is exact on purpose: the same search over the same tiles should give
            // the same floats, so a tolerance would only hide a difference.
            EXPECT_EQ(snapped.x, reference[0]);
            EXPECT_EQ(snapped.y, reference[1]);
            EXPECT_EQ(snapped.z, reference[2]);
        }
        else if (got)
        {
            // Here the reference found nothing or answered from outside the box. The query may
            // still answer, but only with a point inside the box.
            float const at[3] = {snapped.x, snapped.y, snapped.z};
            EXPECT_TRUE(DetourReference::InBox(point, at));
        }
    }

    // Pairs the 16 points with three ends, 48 searches in all. The third end lies beside the
    // floor, out of the box's reach, so failing ends are covered as well as failing starts.
    for (core::Float3 const& start : points)
    {
        for (core::Float3 const& end : {core::Float3{30, 0, 20}, core::Float3{2, 0, 38}, core::Float3{-2.5f, 0, 20}})
        {
            SCOPED_TRACE(::testing::Message() << start.x << ", " << start.z << " to " << end.x << ", " << end.z);
            float from[3];
            float to[3];
            dtPolyRef const first = detour.Nearest(start, from);
            dtPolyRef const last = detour.Nearest(end, to);
            NavigationPath path;
            ErrorCode const result = query.FindPath(start, end, path);
            // The corridor search needs a polygon at both ends; without one the query has to
            // report NotFound rather than an empty success.
            if (first == 0 || last == 0)
            {
                EXPECT_EQ(result, ErrorCode::NotFound);
                continue;
            }
            // Detour snapped an end to a point outside the box, where the query may rightly
            // differ, so there is nothing to compare.
            if (!DetourReference::InBox(start, from) || !DetourReference::InBox(end, to))
                continue;
            // First the corridor of polygons, then the corner points of the shortest line through
            // it. Both buffers hold 256 entries, and points3 stores three floats for each point.
            dtPolyRef corridor[256];
            int corridorCount = 0;
            dtStatus const status =
                detour.query->findPath(first, last, from, to, &detour.filter, corridor, &corridorCount, 256);
            ASSERT_TRUE(dtStatusSucceed(status));
            float points3[256 * 3];
            int count = 0;
            ASSERT_TRUE(dtStatusSucceed(
                detour.query->findStraightPath(from, to, corridor, corridorCount, points3, nullptr, nullptr, &count, 256)));
            ASSERT_EQ(result, ErrorCode::Ok);
            // Detour reports success even when it only gets near the goal, so status alone does
            // not prove arrival. A path counts as complete only if the partial flag is clear and
            // the corridor ends in the goal's own polygon.
            EXPECT_EQ(path.complete, !dtStatusDetail(status, DT_PARTIAL_RESULT) && corridor[corridorCount - 1] == last);
            ASSERT_EQ(path.pathPoints.Size(), static_cast<core::usize>(count));
            for (int i = 0; i < count; ++i)
            {
                EXPECT_EQ(path.pathPoints[i].x, points3[3 * i]);
                EXPECT_EQ(path.pathPoints[i].y, points3[3 * i + 1]);
                EXPECT_EQ(path.pathPoints[i].z, points3[3 * i + 2]);
            }
        }
    }
}

// The floor's walkable rim lies at least the agent radius (0.6 m) inside
// its edge, and the floor at most a cell above y = 0: these points are
// farther from every polygon than the search box reaches (2 m sideways,
// 4 m up for a query; 1.2 m sideways for a crowd of 0.6 m agents).
// Detour tests polygons against the box in quantised steps, a few cells
// generously, and its nearest point then lies outside the box.
TEST(NavigationQueryTest, NothingIsFoundBeyondTheSearchBox)
{
    LoadedFloor floor;
    NavigationMeshQuery query(core::DefaultAllocator(), floor.mesh);
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    // This agent stands on open floor, so a refused target below is due to the target and not to
    // the agent.
    int const agent = crowd.AddAgent({10, 0, 20}, {});
    ASSERT_GE(agent, 0);
    struct Case
    {
        core::Float3 point;
        // False marks points only the crowd's smaller box misses. At x = -0.7 the rim is 1.3 to
        // 1.6 m away: too far for the crowd's 1.2 m, but within the query's 2 m.
        bool forQuery;
    };
    Case const cases[] = {
        {{-1.5f, 0, 20}, true}, {{20, 0, -1.9f}, true}, {{10, 4.5f, 10}, true}, {{41.5f, 0, 20}, true},
        {{-0.7f, 0, 20}, false}, {{20, 0, 40.7f}, false}, {{10, 1.2f, 10}, false},
    };
    // Worked for the first point: x = -1.5 with the rim at 0.6 or further in gives at least 2.1 m,
    // just past the 2 m reach. At a height of 4.5 the floor is at least 4.2 m below, past the 4 m
    // reach.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
        if (c.forQuery)
        {
            core::Float3 snapped{};
            if (query.FindNearestPoint(c.point, snapped))
                ADD_FAILURE() << "found " << snapped.x << ", " << snapped.y << ", " << snapped.z;
            NavigationPath path;
            // The far point is tried as the start and as the end, since each end is snapped on its
            // own.
            EXPECT_EQ(query.FindPath(c.point, {10, 0, 20}, path), ErrorCode::NotFound);
            EXPECT_EQ(query.FindPath({10, 0, 20}, c.point, path), ErrorCode::NotFound);
        }
        else
        {
            EXPECT_FALSE(crowd.SetTarget(agent, c.point));
        }
    }
}

// An agent takes a polygon only within the crowd's placement box, which
// Detour makes 1.2 m sideways and 0.9 m up and down for 0.6 m agents; beyond
// it the agent joins where it was put, without a polygon. The floor's rim
// lies 0.6 to 0.9 m inside its edge, its top at most a cell above y = 0.
TEST(NavigationCrowdTest, AgentsArePlacedOnlyWithinThePlacementBox)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 32, 0.6f);
    // The box is read from Detour itself, which derives it from the maximum agent radius: 0.6
    // times 2 sideways and 0.6 times 1.5 vertically. The pointer refers into the crowd and is good
    // only while the crowd lives.
    float const* box = static_cast<dtCrowd*>(crowd.NativeHandle())->getQueryHalfExtents();
    EXPECT_FLOAT_EQ(box[0], 1.2f);
    EXPECT_FLOAT_EQ(box[1], 0.9f);
    struct Case
    {
        core::Float3 point;
        bool placed;
    };
    // The points sit close to both sides of each limit. At x = 0 the rim is at most 0.9 m away,
    // within 1.2; at x = -0.7 it is at least 1.3 m away. At y = -0.5 the floor is at most 0.8 m
    // above, within 0.9; at y = -1.0 it is at least 1 m above.
    Case const cases[] = {
        {{10, 0.5f, 10}, true},  {{0, 0, 20}, true},      {{20, 0, 40}, true},     {{10, -0.5f, 10}, true},
        {{-0.7f, 0, 20}, false}, {{-0.9f, 0, 20}, false}, {{20, 0, 40.7f}, false}, {{10, 1.2f, 10}, false},
        {{10, 1.5f, 10}, false}, {{10, -1.0f, 10}, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
        int const agent = crowd.AddAgent(c.point, {});
        // Missing the mesh does not make AddAgent fail: the agent still takes a slot, and only its
        // state tells the two outcomes apart. Agents are not removed between cases, so the crowd
        // must have room for all ten.
        ASSERT_GE(agent, 0);
        NavigationAgentState const state = crowd.AgentState(agent);
        core::Float3 const at = crowd.AgentPosition(agent);
        // 1 and 0 agree with Detour's walking and invalid agent states.
        EXPECT_EQ(state.state, c.placed ? 1 : 0);
        if (c.placed)
        {
            EXPECT_LE(std::fabs(at.x - c.point.x), box[0]);
            EXPECT_LE(std::fabs(at.y - c.point.y), box[1]);
            EXPECT_LE(std::fabs(at.z - c.point.z), box[2]);
        }
        else
        {
            // Exact equality, because an agent without a polygon keeps the position it was given.
            // No update runs in between that could move either kind of agent.
            EXPECT_EQ(at.x, c.point.x);
            EXPECT_EQ(at.y, c.point.y);
            EXPECT_EQ(at.z, c.point.z);
        }
    }
}

// Analytic answers on the floor of 40 m with its 2 m block: an open straight
// line is as long as the distance, and Detour's ray stops at the edge the
// agent radius (0.6 m) keeps from the block and from the floor's rim, to
// within a cell (0.3 m).
TEST(NavigationQueryTest, StraightLinesAndWallsWhereGeometryPutsThem)
{
    LoadedFloor floor;
    NavigationMeshQuery query(core::DefaultAllocator(), floor.mesh);
    NavigationPath path;
    ASSERT_EQ(query.FindPath({2, 0, 5}, {38, 0, 5}, path), ErrorCode::Ok);
    EXPECT_TRUE(path.complete);
    // Two points, start and end, mean that the line at z = 5 passes the block without a corner.
    // Its length is 38 - 2 = 36 m.
    ASSERT_EQ(path.pathPoints.Size(), 2u);
    EXPECT_NEAR(path.pathPoints[1].x - path.pathPoints[0].x, 36.0f, 1e-3f);
    EXPECT_NEAR(path.pathPoints[1].z, 5.0f, 1e-3f);

    DetourReference detour;
    struct Ray
    {
        core::Float3 from;
        core::Float3 to;
        // The x at which the ray should stop. The rays run along x, so the other coordinates need
        // no expected value.
        float wallX;
    };
    Ray const rays[] = {
        {{10, 0, 20}, {30, 0, 20}, kBlockMin - 0.6f},
        {{30, 0, 20}, {10, 0, 20}, kBlockMax + 0.6f},
        {{10, 0, 5}, {50, 0, 5}, 40.0f - 0.6f},
    };
    // For the third ray the rim should be met at x = 39.4, which is t = (39.4 - 10) / 40 = 0.735.
    // Its target at x = 50 lies off the mesh, which is fine: a raycast needs a polygon only for
    // its start.
    for (Ray const& ray : rays)
    {
        float from[3];
        dtPolyRef const start = detour.Nearest(ray.from, from);
        ASSERT_NE(start, 0u);
        float const to[3] = {ray.to.x, ray.to.y, ray.to.z};
        float t = 0.0f;
        float normal[3];
        dtPolyRef visited[256];
        int visitedCount = 0;
        ASSERT_TRUE(dtStatusSucceed(
            detour.query->raycast(start, from, to, &detour.filter, &t, normal, visited, &visitedCount, 256)));
        // t is the fraction of the way to the target at which a wall is hit. Detour sets it to a
        // huge value when nothing is hit, and hitX would then mean nothing.
        ASSERT_LT(t, 1.0f) << "a wall is in the way";
        float const hitX = from[0] + (to[0] - from[0]) * t;
        EXPECT_NEAR(hitX, ray.wallX, 0.3f + 1e-3f) << ray.from.x << " to " << ray.to.x;
        // Each wall met here faces along x. The sign depends on the ray's direction, so only the
        // size is compared.
        EXPECT_NEAR(std::fabs(normal[0]), 1.0f, 1e-3f);
    }
}

TEST(NavigationCrowdTest, CrowdsThatCannotBe)
{
    LoadedFloor floor;
    NavigationMesh empty(core::DefaultAllocator());
    NavigationCrowd onEmpty(core::DefaultAllocator(), empty, 8, 0.6f);
    NavigationCrowd ofNone(core::DefaultAllocator(), floor.mesh, 0, 0.6f);
    // One crowd lacks a mesh and the other has room for no agents. Both must still take every
    // call: adding, targeting and state queries refuse, and an update does nothing harmful.
    for (NavigationCrowd* crowd : {&onEmpty, &ofNone})
    {
        EXPECT_FALSE(crowd->IsValid());
        EXPECT_EQ(crowd->AddAgent({10, 0, 10}, {}), -1);
        EXPECT_FALSE(crowd->SetTarget(0, {10, 0, 10}));
        EXPECT_FALSE(crowd->AgentState(0).valid);
        crowd->Update(0.1f);
    }
}

TEST(NavigationCrowdTest, CrowdsAreAsLargeAsDetoursProximityGridIndexes)
{
    LoadedFloor floor;
    struct Case
    {
        int maxAgents;
        bool valid;
    };
    // Four grid entries an agent: 2^29 agents wrap the pool size to INT_MIN,
    // which Detour asserts on.
    Case const cases[] = {{kMaxCrowdAgents, true},
                          {kMaxCrowdAgents + 1, false},
                          {1 << 29, false},
                          {std::numeric_limits<int>::max(), false}};
    // The first two cases pin the limit from both sides: kMaxCrowdAgents is the last count
    // accepted, and one more is refused.
    for (Case const& c : cases)
    {
        NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, c.maxAgents, 0.6f);
        EXPECT_EQ(crowd.IsValid(), c.valid) << c.maxAgents;
        // Adding must agree with IsValid: an index of zero or more from a valid crowd, -1 from an
        // invalid one.
        EXPECT_EQ(crowd.AddAgent({10, 0, 10}, {0.5f, 2.0f, 3.5f, 8.0f, true}) >= 0, c.valid) << c.maxAgents;
    }
}

TEST(NavigationCrowdTest, AgentsComeAndGo)
{
    LoadedFloor floor;
    // A zero radius behaves as 0.6: agents up to it are accepted and avoid.
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 2, 0.0f);
    ASSERT_TRUE(crowd.IsValid());
    NavigationAgentParams params;
    params.radius = 0.6f;
    int const first = crowd.AddAgent({10, 0, 10}, params);
    int const second = crowd.AddAgent({12, 0, 10}, params);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(crowd.AddAgent({14, 0, 10}, params), -1) << "full";
    EXPECT_NEAR(crowd.AgentPosition(first).x, 10.0f, 0.01f);
    NavigationAgentState const state = crowd.AgentState(first);
    EXPECT_TRUE(state.valid);
    EXPECT_EQ(state.state, 1);
    EXPECT_EQ(state.targetState, 0);

    crowd.RemoveAgent(first);
    EXPECT_FALSE(crowd.IsAgentValid(first));
    EXPECT_FALSE(crowd.AgentState(first).valid);
    // Indices are reused, so one kept after RemoveAgent may later name a different agent: first
    // now refers to the agent at x = 14.
    int const again = crowd.AddAgent({14, 0, 10}, params);
    EXPECT_EQ(again, first) << "the slot is handed out again";

    // -1 lies just below the range, and 2 is the first index past a crowd of two. The two calls
    // without a checked result only have to leave the crowd unharmed.
    for (int index : {-1, 2, 1000})
    {
        EXPECT_FALSE(crowd.IsAgentValid(index));
        EXPECT_FALSE(crowd.SetTarget(index, {20, 0, 5}));
        EXPECT_FALSE(crowd.SetVelocity(index, {1, 0, 0}));
        crowd.RemoveAgent(index);
        crowd.ClearTarget(index);
    }

    NavigationCrowd tooMany(core::DefaultAllocator(), floor.mesh, 1, 0.6f);
    // Such positions are refused outright, unlike a usable position off the mesh, which yields an
    // agent without a polygon. The single slot stays free as long as each add is refused, so -1
    // here does not mean a full crowd.
    for (core::Float3 position : {core::Float3{kNaN, 0, 0}, core::Float3{1e30f, 0, 1e30f}})
        EXPECT_EQ(tooMany.AddAgent(position, params), -1);
    NavigationAgentParams wide = params;
    // The limit is 16 * 0.6 = 9.6 m, and this radius is 10.1 m.
    wide.radius = 16.0f * 0.6f + 0.5f;
    EXPECT_EQ(tooMany.AddAgent({10, 0, 10}, wide), -1) << "past 16 maximum radii";
    NavigationAgentParams nanSpeed = params;
    nanSpeed.maxSpeed = kNaN;
    EXPECT_EQ(tooMany.AddAgent({10, 0, 10}, nanSpeed), -1);
}

TEST(NavigationCrowdTest, TargetsVelocitiesAndTime)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    int const agent = crowd.AddAgent({5, 0, 5}, {});
    ASSERT_GE(agent, 0);
    ASSERT_TRUE(crowd.SetTarget(agent, {15, 0, 5}));
    // Target states as seen in this test: 0 is none, 1 is set but not yet planned, 2 is being
    // followed and 3 is a requested velocity. Planning waits for an update, so the state is still
    // 1 here.
    EXPECT_EQ(crowd.AgentState(agent).targetState, 1);

    // NaN needs care of its own: a guard written as dt <= 0 would let it through, because
    // comparisons with NaN are false, and it would then spread into the positions.
    for (float dt : {0.0f, -1.0f, kNaN})
        crowd.Update(dt);
    EXPECT_NEAR(crowd.AgentPosition(agent).x, 5.0f, 1e-4f) << "no time, no movement";

    // Ten steps make one second, enough for the path to be found and for the agent to gain more
    // than 1 m on its start at x = 5.
    for (int i = 0; i < 10; ++i)
        crowd.Update(0.1f);
    EXPECT_EQ(crowd.AgentState(agent).targetState, 2);
    EXPECT_GT(crowd.AgentPosition(agent).x, 6.0f);
    EXPECT_GT(crowd.AgentVelocity(agent).x, 0.0f);

    // Unusable targets and velocities change nothing.
    EXPECT_FALSE(crowd.SetTarget(agent, {kNaN, 0, 5}));
    EXPECT_FALSE(crowd.SetTarget(agent, {1e30f, 0, 5}));
    EXPECT_FALSE(crowd.SetTarget(agent, {-3.0f, 0, 5}));
    EXPECT_FALSE(crowd.SetVelocity(agent, {kNaN, 0, 0}));
    // Still 2: a refused call must leave the running target in place rather than clear it first.
    EXPECT_EQ(crowd.AgentState(agent).targetState, 2);

    // A requested velocity replaces the target, hence the change from 2 to 3. At 2 m/s one second
    // allows about 2 m; the test asks for 0.5 m, which leaves room for the turn from x to z.
    ASSERT_TRUE(crowd.SetVelocity(agent, {0, 0, 2}));
    EXPECT_EQ(crowd.AgentState(agent).targetState, 3);
    float const z = crowd.AgentPosition(agent).z;
    for (int i = 0; i < 10; ++i)
        crowd.Update(0.1f);
    EXPECT_GT(crowd.AgentPosition(agent).z, z + 0.5f);

    crowd.ClearTarget(agent);
    EXPECT_EQ(crowd.AgentState(agent).targetState, 0);
}

TEST(NavigationCrowdTest, NewParametersKeepSeparationAndAvoidance)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    NavigationAgentParams params;
    int const agent = crowd.AddAgent({5, 0, 5}, params);
    ASSERT_GE(agent, 0);
    ASSERT_TRUE(crowd.SetTarget(agent, {15, 0, 5}));
    // Gets the agent under way first, so the parameters change on a moving agent.
    crowd.Update(0.1f);

    NavigationAgentParams nan = params;
    nan.maxSpeed = kNaN;
    // The whole set is to be ignored, not only its bad field. If the NaN were taken it would reach
    // the velocity within the steps below.
    crowd.SetAgentParams(agent, nan);
    // Two seconds let the speed settle before it is measured. Speed is taken in the ground plane,
    // from x and z.
    for (int i = 0; i < 20; ++i)
        crowd.Update(0.1f);
    core::Float3 const velocity = crowd.AgentVelocity(agent);
    EXPECT_TRUE(std::isfinite(velocity.x));
    EXPECT_NEAR(std::hypot(velocity.x, velocity.z), params.maxSpeed, 0.1f) << "the NaN speed was not taken";

    NavigationAgentParams slow = params;
    slow.maxSpeed = 1.0f;
    slow.avoidOthers = false;
    crowd.SetAgentParams(agent, slow);
    for (int i = 0; i < 20; ++i)
        crowd.Update(0.1f);
    // The actual velocity trails the wanted one through acceleration, so it gets the wider
    // tolerance of 0.1; the wanted speed must match within 0.01.
    EXPECT_NEAR(std::hypot(crowd.AgentVelocity(agent).x, crowd.AgentVelocity(agent).z), 1.0f, 0.1f);
    EXPECT_NEAR(crowd.AgentState(agent).desiredSpeed, 1.0f, 0.01f);
}

// Separation weight and avoidance type are not on the wrapper's surface:
// the Detour agent shows what the wrapper keeps.
TEST(NavigationCrowdTest, NewParametersLeaveDetoursOtherValues)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 1, 0.6f);
    int const agent = crowd.AddAgent({5, 0, 5}, {});
    ASSERT_EQ(agent, 0);
    // This points at the crowd's own agent record, so the checks after SetAgentParams see the new
    // values without fetching it again.
    dtCrowdAgent const* native = static_cast<dtCrowd*>(crowd.NativeHandle())->getAgent(agent);
    ASSERT_NE(native, nullptr);
    // The two values the wrapper gives a new agent. Detour replaces the whole parameter block on
    // an update, so a block filled only from NavigationAgentParams would reset both.
    EXPECT_FLOAT_EQ(native->params.separationWeight, 2.0f);
    EXPECT_EQ(native->params.obstacleAvoidanceType, 3);

    NavigationAgentParams changed;
    changed.radius = 0.4f;
    changed.avoidOthers = false;
    crowd.SetAgentParams(agent, changed);
    EXPECT_FLOAT_EQ(native->params.radius, 0.4f);
    EXPECT_FLOAT_EQ(native->params.separationWeight, 2.0f);
    EXPECT_EQ(native->params.obstacleAvoidanceType, 3);
    // Switching avoidance off clears only its update flag. The avoidance type stays at 3.
    EXPECT_EQ(native->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE, 0);
}

} // namespace
} // namespace foundation::navigation
