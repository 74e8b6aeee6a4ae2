// Render profiles and quality levels as assets in both envelope forms: their
// records, the products the factories build, what the factories refuse, and
// the resource module.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Support/CookedAssets.h"
#include "Support/LogCapture.h"
#include "Support/RenderWorld.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

using core::Guid;
using foundation::testing::Form;

// The first id is the asset that the tests author and bind. The second is only referred to, as a
// sky texture or a grading table; no test here authors anything under it.
Guid const kProfileId{0x5EED'0000'0000'0001ull, 0x11ull};
Guid const kTextureId{0x5EED'0000'0000'0002ull, 0x22ull};

// What a post-process profile of data version 0 stored: the values with its
// anti-aliasing choice after "ssrIntensity".
class OldPostProcessProfileSource final : public core::ISerializable
{
public:
    // Reports the current source type at data version 0, so the record is stored as an old one and
    // the loader has to take its path for older data. The record is static because the caller gets
    // a reference, which must stay valid after the return.
    core::TypeInfo const& GetType() const override
    {
        static core::TypeInfo const* const type = TypeAtVersion(PostProcessProfileSource::StaticType(), 0);
        return *type;
    }
    // Writes the values in the old order, with "aaMode" between "ssrIntensity" and
    // "taaBlendFactor". The serializer takes addresses because the same interface serves reading
    // and writing, so even constants need a local variable here.
    void Serialize(core::ISerializer& serializer) override
    {
        // Exposure gets a value of its own, 2.5, while seven float keys share 0.5. An `aaMode` of
        // 1 is FXAA in the order Off, FXAA, TAA, and that is the name the expected warning
        // carries.
        float exposure = 2.5f;
        float rest = 0.5f;
        core::u32 aaMode = 1;
        serializer.Key("exposureEV");
        serializer.Scalar(&exposure, core::ScalarKind::F32);
        // Lends only the two switches, bloomEnabled and ssrEnabled; the other values up to
        // "aaMode" are given literally.
        PostProcessSettings defaults;
        // The keys between "exposureEV" and "aaMode" with their defaults.
        core::u32 tonemap = 1;
        serializer.Key("tonemapOperator");
        serializer.Scalar(&tonemap, core::ScalarKind::U32);
        serializer.Key("bloomEnabled");
        serializer.Scalar(&defaults.bloomEnabled, core::ScalarKind::Bool);
        for (char const* key : {"bloomThreshold", "bloomKnee", "bloomIntensity"})
        {
            serializer.Key(key);
            serializer.Scalar(&rest, core::ScalarKind::F32);
        }
        core::u32 ao = 0;
        serializer.Key("aoMode");
        serializer.Scalar(&ao, core::ScalarKind::U32);
        for (char const* key : {"aoStrength", "aoRadius", "aoIntensity"})
        {
            serializer.Key(key);
            serializer.Scalar(&rest, core::ScalarKind::F32);
        }
        serializer.Key("ssrEnabled");
        serializer.Scalar(&defaults.ssrEnabled, core::ScalarKind::Bool);
        serializer.Key("ssrIntensity");
        serializer.Scalar(&rest, core::ScalarKind::F32);
        serializer.Key("aaMode");
        serializer.Scalar(&aaMode, core::ScalarKind::U32);
        // Everything after it as the current writer has it.
        PostProcessSettings tail;
        // This value comes after the old key in the record. The test looks for 0.1 in the loaded
        // settings to see that dropping "aaMode" did not shift what follows it.
        tail.fxaaSubpixel = 0.1f;
        WriteTail(serializer, tail);
    }

private:
    // The order of the keys is part of the stored layout and has to match what the current reader
    // expects after "ssrIntensity". The settings come by non-const reference because the
    // serializer is given the address of each field.
    static void WriteTail(core::ISerializer& serializer, PostProcessSettings& settings)
    {
        auto f32 = [&](char const* key, float& value)
        {
            serializer.Key(key);
            serializer.Scalar(&value, core::ScalarKind::F32);
        };
        f32("taaBlendFactor", settings.taaBlendFactor);
        f32("taaVarianceGamma", settings.taaVarianceGamma);
        f32("fxaaSubpixel", settings.fxaaSubpixel);
        serializer.Key("autoExposure");
        serializer.Scalar(&settings.autoExposure, core::ScalarKind::Bool);
        f32("autoExposureKey", settings.autoExposureKey);
        f32("autoExposureSpeed", settings.autoExposureSpeed);
        f32("autoExposureMinEV", settings.autoExposureMinEV);
        f32("autoExposureMaxEV", settings.autoExposureMaxEV);
        // A default id, so the old record refers to no grading texture and loading it involves no
        // second asset.
        Guid lut;
        serializer.Key("gradingLut");
        serializer.GuidValue(lut);
        f32("gradingIntensity", settings.gradingIntensity);
        serializer.Key("ssgiEnabled");
        serializer.Scalar(&settings.ssgiEnabled, core::ScalarKind::Bool);
        f32("ssgiIntensity", settings.ssgiIntensity);
    }
};

class RenderProfileAssets : public foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the module's types are registered. This runs for each
        // test and each form, so RegisterTypes has to bear being repeated in one process.
        CookedAssetTest::SetUp();
        kRenderProfileResourceModule.RegisterTypes();
    }

    // Opens the database anew on each call, so a test has to author its records before it calls
    // this. The loader knows only the render profile module, which is enough because the tests
    // bind nothing but its three products.
    foundation::testing::AssetLoader Loader()
    {
        return foundation::testing::AssetLoader(OpenDatabase(), {&kRenderProfileResourceModule}, m_services);
    }

    // Stays empty: the factories are made and produce their assets without finding any service in
    // it. As a member it outlives the loaders, which are locals of the test bodies.
    foundation::resource::ResourceServiceTable m_services;
};

