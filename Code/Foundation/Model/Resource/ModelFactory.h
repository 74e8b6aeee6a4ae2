#pragma once
// Builds ModelResource products from ModelManifestSource records by binding,
// at once, every mesh, the skeleton, the clips, every material and each
// material's albedo texture. The model resource module.
#include "Foundation/Model/Resource/ModelResource.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::model
{

class ModelFactory final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return ModelResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return ModelManifestSource::StaticType(); }
    // Empty only without a model record; every other problem leaves an empty
    // entry (a null mesh, a handle without a product) and is not logged. An
    // albedo texture becomes the shared material's "AlbedoMap" for every
    // user of that material.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
};

// ModelFactory for ModelResource from ModelManifestSource.
extern resource::ResourceFactoryDesc const kModelResourceFactories[1];
// "model", registering with RegisterModelResourceTypes.
extern resource::ResourceModule const kModelResourceModule;

} // namespace foundation::model
