// The message box: standard and verb-syntax buttons, the height refit, the
// default button's focus, results, refused modality and the way home.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Windows/MessageBox.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// These three tables are indexed by the value of Result and must keep its order, as must kNames.
// Index 3, for example, is Result::No: "gui.no", "No" and the Cancel role.
constexpr char8_t const* kMessageBoxKeys[4] = {u8"gui.ok", u8"gui.cancel", u8"gui.yes", u8"gui.no"};
constexpr char8_t const* kMessageBoxEnglish[4] = {u8"OK", u8"Cancel", u8"Yes", u8"No"};
// No carries the Cancel role, so closing a yes/no box without a choice answers "no".
constexpr DialogRole kMessageBoxRoles[4] = {DialogRole::Primary, DialogRole::Cancel, DialogRole::Primary,
                                            DialogRole::Cancel};

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool MessageBoxBlank(char8_t c)
{
    return c == u8' ' || (c >= 9 && c <= 13);
}

// The result is a view into the caller's text, not a copy. Text of blanks alone gives an empty
// view, since both loops stop when the ends meet.
core::StringView MessageBoxTrim(core::StringView text)
{
    u64 begin = 0;
    u64 end = text.Size();
    while (begin < end && MessageBoxBlank(text[begin]))
        ++begin;
    while (end > begin && MessageBoxBlank(text[end - 1]))
        --end;
    return core::StringView(text.Data() + begin, end - begin);
}

// Gives the Result value for one of the four standard names and -1 for any other, which callers
// take as "no Result to report".
int MessageBoxStandardIndex(core::StringView name)
{
    for (int i = 0; i < 4; ++i)
        if (name == core::StringView(MessageBox::kNames[i]))
            return i;
    return -1;
}

} // namespace

core::TypeInfo const& MessageBox::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<MessageBox> builder("MessageBox", "rtti::gui", &Window::StaticType());
        builder.Attribute("accessRole", core::String(u8"dialog"));
        builder.creator = core::TypeBuilder<MessageBox>::Creator();
        builder.ComputedProperty<&MessageBox::GetResultName>("result");
        builder.Method<&MessageBox::Show>("show");
        builder.Method<&ElementCast<MessageBox>, MessageBox, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

MessageBox::MessageBox()
{
    SetTag(u8"messagebox");
    UIWidget& content = *GetContent();
    {
        StyleWriteScope const scope(content);
        LayoutStyle layout = content.GetLayoutStyle();
        layout.flexDirection = Direction::Column;
        layout.alignItems = Align::Stretch;
        layout.rowGap = 14.0f;
        content.SetLayoutStyle(layout);
        content.SetPadding(Thickness{16.0f, 16.0f, 16.0f, 16.0f});
    }
    m_message = core::MakeRef<Label>(core::DefaultAllocator());
    m_message->AddClass(u8"dialogmessage");
    {
        StyleWriteScope const scope(*m_message);
        m_message->SetWhiteSpace(TextWhiteSpace::PreWrap);
        m_message->SetTextAlignment(TextHAlign::Start, TextVAlign::Top);
        LayoutStyle layout = m_message->GetLayoutStyle();
        // The message takes the spare height, which keeps the button row at the bottom edge.
        layout.flexGrow = 1.0f;
        m_message->SetLayoutStyle(layout);
    }
    content.AddChild(m_message.Get());
    m_buttonRow = core::MakeRef<UIWidget>(core::DefaultAllocator());
    m_buttonRow->SetTag(u8"dialogbuttons");
    {
        StyleWriteScope const scope(*m_buttonRow);
        LayoutStyle layout = m_buttonRow->GetLayoutStyle();
        layout.flexDirection = Direction::Row;
        layout.justifyContent = Justify::End;
        layout.columnGap = 10.0f;
        layout.flexShrink = 0.0f;
        m_buttonRow->SetLayoutStyle(layout);
    }
    content.AddChild(m_buttonRow.Get());
    {
        StyleWriteScope const scope(*this);
        SetResizable(false);
        SetSize(core::Float2(380.0f, 180.0f));
    }
    // Needs both the message and the row in place. It replaces the 180 height set above with one
    // fitted to the content.
    LayoutContent();
    // Moves the focus when the box opens; closing toggles and those aimed at other nodes are
    // ignored. The fallback matters when every button is destructive: there is no default then,
    // and CancelIndex gives the first button unless one has the Cancel role. A box without buttons
    // leaves the focus alone.
    AddEventListener(EventType::Toggle,
                     [this](Event const& event)
                     {
                         auto const& toggle = static_cast<ToggleEvent const&>(event);
                         if (event.m_target != this || !toggle.m_open)
                             return;
                         if (Button* const button = GetDefaultButton())
                             button->RequestFocus();
                         else if (Button* const cancel = ButtonAt(CancelIndex()))
                             cancel->RequestFocus();
                     });
}

