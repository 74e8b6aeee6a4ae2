#include "Foundation/Http/HttpMessageParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using http::HttpMessageParser;
using Mode = HttpMessageParser::Mode;
using State = HttpMessageParser::ParseState;

core::Span<std::byte const> Bytes(std::string const& text)
{
    return {reinterpret_cast<std::byte const*>(text.data()), text.size()};
}

std::string BodyText(HttpMessageParser& parser)
{
    return std::string(reinterpret_cast<char const*>(parser.Body().Data()), parser.Body().Size());
}

struct ParseCase
{
    char const* name;
    Mode mode;
    std::vector<std::string> pushes;
    State state;
    std::string body;
    bool tooLarge = false;
    bool peerCloses = false;
    core::u64 maxBody = 100;
};

TEST(HttpMessageParserTests, FramesMessagesAsDocumented)
{
    std::string const chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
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
        for (std::string const& piece : c.pushes)
            state = parser.Push(Bytes(piece));
        if (c.peerCloses)
            parser.OnPeerClosed();
        EXPECT_EQ(parser.State(), c.state) << c.name;
        EXPECT_EQ(c.peerCloses ? parser.State() : state, c.state) << c.name;
        EXPECT_EQ(BodyText(parser), c.body) << c.name;
        EXPECT_EQ(parser.TooLarge(), c.tooLarge) << c.name;
    }
}

TEST(HttpMessageParserTests, OneByteAtATimeEqualsOnePush)
{
    std::string const message =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nX-Twice: a\r\nx-twice: b\r\nContent-Length: 3\r\n\r\nnot";
    HttpMessageParser whole(Mode::Response, 100);
    EXPECT_EQ(whole.Push(Bytes(message)), State::Complete);
    HttpMessageParser bytewise(Mode::Response, 100);
    std::size_t completedAt = 0;
    for (std::size_t i = 0; i < message.size(); ++i)
    {
        bool const headBefore = bytewise.HeadParsed();
        State const state = bytewise.Push(Bytes(message.substr(i, 1)));
        if (!headBefore && bytewise.HeadParsed())
            completedAt = i;
        EXPECT_EQ(state, i + 1 == message.size() ? State::Complete : State::Incomplete) << i;
    }
    EXPECT_EQ(completedAt, message.find("\r\n\r\n") + 3);
    EXPECT_EQ(bytewise.Status(), whole.Status());
    EXPECT_EQ(bytewise.Status(), 404u);
    ASSERT_EQ(bytewise.Headers().Size(), whole.Headers().Size());
    EXPECT_EQ(BodyText(bytewise), "not");
    EXPECT_EQ(bytewise.BodyLength(), 3);
    EXPECT_EQ(bytewise.Push(Bytes("more")), State::Complete);
    EXPECT_EQ(BodyText(bytewise), "not");
}

TEST(HttpMessageParserTests, RequestsKeepMethodTargetAndHeaders)
{
    HttpMessageParser parser(Mode::Request, 10);
    EXPECT_EQ(parser.BodyLength(), -1);
    EXPECT_EQ(parser.Push(Bytes("get /a%20b?c HTTP/1.1\r\nHost:  example \r\n folded: yes\r\n\r\n")), State::Complete);
    EXPECT_EQ(parser.Method().View(), core::StringView(u8"get"));
    EXPECT_EQ(parser.Target().View(), core::StringView(u8"/a%20b?c"));
    ASSERT_EQ(parser.Headers().Size(), 2u);
    EXPECT_EQ(parser.Headers()[0].value.View(), core::StringView(u8"example"));
    EXPECT_EQ(parser.Headers()[1].name.View(), core::StringView(u8" folded"));
    EXPECT_EQ(parser.BodyLength(), 0);
}

TEST(HttpMessageParserTests, NoBodyAndStreamingCountTowardsTheLimits)
{
    HttpMessageParser head(Mode::Response, 10);
    head.SetNoBody();
    EXPECT_EQ(head.Push(Bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")), State::Complete);
    EXPECT_EQ(head.Body().Size(), 0u);

    HttpMessageParser streamed(Mode::Response, 6);
    EXPECT_EQ(streamed.Push(Bytes("HTTP/1.1 200 OK\r\n\r\nabcd")), State::Incomplete);
    EXPECT_EQ(streamed.BodyLength(), -1);
    core::Array<std::byte> out;
    out.Resize(50);
    streamed.TakeBody(out);
    EXPECT_EQ(out.Size(), 4u);
    EXPECT_EQ(streamed.BodySoFar(), 4u);
    EXPECT_EQ(streamed.Push(Bytes("ef")), State::Incomplete);
    EXPECT_EQ(streamed.Push(Bytes("g")), State::Failed);
    EXPECT_TRUE(streamed.TooLarge());
}

TEST(HttpMessageParserTests, FindHeaderFoldsCapitalsOnlyAndTakesTheFirst)
{
    HttpMessageParser parser(Mode::Request, 0);
    ASSERT_EQ(parser.Push(Bytes("GET / HTTP/1.1\r\nContent-Type: a\r\ncontent-type: b\r\nX-Pad : c\r\n\r\n")),
              State::Complete);
    struct Case
    {
        char8_t const* name;
        char8_t const* value;
    };
    for (Case const c : {Case{u8"content-type", u8"a"}, Case{u8"CONTENT-TYPE", u8"a"}, Case{u8"x-pad", nullptr},
                         Case{u8"x-pad ", u8"c"}, Case{u8"content", nullptr}})
    {
        core::StringView const found = http::FindHeader(parser.Headers(), c.name);
        if (c.value == nullptr)
        {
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
    for (Case const c : {Case{200, u8"OK"}, Case{202, u8"Accepted"}, Case{204, u8"No Content"},
                         Case{400, u8"Bad Request"}, Case{401, u8"Unauthorized"}, Case{404, u8"Not Found"},
                         Case{405, u8"Method Not Allowed"}, Case{413, u8"Content Too Large"},
                         Case{500, u8"Internal Server Error"}, Case{501, u8"Not Implemented"},
                         Case{503, u8"Service Unavailable"}, Case{418, u8"Status"}, Case{0, u8"Status"}})
        EXPECT_EQ(http::HttpStatusText(c.status), core::StringView(c.text)) << c.status;
}

} // namespace
