// Row templates: markup rows chosen by a type column, whose attributes are
// composed from item fields each time a row is bound.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Nodes/DataModel.h"

namespace foundation::gui
{

// Builds item rows from markup and fills them from the model. SetMarkupTemplate stores a template
// and UseTemplates installs a row factory: TemplateFor picks a template's position as the row
// type, create loads its markup while noting the attributes that depend on the item, and bind
// composes those attributes from ItemField. Installing a factory drops the existing rows, so they
// are made afresh with matching content.
TemplateRowContent::TemplateRowContent()
{
    SetTag(u8"templaterow");
}

TemplateRowContent::~TemplateRowContent() = default;

core::TypeInfo const& TemplateRowContent::StaticType()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static core::TypeData const data = []
    {
        core::TypeBuilder<TemplateRowContent> builder("TemplateRowContent", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void TemplateRowContent::OnLayout()
{
    Rect const content = GetContentBounds();
    for (u64 i = 0; i < ChildCount(); ++i)
    {
        Node* child = GetChildAt(i);
        Thickness const margin = child->GetMargin();
        // Children are not stacked: each gets the whole content box less its own margin. Margins
        // of 60 and 60 in a width of 100 give 0, not -20.
        child->Arrange(Rect(content.x + margin.left, content.y + margin.top,
                            core::Max(content.width - margin.left - margin.right, 0.0f),
                            core::Max(content.height - margin.top - margin.bottom, 0.0f)));
    }
}

bool ItemView::SetMarkupTemplate(core::StringView type, core::StringView markup)
{
    // Appending keeps the positions of earlier templates, which serve as row types. The markup is
    // parsed only when a row is made, so the result says nothing about whether it loads.
    RowTemplate& added = m_templates.EmplaceBack();
    added.type = core::String(type);
    added.markup = core::String(markup);
    UseTemplates();
    return true;
}

void ItemView::UseTemplates()
{
    RowFactory factory;
    factory.rowTypeOf = [this](ModelIndex const& index) { return TemplateFor(index); };
    factory.create = [this](u32 rowType) -> core::RefPtr<Node>
    {
        core::RefPtr<TemplateRowContent> content = core::MakeRef<TemplateRowContent>(ViewAllocator());
        if (!content)
            return nullptr;
        ElementSet const* elements = GetElementSet();
        // With no templates the row type is 0 and fails this test; the row then gets empty content
        // rather than none.
        if (elements != nullptr && rowType < m_templates.Size())
        {
            MarkupLoader loader(*elements, ViewAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
            // Has to come before loading, which is when the loader can record the bindings.
            loader.SetItemBindings(content->Bindings());
            if (core::RefPtr<Node> element = loader.LoadFromString(m_templates[rowType].markup))
                content->AddChild(element.Get());
        }
        return core::RefPtr<Node>(content.Get());
    };
    factory.bind = [this](Node& content, ModelIndex const& index)
    {
        // The cast holds because create in this same factory makes nothing but TemplateRowContent;
        // the two must be replaced together.
        for (ItemBinding const& binding : *static_cast<TemplateRowContent&>(content).Bindings())
        {
            core::String value;
            // Literal parts are joined with looked-up ones: "Lv " followed by the expression
            // item.level with value 7 gives "Lv 7".
            for (MarkupTemplatePart const& part : binding.parts)
                value.Append(part.isExpression ? ItemField(index, part.text) : part.text);
            if (binding.node)
                MarkupLoader::ApplyAttribute(*binding.node, binding.attribute, value);
        }
    };
    SetRowFactory(std::move(factory));
}

void ItemView::SetRowFactory(RowFactory factory)
{
    m_rowFactory = std::move(factory);
    // Rows made by the old factory may hold content the new bind cannot handle.
    DropRows();
    RequestLayout();
}

void ItemView::SetRowTypeColumn(core::String const& name)
{
    m_rowTypeColumn = name;
    // Reinstalling the factory drops the rows, so their templates are chosen again by the new
    // column. Without templates, a factory set by the program is left in place.
    if (!m_templates.IsEmpty())
        UseTemplates();
}

// The fallback is the first template with an empty type, or 0 if there is none. With types "a", ""
// and "b", a row of kind "b" gets 2 and one of kind "x" gets 1.
u32 ItemView::TemplateFor(ModelIndex const& index) const
{
    u32 fallback = 0;
    for (usize i = 0; i < m_templates.Size(); ++i)
    {
        if (m_templates[i].type.Size() == 0)
        {
            fallback = static_cast<u32>(i);
            break;
        }
    }
    if (m_rowTypeColumn.Size() == 0)
        return fallback;
    core::String const kind = ItemField(index, core::Format(u8"item.{}", m_rowTypeColumn));
    for (usize i = 0; i < m_templates.Size(); ++i)
    {
        if (m_templates[i].type.Size() != 0 && core::StringView(m_templates[i].type) == core::StringView(kind))
            return static_cast<u32>(i);
    }
    return fallback;
}

// Understands "item" for the display text, "index" for the row number and "item." plus a column
// name. Anything else, or a missing model, gives an empty string.
core::String ItemView::ItemField(ModelIndex const& index, core::StringView field) const
{
    if (m_model == nullptr)
        return core::String();
    if (field == core::StringView(u8"item"))
        return m_model->Data(index, ModelRole::Display).ToString();
    if (field == core::StringView(u8"index"))
        return core::Format(u8"{}", index.row);
    core::StringView const prefix(u8"item.");
    // The strict comparison rules out the bare prefix with no column name after it.
    if (field.Size() > prefix.Size() && field.SubStr(0, prefix.Size()) == prefix)
    {
        core::StringView const column = field.SubStr(prefix.Size(), field.Size() - prefix.Size());
        for (u64 c = 0; c < m_model->ColumnCount(); ++c)
        {
            // Columns are looked up by name on each call, and the first match wins if two share a
            // name.
            if (core::StringView(m_model->ColumnName(c)) == column)
            {
                // Keeps the row and its parent and changes only the column, so nested rows read
                // their own cells.
                ModelIndex const cell = m_model->Index(index.row, static_cast<int>(c), m_model->ParentIndex(index));
                return m_model->Data(cell, ModelRole::Display).ToString();
            }
        }
    }
    return core::String();
}

} // namespace foundation::gui
