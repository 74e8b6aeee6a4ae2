// Terrain and splat-weights assets in both envelope forms: the records, the
// splat weights built at once or on a worker, the terrain resource with its
// bound references and layers, and the palette arrays stored with it.
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Support/CookedAssets.h"
#include "Support/RecordedKeys.h"
#include "Support/StoredRecords.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

namespace foundation::terrain
{
namespace
{

using ::foundation::testing::Form;

// The high half is fixed and the low number tells ids apart, so a test must give each asset it
// authors a number of its own. Each test picks its numbers freely: Id(1) is a terrain in one and
// splat weights in another.
core::Guid Id(u64 low)
{
    return core::Guid{0x5445'5252'0000'0001ull, low};
}

// Copies the blob, so the vector stays good after the span's source is gone. The tests pass the
// result to Author as the content of a stream.
std::vector<u8> Bytes(core::Span<std::byte const> blob)
{
    return std::vector<u8>(reinterpret_cast<u8 const*>(blob.Data()),
                           reinterpret_cast<u8 const*>(blob.Data()) + blob.Size());
}

// A palette stream: the header, then `texels` bytes of pattern.
std::vector<u8> PaletteStream(u32 size, u32 mips, u32 layers, u64 texels, u8 seed = 1)
{
    // The result is 12 header bytes followed by the payload. Despite its name, `texels` counts
    // payload bytes and is not tied to the header, which lets a test write a header that disagrees
    // with the data behind it.
    std::vector<u8> bytes;
    // Lowest byte first, whatever the host's order: a size of 4 becomes 4, 0, 0, 0. The order
    // size, mips, layers is the one the loaded palette's fields are checked against.
    for (u32 value : {size, mips, layers})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(u8(value >> shift));
    // The pattern wraps at 256 and its first byte is the seed: seed 1 gives 1, 8, 15. Streams with
    // different seeds can therefore be told apart by byte 0 alone.
    for (u64 i = 0; i < texels; ++i)
        bytes.push_back(u8(i * 7 + seed));
    return bytes;
}

// A registered record type that neither terrain factory takes as its source. It reads back as a
// valid record, so a factory that refuses it does so because of its type and not because of
// damaged data.
class OtherRecord final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        // Built on the first call and kept for the rest of the program, so each caller gets the
        // same TypeInfo object.
        static core::TypeInfo const info = core::MakeTypeInfo<OtherRecord>(
            "OtherRecord", "rtti::terrain::tests", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override { core::fields::ScalarField(serializer, "value", value); }
    core::i32 value = 3;
};

class TerrainAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    // Runs before each test of the fixture, so the same types are registered again and again in
    // one process and registration has to tolerate the repeat. The heightfield types are needed
    // too, because one test binds a terrain to a heightfield.
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kTerrainResourceModule.RegisterTypes();
        heightfield::kHeightfieldResourceModule.RegisterTypes();
        core::GlobalTypeRegistry().Register(OtherRecord::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<OtherRecord>(core::GlobalSerializableRegistry());
    }
    ::foundation::testing::AssetLoader& Loader(core::TaskPool* pool = nullptr)
    {
        // Each call opens the database anew and replaces the previous loader, so a test sees the
        // files as they are now and not a result from an earlier load. Treat raw pointers from an
        // earlier load as dead once this has run.
        m_loader = std::make_unique<::foundation::testing::AssetLoader>(
            OpenDatabase(),
            std::initializer_list<resource::ResourceModule const*>{&kTerrainResourceModule,
                                                                   &heightfield::kHeightfieldResourceModule},
            m_services, pool);
        return *m_loader;
    }
    SplatWeights* LoadWeights(core::Guid const& id, core::TaskPool* pool = nullptr)
    {
        // Without a pool the load finishes inside Bind. With one it goes through BindAsync, and
        // this thread has to pump the manager until the handle leaves Pending. A record that
        // cannot be built gives null, which the cut-file test relies on.
        auto& loader = Loader(pool);
        if (pool == nullptr)
            return loader.manager.Bind<SplatWeights>(id).Get();
        core::RefPtr<resource::ResourceHandle> const handle = loader.manager.BindAsync(SplatWeights::StaticType(), id);
        // Bounds the wait, so a load that never completes fails the test instead of hanging it.
        // The steady clock keeps the limit independent of changes to the system time.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
        {
            loader.manager.Pump(0.002);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
        // void. After a timeout the failure is recorded and the caller still gets whatever the
        // handle holds.
        EXPECT_EQ(handle->State(), resource::ResourceState::Ready);
        return static_cast<SplatWeights*>(handle->Get());
    }
    // Takes no pool, unlike LoadWeights: TerrainFactory reports that it does not support async
    // loading.
    TerrainResource* LoadTerrain(core::Guid const& id) { return Loader().manager.Bind<TerrainResource>(id).Get(); }

    // Handed to each loader, so it is declared ahead of the loader and destroyed after it.
    resource::ResourceServiceTable m_services;
    // Declared before the loader, whose manager queues work on it: the
    // manager goes first.
    std::unique_ptr<core::TaskPool> m_workers;
    std::unique_ptr<::foundation::testing::AssetLoader> m_loader;
};

TEST_P(TerrainAsset, TheRecordsKeepEveryKey)
{
    // Pins the defaults of an untouched record and the data versions. Changing either changes what
    // stored assets mean, so it has to be done here as well.
    TerrainSource fresh;
    EXPECT_TRUE(fresh.heightfieldId.IsNil());
    EXPECT_EQ(fresh.baseTileScale, 1.0f);
    EXPECT_EQ(fresh.heightBlendContrast, 0.25f);
    EXPECT_TRUE(fresh.castShadows);
    EXPECT_EQ(TerrainSource::StaticType().dataVersion, 5u);
    EXPECT_EQ(SplatWeightsSource::StaticType().dataVersion, 1u);

    TerrainSource source;
    // Each id is different, so two keys swapped in Serialize show up as a wrong value. The lists
    // have different lengths too, two albedo ids against one in the others, which shows that each
    // list stores its own count.
    source.heightfieldId = Id(1);
    source.weightsId = Id(2);
    source.baseAlbedoId = Id(3);
    source.baseNormalId = Id(4);
    source.baseOrmId = Id(5);
    source.baseHeightId = Id(6);
    source.baseTileScale = 3.5f;
    source.paletteAlbedoIds.PushBack(Id(10));
    source.paletteAlbedoIds.PushBack(Id(11));
    source.paletteNormalIds.PushBack(Id(12));
    source.paletteOrmIds.PushBack(Id(13));
    source.paletteHeightIds.PushBack(Id(14));
    source.paletteMaskIds.PushBack(Id(15));
    source.paletteTileScales.PushBack(2.0f);
    source.heightBlendContrast = 0.6f;
    source.castShadows = false;
    TerrainSource read;
    // A stray entry in the target: reading must replace the list, not add to it. An append would
    // leave 99, 10, 11, and both the size check and the check of entry 1 would fail.
    read.paletteAlbedoIds.PushBack(Id(99));
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), source),
                                                read),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.heightfieldId, Id(1));
    EXPECT_EQ(read.weightsId, Id(2));
    EXPECT_EQ(read.baseAlbedoId, Id(3));
    EXPECT_EQ(read.baseNormalId, Id(4));
    EXPECT_EQ(read.baseOrmId, Id(5));
    EXPECT_EQ(read.baseHeightId, Id(6));
    EXPECT_EQ(read.baseTileScale, 3.5f);
    ASSERT_EQ(read.paletteAlbedoIds.Size(), 2u);
    EXPECT_EQ(read.paletteAlbedoIds[1], Id(11));
    for (auto const* list : {&read.paletteNormalIds, &read.paletteOrmIds, &read.paletteHeightIds, &read.paletteMaskIds})
        ASSERT_EQ(list->Size(), 1u);
    EXPECT_EQ(read.paletteNormalIds[0], Id(12));
    EXPECT_EQ(read.paletteOrmIds[0], Id(13));
    EXPECT_EQ(read.paletteHeightIds[0], Id(14));
    EXPECT_EQ(read.paletteMaskIds[0], Id(15));
    ASSERT_EQ(read.paletteTileScales.Size(), 1u);
    EXPECT_EQ(read.paletteTileScales[0], 2.0f);
    EXPECT_EQ(read.heightBlendContrast, 0.6f);
    EXPECT_FALSE(read.castShadows);

    SplatWeightsSource splat;
    // Width and height differ so that swapping them would be noticed.
    splat.width = 7;
    splat.height = 9;
    SplatWeightsSource splatRead;
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), splat),
                                                splatRead),
              core::ErrorCode::Ok);
    EXPECT_EQ(splatRead.width, 7);
    EXPECT_EQ(splatRead.height, 9);
}

