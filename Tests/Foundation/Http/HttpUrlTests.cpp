#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpUrl.h"
#include "Support/HttpTestText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using http_test::Str;
using http_test::U8;

struct UrlCase
{
    std::string text;
    bool ok;
    bool secure = false;
    std::string host;
    int port = 0;
    std::string path;
    std::string error;
};

TEST(HttpUrlTests, ParsesAndRefusesUrls)
{
    std::vector<UrlCase> const cases = {
        {"http://example.org", true, false, "example.org", 80, "/"},
        {"HTTPS://Example.org/a?b#c", true, true, "Example.org", 443, "/a?b"},
        {"HtTp://h:8080/x", true, false, "h", 8080, "/x"},
        {"http://", false, {}, {}, 0, {}, "'http://' names no host"},
        {"https://", false, {}, {}, 0, {}, "'https://' names no host"},
        {"ftp://h/", false, {}, {}, 0, {}, "'ftp://h/' is not an http:// or https:// URL"},
        {"http:/h", false, {}, {}, 0, {}, "'http:/h' is not an http:// or https:// URL"},
        {"http://user:pw@a@host:81/p", true, false, "host", 81, "/p"},
        {"http://user@/p", false, {}, {}, 0, {}, "'http://user@/p' names no host"},
        {"http://:80/", false, {}, {}, 0, {}, "'http://:80/' names no host"},
        {"http://[::1]/", false, {}, {}, 0, {}, "an IPv6 address is not supported (the sockets are IPv4)"},
        {"http://[::1]:8080/", false, {}, {}, 0, {}, "an IPv6 address is not supported (the sockets are IPv4)"},
        {"http://h:0/", false, {}, {}, 0, {}, "'http://h:0/' has a bad port"},
        {"http://h:65536/", false, {}, {}, 0, {}, "'http://h:65536/' has a bad port"},
        {"http://h:/", false, {}, {}, 0, {}, "'http://h:/' has a bad port"},
        {"http://h:8a/", false, {}, {}, 0, {}, "'http://h:8a/' has a bad port"},
        {"http://h:0000080/", true, false, "h", 80, "/"},
        {"http://h:99999999999999999999/", false, {}, {}, 0, {}, "'http://h:99999999999999999999/' has a bad port"},
        {"http://h:65535", true, false, "h", 65535, "/"},
        {"http://h?q=1", true, false, "h", 80, "/?q=1"},
        {"http://h#frag", true, false, "h", 80, "/"},
        {"http://h/p#f?x", true, false, "h", 80, "/p"},
    };
    for (UrlCase const& c : cases)
    {
        SCOPED_TRACE(c.text);
        http::HttpUrl url;
        core::BasicString<char8_t> error(u8"before");
        bool const ok = http::ParseHttpUrl(U8(c.text).View(), url, error);
        ASSERT_EQ(ok, c.ok) << Str(error.View());
        if (!ok)
        {
            EXPECT_EQ(Str(error.View()), c.error);
            continue;
        }
        EXPECT_EQ(Str(error.View()), "before");
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(Str(url.host.View()), c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(Str(url.path.View()), c.path);
    }
}

TEST(HttpUrlTests, ResolvesRedirectLocations)
{
    struct ResolveCase
    {
        std::string base;
        std::string location;
        std::string resolved;
    };
    std::vector<ResolveCase> const cases = {
        {"http://a/b", "HTTPS://other/x", "HTTPS://other/x"},
        {"https://a/b", "http://other", "http://other"},
        {"https://a/b", "//cdn/x", "https://cdn/x"},
        {"http://a:81/b", "//cdn/x", "http://cdn/x"},
        {"https://a:8443/b", "/x", "https://a:8443/x"},
        {"https://a:443/b", "/x", "https://a/x"},
        {"http://a:80/b", "/x", "http://a/x"},
        {"http://a:443/b", "/x", "http://a:443/x"},
        {"http://a/dir/page?q=/z/y", "next", "http://a/dir/next"},
        {"http://a/page", "../up#f", "http://a/../up#f"},
        {"http://a?q", "n", "http://a/n"},
    };
    for (ResolveCase const& c : cases)
    {
        SCOPED_TRACE(c.base + " + " + c.location);
        http::HttpUrl base;
        core::BasicString<char8_t> error;
        ASSERT_TRUE(http::ParseHttpUrl(U8(c.base).View(), base, error));
        EXPECT_EQ(Str(http::ResolveHttpLocation(base, U8(c.location).View()).View()), c.resolved);
    }
}

TEST(HttpUrlTests, RequestBuildersAndResponseChecks)
{
    http::HttpClientRequest const get = http::HttpClientRequest::Get(u8"http://h/");
    EXPECT_EQ(Str(get.method.View()), "GET");
    EXPECT_TRUE(get.headers.IsEmpty());
    EXPECT_EQ(get.timeoutSeconds, 30.0f);
    EXPECT_EQ(get.maxRedirects, 5u);
    EXPECT_EQ(get.maxResponseBytes, 16777216u);

    http::HttpClientRequest const empty = http::HttpClientRequest::Post(u8"http://h/", u8"text/plain", u8"");
    EXPECT_EQ(Str(empty.method.View()), "POST");
    ASSERT_EQ(empty.headers.Size(), 1u);
    EXPECT_EQ(Str(empty.headers[0].name.View()), "Content-Type");
    EXPECT_EQ(Str(empty.headers[0].value.View()), "text/plain");
    EXPECT_TRUE(empty.body.IsEmpty());
    http::HttpClientRequest const post = http::HttpClientRequest::Post(u8"http://h/", u8"a/b", u8"xyz");
    EXPECT_EQ(Str(post.body), "xyz");

    http::HttpClientResponse response;
    response.status = 404;
    EXPECT_TRUE(response.Ok());
    response.error = core::BasicString<char8_t>(u8"cancelled");
    EXPECT_FALSE(response.Ok());
    response.headers.PushBack(http::HttpHeader{U8("X-One"), U8("1")});
    EXPECT_EQ(Str(response.Header(u8"x-one")), "1");
    EXPECT_TRUE(response.Header(u8"x-two").IsEmpty());
}

TEST(HttpUrlTests, HeaderTextBecomesHeadersAsWritten)
{
    core::Array<http::HttpHeader> headers;
    http::ParseHttpHeaderText(u8"A: 1\r\n\r\nno colon\nD:  x \n:v\nTab:\tt\nLast:end", headers);
    std::vector<std::pair<std::string, std::string>> got;
    for (http::HttpHeader const& header : headers)
        got.emplace_back(Str(header.name.View()), Str(header.value.View()));
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"A", "1"}, {"D", "x "}, {"", "v"}, {"Tab", "\tt"}, {"Last", "end"}};
    EXPECT_EQ(got, expected);
}

