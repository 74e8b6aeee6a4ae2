// Frames composed by the frame composer on lavapipe with validation: a lit
// cube and a sprite from a hand-filled extracted scene drawn straight into a
// 320 x 180 target (no tone map), with the passes in their declaration order,
// a pick through the composer over a drawn cube, the HDR path's passes in
// their declaration order, the sky and its lighting among them, a colour sky
// behind the geometry, the TAA jitter sequence over eight frames, and a room
// with every screen pass on: its frames compared with stored reference
// images, and its occlusion image shown by the tone map in AO debug mode 3.
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Image/ImageIO.h"
#include "Foundation/Render/Debug/DebugBlitPass.h"
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/ClusterSystem.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Render/Lighting/SkyMode.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/Render/Passes/BloomPass.h"
#include "Foundation/Render/Passes/DecalPass.h"
#include "Foundation/Render/Passes/ExposurePass.h"
#include "Foundation/Render/Passes/FxaaPass.h"
#include "Foundation/Render/Passes/MsaaResolvePass.h"
#include "Foundation/Render/Passes/SsgiPass.h"
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/Render/Passes/TaaPass.h"
#include "Foundation/Render/Passes/TonemapPass.h"
#include "Foundation/Render/Support/ComposedFrameFixture.h"
#include "Foundation/Render/Support/WideOrthographicView.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace foundation::render::testing
{
namespace
{

constexpr u32 kWidth = 320;
constexpr u32 kHeight = 180;



class ComposedFrameTest : public ComposedFrameFixture
{
protected:
    void SetUp() override
    {
        ComposedFrameFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sprites = std::make_unique<SpriteRenderer>(*device, Shaders(), 2);
        ASSERT_EQ(sprites->Initialize(), 0);
        registry.Register(renderer.get());
        registry.Register(sprites.get());
        MakeTarget(rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight, 4, {0.2f, 0.4f, 0.6f, 1.0f});
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            frame.reset();
            passes.reset();
            lighting.reset();
            taa.reset();
            sprites.reset();
        }
        ComposedFrameFixture::TearDown();
    }

    void MakeFrame(TaaPass* taaPass = nullptr)
    {
        frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, 2, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, taaPass, nullptr, nullptr, nullptr, nullptr);
    }

    // One composed frame of one view, the target copied out.
    void Compose(u32 frameIndex, RenderView** added = nullptr)
    {
        Submit(
            [&](rhi::CommandEncoder& encoder)
            {
                frame->Begin(encoder, frameIndex);
                RenderView* view = frame->AddView(scene, camera, settings, targetView, rhi::TextureFormat::RGBA8Unorm,
                                                  kWidth, kHeight, nullptr, nullptr, nullptr);
                if (added != nullptr)
                    *added = view;
                frame->End();
                CopyTargetOut(encoder);
            });
        ReadTarget(pixels);
    }

    u8 const* Pixel(u32 x, u32 y) const { return pixels.data() + (u64(y) * kWidth + x) * 4; }

    // Every pass of the HDR path that exists, initialised.
    struct Passes
    {
        Passes(rhi::Device& device, shaders::ShaderSystem& shaders, u32 inFlight = 2)
            : clusters(device, shaders, inFlight), tonemap(device, shaders, inFlight), bloom(device, shaders),
              taa(device, shaders), ao(device, shaders), fxaa(device, shaders, inFlight),
              exposure(device, shaders, inFlight), blit(device, shaders, inFlight), decal(device, shaders, inFlight),
              ssr(device, shaders), ssgi(device, shaders), msaa(device, shaders)
        {
        }
        bool Initialize()
        {
            return clusters.Initialize() == 0 && tonemap.Initialize() == 0 && bloom.Initialize() == 0 &&
                   taa.Initialize() == 0 && ao.Initialize() == 0 && fxaa.Initialize() == 0 &&
                   exposure.Initialize() == 0 && blit.Initialize() == 0 && decal.Initialize() == 0 &&
                   ssr.Initialize() == 0 && ssgi.Initialize() == 0 && msaa.Initialize() == 0;
        }
        ~Passes()
        {
            clusters.Shutdown();
            tonemap.Shutdown();
            bloom.Shutdown();
            taa.Shutdown();
            ao.Shutdown();
            fxaa.Shutdown();
            exposure.Shutdown();
            blit.Shutdown();
            decal.Shutdown();
            ssr.Shutdown();
            ssgi.Shutdown();
            msaa.Shutdown();
        }
        ClusterSystem clusters;
        TonemapPass tonemap;
        BloomPass bloom;
        TaaPass taa;
        AoPass ao;
        FxaaPass fxaa;
        ExposurePass exposure;
        DebugBlitPass blit;
        DecalPass decal;
        SsrPass ssr;
        SsgiPass ssgi;
        MsaaResolvePass msaa;
    };

    // With `sky` the lighting inputs too.
    void MakeFullFrame(u32 inFlight = 2, bool sky = false)
    {
        passes = std::make_unique<Passes>(*device, Shaders(), inFlight);
        ASSERT_TRUE(passes->Initialize());
        Passes& p = *passes;
        if (sky)
        {
            lighting = std::make_unique<Lighting>(*device, Shaders(), inFlight);
            ASSERT_TRUE(lighting->Initialize());
        }
        Lighting* const l = lighting.get();
        frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, inFlight, &p.clusters,
                                              &p.tonemap, l != nullptr ? &l->shadows : nullptr,
                                              l != nullptr ? &l->ibl : nullptr, l != nullptr ? &l->sky : nullptr,
                                              &p.bloom, &p.taa, &p.ao, &p.fxaa, &p.exposure, &p.blit);
        frame->SetDecal(&p.decal);
        frame->SetSsr(&p.ssr);
        frame->SetSsgi(&p.ssgi);
        frame->SetMsaaResolve(&p.msaa);
    }

    // The lighting inputs: shadow maps, image-based lighting and the sky.
    struct Lighting
    {
        Lighting(rhi::Device& device, shaders::ShaderSystem& shaders, u32 inFlight = 2)
            : shadows(device, inFlight), ibl(device, shaders), sky(device, shaders, inFlight)
        {
            shadows.SetShaderSystem(&shaders);
            shadows.SetResolutions(256, 64);
        }
        bool Initialize() { return ibl.Initialize() == 0 && sky.Initialize() == 0; }
        ~Lighting()
        {
            sky.Shutdown();
            ibl.Shutdown();
            shadows.Shutdown();
        }
        ShadowSystem shadows;
        IBLSystem ibl;
        SkyPass sky;
    };

    // With `screenPasses` every pass of the HDR path too, else straight into
    // the target.
    void MakeLitFrame(bool screenPasses)
    {
        lighting = std::make_unique<Lighting>(*device, Shaders());
        ASSERT_TRUE(lighting->Initialize());
        Lighting& l = *lighting;
        if (!screenPasses)
        {
            frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, 2, nullptr, nullptr,
                                                  &l.shadows, &l.ibl, &l.sky, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr);
            return;
        }
        passes = std::make_unique<Passes>(*device, Shaders());
        ASSERT_TRUE(passes->Initialize());
        Passes& p = *passes;
        frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, 2, &p.clusters, &p.tonemap,
                                              &l.shadows, &l.ibl, &l.sky, &p.bloom, &p.taa, &p.ao, &p.fxaa,
                                              &p.exposure, &p.blit);
        frame->SetMsaaResolve(&p.msaa);
    }

    std::unique_ptr<SpriteRenderer> sprites;
    std::unique_ptr<Passes> passes;
    std::unique_ptr<Lighting> lighting;
    std::unique_ptr<TaaPass> taa;
    std::unique_ptr<RenderFrame> frame;
    std::vector<u8> pixels;
};


