#include "Foundation/Render/Passes/DecalPass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"
#include "Support/LogCapture.h"

#include <cmath>

namespace foundation::render::testing
{
namespace
{

constexpr f32 kSurfaceDistance = 5.0f;


class DecalPassTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        if (device == nullptr)
            return;
        pass = std::make_unique<DecalPass>(*device, *shaders, 2);
        ASSERT_EQ(pass->Initialize(), 0);
        projection = Float4x4::PerspectiveFovRH(1.0f, f32(kWidth) / f32(kHeight), kNear, kFar);
        depth = MakeFloatImage([](u32, u32) { return ReversedDepth(kSurfaceDistance); });
        std::vector<u16> grey(u64(kWidth) * kHeight * 4);
        for (u64 i = 0; i < grey.size(); ++i)
            grey[i] = FloatToHalf(i % 4 == 3 ? 1.0f : 0.5f);
        color = MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight,
                            rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget, grey.data(), 8);
        u8 const white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        texture = MakeTexture(TextureFormat::RGBA8Unorm, 2, 2, rhi::TextureUsage::Sampled, white, 4);
    }

    void ReleasePasses() override { pass.reset(); }

    // A 2 x 2 x 2 box on the wall straight ahead, projecting along z.
    static DecalInstance Decal(rhi::TextureView* view)
    {
        DecalInstance decal;
        decal.transform = Float4x4::Identity();
        decal.transform.Data()[0] = 2.0f;
        decal.transform.Data()[5] = 2.0f;
        decal.transform.Data()[10] = 2.0f;
        decal.transform.Data()[14] = -kSurfaceDistance;
        decal.color = core::Float4{1.0f, 0.0f, 0.0f, 1.0f};
        decal.texture = view;
        return decal;
    }

    RGHandle Declare(core::Span<DecalInstance const> decals, u32 frame, u32 width = kWidth, u32 sampleCount = 1)
    {
        pass->BeginFrame(frame, frame);
        RGHandle const target = graph->ImportTarget(u8"color", color.texture, color.view,
                                                    rhi::ResourceState::ShaderRead, rhi::ResourceState::ShaderRead);
        pass->DeclareDecals(*graph, target, ImportSampled(depth, u8"depth"), decals, projection, width, kHeight, 0, 0,
                            width, kHeight, sampleCount);
        pass->EndFrame();
        return target;
    }

    std::unique_ptr<DecalPass> pass;
    Float4x4 projection;
    OwnedTexture depth;
    OwnedTexture color;
    OwnedTexture texture;
};

