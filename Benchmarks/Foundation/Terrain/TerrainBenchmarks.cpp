// Heightfield ray queries on a 1025 × 1025 grid (one world unit a sample)
// beside btHeightfieldTerrainShape's ray test over the same heights, 1,000
// slanted downward rays a batch (a million over the measured batches); and
// the visible chunk draws of a 64 × 64-chunk terrain (its quadtree cull and a
// level per chunk) beside btDbvt::collideKDOP over the same chunk boxes with
// the same six frustum planes, which only culls; and the quadtree's cull
// alone beside that same Bullet cull.
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Terrain/TerrainChunks.h"
#include "PeerRatio.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using core::Float3;

constexpr int kRaySize = 1025;
constexpr int kRays = 1000;
constexpr float kMaxY = 40.0f;

// The result stays between 4 and 36, as the waves add at most 16 to either side of 20. Both fields
// below have a higher top than that, so the 16-bit samples made from it never overflow.
float Hill(int x, int z)
{
    return 20.0f + 12.0f * std::sin(float(x) * 0.031f) * std::cos(float(z) * 0.027f) +
           4.0f * std::sin(float(x + 2 * z) * 0.11f);
}

heightfield::Heightfield& RayField()
{
    static heightfield::Heightfield field = []
    {
        // 1,025 samples enclose 1,024 intervals, so the extent is one less than the sample count.
        heightfield::Heightfield made(kRaySize, {float(kRaySize - 1), float(kRaySize - 1)}, 0.0f, kMaxY);
        for (int z = 0; z < kRaySize; ++z)
            for (int x = 0; x < kRaySize; ++x)
                made.Samples()[core::usize(z) * kRaySize + core::usize(x)] =
                    core::u16(std::lround(Hill(x, z) / kMaxY * 65535.0f));
        return made;
    }();
    return field;
}

// The same heights as floats, as the Bullet shape reads them.
std::vector<float> const& BulletHeights()
{
    // The heights are read back from the engine's field and not taken from Hill again, so Bullet
    // sees the values after their rounding to 16 bits and both sides test the same ground.
    static std::vector<float> const heights = []
    {
        std::vector<float> made(core::usize(kRaySize) * kRaySize);
        for (int z = 0; z < kRaySize; ++z)
            for (int x = 0; x < kRaySize; ++x)
                made[core::usize(z) * kRaySize + core::usize(x)] = RayField().GetHeightAtGrid(x, z);
        return made;
    }();
    return heights;
}

struct Ray
{
    Float3 origin;
    Float3 direction;
};

std::vector<Ray> const& Rays()
{
    static std::vector<Ray> const rays = []
    {
        std::vector<Ray> made;
        core::Random random(11);
        // The half width of 512 less a margin of 20 keeps each origin within 492 of the centre on
        // x and z.
        float const half = float(kRaySize - 1) * 0.5f - 20.0f;
        for (int i = 0; i < kRays; ++i)
        {
            // The origins start at 45, above the highest ground. Braces evaluate from left to
            // right, so the random draws are taken in a fixed order and the rays repeat for the
            // same seed.
            Float3 const origin{(random.NextFloat() * 2.0f - 1.0f) * half, kMaxY + 5.0f,
                                (random.NextFloat() * 2.0f - 1.0f) * half};
            // The y part is fixed at -1 before scaling, so the vector is never of zero length and
            // each ray points down.
            Float3 const direction = core::Normalized(Float3{random.NextFloat() - 0.5f, -1.0f, random.NextFloat() - 0.5f});
            made.push_back({origin, direction});
        }
        return made;
    }();
    return rays;
}

