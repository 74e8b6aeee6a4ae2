// Menus: mnemonics, row defaults and drawing, activation order, command
// binding, scrolling, focus, type-to-select, submenus with the deferred
// hover, the menu bar and the tooltip widget, through a real dispatcher.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Input/Tooltip.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/Drawable.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Loader.h"

#include <random>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Copies the bytes by length, so the view needs no terminator and the returned string stays valid
// after the viewed text changes. That lets expected values be written as ordinary char literals,
// with UTF-8 as raw bytes.
std::string MenuStr(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Reads the whole style, swaps the font and writes it back, so colour and the other settings stay
// as they were. The style holds a bare font pointer, so the face behind it has to outlive the
// node's use of it.
void MenuUseFont(UINode& node, fonts::CachedFont* font)
{
    UINode::TextStyle style = node.GetTextStyle();
    style.Font = font;
    node.ChangeTextStyle(style);
}

// Checks the type before reading the data: a variant that holds anything but a bool counts as
// false instead of being read as the wrong type.
bool MenuTrue(core::Variant const& v)
{
    return v.Is<bool>() && *static_cast<bool const*>(v.Data());
}

// A text that does not parse records a failure but does not stop the caller, which goes on with a
// default keystroke. The printed text shows which key was at fault.
Keystroke MenuKey(char const* text)
{
    Optional<Keystroke> const k = ParseKeystroke(View(text));
    EXPECT_TRUE(k.HasValue()) << text;
    return k.HasValue() ? k.Value() : Keystroke{};
}

// A dispatcher with one menu that starts outside the node tree; each test parents it by opening
// it. The face is declared before the menu, so the rig's reference to the menu is dropped before
// the face is destroyed.
struct MenuRig : DispatcherRig
{
    BlockFace face;
    core::RefPtr<Menu> menu = core::MakeRef<Menu>(core::DefaultAllocator());

    // The font goes on the menu before any rows are added, and the root is laid out once so that
    // popups have a sized area to open in.
    explicit MenuRig(float width = 400.0f, float height = 400.0f) : DispatcherRig(width, height)
    {
        MenuUseFont(*menu, &face.cached);
        root->UpdateLayout();
    }

    // Moves both clocks on by the same time: the dispatcher takes seconds and the context
    // nanoseconds, so 0.2 becomes about 200,000,000. Timed behaviour such as hover delays, arrow
    // scrolling and the type-to-select pause moves on only when a test calls this.
    void Frame(float seconds)
    {
        dispatcher.Tick(seconds);
        context->Update(static_cast<core::Duration>(seconds * 1e9));
    }
    // Routes the text straight to the focused node, with no key press before it. With no focus the
    // ASSERT leaves this helper only; the calling test carries on with the failure recorded.
    void Text(char const* text)
    {
        Node* const target = dispatcher.GetFocusNode();
        ASSERT_NE(target, nullptr);
        TextInputEvent event(target, View(text));
        target->RouteEvent(event);
    }
    // Gives "-" both when nothing has focus and when the focus is on something that is not a menu
    // item, such as the menu itself right after opening. The type check has to come before the
    // cast, since any node can hold focus.
    std::string FocusedText() const
    {
        Node* const focus = dispatcher.GetFocusNode();
        if (focus == nullptr || !core::IsSameOrDerivedFrom(&focus->GetType(), MenuItem::StaticType()))
            return "-";
        return MenuStr(static_cast<MenuItem*>(focus)->GetText());
    }
};

// Records its draws.
class MenuProbeDrawable : public Drawable
{
public:
    // Puts nothing in the batch. The count tells whether the row chose the icon, and the rectangle
    // tells where it placed it.
    void Draw(DrawContext&, Rect const& rect) override
    {
        ++draws;
        last = rect;
    }
    int draws = 0;
    Rect last;
};

TEST(MenuRows, ParseMnemonic)
{
    struct Case
    {
        char const* text;
        char const* shown;
        char32_t mnemonic;
        // Byte offsets into the shown text, not the source, with the end exclusive. Both are 0
        // when there is no mnemonic.
        u64 start;
        u64 end;
    };
    // In "A&&B&c&d" the doubled sign becomes one literal '&', then "&c" sets the mnemonic at byte
    // 3 of "A&Bc&d"; the last '&' stays, because only the first mnemonic is taken. Sigma takes two
    // bytes, so its range is 0 to 2. 'A' comes back as 'a', while U+03A3 comes back unchanged.
    Case const cases[] = {
        {"Save &As", "Save As", U'a', 5, 6}, {"Save && Exit", "Save & Exit", 0, 0, 0},
        {"&A &B", "A &B", U'a', 0, 1},       {"Trailing&", "Trailing&", 0, 0, 0},
        {"A&&B&c&d", "A&Bc&d", U'c', 3, 4},  {"&\xCE\xA3x", "\xCE\xA3x", 0x3A3, 0, 2},
    };
    for (Case const& c : cases)
    {
        ParsedMnemonic const parsed = ParseMnemonic(View(c.text));
        EXPECT_EQ(MenuStr(parsed.Text), c.shown) << c.text;
        EXPECT_EQ(parsed.Mnemonic, c.mnemonic) << c.text;
        EXPECT_EQ(parsed.Start, c.start) << c.text;
        EXPECT_EQ(parsed.End, c.end) << c.text;
    }
}

TEST(MenuRows, DefaultsWidthAndCommandBinding)
{
    MenuSeparator separator;
    EXPECT_EQ(separator.RowHeight(), 9.0f);
    EXPECT_TRUE(NearColor(separator.GetLineColor(), core::Color(0.32f, 0.34f, 0.40f, 1.0f)));
    EXPECT_EQ(MenuStr(separator.GetTag()), "menuseparator");

    BlockFace face;
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    MenuUseFont(*item, &face.cached);
    EXPECT_EQ(item->RowHeight(), 26.0f);
    EXPECT_TRUE(NearColor(item->GetHighlightColor(), core::Color(0.24f, 0.40f, 0.62f, 1.0f)));
    EXPECT_TRUE(NearColor(item->GetCheckColor(), core::Color(0.88f, 0.90f, 0.94f, 1.0f)));
    // A row height below 1 is raised to 1, so a row never collapses to nothing.
    item->SetRowHeight(0.0f);
    EXPECT_EQ(item->RowHeight(), 1.0f);
    int widthChanges = 0;
    // Installed after the font is set, so the two calls counted below are the ones from SetText
    // and SetShortcut.
    item->SetOnWidthChanged([&] { ++widthChanges; });
    item->SetText(u8"&Open");
    // The face is 10 px per character and the '&' is not measured, so "Open" is 40. The 22 and 14
    // are charged with or without a shortcut; "Ctrl+O" then adds 6 x 10 for its text and 24 more.
    EXPECT_EQ(item->PreferredWidth(), 40.0f + 22.0f + 14.0f) << "no shortcut: no shortcut cell";
    item->SetShortcut(u8"Ctrl+O");
    EXPECT_EQ(item->PreferredWidth(), 40.0f + 22.0f + 60.0f + 24.0f + 14.0f);
    EXPECT_EQ(widthChanges, 2);

    // Text set by hand survives binding; the shortcut comes from the command.
    item->OnBoundCommandText(u8"Command label", u8"", u8"F3");
    EXPECT_EQ(MenuStr(item->GetText()), "Open");
    EXPECT_EQ(MenuStr(item->GetShortcut()), "Ctrl+O");
    auto bound = core::MakeRef<MenuItem>(core::DefaultAllocator());
    // No text was set by hand on this row, so each binding call may replace both the label and the
    // shortcut that the call before it left.
    bound->OnBoundCommandText(u8"&First", u8"", u8"F3");
    bound->OnBoundCommandText(u8"&Second", u8"", u8"F4");
    EXPECT_EQ(MenuStr(bound->GetText()), "Second") << "a label that came from the command follows it";
    EXPECT_EQ(bound->GetMnemonic(), U's');
    EXPECT_EQ(MenuStr(bound->GetShortcut()), "F4");

    // A bound checkable row follows its command, silently.
    int toggles = 0;
    bound->SetCheckable(true);
    bound->SetOnToggled([&](bool) { ++toggles; });
    // The row takes its enabled and checked state from the command here. The toggle callback stays
    // silent, since the change came from the command and not from the row.
    bound->OnBoundCommandState(BoundCommandState{true, true, {}});
    EXPECT_TRUE(bound->IsChecked());
    EXPECT_EQ(bound->GetWidgetStates(), WidgetState::Checked);
    bound->OnBoundCommandState(BoundCommandState{false, false, {}});
    EXPECT_FALSE(bound->IsChecked());
    EXPECT_FALSE(bound->IsEnabled());
    EXPECT_EQ(toggles, 0);
    bound->SetChecked(false);
    EXPECT_EQ(toggles, 0) << "unchanged: nothing called";
    // The row is still disabled from the last bound state, yet setting a new value in code changes
    // it and calls the callback. Disabling a row does not block SetChecked.
    bound->SetChecked(true);
    EXPECT_EQ(toggles, 1);
}

// Serves one SVG picture, "open.svg"; keeps every name asked for.
class MenuIconResources final : public IResourceProvider
{
public:
    // Parses the picture once. If that fails, the pointer stays null and later lookups of
    // "open.svg" find nothing, so the failure is reported here as well.
    MenuIconResources() : IResourceProvider(core::DefaultAllocator())
    {
        auto loaded = vg::svg::SVGLoader::Load(core::String(
            u8"<svg xmlns='http://www.w3.org/2000/svg' width='14' height='14'><rect width='14' height='14'/></svg>"));
        EXPECT_TRUE(loaded);
        if (loaded)
            picture = std::make_unique<vg::svg::SVGDocument>(std::move(loaded.Value()));
    }
    // Records the name too, so an exact match on the asked list also proves that no image lookup
    // was made alongside the SVG one.
    image::ImageData const* LoadImage(core::StringView name) override
    {
        asked.push_back(MenuStr(name));
        return nullptr;
    }
    bool LoadText(core::StringView, core::String&) override { return false; }
    // The provider keeps ownership of the document and hands out a bare pointer, so the result is
    // good only while this object lives.
    vg::svg::SVGDocument const* LoadSvg(core::StringView name) override
    {
        asked.push_back(MenuStr(name));
        return MenuStr(name) == "open.svg" ? picture.get() : nullptr;
    }
    std::unique_ptr<vg::svg::SVGDocument> picture;
    std::vector<std::string> asked;
};

// A row bound to a command shows the picture its icon names; a name that
// finds nothing, or none, keeps what the row shows.
TEST(MenuRows, BoundRowsShowTheCommandsIcon)
{
    DispatcherRig rig;
    MenuIconResources resources;
    rig.context->SetResourceProvider(&resources);
    Command* const open = rig.context->DefineCommand(u8"open");
    open->SetLabel(u8"&Open");
    open->SetIcon(u8"open.svg");
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    item->SetCommand(u8"open");
    rig.root->AddChild(item.Get());
    // The row picks up its command's label and icon during the context update, not when SetCommand
    // or AddChild is called, so the checks have to come after it.
    rig.context->Update(0);
    EXPECT_EQ(MenuStr(item->GetText()), "Open");
    EXPECT_EQ(resources.asked, (std::vector<std::string>{"open.svg"}));
    core::RefPtr<Drawable> const shown = item->GetIcon();
    ASSERT_NE(shown.Get(), nullptr);
    // "missing.svg" is asked for and not found; the empty name is never asked for at all. That is
    // why the final list has two entries and not three.
    for (char const* name : {"missing.svg", ""})
    {
        open->SetIcon(View(name));
        rig.context->Update(0);
        // Compares the drawable objects themselves, so even rebuilding an identical picture would
        // fail.
        EXPECT_EQ(item->GetIcon().Get(), shown.Get()) << name;
    }
    EXPECT_EQ(resources.asked, (std::vector<std::string>{"open.svg", "missing.svg"}));
    rig.root->RemoveChild(item.Get());
    // The resources are declared after the rig and so are destroyed before it. The context has to
    // let go of the provider first, or it would hold a dangling pointer while the rig is torn
    // down.
    rig.context->SetResourceProvider(nullptr);
}

TEST(MenuRows, ActivationOrder)
{
    DispatcherRig rig;
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    rig.root->AddChild(item.Get());
    std::vector<std::string> order;
    item->SetCheckable(true);
    item->SetOnToggled([&](bool on) { order.push_back(on ? "toggled on" : "toggled off"); });
    item->SetOnPicked([&] { order.push_back("picked"); });
    // Listens on the parent, so the activate event must travel up from the row and must do so
    // before the row's own activated callback runs.
    rig.root->AddEventListener(EventType::Activate,
                               [&](Event const& e)
                               {
                                   // This inner name hides the menu row of the same name. The row
                                   // number is -1 for a menu row's activation.
                                   auto const& item = static_cast<ItemEvent const&>(e);
                                   order.push_back("activate " + std::to_string(item.m_row));
                               });
    item->SetOnActivated([&] { order.push_back("activated"); });
    // The toggle comes first, so the picked, activate and activated handlers already see the new
    // checked state.
    EXPECT_TRUE(item->OnActivate());
    EXPECT_EQ(order, (std::vector<std::string>{"toggled on", "picked", "activate -1", "activated"}));
    EXPECT_TRUE(item->IsChecked());
}

TEST(MenuRows, DrawingCheckIconArrowAndScrollArrow)
{
    BlockFace face;
    DrawFixture f;
    f.vg.SetAnalyticBoxes(false);
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    auto icon = core::MakeRef<MenuProbeDrawable>(core::DefaultAllocator());
    item->SetIcon(core::RefPtr<Drawable>(icon.Get()));
    item->SetCheckable(true);
    // The row is 26 px high. The icon's expected y of 6 is what centres a 14 px box in it: (26 -
    // 14) / 2.
    Rect const row(0, 0, 200, 26);
    item->OnDraw(f.ctx, row);
    EXPECT_EQ(icon->draws, 1) << "unchecked: the icon";
    EXPECT_NEAR(icon->last.x, 4.0f, 1e-4);
    EXPECT_NEAR(icon->last.y, 6.0f, 1e-4);
    item->SetCheckedSilently(true);
    item->OnDraw(f.ctx, row);
    EXPECT_EQ(icon->draws, 1) << "checked: the mark instead of the icon";
    // The check polyline (cx-4, cy) -> (cx-1, cy+3.5) -> (cx+5, cy-4) at
    // width 1.6 around cx = 11, cy = 13 (miter joins reach a little beyond).
    Rect const ink = InkOf(f.Batch(), item->GetCheckColor());
    EXPECT_GT(ink.width, 0.0f);
    EXPECT_NEAR(ink.x, 7.0f, 1.0f);
    EXPECT_NEAR(ink.x + ink.width, 16.0f, 1.2f);
    EXPECT_NEAR(ink.y, 9.0f, 1.2f);
    EXPECT_NEAR(ink.y + ink.height, 16.5f, 2.0f) << "the miter join at the bottom reaches below";

    // Right-to-left: the submenu arrow (x+11, t), (x+11, t+8), (x+6, t+4).
    DrawFixture g;
    g.vg.SetAnalyticBoxes(false);
    auto sub = core::MakeRef<MenuSubItem>(core::DefaultAllocator());
    sub->SetLayoutDirection(LayoutDirection::Rtl);
    sub->OnDraw(g.ctx, row);
    // With x = 0 and t = (26 - 8) / 2 = 9, the three points span x from 6 to 11 and y from 9 to
    // 17. In this direction the arrow sits at the left end of the row.
    Rect const arrow = InkOf(g.Batch(), sub->ArrowColor());
    EXPECT_NEAR(arrow.x, 6.0f, 1.0f);
    EXPECT_NEAR(arrow.x + arrow.width, 11.0f, 1.0f);
    EXPECT_NEAR(arrow.y, 9.0f, 1.0f);
    EXPECT_NEAR(arrow.y + arrow.height, 17.0f, 1.0f);

    // A scroll arrow that is not live draws at 35 % alpha.
    DrawFixture h;
    MenuScrollArrow scroll(true);
    scroll.SetLive(false);
    scroll.OnDraw(h.ctx, Rect(0, 0, 100, 16));
    bool dim = false;
    // One vertex at alpha 0.35 is enough. The factor 1.0 stands for the arrow colour's own alpha,
    // which the dimming multiplies.
    for (vg::VGVertex const& v : h.Batch().m_vertices)
        dim = dim || std::fabs(v.color.a - 0.35f * 1.0f) < 1e-3f;
    EXPECT_TRUE(dim);
    EXPECT_TRUE(scroll.IsAccessHidden());
    EXPECT_FALSE(scroll.IsTabFocusable());
}

TEST(MenuPopup, MaximumHeightScrollingAndWheel)
{
    MenuRig rig(400.0f, 400.0f);
    // Adds 4 px of height in all: 14 rows need 364 + 4 = 368, within the 380 limit, and 15 rows
    // need 394, beyond it.
    rig.menu->SetPadding(Thickness{0, 2, 0, 2});
    for (int i = 0; i < 14; ++i)
        rig.menu->AddItem(u8"Item");
    rig.menu->Open(*rig.root, {10, 0});
    ASSERT_TRUE(rig.menu->IsOpen());
    // The limit is the 400 px root height less 20.
    EXPECT_EQ(rig.menu->MeasureItems().maximumHeight, 380.0f);
    EXPECT_FALSE(rig.menu->Scrolls()) << "14 x 26 = 364 fits in 380";
    rig.menu->AddItem(u8"Item");
    // MeasureItems works from the current rows, so it reports the need to scroll at once. The
    // arrows are looked at after the layout pass below.
    EXPECT_TRUE(rig.menu->MeasureItems().scrolls) << "15 x 26 = 390 does not";
    rig.root->UpdateLayout();
    ASSERT_TRUE(rig.menu->Scrolls());
    ASSERT_NE(rig.menu->GetUpArrow(), nullptr);
    EXPECT_FALSE(rig.menu->GetUpArrow()->IsLive()) << "dim at scroll 0";
    EXPECT_TRUE(rig.menu->GetDownArrow()->IsLive());

    rig.dispatcher.InjectMouseWheel({20, 100}, {0, -1}, 0);
    EXPECT_FLOAT_EQ(rig.menu->GetItemScroll(), 40.0f) << "40 px per wheel step";

    // Hovering the down arrow scrolls 360 px/s, clamped at the end.
    rig.menu->ScrollBy(-40.0f);
    MenuScrollArrow* const down = rig.menu->GetDownArrow();
    // A point inside the arrow, halfway down its 16 px height. It is converted after layout,
    // because the arrow's place depends on it.
    core::Float2 const p = down->ConvertToRootSpace({5, 8});
    rig.dispatcher.InjectMouseMove(p, 0);
    ASSERT_TRUE(down->IsHovered());
    // Two uneven frames add up to 0.03 s, so 360 x 0.03 = 10.8 px; the distance follows elapsed
    // time, not the number of frames.
    rig.Frame(0.01f);
    rig.Frame(0.02f);
    EXPECT_NEAR(rig.menu->GetItemScroll(), 360.0f * 0.03f, 0.01f);
    // One more second at 360 px/s is far more than the content allows, so the scroll has to stop
    // at the maximum.
    for (int i = 0; i < 20; ++i)
        rig.Frame(0.05f);
    // Content height less the visible part, which is the popup height without 4 px of padding and
    // 32 px for the two arrows. For a popup at the 380 px limit that is 390 - 344 = 46.
    float const maxScroll = 390.0f - (rig.menu->GetHeight() - 4.0f - 32.0f);
    EXPECT_NEAR(rig.menu->GetItemScroll(), maxScroll, 0.01f);
    EXPECT_FALSE(down->IsLive()) << "dim at the maximum";
    rig.dispatcher.InjectMouseMove({300, 300}, 0);
    // Moving the pointer away does not itself end the ticking; the arrow notices on its next tick,
    // so one more frame is needed.
    rig.Frame(0.02f);
    EXPECT_FALSE(down->IsTicking()) << "leaving stops the scroll at the next tick";
}

TEST(MenuPopup, FocusWrapsPastSeparatorsAndDisabledRows)
{
    MenuRig rig;
    rig.menu->AddItem(u8"One");
    rig.menu->AddSeparator();
    rig.menu->AddItem(u8"Two")->SetEnabled(false);
    rig.menu->AddItem(u8"Three");
    rig.menu->Open(*rig.root, {10, 10});
    rig.root->UpdateLayout();
    EXPECT_EQ(rig.dispatcher.GetFocusNode(), rig.menu.Get()) << "focus moves into the popup";
    // With focus on the menu itself and on no row, down starts at the first row. The next press
    // skips both the separator and the disabled "Two".
    EXPECT_TRUE(rig.root->RunCommand(u8"menu.down"));
    EXPECT_EQ(rig.FocusedText(), "One");
    rig.root->RunCommand(u8"menu.down");
    EXPECT_EQ(rig.FocusedText(), "Three");
    rig.root->RunCommand(u8"menu.down");
    EXPECT_EQ(rig.FocusedText(), "One") << "wraps";
    rig.root->RunCommand(u8"menu.up");
    EXPECT_EQ(rig.FocusedText(), "Three");
    // Items include the disabled row but not the separator; rows include both.
    EXPECT_EQ(rig.menu->ItemCount(), 3u);
    EXPECT_EQ(rig.menu->RowCount(), 4u);

    Menu empty;
    // With no rows there is nothing to look for, so the search gives up and returns false instead
    // of going round.
    EXPECT_FALSE(empty.FocusItem(0, 1));
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_FALSE(empty.Close());
    EXPECT_FALSE(empty.OpenAtPoint(1, 1)) << "no parent";
}

// Up and down over random menus of rows, separators and disabled rows,
// against a plain model: from the row after (or before) the focused one,
// or from the first (or last) with none focused, the first enabled row
// going that way round the list; nothing moves when no row is enabled.
TEST(MenuPopup, UpAndDownWrapAsAPlainModelDoes)
{
    // A fixed seed: the generator's sequence is set by the C++ standard, so a failing round and
    // press can be repeated exactly.
    std::mt19937 random(2027);
    for (int round = 0; round < 150; ++round)
    {
        MenuRig rig;
        int const rows = 1 + static_cast<int>(random() % 8);
        std::vector<int> kinds; // 0 enabled, 1 disabled, 2 separator
        for (int row = 0; row < rows; ++row)
        {
            kinds.push_back(static_cast<int>(random() % 3));
            if (kinds.back() == 2)
                rig.menu->AddSeparator();
            else
            {
                std::string const label = "R" + std::to_string(row);
                MenuItem* item = rig.menu->AddItem(View(label.c_str()));
                item->SetEnabled(kinds.back() == 0);
            }
        }
        rig.menu->Open(*rig.root, {10, 10});
        rig.root->UpdateLayout();
        int focused = -1;
        for (int press = 0; press < 12; ++press)
        {
            int const step = random() % 2 == 0 ? 1 : -1;
            // The candidate may be -1 or equal to the row count here; it is wrapped into range
            // only when used as an index.
            int start = focused < 0 ? (step > 0 ? 0 : rows - 1) : focused + step;
            // One try per row is enough to go once round. The focused row itself comes last, so
            // when it is the only enabled one the focus stays on it.
            for (int tries = 0; tries < rows; ++tries, start += step)
            {
                // The remainder of a negative number is zero or negative in C++, so the count is
                // added before the second remainder. With 3 rows, up from row 0 gives start = -1,
                // then -1 + 3 = 2, the last row.
                int const index = ((start % rows) + rows) % rows;
                if (kinds[static_cast<usize>(index)] == 0)
                {
                    focused = index;
                    break;
                }
            }
            rig.root->RunCommand(step > 0 ? u8"menu.down" : u8"menu.up");
            // With no enabled row the model stays at -1 and the focus stays on the menu, which
            // FocusedText reports as "-".
            std::string const expected = focused < 0 ? "-" : "R" + std::to_string(focused);
            ASSERT_EQ(rig.FocusedText(), expected) << "round " << round << " press " << press;
        }
    }
}

TEST(MenuPopup, TypeToSelect)
{
    MenuRig rig;
    int picked = 0;
    // The one row with a mnemonic. The four others have none, so typing 'b' can only search and
    // never activates.
    rig.menu->AddItem(u8"&Open", [&] { ++picked; });
    rig.menu->AddItem(u8"Bold");
    rig.menu->AddItem(u8"Back");
    rig.menu->AddItem(u8"Bee");
    rig.menu->AddItem(u8"Below");
    bool closed = false;
    rig.menu->SetOnClosed([&](PopupCloseReason) { closed = true; });
    rig.menu->Open(*rig.root, {10, 10});
    rig.root->UpdateLayout();
    rig.Text("o");
    EXPECT_EQ(picked, 0) << "text aimed at the menu itself, not a row, is ignored";
    // Typed text counts only once a row has focus. The search then starts from "Open", the first
    // row.
    rig.menu->FocusFirstItem();
    rig.Text("b");
    EXPECT_EQ(rig.FocusedText(), "Bold");
    // Half a second is short enough to keep the search going, so the next 'b' is added to it. A
    // run of one repeated letter steps on to the next match instead of looking for "bb".
    rig.Frame(0.5f);
    rig.Text("b");
    EXPECT_EQ(rig.FocusedText(), "Back") << "the same letter cycles";
    rig.Frame(0.5f);
    rig.Text("b");
    EXPECT_EQ(rig.FocusedText(), "Bee");
    rig.Frame(0.2f);
    rig.Text("e");
    EXPECT_EQ(rig.FocusedText(), "Bee") << "'bbbe' matches no row: focus stays";
    rig.Frame(1.5f);
    // From "Bee" the new 'b' moves on to "Below". Adding 'e' keeps the focus there, although "Bee"
    // also starts with "be".
    rig.Text("b");
    rig.Text("e");
    EXPECT_EQ(rig.FocusedText(), "Below") << "a pause starts a new search: b then e from the next row";
    EXPECT_EQ(picked, 0);
    // The capital matches the mnemonic 'o' although the search text is still pending. Activating
    // the row runs its callback and closes the menu.
    rig.Text("O");
    EXPECT_EQ(picked, 1) << "the unique mnemonic activates its row";
    EXPECT_TRUE(closed);

    struct Fold
    {
        char32_t in;
        char32_t out;
    };
    // Covers the edges of the ranges: U+00D7 is a sign in the middle of the Latin-1 capitals,
    // U+03A2 is unassigned, and U+0130 has no single-character simple folding. In one Latin block
    // the capitals are the even numbers, in another the odd ones, hence both U+0100 and U+0139.
    Fold const folds[] = {{U'A', U'a'},   {0xD7, 0xD7},   {0xC0, 0xE0},   {0x130, 0x130}, {0x3A2, 0x3A2},
                          {0x3A3, 0x3C3}, {0x178, 0xFF},  {0x400, 0x450}, {0x410, 0x430}, {0x139, 0x13A},
                          {0x14A, 0x14B}, {0x17D, 0x17E}, {0x100, 0x101}, {0x101, 0x101}, {U'1', U'1'}};
    for (Fold const& fold : folds)
        EXPECT_EQ(FoldSimpleCase(fold.in), fold.out) << static_cast<u32>(fold.in);
    // The text starts with U+0178 and the prefix is its small form, U+00FF. The literal is split
    // because 'b' and 'e' are hex digits and would otherwise be read as part of the escape before
    // them.
    EXPECT_TRUE(StartsWithIgnoringCase(u8"\xC5\xB8"
                                       "ber",
                                       u8"\xC3\xBF"));
    EXPECT_TRUE(StartsWithIgnoringCase(u8"abc", u8""));
    EXPECT_FALSE(StartsWithIgnoringCase(u8"ab", u8"abc"));
}

TEST(MenuPopup, SubmenusDeferredHoverKeysAndChainClosing)
{
    MenuRig rig;
    Menu* const sub = rig.menu->AddSubMenu(u8"&More");
    rig.menu->AddItem(u8"Second");
    rig.menu->AddItem(u8"Third");
    int picked = 0;
    sub->AddItem(u8"Deep", [&] { ++picked; });
    for (int i = 0; i < 4; ++i)
        sub->AddItem(u8"Filler");
    rig.menu->Open(*rig.root, {10, 10});
    rig.root->UpdateLayout();
    auto* const subRow = static_cast<MenuSubItem*>(rig.menu->RowAt(0));
    ASSERT_EQ(subRow->GetSubMenu(), sub);
    EXPECT_EQ(sub->GetHeadingRow(), subRow);
    // The submenu keeps the raw title, while its row parses the '&' out of it.
    sub->SetTitle(u8"&Renamed");
    EXPECT_EQ(MenuStr(subRow->GetText()), "Renamed") << "the title renames the row";

    // Keyboard: "menu.right" opens and focuses; "menu.left" in the submenu closes it.
    subRow->RequestFocus();
    rig.root->RunCommand(u8"menu.right");
    ASSERT_TRUE(sub->IsOpen());
    EXPECT_EQ(rig.FocusedText(), "Deep");
    EXPECT_TRUE(subRow->IsLit());
    rig.root->RunCommand(u8"menu.left");
    EXPECT_FALSE(sub->IsOpen());
    EXPECT_TRUE(rig.menu->IsOpen());
    rig.menu->RowAt(1)->RequestFocus();
    rig.root->RunCommand(u8"menu.left");
    EXPECT_TRUE(rig.menu->IsOpen()) << "the top menu passes it on";

    // Hover opens the submenu; heading for it across another row defers.
    core::Float2 const subPoint = subRow->ConvertToRootSpace({20, 13});
    // Hovering opens the submenu at once, with no frame in between. Only switching away from an
    // open one is deferred.
    rig.dispatcher.InjectMouseMove(subPoint, 0);
    ASSERT_TRUE(sub->IsOpen());
    // The submenu needs a layout before its origin can be read; the hover path below is aimed at
    // that position.
    rig.root->UpdateLayout();
    core::Float2 const subOrigin = sub->ConvertToRootSpace({0, 0});
    EXPECT_GE(subOrigin.x, rig.menu->ConvertToRootSpace({0, 0}).x + rig.menu->GetWidth() - 0.5f);
    MenuRow* const second = rig.menu->RowAt(1);
    // A point still over the second row but 2 px short of the submenu's left edge, so the move
    // from the heading row clearly goes towards the submenu.
    core::Float2 const towards(subOrigin.x - 2.0f, second->ConvertToRootSpace({0, 13}).y);
    rig.dispatcher.InjectMouseMove(towards, 0);
    ASSERT_TRUE(second->IsHovered());
    EXPECT_TRUE(sub->IsOpen()) << "heading for the submenu keeps it open";
    EXPECT_EQ(rig.menu->GetHoverRow(), second);
    // 0.2 s is below the 0.3 s rest; the further 0.15 s makes 0.35 s and passes it. The pointer
    // does not move in between.
    rig.Frame(0.2f);
    EXPECT_TRUE(sub->IsOpen());
    rig.Frame(0.15f);
    EXPECT_FALSE(sub->IsOpen()) << "resting 0.3 s on the row switches to it";
    EXPECT_EQ(rig.FocusedText(), "Second");

    // Activating a row of the submenu closes the whole chain.
    subRow->HandleActivate();
    ASSERT_TRUE(sub->IsOpen());
    // The pick runs through the submenu's row, and the close then goes up through the parent menu
    // as well as the submenu.
    sub->RowAt(0)->HandleActivate();
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(sub->IsOpen());
    EXPECT_FALSE(rig.menu->IsOpen());
    EXPECT_FALSE(rig.menu->IsDisplayed());
}

TEST(MenuPopup, OpeningVariantsUseTheirOptions)
{
    MenuRig rig;
    auto& host = rig.Box(*rig.root, "host", 50, 50, 40, 20);
    rig.menu->AddItem(u8"A");
    Menu* const sub = rig.menu->AddSubMenu(u8"S");
    sub->AddItem(u8"B");
    int opening = 0;
    rig.menu->SetOnOpening([&](Menu&) { ++opening; });
    // Looks the popup up afresh on each call. The options belong to the dispatcher's popup entry,
    // so a pointer taken for one opening must not be used after the menu closes or opens again.
    auto optionsOf = [&](Node& popup) { return rig.dispatcher.PopupOptionsAt(rig.dispatcher.FindPopup(popup)); };

    // The host is both the parent and the anchor here. The menu had no parent before, and this
    // kind of opening does not ask for it to be put back afterwards.
    rig.menu->OpenBelow(host, host);
    PopupOptions const* o = optionsOf(*rig.menu);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, PopupKind::Auto);
    EXPECT_FALSE(o->modal);
    EXPECT_TRUE(o->takeFocus);
    EXPECT_EQ(o->anchor, &host);
    EXPECT_EQ(o->placement.side, PopupSide::Below);
    EXPECT_TRUE(o->placement.fitToSpace);
    EXPECT_TRUE(o->sizeToContent);
    EXPECT_FALSE(o->returnHome);
    EXPECT_EQ(rig.menu->GetParent(), &host);
    rig.menu->OpenBelow(host, host);
    EXPECT_EQ(opening, 1) << "already open: nothing changes";

    // Row 1 is the submenu's heading. Activating it opens the submenu under that row in the tree,
    // anchored to the row and placed at its end side, not below it.
    static_cast<MenuSubItem*>(rig.menu->RowAt(1))->HandleActivate();
    o = optionsOf(*sub);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->placement.side, PopupSide::End);
    EXPECT_TRUE(o->placement.alignContent);
    EXPECT_EQ(o->anchor, rig.menu->RowAt(1));
    EXPECT_EQ(sub->GetParent(), rig.menu->RowAt(1));
    rig.menu->Close();
    EXPECT_FALSE(sub->IsOpen());

    // Opening at a point uses a rectangle as the anchor and leaves the anchor node null.
    rig.menu->Open(*rig.root, {30, 40});
    o = optionsOf(*rig.menu);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->useAnchorRect);
    EXPECT_EQ(o->anchorRect.x, 30.0f);
    EXPECT_EQ(o->anchorRect.y, 40.0f);
    EXPECT_EQ(o->anchor, nullptr);
    rig.menu->Close();

    // OpenAtPoint works from the parent the menu already has, so the menu is first moved under the
    // host. That parent is where returnHome takes it when it closes.
    rig.menu->RemoveFromParent();
    host.AddChild(rig.menu.Get());
    EXPECT_TRUE(rig.menu->OpenAtPoint(5, 6));
    o = optionsOf(*rig.menu);
    EXPECT_TRUE(o->returnHome);
    rig.menu->Close();
    EXPECT_EQ(rig.menu->GetParent(), &host) << "back with its former parent";

    core::Variant const handle = host.HandleAs(Node::StaticType());
    EXPECT_TRUE(MenuTrue(rig.menu->OpenBelowNode(handle)));
    EXPECT_TRUE(optionsOf(*rig.menu)->returnHome);
    rig.menu->Close();
    // A variant holding a number names no node, so the call answers false and opens nothing.
    EXPECT_FALSE(MenuTrue(rig.menu->OpenBelowNode(core::Variant::From(3))));
}

