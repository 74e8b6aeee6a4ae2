// The navigation mesh's loading, path finding and crowd stepping beside the
// raw Detour calls doing the same work on the same tiles (what the checks
// and the wrapper cost), and the tiled bake on a job system beside one thread.
#include "Foundation/Navigation/NavigationMeshBuilder.h"
#include "Foundation/Navigation/NavigationQuery.h"
#include "PeerRatio.h"

#include <cmath>
#include <cstring>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <vector>

namespace
{

using namespace foundation;
using navigation::ErrorCode;
using navigation::u32;
using navigation::u8;

// Triangles in two flat arrays, the form the builder takes. Each quad brings its own four
// vertices, so neighbouring quads share positions but not indices.
struct Soup
{
    std::vector<core::Float3> vertices;
    std::vector<u32> indices;

    // The corners must go round the edge in order, as the quad is split along a to c: with 4
    // vertices present, the triangles are 4, 5, 6 and 4, 6, 7. Their order also sets the facing;
    // the floor's corners give a normal pointing up.
    void Quad(core::Float3 a, core::Float3 b, core::Float3 c, core::Float3 d)
    {
        u32 const base = static_cast<u32>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // A borrowed view, like Indices below: adding another quad may move the storage and leave it
    // dangling.
    core::Span<core::Float3 const> Vertices() const { return {vertices.data(), vertices.size()}; }
    core::Span<u32 const> Indices() const { return {indices.data(), indices.size()}; }
};

// The tests' ground: a 40 x 40 m floor with a 2 m block, 4 x 4 tiles.
core::Array<u8> const& FloorBlob()
{
    static core::Array<u8> const blob = []
    {
        Soup soup;
        soup.Quad({0, 0, 0}, {0, 0, 40}, {40, 0, 40}, {40, 0, 0});
        float const lo = 19, hi = 21, h = 2;
        // The block's top, centred on the floor from 19 to 21 on both axes. The four quads after
        // it are the sides, wound to face outward.
        soup.Quad({lo, h, lo}, {lo, h, hi}, {hi, h, hi}, {hi, h, lo});
        soup.Quad({lo, 0, lo}, {lo, h, lo}, {hi, h, lo}, {hi, 0, lo});
        soup.Quad({hi, 0, hi}, {hi, h, hi}, {lo, h, hi}, {lo, 0, hi});
        soup.Quad({lo, 0, hi}, {lo, h, hi}, {lo, h, lo}, {lo, 0, lo});
        soup.Quad({hi, 0, lo}, {hi, h, lo}, {hi, h, hi}, {hi, 0, hi});
        navigation::NavigationBakeParams params;
        // Counted in cells: with the 0.3 m cells that Bake reckons with, a tile is 10.8 m wide,
        // and 40 / 10.8 = 3.7 rounds up to 4 tiles per axis.
        params.tileSize = 36;
        core::Array<u8> baked;
        navigation::NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), params, baked);
        return baked;
    }();
    return blob;
}

// 64 x 64 m of gently rolling ground, one quad per metre.
Soup const& UnevenGround()
{
    static Soup const soup = []
    {
        Soup ground;
        // Stays within 0.6 m of zero, with waves about 25 m long in x and 31 m in z, so the slopes
        // are gentle.
        auto height = [](float x, float z) { return 0.6f * std::sin(x * 0.25f) * std::cos(z * 0.2f); };
        for (int z = 0; z < 64; ++z)
            for (int x = 0; x < 64; ++x)
            {
                float const x0 = float(x), z0 = float(z), x1 = x0 + 1, z1 = z0 + 1;
                // Neighbours compute their common corners from the same coordinates, so the 4,096
                // quads meet without gaps although they share no vertices.
                ground.Quad({x0, height(x0, z0), z0}, {x0, height(x0, z1), z1}, {x1, height(x1, z1), z1},
                            {x1, height(x1, z0), z0});
            }
        return ground;
    }();
    return soup;
}

