// The model factory through the resource manager with the mesh, material and
// texture factories (textures on a real Vulkan device, validation layer on):
// every piece bound at once and recorded as the model's dependency, the
// kinds of meshes, the albedo textures given to shared materials, and the
// skeleton and clip handles.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Geometry/Resource/MeshRecords.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "ModelRecords.h"
#include "Support/GpuAssets.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace foundation::model
{
namespace
{

using namespace testing;
using ::foundation::testing::Modules;
using materials::Material;
using materials::MaterialPropertyType;
using materials::MaterialSource;
using texture::Texture;

// The first half of an id differs by kind of asset and the second tells items of one kind apart,
// so no two of these coincide.
Guid const kModelId{0x30DE'0000'0000'0001ull, 1};
Guid const kOtherModelId{0x30DE'0000'0000'0001ull, 2};
Guid const kStaticMesh{0x30DE'0000'0000'0002ull, 1};
Guid const kSkinnedMesh{0x30DE'0000'0000'0002ull, 2};
Guid const kOtherStaticMesh{0x30DE'0000'0000'0002ull, 3};
Guid const kAlbedoMaterial{0x30DE'0000'0000'0003ull, 1};
Guid const kPlainMaterial{0x30DE'0000'0000'0003ull, 2};
Guid const kSlottedMaterial{0x30DE'0000'0000'0003ull, 3};
Guid const kFirstTexture{0x30DE'0000'0000'0004ull, 1};
Guid const kSecondTexture{0x30DE'0000'0000'0004ull, 2};
Guid const kSkeleton{0x30DE'0000'0000'0005ull, 1};
// No record is authored under this id or the next, so binding either one fails.
Guid const kClip{0x30DE'0000'0000'0006ull, 1};
Guid const kMissing{0x30DE'0000'0000'00FFull, 0xFF};

// Fills parallel arrays with one element per property. BaseColor is always first, so AlbedoMap has
// index 1 where it exists. No texture is assigned here.
MaterialSource MaterialRecord(char const* name, bool albedoMap)
{
    MaterialSource record;
    record.name = String(View(name));
    record.shaderName = String(u8"unlit");
    std::vector<std::pair<char const*, MaterialPropertyType>> properties = {{"BaseColor", MaterialPropertyType::Color}};
    if (albedoMap)
        properties.push_back({"AlbedoMap", MaterialPropertyType::Texture});
    for (auto const& [property, type] : properties)
    {
        // The size is read before the name is pushed, so it equals the index of this property: 0
        // for BaseColor, 1 for AlbedoMap. Swapping the two lines would shift each binding by one.
        record.propertyBindings.PushBack(u32(record.propertyNames.Size()));
        record.propertyNames.PushBack(String(View(property)));
        record.propertyTypes.PushBack(u8(type));
        record.propertyOffsets.PushBack(0);
        // Only the colour has a size, 16 at offset 0. A texture has size 0, so sharing that offset
        // causes no overlap.
        record.propertySizes.PushBack(type == MaterialPropertyType::Color ? 16 : 0);
    }
    return record;
}

// Stands in for the skeleton factory of the animation runtime: any record
// gives an empty skeleton.
class SkeletonStandIn final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return animation::Skeleton::StaticType(); }
    // Borrows the texture record as the stored form, which lets SetUp author the skeleton from a
    // plain picture record.
    core::TypeInfo const& CookedType() const override { return texture::TextureResource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager&, content::Instance&) override
    {
        return core::RefPtr<core::Object>(core::MakeRef<animation::Skeleton>(core::DefaultAllocator()));
    }
};

// Authors one small set of meshes, materials, textures and a skeleton before each test. A test
// then authors its manifests and opens a loader over them.
class ModelFactoryOnLavapipe : public ::foundation::testing::GpuAssetTest
{
protected:
    void SetUp() override
    {
        GpuAssetTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that call, so it must be asked for
        // here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (resource::ResourceModule const* module : kModules)
            module->RegisterTypes();

        geometry::StaticMeshSource line;
        geometry::testing::FillRecord(line, 3, {0, 1, 2});
        Author(kStaticMesh, "Line", line);
        // The same content under a second id gives two separate products, which lets the tests
        // tell a wrong id from a right one.
        Author(kOtherStaticMesh, "OtherLine", line);
        geometry::SkinnedMeshSource skinned;
        geometry::testing::FillRecord(skinned, 3, {0, 1, 2});
        // The skinning data is made for the same 3 that FillRecord was given, so the two numbers
        // change together.
        skinned.skinningBlob = geometry::testing::SkinningFor(3);
        Author(kSkinnedMesh, "Skinned", skinned);

        MaterialSource slotted = MaterialRecord("slotted", true);
        // Only this record names a texture of its own. The albedo record has the property but no
        // texture, so whatever it shows later came from a model, and the plain record lacks the
        // property.
        slotted.textureSlots.PushBack(String(u8"AlbedoMap"));
        slotted.textureIds.PushBack(kSecondTexture);
        MaterialSource albedo = MaterialRecord("albedo", true);
        MaterialSource plain = MaterialRecord("plain", false);
        Author(kAlbedoMaterial, "Albedo", albedo);
        Author(kPlainMaterial, "Plain", plain);
        Author(kSlottedMaterial, "Slotted", slotted);

        texture::TextureResource picture;
        picture.width = 2;
        picture.height = 2;
        // Two by two texels at 4 bytes each make 16 bytes.
        std::vector<u8> const texels(16, u8(0x40));
        Author(kFirstTexture, "First", picture, {{"data", texels}});
        Author(kSecondTexture, "Second", picture, {{"data", texels}});
        // Matches the cooked type of SkeletonStandIn. None of the fixture's own modules makes a
        // Skeleton from it.
        Author(kSkeleton, "Skeleton", picture);
    }

    // The model of `record` from a loader opened after it was authored.
    ModelResource* Build(ModelManifestSource record, Guid const& id = kModelId)
    {
        Author(id, id == kModelId ? "Model" : "OtherModel", record);
        if (!m_loader)
            Loader(kModules);
        return m_loader->manager.Bind<ModelResource>(id).Get();
    }

    // Needs an open loader. Binding an id that is already built gives the same product, so tests
    // can compare addresses with what a model holds.
    template <class T>
    T* Product(Guid const& id)
    {
        return m_loader->manager.Bind<T>(id).Get();
    }

    // Only for a material that builds and has an AlbedoMap property, since neither is checked
    // here.
    rhi::TextureView* AlbedoOf(Guid const& material)
    {
        Material* const product = Product<Material>(material);
        return product->GetDefaultTexture(product->GetPropertyIndex(u8"AlbedoMap"));
    }

    // The manager is asked in the reverse direction: it lists the users of an asset, and the user
    // is searched for in that list.
    bool DependsOn(Guid const& user, Guid const& used)
    {
        core::Span<Guid const> const users = m_loader->manager.Dependents(used);
        return std::find(users.begin(), users.end(), user) != users.end();
    }

    static constexpr Modules kModules = {&geometry::kGeometryResourceModule, &kModelResourceModule,
                                         &materials::kMaterialsResourceModule, &texture::kTextureResourceModule};
};

TEST_P(ModelFactoryOnLavapipe, BindsEveryPieceAtOnceAndCopiesTheRest)
{
    // The full manifest supplies the nodes, slots and bounds compared at the end. The lists of ids
    // are replaced by ones authored in SetUp.
    ModelManifestSource record = FullManifest();
    record.meshGuids.Clear();
    // The skinned mesh appears twice, at 1 within the flags below and at 3 beyond them, and the
    // last id has no record.
    for (Guid const& id : {kStaticMesh, kSkinnedMesh, kOtherStaticMesh, kSkinnedMesh, kMissing})
        record.meshGuids.PushBack(id);
    // Shorter than the meshes: the last two are bound as static meshes.
    record.meshSkinned.Clear();
    // Entry 2 is flagged as skinned although its id belongs to a static record.
    for (u8 skinned : {0, 1, 1})
        record.meshSkinned.PushBack(skinned);
    record.materialGuids.Clear();
    for (Guid const& id : {kAlbedoMaterial, kPlainMaterial, kSlottedMaterial, kMissing})
        record.materialGuids.PushBack(id);
    record.materialAlbedo.Clear();
    // Pairs with the materials by index: albedo gets the first texture, plain the second, slotted
    // a missing one, and the fourth material has no entry.
    for (Guid const& id : {kFirstTexture, kSecondTexture, kMissing})
        record.materialAlbedo.PushBack(id);
    record.skeletonGuid = kSkeleton;
    record.animationGuids.Clear();
    record.animationGuids.PushBack(kClip);
    // A null id among the clips still has to give a handle.
    record.animationGuids.PushBack(Guid());

    // Build is not used, because the skeleton factory must be added after the loader opens and
    // before the model is first bound.
    Author(kModelId, "Model", record);
    SkeletonStandIn skeletons;
    Loader(kModules).manager.AddFactory(&skeletons);
    core::RefPtr<ModelResource> const model(m_loader->manager.Bind<ModelResource>(kModelId).Get());
    ASSERT_NE(model, nullptr);

    // A skinned mesh is also a static mesh; a static record asked for as
    // skinned builds nothing.
    ASSERT_EQ(model->meshes.Size(), 5u);
    EXPECT_EQ(model->meshes[0].Get(), Product<geometry::StaticMesh>(kStaticMesh));
    // The exact type shows that a plain static mesh was built, which the pointer type alone would
    // not.
    EXPECT_EQ(&model->meshes[0]->GetType(), &geometry::StaticMesh::StaticType());
    EXPECT_EQ(model->meshes[1].Get(), Product<geometry::SkinnedMesh>(kSkinnedMesh));
    EXPECT_EQ(model->meshes[2].Get(), nullptr);
    // Entry 3 was asked for as a static mesh and entry 1 as a skinned one, yet both give the one
    // product of that id.
    EXPECT_EQ(model->meshes[3].Get(), model->meshes[1].Get());
    EXPECT_EQ(model->meshes[4].Get(), nullptr);

    ASSERT_EQ(model->materials.Size(), 4u);
    EXPECT_EQ(model->materials[0].Get(), Product<Material>(kAlbedoMaterial));
    EXPECT_NE(model->materials[0].Get(), nullptr);
    EXPECT_NE(model->materials[2].Get(), nullptr);
    ASSERT_NE(model->materials[3].Handle(), nullptr) << "a material that failed keeps its handle";
    EXPECT_EQ(model->materials[3].Get(), nullptr);
    EXPECT_EQ(model->materials[3].Handle()->State(), resource::ResourceState::Failed);

    rhi::TextureView* const first = Product<Texture>(kFirstTexture)->View();
    rhi::TextureView* const second = Product<Texture>(kSecondTexture)->View();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The albedo record has no texture of its own, so this view can only have been set by the
    // model.
    EXPECT_EQ(AlbedoOf(kAlbedoMaterial), first);
    EXPECT_EQ(Product<Material>(kPlainMaterial)->PropertyCount(), 1u) << "no AlbedoMap to set";
    EXPECT_TRUE(DependsOn(kModelId, kSecondTexture)) << "its albedo is bound all the same";
    EXPECT_EQ(AlbedoOf(kSlottedMaterial), second) << "a missing albedo leaves the material's own texture";

    ASSERT_NE(model->skeleton, nullptr);
    EXPECT_EQ(model->skeleton->Get(), Product<animation::Skeleton>(kSkeleton));
    EXPECT_NE(model->skeleton->Get(), nullptr);
    // Both entries keep a handle in the Failed state, the id without a record as well as the null
    // id.
    ASSERT_EQ(model->clips.Size(), 2u);
    for (core::RefPtr<resource::ResourceHandle> const& clip : model->clips)
    {
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->Get(), nullptr) << "no clip factory yet";
        EXPECT_EQ(clip->State(), resource::ResourceState::Failed);
    }

    // Pieces that failed are recorded too: the clip and the missing id are in this list although
    // neither gave a product.
    for (Guid const& used : {kStaticMesh, kSkinnedMesh, kOtherStaticMesh, kAlbedoMaterial, kPlainMaterial,
                             kSlottedMaterial, kFirstTexture, kSkeleton, kClip, kMissing})
        EXPECT_TRUE(DependsOn(kModelId, used)) << used.high << ":" << used.low;
    EXPECT_FALSE(DependsOn(kModelId, Guid(0x20, 1))) << "collision meshes are not bound";

    ModelManifestSource const full = FullManifest();
    ExpectSameNodes(model->nodes, full.nodes);
    // The flags are copied as authored, three for five meshes, and are not padded to match.
    EXPECT_EQ(Values(model->meshSkinned), (std::vector<u8>{0, 1, 1}));
    EXPECT_EQ(Values(model->meshMaterial), Values(full.meshMaterial));
    ExpectSameSlots(model->meshMaterialSlots, full.meshMaterialSlots);
    EXPECT_EQ(model->skeletonParentNode, 1);
    ExpectSameVector(model->boundsMin, full.boundsMin, "boundsMin");
    ExpectSameVector(model->boundsMax, full.boundsMax, "boundsMax");
    // The manager was given the address of the local skeleton factory, so the loader is closed
    // before that factory goes out of scope.
    m_loader.reset();
}

// An id that cannot be built leaves a handle without a product, while a null id leaves no handle
// at all. Clips differ, since there a null id keeps its handle.
TEST_P(ModelFactoryOnLavapipe, WithoutASkeletonFactoryOrGuidTheHandlesSaySo)
{
    ModelManifestSource record;
    record.skeletonGuid = kSkeleton;
    ModelResource* model = Build(record);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->skeleton, nullptr);
    EXPECT_EQ(model->skeleton->Get(), nullptr);
    // The record never set this field, so -2 is what an unset parent node reads as.
    EXPECT_EQ(model->skeletonParentNode, -2);
    EXPECT_TRUE(model->meshes.IsEmpty());
    EXPECT_TRUE(model->clips.IsEmpty());

    // Without the reset, Build would keep the loader opened for the earlier record. The old model
    // pointer is replaced before it is used again.
    m_loader.reset();
    record.skeletonGuid = Guid();
    model = Build(record);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->skeleton, nullptr);
}

TEST_P(ModelFactoryOnLavapipe, ARecordOfAnotherTypeGivesNoModel)
{
    Loader(kModules);
    // The id holds a static mesh record, so the bind returns a handle but the model factory gives
    // it no product.
    core::RefPtr<resource::ResourceHandle> const handle =
        m_loader->manager.Bind(ModelResource::StaticType(), kStaticMesh);
    EXPECT_EQ(handle->Get(), nullptr);
}

TEST_P(ModelFactoryOnLavapipe, TheModelBuiltLastGivesASharedMaterialItsAlbedo)
{
    ModelManifestSource first;
    first.materialGuids.PushBack(kAlbedoMaterial);
    first.materialAlbedo.PushBack(kFirstTexture);
    ModelManifestSource second = first;
    // Both manifests name the same material and differ only in its albedo.
    second.materialAlbedo[0] = kSecondTexture;
    // Authored before Build opens the loader, so the loader can find both models.
    Author(kOtherModelId, "OtherModel", second);
    ASSERT_NE(Build(first), nullptr);
    // Has to be read before the other model is bound, because that bind replaces the texture on
    // the shared material.
    EXPECT_EQ(AlbedoOf(kAlbedoMaterial), Product<Texture>(kFirstTexture)->View());
    ASSERT_NE(m_loader->manager.Bind<ModelResource>(kOtherModelId).Get(), nullptr);
    EXPECT_EQ(AlbedoOf(kAlbedoMaterial), Product<Texture>(kSecondTexture)->View());
}

// Each test of the fixture runs twice, once with records stored as XML and once as binary.
INSTANTIATE_TEST_SUITE_P(BothForms, ModelFactoryOnLavapipe,
                         ::testing::Values(::foundation::testing::Form::Xml, ::foundation::testing::Form::Binary),
                         ::foundation::testing::FormName);

TEST(ModelResourceLookups, MaterialIndicesOfEachMeshsSlots)
{
    ModelResource model;
    // Empty proxies are enough, because only the number of materials matters to the lookup.
    for (int i = 0; i < 3; ++i)
        model.materials.PushBack(resource::Proxy<Material>());
    struct Case
    {
        char const* what;
        std::vector<std::vector<i32>> slots;
        usize mesh;
        std::vector<int> indices;
    };
    // With no lists at all the mesh index is not looked at, so mesh 5 gets 0, 1, 2. Once lists
    // exist, mesh 2 of two lists gets nothing. Slot values pass through unchecked, as 7 and -1
    // show.
    Case const cases[] = {
        {"no slot lists: every material", {}, 5, {0, 1, 2}}, {"slot 7 of three materials is kept", {{7, 1}}, 0, {7, 1}},
        {"a negative slot is kept", {{-1, 2}}, 0, {-1, 2}},  {"the second mesh", {{0}, {2, 2}}, 1, {2, 2}},
        {"a mesh past the lists", {{0}, {1}}, 2, {}},
    };
    for (Case const& item : cases)
    {
        // One model serves all cases, so the lists of the previous case must go first.
        model.meshMaterialSlots.Clear();
        for (std::vector<i32> const& slots : item.slots)
            model.meshMaterialSlots.PushBack(SlotsOf(slots));
        core::Array<int> out;
        // The 42 appears in no expected result, so it shows that old content of the output is
        // dropped, even where the answer is empty.
        out.PushBack(42);
        model.MeshMaterialIndices(item.mesh, out);
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), item.indices) << item.what;
    }
    // The fallback to every material also applies here, and with none to list it gives an empty
    // result.
    ModelResource none;
    core::Array<int> out;
    none.MeshMaterialIndices(0, out);
    EXPECT_TRUE(out.IsEmpty()) << "no materials, no slot lists";
}

} // namespace
} // namespace foundation::model
