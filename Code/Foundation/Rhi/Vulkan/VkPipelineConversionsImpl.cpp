/*
 * Turns the interface's pipeline enumerations and state structs into the Vulkan values and
 * create-info structs that pipeline creation takes. Dense enumerations go through constant tables
 * read by one bounds-checked lookup, while smaller or sparse ones use a switch or a comparison,
 * and both give a valid Vulkan value for input they do not recognise. The struct converters are
 * built on these scalar converters, so a change to a table reaches blend, depth-stencil and
 * rasterization state alike. Nothing here holds state or creates Vulkan objects, so the functions
 * can be called in any order.
 */
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"

namespace foundation::rhi::vk
{

namespace
{
// Indexed by VertexFormat value.
constexpr VkFormat kVertexFormats[] = {
    VK_FORMAT_R8G8_UINT,        VK_FORMAT_R8G8B8A8_UINT,       VK_FORMAT_R8G8_SINT,    VK_FORMAT_R8G8B8A8_SINT,
    VK_FORMAT_R8G8_UNORM,       VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8_SNORM,   VK_FORMAT_R8G8B8A8_SNORM,
    VK_FORMAT_R16G16_UINT,      VK_FORMAT_R16G16B16A16_UINT,   VK_FORMAT_R16G16_SINT,  VK_FORMAT_R16G16B16A16_SINT,
    VK_FORMAT_R16G16_UNORM,     VK_FORMAT_R16G16B16A16_UNORM,  VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16B16A16_SNORM,
    VK_FORMAT_R16G16_SFLOAT,    VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32_SFLOAT,   VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32_UINT,     VK_FORMAT_R32G32_UINT,
    VK_FORMAT_R32G32B32_UINT,   VK_FORMAT_R32G32B32A32_UINT,   VK_FORMAT_R32_SINT,     VK_FORMAT_R32G32_SINT,
    VK_FORMAT_R32G32B32_SINT,   VK_FORMAT_R32G32B32A32_SINT,
};

// Entries follow the numeric order of BlendFactor, which is not Vulkan's order: value 4 gives
// SRC_ALPHA here, while 4 in VkBlendFactor is DST_COLOR. A plain cast would therefore pick wrong
// factors, and inserting an entry shifts the meaning of each value after it.
constexpr VkBlendFactor kBlendFactors[] = {
    VK_BLEND_FACTOR_ZERO,
    VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
    VK_BLEND_FACTOR_CONSTANT_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
};

constexpr VkBlendOp kBlendOps[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN,
                                   VK_BLEND_OP_MAX};

// Position is the CompareFunction value, so 3 gives LESS_OR_EQUAL and 8 is past the end. Depth
// tests and both stencil faces read this same table.
constexpr VkCompareOp kCompareOps[] = {
    VK_COMPARE_OP_NEVER,
    VK_COMPARE_OP_LESS,
    VK_COMPARE_OP_EQUAL,
    VK_COMPARE_OP_LESS_OR_EQUAL,
    VK_COMPARE_OP_GREATER,
    VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_GREATER_OR_EQUAL,
    VK_COMPARE_OP_ALWAYS,
};

constexpr VkStencilOp kStencilOps[] = {
    VK_STENCIL_OP_KEEP,
    VK_STENCIL_OP_ZERO,
    VK_STENCIL_OP_REPLACE,
    VK_STENCIL_OP_INCREMENT_AND_CLAMP,
    VK_STENCIL_OP_DECREMENT_AND_CLAMP,
    VK_STENCIL_OP_INVERT,
    VK_STENCIL_OP_INCREMENT_AND_WRAP,
    VK_STENCIL_OP_DECREMENT_AND_WRAP,
};

// There is no entry for triangle fans or patches; a value of 5 or more becomes a triangle list in
// toVkTopology.
constexpr VkPrimitiveTopology kTopologies[] = {
    VK_PRIMITIVE_TOPOLOGY_POINT_LIST,    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,      VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
};

// The table's entry for `value`, or `fallback` past its end.
template <class T, usize N>
T Lookup(T const (&table)[N], u32 value, T fallback) noexcept
{
    // The value is unsigned, so a negative enumerator cast to u32 becomes huge and also takes the
    // fallback. With the 13 blend factors, 12 reads the last entry and 13 returns the fallback.
    // Only the upper bound is checked: a table in the wrong order still yields a valid but
    // different value.
    return value < N ? table[value] : fallback;
}
} // namespace

VkFormat toVkVertexFormat(VertexFormat format) noexcept
{
    // UNDEFINED marks an unknown format, unlike the other lookups, whose fallbacks are usable
    // values.
    return Lookup(kVertexFormats, u32(format), VK_FORMAT_UNDEFINED);
}

VkBlendFactor toVkBlendFactor(BlendFactor factor) noexcept
{
    return Lookup(kBlendFactors, u32(factor), VK_BLEND_FACTOR_ZERO);
}

VkBlendOp toVkBlendOp(BlendOperation operation) noexcept
{
    return Lookup(kBlendOps, u32(operation), VK_BLEND_OP_ADD);
}

VkCompareOp toVkCompareOp(CompareFunction function) noexcept
{
    return Lookup(kCompareOps, u32(function), VK_COMPARE_OP_NEVER);
}

VkStencilOp toVkStencilOp(StencilOperation operation) noexcept
{
    return Lookup(kStencilOps, u32(operation), VK_STENCIL_OP_KEEP);
}

VkPrimitiveTopology toVkTopology(PrimitiveTopology topology) noexcept
{
    return Lookup(kTopologies, u32(topology), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
}

VkCullModeFlags toVkCullMode(CullMode mode) noexcept
{
    switch (mode)
    {
    case CullMode::Front:
        return VK_CULL_MODE_FRONT_BIT;
    case CullMode::Back:
        return VK_CULL_MODE_BACK_BIT;
    // Any value other than Front or Back culls nothing, so both faces are drawn.
    default:
        return VK_CULL_MODE_NONE;
    }
}

VkFrontFace toVkFrontFace(FrontFace face) noexcept
{
    return face == FrontFace::CounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
}

VkPolygonMode toVkPolygonMode(FillMode mode) noexcept
{
    // Whatever is not Solid becomes LINE, which Vulkan accepts only on a device with the
    // fillModeNonSolid feature enabled.
    return mode == FillMode::Solid ? VK_POLYGON_MODE_FILL : VK_POLYGON_MODE_LINE;
}

VkSampleCountFlagBits toVkSampleCount(u32 count) noexcept
{
    // The sample-count bits are the counts themselves.
    return VkSampleCountFlagBits(EffectiveSampleCount(count));
}

VkShaderStageFlagBits toVkRayTracingStage(ShaderStage stage) noexcept
{
    // The switch compares whole values and does not test bits, so pass one stage at a time. A
    // stage outside the five cases, including a graphics or compute stage, comes back as raygen.
    switch (stage)
    {
    case ShaderStage::ClosestHit:
        return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    case ShaderStage::Miss:
        return VK_SHADER_STAGE_MISS_BIT_KHR;
    case ShaderStage::AnyHit:
        return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    case ShaderStage::Intersection:
        return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
    case ShaderStage::Callable:
        return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    default:
        return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    }
}

VkRayTracingShaderGroupTypeKHR toVkShaderGroupType(RayTracingShaderGroupType type) noexcept
{
    switch (type)
    {
    case RayTracingShaderGroupType::TrianglesHitGroup:
        return VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
    case RayTracingShaderGroupType::ProceduralHitGroup:
        return VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR;
    // GENERAL is the group type for raygen, miss and callable shaders, which stand alone instead
    // of forming a hit group.
    default:
        return VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
    }
}

VkPipelineRasterizationStateCreateInfo toVkRasterization(PrimitiveState const& primitive,
                                                         DepthStencilState const* depthStencil) noexcept
{
    VkPipelineRasterizationStateCreateInfo state{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // The sense is inverted: in core Vulkan, enabling depth clamp is what turns off clipping
    // against the near and far planes. With depthClip false, depthClampEnable is true, and the
    // device needs the depthClamp feature.
    state.depthClampEnable = primitive.depthClip ? VK_FALSE : VK_TRUE;
    state.rasterizerDiscardEnable = VK_FALSE;
    state.polygonMode = toVkPolygonMode(primitive.fillMode);
    state.cullMode = toVkCullMode(primitive.cullMode);
    state.frontFace = toVkFrontFace(primitive.frontFace);
    // Vulkan requires exactly 1.0 unless the wideLines feature is enabled.
    state.lineWidth = 1.0f;
    // Without a depth-stencil state the bias fields keep the zeros of the initialiser above, and
    // zero in depthBiasEnable is VK_FALSE.
    if (depthStencil != nullptr)
    {
        state.depthBiasConstantFactor = f32(depthStencil->depthBias);
        state.depthBiasSlopeFactor = depthStencil->depthBiasSlopeScale;
        state.depthBiasClamp = depthStencil->depthBiasClamp;
        // A clamp alone biases nothing.
        state.depthBiasEnable = depthStencil->DepthBiasEnabled() ? VK_TRUE : VK_FALSE;
    }
    return state;
}

VkPipelineDepthStencilStateCreateInfo toVkDepthStencil(DepthStencilState const& state) noexcept
{
    // Builds one face's state. The operations and comparison come from that face, but both masks
    // come from the enclosing state, so front and back share the same read and write masks.
    auto face = [&state](StencilFaceState const& from)
    {
        VkStencilOpState to{};
        to.failOp = toVkStencilOp(from.failOp);
        to.passOp = toVkStencilOp(from.passOp);
        to.depthFailOp = toVkStencilOp(from.depthFailOp);
        to.compareOp = toVkCompareOp(from.compare);
        to.compareMask = state.stencilReadMask;
        to.writeMask = state.stencilWriteMask;
        // Set by the pass encoder.
        to.reference = 0;
        return to;
    };
    VkPipelineDepthStencilStateCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    info.depthTestEnable = state.depthTestEnabled ? VK_TRUE : VK_FALSE;
    // Vulkan writes no depth while the depth test is disabled, so this flag matters only together
    // with depthTestEnable. To write depth unconditionally, enable the test and compare with
    // ALWAYS.
    info.depthWriteEnable = state.depthWriteEnabled ? VK_TRUE : VK_FALSE;
    info.depthCompareOp = toVkCompareOp(state.depthCompare);
    info.depthBoundsTestEnable = VK_FALSE;
    info.stencilTestEnable = state.stencilEnabled ? VK_TRUE : VK_FALSE;
    info.front = face(state.stencilFront);
    info.back = face(state.stencilBack);
    return info;
}

VkPipelineColorBlendAttachmentState toVkColorBlendAttachment(ColorTargetState const& target,
                                                             bool fragmentStage) noexcept
{
    VkPipelineColorBlendAttachmentState state{};
    // When this is skipped, the zeroed state leaves blendEnable false and the factors are ignored.
    if (fragmentStage && target.blend.HasValue())
    {
        BlendState const& blend = target.blend.Value();
        state.blendEnable = VK_TRUE;
        state.srcColorBlendFactor = toVkBlendFactor(blend.color.srcFactor);
        state.dstColorBlendFactor = toVkBlendFactor(blend.color.dstFactor);
        state.colorBlendOp = toVkBlendOp(blend.color.operation);
        state.srcAlphaBlendFactor = toVkBlendFactor(blend.alpha.srcFactor);
        state.dstAlphaBlendFactor = toVkBlendFactor(blend.alpha.dstFactor);
        state.alphaBlendOp = toVkBlendOp(blend.alpha.operation);
    }
    // Vulkan defines four component bits, R=1, G=2, B=4 and A=8. The mask drops anything above
    // them, so 0x1F becomes 0xF.
    state.colorWriteMask = VkColorComponentFlags(u32(target.writeMask) & 0xFu);
    return state;
}

VkFormat depthAttachmentFormat(TextureFormat format) noexcept
{
    // Dynamic rendering names depth and stencil formats separately. A format with both aspects
    // gives the same VkFormat here and in stencilAttachmentFormat; a depth-only one gives
    // UNDEFINED there.
    return HasDepthAspect(format) ? toVkFormat(format) : VK_FORMAT_UNDEFINED;
}

VkFormat stencilAttachmentFormat(TextureFormat format) noexcept
{
    return HasStencilAspect(format) ? toVkFormat(format) : VK_FORMAT_UNDEFINED;
}

} // namespace foundation::rhi::vk
