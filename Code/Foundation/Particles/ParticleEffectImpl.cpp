/*
 * Manages an effect's list of particle systems and plays them: an update steps the systems in list
 * order, then turns their birth and death events into spawns in the systems their links name.
 * Links name systems by list index, so removing a system renumbers them. Playing, stopping and
 * resetting act on the effect's own systems, so instances that share an effect share that state.
 */
#include "Foundation/Particles/ParticleEffect.h"

#include <cmath>

namespace foundation::particles
{

namespace
{

// Truncated toward zero into the 64-bit range; NaN as 0.
i64 SaturatedHashPart(float product)
{
    // Converting a NaN or out-of-range float to an integer is undefined in C++, so those cases are
    // answered first. The bound rounds to 2^63 as a float, and every float below it fits.
    if (std::isnan(product))
        return 0;
    if (product >= 9.2233720e18f)
        return INT64_MAX;
    if (product <= -9.2233720e18f)
        return INT64_MIN;
    return i64(product);
}

} // namespace

float SubEmitterEventChance(Float3 position)
{
    // Going through u64 keeps the low 32 bits, for negative products too. At (1, 0) the hash is
    // 73856096, which gives 0.096; the same position gives the same value for every link.
    u32 const hx = u32(u64(SaturatedHashPart(position.x * 73856096.0f)));
    u32 const hy = u32(u64(SaturatedHashPart(position.y * 19349664.0f)));
    u32 const h = hx ^ hy;
    return float(h % 1000u) / 1000.0f;
}

ParticleEffect::ParticleEffect(StringView effectName) : name(effectName) {}

ParticleSystem* ParticleEffect::AddSystem(int maxParticles, u64 seed)
{
    UniquePtr<ParticleSystem> system = core::MakeUnique<ParticleSystem>(core::DefaultAllocator(), maxParticles, seed);
    // Taken before the move empties the local pointer. The effect keeps ownership, so the result
    // is valid only until the system is removed or the list cleared.
    ParticleSystem* const added = system.Get();
    m_systems.PushBack(std::move(system));
    return added;
}

void ParticleEffect::RemoveSystem(int index)
{
    if (index < 0 || index >= SystemCount())
        return;
    m_systems.RemoveAt(usize(index));
    // Removing system 1 turns links 0, 1, 2, 3 into 0, -1, 1, 2; routing skips the -1.
    for (UniquePtr<ParticleSystem>& system : m_systems)
    {
        for (SubEmitterLink& link : system->subEmitters)
        {
            if (link.childSystemIndex == index)
                link.childSystemIndex = -1;
            else if (link.childSystemIndex > index)
                --link.childSystemIndex;
        }
    }
}

void ParticleEffect::Clear()
{
    // This is the owning pointer's Reset, not ParticleSystem::Reset.
    for (UniquePtr<ParticleSystem>& system : m_systems)
        system.Reset();
    m_systems.Clear();
}

ParticleSystem* ParticleEffect::GetSystem(int index) const
{
    return index >= 0 && index < SystemCount() ? m_systems[usize(index)].Get() : nullptr;
}

void ParticleEffectInstance::Update(float dt, Float3 viewerPosition)
{
    if (!m_playing || m_effect == nullptr)
        return;
    int const count = m_effect->SystemCount();
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem* const system = m_effect->GetSystem(i);
        system->m_emitterPosition = m_position;
        system->Update(dt, viewerPosition);
    }
    // Routed after every system has stepped, so a child gets its spawns after its own step,
    // wherever it stands in the list.
    RouteSubEmitterEvents();
}

void ParticleEffectInstance::RouteSubEmitterEvents()
{
    if (m_effect == nullptr)
        return;
    int const count = m_effect->SystemCount();
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem* const parent = m_effect->GetSystem(i);
        for (SubEmitterLink const& link : parent->subEmitters)
        {
            int const c = link.childSystemIndex;
            // The cast turns a negative index into a huge one, so one comparison rejects both
            // ends. Skipping self links keeps the parent from spawning while its own events are
            // being walked.
            if (c == i || u32(c) >= u32(count))
                continue;
            ParticleSystem* const child = m_effect->GetSystem(c);
            Span<ParticleEvent const> const events =
                link.trigger == ParticleEventType::OnDeath ? parent->DeathEvents() : parent->BirthEvents();
            for (usize e = 0; e < events.Size(); ++e)
            {
                ParticleEvent const event = events[e];
                if (link.probability < 1.0f && SubEmitterEventChance(event.position) > link.probability)
                    continue;
                if (link.inheritPosition)
                {
                    Float3 const velocity =
                        link.inheritVelocity ? event.velocity * link.velocityInheritFactor : Float3();
                    Float4 const color = link.inheritColor ? event.color : Float4(1.0f, 1.0f, 1.0f, 1.0f);
                    child->SpawnAt(link.spawnCount, event.position, velocity, color);
                }
                else if (link.spawnCount > 0)
                {
                    child->SpawnParticles(link.spawnCount);
                }
            }
        }
    }
}

bool ParticleEffectInstance::IsFinished() const
{
    // With no systems there is nothing to wait for. Otherwise a system holds the effect open while
    // it has live particles or its emitter is switched on, even if nothing is alive.
    if (m_effect == nullptr || m_effect->SystemCount() == 0)
        return true;
    for (int i = 0; i < m_effect->SystemCount(); ++i)
    {
        ParticleSystem const* const system = m_effect->GetSystem(i);
        if (system->AliveCount() > 0 || system->emitter.isEmitting)
            return false;
    }
    return true;
}

void ParticleEffectInstance::Play()
{
    m_playing = true;
    if (m_effect == nullptr)
        return;
    for (int i = 0; i < m_effect->SystemCount(); ++i)
        m_effect->GetSystem(i)->emitter.isEmitting = true;
}

void ParticleEffectInstance::Stop()
{
    if (m_effect == nullptr)
        return;
    // Only emission ends; m_playing stays as it is, so the live particles go on being stepped.
    for (int i = 0; i < m_effect->SystemCount(); ++i)
        m_effect->GetSystem(i)->emitter.isEmitting = false;
}

void ParticleEffectInstance::Reset()
{
    if (m_effect == nullptr)
        return;
    for (int i = 0; i < m_effect->SystemCount(); ++i)
        m_effect->GetSystem(i)->Reset();
}

} // namespace foundation::particles
