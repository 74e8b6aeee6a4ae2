// Extraction of mesh components (both paths, the category split, the job
// split), sprites and decals into an extracted scene.
#include "Engine/Render/Extract.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/FrameArena.h"
#include "Foundation/Render/Frame/RenderContext.h"
#include "Foundation/Render/Sprites/SpriteRenderData.h"
#include "Support/ExtractionWorld.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>
#include <tuple>
#include <vector>

namespace engine::render::testing
{
namespace
{

using core::Float3;
using core::Float4x4;
using foundation::materials::BlendMode;
using foundation::materials::Material;
using foundation::render::MeshRenderData;
using foundation::render::RenderContext;
using fscene::EntityHandle;
using fscene::Scene;

// Reads an item as a mesh record without checking its type, so use it only on a scene filled by
// mesh extraction and with an index below Size(). Sprite records share the same item list and
// would be misread.
MeshRenderData const& MeshAt(ExtractedScene const& extracted, core::usize index)
{
    return *static_cast<MeshRenderData const*>(extracted.Items()[index]);
}

// Holds one scene, one output and one frame context for a test. The box has half extents (1, 2,
// 3), so its bounding radius at scale 1 is sqrt(1 + 4 + 9) = sqrt(14). Tests that loop over cases
// replace `scene` and keep the output and the context, so leftovers of the case before would show.
class MeshExtraction : public ::testing::Test
{
protected:
    // Places an entity and gives it a mesh component with the shared box and one slot per listed
    // material. The default list leaves the component without slots, which extraction treats as an
    // opaque mesh with a null material.
    EntityHandle AddMesh(core::Transform const& transform = {},
                         std::initializer_list<core::RefPtr<Material>> materials = {})
    {
        EntityHandle const entity = PlacedEntity(*scene, transform);
        MeshComponent& component = ManagerOf<MeshComponentManager>(*scene).Add(entity);
        component.mesh.SetDirect(box);
        core::Array<core::RefPtr<Material>> slots;
        for (auto const& material : materials)
            slots.PushBack(material);
        component.SetMaterials(slots);
        return entity;
    }
    // The entity must have a mesh component: the looked-up pointer is dereferenced without a test.
    // Code that may meet removed components asks the manager and checks for null itself.
    MeshComponent& MeshOf(EntityHandle entity) { return *ManagerOf<MeshComponentManager>(*scene).Get(entity); }

