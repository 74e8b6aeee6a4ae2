/*
 * Builds and owns an in-memory tree of groups and instances that mirrors the folders and envelope
 * files of a mounted file system. Construction makes the root group, then Scan walks the mount and
 * hands files with the configured extension to ScanInstance, which adds an instance for a readable
 * header. NewGroup and NewInstance record their nodes in flat lists, which the destructor frees,
 * and non-nil ids also enter the index behind lookup by id. Lookup by path instead goes down the
 * groups from the root. Objects are read later, on demand, through ReadObject.
 */
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/PathText.h"
#include "Foundation/Core/IO/Stream.h"

#include <new>

namespace foundation::content
{

using core::Array;
using core::Guid;
using core::IAllocator;
using core::String;
using core::StringView;
using core::u64;
using core::UniquePtr;
using core::usize;

ContentDatabase::ContentDatabase(IAllocator& allocator, vfs::IFileSystem& mount,
                                 core::SerializerFactory serializerFactory, StringView extension,
                                 core::SerializableRegistry& serializables, core::TypeRegistry& types)
    : m_allocator(allocator), m_mount(mount),
      m_serializerFactory(static_cast<core::SerializerFactory&&>(serializerFactory)), m_extension(extension, allocator),
      m_serializables(serializables), m_types(types), m_random(core::Random::FromSystemEntropy()), m_groups(allocator),
      m_instances(allocator), m_byGuid(allocator)
{
    // The root is the one group without a parent. If it can't be allocated there is no scan, and
    // lookups by path return null.
    m_root = NewGroup(nullptr, StringView());
    if (m_root != nullptr)
        Scan(*m_root, StringView());
}

ContentDatabase::~ContentDatabase()
{
    for (Instance* instance : m_instances)
        m_allocator.Delete(instance);
    for (Group* group : m_groups)
        m_allocator.Delete(group);
}

Instance* ContentDatabase::GetInstance(Guid const& id)
{
    Instance* const* found = m_byGuid.Find(id);
    return found != nullptr ? *found : nullptr;
}

Instance* ContentDatabase::GetInstance(StringView path)
{
    Group* group = m_root;
    if (group == nullptr)
        return nullptr;
    usize segmentStart = 0;
    // Empty segments are skipped, so "a//b" finds instance "b" in group "a": the slash at 1 ends
    // "a", the slash at 2 ends nothing, and the leaf starts at 3. A path that ends in '/' names no
    // instance and gives null.
    for (usize i = 0; i < path.Size(); ++i)
    {
        if (path[i] != u8'/')
            continue;
        if (i > segmentStart)
        {
            group = group->GetGroup(path.SubStr(segmentStart, i - segmentStart));
            if (group == nullptr)
                return nullptr;
        }
        segmentStart = i + 1;
    }
    if (segmentStart >= path.Size())
        return nullptr;
    return group->GetInstance(path.SubStr(segmentStart, path.Size() - segmentStart));
}

core::RefPtr<core::ISerializable> ContentDatabase::ReadObject(Guid const& id)
{
    Instance* const instance = GetInstance(id);
    return instance != nullptr ? instance->ReadObject() : core::RefPtr<core::ISerializable>();
}

UniquePtr<core::SerializerContext> ContentDatabase::CreateSerializer(core::IStream& stream,
                                                                     core::SerializeMode mode) const
{
    return m_serializerFactory(stream, mode);
}

Group* ContentDatabase::NewGroup(Group* parent, StringView name)
{
    // Allocation and construction are split so that a failed allocation can be turned into a null
    // result, which callers have to handle.
    void* const memory = m_allocator.Allocate(sizeof(Group), alignof(Group));
    FOUNDATION_ASSERT_MSG(memory != nullptr, "out of memory making a content group");
    if (memory == nullptr)
        return nullptr;
    Group* const group = ::new (memory) Group(*this, parent, name);
    Touch();
    m_groups.PushBack(group);
    return group;
}

Instance* ContentDatabase::NewInstance(Group& group, Guid const& id, StringView name, StringView typeNamespace,
                                       StringView typeName)
{
    void* const memory = m_allocator.Allocate(sizeof(Instance), alignof(Instance));
    FOUNDATION_ASSERT_MSG(memory != nullptr, "out of memory making a content instance");
    if (memory == nullptr)
        return nullptr;
    Instance* const instance = ::new (memory) Instance(*this, group, id, name, typeNamespace, typeName);
    Touch();
    m_instances.PushBack(instance);
    // A nil id is left out of the index, so such an instance is found by path but not by id. When
    // two instances share an id, the one added last answers for it; the earlier one stays in its
    // group and in m_instances.
    if (!id.IsNil())
        m_byGuid.InsertOrAssign(id, instance);
    return instance;
}

// Walks the folders depth first with its own stack instead of recursion, so deep nesting costs
// heap memory and not call stack. A mount that can't list its files leaves the tree with just the
// root.
void ContentDatabase::Scan(Group& group, StringView directory)
{
    vfs::IEnumerableFileSystem* const enumerable = m_mount.AsEnumerable();
    if (enumerable == nullptr)
        return;

    // One frame per open directory. Its path is the first `pathLength`
    // bytes of the shared buffer: descending only rewrites what lies after
    // a frame's own prefix, so every frame's path stays intact below it.
    struct Frame
    {
        Group* group;
        usize pathLength;
        Array<vfs::DirEntry> entries;
        usize next;
    };
    Array<char8_t> path(m_allocator);
    path.Resize(directory.Size());
    for (usize i = 0; i < directory.Size(); ++i)
        path[i] = directory[i];

    Array<Frame> stack(m_allocator);
    auto const open = [&](Group& target)
    {
        // The buffer must already hold the target's path here, because its current size becomes
        // the frame's prefix. A folder that can't be listed gets no frame: its group stays in the
        // tree, but empty.
        Frame frame{&target, path.Size(), Array<vfs::DirEntry>(m_allocator), 0};
        if (enumerable->Enumerate(StringView(path.Data(), path.Size()), frame.entries) == core::ErrorCode::Ok)
            stack.PushBack(static_cast<Frame&&>(frame));
    };
    open(group);

    while (!stack.IsEmpty())
    {
        Frame& top = stack.Back();
        if (top.next == top.entries.Size())
        {
            stack.PopBack();
            continue;
        }
        // The index moves on before the descent, so this frame resumes at its next entry once the
        // child's frame is popped.
        vfs::DirEntry const& entry = top.entries[top.next++];
        if (entry.isDirectory)
        {
            // An archive path that begins with '/' lists a folder with an
            // empty name at the top; its path would be the top's own, listed
            // again without end. Below the top the '/' makes the path grow.
            if (entry.name.IsEmpty() && top.pathLength == 0)
                continue;
            Group* const child = top.group->AddChildGroup(entry.name.View());
            // Cuts off what deeper folders left behind. After "a/b" has been walked, the frame of
            // "a" has length 1: the buffer shrinks to "a" and then grows to "a/c" for the next
            // folder.
            path.Resize(top.pathLength);
            if (top.pathLength != 0)
                path.PushBack(u8'/');
            for (char8_t const unit : entry.name)
                path.PushBack(unit);
            // `top` and `entry` may move with the stack from here on.
            if (child != nullptr)
                open(*child);
        }
        else if (detail::EndsWith(entry.name.View(), m_extension.View()))
        {
            ScanInstance(*top.group, StringView(path.Data(), top.pathLength), entry.name.View());
        }
    }
}

// Reads no further than the header, which is enough for the tree: id, type and source name. With
// an extension ".x", the file "tree.x" becomes the instance "tree".
void ContentDatabase::ScanInstance(Group& group, StringView directory, StringView fileName)
{
    StringView name = fileName;
    if (detail::EndsWith(fileName, m_extension.View()))
        name = fileName.SubStr(0, fileName.Size() - m_extension.Size());

    UniquePtr<core::IStream> const stream =
        m_mount.Open(detail::JoinPath(directory, fileName, m_allocator).View(), core::sys::FileMode::Read);
    if (!stream)
        return;
    // Counted before the header is read, so unreadable envelopes show too.
    ++m_scanStats.files;
    core::i64 const size = stream->Size();
    // Without the test, a size of -1 would be added as 18446744073709551615 by the cast to u64.
    if (size > 0)
        m_scanStats.bytes += static_cast<u64>(size);

    Header header;
    if (!ReadHeader(*stream, header))
        return;
    Instance* const instance =
        group.AddInstance(header.guid, name, header.typeNamespace.View(), header.typeName.View());
    if (instance != nullptr && header.hasSource)
        instance->SetSourceName(header.source.View());
}

} // namespace foundation::content
