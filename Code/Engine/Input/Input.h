#pragma once
// The script class Input: static methods through which game scripts read the
// actions of the run they belong to and drive gamepad rumble. Outside a
// script call, or in a run without an action runtime, every method gives its
// neutral answer.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::input
{
class ActionRuntime;
}

namespace engine::input
{

class Input final : public foundation::core::Object
{
public:
    using String = foundation::core::BasicString<char8_t>;

    // "Input" in "rtti::engine::input", with fifteen static methods.
    static foundation::core::TypeInfo const& StaticType();
    foundation::core::TypeInfo const& GetType() const override { return StaticType(); }

    // The calling script's run's action runtime, or null.
    static foundation::input::ActionRuntime* Resolve();

    static bool isDown(String action);
    static bool wasPressed(String action);
    static bool wasReleased(String action);
    // The x component of the action's value.
    static float value(String action);
    static float valueX(String action);
    static float valueY(String action);
    static foundation::core::Float2 value2D(String action);
    static void pushSet(String set);
    static void popSet();
    static void enableSet(String set, bool enabled);
    // Gamepad 0.
    static void rumble(float low, float high, float seconds);
    static void rumble(int gamepad, float low, float high, float seconds);
    static void stopRumble();
    // The binding an on-screen hint shows for the input kind used last.
    static String describe(String action);
    static String describe(String action, String set);
};

// Registers Input in the default type domain (again at every call) and adds
// "Input" to the script facade names.
void RegisterInputScriptFacade();

} // namespace engine::input
