// The texture factory on a real Vulkan device with the validation layer on:
// cooked textures decoded on a task-pool worker and finalized on the main
// thread, uploads read back byte for byte, render textures, the records the
// device cannot take, and the samplers made from records.
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Rhi/Vulkan/VulkanTestSupport.h"
#include "Foundation/Texture/Resource/LavapipeDevice.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Foundation/Texture/Resource/TextureUpload.h"
#include "Support/CookedAssets.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation::texture
{
namespace
{

using ::foundation::testing::Form;
using rhi::TextureFormat;
using rhi::vk::testing::Pattern;

// The range has to lie within the vector; nothing here checks it.
std::vector<u8> Slice(std::vector<u8> const& bytes, usize offset, usize size)
{
    return std::vector<u8>(bytes.begin() + offset, bytes.begin() + offset + size);
}

// Copies into the engine's own array type, which BuildTexture takes for its texel bytes.
core::Array<u8> ArrayOf(std::vector<u8> const& bytes)
{
    core::Array<u8> array;
    array.Resize(bytes.size());
    for (usize i = 0; i < bytes.size(); ++i)
        array[i] = bytes[i];
    return array;
}

// Sets only size, mip count and format. Shape, layers, filters and wrap modes keep the record's
// defaults until a test changes them.
TextureResource Record(u32 width, u32 height, u32 mips, TextureFormat format)
{
    TextureResource record;
    record.width = width;
    record.height = height;
    record.mipLevels = mips;
    record.format = format;
    return record;
}

// Forwards to the texture factory and remembers which thread ran each stage.
class ThreadRecordingFactory final : public resource::IResourceFactory
{
public:
    explicit ThreadRecordingFactory(TextureFactory& inner) : m_inner(inner) {}

    // Reports the inner factory's types, so a manager picks this one for the same products and
    // records.
    core::TypeInfo const& ProductType() const override { return m_inner.ProductType(); }
    core::TypeInfo const& CookedType() const override { return m_inner.CookedType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override
    {
        // The path without stages; it is not recorded, so a load that took it would leave both
        // thread lists empty.
        return m_inner.Create(manager, instance);
    }
    // Answers for itself instead of asking the inner factory, so that the manager may use the two
    // stages below.
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override
    {
        {
            // Decodes may run on several pool workers at once, so the list needs the lock. It is
            // released before the decode itself, which therefore does not run serialized.
            std::lock_guard<std::mutex> const lock(m_mutex);
            decodeThreads.push_back(std::this_thread::get_id());
        }
        return m_inner.DecodeStage(instance);
    }
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override
    {
        // No lock here: the test pumps the manager on one thread and expects this stage on that
        // thread alone.
        finalizeThreads.push_back(std::this_thread::get_id());
        // The cast does what std::move would, handing the reference on to the inner factory.
        return m_inner.FinalizeStage(manager, static_cast<core::RefPtr<core::Object>&&>(decoded));
    }

    // One entry per call. The test reads the lists once the handle is Ready, after both stages
    // have run.
    std::vector<std::thread::id> decodeThreads;
    std::vector<std::thread::id> finalizeThreads;

private:
    // Borrowed, so the wrapped factory has to outlive this one.
    TextureFactory& m_inner;
    std::mutex m_mutex;
};

// Gives each test an open device, a factory on that device and a place that keeps the textures
// alive. Tests either call m_factory directly or load an authored record through Loader; both ways
// end in Keep, which lets a texture outlive its loader but not the device.
class TextureFactoryOnLavapipe : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        std::string reason;
        // GoogleTest still calls TearDown after a skip here. The product list is then empty and
        // the factory null, so clearing them does nothing.
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        device = m_gpu.device;
        // The record types are registered before a test authors or loads anything with them.
        kTextureResourceModule.RegisterTypes();
        image::kImageResourceModule.RegisterTypes();
        // Loaders get the device through this table, while m_factory is given it directly.
        m_services.Add<rhi::Device>(device);
        m_factory = std::make_unique<TextureFactory>(core::DefaultAllocator(), *device);
    }

    void TearDown() override
    {
        // Every texture goes before the device.
        m_products.clear();
        // The factory was built on the device, so it goes before the device closes.
        m_factory.reset();
        m_gpu.Close();
        CookedAssetTest::TearDown();
    }

    ::foundation::testing::AssetLoader Loader()
    {
        // Opens a database of its own on each call, so a test authors its records first and asks
        // for the loader afterwards.
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kTextureResourceModule}, m_services);
    }

    // Kept until the device closes.
    Texture* Keep(core::RefPtr<core::Object> product)
    {
        // Null passes through, so a caller can wrap a build in Keep and assert on the result.
        if (!product)
            return nullptr;
        // Guards the static cast below: a product of another type is reported as a test failure.
        EXPECT_TRUE(core::IsSameOrDerivedFrom(&product->GetType(), Texture::StaticType()));
        m_products.push_back(product);
        return static_cast<Texture*>(product.Get());
    }
    // Holds a reference to the texture itself, so it stays valid once the proxy, the loader and
    // its manager are gone.
    Texture* Keep(resource::Proxy<Texture> const& proxy)
    {
        if (proxy.Get() == nullptr)
            return nullptr;
        return Keep(core::RefPtr<core::Object>(proxy.Get()));
    }

    // A snapshot of running totals. Tests compare two of them, because textures kept from earlier
    // steps are still counted.
    rhi::DeviceCounterSnapshot Counters() const { return device->Counters(); }

    ::foundation::texture::testing::LavapipeDevice m_gpu;
    // The same pointer as m_gpu.device; null when SetUp skipped the test.
    rhi::Device* device = nullptr;
    resource::ResourceServiceTable m_services;
    std::unique_ptr<TextureFactory> m_factory;
    // Strong references that TearDown drops before it closes the device.
    std::vector<core::RefPtr<core::Object>> m_products;
};

