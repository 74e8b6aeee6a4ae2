/*
 * Writes and reads model manifests in a versioned, keyed form and answers which materials a mesh
 * uses. Reading and writing share one function, which looks at the payload's version before it
 * touches fields that came in later. The manifest resolves a mesh's slots to material Guids and
 * the resource gives them as indices; both fall back to all materials when there are no slot
 * lists. Registration sets the data versions on the shared type record before it lists the types.
 */
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Model/Resource/ModelResource.h"
#include "Foundation/Texture/Resource/TextureFactory.h"

namespace foundation::model
{

namespace
{

// A field added in a later layout needs a higher number here and a Stores check in
// ModelManifestSource::Serialize.
constexpr u32 kCurrentVersion = 3;
constexpr u32 kOldestVersion = 2;

// Not const: registration sets the data versions on it.
core::TypeInfo& ManifestType()
{
    static core::TypeInfo info = core::MakeTypeInfo<ModelManifestSource>("ModelManifestSource", "rtti::modelimporter",
                                                                         &core::ISerializable::StaticType(), 0);
    return info;
}

// Version 0 means the payload records none: the current layout.
bool Stores(u32 version, u32 since) noexcept
{
    // For since = 3, version 2 gives false, while 3 and 0 give true.
    return version == 0 || version >= since;
}

} // namespace

void Serialize(core::ISerializer& serializer, ModelMeshMaterialSlots& slots)
{
    core::SerializeKeyed(serializer, "slots", slots.slots);
}

void Serialize(core::ISerializer& serializer, ModelNode& node)
{
    core::SerializeKeyed(serializer, "name", node.name);
    core::SerializeKeyed(serializer, "parent", node.parent);
    core::SerializeKeyed(serializer, "t", node.t);
    core::SerializeKeyed(serializer, "r", node.r);
    core::SerializeKeyed(serializer, "s", node.s);
    core::SerializeKeyed(serializer, "mesh", node.mesh);
}

core::TypeInfo const& ModelManifestSource::StaticType()
{
    return ManifestType();
}

void ModelManifestSource::Serialize(core::ISerializer& serializer)
{
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    // Writing ignores the serializer's version and uses 3, so both checks below pass and the full
    // layout goes out.
    u32 const version = reading ? serializer.Version() : kCurrentVersion;
    core::SerializeKeyed(serializer, "meshGuids", meshGuids);
    core::SerializeKeyed(serializer, "meshSkinned", meshSkinned);
    core::SerializeKeyed(serializer, "meshMaterial", meshMaterial);
    if (Stores(version, 2))
        core::SerializeKeyed(serializer, "meshMaterialSlots", meshMaterialSlots);
    core::SerializeKeyed(serializer, "collisionGuids", collisionGuids);
    core::SerializeKeyed(serializer, "materialGuids", materialGuids);
    core::SerializeKeyed(serializer, "materialAlbedo", materialAlbedo);
    core::SerializeKeyed(serializer, "nodes", nodes);
    core::SerializeKeyed(serializer, "skeletonGuid", skeletonGuid);
    // A version 2 payload skips this, and the member keeps the value it had before the read.
    if (Stores(version, 3))
        core::SerializeKeyed(serializer, "skeletonParentNode", skeletonParentNode);
    core::SerializeKeyed(serializer, "animationGuids", animationGuids);
    core::SerializeKeyed(serializer, "boundsMin", boundsMin);
    core::SerializeKeyed(serializer, "boundsMax", boundsMax);
}

void ModelManifestSource::MeshMaterialGuids(usize mesh, core::Array<Guid>& out) const
{
    out.Clear();
    if (meshMaterialSlots.IsEmpty())
    {
        for (Guid const& id : materialGuids)
            out.PushBack(id);
        return;
    }
    // Slot lists exist but not for this mesh: the answer is no materials, not the fallback above.
    if (mesh >= meshMaterialSlots.Size())
        return;
    // A slot without a material still adds a default Guid, so results stay in step with the slots:
    // with two materials, slots 1, -1, 5 give the second Guid and two default ones.
    for (i32 const slot : meshMaterialSlots[mesh].slots)
        out.PushBack(slot >= 0 && usize(slot) < materialGuids.Size() ? materialGuids[usize(slot)] : Guid());
}

core::TypeInfo const& ModelResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<ModelResource>("ModelResource", "rtti::modelimporter", &core::Object::StaticType(), 0);
    return info;
}

void ModelResource::MeshMaterialIndices(usize mesh, core::Array<int>& out) const
{
    out.Clear();
    if (meshMaterialSlots.IsEmpty())
    {
        for (usize i = 0; i < materials.Size(); ++i)
            out.PushBack(int(i));
        return;
    }
    if (mesh >= meshMaterialSlots.Size())
        return;
    // Slots are copied as stored, negative ones and those past materials included, so test an
    // entry before indexing with it.
    for (i32 const slot : meshMaterialSlots[mesh].slots)
        out.PushBack(slot);
}

void RegisterModelResourceTypes()
{
    core::TypeInfo& manifest = ManifestType();
    // Set before the Register calls below, so that the record already carries its version range, 2
    // to 3, when the registries receive it.
    manifest.dataVersion = kCurrentVersion;
    manifest.minDataVersion = kOldestVersion;
    manifest.readsOlderVersions = true;
    // Both registries keep the first record of an id, so the types that the
    // other modules register too are not listed twice.
    core::GlobalTypeRegistry().Register(ModelManifestSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<ModelManifestSource>(core::GlobalSerializableRegistry());
    core::GlobalTypeRegistry().Register(ModelResource::StaticType(), core::kRuntimeTypeDomain);
    geometry::RegisterGeometryResourceTypes();
    materials::RegisterMaterialResourceTypes();
    texture::RegisterTextureResource();
    animation::RegisterAnimationResourceTypes();
}

} // namespace foundation::model
