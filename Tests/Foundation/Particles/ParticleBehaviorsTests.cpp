// Force, collision and over-lifetime behaviors on hand-placed particles,
// and their stored forms.
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Particles/ParticleEffect.h"
#include "ParticleTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace foundation::particles
{
namespace
{

using testing::Form;

// One live particle (or more) with every stream the behaviors use.
struct BehaviorRig
{
    explicit BehaviorRig(int count = 1) : streams(count)
    {
        streams.EnsureStream(ParticleStreamId::Velocity, StreamElementType::Float3);
        streams.EnsureStream(ParticleStreamId::StartVelocity, StreamElementType::Float3);
        streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
        streams.EnsureStream(ParticleStreamId::Size, StreamElementType::Float2);
        streams.EnsureStream(ParticleStreamId::Rotation, StreamElementType::Float);
        streams.EnsureStream(ParticleStreamId::RotationSpeed, StreamElementType::Float);
        streams.m_aliveCount = count;
        for (int i = 0; i < count; ++i)
            Lifetime(i) = 1.0f;
        context.random = &random;
    }

    void Run(ParticleBehavior& behavior, float dt)
    {
        behavior.DeclareStreams(streams);
        context.deltaTime = dt;
        behavior.Update(streams, context);
    }

    Float3& Position(int i = 0) { return (*streams.Positions())[i]; }
    Float3& Velocity(int i = 0) { return (*streams.Velocities())[i]; }
    Float3& StartVelocity(int i = 0) { return (*streams.StartVelocities())[i]; }
    Float4& Color(int i = 0) { return (*streams.Colors())[i]; }
    Float2& Size(int i = 0) { return (*streams.Sizes())[i]; }
    float& Age(int i = 0) { return (*streams.Ages())[i]; }
    float& Lifetime(int i = 0) { return (*streams.Lifetimes())[i]; }
    float& Rotation(int i = 0) { return (*streams.Rotations())[i]; }
    float& RotationSpeed(int i = 0) { return (*streams.RotationSpeeds())[i]; }

    ParticleStreamContainer streams;
    Random random{9, kParticleRandomStream};
    ParticleUpdateContext context;
};

void ExpectNear(Float3 actual, Float3 expected, char const* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(ParticleForces, ChangeVelocitiesAsTheirFormulasSay)
{
    struct Case
    {
        char const* name;
        RefPtr<ParticleBehavior> behavior;
        Float3 position;
        Float3 velocity;
        float dt;
        Float3 expected;
    };
    core::IAllocator& allocator = core::DefaultAllocator();
    RefPtr<DragBehavior> strongDrag = core::MakeRef<DragBehavior>(allocator);
    strongDrag->drag = 10.0f;
    RefPtr<TurbulenceBehavior> quiet = core::MakeRef<TurbulenceBehavior>(allocator);
    quiet->strength = 0.0f;
    RefPtr<AttractorBehavior> ranged = core::MakeRef<AttractorBehavior>(allocator);
    ranged->radius = 2.0f;
    RefPtr<AttractorBehavior> repel = core::MakeRef<AttractorBehavior>(allocator);
    repel->strength = -2.0f;
    RefPtr<VortexBehavior> tilted = core::MakeRef<VortexBehavior>(allocator);
    tilted->axis = Float3(0, 0, 0);
    RefPtr<GravityBehavior> sideways = core::MakeRef<GravityBehavior>(allocator);
    sideways->direction = Float3(2, 0, 0);
    sideways->multiplier = 0.5f;
    Case const cases[] = {
        {"gravity", core::MakeRef<GravityBehavior>(allocator), Float3(), Float3(1, 0, 0), 0.1f, Float3(1, -0.981f, 0)},
        {"gravity direction length", sideways, Float3(), Float3(), 0.1f, Float3(0.981f, 0, 0)},
        {"drag", core::MakeRef<DragBehavior>(allocator), Float3(), Float3(4, 0, 8), 0.25f, Float3(3, 0, 6)},
        {"drag stops", strongDrag, Float3(), Float3(4, 0, 8), 0.25f, Float3(0, 0, 0)},
        {"turbulence at the origin at time 0", core::MakeRef<TurbulenceBehavior>(allocator), Float3(),
         Float3(1, 2, 3), 0.5f, Float3(1, 2, 3)},
        {"turbulence without strength", quiet, Float3(3, 1, 2), Float3(1, 2, 3), 0.5f, Float3(1, 2, 3)},
        {"turbulence field", core::MakeRef<TurbulenceBehavior>(allocator), Float3(1, 0, 0), Float3(), 0.5f,
         Float3(0, 0.5f * std::sin(1.0f), 0.5f * std::sin(1.89999998f))},
        {"vortex", core::MakeRef<VortexBehavior>(allocator), Float3(2, 0, 0), Float3(), 0.5f, Float3(0, 0, -0.5f)},
        {"vortex at the centre", core::MakeRef<VortexBehavior>(allocator), Float3(), Float3(1, 0, 0), 0.5f,
         Float3(1, 0, 0)},
        {"vortex on the axis", core::MakeRef<VortexBehavior>(allocator), Float3(0, 5, 0), Float3(), 0.5f, Float3()},
        {"vortex near the centre", core::MakeRef<VortexBehavior>(allocator), Float3(0.05f, 0, 0), Float3(), 1.0f,
         Float3(0, 0, -0.5f)},
        {"vortex of a zero axis", tilted, Float3(2, 0, 0), Float3(), 0.5f, Float3(0, 0, -0.5f)},
        {"attractor inside its radius", ranged, Float3(1, 0, 0), Float3(), 0.5f, Float3(-0.5f, 0, 0)},
        {"attractor beyond its radius", ranged, Float3(4, 0, 0), Float3(), 0.5f, Float3(-0.25f, 0, 0)},
        {"attractor at its point", ranged, Float3(0.00005f, 0, 0), Float3(1, 1, 1), 0.5f, Float3(1, 1, 1)},
        {"repeller", repel, Float3(0, 3, 0), Float3(), 0.5f, Float3(0, 1, 0)},
        {"radial force", core::MakeRef<RadialForceBehavior>(allocator), Float3(10, 0, 0), Float3(), 0.5f,
         Float3(0.5f, 0, 0)},
        {"radial force at the emitter", core::MakeRef<RadialForceBehavior>(allocator), Float3(), Float3(1, 0, 0),
         0.5f, Float3(1, 0, 0)},
    };
    for (Case const& c : cases)
    {
        BehaviorRig rig;
        rig.Position() = c.position;
        rig.Velocity() = c.velocity;
        rig.Run(*c.behavior, c.dt);
        ExpectNear(rig.Velocity(), c.expected, c.name);
        EXPECT_EQ(rig.Position(), c.position) << c.name << " moves nothing";
    }
}

TEST(ParticleForces, WindDrawsThreeNumbersPerParticleEvenWithoutTurbulence)
{
    BehaviorRig rig(5);
    WindBehavior wind;
    rig.Run(wind, 0.5f);
    ExpectNear(rig.Velocity(4), Float3(0.5f, 0, 0), "wind");
    Random replay(9, kParticleRandomStream);
    for (int i = 0; i < 15; ++i)
        replay.NextFloat();
    EXPECT_EQ(rig.random.NextU32(), replay.NextU32());

    BehaviorRig gusty;
    wind.turbulence = 2.0f;
    gusty.Run(wind, 1.0f);
    Random draws(9, kParticleRandomStream);
    float const rx = draws.NextFloat(-2.0f, 2.0f);
    float const ry = draws.NextFloat(-2.0f, 2.0f);
    EXPECT_FLOAT_EQ(gusty.Velocity().x, 1.0f + rx);
    EXPECT_FLOAT_EQ(gusty.Velocity().y, ry);
}

TEST(ParticleForces, NothingHappensWithoutTheirStreams)
{
    ParticleStreamContainer bare(2);
    bare.m_aliveCount = 2;
    ParticleUpdateContext context;
    Random random(1);
    context.random = &random;
    context.deltaTime = 1.0f;
    GravityBehavior gravity;
    gravity.Update(bare, context);
    WindBehavior wind;
    wind.Update(bare, context);
    CollisionBehavior collision;
    collision.Update(bare, context);
    EXPECT_EQ(bare.Velocities(), nullptr);
    Random untouched(1);
    EXPECT_EQ(random.NextU32(), untouched.NextU32()) << "no draws without velocities";
    EXPECT_EQ(TurbulenceBehavior().Support(), SimulationMode::CPU);
    EXPECT_EQ(VortexBehavior().Support(), SimulationMode::Auto);
}

TEST(ParticleCollision, PushesOutAndReflectsIntoTheObstacle)
{
    struct Case
    {
        char const* name;
        CollisionBehavior collision;
        Float3 position;
        Float3 velocity;
        Float3 expectedPosition;
        Float3 expectedVelocity;
    };
    CollisionBehavior ground;
    CollisionBehavior grown;
    grown.radius = 0.1f;
    CollisionBehavior cube;
    cube.planeCount = 0;
    cube.boxCount = 1;
    CollisionBehavior slab = cube;
    slab.boxes[0].halfExtents = Float3(1, 0.5f, 1);
    CollisionBehavior ball;
    ball.planeCount = 0;
    ball.sphereCount = 1;
    ball.spheres[0].center = Float3(0, 0, 5);
    CollisionBehavior many;
    many.planeCount = 9;
    for (CollisionPlane& plane : many.planes)
        plane = CollisionPlane{Float3(0, 1, 0), 1.0f};
    CollisionBehavior none;
    none.planeCount = -1;
    Case const cases[] = {
        {"the ground", ground, Float3(0, -0.2f, 0), Float3(1, -2, 0), Float3(0, 0, 0), Float3(0.9f, 1.0f, 0)},
        {"moving out already", ground, Float3(0, -0.2f, 0), Float3(0, 3, 0), Float3(0, 0, 0), Float3(0, 3, 0)},
        {"above the ground", ground, Float3(0, 0.5f, 0), Float3(0, -1, 0), Float3(0, 0.5f, 0), Float3(0, -1, 0)},
        {"grown by the radius", grown, Float3(0, 0.05f, 0), Float3(), Float3(0, 0.1f, 0), Float3()},
        {"a cube's centre", cube, Float3(), Float3(-1, 0, 0), Float3(0.5f, 0, 0), Float3(0.5f, 0, 0)},
        {"a slab's centre", slab, Float3(), Float3(), Float3(0, 0.5f, 0), Float3()},
        {"below a box centre", cube, Float3(0.1f, -0.3f, 0.1f), Float3(), Float3(0.1f, -0.5f, 0.1f), Float3()},
        {"on a box face", cube, Float3(0.5f, 0, 0), Float3(-1, 0, 0), Float3(0.5f, 0, 0), Float3(-1, 0, 0)},
        {"inside a sphere", ball, Float3(0, 0, 5.5f), Float3(0, 0, -2), Float3(0, 0, 6), Float3(0, 0, 1)},
        {"at a sphere's centre", ball, Float3(0, 0, 5.00005f), Float3(), Float3(0, 0, 5.00005f), Float3()},
        {"four of nine planes", many, Float3(), Float3(), Float3(0, 1, 0), Float3()},
        {"a negative count", none, Float3(0, -1, 0), Float3(), Float3(0, -1, 0), Float3()},
    };
    for (Case const& c : cases)
    {
        BehaviorRig rig;
        rig.Position() = c.position;
        rig.Velocity() = c.velocity;
        CollisionBehavior collision = c.collision;
        rig.Run(collision, 0.1f);
        ExpectNear(rig.Position(), c.expectedPosition, c.name);
        ExpectNear(rig.Velocity(), c.expectedVelocity, c.name);
    }
}

TEST(ParticleCollision, HitsTakeTheirShareOfTheRemainingLife)
{
    struct Case
    {
        float loss;
        float velocityY;
        float age;
    };
    Case const cases[] = {{0.5f, -1.0f, 2.0f}, {1.0f, -1.0f, 3.0f}, {0.5f, 1.0f, 1.0f}, {0.0f, -1.0f, 1.0f}};
    for (Case const& c : cases)
    {
        BehaviorRig rig;
        rig.Position() = Float3(0, -0.5f, 0);
        rig.Velocity() = Float3(0, c.velocityY, 0);
        rig.Age() = 1.0f;
        rig.Lifetime() = 3.0f;
        CollisionBehavior collision;
        collision.lifetimeLoss = c.loss;
        rig.Run(collision, 0.1f);
        EXPECT_FLOAT_EQ(rig.Age(), c.age) << c.loss << " moving " << c.velocityY;
    }
    // A loss of 1 ends the particle within the step that hits.
    ParticleSystem system(4, 1);
    system.AddInitializer(core::MakeRef<LifetimeInitializer>(core::DefaultAllocator()));
    RefPtr<VelocityInitializer> down = core::MakeRef<VelocityInitializer>(core::DefaultAllocator());
    down->baseVelocity = Float3(0, -1, 0);
    system.AddInitializer(down);
    RefPtr<CollisionBehavior> ending = core::MakeRef<CollisionBehavior>(core::DefaultAllocator());
    ending->lifetimeLoss = 1.0f;
    system.AddBehavior(ending);
    system.emitter.isEmitting = false;
    system.m_emitterPosition = Float3(0, -0.5f, 0);
    system.SpawnParticles(1);
    system.Step(0.1f, Float3());
    EXPECT_EQ(system.AliveCount(), 0);
    EXPECT_EQ(system.DeathEvents().Size(), 1u);
}

TEST(ParticleOverLifetime, CurvesDriveTheirStreams)
{
    BehaviorRig rig;
    rig.Age() = 0.5f;
    rig.Lifetime() = 2.0f;
    rig.Color() = Float4(0.2f, 0.4f, 0.6f, 1);
    AlphaOverLifetimeBehavior alpha;
    alpha.curve = ParticleCurveFloat::Linear(1, 0);
    rig.Run(alpha, 0.1f);
    EXPECT_EQ(rig.Color(), Float4(0.2f, 0.4f, 0.6f, 0.75f));

    ColorOverLifetimeBehavior alphaOnly;
    alphaOnly.curve.AddAlpha(0.0f, 0.5f);
    rig.Run(alphaOnly, 0.1f);
    EXPECT_EQ(rig.Color(), Float4(1, 1, 1, 0.5f)) << "alpha stops alone still replace every channel";

    SizeOverLifetimeBehavior size;
    size.size = ParticleCurveFloat::Linear(0, 4);
    size.separateAxes = true;
    rig.Run(size, 0.1f);
    EXPECT_EQ(rig.Size(), Float2(1, 1)) << "an empty sizeY follows size";
    size.sizeY = ParticleCurveFloat::Constant(3);
    rig.Run(size, 0.1f);
    EXPECT_EQ(rig.Size(), Float2(1, 3));

    rig.Lifetime() = 0.0f;
    rig.Run(alpha, 0.1f);
    EXPECT_EQ(rig.Color().w, 0.0f) << "a non-positive lifetime takes the end value";
}

TEST(ParticleOverLifetime, ColourAndAlphaOrderDecidesTheAlpha)
{
    ColorOverLifetimeBehavior color;
    color.curve = ParticleCurveColor::Constant(Float4(1, 0, 0, 0.9f));
    AlphaOverLifetimeBehavior alpha;
    alpha.curve = ParticleCurveFloat::Constant(0.3f);
    BehaviorRig colorFirst;
    colorFirst.Run(color, 0.1f);
    colorFirst.Run(alpha, 0.1f);
    EXPECT_EQ(colorFirst.Color(), Float4(1, 0, 0, 0.3f));
    BehaviorRig alphaFirst;
    alphaFirst.Run(alpha, 0.1f);
    alphaFirst.Run(color, 0.1f);
    EXPECT_EQ(alphaFirst.Color(), Float4(1, 0, 0, 0.9f));
}

TEST(ParticleOverLifetime, RotationAndSpeed)
{
    BehaviorRig rig(3);
    rig.RotationSpeed() = 2.0f;
    RotationOverLifetimeBehavior rotation;
    rig.Run(rotation, 0.5f);
    rig.Run(rotation, 0.5f);
    EXPECT_EQ(rig.Rotation(), 2.0f) << "an empty curve turns at the particle's own speed";
    rotation.curve = ParticleCurveFloat::Constant(0.5f);
    rig.Run(rotation, 0.5f);
    EXPECT_EQ(rig.Rotation(), 2.5f);

    SpeedOverLifetimeBehavior speed;
    speed.curve = ParticleCurveFloat::Constant(0.5f);
    rig.StartVelocity(0) = Float3(0, 4, 0);
    rig.Velocity(0) = Float3(3, 0, 0);
    rig.StartVelocity(1) = Float3(0, 4, 0);
    rig.Velocity(1) = Float3(0.0000001f, 0, 0);
    rig.StartVelocity(2) = Float3();
    rig.Velocity(2) = Float3(0, 0, 5);
    rig.Run(speed, 0.1f);
    ExpectNear(rig.Velocity(0), Float3(2, 0, 0), "half the start speed in the current direction");
    EXPECT_EQ(rig.Velocity(1).x, 0.0000001f) << "too slow to have a direction";
    ExpectNear(rig.Velocity(2), Float3(), "a zero start speed stops");

    ParticleSystem plain(2, 1);
    plain.AddInitializer(core::MakeRef<RotationInitializer>(core::DefaultAllocator()));
    plain.AddInitializer(core::MakeRef<LifetimeInitializer>(core::DefaultAllocator()));
    plain.emitter.isEmitting = false;
    plain.SpawnParticles(1);
    float const initial = (*plain.Streams().Rotations())[0];
    plain.Step(0.1f, Float3());
    EXPECT_EQ((*plain.Streams().Rotations())[0], initial) << "systems do not turn particles themselves";
}

TEST(ParticleBehaviorStoredForms, BehaviorsRoundTripInBothForms)
{
    for (Form form : {Form::Binary, Form::Xml})
    {
        GravityBehavior gravity;
        gravity.multiplier = 2;
        gravity.direction = Float3(1, 0, 0);
        WindBehavior wind;
        wind.force = Float3(0, 0, 3);
        wind.turbulence = 0.5f;
        TurbulenceBehavior turbulence;
        turbulence.frequency = 4;
        VortexBehavior vortex;
        vortex.center = Float3(1, 2, 3);
        vortex.axis = Float3(0, 0, 1);
        AttractorBehavior attractor;
        attractor.radius = 7;
        attractor.position = Float3(4, 4, 4);
        CollisionBehavior collision;
        collision.planeCount = 6;
        collision.planes[3].distance = 3;
        collision.sphereCount = 1;
        collision.spheres[0].radius = 2;
        collision.boxCount = 2;
        collision.boxes[1].halfExtents = Float3(1, 2, 3);
        collision.lifetimeLoss = 0.25f;
        SizeOverLifetimeBehavior size;
        size.size = ParticleCurveFloat::Linear(1, 2);
        size.separateAxes = true;
        size.sizeY = ParticleCurveFloat::Constant(5);
        std::string const bytes = testing::StoreWith(form,
                                                     [&](ISerializer& s)
                                                     {
                                                         gravity.Serialize(s);
                                                         wind.Serialize(s);
                                                         turbulence.Serialize(s);
                                                         vortex.Serialize(s);
                                                         attractor.Serialize(s);
                                                         collision.Serialize(s);
                                                         size.Serialize(s);
                                                     });
        GravityBehavior g;
        WindBehavior w;
        TurbulenceBehavior t;
        VortexBehavior v;
        AttractorBehavior a;
        CollisionBehavior c;
        SizeOverLifetimeBehavior z;
        EXPECT_EQ(testing::LoadWith(form, bytes,
                                    [&](ISerializer& s)
                                    {
                                        g.Serialize(s);
                                        w.Serialize(s);
                                        t.Serialize(s);
                                        v.Serialize(s);
                                        a.Serialize(s);
                                        c.Serialize(s);
                                        z.Serialize(s);
                                    }),
                  core::ErrorCode::Ok);
        EXPECT_EQ(g.direction, Float3(1, 0, 0));
        EXPECT_EQ(g.multiplier, 2.0f);
        EXPECT_EQ(w.force, Float3(0, 0, 3));
        EXPECT_EQ(w.turbulence, 0.5f);
        EXPECT_EQ(t.frequency, 4.0f);
        EXPECT_EQ(v.center, Float3(1, 2, 3));
        EXPECT_EQ(v.axis, Float3(0, 0, 1));
        EXPECT_EQ(a.radius, 7.0f);
        EXPECT_EQ(a.position, Float3(4, 4, 4));
        EXPECT_EQ(c.planeCount, 6);
        EXPECT_EQ(c.planes[3].distance, 3.0f);
        EXPECT_EQ(c.spheres[0].radius, 2.0f);
        EXPECT_EQ(c.boxes[1].halfExtents, Float3(1, 2, 3));
        EXPECT_EQ(c.lifetimeLoss, 0.25f);
        EXPECT_TRUE(z.separateAxes);
        EXPECT_EQ(z.size.keyCount, 2);
        EXPECT_EQ(z.sizeY.keys[0].value, 5.0f);
    }
}

TEST(ParticleBehaviorStoredForms, CollisionCountsBoundTheStoredObstacles)
{
    CollisionBehavior none;
    none.planeCount = -1;
    std::string const xml = testing::StoreWith(Form::Xml, [&](ISerializer& s) { none.Serialize(s); });
    EXPECT_EQ(xml.find("\"plane\""), std::string::npos) << xml;
    CollisionBehavior six;
    six.planeCount = 6;
    std::string const many = testing::StoreWith(Form::Xml, [&](ISerializer& s) { six.Serialize(s); });
    usize planes = 0;
    for (usize at = many.find("\"plane\""); at != std::string::npos; at = many.find("\"plane\"", at + 1))
        ++planes;
    EXPECT_EQ(planes, 4u);
    // Only the size behavior wraps its curves in objects of their own.
    SizeOverLifetimeBehavior size;
    std::string const sizeXml = testing::StoreWith(Form::Xml, [&](ISerializer& s) { size.Serialize(s); });
    EXPECT_NE(sizeXml.find("\"sizeY\""), std::string::npos);
    AlphaOverLifetimeBehavior alpha;
    std::string const alphaXml = testing::StoreWith(Form::Xml, [&](ISerializer& s) { alpha.Serialize(s); });
    EXPECT_EQ(alphaXml.find("\"curve\""), std::string::npos) << alphaXml;
}

TEST(ParticleModuleRegistration, EveryBehaviorIsMadeByItsTypeId)
{
    RegisterParticleModules();
    TypeInfo const* const types[] = {
        &GravityBehavior::StaticType(),           &DragBehavior::StaticType(),
        &WindBehavior::StaticType(),              &TurbulenceBehavior::StaticType(),
        &VortexBehavior::StaticType(),            &AttractorBehavior::StaticType(),
        &RadialForceBehavior::StaticType(),       &CollisionBehavior::StaticType(),
        &ColorOverLifetimeBehavior::StaticType(), &AlphaOverLifetimeBehavior::StaticType(),
        &SizeOverLifetimeBehavior::StaticType(),  &RotationOverLifetimeBehavior::StaticType(),
        &SpeedOverLifetimeBehavior::StaticType(),
    };
    for (TypeInfo const* type : types)
    {
        EXPECT_EQ(type->id, core::ComputeTypeId("rtti::particles", type->name)) << type->name;
        EXPECT_EQ(type->base, &ParticleBehavior::StaticType()) << type->name;
        RefPtr<ParticleBehavior> made = core::CreateSerializableElement<ParticleBehavior>(*type);
        ASSERT_TRUE(made) << type->name;
        EXPECT_EQ(&made->GetType(), type);
        EXPECT_FALSE(core::CreateSerializableElement<ParticleInitializer>(*type)) << type->name;
    }
}

} // namespace
} // namespace foundation::particles
