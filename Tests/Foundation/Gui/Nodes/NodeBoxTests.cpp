// Box painting: the order of shadows, background, layers and borders,
// gradients, border images and dashed borders, and part styles.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Vg/Svg/Loader.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::DrawFixture;
using testing::FakeBaker;

core::Color const kRed(1.0f, 0.0f, 0.0f, 1.0f);
core::Color const kBlue(0.0f, 0.0f, 1.0f, 1.0f);

TEST(NodeBox, EmptinessLayersAndTextEffects)
{
    // Each row changes one property of a fresh box. The last two rows show that the two answers
    // are independent: a filter blur or a blend mode leaves the box empty yet still asks for a
    // layer, so emptiness alone does not mean there is nothing to do for the node.
    struct Row
    {
        char const* what;
        void (*set)(NodeBox&);
        bool empty;
        bool layer;
    };
    Row const rows[] = {
        {"default", [](NodeBox&) {}, true, false},
        {"transparent background", [](NodeBox& b) { b.background = {1, 1, 1, 0}; }, true, false},
        {"background", [](NodeBox& b) { b.background = kRed; }, false, false},
        {"border width", [](NodeBox& b) { b.borderWidths.left = 1.0f; }, false, false},
        {"shadow", [](NodeBox& b) { b.shadows.PushBack(BoxShadow{}); }, false, false},
        {"backdrop", [](NodeBox& b) { b.backdropBlur = 2.0f; }, false, false},
        {"filter blur", [](NodeBox& b) { b.filterBlur = 2.0f; }, true, true},
        {"blend", [](NodeBox& b) { b.blendMode = vg::VGBlendMode::Screen; }, true, true},
    };
    for (Row const& row : rows)
    {
        NodeBox box;
        row.set(box);
        EXPECT_EQ(box.IsEmpty(), row.empty) << row.what;
        EXPECT_EQ(box.NeedsLayer(), row.layer) << row.what;
    }

    // All three effects have values here but just the outline flag is set. The merge goes by the
    // flags, so the glow of 5 is ignored in favour of the base's 1, and the shadow blur of 3 gives
    // way to the base's untouched 0.
    NodeBox box;
    box.outlineWidth = 2.0f;
    box.glowRadius = 5.0f;
    box.shadowBlur = 3.0f;
    box.textEffectFlags = TextEffectFlag::Outline;
    vg::TextEffects base;
    base.glowRadius = 1.0f;
    vg::TextEffects const merged = box.MergeTextEffects(base);
    EXPECT_EQ(merged.outlineWidth, 2.0f);
    EXPECT_EQ(merged.glowRadius, 1.0f) << "unset effects stay the base's";
    EXPECT_EQ(merged.shadowBlur, 0.0f);

    // A negative amount shrinks the corners, and the result is held at zero: 4 becomes 2.5, 2
    // becomes 0.5, while 1 would reach -0.5 and ends at 0. A square corner stays square.
    vg::CornerRadii const grown = NodeBox::Grown({4.0f, 0.0f, 1.0f, 2.0f}, -1.5f);
    EXPECT_EQ(grown.topLeft, 2.5f);
    EXPECT_EQ(grown.topRight, 0.0f);
    EXPECT_EQ(grown.bottomRight, 0.0f);
    EXPECT_EQ(grown.bottomLeft, 0.5f);
}

