/*
 * Tests how portable pipeline descriptions become Vulkan ones, how pipelines are built from them,
 * and how the driver's pipeline cache survives in a file. The conversion tests need no device:
 * they feed enum values and state structs to the toVk functions and compare the result with
 * literal tables. The VkPipelineTest cases start from one valid triangle description, change part
 * of it, and check both the internal builder's status and what the device returns. The last group
 * first checks the wrapping of a cache blob in plain memory, then creates and destroys real
 * devices on a temporary file and reads that file back between runs.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkPipelineCacheFile.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"
#include "VulkanTestShaders.h"
#include "VulkanTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace foundation::rhi::vk::testing
{
namespace
{

// VertexFormat is a contiguous range of values, 0 to 29, and the Vulkan format depends on the
// number alone. Inserting a format in the middle of the enum shifts the later ones and fails here.
TEST(VkPipelineConversions, VertexFormatsFollowTheTableAndEndAt29)
{
    // The array index is the numeric VertexFormat: entry 18 is one 32-bit float and entry 20 is
    // three of them. Entries must stay in enum order.
    VkFormat const expected[] = {
        VK_FORMAT_R8G8_UINT,        VK_FORMAT_R8G8B8A8_UINT,       VK_FORMAT_R8G8_SINT,    VK_FORMAT_R8G8B8A8_SINT,
        VK_FORMAT_R8G8_UNORM,       VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8_SNORM,   VK_FORMAT_R8G8B8A8_SNORM,
        VK_FORMAT_R16G16_UINT,      VK_FORMAT_R16G16B16A16_UINT,   VK_FORMAT_R16G16_SINT,  VK_FORMAT_R16G16B16A16_SINT,
        VK_FORMAT_R16G16_UNORM,     VK_FORMAT_R16G16B16A16_UNORM,  VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16B16A16_SNORM,
        VK_FORMAT_R16G16_SFLOAT,    VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32_SFLOAT,   VK_FORMAT_R32G32_SFLOAT,
        VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32_UINT,     VK_FORMAT_R32G32_UINT,
        VK_FORMAT_R32G32B32_UINT,   VK_FORMAT_R32G32B32A32_UINT,   VK_FORMAT_R32_SINT,     VK_FORMAT_R32G32_SINT,
        VK_FORMAT_R32G32B32_SINT,   VK_FORMAT_R32G32B32A32_SINT,
    };
    for (u32 value = 0; value < 30; ++value)
        EXPECT_EQ(toVkVertexFormat(VertexFormat(value)), expected[value]) << "vertex format " << value;
    // Covers the first value past the table, its neighbour, a far one and the largest u32. A bare
    // array lookup without a bounds check would read past its end for these.
    for (u32 value : {30u, 31u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(toVkVertexFormat(VertexFormat(value)), VK_FORMAT_UNDEFINED) << "vertex format " << value;
}

// Where a table below is longer than the set of distinct mappings, the surplus entries hold the
// fallback for values outside the enum. The loop bounds are literals, so a new enumerator needs
// both a table entry and a larger bound.
TEST(VkPipelineConversions, EnumerationsMapByTheirTablesAndDefaultOutsideThem)
{
    // Index 13 is the fallback: the constant-colour factors end at 12, and 13 is expected to give
    // ZERO again.
    VkBlendFactor const factors[] = {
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
        VK_BLEND_FACTOR_ZERO,
    };
    for (u32 value = 0; value < 14; ++value)
        EXPECT_EQ(toVkBlendFactor(BlendFactor(value)), factors[value]) << "blend factor " << value;

    // Index 5 lies past MAX and falls back to ADD.
    VkBlendOp const operations[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                    VK_BLEND_OP_MIN, VK_BLEND_OP_MAX,      VK_BLEND_OP_ADD};
    for (u32 value = 0; value < 6; ++value)
        EXPECT_EQ(toVkBlendOp(BlendOperation(value)), operations[value]) << "blend operation " << value;

    // Index 8 lies past ALWAYS and falls back to NEVER, so an unknown comparison rejects instead
    // of accepting.
    VkCompareOp const compares[] = {VK_COMPARE_OP_NEVER,
                                    VK_COMPARE_OP_LESS,
                                    VK_COMPARE_OP_EQUAL,
                                    VK_COMPARE_OP_LESS_OR_EQUAL,
                                    VK_COMPARE_OP_GREATER,
                                    VK_COMPARE_OP_NOT_EQUAL,
                                    VK_COMPARE_OP_GREATER_OR_EQUAL,
                                    VK_COMPARE_OP_ALWAYS,
                                    VK_COMPARE_OP_NEVER};
    for (u32 value = 0; value < 9; ++value)
        EXPECT_EQ(toVkCompareOp(CompareFunction(value)), compares[value]) << "compare function " << value;

    // Vulkan's own numbering puts INVERT before the two wrapping operations, as this table does.
    // Index 8 is the fallback and leaves the stencil value unchanged.
    VkStencilOp const stencils[] = {VK_STENCIL_OP_KEEP,
                                    VK_STENCIL_OP_ZERO,
                                    VK_STENCIL_OP_REPLACE,
                                    VK_STENCIL_OP_INCREMENT_AND_CLAMP,
                                    VK_STENCIL_OP_DECREMENT_AND_CLAMP,
                                    VK_STENCIL_OP_INVERT,
                                    VK_STENCIL_OP_INCREMENT_AND_WRAP,
                                    VK_STENCIL_OP_DECREMENT_AND_WRAP,
                                    VK_STENCIL_OP_KEEP};
    for (u32 value = 0; value < 9; ++value)
        EXPECT_EQ(toVkStencilOp(StencilOperation(value)), stencils[value]) << "stencil operation " << value;

    // Values 5, 6 and 7 are expected to become triangle lists. Value 7 is used again further down,
    // to build a whole pipeline.
    VkPrimitiveTopology const topologies[] = {
        VK_PRIMITIVE_TOPOLOGY_POINT_LIST,    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,      VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};
    for (u32 value = 0; value < 8; ++value)
        EXPECT_EQ(toVkTopology(PrimitiveTopology(value)), topologies[value]) << "topology " << value;

    EXPECT_EQ(toVkCullMode(CullMode::None), VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(toVkCullMode(CullMode::Front), VkCullModeFlags(VK_CULL_MODE_FRONT_BIT));
    EXPECT_EQ(toVkCullMode(CullMode::Back), VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    // 3 would mean front and back together if the number were passed through as Vulkan flag bits.
    // It has to give no culling instead.
    EXPECT_EQ(toVkCullMode(CullMode(3)), VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(toVkFrontFace(FrontFace::CounterClockwise), VK_FRONT_FACE_COUNTER_CLOCKWISE);
    EXPECT_EQ(toVkFrontFace(FrontFace::Clockwise), VK_FRONT_FACE_CLOCKWISE);
    // The fallback is clockwise, so an unknown value does not behave like CounterClockwise.
    EXPECT_EQ(toVkFrontFace(FrontFace(2)), VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(toVkPolygonMode(FillMode::Solid), VK_POLYGON_MODE_FILL);
    // Solid is the one value tested that fills. 1, 2 and 77 all give lines, so the fallback sits
    // on the wireframe side.
    for (u32 value : {1u, 2u, 77u})
        EXPECT_EQ(toVkPolygonMode(FillMode(value)), VK_POLYGON_MODE_LINE) << "fill mode " << value;

    struct SampleCase
    {
        u32 requested;
        VkSampleCountFlagBits expected;
    };
    // A Vulkan sample flag has the same number as its count, so a plain cast would look right for
    // 1 to 64. The odd rows rule that out: 0 is no flag, 3 and 6 would be two flags at once (6 is
    // 4 plus 2), and 128 is past the largest. These all fall back to one sample.
    SampleCase const samples[] = {
        {0, VK_SAMPLE_COUNT_1_BIT},   {1, VK_SAMPLE_COUNT_1_BIT},   {2, VK_SAMPLE_COUNT_2_BIT},
        {3, VK_SAMPLE_COUNT_1_BIT},   {4, VK_SAMPLE_COUNT_4_BIT},   {6, VK_SAMPLE_COUNT_1_BIT},
        {8, VK_SAMPLE_COUNT_8_BIT},   {16, VK_SAMPLE_COUNT_16_BIT}, {32, VK_SAMPLE_COUNT_32_BIT},
        {64, VK_SAMPLE_COUNT_64_BIT}, {128, VK_SAMPLE_COUNT_1_BIT}};
    for (SampleCase const& c : samples)
        EXPECT_EQ(toVkSampleCount(c.requested), c.expected) << "sample count " << c.requested;
}

// The stage conversion compares whole values. A mask with two ray-tracing bits set matches neither
// of them.
TEST(VkPipelineConversions, RayTracingStagesAndGroupsDefaultToRaygenAndGeneral)
{
    struct StageCase
    {
        ShaderStage stage;
        VkShaderStageFlagBits expected;
    };
    // The last three rows are the fallback: two stages that are not ray-tracing ones, and Miss
    // with AnyHit combined. A conversion that tested single bits would return a miss or any-hit
    // stage for the combined row.
    StageCase const stages[] = {
        {ShaderStage::RayGen, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
        {ShaderStage::ClosestHit, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
        {ShaderStage::Miss, VK_SHADER_STAGE_MISS_BIT_KHR},
        {ShaderStage::AnyHit, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
        {ShaderStage::Intersection, VK_SHADER_STAGE_INTERSECTION_BIT_KHR},
        {ShaderStage::Callable, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
        {ShaderStage::Vertex, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
        {ShaderStage::Compute, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
        {ShaderStage::Miss | ShaderStage::AnyHit, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
    };
    for (StageCase const& c : stages)
        EXPECT_EQ(toVkRayTracingStage(c.stage), c.expected) << "stage " << u32(c.stage);

    EXPECT_EQ(toVkShaderGroupType(RayTracingShaderGroupType::General), VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
    EXPECT_EQ(toVkShaderGroupType(RayTracingShaderGroupType::TrianglesHitGroup),
              VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(toVkShaderGroupType(RayTracingShaderGroupType::ProceduralHitGroup),
              VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR);
    // 3 is one past the procedural hit group and falls back to a general group.
    EXPECT_EQ(toVkShaderGroupType(RayTracingShaderGroupType(3)), VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
}

// Bias is switched on by a non-zero constant or a non-zero slope. The clamp only limits a bias
// that exists, so by itself it must not enable anything.
TEST(VkPipelineConversions, DepthBiasNeedsAConstantOrASlopeNotJustAClamp)
{
    PrimitiveState primitive;
    // With clipping off, the rasterizer state must turn depth clamping on, which is why
    // depthClampEnable is expected true for all four cases below.
    primitive.depthClip = false;
    primitive.cullMode = CullMode::Back;
    primitive.frontFace = FrontFace::Clockwise;
    struct Case
    {
        i32 bias;
        f32 slope;
        f32 clamp;
        bool enabled;
    };
    // The first row has only a clamp of 0.5 and stays off. The last has a constant of -2, which
    // shows that the test is for non-zero and not for greater than zero.
    Case const cases[] = {
        {0, 0.0f, 0.5f, false}, {3, 0.0f, 0.0f, true}, {0, 1.5f, 0.0f, true}, {-2, 0.0f, 0.25f, true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "bias " << c.bias << ", slope " << c.slope << ", clamp " << c.clamp);
        DepthStencilState depth;
        depth.depthBias = c.bias;
        depth.depthBiasSlopeScale = c.slope;
        depth.depthBiasClamp = c.clamp;
        VkPipelineRasterizationStateCreateInfo const state = toVkRasterization(primitive, &depth);
        EXPECT_EQ(state.depthBiasEnable, c.enabled ? VK_TRUE : VK_FALSE);
        // The three numbers are carried over even when bias is off: the first case still expects
        // 0.5 in depthBiasClamp. The integer constant becomes a float on the way.
        EXPECT_EQ(state.depthBiasConstantFactor, f32(c.bias));
        EXPECT_EQ(state.depthBiasSlopeFactor, c.slope);
        EXPECT_EQ(state.depthBiasClamp, c.clamp);
        EXPECT_EQ(state.depthClampEnable, VK_TRUE);
        EXPECT_EQ(state.cullMode, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
        EXPECT_EQ(state.frontFace, VK_FRONT_FACE_CLOCKWISE);
        EXPECT_EQ(state.lineWidth, 1.0f);
    }
    // Without a depth-stencil state nothing is biased.
    EXPECT_EQ(toVkRasterization(PrimitiveState{}, nullptr).depthBiasEnable, VK_FALSE);
    // A default PrimitiveState leaves clamping off, the opposite of the depthClip = false cases
    // above.
    EXPECT_EQ(toVkRasterization(PrimitiveState{}, nullptr).depthClampEnable, VK_FALSE);
}

// The portable state has one read mask and one write mask, while Vulkan has a pair for each face.
// Both faces must receive the same pair.
TEST(VkPipelineConversions, StencilMasksAreSharedByBothFacesAndTheReferenceIsDynamic)
{
    DepthStencilState depth;
    depth.depthTestEnabled = true;
    depth.depthWriteEnabled = true;
    depth.depthCompare = CompareFunction::GreaterEqual;
    depth.stencilEnabled = true;
    // The masks do not overlap, so swapping read and write would show in the checks below.
    depth.stencilReadMask = 0x0F;
    depth.stencilWriteMask = 0xF0;
    // The checks below fix the order of the braces: compare, stencil fail, depth fail, pass. Front
    // and back use different operations, so a swap of faces or of fields is caught.
    depth.stencilFront = {CompareFunction::Equal, StencilOperation::Zero, StencilOperation::Invert,
                          StencilOperation::Replace};
    depth.stencilBack = {CompareFunction::Less, StencilOperation::IncrementWrap, StencilOperation::Keep,
                         StencilOperation::DecrementClamp};
    VkPipelineDepthStencilStateCreateInfo const state = toVkDepthStencil(depth);
    EXPECT_EQ(state.depthTestEnable, VK_TRUE);
    EXPECT_EQ(state.depthWriteEnable, VK_TRUE);
    EXPECT_EQ(state.depthCompareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_EQ(state.depthBoundsTestEnable, VK_FALSE);
    EXPECT_EQ(state.stencilTestEnable, VK_TRUE);
    EXPECT_EQ(state.front.compareOp, VK_COMPARE_OP_EQUAL);
    EXPECT_EQ(state.front.failOp, VK_STENCIL_OP_ZERO);
    EXPECT_EQ(state.front.depthFailOp, VK_STENCIL_OP_INVERT);
    EXPECT_EQ(state.front.passOp, VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(state.back.compareOp, VK_COMPARE_OP_LESS);
    EXPECT_EQ(state.back.failOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
    EXPECT_EQ(state.back.passOp, VK_STENCIL_OP_DECREMENT_AND_CLAMP);
    for (VkStencilOpState const& face : {state.front, state.back})
    {
        EXPECT_EQ(face.compareMask, 0x0Fu);
        EXPECT_EQ(face.writeMask, 0xF0u);
        // The portable state has no reference value. The pipeline holds zero here, and the real
        // one belongs to dynamic state.
        EXPECT_EQ(face.reference, 0u);
    }
}

// Two rules meet here: write bits above the four colour channels are dropped, and blending needs
// both a blend state and a fragment stage.
TEST(VkPipelineConversions, ColourTargetsKeepFourWriteBitsAndBlendOnlyWithAFragmentStage)
{
    ColorTargetState target;
    target.format = TextureFormat::RGBA8Unorm;
    // 0x1F sets a fifth bit that no Vulkan colour component has. Masked to four bits it becomes
    // 0xF, red to alpha.
    target.writeMask = ColorWriteMask(0x1F);
    // Colour and alpha get different factors and operations, so copying one half into both would
    // fail.
    target.blend = BlendState{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
                              {BlendFactor::One, BlendFactor::Zero, BlendOperation::Max}};
    VkPipelineColorBlendAttachmentState const blended = toVkColorBlendAttachment(target, true);
    EXPECT_EQ(blended.colorWriteMask, 0xFu);
    EXPECT_EQ(blended.blendEnable, VK_TRUE);
    EXPECT_EQ(blended.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(blended.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(blended.colorBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(blended.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(blended.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(blended.alphaBlendOp, VK_BLEND_OP_MAX);

    // The same target without a fragment stage loses its blending but keeps its write mask.
    VkPipelineColorBlendAttachmentState const withoutFragment = toVkColorBlendAttachment(target, false);
    EXPECT_EQ(withoutFragment.blendEnable, VK_FALSE);
    EXPECT_EQ(withoutFragment.colorWriteMask, 0xFu);

    // With the blend state gone, blending stays off although the fragment argument is true again.
    target.blend.Reset();
    // A mask with a gap shows that single channels are mapped, not just the full set.
    target.writeMask = ColorWriteMask::Red | ColorWriteMask::Alpha;
    VkPipelineColorBlendAttachmentState const opaque = toVkColorBlendAttachment(target, true);
    EXPECT_EQ(opaque.blendEnable, VK_FALSE);
    EXPECT_EQ(opaque.colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_A_BIT));
}

// Dynamic rendering takes the depth and stencil formats separately, and an aspect that the format
// lacks must be given as undefined. A combined format appears under both.
TEST(VkPipelineConversions, DepthFormatsNameOnlyTheAspectsTheyHave)
{
    struct Case
    {
        TextureFormat format;
        bool depth;
        bool stencil;
    };
    Case const cases[] = {
        {TextureFormat::Depth16Unorm, true, false},        {TextureFormat::Depth24Plus, true, false},
        {TextureFormat::Depth24PlusStencil8, true, true},  {TextureFormat::Depth32Float, true, false},
        {TextureFormat::Depth32FloatStencil8, true, true}, {TextureFormat::Stencil8, false, true},
        {TextureFormat::RGBA8Unorm, false, false},         {TextureFormat::Undefined, false, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << u32(c.format));
        // The expected format goes through toVkFormat, so the loop checks only which aspects are
        // named and leaves the choice of Vulkan format for the 24-bit depth types open.
        EXPECT_EQ(depthAttachmentFormat(c.format), c.depth ? toVkFormat(c.format) : VK_FORMAT_UNDEFINED);
        EXPECT_EQ(stencilAttachmentFormat(c.format), c.stencil ? toVkFormat(c.format) : VK_FORMAT_UNDEFINED);
    }
    // Two literal formats anchor the loop above, which would not notice a wrong result from
    // toVkFormat.
    EXPECT_EQ(depthAttachmentFormat(TextureFormat::Depth32Float), VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(stencilAttachmentFormat(TextureFormat::Stencil8), VK_FORMAT_S8_UINT);
}

// Holds the shader modules, the layout and the vertex and target descriptions that the pipeline
// tests share. Descriptions made by triangleDesc point into these members, so they are valid only
// while the fixture lives.
class VkPipelineTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // Without a device the members stay null, and TearDown makes the same check before it
        // destroys anything.
        if (m_device == nullptr)
            return;
        m_vertex = makeShader(SpirV(kTriangleVert));
        m_fragment = makeShader(SpirV(kSolidColorFrag));
        // The same code as above, but with no entry point name stored in the module. This lets a
        // test tell a name taken from the description from one taken from the module.
        m_unnamedVertex = makeShader(SpirV(kTriangleVert), u8"");
        m_unnamedFragment = makeShader(SpirV(kSolidColorFrag), u8"");
        // One range of 16 bytes for the fragment stage, enough for a colour of four floats.
        m_layout = makePipelineLayout({}, {PushConstantRange{ShaderStage::Fragment, 0, 16}});
        ASSERT_NE(m_layout, nullptr);
    }
    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // Goes through pointers to the members, because the destroy call takes its argument by
            // reference and sets it to null. A list of copies would leave the members dangling.
            for (ShaderModule** module : {&m_vertex, &m_fragment, &m_unnamedVertex, &m_unnamedFragment})
                m_device->DestroyShaderModule(*module);
            m_device->DestroyPipelineLayout(m_layout);
        }
        VulkanTest::TearDown();
    }

    // A triangle-list pipeline drawing positions of three floats into one RGBA8 target.
    RenderPipelineDesc triangleDesc()
    {
        RenderPipelineDesc desc;
        desc.layout = m_layout;
        desc.vertexModule = m_vertex;
        // The spans here and in colorTargets borrow fixture members rather than locals, since the
        // description outlives this function.
        desc.vertexBuffers = Span<VertexBufferLayout const>(&m_vertexLayout, 1);
        FragmentState fragment;
        fragment.fragmentModule = m_fragment;
        fragment.colorTargets = Span<ColorTargetState const>(&m_target, 1);
        desc.fragment = fragment;
        return desc;
    }

    // What the back end's builder answers, and that the device then hands out nothing.
    int build(RenderPipelineDesc const& desc)
    {
        // The builder is run directly first because its status says why it refused: 1 for a
        // missing layout or vertex module, 2 for an entry point name that ends up empty. The
        // device reduces both to ErrorCode::Unknown.
        VkRenderPipelineImpl pipeline;
        int const status = pipeline.init(m_device->handle(), desc);
        EXPECT_EQ(status == 0, pipeline.handle() != VK_NULL_HANDLE);
        // Cleanup runs after a failed init as well, so it must cope with a pipeline that was never
        // created.
        pipeline.cleanup(m_device->handle());
        // Starts from a non-null pointer that is not a pipeline, so the null check below passes
        // only if a failing create really overwrites its output. The pointer is never
        // dereferenced.
        RenderPipeline* made = reinterpret_cast<RenderPipeline*>(this);
        ErrorCode const result = m_device->CreateRenderPipeline(desc, made);
        EXPECT_EQ(result, status == 0 ? ErrorCode::Ok : ErrorCode::Unknown);
        EXPECT_EQ(made != nullptr, status == 0);
        // Called after both outcomes, so destroying a null pipeline has to be harmless.
        m_device->DestroyRenderPipeline(made);
        return status;
    }

    ShaderModule* m_vertex = nullptr;
    ShaderModule* m_fragment = nullptr;
    ShaderModule* m_unnamedVertex = nullptr;
    ShaderModule* m_unnamedFragment = nullptr;
    PipelineLayout* m_layout = nullptr;
    VertexAttribute m_position{VertexFormat::Float32x3, 0, 0};
    // Keeps a pointer to m_position, which must therefore be declared before it. The stride of 12
    // is three floats of four bytes.
    VertexBufferLayout m_vertexLayout{12, VertexStepMode::Vertex, Span<VertexAttribute const>(&m_position, 1)};
    ColorTargetState m_target{TextureFormat::RGBA8Unorm, {}, ColorWriteMask::All};
};

TEST_F(VkPipelineTest, ShaderModulesTakeOnlyWholeSpirVWordsAndKeepTheirEntryPoint)
{
    ASSERT_NE(m_vertex, nullptr);
    EXPECT_TRUE(m_vertex->EntryPoint() == StringView(u8"main"));
    EXPECT_EQ(m_unnamedVertex->EntryPoint().Size(), 0u);

    char const wgsl[] = "@vertex fn main() -> @builtin(position) vec4f { return vec4f(0.0); }";
    Span<u8 const> const words = SpirV(kTriangleVert);
    // The WGSL text is 68 bytes, exactly 17 words, so a length check cannot refuse it and the
    // content has to be looked at. The second entry is real SPIR-V cut by two bytes, which leaves
    // half a word, and the third has no bytes.
    Span<u8 const> const refused[] = {
        Span<u8 const>(reinterpret_cast<u8 const*>(wgsl), sizeof(wgsl) - 1),
        Span<u8 const>(words.Data(), words.Size() - 2),
        Span<u8 const>(),
    };
    for (Span<u8 const> const& code : refused)
    {
        SCOPED_TRACE(::testing::Message() << code.Size() << " bytes");
        ShaderModuleDesc desc;
        desc.code = code;
        // Non-null on purpose, so that a refusal must write null itself.
        ShaderModule* module = reinterpret_cast<ShaderModule*>(this);
        EXPECT_EQ(m_device->CreateShaderModule(desc, module), ErrorCode::Unknown);
        EXPECT_EQ(module, nullptr);
    }

    // Code need not be word-aligned in memory.
    std::vector<u8> shifted(words.Size() + 1);
    // The copy starts one byte into the buffer, at an odd address. Vulkan reads shader code
    // through a uint32_t pointer, so these bytes cannot simply be cast and handed on.
    std::memcpy(shifted.data() + 1, words.Data(), words.Size());
    ShaderModule* module = makeShader(Span<u8 const>(shifted.data() + 1, words.Size()));
    EXPECT_NE(module, nullptr);
    m_device->DestroyShaderModule(module);
    // The destroy call also clears the caller's pointer.
    EXPECT_EQ(module, nullptr);
}

// A stage's name comes from the description if given there, otherwise from its module. The
// expected numbers are the builder's statuses: 0 built, 1 a required object is missing, 2 no name
// was found.
TEST_F(VkPipelineTest, EntryPointsFallBackToTheModulesNameAndMustNotEndUpEmpty)
{
    struct Case
    {
        char const* what;
        ShaderModule* vertex;
        char8_t const* vertexName;
        ShaderModule* fragment;
        char8_t const* fragmentName;
        int expected;
    };
    // A fragment state with no module is accepted as long as it has a name, and gives a
    // vertex-only pipeline. With neither module nor name it fails with 2, like an unnamed stage.
    // The last row has a vertex name but no vertex module, and the missing object decides: 1, not
    // 2.
    Case const cases[] = {
        {"names from the modules", m_vertex, u8"", m_fragment, u8"", 0},
        {"names given, modules unnamed", m_unnamedVertex, u8"main", m_unnamedFragment, u8"main", 0},
        {"unnamed vertex stage", m_unnamedVertex, u8"", m_fragment, u8"", 2},
        {"unnamed fragment stage", m_vertex, u8"", m_unnamedFragment, u8"", 2},
        {"no fragment module but a name: vertex only", m_vertex, u8"", nullptr, u8"main", 0},
        {"no fragment module and no name", m_vertex, u8"", nullptr, u8"", 2},
        {"no vertex module", nullptr, u8"main", m_fragment, u8"", 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderPipelineDesc desc = triangleDesc();
        desc.vertexModule = c.vertex;
        desc.vertexEntryPoint = StringView(c.vertexName);
        desc.fragment->fragmentModule = c.fragment;
        desc.fragment->fragmentEntryPoint = StringView(c.fragmentName);
        EXPECT_EQ(build(desc), c.expected);
    }
    // A missing layout gives the same status as a missing vertex module.
    RenderPipelineDesc noLayout = triangleDesc();
    noLayout.layout = nullptr;
    EXPECT_EQ(build(noLayout), 1);
}

// Goes beyond comparing structs: the driver has to accept each combination. Every case edits a
// fresh triangle description, so no edit leaks into the next case.
TEST_F(VkPipelineTest, BuildsEveryStateTheDescriptionsCanName)
{
    struct Case
    {
        char const* what;
        // A plain function pointer, so the lambdas below cannot capture anything. Data they refer
        // to must be static.
        void (*edit)(RenderPipelineDesc&);
    };
    // Static for two reasons: a lambda without captures can use it, and the spans placed in the
    // description remain valid after the lambda returns. The first target blends and has the
    // surplus mask bit, the second writes red only.
    static ColorTargetState const twoTargets[] = {
        {TextureFormat::RGBA8Unorm, BlendState{}, ColorWriteMask(0x1F)},
        {TextureFormat::R32Float, {}, ColorWriteMask::Red},
    };
    Case const cases[] = {
        {"topology 7 as a triangle list", [](RenderPipelineDesc& d) { d.primitive.topology = PrimitiveTopology(7); }},
        {"wireframe, culled, clockwise",
         [](RenderPipelineDesc& d)
         {
             d.primitive.fillMode = FillMode::Wireframe;
             d.primitive.cullMode = CullMode::Front;
             d.primitive.frontFace = FrontFace::Clockwise;
             d.primitive.depthClip = false;
         }},
        {"write mask 0x1F and blending",
         [](RenderPipelineDesc& d) { d.fragment->colorTargets = Span<ColorTargetState const>(twoTargets, 2); }},
        {"colour targets without a fragment module",
         [](RenderPipelineDesc& d)
         {
             // The name is needed although there is no module, since a fragment state with neither
             // is refused. Both colour targets remain in the description, and blending must be
             // dropped for them.
             d.fragment->fragmentModule = nullptr;
             d.fragment->fragmentEntryPoint = u8"main";
             d.fragment->colorTargets = Span<ColorTargetState const>(twoTargets, 2);
         }},
        {"depth only, Depth32Float",
         [](RenderPipelineDesc& d)
         {
             // Removes the fragment state altogether, so the pipeline has no colour targets and
             // writes depth alone.
             d.fragment.Reset();
             DepthStencilState depth;
             depth.format = TextureFormat::Depth32Float;
             depth.depthTestEnabled = true;
             depth.depthWriteEnabled = true;
             depth.depthCompare = CompareFunction::Less;
             // A clamp without constant or slope, which by the rule tested earlier leaves depth
             // bias off.
             depth.depthBiasClamp = 0.25f;
             d.depthStencil = depth;
         }},
        {"stencil only, Stencil8",
         [](RenderPipelineDesc& d)
         {
             DepthStencilState stencil;
             // A format with no depth aspect. The triangle's colour target is kept, so this is
             // stencil next to colour.
             stencil.format = TextureFormat::Stencil8;
             stencil.stencilEnabled = true;
             stencil.stencilFront.passOp = StencilOperation::Replace;
             d.depthStencil = stencil;
         }},
        {"depth and stencil with bias",
         [](RenderPipelineDesc& d)
         {
             DepthStencilState both;
             both.format = TextureFormat::Depth24PlusStencil8;
             both.depthTestEnabled = true;
             both.stencilEnabled = true;
             both.depthBias = 2;
             both.depthBiasSlopeScale = 1.0f;
             d.depthStencil = both;
         }},
        {"instanced vertex buffer and four samples",
         [](RenderPipelineDesc& d)
         {
             // Static because the description keeps spans to both arrays after the lambda ends.
             // The attribute starts at byte 4 and takes 12, which exactly fills the 16-byte
             // stride.
             static VertexAttribute const attributes[] = {{VertexFormat::Float32x3, 4, 0}};
             static VertexBufferLayout const buffers[] = {
                 {16, VertexStepMode::Instance, Span<VertexAttribute const>(attributes, 1)}};
             d.vertexBuffers = Span<VertexBufferLayout const>(buffers, 1);
             d.sampleCount = 4;
             // 0x5 is binary 0101: samples 0 and 2 of the four are written.
             d.sampleMask = 0x5;
             d.alphaToCoverage = true;
         }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderPipelineDesc desc = triangleDesc();
        c.edit(desc);
        EXPECT_EQ(build(desc), 0);
    }
}

// Compute follows the same statuses as the render builder: 1 for a missing layout or module, 2
// when neither the description nor the module gives a name.
TEST_F(VkPipelineTest, ComputePipelinesNeedALayoutAModuleAndAName)
{
    ShaderModule* fill = makeShader(SpirV(kFillBufferComp));
    ShaderModule* unnamed = makeShader(SpirV(kFillBufferComp), u8"");
    BindGroupLayoutEntry const output = BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4);
    BindGroupLayoutDesc groupDesc;
    groupDesc.entries = Span<BindGroupLayoutEntry const>(&output, 1);
    BindGroupLayout* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroupLayout(groupDesc, group), ErrorCode::Ok);
    PipelineLayout* layout = makePipelineLayout({group}, {PushConstantRange{ShaderStage::Compute, 0, 4}});

    struct Case
    {
        char const* what;
        PipelineLayout* layout;
        ShaderModule* module;
        char8_t const* name;
        int expected;
    };
    // "no layout" has a usable module and "no module" has a usable name, so each row fails for one
    // reason only.
    Case const cases[] = {
        {"complete", layout, fill, u8"", 0},          {"named here", layout, unnamed, u8"main", 0},
        {"no name at all", layout, unnamed, u8"", 2}, {"no module", layout, nullptr, u8"main", 1},
        {"no layout", nullptr, fill, u8"", 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ComputePipelineDesc desc;
        desc.layout = c.layout;
        desc.module = c.module;
        desc.entryPoint = StringView(c.name);
        // The builder is checked alone first, then the same description goes through the device,
        // which turns any non-zero status into Unknown.
        VkComputePipelineImpl pipeline;
        EXPECT_EQ(pipeline.init(m_device->handle(), desc), c.expected);
        pipeline.cleanup(m_device->handle());
        ComputePipeline* made = nullptr;
        EXPECT_EQ(m_device->CreateComputePipeline(desc, made), c.expected == 0 ? ErrorCode::Ok : ErrorCode::Unknown);
        if (made != nullptr)
        {
            // The pipeline must report the very layout object it was built with, through the
            // public interface and through the back end's own class.
            EXPECT_EQ(made->Layout(), layout);
            EXPECT_EQ(static_cast<VkComputePipelineImpl*>(made)->vkLayout(), layout);
        }
        m_device->DestroyComputePipeline(made);
        EXPECT_EQ(made, nullptr);
    }
    // By now the pipelines made in the loop are gone. The layout goes first, then the bind group
    // layout it was made from.
    m_device->DestroyPipelineLayout(layout);
    m_device->DestroyBindGroupLayout(group);
    m_device->DestroyShaderModule(fill);
    m_device->DestroyShaderModule(unnamed);
}

// Follows one cache through its life: filled by building a pipeline, read out as bytes, and used
// as the starting content of a second cache.
TEST_F(VkPipelineTest, PipelineCachesFillReadBackAndSeedNewCaches)
{
    PipelineCache* cache = nullptr;
    ASSERT_EQ(m_device->CreatePipelineCache(PipelineCacheDesc{}, cache), ErrorCode::Ok);
    RenderPipelineDesc desc = triangleDesc();
    desc.cache = cache;
    RenderPipeline* pipeline = nullptr;
    ASSERT_EQ(m_device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
    // The pipeline is destroyed before the data is read, so what the cache holds must not depend
    // on the pipeline staying alive.
    m_device->DestroyRenderPipeline(pipeline);

    u32 const size = cache->GetDataSize();
    ASSERT_GT(size, 0u);
    std::vector<u8> data(size);
    EXPECT_EQ(cache->GetData(Span<u8>(data.data(), data.size())), ErrorCode::Ok);
    // One byte too small must be an error. Vulkan itself would report an incomplete read here, and
    // a truncated blob must not pass for a good one.
    std::vector<u8> small(size - 1);
    EXPECT_EQ(cache->GetData(Span<u8>(small.data(), small.size())), ErrorCode::Unknown);

    PipelineCacheDesc seeded;
    seeded.initialData = Span<u8 const>(data.data(), data.size());
    PipelineCache* second = nullptr;
    ASSERT_EQ(m_device->CreatePipelineCache(seeded, second), ErrorCode::Ok);
    // 32 bytes is the size of Vulkan's version-one cache header: four 32-bit words and a 16-byte
    // UUID. An accepted cache holds at least that.
    EXPECT_GE(second->GetDataSize(), 32u);
    // Only the cache changes. The same description must build again from the seeded one.
    desc.cache = second;
    ASSERT_EQ(m_device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
    m_device->DestroyRenderPipeline(pipeline);
    m_device->DestroyPipelineCache(second);
    m_device->DestroyPipelineCache(cache);
    EXPECT_EQ(cache, nullptr);
}

TEST_F(VkPipelineTest, MeshAndRayTracingPipelinesNeedTheirExtensions)
{
    // Neither was asked for, so neither is on, whatever the adapter offers.
    MeshPipelineDesc mesh;
    mesh.layout = m_layout;
    mesh.meshModule = m_vertex;
    // Both output pointers in this test start non-null, so that NotSupported must also clear them.
    MeshPipeline* meshPipeline = reinterpret_cast<MeshPipeline*>(this);
    EXPECT_EQ(m_device->CreateMeshPipeline(mesh, meshPipeline), ErrorCode::NotSupported);
    EXPECT_EQ(meshPipeline, nullptr);
    RayTracingShaderStage const stage{m_vertex, u8"main", ShaderStage::RayGen};
    RayTracingPipelineDesc rays;
    rays.layout = m_layout;
    rays.stages = Span<RayTracingShaderStage const>(&stage, 1);
    RayTracingPipeline* rayPipeline = reinterpret_cast<RayTracingPipeline*>(this);
    EXPECT_EQ(m_device->CreateRayTracingPipeline(rays, rayPipeline), ErrorCode::NotSupported);
    EXPECT_EQ(rayPipeline, nullptr);
    u8 handles[64];
    // The missing extension is reported although the pipeline is null, so that check has to come
    // before the pipeline is used.
    EXPECT_EQ(m_device->GetShaderGroupHandles(nullptr, 0, 1, Span<u8>(handles, 64)), ErrorCode::NotSupported);

    // Their builders still refuse what they cannot make before reaching Vulkan.
    VkMeshPipelineImpl meshBuilder;
    // The description from above is reused with one field changed at a time. No module gives 1,
    // and a module without a name, with none in the description either, gives 2, as with the other
    // builders.
    mesh.meshModule = nullptr;
    EXPECT_EQ(meshBuilder.init(m_device->handle(), mesh), 1);
    mesh.meshModule = m_unnamedVertex;
    EXPECT_EQ(meshBuilder.init(m_device->handle(), mesh), 2);
    VkRayTracingPipelineImpl rayBuilder;
    // The stage from above is still valid, so the missing layout alone causes the 1. The next
    // check restores the layout and drops the stage's module instead.
    rays.layout = nullptr;
    EXPECT_EQ(rayBuilder.init(m_device->handle(), rays), 1);
    RayTracingShaderStage const missing{nullptr, u8"main", ShaderStage::Miss};
    rays.layout = m_layout;
    rays.stages = Span<RayTracingShaderStage const>(&missing, 1);
    EXPECT_EQ(rayBuilder.init(m_device->handle(), rays), 1);
}

// The device's pipeline cache kept in a file between runs: what the file's
// header must agree on before a blob reaches the driver, and a device that
// writes its cache back, reads it again, and ignores a bad file with a warning.
PipelineCacheIdentity TestIdentity()
{
    PipelineCacheIdentity identity;
    identity.vendorId = 0x10005;
    identity.deviceId = 7;
    identity.driverVersion = 0x5800006;
    // Gives bytes 0xA0 to 0xAF. As all sixteen differ, a UUID copied from the wrong offset cannot
    // match.
    for (u8 i = 0; i < 16; ++i)
        identity.uuid[i] = u8(0xA0 + i);
    return identity;
}

// A driver blob: its own header (size, version one, vendor, device, UUID) and payload.
std::vector<u8> DriverBlob(PipelineCacheIdentity const& identity, usize payload)
{
    // The header takes bytes 0 to 31: four words, then the UUID from byte 16. The rest stays at
    // the 0x5A filler, so a payload of 100 gives 132 bytes.
    std::vector<u8> blob(32 + payload, 0x5A);
    u32 const header[4] = {32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, identity.vendorId, identity.deviceId};
    std::memcpy(blob.data(), header, sizeof header);
    std::memcpy(blob.data() + 16, identity.uuid, 16);
    return blob;
}

// Copies the wrapped file into a std::vector, so that tests can cut, extend and alter it.
std::vector<u8> Wrapped(PipelineCacheIdentity const& identity, std::vector<u8> const& blob)
{
    core::Array<u8> const file = WrapPipelineCacheBlob(identity, AsSpan(blob), core::DefaultAllocator());
    return std::vector<u8>(file.Data(), file.Data() + file.Size());
}

// One whole file must give back its blob byte for byte. Twelve damaged or foreign ones must give
// an empty span and a reason.
TEST(VkPipelineCacheFile, OnlyAWholeFileOfThisDeviceAndDriverGivesItsBlob)
{
    PipelineCacheIdentity const identity = TestIdentity();
    std::vector<u8> const blob = DriverBlob(identity, 100);
    std::vector<u8> const good = Wrapped(identity, blob);
    // Starts non-null, because success has to set it to null. The loop below starts from null for
    // the opposite check.
    char const* reason = "unset";
    Span<u8 const> const found = UnwrapPipelineCacheBlob(AsSpan(good), identity, reason);
    EXPECT_EQ(reason, nullptr);
    ASSERT_EQ(found.Size(), blob.size());
    EXPECT_EQ(std::memcmp(found.Data(), blob.data(), blob.size()), 0);

    // Each altered identity differs from the good one in one field, by one bit or by one, so each
    // field must be compared separately and in full.
    PipelineCacheIdentity otherUuid = identity;
    otherUuid.uuid[15] ^= 1;
    PipelineCacheIdentity otherDriver = identity;
    otherDriver.driverVersion += 1;
    PipelineCacheIdentity otherDevice = identity;
    otherDevice.deviceId += 1;
    // The driver's own header names another device than the file's.
    std::vector<u8> const foreignInside = Wrapped(identity, DriverBlob(otherUuid, 100));
    // The outer header is whole but the blob is shorter than a driver header.
    std::vector<u8> const stub = Wrapped(identity, std::vector<u8>(16, 0));
    struct Case
    {
        char const* name;
        std::vector<u8> file;
        PipelineCacheIdentity reader;
    };
    // Entries 3 to 6 begin as copies of the good file and are damaged by index after the list.
    // Moving an entry means changing those indices too.
    std::vector<Case> cases = {
        {"empty", {}, identity},
        {"cut inside the header", std::vector<u8>(good.begin(), good.begin() + 20), identity},
        {"cut by one byte", std::vector<u8>(good.begin(), good.end() - 1), identity},
        {"one byte longer", good, identity},
        {"another magic", good, identity},
        {"another format version", good, identity},
        {"a flipped blob byte", good, identity},
        {"read on another device", good, otherDevice},
        {"read with another cache UUID", good, otherUuid},
        {"read under another driver version", good, otherDriver},
        {"a foreign driver header", foreignInside, identity},
        {"a blob without a driver header", stub, identity},
    };
    // An extra byte at the end is refused, so the stored size must match the file exactly and not
    // merely fit inside it.
    cases[3].file.push_back(0);
    // The edits rely on the file's layout: the magic starts at byte 0 and the format version at
    // byte 4.
    cases[4].file[0] = 'X';
    cases[5].file[4] = 2;
    // Flips one bit ten bytes before the end. Sizes, identity and both headers still agree, so
    // only a check over the blob's content can notice it.
    cases[6].file[good.size() - 10] ^= 0x01;
    for (Case const& one : cases)
    {
        reason = nullptr;
        Span<u8 const> const taken = UnwrapPipelineCacheBlob(AsSpan(one.file), one.reader, reason);
        EXPECT_EQ(taken.Size(), 0u) << one.name;
        EXPECT_NE(reason, nullptr) << one.name;
    }
}

// Keeps what the cache says; the device's other lines are not under test.
bool KeepCacheMessage(void* context, bool, char const* message)
{
    // The context is the vector that runDevice passes with the sink. Storing a std::string copies
    // the text, so the message need not outlive the call.
    if (std::strstr(message, "pipeline cache") != nullptr)
        static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

// Runs whole devices one after another on a single cache file. The tests look at two things only:
// the file's bytes between runs, and the messages about the cache.
class VkDevicePipelineCacheTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        m_folder = foundation::testing::MakeTemporaryFolder("vk-pipeline-cache");
        ASSERT_FALSE(m_folder.empty());
        // The "cache" subfolder is not created here, so the first device to write its cache has to
        // create it.
        m_file = m_folder + "/cache/pipeline-cache.bin";
        VulkanTest::SetUp();
    }

    void TearDown() override
    {
        // The base class lets go of its Vulkan objects before the folder is removed. The
        // error_code overload keeps a failed removal from throwing out of the teardown.
        VulkanTest::TearDown();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // A device kept on the test's file that builds one render pipeline
    // without a cache of its own and goes; what it said of its cache.
    std::vector<std::string> runDevice()
    {
        std::vector<std::string> messages;
        // Set before the device is created, because a warning about a bad file can come as early
        // as that.
        SetLogSink(KeepCacheMessage, &messages);
        // The path is set just around CreateDevice and replaced straight after. The device must
        // therefore remember its own file, since its cache is to be found there once it has been
        // destroyed.
        m_adapter->setPipelineCacheFile(foundation::testing::View(m_file));
        Device* made = nullptr;
        EXPECT_EQ(m_adapter->CreateDevice(DeviceDesc{}, made), ErrorCode::Ok);
        m_adapter->setPipelineCacheFile(u8"");
        auto* device = static_cast<VkDeviceImpl*>(made);
        if (device != nullptr)
        {
            ShaderModule* vertex = nullptr;
            ShaderModule* fragment = nullptr;
            ShaderModuleDesc code;
            code.code = SpirV(kTriangleVert);
            code.entryPoint = u8"main";
            EXPECT_EQ(device->CreateShaderModule(code, vertex), ErrorCode::Ok);
            code.code = SpirV(kSolidColorFrag);
            EXPECT_EQ(device->CreateShaderModule(code, fragment), ErrorCode::Ok);
            PushConstantRange const colour{ShaderStage::Fragment, 0, 16};
            PipelineLayoutDesc layoutDesc;
            layoutDesc.pushConstantRanges = Span<PushConstantRange const>(&colour, 1);
            PipelineLayout* layout = nullptr;
            EXPECT_EQ(device->CreatePipelineLayout(layoutDesc, layout), ErrorCode::Ok);
            ColorTargetState target{TextureFormat::RGBA8Unorm, {}, ColorWriteMask::All};
            VertexAttribute position{VertexFormat::Float32x3, 0, 0};
            VertexBufferLayout vertices{12, VertexStepMode::Vertex, Span<VertexAttribute const>(&position, 1)};
            // No cache is set in this description, so the pipeline can only feed the cache the
            // device keeps for itself. That is what gives the file something to hold.
            RenderPipelineDesc desc;
            desc.layout = layout;
            desc.vertexModule = vertex;
            desc.vertexBuffers = Span<VertexBufferLayout const>(&vertices, 1);
            FragmentState stage;
            stage.fragmentModule = fragment;
            stage.colorTargets = Span<ColorTargetState const>(&target, 1);
            desc.fragment = stage;
            RenderPipeline* pipeline = nullptr;
            EXPECT_EQ(device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
            device->DestroyRenderPipeline(pipeline);
            device->DestroyPipelineLayout(layout);
            device->DestroyShaderModule(vertex);
            device->DestroyShaderModule(fragment);
            // The callers read the file only after this has returned, so the cache must be on disk
            // by then.
            device->Destroy();
        }
        // The sink holds the address of the local vector and must be removed before the function
        // returns.
        SetLogSink(nullptr, nullptr);
        return messages;
    }

    // A file that cannot be opened gives an empty vector, which then fails the size checks in the
    // tests.
    std::vector<u8> fileBytes() const
    {
        std::ifstream in(m_file, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Replaces the whole file, but does not create folders: the directory must exist already.
    void writeFile(std::vector<u8> const& bytes) const
    {
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Builds the identity from the adapter's properties, so it must use the same fields as the
    // device does when it writes the file. The UUID is the pipeline cache one, not the device's.
    PipelineCacheIdentity adapterIdentity() const
    {
        VkPhysicalDeviceProperties const& properties = m_adapter->properties();
        PipelineCacheIdentity identity;
        identity.vendorId = properties.vendorID;
        identity.deviceId = properties.deviceID;
        identity.driverVersion = properties.driverVersion;
        std::memcpy(identity.uuid, properties.pipelineCacheUUID, 16);
        return identity;
    }

    std::string m_folder;
    std::string m_file;
};

TEST_F(VkDevicePipelineCacheTest, ADeviceWritesItsCacheAndALaterOneTakesItBack)
{
    // The sink keeps only messages about the pipeline cache, so an empty list means that none was
    // logged.
    EXPECT_EQ(runDevice(), std::vector<std::string>{}) << "no file yet is no warning";
    std::vector<u8> const first = fileBytes();
    char const* reason = nullptr;
    // Unwrapping with the adapter's own identity proves that the file is whole and names this
    // device and driver. It must hold at least a 32-byte driver header.
    EXPECT_GE(UnwrapPipelineCacheBlob(AsSpan(first), adapterIdentity(), reason).Size(), 32u);
    EXPECT_EQ(reason, nullptr);

    // This run finds the file left by the first. Silence means it was accepted, since a refused
    // file is logged.
    EXPECT_EQ(runDevice(), std::vector<std::string>{}) << "its own file is taken without a word";
    reason = nullptr;
    std::vector<u8> const second = fileBytes();
    EXPECT_GE(UnwrapPipelineCacheBlob(AsSpan(second), adapterIdentity(), reason).Size(), 32u);
    EXPECT_EQ(reason, nullptr);
}

TEST_F(VkDevicePipelineCacheTest, ABadFileIsIgnoredWithAWarningAndReplaced)
{
    PipelineCacheIdentity foreign = adapterIdentity();
    // Changes one UUID byte. The file is built wholly from this identity, outer header and driver
    // header alike, so it is consistent in itself and wrong only for this adapter.
    foreign.uuid[0] ^= 0xFF;
    std::vector<u8> const fromElsewhere = Wrapped(foreign, DriverBlob(foreign, 64));
    std::vector<u8> cut = fromElsewhere;
    cut.resize(cut.size() / 2);
    // writeFile cannot create the folder, and no device has run yet to do so.
    std::filesystem::create_directories(m_folder + "/cache");
    // Three kinds of bad file: intact but foreign, cut to half its length, and 300 bytes without
    // any valid header.
    for (std::vector<u8> const& bad : {fromElsewhere, cut, std::vector<u8>(300, 0xFF)})
    {
        writeFile(bad);
        std::vector<std::string> const messages = runDevice();
        // Stops the test here if there is no message, as the next line reads the first one. It
        // also rules out a second warning.
        ASSERT_EQ(messages.size(), 1u);
        // rfind with position 0 can only match at the start, so this is a prefix check. The reason
        // after the colon is left open, as it differs between the three files.
        EXPECT_EQ(messages[0].rfind("[RHI] pipeline cache '" + m_file + "' ignored: ", 0), 0u) << messages[0];
        char const* reason = nullptr;
        std::vector<u8> const rewritten = fileBytes();
        // The bad file must be gone, replaced by one that this adapter accepts. A refused cache
        // costs one warning and does not come back on the next run.
        EXPECT_GE(UnwrapPipelineCacheBlob(AsSpan(rewritten), adapterIdentity(), reason).Size(), 32u);
        EXPECT_EQ(reason, nullptr);
    }
}

} // namespace
} // namespace foundation::rhi::vk::testing
