// Tree views: the flattened sequence of expanded rows, expansion by item and
// by id, parents and subtrees, Left and Right, opening under a hovering drag,
// and the widest row measured so far.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Label.h"
#include "Foundation/Gui/TreeView.h"

namespace foundation::gui
{

TreeView::TreeView() : m_expandedIds(ViewAllocator()), m_itemOfId(ViewAllocator())
{
    SetTag(u8"treeview");
    StyleWriteScope scope(*this);
    SetTextColor(core::Color(0.88f, 0.90f, 0.94f, 1.0f));
    LayoutStyle style = GetLayoutStyle();
    // Rows can be wider than the view, see RowWidth, so horizontal overflow has to be scrollable.
    style.overflowX = Overflow::Auto;
    SetLayoutStyle(style);
}

TreeView::~TreeView()
{
    // Lets go of the model while the flat list and the maps still exist; a virtual hook called
    // from here still reaches this class.
    SetModel(nullptr);
}

core::TypeInfo const& TreeView::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TreeView> builder("TreeView", "rtti::gui", &ItemView::StaticType());
        builder.Attribute("accessRole", core::String(u8"tree"));
        builder.AccessorProperty<&TreeView::GetIndentWidth, &TreeView::SetIndentWidth>("indentWidth")
            .PropAttribute("css", core::String(u8"indent-width"));
        builder.AccessorProperty<&TreeView::GetArrowSize, &TreeView::SetArrowSize>("arrowSize")
            .PropAttribute("css", core::String(u8"arrow-size"));
        builder.AccessorProperty<&TreeView::GetIconSize, &TreeView::SetIconSize>("iconSize")
            .PropAttribute("css", core::String(u8"icon-size"));
        builder.Method<&TreeView::ExpandItem>("expandItem");
        builder.Method<&TreeView::CollapseItem>("collapseItem");
        builder.Method<&ElementCast<TreeView>, TreeView, Node>("of");
        builder.creator = core::TypeBuilder<TreeView>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void TreeView::SetIndentWidth(float width)
{
    // The comparison also turns NaN into 0.
    m_indentWidth = width > 0.0f ? width : 0.0f;
    ItemsChanged();
}

void TreeView::SetArrowSize(float size)
{
    m_arrowSize = size > 0.0f ? size : 0.0f;
    ItemsChanged();
}

void TreeView::SetIconSize(float size)
{
    m_iconSize = size > 0.0f ? size : 0.0f;
    ItemsChanged();
}

// ---- The flattened sequence ----

void TreeView::Reflatten()
{
    // Both containers are cleared together, since the map holds positions in the list. The
    // expanded ids are left alone, and without a model the view is simply empty. Views are not
    // told here: callers such as SetExpanded follow with ItemsChanged.
    m_flat.Clear();
    m_itemOfId.Clear();
    if (GetModel() != nullptr)
        FlattenLevel(ModelIndex(), 0);
}

// Needs a model. Writes each row before its children, so a subtree is one contiguous run: an
// expanded A with children B and C, followed by D, gives depths 0, 1, 1, 0.
void TreeView::FlattenLevel(ModelIndex const& parent, int depth)
{
    IModel const& model = *GetModel();
    u64 const count = model.RowCount(parent);
    for (u64 r = 0; r < count; ++r)
    {
        FlatEntry entry;
        entry.index = model.Index(static_cast<int>(r), 0, parent);
        entry.id = model.IdOf(entry.index);
        entry.depth = depth;
        entry.hasChildren = model.HasChildren(entry.index);
        // The size before the push is the row's own item number. If two rows share an id, the
        // later one wins the lookup.
        m_itemOfId.InsertOrAssign(entry.id, static_cast<i32>(m_flat.Size()));
        m_flat.PushBack(entry);
        // Rows under a collapsed parent are never asked for, so a rebuild costs only the visible
        // rows.
        if (entry.hasChildren && IsIdExpanded(entry.id))
            FlattenLevel(entry.index, depth + 1);
    }
}

ModelIndex TreeView::ItemToModelIndex(int item) const
{
    if (item < 0 || static_cast<usize>(item) >= m_flat.Size())
        return ModelIndex();
    return m_flat[static_cast<usize>(item)].index;
}

u64 TreeView::ItemIdAt(int item) const
{
    if (item < 0 || static_cast<usize>(item) >= m_flat.Size())
        return kNoId;
    return m_flat[static_cast<usize>(item)].id;
}

int TreeView::ItemOfId(u64 id) const
{
    i32 const* item = m_itemOfId.Find(id);
    return item != nullptr ? *item : -1;
}

int TreeView::ItemDepth(int item) const
{
    if (item < 0 || static_cast<usize>(item) >= m_flat.Size())
        return 0;
    return m_flat[static_cast<usize>(item)].depth;
}

int TreeView::ParentItem(int item) const
{
    if (item < 0 || item >= ItemCount())
        return -1;
    int const depth = ItemDepth(item);
    // Siblings and their subtrees have the same or a greater depth and are skipped. With depths 0,
    // 1, 2, 1, item 3 passes items 2 and 1 and finds item 0.
    for (int i = item - 1; i >= 0; --i)
        if (ItemDepth(i) < depth)
            return i;
    return -1;
}

bool TreeView::IsUnder(int item, int ancestor) const
{
    if (ancestor < 0 || item <= ancestor || item >= ItemCount())
        return false;
    int const depth = ItemDepth(ancestor);
    // The subtree ends at the first row no deeper than the ancestor, so one such row on the way to
    // the item proves it lies outside. A row is not under itself.
    for (int i = ancestor + 1; i <= item; ++i)
        if (ItemDepth(i) <= depth)
            return false;
    return true;
}

// ---- Expansion ----

bool TreeView::IsItemExpanded(int item) const
{
    if (item < 0 || item >= ItemCount())
        return false;
    return IsIdExpanded(ItemIdAt(item));
}

void TreeView::SetExpanded(int item, bool expanded)
{
    if (item < 0 || item >= ItemCount())
        return;
    u64 const id = ItemIdAt(item);
    if (IsIdExpanded(id) == expanded)
        return;
    if (expanded)
    {
        m_expandedIds.InsertOrAssign(id, 0);
    }
    else
    {
        int const current = GetCurrentItem();
        m_expandedIds.Remove(id);
        // Asked before Reflatten, while the item numbers still describe the old rows. The
        // collapsing row keeps its number, since only rows after it disappear.
        if (current > item && IsUnder(current, item))
            SetSelectedItem(item);
    }
    // The rows are rebuilt before ItemsChanged, so that anything reading the item count sees the
    // new sequence.
    Reflatten();
    ItemsChanged();
}

void TreeView::ToggleItem(int item)
{
    SetExpanded(item, !IsItemExpanded(item));
}

void TreeView::SetIdExpanded(u64 id, bool expanded)
{
    if (expanded)
        m_expandedIds.InsertOrAssign(id, 0);
    else
        m_expandedIds.Remove(id);
    // An id recorded before its row exists takes effect in the rebuild where that row first
    // appears with children.
    Reflatten();
    ItemsChanged();
}

// ---- Keys and drag hover ----

bool TreeView::OnExtraKey(KeyCode key, u32 modifiers)
{
    int const current = GetCurrentItem();
    if (modifiers != 0 || current < 0 || current >= ItemCount())
        return false;
    i32 const step = InlineStep(key);
    if (step == 0)
        return false;
    // A copy, because SetExpanded rebuilds the list and would invalidate a reference into it.
    FlatEntry const entry = m_flat[static_cast<usize>(current)];
    int target = -1;
    if (step > 0)
    {
        if (!entry.hasChildren)
            return false;
        if (!IsIdExpanded(entry.id))
        {
            SetExpanded(current, true);
            return true;
        }
        // The first child directly follows its expanded parent in the flat order.
        target = current + 1;
    }
    else
    {
        // An expanded row closes first; a leaf or a row already closed moves to its parent
        // instead. A top-level row has none, and the key is reported as unhandled.
        if (entry.hasChildren && IsIdExpanded(entry.id))
        {
            SetExpanded(current, false);
            return true;
        }
        target = ParentItem(current);
        if (target < 0)
            return false;
    }
    // A target that cannot be selected is still scrolled into view, and the key counts as handled.
    if (IsItemSelectable(target))
    {
        SelectOnly(target);
        NotifySelectionByUser();
    }
    ScrollToItem(target, ScrollAlign::Nearest);
    return true;
}

bool TreeView::OnDragHoverOpen(core::Float2 localPoint)
{
    int const item = ItemAt(ConvertToWorldSpace(localPoint));
    if (item < 0 || item >= ItemCount())
        return false;
    // This reference must not be read after SetExpanded, which rebuilds the list. The hover only
    // opens rows, and true means that one was opened.
    FlatEntry const& entry = m_flat[static_cast<usize>(item)];
    if (!entry.hasChildren || IsIdExpanded(entry.id))
        return false;
    SetExpanded(item, true);
    return true;
}

// ---- Rows ----

core::RefPtr<Node> TreeView::CreateContent(u32)
{
    core::RefPtr<Label> cell = core::MakeRef<Label>(ViewAllocator());
    if (!cell)
        return nullptr;
    cell->SetTag(u8"treecell");
    {
        StyleWriteScope scope(*cell);
        cell->SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
    }
    // The label takes no pointer hits itself.
    cell->SetHitTestVisible(false);
    return core::RefPtr<Node>(cell.Get());
}

void TreeView::BindContent(Node& content, int item, ModelIndex const& index)
{
    if (GetModel() == nullptr)
        return;
    // The cast is unchecked and relies on the content being the Label that CreateContent made.
    auto& cell = static_cast<Label&>(content);
    cell.SetText(GetModel()->Data(index, ModelRole::Display).ToString());
    // The indent and the disclosure arrow's box lie before the text.
    Thickness padding;
    // The arrow's space is kept for leaves too, so siblings line up. At depth 2 with the default
    // sizes the text starts at 2 * 16 + 16 + 4 = 52.
    padding.left = static_cast<float>(ItemDepth(item)) * m_indentWidth + m_arrowSize + 4.0f;
    padding.right = 8.0f;
    {
        StyleWriteScope scope(cell);
        cell.SetPadding(padding);
    }
    // Comes last, because the width depends on the text and padding just set.
    NoteRowWidth(content);
}

void TreeView::NoteRowWidth(Node& rowOrContent)
{
    // The widest row belongs to one model; a different one starts again from 0. Under the same
    // model the width only grows.
    if (GetModel() != m_widthModel)
    {
        m_widthModel = GetModel();
        m_maxRowWidth = 0.0f;
    }
    Node* measured = &rowOrContent;
    // Content is measured through its parent, so that a width noted from BindContent covers the
    // whole row, as it does when a row is passed directly.
    if (!core::IsSameOrDerivedFrom(&rowOrContent.GetType(), ItemRow::StaticType()) && rowOrContent.GetParent() != nullptr)
        measured = rowOrContent.GetParent();
    LayoutConstraints unlimited;
    float const width = measured->Measure(unlimited).x;
    // The half-pixel margin keeps rounding differences from requesting layout again and again, as
    // OnLayoutDecorations also ends up here. From 200, a width of 200.4 is ignored and 201 is
    // kept.
    if (width > m_maxRowWidth + 0.5f)
    {
        m_maxRowWidth = width;
        RequestLayout();
    }
}

void TreeView::OnLayoutDecorations()
{
    // Measures the live rows again, which picks up rows that grew after they were bound.
    for (core::RefPtr<ItemRow> const& row : LiveRows())
        NoteRowWidth(*row);
}

} // namespace foundation::gui
