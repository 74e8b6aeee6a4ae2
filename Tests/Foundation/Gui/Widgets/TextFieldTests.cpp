// The text edits: the text flow and its events, masking and compositions,
// the caret and its blinking, mouse selection, the context menu, and the
// one-line and multi-line layouts and scrolling.
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Windows/Menu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// A clipboard held in memory, so the tests can fill and read it through text without touching the
// system's own.
struct TextFieldClipboard : IClipboard
{
    bool HasText() const override { return !text.IsEmpty(); }
    core::String GetText() const override { return text; }
    void SetText(core::StringView t) override { text = core::String(t); }
    core::String text;
};

// An atlas that has every glyph but the ones listed.
class TextFieldAtlas final : public fonts::IFontAtlas
{
public:
    // missing is the one code point without a glyph. A value that is no code point, such as -5,
    // gives an atlas that lacks nothing.
    explicit TextFieldAtlas(int missing) : m_missing(missing) {}
    core::u32 Width() const override { return 1; }
    core::u32 Height() const override { return 1; }
    core::Span<core::u8 const> PixelData() const override { return {}; }
    // Glyph numbers are the code points themselves, with -1 for a missing one. The lookups for
    // regions and quads fail, as the tests ask just whether a glyph exists.
    int GlyphFor(int codepoint) const override { return codepoint == m_missing ? -1 : codepoint; }
    bool TryGetRegion(int, fonts::AtlasRegion&) const override { return false; }
    bool GetGlyphQuad(int, float&, float, fonts::GlyphQuad&) const override { return false; }
    bool GetGlyphQuadAt(int, float, float, fonts::GlyphQuad&) const override { return false; }
    bool Contains(int glyph) const override { return glyph > 0; }
    core::Float2 WhitePixelUV() const override { return core::Float2(0.0f, 0.0f); }

private:
    int m_missing;
};

// A scene with a clipboard and a field or area at (0, 0) in the block face
// (10 px a code point, 16 px lines); events are logged by name.
template <typename T>
struct TextEditRig
{
    // Members are created in the order written, so the context exists before the root that takes
    // it.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    TextFieldClipboard clipboard;
    BlockFace face;
    core::RefPtr<T> edit = core::MakeRef<T>(core::DefaultAllocator());
    std::vector<std::string> log;

    // The default of 100 by 20 px shows ten cells on one line. Arrange places the edit directly,
    // so no layout pass can change its size.
    explicit TextEditRig(f32 width = 100.0f, f32 height = 20.0f)
    {
        root->SetViewportSize({400.0f, 300.0f});
        // The dispatcher gets a plain pointer to a member of this rig; the destructor takes it
        // back.
        root->GetEventDispatcher()->SetClipboard(&clipboard);
        root->AddChild(edit.Get());
        edit->SetFont(&face.cached);
        edit->Arrange(Rect(0.0f, 0.0f, width, height));
        // type is captured by value because the loop variable is gone by the time an event
        // arrives.
        for (EventType type : {EventType::Input, EventType::Change, EventType::Submit})
            edit->AddEventListener(type, [this, type](Event const&) { log.push_back(DispatcherName(type)); });
    }
    // The clipboard is declared after the root and so is destroyed before it. Clearing the pointer
    // first keeps the dispatcher from holding a dead one.
    ~TextEditRig() { root->GetEventDispatcher()->SetClipboard(nullptr); }

    // Anything other than Input and Change reads as submit, which is right for the three types the
    // constructor listens to.
    static std::string DispatcherName(EventType type)
    {
        return type == EventType::Input ? "input" : type == EventType::Change ? "change" : "submit";
    }
    // Sends the whole text as one event straight to the edit, so it works without the focus.
    void Type(char const* text)
    {
        TextInputEvent event(edit.Get(), View(text));
        edit->OnTextInput(event);
    }
    void Focus() { edit->RequestFocus(); }
    void Blur() { root->GetEventDispatcher()->SetFocusNode(nullptr); }
    // Presses at y 10, inside the single line. The event is returned so the caller can see whether
    // the edit stopped it; the drag stays open until a release is sent.
    MouseEvent Press(f32 x, i32 clicks, u32 modifiers = 0, MouseButton button = MouseButton::Left)
    {
        MouseEvent event(EventType::MouseDown, edit.Get(), core::Float2(x, 10.0f), button, modifiers);
        event.m_clickCount = clicks;
        edit->OnMouseDown(event);
        return event;
    }
};

