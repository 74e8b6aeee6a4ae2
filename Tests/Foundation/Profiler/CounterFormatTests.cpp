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

} // namespace
} // namespace foundation::profiler