TEST(MenuPopup, RowsThatLeaveUnlinkTheirSubmenus)
{
    // A submenu held elsewhere outlives ClearItems: renaming it must not
    // write into the freed row.
    core::RefPtr<Menu> kept;
    // Declared outside the inner block, as is the submenu, so both references outlive the menu
    // that owned the rows.
    core::RefPtr<MenuItem> keptRow;
    {
        auto menu = core::MakeRef<Menu>(core::DefaultAllocator());
        kept = core::MakeRef<Menu>(core::DefaultAllocator());
        menu->AdoptSubMenu(kept, u8"Kept");
        menu->ClearItems();
        EXPECT_EQ(kept->GetHeadingRow(), nullptr);
        kept->SetTitle(u8"Renamed");

        // A row removed by others is dropped and unlinked as well.
        Menu* const other = menu->AddSubMenu(u8"Other");
        MenuRow* const row = menu->RowAt(0);
        // Goes through the general child removal, not a menu call, so the menu has to notice the
        // loss itself and drop the row from its list.
        menu->RemoveChild(row);
        EXPECT_EQ(menu->RowCount(), 0u);
        EXPECT_EQ(other->GetHeadingRow(), nullptr);
        other->SetTitle(u8"Safe");

        keptRow = core::RefPtr<MenuItem>(menu->AddItem(u8"Row"));
    }
    // The menu is gone; the row it made is still held and hovered.
    MouseEvent enter(EventType::MouseEnter, keptRow.Get(), {0, 0}, MouseButton::Left, 0);
    // Hovering, a width change and activation would each normally concern the owning menu. They
    // have to cope with its absence, as it was destroyed at the end of the block above.
    keptRow->OnMouseEnter(enter);
    keptRow->WidthMayHaveChanged();
    keptRow->Activate();
    // The link object can still be read after the menu is gone; only its menu pointer has been
    // cleared.
    EXPECT_EQ(keptRow->GetLink()->menu, nullptr);
}

