// The quality levels a game offers: which listed levels are offered, which
// one the run starts with for a saved choice, and the user-settings section
// that remembers the choice.
#include "Engine/Project/ProjectSettings.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderQuality.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/QualityLevels.h"
#include "Player/QualityUserSettings.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace engine::runtime
{
namespace
{

using engine::render::RenderQualityChoice;
using engine::render::RenderQualityLevel;
using foundation::core::LogLevel;
using foundation::testing::Text;
using foundation::testing::View;

// Builds a level named after its asset, with the sample count the test gave it.
class TestQualityFactory final : public foundation::resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return RenderQualityLevel::StaticType(); }
    core::TypeInfo const& CookedType() const override { return engine::render::RenderQualitySource::StaticType(); }
    core::RefPtr<core::Object> Create(foundation::resource::ResourceManager&,
                                      foundation::content::Instance& instance) override
    {
        // The level is built from the instance's name alone, so the instances made in SetUp need
        // no stored content. A name missing from the map would be inserted by the lookup and give
        // a sample count of 0.
        core::RefPtr<RenderQualityLevel> level = core::MakeRef<RenderQualityLevel>(core::DefaultAllocator());
        level->settings.label = core::String(instance.Name());
        level->settings.msaaSamples = samples[Text(instance.Name())];
        return level;
    }

    std::map<std::string, core::u32> samples;
};

class QualityLevelsTest : public foundation::testing::TempFolderTest
{
protected:
    QualityLevelsTest() : TempFolderTest("quality-levels") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_files = core::MakeUnique<foundation::vfs::NativeFileSystem>(core::DefaultAllocator(), View(m_folder),
                                                                       core::DefaultAllocator());
        // The file system, database and resource manager are built in this order because each one
        // is handed the one before it by reference. The members are declared in the same order, so
        // they are destroyed the other way round and no user outlives what it uses.
        m_database = core::MakeUnique<foundation::content::ContentDatabase>(
            core::DefaultAllocator(), core::DefaultAllocator(), *m_files, core::BinarySerializerFactory(), u8".rasset");
        m_resources = core::MakeUnique<foundation::resource::ResourceManager>(core::DefaultAllocator(),
                                                                              core::DefaultAllocator(), *m_database,
                                                                              nullptr);
        m_resources->AddFactory(&m_factory);
        foundation::content::Group* group = m_database->NewGroup(m_database->RootGroup(), u8"Quality");
        core::TypeInfo const& record = engine::render::RenderQualitySource::StaticType();
        // One number serves as both the sample count and the second half of the id. Doubling it
        // gives Low 1, Medium 2 and High 4, so the ids are (0x10, 1), (0x10, 2) and (0x10, 4) and
        // no two levels share either value.
        core::u32 samples = 1;
        for (char const* name : {"Low", "Medium", "High"})
        {
            core::Guid const id(0x10, samples);
            // The instance is filed under the type that TestQualityFactory reports as its cooked
            // type, taken from the same StaticType() so that the two cannot drift apart.
            m_database->NewInstance(*group, id, View(name), View(std::string(record.typeNamespace)),
                                    View(std::string(record.name)));
            m_factory.samples[name] = samples;
            m_ids[name] = id;
            samples *= 2;
        }
    }

    // Expects a name created in SetUp. Any other name is added to the map with a default id, which
    // equals the core::Guid() the tests use for "no level".
    core::Guid Id(char const* name) { return m_ids[name]; }

    // Keeps the order and the duplicates of the offer, so one comparison checks which levels are
    // offered, how often and in what order.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (engine::render::OfferedQualityLevel const& level : choice.m_levels)
            labels.push_back(Text(level.settings.label));
        return labels;
    }

    // Leaves the default level unset. Tests that need one set it on the returned copy.
    engine::project::ProjectSettings ListingAll()
    {
        engine::project::ProjectSettings project;
        for (char const* name : {"Low", "Medium", "High"})
            project.qualityLevelIds.PushBack(Id(name));
        return project;
    }

    // Declared before the resource manager because the manager is given its address: members die
    // in reverse order, so the factory is still there when the manager goes.
    TestQualityFactory m_factory;
    core::UniquePtr<foundation::vfs::NativeFileSystem> m_files;
    core::UniquePtr<foundation::content::ContentDatabase> m_database;
    core::UniquePtr<foundation::resource::ResourceManager> m_resources;
    std::map<std::string, core::Guid> m_ids;
    // The same object is passed to every offer within a test, which lets the tests see that a new
    // offer replaces the previous one instead of adding to it.
    RenderQualityChoice choice;
    foundation::testing::LogCapture log;
};

