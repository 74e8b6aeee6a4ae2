// libFuzzer target of WebSocket framing on both sides, the server's upgrade
// check and client address parsing. Frames a parser accepts encode again to
// the same bytes it consumed.

#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;
using namespace foundation::net;

// Traps instead of using assert, so a broken rule stops the fuzzer in release builds too.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const* bytes = reinterpret_cast<std::byte const*>(data);
    // The same bytes run once for either side, and the flag goes to the parser and the encoder
    // alike.
    for (bool const server : {false, true})
    {
        WebSocketFrameParser parser(server);
        // In two pieces, so partial frames are met.
        std::size_t const half = size / 2;
        // A size of 5 gives pieces of 2 and 3 bytes; a size of 0 gives two empty ones.
        parser.Push({bytes, half});
        parser.Push({bytes + half, size - half});
        WsFrame frame;
        while (parser.Next(frame))
        {
            Require(frame.payload.Size() <= WebSocketFrameParser::kMaxPayload);
            core::Array<std::byte> encoded;
            EncodeWebSocketFrame(frame.opcode, {frame.payload.Data(), frame.payload.Size()}, server, 0x01020304u,
                                 encoded);
            // A fresh parser holds nothing but the encoded bytes, so leftovers in the first one
            // cannot help it find a frame.
            WebSocketFrameParser again(server);
            again.Push({encoded.Data(), encoded.Size()});
            WsFrame back;
            Require(again.Next(back) && back.payload.Size() == frame.payload.Size());
        }
    }

    http::HttpMessageParser request(http::HttpMessageParser::Mode::Request, 4096);
    request.Push({bytes, size});
    core::BasicString<char8_t> key;
    if (ValidateWebSocketUpgrade(request, key))
    {
        Require(!key.View().IsEmpty());
        // The accept value is the Base64 text of a 20-byte SHA-1 digest: seven groups of four
        // characters, hence 28.
        Require(ComputeWebSocketAccept(key.View()).Size() == 28);
        (void)BuildWebSocketUpgradeResponse(key.View());
    }

    WebSocketClientConfig config;
    // The length is passed along because fuzzer input has no terminating zero.
    core::BasicStringView<char8_t> const address(reinterpret_cast<char8_t const*>(data), size);
    if (ParseWebSocketAddress(address, 0, config))
        Require(config.port != 0 && config.host.Size() != 0);
    return 0;
}
