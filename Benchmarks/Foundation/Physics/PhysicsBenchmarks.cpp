// The physics world beside raw Bullet, the library under it, doing the same
// work: 1,000 boxes falling into a pile on a plane (per body and step), 10,000
// closest-hit ray casts into a field of boxes, and 100 characters walking a
// course of boxes and steps (per character update) beside Bullet's kinematic
// character controller.

#include "Foundation/Physics/PhysicsWorld.h"
#include "PeerRatio.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;

constexpr int kPileSide = 10;
constexpr int kPileBodies = kPileSide * kPileSide * kPileSide;
constexpr int kPileSteps = 60;
constexpr int kRays = 10000;
constexpr int kFieldBoxes = 1000;
constexpr int kCharacters = 100;
constexpr float kStep = 1.0f / 60.0f;

// Fills a 10 by 10 layer before starting the next one up. The boxes are 1 m wide, so the spacing
// leaves gaps of 0.1 m sideways and 0.05 m upwards, and nothing overlaps at the start. Slot 234
// has x 4, z 3 and y 2, which gives (-0.6, 2.7, -1.7).
core::Float3 PileSlot(int i)
{
    int const x = i % kPileSide, z = (i / kPileSide) % kPileSide, y = i / (kPileSide * kPileSide);
    return {float(x) * 1.1f - 5.0f, 0.6f + float(y) * 1.05f, float(z) * 1.1f - 5.0f};
}

// Lays 1,000 boxes out as 25 rows of 40, with three heights in turn so that the tops are not
// level. Box 85 is column 5 of row 2 and lands at (-37.5, 0.65, -42).
core::Float3 FieldSlot(int i)
{
    return {float(i % 40) * 2.5f - 50.0f, 0.5f + float(i % 3) * 0.15f, float(i / 40) * 4.0f - 50.0f};
}

// A 100 by 100 grid at 1 m spacing over the box field, 10 m up. With a length of 20 the rays end
// at y -10, below the ground plane, so they cross it even where no box is in the way.
core::Float3 RayOrigin(int i)
{
    return {float(i % 100) - 50.0f, 10.0f, float(i / 100) - 50.0f};
}

// Raw Bullet: the world the engine's layer builds, with nothing of ours on top.
struct RawWorld
{
    // Member order matters here: the world keeps pointers to the four objects declared before it,
    // and bodies come after shapes so that they are destroyed first, while their shapes still
    // exist.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btStaticPlaneShape plane{btVector3(0, 1, 0), 0};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    RawWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        Add(&plane, 0, btVector3(0, 0, 0));
    }
    ~RawWorld()
    {
        // The bodies vector is destroyed before the world, whose own destructor still walks its
        // object list, so each body has to leave the world first.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    // Does not take ownership of the shape, which must outlive the body. A mass of 0 makes the
    // body static in Bullet, and its inertia then stays zero.
    void Add(btCollisionShape* shape, float mass, btVector3 const& at)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        // With no motion state given, Bullet takes the starting pose from this transform.
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        // Clears the default gyroscopic force. With no flags set, the body still takes on the
        // world's gravity when it is added below.
        bodies.back()->setFlags(0);
        world.addRigidBody(bodies.back().get());
    }
    void AddBox(btVector3 const& half, float mass, btVector3 const& at)
    {
        auto* box = new btBoxShape(half);
        // Replaces the margin the constructor picked, which it shrinks for thin boxes. Bullet
        // adjusts the inner extents to match, so the outer size stays at the half extents given.
        box->setMargin(0.05f);
        shapes.emplace_back(box);
        Add(box, mass, at);
    }
};

std::unique_ptr<physics::PhysicsWorld> OurWorld()
{
    physics::PhysicsWorldSettings settings;
    settings.gravity = {0.0f, -9.81f, 0.0f};
    auto world = std::make_unique<physics::PhysicsWorld>(core::DefaultAllocator(), settings);
    physics::BodyDesc ground;
    ground.shapes.EmplaceBack().kind = physics::ShapeKind::Plane;
    world->CreateBody(ground);
    return world;
}

