// The database's tree: what the construction scan makes of a mount, lookups
// by Guid and path, the name order, unique names and creation in memory.

#include "ContentTestSupport.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFileSystem.h"

#include <gtest/gtest.h>

namespace foundation::content::testing
{
namespace
{

// Keeps the order in which Groups() returns the children, so callers can check sorting as well as
// membership.
std::vector<std::string> GroupNames(Group const& group)
{
    std::vector<std::string> names;
    for (Group* child : group.Groups())
        names.push_back(Text(child->Name()));
    return names;
}

class ContentDatabaseScan : public ContentFolderTest
{
};

TEST_F(ContentDatabaseScan, MountWithoutEnumerationGivesABareRoot)
{
    Mesh mesh = MakeMesh("rock", 1);
    // The folder does hold a valid envelope, so the empty root below comes from the missing
    // enumeration and not from an empty mount.
    Author(Form::Xml, "Rock", Guid(1, 1), mesh);
    WrappedFileSystem hidden(*m_mount, /*enumerable=*/false, /*writable=*/true);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml, &hidden);

    EXPECT_TRUE(database->RootGroup()->Instances().IsEmpty());
    EXPECT_TRUE(database->RootGroup()->Groups().IsEmpty());
    EXPECT_EQ(database->LastScanStats().files, 0u);
    EXPECT_EQ(database->LastScanStats().bytes, 0u);
    // Without a listing the scan has no names to try, and it does not open anything on a guess.
    EXPECT_TRUE(hidden.opened.empty());
}

// Only files ending in the extension exactly are envelopes; data streams and
// unreadable envelopes make no instance, but every envelope that opened is
// counted.
TEST_F(ContentDatabaseScan, ExtensionNamesAndCountsEnvelopes)
{
    Mesh mesh = MakeMesh("rock", 1);
    Author(Form::Xml, "Rock", Guid(1, 1), mesh);
    // An empty name gives a file called just ".xasset". It still ends in the extension, so it
    // becomes an instance whose name has length 0.
    Author(Form::Xml, "", Guid(2, 2), mesh);
    std::string const good = Get(PathOf("Rock.xasset"));
    // The content is a valid envelope, which leaves the case of the extension as the only reason
    // to skip it.
    Put(PathOf("Rock.XASSET"), good);
    Put(PathOf("Rock.image.data"), "pixels");
    // Cut off in the middle of the XML: the file opens and is counted, but it yields no instance.
    Put(PathOf("Broken.xasset"), "<root><string name=\"guid\">");
    // A folder becomes a group even if there is no envelope in it.
    fs::create_directories(PathOf("Empty"));

    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Group& root = *database->RootGroup();
    EXPECT_EQ(InstanceNames(root), (std::vector<std::string>{"", "Rock"}));
    EXPECT_EQ(GroupNames(root), (std::vector<std::string>{"Empty"}));
    EXPECT_TRUE(root.Groups()[0]->Instances().IsEmpty());
    EXPECT_EQ(database->GetInstance(Guid(2, 2))->Name().Size(), 0u);

    // Rock.xasset, .xasset and Broken.xasset. The upper-case copy and the data stream are not
    // counted.
    EXPECT_EQ(database->LastScanStats().files, 3u);
    // The byte count covers the full size of these three files, the unreadable one included.
    core::u64 const expectedBytes = fs::file_size(PathOf("Rock.xasset")) + fs::file_size(PathOf(".xasset")) +
                                    fs::file_size(PathOf("Broken.xasset"));
    EXPECT_EQ(database->LastScanStats().bytes, expectedBytes);
}

TEST_F(ContentDatabaseScan, HeaderGivesIdTypeAndSourceName)
{
    Mesh mesh = MakeMesh("rock", 1, "Art/rock.fbx");
    // The path supplies the group and the name, while the id, the type and the source name come
    // from inside the envelope.
    Author(Form::Xml, "Props/Rock", Guid(7, 9), mesh);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);

    Instance* const rock = database->GetInstance(Guid(7, 9));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(Text(rock->Path()), "Props/Rock");
    EXPECT_EQ(Text(rock->EnvelopePath()), "Props/Rock.xasset");
    EXPECT_EQ(Text(rock->TypeNamespace()), "rtti::tests");
    EXPECT_EQ(Text(rock->TypeName()), "Mesh");
    EXPECT_EQ(Text(rock->OwningGroup()->Path()), "Props");

    // Known from the header: taking it reads nothing.
    WrappedFileSystem counting(*m_mount, true, true);
    std::unique_ptr<ContentDatabase> const watched = Open(Form::Xml, &counting);
    // The construction scan has opened the envelope by now. Clearing the record here means that
    // any entry found below was caused by SourceName alone.
    counting.opened.clear();
    EXPECT_EQ(Text(watched->GetInstance(Guid(7, 9))->SourceName()), "Art/rock.fbx");
    EXPECT_TRUE(counting.opened.empty());
}

