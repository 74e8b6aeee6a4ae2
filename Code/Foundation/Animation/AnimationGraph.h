#pragma once
// The definition of a layered animation state machine: named parameters,
// conditioned transitions between states that play state nodes, and layers
// combined over the base layer with weights, blend modes and bone masks.
// Players keep every per-instance value; only the blend trees carry the
// value the running player writes into them.
#include "Foundation/Animation/AnimationStateNodes.h"

namespace foundation::animation
{

enum class AnimationParameterType : i32
{
    Float = 0,
    Int = 1,
    Bool = 2,
    // Uses the bool slot, set until consumed.
    Trigger = 3,
};

// Codes above 5 never hold.
enum class ComparisonOp : i32
{
    Equal = 0,
    NotEqual = 1,
    Greater = 2,
    Less = 3,
    GreaterOrEqual = 4,
    LessOrEqual = 5,
};

// Every non-zero mode counts as Additive.
enum class LayerBlendMode : i32
{
    Override = 0,
    Additive = 1,
};

struct AnimationGraphParameter
{
    AnimationGraphParameter() = default;
    AnimationGraphParameter(StringView name_, AnimationParameterType type_) : type(type_), name(name_) {}

    String const& Name() const noexcept { return name; }
    void ConsumeTrigger() noexcept
    {
        if (type == AnimationParameterType::Trigger)
            boolValue = false;
    }

    AnimationParameterType type = AnimationParameterType::Float;
    float floatValue = 0.0f;
    i32 intValue = 0;
    bool boolValue = false;
    String name;
};

struct AnimationGraphCondition
{
    AnimationGraphCondition() = default;
    AnimationGraphCondition(int paramIndex_, ComparisonOp op_, float threshold_)
        : paramIndex(paramIndex_), op(op_), threshold(threshold_)
    {
    }

    // Bools and triggers compare equal or not equal to threshold > 0.5 and
    // otherwise read as themselves; ints compare as floats.
    bool Evaluate(AnimationGraphParameter const* parameter) const;
    bool CompareFloat(float x) const;

    i32 paramIndex = 0;
    ComparisonOp op = ComparisonOp::Equal;
    float threshold = 0.0f;
};

struct AnimationGraphTransition
{
    Array<AnimationGraphCondition>& Conditions() noexcept { return conditions; }
    Array<AnimationGraphCondition> const& Conditions() const noexcept { return conditions; }
    void AddBoolCondition(int paramIndex, bool value);
    void AddFloatCondition(int paramIndex, ComparisonOp op, float threshold);
    void AddIntCondition(int paramIndex, ComparisonOp op, int threshold);
    // True without conditions; a condition on a missing parameter fails.
    bool EvaluateConditions(Span<AnimationGraphParameter const> parameters) const;

    // -1: any state.
    i32 source = -1;
    i32 destination = 0;
    float duration = 0.25f;
    bool hasExitTime = false;
    float exitTime = 1.0f;
    // The lowest wins.
    i32 priority = 0;
    Array<AnimationGraphCondition> conditions;
};

// One weight per bone index.
class BoneMask
{
public:
    // Weights are stored unclamped here.
    BoneMask(int boneCount, float weight);

    int BoneCount() const noexcept { return int(m_weights.Size()); }
    Span<float const> Weights() const noexcept { return {m_weights.Data(), m_weights.Size()}; }
    float GetWeight(int bone) const noexcept;
    // Clamped to [0, 1]; an index outside the mask is ignored.
    void SetWeight(int bone, float weight);
    void SetAll(float weight);
    // The bone and its whole subtree; ends on cyclic children lists.
    void SetBoneChainWeight(Skeleton const& skeleton, int bone, float weight);

private:
    Array<float> m_weights;
};

class AnimationGraphState
{
public:
    AnimationGraphState(StringView name, IAnimationStateNode* node) : m_name(name), m_node(node) {}
    // Owns the node, also an empty one.
    AnimationGraphState(StringView name, core::UniquePtr<IAnimationStateNode> node);

    String const& Name() const noexcept { return m_name; }
    IAnimationStateNode* Node() const noexcept { return m_node; }
    bool OwnsNode() const noexcept { return m_ownsNode; }
    float Duration() const { return m_node != nullptr ? m_node->Duration() : 0.0f; }

    float speed = 1.0f;
    bool loop = true;

private:
    String m_name;
    IAnimationStateNode* m_node = nullptr;
    core::UniquePtr<IAnimationStateNode> m_ownedNode;
    bool m_ownsNode = false;
};

class AnimationLayer
{
public:
    explicit AnimationLayer(StringView name) : m_name(name) {}

    String const& Name() const noexcept { return m_name; }
    Array<core::UniquePtr<AnimationGraphState>>& States() noexcept { return m_states; }
    Array<core::UniquePtr<AnimationGraphState>> const& States() const noexcept { return m_states; }
    Array<core::UniquePtr<AnimationGraphTransition>>& Transitions() noexcept { return m_transitions; }
    Array<core::UniquePtr<AnimationGraphTransition>> const& Transitions() const noexcept { return m_transitions; }
    BoneMask const* Mask() const noexcept { return m_mask.Get(); }
    void SetMask(core::UniquePtr<BoneMask> mask) { m_mask = static_cast<core::UniquePtr<BoneMask>&&>(mask); }
    int AddState(core::UniquePtr<AnimationGraphState> state);
    void AddTransition(core::UniquePtr<AnimationGraphTransition> transition);
    AnimationGraphState* GetState(int index) const noexcept;
    int FindStateIndex(StringView name) const;

    i32 defaultState = 0;
    // LayerBlendMode; layer 0's is never consulted.
    i32 blendMode = 0;
    float weight = 1.0f;

private:
    String m_name;
    Array<core::UniquePtr<AnimationGraphState>> m_states;
    Array<core::UniquePtr<AnimationGraphTransition>> m_transitions;
    core::UniquePtr<BoneMask> m_mask;
};

class AnimationGraph final : public core::Object
{
public:
    // "AnimationGraph" in "rtti::animation", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Array<AnimationGraphParameter>& Parameters() noexcept { return m_parameters; }
    Array<AnimationGraphParameter> const& Parameters() const noexcept { return m_parameters; }
    Array<core::UniquePtr<AnimationLayer>>& Layers() noexcept { return m_layers; }
    Array<core::UniquePtr<AnimationLayer>> const& Layers() const noexcept { return m_layers; }
    // Duplicate names are accepted.
    int AddParameter(StringView name, AnimationParameterType type);
    int FindParameter(StringView name) const;
    AnimationGraphParameter* GetParameter(int index) noexcept;
    int AddLayer(core::UniquePtr<AnimationLayer> layer);

    // Keeps a clip the graph's nodes point at alive as long as the graph:
    // the resource manager may reload or collect its own object meanwhile.
    void HoldClip(core::RefPtr<AnimationClip> clip);
    usize HeldClipCount() const noexcept { return m_heldClips.Size(); }

private:
    // Layers go first: their nodes point at the held clips.
    Array<core::RefPtr<AnimationClip>> m_heldClips;
    Array<AnimationGraphParameter> m_parameters;
    Array<core::UniquePtr<AnimationLayer>> m_layers;
};

} // namespace foundation::animation
