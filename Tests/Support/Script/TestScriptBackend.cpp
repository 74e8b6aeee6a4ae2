/*
 * Implements a script back end without a language: a source is a list of one-line commands that
 * name classes and functions, and their bodies are C++ handlers from a catalogue. Loading parses
 * the commands into a context's tables, and running goes through TestScriptContext::Run, which
 * maintains the call stack, tells the debugger and reports failures. The manager holds what its
 * contexts share: bound types, queued coroutines, the debugger and a journal of calls for tests to
 * compare. Handlers reach engine types through TestScriptCall, which picks and invokes reflected
 * methods. The catalogue is held by pointer and must outlive the manager.
 */
#include "Support/Script/TestScriptBackend.h"

#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Serialization/ISerializer.h"

#include <algorithm>
#include <utility>

namespace foundation::script::testing
{

using core::ErrorCode;
using core::RefPtr;
using core::Result;
using core::Span;
using core::TypeInfo;
using core::Variant;

using ::foundation::testing::View;

namespace
{

core::String Owned(std::string const& text)
{
    return core::String(View(text));
}

// The text shown for a value in the debugger. Numbers print with six decimals, so 1.5 gives
// "1.500000"; a value that is neither number nor string shows its type's name.
std::string DisplayText(Variant const& value)
{
    if (value.IsEmpty())
        return "null";
    bool isNumber = false;
    core::f64 const number = ScriptNumbers::Of(value, isNumber);
    if (isNumber)
        return std::to_string(number);
    if (value.Is<core::String>())
        return Text(static_cast<core::String const*>(value.Data())->View());
    TypeInfo const* type = value.Type();
    return type != nullptr && type->name != nullptr ? type->name : "?";
}

// The name a type is bound under: a string attribute "scriptName" goes before the C++ name, and a
// type with neither gives an empty name.
std::string ScriptNameOf(TypeInfo const& type)
{
    core::Attribute const* attribute = core::FindAttribute(type.attributes, type.attributeCount, "scriptName");
    if (attribute != nullptr && attribute->value.Is<core::String>())
        return Text(static_cast<core::String const*>(attribute->value.Data())->View());
    return type.name != nullptr ? type.name : "";
}

// A Variant parameter takes anything, even an empty value. Otherwise the argument must hold the
// wanted type, one with the same id, or one derived from it; a parameter without a type accepts
// nothing.
bool Accepts(core::ParamInfo const& param, Variant const& argument)
{
    TypeInfo const* wanted = param.type != nullptr ? param.type() : nullptr;
    if (wanted == nullptr)
        return false;
    if (wanted == &core::TypeOf<Variant>())
        return true;
    TypeInfo const* held = argument.Type();
    return held != nullptr && (held == wanted || held->id == wanted->id || core::IsSameOrDerivedFrom(held, *wanted));
}

// Script numbers arrive as doubles; the thunk converts them to the parameter's
// exact type as a language back end does.
void CoerceNumbers(core::MethodInfo const& method, std::vector<Variant>& args)
{
    for (core::u32 i = 0; i < method.paramCount && i < args.size(); ++i)
    {
        if (!args[i].Is<core::f64>() || method.params[i].type == nullptr)
            continue;
        Variant converted = ScriptNumbers::As(*static_cast<core::f64 const*>(args[i].Data()), method.params[i].type());
        // A result that is still f64 leaves the argument as it was; only a real change of type
        // replaces it.
        if (!converted.Is<core::f64>())
            args[i] = std::move(converted);
    }
}

// The overload whose parameters take the arguments; else one of the same name
// and count (whose invoker then refuses them), else any of the name.
core::MethodInfo const* PickMethod(TypeInfo const& type, char const* name, std::vector<Variant> const& args,
                                   bool wantStatic)
{
    // Fallbacks for when nothing fits. Each keeps the first candidate met, so a derived type's
    // method goes before its base's.
    core::MethodInfo const* sameCount = nullptr;
    core::MethodInfo const* sameName = nullptr;
    // Goes from the type itself up through its bases and returns at the first full match, which
    // lets a derived method hide an equal one of the base.
    for (TypeInfo const* owner = &type; owner != nullptr; owner = owner->base)
    {
        for (core::u32 m = 0; m < owner->methodCount; ++m)
        {
            core::MethodInfo const& method = owner->methods[m];
            // Static and instance methods are kept apart: a static call never picks an instance
            // method of the same name, nor the other way round.
            if (!core::NameEquals(method.name, name) || method.isStatic != wantStatic)
                continue;
            if (sameName == nullptr)
                sameName = &method;
            if (method.paramCount != args.size())
                continue;
            if (sameCount == nullptr)
                sameCount = &method;
            bool all = true;
            for (core::u32 i = 0; i < method.paramCount && all; ++i)
            {
                bool isNumber = false;
                ScriptNumbers::Of(args[i], isNumber);
                // An f64 fits without a look at the parameter's type, because CoerceNumbers
                // converts it before the call. Other numeric types have to pass Accepts.
                all = Accepts(method.params[i], args[i]) || (isNumber && args[i].Is<core::f64>());
            }
            if (all)
                return &method;
        }
    }
    return sameCount != nullptr ? sameCount : sameName;
}

// Takes the arguments by value since they are converted in place, and the invoker receives a span
// over this local copy.
Result<Variant, ErrorCode> InvokePicked(core::MethodInfo const& method, core::Instance const& self,
                                        std::vector<Variant> args)
{
    CoerceNumbers(method, args);
    return method.invoke(self, Span<Variant>(args.data(), args.size()));
}

// A precompiled "program": the source and its name, as stored.
class TestScriptBlob final : public IScriptBlob
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeInfo const info =
            core::MakeTypeInfo<TestScriptBlob>("TestScriptBlob", "rtti::scripttest", &core::Object::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        // The same calls serve reading and writing, so name comes before source in both
        // directions.
        serializer.Key("name");
        serializer.Text(name);
        serializer.Key("source");
        serializer.Text(source);
    }

