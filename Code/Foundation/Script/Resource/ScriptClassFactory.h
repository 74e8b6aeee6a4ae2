#pragma once
// Builds a ScriptClass from a cooked ScriptClassSource, always synchronously
// on the main thread; and the resource module that offers it.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Resource/ResourceModule.h"

namespace foundation::script
{

class ScriptClassFactory final : public resource::IResourceFactory
{
public:
    explicit ScriptClassFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override;
    core::TypeInfo const& CookedType() const override;
    // Null when the asset does not read, holds another type or another data
    // version.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

// Registers ScriptClassSource (data version 2) and ScriptClass with the global
// type registry and the record's creator with the serializable registry.
void RegisterScriptResource();

// The module "script": RegisterScriptResource and one factory building
// ScriptClass from ScriptClassSource.
extern resource::ResourceModule const kScriptResourceModule;

} // namespace foundation::script
