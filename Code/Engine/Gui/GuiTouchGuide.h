#pragma once
// The touch regions and sticks of the game's action maps, drawn under the
// screens once touch input has been seen. Hidden and empty until the input
// routing feeds it.
#include "Foundation/Gui/UIWidget.h"

namespace engine::gui
{

class GuiTouchGuide : public foundation::gui::UIWidget
{
public:
    GuiTouchGuide();
    ~GuiTouchGuide() override;

    // The controls shown this frame.
    foundation::core::usize ControlCount() const { return m_controlCount; }

private:
    foundation::core::usize m_controlCount = 0;
};

} // namespace engine::gui
