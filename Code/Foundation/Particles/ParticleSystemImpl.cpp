/*
 * Runs one particle system on the CPU path: it owns the module lists, spawns into the streams and
 * advances them in time. Update calls Step, first several times over if a prewarm is pending. Step
 * spawns, simulates, integrates, records trails and death events, and only then compacts, because
 * the earlier stages read slots that compaction overwrites. Every spawn path ends in
 * SpawnInternal. The single random generator is shared by initializers and simulation, so module
 * order affects the values each one draws.
 */
#include "Foundation/Particles/ParticleEffect.h"

#include <climits>
#include <cmath>
#include <utility>

namespace foundation::particles
{

namespace
{

constexpr float kPrewarmStep = 1.0f / 30.0f;
constexpr float kPrewarmRest = 0.0001f;

// The target is the element's final index: moving 1 to 3 in A B C D removes B, then inserts it at
// 3, giving A C D B. An index out of range changes nothing.
template <class T>
void MoveElement(Array<T>& list, int from, int to)
{
    int const count = int(list.Size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    T moved = std::move(list[usize(from)]);
    list.RemoveAt(usize(from));
    list.Insert(usize(to), std::move(moved));
}

template <class T>
void RemoveElement(Array<T>& list, int index)
{
    if (index >= 0 && index < int(list.Size()))
        list.RemoveAt(usize(index));
}

template <class T>
T* ElementAt(Array<RefPtr<T>> const& list, int index)
{
    return index >= 0 && index < int(list.Size()) ? list[usize(index)].Get() : nullptr;
}

} // namespace

// Capacity is at least 1. The streams are sized from m_maxParticles, so that member must be
// declared before m_streams in the class.
ParticleSystem::ParticleSystem(int maxParticles, u64 seed)
    : m_maxParticles(maxParticles < 1 ? 1 : maxParticles), m_streams(m_maxParticles),
      m_simulator(core::MakeUnique<CPUSimulator>(core::DefaultAllocator())), m_random(seed, kParticleRandomStream),
      m_seed(seed)
{
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::SetSeed(u64 seed)
{
    // Stored as well as used, because Reset rebuilds the generator from it.
    m_seed = seed;
    m_random = Random(seed, kParticleRandomStream);
}

// Called again on each step and each spawn. Empty list entries are skipped, and EnsureStream
// leaves a filled slot alone, so declaring a stream through it twice loses no data.
void ParticleSystem::DeclareModuleStreams()
{
    for (RefPtr<ParticleInitializer>& initializer : m_initializers)
        if (initializer)
            initializer->DeclareStreams(m_streams);
    for (RefPtr<ParticleBehavior>& behavior : m_behaviors)
        if (behavior)
            behavior->DeclareStreams(m_streams);
}

void ParticleSystem::SetMaxParticles(int maxParticles)
{
    int const capacity = maxParticles < 2 ? 1 : maxParticles;
    if (capacity == m_maxParticles)
        return;
    m_maxParticles = capacity;
    // The new container starts with a count of 0, so a change of capacity drops all live
    // particles. Setting the current capacity returns above and keeps them.
    m_streams = ParticleStreamContainer(capacity);
    DeclareModuleStreams();
    // Trail storage is sized by capacity too; EnsureTrailStorage builds it again when trails are
    // next recorded.
    m_trailStates.Destroy();
    m_trailPoints.Destroy();
    m_trailMaxPoints = 0;
}

void ParticleSystem::AddInitializer(RefPtr<ParticleInitializer> initializer)
{
    if (!initializer)
        return;
    // Must come before the move below, which gives the reference away.
    initializer->DeclareStreams(m_streams);
    m_initializers.PushBack(std::move(initializer));
}

void ParticleSystem::RemoveInitializer(int index)
{
    // Streams the module declared stay in the container until SetMaxParticles replaces it.
    RemoveElement(m_initializers, index);
}

void ParticleSystem::MoveInitializer(int from, int to)
{
    MoveElement(m_initializers, from, to);
}

ParticleInitializer* ParticleSystem::GetInitializer(int index) const
{
    return ElementAt(m_initializers, index);
}

void ParticleSystem::AddBehavior(RefPtr<ParticleBehavior> behavior)
{
    if (!behavior)
        return;
    behavior->DeclareStreams(m_streams);
    m_behaviors.PushBack(std::move(behavior));
}

void ParticleSystem::RemoveBehavior(int index)
{
    RemoveElement(m_behaviors, index);
}

void ParticleSystem::MoveBehavior(int from, int to)
{
    MoveElement(m_behaviors, from, to);
}

ParticleBehavior* ParticleSystem::GetBehavior(int index) const
{
    return ElementAt(m_behaviors, index);
}

void ParticleSystem::ResolveSimulationMode()
{
    bool cpuOnly = false;
    // One behaviour that supports only the CPU is enough to rule out the GPU for the whole system.
    for (RefPtr<ParticleBehavior> const& behavior : m_behaviors)
        cpuOnly = cpuOnly || behavior->Support() == SimulationMode::CPU;
    switch (desiredMode)
    {
    case SimulationMode::CPU:
        m_resolvedMode = SimulationMode::CPU;
        break;
    case SimulationMode::GPU:
        m_resolvedMode = cpuOnly ? SimulationMode::CPU : SimulationMode::GPU;
        break;
    case SimulationMode::Auto:
        // 1024 particles still resolve to the CPU, 1025 to the GPU unless a behaviour forbids it.
        m_resolvedMode = cpuOnly || m_maxParticles <= 1024 ? SimulationMode::CPU : SimulationMode::GPU;
        break;
    default:
        break;
    }
}

// Returns the factor Step applies to the emitter's spawn count: 1 up to the start distance, a
// linear fall towards lodMinRate, and 0 from the cull distance on.
float ParticleSystem::CalculateLODMultiplier(Float3 viewerPosition) const
{
    float const start = lodStartDistance;
    float const cull = lodCullDistance;
    if (start <= 0.0f && cull <= 0.0f)
        return 1.0f;
    float const distance = core::Length(viewerPosition - m_emitterPosition);
    if (distance <= start)
        return 1.0f;
    if (cull > 0.0f && distance >= cull)
        return 0.0f;
    // Reached with start >= cull only when cull is 0 or less, so a start distance alone keeps the
    // full rate. It also keeps the divisor below positive.
    if (start >= cull)
        return 1.0f;
    // With start 10, cull 30 and a minimum rate of 0.2, distance 20 gives t = 0.5 and a rate of 1
    // - 0.8 * 0.5 = 0.6.
    float const t = (distance - start) / (cull - start);
    float const rate = 1.0f - (1.0f - lodMinRate) * t;
    return rate > lodMinRate ? rate : lodMinRate;
}

void ParticleSystem::Update(float dt, Float3 viewerPosition)
{
    if (!m_prewarmed)
    {
        m_prewarmed = true;
        // An infinite time is skipped; the step count stays bounded because
        // float rounding may leave a last sliver above the rest.
        if (std::isfinite(prewarmTime) && prewarmTime > kPrewarmRest)
        {
            float const time = prewarmTime < kMaxPrewarmTime ? prewarmTime : kMaxPrewarmTime;
            // A time of 0.25 allows ceil(7.5) + 1 = 9 steps and uses 8: seven full ones and one of
            // about 0.0167.
            double const maxSteps = std::ceil(double(time) * 30.0) + 1.0;
            float remaining = time;
            for (double steps = 0.0; steps < maxSteps && remaining > kPrewarmRest; steps += 1.0)
            {
                float const step = remaining < kPrewarmStep ? remaining : kPrewarmStep;
                Step(step, viewerPosition);
                remaining -= step;
            }
        }
    }
    Step(dt, viewerPosition);
}

void ParticleSystem::Step(float dt, Float3 viewerPosition)
{
    m_totalTime += dt;
    m_lastDeltaTime = dt;
    // Both event lists restart here, so after Update they hold the events of its last step, plus
    // births from spawns made since.
    m_deathEventCount = 0;
    m_birthEventCount = 0;
    m_lodRateMultiplier = CalculateLODMultiplier(viewerPosition);
    // Modules put into the lists by reflection skipped AddInitializer and
    // AddBehavior; their streams must exist before anything indexes them.
    DeclareModuleStreams();

    int const due = emitter.CalculateSpawnCount(dt);
    int spawn = 0;
    if (m_lodRateMultiplier > 0.0f)
    {
        float const scaled = float(due) * m_lodRateMultiplier;
        // float(INT_MAX) rounds up to 2147483648, so the first test catches each value too large
        // for the cast. A NaN fails both tests and gives 0.
        spawn = scaled >= float(INT_MAX) ? INT_MAX : (scaled > 0.0f ? int(scaled) : 0);
    }
    SpawnInternal(spawn, false, Float3(), false, Float3(), Float4());

    ParticleUpdateContext context;
    context.time = m_totalTime;
    context.deltaTime = dt;
    context.emitterPosition = m_emitterPosition;
    context.random = &m_random;
    context.localSpace = simulationSpace == ParticleSpace::Local;
    m_simulator->Simulate(m_streams, m_behaviors, context);

    // New particles are already in the streams, so they move and age by dt within the step that
    // spawned them.
    IntegrateVelocityAndAge(dt);
    if (TrailsActive())
        RecordTrailPoints();
    CollectDeathEvents();
    if (TrailsActive())
        CompactDeadWithTrails();
    else
        m_simulator->CompactDead(m_streams);
    m_previousEmitterPosition = m_emitterPosition;
}

// Spawns at once from the current state, without the LOD factor that Step applies.
void ParticleSystem::SpawnParticles(int count)
{
    SpawnInternal(count, false, Float3(), false, Float3(), Float4());
}

void ParticleSystem::SpawnImmediate(int count)
{
    SpawnInternal(count, false, Float3(), false, Float3(), Float4());
}

void ParticleSystem::SpawnAt(int count, Float3 position, Float3 velocity, Float4 color)
{
    SpawnInternal(count, true, position, true, velocity, color);
}

void ParticleSystem::SpawnInternal(int count, bool hasPosition, Float3 position, bool hasVelocity, Float3 velocity,
                                   Float4 color)
{
    if (count <= 0)
        return;
    DeclareModuleStreams();
    Float3 origin;
    Float3 emitterVelocity;
    if (simulationSpace != ParticleSpace::Local)
    {
        origin = m_emitterPosition;
        float const elapsed = m_lastDeltaTime > 0.001f ? m_lastDeltaTime : 0.001f;
        // The motion since the end of the last step over its time: 0.1 units in 0.02 seconds is 5
        // per second. The floor of 0.001 avoids a division by zero.
        emitterVelocity = (m_emitterPosition - m_previousEmitterPosition) / elapsed;
    }
    for (RefPtr<ParticleInitializer>& initializer : m_initializers)
        initializer->SetEmitterState(origin, emitterVelocity);

    CPUStream<Float3>* const positions = m_streams.Positions();
    CPUStream<Float3>* const velocities = m_streams.Velocities();
    CPUStream<Float4>* const colors = m_streams.Colors();
    for (int n = 0; n < count; ++n)
    {
        // When the system is full the rest of the request is dropped, not queued.
        if (m_streams.m_aliveCount >= m_maxParticles)
            return;
        int const i = m_streams.m_aliveCount++;
        (*positions)[i] = origin;
        for (RefPtr<ParticleInitializer>& initializer : m_initializers)
            initializer->Initialize(m_streams, i, m_random);
        // Runs after the initializers: the given position replaces theirs, while velocity is added
        // and colour multiplied, so 0.5 tinted by 0.8 becomes 0.4.
        if (hasPosition)
            (*positions)[i] = position;
        if (hasVelocity)
        {
            if (velocities != nullptr)
                (*velocities)[i] += velocity;
            if (colors != nullptr)
            {
                Float4& c = (*colors)[i];
                c = Float4(c.x * color.x, c.y * color.y, c.z * color.z, c.w * color.w);
            }
        }
        // Recorded last so that the event carries the final values.
        RecordBirthEvent(i);
    }
}

void ParticleSystem::IntegrateVelocityAndAge(float dt)
{
    int const alive = m_streams.AliveCount();
    CPUStream<Float3>* const positions = m_streams.Positions();
    CPUStream<Float3> const* const velocities = m_streams.Velocities();
    CPUStream<float>* const ages = m_streams.Ages();
    // Null unless both streams exist, so testing p alone also covers v.
    Float3* const p = positions != nullptr && velocities != nullptr ? positions->Data() : nullptr;
    Float3 const* const v = p != nullptr ? velocities->Data() : nullptr;
    float* const a = ages != nullptr ? ages->Data() : nullptr;
    if (p != nullptr && a != nullptr)
    {
        // One pass over both: the usual case, and the hottest loop of a step.
        for (int i = 0; i < alive; ++i)
        {
            p[i] += v[i] * dt;
            a[i] += dt;
        }
        return;
    }
    for (int i = 0; p != nullptr && i < alive; ++i)
        p[i] += v[i] * dt;
    for (int i = 0; a != nullptr && i < alive; ++i)
        a[i] += dt;
}

// Restarts the run with modules and stream storage kept. The next Update prewarms again, and the
// generator returns to the start of the seed's sequence.
void ParticleSystem::Reset()
{
    m_streams.m_aliveCount = 0;
    emitter.Reset();
    m_totalTime = 0.0f;
    m_lastDeltaTime = 0.0f;
    m_prewarmed = false;
    m_random = Random(m_seed, kParticleRandomStream);
}

} // namespace foundation::particles
