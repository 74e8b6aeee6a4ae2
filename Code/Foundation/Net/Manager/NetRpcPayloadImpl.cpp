/*
 * Decodes a script remote call's payload into handler arguments, reversing the writers behind
 * Net's remote calls.
 */
#include "Foundation/Net/Manager/NetRpcPayload.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

#include <bit>
#include <utility>

namespace foundation::net
{

bool ReadScriptRpcArguments(BitReader& reader, int sender, core::Variant (&args)[2], core::usize& count)
{
    core::u8 const form = reader.ReadU8();
    if (!reader.Ok())
        return false;
    args[0] = core::Variant::From(sender);
    // Stays 1 for an empty or unknown form, so the handler gets the sender alone.
    count = 1;
    if (form == kNetRpcFormText)
    {
        core::u32 const size = reader.ReadByteCount();
        // Checked before the buffer is sized, so an oversized count allocates nothing.
        if (!reader.Ok() || size > kNetMaxRpcText)
            return false;
        core::Array<std::byte> bytes;
        bytes.Resize(size);
        reader.ReadBytes(core::Span<std::byte>(bytes.Data(), bytes.Size()));
        core::BasicString<char8_t> text;
        text.Append(reinterpret_cast<char8_t const*>(bytes.Data()), bytes.Size());
        args[1] = core::Variant::From(std::move(text));
        count = 2;
    }
    else if (form == kNetRpcFormNumber)
    {
        args[1] = core::Variant::From(std::bit_cast<double>(reader.ReadU64()));
        count = 2;
    }
    // Catches a number or text cut short; `args` and `count` are already filled by then and count
    // only on true.
    return reader.Ok();
}

} // namespace foundation::net
