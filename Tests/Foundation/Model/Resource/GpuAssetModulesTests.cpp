// The resource modules of the GPU asset kinds as the render domain lists
// them: their names, descriptors and registrations, and the factories a
// resource factory set makes of them with and without a device and a shader
// system.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::model
{
namespace
{

using ::foundation::testing::Text;

// The render domain's order.
resource::ResourceModule const* const kGpuAssetModules[] = {
    &geometry::kGeometryResourceModule, &kModelResourceModule,        &materials::kMaterialsResourceModule,
    &texture::kTextureResourceModule,   &image::kImageResourceModule, &shaders::kShadersResourceModule};

// The span views the static array above, so it stays valid for the whole run, and the three tests
// below walk the modules in that one order.
core::Span<resource::ResourceModule const* const> GpuAssetModules()
{
    return core::Span<resource::ResourceModule const* const>(kGpuAssetModules, std::size(kGpuAssetModules));
}

// Takes each name from a made factory's ProductType, in the order the set holds them, so one
// comparison checks both which factories exist and where they stand.
std::vector<std::string> ProductsOf(resource::ResourceFactorySet const& set)
{
    std::vector<std::string> names;
    for (core::UniquePtr<resource::IResourceFactory> const& factory : set.Factories())
        names.push_back(factory->ProductType().name);
    return names;
}

// Counts by id rather than by address, so a second TypeInfo carrying the same id raises the result
// to 2. FindById hands back a single entry and could not show that.
usize EntriesOf(core::TypeInfo const& type)
{
    usize entries = 0;
    for (core::TypeInfo const* registered : core::GlobalTypeRegistry().All())
        entries += registered->id == type.id ? 1 : 0;
    return entries;
}

// Gives its tests a device of the null backend, so no graphics hardware is needed. Both objects
// come back through raw out pointers and are destroyed by hand.
class NullDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion leaves SetUp at once, which keeps the next line from using a backend
        // that was not made.
        ASSERT_EQ(rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()), core::ErrorCode::Ok);
        ASSERT_EQ(m_backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, m_device), core::ErrorCode::Ok);
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so either pointer can still be
    // null here. The device goes first, while the backend it came from still exists.
    void TearDown() override
    {
        if (m_device != nullptr)
            m_device->Destroy();
        if (m_backend != nullptr)
            m_backend->Destroy();
    }

    rhi::Backend* m_backend = nullptr;
    rhi::Device* m_device = nullptr;
};

TEST(GpuAssetModules, NamesDescriptorsAndServicesInTheRenderDomainsOrder)
{
    std::vector<std::string> names;
    for (resource::ResourceModule const* module : GpuAssetModules())
    {
        names.push_back(Text(module->name));
        EXPECT_NE(module->registerTypes, nullptr) << Text(module->name);
        for (resource::ResourceFactoryDesc const& desc : module->Factories())
            EXPECT_FALSE(desc.readsAuthoredRecord) << Text(module->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"geometry", "model", "materials", "texture", "image", "shaders"}));

    // One row per factory descriptor. A null service means the factory asks for none, and
    // alsoCooked only says whether the descriptor has that function, not what it returns.
    struct Expected
    {
        resource::ResourceFactoryDesc const* desc;
        core::TypeInfo const* product;
        core::TypeInfo const* cooked;
        core::TypeInfo const* service;
        bool alsoCooked;
    };
    // Six modules give seven rows, because geometry brings two factories, one for static and one
    // for skinned meshes.
    Expected const expected[] = {
        {&geometry::kGeometryResourceFactories[0], &geometry::StaticMesh::StaticType(),
         &geometry::StaticMeshSource::StaticType(), nullptr, false},
        {&geometry::kGeometryResourceFactories[1], &geometry::SkinnedMesh::StaticType(),
         &geometry::SkinnedMeshSource::StaticType(), nullptr, false},
        {&kModelResourceFactories[0], &ModelResource::StaticType(), &ModelManifestSource::StaticType(), nullptr, false},
        {&materials::kMaterialsResourceFactories[0], &materials::Material::StaticType(),
         &materials::MaterialSource::StaticType(), nullptr, false},
        {&texture::kTextureResourceFactories[0], &texture::Texture::StaticType(),
         &texture::TextureResource::StaticType(), &core::TypeOf<rhi::Device>(), true},
        {&image::kImageResourceFactories[0], &image::ImageResource::StaticType(), &image::ImageResource::StaticType(),
         nullptr, false},
        {&shaders::kShadersResourceFactories[0], &shaders::ShaderResource::StaticType(),
         &shaders::ShaderSource::StaticType(), &core::TypeOf<shaders::ShaderSystem>(), false},
    };
    for (Expected const& entry : expected)
    {
        // Types are compared by address, so the descriptor must return the very object StaticType
        // gives.
        EXPECT_EQ(entry.desc->productType(), entry.product) << entry.product->name;
        EXPECT_EQ(entry.desc->sourceType(), entry.cooked) << entry.product->name;
        // The serviceType function is optional and is called only when set. A descriptor without
        // one counts as null, which matches the rows that expect no service.
        EXPECT_EQ(entry.desc->serviceType != nullptr ? entry.desc->serviceType() : nullptr, entry.service)
            << entry.product->name;
        EXPECT_EQ(entry.desc->alsoCooked != nullptr, entry.alsoCooked) << entry.product->name;
    }
    // Further cooked types are asked for by index: 0 gives the render texture record and 1 gives
    // null, so there is nothing after the first.
    EXPECT_EQ(texture::TextureAlsoCooked(0), &texture::RenderTextureResource::StaticType());
    EXPECT_EQ(texture::TextureAlsoCooked(1), nullptr);
    EXPECT_EQ(texture::kTextureResourceFactories[0].alsoCooked, &texture::TextureAlsoCooked);
}

