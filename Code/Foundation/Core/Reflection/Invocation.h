#pragma once
// Calling reflected methods and constructors with Variant arguments. Types
// match exactly: the caller converts first. The conversions are an
// Array<Variant> of exactly typed elements for an Array<E> parameter, and a
// 64-bit integer or a double for an enumeration, as properties take them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

#include <type_traits>
#include <utility>

namespace foundation::core
{

namespace detail
{

template <class T>
struct ArrayElement
{
    using Type = void;
};
template <class E>
struct ArrayElement<Array<E>>
{
    using Type = E;
};

// A value holds exactly M when its owned type is M.
template <class M>
bool HoldsExactly(Variant const& value)
{
    return value.Is<M>() && value.Data() != nullptr;
}

template <class M>
M const& HeldValue(Variant const& value)
{
    return *static_cast<M const*>(value.Data());
}

// An enumeration member or parameter also takes a 64-bit integer or a double, truncated
// toward zero and stored in the enumeration's width without a range check.
// A double that has no 64-bit value (NaN, an infinity, beyond the range) is
// refused: converting it would be undefined.
template <class E>
bool EnumerationFromDouble(double number, E& out)
{
    // 2^63 is exact as a double; anything from it up, below -2^63, or NaN
    // fails one of the comparisons.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        return false;
    out = static_cast<E>(static_cast<std::underlying_type_t<E>>(static_cast<i64>(number)));
    return true;
}

template <class E>
bool EnumerationFromNumber(Variant const& value, E& out)
{
    if (HoldsExactly<i64>(value))
    {
        out = static_cast<E>(static_cast<std::underlying_type_t<E>>(HeldValue<i64>(value)));
        return true;
    }
    if (HoldsExactly<double>(value))
        return EnumerationFromDouble(HeldValue<double>(value), out);
    return false;
}

template <class V>
concept ObjectClass = std::is_base_of_v<Object, V>;

// Objects travel as object references; they are accepted for a RefPtr<U>
// parameter (null included) and for a U& parameter (not null) when the
// object is a U. An empty value is a script's null: a null RefPtr<U>.
template <class V>
concept ObjectParameter = IsRefPtr<V> || ObjectClass<V>;

template <class V>
bool AcceptObject(Variant const& value)
{
    if constexpr (IsRefPtr<V>)
    {
        if (value.IsEmpty())
            return true;
    }
    if (!value.IsObject())
        return false;
    Object* object = value.AsObject();
    if constexpr (IsRefPtr<V>)
    {
        using U = typename RefPtrElement<V>::Type;
        return object == nullptr || IsSameOrDerivedFrom(&object->GetType(), U::StaticType());
    }
    else
    {
        return object != nullptr && IsSameOrDerivedFrom(&object->GetType(), V::StaticType());
    }
}

template <class A>
bool AcceptArg(Variant const& value)
{
    using V = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<V, Variant>)
    {
        return true;
    }
    else if constexpr (ObjectParameter<V>)
    {
        return AcceptObject<V>(value);
    }
    else
    {
        if (value.Is<V>() && value.Data() != nullptr)
            return true;
        // A text parameter takes an owned string as well as a view.
        if constexpr (std::is_same_v<V, StringView>)
            return value.Is<String>() && value.Data() != nullptr;
        if constexpr (std::is_enum_v<V>)
        {
            V converted{};
            return EnumerationFromNumber(value, converted);
        }
        using E = typename ArrayElement<V>::Type;
        if constexpr (!std::is_void_v<E> && !std::is_same_v<E, Variant>)
        {
            if (!value.Is<Array<Variant>>() || value.Data() == nullptr)
                return false;
            for (Variant const& element : *static_cast<Array<Variant> const*>(value.Data()))
            {
                if (!element.Is<E>() || element.Data() == nullptr)
                    return false;
            }
            return true;
        }
        else
        {
            return false;
        }
    }
}

// The argument value of type A from an accepted Variant: a copy of the held
// value; for an Array<E> parameter given an Array<Variant>, a new array of
// the elements in order; for an enumeration given a number, its value.
template <class A>
std::remove_cvref_t<A> ConvertArg(Variant& value)
{
    using V = std::remove_cvref_t<A>;
    using E = typename ArrayElement<V>::Type;
    if constexpr (!std::is_void_v<E> && !std::is_same_v<E, Variant>)
    {
        if (!value.Is<V>())
        {
            auto const& source = *static_cast<Array<Variant> const*>(value.Data());
            V converted;
            converted.Reserve(source.Size());
            for (Variant const& element : source)
                converted.PushBack(*static_cast<E const*>(element.Data()));
            return converted;
        }
    }
    if constexpr (std::is_same_v<V, StringView>)
    {
        if (!value.Is<V>())
            return StringView(*static_cast<String const*>(value.Data()));
    }
    if constexpr (std::is_enum_v<V>)
    {
        if (!value.Is<V>())
        {
            V converted{};
            EnumerationFromNumber(value, converted);
            return converted;
        }
    }
    return *static_cast<V const*>(value.Data());
}

template <class V>
inline constexpr bool kArgOwnsValue =
    IsRefPtr<V> || std::is_enum_v<V> || std::is_same_v<V, StringView> || !std::is_void_v<typename ArrayElement<V>::Type>;

struct NoStorage
{
};

// One argument read from its Variant: a reference to the held value, or a
// value made for the call (a converted array or number, a counted
// reference). Lives until the end of the call's full expression.
template <class A>
class ArgValue
{
    using V = std::remove_cvref_t<A>;

public:
    explicit ArgValue(Variant& value)
    {
        if constexpr (std::is_same_v<V, Variant>)
        {
            m_pointer = &value;
        }
        else if constexpr (IsRefPtr<V>)
        {
            using U = typename RefPtrElement<V>::Type;
            m_owned = V(static_cast<U*>(value.AsObject()));
            m_pointer = &m_owned.Value();
        }
        else if constexpr (ObjectClass<V>)
        {
            m_pointer = static_cast<V*>(value.AsObject());
        }
        else if constexpr (kArgOwnsValue<V>)
        {
            if (value.Is<V>())
            {
                m_pointer = static_cast<V*>(value.Data());
            }
            else
            {
                m_owned = ConvertArg<A>(value);
                m_pointer = &m_owned.Value();
            }
        }
        else
        {
            m_pointer = static_cast<V*>(value.Data());
        }
    }

