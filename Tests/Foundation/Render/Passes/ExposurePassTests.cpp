#include "Foundation/Render/Passes/ExposurePass.h"
#include "Foundation/Render/Passes/TonemapPass.h"
#include "Foundation/Render/Support/PassFixture.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

namespace foundation::render::testing
{
namespace
{

class ExposurePassTest : public PassTest
{
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        if (device == nullptr)
            return;
        exposure = std::make_unique<ExposurePass>(*device, *shaders, 2);
        ASSERT_EQ(exposure->Initialize(), 0);
    }

    void ReleasePasses() override { exposure.reset(); }

    // One frame measuring `hdr` for `view`.
    ExposureResult Measure(OwnedTexture const& hdr, u32 view, u32 frame, f32 delta, f32 speed, u64 key)
    {
        ExposureResult result;
        Frame(
            [&](RGHandle back)
            {
                Clear(back, {0, 0, 0, 1});
                result = exposure->DeclareExposure(*graph, ImportSampled(hdr), view, frame, Float2{1, 1},
                                                   Float2{0, 0}, delta, speed, key);
            },
            frame);
        return result;
    }

    std::unique_ptr<ExposurePass> exposure;
};

std::array<f32, 4> Varied(u32 x, u32 y)
{
    f32 const r = 0.05f + f32(x % 13) * 0.3f;
    f32 const g = 0.02f + f32(y % 7) * 0.5f;
    return {r, g, f32((x + y) % 5) * 0.1f, 1.0f};
}

// The shader's formula: the geometric mean of the luminance of a 16 x 16 grid of texels.
f32 CpuMeasure(std::array<f32, 4> (*colour)(u32, u32))
{
    f64 sum = 0.0;
    for (u32 gy = 0; gy < 16; ++gy)
        for (u32 gx = 0; gx < 16; ++gx)
        {
            u32 const x = u32(std::floor((f32(gx) + 0.5f) / 16.0f * kWidth));
            u32 const y = u32(std::floor((f32(gy) + 0.5f) / 16.0f * kHeight));
            std::array<f32, 4> const c = colour(x, y);
            f64 const luminance = 0.2126 * AsHalf(c[0]) + 0.7152 * AsHalf(c[1]) + 0.0722 * AsHalf(c[2]);
            sum += std::log(std::max(luminance, 1e-4));
        }
    return f32(std::exp(sum / 256.0));
}

TEST_F(ExposurePassTest, TheAdaptedValueIsTheCpuReductionOfTheImage)
{
    OwnedTexture const hdr = MakeHdrImage(Varied);
    ExposureResult const first = Measure(hdr, 0, 0, 0.016f, 1.0f, 7);
    ASSERT_TRUE(first.handle.IsValid());
    ASSERT_NE(first.view, nullptr);
    // Read the 1 x 1 R16Float value back through the tone map's auto exposure:
    // key 1 / adapted, no limits, over an image of ones shows 1 / adapted.
    TonemapPass tonemap(*device, *shaders, 2);
    ASSERT_EQ(tonemap.Initialize(), 0);
    OwnedTexture const ones = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.01f, 0.01f, 0.01f, 1.0f}; });
    f32 const expected = CpuMeasure(Varied);
    Frame(
        [&](RGHandle back)
        {
            RGHandle const input = ImportSampled(ones);
            ExposurePass::ViewState const& state = exposure->State(0);
            // The texture written last frame is now the previous one.
            u32 const written = state.current ^ 1;
            RGHandle const adapted = graph->ImportTarget(u8"adapted", state.texture[written], state.view[written],
                                                         rhi::ResourceState::ShaderRead, rhi::ResourceState::ShaderRead);
            TonemapAutoExposure automatic;
            automatic.enabled = true;
            automatic.handle = adapted;
            automatic.view = state.view[written];
            automatic.generation = first.generation;
            automatic.key = expected * 50.0f;
            automatic.minimum = 0.0f;
            automatic.maximum = 1000.0f;
            tonemap.DeclareTonemap(*graph, input, input, input, back, true, rhi::ClearColor{},
                                   rhi::TextureFormat::RGBA8Unorm,
                                   0, 0, kWidth, kHeight, 1, 0, 1.0f, 0.0f, Float2{1, 1}, Float2{0, 0}, 0.0f, false,
                                   false, false, automatic, TonemapGrading{}, false, ContentRotation::Rotate0);
        },
        1);
    device->WaitIdle();
    tonemap.Shutdown();
    // 0.01 x key / adapted = 0.5 when adapted equals the CPU value; encoded as sRGB.
    f32 const shown = 0.01f * expected * 50.0f / expected;
    EXPECT_NEAR(Pixel(10, 10)[0], ToByte(LinearToSrgb(shown)), 2);
}

