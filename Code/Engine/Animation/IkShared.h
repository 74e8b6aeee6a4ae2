#pragma once
// What the three IK components' hooks and records share: bone texts, the
// chain test, target and helper entity look-ups, and text keys.
#include "Engine/Animation/IkComponent.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Scene/Entity.h"

namespace engine::animation::detail
{

inline void TextField(foundation::core::ISerializer& serializer, char const* key,
                      foundation::core::BasicString<char8_t>& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

inline foundation::core::BasicString<char8_t> MissingBoneText(foundation::core::BasicStringView<char8_t> name)
{
    return foundation::core::Format(u8"no bone named '{}' in its animator's skeleton", name);
}

// Mid below start, and end below mid or on a branch apart from the chain.
bool IsTwoBoneChain(foundation::animation::Skeleton const& skeleton, int start, int mid, int end);
// The world matrix of what `target` names; when nil, a translation to the
// script's point or the entity's own matrix. False for a missing entity.
bool TargetMatrix(foundation::scene::Scene& scene, foundation::scene::EntityRef const& target,
                  IkRuntime const& runtime, foundation::scene::EntityHandle entity,
                  foundation::core::Float4x4& out);
// The world position of a named helper entity; false when nil or missing.
bool FindPoint(foundation::scene::Scene& scene, foundation::scene::EntityRef const& reference,
               foundation::core::Float3& out);

} // namespace engine::animation::detail
