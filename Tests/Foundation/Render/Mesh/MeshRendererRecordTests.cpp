// The records the mesh renderer writes, read back from the rings' memory:
// the view constants, the object constants in their forward and depth-like
// forms, the instance data and offsets of each pass kind, the shadow-view
// constants and the header of an instance set.
#include "Foundation/Render/Support/MeshRendererFixture.h"

#include <array>
#include <map>

namespace foundation::render::testing
{
namespace
{

// Draws small scenes through the mesh renderer and compares the bytes left in its rings with the
// values that went in. Records are added to the scene and resolved into draws, and a draw's
// offsets then lead back into ring memory: dynamicOffsets[0] to the view constants,
// dynamicOffsets[1] to the object constants, and vertexBuffers[1] to the offsets of a batch, whose
// first word is the slot of the instance data. Frames pass an explicit slot to the renderer,
// mostly 0 and 1 in turn, so both regions of a ring get written. The motion tests also depend on
// the order of their frames, because one frame's worlds are the history of the next.
template <class T>
T At(void const* bytes, u64 offset)
{
    // Copying the bytes out works for an offset of any alignment and breaks no aliasing rule, as a
    // cast pointer could. T has to be trivially copyable, and the caller keeps offset + sizeof(T)
    // inside the record.
    T value;
    std::memcpy(&value, static_cast<u8 const*>(bytes) + offset, sizeof(T));
    return value;
}

// The offsets are literal byte positions, not member names, so moving a field in MeshViewConstants
// fails here even when the C++ code still agrees with itself. Each input has its own value where
// it can, so that two swapped fields show up.
TEST_F(MeshRendererTest, ViewConstantsPlaceTheContextsValues)
{
    // The cube is needed only to get a draw: the view constants are found through a draw's first
    // dynamic offset.
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Record(cube.Get(), material.Get(), Float4x4::Identity());
    // Three lights, so that the count reads back as 3.0 at byte 396, directly behind the 12 bytes
    // of the camera position at 384.
    for (int i = 0; i < 3; ++i)
        scene.AddLight(GpuLight{});
    RenderRecordContext ctx = Context(PassKind::Forward);
    ctx.cameraPosition = {1.0f, 2.0f, 3.0f};
    ctx.lights = scene.Lights();
    ctx.iblDiffuseIntensity = 0.5f;
    ctx.iblSpecularIntensity = 0.25f;
    ctx.timeSeconds = 7.0f;
    ctx.prevTimeSeconds = 6.5f;
    ctx.localShadowBase = 2;
    ctx.auxParam0 = 11;
    ctx.auxParam1 = 12;
    // With this off, auxParam0 still arrives as 11 while auxParam1 reads back as 0 instead of 12.
    ctx.auxEnabled = false;
    ctx.shadowBlock.enabled = 1;
    // Cascade 2, not 0, so that the stride of the array is tested too: the matrices start at byte
    // 128 and take 64 each, which puts this one at 256.
    ctx.shadowBlock.cascadeViewProjections[2] = Translation(4.0f, 5.0f, 6.0f);
    ctx.shadowBlock.parameters[0] = 33.0f;
    // Set as an integer but stored as a float, so it is read back as 8.0 at byte 504.
    ctx.cascadeBase = 8;
    FrameResult const frame = Frame(PassKind::Forward, ctx);
    ASSERT_EQ(frame.draws.Size(), 1u);
    auto const view = RingRecord<MeshViewConstants>(renderer->ViewRing(), frame.draws[0].dynamicOffsets[0]);
    EXPECT_EQ(At<Float3>(&view, 384), (Float3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(At<f32>(&view, 396), 3.0f) << "the light count is a float";
    EXPECT_EQ(At<f32>(&view, 412), -1.0f) << "no image-based lighting";
    EXPECT_EQ(At<f32>(&view, 460), 4.0f);
    EXPECT_EQ(At<Float4x4>(&view, 128 + 2 * 64), Translation(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(At<f32>(&view, 504), 8.0f);
    EXPECT_EQ(At<u32>(&view, 508), 2u) << "no local shadows uploaded this frame";
    EXPECT_EQ(At<u32>(&view, 592), 11u);
    EXPECT_EQ(At<u32>(&view, 596), 0u) << "the probe count counts only with auxEnabled";
    EXPECT_EQ(At<f32>(&view, 608), 33.0f);
    EXPECT_EQ(At<f32>(&view, 612), -1.0f) << "Vulkan flips Y in the viewport";
    // The last four values lie next to each other, 4 bytes each from 640 to 655, so one 16-byte
    // compare checks their order as well as their contents.
    f32 const tail[4] = {0.5f, 0.25f, 7.0f, 6.5f};
    EXPECT_EQ(std::memcmp(reinterpret_cast<u8 const*>(&view) + 640, tail, 16), 0);
}

// One record is drawn twice, by the forward pass and by the shadow pass, and the two object
// constants are compared field by field. The same bytes carry other things in the two forms: 148
// is the previous bone base in one and zero in the other, and 160 is the fade in one and zero in
// the other.
TEST_F(MeshRendererTest, ObjectConstantsInTheirForwardAndDepthLikeForms)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube(true);
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Float4x4 const palette[1] = {Float4x4::Identity()};
    // High word 5 and low word 9: two different words, so that mixing them up or leaving out the
    // added one is noticed.
    u64 const entity = (u64(5) << 32) | 9;
    MeshRenderData& record = Record(cube.Get(), material.Get(), Translation(0.5f, 0.0f, 0.0f), entity);
    // The record keeps a pointer, so the palette has to live until both frames below are resolved.
    record.skinMatrices = palette;
    record.skinMatrixCount = 1;
    // A fade below one has two effects checked here: the dither flag in the record's config and
    // the value 0.5 in the forward constants.
    record.fade = 0.5f;
    record.color = {0.1f, 0.2f, 0.3f, 0.4f};
    RenderRecordContext const ctx = Context(PassKind::Forward);
    EXPECT_NE(renderer->ConfigFor(record, ctx, false).flags & shaders::kFlagDither, 0u);

    FrameResult const forward = Frame(PassKind::Forward, ctx);
    ASSERT_EQ(forward.draws.Size(), 1u);
    EXPECT_NE(forward.draws[0].vertexBuffers[1].buffer, nullptr) << "drawn skinned";
    auto const object = RingRecord<MeshObjectConstants>(renderer->ObjectRing(), forward.draws[0].dynamicOffsets[1]);
    EXPECT_EQ(At<Float4x4>(&object, 0), Translation(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(At<Float4>(&object, 128), record.color);
    // The palette's matrices, then its previous copy, start the staging range.
    EXPECT_EQ(At<u32>(&object, 144), 0u);
    // The palette has one matrix, so it takes index 0 and its previous copy starts at 0 + 1 = 1.
    EXPECT_EQ(At<u32>(&object, 148), 1u);
    EXPECT_EQ(At<f32>(&object, 160), 0.5f);

    // Resolved in frame slot 1, with the record unchanged since the forward frame.
    FrameResult const depth = Frame(PassKind::Shadow, Context(PassKind::Shadow), 1);
    ASSERT_EQ(depth.draws.Size(), 1u);
    auto const shadow = RingRecord<MeshObjectConstants>(renderer->ObjectRing(), depth.draws[0].dynamicOffsets[1]);
    EXPECT_EQ(At<Float4x4>(&shadow, 64), Translation(0.5f, 0.0f, 0.0f)) << "world again, no previous matrix";
    EXPECT_EQ(At<u32>(&shadow, 148), 0u);
    // The low word is 9 + 1 = 10 and the high word at 156 stays 5.
    EXPECT_EQ(At<u32>(&shadow, 152), 10u) << "low word of entity + 1";
    EXPECT_EQ(At<u32>(&shadow, 156), 5u);
    EXPECT_EQ(At<f32>(&shadow, 160), 0.0f) << "no fade";
}

// Two records that differ only in world and entity join into one batch, which is resolved once for
// each pass kind. The world, tint and bone base are the same in all the cases; words 2 and 3 of
// the offsets change their meaning with the pass.
TEST_F(MeshRendererTest, InstanceRecordsAndOffsetsOfEachPassKind)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    // Entity 0 shows that the pick word is entity + 1, and the second one has a high word: it
    // picks as words 3 and 5.
    u64 const entities[2] = {0, (u64(3) << 32) | 4};
    for (u64 entity : entities)
    {
        // The low three bits of the entity serve as the x position, 0 and 4 here, so the expected
        // world can be worked out again from the entity when the instance is read.
        MeshRenderData& record = Record(cube.Get(), material.Get(), Translation(f32(entity & 7), 0, 0), entity);
        record.fade = 0.25f;
        record.color = {0.5f, 0.5f, 0.5f, 1.0f};
    }
    struct Case
    {
        PassKind kind;
        char const* name;
        bool gbufferOutputs = true;
    };
    u32 frameIndex = 0;
    // Without G-buffer outputs the forward pass writes the world as the
    // previous matrix itself, without the motion history.
    for (Case const c : {Case{PassKind::Forward, "forward"}, Case{PassKind::DepthPrepass, "depth"},
                         Case{PassKind::Pick, "pick"}, Case{PassKind::Forward, "forward without motion", false}})
    {
        SCOPED_TRACE(c.name);
        RenderRecordContext ctx = Context(c.kind);
        ctx.gbufferOutputs = c.gbufferOutputs;
        FrameResult const frame = Frame(c.kind, ctx, frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), 1u);
        ASSERT_EQ(frame.draws[0].instanceCount, 2u);
        // The second vertex stream of an instanced draw is its range of offset records: 16 bytes,
        // four words, an instance.
        u64 const offsetsAt = frame.draws[0].vertexBuffers[1].offset;
        for (u32 k = 0; k < 2; ++k)
        {
            auto const offsets = RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), offsetsAt + 16 * k);
            // Two steps lead to the instance: word 0 is a slot number, not a byte offset, so it is
            // multiplied by the size of one instance first.
            auto const instance =
                RingRecord<MeshInstanceData>(renderer->InstanceRing(), u64(offsets.words[0]) * sizeof(MeshInstanceData));
            EXPECT_EQ(instance.world, Translation(f32(entities[k] & 7), 0, 0));
            // This also holds for the first forward case, which does have G-buffer outputs: it is
            // the first frame, so there is no history to take another matrix from.
            EXPECT_EQ(instance.previousWorld, instance.world) << "no motion matrices asked for";
            EXPECT_EQ(instance.tint, (Float4{0.5f, 0.5f, 0.5f, 1.0f}));
            EXPECT_EQ(offsets.words[1], 0u) << "not skinned";
            if (c.kind == PassKind::Forward)
            {
                EXPECT_EQ(offsets.words[2], 0u);
                // Word 3, at byte 12, holds the bits of a float in the forward pass, so it is read
                // as f32 and not compared as an integer.
                EXPECT_EQ(At<f32>(offsets.words, 12), 0.25f) << "the fade";
            }
            else if (c.kind == PassKind::DepthPrepass)
            {
                EXPECT_EQ(offsets.words[2], 0u);
                EXPECT_EQ(offsets.words[3], 0u);
            }
            else
            {
                EXPECT_EQ(offsets.words[2], u32(entities[k] >> 32));
                EXPECT_EQ(offsets.words[3], u32(entities[k] + 1)) << "entity 0 picks as 1";
            }
        }
    }
}

// Runs of joining items between items that end them, in both frame slots:
// each instance of a batch holds its own record's world, colour and words,
// and a later batch's slots leave the earlier ones' alone.
TEST_F(MeshRendererTest, DepthLikeBatchesHoldEachRecordOfTheirRun)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    // The same shape but a separate mesh object, which is enough to end a batch.
    core::RefPtr<geometry::StaticMesh> other = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    core::RefPtr<Material> lone = MakeUnlit({1, 0, 0, 1});
    // Items 3 and 4 draw another mesh and item 5 another material: batches
    // of 3, 2 and 4 around a single draw.
    constexpr u32 kItems = 10;
    // The lengths add up to kItems. Items 6 to 9 use the first mesh and material again but do not
    // join items 0 to 2, since the items between them ended that run.
    std::vector<u32> const runs = {3, 2, 1, 4};
    struct Case
    {
        PassKind kind;
        char const* name;
    };
    u32 frameIndex = 0;
    for (Case const c : {Case{PassKind::DepthPrepass, "depth"}, Case{PassKind::Shadow, "shadow"},
                         Case{PassKind::Pick, "pick"}})
    {
        SCOPED_TRACE(c.name);
        // Two rounds put each pass kind through both frame slots.
        for (u32 round = 0; round < 2; ++round)
        {
            // Other worlds in each frame, so that a slot of the other frame's
            // region does not read as this one's.
            u32 const frame = frameIndex++;
            // The y position is the frame number, which makes an item's world differ from its
            // world in the frames before.
            auto worldOf = [frame](u32 item) { return Placed({1, 1, 1}, {f32(item), f32(frame), 0}); };
            // Item 0 gets high word 1 and low word 5, so both words differ from item to item.
            auto entityOf = [](u32 item) { return (u64(item + 1) << 32) | (item + 5); };
            // The records of the round before would otherwise be drawn again, and the runs would
            // no longer match.
            scene.Reset();
            for (u32 item = 0; item < kItems; ++item)
            {
                MeshRenderData& record = Record(item == 3 || item == 4 ? other.Get() : cube.Get(),
                                                item == 5 ? lone.Get() : material.Get(), worldOf(item), entityOf(item));
                record.color = {f32(item) / 16.0f, f32(frame), 0.5f, 1.0f};
            }
            FrameResult const result = Frame(c.kind, Context(c.kind), frame % 2);
            ASSERT_EQ(result.draws.Size(), runs.size());
            u32 item = 0;
            for (u64 d = 0; d < runs.size(); ++d)
            {
                SCOPED_TRACE("draw " + std::to_string(d));
                ASSERT_EQ(result.draws[d].instanceCount, runs[d]);
                // A draw of one item has no instance records to read here. The item counter still
                // has to move past it, or the next batch would be compared with the wrong records.
                if (runs[d] == 1)
                {
                    ++item;
                    continue;
                }
                u64 const offsetsAt = result.draws[d].vertexBuffers[1].offset;
                // k starts again with each draw while item runs on through the frame: in the last
                // draw, k = 0 is item 6.
                for (u32 k = 0; k < runs[d]; ++k, ++item)
                {
                    auto const offsets = RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), offsetsAt + 16 * k);
                    auto const instance = RingRecord<MeshInstanceData>(
                        renderer->InstanceRing(), u64(offsets.words[0]) * sizeof(MeshInstanceData));
                    EXPECT_EQ(instance.world, worldOf(item)) << "item " << item;
                    EXPECT_EQ(instance.previousWorld, worldOf(item)) << "item " << item;
                    EXPECT_EQ(instance.tint, (Float4{f32(item) / 16.0f, f32(frame), 0.5f, 1.0f})) << "item " << item;
                    EXPECT_EQ(offsets.words[1], 0u);
                    bool const pick = c.kind == PassKind::Pick;
                    // For item 2 the entity has high word 3 and low word 7, so a pick batch holds
                    // 3 and 8, and the depth and shadow batches hold zeros.
                    EXPECT_EQ(offsets.words[2], pick ? u32(entityOf(item) >> 32) : 0u);
                    EXPECT_EQ(offsets.words[3], pick ? u32(entityOf(item) + 1) : 0u);
                }
            }
        }
    }
}

