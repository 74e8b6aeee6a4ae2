// Image-based lighting on lavapipe with validation on: contexts per scene and
// when they are rendered again, raw sources, the passes of a dirty context,
// the push block's bytes, and what a uniform sky and the BRDF lookup hold.
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/SkyMode.h"
#include "Foundation/Render/Support/PassFixture.h"

#include <array>
#include <limits>
#include <string>

namespace foundation::render
{
namespace
{

using namespace testing;

// Each test gets its own IBLSystem on the device that PassTest set up. A test either uses Declare
// and inspects the graph's pass list, or uses Frame, appends copies into Readback buffers and
// inspects the values once the frame has run.
class IBLSystemTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        // Without a device nothing below can be created, so ibl stays null here.
        if (device == nullptr)
            return;
        // The queue is initialised before its pointer is handed over, and the pointer is set
        // before Initialize, so the system has it from the start.
        retire.Initialize(device, 2);
        ibl = std::make_unique<IBLSystem>(*device, *shaders);
        ibl->SetRetireQueue(&retire);
        ASSERT_EQ(ibl->Initialize(), 0);
        ASSERT_TRUE(ibl->Ready());
    }

    // The system goes first because it holds a pointer to the retire queue, then the queue is
    // flushed, then the readback buffers go. With no device the buffer list is empty, so the loop
    // never touches the null pointer.
    void ReleasePasses() override
    {
        ibl.reset();
        retire.Flush();
        for (rhi::Buffer*& buffer : m_buffers)
            device->DestroyBuffer(buffer);
    }

    // A frame that is declared and dropped, not executed.
    void Declare(core::Function<void()> const& body)
    {
        // The frame index alternates 0, 1, 0, 1. Each call is one whole frame to the system, which
        // is what the context ageing test counts.
        graph->BeginFrame(int(m_frame++ % 2));
        // This has to come before the body: BeginFrame is where a reloaded shader's effects show,
        // before any Prepare of the frame.
        ibl->BeginFrame(*graph);
        body();
        graph->EndFrame();
    }

    u32 PassesNamed(char const* name) const
    {
        // Pass names are char8_t views, so the plain literal is reinterpreted and the two are
        // compared by content, not by pointer.
        u32 count = 0;
        for (rendergraph::RenderGraphPass const* pass : graph->Passes())
            count += pass->name == StringView(reinterpret_cast<char8_t const*>(name), std::strlen(name)) ? 1u : 0u;
        return count;
    }

    // The number of environment passes a Prepare of `sky` declares.
    u32 PrepareAndCount(void const* scene, SkySnapshot const& sky, Float3 sunDir = {0.0f, -1.0f, 0.0f})
    {
        u32 passes = 0;
        Declare(
            [&]
            {
                // Only the difference is reported, so passes already in the graph do not count. A
                // dirty context gives 61 and a clean one 0.
                u32 const before = graph->PassCount();
                EXPECT_NE(ibl->Prepare(scene, sky, sunDir, *graph), nullptr);
                passes = graph->PassCount() - before;
            });
        return passes;
    }

    // The fixture keeps ownership: callers must not destroy the buffer, which lives until
    // ReleasePasses. Its contents mean something only after a Frame that copied into it.
    rhi::Buffer* Readback(u64 bytes)
    {
        rhi::BufferDesc desc;
        desc.size = bytes;
        desc.usage = rhi::BufferUsage::CopyDst;
        desc.memory = rhi::MemoryLocation::GpuToCpu;
        desc.label = u8"ibl readback";
        rhi::Buffer* buffer = nullptr;
        EXPECT_EQ(device->CreateBuffer(desc, buffer), core::ErrorCode::Ok);
        m_buffers.push_back(buffer);
        return buffer;
    }

    // Tightly packed size at 8 bytes a texel. For size 32 and 5 mips the faces hold 1024 + 256 +
    // 64 + 16 + 4 = 1364 texels, times 6 faces and 8 bytes is 65472. Called with a mip index as
    // `mips`, it also gives the byte offset where that mip starts.
    static u64 CubeBytes(u32 size, u32 mips)
    {
        u64 bytes = 0;
        for (u32 mip = 0; mip < mips; ++mip)
            bytes += 6ull * std::max(1u, size >> mip) * std::max(1u, size >> mip) * 8;
        return bytes;
    }

    // Every mip and face of an RGBA16Float cube, mip by mip, face by face.
    void CopyCube(RGHandle handle, u32 size, u32 mips, rhi::Buffer* out)
    {
        // The texture is looked up while the pass is declared and captured as a raw pointer, so
        // `handle` must belong to the current frame.
        rhi::Texture* texture = graph->GetTexture(handle);
        RGHandle const dst = graph->ImportBuffer(u8"cube out", out);
        // Nothing in the graph reads the copied buffer, so the pass is marked as having side
        // effects to keep it from being culled. Declaring the source and destination lets the
        // graph order the copy after the passes that write the cube.
        rendergraph::PassBuilder(*graph->AddPass(u8"cube copy", rendergraph::RGPassType::Copy))
            .HasSideEffects()
            .CopySrc(handle)
            .CopyDst(dst)
            .SetCopyExecute(
                [texture, out, size, mips](rhi::CommandEncoder& commands)
                {
                    // Regions follow each other without padding, mip first and then face.
                    // CubeBytes and the texel lookups in the tests assume exactly this layout, so
                    // all of them must change together.
                    u64 offset = 0;
                    for (u32 mip = 0; mip < mips; ++mip)
                    {
                        u32 const s = std::max(1u, size >> mip);
                        for (u32 face = 0; face < 6; ++face)
                        {
                            rhi::BufferTextureCopyRegion region;
                            region.bufferOffset = offset;
                            region.bytesPerRow = s * 8;
                            region.rowsPerImage = s;
                            region.mipLevel = mip;
                            region.arrayLayer = face;
                            region.extent = {s, s, 1};
                            commands.CopyTextureToBuffer(texture, out, region);
                            offset += u64(s) * s * 8;
                        }
                    }
                });
    }

