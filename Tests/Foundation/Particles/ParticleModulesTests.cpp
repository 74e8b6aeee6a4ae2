// The initializers, their random draws, the module registration and the
// stored forms of the module settings and shared value types.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Particles/ParticleModules.h"
#include "ParticleTestSupport.h"
#include "Support/SampleStatistics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::particles
{
namespace
{

using testing::Form;

// Holds four particles and one seeded generator. Modules run on the same slot share both, so the
// numbers one module draws shift what the next one gets, and a test that replays the generator
// must draw in the order the modules ran.
struct InitializerSlot
{
    ParticleStreamContainer streams{4};
    Random random{5, 0xda3e39cb94b95bdbull};

    // Declares the module's streams, raises the alive count until it covers the index, then
    // initializes that single particle. The count is not lowered again, and the index has to stay
    // below the container's 4.
    void Run(ParticleInitializer& initializer, int index = 0)
    {
        // Comes before Initialize because a stream that was not declared is a null pointer, and
        // the tests dereference the streams straight after the run. A module run again on the same
        // slot declares again, which must keep what is there.
        initializer.DeclareStreams(streams);
        if (streams.m_aliveCount <= index)
            streams.m_aliveCount = index + 1;
        initializer.Initialize(streams, index, random);
    }
};

TEST(ParticleInitializers, DefaultModulesGiveTheDefaultParticle)
{
    InitializerSlot slot;
    PositionInitializer position;
    // Only the position module is told about an emitter here. The emitter's velocity of 5 on each
    // axis must not leak into the position, and the velocity module below works from its own
    // defaults.
    position.SetEmitterState(Float3(1, 2, 3), Float3(5, 5, 5));
    VelocityInitializer velocity;
    LifetimeInitializer lifetime;
    ColorInitializer color;
    SizeInitializer size;
    RotationInitializer rotation;
    MeshOrientationInitializer orientation;
    // The casts are needed because a braced list in a range-for must hold a single type. The list
    // order is also the order in which the modules draw from the shared generator.
    for (ParticleInitializer* module :
         {static_cast<ParticleInitializer*>(&position), static_cast<ParticleInitializer*>(&velocity),
          static_cast<ParticleInitializer*>(&lifetime), static_cast<ParticleInitializer*>(&color),
          static_cast<ParticleInitializer*>(&size), static_cast<ParticleInitializer*>(&rotation),
          static_cast<ParticleInitializer*>(&orientation)})
    {
        EXPECT_EQ(module->Support(), SimulationMode::Auto);
        slot.Run(*module);
    }
    EXPECT_EQ((*slot.streams.Positions())[0], Float3(1, 2, 3));
    EXPECT_EQ((*slot.streams.Velocities())[0], Float3(0, 1, 0));
    // The velocity at birth is kept beside the current one, and the two must agree on a new
    // particle.
    EXPECT_EQ((*slot.streams.StartVelocities())[0], Float3(0, 1, 0));
    EXPECT_EQ((*slot.streams.Lifetimes())[0], 1.0f);
    EXPECT_EQ((*slot.streams.Colors())[0], Float4(1, 1, 1, 1));
    EXPECT_EQ((*slot.streams.Sizes())[0], Float2(0.1f, 0.1f));
    float const r = (*slot.streams.Rotations())[0];
    float const speed = (*slot.streams.RotationSpeeds())[0];
    // Rotation and its speed are random by default, so a single draw is held against its range.
    // The upper ends are open: a full turn would repeat angle 0.
    EXPECT_TRUE(r >= 0.0f && r < 6.2831855f);
    EXPECT_TRUE(speed >= -2.0f && speed < 2.0f);
    // The default axis is random too, so only its length can be known; the tolerance covers the
    // rounding of normalizing.
    EXPECT_NEAR(core::Length((*slot.streams.Axes())[0]), 1.0f, 1e-5f);
}

TEST(ParticleInitializers, DrawsFollowModuleOrderEvenForEmptyRanges)
{
    // Zero randomness still draws three numbers; an empty colour range one.
    InitializerSlot slot;
    // Must have the same seed and stream constants as the slot's generator, or the replay below
    // follows another sequence.
    Random replay(5, 0xda3e39cb94b95bdbull);
    VelocityInitializer velocity;
    velocity.baseVelocity = Float3(1, 0, 0);
    velocity.velocityInheritance = 0.5f;
    // Half of the emitter's 4 is 2, which added to the base 1 gives the expected 3 along x.
    velocity.SetEmitterState(Float3(), Float3(4, 0, 0));
    slot.Run(velocity);
    ColorInitializer color;
    color.color = RangeColor{Float4(0, 0, 0, 0), Float4(1, 0.5f, 0, 1)};
    slot.Run(color);
    // Skips the three numbers the velocity module took, although they changed nothing in its
    // result.
    for (int i = 0; i < 3; ++i)
        replay.NextFloat();
    // The fourth number is the blend for the whole colour: all channels share it instead of
    // drawing one apiece. With u = 0.4 the colour would be (0.4, 0.2, 0, 0.4).
    float const u = replay.NextFloat();
    EXPECT_EQ((*slot.streams.Velocities())[0], Float3(3, 0, 0));
    EXPECT_FLOAT_EQ((*slot.streams.Colors())[0].y, 0.5f * u);
    EXPECT_FLOAT_EQ((*slot.streams.Colors())[0].w, u);
    // Equal next numbers show that both generators stand at the same place, so the modules drew
    // four numbers in all. One draw more or fewer would change every particle spawned later from
    // the same seed.
    EXPECT_EQ(slot.random.NextU32(), replay.NextU32());
}

TEST(ParticleInitializers, ShapesAndSpacesPlaceParticles)
{
    InitializerSlot slot;
    PositionInitializer local;
    // In local space the emitter's position is left out, so (7, 7, 7) must not show up and the
    // default shape leaves the particle at the origin.
    local.localSpace = true;
    local.SetEmitterState(Float3(7, 7, 7), Float3());
    slot.Run(local);
    EXPECT_EQ((*slot.streams.Positions())[0], Float3());

    VelocityInitializer shaped;
    // With no base velocity the result is the shape's direction times its speed and nothing else.
    shaped.baseVelocity = Float3();
    shaped.shape = EmissionShape::Ring(1.0f);
    // An arc of 0 shrinks the ring to the one direction along x, so the result is 1 * 3 = 3 there
    // whatever number is drawn.
    shaped.shape.arc = 0.0f;
    shaped.shapeDirectionSpeed = 3.0f;
    // Index 1 raises the alive count to 2, which checks that a module writes the particle it is
    // asked for and not the first one.
    slot.Run(shaped, 1);
    EXPECT_EQ((*slot.streams.Velocities())[1], Float3(3, 0, 0));
}

TEST(ParticleInitializers, LifetimeAndAxisFallbacks)
{
    InitializerSlot slot;
    LifetimeInitializer lifetime;
    // A range of zero length at 0 must come out as 0.01, so no particle is born with a lifetime of
    // 0.
    lifetime.lifetime = RangeFloat{0.0f, 0.0f};
    (*slot.streams.Ages())[0] = 5.0f;
    // The age was set to 5 before any module had declared a stream, so the container has ages from
    // the start. The lifetime module must set it back to 0, as a reused slot still holds the age
    // of its last particle.
    slot.Run(lifetime);
    EXPECT_EQ((*slot.streams.Lifetimes())[0], 0.01f);
    EXPECT_EQ((*slot.streams.Ages())[0], 0.0f);

    struct Case
    {
        Float3 fixedAxis;
        Float3 axis;
    };
    // Zero and nearly zero axes (length 0.0009) fall back to up, since they give no usable
    // direction. Others are normalized: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
    Case const cases[] = {{Float3(0, 0, 0), Float3(0, 1, 0)},
                          {Float3(0.0009f, 0, 0), Float3(0, 1, 0)},
                          {Float3(0, 0, 2), Float3(0, 0, 1)},
                          {Float3(3, 4, 0), Float3(0.6f, 0.8f, 0)}};
    for (Case const& c : cases)
    {
        MeshOrientationInitializer orientation;
        orientation.randomAxis = false;
        orientation.fixedAxis = c.fixedAxis;
        // A copy, so drawing from it at the end of the loop leaves the slot's generator alone. The
        // slot's own draw there moves it on by one, which does no harm because the next case
        // copies it afresh.
        Random before = slot.random;
        slot.Run(orientation);
        Float3 const axis = (*slot.streams.Axes())[0];
        EXPECT_FLOAT_EQ(axis.x, c.axis.x);
        EXPECT_FLOAT_EQ(axis.y, c.axis.y);
        EXPECT_FLOAT_EQ(axis.z, c.axis.z);
        EXPECT_EQ(before.NextU32(), slot.random.NextU32()) << "a fixed axis draws nothing";
    }
}

// Against the uniform distribution on the unit sphere: its z is uniform on
// [-1, 1] (Archimedes) and its azimuth uniform on [0, 2 pi), each tested by
// Kolmogorov-Smirnov over a seeded sample; every axis has unit length.
TEST(ParticleInitializers, RandomAxesSpreadUniformlyOverTheSphere)
{
    constexpr double kPi = 3.14159265358979323846;
    InitializerSlot slot;
    MeshOrientationInitializer orientation;
    std::vector<double> heights;
    std::vector<double> azimuths;
    // Particle 0 is overwritten each time while the generator moves on, so the sample is one fixed
    // sequence and the test gives the same result on every run.
    for (int i = 0; i < 50000; ++i)
    {
        slot.Run(orientation);
        Float3 const axis = (*slot.streams.Axes())[0];
        ASSERT_NEAR(core::Length(axis), 1.0f, 1e-5f);
        heights.push_back(axis.z);
        azimuths.push_back(std::atan2(double(axis.y), double(axis.x)));
    }
    // The lambda is the expected cumulative share: z = 0.5 maps to 0.75. The bound is a p-value,
    // so 1e-6 fails only on a clear departure from uniform, not on ordinary scatter.
    EXPECT_GT(foundation::testing::KolmogorovPValue(heights, [](double z) { return (z + 1.0) / 2.0; }), 1e-6);
    // atan2 answers between -pi and pi, so the angle is shifted by pi before it is scaled: an
    // azimuth of 0 maps to 0.5.
    EXPECT_GT(foundation::testing::KolmogorovPValue(azimuths, [&](double a) { return (a + kPi) / (2.0 * kPi); }), 1e-6);
}

TEST(ParticleModuleRegistration, ModulesAreMadeByTheirStoredTypeIds)
{
    RegisterParticleModules();
    // The second call must be harmless, as callers register without asking whether it was done
    // before.
    RegisterParticleModules();
    // Ids are computed from the namespace and the name, so renaming either changes the id that
    // stored data is looked up by.
    EXPECT_EQ(ParticleInitializer::StaticType().id, core::ComputeTypeId("rtti::particles", "ParticleInitializer"));
    EXPECT_EQ(ParticleInitializer::StaticType().base, &core::ISerializable::StaticType());
    TypeInfo const* const types[] = {&PositionInitializer::StaticType(), &VelocityInitializer::StaticType(),
                                     &LifetimeInitializer::StaticType(), &ColorInitializer::StaticType(),
                                     &SizeInitializer::StaticType(),     &RotationInitializer::StaticType(),
                                     &MeshOrientationInitializer::StaticType()};
    for (TypeInfo const* type : types)
    {
        EXPECT_EQ(type->id, core::ComputeTypeId("rtti::particles", type->name)) << type->name;
        EXPECT_EQ(type->base, &ParticleInitializer::StaticType()) << type->name;
        EXPECT_NE(core::GlobalTypeRegistry().FindById(type->id), nullptr) << type->name;
        // Makes the module from its type record alone, as loading has to when all it knows is an
        // id.
        RefPtr<ParticleInitializer> made = core::CreateSerializableElement<ParticleInitializer>(*type);
        ASSERT_TRUE(made) << type->name;
        EXPECT_EQ(&made->GetType(), type);
    }
    EXPECT_NE(core::GlobalTypeRegistry().FindById(ParticleBehavior::StaticType().id), nullptr);
}

TEST(ParticleModuleStoredForms, InitializersRoundTripInBothForms)
{
    // Both forms go through the same Serialize calls; the module code does not know which one it
    // is writing.
    for (Form form : {Form::Binary, Form::Xml})
    {
        PositionInitializer position;
        // The values differ from the defaults (a radius of 2.5 against 1), so a field that was not
        // stored or not read shows up as a mismatch.
        position.shape = EmissionShape::Cone(2.5f, 0.3f);
        position.shape.arc = 0.5f;
        position.shape.emitFromShell = true;
        position.localSpace = true;
        VelocityInitializer velocity;
        velocity.baseVelocity = Float3(1, 2, 3);
        velocity.randomness = Float3(0.5f, 0, 1);
        velocity.shapeDirectionSpeed = 4;
        velocity.velocityInheritance = 0.25f;
        velocity.shape = EmissionShape::Box(Float3(1, 2, 3));
        RotationInitializer rotation;
        rotation.rotation = RangeFloat{1, 2};
        rotation.rotationSpeed = RangeFloat{-3, 3};
        SizeInitializer size;
        size.size = RangeFloat2{Float2(1, 2), Float2(3, 4)};
        ColorInitializer color;
        color.color = RangeColor{Float4(0.1f, 0.2f, 0.3f, 0.4f), Float4(0.5f, 0.6f, 0.7f, 0.8f)};
        MeshOrientationInitializer orientation;
        orientation.randomAxis = false;
        orientation.fixedAxis = Float3(1, 0, 0);
        // Six modules share one stream of data, so one that reads more or less than it wrote
        // upsets those behind it.
        std::string const bytes = testing::StoreWith(form,
                                                     [&](ISerializer& s)
                                                     {
                                                         position.Serialize(s);
                                                         velocity.Serialize(s);
                                                         rotation.Serialize(s);
                                                         size.Serialize(s);
                                                         color.Serialize(s);
                                                         orientation.Serialize(s);
                                                     });
        PositionInitializer p;
        VelocityInitializer v;
        RotationInitializer r;
        SizeInitializer z;
        ColorInitializer c;
        MeshOrientationInitializer o;
        EXPECT_EQ(testing::LoadWith(form, bytes,
                                    [&](ISerializer& s)
                                    {
                                        // Must follow the order of the storing calls above, since
                                        // nothing here names the module that comes next.
                                        p.Serialize(s);
                                        v.Serialize(s);
                                        r.Serialize(s);
                                        z.Serialize(s);
                                        c.Serialize(s);
                                        o.Serialize(s);
                                    }),
                  core::ErrorCode::Ok);
        EXPECT_EQ(p.shape.type, EmissionShapeType::Cone);
        EXPECT_EQ(p.shape.radius, 2.5f);
        EXPECT_EQ(p.shape.angle, 0.3f);
        EXPECT_EQ(p.shape.arc, 0.5f);
        EXPECT_TRUE(p.shape.emitFromShell);
        EXPECT_TRUE(p.localSpace);
        EXPECT_EQ(v.baseVelocity, Float3(1, 2, 3));
        EXPECT_EQ(v.randomness, Float3(0.5f, 0, 1));
        EXPECT_EQ(v.shapeDirectionSpeed, 4.0f);
        EXPECT_EQ(v.velocityInheritance, 0.25f);
        EXPECT_EQ(v.shape.extents, Float3(1, 2, 3));
        EXPECT_EQ(r.rotation.max, 2.0f);
        EXPECT_EQ(r.rotationSpeed.min, -3.0f);
        EXPECT_EQ(z.size.max, Float2(3, 4));
        EXPECT_EQ(c.color.max, Float4(0.5f, 0.6f, 0.7f, 0.8f));
        EXPECT_FALSE(o.randomAxis);
        EXPECT_EQ(o.fixedAxis, Float3(1, 0, 0));
    }
}

TEST(ParticleModuleStoredForms, ValueRecordsOpenNoObjectOfTheirOwn)
{
    PositionInitializer position;
    std::string const xml = testing::StoreWith(Form::Xml, [&](ISerializer& s) { position.Serialize(s); });
    // The shape's fields stand directly among the module's own. The quotes belong to the search,
    // so a longer name that merely contains the word does not match.
    EXPECT_EQ(xml.find("\"shape\""), std::string::npos) << xml;
    // The stored name is shell although the field is emitFromShell; the stored names are a format
    // of their own and must not follow a renamed field.
    EXPECT_NE(xml.find("\"shell\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("\"extents\""), std::string::npos) << xml;

    ParticleCurveFloat empty;
    // An empty curve still writes its count, which tells the reader that no keys follow.
    std::string const emptyXml = testing::StoreWith(Form::Xml, [&](ISerializer& s) { Serialize(s, empty); });
    EXPECT_NE(emptyXml.find("\"keyCount\""), std::string::npos);
    EXPECT_EQ(emptyXml.find("\"key\""), std::string::npos) << emptyXml;
    ParticleCurveColor colorless;
    std::string const colorXml = testing::StoreWith(Form::Xml, [&](ISerializer& s) { Serialize(s, colorless); });
    EXPECT_NE(colorXml.find("\"alphaCount\""), std::string::npos);
    EXPECT_EQ(colorXml.find("\"color\""), std::string::npos) << colorXml;
}

TEST(ParticleModuleStoredForms, CurvesRoundTripAndKeepStoredCounts)
{
    for (Form form : {Form::Binary, Form::Xml})
    {
        ParticleCurveFloat curve = ParticleCurveFloat::EaseIn(1, 3);
        ParticleCurveFloat overfull = ParticleCurveFloat::Linear(0, 1);
        // More than the eight keys a curve can hold. Storing and loading keep the 12 and report no
        // error, so code that walks the keys has to limit the count itself.
        overfull.keyCount = 12;
        ParticleCurveColor gradient = ParticleCurveColor::FadeAlpha(Float4(0.2f, 0.4f, 0.6f, 0.9f), 0.3f);
        gradient.interpolation = GradientInterpolation::OkLab;
        std::string const bytes = testing::StoreWith(form,
                                                     [&](ISerializer& s)
                                                     {
                                                         Serialize(s, curve);
                                                         // Placed between two valid records: the gradient
                                                         // read after it comes out right only if the overfull
                                                         // curve takes up the same space in both directions.
                                                         Serialize(s, overfull);
                                                         Serialize(s, gradient);
                                                     });
        ParticleCurveFloat readCurve;
        ParticleCurveFloat readOverfull;
        ParticleCurveColor readGradient;
        EXPECT_EQ(testing::LoadWith(form, bytes,
                                    [&](ISerializer& s)
                                    {
                                        Serialize(s, readCurve);
                                        Serialize(s, readOverfull);
                                        Serialize(s, readGradient);
                                    }),
                  core::ErrorCode::Ok);
        ASSERT_EQ(readCurve.keyCount, 2);
        // EaseIn from 1 to 3 rises by 2 and arrives with twice that slope, hence 4, while its
        // first key starts flat.
        EXPECT_EQ(readCurve.keys[1].tangentIn, 4.0f);
        EXPECT_EQ(readCurve.keys[1].interpolation, CurveKeyInterpolation::Cubic);
        EXPECT_EQ(readCurve.keys[0].tangentMode, CurveTangentMode::Flat);
        EXPECT_EQ(readOverfull.keyCount, 12);
        EXPECT_EQ(readOverfull.keys[1].value, 1.0f);
        EXPECT_EQ(readGradient.interpolation, GradientInterpolation::OkLab);
        // The fade has three alpha stops, and the middle one stands at the 0.3 passed in.
        EXPECT_EQ(readGradient.alphaCount, 3);
        EXPECT_EQ(readGradient.alphas[1].time, 0.3f);
        EXPECT_EQ(readGradient.colors[0].color.g, 0.4f);
    }
}

} // namespace
} // namespace foundation::particles