    std::unique_ptr<Scene> scene = MakeRenderScene();
    core::RefPtr<foundation::geometry::StaticMesh> box = MakeBox({-1, -2, -3}, {1, 2, 3});
    ExtractedScene extracted{core::DefaultAllocator()};
    RenderContext context{core::DefaultAllocator()};
};

TEST(ExtractionKeys, PersistentKeysAreStablePerSceneAndEntity)
{
    std::unique_ptr<Scene> first = MakeRenderScene();
    std::unique_ptr<Scene> second = MakeRenderScene();
    EntityHandle const a = first->CreateEntity(u8"a");
    EntityHandle const b = first->CreateEntity(u8"b");
    EXPECT_EQ(PersistentKey(*first, a), PersistentKey(*first, a));
    EXPECT_NE(PersistentKey(*first, a), PersistentKey(*first, b));
    EXPECT_NE(PersistentKey(*first, a), PersistentKey(*second, a)) << "another scene has another serial";
    // The first member goes into the low 32 bits and the second into the high 32 bits. The palette
    // test further down takes a packed entity apart again in the same way.
    EXPECT_EQ(PackEntity({7, 3}), 0x0000000300000007ull);
}

TEST(ExtractionKeys, MaterialCategories)
{
    struct Row
    {
        char const* name;
        core::RefPtr<Material> material;
        core::u16 category;
    };
    // Category 0 is plain opaque, 1 is for surfaces that need a depth program of their own or an
    // alpha test, and 2 is for the blended modes. A missing material counts as opaque, and an
    // opaque material moves to 1 merely by naming a depth program.
    Row const rows[] = {
        {"none", nullptr, 0},
        {"opaque", MaterialOf(BlendMode::Opaque), 0},
        {"opaque with its own depth program", MaterialOf(BlendMode::Opaque, u8"lit.depth"), 1},
        {"alpha tested", MaterialOf(BlendMode::AlphaTest), 1},
        {"alpha", MaterialOf(BlendMode::Alpha), 2},
        {"additive", MaterialOf(BlendMode::Additive), 2},
        {"premultiplied", MaterialOf(BlendMode::Premultiplied), 2},
    };
    for (Row const& row : rows)
        EXPECT_EQ(MaterialCategory(row.material.Get()), row.category) << row.name;
}

TEST(ExtractionKeys, JobsAreAboutFourBatchesPerWorker)
{
    struct Row
    {
        core::u32 components, workers, batch, jobs;
    };
    // The batch is the component count over four times the workers, rounded up, and the jobs are
    // the count over the batch, rounded up. 1000 over 8 gives 1000 / 32 = 31.25, so 32, and again
    // 32 jobs; 257 over 8 gives batches of 9 and 29 jobs. No workers count as one (256 / 4 = 64),
    // and 3 components over 8 workers still get a batch of at least 1.
    for (Row const row :
         {Row{1000, 8, 32, 32}, Row{256, 0, 64, 4}, Row{257, 8, 9, 29}, Row{10000, 3, 834, 12}, Row{3, 8, 1, 3}})
    {
        MeshExtractionJobs const plan = PlanMeshExtraction(row.components, row.workers);
        EXPECT_EQ(plan.batchSize, row.batch) << row.components << " over " << row.workers;
        EXPECT_EQ(plan.jobCount, row.jobs) << row.components << " over " << row.workers;
    }
    MeshExtractionJobs const plan = PlanMeshExtraction(1000, 8);
    // 31 full batches of 32 cover 992 components, which leaves 8 for the last job. A job must
    // therefore clamp its end to the component count.
    EXPECT_EQ(1000 - (plan.jobCount - 1) * plan.batchSize, 8u) << "the last job's share";
}

TEST_F(MeshExtraction, AResetAndNothingElseWithoutMeshComponents)
{
    context.BeginFrame(1);
    // A null item marks the slot's list. It must still be there after the call, which shows that a
    // scene without mesh components returns before it touches the context, while the decal added
    // to the output is gone.
    context.Items(0).PushBack(nullptr);
    extracted.AddDecal({});
    ExtractSceneInto(*scene, extracted, context);
    EXPECT_TRUE(extracted.Decals().IsEmpty());
    EXPECT_EQ(context.Items(0).Size(), 1u) << "the context is left alone";

    // This scene was made without the render systems, so there is no mesh manager to find. The
    // output still has to be reset, or the decal of an earlier frame would be drawn again.
    Scene bare(core::DefaultAllocator(), u8"bare");
    extracted.AddDecal({});
    ExtractSceneInto(bare, extracted, context);
    EXPECT_TRUE(extracted.Decals().IsEmpty());
}

TEST_F(MeshExtraction, ARecordCarriesTheComponentAndItsEntity)
{
    core::RefPtr<Material> const material = MaterialOf(BlendMode::Opaque);
    core::Transform placed;
    placed.position = {10, 0, 0};
    placed.scale = {2, 2, 2};
    EntityHandle const entity = AddMesh(placed, {material});
    MeshComponent& component = MeshOf(entity);
    component.color = {0.5f, 1.0f, 0.0f, 0.25f};
    component.lodBias = 1.5f;
    component.forceLod = 2;
    component.SetMaterialProperty(0, u8"roughness", {0.5f, 0, 0, 0}, 4);

    ExtractSceneInto(*scene, extracted, context);
    ASSERT_EQ(extracted.Size(), 1u);
    MeshRenderData const& record = MeshAt(extracted, 0);
    EXPECT_EQ(record.category, 0u);
    EXPECT_EQ(record.rendererId, 0u);
    EXPECT_EQ(record.entity, PackEntity(entity));
    // Element 12 is the x of the translation: the matrix keeps its axes in elements 0, 4 and 8 and
    // its translation from 12 on, which the other tests rely on too.
    EXPECT_EQ(record.world.m[12], 10.0f);
    EXPECT_EQ(record.boundsCenter.x, 10.0f);
    // The box's radius sqrt(14) is stretched by the uniform scale of 2, about 7.483. The scale
    // does not move the centre, as the box is centred on its entity.
    EXPECT_NEAR(record.boundsRadius, 2.0f * std::sqrt(14.0f), 1e-4f);
    // Colour channels are authored in sRGB and stored linear, so 0.5 becomes 0.21404 and 1 stays
    // 1. Alpha is coverage and not light, so it passes through unchanged.
    EXPECT_NEAR(record.color.x, 0.21404f, 1e-5f);
    EXPECT_EQ(record.color.y, 1.0f);
    EXPECT_EQ(record.color.w, 0.25f) << "alpha as authored";
    EXPECT_EQ(record.mesh, box.Get());
    EXPECT_EQ(record.material, material.Get());
    EXPECT_EQ(record.materials, nullptr) << "one slot hands no array";
    EXPECT_EQ(record.materialCount, 0u);
    EXPECT_FALSE(record.splitByCategory);
    // The record points at the component's own override array and does not copy it, so that array
    // must stay as it is for as long as the record is read. The revision went up to 1 with the one
    // property set above.
    EXPECT_EQ(record.overrides, component.propertyOverrides.Data());
    EXPECT_EQ(record.overrideCount, 1u);
    EXPECT_EQ(record.overrideRevision, 1u);
    EXPECT_EQ(record.lodBias, 1.5f);
    EXPECT_EQ(record.forceLod, 2);
    EXPECT_EQ(record.skinMatrices, nullptr);
    ASSERT_EQ(component.resolvedMaterials.Size(), 1u);
    EXPECT_EQ(component.resolvedMaterials[0].Get(), material.Get());
}

TEST_F(MeshExtraction, EachRecordsRadiusFollowsItsOwnMatrixWhenNeighboursShareSomeRows)
{
    // Neighbours differ in one row of the upper three (a scale per axis, a
    // turn that keeps the scale) or only in their translation; a radius
    // taken from the neighbour's rows where a row differs is wrong.
    core::Quaternion const turned = core::Quaternion::FromAxisAngle({0, 0, 1}, 0.5f);
    // The zero scale comes first and must give a radius of 0. After it come equal neighbours, then
    // steps that change only one axis (3, then 4, then 5, then 0.5), and at the end two turned
    // items that differ in z alone. The radii are compared exactly, as each has to be the same
    // calculation on its own matrix.
    core::Transform const placements[] = {
        {{0, 0, 0}, core::Quaternion::Identity, {0, 0, 0}}, {{1, 0, 0}, core::Quaternion::Identity, {1, 1, 1}},
        {{2, 0, 0}, core::Quaternion::Identity, {1, 1, 1}}, {{3, 0, 0}, core::Quaternion::Identity, {3, 1, 1}},
        {{4, 0, 0}, core::Quaternion::Identity, {3, 4, 1}}, {{5, 0, 0}, core::Quaternion::Identity, {3, 4, 5}},
        {{6, 0, 0}, core::Quaternion::Identity, {3, 4, 0.5f}}, {{7, 0, 0}, core::Quaternion::Identity, {1, 1, 1}},
        {{8, 0, 0}, turned, {1, 1, 1}},                     {{9, 0, 0}, turned, {1, 1, 2}},
    };
    std::vector<EntityHandle> entities;
    for (core::Transform const& placed : placements)
        entities.push_back(AddMesh(placed));
    scene->UpdateTransforms();
    for (bool const framePath : {true, false})
    {
        // The overload without a context appends to what is there, so without this reset its pass
        // would also hold the records of the frame path.
        extracted.Reset();
        if (framePath)
            ExtractSceneInto(*scene, extracted, context);
        else
            ExtractSceneInto(*scene, extracted);
        ASSERT_EQ(extracted.Size(), entities.size());
        for (core::usize i = 0; i < entities.size(); ++i)
            EXPECT_EQ(MeshAt(extracted, i).boundsRadius,
                      WorldBoundsRadius(box->bounds, scene->GetWorldMatrix(entities[i])))
                << i << (framePath ? " (frame path)" : " (scene path)");
    }
}

// A turned child of an unevenly scaled parent has a sheared world matrix:
// its sphere must still hold every corner of its box, or the item is culled
// while part of it is on screen.
TEST_F(MeshExtraction, TheSphereOfASkewedItemHoldsEveryCornerOfItsBox)
{
    // One parent scale with the turn given to its child. The child's turn is applied first and the
    // parent's uneven scale after it, which is what shears the world matrix; the last case scales
    // evenly and serves as the control.
    struct Case
    {
        Float3 parentScale;
        Float3 axis;
        float angle;
    };
    Case const cases[] = {
        {{3, 1, 1}, {0, 0, 1}, 0.785398f}, {{1, 0.2f, 1}, {1, 0, 0}, 0.5f},
        {{5, 1, 0.5f}, {0, 1, 0}, 1.1f},   {{2, 2, 2}, {0, 0, 1}, 0.785398f}, // even: no skew
    };
    core::RefPtr<foundation::geometry::StaticMesh> const cube = MakeBox({-1, -1, -1}, {1, 1, 1});
    std::vector<EntityHandle> children;
    for (Case const& c : cases)
    {
        core::Transform scaled;
        scaled.scale = c.parentScale;
        EntityHandle const parent = PlacedEntity(*scene, scaled);
        core::Transform turned;
        turned.position = {1, 2, 0};
        turned.rotation = core::Quaternion::FromAxisAngle(c.axis, c.angle);
        EntityHandle const child = AddMesh(turned);
        MeshOf(child).mesh.SetDirect(cube);
        // The child keeps its local transform, so its world matrix becomes its own turn and offset
        // followed by the parent's scale. The mesh was swapped for the cube so that the corners
        // below can be built from ones.
        scene->SetParent(child, parent);
        children.push_back(child);
    }
    scene->UpdateTransforms();
    for (bool const framePath : {true, false})
    {
        extracted.Reset();
        if (framePath)
            ExtractSceneInto(*scene, extracted, context);
        else
            ExtractSceneInto(*scene, extracted);
        ASSERT_EQ(extracted.Size(), children.size());
        for (core::usize i = 0; i < children.size(); ++i)
        {
            MeshRenderData const& record = MeshAt(extracted, i);
            Float4x4 const world = scene->GetWorldMatrix(children[i]);
            float farthest = 0.0f;
            for (int corner = 0; corner < 8; ++corner)
            {
                // The three bits of `corner` choose the signs of x, y and z: corner 5 is binary
                // 101 and gives (1, -1, 1). Counting from 0 to 7 visits all eight corners of the
                // cube once.
                Float3 const local = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
                farthest = std::max(farthest, core::Length(core::TransformPoint(local, world) - record.boundsCenter));
            }
            // The tiny allowance is for float rounding alone, since the radius and the farthest
            // corner are worked out along different routes. A sphere that really cuts off a corner
            // falls short by far more than one part in a million.
            EXPECT_GE(record.boundsRadius, farthest * (1.0f - 1e-6f)) << i << (framePath ? " (frame path)" : "");
            // Not a bound of any size: at most the box's diagonal under the
            // whole matrix's stretch.
            EXPECT_LE(record.boundsRadius, farthest * 1.6f) << i;
            EXPECT_EQ(record.boundsRadius, WorldBoundsRadius(cube->bounds, world)) << i;
        }
    }
}

TEST_F(MeshExtraction, EachRecordHasItsOwnComponentsColourInLinearLight)
{
    // Equal values sit next to each other and 0.5 comes back after 1.0, so a conversion carried
    // over from the previous record shows as soon as it is used for a different colour. The -1
    // makes sure that a value outside the usual range is converted and not mistaken for anything
    // else.
    float const reds[] = {0.5f, 0.5f, 1.0f, 0.5f, -1.0f, 0.0f};
    for (float red : reds)
        MeshOf(AddMesh()).color = {red, 0.0f, 0.0f, 1.0f};
    ExtractSceneInto(*scene, extracted, context);
    ASSERT_EQ(extracted.Size(), std::size(reds));
    for (core::usize i = 0; i < extracted.Size(); ++i)
        EXPECT_FLOAT_EQ(MeshAt(extracted, i).color.x, core::SrgbToLinear(reds[i])) << i;
}

TEST_F(MeshExtraction, FadeClampsAndMakesAnOpaqueMeshMasked)
{
    struct Row
    {
        float fade, stored;
        core::u16 category;
    };
    // The fade is clamped to 0..1 first and the category follows the clamped value: 1.5 is stored
    // as 1 and makes the mesh masked, while -1 becomes 0 and leaves it opaque. Deciding on the raw
    // value with a test for non-zero would mask the -1 row by mistake.
    for (Row const row : {Row{0.3f, 0.3f, 1}, Row{1.5f, 1.0f, 1}, Row{-1.0f, 0.0f, 0}, Row{0.0f, 0.0f, 0}})
    {
        scene = MakeRenderScene();
        MeshOf(AddMesh({}, {MaterialOf(BlendMode::Opaque)})).fade = row.fade;
        ExtractSceneInto(*scene, extracted, context);
        ASSERT_EQ(extracted.Size(), 1u) << row.fade;
        EXPECT_EQ(MeshAt(extracted, 0).fade, row.stored) << row.fade;
        EXPECT_EQ(MeshAt(extracted, 0).category, row.category) << row.fade;
    }
}

// Each row: the slots' blend modes, the fade, then the records expected as
// (category, split) in order.
TEST_F(MeshExtraction, SlotsOfFurtherCategoriesGetCopies)
{
    using Expected = std::vector<std::pair<core::u16, bool>>;
    struct Row
    {
        char const* name;
        std::vector<BlendMode> slots;
        float fade;
        Expected records;
    };
    // The first record takes the category of slot 0, and each category not seen yet adds one copy
    // in slot order. In the last row the slots have categories 2, 0, 1, 2, 0, which gives records
    // 2, 0, 1 and nothing for the two repeats. The split flag is set on the first record as well
    // as on the copies. A fade turns category 0 into 1 before this comparison, so two faded opaque
    // slots still need only one record.
    Row const rows[] = {
        {"opaque and transparent", {BlendMode::Opaque, BlendMode::Alpha}, 0.0f, {{0, true}, {2, true}}},
        {"two opaque slots", {BlendMode::Opaque, BlendMode::Opaque}, 0.0f, {{0, false}}},
        {"faded, two opaque slots", {BlendMode::Opaque, BlendMode::Opaque}, 0.3f, {{1, false}}},
        {"faded opaque and transparent", {BlendMode::Opaque, BlendMode::Alpha}, 0.3f, {{1, true}, {2, true}}},
        {"every category once",
         {BlendMode::Alpha, BlendMode::Opaque, BlendMode::AlphaTest, BlendMode::Additive, BlendMode::Opaque},
         0.0f,
         {{2, true}, {0, true}, {1, true}}},
    };
    for (Row const& row : rows)
    {
        scene = MakeRenderScene();
        EntityHandle const entity = AddMesh();
        core::Array<core::RefPtr<Material>> slots;
        for (BlendMode blend : row.slots)
            slots.PushBack(MaterialOf(blend));
        MeshOf(entity).SetMaterials(slots);
        MeshOf(entity).fade = row.fade;
        ExtractSceneInto(*scene, extracted, context);

        Expected actual;
        for (core::usize i = 0; i < extracted.Size(); ++i)
            actual.emplace_back(MeshAt(extracted, i).category, MeshAt(extracted, i).splitByCategory);
        EXPECT_EQ(actual, row.records) << row.name;
        for (core::usize i = 0; i < extracted.Size(); ++i)
        {
            // Copies carry the whole slot list and not just the slots of their category, so a
            // slot's index means the same thing in the original and in each copy.
            EXPECT_EQ(MeshAt(extracted, i).materialCount, row.slots.size()) << row.name;
            EXPECT_EQ(MeshAt(extracted, i).materials[1], slots[1].Get()) << row.name;
        }
    }
}

TEST_F(MeshExtraction, SlotsThatDoNotResolveStayNull)
{
    EntityHandle const entity = AddMesh();
    MeshComponent& component = MeshOf(entity);
    // Resizing leaves slot 0 without a material and only slot 1 is set. The first record must then
    // hold a null material and category 0, and must not borrow the material of the other slot.
    component.materials.Resize(2);
    component.materials[1].SetDirect(MaterialOf(BlendMode::Alpha));
    ExtractSceneInto(*scene, extracted, context);
    ASSERT_EQ(extracted.Size(), 2u) << "a null slot is opaque; the transparent one splits";
    EXPECT_EQ(MeshAt(extracted, 0).material, nullptr);
    EXPECT_EQ(MeshAt(extracted, 1).category, 2u);
    EXPECT_EQ(component.resolvedMaterials[0].Get(), nullptr);

    // Taking the slots away has to empty resolvedMaterials too. Keeping the two old entries would
    // hold on to materials the component no longer names.
    component.materials.Resize(0);
    ExtractSceneInto(*scene, extracted, context);
    EXPECT_TRUE(component.resolvedMaterials.IsEmpty()) << "resized to the slots every frame";
}

TEST_F(MeshExtraction, SkinnedMeshesTakeTheFirstPaletteAndItsPreviousOnlyWhileSimulating)
{
    EntityHandle const entity = AddMesh({}, {MaterialOf(BlendMode::Opaque)});
    ExtractSceneInto(*scene, extracted, context);
    // Copied as a value, because the later extractions write new records. It is the key of the
    // same mesh and material without skinning, which the skinned key is compared with.
    core::u32 const unskinnedKey = MeshAt(extracted, 0).sortKey;

    Float4x4 current[2] = {Float4x4::Identity(), Float4x4::Identity()};
    Float4x4 previous[2] = {Float4x4::Identity(), Float4x4::Identity()};
    // The sources are asked in the order in which they were added. The first one answers with a
    // palette of no matrices, so the walk has to go on to the second, and the second one's real
    // palette ends the search before the third.
    PaletteSource* empty = scene->AddSystem<PaletteSource>();
    empty->skinned = entity; // a palette of no matrices does not count
    PaletteSource* source = scene->AddSystem<PaletteSource>();
    source->skinned = entity;
    source->palette = {current, previous, 2};
    PaletteSource* later = scene->AddSystem<PaletteSource>();
    int laterAsked = 0;
    later->onAsk = [&] { ++laterAsked; };

    scene->SetSimulationEnabled(true);
    ExtractSceneInto(*scene, extracted, context);
    MeshRenderData const& record = MeshAt(extracted, 0);
    EXPECT_EQ(record.skinMatrices, current);
    EXPECT_EQ(record.prevSkinMatrices, previous);
    EXPECT_EQ(record.skinMatrixCount, 2u);
    // Skinning flips the lowest bit of the key, so a skinned and an unskinned item with the same
    // mesh and material do not end up with equal keys.
    EXPECT_EQ(record.sortKey, unskinnedKey ^ 1u);
    EXPECT_EQ(laterAsked, 0) << "later systems are not asked";

    // With simulation off the current palette is still handed out so that the mesh keeps its pose,
    // but the previous one is dropped.
    scene->SetSimulationEnabled(false);
    ExtractSceneInto(*scene, extracted, context);
    EXPECT_EQ(MeshAt(extracted, 0).skinMatrices, current);
    EXPECT_EQ(MeshAt(extracted, 0).prevSkinMatrices, nullptr);
}

TEST_F(MeshExtraction, HiddenInactiveAndMeshlessComponentsAreLeftOut)
{
    // Of five meshes only the first may come out. The others are hidden, switched off, without a
    // mesh, and a child whose parent is switched off after the two were joined, so the child's own
    // flag alone would still call it active.
    EntityHandle const shown = AddMesh();
    MeshOf(AddMesh()).visible = false;
    scene->SetActive(AddMesh(), false);
    MeshOf(AddMesh()).mesh.SetDirect(nullptr);
    EntityHandle const parent = PlacedEntity(*scene);
    EntityHandle const child = AddMesh();
    scene->SetParent(child, parent);
    scene->SetActive(parent, false);

    ExtractSceneInto(*scene, extracted, context);
    ASSERT_EQ(extracted.Size(), 1u);
    EXPECT_EQ(MeshAt(extracted, 0).entity, PackEntity(shown));
}

TEST_F(MeshExtraction, TheFramePathStillDrawsALeavingComponentAndTheSceneOnlyPathDoesNot)
{
    AddMesh();
    EntityHandle const leaving = AddMesh();
    // A component marked as leaving still counts for the frame path, which gives two records. The
    // path without a context skips it and gives one.
    ManagerOf<MeshComponentManager>(*scene).MarkLeaving(leaving);
    ExtractSceneInto(*scene, extracted, context);
    EXPECT_EQ(extracted.Size(), 2u);

    extracted.Reset();
    ExtractSceneInto(*scene, extracted);
    EXPECT_EQ(extracted.Size(), 1u);
    // Called again without a reset, the scene-only overload adds its one record to the one already
    // there. Its callers have to reset the output themselves.
    ExtractSceneInto(*scene, extracted);
    EXPECT_EQ(extracted.Size(), 2u) << "no reset of its own";
}

// Everything of a record but where it points into the frame.
using RecordKey = std::tuple<core::u64, core::u16, bool, core::u32, float, float, float, float>;

// Reduces the records to comparable values and sorts them, because jobs finish in no fixed order
// and the same records may arrive in another sequence. The y of the translation and the red
// channel vary with the component's index, so a record paired with its neighbour's data is
// noticed.
std::vector<RecordKey> Contents(ExtractedScene const& extracted)
{
    std::vector<RecordKey> keys;
    for (core::usize i = 0; i < extracted.Size(); ++i)
    {
        MeshRenderData const& r = MeshAt(extracted, i);
        keys.emplace_back(r.entity, r.category, r.splitByCategory, r.sortKey, r.boundsCenter.x, r.boundsRadius,
                          r.world.m[13], r.color.x);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Runs its tests with a global job system of four workers. It is started before and shut down
// after each test, so the serial tests of the plain fixture do not find one running.
class ParallelMeshExtraction : public MeshExtraction
{
protected:
    void SetUp() override { core::InitGlobalJobSystem(4); }
    void TearDown() override { core::ShutdownGlobalJobSystem(); }

    // Fills the scene with a mix that differs from one index to the next: red cycles through four
    // values, every fifth has no slots, every third gets an opaque and a blended slot, every
    // eleventh is hidden. The later rule wins where they meet, so index 15 loses its slots and
    // then gets two.
    void AddMeshes(core::u32 count)
    {
        core::RefPtr<Material> const opaque = MaterialOf(BlendMode::Opaque);
        core::RefPtr<Material> const alpha = MaterialOf(BlendMode::Alpha);
        for (core::u32 i = 0; i < count; ++i)
        {
            core::Transform placed;
            placed.position = {float(i), float(i % 7), 0};
            EntityHandle const entity = AddMesh(placed, {opaque});
            MeshOf(entity).color.r = float(i % 4) * 0.25f;
            if (i % 5 == 0)
                MeshOf(entity).SetMaterials(core::Array<core::RefPtr<Material>>{});
            if (i % 3 == 0)
            {
                core::Array<core::RefPtr<Material>> two;
                two.PushBack(opaque);
                two.PushBack(alpha);
                MeshOf(entity).SetMaterials(two);
            }
            if (i % 11 == 0)
                MeshOf(entity).visible = false;
        }
        // Moved since the last transform update: composed on every read.
        core::Span<EntityHandle const> const owners = ManagerOf<MeshComponentManager>(*scene).OwnerHandles();
        for (core::u32 i = 0; i < owners.Size(); i += 13)
            scene->SetLocalPosition(owners[i], {float(i), -1.0f, 0});
    }
};

TEST_F(ParallelMeshExtraction, FromTwoHundredFiftySixComponentsTheJobsGiveTheSerialRecords)
{
    // The counts lie just below, exactly at and far above the number from which the work is split,
    // so both sides of the comparison with kParallelMeshExtraction are covered.
    for (core::u32 count : {255u, 256u, 10000u})
    {
        scene = MakeRenderScene();
        AddMeshes(count);
        // Every ask waits a little, so that the workers take batches too.
        PaletteSource* slow = scene->AddSystem<PaletteSource>();
        slow->onAsk = [] { std::this_thread::sleep_for(std::chrono::microseconds(20)); };

        ExtractedScene serial(core::DefaultAllocator());
        ExtractSceneInto(*scene, serial);
        // One slot per thread that may run a batch: batches write to the list and arena of their
        // own slot, so a context begun with fewer slots would not have a place for each thread.
        context.BeginFrame(core::GlobalJobs()->SlotCount());
        ExtractSceneInto(*scene, extracted, context);
        EXPECT_EQ(Contents(extracted), Contents(serial)) << count;

        // Records that all lie in slot 0 mean one thread did the work. Fewer there than in the
        // output mean that other slots were filled and then merged.
        core::usize const inSlotZero = context.Items(0).Size();
        if (count < kParallelMeshExtraction)
            EXPECT_EQ(inSlotZero, extracted.Size()) << "serial: all in slot 0";
        else
            EXPECT_LT(inSlotZero, extracted.Size()) << count << ": batches ran on several threads";
    }
}

TEST_F(ParallelMeshExtraction, OnlyRecordsWithoutAnyPaletteAreMarkedPlain)
{
    // Below and above the count that splits the work into jobs.
    for (core::u32 count : {200u, 10000u})
        for (bool const skinned : {false, true})
        {
            scene = MakeRenderScene();
            AddMeshes(count);
            Float4x4 current[1] = {Float4x4::Identity()};
            PaletteSource* source = scene->AddSystem<PaletteSource>();
            if (skinned)
            {
                core::Span<EntityHandle const> const owners = ManagerOf<MeshComponentManager>(*scene).OwnerHandles();
                source->skinned = owners[owners.Size() - 3]; // a visible one
                source->palette = {current, nullptr, 1};
            }
            context.BeginFrame(core::GlobalJobs()->SlotCount());
            ExtractSceneInto(*scene, extracted, context);
            ASSERT_GT(extracted.Size(), 0u);
            EXPECT_EQ(extracted.PlainMeshesFirst(), 0u) << count << " " << skinned;
            // The plain range covers all records or none: a single skinned mesh among 10000
            // empties it. It is kept for the whole scene and not per batch, so the result must be
            // the same above and below the split count.
            EXPECT_EQ(extracted.PlainMeshesEnd(), skinned ? 0u : extracted.Size()) << count << " " << skinned;
        }
}

TEST_F(MeshExtraction, TheSerialPathKeepsComponentOrder)
{
    std::vector<EntityHandle> entities;
    for (int i = 0; i < 255; ++i)
        entities.push_back(AddMesh());
    // A job system is running, yet 255 components stay under the split count, so the records must
    // come out one by one in component order. The parallel path does not promise that order.
    core::InitGlobalJobSystem(2);
    context.BeginFrame(core::GlobalJobs()->SlotCount());
    ExtractSceneInto(*scene, extracted, context);
    core::ShutdownGlobalJobSystem();
    ASSERT_EQ(extracted.Size(), entities.size());
    for (core::usize i = 0; i < entities.size(); ++i)
        EXPECT_EQ(MeshAt(extracted, i).entity, PackEntity(entities[i])) << i;
}

// Frames one after another through the same context, with components added,
// removed, hidden and given other materials in between: each frame holds
// exactly its own records (none left over from a longer frame before), in
// component order, each split copy right after its record.
TEST_F(MeshExtraction, EachFrameHoldsExactlyItsOwnRecordsAfterChangesBetweenFrames)
{
    enum class Look
    {
        Opaque,
        Blended,
        OpaqueAndBlended,
        Hidden
    };
    core::RefPtr<Material> const opaque = MaterialOf(BlendMode::Opaque);
    core::RefPtr<Material> const blended = MaterialOf(BlendMode::Alpha);
    std::vector<std::pair<EntityHandle, Look>> meshes;
    // Sets the slots and the visibility together, so a component's look is fully known from the
    // one value. Hidden ones still get an opaque slot, which must not lead to a record.
    auto const setLook = [&](EntityHandle entity, Look look)
    {
        core::Array<core::RefPtr<Material>> slots;
        slots.PushBack(look == Look::Blended ? blended : opaque);
        if (look == Look::OpaqueAndBlended)
            slots.PushBack(blended);
        MeshOf(entity).SetMaterials(slots);
        MeshOf(entity).visible = look != Look::Hidden;
    };
    auto const add = [&](Look look)
    {
        core::Transform placed;
        placed.position = {float(meshes.size()), 0, 0};
        EntityHandle const entity = AddMesh(placed);
        setLook(entity, look);
        meshes.emplace_back(entity, look);
    };
    // Finds the look the test gave an entity. An owner the list does not know is reported as a
    // failure and then treated as hidden, so that the comparison can still go on.
    auto const lookOf = [&](EntityHandle entity)
    {
        for (auto const& [each, look] : meshes)
            if (each == entity)
                return look;
        ADD_FAILURE() << "a record of an entity without a mesh";
        return Look::Hidden;
    };
    // (entity, category, split, x of the world's translation).
    using Row = std::tuple<core::u64, core::u16, bool, float>;
    // Walks the manager's present owners and not `meshes`, since the records have to follow the
    // store's order, whatever removing components does to it. A component with both looks gives
    // two rows, the copy right behind its original.
    auto const expected = [&]
    {
        std::vector<Row> rows;
        for (EntityHandle owner : ManagerOf<MeshComponentManager>(*scene).OwnerHandles())
        {
            float const x = scene->GetWorldMatrix(owner).m[12];
            switch (lookOf(owner))
            {
            case Look::Opaque:
                rows.emplace_back(PackEntity(owner), 0, false, x);
                break;
            case Look::Blended:
                rows.emplace_back(PackEntity(owner), 2, false, x);
                break;
            case Look::OpaqueAndBlended:
                rows.emplace_back(PackEntity(owner), 0, true, x);
                rows.emplace_back(PackEntity(owner), 2, true, x);
                break;
            case Look::Hidden:
                break;
            }
        }
        return rows;
    };
    auto const actual = [&]
    {
        std::vector<Row> rows;
        for (core::usize i = 0; i < extracted.Size(); ++i)
        {
            MeshRenderData const& record = MeshAt(extracted, i);
            rows.emplace_back(record.entity, record.category, record.splitByCategory, record.world.m[12]);
        }
        return rows;
    };

    // Every third one splits: more records than components, so the list grows on the way.
    for (int i = 0; i < 60; ++i)
        add(i % 3 == 0 ? Look::OpaqueAndBlended : Look::Opaque);
    scene->UpdateTransforms();
    context.BeginFrame(1);
    ExtractSceneInto(*scene, extracted, context);
    // Indices 0, 3, 6 and so on up to 57 split, which makes 20 copies on top of 60 originals.
    ASSERT_EQ(extracted.Size(), 80u);
    EXPECT_EQ(actual(), expected()) << "first frame";

    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // Remove a few, hide and restyle others, then add some back.
        for (int k = 0; k < 7 && !meshes.empty(); ++k)
        {
            // Steps of 11 through the list spread the removals out, and the start moves by 5 with
            // each frame. The modulo uses the shrinking size, so the index stays inside the list
            // after each erase.
            std::size_t const at = (std::size_t(k) * 11 + std::size_t(frame) * 5) % meshes.size();
            ManagerOf<MeshComponentManager>(*scene).RemoveComponent(meshes[at].first);
            meshes.erase(meshes.begin() + std::ptrdiff_t(at));
        }
        for (std::size_t k = std::size_t(frame); k < meshes.size(); k += 4)
        {
            // The step of 1, 2 or 3 out of four looks never leads back to the same one, so each
            // component picked here really changes.
            Look const next = Look((int(meshes[k].second) + 1 + frame) % 4);
            setLook(meshes[k].first, next);
            meshes[k].second = next;
        }
        // Adds none, two and four components in the three frames, against seven removed in each.
        // The frames therefore get shorter, and a record left over from a longer frame before
        // would show up at the end of the list.
        for (int k = 0; k < frame * 2; ++k)
            add(Look(k % 4));
        scene->UpdateTransforms();
        context.BeginFrame(1);
        ExtractSceneInto(*scene, extracted, context);
        EXPECT_EQ(actual(), expected());
    }
}

// What a mesh record holds, as a plain rebuild in the test works it out.
struct ReferenceRecord
{
    core::u64 entity = 0;
    core::u16 category = 0;
    bool split = false;
    core::u32 sortKey = 0;
    Float4x4 world;
    float center[3] = {};
    float radius = 0.0f;
    float color[4] = {};
    float fade = 0.0f;
    void const* mesh = nullptr;
    void const* material = nullptr;
    // What the record's slot list holds (empty without one).
    std::vector<void const*> materials;
    core::u32 materialCount = 0;
    void const* overrides = nullptr;
    core::u32 overrideCount = 0;
    core::u32 overrideRevision = 0;
    float lodBias = 0.0f;
    core::i32 forceLod = 0;
    bool skinned = false;
    // What no producer step changes from a fresh record's: the renderer,
    // the mesh mark, the shadow flag and the multi-mesh flag.
    core::u16 rendererId = 0;
    core::u8 isMesh = 0;
    core::u8 castsShadows = 0;
    bool multiMesh = false;

    // Compares matrix, centre and colour by their bytes, so even a difference between 0 and -0
    // counts there. Pointers are compared by identity, while the slot list is compared by its
    // contents, because each extraction may keep that array somewhere else.
    bool operator==(ReferenceRecord const& other) const
    {
        return entity == other.entity && category == other.category && split == other.split &&
               rendererId == other.rendererId && isMesh == other.isMesh && castsShadows == other.castsShadows &&
               multiMesh == other.multiMesh &&
               sortKey == other.sortKey && std::memcmp(&world, &other.world, sizeof world) == 0 &&
               std::memcmp(center, other.center, sizeof center) == 0 && radius == other.radius &&
               std::memcmp(color, other.color, sizeof color) == 0 && fade == other.fade && mesh == other.mesh &&
               material == other.material && materials == other.materials && materialCount == other.materialCount &&
               overrides == other.overrides && overrideCount == other.overrideCount &&
               overrideRevision == other.overrideRevision && lodBias == other.lodBias && forceLod == other.forceLod &&
               skinned == other.skinned;
    }
};

// Prints a row for the failure message. The mesh, material and override pointers, the slot
// contents, the skinned flag and the matrix's axes are not printed, so two rows can look the same
// here and still differ; look at those fields first when that happens.
std::ostream& operator<<(std::ostream& out, ReferenceRecord const& record)
{
    return out << "{entity " << std::hex << record.entity << std::dec << ", category " << record.category << ", split "
               << record.split << ", key " << record.sortKey << ", translation " << record.world.m[12] << ' '
               << record.world.m[13] << ' ' << record.world.m[14] << ", centre " << record.center[0] << ' '
               << record.center[1] << ' ' << record.center[2] << ", radius " << record.radius << ", colour "
               << record.color[0] << ' ' << record.color[1] << ' ' << record.color[2] << ' ' << record.color[3]
               << ", fade " << record.fade << ", slots " << record.materialCount << ", renderer " << record.rendererId
               << ", mesh mark " << int(record.isMesh) << ", shadows " << int(record.castsShadows) << ", multi "
               << record.multiMesh << ", overrides "
               << record.overrideCount << '/' << record.overrideRevision << ", lod " << record.lodBias << '/'
               << record.forceLod << '}';
}

// Copies a record into the form the plain rebuild produces. The values no longer depend on the
// frame's memory, so the rows can be sorted and kept past the next extraction; the pointers are
// kept only to be compared.
ReferenceRecord FromRecord(MeshRenderData const& record)
{
    ReferenceRecord out;
    out.entity = record.entity;
    out.category = record.category;
    out.split = record.splitByCategory;
    out.sortKey = record.sortKey;
    out.world = record.world;
    out.center[0] = record.boundsCenter.x;
    out.center[1] = record.boundsCenter.y;
    out.center[2] = record.boundsCenter.z;
    out.radius = record.boundsRadius;
    std::memcpy(out.color, &record.color, sizeof out.color);
    out.fade = record.fade;
    out.mesh = record.mesh;
    out.material = record.material;
    // A record with fewer than two slots has no array and a count of 0, and the list then stays
    // empty.
    if (record.materials != nullptr)
        out.materials.assign(record.materials, record.materials + record.materialCount);
    out.materialCount = record.materialCount;
    out.overrides = record.overrides;
    out.overrideCount = record.overrideCount;
    out.overrideRevision = record.overrideRevision;
    out.lodBias = record.lodBias;
    out.forceLod = record.forceLod;
    // Any one of the three palette fields is enough to count as skinned, so a record that kept
    // only a matrix count or only a previous palette from an earlier frame is caught.
    out.skinned = record.skinMatrices != nullptr || record.prevSkinMatrices != nullptr || record.skinMatrixCount != 0;
    out.rendererId = record.rendererId;
    out.isMesh = record.isMesh;
    out.castsShadows = record.castsShadows;
    out.multiMesh = record.multiMesh;
    return out;
}

// Works the category out from the material alone and applies the fade last. Null with a fade of
// 0.25 gives 1, a blended material with the same fade stays at 2, and an opaque one with its own
// depth program is 1 with or without a fade.
core::u16 PlainCategory(Material const* material, float fade)
{
    core::u16 category = 0;
    if (material != nullptr && material->Pipeline().blend == BlendMode::AlphaTest)
        category = 1;
    else if (material != nullptr && material->Pipeline().blend != BlendMode::Opaque)
        category = 2;
    else if (material != nullptr && !material->DepthProgram().IsEmpty())
        category = 1;
    return category == 0 && fade > 0.0f ? 1 : category;
}

// Every component in store order, one entity at a time: hidden, meshless
// and inactive ones (the entity or an ancestor) left out, each further slot
// category a copy.
std::vector<ReferenceRecord> PlainRebuild(Scene& scene)
{
    std::vector<ReferenceRecord> rows;
    MeshComponentManager& meshes = ManagerOf<MeshComponentManager>(scene);
    for (EntityHandle owner : meshes.OwnerHandles())
    {
        MeshComponent const& component = *meshes.Get(owner);
        bool active = true;
        // Climbs from the owner to the root and ends at the invalid handle a root has for its
        // parent. One inactive entity on the way is enough to leave the component out.
        for (EntityHandle at = owner; scene.IsValid(at); at = scene.GetParent(at))
            active = active && scene.IsActive(at);
        foundation::geometry::StaticMesh const* const mesh = component.mesh.Get();
        if (!component.visible || mesh == nullptr || !active)
            continue;
        ReferenceRecord row;
        // The values no step of the extraction sets are read from a fresh record and not written
        // out here, so a changed default does not need a change in this test.
        MeshRenderData const fresh;
        row.rendererId = fresh.rendererId;
        row.isMesh = fresh.isMesh;
        row.castsShadows = fresh.castsShadows;
        row.multiMesh = fresh.multiMesh;
        row.entity = PackEntity(owner);
        // The scene's own answer: the transform pass and a fresh composition
        // may differ in the last bit down a deep hierarchy.
        row.world = scene.GetWorldMatrix(owner);
        Float3 const center = core::TransformPoint(mesh->bounds.Center(), row.world);
        row.center[0] = center.x;
        row.center[1] = center.y;
        row.center[2] = center.z;
        float scale = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
            scale = std::max(scale, core::Length(Float3{row.world.m[4 * axis], row.world.m[4 * axis + 1],
                                                        row.world.m[4 * axis + 2]}));
        row.radius = scale * core::Length(mesh->bounds.Extents());
        core::Color const linear = core::SrgbToLinear(component.color);
        float const color[4] = {linear.r, linear.g, linear.b, linear.a};
        std::memcpy(row.color, color, sizeof color);
        row.fade = std::min(std::max(component.fade, 0.0f), 1.0f);
        core::usize const slots = component.materials.Size();
        Material const* const first = slots > 0 ? component.materials[0].Get() : nullptr;
        row.mesh = mesh;
        row.material = first;
        // Zero or one slot means no array and a count of 0; the one material is carried in
        // `material` alone.
        row.materialCount = slots >= 2 ? core::u32(slots) : 0;
        for (core::u32 k = 0; k < row.materialCount; ++k)
            row.materials.push_back(component.materials[k].Get());
        // Divides the address by 16 before hashing, which drops low bits that tend to be zero in
        // heap addresses. The result depends on where the objects lie in this run, so keys are
        // only comparable within one process.
        auto const key = [](void const* at) { return core::u64(reinterpret_cast<std::uintptr_t>(at)) / 16; };
        // The key mixes the mesh with the first material and then, for two or more slots, all
        // slots from the first on, so slot 0 goes in twice. Only the low 24 bits are kept. The
        // copies share the key of their original.
        core::u64 hash = key(mesh) * core::kFnv1a64Prime + key(first);
        for (core::u32 k = 0; k < row.materialCount; ++k)
            hash = hash * core::kFnv1a64Prime + key(component.materials[k].Get());
        row.sortKey = core::u32(hash & 0xFFFFFFu);
        row.category = PlainCategory(first, row.fade);
        row.overrides = component.propertyOverrides.IsEmpty() ? nullptr : component.propertyOverrides.Data();
        row.overrideCount = core::u32(component.propertyOverrides.Size());
        row.overrideRevision = component.overrideRevision;
        row.lodBias = component.lodBias;
        row.forceLod = component.forceLod;
        // Collects the categories of the slots that differ from the record's own, each one once
        // and in the order they first appear. The list is searched before adding, so a component
        // with many slots still gets few copies.
        std::vector<core::u16> extra;
        for (core::u32 k = 0; k < row.materialCount; ++k)
        {
            core::u16 const category = PlainCategory(component.materials[k].Get(), row.fade);
            if (category != row.category && extra.size() < 4 &&
                std::find(extra.begin(), extra.end(), category) == extra.end())
                extra.push_back(category);
        }
        // The flag has to be set before the row is stored and copied, because the original and its
        // copies all carry it.
        row.split = !extra.empty();
        rows.push_back(row);
        for (core::u16 category : extra)
        {
            rows.push_back(row);
            rows.back().category = category;
        }
    }
    return rows;
}

// The first difference, if any, with both rows.
void ExpectSame(std::vector<ReferenceRecord> const& actual, std::vector<ReferenceRecord> const& expected,
                char const* path)
{
    EXPECT_EQ(actual.size(), expected.size()) << path;
    // Goes on over the common length even when the counts differ, since the first row that does
    // not match usually shows where a record was lost or added. It stops there, as one missing
    // record shifts all the rows behind it.
    for (core::usize i = 0; i < std::min(actual.size(), expected.size()); ++i)
        if (!(actual[i] == expected[i]))
        {
            ADD_FAILURE() << path << ": record " << i << " is " << actual[i] << ", wanted " << expected[i];
            return;
        }
}

std::vector<ReferenceRecord> Extracted(ExtractedScene const& extracted)
{
    std::vector<ReferenceRecord> rows;
    for (core::usize i = 0; i < extracted.Size(); ++i)
        rows.push_back(FromRecord(MeshAt(extracted, i)));
    return rows;
}

// The parallel path merges its batches in the order they ran: the same
// records, compared by entity and category.
std::vector<ReferenceRecord> ByEntity(std::vector<ReferenceRecord> rows)
{
    // An entity's records all have different categories, so the pair of entity and category is
    // unique and both sides end up in the same order whichever batch finished first.
    std::stable_sort(rows.begin(), rows.end(), [](ReferenceRecord const& a, ReferenceRecord const& b)
                     { return std::tie(a.entity, a.category) < std::tie(b.entity, b.category); });
    return rows;
}

// The serial walk, the parallel walk (by entity) and the walk without a
// context, each against the same expected records.
void ExpectEveryPathGives(Scene& scene, ExtractedScene& extracted, RenderContext& context,
                          std::vector<ReferenceRecord> const& expected)
{
    // No job system runs at this point, so the walk is serial for any number of components. The
    // job system is started only for the second walk and shut down before the results are
    // compared; with fewer components than the split count that second walk is serial too.
    context.BeginFrame(1);
    ExtractSceneInto(scene, extracted, context);
    ExpectSame(Extracted(extracted), expected, "serial");

    core::InitGlobalJobSystem(3);
    context.BeginFrame(core::GlobalJobs()->SlotCount());
    ExtractSceneInto(scene, extracted, context);
    core::ShutdownGlobalJobSystem();
    ExpectSame(ByEntity(Extracted(extracted)), ByEntity(expected), "parallel");

    // A new output, because the overload without a context does not clear what it is given.
    ExtractedScene own(core::DefaultAllocator());
    ExtractSceneInto(scene, own);
    ExpectSame(Extracted(own), expected, "scene only");
}

// Frames of random edits, every record of each extraction path against the
// plain rebuild: entities spawned (at the root or under another) and
// destroyed with their subtrees, switched off and on, moved, turned, scaled
// and given other parents, and their components recoloured, faded, hidden,
// given other meshes, slots, overrides and LOD settings. Neighbours start
// alike (shared matrices rows, colours, materials and meshes) so that what
// the walk carries from one record to the next is put to the test.
TEST_F(MeshExtraction, EveryPathMatchesAPlainRebuildThroughSpawnsDestroysAndHierarchyChanges)
{
    // This box is not centred on its entity: its centre is (2, 0.5, 0.5). A record that kept the
    // previous mesh's centre or radius therefore differs from the one expected.
    core::RefPtr<foundation::geometry::StaticMesh> const other = MakeBox({0, 0, 0}, {4, 1, 1});
    core::RefPtr<Material> const looks[] = {MaterialOf(BlendMode::Opaque), MaterialOf(BlendMode::Alpha),
                                            MaterialOf(BlendMode::AlphaTest), MaterialOf(BlendMode::Opaque, u8"depth")};
    std::vector<EntityHandle> live;
    core::u32 state = 12345;
    // A small generator with a fixed start value, so the same edits run each time and a failure
    // can be repeated. The low eight bits are dropped because they vary least in this kind of
    // generator. `below` is a divisor and must be above zero.
    auto const next = [&state](core::u32 below)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    auto const spawn = [&](bool underAnother)
    {
        core::Transform placed;
        placed.position = {float(live.size() % 7), 0.0f, float(live.size() / 7)};
        EntityHandle const entity = AddMesh(placed, {looks[0]});
        if (underAnother && !live.empty())
            scene->SetParent(entity, live[next(core::u32(live.size()))]);
        live.push_back(entity);
    };
    // Every fifth entity goes under a random earlier one, 80 of the 400, so there are chains as
    // well as roots from the first frame on.
    for (int i = 0; i < 400; ++i)
        spawn(i % 5 == 4);
    core::Color const colors[] = {{1, 1, 1, 1}, {0.5f, 0.25f, 1.0f, 0.5f}, {0.0f, 0.75f, 0.1f, 1.0f}};
    auto const edit = [&]
    {
        // Destroying an entity takes its subtree along, so handles in `live` may have died since
        // the last edit. They are dropped before one is picked.
        std::erase_if(live, [&](EntityHandle entity) { return !scene->IsValid(entity); });
        EntityHandle const entity = live[next(core::u32(live.size()))];
        // Null when an earlier edit removed the component and left the entity. The entity still
        // takes part in moves and hierarchy changes, since others may hang below it, and the
        // component edits are skipped.
        MeshComponent* const component = ManagerOf<MeshComponentManager>(*scene).Get(entity);
        switch (next(13))
        {
        case 0:
            spawn(next(2) == 0);
            break;
        case 1:
            scene->DestroyEntityImmediate(entity);
            break;
        case 2:
            scene->SetActive(entity, !scene->IsActive(entity));
            break;
        case 3:
            // One time in three the empty handle makes the entity a root. Otherwise the new parent
            // is any live entity; the expected rows are read from the scene afterwards, so they
            // follow whatever hierarchy results.
            scene->SetParent(entity, next(3) == 0 ? EntityHandle{} : live[next(core::u32(live.size()))]);
            break;
        case 4:
        {
            core::Transform moved = scene->GetLocalTransform(entity);
            moved.position = moved.position + Float3{0.5f, float(next(3)), -1.0f};
            moved.rotation = core::Quaternion::FromAxisAngle({0, 1, 0}, 0.1f * float(next(20)));
            // Scales that change one row of the matrix at a time.
            Float3 const scales[] = {{1, 1, 1}, {1, 2, 1}, {1, 1, 0.5f}, {3, 1, 1}};
            moved.scale = scales[next(4)];
            scene->SetLocalTransform(entity, moved);
            break;
        }
        case 5:
            if (component != nullptr)
                component->color = colors[next(3)];
            break;
        case 6:
            // A third of the picks give 0, the rest run from -0.25 to 1 in steps of 0.25, so the
            // clamp at the lower end and the change from opaque to masked are both met.
            if (component != nullptr)
                component->fade = next(3) == 0 ? 0.0f : 0.25f * float(next(6)) - 0.25f;
            break;
        case 7:
            if (component != nullptr)
                component->visible = !component->visible;
            break;
        case 8:
            if (component != nullptr)
                component->mesh.SetDirect(next(3) == 0 ? core::RefPtr<foundation::geometry::StaticMesh>()
                                                       : next(2) == 0 ? other : box);
            break;
        case 9:
            if (component != nullptr)
            {
                core::Array<core::RefPtr<Material>> slots;
                // Between zero and three slots, drawn with repeats, so components without slots,
                // with one slot, with several of the same category and with real splits all occur.
                for (core::u32 k = next(4); k > 0; --k)
                    slots.PushBack(looks[next(4)]);
                component->SetMaterials(slots);
            }
            break;
        case 10:
            if (component != nullptr)
                component->SetMaterialProperty(0, u8"tint", {1, 0, 0, 1}, 4);
            break;
        case 11:
            if (component != nullptr)
            {
                component->lodBias = float(next(3));
                component->forceLod = core::i32(next(3)) - 1;
            }
            break;
        default:
            ManagerOf<MeshComponentManager>(*scene).RemoveComponent(entity);
            break;
        }
    };

    for (int frame = 0; frame < 12; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame > 0)
            for (int k = 0; k < 40; ++k)
                edit();
        scene->UpdateTransforms();
        // Taken after the transform pass and before the walks, as the rows hold the world matrices
        // and the override pointers of this very state. Nothing may be edited until all three
        // paths have been compared.
        std::vector<ReferenceRecord> const expected = PlainRebuild(*scene);
        ASSERT_GE(ManagerOf<MeshComponentManager>(*scene).ComponentCount(), kParallelMeshExtraction)
            << "the parallel path needs enough components";

        ExpectEveryPathGives(*scene, extracted, context, expected);
    }
}

// A walk starts with no mesh and material carried over: an early component
// without a mesh (never, or no longer after a frame that resolved its
// slots), a slot or a slot material is worked out on its own, in the first
// frame (nothing resolved yet) and in those after it.
TEST_F(MeshExtraction, EarlyComponentsWithoutAMeshOrASlotMaterialMatchAPlainRebuildEveryFrame)
{
    enum class Mesh
    {
        Kept,
        Never,
        Dropped
    };
    enum class Slot
    {
        None,
        Unresolved,
        Resolved
    };
    core::RefPtr<Material> const opaque = MaterialOf(BlendMode::Opaque);
    // Three mesh states, three slot states and three positions make 27 scenes of six components,
    // with three frames each. The combination of a kept mesh and a resolved slot is the control
    // that has nothing odd in it.
    for (Mesh const mesh : {Mesh::Kept, Mesh::Never, Mesh::Dropped})
        for (Slot const slot : {Slot::None, Slot::Unresolved, Slot::Resolved})
            for (int position = 0; position < 3; ++position)
            {
                SCOPED_TRACE(::testing::Message()
                             << "mesh " << int(mesh) << " slot " << int(slot) << " at " << position);
                scene = MakeRenderScene();
                MeshComponent* odd = nullptr;
                for (int i = 0; i < 6; ++i)
                {
                    core::Transform placed;
                    placed.position = {float(i), 1.0f, 0.0f};
                    MeshComponent& component = MeshOf(AddMesh(placed, {opaque}));
                    // Only this component differs from its neighbours, which share one mesh and
                    // material. Position 0 has no record before it at all, while 1 and 2 come
                    // after ordinary ones whose values could be carried over by mistake.
                    if (i == position)
                        odd = &component;
                }
                if (mesh == Mesh::Never)
                    odd->mesh.SetDirect(nullptr);
                if (slot == Slot::None)
                    odd->materials.Resize(0);
                else if (slot == Slot::Unresolved)
                    odd->materials[0].SetDirect(nullptr);
                for (int frame = 0; frame < 3; ++frame)
                {
                    SCOPED_TRACE(frame);
                    // The mesh goes away only after frame 0, when the component's slots have been
                    // resolved once. That leaves a resolved list behind on a component that is no
                    // longer drawn.
                    if (frame == 1 && mesh == Mesh::Dropped)
                        odd->mesh.SetDirect(nullptr);
                    ExpectEveryPathGives(*scene, extracted, context, PlainRebuild(*scene));
                }
            }
}

// The walk reads a clean, active entity's cached matrix with one handle
// test and sends everything else through the activity test and the matrix
// read: entities switched off (themselves or an ancestor) and on again, and
// moved without a transform pass (their matrices dirty, composed when
// read), in every mix, against the plain rebuild.
TEST_F(MeshExtraction, DirtyAndSwitchedOffEntitiesMatchAPlainRebuild)
{
    EntityHandle const parent = PlacedEntity(*scene);
    std::vector<EntityHandle> meshes;
    for (int i = 0; i < 300; ++i)
    {
        core::Transform placed;
        placed.position = {float(i % 10), 0.0f, float(i / 10)};
        meshes.push_back(AddMesh(placed));
        // 43 of the 300 meshes (3, 10, 17 and so on) hang below the parent, spread among the
        // roots, so switching the parent off or on changes single records in the middle of the
        // walk.
        if (i % 7 == 3)
            scene->SetParent(meshes.back(), parent);
    }
    scene->UpdateTransforms();
    struct Step
    {
        char const* name;
        int moveEvery;
        int offEvery;
        bool parentOff;
        bool transformPass;
    };
    // The steps build on each other, because switching is a toggle. The last two steps flip the
    // same entities (1, 4, 7 and so on), so the second one undoes the first, while those flipped
    // by the third step stay that way.
    Step const steps[] = {
        {"all clean and active", 0, 0, false, true},
        {"some moved, no transform pass", 3, 0, false, false},
        {"some switched off, others moved", 4, 5, false, false},
        {"the parent off, its children dirty", 2, 0, true, false},
        {"the parent on again after a pass", 0, 0, false, true},
        {"some off after a pass", 0, 3, false, true},
        {"moved and switched back on", 5, 3, false, false},
    };
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.name);
        for (std::size_t i = 0; i < meshes.size(); ++i)
        {
            if (step.moveEvery != 0 && i % std::size_t(step.moveEvery) == 0)
            {
                core::Transform moved = scene->GetLocalTransform(meshes[i]);
                moved.position = moved.position + Float3{0.25f, 1.0f, 0.0f};
                moved.rotation = core::Quaternion::FromAxisAngle({0, 0, 1}, 0.01f * float(i));
                scene->SetLocalTransform(meshes[i], moved);
            }
            if (step.offEvery != 0 && i % std::size_t(step.offEvery) == 1)
                scene->SetActive(meshes[i], !scene->IsActive(meshes[i]));
        }
        scene->SetActive(parent, !step.parentOff);
        if (step.transformPass)
            scene->UpdateTransforms();
        std::vector<EntityHandle> dirty;
        // An entity that is active but has no cached world matrix is one the walk cannot take by
        // the short way. The check below makes sure such entities exist in the steps that move
        // some without a transform pass; otherwise the slow way would go untested.
        for (EntityHandle entity : meshes)
            if (scene->ActiveCachedWorld(entity) == nullptr && scene->IsEffectivelyActive(entity))
                dirty.push_back(entity);
        if (!step.transformPass && step.moveEvery != 0)
        {
            ASSERT_FALSE(dirty.empty()) << "some active entities read a composed matrix";
        }
        std::vector<ReferenceRecord> const expected = PlainRebuild(*scene);

