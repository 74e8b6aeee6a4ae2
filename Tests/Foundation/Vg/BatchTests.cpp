// The frame record of vector drawing.
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Batch.h"

#include <gtest/gtest.h>

namespace foundation::vg
{
namespace
{

TEST(VGBatch, IsEmptyFollowsCommandsAndGeometry)
{
    struct Row
    {
        bool command;
        bool vertices;
        bool indices;
        bool boxVertices;
        bool empty;
    };
    // A batch counts as filled when it has a command and something to draw: vertices together with
    // indices, or box vertices on their own. The last row shows that vertices without indices
    // don't count, even with a command.
    Row const rows[] = {
        {false, true, true, true, true},                                     // no command
        {true, false, false, false, true},                                   // commands but no geometry
        {true, false, false, true, false},                                   // only box commands and box vertices
        {true, true, true, false, false},  {true, true, false, false, true}, // vertices without indices
    };
    for (Row const& row : rows)
    {
        VGBatch batch;
        if (row.command)
            batch.m_commands.PushBack(VGCommand{});
        if (row.vertices)
            batch.m_vertices.PushBack(VGVertex{});
        if (row.indices)
            batch.m_indices.PushBack(0);
        if (row.boxVertices)
            batch.m_boxVertices.PushBack(VGBoxVertex{});
        EXPECT_EQ(batch.IsEmpty(), row.empty) << row.command << row.vertices << row.indices << row.boxVertices;
    }
}

TEST(VGBatch, TextureForCommandIsNullOutsideTheSlotTable)
{
    u8 const pixel[4] = {1, 2, 3, 4};
    image::OwnedImageData image(1, 1, image::PixelFormat::RGBA8, Span<u8 const>(pixel, 4),
                                image::ImageColorSpace::Srgb);
    VGBatch batch;
    batch.m_textures.PushBack(&image);
    // One texture is in the table, so slot 0 is the sole valid one. Slot -1 lies below it, 1 is
    // the first past the end and 7 is well beyond. Commands 0 to 3 take these slots in order.
    for (i32 const slot : {-1, 0, 1, 7})
    {
        VGCommand command;
        command.texture = slot;
        batch.m_commands.PushBack(command);
    }
    EXPECT_EQ(batch.GetTextureForCommand(0), nullptr);
    EXPECT_EQ(batch.GetTextureForCommand(1), &image);
    EXPECT_EQ(batch.GetTextureForCommand(2), nullptr);
    EXPECT_EQ(batch.GetTextureForCommand(3), nullptr);
    // The lookup returned null for this command but left its slot number unchanged.
    EXPECT_EQ(batch.GetCommand(3).texture, 7);
}

TEST(VGBatch, ClearKeepsCapacitiesAndTheAtlasFigures)
{
    VGBatch batch;
    // The arguments are the vertex, index and command capacities, in that order.
    batch.Reserve(100, 300, 10);
    EXPECT_EQ(batch.m_vertices.Capacity(), 100u);
    EXPECT_EQ(batch.m_indices.Capacity(), 300u);
    EXPECT_EQ(batch.m_commands.Capacity(), 10u);
    // Smaller requests than before must leave the larger capacity in place.
    batch.Reserve(50, 50, 5);
    EXPECT_EQ(batch.m_vertices.Capacity(), 100u) << "never shrinks";

    batch.m_vertices.PushBack(VGVertex{});
    batch.m_indices.PushBack(0);
    batch.m_commands.PushBack(VGCommand{});
    batch.m_layers.PushBack(VGLayer{});
    batch.m_evictedImages.PushBack(nullptr);
    batch.m_distanceFieldRange = 8.0f;
    batch.m_atlasWidth = 1024.0f;
    batch.m_atlasHeight = 256.0f;
    // Empties the lists but keeps their memory, so the next frame can fill them without allocating
    // again. The distance field range and atlas size are plain values that must outlast the clear.
    batch.Clear();
    EXPECT_EQ(batch.VertexCount() + batch.IndexCount() + batch.CommandCount(), 0u);
    EXPECT_TRUE(batch.m_layers.IsEmpty());
    EXPECT_TRUE(batch.m_evictedImages.IsEmpty());
    EXPECT_EQ(batch.m_vertices.Capacity(), 100u);
    EXPECT_EQ(batch.m_distanceFieldRange, 8.0f);
    EXPECT_EQ(batch.m_atlasWidth, 1024.0f);
    EXPECT_EQ(batch.m_atlasHeight, 256.0f);
}

} // namespace
} // namespace foundation::vg
