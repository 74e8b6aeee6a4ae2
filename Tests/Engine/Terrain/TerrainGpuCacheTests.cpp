// The terrain's GPU caches on a validated device: reuse without upload for
// one version, replacement through the retire queue (or at once without
// one), palette rebuilds on tile-scale changes, optional maps, holed chunk
// meshes, and sizes beyond the device refused.
#include "Engine/Terrain/TerrainHoledMesh.h"
#include "Engine/Terrain/TerrainSplatTexture.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Terrain/SplatWeights.h"
#include "Support/ValidatedVulkanDevice.h"

#include <gtest/gtest.h>
#include <vector>

namespace engine::terrain
{
namespace
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;
using foundation::heightfield::Heightfield;
using foundation::terrain::SplatWeights;
using foundation::terrain::TerrainPaletteData;

// Drives the terrain's GPU caches directly, without a scene or a manager. A test asks a cache for
// the same source several times and judges the answer by the returned views, the device's counters
// and the number of objects waiting in the retire queue. Device and queue belong to the fixture,
// while the caches are locals that are cleared through the device once they hold something. The
// fixture then waits for the device, flushes the queue and closes, in that order.
class TerrainGpuCaches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        device = m_gpu.device;
        retire.Initialize(device, 2);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            retire.Flush();
        }
        m_gpu.Close();
    }

    // Size, mip count and layer count have to be set before ArrayBytes is asked, since the albedo
    // length follows from them. The other arrays stay empty, which the cache takes as maps that
    // are not there.
    static void FillPalette(TerrainPaletteData& palette, core::u32 size, core::u32 mips, core::u32 layers)
    {
        palette.size = size;
        palette.mipCount = mips;
        palette.layerCount = layers;
        palette.albedo.Resize(static_cast<core::usize>(palette.ArrayBytes()), core::u8(200));
    }

    rhi::Device* device = nullptr;
    foundation::render::GpuRetireQueue retire;

private:
    foundation::testing::ValidatedVulkanDevice m_gpu;
};

