#pragma once
// How game scripts reach rendering: the scene's "render" property yields a
// SceneRender, with which a script swaps an entity's mesh and materials,
// overrides material properties, points a camera at a render texture and
// asks how much light reaches a point. It holds only a weak reference to its
// scene; once the scene is gone every call answers false or (0, 0, 0).
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::render
{

struct MeshComponent;

class SceneRender
{
public:
    // Slots from here on answer false: a script's slot must not grow the
    // material array without bound.
    static constexpr foundation::core::i32 kMaxMaterialSlots = 256;

    constexpr SceneRender() = default;
    explicit SceneRender(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // The getter of the scene property "render".
    static SceneRender ForScene(foundation::script::Scene const& scene);

    bool setMesh(foundation::script::Entity entity, foundation::core::Guid resourceId) const;
    bool setMaterial(foundation::script::Entity entity, foundation::core::Guid resourceId) const;
    bool setMaterial(foundation::script::Entity entity, foundation::core::Guid resourceId,
                     foundation::core::i32 slot) const;
    bool setMaterialFloat(foundation::script::Entity entity, foundation::core::i32 slot,
                          foundation::core::BasicString<char8_t> name, foundation::core::f32 value) const;
    bool setMaterialFloat4(foundation::script::Entity entity, foundation::core::i32 slot,
                           foundation::core::BasicString<char8_t> name, foundation::core::Float4 value) const;
    bool clearMaterialProperty(foundation::script::Entity entity, foundation::core::i32 slot,
                               foundation::core::BasicString<char8_t> name) const;
    // A nil GUID turns the camera back into a screen camera.
    bool setCameraTarget(foundation::script::Entity entity, foundation::core::Guid textureId) const;
    foundation::core::Float3 lightAt(foundation::core::Float3 position) const;
    foundation::core::Float3 lightAt(foundation::core::Float3 position, foundation::core::u32 groupMask) const;

    // Null when the scene is gone, has no mesh manager or the entity no mesh component.
    MeshComponent* MeshOf(foundation::script::Entity entity) const;
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    foundation::scene::WeakSceneRef m_scene;
};

// "SceneRender" in "rtti::engine::render": the nine methods with their
// parameter names and a default constructor; once per process.
void RttiRegisterValue_SceneRender();

} // namespace engine::render
