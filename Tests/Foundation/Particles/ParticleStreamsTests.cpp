// Structure-of-arrays particle storage: stream creation, typed lookup, life
// ratios, swap removal and compaction.
#include "Foundation/Particles/ParticleStreams.h"

#include <gtest/gtest.h>
#include <utility>

namespace foundation::particles
{
namespace
{

// Pins down the storage contract of the particle container: which streams exist from the start,
// how later declarations behave, and how removal and moving treat the data. The tests work on the
// container alone, so they write m_aliveCount and the slots directly where a particle system would
// spawn. This helper probes each id below kMaxParticleStreams and counts those that answer a
// stream, which lets the move test see that nothing stayed behind.
int StreamCount(ParticleStreamContainer const& streams)
{
    int count = 0;
    for (int id = 0; id < kMaxParticleStreams; ++id)
        count += streams.GetStream(static_cast<ParticleStreamId>(id)) != nullptr ? 1 : 0;
    return count;
}

TEST(ParticleStreamContainer, StartsWithPositionAgeAndLifetimeZeroFilled)
{
    ParticleStreamContainer streams(100);
    EXPECT_EQ(StreamCount(streams), 3);
    EXPECT_EQ(streams.AliveCount(), 0);
    ASSERT_NE(streams.Positions(), nullptr);
    ASSERT_NE(streams.Ages(), nullptr);
    ASSERT_NE(streams.Lifetimes(), nullptr);
    EXPECT_EQ(streams.Positions()->Capacity(), 100);
    EXPECT_TRUE(streams.Positions()->IsCPU());
    EXPECT_FALSE(streams.Positions()->IsGPU());
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ((*streams.Positions())[i], Float3());
        EXPECT_EQ((*streams.Ages())[i], 0.0f);
    }
    EXPECT_EQ(streams.Velocities(), nullptr);
    EXPECT_EQ(streams.GetStream(static_cast<ParticleStreamId>(64)), nullptr);
}

TEST(ParticleStreamContainer, EnsureStreamKeepsTheFirstDeclaration)
{
    ParticleStreamContainer streams(8);
    streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
    ParticleStream* const first = streams.GetStream(ParticleStreamId::Color);
    // A repeated declaration must leave the stream alone, even with another element type: the
    // pointer stays the same, and Colors() below still answers because the type is still Float4.
    streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
    streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float3);
    EXPECT_EQ(streams.GetStream(ParticleStreamId::Color), first);
    EXPECT_NE(streams.Colors(), nullptr);

    // A stream of another element type than the attribute's is not typed.
    ParticleStreamContainer other(8);
    other.EnsureStream(ParticleStreamId::Color, StreamElementType::Float3);
    EXPECT_NE(other.GetStream(ParticleStreamId::Color), nullptr);
    EXPECT_EQ(other.Colors(), nullptr);
    // A refused element type creates no stream at all, so the lookup answers null rather than a
    // stream of unknown element size.
    other.EnsureStream(ParticleStreamId::Axis, static_cast<StreamElementType>(5));
    EXPECT_EQ(other.GetStream(ParticleStreamId::Axis), nullptr);
    other.EnsureStream(static_cast<ParticleStreamId>(70), StreamElementType::Float);
    other.EnsureStream(static_cast<ParticleStreamId>(20), StreamElementType::Int);
    EXPECT_EQ(other.GetStream(static_cast<ParticleStreamId>(20))->ElementType(), StreamElementType::Int);
}

TEST(ParticleStreamContainer, AStreamDeclaredWhileParticlesLiveIsZeroForThem)
{
    ParticleStreamContainer streams(4);
    streams.m_aliveCount = 3;
    streams.EnsureStream(ParticleStreamId::Velocity, StreamElementType::Float3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*streams.Velocities())[i], Float3());
}

