// libFuzzer target of the animation records. The input is three u32
// lengths, then a binary skeleton payload, a binary clip payload and a
// binary animation graph payload of those lengths, and a binary
// property-animation clip payload in the rest. The skeleton and clip are
// filled into their runtime objects, sampled at ordinary, negative and huge
// times, dispatched, played and skinned. The graph is built through a
// resource manager whose clip factory hands out the fuzzed clip: a clip
// GUID with its low bit set names that clip, any other plays nothing. A
// graph player then runs with dt 0.016, -1 and 1e30. The property clip is
// filled, every track sampled whole and merged, and written through a
// binding resolved from its path. Beyond "no crash, no sanitizer report,
// every loop ends" it checks that the hierarchy order lists every bone once,
// that clips written back to records fill the same tracks again, and that
// graph times stay in [0, 1].
#include "../Support/CookedAssetFiles.h"
#include "Foundation/Animation/AnimationClipSource.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"
#include "Foundation/Animation/AnimationGraphSource.h"
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/SkeletonSource.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/PropertyAnimation/PropertyAnimationResource.h"
#include "Foundation/PropertyAnimation/PropertyBinding.h"
#include "Foundation/Resource/ResourceManager.h"

#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::animation;
using fuzzing::Registries;
using fuzzing::Require;

// Keeps a single input's work bounded; the records' own arrays already grow
// only with the bytes that arrive.
constexpr usize kMaxBones = 4096;
// Layer runtimes hold two poses of every bone each.
constexpr usize kMaxLayerBones = 1 << 16;

// Every clip the graph binds is the fuzzed clip.
class FuzzedClipFactory final : public resource::IResourceFactory
{
public:
    explicit FuzzedClipFactory(core::RefPtr<AnimationClip> clip) : m_clip(static_cast<core::RefPtr<AnimationClip>&&>(clip))
    {
    }
    core::TypeInfo const& ProductType() const override { return AnimationClip::StaticType(); }
    core::TypeInfo const& CookedType() const override { return AnimationClipSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager&, content::Instance&) override
    {
        return core::RefPtr<core::Object>(m_clip);
    }

private:
    core::RefPtr<AnimationClip> m_clip;
};

void PointAtTheClip(core::Guid& guid)
{
    guid = (guid.low & 1u) != 0 ? fuzzing::kAssetId : core::Guid();
}

void PointAtTheClip(AnimationGraphSource& record)
{
    for (GraphLayerData& layer : record.layers)
        for (GraphStateData& state : layer.states)
        {
            PointAtTheClip(state.node.clipRef);
            for (core::Guid& guid : state.node.entryClips)
                PointAtTheClip(guid);
        }
}

void RunGraph(AnimationGraphSource& record, core::RefPtr<AnimationClip> const& clip, Skeleton& skeleton)
{
    if (record.layers.Size() * (usize(skeleton.BoneCount()) + 1) > kMaxLayerBones)
        return;
    PointAtTheClip(record);
    Registries& registries = fuzzing::RegistriesOf<AnimationClipSource>();
    fuzzing::CookedAsset asset(registries, false, u8"rtti::animation", u8"AnimationClipSource");
    FuzzedClipFactory factory(clip);
    core::RefPtr<AnimationGraph> const graph = core::MakeRef<AnimationGraph>(core::DefaultAllocator());
    {
        resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);
        manager.AddFactory(&factory);
        record.BuildInto(manager, *graph);
    }
    // The manager is gone: the graph's clips live on in the graph.
    AnimationGraphPlayer player(*graph, skeleton);
    usize fired = 0;
    player.SetEventHandler([&](StringView, float) { ++fired; });
    for (int p = 0; p < int(graph->Parameters().Size()) && p < 64; ++p)
    {
        player.SetFloat(p, float(p) * 0.37f - 1.0f);
        player.SetInt(p, p);
        player.SetTrigger(p);
    }
    player.Overlay().PlayOneShot(*clip, {});
    for (float dt : {0.016f, -1.0f, 1e30f, 0.016f})
    {
        player.Update(dt);
        for (int layer = 0; layer < int(graph->Layers().Size()); ++layer)
        {
            float const t = player.GetCurrentNormalizedTime(layer);
            Require(!(t < 0.0f) && !(t > 1.0f));
        }
    }
    player.ConsumeRootMotion();
    Require(player.GetSkinningMatrices().Size() == usize(skeleton.BoneCount()));
}

