#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using rhi::TextureFormat;
using testing::Text;

class Compilation : public ::testing::Test
{
protected:
    PassBuilder Add(char const* name, RGPassType type = RGPassType::Compute)
    {
        RenderGraphPass* pass = graph.AddPass(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name),
                                                                             std::char_traits<char>::length(name)),
                                              type);
        return PassBuilder(*pass);
    }

    RGHandle Texture(char8_t const* name, u32 mips = 1, u32 layers = 1)
    {
        RGTextureDesc desc(TextureFormat::RGBA16Float, 64, 64);
        desc.mipLevels = mips;
        desc.arrayLayers = layers;
        return graph.CreateTransient(name, desc);
    }

    std::vector<PassHandle> Dependencies(PassHandle pass) const
    {
        core::Array<PassHandle> const& list = graph.Passes()[pass]->dependencies;
        return std::vector<PassHandle>(list.begin(), list.end());
    }

    std::vector<int> Order() const
    {
        return std::vector<int>(graph.ExecutionOrder().begin(), graph.ExecutionOrder().end());
    }

    bool Culled(PassHandle pass) const { return graph.Passes()[pass]->culled; }

    testing::RecordingDevice device;
    RenderGraph graph{core::DefaultAllocator(), &device};
};

// A range reaching to the last mip reaches as far as the texture behind an
// import goes, which may differ between alike frames: the next frame's
// dependencies follow the texture it imports, not the last compile's, also
// when an added record holds the texture only through its holder.
TEST_F(Compilation, RangesToTheLastMipFollowTheImportedTexture)
{
    rhi::Texture* textures[2] = {};
    rhi::TextureView* views[2] = {};
    for (u32 mips = 1; mips <= 2; ++mips)
    {
        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(TextureFormat::RGBA8Unorm, 64, 64, 1, u8"imported");
        desc.mipLevels = mips;
        ASSERT_EQ(device.CreateTexture(desc, textures[mips - 1]), core::ErrorCode::Ok);
        device.CreateTextureView(textures[mips - 1], {}, views[mips - 1]);
    }
    // Mips of the texture each frame imports, and whether the reader then depends on the writer.
    struct Case
    {
        u32 mips;
        bool depends;
    };
    Case const frames[] = {{1, false}, {2, true}, {2, true}, {1, false}};
    for (int f = 0; f < 8; ++f)
    {
        graph.BeginFrame(f % 2);
        rhi::Texture* const texture = textures[frames[f % 4].mips - 1];
        rhi::TextureView* const view = views[frames[f % 4].mips - 1];
        RGHandle target;
        if (f < 4)
        {
            target = graph.ImportTarget(u8"t", texture, view);
        }
        else
        {
            auto* record = core::DefaultAllocator().New<RenderGraphResource>(
                core::DefaultAllocator(), u8"t", RGResourceType::Texture, RGResourceLifetime::Imported);
            record->persistent = core::MakeUnique<PersistentResource>(core::DefaultAllocator(), core::DefaultAllocator(),
                                                                      texture, view);
            target = graph.AddResource(record);
        }
        // Mip 1 onwards written, mip 0 onwards read: they meet only with a second mip.
        Add("write").NeverCull().WriteStorage(target, RGSubresourceRange{1, 0, 0, 1});
        Add("read").NeverCull().ReadTexture(target, RGSubresourceRange{0, 0, 0, 1});
        ASSERT_EQ(graph.Compile(), 0) << f;
        EXPECT_EQ(Dependencies(1), frames[f % 4].depends ? std::vector<PassHandle>{0} : std::vector<PassHandle>{}) << f;
        graph.ReturnTransientResources();
        graph.EndFrame();
    }
    graph.BeginFrame(0);
    graph.BeginFrame(1);
    for (int i = 0; i < 2; ++i)
    {
        device.DestroyTextureView(views[i]);
        device.DestroyTexture(textures[i]);
    }
}

TEST_F(Compilation, AGraphWithoutPassesCompilesToAnEmptyOrder)
{
    EXPECT_EQ(graph.Compile(), 0);
    EXPECT_TRUE(graph.ExecutionOrder().IsEmpty());
    EXPECT_FALSE(graph.IsCompiled());
}

