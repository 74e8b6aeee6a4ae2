// The terrain manager's frame records on a validated device: what is left
// out (invisible, inactive, unloaded, no device), what a record holds, a
// version bump rebuilding, holes, a scaled terrain's bounding sphere, caches
// dropped once no component references their source, and the profiler scope.
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainRenderData.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Scene/Scene.h"
#include "Support/ValidatedVulkanDevice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::terrain
{
namespace
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
namespace frender = foundation::render;
using foundation::heightfield::Heightfield;
using foundation::terrain::TerrainResource;

// Checks what the terrain manager puts into an extracted frame. Each test starts from one scene
// with a single flat terrain, changes the component, the asset, the heightfield or the render
// context, then extracts into a fresh frame and reads the records or the cache counts. The
// manager, the heightfield and the retire queue are shared by the fixture, so what one extraction
// caches is still there for the next one in the same test. Records only come once SetRenderContext
// has been given a device.
class TerrainExtract : public ::testing::Test
{
protected:
    TerrainExtract() : scene(core::DefaultAllocator(), u8"terrain") {}

    // GTEST_SKIP returns from here at once, but TearDown still runs. A skipped test therefore
    // arrives there with manager still null, which is why TearDown checks its pointers.
    void SetUp() override
    {
        std::string reason;
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        retire.Initialize(m_gpu.device, 2);
        manager = AddTerrainSceneManagers(scene);
        // 129 samples a side make 128 cells of one unit each, centred on the origin. That is two
        // chunks of 64 cells along each axis, and the counts in the tests below rest on it.
        field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 129, core::Float2{128, 128}, 0.0f, 10.0f);
        asset = core::MakeRef<TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        entity = scene.CreateEntity(u8"ground");
        manager->Add(entity).terrain.SetDirect(asset);
        // The 5 is the renderer id that the records have to carry back.
        manager->SetRenderContext(m_gpu.device, 5, &retire);
    }

    void TearDown() override
    {
        // Comes before the flush, so that whatever the manager hands to the retire queue here is
        // destroyed below while the device is still open.
        if (manager != nullptr)
            manager->ClearGpu();
        if (m_gpu.device != nullptr)
        {
            // The queue may hold objects that submitted work still uses. They may only be
            // destroyed once the device is idle.
            m_gpu.device->WaitIdle();
            retire.Flush();
        }
        m_gpu.Close();
    }

    // The returned pointers come from the frame's own items, so the frame has to outlive their
    // use. The downcast is unchecked and holds because this scene has nothing but terrain to
    // extract.
    std::vector<TerrainRenderData const*> Extract(frender::ExtractedScene& frame)
    {
        manager->ExtractRenderData(frame);
        std::vector<TerrainRenderData const*> records;
        for (frender::RenderData const* item : frame.Items())
            records.push_back(static_cast<TerrainRenderData const*>(item));
        return records;
    }

    // The frame dies on return, so only the count leaves this method. The extraction still has its
    // full effect on the manager's caches.
    size_t ExtractCount()
    {
        frender::ExtractedScene frame(core::DefaultAllocator());
        return Extract(frame).size();
    }

    fscene::Scene scene;
    frender::GpuRetireQueue retire;
    TerrainComponentManager* manager = nullptr;
    core::RefPtr<Heightfield> field;
    core::RefPtr<TerrainResource> asset;
    fscene::EntityHandle entity;

private:
    foundation::testing::ValidatedVulkanDevice m_gpu;
};

TEST_F(TerrainExtract, ARecordCarriesFrameCopiesAndFallbacksWithoutSplatOrPalette)
{
    manager->Get(entity)->lodBias = 0.5f;
    frender::ExtractedScene frame(core::DefaultAllocator());
    std::vector<TerrainRenderData const*> const records = Extract(frame);
    ASSERT_EQ(records.size(), 1u);
    TerrainRenderData const& record = *records[0];
    EXPECT_EQ(record.category, 0u);
    EXPECT_EQ(record.rendererId, 5u);
    // 2 by 2 chunks, and a quadtree of one root over those four leaves: 1 + 4 = 5 nodes.
    EXPECT_EQ(record.chunkCount, 4u);
    EXPECT_EQ(record.nodeCount, 5u);
    TerrainComponentManager::ChunkCache const* const cache = manager->GetOrBuildChunks(field.Get());
    // The record points at its own copy and not at the cache's array, so a later rebuild of the
    // cache does not reach into a frame already extracted.
    EXPECT_NE(record.chunks, cache->chunks.Data());
    // Chunks are stored row by row: with two in a row, index 3 is the second chunk of the second
    // row.
    EXPECT_EQ(record.chunks[3].chunkX, 1);
    EXPECT_NE(record.heightView, nullptr);
    EXPECT_EQ(record.holeView, nullptr);
    EXPECT_EQ(record.holedMeshes, nullptr);
    EXPECT_EQ(record.heightfieldSize, 129);
    EXPECT_EQ(record.worldSize, (core::Float2{128, 128}));
    EXPECT_EQ(record.maxY, 10.0f);
    EXPECT_EQ(record.lodCount, 7u);
    // One threshold more than lodCount: seven falling values and a closing 0.
    EXPECT_EQ(std::vector<float>(record.lodThresholds, record.lodThresholds + 8),
              (std::vector<float>{1.0f, 0.25f, 0.08f, 0.03f, 0.012f, 0.005f, 0.002f, 0.0f}));
    EXPECT_EQ(record.lodBias, 0.5f);
    EXPECT_EQ(record.splatWeightsView, nullptr);
    EXPECT_EQ(record.baseAlbedoView, nullptr);
    EXPECT_EQ(record.palette.albedoView, nullptr);
    EXPECT_EQ(record.paletteLayerCount, 0u);
    EXPECT_EQ(record.heightBlendContrast, 0.25f);
    EXPECT_EQ(manager->HeightTextureCount(), 1u);
    EXPECT_EQ(manager->HoleTextureCount(), 0u);
    EXPECT_EQ(manager->HoledMeshCount(field->Uid()), 0u);
}

