/*
 * Reads and writes a project's settings as keyed values, brings files of data versions 9 to 11 up
 * to the present shape, and answers questions about the loaded values. LoadProjectSettings() opens
 * the file, lets an XML serializer drive ProjectSettings::Serialize() on a copy, and hands the
 * copy over when the status is Ok. A native module path from an older file passes through
 * NativeModulePackageEntry() and PluginIdFromName() to become a plugin entry.
 */
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Vfs/IFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

namespace engine::project
{

namespace core = foundation::core;

using core::ISerializer;
using core::ScalarKind;
using foundation::runtime::EnabledPlugin;

namespace
{

// StaticType() sets the same number as builder.dataVersion; the two are separate constants, so
// raise them together.
constexpr u32 kDataVersion = 12;

void TextKey(ISerializer& serializer, char const* key, String& value)
{
    serializer.Key(key);
    serializer.Text(value);
}

void GuidKey(ISerializer& serializer, char const* key, Guid& value)
{
    serializer.Key(key);
    serializer.GuidValue(value);
}

// The stored kind follows from T at compile time, so changing a member's type also changes how its
// key is stored.
template <typename T>
void ScalarKey(ISerializer& serializer, char const* key, T& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::detail::ScalarKindOf<T>::kKind);
}

template <typename T>
void ArrayKey(ISerializer& serializer, char const* key, core::Array<T>& values)
{
    serializer.Key(key);
    core::Serialize(serializer, values);
}

// An enumeration stored as a scalar of another width.
template <typename Stored, typename E>
void EnumKey(ISerializer& serializer, char const* key, E& value)
{
    // A write needs the current number in `stored`; a read fills `stored` and not `value`, hence
    // the copy back below.
    Stored stored = static_cast<Stored>(value);
    ScalarKey(serializer, key, stored);
    if (serializer.Mode() == core::SerializeMode::Read)
        value = static_cast<E>(stored);
}

bool IsSettingsPathSeparator(char8_t unit)
{
    return unit == u8'/' || unit == u8'\\';
}

} // namespace

// One routine serves both directions. The current keys down to "defaultUiFontId" are handled
// without asking HasKey(), while those from "uiFontIds" on go through present(), which is true for
// each key when writing.
void ProjectSettings::Serialize(ISerializer& serializer)
{
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    u32 const version = reading ? serializer.Version() : kDataVersion;
    // Keys of later versions are optional when reading: a missing one keeps
    // the value the object has.
    auto const present = [&](char const* key) { return !reading || serializer.HasKey(key); };

    TextKey(serializer, "name", name);
    TextKey(serializer, "engineVersion", engineVersion);
    GuidKey(serializer, "defaultSceneId", defaultSceneId);
    TextKey(serializer, "defaultScene", defaultScene);
    TextKey(serializer, "startupScript", startupScript);
    String nativeModule;
    if (reading && (version == 9 || version == 10))
        TextKey(serializer, "nativeModule", nativeModule);
    GuidKey(serializer, "defaultInputMapId", defaultInputMapId);
    GuidKey(serializer, "defaultBusLayoutId", defaultBusLayoutId);
    if (reading && version == 9)
    {
        // Read into a throwaway Guid, as no member receives this value.
        Guid discarded;
        GuidKey(serializer, "defaultUiThemeId", discarded);
    }
    GuidKey(serializer, "startupScriptId", startupScriptId);
    GuidKey(serializer, "defaultUiFontId", defaultUiFontId);
    if (reading && version == 9)
    {
        Guid discarded;
        GuidKey(serializer, "loadingDocumentId", discarded);
    }
    // Read from versions 9 to 11 and not written, so saving drops the key.
    if (reading && version >= 9 && version <= 11)
        ScalarKey(serializer, "renderMsaaSamples", legacyMsaaSamples);

    if (present("uiFontIds"))
        ArrayKey(serializer, "uiFontIds", uiFontIds);
    if (present("renderWidth"))
        ScalarKey(serializer, "renderWidth", renderWidth);
    if (present("renderHeight"))
        ScalarKey(serializer, "renderHeight", renderHeight);
    if (present("renderFit"))
        EnumKey<core::i32>(serializer, "renderFit", renderFit);
    if (present("windowWidth"))
        ScalarKey(serializer, "windowWidth", windowWidth);
    if (present("windowHeight"))
        ScalarKey(serializer, "windowHeight", windowHeight);
    if (present("windowMode"))
        EnumKey<u8>(serializer, "windowMode", windowMode);
    if (present("windowResizable"))
        ScalarKey(serializer, "windowResizable", windowResizable);
    if (present("orientation"))
        EnumKey<core::i32>(serializer, "orientation", orientation);
    if (present("guiStyleSheetIds"))
        ArrayKey(serializer, "guiStyleSheetIds", guiStyleSheetIds);
    if (present("guiLoadingDocumentId"))
        GuidKey(serializer, "guiLoadingDocumentId", guiLoadingDocumentId);
    if (present("plugins"))
        ArrayKey(serializer, "plugins", plugins);
    if (present("qualityLevelIds"))
        ArrayKey(serializer, "qualityLevelIds", qualityLevelIds);
    if (present("defaultQualityId"))
        GuidKey(serializer, "defaultQualityId", defaultQualityId);

    // Each write leaves here, as does a read without a native module; code added below would run
    // for the conversion alone.
    if (nativeModule.IsEmpty())
        return;
    // Comes after "plugins" has been read so that FindPlugin() sees the file's own entries: one
    // with the same id wins and no duplicate is added.
    EnabledPlugin entry = NativeModulePackageEntry(nativeModule);
    if (!entry.id.IsEmpty() && FindPlugin(entry.id) == nullptr)
        plugins.PushBack(static_cast<EnabledPlugin&&>(entry));
}

