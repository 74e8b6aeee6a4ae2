// The stored form of particle effects in both forms, its failures, and the
// deep copy built on it.
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "ParticleEffectStore.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::particles
{
namespace
{

using testing::EffectForm;
using testing::LoadEffect;
using testing::StoreEffect;

class ParticleEffectFormat : public ::testing::TestWithParam<EffectForm>
{
protected:
    void SetUp() override { RegisterParticleModules(); }
};

TEST_P(ParticleEffectFormat, EverySystemModuleAndLinkRoundTrips)
{
    ParticleEffect source(u8"");
    testing::BuildRichEffect(source);
    std::string const stored = StoreEffect(GetParam(), source);
    ParticleEffect read(u8"old");
    ASSERT_EQ(LoadEffect(GetParam(), stored, read), core::ErrorCode::Ok);
    // The binary form holds every stored value in order: equal bytes are
    // equal effects.
    EXPECT_EQ(StoreEffect(EffectForm::Binary, read), StoreEffect(EffectForm::Binary, source));

    EXPECT_EQ(foundation::testing::Text(read.name), "Sparks");
    ASSERT_EQ(read.SystemCount(), 2);
    ParticleSystem const& a = *read.GetSystem(0);
    EXPECT_EQ(a.MaxParticles(), 500);
    EXPECT_EQ(a.Seed(), 42u);
    EXPECT_EQ(a.blendMode, ParticleBlendMode::Additive);
    EXPECT_EQ(a.textureRef, Guid(1, 2));
    ASSERT_EQ(a.materialRefs.Size(), 2u);
    EXPECT_TRUE(a.materialRefs[1].IsNil());
    EXPECT_TRUE(a.trail.enabled);
    EXPECT_FALSE(a.flipbook.enabled);
    EXPECT_EQ(a.flipbook.startFrame, -1);
    EXPECT_EQ(a.emitter.burstCycles, 3);
    EXPECT_FALSE(a.emitter.isEmitting);
    ASSERT_EQ(a.InitializerCount(), 7);
    ASSERT_EQ(a.BehaviorCount(), 13);
    EXPECT_EQ(&a.GetInitializer(6)->GetType(), &MeshOrientationInitializer::StaticType());
    EXPECT_EQ(static_cast<CollisionBehavior*>(a.GetBehavior(7))->spheres[1].radius, 3.0f);
    ASSERT_EQ(a.subEmitters.Size(), 2u);
    EXPECT_EQ(a.subEmitters[0].childSystemIndex, 1);
    EXPECT_EQ(a.subEmitters[0].velocityInheritFactor, 0.25f);
    EXPECT_EQ(a.subEmitters[1].childSystemIndex, 0) << "a link to its own system is kept";
    EXPECT_NE(read.GetSystem(1)->Streams().Positions(), nullptr);
    EXPECT_EQ(foundation::testing::Text(read.GetSystem(1)->name), "Smoke");
}

TEST_P(ParticleEffectFormat, ReadingReplacesEarlierSystems)
{
    ParticleEffect empty(u8"Nothing");
    std::string const stored = StoreEffect(GetParam(), empty);
    ParticleEffect target(u8"");
    testing::BuildRichEffect(target);
    ASSERT_EQ(LoadEffect(GetParam(), stored, target), core::ErrorCode::Ok);
    EXPECT_EQ(target.SystemCount(), 0);
    EXPECT_EQ(foundation::testing::Text(target.name), "Nothing");

    ParticleEffect bare(u8"Bare");
    bare.AddSystem(10, 1);
    ParticleEffect bareRead(u8"");
    ASSERT_EQ(LoadEffect(GetParam(), StoreEffect(GetParam(), bare), bareRead), core::ErrorCode::Ok);
    ASSERT_EQ(bareRead.SystemCount(), 1);
    EXPECT_EQ(bareRead.GetSystem(0)->InitializerCount(), 0);
    EXPECT_TRUE(bareRead.GetSystem(0)->subEmitters.IsEmpty());
}

TEST_P(ParticleEffectFormat, StoredCapacitiesAreBounded)
{
    struct Case
    {
        int stored;
        core::ErrorCode status;
        int capacity;
    };
    Case const cases[] = {{0, core::ErrorCode::Ok, 1},
                          {-40, core::ErrorCode::Ok, 1},
                          {1000000, core::ErrorCode::Ok, 1000000},
                          {2000000, core::ErrorCode::InvalidArgument, 0}};
    for (Case const& c : cases)
    {
        ParticleEffect effect(u8"Capacity");
        effect.AddSystem(77, 1);
        std::string stored = StoreEffect(GetParam(), effect);
        if (GetParam() == EffectForm::Xml)
        {
            std::string const from = ">77<";
            std::size_t const at = stored.find(from);
            ASSERT_NE(at, std::string::npos);
            stored.replace(at, from.size(), ">" + std::to_string(c.stored) + "<");
        }
        else
        {
            int const value = c.stored;
            std::string const from("\x4d\0\0\0", 4);
            std::size_t const at = stored.find(from);
            ASSERT_NE(at, std::string::npos);
            stored.replace(at, 4, std::string(reinterpret_cast<char const*>(&value), 4));
        }
        ParticleEffect read(u8"");
        EXPECT_EQ(LoadEffect(GetParam(), stored, read), c.status) << c.stored;
        if (c.status == core::ErrorCode::Ok)
        {
            ASSERT_EQ(read.SystemCount(), 1);
            EXPECT_EQ(read.GetSystem(0)->MaxParticles(), c.capacity);
        }
        else
        {
            EXPECT_EQ(read.SystemCount(), 0) << "no system asks for the memory";
        }
    }
}

// The editor keeps these values inside their reflected ranges (trail points
// 2 to 256, flipbook cells 1 to 64, soft distance 0 to 10, fractions 0 to 1,
// spawn counts 1 to 1000); a stored effect is outside input and is held to
// the same ranges when read, with one warning for the whole effect.
TEST_P(ParticleEffectFormat, StoredValuesAreClampedToTheirRanges)
{
    foundation::testing::LogCapture log;
    ParticleEffect source(u8"Careless");
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem& s = *source.AddSystem(4, 1);
        s.trail.enabled = true;
        s.trail.maxPoints = i == 0 ? 50000000 : 1;
        s.flipbook.columns = i == 0 ? 0 : 500;
        s.flipbook.rows = -3;
        s.softDistance = i == 0 ? 99.0f : std::numeric_limits<float>::quiet_NaN();
        s.lodMinRate = -1.0f;
        s.prewarmTime = 1e6f;
        SubEmitterLink link = SubEmitterLink::Default();
        link.spawnCount = 0;
        link.probability = 7.0f;
        link.velocityInheritFactor = 0.5f;
        s.subEmitters.PushBack(link);
        RefPtr<CollisionBehavior> collision = testing::Made<CollisionBehavior>();
        collision->bounce = 4.0f;
        collision->friction = 0.25f;
        s.AddBehavior(collision);
        RefPtr<PositionInitializer> position = testing::Made<PositionInitializer>();
        position->shape = EmissionShape::Cone(2, 0.3f);
        position->shape.arc = -2.0f;
        s.AddInitializer(position);
    }
    ParticleEffect read(u8"");
    ASSERT_EQ(LoadEffect(GetParam(), StoreEffect(GetParam(), source), read), core::ErrorCode::Ok);
    ASSERT_EQ(read.SystemCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem const& s = *read.GetSystem(i);
        EXPECT_EQ(s.trail.maxPoints, i == 0 ? 256 : 2) << i;
        EXPECT_EQ(s.flipbook.columns, i == 0 ? 1 : 64) << i;
        EXPECT_EQ(s.flipbook.rows, 1) << i;
        EXPECT_EQ(s.softDistance, i == 0 ? 10.0f : 0.0f) << i;
        EXPECT_EQ(s.lodMinRate, 0.0f) << i;
        EXPECT_EQ(s.prewarmTime, 1e6f) << "no range, kept as stored";
        ASSERT_EQ(s.subEmitters.Size(), 1u);
        EXPECT_EQ(s.subEmitters[0].spawnCount, 1) << i;
        EXPECT_EQ(s.subEmitters[0].probability, 1.0f) << i;
        EXPECT_EQ(s.subEmitters[0].velocityInheritFactor, 0.5f) << "inside its range";
        ASSERT_EQ(s.BehaviorCount(), 1);
        auto const* collision = static_cast<CollisionBehavior const*>(s.GetBehavior(0));
        EXPECT_EQ(collision->bounce, 1.0f) << i;
        EXPECT_EQ(collision->friction, 0.25f) << i;
        ASSERT_EQ(s.InitializerCount(), 1);
        EXPECT_EQ(static_cast<PositionInitializer const*>(s.GetInitializer(0))->shape.arc, 0.0f) << i;
    }
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Particles");
    ASSERT_EQ(warnings.size(), 1u) << "one warning for the effect";
    EXPECT_NE(warnings[0].find("Careless"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(" 18 "), std::string::npos) << "nine values in each system: " << warnings[0];

    // Values inside their ranges pass without a word.
    log.lines.clear();
    ParticleEffect rich(u8"");
    testing::BuildRichEffect(rich);
    ParticleEffect richRead(u8"");
    ASSERT_EQ(LoadEffect(GetParam(), StoreEffect(GetParam(), rich), richRead), core::ErrorCode::Ok);
    EXPECT_EQ(StoreEffect(EffectForm::Binary, richRead), StoreEffect(EffectForm::Binary, rich));
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Particles").empty());
}

INSTANTIATE_TEST_SUITE_P(BothForms, ParticleEffectFormat, ::testing::Values(EffectForm::Binary, EffectForm::Xml),
                         [](::testing::TestParamInfo<EffectForm> const& info)
                         { return info.param == EffectForm::Xml ? "Xml" : "Binary"; });

std::vector<std::string> NamesInOrder(std::string const& xml, std::vector<std::string> const& names)
{
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = xml.find("name=\"", at)) != std::string::npos)
    {
        at += 6;
        std::string const name = xml.substr(at, xml.find('"', at) - at);
        for (std::string const& wanted : names)
            if (name == wanted)
                found.push_back(name);
    }
    return found;
}