TEST(NodeBox, SolidBoxesShadowsAndLayerOrder)
{
    Rect const rect(0.0f, 0.0f, 40.0f, 20.0f);
    // Background and solid border: one analytic box.
    {
        DrawFixture f;
        NodeBox box;
        box.background = kRed;
        box.borderWidths = {1, 1, 1, 1};
        box.borderColors = {kBlue, kBlue, kBlue, kBlue};
        box.DrawUnder(f.ctx, rect, true);
        EXPECT_EQ(f.Boxes(), 1u);
        // An inset shadow splits it into background, shadow and border.
        box.shadows.PushBack(BoxShadow{{0, 0}, 4.0f, 0.0f, kBlue, true});
        // A second fixture gives the redraw its own batch, so the count of 2 does not include the
        // box drawn before the shadow was added.
        DrawFixture g;
        box.DrawUnder(g.ctx, rect, true);
        EXPECT_EQ(g.Boxes(), 2u);
        EXPECT_TRUE(g.HasMode(vg::VGDrawMode::BoxShadow));
    }
    // A sharp unshifted spread is a stroked ring (vertices on the box edge,
    // its inner rim); shifted or blurred it is a filled shadow.
    struct Row
    {
        float blur;
        core::Float2 offset;
        bool shadowMode;
        bool ring;
    };
    // The three rows separate the conditions: no blur and no offset gives the ring, blur alone
    // switches the draw mode, and offset alone loses the ring without needing the shadow mode.
    Row const rows[] = {{0.0f, {0, 0}, false, true}, {3.0f, {0, 0}, true, false}, {0.0f, {1, 0}, false, false}};
    for (Row const& row : rows)
    {
        DrawFixture f;
        NodeBox box;
        // With a spread of 2 the ring covers x from -2 to 0, so its inner rim falls at 0. Shifted
        // right by 1, the filled shape begins at -2 + 1 = -1, outside the half-unit window tested
        // below. The box has no background or border, so the vertices come from the shadow.
        box.shadows.PushBack(BoxShadow{row.offset, row.blur, 2.0f, kBlue, false});
        box.DrawUnder(f.ctx, rect, true);
        EXPECT_EQ(f.HasMode(vg::VGDrawMode::BoxShadow), row.shadowMode) << row.blur << " " << row.offset.x;
        EXPECT_NE(f.Batch().m_vertices.Size(), 0u);
        bool onEdge = false;
        for (vg::VGVertex const& v : f.Batch().m_vertices)
            onEdge = onEdge || (v.position.x > -0.5f && v.position.x < 0.5f);
        EXPECT_EQ(onEdge, row.ring) << row.blur << " " << row.offset.x;
    }
    // Layers paint last first: the first listed ends on top.
    image::ImageDataRef top(4, 4, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb);
    image::ImageDataRef bottom(4, 4, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb);
    DrawFixture f;
    NodeBox box;
    BoxLayer layer;
    layer.image = true;
    layer.picture = &top;
    box.layers.PushBack(layer);
    // Changing the picture after the first push relies on the list holding its own copy of the
    // layer. If it kept a reference, both entries would show the bottom image.
    layer.picture = &bottom;
    box.layers.PushBack(layer);
    box.DrawUnder(f.ctx, rect, true);
    vg::VGBatch& batch = f.Batch();
    // Two commands must exist before they are indexed. Their order is the paint order, so command
    // 0 is the lower picture.
    ASSERT_EQ(batch.m_commands.Size(), 2u);
    EXPECT_EQ(batch.m_textures[batch.m_commands[0].texture], &bottom);
    EXPECT_EQ(batch.m_textures[batch.m_commands[1].texture], &top);
}