TEST(MenuPopup, MarkupChildrenBecomeRows)
{
    auto menu = core::MakeRef<Menu>(core::DefaultAllocator());
    menu->SetWidth(90.0f);
    // Children added to this host do not stay in it: each is turned into a row, put behind a
    // heading row or dropped, which is why the host is empty afterwards.
    Node* const host = menu->GetChildHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(menu->GetChildHost(), host) << "made once";
    // Holds although a width of 90 was set by hand before the child host was asked for.
    EXPECT_TRUE(menu->IsAutoWidth());
    auto sub = core::MakeRef<Menu>(core::DefaultAllocator());
    EXPECT_TRUE(sub->SetMarkupAttribute(u8"text", u8"&Recent"));
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    EXPECT_TRUE(item->SetMarkupAttribute(u8"text", u8"&Open"));
    EXPECT_TRUE(item->SetMarkupAttribute(u8"shortcut", u8"Ctrl+O"));
    host->AddChild(item.Get());
    host->AddChild(core::MakeRef<MenuSeparator>(core::DefaultAllocator()).Get());
    host->AddChild(core::MakeRef<UIWidget>(core::DefaultAllocator()).Get());
    host->AddChild(sub.Get());
    EXPECT_EQ(host->ChildCount(), 0u);
    // The item, the separator and the heading row of the submenu, in the order they were added.
    ASSERT_EQ(menu->RowCount(), 3u) << "the plain widget is dropped";
    EXPECT_EQ(menu->RowAt(0), item.Get());
    EXPECT_EQ(MenuStr(item->GetShortcut()), "Ctrl+O");
    auto* const row = static_cast<MenuSubItem*>(menu->RowAt(2));
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&row->GetType(), MenuSubItem::StaticType()));
    EXPECT_EQ(MenuStr(row->GetText()), "Recent");
    EXPECT_EQ(row->GetSubMenu(), sub.Get());
    EXPECT_EQ(MenuStr(sub->GetTitle()), "&Recent") << "adoption keeps the submenu's title";
    EXPECT_EQ(menu->SubMenuCount(), 1u);

    auto bar = core::MakeRef<MenuBar>(core::DefaultAllocator());
    auto file = core::MakeRef<Menu>(core::DefaultAllocator());
    file->SetTitle(u8"&File");
    bar->GetChildHost()->AddChild(file.Get());
    // The bar takes menus only. The loose item adds neither a menu nor a button, so the count
    // stays 1.
    bar->GetChildHost()->AddChild(core::MakeRef<MenuItem>(core::DefaultAllocator()).Get());
    ASSERT_EQ(bar->MenuCount(), 1u);
    EXPECT_EQ(bar->MenuAt(0), file.Get());
    EXPECT_EQ(MenuStr(bar->ButtonAt(0)->GetText()), "File");
}

