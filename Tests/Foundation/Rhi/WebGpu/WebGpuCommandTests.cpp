// Command pools and encoders: passes, copies, blits, mipmaps, resolves,
// query resolves; the pass and bundle encoders they hand out.
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"
#include "Foundation/Rhi/WebGpu/WebGpuCommands.h"
#include "Foundation/Rhi/WebGpu/WebGpuPipelines.h"

#include <cstring>

namespace foundation::rhi::webgpu::testing
{
namespace
{

// Gives each test a device, a graphics pool and one open encoder from it. Textures and views made
// through the helpers are kept in lists and destroyed at the end, so tests free only what they
// create directly on the device.
class WebGpuCommandTest : public WebGpuTest
{
protected:
    WebGpuCommandTest()
    {
        MakeDevice();
        EXPECT_EQ(device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
        EXPECT_EQ(pool->CreateEncoder(encoder), kStatusOk);
        // Drops the calls made during setup, so counts in a test start at zero. Other recorded
        // state, such as liveObjects, is not reset.
        FakeWebGpu().calls.clear();
    }
    // Runs before the destructor of WebGpuTest, which destroys the device these calls need. The
    // encoder has no destroy call of its own here; it goes with the pool.
    ~WebGpuCommandTest() override
    {
        for (Texture*& texture : textures)
            device->DestroyTexture(texture);
        for (TextureView*& view : views)
            device->DestroyTextureView(view);
        device->DestroyCommandPool(pool);
    }

    // Makes a square texture and keeps it for the destructor. Creating it is itself noted by the
    // fake, so tests that check for exact or absent calls clear the list after making their
    // textures.
    Texture* MakeTexture(TextureFormat format, u32 size, u32 mips = 1, u32 layers = 1,
                         TextureDimension dimension = TextureDimension::D2)
    {
        TextureDesc desc;
        desc.format = format;
        desc.width = size;
        desc.height = size;
        desc.mipLevels = mips;
        desc.arrayLayers = layers;
        desc.dimension = dimension;
        desc.usage = TextureUsage::Sampled | TextureUsage::RenderTarget;
        Texture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(desc, texture), ErrorCode::Ok);
        textures.push_back(texture);
        return texture;
    }

    TextureView* MakeView(Texture* texture, u32 baseMip = 0, TextureFormat format = TextureFormat::Undefined)
    {
        TextureViewDesc desc;
        desc.baseMipLevel = baseMip;
        desc.format = format;
        TextureView* view = nullptr;
        EXPECT_EQ(device->CreateTextureView(texture, desc, view), ErrorCode::Ok);
        views.push_back(view);
        return view;
    }

    // Only the first attachment gets a view, whatever the count. The caller must End the pass
    // before beginning another on the same encoder.
    RenderPassEncoder* BeginPass(TextureView* color, u32 count = 1)
    {
        RenderPassDesc desc;
        desc.colorAttachmentCount = count;
        desc.colorAttachments[0].view = color;
        return encoder->BeginRenderPass(desc);
    }

    // Counts since `calls` was last cleared, not since the last check.
    size_t Count(char const* name) const { return FakeWebGpu().CountOf(name); }

