// Choosing, ordering and loading a project's plugins: selection by platform
// and checks, dependencies and their order, loading by part, and what
// unloading leaves. Every refusal is checked word for word.
#include "Foundation/Runtime/Plugins/PluginFixtureSupport.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Runtime/SubsystemManager.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace foundation::runtime
{
namespace
{

using testing::FixturePlugins;
using testing::IsMapped;
using testing::ManifestFields;
using testing::S;
using testing::Text;
using testing::View;

std::vector<std::string> g_journal;

void LogLoad(PluginContext& context)
{
    g_journal.push_back("load " + Text(context.PluginId()));
}

void LogUnload(PluginContext& context)
{
    g_journal.push_back("unload " + Text(context.PluginId()));
}

// Parts linked into this executable: a few slots, each with its own entry.
constexpr int kSlots = 8;
PluginPart g_parts[kSlots];

template <int N>
PluginPart const* SlotEntry()
{
    return g_parts[N].onLoad != nullptr || g_parts[N].pluginId != nullptr ? &g_parts[N] : nullptr;
}

PluginPartEntry const kSlotEntries[kSlots] = {&SlotEntry<0>, &SlotEntry<1>, &SlotEntry<2>, &SlotEntry<3>,
                                              &SlotEntry<4>, &SlotEntry<5>, &SlotEntry<6>, &SlotEntry<7>};

class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_journal.clear();
        for (PluginPart& part : g_parts)
            part = PluginPart{};
    }

    PluginHost& Host(HostRole role = HostRole::Player)
    {
        if (m_host == nullptr)
        {
            m_host = core::MakeUnique<PluginHost>(core::DefaultAllocator(), core::DefaultAllocator(), m_subsystems,
                                                  role, u8"0.1.0", u8"Linux64");
            m_host->Provide<fixtures::IFixtureBoard>(m_board);
            m_host->Loader().AddRecorder(&m_board.first);
            m_host->Loader().AddRecorder(&m_board.second);
        }
        return *m_host;
    }

    // A linked plugin whose Engine part (in `slot`) logs its load and unload.
    void Link(ManifestFields const& fields, int slot, char const* partId = nullptr)
    {
        g_parts[slot] =
            PluginPart{partId != nullptr ? partId : fields.id, PluginPartKind::Engine, &LogLoad, &LogUnload};
        LinkParts(fields, {kSlotEntries[slot]});
    }

    void LinkParts(ManifestFields const& fields, std::initializer_list<PluginPartEntry> parts)
    {
        std::string const text = testing::ManifestXml(fields);
        LinkedPlugin const plugin{text.c_str(), core::Span<PluginPartEntry const>(parts.begin(), parts.size())};
        ASSERT_EQ(Host().AddLinked(core::Span<LinkedPlugin const>(&plugin, 1)), core::ErrorCode::Ok);
    }

    // A plugin on disk whose parts are in the fixture library.
    void Share(ManifestFields const& fields, std::initializer_list<PluginPartKind> kinds = {PluginPartKind::Engine})
    {
        std::vector<PluginLibrary> libraries;
        for (PluginPartKind kind : kinds)
            libraries.push_back(PluginLibrary{kind, S(FixturePlugins())});
        Host().AddShared(testing::MakeManifest(fields),
                         core::Span<PluginLibrary const>(libraries.data(), libraries.size()));
    }

    void Enable(char const* id, std::initializer_list<char const*> platforms = {})
    {
        EnabledPlugin& entry = m_list.emplace_back();
        entry.id = S(id);
        for (char const* platform : platforms)
            entry.platforms.PushBack(S(platform));
    }

    PluginLoadReport Load() { return Host().Load(core::Span<EnabledPlugin const>(m_list.data(), m_list.size())); }

    static std::vector<std::string> Ids(core::Array<core::String> const& ids)
    {
        std::vector<std::string> texts;
        for (core::String const& id : ids)
            texts.push_back(Text(id));
        return texts;
    }

    static std::map<std::string, std::string> Refusals(PluginLoadReport const& report)
    {
        std::map<std::string, std::string> reasons;
        for (PluginRefusal const& refusal : report.refused)
            reasons[Text(refusal.id)] = Text(refusal.reason);
        return reasons;
    }

    testing::TestBoard m_board;
    SubsystemManager m_subsystems{core::DefaultAllocator()};
    std::vector<EnabledPlugin> m_list;
    core::UniquePtr<PluginHost> m_host;
};

