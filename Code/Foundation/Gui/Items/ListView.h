#pragma once
// The plain list form of the item view: one text cell per item showing the
// model's display value.
#include "Foundation/Gui/Items/ItemView.h"

namespace foundation::gui
{

class ListView : public ItemView
{
public:
    ListView();
    ~ListView() override;

    // "ListView" in "rtti::gui", base ItemView.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // A "listcell" label that never takes the pointer: presses reach the row.
    core::RefPtr<Node> CreateContent(u32 rowType) override;
    void BindContent(Node& content, int item, ModelIndex const& index) override;
    core::StringView RowTag() const override { return u8"listviewrow"; }
};

} // namespace foundation::gui
