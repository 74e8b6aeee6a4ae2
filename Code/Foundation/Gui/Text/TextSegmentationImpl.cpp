/*
 * Finds caret stops and word edges by decoding the code points on either side of a byte offset, so
 * no table of positions is kept between calls. NextGrapheme and PrevGrapheme step one code point
 * at a time until IsGraphemeBoundary accepts the place. The word functions sort code points into
 * classes through ClassOf and move by those grapheme steps, so a base letter and its accents are
 * crossed together. Broken UTF-8 still gives a code point and a length of at least one byte, which
 * keeps the forward loops moving.
 */
#include "Foundation/Gui/Text/TextSegmentation.h"

namespace foundation::gui
{

using core::u64;

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(char8_t unit)
{
    return unit >= 0x80 && unit <= 0xBF;
}

bool IsRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool IsLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\r';
}

u64 Clamp(core::StringView text, u64 offset)
{
    return offset > text.Size() ? text.Size() : offset;
}

struct ExtendRange
{
    char32_t first;
    char32_t last;
};

// Sorted ascending without overlaps, because IsExtend gives up at the first range that starts
// beyond the code point; a new range must go in at its sorted place. The joiner U+200D is absent,
// as IsGraphemeBoundary tests it separately.
constexpr ExtendRange kExtendRanges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0903},
    {0x093A, 0x093C}, {0x093E, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0983},
    {0x09BC, 0x09BC}, {0x09BE, 0x09CD}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200C}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
};

// Callers check that the offset is above 0 first: at 0 there is nothing to step back over, and the
// first code point of the text would be classified instead.
detail::WordClass ClassBefore(core::StringView text, u64 offset)
{
    u64 start = 0;
    return detail::ClassOf(detail::CodepointBefore(text, offset, start));
}

} // namespace

