// Extraction of particle systems into a frame's scene snapshot: billboard
// packing and the back-to-front order, mesh instances, particle lights and
// trail ribbons, and which components and systems are left out.
#include "Engine/Particles/ParticleComponents.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Materials/Pipeline.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace frender = foundation::render;
namespace fscene = foundation::scene;
using core::Float2;
using core::Float3;
using core::Float4;
using fparticles::ParticleBlendMode;
using fparticles::ParticleRenderMode;
using fparticles::ParticleStreamId;
using fparticles::StreamElementType;

// Fixture with one scene, one entity and one component playing a shared effect. Tests add systems
// to that effect or swap in their own, then extract and inspect the records. No test sets a view,
// so the expected orders and ribbons take the viewpoint to be the origin.
class ParticleExtract : public ::testing::Test
{
protected:
    ParticleExtract()
        : manager(*scene.AddSystem<ParticleEffectComponentManager>()), entity(scene.CreateEntity(u8"fx")),
          component(manager.Add(entity))
    {
        // The 7 is arbitrary but must match the rendererId checks on billboard and trail records.
        // A manager that never gets this call reports no billboard renderer, which a later test
        // depends on.
        manager.SetBillboardRendererId(7);
        manager.SetMeshRendererId(0);
        // Runs in the constructor body because effect is declared after component and is not yet
        // constructed while the initialiser list runs.
        component.SetEffect(effect);
    }

    // A system of `count` particles at the origin that live 10 s.
    fparticles::ParticleSystem& System(int count, ParticleRenderMode mode = ParticleRenderMode::Billboard)
    {
        // The size passed here stays at least one, so System(0) still adds a system, just one
        // without live particles.
        fparticles::ParticleSystem& system = *effect.AddSystem(std::max(count, 1), 1);
        // With no rate-based spawning the particle count is exactly what SpawnImmediate made, also
        // in tests that call Step.
        system.emitter.spawnRate = 0.0f;
        system.renderMode = mode;
        system.SpawnImmediate(count);
        // Written after the spawn so these values replace whatever the emitter gave. The 10 s
        // lifetime outlasts the half second that the trail test simulates.
        for (int i = 0; i < count; ++i)
        {
            (*system.Streams().Lifetimes())[i] = 10.0f;
            (*system.Streams().Positions())[i] = Float3{};
        }
        return system;
    }

    // Optional streams must exist before a test dereferences their accessor, such as Sizes() or
    // Colors(). Tests that leave a stream out are checking the fallback value used in its place.
    static void Ensure(fparticles::ParticleSystem& system, ParticleStreamId id, StreamElementType type)
    {
        system.Streams().EnsureStream(id, type);
    }

    // Each call replaces the previous snapshot, so records, instance pointers and references taken
    // from an earlier call are dead afterwards. Copy out any value that has to be compared across
    // two extractions.
    frender::ExtractedScene& Extract()
    {
        snapshot = std::make_unique<frender::ExtractedScene>(core::DefaultAllocator());
        manager.ExtractRenderData(*snapshot);
        return *snapshot;
    }

    // Picks the records that are neither meshes nor trails, in snapshot order. The mesh test comes
    // first because the cast used to read the trail flag is only meant for particle records. The
    // returned pointers outlive the vector, since the snapshot holds the records, but not the next
    // Extract().
    std::vector<ParticleBillboardRenderData const*> Billboards()
    {
        std::vector<ParticleBillboardRenderData const*> found;
        for (frender::RenderData* item : snapshot->Items())
            if (item->isMesh == 0 && !static_cast<ParticleBillboardRenderData*>(item)->trail)
                found.push_back(static_cast<ParticleBillboardRenderData*>(item));
        return found;
    }

