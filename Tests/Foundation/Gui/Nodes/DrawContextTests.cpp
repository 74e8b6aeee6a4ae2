// The drawing context's transforms, culling and recorders, and SVG drawables
// through the picture baker.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/SvgDrawable.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::DrawFixture;
using testing::FakeBaker;

TEST(DrawContext, DeviceScaleTransformsAndCulling)
{
    DrawFixture f;
    f.ctx.ConcatTransform(Transform2D::Scaling(2.0f, 2.0f));
    f.ctx.ConcatTransform(Transform2D{}.Rotate(3.14159265f / 6.0f));
    // The rotation by 30 degrees does not alter the scale, so 2 is left of the two transforms.
    EXPECT_NEAR(f.ctx.DeviceScale(), 2.0f, 1e-5f);
    f.ctx.ConcatTransform(Transform2D::Scaling(-1.0f, 1.0f));
    EXPECT_NEAR(f.ctx.DeviceScale(), 2.0f, 1e-5f) << "a mirror stays positive";

    // The new transform applies first: translate, then the scale of 2.
    DrawFixture g;
    g.ctx.ConcatTransform(Transform2D::Scaling(2.0f, 2.0f));
    g.ctx.ConcatTransform(Transform2D::Translation(5.0f, 0.0f));
    // The left edge goes from 0 to 5 by the translation and then to 10 by the scale, while the
    // size doubles from 10 to 20. In the other order the edge would land on 5.
    EXPECT_EQ(g.ctx.DeviceRect(Rect(0.0f, 0.0f, 10.0f, 10.0f)), Rect(10.0f, 0.0f, 20.0f, 20.0f));
    g.ctx.Save();
    g.ctx.ConcatTransform(Transform2D::Translation(100.0f, 0.0f));
    g.ctx.Restore();
    // Had Restore kept the inner translation, x would be (100 + 5) * 2 = 210 and not 10.
    EXPECT_EQ(g.ctx.DeviceRect(Rect(0.0f, 0.0f, 1.0f, 1.0f)), Rect(10.0f, 0.0f, 2.0f, 2.0f));

    DrawFixture c;
    Rect out(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FALSE(c.ctx.GetVisibleBounds(out)) << "no clip: no bounds";
    // When there are no bounds to give, the output argument keeps what the caller put in.
    EXPECT_EQ(out, Rect(1.0f, 2.0f, 3.0f, 4.0f));
    c.ctx.PushClip(Rect(0.0f, 0.0f, 100.0f, 100.0f));
    struct Row
    {
        Rect rect;
        bool culling;
        bool visible;
    };
    // Culling leaves a margin of 32 around the clip, so the visible area ends at 132: a rectangle
    // starting at 120 is kept and one at 140 is dropped. With culling off everything counts as
    // visible.
    Row const rows[] = {
        {Rect(120.0f, 0.0f, 10.0f, 10.0f), true, true},  // 20 outside
        {Rect(140.0f, 0.0f, 10.0f, 10.0f), true, false}, // 40 outside
        {Rect(140.0f, 0.0f, 10.0f, 10.0f), false, true},
    };
    for (Row const& row : rows)
    {
        c.ctx.SetCulling(row.culling);
        EXPECT_EQ(c.ctx.IsVisible(row.rect), row.visible) << row.rect.x << " culling " << row.culling;
    }
    c.ctx.SetCulling(true);
    ASSERT_TRUE(c.ctx.GetVisibleBounds(out));
    // The clip of 100 grown by 32 on each side starts at -32 and measures 100 + 64 = 164.
    EXPECT_EQ(out, Rect(-32.0f, -32.0f, 164.0f, 164.0f));
    c.ctx.SetCulling(false);
    // The clip is still pushed here; turning culling off is enough to have no bounds.
    EXPECT_FALSE(c.ctx.GetVisibleBounds(out));
    c.ctx.PopClip();

    core::Array<Rect> damage;
    EXPECT_FALSE(c.ctx.RecordsDamage());
    // No recorder is set yet, so this rectangle is dropped and only the next one ends up in the
    // array.
    c.ctx.RecordDamage(Rect(1.0f, 1.0f, 1.0f, 1.0f));
    c.ctx.SetDamageRecorder(&damage);
    c.ctx.RecordDamage(Rect(2.0f, 2.0f, 2.0f, 2.0f));
    ASSERT_EQ(damage.Size(), 1u);
    EXPECT_EQ(damage[0], Rect(2.0f, 2.0f, 2.0f, 2.0f));
}

TEST(SvgDrawable, SmallPicturesComeFromTheAtlas)
{
    vg::svg::SVGDocument const document(16.0f, 16.0f);
    auto drawable = core::MakeRef<SvgDrawable>(core::DefaultAllocator(), &document);
    ASSERT_TRUE(drawable->IntrinsicSize().HasValue());
    EXPECT_EQ(drawable->IntrinsicSize().Value().x, 16.0f);
    EXPECT_EQ(drawable->GetColor().a, 1.0f);
    EXPECT_EQ(std::string(SvgDrawable::StaticType().name), "SvgDrawable");
    EXPECT_EQ(SvgDrawable::StaticType().base, &Drawable::StaticType());

    struct Row
    {
        float scale;
        core::Color tint;
        int requests;
        u32 pixels;
        bool tinted;
    };
    // The requested size is the 16 units times the scale: 32 pixels at scale 2 and 128 at scale 8,
    // while 144 at scale 9 is too large for the atlas. A tint of all twos counts as white and is
    // drawn untinted.
    Row const rows[] = {
        {2.0f, {1, 1, 1, 1}, 1, 32, false},
        {2.0f, {2, 2, 2, 2}, 1, 32, false},
        {2.0f, {1, 1, 1, 0.5f}, 1, 32, true},
        {8.0f, {1, 1, 1, 1}, 1, 128, false},
        {9.0f, {1, 1, 1, 1}, 0, 0, false}, // 144 pixels: vectors
    };
    for (Row const& row : rows)
    {
        DrawFixture f;
        FakeBaker baker;
        f.ctx.SetPictureBaker(&baker);
        f.ctx.ConcatTransform(Transform2D::Scaling(row.scale, row.scale));
        drawable->DrawTinted(f.ctx, Rect(0.0f, 0.0f, 16.0f, 16.0f), row.tint);
        // An assertion and not an expectation, because the lines below index the first request.
        ASSERT_EQ(static_cast<int>(baker.atlasRequests.size()), row.requests) << row.scale;
        if (row.requests == 0)
            continue;
        EXPECT_EQ(baker.atlasRequests[0].width, row.pixels);
        EXPECT_EQ(baker.atlasRequests[0].height, row.pixels);
        EXPECT_EQ(baker.atlasRequests[0].tinted, row.tinted) << row.tint.a;
        // One quad from the page, tinted only when the tint is not white.
        vg::VGBatch& batch = f.Batch();
        ASSERT_EQ(batch.m_vertices.Size(), 4u);
        // The batch refers to textures by index, so the page is looked up through the first
        // command.
        EXPECT_EQ(batch.m_textures[batch.m_commands[0].texture], &baker.page);
        EXPECT_FLOAT_EQ(batch.m_vertices[0].color.a, row.tinted ? 0.5f : 1.0f);
    }

    // Not baked yet, or without a rectangle: nothing from the atlas.
    DrawFixture f;
    FakeBaker baker;
    baker.ready = false;
    f.ctx.SetPictureBaker(&baker);
    drawable->Draw(f.ctx, Rect(0.0f, 0.0f, 16.0f, 16.0f));
    drawable->Draw(f.ctx, Rect(0.0f, 0.0f, 0.0f, 16.0f));
    // Only the first Draw asks the baker; the one with zero width returns before that.
    EXPECT_EQ(baker.atlasRequests.size(), 1u);
    // The document has no elements, so falling back to vectors draws nothing either.
    EXPECT_EQ(f.Batch().m_vertices.Size(), 0u);

    // One zero side is enough to have no intrinsic size, although the height is 5.
    auto empty = core::MakeRef<SvgDrawable>(core::DefaultAllocator(), vg::svg::SVGDocument(0.0f, 5.0f));
    EXPECT_FALSE(empty->IntrinsicSize().HasValue());
}

TEST(SvgDrawable, FromTextAndVectorFallback)
{
    // Well-formed markup whose root is not an svg element gives null and not an empty drawable.
    EXPECT_EQ(SvgDrawable::FromText(core::DefaultAllocator(), u8"<html/>").Get(), nullptr);
    core::RefPtr<SvgDrawable> drawable = SvgDrawable::FromText(
        core::DefaultAllocator(), u8"<svg width='16' height='16'><rect width='16' height='16' fill='red'/></svg>");
    ASSERT_NE(drawable.Get(), nullptr);
    ASSERT_EQ(drawable->Document()->elements.Size(), 1u);
    EXPECT_EQ(drawable->IntrinsicSize().Value().x, 16.0f);

    struct Row
    {
        float scale;
        core::Color tint;
        core::Color drawn;
    };
    // Too large for the atlas: vectors, tinted unless the tint is white.
    Row const rows[] = {
        {9.0f, {1, 1, 1, 1}, {1, 0, 0, 1}},
        {9.0f, {0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    for (Row const& row : rows)
    {
        DrawFixture f;
        FakeBaker baker;
        f.ctx.SetPictureBaker(&baker);
        f.ctx.ConcatTransform(Transform2D::Scaling(row.scale, row.scale));
        drawable->DrawTinted(f.ctx, Rect(0.0f, 0.0f, 16.0f, 16.0f), row.tint);
        EXPECT_TRUE(baker.atlasRequests.empty());
        vg::VGBatch& batch = f.Batch();
        ASSERT_GT(batch.m_vertices.Size(), 0u);
        // Vertices are in device pixels and the rectangle fills the whole picture, so the furthest
        // one must lie near 16 * 9 = 144. The tolerance of 1 leaves room for edge smoothing.
        float right = 0.0f;
        for (vg::VGVertex const& v : batch.m_vertices)
        {
            EXPECT_FLOAT_EQ(v.color.r, row.drawn.r);
            EXPECT_FLOAT_EQ(v.color.b, row.drawn.b);
            right = core::Max(right, v.position.x);
        }
        EXPECT_NEAR(right, 16.0f * row.scale, 1.0f);
    }
    // Not baked yet: vectors too.
    DrawFixture f;
    FakeBaker baker;
    baker.ready = false;
    f.ctx.SetPictureBaker(&baker);
    drawable->Draw(f.ctx, Rect(0.0f, 0.0f, 16.0f, 16.0f));
    // At this size the atlas is asked first; since it has nothing ready, the same call goes on to
    // draw the vectors, and the picture is visible at once.
    EXPECT_EQ(baker.atlasRequests.size(), 1u);
    EXPECT_GT(f.Batch().m_vertices.Size(), 0u);
}

} // namespace
} // namespace foundation::gui
