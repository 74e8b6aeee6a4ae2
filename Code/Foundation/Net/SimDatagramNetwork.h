#pragma once
// An in-process network of datagram sockets with seeded latency, jitter,
// loss, duplication and reordering. Time is simulated: nothing arrives until
// the owner calls Advance, so a seed repeats a run exactly.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Net/Datagram.h"

#include <cstddef>

namespace foundation::net
{

using core::u64;
using core::usize;

struct SimConditions
{
    float latencyMs = 0.0f;
    // Each datagram's delay varies uniformly within plus or minus this much.
    float jitterMs = 0.0f;
    float lossChance = 0.0f;
    float duplicateChance = 0.0f;
    // An extra random delay, so that later datagrams can overtake.
    float reorderChance = 0.0f;
    u64 seed = 0;
};

class SimDatagramNetwork;

class SimDatagramSocket final : public IDatagramSocket
{
public:
    struct Received
    {
        DatagramEndpoint from;
        core::Array<std::byte> bytes;
    };

    SimDatagramSocket(SimDatagramNetwork& network, DatagramEndpoint endpoint) noexcept
        : m_network(&network), m_endpoint(endpoint)
    {
    }

    void Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes) override;
    bool Receive(DatagramEndpoint& from, core::Array<std::byte>& out) override;
    DatagramEndpoint LocalEndpoint() const override { return m_endpoint; }
    // Datagrams delivered and not yet received.
    usize Waiting() const noexcept { return m_queue.Size() - m_next; }

private:
    friend class SimDatagramNetwork;

    SimDatagramNetwork* m_network;
    DatagramEndpoint m_endpoint;
    core::Array<Received> m_queue;
    usize m_next = 0;
};

class SimDatagramNetwork
{
public:
    struct InFlight
    {
        DatagramEndpoint from;
        DatagramEndpoint to;
        core::Array<std::byte> bytes;
        double deliveryMs = 0.0;
        u64 order = 0;
    };

    SimDatagramNetwork(core::IAllocator& allocator, SimConditions const& conditions);
    SimDatagramNetwork(SimDatagramNetwork const&) = delete;
    SimDatagramNetwork& operator=(SimDatagramNetwork const&) = delete;

    // Endpoints 1, 2, 3...; the network owns the socket.
    SimDatagramSocket* CreateSocket();
    void Advance(float dtMs);
    SimConditions const& Sim() const noexcept { return m_conditions; }
    // Applies to datagrams sent afterwards; the generator is not reseeded.
    void SetSim(SimConditions const& conditions) noexcept { m_conditions = conditions; }
    SimDatagramSocket* Find(DatagramEndpoint const& endpoint) noexcept;
    double ClockMs() const noexcept { return m_clockMs; }
    usize InFlightCount() const noexcept { return m_inFlight.Size(); }

private:
    friend class SimDatagramSocket;

    void Route(DatagramEndpoint const& from, DatagramEndpoint const& to, core::Span<std::byte const> bytes);
    void Enqueue(DatagramEndpoint const& from, DatagramEndpoint const& to, core::Span<std::byte const> bytes,
                 double deliveryMs);
    bool Chance(float p);
    float Jitter();

    core::IAllocator* m_allocator;
    SimConditions m_conditions;
    core::Random m_random;
    double m_clockMs = 0.0;
    u64 m_nextEndpoint = 1;
    u64 m_nextOrder = 0;
    core::Array<InFlight> m_inFlight;
    core::Array<core::UniquePtr<SimDatagramSocket>> m_sockets;
};

} // namespace foundation::net
