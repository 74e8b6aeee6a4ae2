/*
 * Reads the screenshot flags from the command line and answers when a shot is due and what its
 * file is called. ScreenshotOptionsFromArguments fills the options using the lenient number
 * readers, which stop at the first character that does not fit. Due and PathFor then only read
 * those options, so they can be asked on any frame.
 */
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Graphics/ScreenshotCapture.h"

#include <cstring>

namespace foundation::rhi::capture
{

namespace
{

bool Is(char const* argument, char const* name) noexcept
{
    return argument != nullptr && std::strcmp(argument, name) == 0;
}

// Leading decimal digits, no sign; none gives 0. Saturates instead of wrapping.
u32 LeadingInteger(char const* text) noexcept
{
    u64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // Checked after each digit, so the value stays below 2^32 before the multiplication and
        // the u64 cannot overflow.
        value = value * 10 + u64(*text - '0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return u32(value);
}

// Leading digits with at most one decimal point; no sign, no exponent.
f32 LeadingDecimal(char const* text) noexcept
{
    double value = 0.0;
    // Doubles as the flag for having seen the point: 0 means whole digits. "2.5s" reads 2, sets
    // 0.1, adds 5 * 0.1 and stops at the "s"; a second point also stops it.
    double scale = 0.0;
    for (; *text != '\0'; ++text)
    {
        if (*text >= '0' && *text <= '9')
        {
            if (scale == 0.0)
                value = value * 10.0 + double(*text - '0');
            else
            {
                value += double(*text - '0') * scale;
                scale *= 0.1;
            }
        }
        else if (*text == '.' && scale == 0.0)
            scale = 0.1;
        else
            break;
    }
    return f32(value);
}

u32 AtLeastOne(u32 value) noexcept
{
    return value == 0 ? 1 : value;
}

} // namespace

// A positive time takes precedence over the frame number. It stays true on every later call,
// whereas the frame test matches one frame only.
bool ScreenshotOptions::Due(u64 frameNumber, f32 seconds) const noexcept
{
    if (afterSeconds > 0.0f)
        return seconds >= afterSeconds;
    return frameNumber == frame;
}

// With several shots the index goes before the extension: "shots/a.png" with index 2 gives
// "shots/a-2.png".
core::BasicString<char8_t> ScreenshotOptions::PathFor(u32 index) const
{
    if (count <= 1)
        return path;
    StringView const whole = path.View();
    usize dot = whole.Size();
    for (usize at = whole.Size(); at > 0; --at)
    {
        char8_t const unit = whole[at - 1];
        // A dot in a directory name is no extension: "out.d/shot" becomes "out.d/shot-2".
        if (unit == u8'/' || unit == u8'\\')
            break;
        if (unit == u8'.')
        {
            dot = at - 1;
            break;
        }
    }
    StringView const stem = whole.SubStr(0, dot);
    StringView const extension = whole.SubStr(dot, whole.Size() - dot);
    return core::Format(u8"{}-{}{}", stem, index, extension);
}

ScreenshotOptions ScreenshotOptionsFromArguments(int argc, char** argv)
{
    ScreenshotOptions options;
    for (int index = 1; index < argc; ++index)
    {
        char const* argument = argv[index];
        bool const hasValue = index + 1 < argc && argv[index + 1] != nullptr;
        if (Is(argument, "--screenshot-exit"))
        {
            options.exitAfter = true;
            continue;
        }
        bool const takesValue = Is(argument, "--screenshot") || Is(argument, "--screenshot-frame") ||
                                Is(argument, "--screenshot-after") || Is(argument, "--screenshot-count");
        // Unknown arguments and a flag without a value are skipped, leaving the defaults in place.
        if (!takesValue || !hasValue)
            continue;
        // Advances past the value so that it is not read as a flag itself. A repeated flag
        // overwrites the earlier one.
        char const* value = argv[++index];
        if (Is(argument, "--screenshot"))
            options.path = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(value));
        else if (Is(argument, "--screenshot-frame"))
            options.frame = AtLeastOne(LeadingInteger(value));
        else if (Is(argument, "--screenshot-after"))
            options.afterSeconds = LeadingDecimal(value);
        else
            options.count = AtLeastOne(LeadingInteger(value));
    }
    return options;
}

} // namespace foundation::rhi::capture
