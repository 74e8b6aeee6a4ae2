/*
 * Exercises GpuMeshCache against a recording device, so uploads, pool growth and reclaiming are
 * checked without a GPU. A mesh goes in through GetOrUpload, which hands back an entry with its
 * pool ranges. When a content change or the release of the mesh makes those ranges obsolete, they
 * become a retired record, and calls to Tick age that record until its bytes return to the pool.
 * The tests therefore depend on the exact order of uploads, releases and ticks. The fixture gives
 * each test a fresh device and cache, while the count of warnings lives for the whole process.
 */
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Mesh/GpuMeshCache.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Foundation/Rhi/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingDevice;

// A mesh of `vertices` vertices and `indices` indices (a fan over them).
void Fill(geometry::StaticMesh& mesh, u32 vertices, u32 indices,
          geometry::IndexBuffer::Format format = geometry::IndexBuffer::Format::UInt32)
{
    mesh.vertices.Resize(vertices);
    mesh.indices = geometry::IndexBuffer(format);
    mesh.indices.Resize(indices);
    // Indices wrap around the vertices: with 24 vertices, index 24 is 0 again. Zero vertices give
    // all-zero indices instead of a modulo by zero, which the warning test needs for a mesh with
    // indices but no vertices.
    for (u32 i = 0; i < indices; ++i)
        mesh.indices.Set(i, vertices > 0 ? i % vertices : 0);
}

// Meshes made through MakeRef have a control block, so the cache can notice when the last strong
// reference goes. A mesh on the stack gives it no such signal.
core::RefPtr<geometry::StaticMesh> CountedMesh(u32 vertices, u32 indices)
{
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    Fill(*mesh, vertices, indices);
    return mesh;
}

class MeshCache : public ::testing::Test
{
protected:
    RecordingDevice device;
    // Declared after the device it refers to, so it is destroyed first. The 2 is the number of
    // frames in flight, which sets how many ticks a retired range waits.
    GpuMeshCache cache{device, 2};
};

TEST_F(MeshCache, UploadsIntoPoolRangesOnceAndAgainAfterAContentChange)
{
    core::RefPtr<geometry::StaticMesh> mesh = CountedMesh(24, 36);
    GpuMesh const* gpu = cache.GetOrUpload(mesh.Get());
    ASSERT_NE(gpu, nullptr);
    EXPECT_NE(gpu->vertexBuffer, nullptr);
    EXPECT_EQ(gpu->vertexOffset, 0u);
    EXPECT_EQ(gpu->indexCount, 36u);
    EXPECT_TRUE(gpu->index32);
    EXPECT_EQ(gpu->skinBuffer, nullptr);
    EXPECT_EQ(cache.Size(), 1u);
    // Both pools are created at a fixed size by the first upload, however small the mesh is. No
    // skin pool appears, as this mesh has no skinning data.
    EXPECT_EQ(device.Lines("CreateBuffer"), (std::vector<std::string>{"CreateBuffer mesh.vertexPool 4194304",
                                                                      "CreateBuffer mesh.indexPool 1048576"}));

    // Unchanged content returns the same entry and retires nothing.
    GpuMesh const* again = cache.GetOrUpload(mesh.Get());
    EXPECT_EQ(again, gpu);
    EXPECT_EQ(cache.RetiredCount(), 0u);

    mesh->ContentChanged();
    GpuMesh const* changed = cache.GetOrUpload(mesh.Get());
    ASSERT_NE(changed, nullptr);
    // The first upload took 24 vertices of 52 bytes, so the next range starts at byte 1248. The
    // indices likewise move on by 36 x 4 = 144 bytes.
    EXPECT_EQ(changed->vertexOffset, 24u * 52u) << "new ranges; the old ones may still be read by frames in flight";
    EXPECT_EQ(changed->indexOffset, 36u * 4u);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.RetiredCount(), 1u);

    cache.Tick();
    EXPECT_EQ(cache.RetiredCount(), 1u);
    // FreeVertexBytes counts ranges that were handed back, not the untouched rest of the pool, so
    // it is 0 here although most of the pool is unused.
    EXPECT_EQ(cache.FreeVertexBytes(), 0u);
    cache.Tick();
    EXPECT_EQ(cache.RetiredCount(), 0u) << "freed by the second tick with 2 frames in flight";
    EXPECT_EQ(cache.FreeVertexBytes(), 24u * 52u);
}

