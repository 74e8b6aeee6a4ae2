// One frame of a 4097 x 4097 terrain (4096 chunks, levels of detail from a
// camera above its near edge looking across it) on the null device with the
// engine's shaders: the scene manager's extraction and the terrain
// renderer's colour Resolve, beside the mesh renderer resolving one record of
// the same 65 x 65 chunk grid per chunk (how chunks would draw without the
// terrain renderer).
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainRenderData.h"
#include "Engine/Terrain/TerrainRenderer.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace core = foundation::core;
namespace fscene = foundation::scene;
namespace geometry = foundation::geometry;
namespace materials = foundation::materials;
namespace render = foundation::render;
namespace rhi = foundation::rhi;
namespace shaders = foundation::shaders;
namespace terrain = engine::terrain;

namespace
{

// Neighbouring chunks share their edge samples: 64 chunks of 64 cells need 64 * 64 + 1 = 4097
// samples a side, and 64 x 64 chunks make 4096.
constexpr int kSamples = 4097;
constexpr core::u32 kChunks = 4096;

// The chunk grid as a plain mesh: 65 x 65 vertices, 8192 triangles.
core::RefPtr<geometry::StaticMesh> MakeChunkMesh()
{
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    // x runs fastest, so the vertex at (x, z) has index z * 65 + x, which the triangles below
    // count on.
    for (int z = 0; z <= 64; ++z)
        for (int x = 0; x <= 64; ++x)
        {
            geometry::StaticMeshVertex vertex;
            vertex.position = {float(x), 0.0f, float(z)};
            vertex.normal = {0.0f, 1.0f, 0.0f};
            mesh->vertices.PushBack(vertex);
        }
    mesh->indices.Resize(64 * 64 * 6);
    for (int z = 0; z < 64; ++z)
        for (int x = 0; x < 64; ++x)
        {
            // The first corner of a cell; +1 steps along x and +65 along z. Cell x = 1, z = 2 has
            // v = 131 and the triangles 131, 196, 197 and 131, 197, 132, both wound to face up
            // like the vertex normals.
            core::u32 const v = core::u32(z * 65 + x);
            mesh->indices.AddTriangle(v, v + 65, v + 66);
            mesh->indices.AddTriangle(v, v + 66, v + 1);
        }
    mesh->CalculateBounds();
    return mesh;
}

// Holds the device, both renderers and the input of each: a scene with one terrain for
// TerrainFrame and 4096 mesh records for MeshFrame. Both sides use the same camera context.
// `ready` has to be tested before either frame method is called, because a failed setup leaves the
// renderers null or not initialised.
struct Setup
{
    Setup() : scene(core::DefaultAllocator(), u8"bench"), frame(core::DefaultAllocator())
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
        std::string const root = std::string(QUORAVEL_SOURCE_DIR) + "/Data";
        fileSystem = std::make_unique<foundation::vfs::NativeFileSystem>(
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(root.data()), root.size()),
            core::DefaultAllocator());
        // The host reports success as true and the material system as 0, hence the mixed tests.
        // The second runs only if the first succeeded.
        ready = host.Initialize(*device, *fileSystem, shaders::ShaderPackPolicy::CompileOnly) &&
                materialSystem.Initialize(*device) == 0;
        if (!ready)
            return;
        // The renderers and the pipeline cache are each built with 2, matching the `index % 2`
        // passed to PrepareFrame.
        terrainRenderer = std::make_unique<terrain::TerrainRenderer>(*device, *host.System(), 2);
        terrainRenderer->SetRendererId(1);
        pipelines = std::make_unique<materials::PipelineStateCache>(*host.System(), *device, 2);
        meshRenderer = std::make_unique<render::MeshRenderer>(core::DefaultAllocator(), *device, *host.System(),
                                                              *pipelines, materialSystem, 2);
        ready = terrainRenderer->Initialize() == 0 && meshRenderer->Initialize() == 0;

