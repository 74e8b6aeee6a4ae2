// The combo box: items text, selection by code, keys, typing and
// picking, the dropdown popup's size, measuring without a font and drawing.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "Foundation/Gui/Windows/ComboBox.h"

#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

// Named one by one: a using-directive here would reach, through the unnamed
// namespace, every later header of this unity unit (testing::Text beside gui::Text).
using foundation::gui::testing::DispatcherRig;
using foundation::gui::testing::DrawFixture;
using foundation::gui::testing::InkOf;
using foundation::gui::testing::NearColor;

std::string ComboStr(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

std::vector<std::string> ComboItems(ComboBox const& box)
{
    std::vector<std::string> items;
    for (usize i = 0; i < box.ItemCount(); ++i)
        items.push_back(ComboStr(box.ItemAt(i)));
    return items;
}

TEST(ComboBoxWidget, ItemsText)
{
    auto box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    EXPECT_EQ(ComboStr(box->GetTag()), "combobox");
    EXPECT_TRUE(box->IsTabFocusable());
    box->SetItemsText(core::String(u8" Low |  Medium|High "));
    EXPECT_EQ(ComboItems(*box), (std::vector<std::string>{"Low", "Medium", "High"}));
    EXPECT_EQ(ComboStr(box->GetItemsText().View()), "Low|Medium|High");
    box->SetItemsText(core::String(u8"a||b"));
    EXPECT_EQ(ComboItems(*box), (std::vector<std::string>{"a", "", "b"}));
    box->SetItemsText(core::String(u8"a|b|"));
    EXPECT_EQ(ComboItems(*box), (std::vector<std::string>{"a", "b"}));
    box->SetItemsText(core::String(u8""));
    EXPECT_EQ(box->ItemCount(), 0u);
    box->SetItemsText(core::String(u8" | "));
    EXPECT_EQ(ComboItems(*box), (std::vector<std::string>{""}));
}

TEST(ComboBoxWidget, SelectionByCodeAndPlaceholder)
{
    auto box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    std::vector<int> calls;
    int changes = 0;
    box->SetOnSelectionChanged([&](int i) { calls.push_back(i); });
    box->AddEventListener(EventType::Change, [&](Event const&) { ++changes; });
    box->SetPlaceholder(core::String(u8"Quality"));
    box->SetItemsText(core::String(u8"Low|Medium|High"));
    EXPECT_EQ(ComboStr(box->GetShownText().GetString()), "Quality");
    EXPECT_TRUE(NearColor(box->GetShownText().GetColor(), core::Color(0.55f, 0.58f, 0.62f, 1.0f)));
    EXPECT_TRUE(NearColor(box->GetBackgroundColor(), core::Color(0.18f, 0.20f, 0.25f, 1.0f)));
    box->SetSelectedIndex(-2);
    box->SetSelectedIndex(3);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    box->SetSelectedIndex(1);
    EXPECT_EQ(ComboStr(box->GetSelectedText()), "Medium");
    EXPECT_EQ(ComboStr(box->GetShownText().GetString()), "Medium");
    box->SetSelectedIndex(1);
    box->SetSelectedIndex(-1);
    EXPECT_EQ(ComboStr(box->GetShownText().GetString()), "Quality");
    EXPECT_EQ(calls, (std::vector<int>{1, -1}));
    EXPECT_EQ(changes, 0) << "selection by code sends no change event";
    box->SetSelectedIndex(2);
    calls.clear();
    box->SetItemsText(core::String(u8"x|y"));
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    EXPECT_EQ(ComboStr(box->GetShownText().GetString()), "Quality");
    EXPECT_TRUE(calls.empty()) << "replacing the items calls no callback";
    // With no font: 24 x 20.
    core::Float2 const size = box->MeasureContent({1000.0f, 1000.0f});
    EXPECT_EQ(size.x, 24.0f);
    EXPECT_EQ(size.y, 20.0f);
}

TEST(ComboBoxWidget, KeysTypingAndPicking)
{
    DispatcherRig rig(400, 300);
    auto box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    {
        LayoutStyle style;
        style.position = Position::Absolute;
        style.left = LayoutLength::Points(10);
        style.top = LayoutLength::Points(10);
        style.width = LayoutLength::Points(120);
        style.height = LayoutLength::Points(24);
        box->SetLayoutStyle(style);
        rig.root->AddChild(box.Get());
    }
    box->SetItemsText(core::String(u8"a|b|B"));
    int changes = 0;
    box->AddEventListener(EventType::Change, [&](Event const&) { ++changes; });
    rig.root->UpdateLayout();
    rig.dispatcher.SetFocusNode(box.Get());
    ASSERT_EQ(rig.dispatcher.GetFocusNode(), box.Get());

    auto key = [&](KeyCode code, u32 modifiers)
    {
        KeyEvent event(EventType::KeyDown, box.Get(), static_cast<u32>(code), modifiers);
        box->OnKeyDown(event);
        return event.m_stopped;
    };
    EXPECT_FALSE(key(KeyCode::Up, 0)) << "up with nothing chosen";
    EXPECT_TRUE(key(KeyCode::Down, 0));
    EXPECT_EQ(box->GetSelectedIndex(), 0);
    EXPECT_TRUE(key(KeyCode::Down, 0));
    EXPECT_TRUE(key(KeyCode::Down, 0));
    EXPECT_FALSE(key(KeyCode::Down, 0)) << "down on the last item";
    EXPECT_FALSE(key(KeyCode::Down, 2)) << "control+down";
    EXPECT_TRUE(key(KeyCode::A, 0)) << "a typing key is swallowed";
    EXPECT_EQ(changes, 3);

    // Typing: with b selected, b selects B, then b again.
    box->SetSelectedIndex(1);
    changes = 0;
    auto type = [&](char8_t const* text)
    {
        TextInputEvent event(box.Get(), core::StringView(text));
        box->OnTextInput(event);
        return event.m_stopped;
    };
    EXPECT_TRUE(type(u8"b"));
    EXPECT_EQ(box->GetSelectedIndex(), 2);
    EXPECT_TRUE(type(u8"b"));
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_TRUE(type(u8"z")) << "handled though nothing starts with it";
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_EQ(changes, 2);

    // Alt+Down opens the list: exactly the box's width, at most 160 high.
    EXPECT_TRUE(key(KeyCode::Down, 4));
    ASSERT_TRUE(box->IsOpen());
    ListBox* const list = box->GetDropdown();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetLayoutStyle().width.value, 120.0f);
    EXPECT_EQ(list->GetLayoutStyle().maxHeight.value, 160.0f);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(list->ItemCount(), 3u);
    // Picking the selected item closes the list without a change event.
    changes = 0;
    box->OnPicked(1);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(changes, 0);
    // A click opens, a second closes; picking another item sends change.
    MouseEvent click(EventType::Click, box.Get(), {5, 5}, MouseButton::Left, 0);
    box->OnMouseClick(click);
    EXPECT_TRUE(click.m_stopped);
    EXPECT_TRUE(box->IsOpen());
    box->OnMouseClick(click);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_TRUE(box->OnActivate());
    box->OnPicked(0);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(box->GetSelectedIndex(), 0);
    EXPECT_EQ(changes, 1);
    // Through the dispatcher: a click on the open box's face closes the list
    // and does not open it again.
    rig.dispatcher.InjectMouseDown({20, 20}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({20, 20}, MouseButton::Left, 0);
    EXPECT_TRUE(box->IsOpen()) << "a real click opens";
    rig.dispatcher.InjectMouseDown({20, 20}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({20, 20}, MouseButton::Left, 0);
    EXPECT_FALSE(box->IsOpen()) << "a second real click closes";
    // Items added later reach the built list.
    box->AddItem(u8"c");
    EXPECT_EQ(list->ItemCount(), 4u);
}

// The arrow's ink, antialiasing fringe included.
Rect ComboArrowInk(ComboBox& box)
{
    DrawFixture f;
    f.vg.SetAnalyticBoxes(false);
    box.OnDraw(f.ctx, Rect(0, 0, 100, 24));
    return InkOf(f.Batch(), box.GetArrowColor());
}

TEST(ComboBoxWidget, ArrowPlacement)
{
    // 8 x 5, 12 px from the end; 4 px from the left in right-to-left layout.
    auto box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    box->SetSize({100, 24});
    Rect const ink = ComboArrowInk(*box);
    EXPECT_NEAR(ink.x, 88.0f, 1.0f);
    EXPECT_NEAR(ink.x + ink.width, 96.0f, 1.0f);
    EXPECT_NEAR(ink.y, 9.5f, 1.0f);
    EXPECT_NEAR(ink.y + ink.height, 14.5f, 1.0f);
    box->SetLayoutDirection(LayoutDirection::Rtl);
    Rect const mirrored = ComboArrowInk(*box);
    EXPECT_NEAR(mirrored.x, 4.0f, 1.0f);
    EXPECT_NEAR(mirrored.x + mirrored.width, 12.0f, 1.0f);
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

class ComboWatcher final : public Observer
{
public:
    void Invalidate() override { ++invalidations; }
    int invalidations = 0;
};

TEST(ComboBoxWidget, BindingsReadingTheSelectionAreTold)
{
    // A binding that reads the selected index hears of changes by code and
    // of the reset by new items, not of ignored ones.
    auto box = core::MakeRef<ComboBox>(core::DefaultAllocator());
    box->SetItemsText(core::String(u8"a|b|c"));
    ComboWatcher watcher;
    int seen = -5;
    core::Function<void()> read = [&] { seen = box->GetSelectedIndex(); };
    watcher.Evaluate(read);
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(watcher.SourceCount(), 1u);
    box->SetSelectedIndex(2);
    EXPECT_EQ(watcher.invalidations, 1);
    box->SetSelectedIndex(2);
    box->SetSelectedIndex(7);
    EXPECT_EQ(watcher.invalidations, 1);
    box->SetItemsText(core::String(u8"x"));
    EXPECT_EQ(watcher.invalidations, 2) << "the reset to -1 is told";
    watcher.ClearSources();
}

} // namespace
} // namespace foundation::gui
