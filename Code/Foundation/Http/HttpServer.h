#pragma once
// A small polled HTTP/1.1 server for local tools: one request per
// connection, answered now or at a later pump, or turned into an event
// stream the application writes to. No thread of its own.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Http/SseStream.h"
#include "Foundation/Net/TcpSocket.h"

namespace foundation::http
{

struct HttpServerConfig
{
    // 0: the system picks one.
    core::u16 port = 0;
    u64 maxBodyBytes = 16777216;
    // Waiting requests count, event streams do not.
    u64 maxConnections = 32;
    bool loopbackOnly = true;
};

struct HttpRequest
{
    core::BasicString<char8_t> method;
    // Path and query as received, not decoded.
    core::BasicString<char8_t> target;
    core::Array<HttpHeader> headers;
    core::Array<std::byte> body;
    // 1 for the first request this server parsed.
    u64 id = 0;

    core::BasicStringView<char8_t> Header(core::BasicStringView<char8_t> name) const
    {
        return FindHeader(headers, name);
    }
    core::BasicStringView<char8_t> BodyText() const noexcept
    {
        return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(body.Data()), body.Size());
    }
};

struct HttpResponse
{
    int status = 0;
    core::Array<HttpHeader> headers;
    core::Array<std::byte> body;
    // Open an event stream instead of this response.
    bool eventStream = false;

    static HttpResponse Text(int status, core::BasicStringView<char8_t> contentType,
                             core::BasicStringView<char8_t> body);
    static HttpResponse Json(int status, core::BasicStringView<char8_t> body);
    static HttpResponse EventStream();

    core::BasicStringView<char8_t> Header(core::BasicStringView<char8_t> name) const
    {
        return FindHeader(headers, name);
    }
    core::BasicStringView<char8_t> BodyText() const noexcept
    {
        return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(body.Data()), body.Size());
    }
};

class HttpServer
{
public:
    struct Connection
    {
        net::TcpSocket socket;
        HttpMessageParser parser;
        HttpRequest request;
        // Handed to the handler, no response yet.
        bool waiting = false;
    };

    explicit HttpServer(core::IAllocator& allocator);
    ~HttpServer();
    HttpServer(HttpServer const&) = delete;
    HttpServer& operator=(HttpServer const&) = delete;

    // No response yet: asked again at every pump.
    void SetHandler(core::Function<core::Optional<HttpResponse>(HttpRequest const&)> handler);
    void SetStreamHandler(core::Function<void(HttpRequest const&, core::RefPtr<SseStream>)> handler);
    // A client left while its request waited.
    void SetAbandonHandler(core::Function<void(HttpRequest const&)> handler);

    bool Start(HttpServerConfig const& config);
    void Stop();
    bool IsRunning() const noexcept { return static_cast<bool>(m_listener); }
    core::u16 BoundPort() const noexcept;
    // Host order.
    core::u32 BoundIp() const noexcept;

    // Requests answered during this call.
    u64 Pump();
    u64 PendingRequestCount() const noexcept;

    static void WriteResponse(net::TcpSocket& socket, HttpResponse const& response);

private:
    bool Dispatch(Connection& connection);
    void NotifyAbandoned(Connection const& connection);
    // Whether the connection is done with.
    bool ReadRequest(Connection& connection, u64& answered);

    // Each handler in a box of its own, held for every call: one that a
    // setter replaces while it runs finishes as itself, and calls made
    // meanwhile find the handler set now.
    template <class Signature>
    struct HeldHandler final : core::RefCounted
    {
        explicit HeldHandler(core::Function<Signature>&& callable) : function(std::move(callable)) {}
        core::Function<Signature> function;
    };
    template <class Signature>
    static core::RefPtr<HeldHandler<Signature>> Hold(core::IAllocator& allocator, core::Function<Signature>&& handler)
    {
        if (!handler)
            return core::RefPtr<HeldHandler<Signature>>();
        return core::MakeRef<HeldHandler<Signature>>(allocator, std::move(handler));
    }
    using RequestHandler = core::RefPtr<HeldHandler<core::Optional<HttpResponse>(HttpRequest const&)>>;
    using StreamHandler = core::RefPtr<HeldHandler<void(HttpRequest const&, core::RefPtr<SseStream>)>>;
    using AbandonHandler = core::RefPtr<HeldHandler<void(HttpRequest const&)>>;

    HttpServerConfig m_config;
    core::IAllocator& m_allocator;
    core::UniquePtr<net::TcpListener> m_listener;
    core::Array<core::UniquePtr<Connection>> m_connections;
    core::Array<core::RefPtr<SseStream>> m_streams;
    RequestHandler m_handler;
    StreamHandler m_streamHandler;
    AbandonHandler m_abandonHandler;
    u64 m_lastRequestId = 0;
    // A handler may stop or start the server while it runs: the connections
    // whose handlers run, those of them a Stop dropped (kept until the pump
    // is done with them), and how many stops there were.
    core::Array<Connection*> m_handling;
    core::Array<core::UniquePtr<Connection>> m_keptWhileHandled;
    u64 m_stops = 0;
};

} // namespace foundation::http
