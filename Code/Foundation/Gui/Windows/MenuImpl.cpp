// Menu rows and the popup menu: labels with mnemonics, shortcuts and check
// marks, command binding, activation order, scrolling, submenus with the
// deferred hover, menu commands and type-to-select.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Input/Tooltip.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/Drawable.h"
#include "Foundation/Gui/Nodes/ImageDrawable.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"

namespace foundation::gui
{

namespace
{

// Type test made before the casts to row and menu types. A null node answers false, so callers can
// pass GetParent() straight in. Derived types match too: a MenuSubItem also passes as a MenuItem.
bool MenuIsA(Node const* node, core::TypeInfo const& type)
{
    return node != nullptr && core::IsSameOrDerivedFrom(&node->GetType(), type);
}

// A box with left edge L and width W mirrored about the row's centre line.
Rect MenuMirror(Rect const& box, Rect const& row, bool rtl)
{
    if (!rtl)
        return box;
    // Reflection keeps the distance to the row's edge but swaps sides. For a row at x 10, 200
    // wide, a 14-wide box at x 14 lands at 2 * 10 + 200 - 28 = 192, so its right edge is 4 short
    // of the row's end at 210, as its left edge was 4 past the start.
    return Rect(2.0f * row.x + row.width - (box.x + box.width), box.y, box.width, box.height);
}

NodeBox MenuFilledBox(core::Color color)
{
    NodeBox box;
    box.background = color;
    return box;
}

} // namespace

// ---- Type records ----

core::TypeInfo const& MenuRow::StaticType()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. Passing the base class's StaticType() builds the base record first,
    // whatever order the types are first used in.
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuRow> builder("MenuRow", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& MenuSeparator::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuSeparator> builder("MenuSeparator", "rtti::gui", &MenuRow::StaticType());
        builder.Attribute("accessRole", core::String(u8"separator"));
        builder.creator = core::TypeBuilder<MenuSeparator>::Creator();
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& MenuItem::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuItem> builder("MenuItem", "rtti::gui", &MenuRow::StaticType());
        builder.Attribute("accessRole", core::String(u8"menuitem"));
        builder.Attribute("accessActivate", true);
        builder.creator = core::TypeBuilder<MenuItem>::Creator();
        builder.AccessorProperty<&MenuItem::GetTextString, &MenuItem::SetTextString>("text")
            .PropAttribute("access", core::String(u8"name"))
            .PropAttribute("translatable", true);
        builder.AccessorProperty<&MenuItem::IsCheckable, &MenuItem::SetCheckable>("checkable")
            .PropAttribute("css", core::String(u8"checkable"));
        builder.AccessorProperty<&MenuItem::IsChecked, &MenuItem::SetChecked>("checked")
            .PropAttribute("css", core::String(u8"checked"));
        builder.Method<&ElementCast<MenuItem>, MenuItem, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& MenuSubItem::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuSubItem> builder("MenuSubItem", "rtti::gui", &MenuItem::StaticType());
        builder.creator = core::TypeBuilder<MenuSubItem>::Creator();
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& MenuScrollArrow::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MenuScrollArrow> builder("MenuScrollArrow", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& Menu::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Menu> builder("Menu", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"menu"));
        builder.creator = core::TypeBuilder<Menu>::Creator();
        builder.Method<&Menu::CloseScript>("close");
        builder.Method<&Menu::OpenAtPoint>("openAt");
        builder.Method<&Menu::OpenBelowNode, bool, Node>("openBelow");
        builder.Method<&Menu::IsOpen>("isOpen");
        builder.Method<&ElementCast<Menu>, Menu, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

// ---- MenuRow ----

MenuRow::~MenuRow() = default;

// The row only reports the hover. Focus, submenus and the delay are decided in Menu::OnRowHovered,
// which InstallRowCallbacks attaches here; a row that belongs to no menu has no callback and does
// nothing.
void MenuRow::OnMouseEnter(MouseEvent const&)
{
    if (m_onHovered)
        m_onHovered();
}

// ---- MenuSeparator ----

MenuSeparator::MenuSeparator()
{
    SetTag(u8"menuseparator");
}

MenuSeparator::~MenuSeparator() = default;

void MenuSeparator::SetLineColor(core::Color color)
{
    m_lineColor = color;
    Invalidate();
}

// The part name has to match the one OnDraw passes to GetPartStyle, or a style for the part would
// not reach the line.
void MenuSeparator::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"line"));
}

void MenuSeparator::OnDraw(DrawContext& ctx, Rect const& rect)
{
    // One unit thick at half the row's height, inset by 8 on both sides. The clamp keeps the width
    // from going negative in rows narrower than 16.
    Rect const line(rect.x + 8.0f, rect.y + rect.height * 0.5f, core::Max(rect.width - 16.0f, 0.0f), 1.0f);
    GetPartStyle(u8"line").Draw(ctx, line, MenuFilledBox(m_lineColor));
}

// ---- MenuItem ----

MenuItem::MenuItem()
    : m_label(core::StringView(), nullptr, core::Color::White),
      m_shortcut(core::StringView(), nullptr, core::Color::White)
{
    SetTag(u8"menuitem");
    SetTabFocusable(true);
    m_label.SetAlignment(TextHAlign::Start, TextVAlign::Middle);
    m_shortcut.SetAlignment(TextHAlign::End, TextVAlign::Middle);
}

MenuItem::~MenuItem() = default;

// Splits the mnemonic marker off the text: the label stores the parsed text, and the start and end
// offsets let OnDraw underline the letter. The width callback comes last, because the menu
// measures the new label inside it.
void MenuItem::ApplyLabel(core::StringView text)
{
    ParsedMnemonic const parsed = ParseMnemonic(text);
    m_label.SetString(parsed.Text);
    m_mnemonic = parsed.Mnemonic;
    m_mnemonicStart = parsed.Start;
    m_mnemonicEnd = parsed.End;
    Invalidate();
    WidthMayHaveChanged();
}

void MenuItem::ApplyShortcut(core::StringView text)
{
    m_shortcut.SetString(text);
    Invalidate();
    WidthMayHaveChanged();
}

void MenuItem::SetText(core::StringView text)
{
    ApplyLabel(text);
}

void MenuItem::SetShortcut(core::StringView text)
{
    ApplyShortcut(text);
}

void MenuItem::SetIcon(core::RefPtr<Drawable> icon)
{
    m_icon = std::move(icon);
    Invalidate();
}

// Stores the height without asking for a layout. Callers inside Menu run Relayout() afterwards,
// since the positions of the following rows depend on this value.
void MenuItem::SetRowHeight(f32 height)
{
    m_rowHeight = core::Max(height, 1.0f);
}

void MenuItem::SetCheckable(bool checkable)
{
    m_checkable = checkable;
    Invalidate();
}

// Raises the toggle callback, but only on a real change, so setting the same value twice notifies
// once. Use SetCheckedSilently to mirror outside state without that callback.
void MenuItem::SetChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    MarkStyleStateDirty(WidgetState::Checked);
    Invalidate();
    if (m_onToggled)
        m_onToggled(checked);
}

void MenuItem::SetCheckedSilently(bool checked)
{
    if (m_checked != checked)
        MarkStyleStateDirty(WidgetState::Checked);
    m_checked = checked;
    Invalidate();
}

