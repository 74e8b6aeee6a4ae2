#pragma once
// An instance of a Luau script class: the table its class's "new" returned,
// pinned in the VM's registry while the handle lives. It keeps its context
// alive.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Script/ScriptContext.h"

namespace foundation::script
{

class LuauScriptContext;

class LuauScriptObject final : public ScriptObject
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    LuauScriptObject(core::RefPtr<LuauScriptContext> context, i32 ref);
    ~LuauScriptObject() override;

    LuauScriptObject(LuauScriptObject const&) = delete;
    LuauScriptObject& operator=(LuauScriptObject const&) = delete;

    // "field=" with one argument assigns the field (its __newindex applies);
    // any other name calls the method found through the table's __index
    // chain, with the instance as self. NotFound, unreported, when there is
    // no such function.
    core::Result<core::Variant, core::ErrorCode> Invoke(core::StringView name, core::Span<core::Variant> args) override;
    // Only fields stored in the instance itself that hold no function.
    core::Result<core::Variant, core::ErrorCode> GetProperty(core::StringView name) override;

    // The identity of the instance table.
    void const* TablePointer() const;
    LuauScriptContext& Context() const { return *m_context; }

private:
    core::RefPtr<LuauScriptContext> m_context;
    i32 m_ref;
};

} // namespace foundation::script