// The chunk serial across frames: kept while the chunks are, new whenever
// they are built again, never one seen before; records with one serial carry
// the same chunk and node bytes (the renderer keeps its culls by it).
TEST_F(TerrainExtract, ARecordKeepsItsChunkSerialUntilItsChunksAreBuiltAgain)
{
    // Same ground size but 256 cells a side, so its chunks differ from those of the fixture's
    // field. Held here so that it outlives the steps that swap it in and out.
    core::RefPtr<Heightfield> const other =
        core::MakeRef<Heightfield>(core::DefaultAllocator(), 257, core::Float2{128, 128}, 0.0f, 10.0f);
    struct Step
    {
        char const* name;
        std::function<void()> change;
        bool rebuilt;
    };
    // The steps build on each other: each starts from the caches the one before left behind, so
    // their order is part of the test.
    Step const steps[] = {
        {"the first frame", [] {}, true},
        {"the same again", [] {}, false},
        {"hidden for a frame, then shown",
         [&]
         {
             // Hiding gives no record but leaves the heightfield referenced, so the chunks survive
             // and the old serial must come back.
             manager->Get(entity)->visible = false;
             EXPECT_EQ(ExtractCount(), 0u);
             manager->Get(entity)->visible = true;
         },
         false},
        {"heights edited, version bumped",
         [&]
         {
             // The rebuild follows the version, so the edit is followed by a bump.
             field->SetSample(3, 3, 60000);
             field->BumpVersion();
         },
         true},
        {"another heightfield", [&] { asset->heightfield.SetDirect(other); }, true},
        {"the first one back: its cache was dropped", [&] { asset->heightfield.SetDirect(field); }, true},
        {"the same again", [] {}, false},
    };
    // One serial for each rebuild so far; the last entry is the one in force.
    std::vector<core::u64> seen;
    std::vector<core::u8> lastBytes;
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        frender::ExtractedScene frame(core::DefaultAllocator());
        std::vector<TerrainRenderData const*> const records = Extract(frame);
        ASSERT_EQ(records.size(), 1u);
        TerrainRenderData const& record = *records[0];
        EXPECT_NE(record.chunkSerial, 0u);
        // Chunks and nodes are copied into one byte string, because the frame that holds them ends
        // with this pass and the next pass compares against it.
        std::vector<core::u8> bytes(reinterpret_cast<core::u8 const*>(record.chunks),
                                    reinterpret_cast<core::u8 const*>(record.chunks + record.chunkCount));
        bytes.insert(bytes.end(), reinterpret_cast<core::u8 const*>(record.nodes),
                     reinterpret_cast<core::u8 const*>(record.nodes + record.nodeCount));
        if (step.rebuilt)
        {
            // Looks through all earlier serials and not just the last, so that going back to the
            // first heightfield cannot bring its old serial back.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), record.chunkSerial), 0) << "a serial seen before";
            seen.push_back(record.chunkSerial);
        }
        else
        {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(record.chunkSerial, seen.back());
            EXPECT_EQ(bytes, lastBytes) << "one serial, other chunks";
        }
        lastBytes = bytes;
    }
}

// Each cause is undone before the next is tried, and the single record in the middle shows that
// nothing else was holding the terrain back.
TEST_F(TerrainExtract, InvisibleInactiveUnloadedOrDeviceLessTerrainsGiveNoRecord)
{
    manager->Get(entity)->visible = false;
    EXPECT_EQ(ExtractCount(), 0u);
    manager->Get(entity)->visible = true;
    scene.SetActive(entity, false);
    EXPECT_EQ(ExtractCount(), 0u);
    scene.SetActive(entity, true);
    asset->heightfield.SetDirect(nullptr);
    EXPECT_EQ(ExtractCount(), 0u);
    asset->heightfield.SetDirect(field);
    EXPECT_EQ(ExtractCount(), 1u);

    // The terrain is still visible, active and loaded here; dropping the GPU side alone is enough
    // to stop its records.
    manager->ClearGpu();
    EXPECT_EQ(manager->HeightTextureCount(), 0u);
    EXPECT_EQ(ExtractCount(), 0u);
    manager->SetRenderContext(nullptr, 5, &retire);
    EXPECT_EQ(ExtractCount(), 0u);
}

