#pragma once
// The GPU records particle extraction writes and the particle renderer
// streams unchanged, and the two draw records that carry them. Billboard
// and trail records share one layout and are told apart by `trail`.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Particles/ParticleTypes.h"
#include "Foundation/Render/Frame/RenderData.h"

#include <cstddef>

namespace engine::particles
{

// Read by the billboard shader as five four-float attributes.
struct ParticleBillboardInstance
{
    foundation::core::Float3 position;
    foundation::core::Float2 size;
    float rotation = 0.0f;
    // 0 camera-facing, 1 vertical, 2 horizontal.
    float orientation = 0.0f;
    float softDistance = 0.0f;
    // Linear.
    foundation::core::Float4 color;
    foundation::core::Float4 uvRect;
    foundation::core::Float3 stretchAxis;
    float stretch = 0.0f;
};

static_assert(sizeof(ParticleBillboardInstance) == 80);
static_assert(offsetof(ParticleBillboardInstance, size) == 12 && offsetof(ParticleBillboardInstance, rotation) == 20 &&
              offsetof(ParticleBillboardInstance, softDistance) == 28 && offsetof(ParticleBillboardInstance, color) == 32 && offsetof(ParticleBillboardInstance, uvRect) == 48 &&
              offsetof(ParticleBillboardInstance, stretchAxis) == 64 &&
              offsetof(ParticleBillboardInstance, stretch) == 76);

struct TrailVertex
{
    foundation::core::Float3 position;
    foundation::core::Float2 uv;
    foundation::core::Float4 color;
};

static_assert(sizeof(TrailVertex) == 36);
static_assert(offsetof(TrailVertex, uv) == 12 && offsetof(TrailVertex, color) == 20);

struct ParticleTrailRenderData : foundation::render::RenderData
{
    bool trail = true;
    // Triangle list, in the frame arena.
    TrailVertex const* vertices = nullptr;
    foundation::core::u32 vertexCount = 0;
    // Null: the renderer's soft dot.
    foundation::rhi::TextureView* texture = nullptr;
    foundation::particles::ParticleBlendMode blendMode = foundation::particles::ParticleBlendMode::Alpha;
};

struct ParticleBillboardRenderData : foundation::render::RenderData
{
    bool trail = false;
    // In draw order.
    ParticleBillboardInstance const* instances = nullptr;
    foundation::core::u32 instanceCount = 0;
    foundation::rhi::TextureView* texture = nullptr;
    foundation::particles::ParticleBlendMode blendMode = foundation::particles::ParticleBlendMode::Alpha;
};

// Same members in the same order: the renderer reads both as a trail record.
static_assert(sizeof(ParticleTrailRenderData) == sizeof(ParticleBillboardRenderData));

} // namespace engine::particles
