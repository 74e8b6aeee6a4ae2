// Particle extraction and drawing per particle. Extraction of 100 billboard
// systems of 1,000 particles, unsorted and sorted back to front, beside a
// plain loop that writes the same instances (the floor); the sort beside
// std::stable_sort of the same keys; the renderer's Resolve of 1,000 records
// of 100 instances on the null device beside copying the same bytes into
// the mapped instance ring (the floor).
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticleRenderer.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "PeerRatio.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace frender = foundation::render;
namespace fscene = foundation::scene;
using engine::particles::ParticleBillboardInstance;
using core::u32;
using core::u64;

constexpr int kSystems = 100;
constexpr int kParticles = 1000;

// 100 systems of 1,000 particles at random places with colours and sizes.
struct ExtractWorld
{
    // The members declared below are already built when this body runs, so the manager, the
    // component and the effect can be used at once.
    explicit ExtractWorld(bool sorted)
    {
        manager.SetBillboardRendererId(2);
        component.SetEffect(effect);
        // A fixed seed gives each world the same positions, so the measured side and its floor
        // copy and sort the same data.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        for (int s = 0; s < kSystems; ++s)
        {
            fparticles::ParticleSystem& system = *effect.AddSystem(kParticles, u64(s + 1));
            // No particles come from the emitter over time; the single spawn below supplies all of
            // them.
            system.emitter.spawnRate = 0.0f;
            system.sortParticles = sorted;
            // The colour and size streams are requested before the fill loop, which dereferences
            // Colors() and Sizes() without a test.
            system.Streams().EnsureStream(fparticles::ParticleStreamId::Color, fparticles::StreamElementType::Float4);
            system.Streams().EnsureStream(fparticles::ParticleStreamId::Size, fparticles::StreamElementType::Float2);
            system.SpawnImmediate(kParticles);
            // Overwrites what spawning left in the streams. The values in a braced list are
            // evaluated from left to right, so the x, y, z draws come in a fixed order. Only the
            // positions vary; colour, size and lifetime are the same for each particle.
            for (int i = 0; i < kParticles; ++i)
            {
                (*system.Streams().Positions())[i] = {place(random), place(random), place(random)};
                (*system.Streams().Colors())[i] = {0.5f, 0.25f, 1.0f, 0.5f};
                (*system.Streams().Sizes())[i] = {0.5f, 0.5f};
                (*system.Streams().Lifetimes())[i] = 2.0f;
            }
        }
    }

    // Members are built in the order they are declared, and the order matters: the manager is
    // added to the scene, and the component needs both the manager and an entity of that scene.
    fscene::Scene scene{core::DefaultAllocator(), u8"bench"};
    engine::particles::ParticleEffectComponentManager& manager =
        *scene.AddSystem<engine::particles::ParticleEffectComponentManager>();
    engine::particles::ParticleEffectComponent& component = manager.Add(scene.CreateEntity(u8"fx"));
    fparticles::ParticleEffect effect{core::StringView(u8"bench")};
};