    core::String name;
    core::String source;
};

} // namespace

// ------------------------------------------------------------------ manager

class TestScriptDebugger;

// Created through MakeTestScriptManager. The entry points at the end cast an IScriptManager
// straight to this class, so they must only be given a manager of this back end.
class TestScriptManager final : public IScriptManager
{
public:
    TestScriptManager(core::IAllocator& allocator, TestScriptOptions options)
        : m_allocator(allocator), m_options(options)
    {
    }
    ~TestScriptManager() override;

    void RegisterType(TypeInfo const& type) override
    {
        std::string const name = ScriptNameOf(type);
        Note("RegisterType " + name);
        // emplace keeps the first type bound under a name. A second registration of that name
        // still adds a journal entry but changes nothing else.
        m_bound.emplace(name, &type);
    }
    void FinalizeTypes() override { Note("FinalizeTypes"); }
    RefPtr<IScriptContext> CreateContext() override;
    bool Check(core::StringView source, core::StringView name, IScriptErrorHandler& handler) override;
    // The budget is stored for Budget() to return; running a handler does not consult it.
    void SetBudget(ScriptBudget const& budget) override
    {
        Note("SetBudget");
        m_budget = budget;
    }
    ScriptBudget Budget() const override { return m_budget; }
    void CollectGarbage() override { Note("CollectGarbage"); }
    void StepGarbage(core::f64 seconds) override
    {
        (void)seconds;
        Note("StepGarbage");
    }
    void AdvanceCoroutines(core::f64 deltaSeconds) override;
    void CancelCoroutinesFor(ScriptObject& object) override;
    core::u32 Capabilities() const override { return m_options.capabilities; }
    core::Array<ScriptApiType> DescribeBoundApi() const override;
    ScriptDeclarations Declarations() const override;
    core::UniquePtr<IScriptDebugger> CreateDebugger() override;
    Result<RefPtr<IScriptBlob>, ErrorCode> CompileToBlob(core::StringView source, core::StringView name) override;
    RefPtr<IScriptBlob> CreateBlob() override
    {
        Note("CreateBlob");
        return core::MakeRef<TestScriptBlob>(m_allocator);
    }

    // Appends to the journal. Tests compare entries as text and in order, so a changed wording or
    // an added call to Note changes what they see.
    void Note(std::string entry) { m_journal.push_back(std::move(entry)); }
    TestScriptCatalog& Catalog() { return *m_options.catalog; }
    TypeInfo const* Bound(char const* name) const
    {
        auto const found = m_bound.find(name);
        return found != m_bound.end() ? found->second : nullptr;
    }

    // Both pointers are non-owning. The context and the owner must live as long as the entry is
    // queued, and CancelCoroutinesFor is how an owner's entries are taken out. The owner is null
    // for a coroutine started outside an instance.
    struct Coroutine
    {
        TestScriptContext* context;
        TestScriptObject* owner;
        TestCoroutineStep step;
    };

    std::vector<std::string> m_journal;
    std::vector<Coroutine> m_coroutines;
    // Not owned: the debugger enters itself on construction and clears the pointer when destroyed.
    // Run reads it at each entry, and null means that nobody is watching.
    TestScriptDebugger* m_debugger = nullptr;
    core::IAllocator& m_allocator;

private:
    // Copied, but the catalogue inside is only a pointer.
    TestScriptOptions m_options;
    ScriptBudget m_budget;
    std::map<std::string, TypeInfo const*> m_bound;
};

// ------------------------------------------------------------------ debugger

class TestScriptDebugger final : public IScriptDebugger
{
public:
    // One debugger at a time is current, and a newer one takes the place of the older. The
    // destructor writes to the manager, so the manager has to be alive then.
    explicit TestScriptDebugger(TestScriptManager& manager) : m_manager(manager) { m_manager.m_debugger = this; }
    ~TestScriptDebugger() override { m_manager.m_debugger = nullptr; }

