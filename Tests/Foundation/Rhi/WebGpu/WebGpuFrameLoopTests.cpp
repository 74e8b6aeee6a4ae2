// The graphics device's frame loop on the WebGPU back end: a render window
// over a window surface, frames acquired, cleared, submitted with their
// fence and presented.
#include "Foundation/Graphics/FakeWindow.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"

namespace foundation::rhi::webgpu::testing
{
namespace
{

// Four frames on the back end, wrapped in the validating layer or not; the
// GPU log of the run.
std::vector<GpuLogLine> RunFrames(bool validated)
{
    // No fixture prepares the fake for these tests, so adapter and surface are described by hand.
    // The reset comes first because the call counts below are absolute.
    FakeWebGpu().Reset();
    FakeWebGpu().adapters.push_back(FakeAdapter{});
    FakeWebGpu().surfaceFormats = {ToWgpuTextureFormat(TextureFormat::BGRA8UnormSrgb)};
    FakeWebGpu().surfaceWidth = 320;
    FakeWebGpu().surfaceHeight = 200;
    GpuLogCollector log;
    {
        // The inner scope ends before the live object check, so window, render window and device
        // are already gone by then. The log collector stays outside it and also hears the
        // teardown.
        WebGpuBackendDesc desc;
        desc.libraryPath = FakeLibrary();
        Backend* backend = nullptr;
        // Fatal gtest assertions need a function returning void, so each failed step is an EXPECT
        // followed by an early return.
        EXPECT_EQ(CreateBackend(desc, backend, core::DefaultAllocator()), 0);
        if (backend == nullptr)
            return log.lines;
        if (validated)
            backend = validation::CreateValidatedBackend(backend, core::DefaultAllocator());
        auto device = graphics::GraphicsDevice::FromBackend(backend, 2, AdapterInfo::Features{});
        EXPECT_TRUE(device.HasValue());
        if (!device.HasValue())
            return log.lines;
        EXPECT_EQ(device.Value()->Raw()->BackendType(), DeviceBackend::WebGPU);
        graphics::testing::FakeWindow window(320, 200);
        auto renderWindow = device.Value()->CreateRenderWindow(window, graphics::RenderWindowDesc{});
        EXPECT_TRUE(renderWindow.HasValue());
        if (!renderWindow.HasValue())
            return log.lines;
        graphics::RenderWindow& target = *renderWindow.Value();
        EXPECT_EQ(FakeWebGpu().lastConfiguration.width, 320u);

        for (u32 k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            // Each round runs begin, clear, end and advance in this order; an invalid frame ends
            // the loop before anything is recorded into it.
            graphics::FrameContext frame = target.BeginFrame();
            EXPECT_TRUE(frame.valid);
            if (!frame.valid)
                break;
            EXPECT_EQ(frame.width, 320u);
            frame.Clear(0.1f, 0.2f, 0.3f, 1.0f);
            target.EndFrame(frame);
            device.Value()->AdvanceFrame();
        }
        EXPECT_EQ(FakeWebGpu().CountOf("wgpuSurfacePresent"), 4u);
        EXPECT_EQ(FakeWebGpu().CountOf("wgpuQueueSubmitForIndex"), 4u);
        EXPECT_EQ(device.Value()->Raw()->Counters().renderPasses, 4u);
        // The clear colour is widened from float, so the expected value must be too: 0.3f as a
        // double differs from the literal 0.3.
        EXPECT_EQ(FakeWebGpu().lastColors[0].clearValue.b, double(0.3f));
        // Four frames over two slots use each slot twice, so both fences stand at 2. The unlimited
        // wait returns because that value has been reached.
        for (u32 index = 0; index < 2; ++index)
        {
            EXPECT_EQ(target.FenceValue(index), 2u);
            EXPECT_TRUE(target.FrameFence(index)->Wait(2, kWaitForever));
        }
    }
    EXPECT_EQ(FakeWebGpu().liveObjects, 0u) << "everything the back end made was given back";
    // Leaves no settings or counts behind for the next test.
    FakeWebGpu().Reset();
    return log.lines;
}

TEST(WebGpuFrameLoop, ARenderWindowCyclesItsFramesThroughTheBackEnd)
{
    // The returned log is not needed; the expectations inside RunFrames are the test.
    RunFrames(false);
}

TEST(WebGpuFrameLoop, TheValidatingLayerFindsNothingToReport)
{
    // Any message the layer logs starts with this prefix, so one such line anywhere in the run,
    // teardown included, fails the test.
    for (GpuLogLine const& line : RunFrames(true))
        EXPECT_EQ(line.text.rfind("[Validation]", 0), std::string::npos) << line.text;
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
