/*
 * Loads script modules, calls their functions, creates instances of their classes and reports
 * failures. Source and bytecode loads both end in FinishModule, which initialises the globals,
 * records the module as current, retires older ones and runs main. Call finds a function and hands
 * it to ExecuteCall, which reuses a warm engine context when the parameters are numbers alone and
 * passes other calls to ExecuteWithArguments. The cached function and the warm contexts refer to
 * module code, so both are dropped before a retired module is discarded.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.AngelScript/AngelScriptBlob.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptDebugger.h"
#include "Foundation/Script.AngelScript/AngelScriptDelegate.h"
#include "Foundation/Script.AngelScript/AngelScriptObject.h"
#include "Foundation/Script.AngelScript/Detail/ByteBufferStream.h"
#include "Foundation/Script.AngelScript/Detail/SameName.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <angelscript.h>
#include <cstring>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::ErrorCode;
using core::Result;
using core::Variant;

namespace
{

constexpr char kPreludeSection[] = "__coroutine_support";
constexpr char kInclude[] = "#include";

// A null pointer becomes an empty view, so callers can pass on what the library returns without a
// check.
core::StringView ViewOf(char const* text)
{
    return text != nullptr ? core::StringView(reinterpret_cast<char8_t const*>(text)) : core::StringView();
}

bool NameIs(char const* name, core::StringView wanted)
{
    return name != nullptr && ViewOf(name) == wanted;
}

// The source with every line whose first text after blanks is "#include"
// turned into blanks up to its end (carriage returns stay), or nothing
// changed (false) when it has none.
bool BlankIncludes(core::StringView source, core::String& out)
{
    char const* data = reinterpret_cast<char const*>(source.Data());
    u64 const size = source.Size();
    u64 const includeLength = sizeof(kInclude) - 1;
    bool changed = false;
    u64 line = 0;
    while (line < size)
    {
        u64 end = line;
        while (end < size && data[end] != '\n')
            ++end;
        u64 text = line;
        while (text < end && (data[text] == ' ' || data[text] == '\t'))
            ++text;
        if (end - text >= includeLength && std::memcmp(data + text, kInclude, includeLength) == 0)
        {
            // The copy is made at the first match only. The scan goes on in `source`, whose
            // offsets equal those of `out`.
            if (!changed)
            {
                out = core::String(source);
                changed = true;
            }
            char8_t* writable = out.Data();
            for (u64 i = text; i < end; ++i)
            {
                if (writable[i] != u8'\r')
                    writable[i] = u8' ';
            }
        }
        // Steps past the newline. For a last line without one, `end` equals `size`, and size + 1
        // ends the loop.
        line = end + 1;
    }
    return changed;
}

// A class counts as the same only when both name and namespace match; a null namespace compares as
// the global one, "".
bool DeclaresClass(asIScriptModule* module, char const* name, char const* space)
{
    for (asUINT i = 0; i < module->GetObjectTypeCount(); ++i)
    {
        asITypeInfo* type = module->GetObjectTypeByIndex(i);
        if (type != nullptr && std::strcmp(type->GetName(), name) == 0 &&
            std::strcmp(type->GetNamespace() != nullptr ? type->GetNamespace() : "", space) == 0)
            return true;
    }
    return false;
}

template <class T>
bool Contains(core::Array<T> const& list, T const& value)
{
    for (T const& each : list)
    {
        if (each == value)
            return true;
    }
    return false;
}

// Later entries keep their order.
template <class T>
void RemoveFirst(core::Array<T>& list, T const& value)
{
    for (u64 i = 0; i < list.Size(); ++i)
    {
        if (list[i] == value)
        {
            list.RemoveAt(i);
            return;
        }
    }
}

asIScriptModule* ModuleOf(asIScriptFunction* function)
{
    if (function == nullptr)
        return nullptr;
    // A delegate wraps an object and a method, so the module that counts is the one of the method
    // it calls.
    if (function->GetFuncType() == asFUNC_DELEGATE)
        return ModuleOf(function->GetDelegateFunction());
    return function->GetModule();
}

// The scratch of one call on the caller's stack, made only when a call
// binds more than numbers.
class LocalCallArguments
{
public:
    // The empty body leaves m_bytes uninitialised, so a call that needs no scratch does not pay
    // for clearing it.
    LocalCallArguments() noexcept {}
    ~LocalCallArguments()
    {
        if (m_made)
            reinterpret_cast<CallArguments*>(m_bytes)->~CallArguments();
    }
    LocalCallArguments(LocalCallArguments const&) = delete;
    LocalCallArguments& operator=(LocalCallArguments const&) = delete;

    // At most once per object: a second call would construct over the first CallArguments without
    // destroying it.
    CallArguments* Make()
    {
        m_made = true;
        return ::new (static_cast<void*>(m_bytes)) CallArguments();
    }

private:
    alignas(CallArguments) unsigned char m_bytes[sizeof(CallArguments)];
    bool m_made = false;
};

} // namespace

// ---- construction ----

AngelScriptContext::AngelScriptContext(core::RefPtr<AngelScriptManager> manager, u32 number)
    : m_manager(static_cast<core::RefPtr<AngelScriptManager>&&>(manager)), m_name(core::Format(u8"ctx{}", number)),
      m_modules(MemoryAllocator()), m_delegates(MemoryAllocator()), m_objects(MemoryAllocator()),
      m_retiredModules(MemoryAllocator())
{
}

AngelScriptContext::~AngelScriptContext()
{
    // Neither coroutines nor the debugger count their owner: what this
    // context started must not run or report against it afterwards.
    m_manager->DropCoroutinesOwnedBy(this);
    if (AngelScriptDebugger* debugger = m_manager->ActiveDebugger())
        debugger->ForgetContext(this);
    // The loop walks m_delegates itself, so Detach must leave that list alone.
    for (AngelScriptDelegate* delegate : m_delegates)
        delegate->Detach();
    m_delegates.Clear();
    // Comes before the discards, because a warm context is still tied to a function of some
    // module.
    m_manager->ReleaseWarmContexts();
    for (asIScriptModule* module : m_modules)
        module->Discard();
    m_modules.Clear();
    m_retiredModules.Clear();
    m_currentModule = nullptr;
}

// ---- loading ----

asIScriptModule* AngelScriptContext::NewNumberedModule()
{
    // The counter moves on even when no module results. For the context name "ctx3" the modules
    // are "ctx3:0", "ctx3:1" and so on.
    core::String const name = core::Format(u8"{}:{}", m_name.View(), m_moduleCounter++);
    asIScriptEngine* engine = m_manager->Engine();
    if (engine == nullptr)
        return nullptr;
    // Always made anew: a module of that name would go.
    m_manager->ReleaseWarmContexts();
    return engine->GetModule(reinterpret_cast<char const*>(name.Data()), asGM_ALWAYS_CREATE);
}

void AngelScriptContext::AddSourceSection(asIScriptModule* module, core::StringView name, core::StringView source) const
{
    core::String const sectionName(name);
    core::String blanked;
    // `text` may be a view of `blanked`, which ends with this method. That works because the
    // library by default copies the text of a section when it is added.
    core::StringView const text = BlankIncludes(source, blanked) ? blanked.View() : source;
    // The library measures a text of length 0 up to a NUL, which a view need
    // not have.
    char const* code = text.IsEmpty() ? "" : reinterpret_cast<char const*>(text.Data());
    module->AddScriptSection(reinterpret_cast<char const*>(sectionName.Data()), code, text.Size(), 0);
}

core::ErrorCode AngelScriptContext::Load(core::StringView source, core::StringView name,
                                         core::Span<ScriptSection const> sections)
{
    asIScriptModule* module = NewNumberedModule();
    if (module == nullptr)
        return ErrorCode::Internal;
    core::Array<ScriptSection> sources;
    sources.Reserve(sections.Size() + 1);
    // The main source goes first, then the extra sections in the order given. The entries are
    // views, so the caller's text has to last through the build.
    sources.PushBack(ScriptSection{name, source});
    for (ScriptSection const& section : sections)
        sources.PushBack(section);
    return BuildAndFinish(module, {sources.Data(), sources.Size()});
}

core::ErrorCode AngelScriptContext::BuildAndFinish(asIScriptModule* module, core::Span<ScriptSection const> sources)
{
    m_manager->BindNamedBy(sources);
    for (ScriptSection const& section : sources)
        AddSourceSection(module, section.name, section.text);
    core::StringView const prelude = AngelScriptCoroutineModulePrelude();
    module->AddScriptSection(kPreludeSection, reinterpret_cast<char const*>(prelude.Data()), prelude.Size(), 0);

    // The capture opens before the refusal check, so messages of a refusal go to the error handler
    // just as those of Build do. `built` starts as asERROR, which sends a refused source down the
    // same discard path as a failed build.
    m_manager->BeginMessageCapture();
    bool const refused = m_manager->CaptureRefusedBuild(module, sources, true);
    int built = asERROR;
    if (!refused)
    {
        ScriptCallScope const scope(this);
        built = module->Build();
    }
    m_manager->EndMessageCapture(m_errorHandler, ScriptErrorKind::Compile);
    if (built < 0)
    {
        // The module is not in m_modules yet, so no list of this context has to be corrected.
        module->Discard();
        return ErrorCode::InvalidArgument;
    }
    return FinishModule(module);
}

core::ErrorCode AngelScriptContext::FinishModule(asIScriptModule* module)
{
    // Engine messages from here on are reported as Runtime, while those of the build or the
    // bytecode load were Compile.
    m_manager->BeginMessageCapture();
    int const initialised = InitGlobals(module);
    m_manager->EndMessageCapture(m_errorHandler, ScriptErrorKind::Runtime);
    if (initialised < 0)
    {
        module->Discard();
        return ErrorCode::Internal;
    }
    // Only a module with initialised globals enters the list, so searches by name never meet a
    // half-made one. If main fails afterwards the load answers Internal, yet the module stays
    // loaded and current.
    m_modules.PushBack(module);
    m_currentModule = module;
    // The new module may define the remembered name again, or define one that was remembered as
    // not found.
    ForgetCalledFunction();
    RetireModulesReplacedBy(module);
    // Looked up in the new module alone, so loading does not run the main of an older module
    // again.
    if (asIScriptFunction* main = module->GetFunctionByName("main"))
    {
        if (!ExecuteCall(main, nullptr, {}).HasValue())
            return ErrorCode::Internal;
    }
    return ErrorCode::Ok;
}

int AngelScriptContext::InitGlobals(asIScriptModule* module)
{
    asIScriptEngine* engine = m_manager->Engine();
    asIScriptContext* context = engine != nullptr ? engine->RequestContext() : nullptr;
    if (context == nullptr)
        return -1;
    // Initialisers can call script functions that loop without end, so they run under the budget
    // like any other call.
    m_manager->ArmBudget(context);
    int result = 0;
    {
        ScriptCallScope const scope(this);
        AngelScriptManager::ExecuteClock const clock(*m_manager);
        result = module->ResetGlobalVars(context);
    }
    // Asked while the context is still ours, as its state tells an abort from an exception. An
    // exception needs no report here: the library sends it out as a message, which FinishModule
    // captures.
    if (result < 0 && context->GetState() == asEXECUTION_ABORTED && m_manager->TakeBudgetStop(context))
        ReportBudgetStop();
    // The context goes back to a pool, and its next user should not inherit this callback.
    context->ClearLineCallback();
    engine->ReturnContext(context);
    return result;
}

core::ErrorCode AngelScriptContext::LoadBlob(IScriptBlob& blob)
{
    auto& bytecode = static_cast<AngelScriptScriptBlob&>(blob);
    // Refused before a module is made, so an empty blob uses up no module number.
    if (bytecode.Bytes().IsEmpty())
        return ErrorCode::InvalidArgument;
    asIScriptModule* module = NewNumberedModule();
    if (module == nullptr)
        return ErrorCode::Internal;
    // Bytecode may refer to anything bound.
    m_manager->CompleteBinding();
    m_manager->BeginMessageCapture();
    int loaded = asERROR;
    {
        ScriptCallScope const scope(this);
        ByteBufferStream stream(bytecode.Bytes());
        loaded = module->LoadByteCode(&stream);
    }
    m_manager->EndMessageCapture(m_errorHandler, ScriptErrorKind::Compile);
    if (loaded < 0)
    {
        module->Discard();
        return ErrorCode::InvalidArgument;
    }
    // Saved bytecode holds code but no values of globals, so they are initialised here just as
    // after a build.
    return FinishModule(module);
}

core::ErrorCode AngelScriptContext::LoadClassBytecode(core::Span<std::byte const> bytes)
{
    core::MemoryStream stream(MemoryAllocator());
    stream.Write(bytes.Data(), bytes.Size());
    // Writing left the position at the end, and the serializer has to read from byte 0.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    AngelScriptScriptBlob blob(MemoryAllocator());
    core::BinarySerializer serializer(stream, core::SerializeMode::Read);
    blob.Serialize(serializer);
    // A record that did not read back whole is turned away here, before its bytes reach the
    // engine.
    if (!serializer.IsPayloadOk())
        return ErrorCode::InvalidArgument;
    return LoadBlob(blob);
}

core::ErrorCode AngelScriptContext::LoadBehaviorModule(core::Span<BehaviorModuleClass const> classes,
                                                       core::StringView moduleName)
{
    // Classes with bytecode load at once, one module each, and the rest are gathered here for a
    // single shared module. Two cooked classes and three source ones make three modules in all.
    // The pointers refer into `classes`, which must stay alive for the call.
    core::Array<BehaviorModuleClass const*> sourceClasses;
    for (BehaviorModuleClass const& behaviorClass : classes)
    {
        if (behaviorClass.bytecode.IsEmpty())
        {
            sourceClasses.PushBack(&behaviorClass);
            continue;
        }
        // The first failure ends the whole call: classes loaded before it stay loaded, and no
        // source class is compiled.
        ErrorCode const loaded = LoadClassBytecode(behaviorClass.bytecode);
        if (loaded != ErrorCode::Ok)
            return loaded;
    }
    if (sourceClasses.IsEmpty())
        return ErrorCode::Ok;
    asIScriptEngine* engine = m_manager->Engine();
    core::String const name(moduleName);
    m_manager->ReleaseWarmContexts();
    asIScriptModule* module =
        engine != nullptr ? engine->GetModule(reinterpret_cast<char const*>(name.Data()), asGM_ALWAYS_CREATE) : nullptr;
    if (module == nullptr)
        return ErrorCode::Internal;
    core::Array<ScriptSection> sources;
    for (BehaviorModuleClass const* behaviorClass : sourceClasses)
    {
        // A class without a source name has its errors reported under the module's name.
        core::StringView const section = behaviorClass->sourceName.IsEmpty() ? moduleName : behaviorClass->sourceName;
        sources.PushBack(ScriptSection{section, behaviorClass->source});
        for (ScriptSection const& include : behaviorClass->includes)
            sources.PushBack(include);
    }
    return BuildAndFinish(module, {sources.Data(), sources.Size()});
}

// ---- module replacement ----

void AngelScriptContext::RetireModulesReplacedBy(asIScriptModule* module)
{
    for (asIScriptModule* older : m_modules)
    {
        // A module without classes has nothing that a newer one could redefine, so it is not
        // retired and its functions can still be found by name.
        asUINT const count = older->GetObjectTypeCount();
        if (older == module || count == 0)
            continue;
        // One class that the new module lacks keeps the older one: if the old module has A and B
        // and the new one only A, the old one stays for the sake of B.
        bool replaced = true;
        for (asUINT i = 0; i < count && replaced; ++i)
        {
            asITypeInfo* type = older->GetObjectTypeByIndex(i);
            replaced =
                DeclaresClass(module, type->GetName(), type->GetNamespace() != nullptr ? type->GetNamespace() : "");
        }
        // A module in use can wait through several loads. A second entry for it would be left
        // behind when the first is discarded, and would point at a module that is gone.
        if (replaced && !Contains(m_retiredModules, older))
            m_retiredModules.PushBack(older);
    }
    // Done after the loop, because a discard removes entries from m_modules.
    DiscardUnusedReplacedModules();
}

// Looks at the current module, coroutines, live instances and delegates. Plain calls in progress
// are not looked for here; DiscardUnusedReplacedModules rules them out before it asks.
bool AngelScriptContext::IsModuleInUse(asIScriptModule* module) const
{
    if (module == m_currentModule || m_manager->CoroutineRunsCodeOf(module))
        return true;
    for (AngelScriptObject const* object : m_objects)
    {
        asIScriptObject* instance = object->ScriptInstance();
        if (instance != nullptr && instance->GetObjectType() != nullptr &&
            instance->GetObjectType()->GetModule() == module)
            return true;
    }
    for (AngelScriptDelegate const* delegate : m_delegates)
    {
        if (ModuleOf(delegate->Function()) == module)
            return true;
    }
    return false;
}

void AngelScriptContext::DiscardUnusedReplacedModules()
{
    // Code may be running that a discard would take away: wait for a quiet
    // moment.
    if (asGetActiveContext() != nullptr)
        return;
    // Goes backwards, so that RemoveAt shifts only entries already visited. A module that stays is
    // tried again after a later load, or when an object or delegate is untracked.
    for (u64 i = m_retiredModules.Size(); i-- > 0;)
    {
        asIScriptModule* module = m_retiredModules[i];
        if (IsModuleInUse(module))
            continue;
        m_retiredModules.RemoveAt(i);
        // Everything that refers to the module lets go of it before Discard: the list, the warm
        // contexts and the function remembered by Call.
        RemoveFirst(m_modules, module);
        m_manager->ReleaseWarmContexts();
        ForgetCalledFunction();
        module->Discard();
    }
}

// ---- globals and functions ----

void AngelScriptContext::SetGlobal(core::StringView name, Variant const& value)
{
    if (m_currentModule == nullptr)
        return;
    // The library takes a NUL-terminated name, which a view need not be.
    core::String const text(name);
    int const index = m_currentModule->GetGlobalVarIndexByName(reinterpret_cast<char const*>(text.Data()));
    if (index < 0)
        return;
    int typeId = 0;
    // The type id decides how the value is written at the variable's address. The two null
    // pointers skip the name and the namespace.
    m_currentModule->GetGlobalVar(static_cast<asUINT>(index), nullptr, nullptr, &typeId);
    m_manager->WriteTypedAddress(typeId, m_currentModule->GetAddressOfGlobalVar(static_cast<asUINT>(index)), value);
}

Variant AngelScriptContext::GetGlobal(core::StringView name)
{
    if (m_currentModule == nullptr)
        return {};
    core::String const text(name);
    int const index = m_currentModule->GetGlobalVarIndexByName(reinterpret_cast<char const*>(text.Data()));
    // An unknown name reads as an empty Variant, the same answer as with no module loaded, so the
    // caller cannot tell the two apart.
    if (index < 0)
        return {};
    int typeId = 0;
    m_currentModule->GetGlobalVar(static_cast<asUINT>(index), nullptr, nullptr, &typeId);
    return m_manager->VariantFromTypedAddress(typeId,
                                              m_currentModule->GetAddressOfGlobalVar(static_cast<asUINT>(index)));
}

asIScriptFunction* AngelScriptContext::FindFunction(core::StringView name, int argCount) const
{
    // The first function of that name, kept while the search goes on for one with the right count.
    // With f(a) in the newest module and f(a, b) in an older one, argCount 2 gives the older f,
    // and argCount 3 gives the newest.
    asIScriptFunction* named = nullptr;
    for (u64 m = m_modules.Size(); m-- > 0;)
    {
        asIScriptModule* module = m_modules[m];
        asUINT const count = module->GetFunctionCount();
        for (asUINT i = 0; i < count; ++i)
        {
            asIScriptFunction* function = module->GetFunctionByIndex(i);
            if (function == nullptr || !NameIs(function->GetName(), name))
                continue;
            if (argCount < 0 || function->GetParamCount() == static_cast<asUINT>(argCount))
                return function;
            if (named == nullptr)
                named = function;
        }
    }
    return named;
}

bool AngelScriptContext::HasFunction(core::StringView name) const
{
    return FindFunction(name, -1) != nullptr;
}

void AngelScriptContext::ForgetCalledFunction() noexcept
{
    // An argument count is not negative, so -1 matches no call and the next one has to look its
    // name up. The old m_calledName can therefore stay.
    m_calledArgs = -1;
    m_calledFunction = nullptr;
}

Result<Variant, ErrorCode> AngelScriptContext::Call(core::StringView name, core::Span<Variant> args)
{
    // The same name is called again and again; the answer holds until the
    // modules change.
    if (m_calledArgs != static_cast<int>(args.Size()) || !names::SameName(m_calledName.View(), name))
        return LookUpAndCall(name, args);
    // A remembered miss, answered without another search through the modules.
    if (m_calledFunction == nullptr)
        return ErrorCode::NotFound;
    return ExecuteCall(m_calledFunction, nullptr, args);
}

Result<Variant, ErrorCode> AngelScriptContext::LookUpAndCall(core::StringView name, core::Span<Variant> args)
{
    int const argCount = static_cast<int>(args.Size());
    // The answer may be a function of the right name with another parameter count, which the test
    // below turns into NotFound.
    asIScriptFunction* const function = FindFunction(name, argCount);
    // Copied, because the caller's view need not last until the next Call compares against it.
    m_calledName = core::String(name);
    m_calledArgs = argCount;
    // Found with another count, or not at all: the same answer until the
    // modules change.
    m_calledFunction = function != nullptr && function->GetParamCount() == args.Size() ? function : nullptr;
    if (m_calledFunction == nullptr)
        return ErrorCode::NotFound;
    return ExecuteCall(m_calledFunction, nullptr, args);
}

// ---- execution ----

Result<Variant, ErrorCode> AngelScriptContext::ExecuteCall(asIScriptFunction* function, void* object,
                                                           core::Span<Variant> args)
{
    if (m_manager->Engine() == nullptr || function == nullptr)
        return ErrorCode::Internal;
    // Handlers run every frame: a context that finished the same function
    // is prepared again cheaply, with the budget's callback set where the
    // call needs it. With numbers alone the call needs no scratch, and the
    // path without any keeps its frame small.
    AngelScriptManager::WarmContext* const warm = m_manager->TakeWarmContext(function);
    // The first call of a function finds no warm context and takes the longer way, which offers
    // its context to KeepWarmContext at the end. Later calls can then stay on this path if the
    // function takes numbers only.
    if (warm == nullptr || !warm->numbersOnly)
        return ExecuteWithArguments(function, object, args, warm);
    asIScriptContext* const context = warm->context;
    // The budget's count starts afresh with the outermost execution, and a
    // straight function meets fewer lines than one check takes: there it
    // needs no line callback. Inside another execution (whose budget may
    // have run out) or for another class's code it has one.
    bool const bare = warm->straight && m_manager->ExecuteDepth() == 0 &&
                      (warm->straightType == nullptr ||
                       (object != nullptr &&
                        static_cast<asIScriptObject*>(object)->GetObjectType() == warm->straightType));
    // `armed` has to be the opposite of `bare`, so equal values mean the callback is in the wrong
    // state. Both true: a callback is set that this call does not need, and it is cleared. Both
    // false: the call needs one and has none, so it is set.
    if (bare == warm->armed) [[unlikely]]
    {
        if (bare)
            context->ClearLineCallback();
        else
            m_manager->ArmBudget(context);
        warm->armed = !bare;
    }
    if (context->Prepare(function) < 0)
    {
        // A context taken from a warm slot goes back through KeepWarmContext even after a failure.
        // The stale mark keeps it from serving another call, and no object is passed along with
        // it.
        warm->stale = true;
        m_manager->KeepWarmContext(context, function, nullptr, warm);
        return ErrorCode::Internal;
    }
    // The library accepts the object and the arguments only between Prepare and Execute.
    if (object != nullptr)
        context->SetObject(object);
    // Count and types come from the warm record, which spares a GetParam for each argument.
    // Arguments beyond the function's parameters are ignored.
    u32 const count = warm->paramCount;
    for (u32 i = 0; i < count; ++i)
    {
        void* const slot = context->GetAddressOfArg(i);
        int const typeId = warm->paramTypeIds[i];
        if (i >= args.Size())
        {
            // A missing argument is stored as the number an empty Variant converts to, the same
            // result as in BindArgsInto. With two parameters and one argument, slot 1 is filled
            // this way.
            Variant const none;
            bool isNumber = false;
            StoreNumber(slot, typeId, ScriptNumbers::Of(none, isNumber), &none);
            continue;
        }
        Variant const& arg = args[i];
        // A double for a double (a handler's time step) as it is: what the
        // conversion would store.
        if (typeId == asTYPEID_DOUBLE && arg.HasOpsOf<f64>())
        {
            std::memcpy(slot, &arg.InlineValue<f64>(), sizeof(f64));
            continue;
        }
        bool isNumber = false;
        StoreNumber(slot, typeId, ScriptNumbers::Of(arg, isNumber), &arg);
    }
    int state = asEXECUTION_ERROR;
    {
        ScriptCallScope const scope(this);
        // Without the line callback nothing reads the budget's clock, and no
        // execution can start inside this one.
        if (bare)
        {
            state = context->Execute();
        }
        else
        {
            AngelScriptManager::ExecuteClock const clock(*m_manager);
            state = context->Execute();
        }
    }
    if (state != asEXECUTION_FINISHED) [[unlikely]]
    {
        // Reported before the context is handed back, because the exception's text, line and stack
        // are read from it.
        ReportFailedExecution(context, state);
        warm->stale = true;
        m_manager->KeepWarmContext(context, function, nullptr, warm);
        return ErrorCode::Internal;
    }
    // The answer is read before the context is kept for the next call.
    int const returnTypeId = warm->returnTypeId;
    if (returnTypeId == asTYPEID_VOID)
    {
        // There is no answer to read, so the context can be kept at once.
        m_manager->KeepWarmContext(context, function, object, warm);
        return Result<Variant, ErrorCode>(core::kMadeInPlace, [] { return Variant(); });
    }
    auto const keep = [&] { m_manager->KeepWarmContext(context, function, object, warm); };
    // A local's destructor runs after the returned Result has been constructed. This puts `keep`
    // last without making the answer in a temporary first.
    struct AtEnd
    {
        decltype(keep)& run;
        ~AtEnd() { run(); }
    } const atEnd{keep};
    return Result<Variant, ErrorCode>(
        core::kMadeInPlace,
        [&] { return m_manager->VariantFromTypedAddress(returnTypeId, context->GetAddressOfReturnValue()); });
}

void AngelScriptContext::ReportFailedExecution(asIScriptContext* context, int state)
{
    // Other outcomes report nothing, such as a suspended context or an abort that the budget did
    // not cause. The caller still gets Internal for them.
    if (state == asEXECUTION_EXCEPTION)
        ReportException(context);
    else if (state == asEXECUTION_ABORTED && m_manager->TakeBudgetStop(context))
        ReportBudgetStop();
}

Result<Variant, ErrorCode> AngelScriptContext::ExecuteWithArguments(asIScriptFunction* function, void* object,
                                                                    core::Span<Variant> args,
                                                                    AngelScriptManager::WarmContext* warm)
{
    asIScriptEngine* const engine = m_manager->Engine();
    // Past the null check, each way out has to hand this context on exactly once: through
    // giveBack, through `finish`, or to the debugger by Adopt.
    asIScriptContext* context = warm != nullptr ? warm->context : engine->RequestContext();
    if (context == nullptr)
        return ErrorCode::Internal;
    // Back to the pool, unprepared; a warm slot it came from is freed.
    auto const giveBack = [&]
    {
        if (warm == nullptr)
        {
            engine->ReturnContext(context);
            return;
        }
        warm->stale = true;
        m_manager->KeepWarmContext(context, function, nullptr, warm);
    };
    if (context->Prepare(function) < 0)
    {
        giveBack();
        return ErrorCode::Internal;
    }
    if (object != nullptr)
        context->SetObject(object);

    // A call the debugger may pause keeps its arguments' storage past this
    // frame, until its resume. A warm context is never taken with one.
    AngelScriptDebugger* const debugger = m_manager->ActiveDebugger();
    LocalCallArguments local;
    CallArguments* arguments = debugger != nullptr ? MemoryAllocator().New<CallArguments>() : local.Make();
    if (arguments == nullptr)
    {
        giveBack();
        return ErrorCode::OutOfMemory;
    }
    // Decides by the `debugger` read at the start, not by the manager's present one. Arguments
    // from the heap are thus deleted even if the debugger went away while the script ran; the
    // local ones are destroyed with the frame.
    auto const freeArguments = [&]
    {
        if (debugger != nullptr)
            MemoryAllocator().Delete(arguments);
    };
    if (!BindArgs(context, function, args, *arguments))
    {
        // The message is made from the function alone, so arguments and context can go before the
        // error handler is called.
        freeArguments();
        giveBack();
        ReportCallError(AngelScriptManager::TooManyParametersMessage(function));
        return ErrorCode::InvalidArgument;
    }

    // Only a newly requested context is armed here; a warm one is expected to carry its callback
    // still.
    if (warm == nullptr)
        m_manager->ArmExecution(context, this);
    // If the run ends suspended and Adopt accepts it, context and arguments both belong to the
    // debugger, so neither is released here. If the debugger changed during the run or Adopt
    // refuses, the call ends as a failure further down, without a report.
    int state = asEXECUTION_ERROR;
    {
        ScriptCallScope const scope(this);
        AngelScriptManager::ExecuteClock const clock(*m_manager);
        state = context->Execute();
    }
    // The engine context stays prepared and suspended: the debugger resumes
    // it later.
    if (state == asEXECUTION_SUSPENDED && debugger != nullptr && m_manager->ActiveDebugger() == debugger &&
        debugger->Adopt(context, arguments))
        return ErrorCode::Internal;

    if (state == asEXECUTION_FINISHED)
    {
        // The answer is made in the result itself; the context goes after
        // it is read.
        auto const finish = [&]
        {
            // By now the answer has been made, so strings and boxes it may have been read from can
            // go. Under a debugger the context returns to the engine's pool instead of being kept
            // warm, in line with warm contexts not being taken then.
            freeArguments();
            if (debugger == nullptr)
                m_manager->KeepWarmContext(context, function, object, warm);
            else
                engine->ReturnContext(context);
        };
        struct AtEnd
        {
            decltype(finish)& run;
            ~AtEnd() { run(); }
        } const atEnd{finish};
        int const returnTypeId = warm != nullptr ? warm->returnTypeId : function->GetReturnTypeId();
        if (returnTypeId == asTYPEID_VOID)
            return Result<Variant, ErrorCode>(core::kMadeInPlace, [] { return Variant(); });
        return Result<Variant, ErrorCode>(
            core::kMadeInPlace,
            [&] { return m_manager->VariantFromTypedAddress(returnTypeId, context->GetAddressOfReturnValue()); });
    }
    // Must come before giveBack, since the report still reads the failed context.
    ReportFailedExecution(context, state);
    freeArguments();
    giveBack();
    return ErrorCode::Internal;
}

core::RefPtr<ScriptObject> AngelScriptContext::CreateInstance(core::StringView className, core::Span<Variant> args)
{
    core::String const declaration(className);
    asITypeInfo* type = nullptr;
    // Newest module first, so a class that a reload defined again comes from its latest version,
    // while existing instances keep the module they were made from.
    for (u64 m = m_modules.Size(); m-- > 0 && type == nullptr;)
        type = m_modules[m]->GetTypeInfoByDecl(reinterpret_cast<char const*>(declaration.Data()));
    // An interface is found as a type too, but it has no factory and cannot be created.
    if (type == nullptr || type->GetFactoryCount() == 0)
        return {};

    asIScriptFunction* factory = nullptr;
    // Factories are chosen by parameter count, not by type: the first one that takes as many
    // parameters as there are arguments wins.
    for (asUINT i = 0; i < type->GetFactoryCount() && factory == nullptr; ++i)
    {
        asIScriptFunction* candidate = type->GetFactoryByIndex(i);
        if (candidate->GetParamCount() != args.Size())
            continue;
        if (args.Size() == 1)
        {
            // The copy factory takes the class itself; one argument is never
            // a copy.
            int typeId = 0;
            // The mask removes the handle bits, so a parameter of type A and one of type A@ both
            // equal A's own id. With a class A that declares A(int), one argument therefore skips
            // the copy factory and picks A(int).
            candidate->GetParam(0, &typeId);
            if ((typeId & ~(asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST)) == type->GetTypeId())
                continue;
        }
        factory = candidate;
    }
    if (factory == nullptr)
        return {};

    asIScriptEngine* engine = m_manager->Engine();
    asIScriptContext* context = engine->RequestContext();
    if (context == nullptr)
        return {};
    if (context->Prepare(factory) < 0)
    {
        engine->ReturnContext(context);
        return {};
    }
    // Storage on this frame is enough, as the call ends before the method returns.
    CallArguments arguments;
    if (!BindArgs(context, factory, args, arguments))
    {
        engine->ReturnContext(context);
        ReportCallError(AngelScriptManager::TooManyParametersMessage(factory));
        return {};
    }
    // Construction never pauses in the debugger.
    m_manager->ArmBudget(context);
    int state = asEXECUTION_ERROR;
    {
        ScriptCallScope const scope(this);
        AngelScriptManager::ExecuteClock const clock(*m_manager);
        state = context->Execute();
    }
    context->ClearLineCallback();
    asIScriptObject* instance = nullptr;
    if (state == asEXECUTION_EXCEPTION)
    {
        ReportException(context);
    }
    else if (state == asEXECUTION_ABORTED && m_manager->TakeBudgetStop(context))
    {
        ReportBudgetStop();
    }
    else if (state == asEXECUTION_FINISHED)
    {
        // GetReturnObject adds no reference, and the context drops its own once it is returned and
        // reused. Without AddRef the instance could be gone before its handle is made.
        instance = static_cast<asIScriptObject*>(context->GetReturnObject());
        if (instance != nullptr)
            instance->AddRef();
    }
    engine->ReturnContext(context);
    if (instance == nullptr)
        return {};
    return core::MakeRef<AngelScriptObject>(MemoryAllocator(), core::RefPtr<AngelScriptContext>(this), instance);
}

// ---- reports ----

core::Array<ScriptStackFrame> StackOf(asIScriptContext* context)
{
    // Section and function texts are copied into the frames, so the result stays valid after the
    // context is reused. A null context gives an empty stack.
    core::Array<ScriptStackFrame> frames;
    if (context == nullptr)
        return frames;
    asUINT const levels = context->GetCallstackSize();
    frames.Reserve(levels);
    for (asUINT level = 0; level < levels; ++level)
    {
        ScriptStackFrame& frame = frames.EmplaceBack();
        char const* section = nullptr;
        frame.line = context->GetLineNumber(level, nullptr, &section);
        frame.section = core::String(ViewOf(section));
        // The declaration includes the class but neither namespace nor parameter names, as in
        // "void Enemy::Hit(int)". A level without a function is shown as "?" so that the depth
        // stays right.
        asIScriptFunction* function = context->GetFunction(level);
        frame.function = function != nullptr ? core::String(ViewOf(function->GetDeclaration(true, false, false)))
                                             : core::String(u8"?");
    }
    return frames;
}

void AngelScriptContext::Report(ScriptError const& error) const
{
    // Without a handler just the text reaches the console; section, line and stack are not
    // printed.
    if (m_errorHandler != nullptr)
        m_errorHandler->OnError(error);
    else
        core::sys::ConsoleWriteError(error.text.Data(), error.text.Size());
}

void AngelScriptContext::ReportException(asIScriptContext* context)
{
    char const* section = nullptr;
    int const line = context->GetExceptionLineNumber(nullptr, &section);
    core::StringView const text = ViewOf(context->GetExceptionString());
    // Tested before StackOf, so that no stack is gathered when nobody would receive it.
    if (m_errorHandler == nullptr)
    {
        core::sys::ConsoleWriteError(text.Data(), text.Size());
        return;
    }
    core::Array<ScriptStackFrame> const frames = StackOf(context);
    // The error holds views of the context's strings and of `frames`, which end with this method.
    // A handler that wants to keep them has to copy them during OnError.
    ScriptError error;
    error.kind = ScriptErrorKind::Runtime;
    error.section = ViewOf(section);
    error.line = line;
    error.text = text;
    error.stack = {frames.Data(), frames.Size()};
    m_errorHandler->OnError(error);
}

void AngelScriptContext::ReportBudgetStop()
{
    ReportCallError(m_manager->BudgetStopMessage());
}

void AngelScriptContext::ReportCallError(core::String const& message)
{
    ScriptError error;
    error.kind = ScriptErrorKind::Runtime;
    // The message belongs to no source line, which -1 tells the handler; section and stack are not
    // filled in either.
    error.line = -1;
    error.text = message.View();
    Report(error);
}

void AngelScriptContext::ReportCoroutineFault(asIScriptContext* context, bool budgetStop)
{
    // The caller has to know already which of the two it was, because TakeBudgetStop is not asked
    // here. The context is read only for an exception.
    if (budgetStop)
        ReportBudgetStop();
    else
        ReportException(context);
}

// ---- tracked handles ----

void AngelScriptContext::TrackObject(AngelScriptObject* object)
{
    // The list holds plain pointers and owns nothing. An object has to be untracked before it
    // dies, or IsModuleInUse would read a dead one.
    m_objects.PushBack(object);
}

void AngelScriptContext::UntrackObject(AngelScriptObject* object)
{
    // Removed first, so that IsModuleInUse no longer counts this object. If it was the last user
    // of a retired module, that module can go right away, unless a script is running.
    RemoveFirst(m_objects, object);
    DiscardUnusedReplacedModules();
}

void AngelScriptContext::TrackDelegate(AngelScriptDelegate* delegate)
{
    m_delegates.PushBack(delegate);
}

void AngelScriptContext::UntrackDelegate(AngelScriptDelegate* delegate)
{
    // The same order as for objects: with the delegate still listed, its module would count as in
    // use and stay until some later attempt.
    RemoveFirst(m_delegates, delegate);
    DiscardUnusedReplacedModules();
}

} // namespace foundation::script::angelscript
