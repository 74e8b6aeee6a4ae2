/*
 * Follows the tables of a TrueType or OpenType font much as stb_truetype would and refuses the
 * font when a checked count or offset leads outside its table. FontTablesHold is the way in: it
 * finds each table by tag, wraps it in a Table and passes it to that table's checker, stopping at
 * the first failure. The checkers share no state, and inside them a count is tested with Has
 * before it is used. True also covers data that stb refuses or skips by itself.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Fonts/TrueType/FontFileChecks.h"

namespace foundation::fonts::detail
{

namespace
{

using core::u16;
using core::u32;
using core::u64;
using core::u8;

// Big-endian reads inside one table; every read is checked against its end.
class Table
{
public:
    Table() = default;
    Table(u8 const* data, u64 length) : m_data(data), m_length(length) {}

    bool Valid() const { return m_data != nullptr; }
    u64 Length() const { return m_length; }
    // Testing offset first keeps the subtraction from wrapping, whereas offset + count could wrap.
    // With a length of 10, Has(8, 2) holds and Has(8, 3) does not. The reads below test nothing
    // themselves, so this call must come before them.
    bool Has(u64 offset, u64 count) const { return offset <= m_length && count <= m_length - offset; }
    u8 Byte(u64 offset) const { return m_data[offset]; }
    u16 U16(u64 offset) const { return static_cast<u16>(m_data[offset] << 8 | m_data[offset + 1]); }
    u32 U32(u64 offset) const
    {
        return static_cast<u32>(m_data[offset]) << 24 | static_cast<u32>(m_data[offset + 1]) << 16 |
               static_cast<u32>(m_data[offset + 2]) << 8 | m_data[offset + 3];
    }
    // Needs an offset no greater than the length, or the remaining length would wrap to a huge
    // value.
    Table Sub(u64 offset) const { return Table(m_data + offset, m_length - offset); }
    // The caller has checked that the range lies inside.
    Table Slice(u64 offset, u64 length) const { return Table(m_data + offset, length); }

private:
    u8 const* m_data = nullptr;
    u64 m_length = 0;
};

Table Find(core::Span<u8 const> data, u32 fontOffset, char const (&tag)[5])
{
    u64 offset = 0;
    u64 length = 0;
    if (!FindTable(data, fontOffset, tag, offset, length))
        return Table();
    return Table(data.Data() + offset, length);
}

// The cmap subtable stb picks, by its own order of preference.
bool CmapHolds(Table const& cmap)
{
    if (!cmap.Has(0, 4))
        return false;
    u32 const count = cmap.U16(2);
    if (!cmap.Has(4, u64(count) * 8))
        return false;
    u64 chosen = 0;
    bool found = false;
    for (u32 index = 0; index < count; ++index)
    {
        u64 const record = 4 + u64(index) * 8;
        u16 const platform = cmap.U16(record);
        u16 const encoding = cmap.U16(record + 2);
        bool const microsoft = platform == 3 && (encoding == 1 || encoding == 10);
        if (microsoft || platform == 0)
        {
            // A later match overwrites an earlier one: with matching records 0 and 3, record 3 is
            // checked. Stopping at the first would check a different subtable from the one stb
            // reads.
            chosen = cmap.U32(record + 4);
            found = true;
        }
    }
    // stb takes the last Microsoft Unicode or Unicode record; without one
    // it refuses the font itself.
    if (!found)
        return true;
    if (!cmap.Has(chosen, 2))
        return false;
    Table const map = cmap.Sub(chosen);
    u16 const format = map.U16(0);
    switch (format)
    {
    case 0:
        return map.Has(0, 6) && map.U16(2) >= 6 && map.Has(0, map.U16(2));
    case 6:
        return map.Has(0, 10) && map.Has(10, u64(map.U16(8)) * 2);
    case 4:
    {
        if (!map.Has(0, 14))
            return false;
        // The header stores twice the segment count. Four arrays of one u16 per segment start at
        // byte 14, with 2 bytes of padding after the first, so 4 segments need 34 bytes from
        // there.
        u64 const segments = map.U16(6) >> 1;
        if (segments == 0 || !map.Has(14, segments * 8 + 2))
            return false;
        // The binary search walks by the header's own steps: the farthest it
        // can reach must stay within the end codes.
        u64 const endCount = 14;
        u64 const lastEnd = endCount + (segments - 1) * 2;
        u64 searchRange = map.U16(8) >> 1;
        u64 entrySelector = map.U16(10);
        u64 const rangeShift = map.U16(12) >> 1;
        if (endCount + rangeShift * 2 > lastEnd)
            return false;
        // Assumes that every search step moves right, which gives the farthest position. With 4
        // segments, a stored range of 8, a selector of 2 and a shift of 0, it starts at 14, adds
        // 4, then 2, and ends at 20, exactly lastEnd.
        u64 reach = endCount + rangeShift * 2;
        for (; entrySelector > 0 && searchRange > 0; --entrySelector)
        {
            searchRange >>= 1;
            reach += searchRange * 2;
        }
        // The lowest start is endCount - 2 + 2 after the loop.
        if (reach > lastEnd)
            return false;
        // Segments that index the glyph array stay inside the subtable.
        u64 const rangeOffsets = endCount + segments * 6 + 2;
        for (u64 item = 0; item < segments; ++item)
        {
            u16 const last = map.U16(endCount + item * 2);
            u16 const start = map.U16(endCount + segments * 2 + 2 + item * 2);
            u16 const offset = map.U16(rangeOffsets + item * 2);
            if (offset == 0 || start > last)
                continue;
            // The stored offset counts from its own place in the array, hence item * 2. A segment
            // from 65 to 90 needs 26 entries, or 52 bytes, from there.
            u64 const first = rangeOffsets + item * 2 + offset;
            if (!map.Has(first, (u64(last) - start + 1) * 2))
                return false;
        }
        return true;
    }
    case 12:
    case 13:
        // The group count has 32 bits; widening it before the multiplication keeps a huge count
        // from wrapping to a small size that passes.
        return map.Has(0, 16) && map.Has(16, u64(map.U32(12)) * 12);
    default:
        return true;
    }
}

struct GlyphRange
{
    u64 start = 0;
    u64 end = 0;
};

// The end comes from entry glyph + 1, so loca must already be known to hold glyphCount + 1
// entries.
bool GlyphRangeOf(Table const& loca, Table const& glyf, u32 format, u64 glyph, GlyphRange& range)
{
    if (format == 0)
    {
        // The short format stores half the byte offset: 50 means byte 100.
        range.start = u64(loca.U16(glyph * 2)) * 2;
        range.end = u64(loca.U16(glyph * 2 + 2)) * 2;
    }
    else
    {
        range.start = loca.U32(glyph * 4);
        range.end = loca.U32(glyph * 4 + 4);
    }
    return range.start <= range.end && range.end <= glyf.Length();
}

// A simple glyph's flags and coordinates, as stb reads them.
bool SimpleGlyphHolds(Table const& glyph, u64 contours)
{
    if (!glyph.Has(10, contours * 2 + 2))
        return false;
    // The last contour's end point is the highest point index, so 9 means 10 points.
    u64 const points = u64(glyph.U16(10 + contours * 2 - 2)) + 1;
    u64 position = 10 + contours * 2;
    u64 const instructions = glyph.U16(position);
    position += 2 + instructions;
    core::Array<u8> flags;
    flags.Reserve(points);
    u8 flag = 0;
    u32 repeat = 0;
    for (u64 index = 0; index < points; ++index)
    {
        if (repeat == 0)
        {
            if (!glyph.Has(position, 1))
                return false;
            flag = glyph.Byte(position++);
            // Bit 8 announces a repeat count: with a count of 3, this flag serves the current
            // point and the next three. Repeats left after the last point are ignored.
            if ((flag & 8) != 0)
            {
                if (!glyph.Has(position, 1))
                    return false;
                repeat = glyph.Byte(position++);
            }
        }
        else
        {
            --repeat;
        }
        flags.PushBack(flag);
    }
    u64 coordinates = 0;
    // On each axis a short coordinate takes 1 byte, an unchanged one none and any other 2. Flag
    // 0x12 has a short x and a full y, which makes 3 bytes.
    for (u8 const each : flags)
    {
        coordinates += (each & 2) != 0 ? 1 : ((each & 16) != 0 ? 0 : 2);
        coordinates += (each & 4) != 0 ? 1 : ((each & 32) != 0 ? 0 : 2);
    }
    if (!glyph.Has(position, coordinates))
        return false;
    // stb looks at the point after an off-curve point that starts a contour:
    // the last point must not be one. Its walk over the contour starts is
    // followed as it goes, skipped points included.
    u64 nextMove = 0;
    u64 contour = 0;
    for (u64 index = 0; index < points; ++index)
    {
        if (index != nextMove)
            continue;
        // When the point after an off-curve start lies on the curve, stb uses it as the start and
        // moves past it. Index moves too, so that later contour starts are met at the same points.
        if ((flags[index] & 1) == 0)
        {
            if (index + 1 >= points)
                return false;
            if ((flags[index + 1] & 1) != 0)
                ++index;
        }
        nextMove = u64(glyph.U16(10 + contour * 2)) + 1;
        ++contour;
    }
    return true;
}

// The components of a composite glyph, as stb reads them; their glyph ids go
// to `components`.
bool CompositeHolds(Table const& glyph, core::Array<u32>& components)
{
    u64 position = 10;
    for (;;)
    {
        if (!glyph.Has(position, 4))
            return false;
        u16 const flags = glyph.U16(position);
        components.PushBack(glyph.U16(position + 2));
        position += 4;
        // Arguments take 4 bytes as words or 2 as bytes, and a scale adds 2, 4 or 8. Flags of
        // 0x0023 mean word arguments and another record to follow: 4 + 4 bytes, so the second
        // record starts at 18.
        if ((flags & 2) != 0)
            position += (flags & 1) != 0 ? 4 : 2;
        if ((flags & (1 << 3)) != 0)
            position += 2;
        else if ((flags & (1 << 6)) != 0)
            position += 4;
        else if ((flags & (1 << 7)) != 0)
            position += 8;
        if (!glyph.Has(0, position))
            return false;
        if ((flags & (1 << 5)) == 0)
            return true;
    }
}

bool OutlinesHold(Table const& head, Table const& loca, Table const& glyf, u64 glyphCount)
{
    u32 const format = head.U16(50);
    // stb reads no outlines for other formats.
    if (format >= 2)
        return true;
    // Each glyph ends where the next begins, so loca has one entry more than there are glyphs: 100
    // glyphs need 202 bytes in format 0 and 404 in format 1.
    if (!loca.Valid() || !loca.Has(0, (glyphCount + 1) * (format == 0 ? 2 : 4)))
        return false;
    // Per glyph: its components (for the cycle and depth test).
    core::Array<core::Array<u32>> components;
    components.Resize(glyphCount);
    for (u64 glyph = 0; glyph < glyphCount; ++glyph)
    {
        GlyphRange range;
        if (!GlyphRangeOf(loca, glyf, format, glyph, range))
            return false;
        if (range.start == range.end)
            continue;
        if (range.end - range.start < 10)
            return false;
        Table const bounded = glyf.Slice(range.start, range.end - range.start);
        // The count is signed because its sign picks the kind: positive is a simple outline,
        // negative a composite. Zero needs no further check.
        auto const contours = static_cast<core::i16>(bounded.U16(0));
        if (contours > 0 && !SimpleGlyphHolds(bounded, static_cast<u64>(contours)))
            return false;
        if (contours < 0 && !CompositeHolds(bounded, components[glyph]))
            return false;
    }
    // Depth-first over the components: a glyph reached again while it is
    // being walked would make stb recurse for ever, and each level of nesting
    // is one level of stb's recursion.
    enum : u8
    {
        kUnseen,
        kWalking,
        kDone
    };
    core::Array<u8> state;
    state.Resize(glyphCount);
    core::Array<u32> depth;
    depth.Resize(glyphCount);
    struct Frame
    {
        u32 glyph;
        u32 next;
    };
    // An explicit stack replaces recursion, so a long chain of components cannot exhaust the
    // checker's own call stack.
    core::Array<Frame> stack;
    for (u64 root = 0; root < glyphCount; ++root)
    {
        if (state[root] != kUnseen || components[root].IsEmpty())
            continue;
        stack.PushBack(Frame{static_cast<u32>(root), 0});
        state[root] = kWalking;
        while (!stack.IsEmpty())
        {
            Frame& frame = stack.Back();
            core::Array<u32> const& parts = components[frame.glyph];
            if (frame.next == parts.Size())
            {
                // The parts are finished by now, so their depths are final. A composite of plain
                // glyphs has depth 1 and one that contains it depth 2; a chain reaching 33 is
                // refused.
                u32 deepest = 0;
                for (u32 const part : parts)
                {
                    if (part < glyphCount && depth[part] > deepest)
                        deepest = depth[part];
                }
                depth[frame.glyph] = deepest + 1;
                if (depth[frame.glyph] > kMostCompositeDepth)
                    return false;
                state[frame.glyph] = kDone;
                stack.PopBack();
                continue;
            }
            // Advancing next before the push lets the frame resume at the following part. The push
            // may move the stack's storage, so frame must not be used after it.
            u32 const part = parts[frame.next++];
            // stb gives ids past the glyph count no outline.
            if (part >= glyphCount || state[part] == kDone || components[part].IsEmpty())
                continue;
            // A glyph is kWalking only while it is on the stack, so this is a cycle, such as 5
            // holding 7 and 7 holding 5. A part shared by two composites is kDone at the second
            // visit.
            if (state[part] == kWalking)
                return false;
            state[part] = kWalking;
            stack.PushBack(Frame{part, 0});
        }
    }
    return true;
}

bool NamesHold(Table const& name)
{
    if (!name.Valid())
        return true;
    if (!name.Has(0, 6))
        return false;
    u64 const count = name.U16(2);
    u64 const strings = name.U16(4);
    if (!name.Has(6, count * 12))
        return false;
    for (u64 index = 0; index < count; ++index)
    {
        u64 const record = 6 + index * 12;
        // A record's text is placed from the start of the string area, so the area's offset and
        // the record's own are added before the test.
        if (!name.Has(strings + name.U16(record + 10), name.U16(record + 8)))
            return false;
    }
    return true;
}

bool KerningHolds(Table const& kern)
{
    if (!kern.Valid())
        return true;
    if (!kern.Has(0, 4))
        return false;
    if (kern.U16(2) < 1)
        return true;
    if (!kern.Has(0, 12))
        return false;
    // Only the first subtable is examined, and only when this field is exactly 1. Its pairs take 6
    // bytes each from byte 18, so 10 pairs need a table of 78 bytes.
    if (kern.U16(8) != 1)
        return true;
    return kern.Has(18, u64(kern.U16(10)) * 6);
}

// The highest coverage index a coverage table can give, or false when it
// does not fit; -1 (nothing) for formats stb does not read.
bool CoverageHolds(Table const& gpos, u64 offset, core::i64& highest)
{
    highest = -1;
    if (!gpos.Has(offset, 4))
        return false;
    u16 const format = gpos.U16(offset);
    u64 const count = gpos.U16(offset + 2);
    if (format == 1)
    {
        highest = static_cast<core::i64>(count) - 1;
        return gpos.Has(offset + 4, count * 2);
    }
    if (format == 2)
    {
        if (!gpos.Has(offset + 4, count * 6))
            return false;
        for (u64 index = 0; index < count; ++index)
        {
            u64 const record = offset + 4 + index * 6;
            u16 const start = gpos.U16(record);
            u16 const end = gpos.U16(record + 2);
            if (end < start)
                continue;
            // A range from glyph 20 to 25 whose first index is 3 gives glyph 25 the index 8. The
            // maximum is kept because ranges may come in any order.
            core::i64 const last = static_cast<core::i64>(gpos.U16(record + 4)) + (end - start);
            if (last > highest)
                highest = last;
        }
    }
    return true;
}

bool ClassDefHolds(Table const& gpos, u64 offset)
{
    if (!gpos.Has(offset, 4))
        return false;
    u16 const format = gpos.U16(offset);
    if (format == 1)
        return gpos.Has(offset, 6) && gpos.Has(offset + 6, u64(gpos.U16(offset + 4)) * 2);
    if (format == 2)
        return gpos.Has(offset + 4, u64(gpos.U16(offset + 2)) * 6);
    return true;
}

bool PairAdjustmentHolds(Table const& gpos, u64 table)
{
    if (!gpos.Has(table, 4))
        return false;
    u16 const format = gpos.U16(table);
    core::i64 highest = -1;
    if (!CoverageHolds(gpos, table + gpos.U16(table + 2), highest))
        return false;
    if (highest < 0 || (format != 1 && format != 2))
        return true;
    if (!gpos.Has(table, 8))
        return false;
    // The sizes below hold only for this combination, where a pair carries a single 2-byte value;
    // subtables with other value formats pass without them.
    if (gpos.U16(table + 4) != 4 || gpos.U16(table + 6) != 0)
        return true;
    if (format == 1)
    {
        if (!gpos.Has(table, 10))
            return false;
        u64 const pairSets = gpos.U16(table + 8);
        // stb reads the pair set of any coverage index before it compares
        // the index with the count.
        if (!gpos.Has(table + 10, (static_cast<u64>(highest) + 1) * 2))
            return false;
        // A set below the count needs its whole array, 4 bytes a pair. A set past the count,
        // reachable through coverage, needs only its 2-byte length.
        for (u64 index = 0; index <= static_cast<u64>(highest); ++index)
        {
            u64 const set = table + gpos.U16(table + 10 + index * 2);
            if (!gpos.Has(set, 2))
                return false;
            if (index < pairSets && !gpos.Has(set + 2, u64(gpos.U16(set)) * 4))
                return false;
        }
        return true;
    }
    if (!gpos.Has(table, 16))
        return false;
    if (!ClassDefHolds(gpos, table + gpos.U16(table + 8)) || !ClassDefHolds(gpos, table + gpos.U16(table + 10)))
        return false;
    // One 2-byte value for each pair of classes: 3 by 5 classes need 30 bytes after the first 16.
    return gpos.Has(table + 16, u64(gpos.U16(table + 12)) * gpos.U16(table + 14) * 2);
}

bool PositioningHolds(Table const& gpos)
{
    if (!gpos.Valid())
        return true;
    if (!gpos.Has(0, 4))
        return false;
    if (gpos.U16(0) != 1 || gpos.U16(2) != 0)
        return true;
    if (!gpos.Has(0, 10))
        return false;
    u64 const list = gpos.U16(8);
    if (!gpos.Has(list, 2))
        return false;
    u64 const lookups = gpos.U16(list);
    if (!gpos.Has(list + 2, lookups * 2))
        return false;
    for (u64 index = 0; index < lookups; ++index)
    {
        u64 const lookup = list + gpos.U16(list + 2 + index * 2);
        if (!gpos.Has(lookup, 6))
            return false;
        if (gpos.U16(lookup) != 2)
            continue;
        u64 const subtables = gpos.U16(lookup + 4);
        if (!gpos.Has(lookup + 6, subtables * 2))
            return false;
        for (u64 subtable = 0; subtable < subtables; ++subtable)
        {
            if (!PairAdjustmentHolds(gpos, lookup + gpos.U16(lookup + 6 + subtable * 2)))
                return false;
        }
    }
    return true;
}

// A CFF INDEX at `offset`: its end, or false when it does not fit.
bool CffIndexHolds(Table const& cff, u64 offset, u64& end, u64& dataStart, u64& count, u64& offsetSize)
{
    if (!cff.Has(offset, 2))
        return false;
    count = cff.U16(offset);
    // An empty INDEX is just its 2-byte count. The outputs are still set, because CffHolds
    // continues from end.
    if (count == 0)
    {
        end = offset + 2;
        dataStart = end;
        offsetSize = 0;
        return true;
    }
    if (!cff.Has(offset + 2, 1))
        return false;
    offsetSize = cff.Byte(offset + 2);
    if (offsetSize < 1 || offsetSize > 4)
        return false;
    if (!cff.Has(offset + 3, (count + 1) * offsetSize))
        return false;
    u64 last = 0;
    for (u64 byte = 0; byte < offsetSize; ++byte)
        last = last << 8 | cff.Byte(offset + 3 + count * offsetSize + byte);
    // Stored offsets count from 1, so dataStart lies one byte before the data. For an INDEX at 0
    // with two elements and one-byte offsets, the offsets sit at 3 to 5 and dataStart is 5; a last
    // offset of 7 gives an end of 12.
    dataStart = offset + 3 + (count + 1) * offsetSize - 1;
    if (last < 1 || !cff.Has(dataStart, last))
        return false;
    end = dataStart + last;
    return true;
}

// Expects an INDEX that passed CffIndexHolds with this offsetSize. Element may equal the count,
// which gives the end of the last element.
u64 CffOffsetAt(Table const& cff, u64 index, u64 element, u64 offsetSize)
{
    u64 value = 0;
    for (u64 byte = 0; byte < offsetSize; ++byte)
        value = value << 8 | cff.Byte(index + 3 + element * offsetSize + byte);
    return value;
}

// The integer operands of `key` in a DICT, as stb reads them.
bool CffDictInts(Table const& cff, u64 start, u64 end, u32 key, u64* values, u32 wanted)
{
    // Operands gather until an operator either matches key or discards them. When key is absent
    // the result is still true and values keep what the caller put there, which is why callers
    // preset them to 0.
    u64 position = start;
    u64 operands[48];
    u32 count = 0;
    while (position < end)
    {
        u8 const b0 = cff.Byte(position);
        if (b0 >= 28)
        {
            u64 value = 0;
            if (b0 == 30)
            {
                // A real number is skipped up to the half-byte that ends it; the 0 stored in its
                // place keeps later operands in position.
                ++position;
                while (position < end)
                {
                    u8 const nibbles = cff.Byte(position++);
                    if ((nibbles & 0x0F) == 0x0F || (nibbles >> 4) == 0x0F)
                        break;
                }
            }
            else if (b0 == 28 && position + 3 <= end)
            {
                value = cff.U16(position + 1);
                position += 3;
            }
            else if (b0 == 29 && position + 5 <= end)
            {
                value = cff.U32(position + 1);
                position += 5;
            }
            else if (b0 >= 32 && b0 <= 246)
            {
                value = static_cast<u64>(static_cast<core::i64>(b0) - 139);
                position += 1;
            }
            else if (b0 >= 247 && b0 <= 254 && position + 2 <= end)
            {
                core::i64 const second = cff.Byte(position + 1);
                // Two bytes continue where the one-byte form stops at 107 and -107: 247 followed
                // by 0 is 108, and 251 followed by 0 is -108.
                value =
                    static_cast<u64>(b0 <= 250 ? (b0 - 247) * 256 + second + 108 : -(b0 - 251) * 256 - second - 108);
                position += 2;
            }
            else
            {
                return false;
            }
            if (count < 48)
                operands[count++] = value;
            continue;
        }
        u32 op = b0;
        ++position;
        if (b0 == 12)
        {
            if (position >= end)
                return false;
            // Bit 0x100 keeps two-byte operators apart from one-byte ones: 12 followed by 36
            // becomes 0x124.
            op = 0x100 | cff.Byte(position++);
        }
        if (op == key)
        {
            for (u32 index = 0; index < wanted && index < count; ++index)
                values[index] = operands[index] & 0xFFFFFFFF;
            return true;
        }
        count = 0;
    }
    return true;
}

bool CffPrivateHolds(Table const& cff, u64 dictStart, u64 dictEnd)
{
    u64 privateLocation[2] = {0, 0};
    if (!CffDictInts(cff, dictStart, dictEnd, 18, privateLocation, 2))
        return false;
    if (privateLocation[0] == 0 || privateLocation[1] == 0)
        return true;
    if (!cff.Has(privateLocation[1], privateLocation[0]))
        return false;
    u64 subrs = 0;
    if (!CffDictInts(cff, privateLocation[1], privateLocation[1] + privateLocation[0], 19, &subrs, 1))
        return false;
    if (subrs == 0)
        return true;
    u64 end = 0, data = 0, count = 0, size = 0;
    // The subroutine offset counts from the private dictionary, not from the table: a dictionary
    // at 1000 with an offset of 50 puts the INDEX at 1050.
    return CffIndexHolds(cff, privateLocation[1] + subrs, end, data, count, size);
}

bool CffHolds(Table const& cff)
{
    if (!cff.Has(0, 3))
        return false;
    // Byte 2 is the header size. Four INDEXes follow one another from there, each located only by
    // the end of the one before, so their order here is fixed.
    u64 position = cff.Byte(2);
    u64 end = 0, data = 0, count = 0, size = 0;
    if (!CffIndexHolds(cff, position, end, data, count, size))
        return false;
    u64 const topIndex = end;
    if (!CffIndexHolds(cff, topIndex, end, data, count, size))
        return false;
    u64 topStart = 0;
    u64 topEnd = 0;
    if (count > 0)
    {
        // Only the first top dictionary is read. With none, both bounds stay 0 and the lookups
        // below find no keys.
        topStart = data + CffOffsetAt(cff, topIndex, 0, size);
        topEnd = data + CffOffsetAt(cff, topIndex, 1, size);
        if (topStart > topEnd || topEnd > end)
            return false;
    }
    if (!CffIndexHolds(cff, end, end, data, count, size))
        return false;
    if (!CffIndexHolds(cff, end, end, data, count, size))
        return false;
    u64 charStrings = 0;
    u64 fdArray = 0;
    u64 fdSelect = 0;
    if (!CffDictInts(cff, topStart, topEnd, 17, &charStrings, 1) ||
        !CffDictInts(cff, topStart, topEnd, 0x100 | 36, &fdArray, 1) ||
        !CffDictInts(cff, topStart, topEnd, 0x100 | 37, &fdSelect, 1) || !CffPrivateHolds(cff, topStart, topEnd))
        return false;
    if (charStrings != 0 && !CffIndexHolds(cff, charStrings, end, data, count, size))
        return false;
    if (fdArray != 0)
    {
        if (fdSelect != 0 && fdSelect > cff.Length())
            return false;
        if (!CffIndexHolds(cff, fdArray, end, data, count, size))
            return false;
        // Each element is a dictionary with its own private dictionary. Reading element + 1 works
        // for the last one too, as an INDEX stores count + 1 offsets.
        for (u64 element = 0; element < count; ++element)
        {
            u64 const start = data + CffOffsetAt(cff, fdArray, element, size);
            u64 const stop = data + CffOffsetAt(cff, fdArray, element + 1, size);
            if (start > stop || stop > end || !CffPrivateHolds(cff, start, stop))
                return false;
        }
    }
    return true;
}

} // namespace

// Scans the 16-byte directory records that start 12 bytes after fontOffset and takes the first
// with the tag. On a miss, offset and length are left alone.
bool FindTable(core::Span<u8 const> data, u32 fontOffset, char const (&tag)[5], u64& offset, u64& length)
{
    Table const file(data.Data(), data.Size());
    u64 const count = file.U16(u64(fontOffset) + 4);
    for (u64 index = 0; index < count; ++index)
    {
        u64 const record = u64(fontOffset) + 12 + index * 16;
        if (file.Byte(record) == u8(tag[0]) && file.Byte(record + 1) == u8(tag[1]) &&
            file.Byte(record + 2) == u8(tag[2]) && file.Byte(record + 3) == u8(tag[3]))
        {
            offset = file.U32(record + 8);
            length = file.U32(record + 12);
            return true;
        }
    }
    return false;
}

bool FontTablesHold(core::Span<u8 const> data, u32 fontOffset)
{
    Table const cmap = Find(data, fontOffset, "cmap");
    Table const head = Find(data, fontOffset, "head");
    Table const hhea = Find(data, fontOffset, "hhea");
    Table const hmtx = Find(data, fontOffset, "hmtx");
    // Without these stb refuses the font itself.
    if (!cmap.Valid() || !head.Valid() || !hhea.Valid() || !hmtx.Valid())
        return true;
    if (!head.Has(0, 54) || !hhea.Has(0, 36))
        return false;
    Table const maxp = Find(data, fontOffset, "maxp");
    if (maxp.Valid() && !maxp.Has(0, 6))
        return false;
    // Without maxp the count is taken as 0xFFFF, so the tables below must have room for 65535
    // glyphs.
    u64 const glyphCount = maxp.Valid() ? maxp.U16(4) : 0xFFFF;

    u64 const longMetrics = hhea.U16(34);
    // Glyphs past the long metrics take 2 bytes instead of 4: 100 glyphs with 40 long metrics need
    // 160 + 120 = 280 bytes.
    u64 const shortMetrics = glyphCount > longMetrics ? glyphCount - longMetrics : 0;
    if (longMetrics < 1 || !hmtx.Has(0, longMetrics * 4 + shortMetrics * 2))
        return false;

    if (!CmapHolds(cmap))
        return false;
    Table const glyf = Find(data, fontOffset, "glyf");
    if (glyf.Valid())
    {
        if (!OutlinesHold(head, Find(data, fontOffset, "loca"), glyf, glyphCount))
            return false;
    }
    else
    {
        Table const cff = Find(data, fontOffset, "CFF ");
        if (cff.Valid() && !CffHolds(cff))
            return false;
    }
    return NamesHold(Find(data, fontOffset, "name")) && KerningHolds(Find(data, fontOffset, "kern")) &&
           PositioningHolds(Find(data, fontOffset, "GPOS"));
}

} // namespace foundation::fonts::detail
