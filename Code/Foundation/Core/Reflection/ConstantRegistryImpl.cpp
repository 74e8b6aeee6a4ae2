/*
 * Holds the constants in one array and finds them by a linear scan over namespace and name.
 * Register runs that scan before it appends, so a pair occurs once and the index order is the
 * registration order.
 */
#include "Foundation/Core/Reflection/ConstantRegistry.h"
#include "Foundation/Core/Reflection/TypeData.h"

namespace foundation::core
{

bool ConstantRegistry::NameEquals(char const* a, char const* b) noexcept
{
    // The qualifier is needed: a bare NameEquals would find this member and call itself without
    // end.
    return core::NameEquals(a, b);
}

void ConstantRegistry::Register(char const* ns, char const* name, TypeInfo const* type, Variant value)
{
    if (Find(ns, name) != nullptr)
        return;
    NamedConstant& constant = m_constants.EmplaceBack();
    // Both strings are kept as pointers, so they must outlive the registry.
    constant.name = name;
    constant.typeNamespace = ns;
    constant.type = type;
    constant.value = std::move(value);
}

NamedConstant const* ConstantRegistry::Find(char const* ns, char const* name) const
{
    for (NamedConstant const& constant : m_constants)
    {
        if (NameEquals(constant.typeNamespace, ns) && NameEquals(constant.name, name))
            return &constant;
    }
    return nullptr;
}

NamedConstant const& ConstantRegistry::At(u64 index) const
{
    FOUNDATION_ASSERT(index < m_constants.Size());
    return m_constants[index];
}

Span<NamedConstant const> ConstantRegistry::All() const
{
    return Span<NamedConstant const>(m_constants.Data(), m_constants.Size());
}

ConstantRegistry& GlobalConstantRegistry()
{
    static ConstantRegistry registry;
    return registry;
}

} // namespace foundation::core
