#pragma once
// What a poster hands a toast host: the card's texts, severity, buttons and
// time on screen.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{


// Also the card's style class: "info", "success", "warning", "error".
enum class ToastSeverity : u8
{
    Info = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
};

struct ToastAction
{
    // The button's widget id.
    String Id;
    String Caption;
    // A GUI command bound to the button; empty binds none.
    String CommandName;
};

struct ToastRequest
{
    String Title;
    String Message;
    // The message is rich-text markup.
    bool Rich = false;
    // Shown instead of title and message; scripts pass it apart.
    core::RefPtr<UIWidget> Content;
    // With Content: the card without its own chrome.
    bool Bare = false;
    // Read out when shown; empty composes one from the card.
    String Announcement;
    ToastSeverity Severity = ToastSeverity::Info;
    Array<ToastAction> Actions;
    // Seconds; negative takes the host's default, 0 never times out.
    f32 Duration = -1.0f;
    // Requests with the same non-empty key merge into one toast.
    String Key;
    // Extra card classes, separated by spaces.
    String Classes;

    void AddAction(String id, String caption, String commandName);
};

// "ToastSeverity" in "rtti::gui", once.
void RttiRegisterEnum_ToastSeverity();
// "ToastRequest" in "rtti::gui", copied into the record its values carry.
void RttiRegisterValue_ToastRequest();

} // namespace foundation::gui
