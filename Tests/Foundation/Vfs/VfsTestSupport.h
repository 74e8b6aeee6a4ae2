#pragma once
// Shared pieces of the file-system tests: a fresh folder per test and the
// conversions between the engine's text and byte types and std ones.

#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::vfs::testing
{

namespace fs = std::filesystem;

inline core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

inline std::string Text(core::StringView view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

inline core::Span<std::byte const> Bytes(std::string const& text)
{
    return core::Span<std::byte const>(reinterpret_cast<std::byte const*>(text.data()), text.size());
}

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

// A fresh folder under TMPDIR (or /tmp) per test, removed with its content.
class TemporaryFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char const* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/vfs-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_folder = buffer.data();
    }

    void TearDown() override
    {
        std::error_code error;
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_folder, error);
    }

    fs::path PathOf(std::string const& relative) const { return fs::path(m_folder) / relative; }

    std::string m_folder;
};

} // namespace foundation::vfs::testing
