/*
 * Takes an application from start to stop: Start brings up the job system, the subsystems and the
 * main render window between the application's hooks, Tick runs one frame, and Stop takes it all
 * down again. Within a tick, control passes through fixed steps, finished tasks, subsystems and
 * the application's update before RenderWindows acquires, draws and presents window by window. One
 * list owns the render windows, and closing goes through a queue emptied near the end of the tick,
 * so a window is not destroyed while it is being drawn. Start must come before Tick, which uses
 * the application pointer without a check.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Profiler/Capture/CaptureRecorder.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Runtime/ApplicationHost.h"
#include "Foundation/Runtime/BuildInfo.h"
#include "Foundation/Shell/Shell.h"

namespace foundation::runtime
{

namespace
{
// Completions delivered per tick, so a burst of finished tasks cannot stall a frame.
constexpr core::Duration kTaskPumpBudget = 8000000;
} // namespace

ApplicationHost::ApplicationHost(core::IAllocator& allocator)
    : m_subsystems(allocator), m_tasks(allocator, core::TaskPool::DefaultWorkerCount()), m_windows(allocator),
      m_pendingCloses(allocator)
{
}

ApplicationHost::~ApplicationHost()
{
    // The queue holds plain pointers to windows the other list owns, so it is emptied before they
    // are destroyed.
    m_pendingCloses.Clear();
    DestroyWindows();
}

void ApplicationHost::Start(IApplication& application, shell::IShell* shell, graphics::GraphicsDevice* device)
{
    if (m_started)
        return;
    m_application = &application;
    m_shell = shell;
    m_device = device;
    m_settings = application.Settings();

    char const* const platform = core::sys::GetHostPlatformName();
    profiler::CaptureRecorder::Get().SetBuild(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(platform)), BuildStamp());
    // A thread that already has a name keeps it.
    if (core::CurrentThreadName().Size() == 0)
        core::SetCurrentThreadName(u8"Main");

    // Set before the hooks below, so a RequestExit made from inside one of them is not
    // overwritten.
    m_running = true;
    core::sys::InstallCrashBacktrace();
    core::InitGlobalJobSystem(0);

    // Configure must precede Startup, because the subsystems it adds are the ones Startup brings
    // up.
    application.Configure(*this);
    m_subsystems.Startup();

    // The main window is made after the subsystems start and before OnStartup, so OnStartup and
    // OnLaunch can already use it. Without a shell, device or OS window the host simply runs with
    // no main render window.
    if (m_shell != nullptr && m_device != nullptr)
    {
        shell::IWindowManager* windows = m_shell->WindowManager();
        shell::IWindow* mainWindow = windows != nullptr ? windows->MainWindow() : nullptr;
        if (mainWindow != nullptr)
        {
            auto created = m_device->CreateRenderWindow(*mainWindow, application.MainRenderWindow());
            if (created.HasValue())
                m_windows.PushBack(static_cast<core::UniquePtr<graphics::RenderWindow>&&>(created.Value()));
            else
                core::Logf(core::LogLevel::Error, u8"Runtime",
                           u8"failed to create the main render window (surface/swap chain) - the application runs "
                           u8"but renders NOTHING");
        }
    }

    if (m_shell != nullptr)
    {
        // These callbacks capture this host, so Stop clears them before it takes anything down.
        m_shell->onEnterBackground = [this] { EnterBackground(); };
        m_shell->onEnterForeground = [this] { EnterForeground(); };
    }

    application.OnStartup(*this);
    application.OnLaunch(*this);
    // Set last: a Stop called from inside a start-up hook finds this false and returns without
    // doing anything.
    m_started = true;
}

void ApplicationHost::Tick(float dt)
{
    // In the background the whole frame is skipped, including task completions and queued window
    // closes, which wait for the next full tick. Such a tick counts as not presented.
    if (m_shell != nullptr && m_shell->InBackground())
    {
        m_presentedLastTick = false;
        return;
    }

    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.BeginFrame();
    m_subsystems.BeginFrame(dt);

    {
        profiler::ScopedProfile update("Update");
        // The scaled time drives the fixed steps and the subsystems, while OnUpdate gets the raw
        // dt. With a time scale of 0.5 and a dt of 0.02, subsystems see 0.01 and the application
        // sees 0.02.
        float const scaled = m_subsystems.TimeScale() * dt;

        m_subsystems.SetFixedTimeStep(m_settings.fixedStep);
        m_stepper.step = m_settings.fixedStep;
        m_stepper.maxSteps = m_settings.maxFixedSteps;
        u32 const steps = m_stepper.Advance(scaled);
        if (steps > 0)
        {
            profiler::ScopedProfile fixed("Update.Fixed");
            for (u32 i = 0; i < steps; ++i)
                m_application->OnFixedUpdate(*this, m_settings.fixedStep);
        }
        {
            profiler::ScopedProfile tasks("Update.Tasks");
            m_tasks.Pump(core::TaskPool::LogSink(), kTaskPumpBudget);
        }
        {
            profiler::ScopedProfile subsystems("Update.Subsystems");
            m_subsystems.Update(scaled);
        }
        {
            profiler::ScopedProfile app("Update.App");
            m_application->OnUpdate(*this, dt);
        }
        {
            profiler::ScopedProfile post("Update.PostSubsystems");
            m_subsystems.PostUpdate(scaled);
        }
    }

    // Cleared before rendering, so a tick without a device also counts as not presented.
    m_presentedLastTick = false;
    if (m_device != nullptr)
        RenderWindows();

    m_subsystems.EndFrame();
    // Closes wait until rendering and the subsystems' EndFrame are done, since both may still use
    // the windows.
    FlushPendingCloses();
    // Published before the profiler's EndFrame, so the values belong to the frame being closed.
    if (m_device != nullptr && m_device->Raw() != nullptr)
        m_counters.Publish(*m_device->Raw(), profiler);
    profiler.EndFrame();

    profiler::CaptureRecorder& recorder = profiler::CaptureRecorder::Get();
    if (recorder.Capturing() && recorder.OnFrameEnd(profiler))
        core::Logf(core::LogLevel::Info, u8"Profiler", u8"capture written: {}", recorder.LastCapture());
}

void ApplicationHost::RenderWindows()
{
    profiler::ScopedProfile render("Render");
    // Indexed afresh: OnRenderWindow may open windows, which appends.
    for (core::usize i = 0; i < m_windows.Size(); ++i)
    {
        // This refers to the window itself, not to its slot in the list, so it stays valid when
        // OnRenderWindow opens a window and the list grows.
        graphics::RenderWindow& window = *m_windows[i];
        // A failed resize stays pending and is tried again next tick.
        window.CheckResize();
        graphics::FrameContext frame;
        {
            profiler::ScopedProfile acquire("Render.Acquire");
            frame = window.BeginFrame();
        }
        // Without a valid frame there is nothing to draw into or present; the other windows still
        // get their turn.
        if (!frame.valid)
            continue;
        {
            profiler::ScopedProfile app("Render.App");
            m_application->OnRenderWindow(*this, frame);
        }
        {
            profiler::ScopedProfile present("Render.Present");
            window.EndFrame(frame);
        }
        // One presented window is enough for the tick to count as presented.
        m_presentedLastTick = true;
    }
    profiler::ScopedProfile advance("Render.Advance");
    // Once per tick, however many windows were drawn, even none.
    m_device->AdvanceFrame();
}

void ApplicationHost::Stop()
{
    if (!m_started)
        return;
    if (m_shell != nullptr)
    {
        m_shell->onEnterBackground = nullptr;
        m_shell->onEnterForeground = nullptr;
    }
    // OnExit still finds the subsystems running; OnShutdown comes after they have shut down but
    // while the render windows still exist.
    m_application->OnExit(*this);
    m_subsystems.Shutdown();
    m_application->OnShutdown(*this);
    m_pendingCloses.Clear();
    DestroyWindows();
    core::ShutdownGlobalJobSystem();
    m_running = false;
    m_started = false;
}

void ApplicationHost::DestroyWindows()
{
    // In list order: the main window first.
    for (core::UniquePtr<graphics::RenderWindow>& window : m_windows)
        window.Reset();
    m_windows.Clear();
}

bool ApplicationHost::IdleLastTick() const noexcept
{
    // Ticks skipped in the background count as idle too.
    return !m_windows.IsEmpty() && m_device != nullptr && !m_presentedLastTick;
}

void ApplicationHost::EnterBackground()
{
    // The application and the subsystems hear of it before the swap chains are suspended.
    // EnterForeground goes the other way round, subsystems first.
    if (m_application != nullptr)
        m_application->OnEnterBackground(*this);
    m_subsystems.EnterBackground();
    if (m_device == nullptr)
        return;
    for (core::UniquePtr<graphics::RenderWindow>& window : m_windows)
        if (window->Swap() != nullptr)
            window->Suspend();
}

void ApplicationHost::EnterForeground()
{
    // The swap chains come back at the next acquire.
    m_subsystems.EnterForeground();
    if (m_application != nullptr)
        m_application->OnEnterForeground(*this);
}

graphics::RenderWindow* ApplicationHost::MainRenderWindow()
{
    return m_windows.IsEmpty() ? nullptr : m_windows[0].Get();
}

graphics::RenderWindow* ApplicationHost::OpenWindow(shell::WindowSettings const& settings,
                                                    graphics::RenderWindowDesc const& desc)
{
    if (m_shell == nullptr || m_device == nullptr)
        return nullptr;
    shell::IWindowManager* windows = m_shell->WindowManager();
    if (windows == nullptr)
        return nullptr;
    auto window = windows->CreateWindow(settings);
    if (!window.HasValue())
        return nullptr;
    shell::IWindow* shellWindow = window.Value();
    auto created = m_device->CreateRenderWindow(*shellWindow, desc);
    if (!created.HasValue())
    {
        // The OS window was made only for this render window, so a failure destroys it at once
        // instead of leaving it open and empty.
        windows->DestroyWindow(shellWindow);
        windows->FlushDestroyed();
        return nullptr;
    }
    // Taken before the move below, which leaves the created pointer empty. The list keeps
    // ownership, so the caller's pointer is good until the window is closed.
    graphics::RenderWindow* renderWindow = created.Value().Get();
    m_windows.PushBack(static_cast<core::UniquePtr<graphics::RenderWindow>&&>(created.Value()));
    return renderWindow;
}

void ApplicationHost::CloseWindow(graphics::RenderWindow* window)
{
    if (window == nullptr)
        return;
    // A window is queued once, however often it is closed within a tick.
    for (graphics::RenderWindow* queued : m_pendingCloses)
        if (queued == window)
            return;
    m_pendingCloses.PushBack(window);
}

void ApplicationHost::FlushPendingCloses()
{
    shell::IWindowManager* manager = m_shell != nullptr ? m_shell->WindowManager() : nullptr;
    for (graphics::RenderWindow* window : m_pendingCloses)
    {
        // Only a window of ours is dereferenced: a pointer that was never in
        // the list (or was closed already) names no live render window.
        shell::IWindow* shellWindow = nullptr;
        for (core::usize i = 0; i < m_windows.Size(); ++i)
        {
            if (m_windows[i].Get() != window)
                continue;
            // Read before RemoveAt, which destroys the render window. The OS window outlives it
            // and is destroyed afterwards.
            shellWindow = &window->Window();
            m_windows.RemoveAt(i);
            break;
        }
        if (manager != nullptr && shellWindow != nullptr)
            manager->DestroyWindow(shellWindow);
    }
    m_pendingCloses.Clear();
    if (manager != nullptr)
        manager->FlushDestroyed();
}

void ApplicationHost::RequestExit(int code)
{
    // Only records the request: the current tick runs to its end, and a later call replaces the
    // exit code.
    m_running = false;
    m_exitCode = code;
}

} // namespace foundation::runtime
