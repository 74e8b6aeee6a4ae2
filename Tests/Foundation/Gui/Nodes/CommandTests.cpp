// Commands: definition, routing along the focus path with capture, bubble,
// pass-on and route stops, key chords through the context's keymap, bound
// nodes and key contexts.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

using Log = std::vector<std::string>;

// A text that does not parse fails the expectation but does not end the test: the helper returns a
// default Keystroke instead of reading the empty Optional.
Keystroke CommandKey(char const* text)
{
    Optional<Keystroke> const k = ParseKeystroke(View(text));
    EXPECT_TRUE(k.HasValue()) << text;
    return k.HasValue() ? k.Value() : Keystroke{};
}

// Handlers write to the log inherited from DispatcherRig and tests read it back with Take, which
// also empties it. A test therefore calls Take once after its setup, to drop focus and popup
// entries, and again after the command it checks.
struct CommandRig : DispatcherRig
{
    // Logs "<node> <phase> <command>" and sets the flags asked for.
    u32 Handle(Node& node, std::string name, char const* command, CommandPhase phase = CommandPhase::Bubble,
               bool passOn = false, bool stop = false)
    {
        // The handler holds the rig by pointer and the other arguments by value, so callers may
        // pass temporaries for the name but the rig has to outlive the node's handlers. The
        // returned id is what RemoveCommandHandler takes.
        return node.OnCommand(View(command),
                              [this, name, passOn, stop, phase](CommandEvent& e)
                              {
                                  // The command name comes from the event and not from the
                                  // registration, so the log shows what was really routed, for
                                  // example "outer capture go".
                                  log.push_back(name + (phase == CommandPhase::Capture ? " capture " : " bubble ") +
                                                Text(e.command));
                                  // Both flags are written on every run, so with the default
                                  // arguments a bubble handler consumes the command.
                                  e.passOn = passOn;
                                  e.stop = stop;
                              },
                              phase);
    }
};

TEST(Commands, DefiningAnIdTwiceGivesOneCommandAndNotifiesOnce)
{
    CommandRig rig;
    int runs = 0;
    // Bind runs its body at once and again in an Update after something it tracked has changed.
    // The first run happens before "save" exists and the second follows its definition, which
    // gives the 2 below.
    rig.root->Bind(
        [&]
        {
            rig.context->GetCommandSet().TrackChanges();
            ++runs;
        });
    Command* const save = rig.context->DefineCommand(u8"save");
    rig.context->Update(0);
    EXPECT_EQ(runs, 2);
    // Defining an existing id hands back the same pointer, so callers may define a command
    // wherever they need it without looking it up first.
    EXPECT_EQ(rig.context->DefineCommand(u8"save"), save);
    rig.context->Update(0);
    EXPECT_EQ(runs, 2) << "the second definition notifies nobody";
    // The label starts out as the id until SetLabel replaces it.
    EXPECT_EQ(Text(save->GetLabel()), "save");
    EXPECT_TRUE(save->IsEnabled());
    EXPECT_FALSE(save->IsChecked());
    // SetLabel reports whether the label changed: the first call turns "save" into "Save", the
    // second finds it equal and returns false.
    EXPECT_TRUE(save->SetLabel(u8"Save"));
    EXPECT_FALSE(save->SetLabel(u8"Save"));
    // Find only looks. The unknown id gives null and adds no command, so the count stays at 1.
    EXPECT_EQ(rig.context->GetCommandSet().Find(u8"open"), nullptr);
    EXPECT_EQ(rig.context->GetCommandSet().Count(), 1u);
}

