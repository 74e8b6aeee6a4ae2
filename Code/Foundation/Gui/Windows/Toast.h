#pragma once
// Toasts: short-lived notification cards stacked in a host's end corner,
// with a waiting queue, merging by key, countdowns that pause under the
// pointer or focus, and posting from any thread.
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Gui/Windows/ToastRequest.h"

namespace foundation::gui
{

class Button;
class Label;
class ToastHost;

// What a host's buttons call it through; cleared when the host goes.
struct ToastHostLink : core::RefCounted
{
    ToastHost* host = nullptr;
};

class ToastCard : public UIWidget
{
public:
    ToastCard();
    ~ToastCard() override;

    // "ToastCard" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    u64 GetToastId() const { return m_toastId; }
    ToastSeverity GetSeverity() const { return m_severity; }
    core::StringView GetKey() const { return m_key; }
    u32 GetCount() const { return m_count; }
    f32 GetRemaining() const { return m_remaining; }
    bool IsLeavingCard() const { return m_leaving; }
    Label* GetTitlePart() const { return m_titlePart.Get(); }
    Label* GetMessagePart() const { return m_messagePart.Get(); }
    Label* GetCountPart() const { return m_countPart.Get(); }
    UIWidget* GetContent() const { return m_content.Get(); }
    Button* GetCloseButton() const { return m_closeButton.Get(); }
    usize ActionCount() const { return m_actionButtons.Size(); }
    Button* ActionAt(usize index) const { return m_actionButtons[index].Get(); }
    core::StringView GetAnnouncement() const { return m_announcement; }

private:
    friend class ToastHost;

    u64 m_toastId = 0;
    ToastSeverity m_severity = ToastSeverity::Info;
    core::String m_key;
    core::String m_announcement;
    u32 m_count = 1;
    f32 m_remaining = -1.0f;
    bool m_leaving = false;
    core::String m_classes;
    core::RefPtr<UIWidget> m_body;
    core::RefPtr<Label> m_titlePart;
    core::RefPtr<Label> m_messagePart;
    core::RefPtr<Label> m_countPart;
    core::RefPtr<UIWidget> m_content;
    core::RefPtr<UIWidget> m_actionsRow;
    core::Array<core::RefPtr<Button>> m_actionButtons;
    core::Array<ToastAction> m_actions;
    core::Function<void(ToastAction const&)> m_onAction;
    core::RefPtr<Button> m_closeButton;
};

class ToastHost : public UIWidget
{
public:
    using ActionCallback = core::Function<void(ToastAction const&)>;
    using ContentFactory = core::Function<core::RefPtr<UIWidget>()>;

    struct Waiting
    {
        u64 id = 0;
        ToastRequest request;
        u32 count = 1;
        ActionCallback onAction;
    };
    struct Incoming
    {
        u64 id = 0;
        ToastRequest request;
        ContentFactory makeContent;
        ActionCallback onAction;
    };

    ToastHost();
    ~ToastHost() override;

    // "ToastHost" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    u64 Post(ToastRequest request, ActionCallback onAction = {});
    // Safe from any thread; the content comes from makeContent, called on
    // the GUI thread at the next tick.
    u64 PostFromAnyThread(ToastRequest request, ContentFactory makeContent = {}, ActionCallback onAction = {});
    bool Dismiss(u64 id) { return Remove(id, false); }
    bool Remove(u64 id, bool byUser);
    void DismissAll();
    void SetMaxShown(usize n) { m_maxShown = n == 0 ? 1 : n; }
    usize GetMaxShown() const { return m_maxShown; }
    void SetDefaultDuration(ToastSeverity severity, f32 seconds);
    f32 GetDefaultDuration(ToastSeverity severity) const { return m_durations[static_cast<u8>(severity) & 3u]; }
    f32 DurationOf(ToastRequest const& request) const;
    void SetOnPosted(core::Function<void(u64, ToastCard const&)> fn);
    void SetOnDismissed(core::Function<void(u64, bool)> fn);
    usize ShownCount() const;
    usize WaitingCount() const { return m_waiting.Size(); }
    usize CardListSize() const { return m_cards.Size(); }
    ToastCard* GetCard(u64 id) const;
    bool IsShown(u64 id) const { return GetCard(id) != nullptr; }
    bool IsWaiting(u64 id) const;
    bool IsPaused() const;

    void Tick(f32 seconds);
    void ShowWaiting();
    void KeepTicking();
    void OnLayout() override;
    // The host's font goes to the text parts of every card.
    void OnTextStyleChange() override;

    // Script twins.
    u64 PostScript(ToastRequest request) { return Post(std::move(request)); }
    u64 PostContentScript(ToastRequest request, core::Variant const& element);
    int GetShownCountScript() const { return static_cast<int>(ShownCount()); }
    int GetWaitingCountScript() const { return static_cast<int>(WaitingCount()); }
    int GetMaxShownScript() const { return static_cast<int>(m_maxShown); }
    void SetMaxShownScript(int n) { m_maxShown = n < 2 ? 1 : static_cast<usize>(n); }

private:
    u64 TakeId();
    void Place(u64 id, ToastRequest request, ActionCallback onAction);
    void Show(u64 id, ToastRequest request, u32 count, ActionCallback onAction);
    void Fill(ToastCard& card, u64 id, ToastRequest request, u32 count, ActionCallback onAction);
    void Announce(ToastCard const& card);
    void ShareCardText(ToastCard& card) const;
    void ClickAction(ToastCard& card, usize index);

    core::Array<core::RefPtr<ToastCard>> m_cards;
    core::Array<Waiting> m_waiting;
    core::Array<Incoming> m_incoming;
    core::Mutex m_mutex;
    u64 m_lastId = 0;
    usize m_maxShown = 4;
    f32 m_durations[4] = {5.0f, 5.0f, 8.0f, 0.0f};
    bool m_ticking = false;
    core::Function<void(u64, ToastCard const&)> m_onPosted;
    core::Function<void(u64, bool)> m_onDismissed;
    core::RefPtr<ToastHostLink> m_link;
};

// The first toast host, depth first from the root of the handle's tree; the
// script static "nearest". One argument; empty when none.
core::Result<core::Variant, core::ErrorCode> FindToastHost(core::Span<core::Variant> args);

} // namespace foundation::gui
