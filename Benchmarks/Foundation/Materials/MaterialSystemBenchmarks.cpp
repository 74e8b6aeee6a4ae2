// The material system's per-frame paths on the machine's Vulkan device
// (lavapipe in CI), each beside the raw work it cannot avoid:
// - InstanceWrites: one uniform set by name on each of 10,000 instances,
//   beside a 4-byte memcpy at the known offset of each instance's block,
//   both sides after the same untimed preparation of every instance.
// - PrepareDirty: 10,000 uniform-dirty instances brought up to date by
//   PrepareDirtyInstances (lookups, map, copy, colour conversion), beside a
//   plain memcpy of the same blocks into the same mapped buffers.
// - BindGroupUpkeep: 1,000 texture overrides per frame turned into new bind
//   groups with the old ones retired, beside creating and destroying the
//   same bind groups straight on the device.

#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "PeerRatio.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::materials;

constexpr usize kInstances = 10000;
constexpr usize kOverrides = 1000;

// One device, one system and the prepared instances, shared by every case.
struct Scene
{
    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    std::unique_ptr<MaterialSystem> system;
    core::RefPtr<Material> material;
    std::vector<std::unique_ptr<MaterialInstance>> instances;
    std::vector<u8*> mapped;
    bool ready = false;

    Scene()
    {
        if (rhi::vk::CreateBackend({}, backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
            return;
        core::Span<rhi::Adapter* const> adapters = backend->EnumerateAdapters();
        if (adapters.Size() == 0 || adapters[0]->CreateDevice(rhi::DeviceDesc{}, device) != core::ErrorCode::Ok)
            return;
        system = std::make_unique<MaterialSystem>();
        if (system->Initialize(*device) != 0)
            return;
        material = CreatePBR(u8"bench", Float4(0.8f, 0.6f, 0.4f, 1.0f), 0.0f, 0.5f, u8"forward");
        for (usize i = 0; i < kInstances; ++i)
        {
            instances.push_back(std::make_unique<MaterialInstance>(material.Get()));
            if (system->PrepareInstance(*instances.back(), nullptr) == nullptr)
                return;
            mapped.push_back(static_cast<u8*>(system->EnsureUniformBuffer(*instances.back())->Map()));
        }
        ready = true;
    }

    ~Scene()
    {
        if (device != nullptr)
            device->WaitIdle();
        instances.clear();
        system.reset();
        if (device != nullptr)
            device->Destroy();
        if (backend != nullptr)
            backend->Destroy();
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

bool Ready(benchmark::State& state)
{
    if (!Shared().ready)
        state.SkipWithError("no Vulkan device with the material system's resources on this machine");
    return Shared().ready;
}

void InstanceWrites_Quoravel(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = Shared();
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        for (auto const& instance : scene.instances)
            instance->SetFloat(u8"Roughness", value);
        state.PauseTiming();
        scene.system->PrepareDirtyInstances();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void InstanceWrites_Memcpy(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = Shared();
    // Into each instance's own block, and with the same untimed preparation
    // between passes as the engine's side, so that both meet the caches as
    // that preparation leaves them.
    u32 const offset = scene.material->FindProperty(u8"Roughness")->offset;
    std::vector<u8*> targets;
    for (auto const& instance : scene.instances)
        targets.push_back(const_cast<u8*>(instance->UniformData().Data()) + offset);
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        for (u8* target : targets)
            std::memcpy(target, &value, sizeof(value));
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (auto const& instance : scene.instances)
            instance->MarkUniformDirty();
        scene.system->PrepareDirtyInstances();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void PrepareDirty_Quoravel(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = Shared();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto const& instance : scene.instances)
            instance->MarkUniformDirty();
        state.ResumeTiming();
        scene.system->PrepareDirtyInstances();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void PrepareDirty_Memcpy(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = Shared();
    usize const size = scene.material->UniformDataSize();
    for (auto _ : state)
    {
        state.PauseTiming();
        state.ResumeTiming();
        for (usize i = 0; i < kInstances; ++i)
            std::memcpy(scene.mapped[i], scene.instances[i]->UniformData().Data(), size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BindGroupUpkeep_Quoravel(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = Shared();
    rhi::TextureView* const views[] = {scene.system->BlackTexture(), scene.system->WhiteTexture()};
    usize frame = 0;
    for (auto _ : state)
    {
        rhi::TextureView* const view = views[++frame & 1];
        for (usize i = 0; i < kOverrides; ++i)
            scene.instances[i]->SetTexture(u8"AlbedoMap", view);
        scene.system->PrepareDirtyInstances();
        scene.system->TickRetired();
    }
    for (int i = 0; i < 3; ++i)
        scene.system->TickRetired();
    state.SetItemsProcessed(state.iterations() * kOverrides);
}

void BindGroupUpkeep_Device(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = Shared();
    rhi::BindGroupLayout* const layout = scene.system->GetOrCreateLayout(*scene.material);
    std::vector<rhi::BindGroupEntry> entries;
    entries.push_back(rhi::BindGroupEntry::BufferEntry(scene.system->EnsureUniformBuffer(*scene.instances[0]), 0,
                                                       scene.material->UniformDataSize()));
    for (int i = 0; i < 5; ++i)
        entries.push_back(rhi::BindGroupEntry::TextureEntry(scene.system->WhiteTexture()));
    entries.push_back(rhi::BindGroupEntry::SamplerEntry(scene.system->DefaultSampler()));
    rhi::BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = core::Span<rhi::BindGroupEntry const>(entries.data(), entries.size());
    std::vector<rhi::BindGroup*> retired[4];
    usize frame = 0;
    for (auto _ : state)
    {
        std::vector<rhi::BindGroup*>& slot = retired[++frame & 3];
        for (rhi::BindGroup*& group : slot)
            scene.device->DestroyBindGroup(group);
        slot.clear();
        for (usize i = 0; i < kOverrides; ++i)
        {
            rhi::BindGroup* group = nullptr;
            scene.device->CreateBindGroup(desc, group);
            slot.push_back(group);
        }
    }
    for (std::vector<rhi::BindGroup*>& slot : retired)
        for (rhi::BindGroup*& group : slot)
            scene.device->DestroyBindGroup(group);
    state.SetItemsProcessed(state.iterations() * kOverrides);
}

BENCHMARK(InstanceWrites_Quoravel)->Name("InstanceWrites/Quoravel");
BENCHMARK(InstanceWrites_Memcpy)->Name("InstanceWrites/Memcpy");
BENCHMARK(PrepareDirty_Quoravel)->Name("PrepareDirty/Quoravel");
BENCHMARK(PrepareDirty_Memcpy)->Name("PrepareDirty/Memcpy");
BENCHMARK(BindGroupUpkeep_Quoravel)->Name("BindGroupUpkeep/Quoravel");
BENCHMARK(BindGroupUpkeep_Device)->Name("BindGroupUpkeep/Device");

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
