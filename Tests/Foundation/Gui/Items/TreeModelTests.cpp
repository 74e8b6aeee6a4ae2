// Tree models: node ids, moves, and drops that rearrange or add nodes.
#include "Foundation/Gui/Items/TreeModel.h"

#include "ItemModelTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::ModelLog;
using testing::ModelText;

std::vector<int> TreeList(TreeModel const& model, int parent)
{
    std::vector<int> out;
    ModelIndex const index = parent < 0 ? ModelIndex() : model.IndexOfNode(parent);
    for (u64 row = 0; row < model.RowCount(index); ++row)
        out.push_back(model.ChildIdAt(index, static_cast<int>(row)));
    return out;
}

ModelDrop TreeDrop(TreeModel& model, std::initializer_list<u64> ids, ModelIndex target, DropPlace place,
                   DropEffect effect)
{
    ModelDrop drop;
    drop.source = &model;
    for (u64 id : ids)
        drop.ids.PushBack(id);
    drop.target = target;
    drop.place = place;
    drop.effect = effect;
    return drop;
}

TEST(TreeModels, IdsAreNeverReusedUntilClear)
{
    TreeModel model;
    ModelLog log;
    model.AddClient(&log);
    EXPECT_EQ(model.AddNode(-1, u8"a"), 0);
    EXPECT_EQ(model.AddNode(0, u8"b"), 1);
    EXPECT_EQ(log.heard, (std::vector<std::string>{"insert 0 1", "insert in 0:0 0 1"}));
    model.RemoveNode(0);
    EXPECT_FALSE(model.IsLive(0));
    EXPECT_FALSE(model.IsLive(1));
    EXPECT_EQ(model.RowCount(ModelIndex()), 0u);
    EXPECT_EQ(model.AddNode(-1, u8"c"), 2);
    // A removed node keeps its text.
    EXPECT_EQ(ModelText(model.TextOf(1)), "b");
    EXPECT_EQ(ModelText(model.TextOf(9)), "");
    model.RemoveNode(0);
    model.Clear();
    EXPECT_EQ(model.AddNode(-1, u8"d"), 0);
    EXPECT_EQ(log.heard.back(), "insert 0 1");
    model.RemoveClient(&log);
}

