// The renderer's per-frame paths beside their floors and peers, per record:
// - BuildDrawList: 100,000 records (a tenth outside the frustum) culled,
//   keyed and sorted by a view, beside the same culling and keying loop
//   followed by boost's spreadsort or std::stable_sort of the 16-byte items;
// - SortDrawItems: the radix sort alone over the same keyed items, beside
//   spreadsort and std::stable_sort (each run sorts a fresh copy);
// - ArenaRecords: 10,000 mesh records placed in a scene's frame arena per
//   frame, beside malloc and free of each record;
// - RingWrites: 1,000 256-byte blocks written into a uniform ring per frame,
//   beside memcpy into one buffer of the same size;
// - MeshCacheLookup: 1,000 uploaded meshes looked up per frame, beside
//   absl::flat_hash_map finds by the same uids.
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Render/Mesh/GpuMeshCache.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace core = foundation::core;
namespace geometry = foundation::geometry;
namespace render = foundation::render;
namespace rhi = foundation::rhi;

namespace
{

constexpr core::u32 kRecords = 100'000;
constexpr float kPi = 3.14159265f;

// Has no destructor, so the device stays valid until the process ends for the ring and the mesh
// cache that are built on it.
struct NullGpu
{
    NullGpu()
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
};

// Created on first use, so a run filtered to the sorting or arena benchmarks never makes a device.
NullGpu& Gpu()
{
    static NullGpu gpu;
    return gpu;
}

// The far distance is given twice, in the projection and in farDistance. Keep them equal: culling
// uses the first, and the depth part of the sort key uses the second. The view matrix is left at
// its default.
render::ViewCamera Camera()
{
    render::ViewCamera camera;
    camera.projection = core::Float4x4::PerspectiveFovRH(kPi / 2, 16.0f / 9.0f, 0.1f, 500.0f);
    camera.farDistance = 500.0f;
    return camera;
}

// Opaque, masked and transparent records spread in front of the camera, a
// tenth of them behind it; batch keys from a few hundred meshes.
struct Scene
{
    Scene()
    {
        // The fixed seed gives the same records in every run of one build, so timings can be
        // compared between runs.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
        std::uniform_real_distribution<float> depth(1.0f, 450.0f);
        for (core::u32 i = 0; i < kRecords; ++i)
        {
            render::RenderData* record = scene.Add<render::MeshRenderData>();
            // Values 0 to 5 are opaque, 6 and 7 masked, 8 and 9 transparent, or about 60, 20 and
            // 20 percent.
            core::u32 const kind = random() % 10;
            record->category = kind < 6   ? render::kCategoryOpaque
                               : kind < 8 ? render::kCategoryMasked
                                          : render::kCategoryTransparent;
            float const z = depth(random);
            // The sideways spread grows with distance, up to 200/450 of the depth in x and 200/900
            // in y, well inside the 90 degree frustum. At depth 45 that is 20 and 10 units. So
            // only records with index ending in 9, placed at positive z behind the camera, are
            // culled. Even at z = 1 their radius of 1 does not reach the near plane at -0.1.
            // Braces evaluate left to right, which fixes the order of the two random draws.
            record->boundsCenter =
                core::Float3{spread(random) * z / 450.0f, spread(random) * z / 900.0f, i % 10 == 9 ? z : -z};
            record->boundsRadius = 1.0f;
            // There are at most 300 different keys, so roughly 333 records share each one and the
            // sorts meet many equal batches. The multiplier is odd, so distinct values stay
            // distinct even where the product wraps, while small numbers are spread into the high
            // bits.
            record->sortKey = (random() % 300) * 2654435761u;
        }
        // Bound once here; the timed loops only rebuild the list. The view refers to the scene
        // member beside it, which is declared first and so outlives it.
        view.Bind(scene, Camera(), render::ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 1920, 1080);
    }

