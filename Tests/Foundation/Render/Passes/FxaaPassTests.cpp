/*
 * Runs small made-up images through the FXAA pass on a real device and checks the pixels that come
 * back, along with the pipelines and bind slots the pass keeps between frames. Most tests upload a
 * source texture, declare the pass inside a Frame callback and then read the result with Pixel.
 * The flat-area test renders to a half-float target instead and compares it exactly with its
 * source. Where a test records several frames, one pass object lives through all of them, so later
 * expectations depend on the order of the earlier frames.
 */
#include "Foundation/Render/Passes/FxaaPass.h"
#include "Foundation/Render/Support/PassFixture.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <random>

namespace foundation::render::testing
{
namespace
{

using rhi::TextureFormat;

// Owns one FxaaPass per test. The pass is built from the base fixture's device and shaders, so the
// base SetUp has to run first.
class FxaaPassTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        // The base SetUp can leave the device null, and the lines below dereference it.
        if (device == nullptr)
            return;
        pass = std::make_unique<FxaaPass>(*device, *shaders, 2);
        ASSERT_EQ(pass->Initialize(), 0);
    }

    // Destroys the pass when the base fixture asks for it; the member's own destructor would run
    // only after TearDown.
    void ReleasePasses() override { pass.reset(); }

    // Declares the pass for view 0 over the full image, with source scale 1 and offset 0, so every
    // output pixel lies on the source texel of the same position. The clear colour is blue, which
    // the grey test images don't contain.
    void Declare(RGHandle source, RGHandle out, TextureFormat format, u32 frame = 0, bool clear = true)
    {
        pass->DeclareFxaa(*graph, source, out, clear, rhi::ClearColor{0, 0, 1, 1}, format, 0, 0, kWidth, kHeight,
                          frame, 0, Float2{1.0f / kWidth, 1.0f / kHeight}, Float2{1, 1}, Float2{0, 0}, 0.75f);
    }

    std::unique_ptr<FxaaPass> pass;
};

// White above a line of slope 1/3 through the image, black below: a hard,
// stair-stepped edge.
bool Above(u32 x, u32 y)
{
    // At x = 0 row 19 is white (57 < 60) and row 20 is black (60 < 60 fails). Row 20 turns white
    // from x = 1 and row 21 from x = 4, so the edge steps down one row every three columns.
    return 3 * i32(y) < i32(x) + 60;
}

TEST_F(FxaaPassTest, OnlyPixelsBesideAHardEdgeChange)
{
    std::vector<u8> texels(u64(kWidth) * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            u8 const v = Above(x, y) ? 255 : 0;
            u8* texel = &texels[(u64(y) * kWidth + x) * 4];
            texel[0] = v;
            texel[1] = v;
            texel[2] = v;
            texel[3] = 255;
        }
    // The last argument is the size of a texel in bytes: 4 here, 8 for the half-float images
    // further down.
    OwnedTexture const source =
        MakeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 4);
    Frame([&](RGHandle back) { Declare(ImportSampled(source), back, TextureFormat::RGBA8Unorm); });
    EXPECT_EQ(pass->LastPushBlock().linearOutput, 0.0f);
    u32 changed = 0;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            // A pixel the pass leaves alone must return its exact four bytes, so any difference
            // counts as a change.
            if (std::memcmp(Pixel(x, y), &texels[(u64(y) * kWidth + x) * 4], 4) == 0)
                continue;
            ++changed;
            // A pixel that changed has a neighbour on the other side of the edge.
            bool beside = false;
            for (i32 dy = -1; dy <= 1; ++dy)
                for (i32 dx = -1; dx <= 1; ++dx)
                {
                    i32 const nx = i32(x) + dx;
                    i32 const ny = i32(y) + dy;
                    // The bounds are tested on signed values before the casts, because -1 would
                    // wrap to a huge u32. The centre pixel is visited too but never differs from
                    // itself.
                    if (nx >= 0 && ny >= 0 && nx < i32(kWidth) && ny < i32(kHeight))
                        beside = beside || Above(u32(nx), u32(ny)) != Above(x, y);
                }
            EXPECT_TRUE(beside) << x << ", " << y;
        }
    // Without this lower bound, a pass that merely copied its source would satisfy the loop above.
    EXPECT_GT(changed, 100u);
}

