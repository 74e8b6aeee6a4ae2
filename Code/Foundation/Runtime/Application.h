#pragma once
// The contract between an application and the host that drives it. The host
// calls the hooks in a fixed order every run and every tick; everything the
// game does happens inside them.
#include "Foundation/Core/Base.h"
#include "Foundation/Graphics/RenderWindow.h"

namespace foundation::core
{
class TaskPool;
}

namespace foundation::shell
{
class IShell;
struct WindowSettings;
} // namespace foundation::shell

namespace foundation::runtime
{

using core::u32;

class SubsystemManager;

struct ApplicationSettings
{
    float fixedStep = 1.0f / 60.0f;
    // The largest frame time handed to a tick.
    float maxDelta = 0.25f;
    u32 maxFixedSteps = 4;
};

class IApplicationHost
{
public:
    virtual ~IApplicationHost() = default;

    virtual SubsystemManager& Subsystems() = 0;
    // Null without one.
    virtual shell::IShell* Shell() = 0;
    virtual graphics::GraphicsDevice* Graphics() = 0;
    virtual core::TaskPool& Tasks() = 0;
    virtual graphics::RenderWindow* MainRenderWindow() = 0;
    // Null when the window or its swap chain cannot be made.
    virtual graphics::RenderWindow* OpenWindow(shell::WindowSettings const& settings,
                                               graphics::RenderWindowDesc const& desc) = 0;
    // Queued; the window is closed at the end of the tick.
    virtual void CloseWindow(graphics::RenderWindow* window) = 0;
    // The loop ends after the current tick with this exit code.
    virtual void RequestExit(int code) = 0;
};

class IApplication
{
public:
    virtual ~IApplication() = default;

    virtual ApplicationSettings Settings() const { return {}; }
    virtual graphics::RenderWindowDesc MainRenderWindow() const
    {
        graphics::RenderWindowDesc desc;
        desc.format = rhi::TextureFormat::BGRA8UnormSrgb;
        desc.presentMode = rhi::PresentMode::Fifo;
        desc.bufferCount = 2;
        desc.preRotate = false;
        return desc;
    }
    virtual void OnCommandLine(int argc, char** argv) { (void)argc, (void)argv; }
    // Subsystems are added here, before they start.
    virtual void Configure(IApplicationHost& host) { (void)host; }
    virtual void OnStartup(IApplicationHost& host) { (void)host; }
    virtual void OnLaunch(IApplicationHost& host) { (void)host; }
    virtual void OnUpdate(IApplicationHost& host, float dt) { (void)host, (void)dt; }
    virtual void OnFixedUpdate(IApplicationHost& host, float step) { (void)host, (void)step; }
    virtual void OnRenderWindow(IApplicationHost& host, graphics::FrameContext& frame) { (void)host, (void)frame; }
    virtual void OnEnterBackground(IApplicationHost& host) { (void)host; }
    virtual void OnEnterForeground(IApplicationHost& host) { (void)host; }
    virtual void OnExit(IApplicationHost& host) { (void)host; }
    virtual void OnShutdown(IApplicationHost& host) { (void)host; }
};

} // namespace foundation::runtime
