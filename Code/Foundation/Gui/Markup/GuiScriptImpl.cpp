/*
 * Lets scripts read and change the GUI they belong to. A call starts at CurrentRoot, and the small
 * helpers walk on from there to the GUI context, its data model, its localization or one of its
 * commands. Any link of that chain may be missing, so a null is passed down and each script
 * function turns it into a neutral result: zero, false, an empty or fallback text, or no action.
 * Apart from the type description and the registration flag, nothing is kept between calls.
 * RegisterGuiScriptSurface puts the types scripts handle into the global registry.
 */
#include "Foundation/Gui/Markup/GuiScript.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Items/ListModel.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/GuiEvent.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Gui/Windows/ToastRequest.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::gui
{

namespace
{

// Borrowed for the length of one call. The next call may come from another script with another
// root, so the pointer must not be stored.
GUIContext* CurrentContext()
{
    SceneRoot* const root = Gui::CurrentRoot();
    return root != nullptr ? root->GetContext() : nullptr;
}

DataModel* CurrentData()
{
    GUIContext* const context = CurrentContext();
    return context != nullptr ? context->GetData() : nullptr;
}

i18n::Localization* CurrentLocalization()
{
    GUIContext* const context = CurrentContext();
    return context != nullptr ? context->GetLocalization() : nullptr;
}

// Goes through DefineCommand and not a lookup, so the setters below work on a name the script has
// not defined beforehand. Null only when there is no GUI context or DefineCommand itself gives
// null.
Command* CommandNamed(core::StringView name)
{
    GUIContext* const context = CurrentContext();
    return context != nullptr ? context->DefineCommand(name) : nullptr;
}

} // namespace

core::TypeInfo const& Gui::StaticType()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The strings are the names scripts call, and some differ from the C++ ones:
    // Translate is "tr" and TweenData is "tween". Renaming one breaks scripts that use it.
    static core::TypeData const data = [] {
        core::TypeBuilder<Gui> builder("Gui", "rtti::gui", &core::Object::StaticType());
        builder.Attribute("scriptName", core::String(u8"gui"));
        // Root returns a bare Variant, which does not say what it holds; Node is named here to
        // match the type Root asks HandleAs for.
        builder.Method<&Gui::Root, Node>("root");
        builder.Method<&Gui::GetNumber>("getNumber");
        builder.Method<&Gui::GetText>("getText");
        builder.Method<&Gui::Translate>("tr");
        builder.Method<&Gui::TranslateCount>("trCount");
        builder.Method<&Gui::Language>("language");
        builder.Method<&Gui::GetBool>("getBool");
        builder.Method<&Gui::Set>("set");
        builder.Method<&Gui::InputKindNow>("inputKind");
        builder.Method<&Gui::TweenData>("tween");
        builder.Method<&Gui::CreateDataTween>("createTween");
        builder.Method<&Gui::DefineCommand>("defineCommand");
        builder.Method<&Gui::SetCommandEnabled>("setCommandEnabled");
        builder.Method<&Gui::SetCommandChecked>("setCommandChecked");
        builder.Method<&Gui::SetCommandDisabledReason>("setCommandDisabledReason");
        builder.Method<&Gui::IsCommandChecked>("isCommandChecked");
        builder.Method<&Gui::RunCommand>("runCommand");
        builder.Method<&Gui::BindKey>("bindKey");
        builder.Method<&Gui::CaptureKey>("captureKey");
        builder.Method<&Gui::KeyText>("keyText");
        return builder.Build();
    }();
    return data.info;
}

SceneRoot* Gui::CurrentRoot()
{
    script::IScriptContext* const context = script::detail::CurrentScriptContextSlot();
    if (context == nullptr)
        return nullptr;
    // A context can run without a GUI: then it has no such service, and the result is null as it
    // is with no context at all.
    GuiScriptBinding const* const binding = context->FindService<GuiScriptBinding>();
    return binding != nullptr ? binding->Root() : nullptr;
}

core::Variant Gui::Root()
{
    SceneRoot* const root = CurrentRoot();
    return root != nullptr ? root->HandleAs(Node::StaticType()) : core::Variant();
}

