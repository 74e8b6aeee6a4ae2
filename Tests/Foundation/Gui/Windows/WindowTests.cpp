// In-GUI windows, message boxes and toasts through a real dispatcher:
// parts and defaults, moving and resizing, the height fit, modality and
// its refusal, closing order, the verb syntax, results and the way home,
// the toast queue, merging, countdowns and posting from other threads.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/Panel.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "Foundation/Gui/Windows/Window.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Copies exactly Size() bytes, so the view needs no terminator, and yields a type that gtest can
// print and compare.
std::string WindowStr(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// The whole text style is read, changed in one field and written back, so the node's other text
// settings survive.
void WindowUseFont(UINode& node, fonts::CachedFont* font)
{
    UINode::TextStyle style = node.GetTextStyle();
    style.Font = font;
    node.ChangeTextStyle(style);
}

// Logs the hooks of the closing sequence.
class LoggingWindow : public Window
{
public:
    // The log is held by reference and written to during closing, so it has to outlive the window.
    // The two callbacks and the two overridden hooks write to the same list, which makes their
    // relative order visible.
    explicit LoggingWindow(std::vector<std::string>& log) : m_log(log)
    {
        SetOnClose([this] { m_log.push_back("onClose"); });
        AddEventListener(EventType::Close, [this](Event const&) { m_log.push_back("close event"); });
    }
    void OnWindowClosed() override { m_log.push_back("closed"); }
    void OnWindowGone() override { m_log.push_back("gone"); }

private:
    std::vector<std::string>& m_log;
};

TEST(WindowWidget, PartsDefaultsAndDrawing)
{
    auto window = core::MakeRef<Window>(core::DefaultAllocator());
    EXPECT_EQ(WindowStr(window->GetTag()), "window");
    ASSERT_EQ(window->ChildCount(), 3u);
    EXPECT_EQ(window->GetChildAt(0), window->GetTitleBar());
    EXPECT_EQ(window->GetChildAt(1), window->GetContent());
    EXPECT_EQ(window->GetChildAt(2), window->GetGrip());
    // Children given to the window belong in its content part, so the title bar and the grip stay
    // out of the caller's child list.
    EXPECT_EQ(window->GetChildHost(), window->GetContent());
    ASSERT_EQ(window->GetTitleBar()->ChildCount(), 2u);
    EXPECT_EQ(window->GetTitleBar()->GetChildAt(0), window->GetTitleLabel());
    EXPECT_EQ(window->GetTitleBar()->GetChildAt(1), window->GetCloseButton());
    EXPECT_EQ(WindowStr(window->GetTitleBar()->GetTag()), "titlebar");
    EXPECT_EQ(WindowStr(window->GetCloseButton()->GetTag()), "close");
    EXPECT_EQ(WindowStr(window->GetGrip()->GetTag()), "grip");
    EXPECT_TRUE(NearColor(window->GetBox().background, core::Color(0.16f, 0.17f, 0.21f, 1.0f)));
    EXPECT_TRUE(NearColor(window->GetTitleBar()->GetBox().background, core::Color(0.24f, 0.28f, 0.36f, 1.0f)));
    EXPECT_EQ(window->GetTitleBarHeight(), 28.0f);
    Thickness const padding = window->GetTitleBar()->GetPadding();
    EXPECT_EQ(padding, (Thickness{8.0f, 0.0f, 8.0f, 0.0f}));
    EXPECT_EQ(window->GetTitleBar()->GetLayoutStyle().columnGap, 6.0f);
    EXPECT_EQ(window->GetGripSize(), 14.0f);
    EXPECT_TRUE(NearColor(window->GetGrip()->GetLineColor(), core::Color(0.40f, 0.44f, 0.52f, 1.0f)))
        << "the grip falls back to the window's colour, not its own default";
    // Heights of 0 and -4 are both raised to 1. The default of 28 is put back afterwards for the
    // rest of the test.
    window->SetTitleBarHeight(0.0f);
    EXPECT_EQ(window->GetTitleBarHeight(), 1.0f);
    window->SetTitleBarHeight(-4.0f);
    EXPECT_EQ(window->GetTitleBarHeight(), 1.0f);
    window->SetTitleBarHeight(28.0f);

    // The cross (width 1.5, round caps) and the grip's three segments.
    DrawFixture f;
    f.vg.SetAnalyticBoxes(false);
    WindowCloseButton& close = *window->GetCloseButton();
    // The part is drawn by a direct call with a 10 × 10 rectangle, so no layout or host is needed.
    // The extent is then measured from what was drawn in the button's text colour.
    close.OnDraw(f.ctx, Rect(0, 0, 10, 10));
    Rect const cross = InkOf(f.Batch(), close.GetTextColor());
    // The strokes end at 0 and 10, and a round cap adds half the width, 1.5 / 2 = 0.75, giving
    // -0.75 and 10.75.
    EXPECT_NEAR(cross.x, -0.75f, 0.6f) << "round caps reach half the width beyond the ends";
    EXPECT_NEAR(cross.x + cross.width, 10.75f, 0.6f);
    DrawFixture g;
    g.vg.SetAnalyticBoxes(false);
    window->GetGrip()->OnDraw(g.ctx, Rect(0, 0, 14, 14));
    Rect const lines = InkOf(g.Batch(), window->GetGrip()->GetLineColor());
    // With R = 14 the lines run from 14 - 15 = -1 to 14 - 3 = 11, and the cap adds about 0.6 at
    // each end.
    EXPECT_NEAR(lines.x, -1.0f - 0.6f, 0.6f) << "from R - 15 minus the cap";
    EXPECT_NEAR(lines.x + lines.width, 11.0f + 0.6f, 0.6f) << "to R - 3 plus the cap";
    EXPECT_NEAR(lines.y, -1.0f - 0.6f, 0.6f);
}

TEST(WindowWidget, MovingResizingAndHeightFit)
{
    DispatcherRig rig(400, 300);
    auto window = core::MakeRef<Window>(core::DefaultAllocator());
    window->SetSize({200, 150});
    // Open centres the window: (400 - 200) / 2 = 100 across and (300 - 150) / 2 = 75 down.
    window->Open(*rig.root);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(window->GetPosition().x, 100.0f) << "centred in the host";
    EXPECT_EQ(window->GetPosition().y, 75.0f);
    // The last child is the front one. Adding this box after the window puts the window behind it,
    // so that bringing it to front can be seen.
    auto& other = rig.Box(*rig.root, "other", 0, 0, 10, 10);
    (void)other;
    int arranged = 0;
    window->SetOnUserArranged([&] { ++arranged; });
    rig.root->UpdateLayout();
    // The grab point is converted after the layout pass, since it depends on where the window now
    // lies.
    core::Float2 const bar = window->GetTitleBar()->ConvertToRootSpace({40, 10});

    // A press without movement brings it to front and arranges nothing.
    EXPECT_NE(rig.root->GetChildAt(rig.root->ChildCount() - 1), window.Get());
    rig.dispatcher.InjectMouseDown(bar, MouseButton::Left, 0);
    // Press and release at one point count as no movement, so the callback for user arrangement
    // must stay silent even though the window came to front.
    rig.dispatcher.InjectMouseUp(bar, MouseButton::Left, 0);
    EXPECT_EQ(rig.root->GetChildAt(rig.root->ChildCount() - 1), window.Get());
    EXPECT_EQ(arranged, 0);
    // A move of (3, 0) moves it and arranges once.
    rig.dispatcher.InjectMouseDown(bar, MouseButton::Left, 0);
    // The 3 points of travel move the window one to one, from x 100 to 103.
    rig.dispatcher.InjectMouseMove({bar.x + 3, bar.y}, 0);
    rig.dispatcher.InjectMouseUp({bar.x + 3, bar.y}, MouseButton::Left, 0);
    EXPECT_EQ(window->GetPosition().x, 103.0f);
    EXPECT_EQ(arranged, 1);
    // A secondary press starts no move.
    rig.dispatcher.InjectMouseDown({bar.x + 3, bar.y}, MouseButton::Right, 0);
    // The pointer starts at bar.x + 3 because the window has already moved by 3. With the
    // secondary button, 17 more points of travel must leave it at 103.
    rig.dispatcher.InjectMouseMove({bar.x + 20, bar.y}, 0);
    rig.dispatcher.InjectMouseUp({bar.x + 20, bar.y}, MouseButton::Right, 0);
    EXPECT_EQ(window->GetPosition().x, 103.0f);
    // A press on the close button does not bring the window to front.
    rig.root->AddChild(core::MakeRef<UIWidget>(core::DefaultAllocator()).Get());
    rig.root->UpdateLayout();
    // The new sibling is now in front, and the point on the close button is taken from the
    // window's present place.
    core::Float2 const cross = window->GetCloseButton()->ConvertToRootSpace({5, 5});
    rig.dispatcher.InjectMouseDown(cross, MouseButton::Left, 0);
    // The order is checked between press and release, because the release completes the click and
    // closes the window.
    EXPECT_NE(rig.root->GetChildAt(rig.root->ChildCount() - 1), window.Get());
    rig.dispatcher.InjectMouseUp(cross, MouseButton::Left, 0);
    EXPECT_FALSE(window->IsOpen()) << "its click closes through RequestClose";

    // The grip stops at the minimum size; right to left it keeps the right edge.
    Window plain;
    // The window needs no host for this part: ResizeBy works on its own size and position.
    plain.SetSize({200, 150});
    // The wanted size would be negative in both directions, so each is held at its minimum, 120
    // wide and 60 high.
    plain.ResizeBy({-500, -500});
    EXPECT_EQ(plain.GetSize().x, 120.0f);
    EXPECT_EQ(plain.GetSize().y, 60.0f);
    plain.SetSize({200, 150});
    plain.SetPosition({50, 0});
    plain.SetLayoutDirection(LayoutDirection::Rtl);
    // Right to left, a grip movement of +10 takes 10 from the width: 200 becomes 190 and x goes
    // from 50 to 60. The right edge stays at 250.
    plain.ResizeBy({10, 0});
    EXPECT_EQ(plain.GetSize().x, 190.0f);
    EXPECT_EQ(plain.GetPosition().x, 60.0f);
    // At 120 the width cannot shrink further. The position must follow the change actually made,
    // here 0, and not the 10 asked for.
    plain.SetSize({120, 150});
    plain.ResizeBy({10, 0});
    EXPECT_EQ(plain.GetPosition().x, 60.0f) << "at the minimum the position stays";

    // Height fit: content 100 in a window 200 high gives 128, moved down 36.
    Window fit;
    fit.SetSize({200, 200});
    fit.SetPosition({0, 0});
    auto box = core::MakeRef<UIWidget>(core::DefaultAllocator());
    LayoutStyle style;
    style.height = LayoutLength::Points(100.0f);
    box->SetLayoutStyle(style);
    fit.GetContent()->AddChild(box.Get());
    // The title bar's 28 and the content's 100 make 128. The window loses 72 in height and moves
    // down by half of that, 36, so its middle stays where it was.
    fit.FitHeight();
    EXPECT_EQ(fit.GetHeight(), 128.0f);
    EXPECT_EQ(fit.GetPosition().y, 36.0f);
    // The fitting height is 128, so the difference is only 0.4 and the size is left alone.
    fit.SetSize({200, 128.4f});
    fit.FitHeight();
    EXPECT_EQ(fit.GetHeight(), 128.4f) << "0.5 or less changes nothing";
}

TEST(WindowWidget, ModalityRefusalAndClosingOrder)
{
    // The log is declared outside the block so that it outlives the rig and both windows that
    // write to it.
    std::vector<std::string> log;
    {
        DispatcherRig rig(400, 300);
        auto window = core::MakeRef<LoggingWindow>(core::DefaultAllocator(), log);
        window->SetSize({100, 80});
        // Opening centres the window here too: (400 - 100) / 2 = 150.
        window->OpenModal(*rig.root);
        ASSERT_TRUE(window->IsModal());
        EXPECT_TRUE(window->HasBackHandler());
        EXPECT_TRUE(rig.dispatcher.IsPopupOpen(*window));
        EXPECT_EQ(window->GetPosition().x, 150.0f);
        window->OpenModal(*rig.root);
        // A window placed inside its own content would become its own ancestor, so this call has
        // to be turned down, like the repeated open before it.
        window->OpenModal(*window->GetContent());
        EXPECT_EQ(rig.dispatcher.PopupCount(), 1u) << "open, or a host inside it: nothing";
        EXPECT_TRUE(rig.root->RunCommand(u8"back"));
        EXPECT_FALSE(window->IsOpen());
        EXPECT_FALSE(window->HasBackHandler());
        // The order is fixed: the window's own closing hook, the callback, the event, and last the
        // hook for being gone. Code that reacts to a close relies on it.
        EXPECT_EQ(log, (std::vector<std::string>{"closed", "onClose", "close event", "gone"}));
        log.clear();

        // Refused: one onClose, one "close" event, still closed.
        rig.dispatcher.SetModalInterceptor([](Node&) { return false; });
        // The interceptor answers false, so the window does not open. Its callback and event still
        // run, so a caller waiting for the close is told, but the "closed" and "gone" hooks stay
        // silent.
        window->OpenModal(*rig.root);
        EXPECT_FALSE(window->IsOpen());
        EXPECT_EQ(log, (std::vector<std::string>{"onClose", "close event"}));
        log.clear();
        // An empty function takes the interceptor away again, so the next OpenModal is not
        // refused.
        rig.dispatcher.SetModalInterceptor({});

        // Not closable: no "back" handler.
        window->SetClosable(false);
        window->OpenModal(*rig.root);
        EXPECT_FALSE(window->HasBackHandler());
        EXPECT_FALSE(window->GetCloseButton()->IsDisplayed());
        // The command's return value is left unchecked. What matters is that the window stays
        // open.
        rig.root->RunCommand(u8"back");
        EXPECT_TRUE(window->IsOpen()) << "back does not close it";
        // Being not closable affects the close button and "back". A direct Close from code still
        // works.
        window->Close();
        EXPECT_FALSE(window->IsOpen());
        log.clear();
    }

    // Without a dispatcher: non-modal and centred; a non-modal close detaches.
    auto host = core::MakeRef<UIWidget>(core::DefaultAllocator());
    host->SetSize({300, 200});
    auto window = core::MakeRef<LoggingWindow>(core::DefaultAllocator(), log);
    window->SetSize({100, 100});
    // With no dispatcher there is nothing to hold a modal popup, so OpenModal falls back to a
    // plain open and reports the window as non-modal.
    window->OpenModal(*host);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_FALSE(window->IsModal());
    EXPECT_FALSE(window->HasBackHandler());
    EXPECT_EQ(window->GetParent(), host.Get());
    // The window is centred in the host's set size: (300 - 100) / 2 = 100.
    EXPECT_EQ(window->GetPosition().x, 100.0f);
    window->Close();
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"closed", "onClose", "close event", "gone"}));
    log.clear();
    // A second Close must not repeat the hooks or callbacks, so the cleared log stays empty.
    window->Close();
    EXPECT_TRUE(log.empty()) << "closed and without a parent: nothing";
    // Opening in place uses the parent the window already has. It was detached by the close, so
    // the call answers false.
    EXPECT_FALSE(window->OpenInPlace());
}

