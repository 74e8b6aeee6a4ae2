#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextSegmentation.h"

#include <algorithm>
#include <limits>

namespace foundation::gui
{

using core::f32;
using core::u64;

namespace
{

struct QueryGlyph
{
    u64 start = 0;
    u64 end = 0;
    f32 left = 0.0f;
    f32 advance = 0.0f;
    bool rtl = false;
};

// Calls fn for every glyph of the line's text runs, in run and glyph order;
// stops early when fn answers true.
template <class F>
bool ForEachLineGlyph(TextLayout const& layout, u64 line, F&& fn)
{
    for (LaidOutGlyphs const& run : layout.glyphRuns)
    {
        if (run.line != line || run.run < 0 || run.glyphs.IsEmpty())
            continue;
        for (u64 i = 0; i < run.glyphs.Size(); ++i)
        {
            QueryGlyph glyph;
            glyph.start = run.clusterStarts[i];
            glyph.end = run.clusterEnds[i];
            glyph.left = run.glyphs[i].x;
            glyph.advance = run.glyphs[i].advance;
            glyph.rtl = !run.unshaped && run.glyphs[i].rightToLeft;
            if (fn(glyph))
                return true;
        }
    }
    return false;
}

f32 StartEdge(LaidOutLine const& line)
{
    return line.rtl ? line.x + line.width : line.x;
}

f32 Distance(f32 a, f32 b)
{
    return a > b ? a - b : b - a;
}

struct CaretStop
{
    f32 x = 0.0f;
    u64 offset = 0;
    bool upstream = false;
};

} // namespace

core::i32 TextLayout::LinkAt(core::Float2 point) const
{
    for (LaidOutBox const& box : links)
        if (box.x <= point.x && point.x < box.x + box.width && box.y <= point.y && point.y < box.y + box.height)
            return box.run;
    return -1;
}

u64 TextLayout::LineOf(u64 offset) const
{
    for (u64 i = 0; i < lines.Size(); ++i)
    {
        if (lines[i].end > offset)
            return i;
        // At a line feed the offset stays on its line; at a wrap it goes on.
        if (lines[i].end == offset && (i + 1 == lines.Size() || lines[i + 1].start > offset))
            return i;
    }
    return lines.IsEmpty() ? 0 : lines.Size() - 1;
}

f32 TextLayout::CaretX(u64 offset, bool upstream) const
{
    return lines.IsEmpty() ? 0.0f : CaretXOnLine(offset, LineOf(offset), upstream);
}

f32 TextLayout::CaretXOnLine(u64 offset, u64 line, bool upstream) const
{
    if (line >= lines.Size())
        return 0.0f;
    f32 answer = 0.0f;
    if (upstream && ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
            if (glyph.end != offset || glyph.start >= offset)
                return false;
            answer = glyph.rtl ? glyph.left : glyph.left + glyph.advance;
            return true;
        }))
        return answer;
    bool candidate = false;
    u64 candidateEnd = 0;
    f32 candidateX = 0.0f;
    if (ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
            if (glyph.start <= offset && offset < glyph.end)
            {
                // Inside a ligature or cluster: interpolated.
                f32 t = static_cast<f32>(offset - glyph.start) / static_cast<f32>(glyph.end - glyph.start);
                if (glyph.rtl)
                    t = 1.0f - t;
                answer = glyph.left + glyph.advance * t;
                return true;
            }
            if (glyph.end <= offset && (!candidate || glyph.end >= candidateEnd))
            {
                candidate = true;
                candidateEnd = glyph.end;
                candidateX = glyph.rtl ? glyph.left : glyph.left + glyph.advance;
            }
            return false;
        }))
        return answer;
    return candidate ? candidateX : StartEdge(lines[line]);
}

u64 TextLayout::OffsetAt(core::Float2 point, bool* upstream) const
{
    if (upstream != nullptr)
        *upstream = false;
    if (lines.IsEmpty())
        return 0;
    u64 line = lines.Size() - 1;
    for (u64 i = 0; i < lines.Size(); ++i)
        if (lines[i].top + lines[i].height > point.y)
        {
            line = i;
            break;
        }
    return OffsetOnLine(line, point.x, upstream);
}

