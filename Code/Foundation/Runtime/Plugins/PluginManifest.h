#pragma once
// The manifest of a plugin, "Plugin.xml" in the plugin's folder: its id,
// versions, the plugins it needs, the features it provides, its parts and
// its platforms. Reading never checks the values; the plugin host does.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"

namespace foundation::core
{
class IStream;
class ISerializer;
} // namespace foundation::core

namespace foundation::runtime
{

using core::ErrorCode;

struct PluginDependency
{
    String id;
    // The lowest acceptable version of that plugin.
    String version;

    void Serialize(core::ISerializer& serializer);
};

struct PluginManifestPart
{
    // A part kind's text; unknown texts are refused by the checks, not here.
    String kind;

    void Serialize(core::ISerializer& serializer);
};

struct PluginPlatform
{
    // Compared byte for byte with the host's platform name.
    String platform;
    // Carried along, never interpreted by the host.
    core::Array<String> deploy;

    void Serialize(core::ISerializer& serializer);
};

class PluginManifest final : public core::ISerializable
{
public:
    explicit PluginManifest(core::IAllocator& allocator = core::DefaultAllocator());

    // "PluginManifest" in "rtti::foundation::runtime", data version 1.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Every key is required when reading.
    void Serialize(core::ISerializer& serializer) override;

    bool HasPart(PluginPartKind kind) const;
    PluginPlatform const* FindPlatform(StringView platformName) const;

    String id;
    String name;
    String version;
    String engineVersion;
    core::Array<PluginDependency> dependsOn;
    // No two loaded plugins may provide the same name.
    core::Array<String> provides;
    core::Array<PluginManifestPart> parts;
    core::Array<PluginPlatform> platforms;
};

// The left side, then '/' unless it is empty or ends in '/' or a backslash, then
// the right side.
String JoinPluginPath(StringView left, StringView right, core::IAllocator& allocator);

// Reads one versioned manifest payload in the XML form. InvalidArgument for a
// stream that cannot be read whole or is not well-formed XML, NotFound for a
// missing key, Internal when no serializer can be made. Fields read before a
// failure stay; callers discard a manifest that did not read.
ErrorCode ReadPluginManifest(core::IStream& stream, PluginManifest& manifest);
// "Plugin.xml" in the folder (the working directory for an empty folder);
// NotFound when it cannot be opened.
ErrorCode LoadPluginManifest(StringView folder, PluginManifest& manifest, core::IAllocator& allocator);

} // namespace foundation::runtime