// Lets the owning menu relayout, since an automatic width follows the widest item. A row outside a
// menu has no callback and skips this.
void MenuItem::WidthMayHaveChanged()
{
    if (m_onWidthChanged)
        m_onWidthChanged();
}

// Must agree with the boxes in OnDraw: 22 before the label for the check mark or icon, 14 after
// it, and 24 between label and shortcut. A label of 80 and a shortcut of 40 give 80 + 22 + 40 + 24
// + 14 = 180.
f32 MenuItem::PreferredWidth() const
{
    f32 width = m_label.Measure().x + 22.0f;
    if (!m_shortcut.GetString().IsEmpty())
        width += m_shortcut.Measure().x + 24.0f;
    return width + 14.0f;
}

bool MenuItem::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name == core::StringView(u8"text"))
        SetText(value);
    else if (name == core::StringView(u8"shortcut"))
        SetShortcut(value);
    else
        return UIWidget::SetMarkupAttribute(name, value);
    return true;
}

void MenuItem::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"highlight"));
}

void MenuItem::OnTextStyleChange()
{
    FollowTextStyle(m_label, *this);
    FollowTextStyle(m_shortcut, *this);
    WidthMayHaveChanged();
}

// The command owns the check state here, so it is copied silently; using SetChecked would run the
// toggle callback for a change the user did not make. Rows that are not checkable ignore the
// checked flag.
void MenuItem::OnBoundCommandState(BoundCommandState const& state)
{
    SetEnabled(state.available);
    if (m_checkable)
        SetCheckedSilently(state.checked);
}

void MenuItem::OnBoundCommandText(core::StringView label, core::StringView icon, core::StringView shortcut)
{
    // Text the row already had wins over the command's. A row that starts empty takes the
    // command's label and sets the flag, so later updates, such as a renamed command, still come
    // through. The shortcut follows the same rule separately.
    if (m_label.GetString().IsEmpty() || m_textFromCommand)
    {
        ApplyLabel(label);
        m_textFromCommand = true;
    }
    if (m_shortcut.GetString().IsEmpty() || m_shortcutFromCommand)
    {
        ApplyShortcut(shortcut);
        m_shortcutFromCommand = true;
    }
    // A name that finds no picture keeps the icon the row has.
    if (icon.IsEmpty())
        return;
    IResourceProvider* const provider = GetResourceProvider();
    if (provider == nullptr)
        return;
    core::RefPtr<Drawable> picture = PictureDrawable(*provider, icon, RefCounted::MemoryAllocator());
    if (picture)
        SetIcon(std::move(picture));
}

// Order matters: first the bound command or the check toggle, then the picked callback, then the
// routed event, and last the activated callback, through which the menu closes its whole chain.
// The earlier steps therefore run before this row asks the menu to close. A bound command takes
// the place of the local toggle, and its new check state arrives through OnBoundCommandState.
void MenuItem::Activate()
{
    // Callbacks may close and detach the menu: hold the whole path.
    core::Array<core::RefPtr<Node>> held;
    // Pins this row and its ancestors up to the root, because the event routing and the last
    // callback still use them after user code has run.
    for (Node* node = this; node != nullptr; node = node->GetParent())
        held.PushBack(node->PinWhileLive());
    if (HasCommand())
        RunBoundCommand();
    else if (m_checkable)
    {
        m_checked = !m_checked;
        MarkStyleStateDirty(WidgetState::Checked);
        Invalidate();
        if (m_onToggled)
            m_onToggled(m_checked);
    }
    if (m_onPicked)
        m_onPicked();
    ItemEvent event(EventType::Activate, this, -1, ModelIndex());
    RouteEvent(event);
    if (m_onActivated)
        m_onActivated();
}

void MenuItem::OnMouseClick(MouseEvent const& event)
{
    // Stops the click at the row, so that it is not handled a second time further along the route.
    event.m_stopped = true;
    Activate();
}

bool MenuItem::OnActivate()
{
    Activate();
    return true;
}

void MenuItem::DrawCheck(DrawContext& ctx, Rect const& bounds, bool rightToLeft) const
{
    // The mark is centred 11 in from the row's leading edge, inside the 22 kept free before the
    // label. Only the centre moves for right-to-left rows; the tick's shape is not mirrored.
    f32 const cx = rightToLeft ? bounds.x + bounds.width - 11.0f : bounds.x + 11.0f;
    f32 const cy = bounds.y + bounds.height * 0.5f;
    vg::PathBuilder path;
    path.MoveTo(cx - 4.0f, cy);
    path.LineTo(cx - 1.0f, cy + 3.5f);
    path.LineTo(cx + 5.0f, cy - 4.0f);
    vg::StrokeStyle style;
    style.width = 1.6f;
    style.cap = vg::VGLineCap::Butt;
    style.join = vg::VGLineJoin::Miter;
    style.miterLimit = 4.0f;
    ctx.VG().StrokePath(path.ToPath(), m_checkColor, style, core::Span<float const>(), true);
}

void MenuItem::OnDraw(DrawContext& ctx, Rect const& rect)
{
    bool const rtl = IsRightToLeft();
    if (IsLit())
        GetPartStyle(u8"highlight").Draw(ctx, rect, MenuFilledBox(m_highlightColor));
    // The check mark and the icon share the same space, so a checked row hides its icon until it
    // is unchecked.
    if (m_checkable && m_checked)
        DrawCheck(ctx, rect, rtl);
    else if (m_icon)
        m_icon->Draw(ctx,
                     MenuMirror(Rect(rect.x + 4.0f, rect.y + (rect.height - 14.0f) * 0.5f, 14.0f, 14.0f), rect, rtl));
    Rect const labelBox =
        MenuMirror(Rect(rect.x + 22.0f, rect.y, core::Max(rect.width - 36.0f, 0.0f), rect.height), rect, rtl);
    // The underline is set at draw time because mnemonics can be shown or hidden without the text
    // changing. An empty range, as in a label without a mnemonic, skips the step.
    if (m_mnemonicEnd > m_mnemonicStart)
    {
        if (AreMnemonicsShown())
            m_label.SetUnderline(m_mnemonicStart, m_mnemonicEnd);
        else
            m_label.SetUnderline(0, 0);
    }
    Rect textBox = labelBox;
    if (!m_shortcut.GetString().IsEmpty())
    {
        // Takes the shortcut and its gap of 24 out of the label's box, never more than the box
        // holds. In a row 200 wide the box is 164; a shortcut of 40 takes 64 and leaves 100 for
        // the label.
        f32 const sw = core::Min(m_shortcut.Measure().x + 24.0f, labelBox.width);
        textBox.width = core::Max(labelBox.width - sw, 0.0f);
        // Right-to-left rows have the shortcut at the left, so the label's box gives up its left
        // part. In the 200-wide row it moves from x 14 to x 78 and still ends at 178.
        if (rtl)
            textBox.x += sw;
    }
    m_label.Draw(ctx, textBox);
    // Drawn in the full box rather than the remainder: the End alignment pushes it to the far
    // side, into the space just kept clear of the label.
    if (!m_shortcut.GetString().IsEmpty())
        m_shortcut.Draw(ctx, labelBox);
}

// ---- MenuSubItem ----

