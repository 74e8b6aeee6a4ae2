#pragma once
// Makes TrueType fonts from a stream, memory or a native file. Of the
// options only the pixel height matters here.

#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class TrueTypeFontParser final : public IFontParser
{
public:
    core::Span<core::BasicStringView<char8_t> const> SupportedExtensions() const override;
    // Exactly four bytes: ".ttf", ".ttc" or ".otf", letters in either case.
    bool SupportsExtension(core::BasicStringView<char8_t> extension) const override;
    core::Result<IFont*, core::ErrorCode> ParseFromStream(core::IStream& stream, FontLoadOptions options,
                                                          core::IAllocator& allocator) override;
    core::Result<IFont*, core::ErrorCode> ParseFromMemory(core::Span<core::u8 const> data, FontLoadOptions options,
                                                          core::IAllocator& allocator) override;
    core::Result<IFont*, core::ErrorCode> ParseFromFile(core::BasicStringView<char8_t> path, FontLoadOptions options,
                                                        core::IAllocator& allocator) override;
    static core::Result<IFont*, core::ErrorCode> Build(core::Array<core::u8>&& data, FontLoadOptions options,
                                                       core::IAllocator& allocator);
};

} // namespace foundation::fonts
