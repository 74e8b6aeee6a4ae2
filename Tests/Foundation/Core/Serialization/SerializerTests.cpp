/*
 * Pins down the behaviour shared by all serializer forms, using the scripted double as the form.
 * The tests cover version scopes, the status that sticks after a failure, the defaults of the base
 * class, and how GUIDs and arrays break down into basic calls. Writing tests compare the log with
 * the exact expected sequence, so an added, dropped or reordered call fails them. Reading tests
 * script the numbers in the order the calls will ask for them, with an array's count before its
 * elements.
 */
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Serialization/ScriptSerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::ScriptSerializer;
using Log = std::vector<std::string>;

struct Point
{
    i32 x = 0;
    i32 y = 0;
};

// Found beside the type, as the engine's records do.
void Serialize(ISerializer& serializer, Point& point)
{
    serializer.Key("x");
    serializer.Scalar(&point.x, ScalarKind::I32);
    serializer.Key("y");
    serializer.Scalar(&point.y, ScalarKind::I32);
}

TEST(SerializerTests, VersionsComeOnlyFromTheInnermostScope)
{
    ScriptSerializer serializer(SerializeMode::Read);
    EXPECT_EQ(serializer.Version(), 0u);
    // With no scope open, every lookup gives 0, whether or not a type id is passed.
    EXPECT_EQ(serializer.Version(5), 0u);
    serializer.PopVersionScope(); // nothing open: nothing happens

    // Each entry is a type id and its version. Version() without an argument gives the first
    // entry's version, here 3, and Version(11) searches the scope and finds 7.
    SerializedDataVersion const outer[] = {{10, 3}, {11, 7}};
    serializer.PushVersionScope(outer, 2);
    EXPECT_EQ(serializer.Version(), 3u);
    EXPECT_EQ(serializer.Version(11), 7u);
    EXPECT_EQ(serializer.Version(12), 0u);

    SerializedDataVersion const inner[] = {{20, 1}};
    serializer.PushVersionScope(inner, 1);
    EXPECT_EQ(serializer.Version(), 1u);
    EXPECT_EQ(serializer.Version(11), 0u) << "outer scopes are not searched";

    // An empty scope still counts as a scope: it hides the versions outside it and needs a pop of
    // its own.
    serializer.PushVersionScope(nullptr, 0);
    EXPECT_EQ(serializer.Version(), 0u);
    serializer.PopVersionScope();
    serializer.PopVersionScope();
    EXPECT_EQ(serializer.Version(), 3u);
    serializer.PopVersionScope();
    EXPECT_EQ(serializer.Version(), 0u);
}

// Scopes nest as deep as payloads do, with any number of versions each; a
// scope's versions stay its own on the way in and on the way back out.
TEST(SerializerTests, DeeplyNestedScopesKeepTheirOwnVersions)
{
    ScriptSerializer serializer(SerializeMode::Read);
    constexpr u32 kDepth = 9;
    std::vector<std::vector<SerializedDataVersion>> scopes;
    for (u32 depth = 0; depth < kDepth; ++depth)
    {
        // 0, 1, 2, 3, 0, 1... versions: empty scopes sit between full ones.
        std::vector<SerializedDataVersion> versions;
        // Ids are unique across depths, so a version leaking from another scope is noticed. Depth
        // 6, for example, holds {600, 6000} and {601, 6001}, while depths 0, 4 and 8 hold nothing.
        for (u32 i = 0; i < depth % 4; ++i)
            versions.push_back({100 * depth + i, 1000 * depth + i});
        scopes.push_back(versions);
    }
    auto const expectScope = [&](u32 depth)
    {
        std::vector<SerializedDataVersion> const& own = scopes[depth];
        EXPECT_EQ(serializer.Version(), own.empty() ? 0u : own[0].version) << depth;
        for (u32 i = 0; i < own.size(); ++i)
            EXPECT_EQ(serializer.Version(own[i].type), own[i].version) << depth << "/" << i;
        // The last type of the enclosing scope must not be found from here. An empty enclosing
        // scope is skipped because it has no last entry to ask for.
        if (depth > 0 && !scopes[depth - 1].empty())
        {
            EXPECT_EQ(serializer.Version(scopes[depth - 1].back().type), 0u) << depth;
        }
    };
    for (u32 depth = 0; depth < kDepth; ++depth)
    {
        serializer.PushVersionScope(scopes[depth].data(), scopes[depth].size());
        expectScope(depth);
    }
    // The body sees depths 8 down to 1, and each pop uncovers the scope one below, which must
    // answer as it did on the way in. The outermost scope is left for the pop after the loop.
    for (u32 depth = kDepth; depth-- > 1;)
    {
        serializer.PopVersionScope();
        expectScope(depth - 1);
    }
    serializer.PopVersionScope();
    EXPECT_EQ(serializer.Version(), 0u);
    // Filled again after emptying, past the first few entries.
    SerializedDataVersion const many[] = {{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 16}};
    serializer.PushVersionScope(many, 6);
    // The inner scope is the tail of the same array, {5, 15} and {6, 16}. Its first entry is
    // therefore type 5, and type 1 is out of reach until the pop.
    serializer.PushVersionScope(many + 4, 2);
    EXPECT_EQ(serializer.Version(), 15u);
    EXPECT_EQ(serializer.Version(6), 16u);
    EXPECT_EQ(serializer.Version(1), 0u);
    serializer.PopVersionScope();
    EXPECT_EQ(serializer.Version(6), 16u);
    EXPECT_EQ(serializer.Version(1), 11u);
}

