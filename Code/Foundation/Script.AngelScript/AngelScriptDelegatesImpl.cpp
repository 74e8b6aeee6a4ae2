#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>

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

} // namespace foundation::script::angelscript
