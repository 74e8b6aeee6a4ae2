// Collision shape and physical material assets in both envelope forms: the
// records as written, the products their factories build, and what they refuse.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Physics/PhysicsWorld.h"
#include "Foundation/Physics/Resource/PhysicsResource.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <cstring>
#include <gtest/gtest.h>

namespace foundation::physics
{
namespace
{

using ::foundation::testing::Form;

core::Guid const kShapeId{0x5A4E'0000'0000'0001ull, 0x11ull};
core::Guid const kMaterialId{0x5A4E'0000'0000'0002ull, 0x22ull};

class PhysicsAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kPhysicsResourceModule.RegisterTypes();
    }
    ::foundation::testing::AssetLoader Loader()
    {
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kPhysicsResourceModule}, m_services);
    }
    resource::ResourceServiceTable m_services;
};

CollisionShapeSource HullRecord()
{
    core::Float3 const points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    core::Array<std::byte> blob;
    EXPECT_TRUE(CookConvexHull({points, 4}, blob, 0.001f));
    CollisionShapeSource record;
    record.convex = true;
    record.shapeBlob.Resize(blob.Size());
    std::memcpy(record.shapeBlob.Data(), blob.Data(), blob.Size());
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.5f})
        record.outline.PushBack(v);
    return record;
}

TEST_P(PhysicsAsset, RecordsKeepEveryKeyThroughTheSerializer)
{
    CollisionShapeSource shape = HullRecord();
    CollisionShapeSource shapeRead;
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), shape),
                                                shapeRead),
              core::ErrorCode::Ok);
    EXPECT_TRUE(shapeRead.convex);
    ASSERT_EQ(shapeRead.shapeBlob.Size(), shape.shapeBlob.Size());
    EXPECT_EQ(std::memcmp(shapeRead.shapeBlob.Data(), shape.shapeBlob.Data(), shape.shapeBlob.Size()), 0);
    ASSERT_EQ(shapeRead.outline.Size(), 7u);
    EXPECT_EQ(shapeRead.outline[6], 0.5f);

    PhysicalMaterialSource fresh;
    EXPECT_EQ(fresh.friction, 0.5f);
    EXPECT_EQ(fresh.restitution, 0.0f);
    EXPECT_EQ(fresh.density, 1000.0f);
    PhysicalMaterialSource material;
    material.friction = 0.123456789f;
    material.restitution = 0.75f;
    material.density = 7850.5f;
    PhysicalMaterialSource materialRead;
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(),
                                                ::foundation::testing::WriteRecord(GetParam(), material),
                                                materialRead),
              core::ErrorCode::Ok);
    EXPECT_EQ(materialRead.friction, material.friction);
    EXPECT_EQ(materialRead.restitution, material.restitution);
    EXPECT_EQ(materialRead.density, material.density);
}

TEST_P(PhysicsAsset, FactoriesBuildProductsFromTheirRecordsOnly)
{
    CollisionShapeSource shape = HullRecord();
    Author(kShapeId, "Rock", shape);
    PhysicalMaterialSource material;
    material.friction = 0.9f;
    material.density = 300.0f;
    Author(kMaterialId, "Wood", material);
    auto loader = Loader();

    resource::Proxy<CollisionShape> const rock = loader.manager.Bind<CollisionShape>(kShapeId);
    ASSERT_NE(rock.Get(), nullptr);
    EXPECT_TRUE(rock.Get()->convex);
    // Seven floats are two points; the trailing one is dropped.
    ASSERT_EQ(rock.Get()->outline.Size(), 2u);
    EXPECT_EQ(rock.Get()->outline[1].x, 1.0f);
    // The blob builds a body.
    auto world = std::make_unique<PhysicsWorld>(core::DefaultAllocator(), PhysicsWorldSettings{});
    BodyDesc desc;
    desc.motion = MotionKind::Dynamic;
    ShapeDesc cooked;
    cooked.kind = ShapeKind::Cooked;
    cooked.blob = rock.Get()->Blob();
    desc.shapes.PushBack(cooked);
    EXPECT_TRUE(world->CreateBody(desc).IsValid());

    resource::Proxy<PhysicalMaterial> const wood = loader.manager.Bind<PhysicalMaterial>(kMaterialId);
    ASSERT_NE(wood.Get(), nullptr);
    EXPECT_EQ(wood.Get()->friction, 0.9f);
    EXPECT_EQ(wood.Get()->restitution, 0.0f);
    EXPECT_EQ(wood.Get()->density, 300.0f);

    // A material's payload is not a shape, nor the other way round.
    EXPECT_EQ(loader.manager.Bind<CollisionShape>(kMaterialId).Get(), nullptr);
    EXPECT_EQ(loader.manager.Bind<PhysicalMaterial>(kShapeId).Get(), nullptr);
}

TEST_P(PhysicsAsset, FactoriesRefuseAnotherRecordType)
{
    PhysicalMaterialSource material;
    Author(kMaterialId, "Wood", material);
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    content::Instance* const instance = database->GetInstance(kMaterialId);
    ASSERT_NE(instance, nullptr);
    auto loader = Loader();
    CollisionShapeFactory shapes;
    EXPECT_EQ(shapes.Create(loader.manager, *instance), nullptr);
    PhysicalMaterialFactory materials;
    EXPECT_NE(materials.Create(loader.manager, *instance), nullptr);
}

TEST(PhysicsResource, ModuleNamesItsTypesAndFactoriesInOrder)
{
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kPhysicsResourceModule.name.Data()),
                          kPhysicsResourceModule.name.Size()),
              "physics");
    ASSERT_EQ(kPhysicsResourceModule.Factories().Size(), 2u);
    EXPECT_EQ(kPhysicsResourceModule.Factories()[0].productType(), &CollisionShape::StaticType());
    EXPECT_EQ(kPhysicsResourceModule.Factories()[0].sourceType(), &CollisionShapeSource::StaticType());
    EXPECT_EQ(kPhysicsResourceModule.Factories()[1].productType(), &PhysicalMaterial::StaticType());
    EXPECT_EQ(kPhysicsResourceModule.Factories()[1].sourceType(), &PhysicalMaterialSource::StaticType());
    kPhysicsResourceModule.RegisterTypes();
    struct Case
    {
        core::TypeInfo const& type;
        char const* name;
    };
    for (Case const& c : {Case{CollisionShapeSource::StaticType(), "CollisionShapeSource"},
                          Case{CollisionShape::StaticType(), "CollisionShape"},
                          Case{PhysicalMaterialSource::StaticType(), "PhysicalMaterialSource"},
                          Case{PhysicalMaterial::StaticType(), "PhysicalMaterial"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(c.type.id), &c.type);
    }
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(CollisionShapeSource::StaticType().id));
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(PhysicalMaterialSource::StaticType().id));
    EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(CollisionShape::StaticType().id));
}

INSTANTIATE_TEST_SUITE_P(BothForms, PhysicsAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::physics
