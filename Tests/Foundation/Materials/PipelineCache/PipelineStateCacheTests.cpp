// The pipeline-state cache over the null back end's device: what tells
// entries apart, rebuilds after a shader's version changes, the retirement
// of replaced pipelines, remembered failures, and the pipeline description
// each configuration turns into.
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace foundation::materials
{
namespace
{

using namespace shaders::testing;
using shaders::ShaderStage;

std::string const kVertex = "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1.0); }\n";
std::string const kFragment = "float4 main() : SV_Target0 { return float4(1, 0, 0, 1); }\n";
// Uses an undeclared name. Registering it goes through, and the failure appears when a pipeline
// first needs the compiled shader.
std::string const kBroken = "float4 main() : SV_Target0 { return missingValue; }\n";

// Sets up a shader system that knows one shader, mesh, and two pipeline layouts on the recording
// device. The cache is not made here: each test calls Cache(), which lets it choose the number of
// frames in flight.
class PipelineStateCacheTest : public NullDeviceCompilerTest
{
protected:
    void SetUp() override
    {
        NullDeviceCompilerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the lines below would go on to use a compiler and device that may not exist.
        if (HasFatalFailure())
            return;
        m_shaders = std::make_unique<shaders::ShaderSystem>(*m_compiler, *m_device);
        Register("mesh", kVertex, kFragment);
        rhi::PipelineLayoutDesc desc;
        ASSERT_EQ(m_device->CreatePipelineLayout(desc, m_layout), rhi::ErrorCode::Ok);
        // Both layouts come from the same description, so the cache can tell them apart only by
        // their address.
        ASSERT_EQ(m_device->CreatePipelineLayout(desc, m_otherLayout), rhi::ErrorCode::Ok);
    }
    void TearDown() override
    {
        // The cache goes first: its destructor destroys pipelines through the device, and it was
        // built on references to the device and the shader system.
        m_cache.reset();
        // If the base SetUp stopped early there may be no device, and then no layouts were created
        // either.
        if (m_device)
        {
            m_device->DestroyPipelineLayout(m_layout);
            m_device->DestroyPipelineLayout(m_otherLayout);
        }
        // The shader system refers to the compiler and the device, so it is released before the
        // base class tears down.
        m_shaders.reset();
        NullDeviceCompilerTest::TearDown();
    }

    // Both stages share one name and the entry point main. Registering a known name again supplies
    // new source, which one test uses to repair a broken shader.
    void Register(std::string const& name, std::string const& vertex, std::string const& fragment)
    {
        m_shaders->RegisterSource(View(name), ShaderStage::Vertex, View(vertex), u8"main", {});
        m_shaders->RegisterSource(View(name), ShaderStage::Fragment, View(fragment), u8"main", {});
    }
    PipelineStateCache& Cache(u32 framesInFlight = 2)
    {
        // The new cache is built before the assignment destroys the old one. A reference from an
        // earlier call is dead after this, and the old cache's pipelines are destroyed at this
        // point.
        m_cache = std::make_unique<PipelineStateCache>(*m_shaders, *m_device, framesInFlight);
        return *m_cache;
    }
    bool Destroyed(rhi::RenderPipeline* pipeline) const
    {
        // Compares addresses against the device's record. The allocator may reuse an address, so
        // an old record can make a live pipeline look destroyed unless the list is cleared first.
        return std::find(m_device->destroyedPipelines.begin(), m_device->destroyedPipelines.end(), pipeline) !=
               m_device->destroyedPipelines.end();
    }

    RhiLogCapture m_log;
    std::unique_ptr<shaders::ShaderSystem> m_shaders;
    std::unique_ptr<PipelineStateCache> m_cache;
    rhi::PipelineLayout* m_layout = nullptr;
    rhi::PipelineLayout* m_otherLayout = nullptr;
};

TEST_F(PipelineStateCacheTest, LayoutFormatAndTheComparedFieldsTellEntriesApart)
{
    PipelineStateCache& cache = Cache();
    PipelineConfig const base = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    rhi::RenderPipeline* const first = cache.GetPipeline(base, m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(first, nullptr);

    // A shader view over other bytes of the same text, and colour formats
    // beyond the count, name the same entry.
    std::string const sameName = "mesh";
    PipelineConfig alias = PipelineConfig::ForOpaqueMesh(View(sameName), 0);
    alias.colorFormats[3] = rhi::TextureFormat::RGBA16Float;
    EXPECT_EQ(cache.GetPipeline(alias, m_layout, rhi::TextureFormat::Undefined), first);
    EXPECT_EQ(cache.Size(), 1u);

    // From here each request differs from the first in one part: the layout, the passed format, or
    // a field of the configuration.
    PipelineConfig blended = base;
    blended.blend = BlendMode::Additive;
    rhi::RenderPipeline* const seen[] = {
        cache.GetPipeline(base, m_otherLayout, rhi::TextureFormat::Undefined),
        cache.GetPipeline(base, m_layout, rhi::TextureFormat::RGBA16Float),
        cache.GetPipeline(blended, m_layout, rhi::TextureFormat::Undefined),
    };
    for (rhi::RenderPipeline* pipeline : seen)
    {
        ASSERT_NE(pipeline, nullptr);
        EXPECT_NE(pipeline, first);
    }
    // The loop compares each pipeline with the first only; four entries show that the three also
    // differ from one another.
    EXPECT_EQ(cache.Size(), 4u);
    EXPECT_EQ(cache.BuildAttempts(), 4u);
    EXPECT_EQ(cache.GetPipeline(base, m_layout, rhi::TextureFormat::RGBA16Float), seen[1]);
    EXPECT_EQ(cache.BuildAttempts(), 4u);

    // Spells out the key so that a change to it is noticed. The order of the parts matters: the
    // configuration's hash ends up multiplied by 961, the layout's address by 31 and the format by
    // 1.
    u64 const expectedKey =
        (base.HashCode() * 31 + reinterpret_cast<std::uintptr_t>(m_layout)) * 31 + u64(rhi::TextureFormat::RGBA16Float);
    EXPECT_EQ(PipelineStateCache::KeyOf(base, m_layout, rhi::TextureFormat::RGBA16Float), expectedKey);
}

TEST_F(PipelineStateCacheTest, EveryComparedFieldAndNoOtherByteTellsEntriesApart)
{
    PipelineStateCache& cache = Cache();
    // The same configuration built over storage of zeros and of ones: the
    // bytes between the fields, and colour formats beyond each count, differ.
    alignas(PipelineConfig) unsigned char zeros[sizeof(PipelineConfig)];
    alignas(PipelineConfig) unsigned char ones[sizeof(PipelineConfig)];
    std::memset(zeros, 0x00, sizeof(zeros));
    std::memset(ones, 0xFF, sizeof(ones));
    u64 entries = 0;
    // Each count makes one new entry, shared by both copies of the configuration, so five entries
    // exist after the loop.
    for (u8 const count : {u8(0), u8(1), u8(3), u8(8), u8(9)})
    {
        SCOPED_TRACE(int(count));
        // Written without parentheses or braces on purpose to keep: value initialisation may clear
        // the padding first, and the two objects would then no longer differ between their fields.
        auto* const a = new (zeros) PipelineConfig;
        auto* const b = new (ones) PipelineConfig;
        for (PipelineConfig* config : {a, b})
        {
            config->shader = u8"mesh";
            config->colorCount = count;
            // The bound is the limit on targets, not the count, so slots past the count are filled
            // too, with another format in each object. It also keeps a large count from writing
            // past the array.
            for (u32 i = 0; i < kMaxPipelineColorTargets; ++i)
                config->colorFormats[i] = i < count     ? rhi::TextureFormat::RGBA16Float
                                          : config == a ? rhi::TextureFormat::Undefined
                                                        : rhi::TextureFormat::RG16Float;
        }
        rhi::RenderPipeline* const pipeline = cache.GetPipeline(*a, m_layout, rhi::TextureFormat::Undefined);
        ASSERT_NE(pipeline, nullptr);
        // Must find the entry made for the other object. Hashing or comparing the raw bytes would
        // miss it, because padding and unused formats differ.
        EXPECT_EQ(cache.GetPipeline(*b, m_layout, rhi::TextureFormat::Undefined), pipeline);
        EXPECT_EQ(cache.Size(), ++entries);
    }

    // Each compared field on its own makes another entry, and each is found again.
    PipelineConfig const base = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    // One copy of the base for each change. An entry alters a single field, except 17, which has
    // to raise the count for its format to matter.
    std::vector<PipelineConfig> changed(22, base);
    changed[0].flags = 1;
    changed[1].vertexLayout = VertexLayoutType::PositionOnly;
    // Sets just the top bit. Together with 0x100 in frontFace and bit 24 in polygonMode this
    // catches a key that keeps only the low byte of a wide field.
    changed[2].reserved0 = 1u << 31;
    changed[3].reserved1 = 0x80;
    changed[4].instanceOffsets = 1;
    changed[5].topology = rhi::PrimitiveTopology::LineList;
    changed[6].cull = CullModeConfig::Front;
    changed[7].frontFace = 0x100;
    changed[8].polygonMode = 1u << 24;
    changed[9].blend = BlendMode::Additive;
    changed[10].writeMask = 0x07;
    changed[11].depth = DepthMode::ReadOnly;
    changed[12].depthCompare = rhi::CompareFunction::Less;
    changed[13].depthFormat = rhi::TextureFormat::Depth24PlusStencil8;
    changed[14].depthBias = -1;
    changed[15].depthBiasSlopeScale = 1.5f;
    changed[16].colorFormats[0] = rhi::TextureFormat::RGBA8Unorm;
    changed[17].colorCount = 8;
    // Slot 7 is the last one that a count of 8 takes in, so a comparison that stops one short
    // would overlook it.
    changed[17].colorFormats[7] = rhi::TextureFormat::RGBA8Unorm;
    changed[18].sampleCount = 4;
    changed[19].depthOnly = 1;
    changed[20].writeAllTargets = 0;
    // Same length as mesh and different in the last letter only, so neither the length nor the
    // first letters can tell them apart.
    changed[21].shader = u8"mesA";
    Register("mesA", kVertex, kFragment);
    rhi::RenderPipeline* const original = cache.GetPipeline(base, m_layout, rhi::TextureFormat::Undefined);
    std::vector<rhi::RenderPipeline*> built;
    for (usize i = 0; i < changed.size(); ++i)
    {
        built.push_back(cache.GetPipeline(changed[i], m_layout, rhi::TextureFormat::Undefined));
        // This compares with the base only. That the changed ones differ from each other follows
        // from the entry count below: 5 + 1 + 22 = 28.
        EXPECT_NE(built.back(), original) << "field " << i;
    }
    EXPECT_EQ(cache.Size(), entries + 1 + changed.size());
    // A second pass after all the insertions shows that later entries neither replaced nor hid
    // earlier ones.
    for (usize i = 0; i < changed.size(); ++i)
        EXPECT_EQ(cache.GetPipeline(changed[i], m_layout, rhi::TextureFormat::Undefined), built[i]) << "field " << i;
    EXPECT_EQ(cache.GetPipeline(base, m_layout, rhi::TextureFormat::Undefined), original);
    // One object changed in place between requests is looked up by what it holds now.
    PipelineConfig moving = base;
    // The address stays the same while the contents alternate between base and changed, so a
    // shortcut that remembers the last object by address alone would return the wrong pipeline.
    for (usize i = 0; i < changed.size(); ++i)
    {
        moving = changed[i];
        EXPECT_EQ(cache.GetPipeline(moving, m_layout, rhi::TextureFormat::Undefined), built[i]) << "field " << i;
        moving = base;
        EXPECT_EQ(cache.GetPipeline(moving, m_layout, rhi::TextureFormat::Undefined), original) << "field " << i;
    }
    // Still 28 attempts after all the repeated lookups, so none of them built anything.
    EXPECT_EQ(cache.BuildAttempts(), entries + 1 + changed.size());
}

TEST_F(PipelineStateCacheTest, OneObjectWithOtherLayoutsAndFormatsOfAnyWidthMakesEntriesOfItsOwn)
{
    PipelineStateCache& cache = Cache();
    PipelineConfig const config = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    // Formats that agree in their low 16 bits, and one wider than any known.
    rhi::TextureFormat const formats[] = {
        rhi::TextureFormat::RGBA16Float, rhi::TextureFormat(u32(rhi::TextureFormat::RGBA16Float) | 0x10000u),
        rhi::TextureFormat(u32(rhi::TextureFormat::RGBA16Float) | 0x20000u), rhi::TextureFormat(0xFFFFFFFFu)};
    // Two layouts times four formats must give eight different pipelines. A key that cut the
    // format to 16 bits would merge the first three formats.
    std::vector<rhi::RenderPipeline*> seen;
    for (rhi::PipelineLayout* layout : {m_layout, m_otherLayout})
        for (rhi::TextureFormat format : formats)
        {
            rhi::RenderPipeline* const pipeline = cache.GetPipeline(config, layout, format);
            ASSERT_NE(pipeline, nullptr);
            // Zero matches among those already seen means that this pipeline is new compared with
            // every earlier one, not just the previous one.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), pipeline), 0);
            seen.push_back(pipeline);
        }
    // Runs through the loops in the same order as above, so the running index meets each stored
    // pipeline again.
    usize at = 0;
    for (rhi::PipelineLayout* layout : {m_layout, m_otherLayout})
        for (rhi::TextureFormat format : formats)
            EXPECT_EQ(cache.GetPipeline(config, layout, format), seen[at++]);
    EXPECT_EQ(cache.Size(), seen.size());
    EXPECT_EQ(cache.BuildAttempts(), seen.size());
}

TEST_F(PipelineStateCacheTest, LongNamesAndManyEntriesAreFoundByTheirWholeText)
{
    // Names over 16 bytes that share their first and last eight bytes.
    std::string const first = "shadow_caster_a_skinned";
    // Both names have 23 characters and differ only at index 14, which neither the first nor the
    // last eight characters cover. A comparison of length and ends would take them for the same.
    std::string const second = "shadow_caster_b_skinned";
    Register(first, kVertex, kFragment);
    Register(second, kVertex, kFragment);
    PipelineStateCache& cache = Cache();
    rhi::RenderPipeline* const a =
        cache.GetPipeline(PipelineConfig::ForOpaqueMesh(View(first), 0), m_layout, rhi::TextureFormat::Undefined);
    rhi::RenderPipeline* const b =
        cache.GetPipeline(PipelineConfig::ForOpaqueMesh(View(second), 0), m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The same text at another address, so the match cannot rest on the pointer.
    std::string const copy = first;
    EXPECT_EQ(cache.GetPipeline(PipelineConfig::ForOpaqueMesh(View(copy), 0), m_layout, rhi::TextureFormat::Undefined),
              a);

    // Enough entries that the table grows several times; all stay found.
    std::vector<rhi::RenderPipeline*> built;
    // Only the flags differ between these 300 requests, which gives 300 entries next to the two
    // with long names.
    for (u32 flags = 0; flags < 300; ++flags)
        built.push_back(
            cache.GetPipeline(PipelineConfig::ForOpaqueMesh(u8"mesh", flags), m_layout, rhi::TextureFormat::Undefined));
    // ASSERT stops at the first miss, and the streamed number says which entry was lost.
    for (u32 flags = 0; flags < 300; ++flags)
        ASSERT_EQ(
            cache.GetPipeline(PipelineConfig::ForOpaqueMesh(u8"mesh", flags), m_layout, rhi::TextureFormat::Undefined),
            built[flags])
            << flags;
    // 2 + 300 entries and as many build attempts: the second pass was answered from the table.
    EXPECT_EQ(cache.Size(), 302u);
    EXPECT_EQ(cache.BuildAttempts(), 302u);
}

TEST_F(PipelineStateCacheTest, ASlopeScaleThatIsNaNMatchesNoEntry)
{
    // NaN compares unequal to itself, so every such request is an entry of its own.
    PipelineStateCache& cache = Cache();
    PipelineConfig config = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    config.depthBiasSlopeScale = std::numeric_limits<f32>::quiet_NaN();
    rhi::RenderPipeline* const first = cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
    rhi::RenderPipeline* const second = cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.BuildAttempts(), 2u);
    // These entries cannot be found again by their key, so clearing has to walk over what is
    // stored; the device's count of live pipelines shows that both were destroyed.
    cache.Clear();
    EXPECT_EQ(m_device->livePipelines, 0);
}

TEST_F(PipelineStateCacheTest, ANameRewrittenInPlaceIsLookedUpByItsNewText)
{
    // Names come as views: the same bytes may hold another name by the next call.
    Register("mesA", kVertex, kFragment);
    Register("mesB", kVertex, kFragment);
    PipelineStateCache& cache = Cache();
    // A writable array, so the text behind the configuration's view can change while the view and
    // the configuration stay as they are.
    char8_t name[] = u8"mesA";
    // The explicit length of 4 leaves the terminator out of the name.
    PipelineConfig const config = PipelineConfig::ForOpaqueMesh(StringView(name, 4), 0);
    rhi::RenderPipeline* const a = cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(a, nullptr);
    name[3] = u8'B';
    rhi::RenderPipeline* const b = cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.Size(), 2u);
    // With the old letter back, the first entry must be found again. That works only if an entry
    // keeps its own copy of the name; views of this array would make both entries read alike.
    name[3] = u8'A';
    EXPECT_EQ(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), a);
    EXPECT_EQ(cache.GetPipeline(PipelineConfig::ForOpaqueMesh(u8"mesB", 0), m_layout, rhi::TextureFormat::Undefined),
              b);
    // Five requests, two builds.
    EXPECT_EQ(cache.BuildAttempts(), 2u);
}

TEST_F(PipelineStateCacheTest, ANewShaderVersionRebuildsAndRetiresTheOldPipelineForTheFramesInFlight)
{
    struct Case
    {
        u32 framesInFlight;
        // The tick on which the old pipeline goes. It equals the frames in flight except for 0,
        // where one tick is still needed.
        int ticksUntilDestroyed;
    };
    for (Case const c : {Case{2, 2}, Case{0, 1}, Case{3, 3}})
    {
        SCOPED_TRACE(c.framesInFlight);
        PipelineStateCache& cache = Cache(c.framesInFlight);
        // Making this case's cache destroyed the previous case's pipelines,
        // whose addresses the allocator may hand out again now.
        m_device->destroyedPipelines.clear();
        PipelineConfig const config = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
        rhi::RenderPipeline* const old = cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
        ASSERT_NE(old, nullptr);
        // The source stays the same; only the shader's version changes, and that alone must cause
        // a rebuild on the next request.
        m_shaders->InvalidateShader(u8"mesh");
        rhi::RenderPipeline* const rebuilt = cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_NE(rebuilt, old);
        // The old pipeline is not destroyed on replacement, as frames already submitted may still
        // use it. It waits in the retired list while the entry takes the new one, so the size
        // stays 1.
        EXPECT_EQ(cache.RetiredCount(), 1u);
        EXPECT_EQ(cache.Size(), 1u);
        // Covers the ticks before the last: one for two frames, two for three frames and none for
        // zero, where the tick after the loop is already the final one.
        for (int tick = 1; tick < c.ticksUntilDestroyed; ++tick)
        {
            cache.TickRetired();
            EXPECT_FALSE(Destroyed(old)) << "tick " << tick;
            EXPECT_EQ(cache.RetiredCount(), 1u);
        }
        cache.TickRetired();
        EXPECT_TRUE(Destroyed(old));
        EXPECT_EQ(cache.RetiredCount(), 0u);
        // Ticking must leave the replacement alone, and the next line shows that it is still
        // served without another rebuild.
        EXPECT_FALSE(Destroyed(rebuilt));
        EXPECT_EQ(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), rebuilt);
        m_device->destroyedPipelines.clear();
    }
}