TEST_F(DecalPassTest, ADecalTintsTheWallInsideItsBoxOnly)
{
    DecalInstance const decal = Decal(texture.view);
    FrameShown([&] { return std::vector<RGHandle>{Declare({&decal, 1}, 0)}; });
    EXPECT_EQ(pass->LastDrawn(), 1u);
    // The box covers +-1 of the wall 5 away: tan(0.5) * 5 = 2.73 is the half
    // height, so the middle third of the rows and the middle of the columns.
    std::array<f32, 4> const inside = shown[0].At(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(inside[0], 1.0f, 1e-3f);
    EXPECT_NEAR(inside[1], 0.0f, 1e-3f);
    std::array<f32, 4> const outside = shown[0].At(10, 10);
    EXPECT_NEAR(outside[0], 0.5f, 1e-3f);
    EXPECT_NEAR(outside[1], 0.5f, 1e-3f);
    f32 const halfHeight = std::tan(0.5f) * kSurfaceDistance;
    u32 const edgeRow = u32((0.5f - 1.0f / halfHeight * 0.5f) * kHeight);
    EXPECT_NEAR(shown[0].At(kWidth / 2, edgeRow - 2)[1], 0.5f, 1e-3f);
    EXPECT_NEAR(shown[0].At(kWidth / 2, edgeRow + 2)[1], 0.0f, 1e-3f);
}

// An 8 x 8 texture of four blocks (red top left, green top right, blue
// bottom left, white bottom right) projected along the box's z: seen from in
// front, the box's +x runs right and +y up the texture, so the image stands
// upright and unmirrored, and turning the box a quarter about z turns it.
// Points of the wall half a unit from the box's centre, placed on the screen
// through the camera's field of view.
TEST_F(DecalPassTest, TheTextureStandsUprightAlongTheBoxsAxes)
{
    u32 texels[64];
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            texels[y * 8 + x] = y < 4 ? (x < 4 ? 0xFF0000FFu : 0xFF00FF00u) : (x < 4 ? 0xFFFF0000u : 0xFFFFFFFFu);
    OwnedTexture const blocks = MakeTexture(TextureFormat::RGBA8Unorm, 8, 8, rhi::TextureUsage::Sampled, texels, 4);
    using Rgb = std::array<f32, 3>;
    Rgb const red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, white{1, 1, 1};
    struct Case
    {
        char const* name;
        bool turned;
        Rgb upperLeft, upperRight, lowerLeft, lowerRight;
    };
    Case const cases[] = {
        {"upright", false, red, green, blue, white},
        {"a quarter turn about z", true, green, white, red, blue},
    };
    u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        DecalInstance decal = Decal(blocks.view);
        decal.color = core::Float4{1.0f, 1.0f, 1.0f, 1.0f};
        if (c.turned)
        {
            // The box's x axis along world +y, its y axis along world -x.
            f32* m = decal.transform.Data();
            m[0] = 0.0f, m[1] = 2.0f, m[4] = -2.0f, m[5] = 0.0f;
        }
        shown.clear();
        FrameShown([&] { return std::vector<RGHandle>{Declare({&decal, 1}, frame)}; }, frame);
        ++frame;
        f32 const halfHeight = std::tan(0.5f) * kSurfaceDistance;
        f32 const halfWidth = halfHeight * f32(kWidth) / f32(kHeight);
        struct Probe
        {
            f32 x, y;
            Rgb want;
        };
        for (Probe const& probe : {Probe{-0.5f, 0.5f, c.upperLeft}, Probe{0.5f, 0.5f, c.upperRight},
                                   Probe{-0.5f, -0.5f, c.lowerLeft}, Probe{0.5f, -0.5f, c.lowerRight}})
        {
            u32 const px = u32((probe.x / halfWidth + 1.0f) * 0.5f * f32(kWidth));
            u32 const py = u32((1.0f - probe.y / halfHeight) * 0.5f * f32(kHeight));
            std::array<f32, 4> const pixel = shown[0].At(px, py);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(pixel[channel], probe.want[channel], 1e-2f)
                    << "wall point " << probe.x << ", " << probe.y << " channel " << channel;
        }
    }
}