TEST(TreeModels, MovesRefuseTheNodesOwnSubtree)
{
    TreeModel model;
    model.AddNode(-1, u8"a");
    model.AddNode(0, u8"a1");
    model.AddNode(-1, u8"b");
    ModelLog log;
    model.AddClient(&log);
    EXPECT_FALSE(model.MoveNode(0, 1, 0));
    EXPECT_FALSE(model.MoveNode(0, 0, 0));
    EXPECT_FALSE(model.MoveNode(0, 7, 0));
    EXPECT_TRUE(log.heard.empty());
    EXPECT_TRUE(model.MoveNode(1, -1, 99));
    EXPECT_EQ(TreeList(model, -1), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(log.heard, (std::vector<std::string>{"reset"}));
    EXPECT_TRUE(model.MoveNode(0, 2, 0));
    EXPECT_TRUE(model.IsWithin(0, 2));
    EXPECT_TRUE(model.IsWithin(2, 2));
    EXPECT_FALSE(model.IsWithin(2, 0));
    EXPECT_EQ(model.ParentIndex(model.IndexOfNode(0)), (ModelIndex{0, 0, 2}));
    EXPECT_EQ(model.IndexOfNode(0), (ModelIndex{0, 0, 0}));
    model.RemoveClient(&log);
}

TEST(TreeModels, DataIndexesAndRoles)
{
    TreeModel model;
    model.AddNode(-1, u8"");
    model.AddNode(-1, u8"b");
    model.AddNode(1, u8"nested");
    model.SetIcon(1, u8"folder.svg", u8"folder");
    ModelIndex const first = model.Index(0, 0, ModelIndex());
    EXPECT_EQ(model.Data(first, ModelRole::Display).GetType(), Variant::Type::String);
    EXPECT_TRUE(model.Data(first, ModelRole::Icon).IsEmpty());
    ModelIndex const second = model.Index(1, 0, ModelIndex());
    EXPECT_EQ(ModelText(model.Data(second, ModelRole::Icon).AsString()), "folder.svg");
    EXPECT_EQ(ModelText(model.Data(second, ModelRole::IconClass).AsString()), "folder");
    EXPECT_TRUE(model.Data(second, ModelRole::RowClasses).IsEmpty());
    EXPECT_EQ(model.Index(5, 0, ModelIndex()), ModelIndex());
    EXPECT_EQ(model.Index(0, 7, ModelIndex()), (ModelIndex{0, 7, 0}));
    EXPECT_EQ(model.Index(0, 0, second), (ModelIndex{0, 0, 2}));
    EXPECT_TRUE(model.HasChildren(second));
    EXPECT_EQ(model.IndexOfId(2), ModelIndex());
    EXPECT_EQ(model.IndexOfNode(2), (ModelIndex{0, 0, 2}));
    EXPECT_EQ(model.RowOf(2), 0);
    ModelLog log;
    model.AddClient(&log);
    model.SetText(2, u8"renamed");
    model.SetText(9, u8"x");
    EXPECT_EQ(log.heard, (std::vector<std::string>{"change in 1:1 0 1"}));
    model.RemoveClient(&log);
}

TEST(TreeModels, RearrangingDropsMoveNodesWhateverEffectWasAsked)
{
    struct Case
    {
        char const* name;
        std::initializer_list<u64> ids;
        int targetRow;
        DropPlace place;
        DropEffect effect;
        std::vector<int> roots;
    };
    Case const cases[] = {
        {"0, 1 after 3", {0, 1}, 3, DropPlace::After, DropEffect::Move, {2, 3, 0, 1}},
        {"0, 1 after 3 as a copy", {0, 1}, 3, DropPlace::After, DropEffect::Copy, {2, 3, 0, 1}},
        {"3 before 0", {3}, 0, DropPlace::Before, DropEffect::Move, {3, 0, 1, 2}},
        {"below the last row", {1}, -1, DropPlace::After, DropEffect::Move, {0, 2, 3, 1}},
    };
    for (Case const& c : cases)
    {
        TreeModel model;
        for (char8_t const* text : {u8"0", u8"1", u8"2", u8"3"})
            model.AddNode(-1, text);
        ModelIndex const target = c.targetRow < 0 ? ModelIndex() : model.Index(c.targetRow, 0, ModelIndex());
        EXPECT_TRUE(model.Drop(TreeDrop(model, c.ids, target, c.place, c.effect))) << c.name;
        EXPECT_EQ(TreeList(model, -1), c.roots) << c.name;
    }
}

TEST(TreeModels, ANodeCannotGoInsideItself)
{
    TreeModel model;
    model.AddNode(-1, u8"a");
    model.AddNode(0, u8"a1");
    model.AddNode(-1, u8"b");
    for (auto [target, place] : {std::pair{model.IndexOfNode(1), DropPlace::On},
                                 std::pair{model.IndexOfNode(1), DropPlace::Before},
                                 std::pair{model.IndexOfNode(0), DropPlace::On}})
    {
        core::String reason;
        ModelDrop const drop = TreeDrop(model, {0}, target, place, DropEffect::Move);
        EXPECT_EQ(model.CanDrop(drop, reason), DropEffect::None);
        EXPECT_EQ(ModelText(reason), "A node cannot go inside itself");
        EXPECT_FALSE(model.Drop(drop));
    }
    EXPECT_EQ(TreeList(model, -1), (std::vector<int>{0, 2}));
    EXPECT_EQ(TreeList(model, 0), (std::vector<int>{1}));
    // Rows of another model are refused.
    TreeModel other;
    ModelDrop foreign = TreeDrop(model, {0}, ModelIndex(), DropPlace::After, DropEffect::Move);
    foreign.source = &other;
    core::String reason;
    EXPECT_EQ(model.CanDrop(foreign, reason), DropEffect::None);
}

TEST(TreeModels, TextDropsAddNodes)
{
    TreeModel model;
    model.AddNode(-1, u8"a");
    model.AddNode(0, u8"a1");
    DragPayload payload;
    payload.type = core::String(u8"text");
    payload.label = core::String(u8"label");
    ModelDrop drop;
    drop.payload = &payload;
    drop.target = model.IndexOfNode(0);
    drop.place = DropPlace::On;
    drop.effect = DropEffect::Move;
    core::String reason;
    EXPECT_EQ(model.CanDrop(drop, reason), DropEffect::Copy);
    EXPECT_TRUE(model.Drop(drop));
    EXPECT_EQ(TreeList(model, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(ModelText(model.TextOf(2)), "label");
    payload.value = core::Variant::From<core::String>(core::String(u8"value"));
    drop.target = model.IndexOfNode(0);
    drop.place = DropPlace::Before;
    EXPECT_TRUE(model.Drop(drop));
    EXPECT_EQ(TreeList(model, -1), (std::vector<int>{3, 0}));
    EXPECT_EQ(ModelText(model.TextOf(3)), "value");
    payload.type = core::String(u8"file");
    EXPECT_FALSE(model.Drop(drop));
}

TEST(TreeModels, DeepChainsDetachWithoutRecursion)
{
    TreeModel model;
    int parent = -1;
    for (int i = 0; i < 100000; ++i)
        parent = model.AddNode(parent, u8"n");
    model.RemoveNode(0);
    EXPECT_FALSE(model.IsLive(99999));
    EXPECT_EQ(model.RowCount(ModelIndex()), 0u);
}

// A node added with another node's text, whole or in part, holds what a copy
// of those bytes gives: the new node may move the nodes the view reads.
TEST(TreeModel, ANodeAddedWithAnotherNodesTextMatchesACopy)
{
    std::string const longText(40, 'n');
    for (std::string const& word : {std::string("abc"), longText})
    {
        for (core::usize from : {core::usize(0), core::usize(1)})
        {
            for (int count = 1; count <= 9; ++count)
            {
                TreeModel model;
                for (int i = 0; i < count; ++i)
                    model.AddNode(-1, foundation::gui::testing::View(word.c_str()));
                std::string const copy = word.substr(from);
                int const id = model.AddNode(0, model.TextOf(count - 1).SubStr(from, copy.size()));
                EXPECT_EQ(ModelText(model.TextOf(id)), copy) << word << " from " << from << " after " << count;
            }
        }
    }
}

} // namespace
} // namespace foundation::gui
