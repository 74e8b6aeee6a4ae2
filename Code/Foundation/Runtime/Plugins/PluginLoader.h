#pragma once
// Loads plugin parts one at a time and makes each load reversible: what a
// part registers while its load function runs is recorded and undone when the
// part unloads or is refused.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Threading/DynamicLibrary.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"

namespace foundation::core
{
struct TypeInfo;
}

namespace foundation::runtime
{

using core::u64;

// Records the contributions a plugin part makes while it loads, so that the
// loader can undo them. Marks are tokens the recorder chooses; the loader only
// keeps them and hands them back.
class IRegistrationRecorder
{
public:
    virtual ~IRegistrationRecorder() = default;

    // From now on, one mark per accepted contribution goes into `marks`.
    virtual void Arm(core::Array<u64>& marks) = 0;
    virtual void Disarm() = 0;
    // Undoes the contribution that produced `mark`.
    virtual void Reverse(u64 mark) = 0;
};

// Main thread only. The global registries have one observer each, so while a
// part loads every registration in the process is counted as that part's:
// no two parts may load at once.
class PluginLoader
{
public:
    struct Entry
    {
        PluginPart const* part = nullptr;
        // The host owns it.
        PluginContext* context = nullptr;
        // Empty for a part linked into the executable; closed with the entry.
        core::DynamicLibrary library;
        // Ids newly registered while the part loaded, in order.
        core::Array<u64> typeIds;
        core::Array<u64> serializableIds;
        // One array per recorder, by recorder index.
        core::Array<core::Array<u64>> marks;
    };

    struct Collision
    {
        core::TypeInfo const* existing = nullptr;
        core::TypeInfo const* incoming = nullptr;
        // 0 the type registry, 1 the serializable registry.
        u8 registry = 0;
    };

    using LoadResult = core::Result<PluginPart const*, String>;

    explicit PluginLoader(core::IAllocator& allocator = core::DefaultAllocator());
    // Unloads every remaining part, last first, closing the libraries.
    ~PluginLoader();
    PluginLoader(PluginLoader const&) = delete;
    PluginLoader& operator=(PluginLoader const&) = delete;

    // Before any part loads; recorders must outlive every loaded part. Null
    // is ignored.
    void AddRecorder(IRegistrationRecorder* recorder);

    // The error ends the host's sentence "plugin '{}': its {} part {}".
    LoadResult LoadPart(StringView libraryPath, StringView symbol, PluginContext& context);
    // A part compiled into the executable; its onLoad must not be null.
    LoadResult AddPart(PluginPart const& part, PluginContext& context);

    usize Count() const { return m_entries.Size(); }
    // The plugin whose part first registered the type; empty when none did.
    // Serializable ids are not searched.
    StringView OwnerOf(u64 typeId) const;
    // Appends, without clearing `out`.
    void TypesOf(StringView pluginId, core::Array<u64>& out) const;

    // Unloads the entries at `index` and above, last first. Without
    // closeLibraries a library stays mapped for the rest of the process.
    void UnloadFrom(usize index, bool closeLibraries);
    void UnloadAll(bool closeLibraries) { UnloadFrom(0, closeLibraries); }

    // While held, the libraries of unloaded and refused parts stay open until
    // CloseHeldLibraries: objects that a plugin's code made (a settings
    // object in its context) must be destroyed while that code is mapped.
    void HoldLibraries(bool hold) { m_holdLibraries = hold; }
    // Last first.
    void CloseHeldLibraries();

private:
    Entry NewEntry(PluginContext& context) const;
    LoadResult Admit(Entry& entry);
    void RecordedLoad(Entry& entry, core::Array<Collision>& collisions);
    void Reverse(Entry& entry);
    String Describe(Collision const& collision, Entry const& loading) const;
    void Retire(core::DynamicLibrary& library);

    core::IAllocator& m_allocator;
    core::Array<Entry> m_entries;
    core::Array<IRegistrationRecorder*> m_recorders;
    core::Array<core::DynamicLibrary> m_heldLibraries;
    bool m_holdLibraries = false;
};

} // namespace foundation::runtime
