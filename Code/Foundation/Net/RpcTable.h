#pragma once
// Named remote calls over a session: names travel as their 32-bit FNV-1a
// hash on channel 254, followed by whatever the caller's writer wrote.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/ReliableTransport.h"

namespace foundation::net
{

class BitReader;
class BitWriter;
class NetSession;

class RpcTable
{
public:
    static constexpr u8 kRpcChannel = 254;

    using Handler = core::Function<void(u32, BitReader&)>;
    using ArgumentWriter = core::Function<void(BitWriter&)>;

    // Replaces a handler already stored under the same hash.
    void On(core::BasicStringView<char8_t> name, Handler handler);
    static u32 Hash(core::BasicStringView<char8_t> name) noexcept;
    static bool IsRpcChannel(u8 channel) noexcept { return channel == kRpcChannel; }

    // False when the session refused the message (for CallAll: for any peer).
    static bool Call(NetSession& session, u32 peer, core::BasicStringView<char8_t> name,
                     ArgumentWriter const& writeArgs, Reliability reliability);
    static bool CallAll(NetSession& session, core::BasicStringView<char8_t> name, ArgumentWriter const& writeArgs,
                        Reliability reliability);

    // Unknown hashes and messages shorter than the hash call nothing.
    void Dispatch(u32 peer, core::Span<std::byte const> bytes);
    // Remote calls go to their handlers, everything else to `onOther` (or
    // nowhere when it is empty).
    void Pump(NetSession& session, core::Function<void(NetEvent const&)> const& onOther);

private:
    core::HashMap<u32, Handler> m_handlers;
};

} // namespace foundation::net
