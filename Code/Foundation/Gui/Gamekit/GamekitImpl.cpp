#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/ElementTypes.h"
#include "Foundation/Gui/Gamekit/Prompt.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/SceneRoot.h"

namespace foundation::gui
{

ScreenStack::ScreenStack()
{
    SetTag(u8"screens");
}

ScreenStack::~ScreenStack() = default;

core::TypeInfo const& ScreenStack::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ScreenStack> builder("ScreenStack", "rtti::gui::gamekit", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<ScreenStack>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void ScreenStack::Clear()
{
    while (ChildCount() != 0)
        RemoveChild(GetLastChild());
}

void RegisterGamekitElements()
{
    static bool const once = []
    {
        ElementTypes::Register(ScreenStack::StaticType());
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
    context.SetService(kServiceName, this);
}

void InputPrompts::Uninstall(GUIContext& context)
{
    context.SetService(kServiceName, nullptr);
}

} // namespace foundation::gui
