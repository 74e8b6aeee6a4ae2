/*
 * Registers the names and numbers of SettingsSource for reflection on the first call; the numbers
 * are written out here and must match the enum's.
 */
#include "Engine/Render/SettingsSource.h"

#include "Engine/Render/RenderReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace engine::render
{

void RttiRegisterEnum_SettingsSource()
{
    static bool const once = []
    {
        foundation::core::EnumBuilder<SettingsSource>("SettingsSource", detail::kReflectionNamespace)
            .Value("Scene", 0)
            .Value("Profile", 1)
            .Build();
        return true;
    }();
    (void)once;
}

} // namespace engine::render