    render::ExtractedScene scene{core::DefaultAllocator()};
    render::RenderView view;
};

// One instance serves the draw-list and sort benchmarks, so all of them work on identical records.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The loop a renderer without the view would write: the same frustum test,
// view depth and key per record, into a plain vector.
void CullAndKey(render::RenderView const& view, std::vector<render::DrawItem>& out)
{
    // Clearing keeps the capacity, so after the first iteration the vector grows no further and
    // the loop is timed without reallocation.
    out.clear();
    core::BoundingFrustum const frustum(view.Camera().ViewProjection());
    core::Float4x4 const& v = view.Camera().view;
    float const invFar = 1.0f / view.Camera().farDistance;
    render::CategoryRegistry const& categories = render::Categories();
    for (render::RenderData const* record : view.Scene()->Items())
    {
        core::Float3 const c = record->boundsCenter;
        // Only spheres wholly outside are dropped; one that crosses a plane is kept.
        if (core::Contains(frustum, core::BoundingSphere(c, record->boundsRadius)) == core::Containment::Outside)
            continue;
        // Just the third component of the transformed centre is worked out, with the translation
        // in the fourth row, since the key needs no x or y. In this right-handed view it is
        // negative in front of the camera.
        float const z = c.x * v(0, 2) + c.y * v(1, 2) + c.z * v(2, 2) + v(3, 2);
        // The mode belongs to the category, and it shapes both the depth value and the way the key
        // is put together.
        render::SortMode const mode = categories.Sort(record->category);
        out.push_back(
            {render::MakeDrawKey(record->category, mode, record->sortKey, render::DrawKeyDepth(z, invFar, mode)),
             record});
    }
}

// The shift functor that integer_sort uses to read the key's high bits. It must order items as
// Less() does, and both look at sortKey alone.
struct KeyOf
{
    core::u64 operator()(render::DrawItem const& item, unsigned offset) const { return item.sortKey >> offset; }
};

// Equal keys compare as neither less, so std::stable_sort leaves them in extraction order while
// spreadsort gives no such promise.
bool Less(render::DrawItem const& a, render::DrawItem const& b)
{
    return a.sortKey < b.sortKey;
}

void BuildDrawList_Quoravel(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Declared outside the loop so that its storage is reused from one iteration to the next.
    core::Array<render::DrawItem> scratch;
    for (auto _ : state)
    {
        scene.view.BuildDrawList(scratch, true);
        // Makes the list's address observable, so the compiler cannot drop the work that filled
        // it.
        benchmark::DoNotOptimize(scene.view.DrawList().Data());
    }
    // Counts all 100,000 records read, although the tenth behind the camera never reaches the
    // sort.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BuildDrawList_Spreadsort(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<render::DrawItem> items;
    for (auto _ : state)
    {
        // Culling and keying are timed too, because the view's own BuildDrawList() does them as
        // part of the same call.
        CullAndKey(scene.view, items);
        boost::sort::spreadsort::integer_sort(items.begin(), items.end(), KeyOf(), Less);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BuildDrawList_StableSort(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<render::DrawItem> items;
    for (auto _ : state)
    {
        CullAndKey(scene.view, items);
        std::stable_sort(items.begin(), items.end(), Less);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The keyed items of every record, in extraction order.
std::vector<render::DrawItem> const& Unsorted()
{
    // Built once by the lambda and then only read, so each sort benchmark starts from the same
    // order.
    static std::vector<render::DrawItem> const items = []
    {
        render::RenderView const& view = TheScene().view;
        std::vector<render::DrawItem> made;
        float const invFar = 1.0f / view.Camera().farDistance;
        // There is no frustum test here, so the list holds all 100,000 records, including those
        // behind the camera.
        for (render::RenderData const* record : view.Scene()->Items())
        {
            render::SortMode const mode = render::Categories().Sort(record->category);
            // World z stands in for view depth. That agrees with CullAndKey() only while the view
            // matrix leaves z unchanged, so a moved or turned camera would need the full transform
            // here.
            made.push_back({render::MakeDrawKey(record->category, mode, record->sortKey,
                                                render::DrawKeyDepth(record->boundsCenter.z, invFar, mode)),
                            record});
        }
        return made;
    }();
    return items;
}

void SortDrawItems_Quoravel(benchmark::State& state)
{
    std::vector<render::DrawItem> const& source = Unsorted();
    core::Array<render::DrawItem> items;
    core::Array<render::DrawItem> scratch;
    items.Resize(source.size());
    for (auto _ : state)
    {
        // Restores the unsorted order; without it, each iteration after the first would sort data
        // already in order. The copy is timed in all three sort benchmarks, so it weighs equally
        // on them.
        std::memcpy(items.Data(), source.data(), source.size() * sizeof(render::DrawItem));
        // The sorted result is read from items afterwards; scratch is only working space and is
        // kept between iterations.
        render::RadixSortDrawItems(items, scratch);
        benchmark::DoNotOptimize(items.Data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void SortDrawItems_Spreadsort(benchmark::State& state)
{
    std::vector<render::DrawItem> const& source = Unsorted();
    std::vector<render::DrawItem> items(source.size());
    for (auto _ : state)
    {
        std::memcpy(items.data(), source.data(), source.size() * sizeof(render::DrawItem));
        boost::sort::spreadsort::integer_sort(items.begin(), items.end(), KeyOf(), Less);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void SortDrawItems_StableSort(benchmark::State& state)
{
    std::vector<render::DrawItem> const& source = Unsorted();
    std::vector<render::DrawItem> items(source.size());
    for (auto _ : state)
    {
        std::memcpy(items.data(), source.data(), source.size() * sizeof(render::DrawItem));
        // The standard sort normally obtains its temporary buffer inside each call, so that cost
        // falls within the timing, unlike the scratch array kept for the radix sort.
        std::stable_sort(items.begin(), items.end(), Less);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

constexpr core::u32 kArenaRecords = 10'000;

void ArenaRecords_Quoravel(benchmark::State& state)
{
    render::ExtractedScene scene(core::DefaultAllocator());
    for (auto _ : state)
    {
        // Resetting at the start of a frame drops the previous records and lets the arena reuse
        // its memory, so the timing covers steady reuse and not growth.
        scene.Reset();
        for (core::u32 i = 0; i < kArenaRecords; ++i)
        {
            render::MeshRenderData* record = scene.Add<render::MeshRenderData>();
            record->entity = i;
        }
        benchmark::DoNotOptimize(scene.Items().Data());
    }
    state.SetItemsProcessed(state.iterations() * kArenaRecords);
}

void ArenaRecords_Malloc(benchmark::State& state)
{
    std::vector<render::RenderData*> items;
    // Reserved up front, so push_back never reallocates and the loop is left with allocation,
    // construction and release.
    items.reserve(kArenaRecords);
    for (auto _ : state)
    {
        // Frees the previous frame's records, the counterpart of the scene's Reset(). The list is
        // empty on the first iteration.
        for (render::RenderData* record : items)
            std::free(record);
        items.clear();
        for (core::u32 i = 0; i < kArenaRecords; ++i)
        {
            void* memory = std::malloc(sizeof(render::MeshRenderData));
            // Built in place in the malloc block and later given to free without a destructor
            // call. This relies on the record owning nothing that needs releasing and on its base
            // sitting at the start of the block.
            auto* record = ::new (memory) render::MeshRenderData();
            record->entity = i;
            items.push_back(record);
        }
        benchmark::DoNotOptimize(items.data());
    }
    // The last iteration's records are still held when the loop ends, so they are released here,
    // outside the timing.
    for (render::RenderData* record : items)
        std::free(record);
    state.SetItemsProcessed(state.iterations() * kArenaRecords);
}

constexpr core::u32 kBlocks = 1000;
constexpr core::u32 kBlockSize = 256;

void RingWrites_Quoravel(benchmark::State& state)
{
    render::DynamicUniformRing ring(*Gpu().device, 2, kBlockSize, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst,
                                    u8"bench.ring");
    // Room for all 1,000 blocks is requested before timing starts.
    ring.Reserve(kBlocks);
    alignas(16) core::u8 block[kBlockSize] = {1, 2, 3};
    core::u32 frame = 0;
    for (auto _ : state)
    {
        ring.BeginFrame(frame++);
        for (core::u32 i = 0; i < kBlocks; ++i)
        {
            render::DynamicUniformRing::SlotRange const slot = ring.Allocate();
            // Changes one byte so that neighbouring blocks differ. The cast wraps, so block 256
            // starts with 0 again.
            block[0] = core::u8(i);
            std::memcpy(slot.cpu, block, kBlockSize);
        }
        ring.EndFrame();
        // Tells the compiler that memory may be read here, so the block writes cannot be discarded
        // as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

void RingWrites_Memcpy(benchmark::State& state)
{
    // Two regions of 1,000 x 256 = 256,000 bytes, 512,000 in total, matching the two frames given
    // to the ring.
    std::unique_ptr<core::u8[]> buffer(new core::u8[2 * kBlocks * kBlockSize]);
    alignas(16) core::u8 block[kBlockSize] = {1, 2, 3};
    core::u32 frame = 0;
    for (auto _ : state)
    {
        // Alternates between byte offsets 0 and 256,000. The counter may wrap without upsetting
        // this, as 2 divides its range.
        core::u8* region = buffer.get() + (frame++ % 2) * kBlocks * kBlockSize;
        for (core::u32 i = 0; i < kBlocks; ++i)
        {
            block[0] = core::u8(i);
            std::memcpy(region + i * kBlockSize, block, kBlockSize);
        }
        benchmark::DoNotOptimize(region);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

constexpr core::u32 kMeshes = 1000;

struct Meshes
{
    Meshes()
    {
        for (core::u32 i = 0; i < kMeshes; ++i)
        {
            auto mesh = std::make_unique<geometry::StaticMesh>();
            // The counts must not be zero, because a mesh without vertices or indices is skipped
            // in the hash map benchmark's loop.
            mesh->vertices.Resize(24);
            mesh->indices.Resize(36);
            meshes.push_back(std::move(mesh));
        }
        // Lookups in a scattered order, as draws of a sorted list visit them.
        std::mt19937 random(3);
        // Drawn with repetition, so some meshes are looked up several times and others not at all;
        // about 632 of the 1,000 are expected to appear.
        for (core::u32 i = 0; i < kMeshes; ++i)
            order.push_back(random() % kMeshes);
    }

    // Held by pointer, so a mesh keeps its address while the vector grows.
    std::vector<std::unique_ptr<geometry::StaticMesh>> meshes;
    std::vector<core::u32> order;
};

Meshes& TheMeshes()
{
    static Meshes meshes;
    return meshes;
}

void MeshCacheLookup_Quoravel(benchmark::State& state)
{
    Meshes& meshes = TheMeshes();
    render::GpuMeshCache cache(*Gpu().device, 2);
    // Uploads everything before timing, so the timed loop asks only for meshes the cache has
    // already been given.
    for (auto const& mesh : meshes.meshes)
        cache.GetOrUpload(mesh.get());
    for (auto _ : state)
    {
        core::u64 offsets = 0;
        for (core::u32 index : meshes.order)
            offsets += cache.GetOrUpload(meshes.meshes[index].get())->vertexOffset;
        // The sum exists to make each lookup's result count; consuming it keeps the loop from
        // being removed.
        benchmark::DoNotOptimize(offsets);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

void MeshCacheLookup_Absl(benchmark::State& state)
{
    Meshes& meshes = TheMeshes();
    absl::flat_hash_map<core::u64, render::GpuMesh> map;
    core::u64 offset = 0;
    for (auto const& mesh : meshes.meshes)
    {
        render::GpuMesh gpu;
        // Running offsets give the entries differing values, as if the meshes were packed one
        // after another.
        gpu.vertexOffset = offset;
        offset += mesh->VertexDataSize();
        map.emplace(mesh->uid, gpu);
    }
    for (auto _ : state)
    {
        core::u64 offsets = 0;
        for (core::u32 index : meshes.order)
        {
            geometry::StaticMesh const& mesh = *meshes.meshes[index];
            // The same test the cache makes before its lookup.
            if (mesh.VertexCount() == 0 || mesh.IndexCount() == 0)
                continue;
            // The iterator is not compared with end(), since every uid in the order was inserted
            // above.
            offsets += map.find(mesh.uid)->second.vertexOffset;
        }
        benchmark::DoNotOptimize(offsets);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

BENCHMARK(BuildDrawList_Quoravel)->Name("BuildDrawList/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildDrawList_Spreadsort)->Name("BuildDrawList/spreadsort")->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildDrawList_StableSort)->Name("BuildDrawList/stable_sort")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortDrawItems_Quoravel)->Name("SortDrawItems/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortDrawItems_Spreadsort)->Name("SortDrawItems/spreadsort")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortDrawItems_StableSort)->Name("SortDrawItems/stable_sort")->Unit(benchmark::kMicrosecond);
BENCHMARK(ArenaRecords_Quoravel)->Name("ArenaRecords/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ArenaRecords_Malloc)->Name("ArenaRecords/malloc")->Unit(benchmark::kMicrosecond);
BENCHMARK(RingWrites_Quoravel)->Name("RingWrites/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(RingWrites_Memcpy)->Name("RingWrites/memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshCacheLookup_Quoravel)->Name("MeshCacheLookup/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshCacheLookup_Absl)->Name("MeshCacheLookup/absl")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
