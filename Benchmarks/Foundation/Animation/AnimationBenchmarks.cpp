// The animation runtime's hot paths beside peers: sampling a 64-bone clip
// (position, rotation and scale tracks of 30 keys per bone) and computing its
// skinning matrices, and updating 1,000 players and reading their skinning
// matrices, beside Cal3D's mixer updating its skeleton over the same cycle
// (Cal3D tracks carry translation and rotation, no scale); and 10,000
// two-bone solves beside a law-of-cosines solve written with glm, the floor
// of what a limb solve has to compute.
#define GLM_ENABLE_EXPERIMENTAL
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/TwoBoneIk.h"
#include "PeerRatio.h"

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::animation;

constexpr int kBones = 64;
constexpr int kKeys = 30;
constexpr float kDuration = 2.0f;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kPlayers = 1000;
constexpr int kSolves = 10000;

int ParentOf(int bone)
{
    return bone == 0 ? -1 : (bone - 1) / 2;
}

// One key table shared by both sides: per bone and key a translation and a
// rotation (and a scale for the engine).
struct KeyTable
{
    std::vector<Float3> positions;
    std::vector<Quaternion> rotations;
    std::vector<Float3> scales;
};

KeyTable const& Keys()
{
    static KeyTable const table = [] {
        KeyTable made;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kBones * kKeys; ++i)
        {
            made.positions.push_back({unit(random), 1.0f + 0.1f * unit(random), unit(random)});
            made.rotations.push_back(core::Normalized(
                Quaternion::FromAxisAngle(core::Normalized(Float3{unit(random), unit(random), 1.0f}), unit(random))));
            made.scales.push_back({1.0f + 0.1f * unit(random), 1.0f, 1.0f});
        }
        return made;
    }();
    return table;
}

float KeyTime(int key)
{
    return kDuration * float(key) / float(kKeys - 1);
}

core::RefPtr<Skeleton> EngineSkeleton()
{
    core::RefPtr<Skeleton> skeleton = core::MakeRef<Skeleton>(core::DefaultAllocator());
    skeleton->ClearForReload(kBones);
    for (int i = 0; i < kBones; ++i)
    {
        skeleton->Bones()[usize(i)].parent = ParentOf(i);
        skeleton->Bones()[usize(i)].localBind.position = {0.0f, 1.0f, 0.0f};
    }
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    return skeleton;
}

core::RefPtr<AnimationClip> EngineClip()
{
    KeyTable const& keys = Keys();
    core::RefPtr<AnimationClip> clip = core::MakeRef<AnimationClip>(core::DefaultAllocator());
    clip->duration = kDuration;
    clip->isLooping = true;
    for (int bone = 0; bone < kBones; ++bone)
    {
        AnimationTrack<Float3>* const position = clip->GetOrCreatePositionTrack(bone);
        AnimationTrack<Quaternion>* const rotation = clip->GetOrCreateRotationTrack(bone);
        AnimationTrack<Float3>* const scale = clip->GetOrCreateScaleTrack(bone);
        for (int key = 0; key < kKeys; ++key)
        {
            usize const at = usize(bone * kKeys + key);
            position->keyframes.PushBack({KeyTime(key), keys.positions[at], {}, {}});
            rotation->keyframes.PushBack({KeyTime(key), keys.rotations[at], {}, {}});
            scale->keyframes.PushBack({KeyTime(key), keys.scales[at], {}, {}});
        }
    }
    return clip;
}

