// Quality levels: the stored values and the run's choice among the offered
// levels.
#include "Support/RenderWorld.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using core::Guid;

// Ids become Guid(7, id), so the tests can name an expected level by its small number. Everything
// but the label keeps its default.
OfferedQualityLevel Level(core::u64 id, char8_t const* label)
{
    OfferedQualityLevel level;
    level.guid = Guid(7, id);
    level.settings.label = core::String(label);
    return level;
}

TEST(RenderQualitySettings, StoredKeysWidenTheEnumsToU32)
{
    // The recorder notes keys in the order they are written, so the comparison fixes the order as
    // well as the kinds. QualityTier and ResolutionTier occupy one byte in memory but appear as
    // u32 like the other enumerations.
    KeyRecorder keys;
    RenderQualitySettings settings;
    SerializeQualityValues(keys, settings);
    std::vector<std::string> const expected = {
        "label:text", "msaaSamples:u32", "antialiasing:u32",       "shadows:u32", "shadowDistanceMax:f32",
        "ambientOcclusion:u32", "reflections:u32", "globalIllumination:u32", "bloom:u32", "environmentResolution:u32"};
    EXPECT_EQ(keys.entries, expected);
    // Called before the record is examined, so the version does not depend on another test having
    // registered the type first.
    RttiRegisterValue_RenderQualitySettings();
    EXPECT_EQ(core::TypeOf<RenderQualitySettings>().dataVersion, 1u);
}

TEST(RenderQualitySettings, ValuesRoundTripAndAOneByteFieldKeepsTheLowByte)
{
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
    {
        std::string const bytes = WriteRecord(
            [](core::ISerializer& serializer)
            {
                core::String label(u8"Potato");
                // The first three entries are msaaSamples, antialiasing and shadows; the loop
                // below takes the rest from index 3, so reflections gets 1, bloom 3 and
                // environmentResolution 2. For shadows, 0x102 keeps its low byte in the one-byte
                // enumeration: 0x102 & 0xFF = 2, Medium.
                core::u32 values[] = {0, 2, 0x102, 0, 1, 0, 3, 2};
                float cap = 150;
                serializer.Key("label");
                serializer.Text(label);
                serializer.Key("msaaSamples");
                serializer.Scalar(&values[0], core::ScalarKind::U32);
                serializer.Key("antialiasing");
                serializer.Scalar(&values[1], core::ScalarKind::U32);
                serializer.Key("shadows");
                serializer.Scalar(&values[2], core::ScalarKind::U32);
                serializer.Key("shadowDistanceMax");
                serializer.Scalar(&cap, core::ScalarKind::F32);
                char const* const rest[] = {"ambientOcclusion", "reflections", "globalIllumination", "bloom",
                                            "environmentResolution"};
                for (int i = 0; i < 5; ++i)
                {
                    serializer.Key(rest[i]);
                    serializer.Scalar(&values[3 + i], core::ScalarKind::U32);
                }
            },
            encoding);
        // Made afresh for each encoding, so a value left from the XML round can't pass for one
        // read from the binary form.
        RenderQualitySettings read;
        ASSERT_EQ(ReadRecord(bytes, encoding,
                             [&](core::ISerializer& serializer) { SerializeQualityValues(serializer, read); }),
                  core::ErrorCode::Ok);
        EXPECT_EQ(read.label, core::String(u8"Potato"));
        EXPECT_EQ(read.msaaSamples, 0u) << "stored as read; the render subsystem takes 0 as 1";
        EXPECT_EQ(read.antialiasing, AaMode::TAA);
        EXPECT_EQ(read.shadows, QualityTier::Medium);
        EXPECT_EQ(read.shadowDistanceMax, 150.0f);
        EXPECT_EQ(read.ambientOcclusion, QualityTier::Off);
        EXPECT_EQ(read.reflections, QualityTier::Low);
        EXPECT_EQ(read.bloom, QualityTier::High);
        EXPECT_EQ(read.environmentResolution, ResolutionTier::High);
    }
}

TEST(RenderQualityChoice, ChoosingByLabel)
{
    RenderQualityChoice choice;
    int calls = 0;
    // Counts calls only; which level was chosen is checked through m_current.
    choice.m_onChosen = [&](OfferedQualityLevel const&) { ++calls; };
    EXPECT_FALSE(choice.Choose(u8"High")) << "nothing offered";

    choice.m_levels.PushBack(Level(1, u8"Low"));
    choice.m_levels.PushBack(Level(2, u8"High"));
    // Two levels share the empty label. Searching by label takes the first, Guid(7, 3), so the
    // second can be reached only by its guid.
    choice.m_levels.PushBack(Level(3, u8""));
    choice.m_levels.PushBack(Level(4, u8""));
    struct Case
    {
        char8_t const* label;
        bool chosen;
        Guid current;
        int calls;
    };
    // The rows run in order on one choice, so `current` and `calls` carry over. Choosing "High"
    // again still calls back, which takes the count from 1 to 2. A refused label such as "Low "
    // with its trailing space leaves the former level and the count as they were.
    Case const cases[] = {
        {u8"Medium", false, Guid(), 0}, {u8"high", false, Guid(), 0}, {u8"High", true, Guid(7, 2), 1},
        {u8"High", true, Guid(7, 2), 2}, {u8"", true, Guid(7, 3), 3},  {u8"Low ", false, Guid(7, 3), 3},
    };
    for (Case const& item : cases)
    {
        EXPECT_EQ(choice.Choose(item.label), item.chosen) << foundation::testing::Text(item.label);
        EXPECT_EQ(choice.m_current, item.current) << foundation::testing::Text(item.label);
        EXPECT_EQ(calls, item.calls) << foundation::testing::Text(item.label);
    }
    // Find returns a pointer into m_levels, or null when nothing matches, so the result holds only
    // while the array is not changed.
    EXPECT_EQ(choice.Find(u8"Low"), &choice.m_levels[0]);
    EXPECT_EQ(choice.Find(Guid(7, 4)), &choice.m_levels[3]);
    EXPECT_EQ(choice.Find(Guid(7, 9)), nullptr);

    RenderQualityChoice silent;
    silent.m_levels.PushBack(Level(1, u8"Low"));
    EXPECT_TRUE(silent.Choose(u8"Low")) << "an empty callback is not called";
}

} // namespace
} // namespace engine::render::testing
