// The bundled sample's vegetation mask: one 64 x 64 plane over the sample's
// hill terrain, painted full in a 5 x 3-texel patch on the hill's slope that
// the start camera sees, empty elsewhere. The generator below makes it; the
// checked-in files (the XML form under Content/, the binary twin under
// Cooked/) must be what it writes, byte for byte, and they load through the
// resource manager. QUORAVEL_WRITE_STARTER_MASK=1 writes them into the sample
// instead of comparing.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CookedAssets.h"
#include "Support/GeneratedFiles.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace foundation::vegetation::starter
{
namespace
{

using ::foundation::testing::View;

// "vegetationMask" and 1.
core::Guid const kMaskId{0x7665'6765'7461'7469ull, 0x6f6e'4d61'736b'0001ull};
constexpr i32 kSide = 64;
// The painted texels, inclusive: over the hill's terrain-local x 6..11 and
// z -13..-10 (one texel per metre, the mask centred on the terrain).
constexpr i32 kFirstColumn = 38;
constexpr i32 kLastColumn = 42;
constexpr i32 kFirstRow = 19;
constexpr i32 kLastRow = 21;

std::string SampleFolder()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/Samples/Starter";
}

VegetationMask MakeMask()
{
    VegetationMask mask(kSide, kSide, 1);
    for (i32 y = kFirstRow; y <= kLastRow; ++y)
        for (i32 x = kFirstColumn; x <= kLastColumn; ++x)
            mask.SetDensity(0, x, y, 255);
    return mask;
}

void WriteMask(std::string const& folder, bool xml)
{
    std::filesystem::create_directories(folder);
    vfs::NativeFileSystem files(View(folder), core::DefaultAllocator());
    content::ContentDatabase database(core::DefaultAllocator(), files,
                                      xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
                                      xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
    content::Group* group = database.RootGroup()->CreateGroup(u8"Vegetation");
    VegetationMask const mask = MakeMask();
    VegetationMaskSource record;
    VegetationMaskSource::FromMask(mask, record);
    content::Instance* instance = group->CreateInstanceWithId(kMaskId, u8"HillMask", record.GetType());
    ASSERT_EQ(instance->WriteObject(record), core::ErrorCode::Ok);
    EXPECT_EQ(instance->WriteData(core::StringView(u8"densities"), VegetationMaskSource::DensityBlob(mask),
                                  content::StreamEncoding::Data),
              core::ErrorCode::Ok);
}

class StarterMask : public ::foundation::testing::TempFolderTest
{
protected:
    StarterMask() : TempFolderTest("starter-mask") {}
};

TEST_F(StarterMask, TheCheckedInAssetIsWhatTheGeneratorWrites)
{
    bool const write = std::getenv("QUORAVEL_WRITE_STARTER_MASK") != nullptr;
    for (bool const xml : {true, false})
    {
        std::string const form = xml ? "Content" : "Cooked";
        std::string const sample = SampleFolder() + "/" + form;
        if (write)
        {
            WriteMask(sample, xml);
            continue;
        }
        std::string const fresh = m_folder + "/" + form;
        WriteMask(fresh, xml);
        // the record and its densities
        ::foundation::testing::ExpectCheckedInFilesMatch(fresh + "/Vegetation", sample + "/Vegetation", 2u);
    }
}

TEST(StarterMaskAsset, LoadsThroughTheResourceManagerInBothForms)
{
    kVegetationResourceModule.RegisterTypes();
    for (bool const xml : {true, false})
    {
        SCOPED_TRACE(xml ? "Content" : "Cooked");
        std::string const folder = SampleFolder() + (xml ? "/Content" : "/Cooked");
        vfs::NativeFileSystem files(View(folder), core::DefaultAllocator());
        resource::ResourceServiceTable services;
        ::foundation::testing::AssetLoader loader(
            std::make_unique<content::ContentDatabase>(
                core::DefaultAllocator(), files, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
                xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset")),
            {&kVegetationResourceModule}, services);
        VegetationMask const* const mask = loader.manager.Bind<VegetationMask>(kMaskId).Get();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->Width(), kSide);
        EXPECT_EQ(mask->Height(), kSide);
        EXPECT_EQ(mask->PlaneCount(), 1u);
        int painted = 0;
        for (u8 const density : mask->Densities())
            painted += density == 255 ? 1 : density == 0 ? 0 : 1000;
        EXPECT_EQ(painted, 15) << "5 x 3 texels full, the rest empty";
        // Terrain-local (8.5, -11.5) of the 64 m hill lies in the patch, (8.5, -15.5) below it.
        EXPECT_EQ(mask->ShareAt(0, 8.5f / 64.0f + 0.5f, -11.5f / 64.0f + 0.5f), 1.0f);
        EXPECT_EQ(mask->ShareAt(0, 8.5f / 64.0f + 0.5f, -15.5f / 64.0f + 0.5f), 0.0f);
    }
}

} // namespace
} // namespace foundation::vegetation::starter