    void SetBreakpoint(core::StringView section, core::i32 line) override { m_breakpoints.push_back({Text(section), line}); }
    void RemoveBreakpoint(core::StringView section, core::i32 line) override
    {
        std::pair<std::string, core::i32> const point{Text(section), line};
        // SetBreakpoint appends without looking for duplicates, so all equal entries are removed
        // here.
        m_breakpoints.erase(std::remove(m_breakpoints.begin(), m_breakpoints.end(), point), m_breakpoints.end());
    }
    void Break() override { m_breakRequested = true; }
    void Continue() override
    {
        // Continuing without a pause is ignored and the listener hears nothing.
        if (!m_paused)
            return;
        m_paused = false;
        Report(ScriptDebuggerState::Running);
    }
    void StepInto() override { Step(); }
    void StepOver() override { Step(); }
    core::Array<ScriptStackFrame> CaptureStackFrames() override
    {
        core::Array<ScriptStackFrame> frames;
        if (m_paused)
        {
            // Innermost frame first, so index 0 is the handler entered last. CaptureLocals counts
            // its frame index the same way.
            for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame)
                frames.PushBack(frame->frame);
        }
        return frames;
    }
    core::Array<ScriptVariable> CaptureLocals(core::u32 frameIndex) override;
    core::Array<ScriptVariable> CaptureObject(core::u64 objectId) override;
    void SetListener(IScriptDebuggerListener* listener) override { m_listener = listener; }

    // A copy of what Run was given at entry; changes a handler makes to its arguments do not show
    // here.
    struct Frame
    {
        ScriptStackFrame frame;
        TestScriptContext* context;
        TestScriptObject* self;
        std::vector<Variant> args;
    };

    // Around every handler: pauses at a breakpoint on the class's line or at
    // a requested break, and reports the end of a paused execution.
    void Enter(Frame frame)
    {
        m_frames.push_back(std::move(frame));
        Frame const& entered = m_frames.back();
        // The line is where the class or function was declared in the source, so a breakpoint
        // there stops at each handler of that class, its constructor and its property setters too.
        bool const atBreakpoint =
            std::find(m_breakpoints.begin(), m_breakpoints.end(),
                      std::pair<std::string, core::i32>{Text(entered.frame.section.View()), entered.frame.line}) !=
            m_breakpoints.end();
        if (m_breakRequested || atBreakpoint)
        {
            // A requested break is used up by one pause, while a breakpoint stays set.
            m_breakRequested = false;
            // Set before the report because the capture methods return nothing unless paused, and
            // the listener may call them from its callback. Nothing here waits: once the listener
            // returns, the handler runs.
            m_paused = true;
            m_debugging = true;
            Report(ScriptDebuggerState::Paused);
        }
    }
    void Leave()
    {
        m_frames.pop_back();
        // Ended is reported once the outermost handler has left, and only if something paused on
        // the way. With handler A calling B and a pause in B, leaving B is silent and leaving A
        // reports.
        if (m_frames.empty() && m_debugging)
        {
            m_debugging = false;
            m_paused = false;
            Report(ScriptDebuggerState::Ended);
        }
    }

private:
    void Step();
    void Report(ScriptDebuggerState state)
    {
        if (m_listener != nullptr)
            m_listener->OnDebuggerStateChanged(state);
    }

    TestScriptManager& m_manager;
    std::vector<std::pair<std::string, core::i32>> m_breakpoints;
    std::vector<Frame> m_frames;
    IScriptDebuggerListener* m_listener = nullptr;
    bool m_breakRequested = false;
    bool m_paused = false;
    // Stays true after Continue, unlike the paused flag, so that the end of the execution is still
    // reported.
    bool m_debugging = false;
};

// ------------------------------------------------------------------ context

class TestScriptContext final : public IScriptContext
{
public:
    explicit TestScriptContext(TestScriptManager& manager) : m_manager(manager) {}

    void SetErrorHandler(IScriptErrorHandler* handler) override
    {
        // Adds to the journal of the shared manager, so the entries of several contexts appear in
        // one list in call order.
        m_manager.Note("SetErrorHandler");
        m_handler = handler;
    }
    ErrorCode Load(core::StringView source, core::StringView name, Span<ScriptSection const> sections) override;
    ErrorCode LoadBlob(IScriptBlob& blob) override
    {
        m_manager.Note("LoadBlob");
        // Checked before the cast below: a blob of another class has no source to read.
        if (!core::IsSameOrDerivedFrom(&blob.GetType(), TestScriptBlob::StaticType()))
            return ErrorCode::InvalidArgument;
        auto& program = static_cast<TestScriptBlob&>(blob);
        // Loads the stored source like any script, with no sections for includes. The journal
        // therefore shows "LoadBlob" followed by "Load" and the name.
        return Load(program.source.View(), program.name.View(), {});
    }
    void SetGlobal(core::StringView name, Variant const& value) override
    {
        m_manager.Note("SetGlobal " + Text(name));
        m_globals[Text(name)] = value;
    }
    Variant GetGlobal(core::StringView name) override
    {
        auto const found = m_globals.find(Text(name));
        // An unknown name gives an empty value, the same answer as for a global that was set to
        // one.
        return found != m_globals.end() ? found->second : Variant();
    }
    bool HasFunction(core::StringView name) const override { return m_functions.count(Text(name)) != 0; }
    Result<Variant, ErrorCode> Call(core::StringView name, Span<Variant> args) override
    {
        // Noted before the lookup, so a call of an unknown function is in the journal too. Such a
        // call returns NotFound without reaching the error handler.
        m_manager.Note("Call " + Text(name));
        auto const found = m_functions.find(Text(name));
        if (found == m_functions.end())
            return ErrorCode::NotFound;
        Declared const& function = found->second;
        return Run(*function.handler, nullptr, args, function.section, function.line, Text(name));
    }
    // Returns null when no loaded source declared the class or when its constructor fails. A
    // failed constructor has by then gone through Run, which does the reporting.
    RefPtr<ScriptObject> CreateInstance(core::StringView className, Span<Variant> constructorArgs) override
    {
        std::string const name = Text(className);
        m_manager.Note("CreateInstance " + name);
        auto const found = m_classes.find(name);
        if (found == m_classes.end())
            return {};
        Declared const& declared = found->second;
        // Cannot miss as long as the catalogue is unchanged, since Parse declares a class only
        // after finding it there. The instance refers to this table afterwards, so the entry must
        // stay in place.
        TestScriptClass const& table = m_manager.Catalog().classes.at(name);
        RefPtr<TestScriptObject> object =
            core::MakeRef<TestScriptObject>(m_manager.m_allocator, *this, name, table, declared.section, declared.line);
        if (table.constructor)
        {
            Result<Variant, ErrorCode> constructed =
                Run(table.constructor, object.Get(), constructorArgs, declared.section, declared.line, name);
            if (!constructed.HasValue())
                return {};
        }
        return RefPtr<ScriptObject>(object.Get());
    }