TEST_F(PipelineStateCacheTest, AFailingShaderIsNotBuiltAgainUntilItsVersionChanges)
{
    Register("broken", kVertex, kBroken);
    PipelineStateCache& cache = Cache();
    PipelineConfig const config = PipelineConfig::ForTransparentMesh(u8"broken", 0);
    // Asking once per frame is how a renderer would use the cache. The failure is kept as an entry
    // with a null pipeline, so the second and third request neither compile nor log again.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), nullptr);
    EXPECT_EQ(cache.BuildAttempts(), 1u);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(m_log.ErrorsStartingWith("Shader variant compile failed: ").size(), 1u);

    // A device that refuses the pipeline counts as a failure too; a null one is never retired.
    Register("broken", kVertex, kFragment);
    // Without a new version the remembered failure would be returned and the repaired source never
    // tried.
    m_shaders->InvalidateShader(u8"broken");
    m_device->refusePipelines = true;
    EXPECT_EQ(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), nullptr);
    EXPECT_EQ(cache.BuildAttempts(), 2u);
    m_device->refusePipelines = false;
    // The device accepts pipelines again, but the cache cannot notice that by itself: the refusal
    // is remembered for the current version, so another change of version is needed.
    m_shaders->InvalidateShader(u8"broken");
    EXPECT_NE(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), nullptr);
    EXPECT_EQ(cache.BuildAttempts(), 3u);
    EXPECT_EQ(cache.RetiredCount(), 0u);
}

