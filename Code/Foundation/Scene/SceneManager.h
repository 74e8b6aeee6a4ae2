#pragma once
// The owner of scenes: creates them (composed by its installer), keeps the
// active list and the current scene, advances and updates the active scenes
// each frame with the right time scaling, and destroys scenes at safe points.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/FrameTime.h"

namespace foundation::run
{
class IRun;
}

namespace foundation::scene
{

class Scene;

class SceneManager
{
public:
    explicit SceneManager(core::IAllocator& allocator);
    // Destroys the scenes without stopping them or calling the uninstaller.
    ~SceneManager();
    SceneManager(SceneManager const&) = delete;
    SceneManager& operator=(SceneManager const&) = delete;

    void SetSceneInstaller(core::Function<void(Scene&)> installer);
    void ClearSceneInstaller();
    void SetSceneUninstaller(core::Function<void(Scene&)> uninstaller);
    void ClearSceneUninstaller();
    // Scenes made from now on are bound to the run; existing ones keep theirs.
    void SetSceneRun(run::IRun* run);
    run::IRun* SceneRun() const noexcept { return m_run; }

    void SetTimeScale(float scale) noexcept { m_timeScale = scale < 0.0f ? 0.0f : scale; }
    float TimeScale() const noexcept { return m_timeScale; }
    void SetCurrentScene(Scene* scene) noexcept { m_currentScene = scene; }
    Scene* CurrentScene() const noexcept { return m_currentScene; }

    Scene* CreateScene(core::BasicStringView<char8_t> name, bool activate);
    void ActivateScene(Scene* scene);
    void DeactivateScene(Scene* scene);
    void RemoveFromActive(Scene* scene);
    bool Owns(Scene const* scene) const;
    bool IsActive(Scene const* scene) const;
    // Waits for the end of a pass, or for the run's flush while it defers.
    void DestroyScene(Scene* scene);
    void DestroyImmediate(Scene* scene);
    // Active scenes only.
    Scene* GetScene(core::BasicStringView<char8_t> name) const;
    core::Span<Scene* const> ActiveScenes() const noexcept { return {m_activeScenes.Data(), m_activeScenes.Size()}; }
    core::usize SceneCount() const noexcept { return m_scenes.Size(); }
    // Owned scenes in order of creation, active or not.
    core::Span<core::UniquePtr<Scene> const> Scenes() const noexcept { return {m_scenes.Data(), m_scenes.Size()}; }

    void BeginFrame(FrameTime const& frameTime);
    void Update(FrameTime const& frameTime);
    // The uninstaller for every scene, the last created first, then the
    // scenes are destroyed without being stopped.
    void Clear();
    void NotifyDestroyed(Scene& scene);
    void ProcessPendingRemoves();

private:
    template <class Visit>
    void RunPass(Visit const& visit);
    void DestroyAll();

    core::Function<void(Scene&)> m_installer;
    core::Function<void(Scene&)> m_uninstaller;
    run::IRun* m_run = nullptr;
    float m_timeScale = 1.0f;
    Scene* m_currentScene = nullptr;
    core::IAllocator& m_allocator;
    core::Array<core::UniquePtr<Scene>> m_scenes;
    core::Array<Scene*> m_activeScenes;
    core::Array<Scene*> m_pendingRemoves;
    // Scenes inside their installer or their stop and uninstaller: observers
    // told about them may destroy scenes, and these must outlive the telling.
    core::Array<Scene*> m_installing;
    core::Array<Scene*> m_destroying;
    // Destroyed while still being installed: destroyed when the installer returns.
    core::Array<Scene*> m_destroyAfterInstall;
    bool m_iterating = false;
};

} // namespace foundation::scene
