/*
 * Loads particle effects as resources: an asset's object is read, the texture, mesh and material
 * ids held by its particle systems are bound through the resource manager, and the resulting
 * proxies are kept beside the effect in lists indexed by system number. The factory drives this by
 * reading the object and then running the resolve step, which fills the lists through the setters.
 * Readers ask by system index and get an empty result where there is no entry. The module
 * descriptor at the end joins the registration function and the factory table.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Texture/Resource/Texture.h"

#include <utility>

namespace foundation::particles
{

ParticleEffectResource::ParticleEffectResource() : m_effect(u8"Effect") {}

TypeInfo const& ParticleEffectResource::StaticType()
{
    static TypeInfo const info = core::MakeTypeInfo<ParticleEffectResource>(
        "ParticleEffectResource", "rtti::particles", &core::ISerializable::StaticType(), 2);
    return info;
}

void ParticleEffectResource::Serialize(ISerializer& serializer)
{
    SerializeEffect(serializer, m_effect);
}

// An index without an entry, such as -1 or 3 when three systems were resolved, gives an empty
// proxy, and so does any index before the list has been set.
TextureProxy ParticleEffectResource::SystemTexture(int index) const
{
    return index >= 0 && usize(index) < m_systemTextures.Size() ? m_systemTextures[usize(index)] : TextureProxy();
}

MeshProxy ParticleEffectResource::SystemMesh(int index) const
{
    return index >= 0 && usize(index) < m_systemMeshes.Size() ? m_systemMeshes[usize(index)] : MeshProxy();
}

Array<MaterialProxy> const& ParticleEffectResource::SystemMaterials(int index) const
{
    // The method returns a reference, so the fallback has to outlive the call; hence one shared
    // static empty list.
    static Array<MaterialProxy> const kEmpty;
    return index >= 0 && usize(index) < m_systemMaterials.Size() ? m_systemMaterials[usize(index)] : kEmpty;
}

void ParticleEffectResource::SetSystemTextures(Array<TextureProxy> textures)
{
    m_systemTextures = std::move(textures);
}

void ParticleEffectResource::SetSystemMeshes(Array<MeshProxy> meshes)
{
    m_systemMeshes = std::move(meshes);
}

void ParticleEffectResource::SetSystemMaterials(Array<Array<MaterialProxy>> materials)
{
    m_systemMaterials = std::move(materials);
}

// Each of the three passes pushes exactly one entry per system, even when the system is null or
// its id is nil, so entry i belongs to system i. A second run replaces the lists instead of
// growing them.
void ResolveParticleEffectResources(ParticleEffectResource& resource, resource::ResourceManager& manager)
{
    ParticleEffect const& effect = resource.Effect();
    int const count = effect.SystemCount();
    Array<TextureProxy> textures;
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem const* const system = effect.GetSystem(i);
        textures.PushBack(system != nullptr && !system->textureRef.IsNil()
                              ? TextureProxy(manager.Bind(texture::Texture::StaticType(), system->textureRef))
                              : TextureProxy());
    }
    resource.SetSystemTextures(std::move(textures));

    Array<MeshProxy> meshes;
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem const* const system = effect.GetSystem(i);
        meshes.PushBack(system != nullptr && !system->meshRef.IsNil()
                            ? MeshProxy(manager.Bind(geometry::StaticMesh::StaticType(), system->meshRef))
                            : MeshProxy());
    }
    resource.SetSystemMeshes(std::move(meshes));

    Array<Array<MaterialProxy>> materials;
    for (int i = 0; i < count; ++i)
    {
        // Stays empty for a null system, but is still pushed to keep the later systems at their
        // own index.
        Array<MaterialProxy> list;
        if (ParticleSystem const* const system = effect.GetSystem(i))
        {
            // Nil ids keep their slot: refs {A, nil, B} become {proxy, empty, proxy}, so a
            // material's position still matches materialRefs.
            for (Guid const& id : system->materialRefs)
                list.PushBack(id.IsNil() ? MaterialProxy()
                                         : MaterialProxy(manager.Bind(materials::Material::StaticType(), id)));
        }
        materials.PushBack(std::move(list));
    }
    resource.SetSystemMaterials(std::move(materials));
}

RefPtr<core::Object> ParticleEffectFactory::Create(resource::ResourceManager& manager, content::Instance& asset)
{
    RefPtr<core::ISerializable> object = asset.ReadObject();
    if (!object)
        return RefPtr<core::Object>();
    // This test is what makes the static_cast below valid. An object of another type is returned
    // as it was read, with nothing resolved.
    if (core::IsSameOrDerivedFrom(&object->GetType(), ParticleEffectResource::StaticType()))
    {
        auto& resource = *static_cast<ParticleEffectResource*>(object.Get());
        ResolveParticleEffectResources(resource, manager);
        // The manager names the asset beside this line.
        for (int i = 0; i < resource.Effect().SystemCount(); ++i)
        {
            ParticleSystem const* const system = resource.Effect().GetSystem(i);
            // Exceeding the limit is only reported here; the stored time stays as it is and the
            // load goes on.
            if (system != nullptr && system->prewarmTime > kMaxPrewarmTime)
                core::Logf(core::LogLevel::Warning, u8"Particles",
                           u8"particle system '{}' prewarms {} s; a prewarm simulates {} s at most", system->name,
                           system->prewarmTime, kMaxPrewarmTime);
        }
    }
    return RefPtr<core::Object>(std::move(object));
}

void RegisterParticleEffectResource()
{
    RegisterParticleModules();
    core::GlobalTypeRegistry().Register(ParticleEffectResource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<ParticleEffectResource>(core::GlobalSerializableRegistry());
}

// Defined before the module because the module keeps a pointer to this table, together with its
// length of 1.
resource::ResourceFactoryDesc const kParticlesResourceFactories[1] = {
    resource::FactoryByDefault<ParticleEffectResource, ParticleEffectResource, ParticleEffectFactory>(),
};

resource::ResourceModule const kParticlesResourceModule{core::StringView(u8"particles", 9),
                                                        &RegisterParticleEffectResource,
                                                        {kParticlesResourceFactories, 1}};

} // namespace foundation::particles