// Adaptation with history moves the value towards the new measurement by
// 1 - exp(-delta time x speed) of the way: a view that snaps to a grey of 0.2
// and then sees a grey of 1.6 for half a second, then a quarter, at speed 2.
// Each adapted value is read back through the tone map, whose auto exposure
// over an image of 0.01 with key 50 x expected shows 0.5 only when the
// adapted value is the expected one.
TEST_F(ExposurePassTest, TheAdaptedValueApproachesANewBrightnessExponentially)
{
    OwnedTexture const dim = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.2f, 0.2f, 0.2f, 1.0f}; });
    OwnedTexture const bright = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{1.6f, 1.6f, 1.6f, 1.0f}; });
    OwnedTexture const ones = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.01f, 0.01f, 0.01f, 1.0f}; });
    TonemapPass tonemap(*device, *shaders, 2);
    ASSERT_EQ(tonemap.Initialize(), 0);
    struct Step
    {
        OwnedTexture const* image;
        f32 delta;
    };
    Step const steps[] = {{&dim, 0.016f}, {&bright, 0.5f}, {&bright, 0.25f}};
    f32 const speed = 2.0f;
    f32 expected = 0.0f;
    u32 frame = 0;
    for (Step const& step : steps)
    {
        f32 const measured = AsHalf(step.image == &dim ? 0.2f : 1.6f);
        expected = frame == 0 ? measured : expected + (measured - expected) * (1.0f - std::exp(-step.delta * speed));
        SCOPED_TRACE(expected);
        ExposureResult const result = Measure(*step.image, 0, frame % 2, step.delta, speed, 9);
        ASSERT_TRUE(result.handle.IsValid());
        ++frame;
        Frame(
            [&](RGHandle back)
            {
                ExposurePass::ViewState const& state = exposure->State(0);
                u32 const written = state.current ^ 1;
                RGHandle const adapted = graph->ImportTarget(u8"adapted", state.texture[written], state.view[written],
                                                             rhi::ResourceState::ShaderRead,
                                                             rhi::ResourceState::ShaderRead);
                TonemapAutoExposure automatic;
                automatic.enabled = true;
                automatic.handle = adapted;
                automatic.view = state.view[written];
                automatic.generation = result.generation;
                automatic.key = expected * 50.0f;
                automatic.minimum = 0.0f;
                automatic.maximum = 1000.0f;
                RGHandle const input = ImportSampled(ones);
                tonemap.DeclareTonemap(*graph, input, input, input, back, true, rhi::ClearColor{},
                                       rhi::TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight, frame % 2, 0, 1.0f, 0.0f,
                                       Float2{1, 1}, Float2{0, 0}, 0.0f, false, false, false, automatic,
                                       TonemapGrading{}, false, ContentRotation::Rotate0);
            },
            frame % 2);
        EXPECT_NEAR(Pixel(10, 10)[0], ToByte(LinearToSrgb(0.5f)), 2);
    }
    device->WaitIdle();
    tonemap.Shutdown();
}

