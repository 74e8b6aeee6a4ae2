#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptObject.h"
#include "Foundation/Script.AngelScript/Detail/SameName.h"

#include <angelscript.h>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::ErrorCode;
using core::Result;
using core::Variant;

namespace
{

bool ObjectNameIs(char const* name, core::StringView wanted)
{
    return name != nullptr && core::StringView(reinterpret_cast<char8_t const*>(name)) == wanted;
}

} // namespace

AngelScriptObject::AngelScriptObject(core::RefPtr<AngelScriptContext> context, asIScriptObject* instance)
    : m_context(static_cast<core::RefPtr<AngelScriptContext>&&>(context)), m_instance(instance),
      m_knownMethods(MemoryAllocator())
{
    m_context->TrackObject(this);
}

AngelScriptObject::~AngelScriptObject()
{
    if (m_instance != nullptr)
    {
        // A context kept prepared for a method still holds the instance.
        m_context->Manager()->ReleaseWarmContextsOf(m_instance);
        m_instance->Release();
    }
    m_instance = nullptr;
    m_context->UntrackObject(this);
}

Result<Variant, ErrorCode> AngelScriptObject::Invoke(core::StringView name, core::Span<Variant> args)
{
    // Handlers run every frame: a name looked up before goes straight on to
    // its execution (the instance's class never changes), in a frame of its
    // own that holds nothing else.
    bool const assigns = args.Size() == 1 && !name.IsEmpty() && name[name.Size() - 1] == u8'=';
    if (m_instance != nullptr && !assigns)
    {
        for (KnownMethod const& known : m_knownMethods)
        {
            if (known.argCount != args.Size() || !names::SameName(known.name.View(), name))
                continue;
            if (known.method == nullptr)
                return ErrorCode::NotFound;
            return m_context->ExecuteCall(known.method, m_instance, args);
        }
    }
    return LookUpAndInvoke(name, args);
}

Result<Variant, ErrorCode> AngelScriptObject::LookUpAndInvoke(core::StringView name, core::Span<Variant> args)
{
    asITypeInfo* type = m_instance != nullptr ? m_instance->GetObjectType() : nullptr;
    if (type == nullptr)
        return ErrorCode::NotFound;
    if (args.Size() == 1 && !name.IsEmpty() && name[name.Size() - 1] == u8'=')
    {
        if (!SetMemberField(name.SubStr(0, name.Size() - 1), args[0]))
            return ErrorCode::NotFound;
        return Variant();
    }
    asIScriptFunction* method = FindMethod(type, name, args.Size());
    if (method == nullptr)
        return ErrorCode::NotFound;
    return m_context->ExecuteCall(method, m_instance, args);
}

asIScriptFunction* AngelScriptObject::FindMethod(asITypeInfo* type, core::StringView name, u64 argCount)
{
    // Handlers run every frame: the count is compared first.
    for (KnownMethod const& known : m_knownMethods)
    {
        if (known.argCount == argCount && names::SameName(known.name.View(), name))
            return known.method;
    }
    asIScriptFunction* found = nullptr;
    asUINT const count = type != nullptr ? type->GetMethodCount() : 0;
    for (asUINT i = 0; i < count && found == nullptr; ++i)
    {
        asIScriptFunction* method = type->GetMethodByIndex(i, true);
        if (method != nullptr && method->GetParamCount() == argCount && ObjectNameIs(method->GetName(), name))
            found = method;
    }
    KnownMethod& known = m_knownMethods.EmplaceBack();
    known.name = core::String(name);
    known.argCount = argCount;
    known.method = found;
    return found;
}

int AngelScriptObject::FieldIndex(core::StringView name) const
{
    if (m_instance == nullptr)
        return -1;
    asUINT const count = m_instance->GetPropertyCount();
    for (asUINT i = 0; i < count; ++i)
    {
        if (ObjectNameIs(m_instance->GetPropertyName(i), name))
            return static_cast<int>(i);
    }
    return -1;
}

bool AngelScriptObject::SetMemberField(core::StringView name, Variant const& value)
{
    int const index = FieldIndex(name);
    if (index < 0)
        return false;
    asUINT const field = static_cast<asUINT>(index);
    return m_context->Manager()->WriteTypedAddress(m_instance->GetPropertyTypeId(field),
                                                   m_instance->GetAddressOfProperty(field), value);
}

Result<Variant, ErrorCode> AngelScriptObject::GetProperty(core::StringView name)
{
    int const index = FieldIndex(name);
    if (index < 0)
        return ErrorCode::NotFound;
    asUINT const field = static_cast<asUINT>(index);
    return m_context->Manager()->VariantFromTypedAddress(m_instance->GetPropertyTypeId(field),
                                                         m_instance->GetAddressOfProperty(field));
}

} // namespace foundation::script::angelscript
