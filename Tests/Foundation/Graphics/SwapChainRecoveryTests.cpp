/*
 * Checks how RenderWindow recovers when its swap chain reports that it is out of date. The fixture
 * assembles a render window by hand on the null device, with a ScriptedSwapChain in place of a
 * real one. A test queues answers for acquire, present or resize, changes the size of the fake
 * window, runs frames and then compares the counters of the chain with the state of the window.
 * The rule behind most tests is that a pending resize survives until a resize has succeeded, and
 * that no image is acquired before then.
 */
#include "Foundation/Graphics/FakeWindow.h"
#include "Foundation/Graphics/RenderWindow.h"

#include <deque>
#include <gtest/gtest.h>

namespace foundation::graphics
{
namespace
{

using testing::FakeWindow;

// Adds nothing to its base but the inherited constructors, so the swap chain below can hold a
// texture by value; PlainView does the same for views.
class PlainTexture final : public rhi::Texture
{
public:
    using rhi::Texture::Texture;
};

class PlainView final : public rhi::TextureView
{
public:
    using rhi::TextureView::TextureView;
};

// A swap chain whose acquire and present answer what the test queued
// (Ok once the queue is empty), and that remembers its resizes.
class ScriptedSwapChain final : public rhi::SwapChain
{
public:
    // m_view is built from the address of m_image, so m_image has to stay declared before it.
    // ImageDesc is static and can therefore run before the object is complete.
    ScriptedSwapChain(u32 width, u32 height, u32 preRotation)
        : m_width(width), m_height(height), m_preRotation(preRotation), m_image(ImageDesc(width, height)),
          m_view(&m_image, rhi::TextureViewDesc{})
    {
    }

    rhi::TextureFormat Format() const override { return rhi::TextureFormat::BGRA8Unorm; }
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    u32 BufferCount() const override { return 2; }
    u32 CurrentImageIndex() const override { return 0; }
    rhi::Status AcquireNextImage() override
    {
        // Counts attempts, failed ones included, so a test can tell a frame skipped before the
        // acquire from one skipped by it.
        ++acquires;
        return Next(acquireAnswers);
    }
    rhi::Texture* CurrentTexture() override { return &m_image; }
    rhi::TextureView* CurrentTextureView() override { return &m_view; }
    rhi::TextureFormat AlternateViewFormat() const override { return rhi::TextureFormat::Undefined; }
    rhi::TextureView* CurrentAlternateTextureView() override { return nullptr; }
    u32 PreRotation() const override { return m_preRotation; }
    rhi::Status Present(rhi::Queue*) override { return Next(presentAnswers); }
    rhi::Status Resize(u32 width, u32 height) override
    {
        // Also counts failed attempts. The size changes just on success, as with a real chain that
        // keeps its old images. m_image keeps the size it was built with, so read the current size
        // from Width and Height.
        ++resizes;
        rhi::Status const status = Next(resizeAnswers);
        if (status == rhi::kStatusOk)
        {
            m_width = width;
            m_height = height;
        }
        return status;
    }

    std::deque<rhi::Status> acquireAnswers;
    std::deque<rhi::Status> presentAnswers;
    std::deque<rhi::Status> resizeAnswers;
    int acquires = 0;
    int resizes = 0;

private:
    static rhi::TextureDesc ImageDesc(u32 width, u32 height)
    {
        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::BGRA8Unorm;
        desc.width = width;
        desc.height = height;
        return desc;
    }
    // Takes one answer per call from the front of the queue. Queued failures are thus used up, and
    // the chain works again without further help from the test.
    static rhi::Status Next(std::deque<rhi::Status>& answers)
    {
        if (answers.empty())
            return rhi::kStatusOk;
        rhi::Status const status = answers.front();
        answers.pop_front();
        return status;
    }

