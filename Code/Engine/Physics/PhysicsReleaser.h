#pragma once
// How component managers hand physics objects back: the physics scene system
// destroys what it is given at the start of its next fixed step.
#include "Foundation/Physics/PhysicsWorld.h"

namespace engine::physics
{

class IPhysicsReleaser
{
public:
    virtual ~IPhysicsReleaser() = default;
    virtual void ReleaseBody(foundation::physics::BodyId body) = 0;
    virtual void ReleaseCharacter(foundation::physics::CharacterId character) = 0;
    virtual void ReleaseJoint(foundation::physics::JointId joint) = 0;
};

} // namespace engine::physics
