/*
 * Joins behavior class sources into one module for Load, answers blob loading with NotSupported,
 * and passes service lookups to the installed resolver, noting the last answer with its stamp.
 */
#include "Foundation/Script/ScriptContext.h"

#include <utility>

namespace foundation::script
{

IScriptContext::~IScriptContext() = default;

core::ErrorCode IScriptContext::LoadBehaviorModule(core::Span<BehaviorModuleClass const> classes,
                                                   core::StringView moduleName)
{
    core::String source;
    for (BehaviorModuleClass const& behaviorClass : classes)
    {
        source.Append(behaviorClass.source);
        // Keeps the last line of one class, perhaps a line comment, from swallowing the first line
        // of the next.
        source.Append(u8"\n");
    }
    return Load(source.View(), moduleName, {});
}

core::ErrorCode IScriptContext::LoadBlob(IScriptBlob& blob)
{
    (void)blob;
    return core::ErrorCode::NotSupported;
}

void IScriptContext::SetServiceResolver(ServiceResolver resolver, std::atomic<u64> const* stamp)
{
    m_serviceResolver = std::move(resolver);
    m_serviceStamp = stamp;
    m_lastService = nullptr;
}

void* IScriptContext::ResolveService(u64 id) const
{
    // Without a stamp a later change could not be noticed, so nothing is remembered.
    if (m_serviceStamp == nullptr)
        return m_serviceResolver(id);
    // Read before asking: a change made while answering leaves the answer unremembered.
    u64 const stamp = m_serviceStamp->load(std::memory_order_acquire);
    void* const service = m_serviceResolver(id);
    m_lastService = service;
    m_lastServiceId = id;
    m_lastServiceStamp = stamp;
    return service;
}

} // namespace foundation::script
