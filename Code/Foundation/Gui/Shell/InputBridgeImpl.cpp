#include "Foundation/Gui/Shell/InputBridge.h"

namespace foundation::gui
{

GuiInputBridge::GuiInputBridge(EventDispatcher* dispatcher) : m_dispatcher(dispatcher) {}

GuiInputBridge::~GuiInputBridge() = default;

} // namespace foundation::gui
