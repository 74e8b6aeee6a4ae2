// The editable text base: programmatic text, user edits and their commit,
// keys, mouse selection, focus and the clipboard context menu.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/TextEditBase.h"
#include "Foundation/Gui/Windows/Menu.h"

namespace foundation::gui
{

// The caret places are handed to the model here because the model answers visual caret moves
// through them. They refer back to this widget, so the model may use them only while the widget
// lives.
TextEditBase::TextEditBase()
    : m_shownText(core::StringView(), nullptr, core::Color::White),
      m_hintText(core::StringView(), nullptr, core::Color::White), m_mask(u8"\u2022")
{
    SetTabFocusable(true);
    SetKeyContext(u8"textinput");
    m_model.SetCaretPlaces(&m_caretPlaces);
    m_shownText.SetAlignment(TextHAlign::Start, TextVAlign::Top);
    m_hintText.SetAlignment(TextHAlign::Start, TextVAlign::Top);
    {
        StyleWriteScope const scope(*this);
        SetTextAlignment(TextHAlign::Start, TextVAlign::Top);
    }
    m_hintText.SetColor(m_placeholderColor);
    // Each value serves both as the command and as the index of its name, so the name table must
    // keep the order of the enum. The lambda copies the command; capturing the loop variable by
    // reference would leave it dangling once the constructor returns.
    for (u32 value = 0; value < detail::kTextEditCommandCount; ++value)
    {
        TextEditCommand const command = static_cast<TextEditCommand>(value);
        OnCommand(detail::kTextEditCommandNames[value], [this, command](CommandEvent&) { RunEdit(command); },
                  CommandPhase::Bubble);
    }
}

TextEditBase::~TextEditBase()
{
    // The model keeps a pointer to the caret places, which go first.
    m_model.SetCaretPlaces(nullptr);
    m_model.SetLines(nullptr);
}

core::TypeInfo const& TextEditBase::StaticType()
{
    // Built once, on the first call, by the lambda. Asking for the base's type inside it makes
    // sure UIWidget's type exists before this one refers to it.
    static core::TypeData const data = []
    {
        core::TypeBuilder<TextEditBase> builder("TextEditBase", "rtti::gui", &UIWidget::StaticType());
        builder.AccessorProperty<&TextEditBase::GetPlaceholder, &TextEditBase::SetPlaceholder>("placeholder")
            .PropAttribute("css", core::String(u8"placeholder"))
            .PropAttribute("access", core::String(u8"description"))
            .PropAttribute("translatable", true);
        builder.AccessorProperty<&TextEditBase::GetMaxLength, &TextEditBase::SetMaxLength>("maxLength")
            .PropAttribute("css", core::String(u8"max-length"));
        builder.AccessorProperty<&TextEditBase::IsReadOnly, &TextEditBase::SetReadOnly>("readOnly")
            .PropAttribute("css", core::String(u8"read-only"));
        builder.AccessorProperty<&TextEditBase::GetInputFilterName, &TextEditBase::SetInputFilterName>("inputFilter")
            .PropAttribute("css", core::String(u8"input-filter"));
        builder.AccessorProperty<&TextEditBase::GetText, &TextEditBase::SetText>("text")
            .PropAttribute("css", core::String(u8"text"))
            .PropAttribute("access", core::String(u8"value"))
            .PropAttribute("twoWay", true);
        builder.Method<&ElementCast<TextEditBase>, TextEditBase, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

// ---- Text flow ----

void TextEditBase::NotifyText()
{
    // Notify walks a snapshot: observers may detach meanwhile.
    m_textObservable.Notify();
}

void TextEditBase::SetText(core::StringView text)
{
    // Equal text ends here without a notification, so an observer that writes back the value it
    // was just given does not start an endless round.
    if (m_model.GetText() == text)
        return;
    m_model.SetText(text);
    // From the model: the text may be a view of the one it just replaced.
    m_committedText = core::String(m_model.GetText());
    // The shown text is brought up to date before the observers run, so one that reads the widget
    // from its callback finds the model, the committed text and the display in step.
    Synced();
    NotifyText();
}

core::StringView TextEditBase::GetText() const
{
    m_textObservable.Track();
    return m_model.GetText();
}

// The common tail of every user edit, called once the model has already changed. It leaves
// m_committedText alone; that difference is what lets a later Commit know there is something to
// report. The order is display, observers, callback, then the event.
void TextEditBase::Edited()
{
    Synced();
    ResetBlink();
    NotifyText();
    if (m_onTextChanging)
        m_onTextChanging(m_model.GetText());
    SendEvent(Event(EventType::Input, this));
}

void TextEditBase::Commit()
{
    // Runs before the comparison, so a text that a subclass adjusts in this hook is the one
    // compared and reported.
    OnCommitting();
    if (m_model.GetText() == m_committedText.View())
        return;
    // Stored before the callback and the event, so a Commit called from either finds the texts
    // equal and returns. With "5" committed and "57" typed, the first Commit reports "57" and a
    // second one reports nothing.
    m_committedText = core::String(m_model.GetText());
    if (m_onTextChanged)
        m_onTextChanged(m_model.GetText());
    SendEvent(Event(EventType::Change, this));
}

void TextEditBase::Submit()
{
    if (!IsTreeEnabled())
        return;
    // The handlers run by Commit and by the submit callback may drop the last other reference to
    // this widget. The hold keeps it alive until the event is sent; Commit takes none of its own.
    core::RefPtr<Node> const hold(this);
    // Change comes before submit, so a submit handler sees the committed text. Submit itself is
    // sent even if the text did not change.
    Commit();
    if (m_onSubmit)
        m_onSubmit(m_model.GetText());
    SendEvent(Event(EventType::Submit, this));
}

void TextEditBase::RunEdit(TextEditCommand command)
{
    if (!IsTreeEnabled())
        return;
    // The version tells an edit from a command that only moved the caret, selected or copied. Only
    // a changed version goes through Edited and so raises the input event; the rest just follow
    // the caret.
    u64 const version = m_model.GetVersion();
    m_model.Run(command, Clipboard());
    if (m_model.GetVersion() != version)
        Edited();
    else
        FollowCaret();
}

void TextEditBase::SetOnTextChanging(core::Function<void(core::StringView)> f)
{
    if (&f != &m_onTextChanging)
        m_onTextChanging = std::move(f);
}

void TextEditBase::SetOnTextChanged(core::Function<void(core::StringView)> f)
{
    if (&f != &m_onTextChanged)
        m_onTextChanged = std::move(f);
}

void TextEditBase::SetOnSubmit(core::Function<void(core::StringView)> f)
{
    if (&f != &m_onSubmit)
        m_onSubmit = std::move(f);
}

// ---- Caret and selection ----

void TextEditBase::FollowCaret()
{
    // A composition is shown in place of the selection, which just moved.
    if (Composing())
        Synced();
    else
        ShowCaret();
    ResetBlink();
}

void TextEditBase::SetCaret(u64 offset)
{
    m_model.SetCaret(offset, false, false);
    FollowCaret();
}

void TextEditBase::CaretMoved()
{
    FollowCaret();
}

void TextEditBase::SelectAll()
{
    m_model.SelectAll();
    FollowCaret();
}

void TextEditBase::ClearSelection()
{
    m_model.SetCaret(m_model.GetCaret(), false, false);
    FollowCaret();
}

// ---- Properties ----

void TextEditBase::SetPlaceholder(core::StringView text)
{
    m_placeholder = core::String(text);
    // The stored copy: the text may be a view of the placeholder just replaced.
    m_hintText.SetString(m_placeholder);
    bool const shown = !m_placeholder.IsEmpty() && m_model.GetText().IsEmpty();
    // The style state is marked only when visibility flips. With an empty text, going from "" to
    // "Name" flips it, while "Name" to "City" only needs the repaint below.
    if (shown != m_placeholderShown)
    {
        m_placeholderShown = shown;
        MarkStyleStateDirty(StyleState::PlaceholderShown);
    }
    Invalidate();
}

void TextEditBase::SetPlaceholderColor(core::Color color)
{
    m_placeholderColor = color;
    m_hintText.SetColor(color);
    Invalidate();
}

void TextEditBase::SetCaretColor(core::Color color)
{
    m_caretColor = color;
    Invalidate();
}

void TextEditBase::SetSelectionColor(core::Color color)
{
    m_selectionColor = color;
    Invalidate();
}

void TextEditBase::SetReadOnly(bool readOnly)
{
    if (m_model.IsReadOnly() == readOnly)
        return;
    m_model.SetReadOnly(readOnly);
    // The two states are opposites, so one switch changes both and both must be marked.
    MarkStyleStateDirty(StyleState::ReadOnly | StyleState::ReadWrite);
    Invalidate();
}

void TextEditBase::SetInputFilterName(core::String const& name)
{
    // The whole trimmed name must match: " digits " selects Digits, while an unknown or empty name
    // gives None and so removes the filter set before.
    core::StringView const text = core::Trim(name);
    InputFilterMode mode = InputFilterMode::None;
    if (text == core::StringView(u8"digits"))
        mode = InputFilterMode::Digits;
    else if (text == core::StringView(u8"hex-digits"))
        mode = InputFilterMode::HexDigits;
    InputFilter filter;
    filter.SetMode(mode);
    m_model.SetFilter(std::move(filter));
}

core::String TextEditBase::GetInputFilterName() const
{
    switch (m_model.GetFilter().Mode())
    {
    case InputFilterMode::Digits: return core::String(u8"digits");
    case InputFilterMode::HexDigits: return core::String(u8"hex-digits");
    // Only reported, never accepted: SetInputFilterName turns this name into None.
    case InputFilterMode::Custom: return core::String(u8"custom");
    default: break;
    }
    return core::String(u8"none");
}

IClipboard* TextEditBase::Clipboard()
{
    // The result is null without a dispatcher, so callers must test it or, as RunEdit does, pass
    // the null on to the model.
    EventDispatcher* const dispatcher = GetEventDispatcher();
    return dispatcher != nullptr ? dispatcher->GetClipboard() : nullptr;
}

u32 TextEditBase::GetWidgetStates() const
{
    // Worked out from the current fields on each call. Code that changes one of them has to mark
    // the matching style state dirty, as SetReadOnly and SetPlaceholder do.
    u32 states = 0;
    if (!m_model.IsReadOnly())
        states |= WidgetState::Editable;
    if (m_placeholderShown)
        states |= WidgetState::PlaceholderShown;
    return states;
}

bool TextEditBase::OwnsPressDrag(core::Float2 point) const
{
    (void)point;
    // A drag that starts on the text extends the selection, so it is claimed wherever the press
    // lands.
    return true;
}

void TextEditBase::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"caret"));
    parts.PushBack(core::String(u8"selection"));
}

