#pragma once
// The complete, comparable description of one render pipeline as materials
// and meshes see it, and the fixed vertex buffer layouts a layout type
// stands for (GPU input formats, given byte for byte). The pipeline-state
// cache keys its pipelines by HashCode and operator==.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Rhi/Descriptors.h"
#include "Foundation/Shaders/Flags.h"

namespace foundation::materials
{

using core::f32;
using core::i16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using shaders::ShaderFlags;
using StringView = core::BasicStringView<char8_t>;

enum class VertexLayoutType : u8
{
    None = 0,
    PositionOnly = 1,
    PositionUVColor = 2,
    MeshNoTangent = 3,
    Mesh = 4,
    // Mesh plus the skinning stream as a second buffer.
    SkinnedMesh = 5,
};

// Blend state of colour target 0; values above 5 mean blending off.
enum class BlendMode : u8
{
    Opaque = 0,
    // Blending off: the mesh renderer adds the ALPHA_TEST flag.
    AlphaTest = 1,
    Alpha = 2,
    Additive = 3,
    Multiply = 4,
    Premultiplied = 5,
};

// Values above 3 keep the depth state but test and write nothing.
enum class DepthMode : u8
{
    // No depth-stencil state at all.
    Disabled = 0,
    ReadWrite = 1,
    ReadOnly = 2,
    WriteOnly = 3,
};

// Other values cull nothing.
enum class CullModeConfig : u8
{
    None = 0,
    Back = 1,
    Front = 2,
};

inline constexpr u32 kMaxPipelineColorTargets = 8;

struct PipelineConfig
{
    // Not owned: the holder keeps the text alive.
    StringView shader;
    ShaderFlags flags = 0;
    VertexLayoutType vertexLayout = VertexLayoutType::Mesh;
    // Zero everywhere in this system; compared and hashed only.
    u32 reserved0 = 0;
    u8 reserved1 = 0;
    // 1: the per-instance offsets buffer follows the vertex buffers.
    u8 instanceOffsets = 0;
    rhi::PrimitiveTopology topology = rhi::PrimitiveTopology::TriangleList;
    CullModeConfig cull = CullModeConfig::Back;
    // 0 counter-clockwise front faces, non-zero clockwise.
    u32 frontFace = 0;
    // 0 filled, non-zero lines.
    u32 polygonMode = 0;
    BlendMode blend = BlendMode::Opaque;
    // Bits 0-3: red, green, blue, alpha.
    u8 writeMask = 0x0F;
    DepthMode depth = DepthMode::ReadWrite;
    rhi::CompareFunction depthCompare = rhi::CompareFunction::Greater;
    rhi::TextureFormat depthFormat = rhi::TextureFormat::Depth32Float;
    i16 depthBias = 0;
    f32 depthBiasSlopeScale = 0.0f;
    rhi::TextureFormat colorFormats[kMaxPipelineColorTargets] = {rhi::TextureFormat::BGRA8Unorm};
    // Beyond 8 only the first 8 formats are used.
    u8 colorCount = 1;
    u8 sampleCount = 1;
    // 1: no fragment stage.
    u8 depthOnly = 0;
    // 1: targets 1 and up write `writeMask`; 0: they write nothing.
    u8 writeAllTargets = 1;

    u64 HashCode() const noexcept;
    // The same, given ShaderNameHash of the shader name.
    u64 HashCode(u64 nameHash) const noexcept;
    // Colour formats at or beyond the count are ignored.
    bool operator==(PipelineConfig const& other) const noexcept;
    // The same without the shader names.
    bool StateEquals(PipelineConfig const& other) const noexcept;

    static PipelineConfig ForOpaqueMesh(StringView shader, ShaderFlags flags) noexcept;
    static PipelineConfig ForTransparentMesh(StringView shader, ShaderFlags flags) noexcept;
    static PipelineConfig ForSkybox(StringView shader) noexcept;
    static PipelineConfig ForSprites(StringView shader) noexcept;
    static PipelineConfig ForFullscreen(StringView shader) noexcept;
};

// The blend state `mode` gives colour target 0; none means blending off.
core::Optional<rhi::BlendState> BlendStateFor(BlendMode mode) noexcept;

class VertexLayoutHelper
{
public:
    // 0 for None and values above 5.
    static u32 Stride(VertexLayoutType type) noexcept;
    // Empty for None and values above 5; SkinnedMesh has Mesh's attributes.
    static core::Span<rhi::VertexAttribute const> Attributes(VertexLayoutType type) noexcept;
    // Per-vertex stepping.
    static rhi::VertexBufferLayout BufferLayout(VertexLayoutType type) noexcept;
    static u32 SkinningStreamStride() noexcept;
    static core::Span<rhi::VertexAttribute const> SkinningStreamAttributes() noexcept;
    static rhi::VertexBufferLayout SkinningStreamBufferLayout() noexcept;
    static rhi::VertexBufferLayout InstanceOffsetsBufferLayout() noexcept;
    // The buffers of a pipeline built from `config`, in slot order (mesh,
    // skinning, instance offsets, as present); returns how many were written.
    static u32 VertexBuffers(PipelineConfig const& config, rhi::VertexBufferLayout (&out)[3]) noexcept;
};

} // namespace foundation::materials