// The map holds the envelope scanned last; the archive's index order is the
// scan order, so both orders are tried.
TEST_F(ContentDatabaseScan, GuidMapHoldsTheEnvelopeScannedLast)
{
    Mesh mesh = MakeMesh("rock", 1);
    Author(Form::Binary, "Rock", Guid(5, 5), mesh);
    // The same bytes go into the archive under two names, so both instances carry the same Guid.
    std::string const envelope = Get(PathOf("Rock.rasset"));
    for (bool aFirst : {true, false})
    {
        vfs::PakBuilder builder;
        // The order of the Add calls sets the index order of the archive and with it the scan
        // order.
        builder.Add(aFirst ? u8"A.rasset" : u8"B.rasset", Bytes(envelope));
        builder.Add(aFirst ? u8"B.rasset" : u8"A.rasset", Bytes(envelope));
        std::string const pakPath = PathOf("Content.pak").string();
        ASSERT_EQ(builder.Write(View(pakPath)), ErrorCode::Ok);
        vfs::PakFileSystem pak(View(pakPath), core::DefaultAllocator());
        ASSERT_EQ(pak.Load(), ErrorCode::Ok);
        std::unique_ptr<ContentDatabase> const database = Open(Form::Binary, &pak);
        // Both instances stay in the tree, sorted by name whichever was scanned first; only the
        // Guid map has to settle on one.
        EXPECT_EQ(InstanceNames(*database->RootGroup()), (std::vector<std::string>{"A", "B"}));
        // With A added first, B is scanned last and takes the map entry, and the other way round.
        EXPECT_EQ(Text(database->GetInstance(Guid(5, 5))->Name()), aFirst ? "B" : "A");
    }
}

TEST_F(ContentDatabaseScan, NilGuidIsFoundByPathOnly)
{
    Mesh mesh = MakeMesh("nil", 0);
    Author(Form::Binary, "Nothing", Guid(), mesh);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Binary);
    Instance* const byPath = database->GetInstance(core::StringView(u8"Nothing"));
    ASSERT_NE(byPath, nullptr);
    EXPECT_TRUE(byPath->Id().IsNil());
    // The nil Guid means no id, so it is not a lookup key: the result is null although an instance
    // with that id exists.
    EXPECT_EQ(database->GetInstance(Guid()), nullptr);
}

TEST_F(ContentDatabaseScan, PathLookupSkipsEmptySegmentsAndMatchesCase)
{
    Mesh mesh = MakeMesh("b", 1);
    Author(Form::Xml, "a/b", Guid(3, 4), mesh);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Instance* const b = database->GetInstance(Guid(3, 4));
    ASSERT_NE(b, nullptr);

    struct Case
    {
        char const* path;
        bool found;
    };
    // Empty segments before or between names are skipped, so "/a/b" and "a//b" lead to the same
    // instance. A trailing slash is not accepted, letter case has to match, and "a" alone names a
    // group, which is not an instance.
    for (Case const& c : {Case{"a/b", true}, Case{"/a/b", true}, Case{"a//b", true}, Case{"a/b/", false},
                          Case{"", false}, Case{"a/B", false}, Case{"A/b", false}, Case{"a", false}})
    {
        Instance* const found = database->GetInstance(core::StringView(reinterpret_cast<char8_t const*>(c.path)));
        // Compares with the pointer found by Guid, so both lookups have to lead to the same
        // object.
        EXPECT_EQ(found, c.found ? b : nullptr) << c.path;
    }
}