        ExpectEveryPathGives(*scene, extracted, context, expected);
    }
}

// The serial walk takes its records from the slot's arena a chunk's run at
// a time and gives the unused tail back: records (split copies among them)
// lie as one arena allocation each would put them, and the next allocation
// after the walk follows the last record. Components hidden, switched off,
// removed and added between frames change how many records there are.
TEST_F(MeshExtraction, SerialRecordsLieInTheArenaAsOneAllocationEachWould)
{
    core::RefPtr<Material> const opaque = MaterialOf(BlendMode::Opaque);
    core::RefPtr<Material> const blended = MaterialOf(BlendMode::Alpha);
    std::vector<EntityHandle> entities;
    for (int i = 0; i < 900; ++i)
    {
        core::Transform placed;
        placed.position = {float(i % 30), 0.0f, float(i / 30)};
        if (i % 11 == 4)
            entities.push_back(AddMesh(placed, {opaque, blended}));
        else
            entities.push_back(AddMesh(placed, {opaque}));
    }
    // Gets the same chunk size as the context's arenas, so its chunks end after the same number of
    // records. The two arenas have different addresses, which is why the test compares whether
    // neighbours touch and not where they lie.
    foundation::render::FrameArena reference(core::DefaultAllocator(), RenderContext::kArenaChunkSize);
    // True when `b` starts right where the record at `a` ends. It is false at the change from one
    // chunk to the next unless the chunks happen to touch.
    auto const follows = [](void const* a, void const* b)
    { return reinterpret_cast<std::uintptr_t>(b) == reinterpret_cast<std::uintptr_t>(a) + sizeof(MeshRenderData); };
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        // The frame number shifts which fifth is hidden or shown and which seventh is switched, so
        // the number of records differs between frames and the last record ends at another place
        // in its chunk.
        for (std::size_t i = 0; i < entities.size(); ++i)
        {
            MeshComponent* const component = ManagerOf<MeshComponentManager>(*scene).Get(entities[i]);
            if (component != nullptr && (i + std::size_t(frame)) % 5 == 0)
                component->visible = !component->visible;
            if ((i + std::size_t(frame)) % 7 == 0)
                scene->SetActive(entities[i], !scene->IsActive(entities[i]));
        }
        if (frame == 1)
            for (std::size_t i = 3; i < entities.size(); i += 13)
                ManagerOf<MeshComponentManager>(*scene).RemoveComponent(entities[i]);
        // Adds 200 split components at once, 400 records if all are drawn, so this frame is longer
        // than those before it and the arena needs more room than it kept.
        if (frame == 2)
            for (int i = 0; i < 200; ++i)
                entities.push_back(AddMesh({}, {opaque, blended}));
        scene->UpdateTransforms();
        std::vector<ReferenceRecord> const expected = PlainRebuild(*scene);

        context.BeginFrame(1);
        ExtractSceneInto(*scene, extracted, context);
        ExpectSame(Extracted(extracted), expected, "serial");
        ASSERT_GT(extracted.Size() * sizeof(MeshRenderData), RenderContext::kArenaChunkSize)
            << "the records fill more than one chunk";

        // The old placement: one allocation per record, from an arena kept
        // across frames as the context keeps its own.
        reference.Reset();
        std::vector<void*> placed;
        for (core::usize i = 0; i < extracted.Size(); ++i)
            placed.push_back(reference.Allocate(sizeof(MeshRenderData), 8));
        for (core::usize i = 0; i + 1 < extracted.Size(); ++i)
        {
            ASSERT_EQ(follows(extracted.Items()[i], extracted.Items()[i + 1]), follows(placed[i], placed[i + 1]))
                << "records " << i << " and " << i + 1;
        }
        // Takes one more record's space behind the walk's last one. If the walk had kept the
        // unused rest of its run, this allocation would lie farther on than in the reference
        // arena, or in another chunk.
        void* const after = context.Arena(0).Allocate(sizeof(MeshRenderData), 8);
        void* const referenceAfter = reference.Allocate(sizeof(MeshRenderData), 8);
        EXPECT_EQ(follows(extracted.Items()[extracted.Size() - 1], after), follows(placed.back(), referenceAfter))
            << "the walk gave back what it did not use";
        EXPECT_EQ(context.Arena(0).ChunkCount(), reference.ChunkCount());
    }
}

