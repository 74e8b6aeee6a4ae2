// One request of the client against outside servers on loopback: the python
// fixture captures the bytes we send exactly; nginx serves HTTP and HTTPS.
#include "Foundation/Http/HttpClient.h"
#include "Foundation/Tls/MbedTlsBackend.h"
#include "Foundation/Tls/TlsBackend.h"
#include "Support/HttpPeers.h"
#include "Support/HttpTestText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using http_test::Exchange;
using http_test::Str;
using http_test::U8;

// gtest makes a new fixture object for each test, so every test has its own server and client and
// no state passes between them.
class HttpExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 means the server did not start. Skipping in SetUp keeps the test body from
        // running, so the bodies need no check of their own.
        if (server.port == 0)
            GTEST_SKIP() << "python3 is not installed, so the fixture server cannot run";
    }

    http::HttpClientResponse Run(http::HttpClientRequest request)
    {
        return Exchange(*client, std::move(request));
    }
    http::HttpClientRequest Request(char const* method, std::string const& path)
    {
        http::HttpClientRequest request = http::HttpClientRequest::Get(U8(server.Url(path)).View());
        // The verb is overwritten after Get has built the request, so a test can send any text as
        // the method, even one that is not a valid token.
        request.method = U8(method);
        return request;
    }
    // The request bytes the fixture saw, from its echo.
    std::string Echoed(http::HttpClientRequest request)
    {
        // This is the final response after any redirects, so for a redirected request the echo
        // shows the last request sent, not the first.
        http::HttpClientResponse const response = Run(std::move(request));
        // Comparing the error with an empty string, rather than testing Ok(), prints the client's
        // message when the exchange fails.
        EXPECT_EQ(Str(response.error.View()), "");
        EXPECT_EQ(response.status, 200);
        return Str(response.body);
    }
    std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n"; }

    // Declared before the client, so the client is destroyed first, while the server still exists.
    http_peers::FixtureServer server;
    // The null argument is the TLS backend: this client speaks plain HTTP only, which the https
    // case among the failures relies on.
    core::UniquePtr<http::IHttpClient> client = http::CreateHttpClient(core::DefaultAllocator(), nullptr, {});
};

TEST_F(HttpExchange, SendsTheRequestBytesExactly)
{
    // The headers the client adds by itself, in the order it sends them. The comparisons below
    // cover the whole request, so a new, dropped or reordered header fails them.
    std::string const fixed = "User-Agent: QuoravelEngine/0.1.0-beta.4\r\nAccept-Encoding: identity\r\n"
                              "Connection: close\r\n";
    EXPECT_EQ(Echoed(Request("GET", "/echo?q=1")), "GET /echo?q=1 HTTP/1.1\r\n" + HostLine() + fixed + "\r\n");
    // A POST without a body still states a length of 0, whereas GET and DELETE without one send no
    // Content-Length.
    EXPECT_EQ(Echoed(Request("POST", "/echo")),
              "POST /echo HTTP/1.1\r\n" + HostLine() + fixed + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(Echoed(Request("DELETE", "/echo")), "DELETE /echo HTTP/1.1\r\n" + HostLine() + fixed + "\r\n");
    // The method goes out in the case it was given, and still gets the zero length.
    EXPECT_EQ(Echoed(Request("patch", "/echo")),
              "patch /echo HTTP/1.1\r\n" + HostLine() + fixed + "Content-Length: 0\r\n\r\n");

    // A body brings a Content-Length even on a GET.
    http::HttpClientRequest withBody = Request("GET", "/echo");
    withBody.body.Resize(3, std::byte{'a'});
    EXPECT_EQ(Echoed(std::move(withBody)),
              "GET /echo HTTP/1.1\r\n" + HostLine() + fixed + "Content-Length: 3\r\n\r\naaa");

    // Host, Content-Length and Connection belong to the client: the caller's values are dropped
    // whatever their case, so the false length of 99 never reaches the wire. A caller's user-agent
    // replaces the default one and stands among the caller's headers with its own spelling.
    http::HttpClientRequest headers = Request("GET", "/echo");
    for (auto const& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"host", "elsewhere"}, {"Content-Length", "99"}, {"CONNECTION", "keep-alive"},
             {"user-agent", "mine/1"}, {"X-Keep", "kept value"}})
        headers.headers.PushBack(http::HttpHeader{U8(name), U8(value)});
    EXPECT_EQ(Echoed(std::move(headers)),
              "GET /echo HTTP/1.1\r\n" + HostLine() +
                  "Accept-Encoding: identity\r\nConnection: close\r\nuser-agent: mine/1\r\nX-Keep: kept value\r\n\r\n");
}

