/*
 * Drives an ApplicationHost through start, ticks, window changes and stop, and compares what it
 * did with expected text entries and counts. In the fixture tests a scripted shell and a recording
 * application append to one shared journal, so the order of entries is the order of calls. The
 * fixture's Start clears that journal once the host has started, which leaves a test only with
 * what follows. Whatever shapes startup, such as the device, the settings or the shell's flags,
 * must therefore be set before Start. The last part swaps the journal for plain counters and
 * checks long runs against an accumulator kept in integers.
 */
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Profiler/Capture/CaptureRecorder.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Runtime/ApplicationHost.h"
#include "Foundation/Runtime/BuildInfo.h"
#include "Foundation/Runtime/Support/RecordingApplication.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace foundation::runtime
{
namespace
{

using foundation::testing::Journal;

using foundation::testing::Text;

// The entries from the first one equal to `from` up to (excluding) the first
// one equal to `to` after it.
Journal Between(Journal const& journal, std::string const& from, std::string const& to)
{
    // A missing `from` gives an empty journal, as both searches then end at the end. A missing
    // `to` keeps everything up to the end, which callers use to read the whole tail.
    auto first = std::find(journal.begin(), journal.end(), from);
    auto last = std::find(first, journal.end(), to);
    return Journal(first, last);
}

// The host's own scopes of the latest recorded frame, in closing order.
std::vector<std::string> HostScopes()
{
    // Only these names are kept, so scopes opened by other code in the same frame do not disturb
    // the comparison.
    static std::set<std::string> const kHostNames = {
        "Update", "Update.Fixed",   "Update.Tasks", "Update.Subsystems", "Update.App",    "Update.PostSubsystems",
        "Render", "Render.Acquire", "Render.App",   "Render.Present",    "Render.Advance"};
    profiler::Profiler& profiler = profiler::Profiler::Get();
    std::vector<std::string> names;
    // No recorded frame yields an empty list rather than a failure here; the caller's comparison
    // then reports it.
    profiler::FrameRecord const* frame = profiler.LatestFrame();
    if (frame == nullptr)
        return names;
    for (profiler::ThreadFrame const& thread : frame->threads)
        for (profiler::ScopeEvent const& event : thread.events)
        {
            std::string name = Text(profiler.NameOf(event.nameId));
            if (kHostNames.count(name) != 0)
                names.push_back(name);
        }
    return names;
}

// The null back end, whose surfaces can be refused: the one way to make a
// null device fail to create a render window.
class SurfaceRefusingBackend final : public rhi::Backend
{
public:
    // Marks the base as initialized at once, since the wrapped back end was already created by the
    // caller.
    explicit SurfaceRefusingBackend(rhi::Backend& inner) : m_inner(inner) { m_initialized = true; }

    core::Span<rhi::Adapter* const> EnumerateAdapters() override { return m_inner.EnumerateAdapters(); }
    core::ErrorCode CreateSurface(void* window, void* display, rhi::Surface*& out,
                                  rhi::SurfacePlatform platform) override
    {
        // Cleared before the decision, so a refused call leaves the caller with null and not with
        // a stale pointer.
        out = nullptr;
        return refuse ? core::ErrorCode::Unknown : m_inner.CreateSurface(window, display, out, platform);
    }
    // Ends the wrapped back end first and then this object, so an instance must come from `new`
    // and must not be touched afterwards.
    void Destroy() override
    {
        m_inner.Destroy();
        delete this;
    }

    // Read at each CreateSurface call, so a test can let the main window through and refuse a
    // later one on the same device.
    bool refuse = true;

private:
    rhi::Backend& m_inner;
};

// Members are destroyed in reverse order of declaration: the host goes first, then the device, the
// application and the shell, and the journal they write to goes last. Keep that order when adding
// members.
class ApplicationHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto created = graphics::CreateNullGraphicsDevice(2);
        ASSERT_TRUE(created.HasValue());
        // The cast to an rvalue moves the device out of the result, as a UniquePtr has a single
        // owner.
        device = static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(created.Value());
    }

    // Stops the host even when an assertion left the test early. Tests that already stopped it
    // rely on a second Stop doing nothing.
    void TearDown() override { host.Stop(); }

    // Replaces the device before the host starts; the backend lives as long as it.
    SurfaceRefusingBackend& UseSurfaceRefusingDevice()
    {
        rhi::Backend* inner = nullptr;
        EXPECT_EQ(rhi::null::CreateNullBackend(inner, core::DefaultAllocator()), core::ErrorCode::Ok);
        auto* backend = new SurfaceRefusingBackend(*inner);
        auto created = graphics::GraphicsDevice::FromBackend(backend, 2, rhi::AdapterInfo::Features{});
        EXPECT_TRUE(created.HasValue());
        device = static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(created.Value());
        return *backend;
    }

    void Start(bool withDevice = true, bool withShell = true)
    {
        // The host gets raw pointers, and the fixture keeps ownership of the shell and the device.
        host.Start(app, withShell ? &shell : nullptr, withDevice ? device.Get() : nullptr);
        journal.clear();
    }

    Journal journal;
    foundation::testing::ScriptedShell shell{journal};
    foundation::testing::RecordingApplication app{journal};
    core::UniquePtr<graphics::GraphicsDevice> device;
    ApplicationHost host{core::DefaultAllocator()};
};

