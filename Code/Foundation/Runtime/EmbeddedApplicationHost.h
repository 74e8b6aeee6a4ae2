#pragma once
// The host of an application running inside another one: it shares the outer
// host's shell, device and task pool, reports its own subsystem manager, and
// opens no OS windows.
#include "Foundation/Core/Function.h"
#include "Foundation/Runtime/Application.h"

namespace foundation::runtime
{

class EmbeddedApplicationHost final : public IApplicationHost
{
public:
    EmbeddedApplicationHost(IApplicationHost& outer, SubsystemManager& subsystems) noexcept
        : m_outer(outer), m_subsystems(subsystems)
    {
    }

    // Replaces (and destroys) the handler held before.
    void SetExitHandler(core::Function<void(int)> handler);

    SubsystemManager& Subsystems() override { return m_subsystems; }
    shell::IShell* Shell() override { return m_outer.Shell(); }
    graphics::GraphicsDevice* Graphics() override { return m_outer.Graphics(); }
    core::TaskPool& Tasks() override { return m_outer.Tasks(); }
    graphics::RenderWindow* MainRenderWindow() override { return nullptr; }
    graphics::RenderWindow* OpenWindow(shell::WindowSettings const& settings,
                                       graphics::RenderWindowDesc const& desc) override;
    void CloseWindow(graphics::RenderWindow* window) override { (void)window; }
    void RequestExit(int code) override;

private:
    IApplicationHost& m_outer;
    SubsystemManager& m_subsystems;
    core::Function<void(int)> m_exitHandler;
};

} // namespace foundation::runtime
