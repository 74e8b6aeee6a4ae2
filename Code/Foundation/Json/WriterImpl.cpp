#include "Foundation/Json/Writer.h"

#include <cmath>
#include <cstring>

namespace foundation::json::detail
{

namespace
{

using Builder = core::BasicStringBuilder<char8_t>;
using core::usize;

using Sink = TextSink;

// Bytes that a string cannot hold as they are: the control bytes, the
// double quote and the backslash.
struct EscapeTable
{
    bool needs[256] = {};
    constexpr EscapeTable()
    {
        for (int byte = 0; byte < 0x20; ++byte)
            needs[byte] = true;
        needs[u8'"'] = true;
        needs[u8'\\'] = true;
    }
};
constexpr EscapeTable kEscape;

void PutEscaped(Sink& sink, char8_t const* data, usize size)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    sink.Put(u8'"');
    usize runStart = 0;
    for (usize i = 0; i < size; ++i)
    {
        char8_t const byte = data[i];
        if (!kEscape.needs[byte]) [[likely]]
            continue;
        sink.Put(data + runStart, i - runStart);
        runStart = i + 1;
        char const* escape;
        switch (byte)
        {
        case u8'\b':
            escape = "\\b";
            break;
        case u8'\t':
            escape = "\\t";
            break;
        case u8'\n':
            escape = "\\n";
            break;
        case u8'\f':
            escape = "\\f";
            break;
        case u8'\r':
            escape = "\\r";
            break;
        case u8'"':
            escape = "\\\"";
            break;
        case u8'\\':
            escape = "\\\\";
            break;
        default:
        {
            char const unicode[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
            sink.Put(unicode, 6);
            continue;
        }
        }
        sink.Put(escape, 2);
    }
    sink.Put(data + runStart, size - runStart);
    sink.Put(u8'"');
}

// Whole numbers below 100000 in magnitude print as their digits in the
// shortest form (from 100000 on, "1e+05" is shorter); they skip the general
// conversion. -0 keeps its sign there.
bool PutSmallInteger(Sink& sink, double number)
{
    if (!(number > -100000.0 && number < 100000.0))
        return false;
    int const whole = static_cast<int>(number);
    if (static_cast<double>(whole) != number || (whole == 0 && std::signbit(number)))
        return false;
    char digits[8];
    char* end = digits + sizeof(digits);
    char* first = end;
    unsigned magnitude = whole < 0 ? static_cast<unsigned>(-whole) : static_cast<unsigned>(whole);
    do
    {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (whole < 0)
        *--first = '-';
    sink.Put(first, static_cast<usize>(end - first));
    return true;
}

void PutNumber(Sink& sink, double number)
{
    // JSON has no text for these.
    if (std::isnan(number) || std::isinf(number))
    {
        sink.Put("null", 4);
        return;
    }
    if (PutSmallInteger(sink, number))
        return;
    constexpr usize kLongest = 32;
    sink.Reserve(kLongest);
    usize const length = core::detail::FloatToChars(reinterpret_cast<char*>(sink.Cursor()), kLongest, number);
    sink.Advance(length);
}

// A line feed and two blanks per level; no blanks for a level below 1.
void PutBreak(Sink& sink, int level)
{
    sink.Put(u8'\n');
    for (int i = 0; i < level; ++i)
        sink.Put("  ", 2);
}

// The tree is walked in memory order of each container's arrays, but the
// arrays of neighbouring containers lie apart on the heap: asking for the
// next element's arrays while this one is written keeps the walk from
// waiting on each of them in turn.
template <class T>
void PrefetchArray(core::Array<T> const& array)
{
    auto const* bytes = reinterpret_cast<char const*>(array.Data());
    usize const size = array.Size() * sizeof(T);
    constexpr usize kLine = 64;
    constexpr usize kMostLines = 16;
    for (usize offset = 0; offset < size && offset < kMostLines * kLine; offset += kLine)
        __builtin_prefetch(bytes + offset);
}

} // namespace

class JsonWriting
{
public:
    static void Put(Sink& sink, JsonValue const& value, bool pretty, int indent)
    {
        switch (value.m_type)
        {
        case JsonType::Null:
            sink.Put("null", 4);
            return;
        case JsonType::Bool:
            if (value.m_bool)
                sink.Put("true", 4);
            else
                sink.Put("false", 5);
            return;
        case JsonType::Number:
            PutNumber(sink, value.m_number);
            return;
        case JsonType::String:
            PutEscaped(sink, value.m_string.Data(), value.m_string.Size());
            return;
        case JsonType::Array:
        case JsonType::Object:
            break;
        default:
            return;
        }

        bool const isObject = value.m_type == JsonType::Object;
        core::Array<JsonValue> const& items = value.m_items;
        usize const count = items.Size();
        if (count == 0)
        {
            sink.Put(isObject ? "{}" : "[]", 2);
            return;
        }
        JsonValue const* const item = items.Data();
        String const* const keys = value.m_keys.Data();
        sink.Put(isObject ? u8'{' : u8'[');
        for (usize i = 0; i < count; ++i)
        {
            // Two steps ahead the element itself, one step ahead what it
            // points to, which is known by then.
            if (i + 2 < count)
            {
                __builtin_prefetch(&item[i + 2]);
                __builtin_prefetch(reinterpret_cast<char const*>(&item[i + 2]) + 64);
            }
            if (i + 1 < count)
            {
                PrefetchArray(item[i + 1].m_items);
                PrefetchArray(item[i + 1].m_keys);
            }
            if (i > 0)
                sink.Put(u8',');
            if (pretty)
                PutBreak(sink, indent + 1);
            if (isObject)
            {
                PutEscaped(sink, keys[i].Data(), keys[i].Size());
                if (pretty)
                    sink.Put(": ", 2);
                else
                    sink.Put(u8':');
            }
            Put(sink, item[i], pretty, indent + 1);
        }
        if (pretty)
            PutBreak(sink, indent);
        sink.Put(isObject ? u8'}' : u8']');
    }
};

void TextSink::PutString(StringView text)
{
    PutEscaped(*this, text.Data(), text.Size());
}

void TextSink::PutNumber(double number)
{
    json::detail::PutNumber(*this, number);
}

void WriteEscapedString(Builder& out, StringView text)
{
    Sink sink(out);
    PutEscaped(sink, text.Data(), text.Size());
}

void WriteValue(Builder& out, JsonValue const& value, bool pretty, int indent)
{
    Sink sink(out);
    JsonWriting::Put(sink, value, pretty, indent);
}

} // namespace foundation::json::detail