TEST(SerializerTests, TheFirstFailureWins)
{
    ScriptSerializer serializer(SerializeMode::Write);
    EXPECT_TRUE(serializer.IsOk());
    // Both ways of failing share one status. NotFound comes first, so neither the later Fail() nor
    // the second FailPayload() replaces it.
    serializer.FailPayload(ErrorCode::NotFound);
    serializer.Fail(ErrorCode::Internal);
    serializer.FailPayload(ErrorCode::NotSupported);
    EXPECT_EQ(serializer.GetStatus(), ErrorCode::NotFound);
    EXPECT_FALSE(serializer.IsPayloadOk());
    EXPECT_TRUE(serializer.IsWriting());
    EXPECT_FALSE(serializer.IsReading());
}

TEST(SerializerTests, TheBaseFormHasNoFailureTextAndIsNotSelfDescribing)
{
    ScriptSerializer serializer(SerializeMode::Write);
    serializer.Fail(ErrorCode::Internal);
    // The string starts with content so that the check can tell "left alone" from "cleared". The
    // byte array below is filled for the same reason.
    BasicString<char8_t> text(u8"kept");
    serializer.DescribeFailure(text);
    EXPECT_TRUE(text == BasicStringView<char8_t>(u8"kept"));
    EXPECT_FALSE(serializer.IsSelfDescribing());
    EXPECT_TRUE(serializer.HasKey("anything"));
    Array<u8> bytes;
    bytes.PushBack(1);
    EXPECT_FALSE(serializer.RawRemainder(bytes));
    EXPECT_EQ(bytes.Size(), 1u);
}

TEST(SerializerTests, GuidsTravelAsTheirTextForm)
{
    Guid guid;
    ASSERT_TRUE(Guid::TryParse(u8"00112233-4455-6677-8899-aabbccddeeff", guid));
    ScriptSerializer writer(SerializeMode::Write);
    writer.GuidValue(guid);
    EXPECT_EQ(writer.log, Log{"text 00112233-4455-6677-8899-aabbccddeeff"});

    ScriptSerializer reader(SerializeMode::Read);
    // Each GuidValue() call takes one text, so the first read gets the bad one and the second the
    // good one. The good one is in upper case, which must parse too.
    reader.texts = {"not a guid", "FFEEDDCC-BBAA-9988-7766-554433221100"};
    // Starts from a known GUID, so an unparsable text can be seen to change nothing. It does not
    // fail the payload either.
    Guid read = guid;
    reader.GuidValue(read);
    EXPECT_EQ(read, guid) << "a text that does not parse leaves the GUID";
    EXPECT_TRUE(reader.IsOk());
    reader.GuidValue(read);
    // The first sixteen hex digits of the text make up `high` and the last sixteen `low`, in
    // reading order.
    EXPECT_EQ(read.high, 0xffeeddccbbaa9988ull);
    EXPECT_EQ(read.low, 0x7766554433221100ull);
}

