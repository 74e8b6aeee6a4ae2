// libFuzzer target of the model records: the input is a selector byte
// (bit 0: XML envelope, else binary), a u32 length and an envelope of that
// length. The record is read as the model factory reads it and built by the
// factory over a manager that holds no other asset. Beyond "no crash, no
// sanitizer report" it checks that the product has one entry per GUID, that
// the slot lookups of the record and the product agree for every mesh and
// one past them, and that the record survives being stored again.
#include "../Support/CookedAssetFiles.h"
#include "../Support/RecordRoundTrip.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Resource/ResourceManager.h"

namespace
{

using namespace foundation;
using fuzzing::Require;
using model::ModelManifestSource;
using model::ModelResource;

fuzzing::Registries& TheRegistries()
{
    return fuzzing::RegistriesOf<ModelManifestSource>();
}

void CheckLookups(ModelManifestSource const& record, ModelResource const& product)
{
    core::Array<core::Guid> guids;
    core::Array<int> indices;
    for (core::usize mesh = 0; mesh <= record.meshGuids.Size() + 1; ++mesh)
    {
        record.MeshMaterialGuids(mesh, guids);
        product.MeshMaterialIndices(mesh, indices);
        Require(guids.Size() == indices.Size());
        for (core::usize k = 0; k < indices.Size(); ++k)
        {
            int const index = indices[k];
            bool const inside = index >= 0 && core::usize(index) < record.materialGuids.Size();
            Require(guids[k] == (inside ? record.materialGuids[core::usize(index)] : core::Guid()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const registered = []
    {
        model::RegisterModelResourceTypes();
        // Every failed bind is a warning; they would be most of the time spent.
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        return true;
    }();
    (void)registered;
    fuzzing::SplitInput const input(data, size);
    if (!input.valid)
        return 0;
    fuzzing::CookedAsset asset(TheRegistries(), (input.selector & 1) != 0, u8"rtti::modelimporter",
                               u8"ModelManifestSource");
    asset.files.files[asset.envelope] = input.envelope;
    core::RefPtr<core::ISerializable> const object = asset.instance->ReadObject();
    if (!object)
        return 0;
    Require(&object->GetType() == &ModelManifestSource::StaticType());
    auto& record = static_cast<ModelManifestSource&>(*object);

    ModelManifestSource copy;
    Require(fuzzing::RoundTrip(record, copy));
    Require(copy.meshGuids.Size() == record.meshGuids.Size() && copy.nodes.Size() == record.nodes.Size() &&
            copy.meshMaterialSlots.Size() == record.meshMaterialSlots.Size() &&
            copy.skeletonParentNode == record.skeletonParentNode && copy.skeletonGuid == record.skeletonGuid);

    resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);
    model::ModelFactory factory;
    core::RefPtr<core::Object> const built = factory.Create(manager, *asset.instance);
    Require(built && &built->GetType() == &ModelResource::StaticType());
    auto const& product = static_cast<ModelResource const&>(*built);
    Require(product.meshes.Size() == record.meshGuids.Size());
    for (core::RefPtr<core::Object> const& mesh : product.meshes)
        Require(!mesh);
    Require(product.materials.Size() == record.materialGuids.Size());
    Require(product.clips.Size() == record.animationGuids.Size());
    Require((product.skeleton != nullptr) == !record.skeletonGuid.IsNil());
    Require(product.nodes.Size() == record.nodes.Size());
    CheckLookups(record, product);
    return 0;
}