TEST_F(Compilation, IndependentPassesKeepDeclarationOrderAndReadyPassesQueueBehind)
{
    Add("P1").NeverCull();
    Add("P2").NeverCull().DependsOn(0);
    Add("P3").NeverCull();
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(graph.Passes()[2]->orderIndex, 1);
    EXPECT_EQ(graph.Passes()[1]->orderIndex, 2);
    EXPECT_TRUE(graph.IsCompiled());
}

TEST_F(Compilation, CyclesAndDependenciesOnCulledPassesFail)
{
    Add("a").NeverCull().DependsOn(1);
    Add("b").NeverCull().DependsOn(0);
    EXPECT_EQ(graph.Compile(), 1);
    EXPECT_FALSE(graph.IsCompiled());

    graph.BeginFrame(1);
    Add("culled"); // writes nothing anyone reads
    Add("live").NeverCull().DependsOn(0);
    EXPECT_EQ(graph.Compile(), 1);
    EXPECT_TRUE(Culled(0));

    graph.BeginFrame(2);
    Add("self").NeverCull().DependsOn(0);
    EXPECT_EQ(graph.Compile(), 1);

    // A dependency named twice is two edges, and still sorts.
    graph.BeginFrame(3);
    Add("first").NeverCull();
    Add("second").NeverCull().DependsOn(0).DependsOn(0).DependsOn(kNoPass);
    EXPECT_EQ(graph.Compile(), 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1}));
}

TEST_F(Compilation, ImportsWithAFinalStateAreTheRootsAndUnreadTransientsAreCulledButCounted)
{
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    device.CreateTexture({}, texture);
    device.CreateTextureView(texture, {}, view);
    RGHandle const back = graph.ImportTarget(u8"back", texture, view, ResourceState::Present);
    RGHandle const unused = Texture(u8"unused");
    RGHandle const scratch = Texture(u8"scratch");
    Add("present", RGPassType::Render).SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
    Add("orphan").WriteStorage(unused);
    Add("chain").WriteStorage(scratch);
    Add("consumer", RGPassType::Render).ReadTexture(scratch).SetColorTarget(0, back, LoadOp::Load, StoreOp::Store);
    ASSERT_EQ(graph.Execute(nullptr), 0);
    EXPECT_FALSE(Culled(0));
    EXPECT_TRUE(Culled(1));
    EXPECT_FALSE(Culled(2));
    EXPECT_FALSE(Culled(3));
    EXPECT_EQ(graph.CulledPassCount(), 1u);
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(graph.Resolve(unused)->refCount, 1u);
    EXPECT_NE(graph.GetTexture(unused), nullptr) << "a culled pass's transient is still allocated";
    EXPECT_EQ(graph.Resolve(back)->refCount, 2u);
    // The culled pass has no edges; the consumer follows both the present pass and the chain.
    EXPECT_TRUE(Dependencies(1).empty());
    EXPECT_EQ(Dependencies(3), (std::vector<PassHandle>{2, 0}));
    graph.Reset();
    device.DestroyTextureView(view);
    device.DestroyTexture(texture);
}

TEST_F(Compilation, PerMipWritersAndReaders)
{
    RGHandle const chain = Texture(u8"chain", 3);
    Add("mip0").WriteStorage(chain, {0, 1, 0, 0});
    Add("mip1").WriteStorage(chain, {1, 1, 0, 0});
    Add("reads mip1").NeverCull().ReadTexture(chain, {1, 1, 0, 0});
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_TRUE(Culled(0)) << "nothing live reads mip 0";
    EXPECT_FALSE(Culled(1));
    EXPECT_EQ(Dependencies(2), (std::vector<PassHandle>{1}));

    // Reading every mip keeps and depends on both writers.
    graph.BeginFrame(1);
    RGHandle const again = Texture(u8"chain", 3);
    Add("mip0").WriteStorage(again, {0, 1, 0, 0});
    Add("mip1").WriteStorage(again, {1, 1, 0, 0});
    Add("reads all").NeverCull().ReadTexture(again);
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_FALSE(Culled(0));
    EXPECT_FALSE(Culled(1));
    EXPECT_EQ(Dependencies(2), (std::vector<PassHandle>{1, 0}));
}

