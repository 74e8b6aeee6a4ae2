// The menu bar: buttons sized to their texts, the open menu marked
// "selected", pointer switching and the keyboard walk along the bar.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Windows/MenuBar.h"

#include <cmath>

namespace foundation::gui
{

// Both properties go through setters that lay the bar out again, so a value from a style sheet
// shows at once.
core::TypeInfo const& MenuBar::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuBar> builder("MenuBar", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"menubar"));
        builder.creator = core::TypeBuilder<MenuBar>::Creator();
        builder.AccessorProperty<&MenuBar::GetBarHeight, &MenuBar::SetBarHeight>("barHeight")
            .PropAttribute("css", core::String(u8"bar-height"));
        builder.AccessorProperty<&MenuBar::GetItemPadding, &MenuBar::SetItemPadding>("itemPadding")
            .PropAttribute("css", core::String(u8"item-padding"));
        builder.Method<&ElementCast<MenuBar>, MenuBar, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

MenuBar::MenuBar() : m_link(core::MakeRef<MenuBarLink>(core::DefaultAllocator()))
{
    // Plain back pointer, valid until the destructor nulls it.
    m_link->bar = this;
    SetTag(u8"menubar");
    NodeBox box;
    box.background = m_backgroundColor;
    SetBox(box, false);
    SetKeyContext(u8"menu");
    // Left and right mean directions on the screen; Along turns them into steps through the
    // entries, reversed in right-to-left layout.
    OnCommand(u8"menu.left", [this](CommandEvent&) { Along(false); });
    OnCommand(u8"menu.right", [this](CommandEvent&) { Along(true); });
    // When the bar has nothing to open, for example because a menu is open already, passOn leaves
    // the command to the next handler.
    OnCommand(u8"menu.down",
              [this](CommandEvent& event)
              {
                  if (!OpenFromButton())
                      event.passOn = true;
              });
}

MenuBar::~MenuBar()
{
    // Must happen before the members go: a menu kept alive elsewhere, or one closing while
    // m_entries is destroyed, then finds no bar and does nothing.
    m_link->bar = nullptr;
}

Menu* MenuBar::AddMenu(core::StringView title)
{
    return AdoptMenu(core::MakeRef<Menu>(MemoryAllocator()), title);
}

// Makes a button for the menu and wires the two to the bar. A null menu is refused with a null
// result; otherwise the returned pointer is borrowed, since the entry holds the reference.
Menu* MenuBar::AdoptMenu(core::RefPtr<Menu> menu, core::StringView title)
{
    if (!menu)
        return nullptr;
    core::RefPtr<Button> button = core::MakeRef<Button>(MemoryAllocator());
    button->SetText(title);
    ShareTextStyle(*button, false);
    ShareTextStyle(*menu, false);
    button->AddClass(u8"menubutton");
    // The handlers capture the counted link and plain pointers. A counted pointer to the button
    // inside its own click handler would be a cycle and keep it alive for good.
    core::RefPtr<MenuBarLink> const link = m_link;
    Button* const b = button.Get();
    Menu* const m = menu.Get();
    button->SetOnClick(
        [link, b, m]
        {
            if (link->bar != nullptr)
                link->bar->ToggleMenu(b, m);
        });
    button->AddEventListener(EventType::MouseEnter,
                             [link, b, m](Event const&)
                             {
                                 if (link->bar != nullptr)
                                     link->bar->HoverMenu(b, m);
                             });
    // A menu has a single slot for this callback, so a handler set earlier is replaced. Setting
    // another one later would cut the bar off, and the menu would stay recorded as open.
    menu->SetOnClosed(
        [link, m](PopupCloseReason)
        {
            if (link->bar != nullptr)
                link->bar->OnMenuClosed(m);
        });
    // The child list keeps the button alive; the entry stores only a plain pointer to it.
    AddChild(button.Get());
    BarEntry entry;
    entry.entryButton = button.Get();
    entry.entryMenu = std::move(menu);
    m_entries.PushBack(std::move(entry));
    Relayout();
    return m;
}

void MenuBar::ClearMenus()
{
    // Closed while its callback is still in place, so that OnMenuClosed takes "selected" off the
    // button in the normal way.
    if (m_currentMenu != nullptr)
        m_currentMenu->Close();
    // Moved into a local first: removing a child can call back into the bar, which must then see
    // an empty list and not entries whose buttons are already gone.
    core::Array<BarEntry> entries = std::move(m_entries);
    m_entries = core::Array<BarEntry>();
    for (BarEntry& entry : entries)
    {
        // The menu may live on through another reference and should no longer report to this bar.
        entry.entryMenu->SetOnClosed({});
        if (Node* parent = entry.entryButton->GetParent())
            parent->RemoveChild(entry.entryButton);
    }
    entries.Clear();
    m_currentMenu = nullptr;
    m_currentButton = nullptr;
    Relayout();
}

