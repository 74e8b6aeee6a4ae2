#include "Foundation/Shaders/EffectLibrary.h"

#include "Foundation/Core/Text/Format.h"

#include <cstring>

namespace foundation::shaders
{

namespace
{

bool HasUniforms(ShaderEffect const& effect) noexcept
{
    for (ShaderProperty const& property : effect.properties)
        if (property.size != 0)
            return true;
    return false;
}

// Nearly every text written is a name, a keyword or a number of a few bytes:
// two overlapping word copies instead of a call.
[[gnu::always_inline]] inline void CopySmall(char8_t* to, char8_t const* from, usize length) noexcept
{
    if (length >= 8 && length <= 16)
    {
        u64 head;
        u64 tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    }
    else if (length >= 4 && length < 8)
    {
        u32 head;
        u32 tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    }
    else if (length < 4)
    {
        for (usize i = 0; i < length; ++i)
            to[i] = from[i];
    }
    else
    {
        std::memcpy(to, from, length);
    }
}

// Texts of a few bytes written straight into the room past the text's end
// and taken into it in large commits: an expansion writes hundreds of them,
// and appending each on its own cost more than copying the source (as did
// gathering them on the stack and copying them over).
class PieceWriter
{
public:
    explicit PieceWriter(String& out) noexcept : m_out(out) {}
    ~PieceWriter() { Flush(); }
    PieceWriter(PieceWriter const&) = delete;
    PieceWriter& operator=(PieceWriter const&) = delete;

    [[gnu::always_inline]] void Append(char8_t const* text, usize length)
    {
        if (length > m_left) [[unlikely]]
        {
            if (!Refill(length))
            {
                m_out.Append(text, length);
                return;
            }
        }
        CopySmall(m_at, text, length);
        m_at += length;
        m_left -= length;
    }
    [[gnu::always_inline]] void Append(StringView text) { Append(text.Data(), text.Size()); }
    [[gnu::always_inline]] void PushBack(char8_t unit)
    {
        if (m_left == 0) [[unlikely]]
        {
            if (!Refill(1))
            {
                m_out.PushBack(unit);
                return;
            }
        }
        *m_at++ = unit;
        --m_left;
    }

    // Room for `length` bytes written in place, or null for a text longer
    // than kCapacity; Commit takes what was written up to `end`.
    [[gnu::always_inline]] char8_t* Room(usize length)
    {
        if (length > m_left) [[unlikely]]
        {
            if (!Refill(length))
                return nullptr;
        }
        return m_at;
    }
    [[gnu::always_inline]] void Commit(char8_t* end) noexcept
    {
        m_left -= static_cast<usize>(end - m_at);
        m_at = end;
    }

    // Takes what was written into the text; the text may then be changed
    // directly.
    void Flush() noexcept
    {
        if (m_start != nullptr)
            m_out.CommitAppend(static_cast<usize>(m_at - m_start));
        m_start = nullptr;
        m_at = nullptr;
        m_left = 0;
    }

    static constexpr usize kCapacity = 1024;

private:
    // Commits what was written and takes new room for at least `length`
    // bytes: all that the text has spare, or kCapacity when that is less.
    // False for a text longer than kCapacity, which goes through the
    // text's own append, or when the text could not grow.
    [[gnu::noinline]] bool Refill(usize length)
    {
        Flush();
        if (length > kCapacity)
            return false;
        usize const spare = m_out.Capacity() - m_out.Size();
        usize const room = spare >= length ? spare : kCapacity;
        m_start = m_out.AppendRoom(room);
        if (m_start == nullptr)
            return false;
        m_at = m_start;
        m_left = room;
        return true;
    }

