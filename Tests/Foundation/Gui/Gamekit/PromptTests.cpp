/*
 * Checks which binding a prompt shows for its action as the input kind, the input map, the action
 * set or the runtime changes. The rig joins a dispatcher rig, an action runtime and the prompts
 * service around one prompt. A test changes one of these, runs a frame and compares the prompt's
 * text, binding and kind as a single string. The frame matters, because the tests expect the
 * prompt to catch up during the context's update.
 */
#include "Foundation/Gui/Gamekit/Prompt.h"

#include "../DispatcherTestSupport.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputMapBuilders.h"

#include <cstring>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using shell::KeyCode;
using namespace foundation::input::testing;

// A prompt in a root whose context has the prompts service and a runtime.
struct PromptRig
{
    // Members are destroyed in reverse order, so the context and the runtime outlive the service
    // that was given them.
    testing::DispatcherRig rig;
    input::ActionRuntime runtime;
    InputPrompts prompts;
    core::RefPtr<Prompt> prompt = core::MakeRef<Prompt>(core::DefaultAllocator());

    explicit PromptRig(input::InputMap const& map)
    {
        // The runtime gets its map and the service is installed before the prompt joins the tree.
        // The frame at the end lets a test read the prompt right away.
        runtime.SetMap(map);
        prompts.SetRuntime(&runtime);
        prompts.Install(*rig.context);
        rig.root->AddChild(prompt.Get());
        prompt->SetAction(u8"Jump");
        Frame();
    }
    ~PromptRig()
    {
        // Undone in reverse while all members are still alive: first the prompt leaves the tree,
        // then the service leaves the context.
        prompt->RemoveFromParent();
        InputPrompts::Uninstall(*rig.context);
    }

    // Runs an update with no time passing.
    void Frame() { rig.context->Update(core::Duration(0)); }
    // Text, binding and kind with bars between, such as "W|w|keyboard"; a prompt with nothing to
    // show gives "||".
    std::string Shown() const
    {
        return testing::Text(prompt->GetText()) + "|" + testing::Text(prompt->GetBinding()) + "|" +
               testing::Text(prompt->GetBindingKind());
    }
};

// Jump has both a key and a pad button, so what it shows depends on the input kind. The other
// actions have one binding each.
input::InputMap PromptJumpMap()
{
    return MakeMap({MakeSet("game", 0,
                            {MakeAction("Jump", {KeyBinding(KeyCode::W), input::testing::PadButton(shell::GamepadButton::South)}),
                             MakeAction("Move", {FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W)}),
                             MakeAction("Look", {FourKeys(KeyCode::Left, KeyCode::Right, KeyCode::Down, KeyCode::Up)}),
                             MakeAction("Dodge", {input::testing::PadButton(shell::GamepadButton::South)}),
                             MakeAction("Aim", {SourceBinding(input::BindingSource(8), 0)}),
                             MakeAction("Fire", {SourceBinding(input::BindingSource(1), 0)})})});
}

TEST(Prompt, FollowsTheInputKindWithoutACallFromTheGame)
{
    PromptRig p(PromptJumpMap());
    EXPECT_EQ(p.Shown(), "W|w|keyboard");
    p.rig.dispatcher.SetInputKind(InputKind::Pad);
    p.Frame();
    EXPECT_EQ(p.Shown(), "Pad South|pad-south|pad");
    p.rig.dispatcher.SetInputKind(InputKind::Pointer);
    p.Frame();
    EXPECT_EQ(p.Shown(), "W|w|keyboard") << "the pointer shows the keyboard's binding";
}

// Four keys are given as left, right, down, up but shown as up, left, down, right: A, D, S, W
// reads "W A S D". Dodge has no key, so its pad button shows although no pad is in use.
TEST(Prompt, ShowsEveryKindOfBindingAndNothingForTheUnknown)
{
    PromptRig p(PromptJumpMap());
    struct Case
    {
        char8_t const* action;
        char const* shown;
    };
    for (Case c : {Case{u8"Move", "W A S D|w-a-s-d|keyboard"},
                   Case{u8"Look", "Up Left Down Right|up-left-down-right|keyboard"},
                   Case{u8"Dodge", "Pad South|pad-south|pad"}, Case{u8"Aim", "Touch Region|touch-region|pointer"},
                   Case{u8"Fire", "Mouse Left|mouse-left|keyboard"}, Case{u8"Nothing", "||"}})
    {
        p.prompt->SetAction(core::StringView(c.action));
        p.Frame();
        EXPECT_EQ(p.Shown(), c.shown) << testing::Text(core::StringView(c.action));
    }
}

TEST(Prompt, ARemapRefreshesOnTheNextFrameAndANamedSetShowsEvenDisabled)
{
    PromptRig p(PromptJumpMap());
    // Both sets have a Jump. With no set named, the prompt shows the key from "game".
    p.runtime.SetMap(MakeMap({MakeSet("game", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})}),
                              MakeSet("menu", 0, {MakeAction("Jump", {KeyBinding(KeyCode::F4)})})}));
    p.prompts.NotifyBindingsChanged();
    p.Frame();
    EXPECT_EQ(p.Shown(), "Space|space|keyboard");
    // Disabled before the prompt names it, so F4 can show only if a named set is read whether
    // enabled or not.
    p.runtime.DisableSet(u8"menu");
    p.prompt->SetSet(u8"menu");
    p.Frame();
    EXPECT_EQ(p.Shown(), "F4|f4|keyboard");
}

TEST(Prompt, OutsideARootOrWithoutTheServiceItIsEmpty)
{
    auto loose = core::MakeRef<Prompt>(core::DefaultAllocator());
    loose->SetAction(u8"Jump");
    EXPECT_EQ(testing::Text(loose->GetText()), "");
    EXPECT_EQ(testing::Text(loose->GetBindingKind()), "");

    PromptRig p(PromptJumpMap());
    // The service stays installed here and loses only its runtime, which is enough to empty the
    // prompt on the next frame.
    p.prompts.SetRuntime(nullptr);
    p.Frame();
    EXPECT_EQ(p.Shown(), "||");
}

TEST(Prompt, BindingAndKindCannotBeWritten)
{
    PromptRig p(PromptJumpMap());
    core::TypeInfo const& type = Prompt::StaticType();
    for (char const* name : {"binding", "kind"})
    {
        // Found by name through reflection, the way a caller without the C++ type would reach it.
        core::PropertyInfo const* property = nullptr;
        for (u32 i = 0; i < type.propertyCount; ++i)
            if (std::strcmp(type.properties[i].name, name) == 0)
                property = &type.properties[i];
        ASSERT_NE(property, nullptr) << name;
        // The setter exists and can be called, but it answers NotSupported, and the check after
        // the loop shows the prompt unchanged.
        EXPECT_EQ(property->set(core::Instance(p.prompt.Get(), &type), core::Variant::From(core::String(u8"x"))),
                  core::detail::ToStatus(core::ErrorCode::NotSupported));
    }
    EXPECT_EQ(p.Shown(), "W|w|keyboard");
}

} // namespace
} // namespace foundation::gui
