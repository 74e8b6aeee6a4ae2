#include "Foundation/Render/Passes/BloomPass.h"
#include "Foundation/Render/Passes/TonemapPass.h"
#include "Foundation/Render/Support/PassFixture.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <algorithm>

namespace foundation::render::testing
{
namespace
{

struct LevelCase
{
    u32 width;
    u32 height;
    u32 maxMips;
    u32 levels;
};

TEST(BloomLevels, TheChainStopsAtTheFirstRowThatHolds)
{
    LevelCase const cases[] = {
        {1920, 1080, 8, 7}, {1280, 720, 8, 7}, {600, 500, 8, 6}, {1920, 1080, 6, 6}, {1920, 1080, 1, 1},
        {1920, 1080, 0, 1}, {18, 18, 4, 2},    {17, 400, 8, 1},  {4, 4, 8, 1},      {35, 35, 8, 2},
        {36, 36, 8, 3},     {71, 500, 8, 3},   {143, 900, 8, 4}, {287, 900, 8, 5},  {576, 576, 7, 7},
        {575, 900, 8, 6},   {1920, 1080, 2, 2}, {1920, 1080, 3, 3},
    };
    for (LevelCase const& c : cases)
        EXPECT_EQ(BloomLevelCount(c.width, c.height, c.maxMips), c.levels)
            << c.width << " x " << c.height << ", maxMips " << c.maxMips;
}

class BloomPassTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        if (device == nullptr)
            return;
        bloom = std::make_unique<BloomPass>(*device, *shaders);
        ASSERT_EQ(bloom->Initialize(), 0);
        tonemap = std::make_unique<TonemapPass>(*device, *shaders, 2);
        ASSERT_EQ(tonemap->Initialize(), 0);
    }

    void ReleasePasses() override
    {
        bloom.reset();
        tonemap.reset();
    }

    // The sizes of the chain's transients and the passes, as declared.
    struct Declared
    {
        std::vector<std::pair<u32, u32>> mips;
        u32 down = 0;
        u32 up = 0;
        bool valid = false;
    };

    Declared Inspect(RGHandle result)
    {
        Declared declared;
        declared.valid = result.IsValid();
        for (rendergraph::RenderGraphResource const* resource : graph->Resources())
        {
            if (resource != nullptr && resource->name == StringView(u8"bloom.mip"))
                declared.mips.emplace_back(resource->textureDesc.width, resource->textureDesc.height);
        }
        std::sort(declared.mips.begin(), declared.mips.end(), [](auto a, auto b) { return a.first > b.first; });
        for (rendergraph::RenderGraphPass const* pass : graph->Passes())
        {
            declared.down += pass->name == StringView(u8"bloom.down") ? 1 : 0;
            declared.up += pass->name == StringView(u8"bloom.up") ? 1 : 0;
        }
        return declared;
    }

    std::unique_ptr<BloomPass> bloom;
    std::unique_ptr<TonemapPass> tonemap;
};

TEST_F(BloomPassTest, DeclaresHalvedTransientsAndTwoNMinusOnePasses)
{
    struct Case
    {
        u32 width;
        u32 height;
        std::vector<std::pair<u32, u32>> mips;
    };
    Case const cases[] = {
        {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}, {15, 8}}},
        {600, 500, {{300, 250}, {150, 125}, {75, 62}, {37, 31}, {18, 15}, {9, 7}}},
        {4, 4, {{2, 2}}},
    };
    for (Case const& c : cases)
    {
        graph->BeginFrame(0);
        RGHandle const source = graph->CreateTransient(
            u8"hdr", rendergraph::RGTextureDesc(rhi::TextureFormat::RGBA16Float, c.width, c.height));
        Declared const declared = Inspect(bloom->DeclareBloom(*graph, source, c.width, c.height, 1.0f, 0.5f, 8));
        EXPECT_TRUE(declared.valid) << c.width;
        EXPECT_EQ(declared.mips, c.mips) << c.width;
        EXPECT_EQ(declared.down, c.mips.size()) << c.width;
        EXPECT_EQ(declared.up, c.mips.size() - 1) << c.width;
        graph->Reset();
    }
    graph->BeginFrame(0);
    RGHandle const narrow =
        graph->CreateTransient(u8"hdr", rendergraph::RGTextureDesc(rhi::TextureFormat::RGBA16Float, 3, 100));
    Declared const refused = Inspect(bloom->DeclareBloom(*graph, narrow, 3, 100, 1.0f, 0.5f, 8));
    EXPECT_FALSE(refused.valid);
    EXPECT_TRUE(refused.mips.empty());
    graph->Reset();
}

