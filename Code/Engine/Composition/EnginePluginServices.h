#pragma once
// The service through which plugins extend the engine composition with
// domains and scene managers; as a registration recorder of the plugin
// loader it undoes a plugin's domains when the plugin unloads.
#include "Engine/Domain/DomainModule.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Runtime/Plugins/PluginLoader.h"
#include "Foundation/Scene/SceneComposition.h"

namespace foundation::runtime
{
class PluginHost;
}

namespace engine
{

class EnginePluginServices final : public foundation::runtime::IRegistrationRecorder
{
public:
    struct Entry
    {
        foundation::core::u64 recordId = 0;
        foundation::core::u64 domainId = 0;
    };

    explicit EnginePluginServices(foundation::core::IAllocator& allocator);
    // Removes no domain.
    ~EnginePluginServices() override = default;
    EnginePluginServices(EnginePluginServices const&) = delete;
    EnginePluginServices& operator=(EnginePluginServices const&) = delete;

    // Offers this object to the host's plugins and records their additions;
    // false, with no recorder installed, once the host has loaded a plugin part.
    bool Attach(foundation::runtime::PluginHost& host);
    // False when the composition refuses the domain.
    bool AddDomain(DomainModule const& module);
    void AddSceneManager(foundation::scene::SceneModuleContributions::Contribution const& contribution);

    void Arm(foundation::core::Array<foundation::core::u64>& recordIds) override;
    void Disarm() override;
    // A record id without an entry does nothing.
    void Reverse(foundation::core::u64 recordId) override;

    foundation::core::Span<Entry const> Entries() const noexcept { return {m_entries.Data(), m_entries.Size()}; }

private:
    foundation::core::Array<Entry> m_entries;
    foundation::core::Array<foundation::core::u64>* m_armed = nullptr;
    foundation::core::u64 m_nextRecordId = 1;
};

} // namespace engine
