#include "Engine/Gui/GuiTouchGuide.h"

namespace engine::gui
{

GuiTouchGuide::GuiTouchGuide()
{
    SetTag(u8"touchguide");
    SetHitTestVisible(false);
    SetVisible(false);
}

GuiTouchGuide::~GuiTouchGuide() = default;

} // namespace engine::gui
