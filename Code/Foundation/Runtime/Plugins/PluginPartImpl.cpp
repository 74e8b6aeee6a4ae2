/*
 * Holds the fixed texts of part kinds and host roles, the table of which role loads which part,
 * and the construction of the context that parts receive. The context hands out the process-wide
 * registries, the same ones the plugin loader observes, so what a part registers through it is
 * recorded for unloading.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"

namespace foundation::runtime
{

StringView PluginPartKindText(PluginPartKind kind)
{
    switch (kind)
    {
    case PluginPartKind::Engine:
        return StringView(u8"Engine", 6);
    case PluginPartKind::Pipeline:
        return StringView(u8"Pipeline", 8);
    case PluginPartKind::Tooling:
        return StringView(u8"Tooling", 7);
    case PluginPartKind::Editor:
        return StringView(u8"Editor", 6);
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return StringView();
}

bool ParsePluginPartKind(StringView text, PluginPartKind& kind)
{
    // Goes through PluginPartKindText so that both directions share one set of texts. On failure
    // kind is left untouched.
    for (PluginPartKind candidate : kPluginPartKinds)
    {
        if (PluginPartKindText(candidate) == text)
        {
            kind = candidate;
            return true;
        }
    }
    return false;
}

StringView HostRoleText(HostRole role)
{
    switch (role)
    {
    case HostRole::Player:
        return StringView(u8"player", 6);
    case HostRole::Editor:
        return StringView(u8"editor", 6);
    case HostRole::Cook:
        return StringView(u8"cook", 4);
    case HostRole::Export:
        return StringView(u8"export", 6);
    case HostRole::Mcp:
        return StringView(u8"mcp", 3);
    }
    return StringView();
}

bool RoleLoadsPart(HostRole role, PluginPartKind kind)
{
    switch (kind)
    {
    case PluginPartKind::Engine:
        // The comparisons depend on the enumerators' numbers: roles run from Player 0 to Mcp 4, so
        // a value of 5 loads nothing.
        return role <= HostRole::Mcp;
    case PluginPartKind::Pipeline:
        // The range 1 to 4 leaves out the player alone; a new role must be placed with these
        // bounds in mind.
        return role >= HostRole::Editor && role <= HostRole::Mcp;
    case PluginPartKind::Tooling:
        return role == HostRole::Editor || role == HostRole::Export || role == HostRole::Mcp;
    case PluginPartKind::Editor:
        return role == HostRole::Editor;
    }
    return false;
}

PluginContext::PluginContext(HostRole role, SubsystemManager& subsystems, StringView pluginId,
                             core::Span<PluginService const> services, core::Span<u8 const> settings,
                             core::IAllocator& allocator)
    : m_role(role), m_subsystems(subsystems), m_pluginId(pluginId, allocator), m_services(services),
      m_settingsBytes(allocator), m_allocator(allocator)
{
    // The settings are copied, so the caller's bytes may go away. The services are kept as a span
    // only, so their array must outlive the context.
    m_settingsBytes.Resize(settings.Size());
    for (usize index = 0; index < settings.Size(); ++index)
        m_settingsBytes[index] = settings[index];
}

PluginContext::~PluginContext() = default;

core::TypeRegistry& PluginContext::Types()
{
    return core::GlobalTypeRegistry();
}

core::SerializableRegistry& PluginContext::Serializables()
{
    return core::GlobalSerializableRegistry();
}

} // namespace foundation::runtime
