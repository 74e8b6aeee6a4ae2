/*
 * Gives each component a private clone of its effect and advances it once per phase 6 update.
 * Binding fills the asset references; StepComponent then compares what effectAsset resolves to
 * with the resource last attached, and clones again when they differ. The clone and the instance
 * that plays it are therefore replaced together. The camera position stored by the update is read
 * again at extraction, for sorting and for turning trails.
 */
#include "Engine/Particles/ParticleComponents.h"

#include "Engine/Render/Extract.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Scene/Scene.h"

#include <utility>

namespace engine::particles
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace scene = foundation::scene;

void ParticleEffectComponent::AttachResource(fparticles::ParticleEffectResource* resource)
{
    // Recorded even when null, because StepComponent tells by this pointer whether a resolved
    // asset is a new one.
    m_renderResources = core::RefPtr<fparticles::ParticleEffectResource>(resource);
    core::IAllocator& allocator = core::DefaultAllocator();
    m_ownedEffect = core::MakeUnique<fparticles::ParticleEffect>(allocator, core::BasicStringView<char8_t>(u8"Effect"));
    if (resource != nullptr)
        fparticles::CloneEffect(resource->Effect(), *m_ownedEffect);
    m_instance = core::MakeUnique<fparticles::ParticleEffectInstance>(allocator, *m_ownedEffect);
}

void ParticleEffectComponent::SetEffect(foundation::resource::Proxy<fparticles::ParticleEffectResource> proxy)
{
    // The handle is set before attaching, so the next step finds the same resource in effectAsset
    // and does not start the effect over.
    effectAsset.SetHandle(core::RefPtr<core::RefCounted>(proxy.Handle()));
    AttachResource(proxy.Get());
}

void ParticleEffectComponent::SetEffect(fparticles::ParticleEffect& effect)
{
    // effectAsset and m_renderResources stay as they are: if effectAsset resolves to a resource
    // other than the recorded one, the next step replaces this instance with a clone of that
    // asset.
    m_instance = core::MakeUnique<fparticles::ParticleEffectInstance>(core::DefaultAllocator(), effect);
}

void ParticleEffectComponent::SetRenderResources(fparticles::ParticleEffectResource* resource)
{
    // Leaves the playing instance alone, but also changes the pointer StepComponent compares with:
    // if effectAsset resolves to another resource, the next step attaches that one.
    m_renderResources = core::RefPtr<fparticles::ParticleEffectResource>(resource);
}

void Serialize(core::ISerializer& serializer, ParticleEffectComponent& component)
{
    namespace fields = core::fields;
    fields::RefField(serializer, "effect", component.effectAsset);
    fields::RefField(serializer, "mesh", component.mesh);
    fields::RefField(serializer, "material", component.material);
    fields::ScalarField(serializer, "meshScale", component.meshScale);
    fields::ScalarField(serializer, "lightIntensity", component.lightIntensity);
    fields::ScalarField(serializer, "lightRange", component.lightRange);
    fields::ScalarField(serializer, "visible", component.visible);
}

void BindComponentResources(ParticleEffectComponent& component, foundation::resource::ResourceManager& manager)
{
    component.effectAsset.Bind(manager);
    component.mesh.Bind(manager);
    component.material.Bind(manager);
}

void CollectUnboundComponentReferences(ParticleEffectComponent& component, core::Array<core::Guid>& out)
{
    for (core::Guid const& id :
         {component.effectAsset.GetGuid(), component.mesh.GetGuid(), component.material.GetGuid()})
    {
        if (id.IsNil())
            continue;
        bool known = false;
        // The search also sees ids pushed earlier in this same loop, so two equal references of
        // one component add a single entry.
        for (core::Guid const& seen : out)
            known = known || seen == id;
        if (!known)
            out.PushBack(id);
    }
}

ParticleEffectComponentManager::ParticleEffectComponentManager()
    : SerializableComponentManager(core::BasicStringView<char8_t>(u8"particle_effect"))
{
}

void ParticleEffectComponentManager::ResolveResources(foundation::resource::ResourceManager& manager)
{
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (ParticleEffectComponent* component = GetAt(i, owners[i]))
            BindComponentResources(*component, manager);
}

void ParticleEffectComponentManager::CollectUnboundReferences(core::Array<core::Guid>& out)
{
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (ParticleEffectComponent* component = GetAt(i, owners[i]))
            CollectUnboundComponentReferences(*component, out);
}

void ParticleEffectComponentManager::OnUpdate(scene::ScenePhase phase, float dt)
{
    if (static_cast<int>(phase) != 6 || m_scene == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Particles.Simulate");
    foundation::render::ViewCamera camera;
    // Read once before the loop, so all effects of this update step with the same camera position.
    if (engine::render::ExtractPrimaryCamera(*m_scene, camera, nullptr, 0.0f))
        m_cameraPosition = camera.position;
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (ParticleEffectComponent* component = GetAt(i, owners[i]))
            StepComponent(*component, owners[i], dt);
}

void ParticleEffectComponentManager::StepComponent(ParticleEffectComponent& component, scene::EntityHandle entity,
                                                   float dt)
{
    // Tested before attaching too, so an asset that resolves while the entity is inactive is
    // attached on its first active step.
    if (!m_scene->IsEffectivelyActive(entity))
        return;
    fparticles::ParticleEffectResource* const resource = component.effectAsset.Get();
    // An unresolved asset keeps the present effect playing. A different resource, as after a
    // reload, restarts it from a fresh clone.
    if (resource != nullptr && resource != component.m_renderResources.Get())
        component.AttachResource(resource);
    if (!component.m_instance)
        return;
    // Only the position is handed over; the entity's rotation and scale reach local-space
    // particles at extraction, through the world matrix.
    component.m_instance->m_position = m_scene->GetWorldPosition(entity);
    component.m_instance->Update(dt, m_cameraPosition);
}

} // namespace engine::particles
