// The IK components' frame: 1,000 characters, each with a two-bone arm, a
// three-bone aim and a two-leg foot IK on its skeletal animator over a
// probed ground, per scene update; beside the floor, which calls the three
// solvers directly on the same poses with the same probes and computes the
// same skinning matrices, so the ratio is what the component machinery costs
// (animator search, fade, fill, stack placement and the player's update).
#include "Engine/Animation/AimIkComponent.h"
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/FootIkComponent.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Animation/TwoBoneIkComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Scene/SceneSystem.h"
#include "PeerRatio.h"

#include <memory>
#include <vector>

namespace
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace fscene = foundation::scene;
using namespace engine::animation;

// The floor sizes its per-character foot states by this count and walks the crowd's matrices with
// it, so the crowd must hold exactly this many.
constexpr int kCharacters = 1000;
constexpr float kStep = 1.0f / 60.0f;

core::String Name(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// One bone of the rig: its parent is a row index, with -1 for the root, and its position is
// relative to that parent.
struct BoneRow
{
    char const* name;
    int parent;
    core::Float3 position;
};

// Parents come before their children. The floor case addresses bones by row number (arm 11, 12,
// 13; aim 2, 3, 4; legs 5 to 10; pelvis 1), so inserting or moving a row means changing those
// numbers too. Elbow and knees sit slightly off the straight line between their neighbours, which
// gives each limb a bend to start from.
BoneRow const kRig[] = {
    {"Root", -1, {0, 0, 0}},       {"Hips", 0, {0, 1, 0}},          {"Spine", 1, {0, 0.2f, 0}},
    {"Chest", 2, {0, 0.2f, 0}},    {"Neck", 3, {0, 0.2f, 0}},       {"LThigh", 1, {0.1f, 0, 0}},
    {"LKnee", 5, {0, -0.5f, 0.05f}}, {"LFoot", 6, {0, -0.45f, -0.05f}}, {"RThigh", 1, {-0.1f, 0, 0}},
    {"RKnee", 8, {0, -0.5f, 0.05f}}, {"RFoot", 9, {0, -0.45f, -0.05f}}, {"Shoulder", 3, {0.2f, 0.1f, 0}},
    {"Elbow", 11, {0.3f, 0, 0.02f}}, {"Hand", 12, {0.3f, 0, -0.02f}},
};

// Names, parents and bind positions are all filled in first, because the four calls at the end
// derive the name map, the roots, the child lists and the inverse binds from them.
core::RefPtr<fanim::Skeleton> Rig()
{
    core::RefPtr<fanim::Skeleton> skeleton = core::MakeRef<fanim::Skeleton>(core::DefaultAllocator());
    int const count = int(sizeof kRig / sizeof kRig[0]);
    // Sizes the bone array, so the loop below can write the bones by index.
    skeleton->ClearForReload(count);
    for (int i = 0; i < count; ++i)
    {
        fanim::Bone& bone = skeleton->Bones()[core::usize(i)];
        bone.name = Name(kRig[i].name);
        bone.parent = kRig[i].parent;
        bone.localBind.position = kRig[i].position;
    }
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    return skeleton;
}

// A slope under every character, so that both feet land a little apart.
class Ground final : public fscene::SceneSystem, public fscene::ISceneRayQuery
{
public:
    // Gives code that holds only a SceneSystem access to the ray query interface.
    fscene::ISceneRayQuery* AsRayQuery() override { return this; }
    bool CastRay(core::Float3 origin, core::Float3 direction, float maxDistance, core::u32 mask,
                 fscene::SceneRayHit& hit) override
    {
        (void)mask;
        // Accepts downward rays only. Written as a negated comparison it also turns away NaN, and
        // it keeps the division below from dividing by zero.
        if (!(direction.y < 0.0f))
            return false;
        // The height is read at the origin's x, which stays the same along a vertical ray. For a
        // character at x = 0 the feet at x = 0.1 and -0.1 get heights of -0.04 and -0.06.
        float const height = -0.05f + 0.1f * origin.x;
        float const t = (origin.y - height) / -direction.y;
        // A negative t means the surface lies above the ray's origin, which counts as a miss, as
        // does anything past maxDistance. On a miss the caller's hit is left untouched.
        if (t < 0.0f || t > maxDistance)
            return false;
        // t counts in lengths of direction, so it is a distance only for a direction of unit
        // length.
        hit.distance = t;
        hit.point = origin + direction * t;
        // The height rises by 0.1 per unit of x, so the upward normal is (-0.1, 1, 0) before it is
        // normalized.
        hit.normal = core::Normalized(core::Float3{-0.1f, 1.0f, 0.0f});
        return true;
    }
};

// In model space. The shoulder rests at (0.2, 1.5, 0), about 0.55 from this point, while the arm
// is about 0.60 long, so the target is within reach and the elbow has to bend.
core::Float3 const kReach{0.6f, 1.35f, 0.35f};

struct Crowd
{
    Crowd()
    {
        RegisterAnimationComponentReflection();
        scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"bench");
        scene->AddSystem<engine::render::MeshComponentManager>();
        AddAnimationSceneManagers(*scene);
        scene->AddSystem<Ground>();
        scene->SetSimulationEnabled(true);
        skeleton = Rig();
        for (int i = 0; i < kCharacters; ++i)
        {
            fscene::EntityHandle const e = scene->CreateEntity(u8"character");
            // A grid of 40 columns and 25 rows, 2 units apart: character 41 stands at (2, 0, 2).
            // Characters are moved but not rotated, and the floor case relies on that for its
            // ground normals.
            scene->SetLocalPosition(e, {float(i % 40) * 2.0f, 0.0f, float(i / 40) * 2.0f});
            scene->GetSystem<engine::render::MeshComponentManager>()->Add(e);
            scene->GetSystem<SkeletalAnimationComponentManager>()->Add(e).skeleton.SetDirect(skeleton);
            TwoBoneIkComponent& arm = scene->GetSystem<TwoBoneIkComponentManager>()->Add(e);
            arm.startBone = Name("Shoulder");
            arm.midBone = Name("Elbow");
            arm.endBone = Name("Hand");
            arm.fadeSeconds = 0.0f;
            AimIkComponent& aim = scene->GetSystem<AimIkComponentManager>()->Add(e);
            aim.bones.PushBack({Name("Spine"), 0.3f});
            aim.bones.PushBack({Name("Chest"), 0.5f});
            aim.bones.PushBack({Name("Neck"), 1.0f});
            aim.fadeSeconds = 0.0f;
            FootIkComponent& feet = scene->GetSystem<FootIkComponentManager>()->Add(e);
            feet.legs.PushBack({Name("LThigh"), Name("LKnee"), Name("LFoot"), {}});
            feet.legs.PushBack({Name("RThigh"), Name("RKnee"), Name("RFoot"), {}});
            feet.pelvisBone = Name("Hips");
            feet.fadeSeconds = 0.0f;
            // The target is given in world space, so the entity's position has to be set before
            // this: character 41 gets (2.6, 1.35, 2.35).
            SetIkTarget(*scene, e, core::TransformPoint(kReach, scene->ComposeWorldMatrix(e)));
            characters.push_back(e);
        }
        // These updates run during setup, so work done only in the first frames stays out of the
        // timing.
        for (int i = 0; i < 3; ++i)
            scene->Update(kStep);
    }

    std::unique_ptr<fscene::Scene> scene;
    core::RefPtr<fanim::Skeleton> skeleton;
    std::vector<fscene::EntityHandle> characters;
};

