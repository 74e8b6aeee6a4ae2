#pragma once
// The scene component that plays one particle effect at an entity, its
// manager, stored under "particle_effect", which attaches newly resolved
// effect assets and steps every playing effect in phase 6, and the script
// facade through which scripts play, stop, restart, pause and swap effects.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Particles/ParticleEffect.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Engine/Particles/ParticleRenderData.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::particles
{

// Plays its own deep copy of the attached effect, so any number of entities
// play one asset independently. Movable, not copyable.
struct ParticleEffectComponent
{
    // Resolves to the resource now, or null; a new copy and instance replace
    // the old ones and the effect starts afresh. Null plays an empty effect.
    void AttachResource(foundation::particles::ParticleEffectResource* resource);
    // The proxy's handle becomes the asset reference's handle (the GUID
    // stays), and what it resolves to now is attached.
    void SetEffect(foundation::resource::Proxy<foundation::particles::ParticleEffectResource> proxy);
    // Plays an effect that stays the caller's.
    void SetEffect(foundation::particles::ParticleEffect& effect);
    void SetRenderResources(foundation::particles::ParticleEffectResource* resource);

    foundation::core::UniquePtr<foundation::particles::ParticleEffectInstance> m_instance;
    foundation::resource::Ref<foundation::geometry::StaticMesh> mesh;
    foundation::resource::Ref<foundation::materials::Material> material;
    float meshScale = 1.0f;
    float lightIntensity = 4.0f;
    float lightRange = 4.0f;
    // When false the effect still simulates but is not drawn.
    bool visible = true;
    foundation::resource::Ref<foundation::particles::ParticleEffectResource> effectAsset;
    foundation::core::UniquePtr<foundation::particles::ParticleEffect> m_ownedEffect;
    // Counted: a reload or another GUID releases the asset's old resource,
    // which must neither dangle here nor let a new one at its address pass
    // for the attached one.
    foundation::core::RefPtr<foundation::particles::ParticleEffectResource> m_renderResources;
    foundation::core::Array<foundation::core::Array<foundation::core::RefPtr<foundation::materials::Material>>>
        m_materialCache;
};

// "effect", "mesh", "material" (GUIDs), "meshScale", "lightIntensity",
// "lightRange", "visible". A GUID that changes on reading drops that
// reference's binding.
void Serialize(foundation::core::ISerializer& serializer, ParticleEffectComponent& component);
// "effect", "mesh", then "material".
void BindComponentResources(ParticleEffectComponent& component, foundation::resource::ResourceManager& manager);
// Every non-nil reference GUID not yet in `out`.
void CollectUnboundComponentReferences(ParticleEffectComponent& component,
                                       foundation::core::Array<foundation::core::Guid>& out);

class ParticleEffectComponentManager final
    : public foundation::scene::SerializableComponentManager<ParticleEffectComponent>,
      public foundation::render::IRenderDataProvider
{
public:
    ParticleEffectComponentManager();

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    // Phase 6 only: attach, move to the entity, step with the primary
    // camera's position. Inactive entities are left as they are.
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    bool IsSimulationOnly() const override { return false; }
    // Components of leaving entities are skipped.
    void ResolveResources(foundation::resource::ResourceManager& manager) override;
    void CollectUnboundReferences(foundation::core::Array<foundation::core::Guid>& out) override;

    // Until a billboard renderer id is given no billboard or trail record
    // is made: id 0 belongs to the mesh renderer.
    void SetBillboardRendererId(foundation::core::u16 id)
    {
        m_billboardRendererId = id;
        m_hasBillboardRenderer = true;
    }
    void SetMeshRendererId(foundation::core::u16 id) { m_meshRendererId = id; }
    foundation::core::u16 BillboardRendererId() const { return m_billboardRendererId; }
    bool HasBillboardRenderer() const { return m_hasBillboardRenderer; }
    foundation::core::u16 MeshRendererId() const { return m_meshRendererId; }
    // Of the last update that found a primary camera; the origin before.
    foundation::core::Float3 CameraPosition() const { return m_cameraPosition; }

    // Billboard, trail, mesh and light records of the visible components.
    // Reads the particle systems only; what it adds stays valid until the
    // next extraction.
    void ExtractRenderData(foundation::render::ExtractedScene& scene) override;

    // Farthest from the camera first, stable; null without positions.
    int const* BuildBackToFrontOrder(foundation::particles::ParticleSystem& system);
    void PackBillboards(foundation::particles::ParticleSystem& system, ParticleBillboardInstance* out,
                        foundation::core::Float3& boundsMin, foundation::core::Float3& boundsMax, int const* order);
    void PackMeshTransforms(foundation::particles::ParticleSystem& system, float meshScale,
                            foundation::core::Float4x4* transforms, foundation::core::Float4* tints,
                            foundation::core::Float3& boundsMin, foundation::core::Float3& boundsMax);

    static float OrientationMode(foundation::particles::ParticleRenderMode mode);
    static float LargestSize(foundation::particles::ParticleSystem& system);
    static foundation::rhi::TextureView* SystemTextureView(ParticleEffectComponent const& component, int systemIndex);
    static foundation::core::u16 MeshCategoryFor(foundation::materials::Material const* material);

private:
    void StepComponent(ParticleEffectComponent& component, foundation::scene::EntityHandle entity, float dt);
    void ExtractComponent(ParticleEffectComponent& component, foundation::scene::EntityHandle entity,
                          foundation::render::ExtractedScene& scene);
    void ExtractBillboards(foundation::particles::ParticleSystem& system, ParticleEffectComponent& component,
                           int systemIndex, foundation::render::ExtractedScene& scene);
    void ExtractMeshSystem(foundation::particles::ParticleSystem& system, ParticleEffectComponent& component,
                           foundation::scene::EntityHandle entity, int systemIndex,
                           foundation::render::ExtractedScene& scene);
    void ExtractLights(foundation::particles::ParticleSystem& system, ParticleEffectComponent& component,
                       foundation::render::ExtractedScene& scene);
    void ExtractTrailSystem(foundation::particles::ParticleSystem& system, ParticleEffectComponent& component,
                            int systemIndex, foundation::render::ExtractedScene& scene);
    foundation::core::Array<ParticleBillboardInstance>* AcquireScratch();
    foundation::core::Array<foundation::core::Float4x4>* AcquireXformScratch();
    foundation::core::Array<foundation::core::Float4>* AcquireTintScratch();
    foundation::core::Array<TrailVertex>* AcquireTrailScratch();

    template <class T>
    using ScratchPool = foundation::core::Array<foundation::core::UniquePtr<foundation::core::Array<T>>>;

    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::Float3 m_cameraPosition;
    foundation::core::Float4x4 m_entityWorld = foundation::core::Float4x4::Identity();
    foundation::core::Array<int> m_sortOrder;
    foundation::core::Array<float> m_sortKeys;
    foundation::core::Array<int> m_sortMergeBuffer;
    foundation::core::u16 m_billboardRendererId = 0;
    bool m_hasBillboardRenderer = false;
    foundation::core::u16 m_meshRendererId = 0;
    ScratchPool<ParticleBillboardInstance> m_billboardScratch;
    foundation::core::u64 m_billboardScratchUsed = 0;
    ScratchPool<foundation::core::Float4x4> m_transformScratch;
    ScratchPool<foundation::core::Float4> m_tintScratch;
    foundation::core::u64 m_transformScratchUsed = 0;
    foundation::core::u64 m_tintScratchUsed = 0;
    ScratchPool<TrailVertex> m_trailScratch;
    foundation::core::u64 m_trailScratchUsed = 0;
    foundation::core::u32 m_meshDataVersion = 0;
};

// The script facade of a scene's particle effects. Holds only a weak scene
// reference: once the scene is gone every call does nothing.
class SceneParticles
{
public:
    constexpr SceneParticles() = default;
    explicit SceneParticles(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    static SceneParticles ForScene(foundation::script::Scene const& scene);

    void play(foundation::script::Entity entity) const;
    void stop(foundation::script::Entity entity) const;
    // Reset, then play.
    void restart(foundation::script::Entity entity) const;
    void pause(foundation::script::Entity entity, bool paused) const;
    bool isPlaying(foundation::script::Entity entity) const;
    // Stores the GUID; binds it only inside a script call whose run offers
    // a resource manager. The next update that resolves it attaches it.
    void setEffect(foundation::script::Entity entity, foundation::core::Guid resourceId) const;

    foundation::particles::ParticleEffectInstance* Instance(foundation::script::Entity entity) const;
    ParticleEffectComponent* Component(foundation::script::Entity entity) const;

private:
    foundation::scene::WeakSceneRef m_scene;
};

} // namespace engine::particles
