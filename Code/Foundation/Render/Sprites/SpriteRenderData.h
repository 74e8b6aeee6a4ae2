#pragma once
// The draw record of one sprite: a textured billboard the sprite renderer
// draws as one instance of its quad.
#include "Foundation/Render/Frame/RenderData.h"

namespace foundation::render
{

using core::Float2;

struct alignas(8) SpriteRenderData : RenderData
{
    // World units.
    Float2 size{1.0f, 1.0f};
    Float4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
    // Linear; alpha as authored.
    Float4 tint{1.0f, 1.0f, 1.0f, 1.0f};
    // 0 camera facing, 1 camera facing about Y, 2 world aligned, 3 entity oriented.
    u32 orientation = 0;
    bool additive = false;
    // Drawn with the world UI, after tone mapping.
    bool afterTonemap = false;
    // The entity's axes when entity oriented.
    Float3 axisX{1.0f, 0.0f, 0.0f};
    Float3 axisY{0.0f, 1.0f, 0.0f};
    // Not owned.
    rhi::TextureView* texture = nullptr;
};

} // namespace foundation::render
