/*
 * Gives text pieces their bidirectional levels, then their places on a line. ResolveBidi works
 * paragraph by paragraph: it decodes the pieces between hard breaks into one sequence of code
 * points, has the resolver assign levels, and rebuilds the piece array, cut wherever the level
 * changes inside a piece. OrderLine then takes one line's range of pieces and turns level and
 * paragraphLevel into x positions. Line ranges must therefore index the array as it stands after
 * ResolveBidi.
 */
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextSegmentation.h"

#include <utility>

namespace foundation::gui::detail
{

using core::f32;
using core::u32;
using core::u64;
using core::u8;

namespace
{

// 2 right to left, 1 left to right, 0 neither.
int StrongDirection(char32_t c)
{
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
        return 2;
    // U+00D7 and U+00F7 are the multiplication and division signs, which have no direction of
    // their own. ASCII digits, spaces and punctuation also end up at 0, so the search for a
    // paragraph's direction passes over them.
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x00C0 && c <= 0x058F && c != 0x00D7 && c != 0x00F7) ||
        (c >= 0x0900 && c <= 0x1FFF) || (c >= 0x3040 && c <= 0xFB1C))
        return 1;
    return 0;
}

// A cheap test that lets plain left-to-right text skip the whole resolution. The first
// right-to-left code point, U+0590, is D6 90 in UTF-8, and continuation bytes stay below C0, so
// text without a byte of D6 or more holds none.
bool HasHighByte(core::Array<TextPiece> const& pieces)
{
    for (TextPiece const& piece : pieces)
        for (char8_t unit : piece.text)
            if (unit >= 0xD6)
                return true;
    return false;
}

void Remeasure(TextPiece& piece, float letterSpacing)
{
    // A cut copy still carries the metrics of the whole piece, so they are zeroed before the
    // shorter text is measured.
    piece.width = piece.trailing = piece.ascent = piece.descent = piece.lineGap = 0.0f;
    MeasurePiece(piece, letterSpacing);
}

struct ParagraphCodePoints
{
    core::Array<u32> codePoints;
    // Per code point: its piece and its byte offset inside that piece.
    core::Array<u64> piece;
    core::Array<u64> byte;
};

} // namespace

// Returns true when some paragraph or piece has a level other than 0. On the early return of false
// the pieces are left as they were.
bool ResolveBidi(core::Array<TextPiece>& pieces, fonts::TextDirection mode, bool contextRtl, float letterSpacing)
{
    bool const forced =
        mode == fonts::TextDirection::RightToLeft || (mode == fonts::TextDirection::Auto && contextRtl);
    if (!forced && !HasHighByte(pieces))
        return false;
    // An empty text is one empty paragraph: it runs right to left when forced.
    if (pieces.IsEmpty())
        return forced;
    fonts::IBidiResolver* const resolver = fonts::BidiResolverFactory::Resolver();
    bool answer = false;
    core::Array<TextPiece> rebuilt;
    ParagraphCodePoints gathered;
    fonts::BidiLevels levels;
    u64 first = 0;
    while (first <= pieces.Size())
    {
        u64 last = first;
        while (last < pieces.Size() && !pieces[last].hardBreak)
            ++last;
        // Reached when the text ends with a hard break: nothing follows it, and the break itself
        // was copied in the round before.
        if (first == last && last == pieces.Size())
            break;

        gathered.codePoints.Clear();
        gathered.piece.Clear();
        gathered.byte.Clear();
        for (u64 p = first; p < last; ++p)
        {
            TextPiece const& piece = pieces[p];
            if (piece.icon)
            {
                // An icon takes part as one object replacement character, so it gets a level like
                // a letter and can never be cut.
                gathered.codePoints.PushBack(0xFFFC);
                gathered.piece.PushBack(p);
                gathered.byte.PushBack(0);
                continue;
            }
            u64 length = 0;
            for (u64 position = 0; position < piece.text.Size(); position += length)
            {
                gathered.codePoints.PushBack(static_cast<u32>(DecodeAt(piece.text, position, length)));
                gathered.piece.PushBack(p);
                gathered.byte.PushBack(position);
            }
        }

        u8 flag = forced ? 1 : 0;
        fonts::TextDirection direction = mode;
        if (mode == fonts::TextDirection::Auto)
        {
            direction = contextRtl ? fonts::TextDirection::RightToLeft : fonts::TextDirection::LeftToRight;
            // The first strong character decides; contextRtl counts only when there is none. With
            // contextRtl set, "123 abc" passes over the digits and the space, meets 'a' and runs
            // left to right.
            for (u32 c : gathered.codePoints)
            {
                int const strong = StrongDirection(c);
                if (strong == 0)
                    continue;
                direction = strong == 2 ? fonts::TextDirection::RightToLeft : fonts::TextDirection::LeftToRight;
                flag = strong == 2 ? 1 : 0;
                break;
            }
        }
        u64 const count = gathered.codePoints.Size();
        bool const resolved = resolver != nullptr && count > 0;
        levels.levels.Clear();
        levels.baseLevel = 0;
        if (resolved)
        {
            resolver->Resolve(core::Span<u32 const>(gathered.codePoints.Data(), count), direction, levels);
            flag = levels.baseLevel;
            // The stretches below index one level per code point, so a shorter answer is filled up
            // with the base level.
            while (levels.levels.Size() < count)
                levels.levels.PushBack(levels.baseLevel);
        }
        else
        {
            levels.levels.Resize(count);
            for (u8& level : levels.levels)
                level = 0;
        }
        answer = answer || flag != 0;

        u64 index = 0;
        for (u64 p = first; p < last; ++p)
        {
            TextPiece const& piece = pieces[p];
            // gathered.piece ascends, so a single cursor serves all pieces. A piece without code
            // points never appears there and is copied whole at the paragraph's level.
            if (index >= count || gathered.piece[index] != p)
            {
                TextPiece& copy = rebuilt.PushBack(piece);
                copy.level = copy.paragraphLevel = flag;
                continue;
            }
            while (index < count && gathered.piece[index] == p)
            {
                u64 stretchEnd = index + 1;
                while (stretchEnd < count && gathered.piece[stretchEnd] == p &&
                       levels.levels[stretchEnd] == levels.levels[index])
                    ++stretchEnd;
                u8 const level = levels.levels[index];
                TextPiece& copy = rebuilt.PushBack(piece);
                copy.level = level;
                copy.paragraphLevel = flag;
                copy.direction = !resolved ? 0 : (level % 2 != 0 ? 2 : 1);
                bool const whole = index == 0 || gathered.piece[index - 1] != p;
                bool const toEnd = stretchEnd == count || gathered.piece[stretchEnd] != p;
                if (!piece.icon && !(whole && toEnd))
                {
                    // For "ab" plus two Hebrew letters with levels 0 0 1 1, the byte offsets are 0
                    // 1 2 4 and the size is 6. The piece becomes bytes 0 to 2 and 2 to 6, the
                    // second with its offset raised by 2.
                    u64 const from = gathered.byte[index];
                    u64 const to = toEnd ? piece.text.Size() : gathered.byte[stretchEnd];
                    copy.text = piece.text.SubStr(from, to - from);
                    copy.offset = piece.offset + from;
                    Remeasure(copy, letterSpacing);
                }
                answer = answer || level != 0;
                index = stretchEnd;
            }
        }
        if (last < pieces.Size())
        {
            TextPiece& copy = rebuilt.PushBack(pieces[last]);
            // The break carries its paragraph's level because on an empty line it is the only
            // piece from which OrderLine can read the direction.
            copy.level = copy.paragraphLevel = first == last ? (forced ? 1 : 0) : flag;
        }
        first = last + 1;
    }
    pieces = std::move(rebuilt);
    return answer;
}