TEST_P(RenderProfileAssets, AnEnvironmentProfileLoadsWithItsReachAndItsSkyTextureBound)
{
    EnvironmentProfileSource written;
    written.settings.skyMode = SkyMode::HDREquirect;
    written.settings.skyTexture.SetGuid(kTextureId);
    written.settings.shadowDistance = 80;
    written.settings.shadowFadeDistance = 4;
    // Source and profile are set away from their defaults so that the later checks mean something:
    // had they been stored, the loaded settings would say Profile and Guid(1, 1).
    written.settings.source = SettingsSource::Profile;
    written.settings.profile.SetGuid(Guid(1, 1));
    Author(kProfileId, "Sunset", written);

    // Runs the same Serialize that authoring uses and notes each entry as "key:kind", which shows
    // the stored layout without parsing either envelope form.
    KeyRecorder keys;
    written.Serialize(keys);
    // The fade distance closes the record. A count of 1 below means that a key is written exactly
    // once, and 0 that it is not written at all.
    EXPECT_EQ(keys.entries.back(), "shadowFadeDistance:f32");
    EXPECT_EQ(std::count(keys.entries.begin(), keys.entries.end(), "shadowDistance:f32"), 1);
    EXPECT_EQ(std::count(keys.entries.begin(), keys.entries.end(), "source:u32"), 0);
    EXPECT_EQ(std::count(keys.entries.begin(), keys.entries.end(), "profile:guid"), 0);

    foundation::testing::AssetLoader loader = Loader();
    foundation::resource::Proxy<EnvironmentProfile> const profile = loader.manager.Bind<EnvironmentProfile>(kProfileId);
    ASSERT_NE(profile.Get(), nullptr);
    // Refers into the loaded product, so `profile` has to stay in scope for as long as the
    // settings are read.
    EnvironmentSettings const& settings = profile.Get()->settings;
    EXPECT_EQ(settings.skyMode, SkyMode::HDREquirect);
    EXPECT_EQ(settings.shadowDistance, 80.0f);
    EXPECT_EQ(settings.shadowFadeDistance, 4.0f);
    EXPECT_EQ(settings.source, SettingsSource::Scene) << "a profile's own source is not stored";
    EXPECT_TRUE(settings.profile.GetGuid().IsNil());
    EXPECT_EQ(settings.skyTexture.GetGuid(), kTextureId);
    EXPECT_TRUE(settings.skyTexture.IsBound()) << "bound when Create returns";
}

