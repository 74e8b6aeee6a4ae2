#pragma once
// Every scene's environment: its sky, flat ambient fill, image-based lighting
// strengths, sun and the reach of the sun's shadows, held by the scene system
// whose settings record is "environment". A scene uses its own values or a
// shared Environment Profile asset; the system also keeps the scene's
// environment clock.
#include "Engine/Render/SettingsSource.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Render/Lighting/SkyMode.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace foundation::script
{
class Scene;
}

namespace engine::render
{

namespace core = foundation::core;
using foundation::render::SkyMode;

class EnvironmentProfile;

struct EnvironmentSettings
{
    EnvironmentSettings();
    ~EnvironmentSettings();
    // Every value copied; both references shared (GUID, handle and direct
    // object).
    EnvironmentSettings(EnvironmentSettings const& other);
    EnvironmentSettings& operator=(EnvironmentSettings const& other);

    // sRGB.
    core::Color ambientColor{0.349f, 0.381f, 0.437f, 1.0f};
    // Added on top of the image-based ambient; 0 is image-based only.
    float ambientIntensity = 0.3f;
    SkyMode skyMode = SkyMode::Procedural;
    // Scales the sky and the image-based lighting.
    float skyIntensity = 1.0f;
    // Dims only the visible sky backdrop.
    float skyBackgroundIntensity = 0.5f;
    // Yaw in radians, textured modes.
    float skyRotation = 0.0f;
    // Equirectangular HDR or cube texture of the textured modes.
    foundation::resource::Ref<foundation::texture::Texture> skyTexture;
    core::Color skyHorizon{0.748f, 0.798f, 0.854f, 1.0f};
    // Also the flat colour of the Color mode.
    core::Color skyZenith{0.485f, 0.634f, 0.786f, 1.0f};
    core::Color skyGround{0.547f, 0.547f, 0.547f, 1.0f};
    float sunIntensity = 1.0f;
    // Degrees.
    float sunAngularSize = 0.5f;
    // 2 clear to 10 hazy, the analytic sky.
    float turbidity = 3.0f;
    float iblDiffuseIntensity = 1.0f;
    float iblSpecularIntensity = 1.0f;
    // Metres from the camera.
    float shadowDistance = 300.0f;
    // 0 evenly over the reach, 1 most of it near the camera.
    float shadowCascadeSplit = 0.5f;
    float shadowFadeDistance = 40.0f;
    SettingsSource source = SettingsSource::Scene;
    foundation::resource::Ref<EnvironmentProfile> profile;
};

// The values, without "source" and "profile": "skyTexture", "ambientColor",
// "ambientIntensity", "skyMode" (u32), "skyIntensity",
// "skyBackgroundIntensity", "skyRotation", "skyHorizon", "skyZenith",
// "skyGround", "sunIntensity", "sunAngularSize", "turbidity",
// "iblDiffuseIntensity", "iblSpecularIntensity", then with the shadow reach
// "shadowDistance", "shadowCascadeSplit", "shadowFadeDistance".
void SerializeEnvironmentValues(core::ISerializer& serializer, EnvironmentSettings& settings, bool withShadowReach);

class EnvironmentSystem final : public foundation::scene::SceneSystem
{
public:
    EnvironmentSystem();

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    // Phase 2 only; the clock stands still while the scene's simulation is off.
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    core::TypeInfo const* SettingsType() const override;
    void* SettingsInstance() override { return &m_settings; }
    core::BasicStringView<char8_t> SettingsId() const override { return u8"environment"; }
    // Versions 4 to 6: 4 holds neither the shadow reach nor "source" and
    // "profile", 5 the reach only.
    void SerializeSettings(core::ISerializer& serializer) override;
    core::TypeInfo const* SettingsProfileType() const override;
    void* EffectiveSettingsInstance() override { return &Effective(); }
    // The zero GUID unless the source is the profile and it is available.
    core::Guid SettingsProfile() override;
    // The zero GUID switches back to the scene's own values.
    void UseSettingsProfile(core::Guid const& profile) override;
    // The scene takes the profile's values and still names the profile.
    void CopySettingsProfileIntoScene() override;
    // The own sky texture, the profile, then the available profile's sky texture.
    void ResolveResources(foundation::resource::ResourceManager& manager) override;

    EnvironmentSettings& Environment() noexcept { return m_settings; }
    EnvironmentSettings const& Environment() const noexcept { return m_settings; }
    // The profile's record when the source is the profile and it has
    // loaded, else the scene's own.
    EnvironmentSettings& Effective();
    EnvironmentSettings const& Effective() const;
    float TimeSeconds() const noexcept { return m_time; }
    float PrevTimeSeconds() const noexcept { return m_previousTime; }

private:
    foundation::scene::Scene* m_scene = nullptr;
    float m_time = 0.0f;
    float m_previousTime = 0.0f;
    EnvironmentSettings m_settings;
};

// A member reference to the effective environment of the script scene's
// scene, resolved anew at every access; empty for a scene that is gone.
core::Variant EnvironmentSettingsOf(foundation::script::Scene const& scene);

namespace settingsref
{

// The effective record of the anchored scene's environment system; null
// once the scene is gone or without the system.
void const* ResolveEnvironmentSettings(core::Variant const& reference);

} // namespace settingsref

// "EnvironmentSettings", data version 6, versions 4 to 6 read; once per process.
void RttiRegisterEnum_SkyMode();
void RttiRegisterValue_EnvironmentSettings();

} // namespace engine::render
