#include "Foundation/Net/WebSocket/WebSocketServerGateway.h"

#include "Foundation/Core/Time/Time.h"
#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Net/TcpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"
#include "Foundation/Tls/NetByteStream.h"

namespace foundation::net
{

namespace
{

double Seconds(core::Stopwatch const& clock) noexcept
{
    return static_cast<double>(clock.Elapsed()) / 1e9;
}

core::Span<std::byte const> BytesOf(core::Array<std::byte> const& bytes) noexcept
{
    return {bytes.Data(), bytes.Size()};
}

} // namespace

struct WebSocketServerGateway::Impl
{
    struct Client
    {
        u32 id = 0;
        core::UniquePtr<INetByteStream> stream;
        bool upgraded = false;
        bool firstByteSeen = false;
        core::UniquePtr<http::HttpMessageParser> request;
        WebSocketFrameParser frames{true};
        bool dropped = false;
        core::Stopwatch accepted;
        core::Stopwatch activity;
    };

    Impl(core::IAllocator& allocator_, u16 port) : allocator(&allocator_), listener(port, false) {}

    void Drop(Client& client)
    {
        if (client.dropped)
            return;
        client.dropped = true;
        if (client.upgraded)
            events.PushBack(WsGatewayEvent{WsGatewayEventKind::Disconnected, client.id, {}});
    }

    // False once the client was dropped for it.
    bool SendTo(Client& client, core::Span<std::byte const> bytes)
    {
        if (client.stream->Send(bytes) >= 0)
            return true;
        Drop(client);
        return false;
    }

    void SendFrame(Client& client, WsOpcode opcode, core::Span<std::byte const> payload)
    {
        core::Array<std::byte> frame;
        EncodeWebSocketFrame(opcode, payload, false, 0, frame);
        (void)SendTo(client, BytesOf(frame));
    }

    Client* Find(u32 id) noexcept
    {
        for (Client& client : clients)
            if (client.id == id)
                return &client;
        return nullptr;
    }

    void Accept()
    {
        for (;;)
        {
            TcpSocket socket = listener.Accept();
            if (!socket.IsOpen())
                return;
            if (clients.Size() >= kMaxClients)
                continue; // closed unanswered as it goes out of scope
            Client& client = clients.EmplaceBack();
            client.id = nextId++;
            client.accepted = core::Stopwatch::StartNew();
            client.activity = core::Stopwatch::StartNew();
            client.request = core::MakeUnique<http::HttpMessageParser>(
                *allocator, http::HttpMessageParser::Mode::Request, kMaxRequestBody);
            if (secure)
                client.stream =
                    core::MakeUnique<TlsStream>(*allocator, std::move(socket), backend->CreateServer(server));
            else
                client.stream = core::MakeUnique<PlainStream>(*allocator, std::move(socket));
        }
    }

    // Whether the request bytes left the client standing; `used` is where
    // the frames begin.
    bool TakeRequest(Client& client, std::byte const* bytes, core::usize size, core::usize& used)
    {
        if (!client.firstByteSeen)
        {
            client.firstByteSeen = true;
            u8 const first = static_cast<u8>(bytes[0]);
            if (first < u8('A') || first > u8('Z'))
            {
                Drop(client);
                return false;
            }
        }
        while (used < size)
        {
            http::HttpMessageParser::ParseState const state = client.request->Push({bytes + used, 1});
            ++used;
            if (state == http::HttpMessageParser::ParseState::Incomplete)
                continue;
            core::BasicString<char8_t> key;
            if (state == http::HttpMessageParser::ParseState::Complete &&
                ValidateWebSocketUpgrade(*client.request, key))
            {
                if (!SendTo(client, BytesOf(BuildWebSocketUpgradeResponse(key.View()))))
                    return false;
                client.upgraded = true;
                client.request.Reset();
                events.PushBack(WsGatewayEvent{WsGatewayEventKind::Connected, client.id, {}});
                return true;
            }
            (void)SendTo(client, BytesOf(BuildWebSocketRejectResponse()));
            Drop(client);
            return false;
        }
        return true;
    }

    // Whether the client is still standing.
    bool TakeFrames(Client& client, core::Span<std::byte const> bytes)
    {
        client.frames.Push(bytes);
        client.frames.Parse();
        if (client.frames.Failed())
        {
            Drop(client);
            return false;
        }
        WsFrame frame;
        while (client.frames.Next(frame))
        {
            switch (frame.opcode)
            {
            case WsOpcode::Binary:
                events.PushBack(WsGatewayEvent{WsGatewayEventKind::Message, client.id, std::move(frame.payload)});
                frame.payload = core::Array<std::byte>();
                break;
            case WsOpcode::Ping:
                SendFrame(client, WsOpcode::Pong, BytesOf(frame.payload));
                break;
            case WsOpcode::Pong:
                break;
            case WsOpcode::Close:
                SendFrame(client, WsOpcode::Close, {});
                Drop(client);
                return false;
            default:
                Drop(client);
                return false;
            }
            if (client.dropped)
                return false;
        }
        return true;
    }

    void Read(Client& client)
    {
        std::byte chunk[kReadChunk];
        for (core::usize read = 0; read < kReadBudget && !client.dropped;)
        {
            i64 const got = client.stream->Receive({chunk, sizeof(chunk)});
            if (got < 0)
            {
                Drop(client);
                return;
            }
            if (got == 0)
                return;
            client.activity.Restart();
            core::usize const size = static_cast<core::usize>(got);
            read += size;
            core::usize used = 0;
            if (!client.upgraded && (!TakeRequest(client, chunk, size, used) || !client.upgraded))
                continue;
            if (used < size && !TakeFrames(client, {chunk + used, size - used}))
                return;
        }
    }

