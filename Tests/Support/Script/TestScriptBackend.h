#pragma once
// A script back end of the tests' own that keeps the whole script contract
// without a language: classes and functions are C++ tables in a catalogue,
// and a source is lines that name them. Like a language back end it binds the
// reflected types it is given and calls them by script name (the generated
// thunks of a real one), opens a call scope around every entry into "script
// code", reports compile errors, warnings and failing handlers through the
// error handler, and offers coroutines and a debugger when made with those
// capability bits. Every contract call is written to a journal in order.
//
// Source lines (one statement each; blank lines and "--" comments skipped):
//   class NAME       a class of the catalogue
//   function NAME    a global function of the catalogue
//   include PATH     a section given to Load (or an include of the class)
//   run NAME         runs the global function NAME while loading
//   error TEXT       a compile error at this line
//   warning TEXT     a compiler warning at this line
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Script/Script.h"
#include "Support/StdText.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace foundation::script::testing
{

using ::foundation::testing::Text;

class TestScriptCall;
class TestScriptContext;
class TestScriptObject;

using TestHandler =
    std::function<core::Result<core::Variant, core::ErrorCode>(TestScriptCall& call, core::Span<core::Variant> args)>;

// A script class: its constructor, its handlers by exact name and its
// properties with their starting values ("name=" sets one).
struct TestScriptClass
{
    TestHandler constructor;
    std::map<std::string, TestHandler> handlers;
    std::map<std::string, core::Variant> properties;
};

// What sources may name; the test fills it before loading.
struct TestScriptCatalog
{
    std::map<std::string, TestScriptClass> classes;
    std::map<std::string, TestHandler> functions;
};

// The state a coroutine keeps between frames; true from the step ends it.
using TestCoroutineStep = std::function<bool(TestScriptCall& call, core::f64 deltaSeconds)>;

// The handler's view of the script engine while it runs.
class TestScriptCall
{
public:
    core::Result<core::Variant, core::ErrorCode> CallStatic(char const* typeName, char const* method,
                                                            std::initializer_list<core::Variant> args);
    core::Result<core::Variant, core::ErrorCode> CallStatic(char const* typeName, char const* method,
                                                            std::vector<core::Variant> args);
    core::Result<core::Variant, core::ErrorCode> CallMethod(core::Variant& receiver, char const* method,
                                                            std::vector<core::Variant> args);
    core::Result<core::Variant, core::ErrorCode> GetProperty(core::Variant& receiver, char const* property);
    core::Result<core::Variant, core::ErrorCode> Construct(char const* typeName, std::vector<core::Variant> args);

    // Ends the handler as a failure with this text; return its result.
    core::ErrorCode Fail(std::string text);
    void StartCoroutine(TestCoroutineStep step);
    core::RefPtr<IScriptDelegate> MakeDelegate(TestHandler handler);

    IScriptContext& Context() const;
    // Null inside global functions and delegates.
    TestScriptObject* Self() const { return m_self; }

private:
    friend class TestScriptContext;
    friend class TestScriptObject;

    TestScriptCall(TestScriptContext& context, TestScriptObject* self) : m_context(context), m_self(self) {}

    TestScriptContext& m_context;
    TestScriptObject* m_self;
    std::string m_failure;
    bool m_failed = false;
};

class TestScriptObject final : public ScriptObject
{
public:
    TestScriptObject(TestScriptContext& context, std::string className, TestScriptClass const& table,
                     std::string section, core::i32 line);

    core::Result<core::Variant, core::ErrorCode> Invoke(core::StringView name, core::Span<core::Variant> args) override;
    core::Result<core::Variant, core::ErrorCode> GetProperty(core::StringView name) override;

    std::string const& ClassName() const { return m_className; }
    std::map<std::string, core::Variant>& Properties() { return m_properties; }

private:
    friend class TestScriptContext;

    TestScriptContext& m_context;
    std::string m_className;
    TestScriptClass const& m_table;
    std::string m_section;
    core::i32 m_line;
    std::map<std::string, core::Variant> m_properties;
};

struct TestScriptOptions
{
    TestScriptCatalog* catalog = nullptr;
    core::u32 capabilities = 0;
};

// The manager of the test back end.
core::RefPtr<IScriptManager> MakeTestScriptManager(core::IAllocator& allocator, TestScriptOptions options);
// What the manager and everything it made were asked, in order.
std::vector<std::string> const& TestScriptJournal(IScriptManager& manager);
void ClearTestScriptJournal(IScriptManager& manager);
// The types RegisterType was given, by script name.
core::TypeInfo const* TestScriptBoundType(IScriptManager& manager, char const* name);

// A descriptor "test" (display name "Test", extension "test").
ScriptBackendDesc TestScriptBackendDesc(TestScriptOptions options);

// Records what reaches an error handler.
class RecordingErrorHandler final : public IScriptErrorHandler
{
public:
    struct Entry
    {
        ScriptErrorKind kind;
        std::string section;
        core::i32 line;
        std::string text;
        std::vector<ScriptStackFrame> stack;
    };

    void OnError(ScriptError const& error) override;

    std::vector<Entry> errors;
};

} // namespace foundation::script::testing