TEST(MessageBoxWidget, SizesButtonsAndVerbs)
{
    BlockFace face;
    auto box = core::MakeRef<MessageBox>(core::DefaultAllocator());
    EXPECT_EQ(WindowStr(box->GetTag()), "messagebox");
    EXPECT_EQ(box->GetWidth(), 380.0f);
    EXPECT_EQ(box->ButtonCount(), 0u);
    EXPECT_FALSE(box->IsResizable());
    // The button row is a panel, tagged for its own rules.
    ASSERT_NE(box->GetButtonRow(), nullptr);
    EXPECT_TRUE(core::IsSameOrDerivedFrom(&box->GetButtonRow()->GetType(), Panel::StaticType()));
    EXPECT_EQ(WindowStr(box->GetButtonRow()->GetTag()), "dialogbuttons");
    // The font is set before Configure, so the message has a font to be measured with when the box
    // works out its height.
    WindowUseFont(*box, &face.cached);
    box->Configure(u8"Title", u8"Hello", MessageBox::Buttons::Ok);
    // The message wraps at 348, which is the box's width of 380 less 32. Measuring it here again
    // makes the expected height follow the font instead of a fixed number.
    float const message = box->GetMessagePart()->GetTextObject().MeasureWrapped(348.0f).y;
    EXPECT_NEAR(box->GetHeight(), 28.0f + 76.0f + message, 0.5f);
    // Guards the check above: a message measured as 0 high would let the height match without any
    // text taking part.
    EXPECT_GT(message, 0.0f);

    struct Case
    {
        MessageBox::Buttons buttons;
        std::vector<std::string> names;
        std::string defaultName;
        std::string back;
    };
    Case const cases[] = {
        {MessageBox::Buttons::Ok, {"ok"}, "ok", "ok"},
        {MessageBox::Buttons::OkCancel, {"cancel", "ok"}, "ok", "cancel"},
        {MessageBox::Buttons::YesNo, {"no", "yes"}, "yes", "no"},
    };
    for (Case const& c : cases)
    {
        // Each call replaces the buttons of the one before. The names are compared as a whole
        // list, so a leftover button would show up as an extra name.
        box->BuildButtons(c.buttons);
        std::vector<std::string> names;
        for (usize i = 0; i < box->ButtonCount(); ++i)
            names.push_back(WindowStr(box->ButtonNameAt(i)));
        EXPECT_EQ(names, c.names);
        Button* const def = box->GetDefaultButton();
        ASSERT_NE(def, nullptr);
        // The default is known only as a button, so the loop finds its index to compare it by
        // name.
        for (usize i = 0; i < box->ButtonCount(); ++i)
        {
            if (box->ButtonAt(i) == def)
            {
                EXPECT_EQ(WindowStr(box->ButtonNameAt(i)), c.defaultName);
            }
        }
        // "back" acts as the button at this index. A box with only "ok" has no cancel button, so
        // "back" means "ok" there.
        EXPECT_EQ(WindowStr(box->ButtonNameAt(box->CancelIndex())), c.back);
    }

    struct Verb
    {
        char const* text;
        std::vector<std::string> names;
        std::vector<DialogRole> roles;
    };
    // Each verb is caption:name:role, with verbs split at '|' and spaces trimmed. An empty or
    // absent name becomes the caption in lower case, so "Save As" gives "save as". A verb without
    // a caption is dropped. Roles match by exact case, so "Primary" falls back to Normal, and a
    // fourth field is ignored.
    Verb const verbs[] = {
        {"Save:save:primary | Don't save:discard:destructive | Cancel::cancel",
         {"save", "discard", "cancel"},
         {DialogRole::Primary, DialogRole::Destructive, DialogRole::Cancel}},
        {"A:b:Primary", {"b"}, {DialogRole::Normal}},
        {"A:b:primary:extra", {"b"}, {DialogRole::Primary}},
        {"Save As", {"save as"}, {DialogRole::Normal}},
        {"  ", {}, {}},
        {"|", {}, {}},
        {":x:primary", {}, {}},
        {"Retry|Close", {"retry", "close"}, {DialogRole::Normal, DialogRole::Normal}},
    };
    for (Verb const& v : verbs)
    {
        box->BuildVerbs(View(v.text));
        std::vector<std::string> names;
        std::vector<DialogRole> roles;
        for (usize i = 0; i < box->ButtonCount(); ++i)
        {
            names.push_back(WindowStr(box->ButtonNameAt(i)));
            roles.push_back(box->GetButtonRole(i));
        }
        EXPECT_EQ(names, v.names) << v.text;
        EXPECT_EQ(roles, v.roles) << v.text;
    }
    // With no primary verb, the default passes over the destructive Delete and goes to Keep at
    // index 1.
    box->BuildVerbs(u8"Delete:del:destructive|Keep");
    EXPECT_EQ(box->GetDefaultButton(), box->ButtonAt(1)) << "the last that is not destructive";
    box->BuildVerbs(u8"Delete:del:destructive");
    // A destructive verb standing alone is not made the default, so a box may have no default
    // button at all and callers must expect null.
    EXPECT_EQ(box->GetDefaultButton(), nullptr);

    struct Attribute
    {
        char const* value;
        std::vector<std::string> names;
    };
    // The value is trimmed before it is matched with the standard sets, so " ok-cancel " gives the
    // usual pair. An empty value gives a single "ok".
    Attribute const attributes[] = {
        {" ok-cancel ", {"cancel", "ok"}}, {"OK", {"ok"}}, {"", {"ok"}}, {"yes-no", {"no", "yes"}}};
    for (Attribute const& a : attributes)
    {
        // The box is shown again before each value, so the check below proves that setting the
        // attribute is what hides it.
        box->SetDisplayed(true);
        EXPECT_TRUE(box->SetMarkupAttribute(u8"buttons", View(a.value)));
        std::vector<std::string> names;
        for (usize i = 0; i < box->ButtonCount(); ++i)
            names.push_back(WindowStr(box->ButtonNameAt(i)));
        EXPECT_EQ(names, a.names) << a.value;
        EXPECT_FALSE(box->IsDisplayed()) << "a closed box declared in markup stays hidden";
    }
    // In capitals the value is read as a verb: the caption stays "OK", the name becomes "ok", and
    // with no role given the role is Normal.
    box->SetMarkupAttribute(u8"buttons", u8"OK");
    EXPECT_EQ(WindowStr(box->ButtonAt(0)->GetText()), "OK");
    EXPECT_EQ(box->GetButtonRole(0), DialogRole::Normal);
    EXPECT_TRUE(box->SetMarkupAttribute(u8"text", u8"Quit?"));
    EXPECT_EQ(WindowStr(box->GetMessage()), "Quit?");
}

