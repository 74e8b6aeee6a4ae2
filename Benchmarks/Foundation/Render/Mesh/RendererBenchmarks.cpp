// Draw resolution of the mesh and sprite renderers, per item, on the null
// device with the engine's shaders compiled once:
// - Resolve10000Items: 10,000 opaque mesh items (1,000 meshes with 10
//   instances each, sorted so that each mesh's instances are neighbours, as a
//   view sorts them by batch key), beside the floor of a plain loop writing
//   the same 144-byte instance records into mapped memory;
// - ResolveSprites: 10,000 sprites over 10 textures in runs of 100, beside a
//   plain loop writing the same 96-byte instance records;
// - ShadowCasters: the caster list of a scene of 10,000 casters built (keys,
//   radix sort, spheres) and culled against a cascade, beside a plain loop
//   testing the same spheres against the cascade's six planes.
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Lighting/ShadowCasters.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Render/Sprites/SpriteRenderer.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace core = foundation::core;
namespace geometry = foundation::geometry;
namespace materials = foundation::materials;
namespace render = foundation::render;
namespace rhi = foundation::rhi;
namespace shaders = foundation::shaders;

namespace
{

constexpr core::u32 kMeshes = 1'000;
constexpr core::u32 kInstances = 10;
// The sprite and caster cases use this count too. Their grids are laid out with i % 100 and i /
// 100, which both run from 0 to 99 for 10,000 items.
constexpr core::u32 kItems = kMeshes * kInstances;

// Each call makes a mesh object of its own. The thousand quads hold equal data but are different
// meshes to the renderer, so a draw can gather only the ten instances of one of them.
core::RefPtr<geometry::StaticMesh> MakeQuad()
{
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    for (int corner = 0; corner < 4; ++corner)
    {
        geometry::StaticMeshVertex vertex;
        // Corners 0 to 3 come out as (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5) and (-0.5, 0.5),
        // counter-clockwise when seen from +Z, the side the normal points to.
        vertex.position = {corner == 1 || corner == 2 ? 0.5f : -0.5f, corner >= 2 ? 0.5f : -0.5f, 0.0f};
        vertex.normal = {0.0f, 0.0f, 1.0f};
        mesh->vertices.PushBack(vertex);
    }
    mesh->indices.Resize(6);
    mesh->indices.AddTriangle(0, 1, 2);
    mesh->indices.AddTriangle(0, 2, 3);
    // The bounds depend on the vertex positions, so this has to follow the corner loop.
    mesh->CalculateBounds();
    return mesh;
}

// The renderer as the render subsystem makes it, over the null device.
struct Setup
{
    Setup()
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
        std::string const root = std::string(QUORAVEL_SOURCE_DIR) + "/Data";
        // The string view type is over char8_t, so the bytes of the std::string are reinterpreted
        // and passed with their length.
        fileSystem = std::make_unique<foundation::vfs::NativeFileSystem>(
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(root.data()), root.size()),
            core::DefaultAllocator());
        // The && keeps the order: the material system is started only once the shader host has
        // come up. Its Initialize reports success as 0, the host's as true.
        ready = host.Initialize(*device, *fileSystem, shaders::ShaderPackPolicy::CompileOnly) &&
                materialSystem.Initialize(*device) == 0;
        // Everything below needs the host's shader system, so a failed start ends here with ready
        // still false, and Resolve_Quoravel reports a skip instead of timing.
        if (!ready)
            return;
        // The 2 given here and to the renderer goes with the frame % 2 in Frame, which alternates
        // between slots 0 and 1.
        pipelines = std::make_unique<materials::PipelineStateCache>(*host.System(), *device, 2);
        renderer = std::make_unique<render::MeshRenderer>(core::DefaultAllocator(), *device, *host.System(),
                                                          *pipelines, materialSystem, 2);
        ready = renderer->Initialize() == 0;
        for (core::u32 m = 0; m < 8; ++m)
            palette.push_back(materials::CreatePBR(u8"bench", {1, 1, 1, 1}, 0.0f, 0.5f, u8"forward"));
        for (core::u32 m = 0; m < kMeshes; ++m)
            meshes.push_back(MakeQuad());
        // The vector gets its full size before the loop because each draw item keeps a pointer
        // into it. Growing it later could move the records and leave those pointers dangling.
        records.resize(kItems);
        for (core::u32 i = 0; i < kItems; ++i)
        {
            render::MeshRenderData& record = records[i];
            // Ten items in a row share a mesh, and the mesh picks the material, so a run never
            // changes material half way. Item 95 gets mesh 9 and, with eight materials, palette
            // entry 1.
            core::u32 const mesh = i / kInstances;
            record.mesh = meshes[mesh].Get();
            record.material = palette[mesh % palette.size()].Get();
            record.entity = i + 1;
            record.world = core::Float4x4::Identity();
            // Row 3 of the matrix holds the translation. Item 1,234 lands at x = 34, y = 12.
            record.world(3, 0) = float(i % 100);
            record.world(3, 1) = float(i / 100);
            record.color = {1.0f, 0.5f, 0.25f, 1.0f};
            items.push_back(render::DrawItem{0, &record});
        }
        ctx.colorFormat = rhi::TextureFormat::RGBA16Float;
    }

    ~Setup()
    {
        // The order matters: the renderer and the pipeline cache were built with references to the
        // device, the shader system and, for the renderer, the material system, so they go before
        // those shut down. The device follows, and the backend that made it comes last.
        renderer.reset();
        pipelines.reset();
        palette.clear();
        materialSystem.Shutdown();
        host.Shutdown();
        if (device != nullptr)
            device->Destroy();
        if (backend != nullptr)
            backend->Destroy();
    }

    void Frame(core::Array<render::ResolvedDraw>& out, core::u32 frame)
    {
        // Resolve appends to the caller's array. Clearing it first keeps the count at one frame's
        // draws, and the same array serves all frames of a run.
        out.Clear();
        renderer->PrepareFrame(kItems, frame % 2);
        renderer->Resolve(ctx, core::Span<render::DrawItem const>(items.data(), items.size()), out);
        renderer->FinishFrame();
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    std::unique_ptr<foundation::vfs::NativeFileSystem> fileSystem;
    shaders::ShaderSystemHost host;
    materials::MaterialSystem materialSystem;
    std::unique_ptr<materials::PipelineStateCache> pipelines;
    std::unique_ptr<render::MeshRenderer> renderer;
    std::vector<core::RefPtr<materials::Material>> palette;
    std::vector<core::RefPtr<geometry::StaticMesh>> meshes;
    std::vector<render::MeshRenderData> records;
    // Each item points at the element of records with the same index, so records must keep its
    // size and place while the items are in use.
    std::vector<render::DrawItem> items;
    render::RenderRecordContext ctx;
    bool ready = false;
};

