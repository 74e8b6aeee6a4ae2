/*
 * Describes ProjectSettings and WindowMode to the reflection system: the data versions that can be
 * read, and the properties with their labels, categories, asset pickers and ranges. StaticType()
 * builds the description on its first call, after registering types the properties use, and
 * LoadProjectSettings() passes it on when it begins the versioned payload. The stored keys are set
 * by Serialize() and not by this list: `plugins`, for one, is stored but has no property here.
 */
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

// A property with its "label" and "category".
template <auto Member>
void LabelledProperty(Builder& builder, char const* name, char const* label, char const* category)
{
    // Property() comes first because attributes attach to the property added last. AssetPicker()
    // and Range() count on the same rule, so their calls directly follow the property they
    // describe.
    builder.Property<Member>(name);
    // The attribute text is made of char8_t, so the plain literals are reinterpreted unit by unit
    // and have to be valid UTF-8.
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
    // Packed as minimum, maximum, step; the fourth component is filled with 0.
    builder.PropAttribute("range", core::Float4(minimum, maximum, step, 0.0f));
}

} // namespace

void RttiRegisterEnum_WindowMode()
{
    // The initializer of a function-local static runs once, even when several threads arrive
    // together, so repeated calls do not register the enumeration again.
    static bool const rttiOnce = []
    {
        core::EnumBuilder<WindowMode> builder("WindowMode", kNamespace);
        // These numbers are written by hand and have to agree with the WindowMode enumerators,
        // whose values Serialize() stores as a u8.
        builder.Value("Windowed", 0).Value("Fullscreen", 1).Value("Borderless", 2);
        builder.Build();
        core::GlobalTypeRegistry().Register(core::TypeOf<WindowMode>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)rttiOnce;
}

core::TypeInfo const& ProjectSettings::StaticType()
{
    // Nothing in this initializer may call ProjectSettings::StaticType(), because re-entering the
    // initialization of a static is undefined behaviour.
    static core::TypeData rttiTypeData = []
    {
        // Registered ahead of the properties that use them: `qualityLevelIds` is an array of Guid
        // and `windowMode` is the enumeration.
        core::RegisterCoreTypes();
        core::RegisterArrayType<Guid>();
        RttiRegisterEnum_WindowMode();

        Builder builder("ProjectSettings", kNamespace, &core::ISerializable::StaticType());
        // Version 12 is written and 9 is the oldest one read, which matches the version tests in
        // Serialize(). Raising the minimum would leave the branches for the dropped versions
        // without use.
        builder.dataVersion = 12;
        builder.minDataVersion = 9;
        builder.readsOlderVersions = true;

        LabelledProperty<&ProjectSettings::name>(builder, "name", "Name", "General");
        LabelledProperty<&ProjectSettings::defaultSceneId>(builder, "defaultSceneId", "Default scene", "Startup");
        AssetPicker(builder, "SceneDocument", "(none)", "Default scene");
        LabelledProperty<&ProjectSettings::startupScriptId>(builder, "startupScriptId", "Startup script", "Startup");
        AssetPicker(builder, "ScriptClassAsset", "(none)", "Startup script");
        LabelledProperty<&ProjectSettings::defaultInputMapId>(builder, "defaultInputMapId", "Default input map",
                                                              "Startup");
        AssetPicker(builder, "InputMapAsset", "(none)", "Input map");
        LabelledProperty<&ProjectSettings::defaultBusLayoutId>(builder, "defaultBusLayoutId", "Default bus layout",
                                                               "Audio");
        AssetPicker(builder, "AudioBusLayoutAsset", "(built-in)");
        LabelledProperty<&ProjectSettings::defaultUiFontId>(builder, "defaultUiFontId", "Default UI font", "UI");
        AssetPicker(builder, "FontAsset", "(built-in)", "UI font");
        LabelledProperty<&ProjectSettings::uiFontIds>(builder, "uiFontIds", "Other UI fonts", "UI");
        AssetPicker(builder, "FontAsset", "(none)");
        LabelledProperty<&ProjectSettings::guiStyleSheetIds>(builder, "guiStyleSheetIds", "GUI sheets", "UI");
        AssetPicker(builder, "GuiStyleSheetAsset", "(none)");
        LabelledProperty<&ProjectSettings::guiLoadingDocumentId>(builder, "guiLoadingDocumentId", "Loading screen",
                                                                 "Startup");
        AssetPicker(builder, "GuiDocumentAsset", "(built-in)");
        LabelledProperty<&ProjectSettings::renderWidth>(builder, "renderWidth", "Render width", "Display");
        // A render size may be 0, while the window sizes below start at 1.
        Range(builder, 0.0f, 16384.0f, 1.0f);
        LabelledProperty<&ProjectSettings::renderHeight>(builder, "renderHeight", "Render height", "Display");
        Range(builder, 0.0f, 16384.0f, 1.0f);
        LabelledProperty<&ProjectSettings::renderFit>(builder, "renderFit", "Render fit", "Display");
        LabelledProperty<&ProjectSettings::windowWidth>(builder, "windowWidth", "Window width", "Display");
        Range(builder, 1.0f, 16384.0f, 1.0f);
        LabelledProperty<&ProjectSettings::windowHeight>(builder, "windowHeight", "Window height", "Display");
        Range(builder, 1.0f, 16384.0f, 1.0f);
        LabelledProperty<&ProjectSettings::windowMode>(builder, "windowMode", "Window mode", "Display");
        LabelledProperty<&ProjectSettings::windowResizable>(builder, "windowResizable", "Window resizable", "Display");
        LabelledProperty<&ProjectSettings::orientation>(builder, "orientation", "Orientation", "Display");
        LabelledProperty<&ProjectSettings::qualityLevelIds>(builder, "qualityLevelIds", "Quality levels", "Quality");
        AssetPicker(builder, "RenderQualityAsset", "(none)");
        LabelledProperty<&ProjectSettings::defaultQualityId>(builder, "defaultQualityId", "Default quality", "Quality");
        // The text agrees with StartupQuality(), which falls back to the last level when no
        // default is set.
        AssetPicker(builder, "RenderQualityAsset", "(the last level)");
        return builder.Build();
    }();
    // Refers into the static above, so the reference stays valid after the call and callers may
    // keep it.
    return rttiTypeData.info;
}

} // namespace engine::project
