// Heightfield assets in both envelope forms: the record, the streams beside
// it, the heightfield the factory builds at once or on a worker, and what it
// builds empty or refuses.
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace foundation::heightfield
{
namespace
{

using ::foundation::testing::Form;

// Tests that need several records keep the high half and vary the low half, so the ids stay
// distinct within a test.
core::Guid const kFieldId{0x4846'0000'0000'0001ull, 0x1ull};

// Gives a ramp rather than a constant, so a shifted or byte-swapped read shows up. The values wrap
// at 16 bits: sample 1771 is 65527, sample 1772 is 65564 - 65536 = 28.
std::vector<u8> Heights(core::usize samples)
{
    std::vector<u8> bytes(samples * 2);
    for (core::usize i = 0; i < samples; ++i)
    {
        u16 const value = u16(i * 37u);
        // Low byte first, the order in which the height stream stores a sample.
        bytes[i * 2] = u8(value & 0xFF);
        bytes[i * 2 + 1] = u8(value >> 8);
    }
    return bytes;
}

// The defaults describe a valid world and height range, so a test that changes one argument knows
// which value caused the result.
HeightfieldSource Source(i32 size, core::Float2 world = {64.0f, 64.0f}, float minY = -2.0f, float maxY = 10.0f)
{
    HeightfieldSource source;
    source.size = size;
    source.worldSize = world;
    source.minY = minY;
    source.maxY = maxY;
    return source;
}

class HeightfieldAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kHeightfieldResourceModule.RegisterTypes();
    }
    // Returns null when the resource fails, which differs from a loaded but empty field. Each call
    // replaces the loader and destroys the previous one, so finish with a returned pointer before
    // calling again.
    Heightfield* Load(core::Guid const& id, core::TaskPool* pool = nullptr)
    {
        m_loader = std::make_unique<::foundation::testing::AssetLoader>(
            OpenDatabase(), std::initializer_list<resource::ResourceModule const*>{&kHeightfieldResourceModule},
            m_services, pool);
        // Without a pool the bind finishes before it returns; with one, the handle starts out
        // pending and the loop below drives it.
        if (pool == nullptr)
            return m_loader->manager.Bind<Heightfield>(id).Get();
        core::RefPtr<resource::ResourceHandle> const handle =
            m_loader->manager.BindAsync(Heightfield::StaticType(), id);
        // A load that never completes ends here after 30 seconds and fails the state check instead
        // of hanging the run.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
        {
            // The manager is pumped from this thread on each turn while the pool does its share of
            // the work; merely sleeping would leave out that half.
            m_loader->manager.Pump(0.002);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
        // function that returns a pointer.
        EXPECT_EQ(handle->State(), resource::ResourceState::Ready);
        return static_cast<Heightfield*>(handle->Get());
    }
    // Also declared before the loader, which is handed this table, so it is destroyed after it.
    resource::ResourceServiceTable m_services;
    // Declared before the loader, whose manager queues work on it: the
    // manager goes first.
    std::unique_ptr<core::TaskPool> m_workers;
    std::unique_ptr<::foundation::testing::AssetLoader> m_loader;
};

TEST_P(HeightfieldAsset, TheRecordKeepsItsFields)
{
    // Every value differs from the defaults of Source, and the fractions are exact in binary, so
    // plain equality is right after the XML form as well.
    HeightfieldSource source = Source(129, {32.0f, 48.0f}, -1.5f, 7.25f);
    HeightfieldSource read;
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), source),
                                                read),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.size, 129);
    EXPECT_EQ(read.worldSize.x, 32.0f);
    EXPECT_EQ(read.worldSize.y, 48.0f);
    EXPECT_EQ(read.minY, -1.5f);
    EXPECT_EQ(read.maxY, 7.25f);
    EXPECT_EQ(HeightfieldSource::StaticType().dataVersion, 2u);
}

