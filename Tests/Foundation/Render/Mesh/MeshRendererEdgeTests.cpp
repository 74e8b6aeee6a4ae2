// The mesh renderer's edge cases: frame preparation and ring sizes, batching
// and sub-mesh splits, depth-like merging and configurations, the bone pool,
// pose offsets of instanced skinning, set and instance lifetimes, the limited
// warnings, and the mended faults (palettes too small for a mesh's joints,
// sub-mesh ranges outside the indices, poses of negative phase, palettes past
// the pool's limit).
#include "Foundation/Materials/Instance.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Support/LogCapture.h"

namespace foundation::render::testing
{
namespace
{

// Walks one renderer through several prepared frames and reads its counters after each. The
// settings made on the way stay with the renderer, so the order of the blocks matters.
TEST_F(MeshRendererTest, FramePreparationReservesWhatTheFrameCounts)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    core::Array<DrawItem> const items = Items();
    core::Array<ResolvedDraw> draws;
    GpuLocalShadow const shadows[100] = {};

    // No draws: nothing of the renderer runs this frame.
    renderer->PrepareFrame(0, 0);
    EXPECT_FALSE(renderer->FrameReady());
    // These calls have to be harmless after an empty preparation: each returns without adding a
    // draw, although the scene does hold an item.
    renderer->Resolve(Context(PassKind::Forward), Span<DrawItem const>(items), draws);
    renderer->ResolveDepthOnly(Context(PassKind::Shadow), Span<DrawItem const>(items), draws);
    renderer->UploadLocalShadows(Span<GpuLocalShadow const>(shadows, 100), 0);
    EXPECT_TRUE(draws.IsEmpty());

    struct Case
    {
        u32 sceneLights;
        u32 reserved;
    };
    // The light ring has at least 256 slots per frame: 10 scene lights still reserve 256, while
    // 300 raise it to 300.
    for (Case const c : {Case{10, 256}, Case{300, 300}})
    {
        renderer->SetSceneLights(c.sceneLights);
        renderer->PrepareFrame(1, 1);
        EXPECT_TRUE(renderer->FrameReady());
        EXPECT_EQ(renderer->LightSlotsPerFrame(), c.reserved) << c.sceneLights << " lights";
        renderer->FinishFrame();
    }

    // The light count is cut to 256 per view, local shadows to 64.
    for (u32 i = 0; i < 300; ++i)
        scene.AddLight(GpuLight{});
    RenderRecordContext ctx = Context(PassKind::Forward);
    ctx.lights = scene.Lights();
    renderer->PrepareFrame(1, 0);
    renderer->UploadLocalShadows(Span<GpuLocalShadow const>(shadows, 100), 0);
    // All 100 shadows are offered, and the slots taken show that the rest were left out.
    EXPECT_EQ(renderer->LocalShadowRing().FrameAllocatedSlots(), 64u);
    renderer->Resolve(ctx, Span<DrawItem const>(items), draws);
    ASSERT_EQ(draws.Size(), 1u);
    // The ring was sized for 300 lights, so it is the limit per view, not lack of room, that stops
    // at 256.
    EXPECT_EQ(renderer->LightSlotsUsed(), 256u);
    EXPECT_EQ(RingRecord<MeshViewConstants>(renderer->ViewRing(), draws[0].dynamicOffsets[0]).lightCount, 256.0f);
    // A second view of the same scene's lights reuses their slots.
    renderer->Resolve(ctx, Span<DrawItem const>(items), draws);
    // Had the second view copied its lights again, the count would have gone past 256.
    EXPECT_EQ(renderer->LightSlotsUsed(), 256u);
    renderer->FinishFrame();

    // A null atlas counts no tiles: max(3, 0) x (4 + 1 pick + 2 capture faces + 2).
    renderer->SetShadowAtlas(nullptr, 5, 9);
    EXPECT_EQ(renderer->AtlasTiles(), 0u);
    renderer->SetPickPasses(1);
    renderer->SetCaptureFacePasses(2);
    renderer->PrepareFrame(3, 0);
    EXPECT_EQ(renderer->ObjectRing().SlotsPerFrame(), 27u);
    // The same rule with other numbers: max(3, 5) x (4 + 3 + 2) = 45.
    EXPECT_EQ(MeshRenderer::InstanceSlotsPerFrame(3, 5, 4, 3), 45u);
    renderer->FinishFrame();

    rhi::Buffer* const placeholder = renderer->ProbeBufferInUse();
    rhi::TextureView* const cubes = renderer->ProbeCubesInUse();
    // The atlas view and the bone buffer merely serve as non-null arguments here, so that the
    // count of 0 alone decides the outcome.
    renderer->SetProbes(renderer->AtlasInUse(), renderer->BoneDeviceBuffer(), 0);
    EXPECT_EQ(renderer->ProbeBufferInUse(), placeholder) << "a probe count of 0 keeps the placeholders";
    EXPECT_EQ(renderer->ProbeCubesInUse(), cubes);
}

// Records five items of the same mesh in each case and changes one property at a time. The number
// of draws and the size of the first one then show where a run was broken.
TEST_F(MeshRendererTest, BatchesFormOnlyFromCompatibleOpaqueNeighbours)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    core::RefPtr<Material> blended = MakeUnlit({1, 1, 1, 0.5f}, materials::BlendMode::Alpha);
    MaterialPropertyOverride override;
    override.slot = 0;
    override.name = core::BasicString<char8_t>(u8"BaseColor");
    override.kind = 0;
    override.value = {1, 0, 0, 1};
    // Both slots name the same material, yet the item is still drawn one sub-mesh at a time,
    // because it carries a slot list.
    Material* const slots[2] = {material.Get(), material.Get()};

    struct Case
    {
        char const* name;
        u16 category;
        int variant;
        u64 draws;
        u32 instances;
    };
    // variant: 0 identical, 1 slot materials (six sub-mesh draws), 2 the third
    // item overridden, 3 the third item faded.
    Case const cases[] = {{"identical opaque", 0, 0, 1, 5},
                          {"identical transparent", 2, 0, 5, 1},
                          {"slot materials", 0, 1, 6, 5},
                          {"an override splits the run", 0, 2, 3, 2},
                          {"a faded item splits the run", 0, 3, 3, 2}};
    // Alternates between the two frames in flight from one case to the next.
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        for (u64 i = 0; i < 5; ++i)
        {
            MeshRenderData& record =
                Record(cube.Get(), c.category == 2 ? blended.Get() : material.Get(), Float4x4::Identity(), i + 1);
            record.category = c.category;
            if (c.variant == 1)
            {
                record.materials = slots;
                record.materialCount = 2;
            }
            // Only the third of five items differs, so the runs are 2, 1 and 2: three draws, the
            // first with two instances.
            if (c.variant == 2 && i == 2)
            {
                record.overrides = &override;
                record.overrideCount = 1;
            }
            if (c.variant == 3 && i == 2)
                record.fade = 0.5f;
        }
        FrameResult const frame = Frame(c.category == 2 ? PassKind::Transparent : PassKind::Forward,
                                        Context(PassKind::Forward), frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), c.draws);
        EXPECT_EQ(frame.draws[0].instanceCount, c.instances);
    }
}

