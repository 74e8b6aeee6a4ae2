// Table models with typed editing, and the sorting proxy over them.
#include "Foundation/Gui/Items/SortingProxyModel.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "ItemModelTestSupport.h"
#include "Support/PythonPeer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

using testing::ModelLog;
using testing::ModelString;
using testing::ModelText;

// The elements of an initializer list are const, so the cells are copied and not moved into the
// array.
core::Array<Variant> TableCells(std::initializer_list<Variant> cells)
{
    core::Array<Variant> out;
    for (Variant const& cell : cells)
        out.PushBack(cell);
    return out;
}

// Takes char literals like the list helpers do, so a test can write its titles as plain words. The
// number of titles is the number of columns the model shows.
core::Array<core::String> TableColumns(std::initializer_list<char const*> titles)
{
    core::Array<core::String> out;
    for (char const* title : titles)
        out.PushBack(ModelString(title));
    return out;
}

// A one-column table of the given values.
void FillColumn(TableModel& model, std::vector<Variant> const& values)
{
    // Each value becomes one row, so the position of a value in the list is its source row and
    // also its id in a new model.
    model.SetColumns(TableColumns({"value"}));
    for (Variant const& value : values)
        model.AddRow(TableCells({value}));
}

// Entry i is the source row shown at proxy row i. For values 3, 1, 2, 1 sorted upwards the map is
// 1, 3, 2, 0.
std::vector<int> ProxyMap(SortingProxyModel const& proxy)
{
    std::vector<int> out;
    for (u64 row = 0; row < proxy.RowCount(ModelIndex()); ++row)
        out.push_back(proxy.SourceRow(static_cast<int>(row)));
    return out;
}

TEST(TableModels, CellsBeyondTheColumnsAreKeptButNotShown)
{
    TableModel model;
    model.SetColumns(TableColumns({"a", "b"}));
    model.AddRow(TableCells({Variant(1), Variant(2), Variant(3)}));
    EXPECT_EQ(model.ColumnCount(), 2u);
    EXPECT_EQ(ModelText(model.ColumnName(1)), "b");
    EXPECT_EQ(ModelText(model.ColumnName(5)), "");
    // The third cell has no column, so the index is invalid and Data gives nothing, although Cell,
    // which goes straight to the stored row, still returns 3.
    EXPECT_FALSE(model.IsValidIndex(ModelIndex{0, 2, -1}));
    EXPECT_TRUE(model.Data(ModelIndex{0, 2, -1}, ModelRole::Display).IsEmpty());
    EXPECT_EQ(model.Cell(0, 2).AsInt(), 3);
    // The sort key keeps the type of the cell. Sorting as text would put 10 before 9.
    EXPECT_EQ(model.Data(ModelIndex{0, 1, -1}, ModelRole::SortKey).GetType(), Variant::Type::Int);
    EXPECT_TRUE(model.Data(ModelIndex{0, 1, -1}, ModelRole::Icon).IsEmpty());
}

TEST(TableModels, SetCellExtendsTheRowAndAnnouncesOneChange)
{
    TableModel model;
    model.SetColumns(TableColumns({"a"}));
    model.AddRow(TableCells({Variant(1), Variant(2)}));
    ModelLog log;
    model.AddClient(&log);
    // The row grows from two cells to five, and the gap at 2 and 3 is filled with empty values.
    // That is still one change of one row. Row 3 does not exist, so the second call neither adds
    // it nor announces anything.
    model.SetCell(0, 4, Variant(u8"x"));
    model.SetCell(3, 0, Variant(1));
    EXPECT_EQ(log.heard, (std::vector<std::string>{"change 0 1"}));
    EXPECT_TRUE(model.Cell(0, 2).IsEmpty());
    EXPECT_TRUE(model.Cell(0, 3).IsEmpty());
    EXPECT_EQ(ModelText(model.Cell(0, 4).AsString()), "x");
    EXPECT_TRUE(model.Cell(0, 5).IsEmpty());
    model.RemoveClient(&log);
}

