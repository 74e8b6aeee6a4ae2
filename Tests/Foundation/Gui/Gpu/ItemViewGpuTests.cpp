// Item views drawn through the root's frame and the vector renderer into a
// 320 x 280 target: a list view of 10,000 strings scrolled to item 5000 with
// one row selected and a drop bar, beside a list box with its background and selected row;
// a sorted table with its header and cells beside a tree with its arrows.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "GuiGpuScene.h"

namespace foundation::vg::renderer::testing
{
namespace
{

class ItemViewGpuTest : public VgGpuTest
{
public:
    ItemViewGpuTest() : VgGpuTest(320, 280) {}
};

void PlaceItemViewGpuBox(gui::Node& node, float left, float width, float height)
{
    gui::LayoutStyle style = node.GetLayoutStyle();
    style.position = gui::Position::Absolute;
    style.left = gui::LayoutLength::Points(left);
    style.top = gui::LayoutLength::Points(10.0f);
    style.width = gui::LayoutLength::Points(width);
    style.height = gui::LayoutLength::Points(height);
    node.SetLayoutStyle(style);
}

// The shared scene over a grey ground; views placed 10 points down.
struct ItemViewGpuScene : GuiGpuScene
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    bool Load() { return GuiGpuScene::Load(320.0f, 280.0f, ground); }
    void Add(gui::UINode& view, float left, float width, float height)
    {
        PlaceItemViewGpuBox(view, left, width, height);
        gui::UINode::TextStyle text = view.GetTextStyle();
        text.Font = font;
        view.ChangeTextStyle(text);
        root->AddChild(&view);
    }
};

// Pixels brighter than the grounds within a root-space rectangle.
int ItemViewGpuLit(VgGpuTest const& test, gui::Rect const& area)
{
    int lit = 0;
    for (u32 y = static_cast<u32>(area.y); y < static_cast<u32>(area.y + area.height); ++y)
        for (u32 x = static_cast<u32>(area.x); x < static_cast<u32>(area.x + area.width); ++x)
            lit += test.At(x, y).r > 150 ? 1 : 0;
    return lit;
}

TEST_F(ItemViewGpuTest, AScrolledListViewAndAListBoxShowTheirSelectedRows)
{
    ItemViewGpuScene scene;
    if (!scene.Load())
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);
    core::RefPtr<gui::SceneRoot> const& root = scene.root;
    Color const ground = scene.ground;

