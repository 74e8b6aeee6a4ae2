// Pipeline configurations are the pipeline-state cache's keys: their hash
// and equality run for every draw that looks its pipeline up. Beside them,
// Abseil's hash of the same fields and a field-by-field std::tie comparison.

#include "Foundation/Materials/Pipeline.h"
#include "PeerRatio.h"

#include <absl/hash/hash.h>

#include <string_view>
#include <tuple>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::materials;

// 1,024 keys built once and shared by the hash and equality cases, so both sides of a pair walk
// the same data in the same order.
std::vector<PipelineConfig> const& Configs()
{
    static std::vector<PipelineConfig> const configs = [] {
        std::vector<PipelineConfig> out;
        for (u32 i = 0; i < 1024; ++i)
        {
            PipelineConfig config = (i & 1) != 0 ? PipelineConfig::ForTransparentMesh(u8"Engine/Shaders/mesh_pbr", i)
                                                 : PipelineConfig::ForOpaqueMesh(u8"Engine/Shaders/mesh_pbr", i);
            // Varies the keys by index: i = 5 is transparent with 1 + 0 = 1 colour target and 4
            // samples, i = 2 is opaque with 3 targets and 1 sample. The count stays within 1 to 5,
            // below the 8 formats the peers allow for.
            config.colorCount = static_cast<u8>(1 + i % 5);
            config.sampleCount = (i & 4) != 0 ? 4 : 1;
            out.push_back(config);
        }
        return out;
    }();
    return configs;
}

// Gathers the fields both peer cases work on. The shader is a view into c, so c must outlive the
// tuple. The colour formats are left to the callers, because colorCount decides how many of them
// matter.
auto Fields(PipelineConfig const& c)
{
    return std::make_tuple(std::string_view(reinterpret_cast<char const*>(c.shader.Data()), c.shader.Size()), c.flags,
                           u8(c.vertexLayout), c.reserved0, c.reserved1, c.instanceOffsets, u32(c.topology),
                           u8(c.cull), c.frontFace, c.polygonMode, u8(c.blend), c.writeMask, u8(c.depth),
                           u32(c.depthCompare), u32(c.depthFormat), c.depthBias, c.depthBiasSlopeScale, c.colorCount,
                           c.sampleCount, c.depthOnly, c.writeAllTargets);
}

void PipelineHash_Quoravel(benchmark::State& state)
{
    for (auto _ : state)
    {
        u64 sum = 0;
        for (PipelineConfig const& config : Configs())
            sum += config.HashCode();
        // Handing over the sum keeps the compiler from dropping the hash calls; unsigned overflow
        // in it merely wraps.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Configs().size());
}

void PipelineHash_Abseil(benchmark::State& state)
{
    for (auto _ : state)
    {
        u64 sum = 0;
        for (PipelineConfig const& c : Configs())
        {
            // Widened to u32 and packed side by side, so that the used formats can be hashed as
            // one run of bytes.
            u32 formats[8] = {};
            for (u32 i = 0; i < c.colorCount && i < 8; ++i)
                formats[i] = u32(c.colorFormats[i]);
            // Four bytes per used format: colorCount 3 gives a view of 12 bytes. Slots past the
            // count stay out of the hash, and the minimum keeps the view inside the array.
            sum += absl::HashOf(Fields(c), std::string_view(reinterpret_cast<char const*>(formats),
                                                            4 * std::min<u32>(c.colorCount, 8)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Configs().size());
}

void PipelineEquals_Quoravel(benchmark::State& state)
{
    // Equal keys at different addresses: no comparison can stop early at a differing field, so
    // each one runs its full length.
    std::vector<PipelineConfig> const copies = Configs();
    for (auto _ : state)
    {
        usize equal = 0;
        for (usize i = 0; i < copies.size(); ++i)
            equal += copies[i] == Configs()[i] ? 1 : 0;
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * Configs().size());
}

void PipelineEquals_StdTie(benchmark::State& state)
{
    std::vector<PipelineConfig> const copies = Configs();
    for (auto _ : state)
    {
        usize equal = 0;
        for (usize i = 0; i < copies.size(); ++i)
        {
            PipelineConfig const& a = copies[i];
            PipelineConfig const& b = Configs()[i];
            // The formats are looked at only once the tuples match. Both counts are equal by then,
            // so a's count bounds the loop for b as well.
            bool same = Fields(a) == Fields(b);
            for (u32 f = 0; same && f < a.colorCount && f < 8; ++f)
                same = a.colorFormats[f] == b.colorFormats[f];
            equal += same ? 1 : 0;
        }
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * Configs().size());
}

BENCHMARK(PipelineHash_Quoravel)->Name("PipelineHash/Quoravel");
BENCHMARK(PipelineHash_Abseil)->Name("PipelineHash/Abseil");
BENCHMARK(PipelineEquals_Quoravel)->Name("PipelineEquals/Quoravel");
BENCHMARK(PipelineEquals_StdTie)->Name("PipelineEquals/StdTie");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
