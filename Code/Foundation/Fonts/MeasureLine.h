#pragma once
// Measuring text on one line through a font's own glyph metrics and
// kerning, as the fonts' MeasureString operations do.

#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

// Decodes the UTF-8 text code point by code point; between two code points
// the font's kerning is added to the pen, then the advance. With `positions`,
// it is replaced by one position per code point (cluster = its index, x = the
// pen after kerning). Kerning follows a decoded U+0000 only when
// `kernAfterZero` is set. The result is the final pen.
float MeasureLine(IFont const& font, core::BasicStringView<char8_t> text, core::Array<GlyphPosition>* positions,
                  bool kernAfterZero);

} // namespace foundation::fonts
