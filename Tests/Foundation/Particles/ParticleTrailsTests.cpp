// Trail rings, birth and death events and compaction that keeps each
// particle's trail with it.
#include "Foundation/Particles/ParticleEffect.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::particles
{
namespace
{

// A silent emitter with long-lived particles that record a trail point at
// every step.
struct TrailRig
{
    explicit TrailRig(int capacity, int maxPoints = 4) : system(capacity, 3)
    {
        RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        lifetime->lifetime = RangeFloat{100.0f, 100.0f};
        system.AddInitializer(lifetime);
        system.emitter.isEmitting = false;
        system.trail.enabled = true;
        system.trail.maxPoints = maxPoints;
        system.trail.recordInterval = 0.0f;
    }

    ParticleTrailState State(int index) const { return system.TrailStates()[usize(index)]; }
    TrailPoint Point(int index, int offset) const
    {
        return system.TrailPoints()[usize(index * system.TrailMaxPoints() + offset)];
    }

    ParticleSystem system;
};

TEST(ParticleEvents, OnlyTheFirst64DeathsOfAStepAreEvents)
{
    ParticleSystem system(200, 1);
    RefPtr<PositionInitializer> position = core::MakeRef<PositionInitializer>(core::DefaultAllocator());
    position->shape = EmissionShape::Edge(50.0f);
    system.AddInitializer(position);
    RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    lifetime->lifetime = RangeFloat{0.05f, 0.05f};
    system.AddInitializer(lifetime);
    system.emitter.isEmitting = false;
    system.SpawnParticles(100);
    EXPECT_EQ(system.BirthEvents().Size(), 64u);
    std::vector<Float3> before;
    for (int i = 0; i < 100; ++i)
        before.push_back((*system.Streams().Positions())[i]);
    system.Step(0.1f, Float3());
    EXPECT_EQ(system.AliveCount(), 0);
    EXPECT_EQ(system.BirthEvents().Size(), 0u) << "a step starts without events";
    ASSERT_EQ(system.DeathEvents().Size(), 64u);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(system.DeathEvents()[usize(i)].position, before[usize(i)]) << i;
        EXPECT_EQ(system.DeathEvents()[usize(i)].velocity, Float3()) << "no velocity stream";
        EXPECT_EQ(system.DeathEvents()[usize(i)].color, Float4(1, 1, 1, 1)) << "no colour stream";
    }
    system.Step(0.1f, Float3());
    EXPECT_EQ(system.DeathEvents().Size(), 0u);
}

TEST(ParticleTrails, AFullRingOverwritesItsOldestPoint)
{
    TrailRig rig(4);
    RefPtr<VelocityInitializer> velocity = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
    velocity->baseVelocity = Float3(1, 0, 0);
    rig.system.AddInitializer(velocity);
    rig.system.SpawnParticles(1);
    for (int i = 0; i < 6; ++i)
        rig.system.Step(0.25f, Float3());
    EXPECT_EQ(rig.system.TrailMaxPoints(), 4);
    ASSERT_EQ(rig.system.TrailStates().Size(), 1u);
    EXPECT_EQ(rig.State(0).head, 1);
    EXPECT_EQ(rig.State(0).count, 4);
    EXPECT_EQ(rig.Point(0, 1).time, 1.5f);
    EXPECT_EQ(rig.Point(0, 1).position.x, 1.5f);
    EXPECT_EQ(rig.Point(0, 2).time, 0.75f);
    EXPECT_EQ(rig.Point(0, 2).width, 0.15f);
}

TEST(ParticleTrails, ARestingParticleRecordsOnlyAfterTheInterval)
{
    TrailRig rig(2);
    rig.system.trail.recordInterval = 0.1f;
    rig.system.SpawnParticles(1);
    int const expected[] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i)
    {
        rig.system.Step(0.04f, Float3());
        EXPECT_EQ(rig.State(0).count, expected[i]) << "step " << i;
    }
}