        // Rolling hills, 1 m between samples, heights 0..200 m.
        field = core::MakeRef<foundation::heightfield::Heightfield>(core::DefaultAllocator(), kSamples,
                                                                    core::Float2{4096, 4096}, 0.0f, 200.0f);
        core::Span<core::u16> samples = field->Samples();
        // The product of sine and cosine stays within -1 to 1, so the samples stay between 16767
        // and 48767 and the conversion to 16 bits cannot overflow.
        for (int z = 0; z < kSamples; ++z)
            for (int x = 0; x < kSamples; ++x)
                samples[core::usize(z) * kSamples + x] =
                    core::u16(32767.0f + 16000.0f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f));
        asset = core::MakeRef<foundation::terrain::TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        manager = terrain::AddTerrainSceneManagers(scene);
        manager->Add(scene.CreateEntity(u8"ground")).terrain.SetDirect(asset);
        manager->SetRenderContext(device, 1, nullptr);

        // A camera 150 m above the near edge, looking across the terrain.
        camera.position = {0.0f, 150.0f, 2100.0f};
        // The camera has no rotation, so the view is a plain translation by the negated position.
        // It sits in row 3 because vectors multiply from the left here, and the projection and the
        // record transforms below follow the same layout.
        camera.view = core::Float4x4::Identity();
        camera.view(3, 0) = -camera.position.x;
        camera.view(3, 1) = -camera.position.y;
        camera.view(3, 2) = -camera.position.z;
        // Half the vertical field of view is 0.5 radians, about 57 degrees in all. The horizontal
        // scale is divided by 16 / 9, the shape of the 1280 x 720 view that TerrainFrame binds.
        float const f = 1.0f / std::tan(0.5f);
        camera.projection = core::Float4x4{};
        camera.projection(0, 0) = f / (16.0f / 9.0f);
        camera.projection(1, 1) = f;
        // Reversed, infinite depth.
        camera.projection(2, 3) = -1.0f;
        // Depth comes out as 0.1 divided by the distance: 1 at a distance of 0.1, 0.001 at 100,
        // and towards 0 further out.
        camera.projection(3, 2) = 0.1f;
        context.viewMatrix = camera.view;
        // With row vectors the view has to stand on the left to be applied first.
        context.viewProjection = camera.view * camera.projection;
        // The camera stands still, so the previous frame's matrix equals the current one.
        context.prevViewProjection = context.viewProjection;
        context.cameraPosition = camera.position;
        context.colorFormat = rhi::TextureFormat::RGBA16Float;

        chunkMesh = MakeChunkMesh();
        material = materials::CreatePBR(u8"bench", {1, 1, 1, 1}, 0.0f, 0.5f, u8"forward");
        // Sized in full before the loop, because meshItems keeps pointers into this vector.
        // Growing it later would leave them dangling.
        meshRecords.resize(kChunks);
        for (core::u32 i = 0; i < kChunks; ++i)
        {
            render::MeshRenderData& record = meshRecords[i];
            record.mesh = chunkMesh.Get();
            record.material = material.Get();
            // Ids run from 1 to 4096, so each record has its own and none is 0.
            record.entity = i + 1;
            record.world = core::Float4x4::Identity();
            // Lays the chunks out in a 64 x 64 grid centred on the origin. Record 65 is column 1
            // of row 1, at x = -1984 and z = -1984; the last column starts at 1984 and ends at
            // 2048.
            record.world(3, 0) = float(i % 64) * 64.0f - 2048.0f;
            record.world(3, 2) = float(i / 64) * 64.0f - 2048.0f;
            meshItems.push_back(render::DrawItem{0, &record});
        }
    }

    // Releases users before what they use: the terrain's GPU data while the device still exists,
    // the mesh renderer before the pipeline cache it was built on, then the material system and
    // the shader host, and the device and backend last. `manager` is null when the constructor
    // returned early.
    ~Setup()
    {
        if (manager != nullptr)
            manager->ClearGpu();
        terrainRenderer.reset();
        meshRenderer.reset();
        pipelines.reset();
        material = nullptr;
        materialSystem.Shutdown();
        host.Shutdown();
        if (device != nullptr)
            device->Destroy();
        if (backend != nullptr)
            backend->Destroy();
    }

    // Extraction, then the view's items resolved for the colour pass.
    core::usize TerrainFrame(core::Array<render::ResolvedDraw>& out, core::u32 index)
    {
        // Clears the last frame's records first; the item list below would otherwise hold them
        // again beside the new ones.
        frame.Reset();
        manager->ExtractRenderData(frame);
        view.Bind(frame, camera, render::ViewSettings{}, nullptr, rhi::TextureFormat::RGBA16Float, 1280, 720);
        context.view = &view;
        // Rebuilt each frame from the records just extracted, since the items only point at them.
        // This copying is part of the measured time.
        items.Clear();
        for (render::RenderData* data : frame.Items())
            items.PushBack(render::DrawItem{0, data});
        out.Clear();
        // PrepareFrame is told the number of items before Resolve handles them, and FinishFrame
        // closes the pair. MeshFrame keeps the same order.
        terrainRenderer->PrepareFrame(core::u32(items.Size()), index % 2);
        terrainRenderer->Resolve(context, core::Span<render::DrawItem const>(items), out);
        terrainRenderer->FinishFrame();
        return out.Size();
    }

    // The mesh side has no extraction: its records are built once in the constructor, and each
    // frame only resolves them.
    core::usize MeshFrame(core::Array<render::ResolvedDraw>& out, core::u32 index)
    {
        out.Clear();
        // Works on a copy without the view, since TerrainFrame leaves its own view in the shared
        // context. The result therefore doesn't depend on which benchmark ran first.
        render::RenderRecordContext flat = context;
        flat.view = nullptr;
        meshRenderer->PrepareFrame(kChunks, index % 2);
        meshRenderer->Resolve(flat, core::Span<render::DrawItem const>(meshItems.data(), meshItems.size()), out);
        meshRenderer->FinishFrame();
        return out.Size();
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    std::unique_ptr<foundation::vfs::NativeFileSystem> fileSystem;
    shaders::ShaderSystemHost host;
    materials::MaterialSystem materialSystem;
    std::unique_ptr<materials::PipelineStateCache> pipelines;
    std::unique_ptr<render::MeshRenderer> meshRenderer;
    std::unique_ptr<terrain::TerrainRenderer> terrainRenderer;
    fscene::Scene scene;
    render::ExtractedScene frame;
    render::RenderView view;
    render::ViewCamera camera;
    render::RenderRecordContext context;
    core::Array<render::DrawItem> items;
    core::RefPtr<foundation::heightfield::Heightfield> field;
    core::RefPtr<foundation::terrain::TerrainResource> asset;
    terrain::TerrainComponentManager* manager = nullptr;
    core::RefPtr<geometry::StaticMesh> chunkMesh;
    core::RefPtr<materials::Material> material;
    std::vector<render::MeshRenderData> meshRecords;
    std::vector<render::DrawItem> meshItems;
    bool ready = false;
};