TEST_F(PipelineStateCacheTest, ClearLeavesTheRetiredWaitingAndTheDestructorDestroysBoth)
{
    PipelineStateCache& cache = Cache(2);
    PipelineConfig const config = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    PipelineConfig const sprites = PipelineConfig::ForSprites(u8"mesh");
    ASSERT_NE(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), nullptr);
    ASSERT_NE(cache.GetPipeline(sprites, m_layout, rhi::TextureFormat::Undefined), nullptr);
    m_shaders->InvalidateShader(u8"mesh");
    ASSERT_NE(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), nullptr);
    // Three are alive: the retired first build of config, its replacement, and the sprite
    // pipeline. The sprite entry is out of date too but stays as it is, because nobody has asked
    // for it since.
    EXPECT_EQ(m_device->livePipelines, 3);

    // Destroys the two pipelines in entries at once and leaves the retired one to its remaining
    // ticks, hence one alive below.
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.RetiredCount(), 1u);
    EXPECT_EQ(m_device->livePipelines, 1);
    // Makes a new entry, so that the destructor has both an entry and a retired pipeline to
    // destroy.
    ASSERT_NE(cache.GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), nullptr);
    m_cache.reset();
    EXPECT_EQ(m_device->livePipelines, 0);
}

TEST_F(PipelineStateCacheTest, EachConfigurationBecomesItsPipelineDescription)
{
    PipelineStateCache& cache = Cache();
    // Fields are set to values that are easy to recognise, so each can be traced into the recorded
    // description below.
    PipelineConfig skinned = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    skinned.vertexLayout = VertexLayoutType::SkinnedMesh;
    skinned.instanceOffsets = 1;
    skinned.depthBias = -3;
    skinned.depthBiasSlopeScale = 1.5f;
    skinned.colorCount = 3;
    skinned.colorFormats[1] = rhi::TextureFormat::RGBA16Float;
    skinned.colorFormats[2] = rhi::TextureFormat::RG16Float;
    skinned.writeMask = 0x07;
    // With this off, the write mask applies to the first target alone and the others are not
    // written at all.
    skinned.writeAllTargets = 0;
    skinned.frontFace = 1;
    skinned.polygonMode = 1;
    PipelineConfig depthOnly = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    depthOnly.depthOnly = 1;
    depthOnly.depth = DepthMode::WriteOnly;
    PipelineConfig fullscreen = PipelineConfig::ForFullscreen(u8"mesh");
    // Adds the instance buffer to a configuration that has no vertex buffers of its own, so it
    // must end up as the only one.
    fullscreen.instanceOffsets = 1;
    fullscreen.writeAllTargets = 1;
    fullscreen.colorCount = 2;
    fullscreen.colorFormats[1] = rhi::TextureFormat::RGBA8Unorm;

    // The passed format replaces that of the first colour target; the other two keep the formats
    // from the configuration. With Undefined, as in the requests below, the configuration's own
    // format is used.
    ASSERT_NE(cache.GetPipeline(skinned, m_layout, rhi::TextureFormat::RGBA8UnormSrgb), nullptr);
    ASSERT_NE(cache.GetPipeline(PipelineConfig::ForSkybox(u8"mesh"), m_layout, rhi::TextureFormat::Undefined), nullptr);
    ASSERT_NE(cache.GetPipeline(depthOnly, m_layout, rhi::TextureFormat::Undefined), nullptr);
    ASSERT_NE(cache.GetPipeline(fullscreen, m_layout, rhi::TextureFormat::Undefined), nullptr);
    // The device records requests in the order they were made, and the indices 0 to 3 below depend
    // on it.
    ASSERT_EQ(m_device->pipelineRequests.size(), 4u);

    RecordedPipeline const& mesh = m_device->pipelineRequests[0];
    ASSERT_EQ(mesh.vertexBuffers.size(), 3u);
    EXPECT_EQ(mesh.vertexBuffers[0].arrayStride, 52u);
    EXPECT_EQ(mesh.vertexBuffers[1].arrayStride, 24u);
    // The instance offsets come after the two buffers of the skinned layout and advance once per
    // instance.
    EXPECT_EQ(mesh.vertexBuffers[2].arrayStride, 16u);
    EXPECT_EQ(mesh.vertexBuffers[2].stepMode, rhi::VertexStepMode::Instance);
    ASSERT_TRUE(mesh.hasFragment);
    ASSERT_EQ(mesh.colorTargets.size(), 3u);
    EXPECT_EQ(mesh.colorTargets[0].format, rhi::TextureFormat::RGBA8UnormSrgb);
    EXPECT_FALSE(mesh.colorTargets[0].blend.HasValue());
    EXPECT_EQ(mesh.colorTargets[0].writeMask, static_cast<rhi::ColorWriteMask>(0x07));
    EXPECT_EQ(mesh.colorTargets[1].format, rhi::TextureFormat::RGBA16Float);
    EXPECT_EQ(mesh.colorTargets[1].writeMask, rhi::ColorWriteMask::None);
    EXPECT_EQ(mesh.colorTargets[2].format, rhi::TextureFormat::RG16Float);
    EXPECT_EQ(mesh.primitive.cullMode, rhi::CullMode::Back);
    EXPECT_EQ(mesh.primitive.frontFace, rhi::FrontFace::Clockwise);
    EXPECT_EQ(mesh.primitive.fillMode, rhi::FillMode::Wireframe);
    EXPECT_TRUE(mesh.primitive.depthClip);
    ASSERT_TRUE(mesh.hasDepthStencil);
    // The default depth mode of an opaque mesh both tests and writes; the depth-only and skybox
    // cases further down each switch one of the two off.
    EXPECT_TRUE(mesh.depthStencil.depthTestEnabled);
    EXPECT_TRUE(mesh.depthStencil.depthWriteEnabled);
    EXPECT_EQ(mesh.depthStencil.depthCompare, rhi::CompareFunction::Greater);
    EXPECT_EQ(mesh.depthStencil.format, rhi::TextureFormat::Depth32Float);
    EXPECT_EQ(mesh.depthStencil.depthBias, -3);
    EXPECT_EQ(mesh.depthStencil.depthBiasSlopeScale, 1.5f);
    EXPECT_EQ(mesh.depthStencil.depthBiasClamp, 0.0f);
    EXPECT_FALSE(mesh.depthStencil.stencilEnabled);
    EXPECT_EQ(mesh.depthStencil.stencilReadMask, 0xFF);
    EXPECT_EQ(mesh.depthStencil.stencilFront.compare, rhi::CompareFunction::Always);
    EXPECT_EQ(mesh.depthStencil.stencilBack.passOp, rhi::StencilOperation::Keep);
    EXPECT_EQ(mesh.sampleCount, 1u);
    EXPECT_EQ(mesh.sampleMask, 0xFFFFFFFFu);

    RecordedPipeline const& skybox = m_device->pipelineRequests[1];
    ASSERT_EQ(skybox.vertexBuffers.size(), 1u);
    // One position of three floats: 3 * 4 = 12 bytes.
    EXPECT_EQ(skybox.vertexBuffers[0].arrayStride, 12u);
    EXPECT_EQ(skybox.primitive.cullMode, rhi::CullMode::Front);
    EXPECT_EQ(skybox.colorTargets[0].format, rhi::TextureFormat::BGRA8Unorm);
    EXPECT_TRUE(skybox.depthStencil.depthTestEnabled);
    EXPECT_FALSE(skybox.depthStencil.depthWriteEnabled);
    EXPECT_EQ(skybox.depthStencil.depthCompare, rhi::CompareFunction::GreaterEqual);

    RecordedPipeline const& depth = m_device->pipelineRequests[2];
    // Depth only drops the fragment stage and with it the colour targets, although the
    // configuration started out as an opaque mesh with colour.
    EXPECT_FALSE(depth.hasFragment);
    EXPECT_TRUE(depth.colorTargets.empty());
    // Write-only depth turns the test off but keeps writing, which the description has to express
    // as two separate switches.
    EXPECT_FALSE(depth.depthStencil.depthTestEnabled);
    EXPECT_TRUE(depth.depthStencil.depthWriteEnabled);

    RecordedPipeline const& blit = m_device->pipelineRequests[3];
    ASSERT_EQ(blit.vertexBuffers.size(), 1u);
    EXPECT_EQ(blit.vertexBuffers[0].stepMode, rhi::VertexStepMode::Instance);
    EXPECT_FALSE(blit.hasDepthStencil);
    ASSERT_EQ(blit.colorTargets.size(), 2u);
    // Here writeAllTargets is 1, so the second target is written too, unlike in the skinned case.
    EXPECT_EQ(blit.colorTargets[1].writeMask, rhi::ColorWriteMask::All);
    EXPECT_EQ(blit.primitive.cullMode, rhi::CullMode::None);
}