// Where `name` first appears in `names` from `from` on; names.size() when absent.
u64 Find(std::vector<std::string> const& names, char const* name, u64 from = 0)
{
    for (u64 i = from; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    return names.size();
}

TEST_F(ComposedFrameTest, ALitCubeAndASpriteComposeIntoTheTargetAsTheRendererTestsDrawThem)
{
    GpuLogCapture log;
    MakeFrame();
    PhongCube const phong;
    Record(phong.mesh.Get(), phong.material.Get(), Float4x4::Identity());
    scene.AddLight(phong.light);
    scene.SetAmbient({0.05f, 0.05f, 0.05f});
    Float4 const tint{1.0f, 0.5f, 0.0f, 0.5f};
    SpriteRenderData* sprite = scene.Add<SpriteRenderData>();
    sprite->rendererId = sprites->RendererId();
    sprite->category = kCategoryTransparent;
    sprite->boundsCenter = {1.5f, 0.0f, 0.0f};
    sprite->orientation = 2;
    sprite->tint = tint;
    sprite->texture = materials.WhiteTexture();

    // Two frames: the second reuses the view and the graph's pooled targets.
    for (u32 f = 0; f < 2; ++f)
    {
        Compose(f);
        EXPECT_EQ(PassNames(frame->Graph()), (std::vector<std::string>{"depth.prepass", "forward", "transparent"}));

        // The cube's centre, shaded as the Phong renderer test computes it.
        u32 const cx = kWidth / 2;
        u32 const cy = kHeight / 2;
        Float3 const point{((f32(cx) + 0.5f) / (kWidth / 2.0f) - 1.0f) * 2.0f,
                           (1.0f - (f32(cy) + 0.5f) / (kHeight / 2.0f)) * 2.0f, 0.5f};
        u8 const* lit = Pixel(cx, cy);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(lit[c]), Unorm(phong.Shade(point, 0.05f, c)), 2) << "cube, channel " << c;

        // The sprite (x 1..2, pixels 240..320) blended over the clear colour.
        f32 const clear[3] = {Unorm(0.2f) / 255.0f, Unorm(0.4f) / 255.0f, Unorm(0.6f) / 255.0f};
        u8 const* blended = Pixel(280, cy);
        f32 const source[3] = {tint.x, tint.y, tint.z};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(blended[c]), Unorm(source[c] * tint.w + clear[c] * (1.0f - tint.w)), 1)
                << "sprite, channel " << c;
        u8 const* background = Pixel(40, 10);
        EXPECT_EQ(background[0], Unorm(0.2f));
        EXPECT_EQ(background[1], Unorm(0.4f));
        EXPECT_EQ(background[2], Unorm(0.6f));
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ComposedFrameTest, APickThroughTheComposerReturnsTheDrawnMeshsEntityAFrameCycleLater)
{
    GpuLogCapture log;
    MakeFrame();
    PickSystem picks(core::DefaultAllocator(), *device, 2);
    frame->SetPick(&picks);
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    // The cube at the origin covers pixels 120..200 x 67..113; the other one is off to the left.
    Record(cube.Get(), material.Get(), Float4x4::Identity(), (u64(3) << 32) | 17);
    Record(cube.Get(), material.Get(), Translation(-1.5f, 0.0f, 0.0f), 5);
    int const viewKey = 0;
    settings.pickKey = &viewKey;
    u32 const id = picks.Request(&viewKey, PickRect{150, 80, 20, 20});
    u32 const outside = picks.Request(&viewKey, PickRect{300, 10, 4, 4});
    for (u32 f = 0; f < 3; ++f)
    {
        Compose(f % 2);
        if (f == 0)
        {
            std::vector<std::string> const names = PassNames(frame->Graph());
            EXPECT_EQ(std::count(names.begin(), names.end(), "pick.ids"), 2);
            EXPECT_LT(Find(names, "pick.readback"), Find(names, "depth.prepass"));
        }
    }
    PickResult result;
    ASSERT_TRUE(picks.TryTakeResult(id, result));
    EXPECT_TRUE(result.valid);
    ASSERT_EQ(result.hits.Size(), 1u);
    EXPECT_EQ(result.hits[0], (PickHit{17, 3}));
    ASSERT_TRUE(picks.TryTakeResult(outside, result));
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.hits.IsEmpty()) << "the background";
    frame->SetPick(nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ComposedFrameTest, TheTaaJitterOverEightFramesIsTheHaltonSequence)
{
    taa = std::make_unique<TaaPass>(*device, Shaders());
    MakeFrame(taa.get());
    settings.taaEnabled = true;
    auto radical = [](u32 n, u32 base)
    {
        f32 result = 0.0f;
        f32 fraction = 1.0f / f32(base);
        for (; n > 0; n /= base, fraction /= f32(base))
            result += f32(n % base) * fraction;
        return result;
    };
    for (u32 f = 0; f < 9; ++f)
    {
        RenderView* view = nullptr;
        Compose(f % 2, &view);
        ASSERT_NE(view, nullptr);
        u32 const n = f % 8 + 1;
        // Orthographic: the translation row moves against the jitter.
        f32 const jx = 2.0f * (radical(n, 2) - 0.5f) / f32(kWidth);
        f32 const jy = 2.0f * (radical(n, 3) - 0.5f) / f32(kHeight);
        EXPECT_FLOAT_EQ(view->Camera().projection(3, 0), -jx) << "frame " << f;
        EXPECT_FLOAT_EQ(view->Camera().projection(3, 1), -jy) << "frame " << f;
        EXPECT_EQ(frame->JitterIndex(), (f + 1) % 8);
    }
    // A frame whose views apply no jitter leaves the index alone.
    settings.taaEnabled = false;
    Compose(1);
    EXPECT_EQ(frame->JitterIndex(), 1u);
}

