#pragma once
// Shared pieces of the file-system tests: a fresh folder per test and the
// conversions between the engine's text and byte types and std ones.

#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Text/String.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace foundation::vfs::testing
{

namespace fs = std::filesystem;

using ::foundation::testing::Bytes;
using ::foundation::testing::Text;
using ::foundation::testing::View;

// Everything left in the stream from its position on.
inline std::string ReadAll(core::IStream& stream)
{
    std::string out;
    char buffer[4096];
    for (;;)
    {
        core::usize const got = stream.Read(buffer, sizeof(buffer));
        if (got == 0)
            break;
        out.append(buffer, got);
    }
    return out;
}

inline void Put(fs::path const& path, std::string const& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file.good()) << path;
    file << content;
}

inline std::string Get(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// A fresh folder per test, removed with its content.
class TemporaryFolderTest : public ::foundation::testing::TempFolderTest
{
protected:
    TemporaryFolderTest() : ::foundation::testing::TempFolderTest("vfs-test") {}

    fs::path PathOf(std::string const& relative) const { return fs::path(m_folder) / relative; }
};

} // namespace foundation::vfs::testing
