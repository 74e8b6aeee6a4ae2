// The skeleton and clip records: both serializer forms, filling skeletons
// and clips from them (validation, merges, short arrays), writing them from
// live objects, and the factories of the animation resource module.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationFactories.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <gtest/gtest.h>

namespace foundation::animation
{
namespace
{

using ::foundation::testing::Form;
using ::foundation::testing::ReadRecord;
using ::foundation::testing::WriteRecord;

using rigs::ArrayOf;
using rigs::TextOf;
using rigs::VectorOf;

SkeletonSource SkeletonRecord()
{
    SkeletonSource record;
    record.name = String(u8"hero");
    record.boneNames = ArrayOf<String>({String(u8"hips"), String(u8"spine")});
    record.parentIndices = ArrayOf<i32>({-1, 0, 1});
    record.translations = ArrayOf<Float3>({{0, 1, 0}, {0, 0.5f, 0}, {0, 0.25f, 0}});
    record.scales = ArrayOf<Float3>({{1, 1, 1}, {2, 2, 2}});
    Float4x4 shifted = Float4x4::Identity();
    shifted.m[13] = -1.0f;
    record.inverseBindPoses = ArrayOf<Float4x4>({shifted});
    return record;
}

AnimationClipSource ClipRecord()
{
    AnimationClipSource record;
    record.name = String(u8"walk");
    record.duration = 1.5f;
    record.isLooping = true;
    record.trackBone = ArrayOf<i32>({2, 1, 2});
    record.trackKind = ArrayOf<u8>({0, 1, 0});
    record.trackInterp = ArrayOf<u8>({1, 2, 0});
    record.trackStart = ArrayOf<u32>({0, 2, 3});
    record.trackCount = ArrayOf<u32>({2, 1, 1});
    record.keyTimes = ArrayOf<float>({0.0f, 1.0f, 0.5f, 1.5f});
    record.keyValues = ArrayOf<Float4>({{1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0.6f, 0, 0.8f}, {7, 8, 9, 0}});
    record.eventTimes = ArrayOf<float>({0.25f, 0.5f, 0.75f, 1.0f});
    record.eventNames = ArrayOf<String>({String(u8"left"), String(u8"right")});
    record.rootMotion.rootBone = String(u8"hips");
    record.rootMotion.horizontal = true;
    record.rootMotion.yaw = true;
    record.rootTimes = ArrayOf<float>({0, 0.5f, 1, 1.25f, 1.5f});
    record.rootPositions = ArrayOf<Float3>({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}});
    record.rootYaws = ArrayOf<float>({0, 0.1f, 0.2f, 0.3f});
    return record;
}

void ExpectSameClipRecord(AnimationClipSource const& a, AnimationClipSource const& b)
{
    EXPECT_EQ(TextOf(a.name), TextOf(b.name));
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.isLooping, b.isLooping);
    EXPECT_EQ(VectorOf(a.trackBone), VectorOf(b.trackBone));
    EXPECT_EQ(VectorOf(a.trackKind), VectorOf(b.trackKind));
    EXPECT_EQ(VectorOf(a.trackInterp), VectorOf(b.trackInterp));
    EXPECT_EQ(VectorOf(a.trackStart), VectorOf(b.trackStart));
    EXPECT_EQ(VectorOf(a.trackCount), VectorOf(b.trackCount));
    EXPECT_EQ(VectorOf(a.keyTimes), VectorOf(b.keyTimes));
    ASSERT_EQ(a.keyValues.Size(), b.keyValues.Size());
    for (usize i = 0; i < a.keyValues.Size(); ++i)
        EXPECT_TRUE(a.keyValues[i] == b.keyValues[i]) << i;
    EXPECT_EQ(VectorOf(a.eventTimes), VectorOf(b.eventTimes));
    ASSERT_EQ(a.eventNames.Size(), b.eventNames.Size());
    for (usize i = 0; i < a.eventNames.Size(); ++i)
        EXPECT_EQ(TextOf(a.eventNames[i]), TextOf(b.eventNames[i]));
    EXPECT_EQ(TextOf(a.rootMotion.rootBone), TextOf(b.rootMotion.rootBone));
    EXPECT_EQ(a.rootMotion.horizontal, b.rootMotion.horizontal);
    EXPECT_EQ(a.rootMotion.vertical, b.rootMotion.vertical);
    EXPECT_EQ(a.rootMotion.yaw, b.rootMotion.yaw);
    EXPECT_EQ(VectorOf(a.rootTimes), VectorOf(b.rootTimes));
    ASSERT_EQ(a.rootPositions.Size(), b.rootPositions.Size());
    for (usize i = 0; i < a.rootPositions.Size(); ++i)
        EXPECT_TRUE(a.rootPositions[i] == b.rootPositions[i]) << i;
    EXPECT_EQ(VectorOf(a.rootYaws), VectorOf(b.rootYaws));
}

