/*
 * Moves raw bytes and length-prefixed strings through an IStream, and records any short transfer
 * in a flag that is not set back. ReadString mirrors WriteString: a u32 length, then that many
 * bytes. A length read from the stream is checked against what the stream has left before memory
 * is reserved for it.
 */
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/Stream.h"

#include <cstring>

namespace foundation::core
{

bool BinaryWriter::WriteBytes(void const* bytes, usize count)
{
    // An empty transfer does not touch the stream, so `bytes` may be null here.
    if (count == 0)
        return m_ok;
    if (m_stream.Write(bytes, count) < count)
        m_ok = false;
    return m_ok;
}

bool BinaryWriter::WriteString(BasicStringView<char8_t> text)
{
    u32 const length = static_cast<u32>(text.Size());
    WriteBytes(&length, sizeof(length));
    WriteBytes(text.Data(), length);
    return m_ok;
}

bool BinaryReader::ReadBytes(void* buffer, usize count)
{
    if (count == 0)
        return m_ok;
    if (!m_ok)
    {
        // Callers that check only at the end get zeros to work with, not uninitialised memory.
        std::memset(buffer, 0, count);
        return false;
    }
    if (m_stream.Read(buffer, count) < count)
        m_ok = false;
    return m_ok;
}

bool BinaryReader::ReadString(BasicString<char8_t>& out)
{
    if (!m_ok)
    {
        out.Clear();
        return false;
    }
    u32 length = 0;
    if (m_stream.Read(&length, sizeof(length)) < sizeof(length))
    {
        m_ok = false;
        out.Clear();
        return false;
    }
    out.Clear();
    usize reserve = length;
    // Lengths up to 4096 are reserved unchecked, since the cost of a wrong one is small; the loop
    // below still detects missing bytes.
    if (length > kAlwaysPlausible)
    {
        i64 const size = m_stream.Size();
        i64 const position = m_stream.Tell();
        if (size >= 0 && position >= 0)
        {
            // A position beyond the end counts as nothing remaining. With size 10000 and position
            // 4000, a length of 7000 fails against the 6000 left.
            i64 const remaining = size > position ? size - position : 0;
            if (static_cast<u64>(remaining) < length)
            {
                m_ok = false;
                return false;
            }
        }
        else
        {
            // The length cannot be checked, so room grows only as bytes
            // arrive: a damaged length must not become a huge allocation.
            reserve = kAlwaysPlausible;
        }
    }
    out.Reserve(reserve);
    for (u32 index = 0; index < length; ++index)
    {
        char8_t unit = 0;
        if (m_stream.Read(&unit, 1) != 1)
        {
            m_ok = false;
            break;
        }
        out.PushBack(unit);
    }
    return m_ok;
}

bool BinaryReader::HoldsLarge(usize count) const
{
    i64 const size = m_stream.Size();
    i64 const position = m_stream.Tell();
    // With an unknown size or position the answer is yes, so true is no promise that the bytes
    // will arrive.
    if (size < 0 || position < 0)
        return true;
    i64 const remaining = size > position ? size - position : 0;
    return static_cast<u64>(remaining) >= count;
}

} // namespace foundation::core
