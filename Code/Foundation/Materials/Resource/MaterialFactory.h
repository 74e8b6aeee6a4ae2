#pragma once
// Builds Material products from MaterialSource records, synchronously: the
// shader from its asset or by name, the layout, defaults and effect groups
// from the record, the shader's declared effects, and a texture asset's view
// as the default of each texture slot. The materials' resource module.
#include "Foundation/Materials/Resource/MaterialResource.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::shaders
{
class ShaderSystem;
} // namespace foundation::shaders

namespace foundation::materials
{

class MaterialFactory final : public resource::IResourceFactory
{
public:
    MaterialFactory() : m_allocator(core::DefaultAllocator()) {}
    // The shader system may be null.
    MaterialFactory(core::IAllocator& allocator, shaders::ShaderSystem* shaderSystem)
        : m_allocator(allocator), m_shaderSystem(shaderSystem)
    {
    }

    core::TypeInfo const& ProductType() const override { return Material::StaticType(); }
    core::TypeInfo const& CookedType() const override { return MaterialSource::StaticType(); }
    // Empty without a MaterialSource, or for a "forward" record that lacks a
    // property the shader needs (logged on "Materials"). Texture problems
    // are logged and leave the slot on its fallback.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

    shaders::ShaderSystem* GetShaderSystem() const noexcept { return m_shaderSystem; }

private:
    core::IAllocator& m_allocator;
    shaders::ShaderSystem* m_shaderSystem = nullptr;
};

// True unless the record's shader name is exactly "forward" and one of
// "EmissiveColor", "OcclusionStrength", "NormalScale", "AlphaCutoff" is
// missing; then the first missing one is written through `missing`.
bool ForwardMaterialSourceIsComplete(MaterialSource const& source, StringView* missing);

// A new material laid out from the record with `shaderName` as its shader.
// Entries past the end of the shorter property arrays are 0; address modes
// that name no mode are Repeat.
core::RefPtr<Material> MaterialFromSource(core::IAllocator& allocator, MaterialSource const& source,
                                          StringView shaderName);

// The record's effect groups, each property bound at its index in the group.
void RestoreEffectGroups(MaterialSource const& source, Material& material);

// MaterialSource (serializable) and Material in the global registries.
void RegisterMaterialResourceTypes();

// MaterialFactory for Material from MaterialSource, made with the resource
// services' ShaderSystem when they offer one, else without.
extern resource::ResourceFactoryDesc const kMaterialsResourceFactories[1];
// "materials", registering with RegisterMaterialResourceTypes.
extern resource::ResourceModule const kMaterialsResourceModule;

} // namespace foundation::materials
