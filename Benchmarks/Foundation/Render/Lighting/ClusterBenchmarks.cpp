// Host binning of 256 point lights of range 4 scattered through a 1280 x 720
// view's frustum (80 x 45 tiles x 24 slices), beside a plain floor: the same
// clusters' boxes computed before timing and every light tested against every
// box, writing the same lists.
#include "Foundation/Render/Lighting/ClusterGrid.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace core = foundation::core;
namespace render = foundation::render;

namespace
{

// An axis-aligned box in view space. The view looks along negative z, so low[2] is the far side
// and high[2] the near side.
struct Box
{
    float low[3];
    float high[3];
};

struct Fixture
{
    render::ClusterParams params;
    std::vector<render::GpuLight> lights;
    std::vector<render::ClusterRecord> records;
    std::vector<core::u32> indices;
    std::vector<Box> boxes;

    Fixture()
    {
        // The near and far distances must match those given to MakeClusterGrid() below, and the
        // aspect must match the viewport, or the slices and tiles would not fit this projection.
        core::Float4x4 const projection = core::Float4x4::PerspectiveFovRH(1.0f, 1280.0f / 720.0f, 0.1f, 200.0f);
        render::ClusterGrid const grid = render::MakeClusterGrid(1280, 720, 0.1f, 200.0f);
        params.tilesX = grid.tilesX;
        params.tilesY = grid.tilesY;
        params.nearZ = grid.nearZ;
        params.farZ = grid.farZ;
        params.sliceScale = grid.sliceScale;
        params.sliceBias = grid.sliceBias;
        params.viewportWidth = 1280;
        params.viewportHeight = 720;
        params.inverseProjection = core::Inverse(projection);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 256; ++i)
        {
            render::GpuLight light;
            // Depth runs from 1 to 81. The half extents of the frustum are about 0.97 of the depth
            // in x and 0.55 in y, so factors of 0.9 and 0.5 keep every light's centre inside it.
            float const depth = 1.0f + unit(random) * 80.0f;
            light.position = {(unit(random) * 2.0f - 1.0f) * depth * 0.9f, (unit(random) * 2.0f - 1.0f) * depth * 0.5f,
                              -depth};
            light.range = 4.0f;
            light.type = core::u32(render::LightType::Point);
            lights.push_back(light);
        }
        params.lightCount = 256;
        records.resize(grid.Clusters());
        // Each cluster gets a fixed stretch of kClusterIndexCapacity entries, so cluster c can
        // start at c times that capacity without any counting pass.
        indices.resize(std::size_t(grid.Clusters()) * render::kClusterIndexCapacity);
        boxes.resize(grid.Clusters());
        // The floor's boxes: the lines through each tile corner cut at the slice depths.
        for (core::u32 slice = 0; slice < render::kClusterSlices; ++slice)
        {
            // Inverts slice = log(depth) * sliceScale + sliceBias. A slice's far depth is the next
            // one's near depth, so the slices meet without gaps.
            float const d0 = std::exp((float(slice) - params.sliceBias) / params.sliceScale);
            float const d1 = std::exp((float(slice + 1) - params.sliceBias) / params.sliceScale);
            for (core::u32 ty = 0; ty < grid.tilesY; ++ty)
                for (core::u32 tx = 0; tx < grid.tilesX; ++tx)
                {
                    // x and y start inverted, so the first corner replaces both limits; z is
                    // already known from the slice.
                    Box box{{1e30f, 1e30f, -d1}, {-1e30f, -1e30f, -d0}};
                    for (core::u32 corner = 0; corner < 4; ++corner)
                    {
                        // Bit 0 of corner picks the right edge and bit 1 the bottom one. Tiles are
                        // 16 pixels wide, so tx = 40 with bit 0 clear gives 640 / 1280 * 2 - 1 =
                        // 0, the middle of the view. In y the sign flips, because pixel rows run
                        // downwards.
                        float const x = float((tx + (corner & 1)) * 16) / 1280.0f * 2.0f - 1.0f;
                        float const y = 1.0f - float((ty + (corner >> 1)) * 16) / 720.0f * 2.0f;
                        // Perspective: the corner's ray scales with depth.
                        float const sx = x / projection(0, 0);
                        float const sy = y / projection(1, 1);
                        // Both depths are needed: away from the centre, the outer limit comes from
                        // the far depth and the inner one from the near depth.
                        for (float d : {d0, d1})
                        {
                            box.low[0] = std::fmin(box.low[0], sx * d);
                            box.high[0] = std::fmax(box.high[0], sx * d);
                            box.low[1] = std::fmin(box.low[1], sy * d);
                            box.high[1] = std::fmax(box.high[1], sy * d);
                        }
                    }
                    // x varies fastest, then y, then slice.
                    boxes[(slice * grid.tilesY + ty) * grid.tilesX + tx] = box;
                }
        }
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void ClusterBinning_Quoravel(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        // Writes the same record and index arrays as the floor; neither benchmark reads what the
        // other left there.
        render::BinClusterLights(f.params, {f.lights.data(), f.lights.size()}, {f.records.data(), f.records.size()},
                                 {f.indices.data(), f.indices.size()});
        benchmark::DoNotOptimize(f.records.data());
        benchmark::ClobberMemory();
    }
}

void ClusterBinning_Floor(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        // 80 x 45 x 24 = 86,400 boxes against 256 lights is up to about 22 million tests per
        // iteration.
        for (std::size_t c = 0; c < f.boxes.size(); ++c)
        {
            Box const& box = f.boxes[c];
            core::u32 const first = core::u32(c) * render::kClusterIndexCapacity;
            core::u32 count = 0;
            // Stops once the cluster's stretch is full, so further lights are left out and the
            // next cluster's entries are not overwritten.
            for (core::u32 i = 0; i < 256 && count < render::kClusterIndexCapacity; ++i)
            {
                render::GpuLight const& light = f.lights[i];
                float const p[3] = {light.position.x, light.position.y, light.position.z};
                float distance = 0.0f;
                for (int a = 0; a < 3; ++a)
                {
                    // Distance from the light to the box along one axis, zero when it lies between
                    // the sides. With low at 2 and the light at 0.5 it is 1.5, adding 2.25 to the
                    // sum.
                    float const d =
                        p[a] < box.low[a] ? box.low[a] - p[a] : (p[a] > box.high[a] ? p[a] - box.high[a] : 0.0f);
                    distance += d * d;
                }
                // Compares squares to spare a root: a range of 4 reaches boxes whose sum is 16 or
                // less, touching included.
                if (distance <= light.range * light.range)
                    f.indices[first + count++] = i;
            }
            // Written for empty clusters too, so no count from an earlier iteration remains.
            f.records[c] = render::ClusterRecord{first, count};
        }
        benchmark::DoNotOptimize(f.records.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(ClusterBinning_Quoravel)->Name("ClusterBinning/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(ClusterBinning_Floor)->Name("ClusterBinning/floor")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
