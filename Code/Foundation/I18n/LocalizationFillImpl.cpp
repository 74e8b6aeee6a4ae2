#include "Foundation/Core/Text/Format.h"
#include "Foundation/I18n/Localization.h"

namespace foundation::i18n
{

namespace
{

using core::u64;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

bool IsDigit(char8_t byte)
{
    return byte >= u8'0' && byte <= u8'9';
}

template <class T>
bool AppendIf(String& out, core::Variant const& value)
{
    if (!value.Is<T>() || value.Data() == nullptr)
        return false;
    core::FormatToV(out, u8"{}", *static_cast<T const*>(value.Data()));
    return true;
}

// The argument a placeholder starting at `open` names, or the argument count
// when the placeholder is malformed or names none. A number too large for 64
// bits names none: it is no argument, however it would wrap.
usize PlaceholderArgument(StringView text, usize open, usize argumentCount, usize& end)
{
    char8_t const* data = text.Data();
    usize cursor = open + 1;
    u64 number = 0;
    bool fits = true;
    while (cursor < text.Size() && IsDigit(data[cursor]))
    {
        u64 const digit = static_cast<u64>(data[cursor] - u8'0');
        if (number > (~u64(0) - digit) / 10)
            fits = false;
        number = number * 10 + digit;
        ++cursor;
    }
    if (cursor == open + 1 || cursor >= text.Size() || data[cursor] != u8'}' || !fits || number >= argumentCount)
        return argumentCount;
    end = cursor + 1;
    return static_cast<usize>(number);
}

// The first type that matches writes; anything else writes nothing.
void AppendArgumentText(String& out, core::Variant const& value)
{
    static_cast<void>(
        AppendIf<bool>(out, value) || AppendIf<core::i32>(out, value) || AppendIf<core::i64>(out, value) ||
        AppendIf<core::u32>(out, value) || AppendIf<core::u64>(out, value) || AppendIf<core::f32>(out, value) ||
        AppendIf<core::f64>(out, value) || AppendIf<String>(out, value) || AppendIf<StringView>(out, value));
}

} // namespace

String Localization::Fill(StringView text, core::Span<core::Variant const> args)
{
    String out;
    out.Reserve(text.Size());
    char8_t const* data = text.Data();
    usize position = 0;
    while (position < text.Size())
    {
        char8_t const byte = data[position];
        bool const doubled = position + 1 < text.Size() && data[position + 1] == byte;
        if ((byte == u8'{' || byte == u8'}') && doubled)
        {
            out.PushBack(byte);
            position += 2;
            continue;
        }
        if (byte == u8'{')
        {
            usize end = 0;
            usize const argument = PlaceholderArgument(text, position, args.Size(), end);
            if (argument < args.Size())
            {
                AppendArgumentText(out, args[argument]);
                position = end;
                continue;
            }
        }
        // A lone brace, or one that starts no valid placeholder: copied, and
        // its digits after it.
        out.PushBack(byte);
        ++position;
    }
    return out;
}

String Localization::ArgumentText(core::Variant const& value)
{
    String out;
    AppendArgumentText(out, value);
    return out;
}

} // namespace foundation::i18n
