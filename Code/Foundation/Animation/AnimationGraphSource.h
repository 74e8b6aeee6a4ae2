#pragma once
// The cooked animation graph record: parameters as parallel arrays, then
// the layers with their states, nodes, transitions and conditions, each
// element a flat run of keyed values. Clips are named by GUID and bound
// through the resource manager while the graph is built.
#include "Foundation/Animation/AnimationGraph.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Serialization/Serializer.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::animation
{

struct GraphNodeData
{
    // 1: 1D tree, 2: 2D tree, anything else a clip node.
    u8 kind = 0;
    core::Guid clipRef;
    i32 paramIndex = -1;
    i32 paramIndexX = -1;
    i32 paramIndexY = -1;
    Array<float> entryThresholds;
    Array<core::Float2> entryPositions;
    // Their count is the entry count.
    Array<core::Guid> entryClips;
};

struct GraphStateData
{
    String name;
    float speed = 1.0f;
    bool loop = true;
    GraphNodeData node;
};

struct GraphConditionData
{
    i32 paramIndex = 0;
    u8 op = 0;
    float threshold = 0.0f;
};

struct GraphTransitionData
{
    i32 src = -1;
    i32 dst = 0;
    float duration = 0.25f;
    bool hasExitTime = false;
    float exitTime = 1.0f;
    i32 priority = 0;
    Array<GraphConditionData> conditions;
};

struct GraphLayerData
{
    String name;
    i32 defaultState = 0;
    u8 blendMode = 0;
    float weight = 1.0f;
    // Empty: no mask.
    Array<float> maskWeights;
    Array<GraphStateData> states;
    Array<GraphTransitionData> transitions;
};

// Each the element's keys in order, with no object around them; a state's
// node keys follow the key "node", which the first of them supersedes.
void Serialize(core::ISerializer& serializer, GraphConditionData& condition);
void Serialize(core::ISerializer& serializer, GraphTransitionData& transition);
void Serialize(core::ISerializer& serializer, GraphStateData& state);
void Serialize(core::ISerializer& serializer, GraphLayerData& layer);

class AnimationGraphSource final : public core::ISerializable
{
public:
    // "AnimationGraphSource" in "rtti::animation", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Serialize(core::ISerializer& serializer) override;

    // Appends the record's parameters and layers to an empty graph, which
    // holds every clip it resolves. Indices are carried over unchecked.
    void BuildInto(resource::ResourceManager& manager, AnimationGraph& graph) const;
    // With a holder, each resolved clip is kept alive by it.
    static core::UniquePtr<IAnimationStateNode> BuildNode(resource::ResourceManager& manager,
                                                          core::IAllocator& allocator, GraphNodeData const& node,
                                                          AnimationGraph* holder = nullptr);
    // Null for a zero GUID, a failed bind or a product that is no clip.
    static AnimationClip* ResolveClip(resource::ResourceManager& manager, core::Guid const& guid,
                                      AnimationGraph* holder = nullptr);

    Array<String> paramNames;
    Array<u8> paramTypes;
    Array<float> paramFloats;
    Array<i32> paramInts;
    Array<u8> paramBools;
    Array<GraphLayerData> layers;
};

} // namespace foundation::animation

namespace foundation::core::detail
{

template <>
inline constexpr bool kSerializesAsValue<animation::GraphConditionData> = true;
template <>
inline constexpr bool kSerializesAsValue<animation::GraphTransitionData> = true;
template <>
inline constexpr bool kSerializesAsValue<animation::GraphStateData> = true;
template <>
inline constexpr bool kSerializesAsValue<animation::GraphLayerData> = true;

} // namespace foundation::core::detail