// A wall turned by `angle` about the view's y axis through the point 5 ahead,
// its depth image made by intersecting each pixel centre's ray with it in
// double precision. The 2 x 2 x 2 box projects along view z, so the wall's
// normal is `angle` away from the box's axis: inside the box the decal's
// alpha must be the fade from fadeStart to fadeEnd at that angle, and every
// pixel whose wall point lies outside the box must keep the wall's grey.
// Pixels within a hundredth of a pixel's ray of a box face are left out.
TEST_F(DecalPassTest, ATurnedWallFadesTheDecalByItsAngleAndKeepsTheBoxEdges)
{
    f32 const fadeStart = 0.3f, fadeEnd = 0.9f;
    struct Case
    {
        f64 angle;
        f64 fade;
    };
    Case const cases[] = {
        {0.15, 1.0},
        {0.6, (std::cos(0.6) - std::cos(0.9)) / (std::cos(0.3) - std::cos(0.9))},
        {1.05, 0.0},
    };
    f64 const tanHalf = std::tan(0.5 * f64(kFov));
    f64 const aspect = f64(kWidth) / f64(kHeight);
    u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "angle " << c.angle);
        f64 const nx = std::sin(c.angle), nz = std::cos(c.angle);
        // The wall point a pixel centre's ray meets, in view space.
        auto wallPoint = [&](f64 px, f64 py, f64 out[3]) {
            f64 const dx = ((px + 0.5) / kWidth * 2.0 - 1.0) * tanHalf * aspect;
            f64 const dy = (1.0 - (py + 0.5) / kHeight * 2.0) * tanHalf;
            f64 const t = nz * -kSurfaceDistance / (nx * dx - nz);
            out[0] = t * dx, out[1] = t * dy, out[2] = -t;
        };
        OwnedTexture const wall = MakeFloatImage([&](u32 x, u32 y) {
            f64 p[3];
            wallPoint(x, y, p);
            return ReversedDepth(f32(-p[2]));
        });
        DecalInstance decal = Decal(texture.view);
        decal.fadeStart = fadeStart;
        decal.fadeEnd = fadeEnd;
        std::vector<u16> grey(u64(kWidth) * kHeight * 4);
        for (u64 i = 0; i < grey.size(); ++i)
            grey[i] = FloatToHalf(i % 4 == 3 ? 1.0f : 0.5f);
        color = MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight,
                            rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget, grey.data(), 8);
        shown.clear();
        FrameShown(
            [&] {
                pass->BeginFrame(frame, frame);
                RGHandle const target = graph->ImportTarget(u8"color", color.texture, color.view,
                                                            rhi::ResourceState::ShaderRead,
                                                            rhi::ResourceState::ShaderRead);
                pass->DeclareDecals(*graph, target, ImportSampled(wall, u8"depth"), {&decal, 1}, projection, kWidth,
                                    kHeight, 0, 0, kWidth, kHeight, 1);
                pass->EndFrame();
                return std::vector<RGHandle>{target};
            },
            frame);
        ++frame;
        u32 inside = 0, outside = 0;
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x)
            {
                f64 p[3];
                wallPoint(x, y, p);
                // Distance of the wall point inside the box, in box units of 1 (half size 1).
                f64 const margin = std::min({1.0 - std::abs(p[0]), 1.0 - std::abs(p[1]),
                                             1.0 - std::abs(p[2] + kSurfaceDistance)});
                // One pixel's footprint on the wall, roughly.
                f64 const pixel = -p[2] * 2.0 * tanHalf / kHeight / nz;
                if (std::abs(margin) < 0.01 * pixel)
                    continue;
                std::array<f32, 4> const got = shown[0].At(x, y);
                f64 const alpha = margin > 0.0 ? c.fade : 0.0;
                if (margin > 0.0)
                    ++inside;
                else
                    ++outside;
                // White texel times red over grey, blended by the faded alpha.
                EXPECT_NEAR(got[0], alpha + 0.5 * (1.0 - alpha), 0.02) << "pixel " << x << ", " << y;
                EXPECT_NEAR(got[1], 0.5 * (1.0 - alpha), 0.02) << "pixel " << x << ", " << y;
                if (::testing::Test::HasFailure())
                    return;
            }
        EXPECT_GT(inside, 100u);
        EXPECT_GT(outside, 100u);
    }
}

// A wall facing the camera that ends at a column or a row inside the decal's
// box, in open sky (depth 0) or behind a nearer surface outside the box, with
// the component's default fade (0 to 1.3 radians): the wall faces the box's
// axis head on, so every wall pixel inside the box is tinted in full up to
// the wall's last one, and what lies beyond stays bare.
TEST_F(DecalPassTest, AWallEndingInSkyOrBehindANearerSurfaceIsTintedUpToItsLastPixel)
{
    struct Case
    {
        char const* name;
        bool byColumn;
        u32 end; // first column or row beyond the wall
        f32 beyond; // the depth there
    };
    Case const cases[] = {{"sky right of column 170", true, 170, 0.0f},
                          {"sky below row 95", false, 95, 0.0f},
                          {"a nearer surface right of column 170", true, 170, ReversedDepth(3.0f)},
                          {"a nearer surface below row 95", false, 95, ReversedDepth(3.0f)}};
    u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedTexture const wall = MakeFloatImage([&](u32 x, u32 y) {
            return (c.byColumn ? x : y) < c.end ? ReversedDepth(kSurfaceDistance) : c.beyond;
        });
        DecalInstance decal = Decal(texture.view);
        decal.fadeStart = 0.0f;
        decal.fadeEnd = 1.3f;
        std::vector<u16> grey(u64(kWidth) * kHeight * 4);
        for (u64 i = 0; i < grey.size(); ++i)
            grey[i] = FloatToHalf(i % 4 == 3 ? 1.0f : 0.5f);
        color = MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight,
                            rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget, grey.data(), 8);
        shown.clear();
        FrameShown(
            [&] {
                pass->BeginFrame(frame, frame);
                RGHandle const target = graph->ImportTarget(u8"color", color.texture, color.view,
                                                            rhi::ResourceState::ShaderRead,
                                                            rhi::ResourceState::ShaderRead);
                pass->DeclareDecals(*graph, target, ImportSampled(wall, u8"depth"), {&decal, 1}, projection, kWidth,
                                    kHeight, 0, 0, kWidth, kHeight, 1);
                pass->EndFrame();
                return std::vector<RGHandle>{target};
            },
            frame);
        ++frame;
        // Across the wall's end through the box's middle: 0.5 units of wall either side.
        for (u32 step = 0; step < 8; ++step)
        {
            u32 const at = c.end - 4 + step;
            u32 const x = c.byColumn ? at : kWidth / 2;
            u32 const y = c.byColumn ? kHeight / 2 : at;
            std::array<f32, 4> const got = shown[0].At(x, y);
            bool const onWall = at < c.end;
            EXPECT_NEAR(got[0], onWall ? 1.0f : 0.5f, 1e-2f) << "pixel " << x << ", " << y;
            EXPECT_NEAR(got[1], onWall ? 0.0f : 0.5f, 1e-2f) << "pixel " << x << ", " << y;
        }
    }
}

