#pragma once
// UTF-8 text: the owning string with 23 units inline, its view, and the small
// text helpers of the core (trimming, integer parsing, UTF-8 encoding, float
// text).
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <cstring>
#include <type_traits>

namespace foundation::core
{

namespace detail
{

template <typename CharT>
constexpr usize TextLength(CharT const* text) noexcept
{
    // The compiler folds the builtin for a literal; the loop it leaves alone.
    if constexpr (sizeof(CharT) == 1)
        if (!std::is_constant_evaluated())
            return __builtin_strlen(reinterpret_cast<char const*>(text));
    usize length = 0;
    while (text[length] != CharT(0))
        ++length;
    return length;
}

} // namespace detail

// A pointer and a length; not NUL-terminated in general, never owns.
template <typename CharT>
class BasicStringView
{
public:
    constexpr BasicStringView() noexcept = default;
    constexpr BasicStringView(CharT const* data, usize size) noexcept : m_data(data), m_size(size) {}
    // Up to the NUL; null gives the empty view.
    constexpr BasicStringView(CharT const* text) noexcept // NOLINT(google-explicit-constructor)
        : m_data(text != nullptr ? text : kEmptyText), m_size(text != nullptr ? detail::TextLength(text) : 0)
    {
    }

    CharT operator[](usize index) const noexcept
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return CharT(0);
        }
        return m_data[index];
    }

    // After a failed check that the handler let through, the range is clipped
    // to the view.
    BasicStringView SubStr(usize offset, usize count) const noexcept
    {
        if (offset > m_size || count > m_size - offset) [[unlikely]]
        {
            FOUNDATION_ASSERT(offset + count <= m_size);
            if (offset > m_size)
                offset = m_size;
            if (count > m_size - offset)
                count = m_size - offset;
        }
        return BasicStringView(m_data + offset, count);
    }

    constexpr CharT const* Data() const noexcept { return m_data; }
    constexpr usize Size() const noexcept { return m_size; }
    constexpr bool IsEmpty() const noexcept { return m_size == 0; }
    constexpr CharT const* begin() const noexcept { return m_data; }
    constexpr CharT const* end() const noexcept { return m_data + m_size; }

    friend bool operator==(BasicStringView a, BasicStringView b) noexcept
    {
        return a.m_size == b.m_size &&
               (a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size * sizeof(CharT)) == 0);
    }

private:
    static constexpr CharT kEmptyText[1] = {};

    CharT const* m_data = kEmptyText;
    usize m_size = 0;
};

// Always NUL-terminated: Data() is a valid C text at every moment, the empty
// string being the inline NUL. Up to 23 units need no allocation. A
// copy-constructed or moved string takes the source's allocator; a copy
// assignment keeps the target's.
template <typename CharT>
class BasicString
{
    static_assert(sizeof(CharT) == 1, "the inline layout holds one-byte code units");

public:
    static constexpr usize kInlineCapacity = 23;

    BasicString() noexcept : m_allocator(&DefaultAllocator()) { m_storage.inlineText[0] = CharT(0); }
    explicit BasicString(IAllocator& allocator) noexcept : m_allocator(&allocator)
    {
        m_storage.inlineText[0] = CharT(0);
    }
    // Null gives the empty string.
    BasicString(CharT const* text, IAllocator& allocator = DefaultAllocator()) // NOLINT(google-explicit-constructor)
        : BasicString(allocator)
    {
        if (text != nullptr)
            Append(text, detail::TextLength(text));
    }
    explicit BasicString(BasicStringView<CharT> text, IAllocator& allocator = DefaultAllocator())
        : BasicString(allocator)
    {
        Append(text.Data(), text.Size());
    }

    // An inline source is copied as its whole inline block: no call, no checks.
    BasicString(BasicString const& other) : m_allocator(other.m_allocator)
    {
        if (other.m_heap == 0)
        {
            std::memcpy(m_storage.inlineText, other.m_storage.inlineText, sizeof(m_storage.inlineText));
            m_size = other.m_size;
        }
        else
        {
            m_storage.inlineText[0] = CharT(0);
            Append(other.Data(), other.m_size);
        }
    }

    BasicString(BasicString&& other) noexcept : m_allocator(other.m_allocator) { TakeCharacters(other); }

    BasicString& operator=(BasicString const& other)
    {
        if (this != &other)
        {
            Clear();
            Append(other.Data(), other.m_size);
        }
        return *this;
    }

    BasicString& operator=(BasicString&& other) noexcept
    {
        if (this != &other)
        {
            FreeHeap();
            m_allocator = other.m_allocator;
            TakeCharacters(other);
        }
        return *this;
    }

