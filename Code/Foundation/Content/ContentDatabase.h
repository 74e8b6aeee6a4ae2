#pragma once
// The assets stored under one mounted file system: a tree of groups
// (directories) holding instances (envelope files with the owner's
// extension), found by Guid through a map or by path through the tree. The
// whole mount is scanned at construction; the database keeps no file open
// between calls and never logs.
//
// The tree, the lists, the map and the revision change only on the owning
// thread. Asynchronous builds read instances from workers meanwhile, so no
// structural change may run while such reads are in flight.
#include "Foundation/Content/ContentChanges.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Vfs/IFileSystem.h"

namespace foundation::content
{

class ContentDatabase final : public IContentDatabase
{
public:
    struct ScanStats
    {
        // Envelope files the construction scan opened, readable or not.
        core::u64 files = 0;
        core::u64 bytes = 0;
    };

    struct Header
    {
        core::Guid guid;
        core::String typeNamespace;
        core::String typeName;
        core::String source;
        bool hasSource = false;
    };

    // `extension` carries its leading dot (".xasset"). The factory decides
    // the envelopes' form; the database never picks one itself.
    ContentDatabase(core::IAllocator& allocator, vfs::IFileSystem& mount, core::SerializerFactory serializerFactory,
                    core::StringView extension,
                    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry(),
                    core::TypeRegistry& types = core::GlobalTypeRegistry());
    ~ContentDatabase() override;

    ContentDatabase(ContentDatabase const&) = delete;
    ContentDatabase& operator=(ContentDatabase const&) = delete;

    Group* RootGroup() override { return m_root; }
    Instance* GetInstance(core::Guid const& id) override;
    // Empty segments (a leading '/', "//") are skipped; a path that ends in
    // '/' names nothing.
    Instance* GetInstance(core::StringView path) override;
    core::RefPtr<core::ISerializable> ReadObject(core::Guid const& id) override;

    ScanStats const& LastScanStats() const noexcept { return m_scanStats; }
    core::IAllocator& Allocator() const noexcept { return m_allocator; }
    vfs::IFileSystem& Mount() const noexcept { return m_mount; }
    core::SerializableRegistry& Serializables() const noexcept { return m_serializables; }
    core::TypeRegistry& Types() const noexcept { return m_types; }
    core::Random& Rng() noexcept { return m_random; }
    core::StringView Extension() const noexcept { return m_extension.View(); }
    core::u64 Revision() const noexcept { return m_revision; }
    void Touch() noexcept { ++m_revision; }

    core::UniquePtr<core::SerializerContext> CreateSerializer(core::IStream& stream, core::SerializeMode mode) const;
    // The keys "guid", "typeNamespace" and "typeName", and in the
    // self-describing form "source" when present. False when no serializer
    // can be made or the three keys do not read.
    bool ReadHeader(core::IStream& stream, Header& header) const;

    // Made and listed here, not linked into a group; a non-nil Guid enters
    // the map, replacing an earlier instance with the same Guid.
    Group* NewGroup(Group* parent, core::StringView name);
    Instance* NewInstance(Group& group, core::Guid const& id, core::StringView name, core::StringView typeNamespace,
                          core::StringView typeName);

    // Depth first in the file system's order of entries, with a stack of
    // its own rather than recursion: archives may nest paths tens of
    // thousands of levels deep.
    void Scan(Group& group, core::StringView directory);
    // Skips a file that does not open or whose header does not read; counts
    // every file that opened.
    void ScanInstance(Group& group, core::StringView directory, core::StringView fileName);

    // Editing, on the owning thread only and never while asynchronous reads
    // are in flight. File steps are not undone when a later one fails; the
    // tree changes in memory whatever later file steps give. Names holding
    // '/' or '\', or equal to "." or "..", are refused: they would move the
    // files out of their group's folder while the tree keeps them in place.

    // A copy under a new name and a fresh Guid in the source's group, with
    // copies of its data streams; null when the name is taken or refused, or
    // the object does not read or write (the entry is not kept then).
    Instance* CloneInstance(core::Guid const& source, core::BasicStringView<char8_t> newName);
    // The object and data streams of `from`'s asset `source` into `target`,
    // which keeps its own Guid and type.
    core::ErrorCode CopyContentForward(Instance& target, ContentDatabase& from, core::Guid const& source);
    // With its envelope and data stream files; a case-only rename is allowed.
    core::ErrorCode RenameInstance(core::Guid const& id, core::BasicStringView<char8_t> newName);
    // Into `target`, making its directory when missing.
    core::ErrorCode MoveInstance(core::Guid const& id, Group& target);
    core::ErrorCode RenameGroup(Group& group, core::BasicStringView<char8_t> newName);
    // Files and entry; no other asset with the same Guid takes the map's entry.
    core::ErrorCode DeleteInstance(core::Guid const& id);
    // Its assets and child groups first; a directory that cannot be removed
    // leaves the emptied group in the tree and its result is returned.
    core::ErrorCode DeleteGroup(Group& group);
    // Out of the tree and freed, no file touched; another asset with the
    // same Guid, if any, takes the map's entry.
    void ForgetInstance(Instance* instance);

    // Mount-relative paths of files that changed on disk: envelopes (with the
    // database's extension) are re-read, data stream files mark their owner
    // changed. Only appends to `changes`.
    void Refresh(core::Span<core::BasicString<char8_t> const> paths, ContentChanges& changes);
    void RefreshEnvelope(core::BasicStringView<char8_t> path, core::BasicStringView<char8_t> instancePath,
                         ContentChanges& changes);
    void RefreshDataStream(core::BasicStringView<char8_t> path, ContentChanges& changes);

    // Guards the cached source names that workers and the owning thread
    // write while they read instances.
    core::Mutex& SourceNameMutex() const noexcept { return m_sourceNameMutex; }

private:
    core::IAllocator& m_allocator;
    vfs::IFileSystem& m_mount;
    core::SerializerFactory m_serializerFactory;
    core::String m_extension;
    ScanStats m_scanStats;
    core::SerializableRegistry& m_serializables;
    core::TypeRegistry& m_types;
    core::Random m_random;
    Group* m_root = nullptr;
    core::Array<Group*> m_groups;
    core::Array<Instance*> m_instances;
    core::HashMap<core::Guid, Instance*> m_byGuid;
    core::u64 m_revision = 0;
    mutable core::Mutex m_sourceNameMutex;
};

} // namespace foundation::content