TEST(MenuBarTests, LayoutAndClamps)
{
    BlockFace face;
    DispatcherRig rig(300, 200);
    auto bar = core::MakeRef<MenuBar>(core::DefaultAllocator());
    MenuUseFont(*bar, &face.cached);
    rig.root->AddChild(bar.Get());
    bar->AddMenu(u8"&File");
    bar->AddMenu(u8"Search");
    rig.root->UpdateLayout();
    ASSERT_EQ(bar->MenuCount(), 2u);
    // Text width plus 24: "File" gives 40 + 24 = 64 and "Search" 60 + 24 = 84. Each button starts
    // where the one before ends, and the bar is as wide as their sum.
    EXPECT_EQ(bar->ButtonAt(0)->GetWidth(), 64.0f);
    EXPECT_EQ(bar->ButtonAt(1)->GetWidth(), 84.0f);
    EXPECT_EQ(bar->ButtonAt(0)->GetPosition().x, 0.0f);
    EXPECT_EQ(bar->ButtonAt(1)->GetPosition().x, 64.0f);
    EXPECT_EQ(bar->GetWidth(), 148.0f);
    EXPECT_EQ(bar->GetHeight(), 28.0f);
    EXPECT_TRUE(bar->ButtonAt(0)->HasClass(u8"menubutton"));
    EXPECT_EQ(bar->ButtonAt(0)->GetMnemonic(), U'f');
    // An index past the end answers null for both buttons and menus, so callers can probe without
    // checking the count first.
    EXPECT_EQ(bar->ButtonAt(2), nullptr);
    EXPECT_EQ(bar->MenuAt(2), nullptr);

    bar->SetLayoutDirection(LayoutDirection::Rtl);
    bar->Relayout();
    // Right to left, the first button moves to the far end: 148 - 64 = 84, and the second starts
    // at 0.
    EXPECT_EQ(bar->ButtonAt(0)->GetPosition().x, 84.0f);
    EXPECT_EQ(bar->ButtonAt(1)->GetPosition().x, 0.0f);

    // Negative padding is raised to 0 and the bar height to at least 1, so no layout works with a
    // negative or empty size.
    bar->SetItemPadding(-5.0f);
    EXPECT_EQ(bar->GetItemPadding(), 0.0f);
    bar->SetBarHeight(0.0f);
    EXPECT_EQ(bar->GetBarHeight(), 1.0f);
}

