#pragma once
// Manifests made in a line, their "Plugin.xml" text, and a payload written
// and read back through either serializer form.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Runtime/Plugins/PluginManifest.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace foundation::runtime::testing
{

using foundation::testing::Text;
using foundation::testing::View;

inline core::String S(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

struct ManifestFields
{
    char const* id = "alpha";
    char const* version = "1.0";
    char const* engineVersion = "0.1";
    std::initializer_list<char const*> parts = {"Engine"};
    std::initializer_list<char const*> platforms = {"Linux64"};
    // Pairs of id and lowest version.
    std::initializer_list<std::pair<char const*, char const*>> dependsOn = {};
    std::initializer_list<char const*> provides = {};
};

inline void Fill(PluginManifest& manifest, ManifestFields const& fields)
{
    manifest.id = S(fields.id);
    manifest.name = S("A plugin");
    manifest.version = S(fields.version);
    manifest.engineVersion = S(fields.engineVersion);
    for (char const* kind : fields.parts)
        manifest.parts.PushBack(PluginManifestPart{S(kind)});
    for (char const* platform : fields.platforms)
    {
        PluginPlatform& entry = manifest.platforms.EmplaceBack();
        entry.platform = S(platform);
    }
    for (auto const& dependency : fields.dependsOn)
        manifest.dependsOn.PushBack(PluginDependency{S(dependency.first), S(dependency.second)});
    for (char const* feature : fields.provides)
        manifest.provides.PushBack(S(feature));
}

inline core::UniquePtr<PluginManifest> MakeManifest(ManifestFields const& fields)
{
    core::UniquePtr<PluginManifest> manifest = core::MakeUnique<PluginManifest>(core::DefaultAllocator());
    Fill(*manifest, fields);
    return manifest;
}

// Writes `value` as a versioned payload of `type` (or as a bare value without
// one) and reads it back into `into`; the status of the read.
template <typename T>
core::ErrorCode RoundTrip(core::SerializerFactory const& factory, core::TypeInfo const* type, T& value, T& into,
                          std::string* written = nullptr)
{
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::UniquePtr<core::SerializerContext> writing = factory(stream, core::SerializeMode::Write);
        if (type != nullptr)
            core::BeginVersionedPayload(*writing->serializer, *type);
        value.Serialize(*writing->serializer);
        if (type != nullptr)
            writing->serializer->PopVersionScope();
        writing->Flush(stream);
    }
    if (written != nullptr)
    {
        core::Span<std::byte const> bytes = stream.Bytes();
        written->assign(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
    }
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> reading = factory(stream, core::SerializeMode::Read);
    if (type != nullptr)
        core::BeginVersionedPayload(*reading->serializer, *type);
    into.Serialize(*reading->serializer);
    if (type != nullptr)
        reading->serializer->PopVersionScope();
    return static_cast<core::Serializer*>(reading->serializer)->GetStatus();
}

// The "Plugin.xml" text of a manifest.
inline std::string ManifestXml(PluginManifest& manifest)
{
    PluginManifest ignored;
    std::string text;
    RoundTrip(xml::XmlSerializerFactory(), &PluginManifest::StaticType(), manifest, ignored, &text);
    return text;
}

inline std::string ManifestXml(ManifestFields const& fields)
{
    PluginManifest manifest;
    Fill(manifest, fields);
    return ManifestXml(manifest);
}

} // namespace foundation::runtime::testing