// Skinned runs take the walk that writes palettes: each instance of a depth
// or shadow batch holds its own palette's bone bases.
TEST_F(MeshRendererTest, SkinnedDepthLikeBatchesHoldEachRecordsBoneBases)
{
    // A mesh made for skinning. It also needs the palette set on each record below to be drawn
    // skinned.
    core::RefPtr<geometry::StaticMesh> cube = MakeCube(true);
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    constexpr u32 kItems = 3;
    Float4x4 const palettes[kItems] = {Float4x4::Identity(), Translation(0.1f, 0, 0), Translation(0.2f, 0, 0)};
    for (u32 item = 0; item < kItems; ++item)
    {
        MeshRenderData& record = Record(cube.Get(), material.Get(), Translation(f32(item) * 0.5f, 0, 0), item + 1);
        // Each record points at its own element of the array, which outlives the frames below.
        record.skinMatrices = &palettes[item];
        record.skinMatrixCount = 1;
    }
    u32 frameIndex = 0;
    for (PassKind const kind : {PassKind::DepthPrepass, PassKind::Shadow})
    {
        SCOPED_TRACE(kind == PassKind::Shadow ? "shadow" : "depth");
        FrameResult const frame = Frame(kind, Context(kind), frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), 1u);
        ASSERT_EQ(frame.draws[0].instanceCount, kItems);
        u64 const offsetsAt = frame.draws[0].vertexBuffers[1].offset;
        for (u32 k = 0; k < kItems; ++k)
        {
            auto const offsets = RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), offsetsAt + 16 * k);
            // One matrix a palette, each followed by its previous copy.
            EXPECT_EQ(offsets.words[1], 2 * k) << "item " << k;
            EXPECT_EQ(offsets.words[2], 2 * k + 1) << "item " << k;
            EXPECT_EQ(offsets.words[3], 0u);
        }
    }
}

