#pragma once
// The desktop frame loop: pumps the shell, clamps the frame time, ticks the
// host and idles when nothing could be presented.
#include "Foundation/Runtime/Application.h"

namespace foundation::runtime
{

// Runs until the shell or the host stops; returns the exit code.
int RunApplication(IApplication& application, shell::IShell& shell, graphics::GraphicsDevice* device);

} // namespace foundation::runtime
