// Life curves, colour curves, emission shapes and flipbook cells.
#include "Foundation/Particles/ParticleTypes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::particles
{
namespace
{

TEST(ParticleCurveFloat, PresetsEvaluateAsTheirKeysDescribe)
{
    struct Case
    {
        char const* name;
        ParticleCurveFloat curve;
        float t;
        float value;
    };
    Case const cases[] = {
        {"empty", ParticleCurveFloat(), 0.5f, 0.0f},
        {"constant", ParticleCurveFloat::Constant(3.0f), 0.7f, 3.0f},
        {"linear", ParticleCurveFloat::Linear(0.0f, 1.0f), 0.5f, 0.5f},
        {"ease in", ParticleCurveFloat::EaseIn(0.0f, 1.0f), 0.5f, 0.25f},
        {"ease out", ParticleCurveFloat::EaseOut(0.0f, 1.0f), 0.5f, 0.75f},
        {"ease", ParticleCurveFloat::Ease(0.0f, 1.0f), 0.5f, 0.5f},
        {"before the first key", ParticleCurveFloat::Linear(2.0f, 4.0f), -1.0f, 2.0f},
        {"after the last key", ParticleCurveFloat::Linear(2.0f, 4.0f), 3.0f, 4.0f},
        {"fade out holds", ParticleCurveFloat::FadeOut(2.0f, 0.5f), 0.25f, 2.0f},
        {"fade out ends", ParticleCurveFloat::FadeOut(2.0f, 0.5f), 1.0f, 0.0f},
        {"peak", ParticleCurveFloat::PeakAt(1.0f, 0.3f), 0.3f, 1.0f},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(c.curve.Evaluate(c.t), c.value, 1e-6f) << c.name;
}

TEST(ParticleCurveFloat, PresetKeysCarryTheirTangentsAndModes)
{
    ParticleCurveFloat const easeIn = ParticleCurveFloat::EaseIn(1.0f, 4.0f);
    ASSERT_EQ(easeIn.keyCount, 2);
    EXPECT_EQ(easeIn.keys[1].tangentIn, 6.0f);
    EXPECT_EQ(easeIn.keys[0].tangentMode, CurveTangentMode::Flat);
    EXPECT_EQ(easeIn.keys[1].tangentMode, CurveTangentMode::Broken);
    ParticleCurveFloat const easeOut = ParticleCurveFloat::EaseOut(1.0f, 4.0f);
    EXPECT_EQ(easeOut.keys[0].tangentOut, 6.0f);
    EXPECT_EQ(ParticleCurveFloat::Constant(2.0f).keys[0].interpolation, CurveKeyInterpolation::Cubic);
    EXPECT_EQ(ParticleCurveFloat::Linear(0, 1).keys[1].interpolation, CurveKeyInterpolation::Linear);
    // Unlisted slots stay default keys.
    EXPECT_EQ(easeIn.keys[2].interpolation, CurveKeyInterpolation::Linear);
    EXPECT_EQ(easeIn.keys[2].value, 0.0f);
}

TEST(ParticleCurveFloat, OutOfRangeKeyTimesAreSortedIn)
{
    ParticleCurveFloat const early = ParticleCurveFloat::PeakAt(1.0f, -0.2f);
    ASSERT_EQ(early.keyCount, 3);
    float const times[] = {-0.2f, 0.0f, 1.0f};
    float const values[] = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(early.keys[i].time, times[i]) << i;
        EXPECT_EQ(early.keys[i].value, values[i]) << i;
    }
    ParticleCurveFloat const late = ParticleCurveFloat::FadeOut(1.0f, 1.5f);
    EXPECT_EQ(late.keys[2].time, 1.5f);
    EXPECT_EQ(late.keys[1].value, 0.0f);
}

TEST(ParticleCurveFloat, AddKeyRefusesANinthKeyAndPlacesEqualTimesAfter)
{
    ParticleCurveFloat curve;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(curve.AddKey(float(i % 2), float(i), 0, 0, CurveKeyInterpolation::Linear, CurveTangentMode::Broken));
    EXPECT_FALSE(curve.AddKey(0.5f, 99.0f, 0, 0, CurveKeyInterpolation::Linear, CurveTangentMode::Broken));
    EXPECT_EQ(curve.keyCount, 8);
    // Times 0 keep their order 0, 2, 4, 6, then the times 1.
    float const values[] = {0, 2, 4, 6, 1, 3, 5, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(curve.keys[i].value, values[i]) << i;
}

TEST(ParticleCurveFloat, StoredCountsOutsideTheSlotsAreClamped)
{
    struct Case
    {
        int storedCount;
        bool added;
        int countAfter;
        float evaluated;
    };
    // A negative count inserts at slot 0; 8 or more refuses.
    Case const cases[] = {{-5, true, 1, 7.0f}, {12, false, 12, 0.0f}, {8, false, 8, 0.0f}};
    for (Case const& c : cases)
    {
        ParticleCurveFloat curve;
        curve.keyCount = c.storedCount;
        CurveKey key;
        key.time = 0.25f;
        key.value = 7.0f;
        EXPECT_EQ(curve.AddKey(key), c.added) << c.storedCount;
        EXPECT_EQ(curve.keyCount, c.countAfter) << c.storedCount;
        EXPECT_EQ(curve.Evaluate(0.25f), c.evaluated) << c.storedCount;
    }
}

TEST(ParticleCurveColor, PresetsGiveRgbFromColoursAndAlphaFromAlphas)
{
    ParticleCurveColor const constant = ParticleCurveColor::Constant(Float4(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(constant.colors[0].color.a, 1.0f);
    Float4 const c = constant.Evaluate(0.9f);
    EXPECT_FLOAT_EQ(c.x, 0.2f);
    EXPECT_FLOAT_EQ(c.w, 0.5f);

    ParticleCurveColor const linear = ParticleCurveColor::Linear(Float4(0, 0, 0, 1), Float4(1, 1, 1, 0));
    EXPECT_EQ(linear.interpolation, GradientInterpolation::Srgb);
    Float4 const mid = linear.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(mid.x, 0.5f);
    EXPECT_FLOAT_EQ(mid.w, 0.5f);

    ParticleCurveColor const fade = ParticleCurveColor::FadeAlpha(Float4(1, 0, 0, 0.8f), 0.5f);
    EXPECT_EQ(fade.colorCount, 1);
    EXPECT_EQ(fade.alphaCount, 3);
    EXPECT_FLOAT_EQ(fade.Evaluate(0.25f).w, 0.8f);
    EXPECT_FLOAT_EQ(fade.Evaluate(0.75f).w, 0.4f);
    // Unused colour slots hold opaque white.
    EXPECT_EQ(fade.colors[5].color.r, 1.0f);
}

TEST(ParticleCurveColor, AddKeyWithAFullColourListAddsOnlyTheAlpha)
{
    ParticleCurveColor curve;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(curve.AddColor(float(i) / 8.0f, Color(1, 0, 0, 1)));
    EXPECT_FALSE(curve.AddKey(0.5f, Float4(0, 1, 0, 0.25f)));
    EXPECT_EQ(curve.colorCount, 8);
    EXPECT_EQ(curve.alphaCount, 1);
    EXPECT_EQ(curve.alphas[0].alpha, 0.25f);
    EXPECT_TRUE(ParticleCurveColor().AddKey(0.0f, Float4(1, 1, 1, 1)));
}

TEST(ParticleCurveColor, StoredCountsOutsideTheSlotsAreClamped)
{
    ParticleCurveColor curve;
    curve.colorCount = -3;
    curve.alphaCount = 40;
    EXPECT_TRUE(curve.AddColor(0.5f, Color(0, 0, 1, 1)));
    EXPECT_EQ(curve.colorCount, 1);
    EXPECT_FALSE(curve.AddAlpha(0.5f, 0.0f));
    EXPECT_EQ(curve.alphaCount, 40);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f).z, 1.0f);
}

TEST(EmissionShape, SamplesFollowTheShapeTable)
{
    struct Case
    {
        char const* name;
        EmissionShape shape;
        Float3 position;
        Float3 direction;
    };
    EmissionShape ringNoArc = EmissionShape::Ring(2.0f);
    ringNoArc.arc = 0.0f;
    EmissionShape circleShell = EmissionShape::Circle(3.0f, true);
    circleShell.arc = -1.0f;
    EmissionShape tinyBox = EmissionShape::Box(Float3(0.0005f, 0.0005f, 0.0005f));
    EmissionShape unknown;
    unknown.type = static_cast<EmissionShapeType>(9);
    EmissionShape edge = EmissionShape::Edge(0.0f);
    Case const cases[] = {
        {"point", EmissionShape::Point(), Float3(0, 0, 0), Float3(0, 1, 0)},
        {"ring with arc 0", ringNoArc, Float3(2, 0, 0), Float3(1, 0, 0)},
        {"circle rim with negative arc", circleShell, Float3(3, 0, 0), Float3(1, 0, 0)},
        {"edge of length 0", edge, Float3(0, 0, 0), Float3(0, 1, 0)},
        {"unknown type", unknown, Float3(0, 0, 0), Float3(0, 1, 0)},
    };
    for (Case const& c : cases)
    {
        Random random(7);
        Float3 p(9, 9, 9);
        Float3 d(9, 9, 9);
        c.shape.Sample(random, p, d);
        EXPECT_NEAR(p.x, c.position.x, 1e-6f) << c.name;
        EXPECT_NEAR(p.y, c.position.y, 1e-6f) << c.name;
        EXPECT_NEAR(p.z, c.position.z, 1e-6f) << c.name;
        EXPECT_NEAR(d.x, c.direction.x, 1e-6f) << c.name;
        EXPECT_NEAR(d.y, c.direction.y, 1e-6f) << c.name;
        EXPECT_NEAR(d.z, c.direction.z, 1e-6f) << c.name;
    }
    // Inside 0.001 of the centre a box falls back to up.
    Random random(3);
    Float3 p;
    Float3 d;
    tinyBox.Sample(random, p, d);
    EXPECT_EQ(d.y, 1.0f);
}

TEST(EmissionShape, SamplesDrawInTheShapeOrder)
{
    // A sphere without shell draws z, phi and the radius; its point lies on
    // the ray of its unit direction, inside the radius.
    Random random(11);
    Random replay(11);
    EmissionShape const sphere = EmissionShape::Sphere(2.0f, false);
    Float3 p;
    Float3 d;
    sphere.Sample(random, p, d);
    float const z = replay.NextFloat(-1.0f, 1.0f);
    float const phi = replay.NextFloat(0.0f, 6.2831855f);
    float const r = 2.0f * std::pow(replay.NextFloat(), 0.333333343f);
    EXPECT_FLOAT_EQ(d.z, z);
    EXPECT_FLOAT_EQ(d.x, std::cos(phi) * std::sqrt(1.0f - z * z));
    EXPECT_FLOAT_EQ(p.z, z * r);
    EXPECT_EQ(random.NextU32(), replay.NextU32());

    // A hemisphere stays on +Z; a cone opens around +Y by its angle.
    EmissionShape hemisphere = EmissionShape::Sphere(1.0f, true);
    hemisphere.type = EmissionShapeType::Hemisphere;
    EmissionShape const cone = EmissionShape::Cone(1.0f, 0.5f);
    for (int i = 0; i < 64; ++i)
    {
        hemisphere.Sample(random, p, d);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_NEAR(core::Length(p), 1.0f, 1e-5f);
        cone.Sample(random, p, d);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_NEAR(d.y, std::cos(0.5f), 1e-5f);
    }
}

// Against the shapes' geometry: uniform in volume, area or along z (the
// sphere's surface), so the share of samples in the inner half of the radius
// is 1/8 in a ball or box, 1/4 on a disc, and on a sphere's surface the
// share above z = 0.5 is 1/4; every sample lies in its shape with a unit
// direction, a hemisphere's in z >= 0 and a cone's at its half-angle.
TEST(EmissionShape, SamplesSpreadEvenlyOverTheirShapes)
{
    enum class Inner
    {
        Radius,
        Extents,
        AboveHalfZ,
    };
    struct Case
    {
        char const* name;
        EmissionShape shape;
        Inner inner;
        double share;
    };
    EmissionShape hemisphere = EmissionShape::Sphere(2.0f, false);
    hemisphere.type = EmissionShapeType::Hemisphere;
    Case const cases[] = {
        {"ball", EmissionShape::Sphere(2.0f, false), Inner::Radius, 1.0 / 8.0},
        {"half ball", hemisphere, Inner::Radius, 1.0 / 8.0},
        {"sphere surface", EmissionShape::Sphere(2.0f, true), Inner::AboveHalfZ, 1.0 / 4.0},
        {"box", EmissionShape::Box(Float3(1.0f, 2.0f, 3.0f)), Inner::Extents, 1.0 / 8.0},
        {"disc", EmissionShape::Circle(2.0f, false), Inner::Radius, 1.0 / 4.0},
        {"cone base", EmissionShape::Cone(2.0f, 0.5f), Inner::Radius, 1.0 / 4.0},
    };
    int const samples = 40000;
    for (Case const& c : cases)
    {
        Random random(5);
        int inner = 0;
        for (int i = 0; i < samples; ++i)
        {
            Float3 p;
            Float3 d;
            c.shape.Sample(random, p, d);
            ASSERT_NEAR(core::Length(d), 1.0f, 1e-5f) << c.name;
            Float3 const e = c.shape.extents;
            float const r = c.shape.radius;
            if (c.inner == Inner::Extents)
            {
                ASSERT_TRUE(std::fabs(p.x) <= e.x && std::fabs(p.y) <= e.y && std::fabs(p.z) <= e.z) << c.name;
                inner += std::fabs(p.x) < 0.5f * e.x && std::fabs(p.y) < 0.5f * e.y && std::fabs(p.z) < 0.5f * e.z;
                continue;
            }
            ASSERT_LE(core::Length(p), r * 1.00001f) << c.name;
            if (c.inner == Inner::AboveHalfZ)
                inner += p.z > 0.5f * r;
            else
                inner += core::Length(p) < 0.5f * r;
            if (c.shape.type == EmissionShapeType::Hemisphere)
            {
                ASSERT_GE(p.z, 0.0f) << c.name;
            }
            if (c.shape.type == EmissionShapeType::Cone)
            {
                ASSERT_NEAR(std::acos(double(d.y)), double(c.shape.angle), 1e-3) << c.name;
            }
        }
        double const share = double(inner) / samples;
        double const sigma = std::sqrt(c.share * (1.0 - c.share) / samples);
        EXPECT_NEAR(share, c.share, 4.0 * sigma) << c.name;
    }
}

TEST(FlipbookSettings, FrameUVPicksTheCellOfTheFrame)
{
    struct Case
    {
        int columns;
        int rows;
        bool overLifetime;
        float fps;
        int startFrame;
        float lifeRatio;
        float age;
        Float4 cell;
    };
    Case const cases[] = {
        {4, 2, true, 0, 0, 0.5f, 0, Float4(0, 0.5f, 0.25f, 0.5f)},
        {4, 2, true, 0, -1, 0.0f, 0, Float4(0.75f, 0.5f, 0.25f, 0.5f)},
        {4, 2, true, 0, 3, 1.0f, 0, Float4(0.75f, 0, 0.25f, 0.5f)},
        {4, 2, false, 10, 0, 0, 0.25f, Float4(0.5f, 0, 0.25f, 0.5f)},
        {4, 2, false, 10, 0, 0, -0.15f, Float4(0.75f, 0.5f, 0.25f, 0.5f)},
        // Products past the int range and enormous frame numbers reduce
        // modulo the frame count; NaN plays frame 0.
        {65536, 65536, false, 1e30f, 0, 0, 1.0f, Float4(0, 0, 1.0f / 65536, 1.0f / 65536)},
        {4, 2, false, std::numeric_limits<float>::quiet_NaN(), 1, 0, 1.0f, Float4(0.25f, 0, 0.25f, 0.5f)},
        {4, 2, false, std::numeric_limits<float>::infinity(), 0, 0, 1.0f, Float4(0, 0, 0.25f, 0.5f)},
    };
    for (Case const& c : cases)
    {
        FlipbookSettings flipbook;
        flipbook.enabled = true;
        flipbook.columns = c.columns;
        flipbook.rows = c.rows;
        flipbook.overLifetime = c.overLifetime;
        flipbook.fps = c.fps;
        flipbook.startFrame = c.startFrame;
        Float4 const cell = flipbook.FrameUV(c.lifeRatio, c.age);
        EXPECT_FLOAT_EQ(cell.x, c.cell.x) << c.columns << "x" << c.rows << " start " << c.startFrame;
        EXPECT_FLOAT_EQ(cell.y, c.cell.y) << c.columns << "x" << c.rows << " start " << c.startFrame;
        EXPECT_FLOAT_EQ(cell.z, c.cell.z);
        EXPECT_FLOAT_EQ(cell.w, c.cell.w);
    }
}

TEST(ParticleValueTypes, DefaultsMatchTheirTables)
{
    TrailSettings const trail = TrailSettings::Default();
    EXPECT_FALSE(trail.enabled);
    EXPECT_EQ(trail.maxPoints, 16);
    EXPECT_FLOAT_EQ(trail.recordInterval, 0.033f);
    EXPECT_FLOAT_EQ(trail.widthStart, 0.15f);
    EXPECT_TRUE(trail.useParticleColor);
    SubEmitterLink const link = SubEmitterLink::Default();
    EXPECT_EQ(link.trigger, ParticleEventType::OnDeath);
    EXPECT_EQ(link.childSystemIndex, -1);
    EXPECT_TRUE(link.inheritPosition);
    EXPECT_FLOAT_EQ(link.velocityInheritFactor, 0.5f);
    EmissionShape const point = EmissionShape::Point();
    EXPECT_EQ(point.angle, 0.785398185f);
    EXPECT_EQ(point.extents.z, 1.0f);
    ParticleTrailState state{3, 2, 1.0f, Float3(1, 2, 3)};
    state.Clear();
    EXPECT_EQ(state.head, 0);
    EXPECT_EQ(state.lastPosition.z, 0.0f);
    EXPECT_EQ(TrailPoint().color.w, 1.0f);
}

} // namespace
} // namespace foundation::particles
