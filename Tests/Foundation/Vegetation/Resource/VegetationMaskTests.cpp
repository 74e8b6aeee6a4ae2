// Vegetation masks: plane counts and bytes, nearest-texel shares, painting
// bounds, regions, and the asset in both envelope forms (the record, the
// "densities" stream, empty masks for bad sizes, refused foreign records,
// a decode on a worker, fresh identities per build).
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"
#include "Support/CookedAssets.h"
#include "Support/RecordedKeys.h"
#include "Support/StoredRecords.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace foundation::vegetation
{
namespace
{

using ::foundation::testing::Form;

// Base id of the authored records. The bad-size cases add their index to the low half and so take
// 1 to 7; the foreign and the missing record use 50 and 99 to stay clear of them.
core::Guid const kMaskId{0x564D'0000'0000'0001ull, 0x1ull};

TEST(VegetationMask, PlanesAreClampedAndEmptyMasksHoldNothing)
{
    struct Row
    {
        i32 width, height;
        u32 planes;
        u32 planeCount;
        core::usize bytes;
    };
    // Plane counts are held to 1..16, so 40 planes of 4 x 4 become 16 and take 256 bytes. A side
    // of zero or less leaves no bytes but keeps the plane count.
    for (Row const row : {Row{4, 4, 0, 1, 16}, Row{4, 4, 40, 16, 256}, Row{4, 4, 3, 3, 48}, Row{0, 8, 2, 2, 0},
                          Row{-3, 8, 1, 1, 0}})
    {
        VegetationMask mask(row.width, row.height, row.planes);
        EXPECT_EQ(mask.PlaneCount(), row.planeCount) << row.width << " " << row.planes;
        EXPECT_EQ(mask.Densities().Size(), row.bytes);
        EXPECT_EQ(mask.Version(), 1u);
        EXPECT_EQ(mask.IsEmpty(), row.bytes == 0);
        EXPECT_EQ(mask.Plane(0).Size(), row.bytes / row.planeCount);
        // A new mask is all zero, and an empty one has no texel to read, so both must answer 0.
        EXPECT_EQ(mask.ShareAt(0, 0.5f, 0.5f), 0.0f);
    }
    // Masks of the same shape still differ in identity.
    VegetationMask const a(1, 1, 1), b(1, 1, 1);
    EXPECT_NE(a.Uid(), b.Uid());
}

TEST(VegetationMask, SharesReadTheNearestTexelWithClampedCoordinates)
{
    VegetationMask mask(3, 1, 2);
    mask.SetDensity(0, 1, 0, 128);
    mask.SetDensity(0, 2, 0, 255);
    // 51 / 255 is 0.2, the share expected of plane 1 below.
    mask.SetDensity(1, 0, 0, 51);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        u32 plane;
        float u;
        float share;
    };
    // The rows agree with u spread over the two steps between three texels: 0.3 * 2 = 0.6 rounds
    // to texel 1, 0.75 * 2 = 1.5 to texel 2. Coordinates outside 0..1 stick to the edge texels,
    // while a plane past the count has share 0.
    for (Row const row : {Row{0, 0.0f, 0.0f}, Row{0, 0.3f, 128.0f / 255.0f}, Row{0, 0.75f, 1.0f}, Row{0, -5.0f, 0.0f},
                          Row{0, 7.0f, 1.0f}, Row{1, 0.0f, 0.2f}, Row{2, 0.75f, 0.0f}, Row{0, kNaN, 0.0f}})
        EXPECT_EQ(mask.ShareAt(row.plane, row.u, 0.5f), row.share) << row.plane << " " << row.u;
    // Texel 2 is full and there is just one row, so clamping the NaN to any row would read 1. The
    // 0 shows that a NaN coordinate gives no share at all.
    EXPECT_EQ(mask.ShareAt(0, 0.75f, kNaN), 0.0f);
    // Plane 1 starts after plane 0's three bytes.
    EXPECT_EQ(mask.Plane(1)[0], 51);
    EXPECT_EQ(mask.Densities()[3], 51);
}

TEST(VegetationMask, PaintingOutsideTheGridOrPlanesChangesNothing)
{
    VegetationMask mask(4, 2, 1);
    // Each axis needs its own check: x = 4 in row 0 would otherwise land on index 4, the first
    // texel of row 1. Row 2 and plane 1 would both start at index 8, past the end.
    mask.SetDensity(0, 4, 0, 9);
    mask.SetDensity(0, -1, 0, 9);
    mask.SetDensity(0, 0, 2, 9);
    mask.SetDensity(1, 0, 0, 9);
    for (u8 byte : mask.Densities())
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(mask.DensityAt(0, -1, 0), 0);
    mask.SetDensity(0, 3, 1, 7);
    EXPECT_EQ(mask.DensityAt(0, 3, 1), 7);
    // Texels lie row by row: 1 * 4 + 3 = 7.
    EXPECT_EQ(mask.Densities()[7], 7);
    EXPECT_EQ(mask.Version(), 1u) << "painting leaves the version to the painter";
    mask.BumpVersion();
    EXPECT_EQ(mask.Version(), 2u);
    EXPECT_TRUE(mask.Plane(1).IsEmpty());
}

TEST(MaskRegion, AddGrowsTheRectangleAndReversedBoundsAreEmpty)
{
    MaskRegion region{3, 5, 3, 5};
    // Bounds are inclusive, so x 1..3 is 3 wide and y 5..9 is 5 high.
    region.Add(1, 9);
    EXPECT_EQ(region.minX, 1);
    EXPECT_EQ(region.maxY, 9);
    EXPECT_EQ(region.Width(), 3);
    EXPECT_EQ(region.Height(), 5);
    // Reversed in x alone, yet both extents read 0: the height must not come out as 1 for a region
    // that covers nothing.
    MaskRegion const reversed{4, 0, 2, 0};
    EXPECT_TRUE(reversed.IsEmpty());
    EXPECT_EQ(reversed.Width(), 0);
    EXPECT_EQ(reversed.Height(), 0);
    MaskRegion fresh;
    EXPECT_TRUE(fresh.IsEmpty());
    // The first point added to an empty region becomes the whole region; the origin must not be
    // drawn in.
    fresh.Add(-2, 6);
    EXPECT_EQ(fresh.Width(), 1);
    EXPECT_EQ(fresh.Height(), 1);
    EXPECT_EQ(fresh.minX, -2);
}

TEST(VegetationMaskSource, TheKeysInOrderAndBuildsInSixtyFourBits)
{
    VegetationMaskSource source;
    EXPECT_EQ(source.planeCount, 1u);
    foundation::testing::KeyRecorder recorder;
    source.Serialize(recorder);
    // Only the sizes are fields of the record. The density bytes travel in a stream of their own,
    // so Build has to check the stream's length against these three values.
    EXPECT_EQ(recorder.entries, (std::vector<std::string>{"width:i32", "height:i32", "planeCount:u32"}));
    EXPECT_EQ(VegetationMaskSource::StaticType().dataVersion, 1u);

    // 65536 x 65536 wraps to 0 in 32 bits: an empty stream must not pass.
    source.width = 65536;
    source.height = 65536;
    EXPECT_TRUE(source.Build({}, core::DefaultAllocator())->IsEmpty());
}

class VegetationMaskAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kVegetationResourceModule.RegisterTypes();
    }
    // Loads through a new loader, which replaces the one from the call before. A mask returned
    // earlier must not be used after the next call, so tests copy what they want to compare. With
    // a pool the load is asynchronous, without one Bind returns the finished result.
    VegetationMask* Load(core::Guid const& id, core::TaskPool* pool = nullptr)
    {
        m_loader = std::make_unique<::foundation::testing::AssetLoader>(
            OpenDatabase(), std::initializer_list<resource::ResourceModule const*>{&kVegetationResourceModule},
            m_services, pool);
        if (pool == nullptr)
            return m_loader->manager.Bind<VegetationMask>(id).Get();
        core::RefPtr<resource::ResourceHandle> const handle =
            m_loader->manager.BindAsync(VegetationMask::StaticType(), id);
        // The handle stays pending until the manager is pumped, so this thread has to keep pumping
        // while the workers decode. The deadline turns a load that never finishes into a failed
        // check instead of a hang.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
        {
            m_loader->manager.Pump(0.002);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(handle->State(), resource::ResourceState::Ready);
        return static_cast<VegetationMask*>(handle->Get());
    }
    // Fills the record without checking it, so that sizes a mask would refuse can be authored too.
    static VegetationMaskSource Source(i32 width, i32 height, u32 planes)
    {
        VegetationMaskSource source;
        source.width = width;
        source.height = height;
        source.planeCount = planes;
        return source;
    }
    resource::ResourceServiceTable m_services;
    // Declared before the loader, whose manager queues work on it: the
    // manager goes first.
    std::unique_ptr<core::TaskPool> m_workers;
    std::unique_ptr<::foundation::testing::AssetLoader> m_loader;
};

TEST_P(VegetationMaskAsset, SavedMasksReloadWithTheirBytesAndANewIdentity)
{
    VegetationMask original(3, 2, 2);
    // Twelve bytes from 0 to 11 * 19 = 209: all distinct and none wrapping, so a swapped row or
    // plane would show.
    for (core::usize i = 0; i < original.Densities().Size(); ++i)
        original.Densities()[i] = u8(i * 19);
    // Puts the original at version 2. The loaded mask is expected at 1, which shows that the
    // version is not saved with it.
    original.BumpVersion();
    VegetationMaskSource source;
    VegetationMaskSource::FromMask(original, source);
    VegetationMaskSource read;
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), source),
                                                read),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.planeCount, 2u);

    core::Span<std::byte const> const blob = VegetationMaskSource::DensityBlob(original);
    std::vector<u8> const bytes(reinterpret_cast<u8 const*>(blob.Data()),
                                reinterpret_cast<u8 const*>(blob.Data()) + blob.Size());
    Author(kMaskId, "Saved", source, {{"densities", bytes}});
    VegetationMask const* const mask = Load(kMaskId);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->PlaneCount(), 2u);
    EXPECT_EQ(std::vector<u8>(mask->Densities().begin(), mask->Densities().end()), bytes);
    EXPECT_NE(mask->Uid(), original.Uid());
    EXPECT_EQ(mask->Version(), 1u);
    // Taken by value, since the next Load replaces the loader this mask came from.
    core::u64 const first = mask->Uid();
    VegetationMask const* const again = Load(kMaskId);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->Uid(), first) << "every build is a new mask";
    EXPECT_EQ(again->Version(), 1u);
}

