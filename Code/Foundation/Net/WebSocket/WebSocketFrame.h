#pragma once
// WebSocket frames as this program uses them: always whole (FIN set), no
// extensions, payloads of at most 1 MiB.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

#include <cstddef>

namespace foundation::net
{

using core::u32;
using core::u64;
using core::u8;

enum class WsOpcode : u8
{
    Continuation = 0,
    Text = 1,
    Binary = 2,
    Close = 8,
    Ping = 9,
    Pong = 10,
};

struct WsFrame
{
    // The low four bits of the first byte, whatever their value.
    WsOpcode opcode = WsOpcode::Binary;
    // Unmasked.
    core::Array<std::byte> payload;
};

class WebSocketFrameParser
{
public:
    static constexpr u64 kMaxPayload = 1048576;

    // A server side expects masked frames, a client side unmasked ones.
    explicit WebSocketFrameParser(bool expectMasked) noexcept : m_expectMasked(expectMasked) {}

    // Ignored once failed.
    void Push(core::Span<std::byte const> bytes);
    // Cuts every complete frame out of the buffer.
    void Parse();
    bool Next(WsFrame& out);
    // Final: the owner drops the connection.
    bool Failed() const noexcept { return m_failed; }

    // For owners that read straight into the buffer, then call Parse.
    core::Array<std::byte>& Buffer() noexcept { return m_buffer; }

private:
    core::Array<std::byte> m_buffer;
    u64 m_read = 0;
    core::Array<WsFrame> m_frames;
    u64 m_nextFrame = 0;
    bool m_failed = false;
    bool m_expectMasked;
};

// Appends one whole frame; the length is not limited here.
void EncodeWebSocketFrame(WsOpcode opcode, core::Span<std::byte const> payload, bool masked, u32 maskKey,
                          core::Array<std::byte>& out);

} // namespace foundation::net
