#pragma once
// Checked-in sample files that a test's generator writes: the generator's
// fresh output and the checked-in folder must hold the same files, byte for byte.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace foundation::testing
{

inline std::string FileBytes(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every file the generator wrote into `fresh` stands in `checkedIn` with the same bytes.
inline void ExpectCheckedInFilesMatch(std::filesystem::path const& fresh, std::filesystem::path const& checkedIn,
                                      std::size_t expectedFiles)
{
    std::size_t files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(fresh))
    {
        ++files;
        std::string const name = entry.path().filename().string();
        SCOPED_TRACE(checkedIn / name);
        ASSERT_TRUE(std::filesystem::exists(checkedIn / name));
        EXPECT_TRUE(FileBytes(checkedIn / name) == FileBytes(entry.path()));
    }
    EXPECT_EQ(files, expectedFiles) << "files the generator writes into " << fresh;
}

} // namespace foundation::testing