TEST_F(MeshCache, ReleasingTheLastReferenceEvictsAtTheNextTick)
{
    core::RefPtr<geometry::StaticMesh> kept = CountedMesh(3, 3);
    core::RefPtr<geometry::StaticMesh> dropped = CountedMesh(4, 6);
    ASSERT_NE(cache.GetOrUpload(kept.Get()), nullptr);
    ASSERT_NE(cache.GetOrUpload(dropped.Get()), nullptr);
    core::RefControl* const control = dropped->Control();
    EXPECT_EQ(control->weak.load(), 2) << "the cache holds a weak reference";
    EXPECT_EQ(dropped->RefCount(), 1u) << "but no strong one";
    // Releasing the mesh does not touch the cache by itself. The next tick finds the object gone,
    // drops the entry and retires its ranges.
    dropped.Reset();
    cache.Tick();
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.RetiredCount(), 1u);
    // The tick that evicts does not count towards the wait, so two more are needed, three in all.
    // Ranges retired by an upload between ticks are free after two.
    cache.Tick();
    cache.Tick();
    EXPECT_EQ(cache.RetiredCount(), 0u);
    EXPECT_EQ(cache.FreeVertexBytes(), 4u * 52u);
}

TEST_F(MeshCache, EntriesLeftAfterAnEvictionAreStillFoundWithTheirRanges)
{
    core::RefPtr<geometry::StaticMesh> first = CountedMesh(3, 3);
    core::RefPtr<geometry::StaticMesh> second = CountedMesh(3, 3);
    core::RefPtr<geometry::StaticMesh> third = CountedMesh(3, 3);
    cache.GetOrUpload(first.Get());
    // Copied by value, because the eviction below may move entries and a pointer into the cache
    // could then show another mesh's ranges.
    GpuMesh const secondBefore = *cache.GetOrUpload(second.Get());
    GpuMesh const thirdBefore = *cache.GetOrUpload(third.Get());
    first.Reset();
    cache.Tick();
    ASSERT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.GetOrUpload(third.Get())->vertexOffset, thirdBefore.vertexOffset);
    EXPECT_EQ(cache.GetOrUpload(second.Get())->vertexOffset, secondBefore.vertexOffset);
    EXPECT_EQ(cache.RetiredCount(), 1u) << "nothing was uploaded again";
    second.Reset();
    third.Reset();
    cache.Tick();
    EXPECT_EQ(cache.Size(), 0u);
    // The record of the first mesh was made by the previous tick and has aged by one of its two,
    // so it is still counted beside the two new ones.
    EXPECT_EQ(cache.RetiredCount(), 3u) << "the first record waits one more tick";
}

// The entry moved into an evicted one's place keeps its own content
// version: found as it is, not uploaded again.
TEST_F(MeshCache, AnEntryMovedByAnEvictionIsFoundAtItsContentVersion)
{
    core::RefPtr<geometry::StaticMesh> first = CountedMesh(3, 3);
    core::RefPtr<geometry::StaticMesh> moved = CountedMesh(3, 3);
    cache.GetOrUpload(first.Get());
    cache.GetOrUpload(moved.Get());
    // Two changes bring this mesh to a different content version from the first one. If the move
    // left the evicted entry's version behind, the next look-up would see a mismatch and upload
    // again.
    moved->ContentChanged();
    moved->ContentChanged();
    GpuMesh const before = *cache.GetOrUpload(moved.Get());
    ASSERT_EQ(cache.RetiredCount(), 1u) << "the first upload of the changed mesh";
    first.Reset();
    cache.Tick();
    ASSERT_EQ(cache.Size(), 1u);
    ASSERT_EQ(cache.RetiredCount(), 2u);
    // Looked up twice, so that a needless upload on either look-up would show in the offsets or in
    // the retired count.
    for (int frame = 0; frame < 2; ++frame)
    {
        GpuMesh const* const found = cache.GetOrUpload(moved.Get());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->vertexOffset, before.vertexOffset);
        EXPECT_EQ(found->indexOffset, before.indexOffset);
    }
    EXPECT_EQ(cache.RetiredCount(), 2u) << "nothing was uploaded again";
    moved->ContentChanged();
    EXPECT_NE(cache.GetOrUpload(moved.Get())->vertexOffset, before.vertexOffset) << "a later change still uploads";
    EXPECT_EQ(cache.RetiredCount(), 3u);
}

