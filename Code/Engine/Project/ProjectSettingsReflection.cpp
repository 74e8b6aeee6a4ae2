#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace engine::project
{

namespace core = foundation::core;

namespace
{

constexpr char const* kNamespace = "rtti::engine::project";

using Builder = core::TypeBuilder<ProjectSettings>;

void Labelled(Builder& builder, char const* label, char const* category)
{
    builder.PropAttribute("label", String(reinterpret_cast<char8_t const*>(label)));
    builder.PropAttribute("category", String(reinterpret_cast<char8_t const*>(category)));
}

// An asset picker: "assetType", "emptyText" and, when given, "summary".
void AssetPicker(Builder& builder, char const* assetType, char const* emptyText, char const* summary = nullptr)
{
    builder.PropAttribute("assetType", String(reinterpret_cast<char8_t const*>(assetType)));
    builder.PropAttribute("emptyText", String(reinterpret_cast<char8_t const*>(emptyText)));
    if (summary != nullptr)
        builder.PropAttribute("summary", String(reinterpret_cast<char8_t const*>(summary)));
}

void Range(Builder& builder, float minimum, float maximum, float step)
{
    builder.PropAttribute("range", core::Float4(minimum, maximum, step, 0.0f));
}

} // namespace

void RttiRegisterEnum_WindowMode()
{
    static bool const rttiOnce = []
    {
        core::EnumBuilder<WindowMode> builder("WindowMode", kNamespace);
        builder.Value("Windowed", 0).Value("Fullscreen", 1).Value("Borderless", 2);
        builder.Build();
        core::GlobalTypeRegistry().Register(core::TypeOf<WindowMode>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)rttiOnce;
}

core::TypeInfo const& ProjectSettings::StaticType()
{
    static core::TypeData rttiTypeData = []
    {
        core::RegisterCoreTypes();
        core::RegisterArrayType<Guid>();
        RttiRegisterEnum_WindowMode();

        Builder builder("ProjectSettings", kNamespace, &core::ISerializable::StaticType());
        builder.dataVersion = 12;
        builder.minDataVersion = 9;
        builder.readsOlderVersions = true;

        builder.Property<&ProjectSettings::name>("name");
        Labelled(builder, "Name", "General");
        builder.Property<&ProjectSettings::defaultSceneId>("defaultSceneId");
        Labelled(builder, "Default scene", "Startup");
        AssetPicker(builder, "SceneDocument", "(none)", "Default scene");
        builder.Property<&ProjectSettings::startupScriptId>("startupScriptId");
        Labelled(builder, "Startup script", "Startup");
        AssetPicker(builder, "ScriptClassAsset", "(none)", "Startup script");
        builder.Property<&ProjectSettings::defaultInputMapId>("defaultInputMapId");
        Labelled(builder, "Default input map", "Startup");
        AssetPicker(builder, "InputMapAsset", "(none)", "Input map");
        builder.Property<&ProjectSettings::defaultBusLayoutId>("defaultBusLayoutId");
        Labelled(builder, "Default bus layout", "Audio");
        AssetPicker(builder, "AudioBusLayoutAsset", "(built-in)");
        builder.Property<&ProjectSettings::defaultUiFontId>("defaultUiFontId");
        Labelled(builder, "Default UI font", "UI");
        AssetPicker(builder, "FontAsset", "(built-in)", "UI font");
        builder.Property<&ProjectSettings::uiFontIds>("uiFontIds");
        Labelled(builder, "Other UI fonts", "UI");
        AssetPicker(builder, "FontAsset", "(none)");
        builder.Property<&ProjectSettings::guiStyleSheetIds>("guiStyleSheetIds");
        Labelled(builder, "GUI sheets", "UI");
        AssetPicker(builder, "GuiStyleSheetAsset", "(none)");
        builder.Property<&ProjectSettings::guiLoadingDocumentId>("guiLoadingDocumentId");
        Labelled(builder, "Loading screen", "Startup");
        AssetPicker(builder, "GuiDocumentAsset", "(built-in)");
        builder.Property<&ProjectSettings::renderWidth>("renderWidth");
        Labelled(builder, "Render width", "Display");
        Range(builder, 0.0f, 16384.0f, 1.0f);
        builder.Property<&ProjectSettings::renderHeight>("renderHeight");
        Labelled(builder, "Render height", "Display");
        Range(builder, 0.0f, 16384.0f, 1.0f);
        builder.Property<&ProjectSettings::renderFit>("renderFit");
        Labelled(builder, "Render fit", "Display");
        builder.Property<&ProjectSettings::windowWidth>("windowWidth");
        Labelled(builder, "Window width", "Display");
        Range(builder, 1.0f, 16384.0f, 1.0f);
        builder.Property<&ProjectSettings::windowHeight>("windowHeight");
        Labelled(builder, "Window height", "Display");
        Range(builder, 1.0f, 16384.0f, 1.0f);
        builder.Property<&ProjectSettings::windowMode>("windowMode");
        Labelled(builder, "Window mode", "Display");
        builder.Property<&ProjectSettings::windowResizable>("windowResizable");
        Labelled(builder, "Window resizable", "Display");
        builder.Property<&ProjectSettings::orientation>("orientation");
        Labelled(builder, "Orientation", "Display");
        builder.Property<&ProjectSettings::qualityLevelIds>("qualityLevelIds");
        Labelled(builder, "Quality levels", "Quality");
        AssetPicker(builder, "RenderQualityAsset", "(none)");
        builder.Property<&ProjectSettings::defaultQualityId>("defaultQualityId");
        Labelled(builder, "Default quality", "Quality");
        AssetPicker(builder, "RenderQualityAsset", "(the last level)");
        return builder.Build();
    }();
    return rttiTypeData.info;
}

} // namespace engine::project