    // Copies from offset 0 to offset 0, so `bytes` must fit in both buffers.
    void CopyBuffer(RGHandle handle, rhi::Buffer* out, u64 bytes)
    {
        rhi::Buffer* source = graph->GetBuffer(handle);
        RGHandle const dst = graph->ImportBuffer(u8"buffer out", out);
        rendergraph::PassBuilder(*graph->AddPass(u8"buffer copy", rendergraph::RGPassType::Copy))
            .HasSideEffects()
            .CopySrc(handle)
            .CopyDst(dst)
            .SetCopyExecute([source, out, bytes](rhi::CommandEncoder& commands)
                            { commands.CopyBufferToBuffer(source, 0, out, 0, bytes); });
    }

    // Two bytes make one value, so an RGBA16Float texel yields four entries and a two-channel one
    // yields two. The values are copied out before Unmap, so the result outlives the mapping.
    static std::vector<f32> Halves(rhi::Buffer* buffer, u64 bytes)
    {
        auto const* data = static_cast<u16 const*>(buffer->Map());
        std::vector<f32> values(bytes / 2);
        for (usize i = 0; i < values.size(); ++i)
            values[i] = HalfToFloat(data[i]);
        buffer->Unmap();
        return values;
    }

    // Declared before ibl, so by member order too it would be destroyed after the system that
    // points to it.
    GpuRetireQueue retire;
    std::unique_ptr<IBLSystem> ibl;

private:
    // Advanced by Declare alone; tests that call Frame or the graph directly pass their own index.
    u64 m_frame = 0;
    std::vector<rhi::Buffer*> m_buffers;
};

// Uids come from a counter that is not reused, and a context's age is counted in frames since its
// last Prepare.
TEST_F(IBLSystemTest, ContextsTakeNewUidsAndIdleOnesAreDestroyed)
{
    // Only the addresses of these ints matter: they are the keys that tell scenes apart.
    int sceneA = 0;
    int sceneB = 0;
    SkySnapshot const sky;
    IBLSystem::Context const* a = nullptr;
    IBLSystem::Context const* b = nullptr;
    Declare(
        [&]
        {
            a = ibl->Prepare(&sceneA, sky, {0.0f, -1.0f, 0.0f}, *graph);
            b = ibl->Prepare(&sceneB, sky, {0.0f, -1.0f, 0.0f}, *graph);
            // A second Prepare of the same scene in one frame must return the existing context,
            // not make another.
            EXPECT_EQ(ibl->Prepare(&sceneA, sky, {0.0f, -1.0f, 0.0f}, *graph), a);
        });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Uid(), 1u);
    EXPECT_EQ(b->Uid(), 2u);
    EXPECT_EQ(ibl->ContextCount(), 2u);

    // B was last prepared in frame 1: frames 2 to 601 keep it, 602 drops it.
    for (u32 frame = 2; frame <= 602; ++frame)
    {
        // Preparing A in every frame keeps it young while B ages. At frame 601 B is 600 frames old
        // and stays; at 602 it is 601 frames old and goes.
        Declare([&] { ibl->Prepare(&sceneA, sky, {0.0f, -1.0f, 0.0f}, *graph); });
        ASSERT_EQ(ibl->ContextCount(), frame < 602 ? 2u : 1u) << frame;
    }
    EXPECT_EQ(ibl->ContextAt(0)->Uid(), 1u);
    // The old value of b refers to a context that has been dropped, so it is replaced here before
    // anything reads it.
    Declare([&] { b = ibl->Prepare(&sceneB, sky, {0.0f, -1.0f, 0.0f}, *graph); });
    ASSERT_NE(b, nullptr);
    // B comes back as 3, not 2, so whoever remembered uid 2 cannot mistake the new context for the
    // old one.
    EXPECT_EQ(b->Uid(), 3u);
}