MenuSubItem::MenuSubItem()
{
    SetTag(u8"menusubmenu");
    OnCommand(u8"menu.right", [this](CommandEvent& event) { Across(true, event); });
    OnCommand(u8"menu.left", [this](CommandEvent& event) { Across(false, event); });
}

MenuSubItem::~MenuSubItem() = default;

// Opens the submenu when the arrow key points towards the side where it appears: right in
// left-to-right text, left in right-to-left. The other direction is passed on, so that an
// enclosing menu can use it to close itself.
void MenuSubItem::Across(bool forward, CommandEvent& event)
{
    if (forward != IsRightToLeft())
        OnActivate();
    else
        event.passOn = true;
}

// Keeps the row highlighted while its submenu is open, even after focus has moved into that
// submenu. A submenu without a dispatcher cannot be open, so it counts as not lit.
bool MenuSubItem::IsLit() const
{
    if (IsFocused())
        return true;
    if (m_subMenu == nullptr)
        return false;
    EventDispatcher* const dispatcher = m_subMenu->GetEventDispatcher();
    return dispatcher != nullptr && dispatcher->IsPopupOpen(*m_subMenu);
}

// Replaces the base sequence without calling it, so a click opens the submenu and runs neither the
// picked nor the activated callback. That is what keeps the chain open, even though
// InstallRowCallbacks gives this row the closing callback as well.
void MenuSubItem::Activate()
{
    if (m_onOpenSubMenu)
        m_onOpenSubMenu(false);
}

// Activation through the keyboard path passes true, which also focuses the submenu's first usable
// row; a click passes false and leaves that out.
bool MenuSubItem::OnActivate()
{
    if (m_onOpenSubMenu)
        m_onOpenSubMenu(true);
    return true;
}

void MenuSubItem::OnDraw(DrawContext& ctx, Rect const& rect)
{
    MenuItem::OnDraw(ctx, rect);
    // Centres a triangle 8 high in the row. Its base lies 11 in from the trailing edge and its tip
    // 6 in, within the 14 that the label box leaves free on that side.
    f32 const t = rect.y + (rect.height - 8.0f) * 0.5f;
    vg::PathBuilder path;
    if (IsRightToLeft())
    {
        f32 const a = rect.x + 11.0f;
        path.MoveTo(a, t);
        path.LineTo(a, t + 8.0f);
        path.LineTo(a - 5.0f, t + 4.0f);
    }
    else
    {
        f32 const a = rect.x + rect.width - 11.0f;
        path.MoveTo(a, t);
        path.LineTo(a, t + 8.0f);
        path.LineTo(a + 5.0f, t + 4.0f);
    }
    path.Close();
    ctx.VG().FillPath(path.ToPath(), m_arrowColor, static_cast<vg::FillRule>(0), true);
}

// ---- MenuScrollArrow ----

MenuScrollArrow::MenuScrollArrow(bool up) : m_up(up)
{
    SetTag(u8"menuscroll");
    SetTabFocusable(false);
    SetAccessHidden(true);
}

MenuScrollArrow::~MenuScrollArrow() = default;

void MenuScrollArrow::SetColors(core::Color background, core::Color arrow)
{
    m_backgroundColor = background;
    m_arrowColor = arrow;
    Invalidate();
}

void MenuScrollArrow::SetLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    Invalidate();
}

void MenuScrollArrow::OnDraw(DrawContext& ctx, Rect const& rect)
{
    ctx.VG().FillRect(rect, m_backgroundColor);
    f32 const cx = rect.x + rect.width * 0.5f;
    f32 const cy = rect.y + rect.height * 0.5f;
    // The sign flips the triangle. With the centre at y 8, an up arrow has its base at 11 and its
    // tip at 5; a down arrow has them at 5 and 11.
    f32 const tip = m_up ? -3.0f : 3.0f;
    vg::PathBuilder path;
    path.MoveTo(cx - 5.0f, cy - tip);
    path.LineTo(cx + 5.0f, cy - tip);
    path.LineTo(cx, cy + tip);
    path.Close();
    core::Color color = m_arrowColor;
    color.a *= m_live ? 1.0f : 0.35f;
    ctx.VG().FillPath(path.ToPath(), color, static_cast<vg::FillRule>(0), true);
}

void MenuScrollArrow::OnPointerStateChange()
{
    UIWidget::OnPointerStateChange();
    // The flag allows one tick at a time: pointer changes while the arrow is still hovered must
    // not start a second one, which would double the scroll speed. Without an action manager
    // nothing starts and the flag stays clear, so a later hover can try again.
    if (!IsHovered() || m_ticking || GetActionManager() == nullptr)
        return;
    m_ticking = true;
    // Actions hold their target weakly: the tick ends once the arrow is gone.
    RunAction(core::MakeRef<TickAction>(core::DefaultAllocator(),
                                        [this](core::Duration elapsed)
                                        {
                                            if (!IsHovered())
                                            {
                                                // Cleared before the tick ends, so that the next
                                                // hover starts a new one.
                                                m_ticking = false;
                                                return false;
                                            }
                                            // Nanoseconds to seconds, which makes the speed 360
                                            // units a second at any frame rate. A frame of 16 ms
                                            // scrolls by 5.76, negative for the up arrow.
                                            f32 const dt = static_cast<f32>(static_cast<f64>(elapsed) / 1e9);
                                            if (m_onScroll)
                                                m_onScroll((m_up ? -360.0f : 360.0f) * dt);
                                            return true;
                                        }));
}

// ---- Menu: building ----

Menu::Menu() : m_link(core::MakeRef<MenuLink>(core::DefaultAllocator()))
{
    // The callbacks given to rows, arrows and popups hold this shared link instead of the menu.
    // They may outlive the menu, and the destructor clears the pointer so that they turn into
    // no-ops.
    m_link->menu = this;
    SetTag(u8"menu");
    SetTabFocusable(true);
    SetNavScope(NavScope::Wrap);
    // A menu stays hidden until OpenAs shows it; the popup's close callback hides it again.
    SetDisplayed(false);
    SetKeyContext(u8"menu");
    for (char8_t const* name : {u8"menu.down", u8"menu.up", u8"menu.activate", u8"menu.left", u8"menu.right"})
    {
        // Views a string literal, so the copy captured by the handler stays valid for as long as
        // the handler exists.
        core::StringView const command(name);
        OnCommand(command, [this, command](CommandEvent& event) { Command(event, command); });
    }
    AddEventListener(EventType::Wheel,
                     [this](Event const& event)
                     {
                         if (!m_scrolls)
                             return;
                         // The sign turns wheel movement into a content offset: a wheel value of 1
                         // gives -40, which moves towards the top of the list.
                         f32 const delta = static_cast<WheelEvent const&>(event).m_delta.y * -40.0f;
                         if (delta != 0.0f)
                             ScrollBy(delta);
                         // A menu that scrolls consumes the wheel even when the delta is zero or
                         // the list is already at its end, so nothing behind it scrolls instead. A
                         // menu that fits returns above and lets the event through.
                         event.m_stopped = true;
                     });
    SetBox(MenuFilledBox(m_backgroundColor), false);
    StyleWriteScope const scope(*this);
    UINode::TextStyle style = GetTextStyle();
    style.Color = core::Color(0.88f, 0.90f, 0.94f, 1.0f);
    ChangeTextStyle(style);
}

