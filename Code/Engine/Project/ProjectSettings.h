#pragma once
// The project manifest: the game's name, its startup assets, render size and
// window, quality levels and the plugins it enables. An editor project keeps
// it in "Project.xml", an exported game in "player.xml"; both hold one payload
// of the XML form of the serializer.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Runtime/Plugins/EnabledPlugin.h"

namespace foundation::vfs
{
class IFileSystem;
}

namespace engine::project
{

using foundation::core::ErrorCode;
using foundation::core::Guid;
using foundation::core::String;
using foundation::core::StringView;
using foundation::core::u32;
using foundation::core::u8;
using foundation::core::usize;

inline constexpr char8_t kSourceAssetExtension[] = u8".xasset";
inline constexpr char8_t kCookedAssetExtension[] = u8".rasset";
inline constexpr char8_t kEngineVersionDisplay[] = u8"0.1.0-beta.4";
// The project folder of plugin packages.
inline constexpr char8_t kProjectPluginsDir[] = u8"Plugins";

enum class WindowMode : u8
{
    Windowed = 0,
    Fullscreen = 1,
    Borderless = 2,
};

// "WindowMode" in "rtti::engine::project"; once.
void RttiRegisterEnum_WindowMode();

class ProjectSettings final : public foundation::core::ISerializable
{
public:
    // "ProjectSettings" in "rtti::engine::project", data version 12, reading
    // versions back to 9.
    static foundation::core::TypeInfo const& StaticType();
    foundation::core::TypeInfo const& GetType() const override { return StaticType(); }
    // Keys missing from a document keep the values the object has.
    void Serialize(foundation::core::ISerializer& serializer) override;

    foundation::runtime::EnabledPlugin* FindPlugin(StringView id);
    // "1280 × 720, windowed", "... fullscreen", or for Borderless "borderless,
    // the display's size".
    String WindowSummary() const;
    bool HasRenderResolution() const { return renderWidth != 0 && renderHeight != 0; }
    bool IsQualityLevel(Guid const& id) const;
    // The saved level when it is listed, else the listed default, else the
    // last listed level (zero when none is listed).
    Guid StartupQuality(Guid const& saved) const;
    // Rewrites the content paths kept beside the startup scene and script ids.
    void RefreshPathMirrors(foundation::core::Function<String(Guid const&)> const& pathOf);

    // The plugin entry that stands for an old project's native module:
    // 'build/libMyGame.so' gives id 'mygame' and path 'Plugins/MyGame'; a
    // library without a base name gives an entry with every field empty.
    static foundation::runtime::EnabledPlugin NativeModulePackageEntry(StringView libraryPath);

    String name;
    String engineVersion;
    Guid defaultSceneId;
    // Content path of defaultSceneId, kept for tools.
    String defaultScene;
    Guid startupScriptId;
    String startupScript;
    Guid defaultInputMapId;
    // Zero: the built-in layout.
    Guid defaultBusLayoutId;
    // Zero: the built-in font.
    Guid defaultUiFontId;
    foundation::core::Array<Guid> uiFontIds;
    foundation::core::Array<Guid> guiStyleSheetIds;
    Guid guiLoadingDocumentId;
    // 0: no fixed render resolution.
    u32 renderWidth = 0;
    u32 renderHeight = 0;
    foundation::core::FitMode renderFit = foundation::core::FitMode::Letterbox;
    u32 windowWidth = 1280;
    u32 windowHeight = 720;
    WindowMode windowMode = WindowMode::Windowed;
    bool windowResizable = true;
    foundation::core::ScreenOrientation orientation = foundation::core::ScreenOrientation::Any;
    foundation::core::Array<foundation::runtime::EnabledPlugin> plugins;
    foundation::core::Array<Guid> qualityLevelIds;
    // Zero: the last level.
    Guid defaultQualityId;
    // Read from data versions 9 to 11 only; nothing uses it.
    u32 legacyMsaaSamples = 0;
};

// A plugin id made from a file or project name: 'A' to 'Z' lowered, letters
// and digits kept, every other byte '_', and "game_" in front unless the
// result begins with a letter ('3D Racer' gives 'game_3d_racer').
String PluginIdFromName(StringView name);

// Reads `fileName` from `files` into `settings`. NotFound without the file;
// otherwise the serializer's status (InvalidArgument for an unreadable or
// ill-formed file, NotSupported for another data version). A failed load
// leaves `settings` as it was. Logs nothing.
ErrorCode LoadProjectSettings(foundation::vfs::IFileSystem& files, ProjectSettings& settings, StringView fileName);

} // namespace engine::project