physics::BodyDesc OurBox(physics::MotionKind motion, core::Float3 half, core::Float3 at)
{
    physics::BodyDesc desc;
    desc.motion = motion;
    // The layer follows the motion: any kind other than Dynamic is put in the Static layer.
    desc.layer = motion == physics::MotionKind::Dynamic ? physics::PhysicsLayer::Dynamic : physics::PhysicsLayer::Static;
    physics::ShapeDesc& shape = desc.shapes.EmplaceBack();
    shape.kind = physics::ShapeKind::Box;
    shape.halfExtents = half;
    desc.position = at;
    return desc;
}

void Pile_Quoravel(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The world is built and destroyed inside the timed loop, so each iteration starts from
        // the same untouched stack, and the time includes creating 1,000 bodies as well as 60
        // steps, one simulated second.
        auto world = OurWorld();
        for (int i = 0; i < kPileBodies; ++i)
            world->CreateBody(OurBox(physics::MotionKind::Dynamic, {0.5f, 0.5f, 0.5f}, PileSlot(i)));
        for (int s = 0; s < kPileSteps; ++s)
            world->Step(kStep, 1);
        core::Array<physics::ContactEvent> events;
        world->DrainContacts(events);
        benchmark::DoNotOptimize(events.Size());
    }
    // One iteration counts as 60,000 items, so the rate reads per body and step. The 64-bit
    // iteration count comes first and keeps the whole product from overflowing an int.
    state.SetItemsProcessed(state.iterations() * kPileBodies * kPileSteps);
}
BENCHMARK(Pile_Quoravel)->Name("BoxPileStep/Quoravel")->Unit(benchmark::kMillisecond);

void Pile_Bullet(benchmark::State& state)
{
    for (auto _ : state)
    {
        RawWorld raw;
        for (int i = 0; i < kPileBodies; ++i)
        {
            core::Float3 const p = PileSlot(i);
            raw.AddBox(btVector3(0.5f, 0.5f, 0.5f), 1000.0f, btVector3(p.x, p.y, p.z));
        }
        // Zero substeps makes Bullet advance by exactly the time passed in, with no accumulator or
        // interpolation, so each call is one step.
        for (int s = 0; s < kPileSteps; ++s)
            raw.world.stepSimulation(kStep, 0, kStep);
        benchmark::DoNotOptimize(raw.dispatcher.getNumManifolds());
    }
    state.SetItemsProcessed(state.iterations() * kPileBodies * kPileSteps);
}
BENCHMARK(Pile_Bullet)->Name("BoxPileStep/Bullet")->Unit(benchmark::kMillisecond);

