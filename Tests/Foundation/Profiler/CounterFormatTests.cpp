#include "Foundation/Profiler/CounterFormat.h"

#include "Support/StdText.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::profiler
{
namespace
{

using foundation::testing::Text;

TEST(CounterFormatTest, WritesEachUnitWithItsDecimalsAndSuffix)
{
    struct Case
    {
        double value;
        CounterUnit unit;
        char const* text;
    };
    Case const cases[] = {
        {1536, CounterUnit::Bytes, "1.5 KiB"},
        {512, CounterUnit::Bytes, "0.5 KiB"},
        {3145728, CounterUnit::Bytes, "3.0 MiB"},
        {1610612736, CounterUnit::Bytes, "1.50 GiB"},
        {1048576, CounterUnit::Bytes, "1.0 MiB"},
        {1048575, CounterUnit::Bytes, "1024.0 KiB"},
        {16.666, CounterUnit::Milliseconds, "16.67 ms"},
        {45, CounterUnit::Percent, "45.0%"},
        {12.5, CounterUnit::Count, "13"},
        {-2.5, CounterUnit::Count, "-3"},
        {7, static_cast<CounterUnit>(9), "7"},
        // A capture may carry any double: counts saturate, NaN reads as 0.
        {NAN, CounterUnit::Count, "0"},
        {1e300, CounterUnit::Count, "9223372036854775807"},
        {-1e300, CounterUnit::Count, "-9223372036854775808"},
        {INFINITY, CounterUnit::Count, "9223372036854775807"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(FormatCounter(c.value, c.unit, core::DefaultAllocator())), c.text) << c.value;
}

// Expected texts are Python's: decimal ROUND_HALF_UP on the exact value of the
// double for counts, "%.*f" for the fixed units. Adding 0.5 in double rounds
// the sum itself, which lifts the largest double below one half to 1 and an
// odd count from 2^52 on to the next even one.
TEST(CounterFormatTest, CountsRoundHalfAwayFromZeroOnTheExactValue)
{
    struct Case
    {
        double value;
        CounterUnit unit;
        char const* text;
    };
    Case const cases[] = {
        {0.49999999999999994, CounterUnit::Count, "0"},
        {-0.49999999999999994, CounterUnit::Count, "0"},
        {0.5, CounterUnit::Count, "1"},
        {-0.5, CounterUnit::Count, "-1"},
        {4503599627370495.5, CounterUnit::Count, "4503599627370496"},
        {4503599627370497.0, CounterUnit::Count, "4503599627370497"},
        {-4503599627370497.0, CounterUnit::Count, "-4503599627370497"},
        {9007199254740991.0, CounterUnit::Count, "9007199254740991"},
        {1000000000000000.5, CounterUnit::Count, "1000000000000001"},
        {0.05, CounterUnit::Percent, "0.1%"},
        {0.15, CounterUnit::Percent, "0.1%"},
        {0.25, CounterUnit::Percent, "0.2%"},
        {-0.0, CounterUnit::Percent, "-0.0%"},
        {-0.04, CounterUnit::Percent, "-0.0%"},
        {2.675, CounterUnit::Milliseconds, "2.67 ms"},
        {1.005, CounterUnit::Milliseconds, "1.00 ms"},
        {1e20, CounterUnit::Milliseconds, "100000000000000000000.00 ms"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(FormatCounter(c.value, c.unit, core::DefaultAllocator())), c.text) << c.value;
}

} // namespace
} // namespace foundation::profiler
