// The post-process settings record and its system: the stored keys, the
// versions 3 to 5 with the old anti-aliasing choice, and the shared profile.
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Support/LogCapture.h"
#include "Support/RenderWorld.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using core::Guid;
using fscene::Scene;

// Pins the stored form of the post-process settings from two sides: the exact key order a write
// produces, and what a scene saved under data versions 2 to 6 becomes when read. Expected keys are
// built as "name:kind" strings and compared with what a recorder collects. The parameterized tests
// make old bytes, read them into a scene that already holds known settings, then check values,
// warnings and what stayed untouched. The last test leaves storage aside and follows one profile
// object shared by two scenes, through binding, a write, a copy and the destruction of a scene.
std::vector<std::string> PostValueKeys(bool withAaMode)
{
    std::vector<std::string> keys = {"exposureEV:f32", "tonemapOperator:u32", "bloomEnabled:bool", "bloomThreshold:f32",
                                     "bloomKnee:f32",  "bloomIntensity:f32",  "aoMode:u32",        "aoStrength:f32",
                                     "aoRadius:f32",   "aoIntensity:f32",     "ssrEnabled:bool",   "ssrIntensity:f32"};
    // The comparison is ordered, so the position counts: 12 keys come before this one and 12
    // after, which gives 24 keys without it and 25 with it.
    if (withAaMode)
        keys.push_back("aaMode:u32");
    keys.insert(keys.end(), {"taaBlendFactor:f32", "taaVarianceGamma:f32", "fxaaSubpixel:f32", "autoExposure:bool",
                             "autoExposureKey:f32", "autoExposureSpeed:f32", "autoExposureMinEV:f32",
                             "autoExposureMaxEV:f32", "gradingLut:guid", "gradingIntensity:f32", "ssgiEnabled:bool",
                             "ssgiIntensity:f32"});
    return keys;
}

// Compared as a whole string, so any rewording of the logged message has to be repeated here.
constexpr char const* kTaaWarning =
    "post settings saved with antialiasing TAA: antialiasing is the quality level's now (a Render Quality's "
    "`antialiasing`); set it there";

TEST(PostProcessSettings, TheSystemWritesTheValuesWithoutAaModeThenSourceAndProfile)
{
    PostProcessSystem system;
    std::vector<std::string> expected = PostValueKeys(false);
    // The two profile keys belong to the system's record and not to the value list, so they are
    // appended here: 24 values, then 2 more.
    expected.insert(expected.end(), {"source:u32", "profile:guid"});
    EXPECT_EQ(RecordedSettingsKeys(system), expected);
    EXPECT_EQ(foundation::testing::Text(system.SettingsId()), "postprocess");
    EXPECT_EQ(system.SettingsType()->dataVersion, 5u);
    EXPECT_STREQ(system.SettingsProfileType()->name, "PostProcessProfile");

    // The last argument of SerializePostValues alone decides whether the old key is written; no
    // type version is involved in this call.
    KeyRecorder legacy;
    PostProcessSettings settings;
    SerializePostValues(legacy, settings, true);
    EXPECT_EQ(legacy.entries, PostValueKeys(true)) << "the old key sits after ssrIntensity";
}

// The parameter is the stream encoding, so each TEST_P below runs once for XML and once for
// binary.
class PostVersions : public ::testing::TestWithParam<SceneStreamEncoding>
{
protected:
    // Builds the bytes of a scene whose record claims `version`, with the layout picked from that
    // number. Version 3 has aaMode but no source and profile, 4 has both, 5 has only source and
    // profile. Versions 2 and 6 borrow the layouts of 3 and 5, and `aaMode` is ignored above 4.
    std::string Stored(core::u32 version, core::u32 aaMode)
    {
        return LegacySettingsScene(
            u8"postprocess", TypeAtVersion(core::TypeOf<PostProcessSettings>(), version),
            [version, aaMode](core::ISerializer& serializer)
            {
                PostProcessSettings stored;
                // The marked values lie on both sides of the old key: exposureEV and aoMode before
                // it, taaBlendFactor and ssgiIntensity after it. A reader that lost its place at
                // aaMode would show it in the last two.
                stored.exposureEV = 1.5f;
                stored.aoMode = AoMode::Ssao;
                stored.taaBlendFactor = 0.9f;
                stored.ssgiIntensity = 2;
                core::u32 mode = aaMode;
                WriteLegacyPostValues(serializer, stored, version <= 4 ? &mode : nullptr);
                if (version >= 4)
                {
                    // The source goes in as a plain number; the tests expect 1 to come back as
                    // SettingsSource::Profile.
                    WriteSourceAndProfile(serializer, 1, Guid(6, 6));
                }
            },
            GetParam());
    }

