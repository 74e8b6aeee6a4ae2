#pragma once
// The one type-erased value of the engine: empty, an owned value, a reference
// to an Object, a borrowed reference to a value inside an object, or a
// reference resolved anew on every access.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

namespace detail
{

// Copy, move and destroy of one value type, and its record.
struct VariantVTable
{
    void (*copy)(void* destination, void const* source);
    void (*move)(void* destination, void* source);
    void (*destroy)(void* value);
    TypeInfo const* (*type)();
    u32 size;
    u32 alignment;
    // Moved by copying its bytes and destroyed by doing nothing.
    bool trivial;
};

template <class T>
struct VariantOps
{
    static void Copy(void* destination, void const* source)
    {
        if constexpr (std::is_copy_constructible_v<T>)
        {
            ::new (destination) T(*static_cast<T const*>(source));
        }
        else
        {
            (void)destination;
            (void)source;
            FOUNDATION_FATAL("a Variant holding a move-only value was copied");
        }
    }
    static void Move(void* destination, void* source) { ::new (destination) T(std::move(*static_cast<T*>(source))); }
    static void Destroy(void* value)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            static_cast<T*>(value)->~T();
    }
};

template <class T>
inline constexpr VariantVTable kVariantVTable = {&VariantOps<T>::Copy,        &VariantOps<T>::Move,
                                                 &VariantOps<T>::Destroy,     &VariantTypeInfo<T>,
                                                 static_cast<u32>(sizeof(T)), static_cast<u32>(alignof(T)),
                                                 std::is_trivially_copyable_v<T>};

} // namespace detail

// Gives the base address of a resolving variant's target, null while the
// target is missing. It reads its context from the variant's storage bytes
// (`ResolveContext().Data()`) and never changes the variant.
using VariantResolver = void const* (*)(Variant const& variant);

class alignas(16) Variant
{
public:
    static constexpr usize kInlineSize = 24;
    static constexpr usize kInlineAlignment = 16;

    // The storage bytes of an empty value are never read: only the fields are set.
    Variant() noexcept {}
    // An inline trivially copyable value is copied here without a call; its
    // storage bytes past the value are never read. The fields are what
    // TakeDescription gives, set once.
    Variant(Variant const& other)
        : m_type(other.m_type), m_ops(other.m_ops), m_borrowAddress(other.m_borrowAddress),
          m_borrowGeneration(other.m_borrowGeneration), m_resolve(other.m_resolve),
          m_memberOffset(other.m_memberOffset), m_isMember(other.m_isMember)
    {
        if (other.m_ops != nullptr && other.m_held == 0)
            std::memcpy(m_storage.bytes, other.m_storage.bytes, kInlineSize);
        else
            CopyFrom(other);
    }
    // Empty values and inline trivially copyable ones move and die here
    // without an indirect call; the rest go out of line.
    Variant(Variant&& other) noexcept
    {
        if (other.MovesInline())
            TakeInline(other);
        else
            MoveFrom(other);
    }
    Variant& operator=(Variant const& other);
    Variant& operator=(Variant&& other) noexcept
    {
        if (this != &other && m_ops == nullptr && m_anchor == nullptr && other.MovesInline())
        {
            TakeInline(other);
            return *this;
        }
        return MoveAssignSlow(other);
    }
    ~Variant()
    {
        if (!ReleasesNothing())
            ReleaseHeld();
    }

    // An owned copy of `value`; a RefPtr becomes an object reference typed by
    // the object's dynamic type, or by U's record when it is null.
    template <class T>
    static Variant From(T value)
    {
        Variant result;
        if constexpr (detail::IsRefPtr<T>)
        {
            using U = typename detail::RefPtrElement<T>::Type;
            static_assert(std::is_base_of_v<Object, U>, "only Objects are held by reference");
            U* object = value.Get();
            result.SetObject(object,
                             object != nullptr ? &static_cast<Object const*>(object)->GetType() : &U::StaticType());
        }
        else
        {
            static_assert(!std::is_reference_v<T> && !std::is_const_v<T>);
            static_assert(std::is_copy_constructible_v<T>, "variants are copied freely");
            result.m_ops = &detail::kVariantVTable<T>;
            if constexpr (!std::is_trivially_copyable_v<T>)
                result.m_held = kNonTrivial;
            // What AllocateStorage gives a value that fits, without the call.
            if constexpr (kHoldsInline<T>)
                ::new (static_cast<void*>(result.m_storage.bytes)) T(std::move(value));
            else
                ::new (result.AllocateStorage(sizeof(T), alignof(T))) T(std::move(value));
        }
        return result;
    }
    static Variant FromObject(RefPtr<Object> const& object);
    // A bitwise copy, valid only for types whose record has value operations
    // (trivially copyable ones); `source` needs no alignment.
    static Variant CopyOf(TypeInfo const& type, void const* source);
    // A reference to the value at `address` inside what `root` designates. An
    // owned value cannot be borrowed from.
    static Variant Borrow(void* address, TypeInfo const* type, Variant const& root);
    static Variant ResolvingMember(Variant const& base, TypeInfo const* type, unsigned long offset);
    // A fresh resolving reference: up to 24 context bytes copied verbatim.
    static Variant Resolving(TypeInfo const* type, VariantResolver resolver, void const* context, usize contextSize);