// The depth prepass hands its batches to the forward pass of the same view
// (it walked the same items): the forward batches stay those a forward pass
// alone forms, where a fade or an override splits what the prepass joined and
// where the forward run goes on past the prepass's opaque items.
TEST_F(MeshRendererTest, APrepassLeavesTheForwardBatchesAsTheyAre)
{
    // Each case is resolved twice, without and then with a prepass, and both results are held
    // against the same list of instance counts. The comparison is made on the resolved draws;
    // nothing is rendered.
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    MaterialPropertyOverride override;
    override.slot = 0;
    override.name = core::BasicString<char8_t>(u8"BaseColor");
    override.kind = 0;
    override.value = {1, 0, 0, 1};

    struct Case
    {
        char const* name;
        // 0 identical, 1 the third item faded, 2 the third overridden, 3 the
        // last two masked (the prepass sees the first three only).
        int variant;
        std::vector<u32> instances;
    };
    Case const cases[] = {{"identical", 0, {5}},
                          {"a faded item", 1, {2, 1, 2}},
                          {"an override", 2, {2, 1, 2}},
                          {"a masked tail", 3, {5}}};
    RenderRecordContext prepass = Context(PassKind::DepthPrepass);
    // Turns on the sharing under test: the batches the prepass forms are offered to the forward
    // pass that follows in the same frame.
    prepass.instanceSharing = true;
    RenderRecordContext const forward = Context(PassKind::Forward);
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        for (u64 i = 0; i < 5; ++i)
        {
            // The items differ in position, so they are separate instances with their own matrices
            // while still fitting one batch.
            MeshRenderData& record = Record(cube.Get(), material.Get(), Translation(f32(i), 0, 0), i + 1);
            if (c.variant == 1 && i == 2)
                record.fade = 0.5f;
            if (c.variant == 2 && i == 2)
            {
                record.overrides = &override;
                record.overrideCount = 1;
            }
            // Category 1 marks the masked items. They come last, so the opaque items form an
            // unbroken front part of the list.
            if (c.variant == 3 && i >= 3)
                record.category = 1;
        }
        core::Array<DrawItem> const items = Items();
        Span<DrawItem const> const all(items);
        // The prepass is given only this many items from the front. In the masked case it joins
        // three, and the forward pass still has to make one batch of five.
        u64 const opaque = c.variant == 3 ? 3 : 5;
        for (bool const withPrepass : {false, true})
        {
            SCOPED_TRACE(withPrepass ? "after the prepass" : "alone");
            // Each run is a frame of its own, so nothing left from the run before can be picked
            // up.
            renderer->PrepareFrame(u32(items.Size()), frameIndex++ % 2);
            core::Array<ResolvedDraw> depth;
            if (withPrepass)
                renderer->ResolveDepthOnly(prepass, Span<DrawItem const>(items.Data(), opaque), depth);
            core::Array<ResolvedDraw> draws;
            // Has to come after the prepass and before the frame is finished, since the shared
            // batches belong to this frame.
            renderer->Resolve(forward, all, draws);
            renderer->FinishFrame();
            ASSERT_EQ(draws.Size(), c.instances.size());
            for (u64 d = 0; d < draws.Size(); ++d)
                EXPECT_EQ(draws[d].instanceCount, c.instances[d]) << "draw " << d;
        }
    }
}

// Depth alone doesn't depend on colour, so sub-meshes with different opaque materials can become
// one draw. An alpha-tested material has to be bound to cut its holes, and then every range is
// drawn on its own.
TEST_F(MeshRendererTest, DepthLikeDrawsMergeSubMeshesUnlessAMaterialNeedsItsOwn)
{
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube();
    // Three sub-meshes of twelve indices with materials 0, 1 and 2.
    mesh->subMeshes.Clear();
    // The fields used are the first index, the index count and the material slot: ranges 0, 12 and
    // 24, which together cover all 36 indices of the cube.
    for (i32 k = 0; k < 3; ++k)
        mesh->subMeshes.PushBack(geometry::SubMesh{k * 12, 12, k, 0});
    core::RefPtr<Material> a = MakeUnlit({1, 0, 0, 1});
    core::RefPtr<Material> b = MakeUnlit({0, 1, 0, 1});
    core::RefPtr<Material> opaque = MakeUnlit({0, 0, 1, 1});
    core::RefPtr<Material> masked = materials::CreatePBR(u8"masked", {1, 1, 1, 1}, 0.0f, 0.5f, u8"forward");
    // The pipeline settings are copied, changed and set back, which turns a plain PBR material
    // into an alpha-tested one.
    materials::PipelineConfig config = masked->Pipeline();
    config.blend = materials::BlendMode::AlphaTest;
    masked->SetPipeline(config);

    struct Case
    {
        char const* name;
        Material* third;
        u64 draws;
    };
    u32 frameIndex = 0;
    for (Case const c : {Case{"three opaque materials", opaque.Get(), 1}, Case{"one alpha-tested", masked.Get(), 3}})
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        Material* const slots[3] = {a.Get(), b.Get(), c.third};
        MeshRenderData& record = Record(mesh.Get(), a.Get(), Float4x4::Identity());
        record.materials = slots;
        record.materialCount = 3;
        FrameResult const frame = Frame(PassKind::Shadow, Context(PassKind::Shadow), frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), c.draws);
        if (c.draws == 1)
            EXPECT_EQ(frame.draws[0].indexCount, 36u) << "the whole mesh";
        else
            EXPECT_NE(frame.draws[2].bindGroups[2], nullptr) << "the masked range binds its material";
    }

    // From here the configurations are asked for directly, without drawing. The context asks for
    // four samples, to show which passes follow it.
    RenderRecordContext shadow = Context(PassKind::Shadow);
    shadow.sampleCount = 4;
    MeshRenderer::DepthLikeConfig const cast = renderer->DepthLikeFor(shadow, opaque.Get(), false, false);
    // The bias is negative because depth is reversed: a smaller value is farther away, so casters
    // are pushed back from the light.
    EXPECT_EQ(cast.config.depthBias, -50);
    EXPECT_EQ(cast.config.depthBiasSlopeScale, -1.5f);
    // Shadow casters are drawn with one sample whatever the context asks for; the prepass below
    // keeps the view's four.
    EXPECT_EQ(cast.config.sampleCount, 1);
    EXPECT_EQ(cast.config.depthOnly, 1) << "no pixel stage for opaque casters";
    EXPECT_FALSE(cast.needsMaterial);
    RenderRecordContext prepass = Context(PassKind::DepthPrepass);
    prepass.sampleCount = 4;
    MeshRenderer::DepthLikeConfig const early = renderer->DepthLikeFor(prepass, masked.Get(), true, false);
    EXPECT_EQ(early.config.depthBias, 0);
    EXPECT_EQ(early.config.sampleCount, 4);
    // The alpha test runs in the pixel stage, so a masked material can't use the depth-only form.
    EXPECT_EQ(early.config.depthOnly, 0);
    EXPECT_TRUE(early.needsMaterial);
    EXPECT_NE(early.config.flags & shaders::kFlagAlphaTest, 0u);
    // The pick configuration can be asked for without a material.
    MeshRenderer::DepthLikeConfig const pick = renderer->DepthLikeFor(Context(PassKind::Pick), nullptr, false, true);
    EXPECT_EQ(pick.config.colorCount, 1);
    // Two 32-bit words per pixel: the low word of the entity plus one, and its high word.
    EXPECT_EQ(pick.config.colorFormats[0], rhi::TextureFormat::RG32Uint);
}

