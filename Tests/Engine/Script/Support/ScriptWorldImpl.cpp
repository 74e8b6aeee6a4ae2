/*
 * Builds the small engine the script tests run in, together with the class records and stored
 * assets they feed it. A class starts as a ClassRecord; it either becomes a ScriptClass at once
 * through MakeClass and is handed to Spawn, or is written to a ScriptClassStore for that store's
 * resource manager to load. A ScriptWorld registers types and starts its subsystems in its
 * constructor, makes scenes from the script composition, and advances when Frame is called. Both
 * classes tear down in a fixed order, because their parts refer to one another.
 */
#include "ScriptWorld.h"

#include "Engine/Script/ScriptDomain.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Text/StringHash.h"
#include "Foundation/Resource/ResourceServices.h"
#include "Foundation/Script/Resource/ScriptClassFactory.h"
#include "Probe.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

namespace engine::script::testing
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using foundation::testing::View;

fscript::ScriptPropertyDesc Declared(char const* name, fscript::ScriptPropertyType type,
                                     fscript::ScriptPropertyValue defaultValue, bool replicated)
{
    fscript::ScriptPropertyDesc property;
    property.name = core::String(View(name));
    property.hash = PropertyHash(name);
    property.type = type;
    property.defaultValue = std::move(defaultValue);
    property.replicated = replicated;
    return property;
}

core::u64 PropertyHash(char const* name)
{
    // Any function the tool uses consistently will do; the tests take the
    // name's FNV-1a and flip a bit, so that no code can get away with
    // hashing names itself.
    return core::StringHash(name).value ^ 0x5A5Au;
}

fscript::ScriptPropertyValue NumberValue(double number)
{
    fscript::ScriptPropertyValue value;
    value.kind = fscript::ScriptPropertyType::Number;
    value.number = number;
    return value;
}

fscript::ScriptPropertyValue BoolValue(bool flag)
{
    fscript::ScriptPropertyValue value;
    value.kind = fscript::ScriptPropertyType::Boolean;
    value.boolean = flag;
    return value;
}

fscript::ScriptPropertyValue GuidValue(fscript::ScriptPropertyType kind, core::Guid const& id)
{
    fscript::ScriptPropertyValue value;
    value.kind = kind;
    value.guid = id;
    return value;
}

fscript::ScriptClassSource ClassRecord(char const* language, char const* className, std::vector<char const*> handlers,
                                       std::vector<fscript::ScriptPropertyDesc> properties, std::string source)
{
    fscript::ScriptClassSource record;
    record.language = core::String(View(language));
    record.className = core::String(View(className));
    // With the language "test", the class name "Mover" and no source, the source name becomes
    // "Mover.test" and the text is "class Mover" with a line end.
    record.sourceName = core::String(View(std::string(className) + "." + language));
    record.source = core::String(View(source.empty() ? "class " + std::string(className) + "\n" : source));
    for (char const* handler : handlers)
        record.handlers.PushBack(core::String(View(handler)));
    for (fscript::ScriptPropertyDesc& property : properties)
        record.properties.PushBack(std::move(property));
    return record;
}

core::RefPtr<fscript::ScriptClass> MakeClass(fscript::ScriptClassSource const& record)
{
    return core::MakeRef<fscript::ScriptClass>(core::DefaultAllocator(), record);
}

// Class assets -------------------------------------------------------------------

ScriptClassStore::ScriptClassStore() : m_folder(foundation::testing::MakeTemporaryFolder("script-classes"))
{
    fscript::RegisterScriptResource();
    // Built bottom up: the database works on the mount, the manager on the database, and the
    // factories are registered with the manager last.
    m_mount = std::make_unique<foundation::vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
    m_database = std::make_unique<foundation::content::ContentDatabase>(
        core::DefaultAllocator(), *m_mount, core::BinarySerializerFactory(), core::StringView(u8".rasset"));
    foundation::resource::ResourceModule const* const modules[] = {&fscript::kScriptResourceModule};
    m_factories.Create({modules, 1}, core::DefaultAllocator(), foundation::resource::NoResourceServices());
    m_manager = std::make_unique<foundation::resource::ResourceManager>(core::DefaultAllocator(), *m_database, nullptr);
    m_factories.Register(*m_manager);
}

