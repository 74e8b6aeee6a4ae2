/*
 * Locates the data folder in two separate ways: by reading a command line option, or by probing
 * directories upward. The upward search builds a candidate at each level and asks the marker test
 * about it, so a folder with the right name but no marker is passed over. Neither way calls the
 * other, and both answer with an empty string when they find nothing.
 */
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Vfs/DataRoot.h"

#include <cstring>

namespace foundation::vfs
{

using core::String;
using core::StringView;
using core::usize;

namespace
{

bool EndsWithSeparator(StringView text)
{
    // Without this, Size() - 1 would wrap around for an empty text.
    if (text.IsEmpty())
        return false;
    char8_t const last = text[text.Size() - 1];
    return last == u8'/' || last == u8'\\';
}

constexpr char kOption[] = "--data-root";
constexpr usize kOptionLength = sizeof(kOption) - 1;

} // namespace

String DataRootFromArguments(int argc, char** argv, core::IAllocator& allocator)
{
    for (int i = 1; i < argc; ++i)
    {
        char const* argument = argv[i];
        if (argument == nullptr)
            continue;
        usize const length = std::strlen(argument);
        if (length == kOptionLength && std::memcmp(argument, kOption, kOptionLength) == 0)
        {
            // The next argument is taken whatever it looks like, so "--data-root --x" yields
            // "--x".
            if (i + 1 >= argc || argv[i + 1] == nullptr)
                return String(allocator);
            return String(reinterpret_cast<char8_t const*>(argv[i + 1]), allocator);
        }
        // The option has 11 characters, so the length must be at least 13: "--data-root=a" yields
        // "a", while "--data-root=" is skipped and the scan goes on.
        if (length > kOptionLength + 1 && std::memcmp(argument, kOption, kOptionLength) == 0 &&
            argument[kOptionLength] == '=')
        {
            return String(reinterpret_cast<char8_t const*>(argument + kOptionLength + 1), allocator);
        }
    }
    return String(allocator);
}

bool IsDataRoot(StringView dir)
{
    String candidate(dir);
    // An empty directory gets no separator, which would turn the relative marker name into a path
    // at the file system's root.
    if (!dir.IsEmpty() && !EndsWithSeparator(dir))
        candidate.PushBack(u8'/');
    candidate.Append(StringView(kDataRootMarker));
    core::detail::NullTerminated const path(candidate.View());
    return core::sys::FileExists(path.CStr());
}

String FindDataRootFrom(StringView dir, core::IAllocator& allocator)
{
    StringView current = dir;
    while (!current.IsEmpty())
    {
        String candidate(current, allocator);
        if (!EndsWithSeparator(current))
            candidate.PushBack(u8'/');
        candidate.Append(StringView(u8"Data"));
        if (IsDataRoot(candidate.View()))
            return candidate;
        current = core::detail::ParentDirectoryOf(current);
    }
    return String(allocator);
}

String FindDataRoot(core::IAllocator& allocator)
{
    String const executableDirectory = core::GetExecutableDirectory();
    String found = FindDataRootFrom(executableDirectory.View(), allocator);
    if (!found.IsEmpty())
        return found;

    char buffer[4096];
    usize const length = core::sys::GetCurrentDirectory(buffer, sizeof(buffer));
    // A length of 0 or one that does not fit gives an empty view, for which the search returns at
    // once. The view points into buffer.
    StringView const workingDirectory = length > 0 && length < sizeof(buffer)
                                            ? StringView(reinterpret_cast<char8_t const*>(buffer), length)
                                            : StringView();
    found = FindDataRootFrom(workingDirectory, allocator);
    if (!found.IsEmpty())
        return found;

    core::Logf(core::LogLevel::Error, u8"VFS",
               u8"no data root found (searched up from exe dir '{}' and cwd '{}' for a Data/.dataroot marker) - put "
               u8"Data/ beside the executable or pass --data-root <dir>",
               executableDirectory.View(), workingDirectory);
    return String(allocator);
}

} // namespace foundation::vfs
