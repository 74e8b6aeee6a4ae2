#include "Foundation/Core/Text/Format.h"
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpServer.h"

#include <cstring>
#include <utility>

namespace foundation::http
{

namespace
{

using View = core::BasicStringView<char8_t>;

constexpr char8_t kEventStreamHead[] = u8"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                       u8"Cache-Control: no-store\r\nConnection: close\r\n\r\n";
constexpr core::usize kReadChunk = 4096;


core::Array<std::byte> BytesOf(View text)
{
    core::Array<std::byte> out;
    AppendHttpText(out, text);
    return out;
}

} // namespace

HttpResponse HttpResponse::Text(int status, View contentType, View body)
{
    HttpResponse response;
    response.status = status;
    response.headers.PushBack(HttpHeader{core::BasicString<char8_t>(u8"Content-Type"), core::BasicString<char8_t>(contentType)});
    response.body = BytesOf(body);
    return response;
}

HttpResponse HttpResponse::Json(int status, View body)
{
    return Text(status, u8"application/json", body);
}

HttpResponse HttpResponse::EventStream()
{
    HttpResponse response;
    response.status = 200;
    response.eventStream = true;
    return response;
}

HttpServer::HttpServer(core::IAllocator& allocator)
    : m_allocator(allocator), m_connections(allocator), m_streams(allocator), m_handling(allocator),
      m_keptWhileHandled(allocator)
{
}

HttpServer::~HttpServer()
{
    Stop();
}

void HttpServer::SetHandler(core::Function<core::Optional<HttpResponse>(HttpRequest const&)> handler)
{
    m_handler = Hold(m_allocator, std::move(handler));
}

void HttpServer::SetStreamHandler(core::Function<void(HttpRequest const&, core::RefPtr<SseStream>)> handler)
{
    m_streamHandler = Hold(m_allocator, std::move(handler));
}

void HttpServer::SetAbandonHandler(core::Function<void(HttpRequest const&)> handler)
{
    m_abandonHandler = Hold(m_allocator, std::move(handler));
}

bool HttpServer::Start(HttpServerConfig const& config)
{
    Stop();
    m_config = config;
    m_listener = core::MakeUnique<net::TcpListener>(m_allocator, config.port, config.loopbackOnly);
    if (m_listener && m_listener->IsOpen())
        return true;
    m_listener.Reset();
    return false;
}

void HttpServer::Stop()
{
    core::u64 const stop = ++m_stops;
    // The abandon handler may stop or start the server again: the
    // connections leave the list before anyone is told, so a nested Stop
    // tells none of them twice.
    core::Array<core::UniquePtr<Connection>> connections = std::move(m_connections);
    m_connections = core::Array<core::UniquePtr<Connection>>(m_allocator);
    for (core::UniquePtr<Connection> const& connection : connections)
        NotifyAbandoned(*connection);
    // A connection whose handler called this is still read by it: closed
    // now, destroyed when the pump is done with it.
    for (core::UniquePtr<Connection>& connection : connections)
    {
        for (Connection const* handled : m_handling)
        {
            if (handled == connection.Get())
            {
                connection->socket.Close();
                m_keptWhileHandled.PushBack(std::move(connection));
                break;
            }
        }
    }
    connections.Clear();
    for (core::RefPtr<SseStream> const& stream : m_streams)
        stream->Close();
    m_streams.Clear();
    // A handler told above that started the server again keeps its listener.
    if (m_stops == stop)
        m_listener.Reset();
}

core::u16 HttpServer::BoundPort() const noexcept
{
    return m_listener ? m_listener->BoundPort() : 0;
}

core::u32 HttpServer::BoundIp() const noexcept
{
    return m_listener ? m_listener->BoundIp() : 0;
}

u64 HttpServer::PendingRequestCount() const noexcept
{
    u64 count = 0;
    for (core::UniquePtr<Connection> const& connection : m_connections)
        count += connection->waiting ? 1 : 0;
    return count;
}

u64 HttpServer::Pump()
{
    if (!m_listener)
        return 0;
    for (;;)
    {
        net::TcpSocket socket = m_listener->Accept();
        if (!socket.IsOpen())
            break;
        if (m_connections.Size() >= m_config.maxConnections)
            continue;
        core::UniquePtr<Connection> connection = core::MakeUnique<Connection>(
            m_allocator, Connection{std::move(socket),
                                    HttpMessageParser(HttpMessageParser::Mode::Request, m_config.maxBodyBytes),
                                    HttpRequest{}, false});
        if (connection)
            m_connections.PushBack(std::move(connection));
    }

    u64 answered = 0;
    core::u64 const stops = m_stops;
    for (core::usize i = 0; i < m_connections.Size();)
    {
        Connection& connection = *m_connections[i];
        bool done = false;
        if (connection.waiting)
        {
            std::byte scratch[kReadChunk];
            if (connection.socket.Receive(core::Span<std::byte>(scratch, sizeof(scratch))) < 0)
            {
                // No longer waiting when told: a Stop from the handler does
                // not tell it a second time.
                if (m_abandonHandler)
                {
                    connection.waiting = false;
                    AbandonHandler const held = m_abandonHandler;
                    m_handling.PushBack(&connection);
                    held->function(connection.request);
                    m_handling.PopBack();
                }
                done = true;
            }
            else if (Dispatch(connection))
            {
                ++answered;
                done = true;
            }
        }
        else
        {
            done = ReadRequest(connection, answered);
        }
        // A handler stopped the server: this walk's connections are gone.
        if (m_stops != stops)
            break;
        if (done)
            m_connections.RemoveAt(i);
        else
            ++i;
    }

    for (core::usize i = 0; i < m_streams.Size();)
    {
        SseStream& stream = *m_streams[i];
        bool open = false;
        {
            core::MutexLock lock(stream.m_mutex);
            open = stream.PollLiveLocked();
        }
        if (open)
            ++i;
        else
            m_streams.RemoveAt(i);
    }
    if (m_handling.IsEmpty())
        m_keptWhileHandled.Clear();
    return answered;
}

bool HttpServer::ReadRequest(Connection& connection, u64& answered)
{
    std::byte buffer[kReadChunk];
    for (;;)
    {
        core::i64 const got = connection.socket.Receive(core::Span<std::byte>(buffer, sizeof(buffer)));
        if (got == 0)
            return false;
        if (got < 0)
            return true;
        HttpMessageParser::ParseState const state =
            connection.parser.Push(core::Span<std::byte const>(buffer, static_cast<core::usize>(got)));
        if (state == HttpMessageParser::ParseState::Failed)
        {
            WriteResponse(connection.socket, HttpResponse::Text(400, u8"text/plain", u8"malformed HTTP request"));
            return true;
        }
        if (state == HttpMessageParser::ParseState::Complete)
        {
            HttpRequest& request = connection.request;
            request.method = connection.parser.Method();
            request.target = connection.parser.Target();
            request.headers = connection.parser.Headers();
            request.body = std::move(connection.parser.Body());
            request.id = ++m_lastRequestId;
            connection.waiting = true;
            if (!Dispatch(connection))
                return false;
            ++answered;
            return true;
        }
    }
}

bool HttpServer::Dispatch(Connection& connection)
{
    core::Optional<HttpResponse> response;
    core::u64 const stops = m_stops;
    if (m_handler)
    {
        m_handling.PushBack(&connection);
        RequestHandler const held = m_handler;
        response = held->function(connection.request);
        m_handling.PopBack();
        // Stopped meanwhile: the connection is dropped, with nothing written.
        if (m_stops != stops)
            return false;
    }
    else
    {
        response = HttpResponse::Text(404, u8"text/plain", u8"no handler registered");
    }
    if (!response)
        return false;
    connection.waiting = false;
    if (response->eventStream)
    {
        View const head(kEventStreamHead);
        core::i64 const took = connection.socket.Send(
            core::Span<std::byte const>(reinterpret_cast<std::byte const*>(head.Data()), head.Size()));
        if (took != static_cast<core::i64>(head.Size()))
            return true;
        core::RefPtr<SseStream> stream = core::MakeRef<SseStream>(m_allocator, std::move(connection.socket));
        if (!stream)
            return true;
        m_streams.PushBack(stream);
        if (m_streamHandler)
        {
            m_handling.PushBack(&connection);
            StreamHandler const held = m_streamHandler;
            held->function(connection.request, stream);
            m_handling.PopBack();
        }
        return true;
    }
    WriteResponse(connection.socket, *response);
    return true;
}

void HttpServer::NotifyAbandoned(Connection const& connection)
{
    if (!connection.waiting || !m_abandonHandler)
        return;
    AbandonHandler const held = m_abandonHandler;
    held->function(connection.request);
}

void HttpServer::WriteResponse(net::TcpSocket& socket, HttpResponse const& response)
{
    core::Array<std::byte> bytes;
    bytes.Reserve(128 + response.body.Size());
    AppendHttpText(bytes, core::Format(u8"HTTP/1.1 {} ", response.status).View());
    AppendHttpText(bytes, HttpStatusText(response.status));
    AppendHttpText(bytes, u8"\r\n");
    for (HttpHeader const& header : response.headers)
    {
        AppendHttpText(bytes, header.name.View());
        AppendHttpText(bytes, u8": ");
        AppendHttpText(bytes, header.value.View());
        AppendHttpText(bytes, u8"\r\n");
    }
    AppendHttpText(bytes, core::Format(u8"Content-Length: {}\r\nConnection: close\r\n\r\n", response.body.Size()).View());
    core::usize const at = bytes.Size();
    bytes.Resize(at + response.body.Size());
    if (!response.body.IsEmpty())
        std::memcpy(bytes.Data() + at, response.body.Data(), response.body.Size());
    SendWithWaits(socket, core::Span<std::byte const>(bytes.Data(), bytes.Size()));
}

} // namespace foundation::http
