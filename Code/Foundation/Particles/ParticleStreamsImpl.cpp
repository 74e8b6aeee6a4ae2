/*
 * Keeps the per-particle attribute arrays that spawning, behaviours and removal share, and removes
 * particles from all of them together. m_streams owns the streams by slot, while m_present lists
 * the same objects as raw pointers, so both must change together. EnsureStream fills the two, and
 * SwapRemove walks m_present so that an index means the same particle in each stream. Removal does
 * not keep the order of the survivors.
 */
#include "Foundation/Particles/ParticleStreams.h"

#include <utility>

namespace foundation::particles
{

ParticleStreamContainer::ParticleStreamContainer(int capacity) : m_capacity(capacity)
{
    // EnsureStream never replaces a stream, so creating these first fixes their element types:
    // Positions, Ages and Lifetimes cannot be made null by a later request for another type.
    EnsureStream(ParticleStreamId::Position, StreamElementType::Float3);
    EnsureStream(ParticleStreamId::Age, StreamElementType::Float);
    EnsureStream(ParticleStreamId::Lifetime, StreamElementType::Float);
}

ParticleStreamContainer::~ParticleStreamContainer()
{
    DestroyStreams();
}

ParticleStreamContainer::ParticleStreamContainer(ParticleStreamContainer&& other) noexcept
    : m_aliveCount(other.m_aliveCount), m_capacity(other.m_capacity)
{
    for (int i = 0; i < kMaxParticleStreams; ++i)
    {
        m_streams[i] = std::move(other.m_streams[i]);
        // The raw pointers stay valid because moving the owner does not move the stream object.
        // The source ends with no streams and no live particles, but keeps its capacity.
        m_present[i] = other.m_present[i];
        other.m_present[i] = nullptr;
    }
    m_presentCount = other.m_presentCount;
    other.m_presentCount = 0;
    other.m_aliveCount = 0;
}

ParticleStreamContainer& ParticleStreamContainer::operator=(ParticleStreamContainer&& other) noexcept
{
    // Without this test a self-assignment would destroy the streams it is about to take.
    if (this != &other)
    {
        DestroyStreams();
        for (int i = 0; i < kMaxParticleStreams; ++i)
        {
            m_streams[i] = std::move(other.m_streams[i]);
            m_present[i] = other.m_present[i];
            other.m_present[i] = nullptr;
        }
        m_presentCount = other.m_presentCount;
        other.m_presentCount = 0;
        m_capacity = other.m_capacity;
        m_aliveCount = other.m_aliveCount;
        other.m_aliveCount = 0;
    }
    return *this;
}

void ParticleStreamContainer::DestroyStreams()
{
    for (core::UniquePtr<ParticleStream>& stream : m_streams)
        stream.Reset();
    for (ParticleStream*& stream : m_present)
        stream = nullptr;
    m_presentCount = 0;
}

void ParticleStreamContainer::EnsureStream(ParticleStreamId id, StreamElementType type)
{
    u8 const slot = static_cast<u8>(id);
    if (slot >= kMaxParticleStreams || m_streams[slot])
        return;
    core::IAllocator& allocator = core::DefaultAllocator();
    switch (type)
    {
    case StreamElementType::Float:
        m_streams[slot] = core::MakeUnique<CPUStream<float>>(allocator, id, m_capacity);
        break;
    case StreamElementType::Float2:
        m_streams[slot] = core::MakeUnique<CPUStream<Float2>>(allocator, id, m_capacity);
        break;
    case StreamElementType::Float3:
        m_streams[slot] = core::MakeUnique<CPUStream<Float3>>(allocator, id, m_capacity);
        break;
    case StreamElementType::Float4:
        m_streams[slot] = core::MakeUnique<CPUStream<Float4>>(allocator, id, m_capacity);
        break;
    case StreamElementType::Int:
        m_streams[slot] = core::MakeUnique<CPUStream<int>>(allocator, id, m_capacity);
        break;
    default:
        // Leaves before the count is raised, so m_present never gains an entry without a stream.
        return;
    }
    // Kept in slot order, as removal visits the streams.
    int at = m_presentCount++;
    // Insertion step: with slots 0, 5 and 6 present, adding slot 1 shifts 6 and 5 up by one and
    // leaves index 1 free.
    while (at > 0 && u8(m_present[at - 1]->Id()) > slot)
    {
        m_present[at] = m_present[at - 1];
        --at;
    }
    m_present[at] = m_streams[slot].Get();
}

ParticleStream* ParticleStreamContainer::GetStream(ParticleStreamId id) const
{
    u8 const slot = static_cast<u8>(id);
    return slot < kMaxParticleStreams ? m_streams[slot].Get() : nullptr;
}

float ParticleStreamContainer::GetLifeRatio(int index) const
{
    CPUStream<float> const* const ages = Ages();
    CPUStream<float> const* const lifetimes = Lifetimes();
    if (ages == nullptr || lifetimes == nullptr)
        return 1.0f;
    float const lifetime = (*lifetimes)[index];
    if (lifetime <= 0.0f)
        return 1.0f;
    float const ratio = (*ages)[index] / lifetime;
    // Age 1.5 of lifetime 2 gives 0.75, age 3 gives 1. A NaN ratio fails the comparison and also
    // gives 1.
    return ratio < 1.0f ? ratio : 1.0f;
}

void ParticleStreamContainer::SwapRemove(int index)
{
    for (int i = 0; i < m_presentCount; ++i)
        m_present[i]->SwapRemoveElement(index, m_aliveCount);
    // Lowered only after the loop, since each stream finds its last element from the old count.
    // With 5 alive, removing 1 copies element 4 over 1, then leaves 4 alive.
    --m_aliveCount;
}

int ParticleStreamContainer::CompactDead()
{
    CPUStream<float> const* const ages = Ages();
    CPUStream<float> const* const lifetimes = Lifetimes();
    if (ages == nullptr || lifetimes == nullptr)
        return 0;
    int removed = 0;
    // With 4 alive and 1 and 3 dead, 3 is dropped without a copy, 2 is kept, then 2 moves into
    // slot 1, and the result is 2.
    for (int i = m_aliveCount - 1; i >= 0; --i)
    {
        if ((*ages)[i] >= (*lifetimes)[i])
        {
            SwapRemove(i);
            ++removed;
        }
    }
    return removed;
}

} // namespace foundation::particles