// A view drawn into the right half of the target (a split screen): its
// scene's depth holds the wall 5 ahead in that half only, while the left
// half, another view's, holds a wall at 20, outside the box. The decal must
// tint, within the right half, the pixels where the box meets its own wall,
// found from the view's own field of view, and leave the left half alone.
TEST_F(DecalPassTest, ADecalInAViewportBesideAnotherReadsItsOwnViewportsDepth)
{
    u32 const vx = kWidth / 2, vw = kWidth / 2;
    OwnedTexture const walls = MakeFloatImage(
        [&](u32 x, u32) { return x >= vx ? ReversedDepth(kSurfaceDistance) : ReversedDepth(20.0f); });
    Float4x4 const half = Float4x4::PerspectiveFovRH(kFov, f32(vw) / f32(kHeight), kNear, kFar);
    // With the component's default fade: the wall faces the box's axis head on.
    DecalInstance decal = Decal(texture.view);
    decal.fadeStart = 0.0f;
    decal.fadeEnd = 1.3f;
    shown.clear();
    FrameShown(
        [&] {
            pass->BeginFrame(0, 0);
            RGHandle const target = graph->ImportTarget(u8"color", color.texture, color.view,
                                                        rhi::ResourceState::ShaderRead, rhi::ResourceState::ShaderRead);
            pass->DeclareDecals(*graph, target, ImportSampled(walls, u8"depth"), {&decal, 1}, half, kWidth, kHeight,
                                i32(vx), 0, vw, kHeight, 1);
            pass->EndFrame();
            return std::vector<RGHandle>{target};
        },
        0);
    f64 const tanHalf = std::tan(0.5 * f64(kFov));
    f64 const aspect = f64(vw) / f64(kHeight);
    u32 inside = 0;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            bool tinted = false;
            if (x >= vx)
            {
                // The wall point of the pixel's ray, in units of the box's half size 1.
                f64 const wx = ((f64(x - vx) + 0.5) / vw * 2.0 - 1.0) * tanHalf * aspect * kSurfaceDistance;
                f64 const wy = (1.0 - (f64(y) + 0.5) / kHeight * 2.0) * tanHalf * kSurfaceDistance;
                f64 const margin = std::min(1.0 - std::abs(wx), 1.0 - std::abs(wy));
                if (std::abs(margin) < 0.01)
                    continue;
                tinted = margin > 0.0;
            }
            inside += tinted ? 1 : 0;
            std::array<f32, 4> const got = shown[0].At(x, y);
            EXPECT_NEAR(got[0], tinted ? 1.0f : 0.5f, 1e-2f) << "pixel " << x << ", " << y;
            EXPECT_NEAR(got[1], tinted ? 0.0f : 0.5f, 1e-2f) << "pixel " << x << ", " << y;
            if (HasFailure())
                return;
        }
    EXPECT_GT(inside, 500u);
}

