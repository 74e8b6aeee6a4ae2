#pragma once
// One entry of a project's plugin list: which plugin, where its folder is, on
// which platforms the project wants it, and the plugin's own settings, which
// the host keeps without reading them.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{
class ISerializer;
}

namespace foundation::runtime
{

struct EnabledPlugin
{
    core::String id;
    // Relative to the project folder, or as it stands when it begins with '/'
    // or a backslash; empty when the plugin is not looked for on disk.
    core::String path;
    // Empty: wherever the plugin supports.
    core::Array<core::String> platforms;
    // As stored: the bytes of a framed region in the binary form, the XML of
    // the settings object's children in the XML form.
    core::Array<core::u8> settings;

    // "settings" is an object holding one framed region, captured and written
    // back whole, so settings the host cannot read survive a load and a save.
    void Serialize(core::ISerializer& serializer);
};

} // namespace foundation::runtime
