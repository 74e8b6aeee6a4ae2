/*
 * Carries the player from its arguments to an exit code. PlayerMain either prints the version and
 * leaves, or keeps a console sink attached while RunPlayer does the work. RunPlayer gathers
 * options and settings, then builds shell, device and application in that order and releases them
 * in reverse. The host's mounts are owned by PlayerMain and moved out piece by piece, so each one
 * must be inspected before its move.
 */
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/Logging/ConsoleSink.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Profiler/Capture/CaptureRecorder.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Runtime/RunApplication.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Vg/Renderer/Renderer.h"
#include "Foundation/Vfs/DataRoot.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Player/PlayerApplication.h"
#include "Player/PlayerCommandLine.h"
#include "Player/PlayerMain.h"
#include "Player/UserFolders.h"

#include <cstdio>

extern "C" foundation::core::Span<foundation::runtime::LinkedPlugin const> LinkedPlugins()
{
    return {};
}

namespace engine::player
{

namespace
{

// Writes straight to stderr, so the message does not depend on the logger's sinks or minimum
// level.
void WriteError(char const* line)
{
    std::fputs(line, stderr);
    std::fflush(stderr);
}

// The window the game asks for: player.xml, else Project.xml, else the default.
void ReadWindowSettings(PlayerMounts& mounts, core::StringView projectDir, engine::project::ProjectSettings& settings)
{
    // Declared outside the branch because `files` may point into it during both loads below. A
    // host's file system is only borrowed here; the mounts still own it afterwards.
    core::UniquePtr<vfs::NativeFileSystem> native;
    vfs::IFileSystem* files = mounts.projectFileSystem.Get();
    if (files == nullptr)
    {
        native = core::MakeUnique<vfs::NativeFileSystem>(core::DefaultAllocator(), projectDir, core::DefaultAllocator());
        files = native.Get();
    }
    // The first manifest that loads wins and the other is not read, so nothing is merged. When
    // neither loads, start-up goes on after a warning.
    if (engine::project::LoadProjectSettings(*files, settings, u8"player.xml") == core::ErrorCode::Ok)
        return;
    if (engine::project::LoadProjectSettings(*files, settings, u8"Project.xml") == core::ErrorCode::Ok)
        return;
    core::Logf(core::LogLevel::Warning, u8"Player", u8"no manifest in '{}', the default window", projectDir);
}

int RunPlayer(int argc, char** argv, PlayerMounts& mounts)
{
    PlayerOptions options;
    // With a host's mount this is a label for messages, not a path, and the arguments are not
    // searched for a directory.
    options.projectDir = mounts.projectFileSystem ? core::String(core::StringView(u8"(the host's mount)"))
                                                  : ChooseProjectDirectory(argc, argv);
    PlayerValueOptions values = ReadValueOptions(argc, argv);
    options.scene = static_cast<core::String&&>(values.scene);
    options.quality = static_cast<core::String&&>(values.quality);
    options.exitAfterSeconds = values.exitAfterSeconds;

    engine::project::ProjectSettings settings;
    // Must come before the mounts are moved below. With the project file system already gone, the
    // function would try to open the label above as a directory on disk.
    ReadWindowSettings(mounts, options.projectDir.View(), settings);
    options.projectFileSystem = static_cast<core::UniquePtr<vfs::IFileSystem>&&>(mounts.projectFileSystem);
    options.pak = static_cast<core::UniquePtr<vfs::PakFileSystem>&&>(mounts.pak);

    core::StringView const name = settings.name.IsEmpty() ? core::StringView(u8"Player") : settings.name.View();
    foundation::profiler::CaptureRecorder::Get().SetApplication(name);

    core::UniquePtr<foundation::shell::IShell> shell =
        foundation::shell::CreateShell(core::DefaultAllocator(), PlayerWindowSettings(settings));
    // A shell without a main window counts as a failure too. Returning here destroys whatever
    // shell was made.
    if (!shell || shell->MainWindow() == nullptr)
    {
        WriteError("Engine.Player: failed to create the OS shell/window\n");
        return 1;
    }

    foundation::graphics::GraphicsDeviceDesc deviceDesc = PlayerDeviceDesc(argc, argv);
    deviceDesc.pipelineCacheFile = PipelineCacheFile();
    auto device = foundation::graphics::CreateGraphicsDevice(deviceDesc);
    if (!device.HasValue())
    {
        WriteError("Engine.Player: failed to create the graphics device\n");
        return 1;
    }

    // Declared outside the block so the result survives it; the block's end is what destroys the
    // application.
    int result = 0;
    {
        PlayerApplication application(static_cast<PlayerOptions&&>(options));
        // A host's data file system takes precedence, and the data root from the arguments is then
        // not looked up.
        if (mounts.dataFileSystem)
            application.SetDataFileSystem(static_cast<core::UniquePtr<vfs::IFileSystem>&&>(mounts.dataFileSystem));
        else
            application.SetDataRoot(vfs::DataRootFromArguments(argc, argv).View());
        application.OnCommandLine(argc, argv);
        application.SetExitAfterSeconds(values.exitAfterSeconds);
        // Zero, which an unreadable number gives, and negative values start no capture.
        if (values.profileCaptureSeconds > 0.0)
            foundation::profiler::CaptureRecorder::Get().Start(foundation::profiler::Profiler::Get(),
                                                               values.profileCaptureSeconds,
                                                               ProfileCaptureFolder().View());
        // The player's device is the back end's own (validated or not), which
        // takes pipeline creation from several threads.
        foundation::vg::renderer::VGRenderer::SetParallelPipelineCreation(true);
        foundation::render::SetParallelPassPipelineCreation(true);
        result = foundation::runtime::RunApplication(application, *shell, device.Value().Get());
        // These switches belong to no object and would outlast the run, so both are turned off
        // again while the application and device still exist.
        foundation::render::SetParallelPassPipelineCreation(false);
        foundation::vg::renderer::VGRenderer::SetParallelPipelineCreation(false);
    }
    // The application is gone before the device, the device before the shell.
    device.Value().Reset();
    shell.Reset();
    return result;
}

} // namespace

int PlayerMain(int argc, char** argv)
{
    // Empty mounts select the disk: the project directory then comes from the arguments or the
    // probing.
    return PlayerMain(argc, argv, PlayerMounts{});
}

int PlayerMain(int argc, char** argv, PlayerMounts mounts)
{
    // Answered before the sink is attached, so no log output from here joins the version line.
    if (AsksForVersion(argc, argv))
    {
        core::String const version = VersionText();
        // The precision passes the length, so the text needs no terminating zero.
        std::printf("Player %.*s\n", int(version.Size()), reinterpret_cast<char const*>(version.Data()));
        std::fflush(stdout);
        return 0;
    }

    core::ConsoleSink console;
    core::GlobalLogger().AddSink(&console);
    core::Logf(core::LogLevel::Info, u8"Build", u8"Player {}", VersionText().View());
    core::GlobalLogger().SetMinLevel(core::LogLevel::Info);
    // RunPlayer's failures also return through here, so the sink is removed for every exit code. A
    // return placed between adding and removing it would leave the logger pointing at a dead
    // local.
    int const result = RunPlayer(argc, argv, mounts);
    // The sink lives only as long as this call.
    core::GlobalLogger().RemoveSink(&console);
    return result;
}

} // namespace engine::player