// Sizes and stream lengths: only a whole number of chunks with both streams
// exactly as long as the grid builds; everything else is the empty field.
TEST_P(HeightfieldAsset, TheFactoryBuildsOnlyWholeGridsWithExactStreams)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const* name;
        HeightfieldSource source;
        core::usize heightBytes;
        core::usize holeBytes;
        // The expected grid size; 0 stands for the empty field.
        i32 size;
    };
    // A valid size is a multiple of 64 plus one: 65 * 65 = 4225 samples, so 8450 height bytes and
    // 4225 hole bytes. The Size64, Size66 and Size1 rows carry streams that match their own size,
    // so only the size rule can reject them. 65537 is 1024 * 64 + 1 and passes that rule, which
    // leaves the stream lengths to reject it.
    Case const cases[] = {
        {"Whole", Source(65), 8450, 4225, 65},
        {"Size64", Source(64), 8192, 4096, 0},
        {"Size66", Source(66), 8712, 4356, 0},
        {"Size1", Source(1), 2, 1, 0},
        {"HeightsShort", Source(65), 8448, 4225, 0},
        {"HolesLong", Source(65), 8450, 4226, 0},
        // 65537² wraps to 131073 in 32 bits; these streams fit the wrapped count.
        {"Wrapping", Source(65537), 262146, 131073, 0},
        {"ZeroWorld", Source(65, {0.0f, 64.0f}), 8450, 4225, 0},
        {"NegativeWorld", Source(65, {64.0f, -1.0f}), 8450, 4225, 0},
        {"NaNWorld", Source(65, {nan, 64.0f}), 8450, 4225, 0},
        {"InfiniteWorld", Source(65, {inf, 64.0f}), 8450, 4225, 0},
        {"NaNHeight", Source(65, {64.0f, 64.0f}, nan, 1.0f), 8450, 4225, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        HeightfieldSource source = cases[i].source;
        // Heights takes samples, not bytes, so an odd heightBytes would lose its last byte here;
        // each row has an even one. HeightsShort is 8448 / 2 = 4224 samples, one too few.
        Author(core::Guid{kFieldId.high, kFieldId.low + i}, cases[i].name, source,
               {{"heights", Heights(cases[i].heightBytes / 2)}, {"holes", std::vector<u8>(cases[i].holeBytes, 0)}});
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        Heightfield const* const field = Load(core::Guid{kFieldId.high, kFieldId.low + i});
        // ASSERT, since the checks below read through the pointer. A readable record with unusable
        // contents must give an object; null is kept for records that cannot be read or have the
        // wrong type.
        ASSERT_NE(field, nullptr) << "a bad grid still loads as the empty field";
        EXPECT_EQ(field->Size(), cases[i].size);
        // Both factors are widened before the multiplication, so the product is computed in usize.
        EXPECT_EQ(field->Samples().Size(), core::usize(cases[i].size) * core::usize(cases[i].size));
    }
}

TEST_P(HeightfieldAsset, HeightsAndHolesArriveAsWritten)
{
    std::vector<u8> holes(4225, 0);
    // Holes are stored row by row: 66 = 1 * 65 + 1 is x 1, z 1, and 200 = 3 * 65 + 5 is x 5, z 3.
    // One byte is 1 and the other 0xFF to cover both spellings of a hole.
    holes[66] = 1;
    holes[200] = 0xFF;
    std::vector<u8> const heights = Heights(4225);
    HeightfieldSource source = Source(65);
    Author(kFieldId, "Field", source, {{"heights", heights}, {"holes", holes}});
    Heightfield const* const field = Load(kFieldId);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->Size(), 65);
    EXPECT_EQ(field->WorldSize().x, 64.0f);
    EXPECT_EQ(field->MinY(), -2.0f);
    EXPECT_EQ(field->MaxY(), 10.0f);
    // The first sample, its neighbour, one in the second row and the last. The expected value is
    // joined from the written bytes: sample 66 is 2442, stored as 0x8A then 0x09.
    for (int i : {0, 1, 66, 4224})
        EXPECT_EQ(field->Samples()[core::usize(i)], u16(heights[core::usize(i) * 2] | heights[core::usize(i) * 2 + 1] << 8))
            << i;
    EXPECT_EQ(field->Holes()[0], 0);
    EXPECT_EQ(field->Holes()[66], 0xFF) << "a nonzero hole byte reads as a hole";
    EXPECT_EQ(field->Holes()[200], 0xFF);
    EXPECT_TRUE(field->IsHole(1, 1));
    // Index 67, right after the hole, is still solid.
    EXPECT_FALSE(field->IsHole(2, 1));
}

