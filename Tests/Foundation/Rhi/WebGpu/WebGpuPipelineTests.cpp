// Shader modules, render and compute pipelines.
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"
#include "Foundation/Rhi/WebGpu/WebGpuPipelines.h"

namespace foundation::rhi::webgpu::testing
{
namespace
{

// Gives each test a device, a WGSL module that carries an entry point name, and an empty pipeline
// layout. Tests start from Basic, change a few fields, create the pipeline through MakePipeline
// and then read what the fake recorded of the call.
class WebGpuPipelineTest : public WebGpuTest
{
protected:
    WebGpuPipelineTest()
    {
        MakeDevice();
        static char const kWgsl[] = "@vertex fn vs() {}";
        // The length leaves out the string's terminating zero, so the module receives only the
        // shader text.
        module = MakeModule(Span<u8 const>(reinterpret_cast<u8 const*>(kWgsl), sizeof(kWgsl) - 1), u8"moduleMain");
        EXPECT_EQ(device->CreatePipelineLayout(PipelineLayoutDesc{}, layout), ErrorCode::Ok);
    }
    ~WebGpuPipelineTest() override
    {
        // This destructor runs before the one of WebGpuTest, so the device is still there to take
        // its objects back.
        device->DestroyPipelineLayout(layout);
        device->DestroyShaderModule(module);
    }

    // Returns the module, or null on failure, and leaves the error code in created, where the next
    // call overwrites it. The caller destroys the modules it gets.
    ShaderModule* MakeModule(Span<u8 const> code, char8_t const* entry = u8"")
    {
        ShaderModuleDesc desc;
        desc.code = code;
        desc.entryPoint = StringView(entry);
        ShaderModule* made = nullptr;
        created = device->CreateShaderModule(desc, made);
        return made;
    }

    // The pipeline is destroyed at once because the tests look at the descriptor the fake kept,
    // not at the pipeline. After a failed creation the null pointer goes to DestroyRenderPipeline
    // too, so destroying null has to be harmless.
    ErrorCode MakePipeline(RenderPipelineDesc desc)
    {
        RenderPipeline* pipeline = nullptr;
        ErrorCode const result = device->CreateRenderPipeline(desc, pipeline);
        device->DestroyRenderPipeline(pipeline);
        return result;
    }

    // The smallest description that creates a pipeline: no fragment stage, no depth state and no
    // entry point name, which therefore comes from the module.
    RenderPipelineDesc Basic()
    {
        RenderPipelineDesc desc;
        desc.layout = layout;
        desc.vertexModule = module;
        return desc;
    }

    ErrorCode created = ErrorCode::Ok;
    ShaderModule* module = nullptr;
    PipelineLayout* layout = nullptr;
};

TEST_F(WebGpuPipelineTest, SpirvIsToldByItsMagicWordAndNeedsTheInstanceToAcceptIt)
{
    // Eight bytes are enough here, because the kind of source is told from the first four.
    u32 const spirv[] = {kSpirVMagic, 0x00010000u};
    ShaderModule* made = MakeModule(Span<u8 const>(reinterpret_cast<u8 const*>(spirv), sizeof(spirv)));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FakeWebGpu().lastShaderSourceType, u32(WGPUSType_ShaderSourceSPIRV));
    device->DestroyShaderModule(made);

    // Three bytes that begin like the magic word are text.
    made = MakeModule(Span<u8 const>(reinterpret_cast<u8 const*>(spirv), 3));
    ASSERT_NE(made, nullptr);
    // With fewer than four bytes there is no complete magic word to compare, so the code is passed
    // on as WGSL.
    EXPECT_EQ(FakeWebGpu().lastShaderSourceType, u32(WGPUSType_ShaderSourceWGSL));
    device->DestroyShaderModule(made);