TEST_F(ApplicationHostTest, StartAndStopCallHooksAndSubsystemsInLifeCycleOrder)
{
    host.Start(app, &shell, device.Get());
    // Registration runs "late" before "early" while init runs "early" before "late", so the
    // entries prove that the host orders subsystems itself and does not follow the order of
    // registration.
    EXPECT_EQ(journal, (Journal{"configure", "late register", "early register", "early init", "late init",
                                "early ready", "late ready", "startup", "launch"}));
    EXPECT_TRUE(host.IsRunning());
    ASSERT_EQ(host.Windows().Size(), 1u);
    EXPECT_EQ(host.MainRenderWindow(), host.Windows()[0].Get());
    EXPECT_EQ(&host.MainRenderWindow()->Window(), shell.windows.MainWindow());
    EXPECT_TRUE(core::HasGlobalJobSystem());
    EXPECT_FALSE(shell.onEnterBackground.IsEmpty());
    EXPECT_FALSE(shell.onEnterForeground.IsEmpty());
    EXPECT_EQ(Text(profiler::CaptureRecorder::Get().Platform()), "Linux64");
    EXPECT_EQ(Text(profiler::CaptureRecorder::Get().Build()), Text(BuildStamp()));
    EXPECT_NE(Text(BuildStamp()).find(" @ "), std::string::npos);

    journal.clear();
    // Starting a running host must not call a hook a second time.
    host.Start(app, &shell, device.Get());
    EXPECT_TRUE(journal.empty());

    host.Stop();
    // Both stop phases run in the reverse of the init order: "late" prepares and shuts down before
    // "early". The application hears "exit" before them and "shutdown" after them.
    EXPECT_EQ(journal,
              (Journal{"exit", "late prepare", "early prepare", "late shutdown", "early shutdown", "shutdown"}));
    EXPECT_FALSE(host.IsRunning());
    EXPECT_EQ(host.Windows().Size(), 0u);
    EXPECT_FALSE(core::HasGlobalJobSystem());
    // The host must take its handlers off the shell, which outlives it here; a handler left behind
    // would call into a stopped host.
    EXPECT_TRUE(shell.onEnterBackground.IsEmpty());
    EXPECT_TRUE(shell.onEnterForeground.IsEmpty());
    journal.clear();
    host.Stop();
    EXPECT_TRUE(journal.empty());
}

TEST_F(ApplicationHostTest, StartNamesAnUnnamedThreadMain)
{
    std::string seen;
    // A new thread starts without a name given by the tests, whereas the test's own thread may
    // have been named by an earlier host.
    std::thread worker(
        [&]
        {
            ApplicationHost local(core::DefaultAllocator());
            foundation::testing::RecordingApplication quiet(journal);
            local.Start(quiet, nullptr, nullptr);
            // The name belongs to the calling thread, so it is read inside the worker. The join
            // below orders this write before the comparison.
            seen = Text(core::CurrentThreadName());
            local.Stop();
        });
    worker.join();
    EXPECT_EQ(seen, "Main");
}

