/*
 * Checks the incremental HTTP/1 parser in two ways: against tables of messages with known
 * outcomes, and against http-parser on random messages. A table row is pushed piece by piece,
 * optionally followed by the peer's close, and then state, decoded body and the too-large flag are
 * compared. For the random part a generator builds a message and cuts it into pieces, both parsers
 * read the same pieces into a common result type, and the results must agree. That comparison is
 * compiled only when http-parser is available; otherwise its test skips itself.
 */
#include "Foundation/Http/HttpMessageParser.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if QUORAVEL_HAVE_HTTP_PARSER
#include <http_parser.h>
#endif

namespace
{

using namespace foundation;
using http::HttpMessageParser;
using Mode = HttpMessageParser::Mode;
using State = HttpMessageParser::ParseState;

// A view into the string's own storage, not a copy. It is good only while the string lives; a
// temporary passed inside a Push call lasts until that call has returned.
core::Span<std::byte const> Bytes(std::string const& text)
{
    return {reinterpret_cast<std::byte const*>(text.data()), text.size()};
}

// Built from pointer and size, so zero bytes in a body survive; the random bodies contain them.
std::string BodyText(HttpMessageParser& parser)
{
    return std::string(reinterpret_cast<char const*>(parser.Body().Data()), parser.Body().Size());
}

// One row of the tables: each entry of `pushes` goes to the parser in its own Push call, and the
// other fields hold the expected outcome or the parser's setup.
struct ParseCase
{
    char const* name;
    Mode mode;
    std::vector<std::string> pushes;
    // Expected after the last push, or after the close when `peerCloses` is set.
    State state;
    std::string body;
    // Tells a message refused for its size from a malformed one, since both end as Failed.
    bool tooLarge = false;
    bool peerCloses = false;
    // With the default of 100, a Content-Length of 100 passes and 101 is too large; the chunk size
    // 65 is hexadecimal for 101 and fails likewise.
    core::u64 maxBody = 100;
};

TEST(HttpMessageParserTests, FramesMessagesAsDocumented)
{
    std::string const chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Some rows rest on exact sizes. The status line with its CR LF is 17 bytes, and 17 + 16368 =
    // 16385 is one past the 16384-byte head limit. The 16000-byte head is 17 + 3 + 15976 + 4; with
    // 1000 body bytes in the same push it reaches 17000 and fails, although the body limit there
    // is 2000. 18446744073709551616 is 2 to the 64th, the first length that no longer fits. The
    // chunk size 1A is 26, the number of q bytes that follow.
    std::vector<ParseCase> const cases = {
        {"no reason phrase, read to close", Mode::Response, {"HTTP/1.1 200\r\n\r\nabc"}, State::Incomplete, "abc"},
        {"read to close ends on close", Mode::Response, {"HTTP/1.0 200 OK\r\n\r\nabc"}, State::Complete, "abc",
         false, true},
        {"204 ignores its length", Mode::Response, {"HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\nxyz"},
         State::Complete, ""},
        {"1xx has no body", Mode::Response, {"HTTP/1.1 101 Switching\r\nContent-Length: 3\r\n\r\n"}, State::Complete,
         ""},
        {"304 has no body", Mode::Response, {"HTTP/1.1 304 Not Modified\r\n\r\n"}, State::Complete, ""},
        {"gzip, chunked is chunked over a length", Mode::Response,
         {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
         State::Complete, "hello"},
        {"gzip alone fails", Mode::Response, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"}, State::Failed,
         ""},
        {"an empty transfer coding counts as none", Mode::Response,
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\nhi"},
         State::Complete, "hi"},
        {"request with a transfer coding fails", Mode::Request,
         {"POST /x HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n"}, State::Failed, ""},
        {"request length 5 drops a sixth byte", Mode::Request, {"POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\n123456"},
         State::Complete, "12345"},
        {"bytes past the length do not count towards the limit", Mode::Request,
         {"POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\n1234567890"}, State::Complete, "12345", false, false, 5},
        {"request without length has no body", Mode::Request, {"GET / HTTP/1.0\r\n\r\nzz"}, State::Complete, ""},
        {"length with a plus fails", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\n"},
         State::Failed, ""},
        {"length with an inner blank fails", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: 1 2\r\n\r\n"},
         State::Failed, ""},
        {"21 digits fail", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678901\r\n\r\n"},
         State::Failed, ""},
        {"20 digits over 64 bits fail", Mode::Response,
         {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n"}, State::Failed, ""},
        {"blanks around a length are trimmed", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: \t 2 \r\n\r\nok"},
         State::Complete, "ok"},
        {"length at the limit passes", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
         State::Incomplete, ""},
        {"length over the limit is too large", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n"},
         State::Failed, "", true},
        {"read to close over the limit is too large", Mode::Response,
         {"HTTP/1.1 200 OK\r\n\r\n", std::string(101, 'x')}, State::Failed, std::string(101, 'x'), true},
        {"chunk size with an extension", Mode::Response, {chunked + "1A;name=v\r\n" + std::string(26, 'q') + "\r\n0\r\n\r\n"},
         State::Complete, std::string(26, 'q')},
        {"chunk size with a blank between digits", Mode::Response,
         {chunked + "1 A\r\n" + std::string(26, 'q') + "\r\n0\r\n\r\n"}, State::Complete, std::string(26, 'q')},
        {"chunk size with 0x fails", Mode::Response, {chunked + "0x1A\r\n"}, State::Failed, ""},
        {"sixteen hex digits fail", Mode::Response, {chunked + "0000000000000001\r\n"}, State::Failed, ""},
        {"fifteen hex digits pass the size line", Mode::Response, {chunked + "000000000000001\r\nx"},
         State::Incomplete, ""},
        {"empty size line fails", Mode::Response, {chunked + "\r\n"}, State::Failed, ""},
        {"trailers are skipped", Mode::Response, {chunked + "5\r\nhello\r\n0\r\nX-Trailer: 1\r\n\r\nafter"},
         State::Complete, "hello"},
        {"no CR LF after chunk data fails", Mode::Response, {chunked + "5\r\nhelloXY"}, State::Failed, "hello"},
        {"a chunk over the limit is too large", Mode::Response, {chunked + "65\r\n"}, State::Failed, "", true},
        {"chunks across pushes", Mode::Response, {chunked + "3\r\nab", "c\r\n2", "\r\nde\r\n0\r\n", "\r\n"},
         State::Complete, "abcde"},
        {"declared body one short fails on close", Mode::Response, {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabc"},
         State::Failed, "abc", false, true},
        {"unfinished head fails on close", Mode::Response, {"HTTP/1.1 200 OK\r\n"}, State::Failed, "", false, true},
        {"16385 bytes without a blank line fail", Mode::Response, {"HTTP/1.1 200 OK\r\n" + std::string(16368, 'a')},
         State::Failed, ""},
        {"16000-byte head with 1000 body bytes fails", Mode::Response,
         {"HTTP/1.1 200 OK\r\nX: " + std::string(15976, 'a') + "\r\n\r\n" + std::string(1000, 'b')}, State::Failed,
         "", false, false, 2000},
        {"status must be digits", Mode::Response, {"HTTP/1.1 2x0 OK\r\n\r\n"}, State::Failed, ""},
        {"status over 999 fails", Mode::Response, {"HTTP/1.1 1000 OK\r\n\r\n"}, State::Failed, ""},
        {"not HTTP/1 fails", Mode::Response, {"HTTP/2 200 OK\r\n\r\n"}, State::Failed, ""},
        {"request needs two spaces", Mode::Request, {"GET /\r\n\r\n"}, State::Failed, ""},
        {"request needs a target", Mode::Request, {"GET  HTTP/1.1\r\n\r\n"}, State::Failed, ""},
        {"request needs HTTP/1.", Mode::Request, {"GET / HTTP/2\r\n\r\n"}, State::Failed, ""},
        {"a header without a colon fails", Mode::Request, {"GET / HTTP/1.1\r\nBroken\r\n\r\n"}, State::Failed, ""},
        {"a header with an empty name fails", Mode::Request, {"GET / HTTP/1.1\r\n: v\r\n\r\n"}, State::Failed, ""},
    };
    for (ParseCase const& c : cases)
    {
        HttpMessageParser parser(c.mode, c.maxBody);
        State state = State::Incomplete;
        // Keeps the result of the last push only; a failure in an earlier piece has to persist to
        // be seen here.
        for (std::string const& piece : c.pushes)
            state = parser.Push(Bytes(piece));
        if (c.peerCloses)
            parser.OnPeerClosed();
        EXPECT_EQ(parser.State(), c.state) << c.name;
        // Without a close, the value Push returned must agree with State(). After a close that
        // value is out of date, so State() is used again.
        EXPECT_EQ(c.peerCloses ? parser.State() : state, c.state) << c.name;
        // The body is compared for failed messages too: bytes decoded before the error stay
        // readable, as with hello before the missing CR LF.
        EXPECT_EQ(BodyText(parser), c.body) << c.name;
        EXPECT_EQ(parser.TooLarge(), c.tooLarge) << c.name;
    }
}

TEST(HttpMessageParserTests, FramesAmbiguousMessagesAsRfc9112Says)
{
    // Smuggling and overflow cases with the outcome RFC 9112 gives them.
    std::string const te = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // In the row with too much chunk data, abc fills the size of 3 and the d stands where CR LF is
    // due, so the parse fails with abc kept. The quoted semicolon does no harm because only the
    // size before the first semicolon matters.
    std::vector<ParseCase> const cases = {
        // 6.1: a request with both a length and a transfer coding is an error.
        {"request with length and chunked", Mode::Request,
         {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
         State::Failed, ""},
        // 6.3 (3): in a response the transfer coding overrides the length.
        {"response with length and chunked", Mode::Response,
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
         State::Complete, "abc"},
        // 6.3 (5): an invalid length is unrecoverable.
        {"negative length", Mode::Request, {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"}, State::Failed, ""},
        {"hexadecimal length", Mode::Request, {"POST / HTTP/1.1\r\nContent-Length: 0x5\r\n\r\nabcde"}, State::Failed,
         ""},
        {"list of lengths", Mode::Request, {"POST / HTTP/1.1\r\nContent-Length: 5, 6\r\n\r\nabcde"}, State::Failed,
         ""},
        // 7.1: chunk sizes must not overflow, nor take a sign.
        {"chunk size past 64 bits", Mode::Response, {te + "1ffffffffffffffff\r\nabc"}, State::Failed, ""},
        {"chunk size with a sign", Mode::Response, {te + "-5\r\nabcde\r\n0\r\n\r\n"}, State::Failed, ""},
        {"chunk data longer than its size", Mode::Response, {te + "3\r\nabcd\r\n0\r\n\r\n"}, State::Failed, "abc"},
        {"quoted extension holding a semicolon", Mode::Response, {te + "3;x=\"a;b\"\r\nabc\r\n0\r\n\r\n"},
         State::Complete, "abc"},
        // 8: a chunked body cut short is incomplete, not done.
        {"chunked body cut before the last chunk", Mode::Response, {te + "3\r\nabc\r\n"}, State::Failed, "abc", false,
         true},
        // 5.2: a server rejects a folded line.
        {"folded header line", Mode::Request, {"GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n"}, State::Failed, ""},
    };
    for (ParseCase const& c : cases)
    {
        HttpMessageParser parser(c.mode, c.maxBody);
        for (std::string const& piece : c.pushes)
            parser.Push(Bytes(piece));
        // Only the close turns the cut chunked body into a failure; until then the parser could
        // still be waiting for the next chunk.
        if (c.peerCloses)
            parser.OnPeerClosed();
        EXPECT_EQ(parser.State(), c.state) << c.name;
        EXPECT_EQ(BodyText(parser), c.body) << c.name;
        EXPECT_EQ(parser.TooLarge(), c.tooLarge) << c.name;
    }
}

TEST(HttpMessageParserTests, OneByteAtATimeEqualsOnePush)
{
    std::string const message =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nX-Twice: a\r\nx-twice: b\r\nContent-Length: 3\r\n\r\nnot";
    // The reference: the same bytes in a single push, with the same limit.
    HttpMessageParser whole(Mode::Response, 100);
    EXPECT_EQ(whole.Push(Bytes(message)), State::Complete);
    HttpMessageParser bytewise(Mode::Response, 100);
    std::size_t completedAt = 0;
    for (std::size_t i = 0; i < message.size(); ++i)
    {
        // Read before the push, so that the change from unparsed to parsed can be pinned to a
        // single byte.
        bool const headBefore = bytewise.HeadParsed();
        State const state = bytewise.Push(Bytes(message.substr(i, 1)));
        if (!headBefore && bytewise.HeadParsed())
            completedAt = i;
        // Complete may show up only at the last byte, the third of the declared body; one byte
        // earlier or later would be a framing error.
        EXPECT_EQ(state, i + 1 == message.size() ? State::Complete : State::Incomplete) << i;
    }
    // find gives the index of the first CR of the blank line, and 3 more reach its last LF. The
    // head must be done at exactly that byte.
    EXPECT_EQ(completedAt, message.find("\r\n\r\n") + 3);
    EXPECT_EQ(bytewise.Status(), whole.Status());
    EXPECT_EQ(bytewise.Status(), 404u);
    ASSERT_EQ(bytewise.Headers().Size(), whole.Headers().Size());
    EXPECT_EQ(BodyText(bytewise), "not");
    EXPECT_EQ(bytewise.BodyLength(), 3);
    // Bytes after the end of a message are dropped: the state stays Complete and the body does not
    // grow.
    EXPECT_EQ(bytewise.Push(Bytes("more")), State::Complete);
    EXPECT_EQ(BodyText(bytewise), "not");
}

TEST(HttpMessageParserTests, RequestsKeepMethodTargetAndHeaders)
{
    HttpMessageParser parser(Mode::Request, 10);
    // No length is known before the head has been read, which reads as -1. At the end of this test
    // it is 0, since a request without framing headers has no body.
    EXPECT_EQ(parser.BodyLength(), -1);
    EXPECT_EQ(parser.Push(Bytes("get /a%20b?c HTTP/1.1\r\nHost:  example \r\n folded: yes\r\n\r\n")), State::Complete);
    // The method keeps its lower case and the target its percent escape; the parser hands both on
    // as they came.
    EXPECT_EQ(parser.Method().View(), core::StringView(u8"get"));
    EXPECT_EQ(parser.Target().View(), core::StringView(u8"/a%20b?c"));
    // An assertion that stops the test, because the lines below index into the array.
    ASSERT_EQ(parser.Headers().Size(), 2u);
    EXPECT_EQ(parser.Headers()[0].value.View(), core::StringView(u8"example"));
    // Blanks around a value are trimmed, but the one at the start of this line stays in the name.
    // The line is a header of its own, not a continuation of Host.
    EXPECT_EQ(parser.Headers()[1].name.View(), core::StringView(u8" folded"));
    EXPECT_EQ(parser.BodyLength(), 0);
}

TEST(HttpMessageParserTests, NoBodyAndStreamingCountTowardsTheLimits)
{
    HttpMessageParser head(Mode::Response, 10);
    // Set before the head arrives, this overrides the declared length of 5: the message completes
    // with the head and hello is dropped.
    head.SetNoBody();
    EXPECT_EQ(head.Push(Bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")), State::Complete);
    EXPECT_EQ(head.Body().Size(), 0u);

    HttpMessageParser streamed(Mode::Response, 6);
    EXPECT_EQ(streamed.Push(Bytes("HTTP/1.1 200 OK\r\n\r\nabcd")), State::Incomplete);
    // The head is parsed by now, but a body that runs to the close has no length to report, so
    // this stays -1.
    EXPECT_EQ(streamed.BodyLength(), -1);
    core::Array<std::byte> out;
    // Sized to 50 beforehand to show that TakeBody replaces what the array held; the 4 bytes are
    // not appended to it.
    out.Resize(50);
    streamed.TakeBody(out);
    EXPECT_EQ(out.Size(), 4u);
    // Taking the body out does not reset the count. The limit is 6: 4 bytes taken plus ef make 6
    // and pass, and g makes 7 and fails.
    EXPECT_EQ(streamed.BodySoFar(), 4u);
    EXPECT_EQ(streamed.Push(Bytes("ef")), State::Incomplete);
    EXPECT_EQ(streamed.Push(Bytes("g")), State::Failed);
    EXPECT_TRUE(streamed.TooLarge());
}

TEST(HttpMessageParserTests, FindHeaderFoldsCapitalsOnlyAndTakesTheFirst)
{
    HttpMessageParser parser(Mode::Request, 0);
    // A body limit of 0 still lets a request without a body complete. The blank before the colon
    // in X-Pad stays part of that header's name.
    ASSERT_EQ(parser.Push(Bytes("GET / HTTP/1.1\r\nContent-Type: a\r\ncontent-type: b\r\nX-Pad : c\r\n\r\n")),
              State::Complete);
    struct Case
    {
        char8_t const* name;
        char8_t const* value;
    };
    // x-pad finds nothing while x-pad with its trailing blank does, and content must not match as
    // a mere prefix of Content-Type. Of the two Content-Type headers the first wins.
    for (Case const c : {Case{u8"content-type", u8"a"}, Case{u8"CONTENT-TYPE", u8"a"}, Case{u8"x-pad", nullptr},
                         Case{u8"x-pad ", u8"c"}, Case{u8"content", nullptr}})
    {
        core::StringView const found = http::FindHeader(parser.Headers(), c.name);
        if (c.value == nullptr)
        {
            // A missing header comes back as a view with null data, which is what a null `value`
            // in the table stands for. The cast is for printing: standard streams do not accept
            // char8_t text.
            EXPECT_EQ(found.Data(), nullptr) << reinterpret_cast<char const*>(c.name);
            EXPECT_EQ(found.Size(), 0u);
        }
        else
        {
            EXPECT_EQ(found, core::StringView(c.value)) << reinterpret_cast<char const*>(c.name);
        }
    }
}

TEST(HttpMessageParserTests, StatusTexts)
{
    struct Case
    {
        int status;
        char8_t const* text;
    };
    // The last two rows show the fallback: a code without a text of its own, even 0, gives Status.
    for (Case const c : {Case{200, u8"OK"}, Case{202, u8"Accepted"}, Case{204, u8"No Content"},
                         Case{400, u8"Bad Request"}, Case{401, u8"Unauthorized"}, Case{404, u8"Not Found"},
                         Case{405, u8"Method Not Allowed"}, Case{413, u8"Content Too Large"},
                         Case{500, u8"Internal Server Error"}, Case{501, u8"Not Implemented"},
                         Case{503, u8"Service Unavailable"}, Case{418, u8"Status"}, Case{0, u8"Status"}})
        EXPECT_EQ(http::HttpStatusText(c.status), core::StringView(c.text)) << c.status;
}

// What one parser made of a message: either side of the comparison.
struct Parsed
{
    // Both flags false means the message is still unfinished.
    bool complete = false;
    bool failed = false;
    unsigned status = 0;
    std::string method;
    std::string target;
    // A list rather than a map, so the comparison also covers the order of the headers and
    // repeated names.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Pushes every piece even when the message has already completed or failed, so it relies on the
// parser keeping its final state.
Parsed OurParse(Mode mode, std::vector<std::string> const& pieces, bool peerCloses, core::u64 maxBody)
{
    HttpMessageParser parser(mode, maxBody);
    for (std::string const& piece : pieces)
        parser.Push(Bytes(piece));
    if (peerCloses)
        parser.OnPeerClosed();
    Parsed out;
    out.complete = parser.State() == State::Complete;
    out.failed = parser.State() == State::Failed;
    out.status = parser.Status();
    out.method = std::string(reinterpret_cast<char const*>(parser.Method().Data()), parser.Method().Size());
    out.target = std::string(reinterpret_cast<char const*>(parser.Target().Data()), parser.Target().Size());
    for (http::HttpHeader const& header : parser.Headers())
        out.headers.emplace_back(std::string(reinterpret_cast<char const*>(header.name.Data()), header.name.Size()),
                                 std::string(reinterpret_cast<char const*>(header.value.Data()), header.value.Size()));
    out.body = BodyText(parser);
    return out;
}

// A message both readings of HTTP/1.1 frame alike: token header names (none
// of them framing or connection headers but the one chosen), values of
// visible bytes with inner blanks, one framing (a length, chunked with
// extensions and trailers, or the peer closing), split at random points.
struct RandomMessage
{
    Mode mode = Mode::Response;
    std::string text;
    // Joined in order they give `text` again. Some may be empty.
    std::vector<std::string> pieces;
    bool peerCloses = false;
};

RandomMessage MakeRandomMessage(std::mt19937& random)
{
    // Both bounds are included, so pick(0, 1) is a coin toss and an index needs the size less one.
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto word = [&](char const* alphabet, int low, int high)
    {
        std::string const letters(alphabet);
        std::string out;
        for (int i = pick(low, high); i > 0; --i)
            out += letters[static_cast<std::size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
        return out;
    };
    // Holds no colon and no blank, so the first colon in a header line is the one that ends the
    // name.
    char const* const tokenBytes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-.^_`|~";
    // Visible ASCII and bytes past it (obs-text).
    char const* const valueBytes =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"
        "\x80\xA0\xC3\xA9\xFF";
    // Any byte can occur, including zero, CR and LF, so a parser that looked for line ends inside
    // a body would lose its place.
    auto body = [&](int size)
    {
        std::string out(static_cast<std::size_t>(size), '\0');
        for (char& unit : out)
            unit = static_cast<char>(random());
        return out;
    };

    RandomMessage message;
    message.mode = pick(0, 1) == 0 ? Mode::Request : Mode::Response;
    if (message.mode == Mode::Request)
    {
        // http-parser refuses methods it does not know, so the choice is limited to names it has.
        char const* const methods[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
        message.text = std::string(methods[pick(0, 5)]) + " /" + word("abcxyz019-._~%/", 0, 12) +
                       (pick(0, 1) ? "?" + word("abc=&019", 1, 10) : "") + " HTTP/1." + (pick(0, 1) ? "1" : "0") +
                       "\r\n";
    }
    else
    {
        // Codes that rule out a body, 1xx, 204 and 304, are left out: they would end the message
        // at its head whatever framing is drawn below.
        int const statuses[] = {200, 201, 202, 206, 301, 302, 400, 404, 418, 500, 503};
        // One time in four the reason phrase is missing along with its blank, and the line ends
        // right after the code.
        message.text = std::string("HTTP/1.") + (pick(0, 1) ? "1 " : "0 ") + std::to_string(statuses[pick(0, 10)]) +
                       (pick(0, 3) ? " " + word("ABCDEFGHIJ abcdefghij", 1, 12) : "") + "\r\n";
    }
    std::vector<std::string> headers;
    for (int i = pick(0, 8); i > 0; --i)
    {
        // A value begins and ends with a visible byte, since each run of blanks is followed by
        // another word. It has at most 6 + 3 * (3 + 6) = 33 bytes, so eight such lines leave room
        // in the head for the long one below.
        std::string value = word(valueBytes, 1, 6);
        for (int part = pick(0, 3); part > 0; --part)
            value += std::string(static_cast<std::size_t>(pick(1, 3)), pick(0, 1) ? ' ' : '\t') + word(valueBytes, 1, 6);
        std::string const leading(static_cast<std::size_t>(pick(0, 2)), ' ');
        // The X- prefix keeps a random name from turning into a framing or connection header. The
        // leading blanks are not part of the value, and both parsers have to drop them.
        headers.push_back("X-" + word(tokenBytes, 1, 10) + ":" + leading + value);
    }
    // Now and then one long line, the head staying within its 16 KiB.
    if (pick(0, 9) == 0)
        headers.push_back("X-Long: " + word(valueBytes, 4000, 12000));
    // 0 is a length, 1 chunked and 2 read to close. A request draws only 0 or 1, and 1 then means
    // no framing header and no body, because our parser fails a request with a transfer coding.
    int const framing = pick(0, message.mode == Mode::Response ? 2 : 1);
    std::string content;
    std::string framed;
    if (framing == 0)
    {
        content = body(pick(0, 300));
        headers.push_back(std::string(pick(0, 1) ? "Content-Length" : "content-length") + ": " +
                          std::to_string(content.size()));
        framed = content;
    }
    else if (framing == 1 && message.mode == Mode::Response)
    {
        headers.push_back(std::string(pick(0, 1) ? "Transfer-Encoding" : "transfer-encoding") + ": chunked");
        // No chunks at all is a valid draw: the body is then empty and only the final zero-size
        // chunk is sent.
        for (int chunk = pick(0, 5); chunk > 0; --chunk)
        {
            // Now and then a chunk larger than the undecoded-input slack.
            std::string const data = body(pick(0, 19) == 0 ? pick(16385, 40000) : pick(1, 200));
            content += data;
            char digits[32];
            // Sizes come in either case of hexadecimal: 40000 is written as 9c40 or 9C40.
            std::snprintf(digits, sizeof(digits), pick(0, 1) ? "%zx" : "%zX", data.size());
            // Up to three zeros in front of at most four digits make seven, well within the
            // fifteen that our parser takes. A data chunk is never empty, as a size of zero would
            // end the body.
            std::string const size = std::string(static_cast<std::size_t>(pick(0, 3)), '0') + digits;
            // One chunk in three carries an extension, half of those with a value.
            framed += size + (pick(0, 2) ? "" : ";" + word(tokenBytes, 1, 6) + (pick(0, 1) ? "=" + word(tokenBytes, 1, 6) : "")) +
                      "\r\n" + data + "\r\n";
        }
        framed += "0\r\n";
        // Trailers are sent but belong to neither result: our parser skips them and the
        // http-parser callbacks ignore them.
        for (int trailer = pick(0, 2); trailer > 0; --trailer)
            framed += "X-" + word(tokenBytes, 1, 8) + ": " + word(valueBytes, 1, 8) + "\r\n";
        framed += "\r\n";
    }
    else if (message.mode == Mode::Response)
    {
        content = body(pick(0, 300));
        framed = content;
        // Nothing in the head marks the end of this body, so the message completes only when the
        // close is reported.
        message.peerCloses = true;
    }
    // Done after the framing header is added and before the lines are joined, so that header can
    // stand anywhere among the others.
    std::shuffle(headers.begin(), headers.end(), random);
    for (std::string const& header : headers)
        message.text += header + "\r\n";
    message.text += "\r\n" + framed;

    std::vector<std::size_t> cuts;
    // Cuts may fall at 0, at the end or twice on one spot, and each of these yields an empty
    // piece.
    for (int i = pick(0, 6); i > 0; --i)
        cuts.push_back(static_cast<std::size_t>(pick(0, static_cast<int>(message.text.size()))));
    // Bytes held before the blank line count towards the head limit, body
    // bytes in the same piece too: a long message is cut after its head.
    if (message.text.size() > HttpMessageParser::kHeadLimit)
        cuts.push_back(message.text.find("\r\n\r\n") + 4);
    // The pieces are taken from left to right. Out of order, cut - from would wrap around as an
    // unsigned number and the pieces would overlap.
    std::sort(cuts.begin(), cuts.end());
    std::size_t from = 0;
    for (std::size_t const cut : cuts)
    {
        message.pieces.push_back(message.text.substr(from, cut - from));
        from = cut;
    }
    // The rest after the last cut, or the whole text when there is none, so the list has at least
    // one entry.
    message.pieces.push_back(message.text.substr(from));
    return message;
}

#if QUORAVEL_HAVE_HTTP_PARSER
// What the http-parser callbacks build up between calls; they reach it through the parser's data
// pointer.
struct PeerParse
{
    Parsed parsed;
    bool inTrailers = false;
    // Starts as true so that the first header name opens a new entry.
    bool lastWasValue = true;
};

PeerParse& PeerOf(http_parser* parser)
{
    return *static_cast<PeerParse*>(parser->data);
}

Parsed PeerParseMessage(Mode mode, std::vector<std::string> const& pieces, bool peerCloses)
{
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    // The lambdas capture nothing, as http-parser takes plain function pointers. A target, name,
    // value or body split between pieces arrives in several calls, which is why these callbacks
    // append instead of assigning.
    settings.on_url = [](http_parser* parser, char const* at, size_t length)
    {
        PeerOf(parser).parsed.target.append(at, length);
        return 0;
    };
    settings.on_header_field = [](http_parser* parser, char const* at, size_t length)
    {
        PeerParse& peer = PeerOf(parser);
        if (peer.inTrailers)
            return 0;
        // A name that follows a value starts a new header; one that follows a name continues it.
        // With Host cut after Ho, the first call opens the entry and the second adds st to it.
        if (peer.lastWasValue)
            peer.parsed.headers.emplace_back();
        peer.lastWasValue = false;
        peer.parsed.headers.back().first.append(at, length);
        return 0;
    };
    settings.on_header_value = [](http_parser* parser, char const* at, size_t length)
    {
        PeerParse& peer = PeerOf(parser);
        // Trailers reach the same callbacks as headers, so without this check their values would
        // be added to the last real header.
        if (peer.inTrailers)
            return 0;
        peer.lastWasValue = true;
        peer.parsed.headers.back().second.append(at, length);
        return 0;
    };
    settings.on_headers_complete = [](http_parser* parser)
    {
        PeerParse& peer = PeerOf(parser);
        // From here on, a further name or value can only come from a trailer.
        peer.inTrailers = true;
        peer.parsed.status = parser->status_code;
        peer.parsed.method = parser->type == HTTP_REQUEST ? http_method_str(static_cast<http_method>(parser->method)) : "";
        // Zero matters here: http-parser takes a return of 1 from this callback to mean that no
        // body follows.
        return 0;
    };
    settings.on_body = [](http_parser* parser, char const* at, size_t length)
    {
        PeerOf(parser).parsed.body.append(at, length);
        return 0;
    };
    settings.on_message_complete = [](http_parser* parser)
    {
        PeerOf(parser).parsed.complete = true;
        // One message per connection, as the owners here use it.
        http_parser_pause(parser, 1);
        return 0;
    };
    PeerParse peer;
    http_parser parser;
    http_parser_init(&parser, mode == Mode::Request ? HTTP_REQUEST : HTTP_RESPONSE);
    parser.data = &peer;
    for (std::string const& piece : pieces)
    {
        // A finished parser is paused and a failed one keeps its error, so neither may be given
        // more input.
        if (peer.parsed.complete || peer.parsed.failed)
            break;
        // No empty piece: to http-parser that means the peer closed.
        if (piece.empty())
            continue;
        http_parser_execute(&parser, &settings, piece.data(), piece.size());
        // The pause set on completion is reported through the same error field, so it must not
        // count as a failure.
        peer.parsed.failed = HTTP_PARSER_ERRNO(&parser) != HPE_OK && HTTP_PARSER_ERRNO(&parser) != HPE_PAUSED;
    }
    if (peerCloses && !peer.parsed.complete && !peer.parsed.failed)
    {
        // A call with length 0 tells http-parser that the stream has ended, which completes a body
        // that runs to the close.
        http_parser_execute(&parser, &settings, nullptr, 0);
        peer.parsed.failed = HTTP_PARSER_ERRNO(&parser) != HPE_OK && HTTP_PARSER_ERRNO(&parser) != HPE_PAUSED;
    }
    // A close that leaves the message unfinished without a parser error counts as failed, just as
    // our parser treats it.
    if (!peer.parsed.complete && !peer.parsed.failed && peerCloses)
        peer.parsed.failed = true;
    return peer.parsed;
}
#endif

TEST(HttpMessageParserTests, FramesRandomMessagesAsHttpParserDoes)
{
#if QUORAVEL_HAVE_HTTP_PARSER
    // The fixed seed repeats the same messages on each run of one build. Another standard library
    // may draw different ones, because the distribution and the shuffle are not specified down to
    // their results.
    std::mt19937 random(20261231);
    for (int round = 0; round < 3000; ++round)
    {
        RandomMessage const message = MakeRandomMessage(random);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << message.text.substr(0, 200));
        Parsed const peer = PeerParseMessage(message.mode, message.pieces, message.peerCloses);
        // Checks the generator first: a message that http-parser does not finish says nothing
        // about our parser.
        ASSERT_TRUE(peer.complete) << "http-parser did not take the generated message";
        // Every message fits the limit; the largest limit stands for none.
        for (core::u64 const maxBody : {core::u64(1) << 20, ~core::u64(0)})
        {
            SCOPED_TRACE(testing::Message() << "limit " << maxBody);
            // The largest body is five chunks of 40000, or 200000 bytes, below 1 << 20 = 1048576,
            // so neither limit may change the outcome.
            Parsed const ours = OurParse(message.mode, message.pieces, message.peerCloses, maxBody);
            ASSERT_EQ(ours.complete, peer.complete);
            ASSERT_EQ(ours.failed, peer.failed);
            if (message.mode == Mode::Response)
                EXPECT_EQ(ours.status, peer.status);
            else
            {
                EXPECT_EQ(ours.method, peer.method);
                EXPECT_EQ(ours.target, peer.target);
            }
            EXPECT_EQ(ours.headers, peer.headers);
            // The size is compared first and stops the test. The contents are then compared as a
            // plain condition, so a mismatch does not print thousands of raw bytes.
            ASSERT_EQ(ours.body.size(), peer.body.size());
            EXPECT_TRUE(ours.body == peer.body);
        }
    }
#else
    GTEST_SKIP() << "http-parser (libhttp-parser-dev) is not installed";
#endif
}

} // namespace
