/*
 * Drives one application from start to exit code, with shell events handled before each tick so
 * that the tick sees current input and window state.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Runtime/ApplicationHost.h"
#include "Foundation/Runtime/RunApplication.h"
#include "Foundation/Shell/Shell.h"

namespace foundation::runtime
{

namespace
{
// Without a presented frame nothing paces the loop (background, failed acquire).
constexpr core::u32 kIdleSleepMilliseconds = 10;
} // namespace

int RunApplication(IApplication& application, shell::IShell& shell, graphics::GraphicsDevice* device)
{
    ApplicationHost host(core::DefaultAllocator());
    host.Start(application, &shell, device);
    core::u64 previous = core::sys::GetTicks();
    while (shell.IsRunning() && host.IsRunning())
    {
        shell.ProcessEvents();
        core::u64 const now = core::sys::GetTicks();
        // Ticks are nanoseconds: a difference of 16,000,000 gives 0.016 seconds. The division is
        // done in double and narrowed afterwards.
        auto dt = static_cast<float>(static_cast<double>(now - previous) / 1e9);
        previous = now;
        // previous has already advanced, so time cut off after a long stall is dropped, not caught
        // up later.
        if (dt > host.Settings().maxDelta)
            dt = host.Settings().maxDelta;
        host.Tick(dt);
        if (host.IdleLastTick())
            core::sys::SleepMilliseconds(kIdleSleepMilliseconds);
    }
    host.Stop();
    return host.ExitCode();
}

} // namespace foundation::runtime
