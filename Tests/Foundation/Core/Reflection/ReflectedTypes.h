#pragma once
// Small reflected types shared by the reflection tests: a value vector with
// operators, a hierarchy of components, and a holder with every property and
// container form.
#include "Foundation/Core/Reflection/Reflection.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core::reflection_fixtures
{

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    Vec2() = default;
    Vec2(float ax, float ay) : x(ax), y(ay) {}

    float Sum() const { return x + y; }
    void Scale(float factor)
    {
        x *= factor;
        y *= factor;
    }
};

Vec2 AddVec2(Vec2 const& a, Vec2 const& b);
Vec2 ScaleVec2(Vec2 const& v, float s);
Vec2 NegVec2(Vec2 const& v);
bool EqualsVec2(Vec2 const& a, Vec2 const& b);
float SumOf(Array<float> const& values);
void Nothing();

// Value structure pattern: fills Vec2's interned record once.
void RegisterVec2();

// Not trivially copyable: detached through its reflected constructor.
struct Label
{
    String text;
    int size = 0;
};
void RegisterLabel();

enum class Mode : i8
{
    Off = 0,
    On = 1,
    Blink = -1,
};
void RegisterMode();

struct Mat3
{
    float m[9] = {};
};

class Component : public Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }

    bool enabled = true;
    i32 hits = 0;

    void Hit() { ++hits; }
    i32 AddHits(i32 count)
    {
        hits += count;
        return hits;
    }
    float Twice(float value) const { return value * 2.0f; }
};

class AudioComponent : public Component
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    float volume = 1.0f;
};

class ReverbComponent : public Component
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
};

class LightComponent : public Component
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
};

class MarkerComponent : public Component
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
};

class Unrelated : public Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    i32 value = 7;
};

class Texture : public Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
};

// Every property form and container kind on one object.
class Holder : public Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }

    float speed = 1.5f;
    Vec2 position{1.0f, 2.0f};
    Mode mode = Mode::On;
    Array<float> weights;
    float slots[4] = {};
    i32 slotCount = 0;
    Array<RefPtr<Component>> children;
    Array<UniquePtr<Component>> owned;
    resource::Ref<Texture> texture;
    Mat3 matrix;
    i32 secret = 0;

    i32 Secret() const { return secret; }
    void SetSecret(i32 value) { secret = value; }
    float DoubleSpeed() const { return speed * 2.0f; }
};

// Registers the fixture types (idempotent) in the global registry and the
// container tables the holder's members need.
void RegisterFixtureTypes();

} // namespace foundation::core::reflection_fixtures
