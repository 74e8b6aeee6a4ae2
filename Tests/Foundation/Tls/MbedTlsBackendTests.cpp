/*
 * Drives TLS sessions of the Mbed TLS backend, first in pairs held in memory and then over
 * loopback sockets against an openssl child process. In memory, plaintext enters one session
 * through Write, Shuttle carries the ciphertext from TakeOutgoing to the other side's Receive, and
 * ReadSession collects the plaintext again; nothing crosses until Shuttle runs. Those tests share
 * one self-signed certificate, made once for the suite, which the server presents and the client
 * trusts as its root. Over sockets a TlsStream owns the session and has to be pumped repeatedly
 * while the child runs. The openssl tests keep certificates and logs in a temporary folder and are
 * skipped when the program is not installed.
 */
#include "Foundation/Tls/MbedTlsBackend.h"
#include "Foundation/Tls/NetByteStream.h"
#include "Support/TempFolder.h"

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; Spawn hands it on so that the child
// gets the same environment.
extern char** environ;

namespace
{

using namespace foundation;
using namespace foundation::net;

// Copies the UTF-8 text into a std::string, which gtest can compare and print, and which stays
// valid after the view's owner is gone.
std::string Str(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Only a view of the text. A temporary argument lives until the end of the full expression, so the
// result can be passed straight to a call but not kept.
core::Span<std::byte const> Plain(std::string const& text)
{
    return {reinterpret_cast<std::byte const*>(text.data()), text.size()};
}

core::Array<core::BasicString<char8_t>> Http11()
{
    core::Array<core::BasicString<char8_t>> alpn;
    alpn.PushBack(core::BasicString<char8_t>(core::StringView(u8"http/1.1")));
    return alpn;
}

// Ciphertext moved by hand between two sessions until neither has more to say.
void Shuttle(ITlsSession& a, ITlsSession& b)
{
    // The limit stops two sessions that keep answering each other from hanging the test. A
    // handshake left unfinished then shows up in the caller's check of State.
    for (int round = 0; round < 20; ++round)
    {
        core::Array<std::byte> ab;
        core::Array<std::byte> ba;
        // Both sides are emptied before either receives, so an answer produced by a Receive below
        // travels in the next round.
        a.TakeOutgoing(ab);
        b.TakeOutgoing(ba);
        if (ab.IsEmpty() && ba.IsEmpty())
            return;
        // The result is dropped because some tests make a side fail on purpose, and its alert
        // still has to reach the other side. Callers judge by State and Failure.
        if (!ab.IsEmpty())
            (void)b.Receive({ab.Data(), ab.Size()});
        if (!ba.IsEmpty())
            (void)a.Receive({ba.Data(), ba.Size()});
    }
}

std::string ReadSession(ITlsSession& session)
{
    std::string text;
    std::byte buffer[256];
    // A Read of 0 ends the loop whether the session is merely idle or closed, so tests that care
    // about the difference also look at State.
    for (core::u64 n = 0; (n = session.Read({buffer, sizeof(buffer)})) > 0;)
        text.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(n));
    return text;
}

class MbedTlsBackendTests : public ::testing::Test
{
protected:
    // The outcome is stored rather than asserted here, so that each test that needs the
    // certificate can stop with the reason in its own report.
    static void SetUpTestSuite()
    {
        core::BasicString<char8_t> failure;
        s_certificate = new TlsCertificate();
        // The arguments are days from now: validity starts yesterday and ends in 30 days, which
        // keeps the present well inside the period.
        s_made = CreateSelfSignedCertificate(u8"localhost", CertificateTime(-1).View(), CertificateTime(30).View(),
                                             *s_certificate, failure);
        s_failure = Str(failure.View());
    }
    static void TearDownTestSuite()
    {
        delete s_certificate;
        s_certificate = nullptr;
    }

    // Returns a fresh configuration, so a test can spoil one field without touching the shared
    // certificate.
    TlsServerConfig ServerConfig() const
    {
        TlsServerConfig config;
        config.certificatePem = s_certificate->certificatePem;
        config.privateKeyPem = s_certificate->privateKeyPem;
        config.alpn = Http11();
        return config;
    }

    TlsClientConfig ClientConfig(char8_t const* host) const
    {
        TlsClientConfig config;
        config.hostname = core::BasicString<char8_t>(core::StringView(host));
        // A self-signed certificate is its own root. With trust settled this way, a refusal in
        // these tests comes from the name or the dates.
        config.trust = TlsTrust::FromPem(s_certificate->certificatePem.View());
        config.alpn = Http11();
        return config;
    }

