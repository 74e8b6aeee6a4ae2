// Submission: the fence timeline, the frame pacing of swap chains, transfer
// batches, command pool resets, and what reaches the queue behind the layer.
#include "ValidationBench.h"

namespace foundation::rhi::validation::testing
{
namespace
{

// Unwraps the bench's queue so a test can read what came out on the far side of the layer: the
// buffers, waits and signal of the last submission. The cast to ValidatedQueue holds because Bench
// gets its queue from a device of the validated backend, and the inner one is a RecordingQueue
// because that backend wraps the recording one.
RecordingQueue& InnerQueue(Bench& bench)
{
    return *dynamic_cast<RecordingQueue*>(static_cast<ValidatedQueue*>(bench.queue)->inner());
}

// Out-of-order values are warned about but not blocked. The last signalled value follows the
// latest signal even when it goes down: after 5 and then 3 it stands at 3, so a wait for 4 warns
// with "highest signaled is 3" and a wait for 3 is quiet.
TEST(ValidatedSubmission, ASignalBelowTheLastWarnsAndAWaitAboveItToo)
{
    Bench bench;
    Fence* fence = bench.MakeFence();
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            bench.queue->Submit({}, fence, 5);
            bench.queue->Submit({}, fence, 3);
            fence->Wait(4, 0);
            fence->Wait(3, 0);
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{
                         Warning("[Validation] Fence signal value 3 is not monotonically increasing (last=5)"),
                         Warning("[Validation] Fence::wait: waiting for value 4 but highest signaled is 3")}));
    // Both submissions and both waits still arrive at the back end, including the ones that drew a
    // warning.
    EXPECT_EQ(bench.context.Count("Queue::SubmitSignalled"), 2u);
    EXPECT_EQ(bench.context.Count("Fence::Wait"), 2u);
}

TEST(ValidatedSubmission, AFreshFenceNeverWarns)
{
    Bench bench;
    Fence* waited = bench.MakeFence();
    Fence* zero = bench.MakeFence();
    Fence* large = bench.MakeFence();
    EXPECT_TRUE(Messages(
                    [&]
                    {
                        // Nothing has been signalled on this fence yet, so there is no value to
                        // hold the 100 against. A wait may come before the submission that
                        // satisfies it.
                        waited->Wait(100, 0);
                        // MakeFence creates the fence at value 0, yet a first signal of 0 is
                        // accepted: the starting value does not count as an earlier signal.
                        bench.queue->Submit({}, zero, 0);
                        bench.queue->Submit({}, large, 1'000'000);
                    })
                    .empty());
    // A first signal of 0 is a signal: signalling 0 again does not raise the fence.
    EXPECT_EQ(
        Messages([&] { bench.queue->Submit({}, zero, 0); }),
        std::vector<GpuLogLine>{Warning("[Validation] Fence signal value 0 is not monotonically increasing (last=0)")});
}

// Four ways of signalling share one record for each fence. SubmitFrame sets it to 4, the batch's
// repeat of 4 warns because equal is not increasing, and the submit with wait lists warns because
// 2 is below 4.
TEST(ValidatedSubmission, EverySignallingPathFollowsTheTimeline)
{
    Bench bench;
    bench.Stock();
    Fence* fence = bench.MakeFence();
    SwapChain* chain = bench.MakeSwapChain();
    TransferBatch* batch = bench.MakeBatch();
    u8 const bytes[4] = {};
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            // The acquire and the present around SubmitFrame keep the swap chain's own checks
            // quiet, so the lines collected are about the fence alone.
            EXPECT_EQ(chain->AcquireNextImage(), kStatusOk);
            bench.queue->SubmitFrame({}, *chain, fence, 4);
            EXPECT_EQ(chain->Present(bench.queue), kStatusOk);
            batch->WriteBuffer(bench.stockBuffer, 0, {bytes, 4});
            EXPECT_EQ(batch->SubmitAsync(fence, 4), kStatusOk);
            bench.queue->Submit({}, {}, {}, fence, 2);
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{
                         Warning("[Validation] Fence signal value 4 is not monotonically increasing (last=4)"),
                         Warning("[Validation] Fence signal value 2 is not monotonically increasing (last=4)")}));
}