    TestScriptManager& Manager() { return m_manager; }

    // One entry into script code: current on the thread, on the stack, seen by
    // the debugger; a failure reaches the error handler with the stack.
    Result<Variant, ErrorCode> Run(TestHandler const& handler, TestScriptObject* self, Span<Variant> args,
                                   std::string const& section, core::i32 line, std::string const& function)
    {
        ScriptCallScope scope(this);
        ScriptStackFrame frame;
        frame.section = Owned(section);
        frame.function = Owned(function);
        frame.line = line;
        // Pushed before the debugger and the handler, so that errors and nested entries see this
        // call on the stack.
        m_stack.push_back(frame);
        // Remembered so that Enter and Leave stay paired: a debugger created while the handler
        // runs gets no Leave for an entry it never saw.
        TestScriptDebugger* debugger = m_manager.m_debugger;
        if (debugger != nullptr)
            debugger->Enter({frame, this, self, std::vector<Variant>(args.begin(), args.end())});
        TestScriptCall call(*this, self);
        Result<Variant, ErrorCode> result = handler(call, args);
        // A handler that called Fail has failed even if it went on and returned a value. Calling
        // Fail("x") and then returning 1 gives Unknown here, with "x" as the reported text.
        if (call.m_failed && result.HasValue())
            result = ErrorCode::Unknown;
        // NotFound goes back to the caller without a report, because it also stands for a name
        // that does not exist, which need not be a script error.
        if (!result.HasValue() && result.Error() != ErrorCode::NotFound)
        {
            std::string text = call.m_failed ? call.m_failure : "the handler failed";
            Report(ScriptErrorKind::Runtime, section, line, text);
        }
        // The handler may have destroyed the debugger, so the pointer is compared with the
        // manager's before use.
        if (debugger != nullptr && m_manager.m_debugger == debugger)
            debugger->Leave();
        // Only after the report, which copies the stack with this frame on it.
        m_stack.pop_back();
        return result;
    }

    void Report(ScriptErrorKind kind, std::string const& section, core::i32 line, std::string const& text)
    {
        // Without a handler the report is dropped; the caller still sees the failure in the
        // returned result.
        if (m_handler == nullptr)
            return;
        std::vector<ScriptStackFrame> frames;
        // Runtime errors carry the stack, innermost call first. Compile errors and warnings come
        // from parsing, so their stack stays empty.
        if (kind == ScriptErrorKind::Runtime)
            frames.assign(m_stack.rbegin(), m_stack.rend());
        ScriptError error;
        error.kind = kind;
        // The section, text and stack are views of strings and a vector that live only for this
        // call, so a handler must copy what it wants to keep.
        error.section = View(section);
        error.line = line;
        error.text = View(text);
        error.stack = Span<ScriptStackFrame const>(frames.data(), frames.size());
        m_handler->OnError(error);
    }

    // Where a name was declared. The handler pointer refers into the catalogue and is set for
    // functions only; classes find their handlers through the catalogue's class table.
    struct Declared
    {
        std::string section;
        core::i32 line = 0;
        TestHandler const* handler = nullptr;
    };

    struct Diagnostic
    {
        ScriptErrorKind kind;
        std::string section;
        core::i32 line;
        std::string text;
    };

    // The outcome of one parse, shared by the source and its includes. Nothing in it reaches a
    // context until Load copies it over, which lets Check and CompileToBlob parse without side
    // effects on any context.
    struct Parsed
    {
        std::map<std::string, Declared> classes;
        std::map<std::string, Declared> functions;
        std::vector<std::pair<std::string, Declared>> runs;
        std::vector<Diagnostic> diagnostics;
        bool failed = false;
    };

    // Static, so that the manager can parse without a context. Callers start at depth 0.
    static void Parse(TestScriptCatalog& catalog, std::string const& source, std::string const& section,
                      Span<ScriptSection const> sections, Parsed& out, int depth);

private:
    TestScriptManager& m_manager;
    IScriptErrorHandler* m_handler = nullptr;
    std::map<std::string, Declared> m_classes;
    std::map<std::string, Declared> m_functions;
    std::map<std::string, Variant> m_globals;
    std::vector<ScriptStackFrame> m_stack;
};

