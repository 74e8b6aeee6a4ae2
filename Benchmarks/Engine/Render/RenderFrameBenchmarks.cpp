// One frame of the render subsystem (BeginRendering, one RenderScene into a
// 320 x 180 target, EndRendering) over 10,000 mesh components, each a lit
// cube, seen by a camera above the grid on the machine's Vulkan device,
// beside the floor: the same scene's extraction (the extraction calls
// RenderScene makes, into a kept extracted scene) and the view's draw list
// built from it (culled and sorted) alone. CPU time per component, the median
// of five repetitions in optimised builds; the recorded commands are
// submitted and waited for outside the timing. Each floor iteration follows
// an untimed frame too, so both sides start from the same cache state.

#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/Extract.h"
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderContext.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <cstring>
#include <memory>

namespace
{

using namespace foundation;
using engine::render::MeshComponent;
using engine::render::MeshComponentManager;

constexpr std::size_t kComponents = 10000;
constexpr std::size_t kRow = 100;
constexpr float kSpacing = 1.5f;
constexpr core::u32 kWidth = 320;
constexpr core::u32 kHeight = 180;

// A unit cube: 24 vertices with outward normals, 36 indices, one sub-mesh.
core::RefPtr<geometry::StaticMesh> MakeCube()
{
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    struct Face
    {
        core::Float3 normal;
        core::Float3 u;
        core::Float3 v;
    };
    // In each row u cross v equals the normal, for example (0, 0, -1) x (0, 1, 0) = (1, 0, 0). The
    // index order below relies on this to wind both triangles of a face counter-clockwise as seen
    // from outside, so an edited row has to keep it.
    Face const faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    mesh->indices.Resize(36);
    for (Face const& face : faces)
    {
        // Read before the face's four vertices are pushed, so it is the index of the face's first
        // corner: 0, 4, 8 and so on up to 20. Faces share no vertices because each needs its own
        // normal.
        core::u32 const base = core::u32(mesh->vertices.Size());
        for (int corner = 0; corner < 4; ++corner)
        {
            // The corners go round the face: (-u, -v), (+u, -v), (+u, +v), (-u, +v). The two
            // triangles 0-1-2 and 0-2-3 cover the square only in this order.
            float const su = (corner == 1 || corner == 2) ? 0.5f : -0.5f;
            float const sv = corner >= 2 ? 0.5f : -0.5f;
            geometry::StaticMeshVertex vertex;
            // Half the normal moves the corner out to the face, and su and sv move it within the
            // face. Corner 2 of the first face is (0.5, 0, 0) + (0, 0, -0.5) + (0, 0.5, 0) = (0.5,
            // 0.5, -0.5), with uv (1, 1).
            vertex.position = {face.normal.x * 0.5f + face.u.x * su + face.v.x * sv,
                               face.normal.y * 0.5f + face.u.y * su + face.v.y * sv,
                               face.normal.z * 0.5f + face.u.z * su + face.v.z * sv};
            vertex.normal = face.normal;
            vertex.uv = {su + 0.5f, sv + 0.5f};
            vertex.tangent = {0.0f, 0.0f, 0.0f, 1.0f};
            mesh->vertices.PushBack(vertex);
        }
        mesh->indices.AddTriangle(base, base + 1, base + 2);
        mesh->indices.AddTriangle(base, base + 2, base + 3);
    }
    mesh->subMeshes.PushBack(geometry::SubMesh{0, 36, 0, 0});
    mesh->CalculateBounds();
    return mesh;
}

// Everything both benchmarks draw with, built once by the constructor. An early return there
// leaves `ready` false and the later handles null, so the benchmarks test `ready` before use and
// the destructor tests each raw handle before it releases it.
struct Bench
{
    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    std::unique_ptr<vfs::NativeFileSystem> files;
    std::unique_ptr<engine::render::RenderSubsystem> render;
    std::unique_ptr<scene::Scene> world;
    core::RefPtr<geometry::StaticMesh> mesh;
    core::RefPtr<materials::Material> material;
    rhi::Texture* target = nullptr;
    rhi::TextureView* targetView = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Fence* fence = nullptr;
    // The last value submitted to `fence`. It starts at the value the fence is created with and
    // goes up by one per drawn frame, so a frame's wait can't be met by the signal of an earlier
    // frame.
    core::u64 fenceValue = 0;
    bool ready = false;