// A decal 1 cm across and 5 mm thick (a box of determinant 5e-7) and an
// orthographic view 400 wide over a depth of 1000 (5e-8) are far from
// singular: each decal tints the wall inside its box and nothing beside it.
TEST_F(DecalPassTest, SmallDecalsAndWideOrthographicViewsTintTheirBox)
{
    struct Case
    {
        char const* name;
        f32 viewWidth;
        f32 farZ;
        f32 distance;
        Float3 size;
    };
    Case const cases[] = {
        {"a bullet hole seen up close", 0.04f, 10.0f, 5.0f, {0.01f, 0.01f, 0.005f}},
        {"a wide orthographic view", 400.0f, 1000.0f, 500.0f, {100.0f, 100.0f, 2.0f}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Float4x4 const ortho =
            Float4x4::OrthographicRH(c.viewWidth, c.viewWidth * f32(kHeight) / f32(kWidth), kNear, c.farZ);
        // Reversed orthographic depth: 1 at the near plane, 0 at the far one.
        f32 const wall = (c.farZ - c.distance) / (c.farZ - kNear);
        OwnedTexture const flat = MakeFloatImage([&](u32, u32) { return wall; });
        std::vector<u16> grey(u64(kWidth) * kHeight * 4);
        for (u64 i = 0; i < grey.size(); ++i)
            grey[i] = FloatToHalf(i % 4 == 3 ? 1.0f : 0.5f);
        OwnedTexture const target =
            MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight,
                        rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget, grey.data(), 8);
        DecalInstance decal = Decal(texture.view);
        decal.transform.Data()[0] = c.size.x;
        decal.transform.Data()[5] = c.size.y;
        decal.transform.Data()[10] = c.size.z;
        decal.transform.Data()[14] = -c.distance;
        FrameShown(
            [&]
            {
                pass->BeginFrame(0, 0);
                RGHandle const drawn =
                    graph->ImportTarget(u8"color", target.texture, target.view, rhi::ResourceState::ShaderRead,
                                        rhi::ResourceState::ShaderRead);
                pass->DeclareDecals(*graph, drawn, ImportSampled(flat, u8"depth"), {&decal, 1}, ortho, kWidth, kHeight,
                                    0, 0, kWidth, kHeight, 1);
                pass->EndFrame();
                return std::vector<RGHandle>{drawn};
            });
        EXPECT_EQ(pass->LastDrawn(), 1u);
        // The box spans a quarter of the view's width about its middle.
        std::array<f32, 4> const inside = shown[0].At(kWidth / 2, kHeight / 2);
        EXPECT_NEAR(inside[0], 1.0f, 1e-3f);
        EXPECT_NEAR(inside[1], 0.0f, 1e-3f);
        std::array<f32, 4> const beside = shown[0].At(kWidth / 8, kHeight / 2);
        EXPECT_NEAR(beside[0], 0.5f, 1e-3f);
        EXPECT_NEAR(beside[1], 0.5f, 1e-3f);
    }
}

TEST_F(DecalPassTest, NullTexturesEmptyListsAndTheFullRing)
{
    DecalInstance const none = Decal(nullptr);
    graph->BeginFrame(0);
    Declare({&none, 1}, 0);
    EXPECT_EQ(pass->LastDrawn(), 0u);
    EXPECT_FALSE(PassDeclared("decal"));
    DecalInstance const one = Decal(texture.view);
    Declare({&one, 1}, 0, 0);
    Declare({}, 0);
    EXPECT_FALSE(PassDeclared("decal"));
    graph->ClearPasses();
    graph->EndFrame();

    foundation::testing::LogCapture log;
    std::vector<DecalInstance> many(257, Decal(texture.view));
    many[3].texture = nullptr;
    many.push_back(Decal(texture.view));
    FrameShown([&] { return std::vector<RGHandle>{Declare({many.data(), many.size()}, 1)}; }, 1);
    EXPECT_EQ(pass->LastDrawn(), 256u);
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Render");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "decal.uniforms: ring full (256 slots per frame), dropped a request for 1");
    EXPECT_NEAR(shown[0].At(kWidth / 2, kHeight / 2)[0], 1.0f, 1e-3f);
}

