#pragma once
// The one gameplay script context of a run: made on first need from the
// back-end registry with every reflected type bound, loading behaviour
// classes into it as modules and instantiating them, answering its service
// lookups (the runtime binding, then the run's services, then the
// application's), keeping the last script error, stepping the garbage
// collector each frame, tracking whether an attached debugger paused the run,
// and torn down when the run no longer needs scripts.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Script/ScriptManager.h"

namespace foundation::script
{
class ScriptClass;
}

namespace engine::script
{

// The context's error handler: logs every error on "Script", keeps the last
// one that was not a warning, and passes each on to the external handler.
class RunScriptErrorSink final : public foundation::script::IScriptErrorHandler
{
public:
    void OnError(foundation::script::ScriptError const& error) override;

    void SetExternal(foundation::script::IScriptErrorHandler* external) noexcept { m_external = external; }
    foundation::core::BasicString<char8_t> TakeLastError();

private:
    foundation::script::IScriptErrorHandler* m_external = nullptr;
    foundation::core::BasicString<char8_t> m_lastError;
};

// Whether the debugger holds the run paused.
class DebugPauseTracker final : public foundation::script::IScriptDebuggerListener
{
public:
    void OnDebuggerStateChanged(foundation::script::ScriptDebuggerState state) override;

    void SetExternal(foundation::script::IScriptDebuggerListener* external) noexcept { m_external = external; }
    bool Paused() const noexcept { return m_paused; }
    void Reset() noexcept { m_paused = false; }

private:
    foundation::script::IScriptDebuggerListener* m_external = nullptr;
    bool m_paused = false;
};

class ScriptRunHost
{
public:
    explicit ScriptRunHost(foundation::core::IAllocator& allocator);
    ~ScriptRunHost();
    ScriptRunHost(ScriptRunHost const&) = delete;
    ScriptRunHost& operator=(ScriptRunHost const&) = delete;

    // The run's context, made on first call. A run has one gameplay language:
    // asking for another gives null (and one error per host).
    foundation::script::IScriptContext* EnsureContext(foundation::core::BasicStringView<char8_t> language);
    // The language of the text after the path's last '.' (unless a '/' or '\'
    // follows it), else the only registered back end.
    foundation::script::IScriptContext* EnsureContextForFile(foundation::core::BasicStringView<char8_t> path);
    // Each class object is loaded once, as a module of its own named
    // "behaviors#" and the count of modules loaded so far; a newer object of
    // a loaded class name takes the older one's place.
    bool EnsureClassLoaded(foundation::script::ScriptClass& scriptClass);
    // Null when the class does not load or the back end makes no instance.
    foundation::core::RefPtr<foundation::script::ScriptObject> Instantiate(
        foundation::script::ScriptClass& scriptClass, foundation::core::Span<foundation::core::Variant> args);
    // Script time and one garbage-collection step.
    void Advance(float deltaSeconds);
    // True once between two Advance calls (and once before the first): every
    // started scene of a run asks, and only the first one steps the run's
    // coroutines in a frame.
    bool TakeCoroutineTurn() noexcept;
    void CollectAllGarbage();
    // Drops the context, the manager, the debugger and the loaded classes;
    // the module count goes on.
    void Teardown();

    bool IsActive() const noexcept { return m_context != nullptr; }
    foundation::script::IScriptContext* ScriptContext() const noexcept { return m_context.Get(); }
    foundation::script::IScriptManager* Manager() const noexcept { return m_manager.Get(); }
    foundation::script::IScriptDebugger* Debugger() const noexcept { return m_debugger.Get(); }
    foundation::core::BasicStringView<char8_t> Language() const noexcept { return m_language.View(); }
    foundation::core::Span<foundation::core::RefPtr<foundation::script::ScriptClass> const> LoadedClasses()
        const noexcept
    {
        return {m_loadedClasses.Data(), m_loadedClasses.Size()};
    }
    // Its `run` is set by the run that owns the host; the services the host's
    // contexts remember are forgotten, since the binding may change.
    foundation::script::ScriptRuntimeBinding& Binding() noexcept
    {
        foundation::run::RunBase::ServicesChanged();
        return m_binding;
    }

    // The lookup every context of the host resolves its services through.
    void* FindService(foundation::core::u64 typeId) const;
    void SetApplicationServices(foundation::core::Function<void*(foundation::core::u64)> services);
    // Receives every error after the host has logged it; null for none.
    void SetExternalErrorSink(foundation::script::IScriptErrorHandler* sink) noexcept { m_errorSink.SetExternal(sink); }
    // Moves the last error text out and leaves it empty.
    foundation::core::BasicString<char8_t> TakeLastError() { return m_errorSink.TakeLastError(); }
    // While set, the run's game script runs and the host must stay.
    void SetGameScriptHold(bool hold) noexcept { m_gameScriptHold = hold; }
    bool HasGameScriptHold() const noexcept { return m_gameScriptHold; }

    // The callable is given the debugger once one exists, which may be when
    // the context is made.
    void RequestDebugger(foundation::core::Function<void(foundation::script::IScriptDebugger&)> request);
    void EnsureDebugger();
    void SetExternalDebugListener(foundation::script::IScriptDebuggerListener* listener) noexcept
    {
        m_pauseTracker.SetExternal(listener);
    }
    bool IsDebugPaused() const noexcept { return m_pauseTracker.Paused(); }
    void WarnLanguageMismatchOnce(foundation::core::BasicStringView<char8_t> language);

private:
    foundation::core::RefPtr<foundation::script::IScriptManager> m_manager;
    foundation::core::RefPtr<foundation::script::IScriptContext> m_context;
    foundation::core::BasicString<char8_t> m_language;
    RunScriptErrorSink m_errorSink;
    foundation::script::ScriptRuntimeBinding m_binding;
    foundation::core::IAllocator& m_allocator;
    foundation::core::Function<void*(foundation::core::u64)> m_applicationServices;
    foundation::core::Array<foundation::core::RefPtr<foundation::script::ScriptClass>> m_loadedClasses;
    foundation::core::UniquePtr<foundation::script::IScriptDebugger> m_debugger;
    DebugPauseTracker m_pauseTracker;
    foundation::core::Function<void(foundation::script::IScriptDebugger&)> m_debuggerRequest;
    foundation::core::u32 m_moduleCounter = 0;
    foundation::core::u64 m_advances = 0;
    foundation::core::u64 m_coroutineTurn = ~foundation::core::u64(0);
    bool m_warnedLanguageMismatch = false;
    bool m_debuggerRequested = false;
    bool m_gameScriptHold = false;
};

} // namespace engine::script
