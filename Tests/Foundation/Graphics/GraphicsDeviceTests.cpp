/*
 * Checks how a graphics device is created, refused and torn down, and how it hands out
 * presentation objects and frame slots. The creation tests write function pointers into the shared
 * table behind ActiveBackendFactories, call CreateGraphicsDevice and compare the outcome with the
 * collected log lines; their fixture restores the table afterwards. The other tests go past the
 * table and hand a scripted back end to GraphicsDevice::FromBackend, or make a null device
 * directly. Failures come back as a result holding an ErrorCode, so HasValue is checked before
 * Value is used.
 */
#include "Foundation/Graphics/BackendFactories.h"
#include "Foundation/Graphics/FakeWindow.h"
#include "Foundation/Graphics/GpuLogCollector.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Graphics/ScriptedNullBackend.h"
#include "Foundation/Rhi/Null/NullBackend.h"

#include <gtest/gtest.h>

namespace foundation::graphics
{
namespace
{

using testing::GpuLogCollector;
using testing::GpuLogLine;

// Models a back end that is built in but cannot start: its slot is filled, yet the call gives a
// null pointer and an error. An empty slot models one that is not built in. The two log
// differently, an error for the failed call and a warning for the empty slot.
ErrorCode FailingFactory(GraphicsDeviceDesc const&, rhi::Backend*& out, core::IAllocator&)
{
    out = nullptr;
    return ErrorCode::Unknown;
}

// Ignores the descriptor and makes the null back end, so the Vulkan or WebGPU slot can succeed
// without a driver.
ErrorCode WorkingFactory(GraphicsDeviceDesc const&, rhi::Backend*& out, core::IAllocator& allocator)
{
    return rhi::null::CreateNullBackend(out, allocator);
}

// CountingWrapper gets no context argument to count into, so the total lives here; the tests that
// read it set it to zero first.
int g_wrapped = 0;
// Returns the very back end it was given, so the device runs as if unwrapped and only the counter
// shows that the validation slot was called.
rhi::Backend* CountingWrapper(rhi::Backend* backend, core::IAllocator&)
{
    ++g_wrapped;
    return backend;
}

// Installs stand-in back ends for one test and puts the build's own back.
class GraphicsDeviceCreation : public ::testing::Test
{
protected:
    void TearDown() override { ActiveBackendFactories() = DefaultBackendFactories(); }
};

GpuLogLine Warning(char const* text)
{
    return {false, text};
}
GpuLogLine Error(char const* text)
{
    return {true, text};
}

// One row of the fallback table: the back end asked for, what the two slots hold, whether a device
// results, and the exact log lines in order. A null factory means that the back end is not built
// in.
struct FallbackCase
{
    char const* name;
    BackendType requested;
    BackendFactory vulkan;
    BackendFactory webgpu;
    bool created;
    std::vector<GpuLogLine> lines;
};

TEST_F(GraphicsDeviceCreation, FallsBackInOrderWithItsLogLines)
{
    // Expected last, and only in the rows where the requested back end and its fallbacks have all
    // failed.
    char const* const noBackend =
        "CreateGraphicsDevice: no usable graphics backend. Requested backend unavailable and every compiled-in "
        "fallback failed - run with --dx12 / --vulkan / --webgpu to force one, or --null-gpu for headless.";
    // The rows pin the fallback order: the requested back end first, then Vulkan, DX12 and WebGPU,
    // leaving out the one already tried. If Vulkan is requested and fails, DX12 is reported before
    // WebGPU is used; if WebGPU is requested and fails, Vulkan is used at once and DX12 is not
    // mentioned. No row installs a DX12 factory, and the lines expect it as not compiled in.
    FallbackCase const cases[] = {
        {"vulkan works", BackendType::Vulkan, &WorkingFactory, &WorkingFactory, true, {}},
        {"dx12 requested",
         BackendType::DX12,
         &WorkingFactory,
         nullptr,
         true,
         {Warning("CreateGraphicsDevice: DX12 backend is not compiled into this build (it was the requested one)"),
          Warning("CreateGraphicsDevice: DX12 unavailable; using Vulkan instead")}},
        {"vulkan fails, webgpu works",
         BackendType::Vulkan,
         &FailingFactory,
         &WorkingFactory,
         true,
         {Error("CreateGraphicsDevice: Vulkan CreateBackend failed"),
          Warning("CreateGraphicsDevice: DX12 backend is not compiled into this build"),
          Warning("CreateGraphicsDevice: Vulkan unavailable; using WebGPU instead")}},
        {"webgpu fails, vulkan works",
         BackendType::WebGPU,
         &WorkingFactory,
         &FailingFactory,
         true,
         {Error("CreateGraphicsDevice: WebGPU CreateBackend failed"),
          Warning("CreateGraphicsDevice: WebGPU unavailable; using Vulkan instead")}},
        {"vulkan not built",
         BackendType::Vulkan,
         nullptr,
         &WorkingFactory,
         true,
         {Warning("CreateGraphicsDevice: Vulkan backend is not compiled into this build (it was the requested one)"),
          Warning("CreateGraphicsDevice: DX12 backend is not compiled into this build"),
          Warning("CreateGraphicsDevice: Vulkan unavailable; using WebGPU instead")}},
        {"unknown value",
         BackendType(7),
         &WorkingFactory,
         nullptr,
         true,
         {Warning("CreateGraphicsDevice: ? backend is not compiled into this build (it was the requested one)"),
          Warning("CreateGraphicsDevice: ? unavailable; using Vulkan instead")}},
        {"nothing works",
         BackendType::Vulkan,
         &FailingFactory,
         &FailingFactory,
         false,
         {Error("CreateGraphicsDevice: Vulkan CreateBackend failed"),
          Warning("CreateGraphicsDevice: DX12 backend is not compiled into this build"),
          Error("CreateGraphicsDevice: WebGPU CreateBackend failed"), Error(noBackend)}},
        {"dx12 requested, nothing built",
         BackendType::DX12,
         nullptr,
         nullptr,
         false,
         {Warning("CreateGraphicsDevice: DX12 backend is not compiled into this build (it was the requested one)"),
          Warning("CreateGraphicsDevice: Vulkan backend is not compiled into this build"),
          Warning("CreateGraphicsDevice: WebGPU backend is not compiled into this build"), Error(noBackend)}},
    };
    for (FallbackCase const& test : cases)
    {
        // The ASSERT below leaves the whole test on a mismatch, so this trace is what names the
        // row that stopped it.
        SCOPED_TRACE(test.name);
        ActiveBackendFactories().vulkan = test.vulkan;
        ActiveBackendFactories().webgpu = test.webgpu;
        // A new collector for each row starts with an empty list, so lines from the row before
        // cannot count. It has to exist before the device is made, because creation is what logs.
        GpuLogCollector log;
        GraphicsDeviceDesc desc;
        desc.backend = test.requested;
        auto device = CreateGraphicsDevice(desc);
        ASSERT_EQ(device.HasValue(), test.created);
        if (device.HasValue())
        {
            EXPECT_NE(device.Value()->Raw(), nullptr);
            EXPECT_EQ(device.Value()->GfxQueue()->Type(), rhi::QueueType::Graphics);
        }
        else
            EXPECT_EQ(device.Error(), ErrorCode::Unknown);
        // Compared as a whole: a missing, extra or reordered line fails the row, and a first
        // choice that works must log nothing.
        EXPECT_EQ(log.lines, test.lines);
    }
}

// A failing Vulkan factory and a counting wrapper are both installed so that any use of them would
// show, the first as a log line and the second in the count. Neither happens, even though
// validation is asked for.
TEST_F(GraphicsDeviceCreation, NullIsMadeDirectlyAndNeverValidated)
{
    g_wrapped = 0;
    ActiveBackendFactories().vulkan = &FailingFactory;
    ActiveBackendFactories().validation = &CountingWrapper;
    GpuLogCollector log;
    GraphicsDeviceDesc desc;
    desc.backend = BackendType::Null;
    desc.validation = true;
    auto device = CreateGraphicsDevice(desc);
    ASSERT_TRUE(device.HasValue());
    EXPECT_TRUE(device.Value()->Adapter().name == core::BasicStringView<char8_t>(u8"Null Device"));
    // Nothing here sets a number of frames, so 2 is the default.
    EXPECT_EQ(device.Value()->FramesInFlight(), 2u);
    EXPECT_EQ(g_wrapped, 0);
    EXPECT_TRUE(log.lines.empty());
}

// The count goes from 0 to 1 for the validated device and stays at 1 for the second one, so the
// wrapper runs once for a device that asks for it and is left out when the flag is off.
TEST_F(GraphicsDeviceCreation, ValidationWrapsTheChosenBackEnd)
{
    g_wrapped = 0;
    ActiveBackendFactories().vulkan = &WorkingFactory;
    ActiveBackendFactories().validation = &CountingWrapper;
    GraphicsDeviceDesc desc;
    desc.validation = true;
    EXPECT_TRUE(CreateGraphicsDevice(desc).HasValue());
    EXPECT_EQ(g_wrapped, 1);

    desc.validation = false;
    EXPECT_TRUE(CreateGraphicsDevice(desc).HasValue());
    EXPECT_EQ(g_wrapped, 1);
}

// A missing layer costs one warning and not the device: creation still succeeds, and the single
// line is not marked as an error.
TEST_F(GraphicsDeviceCreation, ValidationWithoutTheLayerSaysSoAndRunsWithout)
{
    ActiveBackendFactories().vulkan = &WorkingFactory;
    // A build without the layer: its slot is empty.
    ActiveBackendFactories().validation = nullptr;
    GpuLogCollector log;
    GraphicsDeviceDesc desc;
    desc.validation = true;
    EXPECT_TRUE(CreateGraphicsDevice(desc).HasValue());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_FALSE(log.lines[0].isError);
}

// A back end whose adapters or device can be made to fail; records its destruction.
class ScriptedBackend final : public rhi::Backend
{
public:
    // An adapter that is listed but cannot open a device, which takes FromBackend past the adapter
    // check and into the CreateDevice failure.
    class FailingAdapter final : public rhi::Adapter
    {
    public:
        void GetInfo(rhi::AdapterInfo&) override {}
        ErrorCode CreateDevice(rhi::DeviceDesc const&, rhi::Device*& out) override
        {
            out = nullptr;
            return ErrorCode::Unknown;
        }
    };

