// Wrapping and reporting: adapters wrapped once, an uninitialised back end,
// the log sink's say over the console, long messages, objects handed on
// unwrapped, and wrappers that cannot be allocated.
#include "Foundation/Core/Support/CountingAllocator.h"
#include "ValidationBench.h"

namespace foundation::rhi::validation::testing
{
namespace
{

// Both spans must hold the same pointer, so the wrapper is made once and kept. Count is taken over
// the whole log, so the 1 also covers anything the bench asked for while setting itself up:
// neither call here may add an inner enumeration to that.
TEST(ValidatedBackend, EnumeratingTwiceGivesTheSameWrappersWithoutAskingAgain)
{
    Bench bench;
    Span<Adapter* const> const first = bench.backend->EnumerateAdapters();
    Span<Adapter* const> const second = bench.backend->EnumerateAdapters();
    ASSERT_EQ(first.Size(), 1u);
    ASSERT_EQ(second.Size(), 1u);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_NE(dynamic_cast<ValidatedAdapter*>(first[0]), nullptr);
    EXPECT_EQ(bench.context.Count("Backend::EnumerateAdapters"), 1u);
}

// An empty answer given before initialisation must not be kept. The first call logs one error and
// leaves the inner count at 0; once the flag turns true, the same wrapper asks the inner back end,
// returns one adapter and brings the count to 1.
TEST(ValidatedBackend, AnUninitialisedBackEndGivesNoAdaptersAndIsAskedAgainLater)
{
    RecordingContext context;
    // This pointer is kept beside the wrapper so that the flag can be flipped underneath it. The
    // wrapper passes Destroy on to the inner back end, so the pointer must not be used once
    // backend is destroyed.
    auto* recording = new RecordingBackend(context);
    recording->SetInitialized(false);
    Backend* backend = CreateValidatedBackend(recording, core::DefaultAllocator());
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(backend->IsInitialized());

    std::vector<GpuLogLine> const lines = Messages([&] { EXPECT_TRUE(backend->EnumerateAdapters().IsEmpty()); });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{Error("[Validation] enumerateAdapters: backend not initialized")});
    EXPECT_EQ(context.Count("Backend::EnumerateAdapters"), 0u);

    recording->SetInitialized(true);
    EXPECT_EQ(backend->EnumerateAdapters().Size(), 1u);
    EXPECT_TRUE(backend->IsInitialized());
    EXPECT_EQ(context.Count("Backend::EnumerateAdapters"), 1u);
    // The context is a local of the test and outlives both back ends, which is why the log can
    // still be read after this call.
    backend->Destroy();
    EXPECT_EQ(context.Count("Backend::Destroy"), 1u);
}

// A log sink made of a plain function and an object passed as its context. The take field is the
// answer handed back, and it decides whether the console prints the message as well.
struct SinkRecord
{
    bool take = true;
    std::vector<GpuLogLine> lines;