// The +z face of a cube twice the unit size (pixels 16..47 both ways) whose
// texture is opaque where u < 0.5 and clear beyond, under alpha-tested
// materials of each built-in layout and of a user layout that holds only a
// base colour. Every pass keeps the face's left half; the lit layouts and the
// forward pass cut the right half. The depth-like programs read a cut-off at
// byte 56 that the unlit and the user's blocks (16 bytes) do not reach, and a
// texture and sampler the user's group lacks, so those two cast as opaque
// surfaces there.
TEST_F(MeshRendererTest, AlphaTestedCastersCutWhereTheirMaterialKeepsACutOff)
{
    u32 texels[16];
    // Bytes are stored lowest first, so the top byte is alpha. Columns 0 and 1 are opaque white,
    // and columns 2 and 3 are white with an alpha of 0.
    for (u32 i = 0; i < 16; ++i)
        texels[i] = (i % 4) < 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::RGBA8Unorm;
    desc.width = 4;
    desc.height = 4;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
    // Frees the texture and its view on every way out of the test, including a failed ASSERT,
    // which returns at once. It is declared before the materials, so it is destroyed after them.
    struct Owned
    {
        rhi::Device* device;
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        ~Owned()
        {
            // The device may still be using the texture in submitted work, so it is waited for
            // first. The view goes before the texture it looks at.
            device->WaitIdle();
            if (view != nullptr)
                device->DestroyTextureView(view);
            if (texture != nullptr)
                device->DestroyTexture(texture);
        }
    } owned{device};
    ASSERT_EQ(device->CreateTexture(desc, owned.texture), core::ErrorCode::Ok);
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = desc.format;
    ASSERT_EQ(device->CreateTextureView(owned.texture, viewDesc, owned.view), core::ErrorCode::Ok);
    rhi::TextureView* const view = owned.view;
    rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
    rhi::TransferBatch* batch = nullptr;
    ASSERT_EQ(queue->CreateTransferBatch(batch), rhi::kStatusOk);
    // The layout gives an offset of 0, 16 bytes per row (four texels of four bytes) and four rows.
    batch->WriteTexture(owned.texture, core::Span<u8 const>(reinterpret_cast<u8 const*>(texels), sizeof(texels)),
                        rhi::TextureDataLayout{0, 16, 4}, rhi::Extent3D{4, 4, 1}, 0, 0);
    EXPECT_EQ(batch->Submit(), rhi::kStatusOk);
    queue->DestroyTransferBatch(batch);

    // Makes the material alpha-tested and gives it the half-clear texture. The view is captured by
    // value and stays owned by the struct above.
    auto masked = [view](core::RefPtr<Material> material)
    {
        materials::PipelineConfig config = material->Pipeline();
        config.blend = materials::BlendMode::AlphaTest;
        material->SetPipeline(config);
        material->SetDefaultTexture(u8"AlbedoMap", view);
        return material;
    };
    core::RefPtr<Material> const pbr = masked(materials::CreatePBR(u8"pbr", {1, 1, 1, 1}, 0.0f, 0.5f, u8"forward"));
    core::RefPtr<Material> const phong =
        masked(materials::CreatePhong(u8"phong", {1, 1, 1, 1}, {0, 0, 0, 1}, 20.0f, u8"phong"));
    core::RefPtr<Material> const unlit = masked(MakeUnlit({1, 1, 1, 1}));
    core::RefPtr<Material> const colourOnly = masked(materials::MaterialBuilder(u8"colour-only")
                                                         .Shader(u8"unlit")
                                                         .VertexLayout(materials::VertexLayoutType::Mesh)
                                                         .Color(u8"BaseColor", {1, 1, 1, 1})
                                                         .Build());
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube();
    mesh->subMeshes.Clear();
    // Only the six indices of one face are kept, so no other side of the cube can write depth
    // behind the cut half and hide the hole.
    mesh->subMeshes.PushBack(geometry::SubMesh{24, 6, 0, 0});

    struct Case
    {
        char const* name;
        Material* material;
        PassKind pass;
        bool rightCut;
    };
    Case const cases[] = {
        {"pbr forward", pbr.Get(), PassKind::Forward, true},
        {"pbr shadow", pbr.Get(), PassKind::Shadow, true},
        {"pbr prepass", pbr.Get(), PassKind::DepthPrepass, true},
        {"pbr pick", pbr.Get(), PassKind::Pick, true},
        {"phong shadow", phong.Get(), PassKind::Shadow, true},
        {"phong pick", phong.Get(), PassKind::Pick, true},
        {"unlit forward", unlit.Get(), PassKind::Forward, true},
        {"unlit shadow", unlit.Get(), PassKind::Shadow, false},
        {"unlit pick", unlit.Get(), PassKind::Pick, false},
        {"colour only shadow", colourOnly.Get(), PassKind::Shadow, false},
        {"colour only pick", colourOnly.Get(), PassKind::Pick, false},
    };
    u32 frameIndex = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene.Reset();
        Material* const slots[1] = {c.material};
        // Entity 41 reads back as 42 in the pick pass.
        MeshRenderData& record = Record(mesh.Get(), c.material, Placed({2, 2, 2}, {0, 0, 0}), 41);
        record.materials = slots;
        record.materialCount = 1;
        FrameResult const frame = Frame(c.pass, Context(c.pass), frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), 1u);
        // The face at z = 1: depth (1 + 5) / 9.9.
        f32 const face = 6.0f / 9.9f;
        // The face spans 32 pixels from 16, so column 20 has u = 4.5 / 32, about 0.14, and column
        // 44 has 28.5 / 32, about 0.89: one on each side of the cut. The three rows check that it
        // runs the whole height.
        for (u32 y : {20u, 32u, 44u})
        {
            EXPECT_NEAR(frame.Depth(20, y), face, 1e-3f) << "left half, row " << y;
            // Depth is read for every pass, the forward one included, so one check covers them
            // all.
            EXPECT_NEAR(frame.Depth(44, y), c.rightCut ? 0.0f : face, 1e-3f) << "right half, row " << y;
            if (c.pass == PassKind::Pick)
            {
                EXPECT_EQ(frame.Id(20, y)[0], 42u) << "left half, row " << y;
                EXPECT_EQ(frame.Id(44, y)[0], c.rightCut ? 0u : 42u) << "right half, row " << y;
            }
        }
    }
}