TEST(ParticleTrails, CompactionMovesTrailsWithTheirParticles)
{
    TrailRig rig(4);
    rig.system.SpawnParticles(4);
    for (int i = 0; i < 4; ++i)
        (*rig.system.Streams().Positions())[i] = Float3(float(i), 0, 0);
    (*rig.system.Streams().Lifetimes())[1] = 0.05f;
    (*rig.system.Streams().Lifetimes())[3] = 0.05f;
    rig.system.Step(0.1f, Float3());
    ASSERT_EQ(rig.system.AliveCount(), 2);
    EXPECT_EQ((*rig.system.Streams().Positions())[1].x, 2.0f);
    EXPECT_EQ(rig.State(1).lastPosition.x, 2.0f);
    EXPECT_EQ(rig.Point(1, 0).position.x, 2.0f);
    EXPECT_EQ(rig.Point(0, 0).position.x, 0.0f);
    // Particles spawned into the freed slots start fresh trails.
    rig.system.SpawnParticles(2);
    rig.system.Step(0.1f, Float3());
    EXPECT_EQ(rig.State(0).count, 2);
    EXPECT_EQ(rig.State(2).count, 1);
    EXPECT_EQ(rig.State(3).count, 1);
}

TEST(ParticleTrails, SettingsThatDisableOrResizeTrails)
{
    TrailRig single(4, 1);
    single.system.SpawnParticles(2);
    (*single.system.Streams().Lifetimes())[0] = 0.01f;
    single.system.Step(0.1f, Float3());
    EXPECT_EQ(single.system.TrailMaxPoints(), 0) << "one point is no trail";
    EXPECT_EQ(single.system.AliveCount(), 1) << "plain compaction still removes";

    TrailRig resized(4);
    resized.system.SpawnParticles(1);
    resized.system.Step(0.1f, Float3());
    resized.system.Step(0.1f, Float3());
    EXPECT_EQ(resized.State(0).count, 2);
    resized.system.trail.maxPoints = 8;
    resized.system.Step(0.1f, Float3());
    EXPECT_EQ(resized.system.TrailMaxPoints(), 8);
    EXPECT_EQ(resized.State(0).count, 1) << "new settings start new trails";
    resized.system.SetMaxParticles(9);
    EXPECT_EQ(resized.system.TrailMaxPoints(), 0);
    EXPECT_TRUE(resized.system.TrailPoints().Size() == 0);
}

TEST(ParticleTrails, PointsTakeTheTrailColourWithoutAColourStream)
{
    TrailRig plain(2);
    plain.system.trail.trailColor = Float4(0.5f, 0.25f, 0, 1);
    plain.system.SpawnParticles(1);
    plain.system.Step(0.1f, Float3());
    EXPECT_EQ(plain.Point(0, 0).color, Float4(0.5f, 0.25f, 0, 1));

    TrailRig colored(2);
    RefPtr<ColorInitializer> color = core::MakeRef<ColorInitializer>(core::DefaultAllocator());
    color->color = RangeColor{Float4(0, 1, 0, 1), Float4(0, 1, 0, 1)};
    colored.system.AddInitializer(color);
    colored.system.SpawnParticles(1);
    colored.system.Step(0.1f, Float3());
    EXPECT_EQ(colored.Point(0, 0).color, Float4(0, 1, 0, 1));
    colored.system.trail.useParticleColor = false;
    colored.system.Step(0.1f, Float3());
    EXPECT_EQ(colored.Point(0, 1).color, Float4(1, 1, 1, 1));
}

TEST(ParticleTrails, StorageBeyondTheIntRangeIsNotMade)
{
    TrailRig huge(100000, 100000);
    huge.system.SpawnParticles(3);
    (*huge.system.Streams().Lifetimes())[0] = 0.01f;
    huge.system.Step(0.1f, Float3());
    EXPECT_EQ(huge.system.TrailMaxPoints(), 0);
    EXPECT_EQ(huge.system.TrailPoints().Size(), 0u);
    EXPECT_EQ(huge.system.AliveCount(), 2);
    huge.system.trail.maxPoints = 4;
    huge.system.Step(0.1f, Float3());
    EXPECT_EQ(huge.system.TrailMaxPoints(), 4);
    EXPECT_EQ(huge.State(1).count, 1);
}

} // namespace
} // namespace foundation::particles
