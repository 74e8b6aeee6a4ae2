// The GUI context: defaults, services, localization, roots and the frame update.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/I18n/Localization.h"

#include <functional>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Drives a GUI context through whole frames and checks what it does to its roots, clocks, key
// chord, services and language. Each test makes its own context, so no state passes from one to
// another. Most of them attach hooked roots, call Update with a frame length and read back
// counters and times; others change a service or the localization and watch effects run again.
// Roots belong to the test's references: the context lists them, but dropping the last reference
// takes them off that list.
core::RefPtr<GUIContext> NewTestContext()
{
    return core::MakeRef<GUIContext>(core::DefaultAllocator());
}

// A root that runs a test's code from its update hook.
class HookedRoot final : public SceneRoot
{
public:
    explicit HookedRoot(core::RefPtr<GUIContext> context) : SceneRoot(std::move(context)) {}
    // Counts first and then calls the hook, so updates already includes the current frame while
    // the hook runs.
    void OnUpdate(core::Duration frame) override
    {
        ++updates;
        if (onUpdate)
            onUpdate(frame);
    }
    int updates = 0;
    // May be empty. The hooks in these tests capture locals by reference, so those locals must
    // outlive the updates.
    std::function<void(core::Duration)> onUpdate;
};

core::RefPtr<HookedRoot> NewHookedRoot(core::RefPtr<GUIContext> const& context)
{
    return core::MakeRef<HookedRoot>(core::DefaultAllocator(), context);
}

// Looks one key up in the context's keymap with a single layer declared and returns the command as
// text. The key must be one that ParseKeystroke accepts, because k is dereferenced as it stands.
std::string MatchedCommand(GUIContext& context, char const* key, char const* layer)
{
    Optional<Keystroke> const k = ParseKeystroke(View(key));
    KeyContextLayer contexts;
    contexts.Declare(View(layer));
    String command;
    context.GetKeymap().MatchWhole(core::Span<Keystroke const>(&*k, 1),
                                   core::Span<KeyContextLayer const>(&contexts, 1), command);
    return Text(command.View());
}

// Durations count nanoseconds, so this is one second.
constexpr core::Duration kSecond = 1'000'000'000;