// Shared by the tests, which author the record they need under it.
core::Guid const kTextureId{0x7E57'0000'0000'0001ull, 0x0000'0000'0000'00A1ull};

TEST_P(TextureFactoryOnLavapipe, DecodesOnAWorkerFinalizesOnTheMainThreadAndEveryMipReadsBack)
{
    TextureResource record = Record(256, 256, 3, TextureFormat::RGBA8Unorm);
    // Three levels of four-byte texels, largest first: 256 x 256 takes 262144 bytes, 128 x 128
    // takes 65536 and 64 x 64 takes 16384, 344064 together.
    std::vector<u8> const texels = Pattern(344064, 1);
    Author(kTextureId, "Mipped", record, {{"data", texels}});

    // The pool, the database and the recording factory are declared outside the block below, so
    // they outlive the manager that uses them.
    core::TaskPool pool(core::DefaultAllocator(), 2);
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    ThreadRecordingFactory recording(*m_factory);
    Texture* texture = nullptr;
    {
        resource::ResourceManager manager(core::DefaultAllocator(), *database, &pool);
        manager.AddFactory(&recording);
        core::RefPtr<resource::ResourceHandle> const handle = manager.BindAsync(Texture::StaticType(), kTextureId);
        // Nothing has been pumped yet, so even a decode that already finished on a worker cannot
        // have made the handle Ready.
        EXPECT_EQ(handle->State(), resource::ResourceState::Pending);
        // A load that never finishes ends the loop after 30 seconds and fails the assertion on
        // Ready instead of hanging the run.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
        {
            // Finalizing happens inside Pump, on the thread that calls it; without this call the
            // handle would stay Pending.
            manager.Pump(0.002);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(handle->State(), resource::ResourceState::Ready);
        // Keep takes a reference before the manager goes at the end of this block, so the readback
        // below also shows that the texture outlives its manager.
        texture = Keep(core::RefPtr<core::Object>(handle->Get()));
    }
    ASSERT_NE(texture, nullptr);
    // Asserted rather than expected, because the checks below index the first entry.
    ASSERT_EQ(recording.decodeThreads.size(), 1u);
    ASSERT_EQ(recording.finalizeThreads.size(), 1u);
    EXPECT_NE(recording.decodeThreads[0], std::this_thread::get_id());
    EXPECT_EQ(recording.finalizeThreads[0], std::this_thread::get_id());

    EXPECT_EQ(texture->Width(), 256u);
    EXPECT_EQ(texture->Height(), 256u);
    EXPECT_EQ(texture->Format(), TextureFormat::RGBA8Unorm);
    EXPECT_FALSE(texture->IsCube());
    EXPECT_NE(texture->Uid(), 0u);
    ASSERT_NE(texture->View(), nullptr);
    // One layer gives a plain 2D view; the array view is for textures with several layers.
    EXPECT_EQ(texture->View()->Desc().dimension, rhi::TextureViewDimension::D2);
    EXPECT_EQ(texture->View()->Desc().mipLevelCount, 3u);
    EXPECT_EQ(texture->GpuTexture()->Desc().mipLevels, 3u);

    struct Mip
    {
        u32 edge;
        usize offset;
    };
    // Each offset is the sum of the larger levels: 262144, then 262144 + 65536 = 327680.
    for (Mip mip : {Mip{256, 0}, Mip{128, 262144}, Mip{64, 327680}})
    {
        u32 const level = mip.edge == 256 ? 0 : (mip.edge == 128 ? 1 : 2);
        std::vector<u8> const read = m_gpu.ReadTexels(texture->GpuTexture(), level, 0, mip.edge, mip.edge);
        EXPECT_TRUE(read == Slice(texels, mip.offset, usize(mip.edge) * mip.edge * 4)) << "mip " << level;
    }
}

TEST_P(TextureFactoryOnLavapipe, BytesForOnlyTheFirstMipsFillOnlyThose)
{
    // The record still declares three levels although the bytes cover only two of them.
    TextureResource record = Record(256, 256, 3, TextureFormat::RGBA8Unorm);
    // Levels 0 and 1 take 327680 bytes. The 2320 left over are fewer than the 16384 of level 2, so
    // that level gets nothing rather than a part.
    std::vector<u8> const texels = Pattern(330000, 2);
    u64 const before = Counters().transferBytes;
    Texture* const texture = Keep(m_factory->BuildTexture(record, ArrayOf(texels)));
    ASSERT_NE(texture, nullptr);
    // Checked before the readbacks, so the difference holds the build's own transfers only.
    EXPECT_EQ(Counters().transferBytes - before, 262144u + 65536u);
    EXPECT_TRUE(m_gpu.ReadTexels(texture->GpuTexture(), 0, 0, 256, 256) == Slice(texels, 0, 262144));
    EXPECT_TRUE(m_gpu.ReadTexels(texture->GpuTexture(), 1, 0, 128, 128) == Slice(texels, 262144, 65536));
}

TEST_P(TextureFactoryOnLavapipe, ABlockCompressedCubeGetsTheFacesItsBytesCover)
{
    // BC formats are optional in Vulkan, so a device without them skips the test instead of
    // failing it.
    if (!rhi::HasAny(device->GetFormatSupport(TextureFormat::BC1RGBAUnorm), rhi::FormatSupport::Sampled))
        GTEST_SKIP() << "this Vulkan device cannot sample BC1 textures";
    // A 64 x 64 face is 16 x 16 blocks of 8 bytes, 2048 in all. The 10000 bytes below hold four
    // whole faces (8192) and 1808 bytes of a fifth, which are not uploaded.
    TextureResource record = Record(64, 64, 1, TextureFormat::BC1RGBAUnorm);
    record.shape = TextureShape::Cube;
    // Blocks of one colour each (both end points alike, every index 0), so
    // that every texel tells which block of which face it came from.
    std::vector<u8> texels = Pattern(10000, 3);
    for (usize block = 0; block < 10000 / 8; ++block)
    {
        // The multiplier is odd, so block numbers below 65536 give distinct 16-bit colours and a
        // misplaced block shows up. Block 0 gives 17 and block 1 gives 40520.
        core::u16 const color = core::u16(block * 40503u + 17);
        // BC1 stores each end point low byte first. Equal end points select the mode in which
        // index 3 is transparent, but index 0 is still the opaque first colour, hence the alpha of
        // 255 expected below.
        u8 const bytes[8] = {u8(color), u8(color >> 8), u8(color), u8(color >> 8), 0, 0, 0, 0};
        std::copy(bytes, bytes + 8, texels.begin() + block * 8);
    }
    Author(kTextureId, "Sky", record, {{"data", texels}});
    ::foundation::testing::AssetLoader loader = Loader();
    u64 const before = Counters().transferBytes;
    Texture* const cube = Keep(loader.manager.Bind<Texture>(kTextureId));
    ASSERT_NE(cube, nullptr);
    // Four whole faces of 2048 bytes; the tail of the fifth does not count.
    EXPECT_EQ(Counters().transferBytes - before, 4u * 2048);
    EXPECT_TRUE(cube->IsCube());
    EXPECT_EQ(cube->View()->Desc().dimension, rhi::TextureViewDimension::Cube);
    // The view spans all six faces even though only four of them received bytes.
    EXPECT_EQ(cube->View()->Desc().arrayLayerCount, 6u);
    EXPECT_EQ(cube->GpuTexture()->Desc().arrayLayers, 6u);
    // Stops at four because the last two faces got no texels to compare with.
    for (u32 face = 0; face < 4; ++face)
    {
        std::vector<u8> const read = m_gpu.ReadTexels(cube->GpuTexture(), 0, face, 64, 64);
        ASSERT_EQ(read.size(), 64u * 64 * 4);
        std::vector<u8> expected(read.size());
        for (u32 y = 0; y < 64; ++y)
        {
            for (u32 x = 0; x < 64; ++x)
            {
                // Blocks run row by row, 16 to a row and 256 to a face: texel (9, 5) of face 1
                // lies in block 256 + 16 + 2 = 274.
                usize const block = face * 256 + (y / 4) * 16 + x / 4;
                core::u16 const color = core::u16(block * 40503u + 17);
                u32 const r = color >> 11;
                u32 const g = (color >> 5) & 63;
                u32 const b = color & 31;
                u8* const texel = expected.data() + (y * 64 + x) * 4;
                // Widens 5 and 6 bits to 8 by repeating the top bits, so that full scale becomes
                // 255. Block 1's colour 40520 splits into 19, 50 and 8 and becomes 156, 203 and
                // 66.
                texel[0] = u8(r << 3 | r >> 2);
                texel[1] = u8(g << 2 | g >> 4);
                texel[2] = u8(b << 3 | b >> 2);
                texel[3] = 255;
            }
        }
        EXPECT_TRUE(read == expected) << "face " << face;
    }
}

// Sides that are no multiple of the block edge, down to the 1 x 1 level: each
// level is whole blocks of its own extent, and the GPU's own decoder reads
// every texel from the block that holds it.
TEST_P(TextureFactoryOnLavapipe, EveryLevelOfAnOddSizedBlockCompressedChainReadsBack)
{
    // A format and the size of one of its 4 x 4 blocks.
    struct Case
    {
        TextureFormat format;
        u32 blockBytes;
    };
    for (Case const c : {Case{TextureFormat::BC1RGBAUnorm, 8}, Case{TextureFormat::BC2RGBAUnorm, 16}})
    {
        SCOPED_TRACE(u32(c.format));
        if (!rhi::HasAny(device->GetFormatSupport(c.format), rhi::FormatSupport::Sampled))
            GTEST_SKIP() << "this Vulkan device cannot sample BC textures";
        // 13 x 7, 6 x 3, 3 x 1, 1 x 1: 4 x 2, 2 x 1, 1 x 1 and 1 x 1 blocks.
        u32 const widths[] = {13, 6, 3, 1};
        u32 const heights[] = {7, 3, 1, 1};
        // The sum over the four levels: 12 blocks, which are 96 bytes of BC1 or 192 of BC2.
        usize const blocks = 8 + 2 + 1 + 1;
        // Blocks of one colour (both end points alike, every index 0); BC2
        // puts an explicit 4-bit alpha for every texel before it.
        auto colorOf = [](usize block) { return core::u16(block * 40503u + 17); };
        // Keeps to the 4 bits that BC2 stores per texel: block 0 gives 3 and block 1 gives 10.
        auto alphaOf = [](usize block) { return u8((block * 7 + 3) & 15); };
        std::vector<u8> texels;
        for (usize block = 0; block < blocks; ++block)
        {
            // Times 17 repeats the 4-bit value in both halves of the byte, one half per texel: 10
            // becomes 170, or 0xAA. The same product is the 8-bit alpha the GPU returns, as 10/15
            // equals 170/255.
            if (c.blockBytes == 16)
                texels.insert(texels.end(), 8, u8(alphaOf(block) * 17));
            core::u16 const color = colorOf(block);
            u8 const bytes[8] = {u8(color), u8(color >> 8), u8(color), u8(color >> 8), 0, 0, 0, 0};
            texels.insert(texels.end(), bytes, bytes + 8);
        }
        // Four levels are the full chain of 13 x 7, since each side halves rounding down and stops
        // at 1.
        Texture* const texture = Keep(m_factory->BuildTexture(Record(13, 7, 4, c.format), ArrayOf(texels)));
        ASSERT_NE(texture, nullptr);
        // The number of the level's first block in the stream: 0, 8, 10 and 11 for the four
        // levels.
        usize first = 0;
        for (u32 mip = 0; mip < 4; ++mip)
        {
            u32 const w = widths[mip];
            u32 const h = heights[mip];
            // Blocks per row, rounded up: 13 texels need 4 and 6 need 2. Rounding down would leave
            // out the blocks that the edge only partly fills.
            u32 const across = (w + 3) / 4;
            std::vector<u8> expected(usize(w) * h * 4);
            for (u32 y = 0; y < h; ++y)
            {
                for (u32 x = 0; x < w; ++x)
                {
                    // Texel (5, 2) of level 1 lies in block 8 + 0 + 1 = 9.
                    usize const block = first + (y / 4) * across + x / 4;
                    core::u16 const color = colorOf(block);
                    u32 const r = color >> 11;
                    u32 const g = (color >> 5) & 63;
                    u32 const b = color & 31;
                    u8* const texel = expected.data() + (usize(y) * w + x) * 4;
                    texel[0] = u8(r << 3 | r >> 2);
                    texel[1] = u8(g << 2 | g >> 4);
                    texel[2] = u8(b << 3 | b >> 2);
                    texel[3] = c.blockBytes == 16 ? u8(alphaOf(block) * 17) : 255;
                }
            }
            EXPECT_TRUE(m_gpu.ReadTexels(texture->GpuTexture(), mip, 0, w, h) == expected) << "mip " << mip;
            // Steps past the whole blocks of this level, so level 0 adds 4 x 2 = 8.
            first += usize(across) * ((h + 3) / 4);
        }
    }
}

TEST_P(TextureFactoryOnLavapipe, TheDefaultRenderTextureIsAClearedSrgbTarget)
{
    // Left untouched, so the values checked below are the record's own defaults.
    RenderTextureResource record;
    Author(kTextureId, "Target", record);
    ::foundation::testing::AssetLoader loader = Loader();
    u64 const before = Counters().transferBytes;
    Texture* const target = Keep(loader.manager.Bind<Texture>(kTextureId));
    ASSERT_NE(target, nullptr);
    // The clear is visible as an upload of the whole level, 262144 bytes.
    EXPECT_EQ(Counters().transferBytes - before, 256u * 256 * 4);
    EXPECT_EQ(target->Width(), 256u);
    EXPECT_EQ(target->Height(), 256u);
    EXPECT_EQ(target->Format(), TextureFormat::RGBA8UnormSrgb);
    EXPECT_FALSE(target->IsCube());
    rhi::TextureDesc const& desc = target->GpuTexture()->Desc();
    rhi::TextureUsage const wanted = rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget |
                                     rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
    // Compared for equality, so a usage flag added to or dropped from render textures fails here.
    EXPECT_EQ(desc.usage, wanted);
    EXPECT_EQ(desc.mipLevels, 1u);
    EXPECT_TRUE(m_gpu.ReadTexels(target->GpuTexture(), 0, 0, 256, 256) == std::vector<u8>(262144, 0));

    ASSERT_NE(target->Sampler(), nullptr);
    rhi::SamplerDesc const& sampler = target->Sampler()->Desc();
    EXPECT_EQ(sampler.minFilter, rhi::FilterMode::Linear);
    EXPECT_EQ(sampler.magFilter, rhi::FilterMode::Linear);
    EXPECT_EQ(sampler.mipmapFilter, rhi::MipmapFilterMode::Linear);
    EXPECT_EQ(sampler.addressModeU, rhi::AddressMode::ClampToEdge);
    EXPECT_EQ(sampler.addressModeW, rhi::AddressMode::ClampToEdge);
    EXPECT_EQ(sampler.maxAnisotropy, 1u);

    // A half-float target is cleared as well.
    RenderTextureResource hdr;
    hdr.width = 8;
    hdr.height = 4;
    hdr.format = TextureFormat::RGBA16Float;
    Texture* const floats = Keep(m_factory->BuildRenderTexture(hdr));
    ASSERT_NE(floats, nullptr);
    // The probe returns four bytes per texel whatever the format stores, so 8 x 4 half-float
    // texels still read back as 128 bytes.
    EXPECT_TRUE(m_gpu.ReadTexels(floats->GpuTexture(), 0, 0, 8, 4) == std::vector<u8>(128, 0));
}

TEST_P(TextureFactoryOnLavapipe, RenderTexturesOutsideTheirLimitsBuildNothing)
{
    struct Row
    {
        u32 width;
        u32 height;
        TextureFormat format;
    };
    // Taken once before the loop: after all the refused rows the count has to be back at this
    // value, so none of them may leave a texture behind.
    u64 const textures = Counters().textureCount;
    // Each row breaks one rule: a side one past 4096, a side of zero, then two formats that are
    // not accepted as targets. The plain RGBA8 format is refused although its sRGB twin is the
    // default.
    for (Row row : {Row{4097, 16, TextureFormat::RGBA8UnormSrgb}, Row{16, 0, TextureFormat::RGBA8UnormSrgb},
                    Row{16, 16, TextureFormat::RGBA8Unorm}, Row{16, 16, TextureFormat::RGBA32Float}})
    {
        RenderTextureResource record;
        record.width = row.width;
        record.height = row.height;
        record.format = row.format;
        EXPECT_FALSE(m_factory->BuildRenderTexture(record)) << row.width << "x" << row.height;
    }
    EXPECT_EQ(Counters().textureCount, textures);

    // Both ends of the allowed range at once, 4096 and 1, in the default format.
    RenderTextureResource largest;
    largest.width = 4096;
    largest.height = 1;
    EXPECT_TRUE(Keep(m_factory->BuildRenderTexture(largest)));
}

TEST_P(TextureFactoryOnLavapipe, RecordsTheDeviceCannotTakeBuildNothing)
{
    // The limits come from the device at hand, so the rows below sit exactly on its edges
    // whichever device runs the test.
    rhi::AdapterInfo::Features const& limits = device->EnabledFeatures();
    // Support for ASTC differs between devices, so the expected outcome of that row is asked for
    // rather than fixed.
    bool const astc = rhi::HasAny(device->GetFormatSupport(TextureFormat::ASTC4x4Unorm), rhi::FormatSupport::Sampled);
    struct Row
    {
        char const* what;
        TextureResource record;
        bool builds;
    };
    // Varies the layer count alone, keeping every other field valid.
    auto layered = [](u32 layers)
    {
        TextureResource record = Record(4, 4, 1, TextureFormat::R8Unorm);
        record.depthOrArrayLayers = layers;
        return record;
    };
    // Varies the two sides of a cube, whose faces have to be square.
    auto cube = [](u32 width, u32 height)
    {
        TextureResource record = Record(width, height, 1, TextureFormat::RGBA8Unorm);
        record.shape = TextureShape::Cube;
        return record;
    };
    // Rows come in pairs around an edge where there is one. A 4 x 4 texture has the levels 4, 2
    // and 1, so three mips build and four do not. The widest and highest rows are one texel across
    // the other way, which keeps them small.
    Row const rows[] = {
        {"valid", Record(4, 4, 3, TextureFormat::R8Unorm), true},
        {"zero width", Record(0, 4, 1, TextureFormat::R8Unorm), false},
        {"zero height", Record(4, 0, 1, TextureFormat::R8Unorm), false},
        {"widest", Record(limits.maxTextureDimension2D, 1, 1, TextureFormat::R8Unorm), true},
        {"too wide", Record(limits.maxTextureDimension2D + 1, 1, 1, TextureFormat::R8Unorm), false},
        {"too high", Record(1, limits.maxTextureDimension2D + 1, 1, TextureFormat::R8Unorm), false},
        {"no layers", layered(0), false},
        {"most layers", layered(limits.maxTextureArrayLayers), true},
        {"too many layers", layered(limits.maxTextureArrayLayers + 1), false},
        {"no mips", Record(4, 4, 0, TextureFormat::R8Unorm), false},
        {"mips past the chain", Record(4, 4, 4, TextureFormat::R8Unorm), false},
        {"undefined format", Record(4, 4, 1, TextureFormat::Undefined), false},
        {"format past the table", Record(4, 4, 1, TextureFormat(99)), false},
        {"astc", Record(4, 4, 1, TextureFormat::ASTC4x4Unorm), astc},
        {"square cube", cube(8, 8), true},
        {"oblong cube", cube(8, 4), false},
    };
    for (Row const& row : rows)
    {
        u64 const textures = Counters().textureCount;
        // No texel bytes are given, so only the making of the texture is tested, not an upload.
        core::RefPtr<core::Object> const built = m_factory->BuildTexture(row.record, core::Array<u8>());
        EXPECT_EQ(bool(built), row.builds) << row.what;
        // Built textures stay in m_products, so nothing is freed between rows and the count grows
        // by exactly one for each success.
        EXPECT_EQ(Counters().textureCount, textures + (row.builds ? 1 : 0)) << row.what;
        // CanBuild has to agree with what BuildTexture really did, in both directions.
        EXPECT_EQ(TextureFactory::CanBuild(row.record, *device), row.builds) << row.what;
        // Does nothing for the rows that were refused.
        Keep(built);
    }
}

// A refused record loaded through the manager (at once and decoded on a
// worker) leaves no texture and one Warning naming the asset and the fault.
TEST_P(TextureFactoryOnLavapipe, ARefusedRecordIsDroppedWithAWarningNamingTheAssetAndTheFault)
{
    struct Row
    {
        TextureResource record;
        char const* fault;
    };
    // The texts are beginnings only: the first stops where the device's own limit would follow. In
    // the second, 9 levels are asked of a 4 x 4 texture that has 3.
    Row const rows[] = {
        {Record(1u << 20, 4, 1, TextureFormat::RGBA8Unorm), "1048576 x 4 texels is outside 1 to "},
        {Record(4, 4, 9, TextureFormat::RGBA8Unorm), "9 mip levels is outside 1 to 3 for 4 x 4"},
        {Record(4, 4, 1, TextureFormat(99)), "format 99 has no texel size"},
    };
    for (Row row : rows)
    {
        // Every row reuses the same id and name, so the database is opened anew further down,
        // after the record is written.
        Author(kTextureId, "Broken", row.record);
        for (bool const async : {false, true})
        {
            SCOPED_TRACE(std::string(row.fault) + (async ? " (async)" : ""));
            ::foundation::testing::LogCapture log;
            std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
            core::TaskPool pool(core::DefaultAllocator(), 1);
            // Without a pool the manager loads at once; with one it decodes on a worker.
            resource::ResourceManager manager(core::DefaultAllocator(), *database, async ? &pool : nullptr);
            manager.AddFactory(m_factory.get());
            core::RefPtr<resource::ResourceHandle> const handle =
                async ? manager.BindAsync(Texture::StaticType(), kTextureId)
                      : manager.Bind(Texture::StaticType(), kTextureId);
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Only the asynchronous load has anything to wait for; a handle that is not Pending
            // passes straight through.
            while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
            {
                manager.Pump(0.002);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(handle->Get(), nullptr);
            std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Texture");
            // Exactly one: the fault must not be reported again by a second stage. Asserted
            // because the text is read from the first entry.
            ASSERT_EQ(warnings.size(), 1u);
            std::string const path = ::foundation::testing::Text(database->GetInstance(kTextureId)->Path().View());
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the warning begins with the expected text.
            EXPECT_EQ(warnings[0].rfind("texture '" + path + "' is not made: " + row.fault, 0), 0u) << warnings[0];
        }
    }

    // A second id, so that the broken texture above and this render target are separate assets.
    core::Guid const targetId{0x7E57'0000'0000'0001ull, 0x0000'0000'0000'00A2ull};
    RenderTextureResource target;
    target.width = 4097;
    target.height = 16;
    Author(targetId, "BrokenTarget", target);
    ::foundation::testing::LogCapture log;
    // Used only to look up the path for the expected message; the load itself goes through the
    // loader's own database.
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    ::foundation::testing::AssetLoader loader = Loader();
    EXPECT_EQ(loader.manager.Bind(Texture::StaticType(), targetId)->Get(), nullptr);
    std::string const path = ::foundation::testing::Text(database->GetInstance(targetId)->Path().View());
    // Compares the entire list, so the full wording has to match and no second warning may appear.
    // The format number is that of the record's default.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Texture"),
              std::vector<std::string>{"render texture '" + path + "' is not made: 4097 x 16 in format " +
                                       std::to_string(u32(target.format)) +
                                       " (1 to 4096 a side, RGBA8UnormSrgb or RGBA16Float)"});
}

TEST_P(TextureFactoryOnLavapipe, SamplersFollowTheRecord)
{
    // The record's filters as raw numbers, its mip count and anisotropy, followed by the sampler
    // state they have to produce.
    struct Row
    {
        char const* what;
        u8 minFilter;
        u8 magFilter;
        u32 mips;
        float anisotropy;
        rhi::FilterMode min;
        rhi::FilterMode mag;
        rhi::MipmapFilterMode mip;
        core::u16 maxAnisotropy;
    };
    using F = rhi::FilterMode;
    using M = rhi::MipmapFilterMode;
    // Mip filtering is linear when the minifying filter is 3 or when there is more than one level,
    // even if the texels are sampled nearest. Anisotropy is held to 1 to 16 and cut to a whole
    // number: 0.5 gives 1 and 16.7 gives 16.
    Row const rows[] = {
        {"trilinear, one mip", 3, 1, 1, 1.0f, F::Linear, F::Linear, M::Linear, 1},
        {"nearest, four mips", 0, 0, 4, 1.0f, F::Nearest, F::Nearest, M::Linear, 1},
        {"nearest, one mip", 0, 2, 1, 1.0f, F::Nearest, F::Nearest, M::Nearest, 1},
        {"below one", 1, 1, 1, 0.5f, F::Linear, F::Linear, M::Nearest, 1},
        {"above sixteen", 1, 1, 1, 16.7f, F::Linear, F::Linear, M::Nearest, 16},
        {"eight", 1, 1, 2, 8.0f, F::Linear, F::Linear, M::Linear, 8},
    };
    for (Row const& row : rows)
    {
        // An 8 x 8 texture has the levels 8, 4, 2 and 1, so the four mips of the second row are
        // the most a row can ask for.
        TextureResource record = Record(8, 8, row.mips, TextureFormat::RGBA8Unorm);
        record.minFilter = TextureFilter(row.minFilter);
        record.magFilter = TextureFilter(row.magFilter);
        record.anisotropy = row.anisotropy;
        // A different mode per axis, so that two axes swapped on the way to the sampler would be
        // noticed.
        record.wrapU = TextureWrap::Clamp;
        record.wrapV = TextureWrap::Mirror;
        // Given as a raw number; it has to come out as Repeat.
        record.wrapW = TextureWrap(7);
        Texture* const texture = Keep(m_factory->BuildTexture(record, core::Array<u8>()));
        ASSERT_NE(texture, nullptr) << row.what;
        ASSERT_NE(texture->Sampler(), nullptr) << row.what;
        rhi::SamplerDesc const& sampler = texture->Sampler()->Desc();
        EXPECT_EQ(sampler.minFilter, row.min) << row.what;
        EXPECT_EQ(sampler.magFilter, row.mag) << row.what;
        EXPECT_EQ(sampler.mipmapFilter, row.mip) << row.what;
        EXPECT_EQ(sampler.maxAnisotropy, row.maxAnisotropy) << row.what;
        EXPECT_EQ(sampler.addressModeU, rhi::AddressMode::ClampToEdge) << row.what;
        EXPECT_EQ(sampler.addressModeV, rhi::AddressMode::MirrorRepeat) << row.what;
        EXPECT_EQ(sampler.addressModeW, rhi::AddressMode::Repeat) << row.what;
        EXPECT_EQ(sampler.lodMinClamp, 0.0f) << row.what;
        // Far above any real mip count, so the sampler does not limit which levels are used; the
        // view does that.
        EXPECT_EQ(sampler.lodMaxClamp, 1000.0f) << row.what;
        EXPECT_EQ(sampler.mipLodBias, 0.0f) << row.what;
        // An ordinary sampler, not one for depth comparison.
        EXPECT_FALSE(sampler.compare.HasValue()) << row.what;
    }
}

TEST_P(TextureFactoryOnLavapipe, WithoutATexelStreamTheTextureIsMadeButNothingUploads)
{
    TextureResource record = Record(16, 16, 1, TextureFormat::RGBA8Unorm);
    // Authored without the "data" stream that the other loaded textures carry.
    Author(kTextureId, "Blank", record);
    ::foundation::testing::AssetLoader loader = Loader();
    u64 const before = Counters().transferBytes;
    Texture* const texture = Keep(loader.manager.Bind<Texture>(kTextureId));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GpuTexture(), nullptr);
    EXPECT_NE(texture->View(), nullptr);
    EXPECT_NE(texture->Sampler(), nullptr);
    // Equal, not merely small: the missing stream must not be replaced by an upload of zeros, as a
    // render texture's clear would be.
    EXPECT_EQ(Counters().transferBytes, before);
}

