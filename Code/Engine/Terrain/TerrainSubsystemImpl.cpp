// The terrain subsystem: reflection at init, the scene observer and the one
// renderer at ready, every scene's manager connected once a renderer exists,
// and the managers' GPU caches freed with their scenes and at shutdown.
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainRenderer.h"
#include "Engine/Terrain/TerrainSubsystem.h"

#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::terrain
{

namespace core = foundation::core;
namespace fscene = foundation::scene;

namespace
{

engine::scene::SceneSubsystem* TerrainScenes(foundation::runtime::SubsystemManager* manager)
{
    return manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
}

// Removes at most one match and reports whether there was one, which OnDestroying uses to keep its
// paired lists in step.
template <class T>
bool TerrainRemoveFirst(core::Array<T>& list, T value)
{
    for (core::usize i = 0; i < list.Size(); ++i)
        if (list[i] == value)
        {
            list.RemoveAt(i);
            return true;
        }
    return false;
}

} // namespace

TerrainSubsystem::TerrainSubsystem() = default;

// Defined here because destroying the UniquePtr needs the full TerrainRenderer type, which the
// header only forward-declares.
TerrainSubsystem::~TerrainSubsystem() = default;

void TerrainSubsystem::OnInit()
{
    Subsystem::OnInit();
    RegisterTerrainComponentReflection();
}

void TerrainSubsystem::OnReady()
{
    Subsystem::OnReady();
    foundation::runtime::SubsystemManager* const manager = Manager();
    if (engine::scene::SceneSubsystem* scenes = TerrainScenes(manager))
    {
        // The same observer is registered for two stages; OnShutdown removes it with one call that
        // names no stage.
        scenes->RegisterObserver(this, fscene::SceneLifecycleStage{1});
        scenes->RegisterObserver(this, fscene::SceneLifecycleStage{2});
    }
    // Must be set before EnsureRenderer, which returns at once while it is null.
    m_renderSubsystem = manager != nullptr ? manager->GetSubsystem<engine::render::RenderSubsystem>() : nullptr;
    EnsureRenderer();
}

void TerrainSubsystem::OnPrepareShutdown()
{
    // Only connected managers were given a device by Connect, so waiting ones are just forgotten.
    // The observer stays registered until OnShutdown; a scene destroyed in between finds these
    // lists empty.
    for (TerrainComponentManager* manager : m_connected)
        manager->ClearGpu();
    m_connected.Clear();
    m_waiting.Clear();
    m_waitingScenes.Clear();
    Subsystem::OnPrepareShutdown();
}

void TerrainSubsystem::OnShutdown()
{
    if (engine::scene::SceneSubsystem* scenes = TerrainScenes(Manager()))
        scenes->UnregisterObserver(this);
    Subsystem::OnShutdown();
}

void TerrainSubsystem::EnsureRenderer()
{
    if (m_renderer || m_renderSubsystem == nullptr || m_renderSubsystem->Shaders() == nullptr)
        return;
    core::UniquePtr<TerrainRenderer> renderer =
        core::MakeUnique<TerrainRenderer>(core::DefaultAllocator(), m_renderSubsystem->Device(),
                                          *m_renderSubsystem->Shaders(), m_renderSubsystem->FramesInFlight());
    // The candidate stays local until it has initialised, so a non-null m_renderer is always one
    // whose Initialize returned 0.
    if (renderer->Initialize() != 0)
        return;
    m_renderer = static_cast<core::UniquePtr<TerrainRenderer>&&>(renderer);
    // The id must be known before the loop below, because Connect hands it to the managers.
    m_rendererId = m_renderSubsystem->RegisterRenderer(*m_renderer);
    m_renderer->SetRetireQueue(&m_renderSubsystem->RetireQueue());
    // Both waiting arrays are parallel: index i holds a manager and its own scene. Connect does
    // not touch them, so they can be cleared after the loop.
    for (core::usize i = 0; i < m_waiting.Size(); ++i)
        Connect(*m_waitingScenes[i], *m_waiting[i]);
    m_waiting.Clear();
    m_waitingScenes.Clear();
}

// Needs a render subsystem and a registered renderer. The manager gets its device, id and retire
// queue before it becomes a provider, so it is never registered without them.
void TerrainSubsystem::Connect(fscene::Scene& scene, TerrainComponentManager& manager)
{
    manager.SetRenderContext(&m_renderSubsystem->Device(), m_rendererId, &m_renderSubsystem->RetireQueue());
    m_renderSubsystem->RegisterProvider(scene, manager);
    m_connected.PushBack(&manager);
}

void TerrainSubsystem::OnSystemsReady(fscene::Scene& scene)
{
    // Runs before this scene's manager is queued. If the renderer appears now, the call connects
    // only earlier managers, and this one is connected once, below.
    EnsureRenderer();
    TerrainComponentManager* const manager = scene.GetSystem<TerrainComponentManager>();
    if (manager == nullptr || m_renderSubsystem == nullptr)
        return;
    if (m_renderer)
    {
        Connect(scene, *manager);
        return;
    }
    // Push to both arrays together, since EnsureRenderer pairs them by index.
    m_waiting.PushBack(manager);
    m_waitingScenes.PushBack(&scene);
}

void TerrainSubsystem::OnDestroying(fscene::Scene& scene)
{
    TerrainComponentManager* const manager = scene.GetSystem<TerrainComponentManager>();
    if (manager == nullptr)
        return;
    manager->ClearGpu();
    TerrainRemoveFirst(m_connected, manager);
    // The scene is taken out only if its manager was waiting, which keeps the two arrays the same
    // length.
    if (TerrainRemoveFirst(m_waiting, manager))
        TerrainRemoveFirst(m_waitingScenes, &scene);
}

} // namespace engine::terrain