class AnimationRecordForms : public ::testing::TestWithParam<Form>
{
};

TEST_P(AnimationRecordForms, ASkeletonRecordComesBackKeyForKey)
{
    SkeletonSource written = SkeletonRecord();
    written.rotations = ArrayOf<Quaternion>({{0, 0.6f, 0, 0.8f}});
    SkeletonSource read;
    ASSERT_EQ(ReadRecord(GetParam(), WriteRecord(GetParam(), written), read), core::ErrorCode::Ok);
    EXPECT_EQ(TextOf(read.name), "hero");
    ASSERT_EQ(read.boneNames.Size(), 2u);
    EXPECT_EQ(TextOf(read.boneNames[1]), "spine");
    EXPECT_EQ(VectorOf(read.parentIndices), (std::vector<i32>{-1, 0, 1}));
    ASSERT_EQ(read.translations.Size(), 3u);
    EXPECT_TRUE(read.translations[2] == (Float3{0, 0.25f, 0}));
    ASSERT_EQ(read.rotations.Size(), 1u);
    EXPECT_TRUE(read.rotations[0] == (Quaternion{0, 0.6f, 0, 0.8f}));
    ASSERT_EQ(read.scales.Size(), 2u);
    ASSERT_EQ(read.inverseBindPoses.Size(), 1u);
    EXPECT_TRUE(read.inverseBindPoses[0] == written.inverseBindPoses[0]);
}

TEST_P(AnimationRecordForms, AClipRecordComesBackWithItsRootKeys)
{
    AnimationClipSource written = ClipRecord();
    AnimationClipSource read;
    ASSERT_EQ(ReadRecord(GetParam(), WriteRecord(GetParam(), written), read), core::ErrorCode::Ok);
    ExpectSameClipRecord(read, written);
}

