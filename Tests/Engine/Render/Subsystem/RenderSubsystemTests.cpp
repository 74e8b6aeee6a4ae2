// The render subsystem on lavapipe: set-up and the quality's resolutions,
// a scene's sky, the frame's extraction pool and views, view settings from
// scene post-processing and quality, overlays and the debug lists (also as a
// script draws into them), and the reflection probes each frame assigns.
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/DebugDraw.h"
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/ReflectionProbeComponent.h"
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Texture/Resource/Texture.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/LogCapture.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Support/ValidatedVulkanDevice.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::render
{
namespace
{

namespace frender = foundation::render;
namespace fscene = foundation::scene;
namespace vfs = foundation::vfs;

// One list for the whole process, because the log sink is a plain function with no fixture to
// write into. It outlives a single test, so SetUp clears it before it installs the sink.
std::vector<std::string>& GpuLines()
{
    static std::vector<std::string> lines;
    return lines;
}

bool CaptureGpuLog(void*, bool isError, char const* message)
{
    GpuLines().push_back(std::string(isError ? "E " : "I ") + message);
    return true;
}

// With `withManagers` false the scene has none of the render systems, which is how the view
// settings test reaches the defaults used when a scene brings no post-processing of its own.
std::unique_ptr<fscene::Scene> MakeScene(bool withManagers = true)
{
    auto scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"render");
    if (withManagers)
        AddRenderSceneManagers(*scene);
    return scene;
}

// Records the view each call was given and counts the draws. It issues no GPU commands, so what a
// target holds after an overlay pass comes from how the pass loads the target and not from this
// class.
class TestOverlay final : public frender::IScreenOverlay
{
public:
    explicit TestOverlay(int order) : m_order(order) {}
    int OverlayOrder() const override { return m_order; }
    void PrepareOverlay(rhi::CommandEncoder&, frender::ScreenOverlayView const& view) override { prepared = view; }
    void Render(rhi::RenderPassEncoder&, frender::ScreenOverlayView const& view) override
    {
        rendered = view;
        ++renders;
    }
    frender::ScreenOverlayView prepared;
    frender::ScreenOverlayView rendered;
    int renders = 0;

private:
    int m_order;
};

// Gives each test its own device and a subsystem with two frames in flight. Textures and views
// made by the helpers belong to the fixture until TearDown; readback buffers belong to the test
// that asked for them. A test records its GPU work through Record, which waits for it, so results
// can be read as soon as Record returns.
class RenderSubsystemTest : public ::testing::Test
{
protected:
    // The order matters: the device comes first, then the file system and log captures the
    // subsystem needs while it initialises, then the subsystem, then the pool and fence. A skip or
    // a failed assertion returns early and leaves the later members null, which TearDown has to
    // tolerate.
    void SetUp() override
    {
        std::string reason;
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        // Without the variable the data directory is looked up under the current directory, as
        // "./Data".
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        m_dataRoot = std::string(root != nullptr ? root : ".") + "/Data";
        // The path is a member declared before m_files, so its characters stay valid for as long
        // as the file system exists.
        m_files = std::make_unique<vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(m_dataRoot.data()), m_dataRoot.size()),
            core::DefaultAllocator());
        GpuLines().clear();
        // Must exist before the subsystem does: the set-up test compares the messages OnInit
        // writes, and those are gone if capture starts later.
        log = std::make_unique<foundation::testing::LogCapture>();
        // The sink covers construction and OnInit only. It is taken out again before the first
        // assertion that follows, so an early return cannot leave it installed for the next test.
        rhi::SetLogSink(&CaptureGpuLog, nullptr);
        render = std::make_unique<RenderSubsystem>(core::DefaultAllocator(), *m_gpu.device, 2, *m_files);
        render->OnInit();
        rhi::SetLogSink(nullptr, nullptr);
        ASSERT_TRUE(render->IsReady());
        ASSERT_EQ(m_gpu.device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        // The fence starts at 0 and m_fenceValue does too, so the first submission signals 1, a
        // value the fence has not reached yet.
        ASSERT_EQ(m_gpu.device->CreateFence(0, m_fence), core::ErrorCode::Ok);
    }

    // Takes things down in reverse of their dependencies: the GPU goes idle, the subsystem shuts
    // down and is destroyed while its device is still open, and then the fixture's own objects go.
    // GoogleTest also calls this after a skipped SetUp, hence the test for a null device.
    void TearDown() override
    {
        if (m_gpu.device == nullptr)
            return;
        m_gpu.device->WaitIdle();
        if (render)
            render->OnShutdown();
        render.reset();
        // Views go before textures, since a view refers to the texture it was made from.
        for (rhi::TextureView*& view : m_views)
            m_gpu.device->DestroyTextureView(view);
        for (rhi::Texture*& texture : m_textures)
            m_gpu.device->DestroyTexture(texture);
        if (m_fence != nullptr)
            m_gpu.device->DestroyFence(m_fence);
        if (m_pool != nullptr)
            m_gpu.device->DestroyCommandPool(m_pool);
        m_gpu.Close();
    }

    // A 64 x 64 target; with `twin`, the second view is of the sRGB twin.
    rhi::TextureView* MakeTarget(rhi::TextureFormat format, rhi::TextureView** twinView = nullptr, core::u32 size = 64)
    {
        // `size` is both width and height. The helper leaves the new texture in m_lastTexture,
        // which is how a caller gets hold of it, since only the view is returned.
        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(format, size, size, 1, u8"test.target");
        // The second format has to be declared when the texture is created; Vulkan does not allow
        // a view in a different format on an image that was not made for it.
        if (twinView != nullptr)
            desc.alternateViewFormat = rhi::SrgbUnormTwin(format);
        rhi::Texture* texture = nullptr;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do
        // not compile in a function that returns one.
        EXPECT_EQ(m_gpu.device->CreateTexture(desc, texture), core::ErrorCode::Ok);
        m_textures.push_back(texture);
        rhi::TextureView* view = nullptr;
        EXPECT_EQ(m_gpu.device->CreateTextureView(texture, rhi::TextureViewDesc{}, view), core::ErrorCode::Ok);
        m_views.push_back(view);
        if (twinView != nullptr)
        {
            rhi::TextureViewDesc twin;
            twin.format = rhi::SrgbUnormTwin(format);
            EXPECT_EQ(m_gpu.device->CreateTextureView(texture, twin, *twinView), core::ErrorCode::Ok);
            m_views.push_back(*twinView);
        }
        // View names this texture in its target state whatever view it is passed. Making another
        // target replaces it, so a test that needs an earlier texture keeps its own copy of the
        // pointer.
        m_lastTexture = texture;
        return view;
    }

    // A size x size RGBA8 target that can be copied out, and a buffer that
    // reads back its bytes.
    rhi::TextureView* MakeReadableTarget(core::u32 size, rhi::Texture*& texture, rhi::Buffer*& readback)
    {
        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, size, size, 1, u8"shot");
        // A render target cannot be the source of a copy unless it is created with that usage as
        // well.
        desc.usage = desc.usage | rhi::TextureUsage::CopySrc;
        texture = nullptr;
        EXPECT_EQ(m_gpu.device->CreateTexture(desc, texture), core::ErrorCode::Ok);
        m_textures.push_back(texture);
        rhi::TextureView* target = nullptr;
        EXPECT_EQ(m_gpu.device->CreateTextureView(texture, rhi::TextureViewDesc{}, target), core::ErrorCode::Ok);
        m_views.push_back(target);
        rhi::BufferDesc bufferDesc;
        // Four bytes a pixel with no padding between rows: 64 x 64 gives 16384 bytes. The copies
        // that fill the buffer must therefore use size * 4 as their bytes per row. Widening first
        // keeps the product in 64 bits.
        bufferDesc.size = core::u64(size) * size * 4;
        bufferDesc.usage = rhi::BufferUsage::CopyDst;
        bufferDesc.memory = rhi::MemoryLocation::GpuToCpu;
        bufferDesc.label = u8"shot.readback";
        readback = nullptr;
        // The buffer joins none of the fixture's lists, so the caller destroys it once the GPU has
        // finished with it. Unlike MakeTarget, this helper leaves m_lastTexture alone.
        EXPECT_EQ(m_gpu.device->CreateBuffer(bufferDesc, readback), core::ErrorCode::Ok);
        return target;
    }

    // Records `body` into one encoder, submits it and waits.
    template <class Body>
    void Record(Body&& body)
    {
        // The body runs before Record returns, so it may capture locals by reference. An ASSERT
        // inside it leaves only the body; the commands recorded up to then are still finished and
        // submitted.
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        body(*encoder);
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // Each submission signals a value one higher than the last, so the wait below cannot be
        // satisfied by an earlier submission.
        m_gpu.device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        // The wait has a time limit, so a GPU that hangs fails the test instead of blocking it for
        // ever.
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        // The encoder's memory and the pool may be recycled only after the wait, because until
        // then the GPU can still be reading the commands.
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    // Renders the scene as one 64 x 64 RGBA8 view. RenderScene takes no encoder, so the encoder
    // parameter goes unused here; calls belong between BeginRendering, which receives it, and
    // EndRendering. `key` stands for the viewport and `post` optionally overrides its effects.
    void View(rhi::CommandEncoder&, fscene::Scene& scene, rhi::TextureView* target, void const* key = nullptr,
              frender::ViewPostOverride const* post = nullptr)
    {
        frender::TargetState state;
        state.texture = m_lastTexture;
        // Undefined lets the same target be drawn again from whatever state it was left in, at the
        // price of its old contents, which these views do not need.
        state.initialState = rhi::ResourceState::Undefined;
        state.finalState = rhi::ResourceState::RenderTarget;
        render->RenderScene(scene, target, rhi::TextureFormat::RGBA8Unorm, 64, 64, frender::ViewportRect{}, nullptr,
                            state, post, key, nullptr, frender::SceneSize{0, 0});
    }

    foundation::testing::ValidatedVulkanDevice m_gpu;
    std::unique_ptr<foundation::testing::LogCapture> log;
    std::string m_dataRoot;
    // The subsystem is built with a reference to this, so it has to stay alive until `render` is
    // gone.
    std::unique_ptr<vfs::NativeFileSystem> m_files;
    std::unique_ptr<RenderSubsystem> render;
    // Destroyed in TearDown. A test that hands a texture and its view to another owner must take
    // them out of both lists first, or they are destroyed twice.
    std::vector<rhi::Texture*> m_textures;
    std::vector<rhi::TextureView*> m_views;
    rhi::Texture* m_lastTexture = nullptr;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    // The value signalled by the latest submission; it only goes up.
    core::u64 m_fenceValue = 0;
};

