// List views: a label cell per row.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

ListView::ListView()
{
    SetTag(u8"listview");
    StyleWriteScope scope(*this);
    SetTextColor(core::Color(0.88f, 0.90f, 0.94f, 1.0f));
}

ListView::~ListView() = default;

core::TypeInfo const& ListView::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ListView> builder("ListView", "rtti::gui", &ItemView::StaticType());
        builder.Attribute("accessRole", core::String(u8"list"));
        builder.creator = core::TypeBuilder<ListView>::Creator();
        builder.Method<&ElementCast<ListView>, ListView, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

core::RefPtr<Node> ListView::CreateContent(u32)
{
    core::RefPtr<Label> cell = core::MakeRef<Label>(ViewAllocator());
    if (!cell)
        return nullptr;
    cell->SetTag(u8"listcell");
    {
        StyleWriteScope scope(*cell);
        cell->SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
        Thickness padding;
        padding.left = 8.0f;
        padding.right = 8.0f;
        cell->SetPadding(padding);
    }
    cell->SetHitTestVisible(false);
    return core::RefPtr<Node>(cell.Get());
}

void ListView::BindContent(Node& content, int, ModelIndex const& index)
{
    if (GetModel() == nullptr)
        return;
    static_cast<Label&>(content).SetText(GetModel()->Data(index, ModelRole::Display).ToString());
}

} // namespace foundation::gui
