/*
 * Builds test objects, sends them through a serializer and compares two of them field by field. A
 * case from PayloadCases() fills a fresh Sample, StoreObject writes or reads it depending on the
 * serializer it is handed, and ExpectSameSample checks the result against the source.
 * Sample::Serialize is one routine for both directions, so key order and field kinds cannot differ
 * between writing and reading. A new field therefore has to be added in three places: Serialize,
 * at least one filling, and ExpectSameSample, which otherwise would not notice its loss.
 */
#pragma once
// One stored object that carries every kind of value the serializer moves
// (each scalar kind, texts, blobs, GUIDs, arrays of every element kind,
// nested arrays, the core value types, optional and framed fields), and a
// table of fillings for it that every serializer form must round-trip.

#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace foundation::core::testing
{

// A single field of a core value type: an object of its components.
template <typename T>
void ValueField(ISerializer& serializer, char const* key, T& value)
{
    // The key has to come before BeginObject, because it names the object that opens next. The
    // value's own Serialize overload then writes the components inside it.
    serializer.Key(key);
    serializer.BeginObject();
    foundation::core::Serialize(serializer, value);
    serializer.EndObject();
}

// Element type of Sample::route. It has no ISerializable base and no type info, so it adds no
// entry of its own to the data versions; its Serialize member is reached through the array
// overload.
struct Stop
{
    Float3 position;
    BasicString<char8_t> label;
    Array<u16> codes;

    void Serialize(ISerializer& serializer)
    {
        ValueField(serializer, "position", position);
        serializer.Key("label");
        serializer.Text(label);
        serializer.Key("codes");
        // The full qualification is needed: inside this class the plain name Serialize finds the
        // member function first and hides the namespace overloads.
        foundation::core::Serialize(serializer, codes);
    }
};

// Adds a level to the inheritance chain with its own data version, 2, and no fields. It is there
// to be listed after Sample in the stored versions, which the XML test on the document head
// checks.
class SampleBase : public ISerializable
{
public:
    static TypeInfo const& StaticType()
    {
        // The local static is built on the first call and keeps one address for the whole run, so
        // a derived type can hold a pointer to it as its base.
        static TypeInfo const info =
            MakeTypeInfo<SampleBase>("SampleBase", "rtti::tests", &ISerializable::StaticType(), 2);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
};

class Sample final : public SampleBase
{
public:
    static TypeInfo const& StaticType()
    {
        // Asking for the base here builds SampleBase's info first, whatever type is used first.
        // The last argument, 5, is the data version; the XML test that alters the version searches
        // for exactly that number, so the two must change together.
        static TypeInfo const info = MakeTypeInfo<Sample>("Sample", "rtti::tests", &SampleBase::StaticType(), 5);
        return info;
    }
    // StoreObject sees only an ISerializable, so this override is what makes it record Sample's
    // versions and not those of the base.
    TypeInfo const& GetType() const override { return StaticType(); }

    void Serialize(ISerializer& serializer) override
    {
        // This must stay the first key: an XML test expects the payload object to open directly
        // with flag, holding its default of false.
        serializer.Key("flag");
        // Each scalar is passed by address together with its kind. The kind has to match the
        // declared type of the member, as it decides how many bytes are read or written there.
        serializer.Scalar(&flag, ScalarKind::Bool);
        serializer.Key("i8");
        serializer.Scalar(&small, ScalarKind::I8);
        serializer.Key("u8");
        serializer.Scalar(&byte, ScalarKind::U8);
        serializer.Key("i16");
        serializer.Scalar(&shortValue, ScalarKind::I16);
        serializer.Key("u16");
        serializer.Scalar(&port, ScalarKind::U16);
        serializer.Key("i32");
        serializer.Scalar(&integer, ScalarKind::I32);
        serializer.Key("u32");
        serializer.Scalar(&mask, ScalarKind::U32);
        serializer.Key("i64");
        serializer.Scalar(&ticks, ScalarKind::I64);
        serializer.Key("u64");
        serializer.Scalar(&hash, ScalarKind::U64);
        serializer.Key("f32");
        serializer.Scalar(&single, ScalarKind::F32);
        serializer.Key("f64");
        serializer.Scalar(&twice, ScalarKind::F64);
        serializer.Key("title");
        serializer.Text(title);
        serializer.Key("owner");
        serializer.GuidValue(owner);
        serializer.Key("digest");
        // A blob has a fixed length, here the 8 bytes of the member array, unlike the bytes array
        // below, whose length varies with its content.
        serializer.Blob(digest, sizeof(digest));
        serializer.Key("bytes");
        foundation::core::Serialize(serializer, bytes);
        serializer.Key("switches");
        foundation::core::Serialize(serializer, switches);
        serializer.Key("offsets");
        foundation::core::Serialize(serializer, offsets);
        serializer.Key("weights");
        foundation::core::Serialize(serializer, weights);
        serializer.Key("times");
        foundation::core::Serialize(serializer, times);
        serializer.Key("tags");
        foundation::core::Serialize(serializer, tags);
        serializer.Key("members");
        foundation::core::Serialize(serializer, members);
        serializer.Key("route");
        foundation::core::Serialize(serializer, route);
        serializer.Key("grid");
        foundation::core::Serialize(serializer, grid);
        ValueField(serializer, "scale", scale);
        ValueField(serializer, "plane", plane);
        ValueField(serializer, "rotation", rotation);
        ValueField(serializer, "tint", tint);
        serializer.Key("transform");
        foundation::core::Serialize(serializer, transform);
        serializer.Key("outline");
        foundation::core::Serialize(serializer, outline);
        serializer.Key("palette");
        foundation::core::Serialize(serializer, palette);
        serializer.Key("bones");
        foundation::core::Serialize(serializer, bones);
        // Writing always emits the nickname. Reading skips it when the key is absent and so leaves
        // the member as the caller set it, with the fields after it still to be read.
        if (serializer.Mode() == SerializeMode::Write || serializer.HasKey("nickname"))
        {
            serializer.Key("nickname");
            serializer.Text(nickname);
        }
        // Framed regions nest and mean nothing to a keyed form.
        serializer.Key("extension");
        // The outer region holds note and a second region, and the inner one holds only level.
        // Each Begin needs its End in reverse order, and checksum comes after both, so it shows
        // that reading goes on properly once the regions are closed.
        serializer.BeginFramedRegion();
        serializer.Key("note");
        serializer.Text(note);
        serializer.BeginFramedRegion();
        serializer.Key("level");
        serializer.Scalar(&level, ScalarKind::U32);
        serializer.EndFramedRegion();
        serializer.EndFramedRegion();
        serializer.Key("checksum");
        serializer.Scalar(&checksum, ScalarKind::U64);
    }

    // The initial values matter, since the Defaults case stores an object exactly as constructed
    // here.
    bool flag = false;
    i8 small = 0;
    u8 byte = 0;
    i16 shortValue = 0;
    u16 port = 0;
    i32 integer = 0;
    u32 mask = 0;
    i64 ticks = 0;
    u64 hash = 0;
    f32 single = 0;
    f64 twice = 0;
    BasicString<char8_t> title;
    Guid owner;
    u8 digest[8] = {};
    Array<u8> bytes;
    Array<bool> switches;
    Array<i32> offsets;
    Array<f32> weights;
    Array<f64> times;
    Array<BasicString<char8_t>> tags;
    Array<Guid> members;
    Array<Stop> route;
    // Rows are separate arrays and may differ in length, including none at all.
    Array<Array<u32>> grid;
    Float2 scale;
    Float4 plane;
    Quaternion rotation;
    Color tint;
    Float4x4 transform;
    Array<Float2> outline;
    Array<Color> palette;
    Array<Float4x4> bones;
    BasicString<char8_t> nickname;
    BasicString<char8_t> note;
    u32 level = 0;
    u64 checksum = 0;
};

// The stored-object pattern of every consumer: data versions, then payload.
inline void StoreObject(ISerializer& serializer, ISerializable& object)
{
    // The versions go ahead of the payload, so a reader can refuse the data before it touches any
    // field. This also opens the version scope that PopVersionScope closes at the end;
    // object.Serialize has to run between the two.
    BeginVersionedPayload(serializer, object.GetType());
    serializer.Key("payload");
    serializer.BeginObject();
    object.Serialize(serializer);
    serializer.EndObject();
    serializer.PopVersionScope();
}

// Only the pointer type changes; the bytes are neither converted nor checked, so a literal may
// carry bytes that are not valid UTF-8. The text ends at the first zero byte.
inline BasicString<char8_t> U8(char const* text)
{
    return BasicString<char8_t>(reinterpret_cast<char8_t const*>(text));
}

// Passes the length along and so does not depend on a terminating zero, unlike the overload for
// literals.
inline BasicString<char8_t> U8(std::string const& text)
{
    return BasicString<char8_t>(BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()));
}

struct PayloadCase
{
    // Becomes the end of a generated test name, so it must be unique in the table and use only
    // letters, digits or underscores.
    char const* name;
    // Expects a newly constructed Sample: the fillings append to arrays and leave the fields they
    // don't mention alone.
    void (*fill)(Sample&);
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing parameter would be
// printed as raw bytes, which here are two pointers.
inline void PrintTo(PayloadCase const& entry, std::ostream* out)
{
    *out << entry.name;
}

inline void FillNothing(Sample&) {}

// Signed integers take their minimum and unsigned ones their maximum, where a wrong width or a
// lost sign shows up at once.
inline void FillExtremes(Sample& sample)
{
    sample.flag = true;
    sample.small = std::numeric_limits<i8>::min();
    sample.byte = std::numeric_limits<u8>::max();
    sample.shortValue = std::numeric_limits<i16>::min();
    sample.port = std::numeric_limits<u16>::max();
    sample.integer = std::numeric_limits<i32>::min();
    sample.mask = std::numeric_limits<u32>::max();
    sample.ticks = std::numeric_limits<i64>::min();
    sample.hash = std::numeric_limits<u64>::max();
    sample.single = std::numeric_limits<f32>::max();
    // For floating types min() is the smallest positive normal value, so the most negative finite
    // one has to come from lowest().
    sample.twice = std::numeric_limits<f64>::lowest();
    sample.level = std::numeric_limits<u32>::max();
    sample.checksum = 0x8BADF00DC0FFEE11ull;
    // Gives the bytes F0 to F7, all with the top bit set and all different, so sign extension or a
    // swapped order would be visible.
    for (u8 index = 0; index < 8; ++index)
        sample.digest[index] = static_cast<u8>(0xF0 + index);
    sample.offsets.PushBack(std::numeric_limits<i32>::max());
    sample.offsets.PushBack(std::numeric_limits<i32>::min());
}

// Covers subnormals, signed zeros, infinities, NaN and fractions with no exact binary form, which
// need enough digits when written as text.
inline void FillFloats(Sample& sample)
{
    sample.single = std::numeric_limits<f32>::denorm_min();
    // Negative zero equals positive zero under ==, so only the comparison by bits can tell that
    // the sign was kept.
    sample.twice = -0.0;
    // 16777217 is 2^24 + 1, which f32 cannot hold; the literal itself already rounds to 16777216,
    // and that is the value that must return. 1e-38f lies below the smallest normal f32 and is
    // therefore subnormal.
    f32 const singles[] = {0.1f,
                           -0.0f,
                           1e-38f,
                           3.4028235e38f,
                           std::numeric_limits<f32>::infinity(),
                           -std::numeric_limits<f32>::infinity(),
                           std::numeric_limits<f32>::quiet_NaN(),
                           16777217.0f,
                           1.0f / 3.0f};
    for (f32 value : singles)
        sample.weights.PushBack(value);
    f64 const doubles[] = {0.1,
                           1e20,
                           1e-320,
                           2.0 / 3.0,
                           std::numeric_limits<f64>::epsilon(),
                           std::numeric_limits<f64>::quiet_NaN(),
                           -std::numeric_limits<f64>::infinity()};
    for (f64 value : doubles)
        sample.times.PushBack(value);
    sample.scale = Float2{1e-7f, -1e7f};
    sample.plane = Float4{0.0f, 1.0f, 0.0f, -2.5f};
    sample.rotation = Quaternion{0.5f, -0.5f, 0.5f, -0.5f};
    sample.tint = Color{1.0f, 0.5f, 0.25f, 0.0f};
    // Runs from -3.0 at index 0 to about 7.5 at index 15, so each element differs and a transposed
    // matrix would not compare equal.
    for (int index = 0; index < 16; ++index)
        sample.transform.m[index] = static_cast<f32>(index) * 0.7f - 3.0f;
    // Copies the matrix, so this has to follow the loop that fills it.
    sample.bones.PushBack(sample.transform);
    sample.bones.PushBack(Float4x4{});
    sample.outline.PushBack(Float2{0.25f, -8.0f});
    sample.palette.PushBack(Color{0.1f, 0.2f, 0.3f, 0.4f});
}

// Texts a document format must not bend: blanks only, surrounding blanks,
// line breaks, markup characters, quotes and characters beyond ASCII.
inline void FillTexts(Sample& sample)
{
    sample.title = U8("  \t ");
    sample.nickname = U8(" leading and trailing\n");
    sample.note = U8("<tag attr=\"v\">&amp; ]]> 'single' & \"double\"</tag>");
    // The third-last byte sequences aside, plain text and markup share one list so that each entry
    // becomes its own array element. One literal is split before its letter e: a hex escape takes
    // every hex digit that follows, and e is one.
    char const* const tags[] = {"",
                                " ",
                                "\n\t\n",
                                "line one\nline two\r\nline three\r",
                                "gr\xc3\xbc\xc3\x9f"
                                "e \xe2\x9c\x93 \xf0\x9d\x84\x9e",
                                "a tag long enough to leave the inline storage of the string behind",
                                "<!-- not a comment -->",
                                "&#65; stays as typed",
                                "control \x01 and \x7f bytes",
                                "a stray \xff byte"};
    for (char const* tag : tags)
        sample.tags.PushBack(U8(tag));
    // The codes stay empty, so this route element also covers an empty array inside a struct.
    Stop stop;
    stop.label = U8("   ");
    stop.position = Float3{1.0f, 2.0f, 3.0f};
    sample.route.PushBack(stop);
}

inline void FillCollections(Sample& sample)
{
    // The counter is wider than u8 on purpose: a u8 wraps from 255 to 0 and would never reach 256.
    // The array ends up with every byte value once.
    for (u32 index = 0; index < 256; ++index)
        sample.bytes.PushBack(static_cast<u8>(index));
    for (u32 index = 0; index < 5; ++index)
        sample.switches.PushBack(index % 2 == 0);
    // Unsigned multiplication wraps modulo 2^32, which spreads the values over both signs. Index 1
    // gives 2654435761, which as i32 is -1640531535, and index 2 gives 1013904226.
    for (u32 index = 0; index < 100; ++index)
        sample.offsets.PushBack(static_cast<i32>(index * 2654435761u));
    // Must come before the first PushBack below, which stores a copy of the owner among the
    // members.
    Guid::TryParse(u8"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0", sample.owner);
    sample.members.PushBack(sample.owner);
    sample.members.PushBack(Guid());
    sample.members.PushBack(Guid(~0ull, ~0ull));
    for (u32 stopIndex = 0; stopIndex < 3; ++stopIndex)
    {
        Stop stop;
        stop.position = Float3{static_cast<f32>(stopIndex), -1.5f, 1e10f};
        stop.label = U8("stop " + std::to_string(stopIndex));
        // The number of codes equals the stop's index: stop 0 has none, stop 1 has {0} and stop 2
        // has {0, 1000}.
        for (u16 code = 0; code < stopIndex; ++code)
            stop.codes.PushBack(static_cast<u16>(code * 1000));
        sample.route.PushBack(static_cast<Stop&&>(stop));
    }
    // An empty row goes first, so a reader has to step over it and still put the later rows in
    // their places.
    sample.grid.EmplaceBack();
    // Rows grow by three cells, giving 3, 6 and 9. Row 2, for example, holds 200 to 205, so a
    // value found in the wrong place tells where it came from.
    for (u32 row = 1; row < 4; ++row)
    {
        Array<u32> cells;
        for (u32 column = 0; column < row * 3; ++column)
            cells.PushBack(row * 100 + column);
        // The cast to an rvalue reference is a move; cells is not used again before it goes out of
        // scope.
        sample.grid.PushBack(static_cast<Array<u32>&&>(cells));
    }
    // The three matrices hold 0 to 15, 16 to 31 and 32 to 47, so no element repeats across them.
    for (int bone = 0; bone < 3; ++bone)
    {
        Float4x4 matrix;
        for (int index = 0; index < 16; ++index)
            matrix.m[index] = static_cast<f32>(bone * 16 + index);
        sample.bones.PushBack(matrix);
    }
}

// A local static is ready whenever it is first asked for, even while tests are being registered
// during static initialization. An entry added here runs against both forms without further
// changes.
inline std::vector<PayloadCase> const& PayloadCases()
{
    static std::vector<PayloadCase> const cases = {
        {"Defaults", FillNothing}, {"Extremes", FillExtremes},       {"Floats", FillFloats},
        {"Texts", FillTexts},      {"Collections", FillCollections},
    };
    return cases;
}

// Takes the value by reference, so an array such as digest keeps its type and all 8 bytes are
// copied, not a pointer. T must be trivially copyable and without padding, since padding bytes
// could differ between equal values.
template <typename T>
std::vector<u8> BitsOf(T const& value)
{
    std::vector<u8> bits(sizeof(T));
    std::memcpy(bits.data(), &value, sizeof(T));
    return bits;
}

// Turns the text into a std::string, which GoogleTest can compare and print; the explicit size
// keeps zero bytes inside the text.
inline std::string Text(BasicString<char8_t> const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

template <typename T, typename Same>
void ExpectSameArrays(Array<T> const& a, Array<T> const& b, char const* what, Same same)
{
    // Stops before the loop when the sizes differ, which would otherwise index past the shorter
    // array. It leaves only this helper, so the caller goes on to compare the remaining fields.
    ASSERT_EQ(a.Size(), b.Size()) << what;
    for (usize index = 0; index < a.Size(); ++index)
        same(a[index], b[index]);
}

// Floats by their bits, so that -0, NaN and the last digit all count.
inline void ExpectSameSample(Sample const& a, Sample const& b)
{
    // Generic, so that one lambda serves single floats, vectors, colours and matrices alike, both
    // directly and as the element check for arrays.
    auto const sameBits = [](auto const& x, auto const& y) { EXPECT_EQ(BitsOf(x), BitsOf(y)); };
    auto const sameText = [](BasicString<char8_t> const& x, BasicString<char8_t> const& y)
    { EXPECT_EQ(Text(x), Text(y)); };
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.small, b.small);
    EXPECT_EQ(a.byte, b.byte);
    EXPECT_EQ(a.shortValue, b.shortValue);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.integer, b.integer);
    EXPECT_EQ(a.mask, b.mask);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.hash, b.hash);
    sameBits(a.single, b.single);
    sameBits(a.twice, b.twice);
    sameText(a.title, b.title);
    EXPECT_EQ(a.owner, b.owner);
    EXPECT_EQ(BitsOf(a.digest), BitsOf(b.digest));
    ExpectSameArrays(a.bytes, b.bytes, "bytes", [](u8 x, u8 y) { EXPECT_EQ(x, y); });
    ExpectSameArrays(a.switches, b.switches, "switches", [](bool x, bool y) { EXPECT_EQ(x, y); });
    ExpectSameArrays(a.offsets, b.offsets, "offsets", [](i32 x, i32 y) { EXPECT_EQ(x, y); });
    ExpectSameArrays(a.weights, b.weights, "weights", sameBits);
    ExpectSameArrays(a.times, b.times, "times", sameBits);
    ExpectSameArrays(a.tags, b.tags, "tags", sameText);
    ExpectSameArrays(a.members, b.members, "members", [](Guid const& x, Guid const& y) { EXPECT_EQ(x, y); });
    // Captures by reference because it reuses the two lambdas above; they outlive the call.
    ExpectSameArrays(a.route, b.route, "route",
                     [&](Stop const& x, Stop const& y)
                     {
                         sameBits(x.position, y.position);
                         sameText(x.label, y.label);
                         ExpectSameArrays(x.codes, y.codes, "codes", [](u16 p, u16 q) { EXPECT_EQ(p, q); });
                     });
    // Nested arrays need the helper twice: the outer call matches the number of rows, the inner
    // one the cells of each row.
    ExpectSameArrays(a.grid, b.grid, "grid",
                     [](Array<u32> const& x, Array<u32> const& y)
                     { ExpectSameArrays(x, y, "cells", [](u32 p, u32 q) { EXPECT_EQ(p, q); }); });
    sameBits(a.scale, b.scale);
    sameBits(a.plane, b.plane);
    sameBits(a.rotation, b.rotation);
    sameBits(a.tint, b.tint);
    sameBits(a.transform, b.transform);
    ExpectSameArrays(a.outline, b.outline, "outline", sameBits);
    ExpectSameArrays(a.palette, b.palette, "palette", sameBits);
    ExpectSameArrays(a.bones, b.bones, "bones", sameBits);
    sameText(a.nickname, b.nickname);
    sameText(a.note, b.note);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.checksum, b.checksum);
}

} // namespace foundation::core::testing
