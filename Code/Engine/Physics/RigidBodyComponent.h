#pragma once
// The rigid body and collider components ("physics.RigidBody",
// "physics.Collider"): what makes an entity a physics body, with the shapes
// of colliders on it or below it, and the managers that own them in a scene.
#include "Engine/Physics/PhysicsReleaser.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Physics/PhysicsWorld.h"
#include "Foundation/Physics/Resource/PhysicsResource.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace engine::physics
{

namespace core = foundation::core;
using foundation::physics::MotionKind;
using foundation::physics::PhysicsLayer;
using foundation::physics::ShapeKind;

struct RigidBodyComponent
{
    MotionKind motion = MotionKind::Dynamic;
    PhysicsLayer layer = PhysicsLayer::Dynamic;
    ShapeKind shape = ShapeKind::Box;
    core::Float3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float halfHeight = 0.5f;
    float planeHalfExtent = 1000.0f;
    float friction = 0.5f;
    float restitution = 0.0f;
    float linearDamping = 0.05f;
    float angularDamping = 0.05f;
    // A sensor whose layer kind is Trigger, whatever `layer` says.
    bool isTrigger = false;
    bool continuousCollision = false;
    // Dynamic bodies: 0 derives it from the shape and the density.
    float mass = 0.0f;
    core::u8 collisionGroup = 0;
    foundation::resource::Ref<foundation::physics::CollisionShape> collisionShape;
    foundation::resource::Ref<foundation::heightfield::Heightfield> heightfield;
    foundation::resource::Ref<foundation::physics::PhysicalMaterial> material;

    // Runtime: kept by the physics scene system, neither reflected nor stored.
    foundation::physics::BodyId body;
    MotionKind bodyMotion = MotionKind::Static;
    core::Float3 pendingImpulse;
    core::Float3 pendingVelocity;
    bool hasPendingVelocity = false;
    core::Float3 force;
    bool active = false;
    core::Float3 previousPosition;
    core::Float3 currentPosition;
    core::Quaternion previousRotation;
    core::Quaternion currentRotation;
};

struct ColliderComponent
{
    ShapeKind shape = ShapeKind::Box;
    core::Float3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float halfHeight = 0.5f;
    float planeHalfExtent = 1000.0f;
    foundation::resource::Ref<foundation::physics::CollisionShape> collisionShape;
    foundation::resource::Ref<foundation::heightfield::Heightfield> heightfield;
};

// Enum fields as one byte each, stored as read; every key every time.
void Serialize(core::ISerializer& serializer, RigidBodyComponent& component);
void Serialize(core::ISerializer& serializer, ColliderComponent& component);
// collisionShape, heightfield, material.
void BindComponentResources(RigidBodyComponent& component, foundation::resource::ResourceManager& manager);
void BindComponentResources(ColliderComponent& component, foundation::resource::ResourceManager& manager);
// The GUIDs of the reflected reference properties, in reflected order
// (rigid body: heightfield, collisionShape, material; collider:
// collisionShape, heightfield), nil ones left out.
void AppendComponentReferences(RigidBodyComponent const& component, core::Array<core::Guid>& out);
void AppendComponentReferences(ColliderComponent const& component, core::Array<core::Guid>& out);

// The template's store with passes that skip components marked leaving.
template <class T>
class PhysicsComponentManager : public foundation::scene::SerializableComponentManager<T>
{
public:
    using foundation::scene::SerializableComponentManager<T>::SerializableComponentManager;

    void ResolveResources(foundation::resource::ResourceManager& manager) override
    {
        core::Span<foundation::scene::EntityHandle const> const owners = this->OwnerHandles();
        for (core::u32 i = 0; i < owners.Size(); ++i)
            if (T* component = this->GetAt(i, owners[i]))
                BindComponentResources(*component, manager);
    }

    // Each non-zero GUID of the reflected reference properties, once.
    void CollectUnboundReferences(core::Array<core::Guid>& out) override
    {
        core::Span<foundation::scene::EntityHandle const> const owners = this->OwnerHandles();
        core::Array<core::Guid> found;
        for (core::u32 i = 0; i < owners.Size(); ++i)
            if (T* component = this->GetAt(i, owners[i]))
                AppendComponentReferences(*component, found);
        for (core::Guid const& id : found)
        {
            bool known = false;
            for (core::Guid const& other : out)
                known = known || other == id;
            if (!known)
                out.PushBack(id);
        }
    }
};

class RigidBodyComponentManager final : public PhysicsComponentManager<RigidBodyComponent>,
                                        public foundation::scene::IStaticGeometrySource,
                                        public foundation::scene::ISceneEntityBounds
{
public:
    RigidBodyComponentManager();

    // Not owned; null turns releasing off.
    void SetReleaser(IPhysicsReleaser* releaser) { m_releaser = releaser; }

    foundation::scene::IStaticGeometrySource* AsStaticGeometrySource() override { return this; }
    foundation::scene::ISceneEntityBounds* AsEntityBounds() override { return this; }

    // The triangles of static, solid, active bodies inside bounds.
    void CollectStaticGeometry(foundation::scene::Scene& scene, core::AABB const& bounds, float tolerance,
                               core::Array<core::Float3>& triangles) override;
    bool EntityBounds(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                      core::AABB& bounds) override;

protected:
    // Hands a built body to the releaser once and forgets it.
    void OnComponentDestroyed(RigidBodyComponent& component, foundation::scene::EntityHandle entity) override;

private:
    IPhysicsReleaser* m_releaser = nullptr;
};

class ColliderComponentManager final : public PhysicsComponentManager<ColliderComponent>,
                                       public foundation::scene::ISceneEntityBounds
{
public:
    ColliderComponentManager();

    foundation::scene::ISceneEntityBounds* AsEntityBounds() override { return this; }
    bool EntityBounds(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                      core::AABB& bounds) override;
};

// Once per process each.
void RttiRegisterEnum_MotionKind();
void RttiRegisterEnum_PhysicsLayer();
void RttiRegisterEnum_ShapeKind();
// "RigidBodyComponent", data version 3; "ColliderComponent", data version 2.
void RttiRegisterValue_RigidBodyComponent();
void RttiRegisterValue_ColliderComponent();

} // namespace engine::physics