TEST_P(RenderProfileAssets, AVersionZeroPostProfileDropsItsAntiAliasingWithAWarning)
{
    OldPostProcessProfileSource old;
    Author(kProfileId, "Legacy", old);
    // Capturing starts before the loader is made, because the warning is given while the record is
    // being read.
    foundation::testing::LogCapture log;
    foundation::testing::AssetLoader loader = Loader();
    foundation::resource::Proxy<PostProcessProfile> const profile = loader.manager.Bind<PostProcessProfile>(kProfileId);
    ASSERT_NE(profile.Get(), nullptr);
    // Comparing the whole list also shows that the warning comes exactly once and that nothing
    // else in the "Render" category warns.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"),
              std::vector<std::string>{"post settings saved with antialiasing FXAA: antialiasing is the quality "
                                       "level's now (a Render Quality's `antialiasing`); set it there"});
    PostProcessSettings const& settings = profile.Get()->settings;
    // The checks sample both sides of the dropped key: exposure, bloom and reflections lie before
    // it, the FXAA and TAA values after it. The TAA weight was written from default settings, so
    // 0.97 is simply that default brought back.
    EXPECT_EQ(settings.exposureEV, 2.5f);
    EXPECT_EQ(settings.bloomKnee, 0.5f);
    EXPECT_EQ(settings.ssrIntensity, 0.5f);
    EXPECT_EQ(settings.fxaaSubpixel, 0.1f) << "the values after the old key are in place";
    EXPECT_EQ(settings.taaBlendFactor, 0.97f);
}

TEST_P(RenderProfileAssets, APostProfileOfTheCurrentVersionHasNoAntiAliasingKey)
{
    PostProcessProfileSource written;
    written.settings.bloomIntensity = 0.2f;
    written.settings.gradingLut.SetGuid(kTextureId);
    std::string const path = Author(kProfileId, "Grade", written);
    // In place before the load, so the empty list of warnings below covers the whole reading of
    // the record. This is the counterpart of the version 0 test, where the same load warns once.
    foundation::testing::LogCapture log;
    foundation::testing::AssetLoader loader = Loader();
    foundation::resource::Proxy<PostProcessProfile> const profile = loader.manager.Bind<PostProcessProfile>(kProfileId);
    ASSERT_NE(profile.Get(), nullptr);
    EXPECT_EQ(profile.Get()->settings.bloomIntensity, 0.2f);
    EXPECT_TRUE(profile.Get()->settings.gradingLut.IsBound());
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Render").empty());
    KeyRecorder keys;
    written.Serialize(keys);
    // The recorder writes down every key, so a count of zero shows that the current writer no
    // longer emits the old choice.
    EXPECT_EQ(std::count(keys.entries.begin(), keys.entries.end(), "aaMode:u32"), 0);
}

TEST_P(RenderProfileAssets, AQualityLevelCopiesItsLabelAndValues)
{
    RenderQualitySource written;
    written.settings.label = core::String(u8"Medium");
    written.settings.msaaSamples = 2;
    written.settings.antialiasing = AaMode::FXAA;
    written.settings.bloom = QualityTier::Low;
    written.settings.environmentResolution = ResolutionTier::Medium;
    Author(kProfileId, "Medium", written);
    foundation::testing::AssetLoader loader = Loader();
    foundation::resource::Proxy<RenderQualityLevel> const level = loader.manager.Bind<RenderQualityLevel>(kProfileId);
    ASSERT_NE(level.Get(), nullptr);
    RenderQualitySettings const& settings = level.Get()->settings;
    EXPECT_EQ(settings.label, core::String(u8"Medium"));
    EXPECT_EQ(settings.msaaSamples, 2u);
    EXPECT_EQ(settings.antialiasing, AaMode::FXAA);
    // `shadows` is not set above, so this is the default value after a trip through the file. The
    // other values differ from one another in kind, which would show a mix-up between fields.
    EXPECT_EQ(settings.shadows, QualityTier::High);
    EXPECT_EQ(settings.bloom, QualityTier::Low);
    EXPECT_EQ(settings.environmentResolution, ResolutionTier::Medium);
}

TEST_P(RenderProfileAssets, AFactoryYieldsNothingForARecordOfAnotherKind)
{
    EnvironmentProfileSource environment;
    Author(kProfileId, "Sunset", environment);
    foundation::testing::AssetLoader loader = Loader();
    // The record is fetched without binding it, so the factories can be handed one whose type does
    // not match theirs.
    foundation::content::Instance* instance = loader.database->GetInstance(kProfileId);
    ASSERT_NE(instance, nullptr);
    // The factories are built directly instead of through the manager, which would pick one by
    // type. That leaves the refusal to the check inside each Create.
    PostProcessProfileFactory post(core::DefaultAllocator());
    RenderQualityFactory quality(core::DefaultAllocator());
    EnvironmentProfileFactory own(core::DefaultAllocator());
    EXPECT_FALSE(post.Create(loader.manager, *instance));
    EXPECT_FALSE(quality.Create(loader.manager, *instance));
    // The control: the same instance does produce an asset in the matching factory, so the two
    // refusals come from the kind of record and not from a damaged one.
    EXPECT_TRUE(own.Create(loader.manager, *instance));
    EXPECT_FALSE(post.ReadsAuthoredRecord());
    EXPECT_FALSE(post.SupportsAsync());
}

