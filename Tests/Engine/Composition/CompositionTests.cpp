// The process-wide composition: the built-in domains in their fixed order,
// plugin domains added and removed by id, and the plugin services that undo
// a plugin's domains when it unloads.
#include "Engine/Composition/Composition.h"
#include "Engine/Composition/EnginePluginServices.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine
{
namespace
{

namespace core = foundation::core;
namespace resource = foundation::resource;
namespace runtime = foundation::runtime;
using foundation::testing::Text;

// One resource module a domain is expected to bring, with the number of factory descriptions it
// adds to the composition's total.
struct ModuleRow
{
    char const* name;
    core::u64 factories;
};

// What one domain should look like once composed. The managers, reflection and facades flags say
// whether the matching hook pointer of the DomainModule is set; the modules are listed in the
// order they are expected to appear.
struct DomainRow
{
    char const* name;
    // Flipped by the issue that builds the feature.
    bool built;
    bool managers;
    bool reflection;
    bool facades;
    std::vector<ModuleRow> modules;
};

// The built-in domains in composition order.
std::vector<DomainRow> const kDomainTable = {
    {"render", true, true, true, true,
     {{"geometry", 2}, {"model", 1}, {"materials", 1}, {"texture", 1}, {"image", 1}, {"shaders", 1},
      {"render.profiles", 3}}},
    {"animation", true, true, true, true, {{"animation", 3}, {"propertyanimation", 1}}},
    {"particles", true, true, true, true, {{"particles", 1}}},
    {"physics", true, true, true, true, {{"physics", 2}}},
    {"terrain", true, true, true, false, {{"terrain", 2}, {"heightfield", 1}}},
    {"vegetation", true, true, true, false, {{"vegetation", 1}}},
    {"navigation", true, true, true, true, {{"navigation", 1}}},
    {"audio", true, true, true, true, {{"audio", 3}}},
    {"script", true, true, true, true, {{"script", 1}}},
    {"net", true, true, true, true, {}},
    {"spline", true, true, true, true, {}},
    {"prefabs", true, true, false, false, {{"scene", 1}}},
    {"input", true, false, false, true, {{"input", 1}}},
    {"run", true, false, false, true, {}},
    {"gui", true, true, true, true, {{"gui", 2}, {"vg", 1}, {"fonts", 1}}},
};

// Checks the table alone and never touches the composition, so an accidental edit of a row shows
// up here first. The render row, for example, brings 7 modules and 2+1+1+1+1+1+3 = 10 factories.
TEST(CompositionTests, TheTableOfEveryFeatureHoldsFifteenDomainsTwentyTwoModulesAndThirtyTwoFactories)
{
    core::usize modules = 0;
    core::u64 factories = 0;
    for (DomainRow const& row : kDomainTable)
        for (ModuleRow const& module : row.modules)
            ++modules, factories += module.factories;
    EXPECT_EQ(kDomainTable.size(), 15u);
    EXPECT_EQ(modules, 22u);
    EXPECT_EQ(factories, 32u);
}

// Derives every expected list from the table in one pass, then compares it with the live
// composition. It needs a process state with no plugin domain left over, which is why the tests
// below remove what they add.
TEST(CompositionTests, WithoutPluginsTheCompositionIsTheBuiltDomainsOfTheTableInOrder)
{
    std::vector<std::string> names;
    std::vector<std::string> moduleNames;
    core::u64 factories = 0;
    std::vector<std::string> sceneModules;
    for (DomainRow const& row : kDomainTable)
    {
        if (!row.built)
            continue;
        names.push_back(row.name);
        for (ModuleRow const& module : row.modules)
            moduleNames.push_back(module.name), factories += module.factories;
        // A domain becomes a scene module if it has either scene hook. The input and run rows have
        // neither, so they count as domains but are missing from the scene order.
        if (row.managers || row.reflection)
            sceneModules.push_back(row.name);
    }

    EngineComposition const& composition = *FullComposition();
    ASSERT_EQ(composition.Modules().Size(), names.size());
    std::vector<std::string> actual;
    for (DomainModule const* domain : composition.Modules())
        actual.push_back(Text(domain->name));
    EXPECT_EQ(actual, names);
    for (core::usize i = 0; i < composition.Modules().Size(); ++i)
    {
        DomainModule const& domain = *composition.Modules()[i];
        // Rows are matched by name rather than by index. A composed domain with no row would be
        // passed over here, but the comparison of names above has already failed in that case.
        for (DomainRow const& row : kDomainTable)
        {
            if (actual[i] != row.name)
                continue;
            EXPECT_EQ(domain.addSceneManagers != nullptr, row.managers) << row.name;
            EXPECT_EQ(domain.registerComponentReflection != nullptr, row.reflection) << row.name;
            EXPECT_EQ(domain.registerScriptFacades != nullptr, row.facades) << row.name;
            // With no dependencies among the built-in domains, nothing can move a scene module, so
            // the scene order must equal the table order checked below.
            EXPECT_TRUE(domain.dependsOn.IsEmpty()) << row.name;
        }
    }

    std::vector<std::string> actualModules;
    for (resource::ResourceModule const* module : composition.ResourceModules())
        actualModules.push_back(Text(module->name));
    EXPECT_EQ(actualModules, moduleNames);
    EXPECT_EQ(composition.FactoryDescriptionCount(), factories);
    std::vector<std::string> actualScene;
    for (foundation::scene::SceneModule const& module : FullSceneComposition().Modules())
        actualScene.push_back(Text(module.Id()));
    EXPECT_EQ(actualScene, sceneModules);
}

// Uses the installer route: the callback has to be set before CreateScene, since it is what puts
// the managers into the new scene.
TEST(CompositionTests, EveryNewSceneGetsThePrefabSpawnSystem)
{
    foundation::scene::SceneManager scenes(core::DefaultAllocator());
    scenes.SetSceneInstaller([](foundation::scene::Scene& scene) { AddAllSceneManagers(scene); });
    foundation::scene::Scene* scene = scenes.CreateScene(u8"World", true);
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->GetSystem<foundation::scene::PrefabSpawnSystem>(), nullptr);
}

// Hook names in the order they were called. The list is global because the hooks are plain
// function pointers that take no context, so a test clears it before it counts.
std::vector<std::string> g_hooks;

void CountFacades()
{
    g_hooks.push_back("facades");
}

void CountTypes()
{
    g_hooks.push_back("types");
}

// Its body does not matter, only that its address is not null: that makes kManagerDomain a domain
// with scene managers.
void NoManagers(foundation::scene::Scene&) {}

// Has a type hook but no factories, so adding it shows in g_hooks and in HasResourceModule without
// changing the factory total.
resource::ResourceModule const kPluginModule{u8"plugin.assets", &CountTypes, {}};
resource::ResourceModule const* const kPluginModules[] = {&kPluginModule};

// These records live at namespace scope because the composition refers to them by address, as the
// test below checks with &kFacadeDomain. A record local to a test would dangle if it were still
// composed when the test ended.
DomainModule const kFacadeDomain{.name = u8"plugin.facades", .registerScriptFacades = &CountFacades,
                                  .resources = {kPluginModules, 1}};
DomainModule const kSecondDomain{.name = u8"plugin.second"};
DomainModule const kManagerDomain{.name = u8"plugin.managers", .addSceneManagers = &NoManagers};

// Asks for the composition anew on each call, so the answer reflects domains added or removed
// since the last one.
bool Composed(char const* name)
{
    for (DomainModule const* domain : FullComposition()->Modules())
        if (Text(domain->name) == name)
            return true;
    return false;
}

// One test for the ids, since they are never reused within the process.
TEST(CompositionTests, PluginDomainsGetIdsFromOneNeverReusedAndAreRegisteredAtOnce)
{
    // Taken before the first addition, this is both the index where plugin domains begin and the
    // size the composition must return to.
    core::usize const builtIn = FullComposition()->Modules().Size();
    g_hooks.clear();
    EXPECT_EQ(AddPluginDomain(kFacadeDomain), 1u);
    // Both hooks have run by the time AddPluginDomain returns, script facades before resource
    // types.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"facades", "types"}));
    EXPECT_EQ(AddPluginDomain(kSecondDomain), 2u);
    EXPECT_EQ(FullComposition()->Modules().Size(), builtIn + 2);
    EXPECT_EQ(FullComposition()->Modules()[builtIn], &kFacadeDomain) << "plugin domains follow the built-in ones";
    EXPECT_TRUE(FullComposition()->HasResourceModule(u8"plugin.assets"));

    // Zero means refused. The refusal uses up no id: the next successful addition below gets 3.
    EXPECT_EQ(AddPluginDomain(kManagerDomain), 0u) << "scene managers come through the plugin services";
    EXPECT_FALSE(Composed("plugin.managers"));

    // The second removal and the unknown id 77 must both be harmless; kSecondDomain stays composed
    // through all three calls.
    RemovePluginDomain(1);
    RemovePluginDomain(1);
    RemovePluginDomain(77);
    EXPECT_FALSE(Composed("plugin.facades"));
    EXPECT_FALSE(FullComposition()->HasResourceModule(u8"plugin.assets"));
    EXPECT_TRUE(Composed("plugin.second"));
    // The same record added again gets a fresh id instead of its old 1, so a stale id can never
    // remove a later domain.
    EXPECT_EQ(AddPluginDomain(kFacadeDomain), 3u);
    // Leaves the process-wide composition as it was found; a leftover domain would break the
    // comparison with the table if that test ran later in the same process.
    RemovePluginDomain(2);
    RemovePluginDomain(3);
    EXPECT_EQ(FullComposition()->Modules().Size(), builtIn);
}

// A linked plugin that adds a domain through the services it is offered.
EnginePluginServices* g_offered = nullptr;
// Together with g_offered, this carries what the load function saw back to the test, since that
// function has no other way to report.
bool g_added = false;

// Service gives null when no EnginePluginServices was attached to the host. The null check lets
// the plugin load anyway, with g_added left false.
void LoadAddingADomain(runtime::PluginContext& context)
{
    g_offered = context.Service<EnginePluginServices>();
    g_added = g_offered != nullptr && g_offered->AddDomain(kSecondDomain);
}

runtime::PluginPart const kAddingPart{"adder", runtime::PluginPartKind::Engine, &LoadAddingADomain, nullptr};

// The host takes linked parts as functions that return the part, not as the part itself.
runtime::PluginPart const* AddingPart()
{
    return &kAddingPart;
}

// Gives each test its own host, subsystems and services, while the composition behind them stays
// shared by the process. Members are destroyed in reverse order, so the host goes first and can
// still use the other two.
class PluginServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_offered = nullptr;
        g_added = false;
    }

    // Creates the host on first use and returns the same one after that, so a test can attach
    // services to the very host that LinkAndLoad uses later.
    runtime::PluginHost& Host()
    {
        if (!m_host)
            m_host = core::MakeUnique<runtime::PluginHost>(core::DefaultAllocator(), core::DefaultAllocator(),
                                                           m_subsystems, runtime::HostRole::Player, u8"0.1.0",
                                                           u8"Linux64");
        return *m_host;
    }

    // Registers the plugin under the id "adder" and then enables that id; the two must agree for
    // the load to find it. The report is returned so that each test can check what was loaded.
    runtime::PluginLoadReport LinkAndLoad()
    {
        std::string const text = runtime::testing::ManifestXml({.id = "adder"});
        runtime::PluginPartEntry const parts[] = {&AddingPart};
        runtime::LinkedPlugin const plugin{text.c_str(), core::Span<runtime::PluginPartEntry const>(parts, 1)};
        EXPECT_EQ(Host().AddLinked(core::Span<runtime::LinkedPlugin const>(&plugin, 1)), core::ErrorCode::Ok);
        runtime::EnabledPlugin entry;
        entry.id = runtime::testing::S("adder");
        return Host().Load(core::Span<runtime::EnabledPlugin const>(&entry, 1));
    }

    runtime::SubsystemManager m_subsystems{core::DefaultAllocator()};
    // Outlives the host, which reverses through it when it unloads.
    EnginePluginServices m_services{core::DefaultAllocator()};
    core::UniquePtr<runtime::PluginHost> m_host;
};