// Tone mapping with the bloom chain's result at intensity 1 against none.
std::vector<u8> ToneMapped(BloomPassTest& test, OwnedTexture const& hdr, bool withBloom, f32 threshold)
{
    test.Frame(
        [&](RGHandle back)
        {
            RGHandle const input = test.ImportSampled(hdr);
            RGHandle bloomResult = input;
            if (withBloom)
                bloomResult = test.bloom->DeclareBloom(*test.graph, input, kWidth, kHeight, threshold, 0.5f, 8);
            ASSERT_TRUE(bloomResult.IsValid());
            test.tonemap->DeclareTonemap(*test.graph, input, bloomResult, input, back, true, rhi::ClearColor{},
                                         rhi::TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight, 0, 0, 1.0f,
                                         withBloom ? 1.0f : 0.0f, Float2{1, 1}, Float2{0, 0}, 0.0f, false, false,
                                         false, TonemapAutoExposure{}, TonemapGrading{}, false,
                                         ContentRotation::Rotate0);
        });
    return test.pixels;
}

std::array<f32, 4> Scene(u32 x, u32 y)
{
    bool const spot = x >= 150 && x < 170 && y >= 80 && y < 100;
    f32 const v = spot ? 0.4f : 0.1f + 0.2f * f32(x) / kWidth;
    return {v, v * 0.5f, 0.2f, 1.0f};
}

TEST_F(BloomPassTest, ABrightAreaGlowsAroundItselfAndNothingBelowTheThresholdChanges)
{
    OwnedTexture const dim = MakeHdrImage(Scene);
    std::vector<u8> const plain = ToneMapped(*this, dim, false, 1.0f);
    // Everything stays under threshold - knee, so the chain adds exact zeros.
    std::vector<u8> const bloomed = ToneMapped(*this, dim, true, 1.0f);
    EXPECT_EQ(bloomed, plain);

    OwnedTexture const bright = MakeHdrImage(
        [](u32 x, u32 y)
        {
            std::array<f32, 4> c = Scene(x, y);
            if (x >= 150 && x < 170 && y >= 80 && y < 100)
                c = {8.0f, 8.0f, 8.0f, 1.0f};
            return c;
        });
    std::vector<u8> const before = ToneMapped(*this, bright, false, 1.0f);
    std::vector<u8> const after = ToneMapped(*this, bright, true, 1.0f);
    auto red = [](std::vector<u8> const& image, u32 x, u32 y) { return int(image[(u64(y) * kWidth + x) * 4]); };
    // Six pixels beside the spot glow; far away the picture is unchanged.
    EXPECT_GT(red(after, 144, 90), red(before, 144, 90) + 10);
    EXPECT_GT(red(after, 160, 105), red(before, 160, 105) + 10);
    EXPECT_EQ(red(after, 20, 20), red(before, 20, 20));
    EXPECT_EQ(red(after, 300, 170), red(before, 300, 170));
}

TEST_F(BloomPassTest, BindGroupsOfViewsNoLongerReadAgeOut)
{
    OwnedTexture const dim = MakeHdrImage(Scene);
    // With one frame in flight the graph's frame index stays 0; frames are
    // told apart all the same.
    for (u32 framesInFlight : {1u, 2u})
    {
        SCOPED_TRACE(framesInFlight);
        ToneMapped(*this, dim, true, 1.0f);
        // One group per texture read: 320 x 180 has five levels; the source and
        // levels 1 to 4 are read on the way down, 2 to 5 on the way up.
        EXPECT_EQ(bloom->CachedGroupCount(), 6u);
        // Frames without bloom: the groups go once they sat unused for too long.
        for (u32 frame = 1; frame <= BloomPass::kIdleFramesBeforeEviction + 1; ++frame)
        {
            EXPECT_EQ(bloom->CachedGroupCount(), 6u) << frame;
            graph->BeginFrame(int(frame % framesInFlight));
            RGHandle const tiny =
                graph->CreateTransient(u8"tiny", rendergraph::RGTextureDesc(rhi::TextureFormat::RGBA16Float, 2, 2));
            // A refused declaration (too small) does not age; one that passes the checks does.
            bloom->DeclareBloom(*graph, tiny, 2, 2, 1.0f, 0.5f, 8);
            RGHandle const small =
                graph->CreateTransient(u8"small", rendergraph::RGTextureDesc(rhi::TextureFormat::RGBA16Float, 8, 8));
            bloom->DeclareBloom(*graph, small, 8, 8, 1.0f, 0.5f, 8);
            graph->Reset();
        }
        EXPECT_EQ(bloom->CachedGroupCount(), 0u);
    }
}


