#pragma once
// The Luau back end's manager: the reflected types scripts may use, the live
// contexts, the budget every context reads at each check, garbage
// collection across contexts, and the tool operations Check and CompileToBlob.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script/ScriptManager.h"

namespace foundation::script
{

class LuauScriptContext;

class LuauScriptManager final : public IScriptManager
{
public:
    LuauScriptManager() = default;
    // Contexts hold their manager, so none may be left.
    ~LuauScriptManager() override;

    LuauScriptManager(LuauScriptManager const&) = delete;
    LuauScriptManager& operator=(LuauScriptManager const&) = delete;

    // Once per type; a context binds the types present when it is made.
    void RegisterType(core::TypeInfo const& type) override;
    // Two types under one script name, or two methods a call cannot tell
    // apart, are logged and fail a fatal check.
    void FinalizeTypes() override;
    // Null when the context's VM cannot be made.
    core::RefPtr<IScriptContext> CreateContext() override;
    // Every problem goes to the handler: syntax errors, uses of types that
    // exist but are not bound here, and a failing load.
    bool Check(core::StringView source, core::StringView section, IScriptErrorHandler& handler) override;
    // Applies from the next check on, running calls included.
    void SetBudget(ScriptBudget const& budget) override { m_budget = budget; }
    ScriptBudget Budget() const override { return m_budget; }
    void CollectGarbage() override;
    // Collector steps within one slice shared by all contexts; never starts a
    // cycle, every context whose collector is mid-cycle gets at least one step.
    void StepGarbage(f64 seconds) override;
    // Coroutines and a debugger, as the AngelScript back end.
    u32 Capabilities() const override { return 27; }
    // InvalidArgument when the source does not compile or its bytecode does
    // not load; nothing is reported.
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> CompileToBlob(core::StringView source,
                                                                           core::StringView name) override;
    core::RefPtr<IScriptBlob> CreateBlob() override;

    core::Span<core::TypeInfo const* const> RegisteredTypes() const { return {m_types.Data(), m_types.Size()}; }
    core::Span<LuauScriptContext* const> Contexts() const { return {m_contexts.Data(), m_contexts.Size()}; }
    void TrackContext(LuauScriptContext* context);
    void UntrackContext(LuauScriptContext* context);

private:
    core::Array<core::TypeInfo const*> m_types;
    // Creation order, not owning.
    core::Array<LuauScriptContext*> m_contexts;
    ScriptBudget m_budget;
};

} // namespace foundation::script