// Reads one command per line: the word before the first space, and the rest of the line as its
// single argument. "class Mover" splits into "class" and "Mover". Blank lines and lines starting
// with "--" are skipped but still counted, so reported lines match the source.
void TestScriptContext::Parse(TestScriptCatalog& catalog, std::string const& source, std::string const& section,
                              Span<ScriptSection const> sections, Parsed& out, int depth)
{
    // Records the problem and lets parsing go on, so that one pass collects the diagnostics of the
    // whole source.
    auto const fail = [&](core::i32 line, std::string text)
    {
        out.diagnostics.push_back({ScriptErrorKind::Compile, section, line, std::move(text)});
        out.failed = true;
    };
    core::i32 line = 0;
    std::size_t start = 0;
    while (start <= source.size())
    {
        std::size_t end = source.find('\n', start);
        // The last line may lack its newline. For "class A" the end becomes 7, the full size, and
        // the loop stops after this line.
        if (end == std::string::npos)
            end = source.size();
        std::string const text = source.substr(start, end - start);
        start = end + 1;
        ++line;
        if (text.empty() || text.rfind("--", 0) == 0)
            continue;
        std::size_t const space = text.find(' ');
        std::string const word = text.substr(0, space);
        // A command without a space has an empty argument and fails later as an unknown name where
        // a name is needed.
        std::string const rest = space == std::string::npos ? std::string() : text.substr(space + 1);
        if (word == "class")
        {
            // The name must exist in the catalogue before it is declared. Declaring it twice keeps
            // the later position.
            if (catalog.classes.count(rest) == 0)
                fail(line, "no class '" + rest + "' in the catalogue");
            else
                out.classes[rest] = {section, line, nullptr};
        }
        else if (word == "function")
        {
            auto const found = catalog.functions.find(rest);
            if (found == catalog.functions.end())
                fail(line, "no function '" + rest + "' in the catalogue");
            else
                out.functions[rest] = {section, line, &found->second};
        }
        else if (word == "run")
        {
            // Queued here and executed by Load, so Check and CompileToBlob never run script code.
            out.runs.push_back({rest, {section, line, nullptr}});
        }
        else if (word == "include")
        {
            ScriptSection const* included = nullptr;
            // The loop does not stop at a match: of two sections with the same name, the last one
            // is used.
            for (ScriptSection const& candidate : sections)
                if (Text(candidate.name) == rest)
                    included = &candidate;
            // The main source has depth 0 and an include line works down to depth 8. A section
            // that includes itself therefore ends with a diagnostic at depth 9 instead of
            // recursing forever.
            if (included == nullptr || depth > 8)
                fail(line, "include '" + rest + "' not found");
            else
                Parse(catalog, Text(included->text), rest, sections, out, depth + 1);
        }
        else if (word == "error")
        {
            fail(line, rest);
        }
        else if (word == "warning")
        {
            // Does not set the failed flag, so a source with warnings alone still loads.
            out.diagnostics.push_back({ScriptErrorKind::Warning, section, line, rest});
        }
        else
        {
            fail(line, "unexpected '" + text + "'");
        }
        if (end == source.size())
            break;
    }
    // Checked once the section's lines are read. A name in the catalogue is enough: a run line
    // needs no function line for it, and Load takes the handler from the catalogue as well.
    for (auto const& [name, declared] : out.runs)
        if (out.functions.count(name) == 0 && catalog.functions.count(name) == 0)
            fail(declared.line, "no function '" + name + "' to run");
}

ErrorCode TestScriptContext::Load(core::StringView source, core::StringView name, Span<ScriptSection const> sections)
{
    m_manager.Note("Load " + Text(name));
    Parsed parsed;
    Parse(m_manager.Catalog(), Text(source), Text(name), sections, parsed, 0);
    {
        // Diagnostics are reported inside the load's own call scope, like the
        // rest of a back end's loading.
        ScriptCallScope scope(this);
        for (Diagnostic const& diagnostic : parsed.diagnostics)
            Report(diagnostic.kind, diagnostic.section, diagnostic.line, diagnostic.text);
    }
    // Leaves before anything is copied, so a source with an error changes none of the context's
    // tables.
    if (parsed.failed)
        return ErrorCode::InvalidArgument;
    // Adds to what earlier loads declared; a name loaded again gets its new position.
    for (auto& [className, declared] : parsed.classes)
        m_classes[className] = declared;
    for (auto& [functionName, declared] : parsed.functions)
        m_functions[functionName] = declared;
    // Runs start only after all declarations are in, so a function run here may call or create
    // anything from the same source. The first failure ends the load with Internal, but the
    // declarations stay.
    for (auto const& [functionName, declared] : parsed.runs)
    {
        // Parse has already refused run names that the catalogue lacks, so this lookup finds its
        // entry.
        TestHandler const& handler = m_manager.Catalog().functions.at(functionName);
        Result<Variant, ErrorCode> ran = Run(handler, nullptr, {}, declared.section, declared.line, functionName);
        if (!ran.HasValue())
            return ErrorCode::Internal;
    }
    return ErrorCode::Ok;
}

// ------------------------------------------------------------------ calls, objects, delegates

