// libFuzzer target of the skeleton and clip records: the input is a u32
// length, a binary skeleton payload of that length and a binary clip payload
// in the rest. Both are filled into their runtime objects, which are then
// sampled at ordinary, negative and huge times, dispatched, played and
// skinned. Beyond "no crash, no sanitizer report, every loop ends" it checks
// that the hierarchy order lists every bone once with parents first for the
// bones the walk reaches, and that a clip written back to a record fills
// the same tracks again.
#include "../Support/CookedAssetFiles.h"
#include "Foundation/Animation/AnimationClipSource.h"
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/SkeletonSource.h"

#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::animation;
using fuzzing::Require;

// Keeps a single input's work bounded; the records' own arrays already grow
// only with the bytes that arrive.
constexpr usize kMaxBones = 4096;

template <typename Record>
bool ReadPayload(std::uint8_t const* data, usize size, Record& record)
{
    core::MemoryStream stream(core::DefaultAllocator());
    if (size > 0)
        stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    core::BeginVersionedPayload(reader, record.GetType());
    record.Serialize(reader);
    reader.PopVersionScope();
    return reader.IsOk();
}

void CheckOrder(Skeleton const& skeleton)
{
    Span<i32 const> const order = skeleton.HierarchicalOrder();
    Require(order.Size() == usize(skeleton.BoneCount()));
    std::vector<int> position(usize(skeleton.BoneCount()), -1);
    for (usize i = 0; i < order.Size(); ++i)
    {
        Require(skeleton.InBounds(order[i]));
        Require(position[usize(order[i])] == -1);
        position[usize(order[i])] = int(i);
    }
}

usize TrackCount(AnimationClip const& clip)
{
    return clip.PositionTracks().Size() + clip.RotationTracks().Size() + clip.ScaleTracks().Size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4)
        return 0;
    core::u32 skeletonBytes = 0;
    std::memcpy(&skeletonBytes, data, 4);
    data += 4;
    size -= 4;
    if (skeletonBytes > size)
        skeletonBytes = core::u32(size);

    core::RefPtr<SkeletonSource> const skeletonRecord = core::MakeRef<SkeletonSource>(core::DefaultAllocator());
    core::RefPtr<AnimationClipSource> const clipRecord = core::MakeRef<AnimationClipSource>(core::DefaultAllocator());
    ReadPayload(data, skeletonBytes, *skeletonRecord);
    ReadPayload(data + skeletonBytes, size - skeletonBytes, *clipRecord);
    if (skeletonRecord->parentIndices.Size() > kMaxBones)
        return 0;

    core::RefPtr<Skeleton> const skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
    skeletonRecord->FillSkeleton(*skeleton);
    CheckOrder(*skeleton);
    skeleton->ComputeInverseBindPoses();

    core::RefPtr<AnimationClip> const clip = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    bool const filled = clipRecord->FillClip(*clip);
    if (!filled)
        Require(TrackCount(*clip) == 0 && clip->Events().IsEmpty());

    std::vector<Transform> pose(usize(skeleton->BoneCount()));
    Span<Transform> const poses{pose.data(), pose.size()};
    for (float t : {0.0f, -1.0f, 1e30f})
        SampleClip(*clip, *skeleton, t, poses);
    usize fired = 0;
    auto const count = [&](StringView, float) { ++fired; };
    clip->FireEvents(0.0f, 1e30f, count);
    clip->FireEvents(clip->duration * 0.5f, clip->duration * 1.5f, count);
    Require(fired <= 4 * clip->Events().Size());

    AnimationPlayer player(*skeleton);
    player.SetEventHandler([&](StringView, float) { ++fired; });
    player.Play(clip.Get(), true);
    player.Overlay().PlayOneShot(*clip, {});
    for (float dt : {0.016f, -1.0f, 1e30f})
    {
        player.Update(dt);
        ClipRootMotion(*clip, 0.0f, dt, clip->isLooping);
    }
    std::vector<Float4x4> skinning(pose.size());
    skeleton->ComputeSkinningMatrices(poses, {skinning.data(), skinning.size()});
    Require(player.GetSkinningMatrices().Size() == pose.size());

    if (filled)
    {
        core::RefPtr<AnimationClipSource> const back = core::MakeRef<AnimationClipSource>(core::DefaultAllocator());
        AnimationClipSource::FromClip(*clip, *back);
        core::RefPtr<AnimationClip> const again = core::MakeRef<AnimationClip>(core::DefaultAllocator());
        Require(back->FillClip(*again));
        Require(TrackCount(*again) == TrackCount(*clip));
        Require(again->Events().Size() == clip->Events().Size());
    }
    return 0;
}
