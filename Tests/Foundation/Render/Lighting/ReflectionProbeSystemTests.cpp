/*
 * Tests that reflection probes given to Assign get slots, GPU records and capture tasks, and that
 * a captured cube is copied and filtered into its slot's layers. A frame runs BeginFrame, then
 * Assign per scene; Captures then lists the slots waiting to be drawn, and MarkCaptured takes a
 * slot off that list. Slots outlive the frame, so most tests run several frames on one system and
 * check what carries over. The last test renders real passes and reads texels back.
 */
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <cmath>

namespace foundation::render::testing
{
namespace
{

using Slots = ReflectionProbeSystem;

// The y and z of the position are fixed at 1 and 2 and the half extents at 3, 4 and 5, so the box
// tests below can work out each expected corner from x alone.
ReflectionProbe Probe(u64 id, f32 x = 0.0f, ProbeUpdateMode update = ProbeUpdateMode::Static)
{
    ReflectionProbe probe;
    probe.id = id;
    probe.position = core::Float3{x, 1.0f, 2.0f};
    probe.halfExtents = core::Float3{3.0f, 4.0f, 5.0f};
    probe.blendDistance = 0.5f;
    probe.intensity = 2.0f;
    probe.priority = 7;
    probe.update = update;
    probe.parallax = true;
    return probe;
}

class ReflectionProbeSystemTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        // Without a device the fixture stops with probes null and views empty, a state
        // ReleasePasses can still handle.
        if (device == nullptr)
            return;
        probes = std::make_unique<ReflectionProbeSystem>(*device, *shaders);
        // Set before Initialize; the last test depends on this 32, which gives the mip sizes 32,
        // 16, 8, 4 and 2.
        probes->SetResolution(32);
        ASSERT_EQ(probes->Initialize(), 0);
    }

    void ReleasePasses() override
    {
        // These views look into the prefilter texture that probes provides, so they are destroyed
        // before probes is reset.
        for (OwnedTexture& view : views)
            device->DestroyTextureView(view.view);
        probes.reset();
    }

    // Slot numbers in the order of the capture list, so comparisons check the order as well as the
    // set.
    std::vector<u32> Tasks() const
    {
        std::vector<u32> slots;
        for (Slots::CaptureTask const& task : probes->Captures())
            slots.push_back(task.slot);
        return slots;
    }

    std::unique_ptr<ReflectionProbeSystem> probes;
    std::vector<OwnedTexture> views;
    // Only the addresses of these two ints are used, cast to scene pointers that tell two scenes
    // apart. No ExtractedScene lies behind them, so they must not be dereferenced.
    int sceneA = 0;
    int sceneB = 0;
};

TEST_F(ReflectionProbeSystemTest, ResolutionIsClamped)
{
    // Requests are held to 32 through 512: 16 is raised to 32, 1000 is lowered to 512, and both
    // bounds themselves pass unchanged.
    for (auto [asked, kept] : {std::pair<u32, u32>{16, 32}, {1000, 512}, {128, 128}, {32, 32}, {512, 512}})
    {
        probes->SetResolution(asked);
        EXPECT_EQ(probes->Resolution(), kept) << asked;
    }
    probes->SetResolution(64);
    probes->BeginFrame();
    EXPECT_EQ(probes->ArrayResolution(), 64u);
}

TEST_F(ReflectionProbeSystemTest, SeventeenProbesWriteSixteenRecordsAndAScenesRangeOnce)
{
    std::vector<ReflectionProbe> list;
    for (u64 id = 1; id <= 17; ++id)
        list.push_back(Probe(id, f32(id)));
    probes->BeginFrame();
    auto const* a = reinterpret_cast<ExtractedScene const*>(&sceneA);
    auto const* b = reinterpret_cast<ExtractedScene const*>(&sceneB);
    EXPECT_EQ(probes->Assign(a, {list.data(), list.size()}), 16u);
    // A second Assign for a scene in the same frame keeps its first range: the shorter list of 2
    // neither shrinks the count of 16 nor adds records.
    EXPECT_EQ(probes->Assign(a, {list.data(), 2}), 16u);
    EXPECT_EQ(probes->RangeFor(a).first, 0u);
    EXPECT_EQ(probes->RangeFor(a).count, 16u);
    EXPECT_EQ(probes->Assign(b, {list.data(), 1}), 16u) << "no room left this frame";
    EXPECT_EQ(probes->RangeFor(b).count, 0u);
    EXPECT_EQ(probes->Captures().Size(), 16u);

    // Record 3 comes from id 4 at (4, 1, 2). Centre minus or plus half extents gives boxMin.x = 4
    // - 3 = 1, boxMin.y = 1 - 4 = -3 and boxMax.z = 2 + 5 = 7.
    GpuProbeRecord const& r = probes->CpuProbes()[3];
    EXPECT_EQ(r.position.x, 4.0f);
    EXPECT_EQ(r.boxMin.x, 1.0f);
    EXPECT_EQ(r.boxMin.y, -3.0f);
    EXPECT_EQ(r.boxMax.z, 7.0f);
    EXPECT_EQ(r.intensity, 2.0f);
    EXPECT_EQ(r.blendDistance, 0.5f);
    EXPECT_EQ(r.slot, 3.0f);
    EXPECT_EQ(r.mipCount, 5.0f);
    EXPECT_EQ(r.priority, 7.0f);
    EXPECT_EQ(r.parallax, 1.0f);
    EXPECT_EQ(r.pad, 0.0f);
    probes->Upload();
    auto const* uploaded = static_cast<GpuProbeRecord const*>(probes->ProbeBuffer()->Map());
    EXPECT_EQ(std::memcmp(uploaded, probes->CpuProbes(), 16 * sizeof(GpuProbeRecord)), 0);
    probes->ProbeBuffer()->Unmap();
}