// The middle record claims another renderer. The depth-like pass has to leave it out and must not
// join the records on either side across it.
TEST_F(MeshRendererTest, AForeignRecordInsideTheSpanIsSkippedByDepthLikeDraws)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Record(cube.Get(), material.Get(), Float4x4::Identity(), 1);
    Record(cube.Get(), material.Get(), Float4x4::Identity(), 2).rendererId = 7;
    Record(cube.Get(), material.Get(), Float4x4::Identity(), 3);
    FrameResult const frame = Frame(PassKind::Shadow, Context(PassKind::Shadow));
    ASSERT_EQ(frame.draws.Size(), 2u);
    // Two draws holding two instances between them means one each; the foreign record would have
    // made it three.
    EXPECT_EQ(frame.draws[0].instanceCount + frame.draws[1].instanceCount, 2u);
}

// Mixes one good index range with three bad ones, and a palette that is first too short and then
// long enough. What can't be drawn as asked is left out or falls back to the unskinned form.
TEST_F(MeshRendererTest, BadSubMeshRangesAndPalettesTooSmallForTheJointsDrawNothingWrong)
{
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube(true);
    auto* skinned = static_cast<geometry::SkinnedMesh*>(mesh.Get());
    // The last face's vertices weight joint 3.
    for (usize v = 20; v < 24; ++v)
        skinned->skinning[v].joints[0] = 3;
    // The joint bounds are derived from the skinning data, so they are computed again after the
    // edit.
    skinned->CalculateJointBounds();
    mesh->subMeshes.Clear();
    // Of 36 indices the first range uses 0 to 11. The second would end at 42, the third starts
    // before the buffer and the fourth has a negative count.
    mesh->subMeshes.PushBack(geometry::SubMesh{0, 12, 0, 0});
    mesh->subMeshes.PushBack(geometry::SubMesh{30, 12, 0, 0});
    mesh->subMeshes.PushBack(geometry::SubMesh{-6, 6, 0, 0});
    mesh->subMeshes.PushBack(geometry::SubMesh{6, -6, 0, 0});
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Material* const slots[1] = {material.Get()};
    Float4x4 const palette[4] = {Float4x4::Identity(), Float4x4::Identity(), Float4x4::Identity(),
                                 Float4x4::Identity()};
    MeshRenderData& record = Record(mesh.Get(), material.Get(), Float4x4::Identity());
    record.materials = slots;
    record.materialCount = 1;
    record.skinMatrices = palette;
    // The array holds four matrices but the record admits to two, and the count is what the
    // renderer goes by.
    record.skinMatrixCount = 2;

    FrameResult const forward = Frame(PassKind::Forward, Context(PassKind::Forward));
    ASSERT_EQ(forward.draws.Size(), 1u) << "only the range inside the 36 indices";
    EXPECT_EQ(forward.draws[0].indexCount, 12u);
    // Vertex buffer 1 carries the joints and weights. Left empty, it means that the mesh is drawn
    // without skinning.
    EXPECT_EQ(forward.draws[0].vertexBuffers[1].buffer, nullptr) << "joint 3 is past a palette of 2: unskinned";
    auto const object = RingRecord<MeshObjectConstants>(renderer->ObjectRing(), forward.draws[0].dynamicOffsets[1]);
    EXPECT_EQ(object.boneBase, 0u);

    FrameResult const shadow = Frame(PassKind::Shadow, Context(PassKind::Shadow), 1);
    ASSERT_EQ(shadow.draws.Size(), 1u);
    // Merging would have drawn all 36 indices and so brought the rejected ranges back.
    EXPECT_EQ(shadow.draws[0].indexCount, 12u) << "a list that left ranges out is not merged into the whole mesh";

    // The record is changed in place in the scene, so the next frame sees the longer palette
    // without recording the item again.
    record.skinMatrixCount = 4;
    FrameResult const fits = Frame(PassKind::Forward, Context(PassKind::Forward));
    ASSERT_EQ(fits.draws.Size(), 1u);
    EXPECT_NE(fits.draws[0].vertexBuffers[1].buffer, nullptr) << "a palette of 4 covers joint 3";
}

