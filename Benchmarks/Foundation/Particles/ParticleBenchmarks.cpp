// One step of a system holding 100,000 live particles, 2,000 born and as
// many dying per step, set up by the seven initializers; beside a plain
// structure-of-arrays loop that spawns with the same draws, integrates,
// ages and swap-removes the same particles.
#include "Foundation/Particles/ParticleEffect.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{

using namespace foundation::particles;
using foundation::core::DefaultAllocator;
using foundation::core::MakeRef;

constexpr int kCapacity = 100000;
constexpr int kSpawnPerStep = 2000;
constexpr float kStep = 0.02f;
// Dies in the 50th step of its life: 50 x 2,000 particles live at the peak.
constexpr float kLifetime = 0.99f;
constexpr int kWarmSteps = 60;

void ConfigureSystem(ParticleSystem& system)
{
    RefPtr<PositionInitializer> position = MakeRef<PositionInitializer>(DefaultAllocator());
    position->shape = EmissionShape::Sphere(2.0f, false);
    system.AddInitializer(position);
    RefPtr<VelocityInitializer> velocity = MakeRef<VelocityInitializer>(DefaultAllocator());
    velocity->randomness = Float3(1.0f, 1.0f, 1.0f);
    system.AddInitializer(velocity);
    RefPtr<LifetimeInitializer> lifetime = MakeRef<LifetimeInitializer>(DefaultAllocator());
    lifetime->lifetime = RangeFloat{kLifetime, kLifetime};
    system.AddInitializer(lifetime);
    RefPtr<ColorInitializer> color = MakeRef<ColorInitializer>(DefaultAllocator());
    color->color = RangeColor{Float4(1, 0.5f, 0, 1), Float4(1, 1, 0, 0.5f)};
    system.AddInitializer(color);
    RefPtr<SizeInitializer> size = MakeRef<SizeInitializer>(DefaultAllocator());
    size->size = RangeFloat2{Float2(0.1f, 0.1f), Float2(0.3f, 0.3f)};
    system.AddInitializer(size);
    system.AddInitializer(MakeRef<RotationInitializer>(DefaultAllocator()));
    system.AddInitializer(MakeRef<MeshOrientationInitializer>(DefaultAllocator()));
    system.emitter.spawnRate = float(kSpawnPerStep) / kStep;
}

void Step100k_Quoravel(benchmark::State& state)
{
    ParticleSystem system(kCapacity, 1);
    ConfigureSystem(system);
    for (int i = 0; i < kWarmSteps; ++i)
        system.Update(kStep, Float3());
    for (auto _ : state)
    {
        system.Update(kStep, Float3());
        benchmark::DoNotOptimize(system.Streams().Positions()->Data());
    }
    state.counters["alive"] = double(system.AliveCount());
    state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Step100k_Quoravel)->Name("Step100k/Quoravel")->Unit(benchmark::kMillisecond);

// The same attributes as plain arrays, written in the same order.
struct PlainParticles
{
    explicit PlainParticles(int capacity)
        : position(capacity), velocity(capacity), startVelocity(capacity), color(capacity), size(capacity),
          age(capacity), lifetime(capacity), rotation(capacity), rotationSpeed(capacity), axis(capacity)
    {
    }

    void Spawn(Random& random)
    {
        for (int n = 0; n < kSpawnPerStep && alive < int(position.size()); ++n)
        {
            int const i = alive++;
            float const z = random.NextFloat(-1.0f, 1.0f);
            float const phi = random.NextFloat(0.0f, 6.2831855f);
            float const s = std::sqrt(1.0f - z * z);
            Float3 const dir(std::cos(phi) * s, std::sin(phi) * s, z);
            position[i] = dir * (2.0f * std::pow(random.NextFloat(), 0.333333343f));
            float const rx = random.NextFloat(-1.0f, 1.0f);
            float const ry = random.NextFloat(-1.0f, 1.0f);
            float const rz = random.NextFloat(-1.0f, 1.0f);
            velocity[i] = startVelocity[i] = Float3(rx, 1.0f + ry, rz);
            random.NextFloat();
            lifetime[i] = kLifetime;
            age[i] = 0.0f;
            float const u = random.NextFloat();
            color[i] = Float4(1, 0.5f, 0, 1) + (Float4(1, 1, 0, 0.5f) - Float4(1, 0.5f, 0, 1)) * u;
            float const v = random.NextFloat();
            size[i] = Float2(0.1f, 0.1f) + Float2(0.2f, 0.2f) * v;
            rotation[i] = 6.2831855f * random.NextFloat();
            rotationSpeed[i] = -2.0f + 4.0f * random.NextFloat();
            float const az = random.NextFloat(-1.0f, 1.0f);
            float const aphi = random.NextFloat(0.0f, 6.2831855f);
            float const as = std::sqrt(std::fmax(0.0f, 1.0f - az * az));
            axis[i] = Float3(std::cos(aphi) * as, std::sin(aphi) * as, az);
        }
    }

    void Step(Random& random)
    {
        Spawn(random);
        for (int i = 0; i < alive; ++i)
        {
            position[i] += velocity[i] * kStep;
            age[i] += kStep;
        }
        for (int i = alive - 1; i >= 0; --i)
        {
            if (age[i] < lifetime[i])
                continue;
            int const last = --alive;
            if (i < last)
            {
                position[i] = position[last];
                velocity[i] = velocity[last];
                startVelocity[i] = startVelocity[last];
                color[i] = color[last];
                size[i] = size[last];
                age[i] = age[last];
                lifetime[i] = lifetime[last];
                rotation[i] = rotation[last];
                rotationSpeed[i] = rotationSpeed[last];
                axis[i] = axis[last];
            }
        }
    }

    std::vector<Float3> position;
    std::vector<Float3> velocity;
    std::vector<Float3> startVelocity;
    std::vector<Float4> color;
    std::vector<Float2> size;
    std::vector<float> age;
    std::vector<float> lifetime;
    std::vector<float> rotation;
    std::vector<float> rotationSpeed;
    std::vector<Float3> axis;
    int alive = 0;
};

void Step100k_Floor(benchmark::State& state)
{
    PlainParticles particles(kCapacity);
    Random random(1, kParticleRandomStream);
    for (int i = 0; i < kWarmSteps; ++i)
        particles.Step(random);
    for (auto _ : state)
    {
        particles.Step(random);
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.counters["alive"] = double(particles.alive);
    state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Step100k_Floor)->Name("Step100k/Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
