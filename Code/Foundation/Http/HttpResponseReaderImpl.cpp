#include "Foundation/Http/HttpResponseReader.h"

namespace foundation::http
{

namespace
{

// How much of `piece` is needed to end the head (CR LF CR LF), given the
// bytes of that line end already matched at the end of earlier pieces; the
// whole piece when it does not end there.
core::usize HeadEndIn(core::Span<std::byte const> piece, u32& matched) noexcept
{
    constexpr std::byte kEnd[4] = {std::byte{'\r'}, std::byte{'\n'}, std::byte{'\r'}, std::byte{'\n'}};
    for (core::usize i = 0; i < piece.Size(); ++i)
    {
        if (piece[i] == kEnd[matched])
            ++matched;
        else
            matched = piece[i] == std::byte{'\r'} ? 1 : 0;
        if (matched == 4)
            return i + 1;
    }
    return piece.Size();
}

} // namespace

HttpResponseReader::HttpResponseReader(u64 maxBody, bool noBody) noexcept
    : m_parser(HttpMessageParser::Mode::Response, maxBody), m_maxBody(maxBody), m_noBody(noBody)
{
    if (noBody)
        m_parser.SetNoBody();
}

HttpMessageParser HttpResponseReader::Fresh() const noexcept
{
    HttpMessageParser parser(HttpMessageParser::Mode::Response, m_maxBody);
    if (m_noBody)
        parser.SetNoBody();
    return parser;
}

core::usize HttpResponseReader::PushSome(core::Span<std::byte const> piece)
{
    if (m_parser.HeadParsed())
    {
        m_parser.Push(piece);
        return piece.Size();
    }
    core::usize const took = HeadEndIn(piece, m_headEndMatched);
    m_parser.Push(core::Span<std::byte const>(piece.Data(), took));
    u32 const status = m_parser.Status();
    if (m_parser.State() == HttpMessageParser::ParseState::Complete && status >= 100 && status < 200 && status != 101)
    {
        m_parser = Fresh();
        m_headEndMatched = 0;
    }
    return took;
}

} // namespace foundation::http