// ---- Input ----

void TextEditBase::OnTextInput(TextInputEvent const& event)
{
    if (!IsTreeEnabled() || event.m_text.IsEmpty())
        return;
    event.m_stopped = true;
    // The arriving text takes the place of the composition. Since the composition is gone even if
    // the model refuses the text, the other branch must still rebuild the display, or the old
    // composition would stay visible.
    m_composition.Clear();
    if (m_model.Insert(event.m_text))
        Edited();
    else
        Synced();
}

void TextEditBase::OnComposition(CompositionEvent const& event)
{
    if (!IsTreeEnabled() || m_model.IsReadOnly() || IsMasked())
        return;
    event.m_stopped = true;
    // The composition is kept beside the model and never inserted into it, so neither observers
    // nor the input event hear of it. An empty text ends it, because Composing is then false.
    m_composition = core::String(event.m_text);
    m_compositionCursor = event.m_cursor < 0 ? 0 : event.m_cursor;
    Synced();
    ResetBlink();
}

void TextEditBase::OnKeyDown(KeyEvent const& event)
{
    if (!IsTreeEnabled() || event.m_target != this)
        return;
    // With modifier bit 2, 4 or 8 held, the key is left unstopped for other handlers. Shift, bit
    // 1, passes: modifiers 1 go on, while 3 has bit 2 set and returns.
    if ((event.m_modifiers & (2u | 4u | 8u)) != 0)
        return;
    // The range test relies on KeyCode placing the letters and digits together, from A to Digit9.
    if (event.m_key == static_cast<u32>(KeyCode::Space) ||
        (event.m_key >= static_cast<u32>(KeyCode::A) && event.m_key <= static_cast<u32>(KeyCode::Digit9)))
    {
        // Their characters come as text input.
        event.m_stopped = true;
        return;
    }
    // Only a plain Tab is taken, and only where tabs are captured and the text is writable.
    // Otherwise, as with Shift+Tab, the event stays unstopped.
    if (event.m_key == static_cast<u32>(KeyCode::Tab) && event.m_modifiers == 0 && GetTabCaptures() &&
        !m_model.IsReadOnly())
    {
        event.m_stopped = true;
        m_composition.Clear();
        if (m_model.Insert(u8"\t"))
            Edited();
        else
            Synced();
    }
}