Node* MenuBar::GetChildHost()
{
    if (!m_childHost)
    {
        // The host may be kept by others after the bar is gone, so it too goes through the link.
        core::RefPtr<MenuBarLink> const link = m_link;
        m_childHost = core::MakeRef<MarkupChildHost>(MemoryAllocator(),
                                                     [link](Node& holder)
                                                     {
                                                         if (link->bar != nullptr)
                                                             link->bar->AdoptMarkupChildren(holder);
                                                     });
    }
    return m_childHost.Get();
}

void MenuBar::AdoptMarkupChildren(Node& holder)
{
    while (holder.ChildCount() > 0)
    {
        // The reference is taken before the removal, which may drop the holder's last one. A child
        // that is no menu is released at the end of the step.
        core::RefPtr<Node> child(holder.GetChildAt(0));
        holder.RemoveChild(child.Get());
        if (core::IsSameOrDerivedFrom(&child->GetType(), Menu::StaticType()))
        {
            core::RefPtr<Menu> menu(static_cast<Menu*>(child.Get()));
            // Copied, because GetTitle gives a view into the menu and the menu is moved away in
            // the next call.
            core::String const title(menu->GetTitle());
            AdoptMenu(std::move(menu), title);
        }
    }
}

Button* MenuBar::ButtonAt(usize index) const
{
    return index < m_entries.Size() ? m_entries[index].entryButton : nullptr;
}

Menu* MenuBar::MenuAt(usize index) const
{
    return index < m_entries.Size() ? m_entries[index].entryMenu.Get() : nullptr;
}

void MenuBar::SetBarHeight(f32 height)
{
    m_barHeight = core::Max(height, 1.0f);
    Relayout();
}

void MenuBar::SetItemPadding(f32 padding)
{
    m_itemPadding = core::Max(padding, 0.0f);
    Relayout();
}

void MenuBar::Relayout()
{
    // The Arrange at the end can trigger OnSizeChange, which calls back here; the flag ends that
    // recursion.
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    f32 x = 0.0f;
    for (BarEntry const& entry : m_entries)
    {
        Label* const text = entry.entryButton->GetTextPart();
        // Padding counts on both sides: with 12 and a text 40 wide the button is 64 wide, and the
        // next one starts at 64.
        f32 const w = 2.0f * m_itemPadding + (text != nullptr ? text->GetTextObject().Measure().x : 0.0f);
        entry.entryButton->Arrange(Rect(x, 0.0f, w, m_barHeight));
        if (text != nullptr)
        {
            core::Float2 const size = text->GetTextObject().Measure();
            // Centres the text by height: a bar of 28 and a text 16 high give a top of 6.
            text->Arrange(Rect(m_itemPadding, (m_barHeight - size.y) * 0.5f, size.x, size.y));
        }
        x += w;
    }
    // Each button is mirrored from its own position. With widths 60 and 40 the total is 100: the
    // first moves from 0 to 40 and the second from 60 to 0.
    if (IsRightToLeft())
        for (BarEntry const& entry : m_entries)
        {
            Button& button = *entry.entryButton;
            button.Arrange(Rect(x - button.GetPosition().x - button.GetWidth(), button.GetPosition().y,
                                button.GetWidth(), button.GetHeight()));
        }
    // Differences below one device pixel are ignored so that rounding cannot cause endless
    // resizing; at scale 2 the limit is 0.5. The floor of 0.01 avoids a division by zero.
    f32 const pixel = 1.0f / core::Max(GetPixelScale(), 0.01f);
    if (std::fabs(GetWidth() - x) >= pixel || std::fabs(GetHeight() - m_barHeight) >= pixel)
        Arrange(Rect(GetPosition().x, GetPosition().y, x, m_barHeight));
    m_relayingOut = false;
}

core::Float2 MenuBar::MeasureContent(core::Float2)
{
    f32 x = 0.0f;
    for (BarEntry const& entry : m_entries)
    {
        Label* const text = entry.entryButton->GetTextPart();
        // Must stay the same sum as in Relayout, or the size reported to the layout and the size
        // the bar gives itself would disagree.
        x += 2.0f * m_itemPadding + (text != nullptr ? text->GetTextObject().Measure().x : 0.0f);
    }
    return core::Float2(x, m_barHeight);
}

void MenuBar::OnLayout()
{
    // The bar places its buttons itself, mirrored in right-to-left layout.
    Relayout();
}

void MenuBar::OnSizeChange()
{
    Relayout();
}

