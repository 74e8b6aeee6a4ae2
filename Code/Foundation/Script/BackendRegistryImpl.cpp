/*
 * Holds the back-end descriptors in one array, which registration fills and lookups scan from the
 * front. Registration order therefore decides which back end answers for an extension that several
 * list.
 */
#include "Foundation/Script/BackendRegistry.h"

#include <utility>

namespace foundation::script
{

ScriptBackendRegistry& ScriptBackendRegistry::Get()
{
    static ScriptBackendRegistry registry;
    return registry;
}

void ScriptBackendRegistry::Register(ScriptBackendDesc desc)
{
    for (ScriptBackendDesc& registered : m_backends)
    {
        if (registered.language == desc.language)
        {
            // The entry keeps its position, and so its precedence in extension lookups, while its
            // old extensions and factory are dropped.
            registered = std::move(desc);
            return;
        }
    }
    m_backends.PushBack(std::move(desc));
}

ScriptBackendDesc const* ScriptBackendRegistry::FindByLanguage(core::StringView language) const
{
    for (ScriptBackendDesc const& registered : m_backends)
    {
        if (registered.language == language)
            return &registered;
    }
    return nullptr;
}

ScriptBackendDesc const* ScriptBackendRegistry::FindByExtension(core::StringView extension) const
{
    for (ScriptBackendDesc const& registered : m_backends)
    {
        for (core::String const& listed : registered.extensions)
        {
            if (listed == extension)
                return &registered;
        }
    }
    return nullptr;
}

} // namespace foundation::script