    // Declaration order matters: manager, entity and component are all initialised from scene, so
    // it has to be constructed before them.
    fscene::Scene scene{core::DefaultAllocator(), u8"extract"};
    ParticleEffectComponentManager& manager;
    fscene::EntityHandle entity;
    ParticleEffectComponent& component;
    fparticles::ParticleEffect effect{core::StringView(u8"fx")};
    std::unique_ptr<frender::ExtractedScene> snapshot;
};

TEST_F(ParticleExtract, AnInstanceIsItsFiveFourFloatGroupsByteForByte)
{
    // Stretched mode is used because it is the one here that fills the last group; the other modes
    // tested leave its stretch factor at zero.
    fparticles::ParticleSystem& system = System(1, ParticleRenderMode::StretchedBillboard);
    Ensure(system, ParticleStreamId::Size, StreamElementType::Float2);
    Ensure(system, ParticleStreamId::Rotation, StreamElementType::Float);
    Ensure(system, ParticleStreamId::Color, StreamElementType::Float4);
    Ensure(system, ParticleStreamId::Velocity, StreamElementType::Float3);
    system.softDistance = 0.75f;
    (*system.Streams().Positions())[0] = {1, 2, 3};
    (*system.Streams().Sizes())[0] = {4, 5};
    (*system.Streams().Rotations())[0] = 6;
    (*system.Streams().Colors())[0] = {1, 0, 1, 0.5f};
    (*system.Streams().Velocities())[0] = {7, 8, 9};
    Extract();
    ASSERT_EQ(Billboards().size(), 1u);
    // Twenty floats are the 80 bytes of one instance, so reordering, padding or resizing a field
    // shifts the values and fails the comparison.
    float floats[20];
    std::memcpy(floats, Billboards()[0]->instances, sizeof floats);
    // By groups: position and width; height, rotation, orientation and soft distance; colour; UV
    // rectangle; velocity and stretch factor. The colour channels are 0 or 1 because those survive
    // the conversion to linear unchanged, which keeps this a test of layout alone.
    float const expected[20] = {1, 2, 3, 4, 5, 6, 0, 0.75f, 1, 0, 1, 0.5f, 0, 0, 1, 1, 7, 8, 9, 0.1f};
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(floats[i], expected[i]) << "float " << i;
    ParticleBillboardRenderData const& record = *Billboards()[0];
    EXPECT_EQ(record.category, 2u);
    EXPECT_EQ(record.rendererId, 7u);
    EXPECT_EQ(record.instanceCount, 1u);
    EXPECT_EQ(record.texture, nullptr);

    float const defaults[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ParticleBillboardInstance const zero;
    // Twelve bytes cover just the three floats of stretchAxis. The comparison is bytewise, so even
    // a negative zero would fail.
    EXPECT_EQ(std::memcmp(&zero.stretchAxis, defaults, 12), 0);
    // The vertex must be nine packed floats: position, UV, colour. Distinct values from 1 to 9
    // make any swap or gap visible.
    TrailVertex const vertex{{1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
    float trail[9];
    std::memcpy(trail, &vertex, sizeof trail);
    EXPECT_EQ(std::vector<float>(trail, trail + 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ParticleExtract, ModesColoursFlipbooksAndDefaults)
{
    // Expected colours follow the sRGB curve: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about
    // 0.214, while 0.04 lies on the linear part and becomes 0.04 / 12.92. Alpha is passed through
    // as is. Without a Size stream both sides are 0.1.
    struct Case
    {
        char const* what;
        ParticleRenderMode mode;
        bool sizes;
        Float4 color;
        float orientation;
        Float4 expectedColor;
        Float2 expectedSize;
        float stretch;
    } const cases[] = {
        {"camera-facing", ParticleRenderMode::Billboard, false, {0.5f, 0.5f, 0.5f, 0.5f}, 0.0f,
         {0.2140f, 0.2140f, 0.2140f, 0.5f}, {0.1f, 0.1f}, 0.0f},
        {"horizontal", ParticleRenderMode::HorizontalBillboard, true, {0.04f, 1.0f, 0.0f, 1.0f}, 2.0f,
         {0.04f / 12.92f, 1.0f, 0.0f, 1.0f}, {2.0f, 3.0f}, 0.0f},
        {"vertical", ParticleRenderMode::VerticalBillboard, false, {1, 1, 1, 1}, 1.0f, {1, 1, 1, 1}, {0.1f, 0.1f},
         0.0f},
        {"light", ParticleRenderMode::Light, false, {1, 1, 1, 1}, 0.0f, {1, 1, 1, 1}, {0.1f, 0.1f}, 0.0f},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.what);
        // A new effect per case keeps the snapshot at one record and stops streams added for one
        // case from leaking into the next.
        fparticles::ParticleEffect fresh{core::StringView(u8"fx")};
        component.SetEffect(fresh);
        fparticles::ParticleSystem& system = *fresh.AddSystem(1, 1);
        system.emitter.spawnRate = 0.0f;
        system.renderMode = item.mode;
        Ensure(system, ParticleStreamId::Color, StreamElementType::Float4);
        if (item.sizes)
            Ensure(system, ParticleStreamId::Size, StreamElementType::Float2);
        system.SpawnImmediate(1);
        (*system.Streams().Positions())[0] = Float3{};
        (*system.Streams().Colors())[0] = item.color;
        if (item.sizes)
            (*system.Streams().Sizes())[0] = {2.0f, 3.0f};
        Extract();
        ASSERT_EQ(Billboards().size(), 1u);
        ParticleBillboardInstance const& instance = Billboards()[0]->instances[0];
        EXPECT_EQ(instance.orientation, item.orientation);
        EXPECT_NEAR(instance.color.x, item.expectedColor.x, 1e-3f);
        EXPECT_NEAR(instance.color.y, item.expectedColor.y, 1e-3f);
        EXPECT_NEAR(instance.color.z, item.expectedColor.z, 1e-3f);
        // Alpha is compared exactly, unlike the colour channels, because no conversion should
        // touch it.
        EXPECT_EQ(instance.color.w, item.expectedColor.w);
        EXPECT_EQ(instance.size.x, item.expectedSize.x);
        EXPECT_EQ(instance.size.y, item.expectedSize.y);
        EXPECT_EQ(instance.stretch, item.stretch);
        // One point: the radius is the largest size (0.5 without sizes).
        EXPECT_FLOAT_EQ(Billboards()[0]->boundsRadius, item.sizes ? 3.0f : 0.5f);
        // fresh is destroyed at the end of this iteration, so the component is pointed back at the
        // fixture's effect first.
        component.SetEffect(effect);
    }

    // The cell comes from age over lifetime. With 4 by 2 cells, 5 s of 10 s gives 0.5 * 8 = cell
    // 4, which is column 0 of row 1, so the offset is (0, 0.5) and the extent (1/4, 1/2). A zero
    // lifetime must select cell 0 instead of dividing by zero.
    struct Flip
    {
        int columns;
        int rows;
        float age;
        float lifetime;
        Float4 uv;
    } const flips[] = {
        {1, 1, 5.0f, 10.0f, {0, 0, 1, 1}},
        {4, 2, 5.0f, 10.0f, {0, 0.5f, 0.25f, 0.5f}},
        {4, 2, 5.0f, 0.0f, {0, 0, 0.25f, 0.5f}},
    };
    // One system serves all flipbook cases: each iteration overwrites the grid, age and lifetime,
    // and no simulation step runs in between to change them.
    fparticles::ParticleSystem& system = System(1);
    for (Flip const& flip : flips)
    {
        system.flipbook.enabled = true;
        system.flipbook.columns = flip.columns;
        system.flipbook.rows = flip.rows;
        system.flipbook.overLifetime = true;
        (*system.Streams().Ages())[0] = flip.age;
        (*system.Streams().Lifetimes())[0] = flip.lifetime;
        Extract();
        ASSERT_EQ(Billboards().size(), 1u);
        Float4 const uv = Billboards()[0]->instances[0].uvRect;
        EXPECT_FLOAT_EQ(uv.x, flip.uv.x) << flip.columns << "x" << flip.rows << " lifetime " << flip.lifetime;
        EXPECT_FLOAT_EQ(uv.y, flip.uv.y);
        EXPECT_FLOAT_EQ(uv.z, flip.uv.z);
        EXPECT_FLOAT_EQ(uv.w, flip.uv.w);
    }
}

TEST_F(ParticleExtract, LocalSystemsFollowTheEntityAndWorldSystemsDoNot)
{
    scene.SetLocalPosition(entity, {10, 0, 0});
    fparticles::ParticleSystem& local = System(2);
    // The local particles at (0, 0, 0) and (0, 2, 0) move with the entity to (10, 0, 0) and (10,
    // 2, 0). The world system below keeps its x of 1 although it belongs to the same entity.
    local.simulationSpace = fparticles::ParticleSpace::Local;
    (*local.Streams().Positions())[1] = {0, 2, 0};
    fparticles::ParticleSystem& world = System(1);
    (*world.Streams().Positions())[0] = {1, 0, 0};
    Extract();
    ASSERT_EQ(Billboards().size(), 2u);
    EXPECT_EQ(Billboards()[0]->instances[0].position.x, 10.0f);
    EXPECT_EQ(Billboards()[0]->instances[1].position.y, 2.0f);
    EXPECT_EQ(Billboards()[0]->boundsCenter.x, 10.0f);
    EXPECT_EQ(Billboards()[0]->boundsCenter.y, 1.0f);
    // The bounds are centred between the two particles, each 1 away, and padded by the 0.5 used
    // when there is no Size stream: 1 + 0.5 = 1.5.
    EXPECT_FLOAT_EQ(Billboards()[0]->boundsRadius, 1.5f);
    EXPECT_EQ(Billboards()[1]->instances[0].position.x, 1.0f);
}

TEST_F(ParticleExtract, TheBackToFrontOrderIsAStableDescendingSort)
{
    // Draws the points through a full extraction and returns, for each drawn instance, the index
    // of the point it came from. Only positions identify a particle, so the points must be
    // distinct: the search stops at the first match and would report duplicates under one index.
    auto order = [&](std::vector<Float3> const& points, ParticleBlendMode blend)
    {
        fparticles::ParticleEffect fresh{core::StringView(u8"fx")};
        component.SetEffect(fresh);
        fparticles::ParticleSystem& system = *fresh.AddSystem(int(points.size()), 1);
        system.emitter.spawnRate = 0.0f;
        // Sorting needs both this flag and alpha blending. The additive and premultiplied cases
        // set the flag too and must still keep their spawn order.
        system.sortParticles = true;
        system.blendMode = blend;
        system.SpawnImmediate(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            (*system.Streams().Positions())[int(i)] = points[i];
        Extract();
        std::vector<int> indices;
        for (ParticleBillboardInstance const* it = Billboards()[0]->instances;
             it != Billboards()[0]->instances + points.size(); ++it)
            for (size_t i = 0; i < points.size(); ++i)
                if (it->position.x == points[i].x && it->position.y == points[i].y && it->position.z == points[i].z)
                {
                    indices.push_back(int(i));
                    break;
                }
        // The component must let go of fresh before the lambda returns and destroys it. The
        // indices are already copied, so nothing returned depends on the snapshot.
        component.SetEffect(effect);
        return indices;
    };
    std::vector<Float3> nearToFar;
    for (int i = 0; i < 33; ++i)
        nearToFar.push_back({0, 0, float(i + 1)});
    std::vector<int> reversed(33);
    // Filling through reverse iterators puts 0 in the last slot and 32 in the first, which is the
    // farthest-first order for points at distances 1 to 33.
    std::iota(reversed.rbegin(), reversed.rend(), 0);
    struct Case
    {
        char const* what;
        std::vector<Float3> points;
        ParticleBlendMode blend;
        std::vector<int> expected;
    } const cases[] = {
        {"33 ascending: runs then one merge", nearToFar, ParticleBlendMode::Alpha, reversed},
        {"5 before 3", {{0, 0, 3}, {0, 0, 5}}, ParticleBlendMode::Alpha, {1, 0}},
        {"additive is never sorted", {{0, 0, 3}, {0, 0, 5}}, ParticleBlendMode::Additive, {0, 1}},
        {"premultiplied is never sorted", {{0, 0, 3}, {0, 0, 5}}, ParticleBlendMode::Premultiplied, {0, 1}},
    };
    for (Case const& item : cases)
        EXPECT_EQ(order(item.points, item.blend), item.expected) << item.what;

    // Equal distances and 10,000 random particles: the order is that of a
    // stable sort by descending squared distance.
    std::mt19937 random(5);
    // Whole coordinates up to 20 give squared distances from 0 to 1200, at most 1201 different
    // keys for 10,000 particles, so ties are certain. These integers are exact in a float, so
    // equal distances compare as truly equal and stability is really exercised.
    std::uniform_int_distribution<int> coordinate(-20, 20);
    fparticles::ParticleEffect fresh{core::StringView(u8"fx")};
    component.SetEffect(fresh);
    fparticles::ParticleSystem& system = *fresh.AddSystem(10000, 1);
    system.emitter.spawnRate = 0.0f;
    system.SpawnImmediate(10000);
    std::vector<float> keys(10000);
    for (int i = 0; i < 10000; ++i)
    {
        Float3 const p{float(coordinate(random)), float(coordinate(random)), float(coordinate(random))};
        (*system.Streams().Positions())[i] = p;
        // Measured from the origin, the same viewpoint the ordering is expected to use.
        keys[size_t(i)] = core::LengthSquared(p);
    }
    std::vector<int> expected(10000);
    std::iota(expected.begin(), expected.end(), 0);
    // The comparison has to be strict: equal keys compare false both ways, which leaves tied
    // particles in index order.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
    // Asks for the order directly rather than reading it back from instances, because many of
    // these particles share a position and could not be told apart.
    int const* sorted = manager.BuildBackToFrontOrder(system);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(std::vector<int>(sorted, sorted + 10000), expected);
    component.SetEffect(effect);
}

TEST_F(ParticleExtract, WhatIsLeftOut)
{
    // Three billboard particles share one record, so the first case expects 1, not 3. The empty
    // light system must add neither a record nor a light.
    System(3);
    System(0, ParticleRenderMode::Light);
    struct Case
    {
        char const* what;
        std::function<void()> arrange;
        size_t records;
    } const cases[] = {
        {"as set up: the empty light system adds nothing", [] {}, 1},
        {"invisible", [&] { component.visible = false; }, 0},
        {"inactive", [&] { scene.SetActive(entity, false); }, 0},
        {"no instance", [&] { component.m_instance.Reset(); }, 0},
        {"leaving", [&] { manager.MarkLeaving(entity); }, 0},
    };
    for (Case const& item : cases)
    {
        item.arrange();
        Extract();
        EXPECT_EQ(snapshot->Size(), item.records) << item.what;
        EXPECT_TRUE(snapshot->Lights().IsEmpty()) << item.what;
    }
}

TEST_F(ParticleExtract, WithoutABillboardRendererOnlyMeshesAndLightsGo)
{
    // A second manager is needed because the fixture's already has a renderer id. It gets its own
    // entity and component but plays the same effect, so the System() calls below feed it as well.
    ParticleEffectComponentManager& fresh = *scene.AddSystem<ParticleEffectComponentManager>();
    EXPECT_FALSE(fresh.HasBillboardRenderer());
    fscene::EntityHandle other = scene.CreateEntity(u8"other");
    ParticleEffectComponent& added = fresh.Add(other);
    added.SetEffect(effect);
    // A mesh without any geometry is enough here, as the test looks only at whether a record is
    // made.
    added.mesh.SetDirect(core::MakeRef<foundation::geometry::StaticMesh>(core::DefaultAllocator()));
    System(2, ParticleRenderMode::Light);
    System(2, ParticleRenderMode::Mesh);
    fparticles::ParticleSystem& trail = System(1, ParticleRenderMode::Trail);
    trail.trail.enabled = true;
    // Storage is requested by hand because this test never calls Step.
    trail.EnsureTrailStorage();
    // A separate snapshot, since Extract() would go through the fixture's manager.
    frender::ExtractedScene out(core::DefaultAllocator());
    fresh.ExtractRenderData(out);
    // Of the three systems only the mesh one leaves a record. The light system loses its
    // billboards but still gives one light for each of its two particles.
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out.Items()[0]->isMesh, 1u);
    EXPECT_EQ(out.Lights().Size(), 2u);
}

TEST_F(ParticleExtract, LightsAreSampledAtAStrideAndTakeTheLinearColour)
{
    // At most 200 lights are made, with a stride of count / 200 rounded down and at least 1. So
    // 1000 particles step by 5 and end at 199 * 5 = 995. For 450 the stride is 2, which would give
    // 225 lights, so the cap stops at 199 * 2 = 398.
    struct Case
    {
        int particles;
        size_t lights;
        int lastIndex;
    } const cases[] = {{150, 150, 149}, {1000, 200, 995}, {450, 200, 398}, {1, 1, 0}};
    component.lightIntensity = 4.0f;
    component.lightRange = 3.0f;
    for (Case const& item : cases)
    {
        fparticles::ParticleEffect fresh{core::StringView(u8"fx")};
        component.SetEffect(fresh);
        fparticles::ParticleSystem& system = *fresh.AddSystem(item.particles, 1);
        system.emitter.spawnRate = 0.0f;
        system.renderMode = ParticleRenderMode::Light;
        Ensure(system, ParticleStreamId::Color, StreamElementType::Float4);
        system.SpawnImmediate(item.particles);
        // Each particle's x is its own index, so a light's position tells which particle was
        // sampled.
        for (int i = 0; i < item.particles; ++i)
        {
            (*system.Streams().Positions())[i] = {float(i), 0, 0};
            (*system.Streams().Colors())[i] = {1, 0.5f, 0, 0.25f};
        }
        Extract();
        ASSERT_EQ(snapshot->Lights().Size(), item.lights) << item.particles;
        frender::GpuLight const& last = snapshot->Lights()[item.lights - 1];
        EXPECT_EQ(last.position.x, float(item.lastIndex)) << item.particles;
        EXPECT_EQ(last.type, 1u);
        EXPECT_EQ(last.range, 3.0f);
        // Particle alpha scales the component's intensity: 4 * 0.25 = 1.
        EXPECT_FLOAT_EQ(last.intensity, 1.0f);
        EXPECT_EQ(last.color.x, 1.0f);
        EXPECT_NEAR(last.color.y, 0.214f, 1e-3f);
        EXPECT_EQ(last.color.z, 0.0f);
        EXPECT_EQ(last.shadowIndex, -1.0f);
        EXPECT_EQ(Billboards().size(), 1u) << "light systems also draw billboards";
    }
    component.SetEffect(effect);
}

TEST_F(ParticleExtract, MeshSystemsBecomeOneInstancedRecord)
{
    auto mesh = core::MakeRef<foundation::geometry::StaticMesh>(core::DefaultAllocator());
    component.mesh.SetDirect(mesh);
    component.meshScale = 0.5f;
    fparticles::ParticleSystem& system = System(3, ParticleRenderMode::Mesh);
    Ensure(system, ParticleStreamId::Size, StreamElementType::Float2);
    Ensure(system, ParticleStreamId::Rotation, StreamElementType::Float);
    Ensure(system, ParticleStreamId::Axis, StreamElementType::Float3);
    // The scale is meshScale times the first size component, 0.5 * 2 = 1, on all three axes. The 7
    // must have no effect, or the expected unit scale would not hold.
    for (int i = 0; i < 3; ++i)
        (*system.Streams().Sizes())[i] = {2, 7};
    (*system.Streams().Rotations())[1] = 1.0f;
    (*system.Streams().Axes())[1] = {0, 0, 0};
    (*system.Streams().Rotations())[2] = 1.0f;
    (*system.Streams().Axes())[2] = {0, 0, 2};
    (*system.Streams().Positions())[2] = {4, 0, 0};
    frender::ExtractedScene& first = Extract();
    ASSERT_EQ(first.Size(), 1u);
    auto const& record = *static_cast<frender::MultiMeshRenderData const*>(first.Items()[0]);
    EXPECT_EQ(record.mesh, mesh.Get());
    EXPECT_EQ(record.instanceCount, 3u);
    EXPECT_EQ(record.category, 0u) << "no material";
    EXPECT_EQ(record.materials, nullptr);
    // Particle 0 had no rotation written and must stay unrotated. Particle 1 has a zero axis,
    // which cannot be normalised, so the Y axis stands in. Particle 2 has an axis of length 2,
    // which must be normalised to Z before use.
    core::Float4x4 const expected[] = {
        core::Transform(Float3{}, core::Quaternion::Identity, Float3{1, 1, 1}).ToMatrix(),
        core::Transform(Float3{}, core::Quaternion::FromAxisAngle({0, 1, 0}, 1.0f), Float3{1, 1, 1}).ToMatrix(),
        core::Transform(Float3{4, 0, 0}, core::Quaternion::FromAxisAngle({0, 0, 1}, 1.0f), Float3{1, 1, 1})
            .ToMatrix(),
    };
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(record.instances[i].m[k], expected[i].m[k], 1e-6f) << "instance " << i << " element " << k;
    // Copied by value because the next Extract() destroys the snapshot that record lives in.
    core::u64 const key = record.setKey;
    core::u32 const revision = record.revision;
    frender::ExtractedScene& second = Extract();
    auto const& again = *static_cast<frender::MultiMeshRenderData const*>(second.Items()[0]);
    EXPECT_EQ(again.setKey, key);
    // The key identifies the instance set and stays put between frames, while the revision rises
    // with each extraction even though no particle changed.
    EXPECT_EQ(again.revision, revision + 1);
    frender::ExtractedScene other(core::DefaultAllocator());
    // The same component extracted into a scene with another serial must get a different key, so
    // the two sets cannot be confused.
    other.SetSceneSerial(99);
    manager.ExtractRenderData(other);
    EXPECT_NE(static_cast<frender::MultiMeshRenderData const*>(other.Items()[0])->setKey, key)
        << "another scene's set";

    struct Category
    {
        foundation::materials::BlendMode blend;
        core::u16 category;
    } const categories[] = {{foundation::materials::BlendMode::Opaque, 0},
                            {foundation::materials::BlendMode::AlphaTest, 1},
                            {foundation::materials::BlendMode::Premultiplied, 2}};
    for (Category const& item : categories)
    {
        auto material = core::MakeRef<foundation::materials::Material>(core::DefaultAllocator());
        foundation::materials::PipelineConfig config;
        config.blend = item.blend;
        material->SetPipeline(config);
        EXPECT_EQ(ParticleEffectComponentManager::MeshCategoryFor(material.Get()), item.category);
    }
}

TEST_F(ParticleExtract, TrailsBecomeCameraFacingRibbons)
{
    fparticles::ParticleSystem& system = System(1, ParticleRenderMode::Trail);
    system.trail.enabled = true;
    system.trail.maxPoints = 5;
    system.trail.widthStart = 0.2f;
    system.trail.widthEnd = 0.0f;
    system.trail.lifetime = 0.4f;
    // With a zero interval each step records a point, so five steps fill the five allowed points.
    system.trail.recordInterval = 0.0f;
    Ensure(system, ParticleStreamId::Velocity, StreamElementType::Float3);
    (*system.Streams().Positions())[0] = {0, 0, -5};
    (*system.Streams().Velocities())[0] = {1, 0, 0};
    for (int i = 0; i < 5; ++i)
        system.Step(0.1f, Float3{});
    frender::ExtractedScene& out = Extract();
    ASSERT_EQ(out.Size(), 1u);
    auto const& record = *static_cast<ParticleTrailRenderData const*>(out.Items()[0]);
    ASSERT_TRUE(record.trail);
    ASSERT_EQ(record.vertexCount, 24u) << "four segments of six vertices";
    EXPECT_EQ(record.rendererId, 7u);
    // Width runs linearly from 0.2 at the newest point to 0 at the oldest. Over five points the
    // full widths are 0.2, 0.15, 0.1, 0.05 and 0, halved here.
    float const halfWidths[] = {0.1f, 0.075f, 0.05f, 0.025f, 0.0f};
    for (int segment = 0; segment < 4; ++segment)
    {
        // Within the six vertices of a segment, 0 and 1 are the two edges at its newer end, and 2
        // and 4 those at its older end. The older width of one segment must equal the newer width
        // of the next, or the ribbon would show steps.
        TrailVertex const* v = record.vertices + 6 * segment;
        EXPECT_NEAR(core::Length(v[0].position - v[1].position) * 0.5f, halfWidths[segment], 1e-5f);
        EXPECT_NEAR(core::Length(v[2].position - v[4].position) * 0.5f, halfWidths[segment + 1], 1e-5f);
        EXPECT_EQ(v[0].uv.y, 0.0f);
        EXPECT_EQ(v[1].uv.y, 1.0f);
        EXPECT_EQ(v[0].uv.x, 0.5f);
    }
    EXPECT_FLOAT_EQ(record.vertices[0].color.w, 1.0f) << "recorded now";
    // Vertex 22 is vertex 4 of the last segment, at the oldest point. That point is four steps of
    // 0.1 s old, equal to the trail lifetime of 0.4 s, so its alpha has faded to zero.
    EXPECT_NEAR(record.vertices[22].color.w, 0.0f, 1e-5f) << "recorded a trail lifetime ago";

    // Seen end-on, every segment is dropped and no record is made.
    fparticles::ParticleEffect endOn{core::StringView(u8"fx")};
    component.SetEffect(endOn);
    fparticles::ParticleSystem& line = *endOn.AddSystem(1, 1);
    line.emitter.spawnRate = 0.0f;
    line.renderMode = ParticleRenderMode::Trail;
    line.trail.enabled = true;
    line.trail.recordInterval = 0.0f;
    Ensure(line, ParticleStreamId::Velocity, StreamElementType::Float3);
    line.SpawnImmediate(1);
    (*line.Streams().Lifetimes())[0] = 10.0f;
    (*line.Streams().Positions())[0] = {0, 0, -5};
    (*line.Streams().Velocities())[0] = {0, 0, -1};
    line.Step(0.1f, Float3{});
    // A segment needs two points, so the first step cannot produce one whatever the direction. The
    // second step adds the point that makes the end-on case real.
    EXPECT_TRUE(Extract().IsEmpty()) << "one point";
    line.Step(0.1f, Float3{});
    EXPECT_TRUE(Extract().IsEmpty()) << "pointing at the camera";
    component.SetEffect(effect);
}

} // namespace
} // namespace engine::particles
