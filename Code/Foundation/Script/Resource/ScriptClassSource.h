#pragma once
// The cooked record of one script class, as the tool chain stores it in the
// content database: every reader and writer of cooked classes uses this
// layout.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/Resource/ScriptProperty.h"

#include <cstddef>

namespace foundation::script
{

// One source the main source includes.
struct ScriptIncludedSource
{
    // As the main source names it.
    core::String path;
    core::String source;
};

// "path" and "source", without an object around them.
void Serialize(core::ISerializer& serializer, ScriptIncludedSource& included);

class ScriptClassSource : public core::ISerializable
{
public:
    static constexpr core::u32 kDataVersion = 2;

    // "ScriptClassSource" in "rtti::script", based on ISerializable, data
    // version 2.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The fields in their stored order. The record opens no object and no
    // version scope: its envelope holds those.
    void Serialize(core::ISerializer& serializer) override;

    // The back end's name ("angelscript", "luau"); empty reads as
    // "angelscript".
    core::String language;
    // The identity by which loaded classes and replicated values match.
    core::String className;
    // The section that script errors of the main source report.
    core::String sourceName;
    core::String source;
    core::Array<ScriptIncludedSource> includes;
    // Empty when the class is compiled from source.
    core::Array<std::byte> bytecode;
    core::Array<ScriptPropertyDesc> properties;
    core::Array<core::String> handlers;
    bool usesCoroutines = false;
};

} // namespace foundation::script

namespace foundation::core::detail
{

template <>
inline constexpr bool kSerializesAsValue<script::ScriptIncludedSource> = true;

} // namespace foundation::core::detail