TEST_F(RenderSubsystemTest, SetUpNamesTheShaderPathAndTheMsaaCeilingAndRaisesNoFramesInFlightToOne)
{
    EXPECT_NE(render->Shaders(), nullptr);
    EXPECT_NE(render->MeshRendererId(), 0xFFFF);
    EXPECT_EQ(render->FramesInFlight(), 2u);
    ASSERT_NE(render->MsaaResolve(), nullptr);
    core::u32 const ceiling = m_gpu.device->MaxColorDepthSampleCount();
    EXPECT_EQ(render->MsaaCeiling(), ceiling);
    // Compares the whole list, so the line must appear exactly once and be the only information
    // message in that category. For a ceiling of 4 it ends in "device-ceiling=4x".
    EXPECT_EQ(log->Messages(core::LogLevel::Info, "Render"),
              std::vector<std::string>{"scene-pass MSAA: resolve-pass=ok device-ceiling=" + std::to_string(ceiling) +
                                       "x"});
    // A search rather than a comparison of the whole list, because the GPU layer may log other
    // lines during set-up.
    EXPECT_NE(std::find(GpuLines().begin(), GpuLines().end(),
                        "I RenderSubsystem: using runtime shader compiler (SPIR-V)"),
              GpuLines().end());
    EXPECT_EQ(render->SupportsMsaaSamples(ceiling * 2), false) << "above the ceiling";
    // Being at or below the ceiling is not enough: a device reports its sample counts one by one,
    // so the count itself has to be supported too.
    EXPECT_EQ(render->SupportsMsaaSamples(4), ceiling >= 4 && m_gpu.device->SupportsSampleCount(4));
    EXPECT_NE(render->Sprites(), nullptr);
    EXPECT_EQ(render->Renderers().Unique().Size(), 2u) << "the mesh and sprite renderers";
    // The passes have unrelated types, so they are cast to one pointer type to share a list. Only
    // whether each is null matters here.
    for (void const* pass :
         {static_cast<void const*>(render->Tonemap()), static_cast<void const*>(render->Bloom()),
          static_cast<void const*>(render->AutoExposure()), static_cast<void const*>(render->Fxaa()),
          static_cast<void const*>(render->DebugBlit()), static_cast<void const*>(render->DebugDrawing()),
          static_cast<void const*>(render->Taa()), static_cast<void const*>(render->Ao()),
          static_cast<void const*>(render->Ssr()), static_cast<void const*>(render->Ssgi()),
          static_cast<void const*>(render->Decals()), static_cast<void const*>(render->Probes()),
          static_cast<void const*>(render->Clusters()), static_cast<void const*>(render->Shadows()),
          static_cast<void const*>(render->Ibl()), static_cast<void const*>(render->Sky())})
        EXPECT_NE(pass, nullptr) << "every pass with its shaders initialises on lavapipe";
    EXPECT_EQ(render->Probes()->ArrayResolution(), 128u) << "the default quality's environment resolution";
    EXPECT_EQ(render->Shadows()->Resolution(), 1024u) << "the default quality's shadows";
    EXPECT_EQ(render->Shadows()->AtlasTileResolution(), 512u);
    EXPECT_EQ(render->Ibl()->PrefilterResolution(), 256u);

    frender::PickResult result;
    // This has to come before the first valid request, because the next line expects that nothing
    // for picking has been created yet. Zero is the answer that means no request was made.
    EXPECT_EQ(render->RequestPick(nullptr, 1, 1, 1, 1), 0u);
    EXPECT_EQ(render->Picking(), nullptr) << "a pick without a view key creates nothing";
    EXPECT_FALSE(render->TryTakePickResult(1, result));
    EXPECT_FALSE(render->IsPickPending(1));
    // The address of this local is the viewport's key; its value is never read.
    int viewport = 0;
    core::u32 const request = render->RequestPick(&viewport, 1, 1, 1, 1);
    EXPECT_NE(request, 0u);
    EXPECT_TRUE(render->IsPickPending(request));
    // Cancels by viewport and not by request number, so the request made above stops being pending
    // although no frame has rendered it.
    render->CancelPicks(&viewport);
    EXPECT_FALSE(render->IsPickPending(request));
    EXPECT_TRUE(render->SupportsMsaaSamples(1));

    // Asks for no frames in flight and expects one. It also checks that OnShutdown can follow
    // construction directly, with no OnInit between them.
    RenderSubsystem none(core::DefaultAllocator(), *m_gpu.device, 0, *m_files);
    EXPECT_EQ(none.FramesInFlight(), 1u);
    EXPECT_FALSE(none.IsReady()) << "nothing is made before OnInit";
    none.OnShutdown();
}

