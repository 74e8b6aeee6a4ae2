#pragma once
// The component through which a game looks at its scene ("camera"): the
// scene's screen camera when primary and without a target, else a camera
// that renders into a render texture, in perspective or orthographic.
#include "Engine/Render/RenderComponentManager.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace engine::render
{

namespace core = foundation::core;

enum class CameraProjection : core::u8
{
    Perspective = 0,
    Orthographic = 1,
};

struct CameraComponent
{
    // Perspective only: pi / 3.
    float fovYRadians = 1.0471976f;
    // Used when the view gives no aspect of its own.
    float aspect = 1.7777778f;
    float nearZ = 0.1f;
    float farZ = 1000.0f;
    // sRGB; cornflower blue.
    core::Color clearColor{0.392f, 0.584f, 0.929f, 1.0f};
    // May be the scene's screen camera.
    bool primary = true;
    CameraProjection projection = CameraProjection::Perspective;
    // The world-space height an orthographic view spans.
    float orthoHeight = 10.0f;
    // A render texture to draw into instead of the screen.
    foundation::resource::Ref<foundation::texture::Texture> target;
    // Every Nth frame; 0 is scheduled like 1.
    core::u32 targetInterval = 1;

    // A non-nil GUID, a direct texture or a handle that resolves to one.
    bool HasTarget() const;
};

// "fovYRadians", "aspect", "nearZ", "farZ", "clearColor", "primary",
// "projection" (u8), "orthoHeight", "target", "targetInterval".
void Serialize(core::ISerializer& serializer, CameraComponent& component);
void BindComponentResources(CameraComponent& component, foundation::resource::ResourceManager& manager);

class CameraComponentManager final : public RenderComponentManager<CameraComponent>
{
public:
    CameraComponentManager();
};

// Once per process each.
void RttiRegisterEnum_CameraProjection();
// "CameraComponent", data version 2 (no other version is read).
void RttiRegisterValue_CameraComponent();

} // namespace engine::render
