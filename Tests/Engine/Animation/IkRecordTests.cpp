// The stored records of the three IK components: keys and kinds in order,
// every stored field through both encodings, the aim's version 0 limit, and
// arrays that break off or claim more elements than the record holds.
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Support/IkWorld.h"
#include "Support/RecordedKeys.h"

#include <functional>
#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using core::Guid;
using fscene::SceneStreamEncoding;

// Compares the sequence of keys, value kinds and brackets that each component writes. The order
// matters because the binary form can't leave a key out, so moving or inserting a field would
// shift what existing records are read as.
TEST(IkRecords, KeysAndKindsInTheirStoredOrder)
{
    IkWorld world;
    world.Leg(world.body);
    // One bone, so that the keys of an array element show up in the recording too.
    world.Add<AimIkComponent>(world.body).bones.PushBack({U8("Hips"), 1.0f});
    world.Add<FootIkComponent>(world.body).legs.PushBack({});
    // The parts of a stored axis. The opening brace is recorded together with the key, as in
    // "hingeAxis{", so the uses below skip the first entry.
    std::vector<std::string> const axis = {"{", "x:f32", "y:f32", "z:f32", "}"};
    // Strings the lists together into one, which lets the repeated axis part be spliced in where
    // it occurs.
    auto joined = [](std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (auto const& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    using foundation::testing::RecordedKeys;
    EXPECT_EQ(RecordedKeys(ManagerOf<TwoBoneIkComponentManager>(*world.scene), world.body),
              joined({{"startBone:text", "midBone:text", "endBone:text", "target:guid", "matchRotation:bool",
                       "pole:guid", "hingeAxis{"},
                      {axis.begin() + 1, axis.end()},
                      {"weight:f32", "fadeSeconds:f32", "active:bool", "order:i32", "debugDraw:bool"}}));
    // The text "bones[1" holds the number of elements, and the closing bracket follows after the
    // one bone. The choice beyond the limits is stored as a single byte, so its numeric values are
    // part of the format.
    EXPECT_EQ(RecordedKeys(ManagerOf<AimIkComponentManager>(*world.scene), world.body),
              joined({{"bones[1", "bone:text", "share:f32", "]", "target:guid", "up:guid", "aimAxis{"},
                      {axis.begin() + 1, axis.end()},
                      {"upAxis{"},
                      {axis.begin() + 1, axis.end()},
                      {"maxTurn:f32", "maxTilt:f32", "beyondLimits:u8", "weight:f32", "fadeSeconds:f32", "active:bool",
                       "order:i32", "debugDraw:bool"}}));
    // A leg carries its own hinge axis inside the array element, while the pelvis and the probe
    // settings follow once for all legs.
    EXPECT_EQ(RecordedKeys(ManagerOf<FootIkComponentManager>(*world.scene), world.body),
              joined({{"legs[1", "startBone:text", "midBone:text", "endBone:text", "hingeAxis{"},
                      {axis.begin() + 1, axis.end()},
                      {"]", "pelvisBone:text", "rayUp:f32", "rayDown:f32", "groupMask:u32", "pelvisDropMax:f32",
                       "maxTilt:f32", "liftHeight:f32", "groundHeight:f32", "raiseRate:f32", "lowerRate:f32",
                       "weight:f32", "fadeSeconds:f32", "active:bool", "order:i32", "debugDraw:bool"}}));
}

// Runs the tests written with TEST_P once for each encoding listed in the instantiation further
// down.
class IkStreams : public ::testing::TestWithParam<SceneStreamEncoding>
{
};

// Fills the three components on one entity with distinctive values, writes the scene, reads it
// into a new one and compares field by field.
TEST_P(IkStreams, EveryStoredFieldRoundTripsAndTheRunTimeStateDoesNot)
{
    IkWorld world;
    // The fixed id is how the entity is found again in the scene that was read, where the old
    // handle has no meaning.
    EntityHandle const entity = world.scene->CreateEntity(Guid(8, 1), u8"ik");
    // The rig needs no bones of these names, as no step is run; the names are stored as plain
    // text.
    TwoBoneIkComponent& leg = world.Leg(entity, "A", "B", "C");
    // No entity with this id is created here. The reference has to survive by its id alone,
    // without being resolved.
    leg.target = fscene::EntityRef(Guid(8, 2));
    leg.matchRotation = true;
    leg.pole = fscene::EntityRef(Guid(8, 3));
    leg.hingeAxis = {1, 0, 0};
    leg.weight = 0.5f;
    leg.active = false;
    leg.order = -3;
    leg.debugDraw = true;
    // Run-time state, set here to show that it isn't written: after reading it has to be false
    // again.
    leg.runtime.hasScriptTarget = true;
    AimIkComponent& aim = world.Add<AimIkComponent>(entity);
    aim.bones.PushBack({U8("Spine"), 0.3f});
    aim.bones.PushBack({U8("Head"), 1.0f});
    aim.up = fscene::EntityRef(Guid(8, 4));
    aim.aimAxis = {0, 1, 0};
    aim.upAxis = {1, 0, 0};
    aim.maxTurn = 100.0f;
    aim.maxTilt = 20.0f;
    aim.beyondLimits = AimBeyondLimits::Release;
    aim.fadeSeconds = 1.0f;
    FootIkComponent& feet = world.Add<FootIkComponent>(entity);
    feet.legs.PushBack({U8("L1"), U8("L2"), U8("L3"), {0, 0, 1}});
    // The second leg differs from the first in its names and leaves its axis empty, so mixed-up
    // elements would be noticed.
    feet.legs.PushBack({U8("R1"), U8("R2"), U8("R3"), {}});
    feet.pelvisBone = U8("Hips");
    feet.rayUp = 0.25f;
    feet.rayDown = 1.5f;
    feet.groupMask = 6;
    feet.pelvisDropMax = 0.2f;
    feet.maxTilt = 10.0f;
    feet.liftHeight = 0.3f;
    feet.groundHeight = 0.1f;
    feet.raiseRate = 5.0f;
    feet.lowerRate = 4.0f;
    feet.order = 2;

    std::unique_ptr<fscene::Scene> read = MakeAnimationScene();
    // Must succeed before the lines below, which use the components found in the new scene without
    // testing for null.
    ASSERT_EQ(fscene::testing::ReadSceneBytes(fscene::testing::WriteSceneBytes(*world.scene, GetParam()), *read),
              core::ErrorCode::Ok);
    EntityHandle const again = read->FindEntity(Guid(8, 1));
    TwoBoneIkComponent const& l = *ManagerOf<TwoBoneIkComponentManager>(*read).Get(again);
    EXPECT_EQ(l.startBone, U8("A"));
    EXPECT_EQ(l.endBone, U8("C"));
    EXPECT_EQ(l.target.Id(), Guid(8, 2));
    EXPECT_TRUE(l.matchRotation);
    EXPECT_EQ(l.pole.Id(), Guid(8, 3));
    EXPECT_EQ(l.hingeAxis, (core::Float3{1, 0, 0}));
    EXPECT_EQ(l.weight, 0.5f);
    EXPECT_EQ(l.fadeSeconds, 0.0f);
    EXPECT_FALSE(l.active);
    EXPECT_EQ(l.order, -3);
    EXPECT_TRUE(l.debugDraw);
    EXPECT_FALSE(l.runtime.hasScriptTarget);
    AimIkComponent const& a = *ManagerOf<AimIkComponentManager>(*read).Get(again);
    ASSERT_EQ(a.bones.Size(), 2u);
    EXPECT_EQ(a.bones[0].bone, U8("Spine"));
    EXPECT_EQ(a.bones[0].share, 0.3f);
    EXPECT_EQ(a.up.Id(), Guid(8, 4));
    EXPECT_EQ(a.aimAxis, (core::Float3{0, 1, 0}));
    EXPECT_EQ(a.upAxis, (core::Float3{1, 0, 0}));
    EXPECT_EQ(a.maxTurn, 100.0f);
    EXPECT_EQ(a.maxTilt, 20.0f);
    EXPECT_EQ(a.beyondLimits, AimBeyondLimits::Release);
    EXPECT_EQ(a.fadeSeconds, 1.0f);
    FootIkComponent const& f = *ManagerOf<FootIkComponentManager>(*read).Get(again);
    ASSERT_EQ(f.legs.Size(), 2u);
    EXPECT_EQ(f.legs[0].endBone, U8("L3"));
    EXPECT_EQ(f.legs[0].hingeAxis, (core::Float3{0, 0, 1}));
    EXPECT_EQ(f.legs[1].startBone, U8("R1"));
    EXPECT_EQ(f.pelvisBone, U8("Hips"));
    EXPECT_EQ(f.rayUp, 0.25f);
    EXPECT_EQ(f.rayDown, 1.5f);
    EXPECT_EQ(f.groupMask, 6u);
    EXPECT_EQ(f.pelvisDropMax, 0.2f);
    EXPECT_EQ(f.maxTilt, 10.0f);
    EXPECT_EQ(f.liftHeight, 0.3f);
    EXPECT_EQ(f.groundHeight, 0.1f);
    EXPECT_EQ(f.raiseRate, 5.0f);
    EXPECT_EQ(f.lowerRate, 4.0f);
    EXPECT_EQ(f.order, 2);
}

// Writes a record of its own under a component's key and type, at a chosen
// data version.
class RawIkWriter final : public fscene::ComponentManager<bool>
{
public:
    // Takes a copy of the type description and puts the chosen version into that copy, so the
    // description shared with the real component keeps its own version.
    RawIkWriter(char8_t const* key, core::TypeInfo const& type, core::u32 version,
                std::function<void(core::ISerializer&)> body)
        : m_key(key), m_type(type), m_body(std::move(body))
    {
        m_type.dataVersion = version;
    }
    bool IsSerializable() const override { return true; }
    // The same key as the real component's, so on reading the record is handed to that component's
    // manager.
    core::BasicStringView<char8_t> SerializationTypeId() const override { return m_key; }
    // Opens the record with the version from the copied type, lets the given function write the
    // fields and closes the version scope again. Opening and closing must stay paired, or the
    // version would carry over to what is written next.
    void WriteComponent(core::ISerializer& serializer, EntityHandle entity) override
    {
        // Entities without the component get no record.
        if (!HasComponent(entity))
            return;
        core::BeginVersionedPayload(serializer, m_type);
        m_body(serializer);
        serializer.PopVersionScope();
    }

private:
    // A view that doesn't own its text. The callers pass string literals, which outlive the
    // writer.
    core::BasicStringView<char8_t> m_key;
    core::TypeInfo m_type;
    std::function<void(core::ISerializer&)> m_body;
};

// Writes one entity with a hand-made record into a scene, reads the bytes into a fresh animation
// scene and returns the component found there, or null if there is none. The component belongs to
// the scene stored in 'read', so the pointer is good only while that scene lives.
template <class C, class M>
C const* ReadRaw(char8_t const* key, core::u32 version, std::function<void(core::ISerializer&)> body,
                 SceneStreamEncoding encoding, std::unique_ptr<fscene::Scene>& read)
{
    // Comes before the type description is asked for below, so that the component's type is
    // registered by then.
    RegisterAnimationComponentReflection();
    // A plain scene instead of an animation scene, so the raw writer is the one added here under
    // that key.
    fscene::Scene old(core::DefaultAllocator(), u8"old");
    old.AddSystem<RawIkWriter>(key, core::TypeOf<C>(), version, std::move(body))->Add(
        old.CreateEntity(Guid(7, 1), u8"old"));
    read = MakeAnimationScene();
    (void)fscene::testing::ReadSceneBytes(fscene::testing::WriteSceneBytes(old, encoding), *read);
    // The result of reading is left aside, since some records are broken on purpose. Callers judge
    // by the component and therefore test for null first.
    return ManagerOf<M>(*read).Get(read->FindEntity(Guid(7, 1)));
}

// Version 0 stored a single angle where there are now two. Reading has to use it for both turn and
// tilt, with the tilt held to 90 at most.
TEST_P(IkStreams, AVersionZeroAimReadsItsOneLimitForBoth)
{
    struct Case
    {
        // False leaves the key out of the record, in which case both limits come out as 60.
        bool hasMaxAngle;
        float maxAngle;
        float turn;
        float tilt;
    };
    // An angle of 120 gives a turn of 120 and a tilt cut to 90, while 30 fits both and is taken
    // over unchanged.
    for (Case const row : {Case{true, 120.0f, 120.0f, 90.0f}, Case{true, 30.0f, 30.0f, 30.0f},
                           Case{false, 0.0f, 60.0f, 60.0f}})
    {
        // Only keyed text can leave a key out.
        if (!row.hasMaxAngle && GetParam() == SceneStreamEncoding::Binary)
            continue;
        namespace fields = core::fields;
        std::unique_ptr<fscene::Scene> read;
        AimIkComponent const* aim = ReadRaw<AimIkComponent, AimIkComponentManager>(
            u8"aim_ik", 0,
            [row](core::ISerializer& serializer)
            {
                core::Array<AimIkBone> bones;
                bones.PushBack({U8("Head"), 0.5f});
                // The fields follow in the order in which the reader expects them, which the
                // binary form depends on.
                serializer.Key("bones");
                core::Serialize(serializer, bones);
                fscene::EntityRef none;
                serializer.Key("target");
                fscene::Serialize(serializer, none);
                serializer.Key("up");
                fscene::Serialize(serializer, none);
                core::Float3 axis{0, 0, 1};
                fields::ObjectField(serializer, "aimAxis", axis);
                fields::ObjectField(serializer, "upAxis", axis);
                // A local copy, because the serializer's functions serve reading as well and take
                // the value by a reference they may change, while 'row' is constant.
                float angle = row.maxAngle;
                if (row.hasMaxAngle)
                    fields::ScalarField(serializer, "maxAngle", angle);
                // Written after the old limit, so its value shows that the reader was still in
                // step once it had dealt with that field.
                float weight = 0.75f;
                fields::ScalarField(serializer, "weight", weight);
            },
            GetParam(), read);
        ASSERT_NE(aim, nullptr);
        EXPECT_EQ(aim->maxTurn, row.turn) << row.maxAngle;
        EXPECT_EQ(aim->maxTilt, row.tilt) << row.maxAngle;
        // Version 0 had no such field, and a record without it must come out as Hold.
        EXPECT_EQ(aim->beyondLimits, AimBeyondLimits::Hold);
        EXPECT_EQ(aim->weight, 0.75f);
        ASSERT_EQ(aim->bones.Size(), 1u);
        EXPECT_EQ(aim->bones[0].share, 0.5f);
    }
}

// Names the test runs after their encoding, so a failure tells which form broke.
INSTANTIATE_TEST_SUITE_P(Encodings, IkStreams,
                         ::testing::Values(SceneStreamEncoding::Xml, SceneStreamEncoding::Binary),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return std::string(fscene::testing::EncodingName(info.param)); });

// Both records lie about their array's length. Reading has to keep the elements that are complete,
// drop the one that breaks off and never trust the stated count when reserving memory.
TEST(IkRecords, AHugeBoneCountInAShortRecordAndALegArrayBrokenMidway)
{
    std::unique_ptr<fscene::Scene> read;
    AimIkComponent const* aim = ReadRaw<AimIkComponent, AimIkComponentManager>(
        u8"aim_ik", 1,
        [](core::ISerializer& serializer)
        {
            // The largest 32-bit count, 4,294,967,295, followed by less than one whole element: a
            // bone name without its share.
            core::u32 count = 0xFFFFFFFFu;
            serializer.Key("bones");
            serializer.BeginArray(count);
            core::String name = U8("Head");
            serializer.Key("bone");
            serializer.Text(name);
            serializer.EndArray();
        },
        SceneStreamEncoding::Binary, read);
    // Reading stops at the record's end; nothing near 4 billion elements was reserved.
    ASSERT_NE(aim, nullptr);
    // The element that broke off after its name isn't kept half filled.
    EXPECT_TRUE(aim->bones.IsEmpty());
    // The reserve is capped by a fixed limit whatever the record claims, so a few bytes can't ask
    // for gigabytes.
    EXPECT_LE(aim->bones.Capacity(), core::usize(core::detail::kArrayReserveLimit));

    std::unique_ptr<fscene::Scene> feetScene;
    // Read into a scene of its own, as reusing the first one's pointer would destroy the scene
    // that still holds the aim.
    FootIkComponent const* feet = ReadRaw<FootIkComponent, FootIkComponentManager>(
        u8"foot_ik", 0,
        [](core::ISerializer& serializer)
        {
            // Claims three legs. Two complete ones follow, and the third stops after its first
            // name.
            core::u32 count = 3;
            serializer.Key("legs");
            serializer.BeginArray(count);
            for (char const* prefix : {"L", "R"})
            {
                core::String a = U8(prefix);
                serializer.Key("startBone");
                serializer.Text(a);
                serializer.Key("midBone");
                serializer.Text(a);
                serializer.Key("endBone");
                serializer.Text(a);
                core::Float3 axis{1, 0, 0};
                core::fields::ObjectField(serializer, "hingeAxis", axis);
            }
            // The start of the third leg. Its remaining names and axis never come, so the record
            // ends in the middle of the element.
            core::String half = U8("X");
            serializer.Key("startBone");
            serializer.Text(half);
            serializer.EndArray();
        },
        SceneStreamEncoding::Binary, feetScene);
    ASSERT_NE(feet, nullptr);
    // The two complete legs survive. Required before the next line, which reads the second of
    // them.
    ASSERT_EQ(feet->legs.Size(), 2u);
    // The last complete leg must be intact and not overwritten with the "X" of the one that broke
    // off.
    EXPECT_EQ(feet->legs[1].startBone, U8("R"));
}

} // namespace
} // namespace engine::animation::testing