// Cal3D's core model over the same hierarchy and keys, with one cycle.
struct CalRig
{
    CalRig() : core("bench")
    {
        CalCoreSkeleton* const skeleton = new CalCoreSkeleton();
        for (int i = 0; i < kBones; ++i)
        {
            CalCoreBone* const bone = new CalCoreBone("bone" + std::to_string(i));
            bone->setParentId(ParentOf(i));
            bone->setTranslation(CalVector(0.0f, 1.0f, 0.0f));
            bone->setRotation(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
            bone->setCoreSkeleton(skeleton);
            int const id = skeleton->addCoreBone(bone);
            skeleton->mapCoreBoneName(id, bone->getName());
            if (ParentOf(i) >= 0)
                skeleton->getCoreBone(ParentOf(i))->addChildId(id);
        }
        if (skeleton->getVectorRootCoreBoneId().empty())
            skeleton->getVectorRootCoreBoneId().push_back(0);
        skeleton->calculateState();
        core.setCoreSkeleton(skeleton);

        KeyTable const& keys = Keys();
        CalCoreAnimation* const animation = new CalCoreAnimation();
        animation->setDuration(kDuration);
        for (int bone = 0; bone < kBones; ++bone)
        {
            CalCoreTrack* const track = new CalCoreTrack();
            tracks.push_back(track);
            track->create();
            track->setCoreBoneId(bone);
            for (int key = 0; key < kKeys; ++key)
            {
                usize const at = usize(bone * kKeys + key);
                CalCoreKeyframe* const frame = new CalCoreKeyframe();
                frame->create();
                frame->setTime(KeyTime(key));
                Float3 const p = keys.positions[at];
                Quaternion const q = keys.rotations[at];
                frame->setTranslation(CalVector(p.x, p.y, p.z));
                frame->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
                track->addCoreKeyframe(frame);
            }
            animation->addCoreTrack(track);
        }
        cycle = core.addCoreAnimation(animation);
    }
    // The core animation leaves its tracks (and their keyframes) to its maker.
    ~CalRig()
    {
        for (CalCoreTrack* const track : tracks)
        {
            track->destroy();
            delete track;
        }
    }

    CalCoreModel core;
    std::vector<CalCoreTrack*> tracks;
    int cycle = 0;
};

CalRig& TheCalRig()
{
    static CalRig rig;
    return rig;
}

std::unique_ptr<CalModel> CalPlayer()
{
    std::unique_ptr<CalModel> model = std::make_unique<CalModel>(&TheCalRig().core);
    model->getMixer()->blendCycle(TheCalRig().cycle, 1.0f, 0.0f);
    return model;
}

// Reads what a renderer takes from Cal3D: each bone's bone-space transform.
float CalSkinningChecksum(CalModel& model)
{
    float sum = 0.0f;
    for (CalBone* bone : model.getSkeleton()->getVectorBone())
        sum += bone->getTranslationBoneSpace().x + bone->getRotationBoneSpace().w;
    return sum;
}

void SampleAndSkin_Quoravel(benchmark::State& state)
{
    core::RefPtr<Skeleton> const skeleton = EngineSkeleton();
    core::RefPtr<AnimationClip> const clip = EngineClip();
    std::vector<Transform> pose(kBones);
    std::vector<Float4x4> skinning(kBones);
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kStep;
        SampleClip(*clip, *skeleton, time, {pose.data(), pose.size()});
        skeleton->ComputeSkinningMatrices({pose.data(), pose.size()}, {skinning.data(), skinning.size()});
        benchmark::DoNotOptimize(skinning.data());
    }
}
BENCHMARK(SampleAndSkin_Quoravel)->Name("SampleAndSkin64/Quoravel")->Unit(benchmark::kMicrosecond);

void SampleAndSkin_Cal3D(benchmark::State& state)
{
    std::unique_ptr<CalModel> const model = CalPlayer();
    for (auto _ : state)
    {
        model->update(kStep);
        benchmark::DoNotOptimize(CalSkinningChecksum(*model));
    }
}
BENCHMARK(SampleAndSkin_Cal3D)->Name("SampleAndSkin64/Cal3D")->Unit(benchmark::kMicrosecond);

void Players_Quoravel(benchmark::State& state)
{
    core::RefPtr<Skeleton> const skeleton = EngineSkeleton();
    core::RefPtr<AnimationClip> const clip = EngineClip();
    std::vector<std::unique_ptr<AnimationPlayer>> players;
    for (int i = 0; i < kPlayers; ++i)
    {
        players.push_back(std::make_unique<AnimationPlayer>(*skeleton));
        players.back()->Play(clip.Get(), true);
        players.back()->SetCurrentTime(float(i) * 0.001f);
    }
    for (auto _ : state)
    {
        for (std::unique_ptr<AnimationPlayer>& player : players)
        {
            player->Update(kStep);
            benchmark::DoNotOptimize(player->GetSkinningMatrices().Data());
        }
    }
}
BENCHMARK(Players_Quoravel)->Name("Players1000/Quoravel")->Unit(benchmark::kMillisecond);

