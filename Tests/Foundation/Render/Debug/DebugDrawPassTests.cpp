/*
 * Checks how recorded DebugDraw lists become pixels, first as vertices built on the CPU, then as
 * passes rendered through a render graph. The plain tests compare the font atlas and the output of
 * BuildScreenQuads with positions worked out by hand. The fixture tests declare passes inside the
 * callback given to Frame and read the target back through Pixel once Frame has returned. The
 * lists are locals declared before Frame, so they outlive the callback that hands out their
 * addresses. The last tests follow state the pass keeps from one declaration to the next: vertex
 * buffers by view slot and frame, pipeline sets by format pair, and the retired objects waiting
 * for release.
 */
#include "Foundation/Render/Debug/DebugDrawPass.h"
#include "Foundation/Render/Debug/DebugFont.h"
#include "Foundation/Render/Support/PassFixture.h"

namespace foundation::render::testing
{
namespace
{

using debug::DebugDraw;
using rhi::TextureFormat;

// The view does not own its bytes, so the text must outlive it; string literals do. The length
// comes from strlen, which ends the text at the first zero byte.
core::BasicStringView<char8_t> Text(char const* text)
{
    return {reinterpret_cast<char8_t const*>(text), std::strlen(text)};
}

// The atlas is 16 cells across and 6 down, each 8 x 8 texels of one byte: 128 x 48 = 6144 bytes.
// Glyph g sits in column g % 16 and row g / 16.
TEST(DebugFont, TheAtlasHoldsEveryGlyphBitAndASolidLastCell)
{
    static u8 atlas[kFontAtlasWidth * kFontAtlasHeight];
    GenerateFontAtlas(atlas);
    EXPECT_EQ(sizeof(atlas), 6144u);
    EXPECT_EQ(kFontAtlasWidth, 128u);
    EXPECT_EQ(kFontAtlasHeight, 48u);
    for (u32 row = 0; row < 8; ++row)
        for (u32 k = 0; k < 8; ++k)
        {
            // Cell 95 is column 15, row 5, so its texels start at x 120, y 40. Lines and
            // rectangles take their texture coordinates from this cell, which lets them share the
            // text's vertex format.
            EXPECT_EQ(atlas[(40 + row) * 128 + 120 + k], 255) << "cell 95 is solid";
            EXPECT_EQ(atlas[row * 128 + k], 0) << "character 32 is blank";
        }
    u32 set = 0;
    for (u32 glyph = 0; glyph < kFontGlyphCount; ++glyph)
        for (u32 row = 0; row < 8; ++row)
            for (u32 k = 0; k < 8; ++k)
            {
                // Bit 7 of a row byte is the leftmost texel, so k = 0 shifts by 7 and k = 7 by 0.
                bool const bit = (kFontData[glyph * 8 + row] >> (7 - k)) & 1;
                set += bit ? 1 : 0;
                // An ASSERT, so that a wrong layout ends the test at its first texel instead of
                // reporting thousands.
                ASSERT_EQ(atlas[(8 * (glyph / 16) + row) * 128 + 8 * (glyph % 16) + k], bit ? 255 : 0) << glyph;
            }
    // The loop above compares the atlas with the table it was made from, and a table of zeros
    // would pass it. The count of set bits rules that out.
    EXPECT_GT(set, 1000u) << "a real face, not an empty table";
    // Glyphs leave their cell's last row and column free: the spacing.
    for (u32 glyph = 0; glyph < kFontGlyphCount; ++glyph)
    {
        // Byte 7 of a glyph is its bottom row, and bit 0 of a byte its rightmost column.
        EXPECT_EQ(kFontData[glyph * 8 + 7], 0) << glyph;
        for (u32 row = 0; row < 8; ++row)
            EXPECT_EQ(kFontData[glyph * 8 + row] & 1, 0) << glyph;
    }
    // 65 - 32 = 33 = 2 x 16 + 1, which gives texels 8 to 16 across and 16 to 24 down.
    GlyphRect const a = GlyphCell('A');
    // 'A' is glyph 33: column 1, row 2.
    EXPECT_FLOAT_EQ(a.u0, 8.0f / 128.0f);
    EXPECT_FLOAT_EQ(a.u1, 16.0f / 128.0f);
    EXPECT_FLOAT_EQ(a.v0, 16.0f / 48.0f);
    EXPECT_FLOAT_EQ(a.v1, 24.0f / 48.0f);
}

// Returns the triangle list for a list's screen commands and world texts, six vertices to a quad.
// For text and rectangles vertex 0 of a quad is the top left corner and vertex 2 the bottom right
// one, which is what the indices in the tests below rely on.
std::vector<DebugTextVertex> Quads(DebugDraw const& draw, u32 width = 1280, u32 height = 720,
                                   Float4x4 const& viewProjection = Float4x4::Identity())
{
    core::Array<DebugTextVertex> out;
    BuildScreenQuads(draw, viewProjection, width, height, out);
    return std::vector<DebugTextVertex>(out.begin(), out.end());
}

TEST(DebugScreenQuads, TextIsLaidOutLeftOrRightAlignedWithGapsForUnprintableBytes)
{
    core::Color const white{1, 1, 1, 1};
    DebugDraw right;
    right.DrawScreenTextRight(10.0f, 5.0f, Text("HELLO"), white, 2.0f);
    std::vector<DebugTextVertex> quads = Quads(right);
    ASSERT_EQ(quads.size(), 30u);
    EXPECT_FLOAT_EQ(quads[0].position.x, 1190.0f) << "1280 - 10 - 5 x 16";
    EXPECT_FLOAT_EQ(quads[0].position.y, 5.0f);
    // Vertex 29 is the sixth vertex of the fifth glyph and lies on that glyph's left edge, four
    // advances of 16 pixels after the start.
    EXPECT_FLOAT_EQ(quads[29].position.x, 1190.0f + 64.0f);
    // At scale 2 a glyph is 16 x 16 pixels, so the corner opposite (1190, 5) is (1206, 21).
    EXPECT_FLOAT_EQ(quads[2].position.x, 1206.0f);
    EXPECT_FLOAT_EQ(quads[2].position.y, 21.0f);

    DebugDraw negative;
    // A negative x stands for a right margin of -x - 1, so -1 means a margin of 0. Two glyphs of 8
    // pixels then run from 1264 to 1280, and vertex 8 is the right edge of the second.
    negative.DrawScreenText(-1.0f, 0.0f, Text("AB"), white);
    quads = Quads(negative);
    ASSERT_EQ(quads.size(), 12u);
    EXPECT_FLOAT_EQ(quads[8].position.x, 1280.0f) << "x = -1 ends the text at the right edge";

    DebugDraw gaps;
    // The literal is split after \xC8 because B is a hexadecimal digit and would otherwise be read
    // as part of the escape. The pen moves 8 pixels for each byte: A at 100, byte 10 at 108, byte
    // 200 at 116, B at 124. A line feed does not start a new line.
    gaps.DrawScreenText(100.0f, 0.0f, Text("A\n\xC8" "B"), white);
    quads = Quads(gaps);
    ASSERT_EQ(quads.size(), 12u) << "bytes 10 and 200 draw nothing";
    EXPECT_FLOAT_EQ(quads[6].position.x, 124.0f) << "but move the pen";
    GlyphRect const b = GlyphCell('B');
    EXPECT_FLOAT_EQ(quads[6].uv.x, b.u0);
    EXPECT_FLOAT_EQ(quads[6].uv.y, b.v0);
}

TEST(DebugScreenQuads, LinesRectanglesAndWorldText)
{
    core::Color const red{1, 0, 0, 1};
    DebugDraw draw;
    draw.DrawScreenLine(10.0f, 10.0f, 10.0f, 10.0f, red, 3.0f);
    draw.DrawScreenRect(5.0f, 6.0f, 20.0f, 10.0f, red);
    draw.DrawText3D(Float3{0, 0, 0}, Text("X"), red);
    // Six characters at the same point as the X, which add 36 vertices as long as the point is in
    // front of the camera.
    draw.DrawText3D(Float3{0, 0, 0}, Text("behind"), red);
    Float4x4 behind = Float4x4::Identity();
    std::vector<DebugTextVertex> const quads = Quads(draw, 1280, 720);
    // Screen commands come first in the order they were recorded, then world text: the line has
    // vertices 0 to 5, the rectangle 6 to 11, the X 12 to 17.
    ASSERT_EQ(quads.size(), 6u + 6u + 6u + 36u);
    // A line of identical end points: a zero-length, 3 pixel wide quad on the solid texel.
    EXPECT_FLOAT_EQ(quads[0].position.x, 10.0f);
    // Half the width lies on either side of the line: 10 + 1.5 and 10 - 1.5.
    EXPECT_FLOAT_EQ(quads[0].position.y, 11.5f);
    EXPECT_FLOAT_EQ(quads[2].position.y, 8.5f);
    // 124 / 128, the middle of the solid cell that spans texels 120 to 128. Its neighbours cannot
    // bleed in there.
    EXPECT_FLOAT_EQ(quads[0].uv.x, 0.96875f);
    EXPECT_EQ(quads[0].color, 0xFF0000FFu);
    // The rectangle's far corner and the solid cell's corner.
    EXPECT_FLOAT_EQ(quads[8].position.x, 25.0f);
    EXPECT_FLOAT_EQ(quads[8].position.y, 16.0f);
    EXPECT_FLOAT_EQ(quads[8].uv.x, 1.0f);
    // World text at the origin of an identity projection: the viewport's centre.
    EXPECT_FLOAT_EQ(quads[12].position.x, 640.0f);
    EXPECT_FLOAT_EQ(quads[12].position.y, 360.0f);

    // Every point now gets w = -1. Both world texts drop out, while the screen line and rectangle
    // do not depend on the matrix and keep their 12 vertices.
    behind(3, 3) = -1.0f;
    EXPECT_TRUE(Quads(draw, 1280, 720, behind).size() == 12u) << "w <= 0 is behind the camera";
    DebugDraw beside;
    beside.DrawText3D(Float3{3, 0, 0}, Text("X"), red);
    std::vector<DebugTextVertex> const off = Quads(beside, 1280, 720);
    ASSERT_EQ(off.size(), 6u) << "in front of the camera but off screen: laid out all the same";
    // Clip x 3 maps to (3 + 1) / 2 x 1280 = 2560. Clipping is left to the rasteriser.
    EXPECT_FLOAT_EQ(off[0].position.x, 2560.0f);
}

// Owns the pass under test and wraps its declarations for a viewport covering the whole target.
// The positions given to Geometry are already clip-space coordinates, since it passes an identity
// view-projection.
class DebugDrawPassTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        // The pass is built from *device, so without a device the member stays null.
        if (device == nullptr)
            return;
        // Two frames in flight, so frame indices 0 and 2 share a buffer slot, which the vertex
        // buffer test depends on.
        pass = std::make_unique<DebugDrawPass>(*device, *shaders, 2);
        ASSERT_EQ(pass->Initialize(), 0);
    }

