// The forward resolution of runs of items over several frames, checked draw
// by draw against a plain walk written here: which items form a batch, each
// draw's pipeline and material group as the renderer's own look-ups give
// them one at a time, the index range, and every instance's world, previous
// world, tint and fade as read back from the rings.
#include "Foundation/Materials/Instance.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"

#include <map>

namespace foundation::render::testing::batch_walk
{
namespace
{

template <class T>
T At(void const* bytes, u64 offset)
{
    T value;
    std::memcpy(&value, static_cast<u8 const*>(bytes) + offset, sizeof(T));
    return value;
}

// One item of a frame: indices into the test's meshes and materials.
struct ItemPlan
{
    u32 mesh = 0;
    u32 material = 0;
    u32 entity = 1;
    f32 fade = 0.0f;
    // Six slots alternating between the first two materials.
    bool slots = false;
    // An override of slot 0.
    bool overridden = false;
    bool castsShadows = true;
    // Split by category (the record of one category of its slots).
    bool split = false;
};

struct FramePlan
{
    std::vector<ItemPlan> items;
    bool gbufferOutputs = true;
};

struct BatchCase
{
    char const* name;
    std::vector<FramePlan> frames;
};

// `count` instances of one mesh and material, entities `first` on.
std::vector<ItemPlan> Run(u32 count, u32 mesh, u32 material, u32 first)
{
    std::vector<ItemPlan> items;
    for (u32 k = 0; k < count; ++k)
        items.push_back(ItemPlan{mesh, material, first + k});
    return items;
}

std::vector<ItemPlan> Joined(std::initializer_list<std::vector<ItemPlan>> parts)
{
    std::vector<ItemPlan> all;
    for (std::vector<ItemPlan> const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<BatchCase> Cases()
{
    std::vector<BatchCase> cases;
    cases.push_back({"no items", {FramePlan{{}}}});
    cases.push_back({"one item", {FramePlan{{ItemPlan{0, 0, 3}}}, FramePlan{{ItemPlan{0, 0, 3}}}}});
    // Materials alternate between runs and come back, so later batches meet
    // kinds of draw already made in the same call.
    cases.push_back(
        {"runs over changing materials",
         {FramePlan{Joined({Run(5, 0, 0, 1), Run(3, 1, 1, 10), Run(4, 0, 2, 20), Run(2, 1, 0, 30), Run(6, 0, 1, 40)})},
          FramePlan{
              Joined({Run(5, 0, 0, 1), Run(3, 1, 1, 10), Run(4, 0, 2, 20), Run(2, 1, 0, 30), Run(6, 0, 1, 40)})}}});
    // Items leave and join between frames, and some change material: only
    // entities drawn last frame carry a previous world.
    cases.push_back({"items added and removed between frames",
                     {FramePlan{Joined({Run(6, 0, 0, 1), Run(4, 1, 1, 20)})},
                      FramePlan{Joined({Run(3, 0, 0, 4), Run(2, 0, 0, 50), Run(4, 1, 2, 20), Run(1, 1, 1, 60)})},
                      FramePlan{Joined({Run(4, 1, 2, 20), Run(5, 0, 0, 1)})}}});
    // Faded neighbours split a run and draw dithered; a lone plain item and
    // a lone faded one between them, all of one material.
    {
        std::vector<ItemPlan> items =
            Joined({Run(3, 0, 0, 1), Run(3, 0, 0, 10), Run(1, 0, 0, 20), Run(1, 0, 0, 25), Run(3, 0, 0, 30)});
        for (u32 k = 3; k < 6; ++k)
            items[k].fade = 0.5f;
        items[7].fade = 0.25f;
        cases.push_back({"faded and plain items of one material", {FramePlan{items}, FramePlan{items}}});
    }
    // Slot materials give each sub-mesh its own draw; the same slots on a
    // single item and on a batch.
    {
        std::vector<ItemPlan> items = Joined({Run(4, 0, 0, 1), Run(1, 1, 0, 10), Run(3, 0, 0, 20)});
        for (ItemPlan& item : items)
            item.slots = item.entity >= 10;
        cases.push_back({"slot materials on singles and batches", {FramePlan{items}, FramePlan{items}}});
    }
    // An overridden item draws alone with its own material instance between
    // runs of the same material.
    {
        std::vector<ItemPlan> items = Joined({Run(3, 0, 0, 1), Run(2, 0, 0, 10), Run(3, 0, 0, 20)});
        items[3].overridden = true;
        items[4].overridden = true;
        cases.push_back({"overridden items among shared ones", {FramePlan{items}, FramePlan{items}}});
    }
    // Whether an item casts shadows does not enter the forward batches.
    {
        std::vector<ItemPlan> items = Run(8, 0, 1, 1);
        for (u32 k = 0; k < items.size(); k += 2)
            items[k].castsShadows = false;
        cases.push_back({"shadow casters on and off", {FramePlan{items}, FramePlan{items}}});
    }
    // Records split by category batch only with each other, beside whole
    // records of the same mesh and material.
    {
        std::vector<ItemPlan> items = Run(7, 0, 0, 1);
        items[2].split = true;
        items[3].split = true;
        items[6].split = true;
        cases.push_back({"split records beside whole ones", {FramePlan{items}, FramePlan{items}}});
    }
    // Without G-buffer outputs nothing is kept; the frame after starts over.
    cases.push_back({"motion history off and on again",
                     {FramePlan{Run(5, 0, 0, 1)}, FramePlan{Run(5, 0, 0, 1), false}, FramePlan{Run(5, 0, 0, 1)},
                      FramePlan{Run(5, 0, 0, 1)}}});
    return cases;
}

struct Instance
{
    Float4x4 world;
    Float4x4 previousWorld;
    Float4 tint;
    f32 fade = 0.0f;
};

class MeshRendererBatchTest : public MeshRendererTest
{
protected:
    // What the reference expects of one draw.
    struct Expected
    {
        rhi::RenderPipeline* pipeline = nullptr;
        rhi::BindGroup* group = nullptr;
        u64 indexOffset = 0;
        u32 indexCount = 0;
        u32 instanceCount = 0;
    };

    static bool Joins(MeshRenderData const& first, MeshRenderData const& next)
    {
        return next.mesh == first.mesh && next.material == first.material &&
               next.materialCount == first.materialCount && (next.fade > 0.0f) == (first.fade > 0.0f) &&
               next.overrideCount == 0 && next.splitByCategory == first.splitByCategory &&
               next.SameSubmeshMaterials(first);
    }

    // The renderer's look-ups one at a time, for one draw of `record`.
    Expected Draw(RenderRecordContext const& ctx, MeshRenderData const& record, Material* slotMaterial, u32 slot,
                  bool instanced)
    {
        Expected expected;
        Material* const effective = slotMaterial != nullptr ? slotMaterial : record.material;
        rhi::BindGroupLayout* const layout = materials.GetOrCreateLayout(*effective);
        rhi::PipelineLayout* const pipelineLayout = renderer->GetOrCreatePipelineLayout(layout, instanced);
        PipelineConfig const base = renderer->ConfigFor(record, ctx, instanced);
        PipelineConfig const config = renderer->SlotConfigFor(record, base, slotMaterial, ctx, instanced, false);
        expected.pipeline = pipelines->GetPipeline(config, pipelineLayout, ctx.colorFormat);
        materials::MaterialInstance* const instance =
            instanced ? renderer->InstanceFor(effective) : renderer->InstanceFor(record, slot, effective);
        expected.group = materials.PrepareInstance(*instance, layout);
        return expected;
    }

    void Build(FramePlan const& frame)
    {
        scene.Reset();
        for (ItemPlan const& planned : frame.items)
        {
            // Each frame moves every entity, so that a previous world differs from its world.
            MeshRenderData& record = Record(meshes[planned.mesh].Get(), palette[planned.material].Get(),
                                            Placed({0.5f, 0.5f, 0.5f}, {f32(planned.entity) * 0.01f, f32(m_frame), 0}),
                                            (u64(7) << 32) | planned.entity);
            record.color = {f32(planned.entity) / 64.0f, f32(m_frame) / 8.0f, 0.5f, 1.0f};
            record.fade = planned.fade;
            record.castsShadows = planned.castsShadows ? 1 : 0;
            record.splitByCategory = planned.split;
            if (planned.slots)
            {
                record.materials = slotList;
                record.materialCount = 6;
            }
            if (planned.overridden)
            {
                record.overrides = &override0;
                record.overrideCount = 1;
            }
        }
    }

    std::vector<Instance> ReadInstances(ResolvedDraw const& draw)
    {
        std::vector<Instance> instances;
        if (draw.instanceCount == 1 && draw.hasDynamicOffset[1] != 0)
        {
            auto const object = RingRecord<MeshObjectConstants>(renderer->ObjectRing(), draw.dynamicOffsets[1]);
            instances.push_back(
                {At<Float4x4>(&object, 0), At<Float4x4>(&object, 64), At<Float4>(&object, 128), At<f32>(&object, 160)});
            return instances;
        }
        for (u32 k = 0; k < draw.instanceCount; ++k)
        {
            auto const offsets =
                RingRecord<MeshInstanceOffsets>(renderer->OffsetsRing(), draw.vertexBuffers[1].offset + 16 * k);
            auto const data = RingRecord<MeshInstanceData>(renderer->InstanceRing(),
                                                           u64(offsets.words[0]) * sizeof(MeshInstanceData));
            instances.push_back({data.world, data.previousWorld, data.tint, At<f32>(offsets.words, 12)});
        }
        return instances;
    }

    // The cases run one after another on one renderer: an entity's previous
    // world may come from the case before.
    void RunCase(BatchCase const& c)
    {
        for (u64 f = 0; f < c.frames.size(); ++f)
        {
            SCOPED_TRACE("frame " + std::to_string(f));
            FramePlan const& planned = c.frames[f];
            Build(planned);
            RenderRecordContext ctx = Context(PassKind::Forward);
            ctx.gbufferOutputs = planned.gbufferOutputs;
            FrameResult const result = Frame(PassKind::Forward, ctx, m_frame++ % 2);

            std::vector<Expected> expected;
            std::vector<std::vector<Instance>> instances;
            std::map<u32, Float4x4> worlds;
            core::Array<DrawItem> const items = Items();
            for (u64 i = 0; i < items.Size();)
            {
                auto const& first = *static_cast<MeshRenderData const*>(items[i].data);
                u64 j = i + 1;
                if (first.overrideCount == 0)
                    while (j < items.Size() && Joins(first, *static_cast<MeshRenderData const*>(items[j].data)))
                        ++j;
                bool const instanced = j - i > 1;
                std::vector<Instance> batch;
                for (u64 k = i; k < j; ++k)
                {
                    auto const& item = *static_cast<MeshRenderData const*>(items[k].data);
                    u32 const index = u32(item.entity);
                    Float4x4 previous = item.world;
                    if (planned.gbufferOutputs)
                    {
                        if (auto const last = m_lastWorlds.find(index); last != m_lastWorlds.end())
                            previous = last->second;
                        worlds[index] = item.world;
                    }
                    batch.push_back({item.world, previous, item.color, item.fade});
                }
                GpuMesh const* const gpuMesh = renderer->MeshCache().GetOrUpload(first.mesh);
                ASSERT_NE(gpuMesh, nullptr);
                auto add = [&](Expected draw)
                {
                    draw.instanceCount = u32(j - i);
                    expected.push_back(draw);
                    instances.push_back(batch);
                };
                if (first.materialCount == 0)
                {
                    Expected draw = Draw(ctx, first, first.material, 0, instanced);
                    draw.indexOffset = gpuMesh->indexOffset;
                    draw.indexCount = gpuMesh->indexCount;
                    add(draw);
                }
                else
                    for (geometry::SubMesh const& sub : first.mesh->subMeshes)
                    {
                        Material* const slotMaterial = first.materials[sub.materialIndex];
                        Expected draw = Draw(ctx, first, slotMaterial, u32(sub.materialIndex), instanced);
                        draw.indexOffset = gpuMesh->indexOffset + u64(sub.indexStart) * (gpuMesh->index32 ? 4 : 2);
                        draw.indexCount = u32(sub.indexCount);
                        add(draw);
                    }
                i = j;
            }
            m_lastWorlds = worlds;

            ASSERT_EQ(result.draws.Size(), expected.size());
            for (u64 d = 0; d < expected.size(); ++d)
            {
                SCOPED_TRACE("draw " + std::to_string(d));
                ResolvedDraw const& draw = result.draws[d];
                ASSERT_NE(expected[d].pipeline, nullptr);
                ASSERT_NE(expected[d].group, nullptr);
                EXPECT_EQ(draw.pipeline, expected[d].pipeline);
                EXPECT_EQ(draw.bindGroups[2], expected[d].group);
                EXPECT_EQ(draw.indexOffset, expected[d].indexOffset);
                EXPECT_EQ(draw.indexCount, expected[d].indexCount);
                ASSERT_EQ(draw.instanceCount, expected[d].instanceCount);
                std::vector<Instance> const read = ReadInstances(draw);
                ASSERT_EQ(read.size(), instances[d].size());
                for (u64 k = 0; k < read.size(); ++k)
                {
                    SCOPED_TRACE("instance " + std::to_string(k));
                    EXPECT_EQ(read[k].world, instances[d][k].world);
                    EXPECT_EQ(read[k].previousWorld, instances[d][k].previousWorld);
                    EXPECT_EQ(read[k].tint, instances[d][k].tint);
                    EXPECT_EQ(read[k].fade, instances[d][k].fade);
                }
            }
        }
    }

    void SetUp() override
    {
        MeshRendererTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        meshes = {MakeCube(), MakeCube()};
        palette = {MakeUnlit({1, 0, 0, 1}), MakeUnlit({0, 1, 0, 1}), MakeUnlit({0, 0, 1, 1})};
        for (u32 s = 0; s < 6; ++s)
            slotList[s] = palette[s % 2].Get();
        override0.slot = 0;
        override0.value = {0.25f, 0.5f, 0.75f, 1.0f};
        override0.name = u8"BaseColor";
        override0.kind = 16;
    }

    std::vector<core::RefPtr<geometry::StaticMesh>> meshes;
    std::vector<core::RefPtr<Material>> palette;
    Material* slotList[6] = {};
    MaterialPropertyOverride override0;
    u32 m_frame = 0;
    // Entity index to the world it was drawn with last frame.
    std::map<u32, Float4x4> m_lastWorlds;
};

TEST_F(MeshRendererBatchTest, ForwardBatchesMatchAPlainWalkFrameAfterFrame)
{
    for (BatchCase const& c : Cases())
    {
        SCOPED_TRACE(c.name);
        RunCase(c);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace foundation::render::testing::batch_walk