// Runs once and not per envelope form, since Serialize writes to a recorder here and no file is
// involved.
TEST(TerrainRecords, KeysInStoredOrder)
{
    auto const keys = [](core::ISerializable& record)
    {
        ::foundation::testing::KeyRecorder recorder;
        record.Serialize(recorder);
        return recorder.entries;
    };
    TerrainSource terrain;
    // One element each in an id list and a scale list makes the recorder show the element type.
    // The lists left empty show only their count of 0 and the closing bracket.
    terrain.paletteAlbedoIds.PushBack(Id(1));
    terrain.paletteTileScales.PushBack(2.0f);
    // Fixes the order of the keys as well as their names and types, so moving a field in Serialize
    // fails here even if nothing was renamed. A filled list is recorded as its name and count, an
    // unnamed element, and a closing bracket.
    EXPECT_EQ(keys(terrain),
              (std::vector<std::string>{"heightfieldId:guid", "weightsId:guid", "baseAlbedoId:guid",
                                        "baseTileScale:f32", "paletteAlbedoIds[1", ":guid", "]",
                                        "paletteTileScales[1", ":f32", "]", "baseNormalId:guid", "baseOrmId:guid",
                                        "paletteNormalIds[0", "]", "paletteOrmIds[0", "]", "baseHeightId:guid",
                                        "paletteHeightIds[0", "]", "heightBlendContrast:f32", "paletteMaskIds[0", "]",
                                        "castShadows:bool"}));
    SplatWeightsSource splat;
    EXPECT_EQ(keys(splat), (std::vector<std::string>{"width:i32", "height:i32"}));
    heightfield::HeightfieldSource field;
    EXPECT_EQ(keys(field), (std::vector<std::string>{"size:i32", "worldSize{", "x:f32", "y:f32", "}", "minY:f32",
                                                     "maxY:f32"}));
    EXPECT_EQ(heightfield::HeightfieldSource::StaticType().dataVersion, 2u);
}