void TextEditBase::PlacePointer(MouseEvent const& event, bool extend)
{
    bool upstream = false;
    // Where a line wraps, one offset can stand both at the end of a line and at the start of the
    // next; upstream records which was hit. Callers must run FollowCaret afterwards.
    u64 const offset = OffsetAtPoint(ConvertToNodeSpace(event.m_position), &upstream);
    m_model.SetCaret(offset, extend, upstream);
}

void TextEditBase::OnMouseDown(MouseEvent const& event)
{
    // Any button takes the focus, but only the left one goes on to move the caret, so a right
    // click keeps the selection that the context menu will act on.
    RequestFocus();
    event.m_stopped = true;
    if (event.m_button != MouseButton::Left)
        return;
    bool const shift = (event.m_modifiers & 1u) != 0;
    // Shift extends the selection at any click count. Without it, one click places the caret, two
    // select a word, and three or more select everything.
    if (event.m_clickCount < 2 || shift)
    {
        PlacePointer(event, shift);
        m_dragging = true;
    }
    else if (event.m_clickCount == 2)
    {
        bool upstream = false;
        u64 const offset = OffsetAtPoint(ConvertToNodeSpace(event.m_position), &upstream);
        // Selecting a single word would reveal where the words of the hidden text begin and end.
        if (IsMasked())
            m_model.SelectAll();
        else
            m_model.SelectWordAt(offset);
        // A drag left on would let the next small mouse move replace the word selection through
        // PlacePointer.
        m_dragging = false;
    }
    else
    {
        m_model.SelectAll();
        m_dragging = false;
    }
    FollowCaret();
}

