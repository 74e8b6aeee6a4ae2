/*
 * Turns variant flag names into bits and bits back into defines, with kShaderFlagNames as the
 * shared table. ParseVariantDirective finds the first occurrence of a directive in a source and
 * hands each word after it on that line to FlagFromName, or-ing the results. AppendDefines goes
 * the other way, adding a define for each table entry whose bit is set.
 */
#include "Foundation/Shaders/Flags.h"

#include <cstring>
#include <string.h>

namespace foundation::shaders
{

bool ShaderVariantKey::operator==(ShaderVariantKey const& other) const noexcept
{
    return std::memcmp(this, &other, sizeof(ShaderVariantKey)) == 0;
}

// The indices are positions in kShaderFlagNames, so reordering that table or changing a name's
// length means changing this switch. A case's length must equal that of its entries, as the
// compare reads name.Size() bytes of both.
ShaderFlags FlagFromName(StringView name) noexcept
{
    auto const is = [&](usize index) noexcept {
        return std::memcmp(name.Data(), kShaderFlagNames[index].name.Data(), name.Size()) == 0
                   ? kShaderFlagNames[index].flag
                   : ShaderFlags(0);
    };
    // Lengths first: most words on a directive line are rejected without a compare.
    switch (name.Size())
    {
    case 4: return is(8);
    case 5: return is(9);
    case 6: return is(10);
    case 7: return is(0) | is(3);
    case 8: return is(5);
    case 9: return is(1);
    case 10: return is(2) | is(4);
    case 13: return is(6);
    case 15: return is(7);
    default: return 0;
    }
}

void AppendDefines(ShaderFlags flags, core::Array<ShaderDefine>& defines)
{
    for (ShaderFlagName const& entry : kShaderFlagNames)
        if ((flags & entry.flag) != 0)
            defines.PushBack(ShaderDefine{entry.name, u8"1"});
}

// An absent directive gives an empty Optional, while one followed by no known flag gives 0.
// Unknown words add nothing and repeated ones change nothing.
core::Optional<ShaderFlags> ParseVariantDirective(StringView source, StringView directive) noexcept
{
    if (source.IsEmpty())
        return core::Optional<ShaderFlags>();
    char8_t const* const text = source.Data();
    usize const size = source.Size();
    usize const length = directive.Size();
    if (length > size)
        return core::Optional<ShaderFlags>();
    usize position = 0;
    if (length != 0)
    {
        void const* hit = memmem(text, size, directive.Data(), length);
        if (hit == nullptr)
            return core::Optional<ShaderFlags>();
        position = static_cast<usize>(static_cast<char8_t const*>(hit) - text);
    }

    auto const isBlank = [](char8_t unit) noexcept { return unit == u8' ' || unit == u8'\t' || unit == u8'\r'; };
    ShaderFlags flags = 0;
    usize i = position + length;
    while (i < size && text[i] != u8'\n')
    {
        while (isBlank(text[i]))
        {
            // The outer loop has tested only the first byte, so blanks running to the end of the
            // text must stop here.
            if (++i == size)
                return flags;
        }
        usize j = i;
        while (j < size && !isBlank(text[j]) && text[j] != u8'\n')
            ++j;
        if (j > i)
            flags |= FlagFromName(StringView(text + i, j - i));
        i = j;
    }
    return flags;
}

} // namespace foundation::shaders
