/*
 * Turns the argument list and loaded settings into plain values that start-up code acts on. The
 * functions keep no state between calls, so their order is the caller's choice. Choosing the
 * project directory is the one step that looks at the disk: it builds candidate paths and asks
 * whether a marker file exists there.
 */
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Runtime/BuildInfo.h"
#include "Player/PlayerCommandLine.h"

#include <cstdlib>
#include <cstring>

namespace engine::player
{

namespace
{

// The whole argument must match, case included, so "--scene=a" is not "--scene". A null argument
// matches nothing; strcmp may not be given one.
bool Is(char const* argument, char const* name)
{
    return argument != nullptr && std::strcmp(argument, name) == 0;
}

// Borrows the characters without copying, so the text must outlive the view. Null gives an empty
// view, because strlen needs a real string.
core::StringView ViewOf(char const* text)
{
    return text != nullptr ? core::StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text))
                           : core::StringView();
}

bool FileIn(core::StringView directory, core::StringView name)
{
    core::String const path = JoinPath(directory, name);
    // FileExists takes a C string, which a view does not promise. `path` is a named local so that
    // its characters stay alive through the call.
    core::detail::NullTerminated const text(path.View());
    return core::sys::FileExists(text.CStr());
}

} // namespace

core::String VersionText()
{
    core::u32 const number = foundation::runtime::BuildNumber();
    core::StringView const display(engine::project::kEngineVersionDisplay);
    if (number != 0)
        return core::Format(u8"{} (build {}, {})", display, number, foundation::runtime::BuildStamp());
    return core::Format(u8"{} (local build, {})", display, foundation::runtime::BuildStamp());
}

bool AsksForVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (Is(argv[i], "--version"))
            return true;
    return false;
}

core::String JoinPath(core::StringView directory, core::StringView name)
{
    core::String joined(directory);
    if (!directory.IsEmpty())
    {
        // The index is valid only because the directory is not empty. "game" and "game/" both give
        // "game/Content.pak", while "" gives the relative "Content.pak" and not "/Content.pak".
        char8_t const last = directory[directory.Size() - 1];
        if (last != u8'/' && last != u8'\\')
            joined.PushBack(u8'/');
    }
    joined.Append(name);
    return joined;
}

bool HoldsGame(core::StringView directory)
{
    return FileIn(directory, u8"Content.pak") || FileIn(directory, u8"Project.xml");
}

core::String ChooseProjectDirectory(int argc, char** argv)
{
    // Taken as given, without probing for a game. Only this position counts: in "--scene a dir",
    // "dir" is not considered.
    if (argc > 1 && argv[1] != nullptr && argv[1][0] != '-')
        return core::String(ViewOf(argv[1]));
    if (HoldsGame(u8"."))
        return core::String(core::StringView(u8"."));
    core::String executableDirectory = core::GetExecutableDirectory();
    if (!executableDirectory.IsEmpty() && HoldsGame(executableDirectory.View()))
        return executableDirectory;
    return core::String(core::StringView(u8"EditorProject"));
}

PlayerValueOptions ReadValueOptions(int argc, char** argv)
{
    PlayerValueOptions options;
    // The last argument has no value after it.
    for (int i = 1; i + 1 < argc; ++i)
    {
        // The index moves by one, so "--scene --quality high" sets the scene to "--quality" and
        // then the quality to "high". When an option is repeated, the last one wins.
        char const* argument = argv[i];
        char const* value = argv[i + 1] != nullptr ? argv[i + 1] : "";
        if (Is(argument, "--scene"))
            options.scene = core::String(ViewOf(value));
        else if (Is(argument, "--quality"))
            options.quality = core::String(ViewOf(value));
        else if (Is(argument, "--exit-after"))
            options.exitAfterSeconds = static_cast<float>(std::strtod(value, nullptr));
        else if (Is(argument, "--profile-capture"))
            options.profileCaptureSeconds = std::strtod(value, nullptr);
    }
    return options;
}

foundation::shell::WindowSettings PlayerWindowSettings(engine::project::ProjectSettings const& settings)
{
    foundation::shell::WindowSettings window;
    window.title = settings.name.IsEmpty() ? core::StringView(u8"Player") : settings.name.View();
    window.width = settings.windowWidth == 0 ? 1 : settings.windowWidth;
    window.height = settings.windowHeight == 0 ? 1 : settings.windowHeight;
    window.resizable = settings.windowResizable;
    bool const fullscreenOrBorderless = settings.windowMode == engine::project::WindowMode::Fullscreen ||
                                        settings.windowMode == engine::project::WindowMode::Borderless;
    // The enum's number is passed on unchanged, so the two modes' values must agree with what the
    // shell expects. Any other mode becomes 0.
    window.mode = fullscreenOrBorderless ? static_cast<core::u8>(settings.windowMode) : 0;
    return window;
}

foundation::graphics::GraphicsDeviceDesc PlayerDeviceDesc(int argc, char** argv)
{
    foundation::graphics::GraphicsDeviceDesc desc;
    desc.backend =
        foundation::graphics::SelectBackendFromArguments(argc, argv, foundation::graphics::BackendType::Vulkan);
    desc.validation = foundation::graphics::SelectValidationFromArguments(argc, argv, false);
    desc.framesInFlight = 2;
    return desc;
}

} // namespace engine::player
