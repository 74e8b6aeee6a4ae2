// String list models: stable ids, edits, and drops of rows and text.
#include "Foundation/Gui/Items/ListModel.h"

#include "ItemModelTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::ModelLog;
using testing::ModelString;
using testing::ModelText;

// Takes plain char literals and wraps each one with ModelString. The model hands out ids 0, 1, 2
// and so on in the order of texts, which the expected id lists in the tests below rely on.
StringListModel StringList(std::initializer_list<char const*> texts)
{
    Array<String> items;
    for (char const* text : texts)
        items.PushBack(ModelString(text));
    return StringListModel(std::move(items));
}

// Puts one space between rows and none before the first, so rows a, c, d read "a c d". A text that
// itself holds a space would look like two rows, so the tests keep to single words.
std::string ListTexts(StringListModel const& model)
{
    std::string out;
    for (u64 row = 0; row < model.RowCount(ModelIndex()); ++row)
        out += (row == 0 ? "" : " ") + ModelText(model.ItemAt(row));
    return out;
}

// Ids come out in row order. Read beside ListTexts, they show whether a row kept its identity or
// was inserted anew with the same text.
std::vector<u64> ListIds(StringListModel const& model)
{
    std::vector<u64> out;
    for (u64 row = 0; row < model.RowCount(ModelIndex()); ++row)
        out.push_back(model.IdOf(ModelIndex{static_cast<int>(row), 0, -1}));
    return out;
}

// Copies the ids as given, with their order, repeats and unknown values, so a test can pass ids
// the model must sort out itself. The drop keeps only the address of source, which therefore has
// to outlive it. No payload is set here, so this is a drop of rows and not of text.
ModelDrop RowDrop(StringListModel& source, std::initializer_list<u64> ids, ModelIndex target, DropPlace place,
                  DropEffect effect)
{
    ModelDrop drop;
    drop.source = &source;
    for (u64 id : ids)
        drop.ids.PushBack(id);
    drop.target = target;
    drop.place = place;
    drop.effect = effect;
    return drop;
}

TEST(StringListModels, RowsKeepTheirIdsThroughEdits)
{
    StringListModel model = StringList({"a", "b", "c"});
    EXPECT_EQ(ListIds(model), (std::vector<u64>{0, 1, 2}));
    ModelLog log;
    model.AddClient(&log);
    // Row 1 is b with id 1. Its id is not given out again: the d added next gets 3, the next
    // unused number.
    model.RemoveItem(1);
    model.AddItem(u8"d");
    EXPECT_EQ(ListTexts(model), "a c d");
    EXPECT_EQ(ListIds(model), (std::vector<u64>{0, 2, 3}));
    // An insert past the end lands at the end, here row 3 with id 4. Removing row 99 and setting
    // row 7 do nothing and are not announced, while setting row 1 to the text it already has still
    // counts as a change.
    model.InsertItem(99, u8"x");
    model.RemoveItem(99);
    model.SetItem(1, u8"c");
    model.SetItem(7, u8"y");
    EXPECT_EQ(log.heard, (std::vector<std::string>{"remove 1 1", "insert 2 1", "insert 3 1", "change 1 1"}));
    EXPECT_EQ(model.IndexOfId(3), (ModelIndex{2, 0, -1}));
    EXPECT_EQ(model.IndexOfId(1), ModelIndex());
    // Clear empties the rows but not the id counter. Ids 0 to 4 are used up by now, so z gets 5.
    model.Clear();
    model.AddItem(u8"z");
    EXPECT_EQ(ListIds(model), (std::vector<u64>{5}));
    // The log is declared after the model and is destroyed before it, so it is taken off the
    // client list while both still exist.
    model.RemoveClient(&log);
}

TEST(StringListModels, MoveItemKeepsTheIdAndAnnouncesTheMove)
{
    StringListModel model = StringList({"a", "b", "c"});
    ModelLog log;
    model.AddClient(&log);
    // The target row is counted in the list as it stands afterwards: a leaves row 0, b and c close
    // up, and a ends at row 2. The log line gives the old row, the count and the new row.
    model.MoveItem(0, 2);
    EXPECT_EQ(ListTexts(model), "b c a");
    EXPECT_EQ(ListIds(model), (std::vector<u64>{1, 2, 0}));
    // With three rows, 3 is no valid target, and moving row 1 to itself changes nothing. Neither
    // call may add to the log.
    model.MoveItem(0, 3);
    model.MoveItem(1, 1);
    EXPECT_EQ(log.heard, (std::vector<std::string>{"move 0 1 2"}));
    model.RemoveClient(&log);
}

