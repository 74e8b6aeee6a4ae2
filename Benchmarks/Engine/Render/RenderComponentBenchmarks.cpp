// The per-frame paths of the render component managers beside plain floors:
//  - MeshWalk: every mesh component of a 100,000-entity scene in dense order,
//    skipping those leaving, with its resolved mesh, visibility, fade, colour
//    and the entity's world matrix (what a frame's extraction reads first);
//    the floor walks the same values as one array of records.
//  - SurfaceRaycast: 64 rays against 1,024 box meshes (12 triangles each)
//    through the mesh manager's ray cast; the floor runs the same slab and
//    triangle tests over an array of local transforms, composing and
//    inverting each entity's matrix per ray as the manager does.
//  - InstanceUpkeep: 10,000 instance transforms rewritten one by one with
//    SetInstance, then the revision compared as extraction does to decide on
//    a rebuild; the floor writes a plain array and bumps a counter.

#include "Engine/Render/RenderComponents.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using core::Float3;
using core::Float4x4;
using engine::render::MeshComponent;
using engine::render::MeshComponentManager;

// Pairs three component-manager paths with hand-written loops that do the same arithmetic on plain
// arrays. The walk and ray cases each share one static scene, built on first use with its
// transforms updated once, and the floors take their input from that same scene or from copies
// made while building it. The instance case needs no scene and works on a lone component. Each
// timed loop passes its result to DoNotOptimize, so the work cannot be dropped, and reports a cost
// per component, ray or instance.
constexpr std::size_t kWalked = 100000;
// Boxes stand in a square grid, so 32 per side makes 32 * 32 = 1,024.
constexpr std::size_t kBoxesPerSide = 32;
constexpr std::size_t kRays = 64;
constexpr std::size_t kInstances = 10000;

// Makes a cube of side 1 centred on the origin, with eight shared corners. Bits 0, 1 and 2 of the
// corner number choose the positive side on x, y and z: corner 5 (binary 101) is (0.5, -0.5, 0.5).
core::RefPtr<geometry::StaticMesh> UnitBox()
{
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    for (int corner = 0; corner < 8; ++corner)
    {
        geometry::StaticMeshVertex vertex;
        vertex.position = {(corner & 1) != 0 ? 0.5f : -0.5f, (corner & 2) != 0 ? 0.5f : -0.5f,
                           (corner & 4) != 0 ? 0.5f : -0.5f};
        mesh->vertices.PushBack(vertex);
    }
    // Each row goes around the rim of one face, so that the split into (0, 1, 2) and (0, 2, 3)
    // covers it: corners 0, 1, 3, 2 become triangles 0-1-3 and 0-3-2. In plain counting order the
    // two triangles would overlap.
    core::u32 const faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    mesh->indices.Resize(36);
    for (auto const& face : faces)
    {
        mesh->indices.AddTriangle(face[0], face[1], face[2]);
        mesh->indices.AddTriangle(face[0], face[2], face[3]);
    }
    // Has to follow the vertices, from which the bounds come; the ray floor tests these bounds
    // before any triangle.
    mesh->CalculateBounds();
    return mesh;
}

