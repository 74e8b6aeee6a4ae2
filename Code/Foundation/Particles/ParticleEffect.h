#pragma once
// Particle systems (one emitter each, with its modules, storage, trails and
// events), the effect that owns a list of them, and the instance that plays
// an effect and routes birth and death events into child systems.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Particles/ParticleModules.h"

namespace foundation::core
{
template <class T>
class TypeBuilder;
} // namespace foundation::core

namespace foundation::particles
{

using core::UniquePtr;

// How many particles to spawn when: a continuous rate, bursts, or both,
// within cycles of `duration`.
struct ParticleEmitter
{
    EmissionMode mode = EmissionMode::Continuous;
    float spawnRate = 10.0f;
    int burstCount = 0;
    // 0 or less: one burst per cycle.
    float burstInterval = 0.0f;
    // 0 is unlimited.
    int burstCycles = 0;
    bool isEmitting = true;
    // 0 or less is endless.
    float duration = 0.0f;
    bool looping = true;

    // The clocks sum float steps in double, where the sums stay exact: in
    // float their rounding put the particle, burst or cycle due at a whole
    // unit of elapsed time a frame late.
    double m_time = 0.0;
    double m_spawnAccumulator = 0.0;
    double m_burstTimer = 0.0;
    int m_burstsFired = 0;
    bool m_initialBurstDone = false;

    // Advances the emitter clocks by dt and answers the spawns due. Every
    // count is bounded to the int range (NaN as 0) and a step takes every
    // due cycle and burst at once, so no setting makes it loop for long.
    int CalculateSpawnCount(float dt);
    void Reset();
};

struct ParticleEvent
{
    Float3 position;
    Float3 velocity;
    Float4 color{1.0f, 1.0f, 1.0f, 1.0f};
};

inline constexpr int kMaxParticleEvents = 64;
// The generator stream every particle system draws from.
inline constexpr u64 kParticleRandomStream = 0xda3e39cb94b95bdbull;

// The most a prewarm simulates: a longer one only replays cycles the effect
// has already shown, and a damaged time (1e9 s is 3e10 steps) would stall
// the load for good.
inline constexpr float kMaxPrewarmTime = 10.0f;

class ParticleSystem
{
public:
    // A capacity below 1 becomes 1.
    ParticleSystem(int maxParticles, u64 seed);
    ~ParticleSystem();
    ParticleSystem(ParticleSystem const&) = delete;
    ParticleSystem& operator=(ParticleSystem const&) = delete;

    void SetSeed(u64 seed);
    u64 Seed() const { return m_seed; }

    int MaxParticles() const { return m_maxParticles; }
    int AliveCount() const { return m_streams.AliveCount(); }
    float TotalTime() const { return m_totalTime; }
    float LODRateMultiplier() const { return m_lodRateMultiplier; }
    bool IsLODCulled() const { return m_lodRateMultiplier <= 0.0f && AliveCount() == 0; }
    ParticleStreamContainer& Streams() { return m_streams; }
    ParticleStreamContainer const& Streams() const { return m_streams; }
    SimulationMode ResolvedMode() const { return m_resolvedMode; }
    int InitializerCount() const { return int(m_initializers.Size()); }
    int BehaviorCount() const { return int(m_behaviors.Size()); }

    // Below 2 becomes 1. A new capacity drops every particle and trail.
    void SetMaxParticles(int maxParticles);

    // The reflected properties, in the order tools and scripts see them.
    static void BuildReflection(core::TypeBuilder<ParticleSystem>& builder);

    // Null references and out-of-range indices are ignored.
    void AddInitializer(RefPtr<ParticleInitializer> initializer);
    void RemoveInitializer(int index);
    void MoveInitializer(int from, int to);
    ParticleInitializer* GetInitializer(int index) const;
    void AddBehavior(RefPtr<ParticleBehavior> behavior);
    void RemoveBehavior(int index);
    void MoveBehavior(int from, int to);
    ParticleBehavior* GetBehavior(int index) const;

    // Prewarms on the first call after construction or Reset, then steps.
    void Update(float dt, Float3 viewerPosition);
    void Step(float dt, Float3 viewerPosition);
    float CalculateLODMultiplier(Float3 viewerPosition) const;
    void ResolveSimulationMode();

    // At the emitter origin, through the initializers; stops when full.
    void SpawnParticles(int count);
    void SpawnImmediate(int count);
    // Then places the particles at position, adds velocity and multiplies
    // their colour.
    void SpawnAt(int count, Float3 position, Float3 velocity, Float4 color);
    // Particles, clocks and generator back to their start; settings,
    // modules and trail storage stay.
    void Reset();

    Span<ParticleEvent const> DeathEvents() const { return {m_deathEvents, usize(m_deathEventCount)}; }
    Span<ParticleEvent const> BirthEvents() const { return {m_birthEvents, usize(m_birthEventCount)}; }
    // 0 while no storage is sized, also when capacity x maxPoints would
    // exceed the int range.
    int TrailMaxPoints() const { return m_trailMaxPoints; }
    // The states of the live particles; valid when TrailMaxPoints() >= 2.
    Span<ParticleTrailState const> TrailStates() const;
    Span<TrailPoint const> TrailPoints() const { return {m_trailPoints.Data(), m_trailPoints.Size()}; }
    void EnsureTrailStorage();
    void RecordTrailPoints();
    void CollectDeathEvents();
    void CompactDeadWithTrails();
    void RecordBirthEvent(int index);

