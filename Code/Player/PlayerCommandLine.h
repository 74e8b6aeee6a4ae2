#pragma once
// The decisions the player's entry makes from its arguments and the
// project's settings before anything is created: the version text, the
// project directory, the value options, the window and the graphics device.
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Shell/Window.h"
#include "Player/PlayerOptions.h"

namespace engine::player
{

// "0.1.0-beta.4 (local build, <stamp>)", or "(build N, <stamp>)" for a
// numbered build.
core::String VersionText();

// Whether any argument after the program name is "--version".
bool AsksForVersion(int argc, char** argv);

// `name` after `directory`, with a "/" between unless the directory is
// empty or already ends in "/" or "\".
core::String JoinPath(core::StringView directory, core::StringView name);

// Content.pak or Project.xml exists in the directory.
bool HoldsGame(core::StringView directory);

// The first argument when it does not begin with "-"; else "." when it holds
// a game, else the executable's directory when that does, else
// "EditorProject".
core::String ChooseProjectDirectory(int argc, char** argv);

// "--scene", "--quality", "--exit-after" and "--profile-capture": each
// argument but the last is compared with them and takes the next one as
// its value, unchanged even when it begins with "-" (it is then examined
// as an option in its own turn). Numbers that do not read give 0.
PlayerValueOptions ReadValueOptions(int argc, char** argv);

// The main window: titled by the project's name ("Player" without one),
// sizes raised to 1, windowed unless the settings say fullscreen or
// borderless. The title views `settings.name` or a literal.
foundation::shell::WindowSettings PlayerWindowSettings(engine::project::ProjectSettings const& settings);

// The back end of the first back-end switch (Vulkan without one) and the
// validation switch that comes last (off without one); two frames in flight.
foundation::graphics::GraphicsDeviceDesc PlayerDeviceDesc(int argc, char** argv);

} // namespace engine::player