// Extraction is counted per scene and not per view: two views of one scene share a single
// extracted copy. The second frame then shows the same three scenes and must find room for them in
// the copies the first frame made.
TEST_F(RenderSubsystemTest, EachSceneIsExtractedOncePerFrameIntoAPoolThatIsReusedNextFrame)
{
    auto a = MakeScene();
    auto b = MakeScene();
    auto c = MakeScene();
    rhi::TextureView* first = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    rhi::TextureView* second = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    Record(
        [&](rhi::CommandEncoder& encoder)
        {
            render->BeginRendering(encoder, 0);
            View(encoder, *a, first);
            View(encoder, *a, second);
            EXPECT_EQ(render->ExtractedThisFrame(), 1u);
            ASSERT_EQ(render->FrameViews().Size(), 2u);
            // Compares addresses: both views read the very same extracted scene, not two equal
            // ones.
            EXPECT_EQ(render->FrameViews()[0].scene, render->FrameViews()[1].scene);
            View(encoder, *b, first);
            View(encoder, *c, first);
            // Three scenes in four views need three pool entries, since the first scene was shown
            // twice.
            EXPECT_EQ(render->ScenePoolSize(), 3u);
            render->EndRendering();
        });
    ExtractedScene const* pooled = nullptr;
    Record(
        [&](rhi::CommandEncoder& encoder)
        {
            // Shows the scenes in the order c, a, b instead of a, b, c, so reuse must not depend
            // on a scene coming back at its old place.
            render->BeginRendering(encoder, 1);
            View(encoder, *c, first);
            pooled = render->FrameViews()[0].scene;
            View(encoder, *a, first);
            View(encoder, *b, first);
            EXPECT_EQ(render->ScenePoolSize(), 3u) << "the pool is reused, not grown";
            render->EndRendering();
        });
    EXPECT_NE(pooled, nullptr);
}

TEST_F(RenderSubsystemTest, HistoryKeysTellViewportsApartAndViewSettingsFollowTheOverride)
{
    auto scene = MakeScene();
    rhi::TextureView* target = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    // Two separate variables, so that their addresses are two different viewport keys.
    int keyA = 0, keyB = 0;
    frender::ViewPostOverride allOff;
    allOff.allPostOff = true;
    Record(
        [&](rhi::CommandEncoder& encoder)
        {
            render->BeginRendering(encoder, 0);
            View(encoder, *scene, target, nullptr);
            View(encoder, *scene, target, &keyA);
            View(encoder, *scene, target, &keyB, &allOff);
            render->EndRendering();
        });
    // The prepared views can still be read after EndRendering, which lets the assertions run
    // outside the recording, where a failed ASSERT ends the test itself.
    core::Span<PreparedView const> views = render->FrameViews();
    ASSERT_EQ(views.Size(), 3u);
    // With no viewport key the history is told apart by the scene's serial number. The expected
    // value comes from the same key function, so this checks the inputs and not the hash.
    EXPECT_EQ(views[0].settings.historyKey, ViewHistoryKey(nullptr, nullptr, scene->Serial(), 0, 0));
    EXPECT_NE(views[1].settings.historyKey, views[2].settings.historyKey);
    EXPECT_NE(views[0].settings.historyKey, 0u);

    frender::ViewSettings const& off = views[2].settings;
    EXPECT_FALSE(off.bloomEnabled);
    EXPECT_EQ(off.aoMode, frender::AoMode::Off);
    EXPECT_FALSE(off.ssrEnabled || off.ssgiEnabled || off.taaEnabled || off.fxaaEnabled || off.autoExposure);
    EXPECT_TRUE(off.cull) << "all off keeps culling";
    EXPECT_TRUE(views[0].settings.bloomEnabled);
    // Works out what the device should give for a requested 4. With a ceiling of 2 it starts at 2;
    // if 4 is within the ceiling but not supported it halves to 2, and if that is not supported
    // either it ends at 1, where the loop stops.
    core::u32 expected = std::min<core::u32>(4, render->MsaaCeiling());
    while (expected >= 2 && !m_gpu.device->SupportsSampleCount(expected))
        expected /= 2;
    EXPECT_EQ(views[0].settings.msaaSamples, expected) << "the quality's 4 within what the device allows";
    // Turning every effect off does not touch multisampling, which belongs to the quality and not
    // to the post-processing.
    EXPECT_EQ(views[2].settings.msaaSamples, views[0].settings.msaaSamples);
}

