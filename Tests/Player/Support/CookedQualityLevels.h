#pragma once
// Quality levels cooked into a copy of a game under Cooked/Quality and
// listed in its Project.xml after the levels it offers already, and the
// cheapest level there is, for player runs whose checks do not look at how
// the scene is drawn.
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderQuality.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Player/Support/PlayerTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine::player::testing
{

// One sample pixel per pixel and every costly effect off.
inline engine::render::RenderQualitySettings LowestQuality()
{
    engine::render::RenderQualitySettings lowest;
    lowest.label = core::String(u8"Lowest");
    lowest.msaaSamples = 1;
    lowest.antialiasing = engine::render::AaMode::Off;
    lowest.shadows = engine::render::QualityTier::Off;
    lowest.ambientOcclusion = engine::render::QualityTier::Off;
    lowest.reflections = engine::render::QualityTier::Off;
    lowest.globalIllumination = engine::render::QualityTier::Off;
    lowest.bloom = engine::render::QualityTier::Off;
    lowest.environmentResolution = engine::render::ResolutionTier::Low;
    return lowest;
}

// The levels' ids, in the order given: 0x9a, then 1, 2, ... Each is named by
// its label in the cooked group.
inline std::vector<core::Guid> CookQualityLevels(std::string const& game,
                                                 std::vector<engine::render::RenderQualitySettings> const& levels)
{
    std::filesystem::create_directories(game + "/Cooked/Quality");
    foundation::vfs::NativeFileSystem files(foundation::testing::View(game + "/Cooked"), core::DefaultAllocator());
    foundation::content::ContentDatabase cooked(core::DefaultAllocator(), files, core::BinarySerializerFactory(),
                                                u8".rasset");
    foundation::content::Group* group = cooked.NewGroup(cooked.RootGroup(), u8"Quality");
    core::TypeInfo const& record = engine::render::RenderQualitySource::StaticType();
    std::vector<core::Guid> ids;
    for (engine::render::RenderQualitySettings const& settings : levels)
    {
        ids.push_back(core::Guid(0x9a, ids.size() + 1));
        engine::render::RenderQualitySource source;
        source.settings = settings;
        std::string const label(foundation::testing::Text(settings.label.View()));
        foundation::content::Instance* made =
            cooked.NewInstance(*group, ids.back(), foundation::testing::View(label),
                               foundation::testing::View(std::string(record.typeNamespace)),
                               foundation::testing::View(std::string(record.name)));
        EXPECT_NE(made, nullptr) << label;
        if (made != nullptr)
        {
            EXPECT_EQ(made->WriteObject(source), core::ErrorCode::Ok) << label;
        }
    }
    ChangeProject(game,
                  [&ids](engine::project::ProjectSettings& settings)
                  {
                      for (core::Guid const& id : ids)
                          settings.qualityLevelIds.PushBack(id);
                  });
    return ids;
}

// The game offers the lowest level too, and opens a small window: a run
// given "--quality Lowest" draws next to nothing per frame.
inline void OfferTheLowestQualityInASmallWindow(std::string const& game)
{
    CookQualityLevels(game, {LowestQuality()});
    ChangeProject(game,
                  [](engine::project::ProjectSettings& settings)
                  {
                      settings.windowWidth = 320;
                      settings.windowHeight = 180;
                  });
}

} // namespace engine::player::testing
