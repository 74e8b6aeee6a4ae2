/*
 * Turns a byte stream into WebSocket frames and frames back into bytes. Push appends to one
 * buffer, and Parse cuts whole frames off its front, unmasked, into a list that Next hands out in
 * order. `m_read` marks how far the buffer is used up and moves only past whole frames, so a
 * partial frame is read again when more bytes come. EncodeWebSocketFrame keeps no state and only
 * appends to the array it is given.
 */
#include "Foundation/Net/WebSocket/WebSocketFrame.h"

#include <cstring>

namespace foundation::net
{

namespace
{

using core::usize;

// A busy connection may always have a partial frame pending; the consumed
// bytes in front of it go once they are many and most of the buffer.
constexpr usize kCompactAt = 65536;

} // namespace

void WebSocketFrameParser::Push(core::Span<std::byte const> bytes)
{
    if (m_failed)
        return;
    if (!bytes.IsEmpty())
    {
        usize const start = m_buffer.Size();
        m_buffer.Resize(start + bytes.Size());
        std::memcpy(m_buffer.Data() + start, bytes.Data(), bytes.Size());
    }
    Parse();
}

void WebSocketFrameParser::Parse()
{
    while (!m_failed && m_buffer.Size() - m_read >= 2)
    {
        std::byte const* frame = m_buffer.Data() + m_read;
        usize const available = m_buffer.Size() - static_cast<usize>(m_read);
        u8 const first = static_cast<u8>(frame[0]);
        u8 const second = static_cast<u8>(frame[1]);
        // FIN set, reserved bits clear: fragments are refused, not joined.
        if (first < 0x80 || first > 0x8F)
        {
            m_failed = true;
            break;
        }
        bool const masked = (second & 0x80) != 0;
        if (masked != m_expectMasked)
        {
            m_failed = true;
            break;
        }
        u64 length = second & 0x7F;
        usize header = 2;
        // 126 and 127 are markers for a length in the next 2 or 8 bytes, high byte first: 126, 1,
        // 44 means 1 * 256 + 44 = 300 bytes.
        if (length == 126)
        {
            if (available < 4)
                break;
            length = (u64(static_cast<u8>(frame[2])) << 8) | u64(static_cast<u8>(frame[3]));
            header = 4;
        }
        else if (length == 127)
        {
            if (available < 10)
                break;
            length = 0;
            for (usize i = 0; i < 8; ++i)
                length = (length << 8) | u64(static_cast<u8>(frame[2 + i]));
            // Only this form can pass the limit, as the 2-byte one ends at 65535. Testing here,
            // before the payload arrives, also keeps the sum of header, key and length below from
            // wrapping.
            if (length > kMaxPayload)
            {
                m_failed = true;
                break;
            }
            header = 10;
        }
        usize const keyBytes = masked ? 4 : 0;
        // Nothing of this frame is consumed yet, so the next call starts over at its first byte.
        if (available < header + keyBytes + length)
            break;
        WsFrame& parsed = m_frames.EmplaceBack();
        parsed.opcode = static_cast<WsOpcode>(first & 0x0F);
        parsed.payload.Resize(static_cast<usize>(length));
        std::byte const* payload = frame + header + keyBytes;
        if (length != 0)
            std::memcpy(parsed.payload.Data(), payload, static_cast<usize>(length));
        if (masked)
        {
            std::byte const* key = frame + header;
            // Masking is an XOR with the key repeated every 4 bytes, so applying it again removes
            // it.
            for (usize i = 0; i < length; ++i)
                parsed.payload[i] ^= key[i % 4];
        }
        m_read += header + keyBytes + length;
    }
    if (m_read == m_buffer.Size())
    {
        m_buffer.Clear();
        m_read = 0;
    }
    else if (m_read >= kCompactAt && m_read * 2 >= m_buffer.Size())
    {
        // With 70000 of 100000 bytes used, the last 30000 move to the front. Waiting until at
        // least half is used keeps the copy no larger than the space it frees.
        usize const rest = m_buffer.Size() - static_cast<usize>(m_read);
        std::memmove(m_buffer.Data(), m_buffer.Data() + m_read, rest);
        m_buffer.Resize(rest);
        m_read = 0;
    }
}

bool WebSocketFrameParser::Next(WsFrame& out)
{
    if (m_nextFrame >= m_frames.Size())
        return false;
    out = std::move(m_frames[static_cast<usize>(m_nextFrame)]);
    ++m_nextFrame;
    // The list is cleared only when the last frame is out, so handing one over never shifts the
    // others.
    if (m_nextFrame == m_frames.Size())
    {
        m_frames.Clear();
        m_nextFrame = 0;
    }
    return true;
}

void EncodeWebSocketFrame(WsOpcode opcode, core::Span<std::byte const> payload, bool masked, u32 maskKey,
                          core::Array<std::byte>& out)
{
    u64 const length = payload.Size();
    // The largest header: 2 bytes, 8 of extended length and 4 of key.
    std::byte header[14];
    usize size = 0;
    header[size++] = static_cast<std::byte>(0x80 | (static_cast<u8>(opcode) & 0x0F));
    u8 const maskBit = masked ? 0x80 : 0x00;
    // The shortest form that fits is used, as RFC 6455 asks; a length of 126 already takes the
    // 2-byte form, since 126 and 127 are markers.
    if (length <= 125)
    {
        header[size++] = static_cast<std::byte>(maskBit | length);
    }
    else if (length <= 65535)
    {
        header[size++] = static_cast<std::byte>(maskBit | 126);
        header[size++] = static_cast<std::byte>(length >> 8);
        header[size++] = static_cast<std::byte>(length & 0xFF);
    }
    else
    {
        header[size++] = static_cast<std::byte>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header[size++] = static_cast<std::byte>((length >> shift) & 0xFF);
    }
    std::byte key[4] = {static_cast<std::byte>(maskKey >> 24), static_cast<std::byte>(maskKey >> 16),
                        static_cast<std::byte>(maskKey >> 8), static_cast<std::byte>(maskKey)};
    if (masked)
        for (std::byte const k : key)
            header[size++] = k;
    // Bytes already in `out` stay in front of the new frame. `payload` must not point into `out`,
    // as the Resize can move its storage.
    usize const start = out.Size();
    out.Resize(start + size + static_cast<usize>(length));
    std::memcpy(out.Data() + start, header, size);
    std::byte* body = out.Data() + start + size;
    if (length != 0)
        std::memcpy(body, payload.Data(), static_cast<usize>(length));
    if (masked)
        for (usize i = 0; i < length; ++i)
            body[i] ^= key[i % 4];
}

} // namespace foundation::net
