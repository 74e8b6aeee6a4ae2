#pragma once
// The record of one frame of vector drawing: device-space triangles, analytic
// box vertices, draw commands, offscreen layers and the texture slots the
// commands name. The drawing context writes it; the GPU renderer reads its
// members directly. Also the stencil clip levels written straight into a batch.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Rectangle.h"

namespace foundation::image
{
class ImageData;
}

namespace foundation::vg
{

using core::Array;
using core::Color;
using core::f32;
using core::Float2;
using core::i32;
using core::Rectangle;
using core::Span;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

class Path;

// The enumerations travel to the shaders and pipelines as their values.
enum class VGBlendMode : u32
{
    Normal = 0,
    PlusLighter = 1,
    Multiply = 2,
    Screen = 3,
};

enum class VGDrawMode : u32
{
    Plain = 0,
    Text = 1,
    RadialGradient = 2,
    ConicGradient = 3,
    BoxShadow = 4,
    Composite = 5,
    Box = 6,
};

enum class VGFillPhase : u8
{
    Normal = 0,
    StencilWrite = 1,
    Cover = 2,
    ClipResolve = 3,
    ClipClear = 4,
};

enum class VGGradientSpread : u8
{
    Pad = 0,
    Repeat = 1,
    Reflect = 2,
};

enum class FillRule : u32
{
    EvenOdd = 0,
    NonZero = 1,
};

// Eleven floats, read by the renderer as position, uv, colour, coverage and params.
struct VGVertex
{
    Float2 position;
    Float2 uv{0.5f, 0.5f};
    Color color;
    f32 coverage = 1.0f;
    Float2 params;
};

static_assert(sizeof(VGVertex) == 11 * sizeof(float));

// Six per box; all six share everything but position and local.
struct VGBoxVertex
{
    Float2 position;
    Float2 local;
    Float2 halfSize;
    f32 radii[4] = {};   // top-left, top-right, bottom-right, bottom-left
    f32 borders[4] = {}; // top, right, bottom, left
    Color fill;
    Color borderColors[4]; // top, right, bottom, left
};

static_assert(sizeof(VGBoxVertex) == 34 * sizeof(float));

struct VGCommand
{
    // Into the indices; for a box command into the box vertices.
    u32 first = 0;
    u32 count = 0;
    i32 texture = 0;
    Rectangle clipRect;
    // 0 none, 1 scissor to clipRect, 2 stencil clip bit.
    u32 clipMode = 0;
    bool scissorWithStencil = false;
    VGBlendMode blendMode = VGBlendMode::Normal;
    u32 stencilRef = 0;
    VGDrawMode drawMode = VGDrawMode::Plain;
    VGFillPhase fillPhase = VGFillPhase::Normal;
    FillRule fillRule = FillRule::NonZero;
    VGGradientSpread spread = VGGradientSpread::Pad;
    i32 layer = -1;
    i32 compositeLayer = -1;
    bool compositeBlurred = false;
};

struct VGLayer
{
    i32 parent = -1;
    // Zero while open; the content bounds once closed.
    Rectangle bounds;
    f32 opacity = 1.0f;
    VGBlendMode blendMode = VGBlendMode::Normal;
    f32 blur = 0.0f;
    f32 backdropBlur = 0.0f;
    // Neutral at 1; they reach the composite shading through the vertex params.
    f32 factor0 = 1.0f;
    f32 factor1 = 1.0f;
};

class VGBatch
{
public:
    Span<VGVertex> GetVertexData() noexcept { return {m_vertices.Data(), m_vertices.Size()}; }
    Span<u32> GetIndexData() noexcept { return {m_indices.Data(), m_indices.Size()}; }
    u64 VertexCount() const noexcept { return m_vertices.Size(); }
    u64 IndexCount() const noexcept { return m_indices.Size(); }
    u64 CommandCount() const noexcept { return m_commands.Size(); }

    VGCommand GetCommand(u64 index) const;
    // Null for a negative slot or one past the table.
    image::ImageData const* GetTextureForCommand(u64 index) const;

    // Sizes to zero, capacities kept, so steady frames allocate nothing; the
    // atlas figures of the last text draw stay.
    void Clear() noexcept;
    void Reserve(u64 vertices, u64 indices, u64 commands);
    bool IsEmpty() const noexcept;

    Array<VGVertex> m_vertices;
    Array<u32> m_indices;
    Array<VGCommand> m_commands;
    Array<VGBoxVertex> m_boxVertices;
    Array<VGLayer> m_layers;
    Array<image::ImageData const*> m_textures;
    Array<image::ImageData const*> m_evictedImages;
    f32 m_distanceFieldRange = 4.0f;
    f32 m_atlasWidth = 512.0f;
    f32 m_atlasHeight = 512.0f;
};

// Nested clip levels as stencil reference values, each level's path filled
// into the batch as a stencil-clipped command carrying its reference.
class ClipPathManager
{
public:
    u32 CurrentStencilRef() const noexcept { return m_stencilRef; }
    u64 Depth() const noexcept { return m_savedRefs.Size(); }

    void PushClipPath(Path const& path, FillRule rule, VGBatch& batch, f32 tolerance);
    void PopClip() noexcept;
    void Clear() noexcept;

private:
    Array<i32> m_savedRefs;
    u32 m_stencilRef = 0;
};

} // namespace foundation::vg
