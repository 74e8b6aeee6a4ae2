// Keyboard routing: what reaches the router, key capture for rebinding,
// capture of all keys, Tab with tab captures, mnemonics, the pad buttons,
// text swallowing and keys during drags.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

// Injects keys, text, pad buttons and mouse input into a dispatcher and checks who gets them. A
// running key capture or drag takes a key first, then comes the focused node, and what is left
// over reaches the keystroke router. The two-node rig gives focus somewhere to go, and tests read
// results from the nodes' log, the routed list or the callbacks they install. Because the log
// gathers entries until Take drains it, tests that compare it exactly drain it just before the
// input they care about.
class MnemonicNode : public RecordingNode
{
public:
    using RecordingNode::RecordingNode;
    char32_t GetMnemonic() const override { return mnemonic; }
    // Counts and reports success, so a test can tell that Alt, the pad or Space activated the node
    // exactly once.
    bool OnActivate() override
    {
        ++activations;
        return true;
    }
    char32_t mnemonic = 0;
    int activations = 0;
};

// The button covers x 0 to 40 and the field x 50 to 90, and the mouse positions in the drag test
// depend on that. Nothing has focus at first, and the routed list stays empty until RecordRouter
// installs the router.
struct KeyRig : DispatcherRig
{
    std::vector<std::string> routed;
    MnemonicNode* button = nullptr;
    RecordingNode* field = nullptr;

    KeyRig()
    {
        button = &Place(*root, core::MakeRef<MnemonicNode>(core::DefaultAllocator(), "button", log), 0, 0, 40, 40, true);
        button->mnemonic = U'f';
        field = &Box(*root, "field", 50, 0, 40, 40, true);
        dispatcher.HitTest({0, 0});
    }

    // Records what reaches the router, then lets the scene root match it.
    void RecordRouter(bool consume)
    {
        dispatcher.SetKeystrokeRouter(
            [this, consume](Keystroke const& keystroke)
            {
                routed.push_back(Text(KeystrokeName(keystroke).View()));
                // With consume set the scene root is not asked at all; otherwise its answer
                // decides whether the key counts as consumed.
                return consume || root->RouteKeystroke(keystroke);
            });
    }
};

constexpr u32 kKeyF = 23;
constexpr u32 kKeyS = 36;

TEST(KeyboardRouting, WithoutFocusEnterAndSpaceAreNotConsumedAndEscapeReachesTheRouter)
{
    KeyRig rig;
    rig.RecordRouter(false);
    // Enter, Space and Escape in turn, by the names the router records below. A false result means
    // that nobody used the key.
    EXPECT_FALSE(rig.dispatcher.InjectKeyDown(1, 0));
    EXPECT_FALSE(rig.dispatcher.InjectKeyDown(5, 0));
    EXPECT_FALSE(rig.dispatcher.InjectKeyDown(2, 0));
    std::vector<std::string> const routed = {"enter", "space", "escape"};
    EXPECT_EQ(rig.routed, routed);
    // "back" is handled while a light-dismiss popup is open.
    core::RefPtr<UIWidget> popup = core::MakeRef<UIWidget>(core::DefaultAllocator());
    rig.dispatcher.OpenPopup(*rig.root, *popup, PopupOptions());
    // The same Escape that was left over above is now consumed, because it closes the popup.
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(2, 0));
    EXPECT_EQ(rig.dispatcher.PopupCount(), 0u);
    // A modifier key alone reaches the router without its own bit.
    rig.routed.clear();
    // The press arrives with the Ctrl bit already set, but it is named "leftctrl", not
    // "ctrl-leftctrl".
    rig.dispatcher.InjectKeyDown(109, KeyModifier::Ctrl);
    EXPECT_EQ(rig.routed, std::vector<std::string>{"leftctrl"});
    // A node that stops the key keeps it from the router.
    rig.dispatcher.SetFocusNode(rig.field);
    // From here on the field stops what it receives, so the dispatcher reports the key as consumed
    // although the router never hears of it.
    rig.field->stopAll = true;
    rig.routed.clear();
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(17, KeyModifier::Ctrl));
    EXPECT_TRUE(rig.routed.empty());
}

