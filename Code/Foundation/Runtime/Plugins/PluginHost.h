#pragma once
// Decides which plugins a program loads and loads them: it learns the
// candidates (plugins linked into the executable, plugins on disk with their
// built libraries), offers the program's services, and for a project's plugin
// list selects, checks, orders by dependency and loads them part by part.
// Every plugin it does not load is refused with one sentence, or skipped
// because the project does not enable it on this platform. Nothing here logs.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Runtime/Plugins/EnabledPlugin.h"
#include "Foundation/Runtime/Plugins/PluginLoader.h"
#include "Foundation/Runtime/Plugins/PluginManifest.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"

namespace foundation::runtime
{

// Checks a manifest before the host considers it: a well-formed id and
// versions, an engine version this engine serves, known and distinct part
// kinds, dependencies on other plugins with well-formed versions. On the first
// rule that fails, its sentence goes into `error` and the result is false;
// otherwise `error` is left alone.
bool CheckPluginManifest(PluginManifest const& manifest, StringView engineVersion, String& error);

// A plugin compiled into the executable.
struct LinkedPlugin
{
    // The text of its "Plugin.xml", NUL-terminated; null reads as empty.
    char const* manifest = nullptr;
    // An element may be null.
    core::Span<PluginPartEntry const> parts;
};

// A built shared library of one plugin part.
struct PluginLibrary
{
    PluginPartKind kind = PluginPartKind::Engine;
    // Handed to the system loader as it stands.
    String path;
};

struct PluginRefusal
{
    String id;
    String reason;
};

struct PluginLoadReport
{
    core::Array<String> loaded;
    // At most one per id, in the order refused.
    core::Array<PluginRefusal> refused;
    // Enabled in the list, but not for this platform.
    core::Array<String> skipped;

    PluginRefusal const* FindRefusal(StringView id) const;
};

// Main thread only.
class PluginHost
{
public:
    struct Candidate
    {
        core::UniquePtr<PluginManifest> manifest;
        // Not empty for a plugin linked into the executable.
        core::Array<PluginPartEntry> linkedParts;
        // For a plugin on disk.
        core::Array<PluginLibrary> libraries;
    };

    PluginHost(core::IAllocator& allocator, SubsystemManager& subsystems, HostRole role, StringView engineVersion,
               StringView platform);
    // Unloads with the libraries closed.
    ~PluginHost();
    PluginHost(PluginHost const&) = delete;
    PluginHost& operator=(PluginHost const&) = delete;

    // Offers `service` under T's type id; a second offer of the same type
    // replaces the first. Refused (false) while plugins are loaded.
    template <class T>
    bool Provide(T& service)
    {
        return ProvideService(core::TypeOf<T>().id, &service);
    }

    // Internal when one embedded manifest does not read; then none of these
    // plugins is remembered.
    ErrorCode AddLinked(core::Span<LinkedPlugin const> plugins);
    // A null manifest is ignored.
    void AddShared(core::UniquePtr<PluginManifest> manifest, core::Span<PluginLibrary const> libraries);

    PluginLoadReport Load(core::Span<EnabledPlugin const> enabled);
    // Unloads every part, last first, destroys the plugin contexts and forgets
    // what was loaded; candidates and services stay for a later Load.
    void Unload(bool closeLibraries);

    bool Knows(StringView id) const { return Find(id) != nullptr; }
    Candidate const* Find(StringView id) const;
    PluginManifest const* Manifest(StringView id) const;
    bool IsLoaded(StringView id) const;
    core::Span<String const> Loaded() const { return core::Span<String const>(m_loaded.Data(), m_loaded.Size()); }
    PluginLoadReport const& Report() const { return m_report; }
    PluginContext* FindContext(StringView id) const;
    core::ISerializable* Settings(StringView id) const;
    // True for a plugin without a context.
    bool SettingsRead(StringView id) const;
    StringView OwnerOf(u64 typeId) const { return m_loader.OwnerOf(typeId); }
    void TypesOf(StringView id, core::Array<u64>& out) const { m_loader.TypesOf(id, out); }
    HostRole Role() const { return m_role; }
    StringView Platform() const { return m_platform; }
    // For adding recorders before the first Load.
    PluginLoader& Loader() { return m_loader; }

private:
    struct Selected;

    bool ProvideService(u64 typeId, void* service);
    // The phases of Load: selection by platform, checks, parts and provided
    // features; dependencies, until a pass refuses nobody; the load order
    // with the plugins on a dependency cycle marked.
    void Select(core::Span<EnabledPlugin const> enabled, PluginLoadReport& report,
                core::Array<Selected>& selection) const;
    void DropUnmetDependencies(core::Array<Selected>& selection, PluginLoadReport& report) const;
    void LoadOrder(core::Array<Selected> const& selection, core::Array<usize>& order, core::Array<bool>& inCycle) const;
    void Remember(Candidate&& candidate);
    void Refuse(PluginLoadReport& report, StringView id, String&& reason) const;
    bool MissingPart(Candidate const& candidate, String& sentence) const;
    bool LoadParts(Candidate const& candidate, EnabledPlugin const& entry, String& sentence);
    void DestroyContext(PluginContext* context);

    core::IAllocator& m_allocator;
    SubsystemManager& m_subsystems;
    HostRole m_role;
    String m_engineVersion;
    String m_platform;
    PluginLoader m_loader;
    core::Array<PluginService> m_services;
    core::Array<Candidate> m_candidates;
    core::Array<core::UniquePtr<PluginContext>> m_contexts;
    core::Array<String> m_loaded;
    PluginLoadReport m_report;
};

} // namespace foundation::runtime