TEST(NodeBox, GradientLayers)
{
    Rect const rect(0.0f, 0.0f, 100.0f, 100.0f);
    BoxLayer layer;
    layer.stops.PushBack({0.2f, kRed});
    layer.stops.PushBack({0.4f, kBlue});
    layer.repeating = true;
    // Pointing down: the line runs from the top edge to the bottom edge; one
    // cycle is 20 % of it.
    vg::VGLinearGradientFill const repeating = NodeBox::LinearFill(layer, rect);
    // The line is 100 long, so the stops at 0.2 and 0.4 land at y 20 and 40. For a repeating
    // gradient the fill's start and end are moved onto the first and last stop, which makes the
    // distance between them one cycle.
    EXPECT_NEAR(repeating.start.y, 20.0f, 1e-4f);
    EXPECT_NEAR(repeating.end.y, 40.0f, 1e-4f);
    EXPECT_NEAR(repeating.start.x, 50.0f, 1e-4f);
    EXPECT_EQ(repeating.spread, vg::VGGradientSpread::Repeat);
    // Moving the ends means the stops must be rescaled to the shorter line: (0.2 - 0.2) / 0.2 = 0
    // and (0.4 - 0.2) / 0.2 = 1.
    EXPECT_NEAR(repeating.stops[0].offset, 0.0f, 1e-6f);
    EXPECT_NEAR(repeating.stops[1].offset, 1.0f, 1e-6f);

    layer.repeating = false;
    layer.angle = 3.14159265f / 2.0f; // to the right
    // Without repeating, the line keeps its full length across the 200 wide box and the stops keep
    // their given offsets, with the end colours padded outward.
    vg::VGLinearGradientFill const plain = NodeBox::LinearFill(layer, Rect(0.0f, 0.0f, 200.0f, 50.0f));
    EXPECT_NEAR(plain.start.x, 0.0f, 1e-3f);
    EXPECT_NEAR(plain.end.x, 200.0f, 1e-3f);
    EXPECT_EQ(plain.spread, vg::VGGradientSpread::Pad);
    EXPECT_EQ(plain.stops[0].offset, 0.2f);

    layer.repeating = true;
    // The full radius is half the diagonal, sqrt(15 * 15 + 20 * 20) = 25. Repeating cuts it to the
    // last stop, 25 * 0.4 = 10, and divides the offsets by that stop, so 0.2 becomes 0.5. Unlike
    // the linear case the first stop is not moved to 0, because the circle still starts at its
    // centre.
    vg::VGRadialGradientFill const radial = NodeBox::RadialFill(layer, Rect(0.0f, 0.0f, 30.0f, 40.0f));
    EXPECT_NEAR(radial.radius, 25.0f * 0.4f, 1e-4f);
    EXPECT_NEAR(radial.stops[0].offset, 0.5f, 1e-6f);

    // One stop draws nothing; two draw a fill.
    for (int stops : {1, 2})
    {
        DrawFixture f;
        NodeBox box;
        BoxLayer one;
        for (int i = 0; i < stops; ++i)
            one.stops.PushBack({static_cast<float>(i), kRed});
        box.layers.PushBack(one);
        box.DrawUnder(f.ctx, rect, true);
        EXPECT_EQ(f.Batch().m_vertices.Size() != 0, stops == 2) << stops;
    }
}