TEST_F(Compilation, ACountOfZeroReachesToTheLastMipWhenCulling)
{
    RGHandle const chain = Texture(u8"chain", 5);
    Add("tail mips").WriteStorage(chain, {2, 0, 0, 0});
    Add("reads mip 3").NeverCull().ReadTexture(chain, {3, 1, 0, 1});
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_FALSE(Culled(0)) << "the writer dependency building finds must stay alive";
    EXPECT_EQ(Dependencies(1), (std::vector<PassHandle>{0}));
}

TEST_F(Compilation, AReadCoveredByNearerWritersDoesNotDependOnAHiddenOne)
{
    RGHandle const layers = Texture(u8"layers", 1, 4);
    Add("whole").WriteStorage(layers);
    Add("low half").WriteStorage(layers, {0, 0, 0, 2});
    Add("high half").WriteStorage(layers, {0, 0, 2, 2});
    Add("reader").NeverCull().ReadTexture(layers);
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_EQ(Dependencies(3), (std::vector<PassHandle>{2, 1}));
    // Culling keeps every writer whose output overlaps a live read.
    EXPECT_FALSE(Culled(0));
    // The halves are ordered after the whole write they overwrite.
    EXPECT_EQ(Dependencies(1), (std::vector<PassHandle>{0}));
    EXPECT_EQ(Dependencies(2), (std::vector<PassHandle>{0}));
}

TEST_F(Compilation, AWriteAfterReadsDependsOnEveryReaderAndTheWriterBefore)
{
    RGHandle const shared = Texture(u8"shared");
    RGHandle const sinkA = Texture(u8"a");
    RGHandle const sinkB = Texture(u8"b");
    Add("writer").WriteStorage(shared);
    Add("reader a").NeverCull().ReadTexture(shared).WriteStorage(sinkA);
    Add("reader b").NeverCull().ReadTexture(shared).WriteStorage(sinkB);
    Add("rewriter").NeverCull().WriteStorage(shared);
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_EQ(Dependencies(3), (std::vector<PassHandle>{2, 1, 0}));
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Compilation, TransientsComeFromThePoolOrAreMadeWithTheUsageTheirFormatNeeds)
{
    RGHandle const color = Texture(u8"color");
    RGHandle const depth = graph.CreateTransient(u8"depth", {TextureFormat::Depth24PlusStencil8, 32, 16});
    RGHandle const plainDepth = graph.CreateTransient(u8"plain depth", {TextureFormat::Depth32Float, 32, 16});
    RGHandle const stencil = graph.CreateTransient(u8"stencil", {TextureFormat::Stencil8, 32, 16});
    RGHandle const buffer = graph.CreateTransientBuffer(u8"lights", {1024, rhi::BufferUsage::Storage});
    Add("all")
        .NeverCull()
        .WriteStorage(color)
        .WriteStorage(depth)
        .WriteStorage(plainDepth)
        .WriteStorage(stencil)
        .WriteStorage(buffer);
    ASSERT_EQ(graph.Execute(nullptr), 0);
    EXPECT_EQ(device.Lines("CreateTexture "),
              (std::vector<std::string>{"CreateTexture color 64x64 format=34 usage=0x14",
                                        "CreateTexture depth 32x16 format=42 usage=0x24",
                                        "CreateTexture plain depth 32x16 format=43 usage=0x24",
                                        "CreateTexture stencil 32x16 format=45 usage=0x24"}));
    EXPECT_EQ(device.Lines("CreateTextureView"),
              (std::vector<std::string>{"CreateTextureView color/ dim=2 m0+1 l0+1 aspect=0",
                                        "CreateTextureView depth/ dim=2 m0+1 l0+1 aspect=0",
                                        "CreateTextureView depth/RGDepthOnlyView dim=2 m0+1 l0+1 aspect=1",
                                        "CreateTextureView plain depth/ dim=2 m0+1 l0+1 aspect=0",
                                        "CreateTextureView stencil/ dim=2 m0+1 l0+1 aspect=0"}));
    EXPECT_EQ(device.Lines("CreateBuffer"), (std::vector<std::string>{"CreateBuffer lights 1024"}));
    EXPECT_NE(graph.GetDepthOnlyTextureView(depth), nullptr);
    EXPECT_EQ(graph.GetDepthOnlyTextureView(plainDepth), nullptr);
    EXPECT_EQ(graph.GetTextureGeneration(color), 1u);
    EXPECT_EQ(graph.GetTextureGeneration(stencil), 4u);
    EXPECT_EQ(graph.GetBuffer(buffer)->GetSize(), 1024u);

    // Compiling again in the same frame makes nothing twice.
    ASSERT_EQ(graph.Compile(), 0);
    EXPECT_EQ(device.texturesMade, 4);
    EXPECT_EQ(graph.Resolve(color)->refCount, 1u);
}