TEST(StringListModels, DataEditingAndRoles)
{
    StringListModel model = StringList({"a", "b"});
    ModelIndex const first{0, 0, -1};
    EXPECT_EQ(ModelText(model.Data(first, ModelRole::Display).AsString()), "a");
    EXPECT_EQ(model.Data(first, ModelRole::SortKey).Compare(model.Data(first, ModelRole::Display)), 0);
    EXPECT_TRUE(model.Data(first, ModelRole::Icon).IsEmpty());
    // A list has a single column, so column 1 is as invalid as row 2, and both give an empty
    // value.
    EXPECT_TRUE(model.Data(ModelIndex{0, 1, -1}, ModelRole::Display).IsEmpty());
    EXPECT_TRUE(model.Data(ModelIndex{2, 0, -1}, ModelRole::Display).IsEmpty());
    // The same call is made twice, with editing off and then on. Only the second is taken, and the
    // number is stored as the text "1.5".
    EXPECT_FALSE(model.SetData(first, Variant(1.5)));
    EXPECT_EQ(ModelText(model.ItemAt(0)), "a");
    model.SetEditable(true);
    EXPECT_TRUE(model.SetData(first, Variant(1.5)));
    EXPECT_EQ(ModelText(model.ItemAt(0)), "1.5");
    EXPECT_FALSE(model.SetData(ModelIndex{2, 0, -1}, Variant(1)));
}

TEST(StringListModels, RowDropsReorderCopyAndRefuse)
{
    struct Case
    {
        char const* name;
        std::initializer_list<u64> ids;
        ModelIndex target;
        DropPlace place;
        DropEffect effect;
        bool dropped;
        char const* texts;
        std::vector<u64> rowIds;
    };
    // Moved or copied rows go in by their order in the list and not by the order of the ids: 2, 0
    // before row 1 gives a c b d. A copy leaves the originals and takes new ids, here 4 and 5. An
    // invalid target stands for the end of the list. Unknown id 9 is skipped and the repeated 1
    // counts once.
    Case const cases[] = {
        {"rows 0 and 2 below the end", {0, 2}, ModelIndex(), DropPlace::After, DropEffect::Move, true, "b d a c",
         {1, 3, 0, 2}},
        {"ids 2, 0 moved before row 1", {2, 0}, ModelIndex{1, 0, -1}, DropPlace::Before, DropEffect::Move, true,
         "a c b d", {0, 2, 1, 3}},
        {"ids 2, 0 copied before row 1", {2, 0}, ModelIndex{1, 0, -1}, DropPlace::Before, DropEffect::Copy, true,
         "a a c b c d", {0, 4, 5, 1, 2, 3}},
        {"after the last row", {0}, ModelIndex{3, 0, -1}, DropPlace::After, DropEffect::Move, true, "b c d a",
         {1, 2, 3, 0}},
        {"unknown and repeated ids", {9, 1, 1}, ModelIndex{0, 0, -1}, DropPlace::Before, DropEffect::Move, true,
         "b a c d", {1, 0, 2, 3}},
        {"onto a row", {0}, ModelIndex{1, 0, -1}, DropPlace::On, DropEffect::Move, false, "a b c d", {0, 1, 2, 3}},
        {"linked", {0}, ModelIndex{1, 0, -1}, DropPlace::Before, DropEffect::Link, false, "a b c d", {0, 1, 2, 3}},
    };
    for (Case const& c : cases)
    {
        // Each case starts from a new model, so ids begin at 0 again and the first free one is 4.
        StringListModel model = StringList({"a", "b", "c", "d"});
        ModelLog log;
        model.AddClient(&log);
        ModelDrop const drop = RowDrop(model, c.ids, c.target, c.place, c.effect);
        EXPECT_EQ(model.Drop(drop), c.dropped) << c.name;
        EXPECT_EQ(ListTexts(model), c.texts) << c.name;
        EXPECT_EQ(ListIds(model), c.rowIds) << c.name;
        // An accepted drop is announced as one reset however many rows it touches, and a refused
        // one is silent.
        EXPECT_EQ(log.heard, c.dropped ? std::vector<std::string>{"reset"} : std::vector<std::string>{}) << c.name;
        model.RemoveClient(&log);
    }
}

