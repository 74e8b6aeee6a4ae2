// 100,000 responses of 12 headers and a 1 KiB chunked body through the HTTP
// message parser, beside http-parser 2.9 doing the same work (each parser
// made once per response, the body gathered into one buffer).

#include "Foundation/Http/HttpMessageParser.h"
#include "PeerRatio.h"

#include <http_parser.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;

// The sanitized build runs this once as a smoke test: a tenth is enough there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kResponses = 10000;
#else
// Parses one fixed response over and over with two parsers, each given the whole text in a single
// call. Response builds the text once, and both cases borrow its bytes. Our parser gathers headers
// and body itself, while http-parser only calls back with pieces, so PeerResult and the On
// functions do the gathering for it. Both cases stop with an error at a response that does not
// complete, and they add up body sizes so that the work has a used result.
constexpr int kResponses = 100000;
#endif

std::string const& Response()
{
    static std::string const text = [] {
        std::string head = "HTTP/1.1 200 OK\r\n";
        // Eleven names here and Transfer-Encoding below make the twelve headers.
        char const* const names[] = {"Date", "Server", "Content-Type", "Cache-Control", "Vary", "ETag",
                                     "Last-Modified", "X-Request-Id", "X-Frame-Options", "Connection", "Via"};
        for (char const* name : names)
            head += std::string(name) + ": value-of-" + name + "\r\n";
        head += "Transfer-Encoding: chunked\r\n\r\n";
        std::string const chunk(256, 'b');
        // Chunk sizes are hexadecimal: 100 means 256 bytes, and four chunks give the 1024-byte
        // body.
        for (int i = 0; i < 4; ++i)
            head += "100\r\n" + chunk + "\r\n";
        // A chunk of size zero followed by an empty line ends the message; without it neither
        // parser would reach completion.
        head += "0\r\n\r\n";
        return head;
    }();
    return text;
}

void Responses_Quoravel(benchmark::State& state)
{
    std::string const& text = Response();
    core::Span<std::byte const> const bytes{reinterpret_cast<std::byte const*>(text.data()), text.size()};
    for (auto _ : state)
    {
        std::size_t body = 0;
        for (int i = 0; i < kResponses; ++i)
        {
            http::HttpMessageParser parser(http::HttpMessageParser::Mode::Response, 1 << 20);
            if (parser.Push(bytes) != http::HttpMessageParser::ParseState::Complete)
            {
                state.SkipWithError("the response did not parse");
                return;
            }
            body += parser.Body().Size();
        }
        benchmark::DoNotOptimize(body);
    }
}

// Reached by the callbacks through parser->data, one object per response.
struct PeerResult
{
    std::vector<char> body;
    std::vector<std::pair<std::string, std::string>> headers;
    // True while the latest header callback carried a name, which tells a continued name from a
    // new header.
    bool field = false;
    bool complete = false;
};

int OnHeaderField(http_parser* parser, char const* at, size_t length)
{
    auto* result = static_cast<PeerResult*>(parser->data);
    // A name may arrive in pieces. "Da" then "te" opens one pair and appends twice, giving "Date";
    // the next name after a value opens another pair.
    if (!result->field)
        result->headers.emplace_back();
    result->field = true;
    result->headers.back().first.append(at, length);
    return 0;
}

int OnHeaderValue(http_parser* parser, char const* at, size_t length)
{
    auto* result = static_cast<PeerResult*>(parser->data);
    // Marks the name as finished, so the next OnHeaderField starts a new pair.
    result->field = false;
    result->headers.back().second.append(at, length);
    return 0;
}

int OnBody(http_parser* parser, char const* at, size_t length)
{
    auto* result = static_cast<PeerResult*>(parser->data);
    // Called at least once per chunk with the framing already removed, so appending joins the four
    // chunks.
    result->body.insert(result->body.end(), at, at + length);
    return 0;
}

int OnComplete(http_parser* parser)
{
    static_cast<PeerResult*>(parser->data)->complete = true;
    return 0;
}

void Responses_HttpParser(benchmark::State& state)
{
    std::string const& text = Response();
    // Zeroed, so the callbacks not set below are null and http-parser skips them.
    http_parser_settings settings{};
    settings.on_header_field = OnHeaderField;
    settings.on_header_value = OnHeaderValue;
    settings.on_body = OnBody;
    settings.on_message_complete = OnComplete;
    for (auto _ : state)
    {
        std::size_t body = 0;
        for (int i = 0; i < kResponses; ++i)
        {
            PeerResult result;
            http_parser parser;
            http_parser_init(&parser, HTTP_RESPONSE);
            // Has to be set before http_parser_execute, because the callbacks cast this pointer
            // without a check.
            parser.data = &result;
            http_parser_execute(&parser, &settings, text.data(), text.size());
            // Completion is judged by the flag from OnComplete, not by the byte count that
            // http_parser_execute returns.
            if (!result.complete)
            {
                state.SkipWithError("http-parser did not complete the response");
                return;
            }
            body += result.body.size();
        }
        benchmark::DoNotOptimize(body);
    }
}

} // namespace

BENCHMARK(Responses_Quoravel)->Name("ChunkedResponses/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(Responses_HttpParser)->Name("ChunkedResponses/HttpParser")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