void Players_Cal3D(benchmark::State& state)
{
    std::vector<std::unique_ptr<CalModel>> models;
    for (int i = 0; i < kPlayers; ++i)
    {
        models.push_back(CalPlayer());
        models.back()->getMixer()->setAnimationTime(float(i) * 0.001f);
    }
    for (auto _ : state)
    {
        for (std::unique_ptr<CalModel>& model : models)
        {
            model->update(kStep);
            benchmark::DoNotOptimize(CalSkinningChecksum(*model));
        }
    }
}
BENCHMARK(Players_Cal3D)->Name("Players1000/Cal3D")->Unit(benchmark::kMillisecond);

// A shoulder, elbow and wrist, and targets spread around the reachable shell.
struct Limb
{
    Limb() : skeleton(core::MakeRef<Skeleton>(core::DefaultAllocator()))
    {
        skeleton->ClearForReload(4);
        Float3 const offsets[4] = {{0, 1, 0}, {0.2f, 0, 0}, {0, 1, 0.3f}, {0, 1.2f, -0.2f}};
        for (int i = 0; i < 4; ++i)
        {
            skeleton->Bones()[usize(i)].parent = i - 1;
            skeleton->Bones()[usize(i)].localBind.position = offsets[i];
        }
        skeleton->BuildNameMap();
        skeleton->FindRootBones();
        skeleton->BuildChildIndices();
        skeleton->ComputeInverseBindPoses();
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < 256; ++i)
            targets.push_back(Float3{0.2f, 1.0f, 0.0f} + Float3{unit(random), unit(random), unit(random)} * 1.5f);
    }
    core::RefPtr<Skeleton> skeleton;
    std::vector<Float3> targets;
};

void TwoBone_Quoravel(benchmark::State& state)
{
    Limb limb;
    std::vector<Transform> bind;
    for (Bone const& bone : limb.skeleton->Bones())
        bind.push_back(bone.localBind);
    std::vector<Transform> pose = bind;
    ModelPoseCache cache;
    cache.Build(*limb.skeleton, {pose.data(), pose.size()});
    TwoBoneIkSettings settings;
    for (auto _ : state)
    {
        for (int i = 0; i < kSolves; ++i)
        {
            // Every solve starts from the sampled pose, as it does each frame.
            for (int bone = 1; bone < 4; ++bone)
                pose[usize(bone)].rotation = bind[usize(bone)].rotation;
            cache.RebuildFrom(*limb.skeleton, {pose.data(), pose.size()}, 1);
            settings.target = limb.targets[usize(i) & 255u];
            benchmark::DoNotOptimize(
                SolveTwoBone(*limb.skeleton, {pose.data(), pose.size()}, cache, {1, 2, 3}, settings).error);
        }
    }
}
BENCHMARK(TwoBone_Quoravel)->Name("TwoBone10000/Quoravel")->Unit(benchmark::kMillisecond);

// The floor: the law of cosines for the elbow, one swing for the shoulder,
// both written back as local rotations, in glm.
void TwoBone_GlmFloor(benchmark::State& state)
{
    Limb limb;
    glm::vec3 const shoulder(0.2f, 1.0f, 0.0f);
    glm::vec3 const upperBone(0.0f, 1.0f, 0.3f);
    glm::vec3 const lowerBone(0.0f, 1.2f, -0.2f);
    float const upper = glm::length(upperBone);
    float const lower = glm::length(lowerBone);
    glm::vec3 const bendAxis = glm::normalize(glm::cross(upperBone, lowerBone));
    glm::quat rotations[2];
    for (auto _ : state)
    {
        for (int i = 0; i < kSolves; ++i)
        {
            Float3 const t = limb.targets[usize(i) & 255u];
            glm::vec3 const toTarget = glm::vec3(t.x, t.y, t.z) - shoulder;
            float const reach = glm::clamp(glm::length(toTarget), glm::abs(upper - lower), 0.995f * (upper + lower));
            float const cosine =
                glm::clamp((upper * upper + lower * lower - reach * reach) / (2.0f * upper * lower), -1.0f, 1.0f);
            glm::quat const elbow = glm::angleAxis(glm::pi<float>() - glm::acos(cosine), bendAxis);
            glm::vec3 const tip = upperBone + elbow * lowerBone;
            glm::quat const swing = glm::rotation(glm::normalize(tip), glm::normalize(toTarget));
            rotations[0] = swing;
            rotations[1] = elbow;
            benchmark::DoNotOptimize(rotations);
        }
    }
}
BENCHMARK(TwoBone_GlmFloor)->Name("TwoBone10000/GlmFloor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Keys();
    TheCalRig();
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