    // The flag is changed on the API table the live device uses, so from here on every SPIR-V
    // module is refused. That is why this step comes last. The same bytes that worked above now
    // give NotSupported and no module to destroy.
    const_cast<WebGpuApi*>(device->Api())->spirvSourceAccepted = false;
    made = MakeModule(Span<u8 const>(reinterpret_cast<u8 const*>(spirv), sizeof(spirv)));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(created, ErrorCode::NotSupported);
}

TEST_F(WebGpuPipelineTest, EntryPointsFallBackToTheModulesOwnName)
{
    ASSERT_EQ(MakePipeline(Basic()), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastVertexEntry, "moduleMain");
    RenderPipelineDesc desc = Basic();
    // A name in the pipeline description wins over the module's own.
    desc.vertexEntryPoint = StringView(u8"given");
    ASSERT_EQ(MakePipeline(desc), ErrorCode::Ok);
    EXPECT_EQ(FakeWebGpu().lastVertexEntry, "given");

    // This module is given no entry point name, and neither is the pipeline, so there is nothing
    // to fall back to and creation is refused.
    ShaderModule* unnamed = MakeModule(Span<u8 const>(reinterpret_cast<u8 const*>("x"), 1));
    desc = Basic();
    desc.vertexModule = unnamed;
    EXPECT_EQ(MakePipeline(desc), ErrorCode::InvalidArgument);
    device->DestroyShaderModule(unnamed);

    // Each case starts again from Basic, so that only the field under test can cause the error.
    desc = Basic();
    desc.layout = nullptr;
    EXPECT_EQ(MakePipeline(desc), ErrorCode::InvalidArgument);
    desc = Basic();
    // WebGPU has no wireframe fill mode, so this valid request is reported as NotSupported and not
    // as InvalidArgument.
    desc.primitive.fillMode = FillMode::Wireframe;
    EXPECT_EQ(MakePipeline(desc), ErrorCode::NotSupported);
}

TEST_F(WebGpuPipelineTest, PrimitiveStateAndStripIndexFormats)
{
    // WebGPU wants an index format in the pipeline only for strips, where it determines the
    // restart value. The two strip rows expect 32-bit indices and the others Undefined. The last
    // row is outside the enum and falls back to a triangle list.
    struct Case
    {
        PrimitiveTopology topology;
        WGPUPrimitiveTopology expected;
        WGPUIndexFormat strip;
    } const cases[] = {
        {PrimitiveTopology::PointList, WGPUPrimitiveTopology_PointList, WGPUIndexFormat_Undefined},
        {PrimitiveTopology::LineList, WGPUPrimitiveTopology_LineList, WGPUIndexFormat_Undefined},
        {PrimitiveTopology::LineStrip, WGPUPrimitiveTopology_LineStrip, WGPUIndexFormat_Uint32},
        {PrimitiveTopology::TriangleList, WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined},
        {PrimitiveTopology::TriangleStrip, WGPUPrimitiveTopology_TriangleStrip, WGPUIndexFormat_Uint32},
        {PrimitiveTopology(9), WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined},
    };
    for (Case const& item : cases)
    {
        RenderPipelineDesc desc = Basic();
        desc.primitive.topology = item.topology;
        desc.primitive.frontFace = FrontFace::Clockwise;
        desc.primitive.cullMode = CullMode::Back;
        // The sense is inverted on the way down: depth clipping off becomes unclippedDepth 1.
        desc.primitive.depthClip = false;
        ASSERT_EQ(MakePipeline(desc), ErrorCode::Ok);
        // The fake keeps only the latest pipeline, so its state is read inside the loop, before
        // the next round replaces it.
        WGPUPrimitiveState const& made = FakeWebGpu().lastPipeline.primitive;
        EXPECT_EQ(made.topology, item.expected) << u32(item.topology);
        EXPECT_EQ(made.stripIndexFormat, item.strip) << u32(item.topology);
        EXPECT_EQ(made.frontFace, WGPUFrontFace_CW);
        EXPECT_EQ(made.cullMode, WGPUCullMode_Back);
        EXPECT_EQ(made.unclippedDepth, 1u);
    }
}

TEST_F(WebGpuPipelineTest, DepthStencilBlendAndTargets)
{
    RenderPipelineDesc desc = Basic();
    DepthStencilState depth;
    depth.format = TextureFormat::Depth24PlusStencil8;
    // Testing is off while writing is on. The Less comparison set below must then not reach
    // WebGPU, or fragments that fail it would not be written.
    depth.depthTestEnabled = false;
    depth.depthWriteEnabled = true;
    depth.depthCompare = CompareFunction::Less;
    // With stencil off the operations are still translated, but read and write masks of 0 keep
    // them from having an effect.
    depth.stencilEnabled = false;
    depth.stencilFront.passOp = StencilOperation::Replace;
    // This value is outside the enum, as are the blend factor and the alpha operation below; they
    // turn into Keep, One and Add.
    depth.stencilBack.failOp = StencilOperation(42);
    desc.depthStencil = depth;
    ColorTargetState targets[2];
    targets[0].format = TextureFormat::RGBA8Unorm;
    BlendState blend;
    blend.color.srcFactor = BlendFactor(13);
    blend.color.dstFactor = BlendFactor::OneMinusConstant;
    blend.color.operation = BlendOperation::Max;
    blend.alpha.operation = BlendOperation(9);
    targets[0].blend = blend;
    // Only the four channel bits survive: 0xF3 & 0xF = 0x3, which leaves red and green.
    targets[0].writeMask = ColorWriteMask(0xF3);
    targets[1].format = TextureFormat::R32Float;
    FragmentState fragment;
    fragment.fragmentModule = module;
    // The span refers to the local array, which must outlive both MakePipeline calls, since
    // copying the description does not copy the targets.
    fragment.colorTargets = Span<ColorTargetState const>(targets, 2);
    desc.fragment = fragment;
    desc.sampleCount = 4;
    desc.sampleMask = 0x5;
    desc.alphaToCoverage = true;
    ASSERT_EQ(MakePipeline(desc), ErrorCode::Ok);

    FakeWebGpuState const& state = FakeWebGpu();
    ASSERT_TRUE(state.lastPipelineHadDepthStencil);
    EXPECT_EQ(state.lastDepthStencil.depthCompare, WGPUCompareFunction_Always) << "no test: always passes";
    EXPECT_EQ(state.lastDepthStencil.depthWriteEnabled, WGPUOptionalBool_True) << "and still writes";
    EXPECT_EQ(state.lastDepthStencil.stencilReadMask, 0u);
    EXPECT_EQ(state.lastDepthStencil.stencilWriteMask, 0u);
    // WebGPU reserves 0 for Undefined in these enums, so each translated value is the engine's own
    // plus one. The same holds for the blend factors and operations below.
    EXPECT_EQ(state.lastDepthStencil.stencilFront.passOp, u32(StencilOperation::Replace) + 1);
    EXPECT_EQ(state.lastDepthStencil.stencilBack.failOp, u32(StencilOperation::Keep) + 1);
    ASSERT_EQ(state.lastTargets.size(), 2u);
    EXPECT_EQ(state.lastTargets[0].writeMask, 0x3u);
    ASSERT_EQ(state.lastBlends.size(), 1u) << "the second target blends nothing";
    EXPECT_EQ(state.lastBlends[0].color.srcFactor, u32(BlendFactor::One) + 1) << "factor 13 becomes One";
    EXPECT_EQ(state.lastBlends[0].color.dstFactor, u32(BlendFactor::OneMinusConstant) + 1);
    EXPECT_EQ(state.lastBlends[0].color.operation, u32(BlendOperation::Max) + 1);
    EXPECT_EQ(state.lastBlends[0].alpha.operation, u32(BlendOperation::Add) + 1);
    EXPECT_EQ(state.lastFragmentEntry, "moduleMain");
    EXPECT_EQ(state.lastPipeline.multisample.count, 4u);
    EXPECT_EQ(state.lastPipeline.multisample.mask, 0x5u);
    EXPECT_EQ(state.lastPipeline.multisample.alphaToCoverageEnabled, 1u);

    // Clearing the optional state must drop the depth-stencil part entirely, not send a default
    // one. Everything else in the description stays as it was.
    desc.depthStencil = {};
    ASSERT_EQ(MakePipeline(desc), ErrorCode::Ok);
    EXPECT_FALSE(FakeWebGpu().lastPipelineHadDepthStencil);
}

TEST_F(WebGpuPipelineTest, PipelinesCarryTheirLayoutsPushConstantGroup)
{
    // The one declared bind group takes index 0. The pipeline is then expected to report group 1
    // for the emulated push constants, with a block of 16 bytes, the size of the range.
    BindGroupLayout* group = nullptr;
    ASSERT_EQ(device->CreateBindGroupLayout(BindGroupLayoutDesc{}, group), ErrorCode::Ok);
    PushConstantRange range{ShaderStage::Compute, 0, 16, 1};
    PipelineLayoutDesc layoutDesc;
    layoutDesc.bindGroupLayouts = Span<BindGroupLayout* const>(&group, 1);
    layoutDesc.pushConstantRanges = Span<PushConstantRange const>(&range, 1);
    PipelineLayout* emulating = nullptr;
    ASSERT_EQ(device->CreatePipelineLayout(layoutDesc, emulating), ErrorCode::Ok);

    ComputePipelineDesc desc;
    desc.layout = emulating;
    desc.module = module;
    ComputePipeline* compute = nullptr;
    ASSERT_EQ(device->CreateComputePipeline(desc, compute), ErrorCode::Ok);
    EXPECT_EQ(static_cast<WebGpuComputePipeline*>(compute)->PushConstants().groupIndex, 1);
    EXPECT_EQ(static_cast<WebGpuComputePipeline*>(compute)->PushConstants().blockSize, 16u);
    device->DestroyComputePipeline(compute);

    // The fixture's layout has no push constant range, and its pipelines report group index -1,
    // which means there is no such group.
    desc.layout = layout;
    ASSERT_EQ(device->CreateComputePipeline(desc, compute), ErrorCode::Ok);
    EXPECT_EQ(static_cast<WebGpuComputePipeline*>(compute)->PushConstants().groupIndex, -1);
    device->DestroyComputePipeline(compute);
    // The layout is still valid here, so the missing module alone causes the error.
    desc.module = nullptr;
    EXPECT_EQ(device->CreateComputePipeline(desc, compute), ErrorCode::InvalidArgument);

    PipelineCache* cache = nullptr;
    ASSERT_EQ(device->CreatePipelineCache(PipelineCacheDesc{}, cache), ErrorCode::Ok);
    // A cache can be created, but it holds no data to save.
    EXPECT_EQ(cache->GetDataSize(), 0u);
    device->DestroyPipelineCache(cache);
    // The pipeline layout goes before the bind group layout it was built from.
    device->DestroyPipelineLayout(emulating);
    device->DestroyBindGroupLayout(group);
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
