// 64 MiB through a loopback pair of TLS streams (our client and server
// sessions) beside the same through plain streams, the floor of the sockets
// and buffering without encryption, and through mbedTLS's own client and
// server contexts on non-blocking sockets, the peer: the same library doing
// the same encryption without our streams and sessions around it. Both ends
// run on the measuring thread.

#include "Foundation/Tls/MbedTlsBackend.h"
#include "Foundation/Tls/NetByteStream.h"
#include "PeerRatio.h"

#include <cstring>
#include <memory>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>
#include <sys/socket.h>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::net;

// Moves kTotal bytes one way, from a client end to a server end on loopback, once per iteration,
// with all setup done before the timed loop. Transfer measures the engine's streams, encrypted or
// plain, over a pair that Connect builds; Stream_MbedTls sets up two PeerSide objects, steps their
// handshakes itself and runs a matching loop over the raw contexts. With both ends on one thread,
// no step may wait for the other end, so each does what it can and the loops alternate. A window
// of 4 MiB of unread bytes limits how far the client runs ahead.
constexpr std::size_t kTotal = 64u << 20;
// kTotal has to be a whole number of slices, here 1024: sent grows by a full slice at a time, so
// it then stops at exactly kTotal and an iteration leaves no bytes behind for the next.
constexpr std::size_t kSlice = 65536;

struct StreamPair
{
    std::unique_ptr<INetByteStream> client;
    std::unique_ptr<INetByteStream> server;
};

// A null backend selects plain streams, and certificate is read only with a backend. True means
// both ends report Ready; the sockets have then moved into the streams, which the pair owns.
bool Connect(StreamPair& pair, ITlsBackend* backend, TlsCertificate const* certificate)
{
    TcpListener listener(0, true);
    TcpSocket client = TcpSocket::Connect(u8"127.0.0.1", listener.BoundPort());
    TcpSocket accepted;
    for (int i = 0; i < 100000 && !accepted.IsOpen(); ++i)
        accepted = listener.Accept();
    if (!accepted.IsOpen())
        return false;
    if (backend == nullptr)
    {
        pair.client = std::make_unique<PlainStream>(std::move(client));
        pair.server = std::make_unique<PlainStream>(std::move(accepted));
    }
    else
    {
        TlsClientConfig clientConfig;
        clientConfig.hostname = core::BasicString<char8_t>(core::StringView(u8"localhost"));
        // The self-signed certificate is its own root: the client trusts the very PEM the server
        // presents. The host name has to be the localhost it was made out for, although the socket
        // goes to 127.0.0.1.
        clientConfig.trust = TlsTrust::FromPem(certificate->certificatePem.View());
        TlsServerConfig serverConfig;
        serverConfig.certificatePem = certificate->certificatePem;
        serverConfig.privateKeyPem = certificate->privateKeyPem;
        pair.client = std::make_unique<TlsStream>(std::move(client), backend->CreateClient(clientConfig));
        pair.server = std::make_unique<TlsStream>(std::move(accepted), backend->CreateServer(serverConfig));
    }
    // Each end's handshake waits for bytes from the other, so the two are pumped in turn until
    // both are ready. Plain streams go through the same loop.
    for (int i = 0; i < 100000; ++i)
    {
        if (!pair.client->Pump() || !pair.server->Pump())
            return false;
        if (pair.client->Ready() && pair.server->Ready())
            return true;
    }
    return false;
}

void Transfer(benchmark::State& state, bool tls)
{
    // Declared ahead of the pair and so destroyed after it, which keeps the backend alive as long
    // as the sessions it created.
    core::UniquePtr<ITlsBackend> backend;
    TlsCertificate certificate;
    if (tls)
    {
        backend = CreateMbedTlsBackend(core::DefaultAllocator());
        core::BasicString<char8_t> failure;
        if (!CreateSelfSignedCertificate(u8"localhost", CertificateTime(-1).View(), CertificateTime(1).View(),
                                         certificate, failure))
        {
            state.SkipWithError("no certificate");
            return;
        }
    }
    StreamPair pair;
    if (!Connect(pair, backend.Get(), tls ? &certificate : nullptr))
    {
        state.SkipWithError("the streams did not connect on loopback");
        return;
    }
    std::vector<std::byte> const slice(kSlice, std::byte{0x42});
    std::vector<std::byte> into(kSlice);
    for (auto _ : state)
    {
        std::size_t sent = 0;
        std::size_t received = 0;
        // received never exceeds sent, so the unsigned difference below cannot wrap. A send starts
        // only below 4 MiB unread, hence the peak stays under 4 MiB plus one slice; beyond the
        // limit a round only pumps and reads.
        while (received < kTotal)
        {
            // Sends stay well under the 8 MiB a stream lets wait.
            if (sent < kTotal && sent - received < (4u << 20))
            {
                if (pair.client->Send({slice.data(), slice.size()}) < 0)
                {
                    state.SkipWithError("send failed");
                    return;
                }
                sent += kSlice;
            }
            pair.client->Pump();
            pair.server->Pump();
            for (core::i64 n = 0; (n = pair.server->Receive({into.data(), into.size()})) > 0;)
                received += static_cast<std::size_t>(n);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotal));
}