TEST_P(VegetationMaskAsset, BadSizesOrStreamsLoadAsAnEmptyMask)
{
    struct Case
    {
        char const* name;
        VegetationMaskSource source;
        core::usize bytes;
        bool stream;
        i32 width;
    };
    // A stream must match width * height * planes exactly. Planes17 has its full 2 * 2 * 17 = 68
    // bytes and ZeroWidth its 0, so there the sizes themselves are refused. Planes0 is not raised
    // to one plane as the constructor would do, although its 4 bytes would fit that.
    Case const cases[] = {
        {"Exact", Source(2, 2, 1), 4, true, 2},
        {"Short", Source(2, 2, 1), 3, true, 0},
        {"Long", Source(2, 2, 1), 5, true, 0},
        {"Planes17", Source(2, 2, 17), 68, true, 0},
        {"Planes0", Source(2, 2, 0), 4, true, 0},
        {"ZeroWidth", Source(0, 2, 1), 0, true, 0},
        {"NoStream", Source(2, 2, 1), 0, false, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        VegetationMaskSource source = cases[i].source;
        if (cases[i].stream)
            Author(core::Guid{kMaskId.high, kMaskId.low + i}, cases[i].name, source,
                   {{"densities", std::vector<u8>(cases[i].bytes, 7)}});
        else
            Author(core::Guid{kMaskId.high, kMaskId.low + i}, cases[i].name, source);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        VegetationMask const* const mask = Load(core::Guid{kMaskId.high, kMaskId.low + i});
        ASSERT_NE(mask, nullptr) << "a bad mask still loads, empty";
        EXPECT_EQ(mask->Width(), cases[i].width);
        // An empty mask has one plane, whatever count the record asked for.
        EXPECT_EQ(mask->PlaneCount(), 1u);
        // The one good case is square and the others have width 0, so the width squared gives the
        // byte count for both.
        EXPECT_EQ(mask->Densities().Size(), core::usize(cases[i].width) * core::usize(cases[i].width));
    }
}

// A densities stream far longer than any memory (a sparse file of 2 TiB) is
// not the record's texels: the mask is empty, with nothing allocated for it.
TEST_P(VegetationMaskAsset, ADensityStreamLongerThanMemoryGivesTheEmptyMask)
{
    VegetationMaskSource source = Source(2, 2, 1);
    // Authored with the right 4 bytes first, so that the length is the only thing wrong once the
    // stream has grown.
    Author(kMaskId, "Huge", source, {{"densities", std::vector<u8>(4, 7)}});
    if (std::string const why = GrowPastMemory(StreamPath("Huge", "densities", content::StreamEncoding::Data));
        !why.empty())
        GTEST_SKIP() << why;
    VegetationMask const* const mask = Load(kMaskId);
    ASSERT_NE(mask, nullptr) << "a bad mask still loads, empty";
    EXPECT_EQ(mask->Width(), 0);
    EXPECT_EQ(mask->Densities().Size(), 0u);
}

// A record of another type under the mask's id.
class VegetationOtherRecord final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info = core::MakeTypeInfo<VegetationOtherRecord>(
            "VegetationOtherRecord", "rtti::vegetation::tests", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override { core::fields::ScalarField(serializer, "value", value); }
    core::i32 value = 3;
};

TEST_P(VegetationMaskAsset, AForeignOrMissingRecordFailsAndAWorkerDecodesTheSame)
{
    // Registered in both places so that the record is a known type in its own right. What the
    // factory refuses is then a record of the wrong type.
    core::GlobalTypeRegistry().Register(VegetationOtherRecord::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<VegetationOtherRecord>(core::GlobalSerializableRegistry());
    VegetationOtherRecord other;
    core::Guid const otherId{kMaskId.high, 50};
    Author(otherId, "Other", other);
    VegetationMaskSource source = Source(2, 1, 1);
    Author(kMaskId, "Mask", source, {{"densities", std::vector<u8>{3, 250}}});
    {
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        content::Instance* const instance = database->GetInstance(otherId);
        ASSERT_NE(instance, nullptr);
        // The factory is asked directly first: the one-step build and the decode stage must both
        // turn the record down.
        VegetationMaskFactory factory(core::DefaultAllocator());
        EXPECT_EQ(factory.BuildFrom(*instance), nullptr);
        EXPECT_EQ(factory.DecodeStage(*instance), nullptr);
    }
    // A wrong or missing record gives null, unlike a mask record with bad sizes, which gives an
    // empty mask.
    EXPECT_EQ(Load(otherId), nullptr);
    EXPECT_EQ(Load(core::Guid{kMaskId.high, 99}), nullptr);

    // Kept in the fixture and not in this test, because the loader that uses the pool lives on
    // until the fixture is destroyed.
    m_workers = std::make_unique<core::TaskPool>(core::DefaultAllocator(), 2);
    VegetationMask const* const mask = Load(kMaskId, m_workers.get());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->DensityAt(0, 1, 0), 250);
    EXPECT_EQ(mask->ShareAt(0, 0.0f, 0.0f), 3.0f / 255.0f);
}

TEST(VegetationResource, TheModuleNamesItsOneFactory)
{
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kVegetationResourceModule.name.Data()),
                          kVegetationResourceModule.name.Size()),
              "vegetation");
    // Must hold before the entries are indexed below.
    ASSERT_EQ(kVegetationResourceModule.Factories().Size(), 1u);
    EXPECT_EQ(kVegetationResourceModule.Factories()[0].productType(), &VegetationMask::StaticType());
    EXPECT_EQ(kVegetationResourceModule.Factories()[0].sourceType(), &VegetationMaskSource::StaticType());
    // The fixture's SetUp also calls this for each asset test, so registering the same types
    // repeatedly has to be harmless.
    kVegetationResourceModule.RegisterTypes();
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(VegetationMask::StaticType().id), &VegetationMask::StaticType());
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(VegetationMaskSource::StaticType().id));
    EXPECT_EQ(VegetationMask::StaticType().dataVersion, 0u);
}

// Each asset test runs twice, once per stored form, with the form as its parameter.
INSTANTIATE_TEST_SUITE_P(BothForms, VegetationMaskAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::vegetation