// The two forms treat a missing fence differently although both log the same error. The short form
// is dropped whole, while the form with wait lists goes on without a signal, so one call is
// recorded for two submissions.
TEST(ValidatedSubmission, OnlyTheSignalledFormWithoutAFenceSubmitsNothing)
{
    Bench bench;
    // Marks the end of the calls made while setting up, so that CallsSince returns just what the
    // two submissions caused.
    std::size_t const mark = bench.context.calls.size();
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            bench.queue->Submit({}, nullptr, 1);
            bench.queue->Submit({}, {}, {}, nullptr, 1);
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{Error("[Validation] Queue::submit: signalFence is null"),
                                              Error("[Validation] Queue::submit: signalFence is null")}));
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"Queue::SubmitWaiting"});
    EXPECT_EQ(InnerQueue(bench).lastSignal, nullptr);
}

// The queues behind the layer use every command buffer they are given.
TEST(ValidatedSubmission, NullCommandBuffersAreReportedAndNeverReachTheQueue)
{
    Bench bench;
    CommandBuffer* first = bench.Encoder()->Finish();
    CommandEncoder* other = nullptr;
    ASSERT_EQ(bench.Pool()->CreateEncoder(other), kStatusOk);
    CommandBuffer* second = other->Finish();
    Fence* fence = bench.MakeFence();
    SwapChain* chain = bench.MakeSwapChain();
    // Nulls at 0 and 2 surround the real buffers. The messages must name these original positions,
    // and the survivors must arrive packed together in their old order.
    CommandBuffer* const buffers[] = {nullptr, first, nullptr, second};
    RecordingQueue& inner = InnerQueue(bench);
    // These are the pointers Finish returned, compared as they stand with what the inner queue
    // received. Fences, by contrast, have to be unwrapped with inner() before such a comparison.
    std::vector<CommandBuffer*> const kept = {first, second};

    // One way of submitting: the label for failure traces, the call itself, and the operation name
    // its messages carry, which differs for SubmitFrame.
    struct Form
    {
        char const* name;
        std::function<void()> submit;
        char const* operation;
    };
    // The forms run in this order on one fence, with signal values 1, 2 and 3. Reordering them or
    // reusing a value would add a fence warning to the expected lines.
    Form const forms[] = {
        {"plain",
         [&] {
             bench.queue->Submit({buffers, 4});
         },
         "Queue::submit"},
        {"signalled",
         [&] {
             bench.queue->Submit({buffers, 4}, fence, 1);
         },
         "Queue::submit"},
        {"waiting",
         [&] {
             bench.queue->Submit({buffers, 4}, {}, {}, fence, 2);
         },
         "Queue::submit"},
        {"frame",
         [&]
         {
             EXPECT_EQ(chain->AcquireNextImage(), kStatusOk);
             bench.queue->SubmitFrame({buffers, 4}, *chain, fence, 3);
         },
         "Queue::submitFrame"},
    };
    for (Form const& form : forms)
    {
        SCOPED_TRACE(form.name);
        // Emptied before each form, so a form that submits nothing cannot pass on the buffers left
        // by the one before.
        inner.lastBuffers.clear();
        std::vector<GpuLogLine> const lines = Messages(form.submit);
        EXPECT_EQ(lines, (std::vector<GpuLogLine>{
                             Error(std::string("[Validation] ") + form.operation + ": commandBuffer[0] is null"),
                             Error(std::string("[Validation] ") + form.operation + ": commandBuffer[2] is null")}));
        EXPECT_EQ(inner.lastBuffers, kept);
    }
}

