// The forward pass's bundle recording on lavapipe with validation: one bundle
// on the calling thread below 256 draws, and one per job slot from 256 on,
// each from its own worker pool.
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Passes/ForwardPass.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"

namespace foundation::render::testing
{
namespace
{

// Resolves every run into `count` draws that record nothing (no pipeline).
class DrawMaker final : public Renderer
{
public:
    Span<u16 const> SupportedCategories() const override { return {}; }
    void Resolve(RenderRecordContext const&, Span<DrawItem const>, core::Array<ResolvedDraw>& out) override
    {
        for (u32 i = 0; i < count; ++i)
            out.PushBack(ResolvedDraw{});
    }
    u32 count = 0;
};

TEST_F(MeshRendererTest, ForwardBundlesSplitOverTheJobSlotsFrom256Draws)
{
    ExtractedScene opaque(core::DefaultAllocator());
    MeshRenderData* record = opaque.Add<MeshRenderData>();
    record->boundsRadius = 1.0f;
    RenderView view(core::DefaultAllocator());
    core::Array<DrawItem> scratch;
    ViewCamera camera;
    view.Bind(opaque, camera, ViewSettings{}, nullptr, rhi::TextureFormat::RGBA8Unorm, 64, 64);
    view.BuildDrawList(scratch, false);
    DrawMaker maker;
    RendererRegistry registry;
    registry.Register(&maker);

    struct Case
    {
        u32 workers;
        u32 draws;
        u64 bundles;
    };
    for (Case const c : {Case{7, 255, 1}, Case{7, 256, 8}, Case{2, 1000, 3}})
    {
        SCOPED_TRACE(c.draws);
        core::InitGlobalJobSystem(c.workers);
        ForwardPass pass(*device, 2);
        maker.count = c.draws;
        pass.BeginFrame(0);
        core::Array<rhi::RenderBundle*> bundles;
        Submit([&](rhi::CommandEncoder& encoder) {
            pass.ResolveAndEmit(view, registry, encoder, 0, 0, rhi::TextureFormat::RGBA8Unorm, Float4x4::Identity(),
                                Float4x4::Identity(), {}, {}, PassAffinity::Forward, {}, {}, {}, bundles, nullptr,
                                false, 0, 0);
        });
        EXPECT_EQ(bundles.Size(), c.bundles);
        EXPECT_EQ(pass.Resolved().Size(), c.draws);
        device->WaitIdle();
        pass.ReleaseWorkerPools();
        core::ShutdownGlobalJobSystem();
    }
}

} // namespace
} // namespace foundation::render::testing