TEST_P(HeightfieldAsset, MissingOrShortStreamsGiveTheEmptyField)
{
    HeightfieldSource source = Source(65);
    core::Guid const noHoles{kFieldId.high, 1};
    core::Guid const shortRead{kFieldId.high, 2};
    Author(noHoles, "NoHoles", source, {{"heights", Heights(4225)}});
    Author(shortRead, "ShortRead", source, {{"heights", Heights(4225)}, {"holes", std::vector<u8>(4225, 0)}});
    // The file itself has its full length; the shortage is injected by the mount when this path is
    // read. It therefore tests the reading step, not the length check.
    m_mount->shortReads[StreamPath("ShortRead", "heights", content::StreamEncoding::Data)] = 100;
    for (core::Guid const& id : {noHoles, shortRead})
    {
        Heightfield const* const field = Load(id);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Size(), 0);
    }
}

TEST_P(HeightfieldAsset, ARecordCutShortAtAnyByteBuildsNothing)
{
    HeightfieldSource source = Source(65);
    // Author returns a path relative to the test folder, while the cutting helper is given the
    // joined one.
    std::string const envelope =
        m_folder + "/" +
        Author(kFieldId, "Cut", source, {{"heights", Heights(4225)}, {"holes", std::vector<u8>(4225, 0)}});
    // A damaged envelope must give null, not the empty field that a damaged stream gives. Load
    // builds a fresh loader for each cut, so no earlier result can be reused.
    ForEachCut(envelope, [&](core::usize length, core::usize size)
               { EXPECT_EQ(Load(kFieldId), nullptr) << length << " of " << size << " bytes"; });
    // The whole file still loads: the cuts, not the path, made the misses.
    Heightfield const* const field = Load(kFieldId);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Size(), 65);
}

// A side stream far longer than any memory (a sparse file of 2 TiB) is no
// grid of the record's size: the field is empty, with nothing allocated for
// the stream.
TEST_P(HeightfieldAsset, AStreamLongerThanMemoryGivesTheEmptyField)
{
    HeightfieldSource source = Source(65);
    char const* const streams[] = {"heights", "holes"};
    for (std::size_t i = 0; i < std::size(streams); ++i)
    {
        SCOPED_TRACE(streams[i]);
        std::string const name = std::string("Huge_") + streams[i];
        core::Guid const id{kFieldId.high, 10 + i};
        // Both streams start out valid and only one is enlarged per turn, so each length check is
        // tested alone.
        Author(id, name.c_str(), source, {{"heights", Heights(4225)}, {"holes", std::vector<u8>(4225, 0)}});
        // The helper returns its reason when it cannot make the file, and an empty string on
        // success. The skip leaves the whole test, so the second stream is not tried either.
        if (std::string const why = GrowPastMemory(StreamPath(name.c_str(), streams[i], content::StreamEncoding::Data));
            !why.empty())
            GTEST_SKIP() << why;
        Heightfield const* const field = Load(id);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Size(), 0);
    }
}

// A record of another type under the heightfield's id.
class OtherRecord final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A function-local static is built once, so each call returns the same address and types
        // can be compared by pointer.
        static core::TypeInfo const info = core::MakeTypeInfo<OtherRecord>(
            "OtherRecord", "rtti::heightfield::tests", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override { core::fields::ScalarField(serializer, "value", value); }
    core::i32 value = 3;
};

