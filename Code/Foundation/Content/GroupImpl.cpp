/*
 * Keeps and searches the name-ordered lists of child groups and instances that form a content
 * tree. Order ignores ASCII case but lookup compares exact names, so insertion bisects a list
 * while lookup walks it. The Create methods look for an existing name first and then use the Add
 * methods, which have the database make the node and insert only its pointer here. Bisection
 * relies on sorted lists, so a name changed in place calls for ResortChildren before the next
 * insertion.
 */
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/PathText.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/Format.h"

namespace foundation::content
{

using core::Array;
using core::Guid;
using core::String;
using core::StringView;
using core::usize;

namespace
{

// 'B' becomes 'b'. Bytes above 0x7F, as in multi-byte UTF-8 characters, pass unchanged.
char8_t FoldAscii(char8_t unit) noexcept
{
    return unit >= u8'A' && unit <= u8'Z' ? static_cast<char8_t>(unit - u8'A' + u8'a') : unit;
}

// Before the first element that the name is less than: after every element
// equal to it once case is folded. The lists are kept in this order, so the
// point is found by bisection.
template <typename T>
usize InsertionPoint(Array<T*> const& list, StringView name)
{
    // No element before `low` is greater than the name, and every element from `high` on is. For
    // "b" in "a", "B", "c": middle 1 is not greater, so low becomes 2; middle 2 is greater, so
    // high becomes 2; the result is 2, just after "B".
    usize low = 0;
    usize high = list.Size();
    while (low < high)
    {
        usize const middle = low + (high - low) / 2;
        if (Group::NameLess(name, list[middle]->Name()))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// A plain walk, because "Rock" and "rock" are equal in the list's order and may stand either way
// round. Of several identical names the first in the list is returned.
template <typename T>
T* FindNamed(Array<T*> const& list, StringView name)
{
    for (T* element : list)
    {
        if (element->Name() == name)
            return element;
    }
    return nullptr;
}

// With "Rock" and "Rock.2" in the list, base "Rock" gives "Rock.3". Each try is formatted from
// `base` again, so suffixes do not pile up as "Rock.2.3".
template <typename T>
String UniqueName(Array<T*> const& list, StringView base, core::IAllocator& allocator)
{
    String candidate(base, allocator);
    for (core::u64 number = 2; FindNamed(list, candidate.View()) != nullptr; ++number)
    {
        candidate.Clear();
        core::FormatToV(candidate, u8"{}.{}", base, number);
    }
    return candidate;
}

template <typename T>
void SortByName(Array<T*>& list, core::IAllocator& allocator)
{
    Array<T*> scratch(allocator);
    list.Sort([](T const* a, T const* b) { return Group::NameLess(a->Name(), b->Name()); }, scratch);
}

// A null pointer in the type's record becomes an empty view, so the instance records an empty text
// for it.
StringView TextOf(char const* text)
{
    return text != nullptr ? StringView(reinterpret_cast<char8_t const*>(text)) : StringView();
}

} // namespace

// Does not enter itself in the parent's list; AddChildGroup does that. A null parent marks the
// root.
Group::Group(ContentDatabase& database, Group* parent, StringView name)
    : m_database(database), m_parent(parent), m_name(name, database.Allocator()), m_groups(database.Allocator()),
      m_instances(database.Allocator())
{
}

// Climbs to the root collecting names, then joins them in reverse. For "Rocks" in an unnamed group
// in "Props", the chain is Rocks, Props, the reserved length 6 + 6 = 12, and the path
// "Props/Rocks", which needs 11.
String Group::Path() const
{
    core::IAllocator& allocator = m_database.Allocator();
    Array<Group const*> chain(allocator);
    usize length = 0;
    // Stops at the group without a parent before looking at its name, so the root's name is never
    // part of a path.
    for (Group const* group = this; group->m_parent != nullptr; group = group->m_parent)
    {
        if (group->m_name.IsEmpty())
            continue;
        chain.PushBack(group);
        length += group->m_name.Size() + 1;
    }
    String path(allocator);
    path.Reserve(length);
    for (usize i = chain.Size(); i > 0; --i)
    {
        if (!path.IsEmpty())
            path.PushBack(u8'/');
        path.Append(chain[i - 1]->m_name.View());
    }
    return path;
}

Group* Group::GetGroup(StringView name) const
{
    return FindNamed(m_groups, name);
}

Instance* Group::GetInstance(StringView name) const
{
    return FindNamed(m_instances, name);
}

// "Rock" is less than "rock.2": four bytes agree once folded, then size 4 is below 6. "Rock" and
// "rock" are not less either way, which the sort and the bisection treat as equal.
bool Group::NameLess(StringView a, StringView b) noexcept
{
    usize const shorter = a.Size() < b.Size() ? a.Size() : b.Size();
    char8_t const* left = a.Data();
    char8_t const* right = b.Data();
    for (usize i = 0; i < shorter; ++i)
    {
        char8_t const x = FoldAscii(left[i]);
        char8_t const y = FoldAscii(right[i]);
        if (x != y)
            return x < y;
    }
    return a.Size() < b.Size();
}

Group* Group::AddChildGroup(StringView name)
{
    Group* const group = m_database.NewGroup(this, name);
    // When the database gives no group, the list stays as it was and the caller gets null.
    if (group != nullptr)
        m_groups.Insert(InsertionPoint(m_groups, group->Name()), group);
    return group;
}

Instance* Group::AddInstance(Guid const& id, StringView name, StringView typeNamespace, StringView typeName)
{
    Instance* const instance = m_database.NewInstance(*this, id, name, typeNamespace, typeName);
    if (instance != nullptr)
        m_instances.Insert(InsertionPoint(m_instances, instance->Name()), instance);
    return instance;
}

void Group::ResortChildren()
{
    m_database.Touch();
    SortByName(m_groups, m_database.Allocator());
    SortByName(m_instances, m_database.Allocator());
}

// The revision is touched even when the instance is not in the list. The match is by pointer, so
// another instance of the same name stays.
void Group::RemoveInstance(Instance* instance)
{
    m_database.Touch();
    for (usize i = 0; i < m_instances.Size(); ++i)
    {
        if (m_instances[i] == instance)
        {
            m_instances.RemoveAt(i);
            return;
        }
    }
}

Group* Group::CreateGroup(StringView name)
{
    Group* const existing = GetGroup(name);
    return existing != nullptr ? existing : AddChildGroup(name);
}

Instance* Group::CreateInstance(StringView name, core::TypeInfo const& type)
{
    if (Instance* const existing = GetInstance(name))
        return existing;
    Guid id = Guid::Generate(m_database.Rng());
    // The Guid is looked up in the whole database, not just this group, and drawn again until it
    // is free.
    while (m_database.GetInstance(id) != nullptr)
        id = Guid::Generate(m_database.Rng());
    return AddInstance(id, name, TextOf(type.typeNamespace), TextOf(type.name));
}

Instance* Group::CreateInstanceWithId(Guid const& id, StringView name, core::TypeInfo const& type)
{
    // For a name already present, the given Guid and type are ignored, so a caller that depends on
    // them has to compare the returned instance's own.
    if (Instance* const existing = GetInstance(name))
        return existing;
    return AddInstance(id, name, TextOf(type.typeNamespace), TextOf(type.name));
}

String Group::UniqueInstanceName(StringView base) const
{
    return UniqueName(m_instances, base, m_database.Allocator());
}

String Group::UniqueGroupName(StringView base) const
{
    return UniqueName(m_groups, base, m_database.Allocator());
}

} // namespace foundation::content