TEST(TableModels, EditedNumberCellsKeepTheirKind)
{
    struct Case
    {
        char const* name;
        // The cell holds the value before the edit, typed is what the editor passes in, and stored
        // is what must be there afterwards, which for a refused edit is the old value.
        Variant cell;
        Variant typed;
        bool taken;
        Variant stored;
    };
    // Text for an Int cell is read as a number and cut toward zero, so "-2.9" gives -2. It is
    // refused if anything but spaces is left over, or if the result does not fit 64 bits: -2^63
    // fits and 2^63 does not. A Float cell also takes infinity. String and empty cells have no
    // such rule and take on the type of the new value, so a String cell can end up as an Int.
    Case const cases[] = {
        {"Int from spaced text", Variant(7), Variant(u8" 42 "), true, Variant(42)},
        {"Int truncates", Variant(7), Variant(u8"2.9"), true, Variant(2)},
        {"Int truncates toward zero", Variant(7), Variant(u8"-2.9"), true, Variant(-2)},
        {"Int from an exponent", Variant(7), Variant(u8"1e3"), true, Variant(1000)},
        {"Int from a Float value", Variant(7), Variant(3.75), true, Variant(3)},
        {"Int refuses a trailing word", Variant(7), Variant(u8"4x"), false, Variant(7)},
        {"Int refuses blanks", Variant(7), Variant(u8" \t "), false, Variant(7)},
        {"Int refuses a vertical tab", Variant(7), Variant(u8"\v5"), false, Variant(7)},
        {"Int refuses 1e300", Variant(7), Variant(u8"1e300"), false, Variant(7)},
        {"Int refuses inf", Variant(7), Variant(u8"inf"), false, Variant(7)},
        {"Int refuses nan", Variant(7), Variant(u8"nan"), false, Variant(7)},
        {"Int refuses 2^63", Variant(7), Variant(u8"9223372036854775808"), false, Variant(7)},
        {"Int takes -2^63", Variant(7), Variant(u8"-9223372036854775808"), true, Variant(INT64_MIN)},
        {"Float from text", Variant(1.0), Variant(u8"2.5"), true, Variant(2.5)},
        {"Float keeps infinity", Variant(1.0), Variant(u8"inf"), true, Variant(INFINITY)},
        {"String takes anything", Variant(u8"s"), Variant(5), true, Variant(5)},
        {"empty takes anything", Variant(), Variant(u8"4x"), true, Variant(u8"4x")},
    };
    for (Case const& c : cases)
    {
        TableModel model;
        model.SetColumns(TableColumns({"a"}));
        model.AddRow(TableCells({c.cell}));
        ModelIndex const index{0, 0, -1};
        EXPECT_FALSE(model.SetData(index, c.typed)) << c.name << " before editing is on";
        model.SetEditable(true);
        // The log is attached after editing is switched on and after the refused first try, so it
        // holds only what the second SetData announces.
        ModelLog log;
        model.AddClient(&log);
        EXPECT_EQ(model.SetData(index, c.typed), c.taken) << c.name;
        Variant const now = model.Cell(0, 0);
        // The type is checked apart from the value because an Int and a Float of the same value
        // compare as equal. Without this, 2.0 stored for 2 would pass.
        EXPECT_EQ(now.GetType(), c.stored.GetType()) << c.name;
        EXPECT_EQ(now.Compare(c.stored), 0) << c.name;
        EXPECT_EQ(log.heard.size(), c.taken ? 1u : 0u) << c.name;
        model.RemoveClient(&log);
    }
}

TEST(TableModels, IdsKeepGrowingAcrossClear)
{
    TableModel model;
    model.SetColumns(TableColumns({"a"}));
    model.AddRow(TableCells({Variant(1)}));
    // The new row goes in front but takes the next id, so the ids read 1, 0. Row 9 is past the
    // end, so the third row is appended with id 2.
    model.InsertRow(0, TableCells({Variant(0)}));
    model.InsertRow(9, TableCells({Variant(2)}));
    EXPECT_EQ(model.IdOf(ModelIndex{0, 0, -1}), 1u);
    EXPECT_EQ(model.IndexOfId(2), (ModelIndex{2, 0, -1}));
    // Takes out id 1. Row 5 does not exist, and the call for it leaves the two remaining rows
    // alone.
    model.RemoveRow(0);
    model.RemoveRow(5);
    EXPECT_EQ(model.RowCount(ModelIndex()), 2u);
    // Clear removes the rows and keeps the columns and the id counter, so the next row gets 3. An
    // id remembered from before can therefore never point at a new row.
    model.Clear();
    model.AddRow(TableCells({Variant(1)}));
    EXPECT_EQ(model.IdOf(ModelIndex{0, 0, -1}), 3u);
    EXPECT_EQ(model.ColumnCount(), 1u);
}