MessageBox::~MessageBox() = default;

// Fits the height to the wrapped message and keeps the width. A box 380 wide measures its message
// at 348; if that comes out 40 high, the box needs the title bar plus 16 + 40 + 14 + 30 + 16 =
// 116. These numbers repeat the padding and row gap from the constructor and the button height
// from MakeButton, so change them together.
void MessageBox::LayoutContent()
{
    f32 const w = GetWidth();
    f32 const m = core::Max(w - 32.0f, 0.0f);
    LayoutConstraints constraints;
    constraints.min = core::Float2(m, 0.0f);
    // The height is practically unbounded, so the label can report all its wrapped lines.
    constraints.max = core::Float2(m, 1e30f);
    constraints.fixedWidth = true;
    f32 const message = m_message->Measure(constraints).y;
    f32 const needed = GetTitleBarHeight() + 16.0f + message + 14.0f + 30.0f + 16.0f;
    // Differences of up to half a unit are left alone, so rounding doesn't cause another size
    // write.
    if (std::fabs(needed - GetHeight()) <= 0.5f)
        return;
    StyleWriteScope const scope(*this);
    SetSize(core::Float2(w, needed));
}

void MessageBox::Configure(core::StringView title, core::StringView message, Buttons buttons)
{
    SetTitle(title);
    m_message->SetText(message);
    BuildButtons(buttons);
    LayoutContent();
}

// Buttons run left to right in the order added, so the affirmative one ends up rightmost. YesNo
// gives "no" at index 0, found by CancelIndex, and "yes" at index 1, found by GetDefaultButton.
void MessageBox::BuildButtons(Buttons buttons)
{
    ClearButtons();
    switch (buttons)
    {
    case Buttons::Ok:
        AddStandard(Result::Ok);
        break;
    case Buttons::OkCancel:
        AddStandard(Result::Cancel);
        AddStandard(Result::Ok);
        break;
    case Buttons::YesNo:
        AddStandard(Result::No);
        AddStandard(Result::Yes);
        break;
    }
}

void MessageBox::AddStandard(Result result)
{
    // The mask keeps the index inside the four-entry tables, even for a value cast from outside
    // the enum.
    u8 const r = static_cast<u8>(result) & 3u;
    Button* const button = MakeButton(kNames[r], kMessageBoxRoles[r]);
    button->SetText(kMessageBoxEnglish[r]);
    button->BindTranslation(u8"text", kMessageBoxKeys[r], {}, {}, {}, kMessageBoxEnglish[r]);
    LayoutContent();
}

// The label is shown as given, with no translation bound. A standard name such as "ok" makes a
// custom button report through m_onResult as well.
Button* MessageBox::AddButton(core::StringView label, core::StringView name, DialogRole role)
{
    Button* const button = MakeButton(name, role);
    button->SetText(label);
    LayoutContent();
    return button;
}

// Fills the three button arrays in step, as one index must mean the same button in each. The label
// and the refit are left to the callers.
Button* MessageBox::MakeButton(core::StringView name, DialogRole role)
{
    core::RefPtr<Button> button = core::MakeRef<Button>(MemoryAllocator());
    ShareTextStyle(*button, false);
    button->AddClass(u8"dialogbutton");
    switch (role)
    {
    case DialogRole::Primary:
        button->AddClass(u8"primary");
        break;
    case DialogRole::Cancel:
        button->AddClass(u8"cancel");
        break;
    case DialogRole::Destructive:
        button->AddClass(u8"destructive");
        break;
    default:
        break;
    }
    // The click handler outlives this call, so it needs its own string rather than the caller's
    // view.
    core::String const finishName(name);
    button->SetOnClick([this, finishName] { Finish(finishName); });
    {
        StyleWriteScope const scope(*button);
        LayoutStyle layout = button->GetLayoutStyle();
        layout.height = LayoutLength::Points(30.0f);
        layout.minWidth = LayoutLength::Points(84.0f);
        button->SetLayoutStyle(layout);
    }
    m_buttonRow->AddChild(button.Get());
    // Taken before the move below empties the local reference.
    Button* const made = button.Get();
    m_buttons.PushBack(std::move(button));
    m_buttonNames.PushBack(finishName);
    m_buttonRoles.PushBack(role);
    return made;
}

