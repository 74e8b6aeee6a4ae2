#pragma once
// A script function handle that engine code keeps as an IScriptDelegate and
// calls later with Variant arguments. Its context tracks it, so that its
// module stays while it lives; once the context is gone it answers Internal.
// Main thread only.
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::script::angelscript
{

class AngelScriptContext;
class AngelScriptManager;

class AngelScriptDelegate final : public IScriptDelegate
{
public:
    // Adds a reference to the function and tracks itself on the context.
    AngelScriptDelegate(core::RefPtr<AngelScriptManager> manager, AngelScriptContext* context,
                        asIScriptFunction* function);
    ~AngelScriptDelegate() override;
    AngelScriptDelegate(AngelScriptDelegate const&) = delete;
    AngelScriptDelegate& operator=(AngelScriptDelegate const&) = delete;

    // Runs with its context current; Internal once detached.
    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant> args) override;

    asIScriptFunction* Function() const noexcept { return m_function; }
    AngelScriptContext* Context() const noexcept { return m_context; }
    // Forgets the context, which is going away.
    void Detach() noexcept { m_context = nullptr; }

private:
    core::RefPtr<AngelScriptManager> m_manager;
    AngelScriptContext* m_context = nullptr;
    asIScriptFunction* m_function = nullptr;
};

// A Variant holding a delegate of the function for the current script
// context; empty without one or for a null function.
core::Variant MakeAngelScriptDelegateVariant(asIScriptFunction* function);

} // namespace foundation::script::angelscript