TEST(GUIContext, AFreshContextHasItsDefaults)
{
    auto context = NewTestContext();
    EXPECT_TRUE(context->IsDarkScheme());
    EXPECT_EQ(context->GetContrastPreference(), ContrastPreference::NoPreference);
    EXPECT_FALSE(context->IsReducedMotion());
    EXPECT_EQ(context->GetMaxClockStep(), 0.0f);
    EXPECT_EQ(context->LastBindingCount(), 0u);
    EXPECT_EQ(context->GetActiveRoot(), nullptr);
    ASSERT_NE(context->GetData(), nullptr);
    ASSERT_NE(context->GetElementTable(), nullptr);
    // The text-editing keys (43) and the context's own 13.
    EXPECT_EQ(context->GetKeymap().BindingCount(), 56u);
    struct Case
    {
        char const* key;
        char const* layer;
        char const* command;
    };
    // Each key is tried in one layer only; an empty layer name stands for bindings that need no
    // particular context.
    Case const cases[] = {
        {"f10", "", "menu.enter-bar"},    {"shift-f10", "", "menu.context"}, {"up", "menu", "menu.up"},
        {"right", "menu", "menu.right"},  {"enter", "menu", "menu.activate"}, {"space", "menu", "menu.activate"},
        {"ctrl-shift-d", "", "drag.pick"}, {"pad-north", "", "drag.pick"},   {"escape", "", "back"},
        {"back", "", "back"},             {"pad-east", "", "back"},          {"up", "textinput multiline", "text.move-up"},
        {"enter", "textinput", "text.submit"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(MatchedCommand(*context, c.key, c.layer), c.command) << c.key << " in " << c.layer;

    // The three values are set in turn, and neither the negative one nor the NaN may keep the
    // later 0.05 from taking effect.
    for (float const step : {-1.0f, std::nanf(""), 0.05f})
        context->SetMaxClockStep(step);
    EXPECT_EQ(context->GetMaxClockStep(), 0.05f);
    // A NaN does not leave the 0.05 standing either: the step goes back to 0, the default.
    context->SetMaxClockStep(std::nanf(""));
    EXPECT_EQ(context->GetMaxClockStep(), 0.0f);
}

TEST(GUIContext, TheClockStepClampsActionsButNotTheDispatchers)
{
    auto context = NewTestContext();
    auto root = NewHookedRoot(context);
    root->SetTimeScale(0.5f);
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    root->AddChild(node.Get());
    core::Duration advanced = 0;
    node->RunAction(core::MakeRef<TickAction>(core::DefaultAllocator(),
                                              [&](core::Duration step)
                                              {
                                                  advanced += step;
                                                  return true;
                                              }));
    context->SetMaxClockStep(0.05f);
    context->Update(kSecond);
    EXPECT_NEAR(static_cast<double>(advanced) / 1e9, 0.025, 1e-6);
    EXPECT_FLOAT_EQ(root->GetEventDispatcher()->GetTime(), 1.0f);
    EXPECT_EQ(root->updates, 1);
}

TEST(GUIContext, AnIncompleteChordEndsAfterMoreThanASecond)
{
    auto context = NewTestContext();
    // The keystroke is put straight into the pending chord, so no key event or binding is
    // involved.
    context->GetChord().PushBack(Keystroke{36, KeyModifier::Ctrl, false});
    context->Update(kSecond / 2);
    // The waiting time adds up over frames: 0.5 + 0.5 is exactly 1 s and the chord stays; the next
    // hundredth of a second ends it.
    context->Update(kSecond / 2);
    EXPECT_EQ(context->GetChord().Size(), 1u) << "exactly 1 s has not timed out";
    context->Update(kSecond / 100);
    EXPECT_EQ(context->GetChord().Size(), 0u);
}

TEST(GUIContext, ARootMadeDuringTheTicksIsLaidOutNowAndTickedNextFrame)
{
    auto context = NewTestContext();
    auto first = NewHookedRoot(context);
    core::RefPtr<HookedRoot> made;
    // The new root is stored outside the hook, so it outlives the call. The early return matters
    // in the second frame, where the hook runs again and would otherwise replace the root being
    // checked.
    first->onUpdate = [&](core::Duration)
    {
        if (made)
            return;
        made = NewHookedRoot(context);
        made->AddChild(core::MakeRef<Node>(core::DefaultAllocator()).Get());
    };
    context->Update(kSecond / 10);
    ASSERT_TRUE(made);
    // In the frame it was made, the root gets neither an update nor any time, yet its layout is
    // already done.
    EXPECT_EQ(made->updates, 0);
    EXPECT_EQ(made->GetEventDispatcher()->GetTime(), 0.0f);
    EXPECT_FALSE(made->IsLayoutDirty() || made->HasLayoutDirtyDescendant());
    EXPECT_EQ(made->LastLayoutCount(), 1u);
    context->Update(kSecond / 10);
    EXPECT_EQ(made->updates, 1);
    // Only the second frame counts for this root: 0.1 s, not 0.2.
    EXPECT_FLOAT_EQ(made->GetEventDispatcher()->GetTime(), 0.1f);
}

TEST(GUIContext, AnUpdateHookMayDropAnotherRootsLastReference)
{
    auto context = NewTestContext();
    auto closing = NewHookedRoot(context);
    // Made after the other root, so the walk reaches it second, when its last outside reference is
    // already gone.
    auto later = NewHookedRoot(context);
    bool laterUpdated = false;
    later->onUpdate = [&](core::Duration) { laterUpdated = true; };
    // The first root's hook drops the last reference to the second, which
    // the walk has yet to visit.
    closing->onUpdate = [&](core::Duration) { later.Reset(); };
    context->Update(kSecond / 60);
    // The root was still updated, so it stayed alive until its turn; once the walk is over it is
    // gone and one root remains.
    EXPECT_TRUE(laterUpdated);
    EXPECT_EQ(context->RootCount(), 1u);
    EXPECT_EQ(context->GetRootAt(0), closing.Get());
}

TEST(GUIContext, TheActiveRootFallsBackToTheFirstRoot)
{
    auto context = NewTestContext();
    auto first = NewHookedRoot(context);
    auto second = NewHookedRoot(context);
    EXPECT_EQ(context->GetActiveRoot(), first.Get());
    // Input reaching a root makes it the active one.
    second->GetEventDispatcher()->NoteInput();
    EXPECT_EQ(context->GetActiveRoot(), second.Get());
    // Drops the root that is active at this moment; the context must then name the first root and
    // not keep a pointer to the dead one.
    second.Reset();
    EXPECT_EQ(context->GetActiveRoot(), first.Get());
    EXPECT_EQ(context->RootCount(), 1u);
    // An index past the end gives null.
    EXPECT_EQ(context->GetRootAt(1), nullptr);
}

TEST(GUIContext, NamedServicesInvalidateTheirReadersOnEveryChange)
{
    auto context = NewTestContext();
    int a = 1, b = 2;
    void* seen = nullptr;
    // The effect reads the service once when it is made and again on each change. Its scheduler
    // function returns null, and the new run is then already visible when SetService returns.
    Effect reader([&] { seen = context->GetService(View("prompts")); }, [] { return static_cast<EffectScheduler*>(nullptr); });
    struct Step
    {
        char const* name;
        void* service;
        void* expected;
    };
    // Setting the unrelated "unknown" runs the reader too, although what it sees stays &b: readers
    // are not told apart by service name. Setting null takes the service away.
    Step const steps[] = {
        {"prompts", &a, &a},
        {"prompts", &b, &b},
        {"unknown", nullptr, &b},
        {"prompts", nullptr, nullptr},
    };
    u32 runs = reader.RunCount();
    for (Step const& s : steps)
    {
        context->SetService(View(s.name), s.service);
        // Exactly one more run per step, neither none nor two.
        EXPECT_EQ(reader.RunCount(), ++runs) << s.name;
        EXPECT_EQ(seen, s.expected) << s.name;
    }
}

TEST(GUIContext, ALocalizationReevaluatesEveryRootsDirection)
{
    auto context = NewTestContext();
    auto root = NewHookedRoot(context);
    root->AddChild(core::MakeRef<Node>(core::DefaultAllocator()).Get());
    // Clears the layout and style marks of the root and its child, so that marks found afterwards
    // come from the change under test.
    auto settle = [&]
    {
        root->UpdateLayout();
        root->ClearStyleDirty();
        root->GetChildAt(0)->ClearStyleDirty();
    };
    int languageRuns = 0;
    Effect reader(
        [&]
        {
            context->TrackLanguage();
            ++languageRuns;
        },
        [] { return static_cast<EffectScheduler*>(nullptr); });
    settle();
    i18n::Localization localization;
    // The language is set before the context knows the localization, so attaching it causes just
    // one more run: 1 at creation + 1 = 2.
    localization.SetLanguage(u8"de");
    context->SetLocalization(&localization);
    EXPECT_TRUE(root->IsLayoutDirty());
    EXPECT_TRUE(root->IsStyleDirty());
    EXPECT_EQ(languageRuns, 2);
    EXPECT_EQ(Text(root->ContextLanguage().View()), "de");

    settle();
    // Attaching the same object again changes nothing: no layout is requested and no reader runs.
    context->SetLocalization(&localization);
    EXPECT_FALSE(root->IsLayoutDirty());
    EXPECT_EQ(languageRuns, 2);

    // The context is not touched here; it hears of the change through the attached localization.
    localization.SetLanguage(u8"fr");
    EXPECT_TRUE(root->IsLayoutDirty());
    EXPECT_EQ(languageRuns, 3);
    // Detaching is itself a change and makes the fourth run. It also means the context has let go
    // of the localization before that local is destroyed.
    context->SetLocalization(nullptr);
    localization.SetLanguage(u8"it");
    EXPECT_EQ(languageRuns, 4) << "detached: the later change is not heard";
}

} // namespace
} // namespace foundation::gui::testing
