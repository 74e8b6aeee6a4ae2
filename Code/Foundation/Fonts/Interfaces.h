#pragma once
// The six interfaces of the font layer and the CachedFont bundle that text
// drawing receives. Every interface is destroyed through its virtual
// destructor and freed with the allocator that made it.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Types.h"

namespace foundation::core
{
class IStream;
}

namespace foundation::image
{
class ImageData;
}

namespace foundation::fonts
{

struct ShapeRequest;

// A font at one pixel height.
class IFont
{
public:
    virtual ~IFont() = default;

    // Which implementation this is; the TrueType font answers 0x54544646.
    virtual core::u32 BackendTypeId() const { return 0; }
    virtual core::BasicStringView<char8_t> FamilyName() const = 0;
    // The font file bytes, empty when the font has none.
    virtual core::Span<core::u8 const> SourceData() const = 0;
    virtual FontMetrics Metrics() const = 0;
    virtual float PixelHeight() const = 0;
    virtual GlyphInfo GetGlyphInfo(int codepoint) const = 0;
    // Pixels to add between the two.
    virtual float GetKerning(int first, int second) const = 0;
    virtual bool HasGlyph(int codepoint) const = 0;
    // The advance width of the text on one line.
    virtual float MeasureString(core::BasicStringView<char8_t> text) const = 0;
    // The same, with one position per code point.
    virtual float MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const = 0;
};

// The glyph images of one font size.
class IFontAtlas
{
public:
    virtual ~IFontAtlas() = default;

    virtual core::u32 Width() const = 0;
    virtual core::u32 Height() const = 0;
    // Row after row.
    virtual core::Span<core::u8 const> PixelData() const = 0;
    // -1 when the atlas has no glyph for the code point.
    virtual int GlyphFor(int codepoint) const = 0;
    virtual bool TryGetRegion(int glyph, AtlasRegion& region) const = 0;
    // Advances penX.
    virtual bool GetGlyphQuad(int glyph, float& penX, float penY, GlyphQuad& quad) const = 0;
    virtual bool GetGlyphQuadAt(int glyph, float x, float y, GlyphQuad& quad) const = 0;
    virtual bool Contains(int glyph) const = 0;
    // An opaque white texel, for solid shapes drawn with the atlas image.
    virtual core::Float2 WhitePixelUV() const = 0;
    virtual AtlasMode Mode() const { return AtlasMode::Coverage; }
    virtual float DistanceFieldRange() const { return 0.0f; }
};

// UTF-8 text to positioned glyphs in visual order.
class ITextShaper
{
public:
    virtual ~ITextShaper() = default;

    // The advance width of the shaped line.
    virtual core::Result<float, core::ErrorCode> Shape(ShapeRequest const& request,
                                                       core::Array<GlyphPosition>& glyphs) = 0;
    virtual core::Result<float, core::ErrorCode> ShapeText(IFont& font, core::BasicStringView<char8_t> text,
                                                           core::Array<GlyphPosition>& glyphs) = 0;
    virtual core::Result<float, core::ErrorCode> ShapeText(IFont& font, core::BasicStringView<char8_t> text, float x,
                                                           float y, core::Array<GlyphPosition>& glyphs) = 0;
    // `height` receives the height of the wrapped block.
    virtual core::ErrorCode ShapeTextWrapped(IFont& font, core::BasicStringView<char8_t> text, float maxWidth,
                                             core::Array<GlyphPosition>& glyphs, float& height) = 0;
    virtual HitTestResult HitTest(IFont& font, core::Span<GlyphPosition const> glyphs, float x, float y) = 0;
    virtual HitTestResult HitTestWrapped(IFont& font, core::Span<GlyphPosition const> glyphs, float x, float y,
                                         float lineHeight) = 0;
    // The caret x before the code point at `index`.
    virtual float GetCursorPosition(IFont& font, core::Span<GlyphPosition const> glyphs, int index) = 0;
    virtual void GetSelectionRects(IFont& font, core::Span<GlyphPosition const> glyphs, SelectionRange range,
                                   float lineHeight, core::Array<Rectangle>& rects) = 0;
    // Every glyph id that shaping those code points can produce.
    virtual void CollectReachableGlyphs(IFont const& font, core::Span<int const> codepoints,
                                        core::Array<int>& glyphs) = 0;
};

// One size of one family as handed to text drawing. Owns the three objects
// (any may be null) and destroys them with its allocator: shaper, atlas, font.
// A lender of a font or atlas owned elsewhere nulls that member first.
class CachedFont
{
public:
    CachedFont(core::IAllocator& allocator, IFont* font, IFontAtlas* atlas, ITextShaper* shaper)
        : font(font), atlas(atlas), shaper(shaper), allocator(&allocator)
    {
    }
    ~CachedFont();
    CachedFont(CachedFont const&) = delete;
    CachedFont& operator=(CachedFont const&) = delete;

    core::IAllocator& MemoryAllocator() const { return *allocator; }

    IFont* font = nullptr;
    IFontAtlas* atlas = nullptr;
    ITextShaper* shaper = nullptr;
    // Set to 1; the font services neither read nor change it.
    core::u32 useCount = 1;
    core::IAllocator* allocator = nullptr;
};

// The fonts of a program by family and size. Cached fonts stay owned by the
// service.
class IFontService
{
public:
    virtual ~IFontService() = default;

    virtual CachedFont* GetFont(float pixelSize) = 0;
    virtual CachedFont* GetFont(core::BasicStringView<char8_t> family, float pixelSize) = 0;
    virtual image::ImageData* GetAtlasTexture(CachedFont* font) = 0;
    virtual image::ImageData* GetAtlasTexture(core::BasicStringView<char8_t> family, float pixelSize) = 0;
    virtual void ReleaseFont(CachedFont* font) = 0;
    virtual core::BasicStringView<char8_t> DefaultFontFamily() const = 0;
    virtual bool HasFamily(core::BasicStringView<char8_t> family) const = 0;
};

// Reads font files; the font is made with the given allocator and owned by
// the caller.
class IFontParser
{
public:
    virtual ~IFontParser() = default;

    // With their leading dot.
    virtual core::Span<core::BasicStringView<char8_t> const> SupportedExtensions() const = 0;
    virtual bool SupportsExtension(core::BasicStringView<char8_t> extension) const = 0;
    virtual core::Result<IFont*, core::ErrorCode> ParseFromStream(core::IStream& stream, FontLoadOptions options,
                                                                  core::IAllocator& allocator) = 0;
    // The bytes are copied.
    virtual core::Result<IFont*, core::ErrorCode>
    ParseFromMemory(core::Span<core::u8 const> data, FontLoadOptions options, core::IAllocator& allocator) = 0;
    virtual core::Result<IFont*, core::ErrorCode>
    ParseFromFile(core::BasicStringView<char8_t> path, FontLoadOptions options, core::IAllocator& allocator) = 0;
};

// Makes atlases for fonts; the atlas is made with the given allocator and
// owned by the caller.
class IFontAtlasBaker
{
public:
    virtual ~IFontAtlasBaker() = default;

    virtual core::Span<core::BasicStringView<char8_t> const> SupportedExtensions() const = 0;
    virtual bool SupportsExtension(core::BasicStringView<char8_t> extension) const = 0;
    virtual bool CanBake(IFont const& font) const = 0;
    virtual bool CanBake(IFont const& font, FontLoadOptions const& options) const = 0;
    virtual core::Result<IFontAtlas*, core::ErrorCode> Bake(IFont& font, FontLoadOptions options,
                                                            core::IAllocator& allocator) = 0;
};

} // namespace foundation::fonts
