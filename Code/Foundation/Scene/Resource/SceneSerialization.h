#pragma once
// The one operation that moves a whole scene to or from a scene stream. The
// serializer's mode is the direction; reading adds to the scene. Records of
// types this build cannot read are kept and written back unchanged in the
// encoding they were read in.
#include "Foundation/Scene/Resource/SceneStream.h"

namespace foundation::core
{
class ISerializer;
}

namespace foundation::scene
{

class Scene;

// `encoding` must be the serializer's. `mode` and `writeSettings` matter only
// when writing; reading follows the stream's "prefabMode". The outcome is
// the serializer's status.
void SerializeScene(core::ISerializer& serializer, Scene& scene, ScenePrefabMode mode, bool writeSettings,
                    SceneStreamEncoding encoding);

} // namespace foundation::scene