TEST_P(TerrainAsset, SplatWeightsBuildOnlyFromExactPlanes)
{
    struct Case
    {
        char const* name;
        i32 width, height;
        core::usize indexBytes, pixelBytes;
        // The width expected after loading; 0 stands for weights that came out empty.
        i32 builtWidth;
    };
    // A plane holds four slots of one byte for each texel, so 3 × 2 needs 3 * 2 * 4 = 24 bytes.
    // One byte less or one byte more is refused alike, in either plane. A zero width gives empty
    // weights even though the empty streams match its length.
    Case const cases[] = {
        {"Exact", 3, 2, 24, 24, 3},
        {"ZeroWidth", 0, 2, 0, 0, 0},
        {"PixelsShort", 3, 2, 24, 23, 0},
        {"IndicesLong", 3, 2, 25, 24, 0},
        // 65536 × 16384 × 4 wraps to 0 in 32 bits, the length of these streams.
        {"Wrapping", 65536, 16384, 0, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SplatWeightsSource source;
        source.width = cases[i].width;
        source.height = cases[i].height;
        std::vector<std::pair<std::string, std::vector<u8>>> streams;
        // Indices are filled with 2 and weights with 9, so a loader that mixed up the two streams
        // would fail the slot checks below.
        Author(Id(100 + i), cases[i].name, source,
               {{"indices", std::vector<u8>(cases[i].indexBytes, 2)}, {"pixels", std::vector<u8>(cases[i].pixelBytes, 9)}});
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        SplatWeights const* const weights = LoadWeights(Id(100 + i));
        // Bad planes are not a load failure: the caller gets an object it can use and has to ask
        // IsEmpty. Null is kept for records that cannot be read or are of the wrong type.
        ASSERT_NE(weights, nullptr) << "bad planes still give splat weights";
        EXPECT_EQ(weights->Width(), cases[i].builtWidth);
        EXPECT_EQ(weights->IsEmpty(), cases[i].builtWidth == 0);
        if (!weights->IsEmpty())
        {
            // The last slot of the last texel: (1 * 3 + 2) * 4 + 3 = 23, the final byte of a
            // 24-byte plane.
            EXPECT_EQ(weights->SlotIndex(2, 1, 3), 2);
            EXPECT_EQ(weights->SlotWeight(2, 1, 3), 9);
        }
    }
}

TEST_P(TerrainAsset, SplatWeightsRefuseAForeignRecordAndEmptyOnAShortRead)
{
    OtherRecord other;
    Author(Id(1), "Other", other);
    SplatWeightsSource source;
    source.width = 2;
    source.height = 2;
    Author(Id(2), "Short", source, {{"indices", std::vector<u8>(16, 1)}, {"pixels", std::vector<u8>(16, 1)}});
    // Only the pixels are cut. The indices stay whole, so the checks below show that one bad plane
    // is enough to empty the weights.
    m_mount->shortReads[StreamPath("Short", "pixels", content::StreamEncoding::Data)] = 5;
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    // The factory is called directly, without a manager, to test its build and decode steps each
    // on its own.
    SplatWeightsFactory factory(core::DefaultAllocator());
    EXPECT_EQ(factory.BuildFrom(*database->GetInstance(Id(1))), nullptr);
    EXPECT_EQ(factory.DecodeStage(*database->GetInstance(Id(1))), nullptr);
    // A short read gives an empty blob and not the part that arrived. A missing stream gives the
    // same, so the caller cannot tell the two apart and needs only one length check for both.
    EXPECT_TRUE(SplatWeightsFactory::ReadBlob(*database->GetInstance(Id(2)), u8"pixels").IsEmpty());
    EXPECT_EQ(SplatWeightsFactory::ReadBlob(*database->GetInstance(Id(2)), u8"indices").Size(), 16u);
    EXPECT_TRUE(SplatWeightsFactory::ReadBlob(*database->GetInstance(Id(2)), u8"missing").IsEmpty());
    // The record has the right type, so an object is built. The empty pixel blob fails to match 2
    // * 2 * 4 = 16 bytes, which leaves it empty.
    core::RefPtr<core::Object> const built = factory.BuildFrom(*database->GetInstance(Id(2)));
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(static_cast<SplatWeights const&>(*built).IsEmpty());
}

TEST_P(TerrainAsset, RecordsCutShortAtAnyByteBuildNothing)
{
    SplatWeightsSource splat;
    splat.width = 2;
    splat.height = 2;
    // Author returns the envelope's path relative to the folder. The cuts below are made in that
    // file, while the streams beside it stay whole.
    std::string const weights =
        m_folder + "/" +
        Author(Id(1), "CutWeights", splat, {{"indices", std::vector<u8>(16, 1)}, {"pixels", std::vector<u8>(16, 1)}});
    TerrainSource terrain;
    // No asset is authored under this id, yet the whole record is expected to load: a missing
    // heightfield does not stop the terrain from being built.
    terrain.heightfieldId = Id(9);
    std::string const field =
        m_folder + "/" + Author(Id(2), "CutTerrain", terrain, {{"palette", PaletteStream(4, 3, 2, 168)}});
    // Brings both kinds of asset to one return type so that a single loop can test them. Each call
    // goes through a new loader, so a result from one cut cannot answer for the next.
    auto const loaded = [this](u64 id) -> core::Object const* {
        if (id == 1)
            return LoadWeights(Id(1));
        return LoadTerrain(Id(2));
    };
    for (auto const& [id, envelope] : {std::pair<u64, std::string>{1, weights}, std::pair<u64, std::string>{2, field}})
    {
        SCOPED_TRACE(envelope);
        // A cut envelope must give null, not an object filled with defaults: a terrain with
        // default values would look like a proper load.
        ForEachCut(envelope, [&](core::usize length, core::usize size)
                   { EXPECT_EQ(loaded(id), nullptr) << length << " of " << size << " bytes"; });
        // The whole file still loads: the cuts, not the path, made the misses.
        EXPECT_NE(loaded(id), nullptr);
    }
    // Not being null is not enough for weights, as empty ones also load, so the width is checked.
    // The palette check shows that the terrain's stream came through as well.
    EXPECT_EQ(LoadWeights(Id(1))->Width(), 2);
    EXPECT_NE(LoadTerrain(Id(2))->palette, nullptr);
}

// Streams far longer than any memory (sparse files of 2 TiB) are no planes
// or palette arrays of the sizes their records and headers give: the weights
// build empty and the palette is dropped, with nothing allocated for them.
TEST_P(TerrainAsset, StreamsLongerThanMemoryBuildNothingFromThem)
{
    SplatWeightsSource splat;
    splat.width = 2;
    splat.height = 2;
    // Both weights assets start out valid and each gets only one stream grown, so the length check
    // of each plane is tested by itself.
    Author(Id(1), "HugeIndices", splat, {{"indices", std::vector<u8>(16, 1)}, {"pixels", std::vector<u8>(16, 1)}});
    Author(Id(2), "HugePixels", splat, {{"indices", std::vector<u8>(16, 1)}, {"pixels", std::vector<u8>(16, 1)}});
    TerrainSource terrain;
    Author(Id(3), "HugePalette", terrain, {{"palette", PaletteStream(4, 3, 2, 168)}});
    struct Grown
    {
        char const* name;
        char const* stream;
    };
    for (Grown const& grown : {Grown{"HugeIndices", "indices"}, Grown{"HugePixels", "pixels"},
                               Grown{"HugePalette", "palette"}})
    {
        // Growing comes after authoring and before any load. A file system that cannot hold such
        // files gives a reason, and the whole test is then skipped, not failed.
        if (std::string const why = GrowPastMemory(StreamPath(grown.name, grown.stream, content::StreamEncoding::Data));
            !why.empty())
            GTEST_SKIP() << why;
    }
    for (u64 id : {1u, 2u})
    {
        SCOPED_TRACE(id);
        SplatWeights const* const weights = LoadWeights(Id(id));
        ASSERT_NE(weights, nullptr);
        EXPECT_TRUE(weights->IsEmpty());
    }
    // The palette is optional, so a bad one costs only itself: the terrain is still there, with a
    // null palette.
    TerrainResource const* const loaded = LoadTerrain(Id(3));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->palette, nullptr);
}

