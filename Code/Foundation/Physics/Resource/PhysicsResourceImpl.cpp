/*
 * Turns cooked physics records read from a content instance into runtime objects, and enters the
 * types involved in the global registries. Each Create follows the same path: read the record, let
 * RecordOf check its type, allocate the product, copy the fields over. The product keeps nothing
 * of the record, which may go once Create returns. A null result means a missing record, a record
 * of another type or a failed allocation, without telling which.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Physics/Resource/PhysicsResource.h"

#include <cstring>

namespace foundation::physics
{

namespace
{

// The record when it is of `type` or derived from it.
core::ISerializable const* RecordOf(core::RefPtr<core::ISerializable> const& record, core::TypeInfo const& type)
{
    // The null test has to come first, since GetType is called through the pointer. The result is
    // borrowed: the caller's RefPtr must outlive it. Passing derived types is what makes the
    // callers' static_cast valid.
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), type))
        return nullptr;
    return record.Get();
}

} // namespace

core::TypeInfo const& CollisionShapeSource::StaticType()
{
    // Built on the first call and kept, so its address stays the same for the life of the process.
    // Asking the base for its StaticType here also makes sure the base's info exists first.
    static core::TypeInfo const info = core::MakeTypeInfo<CollisionShapeSource>(
        "CollisionShapeSource", "rtti::physics", &core::ISerializable::StaticType(), 0);
    return info;
}

void CollisionShapeSource::Serialize(core::ISerializer& serializer)
{
    // The string keys, not the member names, tie fields to stored data: renaming a key cuts it off
    // from records already written.
    core::SerializeKeyed(serializer, "convex", convex);
    core::SerializeKeyed(serializer, "shapeBlob", shapeBlob);
    core::SerializeKeyed(serializer, "outline", outline);
}

core::TypeInfo const& PhysicalMaterialSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<PhysicalMaterialSource>(
        "PhysicalMaterialSource", "rtti::physics", &core::ISerializable::StaticType(), 0);
    return info;
}

void PhysicalMaterialSource::Serialize(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "friction", friction);
    core::SerializeKeyed(serializer, "restitution", restitution);
    core::SerializeKeyed(serializer, "density", density);
}

core::TypeInfo const& CollisionShape::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<CollisionShape>("CollisionShape", "rtti::physics", &core::Object::StaticType(), 0);
    return info;
}

core::TypeInfo const& PhysicalMaterial::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<PhysicalMaterial>("PhysicalMaterial", "rtti::physics", &core::Object::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> CollisionShapeFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    // Held to the end of the function, because source points into this object.
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    auto const* source =
        static_cast<CollisionShapeSource const*>(RecordOf(record, CollisionShapeSource::StaticType()));
    if (source == nullptr)
        return {};
    core::RefPtr<CollisionShape> shape = core::MakeRef<CollisionShape>(core::DefaultAllocator());
    if (shape == nullptr)
        return {};
    shape->convex = source->convex;
    shape->blob.Resize(source->shapeBlob.Size());
    // An empty array may have a null Data(), which memcpy must not be given even for zero bytes.
    if (!shape->blob.IsEmpty())
        std::memcpy(shape->blob.Data(), source->shapeBlob.Data(), shape->blob.Size());
    // One or two trailing floats make no point.
    core::usize const points = source->outline.Size() / 3;
    // Seven floats give 7 / 3 = 2 points, read from indices 0 to 5; index 6 is dropped. Reserving
    // that count up front spares the loop any regrowth.
    shape->outline.Reserve(points);
    for (core::usize i = 0; i < points; ++i)
        shape->outline.PushBack({source->outline[3 * i], source->outline[3 * i + 1], source->outline[3 * i + 2]});
    return core::RefPtr<core::Object>(shape);
}

core::RefPtr<core::Object> PhysicalMaterialFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    auto const* source =
        static_cast<PhysicalMaterialSource const*>(RecordOf(record, PhysicalMaterialSource::StaticType()));
    if (source == nullptr)
        return {};
    core::RefPtr<PhysicalMaterial> material = core::MakeRef<PhysicalMaterial>(core::DefaultAllocator());
    if (material == nullptr)
        return {};
    material->friction = source->friction;
    material->restitution = source->restitution;
    material->density = source->density;
    return core::RefPtr<core::Object>(material);
}

void RegisterPhysicsResource()
{
    // Both registries keep the first record of an id: a second call changes nothing.
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    // The products go into the type registry alone: they are made by the factories and have no
    // Serialize.
    types.Register(CollisionShapeSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<CollisionShapeSource>(core::GlobalSerializableRegistry());
    types.Register(CollisionShape::StaticType(), core::kRuntimeTypeDomain);
    types.Register(PhysicalMaterialSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<PhysicalMaterialSource>(core::GlobalSerializableRegistry());
    types.Register(PhysicalMaterial::StaticType(), core::kRuntimeTypeDomain);
}

// The count 2 also stands in the header's declaration and in the module's span below, so a further
// factory means changing all three.
resource::ResourceFactoryDesc const kPhysicsResourceFactories[2] = {
    resource::FactoryByDefault<CollisionShape, CollisionShapeSource, CollisionShapeFactory>(),
    resource::FactoryByDefault<PhysicalMaterial, PhysicalMaterialSource, PhysicalMaterialFactory>(),
};

// The 7 is the byte length of the name and must follow it. Registration is handed over as a
// function pointer, so nothing is registered until it is called.
resource::ResourceModule const kPhysicsResourceModule{
    core::StringView(u8"physics", 7), &RegisterPhysicsResource, {kPhysicsResourceFactories, 2}};

} // namespace foundation::physics