// The walk makes room in the slot's list for one record per component and
// writes plain records straight into it: copies of split components use up
// that room ahead of the plain components, which must then grow the list,
// not write past it. Each layout in a fresh context (no room kept from an
// earlier frame) and again in the same one, against the plain rebuild.
TEST_F(MeshExtraction, CopiesThatUseUpTheListsRoomLeaveThePlainRecordsAfterThemWhole)
{
    core::RefPtr<Material> const opaque = MaterialOf(BlendMode::Opaque);
    core::RefPtr<Material> const blended = MaterialOf(BlendMode::Alpha);
    struct Layout
    {
        char const* name;
        int split;
        int plain;
        int rounds;
    };
    // In the first layout the list has room for 1000 records, the split components take 600 of it,
    // and 700 plain ones follow where only 400 fit. The alternating one has 780 components and
    // 1020 records, so the room runs out in the middle of a later run. The last one is over by a
    // single record, 1502 for 1501 components.
    for (Layout const layout : {Layout{"split, then plain", 300, 700, 1}, Layout{"alternating runs", 40, 90, 6},
                                Layout{"one split before many plain", 1, 1500, 1}})
    {
        SCOPED_TRACE(layout.name);
        scene = MakeRenderScene();
        for (int round = 0; round < layout.rounds; ++round)
        {
            for (int i = 0; i < layout.split; ++i)
                AddMesh({}, {opaque, blended});
            for (int i = 0; i < layout.plain; ++i)
            {
                core::Transform placed;
                placed.position = {float(i % 30), 0.0f, float(i / 30)};
                AddMesh(placed, {opaque});
            }
        }
        scene->UpdateTransforms();
        std::vector<ReferenceRecord> const expected = PlainRebuild(*scene);
        ASSERT_GT(expected.size(), ManagerOf<MeshComponentManager>(*scene).ComponentCount())
            << "more records than components";
        // A context of its own for each layout, so its list starts without room. In the second
        // frame the list already has what the first one grew to, and the result must not depend on
        // that.
        RenderContext fresh(core::DefaultAllocator());
        for (int frame = 0; frame < 2; ++frame)
        {
            fresh.BeginFrame(1);
            ExtractSceneInto(*scene, extracted, fresh);
            ExpectSame(Extracted(extracted), expected, frame == 0 ? "first frame" : "second frame");
        }
    }
}

