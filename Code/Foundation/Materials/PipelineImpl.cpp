/*
 * Describes render pipeline state as plain data: preset configurations, their hash and equality,
 * and the translation into rhi blend states and vertex buffer layouts. The presets go through one
 * helper that fills the fields they differ in. Hashing and comparison list the same fields by
 * hand, so a field added to one has to be added to the other. The vertex helpers answer from
 * constant attribute tables and separately written strides, which must agree byte for byte. No
 * mutable state is kept between calls.
 */
#include "Foundation/Materials/Pipeline.h"

#include <cstring>

namespace foundation::materials
{

namespace
{

using rhi::VertexAttribute;
using rhi::VertexFormat;

// Each entry is a format, a byte offset and a location number. The locations of the mesh tables (0
// to 4), the instance table (5) and the skinning table (6 and 7) do not overlap, because
// VertexBuffers can put all three in one pipeline.
constexpr VertexAttribute kPositionOnly[] = {{VertexFormat::Float32x3, 0, 0}};
constexpr VertexAttribute kPositionUVColor[] = {
    {VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x2, 12, 1}, {VertexFormat::Float32x4, 20, 2}};
constexpr VertexAttribute kMeshNoTangent[] = {
    {VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x3, 12, 1}, {VertexFormat::Float32x2, 24, 2}};
// Offsets are running sums of the sizes before them: 12 + 12 + 8 puts the packed Unorm8x4 at 32,
// and its 4 bytes put the last entry at 36. That one ends at 52, the stride for Mesh.
constexpr VertexAttribute kMesh[] = {{VertexFormat::Float32x3, 0, 0},
                                     {VertexFormat::Float32x3, 12, 1},
                                     {VertexFormat::Float32x2, 24, 2},
                                     {VertexFormat::Unorm8x4, 32, 3},
                                     {VertexFormat::Float32x4, 36, 4}};
// Four 16-bit joint indices in two 32-bit lanes, then four weights.
constexpr VertexAttribute kSkinningStream[] = {{VertexFormat::Uint32x2, 0, 6}, {VertexFormat::Float32x4, 8, 7}};
constexpr VertexAttribute kInstanceOffsets[] = {{VertexFormat::Uint32x4, 0, 5}};

// Taking the array by reference lets N come from the table itself, so adding an attribute needs no
// separate count. The span only points at the table, which therefore has to be static.
template <usize N>
constexpr core::Span<VertexAttribute const> SpanOf(VertexAttribute const (&table)[N]) noexcept
{
    return core::Span<VertexAttribute const>(table, N);
}

// Order-sensitive: folding 1 then 2 from zero gives 33, folding 2 then 1 gives 63.
constexpr u64 Fold(u64 hash, u64 value) noexcept
{
    return hash * 31 + value;
}

// Takes the bit pattern because an integer cast would drop the fraction, turning 0.25 and 0.5 both
// into 0.
u32 FloatBits(f32 value) noexcept
{
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Keeps the loops over colorFormats inside the array even when a configuration carries a count
// above the limit.
u32 UsedColorTargets(u8 count) noexcept
{
    return count < kMaxPipelineColorTargets ? count : kMaxPipelineColorTargets;
}

// Fields not assigned here keep the values a default-constructed PipelineConfig has.
PipelineConfig Preset(StringView shader, ShaderFlags flags, VertexLayoutType layout, CullModeConfig cull,
                      BlendMode blend, DepthMode depth, rhi::CompareFunction compare) noexcept
{
    PipelineConfig config;
    config.shader = shader;
    config.flags = flags;
    config.vertexLayout = layout;
    config.cull = cull;
    config.blend = blend;
    config.depth = depth;
    config.depthCompare = compare;
    return config;
}

} // namespace

u64 PipelineConfig::HashCode() const noexcept
{
    return HashCode(shaders::ShaderNameHash(shader));
}

// For a caller that already has the name's hash. It must come from ShaderNameHash on the same
// shader, or the result will not match the overload without arguments.
u64 PipelineConfig::HashCode(u64 nameHash) const noexcept
{
    // hash * 31 + value per field, in order. Summed as value * 31^k the
    // products do not wait on each other, unlike the chain of folds.
    constexpr auto power = [](u32 exponent) constexpr
    {
        u64 result = 1;
        for (u32 i = 0; i < exponent; ++i)
            result *= 31;
        return result;
    };
    // A field's position decides its power of 31, so reordering entries changes the hash. The u16
    // cast makes a depth bias of -1 count as 65535 instead of being sign-extended to 64 bits.
    u64 const fields[16] = {flags,
                            u8(vertexLayout),
                            reserved0,
                            reserved1,
                            instanceOffsets,
                            u32(topology),
                            u8(cull),
                            frontFace,
                            polygonMode,
                            u8(blend),
                            writeMask,
                            u8(depth),
                            u32(depthCompare),
                            u32(depthFormat),
                            static_cast<core::u16>(depthBias),
                            FloatBits(depthBiasSlopeScale)};
    // There is one power more than there are fields, since the name hash sits in front of all 16.
    // Unsigned arithmetic wraps modulo 2^64, so the sum equals the chain of folds even when
    // products overflow.
    constexpr u64 kPowers[17] = {power(0),  power(1),  power(2),  power(3),  power(4),  power(5),
                                 power(6),  power(7),  power(8),  power(9),  power(10), power(11),
                                 power(12), power(13), power(14), power(15), power(16)};
    u64 h = nameHash * kPowers[16];
    for (u32 i = 0; i < 16; ++i)
        h += fields[i] * kPowers[15 - i];
    // The number of formats varies, so these are folded one by one. Entries past colorCount are
    // left out, as StateEquals ignores them too.
    for (u32 i = 0, used = UsedColorTargets(colorCount); i < used; ++i)
        h = Fold(h, u32(colorFormats[i]));
    // Four more folds written as one sum. With h = 1, one color target, 4 samples and both flags
    // false, it is 923521 + 29791 + 3844 = 957156.
    return h * kPowers[4] + u64(colorCount) * kPowers[3] + u64(sampleCount) * kPowers[2] +
           u64(depthOnly) * kPowers[1] + u64(writeAllTargets);
}

bool PipelineConfig::operator==(PipelineConfig const& other) const noexcept
{
    return shader == other.shader && StateEquals(other);
}

// Compares everything but the shader name, which operator== adds.
bool PipelineConfig::StateEquals(PipelineConfig const& other) const noexcept
{
    if (flags != other.flags || vertexLayout != other.vertexLayout || reserved0 != other.reserved0 ||
        reserved1 != other.reserved1 || instanceOffsets != other.instanceOffsets || topology != other.topology ||
        cull != other.cull || frontFace != other.frontFace || polygonMode != other.polygonMode ||
        blend != other.blend || writeMask != other.writeMask || depth != other.depth ||
        depthCompare != other.depthCompare || depthFormat != other.depthFormat || depthBias != other.depthBias ||
        depthBiasSlopeScale != other.depthBiasSlopeScale || colorCount != other.colorCount ||
        sampleCount != other.sampleCount || depthOnly != other.depthOnly || writeAllTargets != other.writeAllTargets)
        return false;
    // colorCount is already known to be equal here, so one bound serves both sides. Stale formats
    // beyond it do not make two configurations differ.
    for (u32 i = 0, used = UsedColorTargets(colorCount); i < used; ++i)
        if (colorFormats[i] != other.colorFormats[i])
            return false;
    return true;
}

// Greater passes a fragment whose depth is larger than the stored one, so this preset expects
// nearer surfaces to have larger depth values.
PipelineConfig PipelineConfig::ForOpaqueMesh(StringView shader, ShaderFlags flags) noexcept
{
    return Preset(shader, flags, VertexLayoutType::Mesh, CullModeConfig::Back, BlendMode::Opaque,
                  DepthMode::ReadWrite, rhi::CompareFunction::Greater);
}

PipelineConfig PipelineConfig::ForTransparentMesh(StringView shader, ShaderFlags flags) noexcept
{
    return Preset(shader, flags, VertexLayoutType::Mesh, CullModeConfig::Back, BlendMode::Alpha,
                  DepthMode::ReadOnly, rhi::CompareFunction::Greater);
}

// Front faces are culled because the box is seen from inside. GreaterEqual lets a sky fragment at
// depth 0 pass against a buffer cleared to 0, where Greater would reject it.
PipelineConfig PipelineConfig::ForSkybox(StringView shader) noexcept
{
    return Preset(shader, 0, VertexLayoutType::PositionOnly, CullModeConfig::Front, BlendMode::Opaque,
                  DepthMode::ReadOnly, rhi::CompareFunction::GreaterEqual);
}

PipelineConfig PipelineConfig::ForSprites(StringView shader) noexcept
{
    return Preset(shader, 0, VertexLayoutType::PositionUVColor, CullModeConfig::None, BlendMode::Alpha,
                  DepthMode::ReadOnly, rhi::CompareFunction::Greater);
}

PipelineConfig PipelineConfig::ForFullscreen(StringView shader) noexcept
{
    return Preset(shader, 0, VertexLayoutType::None, CullModeConfig::None, BlendMode::Opaque, DepthMode::Disabled,
                  rhi::CompareFunction::Greater);
}

// An empty result means no blending. Opaque, AlphaTest and values outside the enumeration all end
// there through the default case.
core::Optional<rhi::BlendState> BlendStateFor(BlendMode mode) noexcept
{
    using rhi::BlendFactor;
    auto const state = [](BlendFactor colorSource, BlendFactor colorDestination, BlendFactor alphaSource,
                          BlendFactor alphaDestination) {
        rhi::BlendState blend;
        blend.color = {colorSource, colorDestination, rhi::BlendOperation::Add};
        blend.alpha = {alphaSource, alphaDestination, rhi::BlendOperation::Add};
        return core::Optional<rhi::BlendState>(blend);
    };
    switch (mode)
    {
    // Alpha uses One as its source factor so that coverage is not squared: a source alpha of 0.25
    // over a destination alpha of 1 gives 0.25 + 0.75 = 1.
    case BlendMode::Alpha:
        return state(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                     BlendFactor::OneMinusSrcAlpha);
    case BlendMode::Additive: return state(BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One);
    case BlendMode::Multiply: return state(BlendFactor::Dst, BlendFactor::Zero, BlendFactor::Dst, BlendFactor::Zero);
    case BlendMode::Premultiplied:
        return state(BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                     BlendFactor::OneMinusSrcAlpha);
    default: return core::Optional<rhi::BlendState>();
    }
}

// Must equal the end of the last attribute in the matching table, for example 12 + 8 + 16 = 36 for
// PositionUVColor. SkinnedMesh shares the Mesh stride because its joints and weights come from a
// second buffer.
u32 VertexLayoutHelper::Stride(VertexLayoutType type) noexcept
{
    switch (type)
    {
    case VertexLayoutType::PositionOnly: return 12;
    case VertexLayoutType::PositionUVColor: return 36;
    case VertexLayoutType::MeshNoTangent: return 32;
    case VertexLayoutType::Mesh:
    case VertexLayoutType::SkinnedMesh: return 52;
    default: return 0;
    }
}

core::Span<rhi::VertexAttribute const> VertexLayoutHelper::Attributes(VertexLayoutType type) noexcept
{
    switch (type)
    {
    case VertexLayoutType::PositionOnly: return SpanOf(kPositionOnly);
    case VertexLayoutType::PositionUVColor: return SpanOf(kPositionUVColor);
    case VertexLayoutType::MeshNoTangent: return SpanOf(kMeshNoTangent);
    case VertexLayoutType::Mesh:
    case VertexLayoutType::SkinnedMesh: return SpanOf(kMesh);
    default: return core::Span<rhi::VertexAttribute const>();
    }
}

// A layout type without a table yields stride 0 and an empty attribute span.
rhi::VertexBufferLayout VertexLayoutHelper::BufferLayout(VertexLayoutType type) noexcept
{
    return rhi::VertexBufferLayout{Stride(type), rhi::VertexStepMode::Vertex, Attributes(type)};
}

u32 VertexLayoutHelper::SkinningStreamStride() noexcept
{
    return 24;
}

core::Span<rhi::VertexAttribute const> VertexLayoutHelper::SkinningStreamAttributes() noexcept
{
    return SpanOf(kSkinningStream);
}

rhi::VertexBufferLayout VertexLayoutHelper::SkinningStreamBufferLayout() noexcept
{
    return rhi::VertexBufferLayout{SkinningStreamStride(), rhi::VertexStepMode::Vertex, SpanOf(kSkinningStream)};
}

rhi::VertexBufferLayout VertexLayoutHelper::InstanceOffsetsBufferLayout() noexcept
{
    return rhi::VertexBufferLayout{16, rhi::VertexStepMode::Instance, SpanOf(kInstanceOffsets)};
}

// Fills out from the front without gaps and returns how many entries are set; the rest are left
// untouched. The slot of the instance buffer therefore depends on the layout: 0 for None, 1 for
// Mesh, 2 for SkinnedMesh. Callers have to bind their buffers in this same order.
u32 VertexLayoutHelper::VertexBuffers(PipelineConfig const& config, rhi::VertexBufferLayout (&out)[3]) noexcept
{
    u32 count = 0;
    if (config.vertexLayout != VertexLayoutType::None)
        out[count++] = BufferLayout(config.vertexLayout);
    if (config.vertexLayout == VertexLayoutType::SkinnedMesh)
        out[count++] = SkinningStreamBufferLayout();
    // Only the exact value 1 adds the buffer; other nonzero values do not.
    if (config.instanceOffsets == 1)
        out[count++] = InstanceOffsetsBufferLayout();
    return count;
}

} // namespace foundation::materials
