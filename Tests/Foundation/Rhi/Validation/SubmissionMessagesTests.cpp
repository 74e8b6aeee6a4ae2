// The messages of submission, fences, transfer batches and swap chains, and
// of objects handed in that the layer does not hold, each caused by one
// misuse (see MisuseTable.h).
#include "MisuseTable.h"

namespace foundation::rhi::validation::testing
{
namespace
{

// Sixteen zero bytes serve as the payload of the buffer and texture writes below. The array has
// static storage, so the view built on it in the next declaration stays valid for the whole run.
u8 const g_bytes[16] = {};
// The size in bytes is also the element count here, because the elements are one byte each.
// Changing the element type would need a different count.
Span<u8 const> const kData(g_bytes, sizeof(g_bytes));

// Objects of the null back end made behind the layer's back.
DeviceCounterBlock g_counters;
// This fence is handed in by address, so it is not null and gets past the null checks. The rows
// that use it therefore expect the not-live message rather than a null one.
null::NullFence g_foreignFence;
// The queue's constructor takes g_counters, which has to be defined above it: objects in one
// source file are initialised in the order of their definitions.
null::NullQueue g_foreignQueue(QueueType::Graphics, g_counters);
null::NullSwapChain g_foreignSwapChain(SwapChainDesc{});

// The cast has no run-time check. A row may call this only if its setup stored a fence in held;
// the same slot holds swap chains, batches, pools and bundles in other rows.
Fence* HeldFence(Bench& b)
{
    return static_cast<Fence*>(b.held);
}
SwapChain* HeldSwapChain(Bench& b)
{
    return static_cast<SwapChain*>(b.held);
}
TransferBatch* HeldBatch(Bench& b)
{
    return static_cast<TransferBatch*>(b.held);
}

// Builds the text expected for both destroyed and foreign objects, as the message does not tell
// the two apart. NotLive("Queue::submit", "signalFence") gives "[Validation] Queue::submit:
// signalFence is not a live object of this device (destroyed, or made elsewhere)". In this file
// the last list is empty in each row that expects this text.
std::string NotLive(char const* operation, char const* what)
{
    return std::string("[Validation] ") + operation + ": " + what +
           " is not a live object of this device (destroyed, or made elsewhere)";
}

TEST(SubmissionMessages, Queues)
{
    // Gives a row a live fence, so that a submit using it as signal fence does not also report a
    // null one.
    auto const withFence = [](Bench& b) { b.held = b.MakeFence(); };
    // The acquire belongs to the setup: without it, SubmitFrame would report that the swap chain
    // has no image, and the row would no longer show its own misuse alone.
    auto const withSwapChain = [](Bench& b)
    {
        b.held = b.MakeSwapChain();
        EXPECT_EQ(HeldSwapChain(b)->AcquireNextImage(), kStatusOk);
    };
    // A row reads: name, setup, misuse, expected messages in order, and a list of call names. The
    // setup may be empty when the misuse needs nothing but the bench's own queue.
    RunAll({
        {"a null command buffer",
         [](Bench& b) { b.held = b.Encoder()->Finish(); },
         Do(
             [](Bench& b)
             {
                 // The valid buffer comes first and the null one second, so the expected message
                 // has to name index 1. A null at index 0 would not show that the index is
                 // counted.
                 CommandBuffer* const buffers[] = {static_cast<CommandBuffer*>(b.held), nullptr};
                 b.queue->Submit({buffers, 2});
             }),
         {Error("[Validation] Queue::submit: commandBuffer[1] is null")},
         {"Queue::Submit"}},
        {"a signalled submit without a fence",
         {},
         Do([](Bench& b) { b.queue->Submit({}, nullptr, 1); }),
         {Error("[Validation] Queue::submit: signalFence is null")},
         {}},
        {"wait fences and values of different lengths",
         withFence,
         Do(
             [](Bench& b)
             {
                 // One wait fence against an empty list of values makes the mismatch, 1 against 0.
                 // The same fence is also passed as signal fence, which keeps the null signal
                 // fence error out of this row.
                 Fence* const waits[] = {HeldFence(b)};
                 b.queue->Submit({}, {waits, 1}, {}, HeldFence(b), 1);
             }),
         {Error("[Validation] Queue::submit: waitFences and waitValues count mismatch")},
         {"Queue::SubmitWaiting"}},
        {"a waiting submit without a signal fence",
         {},
         Do([](Bench& b) { b.queue->Submit({}, {}, {}, nullptr, 0); }),
         {Error("[Validation] Queue::submit: signalFence is null")},
         {"Queue::SubmitWaiting"}},
        {"a frame before its image was acquired",
         [](Bench& b)
         {
             // No image is acquired here, on purpose. The fence is real, so the missing acquire is
             // the one thing wrong with the frame.
             b.held = b.MakeSwapChain();
             b.fence = b.MakeFence();
         },
         Do([](Bench& b) { b.queue->SubmitFrame({}, *HeldSwapChain(b), b.fence, 1); }),
         {Error("[Validation] Queue::submitFrame: the swapchain has no image acquired")},
         {"Queue::SubmitFrame"}},
        {"a frame with wait fences and values of different lengths",
         withSwapChain,
         Do(
             [](Bench& b)
             {
                 // Two values against no fences, 2 against 0, and a null signal fence as well.
                 // Both errors are expected from the one call, so the mismatch must not end the
                 // checks before the signal fence is looked at.
                 u64 const values[] = {1, 2};
                 b.queue->SubmitFrame({}, *HeldSwapChain(b), {}, {values, 2}, nullptr, 0);
             }),
         {Error("[Validation] Queue::submitFrame: waitFences and waitValues count mismatch"),
          Error("[Validation] Queue::submitFrame: signalFence is null")},
         {"Queue::SubmitFrame"}},
        {"a signal fence destroyed before",
         [](Bench& b)
         {
             // The address is stored in held before the fence is destroyed, and DestroyFence gets
             // the local variable. The misuse then submits with the old, non-null address;
             // HeldFence only casts it and does not read the object.
             Fence* fence = b.MakeFence();
             b.held = fence;
             b.device->DestroyFence(fence);
         },
         Do([](Bench& b) { b.queue->Submit({}, HeldFence(b), 1); }),
         {Error(NotLive("Queue::submit", "signalFence"))},
         {}},
        {"a wait fence of another device",
         withFence,
         Do(
             [](Bench& b)
             {
                 // One fence and one value match in count, and the signal fence is live, so the
                 // foreign wait fence is all that is left to report.
                 Fence* const waits[] = {&g_foreignFence};
                 u64 const values[] = {1};
                 b.queue->Submit({}, {waits, 1}, {values, 1}, HeldFence(b), 2);
             }),
         {Error(NotLive("Queue::submit", "a wait fence"))},
         {}},
        {"a frame on a swap chain of another device",
         withFence,
         Do([](Bench& b) { b.queue->SubmitFrame({}, g_foreignSwapChain, HeldFence(b), 1); }),
         {Error(NotLive("Queue::submitFrame", "the swapchain"))},
         {}},
        {"a frame signalling a fence of another device",
         withSwapChain,
         Do([](Bench& b) { b.queue->SubmitFrame({}, *HeldSwapChain(b), &g_foreignFence, 1); }),
         {Error(NotLive("Queue::submitFrame", "signalFence"))},
         {}},
    });
}

TEST(SubmissionMessages, Fences)
{
    RunAll({
        {"a wait beyond the last signal",
         [](Bench& b)
         {
             // The submit signals value 3 on the fence. Waiting for 4 then asks for a value that
             // no submit has promised, and the warning prints both numbers.
             b.held = b.MakeFence();
             b.queue->Submit({}, HeldFence(b), 3);
         },
         Do([](Bench& b) { HeldFence(b)->Wait(4, 0); }),
         {Warning("[Validation] Fence::wait: waiting for value 4 but highest signaled is 3")},
         {"Fence::Wait"}},
        {"a signal below the last",
         [](Bench& b)
         {
             // The setup signals 5 and the misuse signals 3 on the same fence. As 3 is below 5 the
             // value goes backwards, and the warning names the new value and the last one.
             b.held = b.MakeFence();
             b.queue->Submit({}, HeldFence(b), 5);
         },
         Do([](Bench& b) { b.queue->Submit({}, HeldFence(b), 3); }),
         {Warning("[Validation] Fence signal value 3 is not monotonically increasing (last=5)")},
         {"Queue::SubmitSignalled"}},
    });
}

TEST(SubmissionMessages, TransferBatches)
{
    // A batch with no writes yet. Stock runs as well because the rows using this setup may write
    // to stockBuffer or stockTexture.
    auto const open = [](Bench& b)
    {
        b.Stock();
        b.held = b.MakeBatch();
    };
    // The pointer in held is used again after Destroy, so these rows rely on the batch object
    // still answering calls. Being destroyed takes precedence over other faults:
    // SubmitAsync(nullptr, 1) on such a batch lists the destroyed error alone, although its fence
    // is null too.
    auto const destroyed = [](Bench& b)
    {
        b.Stock();
        b.held = b.MakeBatch();
        HeldBatch(b)->Destroy();
    };
    // Leaves one write pending, so that the rows about the fence of SubmitAsync do not also meet
    // the warning about no pending writes.
    auto const written = [](Bench& b)
    {
        b.Stock();
        b.held = b.MakeBatch();
        HeldBatch(b)->WriteBuffer(b.stockBuffer, 0, kData);
    };
    // No dimension is zero, which keeps the extent error out of the rows that test something else.
    // The lambdas capture it by value.
    Extent3D const flat{4, 1, 1};
    RunAll({
        {"a buffer write after Destroy",
         destroyed,
         Do([](Bench& b) { HeldBatch(b)->WriteBuffer(b.stockBuffer, 0, kData); }),
         {Error("[Validation] TransferBatch::writeBuffer: batch already destroyed")},
         {}},
        {"a buffer write to no buffer",
         open,
         Do([](Bench& b) { HeldBatch(b)->WriteBuffer(nullptr, 0, kData); }),
         {Error("[Validation] TransferBatch::writeBuffer: dst is null")},
         {}},
        {"a buffer write of nothing",
         open,
         Do([](Bench& b) { HeldBatch(b)->WriteBuffer(b.stockBuffer, 0, {}); }),
         {Warning("[Validation] TransferBatch::writeBuffer: data is empty")},
         {}},
        {"a texture write after Destroy",
         destroyed,
         Do([flat](Bench& b) { HeldBatch(b)->WriteTexture(b.stockTexture, kData, {}, flat, 0, 0); }),
         {Error("[Validation] TransferBatch::writeTexture: batch already destroyed")},
         {}},
        {"a texture write to no texture",
         open,
         Do([flat](Bench& b) { HeldBatch(b)->WriteTexture(nullptr, kData, {}, flat, 0, 0); }),
         {Error("[Validation] TransferBatch::writeTexture: dst is null")},
         {}},
        {"a texture write of nothing",
         open,
         Do([flat](Bench& b) { HeldBatch(b)->WriteTexture(b.stockTexture, {}, {}, flat, 0, 0); }),
         {Warning("[Validation] TransferBatch::writeTexture: data is empty")},
         {}},
        {"a texture write of width 0",
         open,
         Do(
             [](Bench& b) {
                 // Only the width is zero, while height is 4 and depth is 1. One zero dimension is
                 // thus enough for the error.
                 HeldBatch(b)->WriteTexture(b.stockTexture, kData, {}, Extent3D{0, 4, 1}, 0, 0);
             }),
         {Error("[Validation] TransferBatch::writeTexture: extent is zero")},
         {}},
        {"a submit after Destroy",
         destroyed,
         Do([](Bench& b) { EXPECT_EQ(HeldBatch(b)->Submit(), kStatusUnknown); }),
         {Error("[Validation] TransferBatch::submit: batch already destroyed")},
         {}},
        {"a submit of no writes",
         open,
         Do([](Bench& b) { EXPECT_EQ(HeldBatch(b)->Submit(), kStatusOk); }),
         {Warning("[Validation] TransferBatch::submit: no pending writes")},
         {"TransferBatch::Submit"}},
        {"an asynchronous submit after Destroy",
         destroyed,
         Do([](Bench& b) { EXPECT_EQ(HeldBatch(b)->SubmitAsync(nullptr, 1), kStatusUnknown); }),
         {Error("[Validation] TransferBatch::submitAsync: batch already destroyed")},
         {}},
        {"an asynchronous submit without a fence",
         written,
         Do([](Bench& b) { EXPECT_EQ(HeldBatch(b)->SubmitAsync(nullptr, 1), kStatusUnknown); }),
         {Error("[Validation] TransferBatch::submitAsync: fence is null")},
         {}},
        {"an asynchronous submit of no writes",
         [](Bench& b)
         {
             // Nothing is written, so no stock resources are needed, and the fence is live. An
             // empty batch brings just a warning and the call still returns kStatusOk, whereas the
             // rows with an error expect kStatusUnknown.
             b.held = b.MakeBatch();
             b.fence = b.MakeFence();
         },
         Do([](Bench& b) { EXPECT_EQ(HeldBatch(b)->SubmitAsync(b.fence, 1), kStatusOk); }),
         {Warning("[Validation] TransferBatch::submitAsync: no pending writes")},
         {"TransferBatch::SubmitAsync"}},
        {"an asynchronous submit signalling a fence of another device",
         written,
         Do([](Bench& b) { EXPECT_EQ(HeldBatch(b)->SubmitAsync(&g_foreignFence, 1), kStatusUnknown); }),
         {Error(NotLive("TransferBatch::submitAsync", "the fence"))},
         {}},
        {"Destroy twice",
         destroyed,
         Do([](Bench& b) { HeldBatch(b)->Destroy(); }),
         {Warning("[Validation] TransferBatch::destroy: already destroyed")},
         {}},
    });
}

TEST(SubmissionMessages, SwapChains)
{
    // Leaves the swap chain holding an acquired image, the state in which a second acquire or a
    // resize is a misuse and a present is otherwise in order.
    auto const acquired = [](Bench& b)
    {
        b.held = b.MakeSwapChain();
        EXPECT_EQ(HeldSwapChain(b)->AcquireNextImage(), kStatusOk);
    };
    RunAll({
        {"a second acquire",
         acquired,
         Do([](Bench& b) { HeldSwapChain(b)->AcquireNextImage(); }),
         {Warning("[Validation] SwapChain::acquireNextImage: image already acquired")},
         {"SwapChain::AcquireNextImage"}},
        {"a present of a frame that went through a plain submit",
         [acquired](Bench& b)
         {
             // The image is acquired first, then a finished command buffer goes through Submit,
             // which is never told of the swap chain. SubmitFrame does receive it, and Present is
             // expected to notice that this step was skipped.
             acquired(b);
             CommandBuffer* commands = b.Encoder()->Finish();
             b.queue->Submit({&commands, 1});
         },
         Do([](Bench& b) { HeldSwapChain(b)->Present(b.queue); }),
         {Error("[Validation] SwapChain::present: the image's frame was not submitted with Queue::SubmitFrame "
                "(nothing waits on its acquire or signals its present)")},
         {"SwapChain::Present"}},
        {"a present without an acquire",
         [](Bench& b) { b.held = b.MakeSwapChain(); },
         Do([](Bench& b) { HeldSwapChain(b)->Present(b.queue); }),
         {Warning("[Validation] SwapChain::present: no image acquired")},
         {"SwapChain::Present"}},
        {"a present on a queue of another device",
         acquired,
         Do([](Bench& b) { EXPECT_EQ(HeldSwapChain(b)->Present(&g_foreignQueue), kStatusUnknown); }),
         {Error(NotLive("SwapChain::present", "the queue"))},
         {}},
        {"a resize while an image is acquired",
         acquired,
         Do([](Bench& b) { HeldSwapChain(b)->Resize(32, 32); }),
         {Error("[Validation] SwapChain::resize: cannot resize while image is acquired")},
         {"SwapChain::Resize"}},
        {"a resize to height 0",
         [](Bench& b) { b.held = b.MakeSwapChain(); },
         Do([](Bench& b) { HeldSwapChain(b)->Resize(32, 0); }),
         {Error("[Validation] SwapChain::resize: dimensions are zero")},
         {"SwapChain::Resize"}},
    });
}

TEST(SubmissionMessages, ObjectsOfAnotherPoolOrAResetOne)
{
    RunAll({
        {"an encoder destroyed through another pool",
         [](Bench& b)
         {
             // A second pool goes into held, while the encoder is obtained from the bench. The
             // encoder is a live object; what is wrong is the pool asked to destroy it.
             CommandPool* other = nullptr;
             EXPECT_EQ(b.device->CreateCommandPool(QueueType::Graphics, other), ErrorCode::Ok);
             b.held = other;
             // Called for its effect: the misuse reads the encoder from b.encoder, so the returned
             // value can be dropped.
             b.Encoder();
         },
         Do(
             [](Bench& b)
             {
                 CommandEncoder* encoder = b.encoder;
                 static_cast<CommandPool*>(b.held)->DestroyEncoder(encoder);
             }),
         {Warning("[Validation] CommandPool::DestroyEncoder: resource was not tracked (double-destroy or wrong "
                  "device?)")},
         {}},
        {"a bundle of a pool that was reset since",
         [](Bench& b)
         {
             // The bundle has to exist before the reset, since the reset is what makes it stale.
             // Its old address stays in held for the misuse.
             b.held = b.MakeBundle();
             b.Pool()->Reset();
             // The bench gets a new encoder after the reset, stored in b.encoder before ReadyPass
             // is called, so that the pass is current and the bundle is the one stale object in
             // the call.
             CommandEncoder* encoder = nullptr;
             EXPECT_EQ(b.Pool()->CreateEncoder(encoder), kStatusOk);
             b.encoder = encoder;
             b.ReadyPass();
         },
         Do(
             [](Bench& b)
             {
                 // A local variable is needed because its address forms the one-element list. The
                 // bundle sits at index 0, hence "bundle 0" in the expected text.
                 RenderBundle* bundle = static_cast<RenderBundle*>(b.held);
                 b.pass->ExecuteBundles({&bundle, 1});
             }),
         {Error(NotLive("executeBundles", "bundle 0"))},
         {}},
    });
}

} // namespace
} // namespace foundation::rhi::validation::testing
