// The model interface's defaults, its notifications and stable row ids.
#include "Foundation/Gui/Items/ItemModel.h"
#include "ItemModelTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace foundation::gui
{
namespace
{

using testing::ModelLog;

// Rows are their ids; only the interface's defaults answer the rest.
class CountingModel final : public IModel
{
public:
    explicit CountingModel(u64 rows) : rows(rows) {}
    // Only the root has rows. A valid parent answers 0, which is what makes the default
    // HasChildren false for each row.
    u64 RowCount(ModelIndex const& parent) const override { return parent.IsValid() ? 0 : rows; }
    u64 ColumnCount() const override { return 2; }
    Variant Data(ModelIndex const&, ModelRole) const override { return Variant(); }
    u64 rows;
};

// Reads the ids through At, row by row, so the comparisons also check that Size and At agree.
std::vector<u64> IdsOf(RowIds const& ids)
{
    std::vector<u64> out;
    for (u64 row = 0; row < ids.Size(); ++row)
        out.push_back(ids.At(row));
    return out;
}

TEST(ItemModelInterface, IndexesAndDefaultSlots)
{
    ModelIndex const root;
    EXPECT_EQ(root.row, -1);
    EXPECT_EQ(root.column, 0);
    EXPECT_EQ(root.id, -1);
    EXPECT_FALSE(root.IsValid());
    // Validity needs a row and a column that are not negative, and the id plays no part: {0, -1,
    // 5} fails although it has an id, while {0, 0, -7} passes.
    EXPECT_FALSE((ModelIndex{0, -1, 5}.IsValid()));
    EXPECT_TRUE((ModelIndex{0, 0, -7}.IsValid()));

    CountingModel model(5);
    // An id of -1 means that none was given, so the row number stands in: row 3 gives 3. An
    // explicit id such as 17 wins over the row.
    EXPECT_EQ(model.IdOf(ModelIndex{3, 0, -1}), 3u);
    EXPECT_EQ(model.IdOf(ModelIndex{3, 0, 17}), 17u);
    // The root has neither row nor id, so it gets the all-ones value, which cannot be mistaken for
    // a row.
    EXPECT_EQ(model.IdOf(root), ~u64(0));
    EXPECT_EQ(model.IndexOfId(4), (ModelIndex{4, 0, -1}));
    EXPECT_EQ(model.IndexOfId(5), root);
    // Index only packs its arguments: row 9, column 7 comes back from a model of 5 rows and 2
    // columns. Callers that need a real cell have to ask IsValidIndex.
    EXPECT_EQ(model.Index(9, 7, root), (ModelIndex{9, 7, -1}));
    EXPECT_TRUE(model.IsValidIndex(ModelIndex{4, 1, -1}));
    EXPECT_FALSE(model.IsValidIndex(ModelIndex{5, 0, -1}));
    EXPECT_FALSE(model.IsValidIndex(ModelIndex{0, 2, -1}));
    EXPECT_TRUE(model.HasChildren(root));
    EXPECT_FALSE(model.HasChildren(ModelIndex{0, 0, -1}));
    // Filled beforehand, so the check below can tell a default CanDrop that leaves the reason
    // alone from one that clears it.
    core::String reason(u8"kept");
    EXPECT_EQ(model.CanDrop(ModelDrop{}, reason), DropEffect::None);
    EXPECT_EQ(testing::ModelText(reason), "kept");
    EXPECT_FALSE(model.SetData(ModelIndex{0, 0, -1}, Variant(1)));
    EXPECT_FALSE(model.Sort(0, SortOrder::Ascending));
    EXPECT_TRUE(model.IsSelectable(ModelIndex{0, 0, -1}));
    EXPECT_FALSE(model.IsEditable(ModelIndex{0, 0, -1}));
}

// Overrides the reset alone, so each row notification must reach it through the interface's
// default handlers, which fall back to a reset.
class ResetOnlyClient final : public IModelClient
{
public:
    void OnModelReset() override { ++resets; }
    int resets = 0;
};

TEST(ItemModelInterface, ClientsHearEachNotificationInOrder)
{
    CountingModel model(3);
    ModelLog log;
    ResetOnlyClient resetOnly;
    model.AddClient(&log);
    // A null client is ignored; the five passes below would otherwise have to call through it.
    model.AddClient(nullptr);
    model.AddClient(&resetOnly);
    model.NotifyRowsInserted(ModelIndex(), 1, 2);
    model.NotifyRowsRemoved(ModelIndex(), 0, 1);
    model.NotifyRowsMoved(ModelIndex(), 0, 1, 2);
    model.NotifyRowsChanged(ModelIndex(), 2, 1);
    model.NotifyReset();
    EXPECT_EQ(log.heard, (std::vector<std::string>{"insert 1 2", "remove 0 1", "move 0 1 2", "change 2 1", "reset"}));
    // Four row notifications, each turned into a reset, and the real reset make five.
    EXPECT_EQ(resetOnly.resets, 5);

    // Twice registered, twice heard, twice removed.
    model.AddClient(&log);
    log.heard.clear();
    model.NotifyReset();
    EXPECT_EQ(log.heard.size(), 2u);
    model.RemoveClient(&log);
    log.heard.clear();
    model.NotifyReset();
    EXPECT_EQ(log.heard.size(), 1u);
    model.RemoveClient(&log);
    // Both registrations are gone by now, so this third removal finds nothing and must do no harm.
    model.RemoveClient(&log);
    log.heard.clear();
    model.NotifyReset();
    EXPECT_TRUE(log.heard.empty());
    model.RemoveClient(&resetOnly);
}

// Removes a client (itself or another) the first time it hears anything, or
// adds one.
class MeddlingClient final : public IModelClient
{
public:
    MeddlingClient(IModel& model, std::vector<int>& order, int name) : model(model), order(order), name(name) {}
    void OnModelReset() override
    {
        order.push_back(name);
        // exchange clears the pointer before the model is called, so the removal happens once even
        // if the client is called again, in this pass or a later one.
        if (remove != nullptr)
            model.RemoveClient(std::exchange(remove, nullptr));
        if (add != nullptr)
            model.AddClient(std::exchange(add, nullptr));
    }
    IModel& model;
    // Shared by all the clients of a test, so it shows the order of calls across them and not just
    // each one's count.
    std::vector<int>& order;
    int name;
    IModelClient* remove = nullptr;
    IModelClient* add = nullptr;
};

TEST(ItemModelInterface, ClientsRemovedDuringAPassSkipNobody)
{
    struct Case
    {
        char const* name;
        int remover;
        int removed;
        // Only the removal of a client still ahead shortens the pass: when 1 removes 2, the calls
        // are 0, 1, 3. Removing an earlier client, or the one being called, shifts the list under
        // the pass, which must step back by one so as not to skip the next.
        std::vector<int> expected;
    };
    // Four clients 0..3; client `remover` removes client `removed` while it is called.
    Case const cases[] = {
        {"itself", 1, 1, {0, 1, 2, 3}},
        {"an earlier one", 2, 0, {0, 1, 2, 3}},
        {"a later one", 1, 2, {0, 1, 3}},
        {"the first removes itself", 0, 0, {0, 1, 2, 3}},
        {"the last removes the first", 3, 0, {0, 1, 2, 3}},
    };
    for (Case const& c : cases)
    {
        CountingModel model(0);
        std::vector<int> order;
        // The model keeps the raw pointers it is given. Separate allocations keep each client's
        // address fixed while the vector grows.
        std::vector<std::unique_ptr<MeddlingClient>> clients;
        for (int i = 0; i < 4; ++i)
        {
            clients.push_back(std::make_unique<MeddlingClient>(model, order, i));
            model.AddClient(clients.back().get());
        }
        clients[static_cast<size_t>(c.remover)]->remove = clients[static_cast<size_t>(c.removed)].get();
        model.NotifyReset();
        EXPECT_EQ(order, c.expected) << c.name;
        // The removed client is gone from later passes.
        order.clear();
        model.NotifyReset();
        EXPECT_EQ(order.size(), 3u) << c.name;
    }
}

TEST(ItemModelInterface, AClientAddedDuringAPassHearsItAndNestedPassesStayApart)
{
    CountingModel model(0);
    std::vector<int> order;
    MeddlingClient first(model, order, 0);
    MeddlingClient late(model, order, 9);
    // The late client joins the end of the list while the pass is running, and the pass reads on
    // to the new end: 0, then 9.
    first.add = &late;
    model.AddClient(&first);
    model.NotifyReset();
    EXPECT_EQ(order, (std::vector<int>{0, 9}));

    // A client that notifies again from inside a pass, while the outer pass
    // loses a client before its position.
    class Renotifying final : public IModelClient
    {
    public:
        explicit Renotifying(IModel& model) : model(model) {}
        void OnModelReset() override
        {
            // Only the first call notifies again. OnRowsChanged is not overridden and comes back
            // here as a reset, so without the depth check the recursion would not end.
            if (depth++ == 0)
                model.NotifyRowsChanged(ModelIndex(), 0, 1);
        }
        IModel& model;
        int depth = 0;
    };
    CountingModel nested(0);
    std::vector<int> heard;
    MeddlingClient a(nested, heard, 1);
    Renotifying b(nested);
    MeddlingClient c(nested, heard, 3);
    nested.AddClient(&a);
    nested.AddClient(&b);
    nested.AddClient(&c);
    c.remove = &a;
    nested.NotifyReset();
    // The inner pass calls a, b and c, which removes a; the outer pass, at
    // b, then goes on with c instead of skipping it.
    EXPECT_EQ(heard, (std::vector<int>{1, 1, 3, 3}));
}

TEST(ItemModelRowIds, IdsAreNeverHandedOutTwice)
{
    RowIds ids;
    EXPECT_EQ(ids.Size(), 0u);
    EXPECT_EQ(ids.RowOf(0), -1);
    ids.Reset(3);
    EXPECT_EQ(IdsOf(ids), (std::vector<u64>{0, 1, 2}));
    ids.Remove(1);
    // Row 1 gets the fresh id 3 and not the freed 1, so an id saved for the removed row cannot
    // come to mean another row.
    ids.Insert(1);
    EXPECT_EQ(IdsOf(ids), (std::vector<u64>{0, 3, 2}));
    EXPECT_EQ(ids.RowOf(3), 1);
    EXPECT_EQ(ids.RowOf(2), 2);
    // Reset does not restart the counter. Ids 0 to 3 are used up, so the two rows get 4 and 5.
    ids.Reset(2);
    EXPECT_EQ(IdsOf(ids), (std::vector<u64>{4, 5}));
    EXPECT_EQ(ids.RowOf(1), -1);
    EXPECT_EQ(ids.RowOf(5), 1);
    EXPECT_EQ(ids.At(2), ~u64(0));
}

TEST(ItemModelRowIds, MovesAndKeptIds)
{
    RowIds ids;
    ids.Reset(3);
    // The target counts rows after the moved one is taken out: {0, 1, 2} without its first is {1,
    // 2}, and putting 0 back at row 2 gives {1, 2, 0}.
    ids.Move(0, 2);
    EXPECT_EQ(IdsOf(ids), (std::vector<u64>{1, 2, 0}));
    EXPECT_EQ(ids.RowOf(0), 2);

    RowIds kept;
    kept.Reset(2);
    kept.InsertId(0, 7);
    EXPECT_EQ(IdsOf(kept), (std::vector<u64>{7, 0, 1}));
    EXPECT_EQ(kept.RowOf(7), 0);
    // InsertId does not advance the fresh ids.
    kept.Insert(3);
    // Reset(2) handed out 0 and 1, so the next fresh id is 2, not 8, although 7 is in the list.
    EXPECT_EQ(kept.At(3), 2u);
}

TEST(ItemModelRowIds, LookupsFollowRandomChanges)
{
    RowIds ids;
    // A plain vector that is searched from the start serves as the reference. It is slow, but
    // simple enough to be trusted to show what RowIds should answer.
    std::vector<u64> plain;
    u64 next = 0;
    unsigned seed = 12345;
    // A fixed seed gives the same steps in each run, so a failure can be repeated. The low bits of
    // such a generator repeat after short periods, so bits 8 to 23 are used.
    auto random = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int step = 0; step < 2000; ++step)
    {
        unsigned const op = random() % 4;
        // An empty list has to insert, because the remove and move branches take a remainder by
        // its size.
        if (op == 0 || plain.empty())
        {
            // One more than the size, so that inserting after the last row is tried too.
            u64 const row = random() % (plain.size() + 1);
            ids.Insert(row);
            plain.insert(plain.begin() + static_cast<long>(row), next++);
        }
        else if (op == 1)
        {
            u64 const row = random() % plain.size();
            ids.Remove(row);
            plain.erase(plain.begin() + static_cast<long>(row));
        }
        else if (op == 2)
        {
            u64 const from = random() % plain.size();
            u64 const to = random() % plain.size();
            ids.Move(from, to);
            // Read before the erase, which shifts the rows after it. RowIds has already moved by
            // now, so both sides do the same move with the same two numbers.
            u64 const id = plain[from];
            plain.erase(plain.begin() + static_cast<long>(from));
            plain.insert(plain.begin() + static_cast<long>(to), id);
        }
        else
        {
            // Ids run from 0 to next, so the lookups include removed ids and one not yet handed
            // out; both must give -1.
            u64 const id = random() % (next + 1);
            auto found = std::find(plain.begin(), plain.end(), id);
            EXPECT_EQ(ids.RowOf(id), found == plain.end() ? -1 : static_cast<int>(found - plain.begin()));
        }
    }
    EXPECT_EQ(IdsOf(ids), plain);
}

} // namespace
} // namespace foundation::gui
