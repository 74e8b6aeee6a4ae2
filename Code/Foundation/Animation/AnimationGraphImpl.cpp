/*
 * Builds and queries the data that players share: parameters, layers of states, transitions with
 * their conditions, and per-bone weight masks. Elements are appended and then referred to by
 * index, so a condition names its parameter, and a transition its states, by position. Condition
 * tests read the parameters passed in rather than the graph's own, which lets each player test its
 * private copies.
 */
#include "Foundation/Animation/AnimationGraph.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace foundation::animation
{

namespace
{

// Equal and NotEqual share this tolerance while the ordered comparisons use none: against a
// threshold of 1, 0.99995 passes Equal but not GreaterOrEqual.
constexpr float kEqualWithin = 0.0001f;

float Clamp01(float w)
{
    // NaN fails the first comparison and becomes 0.
    return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;
}

} // namespace

bool AnimationGraphCondition::CompareFloat(float x) const
{
    switch (op)
    {
    case ComparisonOp::Equal:
        return core::Abs(x - threshold) < kEqualWithin;
    case ComparisonOp::NotEqual:
        return core::Abs(x - threshold) >= kEqualWithin;
    case ComparisonOp::Greater:
        return x > threshold;
    case ComparisonOp::Less:
        return x < threshold;
    case ComparisonOp::GreaterOrEqual:
        return x >= threshold;
    case ComparisonOp::LessOrEqual:
        return x <= threshold;
    }
    // An op outside the listed values matches no case and fails the condition.
    return false;
}

bool AnimationGraphCondition::Evaluate(AnimationGraphParameter const* parameter) const
{
    if (parameter == nullptr)
        return false;
    switch (parameter->type)
    {
    case AnimationParameterType::Bool:
    case AnimationParameterType::Trigger:
        // The threshold stands for a bool, true above 0.5, matching the 1 and 0 that
        // AddBoolCondition stores. The remaining operators ignore it and pass when the value is
        // true.
        if (op == ComparisonOp::Equal)
            return parameter->boolValue == (threshold > 0.5f);
        if (op == ComparisonOp::NotEqual)
            return parameter->boolValue != (threshold > 0.5f);
        return parameter->boolValue;
    case AnimationParameterType::Int:
        return CompareFloat(float(parameter->intValue));
    case AnimationParameterType::Float:
        return CompareFloat(parameter->floatValue);
    }
    return false;
}

void AnimationGraphTransition::AddBoolCondition(int paramIndex, bool value)
{
    conditions.PushBack({paramIndex, ComparisonOp::Equal, value ? 1.0f : 0.0f});
}

void AnimationGraphTransition::AddFloatCondition(int paramIndex, ComparisonOp op, float threshold)
{
    conditions.PushBack({paramIndex, op, threshold});
}

void AnimationGraphTransition::AddIntCondition(int paramIndex, ComparisonOp op, int threshold)
{
    conditions.PushBack({paramIndex, op, float(threshold)});
}

bool AnimationGraphTransition::EvaluateConditions(Span<AnimationGraphParameter const> parameters) const
{
    for (AnimationGraphCondition const& condition : conditions)
    {
        // Must come before the subscript: a bad index, such as the -1 of a failed lookup, blocks
        // the whole transition.
        if (condition.paramIndex < 0 || usize(condition.paramIndex) >= parameters.Size())
            return false;
        if (!condition.Evaluate(&parameters[usize(condition.paramIndex)]))
            return false;
    }
    // An empty list gets here too, so a transition without conditions passes.
    return true;
}

BoneMask::BoneMask(int boneCount, float weight)
{
    // A negative count gives an empty mask, which reads as 0 for every index.
    m_weights.Resize(boneCount > 0 ? usize(boneCount) : 0, weight);
}

float BoneMask::GetWeight(int bone) const noexcept
{
    return bone >= 0 && usize(bone) < m_weights.Size() ? m_weights[usize(bone)] : 0.0f;
}

void BoneMask::SetWeight(int bone, float weight)
{
    if (bone >= 0 && usize(bone) < m_weights.Size())
        m_weights[usize(bone)] = Clamp01(weight);
}

void BoneMask::SetAll(float weight)
{
    for (float& w : m_weights)
        w = Clamp01(weight);
}

// Sets the bone and its descendants by a depth-first walk; bones outside that subtree keep their
// weights.
void BoneMask::SetBoneChainWeight(Skeleton const& skeleton, int bone, float weight)
{
    if (!skeleton.InBounds(bone))
        return;
    float const w = Clamp01(weight);
    // An explicit stack with a visited flag per bone: children lists may hold
    // a bone under itself or a cycle, and chains may be deep.
    Array<u8> visited;
    visited.Resize(usize(skeleton.BoneCount()), 0);
    Array<i32> pending;
    pending.PushBack(bone);
    while (!pending.IsEmpty())
    {
        int const current = pending.Back();
        pending.PopBack();
        // Children are pushed unchecked, so bad indices and bones already done are dropped here.
        if (!skeleton.InBounds(current) || visited[usize(current)] != 0)
            continue;
        visited[usize(current)] = 1;
        SetWeight(current, w);
        for (i32 const child : skeleton.GetBone(current)->children)
            pending.PushBack(child);
    }
}

// node.Get() has to run before node is moved from. Members initialise in declaration order, not in
// the order written here, so m_node must be declared ahead of m_ownedNode.
AnimationGraphState::AnimationGraphState(StringView name, core::UniquePtr<IAnimationStateNode> node)
    : m_name(name), m_node(node.Get()), m_ownedNode(static_cast<core::UniquePtr<IAnimationStateNode>&&>(node)),
      m_ownsNode(true)
{
}

int AnimationLayer::AddState(core::UniquePtr<AnimationGraphState> state)
{
    m_states.PushBack(static_cast<core::UniquePtr<AnimationGraphState>&&>(state));
    return int(m_states.Size() - 1);
}

void AnimationLayer::AddTransition(core::UniquePtr<AnimationGraphTransition> transition)
{
    m_transitions.PushBack(static_cast<core::UniquePtr<AnimationGraphTransition>&&>(transition));
}

// Gives null for -1 as well, which the player relies on when no state fades out.
AnimationGraphState* AnimationLayer::GetState(int index) const noexcept
{
    return index >= 0 && usize(index) < m_states.Size() ? m_states[usize(index)].Get() : nullptr;
}

int AnimationLayer::FindStateIndex(StringView name) const
{
    for (usize i = 0; i < m_states.Size(); ++i)
        if (m_states[i]->Name() == name)
            return int(i);
    return -1;
}

core::TypeInfo const& AnimationGraph::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<AnimationGraph>("AnimationGraph", "rtti::animation", &core::Object::StaticType(), 0);
    return info;
}

