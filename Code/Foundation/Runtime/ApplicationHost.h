#pragma once
// The desktop host: owns the runtime subsystems, the background task pool and
// the render windows, and runs one frame of the application per Tick.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/FixedStepper.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Runtime/Application.h"
#include "Foundation/Runtime/DeviceCounterPublisher.h"
#include "Foundation/Runtime/SubsystemManager.h"

namespace foundation::runtime
{

using core::i32;

class ApplicationHost final : public IApplicationHost
{
public:
    explicit ApplicationHost(core::IAllocator& allocator);
    // May run after Stop or without Start.
    ~ApplicationHost() override;
    ApplicationHost(ApplicationHost const&) = delete;
    ApplicationHost& operator=(ApplicationHost const&) = delete;

    // Once; the shell and device may be null and are not owned.
    void Start(IApplication& application, shell::IShell* shell, graphics::GraphicsDevice* device);
    void Tick(float dt);
    void Stop();
    // Render windows and a device exist and nothing was presented last tick.
    bool IdleLastTick() const noexcept;
    void EnterBackground();
    void EnterForeground();
    void FlushPendingCloses();

    SubsystemManager& Subsystems() override { return m_subsystems; }
    shell::IShell* Shell() override { return m_shell; }
    graphics::GraphicsDevice* Graphics() override { return m_device; }
    core::TaskPool& Tasks() override { return m_tasks; }
    graphics::RenderWindow* MainRenderWindow() override;
    graphics::RenderWindow* OpenWindow(shell::WindowSettings const& settings,
                                       graphics::RenderWindowDesc const& desc) override;
    void CloseWindow(graphics::RenderWindow* window) override;
    void RequestExit(int code) override;

    ApplicationSettings const& Settings() const noexcept { return m_settings; }
    bool IsRunning() const noexcept { return m_running; }
    int ExitCode() const noexcept { return m_exitCode; }
    core::Span<core::UniquePtr<graphics::RenderWindow> const> Windows() const noexcept
    {
        return {m_windows.Data(), m_windows.Size()};
    }

private:
    void RenderWindows();
    void DestroyWindows();

    SubsystemManager m_subsystems;
    core::TaskPool m_tasks;
    ApplicationSettings m_settings;
    IApplication* m_application = nullptr;
    shell::IShell* m_shell = nullptr;
    graphics::GraphicsDevice* m_device = nullptr;
    // Element 0 is the main window.
    core::Array<core::UniquePtr<graphics::RenderWindow>> m_windows;
    core::Array<graphics::RenderWindow*> m_pendingCloses;
    bool m_running = false;
    bool m_started = false;
    bool m_presentedLastTick = false;
    i32 m_exitCode = 0;
    core::FixedStepper m_stepper;
    DeviceCounterPublisher m_counters;
};

} // namespace foundation::runtime
