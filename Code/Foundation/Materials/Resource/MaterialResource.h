#pragma once
// The stored form of a material asset: its shader (by asset and by name), the
// pipeline choices, the whole property layout as parallel arrays with the
// default uniform block as raw bytes, the texture asset of each texture slot
// and the effect groups. Reading migrates older layouts in memory: colour
// types come from the built-in template of the shader name, and a built-in
// material's wind properties become its "Wind" effect group.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Materials/Material.h"

namespace foundation::materials
{

// One effect group as stored. It keeps no bindings: a group property's
// binding is its index within the group.
struct MaterialEffectGroupSource
{
    String name;
    u32 flag = 0;
    u32 gateIndex = 0xFFFFFFFFu;
    u32 uniformSize = 0;
    core::Array<String> propertyNames;
    core::Array<u8> propertyTypes;
    core::Array<u32> propertyOffsets;
    core::Array<u32> propertySizes;
    core::Array<u8> values;
};

// "name", "flag", "gateIndex", "uniformSize", "propertyNames",
// "propertyTypes", "propertyOffsets", "propertySizes", "values".
void Serialize(core::ISerializer& serializer, MaterialEffectGroupSource& group);

// propertyNames decides how many properties there are; the other property
// arrays may be shorter, and a missing entry reads as 0. A texture slot
// without an id is ignored.
class MaterialSource final : public core::ISerializable
{
public:
    // "MaterialSource" in "rtti::materials", based on ISerializable, data
    // version 4, reading 3 as well. The pipeline choices are reflected; the
    // four enumerations also take a 64-bit integer or a double (low byte).
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Every key in one fixed order; "effects" is read only from version 4 on
    // (or a payload without versions). After a read both migrations run.
    void Serialize(core::ISerializer& serializer) override;

    // A Float4 property named like a colour of the shader's built-in
    // template takes the template's colour type.
    void AdoptTemplateColorTypes();
    // A built-in material without a shader asset loses its "WindStrength",
    // "WindSpeed" and "WindHeight" properties to a "Wind" effect group (unless
    // it has one); their bytes stay in the block, unreferenced.
    void MigrateWindLanes();

    // Everything but the texture bindings, which `out` keeps.
    static void FromMaterial(Material const& material, core::Guid const& shaderId, MaterialSource& out);
    static MaterialEffectGroupSource EffectGroupSourceOf(MaterialEffectGroup const& group);

    String name;
    core::Guid shaderId;
    // The fallback when shaderId is unset or yields no shader; also selects
    // the built-in template of the migrations.
    String shaderName;
    u32 shaderFlags = 0;
    BlendMode blendMode = BlendMode::Opaque;
    DepthMode depthMode = DepthMode::ReadWrite;
    CullModeConfig cullMode = CullModeConfig::Back;
    VertexLayoutType vertexLayout = VertexLayoutType::Mesh;
    // rhi::AddressMode values.
    u8 samplerU = 0;
    u8 samplerV = 0;
    core::Array<String> propertyNames;
    core::Array<u8> propertyTypes;
    core::Array<u32> propertyBindings;
    core::Array<u32> propertyOffsets;
    core::Array<u32> propertySizes;
    core::Array<u8> uniformDefaults;
    core::Array<String> textureSlots;
    core::Array<core::Guid> textureIds;
    core::Array<MaterialEffectGroupSource> effects;

private:
    // Both migrations with one template.
    void RunMigrations();
    void AdoptTemplateColorTypes(Material const& material);
    void MigrateWindLanes(Material const& material);
};

} // namespace foundation::materials
