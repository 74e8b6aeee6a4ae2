#include "Foundation/Particles/ParticleEffect.h"

namespace foundation::particles
{

// The effect, system and emitter descriptions join here with the particle
// reflection; until then the effect types are known by their code only.
void RegisterParticleEffectReflection() {}

} // namespace foundation::particles