// Detour's mesh over the blob's tiles, as Load makes it without the checks.
dtNavMesh* RawMesh(core::Array<u8> const& blob)
{
    navigation::NavMeshBlobHeader header;
    // Copied out because a byte array need not be aligned for the header; the tile entries below
    // are read the same way.
    std::memcpy(&header, blob.Data(), sizeof header);
    dtNavMeshParams params{};
    params.orig[0] = header.origin[0];
    params.orig[1] = header.origin[1];
    params.orig[2] = header.origin[2];
    params.tileWidth = header.tileSize;
    params.tileHeight = header.tileSize;
    params.maxTiles = header.tilesX * header.tilesZ;
    params.maxPolys = navigation::kMaxPolysPerTile;
    dtNavMesh* mesh = dtAllocNavMesh();
    mesh->init(&params);
    // Walks the blob's layout: the header, then for each tile an entry followed directly by its
    // dataSize bytes.
    core::usize offset = sizeof header;
    for (u32 i = 0; i < header.tileCount; ++i)
    {
        navigation::NavMeshBlobTileEntry entry;
        std::memcpy(&entry, blob.Data() + offset, sizeof entry);
        offset += sizeof entry;
        // From Detour's own allocator, because DT_TILE_FREE_DATA makes the mesh the owner and it
        // releases the buffer with dtFree. The tile needs a copy in any case: addTile writes links
        // into the data, and the blob must stay unchanged for the next round.
        auto* data = static_cast<unsigned char*>(dtAlloc(entry.dataSize, DT_ALLOC_PERM));
        std::memcpy(data, blob.Data() + offset, entry.dataSize);
        offset += entry.dataSize;
        mesh->addTile(data, static_cast<int>(entry.dataSize), DT_TILE_FREE_DATA, 0, nullptr);
    }
    return mesh;
}

