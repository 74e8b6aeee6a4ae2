// Cooked font assets: the record through both envelope forms, the runtime
// font built from it with its "data" and "font" streams, sizes dropped for
// pixels they cannot have, and the asynchronous build on a worker.

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/FontResource.h"
#include "Support/CookedAssets.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation::fonts
{
namespace
{

// Both Author() and Build() go by this id, so a record has to be written under it before Build()
// can find an instance.
core::Guid const kFontId{0xF0A7'0000'0000'0001ull, 0x0000'0000'0000'0051ull};

// Builds one baked size whose claims are stored unchecked: `side` sets both atlas dimensions,
// while `offset` and `bytes` name a range of the "data" stream. Nothing ties `bytes` to `side`, so
// a caller can describe a size whose pixels do not fit, such as side 8 (64 pixels) with 16 bytes.
FontResourceEntry Entry(float pixelHeight, core::u32 side, core::u64 offset, core::u64 bytes)
{
    FontResourceEntry entry;
    entry.pixelHeight = pixelHeight;
    // Ascent minus descent gives back the pixel height, and the line gap of 1 comes on top, so a
    // size of 17 has a line height of 18.
    entry.ascent = pixelHeight * 0.75f;
    entry.descent = -pixelHeight * 0.25f;
    entry.lineGap = 1.0f;
    entry.scale = 0.01f;
    entry.atlasWidth = side;
    entry.atlasHeight = side;
    entry.whitePixelU = 0.9f;
    entry.whitePixelV = 0.8f;
    entry.oversampleX = 2.0f;
    entry.oversampleY = 2.0f;
    entry.pixelOffset = offset;
    entry.pixelBytes = bytes;
    FontResourceGlyph glyph;
    glyph.codepoint = 'A';
    // Deliberately unlike the glyph's own code point 'A'. After a round trip the info must say
    // 'A', which shows that the outer code point wins and this 999 is lost.
    glyph.info.codepoint = 999;
    glyph.info.glyphIndex = 36;
    glyph.info.advanceWidth = 10.0f;
    glyph.info.hasBitmap = true;
    entry.glyphs.PushBack(glyph);
    FontResourceGlyph unmapped;
    unmapped.codepoint = 'B';
    // Index 0 makes 'B' a glyph that the font knows but the atlas cannot place: HasGlyph('B') is
    // true while GlyphFor('B') is -1.
    unmapped.info.glyphIndex = 0;
    unmapped.info.advanceWidth = 9.0f;
    entry.glyphs.PushBack(unmapped);
    entry.kerning.PushBack(FontResourceKerning{'A', 'B', -1.5f});
    FontResourceRegion region;
    // Regions are keyed by glyph index, not code point, so this has to match the 36 given to 'A'
    // above.
    region.glyph = 36;
    region.region.x = 1;
    region.region.width = 2;
    region.region.height = 2;
    region.region.advanceX = 10.0f;
    entry.regions.PushBack(region);
    return entry;
}

// Fills the buffer with consecutive values, wrapping at 256, so that a byte's value tells where in
// the stream it came from: in Bytes(32, 1) the byte at offset 4 is 5.
std::vector<core::u8> Bytes(std::size_t count, core::u8 first)
{
    std::vector<core::u8> bytes(count);
    for (std::size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<core::u8>(first + index);
    return bytes;
}

// Fixture for the tests that run once for each envelope form. They write a record with Author()
// and then read it back through a database opened afterwards.
class FontAsset : public foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the font record types are registered before a test
        // body writes or reads a record.
        CookedAssetTest::SetUp();
        kFontsResourceModule.RegisterTypes();
    }

    // Opens a new database on each call, so it sees the files as they are now, including ones a
    // test has just changed. The database closes on return, so the font must not depend on it for
    // its pixels or source data.
    core::RefPtr<Font> Build()
    {
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        content::Instance* const instance = database->GetInstance(kFontId);
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded here and the null case returns an empty reference.
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return core::RefPtr<Font>();
        return FontFactory(core::DefaultAllocator()).BuildFont(*instance);
    }
};

TEST_P(FontAsset, TheRecordComesBackWithEveryGlyphsCodePoint)
{
    FontResource written;
    written.family = core::BasicString<char8_t>(u8"Roboto");
    // A raw number is stored to show that the record keeps it as it is: 7 must come back as 7, not
    // be mapped to another kind.
    written.pixels = static_cast<FontPixelKind>(7);
    written.entries.PushBack(Entry(16.0f, 4, 0, 16));
    // The second atlas starts right behind the first: 4 x 4 takes bytes 0 to 15, then 8 x 8 takes
    // the 64 bytes from offset 16.
    written.entries.PushBack(Entry(24.0f, 8, 16, 64));
    Author(kFontId, "Ui", written);

    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    core::RefPtr<core::ISerializable> const read = database->GetInstance(kFontId)->ReadObject();
    ASSERT_TRUE(read);
    // Type descriptions are compared by address, and the fatal check has to come before the
    // downcast on the next line.
    ASSERT_EQ(&read->GetType(), &FontResource::StaticType());
    auto const& resource = static_cast<FontResource const&>(*read);
    EXPECT_EQ(resource.family.View(), core::BasicStringView<char8_t>(u8"Roboto"));
    EXPECT_EQ(static_cast<core::u32>(resource.pixels), 7u);
    ASSERT_EQ(resource.entries.Size(), 2u);
    FontResourceEntry const& second = resource.entries[1];
    EXPECT_EQ(second.pixelHeight, 24.0f);
    EXPECT_EQ(second.pixelOffset, 16u);
    EXPECT_EQ(second.pixelBytes, 64u);
    EXPECT_EQ(second.oversampleX, 2.0f);
    EXPECT_EQ(second.whitePixelV, 0.8f);
    ASSERT_EQ(second.glyphs.Size(), 2u);
    EXPECT_EQ(second.glyphs[0].info.codepoint, 'A');
    EXPECT_EQ(second.glyphs[0].info.glyphIndex, 36);
    EXPECT_TRUE(second.glyphs[0].info.hasBitmap);
    EXPECT_EQ(second.glyphs[1].info.codepoint, 'B');
    ASSERT_EQ(second.kerning.Size(), 1u);
    EXPECT_EQ(second.kerning[0].amount, -1.5f);
    ASSERT_EQ(second.regions.Size(), 1u);
    EXPECT_EQ(second.regions[0].region.width, 2);
    EXPECT_EQ(second.regions[0].region.advanceX, 10.0f);
}

// Of six sizes only 12 and 17 survive a "data" stream of 32 bytes. The others each break a
// different rule, and a bad size is left out without failing the whole font.
TEST_P(FontAsset, SizesWithoutTheirPixelsAreDropped)
{
    FontResource record;
    record.family = core::BasicString<char8_t>(u8"Ui");
    record.pixels = static_cast<FontPixelKind>(2);
    record.entries.PushBack(Entry(12.0f, 4, 0, 16));
    // A 4 x 4 coverage atlas needs 16 bytes, and this entry names none.
    record.entries.PushBack(Entry(13.0f, 4, 0, 0));
    // Starts inside the stream but ends at 20 + 16 = 36, past its 32 bytes.
    record.entries.PushBack(Entry(14.0f, 4, 20, 16));
    // An offset whose sum with the count wraps around 64 bits.
    record.entries.PushBack(Entry(15.0f, 4, ~core::u64(0) - 3, 16));
    // The range fits the stream, but 8 x 8 pixels need 64 bytes and only 16 are named.
    record.entries.PushBack(Entry(16.0f, 8, 0, 16));
    // Valid although it overlaps the first size and starts at offset 4: it ends at 20, within the
    // 32 bytes.
    record.entries.PushBack(Entry(17.0f, 4, 4, 16));
    Author(kFontId, "Ui", record, {{"data", Bytes(32, 1)}, {"font", Bytes(5, 50)}});

    core::RefPtr<Font> const font = Build();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Family(), core::BasicStringView<char8_t>(u8"Ui"));
    ASSERT_EQ(font->EntryCount(), 2u);
    EXPECT_EQ(font->EntryAt(0).pixelHeight, 12.0f);
    EXPECT_EQ(font->EntryAt(1).pixelHeight, 17.0f);
    EXPECT_EQ(font->SourceData().Size(), 5u);
    EXPECT_EQ(font->SourceData()[0], 50);

    Font::Entry const& entry = font->EntryAt(1);
    // Pixels kind 2 builds coverage.
    EXPECT_EQ(entry.atlas->Mode(), AtlasMode::Coverage);
    // The atlas starts at offset 4 of a stream that counts up from 1, so its first byte is 5.
    EXPECT_EQ(entry.atlas->PixelData()[0], 5);
    EXPECT_EQ(entry.atlasImage->Width(), 4u);
    // The image has four bytes a pixel with the coverage in the last one. Had the bytes been kept
    // one a pixel, index 3 would hold 8.
    EXPECT_EQ(entry.atlasImage->PixelData()[3], 5);
    EXPECT_EQ(entry.atlas->GlyphFor('A'), 36);
    EXPECT_EQ(entry.atlas->GlyphFor('B'), -1);
    EXPECT_TRUE(entry.font->HasGlyph('B'));
    EXPECT_EQ(entry.font->GetGlyphInfo('A').codepoint, 'A');
    EXPECT_EQ(entry.font->GetKerning('A', 'B'), -1.5f);
    // Equal pointers show that a size refers to the font's source bytes and holds no copy of them.
    EXPECT_EQ(entry.font->SourceData().Data(), font->SourceData().Data());
    EXPECT_FLOAT_EQ(entry.font->Metrics().lineHeight, 17.0f + 1.0f);
    EXPECT_EQ(static_cast<BakedFontAtlas const&>(*entry.atlas).OversampleX(), 2.0f);

    // The dropped sizes take no part: 15 is 3 away from 12 and 2 away from 17. At 14.5 both are
    // 2.5 away and the earlier entry wins.
    EXPECT_EQ(font->ClosestEntry(15.0f), &font->EntryAt(1));
    EXPECT_EQ(font->ClosestEntry(14.5f), &font->EntryAt(0));
}