struct LinearCase
{
    TextureFormat format;
    f32 linear;
};

// Needs no device. The sRGB and float formats in the table expect linear values; the plain unorm
// ones, RGB10A2 included, do not. An sRGB target encodes on write, so the shader has to hand it
// linear colour.
TEST(FxaaFormats, TheLinearFlagFollowsTheOutputFormat)
{
    LinearCase const cases[] = {
        {TextureFormat::RGBA8Unorm, 0.0f},      {TextureFormat::BGRA8Unorm, 0.0f},
        {TextureFormat::RGBA8UnormSrgb, 1.0f},  {TextureFormat::BGRA8UnormSrgb, 1.0f},
        {TextureFormat::RGBA16Float, 1.0f},     {TextureFormat::RG11B10Ufloat, 1.0f},
        {TextureFormat::R32Float, 1.0f},        {TextureFormat::BC3RGBAUnormSrgb, 1.0f},
        {TextureFormat::BC3RGBAUnorm, 0.0f},    {TextureFormat::ASTC4x4UnormSrgb, 1.0f},
        {TextureFormat::RGB10A2Unorm, 0.0f},
    };
    for (LinearCase const& c : cases)
        EXPECT_EQ(StoresLinearValues(c.format) ? 1.0f : 0.0f, c.linear) << u32(c.format);
}

// Checks the state the pass caches, not its pixels, which is why a uniform grey source is enough.
TEST_F(FxaaPassTest, PipelinesFollowFormatsAndReloadsAndSlotsFollowTheSourceGeneration)
{
    std::vector<u8> texels(u64(kWidth) * kHeight * 4, 128);
    OwnedTexture const source =
        MakeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 4);
    TextureFormat const formats[] = {TextureFormat::RGBA8Unorm, TextureFormat::RGBA16Float,
                                     TextureFormat::BGRA8Unorm, TextureFormat::RGBA8UnormSrgb,
                                     TextureFormat::RGBA32Float};
    std::vector<OwnedTexture> outs;
    for (TextureFormat format : formats)
        outs.push_back(MakeTexture(format, kWidth, kHeight, rhi::TextureUsage::RenderTarget));
    for (u32 i = 0; i < 5; ++i)
        Frame(
            [&](RGHandle back)
            {
                // The back target only matches the first format; each other format needs an
                // imported target of its own.
                RGHandle const out = i == 0 ? back : graph->ImportTarget(u8"out", outs[i].texture, outs[i].view);
                Declare(ImportSampled(source), out, formats[i], i);
            },
            i);
    // Four formats fill the entries, so the fifth, RGBA32Float, takes entry 0 from RGBA8Unorm. The
    // pipeline it displaces is counted as retired.
    EXPECT_EQ(pass->Pipelines().At(0).format, TextureFormat::RGBA32Float);
    EXPECT_EQ(pass->Pipelines().RetiredCount(), 1u);

    // A reload rebuilds the pipeline of the same format in place.
    shaders->InvalidateShader(u8"fxaa");
    // Lets the earlier frames finish on the GPU before the next one rebuilds a pipeline they used.
    device->WaitIdle();
    Frame(
        [&](RGHandle)
        {
            Declare(ImportSampled(source), graph->ImportTarget(u8"out", outs[1].texture, outs[1].view),
                    formats[1], 5);
        },
        5);
    EXPECT_EQ(pass->Pipelines().At(1).format, TextureFormat::RGBA16Float);
    EXPECT_EQ(pass->Pipelines().At(1).version, shaders->Version(u8"fxaa"));
    // Guards the comparison above, which would also hold if both versions were still 0.
    EXPECT_NE(pass->Pipelines().At(1).version, 0u);

    // A source made anew (another transient generation) gets a new group in its slot.
    u64 firstGeneration = 0;
    for (u32 round = 0; round < 2; ++round)
    {
        Frame(
            [&](RGHandle back)
            {
                // The width goes from 64 to 32, so the second round asks for a different texture
                // while the frame number and view, and with them the slot, stay the same.
                rendergraph::RGTextureDesc desc(TextureFormat::RGBA8Unorm, round == 0 ? 64u : 32u, 32u);
                RGHandle const made = graph->CreateTransient(u8"made", desc);
                // A transient has no defined contents until a pass writes it, so it is cleared
                // before being sampled.
                Clear(made, {1, 0, 0, 1});
                Declare(made, back, TextureFormat::RGBA8Unorm, 6);
            },
            6);
        // Has to be read between the rounds, since the second one overwrites the slot.
        if (round == 0)
            firstGeneration = pass->Slot(0).generation;
    }
    EXPECT_NE(pass->Slot(0).generation, firstGeneration);
    EXPECT_NE(pass->Slot(0).group, nullptr);
}

