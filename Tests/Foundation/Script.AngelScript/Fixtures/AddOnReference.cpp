// The library's own string add-on, as the reference the script string is
// held to. A program of its own, built without the sanitizers: the add-on
// keeps standard strings on the engine's stack at 4-byte boundaries, which
// instrumented string code reports.
//
//   AddOnReference declarations       one declaration of the string surface a line
//   AddOnReference run <file>         for each NUL-ended script body of the file,
//                                     the text "string f() { body }" returns (or
//                                     "exception: " and its text), NUL-ended
#define AS_USE_NAMESPACE
#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptstdstring.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace AngelScript;

namespace
{

void DropMessage(asSMessageInfo const*, void*) {}

void PrintDeclarations(asIScriptEngine* engine)
{
    asITypeInfo* type = engine->GetTypeInfoByName("string");
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        asEBehaviours behaviour;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        std::printf("behaviour %d %s\n", static_cast<int>(behaviour), function->GetDeclaration(true, true, true));
    }
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
        std::printf("%s\n", type->GetMethodByIndex(i)->GetDeclaration(true, true, true));
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
        std::printf("%s\n", engine->GetGlobalFunctionByIndex(i)->GetDeclaration(true, true, true));
    std::printf("flags %u\n", static_cast<unsigned>(type->GetFlags() & (asOBJ_VALUE | asOBJ_APP_CLASS_CDAK)));
}

std::string Run(asIScriptEngine* engine, std::string const& body)
{
    std::string const source = "string result; void run() { result = f(); } string f() { " + body + " }";
    asIScriptModule* module = engine->GetModule("reference", asGM_ALWAYS_CREATE);
    module->AddScriptSection("reference", source.data(), source.size());
    if (module->Build() < 0)
        return "build failed";
    asIScriptContext* context = engine->CreateContext();
    context->Prepare(module->GetFunctionByDecl("void run()"));
    std::string result;
    if (context->Execute() == asEXECUTION_FINISHED)
        result = *static_cast<std::string*>(module->GetAddressOfGlobalVar(0));
    else
        result = std::string("exception: ") + (context->GetExceptionString() ? context->GetExceptionString() : "");
    context->Release();
    module->Discard();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    asIScriptEngine* engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (engine == nullptr)
        return 1;
    engine->SetMessageCallback(asFUNCTION(DropMessage), nullptr, asCALL_CDECL);
    RegisterStdString(engine);
    RegisterScriptArray(engine, true);
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "declarations")
    {
        PrintDeclarations(engine);
    }
    else if (mode == "run" && argc > 2)
    {
        std::ifstream file(argv[2], std::ios::binary);
        std::string const bodies((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        for (std::size_t end = bodies.find('\0'); end != std::string::npos; end = bodies.find('\0', start))
        {
            std::string const result = Run(engine, bodies.substr(start, end - start));
            std::fwrite(result.data(), 1, result.size() + 1, stdout);
            start = end + 1;
        }
    }
    engine->ShutDownAndRelease();
    return 0;
}
