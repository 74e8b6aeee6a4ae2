/*
 * Gathers a font's bytes from a stream, memory or a native file and makes a TrueTypeFont of them.
 * A file is opened as a stream, and streams and memory both end in Build with an array that the
 * font then keeps. The font comes from the caller's allocator and has to be deleted through it.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontParser.h"

namespace foundation::fonts
{

core::Span<core::BasicStringView<char8_t> const> TrueTypeFontParser::SupportedExtensions() const
{
    return TrueTypeExtensions();
}

bool TrueTypeFontParser::SupportsExtension(core::BasicStringView<char8_t> extension) const
{
    return IsTrueTypeExtension(extension);
}

core::Result<IFont*, core::ErrorCode>
TrueTypeFontParser::ParseFromStream(core::IStream& stream, FontLoadOptions options, core::IAllocator& allocator)
{
    // Reads from the current position to the end: a stream of 1000 bytes at position 200 gives
    // 800. An empty rest, or a negative size or position, ends here.
    core::i64 const remaining = stream.Size() - stream.Tell();
    if (stream.Size() < 0 || stream.Tell() < 0 || remaining <= 0)
        return core::ErrorCode::OutOfMemory;
    core::Array<core::u8> data(core::DefaultAllocator());
    data.Resize(static_cast<core::u64>(remaining));
    if (stream.Read(data.Data(), data.Size()) != data.Size())
        return core::ErrorCode::OutOfMemory;
    return Build(std::move(data), options, allocator);
}

core::Result<IFont*, core::ErrorCode> TrueTypeFontParser::ParseFromMemory(core::Span<core::u8 const> bytes,
                                                                          FontLoadOptions options,
                                                                          core::IAllocator& allocator)
{
    // The font keeps its bytes, so it gets a copy and the caller's span may go away afterwards.
    core::Array<core::u8> data(core::DefaultAllocator());
    data.Resize(bytes.Size());
    for (core::usize index = 0; index < bytes.Size(); ++index)
        data[index] = bytes[index];
    return Build(std::move(data), options, allocator);
}

core::Result<IFont*, core::ErrorCode> TrueTypeFontParser::ParseFromFile(core::BasicStringView<char8_t> path,
                                                                        FontLoadOptions options,
                                                                        core::IAllocator& allocator)
{
    core::FileStream stream(path, core::sys::FileMode::Read);
    if (!stream.IsValid())
        return core::ErrorCode::Unknown;
    return ParseFromStream(stream, options, allocator);
}

// Takes over data even when it fails. On an error the font is deleted here and the caller gets
// Initialize's status.
core::Result<IFont*, core::ErrorCode> TrueTypeFontParser::Build(core::Array<core::u8>&& data, FontLoadOptions options,
                                                                core::IAllocator& allocator)
{
    TrueTypeFont* font = allocator.New<TrueTypeFont>();
    if (font == nullptr)
        return core::ErrorCode::OutOfMemory;
    core::ErrorCode const status = font->Initialize(std::move(data), options.pixelHeight);
    if (status != core::ErrorCode::Ok)
    {
        allocator.Delete(font);
        return status;
    }
    return static_cast<IFont*>(font);
}

} // namespace foundation::fonts
