/*
 * Offers IPv4 UDP and TCP over non-blocking Linux sockets behind plain integer handles. Addresses
 * and ports are in host byte order for callers and are converted next to the system calls. Each
 * call that takes a handle first turns it back into a descriptor and refuses one that does not
 * fit. A TCP client starts with TcpConnect and asks TcpConnectStatus until it gives 1 or -1;
 * sending and receiving come after that. Calls that would block report so through their result,
 * and SocketWait is the place to wait.
 */
#include "Foundation/Core/System/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation::core::sys
{

namespace
{

constexpr int kListenBacklog = 16;

// Anything above INT_MAX (the all-ones handle included) is no descriptor:
// narrowing it would act on some unrelated descriptor instead.
bool ToDescriptor(SocketHandle socket, int* descriptor)
{
    if (socket > static_cast<SocketHandle>(INT_MAX))
        return false;
    *descriptor = static_cast<int>(socket);
    return true;
}

SocketHandle ToHandle(int descriptor)
{
    // Callers pass only descriptors they have found to be non-negative, so ToDescriptor can
    // restore the same number.
    return static_cast<SocketHandle>(static_cast<uint64_t>(descriptor));
}

// Created non-blocking in the same request, so no socket is ever handed out
// in blocking mode.
int OpenSocket(int type)
{
    return ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void EnableAddressReuse(int descriptor)
{
    int const on = 1;
    // Only a convenience for restarts: a failure is not fatal.
    (void)::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result;
    // Clears the padding of the structure as well, which the assignments below do not reach.
    std::memset(&result, 0, sizeof(result));
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

bool LocalAddress(int descriptor, sockaddr_in* address)
{
    socklen_t length = sizeof(*address);
    return ::getsockname(descriptor, reinterpret_cast<sockaddr*>(address), &length) == 0 &&
           address->sin_family == AF_INET;
}

bool IsWouldBlock(int error)
{
    // The two are equal on Linux, but POSIX allows them to differ.
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

bool InitializeNetworking()
{
    // Linux sockets need no start-up, so there is nothing that could fail here and nothing for
    // ShutdownNetworking to undo.
    return true;
}

void ShutdownNetworking() {}

SocketHandle UdpOpen(uint16_t port, uint16_t* boundPort)
{
    int const descriptor = OpenSocket(SOCK_DGRAM);
    if (descriptor < 0)
        return kInvalidSocket;
    // Reuse lets a restarted host take its port back. For a UDP socket asking
    // for any free port it would let the system hand out one already bound,
    // whose datagrams then reach only one of the two sockets.
    if (port != 0)
        EnableAddressReuse(descriptor);
    sockaddr_in const address = MakeAddress(INADDR_ANY, port);
    if (::bind(descriptor, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0)
    {
        ::close(descriptor);
        return kInvalidSocket;
    }
    if (boundPort != nullptr)
    {
        // For port 0 the system picks the port at bind, and only the socket itself can tell which.
        // If that query fails, the requested port is reported.
        sockaddr_in local;
        *boundPort = LocalAddress(descriptor, &local) ? ntohs(local.sin_port) : port;
    }
    return ToHandle(descriptor);
}

void SocketClose(SocketHandle socket)
{
    int descriptor;
    // A handle that is no descriptor, kInvalidSocket included, is ignored. The number of a closed
    // descriptor may be given to the next socket opened, so a handle must not be used or closed
    // again afterwards.
    if (ToDescriptor(socket, &descriptor))
        ::close(descriptor);
}

bool ParseIPv4(char const* text, uint32_t* address)
{
    if (text == nullptr)
        return false;
    in_addr parsed;
    if (::inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    if (address != nullptr)
        *address = ntohl(parsed.s_addr);
    return true;
}

bool ResolveHostIPv4(char const* host, uint32_t* address)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    // Numeric text is answered without the resolver. A name goes on to getaddrinfo, which may
    // block on a network lookup even though the sockets here do not.
    if (ParseIPv4(host, address))
        return true;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once per type; the
    // address found serves UDP as well.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    bool found = false;
    for (addrinfo const* entry = list; entry != nullptr; entry = entry->ai_next)
    {
        // The first entry that is IPv4 and long enough for a sockaddr_in wins, in the order the
        // resolver gave.
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
            entry->ai_addrlen < static_cast<socklen_t>(sizeof(sockaddr_in)))
            continue;
        if (address != nullptr)
            *address = ntohl(reinterpret_cast<sockaddr_in const*>(entry->ai_addr)->sin_addr.s_addr);
        found = true;
        break;
    }
    ::freeaddrinfo(list);
    return found;
}

int64_t UdpSendTo(SocketHandle socket, uint32_t address, uint16_t port, void const* bytes, uint64_t count)
{
    int descriptor;
    if (!ToDescriptor(socket, &descriptor))
        return -1;
    sockaddr_in const target = MakeAddress(address, port);
    ssize_t const sent = ::sendto(descriptor, bytes, static_cast<size_t>(count), 0,
                                  reinterpret_cast<sockaddr const*>(&target), sizeof(target));
    if (sent >= 0)
        return static_cast<int64_t>(sent);
    // 0 says that the datagram was not taken for now and can be offered again; -1 is a failure.
    return IsWouldBlock(errno) ? 0 : -1;
}

int64_t UdpRecvFrom(SocketHandle socket, void* buffer, uint64_t bufferSize, uint32_t* senderAddress,
                    uint16_t* senderPort)
{
    int descriptor;
    if (!ToDescriptor(socket, &descriptor))
        return -1;
    sockaddr_in sender;
    std::memset(&sender, 0, sizeof(sender));
    socklen_t length = sizeof(sender);
    // Each call takes one datagram. What does not fit in the buffer is dropped and does not come
    // with the next call.
    ssize_t const received = ::recvfrom(descriptor, buffer, static_cast<size_t>(bufferSize), 0,
                                        reinterpret_cast<sockaddr*>(&sender), &length);
    // "Nothing waiting" needs a value of its own, -2, because 0 is a valid result here: an empty
    // datagram. TcpRecv uses 0 for it instead.
    if (received < 0)
        return IsWouldBlock(errno) ? -2 : -1;
    if (senderAddress != nullptr)
        *senderAddress = ntohl(sender.sin_addr.s_addr);
    if (senderPort != nullptr)
        *senderPort = ntohs(sender.sin_port);
    return static_cast<int64_t>(received);
}

SocketHandle TcpListen(uint16_t port, bool loopbackOnly, uint16_t* boundPort, uint32_t* boundAddress)
{
    int const descriptor = OpenSocket(SOCK_STREAM);
    if (descriptor < 0)
        return kInvalidSocket;
    // Set for port 0 as well, unlike in UdpOpen: on Linux, TCP reuse does not let two sockets
    // listen on the same port. It does allow a bind while old connections on the port are still in
    // TIME_WAIT.
    EnableAddressReuse(descriptor);
    sockaddr_in const address = MakeAddress(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY, port);
    // The order matters, since listen on an unbound socket would get a port of the system's
    // choosing. If bind fails, listen is not called, and one close serves both failures.
    if (::bind(descriptor, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0 ||
        ::listen(descriptor, kListenBacklog) != 0)
    {
        ::close(descriptor);
        return kInvalidSocket;
    }
    sockaddr_in local;
    // The local address is read below only if this is true; otherwise the requested port and
    // address 0 are reported.
    bool const known = LocalAddress(descriptor, &local);
    if (boundPort != nullptr)
        *boundPort = known ? ntohs(local.sin_port) : port;
    if (boundAddress != nullptr)
        *boundAddress = known ? ntohl(local.sin_addr.s_addr) : 0;
    return ToHandle(descriptor);
}

SocketHandle TcpAccept(SocketHandle listener, uint32_t* peerAddress, uint16_t* peerPort)
{
    int descriptor;
    if (!ToDescriptor(listener, &descriptor))
        return kInvalidSocket;
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof(peer));
    socklen_t length = sizeof(peer);
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again here.
    int const accepted =
        ::accept4(descriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // No connection waiting gives kInvalidSocket just as an error does, so that result is normal
    // when polling a listener.
    if (accepted < 0)
        return kInvalidSocket;
    if (peerAddress != nullptr)
        *peerAddress = ntohl(peer.sin_addr.s_addr);
    if (peerPort != nullptr)
        *peerPort = ntohs(peer.sin_port);
    return ToHandle(accepted);
}

SocketHandle TcpConnect(uint32_t address, uint16_t port)
{
    int const descriptor = OpenSocket(SOCK_STREAM);
    if (descriptor < 0)
        return kInvalidSocket;
    sockaddr_in const target = MakeAddress(address, port);
    // A non-blocking connect usually returns with EINPROGRESS while the handshake goes on. A
    // handle therefore means that the attempt has begun, not that the peer answered;
    // TcpConnectStatus tells the outcome.
    if (::connect(descriptor, reinterpret_cast<sockaddr const*>(&target), sizeof(target)) == 0 || errno == EINPROGRESS)
        return ToHandle(descriptor);
    ::close(descriptor);
    return kInvalidSocket;
}

// Returns 1 when the socket is ready, 0 when the time ran out and -1 on failure. With neither read
// nor write asked for, only errors and hang-ups can end the wait early.
int32_t SocketWait(SocketHandle socket, bool read, bool write, int32_t timeoutMs)
{
    int descriptor;
    if (!ToDescriptor(socket, &descriptor))
        return -1;
    pollfd entry;
    entry.fd = descriptor;
    entry.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    entry.revents = 0;
    int ready;
    // A negative timeout would make poll wait without limit, so it is treated as 0. A signal that
    // interrupts the wait starts it again with the full timeout.
    do
        ready = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || (entry.revents & POLLNVAL) != 0)
        return -1;
    // POLLERR and POLLHUP count as ready, so the caller's next send or receive meets the error
    // itself.
    return ready > 0 ? 1 : 0;
}

// Returns 1 once connected, 0 while the attempt is still under way and -1 when it failed. The poll
// has no timeout, so this can be called repeatedly without waiting.
int32_t TcpConnectStatus(SocketHandle socket)
{
    int descriptor;
    if (!ToDescriptor(socket, &descriptor))
        return -1;
    pollfd entry;
    entry.fd = descriptor;
    entry.events = POLLOUT;
    entry.revents = 0;
    int const ready = ::poll(&entry, 1, 0);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return 0;
    // POLLNVAL too: a closed descriptor would otherwise stay "in progress"
    // for ever.
    if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return -1;
    if ((entry.revents & POLLOUT) == 0)
        return 0;
    // A socket can turn writable because the attempt failed, so POLLOUT alone proves nothing.
    // SO_ERROR holds the result, and reading it clears it.
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return -1;
    return 1;
}

int64_t TcpSend(SocketHandle socket, void const* bytes, uint64_t count)
{
    int descriptor;
    if (!ToDescriptor(socket, &descriptor))
        return -1;
    // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default. The system may take only part of the data: if 600 of 1000 bytes
    // are accepted, 600 is returned and the caller sends the rest from there.
    ssize_t const sent = ::send(descriptor, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (sent >= 0)
        return static_cast<int64_t>(sent);
    // 0 means that the send buffer is full and the same bytes can be tried again later.
    return IsWouldBlock(errno) ? 0 : -1;
}

int64_t TcpRecv(SocketHandle socket, void* buffer, uint64_t bufferSize)
{
    int descriptor;
    if (!ToDescriptor(socket, &descriptor))
        return -1;
    // The system answers 0 for an empty request, which would read as a
    // connection closed by the peer.
    if (bufferSize == 0)
        return 0;
    ssize_t const received = ::recv(descriptor, buffer, static_cast<size_t>(bufferSize), 0);
    if (received > 0)
        return static_cast<int64_t>(received);
    // The system reports an orderly close by the peer as 0. It becomes -1 here, which leaves 0 to
    // mean that no data has arrived yet.
    if (received == 0)
        return -1;
    return IsWouldBlock(errno) ? 0 : -1;
}

} // namespace foundation::core::sys
