// libFuzzer target of the item models. The first byte picks the case, the
// rest drives it: gradient stops and times of any float bits, or a sequence
// of operations over the string list, table, sorting proxy and tree models
// and the row heights, checking each structure's invariants after every step.

#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Gui/Items/ListModel.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/RowHeights.h"
#include "Foundation/Gui/Items/SortingProxyModel.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/TextField.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// The case is the first byte modulo CaseCount: byte 13 gives 13 % 8 = 5, which is View. Changing a
// value or the count makes saved inputs run a different case.
enum Case : std::uint8_t
{
    Gradient = 0,
    StringList = 1,
    Table = 2,
    Tree = 3,
    Heights = 4,
    // Items text, then after a NUL a row template's markup, realised in a
    // list view of a scene root.
    View = 5,
    // Columns text, widths text and rows of cells texts, split at NULs, in a
    // table view of the same scene root, then typed into its cells.
    TableTexts = 6,
    // A markup document of tables and trees loaded into the scene root.
    ViewDocument = 7,
    CaseCount = 8,
};

// Calls with side effects stand inside some conditions, so the argument has to be evaluated in
// every build. This is a function and not an assert for that reason too.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reading never fails: past the end each byte is 0. Loops that run until Done still end, because
// each round takes at least one byte, and the last round may run partly on zeros.
class Reader
{
public:
    Reader(std::uint8_t const* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    float Float()
    {
        std::uint32_t bits = 0;
        // The first byte becomes the highest, so 3F 80 00 00 gives 1.0. Any bit pattern can come
        // out, NaN and infinities included.
        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | Byte();
        float value;
        // Copying the bits is the defined way to view an integer as a float; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // A short text of the input's bytes.
    core::String Text()
    {
        // The length is 0 to 7: a byte of 10 gives two characters. They are raw bytes, so the text
        // need not be valid UTF-8.
        std::size_t const length = Byte() % 8;
        core::String text;
        for (std::size_t i = 0; i < length; ++i)
            text.PushBack(static_cast<char8_t>(Byte()));
        return text;
    }
    Variant Value()
    {
        switch (Byte() % 6)
        {
        case 0:
            return Variant();
        case 1:
            // Going through a signed byte makes negative numbers possible: 0xFF becomes -1.
            return Variant(static_cast<int>(static_cast<std::int8_t>(Byte())));
        case 2:
            return Variant(static_cast<double>(Float()));
        case 3:
            return Variant(Text());
        case 4:
            return Variant(Byte() % 2 == 0);
        default:
            return Variant(core::Color(Float(), Float(), Float(), Float()));
        }
    }

private:
    std::uint8_t const* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

void FuzzGradient(Reader& in)
{
    // Zero to five stops, in no sorted order and with positions of any value, so the evaluation
    // can't count on tidy input.
    std::vector<core::GradientColorStop> colors(in.Byte() % 6);
    for (core::GradientColorStop& stop : colors)
        stop = {in.Float(), {in.Float(), in.Float(), in.Float(), in.Float()}};
    std::vector<core::GradientAlphaStop> alphas(in.Byte() % 6);
    for (core::GradientAlphaStop& stop : alphas)
        stop = {in.Float(), in.Float()};
    auto const mode = static_cast<core::GradientInterpolation>(in.Byte() % 5);
    while (!in.Done())
    {
        float const t = in.Float();
        // The colour is dropped; the call is there for what it might do with odd stops and times.
        core::EvaluateGradient({colors.data(), colors.size()}, {alphas.data(), alphas.size()}, mode, t);
        usize lo = 0;
        usize hi = 0;
        float fraction = 0.0f;
        // The indices are checked when Bracket reports success. With no stops it has to return
        // false, as no index is below a size of zero.
        if (core::detail::Bracket(core::Span<core::GradientAlphaStop const>(alphas.data(), alphas.size()), t, lo, hi,
                                  fraction))
            Check(lo < alphas.size() && hi < alphas.size());
    }
}

// Every row has an id, no id twice, and each id leads back to its row.
void CheckFlatIds(IModel const& model)
{
    // The default index stands for the top level, so this counts the rows of a flat model.
    u64 const rows = model.RowCount(ModelIndex());
    std::vector<u64> seen;
    for (u64 row = 0; row < rows; ++row)
    {
        u64 const id = model.IdOf(ModelIndex{static_cast<int>(row), 0, -1});
        Check(id != ~u64(0));
        Check(model.IndexOfId(id).row == static_cast<int>(row));
        // Comparing with all earlier ids is quadratic, which is bearable because rows cost input
        // bytes.
        for (u64 other : seen)
            Check(other != id);
        seen.push_back(id);
    }
}

ModelDrop DropOf(Reader& in, IModel& source, u64 rows)
{
    ModelDrop drop;
    // One byte value in four leaves the source null, as for a drop that comes from elsewhere.
    drop.source = in.Byte() % 4 == 0 ? nullptr : &source;
    std::size_t const count = in.Byte() % 4;
    // Ids reach up to rows + 2 and may repeat, so a drop can name rows that don't exist or the
    // same one twice.
    for (std::size_t i = 0; i < count; ++i)
        drop.ids.PushBack(in.Byte() % (rows + 3));
    // The row runs from -1, meaning no row, to rows, one past the end. With 3 rows, a byte of 4
    // gives 4 % 5 - 1 = 3.
    int const row = static_cast<int>(in.Byte() % (rows + 2)) - 1;
    drop.target = row < 0 ? ModelIndex() : source.Index(row, 0, ModelIndex());
    drop.place = static_cast<DropPlace>(in.Byte() % 3);
    drop.effect = static_cast<DropEffect>(in.Byte() % 4);
    return drop;
}

void FuzzStringList(Reader& in)
{
    StringListModel model;
    model.SetEditable(true);
    // The drops carry a pointer to this payload, so it is kept outside the loop and outlives them.
    DragPayload payload;
    payload.type = core::String(u8"text");
    while (!in.Done())
    {
        u64 const rows = model.RowCount(ModelIndex());
        switch (in.Byte() % 7)
        {
        case 0:
            // The position is not reduced to the row count, so most values lie far past the end of
            // a short list.
            model.InsertItem(in.Byte(), in.Text());
            break;
        case 1:
            model.RemoveItem(in.Byte() % (rows + 2));
            break;
        case 2:
            model.SetData(ModelIndex{static_cast<int>(in.Byte() % (rows + 1)), 0, -1}, in.Value());
            break;
        case 3:
            model.MoveItem(in.Byte() % (rows + 1), in.Byte() % (rows + 1));
            break;
        case 4:
        {
            ModelDrop drop = DropOf(in, model, rows);
            payload.label = in.Text();
            drop.payload = &payload;
            model.Drop(drop);
            break;
        }
        case 5:
        {
            // Just the ids matter here; the rest of the drop is read from the input and left
            // unused.
            ModelDrop const drop = DropOf(in, model, rows);
            model.RemoveIds(drop.ids);
            break;
        }
        default:
            model.AddItem(in.Text());
            break;
        }
        CheckFlatIds(model);
    }
}

void FuzzTable(Reader& in)
{
    TableModel table;
    // The proxy is declared after the table it points to, so it is destroyed first.
    SortingProxyModel proxy(&table);
    core::Array<core::String> columns;
    for (std::size_t i = in.Byte() % 4; i > 0; --i)
        columns.PushBack(in.Text());
    table.SetColumns(std::move(columns));
    table.SetEditable(true);
    while (!in.Done())
    {
        u64 const rows = table.RowCount(ModelIndex());
        switch (in.Byte() % 6)
        {
        case 0:
        {
            core::Array<Variant> cells;
            // A row gets 0 to 4 cells while the table has 0 to 3 columns, so rows can be shorter
            // or longer than the header.
            for (std::size_t i = in.Byte() % 5; i > 0; --i)
                cells.PushBack(in.Value());
            table.InsertRow(in.Byte(), std::move(cells));
            break;
        }
        case 1:
            table.RemoveRow(in.Byte() % (rows + 1));
            break;
        case 2:
            table.SetCell(in.Byte() % (rows + 1), in.Byte() % 6, in.Value());
            break;
        case 3:
            // This write goes through the proxy, so its row counts in the sorted order and not in
            // the table's.
            proxy.SetData(ModelIndex{static_cast<int>(in.Byte() % (rows + 1)), static_cast<int>(in.Byte() % 5), -1},
                          in.Value());
            break;
        case 4:
            proxy.ToggleSort(in.Byte() % 5);
            break;
        default:
            proxy.Sort(in.Byte() % 5, static_cast<SortOrder>(in.Byte() % 3));
            break;
        }
        CheckFlatIds(table);
        // The map is a permutation of the source rows, in order by Compare
        // wherever the keys are ordered.
        Check(proxy.RowCount(ModelIndex()) == table.RowCount(ModelIndex()));
        // The row count was taken before the step, and an insert may have added a row since; the
        // extra room covers that.
        std::vector<bool> shown(rows + 8, false);
        for (u64 row = 0; row < proxy.RowCount(ModelIndex()); ++row)
        {
            int const source = proxy.SourceRow(static_cast<int>(row));
            // The range is tested before shown is indexed. Equal counts, rows in range and no
            // repeats together prove a permutation: over 3 rows, the map 2, 0, 2 fails at its
            // third entry.
            Check(source >= 0 && static_cast<u64>(source) < table.RowCount(ModelIndex()) && !shown[source]);
            shown[source] = true;
        }
    }
}

void FuzzTree(Reader& in)
{
    TreeModel model;
    DragPayload payload;
    payload.type = core::String(u8"text");
    // This counts the nodes ever added and does not fall on removal, so it is the upper bound for
    // node ids.
    int added = 0;
    while (!in.Done())
    {
        // The result runs from -1 to added - 1 and may name a removed node. With 2 added, a byte
        // of 5 gives 5 % 3 - 1 = 1. With none added, no byte is taken.
        auto node = [&] { return added == 0 ? -1 : static_cast<int>(in.Byte() % (added + 1)) - 1; };
        switch (in.Byte() % 5)
        {
        case 0:
        {
            int const parent = node();
            model.AddNode(parent, in.Text());
            ++added;
            break;
        }
        case 1:
            model.RemoveNode(node());
            break;
        case 2:
        {
            // Separate variables fix the order in which the bytes are read. The two picks are
            // independent, so a node may be moved under itself or under its own descendant.
            int const id = node();
            int const parent = node();
            model.MoveNode(id, parent, in.Byte());
            break;
        }
        case 3:
        {
            ModelDrop drop;
            drop.source = in.Byte() % 2 == 0 ? &model : nullptr;
            // A pick of -1 turns into the largest u64 here, so the drop can also hold an id that
            // no node has.
            for (std::size_t i = in.Byte() % 3; i > 0; --i)
                drop.ids.PushBack(static_cast<u64>(node()));
            int const target = node();
            drop.target = model.IndexOfNode(target);
            drop.place = static_cast<DropPlace>(in.Byte() % 3);
            drop.effect = static_cast<DropEffect>(in.Byte() % 4);
            payload.label = in.Text();
            drop.payload = &payload;
            // Anything but a rearrangement of its own nodes adds one.
            bool const rearranges = drop.source == &model && !drop.ids.IsEmpty();
            // A drop with a null source counts as an addition even if it lists ids. Missing one
            // would make the id bound below too low.
            if (model.Drop(drop) && !rearranges)
                ++added;
            break;
        }
        default:
            model.SetText(node(), in.Text());
            break;
        }
        // Each live node stands once in its parent's list, and its chain of
        // parents ends at the top.
        std::vector<int> count(static_cast<std::size_t>(added), 0);
        std::vector<std::pair<ModelIndex, int>> pending = {{ModelIndex(), 0}};
        while (!pending.empty())
        {
            auto const [parent, depth] = pending.back();
            pending.pop_back();
            // A chain can't be longer than the number of nodes. With 2 nodes the deepest is at
            // depth 2, so a reachable cycle fails at depth 3 instead of running forever.
            Check(depth <= added);
            for (u64 row = 0; row < model.RowCount(parent); ++row)
            {
                ModelIndex const child = model.Index(static_cast<int>(row), 0, parent);
                // The id has to be proven in range before it indexes count.
                Check(child.id >= 0 && child.id < added && model.IsLive(static_cast<int>(child.id)));
                ++count[static_cast<std::size_t>(child.id)];
                pending.push_back({child, depth + 1});
            }
        }
        // A node added under a removed parent is live but unreachable.
        for (int id = 0; id < added; ++id)
            Check(count[static_cast<std::size_t>(id)] <= 1);
    }
}

// The plain vector is the reference: every operation is repeated on it in the simplest way, and
// the two must then agree row by row.
void FuzzHeights(Reader& in)
{
    RowHeights heights;
    std::vector<float> plain;
    while (!in.Done())
    {
        // Whole heights keep the sums exact in any order.
        auto const height = static_cast<float>(in.Byte());
        u64 const at = in.Byte();
        u64 const count = in.Byte() % 8;
        switch (in.Byte() % 4)
        {
        case 0:
            heights.Insert(at, count, height);
            // An insert position past the end means append.
            plain.insert(plain.begin() + static_cast<long>(at < plain.size() ? at : plain.size()), count, height);
            break;
        case 1:
            heights.Remove(at, count);
            // A start past the end removes nothing, and the count is cut at the end: of 5 rows,
            // removing 7 from row 3 takes two.
            if (at < plain.size())
                plain.erase(plain.begin() + static_cast<long>(at),
                            plain.begin() + static_cast<long>(at + count < plain.size() ? at + count : plain.size()));
            break;
        case 2:
        {
            u64 const to = in.Byte();
            heights.Move(at, count, to);
            if (at < plain.size() && count > 0)
            {
                // The target position counts in the list after the rows are taken out. Moving 2
                // rows from 0 to 1 in 1, 2, 3, 4 leaves 3, 4 and then gives 3, 1, 2, 4.
                u64 const taken = count < plain.size() - at ? count : plain.size() - at;
                std::vector<float> moved(plain.begin() + static_cast<long>(at),
                                         plain.begin() + static_cast<long>(at + taken));
                plain.erase(plain.begin() + static_cast<long>(at), plain.begin() + static_cast<long>(at + taken));
                plain.insert(plain.begin() + static_cast<long>(to < plain.size() ? to : plain.size()), moved.begin(),
                             moved.end());
            }
            break;
        }
        default:
            heights.Set(at, height, true);
            if (at < plain.size())
                plain[at] = height;
            break;
        }
        Check(heights.Size() == plain.size());
        float sum = 0.0f;
        // The loop goes one past the last row, because Top at the row count has to give the total
        // height.
        for (u64 i = 0; i <= plain.size(); ++i)
        {
            // Exact float comparison works since the sums are whole numbers small enough for a
            // float to hold exactly.
            Check(heights.Top(i) == sum);
            if (i < plain.size())
            {
                Check(heights.At(i) == plain[i]);
                // A row of height 0 covers no offset, so Find can't be asked for it. With heights
                // 10, 0 and 5, the offset 10 must lead to row 2.
                if (plain[i] > 0.0f)
                    Check(heights.Find(sum) == i || plain[i] == 0.0f);
                sum += plain[i];
            }
        }
        // The offset may be negative, huge or NaN, and still has to give an existing row, or 0
        // when there are none.
        u64 const found = heights.Find(in.Float());
        Check(plain.empty() ? found == 0 : found < plain.size());
    }
}

// The context and root are built on the first call and kept for all later inputs. Cases therefore
// have to take their nodes out again, or one input would affect the next.
SceneRoot& ItemModelFuzzRoot()
{
    static core::RefPtr<GUIContext> const context = []
    {
        // Registration comes before the full element set is taken, and the context has to exist
        // before the root that is made with it.
        RegisterGuiElements();
        core::RefPtr<GUIContext> made = core::MakeRef<GUIContext>(core::DefaultAllocator());
        made->SetElementSet(ElementSet::All());
        return made;
    }();
    static core::RefPtr<SceneRoot> const root = []
    {
        core::RefPtr<SceneRoot> made = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
        made->SetViewportSize({200.0f, 300.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(300.0f);
        made->SetLayoutStyle(style);
        return made;
    }();
    return *root;
}

void FuzzView(std::uint8_t const* data, std::size_t size)
{
    SceneRoot* const root = &ItemModelFuzzRoot();
    // Without a NUL the whole input is items text and no template is set. For "ab", NUL, "cd" the
    // split is 2, and the markup is the two bytes from offset 3.
    std::size_t split = 0;
    while (split < size && data[split] != 0)
        ++split;
    core::String text;
    text.Append(reinterpret_cast<char8_t const*>(data), split);
    core::RefPtr<ListView> view = core::MakeRef<ListView>(core::DefaultAllocator());
    LayoutStyle style = view->GetLayoutStyle();
    style.width = LayoutLength::Points(200.0f);
    style.height = LayoutLength::Points(120.0f);
    view->SetLayoutStyle(style);
    root->AddChild(view.Get());
    view->SetItemsText(text);
    if (split + 1 < size)
    {
        core::StringView const markup(reinterpret_cast<char8_t const*>(data + split + 1), size - split - 1);
        view->SetMarkupTemplate(u8"", markup);
    }
    // Rows are realised during layout, so the row checks below need this call first.
    root->UpdateLayout();
    // Reading the items back and splitting again keeps them, but for a last
    // empty item, which the read-back text cannot show.
    core::String const joined = view->GetItemsText();
    int const count = view->ItemCount();
    Check(view->VisibleRowCount() <= static_cast<u64>(count));
    for (auto const& row : view->LiveRows())
        Check(row->GetItemIndex() >= 0 && row->GetItemIndex() < count);
    view->SetItemsText(joined);
    Check(view->ItemCount() == count || view->ItemCount() == count - 1);
    // The offset lies far beyond any content, so the next layout has to cope with a scroll
    // position past the end.
    view->SetScrollOffset(core::Float2(0.0f, 1e9f));
    root->UpdateLayout();
    // The root is shared, so the view must not stay attached to it.
    view->RemoveFromParent();
}

void FuzzTableTexts(std::uint8_t const* data, std::size_t size)
{
    SceneRoot& root = ItemModelFuzzRoot();
    core::Array<core::String> texts;
    std::size_t start = 0;
    // Running to size inclusive closes the last piece, so there is at least one text even for
    // empty input and texts[0] exists. "A", NUL, NUL, "B" gives "A", an empty text and "B".
    for (std::size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == 0)
        {
            core::String piece;
            piece.Append(reinterpret_cast<char8_t const*>(data + start), i - start);
            texts.PushBack(std::move(piece));
            start = i + 1;
        }
    core::RefPtr<TableView> view = core::MakeRef<TableView>(core::DefaultAllocator());
    root.AddChild(view.Get());
    view->SetColumnsText(texts[0]);
    if (texts.Size() > 1)
        view->SetColumnWidthsText(texts[1]);
    // Texts from the third on become rows; the bound keeps this to 62 of them, however many NULs
    // the input has.
    for (usize i = 2; i < texts.Size() && i < 64; ++i)
    {
        core::RefPtr<TableItem> item = core::MakeRef<TableItem>(core::DefaultAllocator());
        item->SetMarkupAttribute(u8"cells", core::StringView(texts[i]));
        view->GetChildHost()->AddChild(item.Get());
    }
    root.UpdateLayout();
    for (u64 c = 0; c < view->GetColumnCount(); ++c)
    {
        float const width = view->GetColumnWidth(c);
        // A NaN width fails the comparison, and the finite test also rejects infinity.
        Check(width >= view->GetMinColumnWidth() && std::isfinite(width));
    }
    Check(std::isfinite(view->GetColumnsWidth()));
    // The view's own widths text is fed back, and the layout after the header click runs with the
    // result.
    view->SetColumnWidthsText(view->GetColumnWidthsText());
    view->HeaderClicked(0);
    root.UpdateLayout();
    // The first cells texts typed into the first row's cells in turn; a refused
    // commit stays open, and cancelling always closes.
    view->SetEditable(true);
    for (usize i = 2; i < texts.Size() && i < 8; ++i)
    {
        // The third text goes to column 0, the fourth to column 1 and so on, up to column 5, all
        // in row 0.
        int const column = static_cast<int>(i - 2);
        // A column the table doesn't have can't be edited, so a refusal just skips to the next
        // text.
        if (!view->BeginEdit(0, column))
            continue;
        Check(view->IsEditing() && view->GetEditor() != nullptr);
        view->GetEditor()->SetText(core::StringView(texts[i]));
        // If the commit is refused, the editor must still be open before the cancel, so the order
        // inside the condition matters.
        if (!view->EndEdit(true))
            Check(view->IsEditing() && view->EndEdit(false));
        Check(!view->IsEditing());
    }
    root.UpdateLayout();
    view->RemoveFromParent();
    // A frame ends the field's caret blink, which holds the field until then.
    root.GetContext()->Update(core::Duration(0));
}

// Every table's columns are finite and at least the minimum; a tree's rows
// start at depth 0 and go down one level at a time.
void CheckViewsUnder(Node& top)
{
    // An explicit stack replaces recursion, so deeply nested markup doesn't use up the call stack
    // here.
    core::Array<Node*> open;
    open.PushBack(&top);
    while (!open.IsEmpty())
    {
        Node* const node = open.Back();
        open.PopBack();
        // The runtime type test is what makes the static cast below valid.
        if (core::IsSameOrDerivedFrom(&node->GetType(), TableView::StaticType()))
        {
            auto& table = static_cast<TableView&>(*node);
            for (u64 c = 0; c < table.GetColumnCount(); ++c)
            {
                float const width = table.GetColumnWidth(c);
                Check(width >= table.GetMinColumnWidth() && std::isfinite(width));
            }
            table.HeaderClicked(0);
        }
        if (core::IsSameOrDerivedFrom(&node->GetType(), TreeView::StaticType()))
        {
            auto& tree = static_cast<TreeView&>(*node);
            // The first row must be at depth 0, and later ones at most one deeper than the row
            // before: 0, 1, 2, 0 passes, 0, 2 fails.
            for (int i = 0; i < tree.ItemCount(); ++i)
                Check(tree.ItemDepth(i) <= (i == 0 ? 0 : tree.ItemDepth(i - 1) + 1));
            // The toggle waits until the depth loop is done, so the rows don't change while they
            // are walked. The caller's second layout then works on the new state.
            if (tree.ItemCount() > 0)
                tree.ToggleItem(0);
        }
        for (u64 i = 0; i < node->ChildCount(); ++i)
            open.PushBack(node->GetChildAt(i));
    }
}

void FuzzViewDocument(std::uint8_t const* data, std::size_t size)
{
    SceneRoot& root = ItemModelFuzzRoot();
    // Just these eight tags are allowed, which keeps the documents on tables, lists and trees.
    ElementSet elements;
    for (char8_t const* tag :
         {u8"Panel", u8"Window", u8"Label", u8"ListView", u8"TableView", u8"TableItem", u8"TreeView", u8"TreeItem"})
        elements.Allow(tag);
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::RefPtr<Node> const made =
        loader.LoadFromString(core::StringView(reinterpret_cast<char8_t const*>(data), size));
    // Markup that gives no node is a normal outcome for fuzzed text.
    if (!made)
        return;
    root.AddChild(made.Get());
    root.UpdateLayout();
    CheckViewsUnder(*made);
    // The checks clicked headers and toggled rows, so a second layout runs over the changed views.
    root.UpdateLayout();
    // The node leaves the shared root before it is destroyed; the reference in made keeps it alive
    // in between.
    made->RemoveFromParent();
    made->Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Picking the case needs one byte.
    if (size == 0)
        return 0;
    // The operation cases read through this reader, while the text cases take the same bytes
    // directly.
    Reader in(data + 1, size - 1);
    switch (data[0] % CaseCount)
    {
    case Gradient:
        FuzzGradient(in);
        break;
    case StringList:
        FuzzStringList(in);
        break;
    case Table:
        FuzzTable(in);
        break;
    case Tree:
        FuzzTree(in);
        break;
    case View:
        FuzzView(data + 1, size - 1);
        break;
    case TableTexts:
        FuzzTableTexts(data + 1, size - 1);
        break;
    case ViewDocument:
        FuzzViewDocument(data + 1, size - 1);
        break;
    // Heights has no label of its own and arrives here.
    default:
        FuzzHeights(in);
        break;
    }
    return 0;
}