// A batch the frame's free slots cannot hold is dropped without writing past
// its frame's region into the other frame's.
TEST_F(MeshRendererTest, DepthLikeBatchPastItsRegionLeavesTheOtherFrameAlone)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    for (u32 item = 0; item < 7; ++item)
        Record(cube.Get(), material.Get(), Translation(f32(item), 0, 0), item + 1);
    // Collected once and used twice: the first call sees six of the seven items through a shorter
    // span, the second sees them all.
    core::Array<DrawItem> const items = Items();
    core::Array<ResolvedDraw> draws;
    // Created before either call, so the single line expected at the end also proves that the
    // batch of six, which just fits, logs nothing.
    GpuLogCapture gpuLog;
    // One draw counted: six instance slots a frame. Frame 1 holds six
    // instances from slot 6, then frame 0 is asked for seven.
    renderer->PrepareFrame(1, 1);
    // The steps are called one by one because the prepared draw count has to stay at 1 whatever
    // number of items is passed.
    renderer->ResolveDepthOnly(Context(PassKind::Shadow), Span<DrawItem const>(items.Data(), 6), draws);
    renderer->FinishFrame();
    ASSERT_EQ(draws.Size(), 1u);
    ASSERT_EQ(draws[0].instanceCount, 6u);
    u64 const offsetsAt = draws[0].vertexBuffers[1].offset;
    // Frame 0 owns slots 0 to 5, so the region of frame 1 starts at slot 6.
    ASSERT_EQ(RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), offsetsAt).words[0], 6u);
    // Emptied so that the check below sees only what the second call adds.
    draws.Clear();
    renderer->PrepareFrame(1, 0);
    // A seventh instance written from slot 0 on would land in slot 6, the first one of frame 1.
    renderer->ResolveDepthOnly(Context(PassKind::Shadow), Span<DrawItem const>(items), draws);
    renderer->FinishFrame();
    // The whole batch is gone; it is not cut down to the six instances that would fit.
    EXPECT_TRUE(draws.IsEmpty());
    ASSERT_EQ(gpuLog.lines.size(), 1u);
    auto const offsets = RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), offsetsAt);
    EXPECT_EQ(offsets.words[0], 6u);
    // Slot 6 still has the world of item 0, at x = 0. Had the seventh item been written there, x
    // would be 6.
    EXPECT_EQ(RingRecord<MeshInstanceData>(renderer->InstanceRing(), 6 * sizeof(MeshInstanceData)).world,
              Translation(0, 0, 0));
    // The warnings are reset through a static call, not through this renderer, so their state
    // could carry over into later tests if left as it is.
    MeshRenderer::ResetInstanceWarningsForTesting();
}

