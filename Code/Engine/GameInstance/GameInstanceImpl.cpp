/*
 * Wires one game instance together and carries its per-frame input and tick. The constructor
 * points the HTTP binding, network controller and run binding at the instance's own run and TLS
 * back end, then registers the parts as services. Each frame DriveInput advances the action
 * runtime, and TickScript runs the script tick inside a deferral that it flushes afterwards. The
 * TLS back end is made only when an HTTP client or an endpoint first asks for it.
 */
#include "Engine/GameInstance/GameInstance.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Http/HttpClient.h"
#include "Foundation/Input/InputSource.h"
#include "Foundation/Net/Manager/NetScriptBinding.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Tls/MbedTlsBackend.h"
#include "Foundation/Tls/TlsTrust.h"

namespace engine::runtime
{

namespace core = foundation::core;
namespace net = foundation::net;

namespace
{

bool InputTraceEnabled()
{
    // A function-local static is initialised once, so changing the variable later in the process
    // has no effect.
    static bool const enabled = []
    {
        char value[1024];
        return core::sys::GetEnvironmentVariable("ENV_INPUT_TRACE", value, sizeof value) != 0;
    }();
    return enabled;
}

} // namespace

GameInstance::GameInstance()
    : RunBase(core::DefaultAllocator(), u8"Game"), m_runHost(core::DefaultAllocator()),
      m_scenes(core::DefaultAllocator()), m_tlsAllocator(core::DefaultAllocator()), m_saves(core::DefaultAllocator())
{
    m_scenes.SetSceneRun(this);
    // How the run host's contexts find this run's services.
    m_runHost.Binding().run = this;
    m_runBinding.events = &Events();
    // Both callables capture this and ask for the back end when they are called, so nothing
    // TLS-related is made here. The pointer stays good because an instance can't be copied.
    m_http.SetFactory([this]
                      { return foundation::http::CreateHttpClient(m_tlsAllocator, TlsBackend(), net::TlsTrust::System()); });
    m_network.SetTlsBackendSource([this] { return TlsBackend(); });
    m_network.SetMutations(&Mutations());

    Register<GameInstance>(*this);
    // One object under two keys: engine code can ask for the concrete controller, foundation code
    // for the interface.
    Register<NetworkController>(m_network);
    Register<net::INetworkController>(m_network);
    Register<foundation::input::ActionRuntime>(m_input);
    Register<RunSave>(m_saves);
    Register<engine::script::ScriptRunHost>(m_runHost);
    Register<foundation::http::HttpScriptBinding>(m_http);
    Register<RunScriptBinding>(m_runBinding);
    Register<net::NetScriptBinding>(m_network.ScriptBinding());
}

GameInstance::~GameInstance()
{
    // While every member still exists: the run stops and its listener hears of it.
    Dispose();
}

void GameInstance::StopRumble()
{
    if (m_inputSource == nullptr)
        return;
    // A slot below the count may still be empty, hence the null test on each pad.
    for (i32 index = 0; index < m_inputSource->GamepadCount(); ++index)
        if (foundation::shell::IGamepad* pad = m_inputSource->Gamepad(index))
            pad->SetRumble(0.0f, 0.0f, 0);
}

void GameInstance::TickScript(float dt, float hostTimeScale)
{
    {
        foundation::run::RunMutations::Scope deferring(Mutations());
        TickScriptDeferred(dt, hostTimeScale);
    }
    // The block above has ended the deferral by now, so the queued teardown runs with no script
    // call of this tick left on the stack.
    Mutations().Flush();
}

void GameInstance::ResetRunClock() noexcept
{
    // The binding's copies are cleared too; otherwise a script would read the old times until the
    // next tick writes them.
    m_runTime = 0.0;
    m_runBinding.realDeltaTime = 0.0f;
    m_runBinding.realTime = 0.0;
}

void GameInstance::SetInputMap(foundation::input::InputMap const& map)
{
    m_input.SetMap(map);
}

void GameInstance::DriveInput(float dt, float timeScale)
{
    if (m_inputSource == nullptr)
        return;
    // Set ahead of Update, so that the new scale already counts for this frame.
    m_input.SetTimeScale(timeScale);
    m_input.Update(*m_inputSource, dt);
    TraceInput();
}

void GameInstance::TraceInput()
{
    // Frames 30 and 60 pass the test, 31 to 59 don't.
    if (!InputTraceEnabled() || m_input.Frame() % 30 != 0)
        return;
    // Tested again because TraceInput is public and can be called without DriveInput's check.
    i32 const pads = m_inputSource != nullptr ? m_inputSource->GamepadCount() : 0;
    core::String line;
    core::FormatToV(line, u8"InputTrace: frame {} pads {}", m_input.Frame(), pads);
    for (i32 index = 0; index < pads; ++index)
    {
        foundation::shell::IGamepad const* pad = m_inputSource->Gamepad(index);
        if (pad == nullptr)
            continue;
        // Empty slots are skipped, so the line can show fewer brackets than its pad count.
        core::FormatToV(line, u8" [{} '{}' connected {} left ({},{}) south {}]", pad->Index(), pad->Name(),
                        pad->Connected(), pad->Axis(foundation::shell::GamepadAxis::LeftX),
                        pad->Axis(foundation::shell::GamepadAxis::LeftY),
                        pad->IsButtonDown(foundation::shell::GamepadButton::South));
    }
    // Into a text of its own: the summary puts a blank between itself and
    // whatever text it is appended to.
    core::String summary;
    m_input.AppendStateSummary(summary);
    line.Append(u8" | ", 3);
    line.Append(summary.View());
    core::Logf(core::LogLevel::Info, u8"Input", u8"{}", line.View());
}

net::ITlsBackend* GameInstance::TlsBackend()
{
    // m_tls is declared before m_network and m_http, so it is destroyed after them and outlives
    // the endpoints and clients that use it.
    if (!m_tls)
        m_tls = net::CreateMbedTlsBackend(m_tlsAllocator);
    return m_tls.Get();
}

} // namespace engine::runtime