// Follows the settings from weakest to strongest source: built-in defaults, the scene's own
// values, the quality's limits, then a forced exposure that replaces the scene's post-processing.
// The steps share one subsystem, so each builds on the quality set before it.
TEST_F(RenderSubsystemTest, ViewPostMergesSceneSettingsForcedSettingsAndQuality)
{
    auto bare = MakeScene(false);
    frender::ViewSettings const defaults = render->ViewPost(*bare, nullptr);
    EXPECT_TRUE(defaults.bloomEnabled);
    EXPECT_FLOAT_EQ(defaults.bloomIntensity, 0.05f);
    EXPECT_TRUE(defaults.tonemapOperator) << "AgX";
    EXPECT_EQ(defaults.aoMode, frender::AoMode::Off);
    EXPECT_FALSE(defaults.ssrEnabled || defaults.ssgiEnabled);
    // Compared with a plain 4, without asking the device; the test above is the one that compares
    // a prepared view with what the device supports.
    EXPECT_EQ(defaults.msaaSamples, 4u);

    auto scene = MakeScene();
    // A reference into the scene's post-processing system, so the writes below are what ViewPost
    // reads.
    PostProcessSettings& settings = scene->GetSystem<PostProcessSystem>()->Effective();
    settings.aoMode = frender::AoMode::Gtao;
    // One stop doubles the light: 2 to the power 1 gives the exposure of 2.0 expected below.
    settings.exposureEV = 1.0f;
    settings.ssgiEnabled = true;
    RenderQualitySettings quality;
    quality.ambientOcclusion = QualityTier::Off;
    quality.bloom = QualityTier::Medium;
    // Zero asks for no multisampling, which the view settings express as one sample.
    quality.msaaSamples = 0;
    quality.antialiasing = AaMode::FXAA;
    render->SetQuality(quality);
    frender::ViewSettings const scenePost = render->ViewPost(*scene, nullptr);
    EXPECT_EQ(scenePost.aoMode, frender::AoMode::Off) << "AO quality Off beats the scene's GTAO";
    EXPECT_EQ(scenePost.bloomMips, 5u);
    EXPECT_EQ(scenePost.msaaSamples, 1u);
    EXPECT_FLOAT_EQ(scenePost.exposure, 2.0f);
    EXPECT_TRUE(scenePost.fxaaEnabled);
    EXPECT_TRUE(scenePost.ssgiEnabled);

    int viewport = 0;
    // A whole quality of its own, not a change to the one above: only the reflections differ from
    // a default-made quality.
    RenderQualitySettings low;
    low.reflections = QualityTier::Low;
    render->SetViewportQuality(&viewport, low);
    // The low tier's 32 steps apply to this viewport key alone. A view without a key still gets
    // the 96 of the quality set for the subsystem, and so does this viewport once its own quality
    // is cleared.
    EXPECT_EQ(render->ViewPost(*scene, &viewport).ssrSteps, 32u);
    EXPECT_EQ(render->ViewPost(*scene, nullptr).ssrSteps, 96u);
    render->ClearViewportQuality(&viewport);
    EXPECT_EQ(render->ViewPost(*scene, &viewport).ssrSteps, 96u);

    // Takes a plain multiplier and not stops, so 2.0 comes out as 2.0. The scene's one stop gave
    // the same number, so the flags checked below are what show that the forced settings have
    // taken over.
    render->SetExposure(2.0f);
    frender::ViewSettings const forced = render->ViewPost(*scene, nullptr);
    EXPECT_FLOAT_EQ(forced.exposure, 2.0f);
    EXPECT_FALSE(forced.ssgiEnabled) << "the forced column has no SSGI";
    EXPECT_FALSE(forced.fxaaEnabled) << "the quality's anti-aliasing no longer applies";
    EXPECT_FALSE(forced.autoExposure);
}

TEST_F(RenderSubsystemTest, TheQualitysTiersSetTheShadowSkyAndProbeResolutions)
{
    struct Case
    {
        QualityTier shadows;
        ResolutionTier environment;
        core::u32 cascade;
        core::u32 tile;
        core::u32 prefilter;
        core::u32 probe;
    };
    // The cases run one after another on the same subsystem, so each also checks a change away
    // from the one before. Off gives the same shadow sizes as Low, and High the same environment
    // sizes as Medium. The last case stays in force for the viewport check after the loop.
    Case const cases[] = {
        {QualityTier::Medium, ResolutionTier::Medium, 768, 512, 256, 128},
        {QualityTier::Low, ResolutionTier::Low, 512, 256, 128, 64},
        {QualityTier::Off, ResolutionTier::High, 512, 256, 256, 128},
        {QualityTier::High, ResolutionTier::Low, 1024, 512, 128, 64},
    };
    for (Case const& c : cases)
    {
        // Puts both tiers into one number for the failure message: the tens hold the shadow tier,
        // the units the environment tier.
        SCOPED_TRACE(int(c.shadows) * 10 + int(c.environment));
        RenderQualitySettings quality;
        quality.shadows = c.shadows;
        quality.environmentResolution = c.environment;
        render->SetQuality(quality);
        EXPECT_EQ(render->Shadows()->Resolution(), c.cascade);
        EXPECT_EQ(render->Shadows()->AtlasTileResolution(), c.tile);
        EXPECT_EQ(render->Ibl()->PrefilterResolution(), c.prefilter);
        EXPECT_EQ(render->Probes()->Resolution(), c.probe);
    }
    // A viewport's own quality changes no resolution.
    int viewport = 0;
    // A default quality would bring a prefilter resolution of 256. The 128 left by the last case
    // must remain, which shows that the viewport's quality did not reach the shared resources.
    RenderQualitySettings high;
    render->SetViewportQuality(&viewport, high);
    EXPECT_EQ(render->Shadows()->Resolution(), 1024u);
    EXPECT_EQ(render->Ibl()->PrefilterResolution(), 128u);

    // A raw sky image reaches the image-based lighting when it holds enough floats.
    std::vector<float> const pixels(4 * 2 * 4, 0.5f);
    // A 4 x 2 image with four channels needs 32 floats, and this passes 31. The short image goes
    // first, while no source has been set, so that the refusal can be seen.
    render->SetSkyEquirect(4, 2, core::Span<float const>(pixels.data(), pixels.size() - 1));
    EXPECT_FALSE(render->Ibl()->HasEquirectSource());
    render->SetSkyEquirect(4, 2, core::Span<float const>(pixels.data(), pixels.size()));
    EXPECT_TRUE(render->Ibl()->HasEquirectSource());
    // Six faces of 2 x 2 pixels at four bytes each: 2 * 2 * 24 = 96 bytes.
    std::vector<core::u8> const faces(2 * 2 * 24, 128);
    render->SetSkyCubemap(2, core::Span<core::u8 const>(faces.data(), faces.size()));
    EXPECT_TRUE(render->Ibl()->HasCubeSource());
}

