/*
 * Forwards the script class run to the callables and fields of the calling run's RunScriptBinding,
 * and registers the class for scripts. Each call looks the binding up anew through Resolve, then
 * tests both the binding and the callable it needs before using them. The fallback answers fit
 * together: a script that polls a load in a run without callables sees it finished and not failed,
 * so its loop ends. RunDomain leads to the registration functions, which do their work once
 * however often they are called.
 */
#include "Engine/GameInstance/Run.h"

#include "Engine/Domain/DomainModule.h"
#include "Engine/GameInstance/RunScriptBinding.h"
#include "Engine/GameInstance/Save.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/StringHash.h"
#include "Foundation/Http/HttpScriptBinding.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <utility>

namespace engine::runtime
{

namespace core = foundation::core;
using core::Guid;

// Publishes an empty Variant, so both overloads reach the bus through the same call and differ
// only in the payload.
void RunEvents::emit(core::BasicString<char8_t> name) const
{
    if (bus != nullptr)
        bus->Publish(core::StringHash(name.View()), core::Variant());
}

void RunEvents::emit(core::BasicString<char8_t> name, core::Variant payload) const
{
    // The payload was taken by value, so it can be moved into the bus without another copy.
    if (bus != nullptr)
        bus->Publish(core::StringHash(name.View()), std::move(payload));
}

// The record is built on the first call and kept in a static, so the returned reference stays
// valid and later calls cost only the lookup.
core::TypeInfo const& Run::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Run> builder("Run", "rtti::engine::runtime", &core::Object::StaticType());
        builder.Attribute("scriptName", core::BasicString<char8_t>(u8"run"));
        // Both requestExit overloads share one script name. The casts pick the overload, because
        // the address of an overloaded function is ambiguous without them.
        builder.Method<&Run::events>("events")
            .Method<&Run::loadSceneAsync>("loadSceneAsync")
            .Method<&Run::loadProgress>("loadProgress")
            .Method<&Run::loadComplete>("loadComplete")
            .Method<&Run::loadFailed>("loadFailed")
            .Method<&Run::loadScene>("loadScene")
            .Method<&Run::sceneReady>("sceneReady")
            .Method<&Run::currentScene>("currentScene")
            .Method<static_cast<void (*)()>(&Run::requestExit)>("requestExit")
            .Method<static_cast<void (*)(i32)>(&Run::requestExit)>("requestExit", "code")
            .Method<&Run::setTimeScale>("setTimeScale", "scale")
            .Method<&Run::timeScale>("timeScale")
            .Method<&Run::realDeltaTime>("realDeltaTime")
            .Method<&Run::realTime>("realTime")
            .Method<&Run::setProfilerOverlay>("setProfilerOverlay", "shown")
            .Method<&Run::profilerAvailable>("profilerAvailable");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

// Null in two cases: no script context is current, or the current context offers no
// RunScriptBinding service. Callers must test for it.
RunScriptBinding* Run::Resolve()
{
    foundation::script::IScriptContext* context = foundation::script::detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<RunScriptBinding>() : nullptr;
}

// The returned value carries a plain bus pointer, so it is of use only while that bus lives.
// Without a binding the pointer is null and emit does nothing.
RunEvents Run::events()
{
    RunScriptBinding* binding = Resolve();
    return RunEvents{binding != nullptr ? binding->events : nullptr};
}

// The id 0 stands for no load. In a run without a binding, a script that gets 0 and passes it on
// reads progress 1.0, complete true and failed false.
i32 Run::loadSceneAsync(Guid scene)
{
    RunScriptBinding* binding = Resolve();
    if (binding == nullptr || !binding->loadSceneAsync || scene.IsNil())
        return 0;
    return binding->loadSceneAsync(scene);
}

// Falls back to 1.0 rather than 0.0, so a progress bar without a binding shows as full instead of
// waiting forever.
double Run::loadProgress(i32 id)
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr && binding->loadProgress ? binding->loadProgress(id) : 1.0;
}

// Falls back to true, so a script that loops until completion does not hang where nothing can
// load.
bool Run::loadComplete(i32 id)
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr && binding->loadComplete ? binding->loadComplete(id) : true;
}

bool Run::loadFailed(i32 id)
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr && binding->loadFailed ? binding->loadFailed(id) : false;
}

