#pragma once
// Luau tokens from source text. Comments and blanks are skipped; string
// constants arrive decoded (escapes applied) in the arena; a malformed token
// is an Error token carrying its message. Interpolated strings arrive in
// pieces: `a{` InterpBegin, `}b{` InterpMid, `}c` InterpEnd, or a whole
// `abc` InterpSimple; the lexer tracks the braces in between.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script.Luau/FrontEnd/Ast.h"

namespace foundation::script::luau
{

enum class TokenKind : core::u8
{
    Eof,
    Error,
    Name,
    Number,
    String, // quoted or long-bracket
    InterpSimple,
    InterpBegin,
    InterpMid,
    InterpEnd,
    Attribute, // @name

    // keywords
    And,
    Break,
    Do,
    Else,
    ElseIf,
    End,
    False,
    For,
    Function,
    If,
    In,
    Local,
    Nil,
    Not,
    Or,
    Repeat,
    Return,
    Then,
    True,
    Until,
    While,

    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    DoubleSlash,
    Percent,
    Caret,
    Hash,
    Equal,       // ==
    NotEqual,    // ~=
    LessEqual,
    GreaterEqual,
    Less,
    Greater,
    Assign,      // =
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    LeftBracket,
    RightBracket,
    Semicolon,
    Colon,
    DoubleColon,
    Comma,
    Dot,
    Concat,      // ..
    Dots,        // ...
    PlusAssign,
    MinusAssign,
    StarAssign,
    SlashAssign,
    DoubleSlashAssign,
    PercentAssign,
    CaretAssign,
    ConcatAssign,
    Arrow,       // ->
    Question,
    Pipe,
    Ampersand,
    AtBracket,   // @[
};

struct Token
{
    TokenKind kind = TokenKind::Eof;
    Location location;
    // Name: the identifier as written; String and interpolation pieces: the
    // decoded text in the arena; Error: the message in the arena.
    StringView text;
    double number = 0.0;
};

// How a token kind reads in messages: "'end'", "identifier", "<eof>".
String DescribeToken(Token const& token);
char const* TokenKindText(TokenKind kind) noexcept;

class Lexer
{
public:
    Lexer(StringView source, AstArena& arena) noexcept;

    // The next token; after Eof or Error it keeps answering the same token.
    Token Next();

private:
    Token Scan();
    Token MakeToken(TokenKind kind, Position begin);
    Token MakeError(Position begin, StringView message);
    Token ScanNumber(Position begin);
    Token ScanQuoted(Position begin, char8_t quote);
    Token ScanLongString(Position begin, core::u32 level);
    Token ScanInterpolated(Position begin, bool continuation);
    // Decodes one escape after the backslash into `out`; false when malformed.
    bool ReadEscape(String& out, bool interpolated);
    // The level of a long bracket at the cursor ('[' then '='s then '['), or
    // -1 when it is not one; the cursor stays put.
    int LongBracketLevel() const noexcept;
    bool SkipLongBracket(core::u32 level, String* out);
    void SkipBlanksAndComments(bool& failed, Position& failBegin);
    char8_t Peek(core::usize ahead = 0) const noexcept
    {
        core::usize const at = m_offset + ahead;
        return at < m_source.Size() ? m_source.Data()[at] : char8_t(0);
    }
    void Advance() noexcept
    {
        if (m_offset >= m_source.Size())
            return;
        if (m_source.Data()[m_offset] == u8'\n')
        {
            ++m_line;
            m_column = 1;
        }
        else
        {
            ++m_column;
        }
        ++m_offset;
    }
    Position Here() const noexcept { return Position{m_line, m_column}; }

    StringView m_source;
    AstArena& m_arena;
    core::usize m_offset = 0;
    core::u32 m_line = 1;
    core::u32 m_column = 1;
    // For each interpolated string being read, the depth of braces opened
    // inside its current expression.
    core::Array<core::u32> m_interpolationBraces;
    Token m_final;
    bool m_finished = false;
    StringView m_pendingError;
};

} // namespace foundation::script::luau
