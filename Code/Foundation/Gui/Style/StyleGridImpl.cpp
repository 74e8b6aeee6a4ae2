// The grid templates, placements and aspect ratios that the style sheet
// keeps as text, read into the layout style's members.
#include "Foundation/Gui/Style/StyleManager.h"

#include <cmath>

namespace foundation::gui::detail
{

namespace
{

// A template past this many tracks is refused; placements cap lines alike.
constexpr f64 kGridMaxTracks = 1000.0;
constexpr f64 kGridMaxLine = 1000.0;
constexpr usize kGridPercentTerm = static_cast<usize>(LengthUnit::Percent);

bool GridIsAutoWord(StringView text)
{
    return text == StringView(u8"auto") || text == StringView(u8"min-content") || text == StringView(u8"max-content");
}

Optional<f64> GridNumber(StringView text)
{
    DecimalPrefix const number = ReadDecimalPrefix(core::Trim(text));
    if (number.length == 0 || !std::isfinite(number.value))
        return Optional<f64>();
    return number.value;
}

// "name(inside)" with the inside's top-level comma arguments.
bool GridFunction(StringView text, StringView prefix, Array<StringView>& args)
{
    if (text.Size() < 9 || !StartsWith(text, prefix) || !EndsWith(text, StringView(u8")")))
        return false;
    args = SplitTopLevel(text.SubStr(prefix.Size(), text.Size() - prefix.Size() - 1), u8',');
    return true;
}

// "span N": the span capped at the line bound.
Optional<i32> GridSpan(StringView part, bool& isSpan)
{
    isSpan = part.Size() > 5 && StartsWith(part, StringView(u8"span")) && IsBlankByte(part[4]);
    if (!isSpan)
        return Optional<i32>();
    Optional<f64> const n = GridNumber(part.SubStr(5, part.Size() - 5));
    if (!n || *n < 1.0)
        return Optional<i32>();
    return static_cast<i32>(std::fmin(*n, kGridMaxLine));
}

// A line number; "auto" is 0.
Optional<i32> GridLine(StringView part)
{
    if (part == StringView(u8"auto"))
        return 0;
    Optional<f64> const n = GridNumber(part);
    if (!n || *n < 1.0)
        return Optional<i32>();
    return static_cast<i32>(std::fmin(*n, kGridMaxLine));
}

} // namespace

Optional<LayoutLength> TrackLength(StringView text, LengthContext const& lengths)
{
    text = core::Trim(text);
    if (GridIsAutoWord(text))
        return LayoutLength{};
    Optional<LengthValue> const parsed = ParseLengthValue(text);
    if (!parsed)
        return Optional<LayoutLength>();
    if (parsed->unit == LengthUnit::Percent)
        return LayoutLength{LayoutUnit::Percent, parsed->value, 0.0f};
    f32 const pixels = ResolveLengthValue(*parsed, lengths, 0.0f);
    if (parsed->unit == LengthUnit::Calc && parsed->terms[kGridPercentTerm] != 0.0f)
        return LayoutLength{LayoutUnit::Mixed, pixels, parsed->terms[kGridPercentTerm]};
    return LayoutLength{LayoutUnit::Points, pixels, 0.0f};
}

Optional<f32> Fraction(StringView text)
{
    if (text.Size() <= 2 || !EndsWith(text, StringView(u8"fr")))
        return Optional<f32>();
    StringView const number = core::Trim(text.SubStr(0, text.Size() - 2));
    DecimalPrefix const read = ReadDecimalPrefix(number);
    if (read.length == 0 || read.length != number.Size() || !std::isfinite(read.value))
        return Optional<f32>();
    return static_cast<f32>(read.value);
}

Optional<GridTrack> ParseTrack(StringView text, LengthContext const& lengths)
{
    text = core::Trim(text);
    if (Optional<f32> const fr = Fraction(text))
        return GridTrack{LayoutLength{}, LayoutLength{}, *fr};
    Array<StringView> args;
    if (GridFunction(text, StringView(u8"minmax("), args))
    {
        if (args.Size() != 2)
            return Optional<GridTrack>();
        GridTrack track;
        Optional<LayoutLength> const min = TrackLength(args[0], lengths);
        if (!min)
            return Optional<GridTrack>();
        track.min = *min;
        if (Optional<f32> const fr = Fraction(args[1]))
        {
            track.fr = *fr;
            return track;
        }
        Optional<LayoutLength> const max = TrackLength(args[1], lengths);
        if (!max)
            return Optional<GridTrack>();
        track.max = *max;
        return track;
    }
    Optional<LayoutLength> const length = TrackLength(text, lengths);
    if (!length)
        return Optional<GridTrack>();
    return GridTrack{*length, *length, 0.0f};
}

Optional<Array<GridTrack>> ParseGridTracks(StringView text, LengthContext const& lengths, GridAutoRepeat* autoFill)
{
    if (autoFill != nullptr)
        *autoFill = GridAutoRepeat{};
    text = core::Trim(text);
    Array<GridTrack> tracks;
    if (text == StringView(u8"none"))
        return tracks;
    bool autoFillSeen = false;
    for (StringView const item : SplitTopLevel(text, u8' '))
    {
        Array<StringView> args;
        if (!GridFunction(item, StringView(u8"repeat("), args))
        {
            Optional<GridTrack> const track = ParseTrack(item, lengths);
            if (!track || static_cast<f64>(tracks.Size()) + 1.0 > kGridMaxTracks)
                return Optional<Array<GridTrack>>();
            tracks.PushBack(*track);
            continue;
        }
        if (args.Size() != 2)
            return Optional<Array<GridTrack>>();
        StringView const countText = core::Trim(args[0]);
        bool const isAutoFill = countText == StringView(u8"auto-fill");
        f64 count = 1.0;
        if (isAutoFill)
        {
            if (autoFill == nullptr || autoFillSeen)
                return Optional<Array<GridTrack>>();
        }
        else
        {
            Optional<f64> const n = GridNumber(countText);
            if (!n || *n < 1.0)
                return Optional<Array<GridTrack>>();
            count = std::floor(*n);
        }
        Array<GridTrack> group;
        for (StringView const piece : SplitTopLevel(core::Trim(args[1]), u8' '))
        {
            Optional<GridTrack> const track = ParseTrack(piece, lengths);
            if (!track || (isAutoFill && track->min.unit != LayoutUnit::Points))
                return Optional<Array<GridTrack>>();
            group.PushBack(*track);
        }
        if (isAutoFill)
        {
            autoFillSeen = true;
            autoFill->index = static_cast<i32>(tracks.Size());
            autoFill->count = static_cast<i32>(group.Size());
        }
        // The bound is tested on the count before it is turned into a loop.
        if (!group.IsEmpty() &&
            static_cast<f64>(tracks.Size()) + count * static_cast<f64>(group.Size()) > kGridMaxTracks)
            return Optional<Array<GridTrack>>();
        if (group.IsEmpty())
            continue;
        usize const times = static_cast<usize>(count);
        for (usize t = 0; t < times; ++t)
        {
            for (GridTrack const& track : group)
                tracks.PushBack(track);
        }
    }
    return tracks;
}

Optional<GridPlacement> ParseGridPlacement(StringView text)
{
    Array<StringView> const parts = SplitTopLevel(core::Trim(text), u8'/');
    if (parts.Size() < 1 || parts.Size() > 2)
        return Optional<GridPlacement>();
    GridPlacement placement;
    bool isSpan = false;
    Optional<i32> const span = GridSpan(parts[0], isSpan);
    if (isSpan)
    {
        if (!span)
            return Optional<GridPlacement>();
        placement.start = 0;
        placement.span = *span;
    }
    else
    {
        Optional<i32> const line = GridLine(parts[0]);
        if (!line)
            return Optional<GridPlacement>();
        placement.start = *line;
    }
    if (parts.Size() == 1)
        return placement;
    Optional<i32> const endSpan = GridSpan(parts[1], isSpan);
    if (isSpan)
    {
        if (!endSpan)
            return Optional<GridPlacement>();
        placement.span = *endSpan;
        return placement;
    }
    Optional<i32> const end = GridLine(parts[1]);
    if (!end || placement.start <= 0 || placement.start >= *end)
        return Optional<GridPlacement>();
    placement.span = *end - placement.start;
    return placement;
}

Optional<f32> ParseAspectRatio(StringView text)
{
    text = core::Trim(text);
    if (text == StringView(u8"auto"))
        return 0.0f;
    Array<StringView> const parts = SplitTopLevel(text, u8'/');
    if (parts.Size() < 1 || parts.Size() > 2)
        return Optional<f32>();
    Optional<f64> const width = GridNumber(parts[0]);
    Optional<f64> const height = parts.Size() == 2 ? GridNumber(parts[1]) : Optional<f64>(1.0);
    if (!width || !height || !(*width > 0.0) || !(*height > 0.0))
        return Optional<f32>();
    return static_cast<f32>(*width / *height);
}

} // namespace foundation::gui::detail
