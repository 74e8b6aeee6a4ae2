/*
 * Checks the HTTP client's text handling: splitting a URL into its parts, resolving a redirect
 * location against a base, reading header text, and refusing request text that would break the
 * request's layout. Fixed tables come first, each row run through one shared loop. Where libcurl
 * is built in, seeded random URLs are then read by both parsers and compared part by part. The
 * resolver takes an already parsed base and returns text, so the random test parses that text
 * again before comparing. The fixed tables compare it as written.
 */
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpUrl.h"
#include "Support/HttpTestText.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#if QUORAVEL_HAVE_CURL
#include <curl/curl.h>
#endif

namespace
{

using namespace foundation;
using http_test::Str;
using http_test::U8;

// One row of the table. A refused row needs only text and error, since the loop moves on before it
// looks at the other fields. An accepted row leaves error empty because the loop checks a marker
// text instead.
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
        // A marker put in before the call: a successful parse must leave the caller's error text
        // untouched, so clearing it would fail the check below.
        core::BasicString<char8_t> error(u8"before");
        bool const ok = http::ParseHttpUrl(U8(c.text).View(), url, error);
        // A wrong verdict ends the test here, since neither the parts nor the error would mean
        // anything after it.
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
    // The resolved text is compared byte for byte, so the spelling of the scheme and the presence
    // of a port count here.
    struct ResolveCase
    {
        std::string base;
        std::string location;
        std::string resolved;
    };
    // The port is written out only when it differs from the default of the base's scheme: https
    // with 443 loses it, http with 443 keeps it. "//cdn/x" takes just the scheme, so the base's
    // port 81 is not carried over to the new host. The base's query goes before the last slash is
    // sought: "/dir/page?q=/z/y" has the directory "/dir/", where a search of the whole text would
    // stop inside the query. Dot segments and fragments of the location pass through unchanged.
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
    // Pins the defaults that a caller gets without setting anything. The body limit of 16777216
    // bytes is 16 * 1024 * 1024.
    http::HttpClientRequest const get = http::HttpClientRequest::Get(u8"http://h/");
    EXPECT_EQ(Str(get.method.View()), "GET");
    EXPECT_TRUE(get.headers.IsEmpty());
    EXPECT_EQ(get.timeoutSeconds, 30.0f);
    EXPECT_EQ(get.maxRedirects, 5u);
    EXPECT_EQ(get.maxResponseBytes, 16777216u);

    // An empty body must not suppress the Content-Type header.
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
    // Ok() tells whether the exchange itself worked, not whether the server was content: a 404
    // passes, and a set error text fails. Callers that care about the status have to test it
    // themselves.
    EXPECT_TRUE(response.Ok());
    response.error = core::BasicString<char8_t>(u8"cancelled");
    EXPECT_FALSE(response.Ok());
    response.headers.PushBack(http::HttpHeader{U8("X-One"), U8("1")});
    // Names are matched without regard to case. An absent header gives an empty value, so
    // emptiness alone does not tell it from a header that was sent empty.
    EXPECT_EQ(Str(response.Header(u8"x-one")), "1");
    EXPECT_TRUE(response.Header(u8"x-two").IsEmpty());
}

TEST(HttpUrlTests, HeaderTextBecomesHeadersAsWritten)
{
    core::Array<http::HttpHeader> headers;
    // Lines end at "\n", and a "\r" before it is dropped. The blank line and the one without a
    // colon are skipped without ending the read, so "D" is still found. Only leading spaces leave
    // the value: "  x " becomes "x ", and the tab stays. An empty name is kept, and the last line
    // counts without a line break.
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
        // A std::string can carry a NUL byte. The row that tests one passes the length 3, because
        // building it from the bare literal would stop at the NUL and leave a harmless "a".
        std::string value;
        bool allowed;
    };
    // A lone "\r" or "\n" is enough for refusal, not just the pair. A space in the method would
    // shift the parts of the request line, and a colon or space in a name would change where the
    // name ends. An empty method, an empty name and a lower-case method are all let through, so
    // this check does not replace one for sensible values.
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