TEST(TextEditFlow, ProgramSetsAreSilentAndCommitsReportRealChanges)
{
    TextEditRig<TextField> rig;
    int observed = 0;
    std::vector<std::string> calls;
    // The callbacks and the listeners write to one list, which lets the test check the order
    // between the two kinds.
    rig.edit->SetOnTextChanging([&](core::StringView) { calls.push_back("changing"); });
    rig.edit->SetOnTextChanged([&](core::StringView) { calls.push_back("changed"); });
    rig.edit->SetOnSubmit([&](core::StringView t) { calls.push_back("submit " + Text(t)); });
    rig.edit->AddEventListener(EventType::Change, [&](Event const&) { calls.push_back("change event"); });
    rig.edit->AddEventListener(EventType::Submit, [&](Event const&) { calls.push_back("submit event"); });

    // Setting equal text returns early: going through a full replacement could move the caret away
    // from 2.
    rig.edit->SetText(u8"hello");
    rig.edit->SetCaret(2);
    rig.edit->SetText(u8"hello");
    EXPECT_EQ(rig.edit->GetCaret(), 2u) << "the same text changes nothing";
    (void)observed;
    rig.Focus();
    rig.Blur();
    EXPECT_TRUE(rig.log.empty()) << "a set text is the committed text";

    // Two characters typed and two deleted make four inputs; the third delete finds an empty
    // field. The text is back to the empty one committed by SetText, so losing the focus reports
    // nothing.
    rig.edit->SetText(u8"");
    rig.Focus();
    rig.Type("a");
    rig.Type("b");
    rig.edit->RunEdit(TextEditCommand::DeleteBackward);
    rig.edit->RunEdit(TextEditCommand::DeleteBackward);
    rig.edit->RunEdit(TextEditCommand::DeleteBackward);
    rig.Blur();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"input", "input", "input", "input"}))
        << "a delete that changes nothing sends nothing; back to the committed text: no change";
    // Four calls of the changing callback, one for each edit, and none of the others.
    EXPECT_EQ(calls.size(), 4u);

    rig.log.clear();
    calls.clear();
    // Nothing has changed since the last commit, so Submit skips the change and sends its own
    // event alone.
    rig.edit->Submit();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"submit"}));
    rig.Type("x");
    // Drops the changing call from the typed character. Submit then commits first and submits
    // second, and in each half the callback runs before the event.
    calls.clear();
    rig.edit->Submit();
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "change event", "submit x", "submit event"}));

    // Commands reach the focused field through the root, "text.submit" included.
    rig.log.clear();
    rig.Focus();
    // The commands act on the focused node, hence the Focus call before them. The cut and the two
    // pastes give three inputs, and "xx" differs from the committed "x", so the submit brings a
    // change first.
    EXPECT_TRUE(rig.root->RunCommand(u8"text.select-all"));
    EXPECT_TRUE(rig.root->RunCommand(u8"text.cut"));
    EXPECT_EQ(Text(rig.clipboard.text.View()), "x");
    EXPECT_TRUE(rig.root->RunCommand(u8"text.paste"));
    EXPECT_TRUE(rig.root->RunCommand(u8"text.paste"));
    EXPECT_TRUE(rig.root->RunCommand(u8"text.submit"));
    EXPECT_EQ(Text(rig.edit->GetText()), "xx");
    EXPECT_EQ(rig.log, (std::vector<std::string>{"input", "input", "input", "change", "submit"}));

    // The direct calls below bypass the dispatcher, so the edit itself has to refuse them.
    rig.edit->SetEnabled(false);
    rig.log.clear();
    rig.Type("z");
    rig.edit->RunEdit(TextEditCommand::DeleteBackward);
    rig.edit->Submit();
    EXPECT_TRUE(rig.log.empty()) << "a disabled field ignores edits and submit";
    EXPECT_EQ(Text(rig.edit->GetText()), "xx");
}

TEST(TextEditFlow, ReactiveReadsFollowTheText)
{
    TextEditRig<TextField> rig;
    struct Counting : Observer
    {
        // Counts notifications and does not read the text again.
        void Invalidate() override { ++count; }
        int count = 0;
    } observer;
    {
        // Reads made while the scope is open are tied to the observer. The inner block closes it,
        // so later reads in this test are not tracked.
        Observer::Scope scope(&observer);
        (void)rig.edit->GetText();
    }
    rig.edit->SetText(u8"one");
    EXPECT_EQ(observer.count, 1);
    rig.Type("!");
    // The observer has not read again since the first notice, so a second one is allowed but not
    // required.
    EXPECT_GE(observer.count, 1);
}