int AnimationGraph::AddParameter(StringView name, AnimationParameterType type)
{
    m_parameters.EmplaceBack(name, type);
    return int(m_parameters.Size() - 1);
}

// Among duplicate names the first added wins. The -1 of a miss can go straight to the player's
// setters, which ignore it.
int AnimationGraph::FindParameter(StringView name) const
{
    for (usize i = 0; i < m_parameters.Size(); ++i)
        if (m_parameters[i].name == name)
            return int(i);
    return -1;
}

AnimationGraphParameter* AnimationGraph::GetParameter(int index) noexcept
{
    return index >= 0 && usize(index) < m_parameters.Size() ? &m_parameters[usize(index)] : nullptr;
}

int AnimationGraph::AddLayer(core::UniquePtr<AnimationLayer> layer)
{
    m_layers.PushBack(static_cast<core::UniquePtr<AnimationLayer>&&>(layer));
    return int(m_layers.Size() - 1);
}

// The stored reference keeps the clip alive for nodes that hold only a raw pointer; null is
// dropped.
void AnimationGraph::HoldClip(core::RefPtr<AnimationClip> clip)
{
    if (clip)
        m_heldClips.PushBack(static_cast<core::RefPtr<AnimationClip>&&>(clip));
}

} // namespace foundation::animation
