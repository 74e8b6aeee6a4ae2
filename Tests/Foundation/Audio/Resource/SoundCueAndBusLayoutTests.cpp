// Sound cue and bus layout records through both serializer forms, including
// short and oversized lists, and the products their factories build: cues
// bind their clips as they build, layouts are copied unchanged and apply.
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::audio
{
namespace
{

using ::foundation::testing::AssetLoader;
using ::foundation::testing::Form;
using ::foundation::testing::ReadRecord;
using ::foundation::testing::WriteRecord;
using ::foundation::testing::WriteVersioned;

// Test literals are plain char, while the engine's string view takes char8_t, a distinct type, so
// the pointer has to be cast; the bytes themselves are unchanged.
core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// Copies by length, so the result needs no terminator. Comparing std::string values makes a failed
// expectation print both texts.
std::string Str(core::String const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A field is written as its key followed by its value, so Key has to come before Scalar. Scalar
// takes an address, here that of the by-value parameter, and the kind has to match the type it
// points at. F32 and Flag follow the same pattern.
void U32(core::ISerializer& serializer, char const* key, core::u32 value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::U32);
}

void F32(core::ISerializer& serializer, char const* key, float value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::F32);
}

void Flag(core::ISerializer& serializer, char const* key, bool value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::Bool);
}

// Writes one effect by hand, for records that the source types would not produce themselves. The
// keys come in the order that the round-trip test expects of a layout record: kind first, then the
// six floats, each 0.5.
void WriteEffect(core::ISerializer& serializer, core::u8 kind)
{
    serializer.Key("kind");
    serializer.Scalar(&kind, core::ScalarKind::U8);
    for (char const* key : {"frequencyHz", "delaySeconds", "delayDecay", "roomSize", "damping", "wetLevel"})
        F32(serializer, key, 0.5f);
}

// The five fixed values all differ, so a serializer that swaps two fields is caught when the
// effects are compared. Kind and frequency vary by caller to tell effects in one list apart.
AudioBusEffectDesc Effect(core::u8 kind, float frequency)
{
    AudioBusEffectDesc effect;
    effect.kind = kind;
    effect.frequencyHz = frequency;
    effect.delaySeconds = 0.1f;
    effect.delayDecay = 0.2f;
    effect.roomSize = 0.7f;
    effect.damping = 0.8f;
    effect.wetLevel = 0.9f;
    return effect;
}

// Changes each fixed bus in its own way, so settings that land on the wrong index show up: 0 and 3
// get different volumes, 1 is muted and 2 carries one effect. The engine checks in
// LayoutsCopyUnchangedAndApply rely on these exact values, so change both together.
AudioBusLayout FilledLayout()
{
    AudioBusLayout layout;
    layout.buses[0].volume = 0.9f;
    layout.buses[1].muted = true;
    layout.buses[2].effects.PushBack(Effect(1, 800.0f));
    layout.buses[3].volume = 0.25f;
    AudioNamedBus ambience;
    ambience.name = core::String(View("Ambience"));
    ambience.parent = core::String(View("Effects"));
    ambience.settings.volume = 0.5f;
    ambience.settings.effects.PushBack(Effect(4, 1000.0f));
    // Two effects of different kind and frequency on one bus make their order matter, since
    // ExpectSameEffects compares by index.
    ambience.settings.effects.PushBack(Effect(2, 120.0f));
    layout.customBuses.PushBack(ambience);
    // A parent that names no bus is kept as written.
    AudioNamedBus orphan;
    orphan.name = core::String(View("Orphan"));
    orphan.parent = core::String(View("Nowhere"));
    orphan.settings.muted = true;
    layout.customBuses.PushBack(orphan);
    return layout;
}