namespace detail
{

char32_t DecodeAt(core::StringView text, u64 offset, u64& length)
{
    // Set before any early return, so a caller that advances by the length makes progress on a bad
    // byte too.
    length = 1;
    if (offset >= text.Size())
        return kReplacement;
    char8_t const* data = text.Data();
    char32_t const lead = data[offset];
    if (lead < 0x80)
        return lead;
    u64 needed = 0;
    char32_t value = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
    {
        needed = 1;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        needed = 2;
        value = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF7)
    {
        needed = 3;
        value = lead & 0x07;
    }
    else
    {
        // A continuation byte without a lead, or a byte from 0xF8 up, is replaced alone with the
        // length still 1.
        return kReplacement;
    }
    for (u64 index = 1; index <= needed; ++index)
    {
        if (offset + index >= text.Size() || !IsContinuation(data[offset + index]))
        {
            // Only the bytes before the fault are taken, so the offending byte is decoded afresh
            // next time. E2 82 41 fails at index 2: the length is 2, and the 'A' survives.
            length = index;
            return kReplacement;
        }
        // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
        value = (value << 6) | (data[offset + index] & 0x3F);
    }
    length = needed + 1;
    return value;
}

bool IsExtend(char32_t c)
{
    for (ExtendRange const& range : kExtendRanges)
    {
        if (c < range.first)
            return false;
        if (c <= range.last)
            return true;
    }
    return false;
}

char32_t CodepointBefore(core::StringView text, u64 offset, u64& start)
{
    u64 position = Clamp(text, offset);
    if (position > 0)
    {
        --position;
        // Walks back over continuation bytes to the lead. In 61 E2 82 AC, offset 4 steps to 3, 2
        // and 1, and the decode starts at 1.
        while (position > 0 && IsContinuation(text.Data()[position]))
            --position;
    }
    start = position;
    u64 length = 0;
    return DecodeAt(text, position, length);
}

WordClass ClassOf(char32_t c)
{
    if (c == U'\t' || c == U' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000)
        return WordClass::Space;
    if (IsLineBreak(c))
        return WordClass::Newline;
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_')
        return WordClass::Word;
    // Letters, digits and the underscore have returned by now, so the rest of ASCII, control
    // characters included, counts as punctuation.
    if (c < 0x80)
        return WordClass::Punctuation;
    if ((c >= 0xFF01 && c <= 0xFF0F) || (c >= 0x2010 && c <= 0x206F) || (c >= 0x3001 && c <= 0x303F))
        return WordClass::Punctuation;
    // The three exceptions in the Latin-1 range are letter-like signs and fall through to Word.
    if (c == 0xD7 || c == 0xF7 || (c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA))
        return WordClass::Punctuation;
    // Everything else is Word: accented letters, combining marks, ideographs, emoji and the
    // replacement character. A run of ideographs is therefore one word.
    return WordClass::Word;
}

WordClass ClassAt(core::StringView text, u64 offset)
{
    u64 length = 0;
    return ClassOf(DecodeAt(text, offset, length));
}

} // namespace detail

bool IsGraphemeBoundary(core::StringView text, u64 offset)
{
    if (offset == 0 || offset >= text.Size())
        return true;
    u64 length = 0;
    char32_t const c = detail::DecodeAt(text, offset, length);
    u64 start = 0;
    char32_t const p = detail::CodepointBefore(text, offset, start);
    // Must come before the line break rule, which would otherwise split CR LF into two caret
    // stops.
    if (p == U'\r' && c == U'\n')
        return false;
    // Comes before the extend rule, so a combining mark right after a line break starts its own
    // cluster instead of joining the break.
    if (IsLineBreak(c) || IsLineBreak(p))
        return true;
    if (c == 0x200D || detail::IsExtend(c))
        return false;
    // A joiner binds the next code point, which keeps joined emoji whole; an ASCII character after
    // it still starts a new cluster.
    if (p == 0x200D && c >= 0x80)
        return false;
    if (IsRegionalIndicator(p) && IsRegionalIndicator(c))
    {
        // Flags pair up from the left: an odd run before the offset is half a flag.
        u64 count = 0;
        u64 position = offset;
        while (position > 0)
        {
            char32_t const before = detail::CodepointBefore(text, position, start);
            if (!IsRegionalIndicator(before))
                break;
            ++count;
            position = start;
        }
        // With four regional indicators of four bytes each, offset 4 counts 1 and is refused,
        // while offset 8 counts 2 and is a boundary.
        return count % 2 == 0;
    }
    return true;
}

u64 NextGrapheme(core::StringView text, u64 offset)
{
    u64 const size = text.Size();
    if (offset >= size)
        return size;
    u64 length = 0;
    detail::DecodeAt(text, offset, length);
    u64 position = offset + length;
    while (position < size && !IsGraphemeBoundary(text, position))
    {
        detail::DecodeAt(text, position, length);
        position += length;
    }
    return position < size ? position : size;
}

u64 PrevGrapheme(core::StringView text, u64 offset)
{
    offset = Clamp(text, offset);
    if (offset == 0)
        return 0;
    u64 position = 0;
    detail::CodepointBefore(text, offset, position);
    // The offset is passed by value, so the same variable can be input and result.
    while (position > 0 && !IsGraphemeBoundary(text, position))
        detail::CodepointBefore(text, position, position);
    return position;
}

u64 NextWordBoundary(core::StringView text, u64 offset)
{
    u64 const size = text.Size();
    if (offset >= size)
        return size;
    // A line break is a stop of its own, and NextGrapheme crosses CR LF in one step.
    if (detail::ClassAt(text, offset) == detail::WordClass::Newline)
        return NextGrapheme(text, offset);
    u64 position = offset;
    while (position < size && detail::ClassAt(text, position) == detail::WordClass::Word)
        position = NextGrapheme(text, position);
    // Passes the gap after the word too: in "foo, bar", 0 goes to 3 and then on to 5, where the
    // next word starts.
    while (position < size)
    {
        detail::WordClass const kind = detail::ClassAt(text, position);
        if (kind == detail::WordClass::Word || kind == detail::WordClass::Newline)
            break;
        position = NextGrapheme(text, position);
    }
    return position;
}

u64 PrevWordBoundary(core::StringView text, u64 offset)
{
    offset = Clamp(text, offset);
    if (offset == 0)
        return 0;
    u64 start = 0;
    if (IsLineBreak(detail::CodepointBefore(text, offset, start)))
        return PrevGrapheme(text, offset);
    // The mirror of NextWordBoundary: the gap goes first, then the word before it. In "foo, bar",
    // 8 gives 5, and 5 gives 0. A line break ends either loop, so the caret stays on its line.
    u64 position = offset;
    while (position > 0)
    {
        detail::WordClass const kind = ClassBefore(text, position);
        if (kind != detail::WordClass::Space && kind != detail::WordClass::Punctuation)
            break;
        position = PrevGrapheme(text, position);
    }
    while (position > 0 && ClassBefore(text, position) == detail::WordClass::Word)
        position = PrevGrapheme(text, position);
    return position;
}

TextRange WordRangeAt(core::StringView text, u64 offset)
{
    u64 const size = text.Size();
    if (size == 0)
        return TextRange{};
    offset = Clamp(text, offset);
    detail::WordClass reference = detail::WordClass::Word;
    // At the end of the text or just before a line break, the character before the offset decides,
    // so a click past the end of a line selects its last word.
    if (offset < size && detail::ClassAt(text, offset) != detail::WordClass::Newline)
    {
        reference = detail::ClassAt(text, offset);
    }
    else
    {
        if (offset == 0)
            return TextRange{};
        u64 start = 0;
        char32_t const before = detail::CodepointBefore(text, offset, start);
        // An empty line gives an empty range at the offset.
        if (IsLineBreak(before))
            return TextRange{offset, offset};
        reference = detail::ClassOf(before);
    }
    // Grows both ways over one class, so spaces and punctuation select as runs as well. In "foo
    // bar", offset 5 gives 4 to 7, and offset 3 gives just the space.
    TextRange range{offset, offset};
    while (range.begin > 0 && ClassBefore(text, range.begin) == reference)
        range.begin = PrevGrapheme(text, range.begin);
    if (offset < size)
    {
        while (range.end < size && detail::ClassAt(text, range.end) == reference)
            range.end = NextGrapheme(text, range.end);
    }
    return range;
}

} // namespace foundation::gui
