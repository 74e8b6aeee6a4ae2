#pragma once
// The text of an XML node in `Bytes` bytes: up to Bytes - 1 bytes inline, a
// longer text in one block of the default allocator. A parsed document holds
// hundreds of thousands of nodes, each with one or two texts, so a text
// carries no allocator of its own and each node kind chooses how much of its
// text it keeps inline.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

#include <cstring>

namespace foundation::xml
{

template <core::usize Bytes>
class BasicNodeText
{
    static_assert(Bytes >= 24 && Bytes <= 128 && Bytes % 8 == 0, "room for the block's fields and an inline count");

public:
    static constexpr core::usize kInlineCapacity = Bytes - 1;

    BasicNodeText() noexcept
    {
        m_bytes[0] = 0;
        m_bytes[kInlineCapacity] = char8_t(kInlineCapacity);
    }
    explicit BasicNodeText(core::StringView text) : BasicNodeText()
    {
        if (text.Size() <= kInlineCapacity)
            AssignInline(text);
        else
            Assign(text);
    }
    BasicNodeText(BasicNodeText const&) = delete;
    BasicNodeText& operator=(BasicNodeText const&) = delete;
    ~BasicNodeText()
    {
        if (OwnsBlock())
            FreeBlock(HeapData());
    }

    // Always NUL-terminated.
    char8_t const* Data() const noexcept { return IsHeap() ? HeapData() : m_bytes; }
    core::usize Size() const noexcept { return IsHeap() ? HeapSize() : kInlineCapacity - m_bytes[kInlineCapacity]; }
    bool IsEmpty() const noexcept { return Size() == 0; }
    core::StringView View() const noexcept { return core::StringView(Data(), Size()); }
    operator core::StringView() const noexcept { return View(); } // NOLINT(google-explicit-constructor)

    // `text` may view this text.
    void Assign(core::StringView text);
    void Append(core::StringView text);
    // Keeps a block it has, for the next text.
    void Clear() noexcept { SetSize(0); }
    // Assign for a text of at most kInlineCapacity bytes into a text that
    // owns no block (one it views is left), which nearly every name and
    // value of a parse is. `text` may view this text.
    void AssignInline(core::StringView text) noexcept
    {
        core::usize const size = text.Size() <= kInlineCapacity ? text.Size() : kInlineCapacity;
        std::memmove(m_bytes, text.Data(), size);
        m_bytes[size] = 0;
        m_bytes[kInlineCapacity] = char8_t(kInlineCapacity - size);
    }
    // AssignInline for names and short values, which are a few bytes to a
    // few dozen: overlapping word moves instead of a library call. Every
    // load comes before any store, so `text` may view this text, as with
    // AssignInline.
    [[gnu::always_inline]] void AssignShortInline(core::StringView text) noexcept
    {
        core::usize const size = text.Size() <= kInlineCapacity ? text.Size() : kInlineCapacity;
        char8_t const* const from = text.Data();
        if (size > 32)
        {
            std::memmove(m_bytes, from, size);
        }
        else if (size >= 16)
        {
            char8_t head[16], tail[16];
            std::memcpy(head, from, 16);
            std::memcpy(tail, from + size - 16, 16);
            std::memcpy(m_bytes, head, 16);
            std::memcpy(m_bytes + size - 16, tail, 16);
        }
        else if (size >= 8)
        {
            core::u64 head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + size - 8, 8);
            std::memcpy(m_bytes, &head, 8);
            std::memcpy(m_bytes + size - 8, &tail, 8);
        }
        else if (size >= 4)
        {
            core::u32 head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + size - 4, 4);
            std::memcpy(m_bytes, &head, 4);
            std::memcpy(m_bytes + size - 4, &tail, 4);
        }
        else if (size != 0)
        {
            char8_t const first = from[0];
            char8_t const middle = from[size / 2];
            char8_t const last = from[size - 1];
            m_bytes[0] = first;
            m_bytes[size / 2] = middle;
            m_bytes[size - 1] = last;
        }
        m_bytes[size] = 0;
        m_bytes[kInlineCapacity] = char8_t(kInlineCapacity - size);
    }
    // Whether the text lives in a block of its own.
    bool OwnsBlock() const noexcept { return IsHeap() && !IsBorrowed(); }
    // Makes an empty inline text view `size` bytes at `data`, followed by a
    // NUL, that it does not own: the caller keeps them alive with the text.
    // A longer text assigned later takes a block of its own.
    void Borrow(char8_t* data, core::usize size) noexcept;

private:
    // Heap form: data, size and capacity in the first 24 bytes and the top
    // bit of the last byte set. Inline, the last byte counts the unused bytes
    // (below 128), so a full inline text has 0 there: its terminating NUL.
    // With 24 bytes the last byte is the capacity's top byte, which is why
    // the capacity is stored with its top bit set.
    static constexpr core::u64 kHeapFlag = core::u64(1) << 63;
    // In the capacity of a text that views bytes it does not own.
    static constexpr core::u64 kBorrowedFlag = core::u64(1) << 62;

    bool IsHeap() const noexcept { return (m_bytes[kInlineCapacity] & 0x80) != 0; }
    char8_t* HeapData() const noexcept
    {
        char8_t* data;
        std::memcpy(&data, m_bytes, sizeof(data));
        return data;
    }
    core::usize HeapSize() const noexcept
    {
        core::usize size;
        std::memcpy(&size, m_bytes + 8, sizeof(size));
        return size;
    }
    core::usize HeapCapacity() const noexcept
    {
        core::u64 capacity;
        std::memcpy(&capacity, m_bytes + 16, sizeof(capacity));
        return capacity & ~(kHeapFlag | kBorrowedFlag);
    }
    bool IsBorrowed() const noexcept
    {
        core::u64 capacity;
        std::memcpy(&capacity, m_bytes + 16, sizeof(capacity));
        return (capacity & kBorrowedFlag) != 0;
    }
    core::usize Capacity() const noexcept { return IsHeap() ? HeapCapacity() : kInlineCapacity; }
    char8_t* MutableData() noexcept { return IsHeap() ? HeapData() : m_bytes; }
    void SetHeap(char8_t* data, core::usize size, core::usize capacity) noexcept;
    void SetSize(core::usize size) noexcept;
    // Capacity for `size` bytes keeping the first `keep`; false when the
    // block could not be made (nothing changed then). A replaced block is
    // freed, or handed to `retired` for the caller to free.
    bool Grow(core::usize size, core::usize keep, char8_t** retired);
    static void FreeBlock(char8_t* data) noexcept;

    alignas(8) char8_t m_bytes[Bytes];
};

// The sizes the node kinds use; made in NodeTextImpl.cpp.
extern template class BasicNodeText<24>;
extern template class BasicNodeText<32>;
extern template class BasicNodeText<40>;
extern template class BasicNodeText<48>;
extern template class BasicNodeText<72>;

using NodeText = BasicNodeText<24>;

} // namespace foundation::xml