TEST_F(Compilation, FailedAllocationsAreReportedOncePerCompilation)
{
    foundation::testing::LogCapture log;
    Add("warm").NeverCull().WriteStorage(Texture(u8"pooled"));
    ASSERT_EQ(graph.Execute(nullptr), 0);
    graph.ReturnTransientResources();
    graph.EndFrame();

    graph.BeginFrame(1);
    device.failTextures = {"big", "bigger"};
    RGHandle const pooled = Texture(u8"pooled again");
    RGHandle const big = graph.CreateTransient(u8"big", {TextureFormat::RGBA8Unorm, 640, 320});
    RGHandle const bigger = graph.CreateTransient(u8"bigger", {TextureFormat::RGBA8Unorm, 1280, 640});
    RGHandle const fine = graph.CreateTransient(u8"fine", {TextureFormat::RGBA8Unorm, 8, 8});
    u64 const before = 1;
    Add("use").NeverCull().WriteStorage(pooled).WriteStorage(big).WriteStorage(bigger).WriteStorage(fine);
    ASSERT_EQ(graph.Execute(nullptr), 0);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "RenderGraph"),
              (std::vector<std::string>{"transient alloc FAILED 2/3 (poolHit=1); first fail 'big' 640x320"}));
    EXPECT_EQ(graph.GetTexture(big), nullptr);
    EXPECT_EQ(graph.GetTextureView(big), nullptr);
    EXPECT_EQ(graph.GetTextureGeneration(pooled), before) << "a pool hit keeps its generation";
    EXPECT_EQ(graph.GetTextureGeneration(big), 2u) << "a failed miss still counts";
    EXPECT_EQ(graph.GetTextureGeneration(fine), 4u);

    // A view that cannot be made takes its texture with it.
    graph.BeginFrame(2);
    device.failTextures.clear();
    device.failViews = true;
    RGHandle const viewless = graph.CreateTransient(u8"viewless", {TextureFormat::RGBA8Unorm, 8, 4});
    Add("use").NeverCull().WriteStorage(viewless);
    int const live = device.liveTextures;
    ASSERT_EQ(graph.Execute(nullptr), 0);
    EXPECT_EQ(graph.GetTexture(viewless), nullptr);
    EXPECT_EQ(device.liveTextures, live);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "RenderGraph").back(),
              "transient alloc FAILED 1/1 (poolHit=0); first fail 'viewless' 8x4");
}

