// The environment settings record and its system: the stored keys, the
// versions 4 to 6, the effective record with and without a profile, taking a
// profile's values into the scene, the script reference and the clock.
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

// Lists the stored keys in writing order, a colour taking six entries: its opening brace, four
// floats and the closing brace. That gives 12 entries up to skyRotation, 18 for the three sky
// colours and 5 after them, 35 in all, or 38 with the three shadow reach keys.
std::vector<std::string> EnvironmentValueKeys(bool withReach)
{
    std::vector<std::string> keys = {"skyTexture:guid", "ambientColor{", "r:f32", "g:f32", "b:f32", "a:f32", "}",
                                     "ambientIntensity:f32", "skyMode:u32", "skyIntensity:f32",
                                     "skyBackgroundIntensity:f32", "skyRotation:f32"};
    for (char const* colour : {"skyHorizon", "skyZenith", "skyGround"})
        keys.insert(keys.end(), {std::string(colour) + "{", "r:f32", "g:f32", "b:f32", "a:f32", "}"});
    keys.insert(keys.end(), {"sunIntensity:f32", "sunAngularSize:f32", "turbidity:f32", "iblDiffuseIntensity:f32",
                             "iblSpecularIntensity:f32"});
    if (withReach)
        keys.insert(keys.end(), {"shadowDistance:f32", "shadowCascadeSplit:f32", "shadowFadeDistance:f32"});
    return keys;
}

TEST(EnvironmentSettings, TheSystemWritesTheValuesWithTheReachThenSourceAndProfile)
{
    EnvironmentSystem system;
    std::vector<std::string> expected = EnvironmentValueKeys(true);
    // With source and profile the list has 40 entries. The vectors are compared in order, so a key
    // that is moved, renamed or stored as another type fails here.
    expected.insert(expected.end(), {"source:u32", "profile:guid"});
    EXPECT_EQ(RecordedSettingsKeys(system), expected);
    EXPECT_EQ(foundation::testing::Text(system.SettingsId()), "environment");
    EXPECT_EQ(system.SettingsType()->dataVersion, 6u);
    EXPECT_STREQ(system.SettingsProfileType()->name, "EnvironmentProfile");
    EXPECT_STREQ(system.SettingsProfileType()->typeNamespace, "rtti::engine::render");
}

// Runs its tests once per encoding, since the two differ in more than form: a refused version
// fails the whole read in XML but only the one record in binary.
class EnvironmentVersions : public ::testing::TestWithParam<SceneStreamEncoding>
{
protected:
    // A stored record of `version` whose values all differ from the defaults
    // and from what the target scene holds.
    std::string Stored(core::u32 version)
    {
        // Writes the record as the given version stored it: the reach from version 5 on, source
        // and profile from 6 on. For 3 the body is that of 4 and for 7 that of 6, so the refusal
        // of those two rests on the version number and not on the contents.
        return LegacySettingsScene(
            u8"environment", TypeAtVersion(core::TypeOf<EnvironmentSettings>(), version),
            [version](core::ISerializer& serializer)
            {
                EnvironmentSettings stored;
                stored.ambientIntensity = 1.25f;
                stored.skyMode = SkyMode::Cubemap;
                stored.turbidity = 9;
                stored.shadowDistance = 55;
                stored.shadowCascadeSplit = 0.9f;
                stored.shadowFadeDistance = 5;
                stored.source = SettingsSource::Profile;
                stored.profile.SetGuid(Guid(6, 6));
                SerializeEnvironmentValues(serializer, stored, version >= 5);
                if (version >= 6)
                {
                    // The source is written as the raw number 1, which the version 6 case reads
                    // back as SettingsSource::Profile. Renumbering the enum would change what
                    // stored scenes mean and fail that case.
                    WriteSourceAndProfile(serializer, 1, Guid(6, 6));
                }
            },
            GetParam());
    }

