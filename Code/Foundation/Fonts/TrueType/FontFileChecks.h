#pragma once
// stb_truetype follows table offsets and counts without checking them. Before
// a font is handed to it, everything it can follow is checked here: the
// tables it needs, the cmap subtable it picks, glyph locations and outlines,
// composite glyphs that would recurse for ever, horizontal metrics, name
// records, kerning and pair positioning, and the CFF indexes and dictionaries.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"

namespace foundation::fonts::detail
{

// Composite glyphs deeper than this are refused: stb recurses once per level.
inline constexpr core::u32 kMostCompositeDepth = 32;

// Whether the font at `fontOffset` (its table directory already known to lie
// within the bytes) holds only what the reader can follow safely.
bool FontTablesHold(core::Span<core::u8 const> data, core::u32 fontOffset);

// The byte range of the font's CFF table, for clamping the reader's buffers to
// it; false when there is none.
bool FindTable(core::Span<core::u8 const> data, core::u32 fontOffset, char const (&tag)[5], core::u64& offset,
               core::u64& length);

} // namespace foundation::fonts::detail