TEST_F(ApplicationHostTest, TickRunsEveryPhaseInOrderUnderTheHostsProfilerScopes)
{
    // With a step of 0.01, the tick of 0.025 below holds two whole steps and leaves 0.005 in the
    // accumulator, hence two "fixed 0.010" entries.
    app.settings.fixedStep = 0.01f;
    core::RefPtr<core::TaskHandle> task;
    app.onStartup = [&](IApplicationHost& h)
    {
        task = h.Tasks().Submit(
            u8"probe", [](core::TaskContext&) { return core::kStatusSuccess; },
            [&](core::Status) { journal.push_back("task done"); }, core::TaskLane{});
    };
    Start();
    // Waits for the task before the tick, so that its completion is ready to be delivered. The
    // callback itself runs inside the tick: "task done" is expected after the fixed updates and
    // before the first update.
    host.Tasks().Wait(*task);
    u32 const frameBefore = device->CurrentFrame();
    int const flushesBefore = shell.windows.flushes;

    // Armed just around the one tick, so the latest frame read by HostScopes is this one.
    profiler::Profiler::Get().Arm();
    host.Tick(0.025f);
    profiler::Profiler::Get().Disarm();

    EXPECT_EQ(journal, (Journal{"early begin 0.025", "late begin 0.025", "fixed 0.010", "fixed 0.010", "task done",
                                "early update 0.025", "late update 0.025", "app update 0.025", "early post 0.025",
                                "late post 0.025", "render 1 640x480", "early end", "late end"}));
    // The frame index wraps around at the number of frames in flight: with two, index 1 is
    // followed by 0.
    EXPECT_EQ(device->CurrentFrame(), (frameBefore + 1) % device->FramesInFlight());
    EXPECT_EQ(shell.windows.flushes, flushesBefore + 1);
    EXPECT_FALSE(host.IdleLastTick());
    EXPECT_FLOAT_EQ(host.Subsystems().FixedTimeStep(), 0.01f);
    // Scopes are listed as they close, so a parent such as "Update" comes after its children.
    EXPECT_EQ(HostScopes(), (std::vector<std::string>{"Update.Fixed", "Update.Tasks", "Update.Subsystems", "Update.App",
                                                      "Update.PostSubsystems", "Update", "Render.Acquire", "Render.App",
                                                      "Render.Present", "Render.Advance", "Render"}));
}

TEST_F(ApplicationHostTest, DeviceCountersReachTheProfilerEveryFrame)
{
    Start();
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    host.Tick(0.01f);
    // Dereferences the latest frame without a check, so it may be called only after a tick with
    // the profiler armed. The names are copied, so the first set stays as it was when the second
    // tick records a new frame.
    auto counterNames = [&]
    {
        std::set<std::string> names;
        for (profiler::CounterValue const& value : profiler.LatestFrame()->counters)
            names.insert(Text(profiler.Counters()[value.counter].name));
        return names;
    };
    std::set<std::string> first = counterNames();
    host.Tick(0.01f);
    std::set<std::string> second = counterNames();
    profiler.Disarm();
    // Increases need a previous snapshot; memory in use is published from the first frame.
    EXPECT_EQ(first.count("Buffer memory"), 1u);
    EXPECT_EQ(first.count("Render target memory"), 1u);
    EXPECT_EQ(second.count("Draws"), 1u);
    EXPECT_EQ(second.count("Transfer"), 1u);
    // The null device cannot tell its memory budget.
    EXPECT_EQ(second.count("GPU memory budget"), 0u);
}

TEST(DeviceCounterPublisherTest, DeltaIsNeverNegative)
{
    // The first argument is the newer value: 5 after 3 gives 2. A value that fell from 5 to 3
    // gives 0, where plain unsigned subtraction would wrap to a huge increase.
    EXPECT_EQ(DeviceCounterPublisher::Delta(5, 3), 2u);
    EXPECT_EQ(DeviceCounterPublisher::Delta(3, 5), 0u);
    EXPECT_EQ(DeviceCounterPublisher::Delta(7, 7), 0u);
}

// One run of ticks at a fixed time scale. The expected update times are text with three decimals,
// as the journal writes them, and are compared as strings.
struct FixedStepCase
{
    char const* name;
    float timeScale;
    std::vector<float> ticks;
    // Total over the whole run, not just the last tick.
    int fixedUpdates;
    // What the last tick handed out.
    std::string subsystemUpdate;
    // The application gets the unscaled time, so this differs from the subsystems' value whenever
    // the scale is not 1 and the tick is not zero.
    std::string appUpdate;
};
// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(FixedStepCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FixedStepTest : public ApplicationHostTest, public ::testing::WithParamInterface<FixedStepCase>
{
};

