/*
 * Implements the environment record of a scene and the system that holds it: versioned storage,
 * the choice between own and profile values, the environment clock and the reflection data. Stored
 * values are read into the system's own record, ResolveResources then binds the textures and the
 * profile, and readers go through Effective(), which picks one of the two records. Scripts receive
 * a reference that repeats this lookup at each access instead of a pointer to a record.
 * SerializeEnvironmentValues handles just the plain values, so the system adds the source and the
 * profile itself.
 */
#include "Engine/Render/EnvironmentSettings.h"

#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Engine/Render/SettingsProfileRules.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::render
{

// The header only forward-declares EnvironmentProfile, so the members that create, copy and
// destroy the reference to it are generated here, where the full type is known.
EnvironmentSettings::EnvironmentSettings() = default;
EnvironmentSettings::~EnvironmentSettings() = default;
EnvironmentSettings::EnvironmentSettings(EnvironmentSettings const& other) = default;
EnvironmentSettings& EnvironmentSettings::operator=(EnvironmentSettings const& other) = default;

// One function serves both directions, so reading and writing share the same names and order.
// Fields that are skipped keep the values they already have.
void SerializeEnvironmentValues(core::ISerializer& serializer, EnvironmentSettings& settings, bool withShadowReach)
{
    detail::RefField(serializer, "skyTexture", settings.skyTexture);
    detail::ObjectField(serializer, "ambientColor", settings.ambientColor);
    detail::ScalarField(serializer, "ambientIntensity", settings.ambientIntensity);
    // Stored as a 32-bit number whatever the enum's underlying type is, which makes the numeric
    // values of SkyMode part of the stored format.
    detail::EnumField<core::u32>(serializer, "skyMode", settings.skyMode);
    detail::ScalarField(serializer, "skyIntensity", settings.skyIntensity);
    detail::ScalarField(serializer, "skyBackgroundIntensity", settings.skyBackgroundIntensity);
    detail::ScalarField(serializer, "skyRotation", settings.skyRotation);
    detail::ObjectField(serializer, "skyHorizon", settings.skyHorizon);
    detail::ObjectField(serializer, "skyZenith", settings.skyZenith);
    detail::ObjectField(serializer, "skyGround", settings.skyGround);
    detail::ScalarField(serializer, "sunIntensity", settings.sunIntensity);
    detail::ScalarField(serializer, "sunAngularSize", settings.sunAngularSize);
    detail::ScalarField(serializer, "turbidity", settings.turbidity);
    detail::ScalarField(serializer, "iblDiffuseIntensity", settings.iblDiffuseIntensity);
    detail::ScalarField(serializer, "iblSpecularIntensity", settings.iblSpecularIntensity);
    // The three shadow fields come last so that data from before they existed can stop here.
    if (!withShadowReach)
        return;
    detail::ScalarField(serializer, "shadowDistance", settings.shadowDistance);
    detail::ScalarField(serializer, "shadowCascadeSplit", settings.shadowCascadeSplit);
    detail::ScalarField(serializer, "shadowFadeDistance", settings.shadowFadeDistance);
}

EnvironmentSystem::EnvironmentSystem()
{
    // Registering from the constructor means the type is described before this system hands out
    // its settings; further systems find the work done.
    RttiRegisterValue_EnvironmentSettings();
}

void EnvironmentSystem::OnUpdate(foundation::scene::ScenePhase phase, float dt)
{
    // OnUpdate receives the phase as an argument, and adding dt in more than one phase would make
    // the clock run too fast.
    if (static_cast<core::u8>(phase) != 2)
        return;
    // Both times stay as they are while simulation is off, so their difference remains the last
    // step and does not become 0. A system that was not given a scene keeps counting.
    if (m_scene != nullptr && !m_scene->SimulationEnabled())
        return;
    // The old time must be saved before the step is added. With m_time at 2.0 and dt at 0.5, the
    // previous time becomes 2.0 and the current one 2.5; in the other order both would be 2.5.
    m_previousTime = m_time;
    m_time += dt;
}

core::TypeInfo const* EnvironmentSystem::SettingsType() const
{
    return &core::TypeOf<EnvironmentSettings>();
}

void EnvironmentSystem::SerializeSettings(core::ISerializer& serializer)
{
    if (serializer.Mode() == core::SerializeMode::Write)
    {
        // Writing uses the newest layout in full: the values, the shadow reach, then the source
        // and profile below.
        SerializeEnvironmentValues(serializer, m_settings, true);
    }
    else
    {
        // A refused version holds fields of another layout.
        if (!serializer.IsPayloadOk())
            return;
        // Version 4 reads the values without the shadow reach, version 5 adds the reach, and
        // version 6 goes on to the source and profile. A new stored field needs its own version
        // test here, together with a raised dataVersion in the registration below.
        core::u32 const version = serializer.Version();
        SerializeEnvironmentValues(serializer, m_settings, version >= 5);
        // Older data names no source, so both members keep what they held; in a newly made system
        // that is the scene's own values and no profile.
        if (version <= 5)
            return;
    }
    // Reached by writing and by reading version 6, so the two directions share these lines.
    detail::EnumField<core::u32>(serializer, "source", m_settings.source);
    detail::RefField(serializer, "profile", m_settings.profile);
}

core::TypeInfo const* EnvironmentSystem::SettingsProfileType() const
{
    return &EnvironmentProfile::StaticType();
}

EnvironmentSettings& EnvironmentSystem::Effective()
{
    // The reference can lead into the profile asset's record. Writing through it then changes the
    // profile and leaves m_settings untouched; Environment() is the way to the scene's own values.
    return detail::EffectiveOf<EnvironmentProfile>(m_settings);
}

EnvironmentSettings const& EnvironmentSystem::Effective() const
{
    return detail::EffectiveOf<EnvironmentProfile>(m_settings);
}

core::Guid EnvironmentSystem::SettingsProfile()
{
    return detail::ProfileInUse<EnvironmentProfile>(m_settings);
}

void EnvironmentSystem::UseSettingsProfile(core::Guid const& profile)
{
    detail::UseProfile(m_settings, profile);
}

void EnvironmentSystem::CopySettingsProfileIntoScene()
{
    detail::CopyProfileIntoScene<EnvironmentProfile>(m_settings);
}

void EnvironmentSystem::ResolveResources(foundation::resource::ResourceManager& manager)
{
    // The scene's own sky texture is bound whichever source is chosen, so it is not left unbound
    // when the scene uses its own values.
    m_settings.skyTexture.Bind(manager);
    // Must come before the availability test below, which looks at this reference.
    m_settings.profile.Bind(manager);
    // The profile's sky texture belongs to the profile's record, so binding the scene's own does
    // not cover it. While the profile is unavailable this step is skipped, and its texture waits
    // for a later call.
    if (EnvironmentProfile* profile = detail::AvailableProfile<EnvironmentProfile>(m_settings))
        profile->settings.skyTexture.Bind(manager);
}

namespace settingsref
{

void const* ResolveEnvironmentSettings(core::Variant const& reference)
{
    // The cast relies on EnvironmentSettingsOf having anchored the reference to the scene's
    // SceneLife; a reference with another kind of anchor must not be given this resolver.
    auto const* life = static_cast<foundation::scene::SceneLife const*>(reference.ResolveAnchor());
    // Each step passes null on to the next, so a lost anchor, a scene that is gone and a missing
    // system all end in a null result.
    foundation::scene::Scene* scene = life != nullptr ? life->Get() : nullptr;
    EnvironmentSystem* system = scene != nullptr ? scene->GetSystem<EnvironmentSystem>() : nullptr;
    return system != nullptr ? &system->Effective() : nullptr;
}

} // namespace settingsref

core::Variant EnvironmentSettingsOf(foundation::script::Scene const& scene)
{
    // An empty variant is returned at once for a scene that no longer exists, since there is no
    // life object to anchor to.
    foundation::scene::Scene* target = scene.SceneRef().Get();
    if (target == nullptr)
        return {};
    // The variant carries the resolver function and no record address. When the scene switches
    // between its own values and a profile, the next access therefore finds the other record,
    // where a stored pointer would still lead to the first.
    core::Variant reference = core::Variant::Resolving(&core::TypeOf<EnvironmentSettings>(),
                                                       &settingsref::ResolveEnvironmentSettings, nullptr, 0);
    // The anchor is the scene's life object and not the scene, which lets the resolver ask whether
    // the scene still exists.
    reference.RetainAnchor(target->Life().Get());
    return reference;
}

void RttiRegisterEnum_SkyMode()
{
    static bool const once = []
    {
        // These numbers are also the stored "skyMode" values and the ones the visibleWhen
        // conditions below refer to. Renumbering a mode would change the meaning of saved scenes
        // and show the wrong properties.
        core::EnumBuilder<SkyMode>("SkyMode", detail::kReflectionNamespace)
            .Value("Procedural", 0)
            .Value("Analytic", 1)
            .Value("Color", 2)
            .Value("HDREquirect", 3)
            .Value("Cubemap", 4)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_EnvironmentSettings()
{
    // The static's initialiser runs a single time, and a thread that arrives meanwhile waits until
    // it has finished.
    static bool const once = []
    {
        using detail::AttributeText;
        using detail::Range;
        using S = EnvironmentSettings;
        // The core types and both enums are registered first, as the properties added below are of
        // these types.
        core::RegisterCoreTypes();
        RttiRegisterEnum_SkyMode();
        RttiRegisterEnum_SettingsSource();
        core::TypeBuilder<S> builder("EnvironmentSettings", detail::kReflectionNamespace);
        // The version written is 6 and the oldest accepted is 4. These limits have to agree with
        // the version branches in SerializeSettings.
        builder.dataVersion = 6;
        builder.minDataVersion = 4;
        builder.readsOlderVersions = true;
        builder.Attribute("displayName", AttributeText("Environment")).Attribute("category", AttributeText("Rendering"));
        // The two properties marked sceneOnly are the ones SerializeEnvironmentValues leaves out,
        // as they say where values come from. A visibleWhen text lists the enum numbers for which
        // a property applies: "skyMode=0,2" ties skyZenith to Procedural and Color, and
        // "skyMode=3,4" ties skyTexture and skyRotation to the two textured modes. Ranges are
        // descriptive attributes; nothing in this function limits the fields to them.
        builder.Property<&S::source>("source")
            .PropAttribute("sceneOnly", true)
            .PropAttribute("description", AttributeText("Where the values come from: this scene's own, or a shared "
                                                        "Environment Profile asset"))
            .Property<&S::profile>("profile")
            .PropAttribute("sceneOnly", true)
            .PropAttribute("visibleWhen", AttributeText("source=1"))
            .PropAttribute("description", AttributeText("The shared Environment Profile whose values this scene uses"))
            .Property<&S::ambientColor>("ambientColor")
            .Property<&S::ambientIntensity>("ambientIntensity")
            .PropAttribute("range", Range(0.0f, 2.0f, 0.01f))
            .PropAttribute("description",
                           AttributeText("Flat ambient fill added on top of the image-based ambient (0 = pure IBL)"))
            .Property<&S::skyMode>("skyMode")
            .Property<&S::skyTexture>("skyTexture")
            .PropAttribute("visibleWhen", AttributeText("skyMode=3,4"))
            .PropAttribute("description", AttributeText("HDR (equirect) or cube texture for the textured sky modes"))
            .Property<&S::skyIntensity>("skyIntensity")
            .PropAttribute("range", Range(0.0f, 10.0f, 0.05f))
            .PropAttribute("description", AttributeText("Environment radiance master: scales the sky AND the IBL "
                                                        "lighting"))
            .Property<&S::skyBackgroundIntensity>("skyBackgroundIntensity")
            .PropAttribute("range", Range(0.0f, 4.0f, 0.05f))
            .PropAttribute("displayName", AttributeText("Sky Background Intensity"))
            .PropAttribute("description", AttributeText("Dims only the VISIBLE sky backdrop; leaves the IBL lighting"))
            .Property<&S::skyRotation>("skyRotation")
            .PropAttribute("range", Range(0.0f, 6.2832f, 0.01f))
            .PropAttribute("visibleWhen", AttributeText("skyMode=3,4"))
            .PropAttribute("description", AttributeText("Sky yaw (radians)"))
            .Property<&S::skyHorizon>("skyHorizon")
            .PropAttribute("visibleWhen", AttributeText("skyMode=0"))
            .Property<&S::skyZenith>("skyZenith")
            .PropAttribute("visibleWhen", AttributeText("skyMode=0,2"))
            .PropAttribute("displayName", AttributeText("Sky Zenith / Color"))
            .PropAttribute("description", AttributeText("Zenith color (procedural sky); the flat color in Color mode"))
            .Property<&S::skyGround>("skyGround")
            .PropAttribute("visibleWhen", AttributeText("skyMode=0"))
            .Property<&S::sunIntensity>("sunIntensity")
            .PropAttribute("range", Range(0.0f, 10.0f, 0.05f))
            .PropAttribute("visibleWhen", AttributeText("skyMode=0,1,2"))
            .Property<&S::sunAngularSize>("sunAngularSize")
            .PropAttribute("range", Range(0.05f, 10.0f, 0.05f))
            .PropAttribute("visibleWhen", AttributeText("skyMode=0,1,2"))
            .PropAttribute("description", AttributeText("Sun disc size (degrees)"))
            .Property<&S::turbidity>("turbidity")
            .PropAttribute("range", Range(2.0f, 10.0f, 0.1f))
            .PropAttribute("visibleWhen", AttributeText("skyMode=1"))
            .PropAttribute("description", AttributeText("Preetham haze (2 = clear, 10 = hazy)"))
            .Property<&S::iblDiffuseIntensity>("iblDiffuseIntensity")
            .PropAttribute("displayName", AttributeText("IBL Diffuse Intensity"))
            .PropAttribute("range", Range(0.0f, 2.0f, 0.01f))
            .PropAttribute("description", AttributeText("Sky lighting (diffuse) strength - dims the sky's color cast "
                                                        "on surfaces without changing the visible sky"))
            .Property<&S::iblSpecularIntensity>("iblSpecularIntensity")
            .PropAttribute("displayName", AttributeText("IBL Specular Intensity"))
            .PropAttribute("range", Range(0.0f, 2.0f, 0.01f))
            .PropAttribute("description",
                           AttributeText("Sky reflection strength on surfaces (probes keep their own intensity)"))
            .Property<&S::shadowDistance>("shadowDistance")
            .PropAttribute("range", Range(5.0f, 1000.0f, 1.0f))
            .PropAttribute("description",
                           AttributeText("How far from the camera the sun's shadows reach. Shorter keeps near "
                                         "shadows sharp (a roof's shadow on a wall); longer covers more ground"))
            .Property<&S::shadowCascadeSplit>("shadowCascadeSplit")
            .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
            .PropAttribute("description", AttributeText("How the shadow map is shared out over the reach: 0 = evenly, "
                                                        "1 = most of it near the camera"))
            .Property<&S::shadowFadeDistance>("shadowFadeDistance")
            .PropAttribute("range", Range(0.0f, 200.0f, 1.0f))
            .PropAttribute("description", AttributeText("The width shadows fade out over at the reach"));
        // Static storage keeps the type data alive after the lambda returns, and the record must
        // be built before the next line passes its info on.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<S>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