TEST(KeyboardRouting, CapturingTheNextKeyForRebinding)
{
    struct Case
    {
        char const* name;
        // True is a press and false a release. A lone modifier is settled by its release, since at
        // the press it could still be the start of a chord such as ctrl-s.
        std::vector<std::pair<bool, Keystroke>> presses;
        // Plain Escape cancels unless this is set. Escape with Shift is an ordinary chord and is
        // captured either way.
        bool captureEscape;
        char const* captured;
        bool cancelled;
        // A captured press drops the text that follows it.
        bool swallows;
    };
    Case const cases[] = {
        {"a lone modifier", {{true, {109, KeyModifier::Ctrl, false}}, {false, {109, 0, false}}}, false, "leftctrl", false,
         false},
        {"ctrl then s", {{true, {109, KeyModifier::Ctrl, false}}, {true, {kKeyS, KeyModifier::Ctrl, false}}}, false,
         "ctrl-s", false, true},
        {"s alone", {{true, {kKeyS, 0, false}}}, false, "s", false, true},
        {"plain escape cancels", {{true, {2, 0, false}}}, false, "", true, false},
        {"shift-escape is captured", {{true, {2, KeyModifier::Shift, false}}}, false, "shift-escape", false, true},
        {"escape captured when asked", {{true, {2, 0, false}}}, true, "escape", false, true},
    };
    for (Case const& c : cases)
    {
        KeyRig rig;
        // The field has focus, so a key that slipped past the capture would show up in its log.
        rig.dispatcher.SetFocusNode(rig.field);
        std::string captured;
        int cancels = 0;
        rig.dispatcher.CaptureNextKey([&](Keystroke const& k) { captured = Text(KeystrokeName(k).View()); },
                                      [&] { ++cancels; }, c.captureEscape);
        // Presses and releases alike count as consumed while the capture runs, including the
        // Escape that cancels it.
        for (auto const& [down, k] : c.presses)
            EXPECT_TRUE(down ? rig.dispatcher.InjectKeyDown(k.key, k.modifiers)
                             : rig.dispatcher.InjectKeyUp(k.key, k.modifiers))
                << c.name;
        EXPECT_EQ(captured, c.captured) << c.name;
        EXPECT_EQ(cancels, c.cancelled ? 1 : 0) << c.name;
        // A capture takes one keystroke and is then over, whether it captured or cancelled.
        EXPECT_FALSE(rig.dispatcher.IsCapturingKey()) << c.name;
        // The text the platform sends after a captured press is dropped.
        rig.dispatcher.InjectText(u8"s");
        bool typed = false;
        for (std::string const& entry : rig.Take())
        {
            EXPECT_NE(entry, "keydown field") << c.name;
            typed = typed || entry == "textinput field";
        }
        // Text is dropped just after a captured press. The lone modifier is captured on release
        // and the plain Escape cancels, so in those two cases the text still reaches the field.
        EXPECT_EQ(typed, !c.swallows) << c.name;
    }
    // A new capture cancels the running one; a pad button is captured too.
    KeyRig rig;
    int cancels = 0;
    std::string captured;
    rig.dispatcher.CaptureNextKey([](Keystroke const&) {}, [&] { ++cancels; }, false);
    rig.dispatcher.CaptureNextKey([&](Keystroke const& k) { captured = Text(KeystrokeName(k).View()); }, {}, false);
    // The first capture is told that it was replaced, so whoever asked for it is not left waiting.
    EXPECT_EQ(cancels, 1);
    rig.dispatcher.InjectPadButton(PadButton::North);
    EXPECT_EQ(captured, "pad-north");
}