TEST_F(PluginHostTest, SelectionPassesOverRepeatsAndSkipsOrRefusesByPlatform)
{
    Link({.id = "alpha"}, 0);
    Link({.id = "elsewhere"}, 1);
    Link({.id = "unsupported", .platforms = {"Win64"}}, 2);
    Link({.id = "quiet", .platforms = {"Win64"}}, 3);
    Enable("alpha");
    Enable("alpha", {"Win64"});
    Enable("ghost");
    Enable("elsewhere", {"Win64"});
    Enable("unsupported", {"Win64", "Linux64"});
    Enable("quiet");
    PluginLoadReport const report = Load();
    EXPECT_EQ(Ids(report.loaded), (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(Ids(report.skipped), (std::vector<std::string>{"elsewhere", "quiet"}));
    EXPECT_EQ(Refusals(report), (std::map<std::string, std::string>{
                                    {"ghost", "plugin 'ghost' is not in this build"},
                                    {"unsupported", "plugin 'unsupported' is enabled on Linux64, which it does not "
                                                    "support"}}));
    EXPECT_EQ(g_journal, (std::vector<std::string>{"load alpha"}));
}

TEST_F(PluginHostTest, SelectionRefusesFailedChecksMissingPartsAndFeaturesProvidedTwice)
{
    Link({.id = "old", .engineVersion = "0.2"}, 0);
    LinkParts({.id = "partless", .parts = {"Engine"}}, {nullptr});
    Share({.id = "unbuilt"}, {PluginPartKind::Pipeline});
    Link({.id = "first", .provides = {"chat", "voice"}}, 1);
    Link({.id = "second", .provides = {"chat", "voice", "video"}}, 2);
    Link({.id = "editorial", .parts = {"Engine", "Editor"}}, 3);
    for (char const* id : {"old", "partless", "unbuilt", "first", "second", "editorial"})
        Enable(id);
    PluginLoadReport const report = Load();
    EXPECT_EQ(Ids(report.loaded), (std::vector<std::string>{"first", "editorial"}))
        << "the player loads no Editor part and needs none";
    EXPECT_EQ(Refusals(report),
              (std::map<std::string, std::string>{
                  {"old", "plugin 'old' needs engine 0.2; this engine is 0.1.0"},
                  {"partless", "plugin 'partless': its Engine part is not in this build"},
                  {"unbuilt", "plugin 'unbuilt': its Engine part is not built (no library of it; build the project's "
                              "plugins)"},
                  {"second", "plugin 'second' provides 'voice', which 'first' already provides"}}));
    EXPECT_EQ(Text(report.refused[0].id), "old") << "in the order refused";
}

TEST_F(PluginHostTest, DependenciesLoadFirstWhateverTheirPlaceInTheList)
{
    Link({.id = "alpha", .dependsOn = {{"beta", "1.5"}}}, 0);
    Link({.id = "beta", .version = "2.0", .dependsOn = {{"gamma", "1.5.0"}}}, 1);
    Link({.id = "gamma", .version = "1.5"}, 2);
    Enable("alpha");
    Enable("beta");
    Enable("gamma");
    PluginLoadReport const report = Load();
    EXPECT_EQ(Ids(report.loaded), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    EXPECT_TRUE(report.refused.IsEmpty());
    EXPECT_EQ(Ids(Host().Report().loaded), Ids(report.loaded));
}

TEST_F(PluginHostTest, ADependencyTooOldRefusesThePluginAndThoseThatNeedIt)
{
    Link({.id = "alpha", .dependsOn = {{"beta", "1.2"}}}, 0);
    Link({.id = "beta", .version = "1.1"}, 1);
    Link({.id = "gamma", .dependsOn = {{"alpha", "1.0"}}}, 2);
    Link({.id = "delta", .dependsOn = {{"remote", "1.0"}}}, 3);
    Link({.id = "remote", .platforms = {"Win64"}}, 4);
    for (char const* id : {"gamma", "alpha", "beta", "delta", "remote"})
        Enable(id);
    PluginLoadReport const report = Load();
    EXPECT_EQ(Ids(report.loaded), (std::vector<std::string>{"beta"}));
    EXPECT_EQ(Ids(report.skipped), (std::vector<std::string>{"remote"}));
    EXPECT_EQ(Refusals(report),
              (std::map<std::string, std::string>{{"alpha", "plugin 'alpha' needs 'beta' 1.2 or later; it is 1.1"},
                                                  {"gamma", "plugin 'gamma' needs 'alpha', which was refused"},
                                                  {"delta", "plugin 'delta' needs 'remote', which is not enabled"}}));
}

TEST_F(PluginHostTest, PluginsInACycleAndThoseThatNeedThemDoNotLoad)
{
    Link({.id = "alpha", .dependsOn = {{"beta", "1.0"}}}, 0);
    Link({.id = "beta", .dependsOn = {{"alpha", "1.0"}}}, 1);
    Link({.id = "delta", .dependsOn = {{"alpha", "1.0"}}}, 2);
    Link({.id = "free"}, 3);
    for (char const* id : {"delta", "alpha", "beta", "free"})
        Enable(id);
    PluginLoadReport const report = Load();
    EXPECT_EQ(Ids(report.loaded), (std::vector<std::string>{"free"}));
    EXPECT_EQ(Refusals(report),
              (std::map<std::string, std::string>{{"alpha", "plugin 'alpha' is in a dependency cycle"},
                                                  {"beta", "plugin 'beta' is in a dependency cycle"},
                                                  {"delta", "plugin 'delta' needs 'alpha', which did not load"}}));
}

TEST_F(PluginHostTest, ALinkedPartOfAnotherPluginIsRefused)
{
    Link({.id = "alpha"}, 0, "beta");
    Link({.id = "anonymous"}, 1, nullptr);
    g_parts[1].pluginId = nullptr;
    Enable("alpha");
    Enable("anonymous");
    PluginLoadReport const report = Load();
    EXPECT_TRUE(report.loaded.IsEmpty());
    EXPECT_EQ(Refusals(report),
              (std::map<std::string, std::string>{
                  {"alpha", "plugin 'alpha': its Engine part's entry is not this plugin's"},
                  {"anonymous", "plugin 'anonymous': its Engine part's entry is not this plugin's"}}));
    EXPECT_EQ(Host().FindContext(u8"alpha"), nullptr);
}

TEST_F(PluginHostTest, LinkedCodeReplacesALibraryButNotTheOtherWayRound)
{
    Share({.id = "settings"});
    Link({.id = "settings"}, 0);
    Link({.id = "alpha"}, 1);
    Share({.id = "alpha"});
    ASSERT_NE(Host().Find(u8"settings"), nullptr);
    EXPECT_FALSE(Host().Find(u8"settings")->linkedParts.IsEmpty());
    EXPECT_FALSE(Host().Find(u8"alpha")->linkedParts.IsEmpty());
    EXPECT_TRUE(Host().Knows(u8"alpha"));
    EXPECT_FALSE(Host().Knows(u8"beta"));
    EXPECT_EQ(Host().Manifest(u8"beta"), nullptr);
}

TEST_F(PluginHostTest, AnUnreadableLinkedManifestAddsNoneOfItsBatch)
{
    std::string const good = testing::ManifestXml({.id = "alpha"});
    LinkedPlugin const plugins[] = {{good.c_str(), {}}, {"<root>", {}}, {nullptr, {}}};
    EXPECT_EQ(Host().AddLinked(core::Span<LinkedPlugin const>(plugins, 3)), core::ErrorCode::Internal);
    EXPECT_FALSE(Host().Knows(u8"alpha"));
    EXPECT_EQ(Host().AddLinked(core::Span<LinkedPlugin const>()), core::ErrorCode::Ok);
}

TEST_F(PluginHostTest, APluginWithoutPartsCountsAsLoaded)
{
    LinkParts({.id = "data", .parts = {}}, {nullptr});
    Enable("data");
    PluginLoadReport const report = Load();
    EXPECT_EQ(Ids(report.loaded), (std::vector<std::string>{"data"}));
    EXPECT_TRUE(Host().IsLoaded(u8"data"));
}

TEST_F(PluginHostTest, ServicesCanOnlyChangeWhileNoPluginIsLoaded)
{
    Link({.id = "alpha"}, 0);
    Enable("alpha");
    int first = 1;
    int second = 2;
    EXPECT_TRUE(Host().Provide(first));
    EXPECT_TRUE(Host().Provide(second));
    Load();
    PluginContext* context = Host().FindContext(u8"alpha");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Service<int>(), &second) << "a second offer of a type replaces the first";
    EXPECT_EQ(context->Service<fixtures::IFixtureBoard>(), &m_board);
    EXPECT_FALSE(Host().Provide(first));
    Host().Unload(true);
    EXPECT_TRUE(Host().Provide(first));
    EXPECT_TRUE(Host().Loaded().IsEmpty());
    EXPECT_TRUE(Host().Report().loaded.IsEmpty());
}

TEST_F(PluginHostTest, AContextCarriesTheEntrysSettingsAndTheHostsRole)
{
    Link({.id = "alpha"}, 0);
    Enable("alpha");
    m_list[0].settings.PushBack(7);
    m_list[0].settings.PushBack(9);
    Load();
    PluginContext* context = Host().FindContext(u8"alpha");
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->SettingsBytes().Size(), 2u);
    EXPECT_EQ(context->SettingsBytes()[1], 9);
    EXPECT_EQ(context->Role(), HostRole::Player);
    EXPECT_EQ(&context->Subsystems(), &m_subsystems);
    EXPECT_TRUE(Host().SettingsRead(u8"alpha"));
    EXPECT_TRUE(Host().SettingsRead(u8"nobody"));
    EXPECT_EQ(Host().Settings(u8"nobody"), nullptr);
}

// The plugin's settings object is of a type whose code is in its library: the
// context must go while that code is still mapped.
TEST_F(PluginHostTest, UnloadDestroysEachContextBeforeItsLibraryCloses)
{
    Share({.id = "settings"});
    Enable("settings");
    PluginLoadReport const report = Load();
    ASSERT_EQ(Ids(report.loaded), (std::vector<std::string>{"settings"}));
    EXPECT_NE(Host().Settings(u8"settings"), nullptr);
    EXPECT_FALSE(Host().SettingsRead(u8"settings"));
    EXPECT_TRUE(IsMapped(FixturePlugins()));
    Host().Unload(true);
    EXPECT_EQ(m_board.journal, (std::vector<std::string>{"unload", "settings destroyed"}));
    EXPECT_FALSE(IsMapped(FixturePlugins()));
    EXPECT_EQ(Host().FindContext(u8"settings"), nullptr);

    // Candidates stay: the list loads again.
    EXPECT_EQ(Ids(Load().loaded), (std::vector<std::string>{"settings"}));
}

TEST_F(PluginHostTest, APartThatFailsUnloadsThePartsBeforeItAndTheContextBeforeTheLibrary)
{
    core::GlobalTypeRegistry().Register(PluginManifest::StaticType());
    Host(HostRole::Editor);
    Share({.id = "tools", .parts = {"Engine", "Pipeline"}}, {PluginPartKind::Engine, PluginPartKind::Pipeline});
    Link({.id = "after", .dependsOn = {{"tools", "1.0"}}}, 0);
    Enable("tools");
    Enable("after");
    PluginLoadReport const report = Load();
    EXPECT_TRUE(report.loaded.IsEmpty());
    EXPECT_EQ(Refusals(report),
              (std::map<std::string, std::string>{
                  {"tools", "plugin 'tools': its Pipeline part registers type 'rtti::foundation::runtime::"
                            "PluginManifest', whose id the engine's type 'rtti::foundation::runtime::PluginManifest' "
                            "holds"},
                  {"after", "plugin 'after' needs 'tools', which did not load"}}));
    EXPECT_EQ(m_board.journal,
              (std::vector<std::string>{"tools engine load", "tools pipeline load", "tools pipeline unload",
                                        "tools engine unload", "settings destroyed"}));
    EXPECT_EQ(Host().FindContext(u8"tools"), nullptr);
    EXPECT_FALSE(IsMapped(FixturePlugins()));
}

TEST_F(PluginHostTest, ALibraryThatDoesNotOpenRefusesThePlugin)
{
    PluginLibrary const library{PluginPartKind::Engine, S("/nonexistent/libalpha.so")};
    Host().AddShared(testing::MakeManifest({.id = "alpha"}), core::Span<PluginLibrary const>(&library, 1));
    Enable("alpha");
    EXPECT_EQ(Refusals(Load()),
              (std::map<std::string, std::string>{
                  {"alpha", "plugin 'alpha': its Engine part did not load from '/nonexistent/libalpha.so'"}}));
}

TEST_F(PluginHostTest, TypesArePutDownToTheirPluginAndGoWithIt)
{
    Share({.id = "claimer"});
    Enable("claimer");
    Load();
    u64 const claimed = core::ComputeTypeId(fixtures::kFixtureNamespace, "Claimed");
    EXPECT_EQ(Text(Host().OwnerOf(claimed)), "claimer");
    core::Array<u64> types;
    Host().TypesOf(u8"claimer", types);
    ASSERT_EQ(types.Size(), 1u);
    Host().Unload(true);
    EXPECT_FALSE(testing::IsRegistered("Claimed"));
    EXPECT_TRUE(Host().OwnerOf(claimed).IsEmpty());
}

} // namespace
} // namespace foundation::runtime