namespace
{

class TestScriptDelegate final : public IScriptDelegate
{
public:
    TestScriptDelegate(TestScriptContext& context, TestHandler handler)
        : m_context(context), m_handler(std::move(handler))
    {
    }
    Result<Variant, ErrorCode> Invoke(Span<Variant> args) override
    {
        m_context.Manager().Note("InvokeDelegate");
        // Runs without an instance and under the fixed section "delegate", so Self() has no object
        // for the handler to use.
        return m_context.Run(m_handler, nullptr, args, "delegate", 0, "delegate");
    }

private:
    // A reference, so the context must outlive its delegates.
    TestScriptContext& m_context;
    TestHandler m_handler;
};

} // namespace

IScriptContext& TestScriptCall::Context() const
{
    return m_context;
}

Result<Variant, ErrorCode> TestScriptCall::CallStatic(char const* typeName, char const* method,
                                                      std::initializer_list<Variant> args)
{
    // The explicit vector selects the other overload; passing the list on as it is would call this
    // one again.
    return CallStatic(typeName, method, std::vector<Variant>(args));
}

Result<Variant, ErrorCode> TestScriptCall::CallStatic(char const* typeName, char const* method,
                                                      std::vector<Variant> args)
{
    // Looks among the registered types by script name. CallMethod goes by the type the receiver
    // holds instead, so a receiver's type need not be registered.
    TypeInfo const* type = m_context.Manager().Bound(typeName);
    if (type == nullptr)
        return ErrorCode::NotFound;
    core::MethodInfo const* picked = PickMethod(*type, method, args, true);
    if (picked == nullptr)
        return ErrorCode::NotFound;
    return InvokePicked(*picked, core::Instance(), std::move(args));
}

Result<Variant, ErrorCode> TestScriptCall::CallMethod(Variant& receiver, char const* method, std::vector<Variant> args)
{
    TypeInfo const* type = receiver.Type();
    // An empty receiver has no type to search and is refused as an argument, while a missing
    // method gives NotFound.
    if (type == nullptr)
        return ErrorCode::InvalidArgument;
    core::MethodInfo const* picked = PickMethod(*type, method, args, false);
    if (picked == nullptr)
        return ErrorCode::NotFound;
    return InvokePicked(*picked, core::ToInstance(receiver), std::move(args));
}

Result<Variant, ErrorCode> TestScriptCall::GetProperty(Variant& receiver, char const* property)
{
    TypeInfo const* type = receiver.Type();
    // Starts at the receiver's own type, so a derived property hides a base's of the same name. A
    // receiver without a type skips the loop and gives NotFound.
    for (TypeInfo const* owner = type; owner != nullptr; owner = owner->base)
    {
        for (core::u32 i = 0; i < owner->propertyCount; ++i)
        {
            if (core::NameEquals(owner->properties[i].name, property))
                return owner->properties[i].get(core::ToInstance(receiver));
        }
    }
    return ErrorCode::NotFound;
}

Result<Variant, ErrorCode> TestScriptCall::Construct(char const* typeName, std::vector<Variant> args)
{
    TypeInfo const* type = m_context.Manager().Bound(typeName);
    if (type == nullptr)
        return ErrorCode::NotFound;
    return core::Construct(*type, Span<Variant>(args.data(), args.size()));
}

// The returned code lets a handler write "return call.Fail(...)". The flag set here is what Run
// tests, so the call counts as failed even when the code is dropped.
ErrorCode TestScriptCall::Fail(std::string text)
{
    m_failed = true;
    m_failure = std::move(text);
    return ErrorCode::Unknown;
}

void TestScriptCall::StartCoroutine(TestCoroutineStep step)
{
    // Only queued: no slice runs before the next AdvanceCoroutines. The instance whose handler is
    // running becomes the owner.
    m_context.Manager().m_coroutines.push_back({&m_context, m_self, std::move(step)});
}

RefPtr<IScriptDelegate> TestScriptCall::MakeDelegate(TestHandler handler)
{
    return core::MakeRef<TestScriptDelegate>(m_context.Manager().m_allocator, m_context, std::move(handler));
}

// Copies the table's default properties, so instances do not share values, but keeps only a
// reference to the table for its handlers.
TestScriptObject::TestScriptObject(TestScriptContext& context, std::string className, TestScriptClass const& table,
                                   std::string section, core::i32 line)
    : m_context(context), m_className(std::move(className)), m_table(table), m_section(std::move(section)),
      m_line(line), m_properties(table.properties)
{
}

Result<Variant, ErrorCode> TestScriptObject::Invoke(core::StringView name, Span<Variant> args)
{
    std::string const handlerName = Text(name);
    m_context.Manager().Note("Invoke " + m_className + "." + handlerName);
    // A trailing "=" marks a property setter: "speed=" with one argument stores it under "speed".
    // An unknown property gives NotFound before anything runs, so no error is reported.
    if (!handlerName.empty() && handlerName.back() == '=')
    {
        std::string const property = handlerName.substr(0, handlerName.size() - 1);
        auto const found = m_properties.find(property);
        if (found == m_properties.end())
            return ErrorCode::NotFound;
        // Wrapped as a handler so that it goes through Run like the others, seen by the debugger
        // and on the stack. A wrong number of values is then reported as a run-time error.
        TestHandler const setter = [this, property](TestScriptCall&, Span<Variant> values) -> Result<Variant, ErrorCode>
        {
            if (values.Size() != 1)
                return ErrorCode::InvalidArgument;
            m_properties[property] = values[0];
            return Variant();
        };
        return m_context.Run(setter, this, args, m_section, m_line, m_className + "." + handlerName);
    }
    // A class without this handler answers NotFound quietly, which lets a caller tell an absent
    // handler from one that failed.
    auto const found = m_table.handlers.find(handlerName);
    if (found == m_table.handlers.end())
        return ErrorCode::NotFound;
    return m_context.Run(found->second, this, args, m_section, m_line, m_className + "." + handlerName);
}

