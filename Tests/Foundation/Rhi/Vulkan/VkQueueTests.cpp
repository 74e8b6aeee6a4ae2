/*
 * Drives the graphics queue with a one-word copy and reads the target buffer back on the CPU to
 * learn whether the GPU ran it. The fixture owns the buffers, pool and fence that the tests share,
 * and the target is zeroed at each recording so that an old result cannot pass for a new one. One
 * test swaps the queue's submit entry point for a stub that returns a chosen error, and teardown
 * puts the real one back before it waits for the device.
 */
#include "Foundation/Rhi/Log.h"
#include "Support/GpuWorkTimeout.h"
#include "Foundation/Rhi/Vulkan/VkQueue.h"
#include "VulkanTestSupport.h"

#include <string>

namespace foundation::rhi::vk::testing
{
namespace
{

// A driver that refuses every submission with the result it is given.
VkResult g_refusal = VK_ERROR_OUT_OF_DEVICE_MEMORY;
// Shared by the whole process, so SetUp zeroes it before each test.
u32 g_refusedSubmissions = 0;
VkResult VKAPI_CALL RefuseSubmission(VkQueue, u32, VkSubmitInfo2 const*, VkFence)
{
    ++g_refusedSubmissions;
    return g_refusal;
}

// Each command buffer copies one word into a buffer, so a test sees whether it ran.
class VkQueueTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (m_device == nullptr)
            return;
        m_queue = static_cast<VkQueueImpl*>(m_device->GetQueue(QueueType::Graphics, 0));
        m_source = makeBuffer(4, BufferUsage::CopySrc, MemoryLocation::CpuToGpu);
        u32 const word = 0xC0FFEE;
        std::memcpy(m_source->Map(), &word, 4);
        m_source->Unmap();
        m_target = makeBuffer(4, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
        m_pool = makePool();
        ASSERT_EQ(m_device->CreateFence(0, m_fence), ErrorCode::Ok);
        g_refusedSubmissions = 0;
    }
    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // Comes first because a test may end with the refusing stub still installed.
            m_queue->setSubmitEntryPoint(vkQueueSubmit2);
            // Vulkan forbids destroying objects that pending work still uses, so the wait precedes
            // the destroys.
            m_device->WaitIdle();
            m_device->DestroyFence(m_fence);
            m_device->DestroyCommandPool(m_pool);
            m_device->DestroyBuffer(m_source);
            m_device->DestroyBuffer(m_target);
        }
        VulkanTest::TearDown();
    }

    // Zeroes the target from the CPU at once, not when the commands run, so no earlier copy may
    // still be in flight when this is called.
    CommandBuffer* copyCommands()
    {
        std::memset(m_target->Map(), 0, 4);
        CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
        encoder->CopyBufferToBuffer(m_source, 0, m_target, 0, 4);
        CommandBuffer* commands = encoder->Finish();
        m_pool->DestroyEncoder(encoder);
        return commands;
    }
    // Waits for the queue before reading, so false means the copy did not run rather than that it
    // is late.
    bool copied()
    {
        m_queue->WaitIdle();
        u32 word = 0;
        std::memcpy(&word, m_target->Map(), 4);
        return word == 0xC0FFEE;
    }

    VkQueueImpl* m_queue = nullptr;
    Buffer* m_source = nullptr;
    Buffer* m_target = nullptr;
    CommandPool* m_pool = nullptr;
    Fence* m_fence = nullptr;
};

TEST_F(VkQueueTest, SignalledFormsSubmitNothingWithoutAFenceWhileThePlainFormSubmits)
{
    CommandBuffer* commands = copyCommands();
    CommandBuffer* const buffers[] = {commands};
    Span<CommandBuffer* const> const one(buffers, 1);
    m_queue->Submit(one, nullptr, 1);
    Fence* const waits[] = {m_fence};
    // The fence was created at 0, so this wait is already met and cannot be what holds the copy
    // back.
    u64 const values[] = {0};
    m_queue->Submit(one, Span<Fence* const>(waits, 1), Span<u64 const>(values, 1), nullptr, 1);
    EXPECT_FALSE(copied());
    m_queue->Submit(Span<CommandBuffer* const>());
    m_queue->Submit(Span<CommandBuffer* const>(), m_fence, 1);
    EXPECT_EQ(m_fence->CompletedValue(), 0u) << "an empty signalled submission signals nothing";

    // The calls above left this command buffer unsubmitted, so it can still be used for its one
    // real run.
    m_queue->Submit(one);
    EXPECT_TRUE(copied());
    m_pool->Reset();
}