TEST(ParticleEffectXml, TrailAndFlipbookFieldsStandInTheSystem)
{
    RegisterParticleModules();
    ParticleEffect effect(u8"");
    testing::BuildRichEffect(effect);
    std::string const xml = StoreEffect(EffectForm::Xml, effect);
    EXPECT_EQ(xml.find("name=\"trail\""), std::string::npos);
    EXPECT_EQ(xml.find("name=\"flipbook\""), std::string::npos);
    std::vector<std::string> const order =
        NamesInOrder(xml, {"enabled", "maxPoints", "columns", "prewarm", "initializers"});
    std::vector<std::string> const firstSystem(order.begin(), order.begin() + 5);
    EXPECT_EQ(firstSystem, (std::vector<std::string>{"enabled", "maxPoints", "enabled", "columns", "prewarm"}));
    // In the position initializer the module type comes before the shape type.
    std::size_t const initializers = xml.find("name=\"initializers\"");
    std::size_t const firstType = xml.find("name=\"type\"", initializers);
    std::size_t const secondType = xml.find("name=\"type\"", firstType + 1);
    EXPECT_NE(xml.substr(firstType, 40).find("u64"), std::string::npos) << xml.substr(firstType, 40);
    EXPECT_NE(xml.substr(secondType - 10, 30).find("u8"), std::string::npos) << xml.substr(secondType - 10, 30);
}

