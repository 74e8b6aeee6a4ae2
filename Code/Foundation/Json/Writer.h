#pragma once
// JSON text of a value: compact, or indented by two blanks per level.

#include "Foundation/Json/Value.h"

#include <cstring>

namespace foundation::json::detail
{

// Text is gathered in a block on the stack and handed to the builder a block
// at a time, so that the builder's growth and bounds checks run once per
// block instead of once per piece. Writers that know their document's shape
// put its pieces here directly instead of building a value first.
class TextSink
{
public:
    explicit TextSink(core::BasicStringBuilder<char8_t>& out) : m_out(out) {}
    ~TextSink() { Flush(); }

    TextSink(TextSink const&) = delete;
    TextSink& operator=(TextSink const&) = delete;

    // Room for `size` bytes at Cursor(), for sizes up to kCapacity.
    void Reserve(core::usize size)
    {
        if (m_used + size > kCapacity)
            Flush();
    }
    char8_t* Cursor() { return m_block + m_used; }
    void Advance(core::usize size) { m_used += size; }

    void Put(char8_t byte)
    {
        Reserve(1);
        m_block[m_used++] = byte;
    }

    void Put(void const* data, core::usize size)
    {
        if (size > kCapacity)
        {
            Flush();
            m_out.Append(static_cast<char8_t const*>(data), size);
            return;
        }
        Reserve(size);
        std::memcpy(m_block + m_used, data, size);
        m_used += size;
    }

    // A literal without its terminator.
    template <core::usize N>
    void PutLiteral(char const (&text)[N])
    {
        Put(text, N - 1);
    }

    // The text quoted and escaped as WriteEscapedString does.
    void PutString(StringView text);
    // A number as a value of that number is written.
    void PutNumber(double number);

    void Flush()
    {
        m_out.Append(m_block, m_used);
        m_used = 0;
    }

private:
    static constexpr core::usize kCapacity = 4096;

    core::BasicStringBuilder<char8_t>& m_out;
    core::usize m_used = 0;
    char8_t m_block[kCapacity];
};

// Appends the value's text; `indent` is 0 for a top-level value.
void WriteValue(core::BasicStringBuilder<char8_t>& out, JsonValue const& value, bool pretty, int indent);

// Appends the text quoted, with control bytes escaped and everything else
// (multi-byte UTF-8 and '/' included) unchanged.
void WriteEscapedString(core::BasicStringBuilder<char8_t>& out, StringView text);

} // namespace foundation::json::detail
