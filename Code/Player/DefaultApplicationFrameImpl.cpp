// The per-frame work of the default application: the update of every game
// instance, screenshots, the exit timer, the debug keys and the drawing of
// each window's frame.
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/FittedInputSource.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Profiler/Capture/CaptureRecorder.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Shell/KeyCode.h"
#include "Foundation/Shell/Shell.h"
#include "Player/DefaultApplication.h"
#include "Player/FrameViewport.h"
#include "Player/UserFolders.h"

namespace engine::runtime
{

namespace
{

// The application's own resource manager finishes this much work per frame.
constexpr double kResourcePumpSeconds = 0.002;
// F9 captures this many seconds. The log text in HandleDebugKeys spells the length out in words,
// so the two change together.
constexpr double kDebugCaptureSeconds = 5.0;

} // namespace

// Settles what the last frame left behind first (a back press, a recorded screenshot), then moves
// the clock and the resource loads on, and only then drives the instances. The debug keys come
// last, so a screenshot asked for with F11 is picked up by the next FinishFrame.
void DefaultApplication::OnUpdate(fruntime::IApplicationHost& host, float dt)
{
    // A back press that the GUI did not use goes on to the platform. Without a GUI nothing is
    // passed on here.
    if (m_gui != nullptr && m_gui->BackUnhandled() && host.Shell() != nullptr)
        host.Shell()->PassBackToPlatform();

    foundation::graphics::GraphicsDevice* device = host.Graphics();
    // A screenshot takes two steps: FinishFrame records the copy into the frame's commands, and
    // this later update writes the file. The wait makes sure the GPU has finished the copy before
    // it is read.
    if (m_screenshot.Recorded() && device != nullptr && device->Raw() != nullptr)
    {
        device->Raw()->WaitIdle();
        foundation::image::Image picture;
        bool const written =
            m_screenshot.Complete(*device->Raw(), host.Subsystems().Allocator(), picture) == core::ErrorCode::Ok;
        // One failed shot marks the whole run: if the second of three cannot be written, the exit
        // code is still 1 after a good third.
        m_screenshotFailed = m_screenshotFailed || !written;
        // A run that was to end after its shots reports any shot it could not write.
        if (m_exitAfterScreenshot)
            host.RequestExit(m_screenshotFailed ? 1 : 0);
    }

    // The time scale is not applied here, so slowing or pausing the game stops neither the render
    // time nor the exit timer.
    m_elapsedSeconds += dt;
    if (m_render != nullptr)
        m_render->SetTime(m_elapsedSeconds);
    // Zero, the default, or a negative value leaves the timer off.
    if (m_exitAfterSeconds > 0.0f && m_elapsedSeconds >= m_exitAfterSeconds)
        host.RequestExit(0);

    // Only the application's own manager is pumped. One given from outside has to be pumped by
    // whoever owns it.
    if (m_resources)
        m_resources->Pump(kResourcePumpSeconds);

    // Read once, so every instance sees the same scale within one update.
    float const timeScale = host.Subsystems().TimeScale();
    ForEachInstance([&](GameInstance& instance) { DriveInstance(instance, dt, timeScale); });

    HandleDebugKeys(host);
    if (m_profilerOverlay)
        m_profilerOverlay->Refresh();
}

// One instance's step. Input is driven before the run host and the script, so both act on this
// frame's input, and the run events are drained after both. Input and script receive the time
// scale beside dt, while the run host is given dt alone.
void DefaultApplication::DriveInstance(GameInstance& instance, float dt, float timeScale)
{
    instance.PumpScriptLoads();
    instance.DriveInput(dt, timeScale);
    instance.RunHost().Advance(dt);
    instance.TickScript(dt, timeScale);
    instance.DrainRunEvents();
}

void DefaultApplication::HandleDebugKeys(fruntime::IApplicationHost& host)
{
    foundation::shell::IShell* shell = host.Shell();
    foundation::shell::IInputManager* input = shell != nullptr ? shell->Input() : nullptr;
    foundation::shell::IKeyboard* keyboard = input != nullptr ? input->Keyboard() : nullptr;
    if (keyboard == nullptr)
        return;
    using foundation::shell::KeyCode;
    // This only files a request; FinishFrame records it. The tick count in the name keeps shots
    // taken at different times from overwriting each other.
    if (keyboard->IsKeyPressed(KeyCode::F11))
        CaptureScreenshot(core::Format(u8"screenshot_{}.png", core::sys::GetTicks()).View());
    if (keyboard->IsKeyPressed(KeyCode::F9))
    {
        core::String const folder = engine::player::ProfileCaptureFolder();
        if (foundation::profiler::CaptureRecorder::Get().Start(foundation::profiler::Profiler::Get(),
                                                               kDebugCaptureSeconds, folder.View()))
            core::Logf(core::LogLevel::Info, u8"Profiler", u8"capturing five seconds to {}", folder.View());
    }
    if (keyboard->IsKeyPressed(KeyCode::F3) && m_gui != nullptr)
        ProfilerOverlay().Toggle(*m_gui);
    if (keyboard->IsKeyPressed(KeyCode::P))
    {
        foundation::profiler::Profiler& profiler = foundation::profiler::Profiler::Get();
        // The first press arms the profiler and prints a hint; each later press prints a report,
        // because the flag is not set back.
        if (!m_profilerArmed)
        {
            profiler.Arm();
            m_profilerArmed = true;
            constexpr char kArmed[] = "Profiler armed; press P again for a frame.\n";
            // The size leaves out the terminating zero of the array.
            core::sys::ConsoleWrite(kArmed, sizeof kArmed - 1);
        }
        else
        {
            core::BasicString<char8_t> const report = profiler.BuildReport();
            core::sys::ConsoleWrite(report.Data(), report.Size());
        }
    }
}

// Ticks the script of the primary instance alone. OnUpdate already does this through
// DriveInstance, so a caller that also runs OnUpdate gives the script a second tick.
void DefaultApplication::TickGameScript(fruntime::IApplicationHost& host, float dt)
{
    m_instance.TickScript(dt, host.Subsystems().TimeScale());
}

// One zero side cancels both: 1280 by 0 is stored as 0 by 0, and HasRenderResolution is then
// false. The fit mode is kept either way.
void DefaultApplication::SetRenderResolution(core::u32 width, core::u32 height, core::FitMode fit)
{
    bool const both = width != 0 && height != 0;
    m_renderWidth = both ? width : 0;
    m_renderHeight = both ? height : 0;
    m_fitMode = fit;
    // The GUI gets the stored pair and not the arguments, so it agrees with the renderer about
    // whether a resolution is in force.
    if (m_gui != nullptr)
        m_gui->SetScreenResolution(m_renderWidth, m_renderHeight, fit);
    UpdateFittedInput();
}

void DefaultApplication::SetOrientation(core::ScreenOrientation orientation)
{
    m_orientation = orientation;
    if (m_gui != nullptr)
        m_gui->SetScreenOrientation(orientation);
    UpdateFittedInput();
}

// Acts on a change only, since UpdateFittedInput puts a neutral fit in place of the one that
// drawing stored.
void DefaultApplication::NoteSafeAreaInset(bool inset)
{
    if (inset == m_safeAreaInset)
        return;
    m_safeAreaInset = inset;
    UpdateFittedInput();
}

// The pointer is borrowed. It stops being valid when UpdateFittedInput drops the fitted source,
// which is why that method hands every instance a new one.
foundation::input::IInputSourceProvider* DefaultApplication::GameInputSource() const noexcept
{
    if (m_input == nullptr)
        return nullptr;
    if (m_fittedInput)
        return m_fittedInput.Get();
    return &m_input->ShellSource();
}

void DefaultApplication::UpdateFittedInput()
{
    if (m_input == nullptr)
        return;
    if (HasRenderResolution() || m_orientation != core::ScreenOrientation::Any || m_safeAreaInset)
    {
        // An existing source is reused, so pointers to it survive a change from one resolution to
        // another.
        if (!m_fittedInput)
            m_fittedInput = core::MakeUnique<engine::input::FittedInputSource>(core::DefaultAllocator(),
                                                                               m_input->ShellSource());
        // Drawing rewrites the whole fit every frame.
        core::ContentFit& fit = m_fittedInput->Fit();
        fit.origin = core::Float2(0.0f, 0.0f);
        // A neutral fit for the time until the next drawn scene. With 1280 by 720 in force the
        // content size is 1280 by 720; with only an orientation or an inset it is 0 by 0.
        fit.targetSize = core::Float2(1.0f, 1.0f);
        fit.contentSize = core::Float2(float(m_renderWidth), float(m_renderHeight));
        fit.mode = m_fitMode;
        fit.rotation = core::ContentRotation::Rotate0;
        m_input->SetSourceProvider(m_fittedInput.Get(), nullptr);
    }
    else if (m_fittedInput)
    {
        // The input subsystem and every instance are moved back to the shell source before the
        // fitted one is destroyed; the other order would leave them with a dangling pointer.
        m_input->ClearSourceProviderIf(m_fittedInput.Get());
        foundation::input::IInputSourceProvider* const shellSource = &m_input->ShellSource();
        ForEachInstance([shellSource](GameInstance& instance) { instance.SetInputSource(shellSource); });
        m_fittedInput.Reset();
        return;
    }
    foundation::input::IInputSourceProvider* const source = GameInputSource();
    ForEachInstance([source](GameInstance& instance) { instance.SetInputSource(source); });
}

// The screenshot is recorded after the overlays are drawn, so it shows them too. The frame count
// rises once per call, not once per update.
void DefaultApplication::OnRenderWindow(fruntime::IApplicationHost& host, foundation::graphics::FrameContext& frame)
{
    RenderFrame(host, frame);
    FinishFrame(host, frame);
}

void DefaultApplication::RenderFrame(fruntime::IApplicationHost& host, foundation::graphics::FrameContext& frame)
{
    auto* render = host.Subsystems().GetSubsystem<engine::render::RenderSubsystem>();
    auto* scenes = host.Subsystems().GetSubsystem<engine::scene::SceneSubsystem>();
    if (render == nullptr || scenes == nullptr || !render->IsReady() || frame.encoder == nullptr ||
        frame.backbufferView == nullptr || frame.window == nullptr)
    {
        // Nothing can be drawn, so the window gets a plain dark colour. FinishFrame still runs and
        // counts the frame.
        frame.Clear(0.08f, 0.09f, 0.12f, 1.0f);
        return;
    }
    foundation::rhi::SwapChain* swapChain = frame.window->Swap();
    foundation::rhi::TextureFormat const format =
        swapChain != nullptr ? swapChain->Format() : foundation::rhi::TextureFormat::Undefined;

    if (m_gui != nullptr)
        m_gui->RenderTextures(*frame.encoder, frame.frameIndex);
    render->BeginRendering(*frame.encoder, frame.frameIndex);

    // Each side falls back on its own: a drawWidth of 0 with a width of 1920 gives 1920, whatever
    // the height does.
    core::Float2 const size(float(frame.drawWidth != 0 ? frame.drawWidth : frame.width),
                            float(frame.drawHeight != 0 ? frame.drawHeight : frame.height));
    SafeViewport const safe = ComputeSafeViewport(size, frame.window->Window().SafeArea());
    // Done before the scenes are drawn, so a fitted source that an inset calls for already exists
    // when its fit is stored below.
    if (safe.inset != m_safeAreaInset)
    {
        m_safeAreaInset = safe.inset;
        UpdateFittedInput();
    }

    foundation::render::TargetState const targetState{};
    bool sceneDrawn = false;
    ForEachInstance(
        [&](GameInstance& instance)
        {
            // Headless instances are updated like the others but never drawn.
            if (instance.IsHeadless())
                return;
            for (foundation::scene::Scene* scene : instance.Scenes().ActiveScenes())
            {
                sceneDrawn = true;
                SceneViewPlan const plan = PlanSceneView(safe.rect, size, m_renderWidth, m_renderHeight, m_fitMode,
                                                         m_orientation, safe.inset, frame.preRotation);
                // Input is mapped with the same plan the picture is drawn with. The plan takes
                // nothing from the scene, so several scenes in one frame all store the same fit.
                if (m_fittedInput)
                    m_fittedInput->Fit() = plan.inputFit;
                // A direct plan covers the whole image, told to the renderer by an empty viewport
                // and a scene size of 0 by 0.
                if (plan.direct)
                {
                    render->RenderScene(*scene, frame.backbufferView, format, frame.width, frame.height,
                                        foundation::render::ViewportRect{}, nullptr, targetState, nullptr, nullptr,
                                        nullptr, foundation::render::SceneSize{0, 0});
                    continue;
                }
                foundation::render::ViewportRect const viewport{plan.viewportX, plan.viewportY, plan.viewportWidth,
                                                                plan.viewportHeight};
                render->RenderScene(*scene, frame.backbufferView, format, frame.width, frame.height, viewport,
                                    nullptr, targetState, nullptr, nullptr, nullptr,
                                    foundation::render::SceneSize::FromFit(plan.drawFit));
            }
        });

    render->EndRendering();
    // The image stays a render target, which is also the state FinishFrame gives when it records
    // the screenshot.
    frame.encoder->TransitionTexture(frame.backbuffer, foundation::rhi::ResourceState::RenderTarget,
                                     foundation::rhi::ResourceState::RenderTarget);
    // A new image that no scene drew into this frame holds nothing to keep.
    if (frame.backbufferFresh && !sceneDrawn)
        render->RenderOverlaysOnBlank(*frame.encoder, frame.backbufferView, format, frame.width, frame.height,
                                      frame.frameIndex, frame.backbufferAlternateView, safe.rect,
                                      core::ContentRotation(frame.preRotation % 4));
    else
        render->RenderOverlays(*frame.encoder, frame.backbufferView, format, frame.width, frame.height,
                               frame.frameIndex, frame.backbufferAlternateView, safe.rect,
                               core::ContentRotation(frame.preRotation % 4));
}

void DefaultApplication::FinishFrame(fruntime::IApplicationHost& host, foundation::graphics::FrameContext& frame)
{
    ++m_frameCount;
    foundation::rhi::capture::ScreenshotOptions const& options = m_screenshotOptions;
    // Only the first shot waits for its due frame or time. With a count of 3, the second and third
    // follow as soon as no request is pending, and an F11 request holds them back as well.
    if (options.Requested() && m_screenshotsTaken < options.count && !m_screenshot.Armed() &&
        (m_screenshotsTaken > 0 || options.Due(m_frameCount, m_elapsedSeconds)))
    {
        m_screenshot.Request(options.PathFor(m_screenshotsTaken).View());
        // Counted when requested, so a shot that fails is not tried again.
        ++m_screenshotsTaken;
        if (m_screenshotsTaken == options.count && options.exitAfter)
            m_exitAfterScreenshot = true;
    }

    foundation::graphics::GraphicsDevice* device = host.Graphics();
    // Without a device, encoder or window the request is left as it is, and a later frame can
    // still serve it.
    if (!m_screenshot.Armed() || device == nullptr || device->Raw() == nullptr || frame.encoder == nullptr ||
        frame.window == nullptr)
        return;
    foundation::rhi::SwapChain* swapChain = frame.window->Swap();
    foundation::rhi::TextureFormat const format =
        swapChain != nullptr ? swapChain->Format() : foundation::rhi::TextureFormat::Undefined;
    bool const recorded = m_screenshot.Record(*device->Raw(), *frame.encoder, frame.backbuffer, format, frame.width,
                                              frame.height, foundation::rhi::ResourceState::RenderTarget, 0, 0,
                                              core::ContentRotation(frame.preRotation % 4));
    // No recording means OnUpdate has no shot to complete and would not end the run, so the exit
    // is requested here.
    if (!recorded && m_exitAfterScreenshot)
        host.RequestExit(1);
}

// A mobile platform may end a background application without another call, so saves are written
// now and not left for shutdown.
void DefaultApplication::OnEnterBackground(fruntime::IApplicationHost& host)
{
    (void)host;
    ForEachInstance([](GameInstance& instance) { instance.Saves().Flush(); });
}

} // namespace engine::runtime
