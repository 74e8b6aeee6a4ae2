/*
 * Checks the step that applies exposure, a clamp or tone curve and a grading table and then
 * encodes for its target, by comparing rendered pixels with values computed on the CPU. Most test
 * images are functions of the pixel position, so one function fills the texture and feeds the
 * expectation, after AsHalf has repeated the texture's rounding. LastPushBlock shows which
 * settings a call ended up with. Later tests cover what frames and views share: pipelines cached
 * per target format, and bind slots per frame and view.
 */
#include "Foundation/Render/Passes/TonemapPass.h"
#include "Foundation/Render/Support/PassFixture.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <algorithm>
#include <cmath>

namespace foundation::render::testing
{
namespace
{

using rhi::TextureFormat;

class TonemapPassTest : public PassTest
{
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        if (device == nullptr)
            return;
        // The 2 is the number of frames in flight, which sets how many bind slots a view gets and
        // how long replaced pipelines are kept.
        pass = std::make_unique<TonemapPass>(*device, *shaders, 2);
        ASSERT_EQ(pass->Initialize(), 0);
    }

    void ReleasePasses() override { pass.reset(); }

    // The tone-mapping step over the whole target, with the fixed exposure.
    void Declare(RGHandle hdr, RGHandle bloom, RGHandle out, TextureFormat format, f32 exposure, f32 bloomIntensity,
                 bool toneCurve, u32 frameIndex = 0, u32 viewIndex = 0, bool present = false,
                 TonemapGrading const& grading = {})
    {
        // The scene image is passed again as the third input, and automatic exposure stays at its
        // defaults, so the exposure given by the caller applies.
        pass->DeclareTonemap(*graph, hdr, bloom, hdr, out, true, rhi::ClearColor{}, format, 0, 0, kWidth, kHeight,
                             frameIndex, viewIndex, exposure, bloomIntensity, Float2{1.0f, 1.0f}, Float2{0.0f, 0.0f},
                             0.0f, false, toneCurve, false, TonemapAutoExposure{}, grading, present,
                             ContentRotation::Rotate0);
    }

    std::unique_ptr<TonemapPass> pass;
};

std::array<f32, 4> Gradient(u32 x, u32 y)
{
    // Red stays below 0.6 and green below 0.5, while blue repeats seven steps from 0.25 to 0.85.
    // Doubled by an exposure of 2, the blue steps from 0.55 upward pass 1 and exercise the clamp,
    // while green stays inside the range.
    return {f32(x) / kWidth * 0.6f, f32(y) / kHeight * 0.5f, 0.25f + 0.1f * f32(x % 7), 1.0f};
}

TEST_F(TonemapPassTest, ClampModeWithExposureTwoMatchesTheCpuReferenceInRgba8Unorm)
{
    OwnedTexture const hdr = MakeHdrImage(Gradient);
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      RGHandle const input = ImportSampled(hdr);
                      Declare(input, input, back, TextureFormat::RGBA8Unorm, 2.0f, 0.0f, false);
                  }),
              0);
    // A plain unorm target stores bytes as written, so the shader itself must encode to sRGB.
    EXPECT_EQ(pass->LastPushBlock().encodeSrgb, 1.0f);
    int worst = 0;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            std::array<f32, 4> const c = Gradient(x, y);
            for (u32 i = 0; i < 3; ++i)
            {
                // The half-float rounding comes before the exposure, because the texture has
                // already rounded the colour when the shader reads it; leaving it out could push a
                // value across a byte boundary.
                int const expected = ToByte(LinearToSrgb(AsHalf(c[i]) * 2.0f));
                worst = std::max(worst, std::abs(int(Pixel(x, y)[i]) - expected));
            }
        }
    EXPECT_LE(worst, 1) << "largest difference to the CPU reference, in 1/255";
}

TEST_F(TonemapPassTest, TheToneCurveCompressesHighlightsInsteadOfClipping)
{
    OwnedTexture const hdr = MakeHdrImage([](u32 x, u32) { f32 const v = x < 160 ? 1.0f : 4.0f;
        return std::array<f32, 4>{v, v, v, 1}; });
    Frame(
        [&](RGHandle back)
        {
            RGHandle const input = ImportSampled(hdr);
            Declare(input, input, back, TextureFormat::RGBA8Unorm, 1.0f, 0.0f, true);
        });
    EXPECT_EQ(pass->LastPushBlock().mode, 1.0f);
    // Both clip at 255 in Clamp mode; the curve keeps grey 1 and 4 apart and below white.
    EXPECT_LT(Pixel(10, 10)[0], Pixel(300, 10)[0]);
    EXPECT_LT(Pixel(300, 10)[0], 255);
}