// The first caller builds the setup, outside any timed loop, and later callers get the same
// object. It is destroyed at program exit.
Setup& Shared()
{
    static Setup setup;
    return setup;
}

void Resolve_Quoravel(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("the renderer could not be set up");
        return;
    }
    core::Array<render::ResolvedDraw> out;
    core::u32 frame = 0;
    // Uploads, pipelines and bind groups are made before the timing starts.
    setup.Frame(out, frame++);
    // Frames 0 and 1 together touch both values of frame % 2, so neither slot is used for the
    // first time inside the timed loop.
    setup.Frame(out, frame++);
    // 10,000 items in runs of 10 must give 1,000 draws. Any other count means the instances were
    // not batched as intended, and the time would describe different work.
    if (out.Size() != kMeshes)
    {
        state.SkipWithError("expected one instanced draw per mesh");
        return;
    }
    for (auto _ : state)
    {
        setup.Frame(out, frame++);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void Resolve_Floor(benchmark::State& state)
{
    Setup& setup = Shared();
    rhi::BufferDesc desc;
    // This comes to 10,000 x 144 = 1,440,000 bytes, room for one frame's records; each iteration
    // overwrites the same ones.
    desc.size = core::u64(kItems) * sizeof(render::MeshInstanceData);
    desc.usage = rhi::BufferUsage::StorageRead;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    rhi::Buffer* buffer = nullptr;
    if (setup.device == nullptr || setup.device->CreateBuffer(desc, buffer) != core::ErrorCode::Ok)
    {
        state.SkipWithError("no buffer");
        return;
    }
    for (auto _ : state)
    {
        // Mapping and unmapping stay inside the timed loop, so their cost is part of the floor.
        auto* mapped = static_cast<render::MeshInstanceData*>(buffer->Map());
        for (core::u32 i = 0; i < kItems; ++i)
        {
            // The item's data pointer is untyped. The cast holds because Setup fills this list
            // with MeshRenderData records only.
            render::MeshRenderData const& record = *static_cast<render::MeshRenderData const*>(setup.items[i].data);
            // The instance is put together in a local and copied out in one block, so the mapped
            // memory is written and not read. The items do not move, hence the same matrix for the
            // previous frame.
            render::MeshInstanceData instance;
            instance.world = record.world;
            instance.previousWorld = record.world;
            instance.tint = record.color;
            std::memcpy(&mapped[i], &instance, sizeof(instance));
        }
        buffer->Unmap();
        benchmark::DoNotOptimize(mapped);
        // The buffer's contents are not read back here, so this barrier makes the compiler treat
        // the writes as seen and keep them.
        benchmark::ClobberMemory();
    }
    setup.device->DestroyBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kItems);
}