    // The scene to read into starts with a source and a profile guid unlike the stored ones, (1,
    // 2) against (6, 6). That lets a test tell a field that was read from one that was left alone.
    std::unique_ptr<Scene> Target()
    {
        std::unique_ptr<Scene> scene = MakeRenderScene();
        PostProcessSettings& own = scene->GetSystem<PostProcessSystem>()->Post();
        own.source = SettingsSource::Scene;
        own.profile.SetGuid(Guid(1, 2));
        return scene;
    }

    // The old writer's values: the current keys with "aaMode" after
    // "ssrIntensity" when `aaMode` is given.
    static void WriteLegacyPostValues(core::ISerializer& serializer, PostProcessSettings& settings,
                                      core::u32 const* aaMode);
};

void PostVersions::WriteLegacyPostValues(core::ISerializer& serializer, PostProcessSettings& settings,
                                         core::u32 const* aaMode)
{
    // The current writer with the legacy key writes "aaMode" 0; the old
    // choice needs every key by hand.
    if (aaMode == nullptr)
    {
        SerializePostValues(serializer, settings, false);
        return;
    }
    // The helpers take the value by copy because Scalar wants an address, and they write the key
    // ahead of its value.
    auto f32 = [&](char const* key, float value)
    {
        serializer.Key(key);
        serializer.Scalar(&value, core::ScalarKind::F32);
    };
    auto u32 = [&](char const* key, core::u32 value)
    {
        serializer.Key(key);
        serializer.Scalar(&value, core::ScalarKind::U32);
    };
    auto boolean = [&](char const* key, bool value)
    {
        serializer.Key(key);
        serializer.Scalar(&value, core::ScalarKind::Bool);
    };
    // This sequence must stay in step with PostValueKeys(true), both in order and in scalar kind;
    // nothing here checks the two against each other.
    f32("exposureEV", settings.exposureEV);
    u32("tonemapOperator", static_cast<core::u32>(settings.tonemapOperator));
    boolean("bloomEnabled", settings.bloomEnabled);
    f32("bloomThreshold", settings.bloomThreshold);
    f32("bloomKnee", settings.bloomKnee);
    f32("bloomIntensity", settings.bloomIntensity);
    u32("aoMode", static_cast<core::u32>(settings.aoMode));
    f32("aoStrength", settings.aoStrength);
    f32("aoRadius", settings.aoRadius);
    f32("aoIntensity", settings.aoIntensity);
    boolean("ssrEnabled", settings.ssrEnabled);
    f32("ssrIntensity", settings.ssrIntensity);
    // Written as a raw number, which lets a test store a choice such as 7.
    u32("aaMode", *aaMode);
    f32("taaBlendFactor", settings.taaBlendFactor);
    f32("taaVarianceGamma", settings.taaVarianceGamma);
    f32("fxaaSubpixel", settings.fxaaSubpixel);
    boolean("autoExposure", settings.autoExposure);
    f32("autoExposureKey", settings.autoExposureKey);
    f32("autoExposureSpeed", settings.autoExposureSpeed);
    f32("autoExposureMinEV", settings.autoExposureMinEV);
    f32("autoExposureMaxEV", settings.autoExposureMaxEV);
    // Only the guid of the grading table goes into the record.
    Guid lut = settings.gradingLut.GetGuid();
    serializer.Key("gradingLut");
    serializer.GuidValue(lut);
    f32("gradingIntensity", settings.gradingIntensity);
    boolean("ssgiEnabled", settings.ssgiEnabled);
    f32("ssgiIntensity", settings.ssgiIntensity);
}

