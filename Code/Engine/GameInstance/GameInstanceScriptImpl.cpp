/*
 * Runs the game script from start to stop. StartScript stops the previous script, gets a context
 * for the source, loads it, creates its Game object, subscribes its event handlers and calls
 * "launch". While m_game is set, TickScriptDeferred calls "update" and DispatchGameEvent calls the
 * "on" handlers. A failed call ends in FaultScript, which drops the object and records the reason,
 * while StopScript takes down everything the script was using.
 */
#include "Engine/GameInstance/GameInstance.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Scene/FrameTime.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script/Resource/ScriptClass.h"

namespace engine::runtime
{

namespace core = foundation::core;
namespace script = foundation::script;

namespace
{

// "{where}: {error}", or the first part alone without an error text.
core::BasicString<char8_t> WithError(core::BasicString<char8_t> text, core::BasicString<char8_t> const& error)
{
    if (!error.IsEmpty())
    {
        text.Append(u8": ", 2);
        text.Append(error.View());
    }
    return text;
}

} // namespace

bool GameInstance::StartScript(core::BasicStringView<char8_t> source, core::BasicStringView<char8_t> sourceName,
                               core::Span<core::BasicString<char8_t> const> handlers,
                               core::Span<script::ScriptSection const> sections)
{
    // Must come before the sink is set below, because StopScript sets it to null. It leaves
    // m_scriptFault alone, so the old reason is cleared separately.
    StopScript();
    m_scriptFault.Clear();
    m_runHost.SetExternalErrorSink(m_errorHandler);

    // The context is chosen by source name. On failure here nothing has been stored or held yet,
    // so there is nothing to undo; the later failures go through StopScript.
    script::IScriptContext* context = m_runHost.EnsureContextForFile(sourceName);
    if (context == nullptr)
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"no script backend for '{}'", sourceName);
        m_scriptFault = core::Format(u8"no script backend runs '{}'", sourceName);
        return false;
    }
    m_scriptContext = core::RefPtr<script::IScriptContext>(context);
    m_runHost.SetGameScriptHold(true);

    if (context->Load(source, sourceName, sections) != core::ErrorCode::Ok)
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"game script '{}' failed to compile", sourceName);
        // Releases the context and the hold taken above. "exit" isn't called, since no Game object
        // exists yet.
        StopScript();
        m_scriptFault =
            WithError(core::Format(u8"the game script '{}' did not compile", sourceName), m_runHost.TakeLastError());
        return false;
    }

    m_game = context->CreateInstance(u8"Game", core::Span<core::Variant>());
    if (!m_game)
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"game script '{}' has no `Game` class (construct new())",
                   sourceName);
        StopScript();
        m_scriptFault = core::Format(
            u8"the game script '{}' did not instantiate (log_read, category Script, has why)", sourceName);
        return false;
    }

    // Bound once m_game is set and before "launch", so that the handlers are in place when the
    // script's own code starts.
    m_subscriptions.Bind(&Events(), [this](core::BasicStringView<char8_t> name, core::Variant const& payload)
                         { DispatchGameEvent(name, payload); });
    m_subscriptions.EnsureFor(handlers);
    (void)m_game->Invoke(u8"launch", core::Span<core::Variant>());
    // The result of "launch" is dropped, so StartScript returns true whatever that call gave.
    core::Logf(core::LogLevel::Info, u8"App", u8"game script '{}' launched", sourceName);
    return true;
}

bool GameInstance::StartScript(core::BasicStringView<char8_t> source, core::BasicStringView<char8_t> sourceName)
{
    // With no handler names the script is subscribed to no events through this call; "launch",
    // "update" and "exit" are still called.
    return StartScript(source, sourceName, core::Span<core::BasicString<char8_t> const>(),
                       core::Span<script::ScriptSection const>());
}

bool GameInstance::StartScript(script::ScriptClass const& scriptClass)
{
    core::Array<script::ScriptSection> sections;
    sections.Reserve(scriptClass.Includes().Size());
    // The sections are views of the class's texts, not copies, so scriptClass has to stay alive
    // throughout the call.
    for (script::ScriptIncludedSource const& include : scriptClass.Includes())
        sections.PushBack(script::ScriptSection{include.path.View(), include.source.View()});
    return StartScript(scriptClass.Source(), scriptClass.SourceName(), scriptClass.Handlers(),
                       core::Span<script::ScriptSection const>(sections));
}