// With palette sources every path asks them once per drawn entity (hidden
// and switched-off ones are not asked), in system order and up to the first
// with a palette: the records of entities a source skins take its palette
// and the key's low bit flipped, every other record is as the plain rebuild
// has it, and the scene's meshes are marked plain only while none is
// skinned. Enough components for several of the walk's runs.
TEST_F(MeshExtraction, WithPaletteSourcesEachDrawnEntityIsAskedOnceAndOnlySkinnedRecordsChange)
{
    core::RefPtr<Material> const opaque = MaterialOf(BlendMode::Opaque);
    std::vector<EntityHandle> entities;
    for (int i = 0; i < 900; ++i)
    {
        core::Transform placed;
        placed.position = {float(i % 30), 0.0f, float(i / 30)};
        entities.push_back(AddMesh(placed, {opaque}));
        if (i % 13 == 5)
            MeshOf(entities.back()).visible = false;
        if (i % 17 == 3)
            scene->SetActive(entities.back(), false);
    }
    scene->UpdateTransforms();
    Float4x4 current[2] = {Float4x4::Identity(), Float4x4::Identity()};
    Float4x4 previous[2] = {Float4x4::Identity(), Float4x4::Identity()};
    // Parallel walks ask from several threads.
    std::atomic<int> asked[3] = {0, 0, 0};
    PaletteSource* sources[3];
    for (int k = 0; k < 3; ++k)
    {
        sources[k] = scene->AddSystem<PaletteSource>();
        sources[k]->onAsk = [&asked, k] { ++asked[k]; };
    }
    // The first gives palettes of no matrices, which do not count.
    sources[0]->skins = [](EntityHandle) { return true; };
    sources[1]->palette = {current, previous, 2};

    // With 0 no entity is skinned, with 7 every seventh by creation index, and with 1 all of them.
    // The third source is then asked for all drawn entities, for those left over, or not at all.
    for (int every : {0, 7, 1})
    {
        SCOPED_TRACE(every);
        // Captures `every` by value, since the function stays with the source after this round.
        // The test for 0 comes first because `every` is the divisor behind it.
        sources[1]->skins = [&entities, every](EntityHandle entity)
        {
            core::usize const at = core::usize(std::find(entities.begin(), entities.end(), entity) - entities.begin());
            return every != 0 && at % core::usize(every) == 0;
        };
        std::vector<ReferenceRecord> expected = PlainRebuild(*scene);
        int skinned = 0;
        for (ReferenceRecord& row : expected)
        {
            // Rebuilds the handle from the packed value, the low half first. `skins` is called
            // directly here and not through the walk, so the counters of `onAsk` do not move.
            EntityHandle const entity{core::u32(row.entity), core::u32(row.entity >> 32)};
            if (sources[1]->skins(entity))
            {
                row.skinned = true;
                row.sortKey ^= 1u;
                ++skinned;
            }
        }
        // Each entity has one slot and so one record, which makes the number of expected rows
        // equal to the number of entities drawn.
        int const drawn = int(expected.size());
        auto const expectAsked = [&](char const* path)
        {
            EXPECT_EQ(asked[0], drawn) << path;
            EXPECT_EQ(asked[1], drawn) << path;
            EXPECT_EQ(asked[2], drawn - skinned) << path << ": sources after the palette's are not asked";
            EXPECT_EQ(extracted.PlainMeshesEnd(), skinned == 0 ? extracted.Size() : 0u) << path;
            // The counters go back to zero after each path, so the parallel walk is counted by
            // itself.
            for (std::atomic<int>& count : asked)
                count = 0;
        };

        context.BeginFrame(1);
        ExtractSceneInto(*scene, extracted, context);
        ExpectSame(Extracted(extracted), expected, "serial");
        expectAsked("serial");

        core::InitGlobalJobSystem(3);
        context.BeginFrame(core::GlobalJobs()->SlotCount());
        ExtractSceneInto(*scene, extracted, context);
        core::ShutdownGlobalJobSystem();
        ExpectSame(ByEntity(Extracted(extracted)), ByEntity(expected), "parallel");
        expectAsked("parallel");
    }
}