    ~BasicString() { FreeHeap(); }

    // Exchanges the characters and the allocators, as std::swap's three
    // moves would, without freeing or allocating.
    void Swap(BasicString& other) noexcept
    {
        Storage const storage = m_storage;
        m_storage = other.m_storage;
        other.m_storage = storage;
        usize const size = m_size;
        m_size = other.m_size;
        other.m_size = size;
        IAllocator* const allocator = m_allocator;
        m_allocator = other.m_allocator;
        other.m_allocator = allocator;
        u8 const heap = m_heap;
        m_heap = other.m_heap;
        other.m_heap = heap;
    }

    void PushBack(CharT unit)
    {
        if (!HasRoomFor(m_size + 1))
            return;
        CharT* data = Data();
        data[m_size] = unit;
        ++m_size;
        data[m_size] = CharT(0);
    }

    // `text` may point into this string, even when it has to grow.
    void Append(CharT const* text, usize length)
    {
        if (length == 0)
            return;
        CharT const* data = Data();
        bool const inside = Holds(text);
        usize const offset = inside ? static_cast<usize>(text - data) : 0;
        if (!HasRoomFor(SizeAfterAdding(length)))
            return;
        if (inside)
            text = Data() + offset;
        std::memmove(Data() + m_size, text, length);
        m_size += length;
        Data()[m_size] = CharT(0);
    }

    void Append(BasicStringView<CharT> text) { Append(text.Data(), text.Size()); }

    // Room for `length` units past the end, for a writer that fills it in
    // place and keeps what it wrote with CommitAppend; null when growing
    // failed.
    CharT* AppendRoom(usize length)
    {
        if (!HasRoomFor(SizeAfterAdding(length)))
            return nullptr;
        return Data() + m_size;
    }
    // Keeps the first `length` units of the last AppendRoom's room.
    void CommitAppend(usize length) noexcept
    {
        FOUNDATION_ASSERT(length <= Capacity() - m_size);
        m_size += length;
        Data()[m_size] = CharT(0);
    }

    // What Clear and then Append leave. A readers' names and labels are
    // mostly short: one that fits the inline room of an inline string is
    // copied in a few moves instead of a call.
    void Assign(CharT const* text, usize length)
    {
        // The word copies below count bytes: wider characters take the general path.
        if (sizeof(CharT) == 1 && m_heap == 0 && length <= kInlineCapacity && !Holds(text)) [[likely]]
        {
            CopyShort(m_storage.inlineText, text, length);
            m_size = length;
            m_storage.inlineText[length] = CharT(0);
            return;
        }
        // Its own text: Clear would end it at the front before it is read.
        if (length != 0 && Holds(text))
        {
            CharT* const data = Data();
            std::memmove(data, text, length);
            m_size = length;
            data[length] = CharT(0);
            return;
        }
        Clear();
        Append(text, length);
    }
    void Assign(BasicStringView<CharT> text) { Assign(text.Data(), text.Size()); }

    // `position` is clamped to the size.
    void Insert(usize position, BasicStringView<CharT> text)
    {
        if (text.Size() == 0)
            return;
        if (position > m_size)
            position = m_size;
        if (Holds(text.Data()))
        {
            BasicString const copy(text, *m_allocator);
            Insert(position, copy.View());
            return;
        }
        usize const length = text.Size();
        if (!HasRoomFor(SizeAfterAdding(length)))
            return;
        CharT* data = Data();
        std::memmove(data + position + length, data + position, m_size - position + 1);
        std::memcpy(data + position, text.Data(), length);
        m_size += length;
    }

    // Grows by the string's rule (at least double, at least 48 units) when
    // `capacity` exceeds the current capacity.
    void Reserve(usize capacity)
    {
        usize const current = Capacity();
        if (capacity <= current)
            return;
        usize newCapacity = capacity > 2 * current ? capacity : 2 * current;
        if (newCapacity < 48)
            newCapacity = 48;
        // A capacity of all ones leaves no room for the NUL.
        auto* newData = newCapacity == ~usize(0) ? static_cast<CharT*>(nullptr)
                                                 : static_cast<CharT*>(m_allocator->Allocate(newCapacity + 1, 1));
        if (newData == nullptr) [[unlikely]]
        {
            FOUNDATION_ASSERT_MSG(newData != nullptr, "WideString allocation failed");
            return;
        }
        std::memcpy(newData, Data(), m_size + 1);
        FreeHeap();
        m_storage.heap.data = newData;
        m_storage.heap.capacity = newCapacity;
        m_heap = 1;
    }

