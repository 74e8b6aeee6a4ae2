/*
 * Drives a screen stack through pushes, pops, replacements, back requests, markup and script
 * calls, and checks which screens are visible, inert, covered or leaving. Listeners on the stack
 * and its screens write each named event into one shared log, so a test can check the order of
 * events across them. Tests empty that log before the step they care about. Draining the root's
 * mutation queue ends the frame of a push, which Back and the leaving of screens depend on.
 */
#include "Foundation/Gui/Gamekit/ScreenStack.h"

#include "../DispatcherTestSupport.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Widgets/Label.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::DispatcherRig;

// A stack in a scene root, with every named event of its screens logged as
// "<event> <screen id>".
struct StackRig
{
    DispatcherRig rig;
    core::RefPtr<ScreenStack> stack = core::MakeRef<ScreenStack>(core::DefaultAllocator());
    std::vector<std::string> events;

    StackRig()
    {
        rig.root->AddChild(stack.Get());
        // The stack logs as "stack", which is how its own pause changes are told from the events
        // of its screens.
        Listen(*stack, "stack");
    }

    void Listen(Node& node, std::string name)
    {
        // The name is captured by value, so it outlives the call. The detail is added only if
        // there is one, as in "pausechange stack paused" against "screenhidden title".
        node.AddEventListener(EventType::Named, [this, name](Event const& event) {
            auto const& named = static_cast<NamedEvent const&>(event);
            std::string text = testing::Text(named.m_name) + " " + name;
            if (!named.m_detail.IsEmpty())
                text += " " + testing::Text(named.m_detail);
            events.push_back(text);
        });
    }

    // Listens before the screen is pushed, so its enter event is logged too. The caller's
    // reference keeps the screen alive after it has left the stack.
    core::RefPtr<Screen> MakeScreen(std::string name, bool covers = false, bool pauses = false)
    {
        auto screen = core::MakeRef<Screen>(core::DefaultAllocator());
        screen->SetCovers(covers);
        screen->SetPauses(pauses);
        Listen(*screen, name);
        return screen;
    }

    // Swapping leaves the log empty, so the next call returns only what happened since this one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    // Applies the queued changes without running a whole frame. Afterwards the last push no longer
    // counts as just made.
    void Drain() { rig.root->GetMutationQueue()->Drain(); }
};

TEST(ScreenStack, APlainPanelIsWrappedAndAScreenPushedAsItIs)
{
    StackRig s;
    auto panel = core::MakeRef<UIWidget>(core::DefaultAllocator());
    // A plain widget can't be an entry itself, so the stack makes a screen around it and returns
    // that screen.
    Screen* const wrapper = s.stack->Push(*panel);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(s.stack->Top(), wrapper);
    EXPECT_EQ(wrapper->ChildCount(), 1u);
    EXPECT_EQ(wrapper->GetChildAt(0), panel.Get());
    EXPECT_EQ(wrapper->GetLayoutStyle().display, Display::Stack);
    EXPECT_EQ(s.stack->GetLayoutStyle().display, Display::Stack);
    EXPECT_EQ(wrapper->GetStack(), s.stack.Get());

    auto screen = s.MakeScreen("menu");
    EXPECT_EQ(s.stack->Push(*screen), screen.Get());
    EXPECT_EQ(s.stack->Count(), 2u);
    // Refused with null, and the indices below still find the wrapper at 0 and nothing at 2.
    EXPECT_EQ(s.stack->Push(*screen), nullptr) << "already on a stack";
    EXPECT_EQ(s.stack->At(0), wrapper);
    EXPECT_EQ(s.stack->At(2), nullptr);
}