// Fails the next `failures` allocations; the rest go to the default allocator.
class FailingAllocator final : public core::IAllocator
{
public:
    void* Allocate(core::usize size, core::usize alignment) override
    {
        if (failures > 0)
        {
            --failures;
            return nullptr;
        }
        return core::DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }

    int failures = 0;
};

TEST_F(MeshExtraction, ASlotListThatCannotGrowKeepsWhatFitsInComponentOrder)
{
    // A frame of one component leaves its slot's list room for one record;
    // the next asks room for twenty. With every growth failing the first
    // record is kept and no other is written anywhere; with only the first
    // ask failing, the list grows as records come and keeps them all.
    struct Case
    {
        int failures;
        core::usize kept;
    };
    // With 1000 failures no growth can succeed, and only the record that fits in the list's
    // existing room is kept. With one failure the request for room for all twenty is refused, but
    // the later, smaller growth works and all twenty arrive.
    for (Case const c : {Case{1000, 1}, Case{1, 20}})
    {
        scene = MakeRenderScene();
        FailingAllocator allocator;
        RenderContext small(allocator);
        std::vector<EntityHandle> entities{AddMesh()};
        ExtractSceneInto(*scene, extracted, small);
        ASSERT_EQ(extracted.Size(), 1u);
        while (entities.size() < 20)
            entities.push_back(AddMesh());
        small.BeginFrame(1);
        {
            // Takes up the assertions the failed growth raises, so that they can be counted and do
            // not end the test. The failures are switched on only for the one extraction, and off
            // again before anything else allocates.
            core::testing::ScopedAssertCapture capture;
            allocator.failures = c.failures;
            ExtractSceneInto(*scene, extracted, small);
            allocator.failures = 0;
            EXPECT_GT(capture.Count(), 0) << c.failures << ": the failed growth is reported";
        }
        ASSERT_EQ(extracted.Size(), c.kept) << c.failures;
        for (core::usize i = 0; i < c.kept; ++i)
            EXPECT_EQ(MeshAt(extracted, i).entity, PackEntity(entities[i])) << c.failures << " " << i;
        // The items point into the memory of `small`, which is destroyed at the end of this round
        // while `extracted` lives on, so the pointers have to be dropped first.
        extracted.Reset();
    }
}

