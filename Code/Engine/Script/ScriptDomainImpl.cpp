/*
 * Describes the script types to the reflection system and gives the engine one static record of
 * function pointers for reaching this setup. The RttiRegisterValue functions only build and fill a
 * type's record; the two Register functions call them first and then enter the types in the global
 * registry. These five functions keep their work in a function-local static, so a repeated call
 * does nothing. AddScriptSceneManagers is the part done per scene and runs in full on each call.
 */
#include "Engine/Script/ScriptDomain.h"

#include "Engine/Script/SceneScriptSystem.h"
#include "Engine/Script/SceneScripts.h"
#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptSceneSystem.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Foundation/Script/Resource/ScriptClassFactory.h"

namespace engine::script
{

namespace core = foundation::core;
namespace fscript = foundation::script;

namespace
{

constexpr char const* kNamespace = "rtti::engine::script";

// Reinterprets the bytes without converting them, so the literals passed in must already be valid
// UTF-8, as plain ASCII is. The pointer must not be null.
core::String Text(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace

void RttiRegisterValue_ScriptComponent()
{
    static bool const once = []
    {
        // The behaviours are stored by the component record, not through
        // reflected properties.
        core::TypeBuilder<ScriptComponent> builder("ScriptComponent", kNamespace);
        // The component manager's saved record takes its version from this number, so a change
        // here reaches the stored data of script components.
        builder.dataVersion = 1;
        builder.Attribute("displayName", Text("Script"))
            .Attribute("category", Text("Scripting"))
            .Attribute("description", Text("Runs scripts on the entity, in order, each with its own property values."));
        // Static, so that the type data stays in place for the rest of the process after this
        // lambda has returned.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<ScriptComponent>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SceneScriptSettings()
{
    static bool const once = []
    {
        // Run before the builder, as the properties below have types of their own that reflection
        // has to describe.
        core::RegisterCoreTypes();
        core::TypeBuilder<SceneScriptSettings> builder("SceneScriptSettings", kNamespace);
        builder.dataVersion = 2;
        builder.Attribute("displayName", Text("Scene Script")).Attribute("category", Text("Scripting"));
        // The string is the name the property is known by in reflection, separate from the display
        // name; renaming it changes the name that data and tools look up.
        builder.Property<&SceneScriptSettings::script>("script")
            .PropAttribute("displayName", Text("Level Script"))
            .PropAttribute("description",
                           Text("A script class with onStart/onUpdate/onFixedUpdate/onStop, instantiated once per scene"));
        builder.Property<&SceneScriptSettings::enabled>("enabled").PropAttribute("displayName", Text("Enabled"));
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<SceneScriptSettings>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SceneScripts()
{
    static bool const once = []
    {
        using Self = SceneScripts;
        // The casts pick one overload each, since the address of send or emit alone would be
        // ambiguous. Both overloads are registered under one name and differ in their parameters:
        // send takes a target and a message, with or without a payload.
        static core::TypeData data =
            core::TypeBuilder<SceneScripts>("SceneScripts", kNamespace)
                .Method<&Self::deltaTime>("deltaTime")
                .Method<&Self::elapsed>("elapsed")
                .Method<static_cast<void (Self::*)(fscript::Entity, core::String) const>(&Self::send)>(
                    "send", "target", "message")
                .Method<static_cast<void (Self::*)(fscript::Entity, core::String, core::Variant) const>(&Self::send)>(
                    "send", "target", "message", "payload")
                .Method<static_cast<void (Self::*)(core::String) const>(&Self::emit)>("emit", "name")
                .Method<static_cast<void (Self::*)(core::String, core::Variant) const>(&Self::emit)>("emit", "name",
                                                                                                    "payload")
                .Method<&Self::addBehavior>("addBehavior", "entity", "scriptClass")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<SceneScripts>(data.info);
        return true;
    }();
    (void)once;
}

// Reached both from the domain record and from the constructor of ScriptComponentManager, so it
// must bear being called again whenever a scene gets a manager.
void RegisterScriptComponentReflection()
{
    static bool const once = []
    {
        // The record is filled before the type is entered in the registry, so whoever finds the
        // type there finds it complete. The settings type follows the same order.
        RttiRegisterValue_ScriptComponent();
        core::GlobalTypeRegistry().Register(core::TypeOf<ScriptComponent>(), core::kRuntimeTypeDomain);
        RttiRegisterValue_SceneScriptSettings();
        core::GlobalTypeRegistry().Register(core::TypeOf<SceneScriptSettings>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)once;
}

void RegisterScriptSceneFacade()
{
    static bool const once = []
    {
        // SceneScripts has to be described and registered first, because the root type, the facade
        // name and the scene extension below all refer to it.
        RttiRegisterValue_SceneScripts();
        core::GlobalTypeRegistry().Register(core::TypeOf<SceneScripts>(), core::kRuntimeTypeDomain);
        fscript::RegisterExtraScriptRootType(&core::TypeOf<SceneScripts>());
        fscript::RegisterExtraFacadeName(u8"SceneScripts");
        // Called after the extra root type and name have been added, so that they are already
        // known when the facades are registered.
        fscript::RegisterScriptFacadeReflection();
        // Adds the name scripts to the Scene facade, with ForScene giving the object for the scene
        // at hand.
        fscript::ExtendScene<&SceneScripts::ForScene>("scripts");
        return true;
    }();
    (void)once;
}

void AddScriptSceneManagers(foundation::scene::Scene& scene)
{
    // The manager is added before the system that works on its components, and the two are linked
    // only once both calls have returned.
    ScriptComponentManager* components = scene.AddSystem<ScriptComponentManager>();
    ScriptSceneSystem* behaviors = scene.AddSystem<ScriptSceneSystem>();
    // SetScriptSystem links both directions and accepts null, so only the manager itself has to be
    // checked.
    if (components != nullptr)
        components->SetScriptSystem(behaviors);
    scene.AddSystem<SceneScriptSystem>();
}

DomainModule const& ScriptDomain()
{
    // The record keeps a view of this array, so it has to be static as well. The view's length of
    // 1 is written by hand; another module added here is seen only when that number is raised too.
    static foundation::resource::ResourceModule const* const kResources[] = {&fscript::kScriptResourceModule};
    static DomainModule const domain{
        .name = core::StringView(u8"script"),
        .dependsOn = {},
        .addSceneManagers = &AddScriptSceneManagers,
        .registerComponentReflection = &RegisterScriptComponentReflection,
        .registerScriptFacades = &RegisterScriptSceneFacade,
        .resources = {kResources, 1},
    };
    return domain;
}

} // namespace engine::script
