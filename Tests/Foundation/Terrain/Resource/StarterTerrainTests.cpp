// The bundled sample's terrain assets: a 129 × 129 heightfield with a hill and
// a 3 × 3-sample hole, splat weights over two painted layers and a terrain
// naming both with its palette arrays stored beside it. The generator below
// makes them; the checked-in files (the XML forms under Content/, their
// binary twins under Cooked/) must be what it writes, byte for byte, and they
// load through the resource manager. QUORAVEL_WRITE_STARTER_TERRAIN=1 writes
// them into the sample instead of comparing.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CookedAssets.h"
#include "Support/GeneratedFiles.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::terrain::starter
{
namespace
{

using ::foundation::testing::View;
using core::u16;

// Fixed ids keep the output repeatable. The terrain record stores the first two, and the load test
// binds the third, so changing one also changes the files that are compared.
core::Guid const kHeightfieldId{0x7465'7272'6169'6e01ull, 0x4869'6c6c'0000'0001ull};
core::Guid const kWeightsId{0x7465'7272'6169'6e01ull, 0x4869'6c6c'0000'0002ull};
core::Guid const kTerrainId{0x7465'7272'6169'6e01ull, 0x4869'6c6c'0000'0003ull};
// An odd count gives the hill a sample exactly at its middle, index 64, with 64 samples on either
// side.
constexpr int kSize = 129;
// Top of the range that the 16-bit samples span. It must stay above the hill's peak of 5.5, or the
// conversion to u16 in MakeHeightfield would overflow.
constexpr float kMaxY = 6.0f;
constexpr u32 kPaletteSize = 64;
// The full chain for a side of 64: 64, 32, 16, 8, 4, 2, 1. It has to follow kPaletteSize, because
// PaletteStream halves the side once per mip.
constexpr u32 kPaletteMips = 7;
// The hole's first sample column and row.
constexpr int kHoleX = 90;
constexpr int kHoleZ = 40;

// Falls back to the working directory when the variable is unset, so the tests then have to run
// from the source root.
std::string SampleFolder()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/Samples/Starter";
}

// Height in world units at a sample: a round hill in the middle.
float HillHeight(int x, int z)
{
    float const dx = float(x - kSize / 2);
    float const dz = float(z - kSize / 2);
    // The middle sample gives 5.0 + 0.5 = 5.5. At a corner the exponent is -8192 / 968, about
    // -8.5, which leaves roughly 0.501.
    return 5.0f * std::exp(-(dx * dx + dz * dz) / (2.0f * 22.0f * 22.0f)) + 0.5f;
}

heightfield::Heightfield MakeHeightfield()
{
    heightfield::Heightfield field(kSize, {64.0f, 64.0f}, 0.0f, kMaxY);
    // Samples are stored row by row, z * kSize + x. A height becomes its share of kMaxY in 16
    // bits, so the peak is 5.5 / 6 * 65535, rounded to 60074.
    for (int z = 0; z < kSize; ++z)
        for (int x = 0; x < kSize; ++x)
            field.Samples()[usize(z) * kSize + usize(x)] = u16(std::lround(HillHeight(x, z) / kMaxY * 65535.0f));
    // Marks columns 90 to 92 of rows 40 to 42. The heights written there above are left as they
    // are.
    for (int z = kHoleZ; z < kHoleZ + 3; ++z)
        for (int x = kHoleX; x < kHoleX + 3; ++x)
            field.SetHole(x, z, true);
    return field;
}

// Layer 0 (grass) on the low ground, layer 1 (rock) on the hill's top; the
// base layer shows where the two leave weight.
SplatWeights MakeWeights()
{
    SplatWeights weights(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // With an even 64 texels the centre falls between texels 31 and 32, so the pattern is
            // symmetric.
            float const dx = float(x) - 31.5f;
            float const dy = float(y) - 31.5f;
            float const rock = std::exp(-(dx * dx + dy * dy) / (2.0f * 9.0f * 9.0f));
            usize const offset = weights.TexelOffset(x, y);
            weights.Indices()[offset] = 0;
            // The two weights together stay below 255, so the base layer keeps a share everywhere.
            // Texel (32, 32) gets about 1 for layer 0 and 229 for layer 1; texel (0, 0) gets 200
            // and 0. The load test's thresholds rest on these values.
            weights.Weights()[offset] = u8(std::lround((1.0f - rock) * 200.0f));
            weights.Indices()[offset + 1] = 1;
            weights.Weights()[offset + 1] = u8(std::lround(rock * 255.0f * 0.9f));
        }
    return weights;
}

// A palette stream: the header, then per layer its mips, each a flat colour
// with a faint checker on the finest level.
std::vector<u8> PaletteStream(u8 const (&colours)[2][4], bool checker)
{
    std::vector<u8> bytes;
    // Side, mip count and layer count as 32-bit values, lowest byte first whatever the machine's
    // byte order: 64 becomes 64, 0, 0, 0.
    for (u32 value : {kPaletteSize, kPaletteMips, 2u})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(u8(value >> shift));
    // All mips of one layer come before the next layer. A layer has 5461 texels of four bytes, so
    // two layers and the 12-byte header make 43700 bytes.
    for (auto const& colour : colours)
        for (u32 mip = 0; mip < kPaletteMips; ++mip)
        {
            u32 const side = kPaletteSize >> mip;
            for (u32 y = 0; y < side; ++y)
                for (u32 x = 0; x < side; ++x)
                {
                    // Squares of 8 texels: (0, 0) keeps its colour and (8, 0) is darkened by 12,
                    // which turns a channel of 86 into 74.
                    int const shade = checker && mip == 0 && ((x / 8 + y / 8) % 2 == 1) ? -12 : 0;
                    // Alpha is never shaded. The other channels are clamped at zero, since a
                    // negative value would wrap round to a bright one in u8; the shade is never
                    // positive, so no upper clamp is needed.
                    for (int c = 0; c < 4; ++c)
                        bytes.push_back(c == 3 ? colour[c] : u8(std::max(0, int(colour[c]) + shade)));
                }
        }
    return bytes;
}

std::vector<u8> Bytes(core::Span<std::byte const> blob)
{
    return std::vector<u8>(reinterpret_cast<u8 const*>(blob.Data()),
                           reinterpret_cast<u8 const*>(blob.Data()) + blob.Size());
}

// A failed write is recorded without stopping, so the remaining streams are still attempted.
void WriteStream(content::Instance& instance, char8_t const* name, std::vector<u8> const& bytes)
{
    EXPECT_EQ(instance.WriteData(core::StringView(name),
                                 {reinterpret_cast<std::byte const*>(bytes.data()), bytes.size()},
                                 content::StreamEncoding::Data),
              core::ErrorCode::Ok);
}

// The three assets under "<folder>/Terrain" in one form.
void WriteAssets(std::string const& folder, bool xml)
{
    std::filesystem::create_directories(folder);
    vfs::NativeFileSystem files(View(folder), core::DefaultAllocator());
    // Serializer and extension go together as a pair. The load test opens the files with the same
    // two pairs, so a change here must be made there too.
    content::ContentDatabase database(core::DefaultAllocator(), files,
                                      xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
                                      xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
    // The group's name becomes the "/Terrain" folder that the comparison looks in.
    content::Group* group = database.RootGroup()->CreateGroup(u8"Terrain");

    heightfield::Heightfield const field = MakeHeightfield();
    heightfield::HeightfieldSource fieldRecord;
    heightfield::HeightfieldSource::FromHeightfield(field, fieldRecord);
    content::Instance* instance = group->CreateInstanceWithId(kHeightfieldId, u8"Hill", fieldRecord.GetType());
    // Each asset is its record first, then its streams. A failed record ends this function at
    // once, so the assets after it are not written.
    ASSERT_EQ(instance->WriteObject(fieldRecord), core::ErrorCode::Ok);
    WriteStream(*instance, u8"heights", Bytes(heightfield::HeightfieldSource::HeightBlob(field)));
    WriteStream(*instance, u8"holes", Bytes(heightfield::HeightfieldSource::HoleBlob(field)));

    SplatWeights const weights = MakeWeights();
    SplatWeightsSource weightsRecord;
    SplatWeightsSource::FromWeights(weights, weightsRecord);
    instance = group->CreateInstanceWithId(kWeightsId, u8"HillWeights", weightsRecord.GetType());
    ASSERT_EQ(instance->WriteObject(weightsRecord), core::ErrorCode::Ok);
    WriteStream(*instance, u8"indices", Bytes(SplatWeightsSource::IndexBlob(weights)));
    WriteStream(*instance, u8"pixels", Bytes(SplatWeightsSource::WeightBlob(weights)));

    TerrainSource terrain;
    // The terrain refers to the other two assets by id alone, which is why they carry the fixed
    // ids above.
    terrain.heightfieldId = kHeightfieldId;
    terrain.weightsId = kWeightsId;
    terrain.baseTileScale = 8.0f;
    // Both painted layers take the sample's albedo texture; their colours
    // come from the palette arrays.
    core::Guid albedo;
    EXPECT_TRUE(core::Guid::TryParse(u8"687fd34c-6462-4214-aa50-4724edeb192c", albedo));
    terrain.baseAlbedoId = albedo;
    // Ids and tile scales are parallel lists: entry i of both describes palette layer i, so they
    // must be filled in the same order and to the same length.
    terrain.paletteAlbedoIds.PushBack(albedo);
    terrain.paletteAlbedoIds.PushBack(albedo);
    terrain.paletteTileScales.PushBack(8.0f);
    terrain.paletteTileScales.PushBack(4.0f);
    instance = group->CreateInstanceWithId(kTerrainId, u8"HillTerrain", terrain.GetType());
    ASSERT_EQ(instance->WriteObject(terrain), core::ErrorCode::Ok);
    u8 const albedoColours[2][4] = {{86, 125, 70, 255}, {128, 124, 118, 255}};
    // 128, 128, 255 is the usual encoding of a normal that points straight out of the surface.
    u8 const normalColours[2][4] = {{128, 128, 255, 255}, {128, 128, 255, 255}};
    WriteStream(*instance, u8"palette", PaletteStream(albedoColours, true));
    // No checker here, because shading these channels would change the direction they encode.
    WriteStream(*instance, u8"paletteNormal", PaletteStream(normalColours, false));
}

// Supplies the scratch folder, m_folder, for the test that generates files. The load test only
// reads the sample and does without it.
class StarterTerrain : public ::foundation::testing::TempFolderTest
{
protected:
    StarterTerrain() : TempFolderTest("starter-terrain") {}
};

TEST_F(StarterTerrain, TheCheckedInAssetsAreWhatTheGeneratorWrites)
{
    // Only the presence of the variable counts, so setting it to 0 also selects writing.
    bool const write = std::getenv("QUORAVEL_WRITE_STARTER_TERRAIN") != nullptr;
    for (bool const xml : {true, false})
    {
        std::string const form = xml ? "Content" : "Cooked";
        std::string const sample = SampleFolder() + "/" + form;
        if (write)
        {
            // In this mode the sample is overwritten and nothing is compared.
            WriteAssets(sample, xml);
            continue;
        }
        std::string const fresh = m_folder + "/" + form;
        WriteAssets(fresh, xml);
        // three records, six streams
        ::foundation::testing::ExpectCheckedInFilesMatch(fresh + "/Terrain", sample + "/Terrain", 9u);
    }
}

TEST(StarterTerrainAssets, LoadThroughTheResourceManagerInBothForms)
{
    // Both modules are registered because loading the terrain also loads the heightfield it names.
    kTerrainResourceModule.RegisterTypes();
    heightfield::kHeightfieldResourceModule.RegisterTypes();
    for (bool const xml : {true, false})
    {
        SCOPED_TRACE(xml ? "Content" : "Cooked");
        std::string const folder = SampleFolder() + (xml ? "/Content" : "/Cooked");
        vfs::NativeFileSystem files(View(folder), core::DefaultAllocator());
        // Declared before the loader, as is the file system, so both outlive it: locals are
        // destroyed in reverse order.
        resource::ResourceServiceTable services;
        ::foundation::testing::AssetLoader loader(
            std::make_unique<content::ContentDatabase>(
                core::DefaultAllocator(), files, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
                xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset")),
            {&kTerrainResourceModule, &heightfield::kHeightfieldResourceModule}, services);
        TerrainResource const* const terrain = loader.manager.Bind<TerrainResource>(kTerrainId).Get();
        ASSERT_NE(terrain, nullptr);

        heightfield::Heightfield const* const field = terrain->heightfield.Get();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Size(), kSize);
        EXPECT_EQ(field->WorldSize().x, 64.0f);
        // World coordinates are centred on the field, so (0, 0) is the middle sample at 5.5. The
        // field reaches 32 units each way, which puts (-31, -31) just inside the corner, where the
        // hill adds only about 0.002.
        EXPECT_NEAR(field->GetHeightAt(0.0f, 0.0f), 5.5f, 0.01f) << "the hill's top in the middle";
        EXPECT_NEAR(field->GetHeightAt(-31.0f, -31.0f), 0.5f, 0.1f) << "low ground at the corner";
        int holes = 0;
        for (int z = 0; z < kSize; ++z)
            for (int x = 0; x < kSize; ++x)
                holes += field->IsHole(x, z) ? 1 : 0;
        EXPECT_EQ(holes, 9);
        // The count alone would accept nine holes anywhere; this one pins the block to its place.
        EXPECT_TRUE(field->IsHole(kHoleX + 1, kHoleZ + 1));

        SplatWeights const* const weights = terrain->weights.Get();
        ASSERT_NE(weights, nullptr);
        EXPECT_EQ(weights->Width(), 64);
        EXPECT_GT(weights->WeightOfLayer(32, 32, 1), 200) << "rock on the top";
        EXPECT_GT(weights->WeightOfLayer(0, 0, 0), 190) << "grass below";

        ASSERT_EQ(terrain->PaletteCount(), 2u);
        // The second scale differs from the first, so this also shows that the layers kept their
        // order.
        EXPECT_EQ(terrain->layers[1].tileScale, 4.0f);
        ASSERT_NE(terrain->palette, nullptr);
        EXPECT_TRUE(terrain->palette->IsValid());
        // WriteAssets stores an albedo and a normal palette stream and no third one, hence the
        // false on the next line.
        EXPECT_TRUE(terrain->palette->HasNormal());
        EXPECT_FALSE(terrain->palette->HasOrm());
        EXPECT_EQ(terrain->palette->layerCount, 2u);
        EXPECT_EQ(terrain->palette->mipCount, 7u);
    }
}

} // namespace
} // namespace foundation::terrain::starter
