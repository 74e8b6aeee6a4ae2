/*
 * Shows profiled scopes in one of two shapes: a foldable call tree while the Name column is
 * selected, or a flat list merged by name and sorted by value for the other columns. Changes of
 * source, frames, sort, filter or folding set dirty flags, and Refresh later rebuilds m_tree and
 * then m_rows when drawing, input or a getter needs them. Code that reads either one therefore
 * calls Refresh first. Drawing and hit testing each compute the same pixel layout, so a changed
 * width or offset must be changed in both.
 */
#include "Foundation/Profiler/Gui/ScopeTable.h"

#include "Foundation/Profiler/Gui/ViewText.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>
#include <cmath>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

namespace
{

constexpr float kTableHeader = 24.0f;
constexpr float kTableRow = 22.0f;
constexpr float kTableColumn = 72.0f;

// Needs a non-zero freq, which CellText ensures. For example, 25000 ticks at 10000000 ticks per
// second are 2.5 ms and append "2.50".
void AppendTableMs(core::String& out, u64 ticks, u64 freq)
{
    AppendFixed(out, static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(freq)), 2);
}

// Roots have depth 0, so scopes at depths 1 and 2 start open; those at depth 3 are listed but
// start closed. m_toggled records departures from this rule, so changing it also flips what the
// stored hashes mean.
bool TableOpenByDefault(ScopeNode const& node)
{
    return node.depth < 3 || node.root;
}

} // namespace

// Indexed by the numeric value of ScopeColumn, so the order here must match the enum. ColumnAt and
// the loops in OnDraw cast between column numbers and the enum on the same assumption.
char8_t const* const ScopeTable::kHeadings[7] = {u8"Name", u8"Calls", u8"Total ms", u8"Self ms", u8"Mean", u8"Max", u8"Frame"};

ScopeTable::ScopeTable()
{
    SetTag(u8"scopetable");
    SetTabFocusable(false);
}

ScopeTable::~ScopeTable() = default;

core::TypeInfo const& ScopeTable::StaticType()
{
    // Built once, on the first call; the static keeps the returned reference valid afterwards.
    static core::TypeData const data = []
    {
        core::TypeBuilder<ScopeTable> builder("ScopeTable", "rtti::profiler::gui", &ProfilerWidget::StaticType());
        builder.creator = core::TypeBuilder<ScopeTable>::Creator();
        return builder.Build();
    }();
    return data.info;
}

// Choosing Name switches to the tree, where the direction has no effect because siblings are
// ordered by total time. The tree itself doesn't depend on the sort, so only the rows are marked
// for rebuilding.
void ScopeTable::SortBy(ScopeColumn column, bool descending)
{
    m_sortColumn = column;
    m_descending = descending;
    m_scroll = 0.0f;
    m_rowsDirty = true;
    Invalidate();
}

void ScopeTable::SetFilter(core::StringView text)
{
    m_filter = core::String(text);
    // The old offset could lie past the end of a shorter filtered list.
    m_scroll = 0.0f;
    m_rowsDirty = true;
    Invalidate();
}

// Folding is remembered by path hash rather than node index, because indices change when the tree
// is rebuilt. A negative node means that no tree node stands behind the row, so there is nothing
// to fold.
void ScopeTable::SetOpen(Row const& row, bool open)
{
    if (row.node < 0)
        return;
    Refresh();
    if (static_cast<usize>(row.node) >= m_tree.nodes.Size())
        return;
    ScopeNode const& node = m_tree.nodes[static_cast<usize>(row.node)];
    // Drop any earlier entry before deciding whether a new one is needed. This keeps a hash in the
    // list at most once, which IsOpen relies on: two equal entries would cancel each other out.
    for (usize i = 0; i < m_toggled.Size(); ++i)
        if (m_toggled[i] == node.pathHash)
        {
            m_toggled.RemoveAt(i);
            break;
        }
    if (open != TableOpenByDefault(node))
        m_toggled.PushBack(node.pathHash);
    m_rowsDirty = true;
    Invalidate();
}

