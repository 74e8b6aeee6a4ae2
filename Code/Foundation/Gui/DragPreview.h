#pragma once
// The label shown under the pointer while something is dragged.
#include "Foundation/Gui/Label.h"

namespace foundation::gui
{

class DragPreview : public Label
{
public:
    DragPreview() = default;
    ~DragPreview() override;

    // "DragPreview" in "rtti::gui", base Label; an inner part, never an
    // element of markup.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

} // namespace foundation::gui
