/*
 * Calls made on a Bench pass through the validated backend to a RecordingBackend, which notes what
 * reaches it in the bench's context. A test therefore checks two ends: the lines the layer logs,
 * gathered by Messages or CaptureConsole, and the forwarded calls, read with CallsSince from a
 * mark taken beforehand. Getters such as Pool, Encoder and Pipeline cache their object and may add
 * creation calls on first use, so a test makes what it needs before taking the mark. The Make
 * functions return a new object on each call and leave it to the caller or to the teardown.
 */
#pragma once
// The validating layer over the recording back end, with the objects tests
// make most, each made on first use. Everything left alive goes with the
// bench, quietly.
#include "Foundation/Graphics/GpuLogCollector.h"
#include "Foundation/Rhi/Validation/Wiring.h"
#include "RecordingBackend.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rhi::validation::testing
{

using graphics::testing::GpuLogCollector;
using graphics::testing::GpuLogLine;

// The console lines a call wrote: errors on standard error, warnings on standard output.
struct ConsoleText
{
    std::string out;
    std::string err;
};

// Redirects both streams before the call and reads them back after it, so earlier output is not
// included. GoogleTest allows one capture of a stream at a time, so uses of this must not be
// nested.
template <class Call>
ConsoleText CaptureConsole(Call&& call)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    call();
    ConsoleText text;
    text.out = ::testing::internal::GetCapturedStdout();
    text.err = ::testing::internal::GetCapturedStderr();
    return text;
}

// Collects the layer's lines for the length of a call.
template <class Call>
std::vector<GpuLogLine> Messages(Call&& call)
{
    // Listens for as long as this function runs. The return copies the lines out before the
    // collector is destroyed.
    GpuLogCollector collector;
    call();
    return collector.lines;
}

// Builds an expected line for comparison; true in the first field marks an error and false a
// warning. The cast moves the text, as std::move would.
inline GpuLogLine Error(std::string text)
{
    return {true, static_cast<std::string&&>(text)};
}
inline GpuLogLine Warning(std::string text)
{
    return {false, static_cast<std::string&&>(text)};
}

struct Bench
{
    // Builds the chain from recording backend to graphics queue. A constructor cannot use the
    // ASSERT macros, which return from the function, so failures are noted with EXPECT and the
    // null checks keep later steps from using a missing object.
    Bench()
    {
        // The context is a member and already constructed here, so the back end can record into it
        // from its first call.
        recording = new RecordingBackend(context);
        backend = CreateValidatedBackend(recording, core::DefaultAllocator());
        Span<Adapter* const> const adapters = backend->EnumerateAdapters();
        EXPECT_EQ(adapters.Size(), 1u);
        if (!adapters.IsEmpty())
        {
            EXPECT_EQ(adapters[0]->CreateDevice(DeviceDesc{}, device), ErrorCode::Ok);
        }
        if (device != nullptr)
            queue = device->GetQueue(QueueType::Graphics, 0);
    }
    // Tears down from the inside out: the surface needs the device to destroy it, and the device
    // comes from the backend. The collector takes in whatever the layer says about objects a test
    // left alive. The context outlives all this, because members are destroyed after this body.
    ~Bench()
    {
        GpuLogCollector quiet;
        if (device != nullptr && surface != nullptr)
            device->DestroySurface(surface);
        if (device != nullptr)
            device->Destroy();
        backend->Destroy();
    }
    Bench(Bench const&) = delete;
    Bench& operator=(Bench const&) = delete;

    // The calls that reached the recording back end from `from` on.
    std::vector<std::string> CallsSince(std::size_t from) const
    {
        // The index may be at most the number of calls so far. A mark of 12 followed by two calls
        // returns entries 12 and 13; with no new calls the result is empty.
        return std::vector<std::string>(context.calls.begin() + std::ptrdiff_t(from), context.calls.end());
    }

