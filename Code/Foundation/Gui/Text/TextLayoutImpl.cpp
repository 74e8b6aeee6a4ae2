/*
 * Turns a document's runs into placed lines, glyph runs and boxes. Runs are first cut into
 * measured pieces, bidi levels may cut them further, and a greedy breaker gives each piece a line
 * and an x. Only then are the pieces of kept lines shaped, because shaping needs the final
 * baseline and, for reordered text, the visual x. Ellipsis and alignment come last and work on
 * finished lines. Pieces, lines and glyph clusters all share byte offsets into the document's
 * plain text, so every step must advance them alike.
 */
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Text/TextSegmentation.h"

#include <utility>

namespace foundation::gui
{

using core::f32;
using core::i32;
using core::i64;
using core::StringView;
using core::u64;
using detail::TextPiece;

namespace
{

f32 Larger(f32 a, f32 b)
{
    return a > b ? a : b;
}

// Byte offsets in the layout text of the piece's code points, then its end.
void CodePointOffsets(TextPiece const& piece, core::Array<u64>& table)
{
    // The caller passes one table for many pieces, so it is emptied here. For "aé" at offset 10 it
    // ends up as 10, 11, 13: one entry per code point and the end, which lets a cluster's end be
    // looked up like its start.
    table.Clear();
    u64 length = 0;
    for (u64 position = 0; position < piece.text.Size(); position += length)
    {
        table.PushBack(piece.offset + position);
        detail::DecodeAt(piece.text, position, length);
    }
    table.PushBack(piece.offset + piece.text.Size());
}

u64 PieceLength(TextPiece const& piece)
{
    // An icon has an empty text view but takes three bytes of the layout text. This must agree
    // with what LayOutText adds to its running offset for an icon, or line ends after icons drift.
    return piece.icon ? 3 : piece.text.Size();
}

// Greedy line state. It refers to the caller's piece array instead of copying it, so pieces
// inserted while breaking are seen here. Lines must be finished in order: each one takes its top
// from the height gathered so far and its start offset from the line before.
struct LineBreaker
{
    core::Array<TextPiece>& pieces;
    TextPiece const& strut;
    TextLayoutStyle const& style;
    TextLayout& layout;
    core::Array<u64> lineStarts;
    u64 lineFirst = 0;
    f32 lineWidth = 0.0f;
    u64 nextStart = 0;