int PeerRandom(void*, unsigned char* out, size_t length)
{
    return psa_generate_random(out, length) == PSA_SUCCESS ? 0 : -1;
}

int PeerSend(void* socket, unsigned char const* bytes, size_t count)
{
    // The pointer carries the descriptor itself, not an address. MSG_DONTWAIT keeps this call from
    // blocking, and MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    // A short count is fine: mbedTLS sends the rest later.
    ssize_t const sent = ::send(static_cast<int>(reinterpret_cast<intptr_t>(socket)), bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0)
        return static_cast<int>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK ? MBEDTLS_ERR_SSL_WANT_WRITE : -1;
}

int PeerReceive(void* socket, unsigned char* into, size_t count)
{
    ssize_t const got = ::recv(static_cast<int>(reinterpret_cast<intptr_t>(socket)), into, count, MSG_DONTWAIT);
    if (got > 0)
        return static_cast<int>(got);
    if (got == 0)
        return MBEDTLS_ERR_SSL_CONN_EOF;
    return errno == EAGAIN || errno == EWOULDBLOCK ? MBEDTLS_ERR_SSL_WANT_READ : -1;
}

// Results that ask for another call and leave the connection usable. Zero is not one of them, so a
// write that takes nothing counts as a failure.
bool Pending(int result)
{
    return result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE ||
           result == MBEDTLS_ERR_SSL_RECEIVED_NEW_SESSION_TICKET;
}

// One side of mbedTLS's own pair, with the certificate the other sides use;
// the sockets are used without blocking whatever their mode.
struct PeerSide
{
    // The context points at the config, and the config at the certificate and key, so the four
    // live and die together and the object must stay where Set ran.
    mbedtls_ssl_config config;
    mbedtls_ssl_context context;
    mbedtls_x509_crt certificate;
    mbedtls_pk_context key;