    // Keeps the buffer.
    void Clear() noexcept
    {
        m_size = 0;
        Data()[0] = CharT(0);
    }

    CharT& operator[](usize index) noexcept
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return detail::OutOfRangeSlot<CharT>();
        }
        return Data()[index];
    }

    CharT operator[](usize index) const noexcept
    {
        if (index >= m_size) [[unlikely]]
        {
            FOUNDATION_ASSERT(index < m_size);
            return CharT(0);
        }
        return Data()[index];
    }

    CharT* Data() noexcept { return m_heap != 0 ? m_storage.heap.data : m_storage.inlineText; }
    CharT const* Data() const noexcept { return m_heap != 0 ? m_storage.heap.data : m_storage.inlineText; }
    CharT const* CStr() const noexcept { return Data(); }
    usize Size() const noexcept { return m_size; }
    bool IsEmpty() const noexcept { return m_size == 0; }
    usize Capacity() const noexcept { return m_heap != 0 ? m_storage.heap.capacity : kInlineCapacity; }
    bool IsInline() const noexcept { return m_heap == 0; }
    IAllocator& GetAllocator() const noexcept { return *m_allocator; }

    BasicStringView<CharT> View() const noexcept { return BasicStringView<CharT>(Data(), m_size); }
    operator BasicStringView<CharT>() const noexcept { return BasicStringView<CharT>(Data(), m_size); } // NOLINT

    CharT* begin() noexcept { return Data(); }
    CharT* end() noexcept { return Data() + m_size; }
    CharT const* begin() const noexcept { return Data(); }
    CharT const* end() const noexcept { return Data() + m_size; }

    friend bool operator==(BasicString const& a, BasicString const& b) noexcept
    {
        return BasicStringView<CharT>(a) == BasicStringView<CharT>(b);
    }
    friend bool operator==(BasicString const& a, BasicStringView<CharT> b) noexcept
    {
        return BasicStringView<CharT>(a) == b;
    }

private:
    // Between the first unit and the NUL, inclusive.
    bool Holds(CharT const* text) const noexcept
    {
        auto const address = reinterpret_cast<std::uintptr_t>(text);
        auto const first = reinterpret_cast<std::uintptr_t>(Data());
        return address >= first && address <= first + m_size;
    }

    // At most the inline room, as two overlapping words of the widest size
    // that fits (or bytes, below four).
    static void CopyShort(CharT* out, CharT const* text, usize length) noexcept
    {
        static_assert(kInlineCapacity <= 24, "three words cover the inline room");
        if (length >= 8)
        {
            u64 head = 0;
            u64 middle = 0;
            u64 tail = 0;
            std::memcpy(&head, text, 8);
            if (length > 16)
                std::memcpy(&middle, text + 8, 8);
            std::memcpy(&tail, text + length - 8, 8);
            std::memcpy(out, &head, 8);
            if (length > 16)
                std::memcpy(out + 8, &middle, 8);
            std::memcpy(out + length - 8, &tail, 8);
            return;
        }
        if (length >= 4)
        {
            u32 head = 0;
            u32 tail = 0;
            std::memcpy(&head, text, 4);
            std::memcpy(&tail, text + length - 4, 4);
            std::memcpy(out, &head, 4);
            std::memcpy(out + length - 4, &tail, 4);
            return;
        }
        for (usize i = 0; i < length; ++i)
            out[i] = text[i];
    }

    // All ones when the sum does not fit, which no allocation satisfies.
    usize SizeAfterAdding(usize length) const noexcept
    {
        return length > ~usize(0) - m_size ? ~usize(0) : m_size + length;
    }

    // False when growing failed and the assertion handler let the call go on.
    bool HasRoomFor(usize size)
    {
        if (size > Capacity())
            Reserve(size);
        return size <= Capacity();
    }

    void FreeHeap() noexcept
    {
        if (m_heap != 0)
            m_allocator->Free(m_storage.heap.data);
    }

    // The allocator is already taken; leaves `other` empty, inline and
    // NUL-terminated on its own allocator.
    void TakeCharacters(BasicString& other) noexcept
    {
        if (other.m_heap != 0)
        {
            m_storage.heap = other.m_storage.heap;
        }
        else
        {
            std::memcpy(m_storage.inlineText, other.m_storage.inlineText, sizeof(m_storage.inlineText));
        }
        m_size = other.m_size;
        m_heap = other.m_heap;
        other.m_size = 0;
        other.m_heap = 0;
        other.m_storage.inlineText[0] = CharT(0);
    }

    union Storage
    {
        CharT inlineText[kInlineCapacity + 1];
        struct
        {
            CharT* data;
            usize capacity; // not counting the NUL
        } heap;
    };

    Storage m_storage;
    usize m_size = 0;
    IAllocator* m_allocator;
    u8 m_heap = 0;
};

