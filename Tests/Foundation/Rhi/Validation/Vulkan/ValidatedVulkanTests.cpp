// The validating layer around the Vulkan back end: a frame's worth of work
// (uploads, a draw, a bundle, a dispatch, copies, labels, fences) reports
// nothing in the engine's layer or in the Khronos one and draws what it
// should; misuses the engine's layer stops never reach the driver.
#include "Foundation/Rhi/Log.h"
#include "Support/GpuWorkTimeout.h"
#include "Foundation/Rhi/Validation/Wiring.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rhi::validation::testing
{
namespace
{

// SPIR-V is a stream of 32-bit words, so the shaders are held as u32 arrays, which also gives them
// the alignment Vulkan asks for.
u32 const kTriangleVert[] = {
#include "Triangle.spv.inc"
};
u32 const kSolidColorFrag[] = {
#include "SolidColor.spv.inc"
};
u32 const kFillBufferComp[] = {
#include "FillBuffer.spv.inc"
};

// Views the words as bytes without copying; an array of 100 words gives a span of 400 bytes. The
// array must outlive the span, which holds for the constants above.
template <usize N>
Span<u8 const> SpirV(u32 const (&words)[N])
{
    return Span<u8 const>(reinterpret_cast<u8 const*>(words), N * sizeof(u32));
}

// Edge of the square target in pixels. At 4 bytes a pixel a row takes 256 bytes, so the copied
// image has no padding between rows.
constexpr u32 kSize = 64;
constexpr u32 kValues = 64;
// Pushed as 16 bytes to the fragment stage. The 0.5 becomes 127.5 on a scale of 255 and is
// expected back as 128.
constexpr f32 kOrange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
constexpr f32 kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
// Clip space, +y up: the upper and the lower half of the target.
constexpr f32 kHalves[18] = {-1, 0, 0.5f, 3, 0, 0.5f, -1, 3, 0.5f, -1, 0, 0.5f, 3, 0, 0.5f, -1, -3, 0.5f};

// One RGBA8 texel, four bytes with no padding, so mapped pixels can be copied straight into an
// array of these. The defaulted comparison lets EXPECT_EQ compare whole pixels.
struct Rgba
{
    u8 r, g, b, a;
    friend bool operator==(Rgba const&, Rgba const&) = default;
};

// Log sink that files every message in the vector passed as context, warnings and errors alike.
// The text is copied into a string, so nothing depends on how long the message pointer lasts.
bool KeepLine(void* context, bool, char const* message)
{
    static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

// Puts the engine's layer around a real Vulkan device and judges each test at its end. TearDown
// requires that the Khronos counters have not moved and that the engine's lines match m_expected,
// so a test body need not check for messages itself.
class ValidatedVulkan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the backend exists, so lines logged during its creation are kept as
        // well.
        SetLogSink(&KeepLine, &m_lines);
        vk::VkBackendDesc desc;
        desc.validation = true;
        Backend* vulkan = nullptr;
        // Without a Vulkan instance the test is skipped, not failed. GoogleTest still runs
        // TearDown after a skip in SetUp, which is why the pointers are checked for null there.
        if (vk::CreateBackend(desc, vulkan, core::DefaultAllocator()) != ErrorCode::Ok)
            GTEST_SKIP() << "no Vulkan instance on this machine (vkCreateInstance failed)";
        m_backend = CreateValidatedBackend(vulkan, core::DefaultAllocator());
        ASSERT_NE(m_backend, nullptr);
        Span<Adapter* const> const adapters = m_backend->EnumerateAdapters();
        if (adapters.IsEmpty())
            GTEST_SKIP() << "the Vulkan loader lists no physical device";
        // Starting points for the comparison in TearDown. Messages counted earlier, for example by
        // another test in the same process, are not charged to this one.
        m_errors = vk::ValidationErrorCount();
        m_warnings = vk::ValidationWarningCount();
        ASSERT_EQ(adapters[0]->CreateDevice(DeviceDesc{}, m_device), ErrorCode::Ok);
        ASSERT_NE(dynamic_cast<ValidatedDevice*>(m_device), nullptr);
        // Shows that the wrapper passes the query on to the device it wraps instead of answering
        // for itself.
        ASSERT_EQ(m_device->DeviceValue(), 2u) << "the Vulkan device's own value";
        m_queue = m_device->GetQueue(QueueType::Graphics, 0);
        ASSERT_EQ(m_device->CreateCommandPool(QueueType::Graphics, m_pool), ErrorCode::Ok);
        // The fence starts at 0, as m_fenceValue does, so the first signal, which increments
        // before use, is 1.
        ASSERT_EQ(m_device->CreateFence(0, m_fence), ErrorCode::Ok);
    }

    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // The GPU must be done with the fence and the pool's command buffers before they are
            // destroyed.
            m_device->WaitIdle();
            m_device->DestroyFence(m_fence);
            m_device->DestroyCommandPool(m_pool);
            m_device->Destroy();
        }
        if (m_backend != nullptr)
        {
            // The counters are compared after the backend is destroyed, so errors raised by the
            // teardown itself, such as objects still alive when the device goes, fail the test
            // too.
            m_backend->Destroy();
            EXPECT_EQ(vk::ValidationErrorCount(), m_errors) << "the Khronos layer reported errors";
            EXPECT_EQ(vk::ValidationWarningCount(), m_warnings) << "the Khronos layer reported warnings";
        }
        // The sink holds a pointer to m_lines, which dies with the fixture, so it is removed
        // before that.
        SetLogSink(nullptr, nullptr);
        // Holds all of the layer's lines, wanted or not. The two loops compare in both directions:
        // a line absent from m_expected fails, and so does an expected line that was not logged.
        // Order and repetition play no part.
        std::vector<std::string> const unexpected = layerLines();
        for (std::string const& line : unexpected)
            if (std::find(m_expected.begin(), m_expected.end(), line) == m_expected.end())
                ADD_FAILURE() << line;
        for (std::string const& line : m_expected)
            EXPECT_NE(std::find(unexpected.begin(), unexpected.end(), line), unexpected.end()) << "missing: " << line;
    }

    // Picks out the lines of the engine's layer by their prefix. Searching backwards from position
    // 0 can match only at the start, so a line that mentions the tag further on is left out.
    std::vector<std::string> layerLines() const
    {
        std::vector<std::string> lines;
        for (std::string const& line : m_lines)
            if (line.rfind("[Validation]", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    Buffer* makeBuffer(u64 size, BufferUsage usage, MemoryLocation memory)
    {
        BufferDesc desc;
        desc.size = size;
        desc.usage = usage;
        desc.memory = memory;
        Buffer* buffer = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(desc, buffer), ErrorCode::Ok);
        return buffer;
    }
    ShaderModule* makeShader(Span<u8 const> code)
    {
        ShaderModuleDesc desc;
        desc.code = code;
        desc.entryPoint = u8"main";
        ShaderModule* module = nullptr;
        EXPECT_EQ(m_device->CreateShaderModule(desc, module), ErrorCode::Ok);
        return module;
    }
    // Runs a finished encoder and waits for it.
    void run(CommandEncoder* encoder)
    {
        // Finish may return null, and then there is nothing to submit. The assertion leaves just
        // this function, so the caller goes on to its own checks.
        CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // Takes the next fence value and waits for that same one, so on return the results can be
        // read and the encoder destroyed. In the frame test the upload uses 1 and the two frames
        // use 2 and 3.
        m_queue->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, foundation::testing::kGpuWorkTimeout));
    }

    // Everything the sink received, from any source; layerLines filters it.
    std::vector<std::string> m_lines;
    // Lines of the engine's layer a test causes on purpose.
    std::vector<std::string> m_expected;
    Backend* m_backend = nullptr;
    Device* m_device = nullptr;
    Queue* m_queue = nullptr;
    CommandPool* m_pool = nullptr;
    Fence* m_fence = nullptr;
    // The last value given to m_fence. Batches and submissions share it, so each signal must
    // increment it first or the layer warns that the timeline does not rise.
    u64 m_fenceValue = 0;
    u32 m_errors = 0;
    u32 m_warnings = 0;
};

