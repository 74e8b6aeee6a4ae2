#pragma once
// The physics feature's assets: a cooked collision shape (a shape blob and
// outline points for bounds) and a physical material, each an asset record,
// a product built by its factory, and the "physics" resource module.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"

#include <cstddef>

namespace foundation::physics
{

// "CollisionShapeSource" in "rtti::physics", based on ISerializable.
class CollisionShapeSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    // A convex hull (usable by moving bodies) rather than a triangle mesh.
    bool convex = false;
    core::Array<core::u8> shapeBlob;
    // x, y, z triples: the cooked shape's vertices.
    core::Array<core::f32> outline;
};

// "PhysicalMaterialSource" in "rtti::physics", based on ISerializable.
class PhysicalMaterialSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    core::f32 friction = 0.5f;
    core::f32 restitution = 0.0f;
    core::f32 density = 1000.0f;
};

// "CollisionShape" in "rtti::physics", based on Object. Immutable once made.
class CollisionShape final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::Span<std::byte const> Blob() const { return {blob.Data(), blob.Size()}; }

    bool convex = false;
    core::Array<std::byte> blob;
    core::Array<core::Float3> outline;
};

// "PhysicalMaterial" in "rtti::physics", based on Object.
class PhysicalMaterial final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::f32 friction = 0.5f;
    core::f32 restitution = 0.0f;
    core::f32 density = 1000.0f;
};

// No state and no asynchronous stages; the blob is not checked here (a bad
// one gives no shape when a body is built). Null for another record type.
class CollisionShapeFactory final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return CollisionShape::StaticType(); }
    core::TypeInfo const& CookedType() const override { return CollisionShapeSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
};

class PhysicalMaterialFactory final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return PhysicalMaterial::StaticType(); }
    core::TypeInfo const& CookedType() const override { return PhysicalMaterialSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
};

// The four types in the global type registry (runtime domain), the two
// records also in the serializable registry, in that order.
void RegisterPhysicsResource();

extern resource::ResourceFactoryDesc const kPhysicsResourceFactories[2];
// "physics", registering with RegisterPhysicsResource.
extern resource::ResourceModule const kPhysicsResourceModule;

} // namespace foundation::physics