// The sprite renderer over the same device and shaders, textures from the
// material system's three defaults and seven more views of them.
struct SpriteSetup
{
    // Keeps a reference to the base setup, whose device, shader system and default textures it
    // uses, so the base has to outlive this object.
    explicit SpriteSetup(Setup& base) : setup(base)
    {
        if (!setup.ready)
            return;
        renderer = std::make_unique<render::SpriteRenderer>(*setup.device, *setup.host.System(), 2);
        ready = renderer->Initialize() == 0;
        rhi::TextureView* const views[3] = {setup.materialSystem.WhiteTexture(), setup.materialSystem.BlackTexture(),
                                            setup.materialSystem.NormalTexture()};
        // Sized once up front for the same reason as the mesh records: the draw items point into
        // it.
        records.resize(kItems);
        for (core::u32 i = 0; i < kItems; ++i)
        {
            render::SpriteRenderData& sprite = records[i];
            sprite.boundsCenter = {float(i % 100), float(i / 100), 0.0f};
            // The texture changes with each row of 100 sprites. Sprites 200 to 299 take view 2,
            // and 300 to 399 go back to view 0, so neighbouring rows differ and a run ends at 100.
            sprite.texture = views[(i / 100) % 3];
            sprite.tint = {1.0f, 0.5f, 0.25f, 1.0f};
            items.push_back(render::DrawItem{0, &sprite});
        }
        ctx.colorFormat = rhi::TextureFormat::RGBA16Float;
    }
    // Releases the renderer while the base setup's device still exists.
    ~SpriteSetup() { renderer.reset(); }

    void Frame(core::Array<render::ResolvedDraw>& out, core::u32 frame)
    {
        out.Clear();
        renderer->PrepareFrame(kItems, frame % 2);
        renderer->Resolve(ctx, core::Span<render::DrawItem const>(items.data(), items.size()), out);
        renderer->FinishFrame();
    }

    Setup& setup;
    std::unique_ptr<render::SpriteRenderer> renderer;
    std::vector<render::SpriteRenderData> records;
    std::vector<render::DrawItem> items;
    render::RenderRecordContext ctx;
    bool ready = false;
};

