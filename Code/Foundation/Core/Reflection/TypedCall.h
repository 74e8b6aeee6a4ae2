#pragma once
// Typed entry points beside the Variant ones, for callers that know the
// parameter and result types once they bind a method or a property: values
// travel as themselves, nothing is boxed or allocated per call. Each is found
// by the Variant entry it answers for, so an entry replaced since finds none
// (or its own) and never a stale one.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Invocation.h"

#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

// What `invoke` does with Variants holding exactly these values: args[i] is
// the address of a value of parameter i's type (references and cv removed);
// a result is made at `result`, the storage of the return type likewise, or
// dropped where `result` is null.
// False, with nothing called, where `invoke` refuses the receiver (a member
// function's instance null or not of its class).
using MethodCallFunction = bool (*)(Instance const& self, void* const* args, void* result);
// The value `get` gives, made at `out` as the property's type; false, with
// nothing made, where `get` gives nothing.
using PropertyReadFunction = bool (*)(Instance const& self, void* out);
// What `set` does with a Variant holding exactly the property's type, given
// the address of such a value; false, with nothing written, where `set`
// refuses the instance.
using PropertyWriteFunction = bool (*)(Instance const& self, void const* value);

// The typed form of the method's invoker, null when it has none or when the
// method names other parameter or result types than its typed form takes
// (a record put together by hand) or names a counted reference by its
// element, so that a caller converting by what the method names always hands
// over the types the call reads.
MethodCallFunction TypedCallOf(MethodInfo const& method) noexcept;
// Likewise for the property's getter and its type.
PropertyReadFunction TypedReadOf(PropertyInfo const& property) noexcept;
// Likewise for the property's setter function and its type.
PropertyWriteFunction TypedWriteOf(PropertyInfo const& property) noexcept;

// Registration code pairs each entry with its typed form and the types it takes.
void RegisterTypedCall(MethodInvokeFunction invoke, MethodCallFunction call, TypeInfoGetter returnType,
                       ParamInfo const* params, u32 paramCount);
void RegisterTypedRead(PropertyGetFunction get, PropertyReadFunction read, TypeInfo const* type);
void RegisterTypedWrite(PropertySetFunction set, PropertyWriteFunction write, TypeInfo const* type);
// Drops the typed forms of the type's own methods and properties. A plugin's
// entries live in its library: once that is closed, another library may
// place other entries at the same addresses.
void ForgetTypedEntries(TypeInfo const& type) noexcept;

namespace detail
{

// The value for parameter A at `address`; moved for an rvalue reference.
template <class A>
decltype(auto) TypedArgument(void* address)
{
    using V = std::remove_cvref_t<A>;
    if constexpr (std::is_rvalue_reference_v<A>)
        return static_cast<V&&>(*static_cast<V*>(address));
    else
        return (*static_cast<V*>(address));
}

template <class R, class Run>
void MakeTypedResult(void* result, Run const& run)
{
    if constexpr (std::is_void_v<R>)
        run();
    else if (result == nullptr)
        (void)run();
    else
        ::new (result) std::remove_cvref_t<R>(run());
}

// The typed form of MethodReflect<F, Owner>::Invoke: the same receiver check,
// then the call on the values themselves.
template <auto F, class Owner, class List>
struct TypedCaller;
template <auto F, class Owner, class... Args>
struct TypedCaller<F, Owner, TypeList<Args...>>
{
    static bool Call(Instance const& self, void* const* args, void* result)
    {
        return Run(self, args, result, std::index_sequence_for<Args...>());
    }

    template <usize... I>
    static bool Run(Instance const& self, [[maybe_unused]] void* const* args, [[maybe_unused]] void* result,
                    std::index_sequence<I...>)
    {
        using Traits = FunctionTraits<decltype(F)>;
        using R = typename Traits::Return;
        if constexpr (Traits::kIsMember)
        {
            using C = std::conditional_t<Traits::kIsConst, typename Traits::Class const, typename Traits::Class>;
            if (self.Pointer() == nullptr || !IsSameOrDerivedFrom(self.Type(), TypeOf<Owner>()))
                return false;
            C* object = static_cast<Owner*>(self.Pointer());
            MakeTypedResult<R>(result,
                               [&]() -> decltype(auto) { return (object->*F)(TypedArgument<Args>(args[I])...); });
        }
        else
        {
            (void)self;
            MakeTypedResult<R>(result, [&]() -> decltype(auto) { return F(TypedArgument<Args>(args[I])...); });
        }
        return true;
    }
};

template <auto F, class Owner>
using TypedCallerOf = TypedCaller<F, Owner, typename FunctionTraits<decltype(F)>::template Apply<TypeList>>;

// A counted reference is named by its element's record, as a reference to
// the element is: a record naming it does not say what the typed form reads.
template <class... A>
struct NoCountedReference
{
    static constexpr bool kValue = (!IsRefPtr<A> && ...);
};
template <auto F>
inline constexpr bool kNamesWhatTypedFormReads =
    FunctionTraits<decltype(F)>::template Apply<NoCountedReference>::kValue &&
    !IsRefPtr<typename FunctionTraits<decltype(F)>::Return>;

// The typed form of PropertyGet<T, M, Member>.
template <class T, class M, auto Member>
bool PropertyRead(Instance const& self, void* out)
{
    T* object = static_cast<T*>(self.Pointer());
    if (object == nullptr)
        return false;
    ::new (out) M(object->*Member);
    return true;
}

} // namespace detail

} // namespace foundation::core