// A true result does not yet make the scene current: that happens at the instance's next pump, so
// currentScene may still give the old scene right after this call.
bool Run::loadScene(Guid scene)
{
    RunScriptBinding* binding = Resolve();
    if (binding == nullptr || !binding->loadScene || scene.IsNil())
        return false;
    return binding->loadScene(scene);
}

// Unlike loadComplete, the fallback is false: without a binding there is no scene to be ready.
bool Run::sceneReady()
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr && binding->sceneReady ? binding->sceneReady() : false;
}

foundation::script::Scene Run::currentScene()
{
    RunScriptBinding* binding = Resolve();
    if (binding == nullptr || !binding->currentScene)
        return foundation::script::Scene();
    // The script receives a weak reference, so holding on to the value does not keep the scene
    // alive.
    return foundation::script::Scene(foundation::scene::WeakSceneRef(binding->currentScene()));
}

void Run::requestExit()
{
    requestExit(0);
}

// Passes the request on and returns; the script goes on running after the call, and without a
// callable the request is dropped.
void Run::requestExit(i32 code)
{
    RunScriptBinding* binding = Resolve();
    if (binding != nullptr && binding->requestExit)
        binding->requestExit(code);
}

// The scale is passed on unchanged; treating negative values as 0 is left to the callable.
void Run::setTimeScale(float scale)
{
    RunScriptBinding* binding = Resolve();
    if (binding != nullptr && binding->setTimeScale)
        binding->setTimeScale(scale);
}

// Falls back to 1.0, normal speed, so a script that multiplies by it is unaffected.
float Run::timeScale()
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr && binding->timeScale ? binding->timeScale() : 1.0f;
}

// Reads a stored field, not a callable: calls within one tick agree, and during a pause the value
// of the last unpaused tick remains.
float Run::realDeltaTime()
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr ? binding->realDeltaTime : 0.0f;
}

double Run::realTime()
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr ? binding->realTime : 0.0;
}

void Run::setProfilerOverlay(bool shown)
{
    RunScriptBinding* binding = Resolve();
    if (binding != nullptr && binding->setProfilerOverlay)
        binding->setProfilerOverlay(shown);
}

bool Run::profilerAvailable()
{
    RunScriptBinding* binding = Resolve();
    return binding != nullptr && binding->profilerAvailable ? binding->profilerAvailable() : false;
}

void RttiRegisterValue_RunEvents()
{
    static bool const once = []
    {
        using Self = RunEvents;
        // Static, so the built data outlives this call. The casts choose between the two emit
        // overloads, both registered under one name.
        static core::TypeData data =
            core::TypeBuilder<RunEvents>("RunEvents", "rtti::engine::runtime")
                .Method<static_cast<void (Self::*)(core::BasicString<char8_t>) const>(&Self::emit)>("emit")
                .Method<static_cast<void (Self::*)(core::BasicString<char8_t>, core::Variant) const>(&Self::emit)>(
                    "emit", "name", "payload")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<RunEvents>(data.info);
        return true;
    }();
    (void)once;
}

void RegisterRunScriptFacade()
{
    static bool const once = []
    {
        // The record of RunEvents is filled before the registry receives the type, and before Run,
        // whose events method returns it.
        RttiRegisterValue_RunEvents();
        core::GlobalTypeRegistry().Register(core::TypeOf<RunEvents>(), core::kRuntimeTypeDomain);
        core::GlobalTypeRegistry().Register(Run::StaticType(), core::kRuntimeTypeDomain);
        foundation::script::RegisterExtraFacadeName(u8"run");
        return true;
    }();
    (void)once;
}

namespace
{

// Each of these guards itself with a static, so running the domain's registration again does no
// harm.
void RegisterRunDomainFacades()
{
    RegisterRunScriptFacade();
    RegisterSaveScriptFacade();
    foundation::http::RegisterHttpScriptFacade();
}

} // namespace

engine::DomainModule const* RunDomain()
{
    // Static, because callers receive a pointer to it. The 3 is the length of the name without its
    // terminator and must change along with the name.
    static engine::DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"run", 3),
        .dependsOn = {},
        .addSceneManagers = nullptr,
        .registerComponentReflection = nullptr,
        .registerScriptFacades = &RegisterRunDomainFacades,
        .resources = {},
    };
    return &domain;
}

} // namespace engine::runtime
