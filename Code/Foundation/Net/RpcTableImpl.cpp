/*
 * Turns a name into a message that starts with its hash on the way out, and the hash back into a
 * handler on the way in. Call and CallAll both build their bytes through WriteCall, so the layout
 * that Dispatch reads is written in one place. Pump drains the session and feeds Dispatch. A
 * handler has to be registered before its message is pumped, because a call that finds none is
 * dropped, not kept.
 */
#include "Foundation/Net/RpcTable.h"

#include <utility>

#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/WireStream.h"

namespace foundation::net
{

namespace
{

void WriteCall(BitWriter& writer, core::BasicStringView<char8_t> name, RpcTable::ArgumentWriter const& writeArgs)
{
    writer.WriteU32(RpcTable::Hash(name));
    if (writeArgs)
        writeArgs(writer);
}

} // namespace

void RpcTable::On(core::BasicStringView<char8_t> name, Handler handler)
{
    m_handlers.InsertOrAssign(Hash(name), std::move(handler));
}

u32 RpcTable::Hash(core::BasicStringView<char8_t> name) noexcept
{
    // Multiplication wraps modulo 2^32, which the hash relies on. An empty name yields this
    // starting value unchanged, and "a" yields 0xE40C292C.
    u32 hash = 2166136261u;
    for (char8_t const unit : name)
    {
        hash ^= static_cast<u8>(unit);
        hash *= 16777619u;
    }
    return hash;
}

bool RpcTable::Call(NetSession& session, u32 peer, core::BasicStringView<char8_t> name, ArgumentWriter const& writeArgs,
                    Reliability reliability)
{
    BitWriter writer;
    WriteCall(writer, name, writeArgs);
    return session.Send(peer, kRpcChannel, writer.Data(), reliability);
}

bool RpcTable::CallAll(NetSession& session, core::BasicStringView<char8_t> name, ArgumentWriter const& writeArgs,
                       Reliability reliability)
{
    BitWriter writer;
    WriteCall(writer, name, writeArgs);
    return session.Broadcast(kRpcChannel, writer.Data(), reliability);
}

void RpcTable::Dispatch(u32 peer, core::Span<std::byte const> bytes)
{
    BitReader reader(bytes);
    u32 const hash = reader.ReadU32();
    // The hash means something only if the read succeeded, so this check has to precede the
    // lookup.
    if (!reader.Ok())
        return;
    Handler* slot = m_handlers.Find(hash);
    if (slot == nullptr || !*slot)
        return;
    // A handler may register names, its own included, while it runs: it
    // finishes as the function it started as, moved out of the map, and goes
    // back only if nothing took its place.
    Handler running = std::move(*slot);
    running(peer, reader);
    // Looked up again because a registration made by the handler may have moved the map's entries,
    // leaving `slot` dangling.
    if (Handler* again = m_handlers.Find(hash); again != nullptr && !*again)
        *again = std::move(running);
}

void RpcTable::Pump(NetSession& session, core::Function<void(NetEvent const&)> const& onOther)
{
    NetEvent event;
    while (session.PollEvent(event))
    {
        if (event.kind == NetEventKind::Message && IsRpcChannel(event.channel))
            Dispatch(event.peer, {event.data.Data(), event.data.Size()});
        else if (onOther)
            onOther(event);
        event = NetEvent();
    }
}

} // namespace foundation::net