TEST(TextEditMask, MasksPerClusterAndMapsOffsets)
{
    TextEditRig<TextField> rig;
    // Five bytes in three clusters: a is 1 byte, n with its combining tilde 3, b 1. The boundaries
    // are 0, 1, 4 and 5. Each bullet takes 3 bytes, so the shown ones are 0, 3, 6 and 9.
    rig.edit->SetText(u8"an\u0303b");
    rig.edit->SetPassword(true);
    // Turning the mask on twice must not mask the bullets again.
    rig.edit->SetPassword(true);
    EXPECT_EQ(Text(rig.edit->ShownText().GetString()), "\u2022\u2022\u2022");
    EXPECT_TRUE(rig.edit->IsTextInputSecret());
    struct Case
    {
        u64 model;
        u64 display;
    };
    // An offset inside a cluster goes to the cluster's end: byte 3 lies within n and its tilde, so
    // it maps to 6.
    for (Case c : {Case{0, 0}, Case{1, 3}, Case{3, 6}, Case{5, 9}})
        EXPECT_EQ(rig.edit->DisplayOffset(c.model), c.display) << c.model;
    // The way back rounds down to the start of the bullet, so 4 and 5 both give 1, and an offset
    // past the end gives the text's length, 5.
    for (Case c : {Case{0, 2}, Case{1, 4}, Case{1, 5}, Case{4, 6}, Case{5, 100}})
        EXPECT_EQ(rig.edit->ModelOffset(c.display), c.model) << c.display;

    // A composition is ignored in a masked field.
    CompositionEvent composition(rig.edit.Get(), u8"xy", 1);
    // The event is left unstopped and no composition starts, so the shown text stays three
    // bullets.
    rig.edit->OnComposition(composition);
    EXPECT_FALSE(composition.m_stopped);
    EXPECT_FALSE(rig.edit->Composing());

    // A double click selects everything, not a word.
    rig.edit->SetText(u8"ab cd");
    rig.Focus();
    // Stopping at the word would show where the space is. The same press at 5 px selects just "ab"
    // once the mask is off.
    rig.Press(5.0f, 2);
    EXPECT_EQ(rig.edit->SelectionStart(), 0u);
    EXPECT_EQ(rig.edit->SelectionEnd(), 5u);

    rig.edit->SetPassword(false);
    EXPECT_EQ(Text(rig.edit->ShownText().GetString()), "ab cd");
    rig.Press(5.0f, 2);
    EXPECT_EQ(rig.edit->SelectionEnd() - rig.edit->SelectionStart(), 2u) << "a plain field selects the word";
    rig.Press(5.0f, 3);
    EXPECT_EQ(rig.edit->SelectionEnd() - rig.edit->SelectionStart(), 5u) << "a triple click selects all";
}

TEST(TextEditMask, TheMaskFollowsTheFontsGlyphs)
{
    TextEditRig<TextField> rig;
    rig.edit->SetText(u8"ab");
    rig.edit->SetPassword(true);
    // With no atlas to ask, the bullet is assumed to be there.
    EXPECT_EQ(Text(rig.edit->GetMask()), "\u2022") << "a face without an atlas";
    TextFieldAtlas lacking(0x2022);
    BlockFace other;
    // The atlas lacks the bullet, so the mask falls back to the middle dot. ShownText is read
    // without any edit in between: changing the font must rebuild the masked text.
    other.cached.atlas = &lacking;
    rig.edit->SetFont(&other.cached);
    EXPECT_EQ(Text(rig.edit->ShownText().GetString()), "\u00B7\u00B7") << "re-masked at once";
    TextFieldAtlas full(-5);
    BlockFace third;
    third.cached.atlas = &full;
    rig.edit->SetFont(&third.cached);
    EXPECT_EQ(Text(rig.edit->GetMask()), "\u2022");
    // Also leaves the edit without a pointer to the two local faces, which are destroyed before
    // the rig.
    rig.edit->SetFont(nullptr);
    EXPECT_EQ(Text(rig.edit->GetMask()), "\u00B7") << "no font";
    // Takes the stack atlases out of the faces before either goes out of scope.
    other.cached.atlas = nullptr;
    third.cached.atlas = nullptr;
}

