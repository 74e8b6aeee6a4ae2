/*
 * Tests the byte level of WebSocket without sockets: encoding and parsing frames, and the hashes,
 * checks and answers of the opening handshake. Frames come from the encoder or are written out by
 * hand, go into a parser whole or in pieces, and are taken out with Next until it returns false. A
 * parser is told at construction whether frames must be masked, which decides whether it stands
 * for the server or the client. Handshake results are compared with known sample values and exact
 * response text.
 */
#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::net;

// Lets the tables give bytes as plain numbers. Values must lie between 0 and 255, since the cast
// keeps only the low 8 bits.
std::vector<std::byte> FrameBytes(std::vector<unsigned> const& bytes)
{
    std::vector<std::byte> out;
    for (unsigned const byte : bytes)
        out.push_back(static_cast<std::byte>(byte));
    return out;
}

std::string Text(core::Array<std::byte> const& bytes)
{
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

// Uses payload sizes on both sides of each change of length form. Up to 125 the second byte holds
// the length itself, 126 announces two more length bytes and 127 announces eight. So 65535 bytes
// need a header of 2 + 2 = 4 and 65536 one of 2 + 8 = 10; a mask key adds 4.
TEST(WebSocketFrameTests, LengthsEncodeWithTheirCodesAndParseBack)
{
    struct Case
    {
        std::size_t length;
        unsigned code;
        std::size_t header;
    };
    for (Case const c :
         {Case{0, 0, 2}, Case{125, 125, 2}, Case{126, 126, 4}, Case{65535, 126, 4}, Case{65536, 127, 10}})
    {
        for (bool const masked : {false, true})
        {
            std::vector<std::byte> payload(c.length);
            // The pattern repeats only after 256 bytes, so payload that is shifted or unmasked out
            // of step does not compare equal.
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<std::byte>(i * 7);
            core::Array<std::byte> encoded;
            EncodeWebSocketFrame(WsOpcode::Binary, {payload.data(), payload.size()}, masked, 0x11223344u, encoded);
            ASSERT_EQ(encoded.Size(), c.header + (masked ? 4 : 0) + c.length) << c.length;
            // The final-frame bit 0x80 plus opcode 2, binary.
            EXPECT_EQ(static_cast<unsigned>(encoded[0]), 0x82u);
            EXPECT_EQ(static_cast<unsigned>(encoded[1]) & 0x7F, c.code) << c.length;
            EXPECT_EQ((static_cast<unsigned>(encoded[1]) & 0x80) != 0, masked);
            if (masked)
            {
                // The key follows the length bytes, at index c.header, and 0x11 is the top byte of
                // 0x11223344.
                EXPECT_EQ(static_cast<unsigned>(encoded[c.header]), 0x11u) << "key, most significant byte first";
            }
            WebSocketFrameParser parser(masked);
            parser.Push({encoded.Data(), encoded.Size()});
            WsFrame frame;
            ASSERT_TRUE(parser.Next(frame)) << c.length;
            EXPECT_EQ(frame.opcode, WsOpcode::Binary);
            EXPECT_EQ(std::vector<std::byte>(frame.payload.begin(), frame.payload.end()), payload) << c.length;
            EXPECT_FALSE(parser.Next(frame));
        }
    }
}

// Next gives nothing both for input that is refused and for input that is still incomplete. Only
// Failed tells the two apart, so each case states both results.
TEST(WebSocketFrameTests, TheParserRefusesWhatThisProgramNeverSends)
{
    struct Case
    {
        char const* name;
        bool expectMasked;
        std::vector<unsigned> bytes;
        bool failed;
        std::size_t frames;
    };
    // Length bytes 0x10, 0, 0 make 0x100000 = 1048576, exactly 1 MiB, which is allowed and waits
    // for its payload. One more is refused from the header alone. 0x02 is a binary frame without
    // the final bit, and 0xC2 is 0x82 with the reserved bit 0x40. Text passes here; refusing it is
    // left to the client socket.
    std::vector<Case> const cases = {
        {"64-bit length at 1 MiB waits for it", false, {0x82, 127, 0, 0, 0, 0, 0, 0x10, 0, 0}, false, 0},
        {"64-bit length over 1 MiB", false, {0x82, 127, 0, 0, 0, 0, 0, 0x10, 0, 1}, true, 0},
        {"unmasked to a server", true, {0x82, 0x01, 0x41}, true, 0},
        {"masked to a client", false, {0x82, 0x81, 1, 2, 3, 4, 0x41}, true, 0},
        {"FIN clear", false, {0x02, 0x00}, true, 0},
        {"reserved bit", false, {0xC2, 0x00}, true, 0},
        {"text passes the parser", false, {0x81, 0x01, 0x41}, false, 1},
        {"two frames in one push", false, {0x82, 0x01, 0x41, 0x89, 0x00}, false, 2},
        {"masked empty payload carries its key", true, {0x8A, 0x80, 9, 9, 9, 9}, false, 1},
        {"126 form waits for its length", false, {0x82, 126, 0}, false, 0},
    };
    for (Case const& c : cases)
    {
        WebSocketFrameParser parser(c.expectMasked);
        std::vector<std::byte> const bytes = FrameBytes(c.bytes);
        parser.Push({bytes.data(), bytes.size()});
        EXPECT_EQ(parser.Failed(), c.failed) << c.name;
        std::size_t frames = 0;
        WsFrame frame;
        while (parser.Next(frame))
            ++frames;
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

// The big frame takes 14 + 1048576 bytes and the ping 6, together 1048596. In steps of 70000 that
// is 15 pushes: after 14 of them 980000 bytes are in and Next must still refuse, and the last
// 68596 complete both frames at once.
TEST(WebSocketFrameTests, AFrameSplitOverPushesComesOutOnceCompleteAnd1MiBIsAccepted)
{
    std::vector<std::byte> payload(1048576, std::byte{3});
    core::Array<std::byte> encoded;
    EncodeWebSocketFrame(WsOpcode::Binary, {payload.data(), payload.size()}, true, 0xA0B0C0D0u, encoded);
    EncodeWebSocketFrame(WsOpcode::Ping, {}, true, 1, encoded);
    WebSocketFrameParser parser(true);
    WsFrame frame;
    for (std::size_t at = 0; at < encoded.Size(); at += 70000)
    {
        std::size_t const size = std::min<std::size_t>(70000, encoded.Size() - at);
        EXPECT_FALSE(parser.Next(frame));
        parser.Push({encoded.Data() + at, size});
    }
    ASSERT_TRUE(parser.Next(frame));
    EXPECT_EQ(frame.payload.Size(), payload.size());
    EXPECT_EQ(frame.payload[1048575], std::byte{3});
    ASSERT_TRUE(parser.Next(frame));
    EXPECT_EQ(frame.opcode, WsOpcode::Ping);
    EXPECT_FALSE(parser.Failed());
}

// A frame takes 4 + 1000 bytes, so 400 of them make 401600. A parser that freed its buffer only
// when it was empty would reach that size here; the limit of 140000 shows that consumed bytes go
// while a partial frame is still held.
TEST(WebSocketFrameTests, ABusyParserDropsConsumedBytesInFrontOfAPartialFrame)
{
    WebSocketFrameParser parser(false);
    core::Array<std::byte> frames;
    std::vector<std::byte> payload(1000, std::byte{1});
    for (int i = 0; i < 400; ++i)
        EncodeWebSocketFrame(WsOpcode::Binary, {payload.data(), payload.size()}, false, 0, frames);
    // Half a frame ahead all the time, so the buffer never empties.
    std::size_t most = 0;
    std::size_t taken = 0;
    // Pushes start at 0, 500, 1504 and so on. Each one after the first completes a frame and
    // leaves 500 bytes of the next, until the last push of 504 bytes, from 401096, finishes the
    // data.
    for (std::size_t at = 0; at < frames.Size(); at += at == 0 ? 500 : 1004)
    {
        parser.Push({frames.Data() + at, std::min<std::size_t>(at == 0 ? 500 : 1004, frames.Size() - at)});
        // Measured between Push and Next, when the buffer is at its fullest.
        most = std::max(most, parser.Buffer().Size());
        WsFrame frame;
        while (parser.Next(frame))
            ++taken;
    }
    EXPECT_EQ(taken, 400u);
    EXPECT_FALSE(parser.Failed());
    EXPECT_LT(most, 140000u);
}

TEST(WebSocketHandshakeTests, AcceptKeyBase64AndSha1)
{
    EXPECT_EQ(ComputeWebSocketAccept(u8"dGhlIHNhbXBsZSBub25jZQ==").View(),
              core::StringView(u8"s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    struct Case
    {
        char const* input;
        char8_t const* base64;
    };
    // Covers the padding forms: one byte left over gives two padding signs, two give one, and a
    // multiple of three gives none.
    for (Case const c : {Case{"", u8""}, Case{"f", u8"Zg=="}, Case{"fo", u8"Zm8="}, Case{"foo", u8"Zm9v"},
                         Case{"foobar", u8"Zm9vYmFy"}})
    {
        std::string const input = c.input;
        EXPECT_EQ(Base64Encode({reinterpret_cast<std::byte const*>(input.data()), input.size()}).View(),
                  core::StringView(c.base64))
            << c.input;
    }
    // FIPS 180-4 sample "abc" and a two-block message.
    std::byte digest[20];
    std::string const abc = "abc";
    Sha1({reinterpret_cast<std::byte const*>(abc.data()), abc.size()}, digest);
    EXPECT_EQ(Base64Encode({digest, 20}).View(), core::StringView(u8"qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
    // These 56 bytes leave too little of a 64-byte block for the padding byte and the 8-byte
    // length (56 + 1 + 8 = 65), so the padding spills into a second block.
    std::string const two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha1({reinterpret_cast<std::byte const*>(two.data()), two.size()}, digest);
    EXPECT_EQ(Base64Encode({digest, 20}).View(), core::StringView(u8"hJg+RBw70m66rkqh+VEp5eVGcPE="));
}

TEST(WebSocketHandshakeTests, UpgradeRequestsAreCheckedAndAnsweredExactly)
{
    // Headers without a request line, so each case can put its own in front.
    std::string const good = "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    struct Case
    {
        char const* name;
        std::string request;
        bool valid;
    };
    // Header values may come in any case and in a list, but the method must be exactly GET. In the
    // incomplete case the first 20 characters of good are just the Upgrade line with its line end,
    // so the blank line that ends the headers never comes.
    std::vector<Case> const cases = {
        {"mixed case and a connection list", "GET /game HTTP/1.1\r\n" + good, true},
        {"POST", "POST /game HTTP/1.1\r\n" + good, false},
        {"lower-case get", "get /game HTTP/1.1\r\n" + good, false},
        {"version 8",
         "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 8\r\n"
         "Sec-WebSocket-Key: k\r\n\r\n",
         false},
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
         false},
        {"no upgrade in connection",
         "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: close\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: k\r\n\r\n",
         false},
        {"incomplete", "GET / HTTP/1.1\r\n" + good.substr(0, 20), false},
    };
    for (Case const& c : cases)
    {
        http::HttpMessageParser parser(http::HttpMessageParser::Mode::Request, 4096);
        parser.Push({reinterpret_cast<std::byte const*>(c.request.data()), c.request.size()});
        // The old value shows that key is written only for a valid request; a refused one must
        // leave it alone.
        core::BasicString<char8_t> key(core::StringView(u8"untouched"));
        EXPECT_EQ(ValidateWebSocketUpgrade(parser, key), c.valid) << c.name;
        EXPECT_EQ(key.View(), core::StringView(c.valid ? u8"dGhlIHNhbXBsZSBub25jZQ==" : u8"untouched")) << c.name;
    }
    EXPECT_EQ(Text(BuildWebSocketUpgradeResponse(u8"dGhlIHNhbXBsZSBub25jZQ==")),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    std::string const reject = Text(BuildWebSocketRejectResponse());
    EXPECT_EQ(reject, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    // The three lines take 26, 19 and 19 characters with their line ends, and the blank line adds
    // 2.
    EXPECT_EQ(reject.size(), 66u);
}

} // namespace
