#pragma once
// The "gui" script namespace: static functions over the GUI of the calling
// script (its data, commands, keys, translations and root), found at each
// call through the current script context's GuiScriptBinding.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::gui
{

class SceneRoot;
class Tween;

class Gui : public core::Object
{
public:
    // "Gui" in "rtti::gui", scripts' "gui".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The calling script's root; null without a context, binding or root.
    static SceneRoot* CurrentRoot();

    static core::Variant Root();
    static core::f64 GetNumber(core::StringView key);
    static core::String GetText(core::StringView key);
    static core::String Translate(core::StringView key);
    static core::String TranslateCount(core::StringView key, core::i32 count);
    static core::String Language();
    static bool GetBool(core::StringView key);
    static void Set(core::StringView key, core::Variant const& value);
    static core::String InputKindNow();
    // Null without a GUI; "tween" starts it, "createTween" leaves it to be played.
    static core::RefPtr<Tween> TweenData(core::StringView key, core::f64 target, float seconds, core::StringView easing);
    static core::RefPtr<Tween> CreateDataTween(core::StringView key, core::f64 target, float seconds,
                                               core::StringView easing);
    static void DefineCommand(core::StringView name, core::StringView label);
    static void SetCommandEnabled(core::StringView name, bool enabled);
    static void SetCommandChecked(core::StringView name, bool checked);
    static void SetCommandDisabledReason(core::StringView name, core::StringView reason);
    static bool IsCommandChecked(core::StringView name);
    static bool RunCommand(core::StringView name);
    static bool BindKey(core::StringView keys, core::StringView command, core::StringView context);
    // The root's next key goes to the handler by its canonical name; a plain
    // Escape, or a later capture, cancels with "". Null handler: nothing.
    static void CaptureKey(core::RefPtr<script::IScriptDelegate> handler);
    // Needs no GUI; "" when the text is not one keystroke.
    static core::String KeyText(core::StringView keystroke);
};

// Makes the GUI's script types known to the type registry and declares the
// key handler's delegate shape; once per process.
void RegisterGuiScriptSurface();

} // namespace foundation::gui