    decltype(auto) Get()
    {
        if constexpr (std::is_rvalue_reference_v<A>)
            return std::move(*m_pointer);
        else
            return (*m_pointer);
    }

private:
    V* m_pointer = nullptr;
    [[no_unique_address]] std::conditional_t<kArgOwnsValue<V>, Optional<V>, NoStorage> m_owned;
};

template <class... Args, usize... I>
bool ArgsMatch(Span<Variant>& args, std::index_sequence<I...>)
{
    return (AcceptArg<Args>(args[I]) && ...);
}

// The result is taken inside the call's full expression, so that a returned
// reference into an argument made for the call is read while it lives. A
// Variant result is the value itself, never a Variant holding a Variant.
template <class R>
Variant HoldResult(R&& result)
{
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<V, Variant>)
        return Variant(static_cast<R&&>(result));
    else
        return Variant::From<V>(static_cast<R&&>(result));
}

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)>
{
    using Return = R;
    using Class = void;
    static constexpr bool kIsMember = false;
    static constexpr bool kIsConst = false;
    static constexpr u32 kArity = sizeof...(A);
    template <template <class...> class L>
    using Apply = L<A...>;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)>
{
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)>
{
    using Return = R;
    using Class = C;
    static constexpr bool kIsMember = true;
    static constexpr bool kIsConst = false;
    static constexpr u32 kArity = sizeof...(A);
    template <template <class...> class L>
    using Apply = L<A...>;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)>
{
    static constexpr bool kIsConst = true;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)>
{
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...) const>
{
};

template <class... A>
struct TypeList
{
};

template <auto F, class... Args, usize... I>
Result<Variant, ErrorCode> InvokeFreeImpl(Span<Variant> args, std::index_sequence<I...> indices)
{
    using R = typename FunctionTraits<decltype(F)>::Return;
    if (args.Size() != sizeof...(Args) || !ArgsMatch<Args...>(args, indices))
        return ErrorCode::InvalidArgument;
    if constexpr (std::is_void_v<R>)
    {
        F(ArgValue<Args>(args[I]).Get()...);
        return Result<Variant, ErrorCode>(kMadeInPlace, [] { return Variant(); });
    }
    else
    {
        // Made straight into the result: the variant is never moved.
        return Result<Variant, ErrorCode>(kMadeInPlace,
                                          [&] { return HoldResult<R>(F(ArgValue<Args>(args[I]).Get()...)); });
    }
}