TEST_F(IBLSystemTest, OnlyLightingChangesRenderTheSkyAgain)
{
    int scene = 0;
    SkySnapshot sky;
    // 61 is 6 sky faces, 4 smaller environment mips of 6 faces, 1 spherical harmonics pass and 5
    // prefilter mips of 6 faces.
    ASSERT_EQ(PrepareAndCount(&scene, sky), 61u);
    u64 generation = ibl->ContextAt(0)->Generation();
    EXPECT_EQ(PrepareAndCount(&scene, sky), 0u);

    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    // The lambdas capture nothing, so they convert to the plain function pointer stored here.
    struct Case
    {
        char const* what;
        void (*change)(SkySnapshot&);
        bool renders;
    };
    Case const cases[] = {
        {"background intensity", [](SkySnapshot& s) { s.skyBackgroundIntensity = 4.0f; }, false},
        {"sun angular size", [](SkySnapshot& s) { s.sunAngularSize = 3.0f; }, false},
        {"IBL intensities", [](SkySnapshot& s) { s.iblDiffuseIntensity = s.iblSpecularIntensity = 0.5f; }, false},
        {"intensity", [](SkySnapshot& s) { s.skyIntensity = 2.0f; }, true},
        {"mode", [](SkySnapshot& s) { s.skyMode = u32(SkyMode::Analytic); }, true},
        {"zenith", [](SkySnapshot& s) { s.skyZenith.z = 0.9f; }, true},
        {"turbidity", [](SkySnapshot& s) { s.turbidity = 5.0f; }, true},
    };
    // Changes pile up on one snapshot, so each case is compared with the sky left by the case
    // before it. A new case must therefore set a value that differs from the current one, or it
    // will not render.
    for (Case const& c : cases)
    {
        c.change(sky);
        EXPECT_EQ(PrepareAndCount(&scene, sky), c.renders ? 61u : 0u) << c.what;
        // The generation moves by exactly one with each render and stays put otherwise, so it can
        // tell users of the maps when to refresh.
        u64 const now = ibl->ContextAt(0)->Generation();
        EXPECT_EQ(now, c.renders ? generation + 1 : generation) << c.what;
        generation = now;
    }
    EXPECT_EQ(PrepareAndCount(&scene, sky, {0.0f, -1.0f, 0.0f}), 0u);
    // The sun direction is part of what makes a context dirty, even with the snapshot unchanged;
    // the repeat that follows is clean again.
    EXPECT_EQ(PrepareAndCount(&scene, sky, {0.6f, -0.8f, 0.0f}), 61u);
    EXPECT_EQ(PrepareAndCount(&scene, sky, {0.6f, -0.8f, 0.0f}), 0u);
    EXPECT_EQ(ibl->ContextAt(0)->SunDir().x, 0.6f);
    // A NaN never compares equal, so it renders every time.
    sky.sunIntensity = nan;
    // This call also returns the sun to its default direction, which alone would cause a render.
    // The next call changes nothing, so it is the one that shows the effect of the NaN.
    EXPECT_EQ(PrepareAndCount(&scene, sky), 61u);
    EXPECT_EQ(PrepareAndCount(&scene, sky), 61u);
}

TEST_F(IBLSystemTest, RawSourcesNeedEnoughDataAndDirtyTextureModesOnly)
{
    int equirectScene = 0;
    int proceduralScene = 0;
    SkySnapshot equirect;
    equirect.skyMode = u32(SkyMode::HDREquirect);
    SkySnapshot const procedural;
    // Preparation order fixes the indices used below: context 0 is the equirect scene, context 1
    // the procedural one.
    ASSERT_EQ(PrepareAndCount(&equirectScene, equirect), 61u);
    ASSERT_EQ(PrepareAndCount(&proceduralScene, procedural), 61u);
    EXPECT_EQ(ibl->ContextAt(0)->HasSunDisc(), false);
    EXPECT_EQ(ibl->ContextAt(1)->HasSunDisc(), true);

    // Exactly enough for a 4 x 2 image of four floats a texel: 4 * 2 * 4 = 32.
    std::vector<f32> const pixels(32, 0.5f);
    u64 const generation = ibl->SourceGeneration();
    struct Case
    {
        u32 width, height;
        usize floats;
    };
    // The last two wrap to 0 in 32-bit products and would copy past the data.
    Case const ignored[] = {{4, 2, 31}, {0, 2, 32}, {4, 0, 32}, {65536, 65536, 32}, {65536, 16384, 32}};
    // 65536 * 65536 is already 2^32, while 65536 * 16384 is 2^30 and reaches 2^32 only when
    // multiplied by four channels. The first case is simply one float short. A rejected call must
    // leave the generation alone, or texture contexts would render again for nothing.
    for (Case const& c : ignored)
    {
        ibl->SetEquirect(c.width, c.height, {pixels.data(), c.floats});
        EXPECT_EQ(ibl->SourceGeneration(), generation) << c.width << " x " << c.height << ", " << c.floats;
        EXPECT_FALSE(ibl->HasEquirectSource());
    }
    // One texel for each of 6 faces at 4 bytes, so 24 bytes is exact for size 1 and 23 is one
    // short. Size 65536 squares to 2^32, the cube's version of the wrap above.
    std::vector<u8> const faces(24, 128);
    ibl->SetCubemap(65536, {faces.data(), faces.size()});
    ibl->SetCubemap(1, {faces.data(), 23});
    EXPECT_EQ(ibl->SourceGeneration(), generation);
    // A source can be given before Initialize: it is accepted and counted as the first generation.
    IBLSystem idle(*device, *shaders);
    idle.SetEquirect(4, 2, {pixels.data(), pixels.size()});
    EXPECT_EQ(idle.SourceGeneration(), 1u);

    ibl->SetEquirect(4, 2, {pixels.data(), pixels.size()});
    EXPECT_EQ(ibl->SourceGeneration(), generation + 1);
    EXPECT_TRUE(ibl->HasEquirectSource());
    EXPECT_EQ(PrepareAndCount(&equirectScene, equirect), 61u);
    // The procedural context samples no texture, so a new source leaves it clean.
    EXPECT_EQ(PrepareAndCount(&proceduralScene, procedural), 0u);
    EXPECT_EQ(PrepareAndCount(&equirectScene, equirect), 0u);

    // Both kinds of source share one generation, so a new cubemap also makes the equirect context
    // dirty although it does not sample the cube.
    ibl->SetCubemap(1, {faces.data(), faces.size()});
    EXPECT_TRUE(ibl->HasCubeSource());
    EXPECT_EQ(ibl->SourceGeneration(), generation + 2);
    EXPECT_EQ(PrepareAndCount(&equirectScene, equirect), 61u);
    EXPECT_EQ(PrepareAndCount(&proceduralScene, procedural), 0u);
}