TEST_F(VkQueueTest, WaitsOnEveryFenceBeforeRunningAndThenSignals)
{
    Fence* gate = nullptr;
    Fence* ready = nullptr;
    ASSERT_EQ(m_device->CreateFence(0, gate), ErrorCode::Ok);
    ASSERT_EQ(m_device->CreateFence(2, ready), ErrorCode::Ok);
    CommandBuffer* const buffers[] = {copyCommands()};
    Fence* const waits[] = {gate, ready};
    // gate starts at 0 and must reach 5, while ready starts at 2 and is already met, so gate alone
    // holds the work.
    u64 const values[] = {5, 2};
    m_queue->Submit(Span<CommandBuffer* const>(buffers, 1), Span<Fence* const>(waits, 2), Span<u64 const>(values, 2),
                    m_fence, 7);
    EXPECT_FALSE(m_fence->Wait(7, 50'000'000)) << "the work waits for the gate";
    auto* vkGate = static_cast<VkFenceImpl*>(gate);
    VkSemaphoreSignalInfo open{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    open.semaphore = vkGate->handle();
    open.value = 5;
    // Raises the timeline from the CPU, which releases the queued work without a second
    // submission.
    ASSERT_EQ(vkSignalSemaphore(m_device->handle(), &open), VK_SUCCESS);
    EXPECT_TRUE(m_fence->Wait(7, foundation::testing::kGpuWorkTimeout));
    EXPECT_TRUE(copied());
    m_device->DestroyFence(gate);
    m_device->DestroyFence(ready);
}

TEST_F(VkQueueTest, ARefusedSubmissionIsLoggedOnceAndItsFenceSignalledFromTheHost)
{
    std::vector<std::string> lines;
    SetLogSink(KeepLogText, &lines);
    m_queue->setSubmitEntryPoint(RefuseSubmission);
    CommandBuffer* const buffers[] = {copyCommands()};
    Span<CommandBuffer* const> const one(buffers, 1);
    g_refusal = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    m_queue->Submit(one, m_fence, 3);
    m_queue->Submit(one, m_fence, 4);
    m_queue->Submit(one);
    // A changed result is logged again: three refusals with -2 give one line and this one with -1
    // gives the second.
    g_refusal = VK_ERROR_OUT_OF_HOST_MEMORY;
    m_queue->Submit(one, m_fence, 6);
    // The sink points at the local vector, so it is removed before an assertion can leave the
    // test.
    SetLogSink(nullptr, nullptr);

    EXPECT_EQ(g_refusedSubmissions, 4u);
    // Nobody waits for work that will never run.
    EXPECT_TRUE(m_fence->Wait(6, 0));
    EXPECT_EQ(m_fence->CompletedValue(), 6u);
    EXPECT_FALSE(copied());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Vulkan] vkQueueSubmit refused the work (VkResult -2); it is dropped and its fence "
                        "signalled from the host");
    EXPECT_NE(lines[1].find("(VkResult -1)"), std::string::npos) << lines[1];
    EXPECT_FALSE(m_device->IsLost());

    // Unlike the memory errors above, this result also marks the device lost, yet the fence still
    // reaches 8 so that waiters are released.
    g_refusal = VK_ERROR_DEVICE_LOST;
    SetLogSink(KeepLogText, &lines);
    m_queue->Submit(one, m_fence, 8);
    SetLogSink(nullptr, nullptr);
    EXPECT_TRUE(m_device->IsLost());
    EXPECT_EQ(m_fence->CompletedValue(), 8u);
    m_pool->Reset();
}

} // namespace
} // namespace foundation::rhi::vk::testing