void RunPropertyClip(propertyanimation::PropertyAnimationClipSource const& record)
{
    using namespace foundation::propertyanimation;
    PropertyAnimationClip clip;
    record.FillClip(clip);
    Require(clip.tracks.Size() == record.trackKind.Size());
    float const duration = clip.ComputeDuration();
    core::TypeInfo const& float3 = core::TypeOf<core::Float3>();
    for (PropertyTrack const& track : clip.tracks)
    {
        Require(ChannelCount(track.kind) > 0 || track.kind == TrackValueKind::Quaternion);
        for (float t : {0.0f, -1.0f, 1e30f, duration * 0.5f})
        {
            core::Variant const whole = track.Sample(t);
            track.SampleMerged(t, core::Variant::From(core::Float3{5, 6, 7}));
            track.SampleMerged(t, core::Variant::From(core::Color{}));
            track.SampleMerged(t, whole);
            core::Float3 target;
            PropertyBinding const binding = ResolveBinding(float3, StringView(track.path));
            WriteBinding(binding, core::Instance(&target, &float3), whole);
            ReadBinding(binding, core::Instance(&target, &float3));
        }
    }
    core::RefPtr<PropertyAnimationClipSource> const back =
        core::MakeRef<PropertyAnimationClipSource>(core::DefaultAllocator());
    PropertyAnimationClipSource::FromClip(clip, *back);
    PropertyAnimationClip again;
    back->FillClip(again);
    Require(again.tracks.Size() == clip.tracks.Size());
    for (usize i = 0; i < clip.tracks.Size(); ++i)
    {
        Require(again.tracks[i].kind == clip.tracks[i].kind);
        Require(again.tracks[i].quatKeys.Size() == clip.tracks[i].quatKeys.Size());
        for (usize c = 0; c < 4; ++c)
            Require(again.tracks[i].channels[c].KeyCount() == clip.tracks[i].channels[c].KeyCount());
    }
}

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
    if (size < 12)
        return 0;
    static bool const registered = [] {
        core::RegisterCoreTypes();
        return true;
    }();
    (void)registered;
    core::u32 stored[3];
    std::memcpy(stored, data, 12);
    data += 12;
    size -= 12;
    usize lengths[3];
    for (usize i = 0; i < 3; ++i)
    {
        lengths[i] = stored[i] < size ? usize(stored[i]) : size;
        size -= lengths[i];
    }
    std::uint8_t const* const skeletonData = data;
    std::uint8_t const* const clipData = skeletonData + lengths[0];
    std::uint8_t const* const graphData = clipData + lengths[1];
    std::uint8_t const* const propertyData = graphData + lengths[2];

    core::RefPtr<SkeletonSource> const skeletonRecord = core::MakeRef<SkeletonSource>(core::DefaultAllocator());
    core::RefPtr<AnimationClipSource> const clipRecord = core::MakeRef<AnimationClipSource>(core::DefaultAllocator());
    core::RefPtr<AnimationGraphSource> const graphRecord = core::MakeRef<AnimationGraphSource>(core::DefaultAllocator());
    core::RefPtr<propertyanimation::PropertyAnimationClipSource> const propertyRecord =
        core::MakeRef<propertyanimation::PropertyAnimationClipSource>(core::DefaultAllocator());
    ReadPayload(skeletonData, lengths[0], *skeletonRecord);
    ReadPayload(clipData, lengths[1], *clipRecord);
    ReadPayload(graphData, lengths[2], *graphRecord);
    ReadPayload(propertyData, size, *propertyRecord);
    RunPropertyClip(*propertyRecord);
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
    RunGraph(*graphRecord, clip, *skeleton);
    return 0;
}