TEST_F(ReflectionProbeSystemTest, CapturesByUpdateModeMovementAndCounter)
{
    auto const* a = reinterpret_cast<ExtractedScene const*>(&sceneA);
    ReflectionProbe still = Probe(1);
    ReflectionProbe live = Probe(2, 0.0f, ProbeUpdateMode::Realtime);
    ReflectionProbe manual = Probe(3, 0.0f, ProbeUpdateMode::Manual);
    // Captures the probes by reference, so edits to still and manual between calls reach the next
    // frame. The tasks are copied out before MarkCaptured changes the pending state.
    auto frame = [&]
    {
        ReflectionProbe const list[3] = {still, live, manual};
        probes->BeginFrame();
        probes->Assign(a, {list, 3});
        std::vector<u32> const tasks = Tasks();
        for (u32 slot : tasks)
            probes->MarkCaptured(slot);
        return tasks;
    };
    EXPECT_EQ(frame(), (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(frame(), (std::vector<u32>{1}));
    EXPECT_EQ(frame(), (std::vector<u32>{1}));
    // The smallest possible step away from 0 counts as movement, so the position comparison has no
    // tolerance. The manual probe is asked for again through its changed captureCount.
    still.position.x = std::nextafter(0.0f, 1.0f);
    manual.captureCount = 1;
    EXPECT_EQ(frame(), (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(frame(), (std::vector<u32>{1}));
    // A pending slot stays pending until captured.
    still.halfExtents.y = 9.0f;
    probes->BeginFrame();
    ReflectionProbe const once[1] = {still};
    probes->Assign(a, {once, 1});
    EXPECT_EQ(Tasks(), (std::vector<u32>{0}));
    probes->BeginFrame();
    probes->Assign(a, {once, 1});
    EXPECT_EQ(Tasks(), (std::vector<u32>{0}));
    // Slots run from 0 to 15, so 16 is out of range and must leave slot 0 pending.
    probes->MarkCaptured(16);
    EXPECT_TRUE(probes->SlotRecord(0).pending);
}

TEST_F(ReflectionProbeSystemTest, ANewKeyTakesTheLeastRecentlyUsedSlot)
{
    auto const* a = reinterpret_cast<ExtractedScene const*>(&sceneA);
    auto const* b = reinterpret_cast<ExtractedScene const*>(&sceneB);
    std::vector<ReflectionProbe> list;
    for (u64 id = 1; id <= 16; ++id)
        list.push_back(Probe(id));
    probes->BeginFrame();
    probes->Assign(a, {list.data(), list.size()});
    for (u32 slot = 0; slot < 16; ++slot)
        probes->MarkCaptured(slot);
    // Keys 1 and 2 (slots 0 and 1) rest a frame; 1 is older still.
    probes->BeginFrame();
    probes->Assign(a, {list.data() + 1, 15});
    probes->BeginFrame();
    probes->Assign(a, {list.data() + 2, 14});
    EXPECT_TRUE(probes->Captures().IsEmpty());

    probes->BeginFrame();
    // Key 1 was last used in the first frame and key 2 in the second, while the others were used
    // in the third. Key 17 therefore evicts key 1 from slot 0 and needs a capture.
    ReflectionProbe const newcomer[1] = {Probe(17)};
    probes->Assign(a, {newcomer, 1});
    EXPECT_EQ(Tasks(), (std::vector<u32>{0}));
    EXPECT_EQ(probes->SlotRecord(0).key, 17u);
    EXPECT_EQ(probes->CpuProbes()[0].slot, 0.0f);

    // With every slot used this frame a new key gets none.
    probes->BeginFrame();
    // Keys 2 to 16 plus 17 are exactly the 16 resident keys, so each slot is in use when key 18
    // arrives.
    std::vector<ReflectionProbe> all(list.begin() + 1, list.end());
    all.push_back(Probe(17));
    EXPECT_EQ(probes->Assign(a, {all.data(), all.size()}), 16u);
    ReflectionProbe const late[1] = {Probe(18)};
    probes->Assign(b, {late, 1});
    EXPECT_EQ(probes->RangeFor(b).count, 0u);
}

TEST_F(ReflectionProbeSystemTest, ACapturedFaceLandsInItsLayerAndItsMipsAreWritten)
{
    u32 const slot = 2;
    rhi::ClearColor const blue{0.0f, 0.25f, 1.0f, 1.0f};
    rhi::ClearColor const red{1.0f, 0.0f, 0.0f, 1.0f};
    Frame(
        [&](RGHandle)
        {
            RGHandle const captured = probes->ImportCaptured(*graph);
            RGHandle const prefiltered = probes->ImportPrefiltered(*graph);
            // The clear colour is the whole image of each face, hence the empty execute callback.
            // Face 2 is red among five blue faces, which shows up a wrong layer offset.
            for (u32 face = 0; face < 6; ++face)
                PassBuilder(*graph->AddPass(u8"capture", RGPassType::Render))
                    .SetColorTarget(0, captured, rhi::LoadOp::Clear, rhi::StoreOp::Store, face == 2 ? red : blue,
                                    rendergraph::RGSubresourceRange{0, 1, Slots::LayerBase(slot) + face, 1})
                    .NeverCull()
                    .SetExecute([](rhi::RenderPassEncoder&) {});
            // The blit fills mip 0 of the prefiltered array, and the prefilter is declared after
            // it to write the rougher mips.
            probes->DeclareBlit(*graph, captured, prefiltered, slot);
            probes->DeclarePrefilter(*graph, prefiltered, slot);
        },
        0);
    probes->MarkCaptured(slot);
    EXPECT_TRUE(probes->SlotRecord(slot).captured);

    auto show = [&](u32 mip, u32 layer)
    {
        OwnedTexture view;
        rhi::TextureViewDesc desc;
        desc.format = TextureFormat::RGBA16Float;
        desc.dimension = rhi::TextureViewDimension::D2;
        desc.baseMipLevel = mip;
        desc.baseArrayLayer = layer;
        EXPECT_EQ(device->CreateTextureView(probes->PrefilterTexture(), desc, view.view), core::ErrorCode::Ok);
        // Kept until ReleasePasses, which destroys it.
        views.push_back(view);
        u32 const size = 32u >> mip;
        FrameShown([&] { return std::vector<RGHandle>{ImportSampled(view, u8"face")}; }, 1 + mip, size, size);
        return shown[0].At(size / 2, size / 2);
    };
    std::array<f32, 4> const face2 = show(0, Slots::LayerBase(slot) + 2);
    EXPECT_NEAR(face2[0], 1.0f, 1e-3f);
    EXPECT_NEAR(face2[2], 0.0f, 1e-3f);
    std::array<f32, 4> const face1 = show(0, Slots::LayerBase(slot) + 1);
    EXPECT_NEAR(face1[1], 0.25f, 1e-3f);
    EXPECT_NEAR(face1[2], 1.0f, 1e-3f);
    // Every mip of the red face is written, red at its centre; rougher mips
    // take in more of the blue neighbours.
    f32 previousRed = 2.0f;
    // Both starting values lie outside the range of the colours, so the first mip passes its
    // comparison with them.
    f32 previousBlue = -1.0f;
    for (u32 mip = 1; mip < 5; ++mip)
    {
        SCOPED_TRACE(mip);
        std::array<f32, 4> const texel = show(mip, Slots::LayerBase(slot) + 2);
        EXPECT_GT(texel[0], 0.3f);
        EXPECT_LE(texel[0], previousRed + 1e-3f);
        EXPECT_GE(texel[2], previousBlue - 1e-3f);
        previousRed = texel[0];
        previousBlue = texel[2];
    }
    // Blue at the centre of the roughest mip can only have come from the neighbouring faces, so
    // this proves filtering across face edges.
    EXPECT_GT(previousBlue, 0.0f);
}

} // namespace
} // namespace foundation::render::testing