    void ReleasePasses() override { pass.reset(); }

    // A depth buffer cleared to `clearDepth` (reversed: 0 is far).
    RGHandle Depth(f32 clearDepth, TextureFormat format = TextureFormat::Depth32Float)
    {
        RGHandle const depth = graph->CreateTransient(u8"depth", {format, rendergraph::SizeMode::Full});
        // The pass draws nothing; its clear is the whole point. NeverCull keeps it in the graph,
        // and the Store makes the cleared value available to the depth test of the debug pass that
        // follows.
        rendergraph::PassBuilder(*graph->AddPass(u8"depth", rendergraph::RGPassType::Render))
            .SetDepthTarget(depth, rhi::LoadOp::Clear, rhi::StoreOp::Store, clearDepth)
            .NeverCull()
            .SetExecute([](rhi::RenderPassEncoder&) {});
        return depth;
    }

    // The three lists are optional and null stands for none. The tests vary which position they
    // use, so that no single one is favoured.
    void Geometry(RGHandle color, RGHandle depth, DebugDraw const* a, DebugDraw const* b, DebugDraw const* c,
                  u32 frame = 0, u32 viewSlot = 0, TextureFormat colorFormat = TextureFormat::RGBA8Unorm,
                  TextureFormat depthFormat = TextureFormat::Depth32Float)
    {
        pass->DeclareGeometry(*graph, color, depth, Float4x4::Identity(), a, b, c, colorFormat, depthFormat, 0, 0,
                              kWidth, kHeight, frame, viewSlot);
    }

