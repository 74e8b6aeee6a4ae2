// Pipelines made side by side at Initialize against the same renderer made
// one after another: the same picture, byte for byte, and on a failure the
// same pipelines left.
#include "Foundation/Core/Threading/JobSystem.h"
#include "Support/ForwardingDevice.h"
#include "VgGpuFixture.h"

#include <cmath>
#include <mutex>
#include <set>

namespace foundation::vg::renderer::testing
{
namespace
{

// Uses every pipeline Initialize makes: plain, gradients, a stencilled star,
// a clip, a half-opaque multiplied layer with a blur, a box with a shadow.
void Scene(VGContext& c)
{
    // This fill goes first because the star's empty centre is later expected to show its colour.
    c.FillRect({0, 0, 256, 256}, Color{0.2f, 0.2f, 0.25f, 1});
    VGRadialGradientFill radial({64, 64}, 50);
    radial.AddStop(0, Color{1, 0.2f, 0, 1});
    radial.AddStop(1, Color{0, 0.3f, 1, 1});
    PathBuilder circle;
    ShapeBuilder::BuildCircle({64, 64}, 50, circle);
    c.FillPath(circle.ToPath(), radial, FillRule::NonZero, false);
    VGConicGradientFill conic({192, 64}, 0.5f);
    conic.AddStop(0, Color{0, 1, 0, 1});
    conic.AddStop(1, Color{1, 0, 1, 1});
    PathBuilder other;
    ShapeBuilder::BuildCircle({192, 64}, 50, other);
    c.FillPath(other.ToPath(), conic, FillRule::NonZero, false);
    PathBuilder star;
    for (int i = 0; i < 5; ++i)
    {
        // Each step turns by 4 pi / 5, or 144 degrees, so the outline joins every second corner of
        // a pentagon and crosses itself. The centre is wound twice, which even-odd leaves
        // unfilled. The first corner is the top one, at (64, 144).
        f32 const angle = -1.5707963f + f32(i) * 2.0f * 2.0f * 3.14159265f / 5.0f;
        Float2 const point{64 + 48 * std::cos(angle), 192 + 48 * std::sin(angle)};
        if (i == 0)
            star.MoveTo(point);
        else
            star.LineTo(point);
    }
    star.Close();
    c.FillPath(star.ToPath(), Color{1, 1, 1, 1}, FillRule::EvenOdd, false);
    PathBuilder clip;
    ShapeBuilder::BuildCircle({192, 192}, 40, clip);
    // The clip is pushed before the layer and popped after it, so the two nest and the layer is
    // composited while the clip still applies.
    c.PushClipPath(clip.ToPath());
    c.PushLayer(0.5f, VGBlendMode::Multiply, 2.0f);
    c.FillRect({140, 140, 100, 100}, Color{1, 1, 0, 1});
    c.PopLayer();
    c.PopClipPath();
    c.FillBoxShadow({112, 112, 40, 30}, CornerRadii{6, 6, 6, 6}, 6, Color{0, 0, 0, 0.6f}, false);
    c.DrawBox({108, 108, 40, 30}, CornerRadii{6, 6, 6, 6}, Color{0.9f, 0.9f, 0.8f, 1}, BorderWidths{2, 2, 2, 2},
              BorderColors{Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1}, Color{1, 1, 0, 1}});
    // Drawn last so that there is already a picture beneath it to blur.
    c.DrawBackdropBlur({100, 220, 56, 30}, CornerRadii{}, 3);
}

// Turns the side-by-side creation on over a job system of its own for one scope.
struct ParallelCreation
{
    // With false the object does nothing at all, which lets a loop run both modes through the same
    // scope.
    explicit ParallelCreation(bool on) : m_on(on)
    {
        if (!m_on)
            return;
        // This has to be asked before the job system is started, since afterwards the answer would
        // be yes in either case.
        m_ownJobs = !core::HasGlobalJobSystem();
        core::InitGlobalJobSystem(4);
        VGRenderer::SetParallelPipelineCreation(true);
    }
    ~ParallelCreation()
    {
        if (!m_on)
            return;
        // The switch goes off before the job system is shut down, so side-by-side creation is not
        // left on without workers. A job system that existed earlier stays up.
        VGRenderer::SetParallelPipelineCreation(false);
        if (m_ownJobs)
            core::ShutdownGlobalJobSystem();
    }
    bool m_on;
    bool m_ownJobs = false;
};

TEST_F(VgGpuTest, PipelinesMadeSideBySideDrawTheSamePictureAsMadeInTurn)
{
    MakeRenderer(true);
    VGContext context;
    Configure(context);
    Frame(context, Scene, "pipelines-in-turn");
    // A copy is needed because the second Frame call puts its own picture into pixels.
    std::vector<u8> const inTurn = pixels;
    // The star's even-odd centre shows the background, its points are white.
    EXPECT_EQ(At(64, 192).r, ToByte(0.2f));
    EXPECT_EQ(At(64, 150).r, 255);
    // The radial gradient's first stop at its centre, the box's fill, and
    // two layers: the multiplied one and the backdrop blur's.
    ExpectNear(At(64, 64), {255, ToByte(0.2f), 0, 255}, 3, "radial centre");
    ExpectNear(At(128, 123), {ToByte(0.9f), ToByte(0.9f), ToByte(0.8f), 255}, 2, "box fill");
    EXPECT_EQ(renderer.LastLayerStats().layers, 2u);

    renderer.Dispose();
    {
        // The scope covers only Initialize. Drawing happens after the switch is off again, so the
        // two pictures differ only in how the pipelines were made.
        ParallelCreation const parallel(true);
        ASSERT_NE(core::GlobalJobs(), nullptr);
        gui::VgShaderSet const& s = Shaders();
        ASSERT_EQ(renderer.Initialize(*device, *s.vertex, *s.pixel, rhi::TextureFormat::BGRA8UnormSrgb, 1,
                                      s.distanceField, s.gradRadial, s.gradConic, targets.ConfigFor(VGBlendSpace::Linear),
                                      s.shadow, s.boxVertex, s.boxPixel, s.layer, s.blurVertex, s.blurPixel),
                  0);
    }
    // The star and the clip depend on stencil fills, so this is settled before the pictures are
    // compared.
    ASSERT_TRUE(renderer.StencilFillsSupported());
    VGContext again;
    Configure(again);
    Frame(again, Scene, "pipelines-side-by-side");
    // The sizes must match before the loop, which uses one index for both buffers.
    ASSERT_EQ(pixels.size(), inTurn.size());
    // Counting the differing bytes gives one number on failure instead of a message for each byte.
    usize differing = 0;
    for (usize i = 0; i < pixels.size(); ++i)
        differing += pixels[i] != inTurn[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// Refuses pipelines whose fragment stage is one module; keeps the live ones.
class RefusingDevice final : public foundation::testing::ForwardingDevice
{
public:
    using ForwardingDevice::ForwardingDevice;
    // The wrapped device belongs to the fixture and is used again by the next case, so it must
    // outlive this wrapper.
    void Destroy() override {}
    int WaitIdle() override { return m_inner->WaitIdle(); }

    core::ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override
    {
        // Pipelines without a fragment stage are passed on. The refusal returns before the lock,
        // as it only reads refused, which is set before Initialize and not changed during it.
        if (desc.fragment.HasValue() && desc.fragment->fragmentModule == refused)
        {
            out = nullptr;
            return core::ErrorCode::NotSupported;
        }
        // The inner call runs outside the lock so that creations can really overlap; only the set,
        // which several job threads may change, is guarded.
        core::ErrorCode const result = m_inner->CreateRenderPipeline(desc, out);
        std::lock_guard<std::mutex> lock(m_lock);
        if (result == core::ErrorCode::Ok)
            live.insert(out);
        return result;
    }
    void DestroyRenderPipeline(rhi::RenderPipeline*& pipeline) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The pointer is erased before the pipeline is destroyed. Once it is freed, another
            // thread could receive the same address for a new pipeline, and a late erase would
            // remove that one.
            live.erase(pipeline);
        }
        m_inner->DestroyRenderPipeline(pipeline);
    }

    rhi::ShaderModule const* refused = nullptr;
    // The test reads this without the lock, which works because it does so only after Initialize
    // or Dispose has returned.
    std::set<rhi::RenderPipeline*> live;

private:
    std::mutex m_lock;
};

TEST_F(VgGpuTest, AFailedPipelineLeavesWhatTheInTurnOrderLeaves)
{
    targets.Configure(*device, 4);
    ASSERT_TRUE(targets.IsValid());
    gui::VgShaderSet const& s = Shaders();
    // The conic pipeline comes fourth: three are made before it in turn.
    struct Case
    {
        rhi::ShaderModule const* refused;
        usize liveInTurn;
        bool stencilFills;
    };
    // Each count is the number of pipelines made before the refused one. Side by side, later ones
    // may already exist when the refusal is noticed, and they must be gone again for the counts to
    // agree.
    Case const cases[] = {{s.pixel, 0, false}, {s.gradConic, 3, false}, {s.blurPixel, 7, false}};
    for (Case const& c : cases)
    {
        usize liveCounts[2] = {};
        for (bool const side : {false, true})
        {
            // Declared before the renderer so that it is destroyed after it, since the renderer
            // releases its pipelines through this device.
            RefusingDevice refusing(device);
            refusing.refused = c.refused;
            VGRenderer made;
            {
                ParallelCreation const parallel(side);
                EXPECT_EQ(made.Initialize(refusing, *s.vertex, *s.pixel, rhi::TextureFormat::BGRA8UnormSrgb, 1,
                                          s.distanceField, s.gradRadial, s.gradConic,
                                          targets.ConfigFor(VGBlendSpace::Linear), s.shadow, s.boxVertex, s.boxPixel,
                                          s.layer, s.blurVertex, s.blurPixel),
                          1);
            }
            EXPECT_FALSE(made.IsInitialized());
            EXPECT_EQ(made.StencilFillsSupported(), c.stencilFills);
            // The count is taken before Dispose: a failed Initialize still holds the pipelines
            // made so far, and Dispose must then release every one.
            liveCounts[side ? 1 : 0] = refusing.live.size();
            made.Dispose();
            EXPECT_TRUE(refusing.live.empty());
        }
        // Both modes are held to the table and not merely to each other, so the same wrong count
        // in both would still fail.
        EXPECT_EQ(liveCounts[0], c.liveInTurn);
        EXPECT_EQ(liveCounts[1], c.liveInTurn);
    }
}

} // namespace
} // namespace foundation::vg::renderer::testing
