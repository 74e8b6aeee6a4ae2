#pragma once
// The generated functions behind reflected properties, and the tables through
// which reflected sequences are reached. Scripts and markup drive them with
// values from outside, so a wrong value type or an index past the end fails
// with an error code instead of reaching memory.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

#include <bit>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace foundation::core
{

// Moves the element at `from` to `to` by swapping neighbours, keeping the
// order of the others.
template <class A>
void BubbleMove(A& array, u64 from, u64 to)
{
    while (from < to)
    {
        std::swap(array[from], array[from + 1]);
        ++from;
    }
    while (from > to)
    {
        std::swap(array[from], array[from - 1]);
        --from;
    }
}

namespace detail
{

template <class P>
struct MemberPointerTraits;
template <class C, class M>
struct MemberPointerTraits<M C::*>
{
    using Class = C;
    using Member = M;
};

template <class T>
T* InstanceAs(Instance const& self) noexcept
{
    return static_cast<T*>(self.Pointer());
}

constexpr Status kStatusOk = ToStatus(ErrorCode::Ok);

// --- member properties ---

template <class T, class M, auto Member>
Variant PropertyGet(Instance const& self)
{
    T* object = InstanceAs<T>(self);
    if (object == nullptr)
        return {};
    return Variant::From<M>(object->*Member);
}

// Every value PropertySet's one-comparison tests did not take: type records
// compared, numbers converted. Kept out of line so that the common writes
// save and restore nothing.
template <class T, class M, auto Member>
[[gnu::noinline]] Status PropertySetChecked(T* object, Variant const& value)
{
    if (object == nullptr)
        return ToStatus(ErrorCode::InvalidArgument);
    if (HoldsExactly<M>(value))
    {
        object->*Member = HeldValue<M>(value);
        return kStatusOk;
    }
    if constexpr (std::is_enum_v<M>)
    {
        M converted{};
        if (EnumerationFromNumber(value, converted))
        {
            object->*Member = converted;
            return kStatusOk;
        }
    }
    return ToStatus(ErrorCode::InvalidArgument);
}

// The common writes fall straight through to the store: each test that
// fails jumps out to the full one, which answers as it always did.
template <class T, class M, auto Member>
Status PropertySet(Instance const& self, Variant const& value)
{
    T* object = InstanceAs<T>(self);
    if constexpr (Variant::kHoldsInline<M>)
    {
        if (value.HasOpsOf<M>() && object != nullptr) [[likely]]
        {
            object->*Member = value.InlineValue<M>();
            return kStatusOk;
        }
    }
    if constexpr (std::is_enum_v<M>)
    {
        // Scripts and markup hand enumerations over as doubles. A double is
        // never an M, so this answers as the full test would.
        if (value.HasOpsOf<double>() && object != nullptr) [[likely]]
        {
            M converted{};
            if (!EnumerationFromDouble(value.InlineValue<double>(), converted)) [[unlikely]]
                return ToStatus(ErrorCode::InvalidArgument);
            object->*Member = converted;
            return kStatusOk;
        }
    }
    return PropertySetChecked<T, M, Member>(object, value);
}

// The setter of a member property. One of a small trivially copyable type
// also carries the member's place and value operations, for the store at the
// call site; the offset is the member pointer's value, which the Itanium C++
// ABI defines as the member's byte offset within T.
template <class T, class M, auto Member>
PropertySetter MemberPropertySetter()
{
    PropertySetter setter;
    setter.function = &PropertySet<T, M, Member>;
    constexpr usize kWidth = sizeof(M);
    if constexpr (std::is_trivially_copyable_v<M> && std::is_trivially_copy_assignable_v<M> &&
                  Variant::kHoldsInline<M> && sizeof(M T::*) == sizeof(std::ptrdiff_t) &&
                  (kWidth == 1 || kWidth == 2 || kWidth == 4 || kWidth == 8 || kWidth == 12 || kWidth == 16))
    {
        M T::* const member = Member;
        setter.memberOps = &kVariantVTable<M>;
        setter.memberOffset = static_cast<u32>(std::bit_cast<std::ptrdiff_t>(member));
        setter.memberWidth = static_cast<u32>(kWidth);
        setter.numberOps = setter.memberOps;
        // A bool underneath turns any nonzero number into true, which the
        // low bytes of the integer do not; its doubles take the function.
        if constexpr (std::is_enum_v<M>)
        {
            if constexpr (!std::is_same_v<std::underlying_type_t<M>, bool>)
                setter.numberOps = &kVariantVTable<double>;
        }
    }
    return setter;
}

template <class T, class M, auto Member>
void* PropertyAddress(Instance const& self)
{
    T* object = InstanceAs<T>(self);
    return object != nullptr ? static_cast<void*>(&(object->*Member)) : nullptr;
}

// --- getter and setter properties ---

template <class T, class M, auto Getter>
Variant GetterPropertyGet(Instance const& self)
{
    T* object = InstanceAs<T>(self);
    if (object == nullptr)
        return {};
    return Variant::From<M>(M((object->*Getter)()));
}

template <class... A>
struct FirstOfList
{
    using Type = void;
};
template <class A, class... Rest>
struct FirstOfList<A, Rest...>
{
    using Type = std::remove_cvref_t<A>;
};

// The value type M is exact; a setter taking a string view also takes an
// owned string, whose view lives through the call.
template <class T, class M, auto Setter>
Status SetterPropertySet(Instance const& self, Variant const& value)
{
    using P = typename FunctionTraits<decltype(Setter)>::template Apply<FirstOfList>::Type;
    T* object = InstanceAs<T>(self);
    if (object == nullptr)
        return ToStatus(ErrorCode::InvalidArgument);
    if constexpr (std::is_same_v<P, StringView>)
    {
        if (HoldsExactly<String>(value))
            (object->*Setter)(StringView(HeldValue<String>(value)));
        else if (HoldsExactly<StringView>(value))
            (object->*Setter)(HeldValue<StringView>(value));
        else
            return ToStatus(ErrorCode::InvalidArgument);
        return kStatusOk;
    }
    else
    {
        if (!HoldsExactly<M>(value))
            return ToStatus(ErrorCode::InvalidArgument);
        (object->*Setter)(HeldValue<M>(value));
        return kStatusOk;
    }
}

// The typed form of SetterPropertySet<T, M, Setter>: the value is an M.
template <class T, class M, auto Setter>
bool SetterPropertyWrite(Instance const& self, void const* value)
{
    T* object = InstanceAs<T>(self);
    if (object == nullptr)
        return false;
    M const& held = *static_cast<M const*>(value);
    using P = typename FunctionTraits<decltype(Setter)>::template Apply<FirstOfList>::Type;
    if constexpr (std::is_same_v<P, StringView>)
        (object->*Setter)(StringView(held));
    else
        (object->*Setter)(held);
    return true;
}

inline Status GetterPropertySet(Instance const&, Variant const&)
{
    return ToStatus(ErrorCode::NotSupported);
}

// A getter that answers a Variant (a lazily resolved reference, say) has it
// handed on as it is, never wrapped in a second Variant.
template <class E, class R, auto Function>
Variant FreeGetterPropertyGet(Instance const& self)
{
    E* object = InstanceAs<E>(self);
    if (object == nullptr)
        return {};
    if constexpr (std::is_same_v<R, Variant>)
        return Function(*object);
    else
        return Variant::From<R>(R(Function(*object)));
}

// --- nested properties, reached through their address only ---

inline Variant NestedPropertyGet(Instance const&)
{
    return {};
}
inline Status NestedPropertySet(Instance const&, Variant const&)
{
    return ToStatus(ErrorCode::NotSupported);
}

template <class T, class M, auto Member>
void* NestedPropertyAddress(Instance const& self)
{
    return PropertyAddress<T, M, Member>(self);
}

// --- bounded arrays: a fixed member array and a signed count member ---

template <class T, auto Items, auto Count>
struct BoundedArrayTraits
{
    using ItemsType = typename MemberPointerTraits<decltype(Items)>::Member;
    using Element = std::remove_extent_t<ItemsType>;
    static constexpr u64 kCapacity = std::extent_v<ItemsType>;
    static_assert(std::is_array_v<ItemsType> && kCapacity > 0, "the items member is a fixed array");
    static_assert(std::is_integral_v<typename MemberPointerTraits<decltype(Count)>::Member>);

    static Element* ItemsOf(Instance const& self) { return (InstanceAs<T>(self)->*Items); }
    static auto& CountOf(Instance const& self) { return InstanceAs<T>(self)->*Count; }
};

template <class T, auto Items, auto Count>
u64 BoundedArraySize(Instance const& self)
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    if (self.Pointer() == nullptr)
        return 0;
    auto const count = Traits::CountOf(self);
    if (count <= 0)
        return 0;
    return static_cast<u64>(count) < Traits::kCapacity ? static_cast<u64>(count) : Traits::kCapacity;
}

template <class T, auto Items, auto Count>
Variant BoundedArrayGetAt(Instance const& self, u64 index)
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    if (index >= BoundedArraySize<T, Items, Count>(self))
        return {};
    return Variant::From<typename Traits::Element>(Traits::ItemsOf(self)[index]);
}

