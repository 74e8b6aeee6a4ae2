/*
 * Shortens one laid-out line in place so that it ends, starts or is split with an ellipsis.
 * Ellipsize measures the ellipsis first and works out the room left beside it. KeepSpan then drops
 * or trims whatever of the line lies outside that room and reports the edge of what remains, and
 * AddEllipsis shapes the ellipsis as a run of its own at that edge. The order matters: the
 * ellipsis run is added after the cut, so the cut cannot remove it. Other lines in the layout keep
 * their glyphs and boxes.
 */
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Text/TextSegmentation.h"

#include <algorithm>
#include <utility>

namespace foundation::gui::detail
{

using core::f32;
using core::i64;
using core::u64;

namespace
{

// Compacts the array in place and keeps the order. The predicate runs once per box and gets it by
// mutable reference, so it may also edit the box, as the clipping in KeepSpan does.
template <class Keep>
void FilterBoxes(core::Array<LaidOutBox>& boxes, Keep&& keep)
{
    u64 kept = 0;
    for (u64 i = 0; i < boxes.Size(); ++i)
        if (keep(boxes[i]))
        {
            if (kept != i)
                boxes[kept] = std::move(boxes[i]);
            ++kept;
        }
    boxes.Resize(kept);
}

// Glyph positions are in layout coordinates, not relative to the run, so the run and its glyphs
// have to move together.
void MoveRun(LaidOutGlyphs& run, f32 shift)
{
    run.x += shift;
    for (fonts::GlyphPosition& glyph : run.glyphs)
        glyph.x += shift;
}

} // namespace

// Measuring and shaping both call this with the same face, so the width reserved is that of the
// text drawn. Three dots are used only when the face has an atlas that lacks the single ellipsis
// character.
core::StringView EllipsisText(fonts::CachedFont const* face)
{
    if (face != nullptr && face->atlas != nullptr)
    {
        int const glyph = face->atlas->GlyphFor(0x2026);
        if (glyph <= 0 || !face->atlas->Contains(glyph))
            return u8"...";
    }
    return u8"\u2026";
}

// Cuts line k down to the span from..to and returns the right edge of what is kept, with the left
// edge in *left if asked for. Unshaped runs and other lines stay as they are.
float KeepSpan(TextLayout& layout, u64 k, float from, float to, float* left)
{
    // The edges start swapped, so with nothing kept the function returns from and *left becomes
    // to.
    f32 right = from;
    f32 leftEdge = to;
    core::StringView const text = layout.text.View();
    auto const inside = [&](fonts::GlyphPosition const& glyph)
    { return glyph.x >= from - 0.01f && glyph.x + glyph.advance <= to + 0.01f; };
    // A cluster may start inside a grapheme; mapping it to the grapheme's start gives all of its
    // glyphs the same key.
    auto const graphemeOf = [&](u64 offset)
    { return IsGraphemeBoundary(text, offset) ? offset : PrevGrapheme(text, offset); };
    // A grapheme drawn as several glyphs (a flag, joined emoji, a letter with
    // marks shaped apart) is kept whole or not at all: the graphemes with a
    // glyph outside the span, sorted.
    core::Array<u64> cut;
    // A full pass before anything is removed, since a glyph in a later run can rule out a grapheme
    // begun in an earlier one.
    for (LaidOutGlyphs const& run : layout.glyphRuns)
        if (run.line == k && !run.unshaped)
            for (u64 g = 0; g < run.glyphs.Size(); ++g)
                if (!inside(run.glyphs[g]))
                    cut.PushBack(graphemeOf(run.clusterStarts[g]));
    // binary_search below needs sorted offsets, and runs need not list theirs in ascending order.
    std::sort(cut.begin(), cut.end());
    u64 keptRuns = 0;
    for (u64 r = 0; r < layout.glyphRuns.Size(); ++r)
    {
        LaidOutGlyphs& run = layout.glyphRuns[r];
        bool keep = true;
        if (run.line == k && !run.unshaped)
        {
            u64 kept = 0;
            for (u64 g = 0; g < run.glyphs.Size(); ++g)
            {
                fonts::GlyphPosition const& glyph = run.glyphs[g];
                if (!inside(glyph) || std::binary_search(cut.begin(), cut.end(), graphemeOf(run.clusterStarts[g])))
                    continue;
                // Writing in place is fine because kept never passes g; the three arrays stay
                // parallel.
                run.glyphs[kept] = glyph;
                run.clusterStarts[kept] = run.clusterStarts[g];
                run.clusterEnds[kept] = run.clusterEnds[g];
                ++kept;
                right = right > glyph.x + glyph.advance ? right : glyph.x + glyph.advance;
                leftEdge = leftEdge < glyph.x ? leftEdge : glyph.x;
            }
            run.glyphs.Resize(kept);
            run.clusterStarts.Resize(kept);
            run.clusterEnds.Resize(kept);
            if (kept > 0)
            {
                // The run now begins at its first surviving glyph and ends where the last one's
                // advance ends.
                run.x = run.glyphs[0].x;
                run.width = run.glyphs[kept - 1].x + run.glyphs[kept - 1].advance - run.x;
            }
            keep = kept > 0;
        }
        if (keep)
        {
            if (keptRuns != r)
                layout.glyphRuns[keptRuns] = std::move(run);
            ++keptRuns;
        }
    }
    layout.glyphRuns.Resize(keptRuns);

    FilterBoxes(layout.icons, [&](LaidOutBox const& box) {
        if (box.line != k)
            return true;
        f32 const l = from > box.x ? from : box.x;
        f32 const r = to < box.x + box.width ? to : box.x + box.width;
        // An icon survives only whole.
        if (r <= l || box.x < from - 0.01f || box.x + box.width > to + 0.01f)
            return false;
        right = right > r ? right : r;
        leftEdge = leftEdge < l ? leftEdge : l;
        return true;
    });
    // Decorations and links are trimmed, not dropped: with a span of 0..50, a box at 40 of width
    // 30 becomes width 10. They leave the reported edges alone, so an underline never pushes the
    // ellipsis outwards.
    auto const clip = [&](LaidOutBox& box) {
        if (box.line != k)
            return true;
        f32 const l = from > box.x ? from : box.x;
        f32 const r = to < box.x + box.width ? to : box.x + box.width;
        if (r <= l)
            return false;
        box.x = l;
        box.width = r - l;
        return true;
    };
    FilterBoxes(layout.decorations, clip);
    FilterBoxes(layout.links, clip);
    if (left != nullptr)
        *left = leftEdge;
    return right;
}

// Takes font, colour, size and synthetic styles from model. Without a usable font or shaper, or if
// shaping fails, the layout is left unchanged.
void AddEllipsis(TextLayout& layout, u64 k, float x, LaidOutGlyphs const& model, u64 offset)
{
    fonts::CachedFont* const face = model.font;
    if (face == nullptr || face->font == nullptr || face->shaper == nullptr)
        return;
    LaidOutGlyphs run;
    run.font = face;
    run.color = model.color;
    run.size = model.size;
    run.syntheticBold = model.syntheticBold;
    run.syntheticItalic = model.syntheticItalic;
    run.baseline = layout.lines[k].baseline;
    run.x = x;
    run.line = k;
    run.run = -1;
    // An empty range: the ellipsis stands at a text offset but covers none of the text, and its
    // clusters below are empty too.
    run.start = run.end = offset;
    if (!face->shaper->ShapeText(*face->font, EllipsisText(face), x, run.baseline, run.glyphs).HasValue())
        return;
    for (fonts::GlyphPosition const& glyph : run.glyphs)
    {
        run.width += glyph.advance;
        run.clusterStarts.PushBack(offset);
        run.clusterEnds.PushBack(offset);
    }
    layout.glyphRuns.PushBack(std::move(run));
}

// forced overrides side with the reading end of the line: the left for right-to-left text,
// otherwise the right.
void Ellipsize(TextLayout& layout, u64 k, float maxWidth, TextOverflow side, bool forced, bool rtl)
{
    i64 first = -1;
    i64 last = -1;
    for (u64 r = 0; r < layout.glyphRuns.Size(); ++r)
    {
        LaidOutGlyphs const& run = layout.glyphRuns[r];
        if (run.line != k || run.unshaped || run.glyphs.IsEmpty())
            continue;
        if (first < 0)
            first = static_cast<i64>(r);
        last = static_cast<i64>(r);
    }
    // A line without shaped text is never shortened.
    if (first < 0)
        return;
    // Copies, because KeepSpan moves and shrinks the runs and may remove these before AddEllipsis
    // needs their style.
    LaidOutGlyphs const firstRun = layout.glyphRuns[static_cast<u64>(first)];
    LaidOutGlyphs const lastRun = layout.glyphRuns[static_cast<u64>(last)];
    if (forced)
        side = rtl ? TextOverflow::EllipsisStart : TextOverflow::Ellipsis;
    fonts::CachedFont const* const face = side == TextOverflow::EllipsisStart ? firstRun.font : lastRun.font;
    f32 const e = face != nullptr && face->font != nullptr ? face->font->MeasureString(EllipsisText(face)) : 0.0f;
    f32 const lineWidth = layout.lines[k].width;
    u64 const lineStart = layout.lines[k].start;
    u64 const lineEnd = layout.lines[k].end;
    // Never negative: an ellipsis wider than maxWidth leaves no room for text but is still added.
    f32 room = maxWidth - e > 0.0f ? maxWidth - e : 0.0f;
    f32 newWidth = 0.0f;
    if (side == TextOverflow::Ellipsis)
    {
        if (forced && lineWidth + e <= maxWidth)
            room = lineWidth;
        f32 const right = KeepSpan(layout, k, 0.0f, room, nullptr);
        AddEllipsis(layout, k, right, lastRun, lineEnd);
        newWidth = right + e;
    }
    else if (side == TextOverflow::EllipsisStart)
    {
        f32 left = 0.0f;
        KeepSpan(layout, k, lineWidth - room, lineWidth + 1.0f, &left);
        // With nothing kept the left edge stands past the line: the line is
        // then just the ellipsis, not 1 narrower.
        if (left > lineWidth)
            left = lineWidth;
        // Puts the kept text right after an ellipsis at 0. With width 100, maxWidth 60 and e 10,
        // the span starts at 50; if the first kept glyph is at 54, the shift is -44 and the new
        // width 10 + 46 = 56.
        f32 const shift = e - left;
        if (shift != 0.0f)
        {
            for (LaidOutGlyphs& run : layout.glyphRuns)
                if (run.line == k)
                    MoveRun(run, shift);
            for (core::Array<LaidOutBox>* boxes : {&layout.icons, &layout.decorations, &layout.links})
                for (LaidOutBox& box : *boxes)
                    if (box.line == k)
                        box.x += shift;
        }
        AddEllipsis(layout, k, 0.0f, firstRun, lineStart);
        newWidth = e + (lineWidth - left);
    }
    else
    {
        f32 const half = room * 0.5f;
        // Both halves are cut from the same line, so the tail needs a copy taken before the first
        // cut.
        TextLayout tail = layout;
        f32 const leftRight = KeepSpan(layout, k, 0.0f, half, nullptr);
        f32 tailLeft = 0.0f;
        KeepSpan(tail, k, lineWidth - half, lineWidth + 1.0f, &tailLeft);
        if (tailLeft > lineWidth)
            tailLeft = lineWidth;
        // With e 10, a head ending at 22 and a tail starting at 78, the shift is -46, which lands
        // the tail at 32, just past the ellipsis.
        f32 const shift = e + leftRight - tailLeft;
        for (LaidOutGlyphs& run : tail.glyphRuns)
            if (run.line == k && !run.unshaped)
            {
                // Only shaped runs come over from the copy; KeepSpan left the unshaped ones in
                // both layouts, so adding them would double them.
                MoveRun(run, shift);
                layout.glyphRuns.PushBack(std::move(run));
            }
        core::Array<LaidOutBox>* const into[] = {&layout.icons, &layout.decorations, &layout.links};
        core::Array<LaidOutBox>* const from[] = {&tail.icons, &tail.decorations, &tail.links};
        for (int list = 0; list < 3; ++list)
            for (LaidOutBox& box : *from[list])
                if (box.line == k)
                {
                    box.x += shift;
                    into[list]->PushBack(box);
                }
        AddEllipsis(layout, k, leftRight, lastRun, lineStart);
        newWidth = e + leftRight + (lineWidth - tailLeft);
    }
    layout.lines[k].width = newWidth;
    // Text::NoteLines reads this flag, which stops the layout from being reused for a different
    // width.
    layout.lines[k].ellipsized = true;
}

} // namespace foundation::gui::detail
