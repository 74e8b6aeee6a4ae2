#pragma once
// The input map as a stored asset, the factory that loads it through the
// resource manager, and the input feature's resource module ("input").
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Input/InputMap.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::input
{

// Holds one map; the engine treats it as immutable once loaded (the action
// runtime copies the sets it is given).
class InputMapResource final : public core::ISerializable
{
public:
    // "InputMapResource" in "rtti::input", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Serialize(core::ISerializer& serializer) override { SerializeInputMap(serializer, m_map); }

    InputMap& Map() { return m_map; }
    InputMap const& Map() const { return m_map; }

private:
    InputMap m_map;
};

// Reads the asset's stored object; no authored record, no asynchronous stages.
class InputMapFactory final : public resource::IResourceFactory
{
public:
    explicit InputMapFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return InputMapResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return InputMapResource::StaticType(); }
    // Empty when the object does not read.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

// The type in the global type registry (default domain) and in the global
// serializable registry, made empty with the default allocator.
void RegisterInputMapResource();

// One entry: InputMapFactory, made with the manager's allocator, for the
// product and cooked type InputMapResource.
extern resource::ResourceFactoryDesc const kInputResourceFactories[1];
// "input", registering with RegisterInputMapResource.
extern resource::ResourceModule const kInputResourceModule;

} // namespace foundation::input