u64 TextLayout::OffsetOnLine(u64 line, float x, bool* upstream) const
{
    if (upstream != nullptr)
        *upstream = false;
    if (line >= lines.Size())
        return 0;
    LaidOutLine const& laid = lines[line];
    // The nearest glyph edge (the first of equals), found from afar; the
    // line's start competes afterwards at its own caret, which is the start
    // edge unless the line opens with a run against the paragraph's
    // direction (a number or a Latin word in a right-to-left line): the
    // start edge then belongs to another caret.
    u64 best = laid.start;
    f32 bestDistance = std::numeric_limits<f32>::max();
    bool bestUpstream = false;
    u64 largestStart = laid.start;
    ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
        auto const test = [&](f32 edge, u64 offset, bool up) {
            f32 const distance = Distance(x, edge);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = offset;
                bestUpstream = up;
            }
        };
        test(glyph.left, glyph.rtl ? glyph.end : glyph.start, glyph.rtl);
        test(glyph.left + glyph.advance, glyph.rtl ? glyph.start : glyph.end, !glyph.rtl);
        largestStart = glyph.start > largestStart ? glyph.start : largestStart;
        return false;
    });
    // Marks, joiners and regional indicators may be glyphs of their own:
    // their edges inside a grapheme are no caret places. Seldom the nearest,
    // they are only then passed over in a second walk.
    if (bestDistance < std::numeric_limits<f32>::max() && !IsGraphemeBoundary(text.View(), best))
    {
        bestDistance = std::numeric_limits<f32>::max();
        ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
            auto const test = [&](f32 edge, u64 offset, bool up) {
                f32 const distance = Distance(x, edge);
                if (distance < bestDistance && IsGraphemeBoundary(text.View(), offset))
                {
                    bestDistance = distance;
                    best = offset;
                    bestUpstream = up;
                }
            };
            test(glyph.left, glyph.rtl ? glyph.end : glyph.start, glyph.rtl);
            test(glyph.left + glyph.advance, glyph.rtl ? glyph.start : glyph.end, !glyph.rtl);
            return false;
        });
    }
    if (!(bestDistance < Distance(x, CaretXOnLine(laid.start, line, false))))
    {
        best = laid.start;
        bestUpstream = false;
    }
    best = best < laid.end ? best : laid.end;
    // A click past the end of a wrapped line stays in front of its last character.
    // (The start of its last grapheme, when a glyph of its own ends it.)
    if (best == laid.end && line + 1 < lines.Size() && lines[line + 1].start == best)
    {
        if (IsGraphemeBoundary(text.View(), largestStart))
            return largestStart;
        u64 const grapheme = PrevGrapheme(text.View(), largestStart);
        return grapheme > laid.start ? grapheme : laid.start;
    }
    if (upstream != nullptr && bestUpstream && best > laid.start)
        *upstream = CaretXOnLine(best, line, true) != CaretXOnLine(best, line, false);
    return best;
}

bool TextLayout::OffsetVisually(u64 offset, bool upstream, int direction, u64& outOffset, bool& outUpstream) const
{
    if (lines.IsEmpty())
        return false;
    u64 const line = LineOf(offset);
    core::Array<CaretStop> stops;
    auto const add = [&](u64 at, bool up) {
        // A cluster edge inside a grapheme (a mark or a joiner shaped on its
        // own) would hide the boundary drawn at the same x.
        if (!IsGraphemeBoundary(text.View(), at))
            return;
        f32 const x = CaretXOnLine(at, line, up);
        for (CaretStop const& stop : stops)
            if (Distance(stop.x, x) <= 0.01f)
                return;
        stops.PushBack(CaretStop{x, at, up});
    };
    add(lines[line].start, false);
    ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
        add(glyph.start, false);
        if (glyph.end <= text.Size())
            for (u64 b = NextGrapheme(text.View(), glyph.start); b < glyph.end; b = NextGrapheme(text.View(), b))
                add(b, false);
        return false;
    });
    ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
        add(glyph.end, true);
        return false;
    });
    std::stable_sort(stops.begin(), stops.end(), [](CaretStop const& a, CaretStop const& b) { return a.x < b.x; });

    f32 const current = CaretXOnLine(offset, line, upstream);
    u64 nearest = 0;
    for (u64 i = 1; i < stops.Size(); ++i)
        if (Distance(stops[i].x, current) < Distance(stops[nearest].x, current))
            nearest = i;
    bool const right = direction > 0;
    if (right && nearest + 1 < stops.Size())
    {
        outOffset = stops[nearest + 1].offset;
        outUpstream = stops[nearest + 1].upstream;
        return true;
    }
    if (!right && nearest > 0)
    {
        outOffset = stops[nearest - 1].offset;
        outUpstream = stops[nearest - 1].upstream;
        return true;
    }
    // Off the line's edge: toward its logical start goes to the previous line.
    bool const towardStart = lines[line].rtl ? right : !right;
    if (towardStart)
    {
        if (line == 0)
            return false;
        outOffset = lines[line - 1].end;
        outUpstream = true;
        return true;
    }
    if (line + 1 >= lines.Size())
        return false;
    outOffset = lines[line + 1].start;
    outUpstream = false;
    return true;
}

void TextLayout::RangeOnLine(u64 from, u64 to, u64 line, core::Array<core::Float2>& out) const
{
    out.Clear();
    if (to <= from || line >= lines.Size())
        return;
    core::Array<core::Float2> intervals;
    ForEachLineGlyph(*this, line, [&](QueryGlyph const& glyph) {
        if (glyph.end <= from || glyph.start >= to || glyph.end <= glyph.start)
            return false;
        u64 const s = glyph.start > from ? glyph.start : from;
        u64 const e = glyph.end < to ? glyph.end : to;
        f32 const length = static_cast<f32>(glyph.end - glyph.start);
        f32 a = static_cast<f32>(s - glyph.start) / length;
        f32 b = static_cast<f32>(e - glyph.start) / length;
        if (glyph.rtl)
        {
            f32 const flipped = 1.0f - b;
            b = 1.0f - a;
            a = flipped;
        }
        core::Float2 interval{glyph.left + glyph.advance * a, glyph.left + glyph.advance * b};
        // Insertion sort by the left end.
        u64 at = intervals.Size();
        while (at > 0 && intervals[at - 1].x > interval.x)
            --at;
        intervals.Insert(at, interval);
        return false;
    });
    for (core::Float2 const& interval : intervals)
    {
        if (!out.IsEmpty() && interval.x <= out.Back().y + 0.01f)
        {
            out.Back().y = out.Back().y > interval.y ? out.Back().y : interval.y;
            continue;
        }
        out.PushBack(interval);
    }
}

} // namespace foundation::gui
