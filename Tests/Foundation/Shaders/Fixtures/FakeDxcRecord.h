#pragma once
// What the fake compiler library recorded of its last Compile call.
#include <string>
#include <vector>

namespace foundation::shaders::testing
{

struct FakeDxcRecord
{
    std::vector<std::string> arguments;
    std::string source;
    std::vector<std::string> includes;
    std::vector<int> includeResults;
};

} // namespace foundation::shaders::testing
