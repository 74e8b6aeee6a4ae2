/*
 * Supplies the behaviour of the decal component: choosing its texture view, storing its fields,
 * binding its asset and describing it to reflection. Constructing the manager registers the type.
 * Once BindComponentResources has bound the asset reference, DrawnView can answer from it, and
 * ExtractDecalsInto skips a decal whose view is null.
 */
#include "Engine/Render/DecalComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

foundation::rhi::TextureView* DecalComponent::DrawnView() const
{
    if (textureView != nullptr)
        return textureView;
    // An asset reference that resolves to nothing yields null here, so the result is tested before
    // View() is asked for.
    foundation::texture::Texture const* texture = textureAsset.Get();
    return texture != nullptr ? texture->View() : nullptr;
}

void Serialize(core::ISerializer& serializer, DecalComponent& component)
{
    // These names match the properties registered below. The run-time textureView is left out, so
    // a component that is read back relies on its asset.
    detail::RefField(serializer, "texture", component.textureAsset);
    detail::ObjectField(serializer, "size", component.size);
    detail::ObjectField(serializer, "color", component.color);
    detail::ScalarField(serializer, "fadeStart", component.fadeStart);
    detail::ScalarField(serializer, "fadeEnd", component.fadeEnd);
    detail::ScalarField(serializer, "visible", component.visible);
}

void BindComponentResources(DecalComponent& component, foundation::resource::ResourceManager& manager)
{
    component.textureAsset.Bind(manager);
}

DecalComponentManager::DecalComponentManager() : RenderComponentManager<DecalComponent>(u8"decal")
{
    RttiRegisterValue_DecalComponent();
}

void RttiRegisterValue_DecalComponent()
{
    // The initialiser of a function-local static runs once even when several threads arrive
    // together, so each further manager passes straight through.
    static bool const once = []
    {
        using detail::AttributeText;
        core::RegisterCoreTypes();
        core::TypeBuilder<DecalComponent> builder("DecalComponent", detail::kReflectionNamespace);
        builder.dataVersion = 0;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Decal"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Projects a texture onto the surfaces inside the entity's box, "
                                                    "along its local Z axis."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&DecalComponent::textureAsset>("texture")
            .Property<&DecalComponent::size>("size")
            .Property<&DecalComponent::color>("color")
            .Property<&DecalComponent::fadeStart>("fadeStart")
            .Property<&DecalComponent::fadeEnd>("fadeEnd")
            .Property<&DecalComponent::visible>("visible");
        // Static, so the built type data outlives this lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<DecalComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