template <class T, auto Items, auto Count>
Status BoundedArraySetAt(Instance const& self, u64 index, Variant const& value)
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    using E = typename Traits::Element;
    if (index >= BoundedArraySize<T, Items, Count>(self) || !HoldsExactly<E>(value))
        return ToStatus(ErrorCode::InvalidArgument);
    Traits::ItemsOf(self)[index] = HeldValue<E>(value);
    return kStatusOk;
}

template <class T, auto Items, auto Count>
Instance BoundedEmplaceDefault(Instance const& self, u64 index)
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    using E = typename Traits::Element;
    if (self.Pointer() == nullptr)
        return {};
    u64 const size = BoundedArraySize<T, Items, Count>(self);
    auto& count = Traits::CountOf(self);
    if (index > size || (count > 0 && static_cast<u64>(count) >= Traits::kCapacity))
        return {};
    E* items = Traits::ItemsOf(self);
    for (u64 i = size; i > index; --i)
        items[i] = std::move(items[i - 1]);
    items[index] = E();
    count = static_cast<std::remove_reference_t<decltype(count)>>(size + 1);
    return Instance(&items[index], &TypeOf<E>());
}

template <class T, auto Items, auto Count>
Status BoundedRemoveAt(Instance const& self, u64 index)
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    u64 const size = BoundedArraySize<T, Items, Count>(self);
    if (index >= size)
        return ToStatus(ErrorCode::InvalidArgument);
    auto* items = Traits::ItemsOf(self);
    for (u64 i = index; i + 1 < size; ++i)
        items[i] = std::move(items[i + 1]);
    auto& count = Traits::CountOf(self);
    count = static_cast<std::remove_reference_t<decltype(count)>>(size - 1);
    return kStatusOk;
}

