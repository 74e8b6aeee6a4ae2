#pragma once
// The run service behind the script class run: the callables through which
// a game script acts on its game instance and the application, the run's
// real clocks, and its event bus. A host that installs no callables still
// gets the facade's neutral answers.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"

namespace foundation::messaging
{
class EventBus;
}

namespace foundation::scene
{
class Scene;
}

namespace engine::runtime
{

using foundation::core::f64;
using foundation::core::i32;

struct RunScriptBinding
{
    template <class Signature>
    using Function = foundation::core::Function<Signature>;

    // Starts an asynchronous load and tracks it; the load id, 0 when nothing loads.
    Function<i32(foundation::core::Guid const&)> loadSceneAsync;
    Function<double(i32)> loadProgress;
    Function<bool(i32)> loadComplete;
    Function<bool(i32)> loadFailed;
    // Loads at once; the scene becomes current at the instance's next pump.
    Function<bool(foundation::core::Guid const&)> loadScene;
    Function<bool()> sceneReady;
    Function<foundation::scene::Scene*()> currentScene;
    Function<void(i32)> requestExit;
    // Negative values count as 0.
    Function<void(float)> setTimeScale;
    Function<float()> timeScale;
    Function<void(bool)> setProfilerOverlay;
    Function<bool()> profilerAvailable;
    // Set by the game instance at each unpaused script tick.
    float realDeltaTime = 0.0f;
    f64 realTime = 0.0;
    // Set by the game instance's constructor.
    foundation::messaging::EventBus* events = nullptr;
};

} // namespace engine::runtime