// Only the XML form can leave keys out: the binary form reads every key.
TEST(AnimationClipSource, AnXmlRecordWithoutRootKeysKeepsTheDefaults)
{
    AnimationClipSource written = ClipRecord();
    std::vector<core::u8> const bytes =
        ::foundation::testing::WriteVersioned(Form::Xml, AnimationClipSource::StaticType(), 0,
                                              [&](core::ISerializer& serializer)
                                              {
                                                  // Everything but the seven optional keys, in order.
                                                  core::SerializeKeyed(serializer, "name", written.name);
                                                  core::SerializeKeyed(serializer, "duration", written.duration);
                                                  core::SerializeKeyed(serializer, "isLooping", written.isLooping);
                                                  core::SerializeKeyed(serializer, "trackBone", written.trackBone);
                                                  core::SerializeKeyed(serializer, "trackKind", written.trackKind);
                                                  core::SerializeKeyed(serializer, "trackInterp", written.trackInterp);
                                                  core::SerializeKeyed(serializer, "trackStart", written.trackStart);
                                                  core::SerializeKeyed(serializer, "trackCount", written.trackCount);
                                                  core::SerializeKeyed(serializer, "keyTimes", written.keyTimes);
                                                  core::SerializeKeyed(serializer, "keyValues", written.keyValues);
                                                  core::SerializeKeyed(serializer, "eventTimes", written.eventTimes);
                                                  core::SerializeKeyed(serializer, "eventNames", written.eventNames);
                                              });
    AnimationClipSource read;
    ASSERT_EQ(ReadRecord(Form::Xml, bytes, read), core::ErrorCode::Ok);
    EXPECT_EQ(read.keyTimes.Size(), 4u);
    EXPECT_TRUE(read.rootMotion.rootBone.IsEmpty());
    EXPECT_FALSE(read.rootMotion.Any());
    EXPECT_TRUE(read.rootTimes.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothForms, AnimationRecordForms, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

TEST(SkeletonSource, ShortArraysFallBackToTheBindPoseDefaults)
{
    core::RefPtr<Skeleton> const skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
    SkeletonRecord().FillSkeleton(*skeleton);
    ASSERT_EQ(skeleton->BoneCount(), 3);
    EXPECT_EQ(TextOf(skeleton->Name()), "hero");
    EXPECT_TRUE(skeleton->Bones()[2].name.IsEmpty());
    EXPECT_EQ(skeleton->FindBone(u8"spine"), 1);
    for (Bone const& bone : skeleton->Bones())
        EXPECT_TRUE(bone.localBind.rotation == Quaternion::Identity);
    EXPECT_TRUE(skeleton->Bones()[2].localBind.scale == Float3::One);
    EXPECT_EQ(skeleton->Bones()[0].inverseBind.m[13], -1.0f) << "stored, not recomputed";
    EXPECT_TRUE(skeleton->Bones()[1].inverseBind == Float4x4::Identity());
    EXPECT_EQ(rigs::Ints(skeleton->HierarchicalOrder()), (std::vector<int>{0, 1, 2}));

    SkeletonSource empty = SkeletonRecord();
    empty.parentIndices.Clear();
    empty.FillSkeleton(*skeleton);
    EXPECT_EQ(skeleton->BoneCount(), 0);

    SkeletonSource back;
    SkeletonRecord().FillSkeleton(*skeleton);
    SkeletonSource::FromSkeleton(*skeleton, back);
    EXPECT_EQ(back.boneNames.Size(), 3u);
    EXPECT_EQ(back.rotations.Size(), 3u);
    EXPECT_EQ(VectorOf(back.parentIndices), (std::vector<i32>{-1, 0, 1}));
}

TEST(AnimationClipSource, KeyRangesMustLieInTheKeys)
{
    struct Case
    {
        std::vector<u32> start;
        std::vector<u32> count;
        std::vector<i32> bones;
        bool fills;
    };
    Case const cases[] = {
        {{4}, {3}, {0}, false},
        {{3}, {3}, {0}, true},
        {{7}, {0}, {0}, false},
        {{0}, {7}, {0}, false},
        {{}, {}, {0}, false},
        {{0}, {}, {0}, false},
        // Skipped, still validated.
        {{5}, {2}, {-1}, false},
        {{0xFFFFFFFFu}, {2}, {0}, false},
    };
    for (Case const& c : cases)
    {
        AnimationClipSource record;
        record.keyTimes = ArrayOf<float>({0, 1, 2, 3, 4, 5});
        record.keyValues = ArrayOf<Float4>({{}, {}, {}, {}, {}, {}});
        for (i32 bone : c.bones)
            record.trackBone.PushBack(bone);
        for (u32 start : c.start)
            record.trackStart.PushBack(start);
        for (u32 count : c.count)
            record.trackCount.PushBack(count);
        core::RefPtr<AnimationClip> const clip = rigs::MakeClip(9.0f, true);
        clip->AddEvent(1.0f, u8"old");
        EXPECT_EQ(record.FillClip(*clip), c.fills);
        if (!c.fills)
        {
            EXPECT_EQ(clip->duration, 0.0f) << "left cleared";
            EXPECT_TRUE(clip->Events().IsEmpty());
        }
    }
}

TEST(AnimationClipSource, TracksMergeEventsNamesRunOutAndRootSamplesTakeTheShortestArray)
{
    core::RefPtr<AnimationClip> const clip = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    ASSERT_TRUE(ClipRecord().FillClip(*clip));
    EXPECT_EQ(TextOf(clip->Name()), "walk");
    EXPECT_EQ(clip->duration, 1.5f);
    ASSERT_EQ(clip->PositionTracks().Size(), 1u);
    AnimationTrack<Float3> const& merged = *clip->PositionTracks()[0];
    EXPECT_EQ(merged.bone, 2);
    EXPECT_EQ(merged.interpolation, i32(Interpolation::Step)) << "the later interpolation";
    ASSERT_EQ(merged.keyframes.Size(), 3u);
    EXPECT_TRUE(merged.keyframes[2].value == (Float3{7, 8, 9}));
    ASSERT_EQ(clip->RotationTracks().Size(), 1u);
    EXPECT_TRUE(clip->RotationTracks()[0]->keyframes[0].value == (Quaternion{0, 0.6f, 0, 0.8f}));
    EXPECT_TRUE(clip->RotationTracks()[0]->keyframes[0].inTangent == Quaternion::Identity);
    ASSERT_EQ(clip->Events().Size(), 4u);
    EXPECT_TRUE(clip->Events()[3].name.IsEmpty());
    EXPECT_EQ(clip->rootMotion.times.Size(), 4u);
    EXPECT_TRUE(clip->rootMotion.horizontal);
    EXPECT_FALSE(clip->rootMotion.vertical);

    AnimationClipSource noRoot = ClipRecord();
    noRoot.rootTimes.Clear();
    ASSERT_TRUE(noRoot.FillClip(*clip));
    EXPECT_FALSE(clip->rootMotion.horizontal || clip->rootMotion.yaw) << "no samples, no flags";

    AnimationClipSource unknownKind = ClipRecord();
    unknownKind.trackKind = ArrayOf<u8>({9});
    unknownKind.trackInterp.Clear();
    ASSERT_TRUE(unknownKind.FillClip(*clip));
    EXPECT_EQ(clip->PositionTracks().Size(), 2u) << "kind 9 and the kinds past the array read Position";
    EXPECT_EQ(clip->RotationTracks().Size(), 0u);
    EXPECT_EQ(clip->PositionTracks()[0]->interpolation, i32(Interpolation::Linear));
}

TEST(AnimationClipSource, AClipWrittenAndFilledAgainIsTheSameButForCubicTangents)
{
    core::RefPtr<AnimationClip> const clip = rigs::MakeClip(2.0f, true);
    clip->Name() = String(u8"run");
    AnimationTrack<Float3>& position = *clip->GetOrCreatePositionTrack(0);
    position.interpolation = i32(Interpolation::Cubic);
    rigs::AddKeys(position, {{0.0f, {1, 2, 3}}, {2.0f, {4, 5, 6}}});
    position.keyframes[0].outTangent = {1, 1, 1};
    rigs::AddKeys(*clip->GetOrCreateRotationTrack(1), {{0.5f, Quaternion{0, 0.6f, 0, 0.8f}}});
    rigs::AddKeys(*clip->GetOrCreateScaleTrack(1), {{1.0f, {2, 2, 2}}});
    clip->AddEvent(0.5f, u8"step");
    clip->rootMotion.times.PushBack(0.0f);
    clip->rootMotion.positions.PushBack({0, 0, 1});
    clip->rootMotion.yaws.PushBack(0.5f);
    clip->rootMotion.vertical = true;

    AnimationClipSource record;
    AnimationClipSource::FromClip(*clip, record);
    AnimationClipSource copy;
    copy.CopyFrom(record);
    copy.CopyFrom(copy);
    core::RefPtr<AnimationClip> const back = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    ASSERT_TRUE(copy.FillClip(*back));
    EXPECT_EQ(TextOf(back->Name()), "run");
    EXPECT_EQ(back->duration, 2.0f);
    EXPECT_TRUE(back->isLooping);
    ASSERT_EQ(back->PositionTracks().Size(), 1u);
    AnimationTrack<Float3> const& again = *back->PositionTracks()[0];
    EXPECT_EQ(again.interpolation, i32(Interpolation::Cubic));
    ASSERT_EQ(again.keyframes.Size(), 2u);
    EXPECT_TRUE(again.keyframes[1].value == (Float3{4, 5, 6}));
    EXPECT_TRUE(again.keyframes[0].outTangent == Float3::Zero) << "tangents are not stored";
    ASSERT_EQ(back->RotationTracks().Size(), 1u);
    EXPECT_EQ(back->RotationTracks()[0]->bone, 1);
    EXPECT_TRUE(back->RotationTracks()[0]->keyframes[0].value == (Quaternion{0, 0.6f, 0, 0.8f}));
    ASSERT_EQ(back->ScaleTracks().Size(), 1u);
    EXPECT_TRUE(back->ScaleTracks()[0]->keyframes[0].value == (Float3{2, 2, 2}));
    ASSERT_EQ(back->Events().Size(), 1u);
    EXPECT_EQ(TextOf(back->Events()[0].name), "step");
    EXPECT_TRUE(back->rootMotion.vertical);
    EXPECT_FALSE(back->rootMotion.horizontal);
    EXPECT_EQ(back->rootMotion.yaws[0], 0.5f);
}

core::Guid const kSkeletonId{0xA41A'0000'0000'0001ull, 0x0000'0000'0000'0011ull};
core::Guid const kClipId{0xA41A'0000'0000'0001ull, 0x0000'0000'0000'0012ull};

class AnimationAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kAnimationResourceModule.RegisterTypes();
    }
    ::foundation::testing::AssetLoader Loader()
    {
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kAnimationResourceModule}, m_services);
    }
    resource::ResourceServiceTable m_services;
};

