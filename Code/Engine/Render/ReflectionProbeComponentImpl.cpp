/*
 * Stores, reads and reflects the reflection probe component. Constructing the manager registers
 * the component type, which first registers the core types and the update mode enum, so a scene
 * that adds the manager needs no separate setup call. Records then pass through Serialize, where
 * the field order and the version 0 branch have to agree with the versions the type registration
 * declares. Both registrations keep their work in a function-local static, so a repeated call does
 * nothing more.
 */
#include "Engine/Render/ReflectionProbeComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

void Serialize(core::ISerializer& serializer, ReflectionProbeComponent& component)
{
    detail::ObjectField(serializer, "halfExtents", component.halfExtents);
    detail::ScalarField(serializer, "blendDistance", component.blendDistance);
    detail::ScalarField(serializer, "intensity", component.intensity);
    // The probe resolution is global now (the quality level's environment
    // resolution); older data kept one per probe.
    if (serializer.Mode() == core::SerializeMode::Read && serializer.Version() == 0)
    {
        // A version 0 record runs intensity, resolution, priority. Reading the old value into a
        // local keeps the following field in step; writing skips this branch, so a saved record no
        // longer has it.
        core::u32 resolution = 0;
        detail::ScalarField(serializer, "resolution", resolution);
    }
    detail::ScalarField(serializer, "priority", component.priority);
    detail::EnumField<core::u8>(serializer, "update", component.update);
    detail::ScalarField(serializer, "parallax", component.parallax);
    detail::ScalarField(serializer, "enabled", component.enabled);
}

ReflectionProbeComponentManager::ReflectionProbeComponentManager()
    : RenderComponentManager<ReflectionProbeComponent>(u8"reflection_probe")
{
    RttiRegisterValue_ReflectionProbeComponent();
}

void RttiRegisterEnum_ProbeUpdateMode()
{
    static bool const once = []
    {
        // The numbers are written by hand and have to match the enumerators, since Serialize
        // stores the mode as a u8: a record holding 1 reads as Realtime.
        core::EnumBuilder<ProbeUpdateMode>("ProbeUpdateMode", detail::kReflectionNamespace)
            .Value("Static", 0)
            .Value("Realtime", 1)
            .Value("Manual", 2)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_ReflectionProbeComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        RttiRegisterEnum_ProbeUpdateMode();
        core::TypeBuilder<ReflectionProbeComponent> builder("ReflectionProbeComponent", detail::kReflectionNamespace);
        // Versions 0 and 1 are both readable. A further layout change needs a higher dataVersion
        // and a matching branch in Serialize, or older records would be read with the new layout.
        builder.dataVersion = 1;
        builder.minDataVersion = 0;
        builder.readsOlderVersions = true;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Reflection Probe"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Captures the scene around the entity into a cubemap that gives "
                                                    "reflections to surfaces in its box."));
        foundation::script::AddComponentAccess(builder);
        builder.Method<&ReflectionProbeComponent::capture>("capture");
        builder.Property<&ReflectionProbeComponent::halfExtents>("halfExtents")
            .Property<&ReflectionProbeComponent::blendDistance>("blendDistance")
            .PropAttribute("range", detail::Range(0.0f, 10.0f, 0.1f))
            .PropAttribute("description", AttributeText("Fade width at the probe volume's edge"))
            .Property<&ReflectionProbeComponent::intensity>("intensity")
            .PropAttribute("range", detail::Range(0.0f, 5.0f, 0.05f))
            .Property<&ReflectionProbeComponent::priority>("priority")
            .Property<&ReflectionProbeComponent::update>("update")
            .Property<&ReflectionProbeComponent::parallax>("parallax")
            .Property<&ReflectionProbeComponent::enabled>("enabled");
        // Static, because the type data has to outlive this lambda once its info is handed to the
        // interned record.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<ReflectionProbeComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