TEST(MessageBoxWidget, ResultsReturnHomeAndRefusal)
{
    DispatcherRig rig(500, 400);
    auto panel = core::MakeRef<UIWidget>(core::DefaultAllocator());
    rig.root->AddChild(panel.Get());
    // Two siblings before the box and one after it put the box at index 2, in neither the first
    // nor the last place. A box that came home merely appended would then be noticed.
    for (int i = 0; i < 2; ++i)
        panel->AddChild(core::MakeRef<UIWidget>(core::DefaultAllocator()).Get());
    auto box = core::MakeRef<MessageBox>(core::DefaultAllocator());
    panel->AddChild(box.Get());
    panel->AddChild(core::MakeRef<UIWidget>(core::DefaultAllocator()).Get());
    box->Configure(u8"Quit", u8"Quit the game?", MessageBox::Buttons::YesNo);
    std::vector<std::string> log;
    // All four callbacks write to one list, so their order is tested along with how often each one
    // runs.
    box->SetOnResult([&](MessageBox::Result r) { log.push_back("result " + std::to_string(int(r))); });
    box->SetOnClose([&] { log.push_back("onClose"); });
    box->AddEventListener(EventType::Close, [&](Event const&) { log.push_back("close"); });
    box->AddEventListener(EventType::Change, [&](Event const&) { log.push_back("change"); });

    ASSERT_TRUE(box->Show());
    EXPECT_TRUE(box->IsModal());
    // The row is built as [no, yes], so the default sits at index 1.
    EXPECT_TRUE(box->ButtonAt(1)->IsFocused()) << "the default button, yes";
    // A second Show answers true and starts nothing new. The log after closing still holds just
    // one set of entries.
    EXPECT_TRUE(box->Show()) << "already open";
    EXPECT_TRUE(rig.root->RunCommand(u8"back"));
    // "back" stands for the cancel choice, which is "no" in a yes/no box, and it reaches the
    // callback as result 3.
    EXPECT_EQ(WindowStr(box->GetResultName()), "no");
    // The result is reported before the close callbacks, and the change event comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"result 3", "onClose", "close", "change"}));
    EXPECT_EQ(box->GetParent(), panel.Get());
    EXPECT_EQ(panel->GetChildIndex(box.Get()), 2u) << "home at index 2";
    // The box is hidden while closed, so after coming home it does not show among its siblings.
    EXPECT_FALSE(box->IsDisplayed());
    log.clear();

    // A custom "ok" reports Ok like the standard one.
    box->BuildVerbs(u8"Fine:ok");
    ASSERT_TRUE(box->Show());
    // The button is activated directly, without mouse or keyboard. Result 0 is the Ok value, found
    // through the name "ok" although the caption is "Fine".
    box->ButtonAt(0)->HandleActivate();
    EXPECT_EQ(log.front(), "result 0");
    log.clear();

    // Refused [cancel, ok]: Cancel once, "cancel", one change, nothing open,
    // and no home kept (the box and its home would hold each other).
    box->BuildButtons(MessageBox::Buttons::OkCancel);
    rig.dispatcher.SetModalInterceptor([](Node&) { return false; });
    // Show answers true even when the modal is refused, because the caller still gets an answer:
    // the cancel result arrives during the call.
    EXPECT_TRUE(box->Show());
    // The box did not open, so neither "onClose" nor "close" is expected, just the result and one
    // change event.
    EXPECT_EQ(log, (std::vector<std::string>{"result 1", "change"}));
    EXPECT_EQ(WindowStr(box->GetResultName()), "cancel");
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(rig.dispatcher.PopupCount(), 0u);
    EXPECT_FALSE(box->HasHome());
    rig.dispatcher.SetModalInterceptor({});
    log.clear();

    // No buttons: "back" closes without a result.
    auto empty = core::MakeRef<MessageBox>(core::DefaultAllocator());
    rig.root->AddChild(empty.Get());
    int results = 0;
    empty->SetOnResult([&](MessageBox::Result) { ++results; });
    // A box without buttons still opens. Closing it gives no result, so the callback is not called
    // and the result name stays empty.
    ASSERT_TRUE(empty->Show());
    rig.root->RunCommand(u8"back");
    EXPECT_FALSE(empty->IsOpen());
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(empty->GetResultName().IsEmpty());
    // Show needs a parent to start from, so a box standing alone answers false.
    MessageBox loose;
    EXPECT_FALSE(loose.Show()) << "no parent";
}

