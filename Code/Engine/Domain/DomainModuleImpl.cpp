/*
 * Either a scene manager hook or a reflection hook makes a domain a scene domain.
 */
#include "Engine/Domain/DomainModule.h"

namespace engine
{

bool DomainModule::HasScene() const noexcept
{
    return addSceneManagers != nullptr || registerComponentReflection != nullptr;
}

} // namespace engine