// The declared order matters because later passes read earlier results: sky faces, smaller mips,
// spherical harmonics, then the prefilter chain.
TEST_F(IBLSystemTest, DirtyContextDeclaresItsPassesInOrder)
{
    // 16 and 4096 clamp; the last resolution is what the chain is made at.
    ibl->SetPrefilterResolution(16);
    EXPECT_EQ(ibl->PrefilterResolution(), 32u);
    ibl->SetPrefilterResolution(4096);
    EXPECT_EQ(ibl->PrefilterResolution(), 1024u);
    ibl->SetPrefilterResolution(16);
    int scene = 0;
    SkySnapshot const sky;
    // `first` is the index of the context's first pass and `prefilter` the size of its largest
    // prefilter mip. An ASSERT in here leaves only the lambda, not the test.
    auto check = [&](u32 first, u32 prefilter)
    {
        auto const& passes = graph->Passes();
        ASSERT_EQ(passes.Size(), first + 61u);
        for (u32 i = 0; i < 61; ++i)
        {
            rendergraph::RenderGraphPass const& pass = *passes[first + i];
            char const* name = "ibl.prefilter";
            // The index is decoded into mip and face, with all faces of one mip before the next
            // mip. For i = 17, (17 - 6) / 6 gives mip 2, the remainder 5 is the face and the size
            // is 256 >> 2 = 64. For i = 45 with a chain of 32, 14 / 6 gives mip 2, face 2 and size
            // 8.
            u32 mip = 0, face = 0, size = 0;
            if (i < 6)
                name = "ibl.env.face", face = i, size = 256;
            else if (i < 30)
                name = "ibl.env.mip", mip = 1 + (i - 6) / 6, face = (i - 6) % 6, size = 256 >> mip;
            else if (i == 30)
                name = "ibl.sh";
            else
                mip = (i - 31) / 6, face = (i - 31) % 6, size = prefilter >> mip;
            EXPECT_EQ(pass.name, StringView(reinterpret_cast<char8_t const*>(name), std::strlen(name))) << i;
            EXPECT_TRUE(pass.neverCull) << i;
            // The compute pass has no colour target or viewport to check.
            if (i == 30)
            {
                EXPECT_EQ(pass.type, rendergraph::RGPassType::Compute);
                continue;
            }
            ASSERT_EQ(pass.colorTargets.Size(), 1u) << i;
            RGHandle const target = i < 30 ? ibl->ContextAt(0)->EnvHandle() : ibl->ContextAt(0)->PrefilterHandle();
            EXPECT_EQ(pass.colorTargets[0].target, target) << i;
            // Each pass draws to a single mip and face of the shared cube, so a wrong range would
            // overwrite another pass's output.
            EXPECT_EQ(pass.colorTargets[0].range.baseMip, mip) << i;
            EXPECT_EQ(pass.colorTargets[0].range.baseLayer, face) << i;
            EXPECT_EQ(pass.viewportWidth, size) << i;
            EXPECT_EQ(pass.viewportHeight, size) << i;
        }
    };
    graph->BeginFrame(0);
    ibl->BeginFrame(*graph);
    // The lookup texture waits to be asked for, then comes first, once.
    EXPECT_EQ(graph->PassCount(), 0u);
    ibl->DeclareLookup(*graph);
    ibl->DeclareLookup(*graph);
    ASSERT_EQ(graph->PassCount(), 1u);
    EXPECT_EQ(PassesNamed("ibl.brdf"), 1u);
    ASSERT_NE(ibl->Prepare(&scene, sky, {0.0f, -1.0f, 0.0f}, *graph), nullptr);
    // The lookup pass sits at index 0, so the context's passes start at 1. The requested 16 was
    // clamped to 32.
    check(1, 32);
    graph->EndFrame();
    // A context counts as clean once its passes are declared. Dropping the frame afterwards does
    // not make it dirty again.
    EXPECT_EQ(PrepareAndCount(&scene, sky), 0u);

    // A new resolution replaces the chain at the next Prepare and renders again.
    ibl->SetPrefilterResolution(1024);
    graph->BeginFrame(1);
    ibl->BeginFrame(*graph);
    // The lookup was declared in an earlier frame and does not depend on the sky or the
    // resolution, so asking again adds nothing.
    ibl->DeclareLookup(*graph);
    EXPECT_EQ(graph->PassCount(), 0u);
    ASSERT_NE(ibl->Prepare(&scene, sky, {0.0f, -1.0f, 0.0f}, *graph), nullptr);
    EXPECT_EQ(ibl->ContextAt(0)->prefilterResolution, 1024u);
    check(0, 1024);
    graph->EndFrame();

    // A reload discards the contexts and renders the lookup texture again.
    shaders->InvalidateShader(u8"ibl_brdf");
    Declare(
        [&]
        {
            EXPECT_TRUE(ibl->Ready());
            // The contexts are already gone before any Prepare in this frame, so BeginFrame is
            // what reacts to the invalidated shader. Pointers to contexts must not be kept across
            // it.
            EXPECT_EQ(ibl->ContextCount(), 0u);
            ibl->DeclareLookup(*graph);
            EXPECT_EQ(PassesNamed("ibl.brdf"), 1u);
        });
    EXPECT_EQ(PrepareAndCount(&scene, sky), 61u);
    // The uid counter survives the reload: the scene's new context is 2, not 1 again.
    EXPECT_EQ(ibl->ContextAt(0)->Uid(), 2u);
}