TEST_F(FxaaPassTest, WithoutClearTheOutputKeepsItsContentsOutsideTheViewport)
{
    std::vector<u8> texels(u64(kWidth) * kHeight * 4, 200);
    OwnedTexture const source =
        MakeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 4);
    Frame(
        [&](RGHandle back)
        {
            Clear(back, {0, 1, 0, 1});
            // The viewport covers the left 160 columns, and the source scale of 160 / kWidth
            // selects the same columns of the source, so texels still map one to one.
            pass->DeclareFxaa(*graph, ImportSampled(source), back, false, rhi::ClearColor{}, TextureFormat::RGBA8Unorm,
                              0, 0, 160, kHeight, 0, 0, Float2{1.0f / kWidth, 1.0f / kHeight},
                              Float2{160.0f / kWidth, 1}, Float2{0, 0}, 0.75f);
        });
    EXPECT_EQ(Pixel(10, 10)[0], 200);
    EXPECT_EQ(Pixel(300, 10)[1], 255) << "the earlier clear stays right of the viewport";
    EXPECT_EQ(Pixel(300, 10)[0], 0);
}

// Views of index 8 and more would share the bind slots of views 0 to 7 and
// replace, while the frame is recorded, a group an earlier view still draws with.
TEST_F(FxaaPassTest, NineViewsInOneFrameEachShowTheirOwnSource)
{
    constexpr u32 kViews = 9;
    // Integer division: columns left over at the right edge belong to no view and stay black.
    constexpr u32 kStrip = kWidth / kViews;
    std::vector<OwnedTexture> sources;
    for (u32 v = 0; v < kViews; ++v)
    {
        // Each view gets its own grey, from 20 for view 0 to 180 for view 8, so a source shown in
        // the wrong strip is noticed and no value overflows a byte.
        std::vector<u8> texels(u64(kWidth) * kHeight * 4, u8(20 * (v + 1)));
        sources.push_back(
            MakeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 4));
    }
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      Clear(back, {0, 0, 0, 1});
                      // All nine views share one target and one frame index. Clearing is off, so
                      // that a later strip doesn't wipe the earlier ones.
                      for (u32 v = 0; v < kViews; ++v)
                          pass->DeclareFxaa(*graph, ImportSampled(sources[v]), back, false, rhi::ClearColor{},
                                            TextureFormat::RGBA8Unorm, i32(v * kStrip), 0, kStrip, kHeight, 0, v,
                                            Float2{1.0f / kWidth, 1.0f / kHeight}, Float2{1, 1}, Float2{0, 0}, 0.75f);
                  }),
              0);
    // Samples the middle column of each strip, away from the borders with its neighbours.
    for (u32 v = 0; v < kViews; ++v)
        EXPECT_EQ(Pixel(v * kStrip + kStrip / 2, 90)[0], 20 * (v + 1)) << "view " << v;
    EXPECT_EQ(pass->OwnSlotCount(), 1u) << "view 8 has a slot of its own";
}


// Areas whose neighbourhood contrast stays under the edge thresholds keep
// their texel bit for bit, alpha included: uniform colours (HDR ones whose
// encoded luma saturates among them), faint noise and a gentle gradient, in
// half-float images shown through a viewport inside a larger source.
class FxaaFlatTest : public ScreenPassTest
{
};