// A count mismatch is reported once and the submission goes on. Two fences against one value gives
// one error, and the null entry in the list adds no line of its own.
TEST(ValidatedSubmission, WaitFencesAndValuesOfDifferentLengthsAreStillSubmitted)
{
    Bench bench;
    Fence* wait = bench.MakeFence();
    Fence* signal = bench.MakeFence();
    Fence* const waits[] = {wait, nullptr};
    u64 const values[] = {1};
    RecordingQueue& inner = InnerQueue(bench);
    std::vector<GpuLogLine> const lines = Messages(
        [&] {
            bench.queue->Submit({}, {waits, 2}, {values, 1}, signal, 1);
        });
    EXPECT_EQ(lines,
              std::vector<GpuLogLine>{Error("[Validation] Queue::submit: waitFences and waitValues count mismatch")});
    // Both wait entries arrive although there was one value: the first as the inner fence behind
    // the wrapper, the second still null and still in its place.
    EXPECT_EQ(inner.lastWaits, (std::vector<Fence*>{static_cast<ValidatedFence*>(wait)->inner(), nullptr}))
        << "a null wait fence stays null";
    EXPECT_EQ(inner.lastSignal, static_cast<ValidatedFence*>(signal)->inner());
}

// Shows a correct frame first, then the same acquire and present with SubmitFrame left out. The
// first round proves that the error comes from the missing step and not from presenting as such.
TEST(ValidatedSubmission, AFramePresentedWithoutSubmitFrameIsAnError)
{
    Bench bench;
    SwapChain* chain = bench.MakeSwapChain();
    Fence* fence = bench.MakeFence();
    std::vector<GpuLogLine> lines = Messages(
        [&]
        {
            EXPECT_EQ(chain->AcquireNextImage(), kStatusOk);
            bench.queue->SubmitFrame({}, *chain, fence, 1);
            EXPECT_EQ(chain->Present(bench.queue), kStatusOk);
        });
    EXPECT_TRUE(lines.empty());

    lines = Messages(
        [&]
        {
            // A new acquire starts a new frame, so the SubmitFrame of the first round does not
            // count for this image.
            EXPECT_EQ(chain->AcquireNextImage(), kStatusOk);
            EXPECT_EQ(chain->Present(bench.queue), kStatusOk);
        });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{Error(
                         "[Validation] SwapChain::present: the image's frame was not submitted with Queue::SubmitFrame "
                         "(nothing waits on its acquire or signals its present)")});
    // The faulty present is reported and still handed on, which makes two presents at the back
    // end.
    EXPECT_EQ(bench.context.Count("SwapChain::Present"), 2u);
}

TEST(ValidatedSubmission, AFailedAcquireAcquiresNothing)
{
    Bench bench;
    SwapChain* chain = bench.MakeSwapChain();
    // Scripts the recording back end to fail the next step, so the layer sees a status other than
    // kStatusOk and must not note an image as acquired.
    bench.context.script.acquireResult = kStatusOutOfDate;
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            EXPECT_EQ(chain->AcquireNextImage(), kStatusOutOfDate);
            EXPECT_EQ(chain->Resize(32, 32), kStatusOk);
            chain->Present(bench.queue);
        });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{Warning("[Validation] SwapChain::present: no image acquired")});
}

