// Three per-frame costs of the animation components that serve others: an
// instanced crowd's pool of 2 clips × 32 poses over the 64-bone rig beside
// 64 Cal3D models sampling the same poses; 1,000 property animators
// (position and scale tracks on their transforms) beside evaluating the
// same curves and writing the values into a plain array (the floor); and
// 1,000 bone attachments placed under one posed animator beside the three
// matrix products each needs (the floor).
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Engine/Animation/InstancedSkinningComponent.h"
#include "Engine/Animation/PropertyAnimatorComponent.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Scene/Scene.h"
#include "PeerRatio.h"
#include "Support/AnimationRig.h"

#include <memory>
#include <vector>

namespace
{

using namespace quoravel::bench::rig;
namespace fscene = foundation::scene;
namespace panim = foundation::propertyanimation;
using namespace engine::animation;

// The engine's pool and the Cal3D models both take their pose count from here; with two clips that
// makes 2 × 32 = 64 poses an update. The benchmark names spell out 2x32x64 as text, so a new count
// needs them changed too.
constexpr core::u32 kPoses = 32;
constexpr int kAnimated = 1000;

// The component types are registered before the managers that hold them are added. Each call
// builds a separate scene, so the load of one case does not enter the timed update of another.
std::unique_ptr<fscene::Scene> AnimationScene()
{
    RegisterAnimationComponentReflection();
    auto scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"bench");
    scene->AddSystem<engine::render::MeshComponentManager>();
    scene->AddSystem<engine::render::InstancedMeshComponentManager>();
    AddAnimationSceneManagers(*scene);
    scene->SetSimulationEnabled(true);
    return scene;
}

struct CrowdScene
{
    // The skinning component goes on the same entity as an instanced mesh component, which is
    // added first. The update at the end keeps whatever the first frame does only once out of the
    // timed loop.
    CrowdScene()
    {
        scene = AnimationScene();
        skeleton = EngineSkeleton();
        clips[0] = EngineClip(0);
        clips[1] = EngineClip(1);
        fscene::EntityHandle const owner = scene->CreateEntity(u8"crowd");
        scene->GetSystem<engine::render::InstancedMeshComponentManager>()->Add(owner);
        InstancedSkinningComponent& c = scene->GetSystem<InstancedSkinningComponentManager>()->Add(owner);
        c.skeleton.SetDirect(skeleton);
        for (core::RefPtr<AnimationClip> const& clip : clips)
            c.clips.EmplaceBack().SetDirect(clip);
        c.poseCount = kPoses;
        scene->Update(kStep);
    }
    std::unique_ptr<fscene::Scene> scene;
    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationClip> clips[2];
};

void CrowdPool_Quoravel(benchmark::State& state)
{
    // The benchmark library may call this function several times while it settles on an iteration
    // count. The static scene is built on the first call and carried on by later ones, so its time
    // keeps advancing instead of starting over.
    static CrowdScene crowd;
    for (auto _ : state)
        crowd.scene->Update(kStep);
}
BENCHMARK(CrowdPool_Quoravel)->Name("CrowdPool2x32x64/Quoravel")->Unit(benchmark::kMicrosecond);

// One model per pose of the pool, on its clip at its phase, advanced a step.
void CrowdPool_Cal3D(benchmark::State& state)
{
    CalRig& rig = TheCalRig();
    std::vector<std::unique_ptr<CalModel>> models;
    for (int clip = 0; clip < 2; ++clip)
        for (core::u32 pose = 0; pose < kPoses; ++pose)
        {
            models.push_back(std::make_unique<CalModel>(&rig.core));
            // Full weight with no fade-in, so that no blend ramp changes the work from one
            // iteration to the next.
            models.back()->getMixer()->blendCycle(rig.cycles[usize(clip)], 1.0f, 0.0f);
            // Spreads the start times evenly over the clip: pose 8 of 32 begins at a quarter of
            // kDuration. The casts come before the division, because dividing the unsigned counts
            // would give 0 for every pose.
            models.back()->getMixer()->setAnimationTime(float(pose) / float(kPoses) * kDuration);
        }
    for (auto _ : state)
        for (std::unique_ptr<CalModel>& model : models)
        {
            model->update(kStep);
            benchmark::DoNotOptimize(CalSkinningChecksum(*model));
        }
}
BENCHMARK(CrowdPool_Cal3D)->Name("CrowdPool2x32x64/Cal3D")->Unit(benchmark::kMicrosecond);