// Makes three sets from the same modules with no services, with both, and with the device alone.
TEST_F(NullDevice, FactoriesAreMadeInModuleOrderAndThoseWithoutTheirServicePassedOver)
{
    resource::NoResourceServices none;
    resource::ResourceFactorySet bare;
    bare.Create(GpuAssetModules(), core::DefaultAllocator(), none);
    // Of the seven descriptors, texture wants a device and shaders want a shader system, which
    // leaves five factories in unchanged relative order.
    EXPECT_EQ(ProductsOf(bare),
              (std::vector<std::string>{"StaticMesh", "SkinnedMesh", "ModelResource", "Material", "ImageResource"}));
    ASSERT_EQ(bare.Skipped().Size(), 2u);
    // Skipped descriptors are kept by address and in module order, so texture comes before
    // shaders.
    EXPECT_EQ(bare.Skipped()[0], &texture::kTextureResourceFactories[0]);
    EXPECT_EQ(bare.Skipped()[1], &shaders::kShadersResourceFactories[0]);
    // Index 3 is the material factory, after two mesh factories and the model factory. The cast is
    // unchecked and relies on that order. Materials list no service, so the factory is made anyway
    // and holds a null system.
    EXPECT_EQ(static_cast<materials::MaterialFactory const&>(*bare.Factories()[3]).GetShaderSystem(), nullptr);

    // The system and the service table are declared before the set that uses them, so they outlive
    // it when the test ends.
    shaders::ShaderSystem system(*m_device);
    resource::ResourceServiceTable services;
    services.Add<rhi::Device>(m_device);
    services.Add<shaders::ShaderSystem>(&system);
    resource::ResourceFactorySet full;
    full.Create(GpuAssetModules(), core::DefaultAllocator(), services);
    // Texture takes its module's place between Material and ImageResource instead of being
    // appended.
    EXPECT_EQ(ProductsOf(full), (std::vector<std::string>{"StaticMesh", "SkinnedMesh", "ModelResource", "Material",
                                                          "Texture", "ImageResource", "ShaderResource"}));
    EXPECT_EQ(full.Skipped().Size(), 0u);
    EXPECT_EQ(static_cast<materials::MaterialFactory const&>(*full.Factories()[3]).GetShaderSystem(), &system);

    // Only the device: textures but no shaders, materials without a system.
    resource::ResourceServiceTable deviceOnly;
    deviceOnly.Add<rhi::Device>(m_device);
    resource::ResourceFactorySet partial;
    partial.Create(GpuAssetModules(), core::DefaultAllocator(), deviceOnly);
    // Six of seven: only the shader factory lacks its service.
    EXPECT_EQ(partial.Count(), 6u);
    EXPECT_TRUE(partial.Has(texture::Texture::StaticType().id));
    EXPECT_FALSE(partial.Has(shaders::ShaderResource::StaticType().id));
    // Empties the full set while the shader system and the device its factories were given are
    // still alive.
    full.Clear();
}

// The registries are global and other tests may have filled them already, so this checks the
// entries of named types and not a total.
TEST(GpuAssetModules, RegisteringTheModelModuleAfterTheOthersListsEachTypeOnce)
{
    // Here the model module comes after texture, while the render domain's order puts it before.
    // The loop then registers these three a second time and the other three after them.
    geometry::kGeometryResourceModule.RegisterTypes();
    texture::kTextureResourceModule.RegisterTypes();
    kModelResourceModule.RegisterTypes();
    for (resource::ResourceModule const* module : GpuAssetModules())
        module->RegisterTypes();

    // Skeleton and AnimationClip are expected although no animation module is among those
    // registered above.
    core::TypeInfo const* const registered[] = {
        &ModelManifestSource::StaticType(),         &ModelResource::StaticType(),
        &geometry::StaticMeshSource::StaticType(),  &geometry::StaticMesh::StaticType(),
        &geometry::SkinnedMeshSource::StaticType(), &geometry::SkinnedMesh::StaticType(),
        &materials::MaterialSource::StaticType(),   &materials::Material::StaticType(),
        &texture::TextureResource::StaticType(),    &texture::RenderTextureResource::StaticType(),
        &animation::Skeleton::StaticType(),         &animation::AnimationClip::StaticType(),
        &image::ImageResource::StaticType(),        &shaders::ShaderSource::StaticType(),
        &shaders::ShaderResource::StaticType()};
    for (core::TypeInfo const* type : registered)
    {
        // The count finds a duplicate entry, and the lookup finds an entry that is a different
        // TypeInfo object with the same id.
        EXPECT_EQ(EntriesOf(*type), 1u) << type->name;
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(type->id), type) << type->name;
    }
    // Stored records can be made by type; products cannot.
    for (core::TypeInfo const* record :
         {&ModelManifestSource::StaticType(), &geometry::StaticMeshSource::StaticType(),
          &geometry::SkinnedMeshSource::StaticType(), &materials::MaterialSource::StaticType(),
          &texture::TextureResource::StaticType(), &texture::RenderTextureResource::StaticType()})
        EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(record->id)) << record->name;
    // These two are in the type registry, as checked above, yet absent from the serializable one.
    for (core::TypeInfo const* product : {&ModelResource::StaticType(), &materials::Material::StaticType()})
        EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(product->id)) << product->name;
    // Unlike the mesh and material products, this one cannot be found by id at all. The registry
    // is shared by the process, so the check holds only while nothing else registers the type.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(texture::Texture::StaticType().id), nullptr)
        << "the texture product is not registered";
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(texture::DecodedTexture::StaticType().id), nullptr);
}

} // namespace
} // namespace foundation::model
