// Tree models: node ids, moves, and drops that rearrange or add nodes.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "ItemModelTestSupport.h"
#include "Support/PythonPeer.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

using testing::ModelLog;
using testing::ModelText;

// Runs edits and drops on tree models and compares the resulting structure, and what the model
// announces to a listening log, with expected lists. Ids are given out in the order of adding,
// which lets the tests name nodes by plain numbers, while rows shift with each edit. One test
// replays random edits that a Python program has worked out on a simple tree of its own. The
// others pin down edge cases of ids, moves, indexes and drops. A log is attached to its model
// before the edits of interest and removed before it is destroyed.
std::vector<int> TreeList(TreeModel const& model, int parent)
{
    std::vector<int> out;
    ModelIndex const index = parent < 0 ? ModelIndex() : model.IndexOfNode(parent);
    for (u64 row = 0; row < model.RowCount(index); ++row)
        out.push_back(model.ChildIdAt(index, static_cast<int>(row)));
    return out;
}

// Describes a drag of the model's own nodes. Naming the model as the source is what makes the drop
// a rearrangement; a text drop leaves the source unset and carries a payload instead.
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

// A plain Python tree of parent links and child lists takes the same random
// adds, removes (of live and dead ids) and moves (into their own subtree
// too, positions past the end) and says after each what the model must
// announce and, for every id, whether it is live, its row, its index and
// its parent's index, and its child count.
constexpr char const* kTreeReference = R"PY(
import random, sys
rnd = random.Random(20270101)
out = open(sys.argv[1], 'w')
for run in range(40):
    parent, children, removed, roots = [], [], [], []
    def lst(p): return roots if p == -1 else children[p]
    def live(i): return 0 <= i < len(parent) and not removed[i]
    def row(i): return lst(parent[i]).index(i) if live(i) else -1
    def where(p): return '' if p == -1 else ' in %d:%d' % (row(p), p)
    def within(i, a):
        while i != -1 and live(i):
            if i == a: return True
            i = parent[i]
        return False
    out.write('N\n')
    for step in range(120):
        alive = [i for i in range(len(parent)) if live(i)]
        kind = rnd.random()
        if kind < 0.5 or not alive:
            p = rnd.choice([-1] + alive)
            parent.append(p); children.append([]); removed.append(False)
            lst(p).append(len(parent) - 1)
            op, said = 'A %d' % p, 'insert%s %d 1' % (where(p), len(lst(p)) - 1)
        elif kind < 0.7:
            i = rnd.randrange(len(parent))
            op, said = 'R %d' % i, '-'
            if live(i):
                said = 'remove%s %d 1' % (where(parent[i]), row(i))
                lst(parent[i]).remove(i)
                stack = [i]
                while stack:
                    n = stack.pop(); removed[n] = True; stack += children[n]; children[n] = []
        else:
            i = rnd.randrange(len(parent))
            p = rnd.choice([-1] + alive)
            at = rnd.randrange(8)
            op, said = 'M %d %d %d' % (i, p, at), '-'
            if live(i) and (p == -1 or live(p)) and not (p != -1 and within(p, i)):
                lst(parent[i]).remove(i)
                l = lst(p)
                l.insert(min(at, len(l)), i)
                parent[i] = p
                said = 'reset'
        dump = []
        for i in range(len(parent)):
            if live(i):
                pi = '-' if parent[i] == -1 else '%d:%d' % (row(parent[i]), parent[i])
                dump.append('%d:%d/%s/%d' % (row(i), i, pi, len(children[i])))
            else:
                dump.append('x')
        out.write('%s|%s|%s %s\n' % (op, said, ' '.join(dump), ','.join(map(str, roots))))
)PY";

