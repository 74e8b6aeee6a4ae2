// The three GUI components: defaults, stored forms, resource binding and
// their managers.
#include "Engine/Gui/GuiComponents.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Scene/Scene.h"

namespace engine::gui
{

namespace fields = core::fields;

namespace
{

// A component whose document is not built yet has a null root and gives an empty Variant.
// Otherwise the handle is asked for as the base type Node, whatever class of node the root is.
core::Variant RootHandle(core::RefPtr<fgui::Node> const& root)
{
    return root ? root->HandleAs(fgui::Node::StaticType()) : core::Variant();
}

} // namespace

// Defaulted here and not in the header because the RefPtr members hold classes that the header
// only declares; releasing them needs the full types included above. Declaring the moves also
// rules out copying. A move just copies the two raw texture pointers, and the destructor does not
// free what they point at.
GuiCanvasComponent::GuiCanvasComponent() = default;
GuiCanvasComponent::~GuiCanvasComponent() = default;
GuiCanvasComponent::GuiCanvasComponent(GuiCanvasComponent&&) noexcept = default;
GuiCanvasComponent& GuiCanvasComponent::operator=(GuiCanvasComponent&&) noexcept = default;

core::Variant GuiCanvasComponent::rootNode() const
{
    return RootHandle(root);
}

GuiBillboardComponent::GuiBillboardComponent() = default;
GuiBillboardComponent::~GuiBillboardComponent() = default;
GuiBillboardComponent::GuiBillboardComponent(GuiBillboardComponent&&) noexcept = default;
GuiBillboardComponent& GuiBillboardComponent::operator=(GuiBillboardComponent&&) noexcept = default;

core::Variant GuiBillboardComponent::rootNode() const
{
    return RootHandle(root);
}

GuiWorldPanelComponent::GuiWorldPanelComponent() = default;
GuiWorldPanelComponent::~GuiWorldPanelComponent() = default;
GuiWorldPanelComponent::GuiWorldPanelComponent(GuiWorldPanelComponent&&) noexcept = default;
GuiWorldPanelComponent& GuiWorldPanelComponent::operator=(GuiWorldPanelComponent&&) noexcept = default;

core::Variant GuiWorldPanelComponent::rootNode() const
{
    return RootHandle(root);
}

// One function serves reading and writing, as the serializer decides the direction. The names are
// the keys of the stored form, so a renamed key no longer finds the value in scenes saved before.
void Serialize(core::ISerializer& serializer, GuiCanvasComponent& component)
{
    fields::RefField(serializer, "document", component.document);
    fields::RefField(serializer, "sheet", component.sheet);
    fields::ScalarField(serializer, "order", component.order);
    fields::ScalarField(serializer, "visible", component.visible);
    fields::ScalarField(serializer, "interactive", component.interactive);
    // Stored as one byte; no check against the enumerators is made here.
    fields::EnumField<core::u8>(serializer, "scalerMode", component.scalerMode);
    fields::ObjectField(serializer, "referenceResolution", component.referenceResolution);
    fields::EnumField<core::u8>(serializer, "renderMode", component.renderMode);
    fields::ScalarField(serializer, "renderTextureWidth", component.renderTextureWidth);
    fields::ScalarField(serializer, "renderTextureHeight", component.renderTextureHeight);
}

void Serialize(core::ISerializer& serializer, GuiBillboardComponent& component)
{
    fields::RefField(serializer, "document", component.document);
    fields::RefField(serializer, "sheet", component.sheet);
    fields::ObjectField(serializer, "offset", component.offset);
    fields::EnumField<core::u8>(serializer, "orientation", component.orientation);
    fields::EnumField<core::u8>(serializer, "scaleMode", component.scaleMode);
    fields::ScalarField(serializer, "referenceDistance", component.referenceDistance);
    fields::ScalarField(serializer, "minScale", component.minScale);
    fields::ScalarField(serializer, "maxScale", component.maxScale);
    fields::ScalarField(serializer, "visible", component.visible);
}

// The texture pointers, the roots and the records of what was built are left out: reading restores
// the authored fields alone, and the tree has to be built from them.
void Serialize(core::ISerializer& serializer, GuiWorldPanelComponent& component)
{
    fields::RefField(serializer, "document", component.document);
    fields::RefField(serializer, "sheet", component.sheet);
    fields::ObjectField(serializer, "sizeMeters", component.sizeMeters);
    fields::ScalarField(serializer, "pixelsPerMeter", component.pixelsPerMeter);
    fields::ScalarField(serializer, "interactive", component.interactive);
    fields::ScalarField(serializer, "visible", component.visible);
}

// There is one overload per component type, so that the template ResolveResources can pick by T; a
// further component type needs its own overload before the template compiles for it.
void BindComponentResources(GuiCanvasComponent& component, foundation::resource::ResourceManager& manager)
{
    component.document.Bind(manager);
    component.sheet.Bind(manager);
}

void BindComponentResources(GuiBillboardComponent& component, foundation::resource::ResourceManager& manager)
{
    component.document.Bind(manager);
    component.sheet.Bind(manager);
}

void BindComponentResources(GuiWorldPanelComponent& component, foundation::resource::ResourceManager& manager)
{
    component.document.Bind(manager);
    component.sheet.Bind(manager);
}

template <class T>
GuiComponentManager<T>::GuiComponentManager(core::BasicStringView<char8_t> serializationId)
    : foundation::scene::SerializableComponentManager<T>(serializationId)
{
    // Done in the constructor, so that a scene with any of these managers has all the GUI records
    // registered; the second and later managers find the work done.
    RegisterGuiComponentReflection();
}

template <class T>
void GuiComponentManager<T>::ResolveResources(foundation::resource::ResourceManager& manager)
{
    // Walks the slots by index: owners[i] is the entity of slot i, and GetAt is given both. A null
    // result is a slot to skip, and the loop goes on to the next.
    core::Span<foundation::scene::EntityHandle const> const owners = this->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (T* component = this->GetAt(i, owners[i]))
            BindComponentResources(*component, manager);
}

// The template's bodies are in this file only, so each component type in use must be instantiated
// here or linking fails for it.
template class GuiComponentManager<GuiCanvasComponent>;
template class GuiComponentManager<GuiBillboardComponent>;
template class GuiComponentManager<GuiWorldPanelComponent>;

// The id stands for this manager in the serialized form and must differ from the other two.
GuiCanvasComponentManager::GuiCanvasComponentManager() : GuiComponentManager(u8"gui.Canvas") {}

GuiBillboardComponentManager::GuiBillboardComponentManager() : GuiComponentManager(u8"gui.Billboard") {}

GuiWorldPanelComponentManager::GuiWorldPanelComponentManager() : GuiComponentManager(u8"gui.WorldPanel") {}

void AddGuiSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<GuiCanvasComponentManager>();
    scene.AddSystem<GuiBillboardComponentManager>();
    scene.AddSystem<GuiWorldPanelComponentManager>();
}

} // namespace engine::gui