Crowd& TheCrowd()
{
    static Crowd crowd;
    return crowd;
}

void IkCharacters_Quoravel(benchmark::State& state)
{
    fscene::Scene& scene = *TheCrowd().scene;
    for (auto _ : state)
        scene.Update(kStep);
}
BENCHMARK(IkCharacters_Quoravel)->Name("IkCharacters1000/Quoravel")->Unit(benchmark::kMillisecond);

// The same solves, probes and skinning matrices from the bind pose, with
// the inputs the components would fill taken as given.
void IkCharacters_Floor(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    fanim::Skeleton const& skeleton = *crowd.skeleton;
    int const bones = skeleton.BoneCount();
    Ground ground;
    std::vector<core::Float4x4> worlds;
    std::vector<core::Float4x4> inverses;
    // The characters do not move, so their matrices and inverses are computed once, before the
    // timed loop.
    for (fscene::EntityHandle e : crowd.characters)
    {
        worlds.push_back(crowd.scene->ComposeWorldMatrix(e));
        inverses.push_back(core::Inverse(worlds.back()));
    }
    std::vector<core::Transform> pose(static_cast<std::size_t>(bones));
    std::vector<core::Float4x4> skinning(static_cast<std::size_t>(bones));
    std::vector<fanim::FootIkState> states(static_cast<std::size_t>(kCharacters));
    fanim::ModelPoseCache cache;
    // Rows of kRig, in the order shoulder, elbow, hand.
    fanim::TwoBoneIkChain const chain{11, 12, 13};
    fanim::TwoBoneIkSettings arm;
    arm.target = kReach;
    int const aimBones[] = {2, 3, 4};
    float const shares[] = {0.3f, 0.5f, 1.0f};
    fanim::AimIkSettings aim;
    aim.target = kReach;
    // The crowd leaves these limits, and the foot settings below, at the components' defaults. A
    // changed default has to be copied here by hand, or the two cases stop doing the same work.
    aim.maxTurn = 1.0471976f;
    aim.maxTilt = 0.7853982f;
    fanim::FootIkLeg const legs[] = {{5, 6, 7, {}}, {8, 9, 10, {}}};
    fanim::FootIkSettings foot;
    foot.pelvisDropMax = 0.3f;
    foot.maxTilt = 0.5235988f;
    foot.liftHeight = 0.15f;
    foot.raiseRate = 20.0f;
    foot.lowerRate = 8.0f;
    for (auto _ : state)
    {
        for (int c = 0; c < kCharacters; ++c)
        {
            // The solvers work on the local pose in place, so each character starts again from the
            // bind pose; otherwise it would inherit the bends of the one before.
            for (int b = 0; b < bones; ++b)
                pose[std::size_t(b)] = skeleton.Bones()[core::usize(b)].localBind;
            core::Span<core::Transform> local(pose.data(), pose.size());
            cache.Build(skeleton, local);
            (void)fanim::SolveTwoBone(skeleton, local, cache, chain, arm);
            (void)fanim::SolveAim(skeleton, local, cache, {aimBones, 3}, {shares, 3}, aim);
            fanim::FootGround grounds[2];
            for (int l = 0; l < 2; ++l)
            {
                // The probe starts 0.5 above the foot and is 1.25 long, so it reaches 0.75 below
                // it: a foot at 0.05 is probed from 0.55 down to -0.70. The legs hang from the
                // hips, so the arm and aim solves above do not move them.
                core::Float3 const at = fanim::ik::PositionOf(cache.At(legs[l].end)) + core::Float3{0, 0.5f, 0};
                fscene::SceneRayHit hit{0.0f, core::Float3::Zero, core::Float3::UnitY};
                // The ray is cast in world space and the hit point brought back to model space.
                // The normal is passed on as it is, which holds only because the characters are
                // not rotated. After a miss the leg keeps its default FootGround.
                if (ground.CastRay(core::TransformPoint(at, worlds[std::size_t(c)]), {0, -1, 0}, 1.25f, ~0u, hit))
                    grounds[l] = {true, core::TransformPoint(hit.point, inverses[std::size_t(c)]), hit.normal};
            }
            (void)fanim::SolveFootIk(skeleton, local, cache, 1, {legs, 2}, {grounds, 2}, foot,
                                     states[std::size_t(c)], kStep);
            // Runs after the last solve, so the matrices include all three. The inverse bind comes
            // first because vectors multiply from the left.
            for (int b = 0; b < bones; ++b)
                skinning[std::size_t(b)] =
                    skeleton.Bones()[core::usize(b)].inverseBind * cache.At(b);
            benchmark::DoNotOptimize(skinning.data());
        }
    }
}
BENCHMARK(IkCharacters_Floor)->Name("IkCharacters1000/Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TheCrowd();
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
