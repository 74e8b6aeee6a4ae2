#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Particles/ParticleEffect.h"
#include "Foundation/Particles/ParticleModules.h"

namespace foundation::particles
{

namespace
{

constexpr char const* kParticlesNamespace = "rtti::particles";

// A module's description is final in its id (namespace and name) and base;
// the reflection of its members is added to the same builder.
template <class T>
core::TypeData BuildModuleType(char const* name, TypeInfo const& base)
{
    return core::TypeBuilder<T>(name, kParticlesNamespace, &base).Build();
}

template <class T>
void RegisterModule()
{
    core::GlobalTypeRegistry().Register(T::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<T>(core::GlobalSerializableRegistry());
}

} // namespace

TypeInfo const& ParticleInitializer::StaticType()
{
    static TypeInfo const info = core::MakeTypeInfo<ParticleInitializer>(
        "ParticleInitializer", kParticlesNamespace, &core::ISerializable::StaticType(), 0);
    return info;
}

TypeInfo const& ParticleBehavior::StaticType()
{
    static TypeInfo const info = core::MakeTypeInfo<ParticleBehavior>("ParticleBehavior", kParticlesNamespace,
                                                                      &core::ISerializable::StaticType(), 0);
    return info;
}

#define QUORAVEL_PARTICLE_MODULE_TYPE(Type, Base)                                                                      \
    TypeInfo const& Type::StaticType()                                                                                 \
    {                                                                                                                  \
        static core::TypeData const data = BuildModuleType<Type>(#Type, Base::StaticType());                           \
        return data.info;                                                                                              \
    }

QUORAVEL_PARTICLE_MODULE_TYPE(PositionInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(VelocityInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(LifetimeInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(ColorInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(SizeInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(RotationInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(MeshOrientationInitializer, ParticleInitializer)
QUORAVEL_PARTICLE_MODULE_TYPE(GravityBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(DragBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(WindBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(TurbulenceBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(VortexBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(AttractorBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(RadialForceBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(CollisionBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(ColorOverLifetimeBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(AlphaOverLifetimeBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(SizeOverLifetimeBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(RotationOverLifetimeBehavior, ParticleBehavior)
QUORAVEL_PARTICLE_MODULE_TYPE(SpeedOverLifetimeBehavior, ParticleBehavior)

#undef QUORAVEL_PARTICLE_MODULE_TYPE

void CPUSimulator::Simulate(ParticleStreamContainer& streams, Array<RefPtr<ParticleBehavior>> const& behaviors,
                            ParticleUpdateContext& context)
{
    for (usize i = 0; i < behaviors.Size(); ++i)
        behaviors[i]->Update(streams, context);
}

void CPUSimulator::CompactDead(ParticleStreamContainer& streams)
{
    streams.CompactDead();
}

void RegisterParticleModuleReflection() {}

void RegisterParticleModules()
{
    RegisterParticleModuleReflection();
    core::GlobalTypeRegistry().Register(ParticleInitializer::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalTypeRegistry().Register(ParticleBehavior::StaticType(), core::kRuntimeTypeDomain);
    RegisterModule<PositionInitializer>();
    RegisterModule<VelocityInitializer>();
    RegisterModule<LifetimeInitializer>();
    RegisterModule<ColorInitializer>();
    RegisterModule<SizeInitializer>();
    RegisterModule<RotationInitializer>();
    RegisterModule<MeshOrientationInitializer>();
    RegisterModule<GravityBehavior>();
    RegisterModule<DragBehavior>();
    RegisterModule<WindBehavior>();
    RegisterModule<TurbulenceBehavior>();
    RegisterModule<VortexBehavior>();
    RegisterModule<AttractorBehavior>();
    RegisterModule<RadialForceBehavior>();
    RegisterModule<CollisionBehavior>();
    RegisterModule<ColorOverLifetimeBehavior>();
    RegisterModule<AlphaOverLifetimeBehavior>();
    RegisterModule<SizeOverLifetimeBehavior>();
    RegisterModule<RotationOverLifetimeBehavior>();
    RegisterModule<SpeedOverLifetimeBehavior>();
    RegisterParticleEffectReflection();
}

} // namespace foundation::particles
