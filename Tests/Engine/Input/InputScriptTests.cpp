// The script class Input, called through reflection from script code of a
// game instance: the instance's own action runtime answers, the tracker
// comes from the subsystem manager's services, and outside a script call
// every method is neutral.
#include "Engine/GameInstance/Support/GameScriptFixture.h"
#include "Engine/Input/Input.h"
#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Support/TestInputSource.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::input
{
namespace
{

using engine::runtime::testing::ValueOf;
using foundation::core::Float2;
using foundation::input::InputKind;
using namespace foundation::input::testing;
using foundation::shell::GamepadAxis;
using foundation::shell::GamepadButton;
using foundation::shell::KeyCode;
using foundation::testing::Text;

// Wraps a literal as the UTF-8 string variant that the script methods take for action and set
// names. The cast only reinterprets the bytes, so the literal has to be UTF-8 already.
core::Variant Name(char const* text)
{
    return core::Variant::From(core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(text)));
}

// Each test starts with a running game whose instance reads `m_devices`. A test changes the
// devices, calls `Frame` to have the actions evaluated, and then asks the script class through
// `Call`.
class InputScript : public engine::runtime::testing::GameScriptTest
{
protected:
    // The base runs first because it provides `m_instance`. Services, input source and map are all
    // attached before `StartGame`, so the game starts with its input complete.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        core::RegisterCoreTypes();
        RegisterInputScriptFacade();
        // Created without an input manager, so the subsystem has no devices of its own. What the
        // script reads can only come from the instance's source, `m_devices`.
        m_subsystems.AddSubsystem<InputSubsystem>(nullptr);
        // The lookup is made when a service is asked for, not here, and it captures the fixture.
        m_instance->RunHost().SetApplicationServices([this](core::u64 id) { return m_subsystems.FindService(id); });
        m_instance->SetInputSource(&m_devices);
        // The describe test depends on these bindings: Jump has a key and a pad button, Fire has
        // only a pad button, and Back exists only in Menu.
        m_instance->SetInputMap(MakeMap(
            {MakeSet("Gameplay", 0,
                     {MakeAction("Jump", {KeyBinding(KeyCode::Space), PadButton(GamepadButton::South)}),
                      MakeAction("Move", {FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W)}),
                      MakeAction("Steer", {PadAxis(GamepadAxis::LeftX)}),
                      MakeAction("Fire", {PadButton(GamepadButton::South)})}),
             MakeSet("Menu", 0, {MakeAction("Back", {KeyBinding(KeyCode::Escape)})})}));
        DefineGame();
        ASSERT_TRUE(StartGame());
    }

    // Runs one static method of the script class inside a script call, which the methods need to
    // find their instance. The result starts as an error, so a probe whose body never ran cannot
    // pass for a successful call. The arguments are moved out, which allows the body to run only
    // once.
    core::Result<core::Variant, core::ErrorCode> Call(char const* method, std::vector<core::Variant> args = {})
    {
        core::Result<core::Variant, core::ErrorCode> result = core::ErrorCode::Unknown;
        Probe([&](foundation::script::testing::TestScriptCall& call)
              { result = call.CallStatic("Input", method, std::move(args)); });
        return result;
    }
    // The runtime reads the devices before they are advanced. In the other order they would move
    // to the next frame before their presses had been evaluated.
    void Frame()
    {
        m_instance->DriveInput(0.016f, 1.0f);
        m_devices.NextFrame();
    }
    InputSubsystem& Subsystem() { return *m_subsystems.GetSubsystem<InputSubsystem>(); }

    // The instance reaches this manager through the service lambda and `m_devices` through a plain
    // pointer, so both belong to the fixture and not to a single test.
    foundation::runtime::SubsystemManager m_subsystems{core::DefaultAllocator()};
    foundation::testing::TestInputSource m_devices;
};