// An empty write is dropped with a warning and does not count as pending, so the submit that
// follows warns too but is still forwarded. Reading the console instead of the collector also
// checks the stream: both lines are warnings and belong on standard output.
TEST(ValidatedSubmission, AnEmptyWriteIsNoPendingWriteAndTheSubmitStillGoesOn)
{
    Bench bench;
    bench.Stock();
    TransferBatch* batch = bench.MakeBatch();
    std::size_t const mark = bench.context.calls.size();
    ConsoleText const text = CaptureConsole(
        [&]
        {
            batch->WriteBuffer(bench.stockBuffer, 0, {});
            EXPECT_EQ(batch->Submit(), kStatusOk);
        });
    EXPECT_EQ(text.out, "[Validation] TransferBatch::writeBuffer: data is empty\n"
                        "[Validation] TransferBatch::submit: no pending writes\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"TransferBatch::Submit"});
}

// A copy of no depth is passed on without a message, and it counts as a pending write: otherwise
// the submit would warn as it does after an empty buffer write.
TEST(ValidatedSubmission, ATextureWriteOfDepthZeroIsHandedOn)
{
    Bench bench;
    bench.Stock();
    TransferBatch* batch = bench.MakeBatch();
    // Room for 4 rows of 16 bytes, a row being 4 texels of 4 bytes in the stock texture's RGBA8
    // format.
    u8 const texels[64] = {};
    std::size_t const mark = bench.context.calls.size();
    EXPECT_TRUE(Messages(
                    [&]
                    {
                        batch->WriteTexture(bench.stockTexture, {texels, 64}, TextureDataLayout{0, 16, 4},
                                            Extent3D{4, 4, 0}, 0, 0);
                        EXPECT_EQ(batch->Submit(), kStatusOk);
                    })
                    .empty());
    EXPECT_EQ(bench.CallsSince(mark),
              (std::vector<std::string>{"TransferBatch::WriteTexture", "TransferBatch::Submit"}));
}

TEST(ValidatedSubmission, ADestroyedBatchRefusesWorkUntilTheQueueReleasesIt)
{
    Bench bench;
    bench.Stock();
    TransferBatch* batch = bench.MakeBatch();
    batch->Destroy();
    // Taken after the first Destroy, so the list below shows what a batch already destroyed still
    // lets through: Reset, but neither the submit nor the second destroy.
    std::size_t const mark = bench.context.calls.size();
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            EXPECT_EQ(batch->Submit(), kStatusUnknown);
            batch->Destroy();
            batch->Reset();
        });
    EXPECT_EQ(lines, (std::vector<GpuLogLine>{Error("[Validation] TransferBatch::submit: batch already destroyed"),
                                              Warning("[Validation] TransferBatch::destroy: already destroyed")}));
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"TransferBatch::Reset"});
    // Destroy leaves the wrapper in place, which is why the calls above could still be answered.
    // This call gives it back to the queue and sets the caller's pointer to null.
    bench.queue->DestroyTransferBatch(batch);
    EXPECT_EQ(batch, nullptr);
    EXPECT_EQ(bench.context.Count("Queue::DestroyTransferBatch", mark), 1u);
}

TEST(ValidatedSubmission, APoolResetReleasesItsBundleEncodersWithTheirBundles)
{
    Bench bench;
    RenderBundle* bundle = bench.MakeBundle();
    // Left unfinished on purpose, so the reset meets both an encoder that has produced a bundle
    // and one that is still recording.
    RenderBundleEncoder* open = bench.BeginBundle();
    ASSERT_NE(open, nullptr);
    bench.Pool()->Reset();
    EXPECT_EQ(bench.context.Count("CommandPool::Reset"), 1u);

    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(bench.Pool()->CreateEncoder(encoder), kStatusOk);
    // ReadyPass records through bench.encoder. Storing the encoder made after the reset there
    // keeps it from creating another.
    bench.encoder = encoder;
    RenderPassEncoder* pass = bench.ReadyPass();
    std::size_t const mark = bench.context.calls.size();
    // The bundle pointer now refers to an object the reset released. The layer has to recognise
    // this from the address, and it drops the call whole instead of passing on the rest.
    std::vector<GpuLogLine> const lines = Messages([&] { pass->ExecuteBundles({&bundle, 1}); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "[Validation] executeBundles: bundle 0 is not a live object of this device (destroyed, "
                             "or made elsewhere)");
    EXPECT_TRUE(bench.CallsSince(mark).empty());
}

} // namespace
} // namespace foundation::rhi::validation::testing