TEST(KeyboardRouting, ANodeCapturingAllKeysGetsTabUntilShiftF1)
{
    KeyRig rig;
    rig.dispatcher.SetFocusNode(rig.field);
    rig.field->SetCapturesAllKeys(true);
    bool released = false;
    // The log shows just the event's type, so the name has to be read by a listener.
    rig.field->AddEventListener(EventType::Named,
                                [&](Event const& event)
                                { released = Text(static_cast<NamedEvent const&>(event).m_name) == "keysreleased"; });
    rig.Take();
    // Key 4 is Tab. It goes to the field as a normal key press instead of moving focus.
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(4, 0));
    EXPECT_EQ(rig.FocusName(), "field");
    EXPECT_TRUE(rig.dispatcher.PadCaptured());
    rig.dispatcher.InjectPadButton(PadButton::South);
    // The pad button is ignored while the pad is captured: it does not even switch the input kind
    // to Pad.
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Keyboard);
    // Shift-F1 is the way out. It clears the flag on the node and sends it the named event, but no
    // key press, which is why the log below has a single "keydown".
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(52, KeyModifier::Shift));
    EXPECT_TRUE(released);
    EXPECT_FALSE(rig.field->GetCapturesAllKeys());
    // The Tab, then the named event.
    std::vector<std::string> const log = {"keydown field", "event44 field"};
    EXPECT_EQ(rig.Take(), log);
    // With the flag gone, the same Tab moves focus again.
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(4, 0));
    EXPECT_EQ(rig.FocusName(), "button");
}

TEST(KeyboardRouting, TabCapturesKeepPlainTabAndLetCtrlTabMoveFocus)
{
    struct Case
    {
        u32 modifiers;
        bool consumed;
        char const* focus;
    };
    Case const cases[] = {
        {0, true, "field"},
        {KeyModifier::Shift, true, "field"},
        {KeyModifier::Ctrl, true, "button"},
        {KeyModifier::Ctrl | KeyModifier::Shift, true, "button"},
    };
    for (Case const& c : cases)
    {
        KeyRig rig;
        rig.field->SetTabCaptures(true);
        rig.dispatcher.SetFocusNode(rig.field);
        EXPECT_EQ(rig.dispatcher.InjectKeyDown(4, c.modifiers), c.consumed) << c.modifiers;
        EXPECT_EQ(rig.FocusName(), c.focus) << c.modifiers;
    }
}

TEST(KeyboardRouting, AltActivatesOnlyAVisibleEnabledMnemonic)
{
    struct Case
    {
        char const* name;
        bool enabled;
        bool visible;
        bool consumed;
    };
    Case const cases[] = {{"shown", true, true, true}, {"disabled", false, true, false}, {"hidden", true, false, false}};
    for (Case const& c : cases)
    {
        KeyRig rig;
        // Starts from pointer input, so the keyboard cue checked below has to come from the Alt
        // press.
        rig.dispatcher.SetInputKind(InputKind::Pointer);
        rig.button->SetEnabled(c.enabled);
        rig.button->SetVisible(c.visible);
        EXPECT_EQ(rig.dispatcher.InjectKeyDown(kKeyF, KeyModifier::Alt), c.consumed) << c.name;
        EXPECT_EQ(rig.button->activations, c.consumed ? 1 : 0) << c.name;
        // No focus was set beforehand: a mnemonic works without it and moves focus to its node,
        // while a refused one leaves focus alone.
        EXPECT_EQ(rig.FocusName(), c.consumed ? "button" : "none") << c.name;
        if (c.consumed)
        {
            EXPECT_TRUE(rig.dispatcher.IsKeyboardCueShown()) << c.name;
        }
    }
    EXPECT_EQ(EventDispatcher::MnemonicOfKey(KeyCode(16)), U'a');
    EXPECT_EQ(EventDispatcher::MnemonicOfKey(KeyCode(41)), U'z');
    EXPECT_EQ(EventDispatcher::MnemonicOfKey(KeyCode(42)), U'0');
    // Key 52, the one used with Shift above to release the keys, has no mnemonic, which is
    // reported as 0.
    EXPECT_EQ(EventDispatcher::MnemonicOfKey(KeyCode(52)), 0u);

    KeyRig rig;
    EXPECT_FALSE(rig.dispatcher.AreMnemonicsShown());
    // The hints last as long as Alt is held; the release comes with no modifier bits and takes
    // them away.
    rig.dispatcher.InjectKeyDown(111, KeyModifier::Alt);
    EXPECT_TRUE(rig.dispatcher.AreMnemonicsShown());
    rig.dispatcher.InjectKeyUp(111, 0);
    EXPECT_FALSE(rig.dispatcher.AreMnemonicsShown());
}