    u32 m_width;
    u32 m_height;
    u32 m_preRotation;
    PlainTexture m_image;
    PlainView m_view;
};

// A render window on the null device whose swap chain is scripted. The
// device destroys the swap chain through the default allocator, which made it.
class SwapChainRecovery : public ::testing::Test
{
protected:
    // Not a SetUp, because the pre-rotation differs between tests and has to be known when the
    // chain is built. Each test calls it first.
    void Build(u32 preRotation)
    {
        auto device = CreateNullGraphicsDevice(2);
        ASSERT_TRUE(device.HasValue());
        m_device = static_cast<core::UniquePtr<GraphicsDevice>&&>(device.Value());
        rhi::Device* raw = m_device->Raw();

        rhi::Surface* surface = nullptr;
        ASSERT_EQ(m_device->GetBackend()->CreateSurface(nullptr, surface), ErrorCode::Ok);
        m_chain =
            core::DefaultAllocator().New<ScriptedSwapChain>(m_window.pixelWidth, m_window.pixelHeight, preRotation);
        core::Array<rhi::CommandPool*> pools;
        core::Array<rhi::Fence*> fences;
        // One command pool and one fence for each of two frames, matching the 2 given to the
        // device.
        for (int frame = 0; frame < 2; ++frame)
        {
            rhi::CommandPool* pool = nullptr;
            rhi::Fence* fence = nullptr;
            ASSERT_EQ(raw->CreateCommandPool(rhi::QueueType::Graphics, pool), ErrorCode::Ok);
            ASSERT_EQ(raw->CreateFence(0, fence), ErrorCode::Ok);
            pools.PushBack(pool);
            fences.PushBack(fence);
        }
        // The render window takes over the surface, the chain, the pools and the fences. m_chain
        // stays behind as a plain pointer for the test and is valid just as long as
        // m_renderWindow.
        m_renderWindow = core::MakeUnique<RenderWindow>(
            core::DefaultAllocator(), *m_device, m_window, RenderWindowDesc{}, surface, m_chain,
            static_cast<core::Array<rhi::CommandPool*>&&>(pools), static_cast<core::Array<rhi::Fence*>&&>(fences));
    }
    void TearDown() override
    {
        // The window goes first, since it refers to the device and gives its objects back to it.
        m_renderWindow.Reset();
        m_device.Reset();
    }

    // Returns false when BeginFrame skipped the frame. A skipped frame is not ended and does not
    // advance the device.
    bool RunFrame()
    {
        FrameContext frame = m_renderWindow->BeginFrame();
        if (!frame.valid)
            return false;
        m_renderWindow->EndFrame(frame);
        m_device->AdvanceFrame();
        return true;
    }