// The published AgX polynomial fit as written for column-vector matrices:
// inset, log2 between -12.47393 and 4.026069 EV, the sixth-degree contrast
// polynomial, outset, and the 2.2 display exponent back to linear light.
std::array<f32, 3> AgxReference(std::array<f32, 3> colour)
{
    // Columns of the two matrices, as the published constructors list them.
    f64 const inset[9] = {0.842479062253094,  0.0423282422610123, 0.0423756549057051,
                          0.0784335999999992, 0.878468636469772,  0.0784336,
                          0.0792237451477643, 0.0791661274605434, 0.879142973793104};
    f64 const outset[9] = {1.19687900512017,   -0.0528968517574562, -0.0529716355144438,
                           -0.0980208811401368, 1.15190312990417,   -0.0980434501171241,
                           -0.0990297440797205, -0.0989611768448433, 1.15107367264116};
    // The arrays list columns, so the factors of a row lie three apart: row 0 uses entries 0, 3
    // and 6. Reading them as rows would transpose the matrices and tint even grey input.
    auto times = [](f64 const (&columns)[9], std::array<f64, 3> v) {
        std::array<f64, 3> r{};
        for (int row = 0; row < 3; ++row)
            r[row] = columns[row] * v[0] + columns[3 + row] * v[1] + columns[6 + row] * v[2];
        return r;
    };
    f64 const minEv = -12.47393;
    f64 const maxEv = 4.026069;
    std::array<f64, 3> v = times(inset, {colour[0], colour[1], colour[2]});
    for (f64& x : v)
    {
        // The logarithm needs a positive input, so black is raised to 1e-10, whose log2 of about
        // -33 is clamped to minEv and lands at 0. A value of 1 gives 12.47393 / 16.5, about 0.756,
        // and values above about 16.3 land at 1.
        x = (std::clamp(std::log2(std::max(x, 1e-10)), minEv, maxEv) - minEv) / (maxEv - minEv);
        // Carries 0.756 on to about 0.79, which the 2.2 power below turns into about 0.59 of
        // linear light for a grey of 1.
        x = 15.5 * std::pow(x, 6) - 40.14 * std::pow(x, 5) + 31.96 * std::pow(x, 4) - 6.868 * std::pow(x, 3) +
            0.4298 * x * x + 0.1191 * x - 0.00232;
    }
    v = times(outset, v);
    // The clamp must come before the power: the polynomial is -0.00232 at 0, and a negative base
    // with the exponent 2.2 gives NaN.
    return {f32(std::pow(std::clamp(v[0], 0.0, 1.0), 2.2)), f32(std::pow(std::clamp(v[1], 0.0, 1.0), 2.2)),
            f32(std::pow(std::clamp(v[2], 0.0, 1.0), 2.2))};
}

// Colours from deep shadow to fifty times white, grey and saturated, through
// the tone curve into an RGBA8Unorm target.
TEST_F(TonemapPassTest, TheToneCurveFollowsThePublishedAgxFit)
{
    auto colour = [](u32 x, u32 y) {
        // The exponent runs from -10 at the left edge to 5.7 at the right, so brightness goes from
        // about 0.001 to 52 with equal ratios between columns.
        f32 const level = std::exp2(-10.0f + 15.7f * f32(x) / f32(kWidth - 1));
        // Six equal bands of rows, each with its own mix of channels; the first is grey.
        u32 const hue = y * 6 / kHeight;
        f32 const weights[6][3] = {{1, 1, 1}, {1, 0.1f, 0.05f}, {0.1f, 1, 0.2f}, {0.05f, 0.2f, 1},
                                   {1, 0.8f, 0.1f}, {0.6f, 0.02f, 0.9f}};
        return std::array<f32, 4>{level * weights[hue][0], level * weights[hue][1], level * weights[hue][2], 1.0f};
    };
    OwnedTexture const hdr = MakeHdrImage(colour);
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      RGHandle const input = ImportSampled(hdr);
                      Declare(input, input, back, TextureFormat::RGBA8Unorm, 1.0f, 0.0f, true);
                  }),
              0);
    int worst = 0;
    for (u32 y = 0; y < kHeight; y += 3)
        for (u32 x = 0; x < kWidth; ++x)
        {
            std::array<f32, 4> const c = colour(x, y);
            std::array<f32, 3> const shown = AgxReference({AsHalf(c[0]), AsHalf(c[1]), AsHalf(c[2])});
            for (u32 i = 0; i < 3; ++i)
            {
                int const difference = std::abs(int(Pixel(x, y)[i]) - ToByte(LinearToSrgb(shown[i])));
                EXPECT_LE(difference, 2) << "pixel " << x << ", " << y << " channel " << i;
                worst = std::max(worst, difference);
            }
        }
    EXPECT_LE(worst, 2) << "largest difference to the published fit, in 1/255";
}

