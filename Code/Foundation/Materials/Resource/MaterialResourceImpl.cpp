/*
 * Describes the stored material record to reflection, reads and writes it, and fills it from a
 * live material. Serialize handles both directions with one key sequence; a write ends after the
 * effect groups, while a read goes on to the migrations, which need the shader name and property
 * arrays already loaded. The reflected type supplies the version numbers that Serialize compares
 * against, and its enumeration setters accept plain numbers. FromMaterial is the way in from a
 * built material and leaves the record's texture slots and ids alone.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Materials/Resource/MaterialResource.h"

#include <cmath>

namespace foundation::materials
{

namespace
{

// Written into the type description as the data version and also the threshold for effect groups
// in Serialize. If it is raised, the test there has to keep accepting version 4.
constexpr u32 kCurrentVersion = 4;
constexpr u32 kOldestVersion = 3;

// The enumerations are one byte each, stored as u8 scalars.
template <typename T>
void KeyedByte(core::ISerializer& serializer, char const* key, T& value)
{
    // The scalar is moved as one byte straight through the field's address; a wider enumeration
    // would be written or read in part, so it stops the build instead.
    static_assert(sizeof(T) == 1);
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::U8);
}

// Editors and scripts hand numbers over as doubles: NaN counts as 0 and the
// rest saturates to 64 bits before the low byte is kept, so no value is
// converted out of range.
u8 LowByteOf(core::f64 number) noexcept
{
    // NaN fails both range comparisons below, so it has to be caught before the cast.
    if (std::isnan(number))
        return 0;
    // The literal rounds to 2^63, the first double too large for i64. 0xFF is the low byte of the
    // largest i64, so the result matches saturation.
    if (number >= 9223372036854775807.0)
        return u8(0xFF);
    // The smallest i64 has a low byte of 0, hence 0 here.
    if (number <= -9223372036854775808.0)
        return 0;
    // The fraction is cut first, then the low byte kept: 3.7 gives 3, 256.0 gives 0, and -1.0
    // becomes all ones and gives 255.
    return u8(u64(core::i64(number)));
}

// The exact enumeration, a 64-bit integer or a double; anything else is
// refused and leaves the field as it is.
template <typename E, E MaterialSource::*Member>
core::Status SetEnumByte(core::Instance const& self, core::Variant const& value)
{
    MaterialSource* const record = core::detail::InstanceAs<MaterialSource>(self);
    // Rejects an instance that is not a MaterialSource and a variant without data before either
    // pointer is used.
    if (record == nullptr || value.Data() == nullptr)
        return core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    // The exact enumeration is copied as it is; numbers are cut to their low byte, so the integer
    // 258 stores 2. There is no check that the byte names an enumerator.
    if (value.Is<E>())
        record->*Member = *static_cast<E const*>(value.Data());
    else if (value.Is<core::i64>())
        record->*Member = E(u8(u64(*static_cast<core::i64 const*>(value.Data()))));
    else if (value.Is<core::f64>())
        record->*Member = E(LowByteOf(*static_cast<core::f64 const*>(value.Data())));
    else
        return core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    return core::detail::kStatusOk;
}

// Swaps the setter of the named property and leaves the rest of its description as built. A name
// that matches nothing changes nothing, so a renamed property would silently keep its default
// setter.
void SetterOf(core::TypeData& data, char const* property, core::PropertySetFunction set)
{
    for (core::PropertyInfo& info : data.properties)
        if (core::NameEquals(info.name, property))
            info.set = set;
}

// The setters are replaced after Build because they are patched into the finished property list.
// Texture slots, property arrays and effect groups are not reflected here; they travel through
// Serialize alone.
core::TypeData BuildMaterialSourceType()
{
    using Self = MaterialSource;
    core::TypeBuilder<Self> builder("MaterialSource", "rtti::materials", &core::ISerializable::StaticType());
    builder.dataVersion = kCurrentVersion;
    builder.minDataVersion = kOldestVersion;
    builder.readsOlderVersions = true;
    builder.Property<&Self::name>("name").PropAttribute("displayName", String(u8"Name"));
    builder.Property<&Self::shaderId>("shaderId").PropAttribute("displayName", String(u8"Shader"));
    builder.Property<&Self::shaderName>("shaderName")
        .PropAttribute("displayName", String(u8"Shader Name"))
        .PropAttribute("description", String(u8"Builtin shader name fallback when Shader is unset"));
    builder.Property<&Self::shaderFlags>("shaderFlags").PropAttribute("displayName", String(u8"Shader Flags"));
    builder.Property<&Self::blendMode>("blendMode").PropAttribute("displayName", String(u8"Blend Mode"));
    builder.Property<&Self::depthMode>("depthMode").PropAttribute("displayName", String(u8"Depth Mode"));
    builder.Property<&Self::cullMode>("cullMode").PropAttribute("displayName", String(u8"Cull Mode"));
    builder.Property<&Self::vertexLayout>("vertexLayout").PropAttribute("displayName", String(u8"Vertex Layout"));
    builder.Property<&Self::samplerU>("samplerU").PropAttribute("displayName", String(u8"Sampler U"));
    builder.Property<&Self::samplerV>("samplerV").PropAttribute("displayName", String(u8"Sampler V"));
    core::TypeData data = builder.Build();
    SetterOf(data, "blendMode", &SetEnumByte<BlendMode, &Self::blendMode>);
    SetterOf(data, "depthMode", &SetEnumByte<DepthMode, &Self::depthMode>);
    SetterOf(data, "cullMode", &SetEnumByte<CullModeConfig, &Self::cullMode>);
    SetterOf(data, "vertexLayout", &SetEnumByte<VertexLayoutType, &Self::vertexLayout>);
    return data;
}

} // namespace

// The sequence of keys is part of the format for a reader that goes by position, so a new field
// cannot be slipped in between without a version step.
void Serialize(core::ISerializer& serializer, MaterialEffectGroupSource& group)
{
    core::SerializeKeyed(serializer, "name", group.name);
    core::SerializeKeyed(serializer, "flag", group.flag);
    core::SerializeKeyed(serializer, "gateIndex", group.gateIndex);
    core::SerializeKeyed(serializer, "uniformSize", group.uniformSize);
    core::SerializeKeyed(serializer, "propertyNames", group.propertyNames);
    core::SerializeKeyed(serializer, "propertyTypes", group.propertyTypes);
    core::SerializeKeyed(serializer, "propertyOffsets", group.propertyOffsets);
    core::SerializeKeyed(serializer, "propertySizes", group.propertySizes);
    core::SerializeKeyed(serializer, "values", group.values);
}

core::TypeInfo const& MaterialSource::StaticType()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid and its id can be compared.
    static core::TypeData const data = BuildMaterialSourceType();
    return data.info;
}

// The same calls load or store depending on the serializer's mode. The two sampler bytes come
// after the texture arrays, apart from the other pipeline choices; moving them would shift what a
// positional reader finds.
void MaterialSource::Serialize(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "name", name);
    core::SerializeKeyed(serializer, "shaderId", shaderId);
    core::SerializeKeyed(serializer, "shaderName", shaderName);
    core::SerializeKeyed(serializer, "shaderFlags", shaderFlags);
    KeyedByte(serializer, "blendMode", blendMode);
    KeyedByte(serializer, "depthMode", depthMode);
    KeyedByte(serializer, "cullMode", cullMode);
    KeyedByte(serializer, "vertexLayout", vertexLayout);
    core::SerializeKeyed(serializer, "propertyNames", propertyNames);
    core::SerializeKeyed(serializer, "propertyTypes", propertyTypes);
    core::SerializeKeyed(serializer, "propertyBindings", propertyBindings);
    core::SerializeKeyed(serializer, "propertyOffsets", propertyOffsets);
    core::SerializeKeyed(serializer, "propertySizes", propertySizes);
    core::SerializeKeyed(serializer, "uniformDefaults", uniformDefaults);
    core::SerializeKeyed(serializer, "textureSlots", textureSlots);
    core::SerializeKeyed(serializer, "textureIds", textureIds);
    KeyedByte(serializer, "samplerU", samplerU);
    KeyedByte(serializer, "samplerV", samplerV);

    // Writing returns here, before the migrations, so saving a record does not alter it.
    if (serializer.Mode() == core::SerializeMode::Write)
    {
        core::SerializeKeyed(serializer, "effects", effects);
        return;
    }
    // Version 3 has no effect groups; a keyless reader must not even ask.
    u32 const version = serializer.Version(StaticType().id);
    // Version 0 stands for a payload without versions and is decided by the key alone. The version
    // test comes first, so for version 3 the short circuit skips HasKey.
    if ((version == 0 || version >= kCurrentVersion) && serializer.HasKey("effects"))
        core::SerializeKeyed(serializer, "effects", effects);
    else
        effects.Clear();

    // Runs for current data too. A record already migrated has no flat wind properties left and no
    // Float4 entry to retype, so it passes through unchanged.
    RunMigrations();
}

// Overwrites a record that may have been used before: each array it fills is cleared first, then
// the five property arrays grow in step, so index i means the same property in each.
void MaterialSource::FromMaterial(Material const& material, core::Guid const& shaderId, MaterialSource& out)
{
    out.name = String(material.Name());
    out.shaderId = shaderId;
    out.shaderName = String(material.ShaderName());
    out.shaderFlags = material.GetShaderFlags();
    PipelineConfig const& pipeline = material.Pipeline();
    out.blendMode = pipeline.blend;
    out.depthMode = pipeline.depth;
    out.cullMode = pipeline.cull;
    out.vertexLayout = pipeline.vertexLayout;
    // The record stores address modes as plain bytes, not as the enumeration.
    out.samplerU = u8(u32(material.SamplerU()));
    out.samplerV = u8(u32(material.SamplerV()));
    out.propertyNames.Clear();
    out.propertyTypes.Clear();
    out.propertyBindings.Clear();
    out.propertyOffsets.Clear();
    out.propertySizes.Clear();
    for (MaterialPropertyDef const& property : material.Properties())
    {
        out.propertyNames.PushBack(String(property.name));
        out.propertyTypes.PushBack(u8(property.type));
        out.propertyBindings.PushBack(property.binding);
        out.propertyOffsets.PushBack(property.offset);
        out.propertySizes.PushBack(property.size);
    }
    core::Span<u8 const> const defaults = material.DefaultUniformData();
    // The default block is copied byte for byte, so the stored offsets remain valid against it.
    out.uniformDefaults.Clear();
    out.uniformDefaults.Resize(defaults.Size());
    for (usize i = 0; i < defaults.Size(); ++i)
        out.uniformDefaults[i] = defaults[i];
    out.effects.Clear();
    for (MaterialEffectGroup const& group : material.EffectGroups())
        out.effects.PushBack(EffectGroupSourceOf(group));
}

// Copies the group's layout and values. Property bindings are left out because the index within
// the group already gives them.
MaterialEffectGroupSource MaterialSource::EffectGroupSourceOf(MaterialEffectGroup const& group)
{
    MaterialEffectGroupSource source;
    source.name = String(group.name);
    source.flag = group.flags;
    source.gateIndex = group.gate;
    source.uniformSize = group.dataSize;
    for (MaterialPropertyDef const& property : group.properties)
    {
        source.propertyNames.PushBack(String(property.name));
        source.propertyTypes.PushBack(u8(property.type));
        source.propertyOffsets.PushBack(property.offset);
        source.propertySizes.PushBack(property.size);
    }
    source.values = group.data;
    return source;
}

} // namespace foundation::materials