Menu::~Menu()
{
    // Cut first, so that callbacks still held elsewhere find no menu. The rest of the destructor
    // clears the plain pointers between heading rows and submenus in both directions, since either
    // side may be kept alive by another reference.
    m_link->menu = nullptr;
    for (MenuRow* row : m_rows)
        if (MenuIsA(row, MenuSubItem::StaticType()))
            static_cast<MenuSubItem*>(row)->SetSubMenu(nullptr);
    for (core::RefPtr<Menu> const& sub : m_subMenus)
        sub->m_headingRow = nullptr;
    if (m_headingRow != nullptr)
        m_headingRow->SetSubMenu(nullptr);
}

// The caller must have checked that the row is a MenuItem when item is true, because the cast
// below relies on it. Separators get only the hover callback.
void Menu::InstallRowCallbacks(MenuRow& row, bool item)
{
    core::RefPtr<MenuLink> const link = m_link;
    row.SetLink(link);
    if (item)
    {
        MenuItem& menuItem = static_cast<MenuItem&>(row);
        menuItem.SetOnActivated(
            [link]
            {
                if (link->menu != nullptr)
                    link->menu->CloseRootChain();
            });
        menuItem.SetOnWidthChanged(
            [link]
            {
                if (link->menu != nullptr)
                    link->menu->Relayout();
            });
    }
    // A plain pointer, because the callback belongs to the row itself; a counted reference here
    // would make the row keep itself alive.
    MenuRow* const target = &row;
    row.SetOnHovered(
        [link, target]
        {
            if (link->menu != nullptr)
                link->menu->OnRowHovered(target);
        });
}

void Menu::CloseRootChain()
{
    // Closes from the outermost menu, so picking a row in a nested submenu dismisses the whole
    // chain and not just the innermost popup.
    if (Menu* root = RootMenu())
        root->Close();
}

MenuItem* Menu::AddItem(core::StringView text, core::Function<void()> onPicked)
{
    core::RefPtr<MenuItem> item = core::MakeRef<MenuItem>(MemoryAllocator());
    item->SetText(text);
    item->SetOnPicked(std::move(onPicked));
    AddItemNode(item.Get(), item.Get());
    return item.Get();
}

// The initial state is set silently and before the toggle callback is installed, so building the
// menu does not report a toggle.
MenuItem* Menu::AddCheckItem(core::StringView text, bool checked, core::Function<void(bool)> onToggled)
{
    core::RefPtr<MenuItem> item = core::MakeRef<MenuItem>(MemoryAllocator());
    item->SetText(text);
    item->SetCheckable(true);
    item->SetCheckedSilently(checked);
    item->SetOnToggled(std::move(onToggled));
    AddItemNode(item.Get(), item.Get());
    return item.Get();
}

void Menu::AddSeparator()
{
    AdoptSeparator(core::MakeRef<MenuSeparator>(MemoryAllocator()));
}

void Menu::AdoptSeparator(core::RefPtr<MenuSeparator> separator)
{
    if (!separator)
        return;
    InstallRowCallbacks(*separator, false);
    AddChild(separator.Get());
    m_rows.PushBack(separator.Get());
    Relayout();
}

// Hands the menu's text style and row height to items and installs the callbacks before the node
// joins the tree. The menu keeps only a plain pointer in m_rows; the child link owns the node, and
// OnChildrenChanged drops the pointer once the row is no longer a child.
void Menu::AddItemNode(Node* node, MenuRow* row)
{
    if (node == nullptr || row == nullptr)
        return;
    bool const item = MenuIsA(row, MenuItem::StaticType());
    if (item)
    {
        MenuItem& menuItem = static_cast<MenuItem&>(*row);
        ShareTextStyle(menuItem, true);
        menuItem.SetRowHeight(core::Max(m_itemHeight, 1.0f));
    }
    InstallRowCallbacks(*row, item);
    // Once the scroll arrows exist they are children too. Inserting ahead of the up arrow keeps
    // the new row before both of them in child order.
    if (m_upArrow && m_upArrow->GetParent() == this)
        AddChildAt(node, GetChildIndex(m_upArrow.Get()));
    else
        AddChild(node);
    // Recorded after the node is attached, because OnChildrenChanged discards rows whose parent is
    // not this menu.
    m_rows.PushBack(row);
    Relayout();
}

Menu* Menu::AddSubMenu(core::StringView title)
{
    return AdoptSubMenu(core::MakeRef<Menu>(MemoryAllocator()), title);
}

// Wraps the menu in a new heading row and takes a counted reference to it; the returned pointer is
// plain. Null or the menu itself is refused with null. Style and row height are passed down before
// the submenu is laid out, so it is measured with its final values.
Menu* Menu::AdoptSubMenu(core::RefPtr<Menu> subMenu, core::StringView title)
{
    if (!subMenu || subMenu.Get() == this)
        return nullptr;
    core::RefPtr<MenuSubItem> row = core::MakeRef<MenuSubItem>(MemoryAllocator());
    row->SetText(title);
    ShareTextStyle(*subMenu, false);
    subMenu->m_itemHeight = core::Max(m_itemHeight, 1.0f);
    subMenu->ApplyItemHeights();
    subMenu->Relayout();
    // A menu has one heading row. If it was adopted before, the old row loses its link, so that
    // two rows do not open the same popup.
    if (subMenu->m_headingRow != nullptr)
        subMenu->m_headingRow->SetSubMenu(nullptr);
    row->SetSubMenu(subMenu.Get());
    subMenu->m_headingRow = row.Get();
    core::RefPtr<MenuLink> const link = m_link;
    MenuSubItem* const target = row.Get();
    AddItemNode(row.Get(), row.Get());
    row->SetOnOpenSubMenu(
        [link, target](bool keyboard)
        {
            if (link->menu != nullptr)
                link->menu->OpenSubMenuFor(target, keyboard);
        });
    Menu* const result = subMenu.Get();
    m_subMenus.PushBack(std::move(subMenu));
    return result;
}

void Menu::ForgetRow(MenuRow& row)
{
    // Drops a pending hover on this row, since the delayed tick would otherwise use the pointer
    // after the row is gone.
    if (m_hoverRow == &row)
    {
        m_hoverRow = nullptr;
        m_hoverTimerRunning = false;
    }
    if (!MenuIsA(&row, MenuSubItem::StaticType()))
        return;
    MenuSubItem& sub = static_cast<MenuSubItem&>(row);
    // The menu may have been given a newer heading row by another adoption, so its back pointer is
    // cleared only if it still names this row.
    if (Menu* menu = sub.GetSubMenu(); menu != nullptr && menu->m_headingRow == &sub)
        menu->m_headingRow = nullptr;
    sub.SetSubMenu(nullptr);
}

void Menu::ClearItems()
{
    if (GetEventDispatcher() != nullptr)
        Close();
    // The rows are taken out of m_rows before being removed, because RemoveChild can bring
    // OnChildrenChanged in, which would otherwise edit the same array during the loop.
    core::Array<MenuRow*> rows = std::move(m_rows);
    m_rows = core::Array<MenuRow*>();
    for (MenuRow* row : rows)
    {
        ForgetRow(*row);
        if (row->GetParent() == this)
            RemoveChild(row);
    }
    m_subMenus.Clear();
    m_hoverRow = nullptr;
    m_hoverTimerRunning = false;
    m_itemScroll = 0.0f;
    Relayout();
}

