// The per-frame lookups of the shader system and the pipeline-state cache,
// each over 1,000 configurations that are all already built, beside their
// floor: a plain HashMap<u64, void*> probe of keys computed beforehand (the
// engine hashes names and configurations on every call, the floor does not).
// GetVariant is measured on both paths: cooked variants and compiled ones,
// the latter asked for with undeclared flags that fall away.

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "PeerRatio.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::shaders;

constexpr int kConfigurations = 1000;

StringView View(std::string const& text)
{
    return StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

struct Request
{
    StringView name;
    ShaderStage stage;
    ShaderFlags flags;
};

// One null device, a cooked system of 125 shaders (two stages, four declared
// subsets each: 1,000 variants), a compiling system of 10 shaders, and a
// pipeline cache, all warmed before any measurement.
struct World
{
    World()
    {
        if (rhi::null::CreateNullBackend(backend, core::DefaultAllocator()) != rhi::ErrorCode::Ok ||
            backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device) != rhi::ErrorCode::Ok)
        {
            std::fprintf(stderr, "no null device\n");
            return;
        }
        u8 const code[8] = {0x03, 0x02, 0x23, 0x07, 0, 0, 1, 0};
        ShaderFlags const declared = kFlagSkinned | kFlagInstanced;
        for (int i = 0; i < 125; ++i)
            names.push_back("mesh_lit_" + std::to_string(i));
        for (std::string const& name : names)
            for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment})
            {
                for (ShaderFlags flags = 0; flags <= declared; ++flags)
                    pack.Add(View(name), stage, flags, CookedShaderFormat::SpirV, core::Span<u8 const>(code, 8));
                pack.AddDeclaredMask(View(name), stage, declared);
                pack.AddEntryPoint(View(name), stage, u8"main");
            }
        cooked = new ShaderSystem(*device);
        cooked->SetCookedPack(&pack);
        for (int i = 0; i < kConfigurations; ++i)
        {
            Request const request{View(names[i % 125]), ShaderStage(i / 125 % 2), ShaderFlags((i / 250) % 4)};
            cookedRequests.push_back(request);
            cooked->GetVariant(request.name, request.stage, request.flags);
        }

        if (createCompiler(CompilerDesc{}, compiler, core::DefaultAllocator()) != 0)
            return;
        compiling = new ShaderSystem(*compiler, *device);
        std::string const vertex = "float4 main(float3 p : POSITION) : SV_Position\n{\n#ifdef SKINNED\n"
                                   "    p *= 2.0;\n#endif\n    return float4(p, 1.0);\n}\n";
        std::string const fragment = "float4 main() : SV_Target0\n{\n#ifdef SKINNED\n    return 0.5;\n#endif\n"
                                     "    return 1.0;\n}\n";
        for (int i = 0; i < 10; ++i)
        {
            StringView const name = View(names[i]);
            compiling->RegisterSource(name, ShaderStage::Vertex, View(vertex), u8"main",
                                      core::Optional<ShaderFlags>(kFlagSkinned));
            compiling->RegisterSource(name, ShaderStage::Fragment, View(fragment), u8"main",
                                      core::Optional<ShaderFlags>(kFlagSkinned));
        }
        // Renderers ask with every flag they have; the undeclared ones fall away.
        for (int i = 0; i < kConfigurations; ++i)
        {
            Request const request{View(names[i % 10]), ShaderStage(i / 10 % 2), ShaderFlags((i / 20) % 64)};
            compiledRequests.push_back(request);
            compiling->GetVariant(request.name, request.stage, request.flags);
        }

        rhi::PipelineLayoutDesc layoutDesc;
        device->CreatePipelineLayout(layoutDesc, layout);
        cache = new materials::PipelineStateCache(*cooked, *device, 2);
        for (int i = 0; i < kConfigurations; ++i)
        {
            materials::PipelineConfig config =
                (i / 125) % 2 == 0 ? materials::PipelineConfig::ForOpaqueMesh(View(names[i % 125]), (i / 250) % 4)
                                   : materials::PipelineConfig::ForTransparentMesh(View(names[i % 125]), (i / 250) % 4);
            configs.push_back(config);
            cache->GetPipeline(config, layout, rhi::TextureFormat::Undefined);
        }

        // The floor's table: one entry per configuration under a key made beforehand.
        for (int i = 0; i < kConfigurations; ++i)
        {
            u64 const key = core::Fmix64(u64(i) * 0x9E3779B97F4A7C15ull + 1);
            keys.push_back(key);
            floor.InsertOrAssign(key, this);
        }
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    Compiler* compiler = nullptr;
    std::vector<std::string> names;
    CookedShaderPack pack;
    ShaderSystem* cooked = nullptr;
    ShaderSystem* compiling = nullptr;
    rhi::PipelineLayout* layout = nullptr;
    materials::PipelineStateCache* cache = nullptr;
    std::vector<Request> cookedRequests;
    std::vector<Request> compiledRequests;
    std::vector<materials::PipelineConfig> configs;
    std::vector<u64> keys;
    core::HashMap<u64, void*> floor;
};

// Made once and left for the process to end: the benchmark measures lookups only.
World& TheWorld()
{
    static World* world = new World();
    return *world;
}

void Lookups(benchmark::State& state, std::vector<Request> const& requests, ShaderSystem* system)
{
    if (system == nullptr)
    {
        state.SkipWithError("the shader system could not be made");
        return;
    }
    for (auto _ : state)
        for (Request const& request : requests)
            benchmark::DoNotOptimize(system->GetVariant(request.name, request.stage, request.flags));
    state.SetItemsProcessed(state.iterations() * i64(requests.size()));
}

void GetVariant_Quoravel(benchmark::State& state)
{
    Lookups(state, TheWorld().cookedRequests, TheWorld().cooked);
}

void GetVariantCompiled_Quoravel(benchmark::State& state)
{
    Lookups(state, TheWorld().compiledRequests, TheWorld().compiling);
}

void GetPipeline_Quoravel(benchmark::State& state)
{
    World& world = TheWorld();
    if (world.cache == nullptr)
    {
        state.SkipWithError("the pipeline cache could not be made");
        return;
    }
    for (auto _ : state)
        for (materials::PipelineConfig const& config : world.configs)
            benchmark::DoNotOptimize(world.cache->GetPipeline(config, world.layout, rhi::TextureFormat::Undefined));
    state.SetItemsProcessed(state.iterations() * i64(world.configs.size()));
}

void Floor(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
        for (u64 key : world.keys)
            benchmark::DoNotOptimize(world.floor.Find(key));
    state.SetItemsProcessed(state.iterations() * i64(world.keys.size()));
}

BENCHMARK(GetVariant_Quoravel)->Name("GetVariant/Quoravel");
BENCHMARK(Floor)->Name("GetVariant/HashMapFloor");
BENCHMARK(GetVariantCompiled_Quoravel)->Name("GetVariantCompiled/Quoravel");
BENCHMARK(Floor)->Name("GetVariantCompiled/HashMapFloor");
BENCHMARK(GetPipeline_Quoravel)->Name("GetPipeline/Quoravel");
BENCHMARK(Floor)->Name("GetPipeline/HashMapFloor");

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
