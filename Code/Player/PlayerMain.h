#pragma once
// The player's process entry: answers "--version", sets up logging, chooses
// the project directory, reads the project's window settings, creates the
// OS shell and the graphics device, and runs the player application on them.
// The result is the process exit code.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Player/PlayerOptions.h"

namespace engine::player
{

int PlayerMain(int argc, char** argv);
// A host that embeds the player hands it file systems to use instead of the disk.
int PlayerMain(int argc, char** argv, PlayerMounts mounts);

} // namespace engine::player

// The plugins linked statically into the player: none in this build.
extern "C" foundation::core::Span<foundation::runtime::LinkedPlugin const> LinkedPlugins();