TEST(Commands, RoutingRunsCaptureHandlersInwardsThenBubbleHandlersOutwards)
{
    // Each case varies one decision on the route from outer to inner and back; result is what
    // RunCommand must return, which is not the same as whether any handler ran.
    struct Case
    {
        char const* name;
        bool innerPassOn;
        bool captureStops;
        bool outerHandles;
        bool result;
        Log expected;
    };
    Case const cases[] = {
        {"the inner bubble handler consumes it", false, false, true, true,
         {"outer capture go", "inner capture go", "inner bubble go"}},
        {"pass-on lets the outer handler run", true, false, true, true,
         {"outer capture go", "inner capture go", "inner bubble go", "outer bubble go"}},
        {"pass-on with nobody outside: not handled", true, false, false, false,
         {"outer capture go", "inner capture go", "inner bubble go"}},
        {"a stopping capture handler skips every bubble handler", false, true, true, true,
         {"outer capture go"}},
    };
    for (Case const& c : cases)
    {
        CommandRig rig;
        auto& outer = rig.Box(*rig.root, "outer", 0, 0, 100, 100);
        auto& inner = rig.Box(outer, "inner", 0, 0, 20, 20, true);
        // Capture handlers leave passOn false as well, yet the route goes on to the inner node: in
        // the capture phase only stop ends it.
        rig.Handle(outer, "outer", "go", CommandPhase::Capture, false, c.captureStops);
        rig.Handle(inner, "inner", "go", CommandPhase::Capture);
        rig.Handle(inner, "inner", "go", CommandPhase::Bubble, c.innerPassOn);
        if (c.outerHandles)
            rig.Handle(outer, "outer", "go");
        // The command is run on the root, but the route follows the focus path. Without this focus
        // the inner handlers would not be on it.
        inner.RequestFocus();
        rig.Take();
        // In the third case three handlers run and the result is still false, because the only
        // bubble handler passed the command on and none took it. In the fourth a single capture
        // handler runs and the result is true, since stopping counts as handling.
        EXPECT_EQ(rig.root->RunCommand(u8"go"), c.result) << c.name;
        EXPECT_EQ(rig.Take(), c.expected) << c.name;
    }
}

// Root handles both commands from the start, so every false result below comes from the route
// being cut or the command being disabled, not from a handler that was never added.
TEST(Commands, ARouteStopEndsThePathAndBackClosesTheTopAutoPopup)
{
    CommandRig rig;
    rig.Handle(*rig.root, "root", "go");
    rig.Handle(*rig.root, "root", "back");
    auto& dialog = rig.Box(*rig.root, "dialog", 0, 0, 100, 100);
    auto& field = rig.Box(dialog, "field", 0, 0, 20, 20, true);
    PopupOptions modal;
    modal.kind = PopupKind::Manual;
    modal.modal = true;
    modal.takeFocus = true;
    rig.dispatcher.OpenPopup(*rig.root, dialog, std::move(modal));
    // Opening with takeFocus moves the focus to the focusable node inside the dialog. The route
    // now starts there and has to pass the dialog to reach the root.
    ASSERT_EQ(rig.dispatcher.GetFocusNode(), &field);
    rig.Take();
    EXPECT_FALSE(rig.root->RunCommand(u8"go")) << "the modal popup is a route stop";
    // Availability walks the same shortened route as running does, so both give the same answer.
    EXPECT_FALSE(rig.root->IsCommandAvailable(u8"go"));
    // The stop lies outside the dialog: its own handlers still belong to the route, and only the
    // nodes beyond it are cut off.
    rig.Handle(dialog, "dialog", "go");
    EXPECT_TRUE(rig.root->RunCommand(u8"go"));
    EXPECT_EQ(rig.Take(), (Log{"dialog bubble go"}));
    // The dialog has to be closed before the next part, or its route stop would still hide the
    // root's "back" handler.
    rig.dispatcher.ClosePopup(dialog, PopupCloseReason::Explicit);

    auto& menu = rig.Box(*rig.root, "menu", 0, 0, 50, 50);
    rig.dispatcher.OpenPopup(*rig.root, menu, PopupOptions{});
    rig.Take();
    // With the menu open, "back" is available because there is a popup to close.
    EXPECT_TRUE(rig.root->IsCommandAvailable(u8"back"));
    EXPECT_TRUE(rig.root->RunCommand(u8"back"));
    EXPECT_FALSE(rig.dispatcher.IsPopupOpen(menu));
    EXPECT_EQ(rig.Take(), (Log{"toggle menu close 1"})) << "the popup closed and no handler ran";
    // No popup is left for the second "back", so it is routed like any other command and reaches
    // the root's handler.
    EXPECT_TRUE(rig.root->RunCommand(u8"back"));
    EXPECT_EQ(rig.Take(), (Log{"root bubble back"}));
    // A disabled command runs nothing.
    rig.context->DefineCommand(u8"go")->SetEnabled(false);
    // "go" ran earlier without ever being defined, so a definition is not needed for routing. Once
    // one exists and is disabled, it blocks the handler that is still registered.
    EXPECT_FALSE(rig.root->RunCommand(u8"go"));
    EXPECT_EQ(rig.Take(), (Log{}));
}

