#pragma once
// A reflection probe at its entity ("reflection_probe"): the scene around it
// captured into a cube map that gives reflections to surfaces in its box.
// The probe system owns the cube maps, their resolution and the captures.
#include "Engine/Render/RenderComponentManager.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Render/Frame/RenderData.h"

namespace engine::render
{

namespace core = foundation::core;
using foundation::render::ProbeUpdateMode;

struct ReflectionProbeComponent
{
    // Half the box around the entity.
    core::Float3 halfExtents{5.0f, 5.0f, 5.0f};
    // Fade width at the box's edge.
    float blendDistance = 1.0f;
    float intensity = 1.0f;
    core::u32 priority = 0;
    ProbeUpdateMode update = ProbeUpdateMode::Static;
    // Parallax-corrected lookups inside the box.
    bool parallax = true;
    bool enabled = true;
    // Raised by every capture(); neither stored nor reflected. A change asks
    // the probe system for a new capture.
    core::u32 captureCounter = 0;

    void capture() { ++captureCounter; }
};

// "halfExtents", "blendDistance", "intensity", "priority", "update" (u8),
// "parallax", "enabled"; version 0 data also holds "resolution" after
// "intensity", which is read and dropped.
void Serialize(core::ISerializer& serializer, ReflectionProbeComponent& component);

class ReflectionProbeComponentManager final : public RenderComponentManager<ReflectionProbeComponent>
{
public:
    ReflectionProbeComponentManager();
};

// Once per process each.
void RttiRegisterEnum_ProbeUpdateMode();
// "ReflectionProbeComponent", data version 1, version 0 read too.
void RttiRegisterValue_ReflectionProbeComponent();

} // namespace engine::render