// A scene can mark a run of its records as having no palettes, and the upload then steps over the
// run. The test hides a palette inside such a run: that it stays behind proves the run wasn't
// searched.
TEST_F(MeshRendererTest, PalettesAroundAPlainSpanAreUploadedAndTheSpanIsNotLookedAt)
{
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube(true);
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    // Three arrays with equal contents, because the renderer knows palettes by address and the
    // checks below have to tell them apart.
    Float4x4 const before[1] = {Float4x4::Identity()};
    Float4x4 const inside[1] = {Float4x4::Identity()};
    Float4x4 const after[1] = {Float4x4::Identity()};
    auto skinnedRecord = [&](Float4x4 const* palette, u64 entity) {
        MeshRenderData& record = Record(mesh.Get(), material.Get(), Float4x4::Identity(), entity);
        record.skinMatrices = palette;
        record.skinMatrixCount = 1;
    };
    skinnedRecord(before, 1);
    Record(mesh.Get(), material.Get(), Float4x4::Identity(), 2);
    // Breaks the span's promise, so that passing the span by shows.
    skinnedRecord(inside, 3);
    Record(mesh.Get(), material.Get(), Float4x4::Identity(), 4);
    // Marks the records from index 1 up to those added so far, here 1, 2 and 3. It has to be
    // called after the last record of the run and before the next skinned one.
    scene.MarkPlainMeshes(1);
    EXPECT_EQ(scene.PlainMeshesFirst(), 1u);
    EXPECT_EQ(scene.PlainMeshesEnd(), 4u);
    skinnedRecord(after, 5);

    Frame(PassKind::Forward, Context(PassKind::Forward));
    EXPECT_TRUE(renderer->IsSkinUploaded(before));
    EXPECT_TRUE(renderer->IsSkinUploaded(after));
    EXPECT_FALSE(renderer->IsSkinUploaded(inside));

    scene.Reset();
    EXPECT_EQ(scene.PlainMeshesEnd(), 0u) << "a reset scene vouches for nothing";
    // The same palette is uploaded now that no run covers it, so the mark alone kept it out
    // before.
    skinnedRecord(inside, 3);
    Frame(PassKind::Forward, Context(PassKind::Forward), 1);
    EXPECT_TRUE(renderer->IsSkinUploaded(inside));
}

// Two frames check the two ends of the pool's sizing: growth to the next power of two, and a
// request just past the limit, which must leave the pool as it is.
TEST_F(MeshRendererTest, TheBonePoolGrowsByPowersOfTwoUpToItsLimit)
{
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube(true);
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    // Each palette takes twice its size in slots, for this frame's matrices and the previous ones:
    // 2 x 2500 = 5000, which rounds up to 8192. Uploading it once per item would need 10000 slots
    // and give 16384.
    std::vector<Float4x4> palette(2500, Float4x4::Identity());
    MeshRenderData& first = Record(mesh.Get(), material.Get(), Float4x4::Identity(), 1);
    first.skinMatrices = palette.data();
    first.skinMatrixCount = 2500;
    // A second item on the same palette shares its upload.
    MeshRenderData& second = Record(mesh.Get(), material.Get(), Float4x4::Identity(), 2);
    second.skinMatrices = palette.data();
    second.skinMatrixCount = 2500;
    u32 const generation = renderer->BoneDeviceGeneration();
    Frame(PassKind::Forward, Context(PassKind::Forward));
    EXPECT_EQ(renderer->BonePoolSlotsPerFrame(), 8192u) << "5000 slots needed";
    // Growing replaces the buffer, and the generation tells holders of the old one that it
    // changed.
    EXPECT_NE(renderer->BoneDeviceGeneration(), generation);
    // Two frames in flight, 8192 slots each, 64 bytes to a matrix.
    EXPECT_EQ(renderer->BoneDeviceBytes(), 2u * 8192u * 64u);
    MeshRenderer::BoneSlot const* slot = renderer->BoneSlotOf(palette.data());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->previousFirst, slot->first + 2500) << "the previous copy follows the palette";

    // Past 1048576 slots nothing is skinned this frame.
    std::vector<Float4x4> huge(524289, Float4x4::Identity());
    scene.Reset();
    MeshRenderData& big = Record(mesh.Get(), material.Get(), Float4x4::Identity(), 1);
    big.skinMatrices = huge.data();
    big.skinMatrixCount = 524289;
    FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward), 1);
    EXPECT_FALSE(renderer->IsSkinUploaded(huge.data()));
    ASSERT_EQ(frame.draws.Size(), 1u);
    EXPECT_EQ(frame.draws[0].vertexBuffers[1].buffer, nullptr) << "drawn unskinned";
    EXPECT_EQ(renderer->BonePoolSlotsPerFrame(), 8192u);
}

// Adds an instanced set to the scene and returns its record, so that the caller can fill in
// palette, phases and revision. The world matrices are kept by pointer and have to outlive the
// frames that draw the set. The key is what the renderer finds the set by from frame to frame.
MultiMeshRenderData& AddSet(ExtractedScene& scene, MeshRenderer& renderer, geometry::StaticMesh* mesh,
                            Material* material, u64 key, Float4x4 const* worlds, u32 count)
{
    MultiMeshRenderData* set = scene.Add<MultiMeshRenderData>();
    // Marks the record as this renderer's; records carrying another id are passed over.
    set->rendererId = renderer.RendererId();
    set->mesh = mesh;
    set->material = material;
    set->setKey = key;
    set->instances = worlds;
    set->instanceCount = count;
    return *set;
}