void Rays_Quoravel(benchmark::State& state)
{
    auto world = OurWorld();
    for (int i = 0; i < kFieldBoxes; ++i)
        world->CreateBody(OurBox(physics::MotionKind::Static, {0.5f, 0.5f, 0.5f}, FieldSlot(i)));
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            physics::RayHit hit;
            hits += world->RayCast(RayOrigin(i), {0.0f, -1.0f, 0.0f}, 20.0f, hit, ~0u, true) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(Rays_Quoravel)->Name("RayCast/Quoravel");

void Rays_Bullet(benchmark::State& state)
{
    RawWorld raw;
    for (int i = 0; i < kFieldBoxes; ++i)
    {
        core::Float3 const p = FieldSlot(i);
        raw.AddBox(btVector3(0.5f, 0.5f, 0.5f), 0.0f, btVector3(p.x, p.y, p.z));
    }
    // Rays go through the broadphase, and no simulation step runs here to refresh its bounds, so
    // that is done once before timing.
    raw.world.updateAabbs();
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            core::Float3 const o = RayOrigin(i);
            // Bullet wants two end points where the other side passes a direction and a length.
            // Going from y 10 to y -10 is the same 20 m segment.
            btVector3 const from(o.x, o.y, o.z), to(o.x, o.y - 20.0f, o.z);
            // A new callback for each ray, because it carries the closest fraction found so far; a
            // reused one would reject hits farther than the last ray's.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            raw.world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(Rays_Bullet)->Name("RayCast/Bullet");

// Boxes as obstacles and 0.3 m steps, over a plane.
template <class AddBox>
void Course(AddBox&& add)
{
    for (int i = 0; i < 200; ++i)
    {
        // Ten rows of 20 at 3 m spacing. The row length is even, so a column holds one kind
        // throughout: 1 m cubes in even columns, 2 m wide slabs in odd ones. Each centre is at its
        // half height, so the shape rests on the plane.
        float const x = float(i % 20) * 3.0f - 30.0f, z = float(i / 20) * 3.0f - 15.0f;
        if (i % 2 == 0)
            add(core::Float3{0.5f, 0.5f, 0.5f}, core::Float3{x, 0.5f, z});
        else
            add(core::Float3{1.0f, 0.15f, 1.0f}, core::Float3{x, 0.15f, z});
    }
}

core::Float3 CharacterStart(int i)
{
    // The 1.5 m offset puts each character midway between course items, 0.5 m from the nearest
    // slab edge. Character 23 starts at (-10.5, 0.92, -7.5).
    return {float(i % 10) * 6.0f - 30.0f + 1.5f, 0.92f, float(i / 10) * 3.0f - 15.0f + 1.5f};
}

// Walking in circles keeps every character on the course however long it runs.
core::Float3 Walk(long frame, int i)
{
    // Turning 0.05 radians a frame at 2 m/s and 60 frames a second gives an unobstructed circle of
    // about 0.67 m radius. Adding the index puts neighbours 1 radian out of phase.
    float const t = float(frame) * 0.05f + float(i);
    return {2.0f * std::cos(t), -2.0f, 2.0f * std::sin(t)};
}

void Characters_Quoravel(benchmark::State& state)
{
    auto world = OurWorld();
    Course([&](core::Float3 half, core::Float3 at) { world->CreateBody(OurBox(physics::MotionKind::Static, half, at)); });
    std::vector<physics::CharacterId> ids;
    for (int i = 0; i < kCharacters; ++i)
    {
        physics::CharacterDesc desc;
        desc.position = CharacterStart(i);
        ids.push_back(world->CreateCharacter(desc));
    }
    long frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCharacters; ++i)
        {
            world->SetCharacterVelocity(ids[i], Walk(frame, i));
            world->UpdateCharacter(ids[i], kStep);
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(Characters_Quoravel)->Name("CharacterUpdate/Quoravel");

void Characters_Bullet(benchmark::State& state)
{
    RawWorld raw;
    btGhostPairCallback ghostPairs;
    // Has to be in place before the ghosts are added. It is what fills their overlap lists, and
    // without it their sweeps would find nothing to hit.
    raw.broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    Course([&](core::Float3 half, core::Float3 at) {
        raw.AddBox(btVector3(half.x, half.y, half.z), 0.0f, btVector3(at.x, at.y, at.z));
    });
    // The height excludes the caps, so the capsule is 1.8 m tall in all, and a centre at 0.92
    // leaves 0.02 m under it. All controllers share this one shape.
    btCapsuleShape capsule(0.3f, 1.2f);
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
    for (int i = 0; i < kCharacters; ++i)
    {
        core::Float3 const p = CharacterStart(i);
        auto ghost = std::make_unique<btPairCachingGhostObject>();
        ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        ghost->setCollisionShape(&capsule);
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        // The mask leaves out the character group, so characters pass through one another and meet
        // just the course and the ground.
        raw.world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                     btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        auto controller = std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 0.4f);
        controller->setMaxSlope(btRadians(45.0f));
        ghosts.push_back(std::move(ghost));
        controllers.push_back(std::move(controller));
    }
    long frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCharacters; ++i)
        {
            core::Float3 const v = Walk(frame, i);
            // The controller takes a displacement per step, not a velocity, hence the factor: 2
            // m/s becomes about 0.033 m. The downward part of the walk is dropped.
            controllers[i]->setWalkDirection(btVector3(v.x, 0.0f, v.z) * kStep);
            // Called directly instead of registering the controller as an action, so the world
            // itself is not stepped and the time covers character work alone.
            controllers[i]->updateAction(&raw.world, kStep);
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    // The ghosts are freed before the world, and RawWorld removes just its own bodies, so they
    // must be taken out here.
    for (auto& ghost : ghosts)
        raw.world.removeCollisionObject(ghost.get());
}
BENCHMARK(Characters_Bullet)->Name("CharacterUpdate/Bullet");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {5, true});
}