// Floats are compared exactly, so the XML form too has to give back the very same value and not
// just a near one.
void ExpectSameEffects(core::Array<AudioBusEffectDesc> const& left, core::Array<AudioBusEffectDesc> const& right)
{
    // A size mismatch leaves this helper before the loop could index past the shorter list. ASSERT
    // returns only from the function it stands in, so the calling test carries on.
    ASSERT_EQ(left.Size(), right.Size());
    for (usize i = 0; i < left.Size(); ++i)
    {
        EXPECT_EQ(left[i].kind, right[i].kind) << i;
        EXPECT_EQ(left[i].frequencyHz, right[i].frequencyHz) << i;
        EXPECT_EQ(left[i].delaySeconds, right[i].delaySeconds) << i;
        EXPECT_EQ(left[i].delayDecay, right[i].delayDecay) << i;
        EXPECT_EQ(left[i].roomSize, right[i].roomSize) << i;
        EXPECT_EQ(left[i].damping, right[i].damping) << i;
        EXPECT_EQ(left[i].wetLevel, right[i].wetLevel) << i;
    }
}

// Custom buses are compared by position as well as content: the same buses in another order count
// as a difference.
void ExpectSameLayout(AudioBusLayout const& left, AudioBusLayout const& right)
{
    for (usize bus = 0; bus < 4; ++bus)
    {
        EXPECT_EQ(left.buses[bus].volume, right.buses[bus].volume) << bus;
        EXPECT_EQ(left.buses[bus].muted, right.buses[bus].muted) << bus;
        ExpectSameEffects(left.buses[bus].effects, right.buses[bus].effects);
    }
    ASSERT_EQ(left.customBuses.Size(), right.customBuses.Size());
    for (usize i = 0; i < left.customBuses.Size(); ++i)
    {
        EXPECT_EQ(Str(left.customBuses[i].name), Str(right.customBuses[i].name));
        EXPECT_EQ(Str(left.customBuses[i].parent), Str(right.customBuses[i].parent));
        EXPECT_EQ(left.customBuses[i].settings.volume, right.customBuses[i].settings.volume);
        EXPECT_EQ(left.customBuses[i].settings.muted, right.customBuses[i].settings.muted);
        ExpectSameEffects(left.customBuses[i].settings.effects, right.customBuses[i].settings.effects);
    }
}

// The state of a bus that a record does not mention: full volume, not muted, no effects.
void ExpectDefaultBus(AudioBusSettings const& bus)
{
    EXPECT_EQ(bus.volume, 1.0f);
    EXPECT_FALSE(bus.muted);
    EXPECT_EQ(bus.effects.Size(), 0u);
}