TEST_F(ExposurePassTest, HistoryWeightsFollowTheKeyAndTheTexturesSwapEveryFrame)
{
    OwnedTexture const hdr = MakeHdrImage(Varied);
    ExposureResult const first = Measure(hdr, 3, 0, 0.016f, 2.0f, 5);
    EXPECT_EQ(exposure->LastPushBlock().historyWeight, 0.0f);
    EXPECT_TRUE(exposure->Snapped(3));
    EXPECT_FLOAT_EQ(exposure->LastPushBlock().adaptationAmount, 0.032f);
    ExposureResult const second = Measure(hdr, 3, 1, 0.016f, 2.0f, 5);
    EXPECT_EQ(exposure->LastPushBlock().historyWeight, 1.0f);
    EXPECT_FALSE(exposure->Snapped(3));
    EXPECT_NE(first.view, second.view);
    EXPECT_NE(first.generation, second.generation);
    // View 11 has a state of its own, never view 3's.
    EXPECT_FALSE(exposure->Snapped(11));
    Measure(hdr, 11, 0, -1.0f, 2.0f, 5);
    EXPECT_EQ(exposure->LastPushBlock().historyWeight, 0.0f) << "view 11 starts its own history";
    EXPECT_NE(exposure->State(11).texture[0], exposure->State(3).texture[0]);
    EXPECT_EQ(exposure->LastPushBlock().adaptationAmount, 0.0f) << "a negative delta adapts by nothing";
    Measure(hdr, 3, 1, 0.016f, -2.0f, 5);
    EXPECT_EQ(exposure->LastPushBlock().adaptationAmount, 0.0f) << "a negative speed adapts by nothing";

    Measure(hdr, 3, 0, 0.016f, 2.0f, 6);
    EXPECT_EQ(exposure->LastPushBlock().historyWeight, 0.0f) << "another key starts over";
    EXPECT_TRUE(exposure->Snapped(3));

    exposure->InvalidateHistory(8);
    Measure(hdr, 3, 1, 0.016f, 2.0f, 6);
    EXPECT_EQ(exposure->LastPushBlock().historyWeight, 1.0f) << "InvalidateHistory(8) changes nothing";
    exposure->InvalidateHistory(3);
    Measure(hdr, 3, 0, 0.016f, 2.0f, 6);
    EXPECT_EQ(exposure->LastPushBlock().historyWeight, 0.0f);
    EXPECT_TRUE(exposure->Snapped(3));
}


// The adapted value read straight from the 1 x 1 texture each frame, against
// the stated rule worked out here in double precision: the geometric mean of
// the luminance (Rec. 709 weights, floored at 1e-4) of a 16 x 16 grid of
// texel centres, moved from the stored half-float value towards the new
// measurement by 1 - exp(-delta x speed) over uneven frame times.
class ExposureReferenceTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        if (device == nullptr)
            return;
        exposure = std::make_unique<ExposurePass>(*device, *shaders, 2);
        ASSERT_EQ(exposure->Initialize(), 0);
    }

    void ReleasePasses() override { exposure.reset(); }

    // An RGBA16Float image of raw half values, so that infinities and NaNs can be stored.
    OwnedTexture HalfImage(std::vector<u16> const& texels)
    {
        return MakeTexture(TextureFormat::RGBA16Float, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 8);
    }

    f32 Adapt(OwnedTexture const& hdr, u32 frame, f32 delta, f32 speed, Float2 uvScale = {1, 1},
              Float2 uvOffset = {0, 0})
    {
        EXPECT_EQ(FrameShown(
                      [&]
                      {
                          ExposureResult const result = exposure->DeclareExposure(
                              *graph, ImportSampled(hdr), 0, frame % 2, uvScale, uvOffset, delta, speed, 4);
                          return std::vector<RGHandle>{result.handle};
                      },
                      frame % 2, 1, 1),
                  0);
        return shown.empty() || shown[0].texels.empty() ? -1.0f : shown[0].At(0, 0)[0];
    }

    std::unique_ptr<ExposurePass> exposure;
};

std::vector<u16> GreyHalves(f32 left, f32 right)
{
    std::vector<u16> texels(u64(kWidth) * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            f32 const v = x < kWidth / 2 ? left : right;
            u16 const half = FloatToHalf(v);
            u64 const at = (u64(y) * kWidth + x) * 4;
            texels[at] = texels[at + 1] = texels[at + 2] = half;
            texels[at + 3] = FloatToHalf(1.0f);
        }
    return texels;
}

TEST_F(ExposureReferenceTest, UnevenFramesAdaptTowardsTheGeometricMeanOfTwoLevels)
{
    // Half the grid's columns on each side of the middle.
    OwnedTexture const uniform = HalfImage(GreyHalves(0.5f, 0.5f));
    OwnedTexture const split = HalfImage(GreyHalves(0.02f, 8.0f));
    OwnedTexture const dark = HalfImage(GreyHalves(0.0f, 0.0f));
    f64 const splitMean = std::sqrt(f64(AsHalf(0.02f)) * f64(AsHalf(8.0f)));
    struct Step
    {
        OwnedTexture const* image;
        f64 measured;
        f32 delta;
    };
    Step const steps[] = {
        {&uniform, 0.5, 0.016f}, {&split, splitMean, 0.25f}, {&split, splitMean, 0.004f}, {&split, splitMean, 1.5f},
        {&dark, 1e-4, 0.05f},    {&dark, 1e-4, 0.0f},        {&uniform, 0.5, 3.0f},        {&uniform, 0.5, -1.0f},
    };
    f32 const speed = 1.5f;
    f64 stored = 0.0;
    u32 frame = 0;
    for (Step const& step : steps)
    {
        f64 const amount = std::max(0.0, f64(step.delta)) * speed;
        f64 const expected = frame == 0 ? step.measured : stored + (step.measured - stored) * (1.0 - std::exp(-amount));
        f32 const got = Adapt(*step.image, frame, step.delta, speed);
        EXPECT_NEAR(got, expected, 2e-3 * expected) << "frame " << frame << " delta " << step.delta;
        stored = f64(got);
        ++frame;
    }
}

