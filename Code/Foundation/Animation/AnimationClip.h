#pragma once
// One keyframed animation of a skeleton's bones; shared by every player that
// samples it, immutable after loading.
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::animation
{

class AnimationClip final : public core::Object
{
public:
    // "AnimationClip" in "rtti::animation", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

} // namespace foundation::animation