// MakeSkyPush is static and works from the context's plain fields, so no frame or GPU object takes
// part.
TEST_F(IBLSystemTest, SkyPushBlockBytes)
{
    IBLSystem::Context context;
    context.sky.skyMode = u32(SkyMode::Analytic);
    context.sky.skyIntensity = 2.5f;
    context.sky.skyRotation = 0.75f;
    context.sky.skyHorizon = {0.1f, 0.2f, 0.3f};
    context.sky.skyZenith = {0.4f, 0.5f, 0.6f};
    context.sky.skyGround = {0.7f, 0.8f, 0.9f};
    context.sky.sunIntensity = 6.0f;
    context.sky.sunAngularSize = 1.5f;
    context.sky.turbidity = 4.0f;
    context.sunDir = {0.0f, -0.6f, 0.8f};
    IBLPush const push = IBLSystem::MakeSkyPush(context, 3);

    u8 expected[80] = {};
    // Always copies four bytes, so each value needs the u or f suffix; a double literal would
    // write half of its bits.
    auto put = [&](u32 offset, auto value) { std::memcpy(expected + offset, &value, 4); };
    put(0, 3u);
    put(4, 1u);
    // Offset 8 is the roughness, which a sky pass leaves at 0.
    put(8, 0.0f);
    put(12, 2.5f);
    // Each three-float vector starts on a 16-byte boundary and a scalar fills the remaining four
    // bytes, matching how HLSL lays out a float3 followed by a float. Reordering fields breaks the
    // match with the shaders.
    put(16, 0.0f), put(20, -0.6f), put(24, 0.8f);
    put(28, 1.5f);
    put(32, 0.1f), put(36, 0.2f), put(40, 0.3f);
    put(44, 6.0f);
    put(48, 0.4f), put(52, 0.5f), put(56, 0.6f);
    put(60, 0.75f);
    put(64, 0.7f), put(68, 0.8f), put(72, 0.9f);
    put(76, 4.0f);
    // Asserted first so that the comparison never reads past the block. The puts above cover all
    // 80 bytes, so no padding is compared.
    ASSERT_EQ(sizeof(push), 80u);
    EXPECT_EQ(std::memcmp(&push, expected, 80), 0);
}

TEST_F(IBLSystemTest, UniformColorSkyIsUniformThroughEveryChain)
{
    ibl->SetPrefilterResolution(32);
    int scene = 0;
    SkySnapshot sky;
    sky.skyMode = u32(SkyMode::Color);
    sky.skyZenith = {0.5f, 0.25f, 0.125f};
    sky.skyIntensity = 2.0f;
    // The zenith colour times the intensity of 2. Filtering a constant must return that constant,
    // so the same value is expected in every mip of both cubes.
    f32 const want[3] = {1.0f, 0.5f, 0.25f};
    u64 const envBytes = CubeBytes(256, 5);
    u64 const prefilterBytes = CubeBytes(32, 5);
    rhi::Buffer* env = Readback(envBytes);
    rhi::Buffer* prefilter = Readback(prefilterBytes);
    rhi::Buffer* sh = Readback(IBLSystem::ShBytes());
    Frame(
        [&](RGHandle)
        {
            ibl->BeginFrame(*graph);
            // The handles used by the copies come from the context, so Prepare has to run first
            // and in the same frame.
            IBLSystem::Context* context = ibl->Prepare(&scene, sky, {0.0f, -1.0f, 0.0f}, *graph);
            ASSERT_NE(context, nullptr);
            CopyCube(context->EnvHandle(), 256, 5, env);
            CopyCube(context->PrefilterHandle(), 32, 5, prefilter);
            CopyBuffer(context->ShHandle(), sh, IBLSystem::ShBytes());
        });

    struct Chain
    {
        char const* name;
        rhi::Buffer* buffer;
        u64 bytes;
    };
    for (Chain const& chain : {Chain{"environment", env, envBytes}, Chain{"prefilter", prefilter, prefilterBytes}})
    {
        std::vector<f32> const texels = Halves(chain.buffer, chain.bytes);
        // Bad channels are counted and reported once for each chain instead of once for each
        // texel. The tolerance is about two steps of a half float near 1.0, and alpha is left out.
        usize off = 0;
        for (usize i = 0; i < texels.size(); i += 4)
        {
            for (u32 c = 0; c < 3; ++c)
                off += std::fabs(texels[i + c] - want[c]) > 2e-3f ? 1 : 0;
        }
        EXPECT_EQ(off, 0u) << chain.name << " channels away from the sky colour";
    }

    auto const* coefficients = static_cast<f32 const*>(sh->Map());
    // The constant basis function 1 / (2 sqrt(pi)) over the whole sphere.
    f32 const y0 = 0.2820948f * 4.0f * 3.14159265f;
    for (u32 c = 0; c < 3; ++c)
        EXPECT_NEAR(coefficients[c], want[c] * y0, 2e-3f) << c;
    EXPECT_EQ(coefficients[3], 0.0f);
    // The eight other basis functions integrate to zero over the sphere, so a constant sky leaves
    // nothing in them. Coefficients are four floats apart, with three channels used.
    for (u32 k = 1; k < 9; ++k)
    {
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(coefficients[k * 4 + c], 0.0f, 1e-3f) << "coefficient " << k << " channel " << c;
    }
    sh->Unmap();
}

