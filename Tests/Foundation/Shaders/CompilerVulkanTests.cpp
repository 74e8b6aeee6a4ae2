// The compiled engine-style shaders on a real Vulkan device: their modules
// are made and a graphics pipeline is built over bind-group layouts made by
// the GPU interface, so every resource must sit where the back end binds it
// (the validation layer, on in the validated run, reports any that does not).
#include "Foundation/Rhi/Vulkan/VulkanTestSupport.h"
#include "Foundation/Shaders/Compiler.h"
#include "ShaderTestSupport.h"

namespace foundation::shaders
{
namespace
{

using namespace testing;
using rhi::BindGroupLayoutEntry;
using rhi::BindingType;
using rhi::TextureViewDimension;

// Takes two HLSL fixtures through the compiler and on to a driver-built graphics pipeline, without
// drawing anything. The fixture sets up the device and then the compiler. The test turns the
// compiled words into modules, builds four bind group layouts, joins those into a pipeline layout
// and hands everything to pipeline creation. Whatever makeModule and makeLayout create is recorded
// in the fixture's vectors at once, so TearDown can destroy it even when an assertion ends the
// test early. The order of the makeLayout calls matters, because the position in m_layouts becomes
// the group number the shaders refer to.
class ShaderCompilerVulkanTest : public rhi::vk::testing::VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked about here before the compiler is made.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string lines;
        ASSERT_EQ(CreateCompiler(u8"", m_compiler, lines), 0) << lines;
    }
    // GoogleTest calls this after a skipped or failed SetUp as well. The vectors are then empty
    // and the pointers still null, so each step does nothing. The base TearDown runs last because
    // Vulkan objects must be destroyed while their device still exists.
    void TearDown() override
    {
        for (VkShaderModule module : m_modules)
            vkDestroyShaderModule(m_device->handle(), module, nullptr);
        if (m_pipelineLayout != nullptr)
            m_device->DestroyPipelineLayout(m_pipelineLayout);
        for (rhi::BindGroupLayout*& layout : m_layouts)
            m_device->DestroyBindGroupLayout(layout);
        if (m_compiler != nullptr)
            m_compiler->Destroy();
        VulkanTest::TearDown();
    }

    // Returns VK_NULL_HANDLE on failure. The fixture owns the module, so callers must not destroy
    // it. The check is an EXPECT because GoogleTest's ASSERT macros need a function that returns
    // void.
    VkShaderModule makeModule(std::vector<std::uint32_t> const& words)
    {
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants bytes, while the vector counts 32-bit words: 300 words give a codeSize of
        // 1200.
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(m_device->handle(), &info, nullptr, &module), VK_SUCCESS);
        if (module != VK_NULL_HANDLE)
            m_modules.push_back(module);
        return module;
    }

    // A failed ASSERT leaves only this function, not the test, so callers must check
    // HasFatalFailure afterwards. The span borrows the caller's vector, which a braced argument
    // keeps alive until the call returns.
    void makeLayout(std::vector<BindGroupLayoutEntry> const& entries)
    {
        rhi::BindGroupLayoutDesc desc;
        desc.entries = core::Span<BindGroupLayoutEntry const>(entries.data(), entries.size());
        rhi::BindGroupLayout* layout = nullptr;
        ASSERT_EQ(m_device->CreateBindGroupLayout(desc, layout), rhi::ErrorCode::Ok);
        m_layouts.push_back(layout);
    }

    Compiler* m_compiler = nullptr;
    std::vector<VkShaderModule> m_modules;
    std::vector<rhi::BindGroupLayout*> m_layouts;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
};