    // Settings.
    String name;
    SimulationMode desiredMode = SimulationMode::CPU;
    ParticleSpace simulationSpace = ParticleSpace::World;
    ParticleBlendMode blendMode = ParticleBlendMode::Alpha;
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    Guid textureRef;
    Guid meshRef;
    float meshScale = 1.0f;
    Array<Guid> materialRefs;
    bool sortParticles = false;
    bool softParticles = true;
    float softDistance = 0.6f;
    TrailSettings trail = TrailSettings::Default();
    FlipbookSettings flipbook;
    float prewarmTime = 0.0f;
    float lodStartDistance = 0.0f;
    float lodCullDistance = 0.0f;
    float lodMinRate = 0.1f;
    // The effect instance writes it before every update.
    Float3 m_emitterPosition;
    Float3 m_previousEmitterPosition;
    ParticleEmitter emitter;
    Array<SubEmitterLink> subEmitters;

private:
    // Existing streams are left alone, so this is cheap once all exist.
    void DeclareModuleStreams();
    void SpawnInternal(int count, bool hasPosition, Float3 position, bool hasVelocity, Float3 velocity, Float4 color);
    void IntegrateVelocityAndAge(float dt);
    bool TrailsActive() const { return trail.enabled && trail.maxPoints >= 2; }
    void AppendEvent(ParticleEvent* events, int& count, int index) const;

    int m_maxParticles;
    Array<ParticleTrailState> m_trailStates;
    Array<TrailPoint> m_trailPoints;
    int m_trailMaxPoints = 0;
    ParticleStreamContainer m_streams;
    Array<RefPtr<ParticleInitializer>> m_initializers;
    Array<RefPtr<ParticleBehavior>> m_behaviors;
    UniquePtr<ParticleSimulator> m_simulator;
    Random m_random;
    float m_totalTime = 0.0f;
    float m_lastDeltaTime = 0.0f;
    float m_lodRateMultiplier = 1.0f;
    bool m_prewarmed = false;
    u64 m_seed;
    SimulationMode m_resolvedMode = SimulationMode::CPU;
    ParticleEvent m_deathEvents[kMaxParticleEvents];
    ParticleEvent m_birthEvents[kMaxParticleEvents];
    int m_deathEventCount = 0;
    int m_birthEventCount = 0;
};

// A named list of systems that play together; a system's index is the one
// sub-emitter links name.
class ParticleEffect
{
public:
    static void BuildReflection(core::TypeBuilder<ParticleEffect>& builder);
    explicit ParticleEffect(StringView effectName);
    ParticleEffect(ParticleEffect const&) = delete;
    ParticleEffect& operator=(ParticleEffect const&) = delete;

    ParticleSystem* AddSystem(int maxParticles, u64 seed);
    // Links to the removed system become -1, links past it move down.
    void RemoveSystem(int index);
    void Clear();
    int SystemCount() const { return int(m_systems.Size()); }
    ParticleSystem* GetSystem(int index) const;

    String name;

private:
    Array<UniquePtr<ParticleSystem>> m_systems;
};

// The playing state around one effect, which must outlive it.
class ParticleEffectInstance
{
public:
    explicit ParticleEffectInstance(ParticleEffect& effect) : m_effect(&effect) {}

    ParticleEffect* Effect() const { return m_effect; }
    // Steps every system, then routes their events; nothing while paused.
    void Update(float dt, Float3 viewerPosition);
    void RouteSubEmitterEvents();
    bool IsFinished() const;
    void Play();
    void Stop();
    void Reset();

    Float3 m_position;
    // Cleared by the owner to pause.
    bool m_playing = true;

private:
    ParticleEffect* m_effect = nullptr;
};

// The deterministic chance value (0..0.999) of a sub-emitter event at a
// position: a hash of its X and Y.
float SubEmitterEventChance(Float3 position);

// The effect-level enums and records in "rtti::particles"; each once per
// process.
void RttiRegisterEnum_SimulationMode();
void RttiRegisterEnum_ParticleSpace();
void RttiRegisterEnum_ParticleBlendMode();
void RttiRegisterEnum_ParticleRenderMode();
void RttiRegisterEnum_ParticleEventType();
void RttiRegisterEnum_EmissionMode();
void RttiRegisterValue_SubEmitterLink();
void RttiRegisterValue_ParticleEmitter();
void RttiRegisterValue_TrailSettings();
void RttiRegisterValue_FlipbookSettings();
void RttiRegisterValue_ParticleSystem();
void RttiRegisterValue_ParticleEffect();

// The reflected descriptions of the effect, system and emitter types and
// their lists; enters the emitter, system and effect in the type registry.
// Start-up only, from one thread.
void RegisterParticleEffectReflection();

} // namespace foundation::particles
