#pragma once
// The lookup of assets by Guid or by path through which the resource manager,
// scene loading and the application reach content, whatever database (one
// mount, or a layered pair) answers.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::content
{

class Group;
class Instance;

class IContentDatabase
{
public:
    virtual ~IContentDatabase() = default;

    virtual Group* RootGroup() = 0;
    // Null when no asset has the Guid (the nil Guid never has one).
    virtual Instance* GetInstance(core::Guid const& id) = 0;
    // A '/'-separated path without extension; null when it names no asset.
    virtual Instance* GetInstance(core::StringView path) = 0;
    // The asset's object read from its envelope; empty on any failure.
    virtual core::RefPtr<core::ISerializable> ReadObject(core::Guid const& id) = 0;
};

} // namespace foundation::content
