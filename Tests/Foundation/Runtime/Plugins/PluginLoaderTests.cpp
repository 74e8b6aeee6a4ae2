// Loading plugin parts and undoing them: refusals with their exact sentences,
// type collisions named by their owner, and what unloading leaves behind.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Runtime/Plugins/PluginFixtureSupport.h"
#include "Foundation/Runtime/Plugins/PluginLoader.h"
#include "Foundation/Runtime/Plugins/PluginManifest.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Runtime/SubsystemManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::runtime
{
namespace
{

using testing::FixturePlugins;
using testing::IsMapped;
using testing::IsRegistered;
using testing::Text;
using testing::View;

class PluginLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_services[0] =
            PluginService{core::TypeOf<fixtures::IFixtureBoard>().id, static_cast<fixtures::IFixtureBoard*>(&m_board)};
        loader.AddRecorder(&m_board.first);
        loader.AddRecorder(nullptr);
        loader.AddRecorder(&m_board.second);
    }

    PluginContext& Context(char const* id)
    {
        m_contexts.push_back(core::MakeUnique<PluginContext>(core::DefaultAllocator(), HostRole::Player, m_subsystems,
                                                             View(id), core::Span<PluginService const>(m_services, 1),
                                                             core::Span<core::u8 const>(), core::DefaultAllocator()));
        return *m_contexts.back();
    }

    // The sentence of a refusal, or "loaded".
    std::string Load(char const* id)
    {
        std::string const symbol = std::string("PluginPart_") + id + "_Engine";
        PluginLoader::LoadResult const result = loader.LoadPart(View(FixturePlugins()), View(symbol), Context(id));
        return result.HasValue() ? "loaded" : Text(result.Error());
    }

    testing::TestBoard m_board;
    PluginService m_services[1];
    SubsystemManager m_subsystems{core::DefaultAllocator()};
    // Outlive the loader's entries.
    std::vector<core::UniquePtr<PluginContext>> m_contexts;

public:
    PluginLoader loader;
};

TEST_F(PluginLoaderTest, ATypeTheEngineHoldsRefusesThePartAndUndoesItsOtherTypes)
{
    core::GlobalTypeRegistry().Register(PluginManifest::StaticType());
    EXPECT_EQ(Load("engine_clash"), "registers type 'rtti::foundation::runtime::PluginManifest', whose id the "
                                    "engine's type 'rtti::foundation::runtime::PluginManifest' holds");
    EXPECT_EQ(m_board.journal, (std::vector<std::string>{"engine clash load", "unload"}));
    EXPECT_FALSE(IsRegistered("BeforeEngineClash"));
    EXPECT_FALSE(IsRegistered("AfterEngineClash"));
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(PluginManifest::StaticType().id), &PluginManifest::StaticType());
    EXPECT_EQ(loader.Count(), 0u);
    EXPECT_FALSE(IsMapped(FixturePlugins())) << "a refused part's library is closed";
}

TEST_F(PluginLoaderTest, TwoTypesOfOneIdInOnePartAreItsOwn)
{
    EXPECT_EQ(
        Load("self_clash"),
        "registers type 'rtti::tests::plugins::Twice', whose id its own type 'rtti::tests::plugins::Twice' holds");
    EXPECT_FALSE(IsRegistered("Twice"));
}

TEST_F(PluginLoaderTest, ATypeAnotherPluginRegisteredNamesThatPlugin)
{
    ASSERT_EQ(Load("claimer"), "loaded");
    EXPECT_EQ(Load("latecomer"), "registers type 'rtti::tests::plugins::Claimed', whose id plugin 'claimer''s type "
                                 "'rtti::tests::plugins::Claimed' holds");
    u64 const claimed = core::ComputeTypeId(fixtures::kFixtureNamespace, "Claimed");
    EXPECT_EQ(Text(loader.OwnerOf(claimed)), "claimer");
    core::Array<u64> types;
    types.PushBack(7);
    loader.TypesOf(u8"claimer", types);
    ASSERT_EQ(types.Size(), 2u) << "appended, not cleared";
    EXPECT_EQ(types[1], claimed);
    EXPECT_EQ(loader.Count(), 1u);
    EXPECT_TRUE(IsMapped(FixturePlugins()));
    loader.UnloadAll(true);
    EXPECT_FALSE(IsRegistered("Claimed"));
    EXPECT_TRUE(loader.OwnerOf(claimed).IsEmpty());
    EXPECT_FALSE(IsMapped(FixturePlugins()));
}

TEST_F(PluginLoaderTest, TheSameRecordTwiceIsNoCollision)
{
    ASSERT_EQ(Load("repeat"), "loaded");
    core::Array<u64> types;
    loader.TypesOf(u8"repeat", types);
    EXPECT_EQ(types.Size(), 1u);
    loader.UnloadAll(true);
    EXPECT_FALSE(IsRegistered("Repeated"));
}

