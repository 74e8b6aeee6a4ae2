/*
 * Builds scenes, skeletons, clips and graphs in code, and copies out what the animation managers
 * produce as plain vectors that a test can compare. A test makes a scene, gives an entity a mesh
 * through AddMesh, hands a skeleton and a clip or graph to a component, updates the scene and then
 * reads matrices with ScenePalette or PaletteOf. Managers are looked up through ManagerOf, which
 * needs the system to be in the scene already. Turn animates bone 1, so it needs a Chain of at
 * least two bones to have a visible effect.
 */
#pragma once
// What the animator tests share: scenes with a mesh store and the animation
// managers, small rigs with clips and graphs, a character system standing in
// for physics, and a listener that records what it is told.
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/AnimationGraphComponent.h"
#include "Engine/Animation/AnimationListener.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Animation/AnimationGraph.h"
#include "Foundation/Animation/AnimationStateNodes.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Scene/SceneSystem.h"

#include <map>
#include <memory>
#include <vector>

namespace engine::animation::testing
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace fscene = foundation::scene;
using fscene::EntityHandle;

// Mesh store first, then the animation managers; simulating unless told.
inline std::unique_ptr<fscene::Scene> MakeAnimationScene(bool withMeshes = true)
{
    RegisterAnimationComponentReflection();
    auto scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"animation");
    // Leaving the mesh store out gives a scene without a MeshComponentManager; calling AddMesh on
    // such a scene aborts in ManagerOf.
    if (withMeshes)
        scene->AddSystem<engine::render::MeshComponentManager>();
    AddAnimationSceneManagers(*scene);
    scene->SetSimulationEnabled(true);
    return scene;
}

// Looks a system up by type and aborts when the scene lacks it, so callers can chain on the
// reference without a null check. The scene owns the manager, so the reference must not outlive
// it.
template <class M>
M& ManagerOf(fscene::Scene& scene)
{
    M* manager = scene.GetSystem<M>();
    if (manager == nullptr)
        std::abort();
    return *manager;
}

inline void AddMesh(fscene::Scene& scene, EntityHandle entity)
{
    ManagerOf<engine::render::MeshComponentManager>(scene).Add(entity);
}

// A chain of `count` bones one unit apart along +Y.
inline core::RefPtr<fanim::Skeleton> Chain(int count)
{
    core::RefPtr<fanim::Skeleton> skeleton = core::MakeRef<fanim::Skeleton>(core::DefaultAllocator());
    skeleton->ClearForReload(count);
    for (int i = 0; i < count; ++i)
    {
        fanim::Bone& bone = skeleton->Bones()[core::usize(i)];
        // Bone 0 gets parent -1 and so becomes the root. Chain(3) has parents -1, 0, 1 and bind
        // heights 0, 1, 2 in model space, since the unit offsets add up along the chain.
        bone.parent = i - 1;
        bone.localBind.position = i == 0 ? core::Float3{0, 0, 0} : core::Float3{0, 1, 0};
    }
    // These four steps derive data from the bones, so they come after the loop has set parents and
    // bind positions. A test that edits a bone afterwards has to run them again.
    skeleton->BuildNameMap();
    skeleton->FindRootBones();
    skeleton->BuildChildIndices();
    skeleton->ComputeInverseBindPoses();
    return skeleton;
}

// Bone 1 turning about Z from 0 to `radians` over `duration` seconds.
inline core::RefPtr<fanim::AnimationClip> Turn(float radians, float duration = 1.0f, bool looping = true)
{
    core::RefPtr<fanim::AnimationClip> clip = core::MakeRef<fanim::AnimationClip>(core::DefaultAllocator());
    clip->duration = duration;
    clip->isLooping = looping;
    auto& track = *clip->GetOrCreateRotationTrack(1);
    fanim::Keyframe<core::Quaternion>& first = track.keyframes.EmplaceBack();
    first.time = 0.0f;
    // This second EmplaceBack may move the stored keyframes, so `first` must not be used from here
    // on; its time is set before, and its value stays at the default.
    fanim::Keyframe<core::Quaternion>& last = track.keyframes.EmplaceBack();
    last.time = duration;
    last.value = core::Quaternion::FromAxisAngle({0, 0, 1}, radians);
    return clip;
}