void QueryRay_Quoravel(benchmark::State& state)
{
    heightfield::Heightfield const& field = RayField();
    std::vector<Ray> const& rays = Rays();
    int hits = 0;
    for (auto _ : state)
        for (Ray const& ray : rays)
        {
            float t = 0.0f;
            hits += field.QueryRay(ray.origin, ray.direction, t) ? 1 : 0;
            benchmark::DoNotOptimize(t);
        }
    // The average number of rays that hit in a batch. The Bullet case reports the same counter,
    // and a clear gap between them would mean the two are not doing the same work.
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(QueryRay_Quoravel)->Name("QueryRay/Quoravel");

// The nearest triangle the ray meets, as a ray callback keeps it.
struct NearestHit final : btTriangleCallback
{
    btVector3 from, to;
    // Hits are kept as fractions of the way from one end of the ray to the other, so 1 is the far
    // end. The start value of 2 lies beyond it and stands for no hit.
    float best = 2.0f;
    void processTriangle(btVector3* triangle, int, int) override
    {
        // This is the Möller-Trumbore test: u and v place the crossing inside the triangle and t
        // along the ray. The direction is left unscaled, so with a ray of 200 units a t of 0.2 is
        // 40 units from its start.
        btVector3 const e1 = triangle[1] - triangle[0];
        btVector3 const e2 = triangle[2] - triangle[0];
        btVector3 const d = to - from;
        btVector3 const p = d.cross(e2);
        float const det = e1.dot(p);
        // A determinant near zero means the ray runs along the triangle's plane, and the divisions
        // below would blow up. Only its size is tested, so triangles count from both sides.
        if (std::fabs(det) < 1e-12f)
            return;
        btVector3 const s = from - triangle[0];
        float const u = s.dot(p) / det;
        btVector3 const q = s.cross(e1);
        float const v = d.dot(q) / det;
        float const t = e2.dot(q) / det;
        if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && t >= 0.0f && t < best)
            best = t;
    }
};