    // A render scene whose own record holds other reach, source and profile.
    std::unique_ptr<Scene> Target()
    {
        // The reach set here (123, 0.25, 17) differs from the stored one (55, 0.9, 5) and from the
        // defaults (300, 0.5, 40), so a value tells whether it was kept, read or reset.
        std::unique_ptr<Scene> scene = MakeRenderScene();
        EnvironmentSettings& own = scene->GetSystem<EnvironmentSystem>()->Environment();
        own.shadowDistance = 123;
        own.shadowCascadeSplit = 0.25f;
        own.shadowFadeDistance = 17;
        own.source = SettingsSource::Scene;
        own.profile.SetGuid(Guid(1, 2));
        return scene;
    }
};

TEST_P(EnvironmentVersions, FourReadsNeitherReachNorSourceFiveTheReachSixEverything)
{
    struct Case
    {
        core::u32 version;
        float shadowDistance;
        float split;
        float fade;
        SettingsSource source;
        Guid profile;
    };
    // A field the version does not hold keeps what the target scene had before the read: version 4
    // leaves 123 in shadowDistance, version 5 replaces it with 55, and source and profile change
    // only with version 6.
    Case const cases[] = {
        {4, 123, 0.25f, 17, SettingsSource::Scene, Guid(1, 2)},
        {5, 55, 0.9f, 5, SettingsSource::Scene, Guid(1, 2)},
        {6, 55, 0.9f, 5, SettingsSource::Profile, Guid(6, 6)},
    };
    for (Case const& item : cases)
    {
        std::unique_ptr<Scene> scene = Target();
        ASSERT_EQ(fscene::testing::ReadSceneBytes(Stored(item.version), *scene), core::ErrorCode::Ok) << item.version;
        EnvironmentSettings const& own = scene->GetSystem<EnvironmentSystem>()->Environment();
        EXPECT_EQ(own.ambientIntensity, 1.25f) << item.version;
        EXPECT_EQ(own.skyMode, SkyMode::Cubemap) << item.version;
        EXPECT_EQ(own.turbidity, 9.0f) << item.version;
        EXPECT_EQ(own.shadowDistance, item.shadowDistance) << item.version;
        EXPECT_EQ(own.shadowCascadeSplit, item.split) << item.version;
        EXPECT_EQ(own.shadowFadeDistance, item.fade) << item.version;
        EXPECT_EQ(own.source, item.source) << item.version;
        EXPECT_EQ(own.profile.GetGuid(), item.profile) << item.version;
    }

    // A fresh scene keeps its defaults for what version 4 does not hold.
    std::unique_ptr<Scene> fresh = ReadIntoRenderScene(Stored(4));
    EnvironmentSettings const& own = fresh->GetSystem<EnvironmentSystem>()->Environment();
    EXPECT_EQ(own.shadowDistance, 300.0f);
    EXPECT_EQ(own.shadowCascadeSplit, 0.5f);
    EXPECT_EQ(own.shadowFadeDistance, 40.0f);
    EXPECT_EQ(own.source, SettingsSource::Scene);
    EXPECT_TRUE(own.profile.GetGuid().IsNil());
}

TEST_P(EnvironmentVersions, VersionsOutsideFourToSixAreRefusedAndTakeNothing)
{
    for (core::u32 version : {3u, 7u})
    {
        foundation::testing::LogCapture log;
        std::unique_ptr<Scene> scene = Target();
        core::ErrorCode const status = fscene::testing::ReadSceneBytes(Stored(version), *scene);
        EnvironmentSettings const& own = scene->GetSystem<EnvironmentSystem>()->Environment();
        // XML reports the refusal as the status of the whole read. The binary read goes on past
        // the refused record, returns Ok and leaves one warning in the log.
        if (GetParam() == SceneStreamEncoding::Xml)
        {
            EXPECT_EQ(status, core::ErrorCode::NotSupported) << version;
        }
        else
        {
            EXPECT_EQ(status, core::ErrorCode::Ok) << "binary settings records fail alone";
            EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene").size(), 1u) << version;
        }
        // 0.3 is the default that Target() left alone and 123 the value it set. Reading 1.25 or 55
        // would mean that part of the refused record was applied.
        EXPECT_EQ(own.ambientIntensity, 0.3f) << version;
        EXPECT_EQ(own.shadowDistance, 123.0f) << version;
    }
}