// A ramp of HDR greys and colours from 2^-12 to 2^6 through each operator,
// into a target that stores linear half floats (no encoding: the values are
// read as written) and into one that the hardware encodes as sRGB. The
// expectations are the operators' closed forms in double precision: Clamp is
// min(1, exposure x value); the curve is the published AgX fit; the sRGB
// target holds IEC 61966-2-1's piecewise encoding of either.
class TonemapRampTest : public ScreenPassTest
{
};

f64 SrgbEncodeExact(f64 c)
{
    // The clamp repeats what a normalised target does to values outside 0 to 1. As an example, 0.5
    // encodes to about 0.735.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

std::array<f32, 4> Ramp(u32 x, u32 y)
{
    f32 const level = std::exp2(-12.0f + 18.0f * f32(x) / f32(kWidth - 1));
    f32 const weights[4][3] = {{1, 1, 1}, {1, 0.3f, 0.05f}, {0.02f, 1, 0.4f}, {0.25f, 0.1f, 1}};
    f32 const* w = weights[(y * 4) / kHeight];
    return {level * w[0], level * w[1], level * w[2], 1.0f};
}

TEST_F(TonemapRampTest, EachOperatorMatchesItsClosedFormInLinearAndSrgbTargets)
{
    TonemapPass pass(*device, *shaders, 2);
    ASSERT_EQ(pass.Initialize(), 0);
    OwnedTexture const hdr = MakeHdrImage(Ramp);
    struct Case
    {
        char const* name;
        bool toneCurve;
        f32 exposure;
        TextureFormat format;
    };
    Case const cases[] = {
        {"clamp, linear half target", false, 1.5f, TextureFormat::RGBA16Float},
        {"AgX, linear half target", true, 1.0f, TextureFormat::RGBA16Float},
        {"clamp, sRGB target", false, 0.75f, TextureFormat::RGBA8UnormSrgb},
        {"AgX, sRGB target", true, 2.0f, TextureFormat::RGBA8UnormSrgb},
    };
    u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same frame % 2 goes to the pass and to FrameShown. If they disagreed, the pass could
        // rewrite bind slots that a frame in flight still reads.
        ASSERT_EQ(FrameShown(
                      [&]
                      {
                          RGHandle const input = ImportSampled(hdr);
                          RGHandle const out =
                              graph->CreateTransient(u8"ldr", rendergraph::RGTextureDesc(c.format, kWidth, kHeight));
                          pass.DeclareTonemap(*graph, input, input, input, out, true, rhi::ClearColor{}, c.format, 0, 0,
                                              kWidth, kHeight, frame % 2, 0, c.exposure, 0.0f, Float2{1.0f, 1.0f},
                                              Float2{0.0f, 0.0f}, 0.0f, false, c.toneCurve, false,
                                              TonemapAutoExposure{}, TonemapGrading{}, false, ContentRotation::Rotate0);
                          return std::vector<RGHandle>{out};
                      },
                      frame % 2),
                  0);
        ++frame;
        // The shader encodes in none of these cases: the half-float target holds linear light, and
        // the hardware encodes for the sRGB one, where a flag of 1 would encode twice.
        EXPECT_EQ(pass.LastPushBlock().encodeSrgb, 0.0f);
        bool const srgb = c.format == TextureFormat::RGBA8UnormSrgb;
        f64 worst = 0.0;
        // With 180 rows this visits rows 2, 47, 92 and 137, one in each weight band of Ramp.
        for (u32 y = 2; y < kHeight; y += 45)
            for (u32 x = 0; x < kWidth; ++x)
            {
                std::array<f32, 4> const in = Ramp(x, y);
                std::array<f32, 3> const exposed = {AsHalf(in[0]) * c.exposure, AsHalf(in[1]) * c.exposure,
                                                    AsHalf(in[2]) * c.exposure};
                std::array<f32, 3> const curve = AgxReference(exposed);
                std::array<f32, 4> const got = shown[0].At(x, y);
                for (u32 i = 0; i < 3; ++i)
                {
                    f64 const linear = c.toneCurve ? f64(curve[i]) : std::min(1.0, f64(exposed[i]));
                    // A half float keeps 11 bits; a byte is 1/255 (a rounding step either side).
                    f64 const expected = srgb ? SrgbEncodeExact(linear) : linear;
                    // A byte target may miss by one step of 1 / 255, with a little slack for the
                    // comparison. The linear target gets a limit that grows with the value, 0.0022
                    // at 1, because half-float spacing grows too, plus a fixed 0.0002 that matters
                    // for dark values.
                    f64 const allowed = srgb ? 1.01 / 255.0 : 2e-4 + 2e-3 * expected;
                    // The shown view of an sRGB image decodes it: encode the stored byte again.
                    f64 const stored = srgb ? SrgbEncodeExact(f64(got[i])) : f64(got[i]);
                    f64 const difference = std::fabs(stored - expected);
                    EXPECT_LE(difference, allowed) << "pixel " << x << ", " << y << " channel " << i << " input "
                                                   << exposed[i] << " got " << stored << " want " << expected;
                    worst = std::max(worst, difference);
                }
            }
        RecordProperty(c.name, std::to_string(worst));
    }
    // The pass is a local and is destroyed as the body ends, before the fixture tears down, so the
    // GPU must be done with it by then.
    device->WaitIdle();
}