// One texel of the grid overflowed to infinity, or is NaN, as a blown-out
// highlight of a half-float image can be: the measurement must stay finite,
// and once the image is clean again the view must adapt back to its mean
// instead of keeping a poisoned history.
TEST_F(ExposureReferenceTest, AnInfiniteOrNaNTexelDoesNotPoisonTheAdaptedValue)
{
    OwnedTexture const clean = HalfImage(GreyHalves(0.5f, 0.5f));
    for (u16 const bad : {u16(0x7C00), u16(0x7E00), u16(0xFC00)})
    {
        SCOPED_TRACE(bad);
        std::vector<u16> texels = GreyHalves(0.5f, 0.5f);
        // Texel (10, 5): the first grid sample.
        u64 const at = (u64(5) * kWidth + 10) * 4;
        texels[at] = texels[at + 1] = texels[at + 2] = bad;
        OwnedTexture const poisoned = HalfImage(texels);
        exposure->InvalidateHistory(0);
        u32 frame = 0;
        f32 const first = Adapt(poisoned, frame++, 0.016f, 2.0f);
        EXPECT_TRUE(std::isfinite(first)) << first;
        f32 value = first;
        for (int i = 0; i < 6; ++i)
            value = Adapt(clean, frame++, 2.0f, 2.0f);
        EXPECT_NEAR(value, 0.5f, 0.01f) << "after the bad texel went away";
    }
}


// The history is a half float: at a high frame rate and a slow speed each
// frame's step towards a slightly brighter scene is below half of one
// half-float step, and must not round back to the old value frame after
// frame. The value may not end farther from the scene than the exponential
// curve, nor pass it. 144 frames a second at speed 0.25 from 1.0 to 1.2.
TEST_F(ExposureReferenceTest, SmallStepsAtHighFrameRatesStillReachTheScene)
{
    OwnedTexture const one = HalfImage(GreyHalves(1.0f, 1.0f));
    OwnedTexture const brighter = HalfImage(GreyHalves(1.2f, 1.2f));
    f32 const speed = 0.25f;
    f32 const delta = 1.0f / 144.0f;
    f32 value = Adapt(one, 0, delta, speed);
    ASSERT_EQ(value, 1.0f);
    f64 const target = f64(AsHalf(1.2f));
    for (u32 frame = 1; frame <= 300; ++frame)
    {
        value = Adapt(brighter, frame, delta, speed);
        f64 const curve = target - (target - 1.0) * std::exp(-f64(frame) * f64(delta) * f64(speed));
        ASSERT_LE(std::fabs(value - target), std::fabs(curve - target) + 1e-6) << "frame " << frame;
        ASSERT_LE(value, target + 1e-6) << "frame " << frame;
    }
}


// A view whose viewport is the middle of a larger HDR image measures only its
// viewport: a grid over (80, 40, 160, 90) whose left half is 0.05 and right
// half 3.2, inside a frame of 500 that it must never sample.
TEST_F(ExposureReferenceTest, AViewportMeasuresOnlyItsOwnTexels)
{
    std::vector<u16> texels(u64(kWidth) * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            bool const inside = x >= 80 && x < 240 && y >= 40 && y < 130;
            f32 const v = inside ? (x < 160 ? 0.05f : 3.2f) : 500.0f;
            u64 const at = (u64(y) * kWidth + x) * 4;
            texels[at] = texels[at + 1] = texels[at + 2] = FloatToHalf(v);
            texels[at + 3] = FloatToHalf(1.0f);
        }
    OwnedTexture const hdr = HalfImage(texels);
    f64 const expected = std::sqrt(f64(AsHalf(0.05f)) * f64(AsHalf(3.2f)));
    f32 const got = Adapt(hdr, 0, 0.016f, 1.0f, Float2{160.0f / kWidth, 90.0f / kHeight},
                          Float2{80.0f / kWidth, 40.0f / kHeight});
    EXPECT_NEAR(got, expected, 2e-3 * expected);
}

} // namespace
} // namespace foundation::render::testing