// Only the first of the four sizes is kept, since width times height times four must match the
// bytes named.
TEST_P(FontAsset, DistanceFieldSizesNeedFourBytesAPixel)
{
    FontResource record;
    record.family = core::BasicString<char8_t>(u8"Field");
    record.pixels = FontPixelKind::DistanceField;
    record.entries.PushBack(Entry(32.0f, 2, 0, 16));
    // Three bytes a pixel (2 x 2 x 3 = 12) are refused, although the range lies within the stream.
    record.entries.PushBack(Entry(33.0f, 2, 0, 12));
    // 3 x 3 x 4 asks for 36 bytes where 16 are named.
    record.entries.PushBack(Entry(34.0f, 3, 0, 16));
    // 2^31 x 2^31 x 4 bytes is 2^64: a count that wraps to the empty pixels.
    record.entries.PushBack(Entry(35.0f, 0x8000'0000u, 0, 0));
    // No "font" stream is written. The font is still built, and its source data is empty.
    Author(kFontId, "Field", record, {{"data", Bytes(16, 0)}});

    core::RefPtr<Font> const font = Build();
    ASSERT_TRUE(font);
    ASSERT_EQ(font->EntryCount(), 1u);
    Font::Entry const& entry = font->EntryAt(0);
    EXPECT_EQ(entry.atlas->Mode(), AtlasMode::DistanceField);
    EXPECT_EQ(entry.atlas->DistanceFieldRange(), 4.0f);
    // The channels hold distances, not colours, so the image must not be marked as sRGB.
    EXPECT_EQ(entry.atlasImage->ColorSpace(), image::ImageColorSpace::Linear);
    EXPECT_EQ(entry.atlasImage->PixelData().Size(), 16u);
    EXPECT_TRUE(font->SourceData().IsEmpty());
}

// Covers both ways to end up without a size: a sound entry with no "data" stream behind it, and
// pixels with no entry to use them. The result is a null font, not a font with zero entries.
TEST_P(FontAsset, NoSizeLeftMeansNoFont)
{
    FontResource unpixelled;
    unpixelled.entries.PushBack(Entry(12.0f, 4, 0, 16));
    Author(kFontId, "Empty", unpixelled);
    EXPECT_FALSE(Build());

    FontResource empty;
    Author(kFontId, "Empty", empty, {{"data", Bytes(16, 0)}});
    EXPECT_FALSE(Build());
}

// A pixel stream far longer than memory (a sparse file of 2 TiB whose first
// bytes are the atlases) builds every size from the bytes its entries name,
// without allocating the rest; an entry whose range wraps stays dropped.
TEST_P(FontAsset, APixelStreamLongerThanMemoryBuildsTheSizesFromTheirBytes)
{
    FontResource record;
    record.family = core::BasicString<char8_t>(u8"Huge");
    record.entries.PushBack(Entry(12.0f, 4, 0, 16));
    // The offset is 2^64 - 4, and adding 16 wraps to 12. An end check on the plain sum would
    // accept it, and in a stream this long even more readily.
    record.entries.PushBack(Entry(14.0f, 4, ~core::u64(0) - 3, 16));
    record.entries.PushBack(Entry(16.0f, 4, 16, 16));
    Author(kFontId, "Huge", record, {{"data", Bytes(32, 1)}, {"font", Bytes(5, 50)}});
    // Must come after Author(), which creates the stream file, and before Build(). A machine where
    // the file cannot be grown skips the test with the reason given.
    if (std::string const why = GrowPastMemory(StreamPath("Huge", "data", content::StreamEncoding::Data)); !why.empty())
        GTEST_SKIP() << why;

    core::RefPtr<Font> const font = Build();
    ASSERT_TRUE(font);
    ASSERT_EQ(font->EntryCount(), 2u);
    EXPECT_EQ(font->EntryAt(0).pixelHeight, 12.0f);
    EXPECT_EQ(font->EntryAt(1).pixelHeight, 16.0f);
    for (core::u64 index = 0; index < 2; ++index)
    {
        core::Span<core::u8 const> const pixels = font->EntryAt(index).atlas->PixelData();
        ASSERT_EQ(pixels.Size(), 16u);
        // The first atlas holds 1 to 16 and the second 17 to 32, so a size read from the wrong
        // offset shows up at once.
        for (core::u64 at = 0; at < 16; ++at)
            EXPECT_EQ(pixels[at], core::u8(1 + index * 16 + at)) << index << " " << at;
    }
    EXPECT_EQ(font->SourceData().Size(), 5u);
}

// A record file cut short at any byte is no record, so no font is built from
// it; only a cut of an XML envelope that drops nothing but trailing blanks
// still reads.
TEST_P(FontAsset, ARecordCutShortAtAnyByteBuildsNoFont)
{
    FontResource record;
    record.family = core::BasicString<char8_t>(u8"Cut");
    record.entries.PushBack(Entry(12.0f, 4, 0, 16));
    record.entries.PushBack(Entry(16.0f, 4, 16, 16));
    // Author() returns the path of the record file relative to the test folder. The loop below
    // rewrites that file, while the "data" stream stays whole.
    std::filesystem::path const envelope =
        std::filesystem::path(m_folder) / Author(kFontId, "Cut", record, {{"data", Bytes(32, 1)}});
    std::string whole;
    {
        // Binary mode keeps the bytes untranslated, so string positions are file positions. The
        // block closes the file before it is written again.
        std::ifstream in(envelope, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(whole.empty());
    {
        // Proves that the uncut record builds both sizes; without this, the missing fonts below
        // could have another cause.
        core::RefPtr<Font> const full = Build();
        ASSERT_TRUE(full);
        ASSERT_EQ(full->EntryCount(), 2u);
    }
    // Runs through each proper prefix, from an empty file to one byte short of the whole.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        {
            // Each cut is written afresh from the copy in memory. The stream has to close at the
            // end of this block, or the database could read a file not yet flushed.
            std::ofstream out(envelope, std::ios::binary | std::ios::trunc);
            out.write(whole.data(), std::streamsize(length));
        }
        // True when nothing but white space lies behind the cut, as when only a final line break
        // is lost. The binary form gets no such pass, because there a byte equal to a blank can be
        // data.
        bool const onlyBlanksDropped = CurrentForm() == foundation::testing::Form::Xml &&
                                       whole.find_first_not_of(" \t\r\n", length) == std::string::npos;
        // A cut envelope may not even list the asset.
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        // Build() would report a missing instance as a failure, but here it is an accepted outcome
        // and counts as no font.
        content::Instance* const instance = database->GetInstance(kFontId);
        core::RefPtr<Font> const font =
            instance != nullptr ? FontFactory(core::DefaultAllocator()).BuildFont(*instance) : core::RefPtr<Font>();
        if (onlyBlanksDropped)
            EXPECT_TRUE(font && font->EntryCount() == 2u) << "cut at " << length << " of " << whole.size();
        else
            EXPECT_FALSE(font) << "cut at " << length << " of " << whole.size();
    }
}

// Records the threads the stages ran on.
class ThreadRecordingFactory final : public resource::IResourceFactory
{
public:
    // Keeps only a reference, so the wrapped factory must outlive this one.
    explicit ThreadRecordingFactory(FontFactory& inner) : m_inner(inner) {}
    core::TypeInfo const& ProductType() const override { return m_inner.ProductType(); }
    core::TypeInfo const& CookedType() const override { return m_inner.CookedType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override
    {
        return m_inner.Create(manager, instance);
    }
    // Answers for itself instead of asking the inner factory, so the manager is told that the
    // staged path is available.
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override
    {
        {
            // The lock covers only the list and is released before the decoding, so it does not
            // make concurrent decodes wait for each other.
            std::lock_guard<std::mutex> lock(m_mutex);
            decodeThreads.push_back(std::this_thread::get_id());
        }
        return m_inner.DecodeStage(instance);
    }
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override
    {
        // The cast does what std::move does: it hands the reference on to the inner factory.
        return m_inner.FinalizeStage(manager, static_cast<core::RefPtr<core::Object>&&>(decoded));
    }

    std::vector<std::thread::id> decodeThreads;

private:
    FontFactory& m_inner;
    std::mutex m_mutex;
};

TEST_P(FontAsset, TheFactoryBuildsOnATaskPoolWorker)
{
    FontResource record;
    record.family = core::BasicString<char8_t>(u8"Async");
    record.entries.PushBack(Entry(12.0f, 4, 0, 16));
    Author(kFontId, "Async", record, {{"data", Bytes(16, 0)}});

    // Locals are destroyed in reverse order, so the factories go before the database and the pool,
    // and the manager in the inner block goes before them all.
    core::TaskPool pool(core::DefaultAllocator(), 2);
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    FontFactory factory(core::DefaultAllocator());
    ThreadRecordingFactory recording(factory);
    core::RefPtr<core::Object> product;
    {
        resource::ResourceManager manager(core::DefaultAllocator(), *database, &pool);
        manager.AddFactory(&recording);
        core::RefPtr<resource::ResourceHandle> const handle = manager.BindAsync(Font::StaticType(), kFontId);
        // A build that never finishes fails the state check after 30 seconds instead of hanging
        // the run.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
        {
            // The manager is pumped from this thread while the handle is pending, and the short
            // sleep leaves time to the worker.
            manager.Pump(0.002);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(handle->State(), resource::ResourceState::Ready);
        // Takes a reference of its own, so the font outlives the handle and the manager.
        product = core::RefPtr<core::Object>(handle->Get());
    }
    ASSERT_TRUE(product);
    EXPECT_EQ(&product->GetType(), &Font::StaticType());
    // Read without the lock, which is fine once the manager is gone and no decode is running. One
    // entry means the record was decoded once, and its thread must differ from this one.
    ASSERT_EQ(recording.decodeThreads.size(), 1u);
    EXPECT_NE(recording.decodeThreads[0], std::this_thread::get_id());
}

// Runs each TEST_P above once with the XML envelope and once with the binary one; the plain TESTs
// below run once.
INSTANTIATE_TEST_SUITE_P(BothForms, FontAsset,
                         ::testing::Values(foundation::testing::Form::Xml, foundation::testing::Form::Binary),
                         foundation::testing::FormName);

TEST(FontResourceTests, ClosestEntryPrefersTheEarlierOfEquallyNearSizes)
{
    core::RefPtr<Font> const font = core::MakeRef<Font>(core::DefaultAllocator());
    EXPECT_EQ(font->ClosestEntry(12.0f), nullptr);
    for (float size : {12.0f, 16.0f})
    {
        Font::Entry entry;
        entry.pixelHeight = size;
        // An entry owns its font, atlas and image through unique pointers, so it has to be moved
        // in. They stay null here, as the search needs only the height.
        font->AddEntry(std::move(entry));
    }
    EXPECT_EQ(font->ClosestEntry(15.0f)->pixelHeight, 16.0f);
    // 14 is 2 away from both sizes, so the first one added is returned.
    EXPECT_EQ(font->ClosestEntry(14.0f)->pixelHeight, 12.0f);
    EXPECT_EQ(font->ClosestEntry(13.999f)->pixelHeight, 12.0f);
}

TEST(FontResourceTests, ATruncatedGlyphArrayKeepsWhatWasReadAndFailsThePayload)
{
    FontResourceEntry written = Entry(12.0f, 4, 0, 16);
    // Makes ten glyphs in the order 'A', 'B' and eight more 'A', so glyph 3, the last whole one
    // after the cut, is an 'A'.
    for (int extra = 0; extra < 8; ++extra)
        written.glyphs.PushBack(written.glyphs[0]);
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::BinarySerializer serializer(stream, core::SerializeMode::Write);
        written.Serialize(serializer);
    }
    // Five floats, the glyph count, four glyphs of 33 bytes, part of a fifth.
    core::Span<std::byte const> const bytes = stream.Bytes();
    core::MemoryStream cut(core::DefaultAllocator());
    // 20 + 4 + 132 + 10 = 166 bytes: the count still promises ten glyphs, but the data ends inside
    // the fifth.
    cut.Write(bytes.Data(), 20 + 4 + 4 * 33 + 10);
    // Writing left the position at the end, so it has to go back before the read.
    cut.Seek(0, core::sys::SeekOrigin::Begin);
    FontResourceEntry read;
    core::BinarySerializer serializer(cut, core::SerializeMode::Read);
    read.Serialize(serializer);
    EXPECT_FALSE(serializer.IsPayloadOk());
    // The four whole glyphs stay, and the half-read fifth is not added.
    ASSERT_EQ(read.glyphs.Size(), 4u);
    EXPECT_EQ(read.glyphs[3].info.codepoint, 'A');
    EXPECT_EQ(read.glyphs[3].info.glyphIndex, 36);
}

} // namespace
} // namespace foundation::fonts