// Built on the first call and shared by both benchmarks, so the large height field is filled only
// once.
Setup& Shared()
{
    static Setup setup;
    return setup;
}

void TerrainFrame_Quoravel(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("the renderers could not be set up");
        return;
    }
    core::Array<render::ResolvedDraw> out;
    core::u32 index = 0;
    // Textures, chunks, pipelines and bind groups are made before the timing starts.
    setup.TerrainFrame(out, index++);
    // With the call above, this warms up both frame indices, 0 and 1. Its result also shows that
    // the terrain draws something, so an empty frame is not measured.
    if (setup.TerrainFrame(out, index++) == 0)
    {
        state.SkipWithError("the terrain drew no chunk");
        return;
    }
    core::usize drawn = 0;
    for (auto _ : state)
    {
        drawn = setup.TerrainFrame(out, index++);
        benchmark::DoNotOptimize(out.Data());
    }
    state.counters["chunks drawn"] = double(drawn);
    // Counts all 4096 chunks, drawn or not, so the rates of the two benchmarks have the same base.
    // The counter above tells how many draws the last frame really produced.
    state.SetItemsProcessed(state.iterations() * kChunks);
}

void TerrainFrame_MeshRenderer(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("the renderers could not be set up");
        return;
    }
    core::Array<render::ResolvedDraw> out;
    core::u32 index = 0;
    // Two untimed frames, one for each frame index, as on the terrain side.
    setup.MeshFrame(out, index++);
    setup.MeshFrame(out, index++);
    for (auto _ : state)
    {
        setup.MeshFrame(out, index++);
        benchmark::DoNotOptimize(out.Data());
    }
    // `out` still holds the last frame's draws, because MeshFrame clears it at its start and not
    // at its end.
    state.counters["draws"] = double(out.Size());
    state.SetItemsProcessed(state.iterations() * kChunks);
}

BENCHMARK(TerrainFrame_Quoravel)->Name("TerrainFrame/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainFrame_MeshRenderer)->Name("TerrainFrame/MeshRenderer")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, quoravel::bench::PeerRatioOptions{5, true});
}
