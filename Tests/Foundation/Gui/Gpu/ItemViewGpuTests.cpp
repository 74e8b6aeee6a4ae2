// Item views drawn through the root's frame and the vector renderer into a
// 320 x 280 target: a list view of 10,000 strings scrolled to item 5000 with
// one row selected, beside a list box with its background and selected row.
#include "../../Fonts/TrueType/TestFonts.h"
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/DrawContext.h"
#include "Foundation/Gui/ListBox.h"
#include "Foundation/Gui/ListView.h"
#include "Foundation/Gui/SceneRoot.h"

namespace foundation::vg::renderer::testing
{
namespace
{

class ItemViewGpuTest : public VgGpuTest
{
public:
    ItemViewGpuTest() : VgGpuTest(320, 280) {}
};

Rgba ItemViewGpuColour(Color c)
{
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), 255};
}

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

TEST_F(ItemViewGpuTest, AScrolledListViewAndAListBoxShowTheirSelectedRows)
{
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
    if (bytes.empty())
        GTEST_SKIP() << "Roboto is not installed";
    fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
    options.pixelHeight = 14.0f;
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options),
              core::ErrorCode::Ok);
    fonts::CachedFont* font = service.GetFont(14.0f);
    ASSERT_NE(font, nullptr);
    MakeRenderer(false);
    VGContext vg(&service);
    Configure(vg);

    auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    context->SetFontService(&service);
    auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({320.0f, 280.0f});
    gui::LayoutStyle style;
    style.width = gui::LayoutLength::Points(320.0f);
    style.height = gui::LayoutLength::Points(280.0f);
    root->SetLayoutStyle(style);
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    gui::NodeBox rootBox;
    rootBox.background = ground;
    root->SetBox(rootBox, false);

    core::Array<core::String> strings;
    for (int i = 0; i < 10'000; ++i)
        strings.PushBack(core::Format(u8"item {}", i));
    gui::StringListModel model(std::move(strings));
    auto view = core::MakeRef<gui::ListView>(core::DefaultAllocator());
    PlaceItemViewGpuBox(*view, 10.0f, 160.0f, 240.0f);
    gui::UINode::TextStyle text = view->GetTextStyle();
    text.Font = font;
    view->ChangeTextStyle(text);
    root->AddChild(view.Get());
    view->SetModel(&model);

    auto box = core::MakeRef<gui::ListBox>(core::DefaultAllocator());
    PlaceItemViewGpuBox(*box, 190.0f, 120.0f, 120.0f);
    text = box->GetTextStyle();
    text.Font = font;
    box->ChangeTextStyle(text);
    root->AddChild(box.Get());
    box->SetItemsText(core::String(u8"alpha|beta|gamma"));
    root->UpdateLayout();

    view->ScrollToItem(5000, gui::ScrollAlign::Start);
    root->UpdateLayout();
    view->SetSelectedItem(5001);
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
               ItemViewGpuColour(Color{0.18f, 0.37f, 0.62f, 1.0f}), 4, "the list view's selection colour");
    // Text of the first visible row: some pixels light against the ground.
    gui::Rect const first = root->InRootSpace(*view->RowForItem(5000));
    int lit = 0;
    for (u32 y = static_cast<u32>(first.y); y < static_cast<u32>(first.y + first.height); ++y)
        for (u32 x = static_cast<u32>(first.x + 8.0f); x < static_cast<u32>(first.x + 60.0f); ++x)
            lit += At(x, y).r > 150 ? 1 : 0;
    EXPECT_GT(lit, 10) << "the text of item 5000";

    // The list box: its background under an unselected row, the highlight
    // under the selected one.
    gui::Rect const row0 = root->InRootSpace(*box->GetItemNode(0));
    gui::Rect const row1 = root->InRootSpace(*box->GetItemNode(1));
    ExpectNear(At(static_cast<u32>(row0.x + row0.width - 6.0f), static_cast<u32>(row0.y + 3.0f)),
               ItemViewGpuColour(Color{0.13f, 0.14f, 0.17f, 1.0f}), 4, "the list box's background");
    ExpectNear(At(static_cast<u32>(row1.x + row1.width - 6.0f), static_cast<u32>(row1.y + 3.0f)),
               ItemViewGpuColour(box->GetItemNode(1)->GetHighlightColor()), 4, "the list box's selected row");
    ExpectNear(At(310, 270), ItemViewGpuColour(ground), 3, "the root outside the views");
    view->SetModel(nullptr);
}

} // namespace
} // namespace foundation::vg::renderer::testing
