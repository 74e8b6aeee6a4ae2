#pragma once
// The runtime script class: an immutable copy of a cooked record, shared by
// the resource manager and every behaviour and level script that uses it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/Resource/ScriptClassSource.h"
#include "Foundation/Script/Resource/ScriptProperty.h"

#include <cstddef>

namespace foundation::script
{

class ScriptClass : public core::Object
{
public:
    // "ScriptClass" in "rtti::script", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    ScriptClass() = default;
    // Deep copies of the record's nine fields; builds the profile name.
    explicit ScriptClass(ScriptClassSource const& record);

    // Case-sensitive, byte for byte.
    bool HasHandler(core::StringView name) const;
    // The first declared property with the hash, or null.
    ScriptPropertyDesc const* FindProperty(u64 hash) const;
    // The profiler scope of calls into the class, made once so that timing a
    // call formats nothing.
    char const* ProfileName() const noexcept { return reinterpret_cast<char const*>(m_profileName.Data()); }
    // "Script " and the class name, or "Script (module)" without one.
    void BuildProfileName();

    core::StringView Language() const noexcept { return m_language.View(); }
    core::StringView ClassName() const noexcept { return m_className.View(); }
    core::StringView SourceName() const noexcept { return m_sourceName.View(); }
    core::StringView Source() const noexcept { return m_source.View(); }
    core::Span<ScriptIncludedSource const> Includes() const noexcept { return {m_includes.Data(), m_includes.Size()}; }
    core::Span<std::byte const> Bytecode() const noexcept { return {m_bytecode.Data(), m_bytecode.Size()}; }
    core::Span<ScriptPropertyDesc const> Properties() const noexcept
    {
        return {m_properties.Data(), m_properties.Size()};
    }
    core::Span<core::String const> Handlers() const noexcept { return {m_handlers.Data(), m_handlers.Size()}; }
    bool UsesCoroutines() const noexcept { return m_usesCoroutines; }

private:
    core::String m_language;
    core::String m_className;
    core::String m_sourceName;
    core::String m_source;
    core::Array<ScriptIncludedSource> m_includes;
    core::Array<std::byte> m_bytecode;
    core::Array<ScriptPropertyDesc> m_properties;
    core::Array<core::String> m_handlers;
    bool m_usesCoroutines = false;
    core::String m_profileName;
};

} // namespace foundation::script
