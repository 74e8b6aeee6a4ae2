/*
 * Passes plugin domains on to the process-wide composition and keeps a pair of record id and
 * domain id for each accepted one. While a list is armed, new record ids are also written to it,
 * and Reverse later leads such an id back to its domain.
 */
#include "Engine/Composition/Composition.h"
#include "Engine/Composition/EnginePluginServices.h"
#include "Engine/Scene/SceneContributionRecorder.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"

namespace engine
{

namespace core = foundation::core;

EnginePluginServices::EnginePluginServices(core::IAllocator& allocator) : m_entries(allocator) {}

bool EnginePluginServices::Attach(foundation::runtime::PluginHost& host)
{
    // Tried first, so a refusal leaves the loader without recorders.
    if (!host.Provide<EnginePluginServices>(*this))
        return false;
    host.Loader().AddRecorder(this);
    host.Loader().AddRecorder(&engine::scene::GlobalSceneContributionRecorder());
    return true;
}

bool EnginePluginServices::AddDomain(DomainModule const& module)
{
    core::u64 const domainId = AddPluginDomain(module);
    if (domainId == 0)
        return false;
    core::u64 const recordId = m_nextRecordId++;
    m_entries.PushBack(Entry{recordId, domainId});
    // Outside Arm and Disarm the domain is still added, but no list receives its record id.
    if (m_armed != nullptr)
        m_armed->PushBack(recordId);
    return true;
}

// Makes no entry here, so Reverse does not undo it.
void EnginePluginServices::AddSceneManager(foundation::scene::SceneModuleContributions::Contribution const& contribution)
{
    foundation::scene::SceneModuleContributions::Global().Add(contribution);
}

void EnginePluginServices::Arm(core::Array<core::u64>& recordIds)
{
    // Borrowed: the list must outlive the time until Disarm.
    m_armed = &recordIds;
}

void EnginePluginServices::Disarm()
{
    m_armed = nullptr;
}

void EnginePluginServices::Reverse(core::u64 recordId)
{
    for (core::usize i = 0; i < m_entries.Size(); ++i)
    {
        if (m_entries[i].recordId != recordId)
            continue;
        core::u64 const domainId = m_entries[i].domainId;
        m_entries.RemoveAt(i);
        RemovePluginDomain(domainId);
        return;
    }
}

} // namespace engine
