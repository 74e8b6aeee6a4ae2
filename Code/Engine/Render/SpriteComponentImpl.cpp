/*
 * Chooses the view a sprite draws, stores and binds its asset reference, and describes the
 * component to reflection. Constructing the manager triggers the registration, which brings in the
 * orientation enum it depends on. Serialization and reflection list the same seven fields under
 * the same names, so a new stored field has to be added to both.
 */
#include "Engine/Render/SpriteComponent.h"

#include "Engine/Render/RenderReflection.h"
#include "Engine/Render/RenderSerialization.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::render
{

// A view set at run time wins even when the asset is loaded. The result is null while no view is
// set and the asset has not resolved, so callers must check it.
foundation::rhi::TextureView* SpriteComponent::DrawnView() const
{
    if (textureView != nullptr)
        return textureView;
    foundation::texture::Texture const* texture = textureAsset.Get();
    return texture != nullptr ? texture->View() : nullptr;
}

void Serialize(core::ISerializer& serializer, SpriteComponent& component)
{
    detail::RefField(serializer, "texture", component.textureAsset);
    detail::ObjectField(serializer, "size", component.size);
    detail::ObjectField(serializer, "uvRect", component.uvRect);
    detail::ObjectField(serializer, "tint", component.tint);
    // Written as a u32, the enum's underlying type, so renumbering the enumerators would change
    // the meaning of stored data.
    detail::EnumField<core::u32>(serializer, "orientation", component.orientation);
    detail::ScalarField(serializer, "additive", component.additive);
    detail::ScalarField(serializer, "visible", component.visible);
}

void BindComponentResources(SpriteComponent& component, foundation::resource::ResourceManager& manager)
{
    // Only the asset reference needs a resource manager; the run-time view is a plain pointer
    // supplied by other code.
    component.textureAsset.Bind(manager);
}

SpriteComponentManager::SpriteComponentManager() : RenderComponentManager<SpriteComponent>(u8"sprite")
{
    // Registration happens once per process, so constructing further managers costs only a check.
    RttiRegisterValue_SpriteComponent();
}

void RttiRegisterEnum_SpriteOrientation()
{
    static bool const once = []
    {
        // The numbers repeat the enumerators' values and must change together with them.
        core::EnumBuilder<SpriteOrientation>("SpriteOrientation", detail::kReflectionNamespace)
            .Value("CameraFacing", 0)
            .Value("CameraFacingY", 1)
            .Value("WorldAligned", 2)
            .Value("EntityOriented", 3)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SpriteComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        // The core types and the enum come first because the properties below use them.
        core::RegisterCoreTypes();
        RttiRegisterEnum_SpriteOrientation();
        core::TypeBuilder<SpriteComponent> builder("SpriteComponent", detail::kReflectionNamespace);
        builder.dataVersion = 0;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Sprite"))
            .Attribute("category", AttributeText("Rendering"))
            .Attribute("description", AttributeText("Draws a textured billboard at the entity, facing the camera or "
                                                    "fixed in the world."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&SpriteComponent::textureAsset>("texture")
            .Property<&SpriteComponent::size>("size")
            .Property<&SpriteComponent::uvRect>("uvRect")
            .Property<&SpriteComponent::tint>("tint")
            .Property<&SpriteComponent::orientation>("orientation")
            .Property<&SpriteComponent::additive>("additive")
            .Property<&SpriteComponent::visible>("visible");
        // Built only after the last property is added, and static so that the data outlives the
        // lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<SpriteComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