ScriptClassStore::~ScriptClassStore()
{
    // Released from the top down, the reverse of construction, and in the body instead of by the
    // members' own destruction, so that none of them is left when the folder is deleted.
    m_manager.reset();
    m_factories.Clear();
    m_database.reset();
    m_mount.reset();
    std::error_code error;
    // The error_code overload keeps a failed delete from throwing a filesystem error out of the
    // destructor; a folder left behind is tolerated.
    std::filesystem::remove_all(m_folder, error);
}

bool ScriptClassStore::Store(core::Guid const& id, fscript::ScriptClassSource& record)
{
    foundation::content::Instance* instance =
        m_database->RootGroup()->CreateInstanceWithId(id, record.className.View(), record.GetType());
    // False when no instance could be created or the record could not be written. The null check
    // comes first, so WriteObject is not called on a missing instance.
    return instance != nullptr && instance->WriteObject(record) == core::ErrorCode::Ok;
}

// World ----------------------------------------------------------------------------

namespace
{

foundation::scene::SceneComposition ScriptComposition()
{
    // The module and the array below are static, so they outlive the compositions built from their
    // addresses.
    static foundation::scene::SceneModule const module(u8"script", &AddScriptSceneManagers,
                                                       &RegisterScriptComponentReflection, {});
    static foundation::scene::SceneModule const* const modules[] = {&module};
    return foundation::scene::SceneComposition::Build({modules, 1});
}

} // namespace

ScriptWorld::ScriptWorld(bool withRun)
    : run(core::DefaultAllocator(), u8"Game"), subsystems(core::DefaultAllocator()),
      sceneManager(core::DefaultAllocator())
{
    core::RegisterCoreTypes();
    RegisterProbe();
    RegisterScriptSceneFacade();
    scenes = subsystems.AddSubsystem<engine::scene::SceneSubsystem>();
    scripts = subsystems.AddSubsystem<ScriptSubsystem>();
    // The composition has to be in place before the first CreateScene, or scenes would lack the
    // systems that Components, Behaviors and Level dereference.
    scenes->SetComposition(ScriptComposition());
    subsystems.Startup();
    scenes->RegisterManager(&sceneManager);
    if (withRun)
        sceneManager.SetSceneRun(&run);
}

ScriptWorld::~ScriptWorld()
{
    // Scenes go first, while their host can still release their objects.
    sceneManager.Clear();
    subsystems.Dispose();
}

foundation::scene::Scene& ScriptWorld::CreateScene(char8_t const* name)
{
    return *sceneManager.CreateScene(name, true);
}

void ScriptWorld::DestroyScene(foundation::scene::Scene& scene)
{
    sceneManager.DestroyScene(&scene);
}

void ScriptWorld::Frame(float dt)
{
    subsystems.BeginFrame(dt);
    subsystems.Update(dt);
    // The drain comes last, so messages put on the bus during BeginFrame and Update are delivered
    // in the same frame, after the scenes have been updated.
    run.Events().Drain();
}

foundation::scene::EntityHandle ScriptWorld::Spawn(foundation::scene::Scene& scene, char8_t const* name,
                                                   std::vector<core::RefPtr<fscript::ScriptClass>> classes)
{
    foundation::scene::EntityHandle const entity = scene.CreateEntity(name);
    ScriptComponent& component = Components(scene).Add(entity);
    for (core::RefPtr<fscript::ScriptClass>& scriptClass : classes)
    {
        ScriptBehavior& behavior = component.behaviors.EmplaceBack();
        // classes is this function's own copy, so moving from it leaves the caller's references
        // alone. A class listed twice gives two behaviours.
        behavior.script.SetDirect(std::move(scriptClass));
    }
    return entity;
}

ScriptComponentManager& ScriptWorld::Components(foundation::scene::Scene& scene)
{
    return *scene.GetSystem<ScriptComponentManager>();
}

ScriptSceneSystem& ScriptWorld::Behaviors(foundation::scene::Scene& scene)
{
    return *scene.GetSystem<ScriptSceneSystem>();
}

SceneScriptSystem& ScriptWorld::Level(foundation::scene::Scene& scene)
{
    return *scene.GetSystem<SceneScriptSystem>();
}

ScriptBehavior& ScriptWorld::Behavior(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                      core::usize index)
{
    // The entity must have a script component, and index must be below its number of behaviours;
    // for an entity made by Spawn, 0 is the first class given.
    return Components(scene).Get(entity)->behaviors[index];
}

} // namespace engine::script::testing
