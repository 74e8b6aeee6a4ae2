/*
 * Loads plugin parts, either from a dynamic library or handed over directly, and takes back what
 * they registered. LoadPart and AddPart each build an Entry and pass it to Admit, which runs the
 * part's onLoad while observers on the two global registries and the added recorders write ids and
 * marks into that Entry. A reported collision rolls the part back and returns a text; otherwise
 * the Entry joins m_entries. That record is what later makes unloading possible: UnloadFrom takes
 * entries off the back and Reverse undoes each from its own lists.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Runtime/Plugins/PluginLoader.h"

#include <utility>

namespace foundation::runtime
{

namespace
{

using core::TypeInfo;

// What the registry observers write into while one part loads.
struct Recording
{
    PluginLoader::Entry* entry = nullptr;
    core::Array<PluginLoader::Collision>* collisions = nullptr;
};

void OnTypeRegistered(void* user, u64 id)
{
    // Ids are kept in registration order, duplicates included, because Reverse walks the list
    // backwards.
    static_cast<Recording*>(user)->entry->typeIds.PushBack(id);
}

void OnSerializableRegistered(void* user, u64 id)
{
    static_cast<Recording*>(user)->entry->serializableIds.PushBack(id);
}

void OnTypeCollision(void* user, TypeInfo const& existing, TypeInfo const& incoming)
{
    // The last value names the registry for IdsOf: 0 for types, 1 for serializables. Only pointers
    // are kept, so a collision has to be described while both type infos still exist.
    static_cast<Recording*>(user)->collisions->PushBack(PluginLoader::Collision{&existing, &incoming, 0});
}

void OnSerializableCollision(void* user, TypeInfo const& existing, TypeInfo const& incoming)
{
    static_cast<Recording*>(user)->collisions->PushBack(PluginLoader::Collision{&existing, &incoming, 1});
}

bool Contains(core::Array<u64> const& ids, u64 id)
{
    for (u64 held : ids)
        if (held == id)
            return true;
    return false;
}

core::Array<u64> const& IdsOf(PluginLoader::Entry const& entry, u8 registry)
{
    return registry == 0 ? entry.typeIds : entry.serializableIds;
}

void AppendTypeName(String& out, TypeInfo const& type)
{
    // A null namespace or name is left out but the separator stays, so a type "Mesh" without a
    // namespace reads "::Mesh".
    if (type.typeNamespace != nullptr)
        out.Append(StringView(reinterpret_cast<char8_t const*>(type.typeNamespace)));
    out.Append(StringView(u8"::", 2));
    if (type.name != nullptr)
        out.Append(StringView(reinterpret_cast<char8_t const*>(type.name)));
}

} // namespace

PluginLoader::PluginLoader(core::IAllocator& allocator)
    : m_allocator(allocator), m_entries(allocator), m_recorders(allocator), m_heldLibraries(allocator)
{
}

PluginLoader::~PluginLoader()
{
    UnloadAll(true);
    // Held libraries close last, because UnloadFrom can still add to them through Retire.
    CloseHeldLibraries();
}

void PluginLoader::Retire(core::DynamicLibrary& library)
{
    // With holding off, or for an entry whose library is not loaded, nothing moves and the library
    // object goes away with its entry.
    if (m_holdLibraries && library.IsLoaded())
        m_heldLibraries.PushBack(std::move(library));
}

void PluginLoader::CloseHeldLibraries()
{
    // The library retired last is removed first.
    while (!m_heldLibraries.IsEmpty())
        m_heldLibraries.PopBack();
}

PluginLoader::Entry PluginLoader::NewEntry(PluginContext& context) const
{
    Entry entry;
    // Only the address is kept and onUnload receives it later, so the context must outlive the
    // entry.
    entry.context = &context;
    entry.typeIds = core::Array<u64>(m_allocator);
    entry.serializableIds = core::Array<u64>(m_allocator);
    entry.marks = core::Array<core::Array<u64>>(m_allocator);
    return entry;
}

void PluginLoader::AddRecorder(IRegistrationRecorder* recorder)
{
    // A recorder's position ties it to entry.marks at the same index. Adding one leaves the
    // positions of the others alone, and entries loaded before it simply have no marks for it.
    if (recorder != nullptr)
        m_recorders.PushBack(recorder);
}

PluginLoader::LoadResult PluginLoader::LoadPart(StringView libraryPath, StringView symbol, PluginContext& context)
{
    // The library closes with `entry` on every refusal.
    Entry entry = NewEntry(context);
    String error(m_allocator);
    if (entry.library.Load(libraryPath) != core::ErrorCode::Ok)
    {
        core::FormatToV(error, u8"did not load from '{}'", libraryPath);
        return error;
    }
    // The symbol lookup takes a C string, and a StringView need not end in a null character, hence
    // the copy.
    String const name(symbol, m_allocator);
    void* const address =
        core::sys::LibrarySymbol(entry.library.NativeHandle(), reinterpret_cast<char const*>(name.CStr()));
    if (address == nullptr)
    {
        core::FormatToV(error, u8"did not load from '{}' (no entry {})", libraryPath, symbol);
        return error;
    }
    // This call already runs code from the library, but registrations are recorded only later,
    // during onLoad.
    PluginPart const* const part = reinterpret_cast<PluginPartEntry>(address)();
    if (part == nullptr || part->onLoad == nullptr)
    {
        core::FormatToV(error, u8"did not load from '{}' (its entry gave no part)", libraryPath);
        return error;
    }
    entry.part = part;
    return Admit(entry);
}

PluginLoader::LoadResult PluginLoader::AddPart(PluginPart const& part, PluginContext& context)
{
    Entry entry = NewEntry(context);
    entry.part = &part;
    return Admit(entry);
}

PluginLoader::LoadResult PluginLoader::Admit(Entry& entry)
{
    core::Array<Collision> collisions(m_allocator);
    RecordedLoad(entry, collisions);
    if (!collisions.IsEmpty())
    {
        // The text is built first: Reverse clears the id lists that Describe searches, and the
        // incoming type's names may live in the library about to go. Only the first collision is
        // reported.
        String description = Describe(collisions[0], entry);
        if (entry.part->onUnload != nullptr)
            entry.part->onUnload(*entry.context);
        // Whatever the part did register before or after the collision is undone here, while its
        // library is still loaded.
        Reverse(entry);
        Retire(entry.library);
        return description;
    }
    // Taken before the move, since entry must not be read for its part afterwards.
    PluginPart const* const part = entry.part;
    m_entries.PushBack(std::move(entry));
    return part;
}

void PluginLoader::RecordedLoad(Entry& entry, core::Array<Collision>& collisions)
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry();
    // This record lives on the stack and the registries hold its address, so the observers must be
    // cleared before the method returns.
    Recording recording{&entry, &collisions};
    types.SetRegistrationObserver(&OnTypeRegistered, &recording);
    serializables.SetRegistrationObserver(&OnSerializableRegistered, &recording);
    types.SetCollisionObserver(&OnTypeCollision, &recording);
    serializables.SetCollisionObserver(&OnSerializableCollision, &recording);

    entry.marks.Clear();
    // Every mark array is created before the first Arm. Adding more afterwards could move the
    // arrays and leave an armed recorder with a dangling reference.
    for (usize index = 0; index < m_recorders.Size(); ++index)
        entry.marks.EmplaceBack(m_allocator);
    for (usize index = 0; index < m_recorders.Size(); ++index)
        m_recorders[index]->Arm(entry.marks[index]);

    entry.part->onLoad(*entry.context);

    // Disarmed in the opposite order to arming; the index-- > 0 form also ends properly for zero
    // recorders with an unsigned index.
    for (usize index = m_recorders.Size(); index-- > 0;)
        m_recorders[index]->Disarm();
    types.SetRegistrationObserver(nullptr, nullptr);
    serializables.SetRegistrationObserver(nullptr, nullptr);
    types.SetCollisionObserver(nullptr, nullptr);
    serializables.SetCollisionObserver(nullptr, nullptr);
}

// Undoes one part newest first: recorder marks, then serializable ids, then type ids. With typeIds
// {A, B, C} the order is C, B, A. The lists end up empty, so a second call has nothing to undo.
void PluginLoader::Reverse(Entry& entry)
{
    for (usize index = entry.marks.Size(); index-- > 0;)
    {
        // Marks without a recorder at their index cannot be reversed and are passed over.
        if (index >= m_recorders.Size())
            continue;
        core::Array<u64>& marks = entry.marks[index];
        for (usize mark = marks.Size(); mark-- > 0;)
            m_recorders[index]->Reverse(marks[mark]);
        marks.Clear();
    }
    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry();
    for (usize index = entry.serializableIds.Size(); index-- > 0;)
        serializables.Unregister(entry.serializableIds[index]);
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    for (usize index = entry.typeIds.Size(); index-- > 0;)
    {
        // The typed entries are found through the TypeInfo, so they are forgotten before
        // Unregister makes the id unfindable. An id that is already gone skips this step.
        if (core::TypeInfo const* type = types.FindById(entry.typeIds[index]))
            core::ForgetTypedEntries(*type);
        types.Unregister(entry.typeIds[index]);
    }
    entry.serializableIds.Clear();
    entry.typeIds.Clear();
}

String PluginLoader::Describe(Collision const& collision, Entry const& loading) const
{
    u64 const id = collision.existing->id;
    String owner(m_allocator);
    // The loading entry is not in m_entries yet, so it is checked separately. It matches when the
    // part itself registered the id earlier in the same load.
    if (Contains(IdsOf(loading, collision.registry), id))
    {
        owner.Append(StringView(u8"its own", 7));
    }
    else
    {
        for (Entry const& loaded : m_entries)
        {
            if (Contains(IdsOf(loaded, collision.registry), id))
            {
                core::FormatToV(owner, u8"plugin '{}''s", loaded.context->PluginId());
                break;
            }
        }
        // An id that no entry recorded was registered outside a recorded load and is credited to
        // the engine.
        if (owner.IsEmpty())
            owner.Append(StringView(u8"the engine's", 12));
    }
    String incoming(m_allocator);
    AppendTypeName(incoming, *collision.incoming);
    String existing(m_allocator);
    AppendTypeName(existing, *collision.existing);
    String text(m_allocator);
    core::FormatToV(text, u8"registers type '{}', whose id {} type '{}' holds", incoming, owner, existing);
    return text;
}

StringView PluginLoader::OwnerOf(u64 typeId) const
{
    // Searches type ids only, not serializable ids. The result is empty when no loaded part
    // registered the type.
    for (Entry const& entry : m_entries)
        if (Contains(entry.typeIds, typeId))
            return entry.context->PluginId();
    return StringView();
}

void PluginLoader::TypesOf(StringView pluginId, core::Array<u64>& out) const
{
    // Each part has its own entry, so one plugin can match several times. Ids are appended in load
    // order and out is not cleared first.
    for (Entry const& entry : m_entries)
    {
        if (entry.context->PluginId() != pluginId)
            continue;
        for (u64 id : entry.typeIds)
            out.PushBack(id);
    }
}

// The index is the number of entries to keep: with five entries and index 2, entries 4, 3 and 2
// are unloaded in that order. An index at or past the size does nothing.
void PluginLoader::UnloadFrom(usize index, bool closeLibraries)
{
    while (m_entries.Size() > index)
    {
        Entry& entry = m_entries.Back();
        // onUnload is code in the part's library, so it runs before the library is detached,
        // retired or closed.
        if (entry.part->onUnload != nullptr)
            entry.part->onUnload(*entry.context);
        Reverse(entry);
        // Detaching has to come before Retire and PopBack, which would otherwise hold or close the
        // library.
        if (!closeLibraries)
            entry.library.Detach();
        Retire(entry.library);
        m_entries.PopBack();
    }
}

} // namespace foundation::runtime