    CommandPool* pool = nullptr;
    CommandEncoder* encoder = nullptr;
    std::vector<Texture*> textures;
    std::vector<TextureView*> views;
};

TEST_F(WebGpuCommandTest, BlitIsACopyForEqualTexturesAndADrawOtherwise)
{
    Texture* a = MakeTexture(TextureFormat::RGBA8Unorm, 256);
    Texture* b = MakeTexture(TextureFormat::RGBA8Unorm, 256);
    Texture* small = MakeTexture(TextureFormat::RGBA8Unorm, 128);
    Texture* bgra = MakeTexture(TextureFormat::BGRA8Unorm, 256);
    FakeWebGpu().calls.clear();
    // Same format and same size, so the whole texture goes over in one copy of 256 by 256 by 1 and
    // nothing is drawn.
    encoder->Blit(a, b);
    EXPECT_EQ(Count("wgpuCommandEncoderCopyTextureToTexture"), 1u);
    EXPECT_EQ(FakeWebGpu().CallsOf("wgpuCommandEncoderCopyTextureToTexture")[0].args, (std::vector<u64>{256, 256, 1}));
    EXPECT_EQ(Count("wgpuRenderPassEncoderDraw"), 0u);

    // One target differs in size, the other in format. WebGPU copies neither scale nor convert
    // between such formats, so both have to be drawn.
    encoder->Blit(a, small);
    encoder->Blit(a, bgra);
    EXPECT_EQ(Count("wgpuCommandEncoderCopyTextureToTexture"), 1u);
    EXPECT_EQ(Count("wgpuRenderPassEncoderDraw"), 2u);
    // Three vertices and one instance: a single triangle covers the target.
    EXPECT_EQ(FakeWebGpu().CallsOf("wgpuRenderPassEncoderDraw")[0].args, (std::vector<u64>{3, 1, 0, 0}));
    // The smaller target is RGBA8 and the other BGRA8, which makes two formats and two pipelines.
    EXPECT_EQ(device->BlitHelper().PipelineCount(), 2u) << "one pipeline per target format";
    // Each of the two draws needs a view of its source and one of its target, all released again:
    // 2 * 2 = 4.
    EXPECT_EQ(Count("wgpuTextureViewRelease"), 4u) << "the temporary views go";
}

// A volume, a depth format and a texture with a single level are left alone without any call,
// which is checked before the one real case is recorded.
TEST_F(WebGpuCommandTest, MipmapsAreDrawnLevelByLevelForEachLayer)
{
    Texture* texture = MakeTexture(TextureFormat::RGBA8Unorm, 64, 3, 2);
    Texture* volume = MakeTexture(TextureFormat::RGBA8Unorm, 64, 3, 1, TextureDimension::D3);
    Texture* depth = MakeTexture(TextureFormat::Depth32Float, 64, 3);
    Texture* single = MakeTexture(TextureFormat::RGBA8Unorm, 64);
    FakeWebGpu().calls.clear();
    encoder->GenerateMipmaps(volume);
    encoder->GenerateMipmaps(depth);
    encoder->GenerateMipmaps(single);
    EXPECT_TRUE(FakeWebGpu().calls.empty());
    encoder->GenerateMipmaps(texture);
    // Three levels need two draws, 64 to 32 and 32 to 16, and each of the two layers needs its
    // own: 2 * 2 = 4.
    EXPECT_EQ(Count("wgpuRenderPassEncoderDraw"), 4u);
}

// A timestamp takes 8 bytes, so resolving 4, 2 and 8 of them needs 32, 16 and 64 bytes. The second
// fits the 32 byte buffer already there; the third replaces it.
TEST_F(WebGpuCommandTest, TheQueryScratchBufferIsReusedUntilItIsTooSmall)
{
    QuerySet* set = nullptr;
    ASSERT_EQ(device->CreateQuerySet(QuerySetDesc{QueryType::Timestamp, 8, {}}, set), ErrorCode::Ok);
    BufferDesc desc;
    desc.size = 64;
    desc.usage = BufferUsage::CopyDst;
    Buffer* target = nullptr;
    ASSERT_EQ(device->CreateBuffer(desc, target), ErrorCode::Ok);
    FakeWebGpu().calls.clear();
    auto* webgpu = static_cast<WebGpuCommandEncoder*>(encoder);
    // The target has only CopyDst usage, and WebGPU wants a resolve offset that is a multiple of
    // 256. Resolving into the scratch buffer and copying from there makes offset 8 possible.
    encoder->ResolveQuerySet(set, 0, 4, target, 8);
    EXPECT_EQ(webgpu->ScratchSize(), 32u);
    encoder->ResolveQuerySet(set, 0, 2, target, 0);
    EXPECT_EQ(webgpu->ScratchSize(), 32u);
    EXPECT_EQ(Count("wgpuDeviceCreateBuffer"), 1u);
    encoder->ResolveQuerySet(set, 0, 8, target, 0);
    EXPECT_EQ(webgpu->ScratchSize(), 64u);
    EXPECT_EQ(Count("wgpuDeviceCreateBuffer"), 2u);
    EXPECT_EQ(Count("wgpuBufferRelease"), 1u) << "the small one went";
    // Source offset 0 in the scratch buffer, target offset 8, and 4 * 8 = 32 bytes.
    EXPECT_EQ(FakeWebGpu().CallsOf("wgpuCommandEncoderCopyBufferToBuffer")[0].args, (std::vector<u64>{0, 8, 32}));
    // The last buffer created is the 64 byte scratch buffer: resolved into, then copied from.
    EXPECT_EQ(FakeWebGpu().lastBuffer.usage, u64(WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc));
    device->DestroyBuffer(target);
    device->DestroyQuerySet(set);
}

// WebGPU tracks resource states itself, so transitions and barriers have nothing to record. An
// encoder without commands must still finish into a usable command buffer.
TEST_F(WebGpuCommandTest, BarriersRecordNothingAndAnEmptyFinishGivesACommandBuffer)
{
    Texture* texture = MakeTexture(TextureFormat::RGBA8Unorm, 16);
    FakeWebGpu().calls.clear();
    encoder->TransitionTexture(texture, ResourceState::CopyDst, ResourceState::ShaderRead);
    encoder->Barrier(BarrierGroup{});
    EXPECT_TRUE(FakeWebGpu().calls.empty());
    CommandBuffer* buffer = encoder->Finish();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Count("wgpuCommandEncoderFinish"), 1u);
    // Take hands the handle over to the caller, which is why the test releases it itself.
    WGPUCommandBuffer const handle = static_cast<WebGpuCommandBuffer*>(buffer)->Take();
    EXPECT_NE(handle, nullptr);
    device->Api()->wgpuCommandBufferRelease(handle);
}

// WebGPU does not accept stencil load and store operations for a format without stencil. The
// attachment asks for a stencil clear to 7 in both rounds, and for Depth32Float that request has
// to be dropped.
TEST_F(WebGpuCommandTest, DepthAttachmentsFillStencilOnlyForFormatsThatHaveIt)
{
    Texture* color = MakeTexture(TextureFormat::RGBA8Unorm, 64);
    TextureView* colorView = MakeView(color);
    for (TextureFormat format : {TextureFormat::Depth32Float, TextureFormat::Depth24PlusStencil8})
    {
        Texture* depth = MakeTexture(format, 64);
        RenderPassDesc desc;
        desc.colorAttachmentCount = 1;
        desc.colorAttachments[0].view = colorView;
        // WebGPU offers only load and clear for an attachment, so DontCare has to become one of
        // them.
        desc.colorAttachments[0].loadOp = LoadOp::DontCare;
        desc.colorAttachments[0].storeOp = StoreOp::Discard;
        RenderPassDepthStencilAttachment attachment;
        attachment.view = MakeView(depth);
        attachment.stencilLoadOp = LoadOp::Clear;
        attachment.stencilClearValue = 7;
        desc.depthStencilAttachment = attachment;
        encoder->BeginRenderPass(desc)->End();
        FakeWebGpuState const& state = FakeWebGpu();
        ASSERT_TRUE(state.lastPassHadDepth);
        bool const stencil = format == TextureFormat::Depth24PlusStencil8;
        EXPECT_EQ(state.lastDepth.stencilLoadOp, stencil ? WGPULoadOp_Clear : WGPULoadOp_Undefined) << u32(format);
        EXPECT_EQ(state.lastDepth.stencilClearValue, stencil ? 7u : 0u) << u32(format);
        // The test never sets the depth load operation, so this comes from the attachment's
        // default.
        EXPECT_EQ(state.lastDepth.depthLoadOp, WGPULoadOp_Clear);
        ASSERT_EQ(state.lastColors.size(), 1u);
        EXPECT_EQ(state.lastColors[0].loadOp, WGPULoadOp_Clear) << "DontCare clears";
        EXPECT_EQ(state.lastColors[0].storeOp, WGPUStoreOp_Discard);
        // A depth slice may be given only for views of 3D textures; for any other view it has to
        // carry this undefined value.
        EXPECT_EQ(state.lastColors[0].depthSlice, WGPU_DEPTH_SLICE_UNDEFINED);
    }
    // One pass for each of the two formats. The device is new, so the absolute count can be
    // checked.
    EXPECT_EQ(device->Counters().renderPasses, 2u);
}

// WebGPU rejects a scissor that reaches outside the attachments. The area has to be that of the
// viewed level: level 1 of the 2048 texture is 1024 wide, level 0 is not reduced.
TEST_F(WebGpuCommandTest, ScissorsAreClampedToTheRenderArea)
{
    Texture* texture = MakeTexture(TextureFormat::RGBA8Unorm, 2048, 2);
    TextureView* full = MakeView(texture);
    TextureView* half = MakeView(texture, 1);
    // Starting at -10 with width 50 leaves 0 to 40. Starting at 2000 lies wholly outside 1024 and
    // gives an empty rectangle at the origin. From 1000 only 24 of 100 remain on the half level,
    // while the full level has room for all 100.
    struct Case
    {
        TextureView* view;
        i32 x;
        i32 y;
        u32 width;
        u32 height;
        std::vector<u64> expected;
    } const cases[] = {
        {half, -10, -10, 50, 50, {0, 0, 40, 40}},
        {half, 2000, 0, 10, 10, {0, 0, 0, 0}},
        {half, 1000, 1000, 100, 100, {1000, 1000, 24, 24}},
        {full, 1000, 1000, 100, 100, {1000, 1000, 100, 100}},
    };
    for (Case const& item : cases)
    {
        RenderPassEncoder* pass = BeginPass(item.view);
        pass->SetScissor(item.x, item.y, item.width, item.height);
        pass->End();
        // The calls add up over the cases, so the last one belongs to this pass.
        EXPECT_EQ(FakeWebGpu().CallsOf("wgpuRenderPassEncoderSetScissorRect").back().args, item.expected)
            << item.x << "," << item.y;
    }
    // With a width and height of 0 no clamping takes place, and the negative start merely wraps to
    // unsigned.
    EXPECT_EQ(ClampScissor(-5, -5, 10, 10, 0, 0).x, u32(-5)) << "an unknown area leaves it as given";
}

// Each draw of a multi-draw becomes its own call, at offset + i * stride. A stride of 0 means
// tightly packed arguments: 16 bytes for a plain draw, 20 for an indexed one.
TEST_F(WebGpuCommandTest, IndirectDrawsBecomeLoopsAndCountEveryDraw)
{
    BufferDesc desc;
    desc.size = 256;
    desc.usage = BufferUsage::Indirect;
    Buffer* args = nullptr;
    ASSERT_EQ(device->CreateBuffer(desc, args), ErrorCode::Ok);
    RenderPassEncoder* pass = BeginPass(MakeView(MakeTexture(TextureFormat::RGBA8Unorm, 16)));
    // Taken here so that only the indirect draws below enter the difference.
    u64 const before = device->Counters().draws;
    pass->DrawIndirect(args, 8, 3, 32);
    pass->DrawIndirect(args, 0, 3, 0);
    pass->DrawIndirect(args, 0, 0, 16);
    pass->DrawIndexedIndirect(args, 4, 2, 0);
    pass->End();
    std::vector<u64> offsets;
    for (FakeCall const& call : FakeWebGpu().CallsOf("wgpuRenderPassEncoderDrawIndirect"))
        offsets.push_back(call.args[0]);
    // 8, 40 and 72 come from stride 32; 0, 16 and 32 from stride 0. The call with a count of 0
    // adds nothing.
    EXPECT_EQ(offsets, (std::vector<u64>{8, 40, 72, 0, 16, 32}));
    offsets.clear();
    for (FakeCall const& call : FakeWebGpu().CallsOf("wgpuRenderPassEncoderDrawIndexedIndirect"))
        offsets.push_back(call.args[0]);
    // The second set of arguments starts at 4 + 20 = 24.
    EXPECT_EQ(offsets, (std::vector<u64>{4, 24}));
    // 3 + 3 + 0 + 2 draws, counted one by one rather than per multi-draw call.
    EXPECT_EQ(device->Counters().draws - before, 8u);
    device->DestroyBuffer(args);
}

TEST_F(WebGpuCommandTest, BundlesGoInGroupsOfSixteenAndAddTheirCountsPerExecution)
{
    RenderBundleDesc desc;
    desc.colorFormatCount = 1;
    desc.colorFormats[0] = TextureFormat::RGBA8Unorm;
    std::vector<RenderBundle*> bundles;
    for (int i = 0; i < 20; ++i)
    {
        RenderBundleEncoder* bundleEncoder = pool->CreateRenderBundleEncoder(desc);
        ASSERT_NE(bundleEncoder, nullptr);
        // One draw in each bundle, so the rise in the draw counter equals the number of bundles
        // executed.
        bundleEncoder->Draw(3, 1, 0, 0);
        bundles.push_back(bundleEncoder->Finish());
    }
    TextureView* target = MakeView(MakeTexture(TextureFormat::RGBA8Unorm, 16));
    // Read after all bundles are recorded, so only their execution can change the difference.
    u64 const before = device->Counters().draws;
    for (int pass = 0; pass < 3; ++pass)
    {
        RenderPassEncoder* encoderPass = BeginPass(target);
        // The first pass runs all 20 bundles, the other two run the first bundle again. That makes
        // calls of 16, 4, 1 and 1.
        encoderPass->ExecuteBundles(Span<RenderBundle* const>(bundles.data(), pass == 0 ? 20 : 1));
        encoderPass->End();
    }
    std::vector<FakeCall> const executed = FakeWebGpu().CallsOf("wgpuRenderPassEncoderExecuteBundles");
    ASSERT_EQ(executed.size(), 4u);
    EXPECT_EQ(executed[0].args[0], 16u);
    EXPECT_EQ(executed[1].args[0], 4u);
    // 20 + 1 + 1. A bundle's draws count again each time it is executed, not once when it is
    // recorded.
    EXPECT_EQ(device->Counters().draws - before, 22u) << "the first bundle ran in three passes";
}

TEST_F(WebGpuCommandTest, ResettingThePoolDestroysItsBundleEncodersAndTheirBundles)
{
    RenderBundleDesc desc;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(pool->CreateRenderBundleEncoder(desc)->Finish(), nullptr);
    // A bundle encoder can also come from a command encoder. The pool does not count it among its
    // own, which stay at three, yet Reset destroys its bundle as well, hence four releases.
    RenderBundleEncoder* throughEncoder = encoder->CreateRenderBundleEncoder(desc);
    ASSERT_NE(throughEncoder->Finish(), nullptr);
    auto* webgpu = static_cast<WebGpuCommandPool*>(pool);
    EXPECT_EQ(webgpu->BundleEncoderCount(), 3u);
    u64 const live = FakeWebGpu().liveObjects;
    pool->Reset();
    EXPECT_EQ(webgpu->BundleEncoderCount(), 0u);
    EXPECT_EQ(Count("wgpuRenderBundleRelease"), 4u);
    // The four bundles are the only live objects the reset gives back.
    EXPECT_EQ(FakeWebGpu().liveObjects, live - 4);
    // This is the encoder made by the fixture; it survives Reset.
    EXPECT_EQ(webgpu->EncoderCount(), 1u) << "encoders stay";
}

// Adds a pipeline whose layout declares 16 bytes of push constants for the vertex stage. It is
// built before a test can switch immediates on, so it uses the emulated form, where push constants
// travel in a buffer and a bind group.
class WebGpuPushConstantTest : public WebGpuCommandTest
{
protected:
    WebGpuPushConstantTest()
    {
        static char const kWgsl[] = "fn main() {}";
        ShaderModuleDesc moduleDesc;
        // One less than the array's size leaves the terminating zero out of the shader code.
        moduleDesc.code = Span<u8 const>(reinterpret_cast<u8 const*>(kWgsl), sizeof(kWgsl) - 1);
        moduleDesc.entryPoint = StringView(u8"main");
        EXPECT_EQ(device->CreateShaderModule(moduleDesc, module), ErrorCode::Ok);
        PushConstantRange range{ShaderStage::Vertex, 0, 16, 0};
        PipelineLayoutDesc layoutDesc;
        layoutDesc.pushConstantRanges = Span<PushConstantRange const>(&range, 1);
        EXPECT_EQ(device->CreatePipelineLayout(layoutDesc, layout), ErrorCode::Ok);
        RenderPipelineDesc desc;
        desc.layout = layout;
        desc.vertexModule = module;
        EXPECT_EQ(device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
        target = MakeView(MakeTexture(TextureFormat::RGBA8Unorm, 16));
    }
    // Runs before the base destructors, while the device is still there. The target view is not
    // destroyed here because MakeView already keeps it in `views`.
    ~WebGpuPushConstantTest() override
    {
        device->DestroyRenderPipeline(pipeline);
        device->DestroyPipelineLayout(layout);
        device->DestroyShaderModule(module);
    }

    ShaderModule* module = nullptr;
    PipelineLayout* layout = nullptr;
    RenderPipeline* pipeline = nullptr;
    TextureView* target = nullptr;
};

// Setting push constants only marks a change; the buffer and group are made at the next draw. The
// second draw finds nothing changed and reuses them.
TEST_F(WebGpuPushConstantTest, EmulatedPushConstantsMakeOneGroupPerChange)
{
    ASSERT_TRUE(device->EmulatesPushConstants());
    FakeWebGpu().calls.clear();
    RenderPassEncoder* pass = BeginPass(target);
    pass->SetPipeline(pipeline);
    u32 const data[4] = {1, 2, 3, 4};
    pass->SetPushConstants(ShaderStage::Vertex, 0, 16, data);
    pass->Draw(3, 1, 0, 0);
    pass->Draw(3, 1, 0, 0);
    EXPECT_EQ(Count("wgpuDeviceCreateBuffer"), 1u) << "two draws, one change";
    EXPECT_EQ(Count("wgpuRenderPassEncoderSetImmediates"), 0u);
    std::vector<FakeCall> const binds = FakeWebGpu().CallsOf("wgpuRenderPassEncoderSetBindGroup");
    ASSERT_EQ(binds.size(), 1u);
    // The pipeline layout has no bind groups of its own, so the emulated group is bound at index
    // 0.
    EXPECT_EQ(binds[0].args, (std::vector<u64>{0, 0}));
    pass->End();
    // Checked after End because the buffer has to live as long as the pass that records draws with
    // it.
    EXPECT_EQ(Count("wgpuBufferRelease"), 1u) << "the pass's push-constant buffers go with it";
}

TEST_F(WebGpuPushConstantTest, WithImmediatesPushConstantsGoStraightThrough)
{
    // Switched on before the layout and pipeline are made, so both are created for immediates. The
    // fixture's own pipeline predates this and is not used here.
    device->SetImmediatesSupported(true);
    PipelineLayout* direct = nullptr;
    PushConstantRange range{ShaderStage::Vertex, 0, 16, 0};
    PipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = Span<PushConstantRange const>(&range, 1);
    ASSERT_EQ(device->CreatePipelineLayout(layoutDesc, direct), ErrorCode::Ok);
    RenderPipelineDesc desc;
    desc.layout = direct;
    desc.vertexModule = module;
    RenderPipeline* plain = nullptr;
    ASSERT_EQ(device->CreateRenderPipeline(desc, plain), ErrorCode::Ok);
    FakeWebGpu().calls.clear();
    RenderPassEncoder* pass = BeginPass(target);
    pass->SetPipeline(plain);
    u32 const data[4] = {};
    pass->SetPushConstants(ShaderStage::Vertex, 4, 8, data);
    pass->Draw(3, 1, 0, 0);
    pass->End();
    std::vector<FakeCall> const immediates = FakeWebGpu().CallsOf("wgpuRenderPassEncoderSetImmediates");
    ASSERT_EQ(immediates.size(), 1u);
    // Offset 4 and size 8 arrive unchanged, without a buffer in between.
    EXPECT_EQ(immediates[0].args, (std::vector<u64>{4, 8}));
    EXPECT_EQ(Count("wgpuDeviceCreateBuffer"), 0u);
    device->DestroyRenderPipeline(plain);
    device->DestroyPipelineLayout(direct);
}

TEST_F(WebGpuPushConstantTest, ADrawWhosePushConstantsCannotBeBoundIsSkippedAndSaidOnce)
{
    RenderPassEncoder* pass = BeginPass(target);
    pass->SetPipeline(pipeline);
    u8 const block[8] = {};
    // These bytes end at 252 + 8 = 260, more than the emulation can bind. Both draws that follow
    // are skipped and must not raise the draw counter.
    pass->SetPushConstants(ShaderStage::Vertex, 252, 8, block);
    u64 const before = device->Counters().draws;
    pass->Draw(3, 1, 0, 0);
    pass->Draw(3, 1, 0, 0);
    EXPECT_EQ(Count("wgpuRenderPassEncoderDraw"), 0u);
    EXPECT_EQ(device->Counters().draws, before);
    // Bytes 0 to 8 can be bound, and setting them ends the skipping in the same pass.
    pass->SetPushConstants(ShaderStage::Vertex, 0, 8, block);
    pass->Draw(3, 1, 0, 0);
    EXPECT_EQ(Count("wgpuRenderPassEncoderDraw"), 1u) << "push constants set again draw again";

    FakeWebGpu().nullFrom.insert("wgpuDeviceCreateBindGroup");
    // Marks a change, so the next draw has to ask for a new group and gets null. Without it the
    // draw would go ahead with the group already bound.
    pass->SetPushConstants(ShaderStage::Vertex, 0, 8, block);
    pass->Draw(3, 1, 0, 0);
    EXPECT_EQ(Count("wgpuRenderPassEncoderDraw"), 1u) << "no group, no draw";
    pass->End();
    // Two causes and three skipped draws in this pass still give a single error line, which keeps
    // the log from filling up with one message per draw.
    EXPECT_EQ(Texts(true).size(), 1u);
    // Finding the text at position 0 tests how the message begins; what follows it is left open.
    EXPECT_EQ(Texts(true)[0].rfind("[webgpu] push constants could not be bound", 0), 0u) << Texts(true)[0];
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