TEST(SortingProxyModels, SortsStablyInBothDirections)
{
    TableModel table;
    FillColumn(table, {Variant(3), Variant(1), Variant(2), Variant(1)});
    // The proxy stores the table's address and listens to it, so the table is declared first and
    // outlives it.
    SortingProxyModel proxy(&table);
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(proxy.Sort(0, SortOrder::Ascending));
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_TRUE(proxy.Sort(0, SortOrder::Descending));
    // Descending is not the ascending map read backwards. Rows 1 and 3 both hold 1 and stay in
    // source order in both directions, where a reversal would give 0, 2, 3, 1.
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_TRUE(proxy.Sort(0, SortOrder::None));
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{0, 1, 2, 3}));
    // A column the source does not have leaves the source order.
    proxy.Sort(4, SortOrder::Ascending);
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{0, 1, 2, 3}));
    // Rows outside the proxy, on either side, map to -1 and not to a nearby row.
    EXPECT_EQ(proxy.SourceRow(-1), -1);
    EXPECT_EQ(proxy.SourceRow(4), -1);
}

TEST(SortingProxyModels, MixedColumnsSortByTypeThenValue)
{
    TableModel table;
    FillColumn(table, {Variant(u8"b"), Variant(5), Variant(2.5), Variant()});
    SortingProxyModel proxy(&table);
    proxy.Sort(0, SortOrder::Ascending);
    // The empty value comes first and the text last. Between them 2.5 stands before 5 although one
    // is a Float and the other an Int, so the two number types share one order by value.
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{3, 2, 1, 0}));
}

TEST(SortingProxyModels, ToggleSortAndForwarding)
{
    TableModel table;
    table.SetColumns(TableColumns({"a", "b", "c"}));
    table.AddRow(TableCells({Variant(2), Variant(u8"y"), Variant(1)}));
    table.AddRow(TableCells({Variant(1), Variant(u8"x"), Variant(2)}));
    SortingProxyModel proxy(&table);
    ModelLog log;
    proxy.AddClient(&log);
    // A column that was not sorted before starts ascending, and the same column again flips the
    // direction. Toggling never goes back to the unsorted state, for which Sort takes
    // SortOrder::None.
    proxy.ToggleSort(2);
    EXPECT_EQ(proxy.GetSortColumn(), 2);
    EXPECT_EQ(proxy.GetSortOrder(), SortOrder::Ascending);
    proxy.ToggleSort(2);
    EXPECT_EQ(proxy.GetSortOrder(), SortOrder::Descending);
    proxy.ToggleSort(2);
    EXPECT_EQ(proxy.GetSortOrder(), SortOrder::Ascending);
    proxy.ToggleSort(0);
    EXPECT_EQ(proxy.GetSortColumn(), 0);
    EXPECT_EQ(proxy.GetSortOrder(), SortOrder::Ascending);
    // One announcement per toggle, four in all.
    EXPECT_EQ(log.heard.size(), 4u);

    EXPECT_EQ(ModelText(proxy.ColumnName(1)), "b");
    EXPECT_EQ(proxy.ColumnCount(), 3u);
    // Column 0 holds 2 and 1, so source row 1 is now shown first and its second cell is x.
    EXPECT_EQ(ModelText(proxy.Data(ModelIndex{0, 1, -1}, ModelRole::Display).AsString()), "x");
    // Ids are the source's, so the proxy finds a row where it now stands.
    EXPECT_EQ(proxy.IdOf(ModelIndex{0, 0, -1}), 1u);
    EXPECT_EQ(proxy.IndexOfId(1), (ModelIndex{0, 0, -1}));
    // All bits set is the answer for a row that does not exist. Zero could not serve, since it is
    // the id of a real row.
    EXPECT_EQ(proxy.IdOf(ModelIndex{2, 0, -1}), ~u64(0));
    // The proxy has no editing switch of its own here: the same call fails and then works once the
    // table itself allows edits.
    EXPECT_FALSE(proxy.SetData(ModelIndex{0, 0, -1}, Variant(u8"5")));
    table.SetEditable(true);
    EXPECT_TRUE(proxy.IsEditable(ModelIndex{0, 0, -1}));
    // The edit goes to source row 1, and the text becomes an Int because that cell held one. With
    // 5 above 2 the row no longer sorts first, which is why the result is read from the table by
    // source row.
    EXPECT_TRUE(proxy.SetData(ModelIndex{0, 0, -1}, Variant(u8"5")));
    EXPECT_EQ(table.Cell(1, 0).AsInt(), 5);
    EXPECT_FALSE(proxy.SetData(ModelIndex{5, 0, -1}, Variant(u8"5")));
    // Drops onto a sorted table are refused.
    core::String reason;
    EXPECT_EQ(proxy.CanDrop(ModelDrop{}, reason), DropEffect::None);
    proxy.RemoveClient(&log);
}