TEST(StringListModels, OnlyALinkRefusalGivesAReason)
{
    StringListModel model = StringList({"a", "b"});
    // One string is passed to all the calls, so it must still be empty after the first refusal for
    // the later check on the link text to mean anything.
    String reason;
    EXPECT_EQ(model.CanDrop(RowDrop(model, {0}, ModelIndex{1, 0, -1}, DropPlace::On, DropEffect::Move), reason),
              DropEffect::None);
    EXPECT_TRUE(reason.Size() == 0);
    EXPECT_EQ(model.CanDrop(RowDrop(model, {0}, ModelIndex(), DropPlace::After, DropEffect::Link), reason),
              DropEffect::None);
    EXPECT_EQ(ModelText(reason), "A list cannot link its rows");
    EXPECT_EQ(model.CanDrop(RowDrop(model, {0}, ModelIndex(), DropPlace::After, DropEffect::Copy), reason),
              DropEffect::Copy);
    // Neither rows nor text.
    EXPECT_EQ(model.CanDrop(ModelDrop{}, reason), DropEffect::None);
}

TEST(StringListModels, MovingRowsFromAnotherListOnlyInsertsUntilTheSourceRemovesThem)
{
    StringListModel source = StringList({"x", "y", "z"});
    StringListModel target = StringList({"a"});
    // The ids belong to source, not to target. The inserted rows get target's next free ids 1 and
    // 2, and x comes before z because source lists them that way.
    ModelDrop const drop = RowDrop(source, {2, 0}, ModelIndex{0, 0, -1}, DropPlace::Before, DropEffect::Move);
    EXPECT_TRUE(target.Drop(drop));
    EXPECT_EQ(ListTexts(target), "x z a");
    EXPECT_EQ(ListIds(target), (std::vector<u64>{1, 2, 0}));
    EXPECT_EQ(ListTexts(source), "x y z");
    ModelLog log;
    source.AddClient(&log);
    // The second half of a move between lists: whoever runs the drag takes the rows out of the
    // source. Two rows go in one reset. The repeated call finds neither id, returns false and
    // stays silent.
    EXPECT_TRUE(source.RemoveIds(drop.ids));
    EXPECT_EQ(ListTexts(source), "y");
    EXPECT_FALSE(source.RemoveIds(drop.ids));
    EXPECT_EQ(log.heard, (std::vector<std::string>{"reset"}));
    source.RemoveClient(&log);
}

TEST(StringListModels, TextDropsInsertTheValueOrElseTheLabel)
{
    StringListModel model = StringList({"a", "b"});
    DragPayload payload;
    payload.type = String(u8"text");
    payload.label = String(u8"label");
    payload.value = core::Variant::From<String>(String(u8"value"));
    ModelDrop drop;
    drop.payload = &payload;
    drop.target = ModelIndex{1, 0, -1};
    drop.place = DropPlace::Before;
    drop.effect = DropEffect::Move;
    String reason;
    // Text from a payload has no rows to take away, so a requested Move is answered with Copy, and
    // Drop still accepts the request as Move.
    EXPECT_EQ(model.CanDrop(drop, reason), DropEffect::Copy);
    EXPECT_TRUE(model.Drop(drop));
    // The drop holds the payload's address, so this change is seen by the next Drop. A number is
    // not a String, so the label is inserted instead, at the end because the target is invalid.
    payload.value = core::Variant::From<core::i32>(5);
    drop.target = ModelIndex();
    drop.place = DropPlace::After;
    EXPECT_TRUE(model.Drop(drop));
    EXPECT_EQ(ListTexts(model), "a value b label");
    EXPECT_EQ(ListIds(model), (std::vector<u64>{0, 2, 1, 3}));
    payload.type = String(u8"file");
    EXPECT_FALSE(model.Drop(drop));
}

TEST(StringListModels, ScriptListInsertAtANegativeIndexPrepends)
{
    auto list = core::MakeRef<ListModel>(core::DefaultAllocator());
    list->Add(u8"a");
    // The row is below zero and is taken as 0, so the text goes in front. Reading row 10 of two
    // gives an empty text and no failure.
    list->Insert(-5, u8"first");
    EXPECT_EQ(ListTexts(list->Strings()), "first a");
    EXPECT_EQ(ModelText(list->Get(10)), "");
}

} // namespace
} // namespace foundation::gui
