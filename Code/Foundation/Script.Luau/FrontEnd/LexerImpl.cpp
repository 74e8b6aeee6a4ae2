/*
 * Cuts source text into tokens, one for each call of Next. Scan skips blanks and comments, then
 * picks a scanner by the first byte; the scanners move one shared cursor, which also counts lines
 * and columns. Decoded strings and messages are copied into the arena, while names, attributes and
 * numbers are views of the source, so both must outlive the tokens. For interpolated strings Scan
 * and ScanInterpolated share a stack of brace depths, which tells whether a '}' closes a table or
 * resumes the string. The first error ends the stream.
 */
#include "Foundation/Script.Luau/FrontEnd/Lexer.h"

#include "Foundation/Core/Text/Format.h"

#include <cstdlib>
#include <cstring>

namespace foundation::script::luau
{

namespace
{

struct Keyword
{
    char const* text;
    TokenKind kind;
};

// Read in both directions: KeywordOf goes from text to kind, TokenKindText from kind to text.
constexpr Keyword kKeywords[] = {
    {"and", TokenKind::And},       {"break", TokenKind::Break},   {"do", TokenKind::Do},
    {"else", TokenKind::Else},     {"elseif", TokenKind::ElseIf}, {"end", TokenKind::End},
    {"false", TokenKind::False},   {"for", TokenKind::For},       {"function", TokenKind::Function},
    {"if", TokenKind::If},         {"in", TokenKind::In},         {"local", TokenKind::Local},
    {"nil", TokenKind::Nil},       {"not", TokenKind::Not},       {"or", TokenKind::Or},
    {"repeat", TokenKind::Repeat}, {"return", TokenKind::Return}, {"then", TokenKind::Then},
    {"true", TokenKind::True},     {"until", TokenKind::Until},   {"while", TokenKind::While},
};

// Keywords are 2 to 8 bytes; most names are not one, and the length and
// first byte rule them out before any comparison.
TokenKind KeywordOf(StringView word) noexcept
{
    core::usize const length = word.Size();
    if (length < 2 || length > 8)
        return TokenKind::Name;
    // The length test above guarantees that there is a first byte to read.
    char8_t const first = word.Data()[0];
    for (Keyword const& keyword : kKeywords)
    {
        // Equal lengths are required before the bytes are compared, so "ending" does not match
        // "end" and memcmp stays inside both texts.
        if (static_cast<char8_t>(keyword.text[0]) == first && std::strlen(keyword.text) == length &&
            std::memcmp(keyword.text, word.Data(), length) == 0)
            return keyword.kind;
    }
    return TokenKind::Name;
}

// ASCII only and independent of the locale. Bytes of other alphabets are not letters, so Scan
// reports them as unexpected bytes.
bool IsAlpha(char8_t c) noexcept
{
    return (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || c == u8'_';
}

bool IsDigit(char8_t c) noexcept
{
    return c >= u8'0' && c <= u8'9';
}

bool IsHexDigit(char8_t c) noexcept
{
    return IsDigit(c) || (c >= u8'a' && c <= u8'f') || (c >= u8'A' && c <= u8'F');
}

// The caller must have checked IsHexDigit; anything else gives a meaningless number. 'B' is 66 -
// 65 + 10 = 11.
core::u32 HexValue(char8_t c) noexcept
{
    if (IsDigit(c))
        return static_cast<core::u32>(c - u8'0');
    if (c >= u8'a' && c <= u8'f')
        return static_cast<core::u32>(c - u8'a' + 10);
    return static_cast<core::u32>(c - u8'A' + 10);
}

// The zero that Peek answers past the end is neither a space, a letter nor a digit, so the loops
// built on these tests stop at the end of the source.
bool IsSpace(char8_t c) noexcept
{
    return c == u8' ' || c == u8'\t' || c == u8'\r' || c == u8'\n' || c == u8'\v' || c == u8'\f';
}

} // namespace

char const* TokenKindText(TokenKind kind) noexcept
{
    switch (kind)
    {
    case TokenKind::Eof: return "<eof>";
    case TokenKind::Error: return "<error>";
    case TokenKind::Name: return "identifier";
    case TokenKind::Number: return "number";
    case TokenKind::String: return "string";
    case TokenKind::InterpSimple:
    case TokenKind::InterpBegin:
    case TokenKind::InterpMid:
    case TokenKind::InterpEnd: return "interpolated string";
    case TokenKind::Attribute: return "attribute";
    case TokenKind::Plus: return "+";
    case TokenKind::Minus: return "-";
    case TokenKind::Star: return "*";
    case TokenKind::Slash: return "/";
    case TokenKind::DoubleSlash: return "//";
    case TokenKind::Percent: return "%";
    case TokenKind::Caret: return "^";
    case TokenKind::Hash: return "#";
    case TokenKind::Equal: return "==";
    case TokenKind::NotEqual: return "~=";
    case TokenKind::LessEqual: return "<=";
    case TokenKind::GreaterEqual: return ">=";
    case TokenKind::Less: return "<";
    case TokenKind::Greater: return ">";
    case TokenKind::Assign: return "=";
    case TokenKind::LeftParen: return "(";
    case TokenKind::RightParen: return ")";
    case TokenKind::LeftBrace: return "{";
    case TokenKind::RightBrace: return "}";
    case TokenKind::LeftBracket: return "[";
    case TokenKind::RightBracket: return "]";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Colon: return ":";
    case TokenKind::DoubleColon: return "::";
    case TokenKind::Comma: return ",";
    case TokenKind::Dot: return ".";
    case TokenKind::Concat: return "..";
    case TokenKind::Dots: return "...";
    case TokenKind::PlusAssign: return "+=";
    case TokenKind::MinusAssign: return "-=";
    case TokenKind::StarAssign: return "*=";
    case TokenKind::SlashAssign: return "/=";
    case TokenKind::DoubleSlashAssign: return "//=";
    case TokenKind::PercentAssign: return "%=";
    case TokenKind::CaretAssign: return "^=";
    case TokenKind::ConcatAssign: return "..=";
    case TokenKind::Arrow: return "->";
    case TokenKind::Question: return "?";
    case TokenKind::Pipe: return "|";
    case TokenKind::Ampersand: return "&";
    case TokenKind::AtBracket: return "@[";
    default: break;
    }
    // Keywords have no case above; their spelling comes from the table.
    for (Keyword const& keyword : kKeywords)
    {
        if (keyword.kind == kind)
            return keyword.text;
    }
    return "?";
}

// An error token is shown as its own message, a name in quotes as written, and literals by their
// type. Everything else is the quoted text of its kind, such as '+='.
String DescribeToken(Token const& token)
{
    switch (token.kind)
    {
    case TokenKind::Eof: return String(u8"<eof>");
    case TokenKind::Name: return core::Format(u8"'{}'", token.text);
    case TokenKind::Number: return String(u8"number");
    case TokenKind::String: return String(u8"string");
    case TokenKind::Error: return String(token.text);
    default: break;
    }
    return core::Format(u8"'{}'", reinterpret_cast<char8_t const*>(TokenKindText(token.kind)));
}

Lexer::Lexer(StringView source, AstArena& arena) noexcept : m_source(source), m_arena(arena) {}

// The location ends at the cursor, just past the last byte read, so the whole token must be
// consumed before this is called.
Token Lexer::MakeToken(TokenKind kind, Position begin)
{
    Token token;
    token.kind = kind;
    token.location = Location{begin, Here()};
    return token;
}

// The copy lets callers pass a message they have just formatted, which is gone once the call
// returns.
Token Lexer::MakeError(Position begin, StringView message)
{
    Token token = MakeToken(TokenKind::Error, begin);
    token.text = m_arena.Copy(message);
    return token;
}

// The last token is stored because scanning again after an error would start in the middle of the
// broken token. A parser can thus look ahead past the end as often as it likes.
Token Lexer::Next()
{
    if (m_finished)
        return m_final;
    Token token = Scan();
    if (token.kind == TokenKind::Eof || token.kind == TokenKind::Error)
    {
        m_finished = true;
        m_final = token;
    }
    return token;
}

// "[[" is level 0. For "[==[" `ahead` stops at 3, where the second '[' is, so the level is 2.
int Lexer::LongBracketLevel() const noexcept
{
    if (Peek() != u8'[')
        return -1;
    core::usize ahead = 1;
    while (Peek(ahead) == u8'=')
        ++ahead;
    return Peek(ahead) == u8'[' ? static_cast<int>(ahead - 1) : -1;
}

// The cursor is on the opening bracket; on success it is past the closing one.
bool Lexer::SkipLongBracket(core::u32 level, String* out)
{
    // A bracket is two square brackets and `level` equals signs, hence level + 2 bytes, both here
    // and at the close.
    for (core::u32 i = 0; i < level + 2; ++i)
        Advance();
    // A line break right after the opening bracket is not part of the text.
    if (Peek() == u8'\r' && Peek(1) == u8'\n')
    {
        Advance();
        Advance();
    }
    else if (Peek() == u8'\n')
    {
        Advance();
    }
    while (m_offset < m_source.Size())
    {
        char8_t const c = Peek();
        if (c == u8']')
        {
            core::u32 equals = 0;
            while (Peek(1 + equals) == u8'=')
                ++equals;
            // Only a bracket of the same level closes. On a mismatch just the ']' is taken as text
            // and the search goes on at the next byte, so with level 2 the text "]]==]" gives one
            // ']' and then the close.
            if (equals == level && Peek(1 + equals) == u8']')
            {
                for (core::u32 i = 0; i < level + 2; ++i)
                    Advance();
                return true;
            }
        }
        // Comments pass null and drop the text. Line breaks inside are kept byte for byte.
        if (out != nullptr)
            out->PushBack(c);
        Advance();
    }
    // The source ended before the closing bracket.
    return false;
}

// `failed` is only ever set, never cleared, so the caller starts it as false. Only an unclosed
// long comment sets it, and `failBegin` is then where that comment starts rather than the end of
// the source.
void Lexer::SkipBlanksAndComments(bool& failed, Position& failBegin)
{
    for (;;)
    {
        char8_t const c = Peek();
        if (IsSpace(c))
        {
            Advance();
            continue;
        }
        if (c == u8'-' && Peek(1) == u8'-')
        {
            Position const begin = Here();
            Advance();
            Advance();
            // Asked right after the two dashes, so "--[[" opens a long comment, while "-- [[" and
            // "--[=x" are ordinary line comments.
            int const level = LongBracketLevel();
            if (level >= 0)
            {
                if (!SkipLongBracket(static_cast<core::u32>(level), nullptr))
                {
                    failed = true;
                    failBegin = begin;
                    return;
                }
                continue;
            }
            // Stops in front of the line break; the next turn skips it as a blank, and Advance
            // counts the line.
            while (m_offset < m_source.Size() && Peek() != u8'\n')
                Advance();
            continue;
        }
        return;
    }
}

Token Lexer::Scan()
{
    // Left by ScanInterpolated when it met "{{": the string piece went out first and the error
    // follows here. The cursor is still on the second brace, so that is the place reported.
    if (!m_pendingError.IsEmpty())
    {
        Token error = MakeError(Here(), m_pendingError);
        m_pendingError = StringView();
        return error;
    }
    bool failed = false;
    Position failBegin;
    SkipBlanksAndComments(failed, failBegin);
    if (failed)
        return MakeError(failBegin, u8"Malformed multi-line comment; did you forget to finish it?");

    Position const begin = Here();
    if (m_offset >= m_source.Size())
        return MakeToken(TokenKind::Eof, begin);

    char8_t const c = Peek();
    if (IsAlpha(c))
    {
        // A name never holds a line break: step the column directly.
        core::usize const start = m_offset;
        core::usize end = start + 1;
        while (end < m_source.Size() && (IsAlpha(m_source.Data()[end]) || IsDigit(m_source.Data()[end])))
            ++end;
        // Names are plain ASCII, so the column moves by one for each byte, the same as Advance
        // would do.
        m_column += static_cast<core::u32>(end - start);
        m_offset = end;
        StringView const word(m_source.Data() + start, m_offset - start);
        // A keyword token carries no text; its kind says it all.
        TokenKind const keyword = KeywordOf(word);
        if (keyword != TokenKind::Name)
            return MakeToken(keyword, begin);
        Token token = MakeToken(TokenKind::Name, begin);
        token.text = word;
        return token;
    }
    // A dot followed by a digit starts a number, as in ".5"; other dots are handled as symbols
    // below.
    if (IsDigit(c) || (c == u8'.' && IsDigit(Peek(1))))
        return ScanNumber(begin);

    // Consumes one byte. Longer symbols such as "->" advance over their first bytes before calling
    // it, and `begin` still makes the location cover all of them.
    auto single = [&](TokenKind kind) {
        Advance();
        return MakeToken(kind, begin);
    };
    // Reads an operator of `length` bytes and takes a following '=' into it: "//=" consumes two
    // bytes, sees '=' and gives the assigning kind. The comparisons use it too, with '=' and "=="
    // or '<' and "<=" as the pair.
    auto withAssign = [&](core::usize length, TokenKind plain, TokenKind assign) {
        for (core::usize i = 0; i < length; ++i)
            Advance();
        if (Peek() == u8'=')
        {
            Advance();
            return MakeToken(assign, begin);
        }
        return MakeToken(plain, begin);
    };

    switch (c)
    {
    case u8'"':
    case u8'\'': return ScanQuoted(begin, c);
    case u8'`': return ScanInterpolated(begin, false);
    case u8'[':
    {
        int const level = LongBracketLevel();
        if (level >= 0)
            return ScanLongString(begin, static_cast<core::u32>(level));
        // No expression starts with '=', so "[=" without a second '[' can only be a broken long
        // bracket and is reported as one.
        if (Peek(1) == u8'=')
        {
            Advance();
            return MakeError(begin, u8"Invalid multi-line string delimiter; expected '['");
        }
        return single(TokenKind::LeftBracket);
    }
    case u8'+': return withAssign(1, TokenKind::Plus, TokenKind::PlusAssign);
    case u8'*': return withAssign(1, TokenKind::Star, TokenKind::StarAssign);
    case u8'%': return withAssign(1, TokenKind::Percent, TokenKind::PercentAssign);
    case u8'^': return withAssign(1, TokenKind::Caret, TokenKind::CaretAssign);
    // "--" never arrives here, because it was skipped as a comment.
    case u8'-':
        if (Peek(1) == u8'>')
        {
            Advance();
            return single(TokenKind::Arrow);
        }
        return withAssign(1, TokenKind::Minus, TokenKind::MinusAssign);
    case u8'/':
        if (Peek(1) == u8'/')
            return withAssign(2, TokenKind::DoubleSlash, TokenKind::DoubleSlashAssign);
        return withAssign(1, TokenKind::Slash, TokenKind::SlashAssign);
    case u8'#': return single(TokenKind::Hash);
    case u8'=': return withAssign(1, TokenKind::Assign, TokenKind::Equal);
    case u8'<': return withAssign(1, TokenKind::Less, TokenKind::LessEqual);
    case u8'>': return withAssign(1, TokenKind::Greater, TokenKind::GreaterEqual);
    case u8'~':
        if (Peek(1) == u8'=')
        {
            Advance();
            return single(TokenKind::NotEqual);
        }
        Advance();
        return MakeError(begin, u8"Unexpected '~'; the only operator with it is '~='");
    case u8'(': return single(TokenKind::LeftParen);
    case u8')': return single(TokenKind::RightParen);
    case u8'{':
        // A brace opened inside an interpolated expression, such as a table, is counted so that
        // its '}' is not taken for the end of the expression. Only the innermost string's count
        // changes.
        if (!m_interpolationBraces.IsEmpty())
            ++m_interpolationBraces.Back();
        return single(TokenKind::LeftBrace);
    case u8'}':
        if (!m_interpolationBraces.IsEmpty())
        {
            // At depth 0 this brace ends the expression and the string goes on. In `a{ {1} }b` the
            // inner '{' raises the depth to 1, its '}' brings it back to 0, and the last '}' gets
            // here and resumes the text.
            if (m_interpolationBraces.Back() == 0)
                return ScanInterpolated(begin, true);
            --m_interpolationBraces.Back();
        }
        return single(TokenKind::RightBrace);
    case u8']': return single(TokenKind::RightBracket);
    case u8';': return single(TokenKind::Semicolon);
    case u8':':
        if (Peek(1) == u8':')
        {
            Advance();
            return single(TokenKind::DoubleColon);
        }
        return single(TokenKind::Colon);
    case u8',': return single(TokenKind::Comma);
    case u8'.':
        if (Peek(1) == u8'.')
        {
            // The longest form is tried first; otherwise "..." would come out as ".." and ".".
            if (Peek(2) == u8'.')
            {
                Advance();
                Advance();
                return single(TokenKind::Dots);
            }
            return withAssign(2, TokenKind::Concat, TokenKind::ConcatAssign);
        }
        return single(TokenKind::Dot);
    case u8'?': return single(TokenKind::Question);
    case u8'|': return single(TokenKind::Pipe);
    case u8'&': return single(TokenKind::Ampersand);
    case u8'@':
    {
        Advance();
        if (Peek() == u8'[')
            return single(TokenKind::AtBracket);
        if (!IsAlpha(Peek()))
            return MakeError(begin, u8"Attribute name expected after '@'");
        // The text leaves out the '@', while the location includes it.
        core::usize const start = m_offset;
        while (IsAlpha(Peek()) || IsDigit(Peek()))
            Advance();
        Token token = MakeToken(TokenKind::Attribute, begin);
        token.text = StringView(m_source.Data() + start, m_offset - start);
        return token;
    }
    default: break;
    }
    Advance();
    // Printable ASCII is shown as the character, as in '$'. Other bytes are shown by number, 195
    // for 0xC3, since one byte of a longer UTF-8 sequence is not valid text alone.
    if (c >= 0x20 && c < 0x7F)
        return MakeError(begin, core::Format(u8"Unexpected character '{}'", StringView(&c, 1)));
    return MakeError(begin, core::Format(u8"Unexpected byte {} in the source", static_cast<core::u32>(c)));
}

// Hexadecimal and binary literals are summed up here, decimal ones go through strtod. Underscores
// may separate digits and do not change the value.
Token Lexer::ScanNumber(Position begin)
{
    core::usize const start = m_offset;
    Token token;
    bool malformed = false;
    bool outOfRange = false;
    double value = 0.0;
    char8_t const second = Peek(1);
    if (Peek() == u8'0' && (second == u8'x' || second == u8'X' || second == u8'b' || second == u8'B'))
    {
        bool const hex = second == u8'x' || second == u8'X';
        Advance();
        Advance();
        core::u64 bits = 0;
        core::u32 digits = 0;
        for (;;)
        {
            char8_t const d = Peek();
            if (d == u8'_')
            {
                Advance();
                continue;
            }
            bool const valid = hex ? IsHexDigit(d) : (d == u8'0' || d == u8'1');
            if (!valid)
                break;
            core::u32 const shift = hex ? 4u : 1u;
            // Tests whether the bits about to be shifted out are set. Sixteen hexadecimal digits
            // fit and a seventeenth does not, except that leading zeros are free. Scanning goes
            // on, so the error covers the whole literal.
            if ((bits >> (64 - shift)) != 0)
                outOfRange = true;
            bits = (bits << shift) | (hex ? HexValue(d) : static_cast<core::u32>(d - u8'0'));
            ++digits;
            Advance();
        }
        // "0x" without a digit after it is malformed, and so is "0x_".
        malformed = digits == 0;
        // Integers above 2^53 may be rounded, since a number is a double.
        value = static_cast<double>(bits);
    }
    else
    {
        while (IsDigit(Peek()) || Peek() == u8'_')
            Advance();
        if (Peek() == u8'.')
        {
            Advance();
            while (IsDigit(Peek()) || Peek() == u8'_')
                Advance();
        }
        if (Peek() == u8'e' || Peek() == u8'E')
        {
            Advance();
            if (Peek() == u8'+' || Peek() == u8'-')
                Advance();
            // At least one digit must directly follow the exponent sign, so "1e", "1e+" and "1e_5"
            // are malformed.
            if (!IsDigit(Peek()))
                malformed = true;
            while (IsDigit(Peek()) || Peek() == u8'_')
                Advance();
        }
        // strtod needs a terminated text without the separators; a literal
        // too long for the buffer (pasted constants) goes to the heap.
        char shortDigits[128];
        String longDigits;
        char* digits = shortDigits;
        // `>=` keeps one byte of the buffer for the terminator: up to 127 bytes fit, and 128 go to
        // the heap.
        if (m_offset - start >= sizeof(shortDigits))
        {
            longDigits.Append(m_source.Data() + start, m_offset - start); // the room, then filtered in place
            digits = reinterpret_cast<char*>(longDigits.Data());
        }
        core::usize length = 0;
        for (core::usize i = start; i < m_offset; ++i)
        {
            // Copies all but the separators, so "1_000.5" reaches strtod as "1000.5".
            char8_t const d = m_source.Data()[i];
            if (d != u8'_')
                digits[length++] = static_cast<char>(d);
        }
        digits[length] = '\0';
        if (!malformed)
        {
            char* end = nullptr;
            value = std::strtod(digits, &end);
            // strtod has to use up the whole text; stopping early means that this was not one
            // number. A literal too large for a double, such as 1e999, becomes infinity and is
            // accepted.
            malformed = end != digits + length || length == 0;
        }
    }
    // "12abc" or "1..2" is one malformed number, not a number and a name.
    if (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == u8'.')
    {
        malformed = true;
        while (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == u8'.')
            Advance();
    }
    // Checked before the range, so a literal with both faults is called malformed.
    if (malformed)
        return MakeError(begin, u8"Malformed number");
    if (outOfRange)
        return MakeError(begin, u8"Integer number value is out of range");
    token = MakeToken(TokenKind::Number, begin);
    // The text is the literal as written, with prefix and underscores; `number` holds its value.
    token.text = StringView(m_source.Data() + start, m_offset - start);
    token.number = value;
    return token;
}

// Starts behind the backslash and, on success, ends behind the escape. On failure the cursor may
// be partway through it, which does no harm because the callers turn that into an error token and
// the stream ends.
bool Lexer::ReadEscape(String& out, bool interpolated)
{
    char8_t const c = Peek();
    switch (c)
    {
    case u8'a': out.PushBack(u8'\a'); Advance(); return true;
    case u8'b': out.PushBack(u8'\b'); Advance(); return true;
    case u8'f': out.PushBack(u8'\f'); Advance(); return true;
    case u8'n': out.PushBack(u8'\n'); Advance(); return true;
    case u8'r': out.PushBack(u8'\r'); Advance(); return true;
    case u8't': out.PushBack(u8'\t'); Advance(); return true;
    case u8'v': out.PushBack(u8'\v'); Advance(); return true;
    case u8'\\':
    case u8'"':
    case u8'\'':
        out.PushBack(c);
        Advance();
        return true;
    case u8'`':
    case u8'{':
        // These two only have a meaning inside backquotes, so a quoted string refuses them.
        if (!interpolated)
            return false;
        out.PushBack(c);
        Advance();
        return true;
    // A backslash at the end of a line continues the string and adds a line feed. Below, "\r\n"
    // and a lone '\r' add the same single line feed, so the value does not depend on the file's
    // line endings.
    case u8'\n':
        out.PushBack(u8'\n');
        Advance();
        return true;
    case u8'\r':
        out.PushBack(u8'\n');
        Advance();
        if (Peek() == u8'\n')
            Advance();
        return true;
    // Adds nothing and swallows all blanks that follow, line breaks included, so a long string can
    // be split and indented.
    case u8'z':
        Advance();
        while (IsSpace(Peek()))
            Advance();
        return true;
    case u8'x':
    {
        Advance();
        // Exactly two digits are needed, and both are checked before either is consumed. "\x41" is
        // 4 * 16 + 1 = 65, the letter A.
        if (!IsHexDigit(Peek()) || !IsHexDigit(Peek(1)))
            return false;
        core::u32 const value = HexValue(Peek()) * 16 + HexValue(Peek(1));
        Advance();
        Advance();
        // Added as a raw byte, so the decoded string need not be valid UTF-8.
        out.PushBack(static_cast<char8_t>(value));
        return true;
    }
    case u8'u':
    {
        Advance();
        if (Peek() != u8'{')
            return false;
        Advance();
        core::u32 value = 0;
        core::u32 digits = 0;
        while (IsHexDigit(Peek()))
        {
            value = value * 16 + HexValue(Peek());
            ++digits;
            Advance();
            // Testing after each digit also keeps `value` from overflowing: it is at most 0x10FFFF
            // before the next digit, and sixteen times that still fits 32 bits. Leading zeros are
            // allowed.
            if (value > 0x10FFFF)
                return false;
        }
        if (digits == 0 || Peek() != u8'}')
            return false;
        Advance();
        core::AppendUtf8(out, value);
        return true;
    }
    default: break;
    }
    if (IsDigit(c))
    {
        core::u32 value = 0;
        // Takes up to three digits, so "\0651" is the byte 65 followed by the character '1'. A
        // result above 255, as in "\256", is refused.
        for (int i = 0; i < 3 && IsDigit(Peek()); ++i)
        {
            value = value * 10 + static_cast<core::u32>(Peek() - u8'0');
            Advance();
        }
        if (value > 255)
            return false;
        out.PushBack(static_cast<char8_t>(value));
        return true;
    }
    // Any other character is refused, and so is a backslash at the very end of the source, where
    // Peek answers zero.
    return false;
}

Token Lexer::ScanQuoted(Position begin, char8_t quote)
{
    Advance();
    String text(m_arena.GetAllocator());
    for (;;)
    {
        // A bare line break ends the string as an error, which keeps a forgotten quote from
        // swallowing the following lines. Escaped breaks never get here, because ReadEscape
        // consumes them.
        if (m_offset >= m_source.Size() || Peek() == u8'\n' || Peek() == u8'\r')
            return MakeError(begin, u8"Malformed string; did you forget to finish it?");
        char8_t const c = Peek();
        if (c == quote)
        {
            Advance();
            break;
        }
        if (c == u8'\\')
        {
            // Remembers the backslash, so the message points at the bad escape and not at the
            // start of the string.
            Position const escape = Here();
            Advance();
            if (!ReadEscape(text, false))
                return MakeError(escape, u8"Invalid escape sequence");
            continue;
        }
        text.PushBack(c);
        Advance();
    }
    Token token = MakeToken(TokenKind::String, begin);
    // `text` is destroyed on return, so the token has to refer to a copy in the arena.
    token.text = m_arena.Copy(text.View());
    return token;
}

Token Lexer::ScanLongString(Position begin, core::u32 level)
{
    String text(m_arena.GetAllocator());
    // The text is taken as it stands: a backslash in a long string is an ordinary character.
    if (!SkipLongBracket(level, &text))
        return MakeError(begin, u8"Malformed multi-line string; did you forget to finish it?");
    Token token = MakeToken(TokenKind::String, begin);
    token.text = m_arena.Copy(text.View());
    return token;
}

// At '`' (a new string) or at the '}' that ends an expression inside one.
Token Lexer::ScanInterpolated(Position begin, bool continuation)
{
    // Steps over the '`' or '}'. Each call reads one piece of text, up to the next '{' or the
    // closing '`'; the expression in between is read by Scan as ordinary tokens.
    Advance();
    String text(m_arena.GetAllocator());
    for (;;)
    {
        if (m_offset >= m_source.Size() || Peek() == u8'\n' || Peek() == u8'\r')
            return MakeError(begin, u8"Malformed interpolated string; did you forget to add a '`'?");
        char8_t const c = Peek();
        if (c == u8'`')
        {
            Advance();
            // Removes the entry that the first piece pushed, so an enclosing interpolated string
            // counts its own braces again. A string without expressions never pushed one, so there
            // is nothing to remove.
            if (continuation)
                m_interpolationBraces.PopBack();
            Token token = MakeToken(continuation ? TokenKind::InterpEnd : TokenKind::InterpSimple, begin);
            token.text = m_arena.Copy(text.View());
            return token;
        }
        if (c == u8'{')
        {
            Advance();
            // The piece is still delivered; the error waits for the next call of Scan, which sends
            // it before reading anything else.
            if (Peek() == u8'{')
                m_pendingError = u8"Double braces are not permitted within interpolated strings; did you mean '\\{'?";
            // One entry per string, pushed at its first '{'. Later pieces reuse it, and it is back
            // at 0 by then, since only a '}' at depth 0 leads here again.
            if (!continuation)
                m_interpolationBraces.PushBack(0);
            Token token = MakeToken(continuation ? TokenKind::InterpMid : TokenKind::InterpBegin, begin);
            token.text = m_arena.Copy(text.View());
            return token;
        }
        if (c == u8'\\')
        {
            Position const escape = Here();
            Advance();
            if (!ReadEscape(text, true))
                return MakeError(escape, u8"Invalid escape sequence");
            continue;
        }
        text.PushBack(c);
        Advance();
    }
}

} // namespace foundation::script::luau
