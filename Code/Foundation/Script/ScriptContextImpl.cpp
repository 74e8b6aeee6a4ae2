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
        source.Append(u8"\n");
    }
    return Load(source.View(), moduleName, {});
}

core::ErrorCode IScriptContext::LoadBlob(IScriptBlob& blob)
{
    (void)blob;
    return core::ErrorCode::NotSupported;
}

void IScriptContext::SetServiceResolver(ServiceResolver resolver)
{
    m_serviceResolver = std::move(resolver);
}

} // namespace foundation::script