template <class T, auto Items, auto Count>
Status BoundedMove(Instance const& self, u64 from, u64 to)
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    u64 const size = BoundedArraySize<T, Items, Count>(self);
    if (from >= size || to >= size)
        return ToStatus(ErrorCode::InvalidArgument);
    auto* items = Traits::ItemsOf(self);
    BubbleMove(items, from, to);
    return kStatusOk;
}

// The owning object is the sequence: its functions read both members.
inline void* BoundedArrayAddress(Instance const& self)
{
    return self.Pointer();
}

// The property type of one bounded array: local to the property, neither
// interned nor registered.
template <class T, auto Items, auto Count>
TypeInfo const& BoundedArrayType()
{
    using Traits = BoundedArrayTraits<T, Items, Count>;
    using E = typename Traits::Element;
    static ContainerInfo const container = []
    {
        ContainerInfo info{};
        info.elementType = &TypeOf<E>();
        info.size = &BoundedArraySize<T, Items, Count>;
        info.get = &BoundedArrayGetAt<T, Items, Count>;
        info.set = &BoundedArraySetAt<T, Items, Count>;
        info.insertDefault = &BoundedEmplaceDefault<T, Items, Count>;
        info.removeAt = &BoundedRemoveAt<T, Items, Count>;
        info.move = &BoundedMove<T, Items, Count>;
        info.capacity = Traits::kCapacity;
        return info;
    }();
    static TypeInfo const record = []
    {
        TypeInfo info{};
        info.id = ComputeTypeId("rtti::core", "BoundedArray");
        info.name = "BoundedArray";
        info.typeNamespace = "rtti::core";
        info.size = static_cast<u32>(sizeof(E));
        info.alignment = static_cast<u32>(alignof(E));
        info.triviallyCopyable = true;
        info.container = &container;
        return info;
    }();
    return record;
}