TEST_F(TerrainGpuCaches, OneVersionUploadsOnceAndANewVersionRetiresTheOldTexture)
{
    Heightfield field(65, core::Float2{64, 64}, 0.0f, 10.0f);
    TerrainHeightTextureCache cache;
    cache.SetRetireQueue(&retire);
    rhi::TextureView* const first = cache.GetOrCreate(*device, field, 1);
    ASSERT_NE(first, nullptr);
    // Taken after the first upload: a second request that leaves this number unchanged has copied
    // nothing.
    core::u64 const uploaded = device->Counters().transferBytes;
    EXPECT_EQ(cache.GetOrCreate(*device, field, 1), first);
    EXPECT_EQ(device->Counters().transferBytes, uploaded);
    EXPECT_EQ(retire.PendingCount(), 0u);

    // The version is the caller's argument. The field itself has not changed, and the new number
    // alone forces the upload.
    rhi::TextureView* const second = cache.GetOrCreate(*device, field, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_GT(device->Counters().transferBytes, uploaded);
    // The old texture and its view. The cache still has one entry, since the new texture takes the
    // old one's place.
    EXPECT_EQ(retire.PendingCount(), 2u);
    EXPECT_EQ(cache.Size(), 1u);

    // Without a queue the old objects go at once.
    TerrainHeightTextureCache direct;
    ASSERT_NE(direct.GetOrCreate(*device, field, 1), nullptr);
    // Counted while the first texture lives. After the replacement the count is the same, so one
    // was created and one was destroyed within the call.
    core::u64 const textures = device->Counters().textureCount;
    ASSERT_NE(direct.GetOrCreate(*device, field, 2), nullptr);
    EXPECT_EQ(device->Counters().textureCount, textures);
    EXPECT_EQ(retire.PendingCount(), 2u);

    // A heightfield without samples gives null and no texture.
    EXPECT_EQ(cache.GetOrCreate(*device, Heightfield(), 1), nullptr);
    cache.Clear(*device);
    direct.Clear(*device);
    EXPECT_EQ(cache.Size(), 0u);
    // Clearing the queued cache adds its current texture and view: 2 + 2 = 4. The cache without a
    // queue adds nothing.
    EXPECT_EQ(retire.PendingCount(), 4u);
}

TEST_F(TerrainGpuCaches, SplatMapsGiveTwoViewsAndOversizedOnesNone)
{
    TerrainSplatTextureCache cache;
    SplatWeights const weights(8, 4);
    TerrainSplatTextureCache::Views const views = cache.GetOrCreate(*device, weights, weights.Version());
    EXPECT_NE(views.weightsView, nullptr);
    EXPECT_NE(views.indicesView, nullptr);
    EXPECT_NE(views.weightsView, views.indicesView);
    EXPECT_EQ(cache.GetOrCreate(*device, weights, weights.Version()).weightsView, views.weightsView);

    // One texel past the device's limit in width, and a single row so that the map itself stays
    // small.
    SplatWeights const wide(static_cast<int>(device->EnabledFeatures().maxTextureDimension2D) + 1, 1);
    EXPECT_EQ(cache.GetOrCreate(*device, wide, 1).weightsView, nullptr);
    EXPECT_EQ(cache.GetOrCreate(*device, SplatWeights(), 1).weightsView, nullptr);
    // Only the 8 by 4 map has an entry; the refused ones leave none behind.
    EXPECT_EQ(cache.Size(), 1u);
    cache.Clear(*device);
}

TEST_F(TerrainGpuCaches, ATileScaleChangeRebuildsThePaletteAndMissingScalesReadOne)
{
    TerrainPaletteData palette;
    FillPalette(palette, 4, 3, 2);
    palette.normal.Resize(palette.albedo.Size(), core::u8(128));
    // The wrong length: built without a mask array.
    palette.mask.Resize(palette.albedo.Size() - 4, core::u8(255));

    TerrainPaletteTextureCache cache;
    cache.SetRetireQueue(&retire);
    // One scale for two layers. Layer 0 reads 2 and layer 1, which has none given, falls back to
    // 1.
    float const oneScale[] = {2.0f};
    core::Span<float const> const one(oneScale, 1);
    PaletteTextures const first = cache.GetOrCreate(*device, palette, one);
    ASSERT_NE(first.albedoView, nullptr);
    EXPECT_NE(first.normalView, nullptr);
    EXPECT_EQ(first.ormView, nullptr);
    EXPECT_EQ(first.heightView, nullptr);
    EXPECT_EQ(first.maskView, nullptr);
    ASSERT_NE(first.tileScales, nullptr);
    EXPECT_EQ(first.generation, 1u);
    float const* const scales = static_cast<float const*>(first.tileScales->Map());
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(scales[0], 2.0f);
    EXPECT_EQ(scales[1], 1.0f);
    first.tileScales->Unmap();

    // Same palette and same scales, so the generation stands still. It only moves when the
    // textures are built again.
    EXPECT_EQ(cache.GetOrCreate(*device, palette, one).generation, 1u);
    float const twoScales[] = {2.0f, 3.0f};
    core::Span<float const> const changed(twoScales, 2);
    PaletteTextures const second = cache.GetOrCreate(*device, palette, changed);
    EXPECT_EQ(second.generation, 2u);
    EXPECT_NE(second.albedoView, nullptr);
    // Albedo, normal and their views, and the scale buffer.
    EXPECT_EQ(retire.PendingCount(), 5u);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(TerrainPaletteTextureCache::HashScales({}), 14695981039346656037ull);
    // Both spans begin with 2, so the hash has to take in what follows the first scale to tell
    // them apart.
    EXPECT_NE(TerrainPaletteTextureCache::HashScales(one), TerrainPaletteTextureCache::HashScales(changed));
    cache.Clear(*device);
}

TEST_F(TerrainGpuCaches, PalettesBeyondTheDeviceOrTheirMipChainBuildNothing)
{
    struct Row
    {
        core::u32 size, mips, layers;
        bool builds;
    };
    core::u32 const maxLayers = device->EnabledFeatures().maxTextureArrayLayers;
    // A size of 4 has the mips 4, 2 and 1, so three build and four do not. The layer limit is
    // inclusive: exactly maxLayers builds, one more does not. Those two rows use a single texel to
    // keep the arrays small.
    for (Row const row : {Row{4, 3, 1, true}, Row{4, 4, 1, false}, Row{1, 1, maxLayers, true},
                          Row{1, 1, maxLayers + 1, false}})
    {
        TerrainPaletteData palette;
        FillPalette(palette, row.size, row.mips, row.layers);
        // Every row passes the palette's own check, so a refusal below comes from the cache.
        ASSERT_TRUE(palette.IsValid());
        // A new cache for each row, so that Size speaks for this row alone.
        TerrainPaletteTextureCache cache;
        EXPECT_EQ(cache.GetOrCreate(*device, palette, {}).albedoView != nullptr, row.builds)
            << row.size << " " << row.mips << " " << row.layers;
        EXPECT_EQ(cache.Size(), row.builds ? 1u : 0u);
        cache.Clear(*device);
    }
    TerrainPaletteData invalid;
    TerrainPaletteTextureCache cache;
    EXPECT_EQ(cache.GetOrCreate(*device, invalid, {}).albedoView, nullptr);
}

TEST_F(TerrainGpuCaches, HoledMeshesOnlyForPartlyHoledChunks)
{
    Heightfield field(129, core::Float2{128, 128}, 0.0f, 10.0f);
    core::Array<foundation::terrain::TerrainChunk> chunks;
    foundation::terrain::BuildChunks(field, chunks);
    TerrainHoledMeshCache meshes;
    TerrainHoleTextureCache holes;
    // Without holes there is no mesh to keep, and the cache does not even make an entry for the
    // field.
    EXPECT_TRUE(meshes.GetOrBuild(*device, field, chunks, field.Version()).IsEmpty());
    EXPECT_EQ(meshes.MeshCount(field.Uid()), 0u);
    EXPECT_EQ(meshes.Size(), 0u);

    // Chunk 1 (x 64..128, z 0..64) all holes; its border samples make chunks
    // 0, 2 and 3 partly holed.
    for (int z = 0; z <= 64; ++z)
        for (int x = 64; x <= 128; ++x)
            field.SetHole(x, z, true);
    field.BumpVersion();
    // The hole flags are stored in the chunks, so these are built again before the meshes are
    // asked for.
    foundation::terrain::BuildChunks(field, chunks);
    core::Span<HoledChunkMesh const> const built = meshes.GetOrBuild(*device, field, chunks, field.Version());
    std::vector<core::u32> indices;
    for (HoledChunkMesh const& mesh : built)
    {
        indices.push_back(mesh.chunk);
        EXPECT_NE(mesh.indexBuffers[0], nullptr);
        // The body is a part of the full index count and never all of it for these meshes.
        EXPECT_GT(mesh.indexCounts[0], mesh.bodyIndexCounts[0]);
        EXPECT_GT(mesh.bodyIndexCounts[0], 0u);
    }
    // Chunk 0 shares the column x = 64 with the holes, chunk 3 the row z = 64, and chunk 2 just
    // the sample (64, 64). Chunk 1 has no ground left to draw and gets no mesh.
    EXPECT_EQ(indices, (std::vector<core::u32>{0, 2, 3}));
    EXPECT_EQ(meshes.MeshCount(field.Uid()), 3u);
    EXPECT_NE(holes.GetOrCreate(*device, field, field.Version()), nullptr);
    holes.Clear(*device);
    meshes.Clear(*device);
    EXPECT_EQ(meshes.MeshCount(field.Uid()), 0u);
}

} // namespace
} // namespace engine::terrain