TEST_F(MeshCache, MeshesThatAreNotCountedStayUntilCleared)
{
    geometry::StaticMesh mesh;
    Fill(mesh, 3, 3, geometry::IndexBuffer::Format::UInt16);
    GpuMesh const* gpu = cache.GetOrUpload(&mesh);
    ASSERT_NE(gpu, nullptr);
    EXPECT_FALSE(gpu->index32);
    for (int i = 0; i < 4; ++i)
        cache.Tick();
    EXPECT_EQ(cache.Size(), 1u);
    // Clear drops the entry at once and destroys the pool buffers too, without waiting for ticks.
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(device.liveBuffers, 0);
}

TEST_F(MeshCache, ASkinnedMeshWithoutASkinningStreamGetsNoSkinRange)
{
    core::RefPtr<geometry::SkinnedMesh> mesh = core::MakeRef<geometry::SkinnedMesh>(core::DefaultAllocator());
    Fill(*mesh, 4, 6);
    GpuMesh const* gpu = cache.GetOrUpload(mesh.Get());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->skinBuffer, nullptr);

    // One skinning element for each of the 4 vertices. ContentChanged must follow, or the cache
    // would return the entry made without a skin range.
    mesh->skinning.Resize(4);
    mesh->ContentChanged();
    gpu = cache.GetOrUpload(mesh.Get());
    ASSERT_NE(gpu, nullptr);
    EXPECT_NE(gpu->skinBuffer, nullptr);
    EXPECT_EQ(gpu->skinOffset, 0u);
    // The skin pool is created when a mesh first needs it, hence exactly one creation after two
    // uploads.
    EXPECT_EQ(device.Lines("CreateBuffer mesh.skinPool").size(), 1u);
}

TEST_F(MeshCache, PoolsThatCannotGrowGiveNullAndGiveBackWhatWasTaken)
{
    // The device refuses buffers of this name, so the vertex range is already taken when the index
    // pool fails.
    device.failBuffers.insert("mesh.indexPool");
    core::RefPtr<geometry::StaticMesh> mesh = CountedMesh(8, 12);
    EXPECT_EQ(cache.GetOrUpload(mesh.Get()), nullptr);
    EXPECT_EQ(cache.Size(), 0u);
    // The 8 x 52 = 416 bytes come back without any tick, since no entry was ever made for them.
    // The retry then takes the same bytes, which brings the free count back to 0.
    EXPECT_EQ(cache.FreeVertexBytes(), 8u * 52u) << "the vertex range went back to its pool";
    device.failBuffers.clear();
    EXPECT_NE(cache.GetOrUpload(mesh.Get()), nullptr) << "tried again next time";
    EXPECT_EQ(cache.FreeVertexBytes(), 0u);
}

// Global, because the log sink is a plain function and is registered here with a null user
// pointer.
std::vector<std::string> g_warnings;

bool CaptureWarning(void*, bool isError, char const* message)
{
    if (!isError)
        g_warnings.push_back(message);
    return true;
}

// One process-wide count: every unuploadable mesh of these tests is here.
TEST(GpuMeshCacheWarnings, UnuploadableMeshesAreReportedEightTimesThenSilently)
{
    RecordingDevice device;
    GpuMeshCache cache(device, 2);
    // A null mesh returns null without using up a warning: the eight messages counted below all
    // come from the loop.
    EXPECT_EQ(cache.GetOrUpload(nullptr), nullptr);
    rhi::SetLogSink(&CaptureWarning, nullptr);
    geometry::StaticMesh noIndices;
    Fill(noIndices, 24, 0);
    geometry::StaticMesh noVertices;
    Fill(noVertices, 0, 3);
    noVertices.name = core::String(u8"crate");
    // Nine failures, the second of them with the named mesh. The eighth message, at index 7,
    // carries the note that later ones are suppressed.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cache.GetOrUpload(i == 1 ? &noVertices : &noIndices), nullptr);
    // The sink is removed before the checks, so later log output does not reach g_warnings.
    rhi::SetLogSink(nullptr, nullptr);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(device.liveBuffers, 0);

    std::string const unnamed = "[GpuMeshCache] mesh '<unnamed>' not uploadable: 24 vertices, 0 indices (indexed "
                                "draw path needs both non-zero) - skipping.";
    ASSERT_EQ(g_warnings.size(), 8u) << "the ninth is silent";
    EXPECT_EQ(g_warnings[0], unnamed);
    EXPECT_EQ(g_warnings[1], "[GpuMeshCache] mesh 'crate' not uploadable: 0 vertices, 3 indices (indexed draw path "
                             "needs both non-zero) - skipping.");
    EXPECT_EQ(g_warnings[6], unnamed);
    EXPECT_EQ(g_warnings[7], unnamed + " Further such warnings suppressed.");
}

} // namespace
} // namespace foundation::render
