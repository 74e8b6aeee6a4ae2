// Toasts: placing with merges by key, the waiting queue, card filling,
// countdowns paused under the pointer or focus, removal through the
// leaving state, and the queue other threads post into.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Windows/Toast.h"

namespace foundation::gui
{

namespace
{

// The result is both the style class and what Fill removes again on the next filling, so the same
// severity must give the same text each time. Info and any value outside the enumeration fall to
// "info".
char8_t const* ToastSeverityClass(ToastSeverity severity)
{
    switch (severity)
    {
    case ToastSeverity::Success:
        return u8"success";
    case ToastSeverity::Warning:
        return u8"warning";
    case ToastSeverity::Error:
        return u8"error";
    default:
        return u8"info";
    }
}

// Space, or the control characters 9 to 13: tab, line feed, vertical tab, form feed and carriage
// return.
bool ToastBlank(char8_t c)
{
    return c == u8' ' || (c >= 9 && c <= 13);
}

// Trims, cuts at the first space, applies each piece.
template <class Apply>
void ToastEachClass(core::StringView text, Apply&& apply)
{
    // Each turn skips leading blanks, so runs of spaces give no empty pieces: "  big red " applies
    // "big", then "red". Only a space splits. A tab between two words stays inside one piece,
    // though tabs at either end are trimmed. Empty or blank text applies nothing.
    u64 at = 0;
    for (;;)
    {
        while (at < text.Size() && ToastBlank(text[at]))
            ++at;
        u64 end = text.Size();
        while (end > at && ToastBlank(text[end - 1]))
            --end;
        if (at >= end)
            return;
        u64 stop = at;
        while (stop < end && text[stop] != u8' ')
            ++stop;
        apply(core::StringView(text.Data() + at, stop - at));
        at = stop;
    }
}

// Depth first, a node before its children, so with several hosts the first in tree order wins.
Node* ToastFindHostUnder(Node& node)
{
    if (core::IsSameOrDerivedFrom(&node.GetType(), ToastHost::StaticType()))
        return &node;
    for (u64 i = 0; i < node.ChildCount(); ++i)
        if (Node* found = ToastFindHostUnder(*node.GetChildAt(i)))
            return found;
    return nullptr;
}

// "nearest" under the reflection's calling form: one value of any type.
core::Variant NearestToastHost(core::Variant const& value)
{
    // FindToastHost takes a span of mutable values, hence the copy. An error and "no host" both
    // come back as an empty value.
    core::Variant copy = value;
    core::Result<core::Variant, core::ErrorCode> found = FindToastHost(core::Span<core::Variant>(&copy, 1));
    return found.HasValue() ? std::move(found.Value()) : core::Variant();
}

} // namespace

core::TypeInfo const& ToastCard::StaticType()
{
    // Built on the first call and kept for the life of the program. Unlike ToastHost, this type
    // sets no creator.
    static core::TypeData const data = []
    {
        core::TypeBuilder<ToastCard> builder("ToastCard", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& ToastHost::StaticType()
{
    static core::TypeData const data = []
    {
        // The request type is registered first, because the posting methods below take one as an
        // argument.
        RttiRegisterValue_ToastRequest();
        core::TypeBuilder<ToastHost> builder("ToastHost", "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<ToastHost>::Creator();
        builder.ComputedProperty<&ToastHost::GetShownCountScript>("shownCount");
        builder.ComputedProperty<&ToastHost::GetWaitingCountScript>("waitingCount");
        builder.AccessorProperty<&ToastHost::GetMaxShownScript, &ToastHost::SetMaxShownScript>("maxShown");
        builder.Method<&ToastHost::PostScript>("post");
        builder.Method<&ToastHost::PostContentScript>("postContent");
        builder.Method<&ToastHost::Dismiss>("dismiss");
        builder.Method<&ToastHost::DismissAll>("dismissAll");
        builder.Method<&NearestToastHost, ToastHost, Node>("nearest");
        builder.Method<&ElementCast<ToastHost>, ToastHost, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

ToastCard::ToastCard()
{
    SetTag(u8"toast");
    StyleWriteScope const scope(*this);
    LayoutStyle layout = GetLayoutStyle();
    layout.flexDirection = Direction::Row;
    layout.alignItems = Align::Start;
    layout.columnGap = 8.0f;
    layout.flexShrink = 0.0f;
    SetLayoutStyle(layout);
}

ToastCard::~ToastCard() = default;

// The host covers its parent by pinning all four edges to 0 and stacks its cards in a column
// towards the bottom right. Cards are appended, so the newest sits lowest. The host itself takes
// no pointer hits, which keeps its empty area from blocking the widgets beneath.
ToastHost::ToastHost() : m_link(core::MakeRef<ToastHostLink>(core::DefaultAllocator()))
{
    // Button handlers hold this counted link instead of the host. The destructor clears the
    // pointer, so a handler that outlives the host finds null and does nothing.
    m_link->host = this;
    SetTag(u8"toasthost");
    SetHitTestVisible(false);
    StyleWriteScope const scope(*this);
    LayoutStyle layout = GetLayoutStyle();
    layout.position = Position::Absolute;
    layout.left = LayoutLength::Points(0.0f);
    layout.top = LayoutLength::Points(0.0f);
    layout.right = LayoutLength::Points(0.0f);
    layout.bottom = LayoutLength::Points(0.0f);
    layout.zIndex = 1000;
    layout.flexDirection = Direction::Column;
    layout.justifyContent = Justify::End;
    layout.alignItems = Align::End;
    layout.rowGap = 8.0f;
    SetLayoutStyle(layout);
    SetPadding(Thickness{16.0f, 16.0f, 16.0f, 16.0f});
}

ToastHost::~ToastHost()
{
    m_link->host = nullptr;
}

// The counter is shared with PostFromAnyThread, so it is only raised under the mutex. Ids from
// both ways of posting come from one sequence.
u64 ToastHost::TakeId()
{
    core::MutexLock const lock(m_mutex);
    return ++m_lastId;
}

// For the GUI thread, as it places the toast at once. When the key merges, the toast keeps the id
// it already had, and the posted callback reports that id, not the new one returned here.
u64 ToastHost::Post(ToastRequest request, ActionCallback onAction)
{
    u64 const id = TakeId();
    KeepTicking();
    Place(id, std::move(request), std::move(onAction));
    return id;
}

u64 ToastHost::PostFromAnyThread(ToastRequest request, ContentFactory makeContent, ActionCallback onAction)
{
    // A widget is not carried across threads. The factory travels instead and Tick calls it, so
    // the content is built where the tree is used.
    request.Content = core::RefPtr<UIWidget>();
    Incoming entry;
    entry.request = std::move(request);
    entry.makeContent = std::move(makeContent);
    entry.onAction = std::move(onAction);
    // The entry is filled before the lock is taken, which keeps the locked stretch short. Taking
    // the id and queueing under one lock makes the queue's order follow the ids.
    core::MutexLock const lock(m_mutex);
    entry.id = ++m_lastId;
    u64 const id = entry.id;
    m_incoming.PushBack(std::move(entry));
    return id;
}

u64 ToastHost::PostContentScript(ToastRequest request, core::Variant const& element)
{
    // Anything that is not a widget clears the content, and the card then falls back to title and
    // message.
    Node* const node = Node::FromHandle(element);
    if (node != nullptr && core::IsSameOrDerivedFrom(&node->GetType(), UIWidget::StaticType()))
        request.Content = core::RefPtr<UIWidget>(static_cast<UIWidget*>(node));
    else
        request.Content = core::RefPtr<UIWidget>();
    return Post(std::move(request));
}

// The mask keeps the index within 0 to 3. A stored 0 means that toasts of this severity do not
// time out by default.
void ToastHost::SetDefaultDuration(ToastSeverity severity, f32 seconds)
{
    // A NaN fails the comparison and stores 0.
    m_durations[static_cast<u8>(severity) & 3u] = seconds > 0.0f ? seconds : 0.0f;
}

// Gives the seconds to count down, or -1 for no time limit. With a default of 5, a request of -1
// gives 5, a request of 2 gives 2 and a request of 0 gives -1. A NaN fails the first comparison
// and takes the default.
f32 ToastHost::DurationOf(ToastRequest const& request) const
{
    f32 const duration = request.Duration >= 0.0f ? request.Duration : GetDefaultDuration(request.Severity);
    return duration > 0.0f ? duration : -1.0f;
}

void ToastHost::SetOnPosted(core::Function<void(u64, ToastCard const&)> fn)
{
    m_onPosted = core::Function<void(u64, ToastCard const&)>();
    m_onPosted = std::move(fn);
}

void ToastHost::SetOnDismissed(core::Function<void(u64, bool)> fn)
{
    m_onDismissed = core::Function<void(u64, bool)>();
    m_onDismissed = std::move(fn);
}

// Leaving cards stay in the list but are not counted, so a waiting toast can take the place while
// the old card is still going.
usize ToastHost::ShownCount() const
{
    usize count = 0;
    for (core::RefPtr<ToastCard> const& card : m_cards)
        if (!card->m_leaving)
            ++count;
    return count;
}

ToastCard* ToastHost::GetCard(u64 id) const
{
    for (core::RefPtr<ToastCard> const& card : m_cards)
        if (!card->m_leaving && card->m_toastId == id)
            return card.Get();
    return nullptr;
}

bool ToastHost::IsWaiting(u64 id) const
{
    for (Waiting const& entry : m_waiting)
        if (entry.id == id)
            return true;
    return false;
}

// One card under the pointer or with focus inside it stops the countdown of every card.
bool ToastHost::IsPaused() const
{
    for (core::RefPtr<ToastCard> const& card : m_cards)
        if (card->IsHovered() || card->IsFocusWithin())
            return true;
    return false;
}

void ToastHost::Place(u64 id, ToastRequest request, ActionCallback onAction)
{
    // Requests without a key never merge. Otherwise shown cards are searched before waiting
    // toasts, and leaving cards are passed over, so a repeat during the exit makes a new toast.
    if (!request.Key.IsEmpty())
    {
        for (usize i = 0; i < m_cards.Size(); ++i)
        {
            core::RefPtr<ToastCard> const card = m_cards[i];
            if (card->m_leaving || card->m_key.View() != request.Key.View())
                continue;
            // The card is refilled in place with its own id. Its count goes up by one, its
            // countdown starts afresh, and the new action callback replaces the old one.
            Fill(*card, card->m_toastId, std::move(request), card->m_count + 1, std::move(onAction));
            if (m_onPosted)
                m_onPosted(card->m_toastId, *card);
            Announce(*card);
            return;
        }
        for (Waiting& entry : m_waiting)
        {
            if (entry.request.Key.View() != request.Key.View())
                continue;
            // The waiting toast keeps its id and its place in the queue and takes the newer
            // request. No posted callback runs until Show puts it on screen with the collected
            // count.
            entry.request = std::move(request);
            entry.onAction = std::move(onAction);
            ++entry.count;
            return;
        }
    }
    if (ShownCount() < m_maxShown)
        Show(id, std::move(request), 1, std::move(onAction));
    else
    {
        Waiting entry;
        entry.id = id;
        entry.request = std::move(request);
        entry.onAction = std::move(onAction);
        m_waiting.PushBack(std::move(entry));
    }
}

void ToastHost::Show(u64 id, ToastRequest request, u32 count, ActionCallback onAction)
{
    // The local reference keeps the card alive through the callback below. The card is filled
    // before it joins the tree, and it is in the list before the callback runs, so GetCard already
    // finds it there.
    core::RefPtr<ToastCard> const card = core::MakeRef<ToastCard>(MemoryAllocator());
    Fill(*card, id, std::move(request), count, std::move(onAction));
    AddChild(card.Get());
    card->Enter();
    m_cards.PushBack(card);
    if (m_onPosted)
        m_onPosted(id, *card);
    Announce(*card);
}

// Serves new cards and merged ones alike, so it must undo whatever an earlier request left:
// classes, children, part references and actions. A value added to the card needs its reset here
// too.
void ToastHost::Fill(ToastCard& card, u64 id, ToastRequest request, u32 count, ActionCallback onAction)
{
    core::IAllocator& allocator = MemoryAllocator();
    card.m_toastId = id;
    card.m_count = count;
    card.m_key = request.Key;
    // The same rule as DurationOf; the two must stay in step. A negative m_remaining tells Tick to
    // leave the card alone.
    f32 const duration = request.Duration >= 0.0f ? request.Duration : GetDefaultDuration(request.Severity);
    card.m_remaining = duration > 0.0f ? duration : -1.0f;
    // The old severity's class must go before m_severity is overwritten, or its name would be
    // lost. The extra classes below follow the same order.
    card.RemoveClass(ToastSeverityClass(card.m_severity));
    card.m_severity = request.Severity;
    card.AddClass(ToastSeverityClass(card.m_severity));
    ToastEachClass(card.m_classes, [&card](core::StringView name) { card.RemoveClass(name); });
    card.m_classes = request.Classes;
    ToastEachClass(card.m_classes, [&card](core::StringView name) { card.AddClass(name); });
    if (request.Bare)
        card.AddClass(u8"bare");
    else
        card.RemoveClass(u8"bare");

    while (card.ChildCount() > 0)
        card.RemoveChild(card.GetChildAt(card.ChildCount() - 1));
    // Parts that the new request does not rebuild must end up null, since ShareCardText takes any
    // non-null part as present.
    card.m_titlePart = core::RefPtr<Label>();
    card.m_messagePart = core::RefPtr<Label>();
    card.m_countPart = core::RefPtr<Label>();
    card.m_closeButton = core::RefPtr<Button>();
    card.m_actionButtons.Clear();
    card.m_actions.Clear();
    card.m_actionsRow = core::RefPtr<UIWidget>();
    card.m_body = core::RefPtr<UIWidget>();
    card.m_onAction = ActionCallback();
    card.m_onAction = std::move(onAction);
    card.m_content = request.Content;

    // Bare content is the card's only child: no mark, count, action buttons or close button. A
    // bare request without content passes on and gets the full card with the "bare" class.
    if (request.Bare && card.m_content)
    {
        card.AddChild(card.m_content.Get());
        card.m_announcement = !request.Announcement.IsEmpty() ? request.Announcement : card.m_content->GetAccessLabel();
        return;
    }
    core::RefPtr<UIWidget> const mark = core::MakeRef<UIWidget>(allocator);
    mark->SetTag(u8"toastmark");
    mark->SetHitTestVisible(false);
    card.AddChild(mark.Get());
    card.m_body = core::MakeRef<UIWidget>(allocator);
    card.m_body->AddClass(u8"body");
    LayoutStyle body = card.m_body->GetLayoutStyle();
    body.flexDirection = Direction::Column;
    body.rowGap = 4.0f;
    body.flexGrow = 1.0f;
    body.flexShrink = 1.0f;
    // With a minimum width of 0 the body may shrink below the natural width of its content and
    // leave room for the count and the close button.
    body.minWidth = LayoutLength::Points(0.0f);
    card.m_body->SetLayoutStyle(body);
    card.AddChild(card.m_body.Get());
    if (card.m_content)
    {
        card.m_body->AddChild(card.m_content.Get());
        card.m_announcement = !request.Announcement.IsEmpty() ? request.Announcement : card.m_content->GetAccessLabel();
    }
    else
    {
        if (!request.Title.IsEmpty())
        {
            card.m_titlePart = core::MakeRef<Label>(allocator);
            card.m_titlePart->AddClass(u8"title");
            card.m_titlePart->SetText(request.Title);
            card.m_body->AddChild(card.m_titlePart.Get());
        }
        card.m_messagePart = core::MakeRef<Label>(allocator);
        card.m_messagePart->AddClass(u8"message");
        card.m_messagePart->SetRich(request.Rich);
        card.m_messagePart->SetText(request.Message);
        card.m_body->AddChild(card.m_messagePart.Get());
        // Title "Saved" and message "3 files" are read as "Saved: 3 files"; the separator is left
        // out when either is empty. The message comes from the label's layout, after SetRich and
        // SetText, so markup is not read out.
        core::String spoken(request.Title);
        if (!request.Title.IsEmpty() && !request.Message.IsEmpty())
            spoken.Append(u8": ", 2);
        core::StringView const plain = card.m_messagePart->GetTextLayout().PlainText();
        spoken.Append(plain.Data(), plain.Size());
        card.m_announcement = !request.Announcement.IsEmpty() ? request.Announcement : spoken;
    }
    if (!request.Actions.IsEmpty())
    {
        card.m_actionsRow = core::MakeRef<UIWidget>(allocator);
        card.m_actionsRow->AddClass(u8"actions");
        LayoutStyle row = card.m_actionsRow->GetLayoutStyle();
        row.flexDirection = Direction::Row;
        row.columnGap = 6.0f;
        card.m_actionsRow->SetLayoutStyle(row);
        card.m_body->AddChild(card.m_actionsRow.Get());
        // At most two buttons are made; further actions are dropped. m_actions and m_actionButtons
        // grow together, so one index fits both, and ClickAction relies on that.
        for (usize i = 0; i < request.Actions.Size() && i < 2; ++i)
        {
            ToastAction const& action = request.Actions[i];
            core::RefPtr<Button> const button = core::MakeRef<Button>(allocator);
            button->AddClass(u8"action");
            button->SetText(action.Caption);
            button->SetId(action.Id);
            card.m_actions.PushBack(action);
            if (!action.CommandName.IsEmpty())
                button->SetCommand(action.CommandName);
            core::RefPtr<ToastHostLink> const link = m_link;
            // A plain pointer, because the card holds the button and the button holds this
            // handler: a counted reference would form a cycle and keep the card alive for good.
            ToastCard* const target = &card;
            button->SetOnClick(
                [link, target, i]
                {
                    if (link->host != nullptr)
                        link->host->ClickAction(*target, i);
                });
            card.m_actionsRow->AddChild(button.Get());
            card.m_actionButtons.PushBack(button);
        }
    }
    // A first showing has count 1 and no badge; the third post with the same key shows "×3".
    if (count >= 2)
    {
        card.m_countPart = core::MakeRef<Label>(allocator);
        card.m_countPart->AddClass(u8"count");
        card.m_countPart->SetText(core::Format(u8"\u00D7{}", count));
        card.AddChild(card.m_countPart.Get());
    }
    card.m_closeButton = core::MakeRef<Button>(allocator);
    card.m_closeButton->AddClass(u8"close");
    card.m_closeButton->SetText(u8"\u00D7");
    card.m_closeButton->SetAccessLabel(core::String(u8"Close"));
    core::RefPtr<ToastHostLink> const link = m_link;
    // Captures the id rather than the card. Once the toast is leaving, Remove no longer finds it,
    // so a second click does nothing.
    card.m_closeButton->SetOnClick(
        [link, id]
        {
            if (link->host != nullptr)
                link->host->Remove(id, true);
        });
    card.AddChild(card.m_closeButton.Get());
    ShareCardText(card);
}

void ToastHost::ShareCardText(ToastCard& card) const
{
    // Cards made without a style sheet would otherwise have no font and
    // measure to nothing.
    for (UINode* const part :
         {static_cast<UINode*>(card.m_titlePart.Get()), static_cast<UINode*>(card.m_messagePart.Get()),
          static_cast<UINode*>(card.m_countPart.Get()), static_cast<UINode*>(card.m_closeButton.Get())})
    {
        if (part != nullptr)
            ShareTextStyle(*part, false);
    }
    for (core::RefPtr<Button> const& button : card.m_actionButtons)
        ShareTextStyle(*button, false);
}

// Cards already made receive the changed text style here, leaving ones included. Waiting toasts
// need nothing, as Fill shares the style when their card is made.
void ToastHost::OnTextStyleChange()
{
    UIWidget::OnTextStyleChange();
    for (core::RefPtr<ToastCard> const& card : m_cards)
        ShareCardText(*card);
}

void ToastHost::ClickAction(ToastCard& card, usize index)
{
    // The callback and the event handlers may dismiss toasts or let go of the host, so both host
    // and card are held to the end.
    core::RefPtr<Node> const holdHost = PinWhileLive();
    core::RefPtr<Node> const holdCard = card.PinWhileLive();
    if (index >= card.m_actions.Size())
        return;
    // Action, button and id are copied out first. A callback that posts with the same key refills
    // this card and clears both arrays.
    ToastAction const action = card.m_actions[index];
    core::RefPtr<Button> const button = card.m_actionButtons[index];
    u64 const id = card.m_toastId;
    if (card.m_onAction)
        card.m_onAction(action);
    ItemEvent event(EventType::Activate, button.Get(), static_cast<i32>(index), ModelIndex());
    button->RouteEvent(event);
    // Comes last, so the callback and the event still see the toast. If either has already
    // dismissed it, this finds nothing and the dismissed callback does not run twice.
    Remove(id, true);
}

void ToastHost::Announce(ToastCard const& card)
{
    // Errors go with priority 1 (urgent).
    GUIContext* const context = GetGUIContext();
    if (context == nullptr || card.m_announcement.IsEmpty())
        return;
    context->Announce(card.m_announcement.View(),
                      card.m_severity == ToastSeverity::Error ? AnnouncePriority::Urgent : AnnouncePriority::Normal);
}

// A waiting toast is dropped outright, yet the dismissed callback still runs for it. An unknown
// id, or one already leaving, returns false.
bool ToastHost::Remove(u64 id, bool byUser)
{
    for (usize i = 0; i < m_waiting.Size(); ++i)
    {
        if (m_waiting[i].id != id)
            continue;
        m_waiting.RemoveAt(i);
        if (m_onDismissed)
            m_onDismissed(id, byUser);
        return true;
    }
    for (usize i = 0; i < m_cards.Size(); ++i)
    {
        core::RefPtr<ToastCard> const card = m_cards[i];
        if (card->m_leaving || card->m_toastId != id)
            continue;
        // Set before Leave and the callback, so a nested call for the same id passes over this
        // card. The card stays in m_cards until Tick sees that it has left the tree.
        card->m_leaving = true;
        card->Leave();
        if (m_onDismissed)
            m_onDismissed(id, byUser);
        return true;
    }
    return false;
}

void ToastHost::DismissAll()
{
    core::RefPtr<Node> const hold = PinWhileLive();
    // Waiting toasts first, so that none is promoted while the cards go; the
    // ids are taken first, as a callback may post more.
    core::Array<u64> waiting;
    for (Waiting const& entry : m_waiting)
        waiting.PushBack(entry.id);
    for (u64 const id : waiting)
        Remove(id, false);
    // By index, re-reading the count: a callback may post or dismiss.
    for (usize i = m_cards.Size(); i-- > 0;)
    {
        if (i >= m_cards.Size())
            continue;
        core::RefPtr<ToastCard> const card = m_cards[i];
        if (!card->m_leaving)
            Remove(card->m_toastId, false);
    }
}

void ToastHost::Tick(f32 seconds)
{
    core::RefPtr<Node> const hold = PinWhileLive();
    core::Array<Incoming> incoming;
    {
        // The queue is taken whole under the lock and worked through after it is released.
        // Factories and callbacks can then post again, and other threads are not held up.
        core::MutexLock const lock(m_mutex);
        incoming = std::move(m_incoming);
        m_incoming = core::Array<Incoming>();
    }
    for (Incoming& entry : incoming)
    {
        if (entry.makeContent)
            entry.request.Content = entry.makeContent();
        Place(entry.id, std::move(entry.request), std::move(entry.onAction));
    }
    // Read once, after the new toasts are placed, so all cards in this pass follow the same
    // answer.
    bool const paused = IsPaused();
    // By index, re-reading the count, each card held: the dismissed callback
    // may post (growing the list) or dismiss.
    for (usize i = m_cards.Size(); i-- > 0;)
    {
        if (i >= m_cards.Size())
            continue;
        core::RefPtr<ToastCard> const card = m_cards[i];
        if (card->m_leaving)
        {
            // The exit is over once the card no longer has this host as parent. Going from the
            // back, removing an entry does not move those still to be visited.
            if (card->GetParent() != this)
                m_cards.RemoveAt(i);
            continue;
        }
        if (paused || card->m_remaining < 0.0f)
            continue;
        // With 0.1 left and a tick of 0.25 the result is -0.15, and the card must go in this same
        // pass: a negative rest would read as "no time limit" on the next one.
        card->m_remaining -= seconds;
        if (card->m_remaining <= 0.0f)
            Remove(card->m_toastId, false);
    }
    // Runs after the countdowns, so a place freed above is filled in the same tick.
    ShowWaiting();
}

void ToastHost::ShowWaiting()
{
    while (!m_waiting.IsEmpty() && ShownCount() < m_maxShown)
    {
        // Taken out of the queue before Show, whose posted callback may post and change m_waiting.
        // The oldest goes first, and both conditions are read again for each toast.
        Waiting entry = std::move(m_waiting[0]);
        m_waiting.RemoveAt(0);
        Show(entry.id, std::move(entry.request), entry.count, std::move(entry.onAction));
    }
}

void ToastHost::KeepTicking()
{
    // Without an action manager the flag stays false, so a later post or layout tries again. Once
    // it is set, further calls start no second action.
    if (m_ticking || GetActionManager() == nullptr)
        return;
    m_ticking = true;
    // Actions hold their target weakly: the tick ends with the host.
    RunAction(core::MakeRef<TickAction>(
        core::DefaultAllocator(),
        [this](core::Duration elapsed)
        {
            // Elapsed time is in nanoseconds: 16,000,000 becomes 0.016 seconds.
            Tick(static_cast<f32>(static_cast<f64>(elapsed) / 1e9));
            return true;
        },
        false));
}

// Starts the tick even if nothing was posted on the GUI thread, so toasts queued by other threads
// are still picked up.
void ToastHost::OnLayout()
{
    UIWidget::OnLayout();
    KeepTicking();
}

// Searches the whole tree from the root, so the answer does not depend on how close a host is to
// the given node. A value that is no node, or a tree without a host, gives an empty value; only a
// wrong argument count is an error.
core::Result<core::Variant, core::ErrorCode> FindToastHost(core::Span<core::Variant> args)
{
    if (args.Size() != 1)
        return core::ErrorCode::InvalidArgument;
    Node* const node = Node::FromHandle(args[0]);
    if (node == nullptr)
        return core::Variant();
    Node* root = node->GetRootNode();
    if (root == nullptr)
        root = node;
    Node* const host = ToastFindHostUnder(*root);
    if (host == nullptr)
        return core::Variant();
    return host->HandleAs(ToastHost::StaticType());
}

} // namespace foundation::gui
