// The bundled sample's first assets (Samples/Starter/Content), loaded through
// the resource manager with the render domain's resource modules, textures
// on a real Vulkan device (validation layer on): a cube and a ground plane,
// an albedo texture and a sprite texture with their "data" streams, and a
// PBR material that uses the albedo, all without a warning.
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/CookedAssets.h"
#include "Support/LogCapture.h"
#include "Support/ValidatedVulkanDevice.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace foundation::model
{
namespace
{

using ::foundation::testing::Text;
using ::foundation::testing::View;

// Uses EXPECT_TRUE because a fatal gtest assertion cannot be used in a function that returns a
// value. Text that does not parse records a failure, and the id is returned all the same.
core::Guid GuidOf(char const* text)
{
    core::Guid id;
    EXPECT_TRUE(core::Guid::TryParse(View(text), id)) << text;
    return id;
}

class StarterSample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        // A machine without a usable device skips the test with the reason. GTEST_SKIP returns
        // from SetUp at once, so the members below stay null, yet TearDown still runs and has to
        // cope with that.
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        // Without the variable the content is looked for below the working directory.
        char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        m_content = std::string(source != nullptr ? source : ".") + "/Samples/Starter/Content";
        // The types are registered before the loader is built, so that they are known when the
        // first asset is read.
        for (resource::ResourceModule const* module : kRenderDomainModules)
            module->RegisterTypes();
        m_shaderSystem = std::make_unique<shaders::ShaderSystem>(*m_gpu.device);
        // The table is filled before it is handed to the loader, with raw pointers that do not
        // keep the device or the shader system alive.
        m_services.Add<rhi::Device>(m_gpu.device);
        m_services.Add<shaders::ShaderSystem>(m_shaderSystem.get());
        // The database below is built on a reference to this file system, which must therefore
        // outlive the loader.
        m_files = std::make_unique<vfs::NativeFileSystem>(View(m_content), core::DefaultAllocator());
        m_loader = std::make_unique<::foundation::testing::AssetLoader>(
            std::make_unique<content::ContentDatabase>(core::DefaultAllocator(), *m_files, xml::XmlSerializerFactory(),
                                                       u8".xasset"),
            kRenderDomainModules, m_services);
    }

    // Takes things down in the reverse of their building order: the loader before the file system
    // it reads through, and the shader system before the device it was made with.
    void TearDown() override
    {
        m_loader.reset();
        m_files.reset();
        m_shaderSystem.reset();
        m_gpu.Close();
    }

    // Checks the asset from two sides: the path must lead to an instance with the expected id, and
    // the resource is then bound by that id, not by the path. A missing instance records a failure
    // but the bind is still tried, so callers test the returned pointer themselves.
    template <class T>
    T* Load(char const* path, char const* guid)
    {
        content::Instance* const instance = m_loader->database->GetInstance(View(path));
        EXPECT_NE(instance, nullptr) << path;
        if (instance != nullptr)
        {
            EXPECT_EQ(instance->Id(), GuidOf(guid)) << path;
        }
        return m_loader->manager.Bind<T>(GuidOf(guid)).Get();
    }

    // One list for both registering the types and building the loader, so that the two cannot
    // drift apart.
    static constexpr std::initializer_list<resource::ResourceModule const*> kRenderDomainModules = {
        &geometry::kGeometryResourceModule, &kModelResourceModule,        &materials::kMaterialsResourceModule,
        &texture::kTextureResourceModule,   &image::kImageResourceModule, &shaders::kShadersResourceModule};

    ::foundation::testing::ValidatedVulkanDevice m_gpu;
    std::string m_content;
    // Members are destroyed in reverse order of declaration. Keep m_gpu above everything that uses
    // the device and m_files above m_loader.
    std::unique_ptr<shaders::ShaderSystem> m_shaderSystem;
    resource::ResourceServiceTable m_services;
    std::unique_ptr<vfs::NativeFileSystem> m_files;
    std::unique_ptr<::foundation::testing::AssetLoader> m_loader;
};

