// 64 MiB through a loopback pair of TLS streams (our client and server
// sessions) beside the same through plain streams, the floor of the sockets
// and buffering without encryption. Both ends run on the measuring thread.

#include "Foundation/Tls/MbedTlsBackend.h"
#include "Foundation/Tls/NetByteStream.h"
#include "PeerRatio.h"

#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::net;

constexpr std::size_t kTotal = 64u << 20;
constexpr std::size_t kSlice = 65536;

struct StreamPair
{
    std::unique_ptr<INetByteStream> client;
    std::unique_ptr<INetByteStream> server;
};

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
        clientConfig.trust = TlsTrust::FromPem(certificate->certificatePem.View());
        TlsServerConfig serverConfig;
        serverConfig.certificatePem = certificate->certificatePem;
        serverConfig.privateKeyPem = certificate->privateKeyPem;
        pair.client = std::make_unique<TlsStream>(std::move(client), backend->CreateClient(clientConfig));
        pair.server = std::make_unique<TlsStream>(std::move(accepted), backend->CreateServer(serverConfig));
    }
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

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 3, .threadCpuTime = true});
}
