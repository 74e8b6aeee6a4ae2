#pragma once
// Element tags: the process-wide registry of creatable node types, and the
// set of tags and aliases one document may use.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

class Node;

class ElementTypes
{
public:
    // The "element" string attribute when there is one, else the type's name.
    static core::StringView TagOf(core::TypeInfo const& type);
    // Only reflected Node types with a creator; the first type of a tag wins.
    static bool Register(core::TypeInfo const& type);
    static void Unregister(core::TypeInfo const& type);
    // Exact, case-sensitive; null when none.
    static core::TypeInfo const* Find(core::StringView tag);
    static void ForEach(core::Function<void(core::StringView tag, core::TypeInfo const& type)> const& fn);
};

// The GUI's own element types, in their fixed order; once per process.
void RegisterGuiElements();

class ElementSet
{
public:
    struct AliasEntry
    {
        core::String alias;
        core::String tag;
    };

    ElementSet() = default;
    ElementSet(ElementSet&&) = default;
    ElementSet& operator=(ElementSet&&) = default;

    static ElementSet All();
    static ElementSet None();
    void Allow(core::StringView tag) { m_allowed.PushBack(core::String(tag)); }
    void Alias(core::StringView alias, core::StringView tag) { m_aliases.PushBack({core::String(alias), core::String(tag)}); }
    // Aliases apply in the order added, so they chain when added in chain order.
    core::TypeInfo const* Resolve(core::StringView name) const;
    // Null unless the name resolves to a type whose creator makes a Node.
    core::RefPtr<Node> Create(core::StringView name, core::IAllocator& allocator) const;

private:
    bool m_allowAll = true;
    core::Array<core::String> m_allowed;
    core::Array<AliasEntry> m_aliases;
};

} // namespace foundation::gui
