#pragma once
// The numbers of the Content.pak layout, shared by its reader and writer.
// Little-endian throughout, no padding:
//   header (32 bytes): magic u32, version u32, entry count u64,
//                      index offset u64, index size u64
//   data:              entry bytes back to back from offset 32
//   index:             per entry: path length u16, path bytes, offset u64,
//                      size u64, size again u64, flags u16 (always 0)

#include "Foundation/Core/Base.h"

namespace foundation::vfs
{

inline constexpr core::u32 kPakMagic = 0x4B415052; // "RPAK"
inline constexpr core::u32 kPakVersion = 1;
inline constexpr core::u64 kPakHeaderSize = 32;
// An index record with an empty path.
inline constexpr core::u64 kPakMinRecordSize = 28;
// The path length field has 16 bits.
inline constexpr core::usize kPakMaxPathBytes = 65535;

} // namespace foundation::vfs
