/*
 * Fixes the serialized shape of the math types, both as logged calls and as bytes. Vectors and
 * colours are objects with a key for each component, while a matrix is a plain array of floats.
 * The scripted double shows the calls, and the binary form confirms the stored size and a round
 * trip through a stream.
 */
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/ScriptSerializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

#include <bit>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::ScriptedStream;
using testing::ScriptSerializer;
using Log = std::vector<std::string>;

// Gives a float the way the double logs it, as the decimal value of its 32 bits.
std::string FloatBits(f32 value)
{
    return std::to_string(std::bit_cast<u32>(value));
}

TEST(ValueSerializationTests, VectorsAndColoursAreObjectsOfTheirComponents)
{
    Array<Float3> points;
    points.PushBack(Float3{1.0f, 2.0f, 3.0f});
    ScriptSerializer vectors(SerializeMode::Write);
    Serialize(vectors, points);
    EXPECT_EQ(vectors.log, (Log{"[1", "{", "key x", "scalar 9 " + FloatBits(1.0f), "key y",
                                "scalar 9 " + FloatBits(2.0f), "key z", "scalar 9 " + FloatBits(3.0f), "}", "]"}));

    Array<Color> colours;
    colours.PushBack(Color{0.5f, 0.25f, 0.0f, 1.0f});
    ScriptSerializer colourLog(SerializeMode::Write);
    Serialize(colourLog, colours);
    EXPECT_EQ(colourLog.log,
              (Log{"[1", "{", "key r", "scalar 9 " + FloatBits(0.5f), "key g", "scalar 9 " + FloatBits(0.25f), "key b",
                   "scalar 9 " + FloatBits(0.0f), "key a", "scalar 9 " + FloatBits(1.0f), "}", "]"}));
}

TEST(ValueSerializationTests, AMatrixIsAnArrayOfSixteenFloatsWithoutKeys)
{
    Float4x4 matrix;
    for (int index = 0; index < 16; ++index)
        matrix.m[index] = static_cast<f32>(index);
    Array<Float4x4> matrices;
    matrices.PushBack(matrix);
    ScriptSerializer writer(SerializeMode::Write);
    Serialize(writer, matrices);
    // Two opening brackets, sixteen scalars and two closing brackets make 20 lines. The scalars
    // therefore sit at indices 2 to 17.
    ASSERT_EQ(writer.log.size(), 2u + 16u + 2u);
    EXPECT_EQ(writer.log[1], "[16") << "no object around the matrix";
    EXPECT_EQ(writer.log[2], "scalar 9 " + FloatBits(0.0f));
    EXPECT_EQ(writer.log[17], "scalar 9 " + FloatBits(15.0f));

    ScriptedStream stream;
    BinarySerializer binary(stream, SerializeMode::Write);
    Serialize(binary, matrix);
    // A four-byte count and sixteen four-byte floats, 68 bytes in all.
    EXPECT_EQ(stream.Stored().size(), 4u + 16u * 4u);
}

TEST(ValueSerializationTests, AMatrixReadsAtMostSixteenFloats)
{
    // `stored` is the count in the payload and `read` the number of elements that must arrive in
    // the matrix.
    struct Case
    {
        u32 stored;
        int read;
    };
    for (Case entry : {Case{3, 3}, Case{16, 16}, Case{20, 16}})
    {
        ScriptSerializer reader(SerializeMode::Read);
        reader.numbers.push_back(entry.stored);
        // The double copies raw bytes into the value, so each float is scripted as its bits.
        // Values start at 1 to stand apart from the 0 expected in unread elements.
        for (u32 index = 0; index < entry.stored; ++index)
            reader.numbers.push_back(std::bit_cast<u32>(static_cast<f32>(index + 1)));
        Float4x4 matrix;
        Serialize(reader, matrix);
        // With 3 stored, elements 0 to 2 hold 1, 2 and 3, and the rest are 0. With 20 stored, the
        // first sixteen are kept and nothing may be written past the end of the matrix.
        for (int index = 0; index < 16; ++index)
            EXPECT_EQ(matrix.m[index], index < entry.read ? static_cast<f32>(index + 1) : 0.0f) << entry.stored;
    }
}

TEST(ValueSerializationTests, QuaternionArraysRoundTripThroughTheBinaryForm)
{
    Array<Quaternion> rotations;
    ScriptedStream stream;
    {
        BinarySerializer writer(stream, SerializeMode::Write);
        Array<Quaternion> written;
        written.PushBack(Quaternion{});
        written.PushBack(Quaternion{0.5f, 0.5f, 0.5f, 0.5f});
        Serialize(writer, written);
    }
    // The written bytes become the input of the same stream before a reader is set up on it.
    stream.Fill(stream.Stored());
    BinarySerializer binary(stream, SerializeMode::Read);
    Serialize(binary, rotations);
    ASSERT_EQ(rotations.Size(), 2u);
    // A default quaternion has w = 1, so the first element also shows that an untouched value
    // survives the trip.
    EXPECT_EQ(rotations[0].w, 1.0f);
    EXPECT_EQ(rotations[1].x, 0.5f);
    EXPECT_TRUE(binary.IsOk());
}

} // namespace
} // namespace foundation::core