TEST(TextEditComposition, ShowsInPlaceOfTheSelection)
{
    TextEditRig<TextField> rig;
    rig.edit->SetText(u8"abcdef");
    // The composition stands at bytes 2 to 4 of the shown text in place of "cd". Text after it is
    // shifted by the composition's length less the selection's, here 2 - 2 = 0.
    rig.edit->GetModel().Select(TextRange{2, 4});
    CompositionEvent composition(rig.edit.Get(), u8"xy", 1);
    rig.edit->OnComposition(composition);
    EXPECT_TRUE(composition.m_stopped);
    EXPECT_EQ(Text(rig.edit->ShownText().GetString()), "abxyef");
    EXPECT_EQ(Text(rig.edit->GetText()), "abcdef") << "the model is untouched";
    // 5 - 2 + 2 = 5 for an offset after the selection, while 3 lies inside the hidden part and
    // falls to where the composition begins.
    EXPECT_EQ(rig.edit->DisplayOffset(5), 5u);
    EXPECT_EQ(rig.edit->DisplayOffset(3), 2u);
    // Offsets within the composition have no place in the model yet, so they all map to its start.
    for (u64 y : {3u, 4u})
        EXPECT_EQ(rig.edit->ModelOffset(y), 2u) << y;
    EXPECT_EQ(rig.edit->ModelOffset(6), 6u);
    // The caret is the composition's start plus its own cursor: 2 + 1.
    EXPECT_EQ(rig.edit->DisplayCaret(), 3u);
    // The new text has 3 bytes, since the accented letter takes two. Its cursor of 9 is held to 3,
    // which puts the caret at 2 + 3 = 5.
    CompositionEvent beyond(rig.edit.Get(), u8"x\u00E9", 9);
    rig.edit->OnComposition(beyond);
    EXPECT_EQ(rig.edit->DisplayCaret(), 5u) << "a cursor past the end: the composition's end";
    Rect area;
    f32 caretX = 0.0f;
    ASSERT_TRUE(rig.edit->GetTextInputArea(area, caretX));
    EXPECT_FLOAT_EQ(area.width, 20.0f) << "two code points of 10 px";
    // Setting the caret drops the selection. Nothing is hidden any more, and the composition moves
    // to offset 0.
    rig.edit->SetCaret(0);
    EXPECT_EQ(Text(rig.edit->ShownText().GetString()), "x\u00E9abcdef") << "the composition follows the caret";
    rig.edit->GetModel().Select(TextRange{2, 4});
    // The selection was changed on the model directly, so the edit has to be told before it
    // rebuilds the shown text.
    rig.edit->CaretMoved();
    EXPECT_EQ(Text(rig.edit->ShownText().GetString()), "abx\u00E9ef");

    // Committed text arrives as plain text input, which ends the composition and replaces the
    // range it covered.
    rig.Type("Z");
    EXPECT_EQ(Text(rig.edit->GetText()), "abZef") << "the commit replaces the selection";
    EXPECT_FALSE(rig.edit->Composing());

    rig.edit->SetReadOnly(true);
    CompositionEvent refused(rig.edit.Get(), u8"q", 0);
    rig.edit->OnComposition(refused);
    EXPECT_FALSE(refused.m_stopped) << "read only";
}

TEST(TextEditCaret, GeometryAndBlinking)
{
    TextEditRig<TextField> rig(200.0f, 20.0f);
    rig.edit->SetText(u8"abc");
    rig.Focus();
    Rect caret;
    // Three cells of 10 px put the caret at 30, and (20 - 16) / 2 = 2 px lie above the line.
    ASSERT_TRUE(rig.edit->GetFocusArea(caret));
    EXPECT_FLOAT_EQ(caret.width, 1.5f);
    EXPECT_FLOAT_EQ(caret.height, 16.0f);
    EXPECT_FLOAT_EQ(caret.x, 30.0f) << "the caret at the end of three cells";
    EXPECT_FLOAT_EQ(caret.y, 2.0f) << "the line sits in the middle of 20 px";

    EXPECT_TRUE(rig.edit->IsCaretShown());
    // 0.5 s on, 0.5 s off, in steps of the blink action.
    struct Step
    {
        core::Duration elapsed;
        bool shown;
    };
    // Durations are in nanoseconds and add up to 0.3, 0.55, 0.95 and 1.05 s. The caret shows while
    // the time within the current second is below 0.5, so the last step shows it again.
    for (Step step : {Step{300'000'000, true}, Step{250'000'000, false}, Step{400'000'000, false},
                      Step{100'000'000, true}})
    {
        EXPECT_TRUE(rig.edit->BlinkStep(step.elapsed));
        EXPECT_EQ(rig.edit->IsCaretShown(), step.shown) << step.elapsed;
    }
    EXPECT_NEAR(rig.edit->GetModel().GetTime(), 1.05, 1e-6) << "the model's clock runs along";
    // 1.05 + 0.5 = 1.55 s falls in the hidden half, which makes the restart by typing visible.
    rig.edit->BlinkStep(500'000'000);
    EXPECT_FALSE(rig.edit->IsCaretShown());
    rig.Type("d");
    EXPECT_TRUE(rig.edit->IsCaretShown()) << "an edit restarts the visible half";
    rig.Blur();
    // Even the smallest step returns false once the focus is gone, which is how the repeating
    // action learns to stop.
    EXPECT_FALSE(rig.edit->BlinkStep(1)) << "the action ends without focus";

    // Empty with no lines: caret x 0 at the origin, the face's line height.
    rig.edit->SetText(u8"");
    ASSERT_TRUE(rig.edit->GetFocusArea(caret));
    EXPECT_FLOAT_EQ(caret.x, 0.0f);
    EXPECT_FLOAT_EQ(caret.height, 16.0f);
}