TEST(ParticleEffectXml, ModuleTypesThatAreNotModulesFailTheEffect)
{
    RegisterParticleModules();
    RegisterParticleEffectResource();
    ParticleEffect effect(u8"");
    testing::BuildRichEffect(effect);
    std::string const xml = StoreEffect(EffectForm::Xml, effect);
    std::string const gravityId = std::to_string(GravityBehavior::StaticType().id);
    std::string const positionId = std::to_string(PositionInitializer::StaticType().id);
    struct Case
    {
        std::string from;
        std::string to;
    };
    Case const cases[] = {
        {gravityId, "0"},
        {gravityId, std::to_string(ParticleEffectResource::StaticType().id)},
        {gravityId, positionId},
        {positionId, gravityId},
    };
    for (Case const& c : cases)
    {
        std::string edited = xml;
        std::size_t const at = edited.find(">" + c.from + "<");
        ASSERT_NE(at, std::string::npos);
        edited.replace(at + 1, c.from.size(), c.to);
        ParticleEffect read(u8"");
        EXPECT_EQ(LoadEffect(EffectForm::Xml, edited, read), core::ErrorCode::NotSupported) << c.to;
    }
}

TEST(ParticleEffectBinary, TruncatedStreamsFailWithoutSpinning)
{
    RegisterParticleModules();
    ParticleEffect effect(u8"");
    testing::BuildRichEffect(effect);
    std::string const stored = StoreEffect(EffectForm::Binary, effect);
    for (std::size_t keep : {std::size_t(0), std::size_t(5), stored.size() / 2, stored.size() - 1})
    {
        ParticleEffect read(u8"");
        EXPECT_NE(LoadEffect(EffectForm::Binary, stored.substr(0, keep), read), core::ErrorCode::Ok) << keep;
    }
    // A link count far past the bytes that follow: the count is the last
    // thing before the one link.
    ParticleEffect unlinked(u8"");
    unlinked.AddSystem(4, 1);
    std::size_t const linkCount = StoreEffect(EffectForm::Binary, unlinked).size() - 4;
    ParticleEffect linked(u8"");
    linked.AddSystem(4, 1)->subEmitters.PushBack(SubEmitterLink::Default());
    std::string bytes = StoreEffect(EffectForm::Binary, linked);
    ASSERT_EQ(bytes.substr(linkCount, 4), std::string("\x01\0\0\0", 4));
    bytes.replace(linkCount, 4, std::string("\xff\xff\xff\x7f", 4));
    ParticleEffect read(u8"");
    EXPECT_NE(LoadEffect(EffectForm::Binary, bytes, read), core::ErrorCode::Ok);
}

