/*
 * Owns the script manager and context of one run together with what hangs on them: error sink,
 * debugger, loaded classes and service lookup. EnsureContext builds the set on first need, and
 * loading a class or making an instance goes through it, so neither needs an earlier call. Advance
 * moves time, deferred binding and garbage collection on, and Teardown takes the set apart so that
 * a later EnsureContext can start again. The context points back to the host's error sink and
 * service lookup, so the host has to outlive it.
 */
#include "Engine/Script/ScriptRunHost.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Foundation/Script/Resource/ScriptClass.h"

#include <utility>

namespace engine::script
{

namespace core = foundation::core;
namespace script = foundation::script;

// Errors ----------------------------------------------------------------------

void RunScriptErrorSink::OnError(script::ScriptError const& error)
{
    // A warning is logged and passed on but leaves the last error as it was.
    if (error.kind == script::ScriptErrorKind::Warning)
    {
        core::Logf(core::LogLevel::Warning, u8"Script", u8"{}:{}: {}", error.section, error.line, error.text);
    }
    else
    {
        // FormatToV appends, so the older text has to be cleared first. The stack goes to the log
        // alone and is not part of the kept text.
        m_lastError.Clear();
        core::FormatToV(m_lastError, u8"{} (line {}): {}", error.section, error.line, error.text);
        if (error.kind == script::ScriptErrorKind::Runtime)
        {
            core::String stack;
            for (script::ScriptStackFrame const& frame : error.stack)
                core::FormatToV(stack, u8"\n  at {} ({}:{})", frame.function.View(), frame.section.View(), frame.line);
            core::Logf(core::LogLevel::Error, u8"Script", u8"{} (line {}): {}{}", error.section, error.line,
                       error.text, stack.View());
        }
        else
        {
            core::Logf(core::LogLevel::Error, u8"Script", u8"{}:{}: {}", error.section, error.line, error.text);
        }
    }
    if (m_external != nullptr)
        m_external->OnError(error);
}

core::BasicString<char8_t> RunScriptErrorSink::TakeLastError()
{
    // The member is set to a new string after the move, so a second call without a new error gives
    // empty text.
    core::BasicString<char8_t> taken = std::move(m_lastError);
    m_lastError = core::BasicString<char8_t>();
    return taken;
}

void DebugPauseTracker::OnDebuggerStateChanged(script::ScriptDebuggerState state)
{
    // Any other state clears the flag. It is updated before the external listener is called, so a
    // listener that asks IsDebugPaused already sees the new state.
    m_paused = state == script::ScriptDebuggerState::Paused || state == script::ScriptDebuggerState::Stepped;
    if (m_external != nullptr)
        m_external->OnDebuggerStateChanged(state);
}

// Host ------------------------------------------------------------------------

ScriptRunHost::ScriptRunHost(core::IAllocator& allocator) : m_allocator(allocator) {}

ScriptRunHost::~ScriptRunHost()
{
    Teardown();
}

script::IScriptContext* ScriptRunHost::EnsureContext(core::BasicStringView<char8_t> language)
{
    // An existing context is never exchanged for another language; only after Teardown can a
    // different one be chosen.
    if (m_context)
    {
        if (language == m_language.View())
            return m_context.Get();
        WarnLanguageMismatchOnce(language);
        return nullptr;
    }

    // Both registrations come before the walk over the global registry below, so that the types
    // they add are handed to the manager too.
    core::RegisterCoreTypes();
    script::RegisterScriptFacadeReflection();

    script::ScriptBackendDesc const* backend = script::ScriptBackendRegistry::Get().FindByLanguage(language);
    if (backend != nullptr && backend->factory)
        m_manager = backend->factory(m_allocator);
    else
        core::Logf(core::LogLevel::Warning, u8"Script", u8"no script backend registered for language '{}'", language);
    // Covers an unknown language, a back end without a factory and a factory that returned
    // nothing.
    if (!m_manager)
    {
        core::Logf(core::LogLevel::Error, u8"Script", u8"no script backend for language '{}'", language);
        return nullptr;
    }

    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
        m_manager->RegisterType(*type);
    // The scripts a start compiles name few of the types; the rest are bound
    // once a frame has been shown (Advance), or by the compile that needs them.
    m_manager->DeferBinding();
    m_manager->FinalizeTypes();
    m_context = m_manager->CreateContext();
    if (!m_context)
    {
        // Manager and context exist together or not at all once this function returns, so a later
        // call starts from the beginning.
        m_manager.Reset();
        return nullptr;
    }

    m_language = core::BasicString<char8_t>(language);
    // Time and random numbers start afresh with each context, so two runs draw from the same seed
    // and sequence. The binding's run is left alone, as its owner sets it.
    m_binding.time = 0.0;
    m_binding.delta = 0.0f;
    m_binding.random = core::Random(core::Random::kDefaultSeed, core::Random::kDefaultSequence);
    m_context->SetErrorHandler(&m_errorSink);
    // Answers from the binding and the run are remembered by the context
    // until a run's services change; the application's are never.
    m_context->SetServiceResolver([this](core::u64 id) { return FindService(id); },
                                  &foundation::run::RunBase::ServicesStamp());
    // A debugger may have been requested before there was a manager to make one; this is where
    // such a request is met.
    EnsureDebugger();
    core::Logf(core::LogLevel::Debug, u8"Script", u8"run script context created ({})", language);
    return m_context.Get();
}

script::IScriptContext* ScriptRunHost::EnsureContextForFile(core::BasicStringView<char8_t> path)
{
    core::BasicStringView<char8_t> extension;
    // Walks back from the end, with i one past the unit looked at. For ai/door.as the dot is found
    // at i = 8, and the extension is the 2 units from there, as. For a.b/door the slash ends the
    // search first and the extension stays empty.
    for (core::usize i = path.Size(); i > 0; --i)
    {
        char8_t const unit = path[i - 1];
        if (unit == u8'/' || unit == u8'\\')
            break;
        if (unit == u8'.')
        {
            extension = path.SubStr(i, path.Size() - i);
            break;
        }
    }
    script::ScriptBackendRegistry const& registry = script::ScriptBackendRegistry::Get();
    script::ScriptBackendDesc const* backend =
        extension.IsEmpty() ? nullptr : registry.FindByExtension(extension);
    if (backend == nullptr)
    {
        // With no match, a single registered back end is taken whatever the extension says. With
        // none or several there is nothing to choose by, so the call fails.
        if (registry.All().Size() != 1)
        {
            core::Logf(core::LogLevel::Error, u8"Script", u8"no script backend matches '{}'", path);
            return nullptr;
        }
        backend = &registry.All()[0];
    }
    return EnsureContext(backend->language.View());
}

bool ScriptRunHost::EnsureClassLoaded(script::ScriptClass& scriptClass)
{
    // A class that names no language is given this default, which then has to match the run's
    // context like any other.
    core::BasicStringView<char8_t> const language =
        scriptClass.Language().IsEmpty() ? core::BasicStringView<char8_t>(u8"angelscript") : scriptClass.Language();
    if (EnsureContext(language) == nullptr)
        return false;

    // The array's size stands for no class of that name found.
    core::usize replaced = m_loadedClasses.Size();
    for (core::usize i = 0; i < m_loadedClasses.Size(); ++i)
    {
        // Compares the object, not its name, so a reloaded class with the same name is still
        // loaded as new. The search goes on after a name match because this very object may sit
        // further back.
        if (m_loadedClasses[i].Get() == &scriptClass)
            return true;
        if (replaced == m_loadedClasses.Size() && m_loadedClasses[i]->ClassName() == scriptClass.ClassName())
            replaced = i;
    }

    // The sections hold views into scriptClass, so both it and this array must stay unchanged
    // until LoadBehaviorModule has returned.
    core::Array<script::ScriptSection> includes;
    includes.Reserve(scriptClass.Includes().Size());
    for (script::ScriptIncludedSource const& included : scriptClass.Includes())
        includes.PushBack(script::ScriptSection{included.path.View(), included.source.View()});
    script::BehaviorModuleClass const module{scriptClass.SourceName(), scriptClass.Source(),
                                             core::Span<script::ScriptSection const>(includes.Data(), includes.Size()),
                                             scriptClass.Bytecode()};

    // A failed load uses its number up too.
    ++m_moduleCounter;
    // Teardown does not reset the counter, so a module name is not used twice by the same host.
    // After a failed first load, the next module is behaviors#2.
    core::String const moduleName = core::Format(u8"behaviors#{}", m_moduleCounter);
    if (m_context->LoadBehaviorModule(core::Span<script::BehaviorModuleClass const>(&module, 1), moduleName.View()) !=
        core::ErrorCode::Ok)
    {
        core::Logf(core::LogLevel::Error, u8"Script", u8"behavior class '{}' failed to load", scriptClass.ClassName());
        return false;
    }

    // The list is changed only after the load succeeded, so a failure leaves the older class in
    // its place. With A and B loaded, a new A takes slot 0 and the size stays 2.
    core::RefPtr<script::ScriptClass> held(&scriptClass);
    if (replaced < m_loadedClasses.Size())
        m_loadedClasses[replaced] = std::move(held);
    else
        m_loadedClasses.PushBack(std::move(held));
    return true;
}

core::RefPtr<script::ScriptObject> ScriptRunHost::Instantiate(script::ScriptClass& scriptClass,
                                                              core::Span<core::Variant> args)
{
    if (!EnsureClassLoaded(scriptClass))
        return {};
    // The context is known to exist here, since EnsureClassLoaded returns true only after
    // EnsureContext has given one.
    core::RefPtr<script::ScriptObject> instance = m_context->CreateInstance(scriptClass.ClassName(), args);
    if (!instance)
        core::Logf(core::LogLevel::Error, u8"Script", u8"class '{}' failed to instantiate", scriptClass.ClassName());
    return instance;
}

void ScriptRunHost::Advance(float deltaSeconds)
{
    // Time and the count of calls move on even without a manager, so TakeCoroutineTurn works
    // before any script has been loaded.
    m_binding.time += static_cast<core::f64>(deltaSeconds);
    m_binding.delta = deltaSeconds;
    ++m_advances;
    if (!m_manager)
        return;
    // A frame went out since the last Advance; the rest of the binding goes
    // in a little a frame, so that no frame stalls on it.
    if (m_advances > 1)
        m_manager->CompleteBindingFor(m_manager->Budget().bindStepSeconds);
    m_manager->StepGarbage(m_manager->Budget().gcStepSeconds);
}

bool ScriptRunHost::TakeCoroutineTurn() noexcept
{
    // The member starts at the largest u64 and m_advances at 0, so the first call is true and a
    // second one false. Advance makes the count 1 and the next call is true again.
    if (m_coroutineTurn == m_advances)
        return false;
    m_coroutineTurn = m_advances;
    return true;
}

void ScriptRunHost::CollectAllGarbage()
{
    if (m_manager)
        m_manager->CollectGarbage();
}

void ScriptRunHost::Teardown()
{
    // With nothing built there is nothing to undo, and a debugger request still waiting for its
    // first context is kept.
    if (!m_context && !m_manager)
        return;
    // Unhooks the sink first, so that errors raised while the parts below are released do not
    // reach it through this context.
    if (m_context)
        m_context->SetErrorHandler(nullptr);
    // The debugger and the context were made by the manager, so both are released before it.
    m_debugger.Reset();
    m_pauseTracker.Reset();
    m_debuggerRequested = false;
    // The request goes with the context it was made for; a later context gets a debugger only
    // after a new RequestDebugger.
    m_debuggerRequest = nullptr;
    m_context.Reset();
    m_manager.Reset();
    m_language.Clear();
    m_loadedClasses.Clear();
    m_warnedLanguageMismatch = false;
    // A later start counts its frames afresh: its first Advance comes before
    // its first frame went out.
    m_advances = 0;
    m_coroutineTurn = ~core::u64(0);
    core::Logf(core::LogLevel::Debug, u8"Script", u8"run script context torn down");
}

void* ScriptRunHost::FindService(core::u64 typeId) const
{
    // The binding answers for its own type before any other source is asked. The cast is needed
    // because the lookup is const while its result is handed out as writable.
    if (typeId == core::TypeOf<script::ScriptRuntimeBinding>().id)
        return const_cast<script::ScriptRuntimeBinding*>(&m_binding);
    if (m_binding.run != nullptr)
        if (void* service = m_binding.run->FindService(typeId))
            return service;
    if (!m_applicationServices)
        return nullptr;
    void* const service = m_applicationServices(typeId);
    // Moves the services stamp, so that the context does not remember this answer and asks the
    // application again next time. A null answer leaves the stamp alone.
    if (service != nullptr)
        foundation::run::RunBase::ServicesChanged();
    return service;
}

void ScriptRunHost::SetApplicationServices(core::Function<void*(core::u64)> services)
{
    // Answers remembered by a context may no longer hold once the source of services is replaced.
    foundation::run::RunBase::ServicesChanged();
    m_applicationServices = std::move(services);
}

void ScriptRunHost::RequestDebugger(core::Function<void(script::IScriptDebugger&)> request)
{
    m_debuggerRequest = std::move(request);
    m_debuggerRequested = true;
    EnsureDebugger();
}

void ScriptRunHost::EnsureDebugger()
{
    // Called from EnsureContext and from RequestDebugger, since either the manager or the request
    // may come first. Until both are there, or when the back end has no debugger, it does nothing
    // and can be called again.
    if (m_debugger || !m_debuggerRequested || !m_manager ||
        (m_manager->Capabilities() & script::kScriptCapDebugger) == 0)
        return;
    m_debugger = m_manager->CreateDebugger();
    if (!m_debugger)
        return;
    // The pause tracker is attached before the callable gets the debugger, so a pause caused by
    // the callable is already seen.
    m_debugger->SetListener(&m_pauseTracker);
    if (m_debuggerRequest)
        m_debuggerRequest(*m_debugger);
}

void ScriptRunHost::WarnLanguageMismatchOnce(core::BasicStringView<char8_t> language)
{
    // Many behaviours may ask for the wrong language, and one message is enough for them. Teardown
    // clears the flag, so the next context can report a mismatch again.
    if (m_warnedLanguageMismatch)
        return;
    m_warnedLanguageMismatch = true;
    core::Logf(core::LogLevel::Error, u8"Script",
               u8"behavior language '{}' differs from the run context's '{}' - one gameplay context per run; these "
               u8"behaviors stay disabled",
               language, m_language.View());
}

} // namespace engine::script