SpriteSetup& SharedSprites()
{
    // Shared() finishes first because it supplies the constructor's argument. Statics are
    // destroyed in reverse order, so the sprites go before the device they depend on.
    static SpriteSetup setup(Shared());
    return setup;
}

void ResolveSprites_Quoravel(benchmark::State& state)
{
    SpriteSetup& setup = SharedSprites();
    if (!setup.ready)
    {
        state.SkipWithError("the sprite renderer could not be set up");
        return;
    }
    core::Array<render::ResolvedDraw> out;
    core::u32 frame = 0;
    setup.Frame(out, frame++);
    // 10,000 / 100 = 100 draws, one for each row of the grid. More would mean broken runs, fewer
    // would mean rows merged across different textures.
    if (out.Size() != kItems / 100)
    {
        state.SkipWithError("expected one draw per run of 100 sprites");
        return;
    }
    for (auto _ : state)
    {
        setup.Frame(out, frame++);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void ResolveSprites_Floor(benchmark::State& state)
{
    SpriteSetup& setup = SharedSprites();
    rhi::BufferDesc desc;
    // This comes to 10,000 x 96 = 960,000 bytes.
    desc.size = core::u64(kItems) * sizeof(render::SpriteInstance);
    desc.usage = rhi::BufferUsage::Vertex;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    rhi::Buffer* buffer = nullptr;
    if (setup.setup.device == nullptr || setup.setup.device->CreateBuffer(desc, buffer) != core::ErrorCode::Ok)
    {
        state.SkipWithError("no buffer");
        return;
    }
    for (auto _ : state)
    {
        auto* mapped = static_cast<render::SpriteInstance*>(buffer->Map());
        for (core::u32 i = 0; i < kItems; ++i)
        {
            // The record is converted by the render module's own function, so the floor pays for
            // the conversion as well as for the copy.
            render::SpriteInstance const instance =
                render::MakeSpriteInstance(*static_cast<render::SpriteRenderData const*>(setup.items[i].data));
            std::memcpy(&mapped[i], &instance, sizeof(instance));
        }
        buffer->Unmap();
        benchmark::DoNotOptimize(mapped);
        benchmark::ClobberMemory();
    }
    setup.setup.device->DestroyBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kItems);
}

// 10,000 opaque casters on a 100 x 100 grid; the cascade sees about half.
struct ShadowSetup
{
    ShadowSetup() : scene(core::DefaultAllocator())
    {
        for (core::u32 i = 0; i < kItems; ++i)
        {
            render::MeshRenderData* record = scene.Add<render::MeshRenderData>();
            // The grid spans x from -50 to 49 and z from 0 down to -99, all at y = 0. Item 1,234
            // lies at x = -16, z = -12.
            record->boundsCenter = {float(i % 100) - 50.0f, 0.0f, -float(i / 100)};
            record->boundsRadius = 0.75f;
            record->entity = i + 1;
            // The product wraps at 32 bits and the low 24 are kept, which scatters the keys so
            // that the sort has work to do: items 1, 2 and 5 get 3,635,633, 7,271,266 and
            // 1,400,949. The multiplier is odd, so no two of the 10,000 keys are equal.
            record->sortKey = (i * 2654435761u) & 0xFFFFFF;
        }
        // The light looks straight down from y = 50, so the up vector is -Z; +Y would be parallel
        // to the view direction. The box is 50 wide and 50 high around (0, -25), covering x from
        // -25 to 25 and z from -50 to 0, and the casters lie at depth 50 of 100.
        viewProjection = core::Float4x4::LookAtRH({0, 50, -25}, {0, 0, -25}, {0, 0, -1}) *
                         core::Float4x4::OrthographicRH(50, 50, 0.0f, 100.0f);
    }

    render::ExtractedScene scene;
    render::ShadowCasters shadows;
    render::RendererRegistry registry;
    core::Float4x4 viewProjection;
};

void ShadowCasters_Quoravel(benchmark::State& state)
{
    Setup& gpu = Shared();
    ShadowSetup setup;
    rhi::CommandPool* pool = nullptr;
    rhi::CommandEncoder* encoder = nullptr;
    // The tests run left to right, so the pool is used only after it has been created.
    if (gpu.device == nullptr || gpu.device->CreateCommandPool(rhi::QueueType::Graphics, pool) != core::ErrorCode::Ok ||
        pool->CreateEncoder(encoder) != 0)
    {
        state.SkipWithError("no encoder");
        return;
    }
    rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(rhi::RenderPassDesc{});
    core::u64 kept = 0;
    for (auto _ : state)
    {
        // Each iteration starts a new frame and claims the context again, so the list is rebuilt
        // every time and not reused from the iteration before.
        setup.shadows.BeginFrame();
        render::SceneShadowCtx& ctx = setup.shadows.Claim(&setup.scene);
        setup.shadows.BuildShadowCasterList(setup.scene, ctx);
        // The casters and their spheres both come from the context that was just built, so this
        // call has to follow BuildShadowCasterList.
        kept = setup.shadows.RecordShadowCasters(
            *pass, core::Span<render::DrawItem const>(ctx.casters), setup.registry, setup.viewProjection, {}, 0.0f,
            true, core::Span<core::Float4 const>(ctx.casterSpheres), nullptr, &setup.scene, 0, 0.0f, 0.0f);
        benchmark::DoNotOptimize(kept);
    }
    // Taken down from the inside out: the pass ends before its encoder goes, and the encoder goes
    // before its pool.
    pass->End();
    pool->DestroyEncoder(encoder);
    gpu.device->DestroyCommandPool(pool);
    // The floor reports a counter of the same name, so the two culling results can be compared.
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * kItems);
}

