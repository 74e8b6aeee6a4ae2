/*
 * Builds the runtime class by copying a cooked record once, then answers handler and property
 * queries by linear scans of the copied arrays. The pointers that property lookups return refer
 * into the object and are valid only while it lives.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script/Resource/ScriptClass.h"

namespace foundation::script
{

core::TypeInfo const& ScriptClass::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<ScriptClass>("ScriptClass", "rtti::script", &core::Object::StaticType(), 0);
    return info;
}

ScriptClass::ScriptClass(ScriptClassSource const& record)
    : m_language(record.language), m_className(record.className), m_sourceName(record.sourceName),
      m_source(record.source), m_includes(record.includes), m_bytecode(record.bytecode),
      m_properties(record.properties), m_handlers(record.handlers), m_usesCoroutines(record.usesCoroutines)
{
    // Must follow the copy of the class name, from which the profile name is made.
    BuildProfileName();
}

bool ScriptClass::HasHandler(core::StringView name) const
{
    for (core::String const& handler : m_handlers)
    {
        if (handler == name)
            return true;
    }
    return false;
}

ScriptPropertyDesc const* ScriptClass::FindProperty(u64 hash) const
{
    for (ScriptPropertyDesc const& property : m_properties)
    {
        if (property.hash == hash)
            return &property;
    }
    return nullptr;
}

void ScriptClass::BuildProfileName()
{
    // Starting from a fresh string lets a repeated call replace the name instead of extending it:
    // "Door" gives "Script Door" each time.
    m_profileName = core::String(u8"Script ");
    m_profileName.Append(m_className.IsEmpty() ? core::StringView(u8"(module)") : m_className.View());
}

} // namespace foundation::script