    core::Array<core::String> strings;
    for (int i = 0; i < 10'000; ++i)
        strings.PushBack(core::Format(u8"item {}", i));
    gui::StringListModel model(std::move(strings));
    auto view = core::MakeRef<gui::ListView>(core::DefaultAllocator());
    scene.Add(*view, 10.0f, 160.0f, 240.0f);
    view->SetModel(&model);

    auto box = core::MakeRef<gui::ListBox>(core::DefaultAllocator());
    scene.Add(*box, 190.0f, 120.0f, 120.0f);
    box->SetItemsText(core::String(u8"alpha|beta|gamma"));
    root->UpdateLayout();

    view->ScrollToItem(5000, gui::ScrollAlign::Start);
    root->UpdateLayout();
    view->SetSelectedItem(5001);
    view->SetDropIndicator(true, 5003, gui::DropPlace::Before);
    box->SetSelectedIndex(1);
    root->UpdateLayout();
    ASSERT_NE(view->RowForItem(5001), nullptr);
    ASSERT_EQ(view->RowForItem(10), nullptr);

    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-item-views");

    // The selected row of the list view, right of its text.
    gui::Rect const selected = root->InRootSpace(*view->RowForItem(5001));
    ASSERT_GT(selected.width, 100.0f);
    EXPECT_NEAR(selected.y, 10.0f + 24.0f, 0.5f) << "item 5000 at the top, 5001 below it";
    ExpectNear(At(static_cast<u32>(selected.x + selected.width - 8.0f), static_cast<u32>(selected.y + 4.0f)),
               GuiGpuColour(Color{0.18f, 0.37f, 0.62f, 1.0f}), 4, "the list view's selection colour");
    // The drop bar across the top edge of item 5003, over the row.
    gui::Rect const dropRow = root->InRootSpace(*view->RowForItem(5003));
    ExpectNear(At(static_cast<u32>(dropRow.x + dropRow.width - 8.0f), static_cast<u32>(dropRow.y)),
               GuiGpuColour(Color{0.31f, 0.61f, 1.0f, 1.0f}), 4, "the drop bar");
    ExpectNear(At(static_cast<u32>(dropRow.x + dropRow.width - 8.0f), static_cast<u32>(dropRow.y + 4.0f)),
               GuiGpuColour(ground), 4, "below the drop bar");
    // Text of the first visible row: some pixels light against the ground.
    gui::Rect const first = root->InRootSpace(*view->RowForItem(5000));
    EXPECT_GT(ItemViewGpuLit(*this, gui::Rect{first.x + 8.0f, first.y, 52.0f, first.height}), 10)
        << "the text of item 5000";

    // The list box: its background under an unselected row, the highlight
    // under the selected one.
    gui::Rect const row0 = root->InRootSpace(*box->GetItemNode(0));
    gui::Rect const row1 = root->InRootSpace(*box->GetItemNode(1));
    ExpectNear(At(static_cast<u32>(row0.x + row0.width - 6.0f), static_cast<u32>(row0.y + 3.0f)),
               GuiGpuColour(Color{0.13f, 0.14f, 0.17f, 1.0f}), 4, "the list box's background");
    ExpectNear(At(static_cast<u32>(row1.x + row1.width - 6.0f), static_cast<u32>(row1.y + 3.0f)),
               GuiGpuColour(box->GetItemNode(1)->GetHighlightColor()), 4, "the list box's selected row");
    ExpectNear(At(310, 270), GuiGpuColour(ground), 3, "the root outside the views");
    view->SetModel(nullptr);
}

TEST_F(ItemViewGpuTest, ASortedTableAndATreeShowHeaderCellsAndArrows)
{
    ItemViewGpuScene scene;
    if (!scene.Load())
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    // Three columns of 60 over rows sorted by the first; the middle cell of
    // the second row is empty.
    auto table = core::MakeRef<gui::TableView>(core::DefaultAllocator());
    scene.Add(*table, 10.0f, 180.0f, 150.0f);
    table->SetColumnsText(core::String(u8"Name|Size|Kind"));
    table->SetColumnWidthsText(core::String(u8"60px 60px 60px"));
    gui::TableModel* const rows = table->GetOwnModel();
    ASSERT_NE(rows, nullptr);
    for (char const* cells : {"delta|4|box", "alpha||ball", "cobalt|12|cone"})
        rows->AddRow(table->ParseCells(core::String(reinterpret_cast<char8_t const*>(cells))));
    table->HeaderClicked(0);

    // A (A1, A2) expanded above a collapsed B (B1).
    gui::TreeModel tree;
    int const a = tree.AddNode(-1, u8"A");
    tree.AddNode(a, u8"A1");
    tree.AddNode(a, u8"A2");
    int const b = tree.AddNode(-1, u8"B");
    tree.AddNode(b, u8"B1");
    auto view = core::MakeRef<gui::TreeView>(core::DefaultAllocator());
    scene.Add(*view, 200.0f, 110.0f, 150.0f);
    view->SetIdExpanded(static_cast<u64>(a), true);
    view->SetModel(&tree);
    scene.root->UpdateLayout();
    scene.root->UpdateLayout();
    ASSERT_EQ(table->GetSortOrder(), gui::SortOrder::Ascending);
    ASSERT_EQ(view->ItemCount(), 4);

    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            scene.root->DrawFrame(dc);
        },
        "gui-table-tree");

    // The header: its background right of the short "Size" title, the sort
    // triangle at the first title's trailing end in the title colour.
    gui::Rect const header = scene.root->InRootSpace(*table->GetHeader());
    EXPECT_NEAR(header.y, 10.0f, 0.5f);
    EXPECT_NEAR(header.height, 26.0f, 0.5f);
    ExpectNear(At(static_cast<u32>(header.x + 110.0f), static_cast<u32>(header.y + 4.0f)),
               GuiGpuColour(Color{0.2f, 0.22f, 0.27f, 1.0f}), 4, "the header's background");
    gui::TableHeaderCell* const title = table->HeaderCellAt(0);
    gui::Rect const titleBox = scene.root->InRootSpace(*title);
    gui::Rect const titleContent = title->GetContentBounds();
    float const cx = titleBox.x + titleContent.x + titleContent.width - 4.0f;
    float const cy = titleBox.y + titleContent.y + titleContent.height * 0.5f;
    ExpectNear(At(static_cast<u32>(cx), static_cast<u32>(cy)), GuiGpuColour(title->GetTextColor()), 40,
               "the sort triangle");
    ExpectNear(At(static_cast<u32>(cx), static_cast<u32>(cy - 5.0f)), GuiGpuColour(Color{0.2f, 0.22f, 0.27f, 1.0f}), 4,
               "above the sort triangle");
    // Sorted rows: alpha first, its empty "Size" cell dark, its other cells lit.
    gui::ItemRow* const first = table->RowForItem(0);
    ASSERT_NE(first, nullptr);
    gui::Rect const row = scene.root->InRootSpace(*first);
    EXPECT_NEAR(row.y, header.y + 26.0f, 0.5f) << "rows start below the header";
    auto cell = [&](int column) { return gui::Rect{row.x + 60.0f * column + 2.0f, row.y, 56.0f, row.height}; };
    EXPECT_GT(ItemViewGpuLit(*this, cell(0)), 10) << "alpha";
    EXPECT_EQ(ItemViewGpuLit(*this, cell(1)), 0) << "the empty cell";
    EXPECT_GT(ItemViewGpuLit(*this, cell(2)), 10) << "ball";
    EXPECT_EQ(ItemViewGpuLit(*this, gui::Rect{row.x + 2.0f, row.y + 3.0f * row.height + 4.0f, 170.0f, 20.0f}), 0)
        << "no fourth row";

    // The tree: A's arrow open, B's closed, none on the leaves.
    auto arrowCentre = [&](int item)
    {
        auto& content = static_cast<gui::TreeRowContent&>(*view->RowForItem(item)->GetContent());
        gui::Rect const box = scene.root->InRootSpace(*content.GetArrow());
        return std::pair<u32, u32>{static_cast<u32>(box.x + box.width * 0.5f),
                                   static_cast<u32>(box.y + box.height * 0.5f)};
    };
    Rgba const arrow = GuiGpuColour(Color{0.8f, 0.84f, 0.9f, 1.0f});
    auto [ax, ay] = arrowCentre(0);
    ExpectNear(At(ax, ay), arrow, 40, "A's open arrow");
    EXPECT_LT(At(ax, ay + 3).r, 150) << "an open arrow points down: nothing below its tip";
    EXPECT_GT(At(ax - 3, ay - 1).r, 150) << "an open arrow is wide at the top";
    auto [bx, by] = arrowCentre(3);
    ExpectNear(At(bx, by), arrow, 40, "B's closed arrow");
    EXPECT_GT(At(bx - 1, by - 3).r, 150) << "a closed arrow is tall at its back";
    EXPECT_LT(At(bx + 3, by - 3).r, 150) << "a closed arrow points right";
    auto [lx, ly] = arrowCentre(1);
    EXPECT_LT(At(lx, ly).r, 150) << "a leaf has no arrow";
    ExpectNear(At(310, 270), GuiGpuColour(scene.ground), 3, "the root outside the views");
    view->SetModel(nullptr);
}

} // namespace
} // namespace foundation::vg::renderer::testing