// Writes the tree in the reference's format: row:id, parent row:id or "-", and child count for
// each id, then the top-level ids. With node 1 inside node 0 that is "0:0/-/1 0:1/0:0/0 0". The
// count includes removed ids, so dead ones are checked too.
std::string TreeDump(TreeModel const& model, int count)
{
    std::string dump;
    for (int id = 0; id < count; ++id)
    {
        if (!dump.empty())
            dump += ' ';
        ModelIndex const index = model.IndexOfNode(id);
        if (!model.IsLive(id) || !index.IsValid())
        {
            // A dead id must be not live, have no valid index and be at row -1. If these answers
            // disagree, "?" is written, which the reference never contains, so the line is bound
            // to differ.
            dump += model.IsLive(id) || index.IsValid() || model.RowOf(id) != -1 ? "?" : "x";
            continue;
        }
        ModelIndex const parent = model.ParentIndex(index);
        // Goes back from row and parent to an index. If that finds another node, or the row
        // disagrees, the "!" makes the line differ.
        ModelIndex const again = model.Index(index.row, 0, parent);
        if (again.id != id || model.RowOf(id) != index.row)
            dump += "!";
        dump += std::to_string(index.row) + ":" + std::to_string(index.id) + "/" +
                (parent.IsValid() ? std::to_string(parent.row) + ":" + std::to_string(parent.id) : "-") + "/" +
                std::to_string(model.RowCount(index));
    }
    // The separator is written even when there are no top-level nodes, because the reference does
    // the same.
    dump += ' ';
    for (u64 row = 0; row < model.RowCount(ModelIndex()); ++row)
        dump += (row == 0 ? "" : ",") + std::to_string(model.ChildIdAt(ModelIndex(), static_cast<int>(row)));
    return dump;
}