// A screen made without options blocks but doesn't cover, so the one below stays visible and turns
// inert. Covering then hides it as well.
TEST(ScreenStack, ACoveringScreenHidesAndABlockingOneMakesInert)
{
    StackRig s;
    auto title = s.MakeScreen("title");
    auto pause = s.MakeScreen("pause");
    s.stack->Push(*title);
    s.stack->Push(*pause);
    EXPECT_TRUE(title->IsVisible());
    EXPECT_TRUE(title->IsInert());
    EXPECT_FALSE(pause->IsInert());
    // Drops the events of the two pushes, so the exact comparison below sees just the change of
    // covering.
    s.Take();

    // Takes effect at once on a screen already on the stack, with no drain or frame in between.
    pause->SetCovers(true);
    EXPECT_FALSE(title->IsVisible());
    EXPECT_TRUE(title->IsCovered());
    EXPECT_EQ(s.Take(), (std::vector<std::string>{"screenhidden title"}));

    EXPECT_TRUE(s.stack->Pop());
    EXPECT_TRUE(title->IsVisible());
    EXPECT_FALSE(title->IsInert());
    // The popped screen leaves before the one below is revealed.
    EXPECT_EQ(s.Take(), (std::vector<std::string>{"screenleave pause", "screenrevealed title"}));
}

TEST(ScreenStack, APausingScreenPausesTheStackWhileOnIt)
{
    StackRig s;
    std::vector<bool> calls;
    // The callable writes into the same log as the events, which makes their order against each
    // other visible.
    s.stack->SetOnPausedChanged([&](bool paused) {
        calls.push_back(paused);
        s.events.push_back("callable");
    });
    auto game = s.MakeScreen("game");
    auto menu = s.MakeScreen("menu", false, true);
    auto top = s.MakeScreen("top");
    s.stack->Push(*game);
    s.Take();
    s.stack->Push(*menu);
    EXPECT_TRUE(s.stack->IsPaused());
    std::vector<std::string> const pushed = s.Take();
    // Guards the two lookups below. The callable comes first and the event second, ahead of
    // anything the pushed screen logs.
    ASSERT_GE(pushed.size(), 2u);
    EXPECT_EQ(pushed[0], "callable");
    EXPECT_EQ(pushed[1], "pausechange stack paused");
    s.stack->Push(*top);
    EXPECT_TRUE(s.stack->IsPaused()) << "a pausing screen below the top still pauses";
    s.stack->Pop();
    s.stack->Pop();
    EXPECT_FALSE(s.stack->IsPaused());
    // Three pushes and two pops give just two calls: the state is reported when it changes and not
    // at every step.
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    std::vector<std::string> const popped = s.Take();
    EXPECT_EQ(popped.back(), "pausechange stack running");
}

TEST(ScreenStack, BackRefusesTheLastScreenANoneTopAndTheFrameOfAPush)
{
    StackRig s;
    auto first = s.MakeScreen("first");
    auto second = s.MakeScreen("second");
    s.stack->Push(*first);
    // Ends the frame of the push. Otherwise the refusal below could come from that and not from
    // this being the last screen.
    s.Drain();
    EXPECT_FALSE(s.stack->Back()) << "the last screen stays";
    s.stack->Push(*second);
    EXPECT_TRUE(s.stack->JustPushed());
    EXPECT_FALSE(s.stack->Back()) << "the frame of the push";
    // Drained again for the same reason, so that only the "none" of the top screen can refuse the
    // next Back.
    s.Drain();
    second->SetBack(u8"none");
    EXPECT_EQ(testing::Text(second->GetBack()), "none");
    EXPECT_FALSE(s.stack->Back());

    // Only exactly "none" keeps it.
    for (char8_t const* text : {u8"NONE", u8""})
    {
        second->SetBack(core::StringView(text));
        EXPECT_EQ(testing::Text(second->GetBack()), "pop");
    }
    EXPECT_TRUE(s.stack->Back());
    EXPECT_EQ(s.stack->Top(), first.Get());

    // The "back" command passes on when the stack keeps its screen.
    CommandEvent command;
    // One screen is left by now, so Back refuses and the command must travel on to others.
    command.command = u8"back";
    s.stack->RunCommandHandlers(command);
    EXPECT_TRUE(command.passOn);
}

