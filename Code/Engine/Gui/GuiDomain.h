#pragma once
// The "gui" domain: the GUI's resource modules ("gui", "vg", "fonts"), the
// GUI components' scene managers, reflection and script facades.
#include "Engine/Domain/DomainModule.h"

namespace engine::gui
{

engine::DomainModule const& GuiDomain();

} // namespace engine::gui