// Counts destructions in an int owned by the test, which must outlive the box. The count can still
// be read once the box is gone.
class CountedBox : public MessageBox
{
public:
    explicit CountedBox(int& gone) : m_gone(gone) {}
    ~CountedBox() override { ++m_gone; }

private:
    int& m_gone;
};

TEST(MessageBoxWidget, AnOpenBoxDoesNotKeepItsHomeAlive)
{
    // The box keeps a handle of its home, not a reference: a scene torn down
    // with the box open frees both.
    int gone = 0;
    {
        DispatcherRig rig(400, 300);
        auto& home = rig.Box(*rig.root, "home", 0, 0, 100, 100);
        auto box = core::MakeRef<CountedBox>(core::DefaultAllocator(), gone);
        home.AddChild(box.Get());
        box->Configure(u8"T", u8"M", MessageBox::Buttons::OkCancel);
        // While it is shown, the box has moved out of its home. If it also held a counted
        // reference to that home, the two could keep each other alive.
        ASSERT_TRUE(box->Show());
        EXPECT_TRUE(box->IsOpen());
        EXPECT_TRUE(box->HasHome());
    }
    // Leaving the block releases the local reference and then the rig. A count of 1 means the open
    // box was destroyed exactly once, and 0 would mean that something still held it.
    EXPECT_EQ(gone, 1);
}

