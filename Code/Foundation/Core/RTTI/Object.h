#pragma once
// Root of the reflected classes: reference counted, and able to name its
// dynamic type.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"

namespace foundation::core
{

class Object : public RefCounted
{
public:
    ~Object() override = default;

    // "Object" in "rtti::core": no base and no members. Built on first use and
    // never registered by the core itself.
    static TypeInfo const& StaticType();
    virtual TypeInfo const& GetType() const { return StaticType(); }
};

} // namespace foundation::core