TEST(KeyboardRouting, PadButtonsActAsEscapeAndActivation)
{
    KeyRig rig;
    rig.RecordRouter(false);
    rig.dispatcher.InjectPadButton(PadButton::East);
    // The router hears East twice: first under its own name, so it can be bound, and then as
    // Escape because nobody consumed it.
    std::vector<std::string> const routed = {"pad-east", "escape"};
    EXPECT_EQ(rig.routed, routed);
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Pad);
    rig.dispatcher.SetFocusNode(rig.button);
    rig.Take();
    rig.dispatcher.InjectPadButton(PadButton::South);
    EXPECT_EQ(rig.button->activations, 1);
    // South activates the focused node directly. No key press is made up for it, so the log stays
    // empty.
    EXPECT_TRUE(rig.Take().empty());
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(5, 0));
    EXPECT_EQ(rig.button->activations, 2);
}

TEST(KeyboardRouting, KeysSteerDrags)
{
    // A keyboard drag drops with Enter; Escape cancels one.
    for (u32 key : {1u, 2u})
    {
        KeyRig rig;
        // The payload type set here has to match the field's drop types, or the field would not
        // take the drop.
        rig.button->SetDragSource([](DragRequest& request) {
            request.payload.type = core::String(u8"item");
            return true;
        });
        rig.field->SetDropTypes(core::String(u8"item"));
        bool cancelled = false;
        Node* target = nullptr;
        rig.button->SetOnDragEnd([&](DragResult const& result) {
            cancelled = result.cancelled;
            target = result.target;
        });
        rig.dispatcher.SetFocusNode(rig.button);
        // Picks up from the focused button. Moving focus to the field afterwards chooses the drop
        // target, as moving the mouse would.
        ASSERT_TRUE(rig.dispatcher.PickDrag());
        rig.dispatcher.SetFocusNode(rig.field);
        EXPECT_TRUE(rig.dispatcher.InjectKeyDown(key, 0));
        EXPECT_FALSE(rig.dispatcher.IsDragging());
        EXPECT_EQ(cancelled, key == 2u) << key;
        // A drop names the field as target; a cancelled drag reports no target.
        EXPECT_EQ(target, key == 1u ? rig.field : nullptr) << key;
    }
    // During a pointer drag keys reach no node; a modifier change re-queries.
    KeyRig rig;
    rig.button->SetDragSource([](DragRequest& request) {
        request.payload.type = core::String(u8"item");
        return true;
    });
    rig.field->SetDropTypes(core::String(u8"item"));
    rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    // The press was on the button; this move of 50 units starts the drag and already puts it over
    // the field.
    rig.dispatcher.InjectMouseMove({60, 10}, 0);
    ASSERT_TRUE(rig.dispatcher.IsDragging());
    EXPECT_EQ(rig.dispatcher.GetDropEffect(), DropEffect::Move);
    rig.Take();
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(109, KeyModifier::Ctrl));
    // The mouse has not moved, so the effect must be worked out again from the modifier alone:
    // Move becomes Copy with Ctrl and falls back on its release.
    EXPECT_EQ(rig.dispatcher.GetDropEffect(), DropEffect::Copy);
    EXPECT_TRUE(rig.dispatcher.InjectKeyUp(109, 0));
    EXPECT_EQ(rig.dispatcher.GetDropEffect(), DropEffect::Move);
    for (std::string const& entry : rig.Take())
        EXPECT_EQ(entry.rfind("key", 0), std::string::npos) << entry;
    // Escape cancels a pointer drag as well, and is consumed by doing so.
    EXPECT_TRUE(rig.dispatcher.InjectKeyDown(2, 0));
    EXPECT_FALSE(rig.dispatcher.IsDragging());
}

