#pragma once
// Named constants that scripts see as globals ("kPi" in "rtti::core").
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Variant.h"

namespace foundation::core
{

struct NamedConstant
{
    char const* name = nullptr;
    char const* typeNamespace = nullptr;
    TypeInfo const* type = nullptr;
    alignas(16) Variant value;
};

// No lock: constants are registered during start-up only.
class ConstantRegistry
{
public:
    // A second constant of the same namespace and name is ignored: the first
    // value stays.
    void Register(char const* ns, char const* name, TypeInfo const* type, Variant value);
    NamedConstant const* Find(char const* ns, char const* name) const;
    u64 Count() const { return m_constants.Size(); }
    NamedConstant const& At(u64 index) const;
    Span<NamedConstant const> All() const;

    static bool NameEquals(char const* a, char const* b) noexcept;

private:
    Array<NamedConstant> m_constants;
};

// Made on first use, destroyed at exit.
ConstantRegistry& GlobalConstantRegistry();

} // namespace foundation::core
