#pragma once
// The payload of a script's remote call after the name hash: a form byte,
// then nothing (0 and unknown forms), a double's bits (1) or a text (2).
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Net/WireStream.h"

namespace foundation::net
{

inline constexpr core::u8 kNetRpcFormNone = 0;
inline constexpr core::u8 kNetRpcFormNumber = 1;
inline constexpr core::u8 kNetRpcFormText = 2;
// Longest text a received remote call may carry.
inline constexpr core::u32 kNetMaxRpcText = 1048576;
// The bytes of the largest call a script can make: the name's hash, the form
// byte, the longest text's byte count (three VarU32 groups) and its bytes.
inline constexpr core::u32 kNetLargestRpcBytes = 4 + 1 + 3 + kNetMaxRpcText;

// The handler's arguments: `sender` as an int, then the number or the text.
// False (drop the call) when the payload cannot be read or its text is too long.
bool ReadScriptRpcArguments(BitReader& reader, int sender, core::Variant (&args)[2], core::usize& count);

} // namespace foundation::net
