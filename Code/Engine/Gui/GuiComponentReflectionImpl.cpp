// The reflected records of the GUI components and their enums, and the
// registration that makes them script types.
#include "Engine/Gui/GuiComponents.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Markup/GuiScript.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine::gui
{

namespace
{

char const* const kGuiReflectionNamespace = "rtti::engine::gui";

// The callers write plain char literals while core::String takes char8_t, so the bytes are
// reinterpreted, not converted: a text passed here has to be UTF-8 already, as plain ASCII is.
core::String GuiReflectionText(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// The texts, version, flag and script methods every GUI component carries.
template <class T>
void DescribeGuiComponent(core::TypeBuilder<T>& builder, char const* displayName, char const* description)
{
    builder.Attribute("displayName", GuiReflectionText(displayName))
        .Attribute("category", GuiReflectionText("GUI"))
        .Attribute("description", GuiReflectionText(description));
    builder.dataVersion = 1;
    // Scripts reach only the live component, never a copy.
    builder.byReference = true;
    foundation::script::AddComponentAccess(builder);
    // A type described here must have a rootNode member; scripts call it as "root" and get the
    // built tree's root as a handle, since the root field itself is not a property.
    builder.template Method<&T::rootNode, fgui::Node>("root");
}

} // namespace

// The lambda runs as the initialiser of a function-local static, so the language runs it once:
// later calls find the value set and return, and a call from a second thread waits until the first
// has finished. The other registrations below use the same guard.
void RttiRegisterEnum_GuiScalerMode()
{
    static bool const once = []
    {
        // The numbers repeat the enumerators' values by hand, and GuiScalerMode is stored as that
        // byte, so a new or changed enumerator has to be entered here too.
        core::EnumBuilder<GuiScalerMode>("GuiScalerMode", kGuiReflectionNamespace)
            .Value("ConstantPixel", 0)
            .Value("ReferenceResolution", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_GuiBillboardOrientation()
{
    static bool const once = []
    {
        core::EnumBuilder<GuiBillboardOrientation>("GuiBillboardOrientation", kGuiReflectionNamespace)
            .Value("Screen", 0)
            .Value("Cylindrical", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_GuiBillboardScale()
{
    static bool const once = []
    {
        core::EnumBuilder<GuiBillboardScale>("GuiBillboardScale", kGuiReflectionNamespace)
            .Value("Fixed", 0)
            .Value("Distance", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_GuiCanvasRenderMode()
{
    static bool const once = []
    {
        core::EnumBuilder<GuiCanvasRenderMode>("GuiCanvasRenderMode", kGuiReflectionNamespace)
            .Value("ScreenOverlay", 0)
            .Value("RenderTexture", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_GuiCanvasComponent()
{
    static bool const once = []
    {
        using Self = GuiCanvasComponent;
        // Comes before the builder so that core types used by the properties, such as Float2 and
        // the integers, are registered when the properties are described.
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("GuiCanvasComponent", kGuiReflectionNamespace);
        DescribeGuiComponent(builder, "GUI Canvas",
                             "Shows a GUI document in its scene, as a menu or a HUD, or draws it into a texture.");
        // Only authored fields are listed. The built tree, the resources it was built from and the
        // texture pointers are run-time state and stay out, so a new authored field needs a line
        // here and another in Serialize.
        builder.Property<&Self::document>("document")
            .Property<&Self::sheet>("sheet")
            .Property<&Self::order>("order")
            .Property<&Self::visible>("visible")
            .Property<&Self::interactive>("interactive")
            .Property<&Self::scalerMode>("scalerMode")
            .Property<&Self::referenceResolution>("referenceResolution")
            .Property<&Self::renderMode>("renderMode")
            .Property<&Self::renderTextureWidth>("renderTextureWidth")
            .Property<&Self::renderTextureHeight>("renderTextureHeight");
        // Static, so the record's data outlives this lambda: what data.info refers to must stay
        // valid for as long as the type is known.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_GuiBillboardComponent()
{
    static bool const once = []
    {
        using Self = GuiBillboardComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("GuiBillboardComponent", kGuiReflectionNamespace);
        DescribeGuiComponent(builder, "GUI Billboard",
                             "Shows a GUI document over the entity, such as a nameplate or a health bar.");
        // The names match those in the billboard's Serialize, field for field; the record and the
        // stored form are kept in step by hand.
        builder.Property<&Self::document>("document")
            .Property<&Self::sheet>("sheet")
            .Property<&Self::offset>("offset")
            .Property<&Self::orientation>("orientation")
            .Property<&Self::scaleMode>("scaleMode")
            .Property<&Self::referenceDistance>("referenceDistance")
            .Property<&Self::minScale>("minScale")
            .Property<&Self::maxScale>("maxScale")
            .Property<&Self::visible>("visible");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_GuiWorldPanelComponent()
{
    static bool const once = []
    {
        using Self = GuiWorldPanelComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("GuiWorldPanelComponent", kGuiReflectionNamespace);
        DescribeGuiComponent(builder, "GUI World Panel",
                             "Shows a GUI document on a panel in the world, in the entity's plane, optionally taking "
                             "the pointer.");
        // Unlike the canvas, the panel describes no texture size: it gives metres and pixels per
        // metre, so the default 1.6 by 0.9 at 200 comes to 320 by 180 pixels.
        builder.Property<&Self::document>("document")
            .Property<&Self::sheet>("sheet")
            .Property<&Self::sizeMeters>("sizeMeters")
            .Property<&Self::pixelsPerMeter>("pixelsPerMeter")
            .Property<&Self::interactive>("interactive")
            .Property<&Self::visible>("visible");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RegisterGuiComponentReflection()
{
    static bool const once = []
    {
        RttiRegisterEnum_GuiScalerMode();
        RttiRegisterValue_GuiCanvasComponent();
        RttiRegisterEnum_GuiBillboardOrientation();
        RttiRegisterEnum_GuiBillboardScale();
        RttiRegisterValue_GuiBillboardComponent();
        RttiRegisterEnum_GuiCanvasRenderMode();
        RttiRegisterValue_GuiWorldPanelComponent();
        return true;
    }();
    (void)once;
}

void RegisterGuiScriptFacades()
{
    static bool const once = []
    {
        // Has to come first: the TypeOf records taken further down are filled by these
        // registrations, and they are handed to the registry and to the script side from there.
        RegisterGuiComponentReflection();
        fgui::RegisterGuiScriptSurface();
        fgui::RegisterGamekitElements();
        foundation::script::RegisterExtraFacadeName(core::StringView(u8"gui"));
        struct Named
        {
            core::TypeInfo const* type;
            char8_t const* name;
        } const components[] = {
            {&core::TypeOf<GuiCanvasComponent>(), u8"GuiCanvasComponent"},
            {&core::TypeOf<GuiBillboardComponent>(), u8"GuiBillboardComponent"},
            {&core::TypeOf<GuiWorldPanelComponent>(), u8"GuiWorldPanelComponent"},
        };
        // Each component is entered three times: its type in the global registry under the
        // run-time domain, the same type as a script root, and its name as a facade name. A new
        // GUI component needs a row in the table above, or none of the three is done for it.
        for (Named const& component : components)
        {
            core::GlobalTypeRegistry().Register(*component.type, core::kRuntimeTypeDomain);
            foundation::script::RegisterExtraScriptRootType(component.type);
            foundation::script::RegisterExtraFacadeName(core::StringView(component.name));
        }
        return true;
    }();
    (void)once;
}

} // namespace engine::gui