    Buffer* MakeBuffer(StringView label = {}, BufferUsage usage = BufferUsage::Vertex | BufferUsage::Indirect)
    {
        BufferDesc desc;
        desc.size = 256;
        desc.usage = usage;
        desc.label = label;
        Buffer* made = nullptr;
        EXPECT_EQ(device->CreateBuffer(desc, made), ErrorCode::Ok);
        return made;
    }
    // The 16 by 16 size matches the viewport and scissor ReadyPass sets, and the usage lets one
    // texture serve as a render target and as a sampled resource.
    Texture* MakeTexture(StringView label = {}, TextureFormat format = TextureFormat::RGBA8Unorm,
                         TextureFormat alternate = TextureFormat::Undefined)
    {
        TextureDesc desc;
        desc.format = format;
        desc.width = 16;
        desc.height = 16;
        desc.usage = TextureUsage::Sampled | TextureUsage::RenderTarget;
        desc.alternateViewFormat = alternate;
        desc.label = label;
        Texture* made = nullptr;
        EXPECT_EQ(device->CreateTexture(desc, made), ErrorCode::Ok);
        return made;
    }
    TextureView* MakeView(Texture* of, TextureFormat format = TextureFormat::Undefined)
    {
        TextureViewDesc desc;
        desc.format = format;
        TextureView* made = nullptr;
        EXPECT_EQ(device->CreateTextureView(of, desc, made), ErrorCode::Ok);
        return made;
    }
    // Starts the fence at 0. It is returned without being stored in the bench's fence member.
    Fence* MakeFence()
    {
        Fence* made = nullptr;
        EXPECT_EQ(device->CreateFence(0, made), ErrorCode::Ok);
        return made;
    }
    QuerySet* MakeQuerySet(QueryType type)
    {
        QuerySetDesc desc;
        desc.type = type;
        desc.count = 4;
        QuerySet* made = nullptr;
        EXPECT_EQ(device->CreateQuerySet(desc, made), ErrorCode::Ok);
        return made;
    }
    // All chains of a bench share one surface, made on the first call. The handle is merely a
    // non-null number with no window behind it, which suffices because the recording back end
    // receives it.
    SwapChain* MakeSwapChain()
    {
        if (surface == nullptr)
        {
            EXPECT_EQ(backend->CreateSurface(reinterpret_cast<void*>(0x42), surface), ErrorCode::Ok);
        }
        SwapChainDesc desc;
        desc.width = 64;
        desc.height = 32;
        SwapChain* made = nullptr;
        EXPECT_EQ(device->CreateSwapChain(surface, desc, made), ErrorCode::Ok);
        return made;
    }
    // Batches come from the queue and are given back to it, not to the device.
    TransferBatch* MakeBatch()
    {
        TransferBatch* made = nullptr;
        EXPECT_EQ(queue->CreateTransferBatch(made), kStatusOk);
        return made;
    }

