/*
 * Connects script calls to the action runtime of the run that makes them. StaticType describes the
 * static methods for reflection, and RegisterInputScriptFacade has to publish that description
 * before scripts can find the class by it. Each call then looks up the runtime through the current
 * script context, so the class keeps no state and several runs can use it side by side. The
 * readers share one helper, while the methods that change something do nothing when no runtime is
 * found.
 */
#include "Engine/Input/Input.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/BindingNames.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Input/ShownBinding.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::input
{

namespace core = foundation::core;
using foundation::input::ActionRuntime;

core::TypeInfo const& Input::StaticType()
{
    using Rumble3 = void (*)(float, float, float);
    using Rumble4 = void (*)(int, float, float, float);
    using Describe1 = String (*)(String);
    using Describe2 = String (*)(String, String);
    // The lambda runs once, at the first call, and the static keeps the type data alive, so the
    // reference returned below stays valid.
    static core::TypeData const data = []
    {
        // The rumble and describe overloads need the casts to pick one function each, as their
        // bare names are ambiguous. The strings are the names scripts see, so renaming one breaks
        // the scripts that use it.
        core::TypeBuilder<Input> builder("Input", "rtti::engine::input", &core::Object::StaticType());
        builder.Method<&Input::isDown>("isDown")
            .Method<&Input::wasPressed>("wasPressed")
            .Method<&Input::wasReleased>("wasReleased")
            .Method<&Input::value>("value")
            .Method<&Input::valueX>("valueX")
            .Method<&Input::valueY>("valueY")
            .Method<&Input::value2D>("value2D", "action")
            .Method<&Input::pushSet>("pushSet")
            .Method<&Input::popSet>("popSet")
            .Method<&Input::enableSet>("enableSet")
            .Method<static_cast<Rumble3>(&Input::rumble)>("rumble", "low", "high", "seconds")
            .Method<static_cast<Rumble4>(&Input::rumble)>("rumble", "gamepad", "low", "high", "seconds")
            .Method<&Input::stopRumble>("stopRumble")
            .Method<static_cast<Describe1>(&Input::describe)>("describe", "action")
            .Method<static_cast<Describe2>(&Input::describe)>("describe", "action", "set");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

ActionRuntime* Input::Resolve()
{
    // Null outside a script call. The slot is read anew each time and the result must not be
    // cached, since the next call may come from another run.
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<ActionRuntime>() : nullptr;
}

namespace
{

// Reads the action's state; an action no set defines reads as `none`.
template <class T, class Read>
T ReadAction(Input::String const& action, T none, Read const& read)
{
    ActionRuntime* runtime = Input::Resolve();
    if (runtime == nullptr)
        return none;
    // The name is resolved at every read, so a script holds no reference that could go stale when
    // the runtime changes.
    foundation::input::ActionRef const ref = runtime->Resolve(action.View());
    return read(*runtime, ref);
}

} // namespace

bool Input::isDown(String action)
{
    return ReadAction(action, false, [](ActionRuntime& runtime, auto ref) { return runtime.IsDown(ref); });
}

bool Input::wasPressed(String action)
{
    return ReadAction(action, false, [](ActionRuntime& runtime, auto ref) { return runtime.WasPressed(ref); });
}

bool Input::wasReleased(String action)
{
    return ReadAction(action, false, [](ActionRuntime& runtime, auto ref) { return runtime.WasReleased(ref); });
}

float Input::value(String action)
{
    return ReadAction(action, 0.0f, [](ActionRuntime& runtime, auto ref) { return runtime.Value(ref); });
}

float Input::valueX(String action)
{
    // The same number as value under a second name, there to pair with valueY; the cast moves the
    // string on instead of copying it.
    return value(static_cast<String&&>(action));
}

float Input::valueY(String action)
{
    return ReadAction(action, 0.0f, [](ActionRuntime& runtime, auto ref) { return runtime.Value2D(ref).y; });
}

core::Float2 Input::value2D(String action)
{
    return ReadAction(action, core::Float2(), [](ActionRuntime& runtime, auto ref) { return runtime.Value2D(ref); });
}

// The set stays exclusive until a matching popSet, so a script should pair the two calls.
void Input::pushSet(String set)
{
    if (ActionRuntime* runtime = Resolve())
        runtime->PushExclusiveSet(set.View());
}

void Input::popSet()
{
    if (ActionRuntime* runtime = Resolve())
        runtime->PopExclusiveSet();
}

// Works by name and apart from the exclusive stack, which only pushSet and popSet change.
void Input::enableSet(String set, bool enabled)
{
    if (ActionRuntime* runtime = Resolve())
        runtime->EnableSet(set.View(), enabled);
}

void Input::rumble(float low, float high, float seconds)
{
    // The int 0 selects the overload with four parameters, so both forms take the same path.
    rumble(0, low, high, seconds);
}

void Input::rumble(int gamepad, float low, float high, float seconds)
{
    if (ActionRuntime* runtime = Resolve())
        runtime->Rumble(gamepad, low, high, seconds);
}

// Takes no gamepad, unlike rumble: the request goes to the runtime as a whole.
void Input::stopRumble()
{
    if (ActionRuntime* runtime = Resolve())
        runtime->StopRumble();
}

Input::String Input::describe(String action)
{
    // An empty set name stands for no particular set.
    return describe(static_cast<String&&>(action), String());
}

Input::String Input::describe(String action, String set)
{
    ActionRuntime* runtime = Resolve();
    if (runtime == nullptr)
        return String();
    // Not null here: Resolve has just found the runtime through this same context.
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    foundation::input::InputKindTracker const* tracker = context->FindService<foundation::input::InputKindTracker>();
    // A run without a tracker gets the hint for the pointer, so a missing service changes the text
    // but does not fail the call.
    foundation::input::InputKind const kind =
        tracker != nullptr ? tracker->Kind() : foundation::input::InputKind::Pointer;
    core::Optional<foundation::input::Binding> const shown =
        foundation::input::ShownBinding::For(*runtime, action.View(), set.View(), kind);
    // With no binding to show for this kind, the script gets an empty string, the same answer as
    // without a runtime, and cannot tell the two apart.
    if (!shown)
        return String();
    return foundation::input::DescribeBinding(*shown);
}

// Both steps are needed: the first makes the type known to reflection, the second lists its name
// for the script side. That name must stay equal to the one given to the TypeBuilder.
void RegisterInputScriptFacade()
{
    core::GlobalTypeRegistry().Register(Input::StaticType(), core::kRuntimeTypeDomain);
    foundation::script::RegisterExtraFacadeName(u8"Input");
}

} // namespace engine::input
