#pragma once
// The GUI components of scenes: a canvas (a document over the scene's view,
// or drawn into a texture), a billboard (a document floating over its entity)
// and a world panel (a document on a panel in the entity's plane), their
// enums, stored forms, managers, reflection and script access.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Scene/ComponentManager.h"

namespace foundation::gui
{
class Node;
class SceneRoot;
class UIWidget;
} // namespace foundation::gui

namespace foundation::rhi
{
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::scene
{
class Scene;
}

namespace engine::gui
{

namespace core = foundation::core;
namespace fgui = foundation::gui;

// Readers test for 1 only: any other stored byte behaves as 0.
enum class GuiScalerMode : core::u8
{
    ConstantPixel = 0,
    ReferenceResolution = 1,
};

enum class GuiCanvasRenderMode : core::u8
{
    ScreenOverlay = 0,
    RenderTexture = 1,
};

enum class GuiBillboardOrientation : core::u8
{
    // The offset turns and scales with the entity.
    Screen = 0,
    // The offset is added in world axes.
    Cylindrical = 1,
};

enum class GuiBillboardScale : core::u8
{
    Fixed = 0,
    Distance = 1,
};

// Movable, not copyable; the run-time fields are neither stored nor
// reflected and start null.
struct GuiCanvasComponent
{
    GuiCanvasComponent();
    ~GuiCanvasComponent();
    GuiCanvasComponent(GuiCanvasComponent&&) noexcept;
    GuiCanvasComponent& operator=(GuiCanvasComponent&&) noexcept;

    // The built root as a script element handle; empty before it is built.
    core::Variant rootNode() const;

    foundation::resource::Ref<fgui::GuiDocument> document;
    foundation::resource::Ref<fgui::GuiStyleSheet> sheet;
    // Ascending = further back among the scene's screen-overlay canvases.
    core::i32 order = 0;
    bool visible = true;
    bool interactive = true;
    GuiScalerMode scalerMode = GuiScalerMode::ConstantPixel;
    core::Float2 referenceResolution{1920.0f, 1080.0f};
    GuiCanvasRenderMode renderMode = GuiCanvasRenderMode::ScreenOverlay;
    // 0 is used as 1.
    core::u32 renderTextureWidth = 512;
    core::u32 renderTextureHeight = 512;

    core::RefPtr<fgui::Node> root;
    core::RefPtr<fgui::UIWidget> host;
    core::RefPtr<fgui::GuiDocument> builtFrom;
    core::RefPtr<fgui::GuiStyleSheet> appliedSheet;
    core::RefPtr<fgui::SceneRoot> textureRoot;
    foundation::rhi::Texture* texture = nullptr;
    foundation::rhi::TextureView* textureView = nullptr;
};

struct GuiBillboardComponent
{
    GuiBillboardComponent();
    ~GuiBillboardComponent();
    GuiBillboardComponent(GuiBillboardComponent&&) noexcept;
    GuiBillboardComponent& operator=(GuiBillboardComponent&&) noexcept;

    core::Variant rootNode() const;

    foundation::resource::Ref<fgui::GuiDocument> document;
    foundation::resource::Ref<fgui::GuiStyleSheet> sheet;
    // Metres from the entity, in the space `orientation` says.
    core::Float3 offset{0.0f, 0.0f, 0.0f};
    GuiBillboardOrientation orientation = GuiBillboardOrientation::Cylindrical;
    GuiBillboardScale scaleMode = GuiBillboardScale::Fixed;
    // The camera distance at which the distance scale is 1.
    float referenceDistance = 10.0f;
    float minScale = 0.3f;
    float maxScale = 2.0f;
    bool visible = true;

    core::RefPtr<fgui::Node> root;
    core::RefPtr<fgui::GuiDocument> builtFrom;
    core::RefPtr<fgui::GuiStyleSheet> appliedSheet;
};

struct GuiWorldPanelComponent
{
    GuiWorldPanelComponent();
    ~GuiWorldPanelComponent();
    GuiWorldPanelComponent(GuiWorldPanelComponent&&) noexcept;
    GuiWorldPanelComponent& operator=(GuiWorldPanelComponent&&) noexcept;

    core::Variant rootNode() const;

    foundation::resource::Ref<fgui::GuiDocument> document;
    foundation::resource::Ref<fgui::GuiStyleSheet> sheet;
    core::Float2 sizeMeters{1.6f, 0.9f};
    // Values below 1 are used as 1.
    float pixelsPerMeter = 200.0f;
    bool interactive = true;
    bool visible = true;

    core::RefPtr<fgui::Node> root;
    core::RefPtr<fgui::SceneRoot> textureRoot;
    core::RefPtr<fgui::GuiDocument> builtFrom;
    core::RefPtr<fgui::GuiStyleSheet> appliedSheet;
    foundation::rhi::Texture* texture = nullptr;
    foundation::rhi::TextureView* textureView = nullptr;
};

// Both directions; a GUID that changes on reading drops that reference's
// binding, an unchanged one keeps it.
void Serialize(core::ISerializer& serializer, GuiCanvasComponent& component);
void Serialize(core::ISerializer& serializer, GuiBillboardComponent& component);
void Serialize(core::ISerializer& serializer, GuiWorldPanelComponent& component);

// "document", then "sheet".
void BindComponentResources(GuiCanvasComponent& component, foundation::resource::ResourceManager& manager);
void BindComponentResources(GuiBillboardComponent& component, foundation::resource::ResourceManager& manager);
void BindComponentResources(GuiWorldPanelComponent& component, foundation::resource::ResourceManager& manager);

// Leaving components are skipped when resources are resolved.
template <class T>
class GuiComponentManager : public foundation::scene::SerializableComponentManager<T>
{
public:
    explicit GuiComponentManager(core::BasicStringView<char8_t> serializationId);
    void ResolveResources(foundation::resource::ResourceManager& manager) override;
};

class GuiCanvasComponentManager final : public GuiComponentManager<GuiCanvasComponent>
{
public:
    GuiCanvasComponentManager();
};

class GuiBillboardComponentManager final : public GuiComponentManager<GuiBillboardComponent>
{
public:
    GuiBillboardComponentManager();
};

class GuiWorldPanelComponentManager final : public GuiComponentManager<GuiWorldPanelComponent>
{
public:
    GuiWorldPanelComponentManager();
};

// Canvas, billboard, then world panel.
void AddGuiSceneManagers(foundation::scene::Scene& scene);

// Each registers its record the first time it is called.
void RttiRegisterEnum_GuiScalerMode();
void RttiRegisterEnum_GuiBillboardOrientation();
void RttiRegisterEnum_GuiBillboardScale();
void RttiRegisterEnum_GuiCanvasRenderMode();
void RttiRegisterValue_GuiCanvasComponent();
void RttiRegisterValue_GuiBillboardComponent();
void RttiRegisterValue_GuiWorldPanelComponent();
// The seven above, once per process.
void RegisterGuiComponentReflection();
// The reflection, the GUI script types and the game kit, then the three
// components as script root types; once per process.
void RegisterGuiScriptFacades();

} // namespace engine::gui
