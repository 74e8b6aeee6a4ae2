#include "Foundation/Script.AngelScript/AngelScriptSourceScan.h"

#include "Foundation/Core/Text/Format.h"

#include <initializer_list>

namespace foundation::script::angelscript
{

namespace
{

using core::i32;
using core::StringView;
using core::usize;

bool IsNameStart(char8_t c)
{
    return (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || c == u8'_';
}

bool IsNamePart(char8_t c)
{
    return IsNameStart(c) || (c >= u8'0' && c <= u8'9');
}

enum class TokenKind : core::u8
{
    Name,
    Number,
    Text,
    Symbol,
};

struct Token
{
    TokenKind kind = TokenKind::Symbol;
    StringView text;
    i32 line = 1;
};

// Longest first: the first symbol that matches is taken.
constexpr char8_t const* kSymbols[] = {
    u8">>>=", u8">>>", u8"<<=", u8">>=", u8"**=", u8"!is", u8"<<", u8">>", u8"||", u8"&&", u8"^^", u8"**",
    u8"==",   u8"!=",  u8"<=",  u8">=",  u8"|=",  u8"&=",  u8"^=", u8"+=", u8"-=", u8"*=", u8"/=", u8"%=",
    u8"::",   u8"++",  u8"--",
};

// The source as tokens, without comments and with string literals as one
// token each.
class Tokenizer
{
public:
    explicit Tokenizer(StringView source) : m_text(source.Data()), m_size(source.Size()) {}

    core::Array<Token> Run()
    {
        core::Array<Token> tokens;
        while (m_at < m_size)
        {
            char8_t const c = m_text[m_at];
            usize const start = m_at;
            i32 const line = m_line;
            if (c == u8'\n')
            {
                ++m_line;
                ++m_at;
            }
            else if (c == u8' ' || c == u8'\t' || c == u8'\r')
            {
                ++m_at;
            }
            else if (c == 0xEF && Peek(1) == 0xBB && Peek(2) == 0xBF)
            {
                // The library reads a byte-order mark anywhere as white space.
                m_at += 3;
            }
            else if (c == u8'/' && Peek(1) == u8'/')
            {
                while (m_at < m_size && m_text[m_at] != u8'\n')
                    ++m_at;
            }
            else if (c == u8'/' && Peek(1) == u8'*')
            {
                m_at += 2;
                while (m_at < m_size && !(m_text[m_at] == u8'*' && Peek(1) == u8'/'))
                    Advance();
                m_at = m_at < m_size ? m_at + 2 : m_size;
            }
            else if (c == u8'"' && Peek(1) == u8'"' && Peek(2) == u8'"')
            {
                m_at += 3;
                while (m_at < m_size && !(m_text[m_at] == u8'"' && Peek(1) == u8'"' && Peek(2) == u8'"'))
                    Advance();
                m_at = m_at < m_size ? m_at + 3 : m_size;
                tokens.PushBack({TokenKind::Text, View(start), line});
            }
            else if (c == u8'"' || c == u8'\'')
            {
                // Like the library, a string runs past its line end to its
                // closing quote (or the source's end); the compiler refuses
                // it later, but the parse has gone on inside it.
                ++m_at;
                while (m_at < m_size && m_text[m_at] != c)
                {
                    if (m_text[m_at] == u8'\\' && m_at + 1 < m_size)
                        ++m_at;
                    Advance();
                }
                if (m_at < m_size)
                    ++m_at;
                tokens.PushBack({TokenKind::Text, View(start), line});
            }
            else if (IsNameStart(c))
            {
                while (m_at < m_size && IsNamePart(m_text[m_at]))
                    ++m_at;
                tokens.PushBack({TokenKind::Name, View(start), line});
            }
            else if (c >= u8'0' && c <= u8'9')
            {
                // Digits, suffixes, hex letters and a fraction are one number.
                while (m_at < m_size && (IsNamePart(m_text[m_at]) || m_text[m_at] == u8'.'))
                    ++m_at;
                tokens.PushBack({TokenKind::Number, View(start), line});
            }
            else
            {
                usize length = 1;
                for (char8_t const* symbol : kSymbols)
                {
                    if (Matches(symbol))
                    {
                        length = StringView(symbol).Size();
                        break;
                    }
                }
                m_at += length;
                tokens.PushBack({TokenKind::Symbol, View(start), line});
            }
        }
        return tokens;
    }

private:
    char8_t Peek(usize offset) const { return m_at + offset < m_size ? m_text[m_at + offset] : u8'\0'; }
    void Advance()
    {
        if (m_text[m_at] == u8'\n')
            ++m_line;
        ++m_at;
    }
    StringView View(usize start) const { return StringView(m_text + start, m_at - start); }
    bool Matches(char8_t const* symbol) const
    {
        usize i = 0;
        for (; symbol[i] != u8'\0'; ++i)
        {
            if (m_at + i >= m_size || m_text[m_at + i] != symbol[i])
                return false;
        }
        return true;
    }

    char8_t const* m_text;
    usize m_size;
    usize m_at = 0;
    i32 m_line = 1;
};

bool Is(Token const& token, char8_t const* text)
{
    return token.text == StringView(text);
}

bool IsAny(Token const& token, std::initializer_list<char8_t const*> texts)
{
    for (char8_t const* text : texts)
    {
        if (Is(token, text))
            return true;
    }
    return false;
}

bool IsBitwise(Token const& token)
{
    return token.kind == TokenKind::Symbol &&
           IsAny(token, {u8"|", u8"&", u8"^", u8"<<", u8">>", u8">>>", u8"|=", u8"&=", u8"^=", u8"<<=", u8">>=",
                         u8">>>="});
}

bool IsPrimitive(Token const& token)
{
    return token.kind == TokenKind::Name &&
           IsAny(token, {u8"bool", u8"int", u8"int8", u8"int16", u8"int32", u8"int64", u8"uint", u8"uint8", u8"uint16",
                         u8"uint32", u8"uint64", u8"float", u8"double"});
}

// Words that come before "(" or "{" without naming a function or property.
bool IsKeyword(Token const& token)
{
    return token.kind == TokenKind::Name &&
           IsAny(token, {u8"if", u8"while", u8"for", u8"switch", u8"return", u8"else", u8"do", u8"try", u8"catch",
                         u8"case", u8"default", u8"not", u8"and", u8"or", u8"xor", u8"is", u8"cast", u8"function",
                         u8"const", u8"override", u8"final", u8"explicit", u8"property", u8"private",
                         u8"protected", u8"shared", u8"external", u8"abstract", u8"mixin"});
}

enum class Block : core::u8
{
    Other,
    Class,
    Interface,
    Property,
};

class Analysis
{
public:
    Analysis(core::Array<Token> const& tokens, DeclaredNames const& declared, EngineVoidNames engine)
        : m_tokens(tokens), m_declared(declared), m_engine(engine)
    {
        // An object whose opCall returns nothing makes "object()" nothing
        // too; which names are such objects is not known here.
        m_voidOpCall = IsVoid(StringView(u8"opCall"));
    }

    SourceRefusal Run()
    {
        core::Array<Block> blocks;
        Block pending = Block::Other;
        bool namesType = false;
        usize const count = m_tokens.Size();
        for (usize i = 0; i < count; ++i)
        {
            Token const& token = m_tokens[i];
            if (namesType && token.kind == TokenKind::Name && token.text.Size() > kMaxScriptTypeNameLength)
                return {token.line, core::Format(u8"a script type name of {} characters; at most {} are allowed",
                                                 token.text.Size(), kMaxScriptTypeNameLength)};
            namesType = token.kind == TokenKind::Name && Is(token, u8"class");
            Block const inside = blocks.IsEmpty() ? Block::Other : blocks.Back();
            bool const startsMember = i == 0 || IsAny(m_tokens[i - 1], {u8"{", u8"}", u8";", u8"private", u8"protected"});

            if (token.kind == TokenKind::Name)
            {
                if (SourceRefusal refused = BadOperand(i); refused.line != 0)
                    return refused;
                if (IsAny(token, {u8"class", u8"interface"}))
                    pending = Is(token, u8"class") ? Block::Class : Block::Interface;
                else if (IsAny(token, {u8"enum", u8"namespace"}))
                    pending = Block::Other;
                if (inside == Block::Class && startsMember && !IsKeyword(token) && At(i + 1, u8"("))
                {
                    if (SourceRefusal refused = MarkedConstructor(i); refused.line != 0)
                        return refused;
                }
                else if (!IsKeyword(token) && At(i + 1, u8"(") && !FollowsReturnType(i))
                {
                    if (SourceRefusal refused = MarkedUntypedFunction(i); refused.line != 0)
                        return refused;
                }
                if (inside == Block::Property && startsMember && IsAny(token, {u8"get", u8"set"}))
                {
                    Block const outer = blocks.Size() >= 2 ? blocks[blocks.Size() - 2] : Block::Other;
                    usize next = i + 1;
                    while (next < count && m_tokens[next].kind == TokenKind::Name)
                        ++next;
                    if (outer != Block::Interface && At(next, u8";"))
                        return {token.line, core::Format(u8"the property accessor '{}' needs a body outside an interface",
                                                         token.text)};
                }
                continue;
            }
            if (Is(token, u8"{"))
            {
                Block opened = pending;
                pending = Block::Other;
                if (opened == Block::Other && i >= 2 && m_tokens[i - 1].kind == TokenKind::Name &&
                    !IsKeyword(m_tokens[i - 1]) &&
                    (m_tokens[i - 2].kind == TokenKind::Name ||
                     IsAny(m_tokens[i - 2], {u8">", u8">>", u8">>>", u8"@", u8"]", u8"&"})))
                    opened = Block::Property;
                blocks.PushBack(opened);
                continue;
            }
            if (Is(token, u8"}"))
            {
                if (!blocks.IsEmpty())
                    blocks.PopBack();
                continue;
            }
            if (Is(token, u8";"))
            {
                pending = Block::Other;
                continue;
            }
            if (SourceRefusal refused = BadOperand(i); refused.line != 0)
                return refused;
        }
        return {};
    }

private:
    bool At(usize i, char8_t const* text) const
    {
        return i < m_tokens.Size() && m_tokens[i].kind == TokenKind::Symbol && Is(m_tokens[i], text);
    }

    bool IsVoid(StringView name) const
    {
        for (StringView known : m_declared.nothing)
        {
            if (known == name)
                return true;
        }
        return m_engine.test != nullptr && m_engine.test(name, m_engine.user);
    }

    bool IsVoidCall(StringView callee) const { return m_voidOpCall || IsVoid(callee); }

    bool IsPlain(StringView name) const
    {
        for (StringView known : m_declared.plain)
        {
            if (known == name)
                return true;
        }
        return false;
    }

    // The index of the bracket that closes the one at `open`, or the end.
    usize Closing(usize open) const
    {
        StringView const opener = m_tokens[open].text;
        StringView const closer = opener == StringView(u8"(") ? StringView(u8")") : StringView(u8"]");
        i32 depth = 0;
        for (usize i = open; i < m_tokens.Size(); ++i)
        {
            if (m_tokens[i].kind != TokenKind::Symbol)
                continue;
            if (m_tokens[i].text == opener)
                ++depth;
            else if (m_tokens[i].text == closer && --depth == 0)
                return i;
        }
        return m_tokens.Size();
    }

    // The index of the "(" that the ")" at `close` ends, or the size when there is none.
    usize Opening(usize close) const
    {
        bool const round = Is(m_tokens[close], u8")");
        char8_t const* const closer = round ? u8")" : u8"]";
        char8_t const* const opener = round ? u8"(" : u8"[";
        i32 depth = 0;
        for (usize i = close + 1; i > 0; --i)
        {
            Token const& token = m_tokens[i - 1];
            if (token.kind != TokenKind::Symbol)
                continue;
            if (Is(token, closer))
                ++depth;
            else if (Is(token, opener) && --depth == 0)
                return i - 1;
        }
        return m_tokens.Size();
    }

    bool IsPlainArray(StringView name) const
    {
        for (StringView known : m_declared.plainArrays)
        {
            if (known == name)
                return true;
        }
        return false;
    }

    // A function returning nothing called at the top level of the
    // parenthesised tokens (open, close): "(f())", "(c ? f() : g())".
    usize VoidCallIn(usize open, usize close) const
    {
        for (usize i = open + 1; i + 1 < close; ++i)
        {
            Token const& token = m_tokens[i];
            if (At(i, u8"(") || At(i, u8"["))
            {
                i = Closing(i);
                continue;
            }
            if (token.kind == TokenKind::Name && At(i + 1, u8"(") && !IsKeyword(token) && IsVoidCall(token.text))
                return i;
        }
        return m_tokens.Size();
    }

    enum class Operand : core::u8
    {
        Other,
        Nothing,
        Text,
        Boolean,
        Null,
        Handle,
        Number,
    };

    struct OperandKind
    {
        Operand kind = Operand::Other;
        // The function that returns nothing, for Operand::Nothing.
        usize callee = 0;
    };

    // A single literal or name token, as an operand.
    OperandKind Single(usize at) const
    {
        Token const& token = m_tokens[at];
        if (token.kind == TokenKind::Text)
            return {Operand::Text};
        if (token.kind == TokenKind::Number)
            return {Operand::Number};
        if (token.kind == TokenKind::Name && IsAny(token, {u8"true", u8"false"}))
            return {Operand::Boolean};
        if (token.kind == TokenKind::Name && Is(token, u8"null"))
            return {Operand::Null};
        if (token.kind == TokenKind::Name && IsPlain(token.text))
            return {Operand::Number};
        return {};
    }

    // The operand inside the parentheses at [open, close]: a literal, a handle or a call.
    OperandKind Group(usize open, usize close) const
    {
        usize begin = open;
        usize end = close + 1;
        while (end > begin + 1 && At(begin, u8"(") && At(end - 1, u8")") && Closing(begin) == end - 1)
        {
            ++begin;
            --end;
        }
        if (end == begin + 1)
            return Single(begin);
        if (At(begin, u8"@") && end == begin + 2 && m_tokens[begin + 1].kind == TokenKind::Name)
            return {Operand::Handle};
        if (usize const inner = VoidCallIn(open, close); inner != m_tokens.Size())
            return {Operand::Nothing, inner};
        return {};
    }

    OperandKind LeftOperand(usize op) const
    {
        if (op == 0)
            return {};
        usize const last = op - 1;
        if (At(last, u8")"))
        {
            usize const open = Opening(last);
            if (open == m_tokens.Size())
                return {};
            if (open > 0 && m_tokens[open - 1].kind == TokenKind::Name && !IsKeyword(m_tokens[open - 1]))
            {
                StringView const callee = m_tokens[open - 1].text;
                if (IsVoidCall(callee))
                    return {Operand::Nothing, open - 1};
                return IsPlain(callee) && !BoundBefore(open - 1, op) ? OperandKind{Operand::Number} : OperandKind{};
            }
            OperandKind const group = Group(open, last);
            return group.kind == Operand::Nothing || !BoundBefore(open, op) ? group : OperandKind{};
        }
        // "@h" where "@" is the handle-of operator, not a type's suffix.
        if (m_tokens[last].kind == TokenKind::Name && last >= 1 && At(last - 1, u8"@") &&
            (last < 2 || !(m_tokens[last - 2].kind == TokenKind::Name || IsAny(m_tokens[last - 2], {u8">", u8"]"}))))
            return BoundBefore(last - 1, op) ? OperandKind{} : OperandKind{Operand::Handle};
        // "list[i]" of an array of a primitive type.
        if (At(last, u8"]"))
        {
            usize const open = Opening(last);
            if (open == m_tokens.Size() || open == 0 || m_tokens[open - 1].kind != TokenKind::Name ||
                !IsPlainArray(m_tokens[open - 1].text))
                return {};
            if (open >= 2 && (At(open - 2, u8".") || At(open - 2, u8"::")))
                return {};
            return BoundBefore(open - 1, op) ? OperandKind{} : OperandKind{Operand::Number};
        }
        // "E::A" of an enum.
        if (last >= 2 && At(last - 1, u8"::") && m_tokens[last - 2].kind == TokenKind::Name)
            return IsPlain(m_tokens[last].text) && !BoundBefore(last - 2, op) ? OperandKind{Operand::Number}
                                                                                : OperandKind{};
        if (last >= 1 && (At(last - 1, u8".") || At(last - 1, u8"::")))
            return {};
        return BoundBefore(last, op) ? OperandKind{} : Single(last);
    }

    OperandKind RightOperand(usize op) const
    {
        usize const none = m_tokens.Size();
        usize at = op + 1;
        bool handle = false;
        while (at < none && (IsAny(m_tokens[at], {u8"-", u8"+", u8"!", u8"~", u8"++", u8"--", u8"@"}) ||
                             (m_tokens[at].kind == TokenKind::Name && Is(m_tokens[at], u8"not"))))
        {
            handle = handle || Is(m_tokens[at], u8"@");
            ++at;
        }
        if (at >= none)
            return {};
        if (handle)
            return BoundAfter(at + 1, op) ? OperandKind{} : OperandKind{Operand::Handle};
        if (At(at, u8"("))
        {
            usize const close = Closing(at);
            if (close == none || At(close + 1, u8".") || At(close + 1, u8"[") || At(close + 1, u8"("))
                return {};
            OperandKind const group = Group(at, close);
            return group.kind == Operand::Nothing || !BoundAfter(close + 1, op) ? group : OperandKind{};
        }
        if (OperandKind const single = Single(at); single.kind != Operand::Other)
            return At(at + 1, u8".") || At(at + 1, u8"[") || BoundAfter(at + 1, op) ? OperandKind{} : single;
        usize lastCall = none;
        usize lastName = none;
        usize indexes = 0;
        usize const first = at;
        while (at < none && m_tokens[at].kind == TokenKind::Name && !IsKeyword(m_tokens[at]))
        {
            usize const name = at;
            lastCall = none;
            lastName = name;
            indexes = 0;
            ++at;
            while (At(at, u8"(") || At(at, u8"["))
            {
                indexes += At(at, u8"[") ? 1 : 0;
                lastCall = At(at, u8"(") ? name : none;
                at = Closing(at);
                if (at == none)
                    return {};
                ++at;
            }
            if (!(At(at, u8".") || At(at, u8"::")))
                break;
            ++at;
        }
        if (lastCall != none && IsVoidCall(m_tokens[lastCall].text))
            return {Operand::Nothing, lastCall};
        if (lastCall != none && lastCall == op + 1 && IsPlain(m_tokens[lastCall].text) && !BoundAfter(at, op))
            return {Operand::Number};
        // "list[i]" of an array of a primitive type, or "E::A" of an enum.
        bool const plainElement = lastCall == none && lastName == first && indexes == 1 &&
                                  IsPlainArray(m_tokens[lastName].text);
        bool const enumValue = lastName != none && lastName == first + 2 && At(first + 1, u8"::") &&
                               IsPlain(m_tokens[lastName].text);
        if ((plainElement || enumValue) && !BoundAfter(at, op))
            return {Operand::Number};
        return {};
    }

    enum class Operator : core::u8
    {
        None,
        Bitwise,
        Arithmetic,
        Logical,
        Relational,
        Equality,
        Identity,
    };

    Operator OperatorOf(Token const& token) const
    {
        if (token.kind == TokenKind::Name)
        {
            if (Is(token, u8"is"))
                return Operator::Identity;
            return IsAny(token, {u8"and", u8"or", u8"xor"}) ? Operator::Logical : Operator::None;
        }
        if (token.kind != TokenKind::Symbol)
            return Operator::None;
        if (IsBitwise(token))
            return Operator::Bitwise;
        if (IsAny(token, {u8"+", u8"-", u8"*", u8"/", u8"%", u8"**", u8"+=", u8"-=", u8"*=", u8"/=", u8"%=", u8"**="}))
            return Operator::Arithmetic;
        if (IsAny(token, {u8"&&", u8"||", u8"^^"}))
            return Operator::Logical;
        if (IsAny(token, {u8"<", u8">", u8"<=", u8">="}))
            return Operator::Relational;
        if (IsAny(token, {u8"==", u8"!="}))
            return Operator::Equality;
        if (Is(token, u8"!is"))
            return Operator::Identity;
        return Operator::None;
    }

    // Binding strength of a binary operator; -1 for assignments, -2 for
    // anything else.
    static int Precedence(Token const& token)
    {
        if (token.kind == TokenKind::Name)
        {
            if (IsAny(token, {u8"is", u8"xor"}))
                return 3;
            if (Is(token, u8"and"))
                return 2;
            return Is(token, u8"or") ? 1 : -2;
        }
        if (token.kind != TokenKind::Symbol)
            return -2;
        struct Level
        {
            int strength;
            std::initializer_list<char8_t const*> symbols;
        };
        static Level const kLevels[] = {
            {11, {u8"**"}},
            {10, {u8"*", u8"/", u8"%"}},
            {9, {u8"+", u8"-"}},
            {8, {u8"<<", u8">>", u8">>>"}},
            {7, {u8"&"}},
            {6, {u8"^"}},
            {5, {u8"|"}},
            {4, {u8"<", u8"<=", u8">", u8">="}},
            {3, {u8"==", u8"!=", u8"!is", u8"^^"}},
            {2, {u8"&&"}},
            {1, {u8"||"}},
            {-1, {u8"=", u8"+=", u8"-=", u8"*=", u8"/=", u8"%=", u8"**=", u8"|=", u8"&=", u8"^=", u8"<<=", u8">>=",
                  u8">>>="}},
        };
        for (Level const& level : kLevels)
        {
            if (IsAny(token, level.symbols))
                return level.strength;
        }
        return -2;
    }

    // Whether the token before `start` binds the operand starting there to
    // something else first, so it is not the operator's whole left operand.
    bool BoundBefore(usize start, usize op) const
    {
        // Prefix operators belong to the operand: "-1 is x".
        while (start > 0 && IsAny(m_tokens[start - 1], {u8"-", u8"+", u8"~", u8"!"}) &&
               (start == 1 || !EndsOperand(m_tokens[start - 2])))
            --start;
        return start > 0 && Precedence(m_tokens[start - 1]) >= Precedence(m_tokens[op]);
    }

    static bool EndsOperand(Token const& token)
    {
        return token.kind == TokenKind::Number || token.kind == TokenKind::Text ||
               (token.kind == TokenKind::Name && !IsKeyword(token)) || IsAny(token, {u8")", u8"]"});
    }

    // The same for the token at `end`, after a right operand.
    bool BoundAfter(usize end, usize op) const
    {
        return end < m_tokens.Size() && Precedence(m_tokens[end]) > Precedence(m_tokens[op]);
    }

    // Whether the library cannot take an operand of this kind for the operator.
    static bool Refused(Operand operand, Operator kind)
    {
        switch (operand)
        {
        case Operand::Nothing: return true;
        case Operand::Text: return kind == Operator::Bitwise || kind == Operator::Identity;
        case Operand::Boolean:
            return kind == Operator::Bitwise || kind == Operator::Relational || kind == Operator::Identity;
        case Operand::Null:
        case Operand::Handle:
            return kind == Operator::Bitwise || kind == Operator::Arithmetic || kind == Operator::Logical ||
                   kind == Operator::Relational;
        case Operand::Number: return kind == Operator::Identity;
        case Operand::Other: return false;
        }
        return false;
    }

    SourceRefusal Describe(OperandKind operand, Token const& op) const
    {
        core::String what;
        switch (operand.kind)
        {
        case Operand::Nothing:
            return {op.line, core::Format(u8"'{}' returns nothing and cannot be an operand of '{}'",
                                          m_tokens[operand.callee].text, op.text)};
        case Operand::Text: what = core::String(u8"a string"); break;
        case Operand::Boolean: what = core::String(u8"a bool"); break;
        case Operand::Null: what = core::String(u8"'null'"); break;
        case Operand::Handle: what = core::String(u8"a handle ('@')"); break;
        case Operand::Number: what = core::String(u8"a number"); break;
        case Operand::Other: break;
        }
        return {op.line, core::Format(u8"{} cannot be an operand of '{}'", what.View(), op.text)};
    }

    SourceRefusal BadOperand(usize op) const
    {
        Token const& token = m_tokens[op];
        Operator const kind = OperatorOf(token);
        if (kind == Operator::None)
            return {};
        if (OperandKind const left = LeftOperand(op); Refused(left.kind, kind))
            return Describe(left, token);
        OperandKind const right = RightOperand(op);
        // After ">" a "@" may follow a template type ("array<int>@ a").
        bool const mayCloseTemplate = IsAny(token, {u8">", u8">>", u8">>>"});
        if (mayCloseTemplate && right.kind != Operand::Nothing)
            return {};
        if (Refused(right.kind, kind))
            return Describe(right, token);
        return {};
    }

    // "Name(...) final" or "override" where a class member starts: a
    // constructor-like member the library cannot mark.
    SourceRefusal MarkedConstructor(usize name) const
    {
        usize const close = Closing(name + 1);
        for (usize i = close + 1; i < m_tokens.Size() && m_tokens[i].kind == TokenKind::Name; ++i)
        {
            if (IsAny(m_tokens[i], {u8"final", u8"override"}))
                return {m_tokens[name].line,
                        core::Format(u8"'{}' has no return type, so it cannot be final or override", m_tokens[name].text)};
        }
        return {};
    }

    // Whether what stands before the name at `name` may end a return type
    // (or makes it a destructor or a scoped call, which are not checked).
    bool FollowsReturnType(usize name) const
    {
        if (name == 0)
            return false;
        Token const& before = m_tokens[name - 1];
        if (before.kind == TokenKind::Name)
            return !IsKeyword(before);
        return before.kind == TokenKind::Symbol && IsAny(before, {u8">", u8">>", u8">>>", u8"@", u8"]", u8"&",
                                                                   u8"~", u8"::"});
    }

    // "name(...) final" or "override" with no return type outside a class
    // member's start: where this scan's blocks and the library's parse part
    // (a class body the library leaves early), the library cannot mark it.
    SourceRefusal MarkedUntypedFunction(usize name) const
    {
        usize next = Closing(name + 1) + 1;
        if (next < m_tokens.Size() && m_tokens[next].kind == TokenKind::Name && Is(m_tokens[next], u8"const"))
            ++next;
        if (next < m_tokens.Size() && m_tokens[next].kind == TokenKind::Name &&
            IsAny(m_tokens[next], {u8"final", u8"override"}))
            return {m_tokens[name].line,
                    core::Format(u8"'{}' has no return type, so it cannot be final or override", m_tokens[name].text)};
        return {};
    }

    core::Array<Token> const& m_tokens;
    DeclaredNames const& m_declared;
    EngineVoidNames m_engine;
    bool m_voidOpCall = false;
};

} // namespace

void CollectDeclaredNames(StringView source, DeclaredNames& declared)
{
    core::Array<Token> const tokens = Tokenizer(source).Run();
    for (usize i = 0; i + 1 < tokens.Size(); ++i)
    {
        if (tokens[i + 1].kind == TokenKind::Name && IsPrimitive(tokens[i]))
            declared.plain.PushBack(tokens[i + 1].text);
    }
    for (usize i = 0; i + 3 < tokens.Size(); ++i)
    {
        // "array<int> name" and "int[] name".
        if (Is(tokens[i], u8"array") && Is(tokens[i + 1], u8"<") && IsPrimitive(tokens[i + 2]) &&
            Is(tokens[i + 3], u8">") && i + 4 < tokens.Size() && tokens[i + 4].kind == TokenKind::Name)
            declared.plainArrays.PushBack(tokens[i + 4].text);
        if (IsPrimitive(tokens[i]) && Is(tokens[i + 1], u8"[") && Is(tokens[i + 2], u8"]") &&
            tokens[i + 3].kind == TokenKind::Name)
            declared.plainArrays.PushBack(tokens[i + 3].text);
        // The values of "enum E { A, B = 2 }".
        if (Is(tokens[i], u8"enum") && tokens[i + 1].kind == TokenKind::Name && Is(tokens[i + 2], u8"{"))
        {
            for (usize v = i + 3; v < tokens.Size() && !Is(tokens[v], u8"}"); ++v)
            {
                if (tokens[v].kind == TokenKind::Name && IsAny(tokens[v - 1], {u8"{", u8","}))
                    declared.plain.PushBack(tokens[v].text);
            }
        }
    }
    core::Array<StringView> funcdefs;
    for (usize i = 0; i + 2 < tokens.Size(); ++i)
    {
        if (tokens[i].kind != TokenKind::Name || !Is(tokens[i], u8"void") || tokens[i + 1].kind != TokenKind::Name ||
            !Is(tokens[i + 2], u8"("))
            continue;
        declared.nothing.PushBack(tokens[i + 1].text);
        if (i > 0 && Is(tokens[i - 1], u8"funcdef"))
            funcdefs.PushBack(tokens[i + 1].text);
    }
    // Variables and parameters of a void funcdef type: "F@ name", "F name".
    for (usize i = 0; i + 1 < tokens.Size(); ++i)
    {
        if (tokens[i].kind != TokenKind::Name)
            continue;
        bool isFuncdef = false;
        for (StringView funcdef : funcdefs)
            isFuncdef = isFuncdef || tokens[i].text == funcdef;
        if (!isFuncdef)
            continue;
        usize at = i + 1;
        if (Is(tokens[at], u8"@") && at + 1 < tokens.Size())
            ++at;
        if (tokens[at].kind == TokenKind::Name && !(i > 0 && Is(tokens[i - 1], u8"void")))
            declared.nothing.PushBack(tokens[at].text);
    }
}

SourceRefusal FindExcessNesting(StringView source)
{
    core::Array<Token> const tokens = Tokenizer(source).Run();
    core::u32 depth = 0;
    for (Token const& token : tokens)
    {
        if (token.kind != TokenKind::Symbol)
            continue;
        if (IsAny(token, {u8"(", u8"[", u8"{"}))
        {
            if (++depth > kMaxNestingDepth)
                return {token.line, core::Format(u8"brackets nested {} deep; at most {} are allowed", depth,
                                                 kMaxNestingDepth)};
        }
        else if (IsAny(token, {u8")", u8"]", u8"}"}) && depth > 0)
        {
            --depth;
        }
    }
    return {};
}

SourceRefusal FindRefusedConstruct(StringView source, DeclaredNames const& declared, EngineVoidNames engine)
{
    core::Array<Token> const tokens = Tokenizer(source).Run();
    return Analysis(tokens, declared, engine).Run();
}

} // namespace foundation::script::angelscript