TEST_F(IBLSystemTest, EachSkyModeAndFilterDrawsWithItsShaderAndPushBlock)
{
    // Stand-ins that write which shader drew and what it was pushed.
    auto standIn = [&](StringView name, char const* result)
    {
        // `rest` adds up absolute values, so fields of opposite sign cannot cancel and a single
        // stray non-zero field shows in the result.
        std::string const source = std::string("#include \"ibl/ibl.hlsli\"\n"
                                               "float4 main(FullscreenVaryings input) : SV_Target0\n{\n"
                                               "    float rest = Push.skyMode + dot(abs(Push.sunDirection), 1.0) +\n"
                                               "        abs(Push.sunAngularSize) + dot(abs(Push.horizon), 1.0) +\n"
                                               "        abs(Push.sunIntensity) + dot(abs(Push.zenith), 1.0) +\n"
                                               "        abs(Push.rotation) + dot(abs(Push.ground), 1.0) +\n"
                                               "        abs(Push.turbidity);\n"
                                               "    // 0 over the face; reads the varying the vertex stage writes.\n"
                                               "    float edge = step(2.0, input.uv.x);\n"
                                               "    return ") +
                                   result + ";\n}\n";
        shaders->RegisterSource(name, shaders::ShaderStage::Fragment,
                                StringView(reinterpret_cast<char8_t const*>(source.data()), source.size()), u8"main",
                                core::Optional<shaders::ShaderFlags>{});
        shaders->InvalidateShader(name);
    };
    // The tens digit names the shader and the units carry the mode: Analytic is 10 + 1 = 11, Color
    // 20 + 2 = 22 and Procedural 20 + 0 = 20. Color and Procedural share one shader and tell
    // themselves apart by the mode.
    standIn(u8"ibl_analytic", "float4(10.0 + Push.skyMode + edge, Push.intensity, Push.face, 1.0)");
    standIn(u8"ibl_procenv", "float4(20.0 + Push.skyMode + edge, Push.intensity, Push.face, 1.0)");
    // The filter blocks carry the face, the roughness and intensity 1; every sky field 0 leaves alpha 1.
    standIn(u8"ibl_downsample", "float4(30.0 + Push.face + edge, Push.roughness, Push.intensity, 1.0 + rest)");
    standIn(u8"ibl_prefilter", "float4(40.0 + Push.face + edge, Push.roughness, Push.intensity, 1.0 + rest)");
    ibl->SetPrefilterResolution(32);

    struct Case
    {
        SkyMode mode;
        f32 marker;
    };
    Case const cases[] = {{SkyMode::Analytic, 11.0f}, {SkyMode::Color, 22.0f}, {SkyMode::Procedural, 20.0f}};
    // Three array elements give three keys, so each mode gets a context of its own.
    int scenes[3] = {};
    u64 const envBytes = CubeBytes(256, 5);
    u64 const prefilterBytes = CubeBytes(32, 5);
    // The centre texel of mip `mip`, face `face` of a cube copied by CopyCube.
    auto centre = [](std::vector<f32> const& texels, u32 size, u32 mip, u32 face)
    {
        // CubeBytes over the mips before this one, halved, is the index of the mip's first value.
        // For size 32, mip 1, face 2 that is 24576; s is 16, so (512 + 128 + 8) * 4 = 2592 is
        // added, giving 27168.
        u64 offset = CubeBytes(size, mip) / 2;
        u32 const s = std::max(1u, size >> mip);
        offset += (u64(face) * s * s + u64(s / 2) * s + s / 2) * 4;
        return std::array<f32, 4>{texels[offset], texels[offset + 1], texels[offset + 2], texels[offset + 3]};
    };
    for (u32 i = 0; i < 3; ++i)
    {
        // Adds the mode to each failure below, since all three runs share the same checks.
        SCOPED_TRACE(u32(cases[i].mode));
        SkySnapshot sky;
        sky.skyMode = u32(cases[i].mode);
        sky.skyIntensity = 2.0f;
        rhi::Buffer* env = Readback(envBytes);
        rhi::Buffer* prefilter = Readback(prefilterBytes);
        Frame(
            [&](RGHandle)
            {
                ibl->BeginFrame(*graph);
                IBLSystem::Context* context = ibl->Prepare(&scenes[i], sky, {0.0f, -1.0f, 0.0f}, *graph);
                ASSERT_NE(context, nullptr);
                CopyCube(context->EnvHandle(), 256, 5, env);
                CopyCube(context->PrefilterHandle(), 32, 5, prefilter);
            },
            i % 2);
        std::vector<f32> const envTexels = Halves(env, envBytes);
        std::vector<f32> const prefilterTexels = Halves(prefilter, prefilterBytes);
        for (u32 face = 0; face < 6; ++face)
        {
            // Exact equality holds because small integers and quarters are stored in half floats
            // without rounding.
            EXPECT_EQ(centre(envTexels, 256, 0, face), (std::array<f32, 4>{cases[i].marker, 2.0f, f32(face), 1.0f}))
                << "sky face " << face;
            // Mip 0 is the sky itself, so the downsample shader starts at mip 1. Its intensity is
            // 1 although the sky's is 2: the sky pass has already applied it, and a second time
            // would brighten the smaller mips.
            for (u32 mip = 1; mip < 5; ++mip)
                EXPECT_EQ(centre(envTexels, 256, mip, face), (std::array<f32, 4>{30.0f + f32(face), 0.0f, 1.0f, 1.0f}))
                    << "environment mip " << mip << ", face " << face;
            // Five mips spread roughness evenly from 0 to 1, so mip 3 is expected to be pushed
            // 0.75.
            for (u32 mip = 0; mip < 5; ++mip)
                EXPECT_EQ(centre(prefilterTexels, 32, mip, face),
                          (std::array<f32, 4>{40.0f + f32(face), f32(mip) * 0.25f, 1.0f, 1.0f}))
                    << "prefilter mip " << mip << ", face " << face;
        }
    }
}