    // Closes the line holding pieces [lineFirst, end) and starts the next at `end`. An empty range
    // is allowed and gives a line of the strut's height.
    void Finish(u64 end)
    {
        // One first-piece index per line, parallel to layout.lines while breaking runs. Visual
        // ordering later reads line k's range from entries k and k + 1.
        lineStarts.PushBack(lineFirst);
        f32 ascent = 0.0f;
        f32 descent = 0.0f;
        f32 gap = 0.0f;
        bool hasText = false;
        for (u64 i = lineFirst; i < end; ++i)
            hasText = hasText || !pieces[i].hardBreak;
        if (lineFirst < end)
        {
            for (u64 i = lineFirst; i < end; ++i)
            {
                if (hasText || pieces[i].hardBreak)
                {
                    ascent = Larger(ascent, pieces[i].ascent);
                    descent = Larger(descent, pieces[i].descent);
                    gap = Larger(gap, pieces[i].lineGap);
                }
            }
        }
        else
        {
            // No piece to measure: an empty document, or the line after a final line feed. The
            // style's own face supplies the height.
            ascent = strut.ascent;
            descent = strut.descent;
            gap = strut.lineGap;
        }
        LaidOutLine line;
        line.top = layout.size.y;
        if (style.lineHeight > 0.0f)
        {
            line.height = style.lineHeight;
            // The spare height is split evenly above and below. With ascent 12, descent 4 and a
            // line height of 24, the baseline lies 12 + 4 = 16 below the top. A line height
            // smaller than the glyphs makes the spare part negative and moves the baseline up.
            line.baseline = line.top + ascent + (style.lineHeight - (ascent + descent)) * 0.5f;
        }
        else
        {
            line.height = ascent + descent + gap;
            line.baseline = line.top + ascent;
        }
        line.width = lineWidth;
        // Trailing spaces of the last piece that is not a line feed don't count, so they neither
        // shift alignment nor trigger an ellipsis. Spaces between words stay in the width.
        for (u64 i = end; i-- > lineFirst;)
            if (!pieces[i].hardBreak)
            {
                line.width = lineWidth - pieces[i].trailing;
                break;
            }
        // Start and end begin equal, which is what an empty line keeps.
        line.start = nextStart;
        line.end = nextStart;
        u64 const index = layout.lines.Size();
        for (u64 i = lineFirst; i < end; ++i)
        {
            TextPiece& piece = pieces[i];
            piece.line = index;
            if (piece.hardBreak)
            {
                // The line feed belongs to neither line. "ab\ncd" gives a first line of 0 to 2 and
                // a second that starts at 3.
                line.end = piece.offset;
                nextStart = piece.offset + 1;
            }
            else
            {
                line.end = nextStart = piece.offset + PieceLength(piece);
            }
        }
        layout.lines.PushBack(line);
        layout.size.y += line.height;
        lineFirst = end;
        lineWidth = 0.0f;
    }
};

// Fills the run's glyphs and cluster ranges for one piece. The primary face must not be null. The
// shaper gets the piece's x and the line's baseline as pen, so its glyphs come back in layout
// coordinates; without a shaper, or when it fails, glyphs are placed one per code point by
// measuring.
void ShapePiece(TextPiece const& piece, LaidOutGlyphs& run, f32 letterSpacing, bool plainCall,
                core::Array<u64>& table)
{
    fonts::CachedFont* const face = piece.font.primary;
    CodePointOffsets(piece, table);
    // The code point count; the table has one entry more, so n itself is a valid index meaning the
    // end of the piece.
    u64 const n = table.Size() - 1;
    bool shaped = false;
    if (face->shaper != nullptr && face->font != nullptr)
    {
        // The plain call passes only the primary face and sets no direction. It serves text that
        // needs no reordering and has no fallback faces.
        if (plainCall)
        {
            fonts::IFont* const primary[1] = {face->font};
            fonts::ShapeRequest request;
            request.text = piece.text;
            request.fonts = core::Span<fonts::IFont* const>(primary, 1);
            request.x = piece.x;
            request.y = run.baseline;
            shaped = detail::ShapeRemembered(*face->shaper, request, true, run.glyphs);
        }
        else
        {
            // The slots keep the order of Face(i), with null for a face without a font.
            // SplitByFace turns a glyph's fontIndex back into a face by the same numbering, so
            // slots must not be closed up.
            fonts::IFont* faces[5] = {};
            u64 const count = piece.font.FaceCount() < 5 ? piece.font.FaceCount() : 5;
            for (u64 i = 0; i < count; ++i)
                faces[i] = piece.font.Face(i) != nullptr ? piece.font.Face(i)->font : nullptr;
            fonts::ShapeRequest request;
            request.text = piece.text;
            request.fonts = core::Span<fonts::IFont* const>(faces, count);
            request.direction = static_cast<fonts::TextDirection>(piece.direction);
            request.x = piece.x;
            request.y = run.baseline;
            shaped = detail::ShapeRemembered(*face->shaper, request, false, run.glyphs);
        }
    }
    if (shaped)
    {
        run.clusterStarts.Reserve(run.glyphs.Size());
        run.clusterEnds.Reserve(run.glyphs.Size());
        f32 visualSpacing = 0.0f;
        for (fonts::GlyphPosition& glyph : run.glyphs)
        {
            // Shaper clusters count code points, not bytes. They are clamped to [0, n] before the
            // table is read: with n = 3, a cluster at 2 of length 2 covers 2 to 3.
            i32 const rawStart = glyph.cluster < 0 ? 0 : glyph.cluster;
            u64 const c0 = static_cast<u64>(rawStart) > n ? n : static_cast<u64>(rawStart);
            i64 const rawEnd = static_cast<i64>(c0) + glyph.clusterLength;
            u64 const c1 = rawEnd < 0 ? 0 : static_cast<u64>(rawEnd) > n ? n : static_cast<u64>(rawEnd);
            run.clusterStarts.PushBack(table[c0]);
            // A cluster of no length ends where it starts, so an end never comes before its start.
            run.clusterEnds.PushBack(table[c1 > c0 ? c1 : c0]);
            u64 const spread = c1 > c0 ? c1 - c0 : 0;
            // A glyph standing for several code points takes the spacing of all of them: a
            // ligature of two with spacing 1.5 grows by 3.
            glyph.advance += static_cast<f32>(spread) * letterSpacing;
            if (piece.level % 2 == 0)
            {
                // Left to right, the code points before the cluster tell how much spacing lies to
                // the left. With spacing 2 the third letter moves by 4. Glyphs sharing a cluster
                // move together.
                glyph.x += static_cast<f32>(c0) * letterSpacing;
            }
            else
            {
                // Visual order: each glyph moves by the spacing of the glyphs
                // left of it, so the spacing spreads without overlap.
                glyph.x += visualSpacing;
                visualSpacing += static_cast<f32>(spread) * letterSpacing;
            }
        }
        // Done with shaped glyphs; `unshaped` stays false, which lets the caller split the run by
        // face.
        return;
    }
    // One glyph per code point, measured as growing prefixes to keep kerning.
    run.glyphs.Clear();
    // The cluster arrays grow in step with the glyphs, one entry for each, as code reading them by
    // glyph index expects.
    run.glyphs.Reserve(n);
    run.clusterStarts.Reserve(n);
    run.clusterEnds.Reserve(n);
    run.unshaped = true;
    f32 previous = 0.0f;
    for (u64 k = 0; k < n; ++k)
    {
        u64 const end = table[k + 1] - piece.offset;
        // The whole prefix is measured each time and the previous one subtracted, so kerning
        // between neighbours lands in the advance. If "A" measures 10 and "AV" 18, V sits at 10
        // with advance 8. Without a font every glyph stays at the piece's x with no advance.
        f32 const advance = face->font != nullptr ? face->font->MeasureString(piece.text.SubStr(0, end)) : 0.0f;
        f32 const p = face->font != nullptr ? advance + static_cast<f32>(k + 1) * letterSpacing : 0.0f;
        fonts::GlyphPosition glyph;
        glyph.cluster = static_cast<i32>(k);
        glyph.clusterLength = 1;
        glyph.x = piece.x + previous;
        glyph.y = run.baseline;
        glyph.advance = p - previous;
        run.glyphs.PushBack(glyph);
        run.clusterStarts.PushBack(table[k]);
        run.clusterEnds.PushBack(table[k + 1]);
        previous = p;
    }
}

} // namespace

bool FontSelection::operator==(FontSelection const& other) const
{
    // The lists are compared as written: the same names spaced differently make a different
    // selection.
    return families.View() == other.families.View() && weight == other.weight && italic == other.italic;
}

fonts::CachedFont* ResolvedRunFont::Face(u64 index) const
{
    if (index == 0)
        return primary;
    // Index 1 is fallbacks[0]. An index past the last fallback gives null, so callers must check.
    return index <= fallbackCount ? fallbacks[index - 1] : nullptr;
}

u64 ResolvedRunFont::FaceCount() const
{
    // Without a primary there are no faces at all, even if fallbacks are set.
    return primary == nullptr ? 0 : u64(fallbackCount) + 1;
}

u64 ResolvedRunFont::FaceFor(int codePoint) const
{
    // Face 0 also stands for "no primary", so a result of 0 does not promise that the glyph
    // exists.
    if (primary == nullptr || (primary->font != nullptr && primary->font->HasGlyph(codePoint)))
        return 0;
    for (u64 i = 0; i < fallbackCount; ++i)
        if (fallbacks[i] != nullptr && fallbacks[i]->font != nullptr && fallbacks[i]->font->HasGlyph(codePoint))
            return i + 1;
    return 0;
}

namespace detail
{

// Cuts a shaped run wherever the face changes between neighbouring glyphs and appends the parts to
// the layout. Face indices 0, 0, 1, 0 give three parts, since joining the outer ones would break
// the glyph order. A run without glyphs adds nothing.
void SplitByFace(TextLayout& layout, LaidOutGlyphs&& run, ResolvedRunFont const& font)
{
    u64 const count = run.glyphs.Size();
    u64 first = 0;
    while (first < count)
    {
        u64 const faceIndex = run.glyphs[first].fontIndex;
        u64 last = first + 1;
        while (last < count && run.glyphs[last].fontIndex == faceIndex)
            ++last;
        LaidOutGlyphs& part = layout.glyphRuns.EmplaceBack();
        // An index beyond the known faces is drawn with the primary.
        part.font = faceIndex < font.FaceCount() ? font.Face(faceIndex) : font.primary;
        part.color = run.color;
        part.size = run.size;
        part.syntheticBold = run.syntheticBold;
        part.syntheticItalic = run.syntheticItalic;
        part.baseline = run.baseline;
        part.line = run.line;
        part.run = run.run;
        f32 left = run.glyphs[first].x;
        f32 right = left;
        u64 start = run.clusterStarts[first];
        u64 end = run.clusterEnds[first];
        // Extents are gathered as minimum and maximum because the glyphs are in visual order: in
        // right-to-left text the first glyph can hold the last bytes, and marks may be placed left
        // of their base.
        for (u64 i = first; i < last; ++i)
        {
            fonts::GlyphPosition const& glyph = run.glyphs[i];
            part.glyphs.PushBack(glyph);
            part.clusterStarts.PushBack(run.clusterStarts[i]);
            part.clusterEnds.PushBack(run.clusterEnds[i]);
            left = glyph.x < left ? glyph.x : left;
            right = Larger(right, glyph.x + glyph.advance);
            start = run.clusterStarts[i] < start ? run.clusterStarts[i] : start;
            end = run.clusterEnds[i] > end ? run.clusterEnds[i] : end;
        }
        part.x = left;
        part.width = right - left;
        part.start = start;
        part.end = end;
        first = last;
    }
}

} // namespace detail

// The pieces hold views into the document's runs, so the document must stay unchanged during the
// call. The order of the stages matters: bidi cuts change piece indices and so precede line
// breaking, and truncation precedes shaping so that dropped lines cost none.
TextLayout LayOutText(TextDocument const& document, TextLayoutStyle const& style)
{
    f32 const spacing = style.letterSpacing;
    core::Array<TextPiece> pieces;
    u64 running = 0;
    for (u64 r = 0; r < document.runs.Size(); ++r)
    {
        TextRun const& run = document.runs[r];
        ResolvedRunFont const font = ResolveRunFont(run, style);
        // Returns a reference into the array, good only until the next piece is added.
        auto const add = [&](StringView text, u64 offset, bool hardBreak) -> TextPiece& {
            TextPiece& piece = pieces.EmplaceBack();
            piece.run = static_cast<i32>(r);
            piece.text = text;
            piece.offset = offset;
            piece.font = font;
            piece.hardBreak = hardBreak;
            detail::MeasurePiece(piece, spacing);
            return piece;
        };
        if (run.IsIcon())
        {
            TextPiece& piece = add(StringView(), running, false);
            // Set after measuring, which replaces the measured width with the font size: an icon
            // is a square of that size and takes no letter spacing.
            piece.icon = true;
            piece.width = font.size;
            piece.ascent = Larger(piece.ascent, font.size);
            running += 3;
            continue;
        }
        StringView const text = run.text.View();
        u64 start = 0;
        u64 i = 0;
        // Scanning bytes is enough, as a space or line feed byte never occurs inside a longer
        // UTF-8 sequence. "ab  cd\n" gives "ab  ", "cd" and a line feed piece.
        while (i < text.Size())
        {
            if (text[i] == u8' ')
            {
                while (i < text.Size() && text[i] == u8' ')
                    ++i;
                add(text.SubStr(start, i - start), running + start, false);
                start = i;
            }
            else if (text[i] == u8'\n')
            {
                if (i > start)
                    add(text.SubStr(start, i - start), running + start, false);
                add(StringView(), running + i, true);
                start = ++i;
            }
            else
            {
                ++i;
            }
        }
        if (start < text.Size())
            add(text.SubStr(start, text.Size() - start), running + start, false);
        running += text.Size();
    }

    bool const ordered = detail::ResolveBidi(pieces, static_cast<fonts::TextDirection>(style.direction.mode),
                                             style.direction.rtlContext, spacing);

    // Measured from a run that asks for nothing, to give lines without pieces their height.
    TextPiece strut;
    strut.font = ResolveRunFont(TextRun{}, style);
    detail::MeasurePiece(strut, spacing);

    TextLayout layout;
    layout.text = document.PlainText();

    bool const wrapping = style.wrap && style.maxWidth > 0.0f;
    LineBreaker breaker{pieces, strut, style, layout, {}};
    for (u64 i = 0; i < pieces.Size(); ++i)
    {
        // The line feed is part of the line it ends, hence i + 1.
        if (pieces[i].hardBreak)
        {
            breaker.Finish(i + 1);
            continue;
        }
        // Only the visible part must fit; trailing spaces may hang over. At width 60 of 100, a
        // piece of 45 with 5 trailing still fits. The test against lineFirst keeps a too-wide
        // first piece from producing empty lines.
        if (wrapping && i != breaker.lineFirst &&
            breaker.lineWidth + pieces[i].width - pieces[i].trailing > style.maxWidth)
            breaker.Finish(i);
        // Runs after the break above, so a long word first moves to a line of its own and is cut
        // only if it is still too wide there.
        if (wrapping && style.breakWords && !pieces[i].icon && i == breaker.lineFirst &&
            pieces[i].width - pieces[i].trailing > style.maxWidth)
        {
            u64 const n = detail::FittingPrefix(pieces[i], style.maxWidth, spacing);
            if (n < pieces[i].text.Size())
            {
                // Both halves are copies, as the insertion below may move the array. The tail
                // becomes piece i + 1 and goes through the same tests next, so a very long word is
                // cut again line by line. The prefix is never empty, which guarantees progress.
                TextPiece head = pieces[i];
                TextPiece tail = pieces[i];
                tail.text = head.text.SubStr(n, head.text.Size() - n);
                tail.offset += n;
                head.text = head.text.SubStr(0, n);
                for (TextPiece* part : {&head, &tail})
                {
                    // The copies carry the whole word's measures; each half is measured from zero
                    // like a new piece.
                    part->width = part->trailing = part->ascent = part->descent = part->lineGap = 0.0f;
                    detail::MeasurePiece(*part, spacing);
                }
                pieces[i] = std::move(head);
                pieces.Insert(i + 1, std::move(tail));
            }
        }
        // The x in logical order, trailing spaces included. It stands unless OrderLine replaces it
        // below.
        pieces[i].x = breaker.lineWidth;
        breaker.lineWidth += pieces[i].width;
    }
    // Finishes the pieces left over, or gives an empty document its single line. In the other
    // branch a line exists, so there is a last piece to read; a final line feed opens one more
    // empty line, so "a\n" has two.
    if (breaker.lineFirst < pieces.Size() || layout.lines.IsEmpty())
        breaker.Finish(pieces.Size());
    else if (pieces.Back().hardBreak)
        breaker.Finish(pieces.Size());

    if (style.maxLines > 0 && layout.lines.Size() > style.maxLines)
    {
        // lineStarts is left at full length, so the last kept line still finds its end in the
        // entry after it. Pieces of the dropped lines are skipped by their line number further
        // down.
        layout.lines.Resize(style.maxLines);
        layout.truncated = true;
        layout.size.y = layout.lines.Back().top + layout.lines.Back().height;
    }

    if (ordered)
    {
        // In automatic mode only the surrounding context decides the base handed to OrderLine.
        bool const baseRtl = style.direction.mode == 2 || (style.direction.mode == 0 && style.direction.rtlContext);
        for (u64 k = 0; k < layout.lines.Size(); ++k)
        {
            u64 const end = k + 1 < breaker.lineStarts.Size() ? breaker.lineStarts[k + 1] : pieces.Size();
            detail::OrderLine(pieces, breaker.lineStarts[k], end, baseRtl ? 1 : 0, layout.lines[k]);
        }
    }

    bool const plainShaping = !ordered;
    core::Array<u64> table;
    for (u64 i = 0; i < pieces.Size(); ++i)
    {
        TextPiece const& piece = pieces[i];
        if (piece.hardBreak || piece.line >= layout.lines.Size())
            continue;
        LaidOutLine const& line = layout.lines[piece.line];
        TextRun const& run = document.runs[static_cast<u64>(piece.run)];
        core::Color const color = run.color ? run.color.Value() : style.color;
        f32 const ink = piece.width - piece.trailing;
        fonts::CachedFont* const face = piece.font.primary;
        if (piece.icon)
        {
            LaidOutBox& box = layout.icons.EmplaceBack();
            box.x = piece.x;
            // The icon stands on the baseline.
            box.y = line.baseline - piece.font.size;
            box.width = box.height = piece.font.size;
            box.run = piece.run;
            box.line = piece.line;
        }
        else if (face != nullptr)
        {
            LaidOutGlyphs glyphs;
            glyphs.font = face;
            glyphs.color = color;
            glyphs.size = piece.font.size;
            glyphs.syntheticBold = piece.font.syntheticBold;
            glyphs.syntheticItalic = piece.font.syntheticItalic;
            glyphs.baseline = line.baseline;
            glyphs.x = piece.x;
            glyphs.width = piece.width;
            glyphs.start = piece.offset;
            glyphs.end = piece.offset + piece.text.Size();
            glyphs.line = piece.line;
            glyphs.run = piece.run;
            bool const fallbacks = piece.font.fallbackCount > 0;
            // Passing the unmoved piece x is right here: alignment shifts all glyphs together at
            // the end.
            ShapePiece(piece, glyphs, spacing, plainShaping && !fallbacks, table);
            if (!glyphs.unshaped && fallbacks)
                detail::SplitByFace(layout, std::move(glyphs), piece.font);
            else
                layout.glyphRuns.PushBack(std::move(glyphs));
        }
        if (run.underline && ink > 0.0f && face != nullptr && face->font != nullptr)
        {
            fonts::TextDecorationMetrics const decoration = face->font->Metrics().decoration;
            // With another piece following on the line, the underline runs on under the trailing
            // spaces, so words join up. Otherwise it stops at the ink: a last piece 50 wide with 5
            // trailing gets 45.
            bool const continues =
                i + 1 < pieces.Size() && !pieces[i + 1].hardBreak && pieces[i + 1].line == piece.line;
            LaidOutBox& box = layout.decorations.EmplaceBack();
            // At an odd level the trailing spaces lie on the left, so the ink starts after them.
            box.x = continues || piece.level % 2 == 0 ? piece.x : piece.x + piece.trailing;
            box.width = continues ? piece.width : ink;
            box.y = line.baseline + decoration.underlineOffset;
            box.height = decoration.underlineThickness;
            box.run = piece.run;
            box.line = piece.line;
            box.color = color;
        }
        if (!run.link.IsEmpty())
        {
            // One box per piece, at full line height and including trailing spaces, so there are
            // no dead gaps between a link's words.
            LaidOutBox& box = layout.links.EmplaceBack();
            box.x = piece.x;
            box.y = line.top;
            box.width = piece.width;
            box.height = line.height;
            box.run = piece.run;
            box.line = piece.line;
        }
    }

    for (u64 k = 0; k < layout.lines.Size(); ++k)
    {
        // When lines were dropped, the last kept one asks for an ellipsis even if it fits.
        bool const forced = layout.truncated && k + 1 == layout.lines.Size();
        TextOverflow mode = style.overflow;
        // Ellipsis and EllipsisStart name logical ends; the ellipsis works in visual sides.
        if (layout.lines[k].rtl && mode == TextOverflow::Ellipsis)
            mode = TextOverflow::EllipsisStart;
        else if (layout.lines[k].rtl && mode == TextOverflow::EllipsisStart)
            mode = TextOverflow::Ellipsis;
        if (style.maxWidth > 0.0f && mode != TextOverflow::Clip &&
            (forced || layout.lines[k].width > style.maxWidth + 0.01f))
            detail::Ellipsize(layout, k, style.maxWidth, mode, forced, layout.lines[k].rtl);
        // Taken after Ellipsize, so alignment and the layout's size use the width as that call
        // left it.
        LaidOutLine& line = layout.lines[k];
        if (style.maxWidth > 0.0f)
        {
            TextHAlign align = style.align;
            // Start and End are resolved per line, so lines of differing direction can align to
            // opposite sides.
            if (align == TextHAlign::Start)
                align = line.rtl ? TextHAlign::Right : TextHAlign::Left;
            else if (align == TextHAlign::End)
                align = line.rtl ? TextHAlign::Left : TextHAlign::Right;
            // A line of 60 in 100 moves by 40, or by 20 when centred. One wider than the box gets
            // a negative x and sticks out on the left.
            if (align == TextHAlign::Right)
                line.x = style.maxWidth - line.width;
            else if (align == TextHAlign::Center)
                line.x = (style.maxWidth - line.width) * 0.5f;
        }
        // The widest line's own width, not counting its alignment shift.
        layout.size.x = Larger(layout.size.x, line.width);
    }
    for (LaidOutGlyphs& run : layout.glyphRuns)
    {
        // Up to here everything lies as if its line began at 0. The shift goes into the run and
        // each glyph once, after all runs exist.
        f32 const shift = layout.lines[run.line].x;
        if (shift == 0.0f)
            continue;
        run.x += shift;
        for (fonts::GlyphPosition& glyph : run.glyphs)
            glyph.x += shift;
    }
    for (core::Array<LaidOutBox>* boxes : {&layout.icons, &layout.decorations, &layout.links})
        for (LaidOutBox& box : *boxes)
            box.x += layout.lines[box.line].x;
    return layout;
}

} // namespace foundation::gui
