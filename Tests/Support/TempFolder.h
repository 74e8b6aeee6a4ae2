#pragma once
// A fresh folder per test under TMPDIR (or /tmp), removed with its content
// when the test ends.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>

namespace foundation::testing
{

// `<prefix>-XXXXXX` under TMPDIR (or /tmp); empty when the folder could not be made.
inline std::string MakeTemporaryFolder(char const* prefix)
{
    char const* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr)
        return std::string();
    return std::string(buffer.data());
}

class TempFolderTest : public ::testing::Test
{
protected:
    // `prefix` names the folder, so that one left behind shows whose it was.
    explicit TempFolderTest(char const* prefix) : m_prefix(prefix) {}

    void SetUp() override
    {
        m_folder = MakeTemporaryFolder(m_prefix);
        ASSERT_FALSE(m_folder.empty()) << "no temporary folder for " << m_prefix;
    }

    void TearDown() override
    {
        // A test may have taken the owner's rights on the folder away; without
        // them nothing in it could be removed.
        std::error_code error;
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(m_folder, error);
    }

    std::string m_folder;

private:
    char const* m_prefix;
};

} // namespace foundation::testing
