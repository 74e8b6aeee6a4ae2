#pragma once
// A textured quad at the entity, facing the camera or fixed in the world
// ("sprite"). Besides its texture asset it can show a texture view other
// code sets at run time (the game GUI's render targets and world panels).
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

enum class SpriteOrientation : core::u32
{
    CameraFacing = 0,
    // Facing the camera, turning about the vertical axis only.
    CameraFacingY = 1,
    WorldAligned = 2,
    // Follows the entity's orientation.
    EntityOriented = 3,
};

struct SpriteComponent
{
    // Not owned, not stored; drawn instead of the asset while set.
    foundation::rhi::TextureView* textureView = nullptr;
    // Drawn through the texture's default view.
    foundation::resource::Ref<foundation::texture::Texture> textureAsset;
    // World units.
    core::Float2 size{1.0f, 1.0f};
    // In texture coordinates; the default covers the whole texture.
    core::Float4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
    // sRGB.
    core::Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    SpriteOrientation orientation = SpriteOrientation::CameraFacing;
    // Additive blending instead of alpha blending.
    bool additive = false;
    // Not stored: drawn after tone mapping ("WorldUI") instead of "Transparent".
    bool worldUi = false;
    bool visible = true;

    // The view while set; else the resolved asset's default view; else null.
    foundation::rhi::TextureView* DrawnView() const;
};

// "texture", "size", "uvRect", "tint", "orientation", "additive", "visible".
void Serialize(core::ISerializer& serializer, SpriteComponent& component);
void BindComponentResources(SpriteComponent& component, foundation::resource::ResourceManager& manager);

class SpriteComponentManager final : public RenderComponentManager<SpriteComponent>
{
public:
    SpriteComponentManager();
};

// Once per process each.
void RttiRegisterEnum_SpriteOrientation();
// "SpriteComponent", data version 0.
void RttiRegisterValue_SpriteComponent();

} // namespace engine::render