TEST_P(EnvironmentVersions, TheCurrentRecordRoundTrips)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EnvironmentSettings& own = scene->GetSystem<EnvironmentSystem>()->Environment();
    own.skyTexture.SetGuid(Guid(3, 3));
    own.skyHorizon = {0.1f, 0.2f, 0.3f, 0.4f};
    own.sunAngularSize = 2;
    own.iblSpecularIntensity = 0.5f;
    own.shadowFadeDistance = 12;
    own.source = SettingsSource::Profile;
    own.profile.SetGuid(Guid(4, 4));
    // Starts as an error, so that the check below passes only if RoundTrip really stored a result.
    core::ErrorCode status = core::ErrorCode::Internal;
    std::unique_ptr<Scene> read = RoundTrip(*scene, GetParam(), &status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    EnvironmentSettings const& copy = read->GetSystem<EnvironmentSystem>()->Environment();
    EXPECT_EQ(copy.skyTexture.GetGuid(), Guid(3, 3));
    EXPECT_EQ(copy.skyHorizon.b, 0.3f);
    EXPECT_EQ(copy.sunAngularSize, 2.0f);
    EXPECT_EQ(copy.iblSpecularIntensity, 0.5f);
    EXPECT_EQ(copy.shadowFadeDistance, 12.0f);
    EXPECT_EQ(copy.source, SettingsSource::Profile);
    EXPECT_EQ(copy.profile.GetGuid(), Guid(4, 4));
}

INSTANTIATE_TEST_SUITE_P(Encodings, EnvironmentVersions,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary), EncodingName);

// The ambient intensity is all that is set apart from the defaults, where it is 0.3, so reading
// 1.5 from Effective() tells that the profile is in use.
core::RefPtr<EnvironmentProfile> MakeProfile(float ambient)
{
    core::RefPtr<EnvironmentProfile> profile = core::MakeRef<EnvironmentProfile>(core::DefaultAllocator());
    profile->settings.ambientIntensity = ambient;
    return profile;
}

TEST(EnvironmentSystem, AnUnavailableProfileFallsBackSilently)
{
    foundation::testing::LogCapture log;
    EmptyResources resources;
    EnvironmentSystem system;
    system.Environment().ambientIntensity = 0.7f;
    system.UseSettingsProfile(Guid(9, 9));
    EXPECT_EQ(system.Environment().source, SettingsSource::Profile);
    // Resolving binds the reference although nothing loads. The effective record is then the
    // scene's own, compared by address and not by value, and SettingsProfile() is nil even though
    // the source still says Profile.
    system.ResolveResources(resources.Manager());
    EXPECT_TRUE(system.Environment().profile.IsBound());
    EXPECT_EQ(&system.Effective(), &system.Environment()) << "the profile never loads";
    EXPECT_EQ(system.EffectiveSettingsInstance(), system.SettingsInstance());
    EXPECT_TRUE(system.SettingsProfile().IsNil());

    // A direct object of the profile type counts as available.
    core::RefPtr<EnvironmentProfile> profile = MakeProfile(1.5f);
    system.Environment().profile.SetDirect(profile);
    EXPECT_EQ(&system.Effective(), &profile->settings);
    EXPECT_EQ(system.SettingsProfile(), Guid(9, 9));
    // The profile object stays referenced here; the source alone takes it out of use.
    system.Environment().source = SettingsSource::Scene;
    EXPECT_EQ(&system.Effective(), &system.Environment()) << "the source decides";
    EXPECT_TRUE(system.SettingsProfile().IsNil());
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Render").empty());
}