// The append target of text writers: a string under another name.
template <typename CharT>
class BasicStringBuilder : public BasicString<CharT>
{
public:
    using BasicString<CharT>::BasicString;
};

using String = BasicString<char8_t>;
using StringView = BasicStringView<char8_t>;

// FNV-1a over the bytes without the NUL.
template <typename CharT>
struct Hash<BasicString<CharT>>
{
    u64 operator()(BasicString<CharT> const& text) const noexcept { return Fnv1a64(text.Data(), text.Size()); }
};

// Drops leading and trailing ASCII whitespace (9 to 13 and 32). An
// all-whitespace view trims to the empty view at its end.
inline StringView Trim(StringView text) noexcept
{
    auto const isSpace = [](char8_t unit) noexcept { return unit == 32 || (unit >= 9 && unit <= 13); };
    char8_t const* first = text.begin();
    char8_t const* last = text.end();
    while (first != last && isSpace(*first))
        ++first;
    while (last != first && isSpace(last[-1]))
        --last;
    return StringView(first, static_cast<usize>(last - first));
}

// Decimal with an optional "-", surrounded by optional tabs, line feeds,
// carriage returns and spaces (not vertical tabs or form feeds). No value for
// anything else, or outside the range of i64.
inline Optional<i64> ParseInt(StringView text) noexcept
{
    auto const isBlank = [](char8_t unit) noexcept { return unit == 9 || unit == 10 || unit == 13 || unit == 32; };
    char8_t const* first = text.begin();
    char8_t const* last = text.end();
    while (first != last && isBlank(*first))
        ++first;
    while (last != first && isBlank(last[-1]))
        --last;
    if (first == last)
        return Optional<i64>();
    bool const negative = *first == u8'-';
    if (negative)
        ++first;
    if (first == last)
        return Optional<i64>();
    u64 magnitude = 0;
    for (; first != last; ++first)
    {
        if (*first < u8'0' || *first > u8'9')
            return Optional<i64>();
        u64 const digit = static_cast<u64>(*first - u8'0');
        if (magnitude > (~u64(0) - digit) / 10)
            return Optional<i64>();
        magnitude = magnitude * 10 + digit;
    }
    constexpr u64 kLargestPositive = 9223372036854775807ull;
    if (magnitude > (negative ? kLargestPositive + 1 : kLargestPositive))
        return Optional<i64>();
    // Negated in unsigned arithmetic, so that the minimum of i64 needs no
    // positive counterpart.
    return Optional<i64>(negative ? static_cast<i64>(~magnitude + 1) : static_cast<i64>(magnitude));
}

// Encodes without validation: surrogates are written like any code point.
inline void AppendUtf8(String& out, u32 codePoint)
{
    if (codePoint < 0x80)
    {
        out.PushBack(static_cast<char8_t>(codePoint));
    }
    else if (codePoint < 0x800)
    {
        out.PushBack(static_cast<char8_t>(0xC0 | (codePoint >> 6)));
        out.PushBack(static_cast<char8_t>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint <= 0xFFFF)
    {
        out.PushBack(static_cast<char8_t>(0xE0 | (codePoint >> 12)));
        out.PushBack(static_cast<char8_t>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.PushBack(static_cast<char8_t>(0x80 | (codePoint & 0x3F)));
    }
    else
    {
        out.PushBack(static_cast<char8_t>(0xF0 | (codePoint >> 18)));
        out.PushBack(static_cast<char8_t>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.PushBack(static_cast<char8_t>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.PushBack(static_cast<char8_t>(0x80 | (codePoint & 0x3F)));
    }
}

namespace detail
{

// Shortest text that reads back to exactly `value`, in plain or exponent
// form, whichever is shorter. A float prints its own shortest form, not that
// of its double widening. No NUL is written. 0 when the buffer is too small.
usize FloatToChars(char* buffer, usize capacity, double value) noexcept;
usize FloatToChars(char* buffer, usize capacity, float value) noexcept;

// Fixed notation with exactly `decimals` digits after the point (negative
// counts as 0), correctly rounded. 0 when the buffer is too small.
usize FloatToCharsFixed(char* buffer, usize capacity, double value, int decimals) noexcept;

// Plain or exponent decimal text, no "+" and no surrounding whitespace. True
// only when the whole range converted.
bool FloatFromChars(char const* first, char const* last, double& out) noexcept;

} // namespace detail

} // namespace foundation::core