    String& m_out;
    char8_t* m_start = nullptr;
    char8_t* m_at = nullptr;
    usize m_left = 0;
};

// Offsets and registers are mostly one or two digits: written without the
// general conversion's call.
template <typename Out>
void WriteUnsigned(Out& out, u32 value)
{
    if (value < 10)
    {
        out.PushBack(static_cast<char8_t>(u8'0' + value));
        return;
    }
    if (value < 100)
    {
        char8_t const digits[2] = {static_cast<char8_t>(u8'0' + value / 10), static_cast<char8_t>(u8'0' + value % 10)};
        out.Append(digits, 2);
        return;
    }
    core::AppendValue(out, value);
}

// WriteUnsigned's digits written in place; returns the end.
[[gnu::always_inline]] inline char8_t* PutUnsigned(char8_t* at, u32 value) noexcept
{
    if (value < 10)
    {
        *at = static_cast<char8_t>(u8'0' + value);
        return at + 1;
    }
    if (value < 100)
    {
        at[0] = static_cast<char8_t>(u8'0' + value / 10);
        at[1] = static_cast<char8_t>(u8'0' + value % 10);
        return at + 2;
    }
    // Line numbers of a large source.
    if (value < 10000)
    {
        usize const count = value < 1000 ? 3 : 4;
        for (usize i = count; i-- > 0; value /= 10)
            at[i] = static_cast<char8_t>(u8'0' + value % 10);
        return at + count;
    }
    char8_t digits[24];
    char8_t const* const first = core::detail::UnsignedToChars(value, digits + sizeof(digits));
    usize const count = static_cast<usize>(digits + sizeof(digits) - first);
    std::memcpy(at, first, count);
    return at + count;
}

// A short constant text written in place; returns the end.
template <usize N>
[[gnu::always_inline]] inline char8_t* Put(char8_t* at, char const (&text)[N]) noexcept
{
    std::memcpy(at, text, N - 1);
    return at + (N - 1);
}

[[gnu::always_inline]] inline char8_t* Put(char8_t* at, StringView text) noexcept
{
    CopySmall(at, text.Data(), text.Size());
    return at + text.Size();
}

template <typename Out>
void WriteLineDirective(Out& out, u32 line, StringView fileName)
{
    // Written in place at once; a file name too long for the writer's
    // buffer goes through the appends.
    if (char8_t* at = out.Room(6 + 10 + 2 + fileName.Size() + 2))
    {
        at = Put(at, "#line ");
        at = PutUnsigned(at, line);
        if (!fileName.IsEmpty())
        {
            at = Put(at, " \"");
            at = Put(at, fileName);
            *at++ = u8'"';
        }
        *at++ = u8'\n';
        out.Commit(at);
        return;
    }
    out.Append(u8"#line ");
    core::AppendValue(out, line);
    if (!fileName.IsEmpty())
    {
        out.Append(u8" \"");
        out.Append(fileName);
        out.PushBack(u8'"');
    }
    out.PushBack(u8'\n');
}

// Each member's line is written in place at once, its length known first:
// the same bytes as its seven appends one by one.
template <typename Out>
void WriteUniformMembers(Out& out, core::Array<ShaderProperty> const& properties)
{
    static constexpr usize kMostDigits = 10;
    for (ShaderProperty const& property : properties)
    {
        if (property.size == 0)
            continue;
        StringView const type =
            property.type < kPropertyTypeCount ? detail::kTypes[property.type].hlslType : StringView(u8"float");
        StringView const name = property.name.View();
        char8_t* at = out.Room(4 + type.Size() + 1 + name.Size() + 12 + kMostDigits + 1);
        if (at == nullptr) [[unlikely]]
        {
            out.Append(u8"    ");
            out.Append(type);
            out.PushBack(u8' ');
            out.Append(name);
            out.Append(u8"; // offset ");
            WriteUnsigned(out, property.offset);
            out.PushBack(u8'\n');
            continue;
        }
        at = Put(at, "    ");
        at = Put(at, type);
        *at++ = u8' ';
        at = Put(at, name);
        at = Put(at, "; // offset ");
        at = PutUnsigned(at, property.offset);
        *at++ = u8'\n';
        out.Commit(at);
    }
}

template <typename Out>
void WriteEffectDeclaration(Out& out, ShaderEffect const& effect, u32 registerIndex)
{
    if (!HasUniforms(effect))
        return;
    // The head and the tail are each written in place at once, as the
    // members are; a name too long for the writer's buffer goes through the
    // appends.
    StringView const name = effect.name.View();
    if (char8_t* at = out.Room(7 + name.Size() + 9))
    {
        at = Put(at, "struct ");
        at = Put(at, name);
        out.Commit(Put(at, "Effect {\n"));
    }
    else
    {
        out.Append(u8"struct ");
        out.Append(name);
        out.Append(u8"Effect {\n");
    }
    WriteUniformMembers(out, effect.properties);
    if (char8_t* at = out.Room(18 + name.Size() + 8 + name.Size() + 13 + 10 + 11))
    {
        at = Put(at, "};\nConstantBuffer<");
        at = Put(at, name);
        at = Put(at, "Effect> ");
        at = Put(at, name);
        at = Put(at, " : register(b");
        at = PutUnsigned(at, registerIndex);
        out.Commit(Put(at, ", space2);\n"));
    }
    else
    {
        out.Append(u8"};\nConstantBuffer<");
        out.Append(name);
        out.Append(u8"Effect> ");
        out.Append(name);
        out.Append(u8" : register(b");
        WriteUnsigned(out, registerIndex);
        out.Append(u8", space2);\n");
    }
}

u32 RegisterOf(core::Span<ShaderEffectRegister const> registers, StringView name) noexcept
{
    for (ShaderEffectRegister const& entry : registers)
        if (entry.name == name)
            return entry.index;
    return kDefaultEffectRegister;
}

} // namespace

bool ShaderEffectLibrary::Add(ShaderEffect effect, String& error)
{
    for (ShaderEffect const& existing : m_effects)
    {
        if (existing.name == effect.name)
        {
            error = core::Format(u8"effect '{}' is declared twice", effect.name.View());
            return false;
        }
        if (existing.flag == effect.flag)
        {
            error = core::Format(u8"effects '{}' and '{}' share a variant flag", existing.name.View(),
                                 effect.name.View());
            return false;
        }
    }
    m_effects.PushBack(std::move(effect));
    return true;
}

ShaderEffect const* ShaderEffectLibrary::Find(StringView name) const noexcept
{
    for (ShaderEffect const& effect : m_effects)
        if (effect.name.View() == name)
            return &effect;
    return nullptr;
}

ShaderEffect const* ShaderEffectLibrary::ForFlag(ShaderFlags flag) const noexcept
{
    for (ShaderEffect const& effect : m_effects)
        if (effect.flag == flag)
            return &effect;
    return nullptr;
}

void ShaderEffectLibrary::Clear()
{
    m_effects.Clear();
}

void AssignEffectRegisters(core::Span<ShaderEffect const> effects, ShaderFlags declared,
                           core::Array<ShaderEffectRegister>& out)
{
    // The material system counts the buffers of groups with a block; a group
    // exists for each effect whose flag the shader declares.
    u32 next = kDefaultEffectRegister;
    for (ShaderEffect const& effect : effects)
        if ((effect.flag & declared) != 0 && effect.dataSize != 0)
            out.PushBack(ShaderEffectRegister{effect.name.View(), next++});
}

core::Array<ShaderEffectBlock> ExpandShaderEffects(StringView source, StringView fileName, String& out,
                                                   core::Span<ShaderEffectRegister const> registers)
{
    // Each block is written as soon as it is found, with the text before it:
    // that text was just searched and is still in the nearest cache, where
    // parsing the whole source first left it to be read again from farther
    // out. The blocks, their order and the search steps are
    // ParseShaderEffects' own.
    //
    // The text between blocks is copied by the search itself, as it loads
    // it, into the room past the text's end: one read of the source where
    // a search and then a copy read it twice. What the search did not reach
    // (its last bytes, or all on a processor without the wide rounds) is
    // copied after it.
    core::Array<ShaderEffectBlock> blocks;
    out.Clear();
    PieceWriter writer(out);
    usize cursor = 0;
    u32 line = 1;
    for (;;)
    {
        // The room is written directly: nothing may wait in the writer. The
        // first also holds what the blocks' declarations add, mostly.
        writer.Flush();
        char8_t* const room = out.AppendRoom(source.Size() - cursor + (blocks.IsEmpty() ? 8 * 256 : 0));
        detail::PassedText copy{room, cursor, cursor};
        ShaderEffectBlock block = room != nullptr ? detail::ParseNextEffect(source, cursor, line, copy)
                                                  : detail::ParseNextEffect(source, cursor, line);
        usize const kept = block.found ? static_cast<usize>(block.begin) : source.Size();
        if (room != nullptr)
        {
            if (copy.reached < kept)
                std::memcpy(room + (copy.reached - cursor), source.Data() + copy.reached, kept - copy.reached);
            out.CommitAppend(kept - cursor);
        }
        else
        {
            writer.Append(source.SubStr(cursor, kept - cursor));
        }
        if (!block.found)
            break;
        if (block.IsOk())
        {
            WriteEffectDeclaration(writer, block.effect, RegisterOf(registers, block.effect.name.View()));
        }
        else
        {
            for (ShaderPropertyError const& error : block.errors)
            {
                WriteLineDirective(writer, error.line, fileName);
                writer.Append(u8"#error effect: ");
                writer.Append(error.message.View());
                writer.PushBack(u8'\n');
            }
        }
        WriteLineDirective(writer, block.endLine + 1, fileName);
        // A block ends just past its closing line's feed, so the next search
        // starts on the following line.
        cursor = static_cast<usize>(block.end);
        line = block.endLine + 1;
        bool const advances = block.end > block.begin;
        blocks.PushBack(std::move(block));
        if (!advances)
        {
            // The search ends here; the rest goes as it is.
            writer.Append(source.SubStr(cursor, source.Size() - cursor));
            break;
        }
    }
    writer.Flush();
    return blocks;
}

String GenerateEffectDeclaration(ShaderEffect const& effect, u32 registerIndex)
{
    String text;
    detail::AppendEffectDeclaration(text, effect, registerIndex);
    return text;
}

namespace detail
{

void AppendEffectDeclaration(String& out, ShaderEffect const& effect, u32 registerIndex)
{
    PieceWriter writer(out);
    WriteEffectDeclaration(writer, effect, registerIndex);
}

void AppendLineDirective(String& out, u32 line, StringView fileName)
{
    PieceWriter writer(out);
    WriteLineDirective(writer, line, fileName);
}

void AppendUniformMembers(String& out, core::Array<ShaderProperty> const& properties)
{
    PieceWriter writer(out);
    WriteUniformMembers(writer, properties);
}

} // namespace detail

} // namespace foundation::shaders