TEST(HttpUrlTests, ResolvesTheReferenceExamplesOfUriSyntax)
{
    // The normal examples of RFC 3986, 5.4.1, that hold no dot segment and
    // do not start with "?" or "#" (those two keep only the directory here).
    http::HttpUrl base;
    core::BasicString<char8_t> error;
    ASSERT_TRUE(http::ParseHttpUrl(u8"http://a/b/c/d;p?q", base, error));
    struct Example
    {
        char const* reference;
        char const* target;
    };
    for (Example const example :
         {Example{"g", "http://a/b/c/g"}, Example{"g/", "http://a/b/c/g/"}, Example{"/g", "http://a/g"},
          Example{"//g", "http://g"}, Example{"g?y", "http://a/b/c/g?y"}, Example{"g#s", "http://a/b/c/g#s"},
          Example{"g?y#s", "http://a/b/c/g?y#s"}, Example{";x", "http://a/b/c/;x"}, Example{"g;x", "http://a/b/c/g;x"},
          Example{"g;x?y#s", "http://a/b/c/g;x?y#s"}})
        EXPECT_EQ(Str(http::ResolveHttpLocation(base, U8(example.reference).View()).View()), example.target)
            << example.reference;
}

#if QUORAVEL_HAVE_CURL
// libcurl's reading of a URL: host, port (the scheme's when none) and the
// path with its query; empty when it refuses the text.
struct CurlUrl
{
    bool ok = false;
    std::string host;
    int port = 0;
    std::string path;
    std::string whole;
};

// Gives an empty string both for a part the URL lacks and for a failed read, so callers cannot
// tell the two apart.
std::string CurlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return {};
    // libcurl allocates the text for the caller: it is copied first and then released with
    // curl_free, as curl's own allocator may differ from the program's.
    std::string out(text);
    curl_free(text);
    return out;
}

