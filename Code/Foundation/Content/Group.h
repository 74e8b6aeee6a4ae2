#pragma once
// A directory of a content database: child groups and instances, each list
// kept in name order (ASCII case folded, ties in insertion order). Groups
// are made, owned and freed by their database only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{
struct TypeInfo;
}

namespace foundation::content
{

class ContentDatabase;
class Instance;

class Group
{
public:
    Group(Group const&) = delete;
    Group& operator=(Group const&) = delete;

    ContentDatabase& Database() const noexcept { return m_database; }
    core::StringView Name() const noexcept { return m_name.View(); }
    Group* Parent() const noexcept { return m_parent; }
    core::Span<Group* const> Groups() const noexcept { return {m_groups.Data(), m_groups.Size()}; }
    core::Span<Instance* const> Instances() const noexcept { return {m_instances.Data(), m_instances.Size()}; }

    // Empty for the root; the names from the root down joined by '/', where
    // groups with an empty name add nothing. Built without recursion, so
    // trees of any depth are safe.
    core::String Path() const;

    // The first child of exactly that name (case-sensitive), or null.
    Group* GetGroup(core::StringView name) const;
    Instance* GetInstance(core::StringView name) const;

    // Bytes compared pairwise with only 'A' to 'Z' folded to lower case; a
    // prefix is less than the longer name.
    static bool NameLess(core::StringView a, core::StringView b) noexcept;

    // Made through the database and inserted after every name equal to it
    // once case is folded. Existing names are not looked for.
    Group* AddChildGroup(core::StringView name);
    Instance* AddInstance(core::Guid const& id, core::StringView name, core::StringView typeNamespace,
                          core::StringView typeName);

    // Touches the revision and re-sorts both lists stably.
    void ResortChildren();
    // Touches the revision; the others keep their order. The instance is
    // not freed.
    void RemoveInstance(Instance* instance);

    // The child of exactly that name, else a new one. No directory is made.
    Group* CreateGroup(core::StringView name);
    // The instance of exactly that name whatever its type, else a new one
    // with a Guid that no asset of the database has. Nothing is written.
    Instance* CreateInstance(core::StringView name, core::TypeInfo const& type);
    // The same with the given Guid, which is not checked.
    Instance* CreateInstanceWithId(core::Guid const& id, core::StringView name, core::TypeInfo const& type);

    // `base`, or the first of "<base>.2", "<base>.3" ... that no instance
    // (child group) of this group has, compared case-sensitively.
    core::String UniqueInstanceName(core::StringView base) const;
    core::String UniqueGroupName(core::StringView base) const;

private:
    friend class ContentDatabase;

    Group(ContentDatabase& database, Group* parent, core::StringView name);

    ContentDatabase& m_database;
    Group* m_parent;
    core::String m_name;
    core::Array<Group*> m_groups;
    core::Array<Instance*> m_instances;
};

} // namespace foundation::content
