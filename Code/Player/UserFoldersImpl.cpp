/*
 * Builds the engine's per-user paths from two roots. The data root serves saves and profile
 * captures and falls back to a relative folder, so those paths are never empty. The cache root
 * serves files that can be done without, and an empty string from it is passed on unchanged. File
 * names made from a game's name go through GameFileStem first, so the name cannot add a directory.
 */
#include "Foundation/Core/System/System.h"
#include "Player/PlayerCommandLine.h"
#include "Player/UserFolders.h"

namespace engine::player
{

namespace core = foundation::core;

namespace
{

// A reported length of 1024 or more counts as not fitting, so the longest directory accepted is
// 1023 bytes.
constexpr core::u64 kUserDataBufferSize = 1024;
constexpr char8_t kEngineFolderName[] = u8"quoravelengine";

} // namespace

core::String UserEngineFolder()
{
    char buffer[kUserDataBufferSize];
    core::i32 const length = core::sys::GetUserDataDirectory(buffer, sizeof buffer);
    // A cut-off directory is no directory.
    if (length <= 0 || core::u64(length) >= kUserDataBufferSize)
        return core::String(kEngineFolderName);
    core::StringView const directory(reinterpret_cast<char8_t const*>(buffer), core::usize(length));
    return JoinPath(directory, kEngineFolderName);
}

namespace
{

// "quoravelengine" in $XDG_CACHE_HOME, else in $HOME/.cache; empty without either.
core::String UserCacheFolder()
{
    char buffer[kUserDataBufferSize];
    core::u64 length = core::sys::GetEnvironmentVariable("XDG_CACHE_HOME", buffer, sizeof buffer);
    core::String folder;
    // An unset, empty or overlong value is treated alike: HOME is tried next, reusing the same
    // buffer.
    if (length > 0 && length < kUserDataBufferSize)
        folder = core::String(core::StringView(reinterpret_cast<char8_t const*>(buffer), core::usize(length)));
    else
    {
        length = core::sys::GetEnvironmentVariable("HOME", buffer, sizeof buffer);
        if (length == 0 || length >= kUserDataBufferSize)
            return core::String();
        folder = JoinPath(core::StringView(reinterpret_cast<char8_t const*>(buffer), core::usize(length)), u8".cache");
    }
    return JoinPath(folder.View(), kEngineFolderName);
}

} // namespace

core::String ShaderCacheFolder()
{
    core::String folder = UserCacheFolder();
    // Appending to an empty folder would give "/shaders" at the root of the disk instead of
    // reporting that there is no cache.
    if (!folder.IsEmpty())
        folder.Append(core::StringView(u8"/shaders"));
    return folder;
}

core::String PipelineCacheFile()
{
    core::String file = UserCacheFolder();
    if (!file.IsEmpty())
        file.Append(core::StringView(u8"/pipeline-cache.bin"));
    return file;
}

core::String ScriptTrialRecordFile()
{
    core::String file = UserCacheFolder();
    if (!file.IsEmpty())
        file.Append(core::StringView(u8"/script-trials.bin"));
    return file;
}

core::String ProfileCaptureFolder()
{
    // Needs no empty check: without a user data directory the result is "quoravelengine/profiles".
    core::String folder = UserEngineFolder();
    folder.Append(core::StringView(u8"/profiles"));
    return folder;
}

core::String GameFileStem(core::StringView projectName)
{
    core::String stem;
    for (char8_t const byte : projectName)
    {
        bool const separator = byte == u8'/' || byte == u8'\\';
        bool const control = byte < 0x20 || byte == 0x7F;
        // Dots are dropped only until a first byte is kept, so ".a.b" becomes "a.b". Separators
        // vanish without a substitute, so "a/b" becomes "ab". Bytes from 0x80 up pass, which keeps
        // UTF-8 names whole.
        if (separator || control || (byte == u8'.' && stem.IsEmpty()))
            continue;
        stem.Append(core::StringView(&byte, 1));
    }
    if (stem.IsEmpty())
        return core::String(u8"project");
    return stem;
}

core::String UserSettingsFileName(core::StringView projectName)
{
    core::String name = GameFileStem(projectName);
    name.Append(core::StringView(u8".user.settings.xml"));
    return name;
}

core::String SaveFilePath(core::StringView projectName)
{
    core::String name = GameFileStem(projectName);
    name.Append(core::StringView(u8".save.xml"));
    return JoinPath(UserEngineFolder().View(), name.View());
}

} // namespace engine::player