TEST_P(HeightfieldAsset, TheFactoryRefusesAMissingOrForeignRecord)
{
    // Both registrations come before the record is written and read, so it is a known type and the
    // refusal is about its being the wrong one.
    core::GlobalTypeRegistry().Register(OtherRecord::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<OtherRecord>(core::GlobalSerializableRegistry());
    OtherRecord other;
    Author(kFieldId, "Other", other);
    // The instance is a plain pointer obtained from this database, so the database has to stay in
    // scope until the last use of it.
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    content::Instance* const instance = database->GetInstance(kFieldId);
    ASSERT_NE(instance, nullptr);
    HeightfieldFactory factory(core::DefaultAllocator());
    // Both entries of the factory are called directly, the immediate build and the decode stage
    // for workers, since each has to check the record type itself.
    EXPECT_EQ(factory.BuildFrom(*instance), nullptr);
    EXPECT_EQ(factory.DecodeStage(*instance), nullptr);
    EXPECT_EQ(Load(kFieldId), nullptr) << "the foreign record fails the resource";
    // Nothing in this test is authored under 99.
    EXPECT_EQ(Load(core::Guid{kFieldId.high, 99}), nullptr) << "so does a missing one";
}

TEST_P(HeightfieldAsset, ADecodeStageOnAWorkerBuildsTheSameField)
{
    HeightfieldSource source = Source(65);
    std::vector<u8> holes(4225, 0);
    holes[10] = 1;
    Author(kFieldId, "Field", source, {{"heights", Heights(4225)}, {"holes", holes}});
    // Passing a pool switches Load to its asynchronous path; the expectations below are those of a
    // direct load.
    m_workers = std::make_unique<core::TaskPool>(core::DefaultAllocator(), 2);
    Heightfield const* const field = Load(kFieldId, m_workers.get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Size(), 65);
    EXPECT_EQ(field->Samples()[1], u16(37));
    EXPECT_EQ(field->Holes()[10], 0xFF);
}

// Written out through the blobs and read back: equal samples and holes, a
// new uid and version 1.
TEST_P(HeightfieldAsset, SavingAndReloadingKeepsTheGrid)
{
    Heightfield original(65, {16.0f, 16.0f}, 0.0f, 4.0f);
    // The largest value is 4224 * 11 = 46464, which fits 16 bits, so all samples differ and a
    // misplaced one would be noticed.
    for (core::usize i = 0; i < original.Samples().Size(); ++i)
        original.Samples()[i] = u16(i * 11u);
    original.SetHole(3, 4, true);
    // Moves the original's count on, so the version 1 expected of the reloaded field shows that
    // the count is not carried over.
    original.BumpVersion();
    HeightfieldSource source;
    HeightfieldSource::FromHeightfield(original, source);
    // Copies the blob, because the authoring helper takes its streams as byte vectors.
    auto const bytes = [](core::Span<std::byte const> blob) {
        return std::vector<u8>(reinterpret_cast<u8 const*>(blob.Data()),
                               reinterpret_cast<u8 const*>(blob.Data()) + blob.Size());
    };
    Author(kFieldId, "Saved", source,
           {{"heights", bytes(HeightfieldSource::HeightBlob(original))},
            {"holes", bytes(HeightfieldSource::HoleBlob(original))}});
    Heightfield const* const field = Load(kFieldId);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->Size(), 65);
    EXPECT_EQ(field->WorldSize().x, 16.0f);
    EXPECT_EQ(field->MaxY(), 4.0f);
    // This form of std::equal does not check the second range's length; the size assertion above
    // is what keeps it in bounds.
    EXPECT_TRUE(std::equal(field->Samples().begin(), field->Samples().end(), original.Samples().begin()));
    EXPECT_TRUE(std::equal(field->Holes().begin(), field->Holes().end(), original.Holes().begin()));
    EXPECT_NE(field->Uid(), original.Uid());
    EXPECT_EQ(field->Version(), 1u);
}

TEST(HeightfieldResource, TheModuleNamesItsOneFactory)
{
    // The name is built from pointer and length, so it need not be zero-terminated.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kHeightfieldResourceModule.name.Data()),
                          kHeightfieldResourceModule.name.Size()),
              "heightfield");
    ASSERT_EQ(kHeightfieldResourceModule.Factories().Size(), 1u);
    EXPECT_EQ(kHeightfieldResourceModule.Factories()[0].productType(), &Heightfield::StaticType());
    EXPECT_EQ(kHeightfieldResourceModule.Factories()[0].sourceType(), &HeightfieldSource::StaticType());
    // The fixture above makes the same call before each of its tests, so registering again in one
    // process has to be harmless.
    kHeightfieldResourceModule.RegisterTypes();
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(Heightfield::StaticType().id), &Heightfield::StaticType());
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(HeightfieldSource::StaticType().id));
    // Only the source record is serializable; the heightfield is a product of the factory and is
    // registered as a type alone.
    EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(Heightfield::StaticType().id));
}

// Each TEST_P above runs once per form, with GetParam giving the form; the plain TEST runs once.
INSTANTIATE_TEST_SUITE_P(BothForms, HeightfieldAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::heightfield