TEST(MenuBarTests, OpenMenusSelectedKeyboardAndNoDispatcher)
{
    BlockFace face;
    DispatcherRig rig(400, 300);
    auto bar = core::MakeRef<MenuBar>(core::DefaultAllocator());
    MenuUseFont(*bar, &face.cached);
    rig.root->AddChild(bar.Get());
    Menu* const file = bar->AddMenu(u8"File");
    Menu* const edit = bar->AddMenu(u8"Edit");
    file->AddItem(u8"Open");
    edit->AddItem(u8"Undo");
    rig.root->UpdateLayout();
    Button* const fileButton = bar->ButtonAt(0);
    Button* const editButton = bar->ButtonAt(1);
    // Press and release at the same point make one click. The point is worked out on each call, so
    // it follows the button's current position.
    auto click = [&](Node& node)
    {
        core::Float2 const p = node.ConvertToRootSpace({5, 5});
        rig.dispatcher.InjectMouseDown(p, MouseButton::Left, 0);
        rig.dispatcher.InjectMouseUp(p, MouseButton::Left, 0);
    };

    // Pointer: hover opens nothing while idle, click opens, hover switches.
    rig.dispatcher.InjectMouseMove(editButton->ConvertToRootSpace({5, 5}), 0);
    EXPECT_EQ(bar->CurrentMenu(), nullptr);
    click(*fileButton);
    ASSERT_TRUE(file->IsOpen());
    EXPECT_EQ(bar->CurrentMenu(), file);
    EXPECT_TRUE(fileButton->HasClass(u8"selected"));
    rig.dispatcher.InjectMouseMove(editButton->ConvertToRootSpace({5, 5}), 0);
    EXPECT_TRUE(edit->IsOpen());
    EXPECT_FALSE(file->IsOpen());
    EXPECT_FALSE(fileButton->HasClass(u8"selected"));
    EXPECT_TRUE(editButton->HasClass(u8"selected"));
    click(*editButton);
    EXPECT_FALSE(edit->IsOpen()) << "clicking the open menu's button closes it";
    EXPECT_FALSE(editButton->HasClass(u8"selected"));
    EXPECT_EQ(bar->CurrentMenu(), nullptr);

    // Keyboard: f10 enters the bar; "menu.right" wraps; "menu.down" opens.
    EXPECT_TRUE(rig.root->RouteKeystroke(MenuKey("f10")));
    EXPECT_TRUE(fileButton->IsFocused());
    rig.root->RunCommand(u8"menu.left");
    EXPECT_TRUE(editButton->IsFocused()) << "wraps to the last";
    rig.root->RunCommand(u8"menu.right");
    EXPECT_TRUE(fileButton->IsFocused());
    // Opening by keyboard also moves the focus to the menu's first row, so the next command goes
    // to that row and not to the button.
    rig.root->RunCommand(u8"menu.down");
    ASSERT_TRUE(file->IsOpen());
    EXPECT_TRUE(file->RowAt(0)->IsFocused());
    EXPECT_FALSE(bar->OpenFromButton()) << "declined while a menu is open";
    // The focused row has no submenu to open, so the command passes from the menu to the bar,
    // which closes this menu and opens the next.
    rig.root->RunCommand(u8"menu.right");
    EXPECT_TRUE(edit->IsOpen()) << "along the bar with a menu open";
    EXPECT_TRUE(edit->RowAt(0)->IsFocused());
    EXPECT_TRUE(rig.root->RunCommand(u8"back"));
    EXPECT_FALSE(edit->IsOpen());
    EXPECT_FALSE(editButton->HasClass(u8"selected"));

    // A bar outside any root opens nothing and records nothing, so the menu
    // opens once the bar is in a root.
    auto loose = core::MakeRef<MenuBar>(core::DefaultAllocator());
    Menu* const looseMenu = loose->AddMenu(u8"Loose");
    looseMenu->AddItem(u8"x");
    // Opening fails with no dispatcher to show the popup. Had the bar recorded the menu as current
    // anyway, the second toggle below would count as a close and the menu would stay shut.
    loose->ToggleMenu(loose->ButtonAt(0), looseMenu);
    EXPECT_EQ(loose->CurrentMenu(), nullptr);
    EXPECT_FALSE(loose->ButtonAt(0)->HasClass(u8"selected"));
    rig.root->AddChild(loose.Get());
    loose->ToggleMenu(loose->ButtonAt(0), looseMenu);
    EXPECT_TRUE(looseMenu->IsOpen());
}

