/*
 * Records each particle's recent positions as a ring of points, captures birth and death events,
 * and compacts dead particles together with their trails. The points of slot i occupy one block of
 * m_trailMaxPoints entries starting at i * m_trailMaxPoints, with a cursor in m_trailStates. Since
 * both are indexed by particle slot, moving a particle must move its block and cursor too. Events
 * copy values out of the streams, so they outlive the slot they came from.
 */
#include "Foundation/Particles/ParticleEffect.h"

#include <climits>
#include <cstring>

namespace foundation::particles
{

Span<ParticleTrailState const> ParticleSystem::TrailStates() const
{
    usize const alive = usize(AliveCount());
    usize const sized = m_trailStates.Size();
    // Trail storage is built on demand and may be empty while particles live, hence the smaller of
    // the two sizes.
    return {m_trailStates.Data(), alive < sized ? alive : sized};
}

void ParticleSystem::EnsureTrailStorage()
{
    if (m_trailMaxPoints == trail.maxPoints && m_trailStates.Size() == usize(m_maxParticles))
        return;
    // Capacity and points per particle are stored values: a product past the
    // int range leaves the system without trails rather than wrapping.
    i64 const points = i64(m_maxParticles) * i64(trail.maxPoints);
    // 100000 particles with 30000 points need 3000000000 entries, above the int limit of
    // 2147483647.
    if (trail.maxPoints < 0 || points > i64(INT_MAX))
    {
        m_trailStates.Destroy();
        m_trailPoints.Destroy();
        m_trailMaxPoints = 0;
        return;
    }
    m_trailStates.Resize(usize(m_maxParticles));
    m_trailPoints.Resize(usize(points));
    m_trailMaxPoints = trail.maxPoints;
    // Old cursors refer to blocks of the old length, so changing maxPoints restarts every trail.
    for (ParticleTrailState& state : m_trailStates)
        state.Clear();
}

void ParticleSystem::RecordTrailPoints()
{
    EnsureTrailStorage();
    int const m = m_trailMaxPoints;
    CPUStream<Float3> const* const positions = m_streams.Positions();
    int const alive = m_streams.AliveCount();
    if (m < 2 || positions == nullptr || alive == 0)
        return;
    CPUStream<Float4> const* const colors = m_streams.Colors();
    bool const particleColor = trail.useParticleColor && colors != nullptr;
    ParticleTrailState* const states = m_trailStates.Data();
    TrailPoint* const points = m_trailPoints.Data();
    for (int i = 0; i < alive; ++i)
    {
        Float3 const p = (*positions)[i];
        ParticleTrailState& s = states[i];
        if (s.count > 0)
        {
            // Either condition suffices: a resting particle adds a point per interval, a fast one
            // as soon as it has moved far enough, at most one per call.
            bool const due = (m_totalTime - s.lastTime) >= trail.recordInterval ||
                             core::Length(p - s.lastPosition) >= trail.minVertexDistance;
            if (!due)
                continue;
            // The head is the newest point. With m = 4 it runs 0, 1, 2, 3, 0, and once the ring is
            // full each new point overwrites the oldest.
            s.head = (s.head + 1) % m;
        }
        TrailPoint& point = points[i64(i) * m + s.head];
        point.position = p;
        point.width = trail.widthStart;
        point.color = particleColor ? (*colors)[i] : trail.trailColor;
        point.time = m_totalTime;
        s.count = s.count + 1 < m ? s.count + 1 : m;
        s.lastTime = m_totalTime;
        s.lastPosition = p;
    }
}

// Does not check the capacity; callers compare the count with kMaxParticleEvents first.
void ParticleSystem::AppendEvent(ParticleEvent* events, int& count, int index) const
{
    ParticleEvent& event = events[count++];
    CPUStream<Float3> const* const positions = m_streams.Positions();
    CPUStream<Float3> const* const velocities = m_streams.Velocities();
    CPUStream<Float4> const* const colors = m_streams.Colors();
    event.position = positions != nullptr ? (*positions)[index] : Float3();
    event.velocity = velocities != nullptr ? (*velocities)[index] : Float3();
    event.color = colors != nullptr ? (*colors)[index] : Float4(1.0f, 1.0f, 1.0f, 1.0f);
}

void ParticleSystem::RecordBirthEvent(int index)
{
    // Births past the limit still spawn, only without an event.
    if (m_birthEventCount >= kMaxParticleEvents)
        return;
    AppendEvent(m_birthEvents, m_birthEventCount, index);
}

void ParticleSystem::CollectDeathEvents()
{
    CPUStream<float> const* const ages = m_streams.Ages();
    CPUStream<float> const* const lifetimes = m_streams.Lifetimes();
    if (ages == nullptr || lifetimes == nullptr)
        return;
    int const alive = m_streams.AliveCount();
    for (int i = 0; i < alive && m_deathEventCount < kMaxParticleEvents; ++i)
    {
        // The same test as compaction uses, so the particles reported are ones about to be
        // removed.
        if ((*ages)[i] >= (*lifetimes)[i])
            AppendEvent(m_deathEvents, m_deathEventCount, i);
    }
}

void ParticleSystem::CompactDeadWithTrails()
{
    CPUStream<float> const* const ages = m_streams.Ages();
    CPUStream<float> const* const lifetimes = m_streams.Lifetimes();
    if (ages == nullptr || lifetimes == nullptr)
        return;
    EnsureTrailStorage();
    int const m = m_trailMaxPoints;
    if (m < 2)
    {
        m_simulator->CompactDead(m_streams);
        return;
    }
    ParticleTrailState* const states = m_trailStates.Data();
    TrailPoint* const points = m_trailPoints.Data();
    for (int i = m_streams.AliveCount() - 1; i >= 0; --i)
    {
        // Written as a negated >= so that a NaN age or lifetime keeps the particle, as in the
        // container's CompactDead.
        if (!((*ages)[i] >= (*lifetimes)[i]))
            continue;
        int const last = m_streams.AliveCount() - 1;
        if (i < last)
        {
            // With m = 16, moving slot 9 into slot 2 copies points 144 to 159 over 32 to 47.
            states[i] = states[last];
            // Point k to point k, so that the moved ring's head stays valid.
            std::memcpy(static_cast<void*>(points + i64(i) * m), points + i64(last) * m, sizeof(TrailPoint) * usize(m));
        }
        // The vacated slot is the next to be spawned into, and without this its new particle would
        // continue the old trail.
        states[last].Clear();
        m_streams.SwapRemove(i);
    }
}

} // namespace foundation::particles