TEST(TextEditMouse, ClicksDragsAndShiftClicks)
{
    TextEditRig<TextField> rig(200.0f, 20.0f);
    rig.edit->SetText(u8"abcdef");
    // A press picks the nearest boundary between cells: 21 is closest to 20, so the caret is 2.
    // The drag to 49 is closest to 50 and gives 5.
    MouseEvent press = rig.Press(21.0f, 1);
    EXPECT_TRUE(press.m_stopped);
    EXPECT_TRUE(rig.edit->IsFocused()) << "a press takes the focus";
    EXPECT_EQ(rig.edit->GetCaret(), 2u);
    MouseEvent move(EventType::MouseMove, rig.edit.Get(), core::Float2(49.0f, 10.0f), MouseButton::Left, 0);
    rig.edit->OnMouseMove(move);
    EXPECT_EQ(rig.edit->SelectionStart(), 2u);
    EXPECT_EQ(rig.edit->SelectionEnd(), 5u);
    MouseEvent up(EventType::MouseUp, rig.edit.Get(), core::Float2(49.0f, 10.0f), MouseButton::Left, 0);
    rig.edit->OnMouseUp(up);
    // Would select from 2 back towards the start if the drag were still open.
    MouseEvent later(EventType::MouseMove, rig.edit.Get(), core::Float2(5.0f, 10.0f), MouseButton::Left, 0);
    rig.edit->OnMouseMove(later);
    EXPECT_EQ(rig.edit->SelectionEnd(), 5u) << "moves after the release select nothing";

    // Modifier 1 is Shift. The anchor from the first press is still 2, and 61 is past the text's
    // end at 60, so the selection becomes 2 to 6.
    rig.Press(61.0f, 2, 1);
    EXPECT_EQ(rig.edit->SelectionStart(), 2u) << "a shift-click extends from the anchor, even a double one";
    EXPECT_EQ(rig.edit->SelectionEnd(), 6u);

    // A right click focuses but keeps the selection.
    rig.Press(5.0f, 1, 0, MouseButton::Right);
    EXPECT_EQ(rig.edit->SelectionEnd(), 6u);
}

