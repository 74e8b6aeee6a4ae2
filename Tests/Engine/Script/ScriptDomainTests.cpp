// The script domain: its record, the systems it adds to a scene, the
// reflected types editors, scene files and scripts see, and the scene's
// "scripts" extension with what it does for scripts.
#include "Engine/Script/SceneScripts.h"
#include "Engine/Script/ScriptDomain.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Support/ScriptWorld.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::script::testing
{
namespace
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using foundation::scene::EntityHandle;
using foundation::testing::Text;

// Returns a placeholder text for an attribute that is missing or isn't a String, so a failed
// comparison shows that instead of reading through a null pointer or as the wrong type.
std::string AttributeText(core::Attribute const* attributes, core::u32 count, char const* name)
{
    core::Attribute const* found = core::FindAttribute(attributes, count, name);
    if (found == nullptr || !found->value.Is<core::String>())
        return "<none>";
    return Text(static_cast<core::String const*>(found->value.Data())->View());
}

// The record's hooks are function pointers, so comparing addresses shows that it names these very
// functions without running them.
TEST(ScriptDomain, TheRecordNamesTheScriptFeatureWithItsSystemsReflectionFacadeAndClassModule)
{
    DomainModule const& domain = ScriptDomain();
    EXPECT_EQ(Text(domain.name), "script");
    EXPECT_TRUE(domain.dependsOn.IsEmpty());
    EXPECT_EQ(domain.addSceneManagers, &AddScriptSceneManagers);
    EXPECT_EQ(domain.registerComponentReflection, &RegisterScriptComponentReflection);
    EXPECT_EQ(domain.registerScriptFacades, &RegisterScriptSceneFacade);
    ASSERT_EQ(domain.resources.Size(), 1u);
    EXPECT_EQ(Text(domain.resources[0]->name), "script");
    // A second call returns the same object, not a copy.
    EXPECT_EQ(&ScriptDomain(), &domain);
}

// AddScriptSceneManagers adds the three systems and also leaves the component manager with a
// pointer to the behaviour system of the same scene.
TEST(ScriptDomain, AComposedSceneWiresItsComponentManagerToItsBehaviourSystemAndRunsLevelsFirst)
{
    foundation::scene::Scene scene(core::DefaultAllocator(), u8"Main");
    AddScriptSceneManagers(scene);
    ScriptComponentManager* components = scene.GetSystem<ScriptComponentManager>();
    ScriptSceneSystem* behaviors = scene.GetSystem<ScriptSceneSystem>();
    SceneScriptSystem* level = scene.GetSystem<SceneScriptSystem>();
    ASSERT_NE(components, nullptr);
    ASSERT_NE(behaviors, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(components->ScriptSystem(), behaviors);
    EXPECT_EQ(Text(components->SerializationTypeId()), "script");
    // The cast makes the expected pointer the address of the interface part, which can differ from
    // the address of the manager itself.
    EXPECT_EQ(components->AsReplicatedStateSource(), static_cast<foundation::scene::IReplicatedStateSource*>(components));
    EXPECT_EQ(Text(level->SettingsId()), "sceneScript");
    EXPECT_TRUE(behaviors->IsSimulationOnly());
    EXPECT_TRUE(level->IsSimulationOnly());
    std::vector<foundation::scene::SceneSystem*> order(scene.OrderedSystems().begin(), scene.OrderedSystems().end());
    // The level system comes before the behaviour system in the scene's order, so level scripts
    // take their turn ahead of behaviours on entities.
    EXPECT_EQ(order.front(), level);
    EXPECT_EQ(order[1], behaviors);
}

TEST(ScriptDomain, TheComponentAndTheLevelSettingsAreReflectedWithTheirNamesAndVersions)
{
    // Called twice: the second call must not add the properties again, which the count of 2 for
    // the settings would show.
    RegisterScriptComponentReflection();
    RegisterScriptComponentReflection();
    core::TypeInfo const& component = core::TypeOf<ScriptComponent>();
    EXPECT_STREQ(component.name, "ScriptComponent");
    EXPECT_STREQ(component.typeNamespace, "rtti::engine::script");
    EXPECT_EQ(component.dataVersion, 1u);
    // The component reflects no properties even though it holds behaviours, so code that walks its
    // properties finds none of them.
    EXPECT_EQ(component.propertyCount, 0u);
    EXPECT_EQ(AttributeText(component.attributes, component.attributeCount, "displayName"), "Script");
    EXPECT_EQ(AttributeText(component.attributes, component.attributeCount, "category"), "Scripting");
    EXPECT_EQ(AttributeText(component.attributes, component.attributeCount, "description"),
              "Runs scripts on the entity, in order, each with its own property values.");
    // The registry must return the same TypeInfo object, as types are compared by address here.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(component.id), &component);

    core::TypeInfo const& settings = core::TypeOf<SceneScriptSettings>();
    EXPECT_STREQ(settings.name, "SceneScriptSettings");
    EXPECT_EQ(settings.dataVersion, 2u);
    EXPECT_EQ(AttributeText(settings.attributes, settings.attributeCount, "displayName"), "Scene Script");
    // Only the script and the enabled flag are reflected. The overrides in the settings aren't
    // among the properties.
    ASSERT_EQ(settings.propertyCount, 2u);
    core::PropertyInfo const& script = settings.properties[0];
    EXPECT_STREQ(script.name, "script");
    EXPECT_EQ(script.flags, core::PropertyFlags::None);
    EXPECT_EQ(AttributeText(script.attributes, script.attributeCount, "displayName"), "Level Script");
    EXPECT_EQ(AttributeText(script.attributes, script.attributeCount, "description"),
              "A script class with onStart/onUpdate/onFixedUpdate/onStop, instantiated once per scene");
    // Checked first because the next line calls through it. The reference is what ties the
    // property to ScriptClass as its target.
    ASSERT_NE(script.type->reference, nullptr);
    EXPECT_EQ(script.type->reference->targetType(), &fscript::ScriptClass::StaticType());
    EXPECT_STREQ(settings.properties[1].name, "enabled");
    EXPECT_EQ(AttributeText(settings.properties[1].attributes, settings.properties[1].attributeCount, "displayName"),
              "Enabled");

    // Through reflection a class reference reads and writes its Guid.
    SceneScriptSettings record;
    record.script.SetGuid(core::Guid(1, 2));
    // The instance points at the record, so a successful set would change the record itself.
    core::Instance instance(&record, &settings);
    core::Variant const enabled = settings.properties[1].get(instance);
    ASSERT_TRUE(enabled.Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(enabled.Data()));
    // An f64 of 0.0 isn't converted to false. The set is refused and the flag keeps its default of
    // true.
    EXPECT_EQ(settings.properties[1].set(instance, core::Variant::From<core::f64>(0.0)),
              static_cast<core::Status>(core::ErrorCode::InvalidArgument));
    EXPECT_TRUE(record.enabled);
}

TEST(ScriptDomain, TheScenesScriptsExtensionIsOneReadOnlyPropertyHoweverOftenItIsRegistered)
{
    RegisterScriptSceneFacade();
    RegisterScriptSceneFacade();
    core::TypeInfo const& scene = core::TypeOf<fscript::Scene>();
    // Counts matches instead of stopping at the first, so a property added again by the second
    // registration would give 2.
    int scripts = 0;
    core::PropertyInfo const* property = nullptr;
    for (core::u32 i = 0; i < scene.propertyCount; ++i)
    {
        if (std::string(scene.properties[i].name) == "scripts")
        {
            ++scripts;
            property = &scene.properties[i];
        }
    }
    ASSERT_EQ(scripts, 1);
    EXPECT_EQ(property->type, &core::TypeOf<SceneScripts>());
    EXPECT_EQ(property->flags, core::PropertyFlags::ReadOnly);

    foundation::scene::Scene world(core::DefaultAllocator(), u8"Main");
    // The facade holds a weak reference, and the SceneScripts read from it must refer to the same
    // scene.
    fscript::Scene facade{foundation::scene::WeakSceneRef(&world)};
    core::Instance instance(&facade, &scene);
    core::Variant const read = property->get(instance);
    ASSERT_TRUE(read.Is<SceneScripts>());
    EXPECT_EQ(static_cast<SceneScripts const*>(read.Data())->SceneRef().Get(), &world);
    // The value has the right type, as it was just read from this property, so NotSupported comes
    // from the property being read-only.
    EXPECT_EQ(property->set(instance, read), static_cast<core::Status>(core::ErrorCode::NotSupported));

    // Bound by back ends even though nothing else leads to it.
    core::Span<core::TypeInfo const* const> roots = fscript::ExtraScriptRootTypes();
    // Two separate lists have to include it: the root types hold the TypeInfo and the facade names
    // hold its name.
    EXPECT_NE(std::find(roots.begin(), roots.end(), &core::TypeOf<SceneScripts>()), roots.end());
    core::Span<core::StringView const> names = fscript::ExtraFacadeNames();
    EXPECT_NE(std::find(names.begin(), names.end(), core::StringView(u8"SceneScripts")), names.end());
}

TEST(ScriptDomain, SceneScriptsIsBuiltWithoutArgumentsAndRefersToNoSceneThen)
{
    RegisterScriptSceneFacade();
    core::TypeInfo const& type = core::TypeOf<SceneScripts>();
    core::Variant argument = core::Variant::From<int>(1);
    // Construction takes no arguments: a single int is refused, and the empty span below succeeds.
    EXPECT_EQ(core::Construct(type, core::Span<core::Variant>(&argument, 1)).Error(), core::ErrorCode::InvalidArgument);
    core::Result<core::Variant, core::ErrorCode> made = core::Construct(type, {});
    ASSERT_TRUE(made.HasValue());
    // No scene is referred to, so the times are zero, addBehavior returns false and emit has only
    // to return without effect.
    SceneScripts const& none = *static_cast<SceneScripts const*>(made.Value().Data());
    EXPECT_EQ(none.deltaTime(), 0.0f);
    EXPECT_EQ(none.elapsed(), 0.0);
    EXPECT_FALSE(none.addBehavior(fscript::Entity(), core::Guid(1, 1)));
    none.emit(core::String(u8"Nothing"));

    // Every method in its order, with its parameter names.
    std::vector<std::string> methods;
    // Builds a name followed by its parameters, with no closing bracket. A method without
    // parameters stays a bare name, and the overloads of send and emit differ by their lists.
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        std::string text = type.methods[i].name;
        for (core::u32 p = 0; p < type.methods[i].paramCount; ++p)
            text += std::string(p == 0 ? "(" : ",") + type.methods[i].params[p].name;
        methods.push_back(text);
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"deltaTime", "elapsed", "send(target,message",
                                                 "send(target,message,payload", "emit(name", "emit(name,payload",
                                                 "addBehavior(entity,scriptClass"}));
    // A wrong argument type fails before anything runs.
    core::Variant receiver = made.Value();
    // The first argument should be an Entity and is an int, while the Guid is right. Index 6 is
    // addBehavior, the last in the list above, so reordering the methods would make this invoke
    // another one.
    core::Variant wrong[2] = {core::Variant::From<int>(1), core::Variant::From<core::Guid>(core::Guid(1, 1))};
    EXPECT_EQ(type.methods[6].invoke(core::ToInstance(receiver), core::Span<core::Variant>(wrong, 2)).Error(),
              core::ErrorCode::InvalidArgument);
}

