#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Text/Format.h"

namespace foundation::core
{

namespace
{

constexpr usize kFirstCapacity = 64;

constexpr char8_t kDigitPairs[] = u8"00010203040506070809"
                                  u8"10111213141516171819"
                                  u8"20212223242526272829"
                                  u8"30313233343536373839"
                                  u8"40414243444546474849"
                                  u8"50515253545556575859"
                                  u8"60616263646566676869"
                                  u8"70717273747576777879"
                                  u8"80818283848586878889"
                                  u8"90919293949596979899";

} // namespace

namespace detail
{

FormatSegment NextFormatSegment(char8_t const* cursor, bool argumentsLeft)
{
    char8_t const unit = cursor[0];
    char8_t const following = unit != u8'\0' ? cursor[1] : u8'\0';
    if (unit == u8'{')
    {
        if (following == u8'{')
        {
            return {cursor, 1, cursor + 2, false};
        }
        if (following == u8'}')
        {
            if (argumentsLeft)
            {
                return {cursor, 0, cursor + 2, true};
            }
            return {cursor, 2, cursor + 2, false};
        }
        return {cursor, 1, cursor + 1, false};
    }
    if (unit == u8'}')
    {
        return {cursor, 1, following == u8'}' ? cursor + 2 : cursor + 1, false};
    }
    char8_t const* end = cursor;
    while (*end != u8'\0' && *end != u8'{' && *end != u8'}')
    {
        ++end;
    }
    return {cursor, static_cast<usize>(end - cursor), end, false};
}

char8_t* UnsignedToChars(u64 value, char8_t* bufferEnd)
{
    char8_t* first = bufferEnd;
    while (value >= 100)
    {
        usize const pair = static_cast<usize>(value % 100) * 2;
        value /= 100;
        *--first = kDigitPairs[pair + 1];
        *--first = kDigitPairs[pair];
    }
    if (value >= 10)
    {
        usize const pair = static_cast<usize>(value) * 2;
        *--first = kDigitPairs[pair + 1];
        *--first = kDigitPairs[pair];
    }
    else
    {
        *--first = static_cast<char8_t>(u8'0' + value);
    }
    return first;
}

} // namespace detail

FormatBuffer::~FormatBuffer()
{
    if (m_data != nullptr)
    {
        m_allocator->Free(m_data);
    }
}

void FormatBuffer::EnsureCapacity(usize length)
{
    usize const needed = length + 1;
    if (needed <= m_capacity)
    {
        return;
    }
    usize const doubled = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
    usize const newCapacity = needed > doubled ? needed : doubled;
    auto* newData = static_cast<char8_t*>(m_allocator->Allocate(newCapacity, 1));
    FOUNDATION_ASSERT_MSG(newData != nullptr, "FormatBuffer allocation failed");
    if (newData == nullptr)
    {
        return;
    }
    if (m_data != nullptr)
    {
        std::memcpy(newData, m_data, m_size + 1);
        m_allocator->Free(m_data);
    }
    else
    {
        newData[0] = u8'\0';
    }
    m_data = newData;
    m_capacity = newCapacity;
}

void FormatBuffer::Append(char8_t unit)
{
    Append(&unit, 1);
}

void FormatBuffer::Append(char8_t const* text, usize length)
{
    if (length == 0)
    {
        return;
    }
    // Text taken from this very buffer must follow it when growth moves it.
    bool const ownText = m_data != nullptr && text >= m_data && text <= m_data + m_size;
    usize const ownOffset = ownText ? static_cast<usize>(text - m_data) : 0;
    EnsureCapacity(m_size + length);
    // A handler that let a failed allocation go on leaves no room to write into.
    if (m_size + length + 1 > m_capacity)
    {
        return;
    }
    if (ownText)
    {
        text = m_data + ownOffset;
    }
    std::memcpy(m_data + m_size, text, length);
    m_size += length;
    m_data[m_size] = u8'\0';
}

void FormatBuffer::Append(char8_t const* text)
{
    Append(text, std::strlen(reinterpret_cast<char const*>(text)));
}

void FormatBuffer::Clear()
{
    m_size = 0;
    if (m_data != nullptr)
    {
        m_data[0] = u8'\0';
    }
}

BasicString<char8_t> ByteSizeText(u64 bytes)
{
    constexpr u64 kMegabyte = 1048576;
    // Tenths of a megabyte, rounded: (bytes * 10 + half a megabyte) / megabyte,
    // taken apart at whole megabytes so that no byte count overflows it.
    u64 const tenths = (bytes / kMegabyte) * 10 + ((bytes % kMegabyte) * 10 + kMegabyte / 2) / kMegabyte;
    if (tenths >= 10)
    {
        return Format(u8"{}.{} MB", tenths / 10, tenths % 10);
    }
    u64 kilobytes = (bytes + 512) / 1024;
    if (kilobytes < 1)
    {
        kilobytes = 1;
    }
    return Format(u8"{} KB", kilobytes);
}

} // namespace foundation::core