TEST_P(TextureFactoryOnLavapipe, ALayeredTextureGetsAnArrayViewAndItsFirstLayer)
{
    TextureResource record = Record(8, 8, 2, TextureFormat::RGBA8Unorm);
    record.depthOrArrayLayers = 3;
    // Enough for both levels of one layer, 256 + 64 bytes; layers 1 and 2 get none.
    std::vector<u8> const texels = Pattern(8 * 8 * 4 + 4 * 4 * 4, 4);
    Texture* const texture = Keep(m_factory->BuildTexture(record, ArrayOf(texels)));
    ASSERT_NE(texture, nullptr);
    // Three layers of a texture that is not a cube make the view an array.
    EXPECT_EQ(texture->View()->Desc().dimension, rhi::TextureViewDimension::D2Array);
    EXPECT_EQ(texture->View()->Desc().arrayLayerCount, 3u);
    EXPECT_EQ(texture->View()->Desc().mipLevelCount, 2u);
    // Level 1 of layer 0 follows its level 0 directly at byte 256, so the stream finishes one
    // layer's mips before the next layer begins.
    EXPECT_TRUE(m_gpu.ReadTexels(texture->GpuTexture(), 1, 0, 4, 4) == Slice(texels, 256, 64));
}

TEST_P(TextureFactoryOnLavapipe, OtherRecordsAndDecodesBuildNothing)
{
    // A valid record of another type, stored under the id that is then asked for as a texture.
    image::ImageResource picture;
    picture.width = 2;
    picture.height = 2;
    Author(kTextureId, "Picture", picture);
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<Texture> const loaded = loader.manager.Bind<Texture>(kTextureId);
    EXPECT_EQ(loaded.Get(), nullptr);
    // The handle has to settle on Failed; one left Pending would keep a waiting caller waiting.
    EXPECT_EQ(loaded.Handle()->State(), resource::ResourceState::Failed);

    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    content::Instance* const instance = database->GetInstance(kTextureId);
    // Shows that the asset exists, so the decode below refuses it for its type and not because it
    // is missing.
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(m_factory->DecodeStage(*instance));
    // Finalizing has to cope with three inputs: no object at all, an object that is not a decode,
    // and a decode that nothing has filled.
    EXPECT_FALSE(m_factory->FinalizeStage(loader.manager, core::RefPtr<core::Object>()));
    EXPECT_FALSE(m_factory->FinalizeStage(loader.manager, core::RefPtr<core::Object>(
                                                              core::MakeRef<Texture>(core::DefaultAllocator()))));
    core::RefPtr<DecodedTexture> const empty = core::MakeRef<DecodedTexture>(core::DefaultAllocator());
    EXPECT_FALSE(m_factory->FinalizeStage(loader.manager, core::RefPtr<core::Object>(empty)));
}

