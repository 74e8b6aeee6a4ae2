// libFuzzer target of the mbedTLS sessions: a client and a server session
// each take the input, cut in two, as ciphertext from their peer. Beyond "no
// crash, no sanitizer report": a session that failed stays failed and
// answers Internal, and nothing is read from a session that is not open.

#include "Foundation/Tls/MbedTlsBackend.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;
using namespace foundation::net;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Fixture
{
    core::UniquePtr<ITlsBackend> backend = CreateMbedTlsBackend(core::DefaultAllocator());
    TlsCertificate certificate;
    bool made = false;

    Fixture()
    {
        core::BasicString<char8_t> failure;
        made = CreateSelfSignedCertificate(u8"localhost", CertificateTime(-1).View(), CertificateTime(30).View(),
                                           certificate, failure);
    }
};

void Feed(ITlsSession& session, core::Span<std::byte const> bytes)
{
    std::size_t const half = bytes.Size() / 2;
    core::Span<std::byte const> const pieces[] = {{bytes.Data(), half}, {bytes.Data() + half, bytes.Size() - half}};
    for (core::Span<std::byte const> const piece : pieces)
    {
        bool const failedBefore = session.State() == TlsState::Failed;
        core::ErrorCode const result = session.Receive(piece);
        if (failedBefore)
            Require(result == core::ErrorCode::Internal && session.State() == TlsState::Failed);
        std::byte plain[512];
        core::u64 const read = session.Read({plain, sizeof(plain)});
        Require(read == 0 || session.State() == TlsState::Open || session.State() == TlsState::Closed);
        core::Array<std::byte> out;
        session.TakeOutgoing(out);
    }
    (void)session.Write({});
    session.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Fixture fixture;
    if (!fixture.made)
        return 0;
    core::Span<std::byte const> const bytes{reinterpret_cast<std::byte const*>(data), size};

    TlsClientConfig client;
    client.trust = TlsTrust::FromPem(fixture.certificate.certificatePem.View());
    client.hostname = core::BasicString<char8_t>(core::StringView(u8"localhost"));
    core::UniquePtr<ITlsSession> clientSession = fixture.backend->CreateClient(client);
    Require(clientSession->State() == TlsState::Handshaking);
    Feed(*clientSession, bytes);

    TlsServerConfig server;
    server.certificatePem = fixture.certificate.certificatePem;
    server.privateKeyPem = fixture.certificate.privateKeyPem;
    core::UniquePtr<ITlsSession> serverSession = fixture.backend->CreateServer(server);
    Require(serverSession->State() == TlsState::Handshaking);
    Feed(*serverSession, bytes);
    return 0;
}