core::f64 Gui::GetNumber(core::StringView key)
{
    DataModel* const data = CurrentData();
    if (data == nullptr)
        return 0.0;
    // The entry may hold another type, so it is converted first. Data() is an untyped pointer and
    // may be read as f64 only after Is has confirmed the conversion. A failed one gives 0.0, which
    // a script cannot tell from a stored zero.
    core::Variant const value = ConvertVariant(data->Get(key), core::TypeOf<core::f64>());
    return value.Is<core::f64>() ? *static_cast<core::f64 const*>(value.Data()) : 0.0;
}

core::String Gui::GetText(core::StringView key)
{
    DataModel* const data = CurrentData();
    // Any value is formatted, not just strings: an entry holding the i32 42 reads as "42".
    return data != nullptr ? FormatVariant(data->Get(key)) : core::String();
}

core::String Gui::Translate(core::StringView key)
{
    i18n::Localization* const localization = CurrentLocalization();
    // Without a localization the key itself is shown: tr("menu.play") gives "menu.play".
    return localization != nullptr ? localization->TextString(key) : core::String(key);
}

core::String Gui::TranslateCount(core::StringView key, core::i32 count)
{
    i18n::Localization* const localization = CurrentLocalization();
    if (localization == nullptr)
        return core::String(key);
    // The count is used twice: as a number it goes to FormatPlural to select the form, and as the
    // only argument it can be written into the text. The span points at this local, which lives
    // until the call returns.
    core::Variant const argument = core::Variant::From<core::i64>(count);
    return localization->FormatPlural(key, count, core::Span<core::Variant const>(&argument, 1));
}

core::String Gui::Language()
{
    i18n::Localization* const localization = CurrentLocalization();
    return localization != nullptr ? core::String(localization->Language()) : core::String();
}

bool Gui::GetBool(core::StringView key)
{
    DataModel* const data = CurrentData();
    if (data == nullptr)
        return false;
    core::Variant const value = ConvertVariant(data->Get(key), core::TypeOf<bool>());
    // The type test must come first, since it guards the cast; a value that does not convert to
    // bool counts as false.
    return value.Is<bool>() && *static_cast<bool const*>(value.Data());
}

void Gui::Set(core::StringView key, core::Variant const& value)
{
    // Without a data model the write is dropped and the script is not told.
    if (DataModel* const data = CurrentData())
        data->Set(key, core::Variant(value));
}

core::String Gui::InputKindNow()
{
    SceneRoot* const root = CurrentRoot();
    // With no root the answer is "pointer", the same as the default case below gives for kinds not
    // listed.
    InputKind const kind = root != nullptr ? root->GetEventDispatcher()->ObserveInputKind() : InputKind::Pointer;
    switch (kind)
    {
    case InputKind::Keyboard:
        return core::String(u8"keyboard");
    case InputKind::Pad:
        return core::String(u8"pad");
    default:
        return core::String(u8"pointer");
    }
}

core::RefPtr<Tween> Gui::TweenData(core::StringView key, core::f64 target, float seconds, core::StringView easing)
{
    GUIContext* const context = CurrentContext();
    return context != nullptr ? context->AnimateData(key, target, seconds, easing) : core::RefPtr<Tween>();
}

core::RefPtr<Tween> Gui::CreateDataTween(core::StringView key, core::f64 target, float seconds,
                                         core::StringView easing)
{
    GUIContext* const context = CurrentContext();
    return context != nullptr ? context->CreateDataTween(key, target, seconds, easing) : core::RefPtr<Tween>();
}

void Gui::DefineCommand(core::StringView name, core::StringView label)
{
    // An empty label falls back to the name: defineCommand("save", "") labels the command "save".
    // Calling again with another label relabels it.
    if (Command* const command = CommandNamed(name))
        command->SetLabel(label.IsEmpty() ? name : label);
}

void Gui::SetCommandEnabled(core::StringView name, bool enabled)
{
    if (Command* const command = CommandNamed(name))
        command->SetEnabled(enabled);
}

void Gui::SetCommandChecked(core::StringView name, bool checked)
{
    if (Command* const command = CommandNamed(name))
        command->SetChecked(checked);
}

