#pragma once
// The platform layer's networking: IPv4 UDP and TCP sockets, address parsing
// and name resolution. Like the rest of sys: plain values in, plain results
// out, no allocation through the engine's allocators, no logging.
//
// Every socket is IPv4, close-on-exec and non-blocking: callers poll and
// never wait inside these functions, except in ResolveHostIPv4. Addresses and
// ports are in host byte order; a.b.c.d is (a << 24) | (b << 16) | (c << 8) | d.

#include <cstdint>

namespace foundation::core::sys
{

// The socket's descriptor, or kInvalidSocket. A function given kInvalidSocket
// (or any value that is no descriptor) returns its failure value at once.
using SocketHandle = uint64_t;
constexpr SocketHandle kInvalidSocket = ~SocketHandle(0);

// Always true: the platform needs no start-up.
bool InitializeNetworking();
void ShutdownNetworking();

// Binds any local address; port 0 takes a free port, reported through
// boundPort. UDP sockets have address reuse on.
SocketHandle UdpOpen(uint16_t port, uint16_t* boundPort = nullptr);
void SocketClose(SocketHandle socket);

// Only the strict dotted-decimal form of four numbers; the address is written
// only on success.
bool ParseIPv4(char const* text, uint32_t* address = nullptr);
// Dotted text is converted without a look-up; anything else asks the system
// resolver and blocks for as long as it takes.
bool ResolveHostIPv4(char const* host, uint32_t* address = nullptr);

// Bytes sent; 0 when the send would block; -1 on any other error.
int64_t UdpSendTo(SocketHandle socket, uint32_t address, uint16_t port, void const* bytes, uint64_t count);
// Bytes received (0 for an empty datagram, the rest of a longer one than the
// buffer is lost); -2 when no datagram is waiting; -1 on any other error.
int64_t UdpRecvFrom(SocketHandle socket, void* buffer, uint64_t bufferSize, uint32_t* senderAddress = nullptr,
                    uint16_t* senderPort = nullptr);

// Binds 127.0.0.1 when loopbackOnly, else any address; backlog 16; address
// reuse on, so a restarted server can bind its port again at once.
SocketHandle TcpListen(uint16_t port, bool loopbackOnly, uint16_t* boundPort = nullptr,
                       uint32_t* boundAddress = nullptr);
// kInvalidSocket when nothing is waiting or on error. Closing the listener
// leaves accepted connections open.
SocketHandle TcpAccept(SocketHandle listener, uint32_t* peerAddress = nullptr, uint16_t* peerPort = nullptr);
// A connection in progress or established; usable once TcpConnectStatus is 1.
SocketHandle TcpConnect(uint32_t address, uint16_t port);
// 1 connected, 0 still in progress, -1 failed.
int32_t TcpConnectStatus(SocketHandle socket);
// Bytes sent (possibly fewer than count); 0 when the send would block; -1 on
// any other error. A connection closed by the peer gives -1, never SIGPIPE.
int64_t TcpSend(SocketHandle socket, void const* bytes, uint64_t count);
// Bytes received (more than 0); 0 when nothing is waiting (and for an empty
// buffer); -1 when the peer has closed the connection or on any other error.
int64_t TcpRecv(SocketHandle socket, void* buffer, uint64_t bufferSize);
// Waits until the socket can be read (when `read`) or written (when `write`),
// has an error or a hang-up, or `timeoutMs` passed. 1 when something is
// ready, 0 on the time-out, -1 for a bad socket.
int32_t SocketWait(SocketHandle socket, bool read, bool write, int32_t timeoutMs);

} // namespace foundation::core::sys
