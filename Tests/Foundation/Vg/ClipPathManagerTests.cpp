// Stencil clip levels written straight into a batch.
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Path.h"
#include "VgTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::vg
{
namespace
{

// Pushes one square twice into a manager and reads both the manager's counters and the commands
// left in the batch. A push raises the stencil reference and records one command that carries the
// new value, while a pop lowers the reference and leaves the batch alone. The second test pushes a
// path that encloses no area.
TEST(ClipPathManager, LevelsCountUpAndPopBack)
{
    ClipPathManager manager;
    VGBatch batch;
    manager.PopClip();
    EXPECT_EQ(manager.CurrentStencilRef(), 0u) << "pop on an empty manager";

    Path const square = testing::Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    manager.PushClipPath(square, FillRule::NonZero, batch, 0.05f);
    manager.PushClipPath(square, FillRule::NonZero, batch, 0.05f);
    EXPECT_EQ(manager.CurrentStencilRef(), 2u);
    EXPECT_EQ(manager.Depth(), 2u);
    manager.PopClip();
    EXPECT_EQ(manager.CurrentStencilRef(), 1u);

    ASSERT_EQ(batch.CommandCount(), 2u);
    VGCommand const second = batch.GetCommand(1);
    EXPECT_EQ(second.stencilRef, 2u);
    EXPECT_EQ(second.clipMode, 2u);
    EXPECT_EQ(second.texture, -1);
    // The square takes two triangles, so the second push starts after the first one's six indices.
    EXPECT_EQ(second.first, 6u);
    EXPECT_EQ(second.count, 6u);
    EXPECT_EQ(second.fillRule, FillRule::NonZero);
    EXPECT_EQ(second.layer, -1);
    EXPECT_FALSE(second.scissorWithStencil);
    EXPECT_EQ(batch.VertexCount(), 8u) << "no fringe";

    manager.Clear();
    EXPECT_EQ(manager.CurrentStencilRef(), 0u);
    EXPECT_EQ(manager.Depth(), 0u);
}

TEST(ClipPathManager, PathWithoutAreaRaisesTheReferenceWithoutACommand)
{
    ClipPathManager manager;
    VGBatch batch;
    // Two points leave nothing to triangulate, yet the level still counts, so that a later pop
    // matches its push.
    manager.PushClipPath(testing::Polygon({{0, 0}, {10, 0}}), FillRule::EvenOdd, batch, 0.05f);
    EXPECT_EQ(manager.CurrentStencilRef(), 1u);
    EXPECT_EQ(batch.CommandCount(), 0u);
    EXPECT_EQ(batch.IndexCount(), 0u);
}

} // namespace
} // namespace foundation::vg
