// Index buffers of both widths: sizing, filling by position and in order.
#include "Foundation/Geometry/IndexBuffer.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::geometry
{
namespace
{

// Drives a buffer through sizing, writes and readback to fix its rules for both widths. Resize
// sets the count and puts the fill position back to 0, Add writes at that position, and Set and
// SetRange write by index. Writes past the count are dropped and reads there give 0. The raw bytes
// are compared as well, since they depend on the width.
TEST(IndexBuffer, SixteenBitStorageKeepsTheLowBitsAndStopsAtItsCount)
{
    IndexBuffer buffer(IndexBuffer::Format::UInt16);
    EXPECT_EQ(buffer.RawData(), nullptr);
    buffer.Resize(3);
    // 70000 is 65536 + 4464, so two bytes keep 4464, or 0x1170. These three values fill the
    // buffer, and the Add after them has no slot left.
    buffer.AddTriangle(1, 2, 70000);
    buffer.Add(9);
    EXPECT_EQ(buffer.Get(0), 1u);
    EXPECT_EQ(buffer.Get(1), 2u);
    EXPECT_EQ(buffer.Get(2), 4464u);
    EXPECT_EQ(buffer.Get(3), 0u);
    EXPECT_EQ(buffer.Count(), 3u);
    EXPECT_EQ(buffer.IndexSize(), 2u);
    EXPECT_EQ(buffer.DataSize(), 6u);
    ASSERT_NE(buffer.RawData(), nullptr);
    // Little-endian, back to back.
    EXPECT_EQ(std::vector<u8>(buffer.RawData(), buffer.RawData() + 6), (std::vector<u8>{1, 0, 2, 0, 0x70, 0x11}));
}

TEST(IndexBuffer, ThirtyTwoBitStorageKeepsEveryBit)
{
    IndexBuffer buffer(IndexBuffer::Format::UInt32);
    buffer.Resize(2);
    // The top bit is set in this value, so a signed or narrowed path would show up. Slot 0 is left
    // unwritten and must read 0.
    buffer.Set(1, 0xA1B2C3D4u);
    buffer.Set(2, 5);
    EXPECT_EQ(buffer.Get(0), 0u);
    EXPECT_EQ(buffer.Get(1), 0xA1B2C3D4u);
    EXPECT_EQ(buffer.DataSize(), 8u);
    EXPECT_EQ(std::vector<u8>(buffer.RawData() + 4, buffer.RawData() + 8), (std::vector<u8>{0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(IndexBuffer, ResizingRestartsTheFillAndClearingKeepsTheBytes)
{
    IndexBuffer buffer(IndexBuffer::Format::UInt32);
    buffer.Resize(4);
    buffer.AddTriangle(7, 8, 9);
    // Slot 1 keeps its 8 through the smaller Resize. The 9 in slot 2 is still stored but reads as
    // 0 while the count is 2.
    buffer.Resize(2);
    buffer.Add(3);
    EXPECT_EQ(buffer.Get(0), 3u);
    EXPECT_EQ(buffer.Get(1), 8u);
    EXPECT_EQ(buffer.Get(2), 0u);

    u8 const* const bytes = buffer.RawData();
    buffer.Clear();
    EXPECT_EQ(buffer.Count(), 0u);
    EXPECT_EQ(buffer.RawData(), nullptr);
    buffer.Reserve(1);
    buffer.Resize(4);
    // Never shrunk, so the same bytes come back with what they held.
    EXPECT_EQ(buffer.RawData(), bytes);
    EXPECT_EQ(buffer.Get(2), 9u);
}

TEST(IndexBuffer, SetRangeWritesAsSetDoesAndStopsAtTheCount)
{
    std::vector<u32> const values = {1, 70000, 3, 4};
    for (IndexBuffer::Format format : {IndexBuffer::Format::UInt16, IndexBuffer::Format::UInt32})
    {
        IndexBuffer ranged(format);
        IndexBuffer single(format);
        ranged.Resize(4);
        single.Resize(4);
        // Four values from slot 1 of a four-slot buffer: 1, 70000 and 3 land in slots 1 to 3 and
        // the 4 is dropped. The loop below sets just those three.
        ranged.SetRange(1, {values.data(), values.size()});
        for (u32 i = 0; i < 3; ++i)
            single.Set(1 + i, values[i]);
        EXPECT_EQ(std::vector<u8>(ranged.RawData(), ranged.RawData() + ranged.DataSize()),
                  std::vector<u8>(single.RawData(), single.RawData() + single.DataSize()))
            << u32(format);
        // A start equal to the count leaves no room, so nothing may change.
        ranged.SetRange(4, {values.data(), values.size()});
        EXPECT_EQ(ranged.Get(3), single.Get(3));
    }
}

} // namespace
} // namespace foundation::geometry