void QueryRay_Bullet(benchmark::State& state)
{
    // The shape keeps the pointer and does not copy the heights, so the array must outlive it, as
    // the static vector does. The 1 after the height range makes y the up axis.
    btHeightfieldTerrainShape shape(kRaySize, kRaySize, BulletHeights().data(), 1.0f, 0.0f, kMaxY, 1, PHY_FLOAT,
                                    false);
    std::vector<Ray> const& rays = Rays();
    // The shape centres its height range on the origin; the rays move with it.
    float const shift = -kMaxY * 0.5f;
    // Long enough for the most slanted ray, which still falls about 163 units over this length and
    // so passes through the whole height range from its start at 45.
    float const reach = 200.0f;
    int hits = 0;
    for (auto _ : state)
        for (Ray const& ray : rays)
        {
            // A new callback for each ray, since the nearest hit of the last one would otherwise
            // hide farther hits of this one.
            NearestHit hit;
            // A start height of 45 becomes 25, which is 5 above the shape's top at 20.
            hit.from = btVector3(ray.origin.x, ray.origin.y + shift, ray.origin.z);
            hit.to = hit.from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * reach;
            shape.performRaycast(&hit, hit.from, hit.to);
            hits += hit.best <= 1.0f ? 1 : 0;
            benchmark::DoNotOptimize(hit.best);
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(QueryRay_Bullet)->Name("QueryRay/Bullet");

constexpr int kChunksPerSide = 64;
// Neighbouring chunks share their border samples, so 64 chunks of 64 intervals need 4,097 samples
// and not 4,096.
constexpr int kChunkField = kChunksPerSide * 64 + 1;

// Both culls read this one scene. The frustum is derived from the two matrices and handed over
// beside them, so a change to either matrix needs the frustum set again.
struct ChunkScene
{
    heightfield::Heightfield field{kChunkField, {4096.0f, 4096.0f}, 0.0f, 50.0f};
    core::Array<terrain::TerrainChunk> chunks;
    terrain::TerrainQuadtree tree;
    core::Float4x4 view;
    core::Float4x4 projection;
    core::BoundingFrustum frustum;
};

ChunkScene& Chunks()
{
    static std::unique_ptr<ChunkScene> const scene = []
    {
        auto made = std::make_unique<ChunkScene>();
        for (int z = 0; z < kChunkField; ++z)
            for (int x = 0; x < kChunkField; ++x)
                made->field.Samples()[core::usize(z) * kChunkField + core::usize(x)] =
                    core::u16(std::lround(Hill(x, z) / 50.0f * 65535.0f));
        // The chunks have to exist before the tree, which is built over their array.
        terrain::BuildChunks(made->field, made->chunks);
        made->tree.Build({made->chunks.Data(), made->chunks.Size()}, kChunksPerSide);
        made->view = core::Float4x4::LookAtRH({0.0f, 600.0f, 2600.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        made->projection = core::Float4x4::PerspectiveFovRH(1.0f, 16.0f / 9.0f, 0.5f, 8000.0f);
        made->frustum.SetMatrix(made->view * made->projection);
        return made;
    }();
    return *scene;
}

// Seven values in falling order. The count is written out again where they are passed, so a change
// of length has to be made there too.
float const kThresholds[] = {0.25f, 0.12f, 0.06f, 0.03f, 0.015f, 0.007f, 0.002f};

void VisibleChunks_Quoravel(benchmark::State& state)
{
    ChunkScene& scene = Chunks();
    core::Array<terrain::ChunkDraw> draws;
    for (auto _ : state)
    {
        // Without this the draws of earlier batches would pile up, and the counter after the loop
        // would grow with the number of iterations.
        draws.Clear();
        terrain::ExtractVisibleChunkDraws(scene.tree.Nodes(), {scene.chunks.Data(), scene.chunks.Size()},
                                          core::Float4x4::Identity(), scene.view, scene.projection, scene.frustum,
                                          {kThresholds, 7}, 0.0f, draws);
        benchmark::DoNotOptimize(draws.Data());
    }
    state.counters["visible"] = double(draws.Size());
    // An item is a chunk of the terrain, seen or not: 4,096 a batch, whatever the camera takes in.
    // The cull cases count the same way, so their rates can be compared.
    state.SetItemsProcessed(state.iterations() * kChunksPerSide * kChunksPerSide);
}
BENCHMARK(VisibleChunks_Quoravel)->Name("VisibleChunks/Quoravel");

// Receives each leaf the cull lets through. The leaf's data is a chunk index stored in a pointer
// and must not be followed; out has to be set before the cull starts.
struct Collect final : btDbvt::ICollide
{
    std::vector<int>* out = nullptr;
    void Process(btDbvtNode const* leaf) override { out->push_back(int(reinterpret_cast<std::intptr_t>(leaf->data))); }
};

void VisibleChunks_Bullet(benchmark::State& state)
{
    ChunkScene& scene = Chunks();
    btDbvt tree;
    for (core::usize i = 0; i < scene.chunks.Size(); ++i)
    {
        core::AABB const& box = scene.chunks[i].bounds;
        btDbvtVolume const volume = btDbvtVolume::FromMM(btVector3(box.min.x, box.min.y, box.min.z),
                                                          btVector3(box.max.x, box.max.y, box.max.z));
        // Chunk 0 is stored as a null pointer, which is a valid index here and not an empty leaf.
        tree.insert(volume, reinterpret_cast<void*>(std::intptr_t(i)));
    }
    // Inserting one by one leaves a tree shaped by the order of arrival; this rebuilds it from the
    // top, once and before the timing.
    tree.optimizeTopDown();
    // Inside is a negative distance to the engine's planes, a positive one to Bullet's.
    btVector3 normals[6];
    btScalar offsets[6];
    for (int i = 0; i < 6; ++i)
    {
        core::Plane const& plane = scene.frustum.Planes()[i];
        // The normal and the offset have to change sign together. For normal (0, 1, 0) and d -5, a
        // point at y 2 gives -3 and, once both are flipped, 3; flipping the normal alone would
        // give -7.
        normals[i] = btVector3(-plane.normal.x, -plane.normal.y, -plane.normal.z);
        offsets[i] = -plane.d;
    }
    std::vector<int> visible;
    Collect collect;
    collect.out = &visible;
    for (auto _ : state)
    {
        // Clearing keeps the vector's capacity, so later batches append without allocating.
        visible.clear();
        btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, collect);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = double(visible.size());
    state.SetItemsProcessed(state.iterations() * kChunksPerSide * kChunksPerSide);
}
BENCHMARK(VisibleChunks_Bullet)->Name("VisibleChunks/Bullet");
// The same Bullet cull beside the quadtree's cull alone, without the levels.
BENCHMARK(VisibleChunks_Bullet)->Name("ChunkCull/Bullet");

void ChunkCull_Quoravel(benchmark::State& state)
{
    ChunkScene& scene = Chunks();
    core::Array<int> visible;
    for (auto _ : state)
    {
        visible.Clear();
        scene.tree.Cull(scene.frustum, visible);
        benchmark::DoNotOptimize(visible.Data());
    }
    // The count from the last batch, to be held against the one the Bullet cull reports for the
    // same frustum.
    state.counters["visible"] = double(visible.Size());
    state.SetItemsProcessed(state.iterations() * kChunksPerSide * kChunksPerSide);
}
BENCHMARK(ChunkCull_Quoravel)->Name("ChunkCull/Quoravel");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
