#include "Foundation/Json/Writer.h"

#include <cmath>

namespace foundation::json::detail
{

namespace
{

using Builder = core::BasicStringBuilder<char8_t>;

void AppendAscii(Builder& out, char const* text, core::usize length)
{
    out.Append(reinterpret_cast<char8_t const*>(text), length);
}

void WriteNumber(Builder& out, double number)
{
    // JSON has no text for these.
    if (std::isnan(number) || std::isinf(number))
    {
        AppendAscii(out, "null", 4);
        return;
    }
    char buffer[32];
    core::usize const length = core::detail::FloatToChars(buffer, sizeof(buffer), number);
    AppendAscii(out, buffer, length);
}

// A line feed and two blanks per level; no blanks for a level below 1.
void WriteBreak(Builder& out, int level)
{
    out.PushBack(u8'\n');
    for (int i = 0; i < level; ++i)
        AppendAscii(out, "  ", 2);
}

} // namespace

void WriteEscapedString(Builder& out, StringView text)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    out.PushBack(u8'"');
    char8_t const* data = text.Data();
    core::usize const size = text.Size();
    core::usize runStart = 0;
    for (core::usize i = 0; i < size; ++i)
    {
        char8_t const byte = data[i];
        char const* escape = nullptr;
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
            if (byte >= 0x20)
                continue;
            break;
        }
        out.Append(data + runStart, i - runStart);
        runStart = i + 1;
        if (escape)
        {
            AppendAscii(out, escape, 2);
            continue;
        }
        char const unicode[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
        AppendAscii(out, unicode, 6);
    }
    out.Append(data + runStart, size - runStart);
    out.PushBack(u8'"');
}

void WriteValue(Builder& out, JsonValue const& value, bool pretty, int indent)
{
    switch (value.m_type)
    {
    case JsonType::Null:
        AppendAscii(out, "null", 4);
        return;
    case JsonType::Bool:
        if (value.AsBool(false))
            AppendAscii(out, "true", 4);
        else
            AppendAscii(out, "false", 5);
        return;
    case JsonType::Number:
        WriteNumber(out, value.AsNumber(0.0));
        return;
    case JsonType::String:
        WriteEscapedString(out, value.m_string);
        return;
    case JsonType::Array:
    case JsonType::Object:
        break;
    default:
        return;
    }

    bool const isObject = value.IsObject();
    core::Array<JsonValue> const& items = value.Items();
    if (items.IsEmpty())
    {
        AppendAscii(out, isObject ? "{}" : "[]", 2);
        return;
    }
    out.PushBack(isObject ? u8'{' : u8'[');
    for (core::usize i = 0; i < items.Size(); ++i)
    {
        if (i > 0)
            out.PushBack(u8',');
        if (pretty)
            WriteBreak(out, indent + 1);
        if (isObject)
        {
            WriteEscapedString(out, value.Keys()[i]);
            if (pretty)
                AppendAscii(out, ": ", 2);
            else
                out.PushBack(u8':');
        }
        WriteValue(out, items[i], pretty, indent + 1);
    }
    if (pretty)
        WriteBreak(out, indent);
    out.PushBack(isObject ? u8'}' : u8']');
}

} // namespace foundation::json::detail
