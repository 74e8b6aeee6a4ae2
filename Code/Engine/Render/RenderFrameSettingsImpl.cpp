// The render subsystem's frame settings, quality levels and the merge of a
// scene's post-processing with the quality into each view's block.
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Texture/Resource/Texture.h"

#include <cmath>

namespace engine::render
{

namespace
{

// Indexed by QualityTier: Off, Low, Medium, High.
constexpr core::u8 kAoSamples[] = {8, 8, 12, 16};
// In these tables the Off column repeats Low, so index 0 still gives a usable non-zero count.
// Switching the effect off is a separate step in ViewPost.
constexpr core::u8 kAoSlices[] = {2, 2, 2, 3};
constexpr core::u8 kAoSteps[] = {4, 4, 6, 6};
constexpr core::u8 kSsrSteps[] = {32, 32, 64, 96};
constexpr core::u8 kSsgiRays[] = {1, 1, 2, 4};
constexpr core::u8 kBloomLevels[] = {4, 4, 5, 7};

// Keeps a tier outside the four known values from reading past the tables: it counts as High, so a
// value of 7 gives index 3.
core::usize TierIndex(QualityTier tier) noexcept
{
    auto const index = static_cast<core::usize>(tier);
    return index < 4 ? index : 3;
}

} // namespace

// Turns the scene's settings into view settings without looking at quality. ViewPost calls this
// first and then applies the quality level on top.
frender::ViewSettings ResolveScenePost(PostProcessSettings const& settings)
{
    frender::ViewSettings post;
    // Scene exposure is in stops and the view takes a linear factor: 0 EV gives 1, 1 EV gives 2
    // and -1 EV gives 0.5. The auto exposure limits below are converted the same way.
    post.exposure = std::exp2(settings.exposureEV);
    post.tonemapOperator = settings.tonemapOperator == TonemapOperator::AgX;
    post.bloomEnabled = settings.bloomEnabled;
    post.bloomThreshold = settings.bloomThreshold;
    post.bloomKnee = settings.bloomKnee;
    post.bloomIntensity = settings.bloomIntensity;
    post.aoMode = settings.aoMode;
    post.aoStrength = settings.aoStrength;
    post.aoRadius = settings.aoRadius;
    post.aoIntensity = settings.aoIntensity;
    // Antialiasing is not a scene setting here: both flags start off and ViewPost sets them from
    // the quality level. The blend and subpixel values are still carried over for whichever one it
    // turns on.
    post.taaEnabled = false;
    post.taaBlend = settings.taaBlendFactor;
    post.taaVarianceGamma = settings.taaVarianceGamma;
    post.fxaaEnabled = false;
    post.fxaaSubpixel = settings.fxaaSubpixel;
    post.ssrEnabled = settings.ssrEnabled;
    post.ssrIntensity = settings.ssrIntensity;
    post.ssgiEnabled = settings.ssgiEnabled;
    post.ssgiIntensity = settings.ssgiIntensity;
    post.autoExposure = settings.autoExposure;
    post.exposureKey = settings.autoExposureKey;
    post.adaptationSpeed = settings.autoExposureSpeed;
    post.minExposure = std::exp2(settings.autoExposureMinEV);
    post.maxExposure = std::exp2(settings.autoExposureMaxEV);

    // A grading strip is size x size cells of size x size texels side by side.
    foundation::texture::Texture const* lut = settings.gradingLut.Get();
    // A strip 16 texels high has to be 256 wide, and one 32 high 1024 wide. The product is taken
    // in 64 bits so that a large height cannot wrap round to a matching width. A texture that is
    // unset, has no view yet or has another shape leaves the grading fields at their defaults.
    if (lut != nullptr && lut->View() != nullptr && lut->Height() >= 2 &&
        core::u64(lut->Width()) == core::u64(lut->Height()) * lut->Height())
    {
        post.gradingLut = lut->View();
        post.gradingLutUid = lut->Uid();
        post.gradingLutSize = lut->Height();
        post.gradingIntensity = settings.gradingIntensity;
    }
    return post;
}

// Builds one view's settings in two layers. The base is the forced values when m_override is set,
// else the scene's post-process system, else the ViewSettings defaults. Quality comes second
// because its Off tiers must win over either base; for ambient occlusion, reflections, global
// illumination and bloom it can switch an effect off but not on.
frender::ViewSettings RenderSubsystem::ViewPost(Scene& scene, void const* viewKey) const
{
    frender::ViewSettings post;
    if (m_override)
    {
        // The forced exposure is already a linear factor, so it does not go through exp2 as the
        // scene's EV value does.
        post.exposure = m_exposure;
        post.tonemapOperator = true;
        post.bloomEnabled = m_bloomEnabled;
        post.bloomThreshold = m_bloomThreshold;
        post.bloomKnee = m_bloomKnee;
        post.bloomIntensity = m_bloomIntensity;
        post.aoMode = m_aoMode;
        post.aoStrength = m_aoStrength;
        post.aoRadius = m_aoRadius;
        post.aoIntensity = m_aoIntensity;
        post.taaEnabled = m_taaEnabled;
        post.taaBlend = m_taaBlend;
        post.taaVarianceGamma = m_taaGamma;
        post.fxaaEnabled = m_fxaaEnabled;
        post.fxaaSubpixel = m_fxaaSubpixel;
        post.ssrEnabled = m_ssrEnabled;
        post.ssrIntensity = m_ssrParams.intensity;
    }
    else if (auto* system = scene.GetSystem<PostProcessSystem>())
    {
        post = ResolveScenePost(system->Effective());
    }

    RenderQualitySettings const& quality = QualityFor(viewKey);
    core::usize const ao = TierIndex(quality.ambientOcclusion);
    post.aoSamples = kAoSamples[ao];
    post.aoSlices = kAoSlices[ao];
    post.aoSteps = kAoSteps[ao];
    if (quality.ambientOcclusion == QualityTier::Off)
        post.aoMode = frender::AoMode::Off;
    post.ssrSteps = kSsrSteps[TierIndex(quality.reflections)];
    if (quality.reflections == QualityTier::Off)
        post.ssrEnabled = false;
    post.ssgiRays = kSsgiRays[TierIndex(quality.globalIllumination)];
    if (quality.globalIllumination == QualityTier::Off)
        post.ssgiEnabled = false;
    post.bloomMips = kBloomLevels[TierIndex(quality.bloom)];
    if (quality.bloom == QualityTier::Off)
        post.bloomEnabled = false;
    post.ssgiSteps = 12;
    // A stored count of 0 means no multisampling and becomes 1; a count of 4 stays 4.
    post.msaaSamples = static_cast<core::u8>(quality.msaaSamples == 0 ? 1 : quality.msaaSamples);

    // Without forced values the quality level picks the antialiasing, so FXAA and TAA are not on
    // together. With them, the flags copied above stand.
    if (!m_override)
    {
        post.fxaaEnabled = quality.antialiasing == AaMode::FXAA;
        post.taaEnabled = quality.antialiasing == AaMode::TAA;
        post.gbufferOutputs = post.taaEnabled;
    }
    return post;
}

// The caller may pass m_quality itself to have the resolutions applied again; the copy is then
// skipped.
void RenderSubsystem::SetQuality(RenderQualitySettings const& quality)
{
    if (&quality != &m_quality)
        m_quality = quality;
    ApplyQualityResolutions();
}

// Works from m_quality alone: shadow maps, the prefiltered environment and the probes are shared
// by the views, so a viewport's own quality does not change their sizes. A system that does not
// exist is passed over, so call this again once it has been created.
void RenderSubsystem::ApplyQualityResolutions()
{
    if (m_shadows)
    {
        if (m_quality.shadows == QualityTier::High)
            m_shadows->SetResolutions(1024, 512);
        else if (m_quality.shadows == QualityTier::Medium)
            m_shadows->SetResolutions(768, 512);
        else
            m_shadows->SetResolutions(512, 256);
    }
    // Any tier other than Low gets the larger sizes.
    bool const lowEnvironment = m_quality.environmentResolution == ResolutionTier::Low;
    if (m_ibl)
        m_ibl->SetPrefilterResolution(lowEnvironment ? 128 : 256);
    if (m_probes)
        m_probes->SetResolution(lowEnvironment ? 64 : 128);
}

void RenderSubsystem::SetSkyEquirect(core::u32 width, core::u32 height, core::Span<float const> rgba)
{
    // Without an image-based lighting system the pixels are dropped, not kept for later.
    if (m_ibl)
        m_ibl->SetEquirect(width, height, rgba);
}

void RenderSubsystem::SetSkyCubemap(core::u32 size, core::Span<core::u8 const> rgba)
{
    if (m_ibl)
        m_ibl->SetCubemap(size, rgba);
}

// The pointer serves as a map key and is not dereferenced here. It has to be the same pointer that
// ViewPost gets as its viewKey; clear the entry before the viewport goes away, or a new one at
// that address would inherit it.
void RenderSubsystem::SetViewportQuality(void const* viewport, RenderQualitySettings const& quality)
{
    m_viewportQuality.InsertOrAssign(viewport, quality);
}

void RenderSubsystem::ClearViewportQuality(void const* viewport)
{
    m_viewportQuality.Remove(viewport);
}

// Returns a reference to stored settings, not a copy: finish with it before the entry is replaced
// or removed. A viewport without an entry uses the global quality.
RenderQualitySettings const& RenderSubsystem::QualityFor(void const* viewport) const
{
    if (RenderQualitySettings const* entry = m_viewportQuality.Find(viewport))
        return *entry;
    return m_quality;
}

bool RenderSubsystem::SupportsMsaaSamples(core::u32 samples) const
{
    // Counts of 0 and 1 mean no multisampling, so they pass without asking the device. Higher
    // counts must be within the ceiling and supported by the device.
    if (samples <= 1)
        return true;
    if (samples > m_msaaCeiling)
        return false;
    return m_device.SupportsSampleCount(samples);
}

// Reads just the first character: "3" gives 3 and "27" gives 2. Null, an empty string or a leading
// character that is not a digit gives 0.
core::i32 AoDebugModeFromText(char const* value) noexcept
{
    if (value == nullptr || value[0] < '0' || value[0] > '9')
        return 0;
    return value[0] - '0';
}

void RenderSubsystem::SetExposure(float exposure)
{
    m_exposure = exposure;
    MarkForced();
}
void RenderSubsystem::SetBloomEnabled(bool enabled)
{
    m_bloomEnabled = enabled;
    MarkForced();
}
void RenderSubsystem::SetAoMode(frender::AoMode mode)
{
    m_aoMode = mode;
    MarkForced();
}
void RenderSubsystem::SetAoStrength(float value)
{
    m_aoStrength = value;
    MarkForced();
}
void RenderSubsystem::SetAoRadius(float value)
{
    m_aoRadius = value;
    MarkForced();
}
void RenderSubsystem::SetAoIntensity(float value)
{
    m_aoIntensity = value;
    MarkForced();
}
// The quality level still has the last word: with reflections at Off, ViewPost clears a forced
// true.
void RenderSubsystem::SetSsrEnabled(bool enabled)
{
    m_ssrEnabled = enabled;
    MarkForced();
}
void RenderSubsystem::SetFxaaEnabled(bool enabled)
{
    m_fxaaEnabled = enabled;
    MarkForced();
}
void RenderSubsystem::SetFxaaSubpixel(float value)
{
    m_fxaaSubpixel = value;
    MarkForced();
}
// Leaves the FXAA flag as it is; the two forced flags are independent.
void RenderSubsystem::SetTaaEnabled(bool enabled)
{
    m_taaEnabled = enabled;
    MarkForced();
}
void RenderSubsystem::SetTaaBlend(float value)
{
    m_taaBlend = value;
    MarkForced();
}
void RenderSubsystem::SetTaaGamma(float value)
{
    m_taaGamma = value;
    MarkForced();
}
void RenderSubsystem::SetBloomIntensity(float value)
{
    m_bloomIntensity = value;
    MarkForced();
}
void RenderSubsystem::SetBloomThreshold(float value)
{
    m_bloomThreshold = value;
    MarkForced();
}

} // namespace engine::render