// Follows a domain through its whole life: offered services, added during the load, recorded, and
// removed by the unload without any call from the plugin.
TEST_F(PluginServicesTest, APluginsDomainIsUndoneWhenThePluginUnloads)
{
    ASSERT_TRUE(m_services.Attach(Host()));
    runtime::PluginLoadReport const report = LinkAndLoad();
    ASSERT_EQ(report.loaded.Size(), 1u);
    EXPECT_EQ(g_offered, &m_services);
    EXPECT_TRUE(g_added);
    EXPECT_TRUE(Composed("plugin.second"));
    ASSERT_EQ(m_services.Entries().Size(), 1u);
    // Copied out now because the unload empties Entries(), and the id is needed afterwards to show
    // that reversing it again has no effect.
    core::u64 const recordId = m_services.Entries()[0].recordId;

    Host().Unload(true);
    EXPECT_FALSE(Composed("plugin.second"));
    EXPECT_TRUE(m_services.Entries().IsEmpty());
    // Reversing again, or an id never given, does nothing.
    m_services.Reverse(recordId);
    m_services.Reverse(recordId + 40);
    EXPECT_FALSE(Composed("plugin.second"));
}

// Attach has to come before the first load. Here the plugin loads without being offered the
// services, so it adds nothing, and attaching afterwards returns false.
TEST_F(PluginServicesTest, AttachingAfterAPluginLoadedIsRefused)
{
    ASSERT_EQ(LinkAndLoad().loaded.Size(), 1u);
    EXPECT_EQ(g_offered, nullptr) << "nothing was offered yet";
    EXPECT_FALSE(m_services.Attach(Host()));
    Host().Unload(true);
}