TEST(ParticleStreamContainer, LifeRatioIsClampedAboveOnly)
{
    // Covers the age divided by the lifetime, cut off at 1: 3 / 2 gives 1 and 0.5 / 2 gives 0.25.
    // A zero or negative lifetime counts as fully spent, while a negative age passes through, -1 /
    // 2 giving -0.5.
    struct Case
    {
        float age;
        float lifetime;
        float ratio;
    };
    Case const cases[] = {{1.0f, 0.0f, 1.0f}, {3.0f, 2.0f, 1.0f}, {0.5f, 2.0f, 0.25f}, {-1.0f, 2.0f, -0.5f},
                          {1.0f, -1.0f, 1.0f}};
    ParticleStreamContainer streams(1);
    for (Case const& c : cases)
    {
        (*streams.Ages())[0] = c.age;
        (*streams.Lifetimes())[0] = c.lifetime;
        EXPECT_EQ(streams.GetLifeRatio(0), c.ratio) << c.age << "/" << c.lifetime;
    }
}

TEST(ParticleStreamContainer, SwapRemoveMovesTheLastParticleIntoTheSlot)
{
    ParticleStreamContainer streams(4);
    streams.EnsureStream(ParticleStreamId::Size, StreamElementType::Float2);
    streams.m_aliveCount = 3;
    for (int i = 0; i < 3; ++i)
    {
        (*streams.Positions())[i] = Float3(float(i), 0, 0);
        (*streams.Sizes())[i] = Float2(float(i), float(i));
    }
    // Index 2 is already the last of three, so only the count drops. Removing index 0 afterwards
    // copies slot 1 over it, in the Size stream as well as in the positions; a stream left out
    // would mix two particles.
    streams.SwapRemove(2);
    EXPECT_EQ(streams.AliveCount(), 2);
    EXPECT_EQ((*streams.Positions())[2].x, 2.0f); // the last is left as it was
    streams.SwapRemove(0);
    EXPECT_EQ(streams.AliveCount(), 1);
    EXPECT_EQ((*streams.Positions())[0].x, 1.0f);
    EXPECT_EQ((*streams.Sizes())[0].y, 1.0f);
}

TEST(ParticleStreamContainer, CompactDeadKeepsTheLivingInSwapOrder)
{
    ParticleStreamContainer streams(4);
    streams.m_aliveCount = 4;
    float const ages[] = {0.0f, 2.0f, 0.5f, 1.0f}; // alive, dead, alive, dead (age equal to lifetime)
    for (int i = 0; i < 4; ++i)
    {
        (*streams.Ages())[i] = ages[i];
        (*streams.Lifetimes())[i] = 1.0f;
        (*streams.Positions())[i] = Float3(float(i), 0, 0);
    }
    // The result is the number removed, not the number left. Both are 2 here; the second call
    // tells them apart by returning 0 with two still alive.
    EXPECT_EQ(streams.CompactDead(), 2);
    ASSERT_EQ(streams.AliveCount(), 2);
    EXPECT_EQ((*streams.Positions())[0].x, 0.0f);
    EXPECT_EQ((*streams.Positions())[1].x, 2.0f);
    EXPECT_EQ(streams.CompactDead(), 0);
}

TEST(ParticleStreamContainer, MovingHandsOverEveryStream)
{
    ParticleStreamContainer source(5);
    source.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
    source.m_aliveCount = 2;
    ParticleStreamContainer moved(std::move(source));
    // The moved-from container is read on purpose: it must be left without streams and with a
    // count of 0. The new owner has the three streams of the constructor plus Color.
    EXPECT_EQ(StreamCount(source), 0);
    EXPECT_EQ(source.AliveCount(), 0);
    EXPECT_EQ(StreamCount(moved), 4);
    EXPECT_EQ(moved.AliveCount(), 2);
    EXPECT_EQ(moved.Capacity(), 5);

    // Assignment over a container that owns streams of its own replaces them, so the capacity
    // becomes 5 and not 9.
    ParticleStreamContainer target(9);
    target = std::move(moved);
    EXPECT_EQ(target.Capacity(), 5);
    EXPECT_NE(target.Colors(), nullptr);
    EXPECT_EQ(StreamCount(moved), 0);
}

} // namespace
} // namespace foundation::particles