// Declares one of a few frames that differ from the first in one detail each:
// a read, the mip count alone (a write "from mip 1 on" covers the read of
// mip 1 only when there is one), the final state, a DependsOn on a culled
// pass, one on a live pass ahead of derived ones, a pass kept by NeverCull
// or by HasSideEffects, one more read or one more DependsOn in the last pass,
// the size of one resource, one more pass, and fields of a pass and of a
// resource record set directly after declaring, past the builder: the
// never-cull flag, a width, a depth target made read-only, a format.
void DeclareCompilationVariant(RenderGraph& graph, int variant)
{
    RGTextureDesc desc(TextureFormat::RGBA16Float, 64, 64);
    desc.mipLevels = variant == 3 ? 2 : 1;
    RGTextureDesc sized = desc;
    if (variant == 12)
        sized.height = 32;
    RGHandle const a = graph.CreateTransient(u8"a", sized);
    RGHandle const b = graph.CreateTransient(u8"b", desc);
    RGHandle const spare = graph.CreateTransient(u8"spare", desc);
    core::Optional<ResourceState> final;
    if (variant != 4)
        final = ResourceState::Present;
    RGHandle const back = graph.ImportTarget(u8"back", nullptr, nullptr, final);
    PassBuilder p0(*graph.AddPass(u8"p0", RGPassType::Compute));
    bool const fromMip1 = variant == 3 || variant == 6;
    p0.WriteStorage(a, fromMip1 ? RGSubresourceRange{1, 0, 0, 1} : RGSubresourceRange{});
    if (variant == 5)
        p0.DependsOn(3);
    PassBuilder(*graph.AddPass(u8"p1", RGPassType::Compute))
        .ReadTexture(a, fromMip1 ? RGSubresourceRange{1, 1, 0, 1} : RGSubresourceRange{})
        .WriteStorage(b);
    PassBuilder p2(*graph.AddPass(u8"p2", RGPassType::Render));
    if (variant == 7)
        p2.DependsOn(0);
    p2.ReadTexture(variant == 2 ? a : b).SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store);
    if (variant == 1)
        p2.ReadTexture(spare);
    PassBuilder p3(*graph.AddPass(u8"p3", RGPassType::Compute));
    p3.WriteStorage(spare);
    if (variant == 8)
        p3.NeverCull();
    if (variant == 11)
        p3.HasSideEffects();
    if (variant == 9)
        p3.ReadTexture(b);
    if (variant == 10)
        p3.DependsOn(1);
    if (variant == 13)
        PassBuilder(*graph.AddPass(u8"p4", RGPassType::Compute)).NeverCull().ReadTexture(spare);
    if (variant == 14)
        graph.Passes()[3]->neverCull = true;
    if (variant == 15)
        graph.Resolve(b)->textureDesc.width = 16;
    if (variant == 16 || variant == 17)
    {
        RGHandle const depth = graph.CreateTransient(u8"depth", {TextureFormat::Depth32Float, 64, 64});
        PassBuilder(*graph.AddPass(u8"p4", RGPassType::Render)).SetDepthTarget(depth, LoadOp::Clear, StoreOp::Store);
        PassBuilder(*graph.AddPass(u8"p5", RGPassType::Render))
            .NeverCull()
            .SetDepthTarget(depth, LoadOp::Clear, StoreOp::Store);
    }
    // Read-only, the last depth target reads what the one before wrote.
    if (variant == 17)
        graph.Passes()[5]->depthReadOnly = true;
    if (variant == 18)
        graph.Resolve(b)->textureDesc.format = TextureFormat::RGBA8Unorm;
}

