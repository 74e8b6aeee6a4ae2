// The animation runtime's hot paths beside peers: sampling a 64-bone clip
// (position, rotation and scale tracks of 30 keys per bone) and computing its
// skinning matrices, and updating 1,000 players and reading their skinning
// matrices, beside Cal3D's mixer updating its skeleton over the same cycle
// (Cal3D tracks carry translation and rotation, no scale); and 10,000
// two-bone solves beside a law-of-cosines solve written with glm, the floor
// of what a limb solve has to compute; and 1,000 graph players of two layers
// (a 1D tree of two clips, an override layer with a 2D tree of four) beside
// Cal3D's mixer blending the same six cycles with the weights the graph
// gives them.
#define GLM_ENABLE_EXPERIMENTAL
#include "Foundation/Animation/AnimationGraphPlayer.h"
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/TwoBoneIk.h"
#include "PeerRatio.h"
#include "Support/AnimationRig.h"

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::animation;

using namespace quoravel::bench::rig;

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
    RunCalModels(state, kPlayers);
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

// The graph: layer 0 a 1D tree over "speed" of clips 0 and 1; layer 1 an
// override of weight 0.5 playing a 2D tree over ("x", "y") of clips 2 to 5
// at the corners of the unit square.
struct GraphRig
{
    GraphRig() : skeleton(EngineSkeleton()), graph(core::MakeRef<AnimationGraph>(core::DefaultAllocator()))
    {
        for (int v = 0; v < kClips; ++v)
        {
            clips.push_back(EngineClip(v));
            graph->HoldClip(clips.back());
        }
        speed = graph->AddParameter(u8"speed", AnimationParameterType::Float);
        x = graph->AddParameter(u8"x", AnimationParameterType::Float);
        y = graph->AddParameter(u8"y", AnimationParameterType::Float);

        core::UniquePtr<BlendTree1D> walk = core::MakeUnique<BlendTree1D>(core::DefaultAllocator());
        walk->AddEntry(0.0f, clips[0].Get());
        walk->AddEntry(1.0f, clips[1].Get());
        walk->paramIndex = speed;
        core::UniquePtr<BlendTree2D> aim = core::MakeUnique<BlendTree2D>(core::DefaultAllocator());
        for (int corner = 0; corner < 4; ++corner)
            aim->AddEntry(float(corner % 2), float(corner / 2), clips[usize(2 + corner)].Get());
        aim->paramIndexX = x;
        aim->paramIndexY = y;

        core::UniquePtr<AnimationLayer> base = core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), u8"base");
        base->AddState(core::MakeUnique<AnimationGraphState>(
            core::DefaultAllocator(), u8"walk",
            core::UniquePtr<IAnimationStateNode>(static_cast<core::UniquePtr<BlendTree1D>&&>(walk))));
        graph->AddLayer(static_cast<core::UniquePtr<AnimationLayer>&&>(base));
        core::UniquePtr<AnimationLayer> upper = core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), u8"aim");
        upper->weight = kUpperWeight;
        upper->AddState(core::MakeUnique<AnimationGraphState>(
            core::DefaultAllocator(), u8"aim",
            core::UniquePtr<IAnimationStateNode>(static_cast<core::UniquePtr<BlendTree2D>&&>(aim))));
        graph->AddLayer(static_cast<core::UniquePtr<AnimationLayer>&&>(upper));
    }

    static constexpr float kUpperWeight = 0.5f;
    static constexpr float kSpeed = 0.3f;
    static constexpr float kX = 0.25f;
    static constexpr float kY = 0.6f;

    // The share each clip has in the graph's result: (1 - 0.5) of the 1D
    // pair and 0.5 of the 2D tree's inverse-distance weights.
    static std::vector<float> CycleWeights()
    {
        std::vector<float> weights = {(1.0f - kUpperWeight) * (1.0f - kSpeed), (1.0f - kUpperWeight) * kSpeed};
        float inverse[4];
        float sum = 0.0f;
        for (int corner = 0; corner < 4; ++corner)
        {
            float const dx = kX - float(corner % 2);
            float const dy = kY - float(corner / 2);
            inverse[corner] = 1.0f / std::sqrt(dx * dx + dy * dy);
            sum += inverse[corner];
        }
        for (float w : inverse)
            weights.push_back(kUpperWeight * w / sum);
        return weights;
    }

    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationGraph> graph;
    std::vector<core::RefPtr<AnimationClip>> clips;
    int speed = -1;
    int x = -1;
    int y = -1;
};

void GraphPlayers_Quoravel(benchmark::State& state)
{
    GraphRig rig;
    std::vector<std::unique_ptr<AnimationGraphPlayer>> players;
    for (int i = 0; i < kPlayers; ++i)
    {
        players.push_back(std::make_unique<AnimationGraphPlayer>(*rig.graph, *rig.skeleton));
        AnimationGraphPlayer& player = *players.back();
        player.SetFloat(rig.speed, GraphRig::kSpeed);
        player.SetFloat(rig.x, GraphRig::kX);
        player.SetFloat(rig.y, GraphRig::kY);
        player.Update(float(i) * 0.001f);
    }
    for (auto _ : state)
    {
        for (std::unique_ptr<AnimationGraphPlayer>& player : players)
        {
            player->Update(kStep);
            benchmark::DoNotOptimize(player->GetSkinningMatrices().Data());
        }
    }
}
BENCHMARK(GraphPlayers_Quoravel)->Name("GraphPlayers1000/Quoravel")->Unit(benchmark::kMillisecond);

void GraphPlayers_Cal3D(benchmark::State& state)
{
    std::vector<float> const weights = GraphRig::CycleWeights();
    std::vector<std::unique_ptr<CalModel>> models;
    for (int i = 0; i < kPlayers; ++i)
    {
        models.push_back(std::make_unique<CalModel>(&TheCalRig().core));
        CalMixer* const mixer = models.back()->getMixer();
        for (int v = 0; v < kClips; ++v)
            mixer->blendCycle(TheCalRig().cycles[usize(v)], weights[usize(v)], 0.0f);
        mixer->setAnimationTime(float(i) * 0.001f);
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
BENCHMARK(GraphPlayers_Cal3D)->Name("GraphPlayers1000/Cal3D")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Keys();
    TheCalRig();
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
