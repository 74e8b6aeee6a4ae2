#pragma once
// A texture projected onto the surfaces inside the entity's box, along its
// local Z axis ("decal"); like a sprite it can show a run-time texture view
// instead of its asset.
#include "Engine/Render/RenderComponentManager.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace foundation::rhi
{
class TextureView;
}

namespace engine::render
{

namespace core = foundation::core;

struct DecalComponent
{
    // Not owned, not stored; projected instead of the asset while set.
    foundation::rhi::TextureView* textureView = nullptr;
    foundation::resource::Ref<foundation::texture::Texture> textureAsset;
    // The box along the entity's local axes.
    core::Float3 size{1.0f, 1.0f, 1.0f};
    // sRGB.
    core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // Radians where the angle fade begins and ends; any pair, either order.
    float fadeStart = 0.0f;
    float fadeEnd = 1.3f;
    bool visible = true;

    // The view while set; else the resolved asset's default view; else null.
    foundation::rhi::TextureView* DrawnView() const;
};

// "texture", "size", "color", "fadeStart", "fadeEnd", "visible".
void Serialize(core::ISerializer& serializer, DecalComponent& component);
void BindComponentResources(DecalComponent& component, foundation::resource::ResourceManager& manager);

class DecalComponentManager final : public RenderComponentManager<DecalComponent>
{
public:
    DecalComponentManager();
};

// "DecalComponent", data version 0; once per process.
void RttiRegisterValue_DecalComponent();

} // namespace engine::render
