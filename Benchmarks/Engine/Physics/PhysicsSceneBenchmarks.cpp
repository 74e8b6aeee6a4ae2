// A scene's physics beside the same work done without the scene system:
//  - FixedUpdate: 1,000 dynamic boxes falling onto a plane and 50 walking
//    characters, 60 fixed steps per run from the same start, per entity and
//    step; the floor makes the world calls the step makes (forces, step,
//    contact drain, character update, body poses) directly on a world of the
//    same bodies, without components.
//  - Interpolation: 10,000 dynamic bodies written back between two poses,
//    per body; the floor is a plain loop doing the same interpolation and
//    SetLocalTransform.

#include "Engine/Physics/BodyDescription.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using engine::physics::CharacterComponent;
using engine::physics::CharacterComponentManager;
using engine::physics::PhysicsSceneSystem;
using engine::physics::RigidBodyComponent;
using engine::physics::RigidBodyComponentManager;

constexpr int kBoxes = 1000;
constexpr int kCharacters = 50;
constexpr int kSteps = 60;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kInterpolated = 10000;

// Ten layers of 10 by 10 boxes, 1.5 apart sideways and 1.2 apart in height. Box 234 is in layer 2,
// row 3, column 4, which gives (-1, 3.4, -2.5).
core::Float3 BoxPosition(int i)
{
    return {float(i % 10) * 1.5f - 7.0f, 1.0f + float(i / 100) * 1.2f, float((i / 10) % 10) * 1.5f - 7.0f};
}

// Five rows of ten, 2 apart. Walker 23 stands at (-4, 1, 24). The rows begin at z = 20, well away
// from the boxes, which start no farther out than z = 6.5.
core::Float3 CharacterPosition(int i)
{
    return {float(i % 10) * 2.0f - 10.0f, 1.0f, 20.0f + float(i / 10) * 2.0f};
}

// Builds the full scene from the same constants each time, so each run starts from the same state.
// The floor below has to be kept in line with it: the same places, plane, gravity and walking
// speed.
std::unique_ptr<scene::Scene> MakeSteppedScene()
{
    engine::physics::RegisterPhysicsComponentReflection();
    auto scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bench");
    engine::physics::AddPhysicsSceneManagers(*scene);
    auto& bodies = *scene->GetSystem<RigidBodyComponentManager>();
    scene::EntityHandle const ground = scene->CreateEntity(u8"Ground");
    RigidBodyComponent& plane = bodies.Add(ground);
    plane.motion = physics::MotionKind::Static;
    plane.layer = physics::PhysicsLayer::Static;
    plane.shape = physics::ShapeKind::Plane;
    for (int i = 0; i < kBoxes; ++i)
    {
        scene::EntityHandle const box = scene->CreateEntity(u8"Box");
        scene->SetLocalTransform(box, core::Transform(BoxPosition(i), core::Quaternion::Identity, core::Float3::One));
        bodies.Add(box);
    }
    auto& characters = *scene->GetSystem<CharacterComponentManager>();
    for (int i = 0; i < kCharacters; ++i)
    {
        scene::EntityHandle const walker = scene->CreateEntity(u8"Walker");
        scene->SetLocalTransform(walker,
                                 core::Transform(CharacterPosition(i), core::Quaternion::Identity, core::Float3::One));
        // The walking request is made once and not repeated per step; the floor sets the matching
        // sideways velocity of 1 and 0.5 in each step.
        characters.Add(walker).move(1.0f, 0.5f);
    }
    // Started last, when the ground, the boxes and the walkers are all in place.
    scene->Start();
    return scene;
}

