// Node trees read back from the GPU: every part of a box, border images,
// dotted borders, clipping to rounded corners and translucent parents.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::vg::renderer::testing
{
namespace
{

using gui::BoxLayer;
using gui::BoxShadow;
using gui::Node;
using gui::NodeBox;

core::RefPtr<Node> Place(Node& parent, Rectangle rect, NodeBox box)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    node->SetPosition({rect.x, rect.y});
    node->SetSize({rect.width, rect.height});
    node->SetBox(std::move(box), false);
    parent.AddChild(node.Get());
    return node;
}

// size x size pixels: a ring of `edge` one pixel wide around `inside`.
image::OwnedImageData Ringed(u32 size, u8 const (&edge)[4], u8 const (&inside)[4])
{
    std::vector<u8> pixels;
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x)
        {
            bool const ring = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            pixels.insert(pixels.end(), ring ? edge : inside, (ring ? edge : inside) + 4);
        }
    return image::OwnedImageData(size, size, image::PixelFormat::RGBA8, {pixels.data(), pixels.size()},
                                 image::ImageColorSpace::Srgb);
}

void DrawTree(VGContext& context, Node& root)
{
    gui::DrawContext ctx(context, 1.0f);
    root.Draw(ctx);
}

TEST_F(VgGpuTest, NodeBoxesPaintEveryPart)
{
    MakeRenderer(true);
    VGContext context;
    Configure(context);
    auto root = core::MakeRef<Node>(core::DefaultAllocator());
    root->SetSize({256.0f, 256.0f});

    // A rounded box with four border colours, both shadows, a gradient and an
    // image layer over its background.
    NodeBox box;
    box.background = Color{1, 1, 1, 1};
    box.radii = {12, 12, 12, 12};
    box.borderWidths = {6, 6, 6, 6};
    box.borderColors = {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1}, Color{1, 1, 0, 1}};
    box.shadows.PushBack(BoxShadow{{4, 6}, 8, 0, Color{0, 0, 0, 0.8f}, false});
    box.shadows.PushBack(BoxShadow{{0, 0}, 6, 2, Color{0, 0, 0, 0.5f}, true});
    u8 const green[4] = {0, 255, 0, 255};
    image::OwnedImageData const stamp = Ringed(8, green, green);
    BoxLayer picture;
    picture.image = true;
    picture.picture = &stamp;
    picture.sizeMode = 4;
    picture.widthAuto = false;
    picture.heightAuto = false;
    picture.width.px = 16;
    picture.height.px = 16;
    picture.x.percent = 50;
    picture.y.percent = 100;
    box.layers.PushBack(picture);
    BoxLayer gradient;
    gradient.angle = 3.14159265f / 2.0f; // left to right
    gradient.stops.PushBack({0.0f, Color{1, 0, 0, 1}});
    gradient.stops.PushBack({1.0f, Color{0, 0, 1, 1}});
    box.layers.PushBack(gradient);
    Place(*root, {16, 16, 100, 80}, box);

    // A nine-slice border image: white corners and edges around a red centre.
    u8 const white[4] = {255, 255, 255, 255};
    u8 const red[4] = {255, 0, 0, 255};
    image::OwnedImageData const skin = Ringed(12, white, red);
    NodeBox skinned;
    skinned.borderImage.image = &skin;
    for (int i = 0; i < 4; ++i)
    {
        skinned.borderImage.slices[i] = 2;
        skinned.borderImage.widths[i] = 8;
    }
    skinned.borderImage.fill = true;
    Place(*root, {140, 16, 96, 80}, skinned);

    // A dotted border.
    NodeBox dotted;
    dotted.borderWidths = {4, 4, 4, 4};
    Color const yellow{1, 1, 0, 1};
    dotted.borderColors = {yellow, yellow, yellow, yellow};
    for (gui::BorderLine& line : dotted.borderLines)
        line = gui::BorderLine::Dotted;
    Place(*root, {16, 140, 100, 60}, dotted);

    // Children clipped to rounded corners.
    NodeBox frame;
    frame.radii = {24, 24, 24, 24};
    frame.background = Color{0, 0, 1, 1};
    auto clip = Place(*root, {140, 140, 96, 96}, frame);
    clip->SetClipChildren(true);
    NodeBox fill;
    fill.background = Color{1, 0, 0, 1};
    Place(*clip, {-20, -20, 140, 140}, fill);

    Frame(context, [&](VGContext& c) { DrawTree(c, *root); }, "gui-node-boxes", {0.5f, 0.5f, 0.5f, 1});

    // Border sides in their colours.
    ExpectNear(At(66, 18), {255, 0, 0, 255}, 40, "top border");
    ExpectNear(At(113, 56), {0, 255, 0, 255}, 40, "right border");
    ExpectNear(At(66, 93), {0, 0, 255, 255}, 40, "bottom border");
    ExpectNear(At(19, 56), {255, 255, 0, 255}, 40, "left border");
    // The gradient runs red to blue; the inset shadow darkens the inside
    // edge; the outer shadow falls below and right of the box.
    Rgba const left = At(30, 50);
    Rgba const right = At(100, 50);
    EXPECT_GT(left.r, left.b) << "gradient start";
    EXPECT_GT(right.b, right.r) << "gradient end";
    Rgba const inner = At(66, 26);
    Rgba const middle = At(66, 50);
    EXPECT_LT(inner.r + inner.g + inner.b, middle.r + middle.g + middle.b + 1) << "inset shadow";
    // The clear grey of 0.5 reads back sRGB-encoded as 188.
    EXPECT_LT(At(100, 100).r, 170) << "outer shadow";
    ExpectNear(At(8, 8), {188, 188, 188, 255}, 2, "clear above the shadow");
    // The image layer sits at the bottom centre, on top of the gradient.
    ExpectNear(At(66, 82), {0, 255, 0, 255}, 40, "image layer");

    // Nine slices: white edges, red centre.
    ExpectNear(At(143, 19), {255, 255, 255, 255}, 30, "skin corner");
    ExpectNear(At(188, 19), {255, 255, 255, 255}, 30, "skin edge");
    ExpectNear(At(188, 56), {255, 0, 0, 255}, 30, "skin centre");

    // Dots along the top side: yellow and the clear grey both appear.
    int dots = 0;
    int gaps = 0;
    for (u32 x = 30; x < 100; ++x)
    {
        Rgba const p = At(x, 142);
        dots += p.r > 200 && p.g > 200 && p.b < 80;
        gaps += p.b > 150;
    }
    EXPECT_GT(dots, 5);
    EXPECT_GT(gaps, 5);

    // The red child fills the clip but not its rounded corners.
    ExpectNear(At(188, 188), {255, 0, 0, 255}, 10, "clipped child inside");
    ExpectNear(At(141, 141), {188, 188, 188, 255}, 4, "outside the rounded corner");
    ExpectNear(At(188, 141), {255, 0, 0, 255}, 30, "top edge inside");
}

