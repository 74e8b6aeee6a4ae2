/*
 * Moves post-processing settings between saved data, reflection and the scene system that holds
 * them. One function lists the value fields for both reading and writing, and the system adds the
 * choice of source and profile around it according to the data version. Callers that want the
 * values in force go through Effective, while resource binding covers the scene's own record as
 * well as an available profile. A script reference stores no settings pointer but finds the system
 * again through the scene's life object whenever it is resolved.
 */
#include "Engine/Render/PostProcessSettings.h"

#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Engine/Render/SettingsProfileRules.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::render
{

// These four are defaulted here because the header only forward-declares PostProcessProfile; in
// this file the type is complete where the profile reference is built, copied and destroyed.
PostProcessSettings::PostProcessSettings() = default;
PostProcessSettings::~PostProcessSettings() = default;
PostProcessSettings::PostProcessSettings(PostProcessSettings const& other) = default;
PostProcessSettings& PostProcessSettings::operator=(PostProcessSettings const& other) = default;

namespace
{

// Older data chose the anti-aliasing here; it belongs to the quality level
// now, so the choice is read past and only reported.
void LegacyAntialiasing(core::ISerializer& serializer)
{
    // Starts at 0, so a read that leaves it untouched reports nothing.
    core::u32 mode = 0;
    detail::ScalarField(serializer, "aaMode", mode);
    // Silent when writing, when the old choice was 0, and when the payload has failed, since the
    // number read then means nothing.
    if (serializer.Mode() != core::SerializeMode::Read || mode == 0 || !serializer.IsPayloadOk())
        return;
    // A stored 2 is reported as TAA and any other non-zero value as FXAA.
    core::Logf(core::LogLevel::Warning, u8"Render",
               u8"post settings saved with antialiasing {}: antialiasing is the quality level's now (a Render "
               u8"Quality's `antialiasing`); set it there",
               mode == 2 ? core::StringView(u8"TAA") : core::StringView(u8"FXAA"));
}

} // namespace

void SerializePostValues(core::ISerializer& serializer, PostProcessSettings& settings, bool legacyAntialiasing)
{
    // The same calls serve reading and writing, so adding, dropping or moving a field here changes
    // both directions at once and calls for a look at the version handling in SerializeSettings.
    detail::ScalarField(serializer, "exposureEV", settings.exposureEV);
    // Enums are stored as their u32 numbers, so renumbering an enumerator would change the meaning
    // of data already saved.
    detail::EnumField<core::u32>(serializer, "tonemapOperator", settings.tonemapOperator);
    detail::ScalarField(serializer, "bloomEnabled", settings.bloomEnabled);
    detail::ScalarField(serializer, "bloomThreshold", settings.bloomThreshold);
    detail::ScalarField(serializer, "bloomKnee", settings.bloomKnee);
    detail::ScalarField(serializer, "bloomIntensity", settings.bloomIntensity);
    detail::EnumField<core::u32>(serializer, "aoMode", settings.aoMode);
    detail::ScalarField(serializer, "aoStrength", settings.aoStrength);
    detail::ScalarField(serializer, "aoRadius", settings.aoRadius);
    detail::ScalarField(serializer, "aoIntensity", settings.aoIntensity);
    detail::ScalarField(serializer, "ssrEnabled", settings.ssrEnabled);
    detail::ScalarField(serializer, "ssrIntensity", settings.ssrIntensity);
    // The old key is consumed at the place it was written, although its value is dropped, which
    // keeps a reader that goes by position in step with the fields after it.
    if (legacyAntialiasing)
        LegacyAntialiasing(serializer);
    detail::ScalarField(serializer, "taaBlendFactor", settings.taaBlendFactor);
    detail::ScalarField(serializer, "taaVarianceGamma", settings.taaVarianceGamma);
    detail::ScalarField(serializer, "fxaaSubpixel", settings.fxaaSubpixel);
    detail::ScalarField(serializer, "autoExposure", settings.autoExposure);
    detail::ScalarField(serializer, "autoExposureKey", settings.autoExposureKey);
    detail::ScalarField(serializer, "autoExposureSpeed", settings.autoExposureSpeed);
    detail::ScalarField(serializer, "autoExposureMinEV", settings.autoExposureMinEV);
    detail::ScalarField(serializer, "autoExposureMaxEV", settings.autoExposureMaxEV);
    // Only the reference is handled here; binding it to the resource manager is left to
    // ResolveResources.
    detail::RefField(serializer, "gradingLut", settings.gradingLut);
    detail::ScalarField(serializer, "gradingIntensity", settings.gradingIntensity);
    detail::ScalarField(serializer, "ssgiEnabled", settings.ssgiEnabled);
    detail::ScalarField(serializer, "ssgiIntensity", settings.ssgiIntensity);
}

PostProcessSystem::PostProcessSystem()
{
    // Registering in the constructor puts the reflected record in place before this system can
    // hand out its type through SettingsType.
    RttiRegisterValue_PostProcessSettings();
}

core::TypeInfo const* PostProcessSystem::SettingsType() const
{
    return &core::TypeOf<PostProcessSettings>();
}

void PostProcessSystem::SerializeSettings(core::ISerializer& serializer)
{
    if (serializer.Mode() == core::SerializeMode::Write)
    {
        // Writing uses the current layout only: no old key, then on to the source and profile
        // below.
        SerializePostValues(serializer, m_settings, false);
    }
    else
    {
        // A refused version holds fields of another layout.
        if (!serializer.IsPayloadOk())
            return;
        core::u32 const version = serializer.Version();
        // Version 3 reads the values with the old key and stops, version 4 reads the old key and
        // then source and profile, and version 5 reads no old key but both references to the
        // source.
        SerializePostValues(serializer, m_settings, version == 3 || version == 4);
        // Version 3 data ends with the values, so source and profile keep what the record already
        // held; in a newly built system that is the scene's own values and no profile.
        if (version == 3)
            return;
    }
    detail::EnumField<core::u32>(serializer, "source", m_settings.source);
    detail::RefField(serializer, "profile", m_settings.profile);
}

core::TypeInfo const* PostProcessSystem::SettingsProfileType() const
{
    return &PostProcessProfile::StaticType();
}

PostProcessSettings& PostProcessSystem::Effective()
{
    // Both overloads hand the same record to the same helper, so const and non-const callers agree
    // on which settings are in force. Post, by contrast, gives the scene's own record whatever the
    // source is.
    return detail::EffectiveOf<PostProcessProfile>(m_settings);
}

PostProcessSettings const& PostProcessSystem::Effective() const
{
    return detail::EffectiveOf<PostProcessProfile>(m_settings);
}

core::Guid PostProcessSystem::SettingsProfile()
{
    return detail::ProfileInUse<PostProcessProfile>(m_settings);
}

void PostProcessSystem::UseSettingsProfile(core::Guid const& profile)
{
    detail::UseProfile(m_settings, profile);
}

void PostProcessSystem::CopySettingsProfileIntoScene()
{
    detail::CopyProfileIntoScene<PostProcessProfile>(m_settings);
}

void PostProcessSystem::ResolveResources(foundation::resource::ResourceManager& manager)
{
    // Bound whatever the source is, so the scene's own table does not depend on whether a profile
    // is in use.
    m_settings.gradingLut.Bind(manager);
    m_settings.profile.Bind(manager);
    // This comes after the profile reference is bound, because the profile's table can only be
    // reached through the profile. With none available there is nothing more to bind. The table is
    // bound through the profile pointer, in the profile's settings rather than in the scene's
    // record.
    if (PostProcessProfile* profile = detail::AvailableProfile<PostProcessProfile>(m_settings))
        profile->settings.gradingLut.Bind(manager);
}

namespace settingsref
{

void const* ResolvePostProcessSettings(core::Variant const& reference)
{
    // The cast relies on PostProcessSettingsOf having retained a SceneLife as the anchor; a
    // reference with another kind of anchor must not reach this function. A missing anchor, scene
    // or system each leads to null.
    auto const* life = static_cast<foundation::scene::SceneLife const*>(reference.ResolveAnchor());
    foundation::scene::Scene* scene = life != nullptr ? life->Get() : nullptr;
    PostProcessSystem* system = scene != nullptr ? scene->GetSystem<PostProcessSystem>() : nullptr;
    // Looked up afresh on each call, so a reference made earlier follows a later switch between
    // scene values and profile. For the same reason the returned pointer should not be kept across
    // such a switch.
    return system != nullptr ? &system->Effective() : nullptr;
}

} // namespace settingsref

core::Variant PostProcessSettingsOf(foundation::script::Scene const& scene)
{
    // A script scene whose scene is gone gives an empty variant, so callers need to check the
    // result before using it.
    foundation::scene::Scene* target = scene.SceneRef().Get();
    if (target == nullptr)
        return {};
    // The type named here has to be the one the resolver's untyped pointer leads to, as nothing
    // else ties the two together.
    core::Variant reference = core::Variant::Resolving(&core::TypeOf<PostProcessSettings>(),
                                                       &settingsref::ResolvePostProcessSettings, nullptr, 0);
    // The resolver finds the scene through this anchor alone, so it is set before the reference
    // leaves the function. It is the life object and not the scene, which lets the resolver ask
    // whether a scene is still there.
    reference.RetainAnchor(target->Life().Get());
    return reference;
}

void RttiRegisterEnum_TonemapOperator()
{
    static bool const once = []
    {
        // The numbers are written out by hand and have to match the enumerators, since the same
        // numbers are saved with the settings.
        core::EnumBuilder<TonemapOperator>("TonemapOperator", detail::kReflectionNamespace)
            .Value("Clamp", 0)
            .Value("AgX", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_AoMode()
{
    static bool const once = []
    {
        // The visibility conditions "aoMode=1,2" in the settings record refer to these numbers, so
        // the occlusion details show for GTAO and SSAO and not for Off. Renumbering a mode means
        // changing those conditions too.
        core::EnumBuilder<AoMode>("AoMode", detail::kReflectionNamespace)
            .Value("Off", 0)
            .Value("GTAO", 1)
            .Value("SSAO", 2)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_PostProcessSettings()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using detail::Range;
        using S = PostProcessSettings;
        core::RegisterCoreTypes();
        // The enum types come before the record, whose source, tonemap and occlusion properties
        // use them.
        RttiRegisterEnum_SettingsSource();
        RttiRegisterEnum_TonemapOperator();
        RttiRegisterEnum_AoMode();
        core::TypeBuilder<S> builder("PostProcessSettings", detail::kReflectionNamespace);
        // These versions go together with the branches in SerializeSettings: it knows the layouts
        // 3, 4 and 5, so raising the current version or lowering the minimum needs a matching
        // branch there.
        builder.dataVersion = 5;
        builder.minDataVersion = 3;
        builder.readsOlderVersions = true;
        builder.Attribute("displayName", AttributeText("Post Processing"))
            .Attribute("category", AttributeText("Rendering"));
        // Attributes belong to the property named just before them, so a new property goes after
        // the whole group of its predecessor. The two marked "sceneOnly" are the same two that
        // SerializePostValues leaves out. The range of the lowest automatic exposure ends at 0,
        // where that of the highest begins, so values within both ranges cannot cross.
        builder.Property<&S::source>("source")
            .PropAttribute("sceneOnly", true)
            .PropAttribute("description", AttributeText("Where the values come from: this scene's own, or a shared "
                                                        "Post Process Profile asset"))
            .Property<&S::profile>("profile")
            .PropAttribute("sceneOnly", true)
            .PropAttribute("visibleWhen", AttributeText("source=1"))
            .PropAttribute("description", AttributeText("The shared Post Process Profile whose values this scene uses"))
            .Property<&S::exposureEV>("exposureEV")
            .PropAttribute("range", Range(-8.0f, 8.0f, 0.05f))
            .PropAttribute("displayName", AttributeText("Exposure (EV)"))
            .PropAttribute("description", AttributeText("Exposure in stops; the tonemap applies 2^EV (0 = neutral)"))
            .Property<&S::tonemapOperator>("tonemapOperator")
            .PropAttribute("displayName", AttributeText("Tonemap"))
            .Property<&S::bloomEnabled>("bloomEnabled")
            .PropAttribute("displayName", AttributeText("Bloom"))
            .Property<&S::bloomThreshold>("bloomThreshold")
            .PropAttribute("range", Range(0.0f, 4.0f, 0.01f))
            .Property<&S::bloomKnee>("bloomKnee")
            .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
            .Property<&S::bloomIntensity>("bloomIntensity")
            .PropAttribute("range", Range(0.0f, 1.0f, 0.005f))
            .Property<&S::autoExposure>("autoExposure")
            .PropAttribute("displayName", AttributeText("Auto Exposure"))
            .PropAttribute("description", AttributeText("Exposure follows the scene's average luminance"))
            .Property<&S::autoExposureKey>("autoExposureKey")
            .PropAttribute("range", Range(0.02f, 1.0f, 0.01f))
            .PropAttribute("displayName", AttributeText("Auto Exposure Key"))
            .Property<&S::autoExposureSpeed>("autoExposureSpeed")
            .PropAttribute("range", Range(0.1f, 10.0f, 0.1f))
            .PropAttribute("displayName", AttributeText("Adaptation Speed"))
            .Property<&S::autoExposureMinEV>("autoExposureMinEV")
            .PropAttribute("range", Range(-8.0f, 0.0f, 0.25f))
            .PropAttribute("displayName", AttributeText("Auto Exposure Min (EV)"))
            .Property<&S::autoExposureMaxEV>("autoExposureMaxEV")
            .PropAttribute("range", Range(0.0f, 8.0f, 0.25f))
            .PropAttribute("displayName", AttributeText("Auto Exposure Max (EV)"))
            .Property<&S::gradingLut>("gradingLut")
            .PropAttribute("displayName", AttributeText("Grading LUT"))
            .PropAttribute("description",
                           AttributeText("Neutral strip LUT (256x16, Color Space = Linear), graded in an image editor"))
            .Property<&S::gradingIntensity>("gradingIntensity")
            .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
            .PropAttribute("displayName", AttributeText("Grading Intensity"))
            .Property<&S::aoMode>("aoMode")
            .PropAttribute("displayName", AttributeText("Ambient Occlusion"))
            .Property<&S::aoStrength>("aoStrength")
            .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
            .PropAttribute("visibleWhen", AttributeText("aoMode=1,2"))
            .PropAttribute("description", AttributeText("Master AO mix (0 = none, 1 = full)"))
            .Property<&S::aoRadius>("aoRadius")
            .PropAttribute("range", Range(0.05f, 4.0f, 0.05f))
            .PropAttribute("visibleWhen", AttributeText("aoMode=1,2"))
            .Property<&S::aoIntensity>("aoIntensity")
            .PropAttribute("range", Range(0.0f, 4.0f, 0.05f))
            .PropAttribute("visibleWhen", AttributeText("aoMode=1,2"))
            .Property<&S::ssrEnabled>("ssrEnabled")
            .PropAttribute("displayName", AttributeText("Screen-Space Reflections"))
            .Property<&S::ssrIntensity>("ssrIntensity")
            .PropAttribute("range", Range(0.0f, 2.0f, 0.02f))
            .Property<&S::ssgiEnabled>("ssgiEnabled")
            .PropAttribute("displayName", AttributeText("Screen-Space GI"))
            .PropAttribute("description", AttributeText("One temporal diffuse bounce gathered from the visible scene"))
            .Property<&S::ssgiIntensity>("ssgiIntensity")
            .PropAttribute("range", Range(0.0f, 3.0f, 0.02f))
            .PropAttribute("visibleWhen", AttributeText("ssgiEnabled"))
            .Property<&S::taaBlendFactor>("taaBlendFactor")
            .PropAttribute("range", Range(0.5f, 0.99f, 0.005f))
            .PropAttribute("displayName", AttributeText("TAA Blend"))
            .PropAttribute("description", AttributeText("TAA history weight (higher = steadier, more ghosting), "
                                                        "where the quality level runs TAA"))
            .Property<&S::taaVarianceGamma>("taaVarianceGamma")
            .PropAttribute("range", Range(0.5f, 3.0f, 0.05f))
            .PropAttribute("displayName", AttributeText("TAA Variance Gamma"))
            .Property<&S::fxaaSubpixel>("fxaaSubpixel")
            .PropAttribute("range", Range(0.0f, 1.0f, 0.05f))
            .PropAttribute("displayName", AttributeText("FXAA Subpixel"));
        // Kept static so that the type information passed on in the next step stays alive for the
        // rest of the process.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<S>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