void OrderLine(core::Array<TextPiece>& pieces, u64 start, u64 end, u8 baseRtl, LaidOutLine& line)
{
    if (start >= end)
    {
        line.rtl = baseRtl != 0;
        return;
    }
    core::Array<u64> listed;
    for (u64 i = start; i < end; ++i)
        if (!pieces[i].hardBreak)
            listed.PushBack(i);
    line.rtl = (pieces[start].paragraphLevel & 1) != 0;
    u64 const m = listed.Size();
    if (m == 0)
        return;
    fonts::BidiLevels levels;
    levels.baseLevel = pieces[start].paragraphLevel;
    levels.levels.Resize(m);
    for (u64 k = 0; k < m; ++k)
        levels.levels[k] = pieces[listed[k]].level;
    // Trailing white space takes the paragraph level.
    for (u64 k = m; k-- > 0;)
    {
        TextPiece const& piece = pieces[listed[k]];
        // A piece is all white space when its trailing width covers its width, within a small
        // tolerance. Width 12 with trailing 4 ends the walk; width 4 with trailing 4 goes on to
        // the piece before.
        if (piece.icon || piece.text.IsEmpty() || piece.trailing < piece.width - 0.001f)
            break;
        levels.levels[k] = levels.baseLevel;
    }
    core::Array<u32> placeholders;
    placeholders.Resize(m);
    // Reordering is done per piece, so one letter stands for each. The white space rule was
    // already applied to the levels above.
    for (u32& c : placeholders)
        c = u32('a');
    core::Array<fonts::BidiRun> runs;
    fonts::ReorderLine(levels, core::Span<u32 const>(placeholders.Data(), m), 0, m, runs);

    u64 const logicalLast = listed[m - 1];
    f32 x = 0.0f;
    auto const place = [&](u64 k) {
        TextPiece& piece = pieces[listed[k]];
        if (listed[k] != logicalLast)
        {
            piece.x = x;
            x += piece.width;
            return;
        }
        // The last piece's trailing spaces hang outside the line, on its
        // left when they run right to left.
        piece.x = piece.level % 2 != 0 ? x - piece.trailing : x;
        x += piece.width - piece.trailing;
    };
    for (fonts::BidiRun const& run : runs)
    {
        if (!run.RightToLeft())
            for (u64 k = run.start; k < run.end; ++k)
                place(k);
        else
            for (u64 k = run.end; k-- > run.start;)
                place(k);
    }
}

} // namespace foundation::gui::detail