TEST_F(IBLSystemTest, TextureModeWithoutTextureRendersTheProceduralSky)
{
    int scene = 0;
    SkySnapshot sky;
    sky.skyMode = u32(SkyMode::HDREquirect);
    // Without this the sun could add light to the texels compared with the plain sky colours.
    sky.sunIntensity = 0.0f;
    sky.skyIntensity = 2.0f;
    u64 const bytes = CubeBytes(256, 1);
    rhi::Buffer* env = Readback(bytes);
    Frame(
        [&](RGHandle)
        {
            ibl->BeginFrame(*graph);
            IBLSystem::Context* context = ibl->Prepare(&scene, sky, {0.0f, -1.0f, 0.0f}, *graph);
            ASSERT_NE(context, nullptr);
            CopyCube(context->EnvHandle(), 256, 1, env);
        });
    std::vector<f32> const texels = Halves(env, bytes);
    // The centres of the +y (2) and -y (3) faces: zenith and ground.
    auto centre = [&](u32 face, u32 channel) { return texels[((face * 256 + 128) * 256 + 128) * 4 + channel]; };
    // Read from the snapshot, so the expectation follows if its default colours change. The factor
    // 2 applied below is the sky intensity.
    f32 const zenith[3] = {sky.skyZenith.x, sky.skyZenith.y, sky.skyZenith.z};
    f32 const ground[3] = {sky.skyGround.x, sky.skyGround.y, sky.skyGround.z};
    // The tolerance is wider than for a uniform sky because texel 128 of 256 lies half a texel off
    // the axis, where the gradient has already moved a little.
    for (u32 c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(centre(2, c), zenith[c] * 2.0f, 1e-2f) << c;
        EXPECT_NEAR(centre(3, c), ground[c] * 2.0f, 1e-2f) << c;
    }
}

TEST_F(IBLSystemTest, RawSourcesAreUploadedAndLightTheirModes)
{
    std::vector<f32> equirect(4 * 2 * 4);
    for (usize i = 0; i < equirect.size(); i += 4)
        equirect[i] = 0.5f, equirect[i + 1] = 0.25f, equirect[i + 2] = 0.125f, equirect[i + 3] = 1.0f;
    // Two by two texels, 6 faces, 4 bytes each: 96 bytes. 255 reads as 1.0, which the intensity of
    // 2 turns into the 2.0 expected below.
    std::vector<u8> cube(2 * 2 * 24, 255);
    ibl->SetEquirect(4, 2, {equirect.data(), equirect.size()});
    ibl->SetCubemap(2, {cube.data(), cube.size()});
    struct Case
    {
        SkyMode mode;
        f32 want[3];
    };
    Case const cases[] = {{SkyMode::HDREquirect, {1.0f, 0.5f, 0.25f}}, {SkyMode::Cubemap, {2.0f, 2.0f, 2.0f}}};
    u64 const bytes = CubeBytes(256, 1);
    int scenes[2] = {};
    for (u32 i = 0; i < 2; ++i)
    {
        SkySnapshot sky;
        sky.skyMode = u32(cases[i].mode);
        sky.skyIntensity = 2.0f;
        // Turning a uniform image changes nothing, so the expected colours hold with a rotation as
        // well.
        sky.skyRotation = 1.0f;
        rhi::Buffer* env = Readback(bytes);
        Frame(
            [&](RGHandle)
            {
                // Stands in for the composer's call before the graph executes.
                IBLSystem* system = ibl.get();
                // Added before Prepare's passes so that the textures are filled before the sky
                // pass samples them. It declares no resource, hence the side effect mark that
                // keeps it alive.
                rendergraph::PassBuilder(*graph->AddPass(u8"upload", rendergraph::RGPassType::Copy))
                    .HasSideEffects()
                    .SetCopyExecute([system](rhi::CommandEncoder& commands) { system->Upload(commands); });
                ibl->BeginFrame(*graph);
                IBLSystem::Context* context = ibl->Prepare(&scenes[i], sky, {0.0f, -1.0f, 0.0f}, *graph);
                ASSERT_NE(context, nullptr);
                CopyCube(context->EnvHandle(), 256, 1, env);
            },
            i);
        std::vector<f32> const texels = Halves(env, bytes);
        usize off = 0;
        for (usize t = 0; t < texels.size(); t += 4)
        {
            for (u32 c = 0; c < 3; ++c)
                off += std::fabs(texels[t + c] - cases[i].want[c]) > 2e-3f ? 1 : 0;
        }
        EXPECT_EQ(off, 0u) << "mode " << u32(cases[i].mode);
    }
}

