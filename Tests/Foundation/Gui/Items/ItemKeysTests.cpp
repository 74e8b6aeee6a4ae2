// Item view keys and type-ahead.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/ListView.h"
#include "ItemModelTestSupport.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

namespace foundation::gui
{
namespace
{

using testing::ModelString;

StringListModel KeyStrings(std::initializer_list<char const*> texts)
{
    core::Array<core::String> items;
    for (char const* text : texts)
        items.PushBack(ModelString(text));
    return StringListModel(std::move(items));
}

// A list view of `height` points (24-point rows) in a dispatcher's root.
struct KeyRig
{
    explicit KeyRig(float height = 240.0f) : rig(200.0f, height + 50.0f)
    {
        view = core::MakeRef<ListView>(core::DefaultAllocator());
        LayoutStyle style = view->GetLayoutStyle();
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(height);
        view->SetLayoutStyle(style);
        rig.root->AddChild(view.Get());
    }
    // True when the view handled the key.
    bool Key(KeyCode key, u32 modifiers = 0)
    {
        rig.root->UpdateLayout();
        KeyEvent event(EventType::KeyDown, view.Get(), static_cast<u32>(key), modifiers);
        view->OnKeyDown(event);
        return event.m_stopped;
    }

    testing::DispatcherRig rig;
    core::RefPtr<ListView> view;
};

TEST(ItemKeys, TypeAheadCyclesRefinesAndResetsAfterASecond)
{
    StringListModel model = KeyStrings({"apple", "banana", "bread", "berry", "cherry"});
    ListView view;
    view.SetModel(&model);
    auto textOf = [&](int item) { return model.ItemAt(static_cast<u64>(item)); };
    TypeAheadSearch search;
    // b, b, b within a second each: the items starting with b in turn, wrapping.
    EXPECT_EQ(search.Find(u8"b", 0.0f, 5, -1, textOf), 1);
    EXPECT_EQ(search.Find(u8"b", 0.5f, 5, 1, textOf), 2);
    EXPECT_EQ(search.Find(u8"b", 1.5f, 5, 2, textOf), 3);
    EXPECT_EQ(search.Find(u8"b", 2.0f, 5, 3, textOf), 1);
    // Refining stays on the current item while it matches.
    TypeAheadSearch refine;
    EXPECT_EQ(refine.Find(u8"b", 0.0f, 5, -1, textOf), 1);
    EXPECT_EQ(refine.Find(u8"r", 0.5f, 5, 1, textOf), 2);
    // Exactly one second keeps the word; more starts a new one.
    EXPECT_EQ(refine.Find(u8"e", 1.5f, 5, 2, textOf), 2);
    EXPECT_EQ(refine.Find(u8"c", 2.6f, 5, 2, textOf), 4);
    EXPECT_EQ(refine.Find(u8"", 2.7f, 5, 2, textOf), -1);

    // Through the view: typed text is consumed and selects.
    EXPECT_TRUE(view.TypeAhead(u8"c"));
    EXPECT_EQ(view.GetSelectedItem(), 4);
    EXPECT_TRUE(view.TypeAhead(u8"zz"));
    EXPECT_EQ(view.GetSelectedItem(), 4);
    ListView empty;
    EXPECT_FALSE(empty.TypeAhead(u8"a"));
    view.SetModel(nullptr);
}

TEST(ItemKeys, PrefixTestFoldsLatinGreekAndCyrillicOnly)
{
    struct Case
    {
        char8_t const* text;
        char8_t const* prefix;
        bool match;
    };
    Case const cases[] = {
        {u8"\u00e9t\u00e9", u8"\u00c9", true},
        {u8"\u0436\u0443\u043a", u8"\u0416", true},
        {u8"\u0450", u8"\u0400", true},
        {u8"istanbul", u8"\u0130", false},
        {u8"\u0130stanbul", u8"\u0130", true},
        {u8"\u03c9", u8"\u03a9", true},
        {u8"abc", u8"", true},
        {u8"ab", u8"abc", false},
        {u8"\u00ff", u8"\u0178", true},
        {u8"\xff", u8"\xfe", true},
        {u8"\xe2\x82", u8"\xef\xbf\xbd", true},
        {u8"x", u8"\xe2\x82", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(StartsWithIgnoringCase(c.text, c.prefix), c.match) << reinterpret_cast<char const*>(c.text);
}

TEST(ItemKeys, NavigationPagesAndEdges)
{
    KeyRig rig;
    core::Array<core::String> texts;
    for (int i = 0; i < 50; ++i)
        texts.PushBack(core::String(u8"row"));
    StringListModel model(std::move(texts));
    rig.view->SetModel(&model);
    // No current item: Down selects the first.
    EXPECT_TRUE(rig.Key(KeyCode::Down));
    EXPECT_EQ(rig.view->GetSelectedItem(), 0);
    // Up on the selected first row goes to the dispatcher.
    EXPECT_FALSE(rig.Key(KeyCode::Up));
    // 240 / 24 = 10 rows: a page is 9.
    EXPECT_TRUE(rig.Key(KeyCode::PageDown));
    EXPECT_EQ(rig.view->GetSelectedItem(), 9);
    EXPECT_TRUE(rig.Key(KeyCode::End));
    EXPECT_EQ(rig.view->GetSelectedItem(), 49);
    EXPECT_FALSE(rig.Key(KeyCode::Down));
    EXPECT_TRUE(rig.Key(KeyCode::Home));
    EXPECT_EQ(rig.view->GetSelectedItem(), 0);
    // Left and Right belong to the dispatcher in a list.
    EXPECT_FALSE(rig.Key(KeyCode::Right));
    // Typing keys are swallowed without Ctrl; Ctrl+letter stays for shortcuts.
    EXPECT_TRUE(rig.Key(KeyCode::Z));
    EXPECT_TRUE(rig.Key(KeyCode::Z, 1));
    EXPECT_FALSE(rig.Key(KeyCode::Z, 2));
    EXPECT_FALSE(rig.Key(KeyCode::A, 2)) << "Ctrl+A selects all only in multi mode";

    rig.view->SetSelectionMode(SelectionMode::Multi);
    EXPECT_TRUE(rig.Key(KeyCode::Down, 2));
    EXPECT_EQ(rig.view->GetCurrentItem(), 1);
    EXPECT_EQ(rig.view->GetSelectionCount(), 1u);
    EXPECT_TRUE(rig.Key(KeyCode::Space, 2));
    EXPECT_EQ(rig.view->GetSelectionCount(), 2u);
    EXPECT_TRUE(rig.Key(KeyCode::Down, 1));
    EXPECT_EQ(rig.view->GetSelectionCount(), 2u) << "the range from the anchor 1 to 2";
    EXPECT_TRUE(rig.Key(KeyCode::A, 2));
    EXPECT_EQ(rig.view->GetSelectionCount(), 50u);
    rig.view->SetModel(nullptr);
}

TEST(ItemKeys, SmallViewportsPageByOneAndGridsMoveByCells)
{
    KeyRig small(48.0f);
    StringListModel model = KeyStrings({"a", "b", "c", "d", "e"});
    small.view->SetModel(&model);
    small.Key(KeyCode::Home);
    EXPECT_TRUE(small.Key(KeyCode::PageDown));
    EXPECT_EQ(small.view->GetSelectedItem(), 1);

    small.view->SetLayoutMode(ItemLayout::Grid);
    small.view->SetCellWidth(50.0f);
    small.view->SetCellHeight(20.0f);
    small.view->SetSelectedItem(2);
    // Four columns: 2 + 4 is past the end.
    EXPECT_FALSE(small.Key(KeyCode::Down));
    EXPECT_EQ(small.view->GetSelectedItem(), 2);
    EXPECT_TRUE(small.Key(KeyCode::Right));
    EXPECT_EQ(small.view->GetSelectedItem(), 3);
    EXPECT_TRUE(small.Key(KeyCode::Left));
    EXPECT_EQ(small.view->GetSelectedItem(), 2);
    small.view->SetModel(nullptr);
}

// The case folding of type-ahead against the Unicode consortium's simple
// case folding: every capital it folds goes where the reference folds it, and
// the whole alphabets it covers (Latin, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals) fold; U+0130, which the reference folds only fully or
// for Turkic, stays.
TEST(TypeAheadFoldingReference, FoldedCapitalsFoldAsTheReferenceSimpleFolding)
{
    int folded = 0;
    for (char32_t c = 0; c < 0x500; ++c)
    {
        char32_t const ours = FoldSimpleCase(c);
        if (ours == c)
            continue;
        ++folded;
        EXPECT_EQ(static_cast<UChar32>(ours), u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT))
            << std::hex << static_cast<core::u32>(c);
        // Folding once is folding for good.
        EXPECT_EQ(FoldSimpleCase(ours), ours) << std::hex << static_cast<core::u32>(c);
    }
    // A to Z, 30 Latin-1, 62 Latin Extended-A, 26 Greek (with the two
    // with dialytika) and 48 Cyrillic capitals.
    EXPECT_EQ(folded, 26 + 30 + 62 + 26 + 48);
    for (char32_t c : {U'A', U'\u00C0', U'\u00DE', U'\u0100', U'\u0178', U'\u017D', U'\u0391', U'\u03A9', U'\u0400',
                       U'\u042F'})
        EXPECT_NE(FoldSimpleCase(c), c) << std::hex << static_cast<core::u32>(c);
    EXPECT_EQ(FoldSimpleCase(U'\u0130'), U'\u0130');
}

} // namespace
} // namespace foundation::gui
