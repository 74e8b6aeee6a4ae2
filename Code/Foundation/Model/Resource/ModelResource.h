#pragma once
// What an imported model consists of, as stored and as built: the manifest
// record names every piece by the GUID of an asset of its own (meshes,
// materials, albedo textures, collision meshes, skeleton, clips) beside the
// node hierarchy and the bounds; the model product holds the built meshes
// and the handles of the rest.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Resource/Proxy.h"

namespace foundation::model
{

using core::Float3;
using core::Guid;
using core::i32;
using core::u32;
using core::u8;
using core::usize;
using String = core::BasicString<char8_t>;

// The material index of each submesh slot of one mesh.
struct ModelMeshMaterialSlots
{
    core::Array<i32> slots;
};

// One object with the key "slots".
void Serialize(core::ISerializer& serializer, ModelMeshMaterialSlots& slots);

struct ModelNode
{
    String name;
    // -1 for a root.
    i32 parent = -1;
    Float3 t{0.0f, 0.0f, 0.0f};
    core::Quaternion r;
    Float3 s{1.0f, 1.0f, 1.0f};
    // Index into the model's meshes, -1 for none.
    i32 mesh = -1;
};

// The keys "name", "parent", "t", "r", "s", "mesh" with no object of their
// own around them, also inside the "nodes" array.
void Serialize(core::ISerializer& serializer, ModelNode& node);

class ModelManifestSource final : public core::ISerializable
{
public:
    // "ModelManifestSource" in "rtti::modelimporter", based on ISerializable.
    // Made without a data version: RegisterModelResourceTypes gives it
    // version 3, reading 2 as well.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Every key in one fixed order; "skeletonParentNode" is read from
    // version 3 on, and stays -2 for a version 2 record.
    void Serialize(core::ISerializer& serializer) override;

    // The material GUID of each submesh slot of `mesh` (nil for a slot
    // outside the materials); every material without slot lists, nothing
    // for a mesh beyond them.
    void MeshMaterialGuids(usize mesh, core::Array<Guid>& out) const;

    core::Array<Guid> meshGuids;
    // Non-zero: the mesh is skinned. A missing entry means static.
    core::Array<u8> meshSkinned;
    // Kept and copied to the product; no lookup uses it.
    core::Array<i32> meshMaterial;
    core::Array<ModelMeshMaterialSlots> meshMaterialSlots;
    // Stored only; the factory does not bind them.
    core::Array<Guid> collisionGuids;
    core::Array<Guid> materialGuids;
    // Per material: a texture asset to become its "AlbedoMap", nil for none.
    core::Array<Guid> materialAlbedo;
    core::Array<ModelNode> nodes;
    Guid skeletonGuid;
    i32 skeletonParentNode = -2;
    core::Array<Guid> animationGuids;
    Float3 boundsMin{0.0f, 0.0f, 0.0f};
    Float3 boundsMax{0.0f, 0.0f, 0.0f};
};

// A built model. Meshes are held as products, materials, the skeleton and
// the clips by handle; releasing the model releases them all.
class ModelResource final : public core::Object
{
public:
    // "ModelResource" in "rtti::modelimporter", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The slot list of `mesh` as stored (an index may lie outside the
    // materials: the caller checks); 0 .. materials - 1 without slot lists;
    // nothing for a mesh beyond them.
    void MeshMaterialIndices(usize mesh, core::Array<int>& out) const;

    core::Array<ModelNode> nodes;
    // One per mesh GUID: a StaticMesh or SkinnedMesh, null where none was built.
    core::Array<core::RefPtr<core::Object>> meshes;
    core::Array<u8> meshSkinned;
    core::Array<i32> meshMaterial;
    core::Array<ModelMeshMaterialSlots> meshMaterialSlots;
    // One per material GUID, whatever its bind produced.
    core::Array<resource::Proxy<materials::Material>> materials;
    // Null when the record names no skeleton.
    core::RefPtr<resource::ResourceHandle> skeleton;
    i32 skeletonParentNode = -2;
    core::Array<core::RefPtr<resource::ResourceHandle>> clips;
    Float3 boundsMin{0.0f, 0.0f, 0.0f};
    Float3 boundsMax{0.0f, 0.0f, 0.0f};
};

// Gives ModelManifestSource its data versions, then registers it
// (serializable) and ModelResource, and every record type a model refers
// to: meshes, materials, textures and the animation types.
void RegisterModelResourceTypes();

} // namespace foundation::model

namespace foundation::core::detail
{

// A node's keys go into the "nodes" array with no object around them.
template <>
inline constexpr bool kSerializesAsValue<model::ModelNode> = true;

} // namespace foundation::core::detail
