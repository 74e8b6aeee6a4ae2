// The stored records of the two animators: keys and kinds in order, every
// stored field through both scene stream encodings, and version 1 records
// read without the root-motion keys.
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Support/AnimationWorld.h"
#include "Support/RecordedKeys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::animation::testing
{
namespace
{

using core::Guid;
using fscene::SceneStreamEncoding;

// The keys and their order are the stored format. A change here means scenes already written read
// differently, so it calls for a new data version and not just a new expectation.
TEST(AnimatorRecords, KeysAndKindsInTheirStoredOrder)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle const entity = scene->CreateEntity(u8"both");
    // One animator gets a mesh entity and the other none, so both array shapes are recorded:
    // "meshEntities[1" with a guid inside, and "meshEntities[0" closed at once.
    ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(entity).meshEntities.PushBack(
        fscene::EntityRef(Guid(1, 2)));
    ManagerOf<AnimationGraphComponentManager>(*scene).Add(entity);
    // References to resources and to entities are both recorded as a plain guid, and the root
    // motion mode as a single byte.
    EXPECT_EQ(foundation::testing::RecordedKeys(ManagerOf<SkeletalAnimationComponentManager>(*scene), entity),
              (std::vector<std::string>{"skeleton:guid", "clip:guid", "speed:f32", "startTime:f32", "autoPlay:bool",
                                        "meshEntities[1", ":guid", "]", "rootMotion:u8", "rootMotionTarget:guid"}));
    EXPECT_EQ(foundation::testing::RecordedKeys(ManagerOf<AnimationGraphComponentManager>(*scene), entity),
              (std::vector<std::string>{"skeleton:guid", "graph:guid", "active:bool", "meshEntities[0", "]",
                                        "rootMotion:u8", "rootMotionTarget:guid"}));
}

// Holds no state; it exists so that each test below runs once per stream encoding listed at the
// end.
class AnimatorStreams : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

// The ids differ from field to field and between the two animators, so a value read into the wrong
// field or the wrong component shows up.
TEST_P(AnimatorStreams, EveryStoredFieldRoundTripsAndRunTimeFieldsDoNot)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    // The entity gets a fixed id because a handle belongs to its own scene; the id is how it is
    // found again after reading.
    EntityHandle const entity = scene->CreateEntity(Guid(7, 1), u8"both");
    SkeletalAnimationComponent& skeletal = ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(entity);
    skeletal.skeleton.SetGuid(Guid(3, 1));
    skeletal.clip.SetGuid(Guid(3, 2));
    skeletal.speed = 1.5f;
    skeletal.startTime = 0.25f;
    skeletal.autoPlay = false;
    skeletal.meshEntities.PushBack(fscene::EntityRef(Guid(7, 5)));
    skeletal.meshEntities.PushBack(fscene::EntityRef(Guid(7, 6)));
    skeletal.rootMotion = RootMotionMode::Character;
    skeletal.rootMotionTarget = fscene::EntityRef(Guid(7, 9));
    // These two are run-time state. They are set away from the values expected after reading, 0
    // and false, so storing them by mistake would be noticed.
    skeletal.clipBlendSeconds = 3.0f;
    skeletal.oneShot.pending = true;
    AnimationGraphComponent& graph = ManagerOf<AnimationGraphComponentManager>(*scene).Add(entity);
    graph.skeleton.SetGuid(Guid(3, 3));
    graph.graph.SetGuid(Guid(3, 4));
    graph.active = false;
    graph.meshEntities.PushBack(fscene::EntityRef(Guid(7, 7)));
    graph.rootMotion = RootMotionMode::Manual;
    graph.rootMotionTarget = fscene::EntityRef(Guid(7, 8));

    // Reads into a fresh scene, so a value found there can only come from the stream or from a
    // default.
    std::unique_ptr<fscene::Scene> read = MakeAnimationScene();
    ASSERT_EQ(fscene::testing::ReadSceneBytes(fscene::testing::WriteSceneBytes(*scene, GetParam()), *read),
              core::ErrorCode::Ok);
    EntityHandle const again = read->FindEntity(Guid(7, 1));
    SkeletalAnimationComponent const& s = *ManagerOf<SkeletalAnimationComponentManager>(*read).Get(again);
    EXPECT_EQ(s.skeleton.GetGuid(), Guid(3, 1));
    EXPECT_EQ(s.clip.GetGuid(), Guid(3, 2));
    EXPECT_EQ(s.speed, 1.5f);
    EXPECT_EQ(s.startTime, 0.25f);
    EXPECT_FALSE(s.autoPlay);
    // The size is asserted before an element is read, so a lost entry ends the test instead of
    // indexing past the end.
    ASSERT_EQ(s.meshEntities.Size(), 2u);
    EXPECT_EQ(s.meshEntities[1].Id(), Guid(7, 6));
    EXPECT_EQ(s.rootMotion, RootMotionMode::Character);
    EXPECT_EQ(s.rootMotionTarget.Id(), Guid(7, 9));
    EXPECT_EQ(s.clipBlendSeconds, 0.0f);
    EXPECT_FALSE(s.oneShot.pending);
    AnimationGraphComponent const& g = *ManagerOf<AnimationGraphComponentManager>(*read).Get(again);
    EXPECT_EQ(g.skeleton.GetGuid(), Guid(3, 3));
    EXPECT_EQ(g.graph.GetGuid(), Guid(3, 4));
    EXPECT_FALSE(g.active);
    ASSERT_EQ(g.meshEntities.Size(), 1u);
    EXPECT_EQ(g.meshEntities[0].Id(), Guid(7, 7));
    EXPECT_EQ(g.rootMotion, RootMotionMode::Manual);
    EXPECT_EQ(g.rootMotionTarget.Id(), Guid(7, 8));
}

