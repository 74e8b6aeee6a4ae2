/*
 * Owns the scenes and runs the per-frame passes over the active ones. A scene is owned, optionally
 * activated and bound to the run before its installer sees it; on destruction it is stopped, then
 * uninstalled, and only then released. BeginFrame and Update share one pass routine that works on
 * a copy of the active list. Destruction asked for during a pass, or while the run defers, is
 * queued, and ownership is checked again before it is carried out.
 */
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"

#include <utility>

namespace foundation::scene
{

namespace
{

// An active scene as a pass found it: the serial tells a scene destroyed
// during the pass from a new one at the same address.
struct VisitedScene
{
    // May dangle by the time its turn comes, so it is checked against the owned scenes before
    // being read.
    Scene* scene;
    u64 serial;
};

template <class T>
bool RemoveFirst(core::Array<T*>& list, T const* item)
{
    for (usize i = 0; i < list.Size(); ++i)
    {
        if (list[i] == item)
        {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Compares addresses without reading through them, so asking about a scene already destroyed is
// fine.
template <class T>
bool Holds(core::Array<T*> const& list, T const* item)
{
    for (T const* held : list)
        if (held == item)
            return true;
    return false;
}

} // namespace

SceneManager::SceneManager(core::IAllocator& allocator) : m_allocator(allocator) {}

SceneManager::~SceneManager()
{
    // Queued destructions capture this manager, so they are cancelled before it goes away.
    if (m_run != nullptr)
        m_run->Mutations().Cancel(this);
    DestroyAll();
}

void SceneManager::DestroyAll()
{
    // The raw pointers are dropped before the scenes they point to, so a scene's destructor finds
    // no active or current scene here.
    m_activeScenes.Clear();
    m_pendingRemoves.Clear();
    m_currentScene = nullptr;
    // In order of creation.
    for (core::UniquePtr<Scene>& scene : m_scenes)
        scene.Reset();
    m_scenes.Clear();
}

void SceneManager::SetSceneInstaller(core::Function<void(Scene&)> installer)
{
    m_installer = std::move(installer);
}

void SceneManager::ClearSceneInstaller()
{
    m_installer = nullptr;
}

void SceneManager::SetSceneUninstaller(core::Function<void(Scene&)> uninstaller)
{
    m_uninstaller = std::move(uninstaller);
}

void SceneManager::ClearSceneUninstaller()
{
    m_uninstaller = nullptr;
}

void SceneManager::SetSceneRun(run::IRun* run)
{
    // Destructions still queued on the old run are dropped with it; setting the same run again
    // keeps them.
    if (m_run != nullptr && m_run != run)
        m_run->Mutations().Cancel(this);
    m_run = run;
}

// Returns null when allocation fails or when the scene was destroyed from inside its own
// installer.
Scene* SceneManager::CreateScene(core::BasicStringView<char8_t> name, bool activate)
{
    core::UniquePtr<Scene> owned = core::MakeUnique<Scene>(m_allocator, m_allocator, name);
    FOUNDATION_ASSERT_MSG(owned, "scene allocation failed");
    if (!owned)
        return nullptr;
    Scene* scene = owned.Get();
    m_scenes.PushBack(std::move(owned));
    if (activate)
    {
        m_activeScenes.PushBack(scene);
        if (m_currentScene == nullptr)
            m_currentScene = scene;
    }
    scene->SetRun(m_run);
    if (m_installer)
    {
        m_installing.PushBack(scene);
        m_installer(*scene);
        RemoveFirst(m_installing, scene);
        // A destroy request made during installation was only noted. The scene has left
        // m_installing by now, so this call goes through.
        if (RemoveFirst(m_destroyAfterInstall, scene))
        {
            DestroyImmediate(scene);
            return nullptr;
        }
    }
    return scene;
}

void SceneManager::ActivateScene(Scene* scene)
{
    // Refusing a scene that is already active keeps each one in the list at most once, so no pass
    // visits it twice.
    if (scene == nullptr || !Owns(scene) || IsActive(scene))
        return;
    m_activeScenes.PushBack(scene);
    if (m_currentScene == nullptr)
        m_currentScene = scene;
}

void SceneManager::DeactivateScene(Scene* scene)
{
    if (m_currentScene == scene)
        m_currentScene = nullptr;
    RemoveFirst(m_activeScenes, scene);
}

// Unlike DeactivateScene, this leaves the current scene as it is, even when it is the one removed.
void SceneManager::RemoveFromActive(Scene* scene)
{
    RemoveFirst(m_activeScenes, scene);
}

bool SceneManager::Owns(Scene const* scene) const
{
    for (core::UniquePtr<Scene> const& owned : m_scenes)
        if (owned.Get() == scene)
            return true;
    return false;
}

bool SceneManager::IsActive(Scene const* scene) const
{
    for (Scene const* active : m_activeScenes)
        if (active == scene)
            return true;
    return false;
}

void SceneManager::DestroyScene(Scene* scene)
{
    if (scene == nullptr)
        return;
    // Checked before the run's deferral, so a request made during a pass is handled when the
    // outermost pass ends.
    if (m_iterating)
    {
        m_pendingRemoves.PushBack(scene);
        return;
    }
    if (m_run != nullptr && m_run->Mutations().IsDeferring())
    {
        m_run->Mutations().Enqueue(this,
                                   [this, scene]
                                   {
                                       // The scene may have been destroyed some other way between
                                       // the request and the flush.
                                       if (Owns(scene))
                                           DestroyImmediate(scene);
                                   });
        return;
    }
    DestroyImmediate(scene);
}

void SceneManager::DestroyImmediate(Scene* scene)
{
    // Already on its way out: an observer told of its end asked again.
    if (scene == nullptr || Holds(m_destroying, scene))
        return;
    if (Holds(m_installing, scene))
    {
        if (!Holds(m_destroyAfterInstall, scene))
            m_destroyAfterInstall.PushBack(scene);
        return;
    }
    // While marked, the scene is still owned and listed, so Stop and the uninstaller can look it
    // up, and a nested request to destroy it returns early.
    m_destroying.PushBack(scene);
    scene->Stop();
    NotifyDestroyed(*scene);
    RemoveFirst(m_destroying, scene);
    if (m_currentScene == scene)
        m_currentScene = nullptr;
    RemoveFirst(m_activeScenes, scene);
    // Releasing the scene comes last, after the current and active pointers to it are gone.
    for (usize i = 0; i < m_scenes.Size(); ++i)
    {
        if (m_scenes[i].Get() == scene)
        {
            m_scenes.RemoveAt(i);
            return;
        }
    }
}

// When names repeat, the scene activated first wins.
Scene* SceneManager::GetScene(core::BasicStringView<char8_t> name) const
{
    for (Scene* scene : m_activeScenes)
        if (scene->Name() == name)
            return scene;
    return nullptr;
}

template <class Visit>
void SceneManager::RunPass(Visit const& visit)
{
    auto body = [&]
    {
        // Passes can nest: an inner one restores true here, so only the outermost processes the
        // pending removes.
        bool const wasIterating = m_iterating;
        m_iterating = true;
        // A copy: hooks may activate, deactivate or destroy scenes. Scenes
        // this manager no longer owns are skipped; those activated now wait
        // for the next pass.
        core::Array<VisitedScene> scenes;
        scenes.Reserve(m_activeScenes.Size());
        for (Scene* scene : m_activeScenes)
            scenes.PushBack({scene, scene->Serial()});
        for (VisitedScene const& visited : scenes)
        {
            // Ownership is tested first because Serial reads the scene. If serial 7 was destroyed
            // and serial 9 now sits at its address, the mismatch skips the newcomer. A scene
            // merely deactivated is still visited.
            if (!Owns(visited.scene) || visited.scene->Serial() != visited.serial)
                continue;
            visit(*visited.scene);
        }
        m_iterating = wasIterating;
        if (!m_iterating)
            ProcessPendingRemoves();
    };
    if (m_run == nullptr)
    {
        body();
        return;
    }
    run::RunMutations& mutations = m_run->Mutations();
    {
        // The inner block ends the scope before Flush is called.
        run::RunMutations::Scope scope(mutations);
        body();
    }
    mutations.Flush();
}

void SceneManager::BeginFrame(FrameTime const& frameTime)
{
    RunPass(
        [&](Scene& scene)
        {
            // A step of zero or less leaves the scene's own timing alone, and an unchanged step is
            // not set again.
            if (frameTime.fixedStep > 0.0f && frameTime.fixedStep != scene.FixedTimeStep())
                scene.SetFixedTiming(frameTime.fixedStep, 4);
            // The scales multiply: a delta of 0.016 with manager and scene scales of 0.5 each
            // advances the scene by 0.004.
            scene.AdvanceTime(frameTime.ContextDt() * m_timeScale * scene.TimeScale());
        });
}

void SceneManager::Update(FrameTime const& frameTime)
{
    // The scales are read anew for each scene, so a change made by one scene's update already
    // applies to those after it.
    RunPass([&](Scene& scene) { scene.Update(frameTime.ContextDt() * m_timeScale * scene.TimeScale()); });
}

void SceneManager::Clear()
{
    if (m_uninstaller)
    {
        // A copy: observers may destroy scenes while told. One destroyed
        // before its turn has already been uninstalled on its way out.
        core::Array<Scene*> scenes;
        scenes.Reserve(m_scenes.Size());
        for (core::UniquePtr<Scene> const& owned : m_scenes)
            scenes.PushBack(owned.Get());
        for (usize i = scenes.Size(); i-- > 0;)
        {
            Scene* scene = scenes[i];
            if (!Owns(scene) || Holds(m_destroying, scene))
                continue;
            // The mark turns a DestroyImmediate on this scene from its own uninstaller into a
            // no-op, which keeps the reference valid during the call.
            m_destroying.PushBack(scene);
            m_uninstaller(*scene);
            RemoveFirst(m_destroying, scene);
        }
    }
    DestroyAll();
}

void SceneManager::NotifyDestroyed(Scene& scene)
{
    if (m_uninstaller)
        m_uninstaller(scene);
}

void SceneManager::ProcessPendingRemoves()
{
    // Moved to a local so that requests arriving during these destructions do not alter the list
    // being walked. A scene queued twice fails the ownership test the second time.
    core::Array<Scene*> pending(std::move(m_pendingRemoves));
    for (Scene* scene : pending)
        if (Owns(scene))
            DestroyImmediate(scene);
}

} // namespace foundation::scene