TEST(SortingProxyModels, EverySourceChangeReachesClientsAsOneReset)
{
    TableModel table;
    FillColumn(table, {Variant(3), Variant(1), Variant(2)});
    SortingProxyModel proxy(&table);
    proxy.Sort(0, SortOrder::Ascending);
    ModelLog log;
    proxy.AddClient(&log);
    // Leaves 3 and 2, so the smaller value at source row 1 comes first. A single removed row can
    // shift all source row numbers after it, and the client hears a reset where the table reports
    // a removal.
    table.RemoveRow(1);
    EXPECT_EQ(log.heard, (std::vector<std::string>{"reset"}));
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{1, 0}));
    // The rows are now 3, 2, 0 and the map is 2, 1, 0. Changing 3 to 9 keeps that order, and the
    // client is still told.
    table.AddRow(TableCells({Variant(0)}));
    table.SetCell(0, 0, Variant(9));
    EXPECT_EQ(log.heard.size(), 3u);
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{2, 1, 0}));

    // Without a source it is empty; another source moves the registration.
    TableModel other;
    FillColumn(other, {Variant(1)});
    proxy.SetSource(&other);
    // The proxy no longer listens to this table, so the added row must not show up in it.
    table.AddRow(TableCells({Variant(4)}));
    EXPECT_EQ(proxy.RowCount(ModelIndex()), 1u);
    // The second table is declared after the proxy and is destroyed first, so letting go of it
    // here also keeps the proxy from holding the address of a dead model.
    proxy.SetSource(nullptr);
    EXPECT_EQ(proxy.RowCount(ModelIndex()), 0u);
    EXPECT_EQ(proxy.ColumnCount(), 0u);
    EXPECT_TRUE(proxy.Data(ModelIndex{0, 0, -1}, ModelRole::Display).IsEmpty());
    proxy.RemoveClient(&log);
}

// The order the plain insertion sort gives, two source reads per comparison.
std::vector<int> InsertionSortOrder(TableModel const& table, int column, bool ascending)
{
    std::vector<int> map(table.RowCount(ModelIndex()));
    std::iota(map.begin(), map.end(), 0);
    // Strict in both directions: equal keys never precede each other, so ties stay in source
    // order. Descending asks for a result above zero and does not swap a and b, which would differ
    // for NaN keys.
    auto precede = [&](int a, int b)
    {
        int const c = table.Data(ModelIndex{a, column, -1}, ModelRole::SortKey)
                          .Compare(table.Data(ModelIndex{b, column, -1}, ModelRole::SortKey));
        return ascending ? c < 0 : c > 0;
    };
    // Rows before i are already in order. Row v moves left past each neighbour it precedes and
    // stops at the first it does not, even if it would precede one further left. With NaN keys
    // that stop decides the result.
    for (size_t i = 1; i < map.size(); ++i)
    {
        int const v = map[i];
        size_t j = i;
        while (j > 0 && precede(v, map[j - 1]))
        {
            map[j] = map[j - 1];
            --j;
        }
        map[j] = v;
    }
    return map;
}

// A NaN key compares neither below nor equal to anything, so the order is
// only what the insertion sort makes of it: ascending, no key moves across
// the NaN; descending, everything does. The expected maps follow from that
// rule; keys (13 r) mod 34 with a NaN at row 20.
TEST(SortingProxyModels, NaNKeysGiveTheInsertionSortsOrder)
{
    TableModel table;
    table.SetColumns(TableColumns({"k"}));
    // 13 and 34 share no factor, so the keys are all different and no tie blurs the result. Row 20
    // would have had key 22 and gets the NaN instead.
    for (int row = 0; row < 34; ++row)
        table.AddRow(TableCells({row == 20 ? Variant(std::nan("")) : Variant(double((row * 13) % 34))}));
    SortingProxyModel proxy(&table);
    // Rows 0 to 19 are sorted among themselves, row 20 stays where it is, and rows 21 to 33 are
    // sorted behind it. Row 21 has key 1 and still comes after row 13 with key 33.
    proxy.Sort(0, SortOrder::Ascending);
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{0,  8,  16, 3,  11, 19, 6,  14, 1,  9,  17, 4,  12, 7,  15, 2,  10,
                                                 18, 5,  13, 20, 21, 29, 24, 32, 27, 22, 30, 25, 33, 28, 23, 31, 26}));
    EXPECT_EQ(ProxyMap(proxy), InsertionSortOrder(table, 0, true));
    // The NaN moves to the front past all twenty rows before it. Later rows would have to pass key
    // 33 of row 13 to reach it, and none is larger, so the other rows end up in plain descending
    // order.
    proxy.Sort(0, SortOrder::Descending);
    EXPECT_EQ(ProxyMap(proxy), (std::vector<int>{20, 13, 26, 5,  18, 31, 10, 23, 2,  15, 28, 7,  33, 12, 25, 4,  17,
                                                 30, 9,  22, 1,  14, 27, 6,  19, 32, 11, 24, 3,  16, 29, 8,  21, 0}));
    EXPECT_EQ(ProxyMap(proxy), InsertionSortOrder(table, 0, false));
}