    void Reset() noexcept
    {
        if (ReleasesNothing())
            ClearFields();
        else
            ReleaseHeld();
    }

    bool IsEmpty() const noexcept { return m_ops == nullptr && m_resolve == nullptr; }
    explicit operator bool() const noexcept { return !IsEmpty(); }
    bool IsOwnedValue() const noexcept { return m_ops != nullptr && m_type == nullptr && m_resolve == nullptr; }
    bool IsObject() const noexcept { return m_type != nullptr && m_borrowAddress == nullptr && m_resolve == nullptr; }
    bool IsBorrow() const noexcept { return m_borrowAddress != nullptr; }
    bool IsResolving() const noexcept { return m_resolve != nullptr; }
    bool IsMember() const noexcept { return IsBorrow() || (m_isMember & 1) != 0; }

    TypeInfo const* Type() const noexcept
    {
        if (m_type != nullptr)
            return m_type;
        return m_ops != nullptr ? m_ops->type() : nullptr;
    }

    // The exact owned type: no widening, no enum-to-integer, no base classes.
    template <class T>
    bool Is() const
    {
        if (m_ops == &detail::kVariantVTable<T>)
            return true;
        if (m_ops == nullptr)
            return false;
        TypeInfo const* held = m_ops->type();
        return held != nullptr && held->id == TypeOf<T>().id;
    }

    // Made by From<T> with the operations this image sees for T: one
    // comparison, a fast first test before Is<T> (which also answers for
    // values made elsewhere with the same type).
    template <class T>
    bool HasOpsOf() const noexcept
    {
        return m_ops == &detail::kVariantVTable<T>;
    }

    // From, copies and moves keep a value of such a type in the inline
    // storage, so a variant made with T's operations holds it there.
    template <class T>
    static constexpr bool kHoldsInline = sizeof(T) <= kInlineSize && alignof(T) <= kInlineAlignment;
    // The value of a variant for which HasOpsOf<T>() holds, read without the
    // test Data() makes.
    template <class T>
    T const& InlineValue() const noexcept
    {
        static_assert(kHoldsInline<T>);
        return *std::launder(reinterpret_cast<T const*>(m_storage.bytes));
    }

    void* Data() noexcept { return OnHeap() ? m_storage.heap : static_cast<void*>(m_storage.bytes); }
    void const* Data() const noexcept { return OnHeap() ? m_storage.heap : static_cast<void const*>(m_storage.bytes); }
    void* ValuePointer() noexcept { return Data(); }
    void const* ValuePointer() const noexcept { return Data(); }

    Object* AsObject() const noexcept;
    template <class T>
    T* AsObject() const
    {
        Object* object = AsObject();
        if (object == nullptr || !IsSameOrDerivedFrom(&object->GetType(), T::StaticType()))
            return nullptr;
        return static_cast<T*>(object);
    }
    i64 AsEnumInt() const noexcept;

    void* BorrowAddress() const noexcept { return m_borrowAddress; }
    bool BorrowValid() const noexcept;
    void* BorrowRoot() const noexcept;

    void* Resolve() const;
    Variant const& ResolveContext() const noexcept { return *this; }
    RefCounted const* ResolveAnchor() const noexcept { return m_anchor; }

    bool CopyValueTo(void* target) const;
    bool CopyValueFrom(void const* source);
    void RetainAnchor(RefCounted const* anchor);
    void* AllocateStorage(usize size, usize alignment);

private:
    friend struct PropertySetter;

    void SetObject(Object* object, TypeInfo const* type);
    // Every field but the storage and the anchor; the storage is cleared.
    void TakeFields(Variant const& other) noexcept
    {
        std::memset(m_storage.bytes, 0, kInlineSize);
        TakeDescription(other);
    }
    // The type, the operations and where the value is read from; inline and
    // without an anchor.
    void TakeDescription(Variant const& other) noexcept
    {
        m_held = other.m_held & kNonTrivial;
        m_type = other.m_type;
        m_ops = other.m_ops;
        m_borrowAddress = other.m_borrowAddress;
        m_borrowGeneration = other.m_borrowGeneration;
        m_resolve = other.m_resolve;
        m_memberOffset = other.m_memberOffset;
        m_isMember = other.m_isMember;
        m_anchor = nullptr;
    }
    void CopyFrom(Variant const& other);
    void MoveFrom(Variant& other) noexcept;
    Variant& MoveAssignSlow(Variant& other) noexcept;
    // Destroys and frees what is held, clears every field, then drops the anchor.
    void ReleaseHeld() noexcept;

