// The remote-call decoder that Net installs, fed hand-made messages on a
// manager that never connects: what the handler gets for each payload form.
#include "Foundation/Net/Manager/Net.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/WireStream.h"

#include <bit>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;

// Records every call's arguments as text.
class RecordingDelegate final : public script::IScriptDelegate
{
public:
    // Holds one inner list per call, in call order. The test clears it before a case, so what is
    // left afterwards belongs to that case alone.
    std::vector<std::vector<std::string>> calls;
    // Doubles are kept as raw bits, because a NaN never compares equal to itself and -0.0 compares
    // equal to 0.0. Clearing `calls` leaves this list alone, so it grows across the cases.
    std::vector<core::u64> numberBits;

    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant> args) override
    {
        // The entry is added before the arguments are looked at, so a call without arguments still
        // counts as a call.
        std::vector<std::string>& call = calls.emplace_back();
        for (core::Variant const& arg : args)
        {
            if (arg.Is<int>())
                call.push_back("int " + std::to_string(*static_cast<int const*>(arg.Data())));
            else if (arg.Is<double>())
            {
                numberBits.push_back(std::bit_cast<core::u64>(*static_cast<double const*>(arg.Data())));
                call.push_back("double");
            }
            else if (arg.Is<core::String>())
                call.push_back("text of " + std::to_string(static_cast<core::String const*>(arg.Data())->Size()));
            else
                call.push_back("other");
        }
        return core::Variant();
    }
};

// Builds a message as the decoder reads it: the four-byte hash of "call", one form byte, then
// whatever `rest` writes. Without `rest` the message ends at the form byte, five bytes in all.
core::Array<std::byte> Message(core::u8 form, std::function<void(net::BitWriter&)> const& rest = {})
{
    net::BitWriter writer;
    writer.WriteU32(net::RpcTable::Hash(u8"call"));
    writer.WriteU8(form);
    if (rest)
        rest(writer);
    core::Array<std::byte> bytes;
    for (std::byte const b : writer.Data())
        bytes.PushBack(b);
    return bytes;
}

// Makes a form 2 message whose length prefix matches the bytes that follow. A refused message is
// therefore refused for its size and not for being cut short.
core::Array<std::byte> TextMessage(core::u32 count)
{
    return Message(2,
                   [count](net::BitWriter& writer)
                   {
                       writer.WriteVarU32(count);
                       std::vector<std::byte> const text(count, std::byte{'t'});
                       writer.WriteBytes(core::Span<std::byte const>(text.data(), text.size()));
                   });
}

TEST(NetRpcDecoder, EachFormReachesTheHandlerWithItsArguments)
{
    core::UniquePtr<net::NetworkManager> server =
        net::NetworkManager::HostServer(core::DefaultAllocator(), 0, false, net::ReliableConfig{}, 0, nullptr);
    core::UniquePtr<net::NetworkManager> client = net::NetworkManager::JoinServer(
        core::DefaultAllocator(), u8"127.0.0.1", 9, net::ReliableConfig{}, nullptr, net::TlsTrust::System());
    ASSERT_TRUE(server && client);
    core::RefPtr<RecordingDelegate> const handler = core::MakeRef<RecordingDelegate>(core::DefaultAllocator());
    // Both managers share one handler. Calls can be told apart only by the sender argument and by
    // clearing the record between dispatches.
    net::Net::InstallScriptRpcHandler(*server, u8"call", handler);
    net::Net::InstallScriptRpcHandler(*client, u8"call", handler);

    // A NaN with its own payload bits. A decoder that rebuilt the number or turned it into a
    // standard NaN would lose them, and the bit comparison after the loop would show it.
    double const nan = std::bit_cast<double>(0x7FF4000000000123ull);
    struct DecodeCase
    {
        // Empty `bytes` stands for a message with the hash alone, and empty `expected` means that
        // the handler must not be called at all.
        char const* name;
        core::Array<std::byte> bytes;
        std::vector<std::string> expected;
    };
    std::vector<DecodeCase> cases;
    cases.push_back({"none", Message(0), {"int 3"}});
    // Form 9 still calls the handler, with the sender as the only argument, just as form 0 does.
    cases.push_back({"unknown form", Message(9), {"int 3"}});
    cases.push_back({"number", Message(1, [&](net::BitWriter& w) { w.WriteU64(std::bit_cast<core::u64>(nan)); }),
                     {"int 3", "double"}});
    cases.push_back({"negative zero", Message(1, [](net::BitWriter& w) { w.WriteU64(std::bit_cast<core::u64>(-0.0)); }),
                     {"int 3", "double"}});
    cases.push_back({"largest text", TextMessage(1048576), {"int 3", "text of 1048576"}});
    // 1048576 bytes is the longest text that gets through. One byte more drops the whole call; the
    // text is not shortened.
    cases.push_back({"text one byte over", TextMessage(1048577), {}});
    // Form 1 needs eight bytes for its number and gets one, so the handler is not reached and
    // `numberBits` gains nothing.
    cases.push_back({"cut number", Message(1, [](net::BitWriter& w) { w.WriteU8(1); }), {}});
    cases.push_back({"no form", {}, {}});
    for (DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        handler->calls.clear();
        // A message with a name but no form byte can't come from `Message`, which writes a form
        // each time, so it is put together here.
        if (c.bytes.IsEmpty())
        {
            net::BitWriter writer;
            writer.WriteU32(net::RpcTable::Hash(u8"call"));
            for (std::byte const b : writer.Data())
                c.bytes.PushBack(b);
        }
        // The 3 passed as the peer is what comes back as "int 3", the first argument in the
        // expected lists.
        server->Rpc().Dispatch(3, {c.bytes.Data(), c.bytes.Size()});
        if (c.expected.empty())
            EXPECT_TRUE(handler->calls.empty());
        else
            EXPECT_EQ(handler->calls, std::vector<std::vector<std::string>>{c.expected});
    }
    // Only "number" and "negative zero" add to this list, in that order. The size is asserted
    // first because the next checks index into it.
    ASSERT_EQ(handler->numberBits.size(), 2u);
    EXPECT_EQ(handler->numberBits[0], 0x7FF4000000000123ull);
    EXPECT_EQ(handler->numberBits[1], std::bit_cast<core::u64>(-0.0));

    // On a client every call comes from the server: sender 0.
    handler->calls.clear();
    core::Array<std::byte> const none = Message(0);
    // The peer number given here is 1, yet the handler must see 0. On the server above, the peer
    // number 3 was passed on unchanged.
    client->Rpc().Dispatch(1, {none.Data(), none.Size()});
    EXPECT_EQ(handler->calls, (std::vector<std::vector<std::string>>{{"int 0"}}));
}

} // namespace