    FakeWindow m_window{1080, 1920};
    core::UniquePtr<GraphicsDevice> m_device;
    ScriptedSwapChain* m_chain = nullptr;
    core::UniquePtr<RenderWindow> m_renderWindow;
};

TEST_F(SwapChainRecovery, OutOfDateAtPresentResizesBeforeTheNextAcquire)
{
    Build(0);
    m_chain->presentAnswers.push_back(rhi::kStatusOutOfDate);
    // The frame itself still counts as drawn; the failed present marks the resize but does not
    // carry it out.
    EXPECT_TRUE(RunFrame());
    EXPECT_TRUE(m_renderWindow->NeedsResize());
    EXPECT_EQ(m_chain->resizes, 0);

    // The new width is picked up when the next frame begins: resize first, then acquire, so that
    // frame is already 1000 wide.
    m_window.pixelWidth = 1000;
    FrameContext frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    EXPECT_EQ(m_chain->resizes, 1);
    EXPECT_EQ(m_chain->acquires, 2);
    EXPECT_EQ(frame.width, 1000u);
    EXPECT_FALSE(m_renderWindow->NeedsResize());
    EXPECT_EQ(m_renderWindow->SizedWidth(), 1000u);
    m_renderWindow->EndFrame(frame);
}

TEST_F(SwapChainRecovery, FramesAreSkippedWhileThePendingResizeHasNoSize)
{
    Build(0);
    m_chain->presentAnswers.push_back(rhi::kStatusOutOfDate);
    EXPECT_TRUE(RunFrame());
    m_window.pixelWidth = 0;
    // With a width of 0, as for a minimised window, BeginFrame gives up before the acquire. The
    // counter stays at 1, from the first frame, for as long as this lasts.
    EXPECT_FALSE(RunFrame());
    EXPECT_FALSE(RunFrame());
    EXPECT_EQ(m_chain->acquires, 1);
    EXPECT_EQ(m_chain->resizes, 0);
    // Back at the old width, yet the resize still happens, because it was pending and not because
    // the size differs.
    m_window.pixelWidth = 1080;
    EXPECT_TRUE(RunFrame());
    EXPECT_EQ(m_chain->resizes, 1);
}

TEST_F(SwapChainRecovery, AFailedResizeKeepsThePendingResize)
{
    Build(0);
    m_chain->presentAnswers.push_back(rhi::kStatusOutOfDate);
    m_chain->resizeAnswers.push_back(rhi::kStatusUnknown);
    EXPECT_TRUE(RunFrame());
    // The resize is tried and fails, so the frame is skipped and the mark stays. The next frame
    // tries again with an empty queue and succeeds, which makes two attempts.
    EXPECT_FALSE(RunFrame());
    EXPECT_TRUE(m_renderWindow->NeedsResize());
    EXPECT_TRUE(RunFrame());
    EXPECT_EQ(m_chain->resizes, 2);
    EXPECT_FALSE(m_renderWindow->NeedsResize());
}

TEST_F(SwapChainRecovery, OutOfDateAtAcquireSkipsTheFrameAndMarksTheResize)
{
    Build(0);
    m_chain->acquireAnswers.push_back(rhi::kStatusOutOfDate);
    EXPECT_FALSE(RunFrame());
    EXPECT_TRUE(m_renderWindow->NeedsResize());
    // A skipped frame submits nothing, so its fence value must stay at 0. A higher value would
    // make a later frame wait for a signal that never comes.
    EXPECT_EQ(m_renderWindow->FenceValue(0), 0u);

    // Any other failure skips the frame without asking for a resize.
    m_chain->acquireAnswers.push_back(rhi::kStatusUnknown);
    // This frame first carries out the resize left from the previous one, hence the count of 1,
    // and then fails at the acquire.
    EXPECT_FALSE(RunFrame());
    EXPECT_FALSE(m_renderWindow->NeedsResize());
    EXPECT_EQ(m_chain->resizes, 1);
    EXPECT_TRUE(RunFrame());
}

TEST_F(SwapChainRecovery, APendingResizeWaitsForANonZeroPixelSize)
{
    Build(0);
    m_chain->presentAnswers.push_back(rhi::kStatusOutOfDate);
    EXPECT_TRUE(RunFrame());
    // A swap chain cannot be sized to zero, pending resize or not.
    m_window.pixelHeight = 0;
    // CheckResize leaves both the chain and the pending mark alone while one side is 0.
    m_renderWindow->CheckResize();
    EXPECT_EQ(m_chain->resizes, 0);
    EXPECT_TRUE(m_renderWindow->NeedsResize());
    m_window.pixelHeight = 1600;
    m_renderWindow->CheckResize();
    EXPECT_EQ(m_chain->resizes, 1);
    EXPECT_EQ(m_chain->Height(), 1600u);
    EXPECT_FALSE(m_renderWindow->NeedsResize());
}

TEST_F(SwapChainRecovery, AQuarterTurnSwapsTheDrawingSize)
{
    Build(1);
    FrameContext frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    EXPECT_EQ(frame.preRotation, 1u);
    EXPECT_EQ(frame.width, 1080u);
    EXPECT_EQ(frame.height, 1920u);
    // One quarter turn: the back buffer keeps the chain's 1080 x 1920, while the drawing size is
    // given upright as 1920 x 1080.
    EXPECT_EQ(frame.drawWidth, 1920u);
    EXPECT_EQ(frame.drawHeight, 1080u);
    m_renderWindow->EndFrame(frame);
}

TEST_F(SwapChainRecovery, ResizeCheckResizesAPendingWindowAtItsSize)
{
    Build(0);
    m_chain->presentAnswers.push_back(rhi::kStatusOutOfDate);
    EXPECT_TRUE(RunFrame());
    m_renderWindow->CheckResize(); // same size, but a resize is pending
    EXPECT_EQ(m_chain->resizes, 1);
    EXPECT_FALSE(m_renderWindow->NeedsResize());
    m_renderWindow->CheckResize(); // nothing changed
    EXPECT_EQ(m_chain->resizes, 1);
}

} // namespace
} // namespace foundation::graphics