TEST_F(PluginLoaderTest, UnloadingReversesLastRecorderFirstAndNewestMarksFirstBeforeTheRegistrations)
{
    ASSERT_EQ(Load("recording"), "loaded");
    EXPECT_EQ(m_board.first.contributions, (std::vector<u64>{1, 3}));
    EXPECT_EQ(m_board.second.contributions, (std::vector<u64>{2, 4}));
    u64 const serializable = core::ComputeTypeId(fixtures::kFixtureNamespace, "RecordedSerializable");
    EXPECT_TRUE(IsRegistered("Recorded"));
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(serializable));
    EXPECT_TRUE(loader.OwnerOf(serializable).IsEmpty()) << "serializable ids are not searched";

    // Contributions made while no part loads are not the plugin's.
    m_board.Contribute(0, 99);
    loader.UnloadAll(true);
    EXPECT_EQ(m_board.journal, (std::vector<std::string>{"unload", "second reverses 4", "second reverses 2",
                                                         "first reverses 3", "first reverses 1"}));
    EXPECT_EQ(m_board.first.recordedHeldAtReverse, (std::vector<bool>{true, true}));
    EXPECT_EQ(m_board.second.recordedHeldAtReverse, (std::vector<bool>{true, true}));
    EXPECT_EQ(m_board.first.contributions, (std::vector<u64>{99}));
    EXPECT_TRUE(m_board.second.contributions.empty());
    EXPECT_FALSE(IsRegistered("Recorded"));
    EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(serializable));
}

TEST_F(PluginLoaderTest, EntryFailuresSayWhatWasMissingAndCloseTheLibrary)
{
    std::string const path = FixturePlugins();
    std::string const missing = path + ".missing";
    struct Case
    {
        std::string library;
        char const* symbol;
        std::string sentence;
    };
    Case const cases[] = {
        {missing, "PluginPart_plain_Engine", "did not load from '" + missing + "'"},
        {path, "PluginPart_missing_Engine", "did not load from '" + path + "' (no entry PluginPart_missing_Engine)"},
        {path, "PluginPart_empty_Engine", "did not load from '" + path + "' (its entry gave no part)"},
        {path, "PluginPart_noload_Engine", "did not load from '" + path + "' (its entry gave no part)"},
    };
    for (Case const& entry : cases)
    {
        PluginLoader::LoadResult const result =
            loader.LoadPart(View(entry.library), View(entry.symbol), Context("entries"));
        ASSERT_FALSE(result.HasValue()) << entry.symbol;
        EXPECT_EQ(Text(result.Error()), entry.sentence);
        EXPECT_FALSE(IsMapped(path.c_str())) << entry.symbol;
    }
    EXPECT_EQ(loader.Count(), 0u);
}

std::vector<std::string> g_unloads;

template <int N>
PluginPart const& LinkedPart()
{
    static PluginPart const part = {"linked", PluginPartKind::Engine, [](PluginContext&) {},
                                    [](PluginContext&) { g_unloads.push_back("part " + std::to_string(N)); }};
    return part;
}

TEST_F(PluginLoaderTest, UnloadFromUnloadsTheLaterEntriesLastFirst)
{
    g_unloads.clear();
    PluginContext& context = Context("linked");
    ASSERT_TRUE(loader.AddPart(LinkedPart<1>(), context).HasValue());
    ASSERT_TRUE(loader.AddPart(LinkedPart<2>(), context).HasValue());
    ASSERT_TRUE(loader.AddPart(LinkedPart<3>(), context).HasValue());
    ASSERT_TRUE(loader.AddPart(LinkedPart<4>(), context).HasValue());
    loader.UnloadFrom(4, true);
    loader.UnloadFrom(9, true);
    EXPECT_EQ(loader.Count(), 4u);
    loader.UnloadFrom(2, true);
    EXPECT_EQ(loader.Count(), 2u);
    EXPECT_EQ(g_unloads, (std::vector<std::string>{"part 4", "part 3"}));
}

// Entries keyed by addresses in a closed library could answer for another
// library's records later placed there.
TEST_F(PluginLoaderTest, UnloadingDropsThePluginsTypedEntryPoints)
{
    ASSERT_EQ(Load("typed"), "loaded");
    core::TypeInfo const* type =
        core::GlobalTypeRegistry().FindById(core::ComputeTypeId(fixtures::kFixtureNamespace, "Gauge"));
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->methodCount, 1u);
    ASSERT_EQ(type->propertyCount, 2u);
    core::MethodInfo const method = type->methods[0];
    core::PropertyInfo const property = type->properties[0];
    core::PropertyInfo const accessor = type->properties[1];
    ASSERT_STREQ(accessor.name, "reading");
    EXPECT_NE(core::TypedCallOf(method), nullptr);
    EXPECT_NE(core::TypedReadOf(property), nullptr);
    EXPECT_NE(core::TypedWriteOf(accessor), nullptr);
    // Kept mapped, so that the copied records stay readable.
    loader.UnloadAll(false);
    EXPECT_EQ(core::TypedCallOf(method), nullptr);
    EXPECT_EQ(core::TypedReadOf(property), nullptr);
    EXPECT_EQ(core::TypedWriteOf(accessor), nullptr);
}

TEST_F(PluginLoaderTest, UnloadingWithoutClosingKeepsTheLibraryMapped)
{
    ASSERT_EQ(Load("repeat"), "loaded");
    loader.UnloadAll(false);
    EXPECT_EQ(loader.Count(), 0u);
    EXPECT_FALSE(IsRegistered("Repeated"));
    EXPECT_TRUE(IsMapped(FixturePlugins()));
}

} // namespace
} // namespace foundation::runtime
