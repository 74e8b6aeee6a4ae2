// Tree views: the flattened sequence of expanded rows, expansion by item and
// by id, parents and subtrees, Left and Right, opening under a hovering drag,
// and the widest row measured so far.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

// Turns a hierarchical model into a flat list of visible rows and keeps that list in step with a
// set of expanded ids. Expansion is stored by id, while selection, scrolling and row binding use
// item numbers, which may shift when the list is rebuilt. A change from an arrow press, a key or a
// drag therefore updates the id set first, then calls Reflatten, then ItemsChanged. BindContent
// reads the finished list to fill a TreeRowContent, which places arrow, icon and label. TreeItem
// nodes from markup are consumed into a TreeModel that the view owns.
TreeView::TreeView() : m_expandedIds(ViewAllocator()), m_itemOfId(ViewAllocator())
{
    SetTag(u8"treeview");
    StyleWriteScope scope(*this);
    SetTextColor(core::Color(0.88f, 0.90f, 0.94f, 1.0f));
    LayoutStyle style = GetLayoutStyle();
    style.overflowX = Overflow::Auto;
    SetLayoutStyle(style);
}

TreeView::~TreeView()
{
    // The view may be showing m_ownModel, so it lets go of the model before that model is
    // destroyed.
    SetModel(nullptr);
    m_childHost.Reset();
    m_ownModel.Reset();
}

core::TypeInfo const& TreeView::StaticType()
{
    // Built once, on the first call; later calls return the same object, so its address can serve
    // as the type's identity.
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
    // Negative widths become 0, and so does NaN, because the comparison is false for it.
    // BindContent hands the width to each row, so rows already bound need the ItemsChanged call to
    // pick up a new value.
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
    // Both containers are cleared together because m_itemOfId holds positions in m_flat. Without a
    // model both stay empty, so lookups answer with their "not found" values.
    m_flat.Clear();
    m_itemOfId.Clear();
    if (GetModel() != nullptr)
        FlattenTree();
}