// Writes what a version 1 writer wrote: no root-motion keys, and a root
// motion key after them that a version 1 reader must not take.
class VersionOneWriter final : public fscene::ComponentManager<bool>
{
public:
    // Keeps a private copy of the type record and the stored key of the real manager. The graph
    // flag picks which animator's fields are written.
    VersionOneWriter(char8_t const* key, core::TypeInfo const& type, bool graph)
        : m_key(key), m_type(type), m_graph(graph)
    {
        // Lowers the version in the copy alone. The shared record keeps its current version, which
        // the reading side still needs.
        m_type.dataVersion = 1;
    }
    bool IsSerializable() const override { return true; }
    // The same key as the real manager's, so that the reading scene hands the record to that
    // manager.
    core::BasicStringView<char8_t> SerializationTypeId() const override { return m_key; }
    void WriteComponent(core::ISerializer& serializer, EntityHandle entity) override
    {
        if (!HasComponent(entity))
            return;
        namespace fields = core::fields;
        // Opens the version scope with version 1 from the copied record; it has to be closed by
        // PopVersionScope after the last field.
        core::BeginVersionedPayload(serializer, m_type);
        foundation::resource::Ref<fanim::Skeleton> skeleton(Guid(3, 1));
        fields::RefField(serializer, "skeleton", skeleton);
        // A clip reference serves for the graph too, since a reference is stored as a guid
        // whatever it refers to. Only the key differs.
        foundation::resource::Ref<fanim::AnimationClip> clip(Guid(3, 2));
        fields::RefField(serializer, m_graph ? "graph" : "clip", clip);
        // One value for both speed and startTime, and one flag for either autoPlay or active.
        float speed = 2.0f;
        bool flag = false;
        // The fields follow the order recorded in KeysAndKindsInTheirStoredOrder, up to
        // meshEntities, where version 1 ends.
        if (!m_graph)
        {
            fields::ScalarField(serializer, "speed", speed);
            fields::ScalarField(serializer, "startTime", speed);
            fields::ScalarField(serializer, "autoPlay", flag);
        }
        else
        {
            fields::ScalarField(serializer, "active", flag);
        }
        // An empty array is still written under its key, since the field belongs to the record
        // even with nothing in it.
        core::Array<fscene::EntityRef> meshes;
        serializer.Key("meshEntities");
        core::Serialize(serializer, meshes);
        serializer.PopVersionScope();
    }

private:
    // Only a view, so the text must outlive the writer; the test passes string literals.
    core::BasicStringView<char8_t> m_key;
    core::TypeInfo m_type;
    bool m_graph;
};

TEST_P(AnimatorStreams, AVersionOneRecordReadsWithRootMotionIgnore)
{
    // Comes first because the writer copies the type records when it is constructed.
    RegisterAnimationComponentReflection();
    struct Case
    {
        char8_t const* key;
        core::TypeInfo const* type;
        bool graph;
    };
    Case const cases[] = {{u8"skeletal_animation", &core::TypeOf<SkeletalAnimationComponent>(), false},
                          {u8"animation_graph", &core::TypeOf<AnimationGraphComponent>(), true}};
    for (Case const& row : cases)
    {
        fscene::Scene old(core::DefaultAllocator(), u8"old");
        // The component's bool value carries nothing; having the component is what makes
        // WriteComponent write a record for the entity.
        old.AddSystem<VersionOneWriter>(row.key, *row.type, row.graph)->Add(old.CreateEntity(Guid(7, 1), u8"old"));
        std::unique_ptr<fscene::Scene> read = MakeAnimationScene();
        ASSERT_EQ(fscene::testing::ReadSceneBytes(fscene::testing::WriteSceneBytes(old, GetParam()), *read),
                  core::ErrorCode::Ok);
        EntityHandle const entity = read->FindEntity(Guid(7, 1));
        // The stored fields must arrive as written, while the two root motion fields, which the
        // record lacks, must hold Ignore and a nil target.
        if (row.graph)
        {
            AnimationGraphComponent const* g = ManagerOf<AnimationGraphComponentManager>(*read).Get(entity);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->graph.GetGuid(), Guid(3, 2));
            EXPECT_FALSE(g->active);
            EXPECT_EQ(g->rootMotion, RootMotionMode::Ignore);
            EXPECT_TRUE(g->rootMotionTarget.IsNil());
        }
        else
        {
            SkeletalAnimationComponent const* s = ManagerOf<SkeletalAnimationComponentManager>(*read).Get(entity);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->clip.GetGuid(), Guid(3, 2));
            EXPECT_EQ(s->speed, 2.0f);
            EXPECT_EQ(s->rootMotion, RootMotionMode::Ignore);
            EXPECT_TRUE(s->rootMotionTarget.IsNil());
        }
    }
}

// Runs the suite once for each encoding, and puts the encoding's name in the test name in place of
// an index.
INSTANTIATE_TEST_SUITE_P(Encodings, AnimatorStreams,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return std::string(fscene::testing::EncodingName(info.param)); });

} // namespace
} // namespace engine::animation::testing
