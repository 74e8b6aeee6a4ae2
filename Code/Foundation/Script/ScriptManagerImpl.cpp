/*
 * Gives back ends defaults for the optional parts of a script manager: steps do nothing, queries
 * come back empty and compiling to a blob reports NotSupported. Two defaults do more: timed
 * binding hands over to CompleteBinding, and module assembly joins the sources.
 */
#include "Foundation/Script/ScriptManager.h"

namespace foundation::script
{

IScriptManager::~IScriptManager() = default;

void IScriptManager::FinalizeTypes() {}

void IScriptManager::DeferBinding() {}

void IScriptManager::CompleteBinding() {}

bool IScriptManager::CompleteBindingFor(f64 seconds)
{
    (void)seconds;
    // The call is virtual, so a back end that overrides only CompleteBinding still binds here;
    // false then says that no type waits.
    CompleteBinding();
    return false;
}

void IScriptManager::CollectGarbage() {}

void IScriptManager::StepGarbage(f64 seconds)
{
    (void)seconds;
}

void IScriptManager::AdvanceCoroutines(f64 deltaSeconds)
{
    (void)deltaSeconds;
}

void IScriptManager::CancelCoroutinesFor(ScriptObject& object)
{
    (void)object;
}

u32 IScriptManager::Capabilities() const
{
    return 0;
}

core::Array<ScriptApiType> IScriptManager::DescribeBoundApi() const
{
    return {};
}

ScriptDeclarations IScriptManager::Declarations() const
{
    return {};
}

core::UniquePtr<IScriptDebugger> IScriptManager::CreateDebugger()
{
    return {};
}

core::UniquePtr<IScriptProfiler> IScriptManager::CreateProfiler()
{
    return {};
}

core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> IScriptManager::CompileToBlob(core::StringView source,
                                                                                       core::StringView name)
{
    (void)source;
    (void)name;
    return core::ErrorCode::NotSupported;
}

core::RefPtr<IScriptBlob> IScriptManager::CreateBlob()
{
    return {};
}

core::String IScriptManager::AssembleBehaviorModuleSource(core::Span<core::StringView const> sources) const
{
    core::String assembled;
    for (core::StringView source : sources)
    {
        assembled.Append(source);
        // Also added after the last source: "a" and "b" give "a\nb\n", and no sources give an
        // empty string.
        assembled.Append(u8"\n");
    }
    return assembled;
}

} // namespace foundation::script
