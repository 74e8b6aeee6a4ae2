#pragma once
// The scene component that draws one static mesh with one material per slot
// at its entity's world transform, and the scene's store of them, stored
// under "mesh", which answers the world bounds of an entity's mesh and ray
// casts against the triangles of every mesh component.
#include "Engine/Render/RenderComponentManager.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Render/Frame/MaterialPropertyOverride.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <cstddef>

namespace engine::render
{

namespace core = foundation::core;
using core::f32;
using core::i32;
using core::u32;

// Line-aligned, so that what every frame reads lies in one line of each
// record in a store's array.
struct alignas(64) MeshComponent
{
    // What every frame reads comes first, within the first line; the slots
    // and overrides follow.
    foundation::resource::Ref<foundation::geometry::StaticMesh> mesh;
    // sRGB.
    core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool visible = true;
    // Dithered fade-out: 0 solid, 1 gone.
    f32 fade = 0.0f;
    // Slot i serves the submeshes whose material index is i; slot 0 also
    // serves single-material meshes and every index without a slot.
    core::Array<foundation::resource::Ref<foundation::materials::Material>> materials;
    // Rewritten by extraction every frame, one entry per slot; the frame's
    // mesh records point into it.
    core::Array<core::RefPtr<foundation::materials::Material>> resolvedMaterials;
    // At most one per (slot, name), in insertion order.
    core::Array<foundation::render::MaterialPropertyOverride> propertyOverrides;
    // Raised by every change of the overrides; wraps.
    u32 overrideRevision = 0;
    // Each positive unit halves the screen coverage used to pick a level.
    f32 lodBias = 0.0f;
    // 0 the finest level; -1 automatic.
    i32 forceLod = -1;

    // Raises the revision first, then replaces the value and size of the
    // (slot, name) entry or appends one.
    void SetMaterialProperty(u32 slot, core::BasicStringView<char8_t> name, core::Float4 value, u32 size);
    // True when an entry was removed; the others keep their order.
    bool ClearMaterialProperty(u32 slot, core::BasicStringView<char8_t> name);
    // One slot with a nil GUID, no handle and the material as its direct
    // object (a null material still makes the slot).
    void SetMaterial(core::RefPtr<foundation::materials::Material> const& material);
    // One such slot per element, in order.
    void SetMaterials(core::Array<core::RefPtr<foundation::materials::Material>> const& materials);
};

} // namespace engine::render

// A frame's walk reads the mesh's direct product, the colour, `visible` and
// `fade`: 32 bytes of the first line of a three-line record, asked for
// sixty-four records ahead. At a few nanoseconds a record, a line from
// memory takes tens of records to come; sixteen ahead left the walk waiting.
template <>
struct foundation::scene::ComponentWalkPrefetch<engine::render::MeshComponent>
{
    using Component = engine::render::MeshComponent;
    static constexpr bool enabled = true;
    static constexpr core::usize first =
        offsetof(Component, mesh) + foundation::resource::Ref<foundation::geometry::StaticMesh>::DirectOffset();
    static constexpr core::usize last = offsetof(Component, fade) + sizeof(Component::fade) - 1;
    static constexpr core::usize ahead = 64;
    static_assert(first < last && last < 64 && alignof(Component) % 64 == 0, "the walked bytes lie on one line");
};

namespace engine::render
{

// "mesh", "materials", "color", "visible", "fade", "lodBias", "forceLod".
void Serialize(core::ISerializer& serializer, MeshComponent& component);
// Binds `mesh` and every material slot.
void BindComponentResources(MeshComponent& component, foundation::resource::ResourceManager& manager);

class MeshComponentManager final : public RenderComponentManager<MeshComponent>,
                                   public foundation::scene::ISceneEntityBounds,
                                   public foundation::scene::ISceneSurfaceQuery
{
public:
    MeshComponentManager();

    foundation::scene::ISceneEntityBounds* AsEntityBounds() override { return this; }
    foundation::scene::ISceneSurfaceQuery* AsSurfaceQuery() override { return this; }

    // The mesh's local box carried by the entity's world matrix; false
    // without a component, a resolved mesh or a valid box. The active state,
    // `visible` and `fade` play no part.
    bool EntityBounds(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                      core::AABB& out) override;
    // The nearest hit below `maxDistance` over the components of entities
    // whose own active flag is set; on equal distances the component earlier
    // in dense order keeps it. `hit` is written only for hits.
    bool RaycastSurface(foundation::scene::Scene& scene, core::Float3 origin, core::Float3 direction,
                        float maxDistance, core::Function<bool(foundation::scene::EntityHandle)> const& filter,
                        foundation::scene::SceneSurfaceHit& hit) override;
};

// "MeshComponent" in "rtti::engine::render", data version 5; once per process.
void RttiRegisterValue_MeshComponent();

} // namespace engine::render