TEST_P(TerrainAsset, SavedSplatWeightsReloadOnAWorkerWithANewUid)
{
    // 4 × 3 texels with four slots make 48 bytes a plane. Byte 5 is slot 1 of texel (1, 0) and
    // byte 47 is the last one, so a plane that loses its end is caught.
    SplatWeights original(4, 3);
    original.Indices()[5] = 3;
    original.Weights()[5] = 200;
    original.Weights()[47] = 17;
    // Neither version nor uid is saved, as the record has only width and height. The reload is
    // expected at version 1 with a uid of its own, whatever happened to the original.
    original.BumpVersion();
    SplatWeightsSource source;
    SplatWeightsSource::FromWeights(original, source);
    // The record carries the dimensions and the two streams carry the planes. All three must come
    // from the same weights, or the lengths no longer match and the reload is empty.
    Author(Id(7), "Saved", source,
           {{"indices", Bytes(SplatWeightsSource::IndexBlob(original))},
            {"pixels", Bytes(SplatWeightsSource::WeightBlob(original))}});
    m_workers = std::make_unique<core::TaskPool>(core::DefaultAllocator(), 2);
    SplatWeights const* const weights = LoadWeights(Id(7), m_workers.get());
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->Width(), 4);
    EXPECT_EQ(weights->Height(), 3);
    EXPECT_TRUE(std::equal(weights->Indices().begin(), weights->Indices().end(), original.Indices().begin()));
    EXPECT_TRUE(std::equal(weights->Weights().begin(), weights->Weights().end(), original.Weights().begin()));
    // Looks a weight up by layer, not by slot: at texel (1, 0) slot 1 names layer 3, and its
    // weight is 200.
    EXPECT_EQ(weights->WeightOfLayer(1, 0, 3), 200);
    EXPECT_NE(weights->Uid(), original.Uid());
    EXPECT_EQ(weights->Version(), 1u);
}

