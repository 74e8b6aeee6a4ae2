/*
 * Gives the rigid body and collider components their stored form, their resource references and
 * their reflection records. Constructing a component manager registers its component type, which
 * in turn registers the core types and enums its properties need, each behind a run-once guard.
 * The shape numbers given to the ShapeKind enum are used again in the visibleWhen texts of both
 * components. When a rigid body component is destroyed, its physics body goes back through the
 * releaser.
 */
#include "Engine/Physics/RigidBodyComponent.h"

#include "Engine/Physics/PhysicsReflection.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::physics
{

namespace
{

// The cast only changes the character type, not the bytes, which is enough for the plain ASCII
// literals passed in here.
core::String Text(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// Drops nil GUIDs but not duplicates; CollectUnboundReferences filters those when it merges into
// its output.
void AppendIfSet(core::Guid const& id, core::Array<core::Guid>& out)
{
    if (!id.IsNil())
        out.PushBack(id);
}

} // namespace

// The component is taken by mutable reference so that one function can serve both reading and
// writing. The quoted keys are the stored names, so a member can be renamed freely while its key
// has to stay. Runtime state such as body, force and the interpolation poses is left out on
// purpose and starts from its defaults.
void Serialize(core::ISerializer& serializer, RigidBodyComponent& component)
{
    using namespace core::fields;
    // The template argument fixes the stored width at one byte, whatever the enum's own underlying
    // type is.
    EnumField<core::u8>(serializer, "motion", component.motion);
    EnumField<core::u8>(serializer, "layer", component.layer);
    EnumField<core::u8>(serializer, "shape", component.shape);
    ObjectField(serializer, "halfExtents", component.halfExtents);
    ScalarField(serializer, "radius", component.radius);
    ScalarField(serializer, "halfHeight", component.halfHeight);
    ScalarField(serializer, "planeHalfExtent", component.planeHalfExtent);
    ScalarField(serializer, "friction", component.friction);
    ScalarField(serializer, "restitution", component.restitution);
    ScalarField(serializer, "linearDamping", component.linearDamping);
    ScalarField(serializer, "angularDamping", component.angularDamping);
    ScalarField(serializer, "isTrigger", component.isTrigger);
    ScalarField(serializer, "collisionGroup", component.collisionGroup);
    RefField(serializer, "collisionShape", component.collisionShape);
    RefField(serializer, "material", component.material);
    RefField(serializer, "heightfield", component.heightfield);
    ScalarField(serializer, "continuousCollision", component.continuousCollision);
    ScalarField(serializer, "mass", component.mass);
}

void Serialize(core::ISerializer& serializer, ColliderComponent& component)
{
    using namespace core::fields;
    EnumField<core::u8>(serializer, "shape", component.shape);
    ObjectField(serializer, "halfExtents", component.halfExtents);
    ScalarField(serializer, "radius", component.radius);
    ScalarField(serializer, "halfHeight", component.halfHeight);
    ScalarField(serializer, "planeHalfExtent", component.planeHalfExtent);
    RefField(serializer, "collisionShape", component.collisionShape);
    RefField(serializer, "heightfield", component.heightfield);
}

// A new Ref member has to be added here, in Serialize, in AppendComponentReferences and in the
// property list; missing here, it would be stored but never bound by ResolveResources.
void BindComponentResources(RigidBodyComponent& component, foundation::resource::ResourceManager& manager)
{
    component.collisionShape.Bind(manager);
    component.heightfield.Bind(manager);
    component.material.Bind(manager);
}

void BindComponentResources(ColliderComponent& component, foundation::resource::ResourceManager& manager)
{
    component.collisionShape.Bind(manager);
    component.heightfield.Bind(manager);
}

// Appends to whatever out already holds. With no heightfield, collision shape A and material B, it
// adds A and then B.
void AppendComponentReferences(RigidBodyComponent const& component, core::Array<core::Guid>& out)
{
    AppendIfSet(component.heightfield.GetGuid(), out);
    AppendIfSet(component.collisionShape.GetGuid(), out);
    AppendIfSet(component.material.GetGuid(), out);
}

void AppendComponentReferences(ColliderComponent const& component, core::Array<core::Guid>& out)
{
    AppendIfSet(component.collisionShape.GetGuid(), out);
    AppendIfSet(component.heightfield.GetGuid(), out);
}

// The registration makes the type's reflection record available as soon as a manager exists,
// whether or not another caller registered it earlier.
RigidBodyComponentManager::RigidBodyComponentManager() : PhysicsComponentManager(u8"physics.RigidBody")
{
    RttiRegisterValue_RigidBodyComponent();
}

// The handle is cleared even when no releaser is set, so a repeated call finds no valid body and
// cannot release the same one twice.
void RigidBodyComponentManager::OnComponentDestroyed(RigidBodyComponent& component, foundation::scene::EntityHandle)
{
    if (m_releaser != nullptr && component.body.IsValid())
        m_releaser->ReleaseBody(component.body);
    component.body = {};
}

ColliderComponentManager::ColliderComponentManager() : PhysicsComponentManager(u8"physics.Collider")
{
    RttiRegisterValue_ColliderComponent();
}

// The static local runs the lambda on the first call only, and C++ makes that initialization
// thread-safe; the returned bool exists just to have something to initialize. The other
// registration functions work the same way.
void RttiRegisterEnum_MotionKind()
{
    static bool const once = []
    {
        core::EnumBuilder<MotionKind>("MotionKind", kReflectionNamespace)
            .Value("Static", 0)
            .Value("Kinematic", 1)
            .Value("Dynamic", 2)
            .Build();
        return true;
    }();
    (void)once;
}

// The numbering differs from MotionKind: here Dynamic is 1 and Kinematic is 2, while there
// Kinematic is 1 and Dynamic is 2. A number from one enum must not be carried over to the other.
void RttiRegisterEnum_PhysicsLayer()
{
    static bool const once = []
    {
        core::EnumBuilder<PhysicsLayer>("PhysicsLayer", kReflectionNamespace)
            .Value("Static", 0)
            .Value("Dynamic", 1)
            .Value("Kinematic", 2)
            .Value("Trigger", 3)
            .Build();
        return true;
    }();
    (void)once;
}

// These numbers are written as literals and have to match ShapeKind itself. The visibleWhen texts
// below depend on them too, so renumbering a shape means changing those strings as well.
void RttiRegisterEnum_ShapeKind()
{
    static bool const once = []
    {
        core::EnumBuilder<ShapeKind>("ShapeKind", kReflectionNamespace)
            .Value("Box", 0)
            .Value("Sphere", 1)
            .Value("Capsule", 2)
            .Value("Cooked", 3)
            .Value("Plane", 4)
            .Value("Heightfield", 5)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_RigidBodyComponent()
{
    static bool const once = []
    {
        // The core types and the three enums come first because the properties added below are of
        // those types. Each call is cheap to repeat, since its guard turns later calls into
        // no-ops.
        core::RegisterCoreTypes();
        RttiRegisterEnum_MotionKind();
        RttiRegisterEnum_PhysicsLayer();
        RttiRegisterEnum_ShapeKind();
        core::TypeBuilder<RigidBodyComponent> builder("RigidBodyComponent", kReflectionNamespace);
        // Belongs to the stored layout, so it has to be considered whenever the fields in
        // Serialize change.
        builder.dataVersion = 3;
        builder.byReference = true;
        builder.Attribute("displayName", Text("Rigid Body"))
            .Attribute("category", Text("Physics"))
            .Attribute("description",
                       Text("Makes the entity a physics body, static, kinematic or dynamic, with a collision shape."));
        foundation::script::AddComponentAccess(builder);
        // Each PropAttribute qualifies the Property just before it, so the pairs must stay
        // together when reordering. For example, "shape=1,2" ties radius to Sphere and Capsule,
        // and "shape=0" ties halfExtents to Box.
        builder.Property<&RigidBodyComponent::motion>("motion")
            .Property<&RigidBodyComponent::layer>("layer")
            .Property<&RigidBodyComponent::shape>("shape")
            .Property<&RigidBodyComponent::halfExtents>("halfExtents")
            .PropAttribute("visibleWhen", Text("shape=0"))
            .Property<&RigidBodyComponent::radius>("radius")
            .PropAttribute("visibleWhen", Text("shape=1,2"))
            .Property<&RigidBodyComponent::halfHeight>("halfHeight")
            .PropAttribute("visibleWhen", Text("shape=2"))
            .Property<&RigidBodyComponent::planeHalfExtent>("planeHalfExtent")
            .PropAttribute("visibleWhen", Text("shape=4"))
            .Property<&RigidBodyComponent::heightfield>("heightfield")
            .PropAttribute("visibleWhen", Text("shape=5"))
            .Property<&RigidBodyComponent::friction>("friction")
            .Property<&RigidBodyComponent::restitution>("restitution")
            .Property<&RigidBodyComponent::linearDamping>("linearDamping")
            .Property<&RigidBodyComponent::angularDamping>("angularDamping")
            .Property<&RigidBodyComponent::isTrigger>("isTrigger")
            .Property<&RigidBodyComponent::continuousCollision>("continuousCollision")
            .Property<&RigidBodyComponent::mass>("mass")
            .Property<&RigidBodyComponent::collisionGroup>("collisionGroup")
            .Property<&RigidBodyComponent::collisionShape>("collisionShape")
            .Property<&RigidBodyComponent::material>("material");
        // Static so that the type data outlives this lambda; the interned record is filled from
        // data.info and may go on referring to it.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<RigidBodyComponent>(data.info);
        return true;
    }();
    (void)once;
}

// Needs only the ShapeKind enum, as a collider has no motion or layer of its own.
void RttiRegisterValue_ColliderComponent()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        RttiRegisterEnum_ShapeKind();
        core::TypeBuilder<ColliderComponent> builder("ColliderComponent", kReflectionNamespace);
        builder.dataVersion = 2;
        builder.Attribute("displayName", Text("Collider"))
            .Attribute("category", Text("Physics"))
            .Attribute("description", Text("Adds an extra collision shape to the nearest ancestor's rigid body."));
        // The two references follow the shape as well: collisionShape goes with 3, Cooked, and
        // heightfield with 5, Heightfield.
        builder.Property<&ColliderComponent::shape>("shape")
            .Property<&ColliderComponent::halfExtents>("halfExtents")
            .PropAttribute("visibleWhen", Text("shape=0"))
            .Property<&ColliderComponent::radius>("radius")
            .PropAttribute("visibleWhen", Text("shape=1,2"))
            .Property<&ColliderComponent::halfHeight>("halfHeight")
            .PropAttribute("visibleWhen", Text("shape=2"))
            .Property<&ColliderComponent::planeHalfExtent>("planeHalfExtent")
            .PropAttribute("visibleWhen", Text("shape=4"))
            .Property<&ColliderComponent::collisionShape>("collisionShape")
            .PropAttribute("visibleWhen", Text("shape=3"))
            .Property<&ColliderComponent::heightfield>("heightfield")
            .PropAttribute("visibleWhen", Text("shape=5"));
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<ColliderComponent>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::physics
