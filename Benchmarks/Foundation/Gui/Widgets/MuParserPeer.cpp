// muparser throws on bad input, so its side of the number-expression
// benchmark builds apart with exceptions on.
#include <muParser.h>

#include <string>
#include <vector>

namespace quoravel::bench
{

double MuParserSum(std::vector<std::string> const& expressions)
{
    static mu::Parser parser;
    double sum = 0.0;
    for (std::string const& expression : expressions)
    {
        try
        {
            parser.SetExpr(expression);
            sum += parser.Eval();
        }
        catch (mu::Parser::exception_type const&)
        {
        }
    }
    return sum;
}

} // namespace quoravel::bench