TEST(SortingProxyModels, MergeSortEqualsTheInsertionSortOnRandomTables)
{
    // A fixed seed, so a reported round can be run again with the same table.
    std::mt19937 random(88);
    for (int round = 0; round < 1000; ++round)
    {
        TableModel table;
        table.SetColumns(TableColumns({"k"}));
        // Between 0 and 69 rows, which includes the empty table and the single row.
        int const rows = static_cast<int>(random() % 70);
        for (int row = 0; row < rows; ++row)
        {
            // Few distinct keys of mixed types, so ties and type order matter.
            Variant key;
            switch (random() % 5)
            {
            // Int keys are 0 to 3 and Float keys go from 0 to 3.5 in halves, so an Int 2 and a
            // Float 2.0 can meet and must count as a tie. The default branch leaves the key empty.
            case 0: key = Variant(static_cast<int>(random() % 4)); break;
            case 1: key = Variant(static_cast<double>(random() % 8) / 2.0); break;
            case 2: key = Variant(random() % 2 == 0 ? u8"a" : u8"B"); break;
            case 3: key = Variant(random() % 2 == 0); break;
            default: break;
            }
            table.AddRow(TableCells({key}));
        }
        SortingProxyModel proxy(&table);
        bool const ascending = random() % 2 == 0;
        proxy.Sort(0, ascending ? SortOrder::Ascending : SortOrder::Descending);
        // Stops at the first table that differs, since further rounds would only repeat the
        // report.
        ASSERT_EQ(ProxyMap(proxy), InsertionSortOrder(table, 0, ascending)) << "round " << round;
    }
}

// Python orders the same rows: its stable sorted() where the keys form one
// order (descending keeps ties in source order, as reverse=True does), and a
// plain insertion sort where they do not: a NaN, or whole numbers past 2^53
// beside floats, which equal a float each while differing among themselves.
constexpr char const* kSortReference = R"PY(
import functools, math, random, sys

def compare(a, b):
    (ta, va), (tb, vb) = a, b
    if {ta, tb} == {2, 3}:
        x, y = float(va), float(vb)
        return 0 if x == y else (-1 if x < y else 1)
    if ta != tb:
        return -1 if ta < tb else 1
    if ta == 3:
        return 0 if va == vb else (-1 if va < vb else 1)
    if ta == 4:
        va, vb = va.encode(), vb.encode()
    return 0 if va == vb else (-1 if va < vb else 1)

def insertion(keys, ascending):
    rows = list(range(len(keys)))
    for i in range(1, len(rows)):
        v, j = rows[i], i - 1
        while j >= 0 and (compare(keys[v], keys[rows[j]]) < 0 if ascending else compare(keys[v], keys[rows[j]]) > 0):
            rows[j + 1] = rows[j]
            j -= 1
        rows[j + 1] = v
    return rows