// Catches rows that were removed from the tree directly rather than through the menu. Kept rows
// move down over the gaps in place, so their order stays the same, and a relayout runs only if
// something was dropped.
void Menu::OnChildrenChanged()
{
    bool dropped = false;
    usize kept = 0;
    for (usize i = 0; i < m_rows.Size(); ++i)
    {
        MenuRow* const row = m_rows[i];
        if (row->GetParent() != this)
        {
            ForgetRow(*row);
            dropped = true;
            continue;
        }
        m_rows[kept++] = row;
    }
    m_rows.Resize(kept);
    if (dropped)
        Relayout();
}

void Menu::SetTitle(core::StringView title)
{
    m_title = core::String(title);
    // The stored copy: the title may be a view of the one just replaced.
    if (m_headingRow != nullptr)
        m_headingRow->SetText(m_title);
}

bool Menu::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name == core::StringView(u8"text"))
    {
        SetTitle(value);
        return true;
    }
    return UIWidget::SetMarkupAttribute(name, value);
}

// Markup children go to a separate holder, whose callback turns them into rows through
// AdoptMarkupChildren. The holder is made on first use, which also switches on automatic width; a
// later SetWidth switches it off again.
Node* Menu::GetChildHost()
{
    if (!m_childHost)
    {
        core::RefPtr<MenuLink> const link = m_link;
        m_childHost = core::MakeRef<MarkupChildHost>(MemoryAllocator(),
                                                     [link](Node& holder)
                                                     {
                                                         if (link->menu != nullptr)
                                                             link->menu->AdoptMarkupChildren(holder);
                                                     });
        m_autoWidth = true;
    }
    return m_childHost.Get();
}

void Menu::AdoptMarkupChildren(Node& holder)
{
    // Taking children out of the holder changes the holder, which could call back in here. The
    // flag lets the outer loop finish the work alone.
    if (m_adopting)
        return;
    m_adopting = true;
    while (holder.ChildCount() > 0)
    {
        // The counted reference keeps the child alive between leaving the holder and joining the
        // menu. Each pass removes one child, so the loop ends; a child that is not a menu,
        // separator or item is dropped when this reference goes.
        core::RefPtr<Node> child(holder.GetChildAt(0));
        holder.RemoveChild(child.Get());
        if (MenuIsA(child.Get(), Menu::StaticType()))
        {
            core::RefPtr<Menu> sub(static_cast<Menu*>(child.Get()));
            // Copied before the submenu reference is moved away, since the title belongs to that
            // submenu.
            core::String const title(sub->GetTitle());
            AdoptSubMenu(std::move(sub), title);
        }
        else if (MenuIsA(child.Get(), MenuSeparator::StaticType()))
            AdoptSeparator(core::RefPtr<MenuSeparator>(static_cast<MenuSeparator*>(child.Get())));
        else if (MenuIsA(child.Get(), MenuItem::StaticType()))
            AddItemNode(child.Get(), static_cast<MenuItem*>(child.Get()));
    }
    m_adopting = false;
}

// ---- Menu: layout and scrolling ----

void Menu::SetWidth(f32 width)
{
    m_fixedWidth = core::Max(width, 1.0f);
    // An explicit width replaces measuring: from here on, longer labels no longer widen the menu.
    m_autoWidth = false;
    Relayout();
}

void Menu::SetAutoWidth(bool autoWidth)
{
    m_autoWidth = autoWidth;
    Relayout();
}

void Menu::SetItemHeight(f32 height)
{
    m_itemHeight = core::Max(height, 1.0f);
    ApplyItemHeights();
    Relayout();
}

void Menu::ApplyItemHeights()
{
    for (MenuRow* row : m_rows)
        if (MenuIsA(row, MenuItem::StaticType()))
            static_cast<MenuItem*>(row)->SetRowHeight(m_itemHeight);
}

Thickness Menu::Inset() const
{
    Thickness const padding = GetPadding();
    Thickness const border = GetBorderThickness();
    return {padding.left + border.left, padding.top + border.top, padding.right + border.right,
            padding.bottom + border.bottom};
}

// Works out sizes without moving anything, so Relayout and MeasureContent share one result.
// Automatic width is the widest item's preferred width, at least 1, and separators count towards
// the height only.
Menu::ItemsMeasure Menu::MeasureItems()
{
    ItemsMeasure measure;
    f32 width = 1.0f;
    if (m_autoWidth)
    {
        for (MenuRow* row : m_rows)
            if (MenuIsA(row, MenuItem::StaticType()))
                width = core::Max(width, static_cast<MenuItem*>(row)->PreferredWidth());
    }
    else
        width = m_fixedWidth;
    f32 height = 0.0f;
    for (MenuRow* row : m_rows)
        height += row->RowHeight();
    Thickness const inset = Inset();
    Node* const root = GetRootNode();
    // Limits the list to the root's height less a margin of 16 and the menu's own insets: a root
    // of 600 with insets of 5 above and below leaves 574. A detached menu, or a root without a
    // height yet, sets no such limit here.
    if (root != nullptr && root != this && root->GetHeight() > 0.0f)
        measure.maximumHeight = root->GetHeight() - 16.0f - inset.top - inset.bottom;
    measure.contentSize = core::Float2(width, height);
    // Scrolling also needs room for both 16-high arrows and more than one item between them. With
    // items of 24 the limit must exceed 56; otherwise the list keeps its full height.
    measure.scrolls = measure.maximumHeight > m_itemHeight + 32.0f && measure.maximumHeight < height;
    measure.visibleHeight = measure.scrolls ? measure.maximumHeight : height;
    return measure;
}

