/*
 * Stands in for the runtime host when the program is embedded in another application. Window
 * requests are refused, and an exit request goes to the handler set last, or becomes a warning
 * when there is none.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Runtime/EmbeddedApplicationHost.h"

namespace foundation::runtime
{

void EmbeddedApplicationHost::SetExitHandler(core::Function<void(int)> handler)
{
    m_exitHandler = nullptr;
    m_exitHandler = static_cast<core::Function<void(int)>&&>(handler);
}

// Callers must cope with null, since no settings make this succeed.
graphics::RenderWindow* EmbeddedApplicationHost::OpenWindow(shell::WindowSettings const& settings,
                                                            graphics::RenderWindowDesc const& desc)
{
    (void)settings, (void)desc;
    core::Logf(core::LogLevel::Warning, u8"Runtime", u8"embedded app requested an OS window - refused");
    return nullptr;
}

void EmbeddedApplicationHost::RequestExit(int code)
{
    if (m_exitHandler)
        m_exitHandler(code);
    else
        core::Logf(core::LogLevel::Warning, u8"Runtime", u8"embedded app requested exit({}) - no handler", code);
}

} // namespace foundation::runtime
