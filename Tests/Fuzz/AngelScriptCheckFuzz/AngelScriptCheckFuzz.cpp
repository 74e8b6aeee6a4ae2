// libFuzzer target of script sources compiled by the AngelScript manager: the
// input is one source handed to Check on a manager that binds the core value
// types, then loaded into a fresh script context with the parts after each
// line "//--section" as extra sections (globals initialised, "main" run under
// a short budget). Beyond "no crash, no sanitizer report": every diagnostic
// names a section it was given, a source that checks reports no error, and
// a failed load leaves the context working.
//
// Debian builds the library with its internal assertions on, and its
// compiler stops the process on some invalid sources; the manager builds
// each module in a child process first and refuses those whose build ended
// there, so an assertion reached in this process is a crash of the target
// like any other.

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;

constexpr char kSectionMark[] = "\n//--section";
constexpr char8_t const* kSectionNames[] = {u8"fuzz.as", u8"extra1.as", u8"extra2.as", u8"extra3.as"};

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class Diagnostics final : public script::IScriptErrorHandler
{
public:
    explicit Diagnostics(size_t sections) : m_sections(sections) {}

    void OnError(script::ScriptError const& error) override
    {
        bool known = error.section.IsEmpty() && error.kind == script::ScriptErrorKind::Runtime;
        for (size_t i = 0; i < m_sections && !known; ++i)
            known = error.section == core::StringView(kSectionNames[i]);
        Require(known);
        if (error.kind == script::ScriptErrorKind::Compile)
            ++errors;
    }
    int errors = 0;

private:
    size_t m_sections = 1;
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
        // Global initialisers and "main" run in the loads.
        made->SetBudget({0.05, 64u << 20, 0.0005});
        return made;
    }();
    return *manager;
}

void CheckSource(uint8_t const* data, size_t size)
{
    Diagnostics diagnostics(1);
    bool const built =
        Manager().Check(core::StringView(reinterpret_cast<char8_t const*>(data), size), u8"fuzz.as", diagnostics);
    Require(!built || diagnostics.errors == 0);
}

// The source up to the first section mark, and each part after a mark as
// an extra section (at most three).
void LoadSections(uint8_t const* data, size_t size)
{
    char const* text = reinterpret_cast<char const*>(data);
    std::vector<core::StringView> parts;
    size_t start = 0;
    size_t const markLength = sizeof(kSectionMark) - 1;
    for (size_t i = 0; i + markLength <= size && parts.size() < 3; ++i)
    {
        if (std::memcmp(text + i, kSectionMark, markLength) != 0)
            continue;
        parts.emplace_back(reinterpret_cast<char8_t const*>(text + start), i - start);
        start = i + markLength;
        i = start - 1;
    }
    parts.emplace_back(reinterpret_cast<char8_t const*>(text + start), size - start);
    std::vector<script::ScriptSection> extra;
    for (size_t i = 1; i < parts.size(); ++i)
        extra.push_back({kSectionNames[i], parts[i]});

    core::RefPtr<script::IScriptContext> context = Manager().CreateContext();
    Require(static_cast<bool>(context));
    Diagnostics diagnostics(parts.size());
    context->SetErrorHandler(&diagnostics);
    core::ErrorCode const loaded = context->Load(parts[0], kSectionNames[0], {extra.data(), extra.size()});
    Require(loaded == core::ErrorCode::Ok || loaded == core::ErrorCode::InvalidArgument ||
            loaded == core::ErrorCode::Internal);
    Require(loaded != core::ErrorCode::InvalidArgument || diagnostics.errors > 0);
    // The context goes on after any load.
    Require(context->Load(u8"int alive() { return 7; }", u8"fuzz.as", {}) == core::ErrorCode::Ok);
    core::Result<core::Variant, core::ErrorCode> const alive = context->Call(u8"alive", {});
    bool isNumber = false;
    Require(alive.HasValue() && script::ScriptNumbers::Of(alive.Value(), isNumber) == 7.0 && isNumber);
}

void Run(uint8_t const* data, size_t size)
{
    CheckSource(data, size);
    LoadSections(data, size);
}

} // namespace

// The library's assertions end in here (this program's definition is the one
// the library binds to): in the manager's trial child that ends the child,
// and in this process it is a fault of the engine's guard.
extern "C" [[noreturn]] void __assert_fail(char const* expression, char const* file, unsigned int line,
                                           char const*) noexcept
{
    std::fprintf(stderr, "library assertion: %s at %s:%u\n", expression, file, line);
    __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Run(data, size);
    return 0;
}
