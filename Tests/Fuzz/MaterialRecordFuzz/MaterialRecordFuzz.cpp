// libFuzzer target of the material records: the input is a selector byte
// (bit 0: XML envelope, else binary), a u32 length and an envelope of that
// length. The record is read as the material factory reads it (both
// migrations run), laid out into a material by MaterialFromSource and built
// by the factory itself over a manager that can build nothing else. Beyond
// "no crash, no sanitizer report" it checks that the migrations leave no
// wind property on a built-in material without a shader asset and are done
// once and for all, that the layout keeps every property while the block
// stays within its bound, that every uniform can be written, and that the
// record of the material lays out the same material again.
#include "../Support/CookedAssetFiles.h"
#include "../Support/RecordRoundTrip.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Resource/ResourceManager.h"

#include <cstring>

namespace
{

using namespace foundation;
using fuzzing::Require;
using materials::Material;
using materials::MaterialPropertyDef;
using materials::MaterialSource;

fuzzing::Registries& TheRegistries()
{
    return fuzzing::RegistriesOf<MaterialSource>();
}

bool IsBuiltinShader(MaterialSource const& record)
{
    for (materials::BuiltinShadingEntry const& entry : materials::kBuiltinShadings)
        if (entry.shader == record.shaderName.View())
            return true;
    return false;
}

bool HasWindProperty(MaterialSource const& record)
{
    for (core::String const& name : record.propertyNames)
        if (name.View() == u8"WindStrength" || name.View() == u8"WindSpeed" || name.View() == u8"WindHeight")
            return true;
    return false;
}

bool SameLayout(Material const& a, Material const& b)
{
    if (a.PropertyCount() != b.PropertyCount() || a.UniformDataSize() != b.UniformDataSize() ||
        a.EffectGroupCount() != b.EffectGroupCount() || a.SamplerU() != b.SamplerU() || a.SamplerV() != b.SamplerV())
        return false;
    for (core::usize i = 0; i < a.PropertyCount(); ++i)
    {
        MaterialPropertyDef const& x = a.GetProperty(i);
        MaterialPropertyDef const& y = b.GetProperty(i);
        if (x.name != y.name || x.type != y.type || x.binding != y.binding || x.offset != y.offset || x.size != y.size)
            return false;
    }
    core::Span<core::u8 const> const x = a.DefaultUniformData();
    core::Span<core::u8 const> const y = b.DefaultUniformData();
    return x.Size() == y.Size() && (x.Size() == 0 || std::memcmp(x.Data(), y.Data(), x.Size()) == 0);
}

void Check(MaterialSource& record)
{
    // A record with a shader asset is not migrated: its wind properties and
    // its parallel arrays stay as the file holds them.
    if (record.shaderId.IsNil() && IsBuiltinShader(record))
        Require(!HasWindProperty(record));

    // Migrated records migrate no further, and survive being stored again.
    core::usize const names = record.propertyNames.Size();
    core::usize const groups = record.effects.Size();
    record.AdoptTemplateColorTypes();
    record.MigrateWindLanes();
    Require(record.propertyNames.Size() == names && record.effects.Size() == groups);
    MaterialSource copy;
    Require(fuzzing::RoundTrip(record, copy));
    Require(copy.propertyNames.Size() == names && copy.effects.Size() == groups);
    Require(copy.uniformDefaults.Size() == record.uniformDefaults.Size());

    core::RefPtr<Material> const material =
        materials::MaterialFromSource(core::DefaultAllocator(), record, record.shaderName.View());
    Require(material->PropertyCount() == names);
    Require(material->UniformDataSize() <= materials::kMaxUniformBlockSize);
    Require(material->DefaultUniformData().Size() == material->UniformDataSize());
    Require(core::u32(material->SamplerU()) <= 3 && core::u32(material->SamplerV()) <= 3);
    Require(material->EffectGroupCount() <= groups);
    for (materials::MaterialEffectGroup const& group : material->EffectGroups())
        Require(group.data.Size() == group.dataSize && group.dataSize <= materials::kMaxUniformBlockSize);

    // Writes go where the layout allows and nowhere else.
    core::u8 const bytes[64] = {0x5A};
    for (core::usize i = 0; i < material->PropertyCount(); ++i)
    {
        MaterialPropertyDef const& property = material->GetProperty(i);
        material->WriteUniform(property.name, bytes, property.size < 64 ? property.size : 64);
    }

    MaterialSource back;
    MaterialSource::FromMaterial(*material, record.shaderId, back);
    core::RefPtr<Material> const again =
        materials::MaterialFromSource(core::DefaultAllocator(), back, material->ShaderName());
    Require(SameLayout(*material, *again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const quiet = []
    {
        // The factory's warnings would be most of the time spent.
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    fuzzing::SplitInput const input(data, size);
    if (!input.valid)
        return 0;
    fuzzing::CookedAsset asset(TheRegistries(), (input.selector & 1) != 0, u8"rtti::materials", u8"MaterialSource");
    asset.files.files[asset.envelope] = input.envelope;
    core::RefPtr<core::ISerializable> const object = asset.instance->ReadObject();
    if (!object)
        return 0;
    Require(&object->GetType() == &MaterialSource::StaticType());
    Check(static_cast<MaterialSource&>(*object));

    // The factory itself: its shader and textures cannot be bound here.
    resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);
    materials::MaterialFactory factory(core::DefaultAllocator(), nullptr);
    core::RefPtr<core::Object> const built = factory.Create(manager, *asset.instance);
    auto const& record = static_cast<MaterialSource const&>(*object);
    Require(!built == !materials::ForwardMaterialSourceIsComplete(record, nullptr));
    if (built)
        Require(static_cast<Material const&>(*built).PropertyCount() == record.propertyNames.Size());
    return 0;
}