TEST(TreeModels, IndexesAndRowsMatchAPlainTreeThroughEdits)
{
    if (!::foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> const lines = ::foundation::testing::PythonPeerLines(kTreeReference, {});
    // 40 runs, each with one "N" line and 120 steps. A shortfall would mean that the peer stopped
    // early and fewer edits were checked.
    ASSERT_EQ(lines.size(), 40u * 121u);
    TreeModel model;
    ModelLog log;
    model.AddClient(&log);
    int nodes = 0;
    int differ = 0;
    for (std::string const& line : lines)
    {
        if (line == "N")
        {
            // Starts the next run on the same model. Clearing makes ids begin at 0 again, so the
            // count of added nodes restarts with it.
            model.Clear();
            nodes = 0;
            continue;
        }
        // The operation is the part before the first bar; after it come the expected announcement
        // and the dump.
        size_t const bar = line.find('|');
        std::istringstream op(line.substr(0, bar));
        char kind = 0;
        int a = 0, b = 0, c = 0;
        op >> kind >> a;
        // Drops what earlier edits, or the clearing between runs, announced, so the log holds this
        // step alone.
        log.heard.clear();
        if (kind == 'A')
        {
            // The new id equals the number of nodes added in this run, removed ones included.
            EXPECT_EQ(model.AddNode(a, u8"n"), nodes);
            ++nodes;
        }
        else if (kind == 'R')
            model.RemoveNode(a);
        else
        {
            op >> b >> c;
            // A move that is carried out is expected to say "reset" and a refused one "-", so the
            // first letter gives the expected result. The node is taken out before the position is
            // counted: moving 0 to position 2 among 0, 1, 2 gives 1, 2, 0. Positions past the end
            // mean the end.
            EXPECT_EQ(model.MoveNode(a, b, static_cast<u64>(c)), line[bar + 1] == 'r') << line;
        }
        // An edit may announce one thing at most. Several announcements become "many", which
        // matches no expected line.
        std::string const said = log.heard.empty() ? "-" : log.heard.size() == 1 ? log.heard[0] : "many";
        std::string const seen = said + "|" + TreeDump(model, nodes);
        // The counter rises on a mismatch alone, and the first three are printed in full. One
        // early fault tends to spoil all later lines of a run, so the rest are just counted.
        if (seen != line.substr(bar + 1) && ++differ <= 3)
            ADD_FAILURE() << line << "\n  got " << seen;
    }
    EXPECT_EQ(differ, 0);
    model.RemoveClient(&log);
}

TEST(TreeModels, IdsAreNeverReusedUntilClear)
{
    TreeModel model;
    ModelLog log;
    model.AddClient(&log);
    EXPECT_EQ(model.AddNode(-1, u8"a"), 0);
    EXPECT_EQ(model.AddNode(0, u8"b"), 1);
    // An announcement gives the first row and the number of rows, preceded by the parent as row:id
    // unless the rows are at the top level.
    EXPECT_EQ(log.heard, (std::vector<std::string>{"insert 0 1", "insert in 0:0 0 1"}));
    // Removing a node takes its subtree along, so node 1 dies with node 0. The next id is still 2.
    model.RemoveNode(0);
    EXPECT_FALSE(model.IsLive(0));
    EXPECT_FALSE(model.IsLive(1));
    EXPECT_EQ(model.RowCount(ModelIndex()), 0u);
    EXPECT_EQ(model.AddNode(-1, u8"c"), 2);
    // A removed node keeps its text.
    EXPECT_EQ(ModelText(model.TextOf(1)), "b");
    EXPECT_EQ(ModelText(model.TextOf(9)), "");
    // Removing a node that is already dead must be harmless.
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
    // Attached after the tree is built, so the log starts empty and a refused move can be seen to
    // announce nothing.
    ModelLog log;
    model.AddClient(&log);
    // Refused in turn: a move under its own child, under itself, and under an id that does not
    // exist.
    EXPECT_FALSE(model.MoveNode(0, 1, 0));
    EXPECT_FALSE(model.MoveNode(0, 0, 0));
    EXPECT_FALSE(model.MoveNode(0, 7, 0));
    EXPECT_TRUE(log.heard.empty());
    // Position 99 is past the end, so node 1 goes last. The move is announced as one reset, not as
    // a removal and an insertion.
    EXPECT_TRUE(model.MoveNode(1, -1, 99));
    EXPECT_EQ(TreeList(model, -1), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(log.heard, (std::vector<std::string>{"reset"}));
    EXPECT_TRUE(model.MoveNode(0, 2, 0));
    // The first node is looked for in the subtree of the second, and a node counts as within
    // itself.
    EXPECT_TRUE(model.IsWithin(0, 2));
    EXPECT_TRUE(model.IsWithin(2, 2));
    EXPECT_FALSE(model.IsWithin(2, 0));
    // An index holds row, column and id. Node 2 was at row 1 and moved up to row 0 when node 0
    // left the top level.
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
    // An empty text is still a String value, whereas a missing icon, below, gives an empty value.
    EXPECT_EQ(model.Data(first, ModelRole::Display).GetType(), Variant::Type::String);
    EXPECT_TRUE(model.Data(first, ModelRole::Icon).IsEmpty());
    ModelIndex const second = model.Index(1, 0, ModelIndex());
    EXPECT_EQ(ModelText(model.Data(second, ModelRole::Icon).AsString()), "folder.svg");
    EXPECT_EQ(ModelText(model.Data(second, ModelRole::IconClass).AsString()), "folder");
    EXPECT_TRUE(model.Data(second, ModelRole::RowClasses).IsEmpty());
    EXPECT_EQ(model.Index(5, 0, ModelIndex()), ModelIndex());
    // The row is checked but the column is not: column 7 is kept in the index, which still names
    // node 0.
    EXPECT_EQ(model.Index(0, 7, ModelIndex()), (ModelIndex{0, 7, 0}));
    EXPECT_EQ(model.Index(0, 0, second), (ModelIndex{0, 0, 2}));
    EXPECT_TRUE(model.HasChildren(second));
    // For the nested node 2 this lookup gives the invalid index, while the lookup by node finds it
    // under its parent.
    EXPECT_EQ(model.IndexOfId(2), ModelIndex());
    EXPECT_EQ(model.IndexOfNode(2), (ModelIndex{0, 0, 2}));
    EXPECT_EQ(model.RowOf(2), 0);
    ModelLog log;
    model.AddClient(&log);
    model.SetText(2, u8"renamed");
    // An unknown id is ignored, so the log holds just the change of node 2, at row 0 under row 1,
    // id 1.
    model.SetText(9, u8"x");
    EXPECT_EQ(log.heard, (std::vector<std::string>{"change in 1:1 0 1"}));
    model.RemoveClient(&log);
}

TEST(TreeModels, RearrangingDropsMoveNodesWhateverEffectWasAsked)
{
    // The place is tied to the target node, not to its old row number. Dragging 0 and 1 after 3
    // first leaves 2, 3 and then puts them behind 3 in their order: 2, 3, 0, 1. Asking for a copy
    // gives the same result and adds no nodes.
    struct Case
    {
        char const* name;
        std::initializer_list<u64> ids;
        // -1 stands for a drop below the last row, passed on as the invalid index.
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
        // A fresh model for each case, so ids, texts and starting rows are the same numbers.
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
    // All three would put node 0 into its own subtree: on its child, on itself, and before its
    // child, where the new parent would be node 0.
    for (auto [target, place] : {std::pair{model.IndexOfNode(1), DropPlace::On},
                                 std::pair{model.IndexOfNode(1), DropPlace::Before},
                                 std::pair{model.IndexOfNode(0), DropPlace::On}})
    {
        core::String reason;
        ModelDrop const drop = TreeDrop(model, {0}, target, place, DropEffect::Move);
        EXPECT_EQ(model.CanDrop(drop, reason), DropEffect::None);
        EXPECT_EQ(ModelText(reason), "A node cannot go inside itself");
        // Dropping without heeding the answer above must be refused as well, and the lists below
        // show that nothing moved.
        EXPECT_FALSE(model.Drop(drop));
    }
    EXPECT_EQ(TreeList(model, -1), (std::vector<int>{0, 2}));
    EXPECT_EQ(TreeList(model, 0), (std::vector<int>{1}));
    // Rows of another model are refused.
    TreeModel other;
    ModelDrop foreign = TreeDrop(model, {0}, ModelIndex(), DropPlace::After, DropEffect::Move);
    // Id 0 exists in this model too, so it is the source, not the id, that must decide.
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
    // The drop keeps a pointer, so changes made to the payload further down are seen by the same
    // drop.
    drop.payload = &payload;
    drop.target = model.IndexOfNode(0);
    drop.place = DropPlace::On;
    drop.effect = DropEffect::Move;
    core::String reason;
    // A text from outside can only be added, so a requested move is answered with a copy.
    EXPECT_EQ(model.CanDrop(drop, reason), DropEffect::Copy);
    EXPECT_TRUE(model.Drop(drop));
    EXPECT_EQ(TreeList(model, 0), (std::vector<int>{1, 2}));
    // The payload has no value yet, so its label becomes the text. Once a value is set below, it
    // goes ahead of the label.
    EXPECT_EQ(ModelText(model.TextOf(2)), "label");
    payload.value = core::Variant::From<core::String>(core::String(u8"value"));
    drop.target = model.IndexOfNode(0);
    // Before a top-level node means its parent's list, so the new node 3 lands at the top level in
    // front of 0.
    drop.place = DropPlace::Before;
    EXPECT_TRUE(model.Drop(drop));
    EXPECT_EQ(TreeList(model, -1), (std::vector<int>{3, 0}));
    EXPECT_EQ(ModelText(model.TextOf(3)), "value");
    payload.type = core::String(u8"file");
    // Other payload types are refused, although the value and the target are still usable.
    EXPECT_FALSE(model.Drop(drop));
}

TEST(TreeModels, DeepChainsDetachWithoutRecursion)
{
    TreeModel model;
    int parent = -1;
    for (int i = 0; i < 100000; ++i)
        parent = model.AddNode(parent, u8"n");
    // Each node is the only child of the one before, so one call per level would go 100000 deep
    // and could exhaust the stack. Removing the top node has to reach the deepest one all the
    // same.
    model.RemoveNode(0);
    EXPECT_FALSE(model.IsLive(99999));
    EXPECT_EQ(model.RowCount(ModelIndex()), 0u);
}

// A node added with another node's text, whole or in part, holds what a copy
// of those bytes gives: the new node may move the nodes the view reads.
TEST(TreeModel, ANodeAddedWithAnotherNodesTextMatchesACopy)
{
    // A short and a long text, since a string may keep short bytes inside itself, where they move
    // along with the node, and long ones elsewhere.
    std::string const longText(40, 'n');
    for (std::string const& word : {std::string("abc"), longText})
    {
        for (core::usize from : {core::usize(0), core::usize(1)})
        {
            // Several counts, so that for some of them the addition is likely to outgrow the node
            // storage and move the existing nodes.
            for (int count = 1; count <= 9; ++count)
            {
                TreeModel model;
                for (int i = 0; i < count; ++i)
                    model.AddNode(-1, foundation::gui::testing::View(word.c_str()));
                std::string const copy = word.substr(from);
                // The view points into the last node's own text while the new node is being added.
                // Starting at 1 it begins inside that text: "abc" must give "bc".
                int const id = model.AddNode(0, model.TextOf(count - 1).SubStr(from, copy.size()));
                EXPECT_EQ(ModelText(model.TextOf(id)), copy) << word << " from " << from << " after " << count;
            }
        }
    }
}

} // namespace
} // namespace foundation::gui