void ExpectMesh(geometry::StaticMesh const& mesh, u32 vertices, u32 indices, core::Float3 low, core::Float3 high)
{
    EXPECT_FALSE(mesh.IsSkinned());
    EXPECT_EQ(mesh.VertexCount(), vertices);
    EXPECT_EQ(mesh.IndexCount(), indices);
    // Must be fatal, as the next line reads element 0. That single submesh has to cover the whole
    // index buffer.
    ASSERT_EQ(mesh.subMeshes.Size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].indexCount, i32(indices));
    // Exact comparison works because the bounds passed in, such as 0.5 and 10, have exact float
    // values.
    EXPECT_EQ(mesh.bounds.min.x, low.x);
    EXPECT_EQ(mesh.bounds.min.y, low.y);
    EXPECT_EQ(mesh.bounds.min.z, low.z);
    EXPECT_EQ(mesh.bounds.max.x, high.x);
    EXPECT_EQ(mesh.bounds.max.y, high.y);
    EXPECT_EQ(mesh.bounds.max.z, high.z);
    // The winding agrees with the stored normals: normals made from the
    // triangles point the same way.
    geometry::StaticMesh again;
    again.vertices = mesh.vertices;
    again.indices.Resize(mesh.IndexCount());
    for (u32 i = 0; i < mesh.IndexCount(); ++i)
        again.indices.Set(i, mesh.indices.Get(i));
    // Only vertices and indices were copied, so the new normals come from the triangles alone. A
    // reversed triangle order would turn them around and give a dot product near -1; 0.99 allows
    // about 8 degrees.
    again.GenerateNormals();
    for (u32 i = 0; i < vertices; ++i)
        EXPECT_GT(core::Dot(again.vertices[i].normal, mesh.vertices[i].normal), 0.99f) << "vertex " << i;
}

void ExpectTexture(texture::Texture const* texture, u32 size)
{
    // Leaves only this helper when it fails; the calling test carries on.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), size);
    EXPECT_EQ(texture->Height(), size);
    EXPECT_EQ(texture->Format(), rhi::TextureFormat::RGBA8UnormSrgb);
    EXPECT_NE(texture->View(), nullptr);
}

TEST_F(StarterSample, ItsAssetsLoadWithTheRenderDomainsModules)
{
    ::foundation::testing::LogCapture log;
    geometry::StaticMesh* const cube =
        Load<geometry::StaticMesh>("Meshes/Cube", "f4dd6413-32dc-4869-a3f4-33aef34d0c5d");
    ASSERT_NE(cube, nullptr);
    // Six faces with four corners of their own make 24 vertices, and two triangles a face make 36
    // indices. Corners are not shared between faces, because each face needs its own normal.
    ExpectMesh(*cube, 24, 36, core::Float3(-0.5f, -0.5f, -0.5f), core::Float3(0.5f, 0.5f, 0.5f));
    // The cube is centred on the origin, so a corner's position points outwards: (0.5, 0.5, 0.5)
    // with normal (1, 0, 0) gives 0.5, an inward normal -0.5.
    for (geometry::StaticMeshVertex const& vertex : cube->vertices)
        EXPECT_GT(core::Dot(vertex.normal, vertex.position), 0.0f) << "normals point outwards";

    geometry::StaticMesh* const ground =
        Load<geometry::StaticMesh>("Meshes/Ground", "a37298f4-6207-46dd-b8ee-c5b0bb6de91f");
    ASSERT_NE(ground, nullptr);
    // A flat quad of two triangles, 20 m on a side, with no height.
    ExpectMesh(*ground, 4, 6, core::Float3(-10.0f, 0.0f, -10.0f), core::Float3(10.0f, 0.0f, 10.0f));
    for (geometry::StaticMeshVertex const& vertex : ground->vertices)
        EXPECT_EQ(vertex.normal.y, 1.0f);

    texture::Texture* const albedo = Load<texture::Texture>("Textures/Albedo", "687fd34c-6462-4214-aa50-4724edeb192c");
    ExpectTexture(albedo, 256);
    ExpectTexture(Load<texture::Texture>("Textures/Sprite", "a4c9720d-8423-4869-8c6b-ce1d13fd84e1"), 16);

    materials::Material* const material =
        Load<materials::Material>("Materials/Ground", "50ae77d5-b126-43ec-8da9-549ad2efb019");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(Text(material->ShaderName()), "forward");
    for (char const* name : {"EmissiveColor", "OcclusionStrength", "NormalScale", "AlphaCutoff"})
        EXPECT_NE(material->FindProperty(View(name)), nullptr) << name;
    // Checked again because the assertion inside ExpectTexture does not end this test, and the
    // next line dereferences the pointer.
    ASSERT_NE(albedo, nullptr);
    // The same view pointer means that the material uses the texture already loaded above, not a
    // second copy of it.
    EXPECT_EQ(material->GetDefaultTexture(material->GetPropertyIndex(u8"AlbedoMap")), albedo->View());

    // The capture began before the first load, so it holds what all the loads logged; anything at
    // Warning or above fails.
    for (auto const& line : log.lines)
        EXPECT_LT(line.level, core::LogLevel::Warning) << line.category << ": " << line.message;
}

} // namespace
} // namespace foundation::model