TEST(ScreenStack, ReplaceAndClear)
{
    StackRig s;
    auto a = s.MakeScreen("a", false, true);
    auto b = s.MakeScreen("b");
    EXPECT_EQ(s.stack->Replace(*a), a.Get()) << "on an empty stack it pushes";
    EXPECT_EQ(s.stack->Count(), 1u);

    // A second stack that holds its own screen. Replacing with a screen that is already on some
    // stack is refused and leaves the top as it was.
    ScreenStack other;
    auto foreign = s.MakeScreen("foreign");
    other.Push(*foreign);
    EXPECT_EQ(s.stack->Replace(*foreign), nullptr);
    EXPECT_EQ(s.stack->Top(), a.Get());

    s.stack->Push(*b);
    s.Take();
    s.stack->Clear();
    EXPECT_EQ(s.stack->Count(), 0u);
    // Screens leave from the top down. The pause ends last, once the pausing screen "a" at the
    // bottom has gone.
    EXPECT_EQ(s.Take(), (std::vector<std::string>{"screenleave b", "screenleave a", "pausechange stack running"}));
    EXPECT_FALSE(s.stack->Pop());
}

TEST(ScreenStack, MarkupScreensPushTheirScreensInOrder)
{
    // Both registrations are needed before loading, as the loader looks tags up among the
    // registered types.
    RegisterGuiElements();
    RegisterGamekitElements();
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::RefPtr<Node> const built = loader.LoadFromString(
        u8"<Screens><Screen id=\"one\"/><Label text=\"x\"/><Screen id=\"two\" covers=\"true\"/>"
        u8"<Screen id=\"three\" pauses=\"true\"/></Screens>");
    ASSERT_TRUE(built);
    // Checked before the cast below, which doesn't check the type itself.
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&built->GetType(), ScreenStack::StaticType()));
    auto& stack = static_cast<ScreenStack&>(*built);
    // Four children but three screens: the label isn't counted as an entry.
    ASSERT_EQ(stack.Count(), 3u);
    EXPECT_EQ(built->ChildCount(), 4u) << "the label is an ordinary child";
    EXPECT_EQ(testing::Text(stack.Top()->GetId()), "three");
    EXPECT_TRUE(stack.IsPaused());
    // Screen "two" covers what lies under it, so "one" is covered. Screen "three" only pauses, so
    // "two" is not.
    EXPECT_TRUE(stack.At(0)->IsCovered());
    EXPECT_FALSE(stack.At(1)->IsCovered());
}

// A stack without a root has no queue to wait for, so both events arrive during the push itself.
TEST(ScreenStack, OutsideARootScreenShownFollowsScreenEnterAtOnce)
{
    ScreenStack stack;
    StackRig s; // for its log only
    auto screen = s.MakeScreen("alone");
    stack.Push(*screen);
    EXPECT_FALSE(stack.JustPushed()) << "no mutation queue: cleared at once";
    EXPECT_EQ(s.Take(), (std::vector<std::string>{"screenenter alone", "screenshown alone"}));
}

TEST(ScreenStack, PushedAgainWhileLeavingItReentersAtOnce)
{
    StackRig s;
    s.rig.root->NoteStylePass(); // so leaving waits for its motion
    auto menu = s.MakeScreen("menu");
    auto options = s.MakeScreen("options");
    s.stack->Push(*menu);
    s.stack->Push(*options);
    s.Drain();
    s.stack->Pop();
    // The screen is off the stack's list but still its child, which is the state the second push
    // has to deal with.
    ASSERT_TRUE(options->IsLeaving());
    EXPECT_EQ(options->GetParent(), s.stack.Get()) << "still there while its motion runs";
    s.Take();

    s.stack->Push(*options);
    EXPECT_FALSE(options->IsLeaving());
    EXPECT_EQ(s.stack->Top(), options.Get());
    // Two children, not three: the leaving entry was taken out before the screen went in again.
    EXPECT_EQ(s.stack->ChildCount(), 2u) << "the old child went at once";
    EXPECT_EQ(s.stack->GetChildAt(1), options.Get());
    std::vector<std::string> events = s.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "screenenter options"), events.end());
    // The entering motion settles: shown.
    for (int i = 0; i < 3; ++i)
    {
        options->ClearStyleDirty();
        options->MotionSettled();
        s.Drain();
    }
    events = s.Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "screenshown options"), 1);
    // Gives a removal left over from the earlier pop the chance to run, which would take the
    // screen off its parent.
    s.Drain();
    EXPECT_EQ(options->GetParent(), s.stack.Get()) << "no stale leave removes it later";
}