// Draws two instanced sets, one with a palette of eight poses and one whose palette is far past
// the limit. The bone positions chosen for the first are read back from its offset buffer and
// compared with values worked out by hand.
TEST_F(MeshRendererTest, InstancedSkinningSpreadsInstancesOverPoseGroups)
{
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube(true);
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    std::vector<Float4x4> worlds(8, Float4x4::Identity());
    // Eight poses of two bones each.
    std::vector<Float4x4> palette(16, Float4x4::Identity());
    // Two phases are special: instance 1 has a negative one and instance 6 one past the end of its
    // group, so both have to be wrapped.
    i32 const phases[8] = {0, -3, 0, 0, 0, 0, 5, 0};
    MultiMeshRenderData& set = AddSet(scene, *renderer, mesh.Get(), material.Get(), 5, worlds.data(), 8);
    set.palette = palette.data();
    set.poseCount = 8;
    set.bonesPerPose = 2;
    set.variationMode = 1;
    // The eight poses are split into four groups, so a phase picks one of 8 / 4 = 2 poses within
    // its group.
    set.variationCount = 4;
    set.phases = phases;
    // Past the pool's limit in 64 bits (0 in 32): left out, not wrapped.
    MultiMeshRenderData& wide = AddSet(scene, *renderer, mesh.Get(), material.Get(), 6, worlds.data(), 8);
    std::vector<Float4x4> small(1, Float4x4::Identity());
    wide.palette = small.data();
    // 65536 x 65536 is 2 to the power of 32, which a 32-bit product turns into 0 and so into an
    // acceptable size. The array behind it holds one matrix, so an upload would read far past its
    // end.
    wide.poseCount = 65536;
    wide.bonesPerPose = 65536;

    FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward));
    EXPECT_FALSE(renderer->IsSkinUploaded(small.data()));
    MeshRenderer::BoneSlot const* bones = renderer->BoneSlotOf(palette.data());
    ASSERT_NE(bones, nullptr);
    MeshRenderer::MultiMeshSet const* stored = renderer->FindMultiMeshSet(5);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->offsets, nullptr);
    ASSERT_EQ(frame.draws.Size(), 2u);
    EXPECT_NE(frame.draws[0].vertexBuffers[2].buffer, nullptr) << "the skinned set reads its offsets";
    EXPECT_EQ(frame.draws[1].vertexBuffers[2].buffer, nullptr) << "the palette past the limit draws unskinned";
    // An entry is 16 bytes, so the byte offset of the part last written is turned into a count of
    // entries before it is added.
    auto const* offsets = static_cast<MeshInstanceOffsets const*>(stored->offsets->Map()) + stored->offsetsByteOffset / 16;
    // Four groups of two poses: pose = (phase mod 2) x 4 + (instance mod 4).
    EXPECT_EQ(offsets[6].words[1], bones->first + 6 * 2) << "instance 6, phase 5: pose 6";
    EXPECT_EQ(offsets[6].words[2], bones->previousFirst + 6 * 2);
    // In C++ -3 % 2 is -1, which would give a pose before the palette. Wrapped to 1 it gives 1 x 4
    // + 1 = 5, which starts at slot 10.
    EXPECT_EQ(offsets[1].words[1], bones->first + 5 * 2) << "phase -3 counts as 1: pose 5";
    // The first word is the instance's own index.
    EXPECT_EQ(offsets[3].words[0], 3u);
    stored->offsets->Unmap();
}

// A set's stored buffers outlive the frames that stop using it, up to a limit counted in uploads.
// The test stands on both sides of that limit.
TEST_F(MeshRendererTest, MultiMeshSetsGoAfter121UploadsUnused)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Float4x4 const worlds[1] = {Float4x4::Identity()};
    AddSet(scene, *renderer, cube.Get(), material.Get(), 9, worlds, 1);
    rhi::CommandPool* pool = nullptr;
    ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
    rhi::CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
    ExtractedScene const* const scenes[] = {&scene};
    ExtractedScene empty(core::DefaultAllocator());
    ExtractedScene const* const none[] = {&empty};
    // One whole frame as the renderer sees it: the upload has to lie between preparing and
    // finishing. The encoder is only recorded into, as nothing here needs the copies carried out.
    auto upload = [&](ExtractedScene const* const* list) {
        renderer->PrepareFrame(1, 0);
        renderer->UploadSkinning(Span<ExtractedScene const* const>(list, 1), *encoder);
        renderer->FinishFrame();
    };
    upload(scenes);
    // An empty scene still counts as an upload, and that is what ages the set.
    for (int i = 0; i < 120; ++i)
        upload(none);
    EXPECT_EQ(renderer->MultiMeshSetCount(), 1u) << "120 uploads unused";
    upload(none);
    EXPECT_EQ(renderer->MultiMeshSetCount(), 0u) << "121 uploads unused";
    pool->DestroyEncoder(encoder);
    device->DestroyCommandPool(pool);
}

// Asks for instances directly instead of drawing, so that the frame counter is moved only by the
// calls to PrepareFrame here. It covers the slot an override applies to, the revision that
// refreshes it and the time an unused instance is kept.
TEST_F(MeshRendererTest, OverrideInstancesApplyPerSlotAndGoAfterFramesInFlightPlusOne)
{
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});

    // Overrides: slot 1 only; last used at counter 10, gone at 14 with two frames in flight.
    MaterialPropertyOverride override;
    override.slot = 1;
    override.name = core::BasicString<char8_t>(u8"BaseColor");
    override.kind = 0;
    override.value = {0.5f, 0.5f, 0.5f, 1.0f};
    MeshRenderData record;
    record.entity = 3;
    record.overrides = &override;
    record.overrideCount = 1;
    record.overrideRevision = 1;
    // Each preparation adds one to the counter, and an empty one is enough for that.
    while (renderer->FrameCounter() < 10)
        renderer->PrepareFrame(0, 0);
    materials::MaterialInstance* const shared = renderer->InstanceFor(record, 0, material.Get());
    materials::MaterialInstance* const own = renderer->InstanceFor(record, 1, material.Get());
    // A slot without overrides gets the instance shared by all users of the material, so only
    // overridden slots cost an instance of their own.
    EXPECT_EQ(shared, renderer->InstanceFor(material.Get())) << "slot 0 has no override";
    EXPECT_NE(own, shared);
    f32 colour[4];
    // The base colour fills the first 16 bytes of the material's block.
    std::memcpy(colour, own->UniformData().Data(), 16);
    EXPECT_EQ(colour[0], 0.5f);
    // A new value without a new revision changes nothing; a new revision re-applies.
    override.value = {0.25f, 0.25f, 0.25f, 1.0f};
    // The revision is the only sign of a change that is looked at, so whoever edits an override in
    // place also has to raise it.
    renderer->InstanceFor(record, 1, material.Get());
    std::memcpy(colour, own->UniformData().Data(), 16);
    EXPECT_EQ(colour[0], 0.5f);
    record.overrideRevision = 2;
    renderer->InstanceFor(record, 1, material.Get());
    std::memcpy(colour, own->UniformData().Data(), 16);
    EXPECT_EQ(colour[0], 0.25f);
    // At counter 13 the instance has been unused for three frames, two in flight plus one, and is
    // still kept. At 14 the difference is four and it goes.
    for (u64 counter = 11; counter <= 13; ++counter)
    {
        renderer->PrepareFrame(0, 0);
        EXPECT_EQ(renderer->OverrideInstanceCount(), 1u) << "counter " << counter;
    }
    renderer->PrepareFrame(0, 0);
    EXPECT_EQ(renderer->FrameCounter(), 14u);
    EXPECT_EQ(renderer->OverrideInstanceCount(), 0u);

    // Another material for the same entity and slot replaces the instance.
    core::RefPtr<Material> other = MakeUnlit({0, 1, 0, 1});
    // Instances are kept per entity and slot. Asking with another material therefore replaces the
    // entry, and the count stays at 1.
    materials::MaterialInstance* const first = renderer->InstanceFor(record, 1, material.Get());
    materials::MaterialInstance* const second = renderer->InstanceFor(record, 1, other.Get());
    EXPECT_NE(first, second);
    EXPECT_EQ(renderer->OverrideInstanceCount(), 1u);
    EXPECT_EQ(second->GetMaterial(), other.Get());

    // A material nobody else holds loses its shared instance at the next frame.
    core::RefPtr<Material> passing = MakeUnlit({0, 0, 1, 1});
    // The count is compared with its value from before, because the materials used earlier have
    // shared instances too.
    u64 const before = renderer->SharedInstanceCount();
    renderer->InstanceFor(passing.Get());
    EXPECT_EQ(renderer->SharedInstanceCount(), before + 1);
    renderer->PrepareFrame(0, 0);
    EXPECT_EQ(renderer->SharedInstanceCount(), before + 1) << "still held here";
    // Gives up the last outside reference. The renderer notices only when the next frame is
    // prepared, not at once.
    passing = nullptr;
    renderer->PrepareFrame(0, 0);
    EXPECT_EQ(renderer->SharedInstanceCount(), before);
}

