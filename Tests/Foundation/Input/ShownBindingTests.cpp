// The binding an input prompt shows.
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/BindingNames.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Input/ShownBinding.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::input
{
namespace
{

using namespace input::testing;
using shell::GamepadButton;
using shell::KeyCode;

// Both outcomes become one string: an empty optional gives "(none)", so a table row can expect a
// missing binding in the same way as a found one.
std::string Shown(ActionRuntime const& runtime, char const* action, char const* set, InputKind kind)
{
    core::Optional<Binding> const binding = ShownBinding::For(runtime, View(action), View(set), kind);
    if (!binding.HasValue())
        return "(none)";
    core::String const text = DescribeBinding(binding.Value());
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

TEST(ShownBinding, ForPicksTheSetAndTheBindingOfTheKindsFamily)
{
    Binding touch = SourceBinding(BindingSource::TouchRegion, 0);
    ActionRuntime runtime;
    // The number given to MakeSet ranks the sets: Base has 0, while Vehicle and Later tie at 3
    // with Vehicle listed first. The rows below depend on both the tie and the order.
    runtime.SetMap(MakeMap({
        MakeSet("Base", 0,
                {MakeAction("Jump", {KeyBinding(KeyCode::Space), PadButton(GamepadButton::South)}),
                 MakeAction("Dodge", {PadButton(GamepadButton::East)}), MakeAction("Tap", {touch}),
                 MakeAction("Empty", {})}),
        MakeSet("Vehicle", 3, {MakeAction("Jump", {KeyBinding(KeyCode::J), PadButton(GamepadButton::North)})}),
        MakeSet("Later", 3, {MakeAction("Jump", {KeyBinding(KeyCode::L)})}),
    }));
    // This must come before the table runs, since the rows without a set name expect Vehicle to be
    // passed over.
    runtime.DisableSet(View("Vehicle"));

    struct Case
    {
        char const* action;
        char const* set;
        InputKind kind;
        char const* shown;
    };
    // The set is settled before the kind: "Jump" without a name gives "L" even for a gamepad,
    // although Base has a pad binding for it. Within the set, a kind without a binding of its own
    // family falls back to what the action has, so "Dodge" shows "Pad East" to a keyboard. An
    // action without bindings, an unknown set and an empty action name all give "(none)".
    Case const cases[] = {
        {"Jump", "Base", InputKind::Gamepad, "Pad South"},
        {"Jump", "Base", InputKind::Pointer, "Space"},
        {"Jump", "Base", InputKind::Keyboard, "Space"},
        // A named set is used even while disabled.
        {"Jump", "Vehicle", InputKind::Gamepad, "Pad North"},
        // Without a name the disabled Vehicle is skipped; Later outranks Base.
        {"Jump", "", InputKind::Keyboard, "L"},
        {"Jump", "", InputKind::Gamepad, "L"},
        {"Dodge", "", InputKind::Keyboard, "Pad East"},
        {"Tap", "", InputKind::Gamepad, "Touch Region"},
        {"Empty", "", InputKind::Keyboard, "(none)"},
        {"Jump", "Missing", InputKind::Keyboard, "(none)"},
        {"", "", InputKind::Keyboard, "(none)"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Shown(runtime, c.action, c.set, c.kind), c.shown) << c.action << " in '" << c.set << "'";

    // Vehicle and Later now compete at priority 3, and the answer changes from "L" to "J" because
    // Vehicle stands earlier in the map.
    runtime.EnableSet(View("Vehicle"), true);
    EXPECT_EQ(Shown(runtime, "Jump", "", InputKind::Keyboard), "J") << "the earliest among equal priorities";
}

TEST(ShownBinding, KindOfGroupsSourcesByDevice)
{
    struct Case
    {
        BindingSource source;
        InputKind kind;
    };
    // Mouse sources count as Keyboard and touch sources as Pointer. The last row casts a bare
    // number instead of naming a source, which pins Keyboard as the answer for a value the
    // grouping does not know.
    Case const cases[] = {
        {BindingSource::Key, InputKind::Keyboard},
        {BindingSource::MouseButton, InputKind::Keyboard},
        {BindingSource::MouseAxis, InputKind::Keyboard},
        {BindingSource::MouseDelta, InputKind::Keyboard},
        {BindingSource::GamepadButton, InputKind::Gamepad},
        {BindingSource::GamepadAxis, InputKind::Gamepad},
        {BindingSource::GamepadStick, InputKind::Gamepad},
        {BindingSource::Keys4, InputKind::Keyboard},
        {BindingSource::TouchRegion, InputKind::Pointer},
        {BindingSource::TouchStick, InputKind::Pointer},
        {static_cast<BindingSource>(42), InputKind::Keyboard},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ShownBinding::KindOf(SourceBinding(c.source, 0)), c.kind) << int(c.source);
}

} // namespace
} // namespace foundation::input