TEST_P(FixedStepTest, FixedUpdatesFollowTheScaledTimeWithinTheCap)
{
    FixedStepCase const& c = GetParam();
    Start(false);
    host.Subsystems().SetTimeScale(c.timeScale);
    for (float dt : c.ticks)
        host.Tick(dt);
    // The step of these runs is written as 0.017 with three decimals; a different default step
    // would make this count zero.
    long const fixed = std::count(journal.begin(), journal.end(), "fixed 0.017");
    EXPECT_EQ(fixed, c.fixedUpdates);
    // BeginFrame gets the unscaled time, so the tick can be found by its own length. With equal
    // ticks, as in {0.01, 0.01}, the first of them is taken, which reads the same.
    Journal const last = Between(journal, "early begin " + foundation::testing::Seconds(c.ticks.back()), "early end");
    EXPECT_NE(std::find(last.begin(), last.end(), "early update " + c.subsystemUpdate), last.end());
    EXPECT_NE(std::find(last.begin(), last.end(), "app update " + c.appUpdate), last.end());
}

// HalfTimeScaleHalvesTheSteps shows the arithmetic: 0.08 at scale 0.5 is 0.04, which holds two
// steps of about 0.017, while the application still sees 0.080. In the stall case the second tick
// of zero length would run further steps if a backlog had survived the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedStepTest,
    ::testing::Values(
        // A long stall runs the cap and keeps only the remainder of one step.
        FixedStepCase{"StallRunsTheCapAndDropsTheBacklog", 1.0f, {1.0f, 0.0f}, 4, "0.000", "0.000"},
        FixedStepCase{"SmallTicksAccumulateIntoAStep", 1.0f, {0.01f, 0.01f}, 1, "0.010", "0.010"},
        FixedStepCase{"ZeroTimeRunsNoFixedUpdate", 1.0f, {0.0f}, 0, "0.000", "0.000"},
        FixedStepCase{"NegativeTimeAddsNothing", 1.0f, {-0.5f, 0.01f}, 0, "0.010", "0.010"},
        FixedStepCase{"TimeScaleZeroStopsSimulationButNotTheApp", 0.0f, {0.5f}, 0, "0.000", "0.500"},
        FixedStepCase{"HalfTimeScaleHalvesTheSteps", 0.5f, {0.08f}, 2, "0.040", "0.080"}),
    [](::testing::TestParamInfo<FixedStepCase> const& info) { return std::string(info.param.name); });

TEST_F(ApplicationHostTest, BackgroundSkipsTheTickAndSuspendsSwapChainsUntilTheNextAcquire)
{
    Start();
    graphics::RenderWindow* window = host.MainRenderWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Swap(), nullptr);

    // Raised by hand, as the shell would do. The application is told first and the subsystems
    // follow in reverse order; on return to the foreground the order is mirrored.
    shell.onEnterBackground();
    EXPECT_EQ(journal, (Journal{"app background", "late background", "early background"}));
    // Swap chain and surface are gone as soon as the event returns, without waiting for a tick.
    EXPECT_EQ(window->Swap(), nullptr);
    EXPECT_EQ(window->GetSurface(), nullptr);

    // The flag is separate from the event: the event released the swap chain, the flag is what
    // makes Tick return early.
    shell.background = true;
    journal.clear();
    u64 const frameNumber = profiler::Profiler::Get().CurrentFrameNumber();
    host.Tick(0.1f);
    EXPECT_TRUE(journal.empty());
    // A skipped tick must not open a profiler frame either.
    EXPECT_EQ(profiler::Profiler::Get().CurrentFrameNumber(), frameNumber);
    EXPECT_TRUE(host.IdleLastTick());

    shell.background = false;
    shell.onEnterForeground();
    EXPECT_EQ(journal, (Journal{"early foreground", "late foreground", "app foreground"}));
    host.Tick(0.01f);
    // The first tick after the return has a swap chain again, with no call from the application.
    EXPECT_NE(window->Swap(), nullptr);
    EXPECT_FALSE(host.IdleLastTick());
}