// The function is called directly, with no frame or ring. Its last argument chooses the layout;
// the other arguments stay the same, so the differences between the two records come from the
// layout alone.
TEST_F(MeshRendererTest, ShadowViewConstantsInBothLayouts)
{
    Float4x4 const viewProjection = Translation(1, 2, 3);
    Float3 const camera{4.0f, 5.0f, 6.0f};
    MeshShadowViewConstants const depth = MakeShadowViewConstants(viewProjection, camera, 9.5f, true, false);
    EXPECT_EQ(At<Float4x4>(&depth, 0), viewProjection);
    EXPECT_EQ(At<Float3>(&depth, 64), camera);
    EXPECT_EQ(At<u32>(&depth, 76), 1u);
    EXPECT_EQ(At<f32>(&depth, 80), 9.5f);
    // The OR is zero only if each of the three words is zero, so one check covers the rest of the
    // 96 bytes.
    EXPECT_EQ(At<u32>(&depth, 84) | At<u32>(&depth, 88) | At<u32>(&depth, 92), 0u);
    MeshShadowViewConstants const pick = MakeShadowViewConstants(viewProjection, camera, 9.5f, true, true);
    EXPECT_EQ(At<f32>(&pick, 64), 9.5f);
    // Here the flag passed as true leaves no trace at byte 76, where the other layout holds 1. The
    // camera has moved to bytes 80 to 91, and the word behind it is zero.
    EXPECT_EQ(At<u32>(&pick, 68) | At<u32>(&pick, 72) | At<u32>(&pick, 76) | At<u32>(&pick, 92), 0u);
    EXPECT_EQ(At<Float3>(&pick, 80), camera);
}