// Over a uniform image every level of the chain is uniform, so the result
// is the brightness the first step keeps, once for each of the n levels added
// back up: n x v x max(soft, v - threshold) / v, with the quadratic soft knee
// soft = clamp(v - threshold + knee, 0, 2 knee)^2 / (4 knee). Brightnesses
// below, inside and above the knee; the 320 x 180 view has five levels.
class BloomChainTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        if (device == nullptr)
            return;
        bloom = std::make_unique<BloomPass>(*device, *shaders);
        ASSERT_EQ(bloom->Initialize(), 0);
    }

    void ReleasePasses() override { bloom.reset(); }

    std::unique_ptr<BloomPass> bloom;
};

TEST_F(BloomChainTest, AUniformImageGlowsWithTheKneesBrightnessOncePerLevel)
{
    f32 const threshold = 1.0f;
    f32 const knee = 0.5f;
    u32 const levels = BloomLevelCount(kWidth, kHeight, 8);
    ASSERT_EQ(levels, 5u);
    u32 frame = 0;
    for (f32 const v : {0.4f, 0.6f, 1.0f, 1.3f, 3.0f})
    {
        SCOPED_TRACE(v);
        OwnedTexture const hdr = MakeHdrImage([&](u32, u32) { return std::array<f32, 4>{v, v * 0.5f, v * 0.25f, 1}; });
        f32 const brightness = AsHalf(v);
        f32 const soft = std::pow(std::clamp(brightness - threshold + knee, 0.0f, 2.0f * knee), 2.0f) / (4.0f * knee);
        f32 const kept = std::max(std::max(soft, brightness - threshold), 0.0f) / brightness;
        ASSERT_EQ(FrameShown(
                      [&]
                      {
                          return std::vector<RGHandle>{
                              bloom->DeclareBloom(*graph, ImportSampled(hdr), kWidth, kHeight, threshold, knee, 8)};
                      },
                      frame++ % 2, kWidth / 2, kHeight / 2),
                  0);
        f32 const want[3] = {AsHalf(v) * kept * f32(levels), AsHalf(v * 0.5f) * kept * f32(levels),
                             AsHalf(v * 0.25f) * kept * f32(levels)};
        for (u32 y : {0u, 45u, 89u})
            for (u32 x : {0u, 80u, 159u})
            {
                std::array<f32, 4> const pixel = shown[0].At(x, y);
                for (u32 c = 0; c < 3; ++c)
                    EXPECT_NEAR(pixel[c], want[c], 2e-3f + 4e-3f * want[c]) << "pixel " << x << ", " << y << " channel " << c;
            }
    }
}