TEST_P(AnimationAsset, TheFactoriesBuildSkeletonsAndClipsAndRefuseBadKeyRanges)
{
    SkeletonSource skeleton = SkeletonRecord();
    AnimationClipSource clip = ClipRecord();
    Author(kSkeletonId, "Hero", skeleton);
    Author(kClipId, "Walk", clip);
    {
        ::foundation::testing::AssetLoader loader = Loader();
        resource::Proxy<Skeleton> const built = loader.manager.Bind<Skeleton>(kSkeletonId);
        ASSERT_NE(built.Get(), nullptr);
        EXPECT_EQ(built.Get()->BoneCount(), 3);
        resource::Proxy<AnimationClip> const walk = loader.manager.Bind<AnimationClip>(kClipId);
        ASSERT_NE(walk.Get(), nullptr);
        EXPECT_EQ(walk.Get()->Events().Size(), 4u);
        // A skeleton record is no clip.
        AnimationClipFactory factory(core::DefaultAllocator());
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        EXPECT_FALSE(factory.Create(loader.manager, *database->GetInstance(kSkeletonId)));
    }
    clip.trackStart[0] = 4;
    Author(kClipId, "Walk", clip);
    ::foundation::testing::AssetLoader loader = Loader();
    EXPECT_EQ(loader.manager.Bind<AnimationClip>(kClipId).Get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothForms, AnimationAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::animation