TEST(Commands, KeyChordsWaitForTheirSecondKeyForOneSecondOfFrameTime)
{
    CommandRig rig;
    Keymap& keymap = rig.context->GetKeymap();
    // The bindings cover the different ways a key can resolve: ctrl-k only starts a chord, ctrl-g
    // is complete, ctrl-j is complete and also starts a longer chord, ctrl-u names a command
    // without a handler and ctrl-d one that is disabled.
    ASSERT_TRUE(keymap.Bind(u8"ctrl-k ctrl-c", u8"comment", u8""));
    ASSERT_TRUE(keymap.Bind(u8"ctrl-g", u8"go", u8""));
    ASSERT_TRUE(keymap.Bind(u8"ctrl-j", u8"jump", u8""));
    ASSERT_TRUE(keymap.Bind(u8"ctrl-j ctrl-j", u8"jumpfar", u8""));
    ASSERT_TRUE(keymap.Bind(u8"ctrl-u", u8"nobody", u8""));
    ASSERT_TRUE(keymap.Bind(u8"ctrl-d", u8"off", u8""));
    // "nobody" is missing from this list on purpose: the ctrl-u check needs a bound command that
    // no node handles.
    for (char const* command : {"comment", "go", "jump", "jumpfar", "off"})
        rig.Handle(*rig.root, "root", command);
    rig.context->DefineCommand(u8"off")->SetEnabled(false);

    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-k")));
    EXPECT_EQ(rig.context->GetChord().Size(), 1u) << "the first key waits";
    // Update takes the time passed since the last frame, in nanoseconds. After 0.6 s the chord is
    // still within its second.
    rig.context->Update(600'000'000);
    EXPECT_EQ(rig.context->GetChord().Size(), 1u);
    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-c")));
    EXPECT_EQ(rig.Take(), (Log{"root bubble comment"}));

    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-k")));
    rig.context->Update(600'000'000);
    // The two frames add up to 1.2 s, past the limit, although neither is that long by itself.
    rig.context->Update(600'000'000);
    EXPECT_EQ(rig.context->GetChord().Size(), 0u) << "dropped after a second";
    // Nothing runs at this time-out because ctrl-k has no binding of its own. Compare ctrl-j
    // below, which has one.
    EXPECT_EQ(rig.Take(), (Log{}));

    // A key that continues no chord runs the pending whole binding first.
    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-j")));
    // ctrl-j had to wait, since a second ctrl-j would have made "jumpfar". ctrl-g rules that out,
    // so "jump" runs first and ctrl-g is then looked up as a fresh key, which runs "go".
    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-g")));
    EXPECT_EQ(rig.Take(), (Log{"root bubble jump", "root bubble go"}));
    // A pending whole binding also runs at the time-out.
    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-j")));
    rig.context->Update(1'100'000'000);
    EXPECT_EQ(rig.Take(), (Log{"root bubble jump"}));

    // The return value says whether the key was consumed. A bound key whose command finds no
    // handler is left for others, while the key of a disabled command is consumed without running
    // anything.
    EXPECT_FALSE(rig.root->RouteKeystroke(CommandKey("ctrl-u"))) << "nobody handles it: not consumed";
    EXPECT_FALSE(rig.root->RouteKeystroke(CommandKey("ctrl-q"))) << "unbound";
    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-d"))) << "a disabled command's key is swallowed";
    EXPECT_EQ(rig.Take(), (Log{}));
    // The dispatcher's router is the root's.
    EXPECT_EQ(rig.context->GetChord().Size(), 0u);
}

TEST(Commands, KeyContextsAreListedOutermostFirstWithWhatIsDeclaredOutside)
{
    CommandRig rig;
    auto& editor = rig.Box(*rig.root, "editor", 0, 0, 100, 100);
    editor.SetKeyContext(u8"editor mode=normal");
    // This node declares no context and so adds no layer: the three nodes from editor to field
    // give two layers.
    auto& plain = rig.Box(editor, "plain", 0, 0, 50, 50);
    auto& field = rig.Box(plain, "field", 0, 0, 20, 20, true);
    field.SetKeyContext(u8"textinput mode=insert");
    Array<KeyContextLayer> const layers = SceneRoot::KeyContextsAt(&field);
    ASSERT_EQ(layers.Size(), 2u);
    // A layer also finds what was declared further out, but not further in. "editor" is found in
    // both layers, "textinput" only in the inner one.
    EXPECT_NE(layers[0].Find(u8"editor"), nullptr);
    EXPECT_EQ(layers[0].Find(u8"textinput"), nullptr);
    EXPECT_EQ(Text(*layers[0].Find(u8"mode")), "normal");
    EXPECT_NE(layers[1].Find(u8"editor"), nullptr);
    // For a name declared twice the inner value wins, so "mode" reads "insert" here and "normal"
    // in the outer layer.
    EXPECT_EQ(Text(*layers[1].Find(u8"mode")), "insert");
    EXPECT_EQ(SceneRoot::KeyContextsAt(&plain).Size(), 1u);

    // Bindings follow the focus's contexts.
    ASSERT_TRUE(rig.context->GetKeymap().Bind(u8"ctrl-e", u8"edit", u8"textinput"));
    // The handler is in place before the first key press, so that press can only fail because the
    // binding's "textinput" context is absent while the field has no focus.
    rig.Handle(*rig.root, "root", "edit");
    EXPECT_FALSE(rig.root->RouteKeystroke(CommandKey("ctrl-e")));
    field.RequestFocus();
    rig.Take();
    EXPECT_TRUE(rig.root->RouteKeystroke(CommandKey("ctrl-e")));
    EXPECT_EQ(rig.Take(), (Log{"root bubble edit"}));
}

// Records each state and text update it is given as one string, so that tests can check both the
// latest update and how many arrived.
class BoundNode : public Node
{
public:
    void OnBoundCommandState(BoundCommandState const& state) override
    {
        Node::OnBoundCommandState(state);
        // The parts are joined in a fixed order, for example "off checked read-only"; an unset
        // check mark or an empty reason adds nothing.
        states.push_back(std::string(state.available ? "on" : "off") + (state.checked ? " checked" : "") +
                         (state.disabledReason.IsEmpty() ? "" : " " + Text(state.disabledReason)));
    }
    void OnBoundCommandText(core::StringView label, core::StringView icon, core::StringView shortcut) override
    {
        // Empty parts keep their separators: a command without an icon gives "save||Ctrl+S".
        texts.push_back(Text(label) + "|" + Text(icon) + "|" + Text(shortcut));
    }
    std::vector<std::string> states;
    std::vector<std::string> texts;
};

TEST(Commands, ABoundNodeShowsTheCommandAndFollowsItsAvailability)
{
    CommandRig rig;
    ASSERT_TRUE(rig.context->GetKeymap().Bind(u8"ctrl-s", u8"save", u8""));
    auto button = core::MakeRef<BoundNode>(core::DefaultAllocator());
    button->SetCommand(u8"save");
    EXPECT_TRUE(button->states.empty() && button->texts.empty()) << "nothing before it joins a tree";
    EXPECT_FALSE(button->RunBoundCommand());

    // Joining the tree only makes the node eligible; the state and text arrive in the Update that
    // follows.
    rig.root->AddChild(button.Get());
    rig.context->Update(0);
    EXPECT_EQ(button->states, (std::vector<std::string>{"off"})) << "nobody handles it yet";
    EXPECT_EQ(button->texts, (std::vector<std::string>{"save||Ctrl+S"})) << "a command not defined shows its name";
    EXPECT_FALSE(button->IsEnabled());

    // The id is kept because the end of the test removes this handler again.
    u32 const handler = rig.Handle(*rig.root, "root", "save");
    rig.context->Update(0);
    EXPECT_EQ(button->states.back(), "on") << "adding a handler re-runs availability";
    EXPECT_TRUE(button->IsEnabled());

    // Five changes are made before one Update, so the checks look at the last entry and not at the
    // number of entries.
    Command* const save = rig.context->DefineCommand(u8"save");
    save->SetIcon(u8"disk");
    save->SetLabel(u8"Save all");
    save->SetChecked(true);
    save->SetDisabledReason(u8"read-only");
    save->SetEnabled(false);
    rig.context->Update(0);
    EXPECT_EQ(button->states.back(), "off checked read-only");
    EXPECT_EQ(button->texts.back(), "Save all|disk|Ctrl+S");
    EXPECT_FALSE(button->IsEnabled());
    save->SetEnabled(true);
    rig.context->Update(0);
    // The disabled reason is still set on the command, but it is reported only while the command
    // itself is disabled.
    EXPECT_EQ(button->states.back(), "on checked");
    EXPECT_TRUE(button->RunBoundCommand());
    EXPECT_EQ(rig.Take(), (Log{"root bubble save"}));

    rig.root->RemoveCommandHandler(handler);
    rig.context->Update(0);
    // The command is enabled and merely has no handler now, so the state is off without the
    // "read-only" reason.
    EXPECT_EQ(button->states.back(), "off checked");
}

TEST(Commands, AHandlerThatRebindsTheRunningNodeRoutesTheNameItWasRunFor)
{
    // Names past a short string's inline room, so that the one replaced
    // goes back to the heap while its run is still routing it.
    char const* const first = "save-every-open-document-to-its-archive-copy";
    char const* const second = "close-every-open-document-without-saving-it";
    struct Case
    {
        char const* name;
        bool rebind;
        bool unbind;
    };
    // All three rows expect the same log: whatever the handler does to the button, the run goes on
    // with the name it began with.
    Case const cases[] = {
        {"rebound to another command", true, false},
        {"bound to nothing", false, true},
        {"left alone", false, false},
    };
    for (Case const& c : cases)
    {
        CommandRig rig;
        auto button = core::MakeRef<BoundNode>(core::DefaultAllocator());
        button->SetCommand(View(first));
        rig.root->AddChild(button.Get());
        // A capture handler is used because it runs before the bubble phase, so the button's
        // command changes in the middle of the route.
        rig.root->OnCommand(
            View(first),
            [&](CommandEvent& e)
            {
                rig.log.push_back("capture " + Text(e.command));
                if (c.rebind)
                    button->SetCommand(View(second));
                if (c.unbind)
                    button->SetCommand(u8"");
            },
            CommandPhase::Capture);
        rig.Handle(*rig.root, "root", first);
        // The second command has a handler too. Had the route switched names, the log would show
        // this handler's entry in place of the first one's.
        rig.Handle(*rig.root, "root", second);
        rig.context->Update(0);
        rig.Take();
        EXPECT_TRUE(button->RunBoundCommand()) << c.name;
        EXPECT_EQ(rig.Take(), (Log{"capture " + std::string(first), "root bubble " + std::string(first)})) << c.name;
    }
}

TEST(Commands, AvailabilityFollowsTheFocus)
{
    CommandRig rig;
    auto& left = rig.Box(*rig.root, "left", 0, 0, 20, 20, true);
    auto& right = rig.Box(*rig.root, "right", 50, 0, 20, 20, true);
    // Only left handles "cut", so moving the focus to right takes the command away.
    rig.Handle(left, "left", "cut");
    std::vector<bool> seen;
    rig.root->Bind([&] { seen.push_back(rig.root->IsCommandAvailable(u8"cut")); });
    left.RequestFocus();
    rig.context->Update(0);
    right.RequestFocus();
    rig.context->Update(0);
    // The first value comes from Bind itself, before anything has focus; the other two follow the
    // focus to left and then to right.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(rig.root->OnCommand(u8"x", [](CommandEvent&) {}) > 0);
}

TEST(Commands, HandlersAddedOrRemovedWhileCommandsRunSettleAfterwards)
{
    CommandRig rig;
    // Declared before the first handler, which captures it by reference: the id is only known once
    // the second handler has been added, and the first one reads it when it runs.
    u32 second = 0;
    int firstRuns = 0;
    int lateRuns = 0;
    rig.root->OnCommand(u8"go",
                        [&](CommandEvent& e)
                        {
                            ++firstRuns;
                            rig.root->RemoveCommandHandler(second);
                            // Each run of "go" adds one more counting handler. After two runs two
                            // exist, but only the one from the first run has been called, hence
                            // lateRuns of 1.
                            rig.root->OnCommand(u8"go", [&](CommandEvent&) { ++lateRuns; });
                            // Consuming the command keeps it from outer nodes but does not skip
                            // later handlers on the same node: in the second run the added handler
                            // still runs after this one.
                            e.passOn = false;
                        });
    second = rig.Handle(*rig.root, "second", "go");
    EXPECT_TRUE(rig.root->RunCommand(u8"go"));
    EXPECT_EQ(rig.Take(), (Log{})) << "removed during the run: skipped";
    EXPECT_EQ(lateRuns, 0) << "added during the run: waits";
    EXPECT_TRUE(rig.root->RunCommand(u8"go"));
    EXPECT_EQ(firstRuns, 2);
    EXPECT_EQ(lateRuns, 1);
}

} // namespace
} // namespace foundation::gui::testing