void Load_Quoravel(benchmark::State& state)
{
    core::Array<u8> const& blob = FloorBlob();
    // One object for all rounds, so from the second round on Load meets a mesh that is already
    // filled.
    navigation::NavigationMesh mesh(core::DefaultAllocator());
    for (auto _ : state)
    {
        ErrorCode const loaded = mesh.Load({blob.Data(), blob.Size()});
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(Load_Quoravel)->Name("Load/Quoravel")->Unit(benchmark::kMicrosecond);

void Load_Detour(benchmark::State& state)
{
    core::Array<u8> const& blob = FloorBlob();
    for (auto _ : state)
    {
        dtNavMesh* mesh = RawMesh(blob);
        benchmark::DoNotOptimize(mesh);
        // Frees the tiles with the mesh, inside the timed part, so a round covers both making and
        // releasing.
        dtFreeNavMesh(mesh);
    }
}
BENCHMARK(Load_Detour)->Name("Load/Detour")->Unit(benchmark::kMicrosecond);

// Paths across the floor and around the block, the same for both sides.
core::Float3 const kPathEnds[][2] = {
    {{2, 0, 20}, {38, 0, 20}}, {{20, 0, 2}, {20, 0, 38}}, {{3, 0, 3}, {37, 0, 37}}, {{37, 0, 4}, {4, 0, 36}}};

void FindPath_Quoravel(benchmark::State& state)
{
    navigation::NavigationMesh mesh(core::DefaultAllocator());
    mesh.Load({FloorBlob().Data(), FloorBlob().Size()});
    navigation::NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    navigation::NavigationPath path;
    for (auto _ : state)
        for (auto const& ends : kPathEnds)
        {
            // An iteration covers all four pairs of ends, so the reported time is that of four
            // searches, here and in FindPath_Detour.
            ErrorCode const found = query.FindPath(ends[0], ends[1], path);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(path.pathPoints.Data());
        }
}
BENCHMARK(FindPath_Quoravel)->Name("FindPath/Quoravel")->Unit(benchmark::kMicrosecond);

void FindPath_Detour(benchmark::State& state)
{
    dtNavMesh* mesh = RawMesh(FloorBlob());
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(mesh, navigation::kMaxQueryNodes);
    dtQueryFilter filter;
    // Half the size of the box searched for the nearest polygon: 2 m to either side and 4 m up and
    // down.
    float const extents[3] = {2, 4, 2};
    std::vector<core::Float3> points;
    for (auto _ : state)
        for (auto const& ends : kPathEnds)
        {
            float const a[3] = {ends[0].x, ends[0].y, ends[0].z};
            float const b[3] = {ends[1].x, ends[1].y, ends[1].z};
            float from[3], to[3];
            dtPolyRef start = 0, end = 0;
            // Snaps both ends to the mesh, since findPath wants polygon references and points
            // lying on those polygons.
            query->findNearestPoly(a, extents, &filter, &start, from);
            query->findNearestPoly(b, extents, &filter, &end, to);
            dtPolyRef corridor[navigation::kMaxPathPolys];
            int count = 0;
            // Yields a corridor of polygons, not points, with at most kMaxPathPolys entries. The
            // call to findStraightPath below pulls it tight into corner points of three floats
            // each.
            query->findPath(start, end, from, to, &filter, corridor, &count, navigation::kMaxPathPolys);
            float straight[navigation::kMaxPathPolys * 3];
            int pointCount = 0;
            // The two null pointers decline the flags and polygon references of the corners; just
            // their positions are used.
            query->findStraightPath(from, to, corridor, count, straight, nullptr, nullptr, &pointCount,
                                    navigation::kMaxPathPolys, 0);
            points.clear();
            for (int i = 0; i < pointCount; ++i)
                points.push_back({straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]});
            benchmark::DoNotOptimize(points.data());
        }
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
}
BENCHMARK(FindPath_Detour)->Name("FindPath/Detour")->Unit(benchmark::kMicrosecond);

// 128 agents in two facing lines crossing the floor: 30 steps of a second.
constexpr int kAgents = 128;
// At 1/30 s each the steps make one simulated second. With a top speed of 3.5 m/s and 32 m to go,
// the agents are still under way at the end, so no step is timed with a crowd at rest.
constexpr int kSteps = 30;

// Agents 0 to 63 stand at x = 4 and 64 to 127 at x = 36, half a metre apart: agent 63 is at z =
// 35.5 and agent 64 starts the second line at z = 4.
core::Float3 Start(int i)
{
    return {i < 64 ? 4.0f : 36.0f, 0.0f, 4.0f + 0.5f * static_cast<float>(i % 64)};
}
// Mirrors x across the 40 m floor and keeps z, so agents i and i + 64 head for each other's places
// and meet on the way.
core::Float3 Goal(int i)
{
    core::Float3 const start = Start(i);
    return {40.0f - start.x, 0.0f, start.z};
}

void CrowdUpdate_Quoravel(benchmark::State& state)
{
    navigation::NavigationMesh mesh(core::DefaultAllocator());
    mesh.Load({FloorBlob().Data(), FloorBlob().Size()});
    for (auto _ : state)
    {
        state.PauseTiming();
        // Made anew for each round, so that every round starts from the same two lines.
        navigation::NavigationCrowd crowd(core::DefaultAllocator(), mesh, kAgents, 0.6f);
        for (int i = 0; i < kAgents; ++i)
            crowd.SetTarget(crowd.AddAgent(Start(i), {}), Goal(i));
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            crowd.Update(1.0f / 30.0f);
        benchmark::DoNotOptimize(crowd.AgentPosition(0));
    }
}
BENCHMARK(CrowdUpdate_Quoravel)->Name("CrowdUpdate/Quoravel")->Unit(benchmark::kMillisecond);

void CrowdUpdate_Detour(benchmark::State& state)
{
    dtNavMesh* mesh = RawMesh(FloorBlob());
    for (auto _ : state)
    {
        state.PauseTiming();
        dtCrowd* crowd = dtAllocCrowd();
        // 0.6 is the largest agent radius the crowd must allow for, which the 0.5 below respects;
        // Detour sizes its neighbour grid and search boxes by it.
        crowd->init(kAgents, 0.6f, mesh);
        for (int i = 0; i < kAgents; ++i)
        {
            // The wrapper's defaults, as the engine's side sets them.
            dtCrowdAgentParams params{};
            params.radius = 0.5f;
            params.height = 2.0f;
            params.maxAcceleration = 8.0f;
            params.maxSpeed = 3.5f;
            params.collisionQueryRange = 6.0f;
            params.pathOptimizationRange = 15.0f;
            // Binary 11111, which sets all five of Detour's update flags: turn anticipation,
            // obstacle avoidance, separation and the two path optimisations. Without the
            // separation flag the weight below would have no effect.
            params.updateFlags = 31;
            params.separationWeight = 2.0f;
            // Picks one of the crowd's avoidance parameter sets; init fills them all with the same
            // defaults, and none is changed here.
            params.obstacleAvoidanceType = 3;
            core::Float3 const start = Start(i);
            float const at[3] = {start.x, start.y, start.z};
            int const agent = crowd->addAgent(at, &params);
            core::Float3 const goal = Goal(i);
            float const target[3] = {goal.x, goal.y, goal.z};
            float snapped[3];
            dtPolyRef polygon = 0;
            // A move request needs a polygon and a point on it, so the goal is snapped first,
            // using the crowd's own query, extents and filter.
            crowd->getNavMeshQuery()->findNearestPoly(target, crowd->getQueryHalfExtents(), crowd->getFilter(0),
                                                      &polygon, snapped);
            crowd->requestMoveTarget(agent, polygon, snapped);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            crowd->update(1.0f / 30.0f, nullptr);
        benchmark::DoNotOptimize(crowd->getAgent(0)->npos[0]);
        state.PauseTiming();
        dtFreeCrowd(crowd);
        state.ResumeTiming();
    }
    dtFreeNavMesh(mesh);
}
BENCHMARK(CrowdUpdate_Detour)->Name("CrowdUpdate/Detour")->Unit(benchmark::kMillisecond);

// Both bakes run through here with the same ground and parameters, so the parallel flag is their
// sole difference.
void Bake(benchmark::State& state, bool parallel)
{
    Soup const& ground = UnevenGround();
    navigation::NavigationBakeParams params;
    params.tileSize = 48;
    params.parallel = parallel;
    core::Array<u8> blob;
    for (auto _ : state)
    {
        ErrorCode const baked = navigation::NavigationMeshBuilder::Build(ground.Vertices(), ground.Indices(), params, blob);
        benchmark::DoNotOptimize(baked);
    }
    // Tiles per axis, squared: 48 cells of 0.3 m make 14.4 m, and 64 / 14.4 = 4.4 rounds up to 5,
    // so 25 tiles. The numbers are repeated by hand, so a change to tileSize or to the ground's
    // extent must be made here too.
    state.counters["tiles"] = static_cast<double>(std::ceil(64.0 / (48 * 0.3)) * std::ceil(64.0 / (48 * 0.3)));
}

void BuildTiled_Quoravel(benchmark::State& state)
{
    Bake(state, true);
}
BENCHMARK(BuildTiled_Quoravel)->Name("BuildTiled/Quoravel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BuildTiled_Sequential(benchmark::State& state)
{
    Bake(state, false);
}
// On the wall clock as well, though it uses one thread, so that the ratio to the parallel bake
// compares like quantities.
BENCHMARK(BuildTiled_Sequential)->Name("BuildTiled/Sequential")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Thread CPU time for the single-threaded cases, median of five; the
    // parallel bake is timed by the wall clock.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
