#include "Foundation/Http/HttpMessageParser.h"

#include <cstring>

namespace foundation::http
{

namespace
{

using core::usize;
using View = core::BasicStringView<char8_t>;

char8_t Lower(char8_t unit) noexcept
{
    return unit >= u8'A' && unit <= u8'Z' ? static_cast<char8_t>(unit + 32) : unit;
}

bool SameFolded(View a, View b) noexcept
{
    if (a.Size() != b.Size())
        return false;
    for (usize i = 0; i < a.Size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool ContainsFolded(View text, View word) noexcept
{
    if (word.Size() > text.Size())
        return false;
    for (usize start = 0; start + word.Size() <= text.Size(); ++start)
        if (SameFolded(text.SubStr(start, word.Size()), word))
            return true;
    return false;
}

bool StartsWith(View text, View prefix) noexcept
{
    return text.Size() >= prefix.Size() && text.SubStr(0, prefix.Size()) == prefix;
}

// All digits and within 64 bits; nothing else passes.
bool ParseDecimal(View text, u64& out) noexcept
{
    if (text.IsEmpty())
        return false;
    u64 value = 0;
    for (char8_t const unit : text)
    {
        if (unit < u8'0' || unit > u8'9')
            return false;
        u64 const digit = static_cast<u64>(unit - u8'0');
        if (value > (~u64(0) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

void Append(core::Array<std::byte>& to, core::Span<std::byte const> bytes)
{
    if (bytes.IsEmpty())
        return;
    usize const start = to.Size();
    to.Resize(start + bytes.Size());
    std::memcpy(to.Data() + start, bytes.Data(), bytes.Size());
}

// Removes the first `count` bytes, keeping the rest in order.
void DropFront(core::Array<std::byte>& bytes, usize count)
{
    if (count == 0)
        return;
    if (count >= bytes.Size())
    {
        bytes.Clear();
        return;
    }
    std::memmove(bytes.Data(), bytes.Data() + count, bytes.Size() - count);
    bytes.Resize(bytes.Size() - count);
}

// Index of the CR of the first CR LF at or after `from`, or the size.
usize FindLineEnd(core::Span<std::byte const> bytes, usize from) noexcept
{
    for (usize i = from; i + 1 < bytes.Size(); ++i)
        if (bytes[i] == std::byte{'\r'} && bytes[i + 1] == std::byte{'\n'})
            return i;
    return bytes.Size();
}

View AsText(core::Span<std::byte const> bytes, usize from, usize to) noexcept
{
    return View(reinterpret_cast<char8_t const*>(bytes.Data()) + from, to - from);
}

} // namespace

HttpMessageParser::ParseState HttpMessageParser::Push(core::Span<std::byte const> bytes)
{
    if (m_state != ParseState::Incomplete)
        return m_state;
    if (m_headParsed)
    {
        Append(m_chunked ? m_chunkInput : m_body, bytes);
        return m_state = ContinueBody();
    }
    Append(m_head, bytes);
    if (m_head.Size() > kHeadLimit)
        return m_state = ParseState::Failed;
    usize end = 0;
    for (usize i = 0; i + 3 < m_head.Size() && end == 0; ++i)
        if (m_head[i] == std::byte{'\r'} && m_head[i + 1] == std::byte{'\n'} && m_head[i + 2] == std::byte{'\r'} &&
            m_head[i + 3] == std::byte{'\n'})
            end = i + 4;
    if (end == 0)
        return ParseState::Incomplete;
    core::Array<std::byte> rest;
    Append(rest, {m_head.Data() + end, m_head.Size() - end});
    m_head.Resize(end);
    if (!ParseHead({m_head.Data(), m_head.Size()}))
    {
        m_head.Clear();
        return m_state = ParseState::Failed;
    }
    m_headParsed = true;
    m_head.Destroy();
    if (m_noBody)
        return m_state = ParseState::Complete;
    Append(m_chunked ? m_chunkInput : m_body, {rest.Data(), rest.Size()});
    return m_state = ContinueBody();
}

HttpMessageParser::ParseState HttpMessageParser::ContinueBody()
{
    if (m_chunked)
        return DecodeChunks();
    if (!m_readToClose && BodySoFar() >= m_contentLength)
    {
        // Bytes past the declared length are not part of this message, so
        // they cannot make it too large (the length itself was checked).
        m_body.Resize(static_cast<usize>(m_contentLength - m_bodyTaken));
        return ParseState::Complete;
    }
    if (BodySoFar() > m_maxBody)
    {
        m_tooLarge = true;
        return ParseState::Failed;
    }
    return ParseState::Incomplete;
}

HttpMessageParser::ParseState HttpMessageParser::DecodeChunks()
{
    core::Span<std::byte const> const input{m_chunkInput.Data(), m_chunkInput.Size()};
    usize at = 0;
    ParseState state = ParseState::Incomplete;
    while (state == ParseState::Incomplete)
    {
        if (m_chunkPhase == 1)
        {
            if (input.Size() - at < m_chunkSize + 2)
                break;
            Append(m_body, {input.Data() + at, static_cast<usize>(m_chunkSize)});
            at += static_cast<usize>(m_chunkSize);
            if (input[at] != std::byte{'\r'} || input[at + 1] != std::byte{'\n'})
            {
                state = ParseState::Failed;
                break;
            }
            at += 2;
            m_chunkPhase = 0;
            continue;
        }
        usize const lineEnd = FindLineEnd(input, at);
        if (lineEnd == input.Size())
            break;
        View const line = AsText(input, at, lineEnd);
        at = lineEnd + 2;
        if (m_chunkPhase == 2)
        {
            if (line.IsEmpty())
                state = ParseState::Complete;
            continue;
        }
        if (line.IsEmpty())
        {
            state = ParseState::Failed;
            break;
        }
        u64 size = 0;
        u32 digits = 0;
        bool bad = false;
        for (char8_t const unit : line)
        {
            if (unit == u8' ' || unit == u8'\t')
                continue;
            if (unit == u8';')
                break;
            u32 value = 0;
            if (unit >= u8'0' && unit <= u8'9')
                value = unit - u8'0';
            else if (unit >= u8'a' && unit <= u8'f')
                value = unit - u8'a' + 10;
            else if (unit >= u8'A' && unit <= u8'F')
                value = unit - u8'A' + 10;
            else
            {
                bad = true;
                break;
            }
            if (++digits > 15)
            {
                bad = true;
                break;
            }
            size = size * 16 + value;
        }
        if (bad || digits == 0)
        {
            state = ParseState::Failed;
            break;
        }
        if (size == 0)
        {
            m_chunkPhase = 2;
            continue;
        }
        if (BodySoFar() + size > m_maxBody)
        {
            m_tooLarge = true;
            state = ParseState::Failed;
            break;
        }
        m_chunkSize = size;
        m_chunkPhase = 1;
    }
    DropFront(m_chunkInput, at);
    // Not the sum: the largest limit stands for none, and would wrap.
    if (state == ParseState::Incomplete && m_chunkInput.Size() > kChunkSlack &&
        m_chunkInput.Size() - kChunkSlack > m_maxBody)
        state = ParseState::Failed;
    return state;
}

void HttpMessageParser::OnPeerClosed()
{
    if (m_state != ParseState::Incomplete)
        return;
    m_state = m_headParsed && m_readToClose ? ParseState::Complete : ParseState::Failed;
}

void HttpMessageParser::TakeBody(core::Array<std::byte>& out)
{
    m_bodyTaken += m_body.Size();
    out = std::move(m_body);
    m_body = core::Array<std::byte>();
}

i64 HttpMessageParser::BodyLength() const noexcept
{
    if (!m_headParsed || m_chunked || m_readToClose)
        return -1;
    return static_cast<i64>(m_contentLength);
}

bool HttpMessageParser::ParseHead(core::Span<std::byte const> head)
{
    usize at = 0;
    usize lineEnd = FindLineEnd(head, at);
    if (!ParseStartLine(AsText(head, at, lineEnd)))
        return false;
    at = lineEnd + 2;
    while (at < head.Size())
    {
        lineEnd = FindLineEnd(head, at);
        View const line = AsText(head, at, lineEnd);
        at = lineEnd + 2;
        if (line.IsEmpty())
            break;
        usize colon = 0;
        while (colon < line.Size() && line[colon] != u8':')
            ++colon;
        if (colon == 0 || colon == line.Size())
            return false;
        HttpHeader& header = m_headers.EmplaceBack();
        header.name = core::BasicString<char8_t>(line.SubStr(0, colon));
        header.value = core::BasicString<char8_t>(core::Trim(line.SubStr(colon + 1, line.Size() - colon - 1)));
    }
    return DecideFraming();
}

bool HttpMessageParser::ParseStartLine(View line)
{
    usize first = 0;
    while (first < line.Size() && line[first] != u8' ')
        ++first;
    if (first == line.Size())
        return false;
    usize second = first + 1;
    while (second < line.Size() && line[second] != u8' ')
        ++second;
    if (m_mode == Mode::Request)
    {
        if (second == line.Size() || first == 0 || second == first + 1)
            return false;
        if (!StartsWith(line.SubStr(second + 1, line.Size() - second - 1), u8"HTTP/1."))
            return false;
        m_method = core::BasicString<char8_t>(line.SubStr(0, first));
        m_target = core::BasicString<char8_t>(line.SubStr(first + 1, second - first - 1));
        return true;
    }
    if (line.Size() < 7 || !StartsWith(line, u8"HTTP/1."))
        return false;
    u64 status = 0;
    if (!ParseDecimal(line.SubStr(first + 1, second - first - 1), status) || status > 999)
        return false;
    m_status = static_cast<u32>(status);
    return true;
}

bool HttpMessageParser::DecideFraming()
{
    if (m_mode == Mode::Response &&
        (m_noBody || (m_status >= 100 && m_status <= 199) || m_status == 204 || m_status == 304))
    {
        m_noBody = true;
        return true;
    }
    for (HttpHeader const& header : m_headers)
    {
        if (!SameFolded(header.name.View(), u8"transfer-encoding"))
            continue;
        if (header.value.Size() == 0)
            break;
        // Chunked requests are refused; a response must name chunked.
        if (m_mode == Mode::Request || !ContainsFolded(header.value.View(), u8"chunked"))
            return false;
        m_chunked = true;
        return true;
    }
    for (HttpHeader const& header : m_headers)
    {
        if (!SameFolded(header.name.View(), u8"content-length") || header.value.Size() == 0)
            continue;
        if (!ParseDecimal(header.value.View(), m_contentLength))
            return false;
        if (m_contentLength > m_maxBody)
        {
            m_tooLarge = true;
            return false;
        }
        return true;
    }
    if (m_mode == Mode::Response)
        m_readToClose = true;
    else
        m_contentLength = 0;
    return true;
}

core::BasicStringView<char8_t> FindHeader(core::Array<HttpHeader> const& headers,
                                          core::BasicStringView<char8_t> name)
{
    for (HttpHeader const& header : headers)
        if (SameFolded(header.name.View(), name))
            return header.value.View();
    return core::BasicStringView<char8_t>(nullptr, 0);
}

core::BasicStringView<char8_t> HttpStatusText(int status)
{
    switch (status)
    {
    case 200: return u8"OK";
    case 202: return u8"Accepted";
    case 204: return u8"No Content";
    case 400: return u8"Bad Request";
    case 401: return u8"Unauthorized";
    case 404: return u8"Not Found";
    case 405: return u8"Method Not Allowed";
    case 413: return u8"Content Too Large";
    case 500: return u8"Internal Server Error";
    case 501: return u8"Not Implemented";
    case 503: return u8"Service Unavailable";
    default: return u8"Status";
    }
}

} // namespace foundation::http