void MessageBox::ClearButtons()
{
    for (core::RefPtr<Button> const& button : m_buttons)
        if (button->GetParent() != nullptr)
            button->GetParent()->RemoveChild(button.Get());
    m_buttons.Clear();
    m_buttonNames.Clear();
    m_buttonRoles.Clear();
    LayoutContent();
}

// The first Primary button wins; failing that, the last one that isn't destructive. Roles Normal,
// Destructive, Normal give index 2. The result is null when there are no buttons or all are
// destructive.
Button* MessageBox::GetDefaultButton() const
{
    for (usize i = 0; i < m_buttons.Size(); ++i)
        if (m_buttonRoles[i] == DialogRole::Primary)
            return m_buttons[i].Get();
    // The test comes before the decrement, so the unsigned index runs from the last button down to
    // 0 without wrapping in the body.
    for (usize i = m_buttons.Size(); i-- > 0;)
        if (m_buttonRoles[i] != DialogRole::Destructive)
            return m_buttons[i].Get();
    return nullptr;
}

// Also returns 0 when no button has the Cancel role, even in an empty box, so check for buttons
// before indexing an array with it.
usize MessageBox::CancelIndex() const
{
    for (usize i = 0; i < m_buttonRoles.Size(); ++i)
        if (m_buttonRoles[i] == DialogRole::Cancel)
            return i;
    return 0;
}

void MessageBox::SetMessage(core::StringView message)
{
    m_message->SetText(message);
    LayoutContent();
}

core::StringView MessageBox::GetMessage() const
{
    return m_message->GetText();
}

void MessageBox::SetMessageColor(core::Color color)
{
    m_message->SetTextColor(color);
}

// Returns false only when the box has no parent. A refusal is reported through OnModalRefused, not
// through this return value.
bool MessageBox::Show()
{
    if (IsOpen())
        return true;
    Node* const parent = GetParent();
    if (parent == nullptr)
        return false;
    // The place must be noted before opening, while the parent is still the original one. A home
    // that is still alive is kept.
    if (Node::FromHandle(m_home) == nullptr)
    {
        m_home = parent->HandleAs(Node::StaticType());
        m_homeIndex = parent->GetChildIndex(this);
    }
    SetDisplayed(true);
    OpenModal(*GetRootNode());
    return true;
}

// The result name is stored first so that the callback and Change listeners can read it. The
// callback runs before the box closes, and Change is sent after. A custom name such as "save"
// skips the callback and is known only by the result name.
void MessageBox::Finish(core::StringView name)
{
    m_resultName = core::String(name);
    // Keeps the box alive through the callback and Close, either of which may drop the last other
    // reference.
    core::RefPtr<Node> const hold = PinWhileLive();
    int const standard = MessageBoxStandardIndex(name);
    if (standard >= 0 && m_onResult)
        m_onResult(static_cast<Result>(standard));
    Close();
    SendEvent(Event(EventType::Change, this));
}

// Closing counts as choosing the cancel button, or the first button if none has that role: a box
// with only OK reports "ok". Without buttons it closes and reports nothing.
void MessageBox::RequestClose()
{
    if (m_buttons.IsEmpty())
    {
        Close();
        return;
    }
    core::String const name = m_buttonNames[CancelIndex()];
    Finish(name);
}

// A refused box answers as if cancelled, so code waiting for a result still gets one. Close isn't
// called here when there are buttons.
void MessageBox::OnModalRefused()
{
    // The home was taken for a popup that never opens.
    m_home = core::Variant();
    if (m_buttons.IsEmpty())
    {
        Window::OnModalRefused();
        return;
    }
    core::RefPtr<Node> const hold = PinWhileLive();
    m_resultName = m_buttonNames[CancelIndex()];
    int const standard = MessageBoxStandardIndex(m_resultName);
    if (standard >= 0 && m_onResult)
        m_onResult(static_cast<Result>(standard));
    SendEvent(Event(EventType::Change, this));
}