TEST_F(InputScript, TheTypeHoldsFifteenStaticMethodsInTheTablesOrder)
{
    core::TypeInfo const& type = Input::StaticType();
    EXPECT_STREQ(type.name, "Input");
    EXPECT_STREQ(type.typeNamespace, "rtti::engine::input");
    EXPECT_EQ(type.base, &core::Object::StaticType());
    EXPECT_EQ(type.propertyCount, 0u);
    EXPECT_EQ(type.constantCount, 0u);
    EXPECT_EQ(type.constructorCount, 1u);
    struct Row
    {
        char const* name;
        std::vector<std::string> parameters;
    };
    // Rows are matched by index, so the order of registration counts. Each overload has its own
    // row: `rumble` with and without a pad, `describe` with and without a set.
    std::vector<Row> const table = {
        {"isDown", {""}},
        {"wasPressed", {""}},
        {"wasReleased", {""}},
        {"value", {""}},
        {"valueX", {""}},
        {"valueY", {""}},
        {"value2D", {"action"}},
        {"pushSet", {""}},
        {"popSet", {}},
        {"enableSet", {"", ""}},
        {"rumble", {"low", "high", "seconds"}},
        {"rumble", {"gamepad", "low", "high", "seconds"}},
        {"stopRumble", {}},
        {"describe", {"action"}},
        {"describe", {"action", "set"}},
    };
    // Stops the test on a mismatch, since the loop below indexes the table with the type's own
    // method count.
    ASSERT_EQ(type.methodCount, table.size());
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        EXPECT_STREQ(method.name, table[i].name) << i;
        EXPECT_TRUE(method.isStatic) << method.name;
        std::vector<std::string> names;
        for (core::u32 p = 0; p < method.paramCount; ++p)
            names.push_back(method.params[p].name);
        EXPECT_EQ(names, table[i].parameters) << method.name;
    }
}

TEST_F(InputScript, ReadersAnswerFromTheInstancesOwnRuntime)
{
    // D and W together push Move towards positive x and positive y. The limit of 0.5 holds for a
    // diagonal of (1, 1) as well as for one normalised to about (0.707, 0.707).
    m_devices.keyboard.Press(KeyCode::Space);
    m_devices.keyboard.Press(KeyCode::D);
    m_devices.keyboard.Press(KeyCode::W);
    m_devices.AddPad().SetAxis(GamepadAxis::LeftX, 0.8f);
    Frame();
    EXPECT_TRUE(ValueOf<bool>(Call("isDown", {Name("Jump")})));
    EXPECT_TRUE(ValueOf<bool>(Call("wasPressed", {Name("Jump")})));
    EXPECT_FALSE(ValueOf<bool>(Call("wasReleased", {Name("Jump")})));
    // An unknown action is not an error: the call succeeds and answers false.
    EXPECT_FALSE(ValueOf<bool>(Call("isDown", {Name("Nothing")}))) << "no set defines it";
    Float2 const move = ValueOf<Float2>(Call("value2D", {Name("Move")}));
    EXPECT_GT(move.x, 0.5f);
    EXPECT_GT(move.y, 0.5f);
    EXPECT_EQ(ValueOf<float>(Call("valueY", {Name("Move")})), move.y);

    // `valueX` has to equal `value` for a button, a two-dimensional action, an axis and an unknown
    // name alike.
    for (char const* action : {"Jump", "Move", "Steer", "Nothing"})
        EXPECT_EQ(ValueOf<float>(Call("valueX", {Name(action)})), ValueOf<float>(Call("value", {Name(action)})))
            << action;
    EXPECT_GT(ValueOf<float>(Call("value", {Name("Steer")})), 0.5f);
    for (char const* action : {"Jump", "Steer"})
        EXPECT_EQ(ValueOf<float>(Call("valueY", {Name(action)})), 0.0f) << action << " is one-dimensional";

    // The release shows only after another frame has been evaluated; the readers report the last
    // evaluated frame, not the live device.
    m_devices.keyboard.Release(KeyCode::Space);
    Frame();
    EXPECT_TRUE(ValueOf<bool>(Call("wasReleased", {Name("Jump")})));
}

TEST_F(InputScript, SetsArePushedPoppedAndSwitched)
{
    // No frame is driven in this test: the set calls change the runtime at once.
    EXPECT_TRUE(Call("pushSet", {Name("Menu")}).HasValue());
    EXPECT_EQ(m_instance->InputRuntime().ExclusiveDepth(), 1u);
    EXPECT_TRUE(Call("popSet").HasValue());
    EXPECT_EQ(m_instance->InputRuntime().ExclusiveDepth(), 0u);
    EXPECT_TRUE(Call("enableSet", {Name("Gameplay"), core::Variant::From(false)}).HasValue());
    EXPECT_FALSE(m_instance->InputRuntime().IsSetEnabled(u8"Gameplay"));
    // The second argument is left out. The call fails, and Gameplay stays as the previous call
    // left it.
    EXPECT_EQ(Call("enableSet", {Name("Gameplay")}).Error(), core::ErrorCode::InvalidArgument)
        << "the argument count is checked before the method runs";
    EXPECT_FALSE(m_instance->InputRuntime().IsSetEnabled(u8"Gameplay"));
}

