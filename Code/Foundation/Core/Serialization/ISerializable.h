#pragma once
// The base of every stored object that can be created by type id; shared
// through RefPtr.

#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

class ISerializer;

class ISerializable : public Object
{
public:
    // "ISerializable" in "rtti::core", based on Object, data version 0.
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }

    // One function for both directions.
    virtual void Serialize(ISerializer& serializer) = 0;
    virtual BasicStringView<char8_t> SourceName() const { return BasicStringView<char8_t>(); }
};

} // namespace foundation::core