// A texel stream far longer than memory (a sparse file of 2 TiB whose first
// bytes are the texels) builds the texture from the bytes its levels use, on
// both the synchronous and the staged path, without allocating the rest.
TEST_P(TextureFactoryOnLavapipe, ATexelStreamLongerThanMemoryUploadsTheBytesItsLevelsUse)
{
    TextureResource record = Record(8, 4, 2, TextureFormat::RGBA8Unorm);
    // Level 0 is 8 x 4 texels or 128 bytes and level 1 is 4 x 2 or 32, so 160 bytes of the stream
    // are used.
    std::vector<u8> const texels = Pattern(8 * 4 * 4 + 4 * 2 * 4, 5);
    Author(kTextureId, "Huge", record, {{"data", texels}});
    // The file is grown after it is authored and before the loader opens the database. A returned
    // text says why that was not possible here, and the test is skipped.
    if (std::string const why = GrowPastMemory(StreamPath("Huge", "data", content::StreamEncoding::Data)); !why.empty())
        GTEST_SKIP() << why;

    ::foundation::testing::AssetLoader loader = Loader();
    // The synchronous path, through the manager.
    Texture* const loaded = Keep(loader.manager.Bind<Texture>(kTextureId));
    ASSERT_NE(loaded, nullptr);

    content::Instance* const instance = loader.database->GetInstance(kTextureId);
    ASSERT_NE(instance, nullptr);
    // The staged path, with both stages called by hand on this thread; the worker is covered by
    // the first test.
    core::RefPtr<core::Object> decoded = m_factory->DecodeStage(*instance);
    ASSERT_TRUE(decoded);
    // The decode is handed over here, so decoded is not to be used afterwards.
    Texture* const staged =
        Keep(m_factory->FinalizeStage(loader.manager, static_cast<core::RefPtr<core::Object>&&>(decoded)));
    ASSERT_NE(staged, nullptr);

    for (Texture* const texture : {loaded, staged})
    {
        // Both textures have to hold the same bytes, whichever path built them.
        EXPECT_TRUE(m_gpu.ReadTexels(texture->GpuTexture(), 0, 0, 8, 4) == Slice(texels, 0, 128));
        EXPECT_TRUE(m_gpu.ReadTexels(texture->GpuTexture(), 1, 0, 4, 2) == Slice(texels, 128, 32));
    }
}

