#pragma once
// The stateless script types Log, Time and Random. Their methods are static:
// Time and Random act on the ScriptRuntimeBinding of the script context
// current on the thread and answer neutral values outside a script call.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"

namespace foundation::script
{

class Log final : public core::Object
{
public:
    // "Log" in "rtti::script", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The text as it is, on the category "Script".
    static void info(core::String text);
    static void warn(core::String text);
    static void error(core::String text);
};

class Time final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Script time and the last step; 0 outside a call.
    static core::f64 now();
    static float delta();

    // The calling thread's binding, or null without a current context or
    // without the service. Not visible to scripts.
    static ScriptRuntimeBinding* Resolve();
};

class Random final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // One draw each, from the run's shared sequence.
    // In [0, 1) in steps of 2^-24; 0 outside a call.
    static float value();
    // Between the bounds in either order; min outside a call.
    static float range(float min, float max);
    // Both bounds included; min, without a draw, when max < min.
    static core::i32 intRange(core::i32 min, core::i32 max);
    // The same seed gives the same following draws.
    static void seed(core::i64 seed);
    static bool boolean();
};

} // namespace foundation::script