// Position and scale, each three channels of 8 linear keys over 2 seconds.
core::RefPtr<panim::PropertyAnimationClipResource> TransformClip()
{
    auto resource = core::MakeRef<panim::PropertyAnimationClipResource>(core::DefaultAllocator());
    resource->clip.duration = 2.0f;
    // The order matters to the floor case, which takes tracks[0] as position and tracks[1] as
    // scale.
    for (char const* path : {"position", "scale"})
    {
        panim::PropertyTrack& track = resource->clip.tracks.EmplaceBack();
        track.component = core::BasicString<char8_t>(u8"Transform");
        track.path = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(path));
        track.kind = panim::TrackValueKind::Float3;
        // Key times are 2 * key / 7 seconds, so key 0 falls on 0 and key 7 on the clip's end at 2.
        // Values cycle through 1.0, 1.1 and 1.2, shifted by one per channel: channel 1 starts at
        // 1.1. Neighbouring keys therefore differ, and no scale comes near zero.
        for (int channel = 0; channel < 3; ++channel)
            for (int key = 0; key < 8; ++key)
                track.channels[channel].AddKey({2.0f * float(key) / 7.0f, 1.0f + 0.1f * float((key + channel) % 3)});
    }
    return resource;
}

struct PropertyScene
{
    PropertyScene()
    {
        scene = AnimationScene();
        clip = TransformClip();
        for (int i = 0; i < kAnimated; ++i)
        {
            fscene::EntityHandle const e = scene->CreateEntity(u8"animated");
            PropertyAnimatorComponent& c = scene->GetSystem<PropertyAnimatorComponentManager>()->Add(e);
            c.clip.SetDirect(clip);
            // Start times run from 0 to 0.999 seconds. Keys are about 0.286 seconds apart, so the
            // animators begin spread over the first four key intervals instead of all reading the
            // same one.
            c.time = float(i) * 0.001f;
        }
        scene->Update(kStep);
    }
    std::unique_ptr<fscene::Scene> scene;
    core::RefPtr<panim::PropertyAnimationClipResource> clip;
};

void PropertyAnimators_Quoravel(benchmark::State& state)
{
    static PropertyScene animated;
    for (auto _ : state)
        animated.scene->Update(kStep);
}
BENCHMARK(PropertyAnimators_Quoravel)->Name("PropertyAnimators1000/Quoravel")->Unit(benchmark::kMicrosecond);

// Needs no scene: it builds its own copy of the clip and keeps the times in an array with the same
// initial spread as PropertyScene.
void PropertyAnimators_Floor(benchmark::State& state)
{
    core::RefPtr<panim::PropertyAnimationClipResource> clip = TransformClip();
    panim::PropertyTrack const& position = clip->clip.tracks[0];
    panim::PropertyTrack const& scale = clip->clip.tracks[1];
    std::vector<core::Transform> transforms(kAnimated);
    std::vector<float> times(kAnimated);
    for (int i = 0; i < kAnimated; ++i)
        times[usize(i)] = float(i) * 0.001f;
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimated; ++i)
        {
            float t = times[usize(i)] + kStep;
            // Wraps by one subtraction: 2.01 becomes 0.01 and exactly 2.0 becomes 0. One is enough
            // as long as a step is shorter than the clip, since the stored time is below 2.
            t -= t >= 2.0f ? 2.0f : 0.0f;
            times[usize(i)] = t;
            core::Transform& out = transforms[usize(i)];
            out.position = {position.channels[0].Evaluate(t), position.channels[1].Evaluate(t),
                            position.channels[2].Evaluate(t)};
            out.scale = {scale.channels[0].Evaluate(t), scale.channels[1].Evaluate(t), scale.channels[2].Evaluate(t)};
        }
        benchmark::DoNotOptimize(transforms.data());
    }
}
BENCHMARK(PropertyAnimators_Floor)->Name("PropertyAnimators1000/Floor")->Unit(benchmark::kMicrosecond);

