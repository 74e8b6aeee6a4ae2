/*
 * Saves the light component and describes it, with its two enums, to reflection. The component is
 * plain data without caches or revisions, so reading needs no follow-up step. Constructing the
 * manager starts the registration, which registers both enums before the component whose
 * properties use them. The property attributes refer to light types by number, so the enum
 * registration and those texts have to stay in step.
 */
#include "Engine/Render/LightComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

// Stores every field of the component, in both directions. The intervals given to the properties
// further down are not applied here, so a stored value outside them is passed on as it is.
void Serialize(core::ISerializer& serializer, LightComponent& component)
{
    detail::EnumField<core::u8>(serializer, "type", component.type);
    detail::ObjectField(serializer, "color", component.color);
    detail::ScalarField(serializer, "intensity", component.intensity);
    detail::ScalarField(serializer, "range", component.range);
    detail::ScalarField(serializer, "innerAngle", component.innerAngle);
    detail::ScalarField(serializer, "outerAngle", component.outerAngle);
    // Stored in one byte although the enum's underlying type is 32 bits wide, so enumerator values
    // have to stay below 256.
    detail::EnumField<core::u8>(serializer, "shadowUpdate", component.shadowUpdate);
    detail::ScalarField(serializer, "enabled", component.enabled);
    detail::ScalarField(serializer, "castsShadows", component.castsShadows);
    detail::ScalarField(serializer, "shadowDepthBiasScale", component.shadowDepthBiasScale);
    detail::ScalarField(serializer, "shadowNormalBias", component.shadowNormalBias);
    detail::ScalarField(serializer, "shadowStrength", component.shadowStrength);
}

// The base is built under the store name "light" before the body registers the type; a second
// manager finds the registration already done.
LightComponentManager::LightComponentManager() : RenderComponentManager<LightComponent>(u8"light")
{
    RttiRegisterValue_LightComponent();
}

void RttiRegisterEnum_LightType()
{
    static bool const once = []
    {
        // These values are what the `visibleWhen` texts of the light's properties name: 1 for
        // Point, 2 for Spot. Renumbering them means changing those texts too.
        core::EnumBuilder<LightType>("LightType", detail::kReflectionNamespace)
            .Value("Directional", 0)
            .Value("Point", 1)
            .Value("Spot", 2)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_ShadowUpdateMode()
{
    // Guarded by a function-local static like the other registrations, so a direct call and the
    // one from the component's registration do not register it twice.
    static bool const once = []
    {
        core::EnumBuilder<ShadowUpdateMode>("ShadowUpdateMode", detail::kReflectionNamespace)
            .Value("Realtime", 0)
            .Value("Static", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_LightComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        // Both enums come first because `type` and `shadowUpdate` are described below as
        // properties of these types.
        RttiRegisterEnum_LightType();
        RttiRegisterEnum_ShadowUpdateMode();
        core::TypeBuilder<LightComponent> builder("LightComponent", detail::kReflectionNamespace);
        builder.dataVersion = 1;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Light"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Lights the scene from the entity: directional, point or spot, "
                                                    "optionally casting shadows."));
        foundation::script::AddComponentAccess(builder);
        // Each PropAttribute belongs to the Property before it, so the order of the chain matters.
        // The attribute "range" is the interval of a value, while the property "range" is the
        // falloff distance: 0 to 50 in steps of 0.1 belongs to `intensity`, 0 to 500 in steps of
        // 0.5 to the distance. By the conditions, a point light (1) matches "type=1,2" and shows
        // its distance but not the cone angles, which ask for 2; a directional light (0) matches
        // neither. "castsShadows" names a bool and so needs no value.
        builder.Property<&LightComponent::type>("type")
            .Property<&LightComponent::color>("color")
            .Property<&LightComponent::intensity>("intensity")
            .PropAttribute("range", detail::Range(0.0f, 50.0f, 0.1f))
            .Property<&LightComponent::range>("range")
            .PropAttribute("range", detail::Range(0.0f, 500.0f, 0.5f))
            .PropAttribute("visibleWhen", AttributeText("type=1,2"))
            .PropAttribute("description", AttributeText("Falloff distance (point/spot lights)"))
            .Property<&LightComponent::innerAngle>("innerAngle")
            .PropAttribute("range", detail::Range(0.0f, 1.55f, 0.01f))
            .PropAttribute("visibleWhen", AttributeText("type=2"))
            .PropAttribute("description", AttributeText("Spot cone inner half-angle (radians)"))
            .Property<&LightComponent::outerAngle>("outerAngle")
            .PropAttribute("range", detail::Range(0.0f, 1.55f, 0.01f))
            .PropAttribute("visibleWhen", AttributeText("type=2"))
            .PropAttribute("description", AttributeText("Spot cone outer half-angle (radians)"))
            .Property<&LightComponent::shadowUpdate>("shadowUpdate")
            .PropAttribute("visibleWhen", AttributeText("castsShadows"))
            .Property<&LightComponent::enabled>("enabled")
            .Property<&LightComponent::castsShadows>("castsShadows")
            .Property<&LightComponent::shadowStrength>("shadowStrength")
            .PropAttribute("range", detail::Range(0.0f, 1.0f, 0.01f))
            .PropAttribute("visibleWhen", AttributeText("castsShadows"))
            .PropAttribute("description", AttributeText("How dark the shadow gets: 1 = full, 0 = none"))
            .Property<&LightComponent::shadowNormalBias>("shadowNormalBias")
            .PropAttribute("range", detail::Range(0.0f, 4.0f, 0.05f))
            .PropAttribute("visibleWhen", AttributeText("castsShadows"))
            .PropAttribute("description",
                           AttributeText("Normal offset in shadow texels: raise it if a surface the light grazes "
                                         "shadows itself (acne), lower it if a shadow parts from its caster"))
            .Property<&LightComponent::shadowDepthBiasScale>("shadowDepthBiasScale")
            .PropAttribute("range", detail::Range(0.0f, 4.0f, 0.05f))
            .PropAttribute("visibleWhen", AttributeText("castsShadows"))
            .PropAttribute("description", AttributeText("Depth-compare bias, as a scale of the default for the light's "
                                                        "type (1 = default)"));
        // Built once and kept for the life of the process, since the interned record is filled
        // through its `info`.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<LightComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