// Deterministic small numbers for positions.
struct Steps
{
    std::uint32_t state = 12345;
    float Next()
    {
        // The 32-bit state wraps around on overflow, which is well defined for unsigned integers,
        // so every run yields the same sequence.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits and divides by 2^24, giving values from 0 up to but not
        // including 1. A float holds 24 bits exactly, so nothing rounds up to 1; a state of
        // 0x80000000 gives 0.5.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

// MeshWalk -------------------------------------------------------------------

struct WalkWorld
{
    std::unique_ptr<scene::Scene> scene;
    core::RefPtr<geometry::StaticMesh> mesh;
};

// The static is filled by a lambda that runs on the first call only, so whichever walk case comes
// first pays for the scene, outside its timed loop.
WalkWorld& Walked()
{
    static WalkWorld world = []
    {
        WalkWorld made;
        made.scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"walk");
        engine::render::AddRenderSceneManagers(*made.scene);
        made.mesh = UnitBox();
        MeshComponentManager& meshes = *made.scene->GetSystem<MeshComponentManager>();
        Steps steps;
        for (std::size_t i = 0; i < kWalked; ++i)
        {
            scene::EntityHandle const entity = made.scene->CreateEntity(u8"m");
            made.scene->SetLocalPosition(entity, {steps.Next() * 100, 0, steps.Next() * 100});
            MeshComponent& mesh = meshes.Add(entity);
            mesh.mesh.SetDirect(made.mesh);
            // Hides every seventh entity from the first on, 14,286 of the 100,000, so the
            // visibility branch is taken both ways. The fade cycles through 0, 0.25 and 0.5.
            mesh.visible = (i % 7) != 0;
            mesh.fade = static_cast<float>(i % 3) * 0.25f;
        }
        made.scene->UpdateTransforms();
        return made;
    }();
    return world;
}

void MeshWalk_Quoravel(benchmark::State& state)
{
    WalkWorld& walk = Walked();
    MeshComponentManager& meshes = *walk.scene->GetSystem<MeshComponentManager>();
    for (auto _ : state)
    {
        float sum = 0.0f;
        core::Span<scene::EntityHandle const> const owners = meshes.OwnerHandles();
        for (core::u32 i = 0; i < owners.Size(); ++i)
        {
            MeshComponent const* mesh = meshes.GetAt(i, owners[i]);
            // The null test has to come first, as GetAt may give no component for an owner. The
            // floor repeats the visibility and mesh tests, so both loops add up the same 85,714
            // entries.
            if (mesh == nullptr || !mesh->visible || mesh->mesh.Get() == nullptr)
                continue;
            Float4x4 const world = walk.scene->GetWorldMatrix(owners[i]);
            sum += world.m[12] + mesh->fade + mesh->color.r;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Divides by all 100,000 components, the skipped ones included, since they are visited too.
    state.counters["per_component"] = benchmark::Counter(
        static_cast<double>(kWalked), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct FlatMesh
{
    Float4x4 world;
    core::Color color;
    geometry::StaticMesh const* mesh = nullptr;
    float fade = 0.0f;
    bool visible = true;
};

// Copies the values into one array before timing, hidden entries included, so that the timed loop
// takes the same branches as the manager's walk. GetAt is dereferenced directly here because the
// setup removes no component.
void MeshWalk_Floor(benchmark::State& state)
{
    WalkWorld& world = Walked();
    std::vector<FlatMesh> flat;
    MeshComponentManager& meshes = *world.scene->GetSystem<MeshComponentManager>();
    core::Span<scene::EntityHandle const> const owners = meshes.OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        MeshComponent const& mesh = *meshes.GetAt(i, owners[i]);
        flat.push_back({world.scene->GetWorldMatrix(owners[i]), mesh.color, mesh.mesh.Get(), mesh.fade, mesh.visible});
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (FlatMesh const& mesh : flat)
        {
            if (!mesh.visible || mesh.mesh == nullptr)
                continue;
            sum += mesh.world.m[12] + mesh.fade + mesh.color.r;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_component"] = benchmark::Counter(
        static_cast<double>(kWalked), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// SurfaceRaycast -------------------------------------------------------------

struct RayWorld
{
    std::unique_ptr<scene::Scene> scene;
    core::RefPtr<geometry::StaticMesh> mesh;
    std::vector<core::Transform> locals;
    std::vector<Float3> origins;
};

// Places unit boxes 2 apart, with centres from 0 to 62 on x and z, and starts the rays at height
// 10 above that area. The boxes fill about a quarter of the ground, so most rays miss. A ray that
// hits meets the top face at 0.5, a distance of 9.5.
RayWorld& Rays()
{
    static RayWorld world = []
    {
        RayWorld made;
        made.scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"rays");
        engine::render::AddRenderSceneManagers(*made.scene);
        made.mesh = UnitBox();
        MeshComponentManager& meshes = *made.scene->GetSystem<MeshComponentManager>();
        for (std::size_t x = 0; x < kBoxesPerSide; ++x)
        {
            for (std::size_t z = 0; z < kBoxesPerSide; ++z)
            {
                scene::EntityHandle const entity = made.scene->CreateEntity(u8"box");
                made.scene->SetLocalPosition(entity, {static_cast<float>(x) * 2.0f, 0, static_cast<float>(z) * 2.0f});
                meshes.Add(entity).mesh.SetDirect(made.mesh);
                // Keeps each local transform in entity order, so that the floor can compose the
                // matrices without touching the scene.
                made.locals.push_back(made.scene->GetLocalTransform(entity));
            }
        }
        Steps steps;
        for (std::size_t i = 0; i < kRays; ++i)
            made.origins.push_back({steps.Next() * 62.0f, 10.0f, steps.Next() * 62.0f});
        made.scene->UpdateTransforms();
        return made;
    }();
    return world;
}

void SurfaceRaycast_Quoravel(benchmark::State& state)
{
    RayWorld& world = Rays();
    scene::ISceneSurfaceQuery* query = world.scene->GetSystem<MeshComponentManager>()->AsSurfaceQuery();
    core::Function<bool(scene::EntityHandle)> const everyone{};
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (Float3 const& origin : world.origins)
        {
            scene::SceneSurfaceHit hit;
            // The hit is read only when the call reports one, so misses add nothing to the sum,
            // just as in the floor.
            if (query->RaycastSurface(*world.scene, origin, {0, -1, 0}, 100.0f, everyone, hit))
                sum += hit.distance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_ray"] = benchmark::Counter(
        static_cast<double>(kRays), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Applies only the upper 3x3 part and leaves out the translation in e[12] to e[14], because a
// direction must not shift with the box's position. The result is not normalised, so a ray
// parameter means the same in local and world space.
Float3 TransformVector(Float3 v, Float4x4 const& m)
{
    float const* const e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
            v.x * e[2] + v.y * e[6] + v.z * e[10]};
}

// Narrows the interval from near to far axis by axis and rejects the ray once it is empty. For the
// unit box, a ray from (0, 10, 0) pointing down meets y at 10.5 and 9.5, leaving 9.5 to 10.5, so
// it is admitted; with far already at 9 it is rejected. Starting near at 0 ignores boxes behind
// the origin.
bool SlabsAdmit(core::AABB const& box, Float3 o, Float3 d, float far)
{
    float near = 0.0f;
    float const origin[3] = {o.x, o.y, o.z};
    float const direction[3] = {d.x, d.y, d.z};
    float const lo[3] = {box.min.x, box.min.y, box.min.z};
    float const hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this pair of planes never crosses them, and dividing by its direction
        // would give infinities or NaN. It can only hit if its origin already lies between them,
        // borders included.
        if (std::fabs(direction[axis]) < 1e-12f)
        {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis])
                return false;
            continue;
        }
        float const t1 = (lo[axis] - origin[axis]) / direction[axis];
        float const t2 = (hi[axis] - origin[axis]) / direction[axis];
        // Taking the smaller and larger of the two crossings puts them in order whichever way the
        // ray points.
        near = std::fmax(near, std::fmin(t1, t2));
        far = std::fmin(far, std::fmax(t1, t2));
        if (near > far)
            return false;
    }
    return true;
}

// Finds the nearest hit over all boxes. best starts at the 100-unit limit of the other case and
// shrinks with each hit, so later boxes that lie farther away fail the slab test and skip their
// triangles.
void SurfaceRaycast_Floor(benchmark::State& state)
{
    RayWorld& world = Rays();
    geometry::StaticMesh const& mesh = *world.mesh;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (Float3 const& origin : world.origins)
        {
            float best = 100.0f;
            bool found = false;
            for (core::Transform const& local : world.locals)
            {
                Float4x4 const inverse = core::Inverse(local.ToMatrix());
                Float3 const localOrigin = core::TransformPoint(origin, inverse);
                Float3 const localDirection = TransformVector({0, -1, 0}, inverse);
                if (!SlabsAdmit(mesh.bounds, localOrigin, localDirection, best))
                    continue;
                geometry::MeshRayHit hit;
                if (geometry::RaycastMesh(mesh, localOrigin, localDirection, best, hit))
                {
                    best = hit.distance;
                    found = true;
                }
            }
            // The flag tells a miss from a hit: best still holds 100 when nothing was struck, and
            // adding that would spoil the sum.
            if (found)
                sum += best;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_ray"] = benchmark::Counter(
        static_cast<double>(kRays), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// InstanceUpkeep -------------------------------------------------------------

void InstanceUpkeep_Quoravel(benchmark::State& state)
{
    engine::render::InstancedMeshComponent set;
    set.Clear();
    for (std::size_t i = 0; i < kInstances; ++i)
        set.Add(Float4x4::Identity());
    float offset = 0.0f;
    for (auto _ : state)
    {
        // Changes the values written in each iteration: in the third, instance 5 gets an x
        // translation of 3 + 5 = 8.
        offset += 1.0f;
        for (core::u32 i = 0; i < kInstances; ++i)
        {
            Float4x4 moved = Float4x4::Identity();
            moved.m[12] = offset + static_cast<float>(i);
            set.SetInstance(i, moved);
        }
        // The comparison must come before the cached revision is brought up to date; the other way
        // round it would always find them equal.
        bool const rebuild = set.instanceRevision != set.cachedRevision;
        set.cachedRevision = set.instanceRevision;
        benchmark::DoNotOptimize(rebuild);
        benchmark::DoNotOptimize(set.instances.Data());
    }
    state.counters["per_instance"] = benchmark::Counter(
        static_cast<double>(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Mimics the upkeep with one matrix store and one increment per instance, so the revision grows by
// 10,000 per iteration. Starting at 1 against a cached 0 makes them differ from the outset.
void InstanceUpkeep_Floor(benchmark::State& state)
{
    std::vector<Float4x4> instances(kInstances, Float4x4::Identity());
    std::uint32_t revision = 1;
    std::uint32_t cached = 0;
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset += 1.0f;
        for (std::size_t i = 0; i < kInstances; ++i)
        {
            Float4x4 moved = Float4x4::Identity();
            moved.m[12] = offset + static_cast<float>(i);
            instances[i] = moved;
            ++revision;
        }
        bool const rebuild = revision != cached;
        cached = revision;
        benchmark::DoNotOptimize(rebuild);
        benchmark::DoNotOptimize(instances.data());
    }
    state.counters["per_instance"] = benchmark::Counter(
        static_cast<double>(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(MeshWalk_Quoravel)->Name("MeshWalk/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshWalk_Floor)->Name("MeshWalk/Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(SurfaceRaycast_Quoravel)->Name("SurfaceRaycast/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(SurfaceRaycast_Floor)->Name("SurfaceRaycast/Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceUpkeep_Quoravel)->Name("InstanceUpkeep/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceUpkeep_Floor)->Name("InstanceUpkeep/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
