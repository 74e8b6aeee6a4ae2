#pragma once
// A UDP port held without address reuse, so that no other socket can bind it
// while this object lives.
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation::testing
{

class BusyUdpPort
{
public:
    // Port 0 takes a free one.
    explicit BusyUdpPort(std::uint16_t port = 0)
    {
        m_descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        socklen_t length = sizeof(address);
        if (m_descriptor < 0 || ::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~BusyUdpPort()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    BusyUdpPort(BusyUdpPort const&) = delete;
    BusyUdpPort& operator=(BusyUdpPort const&) = delete;

    // 0 when the port could not be taken: some socket holds it.
    std::uint16_t Port() const { return m_port; }

private:
    int m_descriptor = -1;
    std::uint16_t m_port = 0;
};

} // namespace foundation::testing
