/*
 * Keeps a list of the scenes that have both script systems and ties each one to a run host for as
 * long as it is listed. Registering with the scene subsystem in OnReady brings the scene
 * callbacks: OnSystemsReady adds an entry, and OnDestroying releases its scripts, removes it and
 * then asks whether the host can go. RunHostPinned answers that from the same list, so the order
 * of releasing, removing and checking matters. Contacts, events and messages look their scene up
 * there too and are queued on its system; for a scene without an entry they are dropped.
 */
#include "Engine/Script/ScriptSubsystem.h"

#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Script/SceneScriptSystem.h"
#include "Engine/Script/ScriptDomain.h"
#include "Engine/Script/ScriptSceneSystem.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

#include <utility>

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using foundation::scene::EntityHandle;

namespace
{

constexpr foundation::scene::SceneLifecycleStage kSystemsReady{1};
constexpr foundation::scene::SceneLifecycleStage kDestroying{2};
constexpr core::u32 kInvalidIndex = 0xFFFFFFFFu;

char8_t const* ContactHandler(ScriptContactKind kind)
{
    switch (kind)
    {
    case ScriptContactKind::ContactBegin:
        return u8"onContactBegin";
    case ScriptContactKind::ContactEnd:
        return u8"onContactEnd";
    case ScriptContactKind::TriggerEnter:
        return u8"onTriggerEnter";
    case ScriptContactKind::TriggerExit:
        return u8"onTriggerExit";
    }
    // Reached only by a value outside the four enumerators; DeliverContact queues nothing on null.
    return nullptr;
}

} // namespace

ScriptSubsystem::ScriptSubsystem(core::IAllocator& allocator) : m_runHost(allocator) {}

ScriptSubsystem::~ScriptSubsystem() = default;

void ScriptSubsystem::OnInit()
{
    RegisterScriptComponentReflection();
    fscript::RegisterScriptFacadeReflection();
}

void ScriptSubsystem::OnReady()
{
    // Done before the early return below, so the fallback host has its services even when there is
    // no scene subsystem to observe.
    ConfigureRunHost(m_runHost);
    foundation::runtime::SubsystemManager* manager = Manager();
    engine::scene::SceneSubsystem* scenes =
        manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    if (scenes == nullptr || m_observing)
        return;
    scenes->RegisterObserver(this, kSystemsReady);
    scenes->RegisterObserver(this, kDestroying);
    m_observing = true;
}

void ScriptSubsystem::UnregisterObserver()
{
    if (!m_observing)
        return;
    // Cleared before the lookup, so a later call does nothing even if no manager or scene
    // subsystem was found here.
    m_observing = false;
    foundation::runtime::SubsystemManager* manager = Manager();
    if (engine::scene::SceneSubsystem* scenes =
            manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr)
        scenes->UnregisterObserver(this);
}

void ScriptSubsystem::Update(float dt)
{
    // Only the fallback host is advanced; a host that a run supplies gets no time from here.
    m_runHost.Advance(dt);
}

void ScriptSubsystem::OnShutdown()
{
    UnregisterObserver();
    // Moved into a local so that handlers run by the releases cannot change the list being walked.
    // Meanwhile EntryOf finds nothing, so messages and contacts sent during shutdown are dropped.
    core::Array<SceneEntry> const entries(std::move(m_scenes));
    m_scenes = core::Array<SceneEntry>();
    for (SceneEntry const& entry : entries)
    {
        if (entry.scene == nullptr || entry.system == nullptr)
            continue;
        ReleaseScene(entry);
        entry.system->NotifyRunObserver();
        // Scenes may outlive the subsystem (a game instance's are released
        // after it): they keep neither its observer nor a host it might own.
        entry.system->SetRunObserver(nullptr);
        entry.system->SetRunHost(nullptr);
        if (SceneScriptSystem* level = entry.scene->GetSystem<SceneScriptSystem>())
            level->SetRunHost(nullptr);
    }
    // Unconditional, unlike MaybeTeardownRunHost: a game script hold does not keep the fallback
    // host past shutdown.
    m_runHost.Teardown();
}

ScriptRunHost* ScriptSubsystem::RunHostFor(foundation::scene::Scene const& scene)
{
    // The service comes back as a bare void pointer, so the cast holds only if what the run offers
    // under this type id really is a ScriptRunHost.
    if (foundation::run::IRun* run = scene.Run())
        if (void* host = run->FindService(core::TypeOf<ScriptRunHost>().id))
            return static_cast<ScriptRunHost*>(host);
    return &m_runHost;
}

void ScriptSubsystem::ConfigureRunHost(ScriptRunHost& host)
{
    // All three callbacks capture this, so a host configured here must not call them once the
    // subsystem is gone. They look up the manager, the getter and the scene at each call, which
    // lets SetResourceManager come after this.
    host.SetApplicationServices(
        [this](core::u64 id) -> void*
        {
            foundation::runtime::SubsystemManager* manager = Manager();
            return manager != nullptr ? manager->FindService(id) : nullptr;
        });
    host.Binding().resources = [this]() -> foundation::resource::ResourceManager*
    { return m_resourceManager ? m_resourceManager() : nullptr; };
    host.Binding().dispatch = [this](foundation::scene::Scene* scene, EntityHandle entity, core::StringView message,
                                     core::Span<core::Variant const> args)
    {
        if (ScriptSceneSystem* system = SystemForScene(scene))
            system->EnqueueMessage(entity, message, args);
    };
}

void ScriptSubsystem::SetResourceManager(ResourceManagerGetter getter)
{
    m_resourceManager = std::move(getter);
}

