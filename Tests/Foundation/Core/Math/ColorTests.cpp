/*
 * Checks how Color converts to and from a packed 32-bit value, and how its arithmetic, equality
 * and sRGB decoding behave. Packing clamps and rounds while arithmetic does not, so a sum above 1
 * survives until ToRGBA8 is called. The tests share no state and can run in any order. Most
 * expected values are literals worked out by hand, not results of the functions under test.
 */
#include "Foundation/Core/Math/Color.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::core
{
namespace
{

// Red sits in the highest byte of packed and alpha in the lowest.
struct PackCase
{
    Color color;
    u32 packed;
};

TEST(ColorTest, PacksChannelsClampedAndRoundedHalfUp)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    // The rows also fix the unusual inputs: NaN packs as 0 and infinities clamp like other
    // out-of-range values. The two rows near 1.5 / 255 pin the rounding: 1.5 + 0.5 gives 2, while
    // 1.4 + 0.5 = 1.9 is cut to 1.
    PackCase const cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFF8000FFu},  // 0.5 * 255 + 0.5 = 128
        {{-0.1f, 2.0f, 0.0f, 1.0f}, 0x00FF00FFu}, // below 0 gives 0, above 1 gives 255
        {{nan, 0.0f, nan, 0.0f}, 0x00000000u},
        {{infinity, -infinity, 1.0f, 1.0f}, 0xFF00FFFFu},
        {{0.2f, 0.4f, 0.6f, 0.8f}, 0x336699CCu},
        {{1.5f / 255.0f, 0.0f, 0.0f, 0.0f}, 0x02000000u},
        {{1.4f / 255.0f, 0.0f, 0.0f, 0.0f}, 0x01000000u},
        {Color(), 0x000000FFu},
        {Color::Transparent, 0x00000000u},
        {Color::White, 0xFFFFFFFFu},
    };
    for (PackCase const& c : cases)
    {
        EXPECT_EQ(c.color.ToRGBA8(), c.packed)
            << c.color.r << ", " << c.color.g << ", " << c.color.b << ", " << c.color.a;
    }
}

TEST(ColorTest, UnpacksBytesDividedBy255)
{
    Color const color = Color::FromRGBA8(0x336699CCu);
    EXPECT_FLOAT_EQ(color.r, 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.g, 102.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.b, 153.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.a, 204.0f / 255.0f);
    EXPECT_EQ(color.ToRGBA8(), 0x336699CCu);
}

TEST(ColorTest, UnpackingAndPackingAgainKeepsEveryByteValue)
{
    for (u32 byte = 0; byte < 256; ++byte)
    {
        // The multipliers 7 and 13 are odd, so modulo 256 each channel runs through all 256 byte
        // values, in a different order per channel. Byte 1 gives 0x01FE070D, so swapped channels
        // would show up too.
        u32 const packed = (byte << 24) | ((255 - byte) << 16) | (((byte * 7) & 0xFFu) << 8) | ((byte * 13) & 0xFFu);
        EXPECT_EQ(Color::FromRGBA8(packed).ToRGBA8(), packed) << "byte " << byte;
    }
}

TEST(ColorTest, DefaultIsOpaqueBlackAndNamedColoursHaveTheirChannels)
{
    EXPECT_EQ(Color(), Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Color::Black, Color());
    EXPECT_EQ(Color::White, Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Color::Red, Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Color::Green, Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Color::Blue, Color(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(Color::Transparent, Color(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(ColorTest, ArithmeticTouchesAllFourChannelsWithoutClamping)
{
    // The operands and results are exact in binary floating point, which is why exact comparison
    // works here.
    Color const sum = Color(0.75f, 0.5f, 0.25f, 1.0f) + Color(0.5f, 0.25f, 0.0f, 0.5f);
    EXPECT_EQ(sum, Color(1.25f, 0.75f, 0.25f, 1.5f));
    Color const scaled = Color(0.5f, 1.0f, -0.5f, 0.5f) * 2.0f;
    EXPECT_EQ(scaled, Color(1.0f, 2.0f, -1.0f, 1.0f));
    EXPECT_EQ((Color(1.0f, 1.0f, 1.0f, 1.0f) * 0.5f).a, 0.5f);
}

TEST(ColorTest, EqualityComparesChannelsAsFloats)
{
    // Negative zero equals zero and NaN differs from itself, so a bytewise comparison would fail
    // this test.
    EXPECT_EQ(Color(0.0f, 0.0f, 0.0f, 1.0f), Color(-0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(Color(0.0f, 0.0f, 0.0f, 1.0f) == Color(0.0f, 0.0f, 0.0f, 0.999f));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Color(nan, 0.0f, 0.0f, 1.0f) == Color(nan, 0.0f, 0.0f, 1.0f));
}

TEST(ColorTest, SrgbToLinearIsLinearNearBlackThenAPowerCurveAndKeepsAlpha)
{
    struct Row
    {
        float srgb, linear;
    };
    for (Row const row : {Row{0.0f, 0.0f}, Row{0.04045f, 0.04045f / 12.92f}, Row{0.5f, 0.21404f}, Row{1.0f, 1.0f},
                          Row{0.2f, 0.033105f}})
        EXPECT_NEAR(SrgbToLinear(row.srgb), row.linear, 1e-5f) << row.srgb;
    // Red and alpha both start at 0.5, but only red goes through the curve.
    Color const linear = SrgbToLinear(Color(0.5f, 1.0f, 0.0f, 0.5f));
    EXPECT_NEAR(linear.r, 0.21404f, 1e-5f);
    EXPECT_EQ(linear.g, 1.0f);
    EXPECT_EQ(linear.b, 0.0f);
    EXPECT_EQ(linear.a, 0.5f);
}

} // namespace
} // namespace foundation::core
