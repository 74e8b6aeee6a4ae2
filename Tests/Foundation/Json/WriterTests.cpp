/*
 * Pins the exact text the JSON writer produces, by building values in memory and comparing the
 * resulting strings. Write runs detail::WriteValue into a fresh builder and returns its text.
 * Example supplies one nested value that the pretty and compact tests share, so a change to it
 * changes the expected text in both.
 */
#include "Foundation/Json/Json.h"
#include "Foundation/Json/JsonTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace foundation::json
{
namespace
{

using testing::S;
using testing::Str;

std::string Write(JsonValue const& value, bool pretty, int indent = 0)
{
    core::BasicStringBuilder<char8_t> out;
    detail::WriteValue(out, value, pretty, indent);
    return Str(out);
}

JsonValue Example()
{
    JsonValue list(JsonType::Array);
    list.Add(JsonValue(1));
    list.Add(JsonValue(2));
    JsonValue object(JsonType::Object);
    // The cast makes list an rvalue for Set, so list must not be used after this.
    object.Set(S("a"), static_cast<JsonValue&&>(list));
    object.Set(S("b"), JsonValue());
    return object;
}

TEST(JsonWriter, PrettyIndentsTwoBlanksPerLevel)
{
    EXPECT_EQ(Write(Example(), true), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": null\n}");
    // A nested start: the closing bracket lines up with the given level.
    EXPECT_EQ(Write(Example(), true, 1), "{\n    \"a\": [\n      1,\n      2\n    ],\n    \"b\": null\n  }");
    // Below zero a level adds no blanks, yet the line breaks stay: here the members sit at level
    // -1 and the array elements at 0.
    EXPECT_EQ(Write(Example(), true, -2), "{\n\"a\": [\n1,\n2\n],\n\"b\": null\n}");
}

TEST(JsonWriter, CompactWritesNoBlanksAndNoLineBreaks)
{
    EXPECT_EQ(Write(Example(), false), "{\"a\":[1,2],\"b\":null}");
}

TEST(JsonWriter, EmptyContainersStayOnOneLineInBothModes)
{
    for (bool pretty : {false, true})
    {
        EXPECT_EQ(Write(JsonValue(JsonType::Array), pretty), "[]");
        EXPECT_EQ(Write(JsonValue(JsonType::Object), pretty), "{}");
    }
}

TEST(JsonWriter, WritesNumbersInShortestRoundTripForm)
{
    struct Case
    {
        double number;
        char const* text;
    };
    // A whole number takes the exponent form once that is shorter: 1e+20 needs five characters
    // against 21 digits, while 100 beats 1e+02. NaN and the infinities have no JSON literal and
    // become null.
    Case const cases[] = {
        {1e21, "1e+21"},
        {100, "100"},
        {0.1, "0.1"},
        {3, "3"},
        {0.5, "0.5"},
        {1e-7, "1e-07"},
        {-0.0, "-0"},
        {1e20, "1e+20"},
        {123456.25, "123456.25"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Write(JsonValue(c.number), false), c.text) << c.text;
    EXPECT_EQ(Write(JsonValue(true), false), "true");
    EXPECT_EQ(Write(JsonValue(false), true), "false");
}

TEST(JsonWriter, EscapesControlBytesAndLeavesTheRestUnchanged)
{
    core::BasicStringBuilder<char8_t> out;
    // The literal is split after \x01 because a hex escape takes all hex digits that follow it and
    // would swallow the d.
    std::string const text = std::string("q\"b\\n\nc\x01"
                                         "d\x1f\b\t\f\r/\x7f\xC3\xA9");
    detail::WriteEscapedString(out, StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    EXPECT_EQ(Str(out), "\"q\\\"b\\\\n\\nc\\u0001d\\u001f\\b\\t\\f\\r/\x7f\xC3\xA9\"");

    JsonValue object(JsonType::Object);
    object.Set(S("k\"ey"), JsonValue(u8"v"));
    EXPECT_EQ(Write(object, false), "{\"k\\\"ey\":\"v\"}");
}

TEST(JsonWriter, KeepsMembersInOrderOfFirstInsertion)
{
    JsonValue trace(JsonType::Object);
    trace.Set(S("traceEvents"), JsonValue(JsonType::Array));
    trace.Set(S("displayTimeUnit"), JsonValue(u8"ms"));
    // Setting an existing key again must neither add a second member nor move it behind
    // displayTimeUnit.
    trace.Set(S("traceEvents"), JsonValue(JsonType::Array));
    EXPECT_EQ(Write(trace, false), "{\"traceEvents\":[],\"displayTimeUnit\":\"ms\"}");
}

} // namespace
} // namespace foundation::json