// Works in two stages: a dirty tree forces new rows, while dirty rows alone reuse the tree. It is
// const so that getters can bring the cached state up to date on demand, and it costs almost
// nothing when both flags are clear.
void ScopeTable::Refresh() const
{
    IProfileSource const* source = Source();
    if (m_treeDirty)
    {
        m_treeDirty = false;
        m_rowsDirty = true;
        ProfileFocus const* focus = GetProfileFocus();
        // Remembered so that OnProfileChoiceChanged can tell a moved span from a mere change of
        // the chosen name.
        m_span = focus != nullptr ? focus->Span() : MarkedSpan{};
        if (source != nullptr)
            m_tree.Build(*source, focus->Frames(), m_span);
        else
            m_tree = ScopeTree();
    }
    if (!m_rowsDirty)
        return;
    m_rowsDirty = false;
    m_rows.Clear();
    if (source == nullptr)
        return;
    if (m_sortColumn != ScopeColumn::Name)
    {
        AddFlatRows(*source);
        return;
    }
    // Must run before AddTreeRows, which looks up m_shown for each node it takes off its stack.
    MarkShown(*source);
    for (u32 root : m_tree.roots)
        AddTreeRows(root, *source);
}

ScopeTree const& ScopeTable::Tree() const
{
    Refresh();
    return m_tree;
}

// The span points into m_rows, so it holds only until the next rebuild of the rows.
core::Span<ScopeTable::Row const> ScopeTable::Rows() const
{
    Refresh();
    return core::Span<Row const>(m_rows.Data(), m_rows.Size());
}

// Marks a scope that was called and passes the filter, and also the ancestors of such a scope, so
// that a match deep in the tree stays reachable. Descendants of a match get no mark from it. A
// root shows only through its children.
void ScopeTable::MarkShown(IProfileSource const& source) const
{
    usize const count = m_tree.nodes.Size();
    m_shown.Clear();
    m_shown.Resize(count, 0);
    // Children have higher indices than their parents, so walking backwards settles each child
    // before its parent asks. With root 0, node 1 below it and a matching node 2 below that, the
    // marks are set in the order 2, 1, 0.
    for (usize i = count; i > 0; --i)
    {
        ScopeNode const& node = m_tree.nodes[i - 1];
        bool shown = !node.root && node.calls != 0 && (m_filter.IsEmpty() || Matches(source.NameOf(node.name)));
        for (usize c = 0; !shown && c < node.children.Size(); ++c)
            shown = m_shown[node.children[c]] != 0;
        m_shown[i - 1] = shown ? 1 : 0;
    }
}

void ScopeTable::AddTreeRows(u32 start, IProfileSource const& source) const
{
    // Depth first with an explicit stack: a capture's nesting may be as deep
    // as a frame is long. Children go on in reverse so they come off in order.
    core::Array<u32> pending;
    core::Array<u32> children;
    core::Array<u32> scratch;
    pending.PushBack(start);
    while (!pending.IsEmpty())
    {
        u32 const index = pending.Back();
        pending.PopBack();
        if (m_shown[index] == 0)
            continue;
        ScopeNode const& node = m_tree.nodes[index];
        Row row;
        row.node = static_cast<i32>(index);
        row.name = node.name;
        row.gpu = node.gpu;
        row.root = node.root;
        row.label = node.root ? node.label : core::String(source.NameOf(node.name));
        row.depth = node.depth;
        row.foldable = !node.children.IsEmpty();
        row.open = IsOpen(node);
        row.calls = node.calls;
        row.total = node.total;
        row.self = node.self;
        row.max = node.max;
        // Read before the row is moved into the list.
        bool const descend = row.open;
        m_rows.PushBack(std::move(row));
        if (!descend)
            continue;
        // Sorting a copy leaves the tree's own child order alone. Siblings are listed by
        // descending total, whatever m_descending says.
        children = node.children;
        children.Sort([this](u32 a, u32 b) { return m_tree.nodes[a].total > m_tree.nodes[b].total; }, scratch);
        for (usize c = children.Size(); c > 0; --c)
            pending.PushBack(children[c - 1]);
    }
}