TEST(SerializerTests, ScalarArraysGoOneScalarPerElementWithoutBulkTransfer)
{
    Array<f32> values;
    values.PushBack(1.0f);
    values.PushBack(2.0f);
    ScriptSerializer writer(SerializeMode::Write);
    Serialize(writer, values);
    // The third field is the float's bit pattern: 1065353216 is 0x3F800000, or 1.0f, and
    // 1073741824 is 0x40000000, or 2.0f.
    EXPECT_EQ(writer.log, (Log{"[2", "scalar 9 1065353216", "scalar 9 1073741824", "]"}));

    ScriptSerializer bulk(SerializeMode::Write, true);
    Serialize(bulk, values);
    // Two floats of four bytes go out as one blob of 8 bytes; the count and the closing bracket
    // stay the same.
    EXPECT_EQ(bulk.log, (Log{"[2", "blob 8", "]"}));
}

TEST(SerializerTests, CompoundElementsAreObjectsOfTheirOwnFields)
{
    Array<Point> points;
    points.PushBack(Point{1, 2});
    ScriptSerializer writer(SerializeMode::Write);
    Serialize(writer, points);
    // Each element is wrapped in an object, and its fields come from the Serialize() overload for
    // Point, found through its argument's type.
    EXPECT_EQ(writer.log, (Log{"[1", "{", "key x", "scalar 5 1", "key y", "scalar 5 2", "}", "]"}));
}

TEST(SerializerTests, ReadingStopsAtTheFirstElementThatFails)
{
    // Five points whose third fails on its second field.
    ScriptSerializer reader(SerializeMode::Read);
    reader.numbers = {5, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    // Index 0 is the count, 1 and 2 are the first point, 3 and 4 the second, 5 and 6 the third.
    // Failing at 6 hits the third point's y, so the half-read point is dropped and two remain.
    reader.failAt = 6;
    Array<Point> points;
    // An element from before the read, which must be replaced and not kept in front of the new
    // ones.
    points.PushBack(Point{9, 9});
    Serialize(reader, points);
    ASSERT_EQ(points.Size(), 2u);
    EXPECT_EQ(points[0].x, 1);
    EXPECT_EQ(points[1].y, 2);
    // The array is closed even though reading stopped early, so begin and end calls stay paired.
    EXPECT_EQ(reader.log.back(), "]");

    ScriptSerializer scalars(SerializeMode::Read);
    scalars.numbers = {4, 10, 20, 30, 40};
    // Index 3 is the value 30, after the count, 10 and 20. The double still delivers 30, so the
    // array has to check the status before it keeps an element.
    scalars.failAt = 3;
    Array<i32> numbers;
    Serialize(scalars, numbers);
    ASSERT_EQ(numbers.Size(), 2u);
    EXPECT_EQ(numbers[1], 20);
}

TEST(SerializerTests, AFailedPayloadReadsEveryArrayAsEmpty)
{
    ScriptSerializer reader(SerializeMode::Read);
    reader.numbers = {3, 1, 2, 3};
    reader.Fail(ErrorCode::NotSupported);
    Array<BasicString<char8_t>> texts;
    texts.PushBack(BasicString<char8_t>(u8"old"));
    Serialize(reader, texts);
    EXPECT_EQ(texts.Size(), 0u);
    // The count is still read and logged as 3, but no element is asked for and the old content is
    // gone.
    EXPECT_EQ(reader.log, (Log{"[3", "]"}));
}

TEST(SerializerTests, InnerArraysAreValuesNotObjects)
{
    Array<Array<u8>> rows;
    rows.PushBack(Array<u8>());
    rows[0].PushBack(7);
    ScriptSerializer writer(SerializeMode::Write);
    Serialize(writer, rows);
    // The inner array follows the outer count directly, with no braces between them as a compound
    // element would have.
    EXPECT_EQ(writer.log, (Log{"[1", "[1", "scalar 2 7", "]", "]"}));
}

} // namespace
} // namespace foundation::core