// A grading strip of 16 slices of 16 x 16 texels, blue choosing the slice,
// red across and green down each slice, that sends (r, g, b) to (g, b, r):
// trilinear lookup of a linear map is exact, so every pixel must come out
// with its channels turned, and half the intensity must land halfway.
TEST_F(TonemapPassTest, AGradingStripMapsEachColourThroughItsLookupTable)
{
    constexpr u32 kSize = 16;
    std::vector<f32> strip(u64(kSize) * kSize * kSize * 4);
    for (u32 b = 0; b < kSize; ++b)
        for (u32 g = 0; g < kSize; ++g)
            for (u32 r = 0; r < kSize; ++r)
            {
                // One row of the image runs through all 16 slices, so a step in green skips 256
                // texels, a step in blue 16 and a step in red 1. For r = 15, g = 0, b = 3 the
                // texel is number 63 and holds (0, 0.2, 1).
                f32* texel = &strip[(u64(g) * kSize * kSize + u64(b) * kSize + r) * 4];
                texel[0] = f32(g) / (kSize - 1);
                texel[1] = f32(b) / (kSize - 1);
                texel[2] = f32(r) / (kSize - 1);
                texel[3] = 1.0f;
            }
    OwnedTexture const table = MakeTexture(TextureFormat::RGBA32Float, kSize * kSize, kSize,
                                           rhi::TextureUsage::Sampled, strip.data(), 16);
    auto colour = [](u32 x, u32 y) {
        // Inputs stay within 0 to 1, the range the table covers, so the clamp leaves them alone.
        // Blue varies from pixel to pixel instead of following a ramp, which brings many slices
        // together with many reds and greens.
        return std::array<f32, 4>{f32(x) / (kWidth - 1), f32(y) / (kHeight - 1), f32((x * 7 + y * 3) % 97) / 96.0f,
                                  1.0f};
    };
    OwnedTexture const hdr = MakeHdrImage(colour);
    for (f32 const intensity : {1.0f, 0.5f})
    {
        SCOPED_TRACE(intensity);
        TonemapGrading const grading{table.view, 1, f32(kSize), intensity};
        ASSERT_EQ(Frame(
                      [&](RGHandle back)
                      {
                          RGHandle const input = ImportSampled(hdr);
                          Declare(input, input, back, TextureFormat::RGBA8Unorm, 1.0f, 0.0f, false, 0, 0, false,
                                  grading);
                      }),
                  0);
        int worst = 0;
        for (u32 y = 0; y < kHeight; y += 2)
            for (u32 x = 0; x < kWidth; x += 2)
            {
                std::array<f32, 4> const c = colour(x, y);
                f32 const in[3] = {AsHalf(c[0]), AsHalf(c[1]), AsHalf(c[2])};
                f32 const turned[3] = {in[1], in[2], in[0]};
                for (u32 i = 0; i < 3; ++i)
                {
                    // Intensity blends between the input and its looked-up colour: 0.2 turning
                    // into 0.8 gives 0.5 at half intensity. The blend happens in linear light,
                    // before the encoding.
                    f32 const want = in[i] + (turned[i] - in[i]) * intensity;
                    worst = std::max(worst, std::abs(int(Pixel(x, y)[i]) - ToByte(LinearToSrgb(want))));
                }
            }
        EXPECT_LE(worst, 2) << "largest difference to the table's map, in 1/255";
    }
}

