#pragma once
// The per-user folder of the engine: "quoravelengine" in the user data
// directory, or relative to the working directory when there is none.
#include "Foundation/Core/Text/String.h"

namespace engine::player
{

foundation::core::String UserEngineFolder();
// Where profile captures go: the per-user folder and "/profiles".
foundation::core::String ProfileCaptureFolder();

} // namespace engine::player
