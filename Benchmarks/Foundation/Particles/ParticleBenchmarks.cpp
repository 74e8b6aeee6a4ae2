// One step of a system holding 100,000 live particles, 2,000 born and as
// many dying per step, set up by the seven initializers; beside a plain
// structure-of-arrays loop that spawns with the same draws, integrates,
// ages and swap-removes the same particles. And a chain of seven behaviors
// over 100,000 particles beside plain loops doing the same arithmetic.
#include "Foundation/Particles/ParticleEffect.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using namespace foundation::particles;
using foundation::core::DefaultAllocator;
using foundation::core::MakeRef;
using foundation::core::Array;

// Matches the peak exactly: 98,000 particles survive a steady step and 2,000 more are born at the
// start of the next. A smaller value would cut spawning short.
constexpr int kCapacity = 100000;
constexpr int kSpawnPerStep = 2000;
// After 49 steps a particle's age is about 0.98, still under the lifetime of 0.99; the 50th takes
// it to about 1.0 and it dies.
constexpr float kStep = 0.02f;
// Dies in the 50th step of its life: 50 x 2,000 particles live at the peak.
constexpr float kLifetime = 0.99f;
// More than the 50 steps needed for births and deaths to balance, so that timing starts with a
// steady population.
constexpr int kWarmSteps = 60;

