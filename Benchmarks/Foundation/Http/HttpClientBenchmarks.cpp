// The threaded client downloading from a loopback nginx, beside libcurl's
// easy interface fetching the same files: 200 GETs of 64 KiB one after
// another, and one 16 MiB download. Both sides make a new connection per
// request (ours always closes). Wall time: the work is on the client's
// worker thread.
#include "Foundation/Http/HttpClient.h"
#include "Foundation/Http/Support/HttpPeers.h"
#include "Foundation/Tls/MbedTlsBackend.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <memory>
#include <string>

namespace
{

using namespace foundation;

// Times whole HTTP downloads from a local server through two clients. A shared Site writes the
// files and starts nginx, and the cases ask it for a URL once Up says that it runs. QuoravelFetch
// and CurlFetch each send requests in sequence, add up the body bytes and record trouble in a
// failed flag that stays set. The cases read that flag after the timing loop and then report an
// error.
constexpr int kSmallRequests = 200;

// The constructor gives up at the first step that fails and leaves nginx null, which Up reports as
// false. The destructor copes with either outcome.
struct Site
{
    std::string root;
    std::unique_ptr<http_peers::NginxServer> nginx;

    Site()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/quoravel-http-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        // mkdtemp makes the folder accessible to its owner alone; this lets an nginx worker under
        // another account enter and read it.
        chmod(folder, 0755);
        root = folder;
        http_peers::WriteTextFile(root + "/small.bin", std::string(64 * 1024, 's'));
        http_peers::WriteTextFile(root + "/large.bin", std::string(16 * 1024 * 1024, 'l'));
        // No TLS side is measured; nginx still wants a certificate for it.
        net::TlsCertificate certificate;
        core::BasicString<char8_t> failure;
        if (!net::CreateSelfSignedCertificate(u8"localhost", net::CertificateTime(-1).View(),
                                              net::CertificateTime(30).View(), certificate, failure))
            return;
        auto const text = [](core::BasicString<char8_t> const& pem)
        { return std::string(reinterpret_cast<char const*>(pem.Data()), pem.Size()); };
        nginx = std::make_unique<http_peers::NginxServer>(root, text(certificate.certificatePem),
                                                          text(certificate.privateKeyPem));
    }
    ~Site()
    {
        // The server object goes before the folder it serves. An empty root means that no folder
        // was made, so there is nothing to delete.
        nginx.reset();
        if (!root.empty())
            std::system(("rm -rf '" + root + "'").c_str());
    }
    std::string Url(char const* file) const
    {
        return "http://127.0.0.1:" + std::to_string(nginx ? nginx->httpPort : 0) + "/" + file;
    }
    bool Up() const { return nginx && nginx->httpPort != 0; }
};

Site& TheSite()
{
    // Built on the first call and shared by all the cases, so the server starts once and is torn
    // down at program exit.
    static Site site;
    return site;
}

// Sends the requests one after another, each once the previous is done.
std::size_t QuoravelFetch(http::IHttpClient& client, std::string const& url, int count, bool& failed)
{
    std::size_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        bool done = false;
        // The callback captures locals by reference; the loop below does not leave this scope
        // until done is set, so they are still alive when it runs.
        client.Send(http::HttpClientRequest::Get(core::BasicStringView<char8_t>(
                        reinterpret_cast<char8_t const*>(url.data()), url.size())),
                    [&](http::HttpClientResponse const& response)
                    {
                        failed = failed || !response.Ok() || response.status != 200;
                        total += response.body.Size();
                        done = true;
                    });
        // Polls without sleeping, so no sleep interval is added to the measured time.
        while (!done)
            client.Pump();
    }
    return total;
}

std::size_t CollectCurl(char* data, std::size_t size, std::size_t count, void* user)
{
    // curl delivers a body in pieces, so each one is appended. Returning a number other than size
    // * count would make curl abort the transfer.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t CurlFetch(CURL* curl, std::string const& url, int count, bool& failed)
{
    std::size_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectCurl);
        // body is new for each request, so its address has to be set again each time.
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        // Like ours: one connection per request.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        long status = 0;
        // Once failed is true the || skips curl_easy_perform, so the remaining requests are not
        // sent.
        failed = failed || curl_easy_perform(curl) != CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        failed = failed || status != 200;
        total += body.size();
    }
    return total;
}

template <bool Large>
void Downloads_Quoravel(benchmark::State& state)
{
    if (!TheSite().Up())
    {
        state.SkipWithError("nginx is not installed or did not start");
        return;
    }
    // Created outside the timing loop, so only the requests are measured.
    core::UniquePtr<http::IHttpClient> client = http::CreateHttpClient(core::DefaultAllocator(), nullptr, {});
    std::string const url = TheSite().Url(Large ? "large.bin" : "small.bin");
    bool failed = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(QuoravelFetch(*client, url, Large ? 1 : kSmallRequests, failed));
    if (failed)
        state.SkipWithError("a download failed");
}

template <bool Large>
void Downloads_Curl(benchmark::State& state)
{
    if (!TheSite().Up())
    {
        state.SkipWithError("nginx is not installed or did not start");
        return;
    }
    // The handle is reused across requests, while CURLOPT_FORBID_REUSE in CurlFetch still closes
    // each connection.
    CURL* curl = curl_easy_init();
    std::string const url = TheSite().Url(Large ? "large.bin" : "small.bin");
    bool failed = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(CurlFetch(curl, url, Large ? 1 : kSmallRequests, failed));
    curl_easy_cleanup(curl);
    if (failed)
        state.SkipWithError("a download failed");
}

} // namespace

BENCHMARK(Downloads_Quoravel<false>)->Name("Get200x64KiB/Quoravel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Downloads_Curl<false>)->Name("Get200x64KiB/Curl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Downloads_Quoravel<true>)->Name("Get16MiB/Quoravel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Downloads_Curl<true>)->Name("Get16MiB/Curl")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Must run before other curl calls and, to be portable, before other threads exist. The
    // matching cleanup waits until the cases have released their handles.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int const result = quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5});
    curl_global_cleanup();
    return result;
}