// Seconds per entity and step. One iteration covers 1,050 * 60 = 63,000 entity steps, so 63 ms
// would show as 1 microsecond. The ground is not counted.
void PerEntityStep(benchmark::State& state)
{
    state.counters["per_entity_step"] =
        benchmark::Counter(double(kBoxes + kCharacters) * kSteps,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FixedUpdate_Quoravel(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<scene::Scene> scene = MakeSteppedScene();
        PhysicsSceneSystem& system = *scene->GetSystem<PhysicsSceneSystem>();
        state.ResumeTiming();
        // Sixty steps of 1/60 s, one simulated second. The load changes on the way as boxes land
        // and touch, so the figure is an average over falling and contact.
        for (int step = 0; step < kSteps; ++step)
            system.OnFixedUpdate(kStep);
        benchmark::DoNotOptimize(system.Events().Size());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    PerEntityStep(state);
}
// A single iteration already holds 63,000 entity steps, and each further one would need another
// scene built while the clock is stopped.
BENCHMARK(FixedUpdate_Quoravel)->Name("FixedUpdate/Quoravel")->Iterations(1);

void FixedUpdate_Floor(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        physics::PhysicsWorldSettings settings;
        settings.gravity = {0.0f, -9.81f, 0.0f};
        auto world = std::make_unique<physics::PhysicsWorld>(core::DefaultAllocator(), settings);
        physics::BodyDesc planeDesc = engine::physics::DefaultBodyDesc();
        planeDesc.motion = physics::MotionKind::Static;
        planeDesc.layer = physics::PhysicsLayer::Static;
        physics::ShapeDesc plane;
        plane.kind = physics::ShapeKind::Plane;
        plane.planeHalfExtent = 1000.0f;
        planeDesc.shapes.PushBack(plane);
        world->CreateBody(planeDesc);
        std::vector<physics::BodyId> boxes;
        // Uses the same position function as the scene, so that the same pile falls here.
        for (int i = 0; i < kBoxes; ++i)
        {
            physics::BodyDesc desc = engine::physics::DefaultBodyDesc();
            desc.shapes.PushBack(physics::ShapeDesc{});
            desc.position = BoxPosition(i);
            boxes.push_back(world->CreateBody(desc));
        }
        std::vector<physics::CharacterId> characters;
        for (int i = 0; i < kCharacters; ++i)
        {
            physics::CharacterDesc desc;
            desc.radius = 0.35f;
            desc.halfHeight = 0.55f;
            desc.maxSlopeDegrees = 50.0f;
            desc.maxStrength = 500.0f;
            desc.position = CharacterPosition(i);
            characters.push_back(world->CreateCharacter(desc));
        }
        // Sized before timing, so reading the poses back does not allocate.
        std::vector<core::Float3> positions(boxes.size());
        std::vector<core::Quaternion> rotations(boxes.size());
        core::Array<physics::ContactEvent> events;
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            // The order within a step matters: the world moves first, then its contacts are
            // drained, then the characters move against the new state, and the body poses are read
            // last.
            world->Step(kStep, 1);
            // Keeps only the contacts of the latest step; otherwise the array would grow over all
            // sixty.
            events.Clear();
            world->DrainContacts(events);
            float const gravityY = world->Gravity().y;
            for (physics::CharacterId character : characters)
            {
                core::Float3 const v = world->CharacterVelocity(character);
                // The ground state is read before UpdateCharacter, so it describes where the
                // previous update left the character.
                bool const grounded = world->GetCharacterGround(character) == physics::GroundState::OnGround;
                world->SetCharacterStrength(character, 500.0f);
                // Sideways speed is set anew each step, whatever a collision made of it. On the
                // ground the vertical speed is zero; in the air gravity adds to it, about -0.16
                // per step, so -1 becomes about -1.16. It has to be set before the update that
                // uses it.
                world->SetCharacterVelocity(character, {1.0f, grounded ? 0.0f : gravityY * kStep + v.y, 0.5f});
                world->UpdateCharacter(character, kStep);
                // The position and normal are read only for their cost, so they are marked as used
                // to keep the calls.
                benchmark::DoNotOptimize(world->CharacterPosition(character));
                benchmark::DoNotOptimize(world->CharacterGroundNormal(character));
            }
            // Reads back the pose of each box, moving or not, as the last part of the step.
            for (std::size_t i = 0; i < boxes.size(); ++i)
                world->GetBodyTransform(boxes[i], positions[i], rotations[i]);
        }
        benchmark::DoNotOptimize(events.Size());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    PerEntityStep(state);
}
BENCHMARK(FixedUpdate_Floor)->Name("FixedUpdate/Floor")->Iterations(1);

struct Interpolated
{
    std::unique_ptr<scene::Scene> scene;
    std::vector<scene::EntityHandle> entities;
};

// Started over an empty world; the components then claim bodies of their
// own with two poses each, as the fixed steps leave them.
Interpolated& InterpolatedScene()
{
    // Built once and shared by both interpolation cases, so they work on the same bodies and
    // poses.
    static Interpolated made = []
    {
        engine::physics::RegisterPhysicsComponentReflection();
        Interpolated scene;
        scene.scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"interpolated");
        engine::physics::AddPhysicsSceneManagers(*scene.scene);
        scene.scene->Start();
        auto& bodies = *scene.scene->GetSystem<RigidBodyComponentManager>();
        for (int i = 0; i < kInterpolated; ++i)
        {
            scene::EntityHandle const entity = scene.scene->CreateEntity(u8"Body");
            RigidBodyComponent& body = bodies.Add(entity);
            body.body = physics::BodyId{core::u32(i)};
            body.bodyMotion = physics::MotionKind::Dynamic;
            body.active = true;
            // A small move between two steps: y from 1 to 0.9 and z from 0 to 0.1. At a blend of
            // 0.25 the body is written at y = 0.975 and z = 0.025.
            body.previousPosition = {float(i), 1.0f, 0.0f};
            body.currentPosition = {float(i), 0.9f, 0.1f};
            body.previousRotation = core::Quaternion::Identity;
            // The turn about y runs from 0 to 0.99 in half angles, so the quaternion has unit
            // length. Its dot product with the identity is the cosine of this angle: remainders 0
            // to 3 stay above 0.9995 and take the floor's short path, 4 to 99 the full one.
            float const angle = 0.01f * float(i % 100);
            body.currentRotation = {0.0f, std::sin(angle), 0.0f, std::cos(angle)};
            scene.entities.push_back(entity);
        }
        return scene;
    }();
    return made;
}