// A bind group given up may still be used by frames under way, so it is destroyed only after as
// many preparations as there are frames in flight: at the first one with one frame, at the third
// with three.
TEST_F(MeshRendererTest, RetiredBindGroupsWaitTheFramesInFlight)
{
    for (u32 frames : {1u, 3u})
    {
        SCOPED_TRACE(frames);
        std::unique_ptr<MeshRenderer> local = MakeRenderer(frames);
        ASSERT_EQ(local->Initialize(), 0);
        rhi::BindGroupLayout* const layout = local->ObjectLayout();
        rhi::Buffer* buffer = nullptr;
        rhi::BufferDesc desc;
        desc.size = 256;
        desc.usage = rhi::BufferUsage::Uniform;
        ASSERT_EQ(device->CreateBuffer(desc, buffer), core::ErrorCode::Ok);
        rhi::BindGroupEntry const entry = rhi::BindGroupEntry::BufferEntry(buffer, 0, 176);
        rhi::BindGroupDesc groupDesc;
        groupDesc.layout = layout;
        // The entry is only pointed to, so it has to stay alive until the group is created.
        groupDesc.entries = {&entry, 1};
        rhi::BindGroup* group = nullptr;
        ASSERT_EQ(device->CreateBindGroup(groupDesc, group), core::ErrorCode::Ok);
        // From here the group is the renderer's to destroy; the test doesn't free it itself.
        local->RetireBindGroup(group);
        // With one frame in flight the loop doesn't run at all, and the preparation after it
        // already frees the group.
        for (u32 frame = 1; frame < frames; ++frame)
        {
            local->PrepareFrame(0, 0);
            EXPECT_EQ(local->RetiredBindGroupCount(), 1u) << "frame " << frame;
        }
        local->PrepareFrame(0, 0);
        EXPECT_EQ(local->RetiredBindGroupCount(), 0u);
        local->Shutdown();
        // The second call checks that shutting down twice does no harm.
        local->Shutdown();
        local.reset();
        // The buffer goes last, after the renderer whose bind group referred to it.
        device->DestroyBuffer(buffer);
    }
}

// Overfills first the instance ring and then the light ring, and compares the log with the
// expected text. A full instance ring loses the batch, while a full light ring only loses the
// lights.
TEST_F(MeshRendererTest, RingWarningsAreLimitedAndTheLightRingWarnsOnce)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    // Seven equal items form one batch, which needs seven slots in a row and is dropped whole
    // rather than cut short.
    for (u64 i = 0; i < 7; ++i)
        Record(cube.Get(), material.Get(), Float4x4::Identity(), i + 1);
    core::Array<DrawItem> const items = Items();
    core::Array<ResolvedDraw> draws;
    GpuLogCapture gpuLog;
    // One draw counted: six instance slots per frame, so a batch of seven does not fit.
    for (u32 frame = 0; frame < 9; ++frame)
    {
        // Announcing one draw gives 1 x (4 + 2) = 6 slots, one too few for the batch.
        renderer->PrepareFrame(1, frame % 2);
        renderer->Resolve(Context(PassKind::Forward), Span<DrawItem const>(items), draws);
        renderer->FinishFrame();
    }
    EXPECT_TRUE(draws.IsEmpty());
    // Nine frames fail alike, but only eight are logged, and the eighth line says that no more
    // will follow.
    ASSERT_EQ(gpuLog.lines.size(), 8u) << "the ninth is not logged";
    EXPECT_EQ(gpuLog.lines[0], "[MeshRenderer] the instance ring is full: a forward batch of 7 instances was dropped "
                               "(0 slots already used this frame).");
    EXPECT_EQ(gpuLog.lines[7], "[MeshRenderer] the instance ring is full: a forward batch of 7 instances was dropped "
                               "(0 slots already used this frame). Further such warnings suppressed.");
    // The count of warnings is kept by the class and not by the renderer, so it would still be
    // used up for the next check.
    MeshRenderer::ResetInstanceWarningsForTesting();
    gpuLog.lines.clear();
    renderer->PrepareFrame(1, 0);
    renderer->ResolveDepthOnly(Context(PassKind::Shadow), Span<DrawItem const>(items), draws);
    renderer->FinishFrame();
    ASSERT_EQ(gpuLog.lines.size(), 1u);
    EXPECT_NE(gpuLog.lines[0].find("a depth/shadow batch of 7"), std::string::npos);

    // Two scenes of 200 lights in one frame: the second does not fit the 256 slots.
    scene.Reset();
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    core::Array<DrawItem> const one = Items();
    // The lights are equal in value but lie in two arrays, so the renderer takes them for two
    // scenes and asks for slots twice.
    std::vector<GpuLight> first(200), second(200);
    foundation::testing::LogCapture log;
    renderer->PrepareFrame(3, 0);
    RenderRecordContext ctx = Context(PassKind::Forward);
    ctx.lights = Span<GpuLight const>(first.data(), first.size());
    renderer->Resolve(ctx, Span<DrawItem const>(one), draws);
    ctx.lights = Span<GpuLight const>(second.data(), second.size());
    // Resolve appends to the array, so the draw of the first scene is removed before the next two
    // are counted.
    draws.Clear();
    renderer->Resolve(ctx, Span<DrawItem const>(one), draws);
    // The same request fails a second time, to show that the warning isn't repeated.
    renderer->Resolve(ctx, Span<DrawItem const>(one), draws);
    ASSERT_EQ(draws.Size(), 2u);
    // The view's light count is set to 0 when its lights find no room, so the shader doesn't read
    // slots that were never written.
    EXPECT_EQ(RingRecord<MeshViewConstants>(renderer->ViewRing(), draws[1].dynamicOffsets[0]).lightCount, 0.0f)
        << "drawn unlit";
    renderer->FinishFrame();
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Render");
    // The ring reports its own refusal once as well.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "mesh.lights: ring full (256 slots per frame), dropped a request for 200");
    EXPECT_EQ(warnings[1], "mesh renderer: light ring full (256 slots per frame), 200 lights dropped, view drawn unlit");
}

} // namespace
} // namespace foundation::render::testing

