#pragma once
// Private to the units that describe the core value types: the once-only fill
// of an interned record and the small functions behind the operator methods.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/TypeData.h"

namespace foundation::core::core_reflection
{

inline constexpr char kNamespace[] = "rtti::core";

// Builds the description once and copies it over T's interned record, so every
// holder of TypeOf<T>() sees it. A container attached to the placeholder
// before (the matrices' element table) survives the copy.
template <class T, TypeData (*Describe)()>
void FillOnce()
{
    static TypeData rttiTypeData = Describe();
    static bool const rttiOnce = []
    {
        rttiTypeData.info.container = TypeOf<T>().container;
        FillInternedRecord<T>(rttiTypeData.info);
        return true;
    }();
    (void)rttiOnce;
}

// Selects one overload of a native function by its signature.
template <class Signature>
constexpr Signature* Pick(Signature* function) noexcept
{
    return function;
}

template <class A, class B = A>
auto Sum(A a, B b)
{
    return a + b;
}
template <class A, class B = A>
auto Difference(A a, B b)
{
    return a - b;
}
template <class A, class B = A>
auto Product(A a, B b)
{
    return a * b;
}
template <class A, class B = A>
auto Quotient(A a, B b)
{
    return a / b;
}

// Exact component comparison: a NaN never matches, 0 equals -0.
template <class T>
bool EqualValues(T a, T b)
{
    return a == b;
}

// Every sign bit flipped, so 0 becomes -0.
template <class T>
T Negated(T v)
{
    return -v;
}

} // namespace foundation::core::core_reflection