TEST_F(ContentDatabaseScan, EnvelopesInNestedFoldersBecomeGroups)
{
    Mesh mesh = MakeMesh("deep", 1);
    // Spawn lies two folders down and Two lies directly in Levels, so Levels has to list One as a
    // group and Two as an instance, without taking in Spawn.
    Author(Form::Xml, "Levels/One/Spawn", Guid(8, 8), mesh);
    Author(Form::Xml, "Levels/Two", Guid(9, 9), mesh);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Group* const levels = database->RootGroup()->GetGroup(u8"Levels");
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(GroupNames(*levels), (std::vector<std::string>{"One"}));
    EXPECT_EQ(InstanceNames(*levels), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(Text(database->GetInstance(Guid(8, 8))->Path()), "Levels/One/Spawn");
}

// A path of 65,535 bytes nests more than 32,000 folders; scanning it and
// building its paths must not use the call stack per level.
TEST_F(ContentDatabaseScan, ArchiveNestedTensOfThousandsOfLevelsDeep)
{
    Mesh mesh = MakeMesh("deep", 1);
    Author(Form::Binary, "Rock", Guid(6, 6), mesh);
    std::string const envelope = Get(PathOf("Rock.rasset"));
    std::string const leaf = "Rock.rasset";
    std::string directories;
    // Adds levels while the whole path still fits. The leaf has 11 bytes, so directories end up at
    // 65,524 bytes and the path at exactly 65,535.
    while (directories.size() + 2 + leaf.size() <= 65535)
        directories += "d/";
    // Each "d/" is two bytes and one level, which makes 32,762 levels.
    std::size_t const levels = directories.size() / 2;
    // Guards the point of the test: a longer leaf or folder name would reduce the depth without
    // any other check noticing.
    ASSERT_GT(levels, 32000u);

    vfs::PakBuilder builder;
    builder.Add(View(directories + leaf), Bytes(envelope));
    std::string const pakPath = PathOf("Content.pak").string();
    ASSERT_EQ(builder.Write(View(pakPath)), ErrorCode::Ok);
    vfs::PakFileSystem pak(View(pakPath), core::DefaultAllocator());
    ASSERT_EQ(pak.Load(), ErrorCode::Ok);

    std::unique_ptr<ContentDatabase> const database = Open(Form::Binary, &pak);
    Instance* const rock = database->GetInstance(Guid(6, 6));
    ASSERT_NE(rock, nullptr);
    std::string const expectedPath = directories + "Rock";
    EXPECT_EQ(Text(rock->Path()), expectedPath);
    // Lookup by path has to walk all the levels down, as Path() has to collect them on the way up.
    EXPECT_EQ(database->GetInstance(View(expectedPath)), rock);
    EXPECT_EQ(database->LastScanStats().files, 1u);
}

// An archive stores its paths as given, so a path may begin with '/' or hold
// "//": listed, such a path gives a folder with an empty name. Below the top
// that folder's path still grows by its '/', but at the top it is the top
// again, which lists the same folder again without end.
TEST_F(ContentDatabaseScan, ArchiveFolderWithAnEmptyNameIsScannedOnce)
{
    Mesh mesh = MakeMesh("rock", 1);
    Author(Form::Binary, "Rock", Guid(6, 6), mesh);
    std::string const envelope = Get(PathOf("Rock.rasset"));
    vfs::PakBuilder builder;
    // Three entries with the same envelope: one under an empty folder at the top, one ordinary,
    // and one under an empty folder inside Props.
    builder.Add(u8"/Lost.rasset", Bytes(envelope));
    builder.Add(u8"Rock.rasset", Bytes(envelope));
    builder.Add(u8"Props//Tree.rasset", Bytes(envelope));
    std::string const pakPath = PathOf("Content.pak").string();
    ASSERT_EQ(builder.Write(View(pakPath)), ErrorCode::Ok);
    vfs::PakFileSystem pak(View(pakPath), core::DefaultAllocator());
    ASSERT_TRUE(pak.IsValid());

    WrappedFileSystem mount(pak, true, false);
    mount.enumerateLimit = 1000;
    std::unique_ptr<ContentDatabase> const database = Open(Form::Binary, &mount);
    // The top, "Props" and the empty folder below it.
    EXPECT_EQ(mount.enumerateCalls, 3);
    // Rock and the tree below "Props//" are counted. Lost is not, because the empty folder at the
    // top is not entered.
    EXPECT_EQ(database->LastScanStats().files, 2u);
    // Looked up by path, since the scanned envelopes share one Guid and the map can hold only one
    // of them.
    EXPECT_NE(database->GetInstance(u8"Rock"), nullptr);
    // The skipped folder leaves no group with an empty name at the root.
    EXPECT_EQ(GroupNames(*database->RootGroup()), (std::vector<std::string>{"Props"}));
}

class ContentDatabaseTree : public ContentFolderTest
{
};

TEST_F(ContentDatabaseTree, NamesSortWithAsciiCaseFoldedAndTiesInInsertionOrder)
{
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Group& root = *database->RootGroup();
    for (char const* name : {"beta", "Alpha", "alpha", "ALPHA2"})
    {
        // Nil ids keep the four instances out of the Guid map, so they cannot compete for an
        // entry.
        root.AddInstance(Guid(), View(name), u8"rtti::tests", u8"Mesh");
        root.AddChildGroup(View(name));
    }
    // Folded, "Alpha" and "alpha" are equal and keep the order in which they were added. "ALPHA2"
    // follows because a prefix sorts before the longer name, and "beta", though added first, comes
    // last.
    std::vector<std::string> const expected{"Alpha", "alpha", "ALPHA2", "beta"};
    EXPECT_EQ(InstanceNames(root), expected);
    EXPECT_EQ(GroupNames(root), expected);
}

TEST(ContentNameOrder, ComparesBytesWithOnlyAsciiLettersFolded)
{
    struct Case
    {
        char const* a;
        char const* b;
        bool less;
    };
    // "abc" and "ABC" are not less in either direction, which makes them equal for sorting. "Z" is
    // not before "_" because letters fold to lower case: 'z' is 0x7A and '_' is 0x5F, while an
    // unfolded 'Z' at 0x5A would come first. Bytes count as unsigned, so 0xC3 sorts after 'z'.
    for (Case const& c : {Case{"a", "B", true}, Case{"B", "a", false}, Case{"abc", "ABC", false},
                          Case{"ABC", "abc", false}, Case{"ab", "abc", true}, Case{"abc", "ab", false},
                          Case{"Z", "_", false}, Case{"z", "\xc3\xa9", true}, Case{"", "a", true}, Case{"", "", false}})
    {
        EXPECT_EQ(Group::NameLess(View(c.a), View(c.b)), c.less) << c.a << " < " << c.b;
    }
}

TEST_F(ContentDatabaseTree, UniqueNamesCountOnFromTwoCaseSensitively)
{
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Group& root = *database->RootGroup();
    root.AddInstance(Guid(), u8"rock", u8"rtti::tests", u8"Mesh");
    // "rock" does not occupy "Rock": uniqueness goes by exact case, unlike the sort order, which
    // treats the two as equal.
    EXPECT_EQ(Text(root.UniqueInstanceName(u8"Rock")), "Rock");
    root.AddInstance(Guid(), u8"Rock", u8"rtti::tests", u8"Mesh");
    root.AddInstance(Guid(), u8"Rock.2", u8"rtti::tests", u8"Mesh");
    // The plain name and ".2" are both in use, so the first free suffix is ".3".
    EXPECT_EQ(Text(root.UniqueInstanceName(u8"Rock")), "Rock.3");
    // Instance names do not take group names.
    EXPECT_EQ(Text(root.UniqueGroupName(u8"Rock")), "Rock");
    root.AddChildGroup(u8"Rock");
    EXPECT_EQ(Text(root.UniqueGroupName(u8"Rock")), "Rock.2");
}

TEST_F(ContentDatabaseTree, CreateInstanceReturnsTheNamedOneAndWritesNothing)
{
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    Group& root = *database->RootGroup();
    Instance* const rock = root.CreateInstance(u8"Rock", Mesh::StaticType());
    ASSERT_NE(rock, nullptr);
    EXPECT_FALSE(rock->Id().IsNil());
    EXPECT_EQ(database->GetInstance(rock->Id()), rock);
    EXPECT_EQ(Text(rock->TypeNamespace()), "rtti::tests");
    // An existing name wins over the other arguments: asking for another type, or for a given id
    // on the next line, returns the first instance unchanged. Callers cannot assume that the
    // result has the type they asked for.
    EXPECT_EQ(root.CreateInstance(u8"Rock", Picture::StaticType()), rock);
    EXPECT_EQ(root.CreateInstanceWithId(Guid(1, 2), u8"Rock", Picture::StaticType()), rock);
    EXPECT_EQ(Text(rock->TypeName()), "Mesh");
    EXPECT_EQ(root.CreateGroup(u8"Props"), root.CreateGroup(u8"Props"));
    EXPECT_EQ(root.Groups().Size(), 1u);
    // Creation happens in memory only; neither the instance nor the group has left a file or
    // folder on disk.
    EXPECT_TRUE(fs::is_empty(m_folder));
}

TEST_F(ContentDatabaseTree, RevisionCountsCreationsAndTouches)
{
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
    // Differences are taken from this value, so the test does not depend on what the revision is
    // after opening.
    core::u64 const start = database->Revision();
    Group* const props = database->RootGroup()->AddChildGroup(u8"Props");
    Instance* const rock = props->AddInstance(Guid(1, 1), u8"Rock", u8"rtti::tests", u8"Mesh");
    // One step for the group and one for the instance.
    EXPECT_EQ(database->Revision(), start + 2);
    props->ResortChildren();
    props->RemoveInstance(rock);
    // Resorting and removing add one step each, so a caller that watches the revision also learns
    // of changes that create nothing.
    EXPECT_EQ(database->Revision(), start + 4);
    EXPECT_TRUE(props->Instances().IsEmpty());
    // Removed from its group, the instance is still the database's.
    EXPECT_EQ(database->GetInstance(Guid(1, 1)), rock);
}

} // namespace
} // namespace foundation::content::testing