TEST(SpriteExtraction, RecordsOfVisibleSpritesWithATexture)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    auto& sprites = ManagerOf<SpriteComponentManager>(*scene);
    core::Transform placed;
    placed.position = {1, 2, 3};
    // The scale of 2 and 3 must change neither the axes nor the radius: both axes come out with
    // length 1, and the radius follows `size` alone.
    placed.scale = {2, 3, 1};
    EntityHandle const oriented = PlacedEntity(*scene, placed);
    SpriteComponent& sprite = sprites.Add(oriented);
    sprite.textureView = FakeView(1);
    sprite.size = {3, 4};
    sprite.tint = {0.5f, 0.5f, 0.5f, 0.5f};
    sprite.orientation = SpriteOrientation::EntityOriented;
    sprite.additive = true;

    SpriteComponent& panel = sprites.Add(PlacedEntity(*scene));
    panel.textureAsset.SetDirect(FakeTexture(4, 4));
    panel.worldUi = true;
    sprites.Add(PlacedEntity(*scene)); // no texture
    sprites.Add(PlacedEntity(*scene)).visible = false;

    ExtractedScene extracted(core::DefaultAllocator());
    ExtractSpritesInto(*scene, extracted, 7);
    ASSERT_EQ(extracted.Size(), 2u);
    auto const& first = *static_cast<foundation::render::SpriteRenderData const*>(extracted.Items()[0]);
    EXPECT_EQ(first.category, 2u);
    EXPECT_EQ(first.rendererId, 7u);
    // Half the diagonal of a 3 by 4 sprite: sqrt(9 + 16) / 2 = 2.5.
    EXPECT_EQ(first.boundsRadius, 2.5f);
    EXPECT_EQ(first.boundsCenter.z, 3.0f);
    EXPECT_NEAR(first.tint.x, 0.21404f, 1e-5f);
    EXPECT_EQ(first.tint.w, 0.5f);
    EXPECT_EQ(first.orientation, 3u);
    EXPECT_TRUE(first.additive);
    EXPECT_EQ(first.texture, FakeView(1));
    EXPECT_NEAR(first.axisX.x, 1.0f, 1e-6f) << "normalised";
    EXPECT_NEAR(first.axisY.y, 1.0f, 1e-6f);
    EXPECT_EQ(first.sortKey, 0u);

    auto const& second = *static_cast<foundation::render::SpriteRenderData const*>(extracted.Items()[1]);
    // A sprite marked as world UI goes into category 9 and not into 2 with the other sprites, and
    // carries the flag that puts it after tone mapping.
    EXPECT_EQ(second.category, 9u);
    EXPECT_TRUE(second.afterTonemap);
    EXPECT_EQ(second.texture, FakeView(5));
    EXPECT_EQ(second.axisY.y, 1.0f);
}