// Checks for a subsequence: other text may stand between the keys, but each has to be found after
// the one before it. A key listed three times must therefore occur three times.
void ExpectKeysInOrder(std::vector<core::u8> const& bytes, std::initializer_list<char const*> keys)
{
    std::string const text = ::foundation::testing::TextOf(bytes);
    usize at = 0;
    for (char const* key : keys)
    {
        // The quotes are part of the search, so "volume" does not match inside "volumeMin".
        usize const found = text.find(std::string("\"") + key + "\"", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order in " << text;
        // Moving one character past the start of the match keeps a repeated key from finding the
        // same occurrence again.
        at = found + 1;
    }
}

// Each test of this suite runs once per Form, so one body covers both the XML and the binary
// serializer.
class AudioAssetRecords : public ::testing::TestWithParam<Form>
{
};

TEST_P(AudioAssetRecords, CueRecordsRoundTripWithEveryVariant)
{
    // An empty list, a short one, and one beyond the 64 variants that ResolveSoundCue picks from:
    // the record has to keep all 70 even though the last six can never play.
    for (core::u32 count : {0u, 3u, 70u})
    {
        SoundCueSource source;
        // Variant 1 gets a Guid whose first half is zero and second half is not, which must
        // survive like any other. Weights rise in steps of 0.25, so each entry differs: 0, 0.25,
        // 0.5 and so on up to 17.25 for the 70th.
        for (core::u32 i = 0; i < count; ++i)
            source.variants.PushBack({core::Guid{i == 1 ? 0u : 0xC0E0ull, i}, 0.25f * static_cast<float>(i)});
        source.mode = 2;
        source.pitchMin = 0.9f;
        source.pitchMax = 1.1f;
        source.volumeMin = 0.5f;
        source.volumeMax = 0.75f;
        std::vector<core::u8> const bytes = WriteRecord(GetParam(), source);
        SoundCueSource read;
        // The target already holds a variant, so a read that appends is caught: a count of 3 would
        // give 4 entries, and a count of 0 would leave this one behind.
        read.variants.PushBack({core::Guid{1, 1}, 9.0f});
        ASSERT_EQ(ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok) << count;
        // Has to stop the test on a mismatch, because the loop below indexes both lists up to
        // count.
        ASSERT_EQ(read.variants.Size(), count);
        for (core::u32 i = 0; i < count; ++i)
        {
            EXPECT_TRUE(read.variants[i].clip == source.variants[i].clip) << i;
            EXPECT_EQ(read.variants[i].weight, source.variants[i].weight) << i;
        }
        EXPECT_EQ(read.mode, 2u);
        EXPECT_EQ(read.pitchMin, 0.9f);
        EXPECT_EQ(read.pitchMax, 1.1f);
        EXPECT_EQ(read.volumeMin, 0.5f);
        EXPECT_EQ(read.volumeMax, 0.75f);
        // Only the XML form spells out its keys as text. With three variants the clip and weight
        // pair has to appear three times before the mode.
        if (GetParam() == Form::Xml && count == 3)
            ExpectKeysInOrder(bytes, {"variantCount", "clip", "weight", "clip", "weight", "clip", "weight", "mode",
                                      "pitchMin", "pitchMax", "volumeMin", "volumeMax"});
    }
    SoundCueSource fresh;
    EXPECT_EQ(fresh.pitchMin, 1.0f);
    EXPECT_EQ(fresh.volumeMax, 1.0f);
    EXPECT_EQ(fresh.mode, 0u);
    // The data versions are pinned here. The hand-written layout record in
    // ShortBusListsLeaveDefaultsAndCountsReplaceEffects passes the same 2, so a new layout version
    // means looking at that test as well.
    EXPECT_EQ(SoundCueSource::StaticType().dataVersion, 0u);
    EXPECT_EQ(AudioBusLayoutSource::StaticType().dataVersion, 2u);
}

TEST_P(AudioAssetRecords, LayoutRecordsRoundTripAndWriteFourBuses)
{
    AudioBusLayoutSource source;
    source.layout = FilledLayout();
    std::vector<core::u8> const bytes = WriteRecord(GetParam(), source);
    AudioBusLayoutSource read;
    ASSERT_EQ(ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok);
    ExpectSameLayout(read.layout, source.layout);
    if (GetParam() == Form::Xml)
    {
        // Each bus writes volume, muted and effectCount. In FilledLayout only the third fixed bus
        // has an effect, so the seven effect keys are expected after its count and before the
        // fourth bus's volume.
        ExpectKeysInOrder(bytes, {"busCount", "volume", "muted", "effectCount", "volume", "muted", "effectCount",
                                  "volume", "muted", "effectCount", "kind", "frequencyHz", "delaySeconds",
                                  "delayDecay", "roomSize", "damping", "wetLevel", "volume", "muted",
                                  "effectCount", "customBusCount", "name", "parent", "volume"});
        EXPECT_NE(::foundation::testing::TextOf(bytes).find(">4<"), std::string::npos);
    }
}

TEST_P(AudioAssetRecords, ShortBusListsLeaveDefaultsAndCountsReplaceEffects)
{
    // Two fixed bus blocks, the second with three effects.
    std::vector<core::u8> const bytes =
        WriteVersioned(GetParam(), AudioBusLayoutSource::StaticType(), 2, [](core::ISerializer& serializer) {
            // Announces two of the four fixed buses. The custom bus count follows straight after
            // the second block, so the reader has to go by this count and not by the fixed four.
            U32(serializer, "busCount", 2);
            for (core::u32 bus = 0; bus < 2; ++bus)
            {
                F32(serializer, "volume", 0.5f);
                Flag(serializer, "muted", true);
                // The count and the number of effects written below use the same condition and
                // have to agree: none for bus 0, three for bus 1.
                U32(serializer, "effectCount", bus == 1 ? 3 : 0);
                for (core::u32 e = 0; e < (bus == 1 ? 3u : 0u); ++e)
                    WriteEffect(serializer, 3);
            }
            U32(serializer, "customBusCount", 0);
        });
    AudioBusLayoutSource read;
    // Five effects of kind 1 are in place before the read. Ending with exactly three tells
    // replacing apart from appending, which would give eight, and from overwriting the front,
    // which would leave five.
    for (core::u32 e = 0; e < 5; ++e)
        read.layout.buses[1].effects.PushBack(Effect(1, 50.0f));
    ASSERT_EQ(ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok);
    EXPECT_EQ(read.layout.buses[0].volume, 0.5f);
    EXPECT_TRUE(read.layout.buses[1].muted);
    ASSERT_EQ(read.layout.buses[1].effects.Size(), 3u);
    // Kind 3 and a wet level of 0.5 come from WriteEffect; the earlier entries had kind 1 and 0.9,
    // so the last element is from the record as well.
    EXPECT_EQ(read.layout.buses[1].effects[2].kind, 3u);
    EXPECT_EQ(read.layout.buses[1].effects[2].wetLevel, 0.5f);
    ExpectDefaultBus(read.layout.buses[2]);
    ExpectDefaultBus(read.layout.buses[3]);
    EXPECT_EQ(read.layout.customBuses.Size(), 0u);
}

// Each record ends right after a count of 4,294,967,295, with no element behind it. The read has
// to report an error and leave the list empty, without growing it to the announced size.
TEST_P(AudioAssetRecords, CountsThePayloadCannotHoldFailTheRead)
{
    core::u32 const huge = 0xFFFF'FFFFu;
    // One row per list that has a count. The body writes the record up to and including the
    // oversized count.
    struct Row
    {
        char const* name;
        core::TypeInfo const& type;
        ::foundation::testing::RecordBody body;
    };
    Row const rows[] = {
        {"Variants", SoundCueSource::StaticType(), [&](core::ISerializer& s) { U32(s, "variantCount", huge); }},
        {"CustomBuses", AudioBusLayoutSource::StaticType(),
         [&](core::ISerializer& s) {
             // With no fixed buses the reader arrives at the custom bus count at once.
             U32(s, "busCount", 0);
             U32(s, "customBusCount", huge);
         }},
        {"Effects", AudioBusLayoutSource::StaticType(),
         [&](core::ISerializer& s) {
             // The effect count lies inside a bus block, so one bus with valid volume and mute
             // values has to come before it.
             U32(s, "busCount", 1);
             F32(s, "volume", 1.0f);
             Flag(s, "muted", false);
             U32(s, "effectCount", huge);
         }},
    };
    for (Row const& row : rows)
    {
        // Written with the type's current version, so that an outdated version cannot be the
        // reason for the failure.
        std::vector<core::u8> const bytes = WriteVersioned(GetParam(), row.type, row.type.dataVersion, row.body);
        SoundCueSource cue;
        AudioBusLayoutSource layout;
        // The row's type, compared by address, decides which of the two objects is read into. The
        // other keeps its empty lists, which lets all rows share the same checks below.
        core::ISerializable& record = &row.type == &SoundCueSource::StaticType()
                                          ? static_cast<core::ISerializable&>(cue)
                                          : static_cast<core::ISerializable&>(layout);
        EXPECT_NE(ReadRecord(GetParam(), bytes, record), core::ErrorCode::Ok) << row.name;
        EXPECT_EQ(cue.variants.Size(), 0u) << row.name;
        EXPECT_EQ(layout.layout.customBuses.Size(), 0u) << row.name;
        EXPECT_EQ(layout.layout.buses[0].effects.Size(), 0u) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, AudioAssetRecords, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

// Authors records through the cooked asset fixture, then loads them through a resource manager,
// again once per Form.
class AudioAssetProducts : public ::foundation::testing::CookedAssetTest
{
protected:
    // This override hides the base version, so the base setup has to be called explicitly. It runs
    // before each test, which means RegisterTypes is called several times in one process.
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kAudioResourceModule.RegisterTypes();
    }

    // Opens a database at the time of the call. The tests author their records first and ask for a
    // loader afterwards.
    std::unique_ptr<AssetLoader> Loader()
    {
        return std::make_unique<AssetLoader>(OpenDatabase(),
                                             std::initializer_list<resource::ResourceModule const*>{&kAudioResourceModule},
                                             m_services);
    }

    // Belongs to the fixture and therefore outlives the loaders, which are locals of the test
    // bodies. No test here adds a service to it.
    resource::ResourceServiceTable m_services;
};

TEST_P(AudioAssetProducts, CuesBindTheirClipsAndKeepEveryVariant)
{
    core::Guid const clipId{0xC0E1'0000'0000'0000ull, 1};
    // Never authored: a well-formed id that leads to no record.
    core::Guid const missingId{0xC0E1'0000'0000'0000ull, 2};
    core::Guid const cueId{0xC0E1'0000'0000'0000ull, 3};
    AudioClipSource clipSource;
    clipSource.channels = 1;
    clipSource.sampleRate = 48000;
    Author(clipId, "Step", clipSource, {{"data", {1, 2, 3, 4}}});
    SoundCueSource cueSource;
    // Three kinds of clip reference: an existing clip, the default Guid, and an id without a
    // record. Each has its own weight, so a dropped or moved variant is noticed.
    cueSource.variants.PushBack({clipId, 0.5f});
    cueSource.variants.PushBack({core::Guid{}, 2.0f});
    cueSource.variants.PushBack({missingId, 1.0f});
    cueSource.mode = 1;
    // The pitch bounds are reversed, and the product is expected to hold them as written. Putting
    // them in order is left to ResolveSoundCue at the time of the draw.
    cueSource.pitchMin = 1.2f;
    cueSource.pitchMax = 0.8f;
    cueSource.volumeMin = 0.3f;
    cueSource.volumeMax = 0.6f;
    Author(cueId, "Steps", cueSource);

    std::unique_ptr<AssetLoader> loader = Loader();
    // Only the cue is requested. Its clip is not bound by the test until the cue has been checked,
    // so a clip found in the first variant came from building the cue.
    core::RefPtr<resource::ResourceHandle> const handle = loader->manager.Bind(SoundCue::StaticType(), cueId);
    ASSERT_TRUE(handle && handle->Get());
    // Guards the static_cast below, which itself checks nothing.
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&handle->Get()->GetType(), SoundCue::StaticType()));
    auto const& cue = static_cast<SoundCue const&>(*handle->Get());
    ASSERT_EQ(cue.variants.Size(), 3u);
    ASSERT_TRUE(cue.variants[0].clip);
    EXPECT_EQ(cue.variants[0].clip->sampleRate, 48000u);
    EXPECT_EQ(cue.variants[0].weight, 0.5f);
    // An unresolved clip does not fail the cue or remove the variant: the entry stays at its index
    // with its weight and a null clip, so whoever plays the cue has to test the clip.
    EXPECT_FALSE(cue.variants[1].clip);
    EXPECT_EQ(cue.variants[1].weight, 2.0f);
    EXPECT_FALSE(cue.variants[2].clip);
    EXPECT_EQ(cue.mode, 1u);
    EXPECT_EQ(cue.pitchMin, 1.2f);
    EXPECT_EQ(cue.pitchMax, 0.8f);
    EXPECT_EQ(cue.volumeMin, 0.3f);
    EXPECT_EQ(cue.volumeMax, 0.6f);

    // The clip was built with the cue, is shared, and the cue depends on it.
    core::RefPtr<resource::ResourceHandle> const clip = loader->manager.Bind(AudioClip::StaticType(), clipId);
    ASSERT_TRUE(clip);
    // Compares addresses, not contents: binding the clip by its own id gives the object the cue
    // already holds.
    EXPECT_EQ(clip->Get(), cue.variants[0].clip.Get());
    bool depends = false;
    for (core::Guid const& user : loader->manager.Dependents(clipId))
        depends = depends || user == cueId;
    EXPECT_TRUE(depends);

    // Built directly, without a manager, to check what the factory reports about itself: its
    // product, the record type it reads, and that it does not support async.
    SoundCueFactory factory(core::DefaultAllocator());
    EXPECT_FALSE(factory.SupportsAsync());
    EXPECT_EQ(&factory.ProductType(), &SoundCue::StaticType());
    EXPECT_EQ(&factory.CookedType(), &SoundCueSource::StaticType());
}

TEST_P(AudioAssetProducts, LayoutsCopyUnchangedAndApply)
{
    core::Guid const layoutId{0xC0E2'0000'0000'0000ull, 1};
    AudioBusLayoutSource source;
    source.layout = FilledLayout();
    Author(layoutId, "Mix", source);

    std::unique_ptr<AssetLoader> loader = Loader();
    core::RefPtr<resource::ResourceHandle> const handle =
        loader->manager.Bind(AudioBusLayoutResource::StaticType(), layoutId);
    ASSERT_TRUE(handle && handle->Get());
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&handle->Get()->GetType(), AudioBusLayoutResource::StaticType()));
    auto const& resource = static_cast<AudioBusLayoutResource const&>(*handle->Get());
    ExpectSameLayout(resource.layout, source.layout);

    AudioEngineSettings settings;
    settings.headless = true;
    AudioEngine engine(core::DefaultAllocator(), settings);
    engine.ApplyBusLayout(resource.layout);
    // Both custom buses exist in the engine, including Orphan, whose parent names no bus.
    EXPECT_EQ(engine.NamedBusCount(), 2u);
    EXPECT_EQ(engine.NamedBusEffectCount(View("Ambience")), 2u);
    EXPECT_EQ(engine.NamedBusVolume(View("Ambience")), 0.5f);
    EXPECT_TRUE(engine.NamedBusMuted(View("Orphan")));
    // The fixed buses are read back by enum name. The values match FilledLayout's indices: Music
    // has the effect from 2, UI the volume from 3, and Effects the mute from 1.
    EXPECT_EQ(engine.BusEffectCount(AudioBus::Music), 1u);
    EXPECT_EQ(engine.BusVolume(AudioBus::UI), 0.25f);
    EXPECT_TRUE(engine.BusMuted(AudioBus::Effects));

    AudioBusLayoutFactory factory(core::DefaultAllocator());
    EXPECT_FALSE(factory.SupportsAsync());
    EXPECT_EQ(&factory.ProductType(), &AudioBusLayoutResource::StaticType());
    EXPECT_EQ(&factory.CookedType(), &AudioBusLayoutSource::StaticType());
}

// Hands a clip record straight to the cue and layout factories, bypassing the manager's own choice
// of factory. Both have to return nothing for a record type that is not theirs.
TEST_P(AudioAssetProducts, RecordsOfAnotherTypeBuildNothing)
{
    core::Guid const clipId{0xC0E3'0000'0000'0000ull, 1};
    AudioClipSource clipSource;
    Author(clipId, "NotACue", clipSource, {{"data", {1}}});
    // This database owns the instance passed to the factories, so it has to stay alive until both
    // Create calls are done.
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    content::Instance* const instance = database->GetInstance(clipId);
    ASSERT_NE(instance, nullptr);
    std::unique_ptr<AssetLoader> loader = Loader();
    SoundCueFactory cues(core::DefaultAllocator());
    AudioBusLayoutFactory layouts(core::DefaultAllocator());
    EXPECT_FALSE(cues.Create(loader->manager, *instance));
    EXPECT_FALSE(layouts.Create(loader->manager, *instance));
}

INSTANTIATE_TEST_SUITE_P(Forms, AudioAssetProducts, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::audio