// What the three kinds of growable array share: their size, ordered removal
// and moves, each refusing an index past the end.
template <class A>
struct ArraySequenceOps
{
    static A& Of(Instance const& self) { return *InstanceAs<A>(self); }
    static u64 Size(Instance const& self) { return self.Pointer() != nullptr ? Of(self).Size() : 0; }
    static Status RemoveAt(Instance const& self, u64 index)
    {
        if (index >= Size(self))
            return ToStatus(ErrorCode::InvalidArgument);
        Of(self).RemoveAt(static_cast<usize>(index));
        return kStatusOk;
    }
    static Status Move(Instance const& self, u64 from, u64 to)
    {
        u64 const size = Size(self);
        if (from >= size || to >= size)
            return ToStatus(ErrorCode::InvalidArgument);
        BubbleMove(Of(self), from, to);
        return kStatusOk;
    }
};

// --- growable arrays of values ---

template <class E>
struct ArrayOps : ArraySequenceOps<Array<E>>
{
    using Base = ArraySequenceOps<Array<E>>;
    using Base::Of;
    using Base::Size;
    static Variant Get(Instance const& self, u64 index)
    {
        FOUNDATION_ASSERT_MSG(index < Size(self), "array index out of range");
        if (index >= Size(self))
            return {};
        return Variant::From<E>(Of(self)[index]);
    }
    static Status Set(Instance const& self, u64 index, Variant const& value)
    {
        FOUNDATION_ASSERT_MSG(index < Size(self), "array index out of range");
        if (index >= Size(self) || !HoldsExactly<E>(value))
            return ToStatus(ErrorCode::InvalidArgument);
        Of(self)[index] = HeldValue<E>(value);
        return kStatusOk;
    }
    static Instance InsertDefault(Instance const& self, u64 index)
    {
        if (self.Pointer() == nullptr || index > Size(self))
            return {};
        Array<E>& array = Of(self);
        array.Insert(static_cast<usize>(index), E());
        return Instance(&array[index], &TypeOf<E>());
    }
    static Instance ElementAt(Instance const& self, u64 index)
    {
        if (index >= Size(self))
            return {};
        return Instance(&Of(self)[index], &TypeOf<E>());
    }
};

// --- arrays of polymorphic reference-counted objects ---

template <class E>
struct PolymorphicArrayOps : ArraySequenceOps<Array<RefPtr<E>>>
{
    using Base = ArraySequenceOps<Array<RefPtr<E>>>;
    using Base::Of;
    using Base::Size;
    static Variant Get(Instance const& self, u64 index)
    {
        FOUNDATION_ASSERT_MSG(index < Size(self), "array index out of range");
        if (index >= Size(self) || !Of(self)[index])
            return {};
        return Variant::From<RefPtr<E>>(Of(self)[index]);
    }
    static Status Set(Instance const&, u64, Variant const&) { return ToStatus(ErrorCode::NotSupported); }
    static Instance InsertOfType(Instance const& self, u64 index, TypeInfo const& type);
    static bool CanCreate(TypeInfo const& type);
    static Instance ElementAt(Instance const& self, u64 index)
    {
        if (index >= Size(self))
            return {};
        E* object = Of(self)[index].Get();
        if (object == nullptr)
            return {};
        return Instance(object, &static_cast<Object const*>(object)->GetType());
    }
};