// The split-sum integral the lookup texture estimates, by dense numerical
// integration: GGX half vectors of alpha roughness^2, Smith-Schlick
// visibility with k = alpha / 2, Schlick Fresnel.
std::array<f64, 2> BrdfIntegral(f64 nv, f64 roughness)
{
    f64 const a = roughness * roughness;
    f64 const k = a * 0.5;
    // The view vector is placed in the x-z plane as (vx, 0, vz) with unit length. The result is
    // divided by nv later, so nv must be above 0.
    f64 const vx = std::sqrt(1.0 - nv * nv);
    f64 const vz = nv;
    u32 const n = 1u << 16;
    f64 scale = 0.0, bias = 0.0;
    for (u32 i = 0; i < n; ++i)
    {
        // Stratified in both dimensions from a low-discrepancy pair.
        f64 const u = (f64(i) + 0.5) / n;
        // Reverses the 32 bits of i by swapping ever smaller groups. i = 1 becomes 0x80000000 and
        // i = 3 becomes 0xC0000000, which the scale of 2^-32 below turns into about 0.5 and 0.75.
        u32 bits = i;
        bits = (bits << 16) | (bits >> 16);
        bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
        bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
        bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
        bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
        // The half step keeps w strictly between 0 and 1, so the cosine below is never 0 and the
        // division by hz is defined.
        f64 const w = (f64(bits) + 0.5) * 2.3283064365386963e-10;
        f64 const phi = 2.0 * 3.141592653589793 * u;
        // Inverts the GGX distribution, so half vectors are drawn in proportion to it. With a = 1
        // and w = 0.5 the cosine is sqrt(0.5), about 0.707.
        f64 const cosTheta = std::sqrt((1.0 - w) / (1.0 + (a * a - 1.0) * w));
        // Rounding can push the difference just below zero, and the square root of that would be
        // NaN.
        f64 const sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
        f64 const hx = std::cos(phi) * sinTheta, hy = std::sin(phi) * sinTheta, hz = cosTheta;
        // The view vector has no y part, so hy drops out of the dot product.
        f64 const vh = vx * hx + vz * hz;
        // Only the z part of the light direction is needed: the view vector reflected about the
        // half vector.
        f64 const lz = 2.0 * vh * hz - vz;
        (void)hy;
        // Directions below the surface add nothing but still count in the division by n, as the
        // estimate requires.
        if (lz <= 0.0 || vh <= 0.0)
            continue;
        f64 const visibility = (nv / (nv * (1.0 - k) + k)) * (lz / (lz * (1.0 - k) + k));
        // Dividing the BRDF times the light cosine by the sample density cancels the distribution
        // and the factor 4, which leaves this ratio.
        f64 const g = visibility * vh / (hz * nv);
        f64 const fc = std::pow(1.0 - vh, 5.0);
        // Schlick's Fresnel is F0 * (1 - fc) + fc, so the sum splits into a part multiplied by F0
        // and a part added to it. That pair is what a lookup texel stores.
        scale += (1.0 - fc) * g;
        bias += fc * g;
    }
    return {scale / n, bias / n};
}

TEST_F(IBLSystemTest, BrdfLookupMatchesTheIntegral)
{
    // Four bytes a texel: two half floats, scale and bias.
    rhi::Buffer* out = Readback(u64(IBLSystem::kBrdfSize) * IBLSystem::kBrdfSize * 4);
    Frame(
        [&](RGHandle)
        {
            ibl->BeginFrame(*graph);
            ibl->DeclareLookup(*graph);
            // The handle is fetched after DeclareLookup, in the frame that will use it.
            RGHandle const brdf = ibl->BrdfHandle();
            ASSERT_TRUE(brdf.IsValid());
            EXPECT_EQ(graph->GetTextureView(brdf), ibl->BrdfView());
            rhi::Texture* texture = graph->GetTexture(brdf);
            RGHandle const dst = graph->ImportBuffer(u8"brdf out", out);
            rendergraph::PassBuilder(*graph->AddPass(u8"brdf copy", rendergraph::RGPassType::Copy))
                .HasSideEffects()
                .CopySrc(brdf)
                .CopyDst(dst)
                .SetCopyExecute(
                    [texture, out](rhi::CommandEncoder& commands)
                    {
                        rhi::BufferTextureCopyRegion region;
                        region.bytesPerRow = IBLSystem::kBrdfSize * 4;
                        region.rowsPerImage = IBLSystem::kBrdfSize;
                        region.extent = {IBLSystem::kBrdfSize, IBLSystem::kBrdfSize, 1};
                        commands.CopyTextureToBuffer(texture, out, region);
                    });
        });
    std::vector<f32> const texels = Halves(out, u64(IBLSystem::kBrdfSize) * IBLSystem::kBrdfSize * 4);
    // Texel (x, y) holds N.V = (x + 0.5) / 256 and roughness (y + 0.5) / 256.
    struct Point
    {
        u32 x, y;
    };
    // The points spread over smooth and rough surfaces at grazing and facing angles. The 256 below
    // must stay equal to kBrdfSize, since the texel centres are worked out from it.
    Point const points[] = {{16, 16}, {128, 32}, {240, 64}, {64, 128}, {200, 160}, {32, 224}, {128, 250}, {250, 250}};
    for (Point const& p : points)
    {
        f64 const nv = (p.x + 0.5) / 256.0;
        f64 const roughness = (p.y + 0.5) / 256.0;
        std::array<f64, 2> const want = BrdfIntegral(nv, roughness);
        // Rows run along roughness and columns along N.V, with two values a texel. For (128, 32)
        // the index is (32 * 256 + 128) * 2 = 16640, at N.V 0.502 and roughness 0.127.
        f32 const* texel = &texels[(u64(p.y) * IBLSystem::kBrdfSize + p.x) * 2];
        EXPECT_NEAR(texel[0], want[0], 1e-2) << "scale at N.V " << nv << ", roughness " << roughness;
        EXPECT_NEAR(texel[1], want[1], 1e-2) << "bias at N.V " << nv << ", roughness " << roughness;
    }
}

} // namespace
} // namespace foundation::render