void TextEditBase::OnMouseMove(MouseEvent const& event)
{
    if (!m_dragging)
        return;
    // Extending keeps the end fixed where the press put it and moves only the caret.
    PlacePointer(event, true);
    FollowCaret();
}

void TextEditBase::OnMouseUp(MouseEvent const& event)
{
    (void)event;
    m_dragging = false;
}

void TextEditBase::OnPointerCancel(MouseEvent const& event)
{
    (void)event;
    m_dragging = false;
}

// ---- Focus ----

void TextEditBase::OnFocusGained()
{
    ResetBlink();
    // One blink action at a time: if the focus returns while the earlier action still runs, that
    // one carries on.
    if (m_blinking || GetActionManager() == nullptr)
        return;
    m_blinking = true;
    RunAction(core::MakeRef<TickAction>(MemoryAllocator(), [this](core::Duration elapsed) { return BlinkStep(elapsed); }));
}

void TextEditBase::OnFocusLost()
{
    m_caretOn = false;
    m_dragging = false;
    if (!m_composition.IsEmpty())
    {
        // An unfinished composition is dropped, not inserted, so the commit below sees only the
        // model's text.
        m_composition.Clear();
        Synced();
    }
    // Commit may run handlers that release this widget, and members are still used after it.
    core::RefPtr<Node> const hold(this);
    Commit();
    KeepCaretInView();
    Invalidate();
}

