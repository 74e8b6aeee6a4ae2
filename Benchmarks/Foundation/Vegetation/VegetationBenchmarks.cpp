// ScatterChunk of a 64 x 64 chunk at density 2 with Splat placement (8192
// candidates) beside the floor: the same five draws, height and normal
// queries per candidate with nothing else.
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Terrain/SplatWeights.h"
#include "Foundation/Vegetation/Scatter.h"

#include "PeerRatio.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace foundation;

// Times scattering over one fixed terrain chunk, and beside it a bare loop of the random draws and
// terrain lookups alone. Both sides use the same seed and read the same const terrain, which
// Terrain builds on the first call. The constructor's order matters: the samples go into the field
// before BuildChunks derives the chunk from it. Rates count candidates on both sides, so they
// compare directly whatever number of instances comes out.
struct BenchTerrain
{
    BenchTerrain() : field(65, core::Float2{64, 64}, 0.0f, 20.0f), weights(64, 64)
    {
        // A fixed pattern that wraps at 65536: the last corner, x and z both 64, gives 103040 and
        // so 37504.
        for (int z = 0; z < 65; ++z)
            for (int x = 0; x < 65; ++x)
                field.SetSample(x, z, static_cast<core::u16>((x * 997 + z * 613) % 65536));
        for (core::usize texel = 0; texel < 64 * 64; ++texel)
        {
            // A texel has four slots and only the first is set here, to the layer the scatter asks
            // for. The weight keeps the low eight bits: texel 36 gives 252, texel 37 gives 259 and
            // so 3.
            weights.Indices()[texel * 4] = 1;
            weights.Weights()[texel * 4] = static_cast<core::u8>(texel * 7);
        }
        core::Array<terrain::TerrainChunk> chunks;
        terrain::BuildChunks(field, chunks);
        // A copy, since the array ends with the constructor.
        chunk = chunks[0];
        layer.placement = static_cast<core::u8>(vegetation::VegetationPlacement::Splat);
        layer.splatLayer = 1;
        layer.density = 2.0f;
        layer.maxInstancesPerChunk = 1u << 20;
        layer.heightRange = {-100.0f, 100.0f};
        layer.maxSlopeDegrees = 60.0f;
    }

    heightfield::Heightfield field;
    terrain::SplatWeights weights;
    terrain::TerrainChunk chunk;
    vegetation::ScatterLayer layer;
};

BenchTerrain const& Terrain()
{
    static BenchTerrain const terrain;
    return terrain;
}

void ScatterChunk_Quoravel(benchmark::State& state)
{
    BenchTerrain const& terrain = Terrain();
    vegetation::ScatterResult result;
    core::AABB const mesh({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f});
    for (auto _ : state)
    {
        vegetation::ScatterChunk(11, terrain.chunk, terrain.field, &terrain.weights, nullptr, terrain.layer, mesh,
                                 result);
        benchmark::DoNotOptimize(result.instances.Data());
    }
    state.counters["instances"] = double(result.instances.Size());
    state.SetItemsProcessed(state.iterations() * result.candidates);
}
BENCHMARK(ScatterChunk_Quoravel)->Name("ScatterChunk/Quoravel");

void ScatterChunk_Floor(benchmark::State& state)
{
    BenchTerrain const& terrain = Terrain();
    core::AABB const& bounds = terrain.chunk.bounds;
    float const sizeX = bounds.max.x - bounds.min.x;
    float const sizeZ = bounds.max.z - bounds.min.z;
    // Density times area, rounded to the nearest: 2 x 64 x 64 gives 8192.
    auto const candidates = static_cast<core::u32>(terrain.layer.density * sizeX * sizeZ + 0.5f);
    for (auto _ : state)
    {
        core::Random random(11, vegetation::kScatterStream);
        float sum = 0.0f;
        for (core::u32 i = 0; i < candidates; ++i)
        {
            float const x = bounds.min.x + random.NextFloat() * sizeX;
            float const z = bounds.min.z + random.NextFloat() * sizeZ;
            // With the two draws for x and z these make five; the sum keeps the compiler from
            // dropping any of the work.
            sum += random.NextFloat() + random.NextFloat() + random.NextFloat();
            sum += terrain.field.GetNormalAt(x, z).y + terrain.field.GetHeightAt(x, z);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * candidates);
}
BENCHMARK(ScatterChunk_Floor)->Name("ScatterChunk/Floor");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