TEST_F(HttpExchange, HostCarriesThePortOnlyWhenItIsNotTheDefault)
{
    // localhost on the fixture's port: the Host line names it with the port.
    std::string const echoed =
        Echoed(http::HttpClientRequest::Get(U8("http://localhost:" + std::to_string(server.port) + "/echo").View()));
    // The line breaks on both sides make this match a complete header line, so a longer port that
    // merely begins with the same digits would not pass.
    EXPECT_NE(echoed.find("\r\nHost: localhost:" + std::to_string(server.port) + "\r\n"), std::string::npos) << echoed;
}

TEST_F(HttpExchange, ResponsesEndAsTheirFramingSays)
{
    // A HEAD response states the length a GET would have but carries no body. A client that waited
    // for those 100000 bytes would end in an error instead of status 200.
    http::HttpClientResponse const head = Run(Request("HEAD", "/head"));
    EXPECT_EQ(Str(head.error.View()), "");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(Str(head.Header(u8"Content-Length")), "100000");
    EXPECT_TRUE(head.body.IsEmpty());

    http::HttpClientResponse const toClose = Run(Request("GET", "/close"));
    EXPECT_EQ(Str(toClose.error.View()), "");
    EXPECT_EQ(Str(toClose.body), "until the end");
    // Without a redirect the final URL is the one requested.
    EXPECT_EQ(Str(toClose.finalUrl.View()), server.Url("/close"));

    http::HttpClientResponse const chunked = Run(Request("GET", "/chunked"));
    // The three pieces come out joined, with no trace of the chunk framing.
    EXPECT_EQ(Str(chunked.body), "first second third");

    http::HttpClientResponse const missing = Run(Request("GET", "/nothing"));
    // Ok() is about the exchange, not the status: a 404 is a complete response. Only a failed
    // exchange has an error text and status 0.
    EXPECT_TRUE(missing.Ok());
    EXPECT_EQ(missing.status, 404);
}