TEST_F(Compilation, EachFrameCompilesAsAFreshGraphWouldWhateverTheFrameBefore)
{
    // Unchanged frames follow changed ones and each other, failures included;
    // then again with every frame handing its transients back to the pool,
    // as a steady frame does, so that the next one may take them as a batch.
    int const frames[] = {0, 0,  1,  1, 0,  2,  0, 3,  3,  6,  3,  0,  5,  5,  0,  4,  0,  0,  7,  7,
                          8, 8,  7,  0, 0,  9,  9, 0,  10, 10, 9,  0,  18, 18, 0,  8,  0,  11, 11, 8,
                          0, 12, 12, 0, 13, 13, 0, 14, 14, 0,  15, 15, 0,  0,  16, 16, 17, 17, 16, 0};
    int frameIndex = 0;
    usize const count = sizeof(frames) / sizeof(frames[0]);
    for (usize f = 0; f < 2 * count; ++f)
    {
        int const variant = frames[f % count];
        bool const handBack = f >= count;
        SCOPED_TRACE(::testing::Message()
                     << "frame " << frameIndex << ", variant " << variant << (handBack ? ", handing back" : ""));
        graph.BeginFrame(frameIndex++);
        DeclareCompilationVariant(graph, variant);
        RenderGraph fresh(core::DefaultAllocator(), &device);
        DeclareCompilationVariant(fresh, variant);
        int const expected = fresh.Compile();
        ASSERT_EQ(graph.Compile(), expected);
        if (expected != 0)
            continue;
        EXPECT_EQ(Order(), std::vector<int>(fresh.ExecutionOrder().begin(), fresh.ExecutionOrder().end()));
        ASSERT_EQ(graph.PassCount(), fresh.PassCount());
        for (PassHandle p = 0; p < graph.PassCount(); ++p)
        {
            RenderGraphPass const& reference = *fresh.Passes()[p];
            EXPECT_EQ(Culled(p), reference.culled) << "pass " << p;
            EXPECT_EQ(graph.Passes()[p]->orderIndex, reference.orderIndex) << "pass " << p;
            EXPECT_EQ(Dependencies(p), std::vector<PassHandle>(reference.dependencies.begin(),
                                                               reference.dependencies.end()))
                << "pass " << p;
        }
        for (char8_t const* name : {u8"a", u8"b", u8"spare", u8"back"})
        {
            rhi::Texture* const texture = graph.GetTexture(graph.GetResource(name));
            rhi::Texture* const expectedTexture = fresh.GetTexture(fresh.GetResource(name));
            ASSERT_EQ(texture != nullptr, expectedTexture != nullptr) << Text(name);
            if (texture != nullptr)
            {
                EXPECT_EQ(texture->Desc().width, expectedTexture->Desc().width) << Text(name);
                EXPECT_EQ(texture->Desc().height, expectedTexture->Desc().height) << Text(name);
                EXPECT_EQ(texture->Desc().format, expectedTexture->Desc().format) << Text(name);
            }
            EXPECT_EQ(graph.Resolve(graph.GetResource(name))->refCount,
                      fresh.Resolve(fresh.GetResource(name))->refCount)
                << Text(name);
        }
        if (handBack)
        {
            graph.ReturnTransientResources();
            graph.EndFrame();
        }
    }
}

// A declaration without room for its compile key (an allocation failed and
// its handler went on) compiles as it would with one, references counted,
// and keeps nothing; the frames around it compile as usual.
TEST(CompilationWithoutRoom, ADeclarationWithoutRoomForItsKeyCompilesAndKeepsNothing)
{
    testing::RecordingDevice device;
    // Refused, when told, are blocks larger than 512 bytes: a long compile
    // key, not the graph's short per-pass and per-slot lists.
    core::testing::CountingAllocator allocator;
    allocator.failFrom = 513;
    {
        RenderGraph graph(allocator, &device);
        RGTextureDesc const color(TextureFormat::RGBA8Unorm, 16, 16);
        // Two passes, the second reading what the first writes; `unused`
        // more transients nobody reads make the key long.
        auto const frame = [&](int index, int unused, bool refused)
        {
            SCOPED_TRACE(::testing::Message() << "frame " << index);
            graph.BeginFrame(index);
            RGHandle const a = graph.CreateTransient(u8"a", color);
            RGHandle const b = graph.CreateTransient(u8"b", color);
            for (int i = 0; i < unused; ++i)
                graph.CreateTransient(u8"unused", color);
            PassBuilder(*graph.AddPass(u8"first", RGPassType::Compute)).WriteStorage(a);
            PassBuilder(*graph.AddPass(u8"second", RGPassType::Compute)).NeverCull().ReadTexture(a).WriteStorage(b);
            {
                core::testing::ScopedAssertCapture capture;
                allocator.failNext = refused;
                EXPECT_EQ(graph.Compile(), 0);
                allocator.failNext = false;
                EXPECT_EQ(capture.Count() > 0, refused);
            }
            EXPECT_EQ(std::vector<int>(graph.ExecutionOrder().begin(), graph.ExecutionOrder().end()),
                      (std::vector<int>{0, 1}));
            EXPECT_EQ(graph.Passes()[1]->dependencies.Size(), 1u);
            EXPECT_EQ(graph.Resolve(a)->refCount, 2u);
            EXPECT_EQ(graph.Resolve(b)->refCount, 1u);
            EXPECT_NE(graph.GetTexture(a), nullptr);
            EXPECT_NE(graph.GetTexture(b), nullptr);
            graph.Reset();
            graph.EndFrame();
        };
        frame(0, 0, false);
        frame(1, 40, true);
        frame(2, 0, false);
        frame(3, 0, false);
        frame(4, 40, false);
    }
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(allocator.live, 0);
}