void GameInstance::StopScript()
{
    // Unsubscribed first, so that no run event reaches the script during or after "exit".
    m_subscriptions.Clear();
    if (m_game)
    {
        (void)m_game->Invoke(u8"exit", core::Span<core::Variant>());
        // Already null after a fault, so a faulted script gets no "exit", yet the rest of the
        // teardown still runs.
        m_game.Reset();
    }
    // Its Net handlers go with it, before its context: they hold its
    // functions, which no later script may be handed or kept alive by.
    StopNetworking();
    m_network.ClearScriptHandlers();
    m_scriptContext.Reset();
    m_runHost.SetGameScriptHold(false);
    // Only the run host forgets the handler; m_errorHandler keeps it for the next StartScript.
    m_runHost.SetExternalErrorSink(nullptr);
    m_http.Reset();
    (void)m_saves.Flush();
    StopRumble();
}

void GameInstance::TickScriptDeferred(float dt, float hostTimeScale)
{
    if (m_runHost.IsDebugPaused() || State() == foundation::run::RunState::Paused)
        return;
    // The run clock adds the unscaled dt, so slow motion doesn't slow it down.
    m_runTime += static_cast<f64>(dt);
    m_runBinding.realDeltaTime = dt;
    m_runBinding.realTime = m_runTime;
    // Pumped before the Game object is tested, so HTTP and the clock go on when no script runs or
    // after one has faulted.
    m_http.Pump();
    if (!m_game)
        return;

    foundation::scene::Scene const* const current = m_scene.Get();
    float const sceneScale = current != nullptr ? current->TimeScale() : 1.0f;
    // With dt 0.02, host scale 1, instance scale 0.5 and scene scale 0.5, "update" gets 0.005
    // while realDeltaTime stays 0.02. Without a current scene its factor is 1.
    foundation::scene::FrameTime const time(dt, hostTimeScale, m_instanceTimeScale, sceneScale, 1.0f / 60.0f);
    core::Variant argument = core::Variant::From<float>(time.SceneDt());
    // A call can also come back unsuccessful because the debugger has paused in it. That is no
    // fault, and the script has to stay alive to be resumed.
    if (!m_game->Invoke(u8"update", core::Span<core::Variant>(&argument, 1)) && !m_runHost.IsDebugPaused())
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"game script update() faulted - stopping script");
        FaultScript(u8"update");
    }
}

void GameInstance::FaultScript(core::BasicStringView<char8_t> where)
{
    // Without the object, ScriptRunning turns false and later ticks and events call nothing. The
    // reason, such as "faulted in update: " plus the error text, stays readable until the next
    // StartScript, even across StopScript.
    m_game.Reset();
    m_scriptFault = WithError(core::Format(u8"faulted in {}", where), m_runHost.TakeLastError());
}

void GameInstance::DispatchGameEvent(core::BasicStringView<char8_t> name, core::Variant const& payload)
{
    if (!m_game)
        return;
    // The name is appended as it is, with no change of case: "Hit" calls "onHit", "hit" calls
    // "onhit".
    core::BasicString<char8_t> handler(u8"on");
    handler.Append(name);
    // A copy, because the call takes a span of mutable values and the payload is const.
    core::Variant argument = payload;
    core::Span<core::Variant> const arguments =
        payload.IsEmpty() ? core::Span<core::Variant>() : core::Span<core::Variant>(&argument, 1);
    if (!m_game->Invoke(handler.View(), arguments) && !m_runHost.IsDebugPaused())
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"game script event handler {} faulted - stopping script",
                   handler.View());
        FaultScript(handler.View());
    }
}

core::Result<core::Variant, core::ErrorCode> GameInstance::GetScriptProperty(core::BasicStringView<char8_t> name) const
{
    if (!m_game)
        return core::ErrorCode::NotFound;
    // Errors from the object's own lookup are passed on unchanged.
    return m_game->GetProperty(name);
}

} // namespace engine::runtime