// Runs the same frame twice on one set of resources: an orange draw above, a green bundle below, a
// compute fill, then copies to readable buffers. m_expected stays empty, so a single line from the
// engine's layer fails the test.
TEST_F(ValidatedVulkan, AFramesWorkReportsNothingAndDrawsWhatItShould)
{
    ShaderModule* vertex = makeShader(SpirV(kTriangleVert));
    ShaderModule* fragment = makeShader(SpirV(kSolidColorFrag));
    ShaderModule* fill = makeShader(SpirV(kFillBufferComp));
    // Covers the four floats of a colour, 16 bytes. The SetPushConstants calls below must stay
    // within this range and stage.
    PushConstantRange const colour{ShaderStage::Fragment, 0, 16};
    PipelineLayoutDesc drawLayoutDesc;
    drawLayoutDesc.pushConstantRanges = {&colour, 1};
    PipelineLayout* drawLayout = nullptr;
    ASSERT_EQ(m_device->CreatePipelineLayout(drawLayoutDesc, drawLayout), ErrorCode::Ok);
    VertexAttribute const position{VertexFormat::Float32x3, 0, 0};
    // A vertex is three floats, hence a stride of 12 bytes; the six vertices of kHalves take 72.
    VertexBufferLayout const vertices{12, VertexStepMode::Vertex, {&position, 1}};
    ColorTargetState const target{TextureFormat::RGBA8Unorm, {}, ColorWriteMask::All};
    FragmentState fragmentState;
    fragmentState.fragmentModule = fragment;
    fragmentState.colorTargets = {&target, 1};
    RenderPipelineDesc pipelineDesc;
    pipelineDesc.layout = drawLayout;
    pipelineDesc.vertexModule = vertex;
    pipelineDesc.vertexBuffers = {&vertices, 1};
    pipelineDesc.fragment = fragmentState;
    RenderPipeline* pipeline = nullptr;
    ASSERT_EQ(m_device->CreateRenderPipeline(pipelineDesc, pipeline), ErrorCode::Ok);

    BindGroupLayoutEntry const storage = BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4);
    BindGroupLayout* groupLayout = nullptr;
    ASSERT_EQ(m_device->CreateBindGroupLayout({{&storage, 1}, {}}, groupLayout), ErrorCode::Ok);
    // Four bytes for the one u32 that gives the fill its starting value.
    PushConstantRange const base{ShaderStage::Compute, 0, 4};
    PipelineLayoutDesc fillLayoutDesc;
    fillLayoutDesc.bindGroupLayouts = {&groupLayout, 1};
    fillLayoutDesc.pushConstantRanges = {&base, 1};
    PipelineLayout* fillLayout = nullptr;
    ASSERT_EQ(m_device->CreatePipelineLayout(fillLayoutDesc, fillLayout), ErrorCode::Ok);
    ComputePipelineDesc computeDesc;
    computeDesc.layout = fillLayout;
    computeDesc.module = fill;
    ComputePipeline* compute = nullptr;
    ASSERT_EQ(m_device->CreateComputePipeline(computeDesc, compute), ErrorCode::Ok);

    TextureDesc targetDesc;
    targetDesc.format = TextureFormat::RGBA8Unorm;
    targetDesc.width = kSize;
    targetDesc.height = kSize;
    // CopySrc is needed besides RenderTarget because the image is copied out for checking.
    targetDesc.usage = TextureUsage::RenderTarget | TextureUsage::CopySrc;
    targetDesc.label = u8"target";
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(targetDesc, texture), ErrorCode::Ok);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);
    // Memory on the GPU alone cannot be written through a mapping, so the buffer takes CopyDst and
    // is filled by the transfer batch.
    Buffer* vertexBuffer =
        makeBuffer(sizeof(kHalves), BufferUsage::Vertex | BufferUsage::CopyDst, MemoryLocation::GpuOnly);
    Buffer* values = makeBuffer(kValues * 4, BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    // 64 * 64 * 4 = 16384 bytes, one full image in memory the CPU can read.
    Buffer* pixelsBack = makeBuffer(u64(kSize) * kSize * 4, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
    Buffer* valuesBack = makeBuffer(kValues * 4, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
    BindGroupEntry const binding = BindGroupEntry::BufferEntry(values, 0, 0);
    BindGroupDesc groupDesc;
    groupDesc.layout = groupLayout;
    groupDesc.entries = {&binding, 1};
    BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(groupDesc, group), ErrorCode::Ok);

    // The vertices arrive through a transfer batch signalling the frame's fence.
    TransferBatch* batch = nullptr;
    ASSERT_EQ(m_queue->CreateTransferBatch(batch), kStatusOk);
    batch->WriteBuffer(vertexBuffer, 0, {reinterpret_cast<u8 const*>(kHalves), sizeof(kHalves)});
    // The submission does not wait for the copy. The wait on the next line must come before the
    // batch is destroyed and before a draw reads the vertices.
    ASSERT_EQ(batch->SubmitAsync(m_fence, ++m_fenceValue), kStatusOk);
    ASSERT_TRUE(m_fence->Wait(m_fenceValue, foundation::testing::kGpuWorkTimeout));
    m_queue->DestroyTransferBatch(batch);

    // The second round checks that everything can be reused after a pool reset. Its fill starts
    // one higher, so values left over from the first round would be noticed.
    for (u32 frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
        encoder->BeginDebugLabel(u8"frame", 1, 1, 1, 1);
        // Undefined as the old state lets Vulkan discard the contents. That is fine in both
        // rounds, although the second finds the texture in CopySrc, because the pass clears it
        // first.
        encoder->TransitionTexture(texture, ResourceState::Undefined, ResourceState::RenderTarget);
        RenderPassDesc passDesc;
        passDesc.colorAttachmentCount = 1;
        passDesc.colorAttachments[0].view = view;
        // Blue appears in neither draw, so a pixel that was missed cannot be taken for one that
        // was drawn.
        passDesc.colorAttachments[0].clearValue = {0, 0, 1, 1};
        RenderPassEncoder* pass = encoder->BeginRenderPass(passDesc);
        pass->SetViewport(0, 0, f32(kSize), f32(kSize), 0, 1);
        pass->SetScissor(0, 0, kSize, kSize);
        pass->SetPipeline(pipeline);
        pass->SetVertexBuffer(0, vertexBuffer, 0);
        pass->SetPushConstants(ShaderStage::Fragment, 0, 16, kOrange);
        // Vertices 0 to 2 form a triangle reaching past the target's edges: at x = 1 its slanted
        // side is still at y = 1.5, so the visible upper half is covered in full.
        pass->Draw(3, 1, 0, 0);
        pass->End();

        // Vulkan bundles inherit no viewport: this one sets its own.
        RenderBundleDesc bundleDesc;
        bundleDesc.colorFormats[0] = TextureFormat::RGBA8Unorm;
        bundleDesc.colorFormatCount = 1;
        bundleDesc.viewportWidth = kSize;
        bundleDesc.viewportHeight = kSize;
        // The formats and the viewport size given here must suit the pass that later executes the
        // bundle, since the bundle is recorded before that pass begins.
        RenderBundleEncoder* recorder = encoder->CreateRenderBundleEncoder(bundleDesc);
        ASSERT_NE(recorder, nullptr);
        recorder->SetPipeline(pipeline);
        recorder->SetVertexBuffer(0, vertexBuffer, 0);
        recorder->SetPushConstants(ShaderStage::Fragment, 0, 16, kGreen);
        // Starting at vertex 3 picks the second triangle, the lower half.
        recorder->Draw(3, 1, 3, 0);
        RenderBundle* bundle = recorder->Finish();
        ASSERT_NE(bundle, nullptr);
        // Load keeps the orange half. Clearing again would wipe it out before the bundle draws.
        passDesc.colorAttachments[0].loadOp = LoadOp::Load;
        passDesc.bundlesOnly = true;
        // A pass of bundles takes no dynamic state of its own.
        pass = encoder->BeginRenderPass(passDesc);
        pass->ExecuteBundles({&bundle, 1});
        pass->End();

        // The old contents are given up here too; the dispatch writes all 64 values again in each
        // round.
        encoder->TransitionBuffer(values, ResourceState::Undefined, ResourceState::ShaderWrite);
        ComputePassEncoder* dispatch = encoder->BeginComputePass(u8"fill");
        dispatch->SetPipeline(compute);
        dispatch->SetBindGroup(0, group, {});
        // 7 in the first round and 8 in the second.
        u32 const first = 7 + frame;
        dispatch->SetPushConstants(ShaderStage::Compute, 0, 4, &first);
        // 64 / 64 = 1 group, which is expected to fill the whole buffer.
        dispatch->Dispatch(kValues / 64, 1, 1);
        dispatch->End();

        // Rendering has to be finished and the texture moved to CopySrc before the copy reads it.
        // The values buffer goes through the same step after the shader's writes.
        encoder->TransitionTexture(texture, ResourceState::RenderTarget, ResourceState::CopySrc);
        BufferTextureCopyRegion region;
        // 64 * 4 = 256 bytes a row and 64 rows, tightly packed, so pixel (x, y) is found at y * 64
        // + x.
        region.bytesPerRow = kSize * 4;
        region.rowsPerImage = kSize;
        region.extent = {kSize, kSize, 1};
        encoder->CopyTextureToBuffer(texture, pixelsBack, region);
        encoder->TransitionBuffer(values, ResourceState::ShaderWrite, ResourceState::CopySrc);
        encoder->CopyBufferToBuffer(values, 0, valuesBack, 0, kValues * 4);
        encoder->EndDebugLabel();
        run(encoder);
        // Comes after run has waited on the fence. Destroying the encoder or resetting the pool
        // while the GPU still executed the commands would be an error in Vulkan.
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();

        std::vector<Rgba> pixels(kSize * kSize);
        std::memcpy(pixels.data(), pixelsBack->Map(), pixels.size() * sizeof(Rgba));
        // Column 32 of row 8, index 544, lies well inside the upper half; row 56, index 3616, lies
        // in the lower one. Both keep clear of the shared edge at row 32.
        EXPECT_EQ(pixels[8 * kSize + 32], (Rgba{255, 128, 0, 255})) << "the pass's own draw";
        EXPECT_EQ(pixels[56 * kSize + 32], (Rgba{0, 255, 0, 255})) << "the bundle's draw";
        std::vector<u32> filled(kValues);
        std::memcpy(filled.data(), valuesBack->Map(), kValues * 4);
        // The values rise by 3 from the pushed start: the last is 7 + 3 * 63 = 196 in the first
        // round and 197 in the second.
        for (u32 i = 0; i < kValues; ++i)
            ASSERT_EQ(filled[i], first + 3 * i) << "value " << i;
    }

    // Users go before what they use: the group before its buffer, the view before its texture,
    // pipelines before their layouts. What stays alive here would be reported when TearDown
    // destroys the device.
    m_device->DestroyBindGroup(group);
    m_device->DestroyBuffer(valuesBack);
    m_device->DestroyBuffer(pixelsBack);
    m_device->DestroyBuffer(values);
    m_device->DestroyBuffer(vertexBuffer);
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroyComputePipeline(compute);
    m_device->DestroyPipelineLayout(fillLayout);
    m_device->DestroyBindGroupLayout(groupLayout);
    m_device->DestroyRenderPipeline(pipeline);
    m_device->DestroyPipelineLayout(drawLayout);
    m_device->DestroyShaderModule(fill);
    m_device->DestroyShaderModule(fragment);
    m_device->DestroyShaderModule(vertex);
}

// Each of these would be undefined behaviour in the driver (a Khronos error
// at best, a crash at worst); the engine's layer reports it instead.
TEST_F(ValidatedVulkan, MisusesTheLayerStopsNeverReachTheDriver)
{
    Buffer* buffer = makeBuffer(256, BufferUsage::CopySrc | BufferUsage::CopyDst, MemoryLocation::GpuOnly);
    // Keeps the address in a second variable, so the repeated destroy gets the old pointer
    // whatever the first call does to its argument.
    Buffer* stale = buffer;
    m_device->DestroyBuffer(buffer);
    m_device->DestroyBuffer(stale);

    TextureDesc textureDesc;
    textureDesc.format = TextureFormat::RGBA8Unorm;
    textureDesc.width = textureDesc.height = 16;
    textureDesc.usage = TextureUsage::RenderTarget;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(textureDesc, texture), ErrorCode::Ok);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);

    // A Finish inside a pass, then a submission with a null command buffer beside the real one.
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
    encoder->TransitionTexture(texture, ResourceState::Undefined, ResourceState::RenderTarget);
    RenderPassDesc passDesc;
    passDesc.colorAttachmentCount = 1;
    passDesc.colorAttachments[0].view = view;
    RenderPassEncoder* pass = encoder->BeginRenderPass(passDesc);
    // The pass is still open. The layer reports it and still returns a command buffer the driver
    // accepts, as the submission below and the unchanged Khronos counters show.
    CommandBuffer* commands = encoder->Finish();
    ASSERT_NE(commands, nullptr);
    // Finish has already closed the pass, so this End is reported as a repeat and goes no further.
    pass->End();
    // The null comes second, so the message names index 1. The real buffer is still submitted and
    // the fence signalled; otherwise the wait below would run into its timeout.
    CommandBuffer* const buffers[] = {commands, nullptr};
    m_queue->Submit({buffers, 2}, m_fence, ++m_fenceValue);
    EXPECT_TRUE(m_fence->Wait(m_fenceValue, foundation::testing::kGpuWorkTimeout));
    m_pool->DestroyEncoder(encoder);

    // Saves the address for the late CreateTextureView, which has to be refused by looking the
    // pointer up and not by reading through it.
    Texture* gone = texture;
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    TextureView* late = nullptr;
    // The call is refused with a status, and the output pointer stays null, so no half-made view
    // is left to destroy.
    EXPECT_EQ(m_device->CreateTextureView(gone, TextureViewDesc{}, late), ErrorCode::InvalidArgument);
    EXPECT_EQ(late, nullptr);

    // TearDown demands each of these lines and no others from the layer. Together with the
    // unchanged Khronos counters this shows that the misuses were caught before the driver.
    m_expected = {
        "[Validation] DestroyBuffer: resource was not tracked (double-destroy or wrong device?)",
        "[Validation] finish: render pass still open",
        "[Validation] RenderPassEncoder::End: already ended",
        "[Validation] Queue::submit: commandBuffer[1] is null",
        "[Validation] CreateTextureView: texture has been destroyed or was not created by this device",
    };
}

} // namespace
} // namespace foundation::rhi::validation::testing
