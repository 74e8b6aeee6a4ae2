#pragma once
// The small value records particle systems and modules are configured with:
// life curves, emission shapes, sampled ranges, flipbook and trail settings,
// the per-particle trail records and the sub-emitter link. Plain values
// with fixed capacities, so that copying an effect never allocates for them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::particles
{

using core::Array;
using core::Color;
using core::CurveKey;
using core::CurveKeyInterpolation;
using core::CurveTangentMode;
using core::Float2;
using core::Float3;
using core::Float4;
using core::GradientAlphaStop;
using core::GradientColorStop;
using core::GradientInterpolation;
using core::Guid;
using core::i32;
using core::i64;
using core::Random;
using core::Span;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

enum class SimulationMode : u8
{
    CPU = 0,
    GPU = 1,
    Auto = 2,
};

enum class ParticleSpace : u8
{
    World = 0,
    Local = 1,
};

enum class ParticleBlendMode : u8
{
    Alpha = 0,
    Additive = 1,
    Premultiplied = 2,
    Multiply = 3,
};

enum class ParticleRenderMode : u8
{
    Billboard = 0,
    StretchedBillboard = 1,
    HorizontalBillboard = 2,
    VerticalBillboard = 3,
    Mesh = 4,
    Trail = 5,
    Light = 6,
};

enum class ParticleEventType : u8
{
    OnBirth = 0,
    OnDeath = 1,
};

enum class EmissionMode : u8
{
    Continuous = 0,
    Burst = 1,
    ContinuousAndBurst = 2,
};

enum class EmissionShapeType : u8
{
    Point = 0,
    Sphere = 1,
    Hemisphere = 2,
    Box = 3,
    Cone = 4,
    Ring = 5,
    Circle = 6,
    Edge = 7,
};

inline constexpr int kMaxCurveKeys = 8;

// Keys 0..keyCount-1 are sorted by time; keys of equal time keep the order
// they were added in.
struct ParticleCurveFloat
{
    CurveKey keys[kMaxCurveKeys] = {};
    int keyCount = 0;

    // keyCount is clamped into 0..8.
    float Evaluate(float t) const;

    // False, with the curve unchanged, when 8 keys are held. A stored count
    // outside 0..8 (only corrupt data holds one) is clamped first.
    bool AddKey(CurveKey const& key);
    bool AddKey(float time, float value, float tangentIn, float tangentOut, CurveKeyInterpolation interpolation,
                CurveTangentMode tangentMode);

    static ParticleCurveFloat Constant(float value);
    static ParticleCurveFloat Linear(float from, float to);
    static ParticleCurveFloat Ease(float from, float to);
    static ParticleCurveFloat EaseIn(float from, float to);
    static ParticleCurveFloat EaseOut(float from, float to);
    static ParticleCurveFloat FadeOut(float value, float fadeStart);
    static ParticleCurveFloat PeakAt(float value, float peakTime);
};

// Colour stops carry RGB, alpha stops the opacity; both sorted by time.
struct ParticleCurveColor
{
    // Unused colour slots hold opaque white.
    ParticleCurveColor();

    GradientColorStop colors[kMaxCurveKeys];
    int colorCount = 0;
    GradientAlphaStop alphas[kMaxCurveKeys] = {};
    int alphaCount = 0;
    GradientInterpolation interpolation = GradientInterpolation::Srgb;

    Float4 Evaluate(float t) const;

    bool AddColor(float time, Color color);
    bool AddAlpha(float time, float alpha);
    // Adds to each list that has room; true only when both had room.
    bool AddKey(float time, Float4 color);

    static ParticleCurveColor Constant(Float4 color);
    static ParticleCurveColor Linear(Float4 from, Float4 to);
    static ParticleCurveColor FadeAlpha(Float4 color, float fadeStart);
};

struct RangeFloat
{
    float min = 0.0f;
    float max = 0.0f;
};

struct RangeFloat2
{
    Float2 min;
    Float2 max;
};

struct RangeColor
{
    Float4 min;
    Float4 max;
};

struct EmissionShape
{
    EmissionShapeType type = EmissionShapeType::Point;
    float radius = 1.0f;
    Float3 extents{1.0f, 1.0f, 1.0f};
    float angle = 0.785398185f;
    float arc = 1.0f;
    bool emitFromShell = false;

    // A local-space position and a unit emission direction; shapes lie in
    // the XZ plane and open around +Y.
    void Sample(Random& random, Float3& position, Float3& direction) const;

    static EmissionShape Point();
    static EmissionShape Sphere(float radius, bool shell);
    static EmissionShape Box(Float3 extents);
    static EmissionShape Cone(float radius, float angle);
    static EmissionShape Circle(float radius, bool shell);
    static EmissionShape Ring(float radius);
    static EmissionShape Edge(float halfLength);
};

struct FlipbookSettings
{
    bool enabled = false;
    int columns = 1;
    int rows = 1;
    float fps = 0.0f;
    bool overLifetime = true;
    int startFrame = 0;

    // (u offset, v offset, 1 / columns, 1 / rows) of the current frame.
    // Callers use it only with columns and rows of at least 1.
    Float4 FrameUV(float lifeRatio, float age) const;
};

struct TrailSettings
{
    bool enabled = false;
    int maxPoints = 16;
    float recordInterval = 0.033f;
    float lifetime = 1.0f;
    float widthStart = 0.15f;
    float widthEnd = 0.0f;
    float minVertexDistance = 0.05f;
    bool useParticleColor = true;
    Float4 trailColor{1.0f, 1.0f, 1.0f, 1.0f};

    static TrailSettings Default() { return TrailSettings(); }
};

// The ring cursor of one particle slot's trail points.
struct ParticleTrailState
{
    int head = 0;
    int count = 0;
    float lastTime = 0.0f;
    Float3 lastPosition;

    void Clear() { *this = ParticleTrailState(); }
};

struct TrailPoint
{
    Float3 position;
    float width = 0.0f;
    Float4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float time = 0.0f;
};

struct SubEmitterLink
{
    ParticleEventType trigger = ParticleEventType::OnDeath;
    int childSystemIndex = -1;
    int spawnCount = 1;
    float probability = 1.0f;
    bool inheritPosition = true;
    bool inheritVelocity = false;
    float velocityInheritFactor = 0.5f;
    bool inheritColor = false;

    static SubEmitterLink Default() { return SubEmitterLink(); }
};

} // namespace foundation::particles
