#pragma once
// Where a scene-wide settings record takes its values from: the scene's own
// record or a shared profile asset it references.
#include "Foundation/Core/Base.h"

namespace engine::render
{

enum class SettingsSource : foundation::core::u8
{
    Scene = 0,
    Profile = 1,
};

// Once per process.
void RttiRegisterEnum_SettingsSource();

} // namespace engine::render
