#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using namespace foundation;
using net::WebSocketClientConfig;

std::string Text(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

struct AddressCase
{
    char const* address;
    core::u16 defaultPort;
    bool parses;
    char const* host;
    core::u16 port;
    bool secure;
    char const* path;
};

TEST(WebSocketAddressTests, ParsesSchemeHostPortAndPath)
{
    AddressCase const cases[] = {
        {"ws://h:99/game", 0, true, "h", 99, false, "/game"},
        {"WSS://h", 0, true, "h", 443, true, "/"},
        {"ws://h", 0, true, "h", 80, false, "/"},
        {"Ws://h", 7778, true, "h", 7778, false, "/"},
        {"wss://example.org:8443/a?b=c", 0, true, "example.org", 8443, true, "/a?b=c"},
        {"ws://a:b:7/", 0, true, "a:b", 7, false, "/"},
        {"ws://h:65535", 0, true, "h", 65535, false, "/"},
        {"ws://h:", 0, false, "", 0, false, ""},
        {"ws://h:0", 0, false, "", 0, false, ""},
        {"ws://h:65536", 0, false, "", 0, false, ""},
        {"ws://h:9x", 0, false, "", 0, false, ""},
        {"ws:///x", 0, false, "", 0, false, ""},
        {"wss:/", 0, false, "", 0, false, ""},
        {"ws:/", 0, false, "", 0, false, ""},
        {"http://h", 0, false, "", 0, false, ""},
        {"127.0.0.1", 0, false, "", 0, false, ""},
        {"", 0, false, "", 0, false, ""},
    };
    for (AddressCase const& c : cases)
    {
        WebSocketClientConfig config;
        bool const parsed = net::ParseWebSocketAddress(reinterpret_cast<char8_t const*>(c.address), c.defaultPort,
                                                       config);
        EXPECT_EQ(parsed, c.parses) << c.address;
        if (!parsed || !c.parses)
            continue;
        EXPECT_EQ(Text(config.host.View()), c.host) << c.address;
        EXPECT_EQ(config.port, c.port) << c.address;
        EXPECT_EQ(config.secure, c.secure) << c.address;
        EXPECT_EQ(Text(config.path.View()), c.path) << c.address;
    }
}

} // namespace
