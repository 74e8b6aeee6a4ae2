// Bringing the tree up to date with files that changed on disk.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/DataStreams.h"
#include "Foundation/Content/PathText.h"
#include "Foundation/Core/IO/Stream.h"

#include <cstdint>

namespace foundation::content
{

using core::Array;
using core::Guid;
using core::StringView;
using core::usize;

namespace
{

// Keeps an id from being listed twice when several paths lead to the same instance. It looks at
// one list alone, so an id can still be in both removed and added, as after a file moved.
void AppendOnce(Array<Guid>& list, Guid const& id)
{
    for (Guid const& present : list)
        if (present == id)
            return;
    list.PushBack(id);
}

bool Holds(Array<Guid> const& list, Guid const& id)
{
    for (Guid const& present : list)
        if (present == id)
            return true;
    return false;
}

} // namespace

// Sorts each path by its ending: envelopes can add, replace or remove instances, while other paths
// can only mark an existing owner as changed. The work follows the order of the paths.
void ContentDatabase::Refresh(core::Span<core::BasicString<char8_t> const> paths, ContentChanges& changes)
{
    // The paths may be the failures of an earlier refresh into these same
    // changes, which this one appends to and so may move.
    Array<core::BasicString<char8_t>> copied(m_allocator);
    // Addresses are compared as integers, since ordering pointers into unrelated arrays has no
    // specified result. If failed holds three strings and paths starts at its second, the address
    // lies inside the range and the paths are copied. An empty failed list gives an empty range
    // and no copy.
    auto const at = reinterpret_cast<std::uintptr_t>(paths.Data());
    auto const failed = reinterpret_cast<std::uintptr_t>(changes.failed.Data());
    if (!paths.IsEmpty() && at >= failed && at < failed + changes.failed.Size() * sizeof(core::BasicString<char8_t>))
    {
        copied.Reserve(paths.Size());
        for (core::BasicString<char8_t> const& path : paths)
            copied.PushBack(path);
        paths = core::Span<core::BasicString<char8_t> const>(copied.Data(), copied.Size());
    }
    for (core::BasicString<char8_t> const& path : paths)
    {
        StringView const view = path.View();
        if (detail::EndsWith(view, m_extension.View()))
            RefreshEnvelope(view, view.SubStr(0, view.Size() - m_extension.Size()), changes);
        else
            RefreshDataStream(view, changes);
    }
}

void ContentDatabase::RefreshEnvelope(StringView path, StringView instancePath, ContentChanges& changes)
{
    Instance* const existing = GetInstance(instancePath);
    core::UniquePtr<core::IStream> const stream = m_mount.Open(path, core::sys::FileMode::Read);
    if (!stream)
    {
        // An envelope that can't be opened counts as gone. If the tree had no instance there
        // either, nothing is reported.
        if (existing != nullptr)
        {
            Guid const gone = existing->Id();
            ForgetInstance(existing);
            AppendOnce(changes.removed, gone);
        }
        return;
    }
    Header header;
    if (!ReadHeader(*stream, header) || header.guid.IsNil())
    {
        // The instance already in the tree, if there is one, is kept as it was. A nil id fails
        // here, although the first scan accepts it.
        changes.failed.PushBack(core::BasicString<char8_t>(path, m_allocator));
        return;
    }
    // With the same id and type the instance is updated in place, so pointers to it stay valid.
    // Otherwise it is replaced below.
    if (existing != nullptr && existing->Id() == header.guid &&
        existing->TypeNamespace() == header.typeNamespace.View() && existing->TypeName() == header.typeName.View())
    {
        if (header.hasSource)
            existing->SetSourceName(header.source.View());
        else
            existing->ForgetSourceName();
        Touch();
        AppendOnce(changes.changed, header.guid);
        return;
    }
    // Picks the list for the new id. No instance before: added. Another id before: the old id goes
    // to removed and the new one to added. Same id with another type: changed.
    Array<Guid>* list = &changes.added;
    if (existing != nullptr)
    {
        Guid const old = existing->Id();
        ForgetInstance(existing);
        if (old != header.guid)
            AppendOnce(changes.removed, old);
        else
            list = &changes.changed;
    }

    // Goes down from the root as GetInstance does, but makes the groups that are missing: "a/b/c"
    // ensures groups "a" and "b" and leaves "c" as the instance name.
    Group* group = m_root;
    usize segmentStart = 0;
    for (usize i = 0; i < instancePath.Size(); ++i)
    {
        if (instancePath[i] != u8'/')
            continue;
        if (i > segmentStart)
        {
            StringView const segment = instancePath.SubStr(segmentStart, i - segmentStart);
            Group* const child = group->GetGroup(segment);
            group = child != nullptr ? child : group->AddChildGroup(segment);
            if (group == nullptr)
                return;
        }
        segmentStart = i + 1;
    }
    StringView const name = instancePath.SubStr(segmentStart, instancePath.Size() - segmentStart);
    Instance* const made = group->AddInstance(header.guid, name, header.typeNamespace.View(), header.typeName.View());
    if (made != nullptr && header.hasSource)
        made->SetSourceName(header.source.View());
    AppendOnce(*list, header.guid);
}

void ContentDatabase::RefreshDataStream(StringView path, ContentChanges& changes)
{
    StringView const owner = OwnerPathOf(path, StringView());
    if (owner.IsEmpty())
        return;
    Instance* const instance = GetInstance(owner);
    if (instance == nullptr)
        return;
    // An instance already reported as added or changed needs no second entry for its stream.
    if (Holds(changes.added, instance->Id()) || Holds(changes.changed, instance->Id()))
        return;
    changes.changed.PushBack(instance->Id());
}

} // namespace foundation::content
