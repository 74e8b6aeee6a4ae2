#pragma once
// What plugin code and the host share: the part kinds and host roles, the
// record a part's entry function hands over, the services the host offers,
// and the context every part of one plugin receives.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{
class TypeRegistry;
class SerializableRegistry;
} // namespace foundation::core

namespace foundation::runtime
{

using core::String;
using core::StringView;
using core::u64;
using core::u8;
using core::usize;

class SubsystemManager;

// Also the order in which the parts of one plugin load.
enum class PluginPartKind : u8
{
    Engine = 0,
    Pipeline = 1,
    Tooling = 2,
    Editor = 3,
};

inline constexpr PluginPartKind kPluginPartKinds[] = {PluginPartKind::Engine, PluginPartKind::Pipeline,
                                                      PluginPartKind::Tooling, PluginPartKind::Editor};

// "Engine", "Pipeline", "Tooling", "Editor"; empty for any other value.
StringView PluginPartKindText(PluginPartKind kind);
// Exactly one of the four texts, compared byte for byte.
bool ParsePluginPartKind(StringView text, PluginPartKind& kind);

enum class HostRole : u8
{
    Player = 0,
    Editor = 1,
    Cook = 2,
    Export = 3,
    Mcp = 4,
};

// "player", "editor", "cook", "export", "mcp"; empty for any other value.
StringView HostRoleText(HostRole role);
// Engine for every role, Pipeline for all but the player, Tooling for the
// editor, export and mcp, Editor for the editor alone.
bool RoleLoadsPart(HostRole role, PluginPartKind kind);

class PluginContext;

// Shared with plugin code: the layout is fixed.
struct PluginPart
{
    // May be null; linked parts are checked against their manifest's id.
    char const* pluginId = nullptr;
    PluginPartKind kind = PluginPartKind::Engine;
    // Must not be null.
    void (*onLoad)(PluginContext& context) = nullptr;
    // Also called when the load is refused; may be null.
    void (*onUnload)(PluginContext& context) = nullptr;
};

// Exported by a library as "PluginPart_<id>_<kind>" without C++ decoration.
// Null when there is no part to give. The part must stay valid while loaded.
using PluginPartEntry = PluginPart const* (*)();

// Not owned: the service outlives every plugin that is handed it.
struct PluginService
{
    u64 typeId = 0;
    void* service = nullptr;
};

// One per plugin, made by the host and shared by all of the plugin's parts.
class PluginContext
{
public:
    PluginContext(HostRole role, SubsystemManager& subsystems, StringView pluginId,
                  core::Span<PluginService const> services, core::Span<u8 const> settings, core::IAllocator& allocator);
    ~PluginContext();
    PluginContext(PluginContext const&) = delete;
    PluginContext& operator=(PluginContext const&) = delete;

    HostRole Role() const { return m_role; }
    SubsystemManager& Subsystems() { return m_subsystems; }
    StringView PluginId() const { return m_pluginId; }
    core::IAllocator& Allocator() { return m_allocator; }
    core::TypeRegistry& Types();
    core::SerializableRegistry& Serializables();

    core::Span<PluginService const> Services() const { return m_services; }
    // The first service offered under T's type id, or null.
    template <class T>
    T* Service() const
    {
        u64 const id = core::TypeOf<T>().id;
        for (PluginService const& entry : m_services)
            if (entry.typeId == id)
                return static_cast<T*>(entry.service);
        return nullptr;
    }

    // The project entry's settings as stored, for the plugin to read.
    core::Span<u8 const> SettingsBytes() const
    {
        return core::Span<u8 const>(m_settingsBytes.Data(), m_settingsBytes.Size());
    }
    core::ISerializable* SettingsObject() const { return m_settingsObject.Get(); }
    bool SettingsRead() const { return m_settingsRead; }
    // The plugin's own: the host never writes them after construction.
    void SetSettingsObject(core::UniquePtr<core::ISerializable> object)
    {
        m_settingsObject = static_cast<core::UniquePtr<core::ISerializable>&&>(object);
    }
    void SetSettingsRead(bool read) { m_settingsRead = read; }

private:
    HostRole m_role;
    SubsystemManager& m_subsystems;
    String m_pluginId;
    core::Span<PluginService const> m_services;
    core::Array<u8> m_settingsBytes;
    core::UniquePtr<core::ISerializable> m_settingsObject;
    bool m_settingsRead = true;
    core::IAllocator& m_allocator;
};

} // namespace foundation::runtime