struct AttachedScene
{
    AttachedScene()
    {
        scene = AnimationScene();
        skeleton = EngineSkeleton();
        for (int i = 0; i < kBones; ++i)
            skeleton->Bones()[usize(i)].name = core::BasicString<char8_t>(
                reinterpret_cast<char8_t const*>(("bone" + std::to_string(i)).c_str()));
        // The loop above wrote the names straight into the bones, so the name map is rebuilt
        // before the attachments refer to bones by those names.
        skeleton->BuildNameMap();
        body = scene->CreateEntity(u8"body");
        scene->SetLocalPosition(body, {3, 0, 1});
        scene->GetSystem<engine::render::MeshComponentManager>()->Add(body);
        SkeletalAnimationComponent& animator = scene->GetSystem<SkeletalAnimationComponentManager>()->Add(body);
        animator.skeleton.SetDirect(skeleton);
        animator.clip.SetDirect(EngineClip(0));
        manager = scene->GetSystem<BoneAttachmentComponentManager>();
        for (int i = 0; i < kAnimated; ++i)
        {
            fscene::EntityHandle const e = scene->CreateEntity(u8"attached");
            scene->SetParent(e, body);
            // Attachments go round the skeleton by index, and the floor case uses the same i %
            // kBones, so attachment i follows the same bone in both.
            manager->Add(e).bone = skeleton->Bones()[usize(i % kBones)].name;
        }
        scene->Update(kStep);
    }
    std::unique_ptr<fscene::Scene> scene;
    core::RefPtr<Skeleton> skeleton;
    fscene::EntityHandle body;
    // Owned by the scene; valid as long as the scene member is.
    BoneAttachmentComponentManager* manager = nullptr;
};

AttachedScene& TheAttached()
{
    static AttachedScene attached;
    return attached;
}

// Only the attachments' own pass: the animator posed once beforehand.
void BoneAttachments_Quoravel(benchmark::State& state)
{
    AttachedScene& attached = TheAttached();
    // Calling the manager directly leaves the rest of the scene out of the timing, so every
    // iteration reads the same pose. The cast compiles for any number, so the value has to be kept
    // in step with ScenePhase by hand.
    for (auto _ : state)
        attached.manager->OnUpdate(static_cast<fscene::ScenePhase>(4), kStep);
}
BENCHMARK(BoneAttachments_Quoravel)->Name("BoneAttachments1000/Quoravel")->Unit(benchmark::kMicrosecond);

void BoneAttachments_Floor(benchmark::State& state)
{
    AttachedScene& attached = TheAttached();
    // Relies on the update in the AttachedScene constructor, which has already given the animator
    // a player and an evaluated pose. Nothing updates the scene inside the loop, so the matrices
    // can be read through a span throughout.
    SkeletalAnimationComponent const& animator =
        *attached.scene->GetSystem<SkeletalAnimationComponentManager>()->Get(attached.body);
    core::Span<core::Float4x4 const> const skinning = animator.player->EvaluatedSkinningMatrices();
    core::Float4x4 const world = attached.scene->ComposeWorldMatrix(attached.body);
    core::Float4x4 const parentInverse = core::Inverse(world);
    std::vector<core::Float4x4> binds;
    // Inverting the inverse bind gives back the bind matrix. It is done once per bone here,
    // outside the timed loop.
    for (int b = 0; b < kBones; ++b)
        binds.push_back(core::Inverse(attached.skeleton->Bones()[usize(b)].inverseBind));
    std::vector<core::Float4x4> locals(kAnimated);
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimated; ++i)
        {
            usize const bone = usize(i % kBones);
            // Vectors multiply from the left, so the product reads in order: the bind matrix
            // cancels the inverse bind inside the skinning matrix and leaves the bone's model
            // pose, world takes it to world space, and parentInverse into the parent's space. The
            // parent is the body itself, so the last two cancel in value, but the products are
            // still computed.
            locals[usize(i)] = binds[bone] * skinning[bone] * world * parentInverse;
        }
        benchmark::DoNotOptimize(locals.data());
    }
}
BENCHMARK(BoneAttachments_Floor)->Name("BoneAttachments1000/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Builds the shared scene before the run starts, whichever of its two cases comes first.
    TheAttached();
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
