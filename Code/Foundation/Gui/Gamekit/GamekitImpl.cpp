/*
 * Registers the game-kit element types once per process and connects the prompts service to a GUI
 * context and an action runtime.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Gamekit/Prompt.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::gui
{

void RegisterGamekitElements()
{
    // The initializer of a local static runs once, so later calls register nothing again.
    static bool const once = []
    {
        ElementTypes::Register(ScreenStack::StaticType());
        ElementTypes::Register(Screen::StaticType());
        ElementTypes::Register(Prompt::StaticType());
        return true;
    }();
    (void)once;
}

void InputPrompts::SetRuntime(input::ActionRuntime const* runtime)
{
    m_runtime = runtime;
    m_changed.Notify();
}

void InputPrompts::Install(GUIContext& context)
{
    // The context gets this object's address, so uninstall before destroying it.
    context.SetService(kServiceName, this);
}

void InputPrompts::Uninstall(GUIContext& context)
{
    context.SetService(kServiceName, nullptr);
}

} // namespace foundation::gui