TEST_F(VgGpuTest, TranslucentParentIsCompositedAsOneLayer)
{
    MakeRenderer(false);
    VGContext context;
    Configure(context);
    auto root = core::MakeRef<Node>(core::DefaultAllocator());
    root->SetSize({256.0f, 256.0f});
    auto parent = Place(*root, {32, 32, 192, 128}, NodeBox{});
    parent->SetAlpha(0.5f);
    NodeBox red;
    red.background = Color{1, 0, 0, 1};
    Place(*parent, {0, 0, 120, 100}, red);
    Place(*parent, {60, 20, 120, 100}, red);
    // A leaf at the same alpha for comparison: multiplied, no layer.
    auto leaf = Place(*root, {32, 180, 60, 40}, red);
    leaf->SetAlpha(0.5f);

    Frame(context, [&](VGContext& c) { DrawTree(c, *root); }, "gui-translucent-parent");

    Rgba const single = At(50, 50);
    Rgba const overlap = At(120, 80);
    EXPECT_GT(single.r, 60);
    EXPECT_LT(single.r, 240);
    EXPECT_NEAR(overlap.r, single.r, 3) << "overlapping children do not show through each other";
    EXPECT_NEAR(At(60, 200).r, single.r, 3) << "the leaf's multiplied opacity matches";
    EXPECT_EQ(At(10, 10).r, 0);
}

} // namespace
} // namespace foundation::vg::renderer::testing