TEST_F(RenderSubsystemTest, AScenesSkyIsLitAndDrawnBehindItsGeometryEveryFrame)
{
    auto scene = MakeScene();
    rhi::TextureView* target = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    // Two frames are needed to tell work done every frame from work done once: the sky pass must
    // be in both, the rendering of the environment's faces only in the first.
    for (core::u32 f = 0; f < 2; ++f)
    {
        std::vector<std::string> names;
        Record(
            [&](rhi::CommandEncoder& encoder)
            {
                render->BeginRendering(encoder, f);
                View(encoder, *scene, target);
                render->EndRendering();
                // Names are copied out while the frame's graph is at hand. They are built from
                // pointer and length, because a view of a string need not end in a zero.
                for (foundation::rendergraph::RenderGraphPass const* pass : render->Frame()->Graph().Passes())
                    names.emplace_back(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size());
            });
        // Gives a pass's place in the frame. A pass that is missing gets names.size(), which is
        // past every real place, so a missing pass on the left of a comparison makes it fail.
        auto const at = [&names](char const* name)
        { return std::size_t(std::find(names.begin(), names.end(), name) - names.begin()); };
        EXPECT_LT(at("cluster.build"), at("forward"));
        EXPECT_LT(at("forward"), at("sky")) << "frame " << f;
        EXPECT_LT(at("sky"), at("tonemap"));
        // Here the missing-pass value is used on purpose: being below names.size() means the pass
        // ran.
        EXPECT_EQ(at("ibl.env.face") < names.size(), f == 0) << "the sky's lighting is rendered once";
    }
    // Both frames used the same lighting context for the scene; a new one for each frame would
    // give two.
    EXPECT_EQ(render->Ibl()->ContextCount(), 1u);
}