// --- arrays of uniquely owned objects ---

template <class E>
struct UniquePtrArrayOps : ArraySequenceOps<Array<UniquePtr<E>>>
{
    using Base = ArraySequenceOps<Array<UniquePtr<E>>>;
    using Base::Of;
    using Base::Size;
    static Variant Get(Instance const&, u64) { return {}; }
    static Status Set(Instance const&, u64, Variant const&) { return ToStatus(ErrorCode::NotSupported); }
    static Instance InsertDefault(Instance const&, u64) { return {}; }
    static Instance ElementAt(Instance const& self, u64 index)
    {
        if (index >= Size(self))
            return {};
        E* object = Of(self)[index].Get();
        if (object == nullptr)
            return {};
        return Instance(object, &TypeOf<E>());
    }
};

// --- the floats of a square matrix, in storage order ---

template <class M, u64 N>
struct MatrixElementOps
{
    static_assert(sizeof(M) >= N * N * sizeof(float), "a matrix holds N times N floats");
    static float* Elements(Instance const& self) { return reinterpret_cast<float*>(self.Pointer()); }

    static u64 Size(Instance const&) { return N * N; }
    static Variant Get(Instance const& self, u64 index)
    {
        if (self.Pointer() == nullptr || index >= N * N)
            return {};
        return Variant::From<float>(Elements(self)[index]);
    }
    static Status Set(Instance const& self, u64 index, Variant const& value)
    {
        if (self.Pointer() == nullptr || index >= N * N || !HoldsExactly<float>(value))
            return ToStatus(ErrorCode::InvalidArgument);
        Elements(self)[index] = HeldValue<float>(value);
        return kStatusOk;
    }
};

} // namespace detail

// Two process-wide functions per element base type, null until
// RegisterPolymorphicArrayType stores them.
template <class E>
struct PolymorphicElementFactory
{
    using CreateFunction = RefPtr<E> (*)(TypeInfo const& type);
    using CanCreateFunction = bool (*)(TypeInfo const& type);
    static inline CreateFunction create = nullptr;
    static inline CanCreateFunction canCreate = nullptr;
};

namespace detail
{

template <class E>
Instance PolymorphicArrayOps<E>::InsertOfType(Instance const& self, u64 index, TypeInfo const& type)
{
    auto const create = PolymorphicElementFactory<E>::create;
    if (create == nullptr || index > Size(self))
        return {};
    RefPtr<E> object = create(type);
    if (!object)
        return {};
    E* pointer = object.Get();
    Of(self).Insert(static_cast<usize>(index), std::move(object));
    return Instance(pointer, &static_cast<Object const*>(pointer)->GetType());
}

template <class E>
bool PolymorphicArrayOps<E>::CanCreate(TypeInfo const& type)
{
    auto const canCreate = PolymorphicElementFactory<E>::canCreate;
    return canCreate != nullptr && canCreate(type);
}

inline TypeInfo& MutableRecord(TypeInfo const& record)
{
    return const_cast<TypeInfo&>(record);
}

} // namespace detail

namespace detail
{

// The operations every growable array offers through its table.
template <class Ops>
ContainerInfo ArrayTable(TypeInfo const* elementType)
{
    ContainerInfo table{};
    table.elementType = elementType;
    table.size = &Ops::Size;
    table.get = &Ops::Get;
    table.set = &Ops::Set;
    table.removeAt = &Ops::RemoveAt;
    table.move = &Ops::Move;
    table.elementAt = &Ops::ElementAt;
    return table;
}

} // namespace detail

