// Reflected property writes of the render components beside direct member
// writes of the same values:
//  - IntensityWrite: 1,000,000 writes of LightComponent.intensity through its
//    property record (a float Variant checked for its exact type);
//  - ProjectionFromDouble: 1,000,000 writes of CameraComponent.projection from
//    a double Variant (the enumeration's numeric path: range check and
//    truncation toward zero).
// The Variants are made once outside the loop on both sides' behalf; the
// floor stores the same values straight into the members.

#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/RenderComponents.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "PeerRatio.h"

#include <cstring>

namespace
{

using namespace foundation;
using engine::render::CameraComponent;
using engine::render::CameraProjection;
using engine::render::LightComponent;

constexpr int kWrites = 1000000;

core::PropertyInfo const& PropertyOf(core::TypeInfo const& type, char const* name)
{
    for (core::u32 i = 0; i < type.propertyCount; ++i)
        if (std::strcmp(type.properties[i].name, name) == 0)
            return type.properties[i];
    std::abort();
}

void Count(benchmark::State& state)
{
    state.counters["per_write"] = benchmark::Counter(
        static_cast<double>(kWrites), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Writes the two values in turn through the component's property record.
template <class T>
void ReflectedWrites(benchmark::State& state, char const* property, core::Variant const (&values)[2])
{
    engine::render::RegisterRenderComponentReflection();
    core::TypeInfo const& type = core::TypeOf<T>();
    core::PropertyInfo const& written = PropertyOf(type, property);
    T component;
    core::Instance const self(&component, &type);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            benchmark::DoNotOptimize(written.set(self, values[i & 1]));
        benchmark::DoNotOptimize(component);
    }
    Count(state);
}

void IntensityWrite_Quoravel(benchmark::State& state)
{
    core::Variant const values[2] = {core::Variant::From(2.0f), core::Variant::From(3.0f)};
    ReflectedWrites<LightComponent>(state, "intensity", values);
}

void IntensityWrite_Floor(benchmark::State& state)
{
    LightComponent light;
    float const values[2] = {2.0f, 3.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            light.intensity = values[i & 1];
            // The whole component, so the store stays in memory; the member alone
            // can live in a register and the write vanish.
            benchmark::DoNotOptimize(light);
        }
    }
    Count(state);
}

void ProjectionFromDouble_Quoravel(benchmark::State& state)
{
    core::Variant const values[2] = {core::Variant::From(0.0), core::Variant::From(1.9)};
    ReflectedWrites<CameraComponent>(state, "projection", values);
}

void ProjectionFromDouble_Floor(benchmark::State& state)
{
    CameraComponent camera;
    double const values[2] = {0.0, 1.9};
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            double const number = values[i & 1];
            camera.projection = static_cast<CameraProjection>(static_cast<core::u8>(static_cast<core::i64>(number)));
            benchmark::DoNotOptimize(camera.projection);
        }
    }
    Count(state);
}

BENCHMARK(IntensityWrite_Quoravel)->Name("IntensityWrite/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(IntensityWrite_Floor)->Name("IntensityWrite/Floor")->Unit(benchmark::kMillisecond);
BENCHMARK(ProjectionFromDouble_Quoravel)->Name("ProjectionFromDouble/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(ProjectionFromDouble_Floor)->Name("ProjectionFromDouble/Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