TEST(EnvironmentSystem, UsingTheZeroProfileSwitchesBackToTheScene)
{
    EnvironmentSystem system;
    system.UseSettingsProfile(Guid(9, 9));
    system.Environment().profile.SetDirect(MakeProfile(1.5f));
    ASSERT_EQ(system.Effective().ambientIntensity, 1.5f);
    system.UseSettingsProfile(Guid());
    EXPECT_EQ(system.Environment().source, SettingsSource::Scene);
    EXPECT_EQ(system.Effective().ambientIntensity, 0.3f);

    // Naming another profile lets go of the old one until the next resolve.
    system.UseSettingsProfile(Guid(9, 9));
    system.Environment().profile.SetDirect(MakeProfile(1.5f));
    // The direct object belonged to Guid(9, 9). Keeping it under the new guid would show the old
    // profile's 1.5 as if it were the new one's.
    system.UseSettingsProfile(Guid(8, 8));
    EXPECT_EQ(system.Effective().ambientIntensity, 0.3f);
    EXPECT_TRUE(system.SettingsProfile().IsNil());
}

TEST(EnvironmentSystem, CopyingTheProfileIntoTheSceneKeepsItsReference)
{
    EnvironmentSystem system;
    core::RefPtr<EnvironmentProfile> profile = MakeProfile(1.5f);
    profile->settings.skyTexture.SetGuid(Guid(2, 2));
    system.UseSettingsProfile(Guid(9, 9));
    system.Environment().profile.SetDirect(profile);
    // The profile's settings are a full EnvironmentSettings with a source and a profile reference
    // of their own, here at their defaults. A plain assignment would wipe the scene's reference to
    // Guid(9, 9), so the copy has to keep it while taking the values and the sky texture.
    system.CopySettingsProfileIntoScene();
    EnvironmentSettings const& own = system.Environment();
    EXPECT_EQ(own.source, SettingsSource::Scene);
    EXPECT_EQ(own.ambientIntensity, 1.5f);
    EXPECT_EQ(own.skyTexture.GetGuid(), Guid(2, 2));
    EXPECT_EQ(own.profile.GetGuid(), Guid(9, 9));
    EXPECT_EQ(own.profile.Get(), profile.Get());
    EXPECT_EQ(&system.Effective(), &own);

    // Without an available profile only the source changes.
    EnvironmentSystem unloaded;
    unloaded.UseSettingsProfile(Guid(9, 9));
    unloaded.Environment().ambientIntensity = 0.9f;
    unloaded.CopySettingsProfileIntoScene();
    EXPECT_EQ(unloaded.Environment().source, SettingsSource::Scene);
    EXPECT_EQ(unloaded.Environment().ambientIntensity, 0.9f);
    EXPECT_EQ(unloaded.Environment().profile.GetGuid(), Guid(9, 9));
}

TEST(EnvironmentSystem, ResolveBindsTheSkyTheProfileAndTheProfilesSky)
{
    EmptyResources resources;
    EnvironmentSystem system;
    system.Environment().skyTexture.SetGuid(Guid(1, 1));
    core::RefPtr<EnvironmentProfile> profile = MakeProfile(1);
    profile->settings.skyTexture.SetGuid(Guid(1, 3));
    system.UseSettingsProfile(Guid(1, 2));
    system.Environment().profile.SetDirect(profile);
    system.ResolveResources(resources.Manager());
    EXPECT_TRUE(system.Environment().skyTexture.IsBound());
    EXPECT_TRUE(system.Environment().profile.IsBound());
    // The sky inside the profile has to be bound along with the scene's, since Effective() hands
    // out the profile's record as a whole.
    EXPECT_TRUE(profile->settings.skyTexture.IsBound());
}

