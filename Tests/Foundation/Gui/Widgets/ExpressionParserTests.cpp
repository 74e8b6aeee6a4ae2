// Number field expressions: precedence, signs, parentheses, division by
// zero, number forms, unread text and the nesting limit.
#include "Foundation/Gui/Widgets/ExpressionParser.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::gui::detail
{
namespace
{

// Checks expressions for number fields through both entries of the parser: Sum, which returns the
// value read so far and leaves an ok flag, and Evaluate, which accepts or refuses the text as a
// whole. ExpressionOf runs both on the same text and gathers the results here. The two can
// disagree: "3 4" gives 3 with ok set, yet is refused because text is left over. Deep runs of
// parentheses and signs then check that nesting is bounded.
struct ExpressionResult
{
    bool accepted = false;
    bool ok = false;
    f64 value = 0.0;
};

ExpressionResult ExpressionOf(std::string const& text)
{
    ExpressionResult result;
    ExpressionParser parser;
    // The parser reads the string's own bytes through a pointer and a length, so the string has to
    // outlive both calls.
    parser.text = reinterpret_cast<char8_t const*>(text.data());
    parser.length = text.size();
    result.value = parser.Sum();
    result.ok = parser.ok;
    // Evaluate's value is discarded and the one from Sum is kept. That is why refused texts have
    // values in the table, such as 3 for "(1+2".
    f64 accepted = 0.0;
    result.accepted = ExpressionParser::Evaluate(parser.text, parser.length, accepted);
    return result;
}

TEST(ExpressionParserCases, ValuesAndRefusals)
{
    struct Case
    {
        char const* text;
        bool accepted;
        f64 value;
    };
    // "7-2-1" gives 4 because equal operators group from the left; from the right it would be 6.
    // Reading stops at the first character that does not fit, so "1e3" and "1,5" give 1 and are
    // refused.
    Case const cases[] = {
        {"2+3*4", true, 14.0},   {"(2+3)*4", true, 20.0}, {"10/4", true, 2.5},  {"7-2-1", true, 4.0},
        {"-(1+2)", true, -3.0},  {"2*-3", true, -6.0},    {"+5", true, 5.0},    {"--5", true, 5.0},
        {" 12 * 4 ", true, 48.0}, {"(100-8)/2", true, 46.0}, {"1.", true, 1.0}, {".5", true, 0.5},
        {"\t3\t", true, 3.0},    {"5/0", false, 0.0},     {"5/(2-2)", false, 0.0}, {"1.2.3", false, 0.0},
        {".", false, 0.0},       {"", false, 0.0},        {"(1+2", false, 3.0}, {"3 4", false, 3.0},
        {"1e3", false, 1.0},     {"2^3", false, 2.0},     {"1+", false, 1.0},   {"abc", false, 0.0},
        {"1,5", false, 1.0},
    };
    for (Case const& c : cases)
    {
        ExpressionResult const result = ExpressionOf(c.text);
        EXPECT_EQ(result.accepted, c.accepted) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(result.value, c.value) << '"' << c.text << '"';
    }
    // The sign turns 0 into -0.0, which compares equal to 0.0, so the divisor still counts as
    // zero.
    EXPECT_FALSE(ExpressionOf("5/-0").ok) << "negative zero divides by zero too";
    EXPECT_TRUE(ExpressionOf("3 4").ok) << "unread text is the caller's refusal";
}

TEST(ExpressionParserCases, NestingBeyondTheLimitIsRefused)
{
    // 300 levels are refused and 200 accepted, so the limit may lie anywhere between them without
    // breaking this test.
    std::string nested(300, '(');
    nested += "1";
    nested += std::string(300, ')');
    EXPECT_FALSE(ExpressionOf(nested).accepted);
    std::string fits(200, '(');
    fits += "1";
    fits += std::string(200, ')');
    EXPECT_TRUE(ExpressionOf(fits).accepted);
    EXPECT_FALSE(ExpressionOf(std::string(100000, '(')).accepted);
    EXPECT_FALSE(ExpressionOf(std::string(100000, '-') + "1").accepted) << "no stack overflow";
    // Signs nest as parentheses do, and 200 of them are within the limit.
    EXPECT_TRUE(ExpressionOf(std::string(200, '-') + "1").accepted);
}

} // namespace
} // namespace foundation::gui::detail