// Pre-order over the expanded rows with an explicit stack, so depth costs no
// call stack; a row whose id is already on the path (a model leading back to
// an ancestor) is shown but not descended into.
void TreeView::FlattenTree()
{
    // One open parent on the path from the root: how many children it has and which one comes
    // next. The number of open levels gives the depth of the row being emitted.
    struct Level
    {
        ModelIndex parent;
        u64 parentId = kNoId;
        u64 count = 0;
        u64 next = 0;
    };
    IModel const& model = *GetModel();
    core::Array<Level> levels(ViewAllocator());
    core::HashMap<u64, u8> onPath(ViewAllocator());
    // The invalid ModelIndex stands for the root. It has no row of its own, so its level carries
    // kNoId and top-level rows get depth 0.
    levels.PushBack(Level{ModelIndex(), kNoId, model.RowCount(ModelIndex()), 0});
    while (!levels.IsEmpty())
    {
        Level& level = levels.Back();
        if (level.next >= level.count)
        {
            // Leaving a subtree takes its id off the path. The same id met later in another branch
            // can then be descended into again; only a repeat below itself is blocked.
            if (level.parentId != kNoId)
                onPath.Remove(level.parentId);
            levels.PopBack();
            continue;
        }
        FlatEntry entry;
        // The child counter advances here, before the PushBack below can move the array and leave
        // the level reference dangling. Nothing may use that reference after the push.
        entry.index = model.Index(static_cast<int>(level.next++), 0, level.parent);
        entry.id = model.IdOf(entry.index);
        entry.depth = static_cast<i32>(levels.Size() - 1);
        entry.hasChildren = model.HasChildren(entry.index);
        // If two rows share an id, the later one overwrites the earlier, so ItemOfId finds the
        // last row shown with that id.
        m_itemOfId.InsertOrAssign(entry.id, static_cast<i32>(m_flat.Size()));
        m_flat.PushBack(entry);
        // kNoId is excluded because it marks the root level: a level pushed with it would never be
        // removed from onPath when it closes.
        if (entry.hasChildren && IsIdExpanded(entry.id) && entry.id != kNoId && onPath.Find(entry.id) == nullptr)
        {
            onPath.InsertOrAssign(entry.id, u8(0));
            levels.PushBack(Level{entry.index, entry.id, model.RowCount(entry.index), 0});
        }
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
    // An id has an item number only while its row is in the flattened list. One hidden under a
    // collapsed parent gives -1, even if the model still has it.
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
    // In pre-order the parent is the nearest earlier row with a smaller depth. With depths 0, 1,
    // 2, 1, item 3 passes items 2 and 1 and stops at item 0. A top-level row finds nothing smaller
    // and gives -1.
    for (int i = item - 1; i >= 0; --i)
        if (ItemDepth(i) < depth)
            return i;
    return -1;
}

bool TreeView::IsUnder(int item, int ancestor) const
{
    // An item does not count as being under itself, and since descendants follow their ancestor,
    // any item at or before it is ruled out at once.
    if (ancestor < 0 || item <= ancestor || item >= ItemCount())
        return false;
    int const depth = ItemDepth(ancestor);
    // A subtree is an unbroken run of deeper rows, so one row at the ancestor's depth or above
    // ends it. With depths 0, 1, 2, 1, item 2 is under item 1, but item 3 is not: its depth 1 is
    // not greater than 1.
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
    // Asks only whether the id is in the expanded set, so a row without children can answer true.
    return IsIdExpanded(ItemIdAt(item));
}

void TreeView::SetExpanded(int item, bool expanded)
{
    if (item < 0 || item >= ItemCount())
        return;
    u64 const id = ItemIdAt(item);
    // An unchanged state returns early and spares a full rebuild of the list.
    if (IsIdExpanded(id) == expanded)
        return;
    if (expanded)
    {
        m_expandedIds.InsertOrAssign(id, 0);
    }
    else
    {
        // If the current row is about to disappear inside the collapsed subtree, the selection
        // moves to the row being closed. This has to happen before Reflatten, because IsUnder
        // reads the old rows and the current item number refers to them.
        int const current = GetCurrentItem();
        m_expandedIds.Remove(id);
        if (current > item && IsUnder(current, item))
            SetSelectedItem(item);
    }
    Reflatten();
    ItemsChanged();
}

void TreeView::ToggleItem(int item)
{
    SetExpanded(item, !IsItemExpanded(item));
}

void TreeView::SetIdExpanded(u64 id, bool expanded)
{
    // Needs no visible row: an id may be expanded while its parent is closed, and takes effect
    // once FlattenTree reaches it.
    if (expanded)
        m_expandedIds.InsertOrAssign(id, 0);
    else
        m_expandedIds.Remove(id);
    Reflatten();
    ItemsChanged();
}

// ---- Keys and drag hover ----

bool TreeView::OnExtraKey(KeyCode key, u32 modifiers)
{
    int const current = GetCurrentItem();
    // Keys with any modifier are left unhandled, as are keys pressed while there is no valid
    // current item.
    if (modifiers != 0 || current < 0 || current >= ItemCount())
        return false;
    i32 const step = InlineStep(key);
    if (step == 0)
        return false;
    FlatEntry const entry = m_flat[static_cast<usize>(current)];
    int target = -1;
    // A positive step opens a closed row, and on an open one moves to the next row, since
    // pre-order puts children straight after their parent. A negative step closes an open row and
    // otherwise moves to the parent. Each press does one of these, so entering a closed branch
    // takes two.
    if (step > 0)
    {
        if (!entry.hasChildren)
            return false;
        if (!IsIdExpanded(entry.id))
        {
            SetExpanded(current, true);
            return true;
        }
        target = current + 1;
    }
    else
    {
        if (entry.hasChildren && IsIdExpanded(entry.id))
        {
            SetExpanded(current, false);
            return true;
        }
        target = ParentItem(current);
        // A top-level row that is closed or has no children has nowhere to go, so the key is
        // reported as unhandled.
        if (target < 0)
            return false;
    }
    // A target that cannot be selected is still scrolled to, and the key still counts as handled.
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
    // This reference points into m_flat, which SetExpanded rebuilds, so it must not be read after
    // that call.
    FlatEntry const& entry = m_flat[static_cast<usize>(item)];
    // Hovering only ever opens: a row that is already open stays open, and false tells the caller
    // that nothing changed.
    if (!entry.hasChildren || IsIdExpanded(entry.id))
        return false;
    SetExpanded(item, true);
    return true;
}

// ---- Rows ----

core::RefPtr<Node> TreeView::CreateContent(u32)
{
    core::RefPtr<TreeRowContent> content = core::MakeRef<TreeRowContent>(ViewAllocator());
    if (!content)
        return nullptr;
    TreeRowContent* const made = content.Get();
    // The callback holds a plain pointer to the content, which owns the arrow that stores the
    // callback. A counted reference here would form a cycle and keep the row content alive
    // forever.
    content->GetArrow()->SetOnClicked(
        [this, made]
        {
            Node* const parent = made->GetParent();
            // The item number is read from the enclosing row at the moment of the press, not
            // captured, so a row that has since been given another item toggles the one it shows
            // now.
            if (parent != nullptr && core::IsSameOrDerivedFrom(&parent->GetType(), ItemRow::StaticType()))
                ToggleItem(static_cast<ItemRow*>(parent)->GetItemIndex());
        });
    return core::RefPtr<Node>(content.Get());
}

void TreeView::BindContent(Node& content, int item, ModelIndex const& index)
{
    if (GetModel() == nullptr || item < 0 || item >= ItemCount())
        return;
    auto& row = static_cast<TreeRowContent&>(content);
    IModel const& model = *GetModel();
    row.GetLabel()->SetText(model.Data(index, ModelRole::Display).ToString());
    row.SetIcon(model.Data(index, ModelRole::Icon).ToString(), model.Data(index, ModelRole::IconClass).ToString(),
                m_iconSize);
    row.SetRowClasses(model.Data(index, ModelRole::RowClasses).ToString());
    FlatEntry const& entry = m_flat[static_cast<usize>(item)];
    // Depth becomes a pixel indent here: with an indent width of 16, a row at depth 2 starts 32
    // in.
    row.Configure(static_cast<float>(entry.depth) * m_indentWidth, m_arrowSize, entry.hasChildren,
                  IsIdExpanded(entry.id));
    // Measured last, once text, icon and indent are set, since all of them affect the width.
    NoteRowWidth(content);
}

// ---- Markup items ----

Node* TreeView::GetChildHost()
{
    // Created on first use, then reused. The host passes itself to AdoptItems, which empties it.
    if (!m_childHost)
        m_childHost = core::MakeRef<MarkupChildHost>(ViewAllocator(), [this](Node& host) { AdoptItems(host); });
    return m_childHost.Get();
}

void TreeView::AdoptItems(Node& host)
{
    if (!m_ownModel)
        m_ownModel = core::MakeUnique<TreeModel>(ViewAllocator());
    if (!m_ownModel)
        return;
    while (host.ChildCount() != 0)
    {
        // The counted reference keeps the child alive after RemoveChild, while AddItems still
        // walks its subtree. Children that are not TreeItem are removed as well and then dropped.
        core::RefPtr<Node> child(host.GetChildAt(0));
        host.RemoveChild(child.Get());
        if (core::IsSameOrDerivedFrom(&child->GetType(), TreeItem::StaticType()))
            AddItems(static_cast<TreeItem const&>(*child));
    }
    // Adopting markup makes the view show its own model, replacing any other model set before.
    if (GetModel() != m_ownModel.Get())
        SetModel(m_ownModel.Get());
    // SetModel is skipped when the own model is already showing, so this rebuild is what brings
    // the newly added nodes into the list.
    Reflatten();
    ItemsChanged();
}

void TreeView::AddItems(TreeItem const& top)
{
    // One markup item whose children are still being copied, with the model node made for it. The
    // explicit stack keeps deep nesting off the call stack.
    struct Open
    {
        TreeItem const* item = nullptr;
        int node = -1;
        u64 nextChild = 0;
    };
    core::Array<Open> open(ViewAllocator());
    auto add = [&](TreeItem const& item, int parentNode)
    {
        int const node = m_ownModel->AddNode(parentNode, item.GetText());
        if (!item.GetIcon().IsEmpty())
            m_ownModel->SetIcon(node, item.GetIcon(), item.GetIconClass());
        // The node number is used as the id in the expanded set, so this relies on the own model
        // answering IdOf with the same number.
        if (item.IsExpanded())
            m_expandedIds.InsertOrAssign(static_cast<u64>(node), 0);
        open.PushBack(Open{&item, node, 0});
    };
    // A parent of -1 makes the item a top-level node.
    add(top, -1);
    while (!open.IsEmpty())
    {
        Open& at = open.Back();
        if (at.nextChild >= at.item->ChildCount())
        {
            open.PopBack();
            continue;
        }
        // The counter is advanced before add pushes onto the same array, which may move its
        // records. The parent node is passed by value for the same reason.
        Node const* const child = at.item->GetChildAt(at.nextChild++);
        if (core::IsSameOrDerivedFrom(&child->GetType(), TreeItem::StaticType()))
            add(static_cast<TreeItem const&>(*child), at.node);
    }
}

void TreeView::NoteRowWidth(Node& rowOrContent)
{
    // The widest width belongs to one model, so it starts again from 0 when the model changes.
    // Otherwise it only grows; collapsing a wide row does not shrink it.
    if (GetModel() != m_widthModel)
    {
        m_widthModel = GetModel();
        m_maxRowWidth = 0.0f;
    }
    Node* measured = &rowOrContent;
    // Given row content, the surrounding row is measured instead, so both callers compare the same
    // kind of width.
    if (!core::IsSameOrDerivedFrom(&rowOrContent.GetType(), ItemRow::StaticType()) &&
        rowOrContent.GetParent() != nullptr)
        measured = rowOrContent.GetParent();
    LayoutConstraints unlimited;
    float const width = measured->Measure(unlimited).x;
    // The half-unit margin keeps tiny differences from asking for layout again and again: with 120
    // stored, 120.4 is ignored and 121 is taken.
    if (width > m_maxRowWidth + 0.5f)
    {
        m_maxRowWidth = width;
        RequestLayout();
    }
}

void TreeView::OnLayoutDecorations()
{
    // Live rows are measured again here because their width can change after binding, for example
    // through styles.
    for (core::RefPtr<ItemRow> const& row : LiveRows())
        NoteRowWidth(*row);
}

// ---- The arrow ----

TreeArrow::TreeArrow()
{
    SetTag(u8"treearrow");
}

TreeArrow::~TreeArrow() = default;

core::TypeInfo const& TreeArrow::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TreeArrow> builder("TreeArrow", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void TreeArrow::SetExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Invalidate();
}

void TreeArrow::SetOnClicked(core::Function<void()> clicked)
{
    m_onClicked = nullptr;
    m_onClicked = std::move(clicked);
}

void TreeArrow::OnDraw(DrawContext& ctx, Rect const&)
{
    DrawDisclosure(ctx, GetLocalBounds(), m_expanded, IsRightToLeft(), m_color);
}

void TreeArrow::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    // Stopped before the callback runs, so the press does not travel on to the row. The action
    // happens on press, not on release.
    event.m_stopped = true;
    if (m_onClicked)
        m_onClicked();
}