TEST(MessageBoxWidget, TranslatedButtonTexts)
{
    DispatcherRig rig;
    auto box = core::MakeRef<MessageBox>(core::DefaultAllocator());
    rig.root->AddChild(box.Get());
    box->BuildButtons(MessageBox::Buttons::OkCancel);
    // The texts are checked after an update of the context, so they have to hold beyond the
    // building of the buttons.
    rig.context->Update(16'000'000);
    EXPECT_EQ(WindowStr(box->ButtonAt(0)->GetText()), "Cancel") << "no string table: the English text";
    EXPECT_EQ(WindowStr(box->ButtonAt(1)->GetText()), "OK");
}

struct ToastRig : DispatcherRig
{
    core::RefPtr<ToastHost> host = core::MakeRef<ToastHost>(core::DefaultAllocator());
    std::vector<std::string> log;

    // The host joins the tree before the layout pass, so a test starts with a placed host. Each
    // dismissal is logged as "dismissed 7", or "dismissed 7 user" when the user caused it.
    ToastRig() : DispatcherRig(600, 400)
    {
        root->AddChild(host.Get());
        host->SetOnDismissed([this](u64 id, bool user)
                             { log.push_back("dismissed " + std::to_string(id) + (user ? " user" : "")); });
        root->UpdateLayout();
    }
    // The message and the key may be left out. An empty key merges with nothing, so plain posts
    // stay separate cards.
    static ToastRequest Request(char const* title, char const* message = "", char const* key = "")
    {
        ToastRequest request;
        request.Title = core::String(View(title));
        request.Message = core::String(View(message));
        request.Key = core::String(View(key));
        return request;
    }
};

TEST(Toasts, DefaultsQueueMergingAndActions)
{
    ToastRig rig;
    EXPECT_EQ(rig.host->GetMaxShown(), 4u);
    EXPECT_EQ(rig.host->GetDefaultDuration(ToastSeverity::Info), 5.0f);
    EXPECT_EQ(rig.host->GetDefaultDuration(ToastSeverity::Success), 5.0f);
    EXPECT_EQ(rig.host->GetDefaultDuration(ToastSeverity::Warning), 8.0f);
    // A default of 0 means no countdown at all, so an error stays until it is dismissed.
    EXPECT_EQ(rig.host->GetDefaultDuration(ToastSeverity::Error), 0.0f);
    EXPECT_FALSE(rig.host->IsHitTestVisible());
    // At least one card can be shown, so 0 is raised to 1. The script setter below takes a signed
    // value and raises -3 in the same way.
    rig.host->SetMaxShown(0);
    EXPECT_EQ(rig.host->GetMaxShown(), 1u);
    for (int n : {0, 1, -3})
    {
        rig.host->SetMaxShownScript(n);
        EXPECT_EQ(rig.host->GetMaxShown(), 1u) << n;
    }
    rig.host->SetMaxShown(4);

    // Five posts: four cards and one waiting; the fifth shows in the tick
    // after a dismissal, while the dismissed card still leaves.
    u64 ids[5];
    for (int i = 0; i < 5; ++i)
        ids[i] = rig.host->Post(ToastRig::Request("T", "m"));
    EXPECT_EQ(rig.host->ShownCount(), 4u);
    EXPECT_EQ(rig.host->WaitingCount(), 1u);
    EXPECT_TRUE(rig.host->IsWaiting(ids[4]));
    EXPECT_TRUE(rig.host->Dismiss(ids[0]));
    EXPECT_FALSE(rig.host->Dismiss(ids[0])) << "already leaving";
    // A tick of 0 seconds runs down no countdown but still moves waiting toasts into free places,
    // so the fifth card can appear.
    rig.host->Tick(0.0f);
    EXPECT_TRUE(rig.host->IsShown(ids[4]));
    EXPECT_EQ(rig.host->WaitingCount(), 0u);
    rig.host->DismissAll();
    rig.host->Tick(0.0f);
    // The dismissals made so far were only preparation, and clearing the log keeps them out of the
    // checks that follow.
    rig.log.clear();

    // Three posts with one key: one card "×3", the countdown restarted, the
    // fresh ids naming nothing.
    int posted = 0;
    u64 postedId = 0;
    // The callback records how often it ran and the last id it was given, which shows whether
    // merged posts report the first card's id or their own.
    rig.host->SetOnPosted([&](u64 id, ToastCard const&) { ++posted, postedId = id; });
    u64 const first = rig.host->Post(ToastRig::Request("Saved", "", "save"));
    // Two of the five seconds run down here and leave 3. The merging posts then set the countdown
    // back to 5, which is checked below.
    rig.host->Tick(2.0f);
    u64 const second = rig.host->Post(ToastRig::Request("Saved", "", "save"));
    u64 const third = rig.host->Post(ToastRig::Request("Saved", "", "save"));
    ToastCard* const card = rig.host->GetCard(first);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(rig.host->ShownCount(), 1u);
    EXPECT_EQ(card->GetCount(), 3u);
    ASSERT_NE(card->GetCountPart(), nullptr);
    // The two bytes are the UTF-8 form of ×. The literal is split because a hex escape takes every
    // hex digit that follows, so a 3 in the same literal would become part of the escape.
    EXPECT_EQ(WindowStr(card->GetCountPart()->GetText()), "\xC3\x97"
                                                          "3");
    EXPECT_EQ(card->GetRemaining(), 5.0f) << "restarted";
    // A merged post also calls the callback, so three posts give three calls, each with the id of
    // the card that absorbed them.
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(postedId, first);
    // The ids returned for merged posts name neither a shown nor a waiting toast, so a caller
    // cannot dismiss the shared card with them.
    for (u64 id : {second, third})
    {
        EXPECT_FALSE(rig.host->IsShown(id));
        EXPECT_FALSE(rig.host->IsWaiting(id));
        EXPECT_FALSE(rig.host->Dismiss(id));
    }

    // The card's parts, classes and spoken text; three actions give two buttons.
    ToastRequest request = ToastRig::Request("Title", "a [b]bold[/b] word");
    request.Rich = true;
    request.Severity = ToastSeverity::Error;
    // The class list is split at runs of spaces, so the extra spaces must not produce empty
    // classes.
    request.Classes = core::String(u8" wide  tall ");
    request.AddAction(core::String(u8"a1"), core::String(u8"One"), core::String());
    request.AddAction(core::String(u8"a2"), core::String(u8"Two"), core::String());
    // A card takes two actions. The third is dropped without an error, so ActionCount is 2 below.
    request.AddAction(core::String(u8"a3"), core::String(u8"Three"), core::String());
    std::vector<std::string> actions;
    // The request is moved into the call and must not be read afterwards. The second argument is a
    // callback for this toast alone, told which action was chosen.
    u64 const rich =
        rig.host->Post(std::move(request), [&](ToastAction const& a) { actions.push_back(WindowStr(a.Id.View())); });
    ToastCard* const errorCard = rig.host->GetCard(rich);
    ASSERT_NE(errorCard, nullptr);
    EXPECT_EQ(WindowStr(errorCard->GetTag()), "toast");
    EXPECT_TRUE(errorCard->HasClass(u8"error"));
    EXPECT_TRUE(errorCard->HasClass(u8"wide"));
    EXPECT_TRUE(errorCard->HasClass(u8"tall"));
    EXPECT_FALSE(errorCard->HasClass(u8"info"));
    EXPECT_EQ(errorCard->ActionCount(), 2u);
    // A remaining time of -1 marks a card with no countdown, which is how the error default of 0
    // shows on the card.
    EXPECT_EQ(errorCard->GetRemaining(), -1.0f) << "errors stay";
    EXPECT_EQ(WindowStr(errorCard->GetAnnouncement()), "Title: a bold word") << "markup dropped";
    std::vector<std::string> parts;
    for (u64 i = 0; i < errorCard->ChildCount(); ++i)
    {
        auto* const widget = static_cast<UIWidget*>(errorCard->GetChildAt(i));
        // A child without a tag is named by its first class, so both kinds of part fit in one
        // list.
        parts.push_back(widget->GetTag().IsEmpty() ? WindowStr(widget->Classes()[0].View())
                                                   : WindowStr(widget->GetTag()));
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"toastmark", "body", "button"}));
    Button* const close = errorCard->GetCloseButton();
    EXPECT_TRUE(close->HasClass(u8"close"));
    EXPECT_EQ(WindowStr(close->GetText()), "\xC3\x97");
    EXPECT_EQ(WindowStr(close->GetAccessLabel().View()), "Close");
    EXPECT_TRUE(errorCard->GetTitlePart()->HasClass(u8"title"));
    EXPECT_TRUE(errorCard->GetMessagePart()->HasClass(u8"message"));
    EXPECT_TRUE(errorCard->ActionAt(1)->HasClass(u8"action"));
    int activated = -1;
    // The activate event carries the index of the action in m_row. The start value of -1 differs
    // from every valid index, so an event that does not come is noticed.
    errorCard->AddEventListener(EventType::Activate,
                                [&](Event const& e) { activated = static_cast<ItemEvent const&>(e).m_row; });
    rig.log.clear();
    // Choosing the second action does three things: the toast's own callback gets "a2", the event
    // carries index 1, and the card is dismissed as by the user.
    errorCard->ActionAt(1)->HandleActivate();
    EXPECT_EQ(actions, (std::vector<std::string>{"a2"}));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"dismissed " + std::to_string(rich) + " user"}));
}

