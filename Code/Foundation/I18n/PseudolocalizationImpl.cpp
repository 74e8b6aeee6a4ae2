/*
 * Turns source text into pseudo-text for trying out layouts. AppendPseudolocalized walks the
 * source bytes once; at each position UntouchedAt decides whether a placeholder or configured span
 * starts there, which is copied whole, and other bytes go through Accented when accents are on.
 * The characters counted outside those spans then set how many "~" PaddingFor adds. The switches,
 * the ratio and the spans come from m_pseudo, which is only read here.
 */
#include "Foundation/I18n/Localization.h"

namespace foundation::i18n
{

namespace
{

using core::u64;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

// "a" to "z" and "A" to "Z"; an empty entry keeps the letter's own form.
constexpr char8_t const* kLower[26] = {
    u8"\u00E1", u8"",       u8"\u00E7", u8"\u00F0", u8"\u00E9", u8"",       u8"\u011D", u8"\u0125", u8"\u00EE",
    u8"\u0135", u8"\u0137", u8"\u013C", u8"",       u8"\u00F1", u8"\u00F6", u8"\u00FE", u8"",       u8"\u0155",
    u8"\u0161", u8"\u0163", u8"\u00FB", u8"",       u8"\u0175", u8"",       u8"\u00FD", u8"\u017E",
};
constexpr char8_t const* kUpper[26] = {
    u8"\u00C5", u8"",       u8"\u00C7", u8"\u00D0", u8"\u00C9", u8"",       u8"\u011C", u8"\u0124", u8"\u00CE",
    u8"\u0134", u8"\u0136", u8"\u013B", u8"",       u8"\u00D1", u8"\u00D6", u8"\u00DE", u8"",       u8"\u0154",
    u8"\u0160", u8"\u0162", u8"\u00DB", u8"",       u8"\u0174", u8"",       u8"\u00DD", u8"\u017D",
};

// Far beyond any layout test; keeps a huge ratio from asking for gigabytes.
constexpr core::f32 kMostPadding = 1 << 20;

bool IsPseudoDigit(char8_t byte)
{
    return byte >= u8'0' && byte <= u8'9';
}

bool StartsWith(StringView text, u64 position, StringView prefix)
{
    // The unsigned subtraction needs position to be at most text.Size(), or it would wrap; both
    // calls in UntouchedAt keep to that.
    return prefix.Size() <= text.Size() - position && StringView(text.Data() + position, prefix.Size()) == prefix;
}

// The "~" count: the ratio times the characters, rounded half up. NaN, a
// negative or an infinite ratio would make the conversion undefined.
u64 PaddingFor(core::f32 expansion, u64 characters)
{
    // NaN compares false, so it becomes 0 along with the negative ratios.
    core::f32 const ratio = expansion > 0.0f ? expansion : 0.0f;
    core::f32 const padding = ratio * static_cast<core::f32>(characters) + 0.5f;
    // Written as a negation so that NaN lands here too: an infinite ratio times 0 characters is
    // NaN, and gives 0. Below the cap, a ratio of 0.25 over 10 characters is 2.5 + 0.5, so 3.
    if (!(padding < kMostPadding))
        return ratio > 0.0f && characters > 0 ? static_cast<u64>(kMostPadding) : 0;
    return static_cast<u64>(padding);
}

} // namespace

StringView Localization::Accented(char8_t letter)
{
    if (letter >= u8'a' && letter <= u8'z')
        return StringView(kLower[letter - u8'a']);
    if (letter >= u8'A' && letter <= u8'Z')
        return StringView(kUpper[letter - u8'A']);
    return StringView();
}

u64 Localization::UntouchedAt(StringView text, u64 position) const
{
    if (position >= text.Size())
        return 0;
    char8_t const* data = text.Data();
    if (data[position] == u8'{')
    {
        u64 end = position + 1;
        while (end < text.Size() && IsPseudoDigit(data[end]))
            ++end;
        // At least one digit is needed: "{12}" gives 4, while "{}" and "{name}" go on to the
        // configured spans.
        if (end > position + 1 && end < text.Size() && data[end] == u8'}')
            return end + 1 - position;
    }
    // Spans are tried in order and the first full match wins; one whose close is not found leaves
    // the position to the later spans.
    for (UntouchedSpan const& span : m_pseudo.untouched)
    {
        if (span.open.IsEmpty() || !StartsWith(text, position, span.open.View()))
            continue;
        if (span.close.IsEmpty())
            return span.open.Size();
        // The search starts past the open mark, so a span may use the same mark for both ends.
        u64 const after = position + span.open.Size();
        StringView const close = span.close.View();
        for (u64 at = after; at + close.Size() <= text.Size(); ++at)
        {
            if (StartsWith(text, at, close))
                return at + close.Size() - position;
        }
    }
    return 0;
}

String Localization::Pseudolocalize(StringView key, StringView text) const
{
    String out;
    AppendPseudolocalized(out, key, text);
    return out;
}

void Localization::AppendPseudolocalized(String& out, StringView key, StringView text) const
{
    // The accented forms take two bytes for one, hence the doubling; the "~" padding is not
    // counted and may still grow the string.
    out.Reserve(out.Size() + text.Size() * 2 + key.Size() + 16);
    if (m_pseudo.rightToLeft)
        out.Append(StringView(kEmbedRightToLeft));
    if (m_pseudo.brackets)
        out.PushBack(u8'[');
    if (m_pseudo.showKey)
    {
        out.Append(key);
        out.Append(StringView(u8": "));
    }
    u64 characters = 0;
    u64 position = 0;
    while (position < text.Size())
    {
        u64 const untouched = UntouchedAt(text, position);
        if (untouched > 0)
        {
            out.Append(text.Data() + position, untouched);
            position += untouched;
            continue;
        }
        // Bytes of a multi-byte character match no ASCII letter, so they pass through one by one
        // and the character stays whole.
        char8_t const byte = text.Data()[position];
        StringView const accented = m_pseudo.accents ? Accented(byte) : StringView();
        if (!accented.IsEmpty())
            out.Append(accented);
        else
            out.PushBack(byte);
        // Continuation bytes belong to the code point already counted.
        if (byte < 0x80 || byte > 0xBF)
            ++characters;
        ++position;
    }
    for (u64 padding = PaddingFor(m_pseudo.expansion, characters); padding > 0; --padding)
        out.PushBack(u8'~');
    // Closed in the reverse order of the opening, with the padding inside the brackets.
    if (m_pseudo.brackets)
        out.PushBack(u8']');
    if (m_pseudo.rightToLeft)
        out.Append(StringView(kPopDirection));
}

} // namespace foundation::i18n