// Starts from the default and flips it if the path was toggled. A non-empty filter forces every
// node open so matches aren't hidden in folded parents; the stored toggles are kept and apply
// again once the filter is cleared.
bool ScopeTable::IsOpen(ScopeNode const& node) const
{
    bool open = TableOpenByDefault(node);
    for (u64 hash : m_toggled)
        if (hash == node.pathHash)
            open = !open;
    return !m_filter.IsEmpty() || open;
}

// Finds the filter anywhere in the text by trying each start position, comparing both sides
// through ToLower. An empty filter matches everything.
bool ScopeTable::Matches(core::StringView text) const
{
    usize const n = m_filter.Size();
    if (n == 0)
        return true;
    if (text.Size() < n)
        return false;
    for (usize at = 0; at + n <= text.Size(); ++at)
    {
        usize i = 0;
        while (i < n && ToLower(text[at + i]) == ToLower(m_filter[i]))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

// Merges nodes with the same name from different threads and call paths, keeping CPU and GPU
// apart. Two nodes with 2 calls, total 30, max 20 and 1 call, total 50, max 50 become one row with
// 3 calls, total 80 and max 50.
void ScopeTable::AddFlatRows(IProfileSource const& source) const
{
    for (ScopeNode const& node : m_tree.nodes)
    {
        if (node.root || node.calls == 0)
            continue;
        core::StringView const text = source.NameOf(node.name);
        if (!m_filter.IsEmpty() && !Matches(text))
            continue;
        Row* found = nullptr;
        for (Row& row : m_rows)
            if (row.name == node.name && row.gpu == node.gpu)
            {
                found = &row;
                break;
            }
        if (found == nullptr)
        {
            Row row;
            row.name = node.name;
            row.gpu = node.gpu;
            row.label = core::String(text);
            // The pointer is used only within this pass of the loop, since a later PushBack may
            // move the rows.
            found = &m_rows.PushBack(std::move(row));
        }
        found->calls += node.calls;
        found->total += node.total;
        found->self += node.self;
        found->max = std::max(found->max, node.max);
    }
    ScopeColumn const column = m_sortColumn;
    bool const descending = m_descending;
    core::Array<Row> scratch;
    m_rows.Sort(
        [column, descending](Row const& a, Row const& b)
        {
            double const x = Value(a, column);
            double const y = Value(b, column);
            // Equal values fall through to the label, which is compared bytewise and ascending in
            // either direction, with a prefix first: "Draw" comes before "DrawShadow".
            if (x != y)
                return descending ? x > y : x < y;
            core::StringView const p = a.label.View();
            core::StringView const q = b.label.View();
            usize const n = std::min(p.Size(), q.Size());
            for (usize i = 0; i < n; ++i)
                if (p[i] != q[i])
                    return static_cast<u8>(p[i]) < static_cast<u8>(q[i]);
            return p.Size() < q.Size();
        },
        scratch);
}

// Sorts on raw ticks, as dividing by a common frequency wouldn't change the order. Frame also
// lands in the default case: its percentage is the total over one shared frame time, so both sort
// alike.
double ScopeTable::Value(Row const& row, ScopeColumn column)
{
    switch (column)
    {
    case ScopeColumn::Calls:
        return static_cast<double>(row.calls);
    case ScopeColumn::Self:
        return static_cast<double>(row.self);
    case ScopeColumn::Mean:
        return row.calls == 0 ? 0.0 : static_cast<double>(row.total) / static_cast<double>(row.calls);
    case ScopeColumn::Max:
        return static_cast<double>(row.max);
    default:
        return static_cast<double>(row.total);
    }
}

core::String ScopeTable::CellText(Row const& row, ScopeColumn column) const
{
    core::String text;
    IProfileSource const* source = Source();
    if (source == nullptr || row.root)
        return text;
    // A frequency of 0 becomes 1 to keep the divisions below defined.
    u64 const freq = source->TickFrequency() == 0 ? 1 : source->TickFrequency();
    switch (column)
    {
    case ScopeColumn::Name:
        text = row.label;
        break;
    case ScopeColumn::Calls:
        core::FormatToV(text, u8"{}", row.calls);
        break;
    case ScopeColumn::Total:
        AppendTableMs(text, row.total, freq);
        break;
    case ScopeColumn::Self:
        AppendTableMs(text, row.self, freq);
        break;
    case ScopeColumn::Max:
        AppendTableMs(text, row.max, freq);
        break;
    case ScopeColumn::Mean:
    {
        // Converts the total first and then divides by the calls: 3000 ticks at 1000000 per second
        // are 3 ms, and over 4 calls the cell reads "0.75".
        float const ms = static_cast<float>(static_cast<double>(row.total) * 1000.0 / static_cast<double>(freq));
        AppendFixed(text, row.calls == 0 ? 0.0f : ms / static_cast<float>(row.calls), 2);
        break;
    }
    case ScopeColumn::Frame:
    {
        // The percentage needs a current frameTime. With a total of 25 ticks and a frame time of
        // 200 the cell reads "12.5%"; a flat row that merges several threads can exceed 100%.
        Refresh();
        double const share =
            m_tree.frameTime == 0 ? 0.0 : static_cast<double>(row.total) * 100.0 / static_cast<double>(m_tree.frameTime);
        core::String number;
        AppendFixed(number, share, 1);
        core::FormatToV(text, u8"{}%", number);
        break;
    }
    }
    return text;
}

// Returns the row index under y, or -1 over the header or past the last row. At 70 pixels below
// the content's top with a scroll of 30, the offset is 70 - 24 + 30 = 76, and 76 / 22 gives row 3.
i32 ScopeTable::RowAt(float y) const
{
    fgui::Rect const content = GetContentBounds();
    // Without this test a scrolled table would report a row hidden beneath the header.
    if (y < content.y + kTableHeader)
        return -1;
    float const r = y - content.y - kTableHeader + m_scroll;
    if (r < 0.0f)
        return -1;
    usize const i = static_cast<usize>(r / kTableRow);
    Refresh();
    return i < m_rows.Size() ? static_cast<i32>(i) : -1;
}

// Counts columns from the right edge, since the six value columns are anchored there. At 100
// pixels from the edge, floor(100 / 72) is 1, which gives column 5, Max. Positions outside those
// 432 pixels count as Name.
ScopeColumn ScopeTable::ColumnAt(float x) const
{
    fgui::Rect const content = GetContentBounds();
    float const d = content.x + content.width - x;
    if (d < 0.0f || d >= 6.0f * kTableColumn)
        return ScopeColumn::Name;
    return static_cast<ScopeColumn>(6 - static_cast<int>(std::floor(d / kTableColumn)));
}

fgui::Rect ScopeTable::CellBounds(ScopeColumn column, float y, float height) const
{
    fgui::Rect const content = GetContentBounds();
    if (column == ScopeColumn::Name)
        return fgui::Rect{content.x + 6.0f, y, std::max(0.0f, content.width - 444.0f), height};
    float const c = static_cast<float>(static_cast<u8>(column));
    // Column 6 starts 72 pixels from the right edge and column 1 starts 432 from it. Cells are 64
    // wide, leaving 8 pixels between neighbours.
    return fgui::Rect{content.x + content.width - (7.0f - c) * kTableColumn, y, 64.0f, height};
}

core::String ScopeTable::HeadingText(ScopeColumn column) const
{
    core::String title(kHeadings[static_cast<u8>(column)]);
    // Name gets no arrow because its tree has no direction to show.
    if (column == m_sortColumn && column != ScopeColumn::Name)
        title.Append(core::StringView(m_descending ? u8" ▾" : u8" ▴"));
    return title;
}

void ScopeTable::Dirty()
{
    m_treeDirty = true;
    m_rowsDirty = true;
    Invalidate();
}

void ScopeTable::DrawArrow(fgui::DrawContext& context, core::Float2 c, bool closed, core::Color color)
{
    DrawFoldArrow(context, c, closed, color);
}

void ScopeTable::OnDraw(fgui::DrawContext& context, fgui::Rect const& rect)
{
    ProfilerWidget::OnDraw(context, rect);
    Refresh();
    fgui::Rect const content = GetContentBounds();
    float const x = content.x;
    float const y = content.y;
    float const w = content.width;
    float const h = content.height;
    vg::VGContext& vg = context.VG();
    core::Color const text = GetTextColor();
    core::Color const group = PartTextColor(u8"group");
    core::Color const heading = PartTextColor(u8"heading");
    core::Color const sorted = PartTextColor(u8"sorted");
    core::Color const separator = PartColor(u8"separator", core::Color{0.5f, 0.5f, 0.5f, 0.3f});
    float const nameWidth = std::max(0.0f, w - 444.0f);

    vg.FillRect(fgui::Rect{x, y, w, kTableHeader}, PartColor(u8"heading", core::Color{0.0f, 0.0f, 0.0f, 0.12f}));
    DrawLabel(context, kHeadings[0], fgui::Rect{x + 6.0f, y, nameWidth, kTableHeader},
              m_sortColumn == ScopeColumn::Name ? sorted : heading, fgui::TextHAlign::Start);
    for (int c = 1; c <= 6; ++c)
    {
        bool const isSort = static_cast<int>(m_sortColumn) == c;
        DrawLabel(context, HeadingText(static_cast<ScopeColumn>(c)), fgui::Rect{x + w - static_cast<float>(7 - c) * kTableColumn, y, 64.0f, kTableHeader},
                  isSort ? sorted : heading, fgui::TextHAlign::End);
    }
    vg.FillRect(fgui::Rect{x, y + 23.0f, w, 1.0f}, separator);

    // The header is painted before this clip is set, so a partly scrolled row can't draw over it.
    context.PushClip(fgui::Rect{x, y + kTableHeader, w, std::max(0.0f, h - kTableHeader)});
    ProfileFocus const* focus = GetProfileFocus();
    ChosenName const chosen = focus != nullptr ? focus->Name() : ChosenName{};
    IProfileSource const* source = Source();
    core::Color const chosenColor = PartColor(u8"chosen", core::Color{0.18f, 0.43f, 0.87f, 0.35f});
    core::Color const hoverColor = PartColor(u8"hover", core::Color{1.0f, 1.0f, 1.0f, 0.05f});
    core::Color const foldColor = PartColor(u8"fold", group);
    // Starts at the first row in view and stops below the bottom edge, so the cost follows the
    // visible rows. With a scroll of 50 it begins at row 2, whose top lies 6 pixels under the
    // header. The cast needs a scroll that isn't negative, which OnMouseWheel maintains.
    for (usize i = static_cast<usize>(m_scroll / kTableRow); i < m_rows.Size(); ++i)
    {
        float const top = y + kTableHeader + static_cast<float>(i) * kTableRow - m_scroll;
        if (top > y + h)
            break;
        Row const& row = m_rows[i];
        // Roots keep the default name 0, so without the root test choosing name 0 would highlight
        // them too. The chosen colour takes precedence over hover.
        if (!row.root && chosen.Is(row.name, row.gpu))
            vg.FillRect(fgui::Rect{x, top, w, kTableRow}, chosenColor);
        else if (static_cast<i32>(i) == m_hoverRow)
            vg.FillRect(fgui::Rect{x, top, w, kTableRow}, hoverColor);
        float left = x + 6.0f + static_cast<float>(row.depth) * 16.0f;
        if (row.foldable)
            DrawArrow(context, core::Float2{left + 8.0f, top + 11.0f}, !row.open, foldColor);
        // Skipped over even without an arrow, so that siblings line up. OnMouseDown uses the same
        // 16 pixels as the arrow's click area.
        left += 16.0f;
        if (source != nullptr && !row.root)
        {
            vg.FillRoundedRect(fgui::Rect{left, top + 6.0f, 10.0f, 10.0f}, 2.0f, NameColor(row.label.View()));
            left += 14.0f;
        }
        // The width shrinks with the indent, so the label ends at the name column's right edge at
        // any depth.
        DrawLabel(context, row.label, fgui::Rect{left, top, std::max(0.0f, x + 6.0f + nameWidth - left), kTableRow},
                  row.root ? group : text, fgui::TextHAlign::Start);
        for (int c = 1; c <= 6; ++c)
            DrawLabel(context, CellText(row, static_cast<ScopeColumn>(c)),
                      fgui::Rect{x + w - static_cast<float>(7 - c) * kTableColumn, top, 64.0f, kTableRow}, text,
                      fgui::TextHAlign::End);
    }
    context.PopClip();
}

void ScopeTable::OnMouseLeave(fgui::MouseEvent const& event)
{
    ProfilerWidget::OnMouseLeave(event);
    m_hoverRow = -1;
    Invalidate();
}

void ScopeTable::OnMouseMove(fgui::MouseEvent const& event)
{
    i32 const row = RowAt(Local(event.m_position).y);
    if (row != m_hoverRow)
    {
        m_hoverRow = row;
        Invalidate();
    }
}

// A press on the header sorts, one on an arrow or a root row folds, one on another row chooses its
// name, and one below the last row clears the choice.
void ScopeTable::OnMouseDown(fgui::MouseEvent const& event)
{
    if (event.m_button != fgui::MouseButton::Left)
        return;
    event.m_stopped = true;
    core::Float2 const p = Local(event.m_position);
    fgui::Rect const content = GetContentBounds();
    if (p.y < content.y + kTableHeader)
    {
        ScopeColumn const column = ColumnAt(p.x);
        // Pressing the current column again reverses it; a newly picked column starts with the
        // largest values on top.
        m_descending = column == m_sortColumn ? !m_descending : true;
        m_sortColumn = column;
        m_scroll = 0.0f;
        m_rowsDirty = true;
        Invalidate();
        return;
    }
    Refresh();
    float const offset = p.y - content.y - kTableHeader + m_scroll;
    ProfileFocus* focus = GetProfileFocus();
    if (offset >= 0.0f && static_cast<usize>(offset / kTableRow) < m_rows.Size())
    {
        // Copied because SetOpen takes the row by reference and calls Refresh, which can rebuild
        // m_rows.
        Row const row = m_rows[static_cast<usize>(offset / kTableRow)];
        float const left = content.x + 6.0f + static_cast<float>(row.depth) * 16.0f;
        // At depth 2 the arrow area runs from 38 to 54 pixels right of the content edge. A root
        // folds wherever it is pressed, as it has no scope name to choose.
        if ((row.foldable && left <= p.x && p.x < left + 16.0f) || row.root)
            SetOpen(row, !row.open);
        else if (focus != nullptr)
            focus->ChooseName(row.name, row.gpu);
        return;
    }
    if (focus != nullptr)
        focus->ClearName();
}

void ScopeTable::OnMouseWheel(fgui::WheelEvent const& event)
{
    event.m_stopped = true;
    Refresh();
    fgui::Rect const content = GetContentBounds();
    // The row count must be current here, hence the Refresh above. Twenty rows take 440 pixels; in
    // a content height of 324, of which 300 remain below the header, the limit is 140. It is 0
    // when the rows fit.
    float const limit = std::max(0.0f, static_cast<float>(m_rows.Size()) * kTableRow - (content.height - kTableHeader));
    // One unit of wheel delta moves three rows, and a positive delta scrolls towards the top.
    float const s = m_scroll - event.m_delta.y * kTableRow * 3.0f;
    m_scroll = s < 0.0f ? 0.0f : std::min(s, limit);
    Invalidate();
}

void ScopeTable::CollectStyleParts(core::Array<core::String>& parts) const
{
    ProfilerWidget::CollectStyleParts(parts);
    // These are the part names OnDraw looks up colours by; a part added there belongs in this list
    // too.
    for (char8_t const* name : {u8"heading", u8"sorted", u8"separator", u8"group", u8"fold", u8"chosen", u8"hover"})
        parts.PushBack(core::String(name));
}

void ScopeTable::OnProfileSourceChanged()
{
    Dirty();
}

void ScopeTable::OnProfileFramesChanged()
{
    Dirty();
}

// A different chosen name only needs a repaint. A different span changes the measured times, so
// the tree is rebuilt as well, and Refresh then marks the rows dirty itself.
void ScopeTable::OnProfileChoiceChanged()
{
    ProfileFocus const* focus = GetProfileFocus();
    MarkedSpan const span = focus != nullptr ? focus->Span() : MarkedSpan{};
    if (span.begin != m_span.begin || span.end != m_span.end || span.marked != m_span.marked)
        m_treeDirty = true;
    Invalidate();
}

} // namespace foundation::profiler::gui
