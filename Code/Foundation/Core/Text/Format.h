#pragma once
// Text formatting with "{}" placeholders, filled left to right.
//
// "{{" and "}}" give single braces; there are no format specifications, so a
// brace pair with anything inside is copied literally. Surplus arguments are
// ignored and surplus "{}" are copied as they stand: a mismatch is not an error.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"

#include <cstring>
#include <type_traits>

namespace foundation::core
{

// Growable byte buffer without inline storage; the text is NUL-terminated once anything was appended.
class FormatBuffer
{
public:
    FormatBuffer() : m_allocator(&DefaultAllocator()) {}
    explicit FormatBuffer(IAllocator& allocator) : m_allocator(&allocator) {}
    ~FormatBuffer();

    FormatBuffer(FormatBuffer const&) = delete;
    FormatBuffer& operator=(FormatBuffer const&) = delete;

    void Append(char8_t unit);
    void Append(char8_t const* text, usize length);
    void Append(char8_t const* text);
    // Room for `length` bytes of text plus the NUL.
    void EnsureCapacity(usize length);
    // Keeps the allocation.
    void Clear();

    // Never null: an empty literal until something was allocated.
    char8_t const* Data() const { return m_data != nullptr ? m_data : u8""; }
    char8_t const* CStr() const { return Data(); }
    BasicStringView<char8_t> View() const { return BasicStringView<char8_t>(Data(), m_size); }
    usize Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }

private:
    char8_t* m_data = nullptr;
    usize m_size = 0;
    usize m_capacity = 0; // including the NUL
    IAllocator* m_allocator;
};

// The format argument of Format, FormatToV and Logf: a NUL-terminated UTF-8 text tied to the argument types.
template <typename... Args>
class BasicFormatString
{
public:
    constexpr BasicFormatString(char8_t const* text) : m_text(text) {}
    constexpr char8_t const* Get() const { return m_text; }

private:
    char8_t const* m_text;
};

namespace detail
{

// One step of the placeholder scan: literal text to append, then, when
// `placeholder` is set, the next argument. `next` is where scanning resumes.
struct FormatSegment
{
    char8_t const* text;
    usize length;
    char8_t const* next;
    bool placeholder;
};

// `cursor` must not be at the NUL. Without arguments left "{}" is literal text.
FormatSegment NextFormatSegment(char8_t const* cursor, bool argumentsLeft);

// Decimal digits of `value` into the end of `buffer` (20 bytes); returns the first digit.
char8_t* UnsignedToChars(u64 value, char8_t* bufferEnd);

// signed and unsigned char are i8 and u8 here and print as numbers; the
// character types proper are not formatted at all.
template <typename T>
inline constexpr bool kIsFormattableInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <typename>
inline constexpr bool kAlwaysFalse = false;

} // namespace detail

template <typename Out, typename T>
void AppendValue(Out& out, T value)
{
    static_assert(detail::kIsFormattableInteger<T>, "AppendValue takes integers other than bool and characters");
    char8_t buffer[24];
    char8_t* const end = buffer + sizeof(buffer);
    char8_t* first;
    if constexpr (std::is_signed_v<T>)
    {
        // The magnitude in unsigned arithmetic, so the minimum value prints too.
        u64 const magnitude = value < 0 ? 0u - static_cast<u64>(value) : static_cast<u64>(value);
        first = detail::UnsignedToChars(magnitude, end);
        if (value < 0)
        {
            *--first = u8'-';
        }
    }
    else
    {
        first = detail::UnsignedToChars(static_cast<u64>(value), end);
    }
    out.Append(first, static_cast<usize>(end - first));
}

namespace detail
{

// Shortest round-trip text of the value in its own precision: a float 0.1
// prints as 0.1, not as the digits of its double widening.
template <typename Out, typename T>
void AppendFloat(Out& out, T value)
{
    char scratch[48];
    usize const length = FloatToChars(scratch, sizeof(scratch), value);
    out.Append(reinterpret_cast<char8_t const*>(scratch), length);
}

template <typename Out, typename T>
void AppendArgument(Out& out, T const& value)
{
    // Decay turns a char8_t array (a u8"" literal) into a pointer.
    using Kind = std::remove_cv_t<std::decay_t<T>>;
    if constexpr (std::is_same_v<Kind, bool>)
    {
        if (value)
        {
            out.Append(u8"true", 4);
        }
        else
        {
            out.Append(u8"false", 5);
        }
    }
    else if constexpr (kIsFormattableInteger<Kind>)
    {
        AppendValue(out, value);
    }
    else if constexpr (std::is_same_v<Kind, float> || std::is_same_v<Kind, double>)
    {
        AppendFloat(out, value);
    }
    else if constexpr (std::is_same_v<Kind, BasicStringView<char8_t>> || std::is_same_v<Kind, BasicString<char8_t>>)
    {
        out.Append(value.Data(), value.Size());
    }
    else if constexpr (std::is_same_v<Kind, char8_t const*> || std::is_same_v<Kind, char8_t*>)
    {
        char8_t const* const text = value;
        out.Append(text, std::strlen(reinterpret_cast<char const*>(text)));
    }
    else if constexpr (std::is_same_v<Kind, Guid>)
    {
        char8_t text[Guid::kTextLength + 1];
        value.ToChars(text);
        out.Append(text, Guid::kTextLength);
    }
    else
    {
        static_assert(kAlwaysFalse<Kind>, "this argument kind cannot be formatted");
    }
}

} // namespace detail

// Appends to `out`, a BasicString<char8_t> or a FormatBuffer.
template <typename Out, typename... Args>
void FormatToV(Out& out, char8_t const* format, Args const&... args)
{
    char8_t const* cursor = format;
    [[maybe_unused]] auto fillNext = [&](auto const& argument)
    {
        while (*cursor != u8'\0')
        {
            detail::FormatSegment const segment = detail::NextFormatSegment(cursor, true);
            if (segment.length != 0)
            {
                out.Append(segment.text, segment.length);
            }
            cursor = segment.next;
            if (segment.placeholder)
            {
                detail::AppendArgument(out, argument);
                return;
            }
        }
    };
    (fillNext(args), ...);
    while (*cursor != u8'\0')
    {
        detail::FormatSegment const segment = detail::NextFormatSegment(cursor, false);
        out.Append(segment.text, segment.length);
        cursor = segment.next;
    }
}

template <typename... Args>
BasicString<char8_t> Format(BasicFormatString<std::type_identity_t<Args>...> format, Args const&... args)
{
    BasicString<char8_t> result;
    FormatToV(result, format.Get(), args...);
    return result;
}

// A byte count as short text: "973 KB", "1.5 MB".
BasicString<char8_t> ByteSizeText(u64 bytes);

} // namespace foundation::core
