#pragma once
// The engine's scripting as the player assembles it, for the script tests: a
// subsystem manager with the scene and script subsystems, a scene manager
// whose scenes are composed with the script domain and belong to a run, the
// run's bus drained once per frame, and helpers that give entities
// behaviours and store script classes as assets.
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Script/SceneScriptSystem.h"
#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptSceneSystem.h"
#include "Engine/Script/ScriptSubsystem.h"
#include "Foundation/Content/Content.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Script/Resource/ScriptClassSource.h"
#include "Foundation/Vfs/NativeFileSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::script::testing
{

// One declared property of a test class.
foundation::script::ScriptPropertyDesc Declared(char const* name, foundation::script::ScriptPropertyType type,
                                                foundation::script::ScriptPropertyValue defaultValue = {},
                                                bool replicated = false);
// The hash the tests give a property of that name.
foundation::core::u64 PropertyHash(char const* name);
foundation::script::ScriptPropertyValue NumberValue(double number);
foundation::script::ScriptPropertyValue BoolValue(bool value);
foundation::script::ScriptPropertyValue GuidValue(foundation::script::ScriptPropertyType kind,
                                                  foundation::core::Guid const& id);

// A class record of the language with a source "class NAME" (the test
// back end's) unless a source is given.
foundation::script::ScriptClassSource ClassRecord(char const* language, char const* className,
                                                  std::vector<char const*> handlers,
                                                  std::vector<foundation::script::ScriptPropertyDesc> properties = {},
                                                  std::string source = {});
foundation::core::RefPtr<foundation::script::ScriptClass> MakeClass(
    foundation::script::ScriptClassSource const& record);

// Script classes stored as cooked assets in a temporary folder and built
// through a resource manager with the script resource module.
class ScriptClassStore
{
public:
    ScriptClassStore();
    ~ScriptClassStore();
    ScriptClassStore(ScriptClassStore const&) = delete;
    ScriptClassStore& operator=(ScriptClassStore const&) = delete;

    bool Store(foundation::core::Guid const& id, foundation::script::ScriptClassSource& record);
    foundation::resource::ResourceManager& Manager() { return *m_manager; }

private:
    std::string m_folder;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_mount;
    std::unique_ptr<foundation::content::ContentDatabase> m_database;
    foundation::resource::ResourceFactorySet m_factories;
    std::unique_ptr<foundation::resource::ResourceManager> m_manager;
};

class ScriptWorld
{
public:
    // Scenes belong to the world's run unless `withRun` is false.
    explicit ScriptWorld(bool withRun = true);
    ~ScriptWorld();
    ScriptWorld(ScriptWorld const&) = delete;
    ScriptWorld& operator=(ScriptWorld const&) = delete;

    foundation::scene::Scene& CreateScene(char8_t const* name);
    void DestroyScene(foundation::scene::Scene& scene);
    // One frame as the host runs it: the subsystems' BeginFrame (fixed
    // steps) and Update (scenes, then the fallback host), then the run's bus.
    void Frame(float dt);

    // An entity with a script component holding one behaviour per class, in
    // order, each class held directly by its reference.
    foundation::scene::EntityHandle Spawn(foundation::scene::Scene& scene, char8_t const* name,
                                          std::vector<foundation::core::RefPtr<foundation::script::ScriptClass>> classes);
    static ScriptComponentManager& Components(foundation::scene::Scene& scene);
    static ScriptSceneSystem& Behaviors(foundation::scene::Scene& scene);
    static SceneScriptSystem& Level(foundation::scene::Scene& scene);
    static ScriptBehavior& Behavior(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                    foundation::core::usize index = 0);

    foundation::run::RunBase run;
    foundation::runtime::SubsystemManager subsystems;
    engine::scene::SceneSubsystem* scenes = nullptr;
    ScriptSubsystem* scripts = nullptr;
    foundation::scene::SceneManager sceneManager;
};

} // namespace engine::script::testing
