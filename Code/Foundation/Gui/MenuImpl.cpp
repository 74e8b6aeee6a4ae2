// The popup menu and its items.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/EventDispatcher.h"
#include "Foundation/Gui/Label.h"
#include "Foundation/Gui/Menu.h"
#include "Foundation/Gui/Popup.h"

namespace foundation::gui
{

namespace
{
constexpr f32 kMenuItemHeight = 26.0f;
constexpr f32 kMenuFixedWidth = 160.0f;

// The search starts at the parent, so a menu passed in does not find itself. The nearest menu
// above wins; a node outside a menu gives null.
Menu* MenuOf(Node& node)
{
    core::TypeInfo const& menuType = Menu::StaticType();
    for (Node* at = node.GetParent(); at != nullptr; at = at->GetParent())
    {
        if (core::IsSameOrDerivedFrom(&at->GetType(), menuType))
            return static_cast<Menu*>(at);
    }
    return nullptr;
}
} // namespace

MenuItem::MenuItem()
{
    SetTag(u8"menuitem");
    m_label = core::MakeRef<Label>(RefCounted::MemoryAllocator());
    // Without a label the item still works: SetText keeps the mnemonic and GetText gives an empty
    // view.
    if (m_label)
    {
        // Hits pass through the label to the item, whose OnMouseClick does the picking.
        m_label->SetHitTestVisible(false);
        AddChild(m_label.Get());
    }
    LayoutStyle layout = GetLayoutStyle();
    layout.height = LayoutLength::Points(kMenuItemHeight);
    layout.justifyContent = Justify::Center;
    SetLayoutStyle(layout);
}

MenuItem::~MenuItem() = default;

core::TypeInfo const& MenuItem::StaticType()
{
    // Built on the first call and kept for the program's life; asking UIWidget::StaticType()
    // inside makes the base record exist first.
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuItem> builder("MenuItem", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void MenuItem::SetText(core::StringView text)
{
    ParsedMnemonic const parsed = ParseMnemonic(text);
    m_mnemonic = parsed.Mnemonic;
    if (m_label)
    {
        m_label->SetText(parsed.Text);
        m_label->SetMnemonicRange(parsed.Start, parsed.End);
    }
}

core::StringView MenuItem::GetText() const
{
    return m_label ? m_label->GetTextLayout().GetString() : core::StringView();
}

void MenuItem::Pick()
{
    // The action may drop the last other reference to this item, while m_onPicked is still running
    // out of it. The pin holds the item until Pick returns.
    core::RefPtr<Node> const pin = PinWhileLive();
    Menu* const menu = MenuOf(*this);
    // An item without an action still closes its menu, and an item outside a menu just runs its
    // action.
    if (m_onPicked)
        m_onPicked();
    if (menu != nullptr)
        menu->Close();
}

void MenuItem::OnMouseClick(MouseEvent const& event)
{
    // Other buttons leave the event unstopped, so it can go on to other handlers.
    if (event.m_button != MouseButton::Left)
        return;
    event.m_stopped = true;
    Pick();
}

bool MenuItem::OnActivate()
{
    // True even without an action set: the activation counts as handled.
    Pick();
    return true;
}

Menu::Menu()
{
    SetTag(u8"menu");
    SetTabFocusable(true);
    // Starts hidden. Open shows the menu and the popup's close callback hides it again.
    SetDisplayed(false);
    NodeBox box = GetBox();
    box.background = core::Color(0.16f, 0.17f, 0.21f, 1.0f);
    SetBox(box, false);
    StyleWriteScope const scope(*this);
    SetTextColor(core::Color(0.88f, 0.90f, 0.94f, 1.0f));
}

Menu::~Menu() = default;

core::TypeInfo const& Menu::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Menu> builder("Menu", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void Menu::SetAutoWidth(bool autoWidth)
{
    // Setting the same value again asks for no new layout.
    if (m_autoWidth == autoWidth)
        return;
    m_autoWidth = autoWidth;
    RequestLayout();
}

MenuItem* Menu::AddItem(core::StringView label, core::Function<void()> action)
{
    core::RefPtr<MenuItem> const item = core::MakeRef<MenuItem>(RefCounted::MemoryAllocator());
    // On a failed allocation nothing is added and the action is dropped.
    if (!item)
        return nullptr;
    ShareTextStyle(*item, true);
    item->SetText(label);
    item->SetOnPicked(std::move(action));
    AddChild(item.Get());
    // The list holds plain pointers. The tree's reference from AddChild keeps the item alive once
    // the local one ends at the return.
    m_items.PushBack(item.Get());
    RequestLayout();
    return item.Get();
}

void Menu::AddSeparator()
{
    // Separators are children but not entries of m_items: after item, separator, item, ItemCount()
    // is 2 and ItemAt(1) is the second item.
    core::RefPtr<UIWidget> const separator = core::MakeRef<UIWidget>(RefCounted::MemoryAllocator());
    if (!separator)
        return;
    separator->SetTag(u8"separator");
    LayoutStyle layout = separator->GetLayoutStyle();
    layout.height = LayoutLength::Points(1.0f);
    separator->SetLayoutStyle(layout);
    NodeBox box;
    box.background = core::Color(0.6f, 0.65f, 0.72f, 0.35f);
    separator->SetBox(box, false);
    AddChild(separator.Get());
    RequestLayout();
}

void Menu::Open(Node& anchor, core::Float2 position)
{
    EventDispatcher* const dispatcher = anchor.GetEventDispatcher();
    // A menu that is already open stays where it is; the new position is ignored.
    if (dispatcher == nullptr || dispatcher->IsPopupOpen(*this))
        return;
    SetDisplayed(true);
    PopupOptions options;
    options.kind = PopupKind::Auto;
    options.takeFocus = true;
    // The rectangle has no size, so the popup is placed at a point instead of at the anchor's own
    // bounds.
    options.anchorRect = Rect(position.x, position.y, 0.0f, 0.0f);
    options.useAnchorRect = true;
    options.sizeToContent = true;
    options.returnHome = true;
    // Hiding hangs on this callback, since Close does not hide the menu itself. It captures a
    // plain `this`, so the menu must outlive its open popup.
    options.onClose = [this](PopupCloseReason) { SetDisplayed(false); };
    dispatcher->OpenPopup(anchor, *this, std::move(options));
}

bool Menu::IsOpen() const
{
    // The cast is needed because GetEventDispatcher is not const; nothing is changed through it.
    EventDispatcher* const dispatcher = const_cast<Menu*>(this)->GetEventDispatcher();
    return dispatcher != nullptr && dispatcher->IsPopupOpen(*this);
}

void Menu::Close()
{
    if (EventDispatcher* const dispatcher = GetEventDispatcher())
        dispatcher->ClosePopup(*this, PopupCloseReason::Explicit);
}

core::Float2 Menu::MeasureContent(core::Float2 available)
{
    core::Float2 size = UIWidget::MeasureContent(available);
    // The fixed width replaces the measured one and the height stays: 212 by 78 becomes 160 by 78.
    if (!m_autoWidth)
        size.x = kMenuFixedWidth;
    return size;
}

} // namespace foundation::gui