// ---- Context menu ----

void TextEditBase::OnContextMenu(MouseEvent const& event)
{
    event.m_stopped = true;
    // The menu is built on the first request and then reused; what can change between openings,
    // the enabled states and shortcuts, is refreshed below each time.
    if (!m_contextMenu)
    {
        struct Entry
        {
            char8_t const* label;
            char8_t const* key;
            TextEditCommand command;
        };
        static Entry const entries[] = {
            {u8"Cut", u8"gui.cut", TextEditCommand::Cut},
            {u8"Copy", u8"gui.copy", TextEditCommand::Copy},
            {u8"Paste", u8"gui.paste", TextEditCommand::Paste},
            {u8"Select all", u8"gui.select-all", TextEditCommand::SelectAll},
        };
        m_contextMenu = core::MakeRef<Menu>(MemoryAllocator());
        m_contextMenu->SetAutoWidth(true);
        for (Entry const& entry : entries)
        {
            if (entry.command == TextEditCommand::SelectAll)
                m_contextMenu->AddSeparator();
            TextEditCommand const command = entry.command;
            MenuItem* const item = m_contextMenu->AddItem(entry.label, [this, command] { RunEdit(command); });
            item->BindTranslation(u8"text", entry.key, core::RefPtr<DataModel>(), {}, {}, entry.label);
            // The positions are used as fixed indices below: 0 cut, 1 copy, 2 paste, 3 select all.
            // The separator is not stored, so it shifts none of them.
            m_menuItems.PushBack(item);
        }
    }
    IClipboard* const clipboard = Clipboard();
    bool const copyable = m_model.HasSelection() && m_model.IsCopyAllowed();
    bool const writable = !m_model.IsReadOnly();
    // Cutting needs both a copyable selection and a writable text; in a read-only widget with a
    // selection, copy can stay enabled while cut does not.
    m_menuItems[0]->SetEnabled(copyable && writable);
    m_menuItems[1]->SetEnabled(copyable);
    // The null test must come before HasText.
    m_menuItems[2]->SetEnabled(clipboard != nullptr && writable && clipboard->HasText());
    m_menuItems[3]->SetEnabled(!m_model.GetText().IsEmpty());
    if (SceneRoot* const root = GetSceneRoot(); root != nullptr && root->GetContext() != nullptr)
    {
        core::Array<KeyContextLayer> const layers = SceneRoot::KeyContextsAt(this);
        // Must keep the order of m_menuItems. The names looked up are the ones the constructor
        // registered, so each item shows the shortcut of the command it runs.
        TextEditCommand const commands[] = {TextEditCommand::Cut, TextEditCommand::Copy, TextEditCommand::Paste,
                                            TextEditCommand::SelectAll};
        for (usize i = 0; i < 4; ++i)
        {
            char8_t const* const name = detail::kTextEditCommandNames[static_cast<u32>(commands[i])];
            m_menuItems[i]->SetShortcut(root->GetContext()->GetKeymap().ShortcutText(
                name, core::Span<KeyContextLayer const>(layers.Data(), layers.Size())));
        }
    }
    m_contextMenu->Open(*this, event.m_position);
}

} // namespace foundation::gui
