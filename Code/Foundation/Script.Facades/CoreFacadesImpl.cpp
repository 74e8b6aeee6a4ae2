/*
 * Builds the reflection records of three script types and implements their static methods. A
 * StaticType call goes through BuiltOnce, which runs the matching Describe function the first time
 * and returns the same record afterwards. Logging needs no binding, while the time and random
 * methods fetch it through Time::Resolve on each call and keep no pointer between calls. Draws and
 * reseeding therefore change the generator stored in the binding itself.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/CoreFacades.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace foundation::script
{

namespace
{

// Built once on first use, kept until exit.
template <class T, core::TypeData (*Describe)()>
core::TypeInfo const& BuiltOnce()
{
    // Each pair of T and Describe has its own static, initialised once even when threads race; the
    // returned reference points into it, so it must not become a plain local.
    static core::TypeData const data = Describe();
    return data.info;
}

core::TypeData DescribeLog()
{
    return core::TypeBuilder<Log>("Log", "rtti::script", &core::Object::StaticType())
        .Method<&Log::info>("info")
        .Method<&Log::warn>("warn")
        .Method<&Log::error>("error")
        .Constructor<>()
        .Build();
}

core::TypeData DescribeTime()
{
    return core::TypeBuilder<Time>("Time", "rtti::script", &core::Object::StaticType())
        .Method<&Time::now>("now")
        .Method<&Time::delta>("delta")
        .Constructor<>()
        .Build();
}

core::TypeData DescribeRandom()
{
    return core::TypeBuilder<Random>("Random", "rtti::script", &core::Object::StaticType())
        .Method<&Random::value>("value")
        .Method<&Random::range>("range")
        .Method<&Random::intRange>("intRange")
        .Method<&Random::seed>("seed", "seed")
        .Method<&Random::boolean>("boolean")
        .Constructor<>()
        .Build();
}

void Write(core::LogLevel level, core::String const& text)
{
    // The text goes in as an argument, not as the format, so braces in a script's message are
    // printed rather than parsed.
    core::Logf(level, u8"Script", u8"{}", text.View());
}

} // namespace

core::TypeInfo const& Log::StaticType()
{
    return BuiltOnce<Log, &DescribeLog>();
}

core::TypeInfo const& Time::StaticType()
{
    return BuiltOnce<Time, &DescribeTime>();
}

core::TypeInfo const& Random::StaticType()
{
    return BuiltOnce<Random, &DescribeRandom>();
}

void Log::info(core::String text)
{
    Write(core::LogLevel::Info, text);
}

void Log::warn(core::String text)
{
    Write(core::LogLevel::Warning, text);
}

void Log::error(core::String text)
{
    Write(core::LogLevel::Error, text);
}

ScriptRuntimeBinding* Time::Resolve()
{
    return CurrentRuntimeBinding();
}

core::f64 Time::now()
{
    ScriptRuntimeBinding const* binding = Resolve();
    return binding != nullptr ? binding->time : 0.0;
}

float Time::delta()
{
    ScriptRuntimeBinding const* binding = Resolve();
    return binding != nullptr ? binding->delta : 0.0f;
}

float Random::value()
{
    ScriptRuntimeBinding* binding = Time::Resolve();
    return binding != nullptr ? binding->random.NextFloat() : 0.0f;
}

float Random::range(float min, float max)
{
    ScriptRuntimeBinding* binding = Time::Resolve();
    return binding != nullptr ? binding->random.NextFloat(min, max) : min;
}

core::i32 Random::intRange(core::i32 min, core::i32 max)
{
    ScriptRuntimeBinding* binding = Time::Resolve();
    // Tested before drawing, so a reversed range leaves the sequence where it was: intRange(5, 2)
    // gives 5. Equal bounds still reach the generator.
    if (binding == nullptr || max < min)
        return min;
    return binding->random.NextInt(min, max);
}

void Random::seed(core::i64 seed)
{
    // Replaces the whole generator, dropping its earlier state. A negative seed wraps modulo 2^64,
    // so -1 becomes 18446744073709551615 and stays distinct from every other seed.
    if (ScriptRuntimeBinding* binding = Time::Resolve())
        binding->random = core::Random(static_cast<core::u64>(seed), core::Random::kDefaultSequence);
}

bool Random::boolean()
{
    ScriptRuntimeBinding* binding = Time::Resolve();
    // Without a binding the && stops before the draw and the answer is false.
    return binding != nullptr && binding->random.NextBool();
}

} // namespace foundation::script
