// One frame of the frame composer over the null device: four views of a
// scene of 10,000 mesh records into one target, composed (hooks, history,
// targets, depth prepass, forward and transparent passes, execution), beside
// the floor of the same views bound, culled and sorted and the same passes
// declared and executed by hand. The renderer resolves nothing, so both
// sides measure the frame's bookkeeping, not drawing.
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "PeerRatio.h"

#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using render::u32;

constexpr u32 kWidth = 320;
constexpr u32 kHeight = 180;
constexpr u32 kViews = 4;
// The constructor lays these records out as a 100 x 100 grid, so a different count changes the
// grid's rows and how many of them the camera sees.
constexpr u32 kItems = 10'000;

// Reports no categories and appends nothing to the resolved draws, so the passes of both sides run
// without recording a mesh draw.
class NothingRenderer final : public render::Renderer
{
public:
    core::Span<render::u16 const> SupportedCategories() const override { return {}; }
    void Resolve(render::RenderRecordContext const&, core::Span<render::DrawItem const>,
                 core::Array<render::ResolvedDraw>&) override
    {
    }
};

// Holds the device, the scene and the objects of both sides, so the composed and the hand-written
// frame read the same records, camera, settings and target.
struct Setup
{
    Setup()
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
        // The registry is given the address of a member. That member is declared before the
        // registry, so it is destroyed after it.
        registry.Register(&renderer);
        // The 2 here, in the forward pass and in the graph goes with the frame index, which
        // Compose() keeps at 0 or 1.
        frame = std::make_unique<render::RenderFrame>(core::DefaultAllocator(), *device, registry, 2, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr);
        forward = std::make_unique<render::ForwardPass>(*device, 2);
        graph = std::make_unique<rendergraph::RenderGraph>(core::DefaultAllocator(), device,
                                                           rendergraph::RenderGraphConfig{2});
        for (u32 i = 0; i < kItems; ++i)
        {
            render::MeshRenderData* record = scene.Add<render::MeshRenderData>();
            // Every fifth record is transparent: 2,000 transparent and 8,000 opaque.
            record->category = i % 5 == 0 ? render::kCategoryTransparent : render::kCategoryOpaque;
            // The remainder gives the column and the integer quotient the row, both shifted to run
            // from -50 to 49. Record 1234 lands at x = 34 - 50 = -16 and y = 12 - 50 = -38.
            record->boundsCenter = {render::f32(i % 100) - 50.0f, render::f32(i / 100) - 50.0f, 0.0f};
            record->boundsRadius = 0.5f;
        }
        // The 60 x 60 box spans -30 to 30 on both axes. With a radius of 0.5, only centres from
        // -30 to 30 touch it, 61 x 61 = 3,721 of the 10,000 records, so culling has real work to
        // do.
        camera.projection = core::Float4x4::OrthographicRH(60, 60, 0.1f, 100);
        camera.view = core::Float4x4::LookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::RGBA8Unorm;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.usage = rhi::TextureUsage::RenderTarget;
        device->CreateTexture(desc, texture);
        device->CreateTextureView(texture, rhi::TextureViewDesc{}, target);
        settings.targetTexture = texture;
        device->CreateCommandPool(rhi::QueueType::Graphics, pool);
        // Used by ByHand() alone. Its passes are declared view by view but executed together
        // afterwards, so each view needs an object of its own that keeps its draw list until then.
        for (u32 v = 0; v < kViews; ++v)
            views.emplace_back(std::make_unique<render::RenderView>(core::DefaultAllocator()));
    }

    ~Setup()
    {
        // The three resets must come before the device is destroyed. Left to the members' own
        // destructors they would run after this body, when the device is already gone.
        device->WaitIdle();
        frame.reset();
        graph.reset();
        forward.reset();
        device->DestroyCommandPool(pool);
        device->DestroyTextureView(target);
        device->DestroyTexture(texture);
        device->Destroy();
        backend->Destroy();
    }

    // Wraps either side in the same encoder creation, finish and pool reset, so that cost is equal
    // in both timings. Nothing is submitted to a queue.
    template <class Body>
    void Frame(Body&& body)
    {
        rhi::CommandEncoder* encoder = nullptr;
        pool->CreateEncoder(encoder);
        body(*encoder);
        encoder->Finish();
        pool->DestroyEncoder(encoder);
        pool->Reset();
    }

    // Adds the same scene, camera and target four times between Begin() and End(). The frame index
    // must be 0 or 1.
    void Composed(rhi::CommandEncoder& encoder, u32 frameIndex)
    {
        frame->Begin(encoder, frameIndex);
        for (u32 v = 0; v < kViews; ++v)
            frame->AddView(scene, camera, settings, target, rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight, nullptr,
                           nullptr, nullptr);
        frame->End();
    }

    // The same views and passes without the composer.
    void ByHand(rhi::CommandEncoder& encoder, u32 frameIndex)
    {
        using rendergraph::RGTextureDesc;
        graph->BeginFrame(int(frameIndex));
        graph->SetOutputSize(kWidth, kHeight);
        // Imported once, ahead of the loop, because all four views write to the one target.
        rendergraph::RGHandle const color =
            graph->ImportTarget(u8"forward.color", texture, target, settings.finalState, settings.initialState);
        for (u32 v = 0; v < kViews; ++v)
        {
            render::RenderView& view = *views[v];
            view.Bind(scene, camera, settings, target, rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight);
            // The scratch array serves the views in turn and lives in the setup, so it is not
            // built anew for each frame.
            view.BuildDrawList(scratch, true);
            // Called five times per view, which makes 20 full-size transient textures declared per
            // frame.
            auto make = [&](char8_t const* name, rhi::TextureFormat format)
            { return graph->CreateTransient(name, RGTextureDesc(format, kWidth, kHeight)); };
            rendergraph::RGHandle const depth = make(u8"forward.depth", forward->DepthFormat());
            rendergraph::RGHandle const normal = make(u8"forward.normal", rhi::TextureFormat::RG16Float);
            rendergraph::RGHandle const velocity = make(u8"forward.velocity", rhi::TextureFormat::RG16Float);
            rendergraph::RGHandle const material = make(u8"forward.material", rhi::TextureFormat::RG8Unorm);
            rendergraph::RGHandle const albedo = make(u8"forward.albedo", rhi::TextureFormat::RGBA8Unorm);
            // The pass has an empty body; NeverCull() keeps it in the graph, so its bookkeeping is
            // still counted.
            rendergraph::PassBuilder(*graph->AddPass(u8"depth.prepass", rendergraph::RGPassType::Render))
                .SetDepthTarget(depth, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.0f)
                .NeverCull()
                .SetExecute([](rhi::RenderPassEncoder&) {});
            core::Float4x4 const vp = view.Camera().ViewProjection();
            // v == 0 is true for the first view only, as the later ones add to the same colour
            // handle.
            forward->DeclarePass(view, registry, *graph, frameIndex, v, color, depth, v == 0,
                                 rhi::TextureFormat::RGBA8Unorm, normal, velocity, material, albedo, vp, {}, {}, {}, {},
                                 {}, rhi::LoadOp::Load, {}, {}, false, 0, 0);
            forward->DeclareTransparent(view, registry, *graph, frameIndex, v, color, depth,
                                        rhi::TextureFormat::RGBA8Unorm, vp, vp, {}, {}, {}, {}, {}, 0, 0);
        }
        // Runs once, after every view has declared its passes, and must precede EndFrame().
        graph->Execute(&encoder);
        graph->EndFrame();
    }

    // These five are raw pointers that the destructor releases by hand, children before the device
    // and the device before the backend.
    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* target = nullptr;
    NothingRenderer renderer;
    render::RendererRegistry registry;
    std::unique_ptr<render::RenderFrame> frame;
    std::unique_ptr<render::ForwardPass> forward;
    std::unique_ptr<rendergraph::RenderGraph> graph;
    std::vector<std::unique_ptr<render::RenderView>> views;
    core::Array<render::DrawItem> scratch;
    render::ExtractedScene scene{core::DefaultAllocator()};
    render::ViewCamera camera;
    render::ViewSettings settings;
};

// Built on the first call and then shared by both instantiations of Compose(), so whichever runs
// first pays for the setup outside its timed loop.
Setup& Shared()
{
    static Setup setup;
    return setup;
}

// The side is chosen at compile time, so the timed loop carries no branch between the two.
template <bool kComposed>
void Compose(benchmark::State& state)
{
    Setup& setup = Shared();
    u32 frameIndex = 0;
    auto one = [&]
    {
        setup.Frame(
            [&](rhi::CommandEncoder& encoder)
            {
                if constexpr (kComposed)
                    setup.Composed(encoder, frameIndex & 1);
                else
                    setup.ByHand(encoder, frameIndex & 1);
            });
        ++frameIndex;
    };
    // Eight untimed frames visit each of the two frame indices four times, which moves first-use
    // allocations out of the timing.
    for (u32 warm = 0; warm < 8; ++warm)
        one();
    for (auto _ : state)
        one();
    // Counts records offered, not records that survive culling: 4 x 10,000 = 40,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kViews * kItems);
}

} // namespace

BENCHMARK(Compose<true>)->Name("ComposeFrame/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(Compose<false>)->Name("ComposeFrame/floor")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