// Seconds per body: 10 ms for the 10,000 bodies would show as 1 microsecond.
void PerBody(benchmark::State& state)
{
    state.counters["per_body"] = benchmark::Counter(
        double(kInterpolated), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Interpolation_Quoravel(benchmark::State& state)
{
    Interpolated& made = InterpolatedScene();
    PhysicsSceneSystem& system = *made.scene->GetSystem<PhysicsSceneSystem>();
    float alpha = 0.25f;
    for (auto _ : state)
    {
        system.ApplyInterpolation(alpha);
        // The blend climbs by 0.01 from 0.25 until it has passed 0.7 and then starts over, so
        // consecutive passes write different poses. The floor runs through the same values.
        alpha = alpha > 0.7f ? 0.25f : alpha + 0.01f;
        // Makes the compiler treat the written transforms as seen, so the writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    PerBody(state);
}
BENCHMARK(Interpolation_Quoravel)->Name("Interpolation/Quoravel");

void Interpolation_Floor(benchmark::State& state)
{
    Interpolated& made = InterpolatedScene();
    scene::Scene& scene = *made.scene;
    auto& bodies = *scene.GetSystem<RigidBodyComponentManager>();
    float alpha = 0.25f;
    for (auto _ : state)
    {
        for (scene::EntityHandle entity : made.entities)
        {
            RigidBodyComponent const& c = *bodies.Get(entity);
            // A straight blend: 0 gives the previous position and 1 the current one.
            core::Float3 const p = c.previousPosition + (c.currentPosition - c.previousPosition) * alpha;
            core::Quaternion a = c.previousRotation;
            core::Quaternion b = c.currentRotation;
            float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
            // A quaternion and its negative are the same rotation. A negative dot product means
            // the blend would go the long way round, so one end is flipped, and d with it, which
            // also keeps the value for acos at zero or above.
            if (d < 0.0f)
                b = {-b.x, -b.y, -b.z, -b.w}, d = -d;
            core::Quaternion q;
            // For nearly equal rotations sin(theta) comes close to zero and the division further
            // down would lose precision, so the parts are blended in a straight line instead.
            if (d > 0.9995f)
            {
                q = {a.x + (b.x - a.x) * alpha, a.y + (b.y - a.y) * alpha, a.z + (b.z - a.z) * alpha,
                     a.w + (b.w - a.w) * alpha};
                // A straight blend cuts across the arc and comes out slightly shorter than one, so
                // the length is restored.
                float const inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
            }
            else
            {
                // Here d lies between 0 and 0.9995, so acos is defined and sin(theta) stays above
                // about 0.03.
                float const theta = std::acos(d);
                float const s1 = std::sin(alpha * theta) / std::sin(theta);
                // Equals sin((1 - alpha) * theta) / sin(theta), worked out from s1 and d without
                // that further sine. With d = 0 and alpha = 0.5 both weights are about 0.707.
                float const s0 = std::cos(alpha * theta) - d * s1;
                q = {a.x * s0 + b.x * s1, a.y * s0 + b.y * s1, a.z * s0 + b.z * s1, a.w * s0 + b.w * s1};
            }
            // The current transform is read first and only position and rotation are replaced, so
            // the entity keeps its scale.
            core::Transform local = scene.GetLocalTransform(entity);
            local.position = p;
            local.rotation = q;
            scene.SetLocalTransform(entity, local);
        }
        alpha = alpha > 0.7f ? 0.25f : alpha + 0.01f;
        benchmark::ClobberMemory();
    }
    PerBody(state);
}
BENCHMARK(Interpolation_Floor)->Name("Interpolation/Floor");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {5, true});
}