// Places the rows, then the arrows, and finally the menu's own size. The guard is needed because
// Arrange and AddChild can lead back here through OnSizeChange, OnLayout or OnChildrenChanged.
void Menu::Relayout()
{
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    ItemsMeasure const measure = MeasureItems();
    Thickness const inset = Inset();
    f32 const contentHeight = measure.contentSize.y;
    f32 const width = measure.contentSize.x;
    f32 visible = measure.visibleHeight;
    bool scrolls = measure.scrolls;
    // While a popup is being placed its height is given from outside, so the visible part is
    // worked out from that height and not the reverse. The half unit of tolerance keeps rounding
    // from turning scrolling on.
    if (IsBeingPlaced() && GetHeight() > 0.0f)
    {
        f32 const available = core::Max(GetHeight() - inset.top - inset.bottom, 0.0f);
        visible = core::Min(contentHeight, available);
        scrolls = contentHeight > visible + 0.5f && visible > m_itemHeight + 32.0f;
    }
    m_scrolls = scrolls;
    // The arrows cover 32 of the visible height. Content of 480 in a view of 200 can scroll by 480
    // - 168 = 312, at which point the last row ends exactly where the down arrow begins. Callers
    // may set any offset beforehand, as it is brought into range here.
    if (scrolls)
        m_itemScroll = core::Clamp(m_itemScroll, 0.0f, core::Max(contentHeight - (visible - 32.0f), 0.0f));
    else
        m_itemScroll = 0.0f;
    f32 y = inset.top + (scrolls ? 16.0f : 0.0f) - m_itemScroll;
    for (MenuRow* row : m_rows)
    {
        f32 const h = row->RowHeight();
        row->Arrange(Rect(inset.left, y, width, h));
        y += h;
    }
    // The arrows are made the first time the list has to scroll. After that they are kept and only
    // shown or hidden.
    if (scrolls && !m_upArrow)
    {
        m_upArrow = core::MakeRef<MenuScrollArrow>(MemoryAllocator(), true);
        m_downArrow = core::MakeRef<MenuScrollArrow>(MemoryAllocator(), false);
        core::RefPtr<MenuLink> const link = m_link;
        auto scroll = [link](float delta)
        {
            if (link->menu != nullptr)
                link->menu->ScrollBy(delta);
        };
        m_upArrow->SetOnScroll(scroll);
        m_downArrow->SetOnScroll(scroll);
        AddChild(m_upArrow.Get());
        AddChild(m_downArrow.Get());
    }
    if (m_upArrow)
    {
        core::Color const text = GetTextStyle().Color;
        for (MenuScrollArrow* arrow : {m_upArrow.Get(), m_downArrow.Get()})
        {
            arrow->SetDisplayed(scrolls);
            arrow->SetColors(m_backgroundColor, text);
        }
        m_upArrow->Arrange(Rect(inset.left, inset.top, width, 16.0f));
        m_upArrow->SetLive(m_itemScroll > 0.0f);
        m_downArrow->Arrange(Rect(inset.left, inset.top + visible - 16.0f, width, 16.0f));
        m_downArrow->SetLive(contentHeight - (visible - 32.0f) > m_itemScroll);
    }
    SetClipChildren(scrolls);
    core::Float2 const size(inset.left + inset.right + width, inset.top + inset.bottom + visible);
    // During placement the size is not the menu's to change. Otherwise it is resized only when the
    // size really differs, which avoids needless layout passes.
    if (!IsBeingPlaced() && (size.x != GetWidth() || size.y != GetHeight()))
        Arrange(Rect(GetPosition().x, GetPosition().y, size.x, size.y));
    m_relayingOut = false;
}

core::Float2 Menu::MeasureContent(core::Float2)
{
    // Returns the content alone; padding and border are left out, whereas Relayout adds them
    // itself.
    ItemsMeasure const measure = MeasureItems();
    return core::Float2(measure.contentSize.x, measure.visibleHeight);
}

void Menu::OnLayout()
{
    // The menu places its rows itself; the flow layout would undo it.
    Relayout();
}

void Menu::OnSizeChange()
{
    Relayout();
}

void Menu::ScrollBy(f32 delta)
{
    if (delta == 0.0f)
        return;
    // No range check is needed here, because Relayout clamps the offset before it places the rows.
    m_itemScroll += delta;
    Relayout();
    Invalidate();
}

void Menu::ScrollRowIntoView(MenuRow const& row)
{
    if (!m_scrolls)
        return;
    f32 top = 0.0f;
    for (MenuRow* r : m_rows)
    {
        if (r == &row)
            break;
        top += r->RowHeight();
    }
    Thickness const inset = Inset();
    // The height left between the two arrows, the same 32 that Relayout subtracts. With a band of
    // 168 and an offset of 0, a row spanning 168 to 192 moves the offset to 24, just enough to
    // show it whole; a row above the view is aligned to the top instead.
    f32 const band = GetHeight() - inset.top - inset.bottom - 32.0f;
    f32 const before = m_itemScroll;
    if (top < m_itemScroll)
        m_itemScroll = top;
    else if (top + row.RowHeight() > m_itemScroll + band)
        m_itemScroll = top + row.RowHeight() - band;
    if (m_itemScroll != before)
    {
        Relayout();
        Invalidate();
    }
}

// ---- Menu: opening and closing ----

void Menu::OpenAs(Node& anchor, PopupOptions options)
{
    // Shared path behind the various ways to open. It does nothing when the anchor has no
    // dispatcher or the menu is already open.
    EventDispatcher* const dispatcher = anchor.GetEventDispatcher();
    if (dispatcher == nullptr)
        return;
    if (EventDispatcher* own = GetEventDispatcher(); own != nullptr && own->IsPopupOpen(*this))
        return;
    core::RefPtr<Node> const hold = PinWhileLive();
    // Runs before the layout, so rows that the callback adds or changes are included in the
    // popup's size. The pin above keeps the menu alive through the callback.
    if (m_onOpening)
        m_onOpening(*this);
    SetDisplayed(true);
    Relayout();
    options.sizeToContent = true;
    core::RefPtr<MenuLink> const link = m_link;
    // Hides the menu before reporting the close, so the user's callback sees it already hidden. It
    // goes through the link because the menu may be gone by then.
    options.onClose = [link](PopupCloseReason reason)
    {
        Menu* const menu = link->menu;
        if (menu == nullptr)
            return;
        menu->SetDisplayed(false);
        if (menu->m_onClosed)
            menu->m_onClosed(reason);
    };
    dispatcher->OpenPopup(anchor, *this, std::move(options));
}

namespace
{

PopupOptions MenuPopupOptions()
{
    PopupOptions options;
    options.kind = PopupKind::Auto;
    options.modal = false;
    options.takeFocus = true;
    options.placement.side = PopupSide::Below;
    options.placement.align = PopupAlign::Start;
    options.placement.gap = 0.0f;
    options.placement.fitToSpace = true;
    options.placement.offset = 0.0f;
    return options;
}

} // namespace

void Menu::Open(Node& anchor, core::Float2 point)
{
    PopupOptions options = MenuPopupOptions();
    options.anchorRect = Rect(point.x, point.y, 0.0f, 0.0f);
    options.useAnchorRect = true;
    OpenAs(anchor, std::move(options));
}

bool Menu::OpenAtPoint(f32 x, f32 y)
{
    // The parent serves as the anchor, so a menu outside the tree cannot be opened this way and
    // answers false.
    Node* const parent = GetParent();
    if (parent == nullptr)
        return false;
    PopupOptions options = MenuPopupOptions();
    options.anchorRect = Rect(x, y, 0.0f, 0.0f);
    options.useAnchorRect = true;
    options.returnHome = true;
    OpenAs(*parent, std::move(options));
    // Answers whether the menu is open now, which is also true if it was open before the call and
    // OpenAs changed nothing.
    return IsOpen();
}

void Menu::OpenBelow(Node& host, Node& anchor)
{
    PopupOptions options = MenuPopupOptions();
    options.anchor = &anchor;
    OpenAs(host, std::move(options));
}

core::Variant Menu::OpenBelowNode(core::Variant const& node)
{
    Node* const anchor = Node::FromHandle(node);
    if (anchor == nullptr)
        return core::Variant::From(false);
    PopupOptions options = MenuPopupOptions();
    options.anchor = anchor;
    options.returnHome = true;
    OpenAs(*anchor, std::move(options));
    return core::Variant::From(IsOpen());
}

bool Menu::IsOpen()
{
    EventDispatcher* const dispatcher = GetEventDispatcher();
    return dispatcher != nullptr && dispatcher->IsPopupOpen(*this);
}

bool Menu::Close()
{
    EventDispatcher* const dispatcher = GetEventDispatcher();
    return dispatcher != nullptr && dispatcher->ClosePopup(*this, PopupCloseReason::Explicit);
}

