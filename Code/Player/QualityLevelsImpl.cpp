/*
 * Rebuilds the list of offered levels from the project's ids, then chooses the start level from
 * that list.
 */
#include "Player/QualityLevels.h"

#include "Engine/Project/ProjectSettings.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderQuality.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Resource/ResourceManager.h"

namespace engine::runtime
{

core::Guid OfferQualityLevels(engine::render::RenderQualityChoice& choice,
                              engine::project::ProjectSettings const& project,
                              foundation::resource::ResourceManager& resources, core::Guid const& saved)
{
    choice.m_levels.Clear();
    for (core::Guid const& id : project.qualityLevelIds)
    {
        foundation::resource::Proxy<engine::render::RenderQualityLevel> const level =
            resources.Bind<engine::render::RenderQualityLevel>(id);
        // A level that does not bind costs only itself: the loop goes on, and the offered list
        // keeps the order of the rest.
        if (level.Get() == nullptr)
        {
            core::Logf(core::LogLevel::Warning, u8"Quality", u8"the quality level {} did not resolve; it is not offered",
                       id);
            continue;
        }
        engine::render::OfferedQualityLevel& offered = choice.m_levels.EmplaceBack();
        offered.guid = id;
        offered.settings = level.Get()->settings;
    }
    core::Guid const start = project.StartupQuality(saved);
    // Looks the pick up in the list just filled, so the loop must come first. With A and B listed
    // and B not bound, a start level of B gives the null GUID, although A is offered.
    choice.m_current = choice.Find(start) != nullptr ? start : core::Guid();
    return choice.m_current;
}

} // namespace engine::runtime
