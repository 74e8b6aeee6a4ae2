#pragma once
#include "Foundation/Http/HttpMessageParser.h"

namespace foundation::http
{

// One response read from the pieces a connection delivers, through a
// response parser. A piece goes in up to the end of the head first, so body
// bytes behind a head that came in pieces never count against the head
// limit. Interim responses (1xx other than 101) are passed over, as a client
// must (RFC 9110, 15.2): the parser starts again on the bytes after them.
class HttpResponseReader
{
public:
    HttpResponseReader(u64 maxBody, bool noBody) noexcept;

    // Pushes `piece` while the parser is incomplete; `afterIncompletePush`
    // runs after each push that leaves it so.
    template <class AfterIncompletePush>
    void Push(core::Span<std::byte const> piece, AfterIncompletePush&& afterIncompletePush)
    {
        while (!piece.IsEmpty() && State() == HttpMessageParser::ParseState::Incomplete)
        {
            core::usize const took = PushSome(piece);
            piece = core::Span<std::byte const>(piece.Data() + took, piece.Size() - took);
            if (State() == HttpMessageParser::ParseState::Incomplete)
                afterIncompletePush();
        }
    }
    void Push(core::Span<std::byte const> piece)
    {
        Push(piece, [] {});
    }
    void OnPeerClosed() { m_parser.OnPeerClosed(); }

    HttpMessageParser& Parser() noexcept { return m_parser; }
    HttpMessageParser::ParseState State() const noexcept { return m_parser.State(); }

private:
    // Pushes the next part of `piece` and returns how many bytes it took.
    core::usize PushSome(core::Span<std::byte const> piece);
    HttpMessageParser Fresh() const noexcept;

    HttpMessageParser m_parser;
    u64 m_maxBody;
    bool m_noBody;
    u32 m_headEndMatched = 0;
};

} // namespace foundation::http