TEST_F(RenderSubsystemTest, ScreenOverlaysRunInOrderOnTheTwinWithADepthTargetReplacedOnResize)
{
    // Two overlays share the order 5, so the test can see how ties are settled.
    TestOverlay five(5), one(1), fiveAgain(5), three(3);
    // `five` is registered twice and must be listed once. Between equals the one registered first
    // stays first, so `five` comes before `fiveAgain`.
    for (TestOverlay* overlay : {&five, &one, &fiveAgain, &three, &five})
        render->RegisterOverlay(static_cast<frender::IScreenOverlay*>(overlay));
    std::vector<frender::IScreenOverlay*> const order(render->ScreenOverlays().begin(),
                                                      render->ScreenOverlays().end());
    EXPECT_EQ(order, (std::vector<frender::IScreenOverlay*>{&one, &three, &five, &fiveAgain}));

    rhi::TextureView* twin = nullptr;
    rhi::TextureView* target = MakeTarget(rhi::TextureFormat::BGRA8Unorm, &twin);
    // Kept now, because making the next target replaces m_lastTexture.
    rhi::Texture* const texture = m_lastTexture;
    rhi::TextureView* small = MakeTarget(rhi::TextureFormat::BGRA8Unorm, nullptr, 32);
    rhi::Texture* const smallTexture = m_lastTexture;
    // Draws the overlays alone, with no BeginRendering or scene around them. The target is put
    // into the render target state first. `format` is passed apart from the image, so a call can
    // report a format other than the one the image was made with.
    auto draw = [&](rhi::Texture* image, rhi::TextureView* view, core::u32 size, rhi::TextureView* twinView,
                    rhi::TextureFormat format)
    {
        Record(
            [&](rhi::CommandEncoder& encoder)
            {
                encoder.TransitionTexture(image, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
                render->RenderOverlays(encoder, view, format, size, size, 0, twinView, core::Rectangle{},
                                       core::ContentRotation::Rotate0);
            });
    };
    draw(texture, target, 64, twin, rhi::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(one.renders, 1);
    EXPECT_EQ(fiveAgain.renders, 1);
    EXPECT_TRUE(one.rendered.twinView);
    // The overlay is told the format of the view it really draws into, the sRGB twin, and not the
    // one the target was reported with. A pipeline made for the other format would not fit the
    // pass.
    EXPECT_EQ(one.rendered.colorFormat, rhi::TextureFormat::BGRA8UnormSrgb);
    EXPECT_NE(one.rendered.depthStencilFormat, rhi::TextureFormat::Undefined);
    rhi::Texture* const depth = render->OverlayDepthTexture();
    ASSERT_NE(depth, nullptr);

    // Taken after the first draw, so what that draw did to the queue does not count in the
    // comparisons below.
    core::u64 const pending = render->RetireQueue().PendingCount();
    draw(texture, target, 64, twin, rhi::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(render->OverlayDepthTexture(), depth) << "same size, same depth target";
    EXPECT_EQ(render->RetireQueue().PendingCount(), pending);

    // The reported format has no twin: the twin view is ignored.
    draw(smallTexture, small, 32, twin, rhi::TextureFormat::RGBA16Float);
    EXPECT_FALSE(one.rendered.twinView);
    EXPECT_EQ(one.rendered.colorFormat, rhi::TextureFormat::RGBA16Float);
    EXPECT_NE(render->OverlayDepthTexture(), depth) << "a resize replaces the depth target";
    // The replaced objects are queued instead of destroyed at once, since an earlier frame on the
    // GPU could still be using them.
    EXPECT_EQ(render->RetireQueue().PendingCount(), pending + 2) << "old view and texture go to the retire queue";
    EXPECT_EQ(one.renders, 3);
}

// The overlays' pass keeps what the target holds; on a blank target it
// clears every byte to zero first. The overlays run either way.
TEST_F(RenderSubsystemTest, ScreenOverlaysKeepTheTargetOrClearABlankOneToZero)
{
    TestOverlay overlay(1);
    render->RegisterOverlay(static_cast<frender::IScreenOverlay*>(&overlay));
    constexpr core::u32 kSize = 64;
    rhi::Texture* texture = nullptr;
    rhi::Buffer* readback = nullptr;
    rhi::TextureView* const target = MakeReadableTarget(kSize, texture, readback);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(readback, nullptr);

    // What the target held before the overlays: 0.2, 0.4, 0.6, 0.8 in unorm bytes.
    core::u8 const held[4] = {51, 102, 153, 204};
    struct Case
    {
        bool blank;
        core::u8 want[4];
    };
    // The kept case runs again after the blank one, to show that clearing applies to that call
    // only and leaves nothing switched on. The byte values are those of `held`, or zero.
    Case const cases[] = {{false, {51, 102, 153, 204}}, {true, {0, 0, 0, 0}}, {false, {51, 102, 153, 204}}};
    int renders = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.blank ? "blank" : "kept");
        Record(
            [&](rhi::CommandEncoder& encoder)
            {
                // Each case starts from known contents: the texture's old state is dropped and an
                // empty pass then fills it.
                encoder.TransitionTexture(texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
                rhi::RenderPassDesc fill;
                fill.colorAttachmentCount = 1;
                fill.colorAttachments[0].view = target;
                // The clear on load does the filling, so the pass needs no draw between its
                // beginning and its end.
                fill.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
                fill.colorAttachments[0].clearValue = rhi::ClearColor{held[0] / 255.0f, held[1] / 255.0f,
                                                                      held[2] / 255.0f, held[3] / 255.0f};
                rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(fill);
                ASSERT_NE(pass, nullptr);
                pass->End();
                // Both calls take the same arguments and the overlay draws nothing, so any
                // difference in the bytes comes from how the target is loaded.
                if (c.blank)
                    render->RenderOverlaysOnBlank(encoder, target, rhi::TextureFormat::RGBA8Unorm, kSize, kSize, 0,
                                                  nullptr, core::Rectangle{}, core::ContentRotation::Rotate0);
                else
                    render->RenderOverlays(encoder, target, rhi::TextureFormat::RGBA8Unorm, kSize, kSize, 0, nullptr,
                                           core::Rectangle{}, core::ContentRotation::Rotate0);
                encoder.TransitionTexture(texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
                rhi::BufferTextureCopyRegion region;
                // Rows are packed without gaps, 256 bytes for 64 pixels. The check below relies on
                // this when it takes i % 4 as the channel.
                region.bytesPerRow = kSize * 4;
                region.rowsPerImage = kSize;
                region.extent = {kSize, kSize, 1};
                encoder.CopyTextureToBuffer(texture, readback, region);
            });
        // The expected count goes up by one per case, so an overlay skipped on the blank target
        // would show here as 1 instead of 2.
        EXPECT_EQ(overlay.renders, ++renders);
        auto const* bytes = static_cast<core::u8 const*>(readback->Map());
        int wrong = 0;
        // A difference of one is allowed for rounding: 51 becomes 0.2 as a float and is then
        // turned back into a byte by the GPU.
        for (core::u64 i = 0; i < core::u64(kSize) * kSize * 4; ++i)
            wrong += std::abs(int(bytes[i]) - int(c.want[i % 4])) > 1 ? 1 : 0;
        readback->Unmap();
        EXPECT_EQ(wrong, 0);
    }
    // The last Record has waited for the copy, so nothing on the GPU uses the buffer any more.
    m_gpu.device->DestroyBuffer(readback);
    // The overlay is a local and ends before TearDown shuts the subsystem down, so the subsystem
    // must let go of it here.
    render->UnregisterOverlay(static_cast<frender::IScreenOverlay*>(&overlay));
}

TEST_F(RenderSubsystemTest, SceneDebugListsReachThatFrameOnlyAndGoWithTheirSceneAsItsProvidersDo)
{
    auto scene = MakeScene();
    auto other = MakeScene();
    frender::debug::DebugDraw& list = render->DebugScene(*scene);
    // Asking again for the same scene gives the same list, so a caller may fetch it for each draw
    // and still add to what is there.
    EXPECT_EQ(&list, &render->DebugScene(*scene));
    rhi::TextureView* target = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    // Lines for a view without a key go into a list that no view picks up. It is filled here to
    // show that the end of the frame empties it as well.
    render->DebugView(nullptr).DrawLine({0, 0, 0}, {1, 1, 1}, core::Color{1, 0, 0, 1});
    list.DrawLine({0, 0, 0}, {1, 0, 0}, core::Color{1, 1, 1, 1});
    Record(
        [&](rhi::CommandEncoder& encoder)
        {
            render->BeginRendering(encoder, 0);
            View(encoder, *scene, target, nullptr);
            EXPECT_TRUE(list.HasAnyDraws()) << "the line is there for this frame's views";
            render->EndRendering();
        });
    ASSERT_EQ(render->FrameViews().Size(), 1u);
    // The list itself is empty by now, but the view still names which one it drew, so the address
    // can be compared.
    EXPECT_EQ(render->FrameViews()[0].sceneDebug, &list);
    EXPECT_EQ(render->FrameViews()[0].viewDebug, nullptr) << "a null view key draws no view list";
    EXPECT_FALSE(list.HasAnyDraws()) << "EndRendering empties the lists";
    EXPECT_FALSE(render->DebugView(nullptr).HasAnyDraws());

    // One provider on each side of the removed one, so that taking `b` out of the middle would
    // show any change in the order of the rest.
    struct Provider final : frender::IRenderDataProvider
    {
        void ExtractRenderData(ExtractedScene&) override {}
    } a, b, c;
    render->RegisterProvider(*other, a);
    render->RegisterProvider(*scene, b);
    render->RegisterProvider(*other, c);
    frender::debug::DebugDraw& kept = render->DebugScene(*other);
    // Called directly while the scene is still alive, so that its list can be asked for again
    // below. The reference `list` must not be used from here on, since the scene's list goes with
    // this call.
    render->OnDestroying(*scene);
    ASSERT_EQ(render->Providers().Size(), 2u);
    EXPECT_EQ(render->Providers()[0].provider, &a);
    EXPECT_EQ(render->Providers()[1].provider, &c) << "the other scene's providers keep their order";
    EXPECT_EQ(&render->DebugScene(*other), &kept);
    // Checks the contents and not the address, because a new list may well be placed where the old
    // one was.
    frender::debug::DebugDraw& fresh = render->DebugScene(*scene);
    EXPECT_FALSE(fresh.HasAnyDraws());
}

// A script's debugDraw.line reaches the pixels of the frame that follows it,
// and only that one.
TEST_F(RenderSubsystemTest, AScriptsDebugLineIsInTheNextFramesPixelsOnly)
{
    constexpr core::u32 kSize = 64;
    auto scene = MakeScene();
    // The camera stays where the entity is created, at the origin, looking along negative z. The
    // line drawn later at z = -5 is therefore in front of it.
    CameraComponent& camera = scene->GetSystem<CameraComponentManager>()->Add(scene->CreateEntity(u8"eye"));
    // A black background, so that any red in the middle rows comes from the line.
    camera.clearColor = core::Color{0, 0, 0, 1};
    scene->UpdateTransforms();

    rhi::Texture* texture = nullptr;
    rhi::Buffer* readback = nullptr;
    rhi::TextureView* const target = MakeReadableTarget(kSize, texture, readback);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(readback, nullptr);

    // The run's services, as a script call finds them.
    RenderScriptBinding binding;
    // The script call finds the subsystem through this service, so the line lands in the same
    // lists the frames below draw from.
    binding.subsystem = render.get();
    foundation::script::ScriptServices services;
    services.Add(binding);
    std::unique_ptr<foundation::script::testing::IFacadeCallDriver> driver =
        foundation::script::testing::TestFacadeBackend().make();
    core::RefPtr<foundation::script::IScriptManager> manager = driver->CreateManager(core::DefaultAllocator());
    // Types are finalised before the context is made from the manager.
    manager->FinalizeTypes();
    core::RefPtr<foundation::script::IScriptContext> context = manager->CreateContext();
    ASSERT_TRUE(context);
    // Without the resolver the context has no way to reach the services above when the draw call
    // asks for them.
    context->SetServiceResolver(services.Resolver());
    // This is the engine's script-facing DebugDraw, not the render library's list of the same
    // name. It is bound to a scene through a weak reference, so it does not keep the scene alive.
    DebugDraw const draw = DebugDraw::ForScene(foundation::script::Scene(fscene::WeakSceneRef(scene.get())));

    // Red pixels in the middle row, after a frame of `frameIndex`.
    auto const frame = [&](core::u32 frameIndex)
    {
        Record(
            [&](rhi::CommandEncoder& encoder)
            {
                render->BeginRendering(encoder, frameIndex);
                // Builds its own target state instead of using View: the texture is not the one in
                // m_lastTexture, and it must end as a copy source so that the copy after
                // EndRendering needs no further transition.
                frender::TargetState state;
                state.texture = texture;
                state.initialState = rhi::ResourceState::Undefined;
                state.finalState = rhi::ResourceState::CopySrc;
                render->RenderScene(*scene, target, rhi::TextureFormat::RGBA8Unorm, kSize, kSize,
                                    frender::ViewportRect{}, nullptr, state, nullptr, nullptr, nullptr,
                                    frender::SceneSize{0, 0});
                render->EndRendering();
                rhi::BufferTextureCopyRegion region;
                region.bytesPerRow = kSize * 4;
                region.rowsPerImage = kSize;
                region.extent = {kSize, kSize, 1};
                encoder.CopyTextureToBuffer(texture, readback, region);
            });
        auto const* bytes = static_cast<core::u8 const*>(readback->Map());
        int red = 0;
        // Five rows, 30 to 34 for a height of 64, because the line may be rasterised slightly to
        // either side of the exact middle.
        for (core::u32 y = kSize / 2 - 2; y <= kSize / 2 + 2; ++y)
            for (core::u32 x = 0; x < kSize; ++x)
            {
                // Row first, then column, four bytes a pixel: the first pixel of row 32 is at (32
                // * 64 + 0) * 4 = 8192.
                core::u8 const* pixel = bytes + (core::u64(y) * kSize + x) * 4;
                // Wide limits instead of exact bytes, because the colour may be changed on its way
                // to the target. White fails on green and blue, black on red.
                red += pixel[0] > 128 && pixel[1] < 64 && pixel[2] < 64 ? 1 : 0;
            }
        readback->Unmap();
        return red;
    };

    {
        // The call scope makes this context the current one, which is how the line call finds its
        // services. The braces end it before any frame is rendered, so the line has to wait in the
        // subsystem's list.
        foundation::script::ScriptCallScope scope(context.Get());
        // Across the whole view, five metres ahead of the camera.
        draw.line(core::Float3{-10, 0, -5}, core::Float3{10, 0, -5}, core::Color{1, 0, 0, 1});
    }
    int const drawn = frame(0);
    // At least 62 of 64 leaves room for a missing pixel at each edge. There is no upper limit,
    // since a line that touches two rows counts twice.
    EXPECT_GE(drawn, int(kSize) - 2) << "the line crosses the middle of the view";
    EXPECT_EQ(frame(1), 0) << "the frame after draws no line";
    // The buffer must not be destroyed while the GPU could still be writing to it.
    m_gpu.device->WaitIdle();
    m_gpu.device->DestroyBuffer(readback);
}

TEST_F(RenderSubsystemTest, RenderTextureCamerasRenderFirstOncePerFrameWithEveryEffectOff)
{
    auto scene = MakeScene();
    rhi::TextureView* first = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    rhi::Texture* const firstTexture = m_lastTexture;
    rhi::TextureView* second = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    // The returned view is not needed here, because it is taken from the end of m_views below.
    MakeTarget(rhi::TextureFormat::RGBA8Unorm, nullptr, 32);
    rhi::Texture* const cameraImage = m_lastTexture;
    // The texture takes the GPU objects over; the fixture must not destroy them too.
    m_textures.pop_back();
    rhi::TextureView* const cameraView = m_views.back();
    m_views.pop_back();
    auto texture = core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator());
    // From here the reference-counted texture owns the image and its view and releases them with
    // its last reference.
    texture->Adopt(m_gpu.device, cameraImage, cameraView, nullptr, 32, 32, rhi::TextureFormat::RGBA8Unorm, false);

    auto& cameras = *scene->GetSystem<CameraComponentManager>();
    cameras.Add(scene->CreateEntity(u8"screen"));
    // A second camera beside the one for the screen. It is not primary and has a texture as its
    // target, so it yields a view of its own instead of choosing what the screen views show.
    CameraComponent& mirror = cameras.Add(scene->CreateEntity(u8"mirror"));
    mirror.primary = false;
    mirror.target.SetDirect(texture);
    scene->UpdateTransforms();

    Record(
        [&](rhi::CommandEncoder& encoder)
        {
            // Render textures are kept shader-readable between frames.
            encoder.TransitionTexture(cameraImage, rhi::ResourceState::Undefined, rhi::ResourceState::ShaderRead);
            // Gives the scene a debug list, so that the null list on the render-texture view
            // further down is a choice made for that view and not a lack of lines.
            render->DebugScene(*scene).DrawLine({0, 0, 0}, {1, 0, 0}, core::Color{1, 1, 1, 1});
            render->BeginRendering(encoder, 0);
            m_lastTexture = firstTexture;
            View(encoder, *scene, first);
            View(encoder, *scene, second);
            render->EndRendering();
        });
    core::Span<PreparedView const> views = render->FrameViews();
    // The camera's view is added by the first view of the scene and comes ahead of it; the second
    // view of the same scene does not add it again.
    ASSERT_EQ(views.Size(), 3u) << "one render-texture view, then the two views";
    EXPECT_TRUE(views[0].nested);
    EXPECT_EQ(views[0].target, cameraView);
    EXPECT_EQ(views[0].width, 32u);
    EXPECT_FALSE(views[0].settings.sceneOverlays);
    EXPECT_FALSE(views[0].settings.bloomEnabled);
    EXPECT_EQ(views[0].sceneDebug, nullptr) << "render-texture views draw no debug lists";
    // The view starts from the state the texture was put in before the frame. Claiming Undefined
    // would also let the driver drop the old image.
    EXPECT_EQ(views[0].settings.initialState, rhi::ResourceState::ShaderRead);
    EXPECT_NE(views[0].settings.historyKey, views[1].settings.historyKey);
    EXPECT_EQ(views[1].target, first);
    EXPECT_EQ(views[2].target, second);
    EXPECT_NE(views[1].sceneDebug, nullptr);
    // The render-texture view reads the same extraction as the two screen views, so the scene
    // still counts once.
    EXPECT_EQ(render->ExtractedThisFrame(), 1u);
    // The texture and scene are locals and go before TearDown runs, so the GPU has to be finished
    // with them here.
    m_gpu.device->WaitIdle();
}

TEST_F(RenderSubsystemTest, AGradingTableIsAStripOfSquaresAtLeastTwoHigh)
{
    struct Case
    {
        core::u32 width;
        core::u32 height;
        core::u32 size;
    };
    // A table of size n is n squares of n x n side by side, so the width must be the height
    // squared. 256 x 16 fits, as 16 * 16 = 256. For 256 x 15 the width would have to be 225, and
    // for 16 x 16 it would have to be 256. 1 x 1 fits the formula but is below the least height of
    // two.
    for (Case const& c : {Case{256, 16, 16}, Case{256, 15, 0}, Case{16, 16, 0}, Case{1, 1, 0}})
    {
        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::RGBA8Unorm;
        desc.width = c.width;
        desc.height = c.height;
        desc.usage = rhi::TextureUsage::Sampled;
        // Not added to the fixture's lists, because the texture below takes both objects over.
        rhi::Texture* image = nullptr;
        rhi::TextureView* view = nullptr;
        ASSERT_EQ(m_gpu.device->CreateTexture(desc, image), core::ErrorCode::Ok);
        ASSERT_EQ(m_gpu.device->CreateTextureView(image, rhi::TextureViewDesc{}, view), core::ErrorCode::Ok);
        auto texture = core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator());
        texture->Adopt(m_gpu.device, image, view, nullptr, c.width, c.height, desc.format, false);
        PostProcessSettings settings;
        settings.gradingIntensity = 0.5f;
        settings.gradingLut.SetDirect(texture);
        frender::ViewSettings const post = ResolveScenePost(settings);
        EXPECT_EQ(post.gradingLutSize, c.size) << c.width << " x " << c.height;
        EXPECT_EQ(post.gradingLut, c.size != 0 ? view : nullptr);
        EXPECT_EQ(post.gradingLutUid, c.size != 0 ? texture->Uid() : 0u);
        // A table that is refused also drops its strength: the 0.5 set above is ignored and the
        // default of 1.0 remains, along with no view and a zero identifier.
        EXPECT_FLOAT_EQ(post.gradingIntensity, c.size != 0 ? 0.5f : 1.0f);
    }
}

// The variable is read once per process, so each value runs in a child of its own.
TEST_F(RenderSubsystemTest, TheAoDebugVariableIsReadAtTheFirstFrameOfAProcess)
{
    // The threadsafe style starts the test program anew for the child instead of only forking it,
    // so the child runs SetUp itself and has its own device. A plain fork would not carry over the
    // driver's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        char const* text;
        int mode;
    };
    // Each child renders two frames and changes the variable to "5" between them. It hands the
    // resulting mode back as its exit code, so "3x" must give 3: the second value comes too late.
    // The parent does not run these statements, so its own environment is unchanged.
    for (Case const& c : {Case{"3x", 3}, Case{"x3", 0}, Case{"", 0}, Case{"0", 0}})
        EXPECT_EXIT(
            {
                setenv("ENV_AO_DEBUG", c.text, 1);
                Record([&](rhi::CommandEncoder& encoder) { render->BeginRendering(encoder, 0); });
                setenv("ENV_AO_DEBUG", "5", 1);
                Record([&](rhi::CommandEncoder& encoder) { render->BeginRendering(encoder, 1); });
                std::_Exit(render->AoDebug());
            },
            ::testing::ExitedWithCode(c.mode), "")
            << c.text;
}