TEST_F(ApplicationHostTest, ChangedPixelSizeResizesTheSwapChainAndAMinimisedWindowIsLeftAlone)
{
    Start();
    graphics::RenderWindow* window = host.MainRenderWindow();
    // The shell counts its windows from 0, the journal from 1: this window is the one in "render
    // 1".
    foundation::testing::ScriptedWindow& shellWindow = shell.windows.Window(0);
    shellWindow.SetSize(800, 600);
    host.Tick(0.01f);
    EXPECT_EQ(window->Swap()->Width(), 800u);
    EXPECT_EQ(window->Swap()->Height(), 600u);
    EXPECT_EQ(window->SizedWidth(), 800u);
    // The new size is already used for drawing in the same tick that notices it.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "render 1 800x600"), journal.end());

    journal.clear();
    shellWindow.minimized = true;
    host.Tick(0.01f);
    EXPECT_EQ(window->Swap()->Width(), 800u);
    // rfind with position 0 matches only at the start of the entry, so this counts entries that
    // begin with "render".
    EXPECT_EQ(
        std::count_if(journal.begin(), journal.end(), [](std::string const& s) { return s.rfind("render", 0) == 0; }),
        0);
    // Windows exist but nothing was presented: the loop idles.
    EXPECT_TRUE(host.IdleLastTick());
}

TEST_F(ApplicationHostTest, WindowsOpenRenderAndCloseOnceAtTheEndOfTheTick)
{
    Start();
    shell::WindowSettings settings;
    settings.width = 320;
    settings.height = 200;
    graphics::RenderWindow* second = host.OpenWindow(settings, graphics::RenderWindowDesc{});
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(host.Windows().Size(), 2u);

    // Queues the same window twice and a null pointer as well; the host must drop the duplicate
    // and the null.
    app.onUpdate = [&](IApplicationHost& h)
    {
        h.CloseWindow(second);
        h.CloseWindow(second);
        h.CloseWindow(nullptr);
        app.onUpdate = nullptr;
    };
    host.Tick(0.01f);
    // Still drawn in the tick in which it was queued, then destroyed once.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "render 2 320x200"), journal.end());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "destroy window 2"), 1);
    // No entry reads "nothing", so this takes the journal from "early end" to its end and shows
    // that the window is destroyed after the last subsystem hook of the tick.
    EXPECT_EQ(Between(journal, "early end", "nothing"), (Journal{"early end", "late end", "destroy window 2"}));
    EXPECT_EQ(host.Windows().Size(), 1u);
    EXPECT_EQ(shell.windows.LiveCount(), 1u);

    // A pointer that names no window of the host any more is ignored.
    journal.clear();
    host.CloseWindow(second);
    host.Tick(0.01f);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "destroy window 2"), 0);
    EXPECT_EQ(host.Windows().Size(), 1u);
}

TEST_F(ApplicationHostTest, OpenWindowNeedsAShellADeviceAndAShellWindow)
{
    Start();
    shell.windows.refuseCreate = true;
    EXPECT_EQ(host.OpenWindow(shell::WindowSettings{}, graphics::RenderWindowDesc{}), nullptr);
    EXPECT_EQ(host.Windows().Size(), 1u);
    // Stopped before the second host starts, because both would use the same application and shell
    // and the process-wide job system.
    host.Stop();

    ApplicationHost headless(core::DefaultAllocator());
    headless.Start(app, &shell, nullptr);
    // Lifted again, so that the missing device is what makes the next call fail.
    shell.windows.refuseCreate = false;
    EXPECT_EQ(headless.OpenWindow(shell::WindowSettings{}, graphics::RenderWindowDesc{}), nullptr);
    EXPECT_EQ(headless.MainRenderWindow(), nullptr);
    headless.Stop();
}