// ---- Menu: focus and queries ----

bool Menu::FocusItem(int start, int step)
{
    // Moves from start in the given direction to the first row that is selectable, enabled and
    // focusable, trying at most n rows. Returns false if none qualifies, so a menu of separators
    // cannot loop forever.
    int const n = static_cast<int>(m_rows.Size());
    if (n == 0)
        return false;
    for (int k = 0; k < n; ++k)
    {
        // C++ keeps the sign in %, so n is added to wrap negative positions: with five rows, -1
        // becomes 4 and 5 becomes 0.
        int const index = ((start % n) + n) % n;
        start += step;
        MenuRow* const row = m_rows[static_cast<usize>(index)];
        if (!row->IsSelectable() || !row->IsTreeEnabled() || !row->IsTabFocusable())
            continue;
        // Scrolled first, so the row is in view by the time it takes focus.
        ScrollRowIntoView(*row);
        row->RequestFocus();
        return true;
    }
    return false;
}

// Tests for focus within the row, so a heading row still counts while focus is inside something
// nested below it. Returns -1 when no row has focus, and callers rely on that value.
int Menu::FocusedRowIndex() const
{
    for (usize i = m_rows.Size(); i-- > 0;)
        if (m_rows[i]->IsFocusWithin())
            return static_cast<int>(i);
    return -1;
}

bool Menu::Step(int direction)
{
    int const i = FocusedRowIndex();
    int start = i + direction;
    // With no focused row, a forward step starts at the first row and a backward one at the last.
    if (i < 0)
        start = direction < 1 ? static_cast<int>(m_rows.Size()) - 1 : 0;
    return FocusItem(start, direction);
}

usize Menu::ItemCount() const
{
    usize count = 0;
    for (MenuRow* row : m_rows)
        if (row->IsSelectable())
            ++count;
    return count;
}

bool Menu::HoldsRow(Node const* node) const
{
    for (MenuRow* row : m_rows)
        if (row == node)
            return true;
    return false;
}

Menu* Menu::CurrentSubMenu()
{
    EventDispatcher* const dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr)
        return nullptr;
    for (MenuRow* row : m_rows)
    {
        if (!MenuIsA(row, MenuSubItem::StaticType()))
            continue;
        Menu* const sub = static_cast<MenuSubItem*>(row)->GetSubMenu();
        if (sub != nullptr && dispatcher->IsPopupOpen(*sub))
            return sub;
    }
    return nullptr;
}

// Walks through all ancestors and keeps the last menu found. It relies on an open submenu having
// its heading row as an ancestor, and returns this menu when there is none above it.
Menu* Menu::RootMenu()
{
    Menu* root = this;
    for (Node* node = GetParent(); node != nullptr; node = node->GetParent())
        if (MenuIsA(node, Menu::StaticType()))
            root = static_cast<Menu*>(node);
    return root;
}

// Up and down are handled here even when no row can take focus. Activation is passed on if the
// focused node is not an enabled row of this menu or declines it. Left and right are passed on
// unless they close a submenu.
void Menu::Command(CommandEvent& event, core::StringView name)
{
    int const focused = FocusedRowIndex();
    if (name == core::StringView(u8"menu.down"))
    {
        FocusItem(focused >= 0 ? focused + 1 : 0, 1);
        return;
    }
    if (name == core::StringView(u8"menu.up"))
    {
        FocusItem(focused >= 0 ? focused - 1 : static_cast<int>(m_rows.Size()) - 1, -1);
        return;
    }
    if (name == core::StringView(u8"menu.activate"))
    {
        EventDispatcher* const dispatcher = GetEventDispatcher();
        Node* const focus = dispatcher != nullptr ? dispatcher->GetFocusNode() : nullptr;
        if (focus != nullptr && HoldsRow(focus) && focus->IsTreeEnabled())
        {
            // Activating a row can close the menu and detach the row, so it is pinned for the
            // length of the call.
            core::RefPtr<Node> const hold = focus->PinWhileLive();
            if (focus->HandleActivate())
                return;
        }
        event.passOn = true;
        return;
    }
    bool const forward = name == core::StringView(u8"menu.right");
    // True for the key that points back to the parent menu: left in left-to-right text, right in
    // right-to-left. Only a menu hanging under a heading row closes this way; a root menu passes
    // the key on.
    if (forward == IsRightToLeft() && MenuIsA(GetParent(), MenuSubItem::StaticType()))
    {
        Close();
        return;
    }
    event.passOn = true;
}

// Tells whether the pointer is on its way to an open submenu. It builds a triangle from the last
// recorded pointer position to the two ends of the submenu's near edge and tests whether the
// pointer is now inside it, so crossing other rows diagonally does not close the submenu.
bool Menu::HeadingFor(Menu const& subMenu)
{
    EventDispatcher* const dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr || !m_hasLastPointer)
        return false;
    Node* outer = this;
    while (outer->GetParent() != nullptr)
        outer = outer->GetParent();
    core::Float2 const p = outer->ConvertToNodeSpace(dispatcher->GetMousePosition());
    core::Float2 const a = m_lastPointer;
    // Without movement there is no direction to judge, so the hover takes effect at once.
    if (p.x == a.x && p.y == a.y)
        return false;
    core::Float2 const subPos = subMenu.ConvertToRootSpace(core::Float2(0.0f, 0.0f));
    core::Float2 const ownPos = ConvertToRootSpace(core::Float2(0.0f, 0.0f));
    f32 const middle = ownPos.x + GetWidth() * 0.5f;
    // Picks the side facing this menu: the left edge if the submenu starts right of this menu's
    // middle, otherwise its right edge.
    f32 const edge = subPos.x >= middle ? subPos.x : subPos.x + subMenu.GetWidth();
    core::Float2 const t(edge, subPos.y);
    core::Float2 const u(edge, subPos.y + subMenu.GetHeight());
    auto cross = [](core::Float2 o, core::Float2 b, core::Float2 q)
    { return (b.x - o.x) * (q.y - o.y) - (b.y - o.y) * (q.x - o.x); };
    f32 const c1 = cross(a, t, p);
    f32 const c2 = cross(t, u, p);
    f32 const c3 = cross(u, a, p);
    // Inside means that all three products share a sign; zero, a point on a side, counts as
    // inside. From (0, 0) towards an edge at x 100 from y -50 to 150, the point (10, 5) gives
    // 1000, 18000 and 1000 and is accepted, while (10, -20) gives -1500 first and is not.
    return (c1 >= 0.0f && c2 >= 0.0f && c3 >= 0.0f) || (c1 <= 0.0f && c2 <= 0.0f && c3 <= 0.0f);
}

void Menu::OnRowHovered(MenuRow* row)
{
    if (row == nullptr)
        return;
    core::RefPtr<Node> const hold = PinWhileLive();
    if (Menu* sub = CurrentSubMenu())
    {
        bool const own = sub->m_headingRow == row;
        // Hovering the heading row of the open submenu must not close it. Another row closes it,
        // unless the pointer is travelling towards the submenu, in which case the decision waits
        // in DeferHover.
        if (!own && HeadingFor(*sub))
        {
            DeferHover(row);
            return;
        }
        m_hoverRow = nullptr;
        if (!own)
            sub->Close();
    }
    else
        m_hoverRow = nullptr;
    // A row that cannot be chosen, such as a separator, sends focus back to the menu itself, so
    // the previously hovered row does not stay highlighted.
    if (row->IsSelectable() && row->IsTreeEnabled())
        row->RequestFocus();
    else if (IsFocusWithin())
        RequestFocus();
    if (MenuIsA(row, MenuSubItem::StaticType()))
        OpenSubMenuFor(static_cast<MenuSubItem*>(row), false);
}

