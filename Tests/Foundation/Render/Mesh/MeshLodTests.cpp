/*
 * Checks how a mesh's level of detail is chosen, first piece by piece and then through SelectLod.
 * LodCoverageFor turns a bounding sphere and a camera into a coverage, PickLodLevel compares it
 * with the mesh's thresholds, and ApplyLodHysteresis holds on to the previous level near a
 * threshold. SelectLod joins these steps and remembers its choice in a LodHistory under a key made
 * from the view and the object. Calls that share a history therefore influence each other, and
 * their order matters in the later tests.
 */
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Mesh/MeshLod.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

namespace foundation::render
{
namespace
{

// Sets the level count and the thresholds independently, so a test can make them disagree. The old
// thresholds are cleared first, which lets one mesh be set up repeatedly.
geometry::StaticMesh& Levels(geometry::StaticMesh& mesh, u32 lodCount, std::initializer_list<float> coverage)
{
    mesh.lodCount = lodCount;
    mesh.lodCoverage.Clear();
    for (float value : coverage)
        mesh.lodCoverage.PushBack(value);
    return mesh;
}

TEST(PickLodLevel, TheFirstLevelWhoseNextThresholdTheCoverageReaches)
{
    geometry::StaticMesh mesh;
    Levels(mesh, 3, {1.0f, 0.5f, 0.25f});
    struct Row
    {
        float coverage;
        u32 level;
    };
    // A level is kept while the coverage is at least the next level's threshold: 0.4 misses 0.5
    // but reaches 0.25, so it gives level 1. Equality counts as reached, and NaN falls to the
    // finest level.
    for (Row const row : {Row{2.0f, 0}, Row{0.6f, 0}, Row{0.5f, 0}, Row{0.4f, 1}, Row{0.25f, 1}, Row{0.1f, 2},
                          Row{0.0f, 2}, Row{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(PickLodLevel(mesh, row.coverage), row.level) << row.coverage;
}

TEST(PickLodLevel, OnlyLevelsWithThresholdsAreSelectable)
{
    geometry::StaticMesh mesh;
    // The smaller of the level count and the number of thresholds bounds the choice: 4 levels with
    // 2 thresholds stop at level 1.
    Levels(mesh, 4, {1.0f, 0.5f});
    EXPECT_EQ(PickLodLevel(mesh, 0.01f), 1u);
    Levels(mesh, 2, {1.0f, 0.5f, 0.25f, 0.1f});
    EXPECT_EQ(PickLodLevel(mesh, 0.01f), 1u) << "nor levels beyond the count";
    Levels(mesh, 1, {1.0f, 0.5f});
    EXPECT_EQ(PickLodLevel(mesh, 0.01f), 0u);
    Levels(mesh, 3, {1.0f});
    EXPECT_EQ(PickLodLevel(mesh, 0.01f), 0u);
}

TEST(ApplyLodHysteresis, KeepsThePreviousLevelWithinFivePercent)
{
    geometry::StaticMesh mesh;
    Levels(mesh, 3, {1.0f, 0.5f, 0.25f});
    struct Row
    {
        float coverage;
        u32 previous;
        u32 result;
    };
    // 1.05 x 0.49 reaches 0.5 (level 0), 0.95 x 0.49 does not: level 0 is kept.
    for (Row const row : {Row{0.49f, 0, 0}, Row{0.47f, 0, 1}, Row{0.51f, 1, 1}, Row{0.53f, 1, 0}, Row{0.1f, 0, 2},
                          Row{0.26f, 2, 2}, Row{0.4f, 2, 1}})
    {
        u32 const candidate = PickLodLevel(mesh, row.coverage);
        EXPECT_EQ(ApplyLodHysteresis(mesh, row.coverage, candidate, row.previous), row.result)
            << row.coverage << " from " << row.previous;
    }
    // A previous level of 3 no longer exists on a mesh with one level and must not be returned.
    Levels(mesh, 1, {1.0f});
    EXPECT_EQ(ApplyLodHysteresis(mesh, 0.1f, 0, 3), 0u);
}

ViewCamera Perspective()
{
    ViewCamera camera;
    // A vertical field of view of 90 degrees, so projection(1, 1), the focal factor used by the
    // tests, is about 1.
    camera.projection = core::Float4x4::PerspectiveFovRH(1.5707964f, 1.0f, 0.1f, 100.0f);
    return camera;
}

TEST(LodCoverageFor, FallsWithDistanceUnlessOrthographicAndFollowsTheBias)
{
    ViewCamera camera = Perspective();
    float const focal = camera.projection(1, 1);
    EXPECT_FLOAT_EQ(LodCoverageFor(camera, Float3{0, 0, -10}, 2.0f, 0.0f), 2.0f * focal / 10.0f);
    EXPECT_FLOAT_EQ(LodCoverageFor(camera, Float3{0, 0, -20}, 2.0f, 0.0f), 2.0f * focal / 20.0f);
    // The depth is clamped to 0.001, so a sphere behind the camera gets a huge coverage, not a
    // negative one.
    EXPECT_FLOAT_EQ(LodCoverageFor(camera, Float3{0, 0, 5}, 1.0f, 0.0f), focal / 0.001f) << "behind the camera";
    // The bias scales by a power of two: +1 halves the coverage and -1 doubles it.
    EXPECT_FLOAT_EQ(LodCoverageFor(camera, Float3{0, 0, -10}, 2.0f, 1.0f), focal / 10.0f);
    EXPECT_FLOAT_EQ(LodCoverageFor(camera, Float3{0, 0, -10}, 2.0f, -1.0f), 4.0f * focal / 10.0f);
    EXPECT_TRUE(std::isnan(LodCoverageFor(camera, Float3{0, 0, -10}, 2.0f, std::numeric_limits<float>::quiet_NaN())));

    // The view matrix moves the camera back by 10: the same sphere at the origin is 10 away.
    camera.view(3, 2) = -10.0f;
    EXPECT_FLOAT_EQ(LodCoverageFor(camera, Float3{0, 0, 0}, 2.0f, 0.0f), 2.0f * focal / 10.0f);

    ViewCamera ortho;
    ortho.projection = core::Float4x4::OrthographicRH(10.0f, 10.0f, 0.1f, 100.0f);
    float const near = LodCoverageFor(ortho, Float3{0, 0, -1}, 1.0f, 0.0f);
    // Radius 1 times the projection scale of 2 / 10, with no division by distance.
    EXPECT_FLOAT_EQ(near, 0.2f);
    EXPECT_EQ(LodCoverageFor(ortho, Float3{0, 0, -90}, 1.0f, 0.0f), near);
}

TEST(LodHistoryKey, IsFnv1aOverTheViewAndTheObject)
{
    u64 const basis = 0xcbf29ce484222325ull;
    u64 const prime = 0x100000001b3ull;
    void const* view = reinterpret_cast<void const*>(uintptr_t(0x1000));
    // Each value is folded in as one whole 64-bit word, the view first. The made-up address serves
    // just as a number and is never dereferenced.
    EXPECT_EQ(LodHistoryKey(view, 42), (((basis ^ 0x1000) * prime) ^ 42) * prime);
    EXPECT_NE(LodHistoryKey(view, 42), LodHistoryKey(view, 43));
}

class SelectLodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Levels(mesh, 3, {1.0f, 0.5f, 0.25f});
        view.Bind(scene, Perspective(), ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
        context.view = &view;
        record.mesh = &mesh;
        record.entity = 7;
        record.boundsRadius = 1.0f;
    }

    // Places the record where its coverage is `coverage`.
    void At(float coverage) { record.boundsCenter = Float3{0, 0, -view.Camera().projection(1, 1) / coverage}; }

    geometry::StaticMesh mesh;
    ExtractedScene scene{core::DefaultAllocator()};
    RenderView view;
    RenderRecordContext context;
    MeshRenderData record;
    LodHistory history;
};

TEST_F(SelectLodTest, ForcedLevelsAreClampedAndNoViewMeansTheCoarsest)
{
    // Of 3 levels the highest index is 2, so 7 is clamped to it. A value of -1 forces nothing.
    record.forceLod = 7;
    EXPECT_EQ(SelectLod(context, record, history), 2u);
    record.forceLod = 1;
    EXPECT_EQ(SelectLod(context, record, history), 1u);
    record.forceLod = -1;
    RenderRecordContext noView;
    EXPECT_EQ(SelectLod(noView, record, history), 2u);
    // Neither forced levels nor choices without a view are stored, so they cannot affect later
    // hysteresis.
    EXPECT_TRUE(history.IsEmpty());
    record.mesh = nullptr;
    EXPECT_EQ(SelectLod(context, record, history), 0u);
}

TEST_F(SelectLodTest, TheHistoryKeepsALevelNearItsThreshold)
{
    At(0.6f);
    EXPECT_EQ(SelectLod(context, record, history), 0u);
    At(0.49f);
    EXPECT_EQ(SelectLod(context, record, history), 0u) << "within 5 percent of the level kept last time";
    At(0.47f);
    EXPECT_EQ(SelectLod(context, record, history), 1u);
    At(0.51f);
    EXPECT_EQ(SelectLod(context, record, history), 1u);
    EXPECT_EQ(history.Size(), 1u);

    // Without an entity the mesh uid keys the pair: a fresh pair has no history.
    record.entity = 0;
    At(0.49f);
    EXPECT_EQ(SelectLod(context, record, history), 1u);
    EXPECT_EQ(history.Size(), 2u);
    EXPECT_NE(history.Find(LodHistoryKey(&view, mesh.uid)), nullptr);
}

TEST_F(SelectLodTest, AHistoryPastTheLimitIsEmptiedBeforeTheNewChoiceIsStored)
{
    At(0.6f);
    SelectLod(context, record, history);
    // The loop runs on the size, not on a fixed count, because the call above has already stored
    // one entry.
    for (u64 i = 0; history.Size() < kLodHistoryLimit; ++i)
        history.InsertOrAssign(0x9000000000000000ull + i, 2);
    At(0.49f);
    // Without its stored level, 0.49 would give level 1, so the 0 shows that the history was used.
    // The choice overwrites its own key and the size stays the same.
    EXPECT_EQ(SelectLod(context, record, history), 0u) << "65536 entries are still kept";
    EXPECT_EQ(history.Size(), kLodHistoryLimit);
    // One entry over the limit makes the next call clear the history, after which just the new
    // choice is left.
    history.InsertOrAssign(0xA000000000000000ull, 2);
    ASSERT_EQ(history.Size(), kLodHistoryLimit + 1);
    EXPECT_EQ(SelectLod(context, record, history), 0u) << "its own previous level was read before the clear";
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_EQ(*history.Find(LodHistoryKey(&view, 7)), 0u);
}

} // namespace
} // namespace foundation::render
