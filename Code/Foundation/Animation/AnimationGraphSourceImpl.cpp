/*
 * Reads or writes the stored form of an animation graph and builds the runtime graph from it.
 * Serialization goes down the tree: the source hands over its layers, a layer its states and
 * transitions, a transition its conditions. BuildInto walks the same tree once the record is
 * filled, adding parameters first and then finished layers. For each state it calls BuildNode,
 * which turns guids into clips through ResolveClip. Nodes keep plain clip pointers, so the graph
 * is passed down as the holder that takes a reference to each clip found.
 */
#include "Foundation/Animation/AnimationGraphSource.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::animation
{

void Serialize(core::ISerializer& serializer, GraphConditionData& condition)
{
    core::SerializeKeyed(serializer, "paramIndex", condition.paramIndex);
    // Carried as the plain stored value; BuildInto casts it to ComparisonOp without a range check,
    // so the numbering of that enum is part of the saved format.
    core::SerializeKeyed(serializer, "op", condition.op);
    core::SerializeKeyed(serializer, "threshold", condition.threshold);
}

void Serialize(core::ISerializer& serializer, GraphTransitionData& transition)
{
    // BuildInto copies src and dst unchanged into the runtime transition's source and destination.
    core::SerializeKeyed(serializer, "src", transition.src);
    core::SerializeKeyed(serializer, "dst", transition.dst);
    core::SerializeKeyed(serializer, "duration", transition.duration);
    core::SerializeKeyed(serializer, "hasExitTime", transition.hasExitTime);
    core::SerializeKeyed(serializer, "exitTime", transition.exitTime);
    core::SerializeKeyed(serializer, "priority", transition.priority);
    core::SerializeKeyed(serializer, "conditions", transition.conditions);
}

void Serialize(core::ISerializer& serializer, GraphStateData& state)
{
    core::SerializeKeyed(serializer, "name", state.name);
    core::SerializeKeyed(serializer, "speed", state.speed);
    core::SerializeKeyed(serializer, "loop", state.loop);
    serializer.Key("node");
    GraphNodeData& node = state.node;
    // Selects which of the following fields BuildNode reads: clipRef for a clip, paramIndex and
    // entryThresholds for a 1D tree, paramIndexX, paramIndexY and entryPositions for a 2D tree.
    // All of them are serialized whatever the kind.
    core::SerializeKeyed(serializer, "kind", node.kind);
    core::SerializeKeyed(serializer, "clipRef", node.clipRef);
    core::SerializeKeyed(serializer, "paramIndex", node.paramIndex);
    core::SerializeKeyed(serializer, "paramIndexX", node.paramIndexX);
    core::SerializeKeyed(serializer, "paramIndexY", node.paramIndexY);
    // Thresholds and positions run parallel to entryClips, whose length sets the number of entries
    // built.
    core::SerializeKeyed(serializer, "entryThresholds", node.entryThresholds);
    core::SerializeKeyed(serializer, "entryPositions", node.entryPositions);
    core::SerializeKeyed(serializer, "entryClips", node.entryClips);
}

void Serialize(core::ISerializer& serializer, GraphLayerData& layer)
{
    core::SerializeKeyed(serializer, "name", layer.name);
    core::SerializeKeyed(serializer, "defaultState", layer.defaultState);
    core::SerializeKeyed(serializer, "blendMode", layer.blendMode);
    core::SerializeKeyed(serializer, "weight", layer.weight);
    // An empty list means the layer gets no mask at all, which differs from a mask full of zeros.
    core::SerializeKeyed(serializer, "maskWeights", layer.maskWeights);
    core::SerializeKeyed(serializer, "states", layer.states);
    core::SerializeKeyed(serializer, "transitions", layer.transitions);
}

core::TypeInfo const& AnimationGraphSource::StaticType()
{
    // A function-local static is built on the first call and shared by later ones, so the returned
    // reference stays valid and its address can stand for the type.
    static core::TypeInfo const info = core::MakeTypeInfo<AnimationGraphSource>(
        "AnimationGraphSource", "rtti::animation", &core::ISerializable::StaticType(), 0);
    return info;
}

void AnimationGraphSource::Serialize(core::ISerializer& serializer)
{
    // The five parameter arrays are parallel. BuildInto takes the count from paramNames and
    // tolerates shorter value arrays.
    core::SerializeKeyed(serializer, "paramNames", paramNames);
    core::SerializeKeyed(serializer, "paramTypes", paramTypes);
    core::SerializeKeyed(serializer, "paramFloats", paramFloats);
    core::SerializeKeyed(serializer, "paramInts", paramInts);
    core::SerializeKeyed(serializer, "paramBools", paramBools);
    core::SerializeKeyed(serializer, "layers", layers);
}

// Binds the guid, checks that the product really is a clip and lets the holder share ownership. A
// null result is an ordinary outcome: the node builders store it, and the nodes skip null clips.
AnimationClip* AnimationGraphSource::ResolveClip(resource::ResourceManager& manager, core::Guid const& guid,
                                                 AnimationGraph* holder)
{
    // A default-constructed guid marks an entry without a clip, so the manager is not asked for
    // it.
    if (guid == core::Guid())
        return nullptr;
    core::RefPtr<resource::ResourceHandle> const handle = manager.Bind(AnimationClip::StaticType(), guid);
    core::Object* const product = handle ? handle->Get() : nullptr;
    // The static_cast below checks nothing itself, so a product of another type has to be turned
    // away here.
    if (product == nullptr || !core::IsSameOrDerivedFrom(&product->GetType(), AnimationClip::StaticType()))
        return nullptr;
    auto* const clip = static_cast<AnimationClip*>(product);
    // The local handle is released on return. The reference given to the holder is what keeps the
    // clip alive for the node; with a null holder the caller must see to that itself.
    if (holder != nullptr)
        holder->HoldClip(core::RefPtr<AnimationClip>(clip));
    return clip;
}

// Builds the node for one state. Any kind other than the two blend trees, unknown values included,
// becomes a clip node.
core::UniquePtr<IAnimationStateNode> AnimationGraphSource::BuildNode(resource::ResourceManager& manager,
                                                                     core::IAllocator& allocator,
                                                                     GraphNodeData const& node, AnimationGraph* holder)
{
    if (node.kind == u8(StateNodeType::BlendTree2D))
    {
        core::UniquePtr<BlendTree2D> tree = core::MakeUnique<BlendTree2D>(allocator);
        tree->paramIndexX = node.paramIndexX;
        tree->paramIndexY = node.paramIndexY;
        // A clip without a matching position is placed at zero. Null clips are added too, so entry
        // i of the tree is still entry i of the record.
        for (usize i = 0; i < node.entryClips.Size(); ++i)
            tree->AddEntry(i < node.entryPositions.Size() ? node.entryPositions[i] : core::Float2::Zero,
                           ResolveClip(manager, node.entryClips[i], holder));
        // The cast is a move: the tree changes owner and is then held through its base class.
        return core::UniquePtr<IAnimationStateNode>(static_cast<core::UniquePtr<BlendTree2D>&&>(tree));
    }
    if (node.kind == u8(StateNodeType::BlendTree1D))
    {
        core::UniquePtr<BlendTree1D> tree = core::MakeUnique<BlendTree1D>(allocator);
        tree->paramIndex = node.paramIndex;
        // AddEntry sorts by threshold, so the record may list entries in any order: thresholds 1
        // and 0 with clips A and B end up as B, A. A missing threshold counts as 0.
        for (usize i = 0; i < node.entryClips.Size(); ++i)
            tree->AddEntry(i < node.entryThresholds.Size() ? node.entryThresholds[i] : 0.0f,
                           ResolveClip(manager, node.entryClips[i], holder));
        return core::UniquePtr<IAnimationStateNode>(static_cast<core::UniquePtr<BlendTree1D>&&>(tree));
    }
    return core::UniquePtr<IAnimationStateNode>(
        core::MakeUnique<ClipStateNode>(allocator, ResolveClip(manager, node.clipRef, holder)));
}

// Adds to the graph without clearing it. Parameter indices in nodes and conditions are copied
// without an offset, so they count from the first parameter of the graph, not of this record.
void AnimationGraphSource::BuildInto(resource::ResourceManager& manager, AnimationGraph& graph) const
{
    for (usize i = 0; i < paramNames.Size(); ++i)
    {
        auto const type = AnimationParameterType(i < paramTypes.Size() ? paramTypes[i] : 0);
        // Looked up by the index AddParameter returns, not by i. The reference is fetched anew on
        // each pass, as adding a parameter may move the earlier ones.
        AnimationGraphParameter& parameter = graph.Parameters()[usize(graph.AddParameter(paramNames[i], type))];
        // All three values are filled in whatever the type; one whose array is too short keeps the
        // default of the new parameter.
        if (i < paramFloats.Size())
            parameter.floatValue = paramFloats[i];
        if (i < paramInts.Size())
            parameter.intValue = paramInts[i];
        if (i < paramBools.Size())
            parameter.boolValue = paramBools[i] != 0;
    }
    core::IAllocator& allocator = graph.MemoryAllocator();
    for (GraphLayerData const& record : layers)
    {
        core::UniquePtr<AnimationLayer> layer = core::MakeUnique<AnimationLayer>(allocator, StringView(record.name));
        layer->defaultState = record.defaultState;
        layer->blendMode = i32(record.blendMode);
        layer->weight = record.weight;
        if (!record.maskWeights.IsEmpty())
        {
            // Sized by the record, not by a skeleton. The initial 0 is overwritten for each index
            // by the loop below.
            core::UniquePtr<BoneMask> mask = core::MakeUnique<BoneMask>(allocator, int(record.maskWeights.Size()), 0.0f);
            for (usize i = 0; i < record.maskWeights.Size(); ++i)
                mask->SetWeight(int(i), record.maskWeights[i]);
            layer->SetMask(static_cast<core::UniquePtr<BoneMask>&&>(mask));
        }
        for (GraphStateData const& stateRecord : record.states)
        {
            // The graph is the holder here, so clips found for this state live on with the graph
            // after the build.
            core::UniquePtr<AnimationGraphState> state = core::MakeUnique<AnimationGraphState>(
                allocator, StringView(stateRecord.name), BuildNode(manager, allocator, stateRecord.node, &graph));
            state->speed = stateRecord.speed;
            state->loop = stateRecord.loop;
            layer->AddState(static_cast<core::UniquePtr<AnimationGraphState>&&>(state));
        }
        for (GraphTransitionData const& transitionRecord : record.transitions)
        {
            core::UniquePtr<AnimationGraphTransition> transition = core::MakeUnique<AnimationGraphTransition>(allocator);
            transition->source = transitionRecord.src;
            transition->destination = transitionRecord.dst;
            transition->duration = transitionRecord.duration;
            transition->hasExitTime = transitionRecord.hasExitTime;
            transition->exitTime = transitionRecord.exitTime;
            transition->priority = transitionRecord.priority;
            // Conditions keep their recorded order.
            for (GraphConditionData const& condition : transitionRecord.conditions)
                transition->conditions.PushBack(
                    {condition.paramIndex, ComparisonOp(condition.op), condition.threshold});
            layer->AddTransition(static_cast<core::UniquePtr<AnimationGraphTransition>&&>(transition));
        }
        // Ownership moves to the graph last, once the layer has its mask, states and transitions.
        graph.AddLayer(static_cast<core::UniquePtr<AnimationLayer>&&>(layer));
    }
}

} // namespace foundation::animation