// Pairs a target format with the flag expected for it: 1 when the shader has to encode.
struct FormatFlag
{
    TextureFormat format;
    f32 encodeSrgb;
};

TEST(TonemapFormats, TheSrgbFlagIsOneOnlyForTargetsThatStoreEncodedValues)
{
    // Normalised formats that are not sRGB expect 1, since nothing encodes after the shader. The
    // hardware encodes for sRGB formats, and float formats hold linear light, so both of these
    // expect 0.
    FormatFlag const cases[] = {
        {TextureFormat::RGBA8Unorm, 1.0f},       {TextureFormat::BGRA8Unorm, 1.0f},
        {TextureFormat::RGB10A2Unorm, 1.0f},     {TextureFormat::RGBA8UnormSrgb, 0.0f},
        {TextureFormat::BGRA8UnormSrgb, 0.0f},   {TextureFormat::RGBA16Float, 0.0f},
        {TextureFormat::RGBA32Float, 0.0f},      {TextureFormat::R16Float, 0.0f},
        {TextureFormat::R32Float, 0.0f},         {TextureFormat::RG16Float, 0.0f},
        {TextureFormat::RG32Float, 0.0f},        {TextureFormat::RG11B10Ufloat, 0.0f},
        {TextureFormat::BC1RGBAUnormSrgb, 0.0f}, {TextureFormat::BC1RGBAUnorm, 1.0f},
        {TextureFormat::BC7RGBAUnormSrgb, 0.0f}, {TextureFormat::ASTC8x8UnormSrgb, 0.0f},
        {TextureFormat::ASTC8x8Unorm, 1.0f},     {TextureFormat::RGBA16Unorm, 1.0f},
    };
    for (FormatFlag const& c : cases)
        EXPECT_EQ(StoresLinearValues(c.format) ? 0.0f : 1.0f, c.encodeSrgb) << u32(c.format);
}

TEST_F(TonemapPassTest, PresentModeUsesBindSlotsApartFromTheToneMappingStep)
{
    // These values fit view * 2 + frame % 2, with present mode starting 16 further on, past the
    // slots of eight views in two frames. View 2 in frame 1 gives 2 * 2 + 1 = 5, or 21 when
    // presenting. Frame index 2 wraps to 0, hence 20 again.
    EXPECT_EQ(pass->BindSlotFor(0, 2, true), 20u);
    EXPECT_EQ(pass->BindSlotFor(1, 2, true), 21u);
    EXPECT_EQ(pass->BindSlotFor(2, 2, true), 20u);
    EXPECT_EQ(pass->BindSlotFor(0, 2, false), 4u);
    EXPECT_EQ(pass->BindSlotFor(1, 2, false), 5u);
    // View indices wrap at eight.
    EXPECT_EQ(pass->BindSlotFor(1, 10, false), 5u);
}

TEST_F(TonemapPassTest, PresentModeCopiesTheImageWithoutExposureOrCurve)
{
    OwnedTexture const ldr = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.5f, 0.25f, 1.0f, 1.0f}; });
    Frame(
        [&](RGHandle back)
        {
            RGHandle const input = ImportSampled(ldr);
            Declare(input, input, back, TextureFormat::RGBA8Unorm, 1.0f, 0.0f, false, 0, 2, true);
        });
    EXPECT_EQ(pass->LastPushBlock().mode, 2.0f);
    // The copy still includes the encoding for the target: a linear 0.5 arrives as about 188.
    EXPECT_NEAR(Pixel(100, 100)[0], ToByte(LinearToSrgb(0.5f)), 1);
    EXPECT_NEAR(Pixel(100, 100)[1], ToByte(LinearToSrgb(0.25f)), 1);
    EXPECT_EQ(Pixel(100, 100)[2], 255);
}

