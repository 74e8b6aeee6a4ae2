// The emitter clock, level of detail, spawning, prewarm, the step and the
// replay of a reset system.
#include "Foundation/Particles/ParticleEffect.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::particles
{
namespace
{

// Counts the steps that ran the behaviors; answers the support it is given.
class StepCountingBehavior final : public ParticleBehavior
{
public:
    SimulationMode Support() const override { return support; }
    void DeclareStreams(ParticleStreamContainer&) override {}
    void Update(ParticleStreamContainer&, ParticleUpdateContext& context) override
    {
        ++steps;
        lastDelta = context.deltaTime;
    }

    SimulationMode support = SimulationMode::Auto;
    int steps = 0;
    float lastDelta = 0.0f;
};

// Runs one emitter through equal steps and lists what each step spawned. The emitter is taken by
// value because CalculateSpawnCount advances its clocks; the caller's copy stays fresh while this
// one carries its remainders from step to step.
std::vector<int> SpawnCounts(ParticleEmitter emitter, float dt, int steps)
{
    std::vector<int> counts;
    for (int i = 0; i < steps; ++i)
        counts.push_back(emitter.CalculateSpawnCount(dt));
    return counts;
}

// Expected counts follow from the carried clocks. Rate 10 at 0.016 adds 0.16 a step and passes 1
// on the seventh, at 1.12. With rate and bursts at 0.25, each step adds 2.5, so 2 and 3 alternate,
// and each second step adds a burst of 3: 2, 3 + 3, 2, 3 + 3.
TEST(ParticleEmitter, SpawnCountsFollowRateBurstsAndCycles)
{
    struct Case
    {
        char const* name;
        ParticleEmitter emitter;
        float dt;
        std::vector<int> counts;
    };
    ParticleEmitter rate;
    ParticleEmitter single;
    single.mode = EmissionMode::Burst;
    single.burstCount = 5;
    ParticleEmitter singlePerCycle = single;
    singlePerCycle.duration = 2.0f;
    ParticleEmitter timed;
    timed.mode = EmissionMode::Burst;
    timed.burstCount = 3;
    timed.burstInterval = 0.5f;
    timed.burstCycles = 2;
    // Without the cycle, bursts fire at 0.5 and 1.0 and then stop, both spent. With a cycle of 2
    // the restart at the eighth step frees both again, and the timer has meanwhile grown to 1.0,
    // two intervals, so 2 x 3 = 6 come at once.
    ParticleEmitter timedPerCycle = timed;
    timedPerCycle.duration = 2.0f;
    // A step of 0.4375 holds 3.5 intervals of 0.125, so three bursts of 2 fire and half an
    // interval carries over. The next step then holds four, giving 8. With burstCycles at 2 the
    // first step stops at 4.
    ParticleEmitter unlimited;
    unlimited.mode = EmissionMode::Burst;
    unlimited.burstCount = 2;
    unlimited.burstInterval = 0.125f;
    ParticleEmitter limited = unlimited;
    limited.burstCycles = 2;
    // The step that reaches the duration emits nothing: the steps ending at 0.25, 0.5 and 0.75
    // give 2, 3 and 2, and the fourth, ending at exactly 1.0, gives 0.
    ParticleEmitter once;
    once.duration = 1.0f;
    once.looping = false;
    ParticleEmitter both = timed;
    both.mode = EmissionMode::ContinuousAndBurst;
    ParticleEmitter stopped;
    stopped.isEmitting = false;
    ParticleEmitter unknownMode;
    unknownMode.mode = static_cast<EmissionMode>(3);
    Case const cases[] = {
        {"rate 10 at 0.016", rate, 0.016f, {0, 0, 0, 0, 0, 0, 1}},
        {"one burst", single, 0.5f, {5, 0, 0, 0, 0}},
        {"one burst per cycle", singlePerCycle, 0.5f, {5, 0, 0, 5, 0, 0, 0, 5}},
        {"timed bursts", timed, 0.25f, {0, 3, 0, 3, 0, 0, 0, 0}},
        {"bursts after a cycle restart", timedPerCycle, 0.25f, {0, 3, 0, 3, 0, 0, 0, 6}},
        {"a long step, unlimited", unlimited, 0.4375f, {6, 8}},
        {"a long step, limited", limited, 0.4375f, {4, 0}},
        {"duration without looping", once, 0.25f, {2, 3, 2, 0, 0}},
        {"rate and bursts", both, 0.25f, {2, 6, 2, 6}},
        {"not emitting", stopped, 1.0f, {0, 0}},
        {"unknown mode", unknownMode, 1.0f, {0}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SpawnCounts(c.emitter, c.dt, int(c.counts.size())), c.counts) << c.name;
}

TEST(ParticleEmitter, ClocksCarryAndReset)
{
    // Seven steps make 7 x 0.16 = 1.12; the whole particle is taken out and 0.12 stays. Dropping
    // the remainder would lose particles at high frame rates.
    ParticleEmitter emitter;
    for (int i = 0; i < 7; ++i)
        emitter.CalculateSpawnCount(0.016f);
    EXPECT_NEAR(emitter.m_spawnAccumulator, 0.12f, 1e-5f);

    ParticleEmitter timed;
    timed.mode = EmissionMode::Burst;
    timed.burstCount = 1;
    timed.burstInterval = 0.5f;
    timed.burstCycles = 1;
    for (int i = 0; i < 6; ++i)
        timed.CalculateSpawnCount(0.25f);
    EXPECT_EQ(timed.m_burstsFired, 1);
    EXPECT_FLOAT_EQ(timed.m_burstTimer, 1.0f) << "spent cycles leave the timer growing";
    timed.Reset();
    EXPECT_EQ(timed.m_burstTimer, 0.0f);
    EXPECT_EQ(timed.m_burstsFired, 0);
    EXPECT_FALSE(timed.m_initialBurstDone);
}

// Against exact arithmetic: after n steps of dt the rate has made
// floor(rate x n dt) particles, a timer of interval I has fired
// floor(n dt / I) bursts and a looping cycle of length D has restarted
// floor(n dt / D) times, at any frame rate. The float steps' sums are exact
// in long double.
TEST(ParticleEmitter, EmissionFollowsTheExactElapsedTimeAtEveryFrameRate)
{
    // Counts how many whole units fit into a time. The quotient can round across a whole number,
    // so the loops settle the count by multiplying back: a time just under three units may divide
    // to 3.0, and the second loop brings it to 2.
    auto wholeUnits = [](long double time, long double unit) {
        long count = long(std::floor(time / unit));
        while (static_cast<long double>(count + 1) * unit <= time)
            ++count;
        while (count > 0 && static_cast<long double>(count) * unit > time)
            --count;
        return count;
    };
    struct Case
    {
        float rate;
        int hz;
    };
    Case const cases[] = {{1, 60}, {7, 144}, {10, 144}, {24, 144}, {30, 90}, {33.3f, 90},
                          {60, 144}, {100, 144}, {10, 50}, {1, 240}, {25, 30}, {144, 60}};
    for (Case const& c : cases)
    {
        ParticleEmitter continuous;
        continuous.spawnRate = c.rate;
        ParticleEmitter timed;
        timed.mode = EmissionMode::Burst;
        timed.burstCount = 1;
        timed.burstInterval = 1.0f / c.rate;
        ParticleEmitter cycled;
        cycled.mode = EmissionMode::Burst;
        cycled.burstCount = 1;
        cycled.duration = 1.0f / c.rate;
        float const dt = 1.0f / float(c.hz);
        long spawned = 0;
        long bursts = 0;
        long double elapsed = 0;
        for (int step = 1; step <= 10 * c.hz; ++step)
        {
            long const cyclesBefore = wholeUnits(elapsed, cycled.duration);
            elapsed += dt;
            spawned += continuous.CalculateSpawnCount(dt);
            bursts += timed.CalculateSpawnCount(dt);
            // A cycle's single burst comes in the step that starts it.
            bool const restarted = step == 1 || wholeUnits(elapsed, cycled.duration) > cyclesBefore;
            ASSERT_EQ(spawned, wholeUnits(elapsed * c.rate, 1)) << c.rate << "/s at " << c.hz << " Hz, step " << step;
            ASSERT_EQ(bursts, wholeUnits(elapsed, timed.burstInterval))
                << c.rate << "/s at " << c.hz << " Hz, step " << step;
            // A step that passes several cycles still gives one burst: at 144/s and 60 Hz it spans
            // 2.4 cycles, and the expected count is 1.
            ASSERT_EQ(cycled.CalculateSpawnCount(dt), restarted ? 1 : 0)
                << c.rate << "/s at " << c.hz << " Hz, step " << step;
        }
    }
}

TEST(ParticleEmitter, ExtremeSettingsFinishAtOnceWithinTheIntRange)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // One step covers about 1.6e28 cycles, so taking them off one at a time would not end. The
    // step still gives a single burst, and m_time is left inside the cycle.
    ParticleEmitter tinyCycle;
    tinyCycle.duration = 1e-30f;
    tinyCycle.mode = EmissionMode::Burst;
    tinyCycle.burstCount = 4;
    EXPECT_EQ(tinyCycle.CalculateSpawnCount(0.016f), 4);
    EXPECT_LT(tinyCycle.m_time, 1e-30f);

    // About 1.6e10 intervals of 2^30 particles exceed an int by far, so the count saturates at
    // INT_MAX. The timer is still brought below one interval, which keeps the next step from owing
    // the same bursts again.
    ParticleEmitter tinyInterval;
    tinyInterval.mode = EmissionMode::Burst;
    tinyInterval.burstInterval = 1e-12f;
    tinyInterval.burstCount = 1 << 30;
    EXPECT_EQ(tinyInterval.CalculateSpawnCount(0.016f), INT_MAX);
    EXPECT_LT(tinyInterval.m_burstTimer, 1e-12f);
    tinyInterval.burstCycles = 3;
    // The first call has already counted its bursts; without clearing them a limit of 3 would be
    // spent before this call.
    tinyInterval.m_burstsFired = 0;
    EXPECT_EQ(tinyInterval.CalculateSpawnCount(0.016f), INT_MAX) << "3 x 2^30 still exceeds the int range";

    // A NaN kept in the accumulator would turn every later sum into NaN and stop the emitter for
    // good. Once the rate is valid, 10 x 0.1 gives one particle.
    ParticleEmitter notANumber;
    notANumber.spawnRate = nan;
    EXPECT_EQ(notANumber.CalculateSpawnCount(0.016f), 0);
    notANumber.spawnRate = 10.0f;
    EXPECT_EQ(notANumber.CalculateSpawnCount(0.1f), 1) << "the accumulator recovers from NaN";

    // Converting a float beyond the int range is undefined behaviour, so the limit has to apply
    // before the conversion.
    ParticleEmitter huge;
    huge.spawnRate = 1e30f;
    EXPECT_EQ(huge.CalculateSpawnCount(1.0f), INT_MAX);
}

TEST(ParticleSystem, LODMultiplierFallsBetweenStartAndCull)
{
    struct Case
    {
        float start;
        float cull;
        float distance;
        float multiplier;
    };
    // Between start and cull the multiplier falls in a line from 1 to 0.1 and then drops to 0 at
    // the cull distance. At 20, halfway from 10 to 30, it is 1 - 0.9 x 0.5 = 0.55; at 29.9 it is 1
    // - 0.9 x 0.995 = 0.1045. A cull distance of 0 turns the scaling off.
    Case const cases[] = {{10, 30, 20, 0.55f}, {10, 30, 30, 0.0f}, {10, 30, 5, 1.0f}, {10, 0, 500, 1.0f},
                          {0, 20, 10, 0.55f},  {0, 0, 1e9f, 1.0f}, {10, 30, 29.9f, 0.1045f}};
    for (Case const& c : cases)
    {
        ParticleSystem system(1, 0);
        system.lodStartDistance = c.start;
        system.lodCullDistance = c.cull;
        system.m_emitterPosition = Float3(1, 1, 1);
        EXPECT_NEAR(system.CalculateLODMultiplier(Float3(1 + c.distance, 1, 1)), c.multiplier, 1e-4f)
            << c.start << " " << c.cull << " at " << c.distance;
    }
}

TEST(ParticleSystem, LODScalesTheSpawnsOfAStep)
{
    ParticleSystem system(100, 0);
    system.lodStartDistance = 10.0f;
    system.lodCullDistance = 30.0f;
    system.emitter.spawnRate = 70.0f;
    // The rate gives 70 x 0.1 = 7, scaled by 0.55 to 3.85, of which the whole part, three, is
    // born.
    system.Step(0.1f, Float3(20, 0, 0));
    EXPECT_NEAR(system.LODRateMultiplier(), 0.55f, 1e-6f);
    EXPECT_EQ(system.BirthEvents().Size(), 3u);
    // Without a lifetime writer the particles die in the step they are born.
    EXPECT_EQ(system.DeathEvents().Size(), 3u);
    EXPECT_EQ(system.AliveCount(), 0);
    system.Step(0.1f, Float3(40, 0, 0));
    EXPECT_TRUE(system.IsLODCulled());
    EXPECT_EQ(system.BirthEvents().Size(), 0u);
}

TEST(ParticleSystem, CapacityDropsExcessSpawns)
{
    ParticleSystem system(10, 1);
    system.AddInitializer(core::MakeRef<LifetimeInitializer>(core::DefaultAllocator()));
    system.emitter.isEmitting = false;
    system.SpawnParticles(15);
    EXPECT_EQ(system.AliveCount(), 10);
    EXPECT_EQ(system.BirthEvents().Size(), 10u);
    system.Step(0.1f, Float3());
    EXPECT_EQ(system.AliveCount(), 10);
    EXPECT_EQ(system.BirthEvents().Size(), 0u);

    ParticleSystem negative(-5, 1);
    EXPECT_EQ(negative.MaxParticles(), 1);
    EXPECT_EQ(negative.Streams().Capacity(), 1);
    negative.SpawnImmediate(3);
    EXPECT_EQ(negative.AliveCount(), 1);

    system.SetMaxParticles(10);
    EXPECT_EQ(system.AliveCount(), 10) << "the same capacity keeps the particles";
    system.SetMaxParticles(0);
    EXPECT_EQ(system.MaxParticles(), 1);
    EXPECT_EQ(system.AliveCount(), 0);
    EXPECT_NE(system.Streams().Lifetimes(), nullptr);
}

TEST(ParticleSystem, SetMaxParticlesRedeclaresEveryModuleStream)
{
    ParticleSystem system(4, 1);
    system.AddInitializer(core::MakeRef<ColorInitializer>(core::DefaultAllocator()));
    system.AddInitializer(core::MakeRef<RotationInitializer>(core::DefaultAllocator()));
    // A new capacity means new streams. The initializers' streams are not among the container's
    // built-in ones, so the system has to declare them again for each module, or Color and
    // RotationSpeeds would be missing.
    system.SetMaxParticles(50);
    ASSERT_NE(system.Streams().Colors(), nullptr);
    EXPECT_EQ(system.Streams().Colors()->Capacity(), 50);
    EXPECT_NE(system.Streams().RotationSpeeds(), nullptr);
}

TEST(ParticleSystem, ADamagedPrewarmSimulatesAtMostTenSeconds)
{
    // 1e9 s were 3e10 steps, a load that never ended; any longer time runs
    // the steps of ten seconds, and ten seconds or less run as stored.
    struct Case
    {
        float prewarm;
        int steps;
    };
    // Thirty steps a second for at most ten seconds make 300, and the frame's own step makes 301.
    // Five seconds stay below the limit: 150 + 1.
    Case const cases[] = {{1e9f, 301}, {std::numeric_limits<float>::max(), 301}, {60.0f, 301}, {5.0f, 151}};
    for (Case const& c : cases)
    {
        ParticleSystem system(8, 1);
        RefPtr<StepCountingBehavior> counter = core::MakeRef<StepCountingBehavior>(core::DefaultAllocator());
        system.AddBehavior(counter);
        system.prewarmTime = c.prewarm;
        system.Update(0.016f, Float3());
        EXPECT_EQ(counter->steps, c.steps) << c.prewarm;
        EXPECT_NEAR(system.TotalTime(), float(c.steps - 1) / 30.0f + 0.016f, 1e-3f) << c.prewarm;
    }
}

TEST(ParticleSystem, PrewarmRunsBoundedStepsOfAThirtiethSecond)
{
    struct Case
    {
        float prewarm;
        int steps; // including the frame's own step
    };
    // 0.1 s makes three steps plus the frame's own. 0.0001 s is too short for one. Infinity and
    // NaN run no prewarm at all, unlike a huge finite time, which is cut to ten seconds.
    Case const cases[] = {{0.1f, 4},
                          {0.0f, 1},
                          {0.0001f, 1},
                          {std::numeric_limits<float>::infinity(), 1},
                          {std::numeric_limits<float>::quiet_NaN(), 1},
                          {-1.0f, 1}};
    for (Case const& c : cases)
    {
        ParticleSystem system(8, 1);
        RefPtr<StepCountingBehavior> counter = core::MakeRef<StepCountingBehavior>(core::DefaultAllocator());
        system.AddBehavior(counter);
        system.prewarmTime = c.prewarm;
        system.Update(0.016f, Float3());
        EXPECT_EQ(counter->steps, c.steps) << c.prewarm;
        EXPECT_EQ(counter->lastDelta, 0.016f);
        system.Update(0.016f, Float3());
        EXPECT_EQ(counter->steps, c.steps + 1) << "prewarm runs once";
        system.Reset();
        system.Update(0.016f, Float3());
        EXPECT_EQ(counter->steps, 2 * c.steps + 1) << "a reset arms the prewarm again";
    }
}

TEST(ParticleSystem, EmitterVelocityComesFromTheLastMove)
{
    for (ParticleSpace space : {ParticleSpace::World, ParticleSpace::Local})
    {
        ParticleSystem system(8, 1);
        system.simulationSpace = space;
        RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
        velocity->baseVelocity = Float3();
        velocity->velocityInheritance = 1.0f;
        system.AddInitializer(velocity);
        system.emitter.isEmitting = false;
        // Runs with emission off to give the system a previous emitter position. The move of 1 in
        // the following 0.1 s step then means a velocity of 10.
        system.Step(0.1f, Float3());
        system.m_emitterPosition = Float3(1, 0, 0);
        system.emitter.isEmitting = true;
        system.emitter.mode = EmissionMode::Burst;
        system.emitter.burstCount = 1;
        system.Step(0.1f, Float3());
        ASSERT_EQ(system.BirthEvents().Size(), 1u);
        // Read from the event, because with no lifetime the particle is gone after the step. The
        // event is taken before integration: a velocity of 10 over 0.1 s would otherwise have put
        // the position at 2.
        ParticleEvent const birth = system.BirthEvents()[0];
        if (space == ParticleSpace::World)
        {
            EXPECT_NEAR(birth.velocity.x, 10.0f, 1e-4f);
            EXPECT_EQ(birth.position, Float3(1, 0, 0));
        }
        else
        {
            EXPECT_EQ(birth.velocity, Float3());
            EXPECT_EQ(birth.position, Float3());
        }
    }
}

TEST(ParticleSystem, StepSpawnsIntegratesAgesAndRemoves)
{
    ParticleSystem system(8, 1);
    RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
    velocity->baseVelocity = Float3(2, 0, 0);
    system.AddInitializer(velocity);
    RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    // Equal ends fix the lifetime at 0.25, two steps of 0.125. These are exact binary fractions,
    // so the checks can compare for equality.
    lifetime->lifetime = RangeFloat{0.25f, 0.25f};
    system.AddInitializer(lifetime);
    system.emitter.mode = EmissionMode::Burst;
    system.emitter.burstCount = 2;
    system.Step(0.125f, Float3());
    ASSERT_EQ(system.AliveCount(), 2);
    EXPECT_EQ((*system.Streams().Positions())[0].x, 0.25f) << "born and integrated for the whole step";
    EXPECT_EQ((*system.Streams().Ages())[1], 0.125f);
    system.Step(0.125f, Float3());
    EXPECT_EQ(system.AliveCount(), 0);
    EXPECT_EQ(system.DeathEvents().Size(), 2u);
    // Integration comes before removal: the particle dies in its second step but still moves in
    // it, 2 x 0.25 = 0.5.
    EXPECT_EQ(system.DeathEvents()[0].position.x, 0.5f);
    EXPECT_EQ(system.TotalTime(), 0.25f);
}

TEST(ParticleSystem, SpawnAtOverridesPositionAddsVelocityAndTintsColour)
{
    ParticleSystem system(4, 1);
    system.AddInitializer(core::MakeRef<VelocityInitializer>(core::DefaultAllocator()));
    RefPtr<ColorInitializer> color = core::MakeRef<ColorInitializer>(core::DefaultAllocator());
    color->color = RangeColor{Float4(0.5f, 0.5f, 0.5f, 1), Float4(0.5f, 0.5f, 0.5f, 1)};
    system.AddInitializer(color);
    // The position is replaced, the velocity (1, 0, 0) adds to the (0, 1, 0) of the initializer,
    // and the colour multiplies by channel: 0.5 x 0.5, 0.5 x 1, 0.5 x 0, 1 x 0.5. The birth event
    // carries the tinted colour, so it has to hold the values after these changes.
    system.SpawnAt(2, Float3(3, 4, 5), Float3(1, 0, 0), Float4(0.5f, 1, 0, 0.5f));
    ASSERT_EQ(system.AliveCount(), 2);
    EXPECT_EQ((*system.Streams().Positions())[1], Float3(3, 4, 5));
    EXPECT_EQ((*system.Streams().Velocities())[1], Float3(1, 1, 0));
    EXPECT_EQ((*system.Streams().Colors())[0], Float4(0.25f, 0.5f, 0, 0.5f));
    EXPECT_EQ(system.BirthEvents()[1].color, Float4(0.25f, 0.5f, 0, 0.5f));
    system.SpawnAt(0, Float3(), Float3(), Float4());
    EXPECT_EQ(system.AliveCount(), 2);
}

TEST(ParticleSystem, ModuleListsIgnoreBadIndicesAndMoveInPlace)
{
    ParticleSystem system(4, 1);
    RefPtr<ParticleInitializer> modules[] = {
        core::MakeRef<LifetimeInitializer>(core::DefaultAllocator()),
        core::MakeRef<ColorInitializer>(core::DefaultAllocator()),
        core::MakeRef<SizeInitializer>(core::DefaultAllocator()),
        core::MakeRef<RotationInitializer>(core::DefaultAllocator()),
    };
    for (RefPtr<ParticleInitializer>& module : modules)
        system.AddInitializer(module);
    system.AddInitializer(RefPtr<ParticleInitializer>());
    EXPECT_EQ(system.InitializerCount(), 4);
    // A move takes the module out and puts it in at the target index, and those between shift by
    // one: 0 1 2 3 becomes 1 2 0 3, where a swap would give 2 1 0 3. The order matters because the
    // initializers draw from one random stream in turn.
    system.MoveInitializer(0, 2);
    ParticleInitializer* const expected[] = {modules[1].Get(), modules[2].Get(), modules[0].Get(), modules[3].Get()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(system.GetInitializer(i), expected[i]) << i;
    system.MoveInitializer(1, 1);
    system.MoveInitializer(-1, 2);
    // The target has to be an existing index; 4, the count, is refused and does not mean append.
    system.MoveInitializer(0, 4);
    system.RemoveInitializer(4);
    system.RemoveInitializer(-1);
    EXPECT_EQ(system.InitializerCount(), 4);
    EXPECT_EQ(system.GetInitializer(0), modules[1].Get());
    system.RemoveInitializer(0);
    EXPECT_EQ(system.GetInitializer(0), modules[2].Get());
    EXPECT_EQ(system.GetInitializer(3), nullptr);

    RefPtr<StepCountingBehavior> a = core::MakeRef<StepCountingBehavior>(core::DefaultAllocator());
    RefPtr<StepCountingBehavior> b = core::MakeRef<StepCountingBehavior>(core::DefaultAllocator());
    system.AddBehavior(a);
    system.AddBehavior(b);
    system.MoveBehavior(1, 0);
    EXPECT_EQ(system.GetBehavior(0), b.Get());
    system.RemoveBehavior(1);
    EXPECT_EQ(system.BehaviorCount(), 1);
    EXPECT_EQ(system.GetBehavior(1), nullptr);
}

TEST(ParticleSystem, ResolveSimulationModeConsultsBehaviorsAndCapacity)
{
    struct Case
    {
        SimulationMode desired;
        int capacity;
        bool cpuOnlyBehavior;
        SimulationMode resolved;
    };
    // Auto takes the GPU only above a capacity of 1024, 1025 being the first. An explicit GPU
    // request skips that test, but a CPU-only behavior overrules both.
    Case const cases[] = {
        {SimulationMode::CPU, 5000, false, SimulationMode::CPU},
        {SimulationMode::GPU, 10, false, SimulationMode::GPU},
        {SimulationMode::GPU, 10, true, SimulationMode::CPU},
        {SimulationMode::Auto, 1025, false, SimulationMode::GPU},
        {SimulationMode::Auto, 1024, false, SimulationMode::CPU},
        {SimulationMode::Auto, 5000, true, SimulationMode::CPU},
    };
    for (Case const& c : cases)
    {
        ParticleSystem system(c.capacity, 1);
        RefPtr<StepCountingBehavior> behavior = core::MakeRef<StepCountingBehavior>(core::DefaultAllocator());
        behavior->support = c.cpuOnlyBehavior ? SimulationMode::CPU : SimulationMode::Auto;
        system.AddBehavior(behavior);
        system.desiredMode = c.desired;
        EXPECT_EQ(system.ResolvedMode(), SimulationMode::CPU);
        system.ResolveSimulationMode();
        EXPECT_EQ(system.ResolvedMode(), c.resolved) << int(c.desired) << " " << c.capacity;
    }
    ParticleSystem odd(2000, 1);
    odd.desiredMode = SimulationMode::GPU;
    odd.ResolveSimulationMode();
    odd.desiredMode = static_cast<SimulationMode>(7);
    odd.ResolveSimulationMode();
    EXPECT_EQ(odd.ResolvedMode(), SimulationMode::GPU);
}

// A system with every initializer drawing, as a game would configure one.
void ConfigureDrawingSystem(ParticleSystem& system)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    RefPtr<PositionInitializer> position = core::MakeRef<PositionInitializer>(allocator);
    position->shape = EmissionShape::Sphere(2.0f, false);
    system.AddInitializer(position);
    RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(allocator);
    velocity->randomness = Float3(1, 2, 3);
    system.AddInitializer(velocity);
    RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(allocator);
    // The replay test runs 0.4 s, so lifetimes from 0.2 to 0.6 let some particles die on the way
    // and bring removal into the replay.
    lifetime->lifetime = RangeFloat{0.2f, 0.6f};
    system.AddInitializer(lifetime);
    RefPtr<ColorInitializer> color = core::MakeRef<ColorInitializer>(allocator);
    color->color = RangeColor{Float4(0, 0, 0, 0), Float4(1, 1, 1, 1)};
    system.AddInitializer(color);
    RefPtr<SizeInitializer> size = core::MakeRef<SizeInitializer>(allocator);
    size->size = RangeFloat2{Float2(1, 1), Float2(2, 3)};
    system.AddInitializer(size);
    system.AddInitializer(core::MakeRef<RotationInitializer>(allocator));
    system.AddInitializer(core::MakeRef<MeshOrientationInitializer>(allocator));
    system.emitter.spawnRate = 200.0f;
}

// Copies the first count elements as raw bytes, so a comparison sees each bit, even the sign of a
// zero. The stream must exist.
template <class T>
std::vector<unsigned char> Bytes(CPUStream<T> const* stream, int count)
{
    std::vector<unsigned char> bytes(sizeof(T) * usize(count));
    std::memcpy(bytes.data(), stream->Data(), bytes.size());
    return bytes;
}

std::vector<std::vector<unsigned char>> Snapshot(ParticleSystem const& system)
{
    ParticleStreamContainer const& s = system.Streams();
    // Slots past the alive count may hold leftovers of removed particles and must stay out of the
    // comparison.
    int const n = system.AliveCount();
    return {Bytes(s.Positions(), n), Bytes(s.Velocities(), n), Bytes(s.StartVelocities(), n),
            Bytes(s.Colors(), n),    Bytes(s.Sizes(), n),      Bytes(s.Ages(), n),
            Bytes(s.Lifetimes(), n), Bytes(s.Rotations(), n),  Bytes(s.RotationSpeeds(), n),
            Bytes(s.Axes(), n)};
}

TEST(ParticleSystem, AResetSystemReplaysTheSameParticles)
{
    ParticleSystem system(256, 77);
    ConfigureDrawingSystem(system);
    system.m_emitterPosition = Float3(1, 2, 3);
    for (int i = 0; i < 20; ++i)
        system.Update(0.02f, Float3());
    ASSERT_GT(system.AliveCount(), 20);
    std::vector<std::vector<unsigned char>> const first = Snapshot(system);
    int const alive = system.AliveCount();
    // Has to rewind the random generator and the emitter clocks along with the particles; a
    // leftover spawn fraction would already shift the births.
    system.Reset();
    EXPECT_EQ(system.AliveCount(), 0);
    EXPECT_EQ(system.TotalTime(), 0.0f);
    for (int i = 0; i < 20; ++i)
        system.Update(0.02f, Float3());
    ASSERT_EQ(system.AliveCount(), alive);
    EXPECT_TRUE(Snapshot(system) == first);
}

TEST(ParticleSystem, TheFirstDrawsComeFromTheSeededStreamInModuleOrder)
{
    ParticleSystem system(4, 99);
    ConfigureDrawingSystem(system);
    system.SpawnParticles(1);
    // A second generator with the same seed and stream walks beside the system. Each draw has to
    // be taken in the system's order, used or not: skipping one shifts all that follow.
    Random replay(99, 0xda3e39cb94b95bdbull);
    ParticleStreamContainer const& s = system.Streams();
    float const z = replay.NextFloat(-1.0f, 1.0f);
    replay.NextFloat(); // phi
    // The cube root spreads points evenly through the volume, since the share inside a radius
    // grows with its cube: a draw of 0.125 lands at half the radius, 1.0.
    float const r = 2.0f * std::pow(replay.NextFloat(), 0.333333343f);
    EXPECT_FLOAT_EQ((*s.Positions())[0].z, z * r);
    float const rx = replay.NextFloat(-1.0f, 1.0f);
    replay.NextFloat();
    replay.NextFloat();
    EXPECT_FLOAT_EQ((*s.Velocities())[0].x, rx);
    EXPECT_FLOAT_EQ((*s.Lifetimes())[0], 0.2f + 0.4f * replay.NextFloat());
    // One draw serves all four channels, as the size below takes one draw for both axes; its y
    // runs from 1 to 3, hence 1 + 2 x draw.
    EXPECT_FLOAT_EQ((*s.Colors())[0].y, replay.NextFloat());
    EXPECT_FLOAT_EQ((*s.Sizes())[0].y, 1.0f + 2.0f * replay.NextFloat());
    EXPECT_FLOAT_EQ((*s.Rotations())[0], 6.2831855f * replay.NextFloat());
    EXPECT_FLOAT_EQ((*s.RotationSpeeds())[0], -2.0f + 4.0f * replay.NextFloat());
    EXPECT_FLOAT_EQ((*s.Axes())[0].z, replay.NextFloat(-1.0f, 1.0f));

    system.SetSeed(5);
    EXPECT_EQ(system.Seed(), 5u);
}

} // namespace
} // namespace foundation::particles