// These two conversions are static, so the test calls them directly and needs no cache.
TEST_F(PipelineStateCacheTest, BlendAndCullFollowTheConfigurationTables)
{
    EXPECT_FALSE(PipelineStateCache::BlendFor(BlendMode::Opaque).HasValue());
    EXPECT_FALSE(PipelineStateCache::BlendFor(BlendMode::AlphaTest).HasValue());
    // A value without a blend of its own falls back to no blending, as the cull conversion below
    // falls back to None for 7.
    EXPECT_FALSE(PipelineStateCache::BlendFor(static_cast<BlendMode>(6)).HasValue());
    core::Optional<rhi::BlendState> const alpha = PipelineStateCache::BlendFor(BlendMode::Alpha);
    ASSERT_TRUE(alpha.HasValue());
    EXPECT_EQ(alpha->color.srcFactor, rhi::BlendFactor::SrcAlpha);
    // The alpha channel's source factor is One, not SrcAlpha, so a source alpha of 0.5 contributes
    // 0.5; scaled by itself it would contribute only 0.25.
    EXPECT_EQ(alpha->alpha.srcFactor, rhi::BlendFactor::One);
    EXPECT_EQ(PipelineStateCache::CullFor(CullModeConfig::Back), rhi::CullMode::Back);
    EXPECT_EQ(PipelineStateCache::CullFor(CullModeConfig::Front), rhi::CullMode::Front);
    EXPECT_EQ(PipelineStateCache::CullFor(static_cast<CullModeConfig>(7)), rhi::CullMode::None);
}

} // namespace
} // namespace foundation::materials
