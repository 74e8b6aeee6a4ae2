// The replicated-field codec: which properties are marked, the bits each
// supported type takes, and reading blobs that are cut, carry read-only
// fields or are written for a type without fields.
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Support/LogCapture.h"

#include <bit>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::net::testing
{
namespace
{

using core::Float3;
using core::Variant;

// A few small types are registered once with reflection, their properties marked or unmarked for
// replication, and the codec is then run on instances of them. Marked properties are listed,
// written through a BitWriter in registration order and read back through a BitReader over the
// same bytes. Nothing in the stream names a field, so both sides have to agree on the list and on
// each field's width. Other tests drive the codec one value at a time through Variant.
struct Sample
{
    core::String label;
};

// Only flag and point are replicated. The last two fields carry near misses of the mark, one in
// different case and one with a trailing space, and must be left out like the unmarked one.
struct FlagAndPoint
{
    bool flag = false;
    Float3 point;
    int plain = 0;   // not marked
    int wrongCase = 0;
    int trailing = 0;
};

// Three fields of four bytes each, 12 bytes when written. The middle one is registered read-only,
// so a mistake in skipping it shows up in the field after it.
struct WithReadOnly
{
    float first = 0.0f;
    float locked = 0.0f;
    core::u32 last = 0;
};

// A member field and an accessor of the same value.
struct FieldAndAccessor
{
    // Registered twice below, once as a member and once through the getter and setter, so one
    // value is written twice.
    Float3 point;
    Float3 Point() const { return point; }
    void SetPoint(Float3 const& value) { point = value; }
};

// Can be called repeatedly: the work sits in the initialiser of a local static, which runs on the
// first call only. Core types are registered before the types whose properties use them.
void RegisterCodecTestTypes()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        {
            core::TypeBuilder<Sample> builder("Sample", "rtti::net::tests");
            builder.Property<&Sample::label>("label").PropAttribute("net.replicated", true);
            // Static, so the type data outlives this block and data.info stays valid for the rest
            // of the program.
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<Sample>(data.info);
        }
        {
            core::TypeBuilder<FlagAndPoint> builder("FlagAndPoint", "rtti::net::tests");
            builder.Property<&FlagAndPoint::flag>("flag")
                .PropAttribute("net.replicated", false) // only the name counts
                .Property<&FlagAndPoint::point>("point")
                .PropAttribute("net.replicated", true)
                .Property<&FlagAndPoint::plain>("plain")
                .Property<&FlagAndPoint::wrongCase>("wrongCase")
                .PropAttribute("Net.Replicated", true)
                .Property<&FlagAndPoint::trailing>("trailing")
                .PropAttribute("net.replicated ", true);
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<FlagAndPoint>(data.info);
        }
        {
            core::TypeBuilder<FieldAndAccessor> builder("FieldAndAccessor", "rtti::net::tests");
            builder.Property<&FieldAndAccessor::point>("point")
                .PropAttribute("net.replicated", true)
                .AccessorProperty<&FieldAndAccessor::Point, &FieldAndAccessor::SetPoint>("pointAccessor")
                .PropAttribute("net.replicated", true);
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<FieldAndAccessor>(data.info);
        }
        {
            core::TypeBuilder<WithReadOnly> builder("WithReadOnly", "rtti::net::tests");
            // The order of these calls is the order in the stream: first at byte 0, locked at byte
            // 4, last at byte 8.
            builder.Property<&WithReadOnly::first>("first")
                .PropAttribute("net.replicated", true)
                .Property<&WithReadOnly::locked>("locked", core::PropertyFlags::ReadOnly)
                .PropAttribute("net.replicated", true)
                .Property<&WithReadOnly::last>("last")
                .PropAttribute("net.replicated", true);
            static core::TypeData data = builder.Build();
            core::FillInternedRecord<WithReadOnly>(data.info);
        }
        return true;
    }();
    (void)once;
}

class ReplicatedFields : public ::testing::Test
{
protected:
    // Runs before the first test of the suite, so the types are registered by the time a test asks
    // for their replicated properties.
    static void SetUpTestSuite() { RegisterCodecTestTypes(); }
};

TEST_F(ReplicatedFields, AStringFieldIsExcludedWithOneWarning)
{
    // Has to exist before the first query for Sample. The warning comes once, so a capture started
    // later would miss it.
    foundation::testing::LogCapture log;
    Sample sample;
    core::Instance const instance(&sample, &core::TypeOf<Sample>());
    EXPECT_EQ(ReplicatedProperties(core::TypeOf<Sample>()).Size(), 0u);
    BitWriter writer;
    // The list is needed three times in this test, twice directly and once through this write, yet
    // the log must hold a single warning.
    EXPECT_EQ(WriteReplicatedState(writer, instance), 0u);
    EXPECT_EQ(ReplicatedProperties(core::TypeOf<Sample>()).Size(), 0u);
    EXPECT_EQ(writer.BitCount(), 0u);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Net"),
              (std::vector<std::string>{
                  "replicated field 'label' on 'Sample' has an unsupported type - excluded from replication"}));
}

