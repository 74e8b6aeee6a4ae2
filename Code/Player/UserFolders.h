#pragma once
// The per-user folder of the engine: "quoravelengine" in the user data
// directory, or relative to the working directory when there is none.
#include "Foundation/Core/Text/String.h"

namespace engine::player
{

foundation::core::String UserEngineFolder();
// Where compiled shaders are kept between runs: "quoravelengine/shaders" in
// the user cache directory ($XDG_CACHE_HOME, else $HOME/.cache); empty, and
// so no such cache, when neither is set.
foundation::core::String ShaderCacheFolder();
// Where the graphics device keeps its pipeline cache between runs:
// "quoravelengine/pipeline-cache.bin" in the user cache directory; empty when
// there is none.
foundation::core::String PipelineCacheFile();
// Where the script back end keeps the keys of the modules its trial builds
// finished: "quoravelengine/script-trials.bin" in the user cache directory;
// empty when there is none.
foundation::core::String ScriptTrialRecordFile();
// Where profile captures go: the per-user folder and "/profiles".
foundation::core::String ProfileCaptureFolder();

// The game's name as one file-name component inside the per-user folder:
// without '/', '\' and control bytes and without leading dots, "project"
// when nothing is left. A game named "../../x" keeps its files as "x".
foundation::core::String GameFileStem(foundation::core::StringView projectName);
// The stem followed by ".user.settings.xml".
foundation::core::String UserSettingsFileName(foundation::core::StringView projectName);
// The per-user folder joined with the stem followed by ".save.xml".
foundation::core::String SaveFilePath(foundation::core::StringView projectName);

} // namespace engine::player
