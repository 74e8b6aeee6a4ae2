/*
 * Turns the embedding levels of one line into runs in visual order, and holds the process-wide
 * slot where the installed resolver is kept. The line's levels are copied, its trailing white
 * space is reset, equal neighbours are grouped into runs, and whole runs are then reversed level
 * by level. The reordering works from the levels passed in and does not consult the slot.
 */
#include "Foundation/Fonts/Bidi.h"

namespace foundation::fonts
{

namespace
{

bool IsLineEndSpace(core::u32 codepoint)
{
    return codepoint == 0x0009 || codepoint == 0x0020 || codepoint == 0x00A0 ||
           (codepoint >= 0x2000 && codepoint <= 0x200A) || codepoint == 0x3000;
}

} // namespace

IBidiResolver*& BidiResolverFactory::Slot()
{
    // A function-local static is set up on first use, so the slot also works for calls made while
    // other globals are being initialised.
    static IBidiResolver* resolver = nullptr;
    return resolver;
}

void BidiResolverFactory::Remove(IBidiResolver* resolver)
{
    if (Slot() == resolver)
        Slot() = nullptr;
}

void ReorderLine(BidiLevels const& levels, core::Span<core::u32 const> codepoints, core::u64 start, core::u64 end,
                 core::Array<BidiRun>& runs)
{
    runs.Clear();
    if (!(start < end) || end > levels.levels.Size())
        return;
    // A copy, because the white space reset below applies to this line only and the paragraph's
    // levels must stay as they were.
    core::Array<core::u8> line(core::DefaultAllocator());
    line.Resize(end - start);
    for (core::u64 index = start; index < end; ++index)
        line[index - start] = levels.levels[index];
    // Trailing white space of the line takes the paragraph level.
    for (core::u64 index = end; index-- > start;)
    {
        if (index >= codepoints.Size() || !IsLineEndSpace(codepoints[index]))
            break;
        line[index - start] = levels.baseLevel;
    }

    core::u8 highest = 0;
    // 0xFF means that no right-to-left run was seen; the runs are then already in visual order.
    core::u8 lowestOdd = 0xFF;
    core::u64 runStart = 0;
    // Goes one past the last level so that the same branch also closes the final run.
    for (core::u64 index = 1; index <= line.Size(); ++index)
    {
        if (index < line.Size() && line[index] == line[runStart])
            continue;
        core::u8 const level = line[runStart];
        runs.PushBack(BidiRun{start + runStart, start + index, level});
        if (level > highest)
            highest = level;
        if ((level & 1) != 0 && level < lowestOdd)
            lowestOdd = level;
        runStart = index;
    }
    if (lowestOdd == 0xFF)
        return;
    // Reversing maximal sequences at each level from the highest down to the
    // lowest odd one puts the runs in visual order.
    for (core::u32 level = highest; level >= lowestOdd; --level)
    {
        // Runs A0 B1 C2 D1: level 2 reverses C alone, level 1 reverses B C D, which leaves A D C
        // B. The lowest odd level is at least 1, so the unsigned counter cannot wrap below zero.
        core::usize index = 0;
        while (index < runs.Size())
        {
            if (runs[index].level < level)
            {
                ++index;
                continue;
            }
            core::usize last = index;
            while (last + 1 < runs.Size() && runs[last + 1].level >= level)
                ++last;
            for (core::usize low = index, high = last; low < high; ++low, --high)
            {
                BidiRun const swapped = runs[low];
                runs[low] = runs[high];
                runs[high] = swapped;
            }
            index = last + 1;
        }
    }
}

} // namespace foundation::fonts
