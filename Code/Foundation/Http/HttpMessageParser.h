#pragma once
// The incremental reader of HTTP/1.x messages: bytes go in as the socket
// gives them; the head is collected to the blank line, the body framed by
// its declared length, chunked coding or the peer closing. No I/O, no
// logging; one parser per message.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::http
{

using core::i64;
using core::u32;
using core::u64;
using core::u8;

struct HttpHeader
{
    // As received, case and blanks kept.
    core::BasicString<char8_t> name;
    // Trimmed of ASCII white space at both ends.
    core::BasicString<char8_t> value;
};

class HttpMessageParser
{
public:
    enum class Mode : u8
    {
        Request = 0,
        Response = 1,
    };

    // Final once it leaves Incomplete.
    enum class ParseState : u8
    {
        Incomplete = 0,
        Complete = 1,
        Failed = 2,
    };

    static constexpr u64 kHeadLimit = 16384;
    // Undecoded chunked input allowed beyond the body limit.
    static constexpr u64 kChunkSlack = 16384;

    HttpMessageParser(Mode mode, u64 maxBody) noexcept : m_mode(mode), m_maxBody(maxBody) {}

    ParseState Push(core::Span<std::byte const> bytes);
    void OnPeerClosed();
    // Before any byte: the message has no body whatever its head says (HEAD).
    void SetNoBody() noexcept { m_noBody = true; }

    ParseState State() const noexcept { return m_state; }
    bool TooLarge() const noexcept { return m_tooLarge; }
    bool HeadParsed() const noexcept { return m_headParsed; }

    core::BasicString<char8_t> const& Method() const noexcept { return m_method; }
    core::BasicString<char8_t> const& Target() const noexcept { return m_target; }
    u32 Status() const noexcept { return m_status; }
    core::Array<HttpHeader> const& Headers() const noexcept { return m_headers; }

    core::Array<std::byte>& Body() noexcept { return m_body; }
    // Streams the held body out; the limits keep counting what was taken.
    void TakeBody(core::Array<std::byte>& out);
    // -1 before the head, for chunked and for read-to-close bodies.
    i64 BodyLength() const noexcept;
    u64 BodySoFar() const noexcept { return m_bodyTaken + m_body.Size(); }

private:
    bool ParseHead(core::Span<std::byte const> head);
    bool ParseStartLine(core::BasicStringView<char8_t> line);
    bool DecideFraming();
    ParseState ContinueBody();
    ParseState DecodeChunks();

    Mode m_mode;
    u64 m_maxBody;
    ParseState m_state = ParseState::Incomplete;
    bool m_headParsed = false;
    bool m_readToClose = false;
    bool m_noBody = false;
    bool m_chunked = false;
    bool m_tooLarge = false;
    u8 m_chunkPhase = 0;
    u64 m_chunkSize = 0;
    core::Array<std::byte> m_chunkInput;
    u64 m_contentLength = 0;
    core::Array<std::byte> m_head;
    core::BasicString<char8_t> m_method;
    core::BasicString<char8_t> m_target;
    u32 m_status = 0;
    core::Array<HttpHeader> m_headers;
    core::Array<std::byte> m_body;
    u64 m_bodyTaken = 0;
};

// The first header whose name matches after folding ASCII capitals; an empty
// view with null data when none does.
core::BasicStringView<char8_t> FindHeader(core::Array<HttpHeader> const& headers,
                                          core::BasicStringView<char8_t> name);
// The reason phrase; "Status" for codes without one here.
core::BasicStringView<char8_t> HttpStatusText(int status);

} // namespace foundation::http