TEST(TextEditKeys, TabAndFilters)
{
    TextEditRig<TextField> rig;
    rig.Focus();
    // Without capture the key is left unstopped and can move the focus on.
    KeyEvent tab(EventType::KeyDown, rig.edit.Get(), static_cast<u32>(KeyCode::Tab), 0);
    rig.edit->OnKeyDown(tab);
    EXPECT_FALSE(tab.m_stopped) << "Tab moves the focus unless the node captures it";
    rig.edit->SetTabCaptures(true);
    // Shift+Tab is passed on even with capture, so the keyboard still has a way out of the field.
    KeyEvent shiftTab(EventType::KeyDown, rig.edit.Get(), static_cast<u32>(KeyCode::Tab), 1);
    rig.edit->OnKeyDown(shiftTab);
    EXPECT_FALSE(shiftTab.m_stopped);
    KeyEvent captured(EventType::KeyDown, rig.edit.Get(), static_cast<u32>(KeyCode::Tab), 0);
    rig.edit->OnKeyDown(captured);
    EXPECT_TRUE(captured.m_stopped);
    EXPECT_EQ(Text(rig.edit->GetText()), "\t");
    // The key is stopped so no one else acts on it, but inserts nothing; otherwise a letter would
    // come twice, by key and by text input.
    KeyEvent letter(EventType::KeyDown, rig.edit.Get(), static_cast<u32>(KeyCode::A), 0);
    rig.edit->OnKeyDown(letter);
    EXPECT_TRUE(letter.m_stopped) << "letters come as text input";
    // Modifier 2 is Ctrl. The edit leaves the key alone so that it can reach the command bound to
    // it.
    KeyEvent ctrlA(EventType::KeyDown, rig.edit.Get(), static_cast<u32>(KeyCode::A), 2);
    rig.edit->OnKeyDown(ctrlA);
    EXPECT_FALSE(ctrlA.m_stopped) << "shortcuts are the keymap's";

    struct Case
    {
        char const* name;
        char const* reads;
    };
    // Names are trimmed and case-sensitive. One that is not recognised reads back as none, and so
    // does custom, which has no name to set it by.
    for (Case c : {Case{"  digits ", "digits"}, Case{"hex-digits", "hex-digits"}, Case{"custom", "none"},
                   Case{"", "none"}, Case{"Digits", "none"}})
    {
        rig.edit->SetInputFilterName(core::String(View(c.name)));
        EXPECT_EQ(Text(rig.edit->GetInputFilterName().View()), c.reads) << c.name;
    }
    rig.edit->SetInputFilterName(core::String(u8"digits"));
    rig.edit->SetText(u8"");
    // The filter drops single characters and keeps the rest: the input is not refused as a whole.
    rig.Type("a1b2");
    EXPECT_EQ(Text(rig.edit->GetText()), "12");
}

TEST(TextEditMenu, ClipboardItemsFollowTheField)
{
    TextEditRig<TextField> rig;
    rig.edit->SetText(u8"secret");
    rig.Focus();
    // Cut and Copy need a selection to be enabled, so everything is selected first.
    rig.edit->SelectAll();
    MouseEvent right(EventType::ContextMenu, rig.edit.Get(), core::Float2(5.0f, 5.0f), MouseButton::Right, 0);
    rig.edit->OnContextMenu(right);
    EXPECT_TRUE(right.m_stopped);
    Menu* const menu = rig.edit->GetContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsOpen());
    std::vector<MenuItem*> items;
    // Rows of another kind are skipped, so the indexes below count items, not rows.
    for (usize i = 0; i < menu->RowCount(); ++i)
        if (auto* item = dynamic_cast<MenuItem*>(menu->RowAt(i)))
            items.push_back(item);
    ASSERT_EQ(items.size(), 4u);
    struct Case
    {
        char const* text;
        char const* shortcut;
        bool enabled;
    };
    // The clipboard is empty: nothing to paste.
    Case const plain[] = {{"Cut", "Ctrl+X", true}, {"Copy", "Ctrl+C", true}, {"Paste", "Ctrl+V", false},
                          {"Select all", "Ctrl+A", true}};
    for (usize i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Text(items[i]->GetText()), plain[i].text);
        EXPECT_EQ(Text(items[i]->GetShortcut()), plain[i].shortcut) << plain[i].text;
        EXPECT_EQ(items[i]->IsEnabled(), plain[i].enabled) << plain[i].text;
    }
    // The labels are tied to translation keys and not fixed text, so they can follow the language.
    ASSERT_FALSE(items[0]->TranslatedProperties().IsEmpty());
    EXPECT_EQ(Text(items[0]->TranslatedProperties()[0].key.View()), "gui.cut");
    EXPECT_EQ(Text(items[3]->TranslatedProperties()[0].key.View()), "gui.select-all");
    menu->Close();

    rig.edit->SetPassword(true);
    rig.clipboard.text = core::String(u8"pasted");
    // The items collected above are used again: reopening updates the same items, so their enabled
    // state has to be worked out on each opening.
    rig.edit->OnContextMenu(right);
    bool const masked[] = {false, false, true, true};
    for (usize i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->IsEnabled(), masked[i]) << "password: no cut or copy; " << plain[i].text;
    // Activates the disabled Copy directly, as a menu would not. The clipboard still holds
    // "pasted", so the refusal does not depend on the menu alone.
    items[1]->Activate();
    EXPECT_EQ(Text(rig.clipboard.text.View()), "pasted") << "nothing is copied out of a password field";
    menu->Close();

    // With the mask off Copy works again. Paste stays disabled although the clipboard has text,
    // because read only rules out changes.
    rig.edit->SetReadOnly(true);
    rig.edit->SetPassword(false);
    rig.edit->OnContextMenu(right);
    bool const readOnly[] = {false, true, false, true};
    for (usize i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->IsEnabled(), readOnly[i]) << "read only; " << plain[i].text;
    menu->Close();
}