TEST_F(HttpExchange, AHeadThatArrivesInPiecesIsReadWhateverFollowsIt)
{
    // Framing does not depend on how TCP cuts the bytes: curl reads these
    // responses whole, the status line first on its own and then the rest of
    // the head with a body that fills whole reads.
    for (int size : {100, 16384, 20000, 100000})
    {
        SCOPED_TRACE(size);
        std::string const path = "/splithead/" + std::to_string(size);
        // curl cross-checks the fixture server: if it disagrees, the server's output is at fault
        // and not our client. Where it is not installed, only that half is left out.
        if (access("/usr/bin/curl", X_OK) == 0)
        {
            http_peers::Child curl;
            ASSERT_TRUE(curl.Spawn({"/usr/bin/curl", "-s", "--max-time", "10", server.Url(path)}));
            // At least ten seconds of waiting in steps of 1 ms, in line with the limit given to
            // curl itself, so a stuck child cannot hang the test.
            for (int i = 0; i < 10000 && curl.Running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(curl.Output().size(), static_cast<std::size_t>(size));
        }
        http::HttpClientResponse const response = Run(Request("GET", path));
        EXPECT_EQ(Str(response.error.View()), "");
        EXPECT_EQ(response.status, 200);
        // The whole body must arrive whichever read its first bytes came with; bytes received
        // together with the head count as well.
        EXPECT_EQ(response.body.Size(), static_cast<core::usize>(size));
    }
}

TEST_F(HttpExchange, InterimResponsesArePassedOverForTheFinalOne)
{
    // RFC 9110 15.2: a client reads past 1xx responses it did not ask for;
    // curl gives the final response's body.
    for (char const* path : {"/interim/together", "/interim/apart"})
    {
        SCOPED_TRACE(path);
        if (access("/usr/bin/curl", X_OK) == 0)
        {
            http_peers::Child curl;
            ASSERT_TRUE(curl.Spawn({"/usr/bin/curl", "-s", "--max-time", "10", server.Url(path)}));
            for (int i = 0; i < 10000 && curl.Running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(curl.Output(), "arrived");
        }
        http::HttpClientResponse const response = Run(Request("GET", path));
        EXPECT_EQ(Str(response.error.View()), "");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(Str(response.body), "arrived");
        // Fields of an interim response must not be merged into the final one, so no Link header
        // may be visible here.
        EXPECT_EQ(Str(response.Header(u8"Link")), "");

        http::HttpClientResponse const head = Run(Request("HEAD", path));
        EXPECT_EQ(head.status, 200);
        // "arrived" has 7 bytes. The length must come from the final head, and the missing body
        // must not be waited for.
        EXPECT_EQ(Str(head.Header(u8"Content-Length")), "7");
        EXPECT_TRUE(head.body.IsEmpty());
    }
}

TEST_F(HttpExchange, RedirectsChangeMethodsAndDropCredentialsAcrossHosts)
{
    // After a 302 a POST is repeated as a GET without its body, so the 4 bytes and their
    // Content-Length both disappear.
    http::HttpClientRequest post = Request("POST", "/redirect/302?to=/echo");
    post.body.Resize(4, std::byte{'b'});
    std::string echoed = Echoed(std::move(post));
    // rfind with position 0 can only match at the start, so this tests the prefix without
    // searching the rest.
    EXPECT_EQ(echoed.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echoed;
    EXPECT_EQ(echoed.find("Content-Length"), std::string::npos);

    // A 307 keeps method and body, so the client must still hold the 4 bytes when it sends the
    // second request.
    http::HttpClientRequest repeat = Request("POST", "/redirect/307?to=/echo");
    repeat.body.Resize(4, std::byte{'b'});
    echoed = Echoed(std::move(repeat));
    EXPECT_EQ(echoed.rfind("POST /echo HTTP/1.1\r\n", 0), 0u) << echoed;
    EXPECT_NE(echoed.find("Content-Length: 4\r\n\r\nbbbb"), std::string::npos) << echoed;

    // A 303 turns a PUT into a GET as well.
    http::HttpClientRequest see = Request("PUT", "/redirect/303?to=/echo");
    echoed = Echoed(std::move(see));
    EXPECT_EQ(echoed.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echoed;

    // Sends two credential headers and a neutral one through a 302 to the given target and returns
    // what the target received. The lower-case "authorization" checks that names are matched
    // without regard to case.
    auto const credentialed = [&](std::string const& to)
    {
        http::HttpClientRequest request = Request("GET", "/redirect/302?to=" + to);
        request.headers.PushBack(http::HttpHeader{U8("Cookie"), U8("c=1")});
        request.headers.PushBack(http::HttpHeader{U8("authorization"), U8("secret")});
        request.headers.PushBack(http::HttpHeader{U8("X-Other"), U8("o")});
        return Echoed(std::move(request));
    };
    // A relative target stays on the same host, so all three headers are sent again, in their
    // order.
    echoed = credentialed("/echo");
    EXPECT_NE(echoed.find("Cookie: c=1\r\nauthorization: secret\r\nX-Other: o\r\n"), std::string::npos) << echoed;
    echoed = credentialed("http://localhost:" + std::to_string(server.port) + "/echo");
    EXPECT_EQ(echoed.find("Cookie"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("authorization"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("X-Other: o\r\n"), std::string::npos) << echoed;

    // Each hop lowers the number by one, so /hops/5 takes exactly the five redirects allowed by
    // default and ends at /hops/0. /hops/6 needs a sixth and fails without a status.
    http::HttpClientResponse const five = Run(Request("GET", "/hops/5"));
    EXPECT_EQ(Str(five.body), "arrived");
    EXPECT_EQ(Str(five.finalUrl.View()), server.Url("/hops/0"));
    http::HttpClientResponse const six = Run(Request("GET", "/hops/6"));
    EXPECT_EQ(Str(six.error.View()), "too many redirects (more than 5)");
    EXPECT_EQ(six.status, 0);

    http::HttpClientRequest off = Request("GET", "/hops/1");
    // A limit of 0 means redirects are not followed, which is no error: the caller gets the 302
    // itself with its Location unresolved.
    off.maxRedirects = 0;
    http::HttpClientResponse const unfollowed = Run(std::move(off));
    EXPECT_EQ(unfollowed.status, 302);
    EXPECT_EQ(Str(unfollowed.Header(u8"Location")), "/hops/0");
}

TEST_F(HttpExchange, FailuresEndTheExchangeWithTheirText)
{
    http::HttpClientRequest slow = Request("GET", "/slowhop/1");
    // The message prints the seconds without a fraction, so 1.0f reads "1 s".
    slow.timeoutSeconds = 1.0f;
    EXPECT_EQ(Str(Run(std::move(slow)).error.View()), "timed out after 1 s");

    // The limit is inclusive: exactly 1000 bytes pass, 1001 fail.
    http::HttpClientRequest fits = Request("GET", "/size/1000");
    fits.maxResponseBytes = 1000;
    EXPECT_EQ(Run(std::move(fits)).body.Size(), 1000u);
    http::HttpClientRequest over = Request("GET", "/size/1001");
    over.maxResponseBytes = 1000;
    EXPECT_EQ(Str(Run(std::move(over)).error.View()), "the response is larger than 1000 bytes");

    EXPECT_EQ(Str(Run(http::HttpClientRequest::Get(u8"https://127.0.0.1/")).error.View()),
              "https needs a TLS backend, and this client has none");
    // The .invalid domain is reserved and never resolves, so this fails at the name lookup with or
    // without a network.
    EXPECT_EQ(Str(Run(http::HttpClientRequest::Get(u8"http://no-such-host.invalid/")).error.View()),
              "'no-such-host.invalid' could not be found");
    EXPECT_EQ(Str(Run(http::HttpClientRequest::Get(u8"mailto:x")).error.View()),
              "'mailto:x' is not an http:// or https:// URL");
    // Nothing listens on this port, so the connection itself fails. Status 0 says that no response
    // was received, as opposed to an error status from a server.
    int const closed = http_peers::FreePort();
    http::HttpClientResponse const refused =
        Run(http::HttpClientRequest::Get(U8("http://127.0.0.1:" + std::to_string(closed) + "/").View()));
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.status, 0);
}

TEST_F(HttpExchange, ALineBreakInTheRequestIsRefusedBeforeAnythingIsSent)
{
    // The same text is expected for each place below, so callers cannot tell from it which part of
    // the request was at fault.
    std::string const refused = "the request holds a line break or a byte HTTP does not allow: refused";
    http::HttpClientRequest value = Request("GET", "/echo");
    // Written out unchecked, this value would end its header line and begin a second request on
    // the same connection.
    value.headers.PushBack(http::HttpHeader{U8("X-Note"), U8("a\r\nGET /smuggled HTTP/1.1")});
    EXPECT_EQ(Str(Run(std::move(value)).error.View()), refused);
    // The method opens the request line, so a line break there could complete that line and add
    // headers of its own.
    http::HttpClientRequest method = Request("GET /x HTTP/1.1\r\nX:", "/echo");
    EXPECT_EQ(Str(Run(std::move(method)).error.View()), refused);
    http::HttpClientRequest name = Request("GET", "/echo");
    // Names are checked as well as values; this one would split into two headers.
    name.headers.PushBack(http::HttpHeader{U8("X-A: b\r\nX-C"), U8("d")});
    EXPECT_EQ(Str(Run(std::move(name)).error.View()), refused);
    // A redirect whose Location carries a lone CR into the next request's path.
    EXPECT_EQ(Str(Run(Request("GET", "/redirect/302?to=/echo%0DX-Injected:%201")).error.View()), refused);
}

class HttpExchangeNginx : public ::testing::Test
{
protected:
    static std::string Pem(core::BasicString<char8_t> const& text) { return Str(text.View()); }
};

TEST_F(HttpExchangeNginx, GetsOverHttpAndHttpsAndRefusesADowngrade)
{
    // The certificate is issued for localhost, which is why the https URLs below use that name and
    // not 127.0.0.1.
    net::TlsCertificate certificate;
    core::BasicString<char8_t> failure;
    ASSERT_TRUE(net::CreateSelfSignedCertificate(u8"localhost", net::CertificateTime(-1).View(),
                                                 net::CertificateTime(30).View(), certificate, failure));
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/quoravel-nginx-root-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp creates the folder for its owner only; nginx may serve files from worker processes
    // of another user, which must be able to read it.
    chmod(folder, 0755);
    std::string const root = folder;
    http_peers::WriteTextFile(root + "/index.html", "served by the outside server\n");
    {
        // The inner scope ends the server before the folder it serves is removed.
        http_peers::NginxServer nginx(root, Pem(certificate.certificatePem), Pem(certificate.privateKeyPem));
        if (nginx.httpPort == 0)
        {
            // The skip below returns from the test, so the removal at its end is not reached and
            // has to be done here.
            std::system(("rm -rf '" + root + "'").c_str());
            GTEST_SKIP() << "nginx is not installed or did not start";
        }
        // The clients receive this backend as a plain pointer, so it is declared before them and
        // destroyed after them.
        core::UniquePtr<net::ITlsBackend> const tls = net::CreateMbedTlsBackend(core::DefaultAllocator());
        // The self-signed certificate is its own root: trusting it is what lets the https request
        // below verify.
        core::UniquePtr<http::IHttpClient> const client = http::CreateHttpClient(
            core::DefaultAllocator(), tls.Get(), net::TlsTrust::FromPem(certificate.certificatePem.View()));
        for (std::string const& url : {"http://127.0.0.1:" + std::to_string(nginx.httpPort) + "/",
                                      "https://localhost:" + std::to_string(nginx.httpsPort) + "/"})
        {
            SCOPED_TRACE(url);
            http::HttpClientResponse const response = Exchange(*client, http::HttpClientRequest::Get(U8(url).View()));
            EXPECT_EQ(Str(response.error.View()), "");
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(Str(response.body), "served by the outside server\n");
        }
        // This path answers with a redirect to the http port. The client must not follow it, and
        // its error names the refused target.
        std::string const downgrade = "https://localhost:" + std::to_string(nginx.httpsPort) + "/tohttp";
        EXPECT_EQ(Str(Exchange(*client, http::HttpClientRequest::Get(U8(downgrade).View())).error.View()),
                  "an https request was redirected to http (http://127.0.0.1:" + std::to_string(nginx.httpPort) +
                      "/): refused");

        core::UniquePtr<http::IHttpClient> const untrusting =
            http::CreateHttpClient(core::DefaultAllocator(), tls.Get(), net::TlsTrust::FromPem(u8""));
        http::HttpClientResponse const unverified = Exchange(
            *untrusting,
            http::HttpClientRequest::Get(U8("https://localhost:" + std::to_string(nginx.httpsPort) + "/").View()));
        // A failed TLS check looks to the caller like a refused connection: not Ok, and no status,
        // because no HTTP response was accepted.
        EXPECT_FALSE(unverified.Ok());
        EXPECT_EQ(unverified.status, 0);
    }
    // The checks in the block above are EXPECTs, which do not return on failure, so this removal
    // runs even when one of them fails.
    std::system(("rm -rf '" + root + "'").c_str());
}

} // namespace