TEST_F(QualityLevelsTest, WithoutADefaultOrASavedLevelTheLastListedStarts)
{
    engine::project::ProjectSettings const project = ListingAll();
    // The empty id stands for "nothing saved", and the project names no default either, so the
    // choice falls to the end of the list: Low, Medium, High gives High.
    EXPECT_EQ(OfferQualityLevels(choice, project, *m_resources, core::Guid()), Id("High"));
    EXPECT_EQ(choice.m_current, Id("High"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Low", "Medium", "High"}));
    EXPECT_EQ(choice.m_levels[1].guid, Id("Medium"));
    EXPECT_EQ(choice.m_levels[1].settings.msaaSamples, 2u) << "a copy of the level's settings";
    EXPECT_TRUE(log.Messages(LogLevel::Warning, "Quality").empty());
}

TEST_F(QualityLevelsTest, TheStartLevelFollowsTheSavedChoiceWhileTheProjectListsIt)
{
    struct Case
    {
        char const* what;
        core::Guid saved;
        core::Guid chosen;
    };
    engine::project::ProjectSettings project = ListingAll();
    project.defaultQualityId = Id("Medium");
    // The default is Medium, in the middle of the list, so a result of Medium cannot be mistaken
    // for the fallback to the last listed level, which would be High.
    Case const cases[] = {
        {"a listed saved level wins over the default", Id("Low"), Id("Low")},
        {"an unlisted saved level falls back to the default", core::Guid(0x99, 0x99), Id("Medium")},
        {"no saved level: the default", core::Guid(), Id("Medium")},
    };
    for (Case const& row : cases)
    {
        EXPECT_EQ(OfferQualityLevels(choice, project, *m_resources, row.saved), row.chosen) << row.what;
        EXPECT_EQ(choice.m_current, row.chosen) << row.what;
        EXPECT_EQ(choice.m_levels.Size(), 3u) << "each call offers afresh: " << row.what;
    }
}

TEST_F(QualityLevelsTest, AListedLevelThatDoesNotResolveIsLeftOutAndChosenByNoOne)
{
    core::Guid const missing(0x77, 0x77);
    engine::project::ProjectSettings project = ListingAll();
    // With this insertion and the one below, the list reads Low, missing, Medium, High, Low. The
    // gap sits in the middle to show that the levels after it are still offered.
    project.qualityLevelIds.Insert(1, missing);
    project.qualityLevelIds.PushBack(Id("Low"));
    // The default is listed but cannot be loaded. This differs from having no default: the last
    // listed level does not step in, and the result is the empty id.
    project.defaultQualityId = missing;
    EXPECT_EQ(OfferQualityLevels(choice, project, *m_resources, core::Guid()), core::Guid());
    EXPECT_EQ(choice.m_current, core::Guid()) << "no other offered level stands in for the default";
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Low", "Medium", "High", "Low"})) << "a level listed twice is offered twice";
    // The id is both listed and the default, yet exactly one warning is expected. The text shows
    // how an id prints: its two halves of 0x77 each fill 16 hexadecimal digits, split by dashes.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Quality"),
              std::vector<std::string>{"the quality level 00000000-0000-0077-0000-000000000077 did not resolve; it is not "
                                       "offered"});

    engine::project::ProjectSettings const none;
    // Low still resolves in the database, but a saved level counts only while the project lists
    // it, and this project lists nothing.
    EXPECT_EQ(OfferQualityLevels(choice, none, *m_resources, Id("Low")), core::Guid());
    EXPECT_TRUE(choice.m_levels.IsEmpty()) << "the earlier offer is gone";
}

TEST(QualityUserSettingsTest, ReadingTheSavedLevelNeverAddsTheSectionKeepingOneDoes)
{
    RegisterQualityUserSettingsType();
    EXPECT_EQ(std::string(RenderQualityUserSettings::StaticType().name), "RenderQualityUserSettings");
    EXPECT_EQ(std::string(RenderQualityUserSettings::StaticType().typeNamespace), "rtti::engine::runtime");
    foundation::settings::Settings userSettings(core::DefaultAllocator());
    // Reading from settings that hold nothing gives the empty id, the same value
    // OfferQualityLevels takes as "no saved level". The count below proves that the read did not
    // create the section on the way.
    EXPECT_EQ(SavedQualityLevel(userSettings), core::Guid());
    EXPECT_EQ(userSettings.SectionCount(), 0u);
    KeepQualityLevel(userSettings, core::Guid(3, 4));
    EXPECT_EQ(userSettings.SectionCount(), 1u);
    EXPECT_EQ(SavedQualityLevel(userSettings), core::Guid(3, 4));
    // A second choice overwrites the value in the existing section, so the count stays at 1.
    KeepQualityLevel(userSettings, core::Guid(5, 6));
    EXPECT_EQ(userSettings.SectionCount(), 1u);
    EXPECT_EQ(SavedQualityLevel(userSettings), core::Guid(5, 6));

    foundation::xml::XmlSerializer writer(core::DefaultAllocator());
    // Pins the stored form, an element named "level" holding the id as text. Renaming the field or
    // changing how ids are written would fail here, as it would stop matching settings that were
    // saved earlier.
    userSettings.Section<RenderQualityUserSettings>().Serialize(writer);
    core::BasicString<char8_t> text;
    writer.GetOutput(text);
    EXPECT_NE(Text(text).find("<string name=\"level\">00000000-0000-0005-0000-000000000006</string>"),
              std::string::npos)
        << Text(text);
}

} // namespace
} // namespace engine::runtime
