/*
 * Decides whether a manifest that has been read is acceptable to this engine, and supplies the
 * version and id rules for that. CheckPluginManifest works from the plugin's own id and versions
 * to its parts and dependencies, and stops at the first failure, for which Refuse writes the
 * sentence. The checks look at the manifest alone and consult no other plugin.
 */
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginVersions.h"

namespace foundation::runtime
{

namespace detail
{

bool ParsePluginVersion(StringView text, PluginVersion& version)
{
    core::u32 components[3] = {};
    usize count = 0;
    usize start = 0;
    // The loop runs one step past the last character so that the end closes a component just as a
    // dot does. For "1.20", index 1 stores 1 and moves start to 2, then index 4 stores 20; count
    // is 2 and patch stays 0.
    for (usize index = 0; index <= text.Size(); ++index)
    {
        bool const end = index == text.Size();
        if (!end && text[index] != u8'.')
        {
            if (text[index] < u8'0' || text[index] > u8'9')
                return false;
            continue;
        }
        // index == start means an empty component, as in "", ".1" or "1."; count == 3 means a
        // fourth one.
        if (index == start || count == 3)
            return false;
        // Only digits get this far, so a sign never reaches ParseInt. The missing value covers
        // numbers it cannot hold, the comparison those beyond 32 bits.
        core::Optional<core::i64> const value = core::ParseInt(text.SubStr(start, index - start));
        if (!value.HasValue() || value.Value() > 0xFFFFFFFFll)
            return false;
        components[count++] = static_cast<core::u32>(value.Value());
        start = index + 1;
    }
    if (count < 2)
        return false;
    // Written only on success; a refused text leaves the caller's version as it was.
    version = PluginVersion{components[0], components[1], components[2]};
    return true;
}

bool EngineServes(PluginVersion const& host, PluginVersion const& needed)
{
    if (host.major != needed.major)
        return false;
    // Under major 0 a minor step counts as a break: host 0.3.5 serves 0.3.2, but neither 0.2.9 nor
    // 0.4.0.
    if (host.major == 0)
        return host.minor == needed.minor && host.patch >= needed.patch;
    // A higher minor outweighs the patch: host 1.4.0 serves 1.3.9, while 1.3.8 does not.
    return host.minor > needed.minor || (host.minor == needed.minor && host.patch >= needed.patch);
}

bool AtLeast(PluginVersion const& actual, PluginVersion const& required)
{
    // A higher major is enough here, unlike in EngineServes: 2.0.0 is at least 1.9.9.
    if (actual.major != required.major)
        return actual.major > required.major;
    if (actual.minor != required.minor)
        return actual.minor > required.minor;
    return actual.patch >= required.patch;
}

bool IsPluginId(StringView id)
{
    if (id.IsEmpty() || id[0] < u8'a' || id[0] > u8'z')
        return false;
    for (char8_t unit : id)
    {
        bool const letter = unit >= u8'a' && unit <= u8'z';
        bool const digit = unit >= u8'0' && unit <= u8'9';
        if (!letter && !digit && unit != u8'_')
            return false;
    }
    return true;
}

} // namespace detail

namespace
{

// Returns false so that a check can report and fail in one statement. The sentence is formatted
// apart and then moved in, so arguments may even refer to the old error text.
template <typename... Args>
bool Refuse(String& error, char8_t const* format, Args const&... args)
{
    String sentence(error.GetAllocator());
    core::FormatToV(sentence, format, args...);
    error = static_cast<String&&>(sentence);
    return false;
}

} // namespace

bool CheckPluginManifest(PluginManifest const& manifest, StringView engineVersion, String& error)
{
    StringView const id = manifest.id;
    detail::PluginVersion parsed;
    if (!detail::IsPluginId(id))
        return Refuse(error,
                      u8"plugin id '{}' is not lower case letters, digits and underscores starting with a letter", id);
    if (!detail::ParsePluginVersion(manifest.version, parsed))
        return Refuse(error, u8"plugin '{}': version '{}' is not major.minor[.patch]", id, manifest.version);
    detail::PluginVersion needed;
    if (!detail::ParsePluginVersion(manifest.engineVersion, needed))
        return Refuse(error, u8"plugin '{}': engineVersion '{}' is not major.minor[.patch]", id,
                      manifest.engineVersion);
    detail::PluginVersion host;
    // A host version that does not parse is refused with the same sentence as one that does not
    // fit.
    if (!detail::ParsePluginVersion(engineVersion, host) || !detail::EngineServes(host, needed))
        return Refuse(error, u8"plugin '{}' needs engine {}; this engine is {}", id, manifest.engineVersion,
                      engineVersion);
    for (usize index = 0; index < manifest.parts.Size(); ++index)
    {
        String const& kind = manifest.parts[index].kind;
        PluginPartKind known;
        if (!ParsePluginPartKind(kind, known))
            return Refuse(error, u8"plugin '{}': unknown part kind '{}' (Engine, Pipeline, Tooling or Editor)", id,
                          kind);
        // Comparing texts suffices, because ParsePluginPartKind accepts exactly one spelling per
        // kind.
        for (usize earlier = 0; earlier < index; ++earlier)
            if (manifest.parts[earlier].kind == kind)
                return Refuse(error, u8"plugin '{}': part '{}' is listed twice", id, kind);
    }
    for (PluginDependency const& dependency : manifest.dependsOn)
    {
        // Only the form is judged, plus that a plugin does not depend on itself; whether the
        // dependency is present is not decided here.
        if (!detail::IsPluginId(dependency.id) || dependency.id == id)
            return Refuse(error, u8"plugin '{}': dependency '{}' is not another plugin's id", id, dependency.id);
        detail::PluginVersion required;
        if (!detail::ParsePluginVersion(dependency.version, required))
            return Refuse(error, u8"plugin '{}': dependency '{}' version '{}' is not major.minor[.patch]", id,
                          dependency.id, dependency.version);
    }
    return true;
}

} // namespace foundation::runtime