TEST(HttpUrlTests, RequestTextWithLineBreaksIsRefused)
{
    struct TextCase
    {
        std::string method;
        std::string host;
        std::string path;
        std::string name;
        std::string value;
        bool allowed;
    };
    std::vector<TextCase> const cases = {
        {"GET", "h", "/", "X", "y", true},
        {"", "h", "/", "", "v", true},
        {"get", "h", "/", "X", "y", true},
        {"GET /evil HTTP/1.1\r\n", "h", "/", "X", "y", false},
        {"GE T", "h", "/", "X", "y", false},
        {"GET", "h\r\nX: y", "/", "X", "y", false},
        {"GET", "h", "/a\nb", "X", "y", false},
        {"GET", "h", "/a\rb", "X", "y", false},
        {"GET", "h", "/", "X", std::string("a\0b", 3), false},
        {"GET", "h", "/", "X", "a\r\nInjected: 1", false},
        {"GET", "h", "/", "X: y", "z", false},
        {"GET", "h", "/", "X Y", "z", false},
        {"GET", "h", "/", "X\n", "z", false},
    };
    for (TextCase const& c : cases)
    {
        core::Array<http::HttpHeader> headers;
        headers.PushBack(http::HttpHeader{U8(c.name), U8(c.value)});
        EXPECT_EQ(http::RequestTextAllowed(U8(c.method).View(), U8(c.host).View(), U8(c.path).View(), headers),
                  c.allowed)
            << c.method << " " << c.host << " " << c.path << " " << c.name;
    }
}

} // namespace
