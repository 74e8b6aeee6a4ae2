/*
 * Turns a stored manifest record into a ModelResource by copying its plain lists and binding the
 * assets it names through the resource manager. Meshes are unwrapped to their products, while the
 * skeleton, clips and materials stay handles. Product lists keep the record's order and length,
 * with empty entries for failures, because nodes and slot lists refer to meshes and materials by
 * index.
 */
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace foundation::model
{

namespace
{

// The handle's product when it is of `type` or derives from it.
core::Object* ProductOf(resource::ResourceHandle const* handle, core::TypeInfo const& type)
{
    // Handles a null handle, a handle without a product and a product of another type alike, so
    // callers need one null test before their static_cast.
    core::Object* const product = handle != nullptr ? handle->Get() : nullptr;
    return product != nullptr && core::IsSameOrDerivedFrom(&product->GetType(), type) ? product : nullptr;
}

void BindAlbedo(resource::ResourceManager& manager, materials::Material& material, Guid const& albedo)
{
    core::RefPtr<resource::ResourceHandle> const handle = manager.Bind(texture::Texture::StaticType(), albedo);
    // The material is changed only when the texture was built and has a view; otherwise its
    // current default texture stays.
    if (core::Object* const product = ProductOf(handle.Get(), texture::Texture::StaticType()))
        if (rhi::TextureView* const view = static_cast<texture::Texture*>(product)->View())
            material.SetDefaultTexture(u8"AlbedoMap", view);
}

} // namespace

core::RefPtr<core::Object> ModelFactory::Create(resource::ResourceManager& manager, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const object = instance.ReadObject();
    // Must come before the static_cast below, which does not check the type itself.
    if (!object || !core::IsSameOrDerivedFrom(&object->GetType(), ModelManifestSource::StaticType()))
        return core::RefPtr<core::Object>();
    ModelManifestSource const& record = static_cast<ModelManifestSource const&>(*object);

    core::RefPtr<ModelResource> model = core::MakeRef<ModelResource>(core::DefaultAllocator());
    model->nodes = record.nodes;
    model->meshSkinned = record.meshSkinned;
    model->meshMaterial = record.meshMaterial;
    model->meshMaterialSlots = record.meshMaterialSlots;
    model->skeletonParentNode = record.skeletonParentNode;

    model->meshes.Reserve(record.meshGuids.Size());
    for (usize i = 0; i < record.meshGuids.Size(); ++i)
    {
        // The flag list may be shorter than the mesh list: with 3 meshes and flags {1}, mesh 0 is
        // skinned and meshes 1 and 2 are static.
        bool const skinned = i < record.meshSkinned.Size() && record.meshSkinned[i] != 0;
        core::TypeInfo const& kind = skinned ? geometry::SkinnedMesh::StaticType() : geometry::StaticMesh::StaticType();
        core::RefPtr<resource::ResourceHandle> const handle = manager.Bind(kind, record.meshGuids[i]);
        // A null is pushed too, so that entry i still belongs to meshGuids[i] and meshSkinned[i].
        // The local handle goes away after this iteration; the model's own reference is to the
        // product.
        model->meshes.PushBack(core::RefPtr<core::Object>(ProductOf(handle.Get(), kind)));
    }

    // A nil GUID skips the bind and leaves the handle null. Neither this product nor those of the
    // clips are type-checked here, unlike the meshes.
    if (!record.skeletonGuid.IsNil())
        model->skeleton = manager.Bind(animation::Skeleton::StaticType(), record.skeletonGuid);
    model->clips.Reserve(record.animationGuids.Size());
    for (Guid const& clip : record.animationGuids)
        model->clips.PushBack(manager.Bind(animation::AnimationClip::StaticType(), clip));

    model->materials.Reserve(record.materialGuids.Size());
    for (usize j = 0; j < record.materialGuids.Size(); ++j)
    {
        core::RefPtr<resource::ResourceHandle> handle =
            manager.Bind(materials::Material::StaticType(), record.materialGuids[j]);
        // Taken before the handle is moved into the proxy below, which leaves the local one spent.
        // A null result skips only the albedo step; the handle is stored regardless, keeping
        // material index j valid.
        core::Object* const material = ProductOf(handle.Get(), materials::Material::StaticType());
        if (material != nullptr && j < record.materialAlbedo.Size() && !record.materialAlbedo[j].IsNil())
            BindAlbedo(manager, *static_cast<materials::Material*>(material), record.materialAlbedo[j]);
        model->materials.PushBack(resource::Proxy<materials::Material>(static_cast<decltype(handle)&&>(handle)));
    }

    model->boundsMin = record.boundsMin;
    model->boundsMax = record.boundsMax;
    return core::RefPtr<core::Object>(static_cast<core::RefPtr<ModelResource>&&>(model));
}

resource::ResourceFactoryDesc const kModelResourceFactories[1] = {
    resource::FactoryByDefault<ModelResource, ModelManifestSource, ModelFactory>(),
};

// The 5 is the length of "model" and has to change along with the name, as does the 1 with the
// factory array.
resource::ResourceModule const kModelResourceModule{
    core::StringView(u8"model", 5), &RegisterModelResourceTypes, {kModelResourceFactories, 1}};

} // namespace foundation::model