// One bright 2 x 2 block at the image's centre. Every level's texel centres
// and the clamped edges are mirror images about the centre, so the glow must
// be too. With threshold and knee 0 the first step keeps everything; each
// step down with filter weights summing to 1 keeps a quarter of the sum over
// texels (its taps fall on texel corners) and each tent step up gives four
// times its level's sum back, so level 1 sums to n x (the block's sum) / 4
// while the glow stays clear of the edges (two levels here).
TEST_F(BloomChainTest, ABrightBlockGlowsSymmetricallyAndKeepsItsEnergy)
{
    f32 const value = 64.0f;
    OwnedTexture const hdr = MakeHdrImage(
        [&](u32 x, u32 y)
        {
            bool const block = (x == kWidth / 2 - 1 || x == kWidth / 2) && (y == kHeight / 2 - 1 || y == kHeight / 2);
            f32 const v = block ? value : 0.0f;
            return std::array<f32, 4>{v, v * 0.5f, v * 0.25f, 1.0f};
        });
    u32 const w = kWidth / 2;
    u32 const h = kHeight / 2;
    u32 frame = 0;
    for (u32 maxMips : {2u, 8u})
    {
        SCOPED_TRACE(maxMips);
        u32 const levels = BloomLevelCount(kWidth, kHeight, maxMips);
        ASSERT_EQ(FrameShown(
                      [&]
                      {
                          return std::vector<RGHandle>{
                              bloom->DeclareBloom(*graph, ImportSampled(hdr), kWidth, kHeight, 0.0f, 0.0f, maxMips)};
                      },
                      frame++ % 2, w, h),
                  0);
        f64 sum[3] = {};
        f32 peak = 0.0f;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                std::array<f32, 4> const p = shown[0].At(x, y);
                std::array<f32, 4> const mirrorX = shown[0].At(w - 1 - x, y);
                std::array<f32, 4> const mirrorY = shown[0].At(x, h - 1 - y);
                for (u32 c = 0; c < 3; ++c)
                {
                    sum[c] += p[c];
                    EXPECT_NEAR(p[c], mirrorX[c], 1e-3f + 4e-3f * p[c]) << "pixel " << x << ", " << y;
                    EXPECT_NEAR(p[c], mirrorY[c], 1e-3f + 4e-3f * p[c]) << "pixel " << x << ", " << y;
                }
                peak = std::max(peak, p[0]);
            }
        // The brightest texels are the four around the centre.
        EXPECT_EQ(shown[0].At(w / 2, h / 2)[0], peak);
        if (maxMips == 2)
        {
            ASSERT_EQ(levels, 2u);
            f64 const block[3] = {4.0 * value, 2.0 * value, 1.0 * value};
            for (u32 c = 0; c < 3; ++c)
                EXPECT_NEAR(sum[c], f64(levels) * block[c] / 4.0, 5e-3 * f64(levels) * block[c] / 4.0) << c;
        }
    }
}


// A texel that overflowed to infinity, or a NaN, in the HDR image: the glow
// stays finite everywhere (one such texel used to turn nearly all of the
// half-resolution result into NaNs, which the tone map then spreads over the
// frame), and with two levels, whose reach is well under 20 pixels of level 1,
// pixels away from the texel glow exactly as over the clean image.
TEST_F(BloomChainTest, AnInfiniteOrNaNTexelStaysLocalAndFinite)
{
    u32 const w = kWidth / 2;
    u32 const h = kHeight / 2;
    std::vector<u16> clean(u64(kWidth) * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            f32 const v = 0.8f + 1.5f * f32((x / 9 + y / 7) % 3);
            u16* texel = &clean[(u64(y) * kWidth + x) * 4];
            texel[0] = FloatToHalf(v);
            texel[1] = FloatToHalf(v * 0.5f);
            texel[2] = FloatToHalf(0.25f);
            texel[3] = FloatToHalf(1.0f);
        }
    auto glow = [&](std::vector<u16> const& texels, u32 maxMips, u32 frame) {
        OwnedTexture const hdr =
            MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 8);
        EXPECT_EQ(FrameShown(
                      [&]
                      {
                          return std::vector<RGHandle>{
                              bloom->DeclareBloom(*graph, ImportSampled(hdr), kWidth, kHeight, 1.0f, 0.5f, maxMips)};
                      },
                      frame % 2, w, h),
                  0);
        return shown[0];
    };
    u32 frame = 0;
    Shown const reference = glow(clean, 2, frame++);
    for (u16 const bad : {u16(0x7C00), u16(0x7E00)})
    {
        SCOPED_TRACE(bad);
        std::vector<u16> texels = clean;
        u64 const at = (u64(90) * kWidth + 160) * 4;
        texels[at] = texels[at + 1] = texels[at + 2] = bad;
        for (u32 maxMips : {2u, 8u})
        {
            SCOPED_TRACE(maxMips);
            Shown const result = glow(texels, maxMips, frame++);
            u32 nonFinite = 0;
            u32 changedFar = 0;
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x)
                {
                    std::array<f32, 4> const p = result.At(x, y);
                    bool const far = std::abs(i32(x) - 80) > 20 || std::abs(i32(y) - 45) > 20;
                    for (u32 c = 0; c < 3; ++c)
                    {
                        nonFinite += std::isfinite(p[c]) ? 0 : 1;
                        if (maxMips == 2 && far && p[c] != reference.At(x, y)[c])
                            ++changedFar;
                    }
                }
            EXPECT_EQ(nonFinite, 0u);
            EXPECT_EQ(changedFar, 0u);
        }
    }
}

} // namespace
} // namespace foundation::render::testing