template <class E>
void RegisterArrayType()
{
    using Ops = detail::ArrayOps<E>;
    static ContainerInfo const info = []
    {
        ContainerInfo table = detail::ArrayTable<Ops>(&TypeOf<E>());
        table.insertDefault = &Ops::InsertDefault;
        return table;
    }();
    detail::MutableRecord(TypeOf<Array<E>>()).container = &info;
}

template <class E>
void RegisterPolymorphicArrayType(typename PolymorphicElementFactory<E>::CreateFunction create,
                                  typename PolymorphicElementFactory<E>::CanCreateFunction canCreate)
{
    using Ops = detail::PolymorphicArrayOps<E>;
    PolymorphicElementFactory<E>::create = create;
    PolymorphicElementFactory<E>::canCreate = canCreate;
    static ContainerInfo const info = []
    {
        ContainerInfo table = detail::ArrayTable<Ops>(&E::StaticType());
        table.polymorphic = true;
        table.insertOfType = &Ops::InsertOfType;
        table.canCreate = &Ops::CanCreate;
        return table;
    }();
    detail::MutableRecord(TypeOf<Array<RefPtr<E>>>()).container = &info;
}

template <class E>
void RegisterUniquePtrArrayType()
{
    using Ops = detail::UniquePtrArrayOps<E>;
    static ContainerInfo const info = []
    {
        ContainerInfo table = detail::ArrayTable<Ops>(&TypeOf<E>());
        table.insertDefault = &Ops::InsertDefault;
        return table;
    }();
    detail::MutableRecord(TypeOf<Array<UniquePtr<E>>>()).container = &info;
}

template <class M, u64 N>
void RegisterMatrixElements()
{
    using Ops = detail::MatrixElementOps<M, N>;
    static ContainerInfo const info = []
    {
        ContainerInfo table{};
        table.elementType = &TypeOf<float>();
        table.size = &Ops::Size;
        table.get = &Ops::Get;
        table.set = &Ops::Set;
        return table;
    }();
    detail::MutableRecord(TypeOf<M>()).container = &info;
}

namespace detail
{

template <auto F>
struct FreeGetterTraits;
template <class R, class A, R (*F)(A)>
struct FreeGetterTraits<F>
{
    using Result = std::remove_cvref_t<R>;
    using Target = std::remove_cvref_t<A>;
};
template <class R, class A, R (*F)(A) noexcept>
struct FreeGetterTraits<F>
{
    using Result = std::remove_cvref_t<R>;
    using Target = std::remove_cvref_t<A>;
};

} // namespace detail

// Adds to the type of F's parameter a read-only property whose value is
// F(object), declared as `Declared` (F's result unless given: a getter that
// answers a Variant names the type it stands for). Runs after that type's
// registration and before anything keeps its property list.
template <auto F, class Declared = typename detail::FreeGetterTraits<F>::Result>
bool ExtendProperty(char const* name)
{
    using E = typename detail::FreeGetterTraits<F>::Target;
    using R = typename detail::FreeGetterTraits<F>::Result;
    TypeInfo& record = detail::MutableRecord(TypeOf<E>());
    if (record.id == detail::kSignatureId<E>)
        return false;
    for (u32 i = 0; i < record.propertyCount; ++i)
    {
        if (NameEquals(record.properties[i].name, name))
            return record.properties[i].get == &detail::FreeGetterPropertyGet<E, R, F>;
    }
    static Array<PropertyInfo> extended;
    if (!extended.IsEmpty())
        return false;
    extended.Reserve(record.propertyCount + 1);
    for (u32 i = 0; i < record.propertyCount; ++i)
        extended.PushBack(record.properties[i]);
    PropertyInfo property{};
    property.name = name;
    property.type = &TypeOf<Declared>();
    property.flags = PropertyFlags::ReadOnly;
    property.get = &detail::FreeGetterPropertyGet<E, R, F>;
    property.set = &detail::GetterPropertySet;
    extended.PushBack(property);
    record.properties = extended.Data();
    record.propertyCount = static_cast<u32>(extended.Size());
    return true;
}

} // namespace foundation::core
