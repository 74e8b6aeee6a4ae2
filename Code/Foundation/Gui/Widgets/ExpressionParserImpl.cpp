// Number field expressions.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Widgets/ExpressionParser.h"

namespace foundation::gui::detail
{

namespace
{
// Evaluates arithmetic text by recursive descent: Evaluate calls Sum, Sum calls Product, Product
// calls Primary, and Primary calls Sum again inside parentheses, so operator precedence follows
// from who calls whom. They share one cursor, position, which only moves forward, and one flag,
// ok, which parsing clears but never sets again. A failed step still returns some number, so
// values mean nothing until Evaluate has checked ok.
bool ExpressionBlank(char8_t c)
{
    return c == u8' ' || c == u8'\t';
}

bool ExpressionNumberChar(char8_t c)
{
    return (c >= u8'0' && c <= u8'9') || c == u8'.';
}

// Counts one level of nesting for as long as it lives.
struct ExpressionDepth
{
    explicit ExpressionDepth(ExpressionParser& parser) : m_parser(parser)
    {
        // Counted even when the limit is passed, because the destructor takes one off in either
        // case.
        if (++m_parser.depth > ExpressionParser::kMaxDepth)
            m_parser.ok = false;
    }
    ~ExpressionDepth() { --m_parser.depth; }
    ExpressionDepth(ExpressionDepth const&) = delete;
    ExpressionDepth& operator=(ExpressionDepth const&) = delete;
    bool TooDeep() const { return m_parser.depth > ExpressionParser::kMaxDepth; }

private:
    ExpressionParser& m_parser;
};
} // namespace

void ExpressionParser::Skip()
{
    while (position < length && ExpressionBlank(text[position]))
        ++position;
}

f64 ExpressionParser::Sum()
{
    f64 value = Product();
    for (;;)
    {
        Skip();
        if (position >= length || (text[position] != u8'+' && text[position] != u8'-'))
            return value;
        bool const minus = text[position] == u8'-';
        ++position;
        f64 const next = Product();
        // Folding into value at once makes the operators group from the left: "8 - 3 - 2" is 5,
        // then 3.
        value = minus ? value - next : value + next;
    }
}

f64 ExpressionParser::Product()
{
    f64 value = Primary();
    for (;;)
    {
        Skip();
        if (position >= length || (text[position] != u8'*' && text[position] != u8'/'))
            return value;
        bool const divide = text[position] == u8'/';
        ++position;
        f64 const next = Primary();
        if (!divide)
        {
            value *= next;
        }
        else if (next == 0.0)
        {
            // The zero keeps infinities and NaN out of the rest of the parse, which goes on with
            // ok cleared.
            ok = false;
            value = 0.0;
        }
        else
        {
            value /= next;
        }
    }
}

f64 ExpressionParser::Primary()
{
    ExpressionDepth const level(*this);
    if (level.TooDeep())
    {
        // Consume the rest so nothing deeper is attempted.
        position = length;
        return 0.0;
    }
    Skip();
    if (position >= length)
    {
        ok = false;
        return 0.0;
    }
    char8_t const c = text[position];
    if (c == u8'+' || c == u8'-')
    {
        ++position;
        // A sign applies to the next primary alone, so "2*-3" is -6, and each sign in a run costs
        // one nesting level.
        f64 const inner = Primary();
        return c == u8'-' ? -inner : inner;
    }
    if (c == u8'(')
    {
        ++position;
        f64 const inner = Sum();
        Skip();
        if (position < length && text[position] == u8')')
            ++position;
        else
            ok = false;
        return inner;
    }
    usize const start = position;
    // The run is taken whole and judged by the conversion below. An exponent is not part of it:
    // "1e3" stops at the e, and Evaluate then refuses the text.
    while (position < length && ExpressionNumberChar(text[position]))
        ++position;
    if (position == start)
    {
        ok = false;
        return 0.0;
    }
    char const* const first = reinterpret_cast<char const*>(text + start);
    f64 value = 0.0;
    if (!core::detail::FloatFromChars(first, first + (position - start), value))
    {
        ok = false;
        return 0.0;
    }
    return value;
}

bool ExpressionParser::Evaluate(char8_t const* text, usize length, f64& out)
{
    ExpressionParser parser;
    parser.text = text;
    parser.length = length;
    f64 const value = parser.Sum();
    if (!parser.ok || length == 0)
        return false;
    parser.Skip();
    // Sum stops at the first character it cannot use, so "2 3" ends here with the cursor on the 3.
    // On each failure out is left unwritten.
    if (parser.position != length)
        return false;
    out = value;
    return true;
}

} // namespace foundation::gui::detail