rnd = random.Random(20270101)
big = 2 ** 53
out = open(sys.argv[1], 'w')
for table in range(600):
    wide = table % 3 == 1
    nan = table % 5 == 4
    keys = []
    for _ in range(rnd.randint(0, 60)):
        kind = rnd.randrange(7 if wide else 5)
        if kind == 0: key = (rnd.choice([0, 1]), rnd.choice([None, False, True]))
        elif kind == 1: key = (2, rnd.randint(-2, 3))
        elif kind == 2: key = (3, rnd.choice([-0.0, 0.0, 0.5, 1.0, 1.5, -2.0]))
        elif kind == 3: key = (4, rnd.choice(['', 'a', 'ab', 'B', 'b']))
        elif kind == 4: key = (3, math.nan) if nan and rnd.random() < 0.3 else (0, None)
        elif kind == 5: key = (2, rnd.choice([big - 1, big, big + 1, big + 2, big + 3, -big - 1, 2 ** 63 - 1, 2 ** 63 - 2]))
        else: key = (3, rnd.choice([float(big), float(big + 2), float(big + 4), -float(big), float(2 ** 63)]))
        if key[0] == 0 and key[1] is not None: key = (1, key[1])
        if key[0] == 1 and key[1] is None: key = (0, None)
        keys.append(key)
    for ascending in (True, False):
        expected = insertion(keys, ascending)
        consistent = not any(t == 3 and math.isnan(v) for t, v in keys) and not (
            any(t == 3 for t, _ in keys) and any(t == 2 and float(v) != v for t, v in keys))
        if consistent:
            stable = sorted(range(len(keys)), key=functools.cmp_to_key(lambda a, b: compare(keys[a], keys[b])),
                            reverse=not ascending)
            if stable != expected:
                sys.exit('sorted() and the insertion sort disagree')
        fields = ['T', 'a' if ascending else 'd']
        for t, v in keys:
            fields.append('%d:%s' % (t, '' if v is None else (repr(v) if t == 3 else str(int(v)) if t != 4 else v)))
        out.write(' '.join(fields) + '\n')
        out.write(' '.join(['M'] + [str(r) for r in expected]) + '\n')
)PY";

// Turns one field of the script's output into a cell. A field is a type digit, a colon and the
// value, so "2:5" becomes the Int 5 and "3:0.5" the Float 0.5. Type 0 has no value and falls to
// the default. A field shorter than two characters would make substr throw.
Variant PeerKey(std::string const& field)
{
    std::string const value = field.substr(2);
    switch (field[0])
    {
    case '1': return Variant(value == "1");
    // The script sends values up to 2^63 - 1, so this needs a long of 64 bits. With a shorter one
    // stol throws.
    case '2': return Variant(std::stol(value));
    // Python prints a float with enough digits to read back the same value, so no key shifts on
    // the way through text.
    case '3': return Variant(value == "nan" ? std::nan("") : std::stod(value));
    case '4': return Variant(core::StringView(reinterpret_cast<char8_t const*>(value.data()), value.size()));
    default: return Variant();
    }
}

// Splits at single spaces, so "T a 2:5" gives three words. The script's string keys contain no
// spaces, which is what makes this enough.
std::vector<std::string> Words(std::string const& line)
{
    std::vector<std::string> words;
    for (size_t at = 0; at <= line.size();)
    {
        // Without a further space, find returns its largest value and the line's length is used
        // instead. The next start is then beyond the length, which ends the loop.
        size_t const end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

TEST(SortingProxyModels, OrderMatchesPythonOnMixedKeys)
{
    if (!::foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> const lines = ::foundation::testing::PythonPeerLines(kSortReference, {});
    // 600 tables, each sorted in two directions, with two lines apiece. The loop reads lines in
    // pairs, so a script that stopped early has to be caught here and not by reading past the end.
    ASSERT_EQ(lines.size(), 2400u);
    int differ = 0;
    for (size_t at = 0; at < lines.size(); at += 2)
    {
        // The first line of a pair holds the mark T, the direction and the keys. The second holds
        // the mark M and the expected source rows, so the keys start at word 2 and the rows at
        // word 1.
        std::vector<std::string> const table = Words(lines[at]);
        std::vector<std::string> const map = Words(lines[at + 1]);
        TableModel model;
        model.SetColumns(TableColumns({"k"}));
        for (size_t i = 2; i < table.size(); ++i)
            model.AddRow(TableCells({PeerKey(table[i])}));
        std::vector<int> expected;
        for (size_t i = 1; i < map.size(); ++i)
            expected.push_back(std::stoi(map[i]));
        SortingProxyModel proxy(&model);
        proxy.Sort(0, table[1] == "a" ? SortOrder::Ascending : SortOrder::Descending);
        // The count goes up for each table that differs, but only the first three are printed, so
        // a general failure does not flood the output.
        if (ProxyMap(proxy) != expected && ++differ <= 3)
            ADD_FAILURE() << lines[at];
    }
    // Fails with the full number of differing tables, including those not printed.
    EXPECT_EQ(differ, 0);
}

} // namespace
} // namespace foundation::gui