    void PumpClient(Client& client)
    {
        bool const alive = client.stream->Pump();
        Read(client);
        if (!alive)
            Drop(client);
        else if (client.upgraded ? Seconds(client.activity) > idleDeadline : Seconds(client.accepted) > upgradeDeadline)
            Drop(client);
    }

    core::IAllocator* allocator;
    TcpListener listener;
    bool secure = false;
    ITlsBackend* backend = nullptr;
    TlsServerConfig server;
    core::BasicString<char8_t> failure;
    core::Array<Client> clients;
    core::Array<WsGatewayEvent> events;
    u64 nextEvent = 0;
    u32 nextId = 1;
    double upgradeDeadline = 10.0;
    double idleDeadline = 30.0;
};

WebSocketServerGateway::WebSocketServerGateway(core::IAllocator& allocator, u16 port, WebSocketTls const* tls)
    : m_impl(core::MakeUnique<Impl>(allocator, allocator, port))
{
    if (tls == nullptr)
        return;
    Impl& impl = *m_impl;
    impl.secure = true;
    impl.backend = tls->backend;
    impl.server = tls->server;
    if (impl.backend == nullptr)
    {
        impl.failure = core::BasicString<char8_t>(core::StringView(u8"wss needs a TLS backend, and none was given"));
        return;
    }
    core::UniquePtr<ITlsSession> const trial = impl.backend->CreateServer(impl.server);
    if (trial->State() == TlsState::Failed)
        impl.failure = core::BasicString<char8_t>(trial->Failure());
}

WebSocketServerGateway::~WebSocketServerGateway()
{
    for (Impl::Client& client : m_impl->clients)
        client.stream->Close();
}

bool WebSocketServerGateway::IsOpen() const noexcept
{
    return m_impl->listener.IsOpen() && m_impl->failure.Size() == 0;
}

bool WebSocketServerGateway::IsSecure() const noexcept
{
    return m_impl->secure;
}

core::BasicStringView<char8_t> WebSocketServerGateway::Failure() const noexcept
{
    return m_impl->failure.View();
}

u16 WebSocketServerGateway::BoundPort() const noexcept
{
    return m_impl->listener.BoundPort();
}

u64 WebSocketServerGateway::ClientCount() const noexcept
{
    return m_impl->clients.Size();
}

void WebSocketServerGateway::SetDeadlines(double upgradeSeconds, double idleSeconds) noexcept
{
    m_impl->upgradeDeadline = upgradeSeconds;
    m_impl->idleDeadline = idleSeconds;
}

void WebSocketServerGateway::Pump()
{
    Impl& impl = *m_impl;
    if (impl.failure.Size() != 0 || !impl.listener.IsOpen())
        return;
    impl.Accept();
    for (Impl::Client& client : impl.clients)
        if (!client.dropped)
            impl.PumpClient(client);
    for (core::usize i = impl.clients.Size(); i > 0; --i)
        if (impl.clients[i - 1].dropped)
        {
            impl.clients[i - 1].stream->Close();
            impl.clients.RemoveAt(i - 1);
        }
}

bool WebSocketServerGateway::Poll(WsGatewayEvent& out)
{
    Impl& impl = *m_impl;
    if (impl.nextEvent >= impl.events.Size())
        return false;
    out = std::move(impl.events[impl.nextEvent]);
    ++impl.nextEvent;
    if (impl.nextEvent == impl.events.Size())
    {
        impl.events.Clear();
        impl.nextEvent = 0;
    }
    return true;
}

void WebSocketServerGateway::SendBinary(u32 client, core::Span<std::byte const> bytes)
{
    Impl::Client* const record = m_impl->Find(client);
    if (record != nullptr && record->upgraded && !record->dropped)
        m_impl->SendFrame(*record, WsOpcode::Binary, bytes);
}

void WebSocketServerGateway::DisconnectClient(u32 client)
{
    Impl::Client* const record = m_impl->Find(client);
    if (record == nullptr || record->dropped)
        return;
    core::Array<std::byte> frame;
    EncodeWebSocketFrame(WsOpcode::Close, {}, false, 0, frame);
    (void)record->stream->Send(BytesOf(frame));
    record->dropped = true;
}

WebSocketHybridSocket::WebSocketHybridSocket(core::IAllocator& allocator, u16 udpPort, u16 webSocketPort,
                                             WebSocketTls const* tls)
    : m_udp(udpPort), m_gateway(allocator, webSocketPort, tls)
{
}

void WebSocketHybridSocket::Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes)
{
    if ((to.value >> 63) != 0)
        m_gateway.SendBinary(static_cast<u32>(to.value), bytes);
    else
        m_udp.Send(to, bytes);
}

bool WebSocketHybridSocket::Receive(DatagramEndpoint& from, core::Array<std::byte>& out)
{
    if (m_udp.Receive(from, out))
        return true;
    // The gateway is pumped only once its queued events are taken, so a
    // busy client cannot make every call read more.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
            m_gateway.Pump();
        WsGatewayEvent event;
        while (m_gateway.Poll(event))
        {
            if (event.kind != WsGatewayEventKind::Message)
                continue;
            from = WebSocketClientEndpoint(event.client);
            out = std::move(event.data);
            return true;
        }
    }
    return false;
}

void WebSocketHybridSocket::CloseRemote(DatagramEndpoint const& peer)
{
    if ((peer.value >> 63) != 0)
        m_gateway.DisconnectClient(static_cast<u32>(peer.value));
}

} // namespace foundation::net