// Setting a second URL on a handle that already holds one makes libcurl resolve it against the
// first, so a single call covers both parsing and redirect resolution. CURLU_PATH_AS_IS stops it
// from squashing dot segments.
CurlUrl CurlRead(std::string const& text, std::string const& base = {})
{
    CurlUrl out;
    CURLU* url = curl_url();
    if (!base.empty() && curl_url_set(url, CURLUPART_URL, base.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
    {
        curl_url_cleanup(url);
        return out;
    }
    out.ok = curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
    if (out.ok)
    {
        out.host = CurlPart(url, CURLUPART_HOST);
        // Without CURLU_DEFAULT_PORT a URL that names no port would yield an empty part here, and
        // atoi would turn that into 0 instead of 80 or 443.
        out.port = std::atoi(CurlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
        out.path = CurlPart(url, CURLUPART_PATH);
        std::string const query = CurlPart(url, CURLUPART_QUERY);
        // libcurl returns the query without its "?", while HttpUrl keeps path and query in one
        // text, so the mark is put back. The fragment is left out on both sides.
        if (!query.empty())
            out.path += "?" + query;
        out.whole = CurlPart(url, CURLUPART_URL);
    }
    curl_url_cleanup(url);
    return out;
}

// Absolute URLs that RFC 3986, libcurl and this client read alike: no IPv6,
// no dot or empty segment (libcurl 7.88 merges "//" away), no empty port or
// query, names and paths of unreserved and sub-delimiter bytes.
std::string RandomUrl(std::mt19937& random)
{
    // Both bounds are inclusive. The standard fixes the output of mt19937 but not that of the
    // distribution, so a seed repeats the same URLs with one standard library but may give others
    // with another.
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto word = [&](char const* alphabet, int low, int high)
    {
        std::string const letters(alphabet);
        std::string out;
        for (int i = pick(low, high); i > 0; --i)
            out += letters[static_cast<std::size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
        return out;
    };
    // Mixed case checks that the scheme is recognised whatever its spelling.
    char const* const schemes[] = {"http", "https", "HTTP", "Https"};
    std::string url = std::string(schemes[pick(0, 3)]) + "://";
    if (pick(0, 3) == 0)
        url += word("abcxyz019", 1, 6) + (pick(0, 1) ? ":" + word("abc019", 1, 6) : "") + "@";
    // One host in four is a dotted IPv4 address. In the names each label opens with a letter, so
    // none can be read as a number.
    if (pick(0, 3) == 0)
        url += std::to_string(pick(1, 254)) + "." + std::to_string(pick(0, 255)) + "." + std::to_string(pick(0, 255)) +
               "." + std::to_string(pick(1, 254));
    else
        for (int label = pick(1, 3); label > 0; --label)
            url += word("abcdefghijklmnopqrstuvwxyzABCXYZ", 1, 1) + word("abcxyz019-", 0, 7) + (label > 1 ? "." : "");
    // Port 0 is left out of the range because the parser refuses it.
    if (pick(0, 2) == 0)
        url += ":" + std::to_string(pick(1, 65535));
    // Leaves out '/', '?' and '#', which would end the segment early, and '%', so no escapes come
    // into play.
    char const* const pathBytes = "abcdefghijklmnopqrstuvwxyzABCXYZ0123456789-_~!$&'()*+,;=:@";
    for (int segment = pick(0, 4); segment > 0; --segment)
    {
        std::string name = word(pathBytes, 1, 8);
        if (name == "." || name == "..")
            name += "x";
        url += "/" + name;
    }
    if (pick(0, 2) == 0)
        url += "?" + word("abcxyz019=&/?:@", 1, 10);
    if (pick(0, 3) == 0)
        url += "#" + word("abcxyz019/?", 0, 6);
    return url;
}
#endif

TEST(HttpUrlTests, ReadsRandomUrlsAsLibcurlDoes)
{
#if QUORAVEL_HAVE_CURL
    std::mt19937 random(20261231);
    for (int round = 0; round < 3000; ++round)
    {
        std::string const text = RandomUrl(random);
        SCOPED_TRACE(text);
        CurlUrl const peer = CurlRead(text);
        ASSERT_TRUE(peer.ok) << "libcurl refused the generated URL";
        http::HttpUrl url;
        core::BasicString<char8_t> error;
        ASSERT_TRUE(http::ParseHttpUrl(U8(text).View(), url, error)) << Str(error.View());
        // Index 4 is the byte after "http": an 's' in either case for https, the ':' otherwise.
        EXPECT_EQ(url.secure, text[4] == 's' || text[4] == 'S');
        EXPECT_EQ(Str(url.host.View()), peer.host);
        EXPECT_EQ(url.port, peer.port);
        EXPECT_EQ(Str(url.path.View()), peer.path);
    }
#else
    GTEST_SKIP() << "libcurl (libcurl4-openssl-dev) is not installed";
#endif
}

TEST(HttpUrlTests, ResolvesRandomLocationsAsLibcurlDoes)
{
#if QUORAVEL_HAVE_CURL
    std::mt19937 random(1231);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 2000; ++round)
    {
        // libcurl 7.88 merges a relative name into a base's fragment, which
        // RFC 3986 (5.2.2) drops: the bases here have none.
        std::string baseText = RandomUrl(random);
        // Without a '#', find gives npos and substr keeps the whole text.
        baseText = baseText.substr(0, baseText.find('#'));
        // Locations where both readings agree: absolute URLs, network paths,
        // absolute paths and relative names without dot segments.
        std::string location = RandomUrl(random);
        std::size_t const authority = location.find("://") + 3;
        // 0 falls to the default and keeps the absolute URL.
        switch (pick(0, 3))
        {
        case 1: location = location.substr(authority - 2); break;
        case 2:
            // With no path, query or fragment the search gives npos, and substr would throw on it.
            // The minimum turns that into the size and so into an empty text, which the next line
            // makes "/". A bare "?q" becomes "/?q" in the same way.
            location = location.substr(std::min(location.size(), location.find_first_of("/?#", authority)));
            location = location.rfind('/', 0) == 0 ? location : "/" + location;
            break;
        case 3: location = "n" + std::to_string(round) + (pick(0, 1) ? "/x?q=" + std::to_string(round) : ""); break;
        default: break;
        }
        SCOPED_TRACE(baseText + " + " + location);
        http::HttpUrl base;
        core::BasicString<char8_t> error;
        ASSERT_TRUE(http::ParseHttpUrl(U8(baseText).View(), base, error));
        std::string const resolved = Str(http::ResolveHttpLocation(base, U8(location).View()).View());
        CurlUrl const peer = CurlRead(location, baseText);
        ASSERT_TRUE(peer.ok) << "libcurl refused the generated location";
        http::HttpUrl ours;
        // The parts are compared rather than the text, since the resolved text may still hold user
        // info, a fragment or a scheme in capitals, none of which is under test here.
        ASSERT_TRUE(http::ParseHttpUrl(U8(resolved).View(), ours, error)) << resolved;
        EXPECT_EQ(Str(ours.host.View()), peer.host) << resolved;
        EXPECT_EQ(ours.port, peer.port) << resolved;
        EXPECT_EQ(Str(ours.path.View()), peer.path) << resolved;
    }
#else
    GTEST_SKIP() << "libcurl (libcurl4-openssl-dev) is not installed";
#endif
}

} // namespace
