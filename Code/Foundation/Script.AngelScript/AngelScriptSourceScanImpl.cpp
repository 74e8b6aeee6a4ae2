#include "Foundation/Script.AngelScript/AngelScriptSourceScan.h"

namespace foundation::script::angelscript
{

namespace
{

bool IsNameStart(char8_t c)
{
    return (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || c == u8'_';
}

bool IsNamePart(char8_t c)
{
    return IsNameStart(c) || (c >= u8'0' && c <= u8'9');
}

// Walks the source a token at a time, counting lines; only names matter.
class Scanner
{
public:
    explicit Scanner(core::StringView source) : m_text(source.Data()), m_size(source.Size()) {}

    // The next name, skipping everything else; false at the end.
    bool NextName(core::StringView& name, core::i32& line)
    {
        while (m_at < m_size)
        {
            char8_t const c = m_text[m_at];
            if (c == u8'\n')
            {
                ++m_line;
                ++m_at;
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
            }
            else if (c == u8'"' || c == u8'\'')
            {
                ++m_at;
                while (m_at < m_size && m_text[m_at] != c && m_text[m_at] != u8'\n')
                    m_at += m_text[m_at] == u8'\\' && m_at + 1 < m_size ? 2 : 1;
                if (m_at < m_size && m_text[m_at] == c)
                    ++m_at;
            }
            else if (IsNameStart(c))
            {
                usize const start = m_at;
                while (m_at < m_size && IsNamePart(m_text[m_at]))
                    ++m_at;
                name = core::StringView(m_text + start, m_at - start);
                line = m_line;
                return true;
            }
            else if (c >= u8'0' && c <= u8'9')
            {
                // Digits, suffixes and hex letters are one number, never a name.
                while (m_at < m_size && IsNamePart(m_text[m_at]))
                    ++m_at;
            }
            else
            {
                ++m_at;
            }
        }
        return false;
    }

private:
    using usize = core::usize;

    char8_t Peek(usize offset) const { return m_at + offset < m_size ? m_text[m_at + offset] : u8'\0'; }
    void Advance()
    {
        if (m_text[m_at] == u8'\n')
            ++m_line;
        ++m_at;
    }

    char8_t const* m_text;
    usize m_size;
    usize m_at = 0;
    core::i32 m_line = 1;
};

} // namespace

OverlongTypeName FindOverlongTypeName(core::StringView source)
{
    Scanner scanner(source);
    core::StringView name;
    core::i32 line = 0;
    bool declares = false;
    while (scanner.NextName(name, line))
    {
        if (declares && name.Size() > kMaxScriptTypeNameLength)
            return {line, static_cast<core::u32>(name.Size())};
        declares = name == core::StringView(u8"class") || name == core::StringView(u8"interface") ||
                   name == core::StringView(u8"enum");
    }
    return {};
}

} // namespace foundation::script::angelscript