// The bool takes 1 bit and the three floats 3 * 32 = 96, which makes 97 bits. Rounded up to whole
// bytes that is 13, with 7 bits of the last byte unused.
TEST_F(ReplicatedFields, OnlyTheExactMarkCountsAndABoolThenAFloat3Take97Bits)
{
    auto properties = ReplicatedProperties(core::TypeOf<FlagAndPoint>());
    ASSERT_EQ(properties.Size(), 2u);
    EXPECT_STREQ(properties[0]->name, "flag");
    EXPECT_STREQ(properties[1]->name, "point");
    FlagAndPoint value;
    value.flag = true;
    value.point = {1.0f, -2.0f, 0.5f};
    BitWriter writer;
    EXPECT_EQ(WriteReplicatedState(writer, core::Instance(&value, &core::TypeOf<FlagAndPoint>())), 2u);
    EXPECT_EQ(writer.BitCount(), 97u);
    EXPECT_EQ(writer.Data().Size(), 13u);
    FlagAndPoint back;
    BitReader reader(writer.Data());
    EXPECT_EQ(ReadReplicatedState(reader, core::Instance(&back, &core::TypeOf<FlagAndPoint>())), 2u);
    EXPECT_TRUE(back.flag);
    // The point starts at bit 1, so its floats straddle byte borders. A reader that skipped to the
    // next byte after the bool would get y wrong.
    EXPECT_EQ(back.point.y, -2.0f);
}

// Read in place or through the getter, a field gives the IEEE 754 bytes of
// its floats, least significant first.
TEST_F(ReplicatedFields, AMemberFieldAndAnAccessorWriteTheSameBytes)
{
    FieldAndAccessor value;
    value.point = {1.0f, -2.0f, 0.5f};
    BitWriter writer;
    EXPECT_EQ(WriteReplicatedState(writer, core::Instance(&value, &core::TypeOf<FieldAndAccessor>())), 2u);
    // Copied out of the writer so that the whole output can be compared as one vector, its length
    // included.
    std::vector<std::byte> bytes(writer.Data().Data(), writer.Data().Data() + writer.Data().Size());
    // For example, 1.0f has the pattern 0x3F800000, which gives 00 00 80 3F with the lowest byte
    // first.
    std::vector<std::byte> const floats = {
        std::byte{0x00}, std::byte{0x00}, std::byte{0x80}, std::byte{0x3F}, // 1
        std::byte{0x00}, std::byte{0x00}, std::byte{0x00}, std::byte{0xC0}, // -2
        std::byte{0x00}, std::byte{0x00}, std::byte{0x00}, std::byte{0x3F}, // 0.5
    };
    // Two properties of 12 bytes follow each other with no gap or tag between them, 24 bytes in
    // all.
    std::vector<std::byte> twice = floats;
    twice.insert(twice.end(), floats.begin(), floats.end());
    EXPECT_EQ(bytes, twice);
}

TEST_F(ReplicatedFields, ValuesTakeTheirWidthsAndReadBackAsTheirTypes)
{
    struct Case
    {
        Variant value;
        core::usize bits;
    };
    // The values need their full width or their sign: 200 does not fit a signed byte, 60000 a
    // signed short or -70000 any 16-bit type. The unsigned long has its highest and lowest bits
    // set, so losing either end shows. The rows for long rely on a platform where it has 64 bits.
    Case const cases[] = {
        {Variant::From(true), 1},
        {Variant::From(1.5f), 32},
        {Variant::From(-2.25), 64},
        {Variant::From<signed char>(-3), 8},
        {Variant::From<unsigned char>(200), 8},
        {Variant::From<short>(-300), 16},
        {Variant::From<unsigned short>(60000), 16},
        {Variant::From<int>(-70000), 32},
        {Variant::From<unsigned int>(4000000000u), 32},
        {Variant::From<long>(-5000000000l), 64},
        {Variant::From<unsigned long>(0x8000000000000001ul), 64},
        {Variant::From(core::Float2{1, 2}), 64},
        {Variant::From(Float3{1, 2, 3}), 96},
        {Variant::From(core::Float4{1, 2, 3, 4}), 128},
        {Variant::From(core::Quaternion{0, 0, -1, 0}), 128},
    };
    for (Case const& row : cases)
    {
        // Adds the expected width to a failure message, since the loop body is the same for each
        // row.
        SCOPED_TRACE(row.bits);
        EXPECT_TRUE(IsFieldTypeSupported(row.value.Type()));
        BitWriter writer;
        ASSERT_TRUE(WriteFieldValue(writer, row.value));
        EXPECT_EQ(writer.BitCount(), row.bits);
        BitReader reader(writer.Data());
        Variant out;
        ASSERT_TRUE(ReadFieldValue(reader, row.value.Type(), out));
        // The type is compared before the bytes, as the memcmp below reads as many bytes from out
        // as the original type has.
        ASSERT_EQ(out.Type(), row.value.Type());
        EXPECT_EQ(std::memcmp(out.Data(), row.value.Data(), row.value.Type()->size), 0);
    }
    // One writer takes both refused values, an empty Variant and a string. It must still hold 0
    // bits, so a refusal cannot shift whatever is written next.
    BitWriter none;
    EXPECT_FALSE(WriteFieldValue(none, Variant()));
    EXPECT_FALSE(WriteFieldValue(none, Variant::From(core::String(u8"x"))));
    EXPECT_EQ(none.BitCount(), 0u);
    // A null type is a valid question and gets the answer false, as does a type that has no
    // encoding.
    EXPECT_FALSE(IsFieldTypeSupported(nullptr));
    EXPECT_FALSE(IsFieldTypeSupported(&core::TypeOf<core::String>()));
}