TEST(NodeBox, BorderImages)
{
    struct Row
    {
        float cell;
        float tile;
        BorderImageRepeat repeat;
        u32 count;
        float length;
        float offset;
    };
    // Repeat centres whole tiles and lets them overhang: four tiles of 10 span 40, so the run
    // starts at (25 - 40) / 2 = -7.5. Round takes 25 / 10 = 2.5 to three tiles and resizes them to
    // 25 / 3 to fit exactly. The last two rows are the limits: a tile of 0.5 falls back to one
    // stretched tile, and 4 / 10 would round to none but is kept at one.
    Row const rows[] = {
        {25.0f, 10.0f, BorderImageRepeat::Repeat, 4, 10.0f, -7.5f},
        {25.0f, 10.0f, BorderImageRepeat::Round, 3, 25.0f / 3.0f, 0.0f},
        {25.0f, 10.0f, BorderImageRepeat::Stretch, 1, 25.0f, 0.0f},
        {25.0f, 0.5f, BorderImageRepeat::Repeat, 1, 25.0f, 0.0f},
        {4.0f, 10.0f, BorderImageRepeat::Round, 1, 4.0f, 0.0f},
    };
    for (Row const& row : rows)
    {
        TileRun const run = TilesAlong(row.cell, row.tile, row.repeat);
        EXPECT_EQ(run.count, row.count) << row.cell << "/" << row.tile;
        EXPECT_NEAR(run.length, row.length, 1e-5f);
        EXPECT_NEAR(run.offset, row.offset, 1e-5f);
    }

    // A border image alone, over a transparent box without border widths,
    // still draws its nine slices.
    image::ImageDataRef skin(32, 32, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb);
    NodeBox box;
    box.borderImage.image = &skin;
    box.borderImage.slices[0] = box.borderImage.slices[1] = box.borderImage.slices[2] = box.borderImage.slices[3] = 8.0f;
    box.borderImage.widths[0] = box.borderImage.widths[1] = box.borderImage.widths[2] = box.borderImage.widths[3] = 8.0f;
    // Filling adds the middle cell to the eight around the edge, which gives nine cells of four
    // vertices, 36 in all.
    box.borderImage.fill = true;
    {
        DrawFixture f;
        box.DrawUnder(f.ctx, Rect(0.0f, 0.0f, 64.0f, 48.0f), true);
        EXPECT_EQ(f.Batch().m_vertices.Size(), 36u);
    }
    // Widths of 30 on top and bottom of a 40-high box shrink by 40 / 60: the
    // first corner is 20 high (and 20 wide).
    box.borderImage.widths[0] = box.borderImage.widths[2] = 30.0f;
    // The left and right widths would fit, since 30 + 30 is less than 100, but they shrink by the
    // same 2 / 3 as the vertical ones. One factor for all sides keeps the corners in proportion.
    box.borderImage.widths[1] = box.borderImage.widths[3] = 30.0f;
    {
        DrawFixture f;
        box.DrawUnder(f.ctx, Rect(0.0f, 0.0f, 100.0f, 40.0f), true);
        vg::VGBatch& batch = f.Batch();
        ASSERT_GE(batch.m_vertices.Size(), 4u);
        float bottom = 0.0f;
        float right = 0.0f;
        // The first four vertices belong to the top left corner cell. As the box starts at the
        // origin, their largest coordinates are the size of that cell.
        for (int i = 0; i < 4; ++i)
        {
            bottom = core::Max(bottom, batch.m_vertices[i].position.y);
            right = core::Max(right, batch.m_vertices[i].position.x);
        }
        EXPECT_NEAR(bottom, 20.0f, 1e-4f);
        EXPECT_NEAR(right, 20.0f, 1e-4f);
    }
    // An SVG border image is baked at the device size times the largest
    // width-to-slice ratio and drawn premultiplied from the baked image.
    vg::svg::SVGDocument const document(24.0f, 24.0f);
    NodeBox svg;
    svg.borderImage.document = &document;
    for (int i = 0; i < 4; ++i)
    {
        // The ratio is 12 / 6 = 2, so the 24 wide picture is requested at 48 and its slices are
        // not magnified when drawn.
        svg.borderImage.slices[i] = 6.0f;
        svg.borderImage.widths[i] = 12.0f;
    }
    DrawFixture f;
    FakeBaker baker;
    // The baker has to be on the context before the draw, as the request is made while the border
    // is being painted.
    f.ctx.SetPictureBaker(&baker);
    svg.DrawUnder(f.ctx, Rect(0.0f, 0.0f, 60.0f, 60.0f), true);
    ASSERT_EQ(baker.bakedRequests.size(), 1u);
    EXPECT_EQ(baker.bakedRequests[0].width, 48u);
    EXPECT_EQ(f.Batch().m_vertices.Size(), 32u); // eight cells, no fill
    EXPECT_EQ(f.Batch().m_textures[f.Batch().m_commands[0].texture], &baker.skin);
}

