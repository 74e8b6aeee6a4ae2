#pragma once
// Reflected types that show every path of the Luau binding: method families
// across a base and a derived class, value and object properties, plain and
// polymorphic containers, operators, constructors, an enum under a script
// name, and a component reached through a scene.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Script/ScriptContext.h"

#include <functional>
#include <vector>

namespace foundation::script::testing
{

// A value type: scripts get copies.
struct Shade
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Not trivially copyable: scripts get handles into its owner.
struct Label
{
    core::String text;
};

enum class Tone : int
{
    Low = 1,
    High = 5,
};

class Part : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::String describe() const { return core::String(u8"part"); }
    float weigh(float gravity) const { return mass * gravity; }

    float mass = 2.0f;
};

class Wheel final : public Part
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::String describeWheel() const { return core::String(u8"wheel"); }
    float weighWithLoad(float gravity, float load) const { return mass * gravity + load; }

    float radius = 0.5f;
};

// Its display name is another type's name: names resolve by display name
// first.
class Axle final : public Part
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::String describeAxle() const { return core::String(u8"axle"); }

    // Named like Part's mass and like the method: the one hides the base's
    // property, the method hides the other.
    float axleMass = 5.0f;
    int hidden = 3;
};

class Rig final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Rig() = default;
    explicit Rig(float startSpeed) : speed(startSpeed) {}

    float scale(float by) const { return speed * by; }
    // Remembers the current script context in SeenContext().
    void noteContext() const;
    float scaleBoth(float a, float b) const { return speed * a * b; }
    // The int it receives, to show how script numbers arrive as ints.
    int whole(int value) const { return value; }
    core::String title() const { return core::String(u8"rig"); }
    static core::RefPtr<Rig> make();

    float speed = 1.5f;
    Shade tint;
    Label label;
    core::Array<Label> labels;
    core::Array<core::RefPtr<Part>> parts;
    core::Array<float> samples;
};

// Plain values of each kind scripts see as numbers or booleans, as
// arguments, results and properties.
class Dial final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Each argument as it arrives: an int, a float and a double.
    double mix(int whole, float part, double precise) const { return whole + static_cast<double>(part) + precise; }
    bool above(double limit) const { return level > limit; }
    void reset() { level = 0.0; }

    int turns = -3;
    double level = 0.1;
    float trim = 0.1f;
    bool armed = true;
};

// Operators: Knot + Knot, Knot * float, -Knot, Knot == Knot.
struct Knot
{
    float x = 0.0f;
    float y = 0.0f;

    static Knot Add(Knot a, Knot b) { return {a.x + b.x, a.y + b.y}; }
    static Knot Scale(Knot a, float by) { return {a.x * by, a.y * by}; }
    static Knot Negate(Knot a) { return {-a.x, -a.y}; }
    static bool Same(Knot a, Knot b) { return a.x == b.x && a.y == b.y; }
};

// Derived from Knot: operators take exactly their parameter types.
struct TwistedKnot : Knot
{
};

struct Gear
{
    float teeth = 12.0f;
    float spin() const { return teeth * 2.0f; }
};

class GearManager final : public scene::ComponentManager<Gear>
{
};

IScriptContext*& SeenContext();

// Signal.fire() from a script runs SignalHandler(), so tests can act from
// inside script code as engine code would.
struct Signal
{
    static void fire();
};
std::function<void()>& SignalHandler();

// The reflected name of Tone; scripts see it only as "Tone".
inline constexpr char kToneReflectedName[] = "LuauBindTone";

// Registers every type above in the global registry (once) and gives them
// in registration order, with the facades' Entity.
std::vector<core::TypeInfo const*> BindingTypes();

// A property name of 160 bytes: 'n' repeated.
char const* LongPropertyName();

} // namespace foundation::script::testing
