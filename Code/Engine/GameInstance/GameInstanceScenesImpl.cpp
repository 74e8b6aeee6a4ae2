/*
 * Creates, loads, switches and destroys the scenes of a game instance. The scene manager owns the
 * scenes; the instance keeps a weak reference to the current one and passes each change on to the
 * network controller. Loads started for a script wait in a tracked list until PumpScriptLoads
 * activates them and hands them to AdoptLoadedScene, which switches over and destroys the previous
 * scene. Destroying a scene also removes its tracked entries, so the list keeps no pointer to it.
 */
#include "Engine/GameInstance/GameInstance.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Resource/AsyncBindScope.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/ScenePrefabResolve.h"
#include "Foundation/Scene/Scene.h"

#include <utility>

namespace engine::runtime
{

namespace core = foundation::core;
using foundation::resource::ResourceManager;
using foundation::scene::Scene;

// The new scene doesn't become current, even when it is active; that takes SetScene or
// AdoptLoadedScene.
foundation::scene::Scene* GameInstance::CreateScene(core::BasicStringView<char8_t> name, bool active)
{
    return m_scenes.CreateScene(name, active);
}

// Neither activates the new scene nor destroys the old one, and leaves the manager's own current
// scene alone; AdoptLoadedScene adds those steps. Null leaves the instance without a current
// scene.
void GameInstance::SetScene(Scene* scene)
{
    m_scene = foundation::scene::WeakSceneRef(scene);
    m_network.SetReplicatedScene(scene);
    if (scene != nullptr)
        scene->SetRun(this);
}

void GameInstance::DestroyScene(Scene* scene)
{
    // Failed loads hold no scene and stay tracked.
    if (scene == nullptr)
        return;
    // Walks from the back, so a removal moves only entries already checked. With three entries i
    // runs 3, 2, 1 and visits indices 2, 1, 0; the unsigned index never goes below zero.
    for (core::usize i = m_scriptLoads.Size(); i > 0; --i)
        if (m_scriptLoads[i - 1].handle.scene == scene)
            m_scriptLoads.RemoveAt(i - 1);
    // Cleared here and not left to the weak reference: during a deferral the scene lives on until
    // the flush, and GetScene would still return it.
    if (scene == m_scene.Get())
    {
        m_scene = nullptr;
        m_network.SetReplicatedScene(nullptr);
    }
    // A scene already destroyed (say, by an activation policy) is not the
    // manager's any more and must not be destroyed twice.
    if (m_scenes.Owns(scene))
        m_scenes.DestroyScene(scene);
}

void GameInstance::ClearScenes()
{
    // Loads, current scene and replication let go first, while the scenes still exist.
    m_scriptLoads.Clear();
    m_scene = nullptr;
    m_network.SetReplicatedScene(nullptr);
    m_scenes.Clear();
    // The scale belongs to the manager and not to a scene, so it would otherwise carry over to the
    // scenes made next.
    m_scenes.SetTimeScale(1.0f);
}

void GameInstance::SetSceneActivationPolicy(core::Function<void(Scene*)> policy)
{
    m_activationPolicy = std::move(policy);
}

Scene* GameInstance::LoadSceneNow(foundation::content::Instance& asset, ResourceManager& resources, bool active)
{
    Scene* scene = m_scenes.CreateScene(asset.Name(), active);
    if (scene == nullptr)
        return nullptr;
    // A scene that failed to load may be half filled; it is destroyed so that none stays behind in
    // the manager.
    if (foundation::scene::LoadScene(asset, *scene) != core::ErrorCode::Ok)
    {
        DestroyScene(scene);
        return nullptr;
    }
    foundation::scene::ResolveSceneResources(*scene, resources);
    // A scene with no prefab instances waiting is done after the first resource pass.
    if (scene->PendingPrefabInstanceCount() != 0)
    {
        foundation::scene::ResolveScenePrefabs(*scene, resources);
        // What the prefabs brought in.
        foundation::scene::ResolveSceneResources(*scene, resources);
    }
    return scene;
}

Scene* GameInstance::LoadScene(foundation::content::Instance& asset, ResourceManager& resources)
{
    return LoadSceneNow(asset, resources, true);
}

bool GameInstance::LoadSceneForScript(foundation::content::Instance& asset, ResourceManager& resources)
{
    Scene* scene = LoadSceneNow(asset, resources, false);
    if (scene == nullptr)
        return false;
    // Created inactive and entered without a resource manager or pending count, as its resources
    // were resolved above. The id is used up although the caller gets only true.
    m_scriptLoads.PushBack(TrackedScriptLoad{++m_lastLoadId, SceneLoadHandle{scene, nullptr, 0, false}});
    return true;
}

SceneLoadHandle GameInstance::LoadSceneAsync(foundation::content::Instance& asset, ResourceManager& resources)
{
    SceneLoadHandle handle{nullptr, &resources, 0, false};
    Scene* scene = m_scenes.CreateScene(asset.Name(), false);
    if (scene == nullptr)
    {
        handle.failed = true;
        return handle;
    }
    if (foundation::scene::LoadScene(asset, *scene) != core::ErrorCode::Ok)
    {
        DestroyScene(scene);
        handle.failed = true;
        return handle;
    }
    {
        // The scope covers only the resource pass. It closes before the prefabs are resolved, and
        // a second one opens for the resources they add.
        foundation::resource::AsyncBindScope background(resources);
        foundation::scene::ResolveSceneResources(*scene, resources);
    }
    if (scene->PendingPrefabInstanceCount() != 0)
    {
        foundation::scene::ResolveScenePrefabs(*scene, resources);
        foundation::resource::AsyncBindScope background(resources);
        foundation::scene::ResolveSceneResources(*scene, resources);
    }
    handle.scene = scene;
    // Read after both passes, so that it includes what the prefabs requested. It is the manager's
    // total, so other loads under way at that moment count as well.
    handle.initialPending = resources.PendingCount();
    return handle;
}

i32 GameInstance::TrackScriptLoad(SceneLoadHandle handle)
{
    m_scriptLoads.PushBack(TrackedScriptLoad{++m_lastLoadId, handle});
    return m_lastLoadId;
}

// Null for an unfinished load changes nothing, so the caller can try again with the same handle on
// a later frame.
Scene* GameInstance::ActivateLoadedScene(SceneLoadHandle& handle)
{
    if (handle.failed || handle.scene == nullptr || !handle.IsComplete())
        return nullptr;
    m_scenes.ActivateScene(handle.scene);
    return handle.scene;
}

void GameInstance::AdoptLoadedScene(Scene* scene)
{
    if (scene == nullptr)
        return;
    // Taken before SetScene overwrites the reference. The old scene is destroyed last, so the
    // policy runs while both scenes exist.
    Scene* const previous = m_scene.Get();
    SetScene(scene);
    m_scenes.SetCurrentScene(scene);
    if (m_activationPolicy)
        m_activationPolicy(scene);
    // Adopting the scene that is already current must not destroy it.
    if (previous != nullptr && previous != scene)
        DestroyScene(previous);
}

// With loads 1 and 3 complete and 2 pending, the walk adopts 1, steps over 2, then adopts 3 and
// destroys scene 1. Load 2 stays tracked. The index stands still after a removal, because the next
// entry has moved into its place.
void GameInstance::PumpScriptLoads()
{
    // Adopting destroys the previous scene, which drops its tracked loads, and
    // the activation policy may start loads: the list changes under the walk,
    // so the scene is taken before its entry goes and the bound is checked anew.
    for (core::usize i = 0; i < m_scriptLoads.Size();)
    {
        SceneLoadHandle& handle = m_scriptLoads[i].handle;
        if (handle.failed || !handle.IsComplete())
        {
            ++i;
            continue;
        }
        if (handle.scene == nullptr)
        {
            // Complete but without a scene: there is nothing to adopt. Marking it failed keeps the
            // entry for the script to query, and later pumps pass over it.
            handle.failed = true;
            ++i;
            continue;
        }
        Scene* const scene = handle.scene;
        m_scenes.ActivateScene(scene);
        m_scriptLoads.RemoveAt(i);
        AdoptLoadedScene(scene);
    }
}

float GameInstance::ScriptLoadProgress(i32 id) const
{
    for (TrackedScriptLoad const& load : m_scriptLoads)
        if (load.id == id)
            return load.handle.Progress();
    // Adoption removes the entry, so a finished load ends up here and reads as full progress.
    return 1.0f;
}

bool GameInstance::ScriptLoadComplete(i32 id) const
{
    for (TrackedScriptLoad const& load : m_scriptLoads)
        if (load.id == id)
            return load.handle.Failed();
    return true;
}

// An id whose entry went through adoption, DestroyScene or ClearScenes answers false, just like an
// id never given out.
bool GameInstance::ScriptLoadFailed(i32 id) const
{
    for (TrackedScriptLoad const& load : m_scriptLoads)
        if (load.id == id)
            return load.handle.Failed();
    return false;
}

} // namespace engine::runtime