    // Static because SetLogSink is given a function and a separate context pointer. The line is
    // stored before the answer is returned, so lines fills up whether the sink takes the message
    // or declines it.
    static bool Take(void* context, bool isError, char const* message)
    {
        auto* self = static_cast<SinkRecord*>(context);
        self->lines.push_back({isError, message});
        return self->take;
    }
};

// The sink receives the same three lines in both rounds; just its answer differs. With true both
// console streams stay empty, with false the error appears on err and the two warnings on out,
// each ended by a newline.
TEST(ValidatedBackend, ASinkThatTakesTheMessagesKeepsTheConsoleQuietAndOneThatDeclinesDoesNot)
{
    Bench bench;
    RenderPassEncoder* pass = bench.BeginPass();
    for (bool const take : {true, false})
    {
        SCOPED_TRACE(take);
        SinkRecord sink;
        sink.take = take;
        // The registered context points at a local of this loop round, so it has to be taken out
        // again before the round ends.
        SetLogSink(&SinkRecord::Take, &sink);
        ConsoleText const text = CaptureConsole(
            [&]
            {
                pass->SetPipeline(nullptr);
                // One call earns two warnings. The null pipeline just refused left nothing bound,
                // and the size of 0 is reported as well instead of the checks stopping at the
                // first finding.
                pass->SetPushConstants(ShaderStage::Vertex, 0, 0, nullptr);
            });
        // Without this the layer would keep a pointer to a destroyed SinkRecord and write the next
        // message through it.
        SetLogSink(nullptr, nullptr);
        std::vector<GpuLogLine> const expected = {Error("[Validation] setPipeline: pipeline is null"),
                                                  Warning("[Validation] setPushConstants: no pipeline bound"),
                                                  Warning("[Validation] setPushConstants: size is 0")};
        EXPECT_EQ(sink.lines, expected);
        EXPECT_EQ(text.err, take ? "" : "[Validation] setPipeline: pipeline is null\n");
        EXPECT_EQ(text.out, take ? ""
                                 : "[Validation] setPushConstants: no pipeline bound\n"
                                   "[Validation] setPushConstants: size is 0\n");
    }
}

// The label of 2000 bytes alone overflows the limit. What remains is the 30 bytes of "[Validation]
// CreateBindGroup('" and 1023 - 30 = 993 bytes of label, so the closing quote and the reason after
// it are lost.
TEST(ValidatedBackend, AMessageLongerThan1023BytesIsCut)
{
    Bench bench;
    BindGroupLayoutEntry const entry =
        BindGroupLayoutEntry::SampledTexture(0, ShaderStage::Fragment, TextureViewDimension::D2);
    BindGroupLayout* layout = nullptr;
    ASSERT_EQ(bench.device->CreateBindGroupLayout({{&entry, 1}, {}}, layout), ErrorCode::Ok);
    std::string const label(2000, 'x');
    // A default entry carries no view, while the layout's one slot wants a sampled texture. That
    // mismatch is what raises the single message containing the label.
    BindGroupEntry const missing;
    BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = {&missing, 1};
    desc.label = StringView(reinterpret_cast<char8_t const*>(label.data()), label.size());
    BindGroup* group = nullptr;
    std::vector<GpuLogLine> const lines = Messages([&] { bench.device->CreateBindGroup(desc, group); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 1023u);
    EXPECT_EQ(lines[0].text, "[Validation] CreateBindGroup('" + std::string(1023 - 30, 'x'));
    EXPECT_NE(group, nullptr) << "the missing view is reported only";
}

// Callers hold wrappers, but the inner queue and swap chain must receive their own kind of object.
// The recording classes remember the last arguments they were given, and these are compared with
// inner() of each wrapper passed in.
TEST(ValidatedBackend, ObjectsHandedOnAreTheBackEndsOwn)
{
    Bench bench;
    SwapChain* chain = bench.MakeSwapChain();
    auto* inner = dynamic_cast<RecordingSwapChain*>(static_cast<ValidatedSwapChain*>(chain)->inner());
    ASSERT_NE(inner, nullptr);
    // The swap chain's texture and view are passed out as they are, so the wrapper and the inner
    // chain must give equal pointers.
    EXPECT_EQ(chain->CurrentTexture(), inner->CurrentTexture());
    EXPECT_EQ(chain->CurrentTextureView(), inner->CurrentTextureView());

    auto* queue = dynamic_cast<RecordingQueue*>(static_cast<ValidatedQueue*>(bench.queue)->inner());
    ASSERT_NE(queue, nullptr);
    Fence* fence = bench.MakeFence();
    Fence* wait = bench.MakeFence();
    EXPECT_EQ(chain->AcquireNextImage(), kStatusOk);
    CommandBuffer* commands = bench.Encoder()->Finish();
    u64 const value = 1;
    // The chain and both fences go in as wrappers and must arrive unwrapped, the waits inside a
    // list. The command buffer goes in and arrives as the same pointer.
    bench.queue->SubmitFrame({&commands, 1}, *chain, {&wait, 1}, {&value, 1}, fence, 1);
    EXPECT_EQ(queue->lastSwapChain, inner);
    EXPECT_EQ(queue->lastSignal, static_cast<ValidatedFence*>(fence)->inner());
    ASSERT_EQ(queue->lastWaits.size(), 1u);
    EXPECT_EQ(queue->lastWaits[0], static_cast<ValidatedFence*>(wait)->inner());
    ASSERT_EQ(queue->lastBuffers.size(), 1u);
    EXPECT_EQ(queue->lastBuffers[0], commands) << "command buffers are not wrapped";
    EXPECT_EQ(chain->Present(bench.queue), kStatusOk);
    EXPECT_EQ(inner->presentedOn, queue);
}

// A wrapper that cannot be allocated gives no object and an Unknown result,
// and what the back end made for it is destroyed again.
TEST(ValidatedBackend, AWrapperThatCannotBeAllocatedDestroysWhatItWouldHaveWrapped)
{
    // The failNext flag is raised around one call at a time and dropped straight after it, so the
    // set-up between the cases still gets its memory.
    core::testing::CountingAllocator allocator;
    RecordingContext context;
    allocator.failNext = true;
    // The call takes over the back end even when it fails: it returns null and the inner Destroy
    // has run once, so the caller must not destroy the back end again.
    EXPECT_EQ(CreateValidatedBackend(new RecordingBackend(context), allocator), nullptr);
    allocator.failNext = false;
    EXPECT_EQ(context.Count("Backend::Destroy"), 1u);

    Backend* backend = CreateValidatedBackend(new RecordingBackend(context), allocator);
    ASSERT_NE(backend, nullptr);
    Adapter* adapter = backend->EnumerateAdapters()[0];
    // A non-null address with no object behind it. Finding null afterwards proves that the failed
    // create wrote to its output, which a variable starting at null could not show.
    Device* device = reinterpret_cast<Device*>(std::uintptr_t(64));
    allocator.failNext = true;
    EXPECT_EQ(adapter->CreateDevice(DeviceDesc{}, device), ErrorCode::Unknown);
    allocator.failNext = false;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(context.Count("Device::Destroy"), 1u);

    ASSERT_EQ(adapter->CreateDevice(DeviceDesc{}, device), ErrorCode::Ok);
    // One kind of wrapper to fail: make returns true when the create was refused and its output
    // cleared, and destroyed is the inner call that must then appear once more in the log.
    struct Wrapped
    {
        char const* name;
        std::function<bool(Device&)> make;
        char const* destroyed;
    };
    Wrapped const cases[] = {
        {"command pool",
         [](Device& d)
         {
             CommandPool* out = reinterpret_cast<CommandPool*>(std::uintptr_t(64));
             return d.CreateCommandPool(QueueType::Graphics, out) == ErrorCode::Unknown && out == nullptr;
         },
         "Device::DestroyCommandPool"},
        {"fence",
         [](Device& d)
         {
             Fence* out = reinterpret_cast<Fence*>(std::uintptr_t(64));
             return d.CreateFence(0, out) == ErrorCode::Unknown && out == nullptr;
         },
         "Device::DestroyFence"},
        {"swap chain",
         [](Device& d)
         {
             SwapChainDesc desc;
             desc.width = desc.height = 8;
             null::NullSurface surface;
             SwapChain* out = reinterpret_cast<SwapChain*>(std::uintptr_t(64));
             return d.CreateSwapChain(&surface, desc, out) == ErrorCode::Unknown && out == nullptr;
         },
         "Device::DestroySwapChain"},
        {"transfer batch",
         [](Device& d)
         {
             TransferBatch* out = reinterpret_cast<TransferBatch*>(std::uintptr_t(64));
             return d.GetQueue(QueueType::Graphics, 0)->CreateTransferBatch(out) == kStatusUnknown && out == nullptr;
         },
         "Queue::DestroyTransferBatch"},
    };
    // Fetched before the loop because the transfer batch case calls GetQueue while failNext is
    // raised. If the queue's wrapper were first made there, it would use up the failure meant for
    // the batch.
    Queue* queue = device->GetQueue(QueueType::Graphics, 0);
    ASSERT_NE(queue, nullptr);
    for (Wrapped const& wrapped : cases)
    {
        SCOPED_TRACE(wrapped.name);
        // The log keeps growing over the cases, so each one is judged by the difference to its own
        // starting count.
        std::size_t const before = context.Count(wrapped.destroyed);
        allocator.failNext = true;
        EXPECT_TRUE(wrapped.make(*device));
        allocator.failNext = false;
        EXPECT_EQ(context.Count(wrapped.destroyed), before + 1);
    }

    // The encoder stands apart from the table because it needs a live pool first, and that pool
    // has to be allocated before the failure is armed.
    CommandPool* pool = nullptr;
    ASSERT_EQ(device->CreateCommandPool(QueueType::Graphics, pool), ErrorCode::Ok);
    CommandEncoder* encoder = reinterpret_cast<CommandEncoder*>(std::uintptr_t(64));
    allocator.failNext = true;
    EXPECT_EQ(pool->CreateEncoder(encoder), kStatusUnknown);
    allocator.failNext = false;
    EXPECT_EQ(encoder, nullptr);
    EXPECT_EQ(context.Count("CommandPool::DestroyEncoder"), 1u);
    device->DestroyCommandPool(pool);

    // The pool, the device and the back end are destroyed from the inside out, so the balance read
    // below covers the failed attempts and the successful ones alike.
    device->Destroy();
    backend->Destroy();
    EXPECT_EQ(allocator.live, 0) << "every wrapper went back to the allocator it came from";
}

} // namespace
} // namespace foundation::rhi::validation::testing
