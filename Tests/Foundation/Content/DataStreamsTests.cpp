// Data stream files beside an envelope: which file names belong to an asset,
// the owner of a path, and reading, writing and deleting streams.

#include "ContentTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::content::testing
{
namespace
{

// A match needs the asset's name, one dot, a non-empty stream name without dots or separators, and
// a lowercase data or bin extension. "Woods.pixels.bin" fails although it starts with "Wood", so
// another asset's stream is not claimed by a shared prefix.
TEST(DataStreamNames, SidecarsOfAnAsset)
{
    struct Case
    {
        char const* file;
        bool matches;
        char const* stream;
        StreamEncoding encoding;
    };
    for (Case const& c :
         {Case{"Wood.pixels.data", true, "pixels", StreamEncoding::Data},
          Case{"Wood.pixels.bin", true, "pixels", StreamEncoding::Bin},
          Case{"Wood.data", false, "", StreamEncoding::Bin}, Case{"Wood..bin", false, "", StreamEncoding::Bin},
          Case{"Wood.a.b.bin", false, "", StreamEncoding::Bin},
          Case{"Woods.pixels.bin", false, "", StreamEncoding::Bin},
          Case{"Wood.pixels.DATA", false, "", StreamEncoding::Bin},
          Case{"Wood.pixels.xasset", false, "", StreamEncoding::Bin},
          Case{"Wood\\x.bin", false, "", StreamEncoding::Bin}})
    {
        core::StringView stream;
        // Starting from Bin means the Data row shows that a match writes the encoding. After a
        // refusal neither output is looked at, so the last two columns of those rows carry no
        // meaning.
        StreamEncoding encoding = StreamEncoding::Bin;
        EXPECT_EQ(MatchSidecar(u8"Wood", View(c.file), stream, encoding), c.matches) << c.file;
        if (c.matches)
        {
            EXPECT_EQ(Text(stream), c.stream) << c.file;
            EXPECT_EQ(encoding, c.encoding) << c.file;
        }
    }
}

TEST(DataStreamNames, OwnerOfEnvelopesAndStreams)
{
    struct Case
    {
        char const* path;
        char const* extension;
        char const* owner;
    };
    // An empty extension turns off the envelope match but not the stream match, so
    // "Textures/Wood.xasset" then has no owner while "Textures/Wood.pixels.data" still does.
    // "Tex.tures/Wood.bin" has a dot in its folder, which must not count as the dot between asset
    // and stream.
    for (Case const& c :
         {Case{"Textures/Wood.xasset", ".xasset", "Textures/Wood"},
          Case{"Textures/Wood.pixels.bin", ".xasset", "Textures/Wood"},
          Case{"Textures/Wood.pixels.data", "", "Textures/Wood"}, Case{"Textures/.xasset", ".xasset", ""},
          Case{"Textures/Wood.bin", ".xasset", ""}, Case{"Textures/Wood.txt", ".xasset", ""},
          Case{"Textures/Wood.xasset", "", ""}, Case{"Textures/.pixels.bin", "", ""},
          Case{"Tex.tures/Wood.bin", "", ""}, Case{"Wood..bin", "", ""}, Case{".xasset", ".xasset", ""}})
    {
        EXPECT_EQ(Text(OwnerPathOf(View(c.path), View(c.extension))), c.owner) << c.path << " with " << c.extension;
    }
}

TEST(DataStreamNames, StreamNamesHaveNoDotsOrSeparators)
{
    EXPECT_TRUE(IsStreamName(u8"pixels"));
    for (char const* bad : {"", "a.b", "a/b", "a\\b", "."})
        EXPECT_FALSE(IsStreamName(View(bad))) << bad;
}

// The tests put stream files straight on disk with Put, past m_counting, so what the wrapper
// records comes from the database alone.
class DataStreams : public ContentFolderTest
{
protected:
    void SetUp() override
    {
        ContentFolderTest::SetUp();
        Mesh mesh = MakeMesh("wood", 1);
        Author(Form::Xml, "Textures/Wood", Guid(1, 1), mesh);
        m_counting = std::make_unique<WrappedFileSystem>(*m_mount, true, true);
        m_database = Open(Form::Xml, m_counting.get());
        m_wood = m_database->GetInstance(Guid(1, 1));
        ASSERT_NE(m_wood, nullptr);
        // Opening the database may itself open files; clearing the list leaves only what the test
        // body causes.
        m_counting->opened.clear();
    }
    void TearDown() override
    {
        // The database works through m_counting, so it goes first. m_wood points into the database
        // and must not be used after this.
        m_database.reset();
        m_counting.reset();
        ContentFolderTest::TearDown();
    }

    std::string ReadStream(char const* stream)
    {
        core::UniquePtr<core::IStream> const opened = m_wood->ReadData(View(stream));
        return opened ? ReadAll(*opened) : std::string("<none>");
    }

    std::unique_ptr<WrappedFileSystem> m_counting;
    std::unique_ptr<ContentDatabase> m_database;
    Instance* m_wood = nullptr;
};

TEST_F(DataStreams, ReadPrefersDataOverBin)
{
    EXPECT_EQ(Text(m_wood->DataPath(u8"pixels", StreamEncoding::Data)), "Textures/Wood.pixels.data");
    EXPECT_EQ(Text(m_wood->DataPath(u8"pixels", StreamEncoding::Bin)), "Textures/Wood.pixels.bin");
    EXPECT_EQ(ReadStream("pixels"), "<none>");
    Put(PathOf("Textures/Wood.pixels.bin"), "bin bytes");
    EXPECT_EQ(ReadStream("pixels"), "bin bytes");
    Put(PathOf("Textures/Wood.pixels.data"), "data bytes");
    EXPECT_EQ(ReadStream("pixels"), "data bytes");
    // The last open is the .data file, so the choice is not followed by an open of the .bin beside
    // it.
    EXPECT_EQ(m_counting->opened.back(), "Textures/Wood.pixels.data");
}

// The name is checked before any file access: no open, no save and not even an existence query may
// be recorded. The last count is not reset in SetUp, so opening the database must not add to it
// either.
TEST_F(DataStreams, InvalidNamesNeverReachTheFiles)
{
    for (char const* bad : {"a.b", "a/b", ""})
    {
        EXPECT_EQ(ReadStream(bad), "<none>") << bad;
        EXPECT_EQ(m_wood->WriteData(View(bad), Bytes("x"), StreamEncoding::Data), ErrorCode::InvalidArgument);
        EXPECT_EQ(m_wood->DeleteData(View(bad)), ErrorCode::InvalidArgument);
    }
    EXPECT_TRUE(m_counting->opened.empty());
    EXPECT_TRUE(m_counting->saved.empty());
    EXPECT_EQ(m_counting->existsCalls, 0);
}

TEST_F(DataStreams, WriteLeavesOnlyTheWrittenEncoding)
{
    // Since reads prefer .data, an old .data left beside a new .bin would hide what was just
    // written.
    Put(PathOf("Textures/Wood.pixels.data"), "old");
    EXPECT_EQ(m_wood->WriteData(u8"pixels", Bytes("new"), StreamEncoding::Bin), ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("Textures/Wood.pixels.bin")), "new");
    EXPECT_FALSE(fs::exists(PathOf("Textures/Wood.pixels.data")));

    EXPECT_EQ(m_wood->WriteData(u8"pixels", Bytes("newer"), StreamEncoding::Data), ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("Textures/Wood.pixels.data")), "newer");
    EXPECT_FALSE(fs::exists(PathOf("Textures/Wood.pixels.bin")));
}