TEST(Toasts, CountdownsPauseDismissAllAndReentrantCallbacks)
{
    ToastRig rig;
    u64 const a = rig.host->Post(ToastRig::Request("A", "a"));
    ToastRequest longer = ToastRig::Request("B", "b");
    // An explicit duration overrides the severity's default, so B outlasts A, which has the usual
    // 5 seconds.
    longer.Duration = 10.0f;
    u64 const b = rig.host->Post(std::move(longer));
    rig.root->UpdateLayout();
    rig.host->Tick(1.0f);
    // One second has passed of five, which leaves 4.
    EXPECT_EQ(rig.host->GetCard(a)->GetRemaining(), 4.0f);
    // Hovering any card stops every countdown.
    ToastCard* const cardB = rig.host->GetCard(b);
    // The pointer rests on B, yet it is A's time that is checked next: one hovered card pauses the
    // whole host.
    rig.dispatcher.InjectMouseMove(cardB->ConvertToRootSpace({2, 2}), 0);
    ASSERT_TRUE(rig.host->IsPaused());
    rig.host->Tick(1.0f);
    EXPECT_EQ(rig.host->GetCard(a)->GetRemaining(), 4.0f);
    // The point (1, 1) lies off the cards, so the pause ends. The next tick takes A from 4 to
    // exactly 0, which counts as timed out, while B still has 10 - 1 - 4 = 5.
    rig.dispatcher.InjectMouseMove({1, 1}, 0);
    rig.host->Tick(4.0f);
    EXPECT_FALSE(rig.host->IsShown(a)) << "timed out";
    EXPECT_EQ(rig.log.front(), "dismissed " + std::to_string(a));

    // DismissAll takes the waiting toasts first.
    rig.host->Tick(0.0f);
    rig.log.clear();
    // B is still shown and fills the single place, so C and D both have to wait.
    rig.host->SetMaxShown(1);
    u64 const c = rig.host->Post(ToastRig::Request("C"));
    u64 const d = rig.host->Post(ToastRig::Request("D"));
    EXPECT_TRUE(rig.host->IsWaiting(c) && rig.host->IsWaiting(d));
    rig.host->DismissAll();
    // The waiting toasts go first, in the order they were posted, and then the shown card. Taking
    // the card first would free a place for a toast that is about to go anyway.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"dismissed " + std::to_string(c), "dismissed " + std::to_string(d),
                                                 "dismissed " + std::to_string(b)}));
    rig.host->Tick(0.0f);
    EXPECT_EQ(rig.host->ShownCount(), 0u);

    // A dismissed callback that posts and dismisses while the host walks its
    // cards: every card is visited once and nothing dangles.
    rig.host->SetMaxShown(4);
    int reposts = 0;
    rig.host->SetOnDismissed(
        [&](u64, bool)
        {
            // Every dismissal here would post and dismiss again, so the counter ends the recursion
            // after six rounds.
            if (reposts++ < 6)
            {
                rig.host->Post(ToastRig::Request("again"));
                rig.host->DismissAll();
            }
        });
    for (int i = 0; i < 3; ++i)
    {
        ToastRequest quick = ToastRig::Request("quick");
        quick.Duration = 0.5f;
        rig.host->Post(std::move(quick));
    }
    // All three quick toasts run out in this one tick, so the callback posts and dismisses while
    // the host is still walking its list.
    rig.host->Tick(1.0f);
    rig.host->Tick(0.0f);
    EXPECT_GT(reposts, 0);
    // The callback is removed first, so the final clearing cannot post new toasts.
    rig.host->SetOnDismissed({});
    rig.host->DismissAll();
    // The leaving cards go in the frame's mutation drain.
    rig.context->GetMutationQueue().Drain();
    rig.host->Tick(0.0f);
    EXPECT_EQ(rig.host->ShownCount(), 0u);
    // The shown count leaves out cards on their way out. The size of the list shows that these are
    // gone as well.
    EXPECT_EQ(rig.host->CardListSize(), 0u);
}

