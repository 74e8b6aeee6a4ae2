// Toast requests and their reflection.
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Gui/Windows/ToastRequest.h"

#include <cstring>

namespace foundation::gui
{

// Sets no limit on the number of actions, but a card makes buttons only for the first two.
void ToastRequest::AddAction(String id, String caption, String commandName)
{
    Actions.PushBack(ToastAction{std::move(id), std::move(caption), std::move(commandName)});
}

namespace
{

// "severity" from its enumeration, a 64-bit integer (its low 8 bits) or a
// double (truncated; NaN, infinities and doubles beyond 64 bits refused), and
// then only Info to Error: the host's default durations have four entries.
core::Status SetToastSeverity(core::Instance const& self, core::Variant const& value)
{
    ToastRequest* const request = core::detail::InstanceAs<ToastRequest>(self);
    ToastSeverity severity{};
    bool read = false;
    // An exact enumeration value is taken as it is; other values go through the number conversion.
    // The integer 258 has low 8 bits of 2 and becomes Warning, while 4 converts but fails the
    // range check below.
    if (core::detail::HoldsExactly<ToastSeverity>(value))
    {
        severity = core::detail::HeldValue<ToastSeverity>(value);
        read = true;
    }
    else
        read = core::detail::EnumerationFromNumber(value, severity);
    // Everything is checked before the write, so a refused value leaves the request as it was.
    if (request == nullptr || !read || static_cast<u8>(severity) > static_cast<u8>(ToastSeverity::Error))
        return core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    request->Severity = severity;
    return core::detail::kStatusOk;
}

} // namespace

void RttiRegisterEnum_ToastSeverity()
{
    // The static's initializer runs once, so repeated calls register nothing twice.
    static bool const once = []
    {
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
        // The core types and the severity enumeration come first, as the properties below refer to
        // them.
        core::RegisterCoreTypes();
        RttiRegisterEnum_ToastSeverity();
        core::TypeBuilder<Self> builder("ToastRequest", "rtti::gui");
        // Content and the action list are not properties: scripts pass content through
        // "postContent" and add buttons with "addAction".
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
        static core::TypeData data = builder.Build();
        // Swaps in the range-checked setter for "severity". This must come before the record is
        // filled below, which copies the type's data.
        for (core::PropertyInfo& property : data.properties)
            if (std::strcmp(property.name, "severity") == 0)
                property.set = &SetToastSeverity;
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace foundation::gui
