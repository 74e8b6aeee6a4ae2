#pragma once
// The engine's three built-in material layouts, made by the builder with a
// fixed shader, property list and defaults: templates for material records
// and the mesh renderer's fallback material.
#include "Foundation/Materials/Material.h"

namespace foundation::materials
{

enum class BuiltinShading : u8
{
    PBR = 0,
    Unlit = 1,
    Phong = 2,
};

struct BuiltinShadingEntry
{
    BuiltinShading shading;
    // A material whose shader name equals this exactly is of this shading.
    StringView shader;
    StringView id;
    StringView label;
};

inline constexpr BuiltinShadingEntry kBuiltinShadings[3] = {
    {BuiltinShading::PBR, u8"forward", u8"pbr", u8"PBR"},
    {BuiltinShading::Unlit, u8"unlit", u8"unlit", u8"Unlit"},
    {BuiltinShading::Phong, u8"phong", u8"phong", u8"Phong"},
};

// Values outside the enumeration give the PBR material.
core::RefPtr<Material> CreateBuiltin(BuiltinShading shading, StringView name);
core::RefPtr<Material> CreatePBR(StringView name, Float4 baseColor, float metallic, float roughness, StringView shader);
core::RefPtr<Material> CreatePhong(StringView name, Float4 baseColor, Float4 specularColor, float shininess,
                                   StringView shader);

} // namespace foundation::materials
