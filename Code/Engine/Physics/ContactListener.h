#pragma once
// The contacts of a scene's physics, as the physics scene system hands them
// to whoever listens after each fixed step.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Physics/ContactKind.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::physics
{

struct EntityContact
{
    foundation::physics::ContactKind kind = foundation::physics::ContactKind::ContactBegin;
    foundation::scene::Scene* scene = nullptr;
    // The invalid handle when the body has no entity.
    foundation::scene::EntityHandle entityA;
    foundation::scene::EntityHandle entityB;
    foundation::core::Float3 point;
    foundation::core::Float3 normal;
    // The two bodies' relative speed along the normal.
    float impulse = 0.0f;
};

// Belongs to whoever installs it; nothing deletes a listener through this.
class IContactListener
{
public:
    virtual ~IContactListener() = default;
    // Main thread, after the step.
    virtual void OnContact(EntityContact const& contact) = 0;
};

// The listeners in registration order, shared by the subsystem and every
// scene's physics. Listeners run game code that may register or unregister
// listeners: while a dispatch walks the list, a removal only empties its
// entry, and the list closes up when the outermost dispatch ends.
struct ContactListenerList
{
    foundation::core::Array<IContactListener*> entries;
    foundation::core::u32 dispatchDepth = 0;
    bool holes = false;

    void Add(IContactListener* listener);
    void Remove(IContactListener* listener);
    void BeginDispatch() noexcept { ++dispatchDepth; }
    void EndDispatch();
};

} // namespace engine::physics