TEST_P(TerrainAsset, ARecordWithoutIdsGivesAnUnboundTerrain)
{
    TerrainSource source;
    // A nil id leaves a reference unbound. That differs from an id whose asset does not exist,
    // which binds and then gives null.
    Author(Id(1), "Bare", source);
    TerrainResource const* const terrain = LoadTerrain(Id(1));
    ASSERT_NE(terrain, nullptr);
    EXPECT_FALSE(terrain->heightfield.IsBound());
    EXPECT_FALSE(terrain->weights.IsBound());
    EXPECT_FALSE(terrain->base.albedo.IsBound());
    EXPECT_FALSE(terrain->base.mask.IsBound());
    EXPECT_EQ(terrain->base.tileScale, 1.0f);
    EXPECT_EQ(terrain->PaletteCount(), 0u);
    EXPECT_EQ(terrain->palette, nullptr);
    EXPECT_EQ(terrain->heightBlendContrast, 0.25f);
    EXPECT_TRUE(terrain->castShadows);

    OtherRecord other;
    Author(Id(2), "Other", other);
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    TerrainFactory factory(core::DefaultAllocator());
    // Create needs a manager to bind references with and borrows the one LoadTerrain left in
    // m_loader, so this has to come after the load.
    EXPECT_EQ(factory.Create(m_loader->manager, *database->GetInstance(Id(2))), nullptr);
    EXPECT_FALSE(factory.SupportsAsync());
}

