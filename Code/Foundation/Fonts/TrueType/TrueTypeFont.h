#pragma once
// A TrueType or OpenType font file at one pixel height. The whole file stays
// in memory: stb_truetype reads outlines, metrics and names straight from it,
// and the bytes it follows are checked before it is given them.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Interfaces.h"

struct stbtt_fontinfo;

namespace foundation::fonts
{

// ".ttf", ".ttc", ".otf".
core::Span<core::BasicStringView<char8_t> const> TrueTypeExtensions();
// Exactly four bytes, one of the three with ASCII letters in either case.
bool IsTrueTypeExtension(core::BasicStringView<char8_t> extension);

class TrueTypeFont final : public IFont
{
public:
    static constexpr core::u32 kBackendTypeId = 0x54544646;

    TrueTypeFont();
    ~TrueTypeFont() override;
    TrueTypeFont(TrueTypeFont const&) = delete;
    TrueTypeFont& operator=(TrueTypeFont const&) = delete;

    // Takes the file (kept even on failure; the caller destroys the font).
    // InvalidArgument for a file whose tables do not hold what the reader
    // follows, or whose ascender is not above its descender.
    core::ErrorCode Initialize(core::Array<core::u8>&& data, float pixelHeight);
    core::u8 const* RawData() const { return m_data.Data(); }
    core::u64 RawDataSize() const { return m_data.Size(); }

    core::u32 BackendTypeId() const override { return kBackendTypeId; }
    core::BasicStringView<char8_t> FamilyName() const override { return m_familyName.View(); }
    core::Span<core::u8 const> SourceData() const override { return {m_data.Data(), m_data.Size()}; }
    FontMetrics Metrics() const override { return m_metrics; }
    float PixelHeight() const override { return m_pixelHeight; }
    // Cached per code point, also for code points without a glyph.
    GlyphInfo GetGlyphInfo(int codepoint) const override;
    float GetKerning(int first, int second) const override;
    bool HasGlyph(int codepoint) const override;
    float MeasureString(core::BasicStringView<char8_t> text) const override;
    float MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const override;

    // One glyph as 8-bit coverage; false without a glyph, for an empty box,
    // and for a box too large to rasterise.
    bool RasterizeGlyph(int codepoint, core::Array<core::u8>& pixels, int& width, int& height, int& xOffset,
                        int& yOffset) const;

    // Whether the table directory lies within the bytes; the offset of the
    // font (the first of a collection).
    static bool SfntDirectoryFits(core::Span<core::u8 const> data, core::u32& fontOffset);
    static void ExtractFamilyName(stbtt_fontinfo const* info, core::BasicString<char8_t>& out);
    static bool TryReadUtf16Name(stbtt_fontinfo const* info, int platformId, int encodingId, int languageId, int nameId,
                                 core::BasicString<char8_t>& out);
    static bool TryReadUtf16NameAnyLanguage(stbtt_fontinfo const* info, int platformId, int encodingId, int nameId,
                                            core::BasicString<char8_t>& out);
    static bool TryReadLatin1Name(stbtt_fontinfo const* info, int platformId, int encodingId, int languageId,
                                  int nameId, core::BasicString<char8_t>& out);
    static void AppendBigEndianUtf16(char const* bytes, int length, core::BasicString<char8_t>& out);
    // 16-bit units only.
    static void AppendUtf8(core::BasicString<char8_t>& out, core::u32 codepoint);

    stbtt_fontinfo const* Info() const { return m_info; }

private:
    core::BasicString<char8_t> m_familyName;
    FontMetrics m_metrics = FontMetrics::Default();
    float m_pixelHeight = 0.0f;
    core::Array<core::u8> m_data;
    // stb's state lives beside the font rather than in this header.
    stbtt_fontinfo* m_info = nullptr;
    float m_scale = 0.0f;
    mutable core::HashMap<int, GlyphInfo> m_glyphCache;
};

} // namespace foundation::fonts
