/*
 * Passes one plugin list entry through a serializer, with the same code and key order for load and
 * save, and with the plugin's settings carried as raw bytes.
 */
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Runtime/Plugins/EnabledPlugin.h"

namespace foundation::runtime
{

void EnabledPlugin::Serialize(core::ISerializer& serializer)
{
    serializer.Key("id");
    serializer.Text(id);
    serializer.Key("path");
    serializer.Text(path);
    serializer.Key("platforms");
    core::Serialize(serializer, platforms);
    serializer.Key("settings");
    serializer.BeginObject();
    serializer.BeginFramedRegion();
    serializer.RawRemainder(settings);
    serializer.EndFramedRegion();
    serializer.EndObject();
}

} // namespace foundation::runtime