TEST_F(FxaaFlatTest, FlatAndFaintAreasKeepTheirTexelsExactly)
{
    FxaaPass pass(*device, *shaders, 2);
    ASSERT_EQ(pass.Initialize(), 0);
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<f32> jitter(-0.004f, 0.004f);
    struct Case
    {
        char const* name;
        std::vector<u16> texels;
    };
    // Calls colour once per pixel, row by row, and stores the result as half floats. The fixed
    // order matters to the noise case, whose colours draw from a shared generator.
    auto image = [](auto&& colour) {
        std::vector<u16> texels(u64(kWidth) * kHeight * 4);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x)
            {
                std::array<f32, 4> const c = colour(x, y);
                for (u32 i = 0; i < 4; ++i)
                    texels[(u64(y) * kWidth + x) * 4 + i] = FloatToHalf(c[i]);
            }
        return texels;
    };
    std::vector<Case> cases;
    cases.push_back({"uniform", image([](u32, u32) { return std::array<f32, 4>{0.3f, 0.6f, 0.1f, 0.25f}; })});
    cases.push_back({"uniform HDR", image([](u32, u32) { return std::array<f32, 4>{3.0f, 2.5f, 7.0f, 1.0f}; })});
    // The colour moves by at most 0.004 around 0.5, while alpha jumps by 7/15 or 9/15 between
    // neighbours in a row. Strong alpha changes must not be taken for an edge.
    cases.push_back({"faint noise", image([&](u32 x, u32 y) {
                         return std::array<f32, 4>{0.5f + jitter(random), 0.5f + jitter(random), 0.5f + jitter(random),
                                                   f32((x * 7 + y) % 16) / 15.0f};
                     })});
    cases.push_back({"gentle gradient", image([](u32 x, u32 y) {
                         return std::array<f32, 4>{0.2f + 0.0004f * f32(x), 0.3f + 0.0003f * f32(y), 0.4f, 1.0f};
                     })});
    // The source offset and scale passed below match this viewport, so pixel 40 samples at 40.5 /
    // kWidth, the centre of texel 40. Any mismatch would blend texels and break the exact
    // comparison.
    i32 const vx = 40;
    i32 const vy = 20;
    u32 const vw = 200;
    u32 const vh = 120;
    u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedTexture const source =
            MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight, rhi::TextureUsage::Sampled, c.texels.data(), 8);
        ASSERT_EQ(FrameShown(
                      [&]
                      {
                          RGHandle const out = graph->CreateTransient(
                              u8"aa", rendergraph::RGTextureDesc(TextureFormat::RGBA16Float, kWidth, kHeight));
                          pass.DeclareFxaa(*graph, ImportSampled(source), out, true, rhi::ClearColor{0, 0, 0, 0},
                                           TextureFormat::RGBA16Float, vx, vy, vw, vh, frame % 2, 0,
                                           Float2{1.0f / kWidth, 1.0f / kHeight},
                                           Float2{f32(vw) / kWidth, f32(vh) / kHeight},
                                           Float2{f32(vx) / kWidth, f32(vy) / kHeight}, 1.0f);
                          // The handles returned here are the images to read back: out becomes
                          // shown[0].
                          return std::vector<RGHandle>{out};
                      },
                      frame % 2),
                  0);
        ++frame;
        EXPECT_EQ(pass.LastPushBlock().linearOutput, 1.0f);
        u32 differing = 0;
        // Only the viewport is compared; the rest of the target holds the clear colour.
        for (u32 y = u32(vy); y < u32(vy) + vh; ++y)
            for (u32 x = u32(vx); x < u32(vx) + vw; ++x)
            {
                std::array<f32, 4> const got = shown[0].At(x, y);
                for (u32 i = 0; i < 4; ++i)
                {
                    // The expected value is decoded from the stored half, because the original
                    // float was already rounded when the image was made.
                    f32 const want = HalfToFloat(c.texels[(u64(y) * kWidth + x) * 4 + i]);
                    // Every mismatch is counted, but only the first five are printed, so a broken
                    // pass doesn't flood the log.
                    if (got[i] != want && ++differing <= 5)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << i << ": " << got[i] << " for "
                                      << want;
                }
            }
        EXPECT_EQ(differing, 0u);
    }
    // The pass is a local and is destroyed at the end of this scope, so the GPU must be done with
    // it first.
    device->WaitIdle();
}

} // namespace
} // namespace foundation::render::testing