void ShadowCasters_Floor(benchmark::State& state)
{
    ShadowSetup setup;
    // The spheres are copied out of the scene before timing, with the radius in w, so the loop
    // walks a compact array and not the scene's records.
    std::vector<core::Float4> spheres;
    for (render::RenderData const* record : setup.scene.Items())
        spheres.push_back({record->boundsCenter.x, record->boundsCenter.y, record->boundsCenter.z, record->boundsRadius});
    core::BoundingFrustum const frustum(setup.viewProjection);
    std::vector<core::u32> kept;
    // At most every sphere is kept, so with this capacity push_back does not allocate inside the
    // timed loop.
    kept.reserve(spheres.size());
    for (auto _ : state)
    {
        kept.clear();
        core::Plane const(&planes)[6] = frustum.Planes();
        for (core::u32 i = 0; i < spheres.size(); ++i)
        {
            core::Float4 const s = spheres[i];
            bool outside = false;
            // The planes face outwards: a sphere is dropped when its centre lies further than its
            // radius beyond any one of them. At x = -26 the distance past the left plane is 1,
            // more than 0.75, so it goes; at x = -25 the distance is 0 and it stays.
            for (core::Plane const& plane : planes)
                outside = outside || plane.SignedDistance({s.x, s.y, s.z}) > s.w;
            if (!outside)
                kept.push_back(i);
        }
        benchmark::DoNotOptimize(kept.data());
    }
    // The list is cleared at the start of each iteration, so this is the count of the last one and
    // not a sum.
    state.counters["kept"] = double(kept.size());
    state.SetItemsProcessed(state.iterations() * kItems);
}

// A case and its floor share the name before the slash, which keeps the two together in the
// results.
BENCHMARK(Resolve_Quoravel)->Name("Resolve10000Items/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(Resolve_Floor)->Name("Resolve10000Items/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(ResolveSprites_Quoravel)->Name("ResolveSprites/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ResolveSprites_Floor)->Name("ResolveSprites/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShadowCasters_Quoravel)->Name("ShadowCasters/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShadowCasters_Floor)->Name("ShadowCasters/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
