// Editing assets on disk and in the tree together: clone, copy forward,
// rename, move, delete and forget.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/DataStreams.h"
#include "Foundation/Content/PathText.h"
#include "Foundation/Core/IO/Stream.h"

namespace foundation::content
{

using core::Array;
using core::ErrorCode;
using core::Guid;
using core::String;
using core::StringView;
using core::usize;

namespace
{

// Owns copies of both names, because the directory listing that MatchSidecar's view points into is
// gone once StreamFilesOf returns.
struct StreamFile
{
    String fileName;
    String stream;
    StreamEncoding encoding = StreamEncoding::Bin;
};

// The files of the instance's group's directory that are its data streams.
Array<StreamFile> StreamFilesOf(Instance const& instance, core::IAllocator& allocator)
{
    // The list is empty for an asset without streams, but also when the mount can't be listed or
    // the listing fails. Callers can't tell these cases apart.
    Array<StreamFile> files(allocator);
    vfs::IEnumerableFileSystem* const enumerable = instance.Database().Mount().AsEnumerable();
    if (enumerable == nullptr)
        return files;
    Array<vfs::DirEntry> entries(allocator);
    if (enumerable->Enumerate(instance.OwningGroup()->Path().View(), entries) != ErrorCode::Ok)
        return files;
    // Matching goes by the instance's current name and group, so a rename or move has to collect
    // the files before it changes either. For the instance "tree", "tree.mesh.bin" matches with
    // stream "mesh", while "tree.lod.mesh.bin" doesn't, because a stream name holds no dot.
    for (vfs::DirEntry const& entry : entries)
    {
        StringView stream;
        StreamEncoding encoding = StreamEncoding::Bin;
        if (entry.isDirectory || !MatchSidecar(instance.Name(), entry.name.View(), stream, encoding))
            continue;
        files.PushBack(StreamFile{String(entry.name.View(), allocator), String(stream, allocator), encoding});
    }
    return files;
}

// Each data stream of `source` read whole and written into `target`;
// failures skip the stream.
void CopyStreams(Instance const& source, Instance& target, core::IAllocator& allocator)
{
    for (StreamFile const& file : StreamFilesOf(source, allocator))
    {
        // Reads go through the source's database and writes through the target's, so the two
        // instances may belong to different databases, as in CopyContentForward.
        core::UniquePtr<core::IStream> stream = source.ReadData(file.stream.View());
        if (!stream)
            continue;
        core::i64 const size = stream->Size();
        // A negative size would turn into a huge length in the cast to usize below.
        if (size < 0)
            continue;
        Array<std::byte> bytes(allocator);
        bytes.Resize(static_cast<usize>(size));
        // After a short read nothing is written, so the target never receives a truncated stream.
        if (stream->Read(bytes.Data(), bytes.Size()) != bytes.Size())
            continue;
        (void)target.WriteData(file.stream.View(), core::Span<std::byte const>(bytes.Data(), bytes.Size()),
                               file.encoding);
    }
}

// Empty, a separator, "." or "..": names that would leave the group's folder.
bool IsUsableName(StringView name) noexcept
{
    if (name.IsEmpty() || name == StringView(u8".") || name == StringView(u8".."))
        return false;
    for (char8_t const unit : name)
        if (unit == u8'/' || unit == u8'\\')
            return false;
    return true;
}

// For a parent's child list, whose order matters: removing A from A, B, C leaves B, C.
template <typename T>
void RemoveKeepingOrder(Array<T*>& list, T* element)
{
    for (usize i = 0; i < list.Size(); ++i)
    {
        if (list[i] == element)
        {
            list.RemoveAt(i);
            return;
        }
    }
}

// For the database's flat lists, where order carries no meaning: the last element fills the gap,
// so removing A from A, B, C leaves C, B without shifting the rest.
template <typename T>
void RemoveSwapping(Array<T*>& list, T* element)
{
    for (usize i = 0; i < list.Size(); ++i)
    {
        if (list[i] == element)
        {
            list.RemoveAtSwap(i);
            return;
        }
    }
}

} // namespace

// Makes a sibling of the source with a fresh id, in the same group. The name, the collision and
// the source object are checked before anything is added, so those failures leave the tree as it
// was.
Instance* ContentDatabase::CloneInstance(Guid const& source, StringView newName)
{
    Instance* const original = GetInstance(source);
    if (original == nullptr || !IsUsableName(newName))
        return nullptr;
    Group& group = *original->OwningGroup();
    if (group.GetInstance(newName) != nullptr)
        return nullptr;
    core::RefPtr<core::ISerializable> const object = original->ReadObject();
    if (!object)
        return nullptr;
    Guid id = Guid::Generate(m_random);
    // Draws again until the id is unused in this database; otherwise the clone would take over
    // another instance's entry in the index.
    while (m_byGuid.Find(id) != nullptr)
        id = Guid::Generate(m_random);
    Instance* const made = group.AddInstance(id, newName, original->TypeNamespace(), original->TypeName());
    if (made == nullptr)
        return nullptr;
    if (made->WriteObject(*object) != ErrorCode::Ok)
    {
        // No asset without a file stays behind.
        ForgetInstance(made);
        return nullptr;
    }
    // Streams are copied on a best-effort basis: the clone is returned even if one of them was
    // skipped.
    CopyStreams(*original, *made, m_allocator);
    return made;
}

// Replaces the target's object and streams with those of an instance in another database, while
// the target keeps its own id, name and group. The object is read in full before the first write,
// so an unreadable source leaves the target untouched. A stream that only the target has stays,
// since CopyStreams goes by the source's list.
ErrorCode ContentDatabase::CopyContentForward(Instance& target, ContentDatabase& from, Guid const& source)
{
    Instance* const original = from.GetInstance(source);
    if (original == nullptr)
        return ErrorCode::NotFound;
    core::RefPtr<core::ISerializable> const object = original->ReadObject();
    if (!object)
        return ErrorCode::Unknown;
    ErrorCode const written = target.WriteObject(*object);
    if (written != ErrorCode::Ok)
        return written;
    CopyStreams(*original, target, m_allocator);
    return ErrorCode::Ok;
}

ErrorCode ContentDatabase::RenameInstance(Guid const& id, StringView newName)
{
    Instance* const instance = GetInstance(id);
    if (instance == nullptr)
        return ErrorCode::NotFound;
    if (!IsUsableName(newName) || newName == instance->Name())
        return ErrorCode::InvalidArgument;
    Group& group = *instance->OwningGroup();
    // The lookup may return the instance itself, as when only the case of letters changes. That is
    // no collision.
    if (Instance* const sibling = group.GetInstance(newName); sibling != nullptr && sibling != instance)
        return ErrorCode::AlreadyExists;
    vfs::IWritableFileSystem* const writable = m_mount.AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;

    // The old paths are taken while the instance still has its old name, because EnvelopePath()
    // follows m_name.
    String const directory = group.Path();
    String const oldEnvelope = instance->EnvelopePath();
    usize const oldLength = instance->Name().Size();
    for (StreamFile const& file : StreamFilesOf(*instance, m_allocator))
    {
        // Swaps just the leading asset name and keeps the rest. Renaming "tree" to "oak" takes
        // ".mesh.bin" (9 units from offset 4) out of "tree.mesh.bin" and makes "oak.mesh.bin".
        String renamed(newName, m_allocator);
        renamed.Append(file.fileName.View().SubStr(oldLength, file.fileName.Size() - oldLength));
        (void)writable->Move(detail::JoinPath(directory.View(), file.fileName.View(), m_allocator).View(),
                             detail::JoinPath(directory.View(), renamed.View(), m_allocator).View());
    }
    // From here on EnvelopePath() gives the new path, which the envelope's move below uses as its
    // destination. The name also decides the place among the siblings, hence the new sort.
    instance->m_name = String(newName, m_allocator);
    group.ResortChildren();
    // An instance without an envelope on disk is renamed in the tree alone, and that counts as
    // success. Otherwise the result is that of the envelope's move; the results of the stream
    // moves are dropped.
    if (m_mount.Exists(oldEnvelope.View()))
        return writable->Move(oldEnvelope.View(), instance->EnvelopePath().View());
    return ErrorCode::Ok;
}

ErrorCode ContentDatabase::MoveInstance(Guid const& id, Group& target)
{
    Instance* const instance = GetInstance(id);
    if (instance == nullptr)
        return ErrorCode::NotFound;
    Group& source = *instance->OwningGroup();
    if (&target == &source)
        return ErrorCode::InvalidArgument;
    if (target.GetInstance(instance->Name()) != nullptr)
        return ErrorCode::AlreadyExists;
    vfs::IWritableFileSystem* const writable = m_mount.AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;

    String const from = source.Path();
    String const to = target.Path();
    String const oldEnvelope = instance->EnvelopePath();
    // An empty path is the root, which needs no folder. Another group can exist in the tree before
    // it has a folder on disk, so the folder is made before files move into it.
    if (!to.IsEmpty() && !m_mount.Exists(to.View()))
        (void)writable->CreateDirectory(to.View());
    for (StreamFile const& file : StreamFilesOf(*instance, m_allocator))
        (void)writable->Move(detail::JoinPath(from.View(), file.fileName.View(), m_allocator).View(),
                             detail::JoinPath(to.View(), file.fileName.View(), m_allocator).View());

    Touch();
    source.RemoveInstance(instance);
    // Just the owning group changes. The id index and m_instances hold the same pointer and need
    // no update, and pointers held elsewhere stay valid. The group has to be set before
    // EnvelopePath() is asked for the destination.
    instance->m_group = &target;
    target.m_instances.PushBack(instance);
    // Stable: after every name equal to it once case is folded.
    target.ResortChildren();
    if (m_mount.Exists(oldEnvelope.View()))
        return writable->Move(oldEnvelope.View(), instance->EnvelopePath().View());
    return ErrorCode::Ok;
}

ErrorCode ContentDatabase::RenameGroup(Group& group, StringView newName)
{
    if (&group == m_root || group.Parent() == nullptr)
        return ErrorCode::NotSupported;
    if (!IsUsableName(newName) || newName == group.Name())
        return ErrorCode::InvalidArgument;
    Group& parent = *group.Parent();
    if (Group* const sibling = parent.GetGroup(newName); sibling != nullptr && sibling != &group)
        return ErrorCode::AlreadyExists;
    vfs::IWritableFileSystem* const writable = m_mount.AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;

    // The old path must be taken before the name changes. The folder then moves as a whole, so the
    // files in it need no moves of their own; a group without a folder is renamed in the tree
    // alone.
    String const oldPath = group.Path();
    group.m_name = String(newName, m_allocator);
    parent.ResortChildren();
    if (!oldPath.IsEmpty() && m_mount.Exists(oldPath.View()))
        return writable->Move(oldPath.View(), group.Path().View());
    return ErrorCode::Ok;
}

// Removes the files first, while the instance can still tell its paths, and frees the instance
// last, after the lists have let go of it. The results of the file deletions are dropped: Ok means
// that the instance has left the tree.
ErrorCode ContentDatabase::DeleteInstance(Guid const& id)
{
    Instance* const instance = GetInstance(id);
    if (instance == nullptr)
        return ErrorCode::NotFound;
    vfs::IWritableFileSystem* const writable = m_mount.AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;

    (void)writable->Delete(instance->EnvelopePath().View());
    String const directory = instance->OwningGroup()->Path();
    for (StreamFile const& file : StreamFilesOf(*instance, m_allocator))
        (void)writable->Delete(detail::JoinPath(directory.View(), file.fileName.View(), m_allocator).View());

    m_byGuid.Remove(id);
    instance->OwningGroup()->RemoveInstance(instance);
    RemoveSwapping(m_instances, instance);
    m_allocator.Delete(instance);
    return ErrorCode::Ok;
}

ErrorCode ContentDatabase::DeleteGroup(Group& group)
{
    if (&group == m_root || group.Parent() == nullptr)
        return ErrorCode::NotSupported;
    vfs::IWritableFileSystem* const writable = m_mount.AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;

    // The ids are copied because DeleteInstance takes instances out of the very list this would be
    // walking. The child groups are copied below for the same reason.
    Array<Guid> ids(m_allocator);
    for (Instance const* instance : group.Instances())
        ids.PushBack(instance->Id());
    for (Guid const& id : ids)
        (void)DeleteInstance(id);
    Array<Group*> children(m_allocator);
    for (Group* child : group.Groups())
        children.PushBack(child);
    for (Group* child : children)
        (void)DeleteGroup(*child);

    // The folder goes after its contents. If it can't be deleted, the error is returned and the
    // group itself stays in the tree.
    String const path = group.Path();
    ErrorCode result = ErrorCode::Ok;
    if (!path.IsEmpty() && m_mount.Exists(path.View()))
        result = writable->DeleteDirectory(path.View());
    if (result != ErrorCode::Ok)
        return result;
    Touch();
    RemoveKeepingOrder(group.Parent()->m_groups, &group);
    RemoveSwapping(m_groups, &group);
    m_allocator.Delete(&group);
    return ErrorCode::Ok;
}

// Drops an instance from the tree without touching the disk, unlike DeleteInstance. The pointer is
// dead afterwards, so callers that still need the id copy it first.
void ContentDatabase::ForgetInstance(Instance* instance)
{
    if (instance == nullptr)
        return;
    instance->OwningGroup()->RemoveInstance(instance);
    RemoveSwapping(m_instances, instance);
    Guid const id = instance->Id();
    // The index may already point to another instance with this id, for example when a moved file
    // was added at its new path before the old path was refreshed. That entry must survive.
    if (Instance* const* mapped = m_byGuid.Find(id); mapped != nullptr && *mapped == instance)
    {
        m_byGuid.Remove(id);
        // Hands the id to a remaining instance that shares it, which would otherwise be out of
        // reach by id. The forgotten instance has already left m_instances, so the loop can't pick
        // it again.
        for (Instance* other : m_instances)
        {
            if (other->Id() == id)
            {
                m_byGuid.InsertOrAssign(id, other);
                break;
            }
        }
    }
    m_allocator.Delete(instance);
}

} // namespace foundation::content
