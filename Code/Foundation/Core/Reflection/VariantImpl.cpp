#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/Variant.h"

#include <cstring>

namespace foundation::core
{

namespace
{

template <class I>
i64 ReadSigned(void const* value)
{
    I read;
    std::memcpy(&read, value, sizeof(I));
    return read;
}

} // namespace

void Variant::CopyFrom(Variant const& other)
{
    TakeFields(other);
    if (m_ops != nullptr)
    {
        // A copied borrow stays a borrow of the same address and generation: a
        // copy never detaches.
        m_ops->copy(AllocateStorage(m_ops->size, m_ops->alignment), other.Data());
    }
    else if (m_resolve != nullptr)
    {
        std::memcpy(&m_storage, &other.m_storage, sizeof(m_storage));
        RetainAnchor(other.m_anchor);
    }
}

void Variant::MoveFrom(Variant& other) noexcept
{
    TakeFields(other);
    if (m_ops != nullptr)
    {
        if (other.OnHeap())
        {
            // The block changes hands; the value itself is not touched.
            m_storage.heap = other.m_storage.heap;
            m_held |= kOnHeap;
        }
        else
        {
            m_ops->move(AllocateStorage(m_ops->size, m_ops->alignment), other.Data());
            m_ops->destroy(other.Data());
        }
    }
    else if (m_resolve != nullptr)
    {
        std::memcpy(&m_storage, &other.m_storage, sizeof(m_storage));
        m_anchor = other.m_anchor;
        other.m_anchor = nullptr;
    }
    other.ClearFields();
}

// The source may live inside the value being released (an element of an
// array this variant holds), so it is taken before the release.
Variant& Variant::operator=(Variant const& other)
{
    if (this != &other && m_ops == nullptr && m_anchor == nullptr)
    {
        // Nothing held, so nothing to release that the source could live in.
        CopyFrom(other);
        return *this;
    }
    if (this != &other)
    {
        Variant source(other);
        Reset();
        MoveFrom(source);
    }
    return *this;
}

Variant& Variant::MoveAssignSlow(Variant& other) noexcept
{
    if (this != &other && m_ops == nullptr && m_anchor == nullptr)
    {
        MoveFrom(other);
        return *this;
    }
    if (this != &other)
    {
        Variant source(std::move(other));
        Reset();
        MoveFrom(source);
    }
    return *this;
}

void Variant::ReleaseHeld() noexcept
{
    if (m_ops != nullptr)
    {
        m_ops->destroy(Data());
        if (OnHeap())
            DefaultAllocator().Free(m_storage.heap);
    }
    ClearFields();
    if (m_anchor != nullptr)
    {
        RefCounted const* anchor = m_anchor;
        m_anchor = nullptr;
        anchor->Release();
    }
}

void* Variant::AllocateStorage(usize size, usize alignment)
{
    if (size <= kInlineSize && alignment <= kInlineAlignment)
    {
        m_held &= static_cast<u8>(~kOnHeap);
        return m_storage.bytes;
    }
    void* block = DefaultAllocator().Allocate(size, alignment);
    FOUNDATION_ASSERT_MSG(block != nullptr, "Variant allocation failed");
    m_storage.heap = block;
    m_held |= kOnHeap;
    return block;
}

void Variant::SetObject(Object* object, TypeInfo const* type)
{
    SetOps(&detail::kVariantVTable<RefPtr<Object>>);
    ::new (AllocateStorage(sizeof(RefPtr<Object>), alignof(RefPtr<Object>))) RefPtr<Object>(object);
    m_type = type;
}

Variant Variant::FromObject(RefPtr<Object> const& object)
{
    Variant result;
    Object* pointer = object.Get();
    result.SetObject(pointer, pointer != nullptr ? &pointer->GetType() : &Object::StaticType());
    return result;
}

Variant Variant::CopyOf(TypeInfo const& type, void const* source)
{
    Variant result;
    if (type.valueOps == nullptr || source == nullptr)
        return result;
    result.SetOps(type.valueOps);
    std::memcpy(result.AllocateStorage(type.valueOps->size, type.valueOps->alignment), source, type.valueOps->size);
    return result;
}

Variant Variant::Borrow(void* address, TypeInfo const* type, Variant const& root)
{
    if (address == nullptr || type == nullptr)
        return {};
    if (root.IsResolving())
    {
        void const* base = root.m_resolve(root);
        if (base == nullptr)
            return {};
        // A member of a resolving target follows the target when it moves.
        Variant member(root);
        member.m_type = type;
        member.m_memberOffset = static_cast<u64>(static_cast<char const*>(address) - static_cast<char const*>(base));
        member.m_isMember = 1;
        return member;
    }
    Variant result;
    if (root.IsBorrow())
    {
        result = root;
    }
    else if (root.IsObject())
    {
        Object* object = root.AsObject();
        result.SetObject(object, object != nullptr ? &object->GetType() : &Object::StaticType());
    }
    else
    {
        return {};
    }
    result.m_borrowAddress = address;
    result.m_type = type;
    result.m_borrowGeneration = ReflectionMutationGenerationRef();
    return result;
}

Variant Variant::ResolvingMember(Variant const& base, TypeInfo const* type, unsigned long offset)
{
    if (type == nullptr || !base.IsResolving())
        return {};
    Variant member(base);
    member.m_type = type;
    member.m_memberOffset = offset + base.m_memberOffset;
    member.m_isMember = 1;
    return member;
}

Variant Variant::Resolving(TypeInfo const* type, VariantResolver resolver, void const* context, usize contextSize)
{
    FOUNDATION_ASSERT_MSG(contextSize <= kInlineSize, "a resolving reference has 24 bytes of context");
    if (resolver == nullptr || contextSize > kInlineSize || (contextSize != 0 && context == nullptr))
        return {};
    Variant result;
    result.m_resolve = resolver;
    result.m_type = type;
    // Context bytes past the given ones read as zero.
    std::memset(result.m_storage.bytes, 0, kInlineSize);
    if (contextSize != 0)
        std::memcpy(result.m_storage.bytes, context, contextSize);
    return result;
}

Object* Variant::AsObject() const noexcept
{
    if (!IsObject() || m_ops == nullptr)
        return nullptr;
    return static_cast<RefPtr<Object> const*>(Data())->Get();
}

i64 Variant::AsEnumInt() const noexcept
{
    TypeInfo const* type = Type();
    if (!IsOwnedValue() || type == nullptr)
        return 0;
    void const* value = Data();
    switch (type->size)
    {
    case 1:
        return ReadSigned<i8>(value);
    case 2:
        return ReadSigned<i16>(value);
    case 4:
        return ReadSigned<i32>(value);
    case 8:
        return ReadSigned<i64>(value);
    default:
        return 0;
    }
}

bool Variant::BorrowValid() const noexcept
{
    return IsBorrow() && m_borrowGeneration == ReflectionMutationGenerationRef();
}

void* Variant::BorrowRoot() const noexcept
{
    if (!IsBorrow() || m_type == nullptr || m_ops == nullptr)
        return nullptr;
    return static_cast<RefPtr<Object> const*>(Data())->Get();
}

void* Variant::Resolve() const
{
    if (m_resolve == nullptr)
        return nullptr;
    void const* base = m_resolve(*this);
    if (base == nullptr)
        return nullptr;
    return const_cast<char*>(static_cast<char const*>(base)) + m_memberOffset;
}

bool Variant::CopyValueTo(void* target) const
{
    if (!IsOwnedValue() || target == nullptr)
        return false;
    void const* own = Data();
    if (target == own)
        return true;
    m_ops->destroy(target);
    m_ops->copy(target, own);
    return true;
}

bool Variant::CopyValueFrom(void const* source)
{
    if (!IsOwnedValue() || source == nullptr)
        return false;
    void* own = Data();
    if (source == own)
        return true;
    m_ops->destroy(own);
    m_ops->copy(own, source);
    return true;
}

void Variant::RetainAnchor(RefCounted const* anchor)
{
    m_anchor = anchor;
    if (anchor != nullptr)
        anchor->AddRef();
}

} // namespace foundation::core