TEST(CloneEffect, CopiesSettingsWithoutSharingState)
{
    RegisterParticleModules();
    ParticleEffect source(u8"");
    testing::BuildRichEffect(source);
    source.GetSystem(1)->Update(0.5f, Float3());
    ASSERT_GT(source.GetSystem(1)->AliveCount(), 0);
    std::string const before = StoreEffect(EffectForm::Binary, source);
    int const sourceAlive = source.GetSystem(1)->AliveCount();

    ParticleEffect clone(u8"stale");
    clone.AddSystem(3, 3);
    CloneEffect(source, clone);
    EXPECT_EQ(StoreEffect(EffectForm::Binary, clone), before);
    ASSERT_EQ(clone.SystemCount(), 2);
    EXPECT_EQ(clone.GetSystem(1)->AliveCount(), 0) << "runtime state is not copied";
    EXPECT_NE(clone.GetSystem(0)->GetBehavior(0), source.GetSystem(0)->GetBehavior(0));

    ParticleEffectInstance instance(clone);
    clone.GetSystem(0)->emitter.isEmitting = true;
    for (int i = 0; i < 10; ++i)
        instance.Update(0.1f, Float3());
    EXPECT_GT(clone.GetSystem(0)->AliveCount(), 0);
    EXPECT_EQ(source.GetSystem(0)->AliveCount(), 0);
    EXPECT_EQ(source.GetSystem(1)->AliveCount(), sourceAlive);
    EXPECT_EQ(StoreEffect(EffectForm::Binary, source), before);
}

} // namespace
} // namespace foundation::particles