void MessageBox::OnWindowGone()
{
    // The home is held by reference while the box moves back, and the handle is cleared so that
    // the next Show notes a fresh place.
    core::RefPtr<Node> const home(Node::FromHandle(m_home));
    m_home = core::Variant();
    if (!home)
        return;
    SetDisplayed(false);
    // The old index is clamped because siblings may have gone: a box from index 4 returns at index
    // 2 if only two children remain.
    if (GetParent() != home.Get())
        home->AddChildAt(this, core::Min(home->ChildCount(), m_homeIndex));
}

// Reads items split by "|", each as label:name:role. "Delete:del:destructive|Keep" makes a
// destructive button "del" and a normal one "keep"; Keep becomes the default. Items with an empty
// label are skipped, and an unknown role word counts as Normal.
void MessageBox::BuildVerbs(core::StringView text)
{
    ClearButtons();
    u64 start = 0;
    for (;;)
    {
        u64 end = start;
        while (end < text.Size() && text[end] != u8'|')
            ++end;
        core::StringView const item(text.Data() + start, end - start);
        core::StringView parts[3];
        u64 partCount = 0;
        u64 at = 0;
        while (partCount < 3)
        {
            // Each part ends at the next colon; what follows a third is ignored.
            u64 stop = at;
            while (stop < item.Size() && item[stop] != u8':')
                ++stop;
            parts[partCount++] = MessageBoxTrim(core::StringView(item.Data() + at, stop - at));
            if (stop >= item.Size())
                break;
            at = stop + 1;
        }
        core::StringView const label = parts[0];
        if (!label.IsEmpty())
        {
            core::String name(partCount >= 2 ? parts[1] : core::StringView());
            // A missing or blank name becomes the label with A to Z lowered and other characters
            // kept, so the label "Yes" alone reports Result::Yes.
            if (name.IsEmpty())
            {
                name = core::String(label);
                for (u64 i = 0; i < name.Size(); ++i)
                    if (name[i] >= u8'A' && name[i] <= u8'Z')
                        name[i] = static_cast<char8_t>(name[i] - u8'A' + u8'a');
            }
            DialogRole role = DialogRole::Normal;
            if (partCount >= 3)
            {
                if (parts[2] == core::StringView(u8"primary"))
                    role = DialogRole::Primary;
                else if (parts[2] == core::StringView(u8"cancel"))
                    role = DialogRole::Cancel;
                else if (parts[2] == core::StringView(u8"destructive"))
                    role = DialogRole::Destructive;
            }
            AddButton(label, name, role);
        }
        // A trailing "|" leads to one more, empty item, which is skipped before the loop ends
        // here.
        if (end >= text.Size())
            break;
        start = end + 1;
    }
}

bool MessageBox::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name == core::StringView(u8"text"))
    {
        SetMessage(value);
        return true;
    }
    if (name == core::StringView(u8"buttons"))
    {
        core::StringView const trimmed = MessageBoxTrim(value);
        if (trimmed == core::StringView(u8"ok-cancel"))
            BuildButtons(Buttons::OkCancel);
        else if (trimmed == core::StringView(u8"yes-no"))
            BuildButtons(Buttons::YesNo);
        else if (trimmed.IsEmpty() || trimmed == core::StringView(u8"ok"))
            BuildButtons(Buttons::Ok);
        else
            BuildVerbs(value);
        LayoutContent();
        // A box declared with this attribute stays hidden until Show displays it; one already open
        // is left visible.
        if (!IsOpen())
            SetDisplayed(false);
        return true;
    }
    return Window::SetMarkupAttribute(name, value);
}

// The message and buttons take on the new style before the refit, since a different font can wrap
// the message to another height.
void MessageBox::OnTextStyleChange()
{
    Window::OnTextStyleChange();
    ShareTextStyle(*m_message, false);
    for (core::RefPtr<Button> const& button : m_buttons)
        ShareTextStyle(*button, false);
    LayoutContent();
}

} // namespace foundation::gui
