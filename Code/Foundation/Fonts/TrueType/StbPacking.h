#pragma once
// The glyph packer over stb_truetype's pack context and its own row packer;
// it lives in the translation unit that compiles stb, whose box filters it
// uses.

struct stbtt_fontinfo;
struct stbtt_pack_context;

namespace foundation::fonts
{

struct PackedGlyph;

// Packs and renders the listed glyphs into the context's pixels, in list
// order; 1 when every glyph with an image found a place, else 0.
int EngineStbPackGlyphs(stbtt_pack_context* context, stbtt_fontinfo const* info, float pixelHeight, int const* glyphs,
                        int count, PackedGlyph* packed);

} // namespace foundation::fonts
