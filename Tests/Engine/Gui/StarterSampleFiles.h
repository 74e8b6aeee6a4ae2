#pragma once
// The Starter sample's folder and whole-file reads, for the tests that
// generate its GUI assets and compare the checked-in ones.
#include "Foundation/Core/Text/String.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace engine::gui::testing
{

inline std::string StarterSampleFolder()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/Samples/Starter";
}

inline std::string StarterFileText(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::string StarterText8(foundation::core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

} // namespace engine::gui::testing
