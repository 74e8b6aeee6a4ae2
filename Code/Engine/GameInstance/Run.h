#pragma once
// The script class run: a game script's way to its game instance (scene
// loads by asset Guid and their progress, the current scene, the exit
// request, the scene time scale, the real clocks, the profiler overlay and
// the run's events). It holds no state: every call acts through the
// RunScriptBinding of the run whose script is calling, and answers neutrally
// where that binding, or the callable it needs, is missing.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace foundation::messaging
{
class EventBus;
}

namespace engine
{
struct DomainModule;
}

namespace engine::runtime
{

using foundation::core::i32;

struct RunScriptBinding;

// The run's event bus as scripts publish on it. Events are delivered when the
// run drains its events, after the script tick; the game script receives
// those its class lists a handler "on" + name for.
struct RunEvents
{
    // Not owned; null in a default-made value.
    foundation::messaging::EventBus* bus = nullptr;

    // Keyed by the 64-bit FNV-1a hash of the name; nothing without a bus.
    void emit(foundation::core::BasicString<char8_t> name) const;
    void emit(foundation::core::BasicString<char8_t> name, foundation::core::Variant payload) const;
};

class Run final : public foundation::core::Object
{
public:
    // "Run" in "rtti::engine::runtime", script name "run".
    static foundation::core::TypeInfo const& StaticType();
    foundation::core::TypeInfo const& GetType() const override { return StaticType(); }

    // The binding of the run whose script is being called, or null.
    static RunScriptBinding* Resolve();

    static RunEvents events();
    // 0 without asking anything for the all-zero Guid.
    static i32 loadSceneAsync(foundation::core::Guid scene);
    static double loadProgress(i32 id);
    static bool loadComplete(i32 id);
    static bool loadFailed(i32 id);
    // False without asking anything for the all-zero Guid.
    static bool loadScene(foundation::core::Guid scene);
    static bool sceneReady();
    static foundation::script::Scene currentScene();
    // Exit code 0.
    static void requestExit();
    static void requestExit(i32 code);
    static void setTimeScale(float scale);
    static float timeScale();
    static float realDeltaTime();
    static double realTime();
    static void setProfilerOverlay(bool shown);
    static bool profilerAvailable();
};

// Fills RunEvents' reflected record once.
void RttiRegisterValue_RunEvents();
// Once per process: RunEvents and Run in the type registry, "run" among the
// script facade names.
void RegisterRunScriptFacade();
// "run": no scene part, no resource modules; its facades are run, Save and Http.
engine::DomainModule const* RunDomain();

} // namespace engine::runtime
