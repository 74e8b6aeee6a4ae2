// Merging domain records: resource modules by name, scene modules by their
// dependencies, and the registration hooks in composition order.
#include "Engine/Domain/EngineComposition.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Support/StdText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace engine
{
namespace
{

namespace core = foundation::core;
namespace resource = foundation::resource;
using foundation::testing::Text;

// Every hook below appends its kind and number here, so one comparison checks both which hooks ran
// and in what order. Tests clear it before the calls they measure.
std::vector<std::string> g_calls;

// The number makes each instantiation a separate function with its own address. A hook is a bare
// function pointer, so this is how a recorded call can be traced back to its domain or module.
template <int N>
void Installs(foundation::scene::Scene&)
{
    g_calls.push_back("install " + std::to_string(N));
}

template <int N>
void Reflects()
{
    g_calls.push_back("reflect " + std::to_string(N));
}

template <int N>
void Facades()
{
    g_calls.push_back("facades " + std::to_string(N));
}

template <int N>
void Types()
{
    g_calls.push_back("types " + std::to_string(N));
}

// The descriptions are left empty because these tests only count them; the spans below take one or
// two of the same pair.
resource::ResourceFactoryDesc const kTwoFactories[2] = {};
resource::ResourceModule const kMeshesA{u8"meshes", &Types<1>, core::Span<resource::ResourceFactoryDesc const>(kTwoFactories, 2)};
// Shares its name with kMeshesA but differs in hook and factory count, so the results show which
// of the two was kept.
resource::ResourceModule const kMeshesB{u8"meshes", &Types<2>, core::Span<resource::ResourceFactoryDesc const>(kTwoFactories, 1)};
resource::ResourceModule const kSounds{u8"sounds", &Types<3>, core::Span<resource::ResourceFactoryDesc const>(kTwoFactories, 1)};
resource::ResourceModule const kUnnamedA{u8"", nullptr, {}};
resource::ResourceModule const kUnnamedB{u8"", nullptr, core::Span<resource::ResourceFactoryDesc const>(kTwoFactories, 1)};

resource::ResourceModule const* const kFirstModules[] = {&kMeshesA, &kUnnamedA};
resource::ResourceModule const* const kSecondModules[] = {&kSounds, &kMeshesB, &kUnnamedB};

std::vector<std::string> Names(EngineComposition const& composition)
{
    std::vector<std::string> names;
    for (resource::ResourceModule const* module : composition.ResourceModules())
        names.push_back(Text(module->name));
    return names;
}

// Reads the ids of the merged scene modules, which can differ from the order of Modules().
std::vector<std::string> SceneOrder(EngineComposition const& composition)
{
    std::vector<std::string> ids;
    for (foundation::scene::SceneModule const& module : composition.Scene().Modules())
        ids.push_back(Text(module.Id()));
    return ids;
}

// The first module with a name wins as a whole: its address, its factories and its type hook are
// used, and those of a later namesake are dropped.
TEST(EngineCompositionTests, AResourceModuleNameIsContributedOnceByTheFirstDomainThatCarriesIt)
{
    DomainModule const first{.name = u8"first", .resources = {kFirstModules, 2}};
    DomainModule const second{.name = u8"second", .resources = {kSecondModules, 3}};
    DomainModule const* const domains[] = {&first, &second};
    EngineComposition const composition = EngineComposition::Build({domains, 2});

    EXPECT_EQ(Names(composition), (std::vector<std::string>{"meshes", "", "sounds"}));
    EXPECT_EQ(composition.ResourceModules()[0], &kMeshesA);
    // Two from kMeshesA and one from kSounds; kMeshesB would have made it four.
    EXPECT_EQ(composition.FactoryDescriptionCount(), 3u);
    EXPECT_TRUE(composition.HasResourceModule(u8"sounds"));
    // Names must match in full: neither a prefix of "sounds" nor a longer name that starts with it
    // is found.
    EXPECT_FALSE(composition.HasResourceModule(u8"sound"));
    EXPECT_FALSE(composition.HasResourceModule(u8"soundsx"));
    EXPECT_TRUE(composition.HasResourceModule(u8""));
    ASSERT_EQ(composition.Modules().Size(), 2u);
    EXPECT_EQ(composition.Modules()[1], &second);
    EXPECT_EQ(composition.Scene().ModuleCount(), 0u) << "neither domain has a scene part";

    g_calls.clear();
    composition.RegisterResourceTypes();
    // Number 2, the hook of kMeshesB, must not run, and a module with a null hook is passed over.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"types 1", "types 3"}));
}

TEST(EngineCompositionTests, SceneModulesFollowDependenciesOnSceneDomainsOnly)
{
    // Has no scene hook, so it is absent from the scene order and cannot hold back a domain that
    // depends on it.
    DomainModule const facadesOnly{.name = u8"facades", .registerScriptFacades = &Facades<0>};
    DomainModule const base{.name = u8"base", .addSceneManagers = &Installs<1>, .registerComponentReflection = &Reflects<1>};
    DomainModule const* const onBase[] = {&base};
    DomainModule const* const onFacades[] = {&facadesOnly};
    DomainModule const user{.name = u8"user", .dependsOn = {onBase, 1}, .addSceneManagers = &Installs<2>,
                            .registerScriptFacades = &Facades<2>};
    DomainModule const loose{.name = u8"loose", .dependsOn = {onFacades, 1}, .registerComponentReflection = &Reflects<3>};

    // "user" comes first in the list but needs "base"; "loose" names a domain
    // without a scene part and keeps its place.
    DomainModule const* const domains[] = {&user, &facadesOnly, &loose, &base};
    EngineComposition const composition = EngineComposition::Build({domains, 4});
    // "user" waits for "base", so the first ready domain is "loose". "user" is still waiting in
    // the next step, so "base" is placed, and "user" comes last.
    EXPECT_EQ(SceneOrder(composition), (std::vector<std::string>{"loose", "base", "user"}));

    g_calls.clear();
    composition.RegisterReflection();
    composition.RegisterScriptFacades();
    // Facade hooks keep the order of the input list: "user" (2) runs before "facades" (0),
    // although the scene order puts "user" at the end.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"reflect 3", "reflect 1", "facades 2", "facades 0"}));
}

// Seeded random domain lists without cycles, held against a plain model:
// the scene domains in input order, each one's dependencies the scene domains
// its list names (by address), and repeatedly the first remaining domain
// whose dependencies have all been placed. Lists name domains without a
// scene part, the same domain twice and domains placed later in the input.
TEST(EngineCompositionTests, RandomDependencyGraphsGiveTheFirstReadyOrder)
{
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 random(3u);
    int reordered = 0;
    for (int round = 0; round < 300; ++round)
    {
        int const count = 1 + static_cast<int>(random() % 12);
        // Filled completely before any domain takes a view of a name. Growing the vector later
        // could move the strings and leave those views dangling.
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("d" + std::to_string(i));
        // A random rank per domain; a domain names only domains of lower rank.
        std::vector<int> rank(count);
        // Ranks are distinct and every dependency goes to a strictly lower one, so no chain can
        // return to its start. With ranks 2, 0, 1, d0 may name d1 and d2, d2 may name d1, and d1
        // may name nothing.
        std::iota(rank.begin(), rank.end(), 0);
        std::shuffle(rank.begin(), rank.end(), random);
        // Sized once and never grown: the dependency lists and the input hold pointers into it,
        // and the model turns those pointers back into indexes.
        std::vector<DomainModule> domains(count);
        std::vector<std::vector<DomainModule const*>> lists(count);
        for (int i = 0; i < count; ++i)
        {
            domains[i].name = core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(names[i].data()),
                                                             names[i].size());
            // Three of the four cases give the domain a scene part. The last gives only facades,
            // which supplies the dependencies that must not hold anyone back.
            switch (random() % 4)
            {
            case 0:
                domains[i].addSceneManagers = &Installs<0>;
                break;
            case 1:
                domains[i].registerComponentReflection = &Reflects<0>;
                break;
            case 2:
                domains[i].addSceneManagers = &Installs<0>;
                domains[i].registerComponentReflection = &Reflects<0>;
                break;
            default:
                domains[i].registerScriptFacades = &Facades<0>;
            }
        }
        for (int i = 0; i < count; ++i)
        {
            int const named = static_cast<int>(random() % 4);
            for (int k = 0; k < named; ++k)
            {
                int const j = static_cast<int>(random() % count);
                // Drops picks of equal or higher rank, including the domain itself, so a list can
                // end up shorter than named. The same pick may stay in twice.
                if (rank[j] < rank[i])
                    lists[i].push_back(&domains[j]);
            }
            // The span is taken only after the list is complete, since push_back may move its
            // storage.
            domains[i].dependsOn = {lists[i].data(), lists[i].size()};
        }
        std::vector<DomainModule const*> input;
        for (DomainModule const& domain : domains)
            input.push_back(&domain);

        std::vector<bool> isScene(count);
        std::vector<int> remaining;
        for (int i = 0; i < count; ++i)
        {
            isScene[i] = domains[i].addSceneManagers != nullptr || domains[i].registerComponentReflection != nullptr;
            if (isScene[i])
                remaining.push_back(i);
        }
        std::vector<bool> placed(count, false);
        std::vector<std::string> inInput;
        // Keeps the scene domains in input order, to tell later whether dependencies moved
        // anything.
        for (int i : remaining)
            inInput.push_back(names[i]);
        std::vector<std::string> expected;
        while (!remaining.empty())
        {
            // Each search starts again from the front, so a waiting domain is placed as soon as it
            // is ready. With 0, 1, 2 remaining and 0 needing 1, the order is 1, 0, 2, not 1, 2, 0.
            auto const ready = std::find_if(remaining.begin(), remaining.end(), [&](int i)
            {
                return std::all_of(lists[i].begin(), lists[i].end(), [&](DomainModule const* dependency)
                {
                    std::size_t const j = static_cast<std::size_t>(dependency - domains.data());
                    // A dependency without a scene part counts as met, because it will never be
                    // placed.
                    return !isScene[j] || placed[j];
                });
            });
            // Must stop the test here, since the next line dereferences the iterator.
            ASSERT_NE(ready, remaining.end()) << "the model met a cycle";
            placed[*ready] = true;
            expected.push_back(names[*ready]);
            remaining.erase(ready);
        }
        reordered += expected != inInput ? 1 : 0;

        EngineComposition const composition = EngineComposition::Build({input.data(), input.size()});
        EXPECT_EQ(SceneOrder(composition), expected) << "round " << round;
        // The full list still holds every domain, including those that the scene order leaves out.
        EXPECT_EQ(composition.Modules().Size(), std::size_t(count));
    }
    // Without this, a generator that rarely produced a real reordering would let an implementation
    // pass that just keeps the input order.
    EXPECT_GT(reordered, 50) << "too few rounds where a dependency moves a domain";
}

} // namespace
} // namespace engine