void Gui::SetCommandDisabledReason(core::StringView name, core::StringView reason)
{
    if (Command* const command = CommandNamed(name))
        command->SetDisabledReason(reason);
}

bool Gui::IsCommandChecked(core::StringView name)
{
    GUIContext* const context = CurrentContext();
    // Find, not CommandNamed: asking about a command must not define it. An unknown name is simply
    // unchecked.
    Command const* const command = context != nullptr ? context->GetCommandSet().Find(name) : nullptr;
    return command != nullptr && command->IsChecked();
}

bool Gui::RunCommand(core::StringView name)
{
    SceneRoot* const root = CurrentRoot();
    // Run through the root, not on the Command directly; false also stands for having no root.
    return root != nullptr && root->RunCommand(name);
}

bool Gui::BindKey(core::StringView keys, core::StringView command, core::StringView context)
{
    // Called gui because the parameter context is the key binding's context text, not the GUI
    // context.
    GUIContext* const gui = CurrentContext();
    return gui != nullptr && gui->GetKeymap().Bind(keys, command, context);
}

void Gui::CaptureKey(core::RefPtr<script::IScriptDelegate> handler)
{
    SceneRoot* const root = CurrentRoot();
    // The handler is dereferenced later, when the key arrives, so a null one has to be turned away
    // here.
    if (root == nullptr || handler == nullptr)
        return;
    // Shared by both callbacks, so the handler gets one string either way and tells a cancel from
    // a key by its being empty. The handler's own result is ignored.
    auto call = [](script::IScriptDelegate& target, core::String keys)
    {
        core::Variant args[1] = {core::Variant::From(std::move(keys))};
        (void)target.Invoke(core::Span<core::Variant>(args, 1));
    };
    // Both callbacks hold a counted reference to the handler, because they run after this function
    // has returned and the script may have let go of it by then.
    root->GetEventDispatcher()->CaptureNextKey([handler, call](Keystroke const& keystroke)
                                               { call(*handler, KeystrokeName(keystroke)); },
                                               [handler, call] { call(*handler, core::String()); },
                                               /*captureEscape=*/false);
}

core::String Gui::KeyText(core::StringView keystroke)
{
    core::Optional<Keystroke> const parsed = ParseKeystroke(keystroke);
    // This is KeystrokeText's form, while CaptureKey hands out KeystrokeName's; do not assume the
    // two strings are equal.
    return parsed ? KeystrokeText(*parsed) : core::String();
}

void RegisterGuiScriptSurface()
{
    // The static's initializer does the work, so later calls skip it and concurrent first calls
    // wait for it. Nothing inside may call this function again, as re-entering a static's
    // initialization is undefined.
    static bool const once = [] {
        RegisterGuiElements();
        // Registered before TypeOf<GuiEvent> is taken for the list below; the toast types further
        // down keep the same order.
        RttiRegisterValue_GuiEvent();
        core::TypeRegistry& registry = core::GlobalTypeRegistry();
        // A further class that scripts are to handle needs its entry here.
        core::TypeInfo const* const types[] = {
            &core::TypeOf<GuiEvent>(),       &Node::StaticType(),          &SceneRoot::StaticType(),
            &UINode::StaticType(),           &UIWidget::StaticType(),      &Gui::StaticType(),
            &Tween::StaticType(),            &TweenGroup::StaticType(),    &TweenSequence::StaticType(),
            &TweenParallel::StaticType(),    &ListModel::StaticType(),
        };
        for (core::TypeInfo const* type : types)
            registry.Register(*type, core::kRuntimeTypeDomain);
        RttiRegisterEnum_ToastSeverity();
        RttiRegisterValue_ToastRequest();
        registry.Register(core::TypeOf<ToastSeverity>(), core::kRuntimeTypeDomain);
        registry.Register(core::TypeOf<ToastRequest>(), core::kRuntimeTypeDomain);
        // Must agree with what CaptureKey passes to Invoke, a single string; change the two
        // together.
        script::RegisterDelegateShape(u8"void KeyHandler(const string &in keys)");
        return true;
    }();
    (void)once;
}

} // namespace foundation::gui
