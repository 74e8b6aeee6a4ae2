// libFuzzer target of the mesh records: the input is a selector byte (bit 0:
// XML envelope, else binary; bit 1: the asset is named skinned), a u32
// length and an envelope of that length. Both factories build from it.
// Beyond "no crash, no sanitizer report" it checks what the factories
// promise the GPU: every index names a vertex, every range lies in the index
// list, skinning covers the vertices; and that a mesh written back to a
// record fills the same mesh again.
#include "../Support/CookedAssetFiles.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Resource/ResourceManager.h"

#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using fuzzing::Require;
using geometry::SkinnedMesh;
using geometry::StaticMesh;
using geometry::SubMesh;

fuzzing::Registries& TheRegistries()
{
    return fuzzing::RegistriesOf<geometry::StaticMeshSource, geometry::SkinnedMeshSource>();
}

bool RangeFits(SubMesh const& sub, core::u32 indexCount)
{
    return sub.indexStart >= 0 && sub.indexCount >= 0 && core::i64(sub.indexStart) + sub.indexCount <= indexCount;
}

bool SameSubMeshes(core::Array<SubMesh> const& a, core::Array<SubMesh> const& b)
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
    {
        if (a[i].indexStart != b[i].indexStart || a[i].indexCount != b[i].indexCount ||
            a[i].materialIndex != b[i].materialIndex || a[i].primitive != b[i].primitive)
            return false;
    }
    return true;
}

void Check(core::Object* product)
{
    if (product == nullptr)
        return;
    Require(core::IsSameOrDerivedFrom(&product->GetType(), StaticMesh::StaticType()));
    auto& mesh = static_cast<StaticMesh&>(*product);
    core::u32 const indices = mesh.IndexCount();
    for (core::u32 i = 0; i < indices; ++i)
        Require(mesh.indices.Get(i) < mesh.VertexCount());
    for (SubMesh const& sub : mesh.subMeshes)
        Require(RangeFits(sub, indices));
    for (SubMesh const& sub : mesh.lodSubMeshes)
        Require(RangeFits(sub, indices));
    Require(mesh.lodCount >= 1);
    Require(mesh.lodSubMeshes.Size() == mesh.subMeshes.Size() * (mesh.lodCount - 1));
    for (core::u32 lod = 0; lod < 4; ++lod)
        Require(mesh.SubMeshesForLod(lod).Size() == mesh.subMeshes.Size());

    std::vector<core::Float4x4> joints;
    if (mesh.IsSkinned())
    {
        auto const& skinned = static_cast<SkinnedMesh const&>(mesh);
        Require(skinned.skinning.Size() == mesh.VertexCount());
        Require(skinned.jointBounds.Size() <= 65536);
        joints.assign(skinned.jointBounds.Size(), core::Float4x4::Identity());
        core::AABB posed;
        skinned.PosedBounds({joints.data(), joints.size()}, posed);
    }

    geometry::MeshRayHit hit;
    geometry::RaycastMesh(mesh, mesh.bounds.Center() + core::Float3(0.1f, 10.0f, 0.2f), {0.0f, -1.0f, 0.0f},
                          1e30f, hit);

    // Written back and filled again, the mesh is the same.
    geometry::StaticMeshSource record;
    geometry::StaticMeshSource::FromMesh(mesh, record);
    StaticMesh again;
    record.FillStatic(again);
    Require(again.VertexCount() == mesh.VertexCount());
    Require(mesh.VertexCount() == 0 || std::memcmp(again.VertexData(), mesh.VertexData(), mesh.VertexDataSize()) == 0);
    Require(again.IndexCount() == indices);
    Require(indices == 0 || std::memcmp(again.indices.RawData(), mesh.indices.RawData(), mesh.indices.DataSize()) == 0);
    Require(SameSubMeshes(again.subMeshes, mesh.subMeshes));
    Require(again.lodCount == mesh.lodCount);
    Require(SameSubMeshes(again.lodSubMeshes, mesh.lodSubMeshes));

    mesh.GenerateNormals();
    mesh.GenerateTangents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzzing::SplitInput const input(data, size);
    if (!input.valid)
        return 0;
    bool const xml = (input.selector & 1) != 0;
    bool const skinned = (input.selector & 2) != 0;
    fuzzing::CookedAsset asset(TheRegistries(), xml, u8"rtti::geometry",
                               skinned ? u8"SkinnedMeshSource" : u8"StaticMeshSource");
    asset.files.files[asset.envelope] = input.envelope;
    resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);

    geometry::StaticMeshFactory statics(core::DefaultAllocator());
    geometry::SkinnedMeshFactory skinneds(core::DefaultAllocator());
    core::RefPtr<core::Object> const fromStatic = statics.Create(manager, *asset.instance);
    core::RefPtr<core::Object> const fromSkinned =
        skinneds.FinalizeStage(manager, skinneds.DecodeStage(*asset.instance));
    Check(fromStatic.Get());
    Check(fromSkinned.Get());
    // The skinned factory builds only what the static one builds as skinned.
    Require(!fromSkinned || (fromStatic && static_cast<StaticMesh const&>(*fromStatic).IsSkinned()));
    return 0;
}
