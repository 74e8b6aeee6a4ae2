#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptDelegate.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <cstring>

namespace foundation::script::angelscript
{

using namespace AngelScript;

namespace
{

void DropMessage(asSMessageInfo const*, void*) {}

// The engine marks its whole configuration failed after one refused
// registration and builds nothing from then on, so a shape is tried on a
// scratch engine with the same surface first. Shapes only name what the
// engine has before types are bound. Verdicts are kept per shape, in the
// order of the process-wide list, which only grows.
bool ShapeDeclares(core::Span<core::String const> shapes, u64 index)
{
    static core::Array<bool> verdicts;
    if (index < verdicts.Size())
        return verdicts[index];
    asIScriptEngine* scratch = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (scratch == nullptr)
        return false;
    scratch->SetMessageCallback(asFUNCTION(DropMessage), nullptr, asCALL_CDECL);
    RegisterScriptString(scratch);
    RegisterScriptArray(scratch, true);
    scratch->RegisterFuncdef("void Action()");
    scratch->RegisterFuncdef("double ScriptDelegate(double)");
    while (verdicts.Size() < shapes.Size())
    {
        char const* text = reinterpret_cast<char const*>(shapes[verdicts.Size()].Data());
        verdicts.PushBack(scratch->RegisterFuncdef(text) >= 0);
    }
    scratch->ShutDownAndRelease();
    return verdicts[index];
}

// Whether the object at `address` is of the dynamic type of `sample`: every
// function object of the engine shares one class, whose table pointer is the
// first word of each, while a handle variable's first word points to a heap
// object instead. Reading that word is safe for both.
bool SameDynamicType(void const* address, void const* sample)
{
    void const* table = nullptr;
    void const* sampleTable = nullptr;
    std::memcpy(&table, address, sizeof(table));
    std::memcpy(&sampleTable, sample, sizeof(sampleTable));
    return table == sampleTable;
}

void WriteError(core::StringView text)
{
    core::sys::ConsoleWriteError(text.Data(), text.Size());
}

} // namespace

void AngelScriptManager::RegisterDelegateSurface()
{
    if (m_engine == nullptr)
        return;
    m_engine->RegisterFuncdef("void Action()");
    m_engine->RegisterFuncdef("double ScriptDelegate(double)");
    core::Span<core::String const> const shapes = DelegateShapes();
    for (u64 i = 0; i < shapes.Size(); ++i)
    {
        char const* text = reinterpret_cast<char const*>(shapes[i].Data());
        if (!ShapeDeclares(shapes, i) || m_engine->RegisterFuncdef(text) < 0)
            core::Logf(core::LogLevel::Error, u8"Script", u8"the delegate shape '{}' did not declare",
                       shapes[i].View());
    }
}

bool AngelScriptManager::IsFuncdefTypeId(int typeId) const
{
    if (m_engine == nullptr)
        return false;
    asITypeInfo* type = m_engine->GetTypeInfoById(typeId & ~(asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST));
    return type != nullptr && type->GetFuncdefSignature() != nullptr;
}

asIScriptFunction* AngelScriptManager::ResolveDelegateArgFunction(asIScriptGeneric* generic, asIScriptFunction* value)
{
    if (value == nullptr)
        return nullptr;
    asIScriptFunction* own = generic != nullptr ? generic->GetFunction() : nullptr;
    if (own == nullptr)
        return value;
    if (SameDynamicType(value, own))
        return value;
    asIScriptFunction* held = nullptr;
    std::memcpy(&held, static_cast<void const*>(value), sizeof(held)); // the pointer stored at value
    if (held == nullptr || !SameDynamicType(held, own))
        return nullptr;
    return held;
}

core::Variant MakeAngelScriptDelegateVariant(asIScriptFunction* function)
{
    auto* context = dynamic_cast<AngelScriptContext*>(detail::CurrentScriptContextSlot());
    if (context == nullptr || function == nullptr)
        return {};
    core::RefPtr<AngelScriptDelegate> delegate = core::MakeRef<AngelScriptDelegate>(
        context->MemoryAllocator(), core::RefPtr<AngelScriptManager>(context->Manager()), context, function);
    if (!delegate)
        return {};
    // Typed by the delegate's own type, IScriptDelegate.
    return core::Variant::From(core::RefPtr<IScriptDelegate>(delegate.Get()));
}

// ---- delegates ----

AngelScriptDelegate::AngelScriptDelegate(core::RefPtr<AngelScriptManager> manager, AngelScriptContext* context,
                                         asIScriptFunction* function)
    : m_manager(static_cast<core::RefPtr<AngelScriptManager>&&>(manager)), m_context(context), m_function(function)
{
    if (m_function != nullptr)
        m_function->AddRef();
    if (m_context != nullptr)
        m_context->TrackDelegate(this);
}

AngelScriptDelegate::~AngelScriptDelegate()
{
    // Untracked first: the function's module may go once it is released.
    asIScriptFunction* function = m_function;
    m_function = nullptr;
    if (m_context != nullptr)
        m_context->UntrackDelegate(this);
    if (function != nullptr)
        function->Release();
}

core::Result<core::Variant, core::ErrorCode> AngelScriptDelegate::Invoke(core::Span<core::Variant> args)
{
    if (m_context == nullptr || !m_manager || m_function == nullptr)
        return core::ErrorCode::Internal;
    ScriptCallScope const scope(m_context);
    return m_manager->ExecuteDelegate(m_function, args);
}

core::Result<core::Variant, core::ErrorCode> AngelScriptManager::ExecuteDelegate(asIScriptFunction* function,
                                                                                 core::Span<core::Variant> args)
{
    if (function == nullptr || m_engine == nullptr)
        return core::ErrorCode::Internal;
    void* object = nullptr;
    if (function->GetFuncType() == asFUNC_DELEGATE)
    {
        object = function->GetDelegateObject();
        function = function->GetDelegateFunction();
        if (function == nullptr)
            return core::ErrorCode::Internal;
    }
    asIScriptContext* context = m_engine->RequestContext();
    if (context == nullptr)
        return core::ErrorCode::Internal;
    if (context->Prepare(function) < 0)
    {
        m_engine->ReturnContext(context);
        return core::ErrorCode::Internal;
    }
    if (object != nullptr)
        context->SetObject(object);
    CallArguments arguments;
    if (!BindArgsInto(context, function, args, arguments))
    {
        m_engine->ReturnContext(context);
        WriteError(TooManyParametersMessage(function).View());
        return core::ErrorCode::InvalidArgument;
    }
    // Breakpoints do not stop inside delegate calls.
    ArmBudget(context);
    int state = asEXECUTION_ERROR;
    {
        ExecuteClock const clock(*this);
        state = context->Execute();
    }
    context->ClearLineCallback();
    if (state == asEXECUTION_ABORTED && TakeBudgetStop(context))
        WriteError(BudgetStopMessage().View());
    core::Result<core::Variant, core::ErrorCode> result = core::ErrorCode::Internal;
    if (state == asEXECUTION_FINISHED)
    {
        int const returnTypeId = function->GetReturnTypeId();
        result = returnTypeId == asTYPEID_VOID ? core::Variant()
                                               : VariantFromTypedAddress(returnTypeId, context->GetAddressOfReturnValue());
    }
    m_engine->ReturnContext(context);
    return result;
}

} // namespace foundation::script::angelscript
