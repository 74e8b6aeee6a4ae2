#pragma once
// The queued publish-subscribe channel of a run. Publishing only queues; the
// owner delivers everything at one point of its frame with Drain, so handlers
// never run inside the code that published.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/StringHash.h"

namespace foundation::messaging
{

using core::StringHash;
using core::u32;
using core::usize;

class EventBus
{
public:
    using Callback = core::Function<void(core::Variant const&)>;

    struct Subscriber
    {
        StringHash key;
        u32 id = 0;
        Callback callback;
        bool removed = false;
    };

    struct PendingEvent
    {
        StringHash key;
        core::Variant payload;
    };

    // A handler that publishes what it handles would otherwise keep one drain
    // going for ever.
    static constexpr u32 kMaxDrainPasses = 8;

    EventBus() = default;
    EventBus(EventBus const&) = delete;
    EventBus& operator=(EventBus const&) = delete;
    // Destroys pending events and subscribers without delivering anything.
    ~EventBus() = default;

    void Publish(StringHash key, core::Variant payload);
    // Ids start at 1 and are never reused.
    u32 Subscribe(StringHash key, Callback callback);
    // An unknown id is ignored. During a drain the subscriber is only marked
    // and gets nothing more.
    void Unsubscribe(u32 id);
    // A Drain called from a handler returns at once.
    void Drain();
    // Ignored while a handler runs: the drain settles after every event, and
    // settling earlier would move the subscriber being called.
    void Settle();
    void Clear();

    usize SubscriberCount() const noexcept;
    usize PendingCount() const noexcept { return m_pending.Size(); }

private:
    core::Array<Subscriber> m_subscribers;
    core::Array<Subscriber> m_addedWhileDraining;
    core::Array<PendingEvent> m_pending;
    u32 m_nextId = 1;
    bool m_draining = false;
    bool m_hasRemovals = false;
    bool m_delivering = false;
};

} // namespace foundation::messaging