TEST_F(TonemapPassTest, AGradingStripSmallerThanTwoIsIgnoredAndAutoExposureWithoutViewIsOff)
{
    OwnedTexture const hdr = MakeHdrImage(Gradient);
    TonemapGrading grading;
    // The view is a real one and the intensity is full, so the size of 1 alone must switch grading
    // off. Zeros in the push block and an ungraded pixel confirm it.
    grading.lut = hdr.view;
    grading.size = 1.0f;
    grading.intensity = 1.0f;
    Frame(
        [&](RGHandle back)
        {
            RGHandle const input = ImportSampled(hdr);
            TonemapAutoExposure automatic;
            // Enabled, but its view is left unset, so there is nothing to read an exposure from
            // and the fixed one must apply.
            automatic.enabled = true;
            pass->DeclareTonemap(*graph, input, input, input, back, true, rhi::ClearColor{}, TextureFormat::RGBA8Unorm,
                                 0, 0, kWidth, kHeight, 0, 0, 1.0f, 0.0f, Float2{1, 1}, Float2{0, 0}, 0.0f, false,
                                 false, false, automatic, grading, false, ContentRotation::Rotate0);
        });
    EXPECT_EQ(pass->LastPushBlock().gradingSize, 0.0f);
    EXPECT_EQ(pass->LastPushBlock().gradingIntensity, 0.0f);
    EXPECT_EQ(pass->LastPushBlock().autoExposure, 0.0f);
    EXPECT_NEAR(Pixel(200, 90)[0], ToByte(LinearToSrgb(AsHalf(Gradient(200, 90)[0]))), 1);
}

TEST_F(TonemapPassTest, AFifthTargetFormatReplacesTheFirstPipelineOnceItsFramesAreDone)
{
    OwnedTexture const hdr = MakeHdrImage(Gradient);
    TextureFormat const formats[] = {TextureFormat::RGBA8Unorm, TextureFormat::RGBA16Float,
                                     TextureFormat::BGRA8Unorm, TextureFormat::RGBA8UnormSrgb,
                                     TextureFormat::RGBA32Float};
    std::vector<OwnedTexture> outs;
    for (TextureFormat format : formats)
        outs.push_back(MakeTexture(format, kWidth, kHeight, rhi::TextureUsage::RenderTarget));
    // With one frame in flight the frame index is always 0; the evicted
    // pipeline must go all the same.
    for (u32 framesInFlight : {1u, 2u, 3u})
    {
        SCOPED_TRACE(framesInFlight);
        pass = std::make_unique<TonemapPass>(*device, *shaders, framesInFlight);
        ASSERT_EQ(pass->Initialize(), 0);
        u32 frame = 0;
        auto draw = [&](u32 index)
        {
            u32 const frameIndex = frame++ % framesInFlight;
            Frame(
                [&](RGHandle back)
                {
                    RGHandle const input = ImportSampled(hdr);
                    // The first format draws into the frame's own image, because Pixel reads it
                    // back at the end of the round; the other formats use targets of their own.
                    RGHandle const out =
                        index == 0 ? back : graph->ImportTarget(u8"out", outs[index].texture, outs[index].view);
                    Declare(input, input, out, formats[index], 1.0f, 0.0f, false, frameIndex);
                },
                frameIndex);
        };
        for (u32 i = 0; i < 5; ++i)
            draw(i);
        // Four entries are kept, so the fifth format takes entry 0 and the first format's pipeline
        // moves to the retired list.
        EXPECT_EQ(pass->Pipelines().At(0).format, TextureFormat::RGBA32Float);
        EXPECT_EQ(pass->Pipelines().At(1).format, TextureFormat::RGBA16Float);
        EXPECT_EQ(pass->Pipelines().RetiredCount(), 1u);
        // Destroyed frames in flight + 1 frames after its eviction, not before.
        for (u32 i = 0; i < framesInFlight; ++i)
            draw(1);
        // Redrawing format 1 evicts nothing, as it is still cached; it just lets frames pass. With
        // two in flight the eviction is in frame 4, frames 5 and 6 keep the old pipeline, and
        // frame 7 releases it.
        EXPECT_EQ(pass->Pipelines().RetiredCount(), 1u);
        draw(1);
        EXPECT_EQ(pass->Pipelines().RetiredCount(), 0u);
        // The first format comes back: it is built again in the first free-or-oldest entry.
        draw(0);
        // The rebuilt pipeline takes entry 0 once more, although entries 2 and 3 were last drawn
        // with earlier.
        EXPECT_EQ(pass->Pipelines().At(0).format, TextureFormat::RGBA8Unorm);
        EXPECT_NEAR(Pixel(200, 90)[0], ToByte(LinearToSrgb(AsHalf(Gradient(200, 90)[0]))), 1);
    }
}