TEST(ScriptDomain, SceneScriptsActsOnlyOnItsOwnScene)
{
    ScriptWorld world;
    foundation::scene::Scene& scene = world.CreateScene(u8"Main");
    foundation::scene::Scene& other = world.CreateScene(u8"Other");
    EntityHandle const mine = scene.CreateEntity(u8"mine");
    EntityHandle const theirs = other.CreateEntity(u8"theirs");
    SceneScripts const scripts{foundation::scene::WeakSceneRef(&scene)};
    ScriptSceneSystem& behaviors = ScriptWorld::Behaviors(scene);

    // An entity of another scene is refused, and so is a zero class Guid.
    EXPECT_FALSE(scripts.addBehavior(fscript::Entity(&other, theirs), core::Guid(1, 1)));
    EXPECT_FALSE(scripts.addBehavior(fscript::Entity(&scene, mine), core::Guid()));
    // True means the request was queued. AddPendingBehaviors then creates the component and its
    // behaviour, so Get is checked only after it.
    EXPECT_TRUE(scripts.addBehavior(fscript::Entity(&scene, mine), core::Guid(1, 1)));
    behaviors.AddPendingBehaviors();
    ASSERT_NE(ScriptWorld::Components(scene).Get(mine), nullptr);
    EXPECT_EQ(ScriptWorld::Components(scene).Get(mine)->behaviors[0].script.GetGuid(), core::Guid(1, 1));
    EXPECT_EQ(ScriptWorld::Components(other).ComponentCount(), 0u);

    // Events go on the run's bus, queued; an empty name publishes nothing.
    scripts.emit(core::String());
    EXPECT_EQ(world.run.Events().PendingCount(), 0u);
    scripts.emit(core::String(u8"Opened"), core::Variant::From<int>(3));
    EXPECT_EQ(world.run.Events().PendingCount(), 1u);

    scene.Start();
    // deltaTime is the last frame's step, 0.5, and elapsed is the sum, 0.25 + 0.5 = 0.75. These
    // values are exact in binary, so plain equality holds.
    world.Frame(0.25f);
    world.Frame(0.5f);
    EXPECT_EQ(scripts.deltaTime(), 0.5f);
    EXPECT_EQ(scripts.elapsed(), 0.75);
}

} // namespace
} // namespace engine::script::testing