TEST_F(DataStreams, DeleteRemovesBothEncodingsAndIsOkWithNeither)
{
    EXPECT_EQ(m_wood->DeleteData(u8"pixels"), ErrorCode::Ok);
    Put(PathOf("Textures/Wood.pixels.data"), "a");
    Put(PathOf("Textures/Wood.pixels.bin"), "b");
    // Another stream of the same asset, to show that deletion goes by the whole stream name and
    // not by the asset's prefix.
    Put(PathOf("Textures/Wood.meta.bin"), "c");
    EXPECT_EQ(m_wood->DeleteData(u8"pixels"), ErrorCode::Ok);
    EXPECT_FALSE(fs::exists(PathOf("Textures/Wood.pixels.data")));
    EXPECT_FALSE(fs::exists(PathOf("Textures/Wood.pixels.bin")));
    EXPECT_TRUE(fs::exists(PathOf("Textures/Wood.meta.bin")));
}

TEST_F(DataStreams, ReadOnlyMountRefusesWrites)
{
    WrappedFileSystem readOnly(*m_mount, true, /*writable=*/false);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml, &readOnly);
    Instance* const wood = database->GetInstance(Guid(1, 1));
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->WriteData(u8"pixels", Bytes("x"), StreamEncoding::Bin), ErrorCode::NotSupported);
    // No stream exists here, and on a writable mount that delete returns Ok; the refusal therefore
    // does not depend on there being a file to remove.
    EXPECT_EQ(wood->DeleteData(u8"pixels"), ErrorCode::NotSupported);
}

} // namespace
} // namespace foundation::content::testing
