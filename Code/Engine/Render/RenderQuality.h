#pragma once
// Render quality levels: the scene-independent half of the render settings
// (MSAA samples, the anti-aliasing mode, a tier per costly effect, the
// environment's resolution, a cap on shadow reach) with a label for a game's
// options menu; the run-owned choice among the levels a project offers, and
// the script type through which scripts list and pick them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Text/String.h"

namespace engine::render
{

namespace core = foundation::core;

enum class AaMode : core::u32
{
    Off = 0,
    FXAA = 1,
    TAA = 2,
};

enum class QualityTier : core::u8
{
    Off = 0,
    Low = 1,
    Medium = 2,
    High = 3,
};

enum class ResolutionTier : core::u8
{
    Low = 0,
    Medium = 1,
    High = 2,
};

// The defaults are the engine's own highest level, used when none is chosen.
struct RenderQualitySettings
{
    core::String label{u8"High"};
    // 1 is off, 2 or 4, clamped to the device; 0 is taken as 1.
    core::u32 msaaSamples = 4;
    // Post anti-aliasing; the scene's post settings only tune it.
    AaMode antialiasing = AaMode::Off;
    QualityTier shadows = QualityTier::High;
    // Metres; a larger scene shadow reach is lowered to it. 0 caps nothing.
    float shadowDistanceMax = 0.0f;
    QualityTier ambientOcclusion = QualityTier::High;
    QualityTier reflections = QualityTier::High;
    QualityTier globalIllumination = QualityTier::High;
    QualityTier bloom = QualityTier::High;
    // Of the sky's prefiltered lighting and the reflection probes.
    ResolutionTier environmentResolution = ResolutionTier::High;
};

// "label", "msaaSamples", "antialiasing", "shadows", "shadowDistanceMax",
// "ambientOcclusion", "reflections", "globalIllumination", "bloom",
// "environmentResolution"; the enums widened to u32.
void SerializeQualityValues(core::ISerializer& serializer, RenderQualitySettings& settings);

struct OfferedQualityLevel
{
    // The level's asset.
    core::Guid guid;
    RenderQualitySettings settings;
};

// A service of the running game's run, filled by the application at launch.
class RenderQualityChoice
{
public:
    // The first offered level with exactly this label (byte for byte), or null.
    OfferedQualityLevel const* Find(core::BasicStringView<char8_t> label) const;
    OfferedQualityLevel const* Find(core::Guid const& guid) const;
    // Makes the first level with the label current and hands it to the
    // callback (also when it was current already); false, changing nothing,
    // without such a level.
    bool Choose(core::BasicStringView<char8_t> label);

    // In the order offered.
    core::Array<OfferedQualityLevel> m_levels;
    // The zero GUID: none.
    core::Guid m_current;
    // May be empty.
    core::Function<void(OfferedQualityLevel const&)> m_onChosen;
};

// The script face of the current run's quality choice; every function is
// static and answers neutrally where no run provides the choice.
class RenderQuality final : public core::Object
{
public:
    // "RenderQuality" in "rtti::engine::render", based on Object,
    // constructible without arguments.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The labels of the offered levels in offer order; empty without a choice.
    static core::Array<core::String> levels();
    // The label of the current level; empty while none is current.
    static core::String current();
    // Choose(label); false without a choice.
    static bool set(core::String label);

    // The choice the current script context's run provides, or null.
    static RenderQualityChoice* Resolve();
};

// Once per process each.
void RttiRegisterEnum_AaMode();
void RttiRegisterEnum_QualityTier();
void RttiRegisterEnum_ResolutionTier();
// "RenderQualitySettings", data version 1.
void RttiRegisterValue_RenderQualitySettings();

} // namespace engine::render