    // Counts what has been declared in the graph so far. It is called inside the Frame callback,
    // right after the declarations it checks, because a skipped pass shows up as a missing
    // declaration.
    u32 Count(char const* name) const
    {
        u32 count = 0;
        for (rendergraph::RenderGraphPass const* declared : graph->Passes())
            count += declared->name == Text(name) ? 1 : 0;
        return count;
    }

    std::unique_ptr<DebugDrawPass> pass;
};

// Clip-space coordinates of a pixel centre.
f32 ClipX(u32 x)
{
    // The half moves from the pixel's edge to its centre. In a target 320 pixels wide, column 200
    // gives 401 / 320 - 1 = 0.253125.
    return 2.0f * (f32(x) + 0.5f) / kWidth - 1.0f;
}
// Row 0 is at the top, where clip y is 1, hence the flipped sign compared with ClipX.
f32 ClipY(u32 y)
{
    return 1.0f - 2.0f * (f32(y) + 0.5f) / kHeight;
}

TEST_F(DebugDrawPassTest, LinesLandOnTheirPixelsAndHiddenOnesOnlyAsOverlay)
{
    DebugDraw draw;
    // Both ends lie on pixel centres of the same row, so the line covers exactly that row and the
    // rows beside it must stay black. Depth 0.5 is nearer than the 0.3 in the buffer, as greater
    // is nearer here.
    draw.DrawLine(Float3{ClipX(20), ClipY(45), 0.5f}, Float3{ClipX(300), ClipY(45), 0.5f}, core::Color{1, 0, 0, 1});
    draw.DrawLine(Float3{ClipX(100), ClipY(60), 0.5f}, Float3{ClipX(100), ClipY(170), 0.5f}, core::Color{0, 1, 0, 1});
    DebugDraw hidden;
    hidden.DrawLine(Float3{ClipX(20), ClipY(150), 0.2f}, Float3{ClipX(300), ClipY(150), 0.2f},
                    core::Color{0, 0, 1, 1});
    // The same depth 0.2 as the hidden line above, so the two differ in their list and not in
    // their distance.
    hidden.DrawLineOverlay(Float3{ClipX(20), ClipY(160), 0.2f}, Float3{ClipX(300), ClipY(160), 0.2f},
                           core::Color{1, 1, 0, 1});
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      Clear(back, {0, 0, 0, 1});
                      // Depth 0.3 hides everything nearer the far plane than it.
                      Geometry(back, Depth(0.3f), &draw, nullptr, &hidden);
                      // Depth-tested and overlay lines of both lists go into a single pass.
                      EXPECT_EQ(Count("debug.geom"), 1u);
                  }),
              0);
    // Columns well inside the ends at 20 and 300, so the result does not hang on how the
    // rasteriser treats a line's last pixel.
    for (u32 x : {30u, 99u, 160u, 290u})
    {
        EXPECT_EQ(Pixel(x, 45)[0], 255) << x;
        EXPECT_EQ(Pixel(x, 44)[0], 0) << x;
        EXPECT_EQ(Pixel(x, 46)[0], 0) << x;
    }
    // These rows avoid 160, where the yellow overlay line crosses and would put green into columns
    // 99 and 101 too.
    for (u32 y : {70u, 120u, 165u})
    {
        EXPECT_EQ(Pixel(100, y)[1], 255) << y;
        EXPECT_EQ(Pixel(99, y)[1], 0) << y;
        EXPECT_EQ(Pixel(101, y)[1], 0) << y;
    }
    EXPECT_EQ(Pixel(50, 150)[2], 0) << "a depth-tested line behind the depth buffer is hidden";
    EXPECT_EQ(Pixel(50, 160)[0], 255) << "an overlay line is drawn over it";
    EXPECT_EQ(Pixel(50, 160)[1], 255);
}