// Linear search. The result points into m_scenes and is good only until the list next changes.
ScriptSubsystem::SceneEntry const* ScriptSubsystem::EntryOf(foundation::scene::Scene const* scene) const
{
    for (SceneEntry const& entry : m_scenes)
        if (entry.scene == scene)
            return &entry;
    return nullptr;
}

ScriptSceneSystem* ScriptSubsystem::SystemForScene(foundation::scene::Scene* scene) const
{
    SceneEntry const* entry = EntryOf(scene);
    return entry != nullptr ? entry->system : nullptr;
}

void ScriptSubsystem::OnSystemsReady(foundation::scene::Scene& scene)
{
    ScriptSceneSystem* behaviors = scene.GetSystem<ScriptSceneSystem>();
    SceneScriptSystem* level = scene.GetSystem<SceneScriptSystem>();
    // A scene lacking either system stays unlisted and gets no host from here.
    if (behaviors == nullptr || level == nullptr)
        return;
    ScriptRunHost* host = RunHostFor(scene);
    behaviors->SetRunHost(host);
    level->SetRunHost(host);
    // The host is captured as a raw pointer, so it must live as long as the system can still call
    // this observer.
    behaviors->SetRunObserver([this, host] { MaybeTeardownRunHost(*host); });
    m_scenes.PushBack(SceneEntry{&scene, behaviors});
}

// Needs an entry whose scene and system are both set; callers check this first.
void ScriptSubsystem::ReleaseScene(SceneEntry const& entry)
{
    entry.system->ReleaseAll();
    if (SceneScriptSystem* level = entry.scene->GetSystem<SceneScriptSystem>())
        level->DestroyLevel();
}

void ScriptSubsystem::OnDestroying(foundation::scene::Scene& scene)
{
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
    {
        if (m_scenes[i].scene != &scene)
            continue;
        // A copy, because the release may change the list and leave a reference dangling.
        SceneEntry const entry = m_scenes[i];
        ScriptRunHost* host = entry.system != nullptr ? entry.system->Host() : nullptr;
        // Released before the check: a scene destroyed while started would
        // otherwise keep script objects past its host's back end.
        if (entry.system != nullptr)
            ReleaseScene(entry);
        // Found again: the handlers of the release may have changed the list.
        for (core::usize j = 0; j < m_scenes.Size(); ++j)
        {
            if (m_scenes[j].scene == &scene)
            {
                m_scenes.RemoveAt(j);
                break;
            }
        }
        // Only after the entry is gone: RunHostPinned walks the list, and this scene could
        // otherwise still pin its own host. With two scenes on one host, destroying the first
        // leaves the host to the second if that one still needs it.
        if (host != nullptr)
            MaybeTeardownRunHost(*host);
        return;
    }
}

bool ScriptSubsystem::RunHostPinned(ScriptRunHost& host) const
{
    if (host.HasGameScriptHold())
        return true;
    for (SceneEntry const& entry : m_scenes)
    {
        if (entry.scene == nullptr || entry.system == nullptr || entry.system->Host() != &host)
            continue;
        // Either condition is enough: a started, simulating scene with 0 instances pins the host,
        // and so does a scene with 3 instances whose simulation is off.
        if ((entry.system->Started() && entry.scene->SimulationEnabled()) || entry.system->InstanceCount() > 0)
            return true;
        // A level instance is a script object of the host too.
        SceneScriptSystem const* level = entry.scene->GetSystem<SceneScriptSystem>();
        if (level != nullptr && level->LevelActive())
            return true;
    }
    return false;
}

void ScriptSubsystem::MaybeTeardownRunHost(ScriptRunHost& host)
{
    // An inactive host is neither torn down nor collected.
    if (!host.IsActive())
        return;
    if (!RunHostPinned(host))
    {
        host.Teardown();
        return;
    }
    host.CollectAllGarbage();
}

void ScriptSubsystem::DeliverContact(foundation::scene::Scene* scene, EntityHandle a, EntityHandle b,
                                     ScriptContactKind kind, core::Float3 const& point, core::Float3 const& normal,
                                     float impulse)
{
    char8_t const* handler = ContactHandler(kind);
    SceneEntry const* entry = EntryOf(scene);
    if (handler == nullptr || entry == nullptr || entry->system == nullptr)
        return;
    // Contact handlers get four arguments, trigger handlers just the other entity.
    bool const withContact = kind == ScriptContactKind::ContactBegin || kind == ScriptContactKind::ContactEnd;
    auto queue = [&](EntityHandle self, EntityHandle other)
    {
        // Skips this side only. With a.index 7 and b.index 0xFFFFFFFF, a still gets its call, with
        // an Entity made from b's invalid handle, and b gets none.
        if (self.index == kInvalidIndex)
            return;
        core::Array<core::Variant> args;
        args.PushBack(core::Variant::From<fscript::Entity>(fscript::Entity(scene, other)));
        if (withContact)
        {
            args.PushBack(core::Variant::From<core::Float3>(point));
            args.PushBack(core::Variant::From<core::Float3>(normal));
            args.PushBack(core::Variant::From<core::f64>(static_cast<core::f64>(impulse)));
        }
        entry->system->EnqueueHandler(self, handler, std::move(args));
    };
    queue(a, b);
    queue(b, a);
}

void ScriptSubsystem::DeliverEvent(foundation::scene::Scene* scene, EntityHandle entity, core::StringView handlerName,
                                   core::Array<core::Variant> args)
{
    SceneEntry const* entry = EntryOf(scene);
    // The arguments are discarded with the event when the scene is unlisted or the entity index is
    // invalid; the caller is not told.
    if (entry == nullptr || entry->system == nullptr || entry->scene == nullptr || entity.index == kInvalidIndex)
        return;
    entry->system->EnqueueHandler(entity, handlerName, std::move(args));
}

} // namespace engine::script