    Bench()
    {
        if (rhi::vk::CreateBackend({}, backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
            return;
        core::Span<rhi::Adapter* const> adapters = backend->EnumerateAdapters();
        if (adapters.Size() == 0 || adapters[0]->CreateDevice(rhi::DeviceDesc{}, device) != core::ErrorCode::Ok)
            return;
        // The macro is a string literal, so the array holds its terminator too; strlen leaves that
        // out of the view passed on.
        char const root[] = QUORAVEL_DATA_ROOT;
        files = std::make_unique<vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(root), std::strlen(root)), core::DefaultAllocator());
        // The 2 matches the `frame % 2` that DrawFrame passes to BeginRendering. Change both
        // together.
        render = std::make_unique<engine::render::RenderSubsystem>(core::DefaultAllocator(), *device, 2, *files);
        render->OnInit();
        if (!render->IsReady())
            return;

        world = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"frame");
        engine::render::AddRenderSceneManagers(*world);
        mesh = MakeCube();
        material = materials::CreatePhong(u8"bench.cube", {0.3f, 0.6f, 0.9f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, 16.0f,
                                          u8"phong");
        MeshComponentManager& meshes = *world->GetSystem<MeshComponentManager>();
        // One material list serves all the cubes, and they share one mesh as well, so the
        // components differ only in their entity and position.
        core::Array<core::RefPtr<materials::Material>> slots;
        slots.PushBack(material);
        // A grid in the x-y plane, every cube inside the view of a camera
        // above its middle looking down -z.
        for (std::size_t i = 0; i < kComponents; ++i)
        {
            scene::EntityHandle const entity = world->CreateEntity(u8"m");
            // The remainder picks the column and the quotient the row: i = 250 is column 50 of row
            // 2, at (75, 3, 0).
            world->SetLocalPosition(entity, {float(i % kRow) * kSpacing, float(i / kRow) * kSpacing, 0});
            MeshComponent& component = meshes.Add(entity);
            component.mesh.SetDirect(mesh);
            component.SetMaterials(slots);
        }
        // Half of 99 * 1.5, which is 74.25, the centre of the grid on both axes. From z = 150 the
        // cubes' near faces are 149.5 away and the grid reaches 74.75 to each side, so the camera
        // has to see about 26.6 degrees to each side of its axis for nothing to be culled.
        float const middle = float(kRow - 1) * kSpacing * 0.5f;
        scene::EntityHandle const eye = world->CreateEntity(u8"camera");
        world->SetLocalPosition(eye, {middle, middle, 150.0f});
        world->GetSystem<engine::render::CameraComponentManager>()->Add(eye);
        // Runs after the last position is set, so the world transforms cover the camera as well as
        // the cubes. Neither benchmark moves an entity later, so once is enough.
        world->UpdateTransforms();

        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight, 1,
                                                               u8"bench.target");
        // The chain stops at the first failure, which leaves the handles after it null. The view
        // is made from the texture, so the texture has to come first.
        if (device->CreateTexture(desc, target) != core::ErrorCode::Ok ||
            device->CreateTextureView(target, rhi::TextureViewDesc{}, targetView) != core::ErrorCode::Ok ||
            device->CreateCommandPool(rhi::QueueType::Graphics, pool) != core::ErrorCode::Ok ||
            device->CreateFence(0, fence) != core::ErrorCode::Ok)
            return;
        ready = true;
    }

    // Teardown runs against the order of creation. The device goes idle first so that nothing
    // being released is still in use, the subsystem shuts down and goes while its device and file
    // system still exist, the view goes before its texture, and the device goes before the
    // backend.
    ~Bench()
    {
        if (device != nullptr)
            device->WaitIdle();
        if (render)
            render->OnShutdown();
        render.reset();
        if (device != nullptr)
        {
            if (targetView != nullptr)
                device->DestroyTextureView(targetView);
            if (target != nullptr)
                device->DestroyTexture(target);
            if (fence != nullptr)
                device->DestroyFence(fence);
            if (pool != nullptr)
                device->DestroyCommandPool(pool);
            device->Destroy();
        }
        if (backend != nullptr)
            backend->Destroy();
    }
};

// The static is built on the first call, so the device and the scene are set up once, for
// whichever benchmark runs first, and not at all when a filter selects neither.
Bench& Shared()
{
    static Bench bench;
    return bench;
}

