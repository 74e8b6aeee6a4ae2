// The two migrations every read of a material record runs: colour types from
// the built-in template of the shader name, and the wind properties of a
// built-in material moved into a "Wind" effect group.
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/Resource/MaterialResource.h"
#include "Foundation/Shaders/Flags.h"

#include <cstring>

namespace foundation::materials
{

namespace
{

// The lanes of the "Wind" group, in the order of its properties.
constexpr StringView kWindProperties[3] = {u8"WindStrength", u8"WindSpeed", u8"WindHeight"};
// Index i here belongs to index i of kWindProperties: MigrateWindLanes reads lane i under the old
// name and stores it under this one, so both lists have to change together.
constexpr StringView kParameters[3] = {u8"Strength", u8"Speed", u8"Height"};
constexpr StringView kWindGroup = u8"Wind";
// Stands in for an offset the record does not have. A stored offset with this very value is
// treated the same way, and the lane keeps its default.
constexpr u32 kNoOffset = 0xFFFFFFFFu;

// Exact, case-sensitive names only; null for any other shader.
core::RefPtr<Material> TemplateFor(String const& shaderName)
{
    for (BuiltinShadingEntry const& entry : kBuiltinShadings)
        if (entry.shader == shaderName.View())
            return CreateBuiltin(entry.shading, u8"__template");
    return core::RefPtr<Material>();
}

// Gives 0 to 2 for a wind property and kNoIndex for other names, so one call both recognises a
// property and picks its slot in the lane array.
usize WindLane(StringView name) noexcept
{
    for (usize lane = 0; lane < 3; ++lane)
        if (kWindProperties[lane] == name)
            return lane;
    return kNoIndex;
}

// Lanes are kept as raw bits because stored values are copied in and out as bytes; a float read
// from the file keeps its exact pattern.
u32 MigratedFloatBits(f32 value) noexcept
{
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Shortens but does not lengthen: an array that was already shorter than propertyNames stays so,
// which the record allows.
template <typename T>
void CutTo(core::Array<T>& values, usize count)
{
    if (values.Size() > count)
        values.Resize(count);
}

} // namespace

// Builds the template once for both steps. A shader name without a built-in template leaves the
// record untouched.
void MaterialSource::RunMigrations()
{
    if (core::RefPtr<Material> const builtin = TemplateFor(shaderName))
    {
        AdoptTemplateColorTypes(*builtin);
        MigrateWindLanes(*builtin);
    }
}

void MaterialSource::AdoptTemplateColorTypes()
{
    if (core::RefPtr<Material> const builtin = TemplateFor(shaderName))
        AdoptTemplateColorTypes(*builtin);
}

void MaterialSource::MigrateWindLanes()
{
    if (core::RefPtr<Material> const builtin = TemplateFor(shaderName))
        MigrateWindLanes(*builtin);
}

void MaterialSource::AdoptTemplateColorTypes(Material const& builtin)
{
    // Types may be fewer than names, so the loop stops at the shorter array.
    usize const count = propertyNames.Size() < propertyTypes.Size() ? propertyNames.Size() : propertyTypes.Size();
    for (usize i = 0; i < count; ++i)
    {
        // An entry that already has a colour type is passed over, so running this again changes
        // nothing.
        if (propertyTypes[i] != u8(MaterialPropertyType::Float4))
            continue;
        MaterialPropertyDef const* const property = builtin.FindProperty(propertyNames[i].View());
        if (property != nullptr && property->IsColor())
            propertyTypes[i] = u8(property->type);
    }
}

void MaterialSource::MigrateWindLanes(Material const& builtin)
{
    // A template that still has the first wind property itself uses the flat layout, so the record
    // must keep it.
    if (!shaderId.IsNil() || builtin.FindProperty(kWindProperties[0]) != nullptr)
        return;
    bool anyWind = false;
    for (String const& property : propertyNames)
        anyWind = anyWind || WindLane(property.View()) != kNoIndex;
    if (!anyWind)
        return;

    // Strength 0, speed 1 and height 1 apply to a lane whose property, offset or bytes are absent.
    u32 lanes[3] = {MigratedFloatBits(0.0f), MigratedFloatBits(1.0f), MigratedFloatBits(1.0f)};
    usize kept = 0;
    for (usize i = 0; i < propertyNames.Size(); ++i)
    {
        usize const lane = WindLane(propertyNames[i].View());
        if (lane != kNoIndex)
        {
            // Offsets come from the file: the end is computed in 64 bits.
            u32 const offset = i < propertyOffsets.Size() ? propertyOffsets[i] : kNoOffset;
            // With a 64-byte block, offset 60 is read (60 + 4 = 64) and offset 61 is not. In 32
            // bits, 0xFFFFFFFE + 4 would wrap to 2 and pass.
            if (offset != kNoOffset && u64(offset) + 4 <= uniformDefaults.Size())
                std::memcpy(&lanes[lane], uniformDefaults.Data() + offset, 4);
            continue;
        }
        // Closes the gaps in place: for A, WindSpeed, B the last entry moves from 2 to 1. As kept
        // < i here, an array that has entry i also has entry kept.
        if (kept != i)
        {
            propertyNames[kept] = static_cast<String&&>(propertyNames[i]);
            if (propertyTypes.Size() > i)
                propertyTypes[kept] = propertyTypes[i];
            if (propertyOffsets.Size() > i)
                propertyOffsets[kept] = propertyOffsets[i];
            if (propertySizes.Size() > i)
                propertySizes[kept] = propertySizes[i];
        }
        // Done for unmoved entries too, so a kept property's binding equals its new index.
        if (kept < propertyBindings.Size())
            propertyBindings[kept] = u32(kept);
        ++kept;
    }
    propertyNames.Resize(kept);
    CutTo(propertyTypes, kept);
    CutTo(propertyOffsets, kept);
    CutTo(propertySizes, kept);
    CutTo(propertyBindings, kept);

    // An existing group wins: the flat properties are gone by now, and the lanes read from them
    // are dropped.
    for (MaterialEffectGroupSource const& group : effects)
        if (group.name.View() == kWindGroup)
            return;
    MaterialEffectGroupSource& wind = effects.EmplaceBack();
    wind.name = String(kWindGroup);
    wind.flag = shaders::kFlagWind;
    wind.gateIndex = 0;
    // Three lanes of 4 bytes take 12; the block is rounded to 16, and bytes 12 to 15 stay zero.
    wind.uniformSize = 16;
    for (u32 lane = 0; lane < 3; ++lane)
    {
        wind.propertyNames.PushBack(String(kParameters[lane]));
        wind.propertyTypes.PushBack(u8(MaterialPropertyType::Float));
        wind.propertyOffsets.PushBack(4 * lane);
        wind.propertySizes.PushBack(4);
    }
    wind.values.Resize(16, u8(0));
    std::memcpy(wind.values.Data(), lanes, sizeof(lanes));
}

} // namespace foundation::materials