TEST_F(ComposedFrameTest, TheHdrPathDeclaresItsPassesInOrder)
{
    GpuLogCapture log;
    MakeFullFrame();
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    settings.bloomEnabled = true;
    settings.bloomIntensity = 0.5f;
    settings.autoExposure = true;
    settings.fxaaEnabled = true;
    settings.ssrEnabled = true;
    settings.ssgiEnabled = true;
    settings.aoMode = AoMode::Gtao;
    settings.gbufferOutputs = true;
    settings.debugView.name = core::BasicString<char8_t>(u8"forward.normal");
    for (u32 f = 0; f < 2; ++f)
    {
        Compose(f);
        std::vector<std::string> const names = PassNames(frame->Graph());
        std::string all;
        for (std::string const& name : names)
            all += name + " ";
        // Each stage after the one before it.
        char const* const order[] = {"cluster.build",    "depth.prepass", "forward",  "ssgi.trace",
                                     "ssr.trace",        "ao.gen",        "ao.apply", "transparent",
                                     "exposure.measure", "tonemap",       "fxaa",     "debug.blit"};
        u64 at = 0;
        for (char const* name : order)
        {
            u64 const found = Find(names, name, at);
            ASSERT_LT(found, names.size()) << name << " after position " << at << " in: " << all;
            at = found + 1;
        }
        EXPECT_LT(Find(names, "transparent"), Find(names, "exposure.measure"));
        EXPECT_TRUE(frame->Graph().GetResource(u8"post.ldr").IsValid());
        EXPECT_FALSE(frame->Graph().GetResource(u8"forward.hdr.resolved").IsValid());
    }
    // TAA together with FXAA: no FXAA path.
    settings.taaEnabled = true;
    Compose(0);
    std::vector<std::string> const names = PassNames(frame->Graph());
    EXPECT_LT(Find(names, "taa"), Find(names, "transparent"));
    EXPECT_EQ(Find(names, "fxaa"), names.size());
    EXPECT_FALSE(frame->Graph().GetResource(u8"post.ldr").IsValid());
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The temporal filter averages GTAO's 64 noise rotations, so the rotation must
// follow the frames, not the two frame-in-flight slots they alternate between.
TEST_F(ComposedFrameTest, GtaoNoiseRotatesWithEveryFrameNotWithTheSlot)
{
    GpuLogCapture log;
    MakeFullFrame();
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    settings.aoMode = AoMode::Gtao;
    std::vector<u32> rotations;
    for (u32 f = 0; f < 4; ++f)
    {
        Compose(f % 2);
        rotations.push_back(passes->ao.LastGtao().frame);
        EXPECT_EQ(rotations.back(), frame->FrameCounter() % 64) << "frame " << f;
    }
    for (u32 f = 1; f < rotations.size(); ++f)
        EXPECT_EQ(rotations[f], (rotations[f - 1] + 1) % 64) << "frame " << f;
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// An orthographic view 400 wide and 200 high over a depth of 1000 (a
// projection determinant of 5e-8) is far from singular: the inverse
// projection the ambient occlusion reads depth through takes the view's
// corners back where the view box has them.
TEST_F(ComposedFrameTest, AWideOrthographicViewReachesTheScreenPassesUnprojectingToItsBox)
{
    GpuLogCapture log;
    MakeFullFrame();
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    camera.projection = testing::WideOrthographicProjection();
    settings.aoMode = AoMode::Gtao;
    Compose(0);
    Float4x4 inverse;
    std::memcpy(inverse.Data(), passes->ao.LastGtao().inverseProjection, 64);
    testing::ExpectUnprojectsToTheWideBox(inverse);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ComposedFrameTest, FourSamplesResolveBeforeTheScreenPasses)
{
    GpuLogCapture log;
    MakeFullFrame();
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    settings.msaaSamples = 4;
    settings.bloomIntensity = 0.0f; // bloom on with intensity 0: no bloom pass
    Compose(0);
    std::vector<std::string> const names = PassNames(frame->Graph());
    EXPECT_LT(Find(names, "forward"), Find(names, "msaa.colorResolve"));
    EXPECT_LT(Find(names, "msaa.colorResolve"), Find(names, "msaa.resolve"));
    EXPECT_LT(Find(names, "msaa.resolve"), Find(names, "tonemap"));
    rendergraph::RenderGraphResource const* depth =
        frame->Graph().Resolve(frame->Graph().GetResource(u8"forward.depth"));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->textureDesc.sampleCount, 4u);
    EXPECT_TRUE(frame->Graph().GetResource(u8"forward.hdr.resolved").IsValid());
    for (std::string const& name : names)
        EXPECT_EQ(name.rfind("bloom", 0), std::string::npos) << name;
    // The unlit cube's linear colour comes through the clamp curve, sRGB
    // encoded again into the unorm target.
    settings.tonemapOperator = false;
    Compose(1);
    u8 const* centre = Pixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre[0], Unorm(0.2f), 2);
    EXPECT_NEAR(centre[1], Unorm(0.6f), 2);
    EXPECT_NEAR(centre[2], Unorm(0.4f), 2);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ComposedFrameTest, CascadesAndAtlasTilesOfAShadowedSceneAreDrawnAndBound)
{
    GpuLogCapture log;
    ShadowSystem shadows(*device, 2);
    shadows.SetShaderSystem(&Shaders());
    shadows.SetResolutions(256, 64);
    frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, 2, nullptr, nullptr, &shadows,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = materials::CreatePBR(u8"lit", {0.8f, 0.5f, 0.3f, 1.0f}, 0.0f, 0.5f, u8"forward");
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    Record(cube.Get(), material.Get(), Translation(0.0f, 0.0f, -1.5f), 2);
    DirectionalShadow sun;
    sun.enabled = true;
    sun.direction = Normalize({-0.2f, -0.3f, -0.93f});
    scene.SetDirectionalShadow(sun);
    GpuLight light;
    light.type = u32(LightType::Directional);
    light.direction = sun.direction;
    light.color = {1.0f, 1.0f, 1.0f};
    light.intensity = 1.5f;
    scene.AddLight(light);
    LocalShadowCaster point;
    point.position = {0.0f, 2.0f, 0.0f};
    point.range = 8.0f;
    scene.AddLocalShadowCaster(point);
    for (u32 f = 0; f < 3; ++f)
    {
        Compose(f % 2);
        std::vector<std::string> const names = PassNames(frame->Graph());
        u64 atlas = 0;
        u64 cascades = 0;
        for (std::string const& name : names)
        {
            atlas += name == "shadow.atlas";
            cascades += name == "shadow.cascade";
        }
        EXPECT_EQ(atlas, 1u) << "the dynamic layer only";
        EXPECT_EQ(cascades, 4u);
        EXPECT_LT(Find(names, "shadow.cascade"), Find(names, "depth.prepass"));
        ASSERT_EQ(frame->ViewShadowInfo().Size(), 1u);
        EXPECT_TRUE(frame->ViewShadowInfo()[0].cascadesComputed);
        EXPECT_TRUE(frame->ViewShadowInfo()[0].shadowMapBound);
        EXPECT_EQ(frame->LocalShadowEntries().Size(), 6u) << "a point light's six faces";
        EXPECT_EQ(frame->ShadowCasterCount(&scene), 2u);
    }
    // The lit cube's face is still drawn in front of the other.
    u8 const* centre = Pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 0);
    device->WaitIdle();
    frame.reset();
    shadows.Shutdown();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The names of the graph resources the first pass called `pass` accesses.
std::vector<std::string> AccessedBy(rendergraph::RenderGraph const& graph, char const* pass)
{
    std::vector<std::string> names;
    for (rendergraph::RenderGraphPass const* declared : graph.Passes())
    {
        if (std::string(reinterpret_cast<char const*>(declared->name.Data()), declared->name.Size()) != pass)
            continue;
        for (rendergraph::RGResourceAccess const& access : declared->accesses)
            if (rendergraph::RenderGraphResource const* resource = graph.Resolve(access.handle))
                names.emplace_back(reinterpret_cast<char const*>(resource->name.Data()), resource->name.Size());
        break;
    }
    return names;
}

