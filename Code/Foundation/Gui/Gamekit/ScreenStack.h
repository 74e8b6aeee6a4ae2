#pragma once
// The stack of full-area screens of one GUI root (menus, HUD, pause), child
// "screens" of every screen root. Pushing, covering and pausing come with the
// screen stack's own behaviour; what exists here is the container.
#include "Foundation/Gui/UIWidget.h"

namespace foundation::gui
{

class ScreenStack : public UIWidget
{
public:
    ScreenStack();
    ~ScreenStack() override;

    // "ScreenStack" in "rtti::gui::gamekit", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Number of screens.
    usize Count() const { return static_cast<usize>(ChildCount()); }
    // Takes every screen off, top first.
    void Clear();
};

// Once per process: the game-kit element types for markup and scripts.
void RegisterGamekitElements();

} // namespace foundation::gui