TEST_P(PostVersions, VersionFourWithTaaWarnsAndReadsSourceAndProfile)
{
    // The capture has to exist before the read, since the warning is logged during it.
    foundation::testing::LogCapture log;
    std::unique_ptr<Scene> scene = Target();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(Stored(4, 2), *scene), core::ErrorCode::Ok);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"), std::vector<std::string>{kTaaWarning});
    PostProcessSettings const& own = scene->GetSystem<PostProcessSystem>()->Post();
    EXPECT_EQ(own.exposureEV, 1.5f);
    EXPECT_EQ(own.aoMode, AoMode::Ssao);
    // The float comparisons are exact, so the XML form must also bring 0.9f back to the same bits.
    EXPECT_EQ(own.taaBlendFactor, 0.9f) << "the values after the old key are in place";
    EXPECT_EQ(own.ssgiIntensity, 2.0f);
    EXPECT_EQ(own.source, SettingsSource::Profile);
    EXPECT_EQ(own.profile.GetGuid(), Guid(6, 6));
}

TEST_P(PostVersions, VersionThreeReadsNeitherSourceNorProfileAndZeroIsSilent)
{
    struct Case
    {
        core::u32 aaMode;
        std::vector<std::string> warnings;
    };
    std::string const fxaa = "post settings saved with antialiasing FXAA: antialiasing is the quality level's now (a "
                             "Render Quality's `antialiasing`); set it there";
    // Silence is expected for 0 alone; 2 gives the TAA text, while 1 and the out-of-range 7 both
    // give the FXAA text.
    Case const cases[] = {{0, {}}, {1, {fxaa}}, {7, {fxaa}}, {2, {kTaaWarning}}};
    for (Case const& item : cases)
    {
        // A fresh capture and scene for each case keep one case's warnings and values out of the
        // next.
        foundation::testing::LogCapture log;
        std::unique_ptr<Scene> scene = Target();
        ASSERT_EQ(fscene::testing::ReadSceneBytes(Stored(3, item.aaMode), *scene), core::ErrorCode::Ok);
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"), item.warnings) << item.aaMode;
        PostProcessSettings const& own = scene->GetSystem<PostProcessSystem>()->Post();
        // Stored never sets this field, so 0.75 is the default, written after aaMode and read
        // back.
        EXPECT_EQ(own.fxaaSubpixel, 0.75f);
        EXPECT_EQ(own.exposureEV, 1.5f);
        // With no source or profile in the record, the values set by Target must survive the read.
        EXPECT_EQ(own.source, SettingsSource::Scene);
        EXPECT_EQ(own.profile.GetGuid(), Guid(1, 2));
    }
}

TEST_P(PostVersions, VersionFiveHasNoAaModeAndOthersAreRefused)
{
    foundation::testing::LogCapture log;
    std::unique_ptr<Scene> scene = Target();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(Stored(5, 0), *scene), core::ErrorCode::Ok);
    PostProcessSettings const& own = scene->GetSystem<PostProcessSystem>()->Post();
    EXPECT_EQ(own.taaBlendFactor, 0.9f);
    EXPECT_EQ(own.source, SettingsSource::Profile);
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Render").empty());

    // One version below and one above the readable range of 3 to 5.
    for (core::u32 version : {2u, 6u})
    {
        std::unique_ptr<Scene> refused = Target();
        core::ErrorCode const status = fscene::testing::ReadSceneBytes(Stored(version, 0), *refused);
        // The encodings report a refusal differently: XML fails the whole read, while binary
        // returns Ok. In both, the stored exposure of 1.5 must not reach the settings, which stay
        // at 0.
        EXPECT_EQ(status, GetParam() == SceneStreamEncoding::Xml ? core::ErrorCode::NotSupported : core::ErrorCode::Ok);
        EXPECT_EQ(refused->GetSystem<PostProcessSystem>()->Post().exposureEV, 0.0f) << version;
    }
}