    // withAdapter changes only the reported length: the array holds its one entry either way, and
    // a count of 0 yields an empty span. The flag behind destroyed must outlive this object, since
    // Destroy writes through it.
    ScriptedBackend(bool withAdapter, bool* destroyed) : m_destroyed(destroyed) { m_count = withAdapter ? 1 : 0; }
    core::Span<rhi::Adapter* const> EnumerateAdapters() override
    {
        return core::Span<rhi::Adapter* const>(m_adapters, m_count);
    }
    ErrorCode CreateSurface(void*, void*, rhi::Surface*& out, rhi::SurfacePlatform) override
    {
        out = nullptr;
        return ErrorCode::Unknown;
    }
    // The object deletes itself, so it must come from new and may not be touched after this call.
    // The flag is set first because m_destroyed is a member and is gone once the delete has run.
    void Destroy() override
    {
        *m_destroyed = true;
        delete this;
    }

private:
    FailingAdapter m_adapter;
    // Points at this object's own member, so a copied back end would still refer to the adapter of
    // the first one.
    rhi::Adapter* m_adapters[1] = {&m_adapter};
    core::usize m_count;
    bool* m_destroyed;
};

// FromBackend takes ownership even when it fails: the flag shows the back end gone after both
// refusals, and the test frees nothing itself. The three calls each get one step further, stopping
// at the null pointer, at the empty adapter list and at the failed device.
TEST(GraphicsDeviceFromBackend, RefusesWhatCannotMakeADeviceAndDestroysTheBackEnd)
{
    GpuLogCollector log;
    auto none = GraphicsDevice::FromBackend(nullptr, 2, rhi::AdapterInfo::Features{});
    ASSERT_FALSE(none.HasValue());
    EXPECT_EQ(none.Error(), ErrorCode::Unknown);

    bool destroyed = false;
    auto noAdapters = GraphicsDevice::FromBackend(new ScriptedBackend(false, &destroyed), 2, {});
    EXPECT_FALSE(noAdapters.HasValue());
    EXPECT_TRUE(destroyed);

    // Cleared again, or the true left by the previous case would satisfy the next check by itself.
    destroyed = false;
    auto noDevice = GraphicsDevice::FromBackend(new ScriptedBackend(true, &destroyed), 2, {});
    EXPECT_FALSE(noDevice.HasValue());
    EXPECT_TRUE(destroyed);

    std::vector<GpuLogLine> const expected = {Error("GraphicsDevice::FromBackend: null backend (creation failed)"),
                                              Error("GraphicsDevice::FromBackend: no adapters enumerated"),
                                              Error("GraphicsDevice::FromBackend: CreateDevice failed")};
    EXPECT_EQ(log.lines, expected);
}

TEST(GraphicsDevicePresentation, SurfacesAreAskedForWithTheWindowsNativeHandles)
{
    // Kept as a raw pointer only to read the recorded arguments; the device owns the object from
    // FromBackend on.
    testing::ScriptedNullBackend* backend = new testing::ScriptedNullBackend();
    auto device = GraphicsDevice::FromBackend(backend, 2, {});
    ASSERT_TRUE(device.HasValue());
    testing::FakeWindow window(64, 32);
    int display = 0;
    // The handles are arbitrary values that the test compares and does not use: the address of a
    // local as the display and a number as the window. CreateSurface takes both as pointers, hence
    // the cast of 0x1234 in the check below.
    window.native = shell::NativeWindow{shell::NativeWindowKind::Wayland, &display, 0x1234};
    auto made = device.Value()->CreateRenderWindow(window, RenderWindowDesc{});
    ASSERT_TRUE(made.HasValue());
    EXPECT_EQ(backend->lastWindow, reinterpret_cast<void*>(core::usize(0x1234)));
    EXPECT_EQ(backend->lastDisplay, &display);
    EXPECT_EQ(backend->lastPlatform, rhi::SurfacePlatform::Wayland);
    // The render window goes before the same window is given a second surface, so the two do not
    // exist side by side.
    made.Value().Reset();

    // Kinds the GPU interface does not know are left for the back end to guess.
    window.native.kind = shell::NativeWindowKind(9);
    rhi::Surface* surface = nullptr;
    rhi::SwapChain* chain = nullptr;
    ASSERT_TRUE(device.Value()->MakePresentation(window, RenderWindowDesc{}, surface, chain));
    EXPECT_EQ(backend->lastPlatform, rhi::SurfacePlatform::Unknown);
    // MakePresentation leaves the surface and swap chain to its caller, so the test destroys them
    // itself, the swap chain first because it was built on the surface.
    device.Value()->Raw()->DestroySwapChain(chain);
    device.Value()->Raw()->DestroySurface(surface);
}

TEST(GraphicsDevicePresentation, AWindowWithoutASurfaceGetsNoRenderWindow)
{
    testing::ScriptedNullBackend* backend = new testing::ScriptedNullBackend();
    backend->refuseSurfaces = true;
    auto device = GraphicsDevice::FromBackend(backend, 2, {});
    ASSERT_TRUE(device.HasValue());
    testing::FakeWindow window(64, 32);
    auto made = device.Value()->CreateRenderWindow(window, RenderWindowDesc{});
    ASSERT_FALSE(made.HasValue());
    EXPECT_EQ(made.Error(), ErrorCode::Unknown);

    // Both pointers start as non-null junk that the test does not dereference, so the null checks
    // after the call prove that a failed MakePresentation clears its outputs.
    rhi::Surface* surface = reinterpret_cast<rhi::Surface*>(&window);
    rhi::SwapChain* chain = reinterpret_cast<rhi::SwapChain*>(&window);
    EXPECT_FALSE(device.Value()->MakePresentation(window, RenderWindowDesc{}, surface, chain));
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(chain, nullptr);
}

TEST(GraphicsDeviceFromBackend, ADeviceWithoutAGraphicsQueueIsDestroyedWithItsBackEnd)
{
    GpuLogCollector log;
    // Lives before the back end and the device, because their teardown writes to it through a
    // pointer; backendDestroyed is placed early for the same reason.
    testing::DeviceScript script;
    // The device itself opens but offers no queue, so FromBackend has two things to undo, the
    // device as well as the back end.
    script.noQueues = true;
    bool backendDestroyed = false;
    testing::ScriptedNullBackend* backend = new testing::ScriptedNullBackend(&script);
    backend->destroyed = &backendDestroyed;
    auto device = GraphicsDevice::FromBackend(backend, 2, {});
    ASSERT_FALSE(device.HasValue());
    EXPECT_EQ(device.Error(), ErrorCode::Unknown);
    EXPECT_TRUE(script.destroyed);
    EXPECT_TRUE(backendDestroyed);
    EXPECT_EQ(log.lines, (std::vector<GpuLogLine>{Error("GraphicsDevice::FromBackend: no graphics queue")}));
}

// The build's own table reaches the Vulkan back end; on this machine that is
// Mesa's software rasterizer, so a device must come up without a fallback.
TEST_F(GraphicsDeviceCreation, DefaultTableCreatesAVulkanDevice)
{
    // Set here so that the result does not depend on what the table held before the test.
    ActiveBackendFactories() = DefaultBackendFactories();
    ASSERT_NE(ActiveBackendFactories().vulkan, nullptr);
    GpuLogCollector log;
    GraphicsDeviceDesc desc;
    desc.backend = BackendType::Vulkan;
    auto device = CreateGraphicsDevice(desc);
    // Creation also depends on what is installed, so a machine without a driver skips the test and
    // does not fail it.
    if (!device.HasValue())
        GTEST_SKIP() << "no Vulkan driver could be opened on this machine";
    // A fallback also yields a device, so success alone would prove little. The warning logged
    // when another back end is used contains the word "instead", which makes it the sign to look
    // for.
    for (GpuLogLine const& line : log.lines)
        EXPECT_EQ(line.text.find("instead"), std::string::npos) << "fell back: " << line.text;
    // The name is a char8_t view with a length, so it is copied by pointer and size and needs no
    // terminator.
    std::string const name(reinterpret_cast<char const*>(device.Value()->Adapter().name.Data()),
                           device.Value()->Adapter().name.Size());
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "Null Device");
}

// Zero is raised to one slot, so advancing goes from slot 0 straight back to slot 0, as (0 + 1) %
// 1 is 0.
TEST(GraphicsDeviceFrames, ZeroFramesInFlightBehavesAsOne)
{
    auto device = CreateNullGraphicsDevice(0);
    ASSERT_TRUE(device.HasValue());
    EXPECT_EQ(device.Value()->FramesInFlight(), 1u);
    device.Value()->AdvanceFrame();
    EXPECT_EQ(device.Value()->CurrentFrame(), 0u);
}

TEST(GraphicsDeviceFrames, AdvanceWrapsAtTheFramesInFlight)
{
    auto device = CreateNullGraphicsDevice(3);
    ASSERT_TRUE(device.HasValue());
    // Counting starts at slot 0, so with 3 frames in flight the advances give 1, 2, then 0 at the
    // wrap, then 1 again.
    u32 const expected[] = {1, 2, 0, 1};
    for (u32 frame : expected)
    {
        device.Value()->AdvanceFrame();
        EXPECT_EQ(device.Value()->CurrentFrame(), frame);
    }
}

} // namespace
} // namespace foundation::graphics
