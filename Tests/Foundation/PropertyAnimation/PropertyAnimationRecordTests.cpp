// The property-animation clip record: filling clips from flat arrays with
// short or odd data, writing clips back, both serializer forms, and the
// factory of the resource module.
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Animation/SkeletonSource.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/PropertyAnimation/PropertyAnimationResource.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace foundation::propertyanimation
{
namespace
{

using ::foundation::testing::Form;
using ::foundation::testing::ReadRecord;
using ::foundation::testing::WriteRecord;

// The element type is named at each call, so plain literals such as {1, 0, 2, 9} become u8 or u32
// as the record field needs; left to deduction they would give an array of int.
template <typename T>
Array<T> ArrayOf(std::initializer_list<T> values)
{
    Array<T> result;
    for (T const& value : values)
        result.PushBack(value);
    return result;
}

// Takes the times in the order the curve holds its keys, so one comparison with a vector checks
// the number of keys and their sorting together.
std::vector<float> TimesOf(core::Curve const& curve)
{
    std::vector<float> times;
    for (core::CurveKey const& key : curve.Keys())
        times.push_back(key.time);
    return times;
}

// The size is passed along with the bytes, so the copy does not depend on a terminating zero.
std::string TextOf(String const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A Float3 track keying x and y, a float track with keys out of order, a
// quaternion track with keys out of order and a track of kind 9.
PropertyAnimationClipSource Record()
{
    PropertyAnimationClipSource record;
    record.duration = 2.0f;
    // Three names for four tracks: the fourth track has to load with an empty component instead of
    // reading past the end.
    record.trackComponent = ArrayOf<String>({String(u8"Transform"), String(u8"Light"), String(u8"Transform")});
    record.trackPath = ArrayOf<String>({String(u8"position"), String(u8"intensity"), String(u8"rotation")});
    // The kind decides how many channel ranges a track takes, and the ranges are handed out in
    // track order: Float3 takes 0 to 2, Float takes 3, the quaternion track none, and the unknown
    // 9 is treated as Float and takes 4.
    record.trackKind = ArrayOf<u8>({1, 0, 2, 9});
    // Channels: x (keys 0-1), y (key 2), z (none), intensity (keys 3-5 out
    // of order), kind 9's one channel (key 6).
    record.channelKeyStart = ArrayOf<u32>({0, 2, 3, 3, 6});
    // Start and count at the same index name a slice of the key arrays below. Intensity has start
    // 3 and count 3, so it owns keys 3, 4 and 5; z has count 0 and stays empty.
    record.channelKeyCount = ArrayOf<u32>({2, 1, 0, 3, 1});
    record.keyTime = ArrayOf<float>({0.0f, 1.0f, 0.5f, 2.0f, 0.0f, 1.0f, 0.25f});
    record.keyValue = ArrayOf<float>({1.0f, 3.0f, 7.0f, 20.0f, 0.0f, 10.0f, 4.0f});
    // The key arrays are parallel: key 3 has time 2, value 20, tangents 0.5 and -0.5 and
    // interpolation code 2. No other key has non-zero tangents, which shows whether sorting moves
    // a whole key or just its time.
    record.keyTangentIn = ArrayOf<float>({0, 0, 0, 0.5f, 0, 0, 0});
    record.keyTangentOut = ArrayOf<float>({0, 0, 0, -0.5f, 0, 0, 0});
    // Short by two; one code beyond Cubic.
    record.keyInterp = ArrayOf<u8>({0, 1, 5, 2, 1});
    // Rotation keys are sliced per track, not per channel, and live in arrays of their own. Only
    // track 2 has a count above zero and owns entries 0 and 1.
    record.trackQuatStart = ArrayOf<u32>({0, 0, 0, 0});
    record.trackQuatCount = ArrayOf<u32>({0, 0, 2, 0});
    record.quatTime = ArrayOf<float>({1.0f, 0.0f});
    record.quatValue = ArrayOf<core::Float4>({{0, 0.70710677f, 0, 0.70710677f}, {0, 0, 0, 1}});
    return record;
}

TEST(PropertyAnimationClipSource, FillingToleratesShortArraysAndOddCodes)
{
    PropertyAnimationClipSource const record = Record();
    PropertyAnimationClip clip;
    record.FillClip(clip);
    EXPECT_EQ(clip.duration, 2.0f);
    ASSERT_EQ(clip.tracks.Size(), 4u);

    PropertyTrack const& position = clip.tracks[0];
    EXPECT_EQ(TextOf(position.component), "Transform");
    EXPECT_EQ(TextOf(position.path), "position");
    EXPECT_EQ(position.kind, TrackValueKind::Float3);
    EXPECT_EQ(TimesOf(position.channels[0]), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(TimesOf(position.channels[1]), (std::vector<float>{0.5f}));
    EXPECT_TRUE(position.channels[2].IsEmpty());
    EXPECT_EQ(position.channels[0].Keys()[0].interpolation, core::CurveKeyInterpolation::Constant);
    EXPECT_EQ(position.channels[1].Keys()[0].interpolation, core::CurveKeyInterpolation::Linear) << "code 5";

    PropertyTrack const& intensity = clip.tracks[1];
    EXPECT_EQ(intensity.kind, TrackValueKind::Float);
    EXPECT_EQ(TimesOf(intensity.channels[0]), (std::vector<float>{0.0f, 1.0f, 2.0f})) << "sorted";
    std::vector<float> values;
    for (core::CurveKey const& key : intensity.channels[0].Keys())
        values.push_back(key.value);
    EXPECT_EQ(values, (std::vector<float>{0.0f, 10.0f, 20.0f}));
    // Stored key 3 (time 2) ends up last, behind key 4 (time 0) and key 5 (time 1), and must bring
    // its Cubic code and both tangents with it.
    core::CurveKey const& last = intensity.channels[0].Keys()[2];
    EXPECT_EQ(last.interpolation, core::CurveKeyInterpolation::Cubic);
    EXPECT_EQ(last.tangentIn, 0.5f);
    EXPECT_EQ(last.tangentOut, -0.5f);
    // Keys 5 and 6 lie beyond keyInterp.
    EXPECT_EQ(intensity.channels[0].Keys()[1].interpolation, core::CurveKeyInterpolation::Linear);
    // Record() leaves keyTangentMode empty, so each key falls back to Broken.
    for (PropertyTrack const& track : clip.tracks)
        for (core::Curve const& curve : track.channels)
            for (core::CurveKey const& key : curve.Keys())
                EXPECT_EQ(key.tangentMode, core::CurveTangentMode::Broken);

    PropertyTrack const& rotation = clip.tracks[2];
    EXPECT_EQ(rotation.kind, TrackValueKind::Quaternion);
    ASSERT_EQ(rotation.quatKeys.Size(), 2u);
    EXPECT_EQ(rotation.quatKeys[0].time, 1.0f) << "quaternion keys keep their stored order";
    EXPECT_EQ(rotation.quatKeys[1].time, 0.0f);
    EXPECT_TRUE(TextOf(rotation.path) == "rotation");

    // This track reads channel range 4, which holds only key 6. If an earlier track used up too
    // many or too few ranges, the time here would not be 0.25.
    PropertyTrack const& odd = clip.tracks[3];
    EXPECT_EQ(odd.kind, TrackValueKind::Float);
    EXPECT_EQ(TimesOf(odd.channels[0]), (std::vector<float>{0.25f}));
    EXPECT_TRUE(odd.component.IsEmpty()) << "names ran out";
}

TEST(PropertyAnimationClipSource, ARecordShortOfChannelsKeysOnlyThoseItHolds)
{
    PropertyAnimationClipSource record;
    // A Float3 and a Float need four channel ranges, but only two follow. They go to x and y of
    // the first track; its z and the whole second track get no keys, yet both tracks are still
    // created.
    record.trackKind = ArrayOf<u8>({1, 0});
    record.channelKeyStart = ArrayOf<u32>({0, 1});
    record.channelKeyCount = ArrayOf<u32>({1, 1});
    record.keyTime = ArrayOf<float>({0.0f, 0.5f});
    record.keyValue = ArrayOf<float>({1.0f, 2.0f});
    PropertyAnimationClip clip;
    record.FillClip(clip);
    ASSERT_EQ(clip.tracks.Size(), 2u);
    EXPECT_EQ(TimesOf(clip.tracks[0].channels[0]), (std::vector<float>{0.0f}));
    EXPECT_EQ(TimesOf(clip.tracks[0].channels[1]), (std::vector<float>{0.5f}));
    EXPECT_TRUE(clip.tracks[0].channels[2].IsEmpty());
    EXPECT_TRUE(clip.tracks[1].channels[0].IsEmpty()) << "the channels ran out";
    // Time 1 lies past both keys, so x holds 1 and y holds 2, while the empty z channel gives 0. A
    // missing channel must not keep the Float3 from being sampled.
    core::Variant const sampled = clip.tracks[0].Sample(1.0f);
    ASSERT_TRUE(sampled.Is<core::Float3>());
    EXPECT_TRUE(*static_cast<core::Float3 const*>(sampled.Data()) == (core::Float3{1, 2, 0}));
}

TEST(PropertyAnimationClipSource, StoredTangentModesLoadAndUnknownOnesAreBroken)
{
    PropertyAnimationClipSource record = Record();
    // Four codes for seven keys: 1, 2 and 3 go to the two keys of x and the one of y, and the
    // invalid 8 goes to stored key 3, which sorting puts at index 2 of intensity.
    record.keyTangentMode = ArrayOf<u8>({1, 2, 3, 8});
    PropertyAnimationClip clip;
    record.FillClip(clip);
    EXPECT_EQ(clip.tracks[0].channels[0].Keys()[0].tangentMode, core::CurveTangentMode::Auto);
    EXPECT_EQ(clip.tracks[0].channels[0].Keys()[1].tangentMode, core::CurveTangentMode::Smooth);
    EXPECT_EQ(clip.tracks[0].channels[1].Keys()[0].tangentMode, core::CurveTangentMode::Flat);
    EXPECT_EQ(clip.tracks[1].channels[0].Keys()[2].tangentMode, core::CurveTangentMode::Broken) << "code 8";
}

// Compares exactly, without a tolerance, since storing a clip should not change a single float. A
// failed ASSERT leaves only this helper, so the calling test carries on after it.
void ExpectSameClip(PropertyAnimationClip const& a, PropertyAnimationClip const& b)
{
    EXPECT_EQ(a.duration, b.duration);
    ASSERT_EQ(a.tracks.Size(), b.tracks.Size());
    for (usize t = 0; t < a.tracks.Size(); ++t)
    {
        PropertyTrack const& x = a.tracks[t];
        PropertyTrack const& y = b.tracks[t];
        EXPECT_EQ(TextOf(x.component), TextOf(y.component)) << t;
        EXPECT_EQ(TextOf(x.path), TextOf(y.path)) << t;
        EXPECT_EQ(x.kind, y.kind) << t;
        // Only the channels that the kind uses are compared; keys in a channel beyond them would
        // go unnoticed.
        for (usize c = 0; c < ChannelCount(x.kind); ++c)
        {
            // The counts must match before the loop below indexes both curves with the same k.
            ASSERT_EQ(x.channels[c].KeyCount(), y.channels[c].KeyCount()) << t << " " << c;
            for (usize k = 0; k < x.channels[c].KeyCount(); ++k)
            {
                core::CurveKey const& p = x.channels[c].Keys()[k];
                core::CurveKey const& q = y.channels[c].Keys()[k];
                EXPECT_TRUE(p.time == q.time && p.value == q.value && p.tangentIn == q.tangentIn &&
                            p.tangentOut == q.tangentOut && p.interpolation == q.interpolation &&
                            p.tangentMode == q.tangentMode)
                    << t << " " << c << " " << k;
            }
        }
        ASSERT_EQ(x.quatKeys.Size(), y.quatKeys.Size()) << t;
        for (usize k = 0; k < x.quatKeys.Size(); ++k)
            EXPECT_TRUE(x.quatKeys[k].time == y.quatKeys[k].time && x.quatKeys[k].value == y.quatKeys[k].value);
    }
}

// Four kinds, cubic keys with tangents and modes, rotation keys.
PropertyAnimationClip Clip()
{
    PropertyAnimationClip clip;
    clip.duration = 3.0f;
    TrackValueKind const kinds[] = {TrackValueKind::Color, TrackValueKind::Float, TrackValueKind::Quaternion,
                                    TrackValueKind::Float3};
    for (usize t = 0; t < 4; ++t)
    {
        PropertyTrack& track = clip.tracks.EmplaceBack();
        track.component = String(u8"Light");
        track.path = String(t == 1 ? u8"a.b" : u8"value");
        track.kind = kinds[t];
        // Channel c gets c + 1 keys, so the three channels of the Float3 track hold 1, 2 and 3
        // keys, and a start or count that is off by one shows up in the comparison.
        for (usize c = 0; c < ChannelCount(track.kind); ++c)
            for (usize k = 0; k <= c; ++k)
            {
                core::CurveKey key;
                key.time = float(k) * 0.5f;
                // The value encodes track, channel and key, so a key that lands in the wrong place
                // is seen. Track 3, channel 2, key 1 gets time 0.5, value 33, tangents 0.25 and
                // -0.5, interpolation code 1 and tangent mode code 3.
                key.value = float(t * 10 + c) + float(k);
                key.tangentIn = 0.25f * float(k);
                key.tangentOut = -0.25f * float(c);
                key.interpolation = core::CurveKeyInterpolation(k % 3);
                key.tangentMode = core::CurveTangentMode((c + k) % 4);
                track.channels[c].AddKey(key);
            }
    }
    // Index 2 is the Quaternion entry of kinds; its rotations go in quatKeys and not in the float
    // channels.
    clip.tracks[2].quatKeys.PushBack({0.0f, Quaternion::Identity});
    clip.tracks[2].quatKeys.PushBack({3.0f, Quaternion::FromAxisAngle(core::Float3::UnitZ, 1.0f)});
    return clip;
}

TEST(PropertyAnimationClipSource, AClipWrittenAndFilledAgainIsTheSame)
{
    PropertyAnimationClip const clip = Clip();
    PropertyAnimationClipSource record;
    record.trackKind.PushBack(7); // replaced, not appended to
    PropertyAnimationClipSource::FromClip(clip, record);
    EXPECT_EQ(record.trackKind.Size(), 4u);
    // One mode is written per key, so the modes stay parallel to the other key arrays.
    EXPECT_EQ(record.keyTangentMode.Size(), record.keyTime.Size());
    PropertyAnimationClip filled;
    // A track left over from earlier use must be gone after filling; if it stayed, the track
    // counts in ExpectSameClip would differ.
    filled.tracks.EmplaceBack();
    record.FillClip(filled);
    ExpectSameClip(filled, clip);
}

class PropertyAnimationRecordForms : public ::testing::TestWithParam<Form>
{
};

TEST_P(PropertyAnimationRecordForms, EveryArrayComesBackWithAndWithoutTangentModes)
{
    // The second pass clears the modes, so an empty optional array also has to survive the trip in
    // both forms.
    for (bool modes : {true, false})
    {
        PropertyAnimationClipSource written;
        PropertyAnimationClipSource::FromClip(Clip(), written);
        if (!modes)
            written.keyTangentMode.Clear();
        PropertyAnimationClipSource read;
        ASSERT_EQ(ReadRecord(GetParam(), WriteRecord(GetParam(), written), read), core::ErrorCode::Ok);
        PropertyAnimationClip a;
        PropertyAnimationClip b;
        // The expected clip is filled from the written record and not taken from Clip(), because
        // without stored modes its keys load as Broken and no longer match Clip().
        written.FillClip(a);
        read.FillClip(b);
        ExpectSameClip(b, a);
        // The clips alone cannot tell an absent mode array from one full of Broken codes, so the
        // array size is checked too.
        EXPECT_EQ(read.keyTangentMode.Size(), written.keyTangentMode.Size());
        EXPECT_EQ(read.quatValue.Size(), 2u);
    }
}

// Only the XML form can leave the optional last key out.
TEST(PropertyAnimationClipSource, AnXmlRecordWithoutTangentModesReadsAsBroken)
{
    PropertyAnimationClipSource written;
    PropertyAnimationClipSource::FromClip(Clip(), written);
    // The keys are written by hand here because the record's own serializer would write the last
    // one as well.
    std::vector<core::u8> const bytes = ::foundation::testing::WriteVersioned(
        Form::Xml, PropertyAnimationClipSource::StaticType(), 0,
        [&](core::ISerializer& serializer)
        {
            // Every key but the optional last one.
            core::SerializeKeyed(serializer, "duration", written.duration);
            core::SerializeKeyed(serializer, "trackComponent", written.trackComponent);
            core::SerializeKeyed(serializer, "trackPath", written.trackPath);
            core::SerializeKeyed(serializer, "trackKind", written.trackKind);
            core::SerializeKeyed(serializer, "channelKeyStart", written.channelKeyStart);
            core::SerializeKeyed(serializer, "channelKeyCount", written.channelKeyCount);
            core::SerializeKeyed(serializer, "keyTime", written.keyTime);
            core::SerializeKeyed(serializer, "keyValue", written.keyValue);
            core::SerializeKeyed(serializer, "keyTangentIn", written.keyTangentIn);
            core::SerializeKeyed(serializer, "keyTangentOut", written.keyTangentOut);
            core::SerializeKeyed(serializer, "keyInterp", written.keyInterp);
            core::SerializeKeyed(serializer, "trackQuatStart", written.trackQuatStart);
            core::SerializeKeyed(serializer, "trackQuatCount", written.trackQuatCount);
            core::SerializeKeyed(serializer, "quatTime", written.quatTime);
            core::SerializeKeyed(serializer, "quatValue", written.quatValue);
        });
    PropertyAnimationClipSource read;
    // A stale code 2 would make the first key Smooth. Reading a record that lacks the key must
    // therefore empty the array, or the loop below fails.
    read.keyTangentMode.PushBack(2);
    ASSERT_EQ(ReadRecord(Form::Xml, bytes, read), core::ErrorCode::Ok);
    EXPECT_EQ(read.keyTime.Size(), written.keyTime.Size());
    PropertyAnimationClip clip;
    read.FillClip(clip);
    for (PropertyTrack const& track : clip.tracks)
        for (core::Curve const& curve : track.channels)
            for (core::CurveKey const& key : curve.Keys())
                EXPECT_EQ(key.tangentMode, core::CurveTangentMode::Broken);
}

// The TEST_P body above runs once for each form listed here, with FormName supplying the suffix of
// the test name.
INSTANTIATE_TEST_SUITE_P(BothForms, PropertyAnimationRecordForms, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

// The ids must differ, since both records are authored into the same content and then looked up by
// id.
core::Guid const kClipId{0xB41A'0000'0000'0001ull, 0x0000'0000'0000'0001ull};
core::Guid const kOtherId{0xB41A'0000'0000'0001ull, 0x0000'0000'0000'0002ull};

class PropertyAnimationAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the types of both modules are registered, because
        // the test authors a skeleton record as well as a clip record.
        CookedAssetTest::SetUp();
        kPropertyAnimationResourceModule.RegisterTypes();
        animation::kAnimationResourceModule.RegisterTypes();
    }
    ::foundation::testing::AssetLoader Loader()
    {
        // The loader is given the property animation module only, although the types of both
        // modules are registered.
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kPropertyAnimationResourceModule}, m_services);
    }
    // As a fixture member the table outlives any loader that a test body holds as a local.
    resource::ResourceServiceTable m_services;
};

TEST_P(PropertyAnimationAsset, TheFactoryBuildsClipsAndRefusesOtherRecords)
{
    PropertyAnimationClipSource record = Record();
    // Both records are authored before Loader() opens the database.
    Author(kClipId, "Flicker", record);
    animation::SkeletonSource other;
    Author(kOtherId, "Bones", other);
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<PropertyAnimationClipResource> const built =
        loader.manager.Bind<PropertyAnimationClipResource>(kClipId);
    ASSERT_NE(built.Get(), nullptr);
    EXPECT_EQ(built.Get()->clip.tracks.Size(), 4u);
    EXPECT_EQ(built.Get()->clip.duration, 2.0f);

    PropertyAnimationClipFactory factory;
    // The factory is also called directly, with instances from a second open database. The
    // skeleton record must be turned down, and the clip record then shows that the refusal depends
    // on the record and not on the call.
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    EXPECT_FALSE(factory.Create(loader.manager, *database->GetInstance(kOtherId)));
    EXPECT_TRUE(factory.Create(loader.manager, *database->GetInstance(kClipId)));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kPropertyAnimationResourceModule.name.Data()),
                          kPropertyAnimationResourceModule.name.Size()),
              "propertyanimation");
}

INSTANTIATE_TEST_SUITE_P(BothForms, PropertyAnimationAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::propertyanimation