TEST(NodeBox, DashedAndDottedBorders)
{
    struct Row
    {
        BorderLine line;
        float width;
        float length;
        bool dashed;
        float dash;
        float gap;
        bool round;
    };
    // Dashes are three widths long and the gaps absorb the remainder so that a dash sits at both
    // ends: 10 * 6 = 60 leaves 40 for 9 gaps. The thin dotted line does the same with square dots,
    // 6 * 1 leaving 4 for 5 gaps of 0.8. The wide one uses a nearly zero dash whose round caps
    // form the dot, spaced at 100 / 13. A side of length 3 cannot hold a dash of 6 and reports
    // false.
    Row const rows[] = {
        {BorderLine::Dashed, 2.0f, 100.0f, true, 6.0f, 40.0f / 9.0f, false},
        {BorderLine::Dotted, 1.0f, 10.0f, true, 1.0f, 0.8f, false},
        {BorderLine::Dotted, 4.0f, 100.0f, true, 0.001f, 100.0f / 13.0f, true},
        {BorderLine::Dashed, 2.0f, 3.0f, false, 0, 0, false},
        {BorderLine::Solid, 2.0f, 100.0f, false, 0, 0, false},
    };
    for (Row const& row : rows)
    {
        BorderDashes dashes;
        ASSERT_EQ(BorderDashesFor(row.line, row.width, row.length, dashes), row.dashed)
            << int(row.line) << " " << row.width << " " << row.length;
        // The dash values are compared just for rows that report dashing; for the others the
        // return value is the whole answer.
        if (!row.dashed)
            continue;
        EXPECT_NEAR(dashes.dash, row.dash, 1e-5f);
        EXPECT_NEAR(dashes.gap, row.gap, 1e-4f);
        EXPECT_EQ(dashes.roundCaps, row.round);
    }

    // Each visible side strokes inside its own clip path; a transparent side
    // draws nothing.
    DrawFixture f;
    NodeBox box;
    box.borderWidths = {2, 2, 2, 2};
    box.borderColors = {kRed, kRed, kRed, core::Color(0, 0, 0, 0)};
    // One dashed side is enough to take the whole border off the analytic box path, although the
    // other sides keep their default line. That is why the box count below is 0 while vertices are
    // present.
    box.borderLines[0] = BorderLine::Dashed;
    box.radii = {6, 6, 6, 6};
    box.DrawUnder(f.ctx, Rect(0.0f, 0.0f, 100.0f, 50.0f), true);
    EXPECT_EQ(f.Boxes(), 0u);
    EXPECT_NE(f.Batch().m_vertices.Size(), 0u);
    for (vg::VGVertex const& v : f.Batch().m_vertices)
        EXPECT_GE(v.position.x, -1.0f);
}