// A graph of one layer with one state playing `clip`, which the graph holds.
inline core::RefPtr<fanim::AnimationGraph> OneStateGraph(core::RefPtr<fanim::AnimationClip> clip)
{
    core::RefPtr<fanim::AnimationGraph> graph = core::MakeRef<fanim::AnimationGraph>(core::DefaultAllocator());
    int const index = graph->AddLayer(core::MakeUnique<fanim::AnimationLayer>(core::DefaultAllocator(), u8"base"));
    fanim::AnimationLayer& layer = *graph->Layers()[core::usize(index)];
    layer.AddState(core::MakeUnique<fanim::AnimationGraphState>(
        core::DefaultAllocator(), u8"play", core::MakeUnique<fanim::ClipStateNode>(core::DefaultAllocator(), clip.Get())));
    // The clip node was built from a raw pointer, so the graph takes the reference that keeps the
    // clip alive. The cast moves `clip` out, which is why clip.Get() has to be called earlier.
    graph->HoldClip(static_cast<core::RefPtr<fanim::AnimationClip>&&>(clip));
    return graph;
}

// Copies the matrices, so the result can be compared with a palette taken after later updates. It
// is empty when the source has no palette for the mesh.
inline std::vector<core::Float4x4> PaletteOf(fscene::ISkinningPaletteSource& source, EntityHandle mesh)
{
    fscene::SkinningPalette palette;
    if (!source.SkinningPaletteOf(mesh, palette))
        return {};
    return std::vector<core::Float4x4>(palette.current, palette.current + palette.count);
}

// The first palette the scene's systems give, as extraction asks them.
inline std::vector<core::Float4x4> ScenePalette(fscene::Scene& scene, EntityHandle mesh)
{
    for (fscene::SceneSystem* system : scene.OrderedSystems())
        if (fscene::ISkinningPaletteSource* source = system->AsSkinningPaletteSource())
        {
            std::vector<core::Float4x4> palette = PaletteOf(*source, mesh);
            if (!palette.empty())
                return palette;
        }
    return {};
}

// Physics characters as far as root motion needs them.
class TestCharacters final : public fscene::SceneSystem, public fscene::ISceneCharacterMotion
{
public:
    fscene::ISceneCharacterMotion* AsCharacterMotion() override { return this; }
    bool HasCharacter(EntityHandle entity) const override
    {
        for (EntityHandle held : characters)
            if (held == entity)
                return true;
        return false;
    }
    // Only entities listed in `characters` are recorded; a call for another entity leaves `moves`
    // unchanged, so a test fills `characters` first.
    void MoveCharacter(EntityHandle entity, core::Float3 velocity) override
    {
        if (HasCharacter(entity))
            moves.push_back({entity, velocity});
    }

    struct Move
    {
        EntityHandle entity;
        core::Float3 velocity;
    };
    std::vector<EntityHandle> characters;
    std::vector<Move> moves;
};

// Tags each event with the listener's name. Several listeners can share one log, which then shows
// the order in which they were told; the log is not owned and must outlive them.
class RecordingListener final : public IAnimationListener
{
public:
    explicit RecordingListener(char name, std::vector<std::pair<char, AnimationOneShotEnded>>* log)
        : m_name(name), m_log(log)
    {
    }
    void OnOneShotEnded(AnimationOneShotEnded const& ended) override { m_log->push_back({m_name, ended}); }

private:
    char m_name;
    std::vector<std::pair<char, AnimationOneShotEnded>>* m_log;
};

} // namespace engine::animation::testing
