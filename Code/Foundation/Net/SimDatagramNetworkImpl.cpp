/*
 * Carries datagrams between in-process sockets by way of one list sorted by delivery time. A
 * socket's Send goes to Route, which rolls loss, delay and duplication, and Enqueue copies the
 * bytes into the list. Advance moves the clock and hands due entries to the queue of the
 * destination socket, where Receive picks them up. Sockets keep a plain pointer to the network, so
 * it must outlive their use.
 */
#include "Foundation/Net/SimDatagramNetwork.h"

namespace foundation::net
{

namespace
{

core::Array<std::byte> CopyBytes(core::Span<std::byte const> bytes)
{
    core::Array<std::byte> copy;
    copy.Resize(bytes.Size());
    for (usize i = 0; i < bytes.Size(); ++i)
        copy[i] = bytes[i];
    return copy;
}

} // namespace

void SimDatagramSocket::Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes)
{
    m_network->Route(m_endpoint, to, bytes);
}

bool SimDatagramSocket::Receive(DatagramEndpoint& from, core::Array<std::byte>& out)
{
    if (m_next >= m_queue.Size())
        return false;
    Received& received = m_queue[m_next];
    from = received.from;
    out = std::move(received.bytes);
    ++m_next;
    // Entries already read stay in front of `m_next`, so a read shifts nothing. Their slots are
    // released only once the whole queue has been read.
    if (m_next == m_queue.Size())
    {
        m_queue.Clear();
        m_next = 0;
    }
    return true;
}

SimDatagramNetwork::SimDatagramNetwork(core::IAllocator& allocator, SimConditions const& conditions)
    : m_allocator(&allocator), m_conditions(conditions), m_random(conditions.seed, core::Random::kDefaultSequence)
{
}

SimDatagramSocket* SimDatagramNetwork::CreateSocket()
{
    DatagramEndpoint const endpoint{m_nextEndpoint++};
    m_sockets.PushBack(core::MakeUnique<SimDatagramSocket>(*m_allocator, *this, endpoint));
    return m_sockets.Back().Get();
}

SimDatagramSocket* SimDatagramNetwork::Find(DatagramEndpoint const& endpoint) noexcept
{
    for (core::UniquePtr<SimDatagramSocket>& socket : m_sockets)
        if (socket->LocalEndpoint() == endpoint)
            return socket.Get();
    return nullptr;
}

bool SimDatagramNetwork::Chance(float p)
{
    // A chance of zero consumes no draw, so switching a condition on or off changes what later
    // draws are used for. The negated test also turns NaN away.
    if (!(p > 0.0f))
        return false;
    return p > m_random.NextFloat();
}

float SimDatagramNetwork::Jitter()
{
    if (!(m_conditions.jitterMs > 0.0f))
        return 0.0f;
    // Maps a draw from 0..1 onto minus to plus jitterMs: 0.25 with a jitter of 10 gives -5 ms.
    return (2.0f * m_random.NextFloat() - 1.0f) * m_conditions.jitterMs;
}

void SimDatagramNetwork::Route(DatagramEndpoint const& from, DatagramEndpoint const& to,
                               core::Span<std::byte const> bytes)
{
    // The order of the draws is part of the behaviour: a seed repeats a run.
    if (Chance(m_conditions.lossChance))
        return;
    float const delay = m_conditions.latencyMs + Jitter();
    // Jitter can exceed the latency: 5 ms with -8 ms of jitter would be due in the past, so the
    // delay is held at 0.
    double delivery = m_clockMs + static_cast<double>(delay > 0.0f ? delay : 0.0f);
    if (Chance(m_conditions.reorderChance))
    {
        // The floor of 1 ms lets reordering work even when the latency is zero.
        float const extra = m_conditions.latencyMs > 1.0f ? m_conditions.latencyMs : 1.0f;
        delivery += static_cast<double>(extra * m_random.NextFloat());
    }
    Enqueue(from, to, bytes, delivery);
    if (Chance(m_conditions.duplicateChance))
        Enqueue(from, to, bytes, delivery + static_cast<double>(m_random.NextFloat()));
}

void SimDatagramNetwork::Enqueue(DatagramEndpoint const& from, DatagramEndpoint const& to,
                                 core::Span<std::byte const> bytes, double deliveryMs)
{
    InFlight entry;
    entry.from = from;
    entry.to = to;
    entry.bytes = CopyBytes(bytes);
    entry.deliveryMs = deliveryMs;
    entry.order = m_nextOrder++;
    // Searching from the back: most datagrams are due after everything in flight.
    usize position = m_inFlight.Size();
    while (position > 0)
    {
        InFlight const& before = m_inFlight[position - 1];
        // On equal times the earlier order number stays in front, which keeps send order. With
        // entries due at 10, 20 and 20, a new one due at 20 goes last and one due at 15 goes to
        // index 1.
        if (before.deliveryMs < deliveryMs || (before.deliveryMs == deliveryMs && before.order < entry.order))
            break;
        --position;
    }
    m_inFlight.Insert(position, std::move(entry));
}

void SimDatagramNetwork::Advance(float dtMs)
{
    m_clockMs += dtMs;
    usize due = 0;
    // The list is sorted, so the first entry not yet due ends the scan. An entry due exactly now
    // is delivered, so even a step of 0 delivers datagrams without delay.
    while (due < m_inFlight.Size() && m_clockMs >= m_inFlight[due].deliveryMs)
    {
        InFlight& entry = m_inFlight[due];
        // A datagram for an endpoint that has no socket still counts as due and is discarded with
        // the rest.
        if (SimDatagramSocket* socket = Find(entry.to))
        {
            SimDatagramSocket::Received& received = socket->m_queue.EmplaceBack();
            received.from = entry.from;
            received.bytes = std::move(entry.bytes);
        }
        ++due;
    }
    if (due == 0)
        return;
    // Taken out in one pass rather than one at a time from the front.
    for (usize i = due; i < m_inFlight.Size(); ++i)
        m_inFlight[i - due] = std::move(m_inFlight[i]);
    // Cuts off the leftover tail: with 5 entries and 2 due, entries 2 to 4 have moved to 0 to 2,
    // and 3 remain.
    m_inFlight.Resize(m_inFlight.Size() - due);
}

} // namespace foundation::net