TEST_F(TerrainExtract, AVersionBumpRebuildsAndHolesBringTheirTextureAndMeshes)
{
    frender::ExtractedScene first(core::DefaultAllocator());
    foundation::rhi::TextureView* const before = Extract(first)[0]->heightView;
    frender::ExtractedScene same(core::DefaultAllocator());
    EXPECT_EQ(Extract(same)[0]->heightView, before);
    EXPECT_EQ(retire.PendingCount(), 0u);

    // Nine samples, 10 to 12 on both axes, well inside chunk 0 and off its borders, so no
    // neighbouring chunk becomes holed.
    for (int z = 10; z < 13; ++z)
        for (int x = 10; x < 13; ++x)
            field->SetHole(x, z, true);
    field->BumpVersion();
    frender::ExtractedScene next(core::DefaultAllocator());
    std::vector<TerrainRenderData const*> const records = Extract(next);
    ASSERT_EQ(records.size(), 1u);
    // The replaced height texture and its view, both waiting in the queue.
    EXPECT_EQ(retire.PendingCount(), 2u);
    EXPECT_EQ(manager->HeightTextureCount(), 1u);
    EXPECT_NE(records[0]->holeView, nullptr);
    ASSERT_EQ(records[0]->holedMeshCount, 1u);
    EXPECT_EQ(records[0]->holedMeshes[0].chunk, 0u);
    EXPECT_TRUE(records[0]->chunks[0].hasHoles);
    EXPECT_EQ(manager->HoledMeshCount(field->Uid()), 1u);
    EXPECT_EQ(manager->HoleTextureCount(), 1u);
}

TEST_F(TerrainExtract, AScaledTerrainsSphereCoversItsWorldBox)
{
    scene.SetLocalTransform(entity, core::Transform({10, 0, 0}, core::Quaternion::Identity, {4, 4, 4}));
    frender::ExtractedScene frame(core::DefaultAllocator());
    std::vector<TerrainRenderData const*> const records = Extract(frame);
    ASSERT_EQ(records.size(), 1u);
    // Half-extents (64, 0, 64) at scale 4: every corner of the world box is inside.
    EXPECT_NEAR(records[0]->boundsCenter.x, 10.0f, 1e-3f);
    // The samples are all at height 0, so the box is flat: 4 * sqrt(64 * 64 * 2) is about 362.04.
    EXPECT_NEAR(records[0]->boundsRadius, 4.0f * std::sqrt(64.0f * 64.0f * 2.0f), 1e-2f);
    EXPECT_EQ(records[0]->world(0, 0), 4.0f);
}

TEST_F(TerrainExtract, CachesGoOnceNoComponentReferencesTheirSource)
{
    EXPECT_EQ(ExtractCount(), 1u);
    EXPECT_EQ(manager->ChunkCacheCount(), 1u);
    // Hidden: still referenced, so the caches stay.
    manager->Get(entity)->visible = false;
    EXPECT_EQ(ExtractCount(), 0u);
    EXPECT_EQ(manager->HeightTextureCount(), 1u);
    manager->RemoveComponent(entity);
    // Nothing is extracted, yet this call is what drops the caches: removing the component does
    // not have to do it, the next extraction does.
    EXPECT_EQ(ExtractCount(), 0u);
    EXPECT_EQ(manager->HeightTextureCount(), 0u);
    EXPECT_EQ(manager->ChunkCacheCount(), 0u);
    EXPECT_EQ(retire.PendingCount(), 2u);
}

TEST_F(TerrainExtract, ExtractionIsTimedUnderItsProfilerScope)
{
    foundation::profiler::Profiler& profiler = foundation::profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    // A non-fatal check, so that a failure here still reaches EndFrame and Disarm. The profiler is
    // one global object and would otherwise stay armed for later tests.
    EXPECT_EQ(ExtractCount(), 1u);
    profiler.EndFrame();
    profiler.Disarm();
    ASSERT_NE(profiler.LatestFrame(), nullptr);
    // The scope may have been recorded on any thread, so all of them are searched.
    bool found = false;
    for (foundation::profiler::ThreadFrame const& thread : profiler.LatestFrame()->threads)
        for (foundation::profiler::ScopeEvent const& event : thread.events)
            found = found || profiler.NameOf(event.nameId) == core::BasicStringView<char8_t>(u8"Terrain.Extract");
    EXPECT_TRUE(found);
}

} // namespace
} // namespace engine::terrain
