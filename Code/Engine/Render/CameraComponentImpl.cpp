/*
 * Gives CameraComponent its stored form, its resource binding and its reflection data.
 * Constructing a CameraComponentManager registers the component type, which in turn registers the
 * projection enumeration. Both registrations sit behind a function-local static, so creating
 * further managers does not repeat them.
 */
#include "Engine/Render/CameraComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

// A GUID alone is enough, so this can be true while target.Get() still gives null; code that needs
// the texture has to check the pointer itself.
bool CameraComponent::HasTarget() const
{
    return !target.GetGuid().IsNil() || target.Get() != nullptr;
}

// No key is tested for presence or version, which fits a type that reads a single data version; a
// changed set of keys therefore goes with a new version number.
void Serialize(core::ISerializer& serializer, CameraComponent& component)
{
    detail::ScalarField(serializer, "fovYRadians", component.fovYRadians);
    detail::ScalarField(serializer, "aspect", component.aspect);
    detail::ScalarField(serializer, "nearZ", component.nearZ);
    detail::ScalarField(serializer, "farZ", component.farZ);
    detail::ObjectField(serializer, "clearColor", component.clearColor);
    detail::ScalarField(serializer, "primary", component.primary);
    detail::EnumField<core::u8>(serializer, "projection", component.projection);
    detail::ScalarField(serializer, "orthoHeight", component.orthoHeight);
    detail::RefField(serializer, "target", component.target);
    detail::ScalarField(serializer, "targetInterval", component.targetInterval);
}

// `target` is the one member that refers to a resource; another Ref member would need its own
// Bind() here.
void BindComponentResources(CameraComponent& component, foundation::resource::ResourceManager& manager)
{
    component.target.Bind(manager);
}

CameraComponentManager::CameraComponentManager() : RenderComponentManager<CameraComponent>(u8"camera")
{
    RttiRegisterValue_CameraComponent();
}

void RttiRegisterEnum_CameraProjection()
{
    static bool const once = []
    {
        // The numbers appear again as text in the "visibleWhen" attributes below, so a change here
        // has to be made there too.
        core::EnumBuilder<CameraProjection>("CameraProjection", detail::kReflectionNamespace)
            .Value("Perspective", 0)
            .Value("Orthographic", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_CameraComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        // Goes ahead of the builder because the `projection` property has this type.
        RttiRegisterEnum_CameraProjection();
        core::TypeBuilder<CameraComponent> builder("CameraComponent", detail::kReflectionNamespace);
        builder.dataVersion = 2;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Camera"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Views the scene from the entity, in perspective or orthographic, "
                                                    "onto the screen or a render texture."));
        foundation::script::AddComponentAccess(builder);
        // Each PropAttribute() belongs to the Property() before it, so move a property together
        // with its attributes. The field of view runs from 0.1 to 3.04 radians, about 6 to 174
        // degrees, and so stays below pi, where a perspective projection breaks down.
        builder.Property<&CameraComponent::projection>("projection")
            .Property<&CameraComponent::fovYRadians>("fovYRadians")
            .PropAttribute("displayName", AttributeText("Field Of View"))
            .PropAttribute("description", AttributeText("Vertical field of view (radians)"))
            .PropAttribute("range", detail::Range(0.1f, 3.04f, 0.01f))
            .PropAttribute("visibleWhen", AttributeText("projection=0"))
            .Property<&CameraComponent::aspect>("aspect")
            .Property<&CameraComponent::nearZ>("nearZ")
            .Property<&CameraComponent::farZ>("farZ")
            .Property<&CameraComponent::clearColor>("clearColor")
            .Property<&CameraComponent::primary>("primary")
            .Property<&CameraComponent::orthoHeight>("orthoHeight")
            .PropAttribute("description", AttributeText("Orthographic: the world-space height the view spans"))
            .PropAttribute("visibleWhen", AttributeText("projection=1"))
            .Property<&CameraComponent::target>("target")
            .PropAttribute("description", AttributeText("A render texture to draw into instead of the screen"))
            .Property<&CameraComponent::targetInterval>("targetInterval")
            .PropAttribute("description", AttributeText("Render the target every Nth frame (1 = every frame)"))
            .PropAttribute("range", detail::Range(1.0f, 60.0f, 1.0f));
        // Static, so that the type data outlives this lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<CameraComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
