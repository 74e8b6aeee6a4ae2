// A tree laid out by flex, grid and dock, drawn through the vector renderer:
// every box shows up in the colour it was given where the layout put it.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::vg::renderer::testing
{
namespace
{

using gui::LayoutLength;
using gui::LayoutStyle;
using gui::Node;

// Builds a node tree of 256 x 256, lays it out once, draws it at scale 1 and reads single pixels
// back, so a box of the wrong size or place turns up as a wrong colour. The helper lets the caller
// edit a child's layout style before it is attached and returns the node, so that containers can
// be filled in turn. Containers have a fully transparent background, which leaves the grey of the
// cleared target visible in gaps and padding. The tree must be complete before layout runs, and
// layout must run before the draw.
template <class Edit>
Node* LaidOutBox(Node& parent, Color colour, Edit&& edit)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    gui::NodeBox box;
    box.background = colour;
    node->SetBox(std::move(box), false);
    LayoutStyle style;
    edit(style);
    node->SetLayoutStyle(style);
    parent.AddChild(node.Get());
    return node.Get();
}

// The third field is the track's weight. Two such tracks split what the gap leaves evenly: (240 -
// 8) / 2 = 116 wide and (80 - 8) / 2 = 36 high.
gui::GridTrack OneFraction()
{
    return {LayoutLength{}, LayoutLength{}, 1.0f};
}

TEST_F(VgGpuTest, LaidOutTreeDrawsWhereLayoutPutIt)
{
    MakeRenderer(false);
    VGContext context;
    Configure(context);
    Color const clear{0, 0, 0, 0};
    auto root = core::MakeRef<Node>(core::DefaultAllocator());
    LayoutStyle rootStyle;
    rootStyle.width = LayoutLength::Points(256.0f);
    rootStyle.height = LayoutLength::Points(256.0f);
    rootStyle.rowGap = 8.0f;
    root->SetLayoutStyle(rootStyle);
    // The padding leaves 240 x 240, from 8 to 248 each way. Downwards that is 64 for the row, a
    // gap of 8, 80 for the grid, another 8, and 80 left for the dock.
    root->SetPadding({8, 8, 8, 8});

    // A row of three growing boxes, 56, 112 and 56 wide in 240 less two gaps.
    Node* row = LaidOutBox(*root, clear, [](LayoutStyle& s)
                           {
                               s.flexDirection = gui::Direction::Row;
                               s.height = LayoutLength::Points(64.0f);
                               s.columnGap = 8.0f;
                           });
    struct Grower
    {
        float grow;
        Color colour;
    };
    // One share is 224 / 4 = 56, so the boxes span x 8 to 64, 72 to 184 and 192 to 248.
    for (Grower const g : {Grower{1.0f, Color{1, 0, 0, 1}}, Grower{2.0f, Color{0, 1, 0, 1}}, Grower{1.0f, Color{0, 0, 1, 1}}})
        LaidOutBox(*row, g.colour, [&g](LayoutStyle& s) { s.flexGrow = g.grow; });
    // A 2 x 2 grid of 116 x 36 cells with gaps of 8.
    Node* grid = LaidOutBox(*root, clear, [](LayoutStyle& s)
                            {
                                s.display = gui::Display::Grid;
                                s.height = LayoutLength::Points(80.0f);
                                s.rowGap = 8.0f;
                                s.columnGap = 8.0f;
                                s.gridTemplateColumns.PushBack(OneFraction());
                                s.gridTemplateColumns.PushBack(OneFraction());
                                s.gridTemplateRows.PushBack(OneFraction());
                                s.gridTemplateRows.PushBack(OneFraction());
                            });
    for (Color const colour : {Color{1, 1, 0, 1}, Color{0, 1, 1, 1}, Color{1, 0, 1, 1}, Color{1, 1, 1, 1}})
        LaidOutBox(*grid, colour, [](LayoutStyle&) {});
    // A dock taking the rest (80 high): left 40 wide, top 20 high, then fill.
    Node* dock = LaidOutBox(*root, clear, [](LayoutStyle& s)
                            {
                                s.display = gui::Display::Dock;
                                s.flexGrow = 1.0f;
                            });
    // Docked first, the left box takes the full height, y 168 to 248; the top box gets the 200
    // that remain beside it.
    LaidOutBox(*dock, Color{0, 0, 0, 1}, [](LayoutStyle& s)
               {
                   s.dock = gui::Dock::Left;
                   s.width = LayoutLength::Points(40.0f);
               });
    LaidOutBox(*dock, Color{1, 1, 1, 1}, [](LayoutStyle& s)
               {
                   s.dock = gui::Dock::Top;
                   s.height = LayoutLength::Points(20.0f);
               });
    LaidOutBox(*dock, Color{1, 0, 0, 1}, [](LayoutStyle&) {});

    // Of the thirteen nodes, four have children: the root, the row, the grid and the dock.
    EXPECT_EQ(root->UpdateLayout(), 4);
    Frame(context, [&](VGContext& c)
          {
              gui::DrawContext ctx(c, 1.0f);
              root->Draw(ctx);
          },
          "gui-laid-out-tree", {0.5f, 0.5f, 0.5f, 1});

    struct Probe
    {
        u32 x, y;
        Rgba colour;
        char const* where;
    };
    // The clear value of 0.5 is linear; encoded as sRGB it is about 0.735, and 0.735 x 255 rounds
    // to 188.
    Rgba const grey{188, 188, 188, 255};
    // The point (128, 120) lies where the column gap, x 124 to 132, crosses the row gap, y 116 to
    // 124.
    Probe const probes[] = {
        {36, 40, {255, 0, 0, 255}, "row: first"},
        {66, 40, grey, "row: the gap after the first"},
        {128, 40, {0, 255, 0, 255}, "row: the doubly growing one"},
        {220, 40, {0, 0, 255, 255}, "row: last"},
        {66, 98, {255, 255, 0, 255}, "grid: row 1 column 1"},
        {190, 98, {0, 255, 255, 255}, "grid: row 1 column 2"},
        {66, 142, {255, 0, 255, 255}, "grid: row 2 column 1"},
        {190, 142, {255, 255, 255, 255}, "grid: row 2 column 2"},
        {128, 120, grey, "grid: the row gap"},
        {28, 208, {0, 0, 0, 255}, "dock: left"},
        {148, 178, {255, 255, 255, 255}, "dock: top"},
        {148, 218, {255, 0, 0, 255}, "dock: fill"},
        {128, 252, grey, "bottom padding"},
    };
    for (Probe const& p : probes)
        ExpectNear(At(p.x, p.y), p.colour, 4, p.where);
}

} // namespace
} // namespace foundation::vg::renderer::testing