TEST(TooltipWidget, TagHitTestingMeasureAndBackground)
{
    BlockFace face;
    auto tip = core::MakeRef<Tooltip>(core::DefaultAllocator());
    EXPECT_EQ(MenuStr(tip->GetTag()), "tooltip");
    // The tooltip takes no part in hit testing, so the pointer keeps finding the node beneath it.
    EXPECT_FALSE(tip->IsHitTestVisible());
    EXPECT_TRUE(NearColor(tip->GetBackground(), core::Color(0.10f, 0.11f, 0.14f, 0.96f)));
    MenuUseFont(*tip, &face.cached);
    tip->SetText(u8"0123456789");
    // Ten characters at 10 px plus 12 px of padding across. The content measure below leaves the
    // padding out and gives 100.
    core::Float2 const size = tip->MeasureText();
    EXPECT_EQ(size.x, 112.0f);
    EXPECT_EQ(size.y, 22.0f);
    EXPECT_EQ(tip->MeasureContent({30.0f, 10.0f}).x, 100.0f) << "the available size is ignored";
    UINode::TextStyle style = tip->GetTextStyle();
    style.Color = core::Color(1.0f, 0.0f, 0.0f, 1.0f);
    tip->ChangeTextStyle(style);
    // The new colour has to reach the text object already built; setting the same text again is
    // not needed.
    EXPECT_TRUE(NearColor(tip->GetTextObject().GetColor(), style.Color)) << "recoloured without SetText";
}