// A double travels as its bit pattern, not as a converted number, so the integer with the same 64
// bits must give the same 8 bytes.
TEST_F(ReplicatedFields, DoubleAndU64OfOnePatternWriteTheSameBits)
{
    double const number = -1234.5678e-100;
    BitWriter a;
    BitWriter b;
    WriteFieldValue(a, Variant::From(number));
    WriteFieldValue(b, Variant::From<unsigned long>(std::bit_cast<unsigned long>(number)));
    ASSERT_EQ(a.Data().Size(), 8u);
    EXPECT_EQ(std::memcmp(a.Data().Data(), b.Data().Data(), 8), 0);
}

TEST_F(ReplicatedFields, ASignedByteReadsNegativeAndAnUnsignedOneDoesNot)
{
    // All eight bits set: -1 when read as a signed byte, 255 as an unsigned one. The stream does
    // not record signedness, so the type passed to the reader decides.
    std::byte const bytes[] = {std::byte{0xFF}};
    Variant signedValue;
    Variant unsignedValue;
    BitReader first({bytes, 1});
    ASSERT_TRUE(ReadFieldValue(first, &core::TypeOf<signed char>(), signedValue));
    BitReader second({bytes, 1});
    ASSERT_TRUE(ReadFieldValue(second, &core::TypeOf<unsigned char>(), unsignedValue));
    EXPECT_EQ(*static_cast<signed char const*>(signedValue.Data()), -1);
    EXPECT_EQ(*static_cast<unsigned char const*>(unsignedValue.Data()), 255);

    // A refused type must leave both sides alone: the Variant keeps its 7 and the reader keeps its
    // one byte.
    Variant untouched = Variant::From(7);
    BitReader third({bytes, 1});
    EXPECT_FALSE(ReadFieldValue(third, &core::TypeOf<core::String>(), untouched));
    EXPECT_EQ(*static_cast<int const*>(untouched.Data()), 7);
    EXPECT_EQ(third.BytesLeft(), 1u) << "nothing consumed";
}

TEST_F(ReplicatedFields, AReadOnlyFieldIsConsumedAndKept)
{
    WithReadOnly source{1.5f, 2.5f, 77u};
    BitWriter writer;
    EXPECT_EQ(WriteReplicatedState(writer, core::Instance(&source, &core::TypeOf<WithReadOnly>())), 3u);
    WithReadOnly target{0.0f, 9.0f, 0u};
    BitReader reader(writer.Data());
    // The count includes the read-only field, since its 32 bits are read and then dropped. If they
    // were left in the stream, last would receive the bits of 2.5f instead of 77.
    EXPECT_EQ(ReadReplicatedState(reader, core::Instance(&target, &core::TypeOf<WithReadOnly>())), 3u);
    EXPECT_EQ(target.first, 1.5f);
    EXPECT_EQ(target.locked, 9.0f);
    EXPECT_EQ(target.last, 77u) << "the field after it stays aligned";
}

TEST_F(ReplicatedFields, ACutBlobReturnsTheIndexOfTheCutField)
{
    WithReadOnly source{1.5f, 2.5f, 77u};
    BitWriter writer;
    WriteReplicatedState(writer, core::Instance(&source, &core::TypeOf<WithReadOnly>()));
    core::Span<std::byte const> const full = writer.Data();
    ASSERT_EQ(full.Size(), 12u);
    // The 5 differs from the 77 in the stream, so it shows whether the cut field was touched.
    WithReadOnly target{0.0f, 0.0f, 5u};
    // Ten of the 12 bytes: first and locked take 8, which leaves 2 where last needs 4. The read
    // stops there and returns 2, the index of last, where a complete read returns 3. Fields before
    // the cut keep what was read.
    BitReader reader({full.Data(), 10});
    EXPECT_EQ(ReadReplicatedState(reader, core::Instance(&target, &core::TypeOf<WithReadOnly>())), 2u);
    EXPECT_EQ(target.first, 1.5f);
    EXPECT_EQ(target.last, 5u) << "the cut field is not assigned";
}

} // namespace
} // namespace foundation::net::testing
