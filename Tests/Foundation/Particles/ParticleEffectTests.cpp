// Effects as lists of systems, and instances that play them and route
// birth and death events into child systems.
#include "Foundation/Particles/ParticleEffect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::particles
{
namespace
{

RefPtr<LifetimeInitializer> LongLife()
{
    RefPtr<LifetimeInitializer> lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    lifetime->lifetime = RangeFloat{100.0f, 100.0f};
    return lifetime;
}

// An effect of silent systems whose particles live long.
struct EffectRig
{
    explicit EffectRig(int systems) : effect(u8"rig")
    {
        for (int i = 0; i < systems; ++i)
        {
            ParticleSystem* const system = effect.AddSystem(200, u64(i + 1));
            system->AddInitializer(LongLife());
            system->emitter.isEmitting = false;
        }
    }

    ParticleSystem& System(int index) { return *effect.GetSystem(index); }
    SubEmitterLink& Link(int parent, int child, ParticleEventType trigger = ParticleEventType::OnBirth)
    {
        SubEmitterLink link = SubEmitterLink::Default();
        link.trigger = trigger;
        link.childSystemIndex = child;
        return System(parent).subEmitters.PushBack(link);
    }

    ParticleEffect effect;
};

TEST(SubEmitterEventChance, IsAHashOfXAndY)
{
    struct Case
    {
        Float3 position;
        float chance;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Case const cases[] = {
        {Float3(1, 0, 0), 0.096f},     {Float3(-1, 0, 0), 0.2f},   {Float3(0, 0, 0), 0.0f},
        {Float3(0, 0, 5), 0.0f},       {Float3(nan, 0, 0), 0.0f},  {Float3(nan, nan, 0), 0.0f},
        {Float3(1e20f, 0, 0), 0.295f}, {Float3(-1e20f, 0, 0), 0.0f},
    };
    for (Case const& c : cases)
        EXPECT_FLOAT_EQ(SubEmitterEventChance(c.position), c.chance) << c.position.x << " " << c.position.y;
}

TEST(ParticleEffectInstance, ProbabilityTestsTheEventPosition)
{
    struct Case
    {
        float x;
        float probability;
        int spawned;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Case const cases[] = {{1, 0.05f, 0}, {1, 0.1f, 1}, {-1, 0.19f, 0}, {0, 0.0f, 1}, {5, 1.0f, 1}, {nan, 0.5f, 1}};
    for (Case const& c : cases)
    {
        EffectRig rig(2);
        rig.Link(0, 1).probability = c.probability;
        ParticleEffectInstance instance(rig.effect);
        rig.System(0).SpawnAt(1, Float3(c.x, 0, 0), Float3(), Float4(1, 1, 1, 1));
        instance.RouteSubEmitterEvents();
        EXPECT_EQ(rig.System(1).AliveCount(), c.spawned) << c.x << " at " << c.probability;
    }
}

TEST(ParticleEffectInstance, LinksToThemselvesOrNowhereSpawnNothing)
{
    for (int child : {0, -1, -7, 2, 50})
    {
        EffectRig rig(2);
        rig.Link(0, child);
        ParticleEffectInstance instance(rig.effect);
        rig.System(0).SpawnParticles(3);
        instance.RouteSubEmitterEvents();
        EXPECT_EQ(rig.System(0).AliveCount(), 3) << child;
        EXPECT_EQ(rig.System(1).AliveCount(), 0) << child;
    }
}

TEST(ParticleEffectInstance, InheritanceAndSpawnCounts)
{
    struct Case
    {
        bool inheritPosition;
        bool inheritVelocity;
        bool inheritColor;
        int spawnCount;
        int spawned;
        Float3 position;
        Float3 velocity;
        Float4 color;
    };
    Case const cases[] = {
        {true, true, true, 2, 2, Float3(4, 5, 6), Float3(1, 2, 1), Float4(0.5f, 0.5f, 0.5f, 1)},
        {true, false, false, 1, 1, Float3(4, 5, 6), Float3(0, 1, 0), Float4(1, 1, 1, 1)},
        {false, true, true, 3, 3, Float3(0, 0, 0), Float3(0, 1, 0), Float4(1, 1, 1, 1)},
        {false, false, false, 0, 0, Float3(), Float3(), Float4()},
        {true, false, false, 0, 0, Float3(), Float3(), Float4()},
    };
    for (Case const& c : cases)
    {
        EffectRig rig(2);
        ParticleSystem& child = rig.System(1);
        child.AddInitializer(core::MakeRef<VelocityInitializer>(core::DefaultAllocator()));
        child.AddInitializer(core::MakeRef<ColorInitializer>(core::DefaultAllocator()));
        SubEmitterLink& link = rig.Link(0, 1);
        link.inheritPosition = c.inheritPosition;
        link.inheritVelocity = c.inheritVelocity;
        link.inheritColor = c.inheritColor;
        link.spawnCount = c.spawnCount;
        link.velocityInheritFactor = 0.5f;
        ParticleSystem& parent = rig.System(0);
        parent.AddInitializer(core::MakeRef<VelocityInitializer>(core::DefaultAllocator()));
        parent.AddInitializer(core::MakeRef<ColorInitializer>(core::DefaultAllocator()));
        ParticleEffectInstance instance(rig.effect);
        // The birth event carries velocity (2, 2, 2) and a grey colour.
        parent.SpawnAt(1, Float3(4, 5, 6), Float3(2, 1, 2), Float4(0.5f, 0.5f, 0.5f, 1));
        instance.RouteSubEmitterEvents();
        ASSERT_EQ(child.AliveCount(), c.spawned);
        if (c.spawned == 0)
            continue;
        EXPECT_EQ((*child.Streams().Positions())[0], c.position);
        EXPECT_EQ((*child.Streams().Velocities())[0], c.velocity);
        EXPECT_EQ((*child.Streams().Colors())[0], c.color);
    }
}

TEST(ParticleEffect, RemovingASystemRetargetsLinks)
{
    EffectRig rig(3);
    rig.Link(0, 1);
    rig.Link(0, 2);
    rig.Link(2, 0);
    rig.Link(2, 1);
    rig.effect.RemoveSystem(1);
    ASSERT_EQ(rig.effect.SystemCount(), 2);
    EXPECT_EQ(rig.System(0).subEmitters[0].childSystemIndex, -1);
    EXPECT_EQ(rig.System(0).subEmitters[1].childSystemIndex, 1);
    EXPECT_EQ(rig.System(1).subEmitters[0].childSystemIndex, 0);
    EXPECT_EQ(rig.System(1).subEmitters[1].childSystemIndex, -1);
    rig.effect.RemoveSystem(2);
    rig.effect.RemoveSystem(-1);
    EXPECT_EQ(rig.effect.SystemCount(), 2);
    EXPECT_EQ(rig.effect.GetSystem(2), nullptr);
    rig.effect.Clear();
    EXPECT_EQ(rig.effect.SystemCount(), 0);
}

TEST(ParticleEffectInstance, BirthChainsRunForwardWithinAFrame)
{
    EffectRig forward(3);
    forward.Link(0, 1);
    forward.Link(1, 2);
    forward.System(0).emitter.isEmitting = true;
    forward.System(0).emitter.mode = EmissionMode::Burst;
    forward.System(0).emitter.burstCount = 2;
    ParticleEffectInstance instance(forward.effect);
    instance.m_position = Float3(3, 0, 0);
    instance.Update(0.1f, Float3());
    EXPECT_EQ(forward.System(0).AliveCount(), 2);
    EXPECT_EQ(forward.System(1).AliveCount(), 2);
    EXPECT_EQ(forward.System(2).AliveCount(), 2);
    EXPECT_EQ(forward.System(2).m_emitterPosition, Float3(3, 0, 0));
    EXPECT_EQ((*forward.System(2).Streams().Positions())[0], Float3(3, 0, 0));

    EffectRig backward(2);
    backward.Link(1, 0);
    backward.Link(0, 1);
    backward.System(1).emitter.isEmitting = true;
    backward.System(1).emitter.mode = EmissionMode::Burst;
    backward.System(1).emitter.burstCount = 1;
    ParticleEffectInstance loop(backward.effect);
    loop.Update(0.1f, Float3());
    EXPECT_EQ(backward.System(0).AliveCount(), 1);
    EXPECT_EQ(backward.System(1).AliveCount(), 1) << "births routed into a lower index stop there this frame";
    loop.Update(0.1f, Float3());
    EXPECT_EQ(backward.System(1).AliveCount(), 1) << "and are cleared by its next step";
}

TEST(ParticleEffectInstance, OnlyTheFirst64DeathsTriggerALink)
{
    EffectRig rig(2);
    ParticleSystem& parent = rig.System(0);
    RefPtr<LifetimeInitializer> brief = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    brief->lifetime = RangeFloat{0.05f, 0.05f};
    parent.AddInitializer(brief);
    rig.Link(0, 1, ParticleEventType::OnDeath);
    parent.SpawnParticles(100);
    ParticleEffectInstance instance(rig.effect);
    instance.Update(0.1f, Float3());
    EXPECT_EQ(parent.AliveCount(), 0);
    EXPECT_EQ(rig.System(1).AliveCount(), 64);
}

TEST(ParticleEffectInstance, PlayStopPauseAndFinish)
{
    EffectRig rig(1);
    ParticleSystem& system = rig.System(0);
    RefPtr<LifetimeInitializer> brief = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    brief->lifetime = RangeFloat{0.15f, 0.15f};
    system.AddInitializer(brief);
    system.emitter.isEmitting = true;
    ParticleEffectInstance instance(rig.effect);
    EXPECT_EQ(instance.Effect(), &rig.effect);
    instance.Update(0.1f, Float3());
    EXPECT_GT(system.AliveCount(), 0);
    EXPECT_FALSE(instance.IsFinished());

    instance.m_playing = false;
    float const time = system.TotalTime();
    int const alive = system.AliveCount();
    instance.Update(0.1f, Float3());
    EXPECT_EQ(system.TotalTime(), time);
    EXPECT_EQ(system.AliveCount(), alive);

    instance.Play();
    instance.Stop();
    EXPECT_TRUE(instance.m_playing);
    EXPECT_FALSE(instance.IsFinished()) << "stopped with live particles";
    for (int i = 0; i < 3; ++i)
        instance.Update(0.1f, Float3());
    EXPECT_EQ(system.AliveCount(), 0);
    EXPECT_TRUE(instance.IsFinished());
    instance.Play();
    EXPECT_FALSE(instance.IsFinished());

    ParticleEffect empty(u8"empty");
    EXPECT_TRUE(ParticleEffectInstance(empty).IsFinished());
}

TEST(ParticleEffectInstance, AResetInstanceReplaysTheSameParticles)
{
    EffectRig rig(2);
    for (int s = 0; s < 2; ++s)
    {
        RefPtr<PositionInitializer> position = core::MakeRef<PositionInitializer>(core::DefaultAllocator());
        position->shape = EmissionShape::Box(Float3(1, 2, 3));
        rig.System(s).AddInitializer(position);
        rig.System(s).emitter.isEmitting = true;
        rig.System(s).emitter.spawnRate = 50.0f;
    }
    ParticleEffectInstance instance(rig.effect);
    for (int i = 0; i < 5; ++i)
        instance.Update(0.05f, Float3());
    Float3 const first = (*rig.System(1).Streams().Positions())[3];
    int const alive = rig.System(1).AliveCount();
    instance.Reset();
    EXPECT_EQ(rig.System(0).AliveCount(), 0);
    for (int i = 0; i < 5; ++i)
        instance.Update(0.05f, Float3());
    EXPECT_EQ(rig.System(1).AliveCount(), alive);
    EXPECT_EQ((*rig.System(1).Streams().Positions())[3], first);
}

} // namespace
} // namespace foundation::particles