TEST_F(DebugDrawPassTest, AnEightByEightGlyphMatchesTheFontBitsExactly)
{
    DebugDraw draw;
    // At scale 1 and whole pixel coordinates one font bit covers exactly one pixel, so the glyph
    // can be compared without tolerance.
    draw.DrawScreenText(40.0f, 20.0f, Text("G"), core::Color{1, 1, 1, 1});
    draw.DrawScreenRect(200.0f, 100.0f, 4.0f, 3.0f, core::Color{0, 1, 0, 1});
    Frame(
        [&](RGHandle back)
        {
            Clear(back, {0, 0, 0, 1});
            pass->DeclareScreen(*graph, back, Float4x4::Identity(), nullptr, &draw, nullptr,
                                TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight, 0, 0);
        });
    u32 const glyph = 'G' - 32;
    for (u32 row = 0; row < 8; ++row)
        for (u32 k = 0; k < 8; ++k)
        {
            bool const bit = (kFontData[glyph * 8 + row] >> (7 - k)) & 1;
            EXPECT_EQ(Pixel(40 + k, 20 + row)[0], bit ? 255 : 0) << k << ", " << row;
        }
    EXPECT_EQ(Pixel(39, 20)[0], 0);
    // The rectangle of 4 x 3 pixels covers columns 200 to 203 and rows 100 to 102. Its right and
    // bottom edges are exclusive, so column 204 and row 103 stay black.
    EXPECT_EQ(Pixel(200, 100)[1], 255);
    EXPECT_EQ(Pixel(203, 102)[1], 255);
    EXPECT_EQ(Pixel(204, 102)[1], 0);
    EXPECT_EQ(Pixel(203, 103)[1], 0);
}