Result<Variant, ErrorCode> TestScriptObject::GetProperty(core::StringView name)
{
    auto const found = m_properties.find(Text(name));
    if (found == m_properties.end())
        return ErrorCode::NotFound;
    return found->second;
}

// ------------------------------------------------------------------ manager operations

TestScriptManager::~TestScriptManager()
{
    if (m_debugger != nullptr)
        m_debugger = nullptr;
}

RefPtr<IScriptContext> TestScriptManager::CreateContext()
{
    Note("CreateContext");
    return core::MakeRef<TestScriptContext>(m_allocator, *this);
}

bool TestScriptManager::Check(core::StringView source, core::StringView name, IScriptErrorHandler& handler)
{
    // Parses as Load does but without sections, so an include line is an error here, and nothing
    // is run or kept. Diagnostics go to the handler passed in, not to that of a context.
    Note("Check " + Text(name));
    TestScriptContext::Parsed parsed;
    TestScriptContext::Parse(Catalog(), Text(source), Text(name), {}, parsed, 0);
    for (TestScriptContext::Diagnostic const& diagnostic : parsed.diagnostics)
    {
        ScriptError error;
        error.kind = diagnostic.kind;
        error.section = View(diagnostic.section);
        error.line = diagnostic.line;
        error.text = View(diagnostic.text);
        handler.OnError(error);
    }
    // Warnings have been passed on by now but do not make the check fail.
    return !parsed.failed;
}

void TestScriptManager::AdvanceCoroutines(core::f64 deltaSeconds)
{
    Note("AdvanceCoroutines");
    // Coroutines started while stepping wait for the next advance.
    std::vector<Coroutine> running = std::move(m_coroutines);
    m_coroutines.clear();
    std::vector<Coroutine> kept;
    for (Coroutine& coroutine : running)
    {
        bool done = false;
        TestHandler const step = [&](TestScriptCall& call, Span<Variant>) -> Result<Variant, ErrorCode>
        {
            // Written to the outer flag because Run's result tells only whether the step failed. A
            // step that fails yet returns false is kept for the next advance.
            done = coroutine.step(call, deltaSeconds);
            return Variant();
        };
        std::string const owner = coroutine.owner != nullptr ? coroutine.owner->ClassName() : "coroutine";
        coroutine.context->Run(step, coroutine.owner, {}, owner, 0, "coroutine");
        if (!done)
            kept.push_back(std::move(coroutine));
    }
    // By now the member holds just what was started during the loop. Appending it after the
    // survivors preserves the order in which coroutines were started.
    for (Coroutine& started : m_coroutines)
        kept.push_back(std::move(started));
    m_coroutines = std::move(kept);
}

void TestScriptManager::CancelCoroutinesFor(ScriptObject& object)
{
    // The object must be one of this back end's; the cast is not checked.
    auto* owner = static_cast<TestScriptObject*>(&object);
    Note("CancelCoroutinesFor " + owner->ClassName());
    m_coroutines.erase(std::remove_if(m_coroutines.begin(), m_coroutines.end(),
                                      [owner](Coroutine const& coroutine) { return coroutine.owner == owner; }),
                       m_coroutines.end());
}

core::Array<ScriptApiType> TestScriptManager::DescribeBoundApi() const
{
    core::Array<ScriptApiType> api;
    // The bound types are in a sorted map, so the description comes out in name order whatever the
    // order of registration.
    for (auto const& [name, type] : m_bound)
    {
        ScriptApiType& described = api.EmplaceBack();
        described.name = Owned(name);
        described.typeId = type->id;
        // Covers the type's own methods, not inherited ones. A method "note" with one parameter
        // gets the signature "note/1".
        for (core::u32 m = 0; m < type->methodCount; ++m)
        {
            ScriptApiMember& member = described.members.EmplaceBack();
            member.name = core::String(core::StringView(reinterpret_cast<char8_t const*>(type->methods[m].name)));
            member.signature = Owned(std::string(type->methods[m].name) + "/" +
                                       std::to_string(type->methods[m].paramCount));
        }
    }
    return api;
}

ScriptDeclarations TestScriptManager::Declarations() const
{
    ScriptDeclarations declarations;
    declarations.fileName = core::String(u8"test.d");
    std::string text;
    // One line per bound type, such as "type Probe", again in name order.
    for (auto const& [name, type] : m_bound)
        text += "type " + name + "\n";
    declarations.text = Owned(text);
    return declarations;
}

core::UniquePtr<IScriptDebugger> TestScriptManager::CreateDebugger()
{
    Note("CreateDebugger");
    // The request is in the journal even when the options lack the debugger capability and null is
    // returned.
    if ((m_options.capabilities & kScriptCapDebugger) == 0)
        return {};
    return core::UniquePtr<IScriptDebugger>(core::MakeUnique<TestScriptDebugger>(m_allocator, *this));
}