TEST_P(TerrainAsset, TheTerrainBindsItsHeightfieldWeightsAndLayers)
{
    heightfield::HeightfieldSource field;
    field.size = 65;
    field.worldSize = {64.0f, 64.0f};
    field.maxY = 8.0f;
    // Both streams fit a side of 65: 65 * 65 = 4225 bytes for the holes, and twice that, 8450, for
    // the heights at two bytes a sample.
    Author(Id(1), "Field", field, {{"heights", std::vector<u8>(8450, 0)}, {"holes", std::vector<u8>(4225, 0)}});
    SplatWeightsSource splat;
    splat.width = 2;
    splat.height = 2;
    Author(Id(2), "Weights", splat, {{"indices", std::vector<u8>(16, 0)}, {"pixels", std::vector<u8>(16, 0)}});

    TerrainSource source;
    source.heightfieldId = Id(1);
    source.weightsId = Id(2);
    // No assets are authored for the texture ids. The checks below look at binding and ids, and at
    // Get being null, not at texture content.
    source.baseAlbedoId = Id(20);
    source.baseHeightId = Id(21);
    source.baseTileScale = 4.0f;
    // The albedo list sets the number of layers, here three. The other lists are matched to it by
    // index.
    for (u64 i = 0; i < 3; ++i)
        source.paletteAlbedoIds.PushBack(Id(30 + i));
    source.paletteTileScales.PushBack(2.0f);
    source.paletteTileScales.PushBack(0.5f);
    // Longer than the albedo list: the extra entry is ignored; shorter: later layers go without.
    for (u64 i = 0; i < 4; ++i)
        source.paletteNormalIds.PushBack(Id(40 + i));
    source.paletteOrmIds.PushBack(Id(50));
    // A nil entry keeps its place: layer 0 has no mask and the next entry still goes to layer 1.
    // Dropping nil ids on load would move masks to the wrong layers.
    source.paletteMaskIds.PushBack(core::Guid{});
    source.paletteMaskIds.PushBack(Id(61));
    source.heightBlendContrast = 0.6f;
    source.castShadows = false;
    Author(Id(3), "Terrain", source);

    TerrainResource const* const terrain = LoadTerrain(Id(3));
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(terrain->heightfield.Get(), nullptr);
    EXPECT_EQ(terrain->heightfield.Get()->Size(), 65);
    ASSERT_NE(terrain->weights.Get(), nullptr);
    EXPECT_EQ(terrain->weights.Get()->Width(), 2);
    EXPECT_EQ(terrain->heightBlendContrast, 0.6f);
    EXPECT_FALSE(terrain->castShadows);
    EXPECT_EQ(terrain->base.tileScale, 4.0f);
    EXPECT_EQ(terrain->base.albedo.GetGuid(), Id(20));
    EXPECT_TRUE(terrain->base.albedo.IsBound()) << "a texture without an asset still binds";
    EXPECT_EQ(terrain->base.albedo.Get(), nullptr);
    EXPECT_FALSE(terrain->base.normal.IsBound());
    EXPECT_TRUE(terrain->base.height.IsBound());
    EXPECT_FALSE(terrain->base.mask.IsBound());

    ASSERT_EQ(terrain->PaletteCount(), 3u);
    // Only two scales were stored for three layers, so the last one falls back to 1.
    float const scales[] = {2.0f, 0.5f, 1.0f};
    bool const orm[] = {true, false, false};
    bool const mask[] = {false, true, false};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        TerrainResource::Layer const& layer = terrain->layers[i];
        EXPECT_EQ(layer.tileScale, scales[i]);
        EXPECT_EQ(layer.albedo.GetGuid(), Id(30 + i));
        EXPECT_EQ(layer.normal.GetGuid(), Id(40 + i));
        EXPECT_TRUE(layer.normal.IsBound());
        EXPECT_EQ(layer.orm.IsBound(), orm[i]);
        EXPECT_FALSE(layer.height.IsBound());
        EXPECT_EQ(layer.mask.IsBound(), mask[i]);
    }
}