TEST(NodeBox, PartStyles)
{
    NodeBox base;
    base.background = kRed;
    base.radii = {3, 3, 3, 3};
    base.borderLines[1] = BorderLine::Dotted;
    // The part carries both a background and radii, but a value counts just when its set flag is
    // raised. The 9 unit radii are there to prove that an unflagged value is ignored.
    PartStyle part;
    part.box.background = kBlue;
    part.box.radii = {9, 9, 9, 9};
    part.backgroundSet = true;
    NodeBox const over = part.Over(base);
    EXPECT_EQ(over.background.b, 1.0f);
    EXPECT_EQ(over.radii.topLeft, 3.0f) << "radius not set: the base's";
    EXPECT_EQ(over.borderLines[1], BorderLine::Dotted);

    struct Row
    {
        float opacity;
        u64 boxes;
        float alpha;
    };
    // Zero opacity emits no box at all rather than an invisible one. At 0.5 the opaque blue fill
    // comes out with alpha 1 * 0.5. The base's dotted side has no width, so it does not disturb
    // the single box.
    Row const rows[] = {{0.0f, 0, 0.0f}, {0.5f, 1, 0.5f}, {1.0f, 1, 1.0f}};
    for (Row const& row : rows)
    {
        DrawFixture f;
        // The same part is reused, and each row overwrites the opacity left by the previous one.
        part.opacity = row.opacity;
        part.Draw(f.ctx, Rect(0.0f, 0.0f, 10.0f, 10.0f), base);
        ASSERT_EQ(f.Boxes(), row.boxes) << row.opacity;
        if (row.boxes != 0)
        {
            EXPECT_FLOAT_EQ(f.Batch().m_boxVertices[0].fill.a, row.alpha);
        }
    }
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

// Where everything drawn lies.
Rect NodeBoxDrawnBounds(vg::VGBatch& batch)
{
    // The inverted start values let the first vertex set all four edges. An empty batch would give
    // a hugely negative size, so callers check for vertices first. Clipping is not considered: the
    // bounds are of the geometry as submitted.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (vg::VGVertex const& v : batch.m_vertices)
    {
        x0 = core::Min(x0, v.position.x);
        y0 = core::Min(y0, v.position.y);
        x1 = core::Max(x1, v.position.x);
        y1 = core::Max(y1, v.position.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

TEST(NodeBox, SvgLayersAndUnbakedBorderImagesDrawAsVectors)
{
    core::Result<vg::svg::SVGDocument, core::ErrorCode> loaded =
        vg::svg::SVGLoader::Load(u8"<svg width='10' height='10'><rect width='10' height='10' fill='red'/></svg>");
    ASSERT_TRUE(loaded.HasValue());
    // This refers into the load result, and the layers and the border below keep its address, so
    // the result has to live until the last draw.
    vg::svg::SVGDocument const& document = loaded.Value();
    struct Row
    {
        u8 sizeMode;
        Rect drawn;
        bool clipped;
    };
    // Natural size sits inside; filling the box stretches; cover overhangs a
    // wide box and is clipped to it.
    Row const rows[] = {
        {1, Rect(0.0f, 0.0f, 10.0f, 10.0f), false},
        {0, Rect(0.0f, 0.0f, 40.0f, 20.0f), false},
        {2, Rect(0.0f, 0.0f, 40.0f, 40.0f), true},
    };
    for (Row const& row : rows)
    {
        NodeBox box;
        BoxLayer layer;
        layer.image = true;
        layer.document = &document;
        layer.sizeMode = row.sizeMode;
        box.layers.PushBack(layer);
        DrawFixture f;
        box.DrawUnder(f.ctx, Rect(0.0f, 0.0f, 40.0f, 20.0f), true);
        vg::VGBatch& batch = f.Batch();
        ASSERT_GT(batch.m_vertices.Size(), 0u) << int(row.sizeMode);
        Rect const drawn = NodeBoxDrawnBounds(batch);
        // The tolerance of 1.5 leaves room for small overhang at the edges and is still far below
        // the differences between the rows.
        EXPECT_NEAR(drawn.width, row.drawn.width, 1.5f) << int(row.sizeMode);
        EXPECT_NEAR(drawn.height, row.drawn.height, 1.5f) << int(row.sizeMode);
        EXPECT_EQ(batch.m_commands[0].clipMode != 0, row.clipped) << int(row.sizeMode);
    }

    // Without a baker each cell renders the whole picture clipped to the cell.
    NodeBox border;
    border.borderImage.document = &document;
    for (int i = 0; i < 4; ++i)
    {
        border.borderImage.slices[i] = 2.0f;
        border.borderImage.widths[i] = 4.0f;
    }
    DrawFixture f;
    border.DrawUnder(f.ctx, Rect(0.0f, 0.0f, 20.0f, 20.0f), true);
    vg::VGBatch& batch = f.Batch();
    // This is a lower bound because rendering a picture as vectors may take more than one command
    // per cell.
    ASSERT_GE(batch.m_commands.Size(), 8u) << "eight cells";
    for (vg::VGCommand const& command : batch.m_commands)
    {
        EXPECT_EQ(command.clipMode, 1u);
        // The corners are 4 wide and the cells between them 20 - 4 - 4 = 12. A limit of 16
        // therefore catches a clip that was left at the full 20 of the box.
        EXPECT_LE(command.clipRect.width, 16.0f + 1e-4f);
    }
    for (vg::VGVertex const& v : batch.m_vertices)
        EXPECT_FLOAT_EQ(v.color.r, 1.0f);
}

} // namespace
} // namespace foundation::gui