Result<RefPtr<IScriptBlob>, ErrorCode> TestScriptManager::CompileToBlob(core::StringView source, core::StringView name)
{
    Note("CompileToBlob " + Text(name));
    TestScriptContext::Parsed parsed;
    TestScriptContext::Parse(Catalog(), Text(source), Text(name), {}, parsed, 0);
    // Errors show only as the returned code, since there is no handler to report the diagnostics
    // to.
    if (parsed.failed)
        return ErrorCode::InvalidArgument;
    RefPtr<TestScriptBlob> blob = core::MakeRef<TestScriptBlob>(m_allocator);
    // The blob keeps the source text, not the parsed result, so loading it parses again against
    // the catalogue of the loading manager.
    blob->name = core::String(name);
    blob->source = core::String(source);
    return RefPtr<IScriptBlob>(blob.Get());
}

// ------------------------------------------------------------------ debugger operations

void TestScriptDebugger::Step()
{
    // Stepping needs a pause. It sends a report and leaves the pause in place, so the captures
    // still work afterwards.
    if (!m_paused || m_frames.empty())
        return;
    // Stepping runs script code: the paused frame's context is current.
    ScriptCallScope scope(m_frames.back().context);
    Report(ScriptDebuggerState::Stepped);
}

core::Array<ScriptVariable> TestScriptDebugger::CaptureLocals(core::u32 frameIndex)
{
    core::Array<ScriptVariable> locals;
    // The range check also protects the subtraction below from wrapping.
    if (!m_paused || frameIndex >= m_frames.size())
        return locals;
    // With three frames, index 0 is entry 2, the innermost, and index 2 is entry 0.
    Frame const& frame = m_frames[m_frames.size() - 1 - frameIndex];
    if (frame.self != nullptr)
    {
        ScriptVariable& self = locals.EmplaceBack();
        self.name = core::String(u8"self");
        self.type = Owned(frame.self->ClassName());
        self.value = Owned(frame.self->ClassName());
        // The object's address serves as its id, which CaptureObject compares with the instances
        // on the stack.
        self.objectId = reinterpret_cast<core::u64>(frame.self);
    }
    for (std::size_t i = 0; i < frame.args.size(); ++i)
    {
        ScriptVariable& argument = locals.EmplaceBack();
        argument.name = Owned("arg" + std::to_string(i));
        TypeInfo const* type = frame.args[i].Type();
        argument.type = Owned(type != nullptr && type->name != nullptr ? type->name : "null");
        argument.value = Owned(DisplayText(frame.args[i]));
    }
    return locals;
}

core::Array<ScriptVariable> TestScriptDebugger::CaptureObject(core::u64 objectId)
{
    core::Array<ScriptVariable> members;
    if (!m_paused)
        return members;
    for (Frame const& frame : m_frames)
    {
        // Only instances with a frame on the stack can be found, so an id of an object that has
        // left gives an empty list instead of a read through an old address.
        if (frame.self == nullptr || reinterpret_cast<core::u64>(frame.self) != objectId)
            continue;
        for (auto const& [name, value] : frame.self->Properties())
        {
            ScriptVariable& member = members.EmplaceBack();
            member.name = Owned(name);
            TypeInfo const* type = value.Type();
            member.type = Owned(type != nullptr && type->name != nullptr ? type->name : "null");
            member.value = Owned(DisplayText(value));
        }
        // The same instance may be on the stack more than once, and its members are listed once.
        break;
    }
    return members;
}

// ------------------------------------------------------------------ entry points

RefPtr<IScriptManager> MakeTestScriptManager(core::IAllocator& allocator, TestScriptOptions options)
{
    // The allocator appears twice: the first is used to create the manager, the second is kept by
    // it for its contexts, objects and delegates.
    return core::MakeRef<TestScriptManager>(allocator, allocator, options);
}

// A reference to the live journal: it grows with later calls and is emptied by
// ClearTestScriptJournal, so copy it to keep a state.
std::vector<std::string> const& TestScriptJournal(IScriptManager& manager)
{
    return static_cast<TestScriptManager&>(manager).m_journal;
}

void ClearTestScriptJournal(IScriptManager& manager)
{
    static_cast<TestScriptManager&>(manager).m_journal.clear();
}

TypeInfo const* TestScriptBoundType(IScriptManager& manager, char const* name)
{
    return static_cast<TestScriptManager&>(manager).Bound(name);
}

ScriptBackendDesc TestScriptBackendDesc(TestScriptOptions options)
{
    ScriptBackendDesc desc;
    desc.language = core::String(u8"test");
    desc.displayName = core::String(u8"Test");
    desc.extensions.PushBack(core::String(u8"test"));
    // The options are captured by value, so the descriptor may outlive the caller's options,
    // though not the catalogue they point to.
    desc.factory = [options](core::IAllocator& allocator) { return MakeTestScriptManager(allocator, options); };
    return desc;
}

void RecordingErrorHandler::OnError(ScriptError const& error)
{
    // The error's texts and stack are views that end with this call, so owned copies are stored.
    errors.push_back({error.kind, Text(error.section), error.line, Text(error.text),
                      std::vector<ScriptStackFrame>(error.stack.begin(), error.stack.end())});
}

} // namespace foundation::script::testing