TEST_F(ComposedFrameTest, ImageBasedLightingShadowsClustersAndTheSkyTakeTheirPlacesInTheFrame)
{
    GpuLogCapture log;
    MakeLitFrame(true);
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = materials::CreatePBR(u8"lit", {0.8f, 0.5f, 0.3f, 1.0f}, 0.0f, 0.5f, u8"forward");
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    DirectionalShadow sun;
    sun.enabled = true;
    sun.direction = Normalize({-0.2f, -0.3f, -0.93f});
    scene.SetDirectionalShadow(sun);
    GpuLight light;
    light.type = u32(LightType::Directional);
    light.direction = sun.direction;
    light.color = {1.0f, 1.0f, 1.0f};
    light.intensity = 1.5f;
    scene.AddLight(light);
    scene.SetSky(SkySnapshot{});

    // A frame that draws no scene, as under a loading screen, renders no
    // lighting input: the lookup texture waits for the first scene.
    Submit(
        [&](rhi::CommandEncoder& encoder)
        {
            frame->Begin(encoder, 1);
            frame->End();
        });
    EXPECT_TRUE(PassNames(frame->Graph()).empty()) << PassNames(frame->Graph()).front();

    for (u32 f = 0; f < 2; ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        Compose(f);
        std::vector<std::string> const names = PassNames(frame->Graph());
        std::string all;
        for (std::string const& name : names)
            all += name + " ";
        u64 lightingPasses = 0;
        for (std::string const& name : names)
            lightingPasses += name.rfind("ibl.", 0) == 0;
        // The BRDF lookup and the new sky's 61 passes, then nothing until the sky changes.
        EXPECT_EQ(lightingPasses, f == 0 ? 62u : 0u) << all;
        std::vector<char const*> order = {"shadow.cascade", "cluster.build", "depth.prepass", "forward",
                                          "sky",            "transparent",   "tonemap"};
        if (f == 0)
            order.insert(order.begin(), {"ibl.brdf", "ibl.env.face", "ibl.env.mip", "ibl.sh", "ibl.prefilter"});
        u64 at = 0;
        for (char const* name : order)
        {
            u64 const found = Find(names, name, at);
            ASSERT_LT(found, names.size()) << name << " after position " << at << " in: " << all;
            at = found + 1;
        }
        EXPECT_EQ(Find(names, "sky", Find(names, "sky") + 1), names.size()) << "one sky for one view";
        // The forward pass reads the scene's lighting, its cascades and its light lists.
        std::vector<std::string> const reads = AccessedBy(frame->Graph(), "forward");
        for (char const* input : {"ibl.prefilter", "ibl.brdf", "ibl.sh", "shadow.map", "cluster.offsets",
                                  "cluster.indices"})
            EXPECT_NE(std::find(reads.begin(), reads.end(), input), reads.end()) << input;
        std::vector<std::string> const sky = AccessedBy(frame->Graph(), "sky");
        for (char const* input : {"forward.hdr", "forward.velocity", "forward.depth", "ibl.env"})
            EXPECT_NE(std::find(sky.begin(), sky.end(), input), sky.end()) << input;
    }
    EXPECT_EQ(lighting->ibl.ContextCount(), 1u);
    GpuSky const& block = lighting->sky.LastBlock();
    EXPECT_FLOAT_EQ(block.backgroundIntensity, SkySnapshot{}.skyBackgroundIntensity);
    EXPECT_FLOAT_EQ(block.sunIntensity, SkySnapshot{}.sunIntensity) << "a procedural sky has its sun disc";
    EXPECT_FLOAT_EQ(block.sunColor.z, 0.92f);
    EXPECT_FLOAT_EQ(block.sunDirection.z, sun.direction.z) << "the sun is the shadowed light";

    // With TAA the orthographic camera's forward pass is jittered, its sky not.
    settings.taaEnabled = true;
    u32 const jitterIndex = frame->JitterIndex();
    Compose(1);
    EXPECT_NE(frame->JitterIndex(), jitterIndex) << "the view was jittered";
    EXPECT_EQ(block.jitter.x, 0.0f);
    EXPECT_EQ(block.jitter.y, 0.0f);
    EXPECT_EQ(block.previousJitter.x, 0.0f);
    settings.taaEnabled = false;

    // A changed sun direction renders the scene's sky again.
    sun.direction = Normalize({0.3f, -0.8f, -0.2f});
    scene.SetDirectionalShadow(sun);
    Compose(0);
    std::vector<std::string> const names = PassNames(frame->Graph());
    EXPECT_LT(Find(names, "ibl.env.face"), Find(names, "shadow.cascade"));
    EXPECT_EQ(Find(names, "ibl.brdf"), names.size()) << "the lookup is rendered once";
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The temporal passes read motion with the projection jitter taken out: a
// still camera over a still cube and sky has none, whatever the jitter did
// between frames. Otherwise TAA resamples its history by the jitter's step
// every frame and smears every edge.
TEST_F(ComposedFrameTest, AStillSceneUnderTaaJitterHasNoMotion)
{
    GpuLogCapture log;
    MakeLitFrame(true);
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    scene.SetSky(SkySnapshot{});
    settings.taaEnabled = true;
    // Motion shown as 0.5 + motion / (2 * range): grey 128 for none; one
    // pixel of x motion is 16 levels.
    f32 const range = 4.0f / f32(kWidth);
    settings.debugView.name = core::BasicString<char8_t>(u8"forward.velocity");
    settings.debugView.rangeMin = -range;
    settings.debugView.rangeMax = range;
    struct Projection
    {
        char const* name;
        Float4x4 matrix;
    };
    Float4x4 const orthographic = camera.projection;
    Projection const projections[] = {
        {"perspective", Float4x4::PerspectiveFovRH(0.9f, f32(kWidth) / f32(kHeight), 0.1f, 10.0f)},
        {"orthographic", orthographic}};
    for (Projection const& projection : projections)
    {
        SCOPED_TRACE(projection.name);
        camera.projection = projection.matrix;
        // From the third frame on the previous jitter differs from the current one.
        for (u32 f = 0; f < 4; ++f)
        {
            Compose(f % 2);
            if (f < 2)
                continue;
            u32 moving = 0;
            int worst = 0;
            for (u32 y = 0; y < kHeight; ++y)
                for (u32 x = 0; x < kWidth; ++x)
                {
                    u8 const* texel = Pixel(x, y);
                    for (int c = 0; c < 2; ++c)
                    {
                        int const off = std::abs(int(texel[c]) - 128);
                        worst = std::max(worst, off);
                        moving += off > 2 ? 1 : 0;
                    }
                }
            u8 const* centre = Pixel(kWidth / 2, kHeight / 2);
            EXPECT_EQ(moving, 0u) << "frame " << f << ", worst " << worst << ", centre " << int(centre[0]) << ", "
                                  << int(centre[1]) << ", corner " << int(Pixel(4, 4)[0]) << ", "
                                  << int(Pixel(4, 4)[1]);
        }
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ComposedFrameTest, AColourSkyFillsWhereDepthIsFarAndLeavesTheGeometry)
{
    GpuLogCapture log;
    MakeLitFrame(false);
    // A half-float target so that the sky's values come back exactly.
    rhi::Texture* hdrTarget = nullptr;
    rhi::TextureView* hdrView = nullptr;
    rhi::Buffer* hdrReadback = nullptr;
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::RGBA16Float;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
    ASSERT_EQ(device->CreateTexture(desc, hdrTarget), core::ErrorCode::Ok);
    ASSERT_EQ(device->CreateTextureView(hdrTarget, rhi::TextureViewDesc{}, hdrView), core::ErrorCode::Ok);
    rhi::BufferDesc buffer;
    buffer.size = u64(kWidth) * kHeight * 8;
    buffer.usage = rhi::BufferUsage::CopyDst;
    buffer.memory = rhi::MemoryLocation::GpuToCpu;
    ASSERT_EQ(device->CreateBuffer(buffer, hdrReadback), core::ErrorCode::Ok);

    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    SkySnapshot sky;
    sky.skyMode = u32(SkyMode::Color);
    sky.skyZenith = {0.25f, 0.5f, 0.75f};
    sky.skyIntensity = 1.0f;
    sky.skyBackgroundIntensity = 2.0f;
    sky.sunIntensity = 0.0f;
    scene.SetSky(sky);
    settings.targetTexture = hdrTarget;

    std::vector<u16> texels(u64(kWidth) * kHeight * 4);
    Submit(
        [&](rhi::CommandEncoder& encoder)
        {
            frame->Begin(encoder, 0);
            frame->AddView(scene, camera, settings, hdrView, rhi::TextureFormat::RGBA16Float, kWidth, kHeight,
                           nullptr, nullptr, nullptr);
            frame->End();
            rhi::BufferTextureCopyRegion region;
            region.bytesPerRow = kWidth * 8;
            region.rowsPerImage = kHeight;
            region.extent = {kWidth, kHeight, 1};
            encoder.CopyTextureToBuffer(hdrTarget, hdrReadback, region);
        });
    std::memcpy(texels.data(), hdrReadback->Map(), texels.size() * 2);
    hdrReadback->Unmap();
    std::vector<std::string> const names = PassNames(frame->Graph());
    EXPECT_LT(Find(names, "forward"), Find(names, "sky"));
    EXPECT_LT(Find(names, "sky"), Find(names, "transparent"));

    auto const half = [](u16 h)
    {
        u32 const exponent = (h >> 10) & 0x1Fu;
        u32 const bits = exponent == 0 ? 0u : ((exponent - 15 + 127) << 23) | (u32(h & 0x3FFu) << 13);
        f32 value = 0.0f;
        std::memcpy(&value, &bits, 4);
        return value;
    };
    // Zenith times the background intensity, exact in half floats; the cube
    // (x and y -0.5..0.5 of the -2..2 view) keeps its unlit colour, linear.
    f32 const skyColor[3] = {0.5f, 1.0f, 1.5f};
    f32 const cubeColor[3] = {SrgbToLinear(0.2f), SrgbToLinear(0.6f), SrgbToLinear(0.4f)};
    u32 skyWrong = 0;
    u32 cubeWrong = 0;
    u32 skyPixels = 0;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            f32 const px = (f32(x) + 0.5f) / (kWidth / 2.0f) - 1.0f;
            f32 const py = 1.0f - (f32(y) + 0.5f) / (kHeight / 2.0f);
            bool const inside = std::abs(px) < 0.24f && std::abs(py) < 0.24f;
            bool const outside = std::abs(px) > 0.26f || std::abs(py) > 0.26f;
            u16 const* texel = texels.data() + (u64(y) * kWidth + x) * 4;
            for (int c = 0; c < 3; ++c)
            {
                if (outside)
                    skyWrong += half(texel[c]) == skyColor[c] ? 0 : 1;
                else if (inside)
                    cubeWrong += std::abs(half(texel[c]) - cubeColor[c]) < 2e-3f ? 0 : 1;
            }
            skyPixels += outside;
        }
    EXPECT_GT(skyPixels, kWidth * kHeight / 2);
    EXPECT_EQ(skyWrong, 0u) << "corner " << half(texels[0]) << ", " << half(texels[1]) << ", " << half(texels[2]);
    EXPECT_EQ(cubeWrong, 0u) << "centre "
                             << half(texels[(u64(kHeight / 2) * kWidth + kWidth / 2) * 4]);
    device->WaitIdle();
    frame.reset();
    device->DestroyBuffer(hdrReadback);
    device->DestroyTextureView(hdrView);
    device->DestroyTexture(hdrTarget);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ComposedFrameTest, AoDebugDisplayUnmatchedDebugNamesAndTwoViewsOnOneTarget)
{
    GpuLogCapture log;
    MakeFullFrame();
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({0.2f, 0.6f, 0.4f, 1.0f});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    // The AO debug channel with the view's AO off: AO runs, nothing applies it.
    frame->SetAo(AoMode::Off, 0.6f, 0.5f, 1.0f, 1);
    settings.debugView.name = core::BasicString<char8_t>(u8"no.such.texture");
    Compose(0);
    std::vector<std::string> names = PassNames(frame->Graph());
    EXPECT_LT(Find(names, "ao.gen"), names.size());
    EXPECT_EQ(Find(names, "ao.apply"), names.size());
    EXPECT_EQ(Find(names, "debug.blit"), names.size()) << "a name that matches no texture";
    frame->SetAo(AoMode::Off, 0.6f, 0.5f, 1.0f, 0);
    settings.debugView.name = core::BasicString<char8_t>();

    // Two views side by side on one target: imported once, cleared only by the first.
    Submit(
        [&](rhi::CommandEncoder& encoder)
        {
            frame->Begin(encoder, 1);
            for (u32 x : {0u, kWidth / 2})
            {
                ViewSettings half = settings;
                half.viewportX = x;
                half.viewportWidth = kWidth / 2;
                half.viewportHeight = kHeight;
                frame->AddView(scene, camera, half, targetView, rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight,
                               nullptr, nullptr, nullptr);
            }
            frame->End();
        });
    std::vector<rhi::LoadOp> loads;
    std::vector<int> viewportXs;
    for (rendergraph::RenderGraphPass const* pass : frame->Graph().Passes())
    {
        if (std::string(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size()) != "tonemap")
            continue;
        loads.push_back(pass->colorTargets[0].load);
        viewportXs.push_back(pass->viewportX);
    }
    EXPECT_EQ(loads, (std::vector<rhi::LoadOp>{rhi::LoadOp::Clear, rhi::LoadOp::Load}));
    EXPECT_EQ(viewportXs, (std::vector<int>{0, int(kWidth / 2)}));
    u32 imports = 0;
    for (rendergraph::RenderGraphResource const* r : frame->Graph().Resources())
        imports += r != nullptr && r->name.View() == StringView(u8"forward.color");
    EXPECT_EQ(imports, 1u);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Row-vector placement: scale, then translate.
std::string ReferencePath(char const* name)
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/Tests/Foundation/Render/Frame/Fixtures/" + name;
}

// Within `tolerance` per channel everywhere but a few isolated pixels (edges
// whose coverage may round the other way on another CPU). A missing or
// differing reference gets the frame written beside the test's temporary
// files for inspection.
void ExpectMatchesReference(std::vector<u8> const& rgba, char const* name)
{
    constexpr int kTolerance = 6;
    constexpr u32 kOutliers = kWidth * kHeight / 500;
    ::foundation::testing::DecodedPng const png = ::foundation::testing::DecodePng(ReferencePath(name));
    u32 outliers = 0;
    int worst = 0;
    u64 sum = 0;
    bool const sized = png.loaded && png.width == int(kWidth) && png.height == int(kHeight) && png.channels == 4;
    if (sized)
    {
        for (u64 i = 0; i < rgba.size(); i += 4)
        {
            int pixelWorst = 0;
            for (u64 c = 0; c < 3; ++c)
            {
                int const d = std::abs(int(rgba[i + c]) - int(png.pixels[i + c]));
                pixelWorst = std::max(pixelWorst, d);
                sum += u64(d);
            }
            worst = std::max(worst, pixelWorst);
            outliers += pixelWorst > kTolerance;
        }
    }
    double const mean = double(sum) / double(u64(kWidth) * kHeight * 3);
    bool const matches = sized && outliers <= kOutliers && mean < 0.5;
    EXPECT_TRUE(matches) << name << ": " << (sized ? "" : "no 320 x 180 RGBA reference; ") << outliers
                         << " pixels off by more than " << kTolerance << " (worst " << worst << "), mean difference "
                         << mean;
    if (matches)
        return;
    char const* tmp = std::getenv("TMPDIR");
    std::string const path = std::string(tmp != nullptr ? tmp : "/tmp") + "/actual-" + name;
    image::Image const image(kWidth, kHeight, image::PixelFormat::RGBA8, Span<u8 const>(rgba.data(), rgba.size()));
    if (image::io::SaveImage(image, StringView(reinterpret_cast<char8_t const*>(path.data()), path.size()),
                             image::io::ImageFileFormat::PNG, 90) == core::ErrorCode::Ok)
        std::printf("the frame is written to %s\n", path.c_str());
}

// A room: a glossy floor, a red back wall, a blue block on the floor, a
// yellow decal on the floor and a sprite in front, lit by one sun, seen by a
// perspective camera, with MSAA 4, decals, SSGI, SSR, GTAO and TAA on.
class ComposedRoomTest : public ComposedFrameTest
{
protected:
    void SetUp() override
    {
        ComposedFrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeFullFrame();
        FillRoom(cube.Get());

        camera.view = Float4x4::LookAtRH({0.0f, 1.6f, 4.0f}, {0.0f, 0.6f, 0.0f}, {0.0f, 1.0f, 0.0f});
        camera.position = {0.0f, 1.6f, 4.0f};
        camera.projection = Float4x4::PerspectiveFovRH(1.0f, f32(kWidth) / f32(kHeight), 0.1f, 20.0f);
        camera.farDistance = 20.0f;
        settings.msaaSamples = 4;
        settings.ssgiEnabled = true;
        settings.ssrEnabled = true;
        settings.aoMode = AoMode::Gtao;
        settings.taaEnabled = true;
        settings.gbufferOutputs = true;
        settings.bloomEnabled = false;
    }

    // The room's records into an emptied scene, the block drawn with `blockMesh`.
    void FillRoom(geometry::StaticMesh* blockMesh)
    {
        scene.Reset();
        Record(cube.Get(), floor.Get(), Placed({8.0f, 0.2f, 8.0f}, {0.0f, -0.1f, 0.0f}), 1);
        Record(cube.Get(), wall.Get(), Placed({8.0f, 4.0f, 0.2f}, {0.0f, 2.0f, -2.0f}), 2);
        Record(blockMesh, block.Get(), Placed({1.0f, 1.0f, 1.0f}, {0.9f, 0.5f, -0.6f}), 3);
        GpuLight sun;
        sun.type = u32(LightType::Directional);
        sun.direction = Normalize({-0.4f, -0.8f, -0.45f});
        sun.color = {1.0f, 0.95f, 0.9f};
        sun.intensity = 3.0f;
        scene.AddLight(sun);
        scene.SetAmbient({0.15f, 0.15f, 0.18f});
        DecalInstance decal;
        decal.transform = Placed({1.2f, 0.5f, 1.2f}, {-1.2f, 0.0f, 0.4f});
        decal.color = {1.0f, 0.85f, 0.1f, 0.9f};
        decal.texture = materials.WhiteTexture();
        scene.AddDecal(decal);
        SpriteRenderData* sprite = scene.Add<SpriteRenderData>();
        sprite->rendererId = sprites->RendererId();
        sprite->category = kCategoryTransparent;
        sprite->boundsCenter = {-0.3f, 1.1f, 1.0f};
        sprite->orientation = 2;
        sprite->tint = {0.2f, 1.0f, 0.4f, 0.5f};
        sprite->texture = materials.WhiteTexture();
    }

    // The pixel a world point lands on.
    std::pair<u32, u32> PixelOf(Float3 p) const
    {
        Float4x4 const m = camera.ViewProjection();
        f32 clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = p.x * m(0, c) + p.y * m(1, c) + p.z * m(2, c) + m(3, c);
        return {u32((clip[0] / clip[3] * 0.5f + 0.5f) * f32(kWidth)),
                u32((0.5f - clip[1] / clip[3] * 0.5f) * f32(kHeight))};
    }

    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> floor =
        materials::CreatePBR(u8"floor", {0.6f, 0.6f, 0.6f, 1.0f}, 0.0f, 0.1f, u8"forward");
    core::RefPtr<Material> wall = materials::CreatePBR(u8"wall", {0.9f, 0.15f, 0.1f, 1.0f}, 0.0f, 0.9f, u8"forward");
    core::RefPtr<Material> block =
        materials::CreatePBR(u8"block", {0.1f, 0.3f, 0.9f, 1.0f}, 0.0f, 0.5f, u8"forward");
};

// The composer starts at jitter index 0, so each frame's jitter is fixed.
TEST_F(ComposedRoomTest, EveryScreenPassRunsInOrderAndTheFramesMatchTheirReferences)
{
    GpuLogCapture log;
    char const* const references[] = {"composed-room-frame1.png", nullptr, nullptr, "composed-room-frame4.png"};
    for (u32 f = 0; f < 4; ++f)
    {
        ASSERT_EQ(frame->JitterIndex(), f);
        Compose(f % 2);
        // The screen passes' stages, each wholly after the one before.
        std::vector<std::string> const names = PassNames(frame->Graph());
        char const* const stages[] = {"msaa.colorResolve", "msaa.resolve", "decal", "ssgi.", "ssr.",
                                      "ao.",               "taa",          "transparent"};
        std::vector<u64> seen;
        std::string all;
        for (std::string const& name : names)
        {
            all += name + " ";
            for (u64 s = 0; s < std::size(stages); ++s)
            {
                std::string const stage = stages[s];
                if (stage.back() == '.' ? name.rfind(stage, 0) == 0 : name == stage)
                    seen.push_back(s);
            }
        }
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << all;
        for (u64 s = 0; s < std::size(stages); ++s)
            EXPECT_NE(std::find(seen.begin(), seen.end(), s), seen.end()) << stages[s] << " missing from: " << all;
        if (references[f] != nullptr)
            ExpectMatchesReference(pixels, references[f]);
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The render subsystem hands a forced debug mode (3 from "ENV_AO_DEBUG=3")
// to SetAo; the tone map then shows the unblurred occlusion image in grey
// instead of the scene.
TEST_F(ComposedRoomTest, AoDebugModeThreeShowsTheOcclusionImageInTheToneMap)
{
    GpuLogCapture log;
    frame->SetAo(AoMode::Gtao, 0.6f, 0.5f, 1.0f, 3);
    settings.tonemapOperator = false;
    settings.aoIntensity = 2.0f;
    Compose(0);
    std::vector<std::string> const names = PassNames(frame->Graph());
    EXPECT_LT(Find(names, "ao.gen"), names.size());
    EXPECT_EQ(Find(names, "ao.blur"), names.size());
    EXPECT_EQ(Find(names, "ao.apply"), names.size());
    rendergraph::RGHandle const raw = frame->Graph().GetResource(u8"ao.raw");
    bool toneMapReadsAo = false;
    for (rendergraph::RenderGraphPass const* pass : frame->Graph().Passes())
        if (pass->name.View() == StringView(u8"tonemap"))
            for (rendergraph::RGResourceAccess const& access : pass->accesses)
                toneMapReadsAo = toneMapReadsAo || (access.IsRead() && access.handle.index == raw.index);
    EXPECT_TRUE(toneMapReadsAo);

    for (u32 y = 0; y < kHeight; y += 7)
        for (u32 x = 0; x < kWidth; x += 7)
        {
            u8 const* p = Pixel(x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "not grey at " << x << ", " << y;
        }
    // Open floor and the wall are unoccluded; the floor right in front of the
    // block's base is in its shadow of ambient light.
    auto const [floorX, floorY] = PixelOf({0.3f, 0.0f, 2.0f});
    auto const [wallX, wallY] = PixelOf({-1.5f, 2.5f, -1.9f});
    auto const [creaseX, creaseY] = PixelOf({0.9f, 0.0f, -0.06f});
    EXPECT_GE(Pixel(floorX, floorY)[0], 245);
    EXPECT_GE(Pixel(wallX, wallY)[0], 245);
    EXPECT_LT(Pixel(creaseX, creaseY)[0], 215);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A mirror-like metal floor under a bright sky with a red block on it: the
// forward pass already reflects the sky, so with SSR on the floor is no
// brighter where rays leave the screen, and where they hit the block the
// block's reflection takes the sky's place instead of adding to it.
TEST_F(ComposedRoomTest, TracedReflectionsReplaceTheEnvironmentsInsteadOfAddingToIt)
{
    GpuLogCapture log;
    device->WaitIdle();
    frame.reset();
    passes.reset();
    MakeFullFrame(2, true);
    core::RefPtr<Material> mirror = materials::CreatePBR(u8"mirror", {0.9f, 0.9f, 0.9f, 1.0f}, 1.0f, 0.05f, u8"forward");
    core::RefPtr<Material> red = materials::CreatePBR(u8"red", {0.8f, 0.05f, 0.05f, 1.0f}, 0.0f, 0.8f, u8"forward");
    scene.Reset();
    Record(cube.Get(), mirror.Get(), Placed({8.0f, 0.2f, 8.0f}, {0.0f, -0.1f, 0.0f}), 1);
    Record(cube.Get(), red.Get(), Placed({1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, -1.0f}), 2);
    SkySnapshot sky;
    sky.skyMode = u32(SkyMode::Color);
    sky.skyZenith = {1.5f, 1.6f, 1.8f};
    sky.skyHorizon = {1.5f, 1.6f, 1.8f};
    sky.sunIntensity = 0.0f;
    scene.SetSky(sky);
    scene.SetAmbient({0.05f, 0.05f, 0.05f});
    settings.msaaSamples = 1;
    settings.ssgiEnabled = false;
    settings.aoMode = AoMode::Off;
    settings.taaEnabled = false;
    settings.tonemapOperator = false;
    settings.exposure = 0.4f;

    auto const shoot = [&](bool ssr)
    {
        settings.ssrEnabled = ssr;
        for (u32 f = 0; f < 3; ++f)
            Compose(f % 2);
        return pixels;
    };
    std::vector<u8> const off = shoot(false);
    std::vector<u8> const on = shoot(true);
    auto const at = [&](std::vector<u8> const& image, Float3 p)
    {
        auto const [x, y] = PixelOf(p);
        if (x >= kWidth || y >= kHeight || image.size() != u64(kWidth) * kHeight * 4)
        {
            ADD_FAILURE() << p.x << ", " << p.z << " is not on the screen";
            return std::array<int, 3>{-1000, -1000, -1000};
        }
        u8 const* texel = image.data() + (u64(y) * kWidth + x) * 4;
        return std::array<int, 3>{texel[0], texel[1], texel[2]};
    };
    // Beside the block, the floor mirrors the sky above the screen's top.
    for (Float3 const p : {Float3{-1.8f, 0.0f, 1.5f}, Float3{1.8f, 0.0f, 1.5f}, Float3{-1.2f, 0.0f, 2.0f}})
    {
        std::array<int, 3> const a = at(off, p);
        std::array<int, 3> const b = at(on, p);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(b[c], a[c] + 2) << "channel " << c << " at " << p.x << ", " << p.z;
    }
    // In front of the block the floor mirrors it: red where the sky was.
    Float3 const reflected{0.0f, 0.0f, -0.3f};
    std::array<int, 3> const sky0 = at(off, reflected);
    std::array<int, 3> const block = at(on, reflected);
    EXPECT_GT(block[0] - block[2], sky0[0] - sky0[2] + 30) << "the block's red in the reflection";
    EXPECT_LT(block[0] + block[1] + block[2], sky0[0] + sky0[1] + sky0[2]) << "the bright sky's reflection is gone";
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A render size past the device's largest texture side: every pass renders
// at the clamped size, the driver is never asked for more, and the frame
// shows the room.
TEST_F(ComposedRoomTest, ARenderSizePastTheDevicesLimitIsClampedWithOneWarning)
{
    GpuLogCapture log;
    foundation::testing::LogCapture engineLog;
    u32 const limit = device->EnabledFeatures().maxTextureDimension2D;
    settings.sceneSize = SceneSize(limit * 4, 16);
    RenderView* view = nullptr;
    for (u32 f = 0; f < 2; ++f)
        Compose(f % 2, &view);
    EXPECT_EQ(view->Width(), limit);
    EXPECT_EQ(view->Height(), 4u);
    std::vector<std::string> const names = PassNames(frame->Graph());
    EXPECT_NE(std::find(names.begin(), names.end(), std::string("taa")), names.end());
    EXPECT_EQ(engineLog.Messages(core::LogLevel::Warning, "Render").size(), 1u);
    EXPECT_TRUE(engineLog.Messages(core::LogLevel::Error, "VkTexture").empty());
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Views side by side on the target, each over a cube of its own albedo
// filling it, with auto exposure, TAA and SSR on, under the sky, while a
// reflection probe is captured in the same frame. Past eight views (and past
// the sky pass's sixteen fixed slots) every view keeps its own history and
// bind groups: the frame stays valid and auto exposure brings every view,
// dark or light, to about the same grey.
class ComposedManyViewsTest : public ComposedFrameTest
{
protected:
    static constexpr u32 kSize = 16;
    static constexpr u32 kStride = 18;

    void SetUp() override
    {
        ComposedFrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeFullFrame(2, true);
        probes = std::make_unique<ReflectionProbeSystem>(*device, Shaders());
        probes->SetResolution(16);
        ASSERT_EQ(probes->Initialize(), 0);
        frame->SetProbes(probes.get());
        SkySnapshot sky;
        sky.skyMode = u32(SkyMode::Color);
        sky.skyZenith = {0.05f, 0.05f, 0.08f};
        sky.sunIntensity = 0.0f;
        scene.SetSky(sky);
        scene.SetAmbient({0.5f, 0.5f, 0.5f});
        for (u32 k = 0; k < 17; ++k)
        {
            // Albedos from 0.03 to 0.9, in no order along the row.
            f32 const albedo = 0.03f * std::pow(30.0f, f32((k * 7) % 17) / 16.0f);
            cubeMaterials.push_back(materials::CreatePBR(u8"view", {albedo, albedo, albedo, 1.0f}, 0.0f, 0.9f,
                                                         u8"forward"));
            Record(cube.Get(), cubeMaterials.back().Get(), Placed({2.0f, 2.0f, 2.0f}, {10.0f * f32(k), 0.0f, 0.0f}),
                   k + 1);
        }
        probe.id = 3;
        probe.halfExtents = {4.0f, 4.0f, 4.0f};
        probe.position = {0.0f, 0.0f, 2.5f};
        probe.intensity = 1.0f;
        settings.autoExposure = true;
        settings.minExposure = 1e-4f;
        settings.maxExposure = 1e4f;
        settings.taaEnabled = true;
        settings.ssrEnabled = true;
        settings.bloomEnabled = false;
        settings.sceneSize = SceneSize(kSize, kSize);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            frame.reset();
            probes.reset();
        }
        ComposedFrameTest::TearDown();
    }

    // One frame of `views` views, the probe moved so that it is captured again.
    void ComposeViews(u32 views, u32 frameIndex)
    {
        probe.position.x = probe.position.x == 0.0f ? 0.001f : 0.0f;
        probes->BeginFrame();
        probes->Assign(&scene, Span<ReflectionProbe const>(&probe, 1));
        Submit(
            [&](rhi::CommandEncoder& encoder)
            {
                frame->Begin(encoder, frameIndex);
                for (u32 k = 0; k < views; ++k)
                {
                    ViewCamera view;
                    Float3 const eye{10.0f * f32(k), 0.0f, 2.2f};
                    view.view = Float4x4::LookAtRH(eye, {eye.x, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
                    view.position = eye;
                    view.projection = Float4x4::PerspectiveFovRH(1.0f, 1.0f, 0.1f, 20.0f);
                    view.farDistance = 20.0f;
                    ViewSettings own = settings;
                    own.viewportX = kStride * k;
                    own.viewportWidth = kSize;
                    own.viewportHeight = kSize;
                    own.historyKey = 100 + k;
                    frame->AddView(scene, view, own, targetView, rhi::TextureFormat::RGBA8Unorm, kWidth, kHeight,
                                   nullptr, nullptr, nullptr);
                }
                frame->End();
                CopyTargetOut(encoder);
            });
        ReadTarget(pixels);
    }

    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    std::unique_ptr<ReflectionProbeSystem> probes;
    ReflectionProbe probe;
    std::vector<core::RefPtr<Material>> cubeMaterials;
};

TEST_F(ComposedManyViewsTest, NineAndSeventeenViewsWithAutoExposureTaaAndSsrEachKeepTheirOwnExposure)
{
    GpuLogCapture log;
    for (u32 const views : {9u, 17u})
    {
        SCOPED_TRACE(std::to_string(views) + " views");
        for (u32 f = 0; f < 4; ++f)
            ComposeViews(views, f % 2);
        std::vector<std::string> const names = PassNames(frame->Graph());
        EXPECT_EQ(u64(std::count(names.begin(), names.end(), std::string("exposure.measure"))), views);
        EXPECT_EQ(u64(std::count(names.begin(), names.end(), std::string("probes.blit"))), 6u);
        int lowest = 255;
        int highest = 0;
        for (u32 k = 0; k < views; ++k)
        {
            int const grey = Pixel(kStride * k + kSize / 2, kSize / 2)[1];
            lowest = std::min(lowest, grey);
            highest = std::max(highest, grey);
        }
        // Without exposure of their own the albedos' 30 : 1 would show.
        EXPECT_GT(lowest, 40);
        EXPECT_LE(highest - lowest, 24) << "from " << lowest << " to " << highest;
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The room with one or two frames in flight, under a sky, its view size,
// screen-pass settings and block mesh changed every `period` frames. Groups
// retired at a change live four frames and idle ones are evicted after 64,
// so a retired list holds at most a change's worth of objects (32; 19 is
// the most seen) and a cache a few changes' worth (64; 44 seen, the SSGI
// pass's five maps together). Lists aged by a frame index instead grow with
// every change under one frame in flight.
class ComposedAgingTest : public ComposedRoomTest, public ::testing::WithParamInterface<u32>
{
protected:
    static constexpr usize kRetiredBound = 32;
    static constexpr usize kCacheBound = 64;

    void Soak(u32 frames, u32 period)
    {
        GpuLogCapture log;
        u32 const inFlight = GetParam();
        device->WaitIdle();
        frame.reset();
        passes.reset();
        MakeFullFrame(inFlight, true);
        Passes& p = *passes;
        SkyPass const& sky = lighting->sky;
        struct Size
        {
            u32 width;
            u32 height;
        };
        Size const sizes[] = {{64, 36}, {80, 45}, {48, 27}};
        AoMode const aoModes[] = {AoMode::Gtao, AoMode::Ssao, AoMode::Off};
        settings.msaaSamples = 1;
        core::RefPtr<geometry::StaticMesh> blockMesh;
        std::map<std::string, usize> peak;
        auto const note = [&](char const* name, usize value) { peak[name] = std::max(peak[name], value); };
        for (u32 f = 0; f < frames; ++f)
        {
            if (f % period == 0)
            {
                u32 const k = f / period;
                blockMesh = MakeCube();
                FillRoom(blockMesh.Get());
                scene.SetSky(SkySnapshot{});
                settings.sceneSize = SceneSize(sizes[k % 3].width, sizes[k % 3].height);
                settings.taaEnabled = k % 2 == 0;
                settings.ssrEnabled = k % 3 != 1;
                settings.ssgiEnabled = k % 4 < 2;
                settings.aoMode = aoModes[k % 3];
                settings.bloomEnabled = k % 2 == 1;
                settings.msaaSamples = k % 4 == 3 ? 4 : 1;
            }
            Compose(f % inFlight);
            if (f < period)
                continue;
            note("ao.retired", p.ao.RetiredCount());
            note("ao.cached", p.ao.CachedGroups());
            note("ssr.retired", p.ssr.RetiredCount());
            note("ssr.cached", p.ssr.CachedGroups());
            note("ssgi.retired", p.ssgi.RetiredCount());
            note("ssgi.cached", p.ssgi.CachedGroups());
            note("taa.cached", p.taa.CachedGroups());
            note("msaa.cached", p.msaa.CachedGroups());
            note("decal.retired", p.decal.RetiredCount());
            note("decal.groups", p.decal.TextureGroups());
            note("bloom.cached", p.bloom.CachedGroupCount());
            note("sky.retired", sky.RetiredCount());
            note("mesh.retired", renderer->MeshCache().RetiredCount());
            note("mesh.entries", renderer->MeshCache().Size());
            note("mesh.retiredGroups", renderer->RetiredBindGroupCount());
        }
        std::string all;
        for (auto const& [name, value] : peak)
        {
            all += name + "=" + std::to_string(value) + " ";
            EXPECT_LE(value, name.find("retired") != std::string::npos ? kRetiredBound : kCacheBound) << name;
        }
        std::printf("peaks over %u frames, %u in flight: %s\n", frames, inFlight, all.c_str());
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
};

TEST_P(ComposedAgingTest, CachesAndRetiredListsStayBoundedWhileTheSceneChanges)
{
    Soak(120, 10);
}

// The long form: 1,000 frames, a change every 50 (run with
// --gtest_also_run_disabled_tests).
TEST_P(ComposedAgingTest, DISABLED_CachesAndRetiredListsStayBoundedOverAThousandFrames)
{
    Soak(1000, 50);
}

INSTANTIATE_TEST_SUITE_P(FramesInFlight, ComposedAgingTest, ::testing::Values(1u, 2u));

} // namespace
} // namespace foundation::render::testing