TEST(EnvironmentSystem, ScriptWritesReachTheSharedProfileInUse)
{
    std::unique_ptr<Scene> first = MakeRenderScene();
    std::unique_ptr<Scene> second = MakeRenderScene();
    core::RefPtr<EnvironmentProfile> profile = MakeProfile(1);
    for (Scene* scene : {first.get(), second.get()})
    {
        EnvironmentSystem* system = scene->GetSystem<EnvironmentSystem>();
        system->UseSettingsProfile(Guid(5, 5));
        system->Environment().profile.SetDirect(profile);
    }
    // The reference looks its target up on each Resolve() and does not hold on to one record. The
    // same `reference` therefore gives the shared profile's settings now, the scene's own record
    // once the profile is left, and null when the scene is gone.
    core::Variant const reference = EnvironmentSettingsOf(foundation::script::Scene(fscene::WeakSceneRef(first.get())));
    ASSERT_TRUE(reference.IsResolving());
    EXPECT_EQ(reference.Type(), &core::TypeOf<EnvironmentSettings>());
    auto* settings = static_cast<EnvironmentSettings*>(reference.Resolve());
    ASSERT_EQ(settings, &profile->settings);
    // The write lands in the one profile object both scenes use: the second scene sees 1.75, while
    // the first scene's own record stays at 0.3.
    settings->ambientIntensity = 1.75f;
    EXPECT_EQ(second->GetSystem<EnvironmentSystem>()->Effective().ambientIntensity, 1.75f);
    EXPECT_EQ(first->GetSystem<EnvironmentSystem>()->Environment().ambientIntensity, 0.3f);

    // The scene's own record once the profile is left.
    first->GetSystem<EnvironmentSystem>()->UseSettingsProfile(Guid());
    EXPECT_EQ(reference.Resolve(), &first->GetSystem<EnvironmentSystem>()->Environment());

    first.reset();
    EXPECT_EQ(reference.Resolve(), nullptr) << "the scene is gone";
    Scene plain(core::DefaultAllocator(), u8"plain");
    EXPECT_EQ(EnvironmentSettingsOf(foundation::script::Scene(fscene::WeakSceneRef(&plain))).Resolve(), nullptr)
        << "no environment system";
    EXPECT_TRUE(EnvironmentSettingsOf(foundation::script::Scene()).IsEmpty());
}

TEST(EnvironmentSystem, TheClockAdvancesInPhaseTwoOnlyWhileSimulating)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    EnvironmentSystem& system = *scene->GetSystem<EnvironmentSystem>();
    scene->Start();
    scene->Update(0.5f);
    scene->Update(0.25f);
    EXPECT_FLOAT_EQ(system.TimeSeconds(), 0.75f);
    // The previous time is the clock before the latest advance: 0.5 after steps of 0.5 and 0.25.
    // With simulation off both values stand still, so their difference stays 0.25 and does not
    // drop to zero.
    EXPECT_FLOAT_EQ(system.PrevTimeSeconds(), 0.5f);
    scene->SetSimulationEnabled(false);
    scene->Update(1.0f);
    EXPECT_FLOAT_EQ(system.TimeSeconds(), 0.75f);
    EXPECT_FLOAT_EQ(system.PrevTimeSeconds(), 0.5f);
    system.OnUpdate(static_cast<fscene::ScenePhase>(3), 1.0f);
    scene->SetSimulationEnabled(true);
    system.OnUpdate(static_cast<fscene::ScenePhase>(1), 1.0f);
    EXPECT_FLOAT_EQ(system.TimeSeconds(), 0.75f) << "other phases leave it";

    EnvironmentSystem detached;
    // A direct call with phase 2 adds its two seconds to the clock. With no scene attached there
    // is no simulation switch that could hold it back.
    detached.OnUpdate(static_cast<fscene::ScenePhase>(2), 2.0f);
    EXPECT_FLOAT_EQ(detached.TimeSeconds(), 2.0f) << "without a scene it always runs";
}

} // namespace
} // namespace engine::render::testing