TEST_F(ShaderCompilerVulkanTest, EngineStyleShadersBuildAPipelineOverTheBackEndsLayouts)
{
    // The options keep this object's address, so it has to outlive both compiles.
    FixtureResolver resolver;
    core::Array<ShaderDefine> defines;
    AppendDefines(kFlagInstanced | kFlagWind | kFlagAlphaTest, defines);
    // Both stages share one set of options, so the vertex outputs and fragment inputs come from
    // the same variant.
    CompileOptions const options = ShaderSystemOptions(defines, &resolver);
    Compiled const vertex = Compile(*m_compiler, ReadFixture("EngineStyle.vs.hlsl"), ShaderStage::Vertex, options);
    Compiled const fragment = Compile(*m_compiler, ReadFixture("EngineStyle.ps.hlsl"), ShaderStage::Fragment, options);
    ASSERT_EQ(vertex.status, 0) << vertex.errors;
    ASSERT_EQ(fragment.status, 0) << fragment.errors;

    // Through the GPU interface too, once its back end makes shader modules.
    rhi::ShaderModule* viaInterface = nullptr;
    rhi::ShaderModuleDesc moduleDesc;
    moduleDesc.code = core::Span<u8 const>(reinterpret_cast<u8 const*>(vertex.words.data()), vertex.words.size() * 4);
    moduleDesc.entryPoint = u8"main";
    rhi::ErrorCode const made = m_device->CreateShaderModule(moduleDesc, viaInterface);
    // NotSupported is an accepted answer here; any other result has to be Ok. The pipeline below
    // does not depend on this module, as it uses those from makeModule.
    if (made != rhi::ErrorCode::NotSupported)
    {
        EXPECT_EQ(made, rhi::ErrorCode::Ok);
        m_device->DestroyShaderModule(viaInterface);
    }

    rhi::ShaderStage const both = rhi::ShaderStage::Vertex | rhi::ShaderStage::Fragment;
    BindGroupLayoutEntry comparison = BindGroupLayoutEntry::Sampler(1, both);
    comparison.type = BindingType::ComparisonSampler;
    // The texture and the sampler both carry number 1, since HLSL counts its t and s registers
    // separately. Binding numbers in a Vulkan set must be unique, so the back end has to keep the
    // two apart, and the shaders must agree with where it puts them.
    BindGroupLayoutEntry shadowMap = BindGroupLayoutEntry::SampledTexture(1, both, TextureViewDimension::D2);
    shadowMap.sampleType = rhi::TextureSampleType::Depth;
    makeLayout({BindGroupLayoutEntry::UniformBuffer(0, both), shadowMap, comparison});
    makeLayout({BindGroupLayoutEntry::StorageBuffer(1, both, true, 64)});
    // This third call describes group 2. Its uniform buffer 1 matches the register(b1, space2)
    // that an expanded effect block is given by default.
    makeLayout({BindGroupLayoutEntry::UniformBuffer(0, both), BindGroupLayoutEntry::UniformBuffer(1, both),
                BindGroupLayoutEntry::SampledTexture(0, both, TextureViewDimension::D2),
                BindGroupLayoutEntry::Sampler(0, both)});
    // Both storage buffers have number 0 and differ in the third argument and the size, so they
    // too need separate bindings within one set.
    makeLayout({BindGroupLayoutEntry::StorageBuffer(0, both, true, 32),
                BindGroupLayoutEntry::StorageBuffer(0, both, false, 4)});
    // Stops here if any makeLayout call failed. A missing entry would move each later layout down
    // by one group.
    ASSERT_FALSE(HasFatalFailure());
    // The range covers 80 bytes from offset 0, within the 128 bytes that every Vulkan device must
    // offer.
    rhi::PushConstantRange const pushConstants{both, 0, 80, 0};
    rhi::PipelineLayoutDesc layoutDesc;
    layoutDesc.bindGroupLayouts = core::Span<rhi::BindGroupLayout* const>(m_layouts.data(), m_layouts.size());
    layoutDesc.pushConstantRanges = core::Span<rhi::PushConstantRange const>(&pushConstants, 1);
    ASSERT_EQ(m_device->CreatePipelineLayout(layoutDesc, m_pipelineLayout), rhi::ErrorCode::Ok);

    VkShaderModule const vertexModule = makeModule(vertex.words);
    VkShaderModule const fragmentModule = makeModule(fragment.words);
    ASSERT_NE(vertexModule, VK_NULL_HANDLE);
    ASSERT_NE(fragmentModule, VK_NULL_HANDLE);

    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertexModule;
    // Must equal the entry point name stored in the SPIR-V, otherwise pipeline creation has no
    // function to use.
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragmentModule;
    stages[1].pName = "main";
    // The stride of 32 is the sum of the attributes: 12 bytes at offset 0, 12 at offset 12 and 8
    // at offset 24.
    VkVertexInputBindingDescription const binding{0, 32, VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription const attributes[3] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}, {2, 0, VK_FORMAT_R32G32_SFLOAT, 24}};
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are still required although the viewport and scissor values are dynamic; only
    // their pointers may stay null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.cullMode = VK_CULL_MODE_BACK_BIT;
    // Zero initialisation would leave a width of 0, and any width other than 1 needs the wideLines
    // feature.
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    depth.depthCompareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;
    VkFormat const formats[5] = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                 VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM};
    VkPipelineColorBlendAttachmentState blendTargets[5] = {};
    // A zeroed state leaves blending off, which is fine, but also masks out all channels, so the
    // write mask has to be set for each target.
    for (VkPipelineColorBlendAttachmentState& target : blendTargets)
        target.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Must equal the colorAttachmentCount given in the rendering info below.
    blend.attachmentCount = 5;
    blend.pAttachments = blendTargets;
    VkDynamicState const dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = 5;
    rendering.pColorAttachmentFormats = formats;
    rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // Dynamic rendering: this chained structure supplies the attachment formats, so no render pass
    // is set.
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    // The cast holds only because m_device is the Vulkan back end, whose layouts are of this type.
    info.layout = static_cast<rhi::vk::VkPipelineLayoutImpl*>(m_pipelineLayout)->handle();
    VkPipeline pipeline = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateGraphicsPipelines(m_device->handle(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), VK_SUCCESS);
    // The pipeline is not recorded in the fixture, so it is destroyed here, before TearDown
    // removes the layout and modules.
    if (pipeline != VK_NULL_HANDLE)
        vkDestroyPipeline(m_device->handle(), pipeline, nullptr);
}

} // namespace
} // namespace foundation::shaders