// Random posts (some sharing a key) at random frames, ticked in steps that
// binary fractions hold exactly, against a plain schedule: at most so many
// cards, the rest first in first out; a card counts down from the frame
// after it shows and leaves on the frame its time reaches 0, walked from the
// newest card; a freed place goes to the oldest waiting toast that frame; a
// repeated key restarts a shown card or takes over a waiting entry.
TEST(Toasts, TimeoutsAndQueueFollowAPlainSchedule)
{
    // The fixed seed makes each run draw the same sequence, so a failure named by round and frame
    // can be repeated.
    std::mt19937 random(2027);
    // The positive times are whole multiples of 0.25, so steps of 0.25 or 0.125 reach 0 exactly
    // with no rounding. The last two values ask for no countdown and for the default.
    f32 const durations[] = {0.25f, 0.5f, 1.0f, 1.75f, 3.0f, 0.0f, -1.0f};
    // Three of the five keys are empty, so most posts stand alone while "k1" and "k2" come up
    // often enough to merge.
    char const* const keys[] = {"", "", "", "k1", "k2"};
    for (int round = 0; round < 40; ++round)
    {
        ToastRig rig;
        std::vector<std::string> heard;
        rig.host->SetOnDismissed([&](u64 id, bool) { heard.push_back(std::to_string(id)); });
        // Gives between 1 and 4 places.
        usize const maxShown = 1 + random() % 4;
        rig.host->SetMaxShown(maxShown);
        f32 const step = random() % 2 == 0 ? 0.25f : 0.125f;
        struct Toast
        {
            u64 id;
            std::string key;
            f32 remaining;
        };
        std::vector<Toast> cards;   // shown and not leaving, oldest first
        std::vector<Toast> waiting; // first in first out
        // Turns a requested time into the card's start value: negative takes the default of 5, a
        // positive value stands as it is, and 0 becomes -1, meaning no countdown.
        auto durationOf = [&](f32 d) { return d < 0.0f ? 5.0f : d > 0.0f ? d : -1.0f; };
        for (int frame = 0; frame < 120; ++frame)
        {
            // Each frame below 60 makes 0 to 2 posts. The later 60 frames make none, so the queue
            // can empty, though the random number is still drawn.
            for (int posts = static_cast<int>(random() % 3); frame < 60 && posts-- > 0;)
            {
                ToastRequest request = ToastRig::Request("t", "", keys[random() % 5]);
                request.Duration = durations[random() % 7];
                // The key is copied before the request is moved into Post, since it may not be
                // read afterwards.
                std::string const key = Text(request.Key);
                f32 const remaining = durationOf(request.Duration);
                u64 const id = rig.host->Post(std::move(request));
                auto same = [&](Toast const& t) { return !key.empty() && t.key == key; };
                // Shown cards are searched before waiting ones. A match takes the new time but
                // keeps its old id and place, just as the host drops the fresh id of a merged
                // post.
                if (auto card = std::find_if(cards.begin(), cards.end(), same); card != cards.end())
                    card->remaining = remaining;
                else if (auto entry = std::find_if(waiting.begin(), waiting.end(), same); entry != waiting.end())
                    entry->remaining = remaining;
                else if (cards.size() < maxShown)
                    cards.push_back({id, key, remaining});
                else
                    waiting.push_back({id, key, remaining});
            }
            std::vector<std::string> expected;
            // Walking from the newest card down lets an entry be erased without shifting those
            // still to be visited, and it gives the order in which the dismissals are expected.
            for (usize i = cards.size(); i-- > 0;)
            {
                if (cards[i].remaining < 0.0f)
                    continue;
                cards[i].remaining -= step;
                // Reaching 0 is enough to leave. A time of 0.25 with a step of 0.125 goes to 0.125
                // and then to 0, so the card leaves on the second tick.
                if (cards[i].remaining <= 0.0f)
                {
                    expected.push_back(std::to_string(cards[i].id));
                    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            // Places are filled after the countdown, so a toast that moves up in this frame loses
            // no time until the next one.
            while (!waiting.empty() && cards.size() < maxShown)
            {
                cards.push_back(waiting.front());
                waiting.erase(waiting.begin());
            }
            // Cleared just before the tick, so only the dismissals of this frame are compared.
            heard.clear();
            rig.host->Tick(step);
            ASSERT_EQ(heard, expected) << "round " << round << " frame " << frame;
            for (Toast const& card : cards)
                ASSERT_TRUE(rig.host->IsShown(card.id)) << "round " << round << " frame " << frame;
            for (Toast const& entry : waiting)
                ASSERT_TRUE(rig.host->IsWaiting(entry.id)) << "round " << round << " frame " << frame;
            ASSERT_EQ(rig.host->WaitingCount(), waiting.size());
        }
        // The list heard is declared after the rig and so is destroyed before it. Removing the
        // callback keeps a late dismissal from writing to a list that no longer exists.
        rig.host->SetOnDismissed({});
    }
}

TEST(Toasts, CardsTakeTheHostsFont)
{
    // Cards made without a style sheet measure with the host's font, posted
    // before or after the host's font changes.
    ToastRig rig;
    BlockFace face;
    ToastRequest request = ToastRig::Request("Saved", "scene");
    ToastAction action;
    action.Id = core::String(u8"undo");
    action.Caption = core::String(u8"Undo");
    request.Actions.PushBack(std::move(action));
    u64 const before = rig.host->Post(std::move(request));
    // The font changes between the two posts, so the first card has to take it over later and the
    // second has to start with it.
    WindowUseFont(*rig.host, &face.cached);
    u64 const after = rig.host->Post(ToastRig::Request("Saved", "scene"));
    for (u64 const id : {before, after})
    {
        ToastCard* const card = rig.host->GetCard(id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->GetTitlePart()->GetTextStyle().Font, &face.cached) << id;
        EXPECT_EQ(card->GetMessagePart()->GetTextStyle().Font, &face.cached) << id;
        EXPECT_EQ(card->GetCloseButton()->GetTextStyle().Font, &face.cached) << id;
    }
    EXPECT_EQ(rig.host->GetCard(before)->ActionAt(0)->GetTextStyle().Font, &face.cached);
    rig.root->UpdateLayout();
    // A width above 20 shows that the font really was used for measuring and not merely stored.
    EXPECT_GT(rig.host->GetCard(after)->GetWidth(), 20.0f);
}

// Stands in for a screen reader by keeping each announcement as text, with " !" added to the
// urgent ones. Reporting itself as active is what makes it a listener worth speaking to, and tree
// updates are ignored.
class ToastBridge final : public IAccessibilityBridge
{
public:
    bool IsActive() override { return true; }
    void Publish(AccessTreeUpdate const&) override {}
    void Announce(core::StringView text, AnnouncePriority priority) override
    {
        spoken.push_back(WindowStr(text) + (priority == AnnouncePriority::Urgent ? " !" : ""));
    }
    std::vector<std::string> spoken;
};

TEST(Toasts, SpokenTextsGoToTheBridge)
{
    // "Title: message" with markup dropped; errors urgent (priority 1).
    ToastRig rig;
    ToastBridge bridge;
    rig.context->SetAccessibilityBridge(&bridge);
    ToastRequest info = ToastRig::Request("Saved", "a [b]bold[/b] word");
    info.Rich = true;
    rig.host->Post(std::move(info));
    ToastRequest error = ToastRig::Request("Failed", "disk full");
    error.Severity = ToastSeverity::Error;
    rig.host->Post(std::move(error));
    // Both texts are joined as "title: message". The rich one loses its markup, and only the error
    // carries the urgent mark.
    EXPECT_EQ(bridge.spoken, (std::vector<std::string>{"Saved: a bold word", "Failed: disk full !"}));
    // The context keeps a plain pointer, and the bridge, declared after the rig, is destroyed
    // first. It must be taken off before the test ends.
    rig.context->SetAccessibilityBridge(nullptr);
}

TEST(Toasts, FindToastHostAndContent)
{
    ToastRig rig;
    auto& inner = rig.Box(*rig.root, "inner", 0, 0, 10, 10);
    // The inner box is a sibling of the host and neither its parent nor its child, so the lookup
    // has to search beyond the node it is given.
    core::Variant const handle = inner.HandleAs(Node::StaticType());
    core::Variant args[1] = {handle};
    auto found = FindToastHost(core::Span<core::Variant>(args, 1));
    ASSERT_TRUE(found.HasValue());
    EXPECT_EQ(Node::FromHandle(found.Value()), rig.host.Get());
    // With no argument there is no node to start from, and the result is empty.
    EXPECT_FALSE(FindToastHost(core::Span<core::Variant>()).HasValue());

    auto content = core::MakeRef<UIWidget>(core::DefaultAllocator());
    content->SetAccessLabel(core::String(u8"custom"));
    ToastRequest request;
    request.Bare = true;
    // The content is passed as a script handle, not as a pointer, so the host has to resolve it to
    // a node.
    u64 const id = rig.host->PostContentScript(std::move(request), content->HandleAs(Node::StaticType()));
    ToastCard* const card = rig.host->GetCard(id);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->HasClass(u8"bare"));
    // These checks run only if the handle led to a node. The content's own label is then the
    // spoken text, since the request has neither title nor message.
    if (card->GetContent() != nullptr)
    {
        EXPECT_EQ(card->ChildCount(), 1u) << "a bare card holds its content alone";
        EXPECT_EQ(WindowStr(card->GetAnnouncement()), "custom");
    }
}

TEST(Toasts, PostingFromFourThreadsAccountsForEveryId)
{
    ToastRig rig;
    rig.host->SetMaxShown(8);
    std::vector<u64> shown;
    // The vector has no lock, so this callback must run on the thread that ticks the host and not
    // on the posting threads.
    rig.host->SetOnPosted([&](u64 id, ToastCard const&) { shown.push_back(id); });
    constexpr int kThreads = 4;
    constexpr int kPosts = 1000;
    static char8_t const* const kKeys[kThreads] = {u8"k0", u8"k1", u8"k2", u8"k3"};
    // There is one inner list per thread, and the outer vector gets its full size before any
    // thread starts. Each thread then appends to its own list alone, and no lock is needed.
    std::vector<std::vector<u64>> returned(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPosts; ++i)
                {
                    ToastRequest request;
                    request.Title = core::String(u8"t");
                    // Every tenth merges into a key its thread reuses.
                    if (i % 10 == 0)
                        request.Key = core::String(kKeys[t]);
                    // The id is returned at once on the posting thread, before a card need exist,
                    // so ids have to be handed out without two threads getting the same one.
                    returned[static_cast<usize>(t)].push_back(rig.host->PostFromAnyThread(std::move(request)));
                }
            });
    // The main thread ticks and dismisses while the others are still posting, so arrivals overlap
    // with changes to the queue. Dismissing everything keeps making room for new cards.
    for (int frame = 0; frame < 200; ++frame)
    {
        rig.host->Tick(0.001f);
        rig.host->DismissAll();
    }
    // All threads must be finished before their lists are read. The tick that follows takes in
    // whatever arrived after the last frame.
    for (std::thread& thread : threads)
        thread.join();
    rig.host->Tick(0.0f);
    // Ids run from 1 to 4 × 1000 = 4000, so 4001 entries let an id be used directly as an index,
    // with entry 0 left unused.
    std::vector<int> seen(kThreads * kPosts + 1, 0);
    for (auto const& ids : returned)
        for (u64 id : ids)
        {
            // The range is checked before the id is used as an index, so a bad id stops the test
            // instead of writing outside the vector.
            ASSERT_GE(id, 1u);
            ASSERT_LE(id, static_cast<u64>(kThreads * kPosts));
            ++seen[id];
        }
    // A count of 0 would be a lost id and 2 an id given out twice, so each one from 1 to 4000 must
    // be exactly 1.
    for (usize id = 1; id < seen.size(); ++id)
        ASSERT_EQ(seen[id], 1) << id;
    // Every id was shown, is waiting or is shown, or merged into another.
    usize accounted = shown.size() + rig.host->WaitingCount();
    // How many posts are shown or merged depends on the timing of the threads, so only the bounds
    // can be checked: no more than 4000, and more than none.
    EXPECT_LE(accounted, static_cast<usize>(kThreads * kPosts));
    EXPECT_GT(accounted, 0u);
}

} // namespace
} // namespace foundation::gui::testing