namespace foundation::render::testing
{
namespace
{

// A record can stand for just the part of a mesh that belongs to one category. Here the first half
// is opaque and the second blended, and the forward pass must draw only the first.
TEST_F(MeshRendererTest, ASplitRecordDrawsOnlyTheSubMeshesOfItsCategory)
{
    core::RefPtr<geometry::StaticMesh> mesh = MakeCube();
    mesh->subMeshes.Clear();
    mesh->subMeshes.PushBack(geometry::SubMesh{0, 18, 0, 0});
    mesh->subMeshes.PushBack(geometry::SubMesh{18, 18, 1, 0});
    core::RefPtr<Material> opaque = MakeUnlit({1, 1, 1, 1});
    core::RefPtr<Material> blended = MakeUnlit({1, 1, 1, 0.5f}, materials::BlendMode::Alpha);
    Material* const slots[2] = {opaque.Get(), blended.Get()};
    MeshRenderData& record = Record(mesh.Get(), opaque.Get(), Float4x4::Identity());
    record.materials = slots;
    record.materialCount = 2;
    record.splitByCategory = true;
    // Category 0 is the opaque one. The sub-mesh with the alpha-blended material doesn't belong to
    // it and is left to a record of another category.
    record.category = 0;
    FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward));
    ASSERT_EQ(frame.draws.Size(), 1u);
    EXPECT_EQ(frame.draws[0].indexCount, 18u);
    EXPECT_EQ(frame.draws[0].indexOffset, 0u);
}

// Asks for groups with an index out of range, with a missing buffer and with good arguments. The
// first two have to give the placeholder, so the caller gets a group it can bind in each case.
TEST_F(MeshRendererTest, ClusterGroupsPastTheirSlotsOrWithoutBuffersAreThePlaceholder)
{
    rhi::BufferDesc desc;
    desc.size = 64;
    desc.usage = rhi::BufferUsage::StorageRead;
    rhi::Buffer* ranges = nullptr;
    rhi::Buffer* indices = nullptr;
    ASSERT_EQ(device->CreateBuffer(desc, ranges), core::ErrorCode::Ok);
    ASSERT_EQ(device->CreateBuffer(desc, indices), core::ErrorCode::Ok);
    rhi::BindGroup* const placeholder = renderer->PlaceholderClusterBindGroup();
    // Index 64 is past the last slot, and index 3 below is within range. The buffers are valid
    // here, so the index alone causes the refusal.
    EXPECT_EQ(renderer->EnsureClusterBindGroup(64, ranges, indices, 1), placeholder);
    EXPECT_EQ(renderer->EnsureClusterBindGroup(3, nullptr, indices, 1), placeholder);
    rhi::BindGroup* const made = renderer->EnsureClusterBindGroup(3, ranges, indices, 1);
    EXPECT_NE(made, placeholder);
    EXPECT_EQ(renderer->EnsureClusterBindGroup(3, ranges, indices, 1), made) << "kept for the same buffers and value";
    // The renderer holds a bind group over both buffers, so it goes before they do.
    renderer.reset();
    device->DestroyBuffer(ranges);
    device->DestroyBuffer(indices);
}

// Each frame in flight has its own copy of a set's matrices, stamped with the revision it was
// written for. Changing the matrices without touching the revision shows when a copy is really
// rewritten.
TEST_F(MeshRendererTest, ASetRewritesAFrameSlotOnlyWhenItsRevisionOrSizeIsStale)
{
    // Replaces the fixture's renderer with one of three frames in flight, so that a slot can still
    // be out of date while another is already rewritten.
    renderer = MakeRenderer(3);
    ASSERT_EQ(renderer->Initialize(), 0);
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Float4x4 worlds[2] = {Translation(1, 0, 0), Translation(2, 0, 0)};
    // The record stays in the scene for the whole test, so the later edits of matrices and
    // revision reach the following frames.
    MultiMeshRenderData& set = AddSet(scene, *renderer, cube.Get(), material.Get(), 4, worlds, 2);
    set.revision = 1;
    // Three frames in flight: slots 0, 1 and 2 are written in turn.
    for (u32 frame = 0; frame < 3; ++frame)
    {
        Frame(PassKind::Forward, Context(PassKind::Forward), frame);
        EXPECT_EQ(renderer->FindMultiMeshSet(4)->uploadedRevision[frame], 1u) << "slot " << frame;
    }
    // Slot 0 again with the same revision: the changed matrices are not read.
    worlds[0] = Translation(5, 0, 0);
    // Frame 3 uses slot 3 mod 3 = 0, whose stamp is already 1, so the new position in the array is
    // passed over.
    Frame(PassKind::Forward, Context(PassKind::Forward), 3);
    Float4x4 world;
    ASSERT_TRUE(renderer->ReadMultiMeshInstance(4, 0, 0, world));
    EXPECT_EQ(world, Translation(1, 0, 0));
    set.revision = 2;
    // Frame 4 falls on slot 1, which is still stamped 1 while the set now says 2, so it is written
    // again with the position 5.
    Frame(PassKind::Forward, Context(PassKind::Forward), 4);
    ASSERT_TRUE(renderer->ReadMultiMeshInstance(4, 1, 0, world));
    EXPECT_EQ(world, Translation(5, 0, 0)) << "slot 1 re-uploaded for the new revision";
    // Slot 2 still holds what frame 2 wrote. Its stamp is old, but a slot is only brought up to
    // date when its own turn comes.
    ASSERT_TRUE(renderer->ReadMultiMeshInstance(4, 2, 0, world));
    EXPECT_EQ(world, Translation(1, 0, 0)) << "slot 2 not written this frame";
}

} // namespace
} // namespace foundation::render::testing
