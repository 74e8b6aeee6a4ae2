#pragma once
// The particle effect asset: the stored form of an effect (one sequence of
// serializer calls for both forms), the deep copy built on it, the shared
// resource that owns the effect read from an asset with every system's
// texture, mesh and materials bound, its factory and the resource module.
#include "Foundation/Particles/ParticleEffect.h"
#include "Foundation/Resource/Proxy.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::texture
{
class Texture;
}
namespace foundation::geometry
{
class StaticMesh;
}
namespace foundation::materials
{
class Material;
}

namespace foundation::particles
{

// The largest capacity a stored system may ask for; a stored capacity below
// 1 reads as 1.
inline constexpr int kMaxStoredParticles = 1000000;

// Reading clears the effect first, so a read never merges.
void SerializeEffect(ISerializer& serializer, ParticleEffect& effect);
// One system object inside an object the caller opens; writing uses system
// index, reading appends a system.
void SerializeSystem(ISerializer& serializer, ParticleEffect& effect, int index);
// A stored module type that is not a module of the list fails the payload
// with NotSupported.
void SerializeInitializers(ISerializer& serializer, ParticleSystem& system);
void SerializeBehaviors(ISerializer& serializer, ParticleSystem& system);
void Serialize(ISerializer& serializer, TrailSettings& trail);
void Serialize(ISerializer& serializer, FlipbookSettings& flipbook);
// A deep copy through the binary form: the same settings, modules and links
// in new objects, without the source's runtime state.
void CloneEffect(ParticleEffect const& source, ParticleEffect& target);

using TextureProxy = resource::Proxy<texture::Texture>;
using MeshProxy = resource::Proxy<geometry::StaticMesh>;
using MaterialProxy = resource::Proxy<materials::Material>;

// Shared by every component that plays the asset; its own effect is never
// simulated.
class ParticleEffectResource final : public core::ISerializable
{
public:
    ParticleEffectResource();

    // "ParticleEffectResource" in "rtti::particles", based on ISerializable,
    // data version 2.
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;

    ParticleEffect& Effect() { return m_effect; }
    ParticleEffect const& Effect() const { return m_effect; }

    // Empty proxies and lists for an index out of range or before the
    // resource is resolved.
    TextureProxy SystemTexture(int index) const;
    MeshProxy SystemMesh(int index) const;
    Array<MaterialProxy> const& SystemMaterials(int index) const;

    void SetSystemTextures(Array<TextureProxy> textures);
    void SetSystemMeshes(Array<MeshProxy> meshes);
    void SetSystemMaterials(Array<Array<MaterialProxy>> materials);

private:
    ParticleEffect m_effect;
    Array<TextureProxy> m_systemTextures;
    Array<MeshProxy> m_systemMeshes;
    Array<Array<MaterialProxy>> m_systemMaterials;
};

// Builds effects synchronously: the binds of the build record the effect's
// dependencies, so a reloaded texture, mesh or material rebuilds it.
class ParticleEffectFactory final : public resource::IResourceFactory
{
public:
    TypeInfo const& ProductType() const override { return ParticleEffectResource::StaticType(); }
    TypeInfo const& CookedType() const override { return ParticleEffectResource::StaticType(); }
    RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& asset) override;
};

// One texture, one mesh and one material list per system, in system order;
// nil GUIDs give empty proxies.
void ResolveParticleEffectResources(ParticleEffectResource& resource, resource::ResourceManager& manager);

// The particle modules, then the resource type, in both registries.
void RegisterParticleEffectResource();

extern resource::ResourceFactoryDesc const kParticlesResourceFactories[1];
// "particles", registering with RegisterParticleEffectResource.
extern resource::ResourceModule const kParticlesResourceModule;

} // namespace foundation::particles