// A submenu's own title, whole or in part, set back to it gives its row what
// a copy of those bytes gives: the old title is replaced before the row reads it.
TEST(MenuRows, OwnTitleSetBackMatchesACopy)
{
    std::string const longTitle = std::string(40, 'm') + "&tail";
    // A short title and one of 45 bytes, so a string that keeps short text in place and long text
    // on the heap would be tried both ways.
    for (std::string const& source : {std::string("a&bcdef"), longTitle})
    {
        // For "a&bcdef" these give the whole title, then "&bcdef" with its mnemonic first, then
        // "cdef" with none.
        for (core::u64 from : {core::u64(0), core::u64(1), core::u64(3)})
        {
            // An independent copy taken before any title is set, so the expected value cannot
            // change along with the menu's own text.
            std::string const copy = source.substr(from);
            auto own = core::MakeRef<Menu>(core::DefaultAllocator());
            auto fresh = core::MakeRef<Menu>(core::DefaultAllocator());
            Menu* const ownSub = own->AddSubMenu(View(""));
            Menu* const freshSub = fresh->AddSubMenu(View(""));
            ownSub->SetTitle(View(source.c_str()));
            freshSub->SetTitle(View(source.c_str()));
            // The argument is part of the very title being replaced. The new text has to be
            // secured before the old storage goes, or the row would read freed or overwritten
            // bytes.
            ownSub->SetTitle(ownSub->GetTitle().SubStr(from, copy.size()));
            freshSub->SetTitle(View(copy.c_str()));
            EXPECT_EQ(MenuStr(ownSub->GetTitle()), copy);
            ASSERT_NE(ownSub->GetHeadingRow(), nullptr);
            ASSERT_NE(freshSub->GetHeadingRow(), nullptr);
            // Compares with a row given the separate copy, so the expected text comes from the
            // same '&' parsing and is not worked out by hand here.
            EXPECT_EQ(MenuStr(ownSub->GetHeadingRow()->GetText()), MenuStr(freshSub->GetHeadingRow()->GetText()))
                << source << " from " << from;
        }
    }
}

} // namespace
} // namespace foundation::gui::testing