    // Initialising all four here lets the destructor free them even when Set failed halfway or
    // never ran.
    PeerSide()
    {
        mbedtls_ssl_config_init(&config);
        mbedtls_ssl_init(&context);
        mbedtls_x509_crt_init(&certificate);
        mbedtls_pk_init(&key);
    }
    ~PeerSide()
    {
        mbedtls_ssl_free(&context);
        mbedtls_ssl_config_free(&config);
        mbedtls_x509_crt_free(&certificate);
        mbedtls_pk_free(&key);
    }
    // Gives the side its role. The one certificate is the server's identity and the client's
    // trusted root. The socket is only borrowed: its descriptor goes into the context, so it must
    // stay open for as long as the context is used.
    bool Set(bool server, TlsCertificate const& pem, TcpSocket const& socket)
    {
        // mbedTLS takes PEM only with a terminating null that the length counts, so the text goes
        // through std::string and size() + 1 is passed: 700 characters are given as 701 bytes.
        std::string const chain(reinterpret_cast<char const*>(pem.certificatePem.Data()), pem.certificatePem.Size());
        std::string const privateKey(reinterpret_cast<char const*>(pem.privateKeyPem.Data()),
                                     pem.privateKeyPem.Size());
        if (mbedtls_x509_crt_parse(&certificate, reinterpret_cast<unsigned char const*>(chain.c_str()),
                                   chain.size() + 1) != 0)
            return false;
        if (mbedtls_ssl_config_defaults(&config, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                        MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
            return false;
        mbedtls_ssl_conf_rng(&config, PeerRandom, nullptr);
        mbedtls_ssl_conf_min_tls_version(&config, MBEDTLS_SSL_VERSION_TLS1_2);
        mbedtls_ssl_conf_max_tls_version(&config, MBEDTLS_SSL_VERSION_TLS1_3);
        if (server)
        {
            if (mbedtls_pk_parse_key(&key, reinterpret_cast<unsigned char const*>(privateKey.c_str()),
                                     privateKey.size() + 1, nullptr, 0, PeerRandom, nullptr) != 0 ||
                mbedtls_ssl_conf_own_cert(&config, &certificate, &key) != 0)
                return false;
        }
        else
        {
            mbedtls_ssl_conf_authmode(&config, MBEDTLS_SSL_VERIFY_REQUIRED);
            mbedtls_ssl_conf_ca_chain(&config, &certificate, nullptr);
        }
        if (mbedtls_ssl_setup(&context, &config) != 0)
            return false;
        if (!server && mbedtls_ssl_set_hostname(&context, "localhost") != 0)
            return false;
        mbedtls_ssl_set_bio(&context, reinterpret_cast<void*>(static_cast<intptr_t>(socket.Handle())), PeerSend,
                            PeerReceive, nullptr);
        return true;
    }
};

void Stream_MbedTls(benchmark::State& state)
{
    if (psa_crypto_init() != PSA_SUCCESS)
    {
        state.SkipWithError("PSA did not start");
        return;
    }
    TlsCertificate certificate;
    core::BasicString<char8_t> failure;
    if (!CreateSelfSignedCertificate(u8"localhost", CertificateTime(-1).View(), CertificateTime(1).View(),
                                     certificate, failure))
    {
        state.SkipWithError("no certificate");
        return;
    }
    TcpListener listener(0, true);
    TcpSocket clientSocket = TcpSocket::Connect(u8"127.0.0.1", listener.BoundPort());
    TcpSocket serverSocket;
    for (int i = 0; i < 100000 && !serverSocket.IsOpen(); ++i)
        serverSocket = listener.Accept();
    // The connect may still be under way, so its status is polled: 0 keeps waiting, and the check
    // below accepts nothing but 1.
    for (int i = 0; i < 100000 && clientSocket.ConnectStatus() == 0; ++i)
    {
    }
    PeerSide client;
    PeerSide server;
    if (!serverSocket.IsOpen() || clientSocket.ConnectStatus() != 1 || !client.Set(false, certificate, clientSocket) ||
        !server.Set(true, certificate, serverSocket))
    {
        state.SkipWithError("mbedTLS's pair did not start on loopback");
        return;
    }
    bool clientDone = false;
    bool serverDone = false;
    // Each call carries a handshake as far as the bytes at hand allow, so the two sides alternate.
    // A finished side is not called again, and a real error leaves its flag false for the check
    // below.
    for (int i = 0; i < 1000000 && !(clientDone && serverDone); ++i)
    {
        if (!clientDone)
        {
            int const result = mbedtls_ssl_handshake(&client.context);
            clientDone = result == 0;
            if (!clientDone && !Pending(result))
                break;
        }
        if (!serverDone)
        {
            int const result = mbedtls_ssl_handshake(&server.context);
            serverDone = result == 0;
            if (!serverDone && !Pending(result))
                break;
        }
    }
    if (!clientDone || !serverDone)
    {
        state.SkipWithError("mbedTLS's handshake did not finish");
        return;
    }
    std::vector<unsigned char> const slice(kSlice, 0x42);
    std::vector<unsigned char> into(kSlice);
    for (auto _ : state)
    {
        std::size_t sent = 0;
        std::size_t received = 0;
        std::size_t offset = 0;
        while (received < kTotal)
        {
            // The same window of unread bytes as the streams above; a record
            // may be read before the rest of its slice is written.
            if (sent < kTotal && sent + offset - received < (4u << 20))
            {
                // A write takes at most one record. With records of 16384 bytes, offset goes
                // 16384, 32768, 49152, 65536, and the slice is then counted in sent. After a
                // pending result offset is unchanged, so the next call repeats the same arguments,
                // as mbedTLS requires.
                int const wrote = mbedtls_ssl_write(&client.context, slice.data() + offset, kSlice - offset);
                if (wrote > 0)
                {
                    offset += static_cast<std::size_t>(wrote);
                    if (offset == kSlice)
                    {
                        sent += kSlice;
                        offset = 0;
                    }
                }
                else if (!Pending(wrote))
                {
                    state.SkipWithError("mbedTLS's write failed");
                    return;
                }
            }
            for (int got = 0; (got = mbedtls_ssl_read(&server.context, into.data(), into.size())) > 0;)
                received += static_cast<std::size_t>(got);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotal));
}

void Stream_Tls(benchmark::State& state)
{
    Transfer(state, true);
}

void Stream_Plain(benchmark::State& state)
{
    Transfer(state, false);
}

} // namespace

BENCHMARK(Stream_Tls)->Name("LoopbackStream64MiB/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(Stream_Plain)->Name("LoopbackStream64MiB/PlainFloor")->Unit(benchmark::kMillisecond);
BENCHMARK(Stream_MbedTls)->Name("LoopbackStream64MiB/MbedTls")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Both ends run on this thread, so its CPU time holds the encryption and the decryption alike.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 3, .threadCpuTime = true});
}
