/*
 * Pins down the values the TlsTrust factories make and how root certificates are read from a
 * bundle file. The loaders return TlsRoots and explain themselves through an optional note, which
 * holds the path used on success or a message when nothing was found. The fixture writes its own
 * small bundles into a temp folder, so only the system lookup depends on the machine.
 */
#include "Foundation/Tls/TlsTrust.h"
#include "Support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{

using namespace foundation;
using net::TlsTrust;

TEST(TlsTrustTests, FactoriesAndTheDefault)
{
    TlsTrust const byDefault;
    EXPECT_EQ(byDefault.mode, TlsTrust::Mode::System);
    EXPECT_EQ(byDefault.pem.Size(), 0u);
    EXPECT_TRUE(byDefault.der.IsEmpty());
    EXPECT_EQ(TlsTrust::System().mode, TlsTrust::Mode::System);
    TlsTrust const pem = TlsTrust::FromPem(u8"-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(pem.mode, TlsTrust::Mode::FromPem);
    EXPECT_EQ(pem.pem.View(), core::StringView(u8"-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(TlsTrust::InsecureForTests().mode, TlsTrust::Mode::InsecureForTests);
}

TEST(TlsTrustTests, TheSystemBundleIsFound)
{
    core::BasicString<char8_t> note;
    net::TlsRoots const roots = net::LoadSystemRoots(&note);
    if (roots.IsEmpty())
        GTEST_SKIP() << "this machine has no CA bundle (ca-certificates)";
    EXPECT_EQ(note.View(), core::StringView(u8"/etc/ssl/certs/ca-certificates.crt"));
    EXPECT_NE(std::string(reinterpret_cast<char const*>(roots.pem.Data()), roots.pem.Size()).find("BEGIN CERTIFICATE"),
              std::string::npos);
    EXPECT_TRUE(roots.der.IsEmpty());
}

class TlsRootBundleTests : public foundation::testing::TempFolderTest
{
protected:
    TlsRootBundleTests() : TempFolderTest("tls-roots") {}

    std::string Write(char const* name, std::string const& content)
    {
        std::string const path = m_folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(TlsRootBundleTests, MissingAndEmptyFilesAreSkippedAndNoneLeavesANote)
{
    std::string const missing = m_folder + "/missing.pem";
    std::string const empty = Write("empty.pem", "");
    std::string const good = Write("good.pem", "roots");
    char const* const none[] = {missing.c_str(), empty.c_str()};
    core::BasicString<char8_t> note;
    EXPECT_TRUE(net::LoadRootBundle({none, 2}, &note).IsEmpty());
    EXPECT_EQ(note.View(),
              core::StringView(u8"no bundle at /etc/ssl/certs/ca-certificates.crt or the other usual paths"));
    EXPECT_TRUE(net::LoadRootBundle({none, 2}, nullptr).IsEmpty());

    // Candidates are tried in order and the first with content wins. Its bytes come back as they
    // are: "roots" is no PEM, yet it loads.
    char const* const later[] = {missing.c_str(), empty.c_str(), good.c_str()};
    net::TlsRoots const roots = net::LoadRootBundle({later, 3}, &note);
    EXPECT_EQ(roots.pem.View(), core::StringView(u8"roots"));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(note.Data()), note.Size()), good);
}

} // namespace
