#pragma once
// A directional, point or spot light at its entity, optionally casting
// shadows ("light"). Plain data: extraction turns each enabled light of an
// active entity into a GPU light record and its shadow casters.
#include "Engine/Render/RenderComponentManager.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Render/Frame/RenderData.h"

namespace engine::render
{

namespace core = foundation::core;
using foundation::render::LightType;

enum class ShadowUpdateMode : core::u32
{
    Realtime = 0,
    // Handed to the frame composer as a static local shadow caster.
    Static = 1,
};

struct LightComponent
{
    LightType type = LightType::Directional;
    // sRGB.
    core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    // Falloff distance of point and spot lights.
    float range = 10.0f;
    // Spot cone half-angles, radians.
    float innerAngle = 0.5f;
    float outerAngle = 0.6f;
    ShadowUpdateMode shadowUpdate = ShadowUpdateMode::Realtime;
    // A disabled light is not extracted.
    bool enabled = true;
    bool castsShadows = false;
    // Of the default depth-compare bias for the light's type.
    float shadowDepthBiasScale = 1.0f;
    // In shadow texels.
    float shadowNormalBias = 0.02f;
    // 1 full, 0 none.
    float shadowStrength = 1.0f;
};

// "type" (u8), "color", "intensity", "range", "innerAngle", "outerAngle",
// "shadowUpdate" (u8), "enabled", "castsShadows", "shadowDepthBiasScale",
// "shadowNormalBias", "shadowStrength".
void Serialize(core::ISerializer& serializer, LightComponent& component);

class LightComponentManager final : public RenderComponentManager<LightComponent>
{
public:
    LightComponentManager();
};

// Once per process each.
void RttiRegisterEnum_LightType();
void RttiRegisterEnum_ShadowUpdateMode();
// "LightComponent", data version 1 (no other version is read).
void RttiRegisterValue_LightComponent();

} // namespace engine::render