TEST_P(PostVersions, WrittenRecordsNeverHoldAaModeAndRoundTrip)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    PostProcessSettings& own = scene->GetSystem<PostProcessSystem>()->Post();
    own.tonemapOperator = TonemapOperator::Clamp;
    own.bloomEnabled = false;
    own.aoMode = AoMode::Gtao;
    own.ssrEnabled = true;
    own.autoExposureMaxEV = 6;
    own.gradingLut.SetGuid(Guid(2, 2));
    own.fxaaSubpixel = 0.25f;
    std::string const bytes = fscene::testing::WriteSceneBytes(*scene, GetParam());
    EXPECT_EQ(bytes.find("aaMode"), std::string::npos);
    std::unique_ptr<Scene> read = ReadIntoRenderScene(bytes);
    PostProcessSettings const& copy = read->GetSystem<PostProcessSystem>()->Post();
    EXPECT_EQ(copy.tonemapOperator, TonemapOperator::Clamp);
    EXPECT_FALSE(copy.bloomEnabled);
    EXPECT_EQ(copy.aoMode, AoMode::Gtao);
    EXPECT_TRUE(copy.ssrEnabled);
    EXPECT_EQ(copy.autoExposureMaxEV, 6.0f);
    EXPECT_EQ(copy.gradingLut.GetGuid(), Guid(2, 2));
    EXPECT_EQ(copy.fxaaSubpixel, 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Encodings, PostVersions,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary), EncodingName);

TEST(PostProcessSystem, AScriptWriteWhileAProfileIsInUseChangesTheSharedProfile)
{
    EmptyResources resources;
    std::unique_ptr<Scene> first = MakeRenderScene();
    std::unique_ptr<Scene> second = MakeRenderScene();
    core::RefPtr<PostProcessProfile> profile = core::MakeRef<PostProcessProfile>(core::DefaultAllocator());
    profile->settings.gradingLut.SetGuid(Guid(3, 1));
    // Both scenes point at the same profile object, not at equal copies. SetDirect comes after
    // UseSettingsProfile, and the guid (5, 5) is still reported afterwards.
    for (Scene* scene : {first.get(), second.get()})
    {
        PostProcessSystem* system = scene->GetSystem<PostProcessSystem>();
        system->UseSettingsProfile(Guid(5, 5));
        system->Post().profile.SetDirect(profile);
    }
    PostProcessSystem& system = *first->GetSystem<PostProcessSystem>();
    system.ResolveResources(resources.Manager());
    EXPECT_TRUE(profile->settings.gradingLut.IsBound()) << "the profile's grading table is bound too";
    EXPECT_EQ(system.SettingsProfile(), Guid(5, 5));

    // The variant is resolved anew at each use. While the profile is in use it leads to the
    // profile's settings, so a write through it reaches every scene sharing that profile.
    core::Variant const reference = PostProcessSettingsOf(foundation::script::Scene(fscene::WeakSceneRef(first.get())));
    auto* settings = static_cast<PostProcessSettings*>(reference.Resolve());
    ASSERT_EQ(settings, &profile->settings);
    settings->exposureEV = -2;
    // Nothing was written through the second scene; it sees -2 because its effective settings come
    // from the shared object.
    EXPECT_EQ(second->GetSystem<PostProcessSystem>()->Effective().exposureEV, -2.0f);

    // Copying takes over the profile's values and switches the source to Scene but keeps the
    // profile guid. The same variant then resolves to the scene's own settings.
    system.CopySettingsProfileIntoScene();
    EXPECT_EQ(system.Post().exposureEV, -2.0f);
    EXPECT_EQ(system.Post().source, SettingsSource::Scene);
    EXPECT_EQ(system.Post().profile.GetGuid(), Guid(5, 5));
    EXPECT_EQ(reference.Resolve(), &system.Post());
    // `system` refers into the first scene and must not be used past this point; the variant
    // notices the loss and yields null.
    first.reset();
    EXPECT_EQ(reference.Resolve(), nullptr);
}

} // namespace
} // namespace engine::render::testing
