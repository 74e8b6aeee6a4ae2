#pragma once
// Runs one animation graph on one skeleton: the per-instance parameters,
// every layer's state, time and cross-fade, the combined pose, a one-shot
// overlay, pose modifiers, root motion and the skinning matrices of this
// and the previous update. Players sharing a graph are updated one after
// another: each writes its blend values into the graph's trees.
#include "Foundation/Animation/AnimationGraph.h"
#include "Foundation/Animation/PoseModifierStack.h"
#include "Foundation/Animation/PoseOverlay.h"

namespace foundation::animation
{

struct AnimationGraphLayerRuntime
{
    void Reset(int state);
    void Init(usize boneCount);

    i32 m_currentState = 0;
    // Normalised, 0 to 1.
    float m_currentTime = 0.0f;
    // -1 when no state fades out.
    i32 m_previousState = -1;
    float m_previousTime = 0.0f;
    float m_transitionElapsed = 0.0f;
    // At least 0.001 s while a transition runs.
    float m_transitionDuration = 0.0f;
    bool m_transitioning = false;
    Array<Transform> m_currentPose;
    Array<Transform> m_previousPose;
};

class AnimationGraphPlayer
{
public:
    // Both must outlive the player; the graph must not lose layers or
    // states meanwhile.
    AnimationGraphPlayer(AnimationGraph& graph, Skeleton& skeleton);

    void ResetToBind();
    Skeleton& GetSkeleton() noexcept { return m_skeleton; }
    AnimationGraph& GetGraph() noexcept { return m_graph; }

    // Each reads or writes its own value slot whatever the parameter's type;
    // invalid indices are ignored or read as 0 / false.
    void SetFloat(int index, float value);
    void SetInt(int index, int value);
    void SetBool(int index, bool value);
    void SetTrigger(int index);
    float GetFloat(int index) const;
    int GetInt(int index) const;
    bool GetBool(int index) const;
    bool Valid(int index) const noexcept { return index >= 0 && usize(index) < m_parameters.Size(); }
    // By the graph's first parameter of that exact name.
    void SetFloat(StringView name, float value) { SetFloat(m_graph.FindParameter(name), value); }
    void SetInt(StringView name, int value) { SetInt(m_graph.FindParameter(name), value); }
    void SetBool(StringView name, bool value) { SetBool(m_graph.FindParameter(name), value); }
    void SetTrigger(StringView name) { SetTrigger(m_graph.FindParameter(name)); }
    Span<AnimationGraphParameter const> Params() const noexcept { return {m_parameters.Data(), m_parameters.Size()}; }
    void SetEventHandler(AnimationEventHandler handler);

    void Update(float dt);
    void SyncBlendTreeParameters();
    PoseOverlay& Overlay() noexcept { return m_overlay; }
    PoseModifierStack& Modifiers() noexcept { return m_modifiers; }
    bool ConsumeOneShotEnded();
    RootMotionDelta ConsumeRootMotion();
    // Computed when an update or edit made them stale.
    Span<Float4x4 const> GetSkinningMatrices();
    // The matrices of the last computation, without computing: safe from
    // several threads at once while nothing changes the player.
    Span<Float4x4 const> EvaluatedSkinningMatrices() const noexcept { return {m_skinning.Data(), m_skinning.Size()}; }
    bool NeedsEvaluation() const noexcept { return m_skinningDirty; }
    Span<Float4x4 const> GetPrevSkinningMatrices() const noexcept
    {
        return {m_prevSkinning.Data(), m_prevSkinning.Size()};
    }
    Span<Transform> GetLocalPoses() noexcept { return {m_localPoses.Data(), m_localPoses.Size()}; }
    int GetCurrentStateIndex(int layer) const;
    bool IsTransitioning(int layer) const;
    float GetCurrentNormalizedTime(int layer) const;
    // The state index itself is not tested.
    void ForceState(int state, int layer);

    void UpdateLayer(AnimationLayer& layer, AnimationGraphLayerRuntime& runtime, float dt, bool rootMotionLayer);
    void EvaluateTransitions(AnimationLayer& layer, AnimationGraphLayerRuntime& runtime);
    void AdvanceStateTime(AnimationGraphState& state, float& time, float dt);
    static RootMotionDelta StepRootMotion(AnimationGraphState const& state, float time, float dt, bool enabled);
    void SampleLayerPoses(AnimationLayer& layer, AnimationGraphLayerRuntime& runtime);
    void CombineLayers();

private:
    struct Binding1D
    {
        BlendTree1D* tree = nullptr;
        i32 parameter = -1;
    };
    struct Binding2D
    {
        BlendTree2D* tree = nullptr;
        i32 parameterX = -1;
        i32 parameterY = -1;
    };

    void Accumulate(RootMotionDelta const& delta);
    Transform BindOf(usize bone) const;

    AnimationGraph& m_graph;
    Skeleton& m_skeleton;
    Array<AnimationGraphLayerRuntime> m_layers;
    Array<AnimationGraphParameter> m_parameters;
    Array<Transform> m_localPoses;
    PoseModifierStack m_modifiers;
    PoseOverlay m_overlay;
    bool m_oneShotEnded = false;
    RootMotionDelta m_rootMotion;
    Array<Float4x4> m_skinning;
    Array<Float4x4> m_prevSkinning;
    bool m_skinningDirty = true;
    AnimationEventHandler m_eventHandler;
    Array<Binding1D> m_bindings1D;
    Array<Binding2D> m_bindings2D;
};

} // namespace foundation::animation