// The world is built once before timing and stays as it is, so each pass extracts the same
// particles. The sorted flag reaches the systems through the constructor.
void RunExtract(benchmark::State& state, bool sorted)
{
    ExtractWorld world(sorted);
    frender::ExtractedScene out(core::DefaultAllocator());
    for (auto _ : state)
    {
        // The same output object serves each pass. Resetting it first keeps the items of earlier
        // passes from piling up.
        out.Reset();
        world.manager.ExtractRenderData(out);
        benchmark::DoNotOptimize(out.Items().Data());
    }
    // Counts particles, not systems: 100 * 1,000 = 100,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}

void Extract_Quoravel(benchmark::State& state)
{
    RunExtract(state, false);
}
BENCHMARK(Extract_Quoravel)->Name("Extract100x1000/Quoravel")->Unit(benchmark::kMicrosecond);

void ExtractSorted_Quoravel(benchmark::State& state)
{
    RunExtract(state, true);
}
BENCHMARK(ExtractSorted_Quoravel)->Name("ExtractSorted100x1000/Quoravel")->Unit(benchmark::kMicrosecond);

// The same instances written by a bare loop over the streams: positions,
// sizes and colours copied, colours linearised, the rest constant.
void ExtractFloor(benchmark::State& state, bool sorted)
{
    ExtractWorld world(sorted);
    // All output is allocated ahead, so the loop below measures writing and not memory allocation.
    std::vector<std::vector<ParticleBillboardInstance>> outputs(kSystems,
                                                                std::vector<ParticleBillboardInstance>(kParticles));
    std::vector<int> order(kParticles);
    std::vector<float> keys(kParticles);
    for (auto _ : state)
    {
        for (int s = 0; s < kSystems; ++s)
        {
            fparticles::ParticleSystem& system = *world.effect.GetSystem(s);
            // The stream pointers are fetched once per system, and the inner loops then index
            // plain arrays.
            core::Float3 const* positions = system.Streams().Positions()->Data();
            core::Float2 const* sizes = system.Streams().Sizes()->Data();
            core::Float4 const* colors = system.Streams().Colors()->Data();
            if (sorted)
            {
                // The key is the squared distance from the origin. The root is not needed for
                // ordering: distances 3 and 4 give 9 and 16, which sort the same way.
                for (int i = 0; i < kParticles; ++i)
                    keys[size_t(i)] = core::LengthSquared(positions[i]);
                // The order array is shared by all systems, so it must be refilled with 0 to 999
                // each time. Otherwise equal keys would keep the order left by the system before.
                std::iota(order.begin(), order.end(), 0);
                // Sorts indices and leaves the streams untouched. The greater-than test puts the
                // farthest first: keys {1, 9, 4} give the order {1, 2, 0}.
                std::stable_sort(order.begin(), order.end(),
                                 [&](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
            }
            ParticleBillboardInstance* out = outputs[size_t(s)].data();
            for (int i = 0; i < kParticles; ++i)
            {
                // Output slot i takes its particle through the order when sorted, and takes
                // particle i itself when not.
                int const p = sorted ? order[size_t(i)] : i;
                ParticleBillboardInstance& instance = out[i];
                instance.position = positions[p];
                instance.size = sizes[p];
                core::Float4 const c = colors[p];
                // Only red, green and blue are converted; alpha is not a colour value and passes
                // unchanged. A stored red of 0.5 becomes about 0.21, while the alpha of 0.5 stays
                // 0.5.
                instance.color = {core::SrgbToLinear(c.x), core::SrgbToLinear(c.y), core::SrgbToLinear(c.z), c.w};
                instance.uvRect = {0, 0, 1, 1};
                instance.softDistance = 0.6f;
            }
            // Done per system, so that the writes to each output array count as used and cannot be
            // optimised away.
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}

void Extract_Floor(benchmark::State& state)
{
    ExtractFloor(state, false);
}
BENCHMARK(Extract_Floor)->Name("Extract100x1000/Floor")->Unit(benchmark::kMicrosecond);

void ExtractSorted_Floor(benchmark::State& state)
{
    ExtractFloor(state, true);
}
BENCHMARK(ExtractSorted_Floor)->Name("ExtractSorted100x1000/Floor")->Unit(benchmark::kMicrosecond);

// Times the ordering alone, on the first of the 100 systems. Nothing moves the particles between
// passes, so each call works on the same positions.
void Sort_Quoravel(benchmark::State& state)
{
    ExtractWorld world(true);
    fparticles::ParticleSystem& system = *world.effect.GetSystem(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.manager.BuildBackToFrontOrder(system));
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(Sort_Quoravel)->Name("Sort1000/Quoravel")->Unit(benchmark::kMicrosecond);

// Counterpart of the manager's sort over the same positions. The buffers are allocated once
// outside the loop, though std::stable_sort may still take temporary memory of its own.
void Sort_StableSort(benchmark::State& state)
{
    ExtractWorld world(true);
    fparticles::ParticleSystem& system = *world.effect.GetSystem(0);
    core::Float3 const* positions = system.Streams().Positions()->Data();
    std::vector<int> order(kParticles);
    std::vector<float> keys(kParticles);
    for (auto _ : state)
    {
        // Computing the keys is part of the timed work, as an order has to be derived from
        // positions and not from ready-made keys.
        for (int i = 0; i < kParticles; ++i)
            keys[size_t(i)] = core::LengthSquared(positions[i]);
        // Starting again from 0 to 999 matters here: without it, each pass after the first would
        // be given an order that is already sorted.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(Sort_StableSort)->Name("Sort1000/StdStableSort")->Unit(benchmark::kMicrosecond);

constexpr int kRecords = 1000;
constexpr int kPerRecord = 100;

// Keeps a backend and one device of its first adapter for the length of a benchmark. Whatever is
// built on the device has to be gone before this object is destroyed, which is why both users put
// their objects in an inner block.
struct NullGpu
{
    NullGpu()
    {
        foundation::rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(foundation::rhi::DeviceDesc{}, device);
    }
    // The device came from one of the backend's adapters, so it is destroyed first.
    ~NullGpu()
    {
        device->Destroy();
        backend->Destroy();
    }
    foundation::rhi::Backend* backend = nullptr;
    foundation::rhi::Device* device = nullptr;
};

// Records of one texture and blend mode: one run, one copy per record.
struct ResolveWorld
{
    // Both vectors get their full size before any address is taken. The items point into records
    // and the records into data, so neither vector may be resized afterwards, and a copy of this
    // struct would still point into the original's storage.
    ResolveWorld() : records(kRecords), data(size_t(kRecords) * kPerRecord)
    {
        for (int r = 0; r < kRecords; ++r)
        {
            records[size_t(r)].category = 2;
            // Each record owns the next 100 instances in one continuous block: record 0 begins at
            // instance 0, record 2 at instance 200.
            records[size_t(r)].instances = data.data() + size_t(r) * kPerRecord;
            records[size_t(r)].instanceCount = kPerRecord;
            items.push_back(frender::DrawItem{0, &records[size_t(r)]});
        }
    }
    std::vector<engine::particles::ParticleBillboardRenderData> records;
    std::vector<ParticleBillboardInstance> data;
    std::vector<frender::DrawItem> items;
};

void Resolve_Quoravel(benchmark::State& state)
{
    NullGpu gpu;
    {
        // Everything that uses the device lives in this block and is destroyed at its end, while
        // gpu still exists.
        foundation::shaders::ShaderSystem shaders(*gpu.device);
        engine::particles::ParticleRenderer renderer(*gpu.device, shaders, 2);
        renderer.Initialize();
        ResolveWorld world;
        frender::Span<frender::DrawItem const> const items(world.items.data(), world.items.size());
        core::Array<frender::ResolvedDraw> draws;
        frender::RenderRecordContext ctx;
        // Taken modulo 2 this alternates between frame slots 0 and 1, and it would keep doing so
        // even if the counter wrapped, because its range is even.
        u32 frame = 0;
        // Two untimed frames, one for each slot, so that setup done on the first use of a slot
        // does not land in the measurement. The draws of both gather in the array until the timed
        // loop clears it.
        for (int warm = 0; warm < 2; ++warm)
        {
            renderer.PrepareFrame(1, frame++ % 2);
            renderer.Resolve(ctx, items, draws);
            renderer.FinishFrame();
        }
        for (auto _ : state)
        {
            // Each frame follows the same order: prepare the slot, resolve into it, finish it. The
            // draws are emptied in between so that they describe only the current frame.
            renderer.PrepareFrame(1, frame++ % 2);
            draws.Clear();
            renderer.Resolve(ctx, items, draws);
            renderer.FinishFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords * kPerRecord);
}
BENCHMARK(Resolve_Quoravel)->Name("Resolve1000x100/Quoravel")->Unit(benchmark::kMicrosecond);

// The least that Resolve has to do: place 100,000 instances in the mapped ring. It uses the same
// records and the same two alternating slots, but builds no draws.
void Resolve_Floor(benchmark::State& state)
{
    NullGpu gpu;
    {
        // Two frame slots to match the alternating index below, with one instance as the element
        // size, so that Reserve and AllocateRange count in instances.
        frender::DynamicUniformRing ring(*gpu.device, 2, sizeof(ParticleBillboardInstance),
                                         foundation::rhi::BufferUsage::CopyDst | foundation::rhi::BufferUsage::Vertex,
                                         u8"floor");
        // Room for a whole frame is made before timing, because the loop asks for all 100,000
        // instances in one range.
        ring.Reserve(kRecords * kPerRecord);
        ResolveWorld world;
        u32 frame = 0;
        for (auto _ : state)
        {
            ring.BeginFrame(frame++ % 2);
            frender::DynamicUniformRing::SlotRange const range = ring.AllocateRange(kRecords * kPerRecord);
            // One copy per record, 1,000 in all, though the source is continuous and a single copy
            // would give the same bytes. Record 3 lands at instance 300, which is 300 *
            // sizeof(ParticleBillboardInstance) bytes into the range.
            for (int r = 0; r < kRecords; ++r)
                std::memcpy(range.cpu + size_t(r) * kPerRecord * sizeof(ParticleBillboardInstance),
                            world.records[size_t(r)].instances, kPerRecord * sizeof(ParticleBillboardInstance));
            benchmark::DoNotOptimize(range.cpu);
            ring.EndFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords * kPerRecord);
}
BENCHMARK(Resolve_Floor)->Name("Resolve1000x100/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
