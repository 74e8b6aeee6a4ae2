/*
 * Checks how JsonValue behaves as a container and as a value, mostly without parsing any text. The
 * tests build small trees with Set and Add, then look at them through the accessors or through the
 * compact text that Compact returns. That text shows kind, order and content at once, so two trees
 * are compared by comparing their texts. The later tests turn to ownership: copies, moves, and
 * assignments whose source lies inside their target.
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

std::string Compact(JsonValue const& value)
{
    core::BasicStringBuilder<char8_t> out;
    detail::WriteValue(out, value, false, 0);
    return Str(out);
}

TEST(JsonValue, SetKeepsOneMemberPerNameAtItsFirstPosition)
{
    JsonValue object(JsonType::Object);
    object.Set(S("a"), JsonValue(1));
    object.Set(S("b"), JsonValue(true));
    // The name exists already, so the value at index 0 is replaced, its kind changing from number
    // to string, and "b" stays at index 1.
    object.Set(S("a"), JsonValue(u8"second"));
    ASSERT_EQ(object.Count(), 2u);
    EXPECT_EQ(Str(object.Keys()[0]), "a");
    EXPECT_EQ(Str(object.Items()[0].AsString()), "second");
    EXPECT_EQ(Compact(object), "{\"a\":\"second\",\"b\":true}");
}

TEST(JsonValue, SetAndAddResetAValueOfAnotherKind)
{
    JsonValue value(JsonType::Array);
    value.Add(JsonValue(1));
    value.Add(JsonValue(2));
    // Set needs an object, so the two array elements are dropped and the count is 1, not 3. Add
    // then turns the value back into an array and must clear the names too, or Keys would no
    // longer match Items.
    value.Set(S("only"), JsonValue());
    EXPECT_TRUE(value.IsObject());
    EXPECT_EQ(value.Count(), 1u);
    value.Add(JsonValue(3));
    EXPECT_TRUE(value.IsArray());
    EXPECT_EQ(value.Count(), 1u);
    EXPECT_TRUE(value.Keys().IsEmpty());

    JsonValue text(u8"t");
    text.Add(JsonValue(false));
    EXPECT_EQ(Compact(text), "[false]");
}

TEST(JsonValue, LookupsThatMissGiveNullOrTheFallback)
{
    JsonValue object(JsonType::Object);
    object.Set(S("n"), JsonValue(2.9));
    EXPECT_TRUE(object.Get(u8"missing").IsNull());
    EXPECT_TRUE(JsonValue(5).Get(u8"n").IsNull());
    EXPECT_EQ(object.Get(u8"n").AsNumber(0), 2.9);
    // Conversion to an integer cuts toward zero, so -2.9 gives -2, and numbers beyond the 64-bit
    // range stop at its limits. NaN gives the fallback, as does text, even when it spells a number
    // such as "7".
    EXPECT_EQ(JsonValue(2.9).AsInt(0), 2);
    EXPECT_EQ(JsonValue(-2.9).AsInt(0), -2);
    EXPECT_EQ(JsonValue(u8"7").AsInt(-1), -1);
    EXPECT_EQ(JsonValue(1e300).AsInt(0), std::numeric_limits<core::i64>::max());
    EXPECT_EQ(JsonValue(-1e300).AsInt(0), std::numeric_limits<core::i64>::min());
    EXPECT_EQ(JsonValue(std::nan("")).AsInt(4), 4);
    EXPECT_TRUE(JsonValue(3).AsString().IsEmpty());
    EXPECT_TRUE(JsonValue(u8"x").AsBool(true));
    EXPECT_EQ(JsonValue(u8"x").Count(), 0u);
    EXPECT_TRUE(JsonValue::MakeNull().IsNull());
}

TEST(JsonValue, CopiesAreDeepAndMovesEmptyTheSource)
{
    JsonValue inner(JsonType::Array);
    inner.Add(JsonValue(u8"a string long enough to live on the heap"));
    JsonValue outer(JsonType::Object);
    outer.Set(S("list"), inner);

    JsonValue copy(outer);
    // Changing the original after the copy shows that the two share nothing: the copy must still
    // hold the old list.
    outer.Set(S("list"), JsonValue(0));
    EXPECT_EQ(Compact(copy), "{\"list\":[\"a string long enough to live on the heap\"]}");
    EXPECT_EQ(copy.Items().Capacity(), 1u); // exactly the source's count

    JsonValue moved(JsonType::Null);
    moved = static_cast<JsonValue&&>(copy);
    EXPECT_EQ(moved.Count(), 1u);
    // The moved-from value is read on purpose, since being left without items and names is part of
    // what a move promises here.
    EXPECT_EQ(copy.Count(), 0u);
    EXPECT_TRUE(copy.Keys().IsEmpty());
}

// Walking down a tree by assigning a member to the value that holds it: the
// member, its text, its elements and its names live in the old tree, which
// the assignment replaces.
TEST(JsonValue, AssigningAValueFromItsOwnMemberTakesTheMemberWhole)
{
    JsonValue leaf(JsonType::Object);
    leaf.Set(S("name"), JsonValue(u8"a string long enough to live on the heap"));
    leaf.Set(S("list"), JsonValue(JsonType::Array));
    JsonValue middle(JsonType::Object);
    middle.Set(S("leaf"), leaf);
    middle.Set(S("other"), JsonValue(1));
    JsonValue walk(JsonType::Array);
    walk.Add(JsonValue(u8"before"));
    walk.Add(middle);

    // Index 1 is the middle object. The next two steps take its first member, the leaf, and then
    // the leaf's first member, a string, so the value goes from array to object to string.
    walk = walk.Items()[1];
    EXPECT_EQ(Compact(walk), Compact(middle));
    walk = walk.Items()[0];
    EXPECT_EQ(Compact(walk), Compact(leaf));
    walk = walk.Items()[0];
    EXPECT_EQ(Compact(walk), "\"a string long enough to live on the heap\"");
    EXPECT_TRUE(walk.Keys().IsEmpty());

    JsonValue self(middle);
    JsonValue const& same = self;
    // An assignment that released the old contents before copying would lose them here, as source
    // and target are the same value.
    self = same;
    EXPECT_EQ(Compact(self), Compact(middle));
}

} // namespace
} // namespace foundation::json