TEST(DecalExtraction, TheUnitBoxScaledToTheDecalInComponentOrder)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    auto& decals = ManagerOf<DecalComponentManager>(*scene);
    DecalComponent& decal = decals.Add(PlacedEntity(*scene));
    decal.textureView = FakeView(2);
    decal.size = {2, 1, 0.5f};
    decal.color = {1, 0.5f, 0, 1};
    decal.fadeStart = 0.2f;
    decal.fadeEnd = 0.9f;
    core::Transform placed;
    placed.position = {4, 5, 6};
    DecalComponent& moved = decals.Add(PlacedEntity(*scene, placed));
    moved.textureAsset.SetDirect(FakeTexture(2, 2));
    moved.size = {3, 3, 3};
    decals.Add(PlacedEntity(*scene)).visible = false;
    decals.Add(PlacedEntity(*scene)); // no texture

    ExtractedScene extracted(core::DefaultAllocator());
    ExtractDecalsInto(*scene, extracted);
    ASSERT_EQ(extracted.Decals().Size(), 2u);
    foundation::render::DecalInstance const& first = extracted.Decals()[0];
    // The size stands on the diagonal, so the unit box becomes 2 by 1 by 0.5. The bytes are
    // compared, so the elements off the diagonal have to be plain zeros and the last one 1.
    float const diagonal[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(first.transform.m, diagonal, sizeof diagonal), 0);
    EXPECT_NEAR(first.color.y, 0.21404f, 1e-5f);
    EXPECT_EQ(first.fadeStart, 0.2f);
    EXPECT_EQ(first.fadeEnd, 0.9f);
    EXPECT_EQ(first.texture, FakeView(2));
    // The second decal is 3 wide and stands at x = 4. Its size goes in before the entity's own
    // matrix, so the axis is stretched to 3 while the position stays at 4 and does not become 12.
    EXPECT_EQ(extracted.Decals()[1].transform.m[0], 3.0f);
    EXPECT_EQ(extracted.Decals()[1].transform.m[12], 4.0f) << "the translation is not scaled";
}

} // namespace
} // namespace engine::render::testing