    // gtest builds a new fixture object for each test, so the backend is new each time while the
    // static certificate is shared. Sessions local to a test body are destroyed before this
    // member.
    core::UniquePtr<ITlsBackend> backend = CreateMbedTlsBackend(core::DefaultAllocator());
    static TlsCertificate* s_certificate;
    static bool s_made;
    static std::string s_failure;
};

TlsCertificate* MbedTlsBackendTests::s_certificate = nullptr;
bool MbedTlsBackendTests::s_made = false;
std::string MbedTlsBackendTests::s_failure;

TEST_F(MbedTlsBackendTests, TheBackendNamesItselfAndMakesACertificate)
{
    ASSERT_TRUE(backend);
    EXPECT_EQ(Str(backend->Name()), "Mbed TLS");
    ASSERT_TRUE(s_made) << s_failure;
    // rfind from position 0 can match only at the very start, which makes it a "starts with"
    // check; the same idiom is used for failure texts below.
    EXPECT_EQ(Str(s_certificate->certificatePem.View()).rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_NE(Str(s_certificate->privateKeyPem.View()).find("PRIVATE KEY-----"), std::string::npos);
}

TEST_F(MbedTlsBackendTests, AClientAndAServerHandshakeAndPlaintextWrittenEarlyArrivesFirst)
{
    ASSERT_TRUE(s_made) << s_failure;
    for (TlsVersion const version : {TlsVersion::Tls12, TlsVersion::Tls13})
    {
        TlsServerConfig serverConfig = ServerConfig();
        // Only the server is capped. The client keeps its default range, so the version it reports
        // has to come from the negotiation.
        serverConfig.maxVersion = version;
        core::UniquePtr<ITlsSession> server = backend->CreateServer(serverConfig);
        core::UniquePtr<ITlsSession> client = backend->CreateClient(ClientConfig(u8"localhost"));
        ASSERT_EQ(client->State(), TlsState::Handshaking) << Str(client->Failure());
        ASSERT_EQ(server->State(), TlsState::Handshaking) << Str(server->Failure());
        // Writing during the handshake must succeed and hold the text back. Once the session is
        // open, these pieces have to go out ahead of \" third\", which the server's single read
        // confirms.
        EXPECT_EQ(client->Write(Plain("first ")), core::ErrorCode::Ok);
        EXPECT_EQ(client->Write(Plain("second")), core::ErrorCode::Ok);
        Shuttle(*client, *server);
        ASSERT_EQ(client->State(), TlsState::Open) << Str(client->Failure());
        ASSERT_EQ(server->State(), TlsState::Open) << Str(server->Failure());
        EXPECT_EQ(client->Version(), version);
        EXPECT_EQ(Str(client->AlpnChosen()), "http/1.1");
        EXPECT_EQ(client->Write(Plain(" third")), core::ErrorCode::Ok);
        Shuttle(*client, *server);
        EXPECT_EQ(ReadSession(*server), "first second third");
        EXPECT_EQ(server->Write(Plain("back")), core::ErrorCode::Ok);
        Shuttle(*client, *server);
        EXPECT_EQ(ReadSession(*client), "back");
        // An orderly close has to travel as ciphertext too. After the Shuttle the client has
        // nothing to read and is Closed rather than Failed, and its own Write is refused.
        server->Close();
        Shuttle(*client, *server);
        EXPECT_EQ(ReadSession(*client), "");
        EXPECT_EQ(client->State(), TlsState::Closed);
        EXPECT_EQ(client->Write(Plain("late")), core::ErrorCode::Internal);
    }
}

// Ciphertext arrives in large pieces that end inside a record, and is read
// a record at a time: the consumed front of the incoming buffer is dropped
// on the way without losing or reordering a byte.
TEST_F(MbedTlsBackendTests, LargePiecesOfCiphertextArriveWholeAndInOrder)
{
    ASSERT_TRUE(s_made) << s_failure;
    core::UniquePtr<ITlsSession> server = backend->CreateServer(ServerConfig());
    core::UniquePtr<ITlsSession> client = backend->CreateClient(ClientConfig(u8"localhost"));
    Shuttle(*client, *server);
    ASSERT_EQ(client->State(), TlsState::Open) << Str(client->Failure());
    std::string sent(1 << 20, '\0');
    // The pattern varies along the whole mebibyte, so a lost or swapped stretch is noticed where a
    // constant filler would hide it.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>((i * 2654435761u) >> 13);
    ASSERT_EQ(server->Write(Plain(sent)), core::ErrorCode::Ok);
    core::Array<std::byte> ciphertext;
    server->TakeOutgoing(ciphertext);
    // A TLS record holds at most 16384 bytes of plaintext, so 1048576 bytes need at least 64
    // records, and each adds its own header and authentication tag.
    ASSERT_GT(ciphertext.Size(), sent.size());
    std::string received;
    for (core::usize at = 0; at < ciphertext.Size();)
    {
        // The odd length makes pieces end in the middle of records, so an incomplete tail must be
        // kept until the next Receive. The minimum keeps the last piece inside the array.
        core::usize const piece = std::min<core::usize>(150001, ciphertext.Size() - at);
        ASSERT_EQ(client->Receive({ciphertext.Data() + at, piece}), core::ErrorCode::Ok);
        at += piece;
        received += ReadSession(*client);
    }
    ASSERT_EQ(received.size(), sent.size());
    // Compared as a bool so that a mismatch does not print two texts of a mebibyte each.
    EXPECT_TRUE(received == sent);
}

TEST_F(MbedTlsBackendTests, AWrongHostNameIsRefusedWithOneLineOfReasons)
{
    ASSERT_TRUE(s_made) << s_failure;
    core::UniquePtr<ITlsSession> server = backend->CreateServer(ServerConfig());
    core::UniquePtr<ITlsSession> client = backend->CreateClient(ClientConfig(u8"example.org"));
    Shuttle(*client, *server);
    ASSERT_EQ(client->State(), TlsState::Failed);
    std::string const failure = Str(client->Failure());
    // Three properties of the message are checked: the fixed opening, no line break, and at least
    // some reason after the opening.
    EXPECT_EQ(failure.rfind("the server's certificate was refused: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
    EXPECT_GT(failure.size(), std::string("the server's certificate was refused: ").size());
    // A failed session stays failed: even an empty Receive reports the error.
    EXPECT_EQ(client->Receive({}), core::ErrorCode::Internal);

    // Expired and for another name: two reasons on one line.
    TlsCertificate expired;
    core::BasicString<char8_t> made;
    // Valid from ten to five days ago, so it has run out whatever the time of day.
    ASSERT_TRUE(CreateSelfSignedCertificate(u8"localhost", CertificateTime(-10).View(), CertificateTime(-5).View(),
                                            expired, made));
    TlsServerConfig expiredServer = ServerConfig();
    expiredServer.certificatePem = expired.certificatePem;
    expiredServer.privateKeyPem = expired.privateKeyPem;
    TlsClientConfig elsewhere = ClientConfig(u8"example.org");
    // The expired certificate is trusted as a root, which leaves its dates and its name as the
    // reasons to refuse it.
    elsewhere.trust = TlsTrust::FromPem(expired.certificatePem.View());
    core::UniquePtr<ITlsSession> old = backend->CreateServer(expiredServer);
    core::UniquePtr<ITlsSession> asking = backend->CreateClient(elsewhere);
    Shuttle(*asking, *old);
    std::string const both = Str(asking->Failure());
    EXPECT_NE(both.find("expired"), std::string::npos) << both;
    // Reasons are joined with a semicolon, which must stand between them and not trail after the
    // last one.
    EXPECT_NE(both.find(";"), std::string::npos) << both;
    EXPECT_EQ(both.find('\n'), std::string::npos) << both;
    EXPECT_NE(both.back(), ';') << both;
}

TEST_F(MbedTlsBackendTests, ConfigurationFailuresAndTrustCases)
{
    ASSERT_TRUE(s_made) << s_failure;
    // With verification off, neither a host name nor a root is needed. The same missing name is an
    // error in the last case of the table below.
    TlsClientConfig insecure;
    insecure.trust = TlsTrust::InsecureForTests();
    core::UniquePtr<ITlsSession> hello = backend->CreateClient(insecure);
    EXPECT_EQ(hello->State(), TlsState::Handshaking) << Str(hello->Failure());
    core::Array<std::byte> clientHello;
    hello->TakeOutgoing(clientHello);
    ASSERT_GT(clientHello.Size(), 5u);
    // A TLS record starts with a 5-byte header whose first byte is the content type, and 0x16
    // means handshake. More than 5 bytes therefore means that the first message has a body.
    EXPECT_EQ(clientHello[0], std::byte{0x16});

    std::string const good = Str(s_certificate->certificatePem.View());
    std::string const broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    struct Case
    {
        char const* name;
        TlsClientConfig config;
        // An empty text means that the session is expected to start; the state checked in the loop
        // is derived from it.
        char const* failure;
    };
    auto client = [&](std::string const& pem, char8_t const* host) {
        TlsClientConfig config;
        config.trust = TlsTrust::FromPem(core::StringView(reinterpret_cast<char8_t const*>(pem.data()), pem.size()));
        config.hostname = core::BasicString<char8_t>(core::StringView(host));
        return config;
    };
    std::vector<Case> cases;
    // One unreadable root must not spoil the readable one beside it; only when none can be read
    // does the client fail, as in the next case.
    cases.push_back({"one good and one broken root", client(good + broken, u8"localhost"), ""});
    cases.push_back({"only broken roots", client(broken, u8"localhost"),
                     "no trusted roots: none of the given certificates could be read"});
    cases.push_back({"no host name while verifying", client(good, u8""),
                     "a client needs the server's name to check its certificate against"});
    for (Case const& c : cases)
    {
        core::UniquePtr<ITlsSession> session = backend->CreateClient(c.config);
        EXPECT_EQ(Str(session->Failure()), c.failure) << c.name;
        EXPECT_EQ(session->State(), *c.failure == 0 ? TlsState::Handshaking : TlsState::Failed) << c.name;
    }

    TlsServerConfig empty = ServerConfig();
    empty.certificatePem = core::BasicString<char8_t>();
    // Bad configuration does not yield a null session: CreateServer returns one that is already
    // Failed and carries the reason.
    core::UniquePtr<ITlsSession> noChain = backend->CreateServer(empty);
    EXPECT_EQ(noChain->State(), TlsState::Failed);
    EXPECT_EQ(Str(noChain->Failure()).rfind("the certificate chain could not be read: ", 0), 0u)
        << Str(noChain->Failure());
    TlsServerConfig badKey = ServerConfig();
    badKey.privateKeyPem = core::BasicString<char8_t>(core::StringView(u8"not a key"));
    EXPECT_EQ(Str(backend->CreateServer(badKey)->Failure()).rfind("the private key could not be read: ", 0), 0u);
}

TEST(MbedTlsCertificateTimeTests, FourteenDigitsOneDayApart)
{
    std::string const today = Str(CertificateTime(0).View());
    std::string const yesterday = Str(CertificateTime(-1).View());
    ASSERT_EQ(today.size(), 14u);
    ASSERT_EQ(yesterday.size(), 14u);
    for (char const digit : today)
        EXPECT_TRUE(digit >= '0' && digit <= '9') << today;
    // Splits the text as YYYYMMDDhhmmss. tm counts years from 1900 and months from 0, so month
    // \"03\" becomes 2. timegm reads the fields as UTC, where mktime would apply the local time
    // zone.
    auto seconds = [](std::string const& text) {
        std::tm parts{};
        parts.tm_year = std::stoi(text.substr(0, 4)) - 1900;
        parts.tm_mon = std::stoi(text.substr(4, 2)) - 1;
        parts.tm_mday = std::stoi(text.substr(6, 2));
        parts.tm_hour = std::stoi(text.substr(8, 2));
        parts.tm_min = std::stoi(text.substr(10, 2));
        parts.tm_sec = std::stoi(text.substr(12, 2));
        return static_cast<long long>(timegm(&parts));
    };
    long long const gap = seconds(today) - seconds(yesterday);
    EXPECT_GE(gap, 86400);
    EXPECT_LE(gap, 86401);
    // Ties the text to the real clock: read as UTC it must be within two seconds of now, so a time
    // written in another zone would fail.
    EXPECT_LE(std::llabs(seconds(today) - static_cast<long long>(std::time(nullptr))), 2);
}

// openssl as the outside peer on loopback, with certificates it makes itself.
class OpensslPeerTests : public foundation::testing::TempFolderTest
{
protected:
    OpensslPeerTests() : TempFolderTest("tls-openssl") {}

    static bool HaveOpenssl() { return access("/usr/bin/openssl", X_OK) == 0; }

    // Starts openssl with the input as its standard input and with both output streams in one
    // file. Returns the process id, or 0 if it could not be started; the caller has to wait for
    // the child.
    pid_t Spawn(std::vector<std::string> const& args, std::string const& input, std::string const& output)
    {
        std::string const inPath = m_folder + "/stdin";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading. A file also gives the child an end of input
        // after the last byte, with no writer needed.
        std::ofstream(inPath, std::ios::binary) << input;
        int const in = open(inPath.c_str(), O_RDONLY);
        int const out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, out, 2);
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which must stay unchanged until the spawn
        // returns. The cast is there because posix_spawn takes non-const pointers, and the list
        // must end with a null.
        for (std::string const& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t child = 0;
        // posix_spawn returns an error number and may leave the id unspecified, so it is reset to
        // the 0 that callers test for.
        if (posix_spawn(&child, "/usr/bin/openssl", &actions, nullptr, argv.data(), environ) != 0)
            child = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies of both descriptors, so the parent can close these at once.
        close(in);
        close(out);
        return child;
    }

    // A file that cannot be opened gives an empty string, which lets failure messages quote a log
    // that may not exist.
    static std::string Slurp(std::string const& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool MakeCertificate()
    {
        // -nodes leaves the key unencrypted, so nothing asks for a passphrase, and the alternative
        // name is what the client's host name is matched against.
        pid_t const child = Spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                   "-nodes", "-keyout", m_folder + "/key.pem", "-out", m_folder + "/cert.pem",
                                   "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"},
                                  "", m_folder + "/req.log");
        int status = 0;
        // The order matters: waitpid with 0 would wait for any child in the process group, and the
        // exit code is meaningful only after a normal exit.
        return child != 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST_F(OpensslPeerTests, OurClientTalksToOpensslServersOfBothVersions)
{
    if (!HaveOpenssl())
        GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(MakeCertificate()) << Slurp(m_folder + "/req.log");
    core::UniquePtr<ITlsBackend> backend = CreateMbedTlsBackend(core::DefaultAllocator());
    std::string const caText = Slurp(m_folder + "/cert.pem");
    // A view into caText, which has to outlive the loop that builds each client configuration from
    // it.
    core::StringView const ca(reinterpret_cast<char8_t const*>(caText.data()), caText.size());
    struct Case
    {
        char const* flag;
        TlsVersion version;
        // Set for the case that must be refused: the certificate made here is not among the
        // system's roots.
        bool systemTrust;
    };
    for (Case const c : {Case{"-tls1_3", TlsVersion::Tls13, false}, Case{"-tls1_2", TlsVersion::Tls12, false},
                         Case{"-tls1_3", TlsVersion::Tls13, true}})
    {
        core::u16 port = 0;
        {
            // Port 0 lets the system pick a free port. The inner scope closes the probe so that
            // openssl can listen on the same number.
            TcpListener probe(0, true);
            port = probe.BoundPort();
        }
        std::string const log = m_folder + "/server.log";
        // -rev makes the server send each line back reversed, so \"hello\" returns as \"olleh\",
        // and -naccept 1 ends it after one connection.
        pid_t const server =
            Spawn({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", m_folder + "/cert.pem",
                   "-key", m_folder + "/key.pem", c.flag, "-alpn", "http/1.1", "-rev", "-naccept", "1"},
                  "", log);
        ASSERT_NE(server, 0);
        TlsClientConfig config;
        config.hostname = core::BasicString<char8_t>(core::StringView(u8"localhost"));
        config.trust = c.systemTrust ? TlsTrust::System() : TlsTrust::FromPem(ca);
        config.alpn = Http11();
        std::unique_ptr<TlsStream> stream;
        // s_server needs a moment before it listens.
        std::string reply;
        // Up to 400 rounds with 10 ms sleeps, about four seconds, ending early once the six bytes
        // of the reply are in.
        for (int attempt = 0; attempt < 400 && reply.size() < 6; ++attempt)
        {
            if (!stream)
            {
                TcpSocket socket = TcpSocket::Connect(u8"127.0.0.1", port);
                stream = std::make_unique<TlsStream>(std::move(socket), backend->CreateClient(config));
                // Sent before the connection or the handshake is done: the stream must accept all
                // 6 bytes and hold them.
                EXPECT_EQ(stream->Send(Plain("hello\n")), 6);
            }
            // The result is kept and acted on only after the read below, so plaintext that arrived
            // with the end of the stream is still collected.
            bool const alive = stream->Pump();
            std::byte buffer[64];
            for (core::i64 n = 0; (n = stream->Receive({buffer, sizeof(buffer)})) > 0;)
                reply.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(n));
            // A refused connect means that the server is not listening yet, so the stream is
            // dropped and the next round dials with a new socket and session. Any other end is
            // final.
            if (!alive && stream->Failure() == core::StringView(u8"the connection could not be made"))
                stream.reset();
            else if (!alive)
                break;
            usleep(10000);
        }
        if (c.systemTrust)
        {
            // The last round may have dropped the stream after a failed connect, so it is checked
            // before use.
            ASSERT_TRUE(stream);
            EXPECT_EQ(Str(stream->Failure()).rfind("the server's certificate was refused: ", 0), 0u)
                << Str(stream->Failure());
        }
        else
        {
            ASSERT_TRUE(stream) << Slurp(log);
            EXPECT_EQ(reply.substr(0, 6), "olleh\n") << Str(stream->Failure()) << Slurp(log);
            EXPECT_EQ(stream->Session()->Version(), c.version);
            EXPECT_EQ(Str(stream->Session()->AlpnChosen()), "http/1.1");
            stream->Close();
        }
        stream.reset();
        // The server may have ended already, but its process id stays reserved until waitpid
        // collects it, so the signal cannot hit another process.
        kill(server, SIGTERM);
        int status = 0;
        waitpid(server, &status, 0);
    }
}

TEST_F(OpensslPeerTests, OpensslClientVerifiesOurSelfSignedServer)
{
    if (!HaveOpenssl())
        GTEST_SKIP() << "openssl is not installed";
    core::UniquePtr<ITlsBackend> backend = CreateMbedTlsBackend(core::DefaultAllocator());
    TlsCertificate certificate;
    core::BasicString<char8_t> failure;
    ASSERT_TRUE(CreateSelfSignedCertificate(u8"localhost", CertificateTime(-1).View(), CertificateTime(30).View(),
                                            certificate, failure))
        << Str(failure.View());
    // The server's own certificate becomes the client's CA file, written and closed before the
    // child starts.
    std::ofstream(m_folder + "/ours.pem", std::ios::binary) << Str(certificate.certificatePem.View());
    // Listening before the client is started means that its first connect finds the port open, so
    // no retry is needed.
    TcpListener listener(0, true);
    ASSERT_TRUE(listener.IsOpen());
    std::string const log = m_folder + "/client.log";
    // -verify_return_error turns a failed check into a failed handshake, where s_client would
    // otherwise carry on. The input ends after \"ping\", which makes the client close and exit.
    pid_t const client = Spawn({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(listener.BoundPort()),
                                "-tls1_3", "-verify_return_error", "-verify_hostname", "localhost", "-CAfile",
                                m_folder + "/ours.pem", "-servername", "localhost", "-alpn", "http/1.1"},
                               "ping\n", log);
    ASSERT_NE(client, 0);
    TlsServerConfig config;
    config.certificatePem = certificate.certificatePem;
    config.privateKeyPem = certificate.privateKeyPem;
    config.alpn = Http11();
    std::unique_ptr<TlsStream> stream;
    std::string got;
    int status = 0;
    bool exited = false;
    for (int attempt = 0; attempt < 500 && !exited; ++attempt)
    {
        if (!stream)
        {
            TcpSocket accepted = listener.Accept();
            // Accept returns a socket that is not open while nobody has connected, so the loop
            // simply tries again.
            if (accepted.IsOpen())
                stream = std::make_unique<TlsStream>(std::move(accepted), backend->CreateServer(config));
        }
        if (stream)
        {
            stream->Pump();
            std::byte buffer[64];
            for (core::i64 n = 0; (n = stream->Receive({buffer, sizeof(buffer)})) > 0;)
                got.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(n));
        }
        // WNOHANG gives 0 while the client runs and its id once, when it has ended. That also
        // collects it, so the clean-up below must run only if this never happened.
        exited = waitpid(client, &status, WNOHANG) == client;
        usleep(10000);
    }
    if (!exited)
    {
        kill(client, SIGTERM);
        waitpid(client, &status, 0);
    }
    std::string const output = Slurp(log);
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("Verify return code: 0 (ok)"), std::string::npos) << output;
    EXPECT_EQ(got, "ping\n") << output;
}

} // namespace
