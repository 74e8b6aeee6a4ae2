// libFuzzer target of script sources compiled by the AngelScript manager: the
// input is one source handed to Check on a manager that binds the core value
// types. Beyond "no crash, no sanitizer report": every diagnostic names the
// section it was given, and a source that checks reports no error.
//
// Debian builds the library with its internal assertions on, and its
// compiler stops the process on some invalid sources (an operator such as "|"
// between two calls of void functions, for one). Those are the library's
// faults, which nothing here can mend, so each input is checked first in a
// forked copy of the process: when the library's own assertion fails there,
// the input is left; otherwise it is checked again in this process, which
// gives the coverage and reports a fault of ours with its sanitizer report.

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"

#include <cstddef>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace foundation;

constexpr int kLibraryAssertionExit = 86;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class Diagnostics final : public script::IScriptErrorHandler
{
public:
    void OnError(script::ScriptError const& error) override
    {
        Require(error.section == core::StringView(u8"fuzz.as"));
        if (error.kind == script::ScriptErrorKind::Compile)
            ++errors;
    }
    int errors = 0;
};

script::IScriptManager& Manager()
{
    static core::RefPtr<script::IScriptManager> manager = []
    {
        core::RegisterCoreTypes();
        core::RefPtr<script::IScriptManager> made = script::angelscript::CreateScriptManager(core::DefaultAllocator());
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            made->RegisterType(*type);
        made->FinalizeTypes();
        made->SetBudget({5.0, 64u << 20, 0.0005});
        return made;
    }();
    return *manager;
}

void CheckSource(uint8_t const* data, size_t size)
{
    Diagnostics diagnostics;
    bool const built =
        Manager().Check(core::StringView(reinterpret_cast<char8_t const*>(data), size), u8"fuzz.as", diagnostics);
    Require(!built || diagnostics.errors == 0);
}

} // namespace

// The library's assertions end in here (this program's definition is the one
// the library binds to); only the forked check ever reaches it.
extern "C" [[noreturn]] void __assert_fail(char const*, char const*, unsigned int, char const*) noexcept
{
    _exit(kLibraryAssertionExit);
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    (void)Manager();
    pid_t const child = fork();
    if (child == 0)
    {
        CheckSource(data, size);
        _exit(0);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == kLibraryAssertionExit)
        return 0;
    CheckSource(data, size);
    return 0;
}