// Runs each TEST_P of the fixture twice, once with records authored as XML and once as binary.
INSTANTIATE_TEST_SUITE_P(BothForms, RenderProfileAssets, ::testing::Values(Form::Xml, Form::Binary),
                         foundation::testing::FormName);

TEST(RenderProfileModule, ThreeFactoriesInTheirOrderAndEveryTypeRegistered)
{
    EXPECT_EQ(foundation::testing::Text(kRenderProfileResourceModule.name), "render.profiles");
    core::Span<foundation::resource::ResourceFactoryDesc const> const factories =
        kRenderProfileResourceModule.Factories();
    // Fatal, because the loop below indexes the three descriptors without a further check.
    ASSERT_EQ(factories.Size(), 3u);
    // The two arrays run parallel to the module's factory list, so index i names one product, its
    // source and its descriptor. Reordering the module's factories means reordering both.
    core::TypeInfo const* const products[] = {&EnvironmentProfile::StaticType(), &PostProcessProfile::StaticType(),
                                              &RenderQualityLevel::StaticType()};
    core::TypeInfo const* const sources[] = {&EnvironmentProfileSource::StaticType(),
                                             &PostProcessProfileSource::StaticType(),
                                             &RenderQualitySource::StaticType()};
    foundation::resource::ResourceServiceTable services;
    for (core::usize i = 0; i < 3; ++i)
    {
        // Types are compared by address, since each has a single record. The descriptor and the
        // factory it makes state their types separately, and both have to agree with the same
        // entry.
        EXPECT_EQ(factories[i].productType(), products[i]);
        EXPECT_EQ(factories[i].sourceType(), sources[i]);
        core::UniquePtr<foundation::resource::IResourceFactory> made =
            factories[i].create(core::DefaultAllocator(), services);
        ASSERT_TRUE(made);
        EXPECT_EQ(&made->ProductType(), products[i]);
        EXPECT_EQ(&made->CookedType(), sources[i]);
    }

    // This test does not use the fixture, so it registers the types itself before it looks them up
    // in the global registries.
    kRenderProfileResourceModule.RegisterTypes();
    struct Case
    {
        core::TypeInfo const* type;
        char const* name;
        core::u32 version;
        char const* base;
    };
    // Sources derive from ISerializable and are stored; products derive from Object and exist only
    // once loaded. The post-process source alone is at version 1, since its version 0 still
    // carried the anti-aliasing choice.
    Case const cases[] = {
        {&EnvironmentProfileSource::StaticType(), "EnvironmentProfileSource", 0, "ISerializable"},
        {&PostProcessProfileSource::StaticType(), "PostProcessProfileSource", 1, "ISerializable"},
        {&RenderQualitySource::StaticType(), "RenderQualitySource", 0, "ISerializable"},
        {&EnvironmentProfile::StaticType(), "EnvironmentProfile", 0, "Object"},
        {&PostProcessProfile::StaticType(), "PostProcessProfile", 0, "Object"},
        {&RenderQualityLevel::StaticType(), "RenderQualityLevel", 0, "Object"},
    };
    for (Case const& item : cases)
    {
        EXPECT_STREQ(item.type->name, item.name);
        EXPECT_STREQ(item.type->typeNamespace, "rtti::engine::render");
        EXPECT_EQ(item.type->dataVersion, item.version) << item.name;
        // Fatal, because the next line reads the base's name through this pointer.
        ASSERT_NE(item.type->base, nullptr);
        EXPECT_STREQ(item.type->base->name, item.base);
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(item.type->id), item.type) << item.name;
    }
    // Without this flag the stored version 0 records, which differ from the current version 1,
    // would not be announced as readable.
    EXPECT_TRUE(PostProcessProfileSource::StaticType().readsOlderVersions);
    // The object is made from the type id alone, as a reader of stored records has to do. The id
    // fixes the concrete type, so the static_cast below is valid, and 300 is the default reach of
    // an untouched source.
    core::RefPtr<core::ISerializable> made =
        core::GlobalSerializableRegistry().Create(EnvironmentProfileSource::StaticType().id);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<EnvironmentProfileSource const*>(made.Get())->settings.shadowDistance, 300.0f);
}

} // namespace
} // namespace engine::render::testing