// The palette streams stored with the asset: the albedo array decides
// whether there is a palette at all, the other planes join only when their
// header and length match it.
TEST_P(TerrainAsset, PaletteArraysJoinOnlyWhenTheyMatchTheAlbedoArray)
{
    // (16 + 4 + 1) texels at 4 bytes each. Two layers make 168, the payload of the matching
    // streams in this test.
    u64 const slice = 84; // 4 texels a side, 3 mips
    struct Case
    {
        char const* name;
        std::vector<std::pair<std::string, std::vector<u8>>> streams;
        bool palette;
        bool normal, orm, height, mask;
    };
    // In the last case each extra plane is wrong in one way only: the normals in size, the orm
    // plane in mip count, the heights in layer count, and the mask by one byte of length. The
    // first three keep the albedo's payload length, so their headers alone must rule them out.
    std::vector<Case> const cases = {
        {"NoStreams", {}, false, false, false, false, false},
        {"HeaderOnly", {{"palette", PaletteStream(4, 3, 2, 0)}}, false, false, false, false, false},
        {"NoLayers", {{"palette", PaletteStream(4, 3, 0, 4)}}, false, false, false, false, false},
        {"AlbedoShort", {{"palette", PaletteStream(4, 3, 2, 2 * slice - 1)}}, false, false, false, false, false},
        {"HugeHeader", {{"palette", PaletteStream(0xFFFF'FFFFu, 0xFFFF'FFFFu, 0xFFFF'FFFFu, 16)}}, false, false,
         false, false, false},
        {"AlbedoOnly", {{"palette", PaletteStream(4, 3, 2, 2 * slice)}}, true, false, false, false, false},
        {"AllPlanes",
         {{"palette", PaletteStream(4, 3, 2, 2 * slice)},
          {"paletteNormal", PaletteStream(4, 3, 2, 2 * slice, 2)},
          {"paletteOrm", PaletteStream(4, 3, 2, 2 * slice, 3)},
          {"paletteHeight", PaletteStream(4, 3, 2, 2 * slice, 4)},
          {"paletteMask", PaletteStream(4, 3, 2, 2 * slice, 5)}},
         true, true, true, true, true},
        {"Mismatched",
         {{"palette", PaletteStream(4, 3, 2, 2 * slice)},
          {"paletteNormal", PaletteStream(8, 3, 2, 2 * slice)},
          {"paletteOrm", PaletteStream(4, 2, 2, 2 * slice)},
          {"paletteHeight", PaletteStream(4, 3, 1, 2 * slice)},
          {"paletteMask", PaletteStream(4, 3, 2, 2 * slice + 1)}},
         true, false, false, false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        TerrainSource source;
        Author(Id(200 + i), cases[i].name, source);
    }
    // The streams vary per case, so they join the written records here.
    std::unique_ptr<content::ContentDatabase> writer = OpenDatabase(m_native.get());
    // The streams must be written before the loop that loads, as each LoadTerrain opens a database
    // of its own.
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        content::Instance* const instance = writer->GetInstance(Id(200 + i));
        ASSERT_NE(instance, nullptr);
        for (auto const& [stream, bytes] : cases[i].streams)
        {
            core::Span<std::byte const> const data(reinterpret_cast<std::byte const*>(bytes.data()), bytes.size());
            ASSERT_EQ(instance->WriteData(::foundation::testing::View(stream), data, content::StreamEncoding::Data),
                      core::ErrorCode::Ok);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        TerrainResource const* const terrain = LoadTerrain(Id(200 + i));
        ASSERT_NE(terrain, nullptr);
        // Fatal on purpose, since the palette is dereferenced below when one is expected.
        ASSERT_EQ(terrain->palette != nullptr, cases[i].palette);
        if (!cases[i].palette)
            continue;
        TerrainPaletteData const& palette = *terrain->palette;
        EXPECT_TRUE(palette.IsValid());
        EXPECT_EQ(palette.size, 4u);
        EXPECT_EQ(palette.mipCount, 3u);
        EXPECT_EQ(palette.layerCount, 2u);
        // Payload byte 1 is 1 * 7 + 1 = 8. Another value would mean that header bytes were left in
        // the array or that the data was shifted.
        EXPECT_EQ(palette.albedo[1], u8(1 * 7 + 1));
        EXPECT_EQ(palette.HasNormal(), cases[i].normal);
        EXPECT_EQ(palette.HasOrm(), cases[i].orm);
        EXPECT_EQ(palette.HasHeight(), cases[i].height);
        EXPECT_EQ(palette.HasMask(), cases[i].mask);
        if (cases[i].mask)
        {
            // The first byte equals the seed, and 5 was given only to the mask stream, so the
            // planes were not mixed up.
            EXPECT_EQ(palette.mask[0], u8(5));
        }
        if (!cases[i].normal)
        {
            // A plane that was turned down is left empty, so no bytes of a different layout stay
            // in the palette.
            EXPECT_TRUE(palette.normal.IsEmpty());
        }
    }
}

TEST_P(TerrainAsset, APaletteStreamThatReadsShortIsNoPalette)
{
    TerrainSource source;
    Author(Id(1), "Short", source, {{"palette", PaletteStream(4, 3, 2, 168)}});
    // The file holds 12 + 168 = 180 bytes and its header fits that length. Only the cut read gives
    // it away, so the bytes that actually arrive have to be checked too.
    m_mount->shortReads[StreamPath("Short", "palette", content::StreamEncoding::Data)] = 100;
    TerrainResource const* const terrain = LoadTerrain(Id(1));
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->palette, nullptr);
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    u32 header[3] = {9, 9, 9};
    core::Array<u8> data;
    // A short stream and an absent one both return false, so the loader can treat them alike as no
    // plane.
    EXPECT_FALSE(TerrainFactory::ReadArrayStream(*database->GetInstance(Id(1)), u8"palette", header, data));
    EXPECT_FALSE(TerrainFactory::ReadArrayStream(*database->GetInstance(Id(1)), u8"paletteNormal", header, data));
}

TEST(TerrainPaletteData, SliceBytesSumTheMipsAndSaturate)
{
    u64 const max = std::numeric_limits<u64>::max();
    struct Case
    {
        u32 size, mips;
        u64 bytes;
    };
    // Each level halves the side but never goes below 1, at 4 bytes a texel. A side of 8 with 6
    // mips runs 8, 4, 2, 1, 1, 1, and no mips at all give 0 bytes.
    Case const cases[] = {
        {4, 3, 84},
        {1, 3, 12},
        {64, 0, 0},
        {64, 7, 4 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1)},
        {8, 6, 4 * (64 + 16 + 4 + 1 + 1 + 1)},
        // Levels from 32 on cannot shift; billions of one-texel levels add in one step.
        {1, 0xFFFF'FFFFu, 4 * u64(0xFFFF'FFFFu)},
        // 2^30 per side: 4^30 + ... + 4 texels above one, then ten one-texel levels.
        {0x4000'0000u, 40, 4 * (((u64(1) << 62) - 4) / 3 + 10)},
        // 2^31 per side already passes u64 at 4 bytes a texel.
        {0x8000'0000u, 40, max},
        {0xFFFF'FFFFu, 0xFFFF'FFFFu, max},
    };
    for (Case const& c : cases)
        EXPECT_EQ(TerrainPaletteData::SliceBytes(c.size, c.mips), c.bytes) << c.size << " " << c.mips;

    TerrainPaletteData palette;
    // One level of this size already passes u64 and saturates. Multiplying by the layers must stay
    // at the maximum, since a wrapped product could come out small and match a real plane.
    palette.size = 0xFFFF'FFFFu;
    palette.mipCount = 1;
    palette.layerCount = 0xFFFF'FFFFu;
    EXPECT_EQ(palette.ArrayBytes(), max);
    EXPECT_FALSE(palette.IsValid()) << "a saturated count never matches a plane";
    palette.size = 4;
    palette.mipCount = 3;
    palette.layerCount = 2;
    EXPECT_EQ(palette.ArrayBytes(), 168u);
    // Validity compares the albedo plane's length with ArrayBytes, so the palette turns valid once
    // exactly 2 * 84 bytes are there.
    palette.albedo.Resize(168, 0);
    EXPECT_TRUE(palette.IsValid());
    EXPECT_FALSE(palette.HasNormal());
    palette.normal.Resize(168, 0);
    EXPECT_TRUE(palette.HasNormal());
    // The planes still hold 168 bytes, but the header now asks for 0. Validity and HasNormal are
    // worked out from the current header, so a later change to it makes planes that used to match
    // count as absent.
    palette.mipCount = 0;
    EXPECT_EQ(palette.ArrayBytes(), 0u);
    EXPECT_FALSE(palette.IsValid());
    EXPECT_FALSE(palette.HasNormal());
    // Two palettes with equal content still get different uids, so a uid names the object and not
    // what it holds.
    EXPECT_NE(TerrainPaletteData().Uid(), TerrainPaletteData().Uid());
}

TEST(TerrainResourceModule, NamesTheTerrainThenTheSplatFactory)
{
    // The name is built from pointer and size and does not rely on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kTerrainResourceModule.name.Data()),
                          kTerrainResourceModule.name.Size()),
              "terrain");
    // Fatal, because the entries are indexed right after. Their order is fixed as well: terrain
    // first, splat weights second.
    ASSERT_EQ(kTerrainResourceModule.Factories().Size(), 2u);
    EXPECT_EQ(kTerrainResourceModule.Factories()[0].productType(), &TerrainResource::StaticType());
    EXPECT_EQ(kTerrainResourceModule.Factories()[0].sourceType(), &TerrainSource::StaticType());
    EXPECT_EQ(kTerrainResourceModule.Factories()[1].productType(), &SplatWeights::StaticType());
    EXPECT_EQ(kTerrainResourceModule.Factories()[1].sourceType(), &SplatWeightsSource::StaticType());
    // This test does not use the fixture, so it registers the types itself and also works when run
    // alone.
    kTerrainResourceModule.RegisterTypes();
    for (core::TypeInfo const* type : {&TerrainResource::StaticType(), &TerrainPaletteData::StaticType(),
                                       &TerrainSource::StaticType(), &SplatWeights::StaticType(),
                                       &SplatWeightsSource::StaticType()})
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(type->id), type);
    // The source records can be created from stored data and so belong in the serializable
    // registry. TerrainResource does not: a factory builds it from its source record.
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(TerrainSource::StaticType().id));
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(SplatWeightsSource::StaticType().id));
    EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(TerrainResource::StaticType().id));
}

// Runs each TEST_P once per envelope form, so a failure in one form only points to that form's
// reader or writer. The plain TEST cases do not depend on the form and run once.
INSTANTIATE_TEST_SUITE_P(BothForms, TerrainAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::terrain