void PerComponent(benchmark::State& state)
{
    // The two flags multiply the count by the iterations, divide by the measured time and invert
    // the result, which gives the time per component: a 5 ms frame reads as 500 ns.
    state.counters["per_component"] = benchmark::Counter(
        double(kComponents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One frame of the subsystem into the target, the recording timed only when
// `timed`; the submission and the wait for it never are. Called while timed.
void DrawFrame(Bench& bench, benchmark::State& state, core::u32 frame, bool timed)
{
    render::TargetState targetState;
    targetState.texture = bench.target;
    // Undefined lets the old contents be dropped, so each frame starts alike although the one
    // before left the target in ShaderRead.
    targetState.initialState = rhi::ResourceState::Undefined;
    targetState.finalState = rhi::ResourceState::ShaderRead;
    // The clock is running on entry. A timed call resumes it just for the recording, an untimed
    // call leaves it paused until the end, and the last line resumes it for both, so pauses and
    // resumes stay paired on either path.
    state.PauseTiming();
    rhi::CommandEncoder* encoder = nullptr;
    bench.pool->CreateEncoder(encoder);
    if (timed)
        state.ResumeTiming();

    // Alternates between two frame indices: frames 0, 1, 2 and 3 use 0, 1, 0 and 1.
    bench.render->BeginRendering(*encoder, frame % 2);
    bench.render->RenderScene(*bench.world, bench.targetView, rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight,
                              render::ViewportRect{}, nullptr, targetState, nullptr, nullptr, nullptr,
                              render::SceneSize{0, 0});
    bench.render->EndRendering();

    if (timed)
        state.PauseTiming();
    rhi::CommandBuffer* commands = encoder->Finish();
    // The increment comes before the submit, so the wait below reads the very value this
    // submission signals. The encoder and the pool may be recycled only after that wait, since the
    // device reads the commands until then.
    bench.device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, bench.fence, ++bench.fenceValue);
    bench.fence->Wait(bench.fenceValue, 30'000'000'000ull);
    bench.pool->DestroyEncoder(encoder);
    bench.pool->Reset();
    state.ResumeTiming();
}

void SubsystemFrame(benchmark::State& state)
{
    Bench& bench = Shared();
    if (!bench.ready)
    {
        state.SkipWithError("no Vulkan device with the engine's shaders");
        return;
    }
    core::u32 frame = 0;
    for (auto _ : state)
        DrawFrame(bench, state, frame++, true);
    // Reads what the last iteration left behind. DrawFrame calls RenderScene once, so one view is
    // expected. The checks follow the loop and so add nothing to the measured time.
    if (bench.render->FrameViews().Size() != 1 || bench.render->FrameViews()[0].scene->Size() != kComponents)
        state.SkipWithError("the frame did not extract every component");
    core::u32 culled = 0;
    core::u32 total = 0;
    bench.render->ViewCullStats(culled, total);
    // A culled cube would make the frame cheaper and the time per component too low, so the run is
    // reported as an error instead.
    if (culled != 0 || total != kComponents)
        state.SkipWithError("not every cube was in view");
    PerComponent(state);
}

void ExtractOnly(benchmark::State& state)
{
    Bench& bench = Shared();
    if (!bench.ready)
    {
        state.SkipWithError("no Vulkan device with the engine's shaders");
        return;
    }
    // These objects live outside the loop, so the timing covers refilling them but not
    // constructing them.
    render::ExtractedScene extracted(core::DefaultAllocator());
    render::RenderContext context(core::DefaultAllocator());
    render::RenderView view(core::DefaultAllocator());
    render::ViewSettings const settings;
    core::Array<render::DrawItem> scratch;
    scene::Scene& world = *bench.world;
    core::u32 frame = 0;
    for (auto _ : state)
    {
        // The caches as the frame side meets them: after a frame drawn by
        // the device's threads.
        DrawFrame(bench, state, frame++, false);
        // The measured part begins here, because DrawFrame resumes the clock just before it
        // returns.
        render::ViewCamera camera;
        // Both sides are converted before dividing: 320 / 180 is 1.78, where integer division
        // would give 1.
        engine::render::ExtractPrimaryCamera(world, camera, nullptr, float(kWidth) / float(kHeight));
        // Without this reset the records of successive iterations would pile up, and the size
        // check after the loop would fail from the second one on.
        extracted.Reset();
        context.BeginFrame(1);
        engine::render::ExtractSceneInto(world, extracted, context);
        // Needs the camera extracted above, and is set before the remaining extraction calls run.
        extracted.SetViewOrigin(camera.position);
        // The scene is given mesh and camera components only, so the instanced mesh, decal, light
        // and probe calls measure the cost of finding nothing.
        engine::render::ExtractInstancedMeshesInto(world, extracted);
        engine::render::ExtractDecalsInto(world, extracted);
        engine::render::ExtractLightsInto(world, extracted);
        engine::render::ExtractReflectionProbesInto(world, extracted);
        engine::render::ExtractEnvironmentInto(world, extracted);
        view.Bind(extracted, camera, settings, bench.targetView, rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight);
        view.BuildDrawList(scratch, true);
        benchmark::DoNotOptimize(view.DrawList().Data());
    }
    // Both counts have to match: the first shows that extraction missed no cube, the second that
    // culling dropped none. Otherwise the floor would do less work than the frame it is compared
    // with.
    if (extracted.Size() != kComponents || view.DrawList().Size() != kComponents)
        state.SkipWithError("not every component was extracted and in view");
    PerComponent(state);
}

} // namespace

// Lavapipe draws each frame on the processor while the timing is paused, for
// both sides; a fixed count of frames per repetition keeps the run short.
BENCHMARK(SubsystemFrame)->Name("RenderFrame10k/Quoravel")->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(ExtractOnly)->Name("RenderFrame10k/Floor")->Unit(benchmark::kMicrosecond)->Iterations(40);

int main(int argc, char** argv)
{
#ifdef NDEBUG
    // The median of five holds for builds with NDEBUG; other builds run each benchmark once.
    constexpr int kRepetitions = 5;
#else
    constexpr int kRepetitions = 1;
#endif
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = kRepetitions, .threadCpuTime = true});
}