TEST_F(DecalPassTest, ASampleCountChangeRetiresThePipelineForThreeFrames)
{
    DecalInstance const decal = Decal(texture.view);
    graph->BeginFrame(0);
    Declare({&decal, 1}, 0);
    rhi::RenderPipeline* const first = pass->Pipeline();
    EXPECT_EQ(pass->RetiredCount(), 0u);
    graph->ClearPasses();
    graph->EndFrame();
    graph->BeginFrame(1);
    Declare({&decal, 1}, 1, kWidth, 4);
    EXPECT_EQ(pass->PipelineSampleCount(), 4u);
    EXPECT_NE(pass->Pipeline(), nullptr);
    EXPECT_NE(pass->Pipeline(), first);
    EXPECT_EQ(pass->RetiredCount(), 1u);
    graph->ClearPasses();
    graph->EndFrame();
    pass->BeginFrame(2, 2);
    pass->EndFrame();
    pass->BeginFrame(3, 3);
    pass->EndFrame();
    EXPECT_EQ(pass->RetiredCount(), 1u);
    pass->BeginFrame(4, 4);
    pass->EndFrame();
    EXPECT_EQ(pass->RetiredCount(), 0u);
}

// Canvas targets re-created on a resize leave their old views' groups idle:
// a group unused for 64 frames is retired, then destroyed three frames on.
TEST_F(DecalPassTest, ATextureGroupIdleFor64FramesIsRetired)
{
    u8 const white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    OwnedTexture const other = MakeTexture(TextureFormat::RGBA8Unorm, 2, 2, rhi::TextureUsage::Sampled, white, 4);
    DecalInstance const both[2] = {Decal(texture.view), Decal(other.view)};
    FrameShown([&] { return std::vector<RGHandle>{Declare({both, 2}, 0)}; }, 0);
    EXPECT_EQ(pass->TextureGroups(), 2u);
    DecalInstance const kept = Decal(other.view);
    FrameShown([&] { return std::vector<RGHandle>{Declare({&kept, 1}, 40)}; }, 40);
    for (u32 frame = 41; frame <= 64; ++frame)
    {
        pass->BeginFrame(frame, frame);
        pass->EndFrame();
    }
    EXPECT_EQ(pass->TextureGroups(), 2u) << "64 frames idle is still in use";
    pass->BeginFrame(65, 65);
    pass->EndFrame();
    EXPECT_EQ(pass->TextureGroups(), 1u);
    EXPECT_EQ(pass->RetiredCount(), 1u) << "what frame 40 retired is long gone";
    for (u32 frame = 66; frame <= 68; ++frame)
    {
        pass->BeginFrame(frame, frame);
        pass->EndFrame();
    }
    EXPECT_EQ(pass->RetiredCount(), 0u);
    // The kept texture still draws from its group.
    FrameShown([&] { return std::vector<RGHandle>{Declare({&kept, 1}, 69)}; }, 69);
    EXPECT_EQ(pass->TextureGroups(), 1u);
    EXPECT_NEAR(shown[0].At(kWidth / 2, kHeight / 2)[0], 1.0f, 1e-3f);
}

TEST_F(DecalPassTest, TheUniformBlock)
{
    DecalInstance decal = Decal(texture.view);
    decal.fadeStart = 0.5f;
    decal.fadeEnd = 1.0f;
    decal.color = core::Float4{0.25f, 0.5f, 0.75f, 0.125f};
    Float4x4 const inverse = Inverse(projection);
    DecalUniformBlock const block = DecalPass::MakeUniformBlock(decal, inverse, 320, 180, false);
    EXPECT_EQ(std::memcmp(block.transform, decal.transform.Data(), 64), 0);
    EXPECT_EQ(std::memcmp(block.inverseViewProjection, inverse.Data(), 64), 0);
    Float4x4 const boxInverse = Inverse(decal.transform);
    EXPECT_EQ(std::memcmp(block.inverseTransform, boxInverse.Data(), 64), 0);
    EXPECT_FLOAT_EQ(block.inverseTransform[0], 0.5f);
    EXPECT_EQ(block.color[3], 0.125f);
    EXPECT_EQ(block.texelSize[0], 1.0f / 320);
    EXPECT_EQ(block.texelSize[1], 1.0f / 180);
    EXPECT_EQ(block.cosFadeStart, std::cos(0.5f));
    EXPECT_EQ(block.cosFadeEnd, std::cos(1.0f));
    EXPECT_EQ(block.clipYSign, 1.0f);
    EXPECT_EQ(DecalPass::MakeUniformBlock(decal, inverse, 320, 180, true).clipYSign, -1.0f);
    EXPECT_EQ(block.pad[0], 0.0f);
}

} // namespace
} // namespace foundation::render::testing
