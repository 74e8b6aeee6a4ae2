/*
 * Carries a level's settings through a serializer, looks levels up in the offer, makes one current
 * and describes the types to reflection. A script call goes through Resolve, which fetches the
 * choice from the current script context each time, so the script type keeps no state of its own.
 * Choosing runs from set through Choose to Find, then stores the level's GUID and calls the
 * callback. The current level is remembered by GUID rather than by pointer or index, so it is
 * looked up again on each query and survives a reordered offer.
 */
#include "Engine/Render/RenderQuality.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::render
{

// One path serves both directions, with the serializer's mode deciding whether the settings are
// read or written. The keys are the stored names and match the property names registered below, so
// renaming one cuts off the data already saved under it.
void SerializeQualityValues(core::ISerializer& serializer, RenderQualitySettings& settings)
{
    serializer.Key("label");
    serializer.Text(settings.label);
    detail::ScalarField(serializer, "msaaSamples", settings.msaaSamples);
    // Enumerators are stored by number: TAA is written as 2. Renumbering an enum would change the
    // meaning of levels already saved.
    detail::EnumField<core::u32>(serializer, "antialiasing", settings.antialiasing);
    detail::EnumField<core::u32>(serializer, "shadows", settings.shadows);
    detail::ScalarField(serializer, "shadowDistanceMax", settings.shadowDistanceMax);
    detail::EnumField<core::u32>(serializer, "ambientOcclusion", settings.ambientOcclusion);
    detail::EnumField<core::u32>(serializer, "reflections", settings.reflections);
    detail::EnumField<core::u32>(serializer, "globalIllumination", settings.globalIllumination);
    detail::EnumField<core::u32>(serializer, "bloom", settings.bloom);
    detail::EnumField<core::u32>(serializer, "environmentResolution", settings.environmentResolution);
}

// The result points into m_levels, so it is good only until that array changes. Where two levels
// share a label, the later one can be reached only by its GUID.
OfferedQualityLevel const* RenderQualityChoice::Find(core::BasicStringView<char8_t> label) const
{
    for (OfferedQualityLevel const& level : m_levels)
        if (level.settings.label.View() == label)
            return &level;
    return nullptr;
}

// The zero GUID gets no special treatment here, so a caller for whom it means none has to test for
// it first, as RenderQuality::current does.
OfferedQualityLevel const* RenderQualityChoice::Find(core::Guid const& guid) const
{
    for (OfferedQualityLevel const& level : m_levels)
        if (level.guid == guid)
            return &level;
    return nullptr;
}

// With Low and High offered and High current, Choose("low") finds nothing because case counts,
// leaves High current and returns false. Choose("Low") stores that level's GUID, runs the callback
// and returns true.
bool RenderQualityChoice::Choose(core::BasicStringView<char8_t> label)
{
    OfferedQualityLevel const* chosen = Find(label);
    if (chosen == nullptr)
        return false;
    // Stored before the callback runs, so a callback that asks for the current level already sees
    // the new one. It is also the last plain read through the pointer apart from the copy below.
    m_current = chosen->guid;
    // Without a callback the choice still counts: the GUID is stored and the result is true.
    if (m_onChosen)
    {
        // The callback may change the offer; it gets a level of its own.
        OfferedQualityLevel const level = *chosen;
        m_onChosen(level);
    }
    return true;
}

namespace
{

// levels() returns an array of strings, so that array type is registered before the builder
// describes the method.
core::TypeData DescribeRenderQuality()
{
    core::RegisterCoreTypes();
    core::RegisterArrayType<core::String>();
    return core::TypeBuilder<RenderQuality>("RenderQuality", detail::kReflectionNamespace, &core::Object::StaticType())
        .Method<&RenderQuality::levels>("levels")
        .Method<&RenderQuality::current>("current")
        .Method<&RenderQuality::set>("set", "label")
        .Constructor<>()
        .Build();
}

} // namespace

// The description is built on the first call and lives until the process ends, so references to it
// can be kept. Initialisation of a local static is thread-safe, so concurrent first calls build it
// once.
core::TypeInfo const& RenderQuality::StaticType()
{
    static core::TypeData const data = DescribeRenderQuality();
    return data.info;
}

// Null has two causes: no script context is current, or the context's lookup yields no choice.
// Callers must handle null and should not keep the pointer beyond the call, since another context
// may be current next time.
RenderQualityChoice* RenderQuality::Resolve()
{
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<RenderQualityChoice>() : nullptr;
}

// The labels are copies, so a script can keep them after the offer changes. Equal labels are all
// listed, although set() reaches only the first of them.
core::Array<core::String> RenderQuality::levels()
{
    core::Array<core::String> labels;
    if (RenderQualityChoice const* choice = Resolve())
    {
        labels.Reserve(choice->m_levels.Size());
        for (OfferedQualityLevel const& level : choice->m_levels)
            labels.PushBack(level.settings.label);
    }
    return labels;
}

core::String RenderQuality::current()
{
    RenderQualityChoice const* choice = Resolve();
    if (choice == nullptr || choice->m_current.IsNil())
        return {};
    // The stored GUID may name a level that is no longer in m_levels, for instance after the offer
    // was refilled; the answer is then empty, just as when none is current.
    OfferedQualityLevel const* level = choice->Find(choice->m_current);
    return level != nullptr ? level->settings.label : core::String();
}

// The label is taken by value, so the view passed on stays valid while the callback runs, and the
// callback has finished when this returns.
bool RenderQuality::set(core::String label)
{
    RenderQualityChoice* choice = Resolve();
    return choice != nullptr && choice->Choose(label.View());
}

// The local static runs the lambda on the first call only, and later calls fall through. The names
// and numbers are written out by hand, so a new enumerator has to be added here as well.
void RttiRegisterEnum_AaMode()
{
    static bool const once = []
    {
        core::EnumBuilder<AaMode>("AaMode", detail::kReflectionNamespace)
            .Value("Off", 0)
            .Value("FXAA", 1)
            .Value("TAA", 2)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_QualityTier()
{
    static bool const once = []
    {
        core::EnumBuilder<QualityTier>("QualityTier", detail::kReflectionNamespace)
            .Value("Off", 0)
            .Value("Low", 1)
            .Value("Medium", 2)
            .Value("High", 3)
            .Build();
        return true;
    }();
    (void)once;
}

// The numbers do not line up with QualityTier, which has Off at 0: 1 is Medium here but Low there.
void RttiRegisterEnum_ResolutionTier()
{
    static bool const once = []
    {
        core::EnumBuilder<ResolutionTier>("ResolutionTier", detail::kReflectionNamespace)
            .Value("Low", 0)
            .Value("Medium", 1)
            .Value("High", 2)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_RenderQualitySettings()
{
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        // The enums come before the builder, since properties below have these types. Each call is
        // guarded, so it does no harm if they were registered earlier.
        RttiRegisterEnum_AaMode();
        RttiRegisterEnum_QualityTier();
        RttiRegisterEnum_ResolutionTier();
        core::TypeBuilder<RenderQualitySettings> builder("RenderQualitySettings", detail::kReflectionNamespace);
        builder.dataVersion = 1;
        builder.Attribute("displayName", AttributeText("Render Quality"))
            .Attribute("category", AttributeText("Rendering"));
        // Each PropAttribute belongs to the Property before it in the chain, so a property has to
        // be moved together with its attributes.
        builder.Property<&RenderQualitySettings::label>("label")
            .PropAttribute("description", AttributeText("The name a game's options menu shows for this level"))
            .Property<&RenderQualitySettings::msaaSamples>("msaaSamples")
            .PropAttribute("range", detail::Range(1.0f, 4.0f, 1.0f))
            .PropAttribute("displayName", AttributeText("MSAA Samples"))
            .PropAttribute("description",
                           AttributeText("The scene pass's sample count: 1 is off, 2 or 4, clamped to the device"))
            .Property<&RenderQualitySettings::antialiasing>("antialiasing")
            .PropAttribute("displayName", AttributeText("Anti-Aliasing"))
            .Property<&RenderQualitySettings::shadows>("shadows")
            .PropAttribute("description", AttributeText("Off draws no shadows; Low to High raise their resolution"))
            .Property<&RenderQualitySettings::shadowDistanceMax>("shadowDistanceMax")
            .PropAttribute("range", detail::Range(0.0f, 2000.0f, 1.0f))
            .PropAttribute("displayName", AttributeText("Shadow Distance Max"))
            .PropAttribute("description", AttributeText("Caps how far from the camera a scene's shadows reach "
                                                        "(metres); 0 caps nothing"))
            .Property<&RenderQualitySettings::ambientOcclusion>("ambientOcclusion")
            .PropAttribute("displayName", AttributeText("Ambient Occlusion"))
            .PropAttribute("description", AttributeText("Off turns a scene's AO off; Low to High set its samples"))
            .Property<&RenderQualitySettings::reflections>("reflections")
            .PropAttribute("displayName", AttributeText("Screen-Space Reflections"))
            .PropAttribute("description",
                           AttributeText("Off turns a scene's SSR off; Low to High set its march steps"))
            .Property<&RenderQualitySettings::globalIllumination>("globalIllumination")
            .PropAttribute("displayName", AttributeText("Screen-Space GI"))
            .PropAttribute("description",
                           AttributeText("Off turns a scene's SSGI off; Low to High set its rays and steps"))
            .Property<&RenderQualitySettings::bloom>("bloom")
            .PropAttribute("description", AttributeText("Off turns a scene's bloom off; Low to High set its levels"))
            .Property<&RenderQualitySettings::environmentResolution>("environmentResolution")
            .PropAttribute("displayName", AttributeText("Environment Resolution"))
            .PropAttribute("description", AttributeText("The resolution of the sky's prefiltered lighting and the "
                                                        "reflection probes"));
        // Static because the type information has to outlive the lambda; a plain local would be
        // gone once registration returned.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<RenderQualitySettings>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