void MenuBar::OnTextStyleChange()
{
    for (BarEntry const& entry : m_entries)
    {
        ShareTextStyle(*entry.entryButton, false);
        ShareTextStyle(*entry.entryMenu, false);
    }
    // Comes last, since the button widths depend on the style just shared.
    Relayout();
}

void MenuBar::OpeningStep(Button& button, Menu& menu)
{
    // Opening runs callbacks that may release the bar, and its fields are still written
    // afterwards.
    core::RefPtr<Node> const hold = PinWhileLive();
    EventDispatcher* const dispatcher = button.GetEventDispatcher();
    // Read before the menu opens, so it tells how the user got here and not what the opening
    // changed.
    bool const keyboard = dispatcher != nullptr && dispatcher->IsUsingKeyboard();
    menu.OpenBelow(button, button);
    // A menu that did not open (no dispatcher) is not recorded, so it can
    // open again later.
    if (!menu.IsOpen())
        return;
    if (keyboard)
        menu.FocusFirstItem();
    // Recorded only after opening: if that closes the former menu, its OnMenuClosed still finds
    // the old values, unmarks the old button and clears both fields.
    m_currentMenu = &menu;
    m_currentButton = &button;
    button.AddClass(u8"selected");
}

void MenuBar::ToggleMenu(Button* button, Menu* menu)
{
    if (button == nullptr || menu == nullptr)
        return;
    // A second click on the same button closes the menu. The fields are not touched here;
    // OnMenuClosed resets them.
    if (menu == m_currentMenu)
        menu->Close();
    else
        OpeningStep(*button, *menu);
}

void MenuBar::OpenMenu(Button* button, Menu* menu)
{
    if (button != nullptr && menu != nullptr)
        OpeningStep(*button, *menu);
}

void MenuBar::HoverMenu(Button* button, Menu* menu)
{
    // Hovering only switches between menus. With none open it does nothing, and the button of the
    // open menu does not open it again.
    if (button != nullptr && menu != nullptr && m_currentMenu != nullptr && m_currentMenu != menu)
        OpeningStep(*button, *menu);
}

void MenuBar::OnMenuClosed(Menu* menu)
{
    // A notice from a menu that is no longer the current one must not wipe the state of its
    // successor.
    if (menu == nullptr || menu != m_currentMenu)
        return;
    if (m_currentButton != nullptr)
        static_cast<UIWidget*>(m_currentButton)->RemoveClass(u8"selected");
    m_currentMenu = nullptr;
    m_currentButton = nullptr;
}

// Focuses the first button without opening its menu. False means that the bar is empty, hidden or
// disabled and took no focus.
bool MenuBar::EnterFromKeyboard()
{
    if (m_entries.IsEmpty() || !IsTreeVisible() || !IsTreeEnabled())
        return false;
    m_entries[0].entryButton->RequestFocus();
    return true;
}

int MenuBar::FocusedEntry() const
{
    for (usize i = 0; i < m_entries.Size(); ++i)
        if (m_entries[i].entryButton->IsFocusWithin())
            return static_cast<int>(i);
    return -1;
}

void MenuBar::Along(bool forward)
{
    int const i = FocusedEntry();
    if (i < 0)
        return;
    int const n = static_cast<int>(m_entries.Size());
    // In right-to-left layout entry 0 is at the right end, so moving right means going to the
    // previous entry.
    int const step = forward != IsRightToLeft() ? 1 : -1;
    // Adding n keeps the value from going negative. With three entries, stepping back from 0 gives
    // (0 - 1 + 3) % 3 = 2, and forward from 2 gives 0.
    BarEntry const& target = m_entries[static_cast<usize>((i + step + n) % n)];
    // With no menu open only the focus moves; otherwise the neighbouring menu opens in place of
    // the current one.
    if (m_currentMenu == nullptr)
    {
        target.entryButton->RequestFocus();
        return;
    }
    // The counted copy keeps the menu alive if a callback clears the entries while it opens;
    // `target` is not used after that.
    core::RefPtr<Menu> const menu = target.entryMenu;
    OpeningStep(*target.entryButton, *menu);
    // OpeningStep does this only when the dispatcher reports keyboard use; a command always wants
    // the first item focused.
    menu->FocusFirstItem();
}

bool MenuBar::OpenFromButton()
{
    int const i = FocusedEntry();
    if (i < 0 || m_currentMenu != nullptr)
        return false;
    BarEntry const& entry = m_entries[static_cast<usize>(i)];
    // The focus must be on the button itself; with it on a node further inside, the command is
    // passed on.
    if (!entry.entryButton->IsFocused())
        return false;
    core::RefPtr<Menu> const menu = entry.entryMenu;
    OpeningStep(*entry.entryButton, *menu);
    menu->FocusFirstItem();
    return true;
}

} // namespace foundation::gui
