#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Xml/NodeText.h"

#include <cstdint>

namespace foundation::xml
{

using core::usize;

template <usize Bytes>
void BasicNodeText<Bytes>::SetHeap(char8_t* data, usize size, usize capacity) noexcept
{
    core::u64 const flagged = core::u64(capacity) | kHeapFlag;
    std::memcpy(m_bytes, &data, sizeof(data));
    std::memcpy(m_bytes + 8, &size, sizeof(size));
    std::memcpy(m_bytes + 16, &flagged, sizeof(flagged));
    m_bytes[kInlineCapacity] |= char8_t(0x80);
    data[size] = 0;
}

template <usize Bytes>
void BasicNodeText<Bytes>::Borrow(char8_t* data, usize size) noexcept
{
    SetHeap(data, size, size);
    core::u64 const flagged = core::u64(size) | kHeapFlag | kBorrowedFlag;
    std::memcpy(m_bytes + 16, &flagged, sizeof(flagged));
}

template <usize Bytes>
void BasicNodeText<Bytes>::SetSize(usize size) noexcept
{
    if (IsHeap())
    {
        std::memcpy(m_bytes + 8, &size, sizeof(size));
        HeapData()[size] = 0;
        return;
    }
    m_bytes[size] = 0;
    m_bytes[kInlineCapacity] = char8_t(kInlineCapacity - size);
}

template <usize Bytes>
void BasicNodeText<Bytes>::FreeBlock(char8_t* data) noexcept
{
    core::DefaultAllocator().Free(data);
}

template <usize Bytes>
bool BasicNodeText<Bytes>::Grow(usize size, usize keep, char8_t** retired)
{
    usize const capacity = Capacity();
    if (size <= capacity)
    {
        if (retired != nullptr)
            *retired = nullptr;
        return true;
    }
    // Appends double; a first heap block is exact, as most texts are made once.
    usize const wanted = IsHeap() && size < capacity * 2 ? capacity * 2 : size;
    auto* block = static_cast<char8_t*>(core::DefaultAllocator().Allocate(wanted + 1, 1));
    FOUNDATION_ASSERT_MSG(block != nullptr, "XML text allocation failed");
    if (block == nullptr)
        return false;
    char8_t* const old = OwnsBlock() ? HeapData() : nullptr;
    std::memcpy(block, Data(), keep);
    if (retired != nullptr)
        *retired = old;
    else if (old != nullptr)
        FreeBlock(old);
    SetHeap(block, keep, wanted);
    return true;
}

template <usize Bytes>
void BasicNodeText<Bytes>::Assign(core::StringView text)
{
    usize const size = text.Size();
    if (size <= Capacity())
    {
        // The text may view this one: memmove, and nothing freed.
        std::memmove(MutableData(), text.Data(), size);
        SetSize(size);
        return;
    }
    // Longer than what this text holds, so it cannot view it.
    if (!Grow(size, 0, nullptr))
        return;
    std::memcpy(HeapData(), text.Data(), size);
    SetSize(size);
}

template <usize Bytes>
void BasicNodeText<Bytes>::Append(core::StringView text)
{
    usize const size = Size();
    usize const added = text.Size();
    if (added == 0)
        return;
    if (size + added <= Capacity())
    {
        std::memmove(MutableData() + size, text.Data(), added);
        SetSize(size + added);
        return;
    }
    // The text may view the old block, so that goes only after the copy; an
    // inline text is overwritten by the block's fields, so a view of it is
    // copied aside first (it is short).
    char8_t aside[Bytes];
    auto const address = reinterpret_cast<std::uintptr_t>(text.Data());
    auto const inlineStart = reinterpret_cast<std::uintptr_t>(m_bytes);
    if (!IsHeap() && address >= inlineStart && address < inlineStart + sizeof(m_bytes))
    {
        std::memcpy(aside, text.Data(), added);
        text = core::StringView(aside, added);
    }
    char8_t* old = nullptr;
    if (!Grow(size + added, size, &old))
        return;
    std::memcpy(HeapData() + size, text.Data(), added);
    SetSize(size + added);
    if (old != nullptr)
        FreeBlock(old);
}

template class BasicNodeText<24>;
template class BasicNodeText<32>;
template class BasicNodeText<40>;
template class BasicNodeText<48>;
template class BasicNodeText<72>;

} // namespace foundation::xml