// The set goes into the scene as one record with ten instances, then its stored instances, tints
// and header are read back for the frame slot that was drawn.
TEST_F(MeshRendererTest, MultiMeshSetsKeepTheirInstancesAndHeaderPerFrameSlot)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    Float4x4 worlds[10];
    Float4 colors[10];
    for (u32 i = 0; i < 10; ++i)
    {
        worlds[i] = Translation(f32(i) * 0.3f - 1.4f, 0.0f, 0.0f);
        colors[i] = {f32(i) / 10.0f, 0.0f, 0.0f, 1.0f};
    }
    MultiMeshRenderData* set = scene.Add<MultiMeshRenderData>();
    // Record() is not used for this kind, so the fields that tie the data to the renderer, the
    // mesh and the material are filled in by hand.
    set->rendererId = renderer->RendererId();
    set->mesh = cube.Get();
    set->material = material.Get();
    set->entity = 41;
    // The key by which the stored set is looked up below; it is separate from the entity.
    set->setKey = 77;
    // The set points at the two local arrays, so they have to stay alive until the frame is
    // resolved.
    set->instances = worlds;
    set->colors = colors;
    set->instanceCount = 10;
    set->fadeRange = {2.0f, 3.0f};
    set->revision = 1;
    // Resolved in slot 1, which is why the reads below ask for slot 1.
    FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward), 1);
    ASSERT_EQ(frame.draws.Size(), 1u);
    EXPECT_EQ(frame.draws[0].instanceCount, 10u);
    EXPECT_EQ(renderer->MultiMeshSetCount(), 1u);
    MeshRenderer::MultiMeshSet const* stored = renderer->FindMultiMeshSet(77);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->capacity, 16u) << "10 instances rounded up to 16";
    Float4x4 world;
    core::Color tint;
    // Instance 9 is the last one written, so a copy that stops early is noticed.
    ASSERT_TRUE(renderer->ReadMultiMeshInstance(77, 1, 9, world));
    EXPECT_EQ(world, worlds[9]);
    ASSERT_TRUE(renderer->ReadMultiMeshInstanceTint(77, 1, 9, tint));
    // An exact compare works because 9 / 10 in f32 rounds to the same value as the literal 0.9f.
    EXPECT_EQ(tint.r, 0.9f);
    // Index 16 is the first one past the capacity. The number of frame slots is checked in the
    // same way below, with 4 as the first bad one.
    EXPECT_FALSE(renderer->ReadMultiMeshInstance(77, 1, 16, world)) << "past the capacity";
    EXPECT_FALSE(renderer->ReadMultiMeshInstance(77, 4, 0, world)) << "past the fourth frame slot";
    GpuInstanceSet header;
    ASSERT_TRUE(renderer->ReadMultiMeshInstanceSet(77, 1, header));
    EXPECT_EQ(header.fadeRange.x, 2.0f);
    EXPECT_EQ(header.instanceCount, 10u);
    // 41 + 1 = 42, with no carry into the high word.
    EXPECT_EQ(header.pickLow, 42u);
    EXPECT_EQ(header.pickHigh, 0u);
    EXPECT_FALSE(renderer->ReadMultiMeshInstanceSet(78, 1, header)) << "unknown set";
    // The multi-mesh draw reads the ramp {i, 0, 0, 0} as its offsets.
    EXPECT_EQ(frame.draws[0].vertexBuffers[1].offset, 0u);
    // A lower bound only: the ramp needs an entry for each of the ten instances but may be longer.
    EXPECT_GE(renderer->RampCapacity(), 10u);
}

} // namespace
} // namespace foundation::render::testing