// Answers the text input questions with fixed values. Area and caret are in the node's own
// coordinates, so the test can see what the dispatcher converts.
class TextAreaNode : public RecordingNode
{
public:
    using RecordingNode::RecordingNode;
    bool WantsTextInput() const override { return true; }
    bool IsTextInputSecret() const override { return true; }
    bool GetTextInputArea(Rect& area, f32& caret) const override
    {
        area = Rect(2, 4, 30, 10);
        caret = 12;
        return true;
    }
    core::StringView GetTooltipText() const override { return u8"tip"; }
};

TEST(KeyboardRouting, TheTextInputAreaIsInWorldSpaceAndAKeyPressHidesTheTooltip)
{
    KeyRig rig;
    auto& area = rig.Place(*rig.root, core::MakeRef<TextAreaNode>(core::DefaultAllocator(), "area", rig.log), 100, 50,
                           40, 20, true);
    rig.dispatcher.HitTest({0, 0});
    rig.dispatcher.SetFocusNode(&area);
    EXPECT_TRUE(rig.dispatcher.WantsTextInput());
    EXPECT_TRUE(rig.dispatcher.IsTextInputSecret());
    Rect placed;
    float caret = 0.0f;
    ASSERT_TRUE(rig.dispatcher.GetTextInputArea(placed, caret));
    // The node sits at (100, 50), so its local (2, 4) becomes (102, 54); the size is unchanged.
    EXPECT_FLOAT_EQ(placed.x, 102.0f);
    EXPECT_FLOAT_EQ(placed.y, 54.0f);
    EXPECT_FLOAT_EQ(placed.width, 30.0f);
    // The caret comes back relative to the area's left edge: 12 - 2 = 10.
    EXPECT_FLOAT_EQ(caret, 10.0f);

    // A shown tooltip closes on a key press and stays away while hovering on.
    rig.dispatcher.InjectMouseMove({110, 60}, 0);
    // Hovering for 0.6 is long enough for the tooltip to show.
    rig.dispatcher.Tick(0.6f);
    ASSERT_NE(rig.dispatcher.GetShownTooltip(), nullptr);
    rig.dispatcher.InjectKeyDown(kKeyS, 0);
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr);
    // More time over the same spot does not bring it back, though the wait is longer than the one
    // that first showed it.
    rig.dispatcher.Tick(1.0f);
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr);
}

TEST(KeyboardRouting, TextAndCompositionsGoToTheKeyTarget)
{
    KeyRig rig;
    // Both listeners write here, and the "composing" prefix tells which event came last.
    std::string text;
    rig.field->AddEventListener(EventType::TextInput, [&](Event const& event)
                                { text = Text(static_cast<TextInputEvent const&>(event).m_text); });
    rig.field->AddEventListener(EventType::Composition, [&](Event const& event)
                                { text = "composing " + Text(static_cast<CompositionEvent const&>(event).m_text); });
    rig.dispatcher.SetFocusNode(rig.field);
    rig.dispatcher.InjectText(u8"hé");
    EXPECT_EQ(text, "hé");
    rig.dispatcher.InjectComposition(u8"ka", 2);
    EXPECT_EQ(text, "composing ka");
    // The field does not ask for text input and has no area to report, yet it got both events:
    // delivery follows focus, not this answer.
    EXPECT_FALSE(rig.dispatcher.WantsTextInput());
    Rect area;
    float caret = 0.0f;
    EXPECT_FALSE(rig.dispatcher.GetTextInputArea(area, caret));
}

} // namespace
} // namespace foundation::gui::testing