// A compile without room to keep what it left in the passes (an allocation
// failed and its handler went on) keeps nothing: the same declaration next
// frame compiles afresh instead of restoring what was never kept.
TEST(CompilationWithoutRoom, ACompileWithoutRoomToKeepItIsNotReused)
{
    // The sizes refused, when told: those of the three passes' kept
    // entries, then those of the kept order and dependencies.
    struct Refused
    {
        usize from;
        usize upTo;
    };
    for (Refused const refused : {Refused{33, 64}, Refused{17, 32}})
    {
        SCOPED_TRACE(::testing::Message() << "refused " << refused.from << " to " << refused.upTo);
        core::testing::CountingAllocator allocator;
        allocator.failFrom = refused.from;
        allocator.failUpTo = refused.upTo;
        {
            RenderGraph graph(allocator, nullptr);
            // The second pass reads what the first writes, the third follows
            // the second; first a frame where the third also follows itself,
            // so that the lists compiling takes have room and the kept ones none.
            auto const frame = [&](int index, bool cycle, bool refuse)
            {
                SCOPED_TRACE(::testing::Message() << "frame " << index);
                graph.BeginFrame(index);
                RGHandle const t = graph.CreateTransient(u8"texture", {TextureFormat::RGBA8Unorm, 16, 16});
                PassBuilder(*graph.AddPass(u8"first", RGPassType::Compute)).NeverCull().WriteStorage(t);
                PassBuilder(*graph.AddPass(u8"second", RGPassType::Compute)).NeverCull().ReadTexture(t);
                PassBuilder third(*graph.AddPass(u8"third", RGPassType::Compute));
                third.NeverCull().DependsOn(1);
                if (cycle)
                    third.DependsOn(2);
                {
                    core::testing::ScopedAssertCapture capture;
                    allocator.failNext = refuse;
                    EXPECT_EQ(graph.Compile(), cycle ? 1 : 0);
                    allocator.failNext = false;
                    EXPECT_EQ(capture.Count() > 0, refuse);
                }
                if (!cycle)
                {
                    EXPECT_EQ(std::vector<int>(graph.ExecutionOrder().begin(), graph.ExecutionOrder().end()),
                              (std::vector<int>{0, 1, 2}));
                    EXPECT_EQ(graph.Passes()[1]->dependencies.Size(), 1u);
                    EXPECT_EQ(graph.Passes()[2]->dependencies.Size(), 1u);
                }
                graph.Reset();
                graph.EndFrame();
            };
            frame(0, true, false);
            frame(1, false, true);
            frame(2, false, false);
            frame(3, false, false);
        }
        EXPECT_EQ(allocator.live, 0);
    }
}

TEST_F(Compilation, WithoutADeviceNothingIsAllocated)
{
    RenderGraph headless(core::DefaultAllocator(), nullptr);
    RGHandle const texture = headless.CreateTransient(u8"t", {TextureFormat::RGBA8Unorm, SizeMode::Full});
    PassBuilder(*headless.AddPass(u8"p", RGPassType::Compute)).NeverCull().WriteStorage(texture);
    EXPECT_EQ(headless.Execute(nullptr), 0);
    EXPECT_EQ(headless.GetTexture(texture), nullptr);
    EXPECT_EQ(headless.Pool(), nullptr);
}

} // namespace
} // namespace foundation::rendergraph