// The order of the initializers matters for the comparison, because PlainParticles::Spawn draws
// its random numbers in the same sequence. Adding, removing or reordering one here calls for the
// same change there.
void ConfigureSystem(ParticleSystem& system)
{
    RefPtr<PositionInitializer> position = MakeRef<PositionInitializer>(DefaultAllocator());
    position->shape = EmissionShape::Sphere(2.0f, false);
    system.AddInitializer(position);
    RefPtr<VelocityInitializer> velocity = MakeRef<VelocityInitializer>(DefaultAllocator());
    velocity->randomness = Float3(1.0f, 1.0f, 1.0f);
    system.AddInitializer(velocity);
    RefPtr<LifetimeInitializer> lifetime = MakeRef<LifetimeInitializer>(DefaultAllocator());
    // Both ends of the range are equal, so all particles live equally long and deaths per step
    // stay at the number of births 50 steps earlier.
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
    // A rate per second: 2,000 / 0.02 = 100,000, which gives 2,000 particles for each step of
    // 0.02.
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
    // Counts the peak population per step, not the number alive after the deaths. The floor
    // reports items the same way.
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

    // Appends new particles behind the living ones and stops early when the arrays are full. Every
    // draw sits in its own statement because C++ does not fix the order in which function
    // arguments are evaluated, and another order would give other particles.
    void Spawn(Random& random)
    {
        for (int n = 0; n < kSpawnPerStep && alive < int(position.size()); ++n)
        {
            int const i = alive++;
            // An even draw of z together with an even angle spreads directions evenly over the
            // sphere; s is the radius of the circle at height z.
            float const z = random.NextFloat(-1.0f, 1.0f);
            float const phi = random.NextFloat(0.0f, 6.2831855f);
            float const s = std::sqrt(1.0f - z * z);
            Float3 const dir(std::cos(phi) * s, std::sin(phi) * s, z);
            // The cube root spreads points evenly through the volume. Without it they would crowd
            // at the centre. A draw of 0.125 gives 0.5, so a distance of 1 in the sphere of radius
            // 2.
            position[i] = dir * (2.0f * std::pow(random.NextFloat(), 0.333333343f));
            float const rx = random.NextFloat(-1.0f, 1.0f);
            float const ry = random.NextFloat(-1.0f, 1.0f);
            float const rz = random.NextFloat(-1.0f, 1.0f);
            velocity[i] = startVelocity[i] = Float3(rx, 1.0f + ry, rz);
            // Drawn and thrown away: the lifetime is constant, but leaving out the draw would
            // shift all the random values after it.
            random.NextFloat();
            lifetime[i] = kLifetime;
            age[i] = 0.0f;
            float const u = random.NextFloat();
            // One draw blends all four channels together: u = 0.5 gives (1, 0.75, 0, 0.75).
            color[i] = Float4(1, 0.5f, 0, 1) + (Float4(1, 1, 0, 0.5f) - Float4(1, 0.5f, 0, 1)) * u;
            float const v = random.NextFloat();
            size[i] = Float2(0.1f, 0.1f) + Float2(0.2f, 0.2f) * v;
            rotation[i] = 6.2831855f * random.NextFloat();
            rotationSpeed[i] = -2.0f + 4.0f * random.NextFloat();
            float const az = random.NextFloat(-1.0f, 1.0f);
            float const aphi = random.NextFloat(0.0f, 6.2831855f);
            // Rounding could push the difference slightly below zero, and its square root would
            // then be NaN.
            float const as = std::sqrt(std::fmax(0.0f, 1.0f - az * az));
            axis[i] = Float3(std::cos(aphi) * as, std::sin(aphi) * as, az);
        }
    }

    // Births come first, so a new particle is moved and aged in the step it is born in. Deaths
    // come last, which is why 100,000 particles pass through the loop and 98,000 remain after a
    // steady step.
    void Step(Random& random)
    {
        Spawn(random);
        for (int i = 0; i < alive; ++i)
        {
            position[i] += velocity[i] * kStep;
            age[i] += kStep;
        }
        // Going backwards makes removal by swapping work in one pass: the last particle has been
        // tested already, so it can fill the gap without a second look. Going forwards, the one
        // moved in would be skipped.
        for (int i = alive - 1; i >= 0; --i)
        {
            if (age[i] < lifetime[i])
                continue;
            // With five alive and i = 2 dying, last becomes 4, particle 4 is copied into slot 2
            // and four remain. When the dying particle is itself the last, shrinking the count is
            // enough.
            int const last = --alive;
            if (i < last)
            {
                // Every attribute array has to be copied here. One left out would give the moved
                // particle a value from the dead one.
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
    // Slots from 0 up to this count hold living particles; the slots after it hold leftovers that
    // Spawn overwrites.
    int alive = 0;
};

void Step100k_Floor(benchmark::State& state)
{
    PlainParticles particles(kCapacity);
    // Created once and carried through all steps, so the sequence of draws continues from the
    // warm-up into the timed loop. The 1 matches the one passed to ParticleSystem.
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

// The behavior chain: gravity, drag, turbulence, collision with four planes,
// spheres and boxes, then colour, size and rotation over lifetime.
constexpr int kChainParticles = 100000;
constexpr float kChainStep = 0.016f;

// Used by both chain benchmarks, so they collide with identical obstacles.
void ConfigureCollision(CollisionBehavior& collision)
{
    collision.planeCount = 4;
    collision.sphereCount = 4;
    collision.boxCount = 4;
    for (int j = 0; j < 4; ++j)
    {
        float const side = j % 2 == 0 ? 1.0f : -1.0f;
        // Gives the normals +y, -y, +x and -x, all with distance -12. Since a point is behind a
        // plane when dot(normal, p) + 12 is negative, they wall in the region from -12 to 12 in x
        // and y, facing inwards.
        collision.planes[j] = CollisionPlane{j < 2 ? Float3(0, side, 0) : Float3(side, 0, 0), -12.0f};
        // The centres lie at -6, -2, 2 and 6 along x; the boxes use the same spacing along y, at z
        // = 3.
        collision.spheres[j] = CollisionSphere{Float3(float(j) * 4.0f - 6.0f, 0, 0), 1.5f};
        collision.boxes[j] = CollisionBox{Float3(0, float(j) * 4.0f - 6.0f, 3.0f), Float3(1, 1, 1)};
    }
}

// Starting state for both chain benchmarks. Colour and size get no values here because the chain
// writes them before anything reads them.
struct ChainParticles
{
    ChainParticles()
    {
        // A fixed seed, so that runs on the same build start from the same particles.
        Random random(3);
        position.resize(kChainParticles);
        velocity.resize(kChainParticles);
        color.resize(kChainParticles);
        size.resize(kChainParticles);
        age.resize(kChainParticles);
        lifetime.resize(kChainParticles);
        rotation.resize(kChainParticles);
        rotationSpeed.resize(kChainParticles);
        for (int i = 0; i < kChainParticles; ++i)
        {
            // Within 10 of the origin on each axis, so all particles start inside the planes at
            // 12, though some start within a sphere or box. The order of the draws does not affect
            // the comparison, as both sides take these finished values.
            position[i] = Float3(random.NextFloat(-10, 10), random.NextFloat(-10, 10), random.NextFloat(-10, 10));
            velocity[i] = Float3(random.NextFloat(-1, 1), random.NextFloat(-1, 1), random.NextFloat(-1, 1));
            lifetime[i] = 2.0f;
            age[i] = random.NextFloat(0, 2);
            rotationSpeed[i] = random.NextFloat(-2, 2);
        }
    }

    std::vector<Float3> position;
    std::vector<Float3> velocity;
    std::vector<Float4> color;
    std::vector<Float2> size;
    std::vector<float> age;
    std::vector<float> lifetime;
    std::vector<float> rotation;
    std::vector<float> rotationSpeed;
};

// Built once and handed out as const; each benchmark works on its own copy, so no run sees
// positions or velocities changed by another.
ChainParticles const& TheChainParticles()
{
    static ChainParticles const particles;
    return particles;
}

// The three curves are shared, so both sides evaluate the same ones and differ just in the code
// around them.
ParticleCurveColor const kChainColor = ParticleCurveColor::Linear(Float4(1, 1, 0, 1), Float4(1, 0, 0, 0));
ParticleCurveFloat const kChainSize = ParticleCurveFloat::EaseOut(0.1f, 0.5f);
ParticleCurveFloat const kChainSpin = ParticleCurveFloat::Linear(1.0f, 0.2f);

// The behaviors are added in the order of the floor's loops. Order affects the result: drag, for
// example, also damps the gravity added just before it.
void BehaviorChain_Quoravel(benchmark::State& state)
{
    ChainParticles const& source = TheChainParticles();
    ParticleStreamContainer streams(kChainParticles);
    Array<RefPtr<ParticleBehavior>> chain;
    chain.PushBack(MakeRef<GravityBehavior>(DefaultAllocator()));
    chain.PushBack(MakeRef<DragBehavior>(DefaultAllocator()));
    chain.PushBack(MakeRef<TurbulenceBehavior>(DefaultAllocator()));
    RefPtr<CollisionBehavior> collision = MakeRef<CollisionBehavior>(DefaultAllocator());
    ConfigureCollision(*collision);
    chain.PushBack(collision);
    RefPtr<ColorOverLifetimeBehavior> color = MakeRef<ColorOverLifetimeBehavior>(DefaultAllocator());
    color->curve = kChainColor;
    chain.PushBack(color);
    RefPtr<SizeOverLifetimeBehavior> size = MakeRef<SizeOverLifetimeBehavior>(DefaultAllocator());
    size->size = kChainSize;
    chain.PushBack(size);
    RefPtr<RotationOverLifetimeBehavior> spin = MakeRef<RotationOverLifetimeBehavior>(DefaultAllocator());
    spin->curve = kChainSpin;
    chain.PushBack(spin);
    // Has to happen before the copies below, which dereference the streams that the behaviors ask
    // for here.
    for (RefPtr<ParticleBehavior>& behavior : chain)
        behavior->DeclareStreams(streams);
    // No emitter runs in this benchmark, so the count is set by hand to make the simulator treat
    // all slots as alive.
    streams.m_aliveCount = kChainParticles;
    std::copy(source.position.begin(), source.position.end(), streams.Positions()->Data());
    std::copy(source.velocity.begin(), source.velocity.end(), streams.Velocities()->Data());
    std::copy(source.age.begin(), source.age.end(), streams.Ages()->Data());
    std::copy(source.lifetime.begin(), source.lifetime.end(), streams.Lifetimes()->Data());
    std::copy(source.rotationSpeed.begin(), source.rotationSpeed.end(), streams.RotationSpeeds()->Data());
    Random random(5);
    CPUSimulator simulator;
    ParticleUpdateContext context;
    context.deltaTime = kChainStep;
    context.random = &random;
    for (auto _ : state)
    {
        // Advanced before the step, as in the floor, because turbulence depends on the time and
        // would otherwise lag by one step.
        context.time += kChainStep;
        simulator.Simulate(streams, chain, context);
        benchmark::DoNotOptimize(streams.Velocities()->Data());
    }
    state.SetItemsProcessed(state.iterations() * kChainParticles);
}
BENCHMARK(BehaviorChain_Quoravel)->Name("BehaviorChain100k/Quoravel")->Unit(benchmark::kMillisecond);

// The share of its life that a particle has used, limited to 1: age 0.5 of 2 gives 0.25, and age 3
// of 2 gives 1. A lifetime of zero or less counts as fully used, which also avoids dividing by
// zero.
float PlainLifeRatio(float age, float lifetime)
{
    if (lifetime <= 0.0f)
        return 1.0f;
    float const ratio = age / lifetime;
    return ratio < 1.0f ? ratio : 1.0f;
}

void PlainResolve(Float3& p, Float3& v, Float3 n, float s)
{
    p = p - n * s;
    // A particle already moving away keeps its velocity; bouncing it would send it back in.
    float const vn = foundation::core::Dot(v, n);
    if (vn >= 0.0f)
        return;
    Float3 const vN = n * vn;
    // The sliding part keeps 90 percent and the part into the surface turns round at half
    // strength: with n = (0, 1, 0), v = (1, -2, 0) becomes (0.9, 1, 0).
    v = (v - vN) * 0.9f - vN * 0.5f;
}

void BehaviorChain_Floor(benchmark::State& state)
{
    // A copy, because the loop changes the particles in place and the shared source is const.
    ChainParticles particles = TheChainParticles();
    // Serves as a holder for the obstacle arrays; its own simulation is not called.
    CollisionBehavior obstacles;
    ConfigureCollision(obstacles);
    float time = 0.0f;
    int const n = kChainParticles;
    for (auto _ : state)
    {
        time += kChainStep;
        float const dt = kChainStep;
        Float3* const p = particles.position.data();
        Float3* const v = particles.velocity.data();
        Float3 const gravity = Float3(0, -1, 0) * (9.81f * dt);
        for (int i = 0; i < n; ++i)
            v[i] += gravity;
        // For this step the factor is 1 - 0.016 = 0.984. The limit at zero keeps a step longer
        // than 1 from turning velocities round.
        float const drag = std::fmax(0.0f, 1.0f - dt);
        for (int i = 0; i < n; ++i)
            v[i] *= drag;
        for (int i = 0; i < n; ++i)
        {
            // Reads positions and changes velocities only. No loop in this chain moves particles
            // by their velocity; collision alone changes positions.
            float const a = p[i].x + time;
            float const b = p[i].y + time;
            float const c = p[i].z + time;
            v[i] += Float3(std::sin(1.70000005f * b + c), std::sin(1.29999995f * c + a), std::sin(1.89999998f * a + b)) * dt;
        }
        // Obstacles are handled one after another, and each sees the position and velocity left by
        // the one before, so planes, spheres, boxes is an order to keep.
        for (int i = 0; i < n; ++i)
        {
            for (CollisionPlane const& plane : obstacles.planes)
            {
                float const s = foundation::core::Dot(plane.normal, p[i]) - plane.distance;
                if (s < 0.0f)
                    PlainResolve(p[i], v[i], plane.normal, s);
            }
            for (CollisionSphere const& sphere : obstacles.spheres)
            {
                Float3 const d = p[i] - sphere.center;
                float const length = foundation::core::Length(d);
                // The lower limit guards the division d / length: a particle at the very centre
                // has no direction to be pushed in and is left where it is.
                if (length > 0.0001f && length - sphere.radius < 0.0f)
                    PlainResolve(p[i], v[i], d / length, length - sphere.radius);
            }
            for (CollisionBox const& box : obstacles.boxes)
            {
                Float3 const d = p[i] - box.center;
                // The depth below the nearest face on each axis. The particle is inside only if
                // all three are positive, so touching a face does not count.
                Float3 const q = box.halfExtents - Float3(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
                if (!(q.x > 0.0f && q.y > 0.0f && q.z > 0.0f))
                    continue;
                // Leaves through the nearest face, x before y before z on a tie. For d = (0.9,
                // 0.2, 0) in a box of half size 1, q is (0.1, 0.8, 1), so the particle moves 0.1
                // along +x to the face.
                if (q.x <= q.y && q.x <= q.z)
                    PlainResolve(p[i], v[i], Float3(d.x < 0 ? -1.0f : 1.0f, 0, 0), -q.x);
                else if (q.y <= q.z)
                    PlainResolve(p[i], v[i], Float3(0, d.y < 0 ? -1.0f : 1.0f, 0), -q.y);
                else
                    PlainResolve(p[i], v[i], Float3(0, 0, d.z < 0 ? -1.0f : 1.0f), -q.z);
            }
        }
        // Ages are not advanced in this chain, so a particle's colour and size come out the same
        // on each iteration while its rotation keeps adding up.
        for (int i = 0; i < n; ++i)
            particles.color[i] = kChainColor.Evaluate(PlainLifeRatio(particles.age[i], particles.lifetime[i]));
        for (int i = 0; i < n; ++i)
        {
            float const w = kChainSize.Evaluate(PlainLifeRatio(particles.age[i], particles.lifetime[i]));
            particles.size[i] = Float2(w, w);
        }
        for (int i = 0; i < n; ++i)
            particles.rotation[i] += kChainSpin.Evaluate(PlainLifeRatio(particles.age[i], particles.lifetime[i])) *
                                     particles.rotationSpeed[i] * dt;
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kChainParticles);
}
BENCHMARK(BehaviorChain_Floor)->Name("BehaviorChain100k/Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
