#pragma once
// The engine's handle of one instance of a script class: it keeps the
// instance and its context alive, finds methods by name and argument count
// through a cache, and reads and writes fields by name. Main thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"
#include "Foundation/Script/ScriptContext.h"

namespace foundation::script::angelscript
{

class AngelScriptContext;

class AngelScriptObject final : public ScriptObject
{
public:
    // A lookup made once, failed ones included: a class cannot change under
    // a live instance (a reloaded class is a new type of a new module).
    struct KnownMethod
    {
        core::String name;
        u64 argCount = 0;
        asIScriptFunction* method = nullptr;
    };

    // Takes over the reference the caller added to the instance and tracks
    // itself on the context.
    AngelScriptObject(core::RefPtr<AngelScriptContext> context, asIScriptObject* instance);
    // Untracks itself, so that a module a reload retired goes with its last
    // instance.
    ~AngelScriptObject() override;
    AngelScriptObject(AngelScriptObject const&) = delete;
    AngelScriptObject& operator=(AngelScriptObject const&) = delete;

    // A name ending in "=" with one argument assigns the field of the name
    // before it; otherwise the method of that name and argument count runs.
    // NotFound, reporting nothing, when there is none.
    core::Result<core::Variant, core::ErrorCode> Invoke(core::StringView name,
                                                        core::Span<core::Variant> args) override;
    core::Result<core::Variant, core::ErrorCode> GetProperty(core::StringView name) override;

    bool SetMemberField(core::StringView name, core::Variant const& value);
    asIScriptFunction* FindMethod(asITypeInfo* type, core::StringView name, u64 argCount);
    asIScriptObject* ScriptInstance() const noexcept { return m_instance; }
    u64 KnownMethodCount() const noexcept { return m_knownMethods.Size(); }

private:
    // Invoke past a method looked up before.
    [[gnu::noinline]] core::Result<core::Variant, core::ErrorCode> LookUpAndInvoke(core::StringView name,
                                                                                   core::Span<core::Variant> args);
    // The index of the first field of that name, or -1.
    int FieldIndex(core::StringView name) const;

    core::RefPtr<AngelScriptContext> m_context;
    asIScriptObject* m_instance = nullptr;
    core::Array<KnownMethod> m_knownMethods;
};

} // namespace foundation::script::angelscript