// Between Arm and Disarm the ids of added domains are also written to the caller's array.
// kSecondDomain is added before that window, so it gets an entry but no id in recordIds.
TEST_F(PluginServicesTest, ADomainAddedOutsideAPluginLoadIsKeptButNotRecordedForAnyPlugin)
{
    core::Array<core::u64> recordIds;
    EXPECT_FALSE(m_services.AddDomain(kManagerDomain));
    EXPECT_TRUE(m_services.AddDomain(kSecondDomain));
    m_services.Arm(recordIds);
    EXPECT_TRUE(m_services.AddDomain(kFacadeDomain));
    m_services.Disarm();
    ASSERT_EQ(recordIds.Size(), 1u);
    // Index 1 belongs to kFacadeDomain. The refused kManagerDomain left no entry, so kSecondDomain
    // holds index 0.
    EXPECT_EQ(recordIds[0], m_services.Entries()[1].recordId);
    // The first id is read from the entries and the second from recordIds, because reversing the
    // first may shift the indexes.
    m_services.Reverse(m_services.Entries()[0].recordId);
    m_services.Reverse(recordIds[0]);
    EXPECT_FALSE(Composed("plugin.second"));
    EXPECT_FALSE(Composed("plugin.facades"));
}

} // namespace
} // namespace engine