    bool ReleasesNothing() const noexcept { return m_anchor == nullptr && m_held == 0; }
    // What MoveFrom does for a value with no resolver that is empty or an
    // inline trivially copyable one; the anchor stays with the source.
    bool MovesInline() const noexcept
    {
        return m_ops == nullptr ? m_resolve == nullptr : m_held == 0;
    }
    // The storage is copied whole, whatever it holds: one block, no branch.
    void TakeInline(Variant& other) noexcept
    {
        std::memcpy(m_storage.bytes, other.m_storage.bytes, kInlineSize);
        TakeDescription(other);
        other.ClearFields();
    }
    // Every field but the storage and the anchor.
    void ClearFields() noexcept
    {
        m_held = 0;
        m_type = nullptr;
        m_ops = nullptr;
        m_borrowAddress = nullptr;
        m_borrowGeneration = 0;
        m_resolve = nullptr;
        m_memberOffset = 0;
        m_isMember = 0;
    }

    // m_held: what a release has to do, kept whenever the operations or the
    // storage change, so that a plain number dies and moves on a test of this
    // byte alone, which the compiler sees through where the value was made.
    static constexpr u8 kOnHeap = 1;
    static constexpr u8 kNonTrivial = 2;
    bool OnHeap() const noexcept { return (m_held & kOnHeap) != 0; }
    // The operations of a value just set: their flag, the storage as it was.
    void SetOps(detail::VariantVTable const* ops) noexcept
    {
        m_ops = ops;
        m_held = static_cast<u8>((m_held & kOnHeap) | (ops != nullptr && !ops->trivial ? kNonTrivial : 0));
    }

    union Storage
    {
        alignas(16) unsigned char bytes[kInlineSize];
        void* heap;
    } m_storage;
    u8 m_held = 0;
    TypeInfo const* m_type = nullptr;
    detail::VariantVTable const* m_ops = nullptr;
    void* m_borrowAddress = nullptr;
    u64 m_borrowGeneration = 0;
    VariantResolver m_resolve = nullptr;
    u64 m_memberOffset = 0;
    u8 m_isMember = 0;
    RefCounted const* m_anchor = nullptr;
};

namespace detail
{

// The number truncated toward zero when its magnitude is below 2^63. The
// processor's conversion answers -2^63, which no such number truncates to,
// for NaN, infinities and everything out of range: one integer comparison
// after the conversion, instead of a mask and a floating comparison before.
inline bool TruncateBelowTwoTo63(double number, i64& truncated) noexcept
{
#if defined(__x86_64__) && defined(__SSE2__)
    using Lanes = double __attribute__((vector_size(16)));
    truncated = __builtin_ia32_cvttsd2si64(Lanes{number, 0.0});
    return truncated != static_cast<i64>(0x8000000000000000ull);
#else
    if (!(__builtin_fabs(number) < 9223372036854775808.0))
        return false;
    truncated = static_cast<i64>(number);
    return true;
#endif
}

// Stores the low `width` bytes of an integer in a member of that width; most
// enumerations are one byte wide.
inline void StoreInteger(unsigned char* member, i64 number, u32 width) noexcept
{
    if (width == 1) [[likely]]
    {
        u8 const narrowed = static_cast<u8>(number);
        std::memcpy(member, &narrowed, 1);
    }
    else if (width == 4)
    {
        u32 const narrowed = static_cast<u32>(number);
        std::memcpy(member, &narrowed, 4);
    }
    else if (width == 2)
    {
        u16 const narrowed = static_cast<u16>(number);
        std::memcpy(member, &narrowed, 2);
    }
    else
    {
        std::memcpy(member, &number, 8);
    }
}

} // namespace detail

// The same answers as the generated member setter: a value made with the
// member type's own operations is stored; a double reaching an enumeration
// is truncated toward zero when it has a 64-bit value. A width of 1, 2, 4, 8,
// 12 or 16 bytes is the only kind the builder records; with none recorded
// both operations are null, and only an empty value matches them.
inline Status PropertySetter::operator()(Instance const& self, Variant const& value) const
{
    auto* const object = static_cast<unsigned char*>(self.Pointer());
    if (object != nullptr)
    {
        unsigned char const* const held = value.m_storage.bytes;
        unsigned char* const member = object + memberOffset;
        u32 const width = memberWidth;
        if (value.m_ops == memberOps) [[likely]]
        {
            if (width == 4) [[likely]]
                std::memcpy(member, held, 4);
            else if (width == 1)
                std::memcpy(member, held, 1);
            else if (width == 8)
                std::memcpy(member, held, 8);
            else if (width == 16)
                std::memcpy(member, held, 16);
            else if (width == 12)
                std::memcpy(member, held, 12);
            else if (width == 2)
                std::memcpy(member, held, 2);
            else
                return function(self, value);
            return detail::ToStatus(ErrorCode::Ok);
        }
        if (value.m_ops == numberOps)
        {
            double number;
            std::memcpy(&number, held, sizeof number);
            // Below 2^63 in magnitude; the rest (-2^63 itself, NaN, infinities)
            // is left to the generated function.
            i64 truncated;
            if (detail::TruncateBelowTwoTo63(number, truncated)) [[likely]]
            {
                detail::StoreInteger(member, truncated, width);
                return detail::ToStatus(ErrorCode::Ok);
            }
        }
    }
    return function(self, value);
}

} // namespace foundation::core
