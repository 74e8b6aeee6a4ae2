// Whole systems stepped over many frames, held to closed forms: constant
// acceleration and drag under the velocity-then-position step, particles left
// where they were emitted, one child per death, and compaction that keeps
// every survivor's data and trail.
#include "Foundation/Particles/ParticleEffect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace foundation::particles
{
namespace
{

// A silent system with one long-lived particle at p0 moving at v0.
struct Flight
{
    Flight(Float3 p0, Float3 v0) : system(4, 5)
    {
        RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
        velocity->baseVelocity = v0;
        system.AddInitializer(velocity);
        RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        lifetime->lifetime = RangeFloat{1e6f, 1e6f};
        system.AddInitializer(lifetime);
        system.emitter.isEmitting = false;
        system.m_emitterPosition = p0;
        system.SpawnParticles(1);
    }

    Float3 Position() const { return (*system.Streams().Positions())[0]; }
    Float3 Velocity() const { return (*system.Streams().Velocities())[0]; }

    ParticleSystem system;
};

long double Magnitude(Float3 v)
{
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

// Velocity first, then position: after n steps of dt under acceleration g,
// v = v0 + n g dt and p = p0 + n v0 dt + g dt^2 n (n + 1) / 2.
TEST(ParticleSimulation, ConstantAccelerationFollowsTheClosedFormOfTheStep)
{
    struct Case
    {
        int hz;
        int steps;
        Float3 p0;
        Float3 v0;
        float multiplier;
        Float3 direction;
    };
    Case const cases[] = {
        {60, 120, Float3(0, 10, 0), Float3(3, 5, 0), 1.0f, Float3(0, -1, 0)},
        {144, 432, Float3(1, 2, 3), Float3(-2, 0.5f, 4), 0.5f, Float3(2, 0, -1)},
        {30, 45, Float3(), Float3(0, 0, 0), 2.0f, Float3(0, -1, 0)},
        {24, 96, Float3(-5, 0, 5), Float3(1, 20, -1), 1.0f, Float3(0.6f, -0.8f, 0)},
    };
    for (Case const& c : cases)
    {
        Flight flight(c.p0, c.v0);
        RefPtr<GravityBehavior> gravity = core::MakeRef<GravityBehavior>(core::DefaultAllocator());
        gravity->multiplier = c.multiplier;
        gravity->direction = c.direction;
        flight.system.AddBehavior(gravity);
        float const dt = 1.0f / float(c.hz);
        for (int n = 0; n < c.steps; ++n)
            flight.system.Step(dt, Float3());
        long double const n = c.steps;
        long double const t = n * static_cast<long double>(dt);
        long double const k = static_cast<long double>(c.multiplier) * 9.81L;
        float const p0[3] = {c.p0.x, c.p0.y, c.p0.z};
        float const v0[3] = {c.v0.x, c.v0.y, c.v0.z};
        float const g[3] = {c.direction.x, c.direction.y, c.direction.z};
        Float3 const p = flight.Position();
        Float3 const v = flight.Velocity();
        float const got[2][3] = {{p.x, p.y, p.z}, {v.x, v.y, v.z}};
        // Float rounding of n additions of values near the result's size.
        long double const scale = Magnitude(c.p0) + Magnitude(c.v0) * t + k * t * t;
        long double const tolerance = n * 4e-7L * (scale + 1.0L);
        for (int axis = 0; axis < 3; ++axis)
        {
            long double const a = k * g[axis];
            long double const position = p0[axis] + v0[axis] * t + a * t * t * (n + 1) / (2 * n);
            long double const velocity = v0[axis] + a * t;
            EXPECT_NEAR(got[0][axis], double(position), double(tolerance)) << c.hz << " Hz, axis " << axis;
            EXPECT_NEAR(got[1][axis], double(velocity), double(tolerance)) << c.hz << " Hz, axis " << axis;
        }
    }
}

// Linear drag keeps f = 1 - drag dt per step: v_n = v0 f^n and
// p_n = p0 + v0 dt f (1 - f^n) / (1 - f).
TEST(ParticleSimulation, DragDecaysGeometricallyPerStep)
{
    struct Case
    {
        int hz;
        int steps;
        float drag;
    };
    Case const cases[] = {{60, 180, 1.0f}, {144, 500, 3.0f}, {30, 90, 0.25f}, {10, 40, 9.0f}};
    Float3 const v0(4, -2, 1);
    for (Case const& c : cases)
    {
        Flight flight(Float3(1, 1, 1), v0);
        RefPtr<DragBehavior> drag = core::MakeRef<DragBehavior>(core::DefaultAllocator());
        drag->drag = c.drag;
        flight.system.AddBehavior(drag);
        float const dt = 1.0f / float(c.hz);
        for (int n = 0; n < c.steps; ++n)
            flight.system.Step(dt, Float3());
        long double const f = 1.0L - static_cast<long double>(c.drag) * static_cast<long double>(dt);
        long double const fn = std::pow(f, static_cast<long double>(c.steps));
        long double const travelled = static_cast<long double>(dt) * f * (1.0L - fn) / (1.0L - f);
        long double const tolerance = c.steps * 4e-7L * 8.0L;
        float const v0s[3] = {v0.x, v0.y, v0.z};
        Float3 const p = flight.Position();
        Float3 const v = flight.Velocity();
        float const gotP[3] = {p.x, p.y, p.z};
        float const gotV[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(gotV[axis], double(v0s[axis] * fn), double(tolerance)) << c.drag << " at " << c.hz;
            EXPECT_NEAR(gotP[axis], double(1.0L + v0s[axis] * travelled), double(tolerance))
                << c.drag << " at " << c.hz;
        }
    }
}

// A world-space particle keeps the place it was emitted at, however the
// emitter moves afterwards; a local-space one starts at the system's origin.
// Inheritance takes the emitter's last move over the last step.
TEST(ParticleSimulation, WorldParticlesStayWhereTheEmitterLeftThem)
{
    for (ParticleSpace space : {ParticleSpace::World, ParticleSpace::Local})
    {
        ParticleSystem system(16, 2);
        system.simulationSpace = space;
        RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
        velocity->baseVelocity = Float3();
        velocity->velocityInheritance = 0.5f;
        system.AddInitializer(velocity);
        RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        lifetime->lifetime = RangeFloat{100.0f, 100.0f};
        system.AddInitializer(lifetime);
        system.emitter.mode = EmissionMode::Burst;
        system.emitter.burstCount = 1;
        system.emitter.burstInterval = 0.125f;
        // Steps of 0.125 s along +X at 8 units per second, one burst each.
        std::vector<Float3> expected;
        for (int step = 1; step <= 6; ++step)
        {
            system.m_emitterPosition = Float3(float(step), 0, 0);
            system.Step(0.125f, Float3());
            if (system.BirthEvents().Size() == 1)
                expected.push_back(space == ParticleSpace::World ? Float3(float(step), 0, 0) : Float3());
        }
        ASSERT_EQ(system.AliveCount(), int(expected.size()));
        ASSERT_EQ(expected.size(), 6u);
        for (int i = 0; i < system.AliveCount(); ++i)
        {
            Float3 const v = (*system.Streams().Velocities())[i];
            Float3 const inherited = space == ParticleSpace::World ? Float3(4, 0, 0) : Float3();
            EXPECT_NEAR(v.x, inherited.x, 1e-4f) << i;
            EXPECT_EQ(v.y, 0.0f);
            // Born and moved once by the inherited velocity in its birth step;
            // older ones once more per step since.
            Float3 const p = (*system.Streams().Positions())[i];
            EXPECT_NEAR(p.x, expected[usize(i)].x + v.x * 0.125f * float(system.AliveCount() - i), 1e-4f)
                << (space == ParticleSpace::World ? "world " : "local ") << i;
        }
    }
}

// A parent whose particles die one after another, by age or by a hit that
// takes all remaining life: every death spawns exactly one child, at the
// place of the death, and none is spawned twice.
TEST(ParticleSimulation, EachDeathSpawnsOneChild)
{
    for (bool hit : {false, true})
    {
        ParticleEffect effect(u8"deaths");
        ParticleSystem* const parent = effect.AddSystem(256, 4);
        ParticleSystem* const child = effect.AddSystem(4096, 6);
        RefPtr<LifetimeInitializer> brief = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        brief->lifetime = RangeFloat{0.2f, 0.6f};
        parent->AddInitializer(brief);
        RefPtr<VelocityInitializer> fall = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
        fall->baseVelocity = Float3(1, hit ? -3.0f : 0.0f, 0);
        parent->AddInitializer(fall);
        if (hit)
        {
            RefPtr<CollisionBehavior> ground = core::MakeRef<CollisionBehavior>(core::DefaultAllocator());
            ground->lifetimeLoss = 1.0f;
            parent->AddBehavior(ground);
        }
        parent->emitter.spawnRate = 40.0f;
        RefPtr<LifetimeInitializer> lasting = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        lasting->lifetime = RangeFloat{1000.0f, 1000.0f};
        child->AddInitializer(lasting);
        child->emitter.isEmitting = false;
        SubEmitterLink link = SubEmitterLink::Default();
        link.childSystemIndex = 1;
        parent->subEmitters.PushBack(link);

        ParticleEffectInstance instance(effect);
        instance.m_position = Float3(0, 0.5f, 0);
        long deaths = 0;
        for (int frame = 0; frame < 240; ++frame)
        {
            int const childrenBefore = child->AliveCount();
            instance.Update(1.0f / 60.0f, Float3());
            Span<ParticleEvent const> const died = parent->DeathEvents();
            deaths += long(died.Size());
            ASSERT_EQ(child->AliveCount(), childrenBefore + int(died.Size())) << "frame " << frame;
            for (usize e = 0; e < died.Size(); ++e)
            {
                Float3 const born = (*child->Streams().Positions())[childrenBefore + int(e)];
                EXPECT_EQ(born, died[e].position) << "frame " << frame;
            }
        }
        EXPECT_GT(deaths, 100) << (hit ? "hits" : "ages");
        EXPECT_EQ(child->AliveCount(), deaths);
    }
}

// Particles tagged by their start column x = k and rising at k units per
// second die at their own lifetimes; after every step exactly those whose
// age is below their lifetime remain, each with its own lifetime, height and
// trail, with trails on and off.
TEST(ParticleSimulation, CompactionKeepsEverySurvivorsData)
{
    for (bool trails : {false, true})
    {
        int const count = 48;
        ParticleSystem system(count, 8);
        RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        lifetime->lifetime = RangeFloat{0.05f, 1.0f};
        system.AddInitializer(lifetime);
        RefPtr<VelocityInitializer> still = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
        still->baseVelocity = Float3();
        system.AddInitializer(still);
        system.emitter.isEmitting = false;
        system.trail.enabled = trails;
        system.trail.maxPoints = 3;
        system.trail.recordInterval = 0.0f;
        std::map<int, float> lifetimes;
        for (int k = 1; k <= count; ++k)
        {
            system.SpawnAt(1, Float3(float(k), 0, 0), Float3(0, float(k), 0), Float4(1, 1, 1, 1));
            lifetimes[k] = (*system.Streams().Lifetimes())[k - 1];
        }
        float const dt = 1.0f / 30.0f;
        float age = 0.0f;
        for (int step = 1; step <= 32; ++step)
        {
            system.Step(dt, Float3());
            age += dt;
            std::map<int, int> live;
            for (int i = 0; i < system.AliveCount(); ++i)
            {
                Float3 const p = (*system.Streams().Positions())[i];
                int const k = int(p.x);
                ASSERT_EQ(p.x, float(k)) << "step " << step;
                ASSERT_TRUE(live.emplace(k, i).second) << "particle " << k << " twice";
                EXPECT_EQ((*system.Streams().Lifetimes())[i], lifetimes[k]) << k;
                EXPECT_EQ((*system.Streams().Ages())[i], age) << k;
                EXPECT_NEAR(p.y, float(k) * age, 1e-4f * float(k)) << k;
                EXPECT_EQ((*system.Streams().Velocities())[i], Float3(0, float(k), 0)) << k;
                if (trails)
                {
                    ParticleTrailState const s = system.TrailStates()[usize(i)];
                    EXPECT_EQ(s.count, step < 3 ? step : 3) << k;
                    EXPECT_EQ(s.lastPosition, p) << k;
                    TrailPoint const newest = system.TrailPoints()[usize(i * 3 + s.head)];
                    EXPECT_EQ(newest.position, p) << k;
                    if (s.count >= 2)
                    {
                        TrailPoint const older = system.TrailPoints()[usize(i * 3 + (s.head + 2) % 3)];
                        EXPECT_EQ(older.position.x, float(k)) << k;
                        EXPECT_NEAR(older.position.y, float(k) * (age - dt), 1e-4f * float(k)) << k;
                    }
                }
            }
            for (auto const& [k, life] : lifetimes)
                EXPECT_EQ(live.count(k) == 1, age < life) << "particle " << k << " at step " << step;
        }
        EXPECT_EQ(system.AliveCount(), 0);
    }
}

// Curves are read at age / lifetime: the ends and the middle of a linear
// curve and of a black-to-white gradient land on their exact values.
TEST(ParticleSimulation, LifetimeCurvesHitTheirEndsAndMiddle)
{
    SizeOverLifetimeBehavior size;
    size.size = ParticleCurveFloat::Linear(1, 3);
    ColorOverLifetimeBehavior color;
    color.curve = ParticleCurveColor::Linear(Float4(0, 0, 0, 0.2f), Float4(1, 1, 1, 0.6f));
    struct Case
    {
        float lifetime;
        float age;
        float size;
        Float4 color;
    };
    Case const cases[] = {
        {0.7f, 0.0f, 1.0f, Float4(0, 0, 0, 0.2f)},       {0.7f, 0.35f, 2.0f, Float4(0.5f, 0.5f, 0.5f, 0.4f)},
        {0.7f, 0.7f, 3.0f, Float4(1, 1, 1, 0.6f)},       {3.0f, 1.5f, 2.0f, Float4(0.5f, 0.5f, 0.5f, 0.4f)},
        {3.0f, 4.0f, 3.0f, Float4(1, 1, 1, 0.6f)},       {0.01f, 0.005f, 2.0f, Float4(0.5f, 0.5f, 0.5f, 0.4f)},
    };
    for (Case const& c : cases)
    {
        ParticleStreamContainer streams(1);
        size.DeclareStreams(streams);
        color.DeclareStreams(streams);
        streams.m_aliveCount = 1;
        (*streams.Ages())[0] = c.age;
        (*streams.Lifetimes())[0] = c.lifetime;
        ParticleUpdateContext context;
        context.deltaTime = 0.1f;
        size.Update(streams, context);
        color.Update(streams, context);
        EXPECT_FLOAT_EQ((*streams.Sizes())[0].x, c.size) << c.age << " of " << c.lifetime;
        EXPECT_FLOAT_EQ((*streams.Sizes())[0].y, c.size) << c.age << " of " << c.lifetime;
        Float4 const got = (*streams.Colors())[0];
        EXPECT_NEAR(got.x, c.color.x, 1e-6f) << c.age << " of " << c.lifetime;
        EXPECT_NEAR(got.y, c.color.y, 1e-6f);
        EXPECT_NEAR(got.z, c.color.z, 1e-6f);
        EXPECT_NEAR(got.w, c.color.w, 1e-6f) << c.age << " of " << c.lifetime;
    }
}

// A particle moving at speed u with the time rule out of reach records a
// point whenever it has gone minVertexDistance d since the last one: points
// lie every ceil(d / (u dt)) steps, the first in the step it starts.
TEST(ParticleSimulation, TrailPointsAreSpacedByTheVertexDistance)
{
    struct Case
    {
        float speed;
        int hz;
        float distance;
        int spacing;
    };
    Case const cases[] = {{1.0f, 60, 0.045f, 3}, {2.5f, 144, 0.1f, 6}, {10.0f, 30, 0.05f, 1}, {0.3f, 60, 0.018f, 4}};
    for (Case const& c : cases)
    {
        Flight flight(Float3(), Float3(c.speed, 0, 0));
        ParticleSystem& system = flight.system;
        system.trail.enabled = true;
        system.trail.maxPoints = 64;
        system.trail.recordInterval = 1e9f;
        system.trail.minVertexDistance = c.distance;
        float const dt = 1.0f / float(c.hz);
        int const steps = 20 * c.spacing;
        for (int n = 0; n < steps; ++n)
            system.Step(dt, Float3());
        ParticleTrailState const s = system.TrailStates()[0];
        int const expected = (steps - 1) / c.spacing + 1;
        ASSERT_EQ(s.count, expected) << c.speed << " at " << c.hz;
        for (int k = 0; k < s.count; ++k)
        {
            TrailPoint const point = system.TrailPoints()[usize((s.head - k + 64) % 64)];
            // The k-th newest point was recorded after step (expected - 1 - k) x spacing + 1.
            long double const x = static_cast<long double>(c.speed) * static_cast<long double>(dt) *
                                  ((expected - 1 - k) * c.spacing + 1);
            EXPECT_NEAR(point.position.x, double(x), 1e-4) << c.speed << " at " << c.hz << ", point " << k;
        }
    }
}

// The radial push starts at the emitter, wherever the particles are kept:
// in a local-space system the emitter is the origin of the particles' space.
// A particle at the emitter is not pushed; one a unit beyond it along an
// axis is pushed straight outward, at strength x dt.
TEST(ParticleSimulation, RadialForcePushesAwayFromTheEmitterInEitherSpace)
{
    for (ParticleSpace space : {ParticleSpace::World, ParticleSpace::Local})
    {
        ParticleSystem system(4, 1);
        system.simulationSpace = space;
        RefPtr<VelocityInitializer> still = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
        still->baseVelocity = Float3();
        system.AddInitializer(still);
        RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        lifetime->lifetime = RangeFloat{10.0f, 10.0f};
        system.AddInitializer(lifetime);
        RefPtr<RadialForceBehavior> radial = core::MakeRef<RadialForceBehavior>(core::DefaultAllocator());
        radial->strength = 2.0f;
        system.AddBehavior(radial);
        system.emitter.isEmitting = false;
        Float3 const emitter(5, -3, 2);
        system.m_emitterPosition = emitter;
        system.m_previousEmitterPosition = emitter;
        Float3 const origin = space == ParticleSpace::World ? emitter : Float3();
        Float3 const offsets[] = {Float3(), Float3(1, 0, 0), Float3(0, 0, -1)};
        for (Float3 const& offset : offsets)
            system.SpawnAt(1, origin + offset, Float3(), Float4(1, 1, 1, 1));
        system.Step(0.25f, Float3());
        char const* const name = space == ParticleSpace::World ? "world" : "local";
        for (int i = 0; i < 3; ++i)
        {
            Float3 const v = (*system.Streams().Velocities())[i];
            Float3 const expected = offsets[i] * 0.5f;
            EXPECT_NEAR(v.x, expected.x, 1e-6f) << name << " particle " << i;
            EXPECT_NEAR(v.y, expected.y, 1e-6f) << name << " particle " << i;
            EXPECT_NEAR(v.z, expected.z, 1e-6f) << name << " particle " << i;
        }
    }
}

// Speed and spin curves are read at the age a step starts with: under
// Linear(1, 0) over a life of 1 s at 8 steps per second, step k moves and
// turns at (1 - (k - 1) / 8) of the start speed, so after n steps the
// particle has gone and turned the start rate x (n - n (n - 1) / 16) / 8.
TEST(ParticleSimulation, SpeedAndSpinCurvesScaleEachStepByTheStartingAge)
{
    ParticleSystem system(2, 1);
    RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
    velocity->baseVelocity = Float3(0, 4, 0);
    system.AddInitializer(velocity);
    RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    system.AddInitializer(lifetime);
    RefPtr<RotationInitializer> rotation = core::MakeRef<RotationInitializer>(core::DefaultAllocator());
    rotation->rotation = RangeFloat{0.5f, 0.5f};
    rotation->rotationSpeed = RangeFloat{-2.0f, -2.0f};
    system.AddInitializer(rotation);
    RefPtr<SpeedOverLifetimeBehavior> speed = core::MakeRef<SpeedOverLifetimeBehavior>(core::DefaultAllocator());
    speed->curve = ParticleCurveFloat::Linear(1, 0);
    system.AddBehavior(speed);
    RefPtr<RotationOverLifetimeBehavior> spin = core::MakeRef<RotationOverLifetimeBehavior>(core::DefaultAllocator());
    spin->curve = ParticleCurveFloat::Linear(1, 0);
    system.AddBehavior(spin);
    system.emitter.isEmitting = false;
    system.SpawnParticles(1);
    for (int n = 1; n <= 7; ++n)
    {
        system.Step(0.125f, Float3());
        ASSERT_EQ(system.AliveCount(), 1) << "step " << n;
        float const share = (float(n) - float(n * (n - 1)) / 16.0f) / 8.0f;
        EXPECT_FLOAT_EQ((*system.Streams().Positions())[0].y, 4.0f * share) << "step " << n;
        EXPECT_FLOAT_EQ((*system.Streams().Rotations())[0], 0.5f - 2.0f * share) << "step " << n;
    }
    system.Step(0.125f, Float3());
    EXPECT_EQ(system.AliveCount(), 0) << "aged 1 s at the end of the eighth step";
    ASSERT_EQ(system.DeathEvents().Size(), 1u);
    EXPECT_FLOAT_EQ(system.DeathEvents()[0].position.y, 4.0f * (8.0f - 56.0f / 16.0f) / 8.0f);
}

} // namespace
} // namespace foundation::particles
