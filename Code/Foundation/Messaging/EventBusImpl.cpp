/*
 * Queues published payloads and hands them to matching subscribers later, when Drain walks the
 * queue in batches. Three flags keep the subscriber array steady meanwhile: while draining, new
 * subscribers wait in a side list and removed ones are only marked. Settle then applies both
 * between events, and does nothing while a callback runs.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Messaging/EventBus.h"

#include <utility>

namespace foundation::messaging
{

void EventBus::Publish(StringHash key, core::Variant payload)
{
    m_pending.PushBack(PendingEvent{key, std::move(payload)});
}

u32 EventBus::Subscribe(StringHash key, Callback callback)
{
    u32 const id = m_nextId++;
    Subscriber subscriber{key, id, std::move(callback), false};
    if (m_draining)
        m_addedWhileDraining.PushBack(std::move(subscriber));
    else
        m_subscribers.PushBack(std::move(subscriber));
    return id;
}

void EventBus::Unsubscribe(u32 id)
{
    // A subscriber still waiting in the side list can be erased outright even during a drain,
    // because the delivery loop does not walk that list.
    for (usize i = 0; i < m_addedWhileDraining.Size(); ++i)
    {
        if (m_addedWhileDraining[i].id == id)
        {
            m_addedWhileDraining.RemoveAt(i);
            return;
        }
    }
    for (usize i = 0; i < m_subscribers.Size(); ++i)
    {
        Subscriber& subscriber = m_subscribers[i];
        if (subscriber.id != id || subscriber.removed)
            continue;
        if (m_draining)
        {
            // The delivery loop is walking this array; only mark it.
            subscriber.removed = true;
            m_hasRemovals = true;
        }
        else
        {
            m_subscribers.RemoveAt(i);
        }
        return;
    }
}

void EventBus::Drain()
{
    if (m_draining)
        return;
    m_draining = true;
    u32 passes = 0;
    while (!m_pending.IsEmpty())
    {
        // One pass delivers one batch. A handler that republishes its own event is called in
        // passes 1 to 8; the event queued by the eighth is dropped here.
        if (passes >= kMaxDrainPasses)
        {
            core::Logf(core::LogLevel::Warning, u8"Messaging",
                       u8"event bus drain hit the {} pass cap - dropping the rest (runaway emit?)", kMaxDrainPasses);
            m_pending.Clear();
            break;
        }
        // Handlers publish into the fresh list, never into the batch being walked.
        core::Array<PendingEvent> batch(std::move(m_pending));
        // Puts the moved-from member back into a definite empty state, since both Publish and the
        // loop condition use it next.
        m_pending = core::Array<PendingEvent>();
        ++passes;
        for (usize e = 0; e < batch.Size(); ++e)
        {
            PendingEvent const& event = batch[e];
            // Size is read again after every call: Settle may have grown the list.
            for (usize s = 0; s < m_subscribers.Size(); ++s)
            {
                Subscriber const& subscriber = m_subscribers[s];
                if (subscriber.removed || !(subscriber.key == event.key))
                    continue;
                m_delivering = true;
                subscriber.callback(event.payload);
                m_delivering = false;
            }
            // A subscriber added while event e was handled misses e but receives event e + 1 of
            // the same batch.
            Settle();
        }
    }
    m_draining = false;
    Settle();
}

void EventBus::Settle()
{
    if (m_delivering)
        return;
    if (m_hasRemovals)
    {
        // Walks from the back so that whatever RemoveAt moves into slot i has already been
        // checked; going forward could skip a marked neighbour.
        for (usize i = m_subscribers.Size(); i-- > 0;)
            if (m_subscribers[i].removed)
                m_subscribers.RemoveAt(i);
        m_hasRemovals = false;
    }
    for (Subscriber& added : m_addedWhileDraining)
        m_subscribers.PushBack(std::move(added));
    m_addedWhileDraining.Clear();
}

void EventBus::Clear()
{
    m_pending.Clear();
    m_addedWhileDraining.Clear();
    if (m_draining)
    {
        // The batch being walked is local to Drain and keeps its events. Marking every subscriber
        // stops them from reaching anyone subscribed before this call.
        for (Subscriber& subscriber : m_subscribers)
            subscriber.removed = true;
        m_hasRemovals = !m_subscribers.IsEmpty();
    }
    else
    {
        m_subscribers.Clear();
    }
}

usize EventBus::SubscriberCount() const noexcept
{
    // Counts as if Settle had already run: with 3 subscribers, 1 of them marked, and 2 waiting,
    // the answer is 4.
    usize count = m_addedWhileDraining.Size();
    for (Subscriber const& subscriber : m_subscribers)
        if (!subscriber.removed)
            ++count;
    return count;
}

} // namespace foundation::messaging