// The fifth format evicts the first format's pipeline while the pass declared
// with it earlier in the same frame has not run yet: that pass still draws.
TEST_F(TonemapPassTest, AFifthFormatInTheSameFrameLeavesTheEarlierPassItsPipeline)
{
    OwnedTexture const hdr = MakeHdrImage(Gradient);
    TextureFormat const formats[] = {TextureFormat::RGBA16Float, TextureFormat::BGRA8Unorm,
                                     TextureFormat::RGBA8UnormSrgb, TextureFormat::RGBA32Float};
    std::vector<OwnedTexture> outs;
    for (TextureFormat format : formats)
        outs.push_back(MakeTexture(format, kWidth, kHeight, rhi::TextureUsage::RenderTarget));
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      RGHandle const input = ImportSampled(hdr);
                      // The exposure of 2 marks this pass, as the four later ones use 1. Pixels
                      // that match the doubled gradient show that it drew with its own settings
                      // and pipeline.
                      Declare(input, input, back, TextureFormat::RGBA8Unorm, 2.0f, 0.0f, false);
                      for (u32 i = 0; i < 4; ++i)
                          Declare(input, input, graph->ImportTarget(u8"out", outs[i].texture, outs[i].view),
                                  formats[i], 1.0f, 0.0f, false);
                  }),
              0);
    EXPECT_EQ(pass->Pipelines().At(0).format, TextureFormat::RGBA32Float);
    // The evicted pipeline waits in the retired list instead of being destroyed at once, since the
    // declared pass still needs it when the graph runs.
    EXPECT_EQ(pass->Pipelines().RetiredCount(), 1u);
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{200u, 90u}, std::pair{319u, 179u}})
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(Pixel(x, y)[i], ToByte(LinearToSrgb(AsHalf(Gradient(x, y)[i]) * 2.0f)), 1) << x << ", " << i;
}

// Views of index 8 and more would share the bind slots of views 0 to 7 and
// replace, while the frame is recorded, a group an earlier view still draws with.
TEST_F(TonemapPassTest, NineViewsInOneFrameEachShowTheirOwnImage)
{
    constexpr u32 kViews = 9;
    constexpr u32 kStrip = kWidth / kViews;
    std::vector<OwnedTexture> images;
    // View v is filled with a red of (v + 1) / 10, so the strips run from 0.1 to 0.9. If view 8
    // took over the bind slot of view 0, the first strip would show 0.9.
    for (u32 v = 0; v < kViews; ++v)
        images.push_back(MakeHdrImage([v](u32, u32) { return std::array<f32, 4>{f32(v + 1) / 10.0f, 0.5f, 0, 1}; }));
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      // The views draw without clearing, because a clear for each could wipe the
                      // strips before it. One clear up front also covers columns left over when
                      // the width does not divide by nine.
                      Clear(back, {0, 0, 0, 1});
                      for (u32 v = 0; v < kViews; ++v)
                      {
                          RGHandle const input = ImportSampled(images[v]);
                          pass->DeclareTonemap(*graph, input, input, input, back, false, rhi::ClearColor{},
                                               TextureFormat::RGBA8Unorm, i32(v * kStrip), 0, kStrip, kHeight, 0, v,
                                               1.0f, 0.0f, Float2{1, 1}, Float2{0, 0}, 0.0f, false, false, false,
                                               TonemapAutoExposure{}, TonemapGrading{}, false,
                                               ContentRotation::Rotate0);
                      }
                  }),
              0);
    for (u32 v = 0; v < kViews; ++v)
        EXPECT_NEAR(Pixel(v * kStrip + kStrip / 2, 90)[0], ToByte(LinearToSrgb(AsHalf(f32(v + 1) / 10.0f))), 1)
            << "view " << v;
    EXPECT_EQ(pass->OwnSlotCount(), 1u) << "view 8 has a slot of its own";
}

} // namespace
} // namespace foundation::render::testing
