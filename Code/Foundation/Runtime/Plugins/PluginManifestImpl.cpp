/*
 * Maps the manifest to and from keyed data and reads it from a plugin's folder. LoadPluginManifest
 * joins the path, opens the file and hands the stream to ReadPluginManifest, which lets the
 * Serialize methods walk the fields inside a version scope. Those methods return nothing, so
 * success is known only from the serializer's status at the end.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Runtime/Plugins/PluginManifest.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

namespace foundation::runtime
{

void PluginDependency::Serialize(core::ISerializer& serializer)
{
    // Each Key call names the value that follows it, so the two must stay paired; the same holds
    // in the other Serialize methods.
    serializer.Key("id");
    serializer.Text(id);
    serializer.Key("version");
    serializer.Text(version);
}

void PluginManifestPart::Serialize(core::ISerializer& serializer)
{
    serializer.Key("kind");
    serializer.Text(kind);
}

void PluginPlatform::Serialize(core::ISerializer& serializer)
{
    serializer.Key("platform");
    serializer.Text(platform);
    serializer.Key("deploy");
    core::Serialize(serializer, deploy);
}

PluginManifest::PluginManifest(core::IAllocator& allocator)
    : id(allocator), name(allocator), version(allocator), engineVersion(allocator), dependsOn(allocator),
      provides(allocator), parts(allocator), platforms(allocator)
{
}

core::TypeInfo const& PluginManifest::StaticType()
{
    // Built once, on the first call, and shared from then on, so its address is stable. The final
    // 1 is the data version.
    static core::TypeInfo const info = core::MakeTypeInfo<PluginManifest>("PluginManifest", "rtti::foundation::runtime",
                                                                          &core::ISerializable::StaticType(), 1);
    return info;
}

void PluginManifest::Serialize(core::ISerializer& serializer)
{
    serializer.Key("id");
    serializer.Text(id);
    serializer.Key("name");
    serializer.Text(name);
    serializer.Key("version");
    serializer.Text(version);
    serializer.Key("engineVersion");
    serializer.Text(engineVersion);
    serializer.Key("dependsOn");
    core::Serialize(serializer, dependsOn);
    serializer.Key("provides");
    core::Serialize(serializer, provides);
    serializer.Key("parts");
    core::Serialize(serializer, parts);
    serializer.Key("platforms");
    core::Serialize(serializer, platforms);
}

bool PluginManifest::HasPart(PluginPartKind kind) const
{
    // Parts hold their kind as text, so the comparison is made in text. A value outside the enum
    // gives an empty text, which no valid kind matches.
    StringView const text = PluginPartKindText(kind);
    for (PluginManifestPart const& part : parts)
        if (part.kind == text)
            return true;
    return false;
}

PluginPlatform const* PluginManifest::FindPlatform(StringView platformName) const
{
    // The first match wins. The pointer leads into platforms and becomes invalid when that array
    // changes or the manifest goes away.
    for (PluginPlatform const& entry : platforms)
        if (entry.platform == platformName)
            return &entry;
    return nullptr;
}

String JoinPluginPath(StringView left, StringView right, core::IAllocator& allocator)
{
    String path(left, allocator);
    // "plugins/a" and "plugins/a/" both give "plugins/a/Plugin.xml". An empty left side gets no
    // slash, which would turn the relative path into an absolute one.
    if (!left.IsEmpty() && left[left.Size() - 1] != u8'/' && left[left.Size() - 1] != u8'\\')
        path.PushBack(u8'/');
    path.Append(right);
    return path;
}

ErrorCode ReadPluginManifest(core::IStream& stream, PluginManifest& manifest)
{
    core::UniquePtr<core::SerializerContext> context = xml::XmlSerializerFactory()(stream, core::SerializeMode::Read);
    if (!context || context->serializer == nullptr)
        return ErrorCode::Internal;
    core::ISerializer& serializer = *context->serializer;
    // Opens the version scope that PopVersionScope closes below; the fields have to be read
    // between the two.
    core::BeginVersionedPayload(serializer, PluginManifest::StaticType());
    manifest.Serialize(serializer);
    serializer.PopVersionScope();
    // The cast is unchecked and relies on the factory's serializer deriving from core::Serializer.
    return static_cast<core::Serializer&>(serializer).GetStatus();
}

ErrorCode LoadPluginManifest(StringView folder, PluginManifest& manifest, core::IAllocator& allocator)
{
    String const path = JoinPluginPath(folder, StringView(u8"Plugin.xml", 10), allocator);
    core::FileStream stream(path, core::sys::FileMode::Read);
    // Tested before reading, so a file that does not open is told apart from one with bad content.
    if (!stream.IsValid())
        return ErrorCode::NotFound;
    return ReadPluginManifest(stream, manifest);
}

} // namespace foundation::runtime
