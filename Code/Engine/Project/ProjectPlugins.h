#pragma once
// Connects a project to the plugin host: the list of plugin libraries the
// project's plugin build produced, the manifests of the plugins the project
// enables, and the load of the project's plugin list with its log lines.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"

namespace engine::project
{

class ProjectSettings;

using foundation::core::String;
using foundation::core::StringView;

// One line of "plugin-libraries.txt": "<id>|<kind>|<library>".
struct BuiltPluginPart
{
    String id;
    foundation::runtime::PluginPartKind kind = foundation::runtime::PluginPartKind::Engine;
    // As written in the file.
    String library;
};

// The records of a "plugin-libraries.txt" text, in order. Each line is
// trimmed of blanks and control characters 9 to 13 at both ends and split at
// its first two '|' into id, kind and library; a line without both, or whose
// kind is not one of the four texts, is skipped. The library is everything
// after the second '|', empty or not.
foundation::core::Array<BuiltPluginPart> ParseBuiltPluginParts(StringView text,
                                                               foundation::core::IAllocator& allocator);

// "<project>/.cache/plugins-dev/plugin-libraries.txt"; empty when the file
// cannot be read.
foundation::core::Array<BuiltPluginPart> ReadBuiltPluginParts(StringView projectFolder,
                                                              foundation::core::IAllocator& allocator);

using LibraryResolver = foundation::core::Function<String(StringView)>;

// Hands the host every enabled plugin with a folder whose "Plugin.xml" names
// that plugin, with the built libraries of the part kinds the host's role
// loads. `resolveLibrary`, when set, turns a library text into the path to
// load; without it a relative text is taken from the project folder, so that
// the system loader never searches the working directory or its library path.
void AddProjectPackages(foundation::runtime::PluginHost& host, StringView projectFolder,
                        ProjectSettings const& settings, foundation::core::IAllocator& allocator,
                        LibraryResolver const& resolveLibrary);

// Adds the plugins linked into the executable, loads the project's plugin
// list and logs each loaded and each refused plugin on "Plugins".
foundation::runtime::PluginLoadReport
LoadProjectPlugins(foundation::runtime::PluginHost& host,
                   foundation::core::Span<foundation::runtime::LinkedPlugin const> linked,
                   ProjectSettings const& settings);

} // namespace engine::project
