#pragma once
// The bone hierarchy animated characters are posed on; shared by every
// player that animates it, immutable after loading.
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::animation
{

class Skeleton final : public core::Object
{
public:
    // "Skeleton" in "rtti::animation", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

} // namespace foundation::animation
