#pragma once
// Raw bytes and length-prefixed strings over a stream, in the machine's own
// byte order (little-endian here). Both sides keep a sticky ok flag: once a
// transfer comes up short it stays false, reads then give zeros, and the
// caller checks IsOk once at the end.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

class IStream;

class BinaryWriter
{
public:
    explicit BinaryWriter(IStream& stream) : m_stream(stream) {}

    bool IsOk() const { return m_ok; }

    // The write is made even when ok is already false. Returns ok.
    bool WriteBytes(void const* bytes, usize count);
    // A u32 length, then the bytes without a NUL. Returns ok.
    bool WriteString(BasicStringView<char8_t> text);

private:
    IStream& m_stream;
    bool m_ok = true;
};

class BinaryReader
{
public:
    explicit BinaryReader(IStream& stream) : m_stream(stream) {}

    bool IsOk() const { return m_ok; }

    // Once ok is false the buffer is filled with zeros. A short read keeps
    // the bytes that did arrive.
    bool ReadBytes(void* buffer, usize count);
    // Reads what WriteString wrote; a failure part-way keeps the bytes read.
    bool ReadString(BasicString<char8_t>& out);
    // Whether the stream can plausibly still hold `count` bytes: call it
    // before allocating room for a count that came from the data. A small
    // count is answered inline, without a look at the stream.
    bool Holds(usize count) const { return count <= kAlwaysPlausible || HoldsLarge(count); }

    // Counts up to this need no look at the stream's size.
    static constexpr usize kAlwaysPlausible = 4096;

private:
    bool HoldsLarge(usize count) const;

    IStream& m_stream;
    bool m_ok = true;
};

} // namespace foundation::core