TEST_F(ApplicationHostTest, FailedMainRenderWindowIsAnErrorAndTheAppRunsWithoutRendering)
{
    UseSurfaceRefusingDevice();
    // Must exist before Start, since the error is logged while the host starts.
    foundation::testing::LogCapture log;
    Start();
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Runtime"),
              (std::vector<std::string>{"failed to create the main render window (surface/swap chain) - the "
                                        "application runs but renders NOTHING"}));
    EXPECT_EQ(host.MainRenderWindow(), nullptr);
    // The shell's own main window stays open; only its render window is missing.
    EXPECT_EQ(shell.windows.LiveCount(), 1u);

    host.Tick(0.01f);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "app update 0.010"), journal.end());
    EXPECT_EQ(
        std::count_if(journal.begin(), journal.end(), [](std::string const& s) { return s.rfind("render", 0) == 0; }),
        0);
    // Nothing to present is not idling: without windows the loop never sleeps.
    EXPECT_FALSE(host.IdleLastTick());
}

TEST_F(ApplicationHostTest, OpenWindowWhoseRenderWindowFailsDestroysItsShellWindow)
{
    SurfaceRefusingBackend& backend = UseSurfaceRefusingDevice();
    // Lets the main window succeed during Start; refusal is switched on again for the second
    // window only.
    backend.refuse = false;
    Start();
    ASSERT_EQ(host.Windows().Size(), 1u);
    backend.refuse = true;
    int const flushesBefore = shell.windows.flushes;

    shell::WindowSettings settings;
    EXPECT_EQ(host.OpenWindow(settings, graphics::RenderWindowDesc{}), nullptr);
    // The shell window was created before the surface was refused, so the host has to destroy it
    // again. Otherwise an empty window would stay on screen.
    EXPECT_EQ(journal, (Journal{"destroy window 2"}));
    // The destruction is flushed at once and does not wait for the next tick.
    EXPECT_EQ(shell.windows.flushes, flushesBefore + 1);
    EXPECT_EQ(shell.windows.LiveCount(), 1u);
    EXPECT_EQ(host.Windows().Size(), 1u);
}

TEST_F(ApplicationHostTest, WithoutADeviceNothingRendersAndTheLoopNeverIdles)
{
    // The shell still has its main window, but without a device the host makes no render window
    // for it.
    Start(false);
    host.Tick(0.01f);
    EXPECT_EQ(
        std::count_if(journal.begin(), journal.end(), [](std::string const& s) { return s.rfind("render", 0) == 0; }),
        0);
    EXPECT_EQ(host.Windows().Size(), 0u);
    EXPECT_FALSE(host.IdleLastTick());
}

TEST_F(ApplicationHostTest, WithoutAMainShellWindowTheAppRunsWithoutRendering)
{
    // Set before Start, because the host looks for the main window while starting.
    shell.windows.hasMain = false;
    Start();
    EXPECT_EQ(host.MainRenderWindow(), nullptr);
    host.Tick(0.01f);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "app update 0.010"), journal.end());
    EXPECT_FALSE(host.IdleLastTick());
}

TEST_F(ApplicationHostTest, RequestExitStopsRunningWithTheCode)
{
    Start();
    host.RequestExit(7);
    // The request alone ends IsRunning; the hooks of Stop come later, from TearDown.
    EXPECT_FALSE(host.IsRunning());
    EXPECT_EQ(host.ExitCode(), 7);
}

} // namespace
} // namespace foundation::runtime

namespace foundation::runtime
{
namespace
{

// Counts what the host hands out instead of journalling it: long runs stay fast.
class CountingApplication : public IApplication
{
public:
    void OnUpdate(IApplicationHost&, float dt) override { lastUpdate = dt; }
    void OnFixedUpdate(IApplicationHost&, float step) override
    {
        ++fixedUpdates;
        lastStep = step;
    }

    long fixedUpdates = 0;
    // The tests below feed no frame time of -1, so a hook that was not called shows up as a
    // mismatch. TimeProbe uses the same start value.
    float lastUpdate = -1.0f;
    float lastStep = 0.0f;
};

// Records the time given to each phase, which shows that BeginFrame gets the real time and both
// update phases the scaled one.
class TimeProbe : public Subsystem
{
public:
    void BeginFrame(float dt) override { begin = dt; }
    void Update(float dt) override { update = dt; }
    void PostUpdate(float dt) override { post = dt; }

