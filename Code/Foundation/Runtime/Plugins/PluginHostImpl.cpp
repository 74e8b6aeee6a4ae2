/*
 * Turns a project's plugin list into loaded plugin parts. AddLinked and AddShared fill the
 * candidate list; Load then runs Select, DropUnmetDependencies and LoadOrder over a temporary
 * selection, and LoadParts brings up the remaining plugins one after another, each with its own
 * context. The selection points into the candidate list and the caller's span, so neither may
 * change during a Load. Teardown keeps one order: parts unload, contexts are destroyed, held
 * libraries close.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginVersions.h"

#include <cstring>
#include <utility>

namespace foundation::runtime
{

namespace
{

template <typename... Args>
String Sentence(core::IAllocator& allocator, char8_t const* format, Args const&... args)
{
    String text(allocator);
    core::FormatToV(text, format, args...);
    return text;
}

bool ContainsText(core::Array<String> const& texts, StringView text)
{
    for (String const& held : texts)
        if (held == text)
            return true;
    return false;
}

// The first part of that kind that one of the entry functions gives.
PluginPart const* LinkedPartOf(core::Array<PluginPartEntry> const& entries, PluginPartKind kind)
{
    for (PluginPartEntry entry : entries)
    {
        // Null elements are allowed in a linked plugin's parts, so they are passed over before the
        // call. The entry functions run again on each lookup.
        if (entry == nullptr)
            continue;
        PluginPart const* part = entry();
        if (part != nullptr && part->kind == kind)
            return part;
    }
    return nullptr;
}

// When a plugin has several libraries of one kind, the first one wins.
PluginLibrary const* LibraryOf(core::Array<PluginLibrary> const& libraries, PluginPartKind kind)
{
    for (PluginLibrary const& library : libraries)
        if (library.kind == kind)
            return &library;
    return nullptr;
}

// "PluginPart_<id>_<kind>".
String EntrySymbol(StringView id, PluginPartKind kind, core::IAllocator& allocator)
{
    // 11 is the length of the prefix without its NUL. An id "audio" gives "PluginPart_audio_"
    // followed by the text of the kind, and the library has to export its entry under exactly that
    // name.
    String symbol(StringView(u8"PluginPart_", 11), allocator);
    symbol.Append(id);
    symbol.PushBack(u8'_');
    symbol.Append(PluginPartKindText(kind));
    return symbol;
}

bool IdMatches(char const* pluginId, StringView id)
{
    // strlen must not see null, so a part without an id is settled here: it matches only an empty
    // id.
    if (pluginId == nullptr)
        return id.IsEmpty();
    return StringView(reinterpret_cast<char8_t const*>(pluginId), std::strlen(pluginId)) == id;
}

} // namespace

// One plugin chosen by the selection, with its entry of the project's list.
struct PluginHost::Selected
{
    // Points into m_candidates, so it is good only until a candidate is added or replaced.
    Candidate const* candidate = nullptr;
    EnabledPlugin const* entry = nullptr;

    // The dereference relies on AddLinked and AddShared, which let no candidate through without a
    // manifest.
    PluginManifest const& Manifest() const { return *candidate->manifest; }
};

PluginRefusal const* PluginLoadReport::FindRefusal(StringView id) const
{
    for (PluginRefusal const& refusal : refused)
        if (refusal.id == id)
            return &refusal;
    return nullptr;
}

PluginHost::PluginHost(core::IAllocator& allocator, SubsystemManager& subsystems, HostRole role,
                       StringView engineVersion, StringView platform)
    : m_allocator(allocator), m_subsystems(subsystems), m_role(role), m_engineVersion(engineVersion, allocator),
      m_platform(platform, allocator), m_loader(allocator), m_services(allocator), m_candidates(allocator),
      m_contexts(allocator), m_loaded(allocator)
{
    // A plugin's context is destroyed before its libraries close.
    m_loader.HoldLibraries(true);
}

PluginHost::~PluginHost()
{
    // The loader's entries point at the contexts, and m_contexts, declared after m_loader, would
    // be destroyed before it. Unloading here lets the parts unload while their contexts still
    // exist.
    Unload(true);
}

bool PluginHost::ProvideService(u64 typeId, void* service)
{
    // Each context was made with a span over m_services, so the list stays fixed for as long as
    // one context exists. After Unload has cleared the contexts, services can be offered again.
    if (!m_contexts.IsEmpty())
        return false;
    for (PluginService& offered : m_services)
    {
        if (offered.typeId == typeId)
        {
            offered.service = service;
            return true;
        }
    }
    m_services.PushBack(PluginService{typeId, service});
    return true;
}

ErrorCode PluginHost::AddLinked(core::Span<LinkedPlugin const> plugins)
{
    // Candidates gather here first and reach m_candidates only after the last manifest has been
    // read, so an early return leaves the host as it was.
    core::Array<Candidate> made(m_allocator);
    for (LinkedPlugin const& plugin : plugins)
    {
        Candidate candidate;
        candidate.manifest = core::MakeUnique<PluginManifest>(m_allocator, m_allocator);
        if (!candidate.manifest)
            return ErrorCode::Internal;
        core::MemoryStream text(m_allocator);
        if (plugin.manifest != nullptr)
            text.Write(plugin.manifest, std::strlen(plugin.manifest));
        // Writing left the stream position at the end; without the seek the reader would start
        // behind the text.
        text.Seek(0, core::sys::SeekOrigin::Begin);
        if (ReadPluginManifest(text, *candidate.manifest) != ErrorCode::Ok)
            return ErrorCode::Internal;
        candidate.linkedParts = core::Array<PluginPartEntry>(m_allocator);
        for (PluginPartEntry entry : plugin.parts)
            candidate.linkedParts.PushBack(entry);
        made.PushBack(std::move(candidate));
    }
    for (Candidate& candidate : made)
        Remember(std::move(candidate));
    return ErrorCode::Ok;
}

void PluginHost::AddShared(core::UniquePtr<PluginManifest> manifest, core::Span<PluginLibrary const> libraries)
{
    if (!manifest)
        return;
    Candidate candidate;
    candidate.manifest = std::move(manifest);
    candidate.libraries = core::Array<PluginLibrary>(m_allocator);
    // The paths are copied into strings of the host's allocator, so the caller's span need not
    // outlive this call.
    for (PluginLibrary const& library : libraries)
        candidate.libraries.PushBack(PluginLibrary{library.kind, String(library.path.View(), m_allocator)});
    Remember(std::move(candidate));
}

// Keeps one candidate per id. A linked plugin replaces one that has no linked parts; in the other
// cases the first one stays, so a disk plugin added after a linked one is dropped, and so is a
// second disk plugin of the same id. Replacing happens in place and keeps the position in the
// list.
void PluginHost::Remember(Candidate&& candidate)
{
    for (Candidate& known : m_candidates)
    {
        if (known.manifest->id != candidate.manifest->id)
            continue;
        // Code linked into the executable wins over a library on disk.
        if (known.linkedParts.IsEmpty() && !candidate.linkedParts.IsEmpty())
            known = std::move(candidate);
        return;
    }
    m_candidates.PushBack(std::move(candidate));
}

// The result points into m_candidates, so do not keep it across AddLinked or AddShared.
PluginHost::Candidate const* PluginHost::Find(StringView id) const
{
    for (Candidate const& candidate : m_candidates)
        if (candidate.manifest->id == id)
            return &candidate;
    return nullptr;
}

PluginManifest const* PluginHost::Manifest(StringView id) const
{
    Candidate const* candidate = Find(id);
    return candidate != nullptr ? candidate->manifest.Get() : nullptr;
}

bool PluginHost::IsLoaded(StringView id) const
{
    return ContainsText(m_loaded, id);
}

PluginContext* PluginHost::FindContext(StringView id) const
{
    for (core::UniquePtr<PluginContext> const& context : m_contexts)
        if (context->PluginId() == id)
            return context.Get();
    return nullptr;
}

core::ISerializable* PluginHost::Settings(StringView id) const
{
    // Null has two causes: the plugin has no context, or its context holds no settings object.
    PluginContext const* context = FindContext(id);
    return context != nullptr ? context->SettingsObject() : nullptr;
}

bool PluginHost::SettingsRead(StringView id) const
{
    PluginContext const* context = FindContext(id);
    return context == nullptr || context->SettingsRead();
}

void PluginHost::Refuse(PluginLoadReport& report, StringView id, String&& reason) const
{
    // The first reason given for an id stays, which keeps the report at one refusal per id.
    if (report.FindRefusal(id) != nullptr)
        return;
    PluginRefusal& refusal = report.refused.EmplaceBack();
    refusal.id = String(id, m_allocator);
    refusal.reason = std::move(reason);
}

// True means a part is missing and `sentence` says which; otherwise `sentence` is untouched. Only
// parts that the manifest names and this host's role loads count, so a plugin can pass under one
// role and fail under another.
bool PluginHost::MissingPart(Candidate const& candidate, String& sentence) const
{
    PluginManifest const& manifest = *candidate.manifest;
    bool const linked = !candidate.linkedParts.IsEmpty();
    for (PluginPartKind kind : kPluginPartKinds)
    {
        if (!RoleLoadsPart(m_role, kind) || !manifest.HasPart(kind))
            continue;
        if (LinkedPartOf(candidate.linkedParts, kind) != nullptr || LibraryOf(candidate.libraries, kind) != nullptr)
            continue;
        sentence = linked ? Sentence(m_allocator, u8"plugin '{}': its {} part is not in this build", manifest.id,
                                     PluginPartKindText(kind))
                          : Sentence(m_allocator,
                                     u8"plugin '{}': its {} part is not built (no library of it; build the "
                                     u8"project's plugins)",
                                     manifest.id, PluginPartKindText(kind));
        return true;
    }
    return false;
}

// Call this after the plugin's parts have unloaded. The context goes first and the held libraries
// close last, because the settings object in the context may need code from such a library for its
// destruction.
void PluginHost::DestroyContext(PluginContext* context)
{
    for (usize index = m_contexts.Size(); index-- > 0;)
    {
        if (m_contexts[index].Get() == context)
        {
            m_contexts.RemoveAt(index);
            break;
        }
    }
    m_loader.CloseHeldLibraries();
}

bool PluginHost::LoadParts(Candidate const& candidate, EnabledPlugin const& entry, String& sentence)
{
    PluginManifest const& manifest = *candidate.manifest;
    core::UniquePtr<PluginContext> made = core::MakeUnique<PluginContext>(
        m_allocator, m_role, m_subsystems, manifest.id,
        core::Span<PluginService const>(m_services.Data(), m_services.Size()),
        core::Span<u8 const>(entry.settings.Data(), entry.settings.Size()), m_allocator);
    // The raw pointer stays good after the move, since moving a unique pointer does not move the
    // context it owns.
    PluginContext* const context = made.Get();
    m_contexts.PushBack(std::move(made));
    // Parts that this plugin adds sit at this index and above in the loader. With 3 parts loaded
    // before, start is 3, and undoing a failure unloads entry 3 and up without touching other
    // plugins.
    usize const start = m_loader.Count();

    bool const linked = !candidate.linkedParts.IsEmpty();
    // Checks the linked parts together before the first onLoad runs, so a wrong entry is refused
    // with nothing to unload. It also keeps AddPart's rule that onLoad must not be null.
    if (linked)
    {
        for (PluginPartKind kind : kPluginPartKinds)
        {
            if (!RoleLoadsPart(m_role, kind) || !manifest.HasPart(kind))
                continue;
            PluginPart const* part = LinkedPartOf(candidate.linkedParts, kind);
            if (part == nullptr || !IdMatches(part->pluginId, manifest.id) || part->onLoad == nullptr)
            {
                DestroyContext(context);
                sentence = Sentence(m_allocator, u8"plugin '{}': its {} part's entry is not this plugin's", manifest.id,
                                    PluginPartKindText(kind));
                return false;
            }
        }
    }

    for (PluginPartKind kind : kPluginPartKinds)
    {
        if (!RoleLoadsPart(m_role, kind) || !manifest.HasPart(kind))
            continue;
        PluginPart const* linkedPart = LinkedPartOf(candidate.linkedParts, kind);
        PluginLibrary const* library = LibraryOf(candidate.libraries, kind);
        // Selection made sure that every part the role loads is there.
        if (linkedPart == nullptr && library == nullptr)
            continue;
        PluginLoader::LoadResult const result =
            linkedPart != nullptr
                ? m_loader.AddPart(*linkedPart, *context)
                : m_loader.LoadPart(library->path, EntrySymbol(manifest.id, kind, m_allocator), *context);
        if (!result.HasValue())
        {
            // The parts of this plugin loaded so far unload, last first, and
            // its context goes before their libraries close.
            m_loader.UnloadFrom(start, true);
            String const reason = result.Error();
            DestroyContext(context);
            sentence =
                Sentence(m_allocator, u8"plugin '{}': its {} part {}", manifest.id, PluginPartKindText(kind), reason);
            return false;
        }
    }
    return true;
}

void PluginHost::Select(core::Span<EnabledPlugin const> enabled, PluginLoadReport& report,
                        core::Array<Selected>& selection) const
{
    // Holds views of the ids in `enabled`, which outlives this call. The first entry of an id
    // decides, even when it was skipped or refused; later ones are ignored without a report.
    core::Array<StringView> seen(m_allocator);
    for (EnabledPlugin const& entry : enabled)
    {
        bool repeated = false;
        for (StringView id : seen)
            repeated = repeated || id == entry.id;
        if (repeated)
            continue;
        seen.PushBack(entry.id);

        Candidate const* candidate = Find(entry.id);
        if (candidate == nullptr)
        {
            Refuse(report, entry.id, Sentence(m_allocator, u8"plugin '{}' is not in this build", entry.id));
            continue;
        }
        PluginManifest const& manifest = *candidate->manifest;
        bool const supported = manifest.FindPlatform(m_platform) != nullptr;
        // A platform list in the entry is an explicit wish, so naming a platform the plugin lacks
        // is a refusal. With an empty list the manifest decides, and an unsupported platform is a
        // mere skip.
        if (!entry.platforms.IsEmpty())
        {
            if (!ContainsText(entry.platforms, m_platform))
            {
                report.skipped.PushBack(String(entry.id.View(), m_allocator));
                continue;
            }
            if (!supported)
            {
                Refuse(report, entry.id,
                       Sentence(m_allocator, u8"plugin '{}' is enabled on {}, which it does not support", entry.id,
                                m_platform));
                continue;
            }
        }
        else if (!supported)
        {
            report.skipped.PushBack(String(entry.id.View(), m_allocator));
            continue;
        }

        String sentence(m_allocator);
        // Both checks write to the same sentence. The || stops at the first failure, so
        // MissingPart looks only at manifests that passed and cannot overwrite the earlier reason.
        if (!CheckPluginManifest(manifest, m_engineVersion, sentence) || MissingPart(*candidate, sentence))
        {
            Refuse(report, entry.id, std::move(sentence));
            continue;
        }
        // The last feature of this manifest that a selected plugin provides.
        StringView feature;
        StringView provider;
        for (String const& provided : manifest.provides)
        {
            // Compares with the plugins selected so far, so when two provide the same feature, the
            // one earlier in the project's list is kept.
            for (Selected const& selected : selection)
            {
                if (ContainsText(selected.Manifest().provides, provided))
                {
                    feature = provided;
                    provider = selected.Manifest().id;
                    break;
                }
            }
        }
        if (!provider.IsEmpty())
        {
            Refuse(report, entry.id,
                   Sentence(m_allocator, u8"plugin '{}' provides '{}', which '{}' already provides", entry.id, feature,
                            provider));
            continue;
        }
        selection.PushBack(Selected{candidate, &entry});
    }
}

void PluginHost::DropUnmetDependencies(core::Array<Selected>& selection, PluginLoadReport& report) const
{
    // A pass ends at its first refusal; plugins that needed the one refused
    // are refused in a later pass.
    bool refusedInPass = true;
    // Each pass that refuses removes one plugin, so the loop must end. Say A needs B, B needs C,
    // and C is not enabled: pass one accepts A, because B is still selected, and refuses B; pass
    // two refuses A because B was refused.
    while (refusedInPass && !selection.IsEmpty())
    {
        refusedInPass = false;
        for (usize index = 0; index < selection.Size() && !refusedInPass; ++index)
        {
            PluginManifest const& manifest = selection[index].Manifest();
            for (PluginDependency const& dependency : manifest.dependsOn)
            {
                Selected const* needed = nullptr;
                for (Selected const& other : selection)
                    if (other.Manifest().id == dependency.id)
                        needed = &other;
                // Stays empty while the dependency is met; the test further down relies on that.
                String sentence(m_allocator);
                if (needed != nullptr)
                {
                    detail::PluginVersion actual;
                    detail::PluginVersion required;
                    bool const parsed = detail::ParsePluginVersion(needed->Manifest().version, actual) &&
                                        detail::ParsePluginVersion(dependency.version, required);
                    if (!parsed || !detail::AtLeast(actual, required))
                        sentence = Sentence(m_allocator, u8"plugin '{}' needs '{}' {} or later; it is {}", manifest.id,
                                            dependency.id, dependency.version, needed->Manifest().version);
                }
                else if (report.FindRefusal(dependency.id) != nullptr)
                {
                    sentence = Sentence(m_allocator, u8"plugin '{}' needs '{}', which was refused", manifest.id,
                                        dependency.id);
                }
                else
                {
                    // Also the answer for a dependency that was skipped on this platform, since
                    // skipping leaves no refusal.
                    sentence = Sentence(m_allocator, u8"plugin '{}' needs '{}', which is not enabled", manifest.id,
                                        dependency.id);
                }
                if (sentence.IsEmpty())
                    continue;
                Refuse(report, manifest.id, std::move(sentence));
                selection.RemoveAt(index);
                refusedInPass = true;
                // `needed` and `index` no longer fit the selection after the removal, so the walk
                // stops here and a new pass starts from the front.
                break;
            }
        }
    }
}

// Fills `order` with each index of the selection once, plugins on a cycle included; Load sorts
// those out through `inCycle`. `order` is appended to and has to arrive empty.
void PluginHost::LoadOrder(core::Array<Selected> const& selection, core::Array<usize>& order,
                           core::Array<bool>& inCycle) const
{
    // A depth-first walk puts every plugin after the plugins it needs; ties
    // keep the list's order, then the order of the dependencies.
    usize const count = selection.Size();
    core::Array<bool> placed(m_allocator);
    core::Array<usize> path(m_allocator);
    placed.Resize(count, false);
    inCycle.Resize(count, false);
    auto indexOf = [&](StringView id) -> usize
    {
        for (usize index = 0; index < count; ++index)
            if (selection[index].Manifest().id == id)
                return index;
        // `count` is no valid index and means that the id is not selected.
        return count;
    };
    // A lambda cannot name itself, so it receives itself as `self` to recurse.
    auto visit = [&](auto& self, usize index) -> void
    {
        if (placed[index])
            return;
        // Meeting an index that is still on the path closes a cycle, which runs from that step to
        // the path's end. With 0 needing 1, 1 needing 2 and 2 needing 1, the path is 0, 1, 2 when
        // 1 comes up again: 1 and 2 are marked, 0 is not. Load refuses 0 later because its
        // dependency did not load.
        for (usize step = 0; step < path.Size(); ++step)
        {
            if (path[step] != index)
                continue;
            for (usize onPath = step; onPath < path.Size(); ++onPath)
                inCycle[path[onPath]] = true;
            return;
        }
        path.PushBack(index);
        for (PluginDependency const& dependency : selection[index].Manifest().dependsOn)
        {
            usize const needed = indexOf(dependency.id);
            if (needed < count)
                self(self, needed);
        }
        path.PopBack();
        // Placed only after its dependencies: if 0 needs 1, the order becomes 1, 0.
        placed[index] = true;
        order.PushBack(index);
    };
    for (usize index = 0; index < count; ++index)
        visit(visit, index);
}

PluginLoadReport PluginHost::Load(core::Span<EnabledPlugin const> enabled)
{
    PluginLoadReport report;
    core::Array<Selected> selection(m_allocator);
    Select(enabled, report, selection);
    DropUnmetDependencies(selection, report);
    core::Array<usize> order(m_allocator);
    core::Array<bool> inCycle(m_allocator);
    LoadOrder(selection, order, inCycle);

    for (usize index : order)
    {
        Selected const& selected = selection[index];
        PluginManifest const& manifest = selected.Manifest();
        if (inCycle[index])
        {
            Refuse(report, manifest.id, Sentence(m_allocator, u8"plugin '{}' is in a dependency cycle", manifest.id));
            continue;
        }
        String sentence(m_allocator);
        for (PluginDependency const& dependency : manifest.dependsOn)
        {
            // Dependencies come earlier in the order, so their outcome is known by now. This
            // catches those whose parts failed to load or that sit on a cycle, which the earlier
            // phases could not drop.
            if (!IsLoaded(dependency.id))
            {
                sentence =
                    Sentence(m_allocator, u8"plugin '{}' needs '{}', which did not load", manifest.id, dependency.id);
                break;
            }
        }
        // LoadParts runs only when no dependency is missing. Either failure leaves its reason in
        // `sentence` for the Refuse below.
        if (sentence.IsEmpty() && LoadParts(*selected.candidate, *selected.entry, sentence))
        {
            m_loaded.PushBack(String(manifest.id.View(), m_allocator));
            report.loaded.PushBack(String(manifest.id.View(), m_allocator));
            continue;
        }
        Refuse(report, manifest.id, std::move(sentence));
    }

    m_report = report;
    return report;
}

void PluginHost::Unload(bool closeLibraries)
{
    // Every part's onUnload runs before any context goes, and the contexts go
    // before the libraries close: a settings object may be of a plugin's type.
    m_loader.UnloadAll(closeLibraries);
    m_contexts.Clear();
    // Closes what UnloadAll handed over to be held, now that no context can still need the code.
    m_loader.CloseHeldLibraries();
    m_loaded.Clear();
    m_report = PluginLoadReport();
}

} // namespace foundation::runtime