// `Owner` is the class the method was registered on: the instance must view
// one (or a type derived from it) before its address is used as the object.
template <auto F, class Owner, class... Args, usize... I>
Result<Variant, ErrorCode> InvokeMemberImpl(Instance const& self, Span<Variant> args, std::index_sequence<I...> indices)
{
    using Traits = FunctionTraits<decltype(F)>;
    using R = typename Traits::Return;
    using C = std::conditional_t<Traits::kIsConst, typename Traits::Class const, typename Traits::Class>;
    if (self.Pointer() == nullptr || !IsSameOrDerivedFrom(self.Type(), TypeOf<Owner>()))
        return ErrorCode::InvalidArgument;
    if (args.Size() != sizeof...(Args) || !ArgsMatch<Args...>(args, indices))
        return ErrorCode::InvalidArgument;
    C* object = static_cast<Owner*>(self.Pointer());
    if constexpr (std::is_void_v<R>)
    {
        (object->*F)(ArgValue<Args>(args[I]).Get()...);
        return Result<Variant, ErrorCode>(kMadeInPlace, [] { return Variant(); });
    }
    else
    {
        // Made straight into the result: the variant is never moved.
        return Result<Variant, ErrorCode>(
            kMadeInPlace, [&] { return HoldResult<R>((object->*F)(ArgValue<Args>(args[I]).Get()...)); });
    }
}

template <auto F, class Owner, class List>
struct MethodInvoker;
template <auto F, class Owner, class... Args>
struct MethodInvoker<F, Owner, TypeList<Args...>>
{
    static Result<Variant, ErrorCode> Invoke(Instance const& self, Span<Variant> args)
    {
        if constexpr (FunctionTraits<decltype(F)>::kIsMember)
            return InvokeMemberImpl<F, Owner, Args...>(self, args, std::index_sequence_for<Args...>());
        else
            return InvokeFreeImpl<F, Args...>(args, std::index_sequence_for<Args...>());
    }
};

// One instantiation per registered function. `Owner` is the class it was
// registered on (the function's own class by default).
template <auto F, class Owner = typename FunctionTraits<decltype(F)>::Class>
struct MethodReflect
{
    using Traits = FunctionTraits<decltype(F)>;
    using Return = typename Traits::Return;
    static constexpr bool kIsStatic = !Traits::kIsMember;
    static constexpr bool kIsConst = Traits::kIsConst;

    static TypeInfo const* ReturnType() { return ReturnTypeInfo<Return>(); }
    static Result<Variant, ErrorCode> Invoke(Instance const& self, Span<Variant> args)
    {
        return MethodInvoker<F, Owner, typename Traits::template Apply<TypeList>>::Invoke(self, args);
    }
};

// For functions taking and returning Variant under a script-facing result
// type R: any other result becomes an empty value.
template <auto F, class R, class Owner = typename FunctionTraits<decltype(F)>::Class>
Result<Variant, ErrorCode> InvokeReturningAs(Instance const& self, Span<Variant> args)
{
    Result<Variant, ErrorCode> result = MethodReflect<F, Owner>::Invoke(self, args);
    if (!result.HasValue())
        return result;
    TypeInfo const* expected = ReturnTypeInfo<R>();
    TypeInfo const* actual = result.Value().Type();
    if (expected != nullptr && IsSameOrDerivedFrom(actual, *expected))
        return result;
    return Variant();
}

template <class T, class... Args, usize... I>
Result<Variant, ErrorCode> ConstructImpl(Span<Variant> args, std::index_sequence<I...> indices)
{
    if (args.Size() != sizeof...(Args) || !ArgsMatch<Args...>(args, indices))
        return ErrorCode::InvalidArgument;
    if constexpr (ObjectClass<T>)
    {
        RefPtr<T> object = MakeRef<T>(DefaultAllocator(), ArgValue<Args>(args[I]).Get()...);
        if (!object)
            return ErrorCode::OutOfMemory;
        return Variant::From<RefPtr<T>>(std::move(object));
    }
    else if constexpr (sizeof...(Args) == 0)
    {
        return Variant::From<T>(T());
    }
    else if constexpr (std::is_constructible_v<T, Args...>)
    {
        return Variant::From<T>(T(ArgValue<Args>(args[I]).Get()...));
    }
    else
    {
        return Variant::From<T>(T{ArgValue<Args>(args[I]).Get()...});
    }
}

template <class T, class... Args>
struct ConstructorReflect
{
    static Result<Variant, ErrorCode> Invoke(Span<Variant> args)
    {
        return ConstructImpl<T, Args...>(args, std::index_sequence_for<Args...>());
    }
};

} // namespace detail

// The constructors of `type` whose arity matches, in registration order; the
// first success is the result.
Result<Variant, ErrorCode> Construct(TypeInfo const& type, Span<Variant> args);

template <class T>
T* Cast(Object* object)
{
    if (object == nullptr || !IsSameOrDerivedFrom(&object->GetType(), T::StaticType()))
        return nullptr;
    return static_cast<T*>(object);
}

// Every registered type derived from `base`, sorted by "category", then by
// "displayName" (the name when it has none).
void EnumerateDerived(TypeInfo const& base, Array<TypeInfo const*>& out);

// Writes the source's value into whatever the target designates.
bool AssignValue(Variant& target, Variant& source);

} // namespace foundation::core
