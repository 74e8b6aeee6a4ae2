/*
 * Turns a project's plugin settings into loaded plugins. The text list of built libraries is
 * parsed into records, and AddProjectPackages matches these by id to the enabled entries and hands
 * each manifest with its libraries to the host. LoadProjectPlugins then adds the linked plugins,
 * loads the list and logs the outcome. Packages have to be added before that load to take part in
 * it. Bad lines, manifests and plugins are skipped or reported without stopping the rest.
 */
#include "Engine/Project/ProjectPlugins.h"
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Logging/Logger.h"

#include <cstddef>

namespace engine::project
{

namespace core = foundation::core;
namespace runtime = foundation::runtime;

namespace
{

bool IsSeparator(char8_t unit)
{
    return unit == u8'/' || unit == u8'\\';
}

// Returns text.Size() when the unit is absent, which callers use both as the not-found mark and as
// the end of the last piece.
usize Find(StringView text, char8_t unit, usize from)
{
    for (usize index = from; index < text.Size(); ++index)
        if (text[index] == unit)
            return index;
    return text.Size();
}

// A line of the list, or nothing.
bool ParseLine(StringView line, BuiltPluginPart& part, core::IAllocator& allocator)
{
    usize const first = Find(line, u8'|', 0);
    // Covers a line with no '|' as well as one whose only '|' is its last character.
    if (first + 1 >= line.Size())
        return false;
    usize const second = Find(line, u8'|', first + 1);
    if (second == line.Size())
        return false;
    runtime::PluginPartKind kind;
    if (!runtime::ParsePluginPartKind(line.SubStr(first + 1, second - first - 1), kind))
        return false;
    // The part is written only after every check has passed. For "id|kind|x", first is 2 and
    // second is 7, so the kind is 4 units from 3 and the library 1 unit from 8.
    part.id = String(line.SubStr(0, first), allocator);
    part.kind = kind;
    part.library = String(line.SubStr(second + 1, line.Size() - second - 1), allocator);
    return true;
}

// The path a library text stands for when nothing resolves it: absolute
// texts as written, every other one below the project folder.
String LibraryPath(StringView projectFolder, StringView library, core::IAllocator& allocator)
{
    if (!library.IsEmpty() && IsSeparator(library[0]))
        return String(library, allocator);
    // An empty project folder becomes ".", so the library text is still joined to a folder and not
    // passed on bare.
    return runtime::JoinPluginPath(projectFolder.IsEmpty() ? StringView(u8".", 1) : projectFolder, library, allocator);
}

} // namespace

core::Array<BuiltPluginPart> ParseBuiltPluginParts(StringView text, core::IAllocator& allocator)
{
    core::Array<BuiltPluginPart> parts(allocator);
    usize start = 0;
    // The <= lets the last line through without a newline. For "a\n" the second pass starts at 2,
    // equal to the size, and sees an empty line that ParseLine rejects; start then becomes 3 and
    // the loop ends.
    while (start <= text.Size())
    {
        usize const end = Find(text, u8'\n', start);
        BuiltPluginPart part;
        // Trimming also removes the '\r' of Windows line endings, which would otherwise end up in
        // the library text.
        if (ParseLine(core::Trim(text.SubStr(start, end - start)), part, allocator))
            parts.PushBack(static_cast<BuiltPluginPart&&>(part));
        start = end + 1;
    }
    return parts;
}

core::Array<BuiltPluginPart> ReadBuiltPluginParts(StringView projectFolder, core::IAllocator& allocator)
{
    String const folder = runtime::JoinPluginPath(projectFolder, StringView(u8".cache/plugins-dev", 18), allocator);
    String const path = runtime::JoinPluginPath(folder, StringView(u8"plugin-libraries.txt", 20), allocator);
    core::Result<core::Array<std::byte>, ErrorCode> bytes = core::ReadFile(path, allocator);
    if (!bytes.HasValue())
        return core::Array<BuiltPluginPart>(allocator);
    core::Array<std::byte> const& content = bytes.Value();
    // The view borrows the file's bytes, which die with this function; the records stay valid
    // because ParseLine copies their texts into strings of their own.
    return ParseBuiltPluginParts(StringView(reinterpret_cast<char8_t const*>(content.Data()), content.Size()),
                                 allocator);
}

void AddProjectPackages(runtime::PluginHost& host, StringView projectFolder, ProjectSettings const& settings,
                        core::IAllocator& allocator, LibraryResolver const& resolveLibrary)
{
    core::Array<BuiltPluginPart> const built = ReadBuiltPluginParts(projectFolder, allocator);
    for (runtime::EnabledPlugin const& entry : settings.plugins)
    {
        // Also guards the entry.path[0] access below.
        if (entry.path.IsEmpty())
            continue;
        String const folder = projectFolder.IsEmpty() || IsSeparator(entry.path[0])
                                  ? String(entry.path.View(), allocator)
                                  : runtime::JoinPluginPath(projectFolder, entry.path, allocator);
        core::UniquePtr<runtime::PluginManifest> manifest =
            core::MakeUnique<runtime::PluginManifest>(allocator, allocator);
        // A failed allocation, an unreadable manifest and a manifest of another id all end in the
        // same warning, and the loop goes on with the next entry.
        if (!manifest || runtime::LoadPluginManifest(folder, *manifest, allocator) != ErrorCode::Ok ||
            manifest->id != entry.id)
        {
            core::Logf(core::LogLevel::Warning, u8"Plugins", u8"plugin '{}': '{}' holds no Plugin.xml of that id",
                       entry.id, entry.path);
            continue;
        }
        core::Array<runtime::PluginLibrary> libraries(allocator);
        for (BuiltPluginPart const& part : built)
        {
            if (part.id != entry.id || !runtime::RoleLoadsPart(host.Role(), part.kind))
                continue;
            // A resolver is asked even for an empty library text and may answer with an empty path
            // to leave the library out. Without one, an empty text gives an empty path and is
            // dropped likewise.
            String path = resolveLibrary
                              ? resolveLibrary(part.library)
                              : (part.library.IsEmpty() ? String(allocator)
                                                        : LibraryPath(projectFolder, part.library, allocator));
            if (!path.IsEmpty())
                libraries.PushBack(runtime::PluginLibrary{part.kind, static_cast<String&&>(path)});
        }
        // Ownership of the manifest moves to the host. A plugin with no matching library is still
        // added, with an empty span; the span points into an array that lasts only for this
        // iteration.
        host.AddShared(static_cast<core::UniquePtr<runtime::PluginManifest>&&>(manifest),
                       core::Span<runtime::PluginLibrary const>(libraries.Data(), libraries.Size()));
    }
}

runtime::PluginLoadReport LoadProjectPlugins(runtime::PluginHost& host, core::Span<runtime::LinkedPlugin const> linked,
                                             ProjectSettings const& settings)
{
    // A failure here is logged but does not stop the load, so the project's other plugins still
    // get their chance.
    if (host.AddLinked(linked) != ErrorCode::Ok)
        core::Logf(core::LogLevel::Error, u8"Plugins",
                   u8"a plugin linked into this build has a manifest that does not read");
    runtime::PluginLoadReport report =
        host.Load(core::Span<runtime::EnabledPlugin const>(settings.plugins.Data(), settings.plugins.Size()));
    for (String const& id : report.loaded)
        core::Logf(core::LogLevel::Info, u8"Plugins", u8"plugin '{}' loaded ({})", id,
                   runtime::HostRoleText(host.Role()));
    // The settings are const here, so a refused plugin keeps its entry, as the message says.
    for (runtime::PluginRefusal const& refusal : report.refused)
        core::Logf(core::LogLevel::Warning, u8"Plugins", u8"{}; its entry and settings are kept", refusal.reason);
    return report;
}

} // namespace engine::project
