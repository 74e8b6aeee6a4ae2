#pragma once
// Texts as bytes and back, and whole frames as text, for the WebSocket
// socket and gateway tests.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"

#include <cstddef>
#include <string>

namespace foundation::net::wstest
{

inline core::Span<std::byte const> Bytes(std::string const& text)
{
    return {reinterpret_cast<std::byte const*>(text.data()), text.size()};
}

inline std::string Text(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

inline std::string Text(core::Array<std::byte> const& bytes)
{
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

// Masked ones with a fixed key.
inline std::string Frame(WsOpcode opcode, std::string const& payload, bool masked)
{
    core::Array<std::byte> out;
    EncodeWebSocketFrame(opcode, Bytes(payload), masked, 0x11223344u, out);
    return Text(out);
}

} // namespace foundation::net::wstest