EnabledPlugin* ProjectSettings::FindPlugin(StringView id)
{
    for (EnabledPlugin& plugin : plugins)
        if (plugin.id == id)
            return &plugin;
    return nullptr;
}

String ProjectSettings::WindowSummary() const
{
    if (windowMode == WindowMode::Borderless)
        return String(u8"borderless, the display's size");
    String summary;
    // A 1280 by 720 window that is not fullscreen gives "1280 × 720, windowed".
    core::FormatToV(summary, u8"{} \u00D7 {}, {}", windowWidth, windowHeight,
                    StringView(windowMode == WindowMode::Fullscreen ? u8"fullscreen" : u8"windowed"));
    return summary;
}

bool ProjectSettings::IsQualityLevel(Guid const& id) const
{
    for (Guid const& level : qualityLevelIds)
        if (level == id)
            return true;
    return false;
}

// Tries the saved choice, then the project default, then the last level; without levels the result
// is a nil Guid. An id counts only while it is in the list: with levels A, B, C, default B and a
// saved X, the result is B, and with a nil default it is C.
Guid ProjectSettings::StartupQuality(Guid const& saved) const
{
    if (!saved.IsNil() && IsQualityLevel(saved))
        return saved;
    if (!defaultQualityId.IsNil() && IsQualityLevel(defaultQualityId))
        return defaultQualityId;
    if (qualityLevelIds.IsEmpty())
        return Guid();
    return qualityLevelIds.Back();
}

// A nil id clears its path without calling pathOf; otherwise the result of pathOf replaces the old
// path, even when it is empty.
void ProjectSettings::RefreshPathMirrors(core::Function<String(Guid const&)> const& pathOf)
{
    defaultScene = defaultSceneId.IsNil() ? String() : pathOf(defaultSceneId);
    startupScript = startupScriptId.IsNil() ? String() : pathOf(startupScriptId);
}

// For "bin/libgame.so", start is 4 and base is "libgame.so" with its dot at 7, so SubStr(3, 4)
// leaves "game". "game.v2.dll" keeps "game.v2" in the path but gets the id "game_v2".
EnabledPlugin ProjectSettings::NativeModulePackageEntry(StringView libraryPath)
{
    usize start = 0;
    for (usize index = 0; index < libraryPath.Size(); ++index)
        if (IsSettingsPathSeparator(libraryPath[index]))
            start = index + 1;
    StringView base = libraryPath.SubStr(start, libraryPath.Size() - start);
    // The size stands for "no dot"; a later dot overwrites an earlier one, so only the last
    // extension is cut.
    usize dot = base.Size();
    for (usize index = 0; index < base.Size(); ++index)
        if (base[index] == u8'.')
            dot = index;
    if (dot < base.Size())
    {
        StringView const extension = base.SubStr(dot + 1, base.Size() - dot - 1);
        // Six units is the length of "lib.so", which puts the dot at 3 or later, so dot - 3 cannot
        // wrap below zero.
        bool const sharedObject =
            extension == StringView(u8"so", 2) && base.Size() >= 6 && base.SubStr(0, 3) == StringView(u8"lib", 3);
        base = sharedObject ? base.SubStr(3, dot - 3) : base.SubStr(0, dot);
    }
    EnabledPlugin entry;
    // Reached with "bin/", ".so" or "lib.so"; the empty id tells Serialize() to add nothing.
    if (base.IsEmpty())
        return entry;
    entry.id = PluginIdFromName(base);
    core::FormatToV(entry.path, u8"{}/{}", StringView(kProjectPluginsDir), base);
    return entry;
}

// Works on single UTF-8 units, so a two-byte character becomes two underscores. "My-Game2" gives
// "my_game2" and "2D" gives "game_2d". Different names can share an id, as "My Game" and "my_game"
// do.
String PluginIdFromName(StringView name)
{
    String id;
    for (char8_t unit : name)
    {
        if (unit >= u8'A' && unit <= u8'Z')
            id.PushBack(static_cast<char8_t>(unit - u8'A' + u8'a'));
        else if ((unit >= u8'a' && unit <= u8'z') || (unit >= u8'0' && unit <= u8'9'))
            id.PushBack(unit);
        else
            id.PushBack(u8'_');
    }
    if (id.IsEmpty() || id[0] < u8'a' || id[0] > u8'z')
        id.Insert(0, StringView(u8"game_", 5));
    return id;
}

ErrorCode LoadProjectSettings(foundation::vfs::IFileSystem& files, ProjectSettings& settings, StringView fileName)
{
    // Declared before the context that is built on it, and so destroyed after it.
    core::UniquePtr<core::IStream> stream = files.Open(fileName, core::sys::FileMode::Read);
    if (!stream)
        return ErrorCode::NotFound;
    core::UniquePtr<core::SerializerContext> context =
        foundation::xml::XmlSerializerFactory()(*stream, core::SerializeMode::Read);
    if (!context || context->serializer == nullptr)
        return ErrorCode::Internal;
    ISerializer& serializer = *context->serializer;
    // A failed XML read goes on storing the values it finds, so it reads into
    // a copy: a damaged file must not leave half of itself in `settings`.
    ProjectSettings read(settings);
    // Opens the version scope that Serialize() relies on for Version(); PopVersionScope() closes
    // it again.
    core::BeginVersionedPayload(serializer, ProjectSettings::StaticType());
    read.Serialize(serializer);
    serializer.PopVersionScope();
    // The calls above return no error, so the status is what decides. The cast is unchecked and
    // relies on the XML factory's serializer deriving from core::Serializer.
    ErrorCode const status = static_cast<core::Serializer&>(serializer).GetStatus();
    if (status == ErrorCode::Ok)
        settings = read;
    return status;
}

} // namespace engine::project
