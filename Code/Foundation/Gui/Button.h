#pragma once
// The plain push button.
#include "Foundation/Gui/ButtonBase.h"

namespace foundation::gui
{

class Button : public ButtonBase
{
public:
    Button();
    ~Button() override;

    // "Button" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

} // namespace foundation::gui