TEST(TextFieldLayout, ScrollsToTheCaretAndPlacesNarrowTexts)
{
    TextEditRig<TextField> rig(50.0f, 20.0f);
    // The empty field asks for 160 px and one 16 px line, whatever width it was arranged at.
    EXPECT_EQ(rig.edit->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(160.0f, 16.0f));
    rig.edit->SetText(u8"abcdefgh");
    rig.Focus();
    // The caret's 1.5 px are kept free of the 50, which leaves a view of 48.5. Showing the end of
    // 80 px takes a scroll of 80 - 48.5 = 31.5.
    rig.edit->SetCaret(8);
    EXPECT_FLOAT_EQ(rig.edit->GetScrollX(), 31.5f) << "80 px of text in a 48.5 px view";
    // The caret's x of 40 lies within the view from 31.5 to 80.
    rig.edit->SetCaret(4);
    EXPECT_FLOAT_EQ(rig.edit->GetScrollX(), 31.5f) << "still in view: no scroll";
    // x 10 is left of the view, so it scrolls back just far enough to put the caret at the left
    // edge. The text's origin is the negative scroll.
    rig.edit->SetCaret(1);
    EXPECT_FLOAT_EQ(rig.edit->GetScrollX(), 10.0f);
    EXPECT_FLOAT_EQ(rig.edit->TextOrigin(rig.edit->EditBounds()).x, -10.0f);
    rig.Blur();
    EXPECT_FLOAT_EQ(rig.edit->GetScrollX(), 0.0f) << "an unfocused field shows its start";

    rig.edit->SetText(u8"ab");
    rig.edit->SetTextAlignment(TextHAlign::Center, TextVAlign::Middle);
    // (48.5 - 20) / 2 = 14.25; the room kept for the caret counts here too.
    EXPECT_FLOAT_EQ(rig.edit->TextOrigin(rig.edit->EditBounds()).x, 14.25f) << "half of 28.5 px free";
    rig.Focus();
    rig.edit->SetCaret(2);
    Rect caret;
    rig.edit->GetFocusArea(caret);
    EXPECT_LE(caret.x + caret.width, 50.0f);

    // Right to left: the start (the right end) in view, scroll 0.
    TextEditRig<TextField> rtl(50.0f, 20.0f);
    rtl.edit->SetDirectionName(u8"rtl");
    rtl.edit->SetText(u8"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7");
    // Scroll is measured from the start of the text, here its right end. Eight letters take 80 px,
    // so the origin is 48.5 - 80 = -31.5.
    EXPECT_FLOAT_EQ(rtl.edit->GetScrollX(), 0.0f);
    EXPECT_FLOAT_EQ(rtl.edit->TextOrigin(rtl.edit->EditBounds()).x, -31.5f) << "the right end shows";
}

