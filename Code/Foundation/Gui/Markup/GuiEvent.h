#pragma once
// The value script event handlers receive: a fresh copy of what a GUI event
// says, filled by kind.
#include "Foundation/Gui/Input/Event.h"

namespace foundation::gui
{

struct GuiEvent
{
    core::String type;
    // "capture", "target" or "bubble".
    core::String phase;
    core::String id;
    // "mouse" or "touch".
    core::String pointer;
    // In the space of the listening node's root, then of the listening node.
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 localX = 0.0f;
    f32 localY = 0.0f;
    i32 button = 0;
    i32 clickCount = 0;
    i32 key = 0;
    i32 modifiers = 0;
    core::String text;
    f32 deltaX = 0.0f;
    f32 deltaY = 0.0f;
    f32 scale = 1.0f;
    f32 rotation = 0.0f;
    f32 translationX = 0.0f;
    f32 translationY = 0.0f;
    f32 scaleDelta = 1.0f;
    f32 rotationDelta = 0.0f;
    core::String dragType;
    // "none", "copy", "move" or "link".
    core::String effect;
    i32 index = -1;
    f32 elapsed = 0.0f;
};

// "GuiEvent" in "rtti::gui", so a Variant holding one reports its properties.
void RttiRegisterValue_GuiEvent();

// The script's view of an event reaching `listener`, named `type`.
GuiEvent ScriptEventOf(Event const& event, core::StringView type, Node& listener);

} // namespace foundation::gui