// A damaged record may name any format: each is built exactly when the
// device can take it, and its texel bytes upload without a validation report.
TEST_P(TextureFactoryOnLavapipe, EveryFormatAndShapeUploadsCleanOrBuildsNothing)
{
    // Turns plain numbers into formats without asking whether the device knows them; CanBuild
    // decides that below.
    for (u32 value = 0; value < 72; ++value)
    {
        for (u8 shape : {u8(0), u8(3)})
        {
            for (u32 layers : {1u, 3u})
            {
                // Three levels of 12, 6 and 3 texels: the last two are no multiple of a 4-texel
                // block, so block formats have to round up to 2 blocks and 1.
                TextureResource record = Record(12, 12, 3, TextureFormat(value));
                record.shape = TextureShape(shape);
                record.depthOrArrayLayers = layers;
                core::Array<TextureWrite> writes;
                // The largest u64 stands for a stream without end, so the list is not cut short
                // and its sizes add up to what the record can use.
                EnumerateTextureWrites(record, ~u64(0), writes);
                u64 total = 0;
                for (TextureWrite const& write : writes)
                    total += write.size;
                // Seven bytes more than the writes need, a tail that must be left alone.
                std::vector<u8> bytes(usize(total) + 7, u8(0x5A));
                u64 const textures = Counters().textureCount;
                // Asked before the build, since which formats work depends on the device; the
                // build then has to give the same answer.
                bool const builds = TextureFactory::CanBuild(record, *device);
                core::RefPtr<core::Object> const built = m_factory->BuildTexture(record, ArrayOf(bytes));
                EXPECT_EQ(bool(built), builds) << value << " shape " << int(shape);
                EXPECT_EQ(Counters().textureCount, textures + (builds ? 1 : 0));
                // Keeps the texture until TearDown, so the count taken for the next combination
                // does not fall in between.
                Keep(built);
            }
        }
    }
}

// Runs each test once, on assets cooked in the binary form.
INSTANTIATE_TEST_SUITE_P(Cooked, TextureFactoryOnLavapipe, ::testing::Values(Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::texture