    float begin = -1.0f;
    float update = -1.0f;
    float post = -1.0f;
};

// Exact reference in whole 2^-60 s units: only the float product of scale and
// frame time and the float sum into the accumulator round.
// Pedantic C++ has no 128-bit integer; GCC's is marked as its own extension.
__extension__ typedef __int128 Int128;
// Scaling by a power of two loses no bits of a float; the cast then cuts off what lies below one
// unit. 1.0f becomes 2^60 units, 0.5f becomes 2^59.
Int128 Units(float value)
{
    return static_cast<Int128>(std::ldexp(static_cast<long double>(value), 60));
}

// Rounds to the nearest float on purpose, because the host keeps its accumulator as a float and
// the reference has to round in the same place. foundation::testing::Seconds is a different
// function, which makes journal text.
float Seconds(Int128 units)
{
    return static_cast<float>(std::ldexp(static_cast<long double>(units), -60));
}

// NaN compares unequal to itself, so two NaNs are accepted explicitly; otherwise the NaN frames
// would fail although the value was handed on correctly.
bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Hours of uneven and pathological frame times at several time scales: each
// tick runs exactly the fixed updates an exact accumulator of the scaled time
// makes due (never more than the cap), with the fixed step, while the
// application and BeginFrame get the real frame time and the subsystems' update
// phases the scaled one.
TEST(ApplicationHostTimeTest, LongUnevenRunsMatchAnExactAccumulatorOfTheScaledTime)
{
    float const scales[] = {1.0f, 0.5f, 3.0f, 0.1f, 0.0f};
    float const odd[] = {0.0f, -0.02f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 1.0f, 0x1p-30f};
    for (float scale : scales)
    {
        // A new application and host for each scale, so counts and accumulator start from zero.
        CountingApplication app;
        ApplicationHost host(core::DefaultAllocator());
        host.Start(app, nullptr, nullptr);
        TimeProbe* probe = host.Subsystems().AddSubsystem<TimeProbe>();
        host.Subsystems().SetTimeScale(scale);
        ApplicationSettings const settings = host.Settings();
        Int128 const step = Units(settings.fixedStep);
        Int128 accumulator = 0;
        long expectedFixed = 0;
        // The same seed for each scale gives each the same frame times, and a failing tick number
        // can be reproduced. The unsigned multiplication below wraps, which is well defined.
        unsigned seed = 12345;
        for (int tick = 0; tick < 200000; ++tick)
        {
            seed = seed * 1664525u + 1013904223u;
            // About one tick in sixteen takes an odd value, when the top four bits are zero. The
            // others are below 53687091 / 2^30, just under 0.05 s.
            float const dt =
                (seed >> 28) == 0 ? odd[(seed >> 8) % 6] : std::ldexp(static_cast<float>((seed >> 4) % 53687091u), -30);
            float const scaled = scale * dt;
            // Zero, negative and NaN times add nothing: the comparison is false for each of them.
            // They are still handed to the hooks unchanged, as the checks below expect.
            if (scaled > 0.0f && std::isfinite(scaled))
                accumulator = Units(Seconds(accumulator) + scaled);
            Int128 const due = accumulator / step;
            // Only the part below one step is carried over, even when the cap applies. With 10.5
            // steps collected and a cap of 4, four updates run, half a step stays and six steps
            // are dropped.
            accumulator %= step;
            expectedFixed += due > settings.maxFixedSteps ? settings.maxFixedSteps : static_cast<long>(due);

            host.Tick(dt);
            // Compares the running total at each tick and stops at the first difference, so the
            // message names the tick where the two parted.
            ASSERT_EQ(app.fixedUpdates, expectedFixed) << "scale " << scale << " tick " << tick << " dt " << dt;
            ASSERT_TRUE(Same(app.lastUpdate, dt)) << tick;
            ASSERT_TRUE(Same(probe->begin, dt)) << tick;
            ASSERT_TRUE(Same(probe->update, scaled)) << tick;
            ASSERT_TRUE(Same(probe->post, scaled)) << tick;
        }
        // With scale 0 no fixed update runs and the step keeps its initial 0.
        EXPECT_EQ(app.lastStep, app.fixedUpdates > 0 ? settings.fixedStep : 0.0f) << scale;
        EXPECT_EQ(app.fixedUpdates > 0, scale > 0.0f) << scale;
        EXPECT_EQ(host.Subsystems().FixedTimeStep(), settings.fixedStep);
        host.Stop();
    }
}

} // namespace
} // namespace foundation::runtime
