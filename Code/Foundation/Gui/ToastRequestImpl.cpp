// Toast requests and their reflection.
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/ToastRequest.h"
#include "Foundation/Gui/UIWidget.h"

namespace foundation::gui
{

// Actions keep the order of the calls, and an id that is already present is not looked for.
void ToastRequest::AddAction(String id, String caption, String commandName)
{
    Actions.PushBack(ToastAction{std::move(id), std::move(caption), std::move(commandName)});
}

void RttiRegisterEnum_ToastSeverity()
{
    // The static's initializer runs the registration on the first call only; later calls do
    // nothing.
    static bool const once = []
    {
        // The numbers are written by hand, so a change to the enumerators needs the same change
        // here.
        core::EnumBuilder<ToastSeverity>("ToastSeverity", "rtti::gui")
            .Value("Info", 0)
            .Value("Success", 1)
            .Value("Warning", 2)
            .Value("Error", 3)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_ToastRequest()
{
    static bool const once = []
    {
        using Self = ToastRequest;
        // The core types and the severity enum are registered before the builder lists the
        // properties that use them.
        core::RegisterCoreTypes();
        RttiRegisterEnum_ToastSeverity();
        core::TypeBuilder<Self> builder("ToastRequest", "rtti::gui");
        builder.Property<&Self::Title>("title")
            .Property<&Self::Message>("message")
            .Property<&Self::Rich>("rich")
            .Property<&Self::Bare>("bare")
            .Property<&Self::Announcement>("announcement")
            .Property<&Self::Severity>("severity")
            .Property<&Self::Duration>("duration")
            .Property<&Self::Key>("key")
            .Property<&Self::Classes>("classes")
            .Method<&Self::AddAction>("addAction")
            .Constructor<>();
        // Static, so the data behind the record handed on in the next line outlives this lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace foundation::gui