    CommandPool* Pool()
    {
        if (pool == nullptr)
        {
            EXPECT_EQ(device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
        }
        return pool;
    }
    // Hands out the same encoder until a test stores another in the member. After a pool reset the
    // stored one must be replaced before this is used again.
    CommandEncoder* Encoder()
    {
        if (encoder == nullptr)
        {
            EXPECT_EQ(Pool()->CreateEncoder(encoder), kStatusOk);
        }
        return encoder;
    }
    // The first call may create three objects, since it also asks for the shared layout and
    // module. There is no fragment stage.
    RenderPipeline* Pipeline()
    {
        if (pipeline == nullptr)
        {
            RenderPipelineDesc desc;
            desc.layout = Layout();
            desc.vertexModule = Module();
            EXPECT_EQ(device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
        }
        return pipeline;
    }
    ComputePipeline* Compute()
    {
        if (compute == nullptr)
        {
            ComputePipelineDesc desc;
            desc.layout = Layout();
            desc.module = Module();
            EXPECT_EQ(device->CreateComputePipeline(desc, compute), ErrorCode::Ok);
        }
        return compute;
    }
    // An empty pipeline layout, made once.
    PipelineLayout* Layout()
    {
        if (layout == nullptr)
        {
            EXPECT_EQ(device->CreatePipelineLayout(PipelineLayoutDesc{}, layout), ErrorCode::Ok);
        }
        return layout;
    }
    // A module declaring "main", made once.
    ShaderModule* Module()
    {
        if (module == nullptr)
            module = MakeModule(u8"main");
        return module;
    }
    // Creates a module on each call, for tests that need another entry point; Module() keeps the
    // one named "main".
    ShaderModule* MakeModule(StringView entryPoint)
    {
        static u8 const code[] = {0x03, 0x02, 0x23, 0x07};
        ShaderModuleDesc desc;
        desc.code = Span<u8 const>(code, sizeof(code));
        desc.entryPoint = entryPoint;
        ShaderModule* made = nullptr;
        EXPECT_EQ(device->CreateShaderModule(desc, made), ErrorCode::Ok);
        return made;
    }
    BindGroup* Group()
    {
        if (group == nullptr)
        {
            // This local hides the member of the same name: it is a bind group layout, while the
            // member is the pipeline layout. It is not kept, so it stays alive until the device
            // goes.
            BindGroupLayout* layout = nullptr;
            EXPECT_EQ(device->CreateBindGroupLayout(BindGroupLayoutDesc{}, layout), ErrorCode::Ok);
            BindGroupDesc desc;
            desc.layout = layout;
            EXPECT_EQ(device->CreateBindGroup(desc, group), ErrorCode::Ok);
        }
        return group;
    }

    static RenderPassDesc OneTarget(TextureView* view)
    {
        RenderPassDesc desc;
        desc.colorAttachmentCount = 1;
        desc.colorAttachments[0].view = view;
        return desc;
    }
    // A render pass on one colour view.
    RenderPassEncoder* BeginPass() { return pass = Encoder()->BeginRenderPass(OneTarget(MakeView(MakeTexture()))); }
    // A pass in which draws go through: pipeline, viewport and scissor set.
    RenderPassEncoder* ReadyPass()
    {
        // Makes a new texture and view each time and records into the shared encoder, so an
        // earlier pass on that encoder should be ended first.
        BeginPass();
        pass->SetPipeline(Pipeline());
        pass->SetViewport(0, 0, 16, 16, 0, 1);
        pass->SetScissor(0, 0, 16, 16);
        return pass;
    }
    ComputePassEncoder* BeginCompute()
    {
        computePass = Encoder()->BeginComputePass(u8"compute");
        return computePass;
    }
    // Returns a bundle encoder still recording, and remembers it. MakeBundle uses a local one
    // instead and leaves this member alone.
    RenderBundleEncoder* BeginBundle()
    {
        bundleEncoder = Pool()->CreateRenderBundleEncoder(RenderBundleDesc{});
        return bundleEncoder;
    }
    // A finished bundle with one draw.
    RenderBundle* MakeBundle()
    {
        RenderBundleEncoder* bundles = Pool()->CreateRenderBundleEncoder(RenderBundleDesc{});
        bundles->SetPipeline(Pipeline());
        bundles->Draw(3, 1, 0, 0);
        return bundles->Finish();
    }

    // The resources commands take, made ahead so that acts make nothing.
    void Stock()
    {
        // Creation calls land in the record here, ahead of any mark a test takes afterwards. The
        // pool and the encoder are not among them.
        stockBuffer = MakeBuffer();
        stockTexture = MakeTexture();
        stockView = MakeView(stockTexture);
        timestamps = MakeQuerySet(QueryType::Timestamp);
        statistics = MakeQuerySet(QueryType::PipelineStatistics);
        Pipeline();
        Compute();
        Group();
    }

    // Declared ahead of the pointers and held by value, so the record can still be read after the
    // device and backend are gone.
    RecordingContext context;
    RecordingBackend* recording = nullptr;
    Backend* backend = nullptr;
    Device* device = nullptr;
    Queue* queue = nullptr;
    Surface* surface = nullptr;
    CommandPool* pool = nullptr;
    CommandEncoder* encoder = nullptr;
    ShaderModule* module = nullptr;
    PipelineLayout* layout = nullptr;
    RenderPipeline* pipeline = nullptr;
    ComputePipeline* compute = nullptr;
    BindGroup* group = nullptr;
    RenderPassEncoder* pass = nullptr;
    ComputePassEncoder* computePass = nullptr;
    RenderBundleEncoder* bundleEncoder = nullptr;
    Buffer* stockBuffer = nullptr;
    Texture* stockTexture = nullptr;
    TextureView* stockView = nullptr;
    QuerySet* timestamps = nullptr;
    QuerySet* statistics = nullptr;
    // Not set by the bench itself; a test that wants a fence kept here stores it.
    Fence* fence = nullptr;
    // Whatever a case keeps between arranging and acting (a destroyed object's old address).
    void* held = nullptr;
};

} // namespace foundation::rhi::validation::testing