// Both passes drawn into a viewport of 160 x 100 pixels at (64, 40) of the
// target: a box filling clip x and y from -0.5 to 0.5, glyphs at scale 2 (a
// font bit per 2 x 2 pixels), a screen rectangle and world text anchored
// through the view-projection, each predicted in viewport pixels and found
// shifted by the viewport's corner, with nothing drawn anywhere else.
TEST_F(DebugDrawPassTest, ShapesAndTextLandOnTheirPixelsInsideAnOffsetViewport)
{
    // A corner away from (0, 0) and a size unlike the target's expose a shift that is missing or
    // applied twice, and a scale taken from the target instead of the viewport.
    i32 const vx = 64, vy = 40;
    u32 const vw = 160, vh = 100;
    core::Color const green{0, 1, 0, 1}, red{1, 0, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    DebugDraw draw;
    // Its front face at z 0.8 passes the depth test against 0.3, its back one at 0.2 fails.
    draw.DrawFilledBox(Float3{-0.5f, -0.5f, 0.2f}, Float3{0.5f, 0.5f, 0.8f}, green);
    draw.DrawScreenText(6.0f, 4.0f, Text("G"), white, 2.0f);
    draw.DrawScreenRect(130.0f, 80.0f, 7.0f, 5.0f, blue);
    // (0.5, -0.6) in clip space: viewport pixel (120, 80).
    draw.DrawText3D(Float3{0.5f, -0.6f, 0.5f}, Text("T"), red);
    Frame(
        [&](RGHandle back)
        {
            Clear(back, {0, 0, 0, 1});
            pass->DeclareGeometry(*graph, back, Depth(0.3f), Float4x4::Identity(), &draw, nullptr, nullptr,
                                  TextureFormat::RGBA8Unorm, TextureFormat::Depth32Float, vx, vy, vw, vh, 0, 0);
            pass->DeclareScreen(*graph, back, Float4x4::Identity(), &draw, nullptr, nullptr, TextureFormat::RGBA8Unorm,
                                vx, vy, vw, vh, 0, 0);
        });
    auto fontBit = [](char c, u32 column, u32 row) { return (kFontData[u32(c - 32) * 8 + row] >> (7 - column)) & 1; };
    u32 drawn = 0;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            // The pixel in viewport coordinates; outside the viewport nothing is drawn.
            i32 const px = i32(x) - vx, py = i32(y) - vy;
            // The box runs from (-0.5 + 1) / 2 x 160 = 40 to 120 across and from 25 to 75 down.
            // The four regions do not overlap, so the order of the tests below does not matter.
            std::array<int, 3> want{0, 0, 0};
            if (px >= 40 && px < 120 && py >= 25 && py < 75)
                want = {0, 255, 0};
            // Halving maps two pixels to one font bit: px 6 and 7 both read column 0. The range
            // checks must come first, because a negative offset cast to u32 would index far
            // outside the font table.
            if (px >= 6 && px < 22 && py >= 4 && py < 20 && fontBit('G', u32(px - 6) / 2, u32(py - 4) / 2))
                want = {255, 255, 255};
            if (px >= 130 && px < 137 && py >= 80 && py < 85)
                want = {0, 0, 255};
            if (px >= 120 && px < 128 && py >= 80 && py < 88 && fontBit('T', u32(px - 120), u32(py - 80)))
                want = {255, 0, 0};
            drawn += want != std::array<int, 3>{0, 0, 0} ? 1 : 0;
            u8 const* pixel = Pixel(x, y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(pixel[channel], want[channel]) << "pixel " << x << ", " << y << " channel " << channel;
            // One wrong pixel is enough; a misplaced shape would otherwise report thousands.
            if (HasFailure())
                return;
        }
    // The box alone is 80 x 50 = 4000 pixels, so more than that means the text or the rectangle
    // was expected as well.
    EXPECT_GT(drawn, 4000u);
}

TEST_F(DebugDrawPassTest, VertexBuffersStartAt4096BytesAndDoubleOnlyWhenNeeded)
{
    // Zero frames in flight is raised to one, since a frame index is taken modulo this count.
    EXPECT_EQ(DebugDrawPass(*device, *shaders, 0).FramesInFlight(), 1u);
    DebugDraw many;
    // 150 lines are 300 vertices of 16 bytes, 4800 in all. That is past 4096, so the capacity
    // doubles once to 8192.
    for (u32 i = 0; i < 150; ++i)
        many.DrawLine(Float3{-0.5f, 0, 0.5f}, Float3{0.5f, 0, 0.5f}, core::Color{1, 1, 1, 1});
    ASSERT_EQ(many.LineVertices().Size(), 300u);
    Frame([&](RGHandle back) { Geometry(back, Depth(0.0f), &many, nullptr, nullptr, 0, 2); });
    DebugDrawPass::VertexBuffer const* slot = pass->GeometryBuffer(2, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->capacity, 8192u) << "4800 bytes";
    // Remembered to tell reuse from reallocation: the second frame needs just 32 bytes and must
    // neither shrink nor replace the buffer.
    rhi::Buffer const* first = slot->buffer;
    DebugDraw few;
    few.DrawLine(Float3{-0.5f, 0, 0.5f}, Float3{0.5f, 0, 0.5f}, core::Color{1, 1, 1, 1});
    Frame([&](RGHandle back) { Geometry(back, Depth(0.0f), &few, nullptr, nullptr, 2, 2); });
    EXPECT_EQ(pass->GeometryBuffer(2, 0)->buffer, first) << "frame 2 reuses frame 0's slot";
    // Frame slot 1 of this view has not been used, and buffers are created on first need.
    EXPECT_EQ(pass->GeometryBuffer(2, 1)->buffer, nullptr);

    // Past eight view slots a pass gets a buffer of its own instead of sharing slot 0's.
    Frame([&](RGHandle back) { Geometry(back, Depth(0.0f), &few, nullptr, nullptr, 0, 8); });
    ASSERT_NE(pass->GeometryBuffer(8, 0), nullptr);
    EXPECT_NE(pass->GeometryBuffer(8, 0)->buffer, pass->GeometryBuffer(0, 0)->buffer);
    EXPECT_NE(pass->GeometryBuffer(8, 0)->buffer, nullptr);
}

TEST_F(DebugDrawPassTest, EmptyListsDeclareNothingAndAGridPlaneAloneDeclaresTheGeometryPass)
{
    DebugDraw empty;
    DebugDraw grid;
    debug::GridPlaneDesc plane;
    // Twelve floats fill the first 48 of the record's 64 bytes: centre and half extent, colour,
    // then cell size and line width.
    f32 const fields[12] = {0, 0, 0, 0.8f, 1, 1, 1, 1, 0.1f, 1, 0, 0};
    std::memcpy(plane.bytes, fields, sizeof(fields));
    grid.DrawGridPlane(plane);
    Frame(
        [&](RGHandle back)
        {
            RGHandle const depth = Depth(0.0f);
            // Missing lists and lists with nothing in them must both leave the graph untouched.
            Geometry(back, depth, nullptr, nullptr, nullptr);
            Geometry(back, depth, &empty, &empty, &empty);
            pass->DeclareScreen(*graph, back, Float4x4::Identity(), &empty, nullptr, nullptr,
                                TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight, 0, 0);
            EXPECT_EQ(Count("debug.geom"), 0u);
            EXPECT_EQ(Count("debug.screen"), 0u);
            Geometry(back, depth, nullptr, &grid, nullptr);
            EXPECT_EQ(Count("debug.geom"), 1u);
        });
    EXPECT_EQ(pass->GeometryBuffer(0, 0)->buffer, nullptr) << "a grid alone binds no vertex buffer";
    // Pipeline set 0 was created for this declaration and holds the grid's pipeline.
    EXPECT_NE(pass->Set(0).grid, nullptr);
}

TEST_F(DebugDrawPassTest, TheGridPlaneDrawsLinesAtItsCellBorders)
{
    DebugDraw grid;
    debug::GridPlaneDesc plane;
    // Centre, half extent; colour; cells as wide as column 200's centre is from the
    // middle (world x 0.253125), lines 1 pixel wide.
    f32 const fields[12] = {0, 0, 0, 0.9f, 1, 1, 1, 1, 0.253125f, 1, 0, 0};
    std::memcpy(plane.bytes, fields, sizeof(fields));
    grid.DrawGridPlane(plane);
    // Looking down: world x to clip x, world z to clip y, depth 0.5.
    Float4x4 down;
    // Indices are input row, then output column: (2, 1) sends world z to clip y, and row 3 holds
    // the constant terms.
    down(0, 0) = 1.0f;
    down(2, 1) = 1.0f;
    down(3, 2) = 0.5f;
    down(3, 3) = 1.0f;
    Frame(
        [&](RGHandle back)
        {
            Clear(back, {0, 0, 0, 1});
            pass->DeclareGeometry(*graph, back, Depth(0.0f), down, nullptr, &grid, nullptr, TextureFormat::RGBA8Unorm,
                                  TextureFormat::Depth32Float, 0, 0, kWidth, kHeight, 0, 0);
        });
    // The border runs through column 200; the cell's middle is column 180. At row
    // 100 (z = -0.117) the fade towards the plane's edge keeps about 0.69.
    EXPECT_NEAR(Pixel(200, 100)[0], 176, 6) << "a cell border";
    // Column 180 has its centre at 361 / 320 - 1 = 0.128, about half a cell of 0.253 away from the
    // border lines on either side.
    EXPECT_EQ(Pixel(180, 100)[0], 0) << "inside a cell";
    // Column 5 lies at -0.966, beyond the half extent of 0.9.
    EXPECT_EQ(Pixel(5, 100)[0], 0) << "outside the plane";
}

TEST_F(DebugDrawPassTest, AFifthFormatPairReplacesTheFirstPipelineSet)
{
    DebugDraw draw;
    draw.DrawLine(Float3{-0.5f, 0, 0.5f}, Float3{0.5f, 0, 0.5f}, core::Color{1, 1, 1, 1});
    struct Pair
    {
        TextureFormat color;
        TextureFormat depth;
    };
    // The third pair shares its colour format with the first and the fourth its depth format, so a
    // lookup by one format alone would return the wrong set.
    Pair const pairs[] = {{TextureFormat::RGBA8Unorm, TextureFormat::Depth32Float},
                          {TextureFormat::RGBA16Float, TextureFormat::Depth32Float},
                          {TextureFormat::RGBA8Unorm, TextureFormat::Depth16Unorm},
                          {TextureFormat::BGRA8Unorm, TextureFormat::Depth32Float},
                          {TextureFormat::RGBA32Float, TextureFormat::Depth32Float}};
    // The graph merely imports these textures, so the vector has to own them until the last frame
    // is done.
    std::vector<OwnedTexture> outs;
    for (Pair const& pair : pairs)
        outs.push_back(MakeTexture(pair.color, kWidth, kHeight, rhi::TextureUsage::RenderTarget));
    // With one frame in flight the frame index is always 0; the replaced set
    // must be released all the same.
    for (u32 framesInFlight : {1u, 2u})
    {
        SCOPED_TRACE(framesInFlight);
        // A new pass starts with no sets, so both rounds count from the same state.
        pass = std::make_unique<DebugDrawPass>(*device, *shaders, framesInFlight);
        ASSERT_EQ(pass->Initialize(), 0);
        u32 frame = 0;
        auto drawWith = [&](u32 index)
        {
            u32 const frameIndex = frame++ % framesInFlight;
            Frame(
                [&](RGHandle)
                {
                    RGHandle const color = graph->ImportTarget(u8"out", outs[index].texture, outs[index].view);
                    Geometry(color, Depth(0.0f, pairs[index].depth), &draw, nullptr, nullptr, frameIndex, 0,
                             pairs[index].color, pairs[index].depth);
                    EXPECT_EQ(Count("debug.geom"), 1u);
                },
                frameIndex);
        };
        // The first four pairs fill sets 0 to 3, and the fifth takes the place of set 0.
        for (u32 i = 0; i < 5; ++i)
            drawWith(i);
        EXPECT_EQ(pass->Set(0).colorFormat, TextureFormat::RGBA32Float);
        EXPECT_EQ(pass->Set(1).colorFormat, TextureFormat::RGBA16Float);
        EXPECT_EQ(pass->Set(2).depthFormat, TextureFormat::Depth16Unorm);
        usize const retired = pass->RetiredCount();
        EXPECT_GE(retired, 4u) << "the replaced set's pipelines wait";
        // Pair 4 already has its set, so these frames retire nothing new and just let time pass.
        // With two frames in flight the set is replaced in frame 5, still waits after frames 6 and
        // 7, and is gone after frame 8.
        for (u32 i = 0; i < framesInFlight; ++i)
            drawWith(4);
        EXPECT_EQ(pass->RetiredCount(), retired);
        drawWith(4);
        EXPECT_EQ(pass->RetiredCount(), 0u) << "frames in flight + 1 frames later";
    }
}

// Within one frame: a fifth format pair replaces the set an earlier view's
// pass still has to draw with, a second colour format replaces the screen
// pipeline likewise, and view slot 8 uploads beside slot 0 instead of over
// it. Every earlier pass still draws what it was given.
TEST_F(DebugDrawPassTest, ReplacedPipelinesAndViewSlotsPastEightHoldWithinOneFrame)
{
    DebugDraw first;
    first.DrawLine(Float3{ClipX(20), ClipY(45), 0.5f}, Float3{ClipX(300), ClipY(45), 0.5f}, core::Color{1, 0, 0, 1});
    first.DrawScreenText(40.0f, 120.0f, Text("G"), core::Color{1, 1, 1, 1});
    DebugDraw ninth;
    ninth.DrawLine(Float3{ClipX(20), ClipY(100), 0.5f}, Float3{ClipX(300), ClipY(100), 0.5f},
                   core::Color{0, 1, 0, 1});
    struct Pair
    {
        TextureFormat color;
        TextureFormat depth;
    };
    // Together with the RGBA8Unorm and Depth32Float pair used for the back target these make five,
    // one more than the pass keeps.
    Pair const others[] = {{TextureFormat::RGBA16Float, TextureFormat::Depth32Float},
                           {TextureFormat::RGBA8Unorm, TextureFormat::Depth16Unorm},
                           {TextureFormat::BGRA8Unorm, TextureFormat::Depth32Float},
                           {TextureFormat::RGBA32Float, TextureFormat::Depth32Float}};
    std::vector<OwnedTexture> outs;
    for (Pair const& pair : others)
        outs.push_back(MakeTexture(pair.color, kWidth, kHeight, rhi::TextureUsage::RenderTarget));
    ASSERT_EQ(Frame(
                  [&](RGHandle back)
                  {
                      Clear(back, {0, 0, 0, 1});
                      Geometry(back, Depth(0.0f), &first, nullptr, nullptr, 0, 0);
                      pass->DeclareScreen(*graph, back, Float4x4::Identity(), &first, nullptr, nullptr,
                                          TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight, 0, 0);
                      for (u32 i = 0; i < 4; ++i)
                      {
                          RGHandle const color = graph->ImportTarget(u8"out", outs[i].texture, outs[i].view);
                          // View slots 1 to 4, so no upload here shares a buffer with slot 0.
                          Geometry(color, Depth(0.0f, others[i].depth), &first, nullptr, nullptr, 0, i + 1,
                                   others[i].color, others[i].depth);
                          if (i == 0)
                              pass->DeclareScreen(*graph, color, Float4x4::Identity(), &first, nullptr, nullptr,
                                                  others[i].color, 0, 0, kWidth, kHeight, 0, 1);
                      }
                      // This is the first pair again, whose set the loop has just replaced, so the
                      // pass needs a new one for it within the same frame.
                      Geometry(back, Depth(0.0f), &ninth, nullptr, nullptr, 0, 8);
                      EXPECT_EQ(Count("debug.geom"), 6u);
                      EXPECT_EQ(Count("debug.screen"), 2u);
                  }),
              0);
    // Had slot 8 written into slot 0's buffer, the first pass would have drawn the second line
    // too, and row 45 would be black.
    for (u32 x : {30u, 160u, 290u})
    {
        EXPECT_EQ(Pixel(x, 45)[0], 255) << "view slot 0's line, x " << x;
        EXPECT_EQ(Pixel(x, 100)[1], 255) << "view slot 8's line, x " << x;
        EXPECT_EQ(Pixel(x, 100)[0], 0) << x;
    }
    u32 const glyph = 'G' - 32;
    for (u32 row = 0; row < 8; ++row)
        for (u32 k = 0; k < 8; ++k)
        {
            bool const bit = (kFontData[glyph * 8 + row] >> (7 - k)) & 1;
            // Blue comes from the white text alone, as the lines are red and green.
            EXPECT_EQ(Pixel(40 + k, 120 + row)[2], bit ? 255 : 0) << k << ", " << row;
        }
}

} // namespace
} // namespace foundation::render::testing