TEST(ScreenStack, AHiddenListenerThatPushesSettlesOnItsOwn)
{
    StackRig s;
    auto base = s.MakeScreen("base");
    auto cover = s.MakeScreen("cover", true);
    auto extra = s.MakeScreen("extra");
    s.stack->Push(*base);
    // Lets the listener push once, even if the screen is hidden again later.
    bool pushed = false;
    base->AddEventListener(EventType::Named, [&](Event const& event) {
        if (testing::Text(static_cast<NamedEvent const&>(event).m_name) == "screenhidden" && !pushed)
        {
            pushed = true;
            s.stack->Push(*extra);
        }
    });
    // Hiding "base" calls the listener, which pushes "extra" while this push is still under way.
    // Afterwards "cover" still hides "base", and "extra" lies on top and makes "cover" inert.
    s.stack->Push(*cover);
    EXPECT_TRUE(pushed);
    EXPECT_EQ(s.stack->Count(), 3u);
    EXPECT_EQ(s.stack->Top(), extra.Get());
    EXPECT_FALSE(base->IsVisible());
    EXPECT_TRUE(cover->IsInert());
    EXPECT_FALSE(extra->IsInert());
}

// A script method of the stack by name, called as a back end calls it.
core::Variant CallStack(ScreenStack& stack, char const* name, core::Variant argument)
{
    core::TypeInfo const& type = ScreenStack::StaticType();
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        if (std::strcmp(type.methods[i].name, name) != 0)
            continue;
        // The one argument is passed as a span of length 1, together with the stack as the
        // instance.
        core::Result<core::Variant, core::ErrorCode> result =
            type.methods[i].invoke(core::Instance(&stack, &type), core::Span<core::Variant>(&argument, 1));
        EXPECT_TRUE(result.HasValue()) << name;
        return result.HasValue() ? result.Value() : core::Variant();
    }
    // An unknown name is reported here, because the empty value returned next would pass in tests
    // that expect an empty result.
    ADD_FAILURE() << "no stack method " << name;
    return core::Variant();
}

TEST(ScreenStack, ScriptsPushAndReplaceByNodeAndGetEmptyForNoLiveNode)
{
    StackRig s;
    auto panel = core::MakeRef<UIWidget>(core::DefaultAllocator());
    // The panel starts as a child of the root, so the push also has to move it under the wrapping
    // screen.
    s.rig.root->AddChild(panel.Get());
    core::Variant const pushed = CallStack(*s.stack, "pushNode", panel->HandleAs(Node::StaticType()));
    ASSERT_EQ(s.stack->Count(), 1u);
    EXPECT_EQ(Node::FromHandle(pushed), s.stack->Top()) << "the wrapping screen's handle";
    EXPECT_EQ(panel->GetParent(), s.stack->Top());

    auto menu = s.MakeScreen("menu");
    s.rig.root->AddChild(menu.Get());
    core::Variant const replaced = CallStack(*s.stack, "replaceNode", menu->HandleAs(Node::StaticType()));
    EXPECT_EQ(Node::FromHandle(replaced), menu.Get());
    // The wrapper made room for the menu, so the count stays at one.
    EXPECT_EQ(s.stack->Count(), 1u);
    EXPECT_EQ(s.stack->Top(), menu.Get());

    // A screen already on the stack, a dead handle and no handle at all.
    EXPECT_TRUE(CallStack(*s.stack, "pushNode", menu->HandleAs(Node::StaticType())).IsEmpty());
    EXPECT_TRUE(CallStack(*s.stack, "replaceNode", menu->HandleAs(Node::StaticType())).IsEmpty());
    // The handle outlives its node: the widget leaves the tree and the last reference here ends
    // with the block.
    core::Variant gone;
    {
        auto lost = core::MakeRef<UIWidget>(core::DefaultAllocator());
        s.rig.root->AddChild(lost.Get());
        gone = lost->HandleAs(Node::StaticType());
        s.rig.root->RemoveChild(lost.Get());
    }
    EXPECT_TRUE(CallStack(*s.stack, "pushNode", gone).IsEmpty());
    EXPECT_TRUE(CallStack(*s.stack, "replaceNode", core::Variant()).IsEmpty());
    // None of the four refused calls changed the stack.
    EXPECT_EQ(s.stack->Count(), 1u);
    EXPECT_EQ(s.stack->Top(), menu.Get());
}

} // namespace
} // namespace foundation::gui