// Checks the parsing alone, without a device. Only the first character counts: "3x" gives 3, while
// "x3" gives 0 although a digit follows.
TEST(RenderSubsystemSettingsTest, TheAoDebugVariableTakesOnlyALeadingDigit)
{
    struct Case
    {
        char const* text;
        core::i32 mode;
    };
    for (Case const& c : {Case{"3x", 3}, Case{"x3", 0}, Case{"", 0}, Case{"0", 0}, Case{"9", 9}})
        EXPECT_EQ(AoDebugModeFromText(c.text), c.mode) << c.text;
    // Null is what getenv returns for a variable that is not set, so it has to mean the same as no
    // debug mode.
    EXPECT_EQ(AoDebugModeFromText(nullptr), 0);
}

// Each frame starts the probe system's frame, and each scene's first view
// assigns its probes: once per scene however many views show it.
TEST_F(RenderSubsystemTest, EachFrameAssignsEveryRenderedScenesProbesOnce)
{
    auto first = MakeScene();
    auto second = MakeScene();
    fscene::EntityHandle const still = first->CreateEntity(u8"still");
    fscene::EntityHandle const moved = second->CreateEntity(u8"moved");
    first->GetSystem<ReflectionProbeComponentManager>()->Add(still);
    second->GetSystem<ReflectionProbeComponentManager>()->Add(moved);
    // Called after the probes are added and before the frame, so extraction sees the entities'
    // world transforms.
    first->UpdateTransforms();
    second->UpdateTransforms();
    rhi::TextureView* target = MakeTarget(rhi::TextureFormat::RGBA8Unorm);
    frender::ReflectionProbeSystem& probes = *render->Probes();

    // Shows the first scene twice and the second once. If probes were assigned per view, the first
    // scene's probe would be counted twice.
    auto frame = [&](core::u32 index)
    {
        Record(
            [&](rhi::CommandEncoder& encoder)
            {
                render->BeginRendering(encoder, index);
                View(encoder, *first, target);
                View(encoder, *first, target);
                View(encoder, *second, target);
                render->EndRendering();
            });
    };
    frame(0);
    core::Span<PreparedView const> views = render->FrameViews();
    ASSERT_EQ(views.Size(), 3u);
    EXPECT_EQ(probes.ActiveCount(), 2u);
    // Views 0 and 1 show the first scene and view 2 the second, so these two views stand for the
    // two scenes.
    frender::ReflectionProbeSystem::Range const firstRange = probes.RangeFor(views[0].scene);
    frender::ReflectionProbeSystem::Range const secondRange = probes.RangeFor(views[2].scene);
    EXPECT_EQ(firstRange.first, 0u);
    EXPECT_EQ(firstRange.count, 1u);
    // The scenes' probes lie one after another in a single list: the first scene has index 0, so
    // the second starts at 1.
    EXPECT_EQ(secondRange.first, 1u);
    EXPECT_EQ(secondRange.count, 1u);
    ASSERT_EQ(probes.Captures().Size(), 2u) << "both are seen for the first time";
    // Read before the next frame replaces the captures. They follow the order the scenes were
    // rendered in, so entry 1 is the second scene's probe.
    core::u32 const movedSlot = probes.Captures()[1].slot;
    // Tells the system that the captures are done, though nothing is rendered for them here.
    // Otherwise the still probe would be asked for again next frame.
    for (frender::ReflectionProbeSystem::CaptureTask const& task : probes.Captures())
        probes.MarkCaptured(task.slot);

    // The next frame starts over: the still probe needs no capture, the moved one does.
    core::Transform away;
    // A move of two units up is the only difference between the two frames.
    away.position = {0.0f, 2.0f, 0.0f};
    second->SetLocalTransform(moved, away);
    second->UpdateTransforms();
    frame(1);
    EXPECT_EQ(probes.ActiveCount(), 2u);
    ASSERT_EQ(probes.Captures().Size(), 1u);
    // The moved probe keeps its slot and is captured again there, from the new position.
    EXPECT_EQ(probes.Captures()[0].slot, movedSlot);
    EXPECT_EQ(probes.Captures()[0].position.y, 2.0f);
}

} // namespace
} // namespace engine::render
