/*
 * Turns a shared graph into one skeleton's pose, update by update. Blend values go into the
 * graph's trees first, then each layer picks a transition, advances its normalised times and
 * samples into its own pose buffer. The layers are combined into the local pose, on which the
 * overlay and then the modifiers work. Skinning matrices are left stale until someone asks for
 * them, while root motion and the end of a one-shot pile up until consumed.
 */
#include "Foundation/Animation/AnimationGraphPlayer.h"

#include <cmath>

namespace foundation::animation
{

namespace
{

// Fade progress as a blend weight: 0.1 s into a 0.25 s fade gives 0.4, and an overshoot stays at
// 1.
float FadeWeight(float w)
{
    return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;
}

// A normalised time wrapped into [0, 1) by a floored remainder, so that a
// huge or infinite step ends at once; a non-finite time restarts at 0.
float WrapNormalized(float time)
{
    if (time >= 0.0f && time < 1.0f)
        return time;
    return WrapClipTime(time, 1.0f);
}

// Weight 0 gives a and 1 gives b: yaws of 0.2 and 0.6 at 0.25 give 0.3. Yaw is mixed as a plain
// number, without wrapping.
RootMotionDelta MixMotion(RootMotionDelta const& a, RootMotionDelta const& b, float w)
{
    return {a.translation + (b.translation - a.translation) * w, a.yaw + (b.yaw - a.yaw) * w};
}

// The rotation by w of the way from the identity to `delta` (shorter arc).
Quaternion PartOf(Quaternion delta, float w)
{
    // A quaternion and its negation are the same rotation; the one with w at or above 0 lies on
    // the identity's side, so the Slerp takes the shorter way.
    if (delta.w < 0.0f)
        delta = {-delta.x, -delta.y, -delta.z, -delta.w};
    return core::Slerp(Quaternion::Identity, delta, w);
}

} // namespace

void AnimationGraphLayerRuntime::Reset(int state)
{
    m_currentState = state;
    m_currentTime = 0.0f;
    m_previousState = -1;
    m_previousTime = 0.0f;
    m_transitionElapsed = 0.0f;
    m_transitionDuration = 0.0f;
    m_transitioning = false;
}

void AnimationGraphLayerRuntime::Init(usize boneCount)
{
    m_currentPose.Resize(boneCount);
    m_previousPose.Resize(boneCount);
}

AnimationGraphPlayer::AnimationGraphPlayer(AnimationGraph& graph, Skeleton& skeleton)
    : m_graph(graph), m_skeleton(skeleton)
{
    usize const bones = usize(skeleton.BoneCount());
    m_localPoses.Resize(bones);
    // Identity stands in until the first computation, so the first Update also hands identity
    // matrices on as the previous ones.
    m_skinning.Resize(bones, Float4x4::Identity());
    m_prevSkinning.Resize(bones, Float4x4::Identity());
    for (usize i = 0; i < bones; ++i)
        m_localPoses[i] = BindOf(i);
    // The player works on its own copy: setting a value here leaves the graph and other players
    // alone, and parameters added to the graph later have no slot here.
    m_parameters = graph.Parameters();
    for (core::UniquePtr<AnimationLayer> const& layer : graph.Layers())
    {
        AnimationGraphLayerRuntime& runtime = m_layers.EmplaceBack();
        // Runtimes are matched to the graph's layers by index, which is why one is made for each
        // layer, in order.
        runtime.Reset(layer->defaultState);
        runtime.Init(bones);
        for (core::UniquePtr<AnimationGraphState> const& state : layer->States())
        {
            IAnimationStateNode* const node = state->Node();
            if (node == nullptr)
                continue;
            if (node->Type() == int(StateNodeType::BlendTree1D))
            {
                auto* const tree = static_cast<BlendTree1D*>(node);
                // A tree without a parameter gets no binding and keeps the blend value it already
                // has.
                if (tree->paramIndex >= 0)
                    m_bindings1D.PushBack({tree, tree->paramIndex});
            }
            else if (node->Type() == int(StateNodeType::BlendTree2D))
            {
                auto* const tree = static_cast<BlendTree2D*>(node);
                // One bound axis is enough; SyncBlendTreeParameters checks each axis separately
                // and leaves an unbound one as it is.
                if (tree->paramIndexX >= 0 || tree->paramIndexY >= 0)
                    m_bindings2D.PushBack({tree, tree->paramIndexX, tree->paramIndexY});
            }
        }
    }
    ResetToBind();
}

Transform AnimationGraphPlayer::BindOf(usize bone) const
{
    Bone const* const b = m_skeleton.GetBone(int(bone));
    return b != nullptr ? b->localBind : Transform{};
}

// Only the local pose goes back to bind. States, times and parameters stay, so the next Update
// with layers present overwrites the result.
void AnimationGraphPlayer::ResetToBind()
{
    for (usize i = 0; i < m_localPoses.Size() && i < usize(m_skeleton.BoneCount()); ++i)
        m_localPoses[i] = BindOf(i);
    m_skinningDirty = true;
}

void AnimationGraphPlayer::SetFloat(int index, float value)
{
    if (Valid(index))
        m_parameters[usize(index)].floatValue = value;
}

void AnimationGraphPlayer::SetInt(int index, int value)
{
    if (Valid(index))
        m_parameters[usize(index)].intValue = value;
}

void AnimationGraphPlayer::SetBool(int index, bool value)
{
    if (Valid(index))
        m_parameters[usize(index)].boolValue = value;
}

// A trigger is the bool slot raised to true; Update passes every parameter through ConsumeTrigger
// once the layers have run.
void AnimationGraphPlayer::SetTrigger(int index)
{
    SetBool(index, true);
}

float AnimationGraphPlayer::GetFloat(int index) const
{
    return Valid(index) ? m_parameters[usize(index)].floatValue : 0.0f;
}

int AnimationGraphPlayer::GetInt(int index) const
{
    return Valid(index) ? m_parameters[usize(index)].intValue : 0;
}

bool AnimationGraphPlayer::GetBool(int index) const
{
    return Valid(index) && m_parameters[usize(index)].boolValue;
}

void AnimationGraphPlayer::SetEventHandler(AnimationEventHandler handler)
{
    m_eventHandler = static_cast<AnimationEventHandler&&>(handler);
}

// Reads the float slot whatever the parameter's type, so a value given through SetInt does not
// reach a tree. The trees belong to the shared graph, so this must run before this player samples,
// or it would use another player's values.
void AnimationGraphPlayer::SyncBlendTreeParameters()
{
    for (Binding1D const& binding : m_bindings1D)
        if (Valid(binding.parameter))
            binding.tree->blendValue = m_parameters[usize(binding.parameter)].floatValue;
    for (Binding2D const& binding : m_bindings2D)
    {
        if (Valid(binding.parameterX))
            binding.tree->blendValueX = m_parameters[usize(binding.parameterX)].floatValue;
        if (Valid(binding.parameterY))
            binding.tree->blendValueY = m_parameters[usize(binding.parameterY)].floatValue;
    }
}

void AnimationGraphPlayer::Update(float dt)
{
    // Copies the matrices as last computed. If nobody called GetSkinningMatrices since the
    // previous Update, this is an older pose than that update's.
    m_prevSkinning = m_skinning;
    SyncBlendTreeParameters();
    Array<core::UniquePtr<AnimationLayer>>& layers = m_graph.Layers();
    // Only layer 0 contributes root motion.
    for (usize j = 0; j < layers.Size() && j < m_layers.Size(); ++j)
        UpdateLayer(*layers[j], m_layers[j], dt, j == 0);
    // Waits until every layer has been updated, so that one trigger can start a transition in
    // several layers at once.
    for (AnimationGraphParameter& parameter : m_parameters)
        parameter.ConsumeTrigger();
    // Rebuilds the local pose from the layer buffers, so the overlay and modifiers below act on a
    // fresh pose and do not build up from one update to the next.
    CombineLayers();
    Span<Transform> const poses = GetLocalPoses();
    if (m_overlay.Active())
    {
        // The flag is only ever raised here, so an end stays visible until ConsumeOneShotEnded
        // reads it.
        if (m_overlay.Update(dt))
            m_oneShotEnded = true;
        m_overlay.Apply(m_skeleton, poses);
    }
    // Runs last so that modifiers see the pose with the overlay already in it.
    m_modifiers.Apply(m_skeleton, poses);
    m_skinningDirty = true;
}

void AnimationGraphPlayer::Accumulate(RootMotionDelta const& delta)
{
    // The step is relative to the facing at its start, so it is turned by the yaw gathered so far,
    // and its own yaw is added only afterwards. After a quarter turn, a step along Z is added
    // along the X axis.
    m_rootMotion.translation +=
        core::RotateVector(Quaternion::FromAxisAngle(Float3::UnitY, m_rootMotion.yaw), delta.translation);
    m_rootMotion.yaw += delta.yaw;
}

void AnimationGraphPlayer::UpdateLayer(AnimationLayer& layer, AnimationGraphLayerRuntime& runtime, float dt,
                                       bool rootMotionLayer)
{
    if (layer.GetState(runtime.m_currentState) == nullptr)
        return;
    // A running fade is not interrupted: no transition is considered until it has ended.
    if (!runtime.m_transitioning)
        EvaluateTransitions(layer, runtime);

    // Looked up again because EvaluateTransitions may have changed the index; the new one can lie
    // outside the layer, giving null.
    AnimationGraphState* const current = layer.GetState(runtime.m_currentState);
    float const t0 = runtime.m_currentTime;
    // Only a forward step reports events, as with the clip player: the nodes
    // take a looping time that fell from `from` to `to` for a wrap past the
    // end, so a step backward would fire every event outside its span.
    bool const forward = dt * (current != nullptr ? current->speed : 0.0f) > 0.0f;
    // Must be called after AdvanceStateTime, since it reports the span from t0 to the time as it
    // then stands. A null current makes forward false, so it is not dereferenced. The state fading
    // out reports no events.
    auto const fireEvents = [&]() {
        if (m_eventHandler && forward && current->Node() != nullptr)
            current->Node()->FireEvents(t0, runtime.m_currentTime, current->loop, m_eventHandler);
    };

    // Here current cannot be null: the index passed the check at the top, and only the start of a
    // transition changes it.
    if (!runtime.m_transitioning)
    {
        if (rootMotionLayer)
            Accumulate(StepRootMotion(*current, t0, dt, true));
        AdvanceStateTime(*current, runtime.m_currentTime, dt);
        fireEvents();
        SampleLayerPoses(layer, runtime);
        return;
    }

    // A destination outside the layer skips every step that needs it.
    RootMotionDelta currentDelta;
    if (rootMotionLayer && current != nullptr)
        currentDelta = StepRootMotion(*current, t0, dt, true);
    RootMotionDelta previousDelta;
    if (AnimationGraphState* const previous = layer.GetState(runtime.m_previousState))
    {
        // Has to precede AdvanceStateTime, which overwrites the start time this step is measured
        // from.
        if (rootMotionLayer)
            previousDelta = StepRootMotion(*previous, runtime.m_previousTime, dt, true);
        AdvanceStateTime(*previous, runtime.m_previousTime, dt);
    }
    if (current != nullptr)
    {
        AdvanceStateTime(*current, runtime.m_currentTime, dt);
        fireEvents();
    }
    // The update that starts a transition already counts its dt: with 0.25 s and steps of 0.1 s
    // the weights are 0.4, 0.8 and 1, and the third update ends the fade.
    runtime.m_transitionElapsed += dt;
    if (rootMotionLayer)
    {
        float const w = FadeWeight(runtime.m_transitionElapsed / runtime.m_transitionDuration);
        Accumulate(MixMotion(previousDelta, currentDelta, w));
    }
    // Cleared before sampling, so the last update of a fade samples the new state alone.
    if (runtime.m_transitionElapsed >= runtime.m_transitionDuration)
    {
        runtime.m_transitioning = false;
        runtime.m_previousState = -1;
    }
    SampleLayerPoses(layer, runtime);
}

// Picks the passing transition with the lowest priority number and starts its fade. The times
// compared are those from before this update's advance.
void AnimationGraphPlayer::EvaluateTransitions(AnimationLayer& layer, AnimationGraphLayerRuntime& runtime)
{
    AnimationGraphTransition const* winner = nullptr;
    i32 best = 2147483647;
    Span<AnimationGraphParameter const> const parameters = Params();
    for (core::UniquePtr<AnimationGraphTransition> const& transition : layer.Transitions())
    {
        // A source of -1 matches whatever state is current.
        if (transition->source != -1 && transition->source != runtime.m_currentState)
            continue;
        // Without this, a transition from any state would keep restarting its own destination.
        if (transition->destination == runtime.m_currentState)
            continue;
        // Compares normalised time. A state that does not loop stops at 1, so an exit time of 1
        // passes once it has played out.
        if (transition->hasExitTime && !(transition->exitTime <= runtime.m_currentTime))
            continue;
        if (!transition->EvaluateConditions(parameters))
            continue;
        // The strict comparison lets the earlier entry win a tie: of priorities 2, 1, 1 the second
        // is taken.
        if (transition->priority < best)
        {
            best = transition->priority;
            winner = transition.Get();
        }
    }
    if (winner == nullptr)
        return;
    // The outgoing state and time must be saved before they are overwritten below.
    runtime.m_previousState = runtime.m_currentState;
    runtime.m_currentState = winner->destination;
    runtime.m_previousTime = runtime.m_currentTime;
    runtime.m_currentTime = 0.0f;
    runtime.m_transitionElapsed = 0.0f;
    // The floor keeps the fade's division away from zero. A duration of 0 then ends within the
    // first update of 0.001 s or more.
    runtime.m_transitionDuration = core::Max(0.001f, winner->duration);
    runtime.m_transitioning = true;
}

void AnimationGraphPlayer::AdvanceStateTime(AnimationGraphState& state, float& time, float dt)
{
    float const duration = state.Duration();
    if (state.Node() == nullptr || !(duration > 0.0f))
        return;
    // Seconds become a share of the state's length: dt 0.5 at speed 2 over 4 s adds 0.25. From 0.9
    // that gives 1.15, which a looping state wraps to 0.15 and another holds at 1.
    time += dt * state.speed / duration;
    time = state.loop ? WrapNormalized(time) : (std::isnan(time) ? 0.0f : core::Clamp(time, 0.0f, 1.0f));
}

// Measures the motion of a step without changing the state's time. A looping state passes its end
// time unwrapped, such as 0.9 to 1.15, which keeps the step's length and direction; otherwise the
// clamp means a state resting at its end covers no span.
RootMotionDelta AnimationGraphPlayer::StepRootMotion(AnimationGraphState const& state, float time, float dt,
                                                     bool enabled)
{
    float const duration = state.Duration();
    if (!enabled || state.Node() == nullptr || !(duration > 0.0f))
        return {};
    float t1 = time + dt * state.speed / duration;
    if (!state.loop)
        t1 = core::Clamp(t1, 0.0f, 1.0f);
    return state.Node()->RootMotion(time, t1, state.loop);
}

void AnimationGraphPlayer::SampleLayerPoses(AnimationLayer& layer, AnimationGraphLayerRuntime& runtime)
{
    AnimationGraphState const* const current = layer.GetState(runtime.m_currentState);
    // The layer's pose buffer keeps what it last held.
    if (current == nullptr || current->Node() == nullptr)
        return;
    Span<Transform> const currentPose{runtime.m_currentPose.Data(), runtime.m_currentPose.Size()};
    AnimationGraphState const* const previous =
        runtime.m_transitioning ? layer.GetState(runtime.m_previousState) : nullptr;
    if (previous != nullptr && previous->Node() != nullptr)
    {
        Span<Transform> const previousPose{runtime.m_previousPose.Data(), runtime.m_previousPose.Size()};
        previous->Node()->Evaluate(m_skeleton, runtime.m_previousTime, previousPose);
        current->Node()->Evaluate(m_skeleton, runtime.m_currentTime, currentPose);
        // The same weight as for root motion, so pose and movement fade together. The blend is
        // written into the current pose, the only buffer CombineLayers reads.
        float const w = FadeWeight(runtime.m_transitionElapsed / runtime.m_transitionDuration);
        usize const count = previousPose.Size() < currentPose.Size() ? previousPose.Size() : currentPose.Size();
        for (usize k = 0; k < count; ++k)
            currentPose[k] = Transform::Lerp(previousPose[k], currentPose[k], w);
        return;
    }
    current->Node()->Evaluate(m_skeleton, runtime.m_currentTime, currentPose);
}

void AnimationGraphPlayer::CombineLayers()
{
    if (m_layers.IsEmpty())
    {
        ResetToBind();
        return;
    }
    // Layer 0 is copied whole as the base; its weight, mask and blend mode are not consulted.
    Array<Transform> const& base = m_layers[0].m_currentPose;
    for (usize k = 0; k < base.Size() && k < m_localPoses.Size(); ++k)
        m_localPoses[k] = base[k];
    Array<core::UniquePtr<AnimationLayer>> const& layers = m_graph.Layers();
    for (usize i = 1; i < m_layers.Size() && i < layers.Size(); ++i)
    {
        AnimationLayer const& layer = *layers[i];
        if (!(layer.weight > 0.0f))
            continue;
        Array<Transform> const& pose = m_layers[i].m_currentPose;
        BoneMask const* const mask = layer.Mask();
        for (usize k = 0; k < m_localPoses.Size() && k < pose.Size(); ++k)
        {
            // A mask weight of 0.5 on a layer of weight 0.6 gives 0.3. Bones beyond the mask's end
            // read 0 and are skipped.
            float const w = (mask != nullptr ? mask->GetWeight(int(k)) : 1.0f) * layer.weight;
            if (!(w > 0.0f))
                continue;
            Transform& local = m_localPoses[k];
            if (layer.blendMode == int(LayerBlendMode::Override))
            {
                local = Transform::Lerp(local, pose[k], w);
                continue;
            }
            // Any mode other than Override adds the pose's difference from bind onto what the
            // lower layers produced, so a layer in its bind pose changes nothing.
            Transform const bind = BindOf(k);
            local.position += (pose[k].position - bind.position) * w;
            local.rotation = PartOf(pose[k].rotation * core::Inverse(bind.rotation), w) * local.rotation;
            // The scale ratio to bind is eased from 1: a ratio of 1.2 at weight 0.5 multiplies by
            // 1.1.
            local.scale = local.scale * (Float3::One + (pose[k].scale / bind.scale - Float3::One) * w);
        }
    }
}

bool AnimationGraphPlayer::ConsumeOneShotEnded()
{
    bool const ended = m_oneShotEnded;
    m_oneShotEnded = false;
    return ended;
}

// Yaw is reset along with translation, so the next motion is expressed relative to the facing at
// this call. The caller has to apply both parts.
RootMotionDelta AnimationGraphPlayer::ConsumeRootMotion()
{
    RootMotionDelta const result = m_rootMotion;
    m_rootMotion = {};
    return result;
}

Span<Float4x4 const> AnimationGraphPlayer::GetSkinningMatrices()
{
    // However many updates went by, the matrices are computed once, from the latest pose.
    if (m_skinningDirty)
    {
        m_skeleton.ComputeSkinningMatrices({m_localPoses.Data(), m_localPoses.Size()},
                                           {m_skinning.Data(), m_skinning.Size()});
        m_skinningDirty = false;
    }
    return {m_skinning.Data(), m_skinning.Size()};
}

// During a fade this is already the destination state. -1 means there is no such layer.
int AnimationGraphPlayer::GetCurrentStateIndex(int layer) const
{
    return layer >= 0 && usize(layer) < m_layers.Size() ? m_layers[usize(layer)].m_currentState : -1;
}

bool AnimationGraphPlayer::IsTransitioning(int layer) const
{
    return layer >= 0 && usize(layer) < m_layers.Size() && m_layers[usize(layer)].m_transitioning;
}

float AnimationGraphPlayer::GetCurrentNormalizedTime(int layer) const
{
    return layer >= 0 && usize(layer) < m_layers.Size() ? m_layers[usize(layer)].m_currentTime : 0.0f;
}

// Cuts to the state without a fade; the new pose appears with the next Update. The elapsed time
// and duration may stay stale, as they are read only during a transition and set anew when one
// starts.
void AnimationGraphPlayer::ForceState(int state, int layer)
{
    if (layer < 0 || usize(layer) >= m_layers.Size())
        return;
    AnimationGraphLayerRuntime& runtime = m_layers[usize(layer)];
    runtime.m_currentState = state;
    runtime.m_currentTime = 0.0f;
    runtime.m_previousState = -1;
    runtime.m_transitioning = false;
}

} // namespace foundation::animation