void Menu::DeferHover(MenuRow* row)
{
    // A newer row replaces the waiting one and restarts the clock. A tick that is already running
    // picks up both values, so no second one is started.
    m_hoverRow = row;
    m_hoverElapsed = 0.0;
    if (m_hoverTimerRunning || GetActionManager() == nullptr)
        return;
    m_hoverTimerRunning = true;
    RunAction(core::MakeRef<TickAction>(core::DefaultAllocator(),
                                        [this](core::Duration elapsed)
                                        {
                                            if (m_hoverRow == nullptr)
                                            {
                                                m_hoverTimerRunning = false;
                                                return false;
                                            }
                                            m_hoverElapsed += static_cast<f64>(elapsed) / 1e9;
                                            // Waits 0.3 seconds in total, summed from frame times
                                            // converted from nanoseconds. At 100 ms a frame that
                                            // takes about three ticks.
                                            if (m_hoverElapsed < 0.3)
                                                return true;
                                            MenuRow* const waited = m_hoverRow;
                                            // Both fields are reset before OnRowHovered runs, as
                                            // that call may start a new wait.
                                            m_hoverRow = nullptr;
                                            m_hoverTimerRunning = false;
                                            if (waited->IsHovered())
                                            {
                                                // Makes HeadingFor answer false, so this hover is
                                                // carried out instead of being deferred again. If
                                                // the pointer has left the row by now, nothing
                                                // happens and the submenu stays open.
                                                m_hasLastPointer = false;
                                                OnRowHovered(waited);
                                            }
                                            return false;
                                        }));
}

// An open submenu is not opened again; a keyboard request only moves focus to its first usable
// row. The local reference keeps the submenu alive while OpenAs runs user callbacks.
void Menu::OpenSubMenuFor(MenuSubItem* row, bool keyboard)
{
    if (row == nullptr || row->GetSubMenu() == nullptr)
        return;
    core::RefPtr<Menu> const sub(row->GetSubMenu());
    if (sub->IsOpen())
    {
        if (keyboard)
            sub->FocusItem(0, 1);
        return;
    }
    PopupOptions options = MenuPopupOptions();
    options.anchor = row;
    options.placement.side = PopupSide::End;
    Thickness const inset = Inset();
    // The anchor is the row, which ends inside the menu's padding and border. The gap adds that
    // inset, so the submenu starts at the menu's outer edge.
    options.placement.gap = IsRightToLeft() ? inset.left : inset.right;
    options.placement.alignContent = true;
    sub->OpenAs(*row, std::move(options));
    if (keyboard)
        sub->FocusItem(0, 1);
}

void Menu::OnMouseMove(MouseEvent const& event)
{
    Node* outer = this;
    while (outer->GetParent() != nullptr)
        outer = outer->GetParent();
    // Stored in the space of the outermost ancestor, the same one HeadingFor converts to, so the
    // two points can be compared.
    m_lastPointer = outer->ConvertToNodeSpace(event.m_position);
    m_hasLastPointer = true;
}

// Tries the text as a mnemonic first and falls back to type-to-select. It acts only when a row
// itself has focus, so text typed into a control nested inside a row is left alone; otherwise the
// event is consumed even if nothing matches.
void Menu::OnTextInput(TextInputEvent const& event)
{
    if (!HoldsRow(event.m_target) || event.m_text.IsEmpty())
        return;
    event.m_stopped = true;
    core::RefPtr<Node> const hold = PinWhileLive();
    u64 firstLength = 0;
    char32_t const first = FoldSimpleCase(fonts::DecodeUtf8(event.m_text, 0, firstLength));
    MenuItem* match = nullptr;
    int matches = 0;
    for (MenuRow* row : m_rows)
    {
        if (!MenuIsA(row, MenuItem::StaticType()) || !row->IsTreeEnabled())
            continue;
        if (static_cast<MenuItem*>(row)->GetMnemonic() == first)
        {
            match = static_cast<MenuItem*>(row);
            ++matches;
        }
    }
    // A mnemonic fires only if exactly one enabled item carries it and the input is a single
    // character. With two items sharing a letter, the code below moves between rows by their text
    // instead.
    if (matches == 1 && firstLength == event.m_text.Size())
    {
        core::RefPtr<Node> const keep = match->PinWhileLive();
        match->RequestFocus();
        match->HandleActivate();
        return;
    }
    if (m_rows.IsEmpty())
        return;
    EventDispatcher* const dispatcher = GetEventDispatcher();
    f32 const now = dispatcher != nullptr ? dispatcher->GetTime() : 0.0f;
    // A pause of more than one second starts a new search; faster typing extends the current one.
    if (now - m_lastTypeTime > 1.0f)
        m_typeAhead = core::String();
    m_lastTypeTime = now;
    m_typeAhead.Append(event.m_text.Data(), event.m_text.Size());
    core::StringView search = m_typeAhead;
    u64 leadLength = 0;
    fonts::DecodeUtf8(search, 0, leadLength);
    // A zero length would leave the loop below stuck at the same position, so undecodable input
    // advances by one byte.
    if (leadLength == 0)
        leadLength = 1;
    // Checks whether the typed text is one character repeated. If so it shrinks to that character,
    // so typing "sss" visits the rows starting with s one after another instead of looking for
    // "sss".
    bool repeated = true;
    for (u64 i = 0; i < search.Size(); i += leadLength)
    {
        if (i + leadLength > search.Size() ||
            core::StringView(search.Data() + i, leadLength) != core::StringView(search.Data(), leadLength))
        {
            repeated = false;
            break;
        }
    }
    if (repeated)
        search = core::StringView(search.Data(), leadLength);
    int const focused = FocusedRowIndex();
    bool const single = search.Size() == leadLength;
    // A single character starts after the focused row, so pressing it again moves on. A longer
    // prefix starts at the focused row, which may still match: after "s" has found "Save", adding
    // "a" keeps it there. Without focus, both begin at row 0.
    int const start = focused < 0 || single ? focused + 1 : focused;
    int const n = static_cast<int>(m_rows.Size());
    for (int k = 0; k < n; ++k)
    {
        int const index = (((start + k) % n) + n) % n;
        MenuRow* const row = m_rows[static_cast<usize>(index)];
        if (!MenuIsA(row, MenuItem::StaticType()) || !row->IsSelectable() || !row->IsTreeEnabled())
            continue;
        if (StartsWithIgnoringCase(static_cast<MenuItem*>(row)->GetText(), search))
        {
            FocusItem(index, 1);
            return;
        }
    }
}

void Menu::OnTextStyleChange()
{
    // Passes a changed style on to the existing items; rows added later receive it in AddItemNode.
    for (MenuRow* row : m_rows)
        if (MenuIsA(row, MenuItem::StaticType()))
            ShareTextStyle(*static_cast<MenuItem*>(row), true);
}

} // namespace foundation::gui