void TreeArrow::OnMouseClick(MouseEvent const& event)
{
    // The toggle was already done on the press; the click that follows is only swallowed.
    if (event.m_button == MouseButton::Left)
        event.m_stopped = true;
}

// ---- Row content ----

TreeRowContent::TreeRowContent()
{
    SetTag(u8"treerowcontent");
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    m_arrow = core::MakeRef<TreeArrow>(allocator);
    if (m_arrow)
        AddChild(m_arrow.Get());
    m_label = core::MakeRef<Label>(allocator);
    if (m_label)
    {
        m_label->SetTag(u8"treecell");
        {
            StyleWriteScope scope(*m_label);
            m_label->SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
        }
        // The label takes no part in hit testing, so pointer events over the text go to what lies
        // behind it.
        m_label->SetHitTestVisible(false);
        AddChild(m_label.Get());
    }
}

TreeRowContent::~TreeRowContent() = default;

core::TypeInfo const& TreeRowContent::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TreeRowContent> builder("TreeRowContent", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void TreeRowContent::Configure(float indent, float arrowSize, bool hasChildren, bool expanded)
{
    m_indent = indent;
    m_arrowSize = arrowSize;
    if (m_arrow)
    {
        // Made invisible rather than taken out of the layout arithmetic: TextStart counts the
        // arrow size either way, so leaf labels line up with their siblings.
        m_arrow->SetVisible(hasChildren);
        m_arrow->SetExpanded(expanded);
    }
    RequestLayout();
}

void TreeRowContent::SetIcon(core::StringView source, core::StringView iconClass, float size)
{
    // Size 0 means "no icon": TextStart then reserves no slot and OnLayout skips the image.
    m_iconSize = source.IsEmpty() ? 0.0f : size;
    if (source.IsEmpty())
    {
        // The image is hidden but kept, so a row used again for an item with an icon need not
        // create another.
        if (m_icon)
            m_icon->SetDisplayed(false);
        RequestLayout();
        return;
    }
    if (!m_icon)
    {
        m_icon = core::MakeRef<Image>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
        if (!m_icon)
            return;
        m_icon->SetTag(u8"treeicon");
        m_icon->SetHitTestVisible(false);
        // Child position 1 puts the icon between the arrow and the label.
        AddChildAt(m_icon.Get(), 1);
    }
    m_icon->SetDisplayed(true);
    if (m_icon->GetSource() != core::String(source))
        m_icon->SetSource(core::String(source));
    if (core::StringView(m_iconClass) != iconClass)
    {
        if (!m_iconClass.IsEmpty())
            m_icon->RemoveClass(m_iconClass);
        m_iconClass = core::String(iconClass);
        if (!m_iconClass.IsEmpty())
            m_icon->AddClass(m_iconClass);
    }
    RequestLayout();
}

void TreeRowContent::SetRowClasses(core::StringView classes)
{
    if (core::StringView(m_rowClasses) == classes)
        return;
    auto each = [](core::StringView text, auto&& fn)
    {
        usize start = 0;
        // Running one step past the end closes the last name without a trailing space. Repeated
        // spaces give no empty names: "a  b" yields "a" and "b".
        for (usize i = 0; i <= text.Size(); ++i)
        {
            if (i == text.Size() || text[i] == u8' ')
            {
                if (i > start)
                    fn(text.SubStr(start, i - start));
                start = i + 1;
            }
        }
    };
    // The old names are removed while m_rowClasses still holds them, because the views passed to
    // the callback point into that string.
    each(core::StringView(m_rowClasses), [this](core::StringView name) { RemoveClass(name); });
    m_rowClasses = core::String(classes);
    each(core::StringView(m_rowClasses), [this](core::StringView name) { AddClass(name); });
}

float TreeRowContent::TextStart() const
{
    // With indent 32, arrow 12 and icon 16 the text starts at 32 + 12 + 2 + 4 + 16 = 66; without
    // an icon, at 46.
    float start = m_indent + m_arrowSize + 2.0f;
    if (m_iconSize > 0.0f)
        start += 4.0f + m_iconSize;
    return start;
}

core::Float2 TreeRowContent::MeasureContent(core::Float2 available)
{
    float const lead = TextStart();
    core::Float2 label{0.0f, 0.0f};
    if (m_label)
    {
        LayoutConstraints c;
        float const left = available.x - lead;
        // A row narrower than its lead gives the label width 0 instead of a negative limit: 40
        // available with a lead of 46 becomes 0. Height is left practically unlimited.
        c.max = core::Float2(left > 0.0f ? left : 0.0f, 1e30f);
        label = m_label->Measure(c);
    }
    float height = label.y;
    if (m_iconSize > height)
        height = m_iconSize;
    if (m_arrowSize > height)
        height = m_arrowSize;
    return core::Float2(lead + label.x, height);
}

void TreeRowContent::OnLayout()
{
    Rect const content = GetContentBounds();
    bool const rtl = IsRightToLeft();
    auto place = [&](Node& node, Rect r)
    {
        // Mirrors the rectangle inside the content box. With content x 10 and width 200, a box at
        // 30 of width 12 moves to 20 + 200 - 30 - 12 = 178, so its gap of 20 changes sides.
        if (rtl)
            r.x = 2.0f * content.x + content.width - r.x - r.width;
        node.Arrange(r);
    };
    if (m_arrow)
        place(*m_arrow, Rect(content.x + m_indent, content.y, m_arrowSize, content.height));
    if (m_icon && m_iconSize > 0.0f)
        place(*m_icon, Rect(content.x + m_indent + m_arrowSize + 2.0f, content.y + (content.height - m_iconSize) * 0.5f,
                            m_iconSize, m_iconSize));
    if (m_label)
    {
        float const lead = TextStart();
        float const width = content.width - lead - 2.0f;
        place(*m_label, Rect(content.x + lead, content.y, width > 0.0f ? width : 0.0f, content.height));
    }
}

void TreeRowContent::OnTextStyleChange()
{
    if (m_label)
        ShareTextStyle(*m_label, true);
}

// ---- Markup items ----

TreeItem::TreeItem()
{
    SetTag(u8"treeitem");
    // Items only carry data for AddItems to read, so they are never displayed themselves.
    SetDisplayed(false);
}

TreeItem::~TreeItem() = default;

core::TypeInfo const& TreeItem::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TreeItem> builder("TreeItem", "rtti::gui", &UIWidget::StaticType());
        builder.AccessorProperty<&TreeItem::GetText, &TreeItem::SetText>("text");
        builder.AccessorProperty<&TreeItem::IsExpanded, &TreeItem::SetExpanded>("expanded")
            .PropAttribute("css", core::String(u8"expanded"));
        builder.AccessorProperty<&TreeItem::GetIcon, &TreeItem::SetIcon>("icon").PropAttribute("css",
                                                                                               core::String(u8"icon"));
        builder.AccessorProperty<&TreeItem::GetIconClass, &TreeItem::SetIconClass>("iconClass")
            .PropAttribute("css", core::String(u8"icon-class"));
        builder.creator = core::TypeBuilder<TreeItem>::Creator();
        return builder.Build();
    }();
    return data.info;
}

bool TreeItem::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    // Text is stored directly; every other attribute goes to the base class, whose answer is
    // returned.
    if (name == core::StringView(u8"text"))
    {
        m_text = core::String(value);
        return true;
    }
    return UIWidget::SetMarkupAttribute(name, value);
}

} // namespace foundation::gui