TEST(TextAreaLayout, RowsLinesWheelAndScrolling)
{
    // 32 px show two lines of 16 and 60 px hold six cells, the numbers behind all positions below.
    TextEditRig<TextArea> rig(60.0f, 32.0f);
    struct Rows
    {
        int set;
        int got;
    };
    // An area has at least one row; smaller values are raised to 1.
    for (Rows r : {Rows{-5, 1}, Rows{0, 1}, Rows{1, 1}, Rows{2, 2}})
    {
        rig.edit->SetRows(r.set);
        EXPECT_EQ(rig.edit->GetRows(), r.got) << r.set;
    }
    // Two rows of 16 px, left from the last case of the loop.
    EXPECT_EQ(rig.edit->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(240.0f, 32.0f));

    // Wrapped at 60 px: "abcde " / "fghij " / "klmno".
    rig.edit->SetText(u8"abcde fghij klmno");
    // Three lines of 16 px, so the text is 16 px taller than the view.
    EXPECT_EQ(rig.edit->MeasureText(60.0f).y, 48.0f);
    rig.Focus();
    rig.edit->SetCaret(2);
    EXPECT_FLOAT_EQ(rig.edit->GetScrollY(), 0.0f);
    // Moving down keeps the x of 20 px. The lines start at 0, 6 and 12, so the caret goes from 2
    // to 8 and then to 14.
    rig.edit->RunEdit(TextEditCommand::MoveDown);
    EXPECT_EQ(rig.edit->GetCaret(), 8u);
    rig.edit->RunEdit(TextEditCommand::MoveDown);
    EXPECT_EQ(rig.edit->GetCaret(), 14u);
    // The third line ends at 48, and 48 - 32 = 16 brings it just into view.
    EXPECT_FLOAT_EQ(rig.edit->GetScrollY(), 16.0f) << "the third line scrolled into the 32 px view";
    rig.edit->RunEdit(TextEditCommand::MoveDown);
    EXPECT_EQ(rig.edit->GetCaret(), 17u) << "down on the last line: the end";
    rig.edit->SetCaret(3);
    EXPECT_FLOAT_EQ(rig.edit->GetScrollY(), 0.0f);
    rig.edit->RunEdit(TextEditCommand::MoveUp);
    EXPECT_EQ(rig.edit->GetCaret(), 0u) << "up on the first line: the start";

    // A positive wheel delta scrolls up. Nothing can move at the top, so the event is not stopped.
    WheelEvent up(rig.edit.Get(), core::Float2(5.0f, 5.0f), core::Float2(0.0f, 1.0f), 0);
    rig.edit->OnMouseWheel(up);
    EXPECT_FALSE(up.m_stopped) << "at the top: left to an enclosing scroll view";
    WheelEvent down(rig.edit.Get(), core::Float2(5.0f, 5.0f), core::Float2(0.0f, -1.0f), 0);
    rig.edit->OnMouseWheel(down);
    EXPECT_TRUE(down.m_stopped);
    // The largest scroll is 48 - 32 = 16, so one notch already reaches the end.
    EXPECT_FLOAT_EQ(rig.edit->GetScrollY(), 16.0f) << "clamped to the text's height";

    // Enter makes a line in a text area; ctrl-enter submits.
    rig.edit->SetCaret(17);
    // Clears the log so it holds just the newline and the submit: the inserted line break is an
    // input, and submitting commits it before the submit event.
    rig.log.clear();
    EXPECT_TRUE(rig.root->RunCommand(u8"text.newline"));
    EXPECT_EQ(Text(rig.edit->GetText()), "abcde fghij klmno\n");
    EXPECT_TRUE(rig.root->RunCommand(u8"text.submit"));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"input", "change", "submit"}));
}

// A field's own text or placeholder, whole or in part, set back to it gives
// what a copy of those bytes gives a fresh field: the old text is replaced
// while the view still reads it.
TEST(TextEditFlow, OwnTextAndPlaceholderSetBackMatchACopy)
{
    std::string const longText(40, 'q');
    // A text of 6 bytes and one of 44, each set back whole and from offsets 1 and 3; "abcdef" from
    // 3 leaves "def".
    for (std::string const& source : {std::string("abcdef"), longText + "tail"})
    {
        for (core::u64 from : {core::u64(0), core::u64(1), core::u64(3)})
        {
            std::string const copy = source.substr(from);
            TextEditRig<TextField> own;
            TextEditRig<TextField> fresh;
            own.edit->SetText(View(source.c_str()));
            // The argument points into the text that the call replaces, so the edit must not free
            // or overwrite it before it has been read.
            own.edit->SetText(own.edit->GetText().SubStr(from, copy.size()));
            fresh.edit->SetText(View(source.c_str()));
            fresh.edit->SetText(View(copy.c_str()));
            EXPECT_EQ(Text(own.edit->GetText()), copy) << source << " from " << from;
            // Gaining and losing the focus would send Change if the committed text were not the
            // one set last; the log shows it.
            own.Focus();
            own.Blur();
            fresh.Focus();
            fresh.Blur();
            EXPECT_EQ(own.log, fresh.log) << "the committed text is the set one: " << source << " from " << from;

            own.edit->SetPlaceholder(View(source.c_str()));
            // The same overlap for the placeholder, whose hint layout must be rebuilt from the new
            // text as well.
            own.edit->SetPlaceholder(own.edit->GetPlaceholder().SubStr(from, copy.size()));
            fresh.edit->SetPlaceholder(View(copy.c_str()));
            EXPECT_EQ(Text(own.edit->GetPlaceholder()), copy);
            EXPECT_EQ(Text(own.edit->HintText().GetString()), Text(fresh.edit->HintText().GetString()))
                << source << " from " << from;
        }
    }
}

} // namespace
} // namespace foundation::gui::testing