namespace foundation::render::testing
{
namespace
{

// A single object is followed over several frames: a first frame, a move, a frame of absence and a
// return, then a frame without G-buffer outputs.
TEST_F(MeshRendererTest, ThePreviousWorldIsLastFramesOnlyWhenLastFrameDrewTheEntity)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    MeshRenderData& record = Record(cube.Get(), material.Get(), Translation(1, 0, 0), 3);
    // Resolves one frame and returns the previous world of its only draw. The check inside is an
    // EXPECT because an ASSERT can only be used in a function that returns void.
    auto previousOf = [&](u32 frameIndex) {
        FrameResult const frame = Frame(PassKind::Forward, Context(PassKind::Forward), frameIndex);
        EXPECT_EQ(frame.draws.Size(), 1u);
        return RingRecord<MeshObjectConstants>(renderer->ObjectRing(), frame.draws[0].dynamicOffsets[1]).previousWorld;
    };
    EXPECT_EQ(previousOf(0), Translation(1, 0, 0)) << "first frame: no history";
    // The record is changed in place, which works only as long as the scene has not been reset;
    // after a reset the records are added anew.
    record.world = Translation(2, 0, 0);
    EXPECT_EQ(previousOf(1), Translation(1, 0, 0));
    // A frame without the entity, then it comes back: last frame did not draw it.
    scene.Reset();
    Record(cube.Get(), material.Get(), Float4x4::Identity(), 8);
    // The result is not needed. The frame is drawn so that the last one before entity 3 returns is
    // a frame without it.
    previousOf(0);
    scene.Reset();
    Record(cube.Get(), material.Get(), Translation(4, 0, 0), 3);
    // Entity 3 was last drawn at x = 2, two frames ago. That is too old to count, so its own world
    // is expected.
    EXPECT_EQ(previousOf(1), Translation(4, 0, 0));
    RenderRecordContext noMotion = Context(PassKind::Forward);
    // The frame before drew entity 3 at x = 4. With motion the previous world would be that one;
    // without it, 5 is expected.
    noMotion.gbufferOutputs = false;
    scene.Reset();
    Record(cube.Get(), material.Get(), Translation(5, 0, 0), 3);
    FrameResult const frame = Frame(PassKind::Forward, noMotion, 0);
    ASSERT_EQ(frame.draws.Size(), 1u);
    EXPECT_EQ(RingRecord<MeshObjectConstants>(renderer->ObjectRing(), frame.draws[0].dynamicOffsets[1]).previousWorld,
              Translation(5, 0, 0))
        << "without G-buffer outputs the world itself";
}

// The previous world of every instance and single draw against a plain
// history kept in the test: last frame's final world of the entity, bit for
// bit, or the world itself when last frame did not draw it. Entities 1 to 3
// share a batch, entity 4 draws alone; frames repeat worlds, change them and
// change them back, leave an entity out, draw it in several views of one
// frame with other worlds, and swap 0 for -0 (equal values, other bits).
TEST_F(MeshRendererTest, PreviousWorldsFollowLastFramesFinalWorldBitForBit)
{
    // Marks an entity as not drawn. It is compared exactly, so no row may use it as a real
    // position.
    constexpr f32 kAbsent = 999.0f;
    // Hides the fixture's Frame() inside this test. The renderer is driven step by step below
    // instead, because a frame here can have several views.
    struct Frame
    {
        char const* name;
        // Per view, the x translation of entities 1 to 4 (kAbsent: not drawn).
        std::vector<std::array<f32, 4>> views;
    };
    // The order of the rows matters, as each row is the history of the next. In "back after a
    // frame away", entity 1 expects x = 6 from the row before, while entity 2, left out there,
    // expects its own x = 7.
    std::vector<Frame> const frames = {
        {"first", {{1, 2, 3, 4}}},
        {"unchanged", {{1, 2, 3, 4}}},
        {"one changed", {{5, 2, 3, 4}}},
        {"changed back", {{1, 2, 3, 4}}},
        {"a second view with other worlds", {{1, 2, 3, 4}, {6, 7, 3, 8}}},
        {"after two views", {{6, 7, 3, 8}}},
        {"one left out", {{6, kAbsent, 3, kAbsent}}},
        {"back after a frame away", {{6, 7, 3, 8}}},
        {"zero", {{0.0f, 7, 0.0f, 0.0f}}},
        {"minus zero", {{-0.0f, 7, 0.0f, -0.0f}}},
        {"three views", {{-0.0f, 7, 0.0f, -0.0f}, {9, 9, 9, 9}, {-0.0f, 1, 0.0f, 2}}},
        {"after three views", {{-0.0f, 1, 0.0f, 2}}},
        {"unchanged again", {{-0.0f, 1, 0.0f, 2}}},
        {"nothing drawn", {{kAbsent, kAbsent, kAbsent, kAbsent}}},
        {"after nothing", {{-0.0f, 1, 0.0f, 2}}},
    };
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> shared = MakeUnlit({1, 1, 1, 1});
    core::RefPtr<Material> alone = MakeUnlit({0, 1, 0, 1});
    auto const worldOf = [](f32 x) { return Translation(x, 0.25f, 0.5f); };
    // Comparing with == would take 0 and -0 as equal and miss a stale matrix in the "minus zero"
    // row.
    auto const sameBits = [](Float4x4 const& a, Float4x4 const& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    std::map<u64, Float4x4> lastFrame;
    RenderRecordContext const ctx = Context(PassKind::Forward);
    // Without G-buffer outputs the previous matrix would be the world itself, and the rows that
    // change a world would fail for that reason.
    ASSERT_TRUE(ctx.gbufferOutputs);
    for (usize f = 0; f < frames.size(); ++f)
    {
        std::map<u64, Float4x4> thisFrame;
        // Once a frame, before its views; FinishFrame comes after the last one. The count of 16
        // leaves room for the busiest row, three views of four entities.
        renderer->PrepareFrame(16, u32(f % 2));
        for (usize v = 0; v < frames[f].views.size(); ++v)
        {
            SCOPED_TRACE(std::string(frames[f].name) + ", view " + std::to_string(v));
            scene.Reset();
            std::vector<std::pair<u64, Float4x4>> drawn;
            for (u64 entity = 1; entity <= 4; ++entity)
            {
                f32 const x = frames[f].views[v][entity - 1];
                if (x == kAbsent)
                    continue;
                // Another material keeps entity 4 out of the batch, so one view covers both an
                // instanced draw and a single one.
                Record(cube.Get(), entity == 4 ? alone.Get() : shared.Get(), worldOf(x), entity);
                drawn.push_back({entity, worldOf(x)});
            }
            core::Array<DrawItem> const items = Items();
            core::Array<ResolvedDraw> draws;
            renderer->Resolve(ctx, Span<DrawItem const>(items), draws);
            std::vector<Float4x4> worlds;
            std::vector<Float4x4> previous;
            // Flattens batches and single draws into two lists in draw order, which matches the
            // order in which the records were added.
            for (ResolvedDraw const& draw : draws)
            {
                // A single draw keeps its matrices in the object ring, a batch in the instance
                // ring.
                if (draw.instanceCount == 1)
                {
                    auto const constants =
                        RingRecord<MeshObjectConstants>(renderer->ObjectRing(), draw.dynamicOffsets[1]);
                    worlds.push_back(constants.world);
                    previous.push_back(constants.previousWorld);
                    continue;
                }
                for (u32 k = 0; k < draw.instanceCount; ++k)
                {
                    auto const offsets = RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(),
                                                                         draw.vertexBuffers[1].offset + 16 * k);
                    auto const instance = RingRecord<MeshInstanceData>(
                        renderer->InstanceRing(), u64(offsets.words[0]) * sizeof(MeshInstanceData));
                    worlds.push_back(instance.world);
                    previous.push_back(instance.previousWorld);
                }
            }
            // Has to hold before the loop below uses the same index in both lists.
            ASSERT_EQ(worlds.size(), drawn.size());
            for (usize d = 0; d < drawn.size(); ++d)
            {
                auto const [entity, world] = drawn[d];
                auto const last = lastFrame.find(entity);
                // The history stays the same for all views of a frame: in the row with a second
                // view, entity 1 at x = 6 still expects x = 1 from the frame before.
                Float4x4 const expected = last != lastFrame.end() ? last->second : world;
                EXPECT_TRUE(sameBits(worlds[d], world)) << "entity " << entity;
                EXPECT_TRUE(sameBits(previous[d], expected)) << "entity " << entity;
                // A later view overwrites an earlier one, so the last view's world becomes the
                // history: after the two views, entity 1 is expected at 6, not 1.
                thisFrame[entity] = world;
            }
        }
        renderer->FinishFrame();
        // Replaced, not merged, so an entity that was not drawn loses its history. After "nothing
        // drawn" the map is empty.
        lastFrame = thisFrame;
    }
}


// One batch per view whose instances come in the listed order, entities
// past the motion tables among ones they hold (first, in the middle, last,
// several at once, and an entity whose low 32 bits index the tables): every
// instance, in draw order, holds its own world, colour and slot, and as its
// previous world last frame's final world of the entity, bit for bit, or
// its world when last frame did not draw it, against a plain history kept in
// the test.
TEST_F(MeshRendererTest, InstancePreviousWorldsWhileTheTablesGrowInsideABatch)
{
    struct Drawn
    {
        u64 entity;
        f32 x;
    };
    struct Frame
    {
        char const* name;
        std::vector<std::vector<Drawn>> views;
    };
    // Index 9000 with a high word of 5: an index taken from the full 64 bits would be far larger.
    u64 const high = (u64(5) << 32) | 9000;
    // In "back, and two views", entity 60 expects x = 4 in both views, and entity 5000, missing
    // from the row before, expects its own x = 11. The next row then finds entity 60 at 13, from
    // the second view.
    std::vector<Frame> const frames = {
        {"first, the tables empty", {{{2, 1}, {3, 2}, {1, 3}}}},
        {"one past the tables in the middle", {{{2, 1}, {60, 4}, {3, 2}, {1, 3}}}},
        {"several past, the largest last", {{{700, 5}, {2, 6}, {60, 4}, {3, 2}, {5000, 7}, {1, 3}}}},
        {"unchanged", {{{700, 5}, {2, 6}, {60, 4}, {3, 2}, {5000, 7}, {1, 3}}}},
        {"moved, left out and past at the front",
         {{{high, 8}, {700, 9}, {60, 4}, {3, 10}, {1, 3}}}},
        {"back, and two views", {{{2, 6}, {high, 8}, {5000, 11}, {60, 12}}, {{60, 13}, {9001, 14}, {2, 6}}}},
        {"after two views", {{{60, 13}, {9001, 14}, {2, 6}, {high, 8}, {20000, 15}}}},
        {"a view past the tables only", {{{30000, 16}, {25000, 17}}}},
        {"unchanged again", {{{30000, 16}, {25000, 17}, {20000, 15}}}},
    };
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    auto const worldOf = [](f32 x) { return Translation(x, -0.5f, 0.25f); };
    // The tint carries the same x as the world, so a colour written to another instance's slot is
    // noticed.
    auto const tintOf = [](f32 x) { return Float4{x, 0.5f, 0.25f, 1.0f}; };
    auto const sameBits = [](Float4x4 const& a, Float4x4 const& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    // Keyed by 32 bits, unlike the map in the test above, to follow the renderer's own indexing.
    std::map<u32, Float4x4> lastFrame;
    RenderRecordContext const ctx = Context(PassKind::Forward);
    ASSERT_TRUE(ctx.gbufferOutputs);
    for (usize f = 0; f < frames.size(); ++f)
    {
        std::map<u32, Float4x4> thisFrame;
        renderer->PrepareFrame(64, u32(f % 2));
        for (usize v = 0; v < frames[f].views.size(); ++v)
        {
            SCOPED_TRACE(std::string(frames[f].name) + ", view " + std::to_string(v));
            std::vector<Drawn> const& drawn = frames[f].views[v];
            scene.Reset();
            for (Drawn const& d : drawn)
                Record(cube.Get(), material.Get(), worldOf(d.x), d.entity).color = tintOf(d.x);
            core::Array<DrawItem> const items = Items();
            core::Array<ResolvedDraw> draws;
            renderer->Resolve(ctx, Span<DrawItem const>(items), draws);
            // One mesh and one material for all records, so the tables have to grow while a single
            // batch is being written.
            ASSERT_EQ(draws.Size(), 1u);
            ASSERT_EQ(draws[0].instanceCount, drawn.size());
            u32 firstSlot = 0;
            for (u32 k = 0; k < drawn.size(); ++k)
            {
                SCOPED_TRACE("instance " + std::to_string(k));
                auto const offsets =
                    RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), draws[0].vertexBuffers[1].offset + 16 * k);
                // Where the batch starts depends on the frame slot and on the views before it, so
                // the first slot is taken as found, and the others have to follow it without a
                // gap.
                if (k == 0)
                    firstSlot = offsets.words[0];
                EXPECT_EQ(offsets.words[0], firstSlot + k);
                auto const instance = RingRecord<MeshInstanceData>(renderer->InstanceRing(),
                                                                   u64(offsets.words[0]) * sizeof(MeshInstanceData));
                // The tables are indexed by the entity's low 32 bits.
                u32 const index = u32(drawn[k].entity);
                Float4x4 const world = worldOf(drawn[k].x);
                auto const last = lastFrame.find(index);
                EXPECT_TRUE(sameBits(instance.world, world));
                // An entity past the tables of the last frame has no entry in this history either,
                // so its own world is expected.
                EXPECT_TRUE(sameBits(instance.previousWorld, last != lastFrame.end() ? last->second : world));
                EXPECT_EQ(instance.tint, tintOf(drawn[k].x));
                thisFrame[index] = world;
            }
        }
        renderer->FinishFrame();
        // Set only after the last view, so that the views of one frame never serve as each other's
        // history.
        lastFrame = thisFrame;
    }
}

} // namespace
} // namespace foundation::render::testing
