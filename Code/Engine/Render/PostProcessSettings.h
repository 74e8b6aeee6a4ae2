#pragma once
// Every scene's post-processing values (exposure and tone mapping, bloom,
// automatic exposure, grading, ambient occlusion, screen-space reflections
// and global illumination, and the tuning of the anti-aliasing the quality
// level chooses), held by the scene system whose settings record is
// "postprocess"; its own values or a shared Post Process Profile asset.
#include "Engine/Render/SettingsSource.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace foundation::script
{
class Scene;
}

namespace engine::render
{

namespace core = foundation::core;
using foundation::render::AoMode;

enum class TonemapOperator : core::u32
{
    Clamp = 0,
    AgX = 1,
};

class PostProcessProfile;

struct PostProcessSettings
{
    PostProcessSettings();
    ~PostProcessSettings();
    // Every value copied; both references shared.
    PostProcessSettings(PostProcessSettings const& other);
    PostProcessSettings& operator=(PostProcessSettings const& other);

    // Stops; the tone map applies 2^EV.
    float exposureEV = 0.0f;
    TonemapOperator tonemapOperator = TonemapOperator::AgX;
    bool bloomEnabled = true;
    float bloomThreshold = 1.0f;
    float bloomKnee = 0.6f;
    float bloomIntensity = 0.05f;
    AoMode aoMode = AoMode::Off;
    // Master mix: 0 none, 1 full.
    float aoStrength = 0.6f;
    float aoRadius = 0.5f;
    float aoIntensity = 1.0f;
    bool ssrEnabled = false;
    float ssrIntensity = 1.0f;
    // One temporal diffuse bounce.
    bool ssgiEnabled = false;
    float ssgiIntensity = 1.0f;
    // Exposure follows the scene's average luminance.
    bool autoExposure = false;
    float autoExposureKey = 0.18f;
    float autoExposureSpeed = 2.0f;
    float autoExposureMinEV = -4.0f;
    float autoExposureMaxEV = 4.0f;
    // A neutral strip of 256 x 16 texels, linear.
    foundation::resource::Ref<foundation::texture::Texture> gradingLut;
    float gradingIntensity = 1.0f;
    // History weight: higher is steadier, with more ghosting.
    float taaBlendFactor = 0.97f;
    float taaVarianceGamma = 1.25f;
    float fxaaSubpixel = 0.75f;
    SettingsSource source = SettingsSource::Scene;
    foundation::resource::Ref<PostProcessProfile> profile;
};

// The values, without "source" and "profile"; with `legacyAntialiasing` the
// old "aaMode" key after "ssrIntensity", which never reaches the record: a
// non-zero value read logs that anti-aliasing belongs to the quality level.
void SerializePostValues(core::ISerializer& serializer, PostProcessSettings& settings, bool legacyAntialiasing);

class PostProcessSystem final : public foundation::scene::SceneSystem
{
public:
    PostProcessSystem();

    core::TypeInfo const* SettingsType() const override;
    void* SettingsInstance() override { return &m_settings; }
    core::BasicStringView<char8_t> SettingsId() const override { return u8"postprocess"; }
    // Versions 3 to 5: 3 and 4 hold "aaMode", 3 no "source" and "profile".
    void SerializeSettings(core::ISerializer& serializer) override;
    core::TypeInfo const* SettingsProfileType() const override;
    void* EffectiveSettingsInstance() override { return &Effective(); }
    core::Guid SettingsProfile() override;
    void UseSettingsProfile(core::Guid const& profile) override;
    void CopySettingsProfileIntoScene() override;
    // The own grading table, the profile, then the available profile's table.
    void ResolveResources(foundation::resource::ResourceManager& manager) override;

    PostProcessSettings& Post() noexcept { return m_settings; }
    PostProcessSettings const& Post() const noexcept { return m_settings; }
    PostProcessSettings& Effective();
    PostProcessSettings const& Effective() const;

private:
    PostProcessSettings m_settings;
};

// A member reference to the effective post-processing of the script scene's
// scene; empty for a scene that is gone.
core::Variant PostProcessSettingsOf(foundation::script::Scene const& scene);

namespace settingsref
{

void const* ResolvePostProcessSettings(core::Variant const& reference);

} // namespace settingsref

// Once per process each.
void RttiRegisterEnum_TonemapOperator();
void RttiRegisterEnum_AoMode();
// "PostProcessSettings", data version 5, versions 3 to 5 read.
void RttiRegisterValue_PostProcessSettings();

} // namespace engine::render