TEST_F(InputScript, RumbleWithoutAPadAddressesPadZeroAndANegativePadNothing)
{
    // The reference stays valid when the second pad is added, because the source holds its pads
    // through pointers.
    foundation::testing::TestGamepad& first = m_devices.AddPad();
    foundation::testing::TestGamepad& second = m_devices.AddPad();
    // Without a pad number the request goes to pad 0. The strength 2.0 is cut to 1.0, and 0.5
    // seconds become 500 milliseconds.
    EXPECT_TRUE(Call("rumble", {core::Variant::From(0.25f), core::Variant::From(2.0f), core::Variant::From(0.5f)})
                    .HasValue());
    // A negative pad is accepted and dropped. Its strengths of 1.0 differ from the first request's
    // low value, so it would be noticed if it reached pad 0.
    EXPECT_TRUE(Call("rumble", {core::Variant::From(-1), core::Variant::From(1.0f), core::Variant::From(1.0f),
                                core::Variant::From(1.0f)})
                    .HasValue());
    Frame();
    // Exactly one entry: the request for pad -1 did not fall back to the first pad.
    ASSERT_EQ(first.rumble.size(), 1u);
    EXPECT_EQ(first.rumble[0].low, 0.25f);
    EXPECT_EQ(first.rumble[0].high, 1.0f) << "strengths are clamped";
    EXPECT_EQ(first.rumble[0].milliseconds, 500u);
    EXPECT_TRUE(second.rumble.empty());

    // Pad numbers count from zero, so 1 is the second pad.
    EXPECT_TRUE(Call("rumble", {core::Variant::From(1), core::Variant::From(0.5f), core::Variant::From(0.5f),
                                core::Variant::From(0.1f)})
                    .HasValue());
    Frame();
    ASSERT_EQ(second.rumble.size(), 1u);
    EXPECT_EQ(second.rumble[0].milliseconds, 100u);
}

TEST_F(InputScript, DescribeShowsTheBindingOfTheKindUsedLast)
{
    // The kind is set on the subsystem's tracker directly, with no device used, while the bindings
    // come from the instance's map. The description combines the two.
    Subsystem().InputKinds().SetKind(InputKind::Keyboard);
    EXPECT_EQ(Text(ValueOf<core::BasicString<char8_t>>(Call("describe", {Name("Jump")})).View()), "Space");
    EXPECT_EQ(Text(ValueOf<core::BasicString<char8_t>>(Call("describe", {Name("Fire")})).View()), "Pad South")
        << "a pad-only action shows its pad button after keyboard use";
    // The text does not follow the order in which the four keys were passed to the binding, which
    // was A, D, S, W.
    EXPECT_EQ(Text(ValueOf<core::BasicString<char8_t>>(Call("describe", {Name("Move")})).View()), "W A S D");
    EXPECT_EQ(Text(ValueOf<core::BasicString<char8_t>>(Call("describe", {Name("Back"), Name("Menu")})).View()),
              "Escape");
    // Naming a set restricts the search to it: Jump exists in Gameplay, but that binding is not
    // used instead.
    EXPECT_EQ(Text(ValueOf<core::BasicString<char8_t>>(Call("describe", {Name("Jump"), Name("Pause")})).View()), "")
        << "the map has no such set";
    Subsystem().InputKinds().SetKind(InputKind::Gamepad);
    EXPECT_EQ(Text(ValueOf<core::BasicString<char8_t>>(Call("describe", {Name("Jump")})).View()), "Pad South");
}

TEST_F(InputScript, OutsideAScriptCallEveryMethodIsNeutral)
{
    // Jump really is down in the instance's runtime here, so the neutral answers below come from
    // the absence of a script call and not from idle input.
    m_devices.keyboard.Press(KeyCode::Space);
    Frame();
    using String = Input::String;
    EXPECT_FALSE(Input::isDown(String(u8"Jump")));
    EXPECT_EQ(Input::value(String(u8"Jump")), 0.0f);
    Float2 const none = Input::value2D(String(u8"Move"));
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_TRUE(Input::describe(String(u8"Jump")).IsEmpty());
    EXPECT_TRUE(Input::describe(String(u8"Jump"), String(u8"Gameplay")).IsEmpty());
    // Methods without a result do nothing either; the unchanged depth below shows that Menu was
    // not pushed.
    Input::pushSet(String(u8"Menu"));
    Input::rumble(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(m_instance->InputRuntime().ExclusiveDepth(), 0u);
    // With no script call in progress there is nothing to resolve, so the result is null.
    EXPECT_EQ(Input::Resolve(), nullptr);
}

TEST(InputScriptFacadeTest, RegisteringTwiceListsTheNameOnce)
{
    // The registries are global and other tests register the class as well, so registration has to
    // hold up under repetition in any test order.
    RegisterInputScriptFacade();
    RegisterInputScriptFacade();
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::engine::input", "Input"), &Input::StaticType());
    // Counts the matches instead of stopping at the first, which would hide a duplicate.
    int listed = 0;
    for (core::StringView name : foundation::script::ExtraFacadeNames())
        listed += name == core::StringView(u8"Input") ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

} // namespace
} // namespace engine::input
