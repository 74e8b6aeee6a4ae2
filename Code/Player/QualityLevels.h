#pragma once
// The render quality levels a game lists in its project settings, made at
// launch into the levels its run offers, with the level to start with.
#include "Foundation/Core/Guid.h"

namespace engine::project
{
class ProjectSettings;
}

namespace engine::render
{
class RenderQualityChoice;
}

namespace foundation::resource
{
class ResourceManager;
}

namespace engine::runtime
{

namespace core = foundation::core;

// Replaces the choice's levels with the project's listed levels that bind as
// quality levels, in project order (an id listed twice is offered twice);
// each that does not is reported on "Quality" and left out. The start level
// is the project's pick for `saved`; it becomes the chosen level when it is
// offered, else none is chosen. Returns the chosen id, null for none.
core::Guid OfferQualityLevels(engine::render::RenderQualityChoice& choice,
                              engine::project::ProjectSettings const& project,
                              foundation::resource::ResourceManager& resources, core::Guid const& saved);

} // namespace engine::runtime
